// Miscellaneous helpers: fixed point, DOS dates, random numbers, the record scrambler,
// key state and text output.
#include "zyltest.h"
#include "zylmisc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zyltest::AssertWatch;
using zyltest::CapturedLog;

TEST(FixedPoint, MulAndDivTable)
{
    struct Case {
        long a, b, mul, div;
    } cases[] = {
        {0x18000, 0x20000, 0x30000, 0xC000},       // 1.5 * 2.0, 1.5 / 2.0
        {0x10000, 0x30000, 0x30000, 0x5555},       // 1/3 truncated
        {-0x18000, 0x20000, -0x30000, -0xC000},
        {-0x10000, 0x30000, -0x30000, -0x5555},    // truncated towards zero
        {1, 0x8000, 1, 2},                         // 0.5 ulp rounds up
        {0x7FFF0000, 0x10000, 0x7FFF0000, 0x7FFF0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZylFixedMul(c.a, c.b), c.mul) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(ZylFixedDiv(c.a, c.b), c.div) << std::hex << c.a << " / " << c.b;
    }
    // Widths shifted by 16 as the scalers use them.
    EXPECT_EQ(ZylFixedDiv(320 << 16, 640 << 16), 0x8000);

    AssertWatch watch;
    EXPECT_EQ(ZylFixedDiv(5, 0), 0);
    EXPECT_EQ(ZylFixedDiv(0x7FFFFFFF, 1), 0x7FFFFFFF);    // does not fit: saturated
    EXPECT_EQ(ZylFixedDiv(-0x7FFFFFFF, 1), -0x7FFFFFFF - 1);
    EXPECT_EQ(watch.Count(), 3);
}

TEST(DosDate, PackAndUnpack)
{
    EXPECT_EQ(ZylPackDosTime(13, 45, 30), 0x6DAF);
    int h = 0, m = 0, s = 0;
    ZylUnpackDosTime(0x6DAF, &h, &m, &s);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(m, 45);
    EXPECT_EQ(s, 30);
    ZylUnpackDosTime(ZylPackDosTime(23, 59, 59), &h, &m, &s);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 58);                    // two-second steps

    struct Case {
        int year, month, day;
        unsigned short word;
        int unpackedYear;
    } cases[] = {
        {1999, 3, 4, (unsigned short)(19 * 512 + 3 * 32 + 4), 1999},
        {99, 3, 4, (unsigned short)(19 * 512 + 3 * 32 + 4), 1999},
        {1980, 1, 1, (unsigned short)(0 * 512 + 32 + 1), 1980},
        {2024, 12, 31, (unsigned short)(44 * 512 + 12 * 32 + 31), 2024},
        {85, 6, 15, (unsigned short)(5 * 512 + 6 * 32 + 15), 1985},
        {107, 2, 2, (unsigned short)(107 * 512 + 2 * 32 + 2), 2087},   // taken as the field
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZylPackDosDate(c.year, c.month, c.day), c.word) << c.year;
        int y = 0, mo = 0, d = 0;
        ZylUnpackDosDate(c.word, &y, &mo, &d);
        EXPECT_EQ(y, c.unpackedYear);
        EXPECT_EQ(mo, c.month);
        EXPECT_EQ(d, c.day);
    }

    AssertWatch watch;
    h = -5;
    ZylUnpackDosTime(0x6DAF, &h, nullptr, &s);
    EXPECT_EQ(h, -5);
    ZylUnpackDosDate(0, nullptr, &m, &s);
    EXPECT_EQ(watch.Count(), 2);
}

