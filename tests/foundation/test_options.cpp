// INI options in memory (CxOptions) and the file-based profile functions, on real files.
#include "zyltest.h"
#include "cxoption.h"
#include "zylprof.h"
#include "zylfile.h"
#include "fulldisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zyltest::CapturedLog;
using zyltest::ReadFile;
using zyltest::WriteFile;

namespace {

std::string Path(const char* name) { return zyltest::TempDir("options") + "\\" + name; }

// The lines of a text file as written in text mode (CRLF).
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

std::string Text(CxOptions& o, const char* section, const char* key, const char* def = "<def>",
                 ERROR_CODE* result = nullptr)
{
    char out[64];
    ERROR_CODE r = o.ReadSetting(section, key, out, def, sizeof(out));
    if (result)
        *result = r;
    return out;
}

const char* kSample =
    "; settings of the test\r\n"
    "[App]\r\n"
    "UseDirectDraw=1 ; fast\r\n"
    "\r\n"
    "FullScreen=0\r\n"
    "Use_Sound=yes\r\n"
    "Title=  blanks kept  \r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "[Startup]  trailing text\r\n"
    "InstallPath=C:\\Games\\Quibrel\r\n"
    "\n"
    "[App]\r\n"
    "Late=found only in the first App section\r\n";

} // namespace

TEST(Options, ReadingValues)
{
    std::string name = Path("read.ini");
    WriteFile(name, kSample);
    CxOptions o;
    ASSERT_EQ(o.Open(name.c_str()), ERR_NONE);
    EXPECT_STREQ(o.GetFileName(), name.c_str());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"App", "UseDirectDraw", "1 "},        // the blank before the ';' stays
        {"app", "usedirectdraw", "1 "},        // case is ignored
        {"APP", "FullScreen", "0"},
        {"App", "Use", "<def>"},               // UseDirectDraw and Use_Sound are other keys
        {"App", "Use_", "<def>"},
        {"App", "Use_Sound", "yes"},
        {"App", "Title", "  blanks kept  "},
        {"App", "Empty", "<def>"},             // an empty value keeps the default
        {"App", "Missing", "<def>"},
        {"Startup", "InstallPath", "C:\\Games\\Quibrel"},   // text after "]" ignored
        {"Startup", "FullScreen", "<def>"},    // each section has its own keys
        {"App", "Late", "<def>"},              // the first section of the name counts
        {"Nowhere", "Key", "<def>"},
        {" App", "FullScreen", "<def>"},       // nothing is trimmed
    };
    for (const Case& c : cases) {
        ERROR_CODE r;
        EXPECT_EQ(Text(o, c.section, c.key, "<def>", &r), c.value) << c.section << "/" << c.key;
        EXPECT_EQ(r, ERR_NONE) << c.section << "/" << c.key;
    }
    WriteFile(name, "[S]\nUseDirectDraw=2\n");
    o.Open(name.c_str());
    EXPECT_EQ(Text(o, "S", "Use"), "<def>");

    long n = -1;
    WriteFile(name, "[App]\nA=1 ; fast\nB=  -42xyz\nC=abc\nD=+7\n");
    o.Open(name.c_str());
    EXPECT_EQ(o.ReadSetting("App", "A", &n, 9), ERR_NONE);
    EXPECT_EQ(n, 1);
    o.ReadSetting("App", "B", &n, 9);
    EXPECT_EQ(n, -42);
    o.ReadSetting("App", "C", &n, 9);
    EXPECT_EQ(n, 0);
    o.ReadSetting("App", "D", &n, 9);
    EXPECT_EQ(n, 7);
    o.ReadSetting("App", "Z", &n, 9);
    EXPECT_EQ(n, 9);
    EXPECT_FALSE(o.IsDirty());
}

