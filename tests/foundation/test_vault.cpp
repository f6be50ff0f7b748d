// The vault: building from a directory or a list file, reading back, adding, replacing,
// deleting, read-only use, and damaged vaults.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cxbuffer.h"
#include "cxvault.h"
#include "failalloc.h"
#include "fulldisk.h"
#include "zylcompr.h"

using zyltest::CapturedLog;

namespace {

// A std::string serves as a byte block here: it carries its own length, so zero bytes take part in
// comparisons. A block with zeros in it must be built with an explicit length, since the
// constructor from a plain char pointer stops at the first zero.
typedef std::string Bytes;

// Repeats seven consecutive characters starting at the seed, so Content(10, 'b') is "bcdefghbcd".
// A test can rebuild the expected bytes from the size and seed alone, and files with different
// seeds can't be mistaken for one another.
Bytes Content(size_t n, char seed)
{
    Bytes out;
    for (size_t i = 0; i < n; ++i)
        out += (char)(seed + i % 7);
    return out;
}

// Looks a record up by its id, which need not be its position in the file. Failures come back as
// marker strings because gtest's ASSERT macros can't be used in a function that returns a value;
// the marker then shows up in the caller's failed comparison.
Bytes RecordOf(CxDataFile& f, unsigned long id)
{
    long r = f.FindRecord(id);
    if (r < 0)
        return "<none>";
    std::vector<char> buf((size_t)f.GetRecordSize(r));
    if (f.ReadRecord(r, buf.data()) != ERR_NONE)
        return "<error>";
    return Bytes(buf.begin(), buf.end());
}

// Reads one file through the vault by name. The length comes from the entry and not from the
// buffer, which may be larger than the file.
Bytes FileOf(CxVault& v, const char* name)
{
    CxFileBuffer buf;
    if (v.GetFile(name, buf) != ERR_NONE)
        return "<error>";
    // GetFile also returns ERR_NONE for a name the vault doesn't have, so this second lookup is
    // what tells a missing file from a file that was read.
    CxVaultEntry* e = v.GetEntryInfo(name);
    if (!e)
        return "<none>";
    return Bytes((const char*)buf.GetBuffer(), e->GetSize());
}

// The names of the file list in stored order.
std::vector<std::string> StoredList(const Bytes& list)
{
    std::vector<std::string> names;
    // Each list entry takes 280 bytes: the name in bytes 0 to 255, two words at 256 and 260, and
    // 16 more bytes. A tail shorter than a full entry is ignored, and each name is read up to its
    // terminating zero.
    for (size_t at = 0; at + 280 <= list.size(); at += 280)
        names.push_back(list.c_str() + at);
    return names;
}

// Reads four bytes as a little-endian number, starting with the highest: the bytes 01 02 00 00
// give 0x0201, or 513. The caller must make sure that at + 4 lies within the block.
unsigned long Word(const Bytes& b, size_t at)
{
    unsigned long v = 0;
    // The cast to unsigned char matters for bytes of 0x80 and above: with a signed char they would
    // be sign-extended and overwrite the higher bits of v.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | (unsigned char)b[at + i];
    return v;
}

// Gives each test two directories, one with the source files and one for the vault. Keeping them
// apart means the vault and its temporary file are never matched by the *.* pattern a build reads
// from. Recorded errors are cleared last, so a test counts its own.
class Vault : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_src = zyltest::TempDir("vault_src");
        m_out = zyltest::TempDir("vault_out");
        m_path = m_out + "\\test.vlt";
        zyltest::WriteFile(m_src + "\\B.DAT", Content(10, 'b'));
        zyltest::WriteFile(m_src + "\\A.TXT", Content(20, 'a'));
        // An empty file takes part in every directory build, to show that it gets neither a record
        // nor a list entry.
        zyltest::WriteFile(m_src + "\\EMPTY.BIN", "");
        zyltest::ClearErrors();
    }

    // Builds the vault in a local object that is gone on return, so the test opens the file
    // through an object of its own. The method is a parameter for tests that need another way of
    // packing.
    void BuildFromDirectory(unsigned char method = COMPRESS_LZW)
    {
        CxVault v;
        ASSERT_EQ(v.Build(m_path.c_str(), (m_src + "\\*.*").c_str(), 0, method), ERR_NONE);
        // EMPTY.BIN is left out of the vault but doesn't count as skipped, hence 0.
        EXPECT_EQ(v.GetNumSkipped(), 0);
    }

    Bytes File() const { return zyltest::ReadFile(m_path); }

    std::string m_src, m_out, m_path;
};

} // namespace

