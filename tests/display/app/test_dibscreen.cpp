// DIB sections and the DIB screen under Xvfb: the pitch of the section at every depth,
// presenting into a real window and reading it back, palettes, and the merged presenting
// of the dirty and cursor rectangles.
#include "zyltest.h"
#include "cxdib.h"
#include "cxdibscr.h"
#include "cxpal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises DIB sections and the screen that presents them, checking results in section memory, in
// the present counter and in pixels read back from a real window. The pure checks of pitch, cache
// and rectangle merging need no window; the fixture tests share one 320 x 240 window and build a
// palette and a screen on it with MakeScreen. A typical test writes colour indices into the
// surface, calls Update, then compares window pixels with palette entries. The cursor hook, the
// cursor state and the present count are static in the screen classes, so hook and cursor state
// are reset around each fixture test and presents are measured as differences.
HWND MakeWindow(int width, int height)
{
    // A class name can be registered only once while it exists, so later calls skip this and go
    // straight to creating a window.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        // With its own device context the window keeps the palette selected into it after
        // ReleaseDC; MakeScreen relies on that and TearDown undoes it.
        wc.style = CS_OWNDC;
        wc.lpszClassName = "ZylDibScreenTest";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowExA(0, "ZylDibScreenTest", "dib", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    MSG m;
    // PM_REMOVE does not take WM_PAINT off the queue. Dispatching it to DefWindowProcA validates
    // the window, which is what lets this loop end.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    return w;
}

// GetPixel answers 0x00BBGGRR; the red and blue bytes are swapped to give 0x00RRGGBB. A COLORREF
// of 0x563412 comes back as 0x123456, the same layout Rgb makes from a palette entry.
unsigned long WindowPixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

unsigned long Rgb(const RGBQUAD& q) { return ((unsigned long)q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

// For 8-bit surfaces only: the pitch counts pixels, which are bytes just at this depth.
// Coordinates are not checked, so they must lie inside the surface. The bits are fetched under the
// lock because an unlocked section may be released and made again elsewhere.
void Poke8(CxDrawSurface* s, long x, long y, BYTE v)
{
    s->Lock();
    static_cast<BYTE*>(s->GetBits())[y * s->GetPitch() + x] = v;
    s->UnLock();
}

BYTE Peek8(CxDrawSurface* s, long x, long y)
{
    s->Lock();
    BYTE v = static_cast<BYTE*>(s->GetBits())[y * s->GetPitch() + x];
    s->UnLock();
    return v;
}

// A stand-in for the software cursor: a 4 x 4 square of colour 200 whose position the test
// sets, drawn and restored like the real one.
class FakeCursor : public CxScreenCursor {
public:
    long x = 0, y = 0;        // where the next Draw puts it
    long drawnX = 0, drawnY = 0;
    bool shown = false;       // has it been drawn at all
    int windows = 0;          // IsWindowsCursor answer
    bool hidden = false;      // hidden: nothing is drawn or restored
    int draws = 0, restores = 0;
    BYTE saved[16] = {};

    int IsWindowsCursor() override { return windows; }
    int IsInitialized() override { return 1; }
    int IsCustom() override { return !windows; }
    // False until the first Draw, because drawnX and drawnY mean nothing before it.
    int HasMoved() override { return shown && (x != drawnX || y != drawnY); }
    int IsShown() override { return !hidden; }
    // Keeps the 16 pixels under the square before overwriting them, so Restore can put the frame
    // back. There is one save buffer: a second Draw without a Restore between would save the
    // cursor's own colour where the squares overlap.
    ERROR_CODE Draw(CxDrawSurface* d) override
    {
        if (windows || hidden)
            return ERR_NONE;
        ++draws;
        drawnX = x;
        drawnY = y;
        shown = true;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                saved[j * 4 + i] = Peek8(d, x + i, y + j);
                Poke8(d, x + i, y + j, 200);
            }
        return ERR_NONE;
    }
    // Writes back at drawnX and drawnY, not x and y, since a test may have moved the cursor after
    // it was drawn.
    ERROR_CODE Restore(CxDrawSurface* d) override
    {
        if (windows || hidden)
            return ERR_NONE;
        ++restores;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                Poke8(d, drawnX + i, drawnY + j, saved[j * 4 + i]);
        return ERR_NONE;
    }
    // Leaves the rectangle untouched while shown is false, so the caller's initial value stands.
    // Hiding does not clear shown, so a hidden cursor still reports where it was last drawn.
    void GetCursorRect(CxRect& out) override
    {
        if (shown)
            out = CxRect(drawnX, drawnY, drawnX + 4, drawnY + 4);
    }
};

class DibScreenTest : public ::testing::Test {
protected:
    // One window for all: taking a shown window down costs Wine seconds without a window
    // manager.
    static void SetUpTestSuite() { s_window = MakeWindow(320, 240); }
    static void TearDownTestSuite()
    {
        DestroyWindow(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        window = s_window;
        ASSERT_NE(window, nullptr);
        CxDibScreen::ResetCursorState();
        CxScreenSurface::SetCursorHook(nullptr);
    }
    // The hook goes first: it points to a cursor local to the test body, which is already
    // destroyed here. The screen is closed and deleted before the palette it holds. Both pointers
    // stay null in tests that never call MakeScreen.
    void TearDown() override
    {
        CxScreenSurface::SetCursorHook(nullptr);
        CxDibScreen::ResetCursorState();
        if (screen) {
            screen->Close();
            delete screen;
        }
        delete palette;
        // The window's own device context gets the stock palette back for the next test.
        HDC dc = GetDC(window);
        SelectPalette(dc, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
        ReleaseDC(window, dc);
        zyltest::ClearErrors();
    }
    // Leaves a surface filled with colour 0 and a palette realized in the window, which later
    // pixel comparisons depend on. A failed ASSERT returns from this helper only, not from the
    // calling test.
    void MakeScreen(long bpp)
    {
        palette = ZYL_NEW CxPalette;
        palette->CreateDefault(0);
        HDC dc = GetDC(window);
        SelectPalette(dc, palette->GetHPalette(), FALSE);
        RealizePalette(dc);
        ReleaseDC(window, dc);
        screen = ZYL_NEW CxDibScreen;
        ASSERT_EQ(screen->Init(window), ERR_NONE);
        ASSERT_EQ(screen->SetPalette(palette), ERR_NONE);
        ASSERT_EQ(screen->GetSurface()->Create(320, 240, bpp, -1), ERR_NONE);
        screen->GetSurface()->FillRect(nullptr, 0);
    }
    // Returns how many presents this one Update made. The counter is static and keeps running
    // across tests, so only the difference is meaningful.
    long Presents(const CxRect* rect)
    {
        long before = CxDibScreen::GetPresentCount();
        screen->Update(rect);
        return CxDibScreen::GetPresentCount() - before;
    }

    static HWND s_window;
    HWND window = nullptr;
    CxPalette* palette = nullptr;
    CxDibScreen* screen = nullptr;
};

HWND DibScreenTest::s_window = nullptr;

} // namespace

// Rows are padded to 4 bytes and the pitch is that length in whole pixels. At 16 bits, 13 pixels
// take 26 bytes, padded to 28, so the pitch is 14. At 24 bits, 13 pixels take 39, padded to 40,
// which 3 does not divide, so creation is refused; 12 pixels take exactly 36 and pass.
TEST(Dib, PitchFollowsTheSectionRowsAtEveryDepth)
{
    struct Case {
        long width, height, bpp;
        long pitch;          // 0: refused
        BIT_USAGE usage;
    } cases[] = {
        {640, 480, 8, 640, BITUSAGE_PALETTE}, {13, 5, 8, 16, BITUSAGE_PALETTE}, {1, 1, 8, 4, BITUSAGE_PALETTE},
        {13, 5, 16, 14, BITUSAGE_555},        {16, 5, 16, 16, BITUSAGE_555},    {12, 5, 24, 12, BITUSAGE_888},
        {13, 5, 24, 0, 0},                    {14, 5, 24, 0, 0},                {13, 5, 32, 13, BITUSAGE_888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.bpp));
        EXPECT_EQ(CxDib::SectionPitch(c.width, c.bpp), c.pitch);
        CxDib dib;
        // Emptied for each case, so that the single error expected below can only come from this
        // Create.
        zyltest::ClearErrors();
        ERROR_CODE code = dib.Create(c.width, c.height, c.bpp, -1);
        if (!c.pitch) {
            EXPECT_EQ(code, ERR_INVARG);
            EXPECT_EQ(dib.GetDIBSection(), nullptr);
            ASSERT_EQ(zyltest::Errors().size(), 1u);
            continue;
        }
        ASSERT_EQ(code, ERR_NONE);
        ASSERT_NE(dib.GetDIBSection(), nullptr);
        ASSERT_NE(dib.GetMemoryDC(), nullptr);
        EXPECT_EQ(dib.GetPitch(), c.pitch);
        EXPECT_EQ(dib.GetBitUsage(), c.usage);
        DIBSECTION ds;
        // GetObjectA fills a whole DIBSECTION only for a real DIB section; for another bitmap it
        // would return the smaller BITMAP size.
        ASSERT_EQ(GetObjectA(dib.GetDIBSection(), sizeof(ds), &ds), (int)sizeof(ds));
        EXPECT_EQ(ds.dsBm.bmWidthBytes, c.pitch * c.bpp / 8);
        EXPECT_EQ(ds.dsBm.bmHeight, c.height);
        // The last pixel of the last row is inside the section.
        dib.Lock();
        // Rows must run downwards from bmBits. For 13 x 5 at 8 bits the last pixel is at 4 * 16 +
        // 12 = 76, inside the 80 bytes.
        EXPECT_EQ(dib.GetPixelAddress(c.width - 1, c.height - 1),
                  static_cast<BYTE*>(ds.dsBm.bmBits) + (c.height - 1) * ds.dsBm.bmWidthBytes +
                      (c.width - 1) * (c.bpp / 8));
        dib.UnLock();
    }
}

// Release gives up both the section and its memory device context; the next Lock must allocate
// them again without another Create.
TEST(Dib, ReleaseAndReallocateThroughTheCache)
{
    CxDib dib;
    ASSERT_EQ(dib.Create(32, 8, 8, -1), ERR_NONE);
    EXPECT_TRUE(dib.IsCached());
    EXPECT_EQ(dib.Release(), 1);
    EXPECT_EQ(dib.GetDIBSection(), nullptr);
    EXPECT_EQ(dib.GetMemoryDC(), nullptr);
    dib.Lock();   // comes back as a new section
    EXPECT_TRUE(dib.IsLocked());
    EXPECT_NE(dib.GetDIBSection(), nullptr);
    EXPECT_NE(dib.GetBits(), nullptr);
    dib.UnLock();
}

// In the table d is the dirty rectangle, c the cursor now and l the cursor as last presented.
// Output order matters as well: dirty first, then the cursor, then the last one.
TEST(ScreenRects, MergedPresentingAsAPureFunction)
{
    CxRect none;
    struct Case {
        const char* name;
        CxRect d, c, l;
        int compositing;
        std::vector<CxRect> out;
    } cases[] = {
        {"no compositing: the dirty rectangle only", {0, 0, 9, 9}, {5, 5, 17, 25}, {50, 50, 62, 70}, 0, {{0, 0, 9, 9}}},
        {"cursor over the dirty rectangle: one", {0, 0, 99, 99}, {10, 10, 22, 30}, none, 1, {{0, 0, 99, 99}}},
        {"cursor over the edge: one, grown", {0, 0, 99, 99}, {95, 95, 107, 115}, none, 1, {{0, 0, 107, 115}}},
        {"far cursor, far last: three", {0, 0, 9, 9}, {100, 100, 112, 120}, {200, 10, 212, 30}, 1,
         {{0, 0, 9, 9}, {100, 100, 112, 120}, {200, 10, 212, 30}}},
        {"far cursor overlapping last: two", {0, 0, 9, 9}, {100, 100, 112, 120}, {104, 98, 116, 118}, 1,
         {{0, 0, 9, 9}, {100, 98, 116, 120}}},
        {"last over dirty, then cursor over the grown dirty", {0, 0, 9, 9}, {15, 0, 27, 20}, {5, 0, 17, 20}, 1,
         {{0, 0, 27, 20}}},
        {"only the cursor moved", none, {30, 30, 42, 50}, {10, 10, 22, 30}, 1,
         {{30, 30, 42, 50}, {10, 10, 22, 30}}},
        {"only the cursor moved a little", none, {12, 10, 24, 30}, {10, 10, 22, 30}, 1, {{10, 10, 24, 30}}},
        {"cursor switched off: last repainted", {0, 0, 3, 3}, none, {40, 40, 52, 60}, 1,
         {{0, 0, 3, 3}, {40, 40, 52, 60}}},
        {"nothing at all", none, none, none, 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Three is the most that can come out: nothing overlaps and all three inputs are sent.
        CxRect out[3];
        int n = CxScreenSurface::MergePresentRects(k.d, k.c, k.l, k.compositing, out);
        // Must stop the test on a mismatch, or the loop below could index past the expected
        // rectangles.
        ASSERT_EQ(n, (int)k.out.size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].left, k.out[i].left) << i;
            EXPECT_EQ(out[i].top, k.out[i].top) << i;
            EXPECT_EQ(out[i].right, k.out[i].right) << i;
            EXPECT_EQ(out[i].bottom, k.out[i].bottom) << i;
        }
    }
}

TEST_F(DibScreenTest, PresentedPixelsReachTheWindow)
{
    MakeScreen(8);
    CxDrawSurface* s = screen->GetSurface();
    EXPECT_EQ(s->GetPitch(), 320);
    // The four corners would reveal a flipped or shifted copy, and the two neighbours at y 50 a
    // smeared one.
    struct Px {
        long x, y;
        BYTE index;
    } pixels[] = {{0, 0, 1}, {319, 0, 249}, {0, 239, 250}, {319, 239, 252}, {100, 50, 100}, {101, 50, 7}};
    for (const Px& p : pixels)
        Poke8(s, p.x, p.y, p.index);
    screen->Update(nullptr);
    for (const Px& p : pixels)
        EXPECT_EQ(WindowPixel(window, p.x, p.y), Rgb(palette->GetEntries()[p.index])) << p.x << "," << p.y;
    EXPECT_EQ(WindowPixel(window, 200, 200), 0u);

    // Only the given rectangle is presented.
    Poke8(s, 10, 10, 255);
    // Outside the part presented next, so this pixel changes in the section while the window must
    // go on showing black there.
    Poke8(s, 200, 100, 255);
    CxRect part(0, 0, 49, 49);
    screen->Update(&part);
    EXPECT_EQ(WindowPixel(window, 10, 10), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(window, 200, 100), 0u);
    // A rectangle outside the surface with no cursor sends nothing.
    CxRect outside(400, 400, 500, 500);
    EXPECT_EQ(Presents(&outside), 0);
}

// At 32 bits the pixel value itself is the colour, 0xRRGGBB, and must arrive unchanged although a
// palette is set on the screen.
TEST_F(DibScreenTest, TrueColourScreens)
{
    MakeScreen(32);
    CxDrawSurface* s = screen->GetSurface();
    s->PutPixel(5, 6, 0x123456);
    s->PutPixel(300, 200, 0xFF8000);
    screen->Update(nullptr);
    EXPECT_EQ(WindowPixel(window, 5, 6), 0x123456u);
    EXPECT_EQ(WindowPixel(window, 300, 200), 0xFF8000u);
}

TEST_F(DibScreenTest, SecondPaletteClearsAndRebuildsTheSection)
{
    MakeScreen(8);
    CxDrawSurface* s = screen->GetSurface();
    Poke8(s, 20, 20, 100);
    // The first palette was only stored; a second one is realized, the screen cleared to
    // colour 0 and the section made again with the new colours.
    CxPalette* second = ZYL_NEW CxPalette;
    second->CreateDefault(0);
    RGBQUAD e[256];
    // Starts from the default colours and changes entry 100 alone to pure blue, so a blue pixel
    // later proves that the section uses the new table.
    std::memcpy(e, second->GetEntries(), sizeof(e));
    e[100].rgbRed = 0;
    e[100].rgbGreen = 0;
    e[100].rgbBlue = 255;
    second->Create(reinterpret_cast<BYTE*>(e), 256, 0);
    HDC dc = GetDC(window);
    SelectPalette(dc, second->GetHPalette(), FALSE);
    RealizePalette(dc);
    ReleaseDC(window, dc);
    EXPECT_EQ(screen->SetPalette(second), ERR_NONE);
    EXPECT_EQ(screen->GetScreenPalette(), second);
    EXPECT_EQ(Peek8(s, 20, 20), 0);
    EXPECT_EQ(WindowPixel(window, 20, 20), 0u);
    EXPECT_EQ(s->GetWidth(), 320);
    // The clearing wiped the earlier pixel, so index 100 is written again. The surface pointer s
    // is still the right one after the rebuild.
    Poke8(s, 20, 20, 100);
    screen->Update(nullptr);
    EXPECT_EQ(WindowPixel(window, 20, 20), 0x0000FFu);
    // Deleted only now that the screen holds the second palette, which is then handed to TearDown
    // to free after the screen.
    delete palette;
    palette = second;
}

TEST_F(DibScreenTest, CursorCompositingCountsOfPresents)
{
    MakeScreen(8);
    FakeCursor cursor;
    CxScreenSurface::SetCursorHook(&cursor);
    CxDrawSurface* s = screen->GetSurface();
    s->FillRect(nullptr, 9);

    cursor.x = 10;
    cursor.y = 10;
    CxRect dirty(0, 0, 99, 99);
    EXPECT_EQ(Presents(&dirty), 1);   // the cursor inside the dirty rectangle
    EXPECT_EQ(WindowPixel(window, 11, 11), Rgb(palette->GetEntries()[200]));
    // The frame keeps no cursor.
    EXPECT_EQ(Peek8(s, 11, 11), 9);

    cursor.x = 200;
    cursor.y = 150;
    CxRect corner(0, 0, 3, 3);
    // The corner ends at 3, the old cursor spans 10 to 14 and the new one starts at 200, so
    // nothing merges.
    EXPECT_EQ(Presents(&corner), 3);   // dirty, new cursor, old cursor
    EXPECT_EQ(WindowPixel(window, 11, 11), Rgb(palette->GetEntries()[9]));
    EXPECT_EQ(WindowPixel(window, 201, 151), Rgb(palette->GetEntries()[200]));

    cursor.x = 202;
    // The cursor rectangles (200, 150, 204, 154) and (202, 150, 206, 154) overlap and go out as
    // one.
    EXPECT_EQ(Presents(&corner), 2);   // dirty, and the overlapping cursors as one

    // Nothing dirty and the cursor still: nothing at all; moved: its rectangles only.
    CxRect outside(1000, 1000, 1010, 1010);
    EXPECT_EQ(Presents(&outside), 0);
    cursor.x = 250;
    // From 202 to 250 the two cursor rectangles are apart, and the dirty one lies off the surface:
    // two presents.
    EXPECT_EQ(Presents(&outside), 2);
    EXPECT_EQ(WindowPixel(window, 203, 151), Rgb(palette->GetEntries()[9]));
    EXPECT_EQ(WindowPixel(window, 251, 151), Rgb(palette->GetEntries()[200]));

    // Switched to the Windows cursor: one more update repaints the last rectangle, then no
    // compositing at all.
    cursor.windows = 1;
    // The cursor now reports no rectangle, so the repaint at 250 must come from what the screen
    // itself remembered of its last present.
    cursor.shown = false;
    int draws = cursor.draws;
    EXPECT_EQ(Presents(&corner), 2);
    EXPECT_EQ(WindowPixel(window, 251, 151), Rgb(palette->GetEntries()[9]));
    EXPECT_EQ(Presents(&corner), 1);
    EXPECT_EQ(cursor.draws, draws);
    // One restore each for the updates at x 10, 200, 202 and 250. The update with the cursor still
    // and the two with the Windows cursor add none.
    EXPECT_EQ(cursor.restores, 4);
}

TEST_F(DibScreenTest, StillOrHiddenCursorIsNotSentAgain)
{
    MakeScreen(8);
    FakeCursor cursor;
    CxScreenSurface::SetCursorHook(&cursor);
    CxDrawSurface* s = screen->GetSurface();
    s->FillRect(nullptr, 9);
    const unsigned long frame = Rgb(palette->GetEntries()[9]);
    const unsigned long drawn = Rgb(palette->GetEntries()[200]);

    cursor.x = 100;
    cursor.y = 100;
    CxRect all(0, 0, 319, 239);
    // Puts the cursor on the window at (100, 100), the state from which the first step starts.
    EXPECT_EQ(Presents(&all), 1);
    CxRect corner(0, 0, 3, 3);
    // The steps run in order and each inherits the window and cursor state left by the one before,
    // so they cannot be reordered or run alone.
    struct Step {
        const char* name;
        bool hidden;
        long x;
        const CxRect* dirty;
        long presents;
        unsigned long atOld, atNew;   // window pixels at (101, 101) and (151, 101)
    } steps[] = {
        {"still, far from the dirty corner: the corner only", false, 100, &corner, 1, drawn, frame},
        {"still again", false, 100, &corner, 1, drawn, frame},
        {"hidden: the corner and the old cursor once", true, 100, &corner, 2, frame, frame},
        {"hidden: then the corner only", true, 100, &corner, 1, frame, frame},
        {"hidden and moved, nothing dirty: nothing", true, 150, nullptr, 0, frame, frame},
        {"shown again where the mouse is", false, 150, nullptr, 1, frame, drawn},
        {"still: nothing", false, 150, nullptr, 0, frame, drawn},
    };
    CxRect none;
    for (const Step& st : steps) {
        cursor.hidden = st.hidden;
        cursor.x = st.x;
        // A null dirty in a step means nothing is dirty, but Update takes null as the whole
        // surface, so an empty rectangle is passed instead.
        EXPECT_EQ(Presents(st.dirty ? st.dirty : &none), st.presents) << st.name;
        EXPECT_EQ(WindowPixel(window, 101, 101), st.atOld) << st.name;
        EXPECT_EQ(WindowPixel(window, 151, 101), st.atNew) << st.name;
        EXPECT_EQ(Peek8(s, 151, 101), 9) << st.name;   // the frame keeps no cursor
    }
    // A dirty rectangle under the still cursor is sent with the cursor over it.
    Poke8(s, 160, 110, 50);
    CxRect under(150, 100, 170, 120);
    EXPECT_EQ(Presents(&under), 1);
    EXPECT_EQ(WindowPixel(window, 160, 110), Rgb(palette->GetEntries()[50]));
    EXPECT_EQ(WindowPixel(window, 151, 101), drawn);
}

// Uses its own local screen, so the fixture's pointer stays null. After the failed Create, Update
// must return that same error and leave the present count alone.
TEST_F(DibScreenTest, ErrorsStopPresenting)
{
    CxDibScreen s;
    EXPECT_EQ(s.Init((HWND)nullptr), ERR_INVARG);             // asserted and refused
    EXPECT_EQ(s.SetPalette((CxPalette*)nullptr), ERR_INVARG);
    EXPECT_EQ(s.GetScreenPalette(), nullptr);
    ASSERT_EQ(s.Init(window), ERR_NONE);
    ASSERT_EQ(s.Create(13, 4, 24, -1), ERR_INVARG);  // no such section: a recorded error
    long before = CxDibScreen::GetPresentCount();
    EXPECT_EQ(s.Update(nullptr), ERR_INVARG);
    EXPECT_EQ(CxDibScreen::GetPresentCount(), before);
    s.Close();
    zyltest::ClearErrors();
}

// A call on a screen that no longer lives is refused with an error, never a success.
TEST(DibScreenDead, OperationsOnADeadScreenReportAnError)
{
    // The buffer outlives the object, so its memory is still there once the destructor has run.
    // The qualified calls below bypass virtual dispatch and reach the named methods directly.
    alignas(CxDibScreen) unsigned char storage[sizeof(CxDibScreen)];
    CxDibScreen* s = ::new (storage) CxDibScreen;
    s->~CxDibScreen();
    // Starts after construction and destruction, so the count of 6 belongs to the six calls alone,
    // one assertion each.
    zyltest::AssertWatch watch;
    EXPECT_EQ(s->CxDibScreen::Init((uintptr_t)1), ERR_ASSERT);
    EXPECT_EQ(s->CxDibScreen::Update(nullptr), ERR_ASSERT);
    EXPECT_EQ(s->CxDibScreen::SetPalette((CxPalette*)nullptr), ERR_ASSERT);
    EXPECT_EQ(s->CxDibScreen::Close(), ERR_ASSERT);
    EXPECT_EQ(s->CxScreenSurface::EnumModes(nullptr, 0), ERR_ASSERT);
    EXPECT_EQ(s->CxScreenSurface::UpdateCursor(), ERR_ASSERT);
    EXPECT_EQ(watch.Count(), 6);
    zyltest::ClearErrors();
}