// A key's entry is the line where the key ends at '=', a blank or tab, ';' or the line's
// end; '_', '.' and letters continue a longer key. Reading, writing and deleting all find
// the same line, so a write to one key never rewrites another key's line.
TEST(Options, KeysThatBeginAnotherKeyFindOnlyTheirOwnLine)
{
    const std::string head = "[S]\r\nSpeed_Max=9\r\nSpeed.Min=1\r\nSpeedy=7\r\nSpeed-Up=2\r\n";
    const struct {
        const char* entry;      // the key's own line, below the longer keys
        const char* read;       // its value (the default "<def>" when refused)
        ERROR_CODE result;
    } cases[] = {
        {"Speed=3", "3", ERR_NONE},
        {"SPEED=3", "3", ERR_NONE},                 // case ignored
        {"Speed =3", "3", ERR_NONE},                // the blank before '=' ends the key
        {"Speed\t= 3", " 3", ERR_NONE},             // a tab too; the value keeps its blank
        {"Speed=3;note", "3", ERR_NONE},
        {"Speed;note", "<def>", ERR_FTYPE},          // ';' ends the key: a line without '='
        {"Speed", "<def>", ERR_FTYPE},               // the end of the line ends it too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string name = Path("prefix.ini");
        WriteFile(name, head + c.entry + "\r\nSpeed=8\r\n");
        CxOptions o(name.c_str());
        CapturedLog quiet(2);
        ERROR_CODE r;
        EXPECT_EQ(Text(o, "S", "Speed", "<def>", &r), c.read);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(Text(o, "S", "Speed_Max"), "9");
        EXPECT_EQ(Text(o, "S", "Speed.Min"), "1");
        EXPECT_EQ(Text(o, "S", "Speedy"), "7");
        EXPECT_EQ(Text(o, "S", "Speed-Up"), "2");
        EXPECT_EQ(Text(o, "S", "Speed_"), "<def>");
        EXPECT_EQ(Text(o, "S", "Spee"), "<def>");

        // The write replaces the key's own line (the first one), nothing else.
        EXPECT_EQ(o.WriteSetting("S", "Speed", 5L), ERR_NONE);
        EXPECT_EQ(o.Commit(), ERR_NONE);
        EXPECT_EQ(ReadFile(name), Lines({"[S]", "Speed_Max=9", "Speed.Min=1", "Speedy=7", "Speed-Up=2",
                                         "Speed=5", "Speed=8"}));
        // Deleting removes that line, and the second one is then the key's entry.
        EXPECT_EQ(o.DeleteSetting("S", "Speed"), ERR_NONE);
        EXPECT_EQ(Text(o, "S", "Speed"), "8");
        EXPECT_EQ(o.DeleteSetting("S", "Speed"), ERR_NONE);
        EXPECT_EQ(o.DeleteSetting("S", "Speed"), ERR_NONE);     // none left: nothing removed
        EXPECT_EQ(Text(o, "S", "Speed"), "<def>");
        EXPECT_EQ(o.Commit(), ERR_NONE);
        EXPECT_EQ(ReadFile(name), Lines({"[S]", "Speed_Max=9", "Speed.Min=1", "Speedy=7", "Speed-Up=2"}));
        // With no line of its own, the key's write adds one under the header.
        EXPECT_EQ(o.WriteSetting("S", "Speed", 4L), ERR_NONE);
        o.Close();
        EXPECT_EQ(ReadFile(name), Lines({"[S]", "Speed=4", "Speed_Max=9", "Speed.Min=1", "Speedy=7",
                                         "Speed-Up=2"}));
    }
}

TEST(Options, EntryWithoutEqualsIsAnError)
{
    std::string name = Path("noeq.ini");
    WriteFile(name, kSample);
    CxOptions o(name.c_str());
    CapturedLog log(2);
    ERROR_CODE r;
    EXPECT_EQ(Text(o, "App", "NoEquals", "dflt", &r), "dflt");
    EXPECT_EQ(r, ERR_FTYPE);
    long n = 0;
    EXPECT_EQ(o.ReadSetting("App", "NoEquals", &n, 5), ERR_FTYPE);
    EXPECT_EQ(n, 5);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Error: Error in " + name + ", section: App, entry: NoEquals in ", 0), 0u)
        << lines[0];
    EXPECT_FALSE(o.ErrorOccurred());
}

TEST(Options, OutputBufferBounds)
{
    std::string name = Path("bounds.ini");
    WriteFile(name, "[S]\nK=0123456789\n");
    CxOptions o(name.c_str());
    char out[6];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(o.ReadSetting("S", "K", out, "", 5), ERR_NONE);
    EXPECT_STREQ(out, "0123");
    EXPECT_EQ(out[5], 'x');
    EXPECT_EQ(o.ReadSetting("S", "none", out, "defaultlong", 5), ERR_NONE);
    EXPECT_STREQ(out, "defa");
    // A line far longer than the work string is read in its first part, without overrun.
    std::string longValue(5000, 'v');
    WriteFile(name, "[S]\nK=" + longValue + "\n");
    o.Open(name.c_str());
    char big[4096];
    EXPECT_EQ(o.ReadSetting("S", "K", big, "", sizeof(big)), ERR_NONE);
    EXPECT_EQ(std::string(big), std::string(CxOptions::WORK_SIZE - 1 - 2, 'v'));
}

