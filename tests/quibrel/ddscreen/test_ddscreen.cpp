// quibrel.exe on the DirectDraw screen ([App] UseDirectDraw=1, FullScreen=1) of a 640 x 480
// X screen, its window disturbed by real X input: moved, pressed and clicked over and beside,
// resized, raised, unmapped, covered by another X window and its focus given to that one,
// keys of every kind, with and without the gun simulator firing a shot every 250 ms, with
// and without the cursor thread; and minimised and restored. Afterwards the other window
// covers the whole screen and the program's window is put back as a user would have it
// (mapped, raised, at 0, 0 and 640 x 480, focused, the buttons released): the room must be
// drawn again, F5 must change the screen and Escape must end the program with 0 after its
// shut-down. Every wait for what X input brings has a generous deadline (a busy machine
// delivers it late); the steps themselves are paced as a player's hand.
#include "quibrel_driver.h"
#include "room_picture.h"
#include "xscreen_fixture.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file in the test's own prefix: its path on the host and the same file as Wine sees it.
struct HostFile {
    std::string host, wine;
};

HostFile NewHostFile(const char* what)
{
    static int s_nFiles = 0;
    const char* prefix = std::getenv("ZYL_TEST_PREFIX");
    HostFile f;
    f.host = std::string(prefix && *prefix ? prefix : "/tmp") + "/" + what + "-" +
             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_nFiles);
    f.wine = "Z:" + f.host;
    for (char& c : f.wine)
        if (c == '/')
            c = '\\';
    DeleteFileA(f.wine.c_str());
    return f;
}

// Runs a shell script on the host and waits until it has run: Wine gives back no handle of a
// host program, so the script's last act is to make a file, and that file is waited for. The
// script's output is kept when asked for. Scripts are written without double quotes and
// backslashes (the whole script is one quoted argument of the shell).
bool Host(const std::string& script, std::string* output = nullptr, DWORD timeoutMs = 30000)
{
    if (script.find_first_of("\"\\") != std::string::npos) {
        ADD_FAILURE() << "no double quotes or backslashes in a host script: " << script;
        return false;
    }
    HostFile done = NewHostFile("step"), out = NewHostFile("out");
    if (!xscreen::RunLinux("Z:\\bin\\sh -c \"{ " + script + "; } >'" + out.host + "' 2>/dev/null; : >'" +
                           done.host + "'\""))
        return false;
    bool ran = false;
    for (DWORD waited = 0; waited < timeoutMs && !ran; waited += 10) {
        ran = GetFileAttributesA(done.wine.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!ran)
            Sleep(10);
    }
    if (output)
        *output = zyltest::ReadFile(out.wine);
    DeleteFileA(done.wine.c_str());
    DeleteFileA(out.wine.c_str());
    return ran;
}

// The first X window whose name or class matches, as xdotool finds it among the top-level
// windows; empty when there is none.
std::string XWindow(const std::string& how, const std::string& what)
{
    std::string out;
    for (int i = 0; i < 100; ++i) {
        if (Host("xdotool search --maxdepth 1 " + how + " " + what + " | head -n 1", &out) &&
            out.find_first_of("0123456789") != std::string::npos)
            return out.substr(0, out.find_first_not_of("0123456789"));
        Sleep(100);
    }
    return "";
}

std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    return w;
}

// One step of a replay as xdotool commands, the program's window P and the other window O
// given by their X ids ("move X Y", "click B X Y", "drag B N X0 Y0 X1 Y1", "cover X Y W H",
// "hold K T", ...); empty for a step that is a pause ("wait T"), a minimise or restore (not
// X input, see Minimise) or unknown.
std::string StepCommands(const std::vector<std::string>& w, const std::string& P, const std::string& O)
{
    const std::string& c = w[0];
    auto n = [&](size_t i) { return i < w.size() ? w[i] : std::string("0"); };
    if (c == "move")
        return "xdotool mousemove " + n(1) + " " + n(2);
    if (c == "click" || c == "down" || c == "up" || c == "dblclick") {
        const char* action = c == "down" ? "mousedown " : c == "up" ? "mouseup " : c == "click" ? "click " : "click --repeat 2 --delay 80 ";
        return "xdotool mousemove " + n(2) + " " + n(3) + " " + action + n(1);
    }
    if (c == "drag") {
        long steps = std::atol(n(2).c_str());
        long x0 = std::atol(n(3).c_str()), y0 = std::atol(n(4).c_str());
        long x1 = std::atol(n(5).c_str()), y1 = std::atol(n(6).c_str());
        std::string s = "xdotool mousemove " + n(3) + " " + n(4) + " mousedown " + n(1);
        for (long i = 1; i <= steps; ++i)
            s += " sleep 0.03 mousemove " + std::to_string(x0 + (x1 - x0) * i / steps) + " " +
                 std::to_string(y0 + (y1 - y0) * i / steps);
        return s + " mouseup " + n(1);
    }
    if (c == "key")
        return "xdotool key " + n(1);
    if (c == "hold")
        return "xdotool keydown " + n(1) + " sleep " + n(2) + " keyup " + n(1);
    if (c == "resize")
        return "xdotool windowsize " + P + " " + n(1) + " " + n(2);
    if (c == "raise")
        return "xdotool windowraise " + P;
    if (c == "focus_prog")
        return "xdotool windowraise " + P + "; xdotool windowfocus " + P;
    if (c == "focus_other")
        return "xdotool windowfocus " + O;
    if (c == "cover")
        return "xdotool windowmove " + O + " " + n(1) + " " + n(2) + " windowsize " + O + " " + n(3) + " " + n(4) +
               " windowraise " + O;
    if (c == "unmap")
        return "xdotool windowunmap " + P;
    if (c == "map")
        return "xdotool windowmap " + P;
    return "";
}

