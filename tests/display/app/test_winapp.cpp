// The window application's window under Xvfb: its messages, key codes, timers, the spy,
// exceptions thrown by handlers, and its geometry on a 1024 x 768 desktop.
#include "winapp_fixture.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace winapptest;

namespace {

// Fixture that owns one RecorderApp. A test gets it from Make or builds it by hand when creation
// itself is under test. A test that deletes it must set app back to null, because TearDown
// releases and deletes whatever is left there.
class WindowTest : public ::testing::Test {
protected:
    // Creates the window hidden, in the order the application needs: construct, read the display
    // capabilities, then create. The ASSERT lines here return from Make alone, so after a failed
    // creation the calling test still runs on.
    void Make(unsigned long flags = ZYL_APP_FRAMED, long left = 0, long top = 0, long width = 640,
              long height = 480)
    {
        app = new RecorderApp(Description(left, top, width, height, flags));
        app->QueryDisplayCaps();
        // CxRect includes its right and bottom edges, hence the minus one: 640 x 480 at 0, 0
        // becomes 0, 0, 639, 479.
        CxRect r(left, top, left + width - 1, top + height - 1);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
        ASSERT_TRUE(app->HasWindow());
    }
    void TearDown() override
    {
        // Null when the test has already deleted its application, as GeometryVariants does after
        // each case.
        if (app) {
            app->Release();
            delete app;
        }
        // The thread's message queue outlives the window, so leftovers are taken out here before
        // the next test runs.
        Drain();
        zyltest::ClearErrors();
    }
    HWND Window() { return app->GetHWnd(); }
    // Posts the messages and dispatches them through the loop; returns the key events.
    std::vector<Event> Keys(std::initializer_list<MSG> messages)
    {
        // Start from an empty queue and an empty record, so the result holds nothing from window
        // creation or an earlier call.
        Drain();
        app->events.clear();
        for (const MSG& m : messages)
            PostMessageA(Window(), m.message, m.wParam, m.lParam);
        Pump(*app);
        return app->Only("down up");
    }

    RecorderApp* app = nullptr;
};

// The LPARAM of a key message: repeat count, scan code, and the ALT bit (bit 29).
LPARAM KeyParam(WPARAM vk, int repeat = 1, bool alt = false, bool up = false)
{
    // Repeat count in bits 0 to 15, scan code in bits 16 to 23; MapVirtualKeyA with type 0 turns
    // the virtual key into its scan code. A repeat of 3 gives a low word of 3.
    LPARAM l = (LPARAM)(repeat & 0xFFFF) | ((LPARAM)(MapVirtualKeyA((UINT)vk, 0) & 0xFF) << 16);
    if (alt)
        l |= (LPARAM)1 << 29;
    // A key-up message carries both the previous-state bit (30) and the transition bit (31).
    if (up)
        l |= ((LPARAM)1 << 30) | ((LPARAM)1 << 31);
    return l;
}

// Builds a message without a window; the callers take message, wParam and lParam from it and post
// them to the test window themselves.
MSG Msg(UINT message, WPARAM w, LPARAM l)
{
    MSG m;
    std::memset(&m, 0, sizeof(m));
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    return m;
}

} // namespace

// Checks the translation functions directly, without a window. Zero means the key has no library
// code, and such keys are expected to reach the application as characters instead.
TEST(KeyTranslation, TableOfTheLibraryKeys)
{
    struct Case {
        WPARAM vk;
        long code;
    } cases[] = {
        {VK_PAUSE, 19},   {VK_F1, 257},     {VK_F2, 258},     {VK_F4, 260},     {VK_F11, 267},
        {VK_F12, 268},    {VK_END, 270},    {VK_HOME, 271},   {VK_LEFT, 272},   {VK_RIGHT, 273},
        {VK_UP, 274},     {VK_DOWN, 275},   {VK_INSERT, 276}, {VK_DELETE, 277}, {VK_PRIOR, 278},
        {VK_NEXT, 279},   {VK_SCROLL, 280}, {'A', 0},         {'Q', 0},         {VK_ESCAPE, 0},
        {VK_RETURN, 0},   {VK_BACK, 0},     {VK_TAB, 0},      {VK_SPACE, 0},    {VK_F13, 0},
        {VK_SHIFT, 0},    {VK_NUMPAD5, 0},
    };
    for (const Case& c : cases) {
        // The third argument is the high word of the key message's LPARAM, so bit 29 there is bit
        // 13 here. For VK_F4 the plain code is 260 and with ALT it is 260 + 0x10000000.
        EXPECT_EQ(ZylTranslateKey(c.vk, 1, 0), c.code) << "vk " << c.vk;
        // The ALT bit (bit 13 of the high word) is added to translated keys only.
        EXPECT_EQ(ZylTranslateKey(c.vk, 1, KF_ALTDOWN), c.code ? c.code + 0x10000000 : 0) << "vk " << c.vk;
    }
    // Characters keep their own value as code; with ALT down the same 0x10000000 is added as for
    // keys.
    EXPECT_EQ(ZylTranslateChar('q', 1, 0), 'q');
    EXPECT_EQ(ZylTranslateChar('q', 1, KF_ALTDOWN), 'q' + 0x10000000);
    EXPECT_EQ(ZylTranslateChar(27, 1, 0x00FF), 27);   // other bits of the high word do nothing
}

