// quibrel.exe asked for the DirectDraw screen ([App] UseDirectDraw=1, with and without
// FullScreen=1) on an X screen of 1024 x 768, where DirectDraw cannot switch to the game's
// 640 x 480 x 8: the failure is reported in the error box (the screen is made while the window
// is being shown, before the program's own error handler exists), and once the box is answered
// the program starts on the GDI DIB screen: the room is shown in its window, keys work and
// Escape ends it with 0. The box and the keys are real X input; the room is read from the X
// screen. Every wait has a generous deadline: a busy machine delivers X input late.
#include "room_picture.h"
#include "xscreen_fixture.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DWORD kDeadlineMs = 60000;

std::string WindowsDir()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n);
}

long LogCount(const std::vector<std::string>& log, const char* text)
{
    long n = 0;
    for (const std::string& line : log)
        n += line.find(text) != std::string::npos;
    return n;
}

DWORD WindowProcess(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// A visible top-level window of the process with the class and title; null when there is none.
HWND FindOf(DWORD pid, const char* className, const char* title)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, className, title); w;
         w = FindWindowExA(nullptr, w, className, title))
        if (WindowProcess(w) == pid && IsWindowVisible(w))
            return w;
    return nullptr;
}

// The program, started in its own directory; ended when it outlives the test.
class Program {
public:
    Program() { ZeroMemory(&m_pi, sizeof(m_pi)); }
    ~Program()
    {
        if (!m_pi.hProcess)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 98);
        WaitForSingleObject(m_pi.hProcess, 10000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    bool Start()
    {
        std::string exe = QUIBREL_EXE;
        std::string dir = exe.substr(0, exe.find_last_of("\\/"));
        std::string command = "\"" + exe + "\"";
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof(si));
        si.cb = sizeof(si);
        return CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &m_pi) !=
               0;
    }
    bool Running() const { return WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD Id() const { return m_pi.dwProcessId; }
    bool WaitEnd(DWORD ms) const { return WaitForSingleObject(m_pi.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_pi;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
};

struct Case {
    const char* name;
    const char* appLines;   // the [App] section of quibrel.ini
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DDRefused : public ::testing::TestWithParam<Case> {};

TEST_P(DDRefused, TheErrorIsReportedAndTheProgramRunsOnTheDibScreen)
{
    const Case& c = GetParam();
    zyltest::WriteFile(WindowsDir() + "\\ZYL.INI",
                       "[DebugOptions]\r\nDebugLevel=4\r\nMessageBoxOn=0\r\nUseDebugBreak=0\r\nLogWindow=0\r\n");
    zyltest::RemoveFile(WindowsDir() + "\\DEBUG.LOG");
    zyltest::WriteFile(WindowsDir() + "\\quibrel.ini", std::string("[App]\r\n") + c.appLines);
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024) << "runs on the 1024 x 768 screen";

    Program program;
    ASSERT_TRUE(program.Start());

    // The error box: the failure's code as its title, its message as its text.
    HWND box = nullptr;
    xscreen::WaitFor([&] { return (box = FindOf(program.Id(), "#32770", "Unknown Error")) != nullptr || !program.Running(); },
                     kDeadlineMs);
    ASSERT_NE(box, nullptr) << "no error box came up";
    char text[256] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    EXPECT_STREQ(text, "SetDisplayMode() failed");
    // The box is answered with a real click on its button, and start-up goes on.
    RECT button = {};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(box, IDOK), &button));
    ASSERT_TRUE(xscreen::XInput("mousemove " + std::to_string((button.left + button.right) / 2) + " " +
                                std::to_string((button.top + button.bottom) / 2) + " click 1"));
    EXPECT_TRUE(xscreen::WaitFor([&] { return !IsWindow(box); }, kDeadlineMs)) << "the click ended the box";

    HWND window = nullptr;
    ASSERT_TRUE(xscreen::WaitFor([&] { return (window = FindOf(program.Id(), "ZylWindowParent", nullptr)) != nullptr; },
                                 kDeadlineMs));
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "DirectDraw left the window alone";
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);

    // The room on the X screen.
    xscreen::Picture before;
    double share = 0;
    EXPECT_TRUE(xscreen::WaitFor(
        [&] { return xscreen::Shot(before) && (share = roompicture::RoomShare(before, origin)) >= 0.6; }, kDeadlineMs))
        << "the room's picture in the window: " << share;

    // Keys reach the program (the keyboard follows the pointer): F5 shows the statistics.
    ASSERT_TRUE(xscreen::XInput("mousemove " + std::to_string(origin.x + 630) + " " + std::to_string(origin.y + 300) +
                                " sleep 0.2 key F5"));
    long changed = 0;
    EXPECT_TRUE(xscreen::WaitFor(
        [&] {
            xscreen::Picture after;
            return xscreen::Shot(after) && (changed = roompicture::StatsChange(before, after, origin)) >= 100;
        },
        kDeadlineMs))
        << "F5 changes the statistics' rows: " << changed << " pixels";

    // Escape ends it with 0, after its shut-down.
    ASSERT_TRUE(xscreen::XInput("key Escape"));
    ASSERT_TRUE(program.WaitEnd(kDeadlineMs)) << "Escape ends the program";
    EXPECT_EQ(program.ExitCode(), 0u);

    std::vector<std::string> log = zyltest::ReadLogLines(WindowsDir() + "\\DEBUG.LOG");
    EXPECT_EQ(LogCount(log, "No display mode 640x480x8"), 1);
    EXPECT_EQ(LogCount(log, "SetDisplayMode() failed"), 1);
    EXPECT_EQ(LogCount(log, "Fatal Error"), 1) << "the one failure";
    EXPECT_EQ(LogCount(log, "Switching to"), 0) << "the window was never given to DirectDraw";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Log Session Closed"), std::string::npos);
}

const Case kCases[] = {
    {"Windowed", "UseDirectDraw=1\r\n"},
    {"FullScreen", "UseDirectDraw=1\r\nFullScreen=1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Runs, DDRefused, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
