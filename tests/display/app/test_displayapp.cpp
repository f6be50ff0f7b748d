// The display application under Xvfb: a scene of sprites, a window and texts drawn,
// presented and read back from the real window; the frame's present contract and paint
// requests through a recording screen; keys and mouse events (also as real X input) routed
// to the scene; the quitting keys; the fatal-error handler's two answers; which applications
// are display applications, and a tool without a window playing a multi-state sprite.
#include "zyltest.h"
#include "scene_fixture.h"
#include "winapp_fixture.h"
#include "xscreen_fixture.h"
#include "cxanim.h"
#include "cxbitmap.h"
#include "cxcursor.h"
#include "cxdibscr.h"
#include "cxdisapp.h"
#include "cxgame.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxscreen.h"
#include "cxsprite.h"
#include "cxsuper.h"
#include "cxsurf.h"
#include "cxtext.h"
#include "cxtimer.h"
#include "cxwindow.h"
#include "zylmsgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using scenetest::RunX;
using scenetest::Str;
using winapptest::WindowPixel;

namespace {

// The DIB screen, recording every rectangle it is asked to present.
class RecordingScreen : public CxDibScreen {
public:
    std::vector<std::string> presented;
    ERROR_CODE Update(const CxRect* rect) override
    {
        presented.push_back(rect ? Str(*rect) : "all");
        return CxDibScreen::Update(rect);
    }
};

class TestDisplayApp : public CxDisplayApp {
public:
    explicit TestDisplayApp(const CxAppDescription& d) : CxDisplayApp(d) {}
    ERROR_CODE CreateScreen(long width, long height, long bpp) override
    {
        DestroyScreen();
        RecordingScreen* s = ZYL_NEW RecordingScreen();
        m_pScreen = s;
        s->Init((uintptr_t)m_hWnd);
        if (m_pPalette)
            s->SetPalette(m_pPalette);
        s->GetSurface()->Create(width, height, bpp, -1);
        s->GetSurface()->FillRect(nullptr, 0);
        return ERR_NONE;
    }
    RecordingScreen* Recorder() { return static_cast<RecordingScreen*>(m_pScreen); }
    void ClearQuit() { m_bQuit = FALSE; }
};

std::vector<std::string> g_events;

class Target : public CxWindow {
public:
    explicit Target(const char* n) : name(n) {}
    std::string name;
    void OnKeyDown(long key, long) override { g_events.push_back(name + " key " + std::to_string(key)); }
    void OnLButtonDown(unsigned long, const CxPoint& p) override
    {
        g_events.push_back(name + " ldown " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnRButtonDown(unsigned long, const CxPoint& p) override
    {
        g_events.push_back(name + " rdown " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
};

CxDrawSurface* Filled(long w, long h, BYTE c)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(w, h, 8);
    s->FillRect(nullptr, c);
    return s;
}

unsigned long SurfaceRGB(CxDrawSurface* s, int index)
{
    const BYTE* p = s->GetPalette();
    return ((unsigned long)p[index * 3] << 16) | ((unsigned long)p[index * 3 + 1] << 8) | p[index * 3 + 2];
}

long g_answer = 0;
std::vector<std::string> g_boxes;
long AnsweringBox(const char* title, const char* message, const char* b1, const char* b2)
{
    g_boxes.push_back(std::string(title) + "|" + message + "|" + b1 + "|" + (b2 ? b2 : "-"));
    return g_answer;
}

// The sprite as the scene's background: the whole screen in one colour, under everything.
void ShowBackground(CxSprite& background, BYTE colour)
{
    background.SetImage(Filled(640, 480, colour));
    background.SetPriority(0xFFFFFFFFUL);
    background.SetParent(nullptr);
    background.MoveTo(0, 0);
}

class DisplayAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::ClearErrors();
        g_events.clear();
        CxAppDescription d = {"Zyl Display Test", "disapptest.ini", 0, 0, 640, 480, 8, ZYL_APP_FRAMED, nullptr, 0, 0};
        app = new TestDisplayApp(d);
        app->PreInit();
        app->Initialize();
        // Initialize installed the fatal-error box: the tests answer for themselves.
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        Pump();
    }
    void TearDown() override
    {
        winapptest::EndDisplayApp(app);
    }
    void Pump(int turns = 50) { winapptest::PumpQueued(app, turns); }
    // Pumps until an event is recorded (real input takes a moment to arrive, and a busy
    // machine delivers it late).
    bool PumpUntil(size_t events, int ms = 20000)
    {
        DWORD start = GetTickCount();
        while (g_events.size() < events && GetTickCount() - start < (DWORD)ms) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
                app->ProcessMessages(0);
            else
                Sleep(5);
        }
        return g_events.size() >= events;
    }
    CxDrawSurface* Surface() { return app->GetScreen()->GetSurface(); }
    TestDisplayApp* app = nullptr;
};

TEST_F(DisplayAppTest, InitializeHandsTheSceneTheScreen)
{
    ASSERT_NE(app->GetScreen(), nullptr);
    EXPECT_EQ(CxDisplayObject::GetScreenSurface(), Surface());
    ASSERT_NE(CxDisplayObject::GetRoot(), nullptr);
    EXPECT_EQ(CxDisplayObject::GetRoot()->GetWidth(), 640);
    EXPECT_EQ(CxDisplayObject::GetRoot()->GetHeight(), 480);
    EXPECT_NE(CxFont::FindFont(-1), nullptr);
    EXPECT_EQ(CxDisplayApp::GetDisplayApp(), app);
}

TEST_F(DisplayAppTest, ASceneIsDrawnPresentedAndReadBackFromTheWindow)
{
    const BYTE kBack = 20, kWin = 100, kSprite = 180, kKey = 5, kInk = 240, kLabel = 60;
    // The colours must tell apart on the screen.
    std::vector<int> used = {kBack, kWin, kSprite, kInk, kLabel};
    for (size_t i = 0; i < used.size(); ++i)
        for (size_t j = i + 1; j < used.size(); ++j)
            ASSERT_NE(SurfaceRGB(Surface(), used[i]), SurfaceRGB(Surface(), used[j]));
    CxSprite background;
    ShowBackground(background, kBack);
    CxWindow window;
    window.Create(100, 100, 200, 150, nullptr, 1);
    window.SetImage(Filled(200, 150, kWin));
    window.ShowWindow();
    CxSprite keyed;   // 64 x 64 with a key-coloured 16 x 16 hole, inside the window
    CxDrawSurface* img = Filled(64, 64, kSprite);
    CxRect hole(24, 24, 39, 39);
    img->FillRect(&hole, kKey);
    keyed.SetImage(img);
    keyed.SetTransparentColor(kKey);
    keyed.SetParent(&window);
    keyed.MoveTo(10, 10);
    CxText label;   // opaque back colour
    label.Create(400, 50, 120, 20, nullptr, 2);
    label.SetFont(-1);
    label.SetTextColor(kInk);
    label.SetBackColor(kLabel);
    label.SetText("Label");
    CxText over;    // transparent, over the window
    over.Create(150, 200, 100, 20, nullptr, 3);
    over.SetFont(-1);
    over.SetTextColor(kInk);
    over.SetText("##########");
    app->Update(0);
    HWND w = app->GetHWnd();
    struct Point {
        int x, y;
        BYTE index;
    } points[] = {
        {0, 0, kBack},        {639, 479, kBack},   {99, 99, kBack},    {100, 100, kWin},  {299, 249, kWin},
        {300, 250, kBack},    {110, 110, kSprite}, {173, 173, kSprite}, {140, 140, kWin}, // the hole
        {174, 110, kWin},     {400, 50, kLabel},   {519, 69, kLabel},  {520, 50, kBack},
    };
    for (const Point& p : points)
        EXPECT_EQ(WindowPixel(w, p.x, p.y), SurfaceRGB(Surface(), p.index)) << p.x << "," << p.y;
    // The transparent text shows the window between its glyphs and ink on them; the window
    // shows the screen surface exactly, on a grid over the whole picture.
    long ink = 0, winColour = 0;
    for (int y = 200; y < 220; ++y)
        for (int x = 150; x < 250; ++x) {
            unsigned long c = WindowPixel(w, x, y);
            ink += c == SurfaceRGB(Surface(), kInk);
            winColour += c == SurfaceRGB(Surface(), kWin);
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(ink + winColour, 100 * 20);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(WindowPixel(w, x, y), SurfaceRGB(Surface(), Surface()->GetPixel(x, y))) << x << "," << y;
    // Moving the sprite: only the old and new areas are drawn and presented.
    app->Recorder()->presented.clear();
    keyed.MoveTo(120, 20);
    app->Update(0);
    EXPECT_EQ(app->Recorder()->presented, (std::vector<std::string>{"(110,110,173,173)", "(220,120,283,183)"}));
    EXPECT_EQ(WindowPixel(w, 110, 110), SurfaceRGB(Surface(), kWin));
    EXPECT_EQ(WindowPixel(w, 220, 120), SurfaceRGB(Surface(), kSprite));
    over.Detach();
    label.Detach();
    keyed.Detach();
    window.Detach();
    background.Detach();
}

TEST_F(DisplayAppTest, TheFramePresentsEachDirtyRectangleOrOnceEmpty)
{
    app->Update(0);
    RecordingScreen* rec = app->Recorder();
    rec->presented.clear();
    app->Update(0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(0,0,-1,-1)"}));
    rec->presented.clear();
    CxRect a(0, 0, 9, 9), b(20, 20, 29, 29);
    CxDisplayObject::Invalidate(&a);
    CxDisplayObject::Invalidate(&b);
    app->Update(0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(0,0,9,9)", "(20,20,29,29)"}));
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    // Inactive: nothing drawn, nothing presented, the scene has no surface.
    rec->presented.clear();
    app->OnActivateApp(0);
    EXPECT_EQ(CxDisplayObject::GetScreenSurface(), nullptr);
    CxDisplayObject::Invalidate(&a);
    app->Update(0);
    EXPECT_TRUE(rec->presented.empty());
    // Paint requests meanwhile draw nothing, so they leave nothing over for a later frame.
    app->OnPaint(CxRect(100, 100, 149, 149));
    app->OnPaint(CxRect(100, 100, 149, 149));
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(100,100,149,149)", "(100,100,149,149)"}));
    rec->presented.clear();
    app->OnActivateApp(1);
    EXPECT_EQ(CxDisplayObject::GetScreenSurface(), Surface());
    app->Update(0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(0,0,639,479)"}));
    // ClearScreen: black, the whole screen presented, the scene not redrawn.
    rec->presented.clear();
    Surface()->FillRect(nullptr, 7);
    app->ClearScreen();
    EXPECT_EQ(Surface()->GetPixel(5, 5), 0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"all"}));
}

TEST_F(DisplayAppTest, APaintRequestPresentsEverythingItDrew)
{
    app->Update(0);
    RecordingScreen* rec = app->Recorder();
    CxSprite s;
    s.SetImage(Filled(10, 10, 33));
    s.SetParent(nullptr);
    s.MoveTo(300, 300);   // pending: (300,300,309,309)
    rec->presented.clear();
    app->OnPaint(CxRect(0, 0, 49, 49));
    // Drawn at once; the paint rectangle presented at once, the other one with the next frame.
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    EXPECT_EQ(Surface()->GetPixel(305, 305), 33);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(0,0,49,49)"}));
    rec->presented.clear();
    app->Update(0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(300,300,309,309)"}));
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 305, 305), SurfaceRGB(Surface(), 33));
    // Then nothing is left.
    rec->presented.clear();
    app->Update(0);
    EXPECT_EQ(rec->presented, (std::vector<std::string>{"(0,0,-1,-1)"}));
    // The same through a real WM_PAINT of the window, whose device context is clipped to the
    // paint rectangle while it paints: the change elsewhere still reaches the window.
    s.MoveTo(400, 300);   // pending: the old and the new area
    rec->presented.clear();
    CxRect part(20, 30, 39, 49);
    app->InvalidateRect(&part);
    Pump();
    ASSERT_GE(rec->presented.size(), 3u);
    EXPECT_EQ(rec->presented[0], "(20,30,39,49)");
    EXPECT_EQ(rec->presented[1], "(300,300,309,309)");
    EXPECT_EQ(rec->presented[2], "(400,300,409,309)");
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 405, 305), SurfaceRGB(Surface(), 33));
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 305, 305), SurfaceRGB(Surface(), Surface()->GetPixel(305, 305)));
    s.Detach();
}

