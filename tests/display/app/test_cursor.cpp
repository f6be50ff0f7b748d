// The cursor module: Windows and software cursors, the built-in images, the background
// that is saved and restored, the position from the window's geometry, and the cursor
// composited over a real DIB screen under Xvfb.
#include "winapp_fixture.h"
#include "cxcursor.h"
#include "cxdibscr.h"
#include "zylmisc.h"

#include <cstring>

using namespace winapptest;

namespace {

// The system's display counter of the pointer (0 = shown).
int SystemCursorCount()
{
    int c = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return c - 1;
}

// Moves the pointer to a desktop point through the library.
void PointerAt(long x, long y)
{
    POINT p = {x, y};
    ZylSetCursorPos(&p);
}

CxDrawSurface* Filled(long w, long h, BYTE color)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(w, h, 8);
    s->FillRect(nullptr, color);
    return s;
}

class CursorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CxCursor::ShutDown();
        if (app) {
            app->Release();
            delete app;
            app = nullptr;
        }
        Drain();
        zyltest::ClearErrors();
    }
    // A window whose client area starts at desktop (left + offset, top + offset).
    void MakeApp(unsigned long flags, long left, long top)
    {
        app = new RecorderApp(Description(left, top, 320, 240, flags));
        app->QueryDisplayCaps();
        CxRect r(left, top, left + 319, top + 239);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
    }
    // Puts the mouse on a point of the client area.
    void MouseAt(long x, long y)
    {
        POINT p = {app->GetWindowRect().left + app->GetClientRect().left + x,
                   app->GetWindowRect().top + app->GetClientRect().top + y};
        PointerAt(p.x, p.y);
    }
    // A shown window with its DIB screen and the software cursor in the screen's format.
    void ShowSoftwareScreen(unsigned long flags)
    {
        MakeApp(flags | ZYL_APP_CUSTOMCURSOR, 0, 0);
        app->ShowAppWindow();
        ASSERT_NE(app->GetScreen(), nullptr);
        app->Initialize();   // the cursor module with the screen's format
        ASSERT_TRUE(CxCursor::IsCustom());
        screen = app->GetScreen();
        s = screen->GetSurface();
        w = app->GetHWnd();
        pal = app->GetPalette();
    }
    RecorderApp* app = nullptr;
    CxScreenSurface* screen = nullptr;
    CxDrawSurface* s = nullptr;
    HWND w = nullptr;
    CxPalette* pal = nullptr;
};

} // namespace

// Runs first: the state before any initialisation.
TEST_F(CursorTest, BeforeInitializeItIsHiddenAndDrawsNothing)
{
    EXPECT_FALSE(CxCursor::IsInitialized());
    EXPECT_TRUE(CxCursor::IsHidden());
    EXPECT_TRUE(CxCursor::IsWindowsCursor());
    EXPECT_FALSE(CxCursor::HasMoved());
    CxDrawSurface* s = Filled(16, 16, 7);
    EXPECT_EQ(CxCursor::Draw(s), ERR_NONE);
    EXPECT_EQ(CxCursor::Restore(s), ERR_NONE);
    EXPECT_EQ(Peek(s, 0, 0), 7);
    CxRect out(1, 2, 3, 4);
    CxCursor::GetCursorRect(out);   // no cursor: left unchanged
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.bottom, 4);
    delete s;
}

TEST_F(CursorTest, WindowsCursorsMapTheFourIds)
{
    int before = SystemCursorCount();
    CxCursor::Initialize(FALSE, 8, 0);
    EXPECT_TRUE(CxCursor::IsInitialized());
    EXPECT_TRUE(CxCursor::IsShown());
    EXPECT_EQ(CxCursor::GetNumCursors(), 0);
    struct Case {
        long id;
        LPCSTR idc;
        long got;
    } cases[] = {
        {1, IDC_WAIT, 1}, {2, IDC_IBEAM, 2}, {3, IDC_NO, 3}, {0, IDC_ARROW, 0}, {7, IDC_ARROW, 0}, {-1, IDC_ARROW, 0},
    };
    for (const Case& c : cases) {
        CxCursor::SetCursor(c.id);
        EXPECT_EQ(CxCursor::GetWindowsCursorId(), (long)(uintptr_t)c.idc) << c.id;
        EXPECT_EQ(CxCursor::GetCursor(), c.got) << c.id;
    }
    {
        zyltest::CapturedLog log(4);
        CxCursor::SetCursor(9);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], "Info: Unknown cursor selected");
    }
    // Hide and show nest, and with Windows cursors move the system counter with them.
    CxCursor::Hide();
    CxCursor::Hide();
    CxCursor::Show();
    EXPECT_TRUE(CxCursor::IsHidden());
    EXPECT_EQ(SystemCursorCount(), before - 1);
    CxCursor::Show();
    EXPECT_TRUE(CxCursor::IsShown());
    EXPECT_EQ(SystemCursorCount(), before);
    // Shut-down leaves the system pointer as it found it: this mode never hid it.
    CxCursor::ShutDown();
    EXPECT_EQ(SystemCursorCount(), before);
    EXPECT_TRUE(CxCursor::IsHidden());
}

