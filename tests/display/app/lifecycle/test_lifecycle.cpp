// The application life cycle as a real program runs it: the test applications are started
// as processes and their DEBUG.LOG (in the Windows directory) is read line by line.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Each test runs one program from start to end and checks its exit code and its whole log. Start
// writes the settings, removes the old log, runs the process and returns the exit code with the
// filtered lines. ExpectLines then holds those lines against a pattern list, mostly built with
// operator+ from StartLines, a middle part of the test's own and EndLines. All runs use the same
// ZYL.INI and DEBUG.LOG in the Windows directory, so two of them must not overlap.
std::string WindowsDir()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n);
}

std::string LogPath() { return WindowsDir() + "\\DEBUG.LOG"; }

// Rewritten before each run, so the level 3 that the leak test asks for does not carry over into
// the next test.
void WriteZylIni(int level)
{
    zyltest::WriteFile(WindowsDir() + "\\ZYL.INI", "[DebugOptions]\r\nDebugLevel=" + std::to_string(level) +
                                                       "\r\nMessageBoxOn=0\r\nUseDebugBreak=0\r\nLogWindow=0\r\n");
}

struct RunResult {
    // Keeps this value when the process could not be started, so such a run is not taken for one
    // that ended with 0.
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> lines;   // the log without its first, empty line
};

// Starts one of the test applications with the given words and waits for it.
RunResult Start(const std::string& program, const std::string& words, int level = 4)
{
    WriteZylIni(level);
    // Without this, a program that wrote no log at all could pass on the lines of the run before
    // it.
    zyltest::RemoveFile(LogPath());
    std::string exe = zyltest::ProgramDir() + program + ".exe";
    // The quotes keep a path with spaces together as the program name. The words follow it, and
    // the application finds them by a substring search over the whole command line.
    std::string command = "\"" + exe + "\" " + words;
    // CreateProcessA takes the command line as a non-const pointer, hence the writable copy. The
    // range copied from the string has no terminating zero, so it is added by hand.
    std::vector<char> buffer(command.begin(), command.end());
    buffer.push_back('\0');
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    RunResult run;
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the run handed back without lines.
    if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "could not start " << exe;
        return run;
    }
    // A program that hangs is ended after a minute and counts as a failure. Its log is still read
    // below, so ExpectLines can show how far it got.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << program << " " << words << " did not end";
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The C++ runtime's own allocations (the exception objects of the test application)
    // go through the untracked operator new, which warns in two lines: not ours to check.
    std::vector<std::string> all = zyltest::ReadLogLines(LogPath());
    for (size_t i = 0; i < all.size(); ++i) {
        if (i == 0 && all[i].empty())
            continue;
        // rfind with position 0 can only match at the very start, so this is a "begins with" test.
        if (all[i].rfind("Warning: Call to new(size_t) was not replaced", 0) == 0) {
            // The second line of the warning is dropped only if it is really there; some other
            // line after the warning stays in the result. With the warning at index 20 and its
            // second line at 21, this step moves to 21 and the loop goes on at 22.
            if (i + 1 < all.size() && all[i + 1].rfind("\tMemory-Leak checking", 0) == 0)
                ++i;
            continue;
        }
        run.lines.push_back(all[i]);
    }
    return run;
}

std::string Dump(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += "  | " + l + "\n";
    return s;
}

// Every line matches its pattern (a regular expression over the whole line), in order.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns)
{
    // The counts must agree before the loop, which uses one index for both lists. The assertion
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(lines.size(), patterns.size()) << Dump(lines);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
            << "line " << i << ": '" << lines[i] << "' !~ " << patterns[i] << "\n"
            << Dump(lines);
}

// The lines of the start, up to the end of PreInit, of the application named `name`.
std::vector<std::string> StartLines(const std::string& name, const std::string& commandLine)
{
    // Both arguments go into the patterns unescaped, so a character with a meaning in regular
    // expressions would have to be escaped by the caller; the hyphen in "throw-init" stands for
    // itself. The day pattern "[ 123]\\d" also accepts a one-digit day padded with a space, as in
    // "Jan  7".
    return {
        "Info: Log Session Opened at \\d\\d:\\d\\d:\\d\\d on \\d\\d/\\d\\d/\\d\\d",
        "Info: Witness constructed \\(log open\\)",
        "Info: " + name + " v1\\.00",
        "Info: Build: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}",
        "Info: DebugMode: 3",
        "Info: CommandLine: " + commandLine,
        "Info: Initializing " + name + "\\.\\.\\.",
        "Info: ComputerName: .*",
        "Info: OS Version: (Unkown|Windows v3\\.1x|Windows 95|Windows 98|Windows NT v3\\.x|Windows NT v4\\.x|"
        "Windows NT v5\\.x)",
        "Info: CPU Version: (Unknown|80386|80486|Pentium|Pentium Pro|Pentium II|68k|PowerPC|AMD K5|AMD K6|"
        "AMD Other|Cyrix DX|Cyrix 686|Cyrix GXM)",
        "Info: CPU Speed: \\d+",
        "Info: MMX Support: (Yes|No)",
        "Info: DirectX Installed: (Yes|No)",
        "Info: Free Physical Memory: \\d+",
    };
}

