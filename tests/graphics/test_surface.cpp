// Drawing surfaces: formats, pixel memory, creation and copies; format conversion and
// palette building.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "cxsurf.h"
#include "failalloc.h"
#include "surftest.h"

using surftest::Pixels;
using zyltest::CapturedLog;

namespace {

// Fills the surface row by row, starting again at the front of the list when it runs out, so a
// short list gives a repeating pattern. The list must not be empty, because the index is taken
// modulo its size.
void SetPixels(CxDrawSurface& s, const std::vector<long>& values)
{
    size_t i = 0;
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            s.PutPixel(x, y, values[i++ % values.size()]);
}

// The bytes of the tracked block behind the surface's pixel memory.
unsigned long BlockSize(CxDrawSurface& s)
{
    // GetBits is read under a lock, because the cache may free unlocked pixels. After UnLock the
    // pointer serves just as a key for finding the block. A surface without pixel memory gives 0.
    s.Lock();
    void* p = s.GetBits();
    s.UnLock();
    const ZYL_MEMBLOCK* b = p ? ZylFindMemBlock(p) : nullptr;
    return b ? b->lSize : 0;
}

struct Layout {
    BIT_USAGE code;
    unsigned r, g, b;
};
// Codes 5 and 7 are left out: 5 is the 8-8-8 layout of the 24- and 32-bit depths and 7 the palette
// layout, and a 16-bit surface takes neither.
const Layout kLayouts16[] = {{1, 5, 5, 5}, {2, 5, 6, 5}, {3, 5, 5, 6}, {4, 6, 5, 5}, {6, 4, 4, 4}};

// Keeps the top bits of each 8-bit channel and places red highest and blue lowest. (8, 4, 8) in
// 5-5-5 gives 1, 0, 1 and so 0x0401; the 4 is lost because it lies below the five bits kept. With
// widths of 8 nothing is shifted out and the result is 0xRRGGBB.
long Pack(unsigned r8, unsigned g8, unsigned b8, unsigned rb, unsigned gb, unsigned bb)
{
    return (long)(((r8 >> (8 - rb)) << (gb + bb)) | ((g8 >> (8 - gb)) << bb) | (b8 >> (8 - bb)));
}

// Fails the large blocks only (the error handler still records its messages).
void* FailingAllocator(size_t n) { return n > 500000 ? nullptr : std::malloc(n); }

} // namespace

// ---------------------------------------------------------------------------------------
// Formats.

TEST(SurfaceFormat, SetBitUsageForcesTheDepthsOwnLayout)
{
    // At 8, 24 and 32 bits the depth decides and the code asked for has no effect. The rows that
    // end in code 1 without asking for it count on g_nDefaultBitUsage being 1 when the test runs,
    // since these surfaces are made without a code.
    struct Case {
        long bpp;
        BIT_USAGE asked, code;
        unsigned r, g, b;
    } cases[] = {
        {16, 0, 1, 5, 5, 5}, {16, 2, 2, 5, 6, 5}, {16, 3, 3, 5, 5, 6}, {16, 4, 4, 6, 5, 5},
        {16, 6, 6, 4, 4, 4}, {24, 2, 5, 8, 8, 8}, {32, 0, 5, 8, 8, 8}, {8, 3, 7, 0, 0, 0},
        {8, 0, 7, 0, 0, 0},
        // A 16-bit surface never takes a true-colour or palette layout: it keeps its own.
        {16, 5, 1, 5, 5, 5}, {16, 7, 1, 5, 5, 5},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(2, 2, c.bpp);
        s.SetBitUsage(c.asked);
        EXPECT_EQ(s.GetBitUsage(), c.code) << c.bpp << " bits asked " << (int)c.asked;
        EXPECT_EQ(s.GetRedBits(), c.r);
        EXPECT_EQ(s.GetGreenBits(), c.g);
        EXPECT_EQ(s.GetBlueBits(), c.b);
    }
}

TEST(SurfaceFormat, UnknownCodeIsStoredWithAWarningAndKeepsTheWidths)
{
    // Starts in 5-6-5, whose six green bits differ from the other layouts, so that the check on
    // the green width shows the old widths were kept.
    CxDrawSurface s(2, 2, 16, nullptr, 2);
    CapturedLog log(3);
    s.SetBitUsage(9);
    EXPECT_EQ(s.GetBitUsage(), 9);
    EXPECT_EQ(s.GetGreenBits(), 6);
    auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 matches at the start of the line only, so the message may go on after
    // this text.
    EXPECT_EQ(lines.back().rfind("Warning: Invalid bit usage in CxDrawSurface::SetBitUsage()", 0), 0u);
}

TEST(SurfaceFormat, DefaultCodeFollowsTheGlobal)
{
    // The global is shared with tests that create surfaces without a code, so it has to be put
    // back. The check is an EXPECT, which lets the test run on to the restoring line even when it
    // fails.
    BIT_USAGE saved = g_nDefaultBitUsage;
    g_nDefaultBitUsage = 2;
    CxDrawSurface s(2, 2, 16);
    EXPECT_EQ(s.GetBitUsage(), 2);
    g_nDefaultBitUsage = saved;
}