TEST_F(CursorTest, BuiltInSoftwareCursors)
{
    int before = SystemCursorCount();
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    EXPECT_EQ(SystemCursorCount(), before - 1);   // the system pointer is hidden once
    EXPECT_TRUE(CxCursor::IsCustom());
    ASSERT_EQ(CxCursor::GetNumCursors(), 4);
    EXPECT_EQ(CxCursor::GetCursor(), 0);
    EXPECT_EQ(CxCursor::GetDefaultCursor(), 0);
    struct Case {
        long id, w, h, hx, hy;
        bool hasWhite;
    } cases[] = {{0, 12, 20, 0, 0, true}, {1, 16, 24, 6, 10, true}, {2, 8, 16, 3, 7, false}, {3, 20, 20, 9, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CxCursorEntry* e = CxCursor::GetEntry(c.id);
        ASSERT_NE(e, nullptr);
        CxDrawSurface* img = e->GetSurface();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->GetWidth(), c.w);
        EXPECT_EQ(img->GetHeight(), c.h);
        EXPECT_EQ(img->GetBpp(), 8);
        EXPECT_EQ(e->GetHotSpot().x, c.hx);
        EXPECT_EQ(e->GetHotSpot().y, c.hy);
        EXPECT_EQ(img->GetColorKey(), 10);
        int black = 0, white = 0, clear = 0, other = 0;
        for (long y = 0; y < c.h; ++y)
            for (long x = 0; x < c.w; ++x) {
                BYTE v = Peek(img, x, y);
                v == 0 ? ++black : v == 255 ? ++white : v == 10 ? ++clear : ++other;
            }
        EXPECT_EQ(other, 0);
        EXPECT_GT(black, 0);
        EXPECT_GT(clear, 0);
        EXPECT_EQ(white > 0, c.hasWhite);
        // The hot spot lies on the drawn shape, never on a transparent pixel.
        EXPECT_NE(Peek(img, c.hx, c.hy), 10);
    }
    // The arrow: black tip, white fill, transparent outside.
    CxDrawSurface* arrow = CxCursor::GetEntry(0)->GetSurface();
    EXPECT_EQ(Peek(arrow, 0, 0), 0);
    EXPECT_EQ(Peek(arrow, 1, 2), 255);
    EXPECT_EQ(Peek(arrow, 11, 0), 10);
    // The background is as large as the largest cursor in both directions.
    ASSERT_NE(CxCursor::GetBackground(), nullptr);
    EXPECT_EQ(CxCursor::GetBackground()->GetWidth(), 20);
    EXPECT_EQ(CxCursor::GetBackground()->GetHeight(), 24);

    CxCursor::ShutDown();
    EXPECT_EQ(SystemCursorCount(), before);
    EXPECT_EQ(CxCursor::GetNumCursors(), 0);
    EXPECT_EQ(CxCursor::GetBackground(), nullptr);
}

TEST_F(CursorTest, AddingAndRemovingCursors)
{
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    EXPECT_EQ(CxCursor::AddCursor(Filled(32, 32, 10), 10, 1, 2), ERR_NONE);
    EXPECT_EQ(CxCursor::GetBackground()->GetWidth(), 32);
    EXPECT_EQ(CxCursor::GetBackground()->GetHeight(), 32);
    EXPECT_EQ(CxCursor::AddCursor(Filled(10, 40, 10), 11, 0, 0), ERR_NONE);
    EXPECT_EQ(CxCursor::GetBackground()->GetWidth(), 32);
    EXPECT_EQ(CxCursor::GetBackground()->GetHeight(), 40);
    EXPECT_EQ(CxCursor::GetNumCursors(), 6);

    // An id that was never registered leaves the current cursor.
    CxCursor::SetCursor(10);
    EXPECT_EQ(CxCursor::GetCursor(), 10);
    CxCursor::SetCursor(99);
    EXPECT_EQ(CxCursor::GetCursor(), 10);
    EXPECT_EQ(CxCursor::GetEntry(-1), CxCursor::GetEntry(10));
    CxCursor::SetHotSpot(10, 5, 6);
    EXPECT_EQ(CxCursor::GetEntry(10)->GetHotSpot().x, 5);

    // Removing the default cursor makes 0 the default; removing the current one clears it.
    CxCursor::SetDefaultCursor(10);
    CxCursor::RemoveCursor(10);
    EXPECT_EQ(CxCursor::GetDefaultCursor(), 0);
    EXPECT_EQ(CxCursor::GetEntry(10), nullptr);
    EXPECT_EQ(CxCursor::GetEntry(-1), nullptr);
    EXPECT_EQ(CxCursor::GetCursor(), 0);
    EXPECT_EQ(CxCursor::GetNumCursors(), 5);

    // A file that is no image adds nothing and says why.
    std::string dir = zyltest::TempDir("cursor");
    EXPECT_NE(CxCursor::AddCursorFromFile((dir + "\\missing.bmp").c_str(), 12, 0, 0), ERR_NONE);
    EXPECT_EQ(CxCursor::GetNumCursors(), 5);
    zyltest::ClearErrors();
}