// The witness line comes after the application's own shut-down lines because globals are destroyed
// in reverse order of construction, the application object last. The list has no place for a leak
// line, so a test that ends with it also fails if a tracked block is reported as unfreed.
std::vector<std::string> EndLines(const std::string& name)
{
    return {
        "Info: Shutting down " + name + "\\.\\.\\.",
        "Info: CxApp::PostShutDown - Available Physical Memory: \\d+",
        "Info: Witness destroyed \\(log open\\)",
        "Info: Max memory footprint: \\d+",
        "Info: Log Session Closed",
    };
}

// The left list is taken by value, extended and returned. A bare braced list cannot be an operand
// of +, which is why the tests spell out the vector type for their middle part.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Start adds the directory and ".exe". The log shows another name, the one given to the
// application object: "Life Cycle" here, "Life Cycle Window" for the windowed program.
const char* const kApp = "lifecycle_app";
const char* const kWinApp = "lifecycle_winapp";

} // namespace

// "plain" matches none of the words the application looks for, so this is the undisturbed run that
// the other tests vary.
TEST(LifeCycle, WholeRunLineByLine)
{
    RunResult run = Start(kApp, "plain");
    EXPECT_EQ(run.exitCode, 0u);
    ExpectLines(run.lines, StartLines("Life Cycle", "plain") +
                               std::vector<std::string>{"Info: CxApp::RunApp - Available Physical Memory: \\d+"} +
                               EndLines("Life Cycle"));
}

// The missing RunApp line shows that the run phase was skipped, while the full end lines show that
// the shut-down steps still took place.
TEST(LifeCycle, ExceptionInInitializeSkipsRunAppAndFails)
{
    RunResult run = Start(kApp, "throw-init");
    // Nothing recorded in the application object, yet the run failed.
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_EQ(run.exitCode, (DWORD)ERR_UNKNOWN);
    ExpectLines(run.lines, StartLines("Life Cycle", "throw-init") +
                               std::vector<std::string>{"Info: Caught exception\\.\\.\\.Shutting down!"} +
                               EndLines("Life Cycle"));
}

// EndLines does not fit here, since a catch line falls between the memory line and the witness.
// The overrides call the base class before they throw, so PostShutDown still writes its memory
// line ahead of its catch line.
TEST(LifeCycle, EachShutDownStepHasItsOwnCatch)
{
    // Every shut-down step throws (a string, an int, a standard exception): each catch
    // writes its line and the next step still runs; the application's destructor too.
    RunResult run = Start(kApp, "throw-shutdown");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_UNKNOWN);
    ExpectLines(run.lines, StartLines("Life Cycle", "throw-shutdown") +
                               std::vector<std::string>{
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                                   "Info: Caught exception in PreShutDown!",
                                   "Info: Caught exception in ShutDown!",
                                   "Info: Shutting down Life Cycle\\.\\.\\.",
                                   "Info: CxApp::PostShutDown - Available Physical Memory: \\d+",
                                   "Info: Caught exception in PostShutDown!",
                                   "Info: Witness destroyed \\(log open\\)",
                                   "Info: Max memory footprint: \\d+",
                                   "Info: Log Session Closed",
                               });
}

// Initialize returns normally here, so no "Caught exception" line appears; the recorded code alone
// keeps RunApp from running.
TEST(LifeCycle, RecordedErrorSkipsRunAppAndIsTheExitCode)
{
    RunResult run = Start(kApp, "error-init");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_FOPEN);
    ExpectLines(run.lines,
                StartLines("Life Cycle", "error-init") +
                    std::vector<std::string>{"Fatal Error: errCode = 2, Could not open the test file in .*cxerror\\.cpp\\(\\d+\\)"} +
                    EndLines("Life Cycle"));
}