TEST_F(Vault, BuildFromADirectory)
{
    BuildFromDirectory();
    // A build writes to this temporary name beside the target, and nothing of it may stay behind
    // after success.
    EXPECT_FALSE(zyltest::FileExists(m_path + ".$$$"));
    CxDataFile f(m_path.c_str(), 0, nullptr);
    ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(f.GetNumRecords(), 4);   // two files, the header, the list
    // Data records in name order; the empty file is left out.
    EXPECT_EQ(RecordOf(f, 0), Content(20, 'a'));
    EXPECT_EQ(RecordOf(f, 1), Content(10, 'b'));
    EXPECT_EQ(f.GetIndexEntry(0)->lId, 0u);
    Bytes header = RecordOf(f, VAULT_HEADER_ID);
    // The header is 276 bytes: two words, a 256-byte field at offset 8, then three words at 264,
    // 268 and 272.
    ASSERT_EQ(header.size(), 276u);
    EXPECT_EQ(Word(header, 0), VAULT_MAGIC);
    EXPECT_EQ(Word(header, 4), 0u);
    EXPECT_EQ(header.substr(8, 256), Bytes(256, '\0'));
    // Two files with the ids 0 and 1 make both the file count and the next free id equal to 2.
    EXPECT_EQ(Word(header, 264), 2u);
    EXPECT_EQ(Word(header, 268), 2u);
    EXPECT_EQ(Word(header, 272), 0u);
    EXPECT_EQ(f.GetIndexEntry(f.FindRecord(VAULT_HEADER_ID))->nMethod, COMPRESS_LZW);
    Bytes list = RecordOf(f, VAULT_LIST_ID);
    ASSERT_EQ(list.size(), 560u);
    // The list is stored with the last file first, while the records are in name order. So B.DAT,
    // with id 1, is entry 0, and A.TXT, with id 0, starts at byte 280.
    EXPECT_EQ(StoredList(list), std::vector<std::string>({"B.DAT", "A.TXT"}));
    EXPECT_EQ(Word(list, 256), 1u);        // B.DAT's record id
    EXPECT_EQ(Word(list, 260), 1u);        // and its position in the build
    EXPECT_EQ(Word(list, 280 + 256), 0u);
    // "B.DAT" fills 5 of the 256 name bytes. The other 251 must be zero, so that no leftover
    // memory reaches the file; the next check asks the same of the entry's last 16 bytes.
    EXPECT_EQ(list.substr(5, 251), Bytes(251, '\0'));
    EXPECT_EQ(list.substr(264, 16), Bytes(16, '\0'));
}

