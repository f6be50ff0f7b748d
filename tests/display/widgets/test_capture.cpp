// The mouse capture of the application window, driven with real X input under Xvfb: a press
// made in the window is followed out of it to its release, a capture lost to the system ends
// the press as a release outside, the program's own capture lasts through every click and
// ReleaseMouse ends only that one, a press ended for a modal loop is released outside once,
// and the widgets end their presses accordingly, with or without the program's capture.
#include "modal_fixture.h"
#include "widget_fixture.h"
#include "cxbutton.h"
#include "cxscroll.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char* const TITLE = "Zyl Capture Test";
// The window stands away from the desktop's edges (1024 x 768), so that the pointer can
// leave it on every side; its client area is 640 x 480.
const long WINDOW_LEFT = 150;
const long WINDOW_TOP = 100;

// Real X input played on a thread of its own while the main thread runs the application.
class XDriver {
public:
    explicit XDriver(CxWindowApp* app) : m_pApp(app) {}
    // A client point of the window as an X screen point, for xdotool.
    std::string At(long x, long y)
    {
        CxPoint p(x, y);
        m_pApp->ClientToScreen(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Plays one xdotool command line while the application runs, then runs it on until the
    // window has taken what the input caused: until `until` holds (20 s at most: a busy
    // machine delivers X input late), and 50 ms more for anything that would follow it.
    void Play(const std::string& command, std::function<bool()> until)
    {
        modaltest::XScript x;
        ASSERT_TRUE(x.Start({command})) << command;
        DWORD start = GetTickCount();
        while (!x.Done() && GetTickCount() - start < 30000)
            Frame();
        x.Wait();
        RunFor(50, until);
    }
    void RunFor(DWORD ms, std::function<bool()> until = nullptr)
    {
        DWORD start = GetTickCount();
        while (until && !until() && GetTickCount() - start < 20000)
            Frame();
        start = GetTickCount();
        while (GetTickCount() - start < ms)
            Frame();
    }
    void Frame()
    {
        m_pApp->ProcessMessages(0);
        Sleep(1);
    }

private:
    CxWindowApp* m_pApp;
};

// A window of the same thread that can take the capture away.
class OtherWindow {
public:
    OtherWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZylCaptureTestOther";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowExA(0, wc.lpszClassName, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    ~OtherWindow()
    {
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        DestroyWindow(m_hWnd);
    }
    HWND Get() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

// The ways a capture is lost to the system while a press is held.
enum Loss { ANOTHER_WINDOW_TAKES_IT, RELEASED_BY_SOMEONE_ELSE, CANCEL_MODE };

const char* LossName(Loss loss)
{
    static const char* names[] = {"another window takes it", "ReleaseCapture elsewhere", "WM_CANCELMODE"};
    return names[loss];
}

void LoseCapture(Loss loss, HWND window, OtherWindow& other)
{
    switch (loss) {
    case ANOTHER_WINDOW_TAKES_IT: SetCapture(other.Get()); break;
    case RELEASED_BY_SOMEONE_ELSE: ReleaseCapture(); break;
    case CANCEL_MODE: SendMessageA(window, WM_CANCELMODE, 0, 0); break;
    }
}

// ---------------------------------------------------------------------------------------
// The window application alone: what its handlers receive.

class WindowCaptureTest : public ::testing::Test {
protected:
    void Make(unsigned long flags)
    {
        app = new winapptest::RecorderApp(
            winapptest::Description(WINDOW_LEFT, WINDOW_TOP, 640, 480, ZYL_APP_FRAMED | flags, "capturetest.ini"));
        app->QueryDisplayCaps();
        CxRect r(WINDOW_LEFT, WINDOW_TOP, WINDOW_LEFT + 639, WINDOW_TOP + 479);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
        ShowWindow(app->GetHWnd(), SW_SHOWNORMAL);
        x = new XDriver(app);
        x->RunFor(200);
        app->events.clear();
    }
    void TearDown() override
    {
        delete x;
        if (app) {
            app->Release();
            delete app;
        }
        winapptest::Drain();
        zyltest::ClearErrors();
    }
    winapptest::RecorderApp* app = nullptr;
    XDriver* x = nullptr;
};

} // namespace

TEST_F(WindowCaptureTest, APressIsFollowedOutOfTheWindowToItsRelease)
{
    struct Case {
        const char* name;
        unsigned long flags;
        int xbutton;
        unsigned long held;
        const char* down;
        const char* up;
    } cases[] = {
        {"left button", 0, 1, MK_LBUTTON, "ldown", "lup"},
        {"right button", 0, 3, MK_RBUTTON, "rdown", "rup"},
        {"right button acting as the left one", ZYL_APP_RIGHTISLEFT, 3, MK_RBUTTON, "ldown", "lup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.flags);
        const std::string button = std::to_string(c.xbutton);
        x->Play("mousemove " + x->At(100, 100) + " mousedown " + button,
                [&]() { return app->GetHeldButtons() == c.held; });
        EXPECT_EQ(GetCapture(), app->GetHWnd());
        EXPECT_TRUE(app->IsMouseCaptured());
        EXPECT_EQ(app->GetHeldButtons(), c.held);

        // Out of the window on the right, then released below it and to its left.
        x->Play("mousemove " + x->At(700, 50) + " sleep 0.1 mousemove " + x->At(-60, 530) + " sleep 0.1 mouseup " +
                    button,
                [&]() { return !app->Only(c.up).empty(); });
        EXPECT_EQ(app->Only("ldown lup rdown rup"),
                  (std::vector<winapptest::Event>{{c.down, 100, 100}, {c.up, -60, 530}}));
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        TearDown();
        app = nullptr;
        x = nullptr;
    }
}

TEST_F(WindowCaptureTest, ACaptureLostToTheSystemEndsThePressAsAReleaseOutside)
{
    for (Loss loss : {ANOTHER_WINDOW_TAKES_IT, RELEASED_BY_SOMEONE_ELSE, CANCEL_MODE}) {
        SCOPED_TRACE(LossName(loss));
        Make(0);
        OtherWindow other;
        x->Play("mousemove " + x->At(200, 150) + " mousedown 1", [&]() { return app->GetHeldButtons() != 0; });
        ASSERT_EQ(GetCapture(), app->GetHWnd());
        app->events.clear();
        LoseCapture(loss, app->GetHWnd(), other);
        EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{{"lup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD}}));
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        // Whoever has the capture now keeps it: the release of the press took nothing away.
        EXPECT_EQ(GetCapture(), loss == ANOTHER_WINDOW_TAKES_IT ? other.Get() : (HWND) nullptr);
        if (GetCapture() == other.Get())
            ReleaseCapture();
        // The real release comes later, over the window, and takes no capture of its own.
        x->Play("mouseup 1", [&]() { return app->Only("lup").size() == 2; });
        EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{
                                            {"lup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD}, {"lup", 200, 150}}));
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
        TearDown();
        app = nullptr;
        x = nullptr;
    }
}

TEST_F(WindowCaptureTest, ReleaseMouseEndsOnlyTheProgramsOwnCapture)
{
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "with the program's own capture" : "the capture of the press alone");
        Make(0);
        if (own)
            app->CaptureMouse();
        x->Play("mousemove " + x->At(200, 150) + " mousedown 1", [&]() { return app->GetHeldButtons() != 0; });
        ASSERT_TRUE(app->IsMouseCaptured());
        app->events.clear();
        // The program ends its own mode during a press: its capture goes, the press keeps the
        // one it took, and nothing is released for it.
        app->ReleaseMouse();
        EXPECT_FALSE(app->HasProgramCapture());
        EXPECT_EQ(GetCapture(), app->GetHWnd());
        EXPECT_TRUE(app->IsMouseCaptured());
        EXPECT_EQ(app->GetHeldButtons(), (unsigned long)MK_LBUTTON);
        EXPECT_TRUE(app->Only("lup rup").empty());
        // Released outside the window: the release still arrives, where it was made, and the
        // capture ends with it.
        x->Play("mousemove " + x->At(700, 50) + " sleep 0.1 mouseup 1", [&]() { return !app->Only("lup").empty(); });
        EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{{"lup", 700, 50}}));
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
        EXPECT_EQ(app->GetHeldButtons(), 0ul);

        // Another window's capture is not the window's to end.
        {
            OtherWindow other;
            SetCapture(other.Get());
            app->ReleaseMouse();
            EXPECT_EQ(GetCapture(), other.Get());
            ReleaseCapture();
        }

        // The window destroyed during a press takes the press and every capture with it, with
        // nothing released (no handler runs for a window that goes).
        if (own)
            app->CaptureMouse();
        x->Play("mousemove " + x->At(200, 150) + " mousedown 1", [&]() { return app->GetHeldButtons() != 0; });
        app->events.clear();
        app->Release();
        EXPECT_TRUE(app->Only("lup rup").empty());
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_FALSE(app->HasProgramCapture());
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
        // The X button up again, for the next case (nothing of the window sees it).
        x->Play("mouseup 1", []() { return true; });
        EXPECT_TRUE(app->Only("lup rup").empty());
        TearDown();
        app = nullptr;
        x = nullptr;
    }
}

TEST_F(WindowCaptureTest, TwoHeldButtonsAreEachFollowedToTheirRelease)
{
    // Released outside the window one after the other: each release arrives where it was
    // made, and the capture ends with the last.
    Make(0);
    x->Play("mousemove " + x->At(200, 150) + " mousedown 1 mousedown 3",
            [&]() { return app->GetHeldButtons() == (MK_LBUTTON | MK_RBUTTON); });
    x->Play("mousemove " + x->At(700, 50) + " sleep 0.1 mouseup 3", [&]() { return !app->Only("rup").empty(); });
    EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{{"rup", 700, 50}}));
    EXPECT_TRUE(app->IsMouseCaptured());
    EXPECT_EQ(app->GetHeldButtons(), (unsigned long)MK_LBUTTON);
    x->Play("mousemove " + x->At(-60, 530) + " sleep 0.1 mouseup 1", [&]() { return !app->Only("lup").empty(); });
    EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{{"rup", 700, 50}, {"lup", -60, 530}}));
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);

    // A capture lost with both held ends both, the left one first.
    x->Play("mousemove " + x->At(200, 150) + " mousedown 1 mousedown 3",
            [&]() { return app->GetHeldButtons() == (MK_LBUTTON | MK_RBUTTON); });
    app->events.clear();
    OtherWindow other;
    SetCapture(other.Get());
    EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{{"lup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD},
                                                                     {"rup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD}}));
    EXPECT_EQ(app->GetHeldButtons(), 0ul);
    ReleaseCapture();
    x->Play("mouseup 3 mouseup 1", [&]() { return app->Only("lup rup").size() == 4; });
}

TEST_F(WindowCaptureTest, TheProgramsOwnCaptureOutlastsEveryClick)
{
    Make(0);
    app->CaptureMouse();
    ASSERT_EQ(GetCapture(), app->GetHWnd());
    EXPECT_TRUE(app->IsMouseCaptured());
    EXPECT_TRUE(app->HasProgramCapture());
    struct Case {
        const char* name;
        int xbutton;
        const char* up;
    } cases[] = {{"left button", 1, "lup"}, {"right button", 3, "rup"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->events.clear();
        const std::string button = std::to_string(c.xbutton);
        // A click in the window.
        x->Play("mousemove " + x->At(200, 150) + " sleep 0.1 click " + button,
                [&]() { return app->Only(c.up).size() == 1; });
        EXPECT_EQ(GetCapture(), app->GetHWnd());
        EXPECT_TRUE(app->IsMouseCaptured());
        EXPECT_TRUE(app->HasProgramCapture());
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        // A press released outside the window: the release still arrives, where it was made.
        x->Play("mousedown " + button, [&]() { return app->GetHeldButtons() != 0; });
        x->Play("mousemove " + x->At(700, 50) + " sleep 0.1 mouseup " + button,
                [&]() { return app->Only(c.up).size() == 2; });
        ASSERT_EQ(app->Only(c.up).size(), 2u);
        EXPECT_EQ(app->Only(c.up)[1], (winapptest::Event{c.up, 700, 50}));
        EXPECT_EQ(GetCapture(), app->GetHWnd());
        EXPECT_TRUE(app->IsMouseCaptured());
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
    }
    // ReleaseMouse ends it, and a click afterwards keeps no capture past its release.
    app->ReleaseMouse();
    EXPECT_EQ(GetCapture(), (HWND) nullptr);
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_FALSE(app->HasProgramCapture());
    app->events.clear();
    x->Play("mousemove " + x->At(200, 150) + " sleep 0.1 click 1", [&]() { return !app->Only("lup").empty(); });
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);

    // A capture lost to the system ends it as well: the next click takes the capture for its
    // press only.
    app->CaptureMouse();
    ASSERT_TRUE(app->HasProgramCapture());
    {
        OtherWindow other;
        SetCapture(other.Get());
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_FALSE(app->HasProgramCapture());
        ReleaseCapture();
    }
    app->events.clear();
    x->Play("click 1", [&]() { return !app->Only("lup").empty(); });
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);
}

TEST_F(WindowCaptureTest, APressEndedForAModalLoopIsReleasedOutsideOnlyOnce)
{
    // EndHeldPresses releases the presses outside at once and keeps the capture for the
    // buttons still down; however each press then really ends, nothing is released outside
    // a second time.
    enum End { RELEASED_OUTSIDE, CAPTURE_LOST, RELEASE_FLUSHED, RELEASE_SHOWN_BY_A_MOVE };
    struct Case {
        const char* name;
        End end;
        std::vector<winapptest::Event> after;   // what follows the releases outside
    } cases[] = {
        {"released outside the window", RELEASED_OUTSIDE, {{"rup", 700, 50}, {"lup", 700, 50}}},
        {"the capture lost, then released in the window", CAPTURE_LOST, {{"rup", 200, 150}, {"lup", 200, 150}}},
        {"the releases dropped by FlushPaintMessages", RELEASE_FLUSHED, {}},
        {"the releases taken unseen, then a move", RELEASE_SHOWN_BY_A_MOVE, {}},
    };
    const winapptest::Event lOut{"lup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD};
    const winapptest::Event rOut{"rup", ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0);
        x->Play("mousemove " + x->At(200, 150) + " mousedown 1 mousedown 3",
                [&]() { return app->GetHeldButtons() == (MK_LBUTTON | MK_RBUTTON); });
        app->events.clear();
        app->EndHeldPresses();
        app->EndHeldPresses();
        EXPECT_EQ(app->Only("lup rup"), (std::vector<winapptest::Event>{lOut, rOut}));
        EXPECT_EQ(app->GetHeldButtons(), (unsigned long)(MK_LBUTTON | MK_RBUTTON));
        EXPECT_EQ(GetCapture(), app->GetHWnd());
        EXPECT_TRUE(app->IsMouseCaptured());

        switch (c.end) {
        case RELEASED_OUTSIDE:
            x->Play("mousemove " + x->At(700, 50) + " sleep 0.1 mouseup 3 mouseup 1",
                    [&]() { return app->GetHeldButtons() == 0; });
            break;
        case CAPTURE_LOST: {
            OtherWindow other;
            SetCapture(other.Get());
            EXPECT_EQ(app->GetHeldButtons(), 0ul);
            ReleaseCapture();
            x->Play("mouseup 3 mouseup 1", [&]() { return app->Only("lup rup").size() == 4; });
            break;
        }
        case RELEASE_FLUSHED:
        case RELEASE_SHOWN_BY_A_MOVE: {
            // Both button-ups queued for the window, not yet taken.
            modaltest::XScript up;
            ASSERT_TRUE(up.Start({"mouseup 3 mouseup 1"}));
            auto queued = [&](UINT msg) {
                MSG m;
                return PeekMessageA(&m, app->GetHWnd(), msg, msg, PM_NOREMOVE) != 0;
            };
            DWORD start = GetTickCount();
            while (!(queued(WM_LBUTTONUP) && queued(WM_RBUTTONUP)) && GetTickCount() - start < 20000)
                Sleep(1);
            up.Wait();
            ASSERT_TRUE(queued(WM_LBUTTONUP) && queued(WM_RBUTTONUP));
            if (c.end == RELEASE_SHOWN_BY_A_MOVE) {
                MSG m;
                PeekMessageA(&m, app->GetHWnd(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE);
                PeekMessageA(&m, app->GetHWnd(), WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE);
                EXPECT_EQ(app->GetHeldButtons(), (unsigned long)(MK_LBUTTON | MK_RBUTTON));
            }
            if (c.end == RELEASE_FLUSHED)
                app->FlushPaintMessages();
            else
                x->Play("mousemove " + x->At(205, 155), [&]() { return app->GetHeldButtons() == 0; });
            break;
        }
        }
        std::vector<winapptest::Event> expected{lOut, rOut};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(app->Only("lup rup"), expected);
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        EXPECT_FALSE(app->IsMouseCaptured());
        EXPECT_EQ(GetCapture(), (HWND) nullptr);
        TearDown();
        app = nullptr;
        x = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// The widgets of a display application.

namespace {

class WidgetCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::ClearErrors();
        CxAppDescription d = {TITLE,        "capturetest.ini", WINDOW_LEFT, WINDOW_TOP, 640, 480, 8,
                              ZYL_APP_FRAMED, nullptr,          0,           0};
        app = new modaltest::FrameApp(d);
        app->PreInit();
        app->Initialize();
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        x = new XDriver(app);
        parent = ZYL_NEW widgettest::Recorder();
        parent->Create(0, 0, 640, 480, nullptr, 0);
        parent->ShowWindow();
        a = MakeButton(100, 100, 1);
        b = MakeButton(300, 100, 2);
        x->RunFor(200);
    }
    void TearDown() override
    {
        delete bar;
        delete b;
        delete a;
        delete parent;
        delete x;
        winapptest::EndDisplayApp(app);
    }
    CxButton* MakeButton(long left, long top, long id)
    {
        CxButton* button = ZYL_NEW CxButton();
        button->SetImage(widgettest::SolidStrip(60, 30, {20, 21, 22, 23, 24}), 5);
        button->Create(left, top, 60, 30, parent, id);
        button->ShowWindow();
        return button;
    }
    // A horizontal bar 200 x 20 at (100, 300) with 20 x 20 arrows and a 10 x 20 thumb, range
    // 0 to 99 at 50 (its thumb then stands at x 95 of the bar).
    void MakeBar()
    {
        bar = ZYL_NEW CxScrollBar();
        bar->Create(100, 300, 200, 20, parent, 3);
        bar->ShowWindow();
        bar->LoadLeftButton(widgettest::SolidStrip(20, 20, {30, 31, 32, 33, 34}));
        bar->LoadRightButton(widgettest::SolidStrip(20, 20, {35, 36, 37, 38, 39}));
        bar->LoadThumb(widgettest::SolidStrip(10, 20, {40}));
        bar->SetRange(0, 99);
        bar->SetPos(50);
        ASSERT_EQ(bar->GetThumb()->GetPos().x, 95);
        parent->Clear();
    }
    // The pointer to (500, 400), away from every widget (a move that reaches a highlighted
    // button only takes its highlight off). Waits for the move, unless the pointer is there.
    void Away()
    {
        CxPoint p(500, 400);
        app->ClientToScreen(p);
        POINT now;
        if (GetCursorPos(&now) && now.x == p.x && now.y == p.y)
            return;
        x->Play("mousemove " + x->At(500, 400), [&]() { return app->lastMove == CxPoint(500, 400); });
    }
    // A click on button b, which must act at once.
    void ClickB()
    {
        x->Play("mousemove " + x->At(330, 115) + " sleep 0.1 click 1",
                [&]() { return !parent->Codes(b).empty() && parent->Codes(b).back() == ZYL_BUTTON_CLICKED; });
    }
    static long Count(const std::vector<long>& codes, long code)
    {
        long n = 0;
        for (long c : codes)
            n += c == code;
        return n;
    }

    modaltest::FrameApp* app = nullptr;
    XDriver* x = nullptr;
    widgettest::Recorder* parent = nullptr;
    CxButton* a = nullptr;
    CxButton* b = nullptr;
    CxScrollBar* bar = nullptr;
};

} // namespace

TEST_F(WidgetCaptureTest, AButtonReleasedOutsideTheWindowEndsItsPressAndTheNextClickActs)
{
    x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
            [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
    ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    x->Play("mousemove " + x->At(130, 560) + " sleep 0.1 mouseup 1",
            [&]() { return a->GetState() == ZYL_BUTTON_NORMAL; });
    // Released off the button: no click, the press ends with 0 and 11, nothing stays active.
    EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL,
                                                   ZYL_BUTTON_RELEASED_OUTSIDE}));
    EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    EXPECT_FALSE(app->IsMouseCaptured());

    // One click on the other button acts.
    ClickB();
    EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
    EXPECT_EQ(b->GetState(), ZYL_BUTTON_HIGHLIGHTED);
}