// None of the PreInit or "Shutting down" lines appear: only the constructors and destructors of
// the globals leave a trace, and the exit code is the error recorded in the application's
// constructor.
TEST(LifeCycle, NotTheFirstInstanceReturnsAtOnce)
{
    RunResult run = Start(kApp, "not-first");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_PATH);
    ExpectLines(run.lines, {
                               "Info: Log Session Opened at .*",
                               // Reported by the application's constructor, which runs
                               // before every other global's.
                               "Fatal Error: errCode = 10, Not the first instance in .*",
                               "Info: Witness constructed \\(log open\\)",
                               "Info: Witness destroyed \\(log open\\)",
                               "Info: Max memory footprint: \\d+",
                               "Info: Log Session Closed",
                           });
}

// Size, file name and line are the values Initialize passes to ZylAlloc. The total of 123 also
// shows that the witness had freed its 48 bytes by then; otherwise it would be 171.
TEST(LifeCycle, LeakReportAndQuietBelowLevelFour)
{
    // At level 3 none of the information lines is written; the leak report (errors) is.
    RunResult run = Start(kApp, "leak", 3);
    EXPECT_EQ(run.exitCode, 0u);
    ExpectLines(run.lines, {
                               "Info: Log Session Opened at .*",
                               "Error: Memory Block not freed: Size: 123, File leaky\\.cpp, Line 77 in .*",
                               "Error: Total unfreed memory: 123 bytes in .*",
                               "Info: Log Session Closed",
                           });
}

TEST(LifeCycle, WindowedRunQuitsFromTheLoop)
{
    RunResult run = Start(kWinApp, "frames");
    EXPECT_EQ(run.exitCode, 0u);
    ExpectLines(run.lines, StartLines("Life Cycle Window", "frames") +
                               std::vector<std::string>{
                                   "Info: CxWindowApp::RunApp\\(\\)",
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                                   "Info: Frame 5: quitting",
                               } +
                               EndLines("Life Cycle Window"));
}

// PostInit posts the key message before the loop starts. The 257 in the log is the library's own
// code for F1, not the VK_F1 that was posted, and the 1 is the repeat count from the message's
// lParam.
TEST(LifeCycle, ExceptionInWindowProcedureReachesWinMain)
{
    RunResult run = Start(kWinApp, "throw-key");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_UNKNOWN);
    ExpectLines(run.lines, StartLines("Life Cycle Window", "throw-key") +
                               std::vector<std::string>{
                                   "Info: CxWindowApp::RunApp\\(\\)",
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                                   "Info: OnKeyDown\\(257, 1\\)",
                                   "Info: Caught exception\\.\\.\\.Shutting down!",
                               } +
                               EndLines("Life Cycle Window"));
}

// Nothing calls Quit for this word, so the loop ends through the error count alone: three error
// lines and no fourth.
TEST(LifeCycle, ThirdReportedErrorEndsTheLoop)
{
    RunResult run = Start(kWinApp, "errors");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_FREAD);
    ExpectLines(run.lines, StartLines("Life Cycle Window", "errors") +
                               std::vector<std::string>{
                                   "Info: CxWindowApp::RunApp\\(\\)",
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                                   "Fatal Error: errCode = 4, Frame 1 failed in .*",
                                   "Fatal Error: errCode = 4, Frame 2 failed in .*",
                                   "Fatal Error: errCode = 4, Frame 3 failed in .*",
                               } +
                               EndLines("Life Cycle Window"));
}

// The reports go through the member m_cPart, so GetErrorCode of the application has nothing to
// offer for the exit code.
TEST(LifeCycle, ThirdErrorOfAnotherObjectEndsTheLoopAndFails)
{
    // The application object records no error, yet the loop ended on the errors: the exit
    // code is the last one reported.
    RunResult run = Start(kWinApp, "faults");
    EXPECT_EQ(run.exitCode, (DWORD)ERR_FREAD);
    ExpectLines(run.lines, StartLines("Life Cycle Window", "faults") +
                               std::vector<std::string>{
                                   "Info: CxWindowApp::RunApp\\(\\)",
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                                   "Fatal Error: errCode = 4, Part 1 failed in .*",
                                   "Fatal Error: errCode = 4, Part 2 failed in .*",
                                   "Fatal Error: errCode = 4, Part 3 failed in .*",
                               } +
                               EndLines("Life Cycle Window"));
}

// With this word Update never quits by itself. If the posted WM_CLOSE did not end the loop, the
// run would last until the time limit in Start.
TEST(LifeCycle, CloseMessageQuits)
{
    RunResult run = Start(kWinApp, "close");
    EXPECT_EQ(run.exitCode, 0u);
    ExpectLines(run.lines, StartLines("Life Cycle Window", "close") +
                               std::vector<std::string>{
                                   "Info: CxWindowApp::RunApp\\(\\)",
                                   "Info: CxApp::RunApp - Available Physical Memory: \\d+",
                               } +
                               EndLines("Life Cycle Window"));
}
