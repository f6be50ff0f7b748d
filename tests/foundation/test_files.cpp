// File helpers, CxFile and LoadFile, on real files.
#include "zyltest.h"
#include "cxfile.h"
#include "cxbuffer.h"
#include "zylfile.h"
#include "cxdbgopt.h"
#include "failalloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <string>

using zyltest::CapturedLog;
using zyltest::ReadFile;
using zyltest::WriteFile;

namespace {

// Tests the path and file helpers, CxFile and LoadFile on real files, mainly by comparing the
// bytes that end up on disk. Side effects are checked as well: a test clears the recorded errors,
// acts, and then looks at zyltest::Errors() and at the lines of a CapturedLog. Where written data
// is checked, the CxFile usually lives in an inner block, so that its destructor closes the stream
// before the file is read back. Environment variables and the current directory belong to the
// whole process and are restored after use.
std::string Dir() { return zyltest::TempDir("files"); }

std::string FullPath(const std::string& name)
{
    char out[ZYL_PATH_MAX];
    // A null result means that the path did not fit and out was not filled, so an empty string is
    // returned instead.
    return ZylGetFullPath(out, name.c_str()) ? std::string(out) : std::string();
}

// For log lines whose ending, after " in ", is not compared.
bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Sets an environment variable of the C runtime for the life of the object.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name)
    {
        // The text is copied before the variable is changed, because the pointer from getenv may
        // not survive _putenv_s.
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old)
            m_old = old;
        // An empty value makes _putenv_s remove the variable, so null means "not set". The
        // destructor uses the same rule to remove a variable that did not exist before.
        _putenv_s(name, value ? value : "");
    }
    ~EnvScope() { _putenv_s(m_name.c_str(), m_bHad ? m_old.c_str() : ""); }

private:
    std::string m_name, m_old;
    bool m_bHad;
};

std::string TakeTempDir()
{
    // The caller owns the returned string and releases it with free.
    char* p = ZylGetTempDir();
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

} // namespace

// ---- Free helpers ------------------------------------------------------------------------

