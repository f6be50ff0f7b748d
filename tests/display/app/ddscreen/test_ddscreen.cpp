// The DirectDraw screen under Wine on a 640 x 480 X screen: made by the window application
// from its INI file, frames presented and read back from the primary surface and from the
// desktop, the palette, deactivation and reactivation (the window left where input reaches
// it, a resized window given the application's screen back), lost surfaces and the whole
// frame drawn again, the fall-back without ddraw.dll, blits between DirectDraw surfaces,
// and the cursor thread moved by real X input.
#include "winapp_fixture.h"
#include "xscreen_fixture.h"
#include "cxcursor.h"
#include "cxddscrn.h"
#include "cxdibscr.h"
#include "cxsprite.h"
#include "cxwindow.h"
#include "cxstring.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace winapptest;

namespace {

// One 8-bit pixel of the primary surface (what DirectDraw shows), 0xEEEE when it cannot be
// locked.
unsigned PrimaryPixel(CxDDScreen* screen, long x, long y)
{
    IDirectDrawSurface4* primary = screen ? screen->GetPrimary() : nullptr;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (!primary || FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return 0xEEEE;
    unsigned v = static_cast<BYTE*>(desc.lpSurface)[y * desc.lPitch + x];
    primary->Unlock(nullptr);
    return v;
}

// The colour the desktop shows at a point, as 0x00RRGGBB.
unsigned long DesktopPixel(int x, int y)
{
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// How long a test waits for what X input, Wine's painting or the cursor thread bring: a busy
// machine delivers them late.
const DWORD kEffectDeadlineMs = 30000;

// The desktop's colour at a point once Wine has painted it, as 0x00RRGGBB.
unsigned long DesktopShows(int x, int y, unsigned long expected)
{
    unsigned long c = 0;
    xscreen::WaitFor([&] { return (c = DesktopPixel(x, y)) == expected; }, kEffectDeadlineMs);
    return c;
}

// The primary's pixel once the cursor thread has drawn it.
unsigned PrimaryShows(CxDDScreen* screen, long x, long y, unsigned expected)
{
    unsigned v = 0;
    xscreen::WaitFor([&] { return (v = PrimaryPixel(screen, x, y)) == expected; }, kEffectDeadlineMs);
    return v;
}

// Waits until the pointer is at the desktop point (X input arrives asynchronously).
bool PointerAt(long x, long y)
{
    return xscreen::WaitFor(
        [&] {
            POINT p;
            return GetCursorPos(&p) && p.x == x && p.y == y;
        },
        kEffectDeadlineMs);
}

// Waits until the cursor thread has drawn the cursor on the primary over the point, or has
// taken it off the primary (a null point).
bool ThreadDrewCursor(const POINT* at)
{
    return xscreen::WaitFor(
        [&] {
            CxRect r = CxDDScreen::GetLastCursorRect();
            if (!at)
                return r.right < r.left || r.bottom < r.top;
            return r.left <= at->x && at->x <= r.right && r.top <= at->y && at->y <= r.bottom;
        },
        kEffectDeadlineMs);
}

int g_nLoaderCalls = 0;
std::string g_sLoaderName;
HMODULE NoLibrary(const char* name)
{
    ++g_nLoaderCalls;
    g_sLoaderName = name;
    return nullptr;
}

class DDScreenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Stop();
        CxDDScreen::SetLibraryLoader(nullptr);
        zyltest::ClearErrors();
    }
    // The application with its INI file ([App] lines) and flags, shown: the activation
    // makes the screen.
    void Start(const std::string& appLines, unsigned long flags = 0)
    {
        zyltest::WriteFile(WindowsDir() + "\\ddtest.ini", "[App]\r\n" + appLines);
        app = new RecorderApp(Description(0, 0, 640, 480, flags | ZYL_APP_FRAMED, "ddtest.ini"));
        app->QueryDisplayCaps();
        ASSERT_EQ(app->GetScreenWidth(), 640) << "runs on the 640 x 480 screen";
        CxRect r(0, 0, 639, 479);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
        app->ShowAppWindow();
        ASSERT_NE(app->GetScreen(), nullptr);
    }
    void Stop()
    {
        if (!app)
            return;
        app->ShutDown();
        app->Release();
        delete app;
        app = nullptr;
        Drain();
    }
    CxDDScreen* Screen() { return app ? dynamic_cast<CxDDScreen*>(app->GetScreen()) : nullptr; }
    CxDrawSurface* Surface() { return app->GetScreen()->GetSurface(); }
    // Real X input moves the pointer; the application's loop then takes the mouse messages
    // (as the main loop would), so that the cursor module knows the pointer has moved.
    bool MoveMouse(long x, long y)
    {
        if (!xscreen::XInput("mousemove " + std::to_string(x) + " " + std::to_string(y)) || !PointerAt(x, y))
            return false;
        // Until the loop has taken a message that carries the new position.
        return xscreen::WaitFor(
            [&] {
                Pump(*app);
                DWORD pos = GetMessagePos();
                return (short)LOWORD(pos) == x && (short)HIWORD(pos) == y;
            },
            kEffectDeadlineMs);
    }
    bool Activate(int active)
    {
        SendMessageA(app->GetHWnd(), WM_ACTIVATEAPP, (WPARAM)active, 0);
        return true;
    }
    // The pixels of a rectangle of the X screen (inclusive corners) that do not show the
    // palette colour, once Wine has painted it (the application's messages handled between
    // pictures); -1 when no picture could be taken.
    long XScreenNot(long left, long top, long right, long bottom, int index)
    {
        unsigned long rgb = PaletteRGB(app->GetPalette(), index);
        long wrong = -1;
        xscreen::WaitFor(
            [&] {
                xscreen::Picture shot;
                if (!xscreen::Shot(shot))
                    return false;
                wrong = (right - left + 1) * (bottom - top + 1) - shot.Count(left, top, right, bottom, rgb);
                if (wrong != 0)
                    Pump(*app);
                return wrong == 0;
            },
            kEffectDeadlineMs);
        return wrong;
    }

    RecorderApp* app = nullptr;
};

bool Reported(ERROR_CODE code, const std::string& text)
{
    for (const auto& e : zyltest::Errors())
        if (e.code == code && e.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Screen creation, presenting, palettes

TEST_F(DDScreenTest, IniFileMakesTheScreenAndFramesReachThePrimary)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr) << "UseDirectDraw=1 gives the DirectDraw screen";
    EXPECT_TRUE(app->UsesDirectDraw());
    EXPECT_NE(CxDDScreen::GetDirectDraw(), nullptr);
    EXPECT_FALSE(dd->IsCursorThreadRunning()) << "no software cursor: no thread";
    CxDrawSurface* s = Surface();
    EXPECT_EQ(s->GetWidth(), 640);
    EXPECT_EQ(s->GetHeight(), 480);
    EXPECT_EQ(s->GetBpp(), 8);
    EXPECT_EQ(s->GetBitUsage(), BITUSAGE_PALETTE);
    EXPECT_TRUE(s->IsKind(SURFACE_KIND_DDSURFACE));
    // The screen was cleared to colour 0 and presented when it was made.
    EXPECT_EQ(PrimaryPixel(dd, 320, 240), 0u);

    // A dirty rectangle sends only itself.
    s->FillRect(nullptr, 7);
    CxRect dirty(100, 100, 199, 149);
    long before = CxDDScreen::GetPresentCount();
    EXPECT_EQ(dd->Update(&dirty), ERR_NONE);
    EXPECT_EQ(CxDDScreen::GetPresentCount() - before, 1);
    EXPECT_EQ(PrimaryPixel(dd, 100, 100), 7u);
    EXPECT_EQ(PrimaryPixel(dd, 199, 149), 7u);
    EXPECT_EQ(PrimaryPixel(dd, 200, 149), 0u);
    EXPECT_EQ(PrimaryPixel(dd, 99, 100), 0u);

    // Copies are clipped to the screen; empty and outside rectangles send nothing.
    CxRect corner(-50, -40, 20, 10);
    s->FillRect(nullptr, 9);
    before = CxDDScreen::GetPresentCount();
    EXPECT_EQ(dd->CopyToPrimary(&corner), ERR_NONE);
    EXPECT_EQ(PrimaryPixel(dd, 0, 0), 9u);
    EXPECT_EQ(PrimaryPixel(dd, 20, 10), 9u);
    EXPECT_EQ(PrimaryPixel(dd, 21, 10), 0u);
    CxRect empty, outside(700, 10, 800, 20);
    EXPECT_EQ(dd->CopyToPrimary(&empty), ERR_NONE);
    EXPECT_EQ(dd->CopyToPrimary(&outside), ERR_NONE);
    EXPECT_EQ(dd->CopyToPrimary(nullptr), ERR_NONE);
    EXPECT_EQ(dd->Update(&outside), ERR_NONE);
    EXPECT_EQ(CxDDScreen::GetPresentCount() - before, 1);
    // Presenting while the caller holds the surface locked is refused with an assertion.
    {
        zyltest::AssertWatch watch;
        s->Lock();
        before = CxDDScreen::GetPresentCount();
        EXPECT_EQ(dd->Update(nullptr), ERR_NONE);
        EXPECT_EQ(dd->CopyToPrimary(&corner), ERR_NONE);
        s->UnLock();
        EXPECT_EQ(CxDDScreen::GetPresentCount(), before);
        EXPECT_EQ(watch.Count(), 2);
        zyltest::ClearErrors();
    }

    // A whole frame, read back from the primary and from the desktop.
    CxRect a(10, 10, 109, 59), b(600, 400, 639, 479);
    s->FillRect(nullptr, 0);
    s->FillRect(&a, 249);
    s->FillRect(&b, 250);
    EXPECT_EQ(dd->Update(nullptr), ERR_NONE);
    EXPECT_EQ(PrimaryPixel(dd, 10, 10), 249u);
    EXPECT_EQ(PrimaryPixel(dd, 109, 59), 249u);
    EXPECT_EQ(PrimaryPixel(dd, 110, 59), 0u);
    EXPECT_EQ(PrimaryPixel(dd, 639, 479), 250u);
    EXPECT_EQ(DesktopShows(50, 30, PaletteRGB(app->GetPalette(), 249)), PaletteRGB(app->GetPalette(), 249));
    EXPECT_EQ(DesktopShows(620, 450, PaletteRGB(app->GetPalette(), 250)), PaletteRGB(app->GetPalette(), 250));
    EXPECT_EQ(DesktopPixel(300, 300), PaletteRGB(app->GetPalette(), 0));

    // A whole picture, compared pixel for pixel with the primary.
    s->Lock();
    BYTE* bits = static_cast<BYTE*>(s->GetBits());
    for (long y = 0; y < 480; ++y)
        for (long x = 0; x < 640; ++x)
            bits[y * s->GetPitch() + x] = (BYTE)((x * 7 + y * 13) & 0xFF);
    s->UnLock();
    EXPECT_EQ(dd->Update(nullptr), ERR_NONE);
    {
        DDSURFACEDESC2 shown = {};
        shown.dwSize = sizeof(shown);
        ASSERT_EQ(dd->GetPrimary()->Lock(nullptr, &shown, DDLOCK_WAIT, nullptr), DD_OK);
        long wrong = 0;
        for (long y = 0; y < 480; ++y)
            for (long x = 0; x < 640; ++x)
                wrong += static_cast<BYTE*>(shown.lpSurface)[y * shown.lPitch + x] != (BYTE)((x * 7 + y * 13) & 0xFF);
        dd->GetPrimary()->Unlock(nullptr);
        EXPECT_EQ(wrong, 0);
    }

    // The row pitch is the lock's.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(dd->GetDDSurface()->GetSurfaceDesc(&desc), DD_OK);
    s->Lock();
    EXPECT_EQ(s->GetPitch() * 1L, (long)desc.lPitch);
    s->UnLock();
    EXPECT_EQ(s->GetLockCount(), 0);
}

TEST_F(DDScreenTest, PaletteGoesToThePrimary)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    ASSERT_NE(dd->GetPrimaryPalette(), nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(dd->GetPrimaryPalette()->GetEntries(0, 0, 256, e), DD_OK);
    RGBQUAD* q = app->GetPalette()->GetEntries();
    for (int i : {0, 1, 9, 10, 128, 246, 255}) {
        EXPECT_EQ(e[i].peRed, q[i].rgbRed) << i;
        EXPECT_EQ(e[i].peGreen, q[i].rgbGreen) << i;
        EXPECT_EQ(e[i].peBlue, q[i].rgbBlue) << i;
    }
    // A new palette changes the entries of the same DirectDraw palette.
    IDirectDrawPalette* first = dd->GetPrimaryPalette();
    CxPalette* p = ZYL_NEW CxPalette;
    p->CreateDefault(0);
    p->GetEntries()[77].rgbRed = 0x12;
    p->GetEntries()[77].rgbGreen = 0x34;
    p->GetEntries()[77].rgbBlue = 0x56;
    EXPECT_EQ(dd->SetPalette(p), ERR_NONE);
    EXPECT_EQ(dd->GetPrimaryPalette(), first);
    ASSERT_EQ(first->GetEntries(0, 77, 1, e), DD_OK);
    EXPECT_EQ(e[0].peRed, 0x12);
    EXPECT_EQ(e[0].peGreen, 0x34);
    EXPECT_EQ(e[0].peBlue, 0x56);
    EXPECT_EQ(Surface()->GetPalette()[77 * 3 + 2], 0x56) << "the back surface's palette too";
    dd->SetPalette(app->GetPalette());
    delete p;
}

TEST_F(DDScreenTest, DeactivationReleasesTheScreenAndActivationRebuildsIt)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    Surface()->FillRect(nullptr, 33);
    Screen()->Update(nullptr);
    ASSERT_EQ(PrimaryPixel(Screen(), 5, 5), 33u);
    // A surface of the application's own, made on the same DirectDraw object.
    CxDDSurface* own = ZYL_NEW CxDDSurface;
    ASSERT_EQ(own->Create(16, 16, 8), ERR_NONE);
    ASSERT_NE(own->GetDDSurface(), nullptr);