TEST_F(WidgetCaptureTest, AReleaseOnTheButtonRightAfterAMoveClicks)
{
    // The release comes at once after a move within the button (X reports them together):
    // the move still shows the button held, and the release on the button is a click.
    x->Play("mousemove " + x->At(110, 105) + " sleep 0.1 mousedown 1 mousemove " + x->At(150, 125) + " mouseup 1",
            [&]() { return Count(parent->Codes(a), ZYL_BUTTON_CLICKED) > 0; });
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 1);
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_RELEASED_OUTSIDE), 0);
    EXPECT_EQ(a->GetState(), ZYL_BUTTON_HIGHLIGHTED);
    EXPECT_FALSE(app->IsMouseCaptured());
    // And a whole click, as xdotool makes it.
    parent->Clear();
    x->Play("click 1", [&]() { return Count(parent->Codes(a), ZYL_BUTTON_CLICKED) > 0; });
    EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL, ZYL_BUTTON_CLICKED}));
}

TEST_F(WidgetCaptureTest, ADraggedThumbFollowsThePointerOutsideTheWindow)
{
    MakeBar();
    // Pressed on the thumb (client x 100 + 95 + 5), then dragged out of the window on each
    // side; the track runs from x 120 to 280 of the window for 100 positions.
    x->Play("mousemove " + x->At(200, 310) + " sleep 0.1 mousedown 1", [&]() { return bar->IsPressTracked(); });
    ASSERT_EQ(bar->GetMode(), ZYL_SCROLL_THUMB);
    x->Play("mousemove " + x->At(700, 310), [&]() { return bar->GetPos() == 99; });
    EXPECT_EQ(bar->GetPos(), 99);
    x->Play("mousemove " + x->At(-100, 310), [&]() { return bar->GetPos() == 0; });
    EXPECT_EQ(bar->GetPos(), 0);
    // Below the window the position follows the pointer's x: 100 * (160 - 120) / 160.
    x->Play("mousemove " + x->At(160, 540), [&]() { return bar->GetPos() == 25; });
    EXPECT_EQ(bar->GetPos(), 25);
    // Released out there: the drag ends where the last move put it.
    x->Play("mouseup 1", [&]() { return !bar->IsPressTracked(); });
    EXPECT_FALSE(bar->IsPressTracked());
    EXPECT_EQ(bar->GetMode(), ZYL_SCROLL_NONE);
    EXPECT_FALSE(bar->IsActive());
    EXPECT_EQ(bar->GetPos(), 25);
    EXPECT_EQ(parent->Codes(bar), (std::vector<long>{99, 0, 25}));
    EXPECT_FALSE(app->IsMouseCaptured());
    // The bar no longer follows the pointer, and the next click acts.
    x->Play("mousemove " + x->At(250, 310), [&]() { return app->lastMove == CxPoint(250, 310); });
    EXPECT_EQ(bar->GetPos(), 25);
    ClickB();
    EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
}