TEST_F(CursorTest, AddCursorFromAnImageFile)
{
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    // An 8-bit BMP of 4 by 2 pixels, rows bottom up, padded to 4 bytes.
    std::string bmp;
    auto u32 = [&](unsigned v) { for (int i = 0; i < 4; ++i) bmp += (char)((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](unsigned v) { bmp += (char)(v & 0xFF); bmp += (char)((v >> 8) & 0xFF); };
    bmp += "BM";
    u32(14 + 40 + 1024 + 8);
    u32(0);
    u32(14 + 40 + 1024);
    u32(40); u32(4); u32(2); u16(1); u16(8); u32(0); u32(8); u32(0); u32(0); u32(256); u32(0);
    for (int i = 0; i < 256; ++i) { bmp += (char)i; bmp += (char)i; bmp += (char)i; bmp += '\0'; }
    bmp += std::string("\x0A\x00\x0A\x00", 4);   // bottom row
    bmp += std::string("\x00\xFF\x00\xFF", 4);   // top row
    std::string path = zyltest::TempDir("cursorfile") + "\\cross.bmp";
    zyltest::WriteFile(path, bmp);
    ASSERT_EQ(CxCursor::AddCursorFromFile(path.c_str(), 20, 1, 1), ERR_NONE);
    CxCursorEntry* e = CxCursor::GetEntry(20);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetSurface()->GetWidth(), 4);
    EXPECT_EQ(e->GetSurface()->GetHeight(), 2);
    EXPECT_EQ(e->GetSurface()->GetColorKey(), 10);
    EXPECT_EQ(Peek(e->GetSurface(), 1, 0), 255);
}

TEST_F(CursorTest, PositionDrawAndRestore)
{
    // A popup at desktop (100, 50): its client area starts there.
    MakeApp(0, 100, 50);
    ASSERT_EQ(app->GetClientRect().left, 0);
    ASSERT_EQ(app->GetClientRect().top, 0);
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    PointerAt(110, 60);
    CxPoint at = CxCursor::GetImagePosition();
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 10);

    CxDrawSurface* s = Filled(64, 64, 50);
    EXPECT_EQ(CxCursor::Draw(s), ERR_NONE);
    EXPECT_EQ(Peek(s, 10, 10), 0);      // the arrow's tip on the hot spot
    EXPECT_EQ(Peek(s, 11, 12), 255);
    EXPECT_EQ(Peek(s, 21, 10), 50);     // transparent pixels leave the frame
    EXPECT_FALSE(CxCursor::HasMoved());
    CxRect r;
    CxCursor::GetCursorRect(r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 22);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(CxCursor::Restore(s), ERR_NONE);
    for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x)
            ASSERT_EQ(Peek(s, x, y), 50) << x << "," << y;

    PointerAt(112, 60);
    EXPECT_TRUE(CxCursor::HasMoved());

    // Hidden twice, shown once: still hidden; nothing is drawn and nothing restored.
    CxCursor::Hide();
    CxCursor::Hide();
    CxCursor::Show();
    EXPECT_EQ(CxCursor::Draw(s), ERR_NONE);
    EXPECT_EQ(Peek(s, 12, 10), 50);
    Poke(s, 12, 10, 33);
    EXPECT_EQ(CxCursor::Restore(s), ERR_NONE);
    EXPECT_EQ(Peek(s, 12, 10), 33);
    CxCursor::Show();

    // Near the edge the image is clipped; the saved part is put back exactly.
    PointerAt(100 + 60, 50 + 58);
    ASSERT_EQ(CxCursor::Draw(s), ERR_NONE);
    EXPECT_EQ(Peek(s, 60, 58), 0);
    CxCursor::Restore(s);
    EXPECT_EQ(Peek(s, 60, 58), 50);
    EXPECT_EQ(Peek(s, 61, 60), 50);
    delete s;
}