TEST(SurfaceFormat, MakePixelPacksTheTopBitsOfEachChannel)
{
    // White shows the full width of a layout: 4-4-4 fills twelve bits, 0x0FFF. An 8-bit surface
    // has channel widths of 0, so it packs any colour tried here to 0.
    struct Case {
        long bpp;
        BIT_USAGE code;
        BYTE r, g, b;
        long value;
    } cases[] = {
        {16, 1, 255, 255, 255, 0x7FFF}, {16, 2, 255, 255, 255, 0xFFFF}, {16, 6, 255, 255, 255, 0x0FFF},
        {24, 0, 255, 255, 255, 0xFFFFFF}, {32, 0, 255, 255, 255, 0xFFFFFF}, {8, 0, 255, 255, 255, 0},
        {16, 2, 255, 0, 0, 0xF800},       {16, 1, 8, 4, 8, 0x0401},         {24, 0, 0x12, 0x34, 0x56, 0x123456},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(1, 1, c.bpp, nullptr, c.code);
        EXPECT_EQ(s.MakePixel(c.r, c.g, c.b), c.value) << c.bpp << "/" << (int)c.code;
    }
}

TEST(SurfaceFormat, PaletteToPixelUsesTheSurfacesPalette)
{
    CxDrawSurface s(1, 1, 16, nullptr, 1);
    // Entry 249 of the default palette is pure red (255, 0, 0), which in 5-5-5 is 31 in the top
    // channel. The 8-bit surface below gives 0 for the same entry, as MakePixel does at that
    // depth.
    EXPECT_EQ(s.PaletteToPixel(249), 31L << 10);
    CxDrawSurface p(1, 1, 8);
    EXPECT_EQ(p.PaletteToPixel(249), 0);
}

TEST(SurfaceFormat, DefaultPaletteIsARampWithTheStaticColours)
{
    BYTE pal[768];
    ZylDefaultPalette(pal);
    // Samples both sides of each border: static colours sit in entries 0 to 9 and 246 to 255, and
    // between them entry i is the grey (i, i, i).
    const struct {
        int i;
        BYTE r, g, b;
    } expect[] = {{0, 0, 0, 0},         {1, 128, 0, 0},     {7, 192, 192, 192}, {8, 192, 220, 192},
                  {9, 166, 202, 240},   {10, 10, 10, 10},   {100, 100, 100, 100}, {245, 245, 245, 245},
                  {246, 255, 251, 240}, {247, 160, 160, 164}, {249, 255, 0, 0},  {252, 0, 0, 255},
                  {255, 255, 255, 255}};
    for (const auto& e : expect) {
        EXPECT_EQ(pal[e.i * 3], e.r) << e.i;
        EXPECT_EQ(pal[e.i * 3 + 1], e.g) << e.i;
        EXPECT_EQ(pal[e.i * 3 + 2], e.b) << e.i;
    }
    ZylDefaultPalette(nullptr);   // ignored
    // A surface that was given no size carries the default palette already.
    CxDrawSurface s;
    EXPECT_EQ(0, std::memcmp(s.GetPalette(), pal, 768));
}

TEST(SurfaceFormat, TwentyFourBitPixelsAreStoredBlueFirst)
{
    CxDrawSurface s(2, 1, 24);
    s.PutPixel(1, 0, 0x00112233);
    s.Lock();
    // The address holds just while the surface is locked, so the bytes are compared before UnLock.
    // Pixel 1 is used rather than pixel 0, so that a wrong pixel size would show as well.
    const BYTE* p = static_cast<const BYTE*>(s.GetPixelAddress(1, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    s.UnLock();
    EXPECT_EQ(s.GetPixel(1, 0), 0x112233);
}

// ---------------------------------------------------------------------------------------
// Creation and pixel memory.

TEST(SurfaceMemory, CreateSizesThePixelMemory)
{
    // Pitch counts pixels, not bytes, and -1 means the width. The block holds pitch * height * bpp
    // / 8 bytes: 3x2 at 16 bits with pitch 4 takes 4 * 2 * 2 = 16, and 3x3 at 4 bits with pitch 4
    // takes 4 * 3 / 2 = 6.
    struct Case {
        long w, h, bpp, pitch, expectPitch;
        unsigned long bytes;
    } cases[] = {
        {10, 3, 8, -1, 10, 30}, {3, 2, 16, 4, 4, 16}, {5, 5, 24, -1, 5, 75}, {7, 1, 32, 8, 8, 32},
        {640, 480, 8, -1, 640, 307200}, {3, 3, 4, 4, 4, 6},
    };
    for (const Case& c : cases) {
        CxDrawSurface s;
        EXPECT_EQ(s.Create(c.w, c.h, c.bpp, c.pitch), ERR_NONE);
        EXPECT_EQ(s.GetPitch(), c.expectPitch);
        EXPECT_EQ(BlockSize(s), c.bytes) << c.w << "x" << c.h << "x" << c.bpp;
    }
}

TEST(SurfaceMemory, CreateRefusesImpossibleSizesAndRecordsTheError)
{
    // Besides empty and negative sizes, this covers a pitch smaller than the width, a negative
    // pitch other than -1 and depths that do not exist. In the last three rows the bits come to
    // exactly 2^64, for example 2^30 * 2^30 * 2^4, which is 0 in 64-bit arithmetic. The very last
    // has a width of just 16 and gets there through its pitch.
    struct Case {
        long w, h, bpp, pitch;
    } cases[] = {
        {0, 5, 8, -1},   {5, 0, 8, -1},  {-3, 5, 8, -1}, {5, 5, 8, 4},      {5, 5, 8, -7},
        {5, 5, 12, -1},  {5, 5, 0, -1},  {65536, 65536, 32, -1}, {0x7FFFFFFF, 2, 8, -1},
        // Sizes whose count of bits passes 64 bits and comes round to nothing.
        {0x40000000, 0x40000000, 16, -1}, {0x20000000, 0x40000000, 32, -1},
        {16, 0x40000000, 16, 0x40000000},
    };
    for (const Case& c : cases) {
        // The error list is shared between surfaces, so it is emptied for each case; otherwise the
        // count of exactly one below would include the errors of earlier cases.
        zyltest::ClearErrors();
        CxDrawSurface s;
        EXPECT_EQ(s.Create(c.w, c.h, c.bpp, c.pitch), ERR_INVARG) << c.w << "x" << c.h;
        EXPECT_TRUE(s.ErrorOccurred());
        EXPECT_FALSE(s.IsCached());
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].code, ERR_INVARG);
        // The error is sticky: nothing more is created.
        EXPECT_EQ(s.Create(4, 4, 8), ERR_INVARG);
        EXPECT_FALSE(s.IsCached());
    }
    zyltest::ClearErrors();
}