TEST(Options, WritingPlacesNewKeysUnderTheHeader)
{
    std::string name = Path("write.ini");
    WriteFile(name, "[App]\r\nA=1\r\nB=2 ; note\r\n\r\n[Other]\r\nX=9\r\n");
    {
        CxOptions o(name.c_str());
        EXPECT_EQ(o.WriteSetting("App", "New", 5L), ERR_NONE);
        EXPECT_TRUE(o.IsDirty());
        EXPECT_EQ(o.WriteSetting("App", "Newer", "x"), ERR_NONE);   // the most recent first
        EXPECT_EQ(o.WriteSetting("app", "b", "3"), ERR_NONE);       // replaces, comment lost
        EXPECT_EQ(o.WriteSetting("Fresh", "K", "v"), ERR_NONE);     // a new section at the end
        EXPECT_EQ(o.WriteSetting("Fresh", "Zero", 0), ERR_NONE);
        EXPECT_EQ(Text(o, "App", "New"), "5");
        EXPECT_EQ(Text(o, "Fresh", "Zero"), "0");
        // Nothing is on disk before the commit.
        EXPECT_EQ(ReadFile(name), "[App]\r\nA=1\r\nB=2 ; note\r\n\r\n[Other]\r\nX=9\r\n");
    }
    EXPECT_EQ(ReadFile(name), Lines({"[App]", "Newer=x", "New=5", "A=1", "b=3", "[Other]", "X=9",
                                     "[Fresh]", "Zero=0", "K=v"}));
}

TEST(Options, CommitCloseAndDirtiness)
{
    std::string name = Path("commit.ini");
    WriteFile(name, "[S]\r\n\r\n\r\nK=1\r\n");
    CxOptions o(name.c_str());
    EXPECT_EQ(o.Commit(), ERR_NONE);            // not dirty: the file stays as it is
    EXPECT_EQ(ReadFile(name), "[S]\r\n\r\n\r\nK=1\r\n");
    o.WriteSetting("S", "K", "2");
    EXPECT_EQ(o.Commit(), ERR_NONE);            // blank lines are gone
    EXPECT_FALSE(o.IsDirty());
    EXPECT_EQ(ReadFile(name), Lines({"[S]", "K=2"}));

    o.DeleteSetting("S", "K");
    o.Close();                                  // commits, then forgets everything
    EXPECT_EQ(ReadFile(name), Lines({"[S]"}));
    EXPECT_FALSE(o.IsDirty());
    EXPECT_EQ(o.GetOptionList()->GetCount(), 0);
    WriteFile(name, "changed outside");
    o.Close();                                  // DeleteAll's dirtiness does not write again
    EXPECT_EQ(ReadFile(name), "changed outside");

    // A file that cannot be written: ERR_FOPEN and still dirty.
    CxOptions bad;
    std::string nowhere = Path("no dir\\x.ini");
    EXPECT_EQ(bad.Create(nowhere.c_str()), ERR_NONE);
    bad.WriteSetting("S", "K", "1");
    EXPECT_EQ(bad.Commit(), ERR_FOPEN);
    EXPECT_TRUE(bad.IsDirty());
}

TEST(Options, MissingFileAndCreate)
{
    std::string name = Path("missing.ini");
    zyltest::RemoveFile(name);
    CxOptions o;
    EXPECT_EQ(o.Open(name.c_str()), ERR_FFIND);
    EXPECT_FALSE(o.ErrorOccurred());            // returned, not reported
    EXPECT_EQ(o.GetOptionList()->GetCount(), 0);
    EXPECT_EQ(Text(o, "S", "K", "d"), "d");
    o.WriteSetting("S", "K", "1");
    o.Close();                                  // a write creates the file
    EXPECT_EQ(ReadFile(name), Lines({"[S]", "K=1"}));

    // Create deletes the file on disk and starts empty.
    EXPECT_EQ(o.Create(name.c_str()), ERR_NONE);
    EXPECT_FALSE(zyltest::FileExists(name));
    EXPECT_EQ(Text(o, "S", "K", "d"), "d");
    o.Close();
    EXPECT_FALSE(zyltest::FileExists(name));
}