TEST(Random, RangeAndChance)
{
    std::srand(1234);
    EXPECT_EQ(ZylRandomRange(7, 6), 7);  // range size 0
    EXPECT_EQ(ZylRandomRange(5, 5), 5);
    bool seen[4] = {};
    for (int i = 0; i < 400; ++i) {
        long r = ZylRandomRange(10, 13);
        ASSERT_GE(r, 10);
        ASSERT_LE(r, 13);
        seen[r - 10] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    // Ranges wider than the generator's 15 bits are covered.
    long biggest = 0;
    for (int i = 0; i < 200; ++i) {
        long r = ZylRandomRange(0, 1000000);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 1000000);
        if (r > biggest)
            biggest = r;
    }
    EXPECT_GT(biggest, 500000);
    long full = ZylRandomRange(-2147483647L - 1, 2147483647L);
    (void)full;

    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(ZylRandomChance(0));
        EXPECT_TRUE(ZylRandomChance(100));
    }
    AssertWatch watch;
    EXPECT_FALSE(ZylRandomChance(101));
    EXPECT_FALSE(ZylRandomChance(-1));
    EXPECT_EQ(watch.Count(), 2);
}

TEST(Scrambler, RoundTripAndStream)
{
    const char* keys[] = {"secret", "", nullptr, "\xC3\xA9t\xC3\xA9"};
    for (const char* key : keys) {
        std::vector<unsigned char> data(1000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (unsigned char)(i * 7 + 3);
        std::vector<unsigned char> work(data);
        ZylScrambleBuffer(work.data(), (unsigned long)work.size(), key);
        EXPECT_NE(work, data) << (key ? key : "(null)");
        ZylScrambleBuffer(work.data(), (unsigned long)work.size(), key);
        EXPECT_EQ(work, data) << (key ? key : "(null)");
    }

    // The stream: position counted down, the key with its zero, the fixed constant.
    unsigned char buf[5] = {0, 0, 0, 0, 0};
    ZylScrambleBuffer(buf, 5, "ab");
    const unsigned char k = ZYL_SCRAMBLE_CONSTANT;
    EXPECT_EQ(buf[0], (unsigned char)(4 + 'a' + k));
    EXPECT_EQ(buf[1], (unsigned char)(3 + 'b' + k));
    EXPECT_EQ(buf[2], (unsigned char)(2 + 0 + k));
    EXPECT_EQ(buf[3], (unsigned char)(1 + 'a' + k));
    EXPECT_EQ(buf[4], (unsigned char)(0 + 'b' + k));
    // Key bytes are signed: 0xFF counts as -1.
    unsigned char one[1] = {0};
    ZylScrambleBuffer(one, 1, "\xFF");
    EXPECT_EQ(one[0], (unsigned char)(0 - 1 + k));
    EXPECT_EQ(ZYL_SCRAMBLE_CONSTANT, 0x6B);

    // Unscrambling a prefix of a buffer scrambled with its full length.
    unsigned char full[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZylScrambleBuffer(full, 8, "pw");
    ZylUnscrambleBuffer(full, 8, 3, "pw");
    EXPECT_EQ(full[0], 1);
    EXPECT_EQ(full[1], 2);
    EXPECT_EQ(full[2], 3);
    EXPECT_NE(full[3], 4);

    ZylScrambleBuffer(nullptr, 0, "x");  // nothing to do
    AssertWatch watch;
    ZylScrambleBuffer(nullptr, 4, "x");
    EXPECT_EQ(watch.Count(), 1);
}

namespace {
int s_nDownKey = 0;
SHORT s_sState = 0;
SHORT WINAPI FakeKeyState(int vk) { return vk == s_nDownKey ? s_sState : 0; }
} // namespace

TEST(Keys, KnownKeysAndInvalidCodes)
{
    ZylSetKeyStateFunc(FakeKeyState);
    struct Case {
        unsigned long key;
        int vk;
    } cases[] = {
        {27, VK_ESCAPE},          {272, VK_LEFT},       {273, VK_RIGHT},
        {274, VK_UP},             {275, VK_DOWN},       {0x10000000UL, VK_MENU},
        {0x20000000UL, VK_CONTROL}, {0x40000000UL, VK_SHIFT},
    };
    for (const Case& c : cases) {
        s_nDownKey = c.vk;
        s_sState = (SHORT)0x8000;
        EXPECT_TRUE(IsKeyDown(c.key)) << c.key;
        s_sState = 0x1000;               // one of the top four bits
        EXPECT_TRUE(IsKeyDown(c.key)) << c.key;
        s_sState = 0x0001;               // only "pressed since": Escape alone counts it
        EXPECT_EQ(IsKeyDown(c.key), c.key == 27) << c.key;
        s_nDownKey = 0;
        EXPECT_FALSE(IsKeyDown(c.key)) << c.key;
    }

    CapturedLog log(3);
    EXPECT_FALSE(IsKeyDown(65));
    auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The text ends with a line break, so the file and line follow on the next line.
    EXPECT_EQ(lines[0], "Warning: IsKeyDown() - Invalid key: 00000041");
    EXPECT_EQ(lines[1].rfind(" in ", 0), 0u) << lines[1];
    ZylSetKeyStateFunc(nullptr);
}

TEST(TextOutput, AppendToFileAddsBreakThenText)
{
    std::string path = zyltest::TempDir("misc") + "\\append.txt";
    zyltest::RemoveFile(path);
    ZylAppendToFile(path.c_str(), "Shots: %d", 12);
    ZylAppendToFile(path.c_str(), "%s", "done");
    ZylAppendToFile(path.c_str(), nullptr);
    EXPECT_EQ(zyltest::ReadFile(path), "\r\nShots: 12\r\ndone");

    AssertWatch watch;
    std::string longText(200, 'x');
    ZylAppendToFile(path.c_str(), "%s", longText.c_str());
    EXPECT_EQ(zyltest::ReadFile(path), "\r\nShots: 12\r\ndone");
    EXPECT_EQ(watch.Count(), 1);
    ZylAppendToFile("Z:\\no\\such\\dir\\file.txt", "x");      // cannot open: nothing
}

TEST(TimeAndSystem, TickSleepAndLastError)
{
    unsigned long tick = ZylGetTickCount();
    EXPECT_LE(GetTickCount() - tick, 1u);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    ZylSleep(30);
    QueryPerformanceCounter(&b);
    EXPECT_GE((double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart, 25.0);
    EXPECT_EQ(ZylGetCurrentThreadID(), (unsigned long)GetCurrentThreadId());
    SetLastError(5);
    EXPECT_EQ(ZylGetLastError(), 5u);
    ZylClearLastError();
    EXPECT_EQ(ZylGetLastError(), 0u);
}

TEST(Cursor, PositionRoundTrip)
{
    // The pointer moves through the X server, and the desktop of a fresh Wine prefix may
    // still be starting (seconds on a loaded machine): give it time.
    GetDesktopWindow();
    POINT p = {100, 120};
    POINT q = {0, 0};
    for (int tries = 0; tries < 500 && (q.x != 100 || q.y != 120); ++tries) {
        ZylSetCursorPos(&p);
        ZylSleep(20);
        ZylGetCursorPos(&q);
    }
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 120);
    ZylSetCursorPos(nullptr);
    ZylGetCursorPos(nullptr);
    ZylBeginWaitCursor();
    ZylEndWaitCursor();
}

// ---------------------------------------------------------------- error box and pump

namespace {

long s_nDispatched = 0;
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_USER + 7 || m == WM_PAINT)
        ++s_nDispatched;
    return DefWindowProcA(w, m, wp, lp);
}

HWND CountingWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = CountingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZylPumpTest";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "ZylPumpTest", "pump", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Starts an X client of the machine (xdotool) from inside Wine. Wine hands back no handle of
// a host program to wait on: the caller waits for what it does.
bool RunX(const std::string& args)
{
    std::string cmd = "/usr/bin/timeout 60 /usr/bin/xdotool " + args;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    return true;
}

struct BoxSeen {
    std::string caption, text;
    LONG_PTR exStyle = 0;
    bool found = false, closedByClick = false;
};

// Waits for the error box, reads it, and presses its button with a real mouse click once the
// X server shows the box (xdotool waits for that); a box that is still there a minute later is
// closed by message so that the run never blocks.
DWORD WINAPI AnswerTheBox(void* param)
{
    BoxSeen* seen = static_cast<BoxSeen*>(param);
    // The box is read once it shows: until then it may still be sized and placed.
    HWND box = nullptr;
    for (int i = 0; i < 6000 && !box; ++i) {
        HWND found = FindWindowA("#32770", nullptr);
        if (found && IsWindowVisible(found))
            box = found;
        else
            Sleep(10);
    }
    if (!box)
        return 0;
    seen->found = true;
    char buf[512];
    GetWindowTextA(box, buf, sizeof(buf));
    seen->caption = buf;
    GetDlgItemTextA(box, 0xFFFF, buf, sizeof(buf));  // the message text of a message box
    seen->text = buf;
    seen->exStyle = GetWindowLongPtrA(box, GWL_EXSTYLE);
    RECT r;
    GetWindowRect(GetDlgItem(box, IDOK), &r);
    RunX("search --sync --onlyvisible --name \"^" + seen->caption + "$\" mousemove " +
         std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) + " click 1");
    for (int k = 0; k < 6000 && IsWindow(box); ++k)
        Sleep(10);
    seen->closedByClick = !IsWindow(box);
    if (IsWindow(box))
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

} // namespace