// The screen surface's picture as 0x00RRGGBB, row by row.
std::vector<uint32_t> SurfacePicture(CxDrawSurface* s)
{
    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i)
        rgb[i] = (uint32_t)SurfaceRGB(s, i);
    std::vector<uint32_t> out((size_t)s->GetWidth() * s->GetHeight());
    s->Lock();
    const BYTE* bits = static_cast<const BYTE*>(s->GetBits());
    for (long y = 0; y < s->GetHeight(); ++y)
        for (long x = 0; x < s->GetWidth(); ++x)
            out[(size_t)(y * s->GetWidth() + x)] = rgb[bits[y * s->GetPitch() + x]];
    s->UnLock();
    return out;
}

// The pixels of the window's client area, read back through its device context, that do not
// show the screen surface; -1 when they cannot be read.
long WrongInWindow(HWND window, CxDrawSurface* s)
{
    const long w = s->GetWidth(), h = s->GetHeight();
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        return -1;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, dib);
    BOOL read;
    {
        ZylWindowDC dc(window);
        read = BitBlt(mem, 0, 0, w, h, dc.Get(), 0, 0, SRCCOPY);
    }
    GdiFlush();
    long wrong = -1;
    if (read) {
        std::vector<uint32_t> want = SurfacePicture(s);
        const uint32_t* got = static_cast<const uint32_t*>(bits);
        wrong = 0;
        for (size_t i = 0; i < want.size(); ++i)
            wrong += (got[i] & 0xFFFFFF) != want[i];
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return wrong;
}

