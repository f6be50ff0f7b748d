// Shared support for the test programs: a recording error handler (the default one shows
// a modal box), a log captured into a temporary file, and small file helpers.
#ifndef ZYLTEST_H
#define ZYLTEST_H

#include <string>
#include <vector>

#include "zylcore.h"
#include "cxdbgopt.h"
#include "zylsys.h"

namespace zyltest {

struct ReportedError {
    ERROR_CODE code;
    std::string text;
};

// Every call of the error handler since the last Clear(), in order.
std::vector<ReportedError>& Errors();
void ClearErrors();
void RecordingHandler(ERROR_CODE code, const char* text);

// A directory of its own for a test (under the Windows temporary directory), emptied
// when made. Paths use backslashes.
std::string TempDir(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
void RemoveFile(const std::string& path);
bool FileExists(const std::string& path);
// The log file split at its "\n" line breaks (text mode writes "\r\n"; the "\r" is dropped).
std::vector<std::string> ReadLogLines(const std::string& path);

// Installs a log on a fresh file and debug options at the given level as the globals, for
// the life of the object; restores the previous globals afterwards.
class CapturedLog {
public:
    explicit CapturedLog(long debugLevel = 4, unsigned long options = ZYL_LOG_ALLTYPES | ZYL_LOG_FILE);
    ~CapturedLog();
    std::vector<std::string> Lines() const;  // the lines written so far (without the first, empty one)
    std::string Path() const { return m_path; }
    CxDebugOptions* Options() { return m_pOptions; }
    CxLog* Log() { return m_pLog; }

private:
    std::string m_path;
    CxLog* m_pLog;
    CxDebugOptions* m_pOptions;
    CxLog* m_pOldLog;
    CxDebugOptions* m_pOldOptions;
};

// Counts the failed assertions (handler calls with ERR_ASSERT) made while it lives, with a
// log at DebugLevel 2 in place so that assertions reach the handler.
class AssertWatch {
public:
    AssertWatch() : m_log(2) { ClearErrors(); }
    int Count() const
    {
        int n = 0;
        for (const auto& e : Errors())
            n += e.code == ERR_ASSERT;
        return n;
    }
    std::vector<std::string> Lines() const { return m_log.Lines(); }

private:
    CapturedLog m_log;
};

// The directory of the running test program (Windows path with a trailing backslash).
std::string ProgramDir();

// `n` bytes that do not pack, the same for the same seed.
std::string Noise(size_t n, unsigned long seed);

// The failures recorded so far in the running test (a loop over many cases can stop at
// the first case that adds one).
int FailuresSoFar();

// Clears the upper halves of the vector registers; false when the processor does not tell
// their state (ZylUpperStateInUse) or they stay in use.
bool ClearUpperState();
// Whether `run` leaves the upper halves of the vector registers in use, started with them
// clean: 1 in use (dirty), 0 clean, -1 where the processor does not tell. `run` should do
// nothing but call the code under test: the state is read as soon as it returns.
template <class F>
int UpperStateAfter(F run)
{
    if (!ClearUpperState())
        return -1;
    run();
    return ZylUpperStateInUse();
}

} // namespace zyltest

#endif