TEST(SurfaceMemory, RefusedCreateKeepsThePixelsItHad)
{
    CxDrawSurface s(4, 4, 8);
    s.FillRect(nullptr, 9);
    // The arguments have to be checked before the old memory is let go, or the size and the pixel
    // value 9 read below would be lost.
    EXPECT_EQ(s.Create(0, 4, 8), ERR_INVARG);
    zyltest::ClearErrors();
    EXPECT_TRUE(s.IsCached());
    EXPECT_EQ(s.GetWidth(), 4);
    EXPECT_EQ(s.GetPixel(3, 3), 9);
}

TEST(SurfaceMemory, FailedAllocationIsReported)
{
    zyltest::ClearErrors();
    CxDrawSurface s;
    // The block asked for is 1000 * 1000 = 1000000 bytes, above the allocator's limit of 500000,
    // while small requests still succeed. The normal allocator is put back before the first
    // ASSERT, which would otherwise leave the test with the failing one still installed.
    ZylSetSystemAllocator(FailingAllocator);
    ERROR_CODE e = s.Create(1000, 1000, 8);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(e, ERR_MEMORY);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_NE(zyltest::Errors()[0].text.find("Unable to allocate 1000000 bytes for m_pBits"), std::string::npos);
    EXPECT_EQ(s.GetPixel(0, 0), 0);
    s.FillRect(nullptr, 1);   // nothing to draw on: no crash
    zyltest::ClearErrors();
}

TEST(SurfaceMemory, CallersMemoryIsNeverFreedAndNeverOutgrown)
{
    // The block is 12 bytes, exactly 4x3 at 8 bits. Pixel (2, 1) lies at byte 1 * 4 + 2 = 6, and
    // the same size at 16 bits would need 24 bytes, which is why that Create is refused.
    BYTE* mem = static_cast<BYTE*>(ZylAlloc(4 * 3, __FILE__, __LINE__, 1));
    {
        // The inner scope ends the surface's life before the block is checked, so the destructor
        // is tested too. The test remains the owner and frees the block itself.
        CxDrawSurface s(4, 3, 8, mem);
        EXPECT_TRUE(s.HasExternalBits());
        s.PutPixel(2, 1, 77);
        EXPECT_EQ(mem[1 * 4 + 2], 77);
        // Larger than the caller's block: refused instead of writing past it.
        EXPECT_EQ(s.Create(4, 3, 16), ERR_INVARG);
        zyltest::ClearErrors();
    }
    EXPECT_TRUE(ZylIsValidBlock(mem));
    EXPECT_EQ(mem[1 * 4 + 2], 77);
    ZylFree(mem, __FILE__, __LINE__);
}

TEST(SurfaceMemory, PitchLargerThanWidthAddressesRowsByPitch)
{
    CxDrawSurface s;
    ASSERT_EQ(s.Create(3, 2, 16, 5), ERR_NONE);
    // Two rows of five 16-bit pixels make 20 bytes, and pixel (2, 1) starts at byte (5 + 2) * 2 =
    // 14. Column 3 lies within the pitch but outside the width of 3, so it has no address although
    // memory exists there.
    EXPECT_EQ(BlockSize(s), 5u * 2 * 2);
    s.Lock();
    BYTE* base = static_cast<BYTE*>(s.GetBits());
    EXPECT_EQ(static_cast<BYTE*>(s.GetPixelAddress(2, 1)), base + (1 * 5 + 2) * 2);
    // Outside the surface there is no address.
    EXPECT_EQ(s.GetPixelAddress(3, 0), nullptr);
    EXPECT_EQ(s.GetPixelAddress(0, -1), nullptr);
    s.UnLock();
    // Without a lock neither.
    EXPECT_EQ(s.GetPixelAddress(0, 0), nullptr);
}