// An immediate refresh (the refresh argument of Move, Resize and CenterOnParent) presents what
// it draws at once: the window shows the new picture before any frame, also on the X screen
// while frames with nothing dirty go on, and the next frame presents none of it again. The
// library's own callers pass no refresh: their change waits for the frame.
TEST_F(DisplayAppTest, AnImmediateRefreshPresentsWhatItDrewAtOnce)
{
    const BYTE kBack = 20, kWin = 100;
    ASSERT_NE(SurfaceRGB(Surface(), kBack), SurfaceRGB(Surface(), kWin));
    CxSprite background;
    ShowBackground(background, kBack);
    CxWindow window;
    window.Create(40, 40, 150, 90, nullptr, 1);
    window.SetImage(Filled(150, 90, kWin));
    CxSize small(100, 60), large(150, 90);
    window.Resize(&small);
    window.ShowWindow();
    app->Update(0);
    HWND w = app->GetHWnd();
    ASSERT_EQ(WrongInWindow(w, Surface()), 0);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    auto wrongOnXScreen = [&] {
        return xscreen::WrongPixels(
            [&](const xscreen::Picture& shot) {
                std::vector<uint32_t> want = SurfacePicture(Surface());
                long wrong = 0;
                for (long y = 0; y < 480; ++y)
                    for (long x = 0; x < 640; ++x)
                        wrong += shot.At(origin.x + x, origin.y + y) != want[(size_t)(y * 640 + x)];
                return wrong;
            },
            [&] { app->Update(0); Pump(); });
    };
    ASSERT_EQ(wrongOnXScreen(), 0);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> atOnce;   // presented by the change itself
        std::vector<std::string> frame;    // by the next frame
    } cases[] = {
        {"Move with refresh", [&] { window.Move(300, 200, TRUE); },
         {"(40,40,139,99)", "(300,200,399,259)"}, {"(0,0,-1,-1)"}},
        {"Resize with refresh", [&] { window.Resize(&large, TRUE); }, {"(300,200,449,289)"}, {"(0,0,-1,-1)"}},
        {"CenterOnParent with refresh", [&] { window.CenterOnParent(TRUE); }, {"(245,195,449,289)"},
         {"(0,0,-1,-1)"}},
        {"Move without refresh", [&] { window.Move(10, 10); }, {}, {"(245,195,394,284)", "(10,10,159,99)"}},
        {"Resize without refresh", [&] { window.Resize(&small); }, {}, {"(10,10,159,99)"}},
        {"CenterOnParent without refresh", [&] { window.CenterOnParent(); }, {},
         {"(10,10,109,69)", "(270,210,369,269)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingScreen* rec = app->Recorder();
        rec->presented.clear();
        c.change();
        EXPECT_EQ(rec->presented, c.atOnce);
        if (!c.atOnce.empty()) {
            EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
            EXPECT_EQ(WrongInWindow(w, Surface()), 0) << "before any frame";
            // Frames with nothing dirty go on, as the main loop's would.
            EXPECT_EQ(wrongOnXScreen(), 0);
        }
        rec->presented.clear();
        app->Update(0);
        EXPECT_EQ(rec->presented, c.frame);
        EXPECT_EQ(WrongInWindow(w, Surface()), 0) << "after the frame";
    }

    // Inactive: nothing is drawn or presented, the dirty rectangles stay for later.
    app->OnActivateApp(0);
    app->Recorder()->presented.clear();
    window.Move(0, 0, TRUE);
    EXPECT_TRUE(app->Recorder()->presented.empty());
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 2);
    app->OnActivateApp(1);
    window.Detach();
    background.Detach();
}