TEST_F(WidgetCaptureTest, AHeldArrowReleasedOutsideTheWindowStopsRepeating)
{
    MakeBar();
    x->Play("mousemove " + x->At(110, 310) + " sleep 0.1 mousedown 1",
            [&]() { return bar->GetMode() == ZYL_SCROLL_LINEBACK; });
    ASSERT_EQ(bar->GetMode(), ZYL_SCROLL_LINEBACK);
    x->Play("mousemove " + x->At(110, 560) + " sleep 0.1 mouseup 1",
            [&]() { return bar->GetMode() == ZYL_SCROLL_NONE; });
    EXPECT_EQ(bar->GetBackButton()->GetState(), ZYL_BUTTON_NORMAL);
    EXPECT_EQ(bar->GetMode(), ZYL_SCROLL_NONE);
    // Held, the arrow would step again about every 100 ms from 500 ms on.
    long pos = bar->GetPos();
    EXPECT_LT(pos, 50);
    x->RunFor(1200);
    EXPECT_EQ(bar->GetPos(), pos);
}

TEST_F(WidgetCaptureTest, ACaptureLostDuringAPressEndsItAsAReleaseOutside)
{
    for (Loss loss : {ANOTHER_WINDOW_TAKES_IT, RELEASED_BY_SOMEONE_ELSE, CANCEL_MODE}) {
        SCOPED_TRACE(LossName(loss));
        OtherWindow other;
        parent->Clear();
        x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
                [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
        ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
        parent->Clear();
        LoseCapture(loss, app->GetHWnd(), other);
        // Ended although the pointer is still on the button: 0 and 11, no click.
        EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE}));
        EXPECT_EQ(a->GetState(), ZYL_BUTTON_NORMAL);
        EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
        if (GetCapture() == other.Get())
            ReleaseCapture();
        // The real release over the button clicks nothing; the next click on the other
        // button acts.
        const long ups = app->lUps;
        x->Play("mouseup 1", [&]() { return app->lUps > ups; });
        EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
        ClickB();
        EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
        // Away from both buttons again for the next round.
        Away();
    }

    // A thumb drag ends the same way: the bar lets the pointer go.
    MakeBar();
    OtherWindow other;
    x->Play("mousemove " + x->At(200, 310) + " sleep 0.1 mousedown 1", [&]() { return bar->IsPressTracked(); });
    ASSERT_TRUE(bar->IsPressTracked());
    SetCapture(other.Get());
    EXPECT_FALSE(bar->IsPressTracked());
    EXPECT_EQ(bar->GetMode(), ZYL_SCROLL_NONE);
    EXPECT_FALSE(bar->IsActive());
    EXPECT_EQ(bar->GetPos(), 50);
    ReleaseCapture();
    const long ups = app->lUps;
    x->Play("mousemove " + x->At(260, 310) + " sleep 0.1 mouseup 1", [&]() { return app->lUps > ups; });
    EXPECT_EQ(bar->GetPos(), 50);
}