TEST(SurfaceMemory, CacheMayFreeUnlockedPixelsAndTheNextLockBringsThemBack)
{
    CxDrawSurface s(8, 8, 8);
    EXPECT_TRUE(s.IsCached());
    // Flush may release the pixels because no lock is held. The next Lock provides a block of the
    // same 64 bytes, but its contents are not relied upon: the surface is filled again before a
    // pixel is read.
    CxCachedObject::Flush();
    EXPECT_FALSE(s.IsCached());
    s.Lock();
    EXPECT_TRUE(s.IsCached());
    EXPECT_EQ(BlockSize(s), 64u);
    s.UnLock();
    s.FillRect(nullptr, 3);
    EXPECT_EQ(s.GetPixel(7, 7), 3);
}

TEST(SurfaceMemory, CopyConstructorCopiesPixelsAndFieldsButNotTheKind)
{
    CxDrawSurface src(5, 3, 16, nullptr, 2);
    src.SetKind(SURFACE_KIND_BITMAP);
    src.SetColorKey(0x1234);
    src.SetUserData(42);
    src.SetUserFlag(TRUE);
    BYTE pal[768];
    ZylDefaultPalette(pal);
    // Byte 30 is the red of entry 10, which is 10 in the default palette. Changing it to 1 tells a
    // copied palette from one that was merely set up afresh.
    pal[30] = 1;
    src.SetPalette(pal);
    SetPixels(src, {1, 0xF800, 0x07E0, 0x1F, 0xFFFF, 77, 0x1234});
    CxDrawSurface copy(src);
    EXPECT_EQ(copy.GetKind(), 0);
    EXPECT_EQ(copy.GetBitUsage(), 2);
    EXPECT_EQ(copy.GetColorKey(), 0x1234);
    EXPECT_EQ(copy.GetUserData(), 42);
    EXPECT_TRUE(copy.GetUserFlag());
    EXPECT_FALSE(copy.HasExternalBits());
    EXPECT_EQ(copy.GetPalette()[30], 1);
    EXPECT_EQ(Pixels(copy), Pixels(src));

    // Starts with another size and depth, so CopyFrom has to replace the pixel memory and not just
    // fill it.
    CxDrawSurface other(2, 2, 8);
    other.SetKind(SURFACE_KIND_BITMAP);
    other.CopyFrom(src);
    EXPECT_EQ(other.GetKind(), SURFACE_KIND_BITMAP);   // CopyFrom keeps this surface's kind
    EXPECT_EQ(other.GetWidth(), 5);
    EXPECT_EQ(other.GetBpp(), 16);
    EXPECT_EQ(Pixels(other), Pixels(src));
    other.CopyFrom(other);   // onto itself: unchanged
    EXPECT_EQ(Pixels(other), Pixels(src));
}

TEST(SurfaceMemory, CopyOfAnEmptySurfaceStaysEmptyWithoutError)
{
    // Creating a surface of width 0 is an error, so the copy must not try to create pixel memory
    // for a source that has none.
    CxDrawSurface empty;
    CxDrawSurface copy(empty);
    EXPECT_FALSE(copy.ErrorOccurred());
    EXPECT_EQ(copy.GetWidth(), 0);
}

TEST(SurfaceMemory, DuplicateCopiesTheRectangleWhole)
{
    CxDrawSurface src(12, 8, 8);
    SetPixels(src, {0, 1, 2, 3, 4, 5, 6});
    // Key 0 matches every seventh pixel of the pattern, so a copy that skipped key pixels would
    // differ from the source.
    src.SetColorKey(0);
    // The right and bottom edges belong to the rectangle: 10 - 1 + 1 = 10 columns and 6 - 2 + 1 =
    // 5 rows. The caller owns the returned surface and deletes it.
    CxDrawSurface* dup = src.Duplicate(CxRect(1, 2, 10, 6));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->GetWidth(), 10);
    EXPECT_EQ(dup->GetHeight(), 5);
    EXPECT_EQ(dup->GetBpp(), 8);
    EXPECT_EQ(dup->GetColorKey(), 0);
    BYTE pal[768];
    ZylDefaultPalette(pal);
    EXPECT_EQ(0, std::memcmp(dup->GetPalette(), pal, 768));
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 10; ++x)   // key pixels are carried too
            ASSERT_EQ(dup->GetPixel(x, y), src.GetPixel(x + 1, y + 2)) << x << "," << y;
    delete dup;

    // A true-colour surface keeps its depth.
    CxDrawSurface tc(4, 4, 24);
    SetPixels(tc, {0x102030, 0xFFFFFF, 0});
    // With inclusive edges, 0 to 3 covers the whole 4x4 surface, so the pixels can be compared
    // directly with the source.
    CxDrawSurface* d2 = tc.Duplicate(CxRect(0, 0, 3, 3));
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->GetBpp(), 24);
    EXPECT_EQ(Pixels(*d2), Pixels(tc));
    delete d2;
}