TEST(FileHelpers, TempDirHasExactlyOneTrailingBackslash)
{
    std::string dir = Dir();
    CapturedLog log;     // failed assertions reach the handler only with the options
    zyltest::ClearErrors();
    {
        EnvScope temp("TEMP", (dir + "\\").c_str());
        EXPECT_EQ(TakeTempDir(), dir + "\\");
    }
    {
        EnvScope temp("TEMP", dir.c_str());
        EXPECT_EQ(TakeTempDir(), dir + "\\");
    }
    {
        // With TEMP missing, TMP is used and gets its trailing backslash in the same way.
        EnvScope temp("TEMP", nullptr);
        EnvScope tmp("TMP", dir.c_str());
        EXPECT_EQ(TakeTempDir(), dir + "\\");
    }
    {
        EnvScope temp("TEMP", nullptr);
        EnvScope tmp("TMP", nullptr);
        // With neither variable set, the current directory is the answer, and this is not treated
        // as an error: the check after the block finds no report from any of the four cases.
        EXPECT_EQ(TakeTempDir(), ".\\");
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    {
        // A variable that names a missing directory gives the same fallback, but with an
        // assertion.
        EnvScope temp("TEMP", (dir + "\\no such dir").c_str());
        EXPECT_EQ(TakeTempDir(), ".\\");
    }
    ASSERT_EQ(zyltest::Errors().size(), 1u);     // the directory is asserted
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
}

TEST(FileHelpers, TempFileNamesAreFreshNamesInTheTempDir)
{
    std::string dir = Dir();
    // The C runtime's name function prefers TMP: both name the same directory here.
    EnvScope temp("TEMP", dir.c_str());
    EnvScope tmp("TMP", dir.c_str());
    char a[ZYL_PATH_MAX], b[ZYL_PATH_MAX];
    // The caller's buffer is also the return value.
    EXPECT_EQ(ZylGetTempFileName(a), a);
    ZylGetTempFileName(b);
    EXPECT_STRNE(a, b);
    // Only the leading directory part is compared, and without regard to case.
    EXPECT_EQ(_strnicmp(a, dir.c_str(), dir.size()), 0) << a;
    // The call hands out a name and does not create the file.
    EXPECT_FALSE(ZylFileExists(a));
    EXPECT_EQ(ZylCanWriteTemp(), 0);
    // These objects cover the first pair. They are destroyed in reverse order, so the values from
    // before the test come back last.
    EnvScope bad("TEMP", "Q:\\nowhere\\at\\all");
    EnvScope badTmp("TMP", "Q:\\nowhere\\at\\all");
    CapturedLog log;
    zyltest::ClearErrors();
    // An unusable TEMP falls back to the current directory (after the assertion).
    ZylGetTempFileName(a);
    // The name starts with the ".\" that the directory fallback gives.
    EXPECT_EQ(a[0], '.') << a;
    EXPECT_FALSE(ZylFileExists(a));
    EXPECT_EQ(zyltest::Errors().size(), 1u);
}

TEST(FileHelpers, ExistenceSizeDeleteRename)
{
    std::string dir = Dir();
    std::string a = dir + "\\a.bin", b = dir + "\\b.bin";
    EXPECT_FALSE(ZylFileExists(a.c_str()));
    // A missing file has size -1, which keeps it apart from an empty one.
    EXPECT_EQ(ZylGetFileSize(a.c_str()), -1);
    EXPECT_EQ(ZylDeleteFile(a.c_str()), ERR_FDEL);
    WriteFile(a, std::string(1234, 'z'));
    EXPECT_TRUE(ZylFileExists(a.c_str()));
    EXPECT_EQ(ZylGetFileSize(a.c_str()), 1234);
    EXPECT_EQ(ZylGetFileSize64(a.c_str()), 1234);
    EXPECT_EQ(ZylRenameFile(a.c_str(), b.c_str()), ERR_NONE);
    EXPECT_FALSE(ZylFileExists(a.c_str()));
    EXPECT_EQ(ZylGetFileSize(b.c_str()), 1234);
    WriteFile(a, "x");
    // Renaming does not replace an existing file; b keeps its contents.
    EXPECT_EQ(ZylRenameFile(a.c_str(), b.c_str()), ERR_UNKNOWN);   // the target exists
    CapturedLog log;
    zyltest::ClearErrors();
    // The result code is the same as for an existing target; only the assertion tells a missing
    // source apart.
    EXPECT_EQ(ZylRenameFile((dir + "\\missing").c_str(), b.c_str()), ERR_UNKNOWN);
    EXPECT_EQ(zyltest::Errors().size(), 1u);                      // asserted: no such file
    EXPECT_EQ(ZylDeleteFile(b.c_str()), ERR_NONE);
    EXPECT_FALSE(ZylFileExists(b.c_str()));
    EXPECT_FALSE(ZylFileExists(dir.c_str()));                    // a directory is no file
}

TEST(FileHelpers, DirectoriesAndPaths)
{
    std::string dir = Dir();
    std::string deep = dir + "\\one\\two\\three";
    EXPECT_FALSE(ZylIsDirectory(deep.c_str()));
    EXPECT_EQ(ZylMakePath(deep.c_str()), ERR_NONE);
    EXPECT_TRUE(ZylIsDirectory((dir + "\\one").c_str()));
    EXPECT_TRUE(ZylIsDirectory(deep.c_str()));
    EXPECT_EQ(ZylMakePath((deep + "\\").c_str()), ERR_NONE);     // all there already
    // ZylMakeDir makes one level and reports an existing directory as ERR_PATH, while ZylMakePath
    // just above accepts the same directory.
    EXPECT_EQ(ZylMakeDir(deep.c_str()), ERR_PATH);
    EXPECT_EQ(ZylMakeDir((deep + "\\four").c_str()), ERR_NONE);
    WriteFile(dir + "\\plain", "x");
    EXPECT_FALSE(ZylIsDirectory((dir + "\\plain").c_str()));
    EXPECT_FALSE(ZylIsDirectory(nullptr));
    // A directory that cannot be made is no error.
    EXPECT_EQ(ZylMakePath((dir + "\\plain\\below").c_str()), ERR_NONE);
    EXPECT_FALSE(ZylIsDirectory((dir + "\\plain\\below").c_str()));
    // RemoveDirectoryA takes only empty directories, so the chain is removed from the innermost
    // one outwards.
    RemoveDirectoryA((deep + "\\four").c_str());
    RemoveDirectoryA(deep.c_str());
    RemoveDirectoryA((dir + "\\one\\two").c_str());
    RemoveDirectoryA((dir + "\\one").c_str());

    char full[ZYL_PATH_MAX];
    char cwd[ZYL_PATH_MAX];
    ASSERT_EQ(GetCurrentDir(cwd), ERR_NONE);
    ASSERT_EQ(ZylGetFullPath(full, "x.txt"), full);
    // A drive root such as "C:\" already ends in a backslash, so one is added just for other
    // directories.
    EXPECT_EQ(std::string(full), std::string(cwd) + (cwd[std::strlen(cwd) - 1] == '\\' ? "" : "\\") + "x.txt");
    std::strcpy(full, "untouched");
    // A name of 300 characters does not fit. The result is null and the caller's buffer keeps its
    // old contents.
    EXPECT_EQ(ZylGetFullPath(full, std::string(300, 'a').c_str()), nullptr);
    EXPECT_STREQ(full, "untouched");
}

TEST(FileHelpers, CopyFile)
{
    std::string dir = Dir();
    std::string src = dir + "\\src.bin", dst = dir + "\\dst.bin";
    std::string data;
    // The step of 7 runs through all 256 byte values, line breaks and control characters included,
    // so a copy in text mode would show.
    for (int i = 0; i < 20000; ++i)
        data += (char)(i * 7);
    WriteFile(src, data);
    EXPECT_EQ(ZylCopyFile(dst.c_str(), src.c_str(), 0), ERR_NONE);   // 16384 + 3616
    EXPECT_EQ(ReadFile(dst), data);
    WriteFile(src, "tail");
    // A last argument of 1 appends instead of replacing.
    EXPECT_EQ(ZylCopyFile(dst.c_str(), src.c_str(), 1), ERR_NONE);
    EXPECT_EQ(ReadFile(dst), data + "tail");
    WriteFile(src, "");
    // An empty source still replaces the destination, which stays as a file of length 0.
    EXPECT_EQ(ZylCopyFile(dst.c_str(), src.c_str(), 0), ERR_NONE);
    EXPECT_TRUE(zyltest::FileExists(dst));
    EXPECT_EQ(ReadFile(dst), "");

    // A missing source leaves the destination alone.
    WriteFile(dst, "keep me");
    EXPECT_EQ(ZylCopyFile(dst.c_str(), (dir + "\\missing").c_str(), 0), ERR_FOPEN);
    EXPECT_EQ(ReadFile(dst), "keep me");
    // A file copied onto itself stays as it is; appended to itself it doubles once.
    EXPECT_EQ(ZylCopyFile(dst.c_str(), dst.c_str(), 0), ERR_NONE);
    EXPECT_EQ(ReadFile(dst), "keep me");
    // The source grows while it is being copied, so the copy must stop at the original 7 bytes.
    // The result has 14.
    EXPECT_EQ(ZylCopyFile(dst.c_str(), dst.c_str(), 1), ERR_NONE);
    EXPECT_EQ(ReadFile(dst), "keep mekeep me");
    // A destination that cannot be opened.
    EXPECT_EQ(ZylCopyFile((dir + "\\no dir\\x").c_str(), src.c_str(), 0), ERR_FOPEN);
}

TEST(FileHelpers, DiskFreeCurrentAndWindowsDirectory)
{
    // 0xFFFFFFFF reports failure, which is why a real amount must never reach it.
    EXPECT_EQ(ZylGetDiskFree("Q:\\"), 0xFFFFFFFFUL);
    unsigned long free = ZylGetDiskFree("C:\\");
    EXPECT_GT(free, 0u);
    EXPECT_NE(free, 0xFFFFFFFFUL);

    // More free bytes than 32 bits hold stop just below the failure value, never wrap.
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));
    // Widened before multiplying, as the product easily passes 32 bits: 8 sectors of 512 bytes and
    // 2,000,000 clusters make 8,192,000,000 bytes, for which 0xFFFFFFFE is expected.
    unsigned long long bytes = (unsigned long long)spc * bps * freeClusters;
    EXPECT_EQ(free, bytes >= 0xFFFFFFFFULL ? 0xFFFFFFFEUL : (unsigned long)bytes);

    char windows[ZYL_PATH_MAX], expect[MAX_PATH];
    EXPECT_EQ(GetSystemDir(windows), ERR_NONE);
    GetWindowsDirectoryA(expect, sizeof(expect));
    EXPECT_STREQ(windows, expect);

    // Kept because the tests below move the whole process to another directory; the end of the
    // test goes back to it.
    char saved[ZYL_PATH_MAX], now[ZYL_PATH_MAX];
    ASSERT_EQ(GetCurrentDir(saved), ERR_NONE);
    EXPECT_EQ(ZylChangeToWindowsDir(), ERR_NONE);
    GetCurrentDir(now);
    // Compared without case, as the two calls may spell the same directory differently.
    EXPECT_EQ(_stricmp(now, windows), 0);
    {
        CapturedLog log(2);
        EXPECT_EQ(ZylChangeDir("Q:\\no\\where"), ERR_PATH);
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Error: Unable to change directory to 'Q:\\no\\where' in ", 0), 0u) << lines[0];
    }
    {
        CapturedLog log(1);     // below level 2 nothing is logged
        EXPECT_EQ(ZylChangeDir("Q:\\no\\where"), ERR_PATH);
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(ZylChangeDir(saved), ERR_NONE);
    GetCurrentDir(now);
    EXPECT_STREQ(now, saved);
}

