// File search: patterns, masks, recursion and the order of the results.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxffind.h"

namespace {

// Runs CxFindFile over a small real directory tree and compares the names found with exact lists,
// so that both the selection and its order are fixed. The fixture builds the tree and keeps its
// path in m_pre, which the searches put before their patterns and Listed cuts off the results
// again. A search fills the object, replacing earlier results; the entries are then walked with
// GetFirst and GetNext or looked up with Find.
typedef std::vector<std::string> Names;

class FindFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = zyltest::TempDir("ffind");
        CreateDirectoryA((m_dir + "\\Sub").c_str(), nullptr);
        CreateDirectoryA((m_dir + "\\Sub\\deep").c_str(), nullptr);
        // An interrupted run can leave ro.txt read-only, and writing it below would then fail. On
        // a first run there is no such file and the failure of this call is ignored.
        SetFileAttributesA((m_dir + "\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        zyltest::WriteFile(m_dir + "\\b.txt", "bbb");
        zyltest::WriteFile(m_dir + "\\A.DAT", std::string(1234, 'a'));
        zyltest::WriteFile(m_dir + "\\c", "c");
        zyltest::WriteFile(m_dir + "\\ro.txt", "read only");
        zyltest::WriteFile(m_dir + "\\Sub\\x.txt", "x");
        zyltest::WriteFile(m_dir + "\\Sub\\deep\\y.txt", "yy");
        // Set after the contents are written, since a read-only file cannot be opened for writing.
        SetFileAttributesA((m_dir + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        m_pre = m_dir + "\\";
    }
    void TearDown() override { SetFileAttributesA((m_dir + "\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL); }

    // The qualified names in the order GetFirst/GetNext give them, without the test's directory.
    std::vector<std::string> Listed(CxFindFile& f)
    {
        std::vector<std::string> out;
        for (CxFileEntry* e = f.GetFirst(); e; e = f.GetNext()) {
            std::string n = (const char*)e->GetName();
            // A name outside the test's directory is marked with "!" instead of being cut at the
            // wrong place, so it shows up in the failed comparison.
            out.push_back(n.compare(0, m_pre.size(), m_pre) == 0 ? n.substr(m_pre.size()) : "!" + n);
        }
        return out;
    }

    std::string m_dir, m_pre;
};

} // namespace

TEST_F(FindFiles, PatternsMasksAndRecursion)
{
    // The expected order is that of plain character codes over the full names: upper case comes
    // before lower case, and "Sub\deep\y.txt" before "Sub\x.txt" because 'd' is below 'x'. The
    // entry ".." is listed but "." is not. With "*.txt" and mask 0, Sub itself is left out and yet
    // searched.
    struct Case {
        const char* name;
        const char* pattern;
        unsigned long mask;
        int recursive;
        Names want;
    } cases[] = {
        {"all, one level", "*.*", 0, 0, {"..", "A.DAT", "Sub", "b.txt", "c", "ro.txt"}},
        {"empty pattern is *.*", "", 0, 0, {"..", "A.DAT", "Sub", "b.txt", "c", "ro.txt"}},
        {"txt through subdirectories", "*.txt", 0, 1, {"Sub\\deep\\y.txt", "Sub\\x.txt", "b.txt", "ro.txt"}},
        {"everything recursively", "*.*", 0, 1,
         {"..", "A.DAT", "Sub", "Sub\\..", "Sub\\deep", "Sub\\deep\\..", "Sub\\deep\\y.txt", "Sub\\x.txt", "b.txt",
          "c", "ro.txt"}},
        {"read-only only", "*.*", ZYL_FA_READONLY, 0, {"ro.txt"}},
        {"directories only", "*.*", ZYL_FA_ADDDIRS, 0, {"..", "Sub"}},
        {"directories whatever the pattern", "*.txt", ZYL_FA_ADDDIRS, 1,
         {"..", "Sub", "Sub\\..", "Sub\\deep", "Sub\\deep\\.."}},
        {"a name without a dot matches *.*", "c*.*", 0, 0, {"c"}},
        {"alternatives", "*.dat;c.*", 0, 0, {"A.DAT", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxFindFile f;
        // An empty pattern leaves a path that ends in a backslash, which is searched as if it
        // ended in *.*.
        EXPECT_EQ(f.FindFiles(CxString((m_pre + c.pattern).c_str()), c.mask, c.recursive), ERR_NONE);
        EXPECT_EQ(Listed(f), c.want);
        EXPECT_EQ(f.GetCount(), (long)c.want.size());
    }
}

TEST_F(FindFiles, WalkBothWaysAndLookUp)
{
    CxFindFile f(CxString((m_pre + "*.*").c_str()), 0, 0);
    Names forward = Listed(f);
    Names backward;
    // Walking from the end and inserting at the front must rebuild the forward list.
    for (CxFileEntry* e = f.GetLast(); e; e = f.GetPrev())
        backward.insert(backward.begin(), std::string((const char*)e->GetName()).substr(m_pre.size()));
    EXPECT_EQ(backward, forward);

    CxFileEntry* a = f.Find(CxString((m_pre + "A.DAT").c_str()));
    ASSERT_NE(a, nullptr);
    // GetPath gives the name without its directory, while GetName carries the directory that was
    // searched.
    EXPECT_EQ(std::string((const char*)a->GetPath()), "A.DAT");
    EXPECT_EQ(a->GetSize(), 1234u);
    EXPECT_FALSE(a->IsDirectory());
    EXPECT_GE(a->GetDateTime().wYear, 2000);
    // Patterns do ignore case: "*.dat" below finds A.DAT.
    EXPECT_EQ(f.Find(CxString((m_pre + "a.dat").c_str())), nullptr);   // exact names only
    CxFileEntry* sub = f.Find(CxString((m_pre + "Sub").c_str()));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsDirectory());
    EXPECT_EQ(sub->GetAttributes() & ZYL_FA_DIRECTORY, ZYL_FA_DIRECTORY);
    CxFileEntry* ro = f.Find(CxString((m_pre + "ro.txt").c_str()));
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->GetAttributes() & ZYL_FA_READONLY, ZYL_FA_READONLY);

    // A new search replaces the results.
    f.FindFiles(CxString((m_pre + "*.dat").c_str()), 0, 0);
    EXPECT_EQ(Listed(f), Names({"A.DAT"}));
}

TEST_F(FindFiles, CurrentDirectoryAndMissingDirectory)
{
    char old[MAX_PATH];
    GetCurrentDirectoryA(sizeof(old), old);
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.c_str()));
    CxFindFile f(CxString("*.txt"), 0, 0);
    // The constructor has already done the search, so the directory can be put back before the
    // results are walked.
    SetCurrentDirectoryA(old);
    std::vector<std::string> got;
    for (CxFileEntry* e = f.GetFirst(); e; e = f.GetNext())
        got.push_back((const char*)e->GetName());
    // The names come back without a directory, because the pattern had none.
    EXPECT_EQ(got, Names({"b.txt", "ro.txt"}));

    CxFindFile none;
    // A directory that does not exist gives success and an empty list. Callers must look at the
    // count, not at the result code.
    EXPECT_EQ(none.FindFiles(CxString((m_pre + "no such dir\\*.*").c_str()), 0, 1), ERR_NONE);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetFirst(), nullptr);
    EXPECT_EQ(none.GetLast(), nullptr);
    EXPECT_EQ(none.GetNext(), nullptr);
}

TEST_F(FindFiles, ExplicitBaseDirectory)
{
    CxFindFile f;
    EXPECT_EQ(f.FindFiles(CxString(m_pre.c_str()), CxString("*.txt"), 0, 1), ERR_NONE);
    // Base directory and pattern given apart list the same names as the joined form in the case
    // table.
    EXPECT_EQ(Listed(f), Names({"Sub\\deep\\y.txt", "Sub\\x.txt", "b.txt", "ro.txt"}));
    // With bit 64 every matching entry stays, and every directory is added.
    EXPECT_EQ(f.FindFiles(CxString(m_pre.c_str()), CxString("*.txt"), ZYL_FA_ADDDIRS | ZYL_FA_READONLY, 0),
              ERR_NONE);
    // b.txt is not read-only and still appears, so the read-only test does not filter when
    // ZYL_FA_ADDDIRS is set too. With ZYL_FA_ADDDIRS alone the files are dropped.
    EXPECT_EQ(Listed(f), Names({"..", "Sub", "b.txt", "ro.txt"}));
    EXPECT_EQ(f.FindFiles(CxString(m_pre.c_str()), CxString(""), ZYL_FA_READONLY, 0), ERR_NONE);
    // The empty pattern stands for *.* here too, and the mask then leaves the one read-only entry.
    EXPECT_EQ(Listed(f), Names({"ro.txt"}));
}