// ---------------------------------------------------------------------------------------
// Format conversion.

namespace {

// The colours every conversion carries: exact in 4 bits per channel, so every layout holds
// them without loss.
const BYTE kColors[][3] = {{0, 0, 0}, {0xF0, 0xF0, 0xF0}, {0xF0, 0, 0}, {0, 0xF0, 0}, {0, 0, 0xF0},
                           {0x80, 0x40, 0x20}, {0x10, 0x20, 0x30}};
const int kNumColors = sizeof(kColors) / sizeof(kColors[0]);

struct Format {
    long bpp;
    BIT_USAGE code;
};
// Code 0 stands where the depth itself fixes the layout; the 16-bit rows name theirs, so the
// expected values do not depend on the global default.
const Format kFormats[] = {{8, 0}, {16, 1}, {16, 2}, {16, 3}, {16, 4}, {16, 6}, {24, 0}, {32, 0}};

// The value colour i has in a format (8 bits: the palette index i; 16-bit white is all
// channel bits set).
long ValueIn(const Format& f, int i)
{
    if (f.bpp == 8)
        return i;
    // The widths stay 8 for 24 and 32 bits, and a 16-bit format replaces them from its row in
    // kLayouts16. The colour (0x80, 0x40, 0x20) in 5-6-5 becomes 16, 16, 4, that is 0x8204.
    unsigned r = 8, g = 8, b = 8;
    for (const Layout& l : kLayouts16)
        if (f.bpp == 16 && l.code == f.code) {
            r = l.r;
            g = l.g;
            b = l.b;
        }
    return Pack(kColors[i][0], kColors[i][1], kColors[i][2], r, g, b);
}

} // namespace

TEST(SurfaceConvert, ChangeFormatBetweenEveryPairOfFormats)
{
    for (const Format& from : kFormats)
        for (const Format& to : kFormats) {
            // Conversion works in place, so each pair starts from a new surface.
            CxDrawSurface s(kNumColors, 2, from.bpp, nullptr, from.code);
            // The palette holds the colours, so that the 8-bit target finds each colour's
            // own index.
            BYTE pal[768];
            // The first seven entries are overwritten and the rest keep their defaults. The grey
            // 240 thus appears twice, at entry 1 and in the ramp at entry 240, and an 8-bit target
            // is expected to choose the lower index.
            ZylDefaultPalette(pal);
            for (int i = 0; i < kNumColors; ++i)
                std::memcpy(pal + i * 3, kColors[i], 3);
            s.SetPalette(pal);
            for (int i = 0; i < kNumColors; ++i) {
                s.PutPixel(i, 0, ValueIn(from, i));
                s.PutPixel(i, 1, ValueIn(from, i));
            }
            s.SetColorKey(ValueIn(from, 1));   // key pixels are converted as well
            ERROR_CODE e = s.ChangeFormat(to.bpp, to.code);
            // There is no direct way from true colour to 8 bits through ChangeFormat. The surface
            // must come out of the refusal with its depth and pixels as they were.
            if (to.bpp == 8 && (from.bpp == 24 || from.bpp == 32)) {
                // Refused before any pixel changes.
                EXPECT_EQ(e, ERR_INVARG);
                EXPECT_EQ(s.GetBpp(), from.bpp);
                for (int i = 0; i < kNumColors; ++i)
                    EXPECT_EQ(s.GetPixel(i, 1), ValueIn(from, i));
                continue;
            }
            ASSERT_EQ(e, ERR_NONE) << from.bpp << "/" << (int)from.code << " -> " << to.bpp;
            EXPECT_EQ(s.GetBpp(), to.bpp);
            EXPECT_EQ(s.GetPitch(), s.GetWidth());
            // Row 1 is the one read back because its place depends on the pitch; row 0 would look
            // right even if the rows were laid out wrongly.
            for (int i = 0; i < kNumColors; ++i) {
                long expect = ValueIn(to, i);
                EXPECT_EQ(s.GetPixel(i, 1), expect) << from.bpp << "/" << (int)from.code << " -> "
                                                    << to.bpp << "/" << (int)to.code << " colour " << i;
            }
        }
}

TEST(SurfaceConvert, ChangeFormatSameFormatDoesNothingAndOddTargetsAreRefused)
{
    CxDrawSurface s(3, 1, 16, nullptr, 1);
    SetPixels(s, {0x7FFF, 1, 2});
    EXPECT_EQ(s.ChangeFormat(16, 1), ERR_NONE);
    EXPECT_EQ(Pixels(s), (std::vector<long>{0x7FFF, 1, 2}));
    EXPECT_EQ(s.ChangeFormat(12, 0), ERR_INVARG);
    // Code 7 is refused here, whereas SetBitUsage with the same code quietly keeps the 16-bit
    // surface's own layout. Both refusals must leave pixels and depth alone.
    EXPECT_EQ(s.ChangeFormat(16, 7), ERR_INVARG);
    EXPECT_EQ(s.GetBpp(), 16);
    EXPECT_EQ(Pixels(s), (std::vector<long>{0x7FFF, 1, 2}));
}