// ---- CxFile ------------------------------------------------------------------------------

TEST(File, OpenFlagsDecideTheMode)
{
    // The expected contents follow from writing at the start of the file. In binary "a\nb" covers
    // three of the five bytes of "hello" and leaves "lo"; in text mode the line break takes two
    // bytes, so four are covered and "o" is left. The refused writes expect ERR_NONE from Open and
    // an unchanged file.
    struct Case {
        const char* what;
        unsigned long flags;
        const char* before;     // null: no file
        const char* write;
        ERROR_CODE open;
        const char* after;      // null: no file
    } cases[] = {
        {"r+b overwrites in place", CXF_BINARY, "hello", "a\nb", ERR_NONE, "a\nblo"},
        {"r+t writes line breaks as CRLF", CXF_TEXT, "hello", "a\nb", ERR_NONE, "a\r\nbo"},
        {"w+b empties the file", CXF_TRUNCATE | CXF_BINARY, "hello", "x", ERR_NONE, "x"},
        {"w+t", CXF_TRUNCATE | CXF_TEXT, "hello", "x\n", ERR_NONE, "x\r\n"},
        {"rb refuses writes", CXF_READONLY | CXF_BINARY, "hello", "xx", ERR_NONE, "hello"},
        {"rt refuses writes", CXF_READONLY | CXF_TEXT, "hello", "xx", ERR_NONE, "hello"},
        {"create makes a missing file", CXF_CREATE | CXF_BINARY, nullptr, "new", ERR_NONE, "new"},
        {"create keeps an existing file", CXF_CREATE | CXF_BINARY, "hello", "j", ERR_NONE, "jello"},
        {"a missing file fails", CXF_BINARY, nullptr, "x", ERR_FOPEN, nullptr},
        {"w+b creates a missing file", CXF_TRUNCATE, nullptr, "x", ERR_NONE, "x"},
    };
    std::string name = Dir() + "\\mode.txt";
    for (const Case& c : cases) {
        zyltest::RemoveFile(name);
        if (c.before)
            WriteFile(name, c.before);
        zyltest::ClearErrors();
        {
            CxFile f;
            EXPECT_EQ(f.Open(name.c_str(), c.flags), c.open) << c.what;
            // The flags are kept even when opening fails, as in the case of the missing file.
            EXPECT_EQ(f.GetFlags(), c.flags) << c.what;
            EXPECT_EQ((bool)f.IsOpen(), c.open == ERR_NONE) << c.what;
            // Also runs when the file is not open or is read-only; the write is then dropped
            // without an error report.
            f.Write(c.write, (long)std::strlen(c.write));
        }
        EXPECT_EQ(zyltest::FileExists(name), c.after != nullptr) << c.what;
        if (c.after) {
            EXPECT_EQ(ReadFile(name), c.after) << c.what;
        }
        if (c.open != ERR_NONE) {
            ASSERT_EQ(zyltest::Errors().size(), 1u) << c.what;
            // Open reports the name as it was given, whereas Create reports the full path.
            EXPECT_EQ(zyltest::Errors()[0].text, "Could not open " + name) << c.what;
        } else {
            EXPECT_TRUE(zyltest::Errors().empty()) << c.what;
        }
    }
}