TEST_F(CursorTest, FramedWindowOffsetsPlaceTheCursorInTheClientArea)
{
    MakeApp(ZYL_APP_FRAMED, 40, 30);
    ASSERT_GT(app->GetClientRect().left, 0);
    ASSERT_GT(app->GetClientRect().top, 0);
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    CxCursor::SetCursor(ZYL_CURSOR_NO);
    MouseAt(100, 80);
    CxPoint at = CxCursor::GetImagePosition();
    EXPECT_EQ(at.x, 100 - 9);
    EXPECT_EQ(at.y, 80 - 10);
}

TEST_F(CursorTest, FrameAndClientSwapTheLibraryAndSystemCursors)
{
    MakeApp(ZYL_APP_FRAMED | ZYL_APP_CUSTOMCURSOR, 0, 0);
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    int inside = SystemCursorCount();
    SendMessageA(app->GetHWnd(), WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(10, 5));
    EXPECT_TRUE(CxCursor::IsHidden());
    EXPECT_EQ(SystemCursorCount(), inside + 1);
    SendMessageA(app->GetHWnd(), WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(11, 5));   // no second swap
    EXPECT_EQ(CxCursor::GetHideCount(), 1);
    SendMessageA(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(CxCursor::IsShown());
    EXPECT_EQ(SystemCursorCount(), inside);
}

TEST_F(CursorTest, SoftwareCursorOverTheDibScreen)
{
    ShowSoftwareScreen(ZYL_APP_FRAMED);
    ASSERT_FALSE(HasFatalFailure());

    s->FillRect(nullptr, 100);
    MouseAt(50, 60);
    CxRect all(0, 0, 319, 239);
    screen->Update(&all);
    // The window shows the cursor over the frame; the frame itself keeps no cursor.
    EXPECT_EQ(WindowPixel(w, 50, 60), PaletteRGB(pal, 0));
    EXPECT_EQ(WindowPixel(w, 51, 62), PaletteRGB(pal, 255));
    EXPECT_EQ(WindowPixel(w, 60, 60), PaletteRGB(pal, 100));
    EXPECT_EQ(Peek(s, 50, 60), 100);
    EXPECT_EQ(Peek(s, 51, 62), 100);

    // Only the cursor moved: its old place is repainted from the frame, the new one drawn.
    MouseAt(200, 150);
    CxRect none;
    screen->Update(&none);
    EXPECT_EQ(WindowPixel(w, 50, 60), PaletteRGB(pal, 100));
    EXPECT_EQ(WindowPixel(w, 200, 150), PaletteRGB(pal, 0));
    EXPECT_EQ(Peek(s, 200, 150), 100);

    // Hidden: the next update with anything to present takes it off the window.
    CxCursor::Hide();
    CxRect corner(0, 0, 3, 3);
    screen->Update(&corner);
    EXPECT_EQ(WindowPixel(w, 200, 150), PaletteRGB(pal, 100));
    // While hidden, later updates send their own rectangle only, and nothing when the
    // mouse moves with nothing dirty.
    long before = CxDibScreen::GetPresentCount();
    screen->Update(&corner);
    EXPECT_EQ(CxDibScreen::GetPresentCount() - before, 1);
    MouseAt(210, 160);
    screen->Update(&none);
    EXPECT_EQ(CxDibScreen::GetPresentCount() - before, 1);
    MouseAt(200, 150);
    CxCursor::Show();

    // Switching the cursor presents the cursor area again.
    screen->Update(&corner);
    CxCursor::SetCursor(ZYL_CURSOR_WAIT);
    EXPECT_EQ(CxCursor::GetCursor(), ZYL_CURSOR_WAIT);
    // The hourglass's hot spot (6, 10) is on the mouse: its top-left corner is black.
    EXPECT_EQ(WindowPixel(w, 200 - 6, 150 - 10), PaletteRGB(pal, 0));
}

// The pointer is asked at most once per frame, and not again while nothing can have moved
// it; a move through the library or a message taken by the loop makes the next frame ask,
// and the cursor is then drawn at the new place.
TEST_F(CursorTest, PointerIsAskedOncePerFrameAndNotWhileNothingMovesIt)
{
    ShowSoftwareScreen(0);
    ASSERT_FALSE(HasFatalFailure());
    s->FillRect(nullptr, 100);
    CxRect all(0, 0, 319, 239), none;

    // Moved between frames: each frame asks once and shows the cursor where the mouse is,
    // with the frame dirty or with nothing but the cursor to send.
    struct Step {
        long x, y;
        const CxRect* dirty;
    } steps[] = {{40, 30, &all}, {47, 37, &none}, {150, 90, &none}, {260, 200, &all}, {20, 210, &none}};
    for (const Step& st : steps) {
        MouseAt(st.x, st.y);
        long before = CxCursor::GetPointerQueryCount();
        screen->Update(st.dirty);
        EXPECT_EQ(CxCursor::GetPointerQueryCount() - before, 1) << st.x;
        EXPECT_EQ(WindowPixel(w, st.x, st.y), PaletteRGB(pal, 0)) << st.x;
        EXPECT_EQ(WindowPixel(w, st.x + 1, st.y + 2), PaletteRGB(pal, 255)) << st.x;
        EXPECT_EQ(Peek(s, st.x, st.y), 100);
    }

    // One frame of the application around several presents: one question in all.
    MouseAt(150, 100);
    long before = CxCursor::GetPointerQueryCount();
    {
        CxCursorFrame frame;
        CxRect a(0, 0, 9, 9), b(300, 200, 319, 239);
        screen->Update(&a);
        screen->Update(&b);
        screen->Update(&all);
        EXPECT_TRUE(!CxCursor::HasMoved());
    }
    EXPECT_EQ(CxCursor::GetPointerQueryCount() - before, 1);
    EXPECT_EQ(WindowPixel(w, 150, 100), PaletteRGB(pal, 0));

    // Still, with the queue taken: frames in a row ask only when the kept answer is due
    // for renewal (a few times a second), whatever the machine's speed.
    Drain();
    screen->Update(&all);
    before = CxCursor::GetPointerQueryCount();
    DWORD start = GetTickCount();
    for (int i = 0; i < 20; ++i)
        screen->Update(i % 2 ? &none : &all);
    long asked = CxCursor::GetPointerQueryCount() - before;
    EXPECT_LE(asked, 2 + (long)(GetTickCount() - start) / 40);

    // A message taken by the loop carries a new position: the next frame asks again.
    Sleep(2);   // a later message time
    PostMessageA(w, WM_NULL, 0, 0);
    Drain();
    before = CxCursor::GetPointerQueryCount();
    screen->Update(&none);
    EXPECT_EQ(CxCursor::GetPointerQueryCount() - before, 1);

    // Another thread (a cursor thread) asks every time, once per frame of its own.
    struct Worker {
        static DWORD WINAPI Run(void* arg)
        {
            long* out = static_cast<long*>(arg);
            long q0 = CxCursor::GetPointerQueryCount();
            CxCursor::HasMoved();
            CxCursor::HasMoved();
            out[0] = CxCursor::GetPointerQueryCount() - q0;
            q0 = CxCursor::GetPointerQueryCount();
            {
                CxCursorFrame frame;
                CxCursor::HasMoved();
                CxCursor::HasMoved();
            }
            out[1] = CxCursor::GetPointerQueryCount() - q0;
            return 0;
        }
    };
    long counts[2] = {0, 0};
    HANDLE t = CreateThread(nullptr, 0, &Worker::Run, counts, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
}

TEST_F(CursorTest, WaitCursorAndResourceCursors)
{
    int before = SystemCursorCount();
    CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
    int hidden = SystemCursorCount();
    CxCursor::BeginWait();
    EXPECT_TRUE(CxCursor::IsHidden());            // the software cursor goes away
    EXPECT_EQ(SystemCursorCount(), hidden + 1);   // and the system hourglass comes up
    CxCursor::EndWait();
    EXPECT_TRUE(CxCursor::IsShown());
    EXPECT_EQ(SystemCursorCount(), hidden);
    CxCursor::ShutDown();
    EXPECT_EQ(SystemCursorCount(), before);

    CxCursor::Initialize(FALSE, 8, 0);
    CxCursor::BeginWait();
    CxCursor::EndWait();
    EXPECT_TRUE(CxCursor::IsShown());
    EXPECT_EQ(SystemCursorCount(), before);
    EXPECT_EQ(CxCursor::LoadResourceCursor("NO_SUCH_CURSOR", 0), ERR_UNKNOWN);
    EXPECT_EQ(CxCursor::LoadResourceCursor("NO_SUCH_CURSOR", 4), ERR_INVARG);
    zyltest::ClearErrors();
}