TEST_F(WidgetCaptureTest, AButtonHeldWhileTheWindowIsMinimisedIsReleasedOutside)
{
    x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
            [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
    ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    parent->Clear();
    ShowWindow(app->GetHWnd(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(app->GetHWnd()));
    // The press is still followed: released where the button was, it is released off the
    // minimised window's client area, with no click.
    x->Play("mouseup 1", [&]() { return app->GetHeldButtons() == 0; });
    EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE}));
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);
    ShowWindow(app->GetHWnd(), SW_RESTORE);
    ClickB();
    EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
}

TEST_F(WidgetCaptureTest, AReleaseTakenFromTheQueueUnseenEndsThePressAtTheNextMove)
{
    x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
            [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
    ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    // The release is removed from the queue without reaching the window (as a modal loop that
    // flushes the window's messages does).
    modaltest::XScript up;
    ASSERT_TRUE(up.Start({"mouseup 1"}));
    MSG m;
    bool taken = false;
    DWORD start = GetTickCount();
    while (!taken && GetTickCount() - start < 20000) {
        taken = PeekMessageA(&m, app->GetHWnd(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE) != 0;
        Sleep(1);
    }
    up.Wait();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(app->IsMouseCaptured());
    parent->Clear();
    // The next move shows the button up: the press ends off the button, and the capture with it.
    x->Play("mousemove " + x->At(135, 118), [&]() { return a->GetState() == ZYL_BUTTON_HIGHLIGHTED; });
    EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_NORMAL, ZYL_BUTTON_RELEASED_OUTSIDE,
                                                   ZYL_BUTTON_HIGHLIGHTED}));
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);
    ClickB();
    EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
}