TEST(Options, DeleteSettingAndDeleteAll)
{
    std::string name = Path("delete.ini");
    WriteFile(name, "[A]\nK=1\nL=2\n[B]\nK=3\n");
    CxOptions o(name.c_str());
    EXPECT_EQ(o.DeleteSetting("B", "K"), ERR_NONE);
    EXPECT_EQ(Text(o, "B", "K"), "<def>");
    EXPECT_EQ(Text(o, "A", "K"), "1");
    EXPECT_EQ(o.DeleteSetting("A", "Missing"), ERR_NONE);
    o.Commit();
    EXPECT_EQ(ReadFile(name), Lines({"[A]", "K=1", "L=2", "[B]"}));
    EXPECT_EQ(o.DeleteAll(), ERR_NONE);
    EXPECT_TRUE(o.IsDirty());
    o.Commit();
    EXPECT_EQ(ReadFile(name), "");
}

TEST(Options, SectionAndEntryIteration)
{
    std::string name = Path("iterate.ini");
    WriteFile(name, "top=1\n[First]\n;comment\nA=1\nB=2\n[Empty]\n;only a comment\n[Last]\nZ=26\n");
    CxOptions o(name.c_str());
    CxString s;
    std::vector<std::string> sections;
    for (int ok = o.GetFirstSection(s); ok; ok = o.GetNextSection(s))
        sections.push_back((const char*)s);
    EXPECT_EQ(sections, (std::vector<std::string>{"[First]", "[Empty]", "[Last]"}));
    EXPECT_EQ(std::string((const char*)s), "Z=26");   // the last line looked at
    EXPECT_FALSE(o.GetNextSection(s));                 // no current section any more
    EXPECT_FALSE(o.GetPrevSection(s));

    ASSERT_TRUE(o.GetFirstSection(s));
    std::vector<std::string> vars;
    for (int ok = o.GetFirstVar(s); ok; ok = o.GetNextVar(s))
        vars.push_back((const char*)s);
    EXPECT_EQ(vars, (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(std::string((const char*)s), "[Empty]");  // the section ended
    ASSERT_TRUE(o.GetFirstVar(s));
    ASSERT_TRUE(o.GetNextVar(s));
    EXPECT_TRUE(o.GetPrevVar(s));                      // back over the comment-free lines
    EXPECT_EQ(std::string((const char*)s), "A=1");
    EXPECT_FALSE(o.GetPrevVar(s));                     // the header: before the section

    ASSERT_TRUE(o.GetNextSection(s));
    EXPECT_EQ(std::string((const char*)s), "[Empty]");
    EXPECT_FALSE(o.GetFirstVar(s));                    // only a comment
    ASSERT_TRUE(o.GetNextSection(s));
    ASSERT_TRUE(o.GetPrevSection(s));
    EXPECT_EQ(std::string((const char*)s), "[Empty]");

    CxOptions none;
    EXPECT_FALSE(none.GetFirstSection(s));
    EXPECT_FALSE(none.GetFirstVar(s));
}

TEST(Options, FindSectionAndOption)
{
    std::string name = Path("find.ini");
    WriteFile(name, "[A]\nK=1\n[B]\nK=2\n");
    CxOptions o(name.c_str());
    CxListNode<CxString>* a = o.FindSection("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string((const char*)*a->GetDataPtr()), "[A]");
    CxListNode<CxString>* k = o.FindOption("B", "K");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::string((const char*)*k->GetDataPtr()), "K=2");
    EXPECT_EQ(o.FindSection("C"), nullptr);
    EXPECT_EQ(o.FindOption("C", "K"), nullptr);
    CapturedLog log;
    zyltest::ClearErrors();
    EXPECT_EQ(o.FindOption("A", ""), nullptr);                        // asserted
    EXPECT_EQ(o.FindSection(std::string(260, 's').c_str()), nullptr); // asserted
    EXPECT_EQ(o.WriteSetting("A", "K", std::string(3000, 'v').c_str()), ERR_INVARG);
    EXPECT_EQ(zyltest::Errors().size(), 3u);
    EXPECT_FALSE(o.IsDirty());                  // refused writes change nothing
    EXPECT_EQ(Text(o, "A", "K"), "1");
}

// Lines that cannot be held (too long for a string, a zero byte that would cut the line
// short) are left out with a warning; every other setting is read, and the file is never
// written over.
TEST(Options, LinesThatCannotBeHeldAreLeftOutAndTheFileAlone)
{
    const struct {
        const char* what;
        std::string content;
        const char* kept;     // a key of [S] that is read
        const char* lost;     // one that is not
        long lines;
    } cases[] = {
        {"long line", "[S]\r\nA=1\r\nK=" + std::string(40000, 'x') + "\r\nC=3\r\n", "C", "K", 3},
        {"zero byte", std::string("[S]\r\nA=1\r\nB=x") + '\0' + "tail\r\nC=3\r\n", "C", "B", 3},
    };
    for (const auto& c : cases) {
        std::string name = Path("unreadable.ini");
        WriteFile(name, c.content);
        {
            CapturedLog log(3);
            CxOptions o;
            EXPECT_EQ(o.Open(name.c_str()), ERR_FTYPE) << c.what;
            EXPECT_EQ(o.GetOptionList()->GetCount(), c.lines) << c.what;
            long v = 0;
            EXPECT_EQ(o.ReadSetting("S", c.kept, &v, 0), ERR_NONE) << c.what;
            EXPECT_NE(v, 0) << c.what;
            o.ReadSetting("S", c.lost, &v, 0);
            EXPECT_EQ(v, 0) << c.what;
            auto lines = log.Lines();
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0].rfind("Warning: " + name + ": 1 lines cannot be read", 0), 0u) << lines[0];
            o.WriteSetting("S", "New", "1");
            EXPECT_EQ(o.Commit(), ERR_FOPEN) << c.what;  // never written over
        }
        EXPECT_EQ(ReadFile(name), c.content) << c.what;
    }
}