TEST(File, InvalidFlagCombinationsChangeNothing)
{
    std::string name = Dir() + "\\combo.txt";
    WriteFile(name, "data");
    CapturedLog log;
    // Pairs that contradict each other: two translation modes, or read-only together with a flag
    // that needs writing.
    const unsigned long bad[] = {CXF_TEXT | CXF_BINARY, CXF_READONLY | CXF_TRUNCATE,
                                 CXF_READONLY | CXF_CREATE};
    for (unsigned long flags : bad) {
        zyltest::ClearErrors();
        CxFile f;
        // The flags are refused before the file or the object is touched. The object keeps
        // CXF_DEFAULT and records no error, so the result code and the assertion are the only
        // signs.
        EXPECT_EQ(f.Open(name.c_str(), flags), ERR_INVARG) << flags;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.GetFlags(), (unsigned long)CXF_DEFAULT);
        EXPECT_FALSE(f.ErrorOccurred());
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
    }
    EXPECT_EQ(ReadFile(name), "data");
    // Create refuses read-only; names must be given and fit.
    zyltest::ClearErrors();
    CxFile f;
    EXPECT_EQ(f.Create(name.c_str(), CXF_READONLY), ERR_INVARG);
    EXPECT_EQ(f.Open("", CXF_BINARY), ERR_INVARG);
    EXPECT_EQ(f.Open(std::string(300, 'n').c_str(), CXF_BINARY), ERR_INVARG);
    EXPECT_EQ(zyltest::Errors().size(), 3u);
    EXPECT_EQ(ReadFile(name), "data");
}

TEST(File, CreateEmptiesAndTraces)
{
    std::string name = Dir() + "\\create.bin";
    WriteFile(name, "old contents");
    CapturedLog log(4);
    // File tracing needs this option as well as level 4.
    log.Options()->m_bShowIO = 1;
    {
        CxFile f;
        EXPECT_EQ(f.Create(name.c_str(), CXF_BINARY), ERR_NONE);
        EXPECT_STREQ(f.GetFullPath(), FullPath(name).c_str());
        f.Write("ab", 2);
        f.Close();
        f.Close();      // closing a closed file does nothing
    }
    EXPECT_EQ(ReadFile(name), "ab");
    {
        CxFile f(name.c_str(), CXF_DEFAULT);
        char buf[2];
        f.Read(buf, 2);
    }
    auto lines = log.Lines();
    std::string full = FullPath(name);
    // Create traces "Creating" rather than "Opened", and the write is not traced. The second Close
    // adds no line. The last line comes from the destructor, as the second object is not closed by
    // hand.
    std::vector<std::string> expect = {
        "Info: Creating file '" + full + "'", "Info: Closed file '" + full + "'",
        "Info: Opened file '" + full + "'",   "Info: Read 2 bytes from '" + full + "'",
        "Info: Closed file '" + full + "'",
    };
    EXPECT_EQ(lines, expect);
    // Without ShowIO (or below level 4) nothing is traced.
    log.Options()->m_bShowIO = 0;
    CxFile quiet(name.c_str(), CXF_DEFAULT);
    quiet.Close();
    // The count is unchanged, so neither opening nor closing was traced.
    EXPECT_EQ(log.Lines().size(), expect.size());
    // A name that cannot be created.
    zyltest::ClearErrors();
    CxFile bad;
    std::string nowhere = Dir() + "\\no dir\\x.bin";
    EXPECT_EQ(bad.Create(nowhere.c_str(), CXF_BINARY), ERR_FOPEN);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].text, "Unable to create " + FullPath(nowhere));
}