TEST_F(Vault, LoadAndReadByNameIgnoringCase)
{
    BuildFromDirectory();
    CxVault v;
    ASSERT_EQ(v.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    ASSERT_EQ(v.GetNumEntries(), 2);
    // The L suffix is needed: GetEntryInfo takes an index or a name, and a plain 0 would fit both
    // a long and a null pointer. Valid indexes run from 0 to 1 here, and those outside give null,
    // as the next two checks show.
    EXPECT_EQ(std::string((const char*)v.GetEntryInfo(0L)->GetName()), "A.TXT");   // the list comes back reversed
    EXPECT_EQ(v.GetEntryInfo(2L), nullptr);
    EXPECT_EQ(v.GetEntryInfo(-1L), nullptr);
    EXPECT_EQ(FileOf(v, "a.txt"), Content(20, 'a'));
    EXPECT_EQ(FileOf(v, "b.DAT"), Content(10, 'b'));
    EXPECT_EQ(v.GetEntryInfo("A.txt")->GetSize(), 20u);
    EXPECT_EQ(v.GetEntryInfo("empty.bin"), nullptr);
    // A larger buffer keeps its size; a missing name reads nothing.
    CxBuffer big(100);
    EXPECT_EQ(v.GetFile("a.txt", big), ERR_NONE);
    EXPECT_EQ(big.GetSize(), 100u);
    EXPECT_EQ(Bytes((const char*)big.GetBuffer(), 20), Content(20, 'a'));
    CxBuffer none;
    // ERR_NONE alone doesn't prove that the file exists. A caller who needs to know must ask
    // GetEntryInfo or look at the buffer size.
    EXPECT_EQ(v.GetFile("nothing.here", none), ERR_NONE);
    EXPECT_EQ(none.GetSize(), 0u);
}

// Works in three sessions on the same file, so that the changes of one are checked both in the
// open vault and after loading it again.
TEST_F(Vault, AddReplaceAndDelete)
{
    BuildFromDirectory();
    {
        CxVault v;
        ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
        CxBuffer data(300);
        std::memcpy(data.GetBuffer(), Content(300, 'n').data(), 300);
        ASSERT_EQ(v.AddFile("New.txt", data, COMPRESS_LZW), ERR_NONE);
        CxVaultEntry* e = v.GetEntryInfo("new.TXT");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string((const char*)e->GetName()), "New.txt");
        // The build used the ids 0 and 1, so the new file gets 2 and the header's next id moves on
        // to 3.
        EXPECT_EQ(e->GetRecordId(), 2u);
        EXPECT_EQ(v.GetHeader().lNumEntries, 3u);
        EXPECT_EQ(v.GetHeader().lNextRecordId, 3u);
        // The same name again replaces the bytes.
        CxBuffer other(5000);
        std::memcpy(other.GetBuffer(), Content(5000, 'm').data(), 5000);
        // The name differs in case and the packing method differs too, yet this is the same file:
        // the entry count stays at 3 and the size goes from 300 to 5000.
        ASSERT_EQ(v.AddFile("NEW.TXT", other, COMPRESS_RLE), ERR_NONE);
        EXPECT_EQ(v.GetNumEntries(), 3);
        EXPECT_EQ(v.GetHeader().lNumEntries, 3u);
        EXPECT_EQ(v.GetEntryInfo("new.txt")->GetSize(), 5000u);
    }
    {
        CxVault v;
        ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
        EXPECT_EQ(v.GetNumEntries(), 3);
        EXPECT_EQ(FileOf(v, "new.txt"), Content(5000, 'm'));
        EXPECT_EQ(FileOf(v, "a.txt"), Content(20, 'a'));
        size_t before = File().size();
        ASSERT_EQ(v.DeleteFile("B.DAT"), ERR_NONE);
        EXPECT_EQ(v.GetNumEntries(), 2);
        EXPECT_EQ(v.GetHeader().lNumEntries, 2u);
        EXPECT_EQ(v.GetEntryInfo("b.dat"), nullptr);
        // The file is measured while the vault is still open, so the delete itself must already
        // have shortened it, not a later close.
        EXPECT_LT(File().size(), before);
        CapturedLog log(3);
        // Deleting a name that isn't in the vault counts as success and leaves a warning in the
        // log.
        EXPECT_EQ(v.DeleteFile("gone.txt"), ERR_NONE);
        bool warned = false;
        for (const std::string& line : log.Lines())
            warned |= line.find("gone.txt was not found in vault file!") != std::string::npos;
        EXPECT_TRUE(warned);
    }
    CxVault v;
    ASSERT_EQ(v.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(v.GetNumEntries(), 2);
    EXPECT_EQ(FileOf(v, "a.txt"), Content(20, 'a'));
    EXPECT_EQ(FileOf(v, "new.txt"), Content(5000, 'm'));
    EXPECT_EQ(v.VerifyAll(), ERR_NONE);
}

TEST_F(Vault, ReadOnlyRefusesChanges)
{
    BuildFromDirectory();
    Bytes before = File();
    CxVault v;
    ASSERT_EQ(v.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    CxBuffer data(10);
    std::memset(data.GetBuffer(), 'x', 10);
    // The name is valid and the data isn't empty, so the refusal can only come from the read-only
    // mode. The next call repeats this for a name that already exists, which takes the replacing
    // path.
    EXPECT_EQ(v.AddFile("x.txt", data, COMPRESS_LZW), ERR_FWRITE);
    EXPECT_EQ(v.AddFile("a.txt", data, COMPRESS_LZW), ERR_FWRITE);
    EXPECT_EQ(v.DeleteFile("a.txt"), ERR_FWRITE);
    EXPECT_EQ(v.WriteVaultHeader(), ERR_FWRITE);
    EXPECT_EQ(v.GetNumEntries(), 2);
    EXPECT_EQ(FileOf(v, "a.txt"), Content(20, 'a'));
    // The vault is unloaded before the comparison, so a write made on closing would be noticed as
    // well.
    v.UnLoad();
    EXPECT_EQ(File(), before);
}

// A recursive build names files by their path below the source directory, and lookups ignore case
// in the directory part too.
TEST_F(Vault, BuildRecursiveKeepsRelativePaths)
{
    CreateDirectoryA((m_src + "\\sub").c_str(), nullptr);
    zyltest::WriteFile(m_src + "\\sub\\x.txt", Content(33, 'x'));
    CxVault v;
    ASSERT_EQ(v.Build(m_path.c_str(), (m_src + "\\*.*").c_str(), VAULT_RECURSE, COMPRESS_LZW), ERR_NONE);
    EXPECT_EQ(v.GetNumEntries(), 3);
    EXPECT_EQ(FileOf(v, "sub\\X.TXT"), Content(33, 'x'));
    // The built vault takes more files at once.
    CxBuffer later(7);
    std::memcpy(later.GetBuffer(), "later!!", 7);
    ASSERT_EQ(v.AddFile("later.txt", later, COMPRESS_LZW), ERR_NONE);
    v.UnLoad();
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(w.GetNumEntries(), 4);
    EXPECT_EQ(FileOf(w, "LATER.TXT"), "later!!");
    // A.TXT, B.DAT and sub\x.txt took the ids 0 to 2 in the build, so the file added straight
    // afterwards gets 3.
    EXPECT_EQ(w.GetEntryInfo("later.txt")->GetRecordId(), 3u);
    ASSERT_NE(w.GetEntryInfo("SUB\\X.TXT"), nullptr);
    EXPECT_EQ(w.GetEntryInfo("SUB\\X.TXT")->GetTable(0), 2u);
    // The file has to go first, because RemoveDirectoryA refuses a directory that isn't empty.
    zyltest::RemoveFile(m_src + "\\sub\\x.txt");
    RemoveDirectoryA((m_src + "\\sub").c_str());
}

TEST_F(Vault, BuildFromAListFileWithWindowsLineEndings)
{
    std::string list = m_out + "\\files.lst";
    // The list has six lines: a good file, a missing one, a blank line, a second good file, the
    // empty file with a bare \n ending, and a line of 300 characters. Two files are built and two
    // lines count as skipped; the blank line and the empty file count as neither.
    zyltest::WriteFile(list, m_src + "\\a.txt\r\n" + m_src + "\\missing.txt\r\n\r\n" + m_src + "\\b.dat\r\n" +
                                 m_src + "\\empty.bin\n" + std::string(300, 'p') + "\r\n");
    CapturedLog log(3);
    CxVault v;
    ASSERT_EQ(v.Build(m_path.c_str(), list.c_str(), VAULT_LISTFILE, COMPRESS_LZW), ERR_NONE);
    EXPECT_EQ(v.GetNumEntries(), 2);
    EXPECT_EQ(v.GetNumSkipped(), 2);   // the missing file and the overlong line
    // The list gives full paths, but the files are stored under their bare names.
    EXPECT_EQ(FileOf(v, "A.TXT"), Content(20, 'a'));
    EXPECT_EQ(FileOf(v, "B.DAT"), Content(10, 'b'));
    EXPECT_EQ(v.GetEntryInfo("a.txt")->GetRecordId(), 0u);
    // The missing file stood between the two in the list but used up no id, so b.dat follows a.txt
    // directly with id 1.
    EXPECT_EQ(v.GetEntryInfo("b.dat")->GetRecordId(), 1u);
    int skipped = 0;
    for (const std::string& line : log.Lines())
        skipped += line.find("missing.txt skipped") != std::string::npos;
    EXPECT_EQ(skipped, 1);
    v.UnLoad();
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(w.GetNumEntries(), 2);
}

// The build fails because its list file can't be opened. The old vault must then be unchanged byte
// for byte, the temporary file gone, and the object that tried the build must hold no entries.
TEST_F(Vault, AFailedBuildKeepsTheOldVault)
{
    BuildFromDirectory();
    Bytes before = File();
    {
        CxVault v;
        EXPECT_EQ(v.Build(m_path.c_str(), (m_out + "\\no such list.lst").c_str(), VAULT_LISTFILE, COMPRESS_LZW),
                  ERR_FOPEN);
        EXPECT_EQ(v.GetNumEntries(), 0);
    }
    EXPECT_EQ(File(), before);
    EXPECT_FALSE(zyltest::FileExists(m_path + ".$$$"));
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(w.GetNumEntries(), 2);
}

TEST_F(Vault, EmptyDirectoryAndMissingVault)
{
    std::string empty = zyltest::TempDir("vault_empty");
    {
        CxVault v;
        ASSERT_EQ(v.Build(m_path.c_str(), (empty + "\\*.*").c_str(), 0, COMPRESS_LZW), ERR_NONE);
        EXPECT_EQ(v.GetNumEntries(), 0);
    }
    CxVault v;
    // A vault without files is a valid vault: it loads without an error.
    EXPECT_EQ(v.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(v.GetNumEntries(), 0);

    CapturedLog log(3);
    CxVault w;
    std::string missing = m_out + "\\nothing.vlt";
    // Loading a path that doesn't exist also reports ERR_NONE with no entries. The warning in the
    // log is what sets it apart from an empty vault.
    EXPECT_EQ(w.LoadVault(missing.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(w.GetNumEntries(), 0);
    bool warned = false;
    for (const std::string& line : log.Lines())
        warned |= line.find("Vault file '" + missing + "' not found!") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(Vault, NamesThatDoNotFitAreRefused)
{
    BuildFromDirectory();
    CxVault v;
    ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
    CxBuffer data(4);
    std::memcpy(data.GetBuffer(), "abcd", 4);
    // The name field has 256 bytes including the terminating zero, so 255 characters are the
    // longest name that fits.
    std::string name255(255, 'n'), name256(256, 'n');
    EXPECT_EQ(v.AddFile(name256.c_str(), data, COMPRESS_NONE), ERR_INVARG);
    EXPECT_EQ(v.AddFile("", data, COMPRESS_NONE), ERR_INVARG);
    CxBuffer empty;
    EXPECT_EQ(v.AddFile("zero.bin", empty, COMPRESS_NONE), ERR_INVARG);
    EXPECT_EQ(v.GetNumEntries(), 2);
    // This add succeeds without a ClearError in between: a refused argument doesn't put the vault
    // into an error state, unlike the failed loads in DamagedVaultsAreRefused.
    ASSERT_EQ(v.AddFile(name255.c_str(), data, COMPRESS_NONE), ERR_NONE);
    v.UnLoad();
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(FileOf(w, name255.c_str()), "abcd");
}

TEST_F(Vault, DamagedVaultsAreRefused)
{
    // A vault made by hand: a data record, the header and the list as given.
    auto header = [](unsigned long magic, unsigned long count, size_t size) {
        // Makes a header that is right apart from what the case changes. Resizing to 275 cuts off
        // the last byte, 300 adds zeros at the end, and 276 keeps the true size.
        ST_VAULT_HEADER h;
        std::memset(&h, 0, sizeof(h));
        h.lMagic = magic;
        h.lNumEntries = count;
        h.lNextRecordId = count;
        Bytes b((const char*)&h, sizeof(h));
        b.resize(size, '\0');
        return b;
    };
    auto entry = [](const std::string& name, unsigned long id) {
        ST_VAULT_ENTRY e;
        std::memset(&e, 0, sizeof(e));
        // Shorter names end in the zeros set by memset. A name of 256 characters fills the field
        // to its last byte and leaves no terminator, which is the damage one of the cases needs.
        std::memcpy(e.szName, name.data(), name.size() < 256 ? name.size() : 256);
        e.lRecordId = id;
        return Bytes((const char*)&e, sizeof(e));
    };
    // Each case spoils one thing and keeps the rest valid, so the error can be traced to it. The
    // huge count tests the size arithmetic: 0x10000000 entries of 280 bytes come to 0x1180000000,
    // which doesn't fit in 32 bits.
    struct Case {
        const char* name;
        Bytes header;   // empty: no header record
        Bytes list;     // empty: no list record
        ERROR_CODE code;
        const char* text;
    } cases[] = {
        {"no header record", "", entry("A", 0), ERR_FTYPE, "Could not locate the vault header in"},
        {"header too short", header(VAULT_MAGIC, 1, 275), entry("A", 0), ERR_FTYPE, "Invalid Vault File: %s"},
        {"header too long", header(VAULT_MAGIC, 1, 300), entry("A", 0), ERR_FTYPE, "Invalid Vault File: %s"},
        {"wrong magic", header(0x12345678UL, 1, 276), entry("A", 0), ERR_FTYPE, "Invalid Vault File: %s"},
        {"no list record", header(VAULT_MAGIC, 1, 276), "", ERR_FTYPE, "Could not locate the vault file list in"},
        {"count past the list", header(VAULT_MAGIC, 2, 276), entry("A", 0), ERR_FTYPE, "Invalid Vault File: %s"},
        {"huge count", header(VAULT_MAGIC, 0x10000000UL, 276), entry("A", 0), ERR_FTYPE,
         "Invalid Vault File: %s"},
        {"name without terminator", header(VAULT_MAGIC, 2, 276), entry("A", 0) + entry(std::string(256, 'z'), 0),
         ERR_FTYPE, "Invalid Vault File: %s"},
        {"file naming the header record", header(VAULT_MAGIC, 1, 276), entry("A", VAULT_HEADER_ID), ERR_FTYPE,
         "Invalid Vault File: %s"},
        {"file naming the list record", header(VAULT_MAGIC, 2, 276), entry("A", 0) + entry("B", VAULT_LIST_ID),
         ERR_FTYPE, "Invalid Vault File: %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CxDataFile f;
            ASSERT_EQ(f.Create(m_path.c_str(), 0, nullptr), ERR_NONE);
            // Record 0 exists in every case, so an entry that names id 0 is valid and can't be the
            // reason for the refusal.
            ASSERT_EQ(f.AddRecord("data", 4, 0, 0, COMPRESS_NONE), ERR_NONE);
            if (!c.header.empty()) {
                ASSERT_EQ(f.AddRecord(c.header.data(), (long)c.header.size(), 0, VAULT_HEADER_ID, COMPRESS_LZW),
                          ERR_NONE);
            }
            if (!c.list.empty()) {
                ASSERT_EQ(f.AddRecord(c.list.data(), (long)c.list.size(), 0, VAULT_LIST_ID, COMPRESS_LZW), ERR_NONE);
            }
        }
        Bytes before = File();
        zyltest::ClearErrors();
        CxVault v;
        EXPECT_EQ(v.LoadVault(m_path.c_str(), 0), c.code);
        EXPECT_EQ(v.GetNumEntries(), 0);
        // One damaged vault must report exactly one error, not a chain of them.
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        std::string want = c.text;
        size_t at = want.find("%s");
        // The table can't know the path when it is written, so %s stands for it and is filled in
        // here. Texts without %s are compared as they are.
        if (at != std::string::npos)
            want.replace(at, 2, m_path);
        EXPECT_EQ(zyltest::Errors()[0].text, want);
        // The vault refuses until its error is cleared; nothing was written.
        CxBuffer data(3);
        std::memcpy(data.GetBuffer(), "xyz", 3);
        EXPECT_EQ(v.AddFile("x", data, COMPRESS_NONE), c.code);
        // The error is cleared before the unload, so a write held back merely by the error state
        // would show up in the comparison below.
        v.ClearError();
        v.UnLoad();
        EXPECT_EQ(File(), before);
    }
}

TEST_F(Vault, ChangedHeaderRecordFailsItsCrc)
{
    BuildFromDirectory(COMPRESS_NONE);
    Bytes b;
    unsigned long at;
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        const INDEX_REC* e = f.GetIndexEntry(f.FindRecord(VAULT_HEADER_ID));
        ASSERT_NE(e, nullptr);
        // The offset is copied out, so the data file can be closed before its bytes are changed
        // and written back.
        at = e->lOffset;
    }
    b = File();
    // Flips one bit in the second stored byte of the header record. The load must answer ERR_CRC,
    // not the ERR_FTYPE that an intact record with wrong contents gets.
    b[at + 1] ^= 0x10;
    zyltest::WriteFile(m_path, b);
    zyltest::ClearErrors();
    CxVault v;
    EXPECT_EQ(v.LoadVault(m_path.c_str(), CXF_READONLY), ERR_CRC);
    EXPECT_EQ(v.GetNumEntries(), 0);
}

TEST_F(Vault, AnUnloadedVaultIsNotOverwritten)
{
    BuildFromDirectory();
    const Bytes before = File();
    CapturedLog log(3);
    CxVault v;
    ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
    v.UnLoad();
    CxBuffer data(10);
    std::memset(data.GetBuffer(), 'x', 10);
    EXPECT_NE(v.AddFile("x.txt", data, COMPRESS_LZW), ERR_NONE);
    EXPECT_NE(v.WriteVaultHeader(), ERR_NONE);
    // The cast picks the overload that takes an entry; a bare nullptr would fit the one that takes
    // a name just as well.
    EXPECT_NE(v.DeleteFile((CxVaultEntry*)nullptr), ERR_NONE);
    EXPECT_EQ(v.GetNumEntries(), 0);
    // A second unload, after the refused changes, must not write the now empty list over the
    // vault.
    v.UnLoad();
    EXPECT_EQ(File(), before);
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(w.GetNumEntries(), 2);
}

TEST_F(Vault, ADeleteRefusedForMemoryKeepsTheFileListed)
{
    zyltest::WriteFile(m_src + "\\BIG.BIN", Content(300000, 'g'));
    BuildFromDirectory();   // records: A.TXT 0, B.DAT 1, BIG.BIN 2, then the header and the list
    {
        CxVault v;
        // The limit is set after the load, so that the load gets its memory, and removed right
        // after the delete, so that the checks and the later add aren't affected. Requests above
        // 100000 bytes fail; smaller ones go through to malloc.
        ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
        // Moving BIG.BIN down needs blocks of its size, which cannot be had.
        ZylSetSystemAllocator([](size_t n) -> void* { return n > 100000 ? nullptr : std::malloc(n); });
        ERROR_CODE rc = v.DeleteFile("A.TXT");
        ZylSetSystemAllocator(nullptr);
        EXPECT_EQ(rc, ERR_MEMORY);
        EXPECT_NE(v.GetEntryInfo("A.TXT"), nullptr);
        EXPECT_EQ(v.GetNumEntries(), 3);
        EXPECT_EQ(v.GetHeader().lNumEntries, 3u);
        // The failed delete leaves the vault in an error state, which would make the next add fail
        // as well.
        v.ClearError();
        // A later change rewrites the list: the file must still be in it.
        CxBuffer later(5);
        std::memcpy(later.GetBuffer(), "later", 5);
        ASSERT_EQ(v.AddFile("LATER.TXT", later, COMPRESS_NONE), ERR_NONE);
    }
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    // The three built files, A.TXT among them, plus LATER.TXT.
    EXPECT_EQ(w.GetNumEntries(), 4);
    EXPECT_EQ(FileOf(w, "a.txt"), Content(20, 'a'));
    EXPECT_EQ(FileOf(w, "big.bin"), Content(300000, 'g'));
    EXPECT_EQ(w.VerifyAll(), ERR_NONE);
    zyltest::RemoveFile(m_src + "\\BIG.BIN");
}

TEST_F(Vault, HandMadeIdsNeverHideOrLoseAFile)
{
    // A data record 0, a header whose next id is 0 (already taken), and a list naming record
    // 0 and record 9, which is not in the file.
    {
        ST_VAULT_HEADER h;
        std::memset(&h, 0, sizeof(h));
        h.lMagic = VAULT_MAGIC;
        h.lNumEntries = 2;
        h.lNextRecordId = 0;
        ST_VAULT_ENTRY list[2];
        std::memset(list, 0, sizeof(list));
        std::strcpy(list[0].szName, "OLD.TXT");
        list[0].lRecordId = 0;
        std::strcpy(list[1].szName, "GONE.TXT");
        list[1].lRecordId = 9;
        CxDataFile f;
        ASSERT_EQ(f.Create(m_path.c_str(), 0, nullptr), ERR_NONE);
        ASSERT_EQ(f.AddRecord("old!", 4, 0, 0, COMPRESS_NONE), ERR_NONE);
        ASSERT_EQ(f.AddRecord(&h, sizeof(h), 0, VAULT_HEADER_ID, COMPRESS_LZW), ERR_NONE);
        ASSERT_EQ(f.AddRecord(list, sizeof(list), 0, VAULT_LIST_ID, COMPRESS_LZW), ERR_NONE);
    }
    CapturedLog log(3);
    {
        CxVault v;
        ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
        ASSERT_EQ(v.GetNumEntries(), 2);
        // A listed file without data is an error for the caller, not an empty success.
        CxFileBuffer buf;
        // The read fails for this one file, but the vault doesn't stay in an error state, so the
        // add below works without a ClearError.
        EXPECT_EQ(v.GetFile("gone.txt", buf), ERR_FREAD);
        EXPECT_EQ(buf.GetSize(), 0u);
        EXPECT_FALSE(v.ErrorOccurred());
        // The new file gets an id of its own.
        CxBuffer data(4);
        std::memcpy(data.GetBuffer(), "new!", 4);
        ASSERT_EQ(v.AddFile("NEW.TXT", data, COMPRESS_NONE), ERR_NONE);
        // Taking the header's next id at its word would give the new file id 0 and so the record
        // of OLD.TXT. Reading both files back shows that each has its own bytes.
        EXPECT_NE(v.GetEntryInfo("NEW.TXT")->GetRecordId(), 0u);
        EXPECT_EQ(FileOf(v, "new.txt"), "new!");
        EXPECT_EQ(FileOf(v, "old.txt"), "old!");
    }
    CxVault w;
    ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
    EXPECT_EQ(FileOf(w, "new.txt"), "new!");
    EXPECT_EQ(FileOf(w, "old.txt"), "old!");
    // Saving also puts the header right: the stored next id of 0 is replaced by one past the id of
    // the new file.
    EXPECT_EQ(w.GetHeader().lNextRecordId, w.GetEntryInfo("NEW.TXT")->GetRecordId() + 1);
}

// Every allocation of a load and of an add made to fail in turn: the call reports
// ERR_MEMORY or succeeds whole, the stored vault keeps every file, and no block is left.
TEST_F(Vault, LoadAndAddUnderFailingAllocations)
{
    BuildFromDirectory();
    const Bytes original = File();
    zyltest::Errors().reserve(16);  // the recording handler's own storage is no leak
    // Checks the file on disk through a fresh vault, independent of the object under test. The
    // text names the failing step in each message, because this runs once for every allocation
    // tried.
    auto expectStored = [&](int files, const std::string& what) {
        CxVault w;
        ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE) << what;
        EXPECT_EQ(w.GetNumEntries(), files) << what;
        EXPECT_EQ(FileOf(w, "a.txt"), Content(20, 'a')) << what;
        EXPECT_EQ(FileOf(w, "b.dat"), Content(10, 'b')) << what;
        if (files == 3) {
            EXPECT_EQ(FileOf(w, "new.txt"), Content(300, 'n')) << what;
        }
        EXPECT_EQ(w.VerifyAll(), ERR_NONE) << what;
    };
    // Shared by the lambdas: each run stores the block count before it makes its vault, and
    // blocksBack compares against it once that vault has been destroyed.
    long before = 0;
    auto blocksBack = [&](const char* what, bool failed, long k) {
        // Recorded errors are dropped before counting, so what the handler holds for them isn't
        // taken for a leak.
        zyltest::ClearErrors();
        if (ZylGetUsedBlocks() != before) {
            ADD_FAILURE() << what << ": " << ZylGetUsedBlocks() - before << " blocks left when allocation " << k
                          << (failed ? " failed" : " was not reached");
        }
    };

    long runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            before = ZylGetUsedBlocks();
            CxVault v;
            ERROR_CODE rc = v.LoadVault(m_path.c_str(), CXF_READONLY);
            if (rc == ERR_NONE) {
                EXPECT_EQ(v.GetNumEntries(), 2);
                // Even a load that succeeds under pressure must be whole: the header's count and
                // the entries in memory have to agree.
                EXPECT_EQ((long)v.GetHeader().lNumEntries, v.GetNumEntries());
            } else {
                EXPECT_EQ(rc, ERR_MEMORY);
                EXPECT_EQ(v.GetNumEntries(), 0);
            }
        },
        [&](bool failed, long k) { blocksBack("load", failed, k); });
    EXPECT_GT(runs, 1);
    EXPECT_EQ(File(), original);  // loading never writes

    CxBuffer data(300);
    std::memcpy(data.GetBuffer(), Content(300, 'n').data(), 300);
    int added = 0;
    runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            before = ZylGetUsedBlocks();
            CxVault v;
            ERROR_CODE rc = ERR_NONE;
            {
                // The load itself is not under test here.
                ZylSetSystemAllocator(nullptr);
                rc = v.LoadVault(m_path.c_str(), 0);
                ZylSetSystemAllocator(testalloc::FailingAlloc);
            }
            ASSERT_EQ(rc, ERR_NONE);
            rc = v.AddFile("NEW.TXT", data, COMPRESS_LZW);
            if (rc == ERR_NONE) {
                ++added;
                EXPECT_EQ(v.GetNumEntries(), 3);
            } else {
                EXPECT_EQ(rc, ERR_MEMORY);
                // A failed add must leave the open vault as it was, both in its entry list and in
                // the header's count.
                EXPECT_EQ(v.GetNumEntries(), 2);
                EXPECT_EQ(v.GetHeader().lNumEntries, 2u);
            }
        },
        [&](bool failed, long k) {
            blocksBack("add", failed, k);
            // The file holds the old files, and the new one only when the add said so.
            CxVault w;
            ERROR_CODE rc = w.LoadVault(m_path.c_str(), CXF_READONLY);
            ASSERT_EQ(rc, ERR_NONE) << "add, allocation " << k;
            const bool hasNew = w.GetEntryInfo("NEW.TXT") != nullptr;
            expectStored(hasNew ? 3 : 2, "add, allocation " + std::to_string(k));
            // Each run starts from the same two files, whether or not the previous one added the
            // third.
            zyltest::WriteFile(m_path, original);
        });
    EXPECT_GT(runs, 1);
    // At least one run has to get through. Otherwise a vault that refused every add would pass the
    // checks above.
    EXPECT_GT(added, 0);
}

