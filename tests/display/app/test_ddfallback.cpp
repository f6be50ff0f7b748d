// The DirectDraw screen on an X screen larger than the game (1024 x 768): DirectDraw under
// Wine cannot switch to 640 x 480 there, so the window application falls back to the DIB
// screen, and the window it leaves must be the application's own: its size and place, not
// topmost, the frame visible on the X screen. A DirectDraw screen that did take the window
// gives it back when it is closed.
#include "winapp_fixture.h"
#include "xscreen_fixture.h"
#include "cxddscrn.h"
#include "cxdibscr.h"

#include <string>
#include <vector>

using namespace winapptest;

namespace {

bool Reported(ERROR_CODE code, const std::string& text)
{
    for (const auto& e : zyltest::Errors())
        if (e.code == code && e.text.find(text) != std::string::npos)
            return true;
    return false;
}

bool Topmost(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

RECT WindowRect(HWND window)
{
    RECT r = {};
    ::GetWindowRect(window, &r);
    return r;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class DDFallbackTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app) {
            app->ShutDown();
            app->Release();
            delete app;
            app = nullptr;
        }
        Drain();
        zyltest::ClearErrors();
    }
    // The game's window (640 x 480 client, framed, at the desktop's corner) made from its INI
    // file, not shown yet.
    void Make(const std::string& appLines)
    {
        zyltest::WriteFile(WindowsDir() + "\\ddfallback.ini", "[App]\r\n" + appLines);
        app = new RecorderApp(Description(0, 0, 640, 480, ZYL_APP_FRAMED, "ddfallback.ini"));
        app->QueryDisplayCaps();
        ASSERT_EQ(app->GetScreenWidth(), 1024) << "runs on the 1024 x 768 screen";
        CxRect r(0, 0, 639, 479);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
        made = WindowRect(app->GetHWnd());
    }
    // The client area as the X screen shows it against the surface's picture: the number of
    // pixels of another colour.
    long WrongOnXScreen()
    {
        POINT origin = {0, 0};
        ClientToScreen(app->GetHWnd(), &origin);
        CxDrawSurface* s = app->GetScreen()->GetSurface();
        std::vector<unsigned long> expected;
        s->Lock();
        const BYTE* bits = static_cast<const BYTE*>(s->GetBits());
        for (long y = 0; y < 480; ++y)
            for (long x = 0; x < 640; ++x)
                expected.push_back(PaletteRGB(app->GetPalette(), bits[y * s->GetPitch() + x]));
        s->UnLock();
        return xscreen::WrongPixels([&](const xscreen::Picture& shot) {
            long wrong = 0;
            for (long y = 0; y < 480; ++y)
                for (long x = 0; x < 640; ++x)
                    wrong += shot.At(origin.x + x, origin.y + y) != expected[(size_t)y * 640 + x];
            return wrong;
        }, [&] { Pump(*app); });
    }

    RecorderApp* app = nullptr;
    RECT made = {};
};

} // namespace

// The measured failure: the display mode cannot be set. Nothing of DirectDraw stays on the
// window; the DIB screen shows the frame in the window the application made.
TEST_F(DDFallbackTest, ModeTheDisplayCannotTakeLeavesTheApplicationsWindow)
{
    Make("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_FALSE(HasFatalFailure());
    app->ShowAppWindow();
    Pump(*app);
    HWND w = app->GetHWnd();
    EXPECT_TRUE(Reported(ERR_UNKNOWN, "SetDisplayMode() failed"));
    ASSERT_NE(dynamic_cast<CxDibScreen*>(app->GetScreen()), nullptr) << "the DIB screen took over";
    EXPECT_FALSE(app->UsesDirectDraw());
    EXPECT_EQ(CxDDScreen::GetDirectDraw(), nullptr);
    EXPECT_FALSE(Topmost(w));
    EXPECT_TRUE(SameRect(WindowRect(w), made)) << "size and place as made";
    RECT client;
    ::GetClientRect(w, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(app->GetWidth(), 640) << "the application keeps the description's size";
    EXPECT_EQ(app->GetHeight(), 480);
    CxDrawSurface* s = app->GetScreen()->GetSurface();
    EXPECT_EQ(s->GetWidth(), 640);
    EXPECT_EQ(s->GetHeight(), 480);

    // A frame with a few areas of their own, read back from the X screen.
    s->FillRect(nullptr, 249);
    CxRect a(100, 100, 199, 149), b(600, 440, 639, 479), c(0, 0, 9, 9);
    s->FillRect(&a, 250);
    s->FillRect(&b, 252);
    s->FillRect(&c, 0);
    app->GetScreen()->Update(nullptr);
    EXPECT_EQ(WrongOnXScreen(), 0);
}

// A DirectDraw screen that took the window (topmost, at the mode's size) gives it back when
// it is closed: the exclusive level, the z-order, the size and the place.
TEST_F(DDFallbackTest, ClosingTheScreenGivesTheWindowBack)
{
    Make("UseDirectDraw=0\r\nFullScreen=0\r\n");
    ASSERT_FALSE(HasFatalFailure());
    app->ShowAppWindow();
    Pump(*app);
    HWND w = app->GetHWnd();
    ASSERT_FALSE(Topmost(w));
    CxDDScreen* dd = ZYL_NEW CxDDScreen;
    // The desktop's own mode: DirectDraw takes it.
    ZYL_SCREEN_INIT init = {w, 1024, 768, 32};
    ASSERT_EQ(dd->Init(&init), ERR_NONE);
    Pump(*app);
    EXPECT_TRUE(Topmost(w));
    RECT taken = WindowRect(w);
    EXPECT_EQ(taken.left, 0);
    EXPECT_EQ(taken.right - taken.left, 1024);
    ASSERT_NE(CxDDScreen::GetDirectDraw(), nullptr);

    EXPECT_EQ(dd->Close(), ERR_NONE);
    Pump(*app);
    EXPECT_FALSE(Topmost(w));
    EXPECT_TRUE(SameRect(WindowRect(w), made));
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 480);
    delete dd;
    EXPECT_TRUE(zyltest::Errors().empty());
}