namespace {

long s_nAllowedAllocs = 0;
void* AllowSome(size_t n) { return s_nAllowedAllocs-- > 0 ? std::malloc(n) : nullptr; }

} // namespace

TEST(Options, AllocationFailureWhileLoadingNeverLosesLines)
{
    // Whichever allocation of the load fails, the object either holds every line or
    // holds none and never writes over the file.
    std::string name = Path("alloc.ini");
    std::string content = Lines({"[S]", "A=1", "B=2", "C=3", "[T]", "D=4"});
    for (long allowed : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L, 10L, 12L, 14L, 16L, 20L, 30L}) {
        SCOPED_TRACE(allowed);
        WriteFile(name, content);
        {
            CxOptions o;
            s_nAllowedAllocs = allowed;
            ZylSetSystemAllocator(AllowSome);
            ERROR_CODE r = o.Open(name.c_str());
            ZylSetSystemAllocator(nullptr);
            long count = o.GetOptionList()->GetCount();
            if (r == ERR_NONE)
                EXPECT_EQ(count, 6);
            else
                EXPECT_EQ(count, 0);
            o.WriteSetting("T", "E", "5");
            ERROR_CODE c = o.Commit();
            if (r == ERR_NONE) {
                EXPECT_EQ(c, ERR_NONE);
                EXPECT_EQ(ReadFile(name), Lines({"[S]", "A=1", "B=2", "C=3", "[T]", "E=5", "D=4"}));
            } else {
                EXPECT_NE(c, ERR_NONE);
                EXPECT_EQ(ReadFile(name), content);
            }
        }
        zyltest::ClearErrors();
    }
}

// ---- A disk that fills up ------------------------------------------------------------------