// ---- A disk that fills up -------------------------------------------------------------------

namespace {

using zyltest::Noise;

// The files a vault must hold, by name.
typedef std::vector<std::pair<std::string, Bytes>> Files;

// One change to try on a full disk: a name for the failure messages, the call itself, and the
// files the vault must hold once that call has returned ERR_NONE.
struct VaultChange {
    const char* name;
    std::function<ERROR_CODE(CxVault&)> run;   // on the vault loaded for writing
    Files after;
};

} // namespace

// Tests changes to a vault of six files while the disk runs full. The vault is built once per
// test, and its bytes are kept in m_original, which is written back before each attempt so that
// all of them start from the same file.
class VaultOnAFullDisk : public Vault {
protected:
    void SetUp() override
    {
        Vault::SetUp();
        m_files = {{"A.TXT", Content(20, 'a')},     {"B.DAT", Content(10, 'b')},
                   {"C.BIN", Noise(12000, 3)},     {"D.TXT", Content(30000, 'd')},
                   {"E.BIN", Noise(2500, 5)},      {"F.TXT", Content(700, 'f')}};
        for (const auto& f : m_files)
            zyltest::WriteFile(m_src + "\\" + f.first, f.second);
        BuildFromDirectory();
        m_original = File();
    }

    // The vault opened afresh holds exactly `files`, and every record verifies.
    void ExpectHolds(const Files& files, const char* which)
    {
        SCOPED_TRACE(which);
        CxVault w;
        ASSERT_EQ(w.LoadVault(m_path.c_str(), CXF_READONLY), ERR_NONE);
        EXPECT_EQ(w.GetNumEntries(), (long)files.size());
        EXPECT_EQ((long)w.GetHeader().lNumEntries, (long)files.size());
        // The count was compared first, so finding every expected name with its bytes leaves no
        // room for an extra file. EXPECT_TRUE on the comparison keeps a mismatch from printing
        // thousands of bytes.
        for (const auto& f : files)
            EXPECT_TRUE(FileOf(w, f.first.c_str()) == f.second) << f.first;
        EXPECT_EQ(w.VerifyAll(), ERR_NONE);
    }