TEST(ErrorBox, PumpRemovesTheWindowsMessagesWithoutDispatching)
{
    HWND w = CountingWindow();
    HWND other = CountingWindow();
    ASSERT_NE(w, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    s_nDispatched = 0;
    PostMessageA(w, WM_USER + 7, 1, 2);
    PostMessageA(w, WM_USER + 7, 3, 4);
    PostMessageA(other, WM_USER + 7, 5, 6);
    InvalidateRect(w, nullptr, FALSE);
    ZylPumpMessages(w);
    EXPECT_EQ(s_nDispatched, 0);
    EXPECT_FALSE(PeekMessageA(&m, w, 0, 0, PM_NOREMOVE)) << "message " << m.message;  // paint answered too
    ASSERT_TRUE(PeekMessageA(&m, other, 0, 0, PM_NOREMOVE));                         // another window's stays
    EXPECT_EQ(m.wParam, 5u);
    ZylPumpMessages(nullptr);  // the whole thread
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(s_nDispatched, 0);
    DestroyWindow(w);
    DestroyWindow(other);
}

namespace {

// A framed window whose activation, while it is being shown, runs the pump (as the error box of
// an error reported by the application's activation handler does): Wine asks for its paint again
// after every validation there (its frame is still to be painted). Made, pumped and destroyed
// on a thread of its own, so that a pump that never ends is seen as such instead of holding
// the test.
struct FreshWindowPump {
    bool pumped = false;
    long leftPosted = -1;   // of the three posted before it was shown
    long dispatched = -1;   // by the pump
    bool paintAnswered = false;   // no paint request left once messages are dispatched again
};
FreshWindowPump* s_pFresh = nullptr;

LRESULT CALLBACK FreshProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    const bool activated = (m == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) || (m == WM_ACTIVATEAPP && wp);
    if (activated && s_pFresh && !s_pFresh->pumped) {
        s_pFresh->pumped = true;
        s_nDispatched = 0;
        ZylPumpMessages(w);
        s_pFresh->dispatched = s_nDispatched;
    }
    if (m == WM_USER + 7)
        ++s_nDispatched;
    return DefWindowProcA(w, m, wp, lp);
}

DWORD WINAPI PumpFreshWindow(void* param)
{
    FreshWindowPump* run = static_cast<FreshWindowPump*>(param);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FreshProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "ZylPumpFresh";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "ZylPumpFresh", "fresh", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 20, 20, 300, 200,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w)
        return 1;
    for (long i = 0; i < 3; ++i)
        PostMessageA(w, WM_USER + 7, (WPARAM)i, 0);
    s_pFresh = run;
    ShowWindow(w, SW_SHOWNORMAL);
    s_pFresh = nullptr;
    MSG m;
    run->leftPosted = 0;
    while (PeekMessageA(&m, w, WM_USER, WM_USER + 100, PM_REMOVE))
        ++run->leftPosted;
    // A paint request left behind is met by the window's own paint when messages are
    // dispatched again.
    for (int i = 0; i < 100 && PeekMessageA(&m, w, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&m);
    run->paintAnswered = !PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    DestroyWindow(w);
    return 0;
}

struct Flood {
    HWND window;
    long seen;
};

} // namespace