// Generous deadlines for what X input brings: a busy machine delivers a key or a click
// hundreds of milliseconds late, and the program's answer after it.
const DWORD kInputDeadlineMs = 60000;

// Minimises or restores the program's window as a window manager's iconify or deiconify
// reaches a Wine window (Wine hands it on as the system command; this X screen has no
// window manager, so that X alone cannot minimise a window), and waits until it is done.
bool Minimise(HWND window, bool minimise)
{
    if (!PostMessageA(window, WM_SYSCOMMAND, minimise ? SC_MINIMIZE : SC_RESTORE, 0))
        return false;
    return xscreen::WaitFor([&] { return (IsIconic(window) != 0) == minimise; }, kInputDeadlineMs);
}

// The gun simulator at the program's interface, firing at the targets of the start layout
// until it is stopped.
class Gun {
public:
    Gun() { ZeroMemory(&m_pi, sizeof(m_pi)); }
    ~Gun() { Stop(); }
    bool Start(const qtest::Program& program)
    {
        m_sOut = zyltest::TempDir("ddgun") + "\\out.txt";
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        HANDLE out = CreateFileA(m_sOut.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return false;
        std::string command = std::string("\"") + QUIBREL_GUNSIM + "\" --block " + program.BlockName() +
                              " --port 0x200 --wait 5000 --start 500 --interval 250 --linger 0";
        // More shots than any run needs: the simulator is stopped once the program has ended.
        for (int i = 0; i < 40; ++i)
            command += " 65,74 195,74 325,222 65,370 195,370 325,74";
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof(si));
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &m_pi);
        CloseHandle(out);
        if (!started)
            ZeroMemory(&m_pi, sizeof(m_pi));
        return started != 0;
    }
    void Stop()
    {
        if (!m_pi.hProcess)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 0);
        WaitForSingleObject(m_pi.hProcess, 10000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
        ZeroMemory(&m_pi, sizeof(m_pi));
    }
    // The shots fired so far that the program answered.
    long ShotsRead() const
    {
        std::string text = zyltest::ReadFile(m_sOut);
        long n = 0;
        for (size_t at = text.find("trigger read"); at != std::string::npos; at = text.find("trigger read", at + 1))
            ++n;
        return n;
    }

private:
    PROCESS_INFORMATION m_pi;
    std::string m_sOut;
    Gun(const Gun&) = delete;
    Gun& operator=(const Gun&) = delete;
};

// The program's process, watched from outside: its handle is closed with the watch.
class ProcessWatch {
public:
    explicit ProcessWatch(HWND window) : m_hProcess(nullptr)
    {
        DWORD pid = 0;
        if (window && GetWindowThreadProcessId(window, &pid))
            m_hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    }
    ~ProcessWatch()
    {
        if (m_hProcess)
            CloseHandle(m_hProcess);
    }
    bool Open() const { return m_hProcess != nullptr; }
    // The exit code once it has ended (STILL_ACTIVE before).
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        if (m_hProcess)
            GetExitCodeProcess(m_hProcess, &code);
        return code;
    }

private:
    HANDLE m_hProcess;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
};

using roompicture::RoomShare;
using roompicture::StatsChange;