    // Works on its own copy, so m_files stays whole. Each name may occur once in the list.
    static Files Without(Files files, const std::string& name)
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].first == name)
                files.erase(files.begin() + (long)i);
        return files;
    }
    // Replaces the bytes of a listed file or appends a new one. Names are compared exactly here,
    // unlike in the vault, so the caller passes the stored spelling: the change that adds "a.txt"
    // expects "A.TXT".
    static Files With(Files files, const std::string& name, const Bytes& bytes)
    {
        for (auto& f : files)
            if (f.first == name) {
                f.second = bytes;
                return files;
            }
        files.push_back({name, bytes});
        return files;
    }

    // Runs the change on the vault loaded for writing, and its close, with the disk full at
    // every limit from the vault's length to the length the change needs; after each the
    // vault holds the files it held, or, when the change was reported done, the new ones.
    void UnderEveryLimit(const VaultChange& c)
    {
        SCOPED_TRACE(c.name);
        zyltest::WriteFile(m_path, m_original);
        long long need;
        {
            CxVault v;
            ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
            // With -1 there is no limit, and the object just notes how far into the file writes
            // reach. The vault is unloaded before Furthest is read, so what the close writes is
            // part of the need.
            testdisk::DiskLimit watch(-1);
            ASSERT_EQ(c.run(v), ERR_NONE);
            v.UnLoad();
            need = watch.Furthest();
        }
        ExpectHolds(c.after, "without a limit");
        // Failures are counted from here, because a test calls this for several changes. A failure
        // in an earlier change then doesn't end this loop at its first limit.
        const int failed = zyltest::FailuresSoFar();
        for (long long limit : testdisk::Limits((long long)m_original.size(), need, 499)) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(need));
            zyltest::WriteFile(m_path, m_original);
            zyltest::ClearErrors();
            ERROR_CODE done;
            {
                CxVault v;
                ASSERT_EQ(v.LoadVault(m_path.c_str(), 0), ERR_NONE);
                testdisk::DiskLimit disk(limit);
                done = c.run(v);
                if (done != ERR_NONE) {
                    // Running out of room may be reported as a write error and nothing else.
                    EXPECT_EQ(done, ERR_FWRITE);
                }
            }   // closed as a program closes it: the index is written when dirty
            // Two states are allowed, the old files or the new ones, and the returned code must
            // say which. A vault with a mixture fails on the count, the contents or VerifyAll.
            ExpectHolds(done == ERR_NONE ? c.after : m_files, done == ERR_NONE ? "after the change" : "refused");
            if (limit >= need) {
                EXPECT_EQ(done, ERR_NONE) << "refused with room enough";
            }
            if (zyltest::FailuresSoFar() > failed)
                return;   // the first limit that fails tells enough
        }
    }

    // The caller owns the returned buffer; the tests put it straight into a unique_ptr.
    static CxBuffer* Buffer(const Bytes& bytes)
    {
        CxBuffer* b = new CxBuffer((unsigned long)bytes.size());
        std::memcpy(b->GetBuffer(), bytes.data(), bytes.size());
        return b;
    }

    Files m_files;
    Bytes m_original;
};