    Activate(0);
    EXPECT_EQ(app->GetScreen(), nullptr) << "exclusive mode is given up in the background";
    EXPECT_EQ(CxDDScreen::GetDirectDraw(), nullptr);
    EXPECT_EQ(own->GetDDSurface(), nullptr) << "it went before the DirectDraw it was made on";
    EXPECT_FALSE(own->IsCached());

    Activate(1);
    CxDDScreen* again = Screen();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(CxDDScreen::GetDirectDraw(), nullptr);
    EXPECT_EQ(Surface()->GetWidth(), 640);
    EXPECT_EQ(PrimaryPixel(again, 5, 5), 0u) << "the new screen starts cleared";
    Surface()->FillRect(nullptr, 44);
    again->Update(nullptr);
    EXPECT_EQ(PrimaryPixel(again, 639, 479), 44u);
    // What the user sees: the window is back on the X screen with the frame.
    EXPECT_FALSE(IsIconic(app->GetHWnd()));
    EXPECT_EQ(XScreenNot(0, 0, 639, 479, 44), 0);
    // The own surface is made again on the new DirectDraw when it is next used.
    own->FillRect(nullptr, 6);
    EXPECT_NE(own->GetDDSurface(), nullptr);
    EXPECT_EQ(own->GetPixel(15, 15), 6);
    delete own;
    EXPECT_TRUE(zyltest::Errors().empty());
}

