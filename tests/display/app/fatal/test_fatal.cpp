// The fatal-error box of the display application, the library's own box, driven with real
// X input: "Quit" ends the run through WinMain's catch-all with a non-zero exit code;
// "Continue" lets it go on.
#include "zyltest.h"
#include "scene_fixture.h"
#include "cxfont.h"
#include "zylmsgbox.h"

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

// The application's window colour at a client point.
COLORREF At(HWND window, long x, long y)
{
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// Starts the application, waits until its window shows the library's box (a raised bevel
// where the layout puts it, centred in the 320 x 240 client area) and clicks the button
// `which` (0 the first, 1 the second). The box shows `message`; `words` go on the
// application's command line.
RunResult StartAndAnswer(int which, const std::string& words = "",
                         const char* message = "The test file could not be read")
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
    // The box is titled with the error code's text and shows the application's message.
    CxFont::InitFonts();
    ZYL_MSGBOX_LAYOUT l;
    ZylMessageBoxLayout("Error reading file", message, TRUE, l);
    const long x = (320 - l.nWidth) / 2, y = (240 - l.nHeight) / 2;
    HWND window = nullptr;
    bool shown = false;
    for (int i = 0; i < 600 && !shown; ++i) {
        if (!window)
            window = FindWindowA(nullptr, "Fatal Error Test");
        if (window) {
            // Outer light and face share index 7; the inner light differs, and so does the
            // dark bottom-right corner; the two buttons' faces are there too.
            COLORREF face = At(window, x, y);
            shown = face != CLR_INVALID && At(window, x + 5, y + 5) == face && At(window, x + 1, y + 1) != face &&
                    At(window, x + l.nWidth - 1, y + l.nHeight - 1) != face &&
                    At(window, x + l.aButton[0].x + 5, y + l.aButton[0].y + 5) == face &&
                    At(window, x + l.aButton[1].x + 1, y + l.aButton[1].y + 1) == At(window, x + 1, y + 1);
        }
        if (!shown)
            Sleep(50);
    }
    if (!shown) {
        ADD_FAILURE() << "no message box came up";
        TerminateProcess(pi.hProcess, 99);
    } else {
        Sleep(200);
        POINT p = {x + l.aButton[which].x + 37, y + l.aButton[which].y + 12};
        ClientToScreen(window, &p);
        RunX("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " sleep 0.2 click 1");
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
    RunResult run = StartAndAnswer(1);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_EQ(run.exitCode, (DWORD)ERR_UNKNOWN);   // no error on the application object itself
    EXPECT_TRUE(HasLine(run.lines, "Throwing Exception: 'DisplayAppError'"));
    EXPECT_TRUE(HasLine(run.lines, "Caught exception...Shutting down!"));
    EXPECT_FALSE(HasLine(run.lines, "User continued after fatal error!"));
}

TEST(FatalError, ContinueCarriesOn)
{
    RunResult run = StartAndAnswer(0);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(HasLine(run.lines, "User continued after fatal error!"));
    EXPECT_FALSE(HasLine(run.lines, "Caught exception"));
}

TEST(FatalError, QuitDuringTheShutDownEndsOnlyThatStep)
{
    RunResult run = StartAndAnswer(1, "shutdown-error", "The test file could not be closed");
    EXPECT_TRUE(HasLine(run.lines, "Throwing Exception: 'DisplayAppError'"));
    EXPECT_TRUE(HasLine(run.lines, "Caught exception in PreShutDown!"));
    // The later error is reported and counted but shows no box: the run ended by itself.
    EXPECT_EQ(CountLines(run.lines, "A second error, after the box was given up"), 1);
    EXPECT_EQ(CountLines(run.lines, "Throwing Exception"), 1);
    EXPECT_TRUE(HasLine(run.lines, "Log Session Closed"));
}

} // namespace
