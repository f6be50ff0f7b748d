// Test main of every test program: installs the recording error handler, and after each
// test checks that every tracked memory block still has intact guard words.
#include "zyltest.h"
#include "cxdbgopt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zyltest {

std::vector<ReportedError>& Errors()
{
    // Allocated once and never deleted, so the list outlives static destruction and the error
    // handler can still append to it while the program shuts down.
    static std::vector<ReportedError>* s = new std::vector<ReportedError>();
    return *s;
}

void ClearErrors() { Errors().clear(); }

void RecordingHandler(ERROR_CODE code, const char* text)
{
    Errors().push_back({code, text ? text : ""});
}

// Only plain files directly in the directory are deleted; subdirectories, "." and ".." among them,
// are skipped and stay. Two calls with one name share a directory, and the second empties it. The
// result has no trailing backslash, so callers add their own.
std::string TempDir(const std::string& name)
{
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof(base), base);
    std::string dir = std::string(base, n) + "zyltest_" + name;
    std::string cmd = dir + "\\*";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(cmd.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((dir + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // Fails when the directory already exists, which is harmless: the result is ignored and the
    // emptied directory is used again.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// keeps "\r\n" as it stands.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

// True for a directory as well as for a file.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> ReadLogLines(const std::string& path)
{
    std::string all = ReadFile(path);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : all) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    // The piece after the last break is added even when empty: "\r\na\r\n" gives "", "a", "", and
    // a missing file gives one empty line.
    lines.push_back(cur);
    return lines;
}

static int s_nLogCounter = 0;

CapturedLog::CapturedLog(long debugLevel, unsigned long options)
{
    m_pOldLog = g_pDebugLog;
    m_pOldOptions = g_pDebugOptions;
    char name[64];
    // The counter gives each log of this process its own file name, so a nested log does not write
    // into the outer one's file.
    std::snprintf(name, sizeof(name), "log%d", ++s_nLogCounter);
    m_path = TempDir("logs") + "\\" + name + ".log";
    RemoveFile(m_path);
    m_pOptions = ZYL_NEW CxDebugOptions();
    m_pOptions->m_nDebugLevel = debugLevel;
    m_pOptions->m_bUseDebugBreak = 0;
    m_pLog = ZYL_NEW CxLog(nullptr, options);
    m_pLog->SetLogFile(m_path.c_str());
    // The globals are switched only after both objects are set up.
    g_pDebugOptions = m_pOptions;
    g_pDebugLog = m_pLog;
}

CapturedLog::~CapturedLog()
{
    // The old globals go back before the objects are deleted, so nothing reaches freed memory
    // through them. Nested logs must therefore end in reverse order of their creation.
    g_pDebugLog = m_pOldLog;
    g_pDebugOptions = m_pOldOptions;
    CxLog* log = m_pLog;
    log->SetLogOptions(0);
    delete log;
    delete m_pOptions;
}

std::vector<std::string> CapturedLog::Lines() const
{
    std::vector<std::string> all = ReadLogLines(m_path);
    // The first line is empty (every line starts with a break); the second is the
    // session line written when the file was set.
    // The warnings of untracked plain allocations (the C++ runtime's own, in the tests)
    // are left out.
    std::vector<std::string> out;
    for (size_t i = 2; i < all.size(); ++i) {
        if (all[i].rfind("Warning: Call to new(size_t) was not replaced", 0) == 0 ||
            all[i].rfind("\tMemory-Leak checking cannot be performed", 0) == 0)
            continue;
        out.push_back(all[i]);
    }
    return out;
}

std::string ProgramDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string Noise(size_t n, unsigned long seed)
{
    std::string out;
    out.reserve(n);
    unsigned long x = seed;
    for (size_t i = 0; i < n; ++i) {
        // The mask keeps the sequence the same where unsigned long has 64 bits. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        x = (x * 1664525UL + 1013904223UL) & 0xFFFFFFFFUL;
        out += (char)(x >> 24);
    }
    return out;
}

int FailuresSoFar()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and the result is 0.
    return test ? test->result()->total_part_count() : 0;
}

bool ClearUpperState()
{
    if (ZylUpperStateInUse() < 0)
        return false;
    ZylClearUpperState();
    return ZylUpperStateInUse() == 0;
}

} // namespace zyltest

namespace {

// After every test: every tracked block still has both guard words.
class GuardWordCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        CxLog* log = g_pDebugLog;
        g_pDebugLog = nullptr;      // count quietly; the test's own log is gone by now
        int damaged = ZylCheckAllBlocks();
        g_pDebugLog = log;
        if (damaged)
            ADD_FAILURE() << damaged << " tracked memory block(s) with damaged guard words or overlapping";
    }
};

} // namespace

int main(int argc, char** argv)
{
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership of the listener. It calls end events in reverse order of adding,
    // so this check runs before the default printer and its failure counts in the result printed
    // for that test.
    testing::UnitTest::GetInstance()->listeners().Append(new GuardWordCheck);
    return RUN_ALL_TESTS();
}