TEST(SurfaceConvert, ChangeFormatFromEightBitsUsesThePalette)
{
    CxDrawSurface s(2, 1, 8);
    // Created again with a pitch of 4, wider than the two pixels, to show that the conversion
    // drops the padding and leaves a pitch of 2.
    ASSERT_EQ(s.Create(2, 1, 8, 4), ERR_NONE);
    s.PutPixel(0, 0, 249);
    s.PutPixel(1, 0, 0);
    ASSERT_EQ(s.ChangeFormat(16, 1), ERR_NONE);
    EXPECT_EQ(s.GetPitch(), 2);
    EXPECT_EQ(s.GetPixel(0, 0), 31L << 10);
    EXPECT_EQ(s.GetPixel(1, 0), 0);
}

TEST(SurfaceConvert, ConvertBitUsageRepacksEveryChannel)
{
    CxDrawSurface s(2, 1, 16, nullptr, 1);
    s.PutPixel(0, 0, 0x7FFF);   // 31, 31, 31
    s.PutPixel(1, 0, (10 << 10) | (20 << 5) | 30);
    // Green gains its sixth bit by a plain shift, so 31 becomes 62 and not 63, and 20 becomes 40.
    // The way back shifts the bit out again, which makes the round trip exact. Going on to 4-4-4
    // drops a bit of each channel: 31 becomes 15.
    ASSERT_EQ(s.ConvertBitUsage(2), ERR_NONE);
    EXPECT_EQ(s.GetBitUsage(), 2);
    EXPECT_EQ(s.GetGreenBits(), 6);
    EXPECT_EQ(s.GetPixel(0, 0), (31 << 11) | (62 << 5) | 31);
    EXPECT_EQ(s.GetPixel(1, 0), (10 << 11) | (40 << 5) | 30);
    ASSERT_EQ(s.ConvertBitUsage(1), ERR_NONE);
    EXPECT_EQ(s.GetPixel(0, 0), 0x7FFF);
    EXPECT_EQ(s.GetPixel(1, 0), (10 << 10) | (20 << 5) | 30);
    ASSERT_EQ(s.ConvertBitUsage(6), ERR_NONE);
    EXPECT_EQ(s.GetPixel(0, 0), 0x0FFF);
    EXPECT_EQ(s.GetRedBits(), 4);
}

TEST(SurfaceConvert, ConvertBitUsageRefusesLayoutsA16BitSurfaceCannotHold)
{
    // Code 0 is refused as well: ConvertBitUsage wants a definite 16-bit layout and does not fall
    // back on the default. The surface keeps both its code and its pixel.
    for (BIT_USAGE bad : {0, 5, 7, 8, 200}) {
        CxDrawSurface s(1, 1, 16, nullptr, 2);
        s.PutPixel(0, 0, 0xF800);
        EXPECT_EQ(s.ConvertBitUsage(bad), ERR_INVARG) << (int)bad;
        EXPECT_EQ(s.GetBitUsage(), 2);
        EXPECT_EQ(s.GetPixel(0, 0), 0xF800);
    }
    CxDrawSurface p(1, 1, 8);
    p.PutPixel(0, 0, 5);
    EXPECT_EQ(p.ConvertBitUsage(2), ERR_NONE);   // not 16 bits: nothing to do
    EXPECT_EQ(p.GetBitUsage(), 7);
    EXPECT_EQ(p.GetPixel(0, 0), 5);
}

