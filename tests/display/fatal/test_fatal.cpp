// The fatal-error box of the display application, driven with real X input: "Quit" ends
// the run through WinMain's catch-all with a non-zero exit code; "Continue" lets it go on.
#include "zyltest.h"
#include "../scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scenetest::RunX;

namespace {

std::string WindowsDir()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n);
}

struct RunResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string button;   // the text of the button clicked
    std::string other;    // the text of the other button
    std::vector<std::string> lines;
};

long CountLines(const std::vector<std::string>& lines, const std::string& part)
{
    long n = 0;
    for (const std::string& l : lines)
        n += l.find(part) != std::string::npos;
    return n;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// Starts the application, waits for its box and clicks the button `id` (IDOK is the first
// button, IDCANCEL the second).
RunResult StartAndAnswer(int id, const std::string& words = "")
{
    RunResult run;
    zyltest::WriteFile(WindowsDir() + "\\ZYL.INI",
                       "[DebugOptions]\r\nDebugLevel=4\r\nMessageBoxOn=0\r\nUseDebugBreak=0\r\nLogWindow=0\r\n");
    zyltest::RemoveFile(WindowsDir() + "\\DEBUG.LOG");
    std::string exe = zyltest::ProgramDir() + "fatal_app.exe";
    std::string line = "\"" + exe + "\" " + words;
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "could not start " << exe;
        return run;
    }
    // The box is titled with the error code's text.
    HWND box = nullptr;
    for (int i = 0; i < 600 && !box; ++i) {
        box = FindWindowA("#32770", "Error reading file");
        if (!box)
            Sleep(50);
    }
    if (!box) {
        ADD_FAILURE() << "no message box came up";
        TerminateProcess(pi.hProcess, 99);
    } else {
        Sleep(200);   // let the box finish opening (its buttons get their labels on activation)
        char text[64] = {};
        GetWindowTextA(GetDlgItem(box, id), text, sizeof(text));
        run.button = text;
        GetWindowTextA(GetDlgItem(box, id == IDOK ? IDCANCEL : IDOK), text, sizeof(text));
        run.other = text;
        RECT r;
        GetWindowRect(GetDlgItem(box, id), &r);
        RunX("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
             " click 1");
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the application did not end";
            TerminateProcess(pi.hProcess, 99);
        }
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.lines = zyltest::ReadLogLines(WindowsDir() + "\\DEBUG.LOG");
    return run;
}

TEST(FatalError, QuitEndsTheRunThroughTheCatchAll)
{
    RunResult run = StartAndAnswer(IDCANCEL);
    EXPECT_EQ(run.button, "Quit");
    EXPECT_EQ(run.other, "Continue");
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_EQ(run.exitCode, (DWORD)ERR_UNKNOWN);   // no error on the application object itself
    EXPECT_TRUE(HasLine(run.lines, "Throwing Exception: 'DisplayAppError'"));
    EXPECT_TRUE(HasLine(run.lines, "Caught exception...Shutting down!"));
    EXPECT_FALSE(HasLine(run.lines, "User continued after fatal error!"));
}

TEST(FatalError, ContinueCarriesOn)
{
    RunResult run = StartAndAnswer(IDOK);
    EXPECT_EQ(run.button, "Continue");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(HasLine(run.lines, "User continued after fatal error!"));
    EXPECT_FALSE(HasLine(run.lines, "Caught exception"));
}

TEST(FatalError, QuitDuringTheShutDownEndsOnlyThatStep)
{
    RunResult run = StartAndAnswer(IDCANCEL, "shutdown-error");
    EXPECT_EQ(run.button, "Quit");
    EXPECT_TRUE(HasLine(run.lines, "Throwing Exception: 'DisplayAppError'"));
    EXPECT_TRUE(HasLine(run.lines, "Caught exception in PreShutDown!"));
    // The later error is reported and counted but shows no box: the run ended by itself.
    EXPECT_EQ(CountLines(run.lines, "A second error, after the box was given up"), 1);
    EXPECT_EQ(CountLines(run.lines, "Throwing Exception"), 1);
    EXPECT_TRUE(HasLine(run.lines, "Log Session Closed"));
}

} // namespace