TEST(File, ChunkedWriteAndReadOfLargeBlocks)
{
    std::string name = Dir() + "\\big.bin";
    // Two full chunks and a rest of 10: 2 * 2097151 + 10 = 4194312 bytes.
    const long size = 2 * (long)CxFile::CHUNK_SIZE + 10;
    std::string data((size_t)size, '\0');
    // i * 31 alone repeats every 256 bytes. The second term shifts the pattern every 2048 bytes,
    // so a block that lands in the wrong place is more likely to be seen.
    for (long i = 0; i < size; ++i)
        data[(size_t)i] = (char)(i * 31 + (i >> 11));
    CapturedLog log(4);
    log.Options()->m_bShowIO = 1;
    CxFile f;
    ASSERT_EQ(f.Create(name.c_str(), CXF_BINARY), ERR_NONE);
    EXPECT_EQ(f.Write(data.data(), size), ERR_NONE);
    EXPECT_EQ(f.GetSize(), (unsigned long)size);
    EXPECT_EQ(f.Tell(), size);
    EXPECT_EQ(f.Seek(0), ERR_NONE);
    std::string back((size_t)size, 'x');
    EXPECT_EQ(f.Read(&back[0], size), ERR_NONE);
    EXPECT_TRUE(back == data);
    f.Close();
    std::string full = FullPath(name);
    auto lines = log.Lines();
    // Picks out the read lines, since the log also holds the lines for creating and closing the
    // file.
    std::vector<std::string> reads;
    for (auto& l : lines)
        if (l.rfind("Info: Read ", 0) == 0)
            reads.push_back(l);
    std::vector<std::string> expect = {"Info: Read 2097151 bytes from '" + full + "'",
                                       "Info: Read 2097151 bytes from '" + full + "'",
                                       "Info: Read 10 bytes from '" + full + "'"};
    EXPECT_EQ(reads, expect);
}

TEST(File, ReadPastTheEndIsStickyUntilCleared)
{
    std::string name = Dir() + "\\short.bin";
    WriteFile(name, "abcdef");
    zyltest::ClearErrors();
    CxFile f(name.c_str(), CXF_DEFAULT);
    char buf[16] = {};
    // The file has 6 bytes and 10 are asked for. A short read is an error, not a partial success.
    EXPECT_EQ(f.Read(buf, 10), ERR_FREAD);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].text, "Unable to read 10 bytes from " + FullPath(name));
    f.Seek(0);
    // The zeros show whether the refused read touches the buffer; a real one would put 'a' there.
    std::memset(buf, 0, sizeof(buf));
    EXPECT_EQ(f.Read(buf, 2), ERR_FREAD);     // refused: nothing read
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(f.ReadChar(), -1);
    // Refused calls return the old error without reporting it again, so one failure gives one
    // report. Seek does not clear the state either.
    EXPECT_EQ(zyltest::Errors().size(), 1u);
    f.ClearError();
    EXPECT_EQ(f.Read(buf, 2), ERR_NONE);
    EXPECT_EQ(std::string(buf, 2), "ab");
}

TEST(File, ReadCharAndReadLine)
{
    std::string name = Dir() + "\\chars.bin";
    WriteFile(name, std::string("A\x80", 2));
    zyltest::ClearErrors();
    {
        CxFile f(name.c_str(), CXF_DEFAULT);
        EXPECT_EQ(f.ReadChar(), 'A');
        // The byte 0x80 is read as a signed character: 128 - 256 = -128.
        EXPECT_EQ(f.ReadChar(), -128);      // a signed character
        EXPECT_EQ(f.ReadChar(), -1);        // the end
        // -1 is also what a byte of 0xFF gives as a signed character, so the error code is what
        // identifies the end.
        EXPECT_EQ(f.GetErrorCode(), ERR_FREAD);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].text, "Unable to read character from " + FullPath(name));
        char buf[4];
        EXPECT_EQ(f.Read(buf, 1), ERR_FREAD);
        EXPECT_EQ(zyltest::Errors().size(), 1u);   // refused at once, not reported again
    }
    WriteFile(name, "abc\n");
    {
        CxFile f(name.c_str(), CXF_DEFAULT);
        char line[16];
        // ReadLine returns 1 for a line, without its line break, and 0 at the end of the file.
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 1);
        EXPECT_STREQ(line, "abc");
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 0);
    }
    WriteFile(name, "first\r\nsecond line\r\n");
    {
        CxFile f(name.c_str(), CXF_TEXT | CXF_READONLY);
        // Eight bytes hold seven characters and the terminator. "second line" therefore arrives in
        // two calls, as "second " and "line", and nothing is lost in between.
        char line[8];
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 1);
        EXPECT_STREQ(line, "first");
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 1);     // at most size - 1 characters
        EXPECT_STREQ(line, "second ");
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 1);
        EXPECT_STREQ(line, "line");
        EXPECT_EQ(f.ReadLine(line, sizeof(line)), 0);
    }
}