// A paint request that comes back however often it is answered does not hold the pump: every
// posted message is removed, nothing is dispatched, and the paint is left for the window's
// next dispatch.
TEST(ErrorBox, PumpEndsWhenAPaintRequestKeepsComingBack)
{
    FreshWindowPump run;
    HANDLE t = CreateThread(nullptr, 0, PumpFreshWindow, &run, 0, nullptr);
    ASSERT_NE(t, nullptr);
    const DWORD waited = WaitForSingleObject(t, 60000);
    if (waited != WAIT_OBJECT_0)
        TerminateThread(t, 99);
    CloseHandle(t);
    ASSERT_EQ(waited, (DWORD)WAIT_OBJECT_0) << "the pump did not end";
    EXPECT_TRUE(run.pumped) << "the window was activated while it was shown";
    EXPECT_EQ(run.leftPosted, 0);
    EXPECT_EQ(run.dispatched, 0);
    EXPECT_TRUE(run.paintAnswered);
}

// Messages that keep arriving (here each one removed brings another, as a sender without end
// would) end the pump after ZYL_PUMP_LIMIT; the hook sees every message removed.
TEST(ErrorBox, PumpTakesABoundedNumberOfArrivingMessages)
{
    HWND w = CountingWindow();
    ASSERT_NE(w, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    Flood flood = {w, 0};
    PostMessageA(w, WM_USER + 7, 0, 0);
    s_nDispatched = 0;
    ZylPumpMessages(w, [](const MSG& msg, void* context) {
        Flood* f = static_cast<Flood*>(context);
        if (msg.message == WM_USER + 7) {
            ++f->seen;
            PostMessageA(f->window, WM_USER + 7, (WPARAM)f->seen, 0);
        }
    }, &flood);
    EXPECT_EQ(flood.seen, (long)ZYL_PUMP_LIMIT);
    EXPECT_EQ(s_nDispatched, 0);
    // The one that arrived last stays queued.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_USER + 7, WM_USER + 7, PM_REMOVE));
    EXPECT_EQ(m.wParam, (WPARAM)ZYL_PUMP_LIMIT);
    EXPECT_FALSE(PeekMessageA(&m, w, WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
    DestroyWindow(w);
}

// The default error handler shows the error box: titled with the code's text, showing the
// message, system-modal on top; a real click on its button ends it.
TEST(ErrorBox, DefaultHandlerShowsTheBoxUntilItIsAnswered)
{
    BoxSeen seen;
    HANDLE helper = CreateThread(nullptr, 0, AnswerTheBox, &seen, 0, nullptr);
    ASSERT_NE(helper, nullptr);
    CxError::InstallErrorHandler(ZylDefaultErrorHandler);
    CxError e;
    e.ReportError(ERR_FOPEN, "Could not open %s", "C:\\missing.dat");
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    WaitForSingleObject(helper, 180000);
    CloseHandle(helper);
    EXPECT_EQ(e.GetErrorCode(), ERR_FOPEN);
    ASSERT_TRUE(seen.found) << "no error box appeared";
    EXPECT_EQ(seen.caption, "Error opening file");
    EXPECT_EQ(seen.text, "Could not open C:\\missing.dat");
    EXPECT_TRUE(seen.exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(seen.closedByClick) << "the click on the button did not end the box";
    zyltest::ClearErrors();
}