// The commit writes a new file beside the old one and puts it in the old one's place only
// when it is whole: at every limit below its length the old file stays as it was, no new
// file is left beside it, ERR_FWRITE is returned and the object stays dirty.
TEST(Options, ACommitThatDoesNotFitLeavesTheFileAsItWas)
{
    std::string name = Path("full.ini");
    std::vector<std::string> lines;
    for (int s = 0; lines.size() < 900; ++s) {
        lines.push_back("[Section" + std::to_string(s) + "]");
        for (int k = 0; k < 8; ++k)
            lines.push_back("Key" + std::to_string(k) + "=value " + std::to_string(s * 8 + k) + " ; note");
    }
    auto text = [&](const std::vector<std::string>& l) {
        std::string out;
        for (const std::string& line : l)
            out += line + "\r\n";
        return out;
    };
    const std::string original = text(lines);
    std::vector<std::string> changed = lines;
    changed[changed.size() - 2] = "Key6=changed";   // the last section's seventh key
    const std::string expected = text(changed);
    const std::string section = "Section" + std::to_string((int)(lines.size() - 1) / 9);

    for (long long limit : testdisk::Limits(0, (long long)expected.size(), 397)) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(expected.size()));
        WriteFile(name, original);
        CxOptions o(name.c_str());
        ASSERT_EQ(o.GetOptionList()->GetCount(), (long)lines.size());
        ASSERT_EQ(o.WriteSetting(section.c_str(), "Key6", "changed"), ERR_NONE);
        ERROR_CODE rc;
        {
            testdisk::DiskLimit disk(limit);
            rc = o.Commit();
        }
        EXPECT_FALSE(zyltest::FileExists(name + ".$$$"));
        if (limit < (long long)expected.size()) {
            EXPECT_EQ(rc, ERR_FWRITE);
            EXPECT_TRUE(o.IsDirty());
            EXPECT_TRUE(ReadFile(name) == original);
            // Closing (as the destructor does) on the same full disk changes nothing either.
            {
                testdisk::DiskLimit disk(limit);
                o.Close();
            }
            EXPECT_TRUE(ReadFile(name) == original);
            EXPECT_FALSE(zyltest::FileExists(name + ".$$$"));
        } else {
            EXPECT_EQ(rc, ERR_NONE);
            EXPECT_FALSE(o.IsDirty());
            EXPECT_TRUE(ReadFile(name) == expected);
        }
        if (HasFailure())
            break;
    }

    // The same from the destructor.
    WriteFile(name, original);
    {
        testdisk::DiskLimit disk(100);
        CxOptions o(name.c_str());
        o.WriteSetting("Section0", "Key0", "x");
    }
    EXPECT_TRUE(ReadFile(name) == original);
    EXPECT_FALSE(zyltest::FileExists(name + ".$$$"));
}

// A file there that may not be written (another program holds it open and lets nobody
// write it) is refused with ERR_FOPEN before anything is made beside it.
TEST(Options, AFileThatMayNotBeWrittenIsRefusedAsBefore)
{
    std::string name = Path("locked.ini");
    WriteFile(name, "[S]\r\nK=1\r\n");
    HANDLE other = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    {
        CxOptions o(name.c_str());
        o.WriteSetting("S", "K", "2");
        EXPECT_EQ(o.Commit(), ERR_FOPEN);
        EXPECT_TRUE(o.IsDirty());
        EXPECT_FALSE(zyltest::FileExists(name + ".$$$"));
    }   // the destructor's commit is refused the same way
    EXPECT_FALSE(zyltest::FileExists(name + ".$$$"));
    CloseHandle(other);
    EXPECT_EQ(ReadFile(name), "[S]\r\nK=1\r\n");
}

// ---- Profile functions -------------------------------------------------------------------

namespace {

// A file in the Windows directory, removed afterwards.
class Profile : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[ZYL_PATH_MAX];
        GetSystemDir(dir);
        m_path = std::string(dir) + "\\zyltest.ini";
        zyltest::RemoveFile(m_path);
    }
    void TearDown() override { zyltest::RemoveFile(m_path); }
    std::string m_path;
};

std::string Get(const char* section, const char* key, const char* def = "d", ERROR_CODE* r = nullptr)
{
    char out[64];
    ERROR_CODE e = ZylGetProfileString("zyltest.ini", section, key, out, def, sizeof(out));
    if (r)
        *r = e;
    return out;
}

} // namespace