// Going to the background gives up the screen, and DirectDraw may minimise the window on
// the way (Wine's does, though the screen asks it to leave the window alone). Minimised, the
// window takes no click, key or focus any more: without a window manager nothing restores
// it, and the program could only be killed. Only a minimise that the user asked for stays.
// Both come back with a new screen.
TEST_F(DDScreenTest, TheBackgroundLeavesTheWindowWhereInputReachesIt)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    HWND w = app->GetHWnd();
    struct Case {
        const char* name;
        std::function<void()> leave, back;
        bool iconic;   // how leaving leaves the window
    } cases[] = {
        {"another application activated", [&] { Activate(0); }, [&] { Activate(1); }, false},
        {"minimised by the user", [&] { SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0); Activate(0); },
         [&] { Activate(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        Pump(*app);
        EXPECT_EQ(app->GetScreen(), nullptr) << "exclusive mode is given up in the background";
        EXPECT_EQ(IsIconic(w) != 0, c.iconic);
        EXPECT_TRUE(IsWindowVisible(w));
        c.back();
        Pump(*app);
        ASSERT_NE(Screen(), nullptr);
        EXPECT_FALSE(IsIconic(w));
        EXPECT_TRUE(IsWindowVisible(w));
        Surface()->FillRect(nullptr, 45);
        Screen()->Update(nullptr);
        EXPECT_EQ(PrimaryPixel(Screen(), 320, 240), 45u);
    }
    EXPECT_TRUE(zyltest::Errors().empty());
}

// The DirectDraw screen is a display mode of the application's size: a window resized from
// outside, in the background or not, gets the application's screen back, not a mode of its
// own size (which the display may not offer at all).
TEST_F(DDScreenTest, AResizedWindowGetsTheApplicationsScreenBack)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    HWND w = app->GetHWnd();
    SetWindowPos(w, nullptr, 0, 0, 584, 415, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump(*app);
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 480);
    Activate(0);
    SetWindowPos(w, nullptr, 0, 0, 584, 415, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump(*app);
    EXPECT_EQ(app->GetWidth(), 640);
    Activate(1);
    ASSERT_NE(Screen(), nullptr) << "still the DirectDraw screen";
    EXPECT_EQ(Surface()->GetWidth(), 640);
    EXPECT_EQ(Surface()->GetHeight(), 480);
    RECT r;
    ::GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    EXPECT_TRUE(zyltest::Errors().empty());
}

namespace {

// A display application on the DirectDraw screen with one sprite over the whole screen.
class LostScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::WriteFile(WindowsDir() + "\\ddlost.ini", "[App]\r\nUseDirectDraw=1\r\nFullScreen=1\r\n");
        app = new CxDisplayApp(Description(0, 0, 640, 480, ZYL_APP_FRAMED, "ddlost.ini"));
        app->PreInit();
        app->Initialize();
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        ASSERT_NE(Screen(), nullptr);
        CxDrawSurface* image = ZYL_NEW CxDrawSurface(640, 480, 8);
        image->FillRect(nullptr, SCENE);
        sprite = ZYL_NEW CxSprite();
        sprite->SetImage(image, 1);
        sprite->SetParent(CxDisplayObject::GetRoot());
        sprite->Show();
        app->UpdateScreen();
    }
    void TearDown() override
    {
        delete sprite;
        EndDisplayApp(app);
        Drain();
    }
    CxDDScreen* Screen() { return dynamic_cast<CxDDScreen*>(app->GetScreen()); }
    // The primary's pixels that do not show the scene.
    long WrongOnPrimary()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        if (FAILED(Screen()->GetPrimary()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            return -1;
        long wrong = 0;
        for (long y = 0; y < 480; ++y)
            for (long x = 0; x < 640; ++x)
                wrong += static_cast<BYTE*>(desc.lpSurface)[y * desc.lPitch + x] != SCENE;
        Screen()->GetPrimary()->Unlock(nullptr);
        return wrong;
    }
    // What the surfaces held when they were lost: here, pixels of another colour (the
    // system gives lost surfaces back with undefined pixels).
    void LoseTheFrame()
    {
        CxDrawSurface* s = app->GetScreen()->GetSurface();
        s->FillRect(nullptr, GONE);
        app->GetScreen()->Update(nullptr);
        ASSERT_GT(WrongOnPrimary(), 0);
        // Setting a display mode, even the one in use, loses every surface.
        ASSERT_EQ(CxDDScreen::GetDirectDraw()->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
        ASSERT_EQ(Screen()->GetDDSurface()->IsLost(), DDERR_SURFACELOST);
        ASSERT_EQ(Screen()->GetPrimary()->IsLost(), DDERR_SURFACELOST);
    }

    enum : BYTE { SCENE = 5, GONE = 99 };
    CxDisplayApp* app = nullptr;
    CxSprite* sprite = nullptr;
};

} // namespace

// Surfaces that the system takes away come back without the frame they held: the frame
// after their return draws and presents the whole screen, however they came back, and
// nothing about it is an error.
TEST_F(LostScreenTest, TheFrameAfterALossDrawsTheWholeScreen)
{
    ASSERT_EQ(WrongOnPrimary(), 0);
    struct Case {
        const char* name;
        std::function<void()> before;   // between the loss and the next frame
    } cases[] = {
        {"found by the frame", [] {}},
        {"the back surface restored by a pixel read, the primary given back",
         [&] {
             EXPECT_EQ(app->GetScreen()->GetSurface()->GetPixel(0, 0), GONE);
             EXPECT_EQ(Screen()->GetDDSurface()->IsLost(), DD_OK);
             Screen()->GetPrimary()->Restore();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoseTheFrame();
        c.before();
        app->UpdateScreen();
        EXPECT_EQ(Screen()->GetDDSurface()->IsLost(), DD_OK);
        EXPECT_EQ(Screen()->GetPrimary()->IsLost(), DD_OK);
        EXPECT_EQ(WrongOnPrimary(), 0);
        EXPECT_EQ(app->GetScreen()->GetSurface()->GetPixel(639, 479), SCENE);
        // Once drawn again, a frame with nothing dirty draws nothing.
        long presents = CxDDScreen::GetPresentCount();
        app->UpdateScreen();
        EXPECT_EQ(CxDDScreen::GetPresentCount(), presents);
    }
    EXPECT_TRUE(zyltest::Errors().empty());
}

// Surfaces that cannot be had back yet (a surface comes back only in the display mode it was
// made in, and another one is set) hold up nothing: frames with something to present go on,
// each one trying again, nothing is reported and the log does not grow with every frame.
// Once the mode is back, the next frame draws and presents the whole screen.
TEST_F(LostScreenTest, FramesGoOnWhileTheSurfacesCannotComeBack)
{
    ASSERT_EQ(CxDDScreen::GetDirectDraw()->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    ASSERT_EQ(Screen()->GetDDSurface()->IsLost(), DDERR_SURFACELOST);
    ASSERT_EQ(Screen()->GetPrimary()->IsLost(), DDERR_SURFACELOST);
    ASSERT_TRUE(FAILED(Screen()->GetPrimary()->Restore())) << "no primary of 8 bits in a mode of 32";
    {
        zyltest::CapturedLog log(4);
        CxRect dirty(10, 10, 49, 49);
        const long presents = CxDDScreen::GetPresentCount();
        for (int frame = 0; frame < 200; ++frame) {
            CxDisplayObject::Invalidate(&dirty);
            app->UpdateScreen();
        }
        EXPECT_GE(CxDDScreen::GetPresentCount() - presents, 200) << "every frame tried to present";
        EXPECT_LT(log.Lines().size(), 10u) << (log.Lines().empty() ? "" : log.Lines().back());
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    EXPECT_EQ(Screen()->GetPrimary()->IsLost(), DDERR_SURFACELOST);

    ASSERT_EQ(CxDDScreen::GetDirectDraw()->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
    app->UpdateScreen();
    EXPECT_EQ(Screen()->GetDDSurface()->IsLost(), DD_OK);
    EXPECT_EQ(Screen()->GetPrimary()->IsLost(), DD_OK);
    EXPECT_EQ(WrongOnPrimary(), 0);
    EXPECT_TRUE(zyltest::Errors().empty());
}

// The same display application: a window moved with an immediate refresh reaches the primary
// surface and the X screen at once, without a frame; the next frame presents nothing.
class DDRefreshTest : public LostScreenTest {};

TEST_F(DDRefreshTest, AnImmediateRefreshReachesThePrimaryAtOnce)
{
    const BYTE kWin = 77;
    CxWindow window;
    window.Create(100, 100, 80, 40, CxDisplayObject::GetRoot(), 1);
    CxDrawSurface* image = ZYL_NEW CxDrawSurface(80, 40, 8);
    image->FillRect(nullptr, kWin);
    window.SetImage(image, 1);
    window.ShowWindow();
    app->UpdateScreen();
    ASSERT_EQ(PrimaryPixel(Screen(), 120, 120), (unsigned)kWin);
    const long presents = CxDDScreen::GetPresentCount();
    window.Move(400, 300, TRUE);
    EXPECT_EQ(CxDDScreen::GetPresentCount() - presents, 2) << "the old and the new area";
    EXPECT_EQ(PrimaryPixel(Screen(), 120, 120), (unsigned)SCENE);
    EXPECT_EQ(PrimaryPixel(Screen(), 420, 320), (unsigned)kWin);
    EXPECT_EQ(PrimaryPixel(Screen(), 479, 339), (unsigned)kWin);
    EXPECT_EQ(PrimaryPixel(Screen(), 480, 340), (unsigned)SCENE);
    EXPECT_EQ(DesktopShows(420, 320, PaletteRGB(app->GetPalette(), kWin)), PaletteRGB(app->GetPalette(), kWin));
    EXPECT_EQ(DesktopShows(120, 120, PaletteRGB(app->GetPalette(), SCENE)), PaletteRGB(app->GetPalette(), SCENE));
    app->UpdateScreen();
    EXPECT_EQ(CxDDScreen::GetPresentCount() - presents, 2) << "nothing presented twice";
    window.Detach();
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(DDScreenTest, ASecondScreenLeavesTheFirstOnesDirectDrawAlone)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    IDirectDraw4* shared = CxDDScreen::GetDirectDraw();
    ASSERT_NE(shared, nullptr);
    CxDDSurface* own = ZYL_NEW CxDDSurface;
    ASSERT_EQ(own->Create(16, 16, 8), ERR_NONE);
    {
        // Refused while the first screen holds DirectDraw; closing and deleting it must not
        // take the first screen's DirectDraw, primary or surfaces with it.
        zyltest::AssertWatch watch;
        CxDDScreen* second = ZYL_NEW CxDDScreen;
        ZYL_SCREEN_INIT init = {app->GetHWnd(), 640, 480, 8};
        EXPECT_NE(second->Init(&init), ERR_NONE);
        EXPECT_EQ(watch.Count(), 1);
        second->Close();
        delete second;
        zyltest::ClearErrors();
    }
    EXPECT_EQ(CxDDScreen::GetDirectDraw(), shared);
    EXPECT_NE(dd->GetPrimary(), nullptr);
    EXPECT_NE(dd->GetDDSurface(), nullptr);
    EXPECT_NE(own->GetDDSurface(), nullptr);
    Surface()->FillRect(nullptr, 21);
    EXPECT_EQ(dd->Update(nullptr), ERR_NONE);
    EXPECT_EQ(PrimaryPixel(dd, 320, 240), 21u);
    delete own;
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(DDScreenTest, WithoutTheLibraryTheDibScreenIsUsed)
{
    g_nLoaderCalls = 0;
    CxDDScreen::SetLibraryLoader(NoLibrary);
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    EXPECT_EQ(g_nLoaderCalls, 1);
    EXPECT_EQ(g_sLoaderName, "ddraw.dll");
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_NE(dynamic_cast<CxDibScreen*>(app->GetScreen()), nullptr);
    EXPECT_FALSE(app->UsesDirectDraw());
    EXPECT_EQ(CxDDScreen::GetDirectDraw(), nullptr);
    EXPECT_TRUE(Reported(ERR_FFIND, "Unable to load DDRAW.DLL"));
    EXPECT_FALSE(app->ErrorOccurred()) << "the screen's error is not the application's";
    // The DIB screen works.
    Surface()->FillRect(nullptr, 249);
    app->GetScreen()->Update(nullptr);
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 320, 240), PaletteRGB(app->GetPalette(), 249));
}

TEST_F(DDScreenTest, TrueColourModesTakeTheirBitUsageFromThePrimary)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    app->DestroyScreen();
    BIT_USAGE saved = g_nDefaultBitUsage;
    struct Case {
        long bpp;
        BIT_USAGE code;
    } cases[] = {{16, BITUSAGE_565}, {32, BITUSAGE_888}};
    for (const Case& c : cases) {
        CxDDScreen* s = ZYL_NEW CxDDScreen;
        ZYL_SCREEN_INIT init = {app->GetHWnd(), 640, 480, c.bpp};
        {
            zyltest::CapturedLog log(4);
            ASSERT_EQ(s->Init(&init), ERR_NONE) << c.bpp;
            std::string text;
            for (const std::string& line : log.Lines())
                text += line + "\n";
            EXPECT_NE(text.find("Switching to 640x480x" + std::to_string(c.bpp)), std::string::npos) << text;
            EXPECT_NE(text.find(c.bpp == 16 ? "BitUsage: 565" : "BitUsage: 888"), std::string::npos) << text;
        }
        ASSERT_EQ(s->GetSurface()->Create(640, 480, c.bpp, -1), ERR_NONE);
        EXPECT_EQ(s->GetSurface()->GetBitUsage(), c.code) << c.bpp;
        if (c.bpp == 16) {
            EXPECT_EQ(g_nDefaultBitUsage, BITUSAGE_565);
        }
        // A true-colour frame reaches the primary as it is.
        CxRect r(0, 0, 9, 9);
        long white = s->GetSurface()->MakePixel(255, 255, 255);
        s->GetSurface()->FillRect(&r, white);
        s->Update(nullptr);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(s->GetPrimary()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        unsigned long shown = 0, black = 1;
        std::memcpy(&shown, (BYTE*)desc.lpSurface + 5 * desc.lPitch + 5 * (c.bpp / 8), c.bpp / 8);
        std::memcpy(&black, (BYTE*)desc.lpSurface + 50 * desc.lPitch + 50 * (c.bpp / 8), c.bpp / 8);
        s->GetPrimary()->Unlock(nullptr);
        EXPECT_EQ(shown & 0xFFFFFF, (unsigned long)white) << c.bpp;
        EXPECT_EQ(black & 0xFFFFFF, 0UL) << c.bpp;
        // The desktop shows it too (Wine may take a moment to paint a true-colour mode).
        EXPECT_EQ(DesktopShows(5, 5, 0xFFFFFF), 0xFFFFFFUL) << c.bpp;
        EXPECT_EQ(DesktopPixel(50, 50), 0UL) << c.bpp;
        s->Close();
        delete s;
        g_nDefaultBitUsage = saved;
    }
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST(DDCodes, BitUsageFromMasksAndResultNames)
{
    struct Case {
        unsigned long r, g, b;
        BIT_USAGE code;
    } cases[] = {
        {0x7C00, 0x03E0, 0x001F, BITUSAGE_555}, {0xF800, 0x07E0, 0x001F, BITUSAGE_565},
        {0xFC00, 0x03E0, 0x001F, BITUSAGE_655}, {0xF800, 0x07C0, 0x003F, BITUSAGE_556},
        {0xFF0000, 0xFF00, 0xFF, BITUSAGE_888}, {0xFFC00, 0x3E0, 0x1F, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZylBitUsageFromWidths(ZylCountMaskBits(c.r), ZylCountMaskBits(c.g), ZylCountMaskBits(c.b)), c.code)
            << std::hex << c.r;
    EXPECT_EQ(ZylCountMaskBits(0xFFFFFFFFUL), 32);

    EXPECT_STREQ(ZylDDErrorName(DD_OK), "DD_OK");
    EXPECT_STREQ(ZylDDErrorName(DDERR_SURFACELOST), "DDERR_SURFACELOST");
    EXPECT_STREQ(ZylDDErrorName(DDERR_WASSTILLDRAWING), "DDERR_WASSTILLDRAWING");
    EXPECT_STREQ(ZylDDErrorName(DDERR_UNSUPPORTED), "DDERR_UNSUPPORTED");
    EXPECT_EQ(ZylDDErrorName((HRESULT)0x80041234), nullptr);
    zyltest::CapturedLog log(2);
    ZylLogDDError(DDERR_INVALIDRECT);
    ZylLogDDError((HRESULT)0x80041234);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("DDERR_INVALIDRECT"), std::string::npos);
}

TEST_F(DDScreenTest, EnumeratesDisplayModes)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    static std::vector<ZYL_DISPLAY_MODE> modes;
    modes.clear();
    auto all = [](const ZYL_DISPLAY_MODE* m, uintptr_t value) -> int {
        modes.push_back(*m);
        return (int)value;
    };
    std::vector<std::string> lines;
    {
        zyltest::CapturedLog log(3);
        EXPECT_EQ(Screen()->EnumModes(all, 1), ERR_NONE);
        lines = log.Lines();
    }
    bool found8 = false;
    for (const ZYL_DISPLAY_MODE& m : modes) {
        EXPECT_EQ(m.nReserved0, 0);
        EXPECT_EQ(m.nReserved1, 0);
        if (m.nWidth == 640 && m.nHeight == 480 && m.nBpp == 8) {
            found8 = true;
            EXPECT_EQ(m.nBitUsage, 0) << "a palettized mode has no channel masks to match";
        }
        if (m.nBpp == 32) {
            EXPECT_EQ(m.nBitUsage, BITUSAGE_888);
        }
    }
    EXPECT_TRUE(found8);
    bool warned = false;
    for (const std::string& line : lines)
        warned = warned || line.find("Unknown bit usage for Display mode") != std::string::npos;
    EXPECT_TRUE(warned);
    size_t total = modes.size();
    ASSERT_GT(total, 1u);
    modes.clear();
    EXPECT_EQ(Screen()->EnumModes(all, 0), ERR_NONE);
    EXPECT_EQ(modes.size(), 1u) << "a callback returning 0 ends the enumeration";
}

// ---------------------------------------------------------------------------------------
// Blits between DirectDraw surfaces

TEST_F(DDScreenTest, BlitsBetweenDirectDrawSurfaces)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    CxDDSurface* src = ZYL_NEW CxDDSurface;
    CxDDSurface* dst = ZYL_NEW CxDDSurface;
    ASSERT_EQ(src->Create(32, 32, 8), ERR_NONE);
    ASSERT_EQ(dst->Create(64, 64, 8), ERR_NONE);
    ASSERT_NE(src->GetDDSurface(), nullptr);
    src->FillRect(nullptr, 5);
    CxRect hole(8, 8, 15, 15);
    src->FillRect(&hole, 9);
    dst->FillRect(nullptr, 1);

    // Partly outside the destination: BltFast on the clipped part.
    long bltFast = CxDDSurface::GetBltFastCount();
    EXPECT_EQ(src->Blit(dst, 40, -4), ERR_NONE);
    EXPECT_EQ(CxDDSurface::GetBltFastCount() - bltFast, 1);
    EXPECT_EQ(dst->GetPixel(40, 0), 5);
    EXPECT_EQ(dst->GetPixel(63, 27), 5);
    EXPECT_EQ(dst->GetPixel(63, 28), 1);
    EXPECT_EQ(dst->GetPixel(48, 4), 9);
    EXPECT_EQ(dst->GetPixel(39, 0), 1);
    EXPECT_FALSE(src->ErrorOccurred());

    // With a source key: the key's pixels stay out.
    dst->FillRect(nullptr, 1);
    src->SetColorKey(5);
    CxRect to(0, 0, 31, 31);
    EXPECT_EQ(src->BlitTo(dst, &to, nullptr), ERR_NONE);
    EXPECT_EQ(dst->GetPixel(0, 0), 1);
    EXPECT_EQ(dst->GetPixel(8, 8), 9);

    // A mode is drawn by the blitters (silhouette in colour 3), as is another key.
    bltFast = CxDDSurface::GetBltFastCount();
    BLIT_PARAMS mode = {};
    mode.nMode = BLIT_SILHOUETTE;
    mode.nColor = 3;
    EXPECT_EQ(src->Blit(dst, 0, 0, nullptr, -1, &mode), ERR_NONE);
    EXPECT_EQ(dst->GetPixel(8, 8), 3);
    EXPECT_EQ(dst->GetPixel(0, 0), 1);
    dst->FillRect(nullptr, 1);
    EXPECT_EQ(src->Blit(dst, 0, 0, nullptr, 9), ERR_NONE);
    EXPECT_EQ(dst->GetPixel(8, 8), 1);
    EXPECT_EQ(dst->GetPixel(0, 0), 5);
    EXPECT_EQ(CxDDSurface::GetBltFastCount(), bltFast);

    // Onto a plain surface: the blitters.
    CxDrawSurface plain(40, 40, 8);
    plain.FillRect(nullptr, 2);
    EXPECT_EQ(src->Blit(&plain, 20, 20), ERR_NONE);
    EXPECT_EQ(plain.GetPixel(20, 20), 2);
    EXPECT_EQ(plain.GetPixel(28, 28), 9);
    EXPECT_EQ(plain.GetPixel(39, 39), 2);
    EXPECT_EQ(CxDDSurface::GetBltFastCount(), bltFast);
    // And from a plain surface onto a DirectDraw one: the blitters on its locked pixels.
    dst->FillRect(nullptr, 1);
    EXPECT_EQ(plain.Blit(dst, 50, 50), ERR_NONE);
    EXPECT_EQ(dst->GetPixel(50, 50), 2);
    EXPECT_EQ(dst->GetPixel(63, 63), 2);
    EXPECT_EQ(dst->GetPixel(49, 50), 1);
    EXPECT_EQ(dst->GetLockCount(), 0);

    // A refused BltFast is reported: the destination is held locked by DirectDraw itself.
    zyltest::ClearErrors();
    src->SetColorKey(-1);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(dst->GetDDSurface()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(src->Blit(dst, 0, 0), ERR_UNKNOWN);
    dst->GetDDSurface()->Unlock(nullptr);
    EXPECT_TRUE(Reported(ERR_UNKNOWN, "BltFast() failed"));
    delete src;
    delete dst;
}

TEST_F(DDScreenTest, LockedPitchIsTheSurfaces)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\n");
    ASSERT_NE(Screen(), nullptr);
    // An odd width: the driver may pad the rows; the pixels must land where it says.
    CxDDSurface* s = ZYL_NEW CxDDSurface;
    ASSERT_EQ(s->Create(13, 7, 8), ERR_NONE);
    s->FillRect(nullptr, 0);
    s->PutPixel(12, 3, 77);
    s->PutPixel(0, 4, 78);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(s->GetDDSurface()->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const BYTE* bits = static_cast<const BYTE*>(desc.lpSurface);
    EXPECT_EQ(bits[3 * desc.lPitch + 12], 77);
    EXPECT_EQ(bits[4 * desc.lPitch + 0], 78);
    s->GetDDSurface()->Unlock(nullptr);
    s->Lock();
    EXPECT_EQ(s->GetPitch(), (long)desc.lPitch);
    EXPECT_TRUE(s->IsLocked());
    s->UnLock();
    EXPECT_FALSE(s->IsLocked());
    delete s;
}

// ---------------------------------------------------------------------------------------
// The cursor thread

TEST_F(DDScreenTest, CursorThreadFollowsRealMouseBetweenFrames)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\nCursorThread=1\r\n", ZYL_APP_CUSTOMCURSOR);
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    EXPECT_TRUE(dd->IsCursorThreadRunning());
    app->Initialize();
    ASSERT_TRUE(CxCursor::IsCustom());
    Surface()->FillRect(nullptr, 100);
    ASSERT_TRUE(MoveMouse(300, 200));
    dd->Update(nullptr);
    EXPECT_EQ(PrimaryPixel(dd, 300, 200), 0u) << "arrow tip";
    EXPECT_EQ(PrimaryPixel(dd, 302, 203), 255u) << "arrow fill";
    EXPECT_EQ(Surface()->GetPixel(300, 200), 100) << "the frame keeps no cursor";

    // No update: the thread moves the cursor on the primary.
    ASSERT_TRUE(MoveMouse(420, 330));
    EXPECT_EQ(PrimaryShows(dd, 420, 330, 0), 0u);
    EXPECT_EQ(PrimaryPixel(dd, 422, 333), 255u);
    EXPECT_EQ(PrimaryPixel(dd, 300, 200), 100u) << "the old place has the frame back";
    EXPECT_EQ(PrimaryPixel(dd, 302, 203), 100u);
    CxRect last = CxDDScreen::GetLastCursorRect();
    EXPECT_EQ(last.left, 420);
    EXPECT_EQ(last.top, 330);
    EXPECT_EQ(Surface()->GetPixel(420, 330), 100);
    EXPECT_EQ(DesktopShows(422, 333, PaletteRGB(app->GetPalette(), 255)), PaletteRGB(app->GetPalette(), 255));

    // The next frame carries the cursor where it is and repaints nothing twice.
    CxRect dirty(0, 0, 9, 9);
    Surface()->FillRect(&dirty, 101);
    dd->Update(&dirty);
    EXPECT_EQ(PrimaryPixel(dd, 5, 5), 101u);
    EXPECT_EQ(PrimaryPixel(dd, 420, 330), 0u);

    // The thread ends before the surfaces it draws on go, and DirectDraw goes last.
    EXPECT_EQ(dd->Close(), ERR_NONE);
    EXPECT_FALSE(dd->IsCursorThreadRunning());
    EXPECT_EQ(dd->GetDDSurface(), nullptr);
    EXPECT_EQ(dd->GetPrimary(), nullptr);
    EXPECT_EQ(CxDDScreen::GetDirectDraw(), nullptr);
    app->DestroyScreen();
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(DDScreenTest, WithoutTheThreadTheCursorMovesWithUpdatesOnly)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\nCursorThread=0\r\n", ZYL_APP_CUSTOMCURSOR);
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    EXPECT_FALSE(dd->IsCursorThreadRunning());
    app->Initialize();
    Surface()->FillRect(nullptr, 100);
    ASSERT_TRUE(MoveMouse(200, 100));
    dd->Update(nullptr);
    EXPECT_EQ(PrimaryPixel(dd, 200, 100), 0u);
    ASSERT_TRUE(MoveMouse(250, 150));
    Sleep(150);
    EXPECT_EQ(PrimaryPixel(dd, 200, 100), 0u) << "nothing moved it yet";
    EXPECT_EQ(PrimaryPixel(dd, 250, 150), 100u);
    // An update with nothing dirty still moves it.
    CxRect none;
    dd->Update(&none);
    EXPECT_EQ(PrimaryPixel(dd, 250, 150), 0u);
    EXPECT_EQ(PrimaryPixel(dd, 200, 100), 100u);
    // So does a tick on the main thread.
    ASSERT_TRUE(MoveMouse(260, 160));
    EXPECT_EQ(dd->UpdateCursor(), ERR_NONE);
    EXPECT_EQ(PrimaryPixel(dd, 260, 160), 0u);
    EXPECT_EQ(PrimaryPixel(dd, 250, 150), 100u);
}

// Wherever the cursor was last drawn on the primary is painted again from the frame before
// the thread draws it anew, whatever took the cursor away or changed what the cursor module
// saved: a wait cursor, hiding and showing, a larger image added. Read from the X screen.
TEST_F(DDScreenTest, CursorThreadLeavesNoOldCursorOnTheXScreen)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\nCursorThread=1\r\n", ZYL_APP_CUSTOMCURSOR);
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(dd->IsCursorThreadRunning());
    app->Initialize();
    ASSERT_TRUE(CxCursor::IsCustom());
    const POINT passed = {250, 200};   // where the pointer passes on the way
    struct Case {
        const char* name;
        std::function<void()> steps;   // from the arrow at (100, 100) to the arrow at (400, 300)
    } cases[] = {
        {"BeginWait, a move, EndWait",
         [&] {
             CxCursor::BeginWait();
             ASSERT_TRUE(MoveMouse(250, 200));
             ASSERT_TRUE(ThreadDrewCursor(nullptr)) << "the software cursor taken off the primary while waiting";
             ASSERT_TRUE(MoveMouse(400, 300));
             CxCursor::EndWait();
         }},
        {"Hide, a move, Show, a move",
         [&] {
             CxCursor::Hide();
             ASSERT_TRUE(MoveMouse(250, 200));
             ASSERT_TRUE(ThreadDrewCursor(nullptr)) << "the hidden cursor taken off the primary";
             CxCursor::Show();
             ASSERT_TRUE(ThreadDrewCursor(&passed)) << "shown again where the pointer is";
             ASSERT_TRUE(MoveMouse(400, 300));
         }},
        {"a larger cursor added, a move",
         [&] {
             CxDrawSurface* big = ZYL_NEW CxDrawSurface(32, 32, 8);
             big->FillRect(nullptr, 3);
             ASSERT_EQ(CxCursor::AddCursor(big, 20, 0, 0), ERR_NONE);
             ASSERT_TRUE(MoveMouse(400, 300));
         }},
    };
    CxRect none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface()->FillRect(nullptr, 100);
        dd->Update(nullptr);
        ASSERT_TRUE(MoveMouse(100, 100));
        ASSERT_EQ(PrimaryShows(dd, 100, 100, 0), 0u) << "the arrow at the start";
        c.steps();
        ASSERT_EQ(PrimaryShows(dd, 400, 300, 0), 0u) << "the arrow at the end";
        for (int frame = 0; frame < 20; ++frame) {
            Pump(*app);
            dd->Update(&none);
            Sleep(10);
        }
        // The arrow's whole rectangle at the start, and where it passed while hidden.
        EXPECT_EQ(XScreenNot(100, 100, 112, 120, 100), 0);
        EXPECT_EQ(XScreenNot(250, 200, 262, 220, 100), 0);
        EXPECT_EQ(XScreenNot(400, 300, 400, 300, 0), 0) << "the arrow's tip where it is";
        EXPECT_EQ(XScreenNot(402, 303, 402, 303, 255), 0) << "and its fill";
    }
    EXPECT_TRUE(zyltest::Errors().empty());
}

namespace {

struct TickArgs {
    CxDDScreen* screen;
    DWORD elapsed;
};

DWORD WINAPI TickOnce(LPVOID p)
{
    TickArgs* a = (TickArgs*)p;
    DWORD start = GetTickCount();
    a->screen->UpdateCursor();
    a->elapsed = GetTickCount() - start;
    return 0;
}

// A cursor whose drawing throws, to show that the screen lets go of its mutex.
class ThrowingCursor : public CxScreenCursor {
public:
    int IsWindowsCursor() override { return 0; }
    int IsInitialized() override { return 1; }
    int IsCustom() override { return 1; }
    int HasMoved() override { return 1; }
    ERROR_CODE Draw(CxDrawSurface*) override { throw 7; }
    ERROR_CODE Restore(CxDrawSurface*) override { return ERR_NONE; }
    void GetCursorRect(CxRect&) override {}
    void DrawOnto(const ZYL_PIXELS&) override { throw 8; }
};

DWORD WINAPI TryMutex(LPVOID p)
{
    CxMutex m("Zyl_DDCursor", FALSE);
    ZylMutexLock hold(m, 0);
    *(int*)p = hold.Held();
    return 0;
}

int MutexFreeForOthers()
{
    int owned = -1;
    HANDLE t = CreateThread(nullptr, 0, TryMutex, &owned, 0, nullptr);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    return owned;
}

} // namespace

TEST_F(DDScreenTest, TickSkipsWhileTheMainThreadHoldsTheMutex)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\nCursorThread=0\r\n", ZYL_APP_CUSTOMCURSOR);
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    app->Initialize();
    Surface()->FillRect(nullptr, 100);
    dd->Update(nullptr);
    ASSERT_TRUE(MoveMouse(100, 100));
    {
        // The main thread inside an update (or a lock of the back surface).
        ZylMutexLock hold(dd->GetCursorMutex(), INFINITE);
        ASSERT_TRUE(hold.Held());
        TickArgs args = {dd, 9999};
        HANDLE t = CreateThread(nullptr, 0, TickOnce, &args, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0) << "the tick never waits";
        CloseHandle(t);
        EXPECT_LT(args.elapsed, 1000u);
        EXPECT_EQ(PrimaryPixel(dd, 100, 100), 100u) << "and draws nothing";
    }
    TickArgs args = {dd, 0};
    HANDLE t = CreateThread(nullptr, 0, TickOnce, &args, 0, nullptr);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    EXPECT_EQ(PrimaryPixel(dd, 100, 100), 0u) << "a free mutex: the tick draws";

    // The mutex and the surface lock are let go when drawing throws.
    EXPECT_EQ(MutexFreeForOthers(), 1);
    ThrowingCursor thrower;
    CxScreenCursor* installed = CxScreenSurface::GetCursorHook();
    CxScreenSurface::SetCursorHook(&thrower);
    bool thrown = false;
    try {
        dd->Update(nullptr);
    } catch (int) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(MutexFreeForOthers(), 1);
    EXPECT_EQ(Surface()->GetLockCount(), 0);
    // So are the mutex and the primary's lock when a tick's drawing throws.
    thrown = false;
    try {
        dd->UpdateCursor();
    } catch (int) {
        thrown = true;
    }
    CxScreenSurface::SetCursorHook(installed);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(MutexFreeForOthers(), 1);
    EXPECT_NE(PrimaryPixel(dd, 0, 0), 0xEEEEu) << "the primary can be locked again";
}

namespace {

std::atomic<bool> g_bHammer;

DWORD WINAPI Hammer(LPVOID p)
{
    CxDDScreen* screen = (CxDDScreen*)p;
    while (g_bHammer.load())
        screen->UpdateCursor();
    return 0;
}

} // namespace

// The cursor thread shares the process with the main thread, whose object registry, log
// and string buffer take no locks: ticks on three threads while the main thread makes and
// drops library objects, switches cursors and presents leave the registry whole.
TEST_F(DDScreenTest, CursorTicksBesideObjectTraffic)
{
    Start("UseDirectDraw=1\r\nFullScreen=1\r\nCursorThread=1\r\n", ZYL_APP_CUSTOMCURSOR);
    CxDDScreen* dd = Screen();
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(dd->IsCursorThreadRunning());
    app->Initialize();
    Surface()->FillRect(nullptr, 100);
    dd->Update(nullptr);
    zyltest::AssertWatch watch;
    long objects = CxObject::GetNumObjects();

    g_bHammer = true;
    HANDLE threads[2];
    for (HANDLE& t : threads)
        t = CreateThread(nullptr, 0, Hammer, dd, 0, nullptr);
    DWORD start = GetTickCount();
    long turn = 0;
    while (GetTickCount() - start < 1500) {
        ++turn;
        SetCursorPos(50 + (turn * 37) % 500, 40 + (turn * 53) % 380);
        for (int i = 0; i < 50; ++i) {
            CxRect r(i, i, i + 10, i + 10);
            CxPoint p(i, i);
            CxString* text = ZYL_NEW CxString("cursor");
            CxRect* heap = ZYL_NEW CxRect(r);
            delete heap;
            delete text;
        }
        if (turn % 20 == 0)
            CxCursor::SetCursor((turn / 20) % 2);
        if (turn % 10 == 0) {
            CxRect dirty(turn % 600, 0, turn % 600 + 30, 30);
            dd->Update(&dirty);
        }
    }
    g_bHammer = false;
    WaitForMultipleObjects(2, threads, TRUE, 5000);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_GT(turn, 20);
    CxObject::ValidateObjectList();
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(CxObject::GetNumObjects(), objects);

    // The cursor still follows.
    CxCursor::SetCursor(0);
    SetCursorPos(333, 222);
    EXPECT_EQ(PrimaryShows(dd, 333, 222, 0), 0u);
    app->DestroyScreen();
    EXPECT_FALSE(dd == nullptr);
}