TEST_F(VaultOnAFullDisk, AddingAFileKeepsEveryOther)
{
    const Bytes fresh = Noise(9000, 11), packable = Content(40000, 'p');
    // The changes capture these pointers by reference and run later, inside UnderEveryLimit, so
    // the buffers must live until the end of the test.
    std::unique_ptr<CxBuffer> a(Buffer(fresh)), b(Buffer(packable));
    const VaultChange changes[] = {
        {"a new file", [&](CxVault& v) { return v.AddFile("New.bin", *a, COMPRESS_NONE); },
         With(m_files, "New.bin", fresh)},
        {"a new file packed", [&](CxVault& v) { return v.AddFile("PACKED.TXT", *b, COMPRESS_LZW); },
         With(m_files, "PACKED.TXT", packable)},
    };
    for (const VaultChange& c : changes)
        UnderEveryLimit(c);
}

TEST_F(VaultOnAFullDisk, ReplacingAFileKeepsItOrTheNewBytes)
{
    // The files are stored in the order of their names, the vault's own records behind
    // them: a file that grows moves every record behind it, by less than those records'
    // length or by more.
    const Bytes some = Noise(8000, 21), little = Noise(13000, 22), much = Noise(20000, 23), fewer = Noise(300, 24);
    std::unique_ptr<CxBuffer> a(Buffer(some)), b(Buffer(little)), c(Buffer(much)), d(Buffer(fewer));
    const VaultChange changes[] = {
        {"the first file, by less than the rest", [&](CxVault& v) { return v.AddFile("a.txt", *a, COMPRESS_NONE); },
         With(m_files, "A.TXT", some)},
        {"a file in the middle, a little", [&](CxVault& v) { return v.AddFile("C.BIN", *b, COMPRESS_NONE); },
         With(m_files, "C.BIN", little)},
        {"a file in the middle, by more than the rest", [&](CxVault& v) { return v.AddFile("c.bin", *c, COMPRESS_NONE); },
         With(m_files, "C.BIN", much)},
        {"with fewer bytes", [&](CxVault& v) { return v.AddFile("C.BIN", *d, COMPRESS_NONE); },
         With(m_files, "C.BIN", fewer)},
    };
    // This c is a change and hides the buffer of the same name. The lambdas above are bound to the
    // buffer, so they aren't affected.
    for (const VaultChange& c : changes)
        UnderEveryLimit(c);
}