const char kDisturbances[] =
    "focus_other; drag 1 3 17 467 170 53; key ctrl+a; down 3 263 200; raise; move 549 124; focus_other; key F9; "
    "key Right; down 1 41 369; move 488 323; cover 183 267 143 60; move 164 108; move 73 5; dblclick 1 483 317; "
    "up 3 489 273; up 3 25 439; resize 584 415; key Home; key alt+Tab; key Down; down 1 75 432; key q; move 244 43; "
    "key Delete; drag 1 2 395 259 234 260; cover 499 4 86 271; click 1 33 253; move 389 313; move 525 68; "
    "move 160 235; key 4; move 38 356; key F9; up 2 12 32; move 554 250; move 69 140; drag 3 5 437 366 512 343; "
    "click 2 163 54; hold alt+space 0.31; dblclick 1 534 381; click 3 33 412; key 1; down 1 71 284; key F2; "
    "click 1 623 278; key Delete; down 1 531 102; focus_prog; cover 447 350 214 170; key Prior; down 1 407 162";

struct Case {
    const char* name;
    const char* steps;      // separated by ';'
    DWORD settleMs;         // after the window appeared, before the first step
    bool gun;
    bool background;        // the steps send the program to the background (its focus to the other window)
    const char* appLines;   // more [App] lines of quibrel.ini
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DDScreenRun : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        // The other X window: one that the steps cover the program with and give the focus.
        // The keys meant for the program that reach it instead must not end it (xlogo quits
        // on q and Escape of its own).
        xscreen::RunLinux("Z:\\usr\\bin\\xlogo -xrm \"XLogo*baseTranslations: #override\" -geometry 100x80+500+380");
        s_sOther = XWindow("--class", "xlogo");
    }
    static void TearDownTestSuite()
    {
        if (!s_sOther.empty())
            Host("xdotool windowkill " + s_sOther);
    }
    static std::string s_sOther;
};

std::string DDScreenRun::s_sOther;

// Plays the steps (separated by ';') against the program's window P and the other window O,
// paced as a player's hand: the steps' own waits ("wait T"), and each step 0.1 to 0.4 s
// after the one before it began ("minimize" and "restore" wait until they are done). False
// once the program has ended on the way.
bool Replay(const std::string& steps, const std::string& P, const std::string& O, const qtest::Program& program)
{
    std::mt19937 pace(7);
    for (size_t at = 0; at < steps.size();) {
        size_t end = steps.find(';', at);
        if (end == std::string::npos)
            end = steps.size();
        std::vector<std::string> w = Words(steps.substr(at, end - at));
        at = end + 1;
        if (w.empty())
            continue;
        if (w[0] == "wait") {
            Sleep((DWORD)(std::atof(w.size() > 1 ? w[1].c_str() : "0") * 1000));
            continue;
        }
        if (w[0] == "minimize" || w[0] == "restore") {
            EXPECT_TRUE(Minimise(program.Window(), w[0] == "minimize")) << w[0];
            continue;
        }
        std::string commands = StepCommands(w, P, O);
        if (commands.empty()) {
            ADD_FAILURE() << "unknown step " << w[0];
            continue;
        }
        const DWORD begun = GetTickCount(), next = 100 + pace() % 301;
        EXPECT_TRUE(Host(commands)) << commands;
        if (!program.Running()) {
            ADD_FAILURE() << "the program ended at step " << w[0];
            return false;
        }
        const DWORD took = GetTickCount() - begun;
        if (took < next)
            Sleep(next - took);
    }
    return true;
}

long LogCount(const std::vector<std::string>& log, const char* text)
{
    long n = 0;
    for (const std::string& line : log)
        n += line.find(text) != std::string::npos;
    return n;
}

bool LogHas(const std::vector<std::string>& log, const char* text) { return LogCount(log, text) > 0; }

// The share of the room's background that a picture of the whole room shows at least
// (the targets and the labels cover the rest), and at most once something else covers it.
const double kRoomShown = 0.6;
const double kRoomGone = 0.05;