TEST(SurfaceConvert, PackRowsClosesTheGapsBetweenRows)
{
    CxDrawSurface s;
    ASSERT_EQ(s.Create(3, 3, 16, 4), ERR_NONE);
    SetPixels(s, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(s.PackRows(), ERR_NONE);
    EXPECT_EQ(s.GetPitch(), 3);
    EXPECT_EQ(Pixels(s), (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // GetPixel allows for the pitch and would give the same values without any packing, so the raw
    // words are read too. Row 1 has to move from word 4 to word 3, and row 2 from word 8 to word
    // 6.
    s.Lock();
    const WORD* w = static_cast<const WORD*>(s.GetBits());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w[i], i + 1);
    s.UnLock();
}

TEST(SurfaceConvert, Build16BitTablePacksThePaletteForEachLayout)
{
    CxDrawSurface s(1, 1, 8);
    // One surface serves all layouts, so every build must replace the table of the one before.
    // Entry 9, (166, 202, 240), becomes 20, 25, 30 in 5-5-5, that is 0x533E.
    for (const Layout& l : kLayouts16) {
        ASSERT_EQ(s.Build16BitTable(l.code), ERR_NONE);
        const unsigned short* t = s.Get16BitTable();
        ASSERT_NE(t, nullptr);
        BYTE* pal = s.GetPalette();
        for (int i : {0, 1, 9, 100, 249, 255})
            EXPECT_EQ(t[i], Pack(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], l.r, l.g, l.b))
                << (int)l.code << " entry " << i;
    }
}

// ---------------------------------------------------------------------------------------
// Palette building, against a straightforward reference of the same rules.

namespace {

// count is the number of pixels a colour stands for, including those merged into it; index is its
// fixed place in the palette, or -1 while it has none.
struct RefColor {
    long count;
    int index;
};

// Red is in the low byte and blue in the high one, the reverse of a true-colour pixel value. This
// decides the order of the map, and so the order of new palette entries: they are sorted by blue
// first, then green, then red.
long Key(BYTE r, BYTE g, BYTE b) { return r | (g << 8) | (b << 16); }

// Takes one key per pixel, counts them, merges the rarest colour into its nearest neighbour until
// 256 are left, then writes the entries in key order. With fewer colours and no reserved ones the
// rest of out is not written, so the caller must fill it beforehand.
void ReferencePalette(const std::vector<long>& keys, bool reserve, BYTE out[768])
{
    std::map<long, RefColor> tree;
    int nextFree = 0;
    // Entries 0 to 10 and 246 to 255 go in with a count far above the 4096 pixels of the test
    // surfaces, so they are not chosen as the rarest. A pixel of a reserved colour just raises
    // that count and takes no new place.
    if (reserve) {
        ZylDefaultPalette(out);
        for (int i = 0; i < 256; ++i)
            if (i <= 10 || i >= 246)
                tree[Key(out[i * 3], out[i * 3 + 1], out[i * 3 + 2])] = {999999, i};
        nextFree = 11;
    }
    for (long k : keys) {
        auto it = tree.find(k);
        if (it == tree.end())
            tree[k] = {1, -1};
        else
            ++it->second.count;
    }
    // The distance is the sum of the three channel differences, at most 3 * 255 = 765. It
    // therefore stays below the starting value of 999999 in the search, and the first candidate is
    // always accepted.
    auto dist = [](long a, long b) {
        return std::labs((a & 255) - (b & 255)) + std::labs(((a >> 8) & 255) - ((b >> 8) & 255)) +
               std::labs(((a >> 16) & 255) - ((b >> 16) & 255));
    };
    // Both searches compare with a strict less-than, so on a tie the lowest key wins. BuildPalette
    // must break ties the same way to give the same 768 bytes.
    while (tree.size() > 256) {
        auto least = tree.begin();
        for (auto it = tree.begin(); it != tree.end(); ++it)
            if (it->second.count < least->second.count)
                least = it;
        // Key and count are copied before erase makes the iterator invalid. The colour has to
        // leave the map before the search, or it would find itself at distance 0.
        long k = least->first, c = least->second.count;
        tree.erase(least);
        auto nearest = tree.begin();
        long best = 999999;
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            long d = dist(k, it->first);
            if (d < best) {
                best = d;
                nearest = it;
            }
        }
        // The neighbour inherits the pixels, which makes it less likely to be dropped in a later
        // round.
        nearest->second.count += c;
    }
    for (auto& e : tree) {
        int i = e.second.index >= 0 ? e.second.index : nextFree++;
        out[i * 3] = (BYTE)(e.first & 255);
        out[i * 3 + 1] = (BYTE)((e.first >> 8) & 255);
        out[i * 3 + 2] = (BYTE)((e.first >> 16) & 255);
    }
}

} // namespace

TEST(SurfacePalette, ReservedColoursKeepTheirPlacesAndNewOnesFollowInKeyOrder)
{
    CxDrawSurface s(3, 2, 16, nullptr, 1);
    // Red (31,0,0), blue (0,0,31) and a green-grey: keys red in the low bits.
    SetPixels(s, {31 << 10, 31, (3 << 10) | (20 << 5) | 3});
    BYTE out[768];
    // The filler makes an entry that BuildPalette does not write show up as a difference from the
    // default palette.
    std::memset(out, 0x55, sizeof(out));
    s.BuildPalette(out, TRUE);
    BYTE def[768];
    ZylDefaultPalette(def);
    for (int i = 0; i < 256; ++i) {
        if (i >= 11 && i <= 13)
            continue;
        EXPECT_EQ(0, std::memcmp(out + i * 3, def + i * 3, 3)) << "entry " << i;
    }
    // In ascending key order: (248,0,0) key 0xF8, (24,160,24) key 0x18A018, (0,0,248) 0xF80000.
    const BYTE expect[3][3] = {{248, 0, 0}, {24, 160, 24}, {0, 0, 248}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, std::memcmp(out + (11 + i) * 3, expect[i], 3)) << "entry " << 11 + i;
}

TEST(SurfacePalette, EightBitSurfaceCopiesItsPalette)
{
    CxDrawSurface s(1, 1, 8);
    BYTE pal[768];
    // A pattern unlike the default palette, so the copy can be told from it. Although TRUE is
    // passed, no reserved colours are put in at 8 bits.
    for (int i = 0; i < 768; ++i)
        pal[i] = (BYTE)(i * 7);
    s.SetPalette(pal);
    BYTE out[768];
    s.BuildPalette(out, TRUE);
    EXPECT_EQ(0, std::memcmp(out, pal, 768));
}