TEST_F(WidgetCaptureTest, WithTheProgramsOwnCaptureOnEveryPressEndsAsWithoutIt)
{
    // The program holds a capture of its own (a mode started by a key) while the user
    // clicks: each press ends as it would without it, the next click acts, and the program's
    // capture is still there, until a capture lost to the system ends it too.
    enum End { RELEASED_ON_THE_BUTTON, RELEASED_OUTSIDE, CAPTURE_LOST };
    struct Case {
        const char* name;
        End end;
        long last;   // the button's last code
    } cases[] = {
        {"released on the button", RELEASED_ON_THE_BUTTON, ZYL_BUTTON_CLICKED},
        {"released outside the window", RELEASED_OUTSIDE, ZYL_BUTTON_RELEASED_OUTSIDE},
        {"the capture lost to another window", CAPTURE_LOST, ZYL_BUTTON_RELEASED_OUTSIDE},
    };
    app->CaptureMouse();
    ASSERT_TRUE(app->HasProgramCapture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Away();
        parent->Clear();
        x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
                [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
        ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
        switch (c.end) {
        case RELEASED_ON_THE_BUTTON:
            x->Play("mouseup 1", [&]() { return !parent->Codes(a).empty() && parent->Codes(a).back() == c.last; });
            break;
        case RELEASED_OUTSIDE:
            x->Play("mousemove " + x->At(130, 560) + " sleep 0.1 mouseup 1",
                    [&]() { return a->GetState() == ZYL_BUTTON_NORMAL; });
            break;
        case CAPTURE_LOST: {
            OtherWindow other;
            SetCapture(other.Get());
            ReleaseCapture();
            const long ups = app->lUps;
            x->Play("mouseup 1", [&]() { return app->lUps > ups; });
            break;
        }
        }
        // Hovered, pressed, then the press ended: by a click, or off the button with no click.
        EXPECT_EQ(parent->Codes(a),
                  (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL, c.last}));
        EXPECT_EQ(app->GetHeldButtons(), 0ul);
        ClickB();
        EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
        EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), c.end == RELEASED_ON_THE_BUTTON ? 1 : 0);
        // The program's capture outlasts every click; only the system takes it away.
        const bool kept = c.end != CAPTURE_LOST;
        EXPECT_EQ(app->HasProgramCapture(), kept);
        EXPECT_EQ(app->IsMouseCaptured(), kept);
        EXPECT_EQ(GetCapture(), kept ? app->GetHWnd() : (HWND) nullptr);
    }
}