TEST_P(DDScreenRun, TheScreenComesBackAndEscapeEndsTheProgram)
{
    const Case& c = GetParam();
    ASSERT_FALSE(s_sOther.empty()) << "the other X window";
    char dir[MAX_PATH];
    std::string windows(dir, GetWindowsDirectoryA(dir, sizeof(dir)));
    zyltest::WriteFile(windows + "\\quibrel.ini",
                       std::string("[App]\r\nUseDirectDraw=1\r\nFullScreen=1\r\n") + c.appLines);

    qtest::Program program;
    ASSERT_TRUE(program.Start(0x200, 14, 4));
    ProcessWatch process(program.Window());
    ASSERT_TRUE(process.Open());
    EXPECT_TRUE(LogHas(qtest::Program::LogLines(), "Switching to 640x480x8")) << "the DirectDraw screen";
    Gun gun;
    if (c.gun) {
        ASSERT_TRUE(gun.Start(program));
    }
    std::string P = XWindow("--name", "Reset");
    ASSERT_FALSE(P.empty()) << "the program's X window";
    // The new window has the focus, as a window manager would give it: the focus given to
    // the other window then sends the program to the background.
    std::string focus;
    EXPECT_TRUE(Host("xdotool windowfocus --sync " + P + "; xdotool getwindowfocus", &focus));
    EXPECT_EQ(focus.substr(0, focus.find_first_not_of("0123456789")), P) << "the program's window has the focus";

    Sleep(c.settleMs);
    ASSERT_TRUE(Replay(c.steps, P, s_sOther, program));

    // The other window covers the whole screen, so that nothing the program showed before
    // stays on it; then the program's window is put back as a user would have it.
    xscreen::Picture shot;
    double share = 1;
    EXPECT_TRUE(Host("xdotool windowmove " + s_sOther + " 0 0 windowsize " + s_sOther + " 640 480 windowraise " +
                     s_sOther));
    EXPECT_TRUE(xscreen::WaitFor([&] { return xscreen::Shot(shot) && (share = RoomShare(shot)) <= kRoomGone; },
                                 kInputDeadlineMs))
        << "the other window over the room: " << share;
    P = XWindow("--name", "Reset");
    ASSERT_FALSE(P.empty());
    EXPECT_TRUE(Host("xdotool windowmap --sync " + P + "; xdotool windowraise " + P + "; xdotool windowmove " + P +
                     " 0 0; xdotool windowsize " + P + " 640 480; xdotool windowfocus " + P +
                     "; xdotool mouseup 1; xdotool mouseup 2; xdotool mouseup 3; xdotool mousemove 630 300"));

    // The whole room is drawn on the screen again.
    xscreen::Picture before;
    EXPECT_TRUE(xscreen::WaitFor([&] { return xscreen::Shot(before) && (share = RoomShare(before)) >= kRoomShown; },
                                 kInputDeadlineMs))
        << "the room's picture on the screen: " << share;
    // The other window back in its corner, under the program's.
    EXPECT_TRUE(Host("xdotool windowmove " + s_sOther + " 500 380 windowsize " + s_sOther + " 100 80"));

    // F5 shows or hides the statistics.
    EXPECT_TRUE(Host("xdotool key F5"));
    long changed = 0;
    EXPECT_TRUE(xscreen::WaitFor(
        [&] {
            xscreen::Picture after;
            return xscreen::Shot(after) && (changed = StatsChange(before, after)) >= 100;
        },
        kInputDeadlineMs))
        << "F5 changes the statistics' rows: " << changed << " pixels";

    // Escape ends the program with 0, after its shut-down.
    EXPECT_TRUE(Host("xdotool key Escape"));
    ASSERT_TRUE(program.WaitEnd(kInputDeadlineMs)) << "Escape ends the program";
    EXPECT_EQ(process.ExitCode(), 0u);
    std::vector<std::string> log = qtest::Program::LogLines();
    if (c.background) {
        // The DirectDraw screen was given up in the background and made again.
        EXPECT_GE(LogCount(log, "Switching to 640x480x8"), 2) << "the program went to the background and came back";
    }
    EXPECT_EQ(XWindow("--class", "xlogo"), s_sOther) << "the other X window outlived the steps";
    EXPECT_TRUE(LogHas(log, "Shutting down"));
    EXPECT_FALSE(LogHas(log, "Fatal Error"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Log Session Closed"), std::string::npos);
    if (c.gun) {
        EXPECT_GT(gun.ShotsRead(), 0) << "the gun fired at the program";
    }
}

// The software cursor with its thread, which draws on the primary surface between frames.
const char kCursorThread[] = "CustomCursor=1\r\nCursorThread=1\r\n";
const char kUnmapped[] = "click 3 65 74; click 3 195 222; click 3 325 370; unmap; wait 1.93; map";
const char kMinimised[] = "click 3 65 74; minimize; wait 1; restore";

const Case kCases[] = {
    {"Disturbed", kDisturbances, 4000, false, true, ""},
    {"DisturbedUnderFire", kDisturbances, 4000, true, true, ""},
    {"DisturbedUnderFireWithTheCursorThread", kDisturbances, 4000, true, true, kCursorThread},
    {"UnmappedAfterShots", kUnmapped, 500, false, true, ""},
    {"UnmappedAfterShotsUnderFire", kUnmapped, 500, true, true, ""},
    // Minimised, the window keeps the activation (no other window takes it).
    {"MinimisedAndRestored", kMinimised, 500, false, false, ""},
    {"MinimisedAndRestoredUnderFire", kMinimised, 500, true, false, ""},
    {"MinimisedAndRestoredUnderFireWithTheCursorThread", kMinimised, 500, true, false, kCursorThread},
};

INSTANTIATE_TEST_SUITE_P(Runs, DDScreenRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