// The limits start at the vault's present length. If a delete writes nothing beyond that, every
// limit tried is room enough, and UnderEveryLimit then accepts no refusal.
TEST_F(VaultOnAFullDisk, DeletingAFileNeedsNoRoom)
{
    const VaultChange changes[] = {
        {"a file in the middle", [](CxVault& v) { return v.DeleteFile("D.TXT"); }, Without(m_files, "D.TXT")},
        {"the first file built", [](CxVault& v) { return v.DeleteFile("A.TXT"); }, Without(m_files, "A.TXT")},
    };
    for (const VaultChange& c : changes)
        UnderEveryLimit(c);
}

TEST_F(VaultOnAFullDisk, ABuildThatDoesNotFitKeepsTheOldVault)
{
    // The new vault is made beside the old one: every limit from nothing to its length.
    const Files more = With(m_files, "G.BIN", Noise(6000, 7));
    // With appends a name it doesn't find, so the last element is G.BIN. The source now has seven
    // files against six in the old vault, which makes the two outcomes easy to tell apart.
    zyltest::WriteFile(m_src + "\\G.BIN", more.back().second);
    long long need;
    {
        CxVault v;
        testdisk::DiskLimit watch(-1);
        // The trial build goes to another file name, so that measuring the need doesn't touch the
        // vault under test.
        ASSERT_EQ(v.Build((m_out + "\\other.vlt").c_str(), (m_src + "\\*.*").c_str(), 0, COMPRESS_LZW), ERR_NONE);
        need = watch.Furthest();
    }
    for (long long limit : testdisk::Limits(0, need, 499)) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(need));
        zyltest::WriteFile(m_path, m_original);
        ERROR_CODE done;
        {
            CxVault v;
            testdisk::DiskLimit disk(limit);
            done = v.Build(m_path.c_str(), (m_src + "\\*.*").c_str(), 0, COMPRESS_LZW);
        }
        // The temporary file must be gone after success and after failure alike.
        EXPECT_FALSE(zyltest::FileExists(m_path + ".$$$"));
        if (done == ERR_NONE) {
            ExpectHolds(more, "built");
        } else {
            EXPECT_EQ(done, ERR_FWRITE);
            EXPECT_TRUE(File() == m_original);
        }
        if (limit >= need) {
            EXPECT_EQ(done, ERR_NONE) << "refused with room enough";
        }
        // A single loop makes up this test, so asking for any failure so far is enough to stop at
        // the first bad limit.
        if (HasFailure())
            break;
    }
}