TEST(File, ZeroCountReadsNothingAndLogsNothing)
{
    std::string name = Dir() + "\\zero.bin";
    WriteFile(name, "abc");
    CxFile f(name.c_str(), CXF_DEFAULT);
    // Set up after the file is opened, so the opening line is not in this log.
    CapturedLog log(4);
    log.Options()->m_bShowIO = 1;
    char buf[1] = {'q'};
    EXPECT_EQ(f.Read(buf, 0), ERR_NONE);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(File, MisuseOfAClosedFileOnlyWarns)
{
    zyltest::ClearErrors();
    CapturedLog log(3);
    CxFile f;
    char buf[4];
    // Misuse gives neutral results: ERR_NONE, -1 for a character, 0 for a size, position or line.
    // A caller cannot detect it from a return code of ERR_NONE.
    EXPECT_EQ(f.Read(buf, 4), ERR_NONE);
    EXPECT_EQ(f.Write("x", 1), ERR_NONE);
    EXPECT_EQ(f.ReadChar(), -1);
    EXPECT_EQ(f.SeekToEnd(), ERR_NONE);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_EQ(f.ReadLine(buf, 4), 0);
    EXPECT_EQ(f.Seek(3), ERR_NONE);
    EXPECT_EQ(f.Flush(), ERR_NONE);
    EXPECT_EQ(f.SetLength(3), ERR_NONE);
    auto lines = log.Lines();
    // Four of the ten calls warn: Read, Write, ReadChar and SeekToEnd. The other six do nothing
    // without a log line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Warning: Attemp to read from a file that is not open:  in ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Warning: Attempt to write to a file that is not open in ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Warning: Attemp to read character from a file that is not open:  in ", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3].rfind("Warning: SeekToEnd called on un-opened file in ", 0), 0u) << lines[3];
    EXPECT_TRUE(zyltest::Errors().empty());

    std::string name = Dir() + "\\ro.bin";
    WriteFile(name, "keep");
    // CXF_DEFAULT opens for reading, so the write below is dropped with a warning and still
    // returns ERR_NONE.
    CxFile ro(name.c_str(), CXF_DEFAULT);
    EXPECT_EQ(ro.Write("xx", 2), ERR_NONE);
    EXPECT_TRUE(HasPrefix(log.Lines(), "Warning: Attempted to write to the READONLY file '" + FullPath(name) + "' in "));
    ro.Close();
    EXPECT_EQ(ReadFile(name), "keep");
}

TEST(File, SeekTellSizeAndLength)
{
    std::string name = Dir() + "\\seek.bin";
    WriteFile(name, "0123456789");
    CxFile f(name.c_str(), CXF_BINARY);
    EXPECT_EQ(f.GetSize(), 10u);
    EXPECT_EQ(f.Seek(4), ERR_NONE);
    EXPECT_EQ(f.Tell(), 4);
    EXPECT_EQ(f.GetSize(), 10u);
    EXPECT_EQ(f.Tell(), 4);                 // GetSize keeps the position
    EXPECT_EQ(f.ReadChar(), '4');
    EXPECT_EQ(f.SeekToEnd(), ERR_NONE);
    EXPECT_EQ(f.Tell(), 10);
    // SetLength cuts the file to 6 bytes; the next call extends it to 8, and the added bytes are
    // zeros, as the final comparison shows.
    EXPECT_EQ(f.SetLength(6), ERR_NONE);
    EXPECT_EQ(f.GetSize(), 6u);
    EXPECT_EQ(f.SetLength(8), ERR_NONE);
    EXPECT_EQ(f.GetSize(), 8u);
    CapturedLog log;
    zyltest::ClearErrors();
    // One above 0x7FFFFFFF, the largest offset that a 32-bit signed long can hold. The refusal is
    // asserted but not recorded in the object, so the file stays usable.
    EXPECT_EQ(f.Seek(0x80000000UL), ERR_INVARG);   // asserted
    EXPECT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_FALSE(f.ErrorOccurred());
    f.Close();
    // The length is given because the expected contents contain zero bytes, at which a plain
    // literal would end.
    EXPECT_EQ(ReadFile(name), std::string("012345\0\0", 8));
}

// A write straight after a read, and a read straight after a write, land where Tell says
// the file stands, whatever the stream holds in its buffer; the bytes are in the file after
// the close.
TEST(File, WritesAndReadsFollowEachOtherWithoutASeek)
{
    std::string name = Dir() + "\\turns.bin";
    std::string original;
    for (int i = 0; i < 10000; ++i)
        original += (char)('a' + i % 26);
    // The counts around 4096 put the change of direction just before, on and just after a multiple
    // of that size. After 9997 bytes the write ends exactly at the end of the file; after 10000 it
    // extends the file to 10003. ReadLine has count 0 because its position is set further down.
    struct Case {
        const char* first;   // how the file is read before the write
        long count;          // bytes read
    } cases[] = {{"Read", 1},     {"Read", 10},   {"Read", 4095},     {"Read", 4096}, {"Read", 4097},
                 {"Read", 9990},  {"Read", 9997}, {"Read", 10000},    {"ReadChar", 1}, {"ReadLine", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + std::to_string(c.count));
        WriteFile(name, original);
        std::string expect = original;
        long at = c.count;
        {
            CxFile f(name.c_str(), CXF_BINARY);
            ASSERT_TRUE(f.IsOpen());
            // At least one character long, even for the ReadLine case with count 0.
            std::string got((size_t)(c.count ? c.count : 1), ' ');
            if (std::string(c.first) == "Read") {
                ASSERT_EQ(f.Read(&got[0], c.count), ERR_NONE);
                EXPECT_EQ(got, original.substr(0, (size_t)c.count));
            } else if (std::string(c.first) == "ReadChar") {
                EXPECT_EQ(f.ReadChar(), 'a');
            } else {
                char line[16];
                ASSERT_EQ(f.ReadLine(line, 8), 1);   // seven bytes of a file without line breaks
                at = 7;
            }
            ASSERT_EQ(f.Tell(), at);
            EXPECT_EQ(f.Write("XYZ", 3), ERR_NONE);
            EXPECT_EQ(f.Tell(), at + 3);
            // At position 10000 there is nothing to replace, and the three characters are
            // appended.
            expect.replace((size_t)at, 3, "XYZ");
            // And back: a read right after the write reads what follows it.
            char next[4] = {0};
            long left = (long)expect.size() - (at + 3);
            // Needs four more bytes after the write. For a count of 10: the write covers 10 to 12,
            // the read takes 13 to 16, the "!" goes to 17 (at + 7) and Tell gives 18 (at + 8). The
            // last cases have nothing left to read and skip this.
            if (left >= 4) {
                EXPECT_EQ(f.Read(next, 4), ERR_NONE);
                EXPECT_EQ(std::string(next, 4), expect.substr((size_t)at + 3, 4));
                EXPECT_EQ(f.Write("!", 1), ERR_NONE);
                expect[(size_t)at + 7] = '!';
                EXPECT_EQ(f.Tell(), at + 8);
            }
            EXPECT_FALSE(f.ErrorOccurred());
        }
        EXPECT_TRUE(ReadFile(name) == expect);
    }
}

// The same in text mode, where the stream's position counts the carriage returns it drops.
TEST(File, TextModeWritesAfterALineLandWhereTellSays)
{
    std::string name = Dir() + "\\turns.txt";
    std::string original;
    for (int i = 0; i < 600; ++i)
        original += "line " + std::to_string(i) + "\r\n";
    WriteFile(name, original);
    {
        CxFile f(name.c_str(), CXF_TEXT);
        ASSERT_TRUE(f.IsOpen());
        char line[32];
        ASSERT_EQ(f.ReadLine(line, sizeof(line)), 1);
        EXPECT_STREQ(line, "line 0");
        ASSERT_EQ(f.Tell(), 8);
        EXPECT_EQ(f.Write("LINE", 4), ERR_NONE);
        EXPECT_EQ(f.Tell(), 12);
        ASSERT_EQ(f.ReadLine(line, sizeof(line)), 1);
        // Writing moved the position from 8 to 12, past the word "line" of the second line.
        EXPECT_STREQ(line, " 1");   // the rest of the line written over
        EXPECT_FALSE(f.ErrorOccurred());
    }
    std::string expect = original;
    // The replacement has the same length, so the rest of the file must not move.
    expect.replace(8, 4, "LINE");
    EXPECT_TRUE(ReadFile(name) == expect);
}

TEST(File, OpenOnAnOpenFileAndCharacterDevices)
{
    std::string a = Dir() + "\\one.txt", b = Dir() + "\\two.txt";
    WriteFile(a, "1");
    WriteFile(b, "2");
    CxFile f(a.c_str(), CXF_BINARY);
    f.Seek(1);
    f.Write("x", 1);
    // Opening the second file has to close the first stream, which brings its pending "x" to disk.
    // ReadFile checks that below while f is still open on b.
    EXPECT_EQ(f.Open(b.c_str(), CXF_DEFAULT), ERR_NONE);   // the first stream is closed
    EXPECT_EQ(f.ReadChar(), '2');
    EXPECT_EQ(ReadFile(a), "1x");
    f.Close();
    // Reopening after a close.
    EXPECT_EQ(f.Open(a.c_str(), CXF_DEFAULT), ERR_NONE);
    EXPECT_EQ(f.ReadChar(), '1');
    f.Close();

    CapturedLog log;
    zyltest::ClearErrors();
    CxFile dev;
    EXPECT_EQ(dev.Open("NUL", CXF_BINARY), ERR_FOPEN);      // a device, not a file
    EXPECT_FALSE(dev.IsOpen());
    // The assertion comes first and the ordinary open failure second.
    ASSERT_EQ(zyltest::Errors().size(), 2u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
    EXPECT_EQ(zyltest::Errors()[1].text, "Could not open NUL");
}

TEST(File, SizesBeyond32BitsAreClampedNotWrapped)
{
    // A sparse file of 5 GB (nothing is written but its length).
    std::string name = Dir() + "\\huge.bin";
    // 5,368,709,120 bytes, above the 4,294,967,295 that 32 bits can hold. Cut to 32 bits, the size
    // would look like 1 GB.
    const long long size = 5LL << 30;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = size;
    bool made = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    // The file system may refuse such a length; the test is then skipped, not failed.
    if (!made) {
        zyltest::RemoveFile(name);
        GTEST_SKIP() << "no room for a sparse file";
    }
    EXPECT_EQ(ZylGetFileSize64(name.c_str()), size);
    // A signed long stops at 0x7FFFFFFF. GetSize below is unsigned and stops at 0xFFFFFFFF; the
    // 64-bit functions give the true size.
    EXPECT_EQ(ZylGetFileSize(name.c_str()), 0x7FFFFFFFL);
    {
        CxFile f(name.c_str(), CXF_DEFAULT);
        EXPECT_EQ(f.GetSize64(), size);
        EXPECT_EQ(f.GetSize(), 0xFFFFFFFFUL);
        f.SeekToEnd();
        // The position is clamped as well, and this does not put the file into an error state.
        EXPECT_EQ(f.Tell(), 0x7FFFFFFFL);
        EXPECT_FALSE(f.ErrorOccurred());
    }
    // Too large for a buffer: refused before anything is read.
    zyltest::ClearErrors();
    CxFileBuffer buf;
    LoadFile(name.c_str(), buf);
    EXPECT_EQ(buf.GetErrorCode(), ERR_MEMORY);
    EXPECT_EQ(buf.GetSize(), 0u);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    // The size in the message is the clamped 0xFFFFFFFF. There is one report here, without the
    // "LoadFile() failed" that follows an open or read error.
    EXPECT_EQ(zyltest::Errors()[0].text, "Could not allocate 4294967295 bytes for a CxBuffer object");
    zyltest::RemoveFile(name);
}

// ---- LoadFile ----------------------------------------------------------------------------

TEST(LoadFile, ReadsTheWholeFileAndNamesTheBuffer)
{
    std::string name = Dir() + "\\load.bin";
    // Longer than 65536 bytes, so a length cut to 16 bits would be noticed.
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i ^ (i >> 8));
    WriteFile(name, data);
    CxFileBuffer buf;
    // The result is the buffer that was passed in, not a copy.
    EXPECT_EQ(&LoadFile(name.c_str(), buf), &buf);
    EXPECT_FALSE(buf.ErrorOccurred());
    ASSERT_EQ(buf.GetSize(), data.size());
    EXPECT_EQ(std::memcmp(buf.GetBuffer(), data.data(), data.size()), 0);
    EXPECT_EQ(buf.GetFileName().Compare(name.c_str()), 0);

    // Loading again into the same buffer replaces the contents.
    WriteFile(name, "short");
    LoadFile(name.c_str(), buf);
    ASSERT_EQ(buf.GetSize(), 5u);
    EXPECT_EQ(std::memcmp(buf.GetBuffer(), "short", 5), 0);

    // An empty file gives an empty buffer with the name.
    std::string empty = Dir() + "\\empty.bin";
    WriteFile(empty, "");
    LoadFile(empty.c_str(), buf);
    EXPECT_FALSE(buf.ErrorOccurred());
    EXPECT_EQ(buf.GetSize(), 0u);
    // Success with no bytes differs from a failed load in two ways: no error is recorded and the
    // name is set.
    EXPECT_EQ(buf.GetFileName().Compare(empty.c_str()), 0);

    // A null name does nothing.
    LoadFile(nullptr, buf);
    EXPECT_FALSE(buf.ErrorOccurred());
}

TEST(LoadFile, MissingFileIsRecordedInTheBuffer)
{
    zyltest::ClearErrors();
    std::string name = Dir() + "\\nothing.bin";
    CxFileBuffer buf;
    LoadFile(name.c_str(), buf);
    EXPECT_EQ(buf.GetErrorCode(), ERR_FOPEN);
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_TRUE(buf.GetFileName().IsEmpty());
    // The file object reports why it could not open, and LoadFile then records the same code in
    // the buffer with its own text.
    ASSERT_EQ(zyltest::Errors().size(), 2u);
    EXPECT_EQ(zyltest::Errors()[0].text, "Could not open " + name);
    EXPECT_EQ(zyltest::Errors()[1].code, ERR_FOPEN);
    EXPECT_EQ(zyltest::Errors()[1].text, "LoadFile() failed");
    // The error stays: a further load is refused until it is cleared.
    std::string there = Dir() + "\\there.bin";
    WriteFile(there, "abc");
    LoadFile(there.c_str(), buf);
    // Size 0 although the file exists, because the buffer still carries the earlier error.
    EXPECT_EQ(buf.GetSize(), 0u);
    buf.ClearError();
    LoadFile(there.c_str(), buf);
    EXPECT_EQ(buf.GetSize(), 3u);
}

TEST(LoadFile, EachFailedAllocationFailsTheLoad)
{
    // Every allocation of a load failing in turn: the load either holds the whole file under
    // its name or records the memory it lacked and holds nothing.
    std::string name = Dir() + "\\allocs.bin";
    WriteFile(name, "some bytes");
    // The first function is run again and again with another allocation failing; the second takes
    // the outcome of a run and has nothing to add here.
    long runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            // A new buffer for each run, since a recorded error would make the next load refuse to
            // start.
            CxFileBuffer buf;
            LoadFile(name.c_str(), buf);
            if (buf.ErrorOccurred()) {
                // On failure the name must stay empty too, even where the bytes were already read
                // and just the name could not be stored.
                EXPECT_EQ(buf.GetErrorCode(), ERR_MEMORY);
                EXPECT_EQ(buf.GetSize(), 0u);
                EXPECT_TRUE(buf.GetFileName().IsEmpty());
            } else {
                EXPECT_EQ(buf.GetSize(), 10u);
                EXPECT_EQ(buf.GetFileName().Compare(name.c_str()), 0);
            }
        },
        [](bool, long) {});
    EXPECT_GE(runs, 2);   // the bytes and the name
}