TEST_F(DisplayAppTest, KeysReachTheFocusWindowFirstAndTheQuittingKeysQuit)
{
    Target focus("focus");
    focus.Create(0, 0, 10, 10, nullptr, 1);
    focus.SetFocus();
    struct Case {
        long key;
        bool quits;
    } cases[] = {
        {0x10000051, true}, {0x10000071, true}, {0x10000104, true}, {'q', false}, {'Q', false},
        {0x10000000 + 'x', false}, {260, false},
    };
    for (const Case& c : cases) {
        g_events.clear();
        app->ClearQuit();
        app->OnKeyDown(c.key, 1);
        EXPECT_EQ(g_events, (std::vector<std::string>{"focus key " + std::to_string(c.key)})) << c.key;
        EXPECT_EQ(app->IsQuitting() != 0, c.quits) << c.key;
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    app->ClearQuit();
    focus.Detach();
}

TEST_F(DisplayAppTest, MouseHandlersDispatchIntoTheScene)
{
    Target a("a"), b("b");
    a.Create(0, 0, 100, 100, nullptr, 1);
    b.Create(50, 50, 100, 100, nullptr, 2);
    a.ShowWindow();
    b.ShowWindow();
    app->OnLButtonDown(0, CxPoint(10, 10));
    app->OnLButtonDown(0, CxPoint(60, 70));
    app->OnRButtonDown(0, CxPoint(300, 300));   // bare background: nobody
    b.Activate();
    app->OnRButtonDown(0, CxPoint(10, 10));     // outside the active window: to it all the same
    b.Deactivate();
    EXPECT_EQ(g_events, (std::vector<std::string>{"a ldown 10,10", "b ldown 10,20", "b rdown -40,-40"}));
    b.Detach();
    a.Detach();
}

TEST_F(DisplayAppTest, RealXInputReachesTheRightObject)
{
    Target a("a"), b("b");
    a.Create(0, 0, 640, 480, nullptr, 1);
    b.Create(200, 100, 100, 100, nullptr, 2);
    a.ShowWindow();
    b.ShowWindow();
    b.SetFocus();
    app->Update(0);
    CxPoint p(250, 160);
    app->ClientToScreen(p);
    RunX("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    ASSERT_TRUE(PumpUntil(1)) << "no click arrived";
    EXPECT_EQ(g_events[0], "b ldown 50,60");
    CxPoint q(20, 30);
    app->ClientToScreen(q);
    RunX("mousemove " + std::to_string(q.x) + " " + std::to_string(q.y) + " click 3");
    ASSERT_TRUE(PumpUntil(2)) << "no right click arrived";
    EXPECT_EQ(g_events[1], "a rdown 20,30");
    // A key to the focus window, then Alt+F4: the window sees it, then the application quits.
    RunX("search --sync --name \"Zyl Display Test\" windowfocus --sync");
    RunX("key k");
    ASSERT_TRUE(PumpUntil(3)) << "no key arrived";
    EXPECT_EQ(g_events[2], "b key 107");
    EXPECT_FALSE(app->IsQuitting());
    RunX("key alt+F4");
    ASSERT_TRUE(PumpUntil(4)) << "no Alt+F4 arrived";
    EXPECT_EQ(g_events[3], "b key " + std::to_string(0x10000104));
    EXPECT_TRUE(app->IsQuitting());
    EXPECT_TRUE(IsWindow(app->GetHWnd()));
    app->ClearQuit();
    b.Detach();
    a.Detach();
}

TEST_F(DisplayAppTest, FatalErrorHandlerContinuesOrQuits)
{
    ZYLMESSAGEBOXFUNC old = ZylSetMessageBoxFunc(AnsweringBox);
    zyltest::CapturedLog log(4);
    g_boxes.clear();
    g_answer = 0;
    CxDisplayApp::FatalErrorHandler(ERR_FREAD, "the message");
    EXPECT_EQ(g_boxes, (std::vector<std::string>{std::string(CxError::GetErrorText(ERR_FREAD)) +
                                                 "|the message|Continue|Quit"}));
    // "Quit": the handler is removed and the string is thrown.
    CxError::InstallErrorHandler(CxDisplayApp::FatalErrorHandler);
    g_answer = 1;
    bool caught = false;
    try {
        CxError e;
        e.ReportError(ERR_UNKNOWN, "failing %d", 3);
    } catch (char* what) {
        caught = std::strcmp(what, "DisplayAppError") == 0;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(CxError::GetErrorHandler(), nullptr);
    std::vector<std::string> lines = log.Lines();
    bool continued = false, thrown = false;
    for (const std::string& l : lines) {
        continued = continued || l.find("User continued after fatal error!") != std::string::npos;
        thrown = thrown || l.find("Throwing Exception: 'DisplayAppError'") != std::string::npos;
    }
    EXPECT_TRUE(continued);
    EXPECT_TRUE(thrown);
    ZylSetMessageBoxFunc(old);
}

TEST_F(DisplayAppTest, ANewWindowRectWithTheDirectDrawFlagMakesWindowAndScreenAgain)
{
    CxDisplayObject* root = CxDisplayObject::GetRoot();
    HWND before = app->GetHWnd();
    // Without the flag only the window moves and keeps its screen.
    CxScreenSurface* screen = app->GetScreen();
    app->SetWindowRect(CxRect(10, 10, 649, 489), 8);
    EXPECT_EQ(app->GetScreen(), screen);
    EXPECT_EQ(app->GetHWnd(), before);
    // With it, both are made again at the new size and the scene follows.
    app->SetFlags(app->GetFlags() | ZYL_APP_DIRECTDRAW);
    app->SetWindowRect(CxRect(0, 0, 319, 239), 8);
    app->SetFlags(app->GetFlags() & ~(unsigned long)ZYL_APP_DIRECTDRAW);
    ASSERT_NE(app->GetScreen(), nullptr);
    EXPECT_TRUE(IsWindow(app->GetHWnd()));
    EXPECT_EQ(Surface()->GetWidth(), 320);
    EXPECT_EQ(CxDisplayObject::GetScreenSurface(), Surface());
    EXPECT_EQ(CxDisplayObject::GetRoot(), root);
    EXPECT_EQ(root->GetWidth(), 320);
    EXPECT_EQ(root->GetHeight(), 240);
    EXPECT_TRUE(CxCursor::IsInitialized());
    Pump();
    app->Update(0);
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
}

TEST_F(DisplayAppTest, PaletteSpriteShowsEveryColour)
{
    CxDisplayApp::ShowPaletteSprite();
    CxSprite* s = CxDisplayApp::GetPaletteSprite();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPriority(), 0UL);
    EXPECT_EQ(s->GetParent(), CxDisplayObject::GetRoot());
    app->Update(0);
    EXPECT_EQ(Surface()->GetPixel(200 + 16 * 3 + 5, 200 + 16 * 7 + 5), 16 * 7 + 3);
    EXPECT_EQ(Surface()->GetPixel(455, 455), 255);
    CxDisplayApp::HidePaletteSprite();
    EXPECT_EQ(CxDisplayApp::GetPaletteSprite(), nullptr);
}

} // namespace

namespace {

unsigned long s_lToolNow = 1000;
unsigned long ToolClock() { return s_lToolNow; }

} // namespace

TEST(ApplicationKinds, OnlyADisplayApplicationIsHandedOutAsOne)
{
    EXPECT_EQ(CxDisplayApp::GetDisplayApp(), nullptr);     // no application at all
    {
        winapptest::RecorderApp windowed(winapptest::Description(0, 0, 640, 480, 0));
        EXPECT_EQ(CxDisplayApp::GetDisplayApp(), nullptr);
        windowed.Release();
    }
    {
        CxAppDescription d = {"Zyl Display Kind", "disapptest.ini", 0, 0, 640, 480, 8, 0, nullptr, 0, 0};
        CxDisplayApp display(d);
        EXPECT_EQ(CxDisplayApp::GetDisplayApp(), &display);
        EXPECT_EQ(CxGame::GetGame(), nullptr);   // a display application is no game
    }
    EXPECT_EQ(CxDisplayApp::GetDisplayApp(), nullptr);
    EXPECT_EQ(CxGame::GetGame(), nullptr);
}

// A tool without a window runs on a plain application: its multi-state sprites and animations
// find no display application to register with, and play when the tool drives them.
TEST(ApplicationKinds, APlainApplicationMakesAndPlaysAMultiStateSprite)
{
    std::string dir = zyltest::TempDir("plainapp");
    std::string strip = dir + "\\strip.pcx";
    {
        CxBitmap image(16, 6, 8);
        ASSERT_EQ(image.SavePCX(CxString(strip.c_str())), ERR_NONE);
    }
    std::string file = dir + "\\tool.ini";
    zyltest::WriteFile(file, "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + strip +
                                 "\nXYPerFrame=1\nFrame000=10, 20, 0\nFrame001=30, 40, 1\n");
    ZYLTICKSOURCE old = CxTimer::GetTickSource();
    CxTimer::SetTickSource(ToolClock);
    zyltest::ClearErrors();
    {
        CxApp tool(CxString("Zyl Tool"), CxString("tooltest.ini"));
        ASSERT_EQ(CxDisplayApp::GetDisplayApp(), nullptr);
        CxAnimation own;        // the first animation: nothing to register with
        CxSuperSprite s;
        ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
        s.SetLoopCount(3);
        ASSERT_EQ(s.StartAnimation(CxSuperBase::CURRENT_STATE, 0), ERR_NONE);
        EXPECT_EQ(s.GetPos(), CxPoint(10, 20));
        EXPECT_EQ(s.GetFrame(), 0);
        std::vector<long> frames;
        for (int t = 0; t < 1000 && s.IsAnimationRunning(); ++t) {
            ++s_lToolNow;
            CxAnimation::UpdateAll();
            if (frames.empty() || frames.back() != s.GetFrame())
                frames.push_back(s.GetFrame());
        }
        EXPECT_EQ(frames, (std::vector<long>{0, 1, 0, 1, 0, 1}));
        EXPECT_FALSE(s.IsAnimationRunning());
        EXPECT_EQ(s.GetPos(), CxPoint(30, 40));
    }
    CxTimer::SetTickSource(old);
    EXPECT_TRUE(zyltest::Errors().empty());
}