TEST_F(Profile, ReadsRelativeToTheWindowsDirectory)
{
    WriteFile(m_path, "[App]\r\nMode=fast ; comment\r\nCount=12\r\nBad\r\n\r\nAfter=1\r\n[Two]\r\nX=1\r\n");
    char cwd[ZYL_PATH_MAX], now[ZYL_PATH_MAX];
    GetCurrentDir(cwd);
    EXPECT_EQ(Get("App", "Mode"), "fast ");
    EXPECT_EQ(Get("app", "Mode"), "d");          // names keep their case
    EXPECT_EQ(Get("App", "After"), "d");         // the section ends at the empty line
    EXPECT_EQ(Get("Two", "X"), "1");
    EXPECT_EQ(Get("None", "X"), "d");
    ERROR_CODE r;
    CapturedLog log(2);
    EXPECT_EQ(Get("App", "Bad", "d", &r), "d");
    EXPECT_EQ(r, ERR_FTYPE);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("Error: Error in zyltest.ini, section: App, entry: Bad in ", 0), 0u);
    int n = 0;
    EXPECT_EQ(ZylGetProfileInt("zyltest.ini", "App", "Count", &n, 5), ERR_NONE);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(ZylGetProfileInt("zyltest.ini", "App", "Nope", &n, 5), ERR_NONE);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(ZylGetProfileInt("missing.ini", "App", "Count", &n, 6), ERR_NONE);
    EXPECT_EQ(n, 6);
    GetCurrentDir(now);
    EXPECT_STREQ(now, cwd);                      // the directory is restored
}

TEST_F(Profile, WritesCreateReplaceAndAppend)
{
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "Mode", "slow"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), Lines({"[App]", "Mode=slow"}));
    EXPECT_EQ(ZylWriteProfileInt("zyltest.ini", "App", "Count", -3), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), Lines({"[App]", "Mode=slow", "Count=-3"}));
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "Mode", "fast"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), Lines({"[App]", "Mode=fast", "Count=-3"}));
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "New", "K", "v"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), Lines({"[App]", "Mode=fast", "Count=-3", "", "[New]", "K=v"}));
    // A key added to a section that ends at an empty line goes before that line.
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "Extra", "1"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), Lines({"[App]", "Mode=fast", "Count=-3", "Extra=1", "", "[New]", "K=v"}));
    EXPECT_EQ(Get("App", "Extra"), "1");
    EXPECT_EQ(Get("New", "K"), "v");
    int n = 0;
    ZylGetProfileInt("zyltest.ini", "App", "Count", &n, 0);
    EXPECT_EQ(n, -3);
}

TEST_F(Profile, LongLinesAndPrefixKeysSurviveAWrite)
{
    std::string longLine = "Long=" + std::string(250, 'L');
    WriteFile(m_path, "[App]\r\n" + longLine + "\r\nUseDirectDraw=1\r\nLast=no break");
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "Use", "5"), ERR_NONE);
    // The long line is copied whole, the longer key is left alone, the new entry follows
    // the last line (which gets its line break).
    EXPECT_EQ(ReadFile(m_path), "[App]\r\n" + longLine + "\r\nUseDirectDraw=1\r\nLast=no break\r\nUse=5\r\n");
    EXPECT_EQ(Get("App", "Use"), "5");
    EXPECT_EQ(Get("App", "UseDirectDraw"), "1");
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "Long", "short"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), "[App]\r\nLong=short\r\nUseDirectDraw=1\r\nLast=no break\r\nUse=5\r\n");
}

TEST_F(Profile, UnwritableFileIsLeftAsItWas)
{
    WriteFile(m_path, "[App]\r\nK=1\r\n");
    // Held open without sharing: the replacement cannot happen.
    HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ERROR_CODE r = ZylWriteProfileString("zyltest.ini", "App", "K", "2");
    CloseHandle(h);
    EXPECT_NE(r, ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), "[App]\r\nK=1\r\n");
}

TEST_F(Profile, EveryByteOfTheOtherLinesSurvivesAWrite)
{
    // Bytes that a text-mode copy would drop or stop at: a zero byte, a Ctrl-Z, a line
    // with a bare line feed.
    std::string before = std::string("[Top]\r\nBin=a") + '\0' + "b\r\nEof=\x1A" + "c\r\nLf=1\n";
    std::string after = "[App]\r\nK=1\r\n";
    WriteFile(m_path, before + after);
    EXPECT_EQ(ZylWriteProfileString("zyltest.ini", "App", "K", "2"), ERR_NONE);
    EXPECT_EQ(ReadFile(m_path), before + "[App]\r\nK=2\r\n");
    EXPECT_EQ(Get("Top", "Lf"), "1");
    EXPECT_EQ(Get("App", "K"), "2");
}