TEST(LoadFile, FailedReadIsNeverALoadedBuffer)
{
    // A kernel attribute file claims 4096 bytes and delivers a few: a short read.
    const char* name = "Z:\\sys\\kernel\\address_bits";
    // Where the path does not exist the size is -1, so the test is skipped there as well.
    if (ZylGetFileSize(name) != 4096)
        GTEST_SKIP() << "no short-reading file here";
    zyltest::ClearErrors();
    CxFileBuffer buf;
    LoadFile(name, buf);
    EXPECT_TRUE(buf.ErrorOccurred());
    EXPECT_EQ(buf.GetErrorCode(), ERR_FREAD);
    EXPECT_EQ(buf.GetSize(), 0u);
    // The memory obtained for the 4096 bytes must be given up again, so that a partly filled
    // buffer cannot pass for a loaded file.
    EXPECT_EQ(buf.GetBuffer(), nullptr);
    EXPECT_TRUE(buf.GetFileName().IsEmpty());
    ASSERT_EQ(zyltest::Errors().size(), 2u);
    EXPECT_EQ(zyltest::Errors()[0].text.rfind("Unable to read 4096 bytes from ", 0), 0u);
    // The buffer takes over the code of the read error, so callers can tell this from a file that
    // could not be opened.
    EXPECT_EQ(zyltest::Errors()[1].code, ERR_FREAD);
    EXPECT_EQ(zyltest::Errors()[1].text, "LoadFile() failed");
}