// Posts real window messages, lets the loop dispatch them and compares the recorded key calls. An
// expected event is the call's name, the key code and the repeat count, so F12 with a count of 3
// must give one call and not three.
TEST_F(WindowTest, KeysThroughRealMessages)
{
    Make();
    struct Case {
        const char* name;
        std::vector<MSG> messages;
        std::vector<Event> expected;
    } cases[] = {
        {"F1", {Msg(WM_KEYDOWN, VK_F1, KeyParam(VK_F1))}, {{"down", 257, 1}}},
        {"F12 repeated", {Msg(WM_KEYDOWN, VK_F12, KeyParam(VK_F12, 3))}, {{"down", 268, 3}}},
        {"arrows",
         {Msg(WM_KEYDOWN, VK_LEFT, KeyParam(VK_LEFT)), Msg(WM_KEYDOWN, VK_RIGHT, KeyParam(VK_RIGHT)),
          Msg(WM_KEYDOWN, VK_UP, KeyParam(VK_UP)), Msg(WM_KEYDOWN, VK_DOWN, KeyParam(VK_DOWN))},
         {{"down", 272, 1}, {"down", 273, 1}, {"down", 274, 1}, {"down", 275, 1}}},
        {"F1 up", {Msg(WM_KEYUP, VK_F1, KeyParam(VK_F1, 1, false, true))}, {{"up", 257, 1}}},
        {"Alt+F4", {Msg(WM_SYSKEYDOWN, VK_F4, KeyParam(VK_F4, 1, true))}, {{"down", 260 + 0x10000000, 1}}},
        {"Alt+F4 up", {Msg(WM_SYSKEYUP, VK_F4, KeyParam(VK_F4, 1, true, true))}, {{"up", 260 + 0x10000000, 1}}},
        {"Alt+q", {Msg(WM_SYSCHAR, 'q', KeyParam('Q', 1, true))}, {{"down", 'q' + 0x10000000, 1}}},
        {"letter by WM_CHAR only", {Msg(WM_CHAR, 'a', KeyParam('A'))}, {{"down", 'a', 1}}},
        {"Escape, Enter, Backspace, Tab as characters",
         {Msg(WM_CHAR, 27, 1), Msg(WM_CHAR, 13, 1), Msg(WM_CHAR, 8, 1), Msg(WM_CHAR, 9, 1)},
         {{"down", 27, 1}, {"down", 13, 1}, {"down", 8, 1}, {"down", 9, 1}}},
        {"no key-up for untranslated keys",
         {Msg(WM_KEYUP, 'A', KeyParam('A', 1, false, true)), Msg(WM_KEYUP, VK_ESCAPE, KeyParam(VK_ESCAPE, 1, false, true)),
          Msg(WM_SYSKEYUP, 'Q', KeyParam('Q', 1, true, true))},
         {}},
    };
    // The cases share one window, so queue and record are emptied for each. EXPECT lets the
    // remaining cases run after a mismatch.
    for (const Case& c : cases) {
        Drain();
        app->events.clear();
        for (const MSG& m : c.messages)
            PostMessageA(Window(), m.message, m.wParam, m.lParam);
        Pump(*app);
        EXPECT_EQ(app->Only("down up"), c.expected) << c.name;
    }
    // The system was not asked to act on Alt+F4: the window is still there.
    EXPECT_TRUE(IsWindow(Window()));
    // The system's default handling of Alt+F4 ends in WM_CLOSE, which sets the quit flag (see
    // CloseQuitsAndPostsQuit). A clear flag shows that the key message was not passed on to it.
    EXPECT_FALSE(app->IsQuitting());
}