TEST(SurfacePalette, ReductionMatchesTheReferenceRules)
{
    struct Case {
        long bpp;
        int colours;
        bool reserve;
        unsigned seed;
    } cases[] = {
        {24, 257, false, 1}, {24, 600, false, 2}, {32, 400, true, 3}, {16, 900, true, 4}, {24, 3000, false, 5},
    };
    for (const Case& c : cases) {
        const long w = 64, h = 64;
        CxDrawSurface s(w, h, c.bpp, nullptr, 1);
        // The seed makes a run repeatable, but the result does not hang on the sequence: the
        // expected palette is worked out from the same pixels.
        std::srand(c.seed);
        std::vector<long> palette;
        for (int i = 0; i < c.colours; ++i)
            palette.push_back(((std::rand() & 0xFF) << 16) | ((std::rand() & 0xFF) << 8) | (std::rand() & 0xFF));
        std::vector<long> keys;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                // Skewed popularity, so that counts differ and ties happen too.
                long idx = (long)((std::rand() % c.colours) * (std::rand() % c.colours) / c.colours);
                // idx is a product of two draws scaled down, which favours low numbers: 300 and
                // 300 out of 600 give 150. One pixel in four is drawn evenly instead, so rare
                // colours turn up too.
                long v = palette[(size_t)(std::rand() % 4 == 0 ? std::rand() % c.colours : idx)];
                BYTE r = (BYTE)(v >> 16), g = (BYTE)(v >> 8), b = (BYTE)v;
                // The surface keeps five bits per channel, so the reference must see the colour as
                // it reads back: 0xFF is stored as 31 and returns as 0xF8.
                if (c.bpp == 16) {
                    s.PutPixel(x, y, Pack(r, g, b, 5, 5, 5));
                    r &= 0xF8;
                    g &= 0xF8;
                    b &= 0xF8;
                } else {
                    s.PutPixel(x, y, v);
                }
                keys.push_back(Key(r, g, b));
            }
        BYTE out[768], ref[768];
        // Both buffers start equal because all 768 bytes are compared, and a picture that happens
        // to show fewer than 256 colours leaves the last entries unwritten.
        std::memset(out, 0, sizeof(out));
        std::memset(ref, 0, sizeof(ref));
        s.BuildPalette(out, c.reserve);
        ReferencePalette(keys, c.reserve, ref);
        EXPECT_EQ(0, std::memcmp(out, ref, 768)) << c.bpp << " bits, " << c.colours << " colours";
    }
}

TEST(SurfacePalette, LonelyColourMergesIntoItsNeighbour)
{
    // 257 colours, one of them on a single pixel: it is merged away and 256 remain.
    CxDrawSurface s(257, 2, 24);
    // Green carries x, and x = 256 spills into red, so all 257 values differ. Each colour has two
    // pixels, except that column 100 gives its second one to colour 99. Colour 100 is then the
    // rarest, with one pixel, and is the one to go.
    for (long x = 0; x < 257; ++x) {
        long v = (x << 8) | 7;
        s.PutPixel(x, 0, v);
        s.PutPixel(x, 1, x == 100 ? ((99 << 8) | 7) : v);
    }
    BYTE out[768];
    std::memset(out, 0xEE, sizeof(out));
    s.BuildPalette(out, FALSE);
    std::vector<long> seen;
    for (int i = 0; i < 256; ++i)
        seen.push_back(Key(out[i * 3], out[i * 3 + 1], out[i * 3 + 2]));
    long lonely = (100 << 8) | 7;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Key((BYTE)(lonely >> 16), (BYTE)(lonely >> 8), (BYTE)lonely)), 0);
    // unique drops only neighbouring repeats, hence the sort. A count of 256 shows that no other
    // colour was lost and no entry was written twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 256);
}

// Each scratch block of the palette builder made to fail in turn: the only messages are the
// true allocation errors, and no block is left.
TEST(BuildPalette, FailingScratchMemoryIsReleasedAndNotMisreported)
{
    // 300 columns with two blue values make 600 different colours, well over 256, so the merging
    // stage and its memory are exercised too.
    CxDrawSurface s(300, 2, 24);
    for (long x = 0; x < 300; ++x) {
        s.PutPixel(x, 0, (x << 8) | 7);
        s.PutPixel(x, 1, (x << 8) | 9);
    }
    zyltest::CapturedLog log(2);
    // Room is set aside beforehand, so that recording an error does not make the list grow in the
    // middle of a run.
    zyltest::Errors().reserve(16);
    long before = 0;
    // The first function is the run itself, the second the check after it. The block count is
    // taken anew at the start of each run, so a block left behind is reported with the allocation
    // that caused it and does not spoil the runs that follow.
    long runs = testalloc::EachAllocationFails(
        [&] {
            before = ZylGetUsedBlocks();
            BYTE out[768];
            s.BuildPalette(out, TRUE);
        },
        [&](bool failed, long k) {
            zyltest::ClearErrors();
            EXPECT_EQ(ZylGetUsedBlocks(), before) << "allocation " << k;
        });
    // Guards against a loop that ends too early, in which case the checks above would pass without
    // having tested much.
    EXPECT_GT(runs, 7);
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("Attempt to free"), std::string::npos) << line;
    }
}