TEST_F(WidgetCaptureTest, APressHeldWhenTheProgramReleasesTheMouseStillEndsOutsideTheWindow)
{
    // The program ends its own capture while a button is held (its mode ends with the
    // click): the press keeps its capture, so its release outside the window still reaches
    // the button, which ends the press with no click, and the next click acts.
    app->CaptureMouse();
    Away();
    parent->Clear();
    x->Play("mousemove " + x->At(130, 115) + " sleep 0.1 mousedown 1",
            [&]() { return a->GetState() == ZYL_BUTTON_PRESSED_HIGHLIGHTED; });
    ASSERT_EQ(a->GetState(), ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    app->ReleaseMouse();
    EXPECT_FALSE(app->HasProgramCapture());
    EXPECT_TRUE(app->IsMouseCaptured());
    x->Play("mousemove " + x->At(130, 560) + " sleep 0.1 mouseup 1",
            [&]() { return a->GetState() == ZYL_BUTTON_NORMAL; });
    EXPECT_EQ(parent->Codes(a), (std::vector<long>{ZYL_BUTTON_HIGHLIGHTED, ZYL_BUTTON_PRESSED, ZYL_BUTTON_NORMAL,
                                                   ZYL_BUTTON_RELEASED_OUTSIDE}));
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    EXPECT_FALSE(app->IsMouseCaptured());
    EXPECT_EQ(GetCapture(), (HWND) nullptr);
    ClickB();
    EXPECT_EQ(Count(parent->Codes(b), ZYL_BUTTON_CLICKED), 1);
    EXPECT_EQ(Count(parent->Codes(a), ZYL_BUTTON_CLICKED), 0);
}