// Guards against a letter being reported twice, once for its key-down and once for its character.
TEST_F(WindowTest, KeyDownOfALetterArrivesOnlyAsItsCharacter)
{
    Make();
    // WM_KEYDOWN of a letter or of Escape gives no key call of its own; TranslateMessage in
    // the loop turns it into WM_CHAR, which does.
    std::vector<Event> got = Keys({Msg(WM_KEYDOWN, 'A', KeyParam('A'))});
    // The virtual key 'A' comes back as lower-case 'a', since TranslateMessage applies the
    // keyboard state and no Shift is down.
    EXPECT_EQ(got, (std::vector<Event>{{"down", 'a', 1}}));
    got = Keys({Msg(WM_KEYDOWN, VK_ESCAPE, KeyParam(VK_ESCAPE))});
    EXPECT_EQ(got, (std::vector<Event>{{"down", 27, 1}}));
    // Sent straight to the window (no translation) the key-down is silent.
    app->events.clear();
    // SendMessage calls the window procedure directly, past the queue and TranslateMessage, so no
    // WM_CHAR follows.
    SendMessageA(Window(), WM_KEYDOWN, 'A', KeyParam('A'));
    EXPECT_TRUE(app->Only("down up").empty());
}

// The handlers' calls are compared as one list, so an extra, missing or reordered call fails the
// test as much as a wrong value does.
TEST_F(WindowTest, MouseSizePaintAndUserMessages)
{
    Make();
    app->events.clear();
    SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    // The coordinates travel as 16-bit halves: -5 is packed as 0xFFFB and would read as 65531 if
    // the sign were dropped.
    SendMessageA(Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(-5, -7));   // signed 16-bit
    SendMessageA(Window(), WM_RBUTTONUP, 0, MAKELPARAM(639, 479));
    SendMessageA(Window(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(1, 2));
    SendMessageA(Window(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));         // minimised: none
    // A size with one side zero is not passed on either; of the three WM_SIZE messages just the
    // 640 x 480 one is expected below.
    SendMessageA(Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 0));
    SendMessageA(Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    SendMessageA(Window(), WM_USER, 5, 6);
    EXPECT_EQ(app->events, (std::vector<Event>{{"ldown", 10, 20},
                                               {"rdown", -5, -7},
                                               {"rup", 639, 479},
                                               {"rdbl", 1, 2},
                                               {"size", 640, 480},
                                               {"user", 5, 6}}));
    // A nonzero answer tells the system that the background is dealt with, so it does not erase
    // it.
    EXPECT_EQ(SendMessageA(Window(), WM_ERASEBKGND, 0, 0), 1);
    // A nonzero answer stops further processing, so the system does not set the class cursor over
    // the client area.
    EXPECT_EQ(SendMessageA(Window(), WM_SETCURSOR, (WPARAM)Window(), HTCLIENT), 1);
    EXPECT_EQ(SendMessageA(Window(), WM_NCACTIVATE, 0, 0), 1);   // no DirectDraw: allowed

    // A paint request: the rectangle arrives inclusive; an empty one calls nothing.
    ShowWindow(Window(), SW_SHOWNORMAL);
    // Showing the window causes a paint of its own; it is taken here, before the record is
    // cleared, so that the single paint counted below belongs to the small rectangle.
    Pump(*app);
    app->events.clear();
    // The system's rectangle excludes its right and bottom edges: 15 - 5 = 10 wide and 26 - 6 = 20
    // high, the two numbers expected in the paint event.
    RECT r = {5, 6, 15, 26};
    ::InvalidateRect(Window(), &r, FALSE);
    Pump(*app);
    std::vector<Event> paints = app->Only("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0], (Event{"paint", 10, 20}));
    // The handler must leave the update region empty; otherwise the system would keep producing
    // WM_PAINT for it.
    EXPECT_FALSE(GetUpdateRect(Window(), nullptr, FALSE));
}

// With ZYL_APP_RIGHTISLEFT the three right-button messages arrive as left-button calls and no
// right-button call is made beside them. Without the flag they stay right-button calls, as the
// test above expects.
TEST_F(WindowTest, RightButtonActsAsLeftWithFlag)
{
    Make(ZYL_APP_FRAMED | ZYL_APP_RIGHTISLEFT);
    app->events.clear();
    SendMessageA(Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
    SendMessageA(Window(), WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
    SendMessageA(Window(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(app->events, (std::vector<Event>{{"ldown", 3, 4}, {"lup", 3, 4}, {"ldbl", 3, 4}}));
}

namespace {
// Shared by the two timer procedures, which are plain functions without a fixture; the test must
// clear it first.
std::vector<std::pair<long, CxWindowApp*>> s_timerCalls;
void RegisteredTimer(long id, CxWindowApp* app) { s_timerCalls.push_back({id, app}); }
// Records the negated id, so an unwanted call would show which procedure was run: -9 for message
// 9.
void UnregisteredTimer(long id, CxWindowApp* app) { s_timerCalls.push_back({-id, app}); }
} // namespace

// The LPARAM of WM_TIMER may carry a procedure's address, and a message can come from elsewhere.
// The application therefore has to look the address up among its registered procedures before
// calling it.
TEST_F(WindowTest, TimerCallsOnlyRegisteredProcedures)
{
    Make();
    s_timerCalls.clear();
    app->events.clear();
    app->AddTimerProc(RegisteredTimer);
    // Without an address the timer goes to the application's own handler, giving the event with id
    // 7.
    SendMessageA(Window(), WM_TIMER, 7, 0);
    SendMessageA(Window(), WM_TIMER, 8, (LPARAM)RegisteredTimer);
    // Addresses that came with the message from elsewhere are never called.
    SendMessageA(Window(), WM_TIMER, 9, (LPARAM)UnregisteredTimer);
    SendMessageA(Window(), WM_TIMER, 10, (LPARAM)0x12345678);
    app->RemoveTimerProc(RegisteredTimer);
    // Removal takes effect at once: the same address that was called for id 8 is now ignored.
    SendMessageA(Window(), WM_TIMER, 11, (LPARAM)RegisteredTimer);
    // Ids 9, 10 and 11 must be dropped altogether; an unknown address does not fall back to the
    // application's timer handler.
    EXPECT_EQ(app->Only("timer"), (std::vector<Event>{{"timer", 7, 0}}));
    ASSERT_EQ(s_timerCalls.size(), 1u);
    EXPECT_EQ(s_timerCalls[0].first, 8);
    EXPECT_EQ(s_timerCalls[0].second, app);
}

TEST_F(WindowTest, CloseQuitsAndPostsQuit)
{
    Make();
    // Any WM_QUIT found below must come from this close, not from something queued earlier.
    Drain();
    SendMessageA(Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_TRUE(IsWindow(Window()));   // the window is not destroyed by the system
    MSG m;
    // The window filter is null because WM_QUIT belongs to the thread and not to a window.
    // PM_REMOVE also keeps it from ending a later test's loop.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
}

// A C++ exception must not unwind through the system's dispatch code. The window procedure holds
// it as pending, and ProcessMessages throws it again once the dispatch has returned.
TEST_F(WindowTest, HandlerExceptionIsRethrownAfterDispatch)
{
    Make();
    app->onKey = [](long key) {
        if (key == ZYL_KEY_F1)
            throw std::runtime_error("from the handler");
    };
    Drain();
    PostMessageA(Window(), WM_KEYDOWN, VK_F1, KeyParam(VK_F1));
    // Other messages may be queued ahead of the key, so up to 50 turns are allowed; the loop ends
    // with the turn that throws.
    EXPECT_THROW(
        {
            for (int i = 0; i < 50; ++i)
                app->ProcessMessages(0);
        },
        std::runtime_error);
    // Throwing it again also clears the pending exception, so the next turn does not raise it a
    // second time.
    EXPECT_FALSE(CxWindowApp::HasPendingException());

    // A message sent by the system (here by SendMessage) keeps it for the caller.
    app->onKey = [](long) { throw 7; };
    SendMessageA(Window(), WM_CHAR, 'x', 1);
    EXPECT_TRUE(CxWindowApp::HasPendingException());
    EXPECT_THROW(CxWindowApp::RethrowPendingException(), int);
    // With nothing pending the call does nothing, so it may be made unconditionally after a
    // dispatch.
    EXPECT_NO_THROW(CxWindowApp::RethrowPendingException());
}

// Names come back padded with spaces to 26 characters for the log's columns. Numbers without a
// name, such as 0x0004 or 0xC123, answer WM_NULL.
TEST(MessageSpy, NamesOfTheTable)
{
    struct Case {
        UINT msg;
        const char* name;
    } cases[] = {
        {0x0000, "WM_NULL"},         {0x0001, "WM_CREATE"},        {0x000F, "WM_PAINT"},
        {0x001A, "WM_WININICHANGE"}, {0x010F, "WM_IME_COMPOSITION"}, {0x0050, "WM_INPUTLANGCHANGEREQUEST"},
        {0x0100, "WM_KEYDOWN"},      {0x0113, "WM_TIMER"},         {0x0218, "WM_POWERBROADCAST"},
        {0x0138, "WM_CTLCOLORSTATIC"}, {0x00A9, "WM_NCMBUTTONDBLCLK"}, {0x0004, "WM_NULL"},
        {0x0400, "WM_NULL"},         {0x0217, "WM_NULL"},          {0xC123, "WM_NULL"},
    };
    for (const Case& c : cases) {
        std::string name = ZylGetMessageName(c.msg);
        EXPECT_EQ(name.size(), 26u) << c.name;
        // Padding first and cutting afterwards gives the fixed width: the 7 characters of WM_NULL
        // are followed by 19 spaces.
        EXPECT_EQ(name, (std::string(c.name) + std::string(26, ' ')).substr(0, 26)) << std::hex << c.msg;
    }
    // All 135 names are distinct message numbers or the two known aliases.
    int known = 0;
    // rfind with position 0 tests the start of the name only. The loop counts the numbers up to
    // 0x218 that answer with something other than WM_NULL.
    for (UINT m = 0; m <= 0x218; ++m)
        if (std::string(ZylGetMessageName(m)).rfind("WM_NULL ", 0) != 0)
            ++known;
    // 132 numbers. An alias shares its number with another name and so adds none; a change to the
    // name table has to change this sum too.
    EXPECT_EQ(known, 135 - 1 - 2);   // without WM_NULL itself and the two aliases
}

// Switches message logging on for a few messages to two windows, then checks the lines written and
// that logging stops with the switch.
TEST_F(WindowTest, SpyLogsEveryMessageOfEveryWindow)
{
    Make();
    zyltest::CapturedLog log(4);
    log.Options()->m_bShowMessages = 1;
    SendMessageA(Window(), WM_USER, 0x12, 0x34);
    // A number without a name is still logged, under WM_NULL like WM_USER above.
    SendMessageA(Window(), 0x7777, 1, 2);
    // Another window of the class: logged, then answered by the system.
    HWND other = CreateWindowExA(0, "ZylWindowParent", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    LRESULT length = SendMessageA(other, WM_GETTEXTLENGTH, 0, 0);
    // Switched off before the second window is destroyed, so the messages of its destruction are
    // not logged.
    log.Options()->m_bShowMessages = 0;
    DestroyWindow(other);
    // The length of the title "other": logging has not replaced the normal answer.
    EXPECT_EQ(length, 5);

    // Builds the expected line; %-26s gives the name the same padding that ZylGetMessageName
    // applies.
    auto line = [](HWND w, const char* name, unsigned long long wp, unsigned long long lp) {
        char b[200];
        std::snprintf(b, sizeof(b), "Info: HWND1: " ZYL_PTRFMT ", MSG: %-26s (" ZYL_PTRFMT ", " ZYL_PTRFMT ")",
                      ZYL_PTRARG(w), name, ZYL_PTRARG(wp), ZYL_PTRARG(lp));
        return std::string(b);
    };
    std::vector<std::string> lines = log.Lines();
    // Searches for a whole line anywhere in the log, since creating the second window logs
    // messages of its own in between.
    auto has = [&](const std::string& l) {
        for (const std::string& s : lines)
            if (s == l)
                return true;
        return false;
    };
    EXPECT_TRUE(has(line(Window(), "WM_NULL", 0x12, 0x34))) << line(Window(), "WM_NULL", 0x12, 0x34);
    EXPECT_TRUE(has(line(Window(), "WM_NULL", 1, 2)));
    EXPECT_TRUE(has(line(other, "WM_GETTEXTLENGTH", 0, 0)));
    // With the switch off, nothing more.
    size_t before = log.Lines().size();
    SendMessageA(Window(), WM_USER, 0, 0);
    EXPECT_EQ(log.Lines().size(), before);
}

// ---------------------------------------------------------------------------------------
// Geometry on the 1024 x 768 desktop

namespace {
// Total width and height that a fixed frame adds around the client area: a border on both sides,
// and the caption on top. Taken from the system, because themes differ.
long FrameW() { return 2 * GetSystemMetrics(SM_CXFIXEDFRAME); }
long FrameH() { return 2 * GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION); }

// A client area in screen coordinates, with its width and height as counts of pixels rather than
// inclusive edges.
struct Client {
    long x, y, w, h;
};
// Asks the system itself for the client area, as an independent check on the rectangles the
// application keeps.
Client SystemClient(HWND w)
{
    RECT c;
    ::GetClientRect(w, &c);
    POINT o = {0, 0};
    ::ClientToScreen(w, &o);
    return {o.x, o.y, c.right - c.left, c.bottom - c.top};
}
} // namespace

// The requested 640 x 480 is the size of the client area, with the frame added outside it. The
// application keeps its window rectangle in screen coordinates and its client rectangle relative
// to the window's corner.
TEST_F(WindowTest, FramedWindowHasExactClientArea)
{
    Make(ZYL_APP_FRAMED);
    // The geometry tests have the desktop size in their expected numbers, so another screen would
    // make them fail for no fault of the window code.
    ASSERT_EQ(app->GetScreenWidth(), 1024) << "runs on the 1024 x 768 screen";
    CxRect w = app->GetWindowRect();
    CxRect c = app->GetClientRect();
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    // Inclusive edges again, so the width is right - left + 1.
    EXPECT_EQ(w.right - w.left + 1, 640 + FrameW());
    EXPECT_EQ(w.bottom - w.top + 1, 480 + FrameH());
    // The client area sits at the frame offsets, as the cursor module reads them.
    EXPECT_EQ(c.left, GetSystemMetrics(SM_CXFIXEDFRAME));
    EXPECT_EQ(c.top, GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 480);
    Client s = SystemClient(Window());
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    EXPECT_EQ(s.x, w.left + c.left);
    EXPECT_EQ(s.y, w.top + c.top);
    LONG style = GetWindowLongA(Window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    char cls[64];
    GetClassNameA(Window(), cls, sizeof(cls));
    EXPECT_STREQ(cls, "ZylWindowParent");
    char title[64];
    GetWindowTextA(Window(), title, sizeof(title));
    EXPECT_STREQ(title, "Zyl Test Window");
}

// Runs one window after another through the flags that change style or position. A window as large
// as the desktop is expected to become a popup although the framed flag is set.
TEST_F(WindowTest, GeometryVariants)
{
    struct Case {
        const char* name;
        unsigned long flags;
        long left, top, width, height;
        DWORD styleBits;       // expected among the style
        long windowLeft, windowTop;
    } cases[] = {
        {"overlapped", ZYL_APP_FRAMED | ZYL_APP_OVERLAPPED, 0, 0, 640, 480, WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0},
        {"centred", ZYL_APP_FRAMED | ZYL_APP_CENTERED, 0, 0, 640, 480, WS_CAPTION, (1024 - 640 - 6) / 2,
         (768 - 480 - 25) / 2},
        {"elsewhere", ZYL_APP_FRAMED, 100, 50, 320, 240, WS_CAPTION, 100, 50},
        {"popup", 0, 30, 40, 320, 240, WS_POPUP, 30, 40},
        {"desktop-sized stays a popup", ZYL_APP_FRAMED, 0, 0, 1024, 768, WS_POPUP, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Make(k.flags, k.left, k.top, k.width, k.height);
        DWORD style = (DWORD)GetWindowLongA(Window(), GWL_STYLE);
        // Checks that the listed bits are present and leaves other style bits open.
        EXPECT_EQ(style & k.styleBits, k.styleBits);
        Client s = SystemClient(Window());
        EXPECT_EQ(s.w, k.width);
        EXPECT_EQ(s.h, k.height);
        CxRect w = app->GetWindowRect();
        CxRect c = app->GetClientRect();
        if (std::string(k.name) == "centred") {
            // Centring at creation counts the frame. With a frame of 6 x 25 the corner is at (1024
            // - 646) / 2 = 189 and (768 - 505) / 2 = 131.
            EXPECT_EQ(w.left, (1024 - (640 + FrameW())) / 2);
            EXPECT_EQ(w.top, (768 - (480 + FrameH())) / 2);
        } else {
            EXPECT_EQ(w.left, k.windowLeft);
            EXPECT_EQ(w.top, k.windowTop);
        }
        // Window position plus client offset is where the client area really is.
        EXPECT_EQ(w.left + c.left, s.x);
        EXPECT_EQ(w.top + c.top, s.y);
        EXPECT_EQ(c.right - c.left + 1, k.width);
        EXPECT_EQ(c.bottom - c.top + 1, k.height);
        // Make overwrites the pointer, so the old application has to go first; null afterwards
        // keeps TearDown from deleting it twice.
        app->Release();
        delete app;
        app = nullptr;
    }
}

// After each kind of move the stored rectangles must still agree with what the system reports, and
// a plain move must not change the client size.
TEST_F(WindowTest, MovingKeepsTheClientArea)
{
    Make(ZYL_APP_FRAMED);
    app->MoveTo(200, 100);
    Client s = SystemClient(Window());
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    EXPECT_EQ(app->GetWindowRect().left, 200);
    EXPECT_EQ(app->GetWindowRect().top, 100);
    EXPECT_EQ(app->GetWindowRect().left + app->GetClientRect().left, s.x);

    app->CenterWindow();
    s = SystemClient(Window());
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    // CenterWindow places the corner by the client size without the frame: 192 and 144, not the
    // 189 and 131 of a window centred at creation.
    EXPECT_EQ(app->GetWindowRect().left, (1024 - 640) / 2);
    EXPECT_EQ(app->GetWindowRect().top, (768 - 480) / 2);

    // The rectangle mixes two meanings: its corner becomes the window's position, while its
    // inclusive size, 320 x 240, becomes that of the client area.
    app->SetWindowRect(CxRect(10, 20, 10 + 319, 20 + 239), 8);
    s = SystemClient(Window());
    EXPECT_EQ(s.w, 320);
    EXPECT_EQ(s.h, 240);
    EXPECT_EQ(app->GetWidth(), 320);
    EXPECT_EQ(app->GetHeight(), 240);
    EXPECT_EQ(app->GetWindowRect().left, 10);
    EXPECT_EQ(app->GetWindowRect().top, 20);
    EXPECT_EQ(app->GetWindowRect().left + app->GetClientRect().left, s.x);
    EXPECT_EQ(app->GetWindowRect().top + app->GetClientRect().top, s.y);
}

// With the FullScreen key the window fills the desktop, yet the application's own size and its
// screen surface stay at the requested 640 x 480.
TEST_F(WindowTest, FullScreenOptionCoversTheDesktop)
{
    std::string ini = WindowsDir() + "\\winapptest.ini";
    // Has to exist before Make, which reads the option while setting up the application.
    zyltest::WriteFile(ini, "[App]\r\nFullScreen=1\r\n");
    Make(ZYL_APP_FRAMED);
    // Removed before the checks, so that a failing one cannot leave the file behind and turn later
    // tests' windows full screen.
    zyltest::RemoveFile(ini);
    // Make was given the framed flag alone, so this bit can only come from the file.
    EXPECT_TRUE(app->GetFlags() & ZYL_APP_FULLSCREEN);
    Client s = SystemClient(Window());
    EXPECT_EQ(s.w, 1024);
    EXPECT_EQ(s.h, 768);
    // The screen is made at the requested size at the top-left of the client area.
    EXPECT_EQ(app->GetClientRect().left, 0);
    EXPECT_EQ(app->GetClientRect().top, 0);
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 480);
    // Shown (and sized by the system), it keeps the application's size for its screen.
    app->ShowAppWindow();
    Pump(*app);
    // Repeats the system's size message with the desktop's size, which must not overwrite the size
    // kept for the screen.
    SendMessageA(Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 480);
    ASSERT_NE(app->GetScreen(), nullptr);
    EXPECT_EQ(app->GetScreen()->GetSurface()->GetWidth(), 640);
    EXPECT_EQ(app->GetScreen()->GetSurface()->GetHeight(), 480);
}

// A second creation on the same application destroys the old window first, so a handle kept from
// before is no longer valid.
TEST_F(WindowTest, SecondCreateReplacesTheWindow)
{
    Make(ZYL_APP_FRAMED);
    HWND first = Window();
    CxRect r(0, 0, 319, 239);
    ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(Window()));
    EXPECT_EQ(SystemClient(Window()).w, 320);
}

TEST_F(WindowTest, ThinHelpersOnTheWindow)
{
    // Away from the desktop's corner, so that a coordinate conversion that left out the window's
    // position would show.
    Make(ZYL_APP_FRAMED, 50, 40);
    EXPECT_FALSE(app->IsVisible());
    EXPECT_TRUE(app->IsEnabled());
    app->ShowAppWindow();
    Pump(*app);
    EXPECT_TRUE(app->IsVisible());

    // Inclusive rectangles become the system's exclusive ones.
    app->ValidateRect(nullptr);
    // 10 x 20 pixels with inclusive edges; the system must see right 15 and bottom 26, one past
    // each edge.
    CxRect r(5, 6, 14, 25);
    app->InvalidateRect(&r);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(Window(), &u, FALSE));
    EXPECT_EQ(u.left, 5);
    EXPECT_EQ(u.top, 6);
    EXPECT_EQ(u.right, 15);
    EXPECT_EQ(u.bottom, 26);
    app->ValidateRect(&r);
    EXPECT_FALSE(GetUpdateRect(Window(), nullptr, FALSE));

    // Flushing drops every pending message of the window and answers the paint requests.
    app->events.clear();
    app->InvalidateRect(nullptr);
    PostMessageA(Window(), WM_USER, 1, 2);
    app->FlushPaintMessages();
    EXPECT_FALSE(GetUpdateRect(Window(), nullptr, FALSE));
    MSG m;
    // PM_NOREMOVE just looks: the posted WM_USER must be gone from the queue already.
    EXPECT_FALSE(PeekMessageA(&m, Window(), 0, 0, PM_NOREMOVE));
    Pump(*app);
    // Pumping afterwards shows that the messages were thrown away and not merely delayed: neither
    // handler was called.
    EXPECT_TRUE(app->Only("user paint").empty());

    CxPoint p(0, 0);
    app->ClientToScreen(p);
    EXPECT_EQ(p.x, app->GetWindowRect().left + app->GetClientRect().left);
    EXPECT_EQ(p.y, app->GetWindowRect().top + app->GetClientRect().top);
    // Converting back must give the starting point again, so the two directions use the same
    // offsets.
    app->ScreenToClient(p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);

    app->CaptureMouse();
    EXPECT_EQ(GetCapture(), Window());
    EXPECT_TRUE(app->IsMouseCaptured());
    app->ReleaseMouse();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(app->IsMouseCaptured());
    HDC dc = app->GetDC();
    EXPECT_NE(dc, nullptr);
    app->ReleaseDC(dc);
}

namespace {
// Fails the next request and its one retry, then serves again (the recording handler
// itself allocates).
int s_nFailures = 0;
// Counts s_nFailures down to zero, returning null each time, and then passes requests to malloc.
// With 2 set, the first two requests fail and the third succeeds.
void* FailingAllocator(size_t n)
{
    if (s_nFailures > 0) {
        --s_nFailures;
        return nullptr;
    }
    return std::malloc(n);
}

// Looks for one exact pair of code and text among the recorded errors, so further reports beside
// it do not matter.
bool HasError(ERROR_CODE code, const std::string& text)
{
    for (const zyltest::ReportedError& e : zyltest::Errors())
        if (e.code == code && e.text == text)
            return true;
    return false;
}
} // namespace

// Lets the palette and then the screen fail to allocate. The refusals strike the first requests
// made after the allocator is set, so an allocation added earlier in either call would use them up
// and change the outcome.
TEST_F(WindowTest, AllocationFailuresAreReported)
{
    // Built by hand because Make expects creation to succeed, and because the application itself
    // must be allocated before the failures begin.
    app = new RecorderApp(Description(0, 0, 320, 240, ZYL_APP_FRAMED));
    app->QueryDisplayCaps();
    zyltest::ClearErrors();
    CxRect r(0, 0, 319, 239);
    s_nFailures = 2;
    ZylSetSystemAllocator(FailingAllocator);
    ERROR_CODE code = app->CreateAppWindow(r);
    // Back to the default allocator before anything is checked, so the shortage covers the one
    // call under test.
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(code, ERR_UNKNOWN);
    EXPECT_TRUE(HasError(ERR_UNKNOWN, "Could not allocate a new CxPalette"));
    // The window is made all the same, without a palette.
    EXPECT_TRUE(app->HasWindow());
    EXPECT_EQ(app->GetPalette(), nullptr);

    // A recorded error makes CreateScreen return that error at once, so it must be cleared for the
    // second allocation to be tried at all.
    app->ClearError();
    zyltest::ClearErrors();
    s_nFailures = 2;
    ZylSetSystemAllocator(FailingAllocator);
    code = app->CreateScreen(320, 240, 8);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(code, ERR_MEMORY);
    EXPECT_TRUE(HasError(ERR_MEMORY, "Could not create a CxScreenSurface"));
    EXPECT_EQ(app->GetScreen(), nullptr);
    app->ClearError();
}

// Makes creation fail by taking away the window class the library registered, then checks the
// report and puts the class back.
TEST_F(WindowTest, WindowThatCannotBeCreated)
{
    Make();   // the classes are registered by now
    // The system refuses to unregister a class while a window of it exists, so the first
    // application goes before that.
    app->Release();
    delete app;
    app = nullptr;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc;
    // Keeps the class's description, from which it is registered again at the end.
    ASSERT_TRUE(GetClassInfoA(instance, "ZylWindowParent", &wc));
    ASSERT_TRUE(UnregisterClassA("ZylWindowParent", instance));

    app = new RecorderApp(Description(0, 0, 320, 240, ZYL_APP_FRAMED));
    app->QueryDisplayCaps();
    zyltest::ClearErrors();
    CxRect r(0, 0, 319, 239);
    EXPECT_EQ(app->CreateAppWindow(r), ERR_UNKNOWN);
    EXPECT_TRUE(HasError(ERR_UNKNOWN, "Unable to CreateWindow(Zyl Test Window)"));
    EXPECT_FALSE(app->HasWindow());
    EXPECT_EQ(app->ShowAppWindow(), ERR_UNKNOWN);   // nothing to show while the error stands
    EXPECT_EQ(app->GetScreen(), nullptr);
    app->ClearError();

    // The name is set explicitly, so that registration does not depend on what the query left in
    // this field.
    wc.lpszClassName = "ZylWindowParent";
    // Later tests in the same process need the class for their own windows, and creating a window
    // did not register it again above.
    ASSERT_TRUE(RegisterClassA(&wc));
}
