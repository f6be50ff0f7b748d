// Blitting: clipping, keys, every mode on tiny surfaces, scaling against a nearest-lower
// reference, the vector and plain paths, solid blits, copies and strip stretches, and the
// blits from 16, 24 and 32 bits with their blends.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cxsurf.h"
#include "cxsurfk.h"
#include "surftest.h"
#include "zylcopy.h"

using surftest::Paint;
using surftest::Pixels;

namespace {

// Rows of an 8-bit surface as text, one character per pixel from a legend.
std::vector<std::string> Rows(CxDrawSurface& s, const std::string& legend = "")
{
    std::vector<std::string> out;
    for (long y = 0; y < s.GetHeight(); ++y) {
        std::string row;
        for (long x = 0; x < s.GetWidth(); ++x) {
            long v = s.GetPixel(x, y);
            char c = '?';
            if (v == 255)
                c = '#';
            else if (v == 0)
                c = '.';
            else if (v == 1)
                c = '-';
            row += c;
        }
        out.push_back(row);
    }
    return out;
}

// Sets an 8-bit surface from rows of text: '#' 255, '.' 0, '-' 1, digits themselves.
void FromRows(CxDrawSurface& s, const std::vector<std::string>& rows)
{
    for (long y = 0; y < (long)rows.size(); ++y)
        for (long x = 0; x < (long)rows[y].size(); ++x) {
            char c = rows[y][x];
            s.PutPixel(x, y, c == '#' ? 255 : c == '.' ? 0 : c == '-' ? 1 : c - '0');
        }
}

struct MMXGuard {
    BOOL saved = CxDrawSurface::SetUseMMX(TRUE);
    ~MMXGuard() { CxDrawSurface::SetUseMMX(saved); }
};

// The kernel paths the processor has.
std::vector<int> KernelPaths()
{
    unsigned long caps = ZylGetVectorSupport();
    std::vector<int> paths = {ZYL_KERNEL_PLAIN, ZYL_KERNEL_MMX};
    if (caps & ZYL_VEC_SSE2)
        paths.push_back(ZYL_KERNEL_SSE2);
    if (caps & ZYL_VEC_AVX2)
        paths.push_back(ZYL_KERNEL_AVX2);
    if ((caps & ZYL_VEC_AVX2) && (caps & ZYL_VEC_AVX512))
        paths.push_back(ZYL_KERNEL_AVX512);
    return paths;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Clipping.

TEST(BlitClip, SameSizeBlitsAreClippedAtEveryEdge)
{
    struct Case {
        long x, y;
        CxRect src;   // empty: the whole source
    } cases[] = {
        {5, 5, CxRect()},   {-3, -2, CxRect()}, {15, 17, CxRect()},  {-9, -9, CxRect()},
        {12, -4, CxRect()}, {-30, 0, CxRect()}, {20, 20, CxRect()},  {3, 4, CxRect(2, 3, 7, 8)},
        {0, 0, CxRect(-2, -3, 4, 5)}, {18, 0, CxRect(8, 0, 14, 12)}, {-1, -1, CxRect(9, 9, 9, 9)},
    };
    for (const Case& c : cases) {
        CxDrawSurface src(10, 10, 8);
        Paint(src, [](long x, long y) { return x + 10 * y; });
        CxDrawSurface dst(20, 20, 8);
        dst.FillRect(nullptr, 200);
        bool whole = c.src.IsEmpty();
        ASSERT_EQ(src.Blit(&dst, c.x, c.y, whole ? nullptr : &c.src), ERR_NONE);
        CxRect sr = whole ? CxRect(0, 0, 9, 9) : c.src;
        for (long py = 0; py < 20; ++py)
            for (long px = 0; px < 20; ++px) {
                long sx = px - c.x + sr.left, sy = py - c.y + sr.top;
                bool in = sx >= sr.left && sx <= sr.right && sy >= sr.top && sy <= sr.bottom &&
                          sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
                ASSERT_EQ(dst.GetPixel(px, py), in ? sx + 10 * sy : 200)
                    << "blit at " << c.x << "," << c.y << " pixel " << px << "," << py;
            }
    }
}

TEST(BlitClip, WorkedExampleAtMinusThreeMinusTwo)
{
    CxDrawSurface src(10, 10, 8);
    Paint(src, [](long x, long y) { return x + 10 * y; });
    CxDrawSurface dst(20, 20, 8);
    dst.FillRect(nullptr, 200);
    src.Blit(&dst, -3, -2);
    EXPECT_EQ(dst.GetPixel(0, 0), 3 + 20);
    EXPECT_EQ(dst.GetPixel(6, 7), 9 + 90);
    EXPECT_EQ(dst.GetPixel(7, 7), 200);
    EXPECT_EQ(dst.GetPixel(6, 8), 200);
}

// A surface whose BlitTo records its arguments and then blits as the base class does.
class RecordingSurface : public CxDrawSurface {
public:
    RecordingSurface(long width, long height) : CxDrawSurface(width, height, 8) {}
    ERROR_CODE BlitTo(CxDrawSurface* dest, const CxRect* destRect, const CxRect* srcRect, long key = -1,
                      const BLIT_PARAMS* mode = NULL) override
    {
        ++calls;
        seenDest = dest;
        seenRect = destRect ? *destRect : CxRect(0, 0, -1, -1);
        seenSrcRect = srcRect;
        seenKey = key;
        seenMode = mode;
        return CxDrawSurface::BlitTo(dest, destRect, srcRect, key, mode);
    }
    int calls = 0;
    CxDrawSurface* seenDest = nullptr;
    CxRect seenRect;
    const CxRect* seenSrcRect = nullptr;
    long seenKey = 0;
    const BLIT_PARAMS* seenMode = nullptr;
};

TEST(BlitClip, BlitGoesThroughTheClassesOwnBlitTo)
{
    // A class that replaces BlitTo (as the DirectDraw surface does) gets every Blit, with the
    // destination rectangle placed at (x, y) and the caller's other arguments as they are.
    RecordingSurface src(10, 10);
    Paint(src, [](long x, long y) { return x + 10 * y; });
    CxDrawSurface dst(20, 20, 8);
    dst.FillRect(nullptr, 200);
    CxRect part(2, 3, 5, 4);
    BLIT_PARAMS copy = {BLIT_COPY, {0}, 0, 0};
    EXPECT_EQ(src.Blit(&dst, 7, -1, &part, 17, &copy), ERR_NONE);
    EXPECT_EQ(src.calls, 1);
    EXPECT_EQ(src.seenDest, &dst);
    EXPECT_EQ(src.seenRect.left, 7);
    EXPECT_EQ(src.seenRect.top, -1);
    EXPECT_EQ(src.seenRect.right, 10);
    EXPECT_EQ(src.seenRect.bottom, 0);
    EXPECT_EQ(src.seenSrcRect, &part);
    EXPECT_EQ(src.seenKey, 17);
    EXPECT_EQ(src.seenMode, &copy);
    EXPECT_EQ(dst.GetPixel(7, 0), 2 + 40);   // the row cut at the top is not drawn
    EXPECT_EQ(dst.GetPixel(10, 0), 5 + 40);
    EXPECT_EQ(dst.GetPixel(11, 0), 200);
    // Without a source rectangle: the whole source at (x, y), the key left at -1.
    src.Blit(&dst, 0, 5);
    EXPECT_EQ(src.calls, 2);
    EXPECT_EQ(src.seenRect.right, 9);
    EXPECT_EQ(src.seenRect.bottom, 14);
    EXPECT_EQ(src.seenSrcRect, nullptr);
    EXPECT_EQ(src.seenKey, -1);
    EXPECT_EQ(src.seenMode, nullptr);
    EXPECT_EQ(dst.GetPixel(9, 14), 99);
}

TEST(BlitClip, ScaledBlitMovesTheSourceEdgesInProportion)
{
    // 10 columns onto a 20-pixel-wide rectangle at x = -5: the source's left edge moves by
    // trunc(10 * 5 / 20 + 0.5) = 3, leaving 7 source columns for the 15 visible pixels.
    CxDrawSurface src(10, 1, 8);
    Paint(src, [](long x, long) { return x; });
    CxDrawSurface dst(30, 1, 8);
    dst.FillRect(nullptr, 200);
    CxRect D(-5, 0, 14, 0);
    ASSERT_EQ(src.BlitTo(&dst, &D, nullptr, -1, nullptr), ERR_NONE);
    long long step = (7LL << 16) / 15;
    for (long x = 0; x < 15; ++x)
        EXPECT_EQ(dst.GetPixel(x, 0), 3 + (long)((x * step) >> 16)) << x;
    EXPECT_EQ(dst.GetPixel(15, 0), 200);

    // A source rectangle 2 pixels beyond the source's left edge moves the destination's
    // left edge by 2 (not in proportion).
    dst.FillRect(nullptr, 200);
    CxRect S(-2, 0, 9, 0);
    CxRect D2(0, 0, 23, 0);
    ASSERT_EQ(src.BlitTo(&dst, &D2, &S, -1, nullptr), ERR_NONE);
    EXPECT_EQ(dst.GetPixel(0, 0), 200);
    EXPECT_EQ(dst.GetPixel(1, 0), 200);
    EXPECT_EQ(dst.GetPixel(2, 0), 0);
    step = (10LL << 16) / 22;
    for (long x = 2; x < 24; ++x)
        EXPECT_EQ(dst.GetPixel(x, 0), (long)(((x - 2) * step) >> 16)) << x;
}

TEST(BlitClip, NoDestinationRectangleScalesToTheSourcesSize)
{
    CxDrawSurface src(100, 100, 8);
    Paint(src, [](long x, long y) { return (x + 3 * y) & 0xFF; });
    CxDrawSurface dst(100, 100, 8);
    CxRect S(20, 30, 29, 39);
    ASSERT_EQ(src.BlitTo(&dst, nullptr, &S, -1, nullptr), ERR_NONE);
    long long step = (10LL << 16) / 100;   // truncated: the nearest lower source pixel
    for (long y = 0; y < 100; y += 7)
        for (long x = 0; x < 100; x += 3)
            ASSERT_EQ(dst.GetPixel(x, y), src.GetPixel(20 + (long)((x * step) >> 16), 30 + (long)((y * step) >> 16)))
                << x << "," << y;
    EXPECT_EQ(dst.GetPixel(99, 99), src.GetPixel(29, 39));
}

TEST(BlitClip, NothingIsDrawnForEmptyRectanglesOrSurfacesWithErrors)
{
    CxDrawSurface src(4, 4, 8);
    src.FillRect(nullptr, 1);
    CxDrawSurface dst(4, 4, 8);
    dst.FillRect(nullptr, 9);
    CxRect empty(3, 3, 2, 2);
    src.BlitTo(&dst, &empty, nullptr, -1, nullptr);
    src.BlitTo(&dst, nullptr, &empty, -1, nullptr);
    src.Blit(nullptr, 0, 0);
    EXPECT_EQ(dst.GetPixel(0, 0), 9);
    CxDrawSurface broken;
    broken.Create(0, 0, 8);   // records an error
    zyltest::ClearErrors();
    broken.Blit(&dst, 0, 0);
    src.Blit(&broken, 0, 0);
    EXPECT_EQ(dst.GetPixel(0, 0), 9);
}

TEST(BlitClip, BlitOntoItselfMovesOverlappingRowsIntact)
{
    CxDrawSurface s(8, 8, 8);
    Paint(s, [](long x, long y) { return x + 8 * y; });
    CxRect r(0, 0, 5, 5);
    s.Blit(&s, 2, 2, &r);
    for (long y = 2; y < 8; ++y)
        for (long x = 2; x < 8; ++x)
            ASSERT_EQ(s.GetPixel(x, y), (x - 2) + 8 * (y - 2)) << x << "," << y;
}

// A keyed copy or a half blend of a 16- or 32-bit surface onto itself, one pixel along the
// row either way: on every kernel path each pixel is worked in turn from the left, reading
// its source after the pixels before it were written (a forward pixel loop).
TEST(BlitClip, TrueColourBlitOntoItselfAlongTheRowWorksPixelByPixel)
{
    struct Case {
        long bpp, mode, key;
    } cases[] = {{16, BLIT_COPY, 0x0505}, {16, BLIT_SILHOUETTE, 0x0505}, {32, BLIT_COPY, 0x050505},
                 {32, BLIT_HALF, -1}, {32, BLIT_HALF, 0x050505}};
    for (const Case& c : cases)
        for (int path : KernelPaths())
            for (long shift : {1L, -1L}) {
                const long W = 70;
                CxDrawSurface s(W, 1, c.bpp, nullptr, c.bpp == 16 ? 2 : 0);
                Paint(s, [&](long x, long) { return x % 5 == 2 ? c.key : (x * 0x1357 + 0x204) & (c.bpp == 16 ? 0xFFFF : 0xFFFFFF); });
                std::vector<long> want = Pixels(s);
                CxRect from(shift > 0 ? 0 : 1, 0, shift > 0 ? W - 2 : W - 1, 0);
                for (long i = 0; i < W - 1; ++i) {
                    long sx = from.left + i, v = want[sx];
                    long& o = want[sx + shift];
                    if (c.mode == BLIT_HALF) {
                        if (v != c.key || c.key == -1)
                            o = (long)(((((unsigned long)v >> 1) & 0x7F7F7F) + (((unsigned long)o >> 1) & 0x7F7F7F)) |
                                       ((unsigned long)o & 0xFF000000));
                    } else if (v != c.key) {
                        o = c.mode == BLIT_SILHOUETTE ? 0x1234 : v;
                    }
                }
                int saved = ZylSetKernelPathLimit(path);
                MMXGuard mmx;
                BLIT_PARAMS p = {c.mode, {0x1234}, 0, 0};
                s.Blit(&s, from.left + shift, 0, &from, c.key, &p);
                ZylSetKernelPathLimit(saved);
                EXPECT_EQ(Pixels(s), want) << c.bpp << " bits, mode " << c.mode << ", path " << path << ", shift "
                                           << shift;
            }
}

// An 8-bit half blend (keyed and not) and a keyed blit scaled up at 8 and 16 bits, of a
// surface onto itself along one row, the rows long enough for every vector step: on every
// kernel path each pixel is worked in turn from the left, reading its source after the
// pixels before it were written (the half blend: every other pixel, counted from the
// rectangle's right end); and the same blits between parts of the row that do not overlap.
TEST(BlitClip, HalfAndScaledBlitOntoItselfAlongTheRowWorksPixelByPixel)
{
    const long W = 150;
    struct Case {
        long bpp, mode, key;
        long fromLeft, fromRight, toLeft, toRight;   // the rectangles along row 0
    } cases[] = {
        {8, BLIT_HALF, -1, 0, 97, 1, 98},      {8, BLIT_HALF, -1, 2, 100, 0, 98},     {8, BLIT_HALF, 5, 0, 96, 2, 98},
        {8, BLIT_HALF, 5, 3, 101, 1, 99},      {8, BLIT_HALF, 5, 0, 64, 1, 65},       {8, BLIT_COPY, 5, 0, 69, 1, 140},
        {8, BLIT_COPY, 5, 10, 79, 0, 139},     {8, BLIT_COPY, 5, 40, 109, 3, 142},    {16, BLIT_COPY, 0x505, 0, 69, 1, 140},
        {16, BLIT_COPY, 0x505, 10, 79, 0, 139}, {16, BLIT_COPY, 0x505, 40, 109, 3, 142},
        // (apart: the vector steps)
        {8, BLIT_HALF, 5, 0, 60, 70, 130},     {8, BLIT_HALF, -1, 80, 148, 1, 69},    {8, BLIT_COPY, 5, 0, 29, 40, 99},
        {8, BLIT_COPY, 5, 100, 149, 0, 89},    {16, BLIT_COPY, 0x505, 0, 29, 40, 99}, {16, BLIT_COPY, 0x505, 100, 149, 0, 89},
    };
    for (const Case& c : cases)
        for (int path : KernelPaths()) {
            CxDrawSurface s(W, 1, c.bpp, nullptr, c.bpp == 16 ? 2 : 0);
            Paint(s, [&](long x, long) { return x % 7 == 3 ? c.key : c.bpp == 8 ? 1 + (x * 37) % 250 : 0x100 + x * 397; });
            std::vector<long> want = Pixels(s);
            long sw = c.fromRight - c.fromLeft + 1, dw = c.toRight - c.toLeft + 1;
            long long step = ZylScaleStep(sw, dw), acc = 0;
            for (long x = 0; x < dw; ++x, acc += step) {
                if (c.mode == BLIT_HALF && ((dw - 1 - x) & 1))
                    continue;
                long v = want[c.fromLeft + (c.mode == BLIT_HALF ? x : (long)(acc >> 16))];
                if (c.key == -1 || v != c.key)
                    want[c.toLeft + x] = v;
            }
            int saved = ZylSetKernelPathLimit(path);
            MMXGuard mmx;
            BLIT_PARAMS p = {c.mode, {0}, 0, 0};
            CxRect from(c.fromLeft, 0, c.fromRight, 0), to(c.toLeft, 0, c.toRight, 0);
            s.BlitTo(&s, &to, &from, c.key, &p);
            ZylSetKernelPathLimit(saved);
            EXPECT_EQ(Pixels(s), want) << c.bpp << " bits, mode " << c.mode << ", key " << c.key << ", path " << path
                                       << ", from " << c.fromLeft << " to " << c.toLeft;
        }
}

// A keyed 8-bit blit of a surface onto itself (mode 0, and mode 17's silhouette), with the
// rectangles overlapping in every direction, inside the surface and clipped, over rows that
// are whole rows of the surface and rows that are not: on every kernel path it draws what
// the same blit draws from a copy of the source rectangle.
TEST(BlitClip, KeyedEightBitBlitOntoItselfDrawsAsFromACopyOfTheSource)
{
    const BYTE key = 7;
    auto paint = [](CxDrawSurface& s) {
        Paint(s, [](long x, long y) { return ((x * 7 + y * 13) % 5 == 0) ? 7 : 1 + (x * 31 + y * 17) % 250; });
    };
    struct Layout {
        long surfaceWidth, left, width;   // the rectangle's left edge and width
        std::vector<std::pair<long, long>> shifts;
    } layouts[] = {
        {120, 20, 64, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-3, -2}, {5, -1}, {-7, 1}, {9, 0}, {-33, 0},
                       {40, 1}, {45, 1}, {-25, -4}}},
        {120, 11, 37, {{1, 0}, {-1, 0}, {2, 1}, {-2, -1}, {17, 0}, {-8, 3}}},
        {64, 0, 64, {{0, 1}, {0, -1}, {0, 3}, {0, -3}}},   // whole rows: one run over the block
    };
    const long H = 12, top = 3, height = 6;
    for (const Layout& l : layouts)
        for (long mode : {BLIT_COPY, BLIT_SILHOUETTE})
            for (int path : KernelPaths())
                for (const auto& shift : l.shifts) {
                    CxRect from(l.left, top, l.left + l.width - 1, top + height - 1);
                    long x = l.left + shift.first, y = top + shift.second;
                    BLIT_PARAMS p = {mode, {0xE1}, 0, 0};
                    CxDrawSurface want(l.surfaceWidth, H, 8), copy(l.width, height, 8);
                    paint(want);
                    want.Blit(&copy, 0, 0, &from);
                    copy.Blit(&want, x, y, nullptr, key, &p);

                    CxDrawSurface s(l.surfaceWidth, H, 8);
                    paint(s);
                    int saved = ZylSetKernelPathLimit(path);
                    MMXGuard mmx;
                    s.Blit(&s, x, y, &from, key, &p);
                    ZylSetKernelPathLimit(saved);
                    ASSERT_EQ(Pixels(s), Pixels(want)) << "mode " << mode << ", path " << path << ", width " << l.width
                                                      << ", shift " << shift.first << "," << shift.second;
                }
}

// ---------------------------------------------------------------------------------------
// Keys.

TEST(BlitKey, MinusOneMeansTheSourcesOwnKey)
{
    struct Case {
        long sourceKey, key;
        std::vector<long> expect;
    } cases[] = {
        {0, -1, {9, 1, 2, 255}},  // the source's key 0 is skipped
        {-1, -1, {0, 1, 2, 255}}, // no key at all: every pixel
        {-1, 2, {0, 1, 9, 255}},  // an explicit key
        {0, 255, {0, 1, 2, 9}},   // the explicit key wins over the source's
        {0x100, -1, {9, 1, 2, 255}}, // the 8-bit copy compares the key's low 8 bits
    };
    for (const Case& c : cases) {
        CxDrawSurface src(4, 1, 8);
        FromRows(src, {"."});
        src.PutPixel(1, 0, 1);
        src.PutPixel(2, 0, 2);
        src.PutPixel(3, 0, 255);
        src.SetColorKey(c.sourceKey);
        CxDrawSurface dst(4, 1, 8);
        dst.FillRect(nullptr, 9);
        src.Blit(&dst, 0, 0, nullptr, c.key);
        EXPECT_EQ(Pixels(dst), c.expect) << c.sourceKey << " / " << c.key;
    }
}

TEST(BlitKey, VectorAndPlainKeyedCopiesAgreeOnOddWidths)
{
    MMXGuard guard;
    for (long w = 1; w <= 70; w += (w < 20 ? 1 : 7)) {
        CxDrawSurface src(w, 3, 8);
        Paint(src, [](long x, long y) { return ((x * 7 + y * 3) % 5 == 0) ? 17 : (x * 13 + y) & 0xFF; });
        CxDrawSurface a(w + 3, 3, 8), b(w + 3, 3, 8);
        Paint(a, [](long x, long y) { return 100 + x + y; });
        Paint(b, [](long x, long y) { return 100 + x + y; });
        CxDrawSurface::SetUseMMX(TRUE);
        src.Blit(&a, 1, 0, nullptr, 17);
        CxDrawSurface::SetUseMMX(FALSE);
        src.Blit(&b, 1, 0, nullptr, 17);
        ASSERT_EQ(Pixels(a), Pixels(b)) << "width " << w;
        for (long x = 0; x < w; ++x) {
            long v = src.GetPixel(x, 1);
            ASSERT_EQ(a.GetPixel(x + 1, 1), v == 17 ? 100 + x + 1 + 1 : v);
        }
    }
}

// ---------------------------------------------------------------------------------------
// 8-to-8-bit modes.

TEST(BlitModes, HalfModeCopiesEveryOtherColumnFromTheRight)
{
    struct Case {
        long w;
        std::vector<long> columns;
    } cases[] = {{4, {1, 3}}, {5, {0, 2, 4}}, {1, {0}}, {2, {1}}};
    for (const Case& c : cases) {
        CxDrawSurface src(c.w, 2, 8);
        src.FillRect(nullptr, 5);
        CxDrawSurface dst(c.w, 2, 8);
        dst.FillRect(nullptr, 9);
        BLIT_PARAMS p = {BLIT_HALF, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < c.w; ++x) {
                bool copied = std::find(c.columns.begin(), c.columns.end(), x) != c.columns.end();
                EXPECT_EQ(dst.GetPixel(x, y), copied ? 5 : 9) << "width " << c.w << " x " << x;
            }
    }
    // Key pixels are skipped as well.
    CxDrawSurface src(4, 1, 8);
    FromRows(src, {"5.5."});
    src.PutPixel(3, 0, 0);
    src.PutPixel(1, 0, 0);
    CxDrawSurface dst(4, 1, 8);
    dst.FillRect(nullptr, 9);
    BLIT_PARAMS p = {BLIT_HALF, 0, 0, 0};
    src.Blit(&dst, 0, 0, nullptr, 0, &p);
    EXPECT_EQ(Pixels(dst), (std::vector<long>{9, 9, 9, 9}));
}

TEST(BlitModes, KeyColourAndSilhouette)
{
    CxDrawSurface src(4, 1, 8);
    FromRows(src, {".3.4"});
    BLIT_PARAMS keyColor = {BLIT_KEYCOLOR, 7, 0, 0};
    BLIT_PARAMS silhouette = {BLIT_SILHOUETTE, 0x107, 0, 0};   // 8 bits use the colour's low byte
    struct Case {
        const BLIT_PARAMS* mode;
        long key;
        std::vector<long> expect;
    } cases[] = {
        {&keyColor, 0, {7, 3, 7, 4}},
        {&keyColor, -1, {0, 3, 0, 4}},   // no key: a plain copy
        {&silhouette, 0, {9, 7, 9, 7}},
        {&silhouette, -1, {7, 7, 7, 7}},   // no key: every pixel painted
    };
    for (const Case& c : cases) {
        CxDrawSurface dst(4, 1, 8);
        dst.FillRect(nullptr, 9);
        src.Blit(&dst, 0, 0, nullptr, c.key, c.mode);
        EXPECT_EQ(Pixels(dst), c.expect) << c.mode->nMode << " key " << c.key;
    }
}

TEST(BlitModes, ModesOfOtherPairsAndScaledModesDrawNothingHere)
{
    CxDrawSurface src(3, 3, 8);
    src.FillRect(nullptr, 5);
    for (long m : {1L, 3L, 4L, 5L, 6L, 7L, 18L, 19L}) {
        CxDrawSurface dst(3, 3, 8);
        dst.FillRect(nullptr, 9);
        BLIT_PARAMS p = {m, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        EXPECT_EQ(dst.GetPixel(1, 1), 9) << "mode " << m;
    }
    CxDrawSurface dst(6, 6, 8);
    dst.FillRect(nullptr, 9);
    BLIT_PARAMS p = {BLIT_SILHOUETTE, 1, 0, 0};
    CxRect D(0, 0, 5, 5);
    src.BlitTo(&dst, &D, nullptr, -1, &p);   // a mode other than 0 never scales
    zyltest::ClearErrors();
    EXPECT_EQ(dst.GetPixel(0, 0), 9);
}

TEST(BlitStripes, RowPatternsCountFromTheBottom)
{
    struct Case {
        long mode;
        std::vector<std::string> rows;
    } cases[] = {
        {8, {"#####", ".....", "#####"}},
        {9, {".....", ".....", "#####"}},
        {10, {".....", ".....", "#####"}},
        {11, {".....", "#####", "#####"}},
    };
    for (const Case& c : cases) {
        CxDrawSurface src(5, 3, 8);
        src.FillRect(nullptr, 3);   // opaque shape
        CxDrawSurface dst(5, 3, 8);
        dst.FillRect(nullptr, 1);
        BLIT_PARAMS p = {c.mode, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, 0, &p);
        EXPECT_EQ(Rows(dst), c.rows) << "mode " << c.mode;
    }
    // Mode 11 on 5 rows: pattern (255, 255, 0, 255) by row numbers 4 .. 0.
    CxDrawSurface src(2, 5, 8);
    src.FillRect(nullptr, 3);
    CxDrawSurface dst(2, 5, 8);
    BLIT_PARAMS p = {11, 0, 0, 0};
    src.Blit(&dst, 0, 0, nullptr, 0, &p);
    EXPECT_EQ(Rows(dst), (std::vector<std::string>{"##", "##", "..", "##", "##"}));
}

TEST(BlitStripes, GapsAreFilledAndTheFirst36PixelsIgnoreTheKey)
{
    struct Case {
        long gapFrom, gapTo;   // transparent columns in a 100-pixel opaque row
        long opaqueTo;         // last opaque column
    } cases[] = {{50, 59, 99}, {10, 19, 99}, {1, 60, 0}};
    for (const Case& c : cases) {
        CxDrawSurface src(110, 1, 8);
        src.FillRect(nullptr, 0);   // transparent (key 0)
        for (long x = 0; x <= c.opaqueTo; ++x)
            if (x < c.gapFrom || x > c.gapTo)
                src.PutPixel(x, 0, 3);
        CxDrawSurface dst(110, 1, 8);
        dst.FillRect(nullptr, 1);
        BLIT_PARAMS p = {9, 0, 0, 0};   // the single row is row 0: colour 255
        src.Blit(&dst, 0, 0, nullptr, 0, &p);
        long painted = c.opaqueTo == 0 ? 35 : c.opaqueTo;
        for (long x = 0; x < 110; ++x)
            ASSERT_EQ(dst.GetPixel(x, 0), x <= painted ? 255 : 1)
                << "gap " << c.gapFrom << "-" << c.gapTo << " x " << x;
    }
    // Leading transparent pixels stay untouched; with key -1 the value 255 is transparent.
    CxDrawSurface src(10, 1, 8);
    src.FillRect(nullptr, 255);
    src.PutPixel(4, 0, 2);
    CxDrawSurface dst(10, 1, 8);
    dst.FillRect(nullptr, 1);
    BLIT_PARAMS p = {8, 0, 0, 0};
    src.Blit(&dst, 0, 0, nullptr, -1, &p);
    EXPECT_EQ(Rows(dst), (std::vector<std::string>{"----######"}));
}

TEST(BlitStripes, FramedPatternsRowByRow)
{
    // A shape of 20 opaque rows of 40 pixels (columns 2 to 41) inside a transparent border.
    CxDrawSurface src(44, 22, 8);
    src.FillRect(nullptr, 0);
    CxRect shape(2, 1, 41, 20);
    src.FillRect(&shape, 3);
    CxDrawSurface dst(44, 22, 8);
    dst.FillRect(nullptr, 1);
    BLIT_PARAMS p = {12, 0, 0, 0};   // pattern (255, 0, 255, 0) framed in 0
    src.Blit(&dst, 0, 0, nullptr, 0, &p);
    const std::string border(2, '-');
    const std::string frame(40, '.');
    auto patterned = [&](char c) { return border + "....." + std::string(30, c) + "....." + border; };
    std::vector<std::string> expect;
    expect.push_back(std::string(44, '-'));   // fully transparent row: untouched
    for (long r = 1; r <= 20; ++r) {
        long rowNum = 21 - r;
        if (r - 1 < 6 || rowNum <= 5)
            expect.push_back(border + frame + border);   // the frame's first and last six rows
        else
            expect.push_back(patterned(((rowNum & 3) == 0 || (rowNum & 3) == 2) ? '#' : '.'));
    }
    expect.push_back(std::string(44, '-'));
    EXPECT_EQ(Rows(dst), expect);
}

namespace {

// The stripe rule pixel by pixel, as a reference: a run counter and a paint counter per row.
// The destination rectangle starts at (ox, oy).
void ReferenceStripes(CxDrawSurface& src, CxDrawSurface& dst, long key, long mode, long ox = 0, long oy = 0)
{
    static const BYTE pat[4][4] = {{255, 0, 255, 0}, {255, 0, 0, 0}, {255, 0, 0, 255}, {255, 255, 0, 255}};
    long w = src.GetWidth(), h = src.GetHeight();
    bool framed = mode >= 12;
    int p = framed ? mode - 12 : mode - 8;
    BYTE clear = key == -1 ? 255 : (BYTE)key;
    long firstPainted = -1;
    for (long r = 0; r < h; ++r) {
        long rowNum = h - 1 - r;
        BYTE c = pat[p][rowNum & 3];
        if (framed && (rowNum <= 5 || firstPainted < 0 || r - firstPainted < 6))
            c = 0;
        long run = -1, paint = -1, lastC = -1;
        for (long x = 0; x < w; ++x) {
            if (src.GetPixel(x, r) == clear && (paint < 0 || paint > 34)) {
                if (run != -1)
                    ++run;
                continue;
            }
            if (run > 0)
                for (long i = x - run; i < x; ++i)
                    dst.PutPixel(ox + i, oy + r, c);
            dst.PutPixel(ox + x, oy + r, c);
            run = 0;
            ++paint;
            if (framed && paint < 5)
                dst.PutPixel(ox + x, oy + r, 0);
            else
                lastC = x;
        }
        if (framed && lastC >= 0)
            for (long i = lastC - 4; i <= lastC; ++i)
                if (i >= 0)
                    dst.PutPixel(ox + i, oy + r, 0);
        if (paint >= 0 && firstPainted < 0)
            firstPainted = r;
    }
}

} // namespace

TEST(BlitStripes, EveryModeMatchesThePixelByPixelRuleOnRandomShapes)
{
    unsigned seed = 7;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 12; ++round) {
        long w = 1 + rnd() % 90, h = 1 + rnd() % 20;
        CxDrawSurface src(w, h, 8);
        long density = rnd() % 100;
        Paint(src, [&](long, long) { return (long)(rnd() % 100) < density ? 0 : (long)(1 + rnd() % 255); });
        for (long mode = 8; mode <= 15; ++mode)
            for (long key : {0L, -1L}) {
                CxDrawSurface a(w, h, 8), b(w, h, 8);
                a.FillRect(nullptr, 1);
                b.FillRect(nullptr, 1);
                BLIT_PARAMS p = {mode, 0, 0, 0};
                src.Blit(&a, 0, 0, nullptr, key, &p);
                ReferenceStripes(src, b, key, mode);
                ASSERT_EQ(Pixels(a), Pixels(b)) << w << "x" << h << " mode " << mode << " key " << key;
            }
    }
}

namespace {

// A small linear congruential generator: the same numbers on every run.
struct Lcg {
    unsigned seed;
    unsigned operator()()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    }
};

// A sprite-like random row set: opaque segments of random lengths, with gaps, on the clear
// value; some rows stay clear, and opaque pixels never hold the clear value.
void PaintShapes(CxDrawSurface& s, BYTE clear, Lcg& rnd)
{
    long w = s.GetWidth();
    for (long y = 0; y < s.GetHeight(); ++y) {
        for (long x = 0; x < w; ++x)
            s.PutPixel(x, y, clear);
        if (rnd() % 5 == 0)
            continue;
        long segments = 1 + rnd() % 4;
        for (long k = 0; k < segments; ++k) {
            long from = rnd() % w, len = 1 + rnd() % (w - from);
            if (rnd() % 2)
                len = 1 + len % 40;
            for (long x = from; x < from + len; ++x) {
                long v = 1 + rnd() % 254;
                s.PutPixel(x, y, v == clear ? 1 + v : v);
            }
        }
    }
}

} // namespace

// Wide rows take the vector paths: their spans start and end at every offset within a step.
TEST(BlitStripes, WideShapesMatchTheRuleOnEveryKernelPathAndPlacement)
{
    MMXGuard guard;
    Lcg rnd{41u};
    for (BOOL vector : {TRUE, FALSE}) {
        CxDrawSurface::SetUseMMX(vector);
        for (int round = 0; round < 40; ++round) {
            long w = 1 + rnd() % 300, h = 1 + rnd() % 14;
            long key = round % 3 == 0 ? -1 : round % 3 == 1 ? 0 : 10;
            CxDrawSurface src(w, h, 8);
            PaintShapes(src, key == -1 ? 255 : (BYTE)key, rnd);
            long ox = rnd() % 7, oy = rnd() % 3;   // the destination is larger: other pitches
            for (long mode = 8; mode <= 15; ++mode) {
                CxDrawSurface a(w + 9, h + 4, 8), b(w + 9, h + 4, 8);
                a.FillRect(nullptr, 1);
                b.FillRect(nullptr, 1);
                BLIT_PARAMS p = {mode, 0, 0, 0};
                src.Blit(&a, ox, oy, nullptr, key, &p);
                ReferenceStripes(src, b, key, mode, ox, oy);
                ASSERT_EQ(Pixels(a), Pixels(b))
                    << w << "x" << h << " mode " << mode << " key " << key << " vector " << vector;
            }
        }
    }
}

TEST(BlitModes, SilhouetteMatchesAPlainLoopOnRandomShapes)
{
    MMXGuard guard;
    Lcg rnd{5u};
    for (BOOL vector : {TRUE, FALSE}) {
        CxDrawSurface::SetUseMMX(vector);
        for (int round = 0; round < 30; ++round) {
            long w = 1 + rnd() % 300, h = 1 + rnd() % 10;
            long key = round % 2 ? 0 : 10;
            CxDrawSurface src(w, h, 8);
            PaintShapes(src, (BYTE)key, rnd);
            // The whole surface onto one of its size (one run over all rows), then placed
            // inside a larger one (row by row).
            for (long pad : {0L, 5L}) {
                CxDrawSurface a(w + pad, h + pad, 8);
                Paint(a, [](long x, long y) { return 100 + (x + 3 * y) % 50; });
                BLIT_PARAMS p = {BLIT_SILHOUETTE, 0x1F9, 0, 0};
                src.Blit(&a, pad / 2, pad / 2, nullptr, key, &p);
                for (long y = 0; y < a.GetHeight(); ++y)
                    for (long x = 0; x < a.GetWidth(); ++x) {
                        long sx = x - pad / 2, sy = y - pad / 2;
                        bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
                        long expect = inside && src.GetPixel(sx, sy) != key ? 0xF9 : 100 + (x + 3 * y) % 50;
                        ASSERT_EQ(a.GetPixel(x, y), expect) << w << "x" << h << " at " << x << "," << y;
                    }
            }
        }
    }
}

// The span search and the keyed paint on each kernel path the processor has, against
// plain loops, for every start offset and length up to a few vector steps.
TEST(BlitKernels, SpanAndPaintAgreeWithPlainLoopsOnEveryPath)
{
    std::vector<int> paths = KernelPaths();
    Lcg rnd{3u};
    std::vector<BYTE> row(200), dst(200), want(200);
    for (int path : paths)
        for (long n = 1; n <= 130; ++n)
            for (int trial = 0; trial < 6; ++trial) {
                BYTE clear = trial % 2 ? 0 : 77;
                for (long i = 0; i < n; ++i)
                    row[i] = clear;
                // Up to two opaque pixels at random places (or none).
                for (int k = 0; k < trial % 3; ++k)
                    row[rnd() % n] = (BYTE)(clear + 1 + rnd() % 200);
                long first = -5, last = -5, wantFirst = -1, wantLast = -1;
                for (long i = 0; i < n; ++i)
                    if (row[i] != clear) {
                        if (wantFirst < 0)
                            wantFirst = i;
                        wantLast = i;
                    }
                bool found = ZylOpaqueSpan8(row.data(), n, clear, first, last, path);
                ASSERT_EQ(found, wantFirst >= 0) << "path " << path << " n " << n;
                if (found) {
                    ASSERT_EQ(first, wantFirst) << "path " << path << " n " << n;
                    ASSERT_EQ(last, wantLast) << "path " << path << " n " << n;
                } else {
                    ASSERT_EQ(first, -5);
                }
                for (long i = 0; i < n; ++i) {
                    if (rnd() % 3 == 0)
                        row[i] = (BYTE)(rnd() % 256);
                    dst[i] = want[i] = (BYTE)(i * 7);
                    if (row[i] != clear)
                        want[i] = 0xC3;
                }
                ZylPaintRowKeyed8(dst.data(), row.data(), n, clear, 0xC3, path);
                ASSERT_TRUE(std::equal(dst.begin(), dst.begin() + n, want.begin())) << "path " << path << " n " << n;
            }
}

// The true-colour row kernels on each kernel path the processor has, against the pixel
// rule each follows, for rows of 1 to 70 pixels (and two long ones) starting at every byte
// offset within a word: the pixels of the row as the rule says, every byte around the row
// as it was, and the vector registers' upper halves clean afterwards.
namespace {

struct Layout {
    const char* name;
    int bytes;
    unsigned r, g, b;   // channel widths at 16 bits
};

unsigned long Px(const BYTE* p, int bytes)
{
    unsigned long v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (unsigned long)p[i] << (8 * i);
    return v;
}

void PutPx(BYTE* p, int bytes, unsigned long v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

// A pixel's channels widened to 8 bits, as 0x00RRGGBB, and the pixel of a colour.
unsigned long RgbOf(unsigned long v, const Layout& l)
{
    if (l.bytes != 2)
        return v & 0xFFFFFF;
    unsigned long r = (v >> (l.g + l.b)) & ((1u << l.r) - 1), g = (v >> l.b) & ((1u << l.g) - 1),
                  b = v & ((1u << l.b) - 1);
    return (r << (8 - l.r) << 16) | (g << (8 - l.g) << 8) | (b << (8 - l.b));
}
unsigned long PixelOf(unsigned long rgb, const Layout& l)
{
    if (l.bytes != 2)
        return rgb;
    unsigned long r = ((rgb >> 16) & 0xFF) >> (8 - l.r), g = ((rgb >> 8) & 0xFF) >> (8 - l.g),
                  b = (rgb & 0xFF) >> (8 - l.b);
    return (r << (l.g + l.b)) | (g << l.b) | b;
}

ZylView ViewOf(const Layout& l)
{
    ZylView v = {};
    v.nBpp = l.bytes * 8;
    v.nBytes = l.bytes;
    v.nRed = l.bytes == 2 ? l.r : 8;
    v.nGreen = l.bytes == 2 ? l.g : 8;
    v.nBlue = l.bytes == 2 ? l.b : 8;
    return v;
}

} // namespace

TEST(BlitKernels, TrueColourRowsFollowTheirPixelRuleOnEveryPath)
{
    std::vector<int> paths = KernelPaths();
    const Layout layouts[] = {{"555", 2, 5, 5, 5}, {"565", 2, 5, 6, 5}, {"444", 2, 4, 4, 4},
                              {"655", 2, 6, 5, 5}, {"24", 3, 8, 8, 8},  {"32", 4, 8, 8, 8}};
    const Layout& l16 = layouts[1];
    const Layout& l32 = layouts[5];
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = (uint32_t)(i * 0x010307u + 0x5A000000u * (i & 1));
    Lcg rnd{11u};
    enum { MAXN = 1000, PAD = 8 };
    std::vector<BYTE> src(MAXN * 4 + 2 * PAD), dst(MAXN * 4 + 2 * PAD), before, want;
    std::vector<long> lengths;
    for (long n = 1; n <= 70; ++n)
        lengths.push_back(n);
    lengths.push_back(333);
    lengths.push_back(MAXN);

    // One kernel call: the layouts of its source and destination pixels, the call, and the
    // rule for one pixel (source value, destination value) -> destination value.
    struct Call {
        std::string name;
        Layout s, d;
        std::function<void(BYTE*, const BYTE*, long, int)> run;
        std::function<unsigned long(unsigned long, unsigned long)> rule;
        unsigned long plant;   // a value the source holds every third pixel (the key)
    };
    std::vector<Call> calls;
    const Layout l8 = {"8", 1, 0, 0, 0};
    calls.push_back({"keyed copy 16", l16, l16,
                     [](BYTE* d, const BYTE* s, long n, int path) { ZylCopyRowKeyed16(d, s, n, 0x1234, path); },
                     [](unsigned long v, unsigned long o) { return v != 0x1234 ? v : o; }, 0x1234});
    calls.push_back({"keyed copy 32", l32, l32,
                     [](BYTE* d, const BYTE* s, long n, int path) { ZylCopyRowKeyed32(d, s, n, 0xFF00FF00u, path); },
                     [](unsigned long v, unsigned long o) { return v != 0xFF00FF00u ? v : o; }, 0xFF00FF00u});
    calls.push_back({"keyed paint 16", l16, l16,
                     [](BYTE* d, const BYTE* s, long n, int path) { ZylPaintRowKeyed16(d, s, n, 0, 0xBEEF, path); },
                     [](unsigned long v, unsigned long o) { return v != 0 ? 0xBEEFul : o; }, 0});
    for (bool keyed : {false, true}) {
        auto half = [keyed](unsigned long v, unsigned long o) {
            if (keyed && v == 0x00ABCDEFu)
                return o;
            unsigned long out = o & 0xFF000000u;
            for (int sh = 0; sh <= 16; sh += 8)
                out |= (((v >> sh) & 0xFF) / 2 + ((o >> sh) & 0xFF) / 2) << sh;
            return out;
        };
        calls.push_back({keyed ? "half blend 32, keyed" : "half blend 32", l32, l32,
                         [keyed](BYTE* d, const BYTE* s, long n, int path) { ZylHalfRow32(d, s, n, keyed, 0x00ABCDEFu, path); },
                         half, 0x00ABCDEFu});
        calls.push_back({keyed ? "palette 8 to 32, keyed" : "palette 8 to 32", l8, l32,
                         [keyed, &colors](BYTE* d, const BYTE* s, long n, int path) {
                             ZylPaletteRow32(d, s, n, colors, keyed, 0x4D, path);
                         },
                         [keyed, &colors](unsigned long v, unsigned long o) {
                             return keyed && v == 0x4D ? o : (unsigned long)colors[v];
                         },
                         0x4D});
    }
    for (const Layout& sl : layouts)
        for (const Layout& dl : layouts) {
            if (sl.bytes == dl.bytes)
                continue;
            for (bool keyed : {false, true}) {
                unsigned long key = sl.bytes == 2 ? 0x7C1F : sl.bytes == 3 ? 0x808080 : 0x80FF00FF;
                ZylConversion c;
                if (!ZylMakeConversion(ViewOf(sl), ViewOf(dl), keyed ? (long)key : -1, c)) {
                    ADD_FAILURE() << "no conversion from " << sl.name << " to " << dl.name;
                    continue;
                }
                calls.push_back({std::string(sl.name) + " to " + dl.name + (keyed ? ", keyed" : ""), sl, dl,
                                 [c](BYTE* d, const BYTE* s, long n, int path) { ZylConvertRow(d, s, n, c, path); },
                                 [sl, dl, keyed, key](unsigned long v, unsigned long o) {
                                     return keyed && v == key ? o : PixelOf(RgbOf(v, sl), dl);
                                 },
                                 key});
            }
        }

    for (const Call& c : calls)
        for (int path : paths)
            for (long n : lengths)
                for (int offset = 0; offset < 4; ++offset) {
                    for (size_t i = 0; i < src.size(); ++i)
                        src[i] = (BYTE)rnd();
                    for (size_t i = 0; i < dst.size(); ++i)
                        dst[i] = (BYTE)rnd();
                    BYTE* sp = src.data() + PAD + offset;
                    BYTE* dp = dst.data() + PAD + (offset * 3) % 4;
                    for (long x = 0; x < n; x += 3)
                        PutPx(sp + x * c.s.bytes, c.s.bytes, c.plant);
                    before = dst;
                    want = dst;
                    BYTE* wp = want.data() + (dp - dst.data());
                    for (long x = 0; x < n; ++x)
                        PutPx(wp + x * c.d.bytes, c.d.bytes,
                              c.rule(Px(sp + x * c.s.bytes, c.s.bytes), Px(wp + x * c.d.bytes, c.d.bytes)));
                    int upper = zyltest::UpperStateAfter([&] { c.run(dp, sp, n, path); });
                    EXPECT_NE(upper, 1) << c.name << ", path " << path << ", " << n << " pixels";
                    if (dst != want) {
                        long at = 0;
                        while (dst[at] == want[at])
                            ++at;
                        FAIL() << c.name << ", path " << path << ", " << n << " pixels at offset " << offset
                               << ": byte " << (at - (dp - dst.data())) << " from the row's start differs";
                    }
                }
}

// ---------------------------------------------------------------------------------------
// Scaling against the nearest-lower reference.

namespace {

// A whole source scaled into a destination one pixel larger on each side (the rectangle at
// 1, 1): inside, each pixel is the nearest lower source pixel, or `fill` where that pixel is
// a key (`isKey`); around it, `fill`.
template <class IsKey>
void ExpectNearestLower(CxDrawSurface& src, CxDrawSurface& dst, long fill, IsKey isKey)
{
    long sw = src.GetWidth(), sh = src.GetHeight(), dw = dst.GetWidth() - 2, dh = dst.GetHeight() - 2;
    long long sx = ((long long)sw << 16) / dw, sy = ((long long)sh << 16) / dh;
    for (long y = 0; y < dh + 2; ++y)
        for (long x = 0; x < dw + 2; ++x) {
            long expect = fill;
            if (x >= 1 && x <= dw && y >= 1 && y <= dh) {
                long v = src.GetPixel((long)(((x - 1) * sx) >> 16), (long)(((y - 1) * sy) >> 16));
                if (!isKey(v))
                    expect = v;
            }
            ASSERT_EQ(dst.GetPixel(x, y), expect) << sw << "x" << sh << " to " << dw << "x" << dh << " at " << x << ","
                                                  << y;
        }
}

} // namespace

TEST(BlitScale, EightBitScalingPicksTheNearestLowerSourcePixel)
{
    struct Case {
        long sw, sh, dw, dh;
        long key;
    } cases[] = {
        {1, 2, 1, 4, -1}, {3, 3, 3, 4, -1}, {3, 3, 3, 5, -1}, {5, 7, 5, 3, -1}, {4, 4, 9, 4, -1},
        {7, 5, 3, 11, -1}, {8, 8, 3, 3, -1}, {3, 2, 17, 13, -1}, {6, 6, 13, 9, 4}, {9, 5, 4, 12, 4},
        {4, 4, 4, 9, 4}, {16, 1, 16, 6, -1},
        // Rows wider than the table of source columns step the accumulator instead.
        {3, 2, 4100, 2, -1}, {5, 2, 4099, 3, 4},
    };
    for (const Case& c : cases) {
        CxDrawSurface src(c.sw, c.sh, 8);
        Paint(src, [](long x, long y) { return (x * 5 + y * 11) % 9; });
        CxDrawSurface dst(c.dw + 2, c.dh + 2, 8);
        dst.FillRect(nullptr, 200);
        CxRect D(1, 1, c.dw, c.dh);
        ASSERT_EQ(src.BlitTo(&dst, &D, nullptr, c.key, nullptr), ERR_NONE);
        ExpectNearestLower(src, dst, 200, [&](long v) { return v == c.key; });
    }
}

// Keyed 16-bit scaling between equal layouts: the nearest lower source pixel unless it is
// the key's low 16 bits, for rows narrower and wider than the table of source columns.
TEST(BlitScale, KeyedSixteenBitScalingSkipsTheKeyPixels)
{
    struct Case {
        long sw, sh, dw, dh;
    } cases[] = {{5, 3, 11, 7}, {9, 6, 4, 5}, {3, 2, 4100, 2}, {7, 2, 4099, 3}};
    for (const Case& c : cases) {
        CxDrawSurface src(c.sw, c.sh, 16, nullptr, 2);
        Paint(src, [](long x, long y) { return (x + y) % 3 == 0 ? 0x0F0F : x * 100 + y + 1; });
        CxDrawSurface dst(c.dw + 2, c.dh + 2, 16, nullptr, 2);
        dst.FillRect(nullptr, 0x1234);
        CxRect D(1, 1, c.dw, c.dh);
        src.BlitTo(&dst, &D, nullptr, 0x10F0F, nullptr);   // compared by its low 16 bits
        ExpectNearestLower(src, dst, 0x1234, [](long v) { return v == 0x0F0F; });
    }
}

TEST(BlitScale, SixteenBitScalingFromEightAndSixteenBits)
{
    CxDrawSurface src8(5, 3, 8);
    Paint(src8, [](long x, long y) { return 250 + (x + y) % 6; });
    CxDrawSurface src16(5, 3, 16, nullptr, 1);
    Paint(src16, [](long x, long y) { return x * 100 + y; });
    for (CxDrawSurface* src : {&src8, &src16}) {
        CxDrawSurface dst(11, 7, 16, nullptr, 1);
        dst.FillRect(nullptr, 0x1234);
        CxRect D(0, 0, 10, 6);
        src->BlitTo(&dst, &D, nullptr, -1, nullptr);
        long long sx = (5LL << 16) / 11, sy = (3LL << 16) / 7;
        for (long y = 0; y < 7; ++y)
            for (long x = 0; x < 11; ++x) {
                long v = src->GetPixel((long)((x * sx) >> 16), (long)((y * sy) >> 16));
                long expect = src->GetBpp() == 8 ? src8.PaletteToPixel((BYTE)v) : v;
                if (src->GetBpp() == 8)   // the table packs with the destination's code 1
                    expect = ((src8.GetPalette()[v * 3] >> 3) << 10) | ((src8.GetPalette()[v * 3 + 1] >> 3) << 5) |
                             (src8.GetPalette()[v * 3 + 2] >> 3);
                ASSERT_EQ(dst.GetPixel(x, y), expect) << src->GetBpp() << " bits at " << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------------------------------
// 8 bits onto 16, 24 and 32.

TEST(BlitEightToTrue, SixteenBitsThroughTheTableOfTheDestinationsLayout)
{
    CxDrawSurface src(3, 1, 8);
    src.PutPixel(0, 0, 249);   // red
    src.PutPixel(1, 0, 255);   // white
    src.PutPixel(2, 0, 0);
    CxDrawSurface dst(3, 1, 16, nullptr, 1);
    src.Blit(&dst, 0, 0, nullptr, 0);
    EXPECT_EQ(Pixels(dst)[0], 31L << 10);
    EXPECT_EQ(Pixels(dst)[1], 0x7FFF);
    // The destination changes its layout: the next blit packs for the new one.
    dst.ConvertBitUsage(2);
    src.Blit(&dst, 0, 0);
    EXPECT_EQ(Pixels(dst), (std::vector<long>{31L << 11, 0xFFFF, 0}));
    ASSERT_NE(src.Get16BitTable(), nullptr);
}

TEST(BlitEightToTrue, HalfBlendMaskFollowsEveryLayout)
{
    for (BIT_USAGE code : {1, 2, 3, 4, 6}) {
        CxDrawSurface src(1, 1, 8);
        src.PutPixel(0, 0, 255);   // white
        CxDrawSurface dst(1, 1, 16, nullptr, code);
        long white = dst.MakePixel(255, 255, 255);
        dst.PutPixel(0, 0, white);
        BLIT_PARAMS p = {BLIT_HALF, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        // White over white stays each channel's maximum less one step: no channel spills.
        unsigned r = dst.GetRedBits(), g = dst.GetGreenBits(), b = dst.GetBlueBits();
        long half = ((((1L << r) - 1) >> 1) << (g + b)) | ((((1L << g) - 1) >> 1) << b) | (((1L << b) - 1) >> 1);
        EXPECT_EQ(dst.GetPixel(0, 0), half * 2) << "code " << (int)code;
        // Over black: half of white in every channel.
        dst.PutPixel(0, 0, 0);
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        EXPECT_EQ(dst.GetPixel(0, 0), half) << "code " << (int)code;
    }
}

TEST(BlitEightToTrue, KeyedSixteenBitCopyAndHalfBlendSkipExactlyTheKeyPixels)
{
    // Rows of every width up to 40 with key pixels alone, in runs, and not at all, so that
    // groups of eight pixels come out all key, all opaque and mixed; and keys an index
    // cannot hold (every pixel is written).
    for (long key : {0L, 7L, 255L, 300L, -5L})
        for (long mode : {(long)BLIT_COPY, (long)BLIT_HALF})
            for (long w = 1; w <= 40; ++w) {
                CxDrawSurface src(w, 3, 8);
                Paint(src, [&](long x, long y) -> long {
                    if (y == 0)
                        return (x / 8) % 2 ? 7 : (x * 37 + 1) % 256;   // runs of 7
                    if (y == 1)
                        return (x * 11) % 3 ? (x * 29) % 256 : 0;         // scattered 0
                    return 255 - (x % 5 == 0);                          // 255 and 254
                });
                CxDrawSurface dst(w, 3, 16, nullptr, 2);
                Paint(dst, [](long x, long y) { return (x * 977 + y * 131) & 0xFFFF; });
                std::vector<long> before = Pixels(dst);
                BLIT_PARAMS p = {mode, 0, 0, 0};
                ASSERT_EQ(src.Blit(&dst, 0, 0, nullptr, key, &p), ERR_NONE);
                const unsigned short* table = src.Get16BitTable();
                ASSERT_NE(table, nullptr);
                std::vector<long> got = Pixels(dst);
                for (long y = 0, i = 0; y < 3; ++y)
                    for (long x = 0; x < w; ++x, ++i) {
                        long v = src.GetPixel(x, y);
                        long expect = before[i];
                        if (v != key)
                            expect = mode == BLIT_COPY
                                         ? (long)table[v]
                                         : (((long)table[v] >> 1) & 0x7BEF) + ((before[i] >> 1) & 0x7BEF);
                        ASSERT_EQ(got[i], expect) << "key " << key << " mode " << mode << " width "
                                                  << w << " at " << x << "," << y;
                    }
            }
}

TEST(BlitEightToTrue, TwentyFourAndThirtyTwoBitsTakeThePaletteColour)
{
    CxDrawSurface src(3, 1, 8);
    BYTE pal[768];
    ZylDefaultPalette(pal);
    pal[50 * 3] = 0x12;
    pal[50 * 3 + 1] = 0x34;
    pal[50 * 3 + 2] = 0x56;
    src.SetPalette(pal);
    src.PutPixel(0, 0, 50);
    src.PutPixel(1, 0, 0);
    src.PutPixel(2, 0, 249);
    for (long bpp : {24L, 32L}) {
        CxDrawSurface dst(3, 1, bpp);
        dst.FillRect(nullptr, 0x777777);
        src.Blit(&dst, 0, 0, nullptr, 0);
        EXPECT_EQ(Pixels(dst), (std::vector<long>{0x123456, 0x777777, 0xFF0000})) << bpp;
    }
    CxDrawSurface dst(3, 1, 24);
    src.Blit(&dst, 0, 0, nullptr, -1);
    dst.Lock();
    const BYTE* p = static_cast<const BYTE*>(dst.GetBits());
    EXPECT_EQ(p[0], 0x56);   // blue first
    EXPECT_EQ(p[2], 0x12);
    dst.UnLock();
}

TEST(BlitEightToTrue, TrueColourOntoEightBitsDrawsNothing)
{
    CxDrawSurface src(2, 2, 24);
    src.FillRect(nullptr, 0xFFFFFF);
    CxDrawSurface dst(2, 2, 8);
    dst.FillRect(nullptr, 4);
    src.Blit(&dst, 0, 0);
    zyltest::ClearErrors();
    EXPECT_EQ(Pixels(dst), (std::vector<long>{4, 4, 4, 4}));
}

// ---------------------------------------------------------------------------------------
// Solid blits, copies and strip stretches.

TEST(BlitSolid, PaintsTheShapeInOneColour)
{
    CxDrawSurface src(4, 2, 8);
    FromRows(src, {".3#.", "33.."});
    struct Case {
        long key;
        std::vector<long> expect;
    } cases[] = {
        {0, {9, 7, 7, 9, 7, 7, 9, 9}},
        {-1, {7, 7, 9, 7, 7, 7, 7, 7}},   // key -1: its low byte, 255, is transparent
    };
    for (const Case& c : cases) {
        CxDrawSurface dst(4, 2, 8);
        dst.FillRect(nullptr, 9);
        src.BlitSolid(&dst, 0, 0, nullptr, c.key, 7);
        EXPECT_EQ(Pixels(dst), c.expect) << c.key;
    }
    // Clipped and scaled.
    CxDrawSurface dst(8, 4, 8);
    dst.FillRect(nullptr, 9);
    CxRect D(-2, 0, 5, 3);   // twice the size, cut by two on the left
    src.BlitSolidTo(&dst, &D, nullptr, 0, 7);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 8; ++x) {
            long expect = 9;
            if (x <= 5) {
                // the source rectangle lost two columns: 2 columns onto 6, 2 rows onto 4
                long sx = 2 + (long)((x * ((2LL << 16) / 6)) >> 16);
                long sy = (long)((y * ((2LL << 16) / 4)) >> 16);
                if (src.GetPixel(sx, sy) != 0)
                    expect = 7;
            }
            EXPECT_EQ(dst.GetPixel(x, y), expect) << x << "," << y;
        }
}

TEST(BlitSolid, OtherDepthsCompareTheirOwnPixels)
{
    CxDrawSurface src(3, 1, 16, nullptr, 1);
    Paint(src, [](long x, long) { return x == 1 ? 0x1F : 0x7C00; });
    CxDrawSurface dst(3, 1, 32);
    dst.FillRect(nullptr, 0x010203);
    src.BlitSolid(&dst, 0, 0, nullptr, 0x1F, 0xABCDEF);
    EXPECT_EQ(Pixels(dst), (std::vector<long>{0xABCDEF, 0x010203, 0xABCDEF}));
}

TEST(BlitCopy, CopyBitsNeedsTheSameLayout)
{
    CxDrawSurface src(5, 4, 16, nullptr, 1);
    Paint(src, [](long x, long y) { return x * 1000 + y; });
    CxDrawSurface dst(5, 6, 16, nullptr, 1);
    ASSERT_EQ(src.CopyBits(&dst), ERR_NONE);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 5; ++x)
            ASSERT_EQ(dst.GetPixel(x, y), x * 1000 + y);
    CxDrawSurface other(6, 4, 16, nullptr, 1);
    other.FillRect(nullptr, 3);
    src.CopyBits(&other);   // different pitch: refused
    zyltest::ClearErrors();
    EXPECT_EQ(other.GetPixel(0, 0), 3);
}

TEST(BlitCopy, BlitTestLogsEachSeries)
{
    zyltest::CapturedLog log(4);
    CxDrawSurface::BlitTest(8, 0, -1);
    std::vector<std::string> lines = log.Lines();
    const char* prefixes[] = {"Info: 10x10 8bit to 8bit: ",   "Info: 100x10 8bit to 8bit: ",
                              "Info: 10x100 8bit to 8bit: ",  "Info: 100x100 8bit to 8bit: ",
                              "Info: 321x241 8bit to 8bit: ", "Info: 640x480 8bit to 8bit: ",
                              "Info: 640x480 8bit to 8bit (1 to 1): "};
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
}

TEST(BlitStretch, ColumnRowsCountFromTheBottomAndAnyHeightIsFilled)
{
    for (long dh : {4L, 5L, 6L, 7L, 8L, 13L}) {
        CxDrawSurface src(8, 4, 8);
        Paint(src, [](long x, long y) { return 10 * y + x; });
        CxDrawSurface dst(8, 16, 8);
        dst.FillRect(nullptr, 200);
        CxRect S(2, 0, 5, 3);              // source rows 0..3, addressed from the bottom
        CxRect D(4, 1, 7, (long)(dh));     // destination rows 1..dh
        src.Lock();
        dst.Lock();
        src.StretchColumn(&dst, &D, &S);
        dst.UnLock();
        src.UnLock();
        long rows = dh;   // D.top = 1 .. dh: dh rows
        long long step = (4LL << 16) / rows;
        for (long y = 0; y < 16; ++y)
            for (long x = 0; x < 8; ++x) {
                long expect = 200;
                // Destination row k of D lies at memory row (16 - 1 - (1 + k)).
                long k = 16 - 1 - y - 1;
                if (x >= 4 && k >= 0 && k < rows) {
                    long sr = (long)((k * step) >> 16);
                    expect = src.GetPixel(2 + x - 4, 4 - 1 - sr);
                }
                ASSERT_EQ(dst.GetPixel(x, y), expect) << "height " << dh << " at " << x << "," << y;
            }
    }
}

TEST(BlitStretch, StripIsStretchedRowByRow)
{
    CxDrawSurface src(8, 3, 8);
    Paint(src, [](long x, long y) { return 10 * y + x; });
    CxDrawSurface dst(8, 9, 8);
    dst.FillRect(nullptr, 200);
    CxRect S(0, 0, 7, 2), D(0, 1, 7, 7);
    src.Lock();
    dst.Lock();
    src.StretchStrip(&dst, &D, &S, 4);
    dst.UnLock();
    src.UnLock();
    long long step = (3LL << 16) / 7;
    for (long y = 0; y < 9; ++y)
        for (long x = 0; x < 8; ++x) {
            long expect = 200;
            if (y >= 1 && y <= 7 && x < 4)
                expect = src.GetPixel(x, (long)(((y - 1) * step) >> 16));
            ASSERT_EQ(dst.GetPixel(x, y), expect) << x << "," << y;
        }
    // Unlocked or outside the memory: refused.
    CxRect outside(6, 0, 13, 2);
    src.StretchStrip(&dst, &D, &outside, 8);
    zyltest::ClearErrors();
}

// ---------------------------------------------------------------------------------------
// From 16, 24 and 32 bits.

TEST(BlitHigh, SixteenToEightFindsTheNearestPaletteEntry)
{
    CxDrawSurface src(4, 1, 16, nullptr, 1);
    Paint(src, [](long x, long) {
        static const long v[4] = {0x7FFF, 0, 31L << 10, 0x1234};
        return v[x];
    });
    CxDrawSurface dst(4, 1, 8);
    dst.FillRect(nullptr, 77);
    src.Blit(&dst, 0, 0, nullptr, 0x1234);
    // (248, 248, 248) is nearer the grey 245 (distance 9) than white (21).
    EXPECT_EQ(Pixels(dst), (std::vector<long>{245, 0, 249, 77}));
    // Six bits of green widen to 252, not to a wrapped value.
    CxDrawSurface g(1, 1, 16, nullptr, 2);
    g.PutPixel(0, 0, 63 << 5);
    BYTE pal[768];
    std::memset(pal, 0, sizeof(pal));
    pal[5 * 3 + 1] = 252;
    pal[6 * 3 + 1] = 4;
    dst.SetPalette(pal);
    g.Blit(&dst, 0, 0);
    EXPECT_EQ(dst.GetPixel(0, 0), 5);
    // Half mode draws nothing here; different sizes neither.
    BLIT_PARAMS half = {BLIT_HALF, 0, 0, 0};
    dst.PutPixel(0, 0, 77);
    g.Blit(&dst, 0, 0, nullptr, -1, &half);
    CxRect big(0, 0, 3, 0);
    g.BlitTo(&dst, &big, nullptr, -1, nullptr);
    EXPECT_EQ(dst.GetPixel(0, 0), 77);
}

TEST(BlitHigh, NearestPaletteIndexPrefersTheLowerIndexOnATie)
{
    BYTE pal[768];
    std::memset(pal, 0, sizeof(pal));
    pal[3 * 3] = 10;
    pal[7 * 3] = 30;
    EXPECT_EQ(ZylNearestPaletteIndex(pal, 20), 3);
    EXPECT_EQ(ZylColorDistance(0x010203, 0x030201), 4);
}

TEST(BlitHigh, ModeOneRebuildsTheDestinationPalette)
{
    CxDrawSurface src(3, 1, 16, nullptr, 1);
    Paint(src, [](long x, long) { return x == 0 ? (10L << 10) : x == 1 ? (20L << 5) : 7; });
    CxDrawSurface dst(3, 1, 8);
    BLIT_PARAMS p = {BLIT_REBUILDPALETTE, 0, 0, 0};
    src.Blit(&dst, 0, 0, nullptr, -1, &p);
    // The three colours take indices 11 to 13 (ascending key order) and the pixels use them.
    EXPECT_EQ(Pixels(dst), (std::vector<long>{11, 12, 13}));
    const BYTE* pal = dst.GetPalette();
    EXPECT_EQ(pal[11 * 3], 80);
    EXPECT_EQ(pal[12 * 3 + 1], 160);
    EXPECT_EQ(pal[13 * 3 + 2], 56);
}

TEST(BlitHigh, SixteenToSixteenLayoutsAndModes)
{
    struct Case {
        BIT_USAGE from, to;
        long src, dst, key;
        BLIT_PARAMS mode;
        long expect;
    } cases[] = {
        {1, 2, 31 << 5, 0, -1, {0, 0, 0, 0}, 62 << 5},            // green 31 becomes 62
        {2, 1, 63 << 5, 0, -1, {0, 0, 0, 0}, 31 << 5},            // and 63 becomes 31
        {1, 1, 0x7FFF, 0, -1, {0, 0, 0, 0}, 0x7FFF},
        {1, 2, 31 << 5, 0, 5, {0, 0, 0, 0}, 62 << 5},             // keyed copies convert too
        {1, 1, 0x7C1F, 0, 5, {18, 10, 0, -300}, 0x7C00},          // offsets clamp to 0..255
        {1, 1, 0x7C1F, 0, 0x7C1F, {18, 10, 0, -300}, 0},          // key pixels untouched
        {1, 1, 0x7FFF, 0x7FFF, -1, {2, 0, 0, 0}, 0x3DEF * 2},     // half blend
        {2, 2, 0xFFFF, 0, -1, {2, 0, 0, 0}, 0x7BEF},
        {1, 1, 5, 9, 5, {16, 0x4321, 0, 0}, 0x4321},              // key pixel becomes the colour
        {1, 1, 6, 9, 5, {16, 0x4321, 0, 0}, 6},
        {1, 1, 6, 9, 5, {17, 0x4321, 0, 0}, 0x4321},              // silhouette
        {1, 1, 5, 9, 5, {17, 0x4321, 0, 0}, 9},
        {1, 1, 6, 9, -1, {7, 0, 0, 0}, 9},                        // not a mode here
        // Without a key only modes 0 and 2 draw.
        {1, 1, 0x8006, 9, -1, {3, 0, 0, 0}, 9},
        {1, 1, 0x8006, 9, -1, {4, 0, 0, 0}, 9},
        {1, 1, 0x8006, 9, -1, {5, 0, 0, 0}, 9},
        {1, 1, 6, 9, -1, {16, 0x4321, 0, 0}, 9},
        {1, 1, 6, 9, -1, {17, 0x4321, 0, 0}, 9},
        {1, 1, 0x7C1F, 9, -1, {18, 10, 0, -300}, 9},
    };
    for (const Case& c : cases) {
        CxDrawSurface src(1, 1, 16, nullptr, c.from);
        src.PutPixel(0, 0, c.src);
        CxDrawSurface dst(1, 1, 16, nullptr, c.to);
        dst.PutPixel(0, 0, c.dst);
        src.Blit(&dst, 0, 0, nullptr, c.key, &c.mode);
        EXPECT_EQ(dst.GetPixel(0, 0), c.expect)
            << (int)c.from << "->" << (int)c.to << " mode " << c.mode.nMode << " key " << c.key;
    }
}

namespace {

// Channel widths of the 16-bit codes (red, green, blue).
void Widths(BIT_USAGE code, unsigned w[3])
{
    w[0] = w[1] = w[2] = 5;
    if (code == 2)
        w[1] = 6;
    else if (code == 3)
        w[2] = 6;
    else if (code == 4)
        w[0] = 6;
    else if (code == 6)
        w[0] = w[1] = w[2] = 4;
}

// A 16-bit pixel's channels (red, green, blue), packed again, and repacked for other widths.
void Channels(long v, const unsigned w[3], unsigned c[3])
{
    c[0] = (unsigned)(v >> (w[1] + w[2])) & ((1u << w[0]) - 1);
    c[1] = (unsigned)(v >> w[2]) & ((1u << w[1]) - 1);
    c[2] = (unsigned)v & ((1u << w[2]) - 1);
}

long Pack(const unsigned c[3], const unsigned w[3]) { return (long)((c[0] << (w[1] + w[2])) | (c[1] << w[2]) | c[2]); }

// Between equal widths the pixel stays whole, its bits above the channels included.
long Repack(long v, const unsigned from[3], const unsigned to[3])
{
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return v;
    unsigned c[3];
    Channels(v, from, c);
    for (int i = 0; i < 3; ++i)
        c[i] = from[i] > to[i] ? c[i] >> (from[i] - to[i]) : c[i] << (to[i] - from[i]);
    return Pack(c, to);
}

// What one pixel of a 16-to-16-bit blit becomes: source pixel v over destination pixel
// old. Keys: -1 none; modes 0, 2 and 18 compare the key's low 16 bits, 16 and 17 the whole
// key. A scaled blit knows no half blend.
long Expected16(long v, long old, long mode, const BLIT_PARAMS& p, long key, bool scaled, const unsigned from[3],
                const unsigned to[3])
{
    long half = ((((1L << to[0]) - 1) >> 1) << (to[1] + to[2])) | ((((1L << to[1]) - 1) >> 1) << to[2]) |
                (((1L << to[2]) - 1) >> 1);
    bool key16 = key != -1 && v == (key & 0xFFFF);
    if (key == -1) {
        if (scaled || mode == BLIT_COPY)
            return Repack(v, from, to);
        if (mode == BLIT_HALF)
            return ((Repack(v, from, to) >> 1) & half) + ((old >> 1) & half);
        return old;
    }
    switch (mode) {
    case BLIT_COPY: return key16 ? old : Repack(v, from, to);
    case BLIT_HALF: return (scaled || key16) ? old : ((Repack(v, from, to) >> 1) & half) + ((old >> 1) & half);
    case BLIT_KEYCOLOR: return v == key ? (p.nColor & 0xFFFF) : Repack(v, from, to);
    case BLIT_SILHOUETTE: return v != key ? (p.nColor & 0xFFFF) : old;
    case BLIT_OFFSET: {
        if (key16)
            return old;
        unsigned c[3];
        Channels(v, from, c);
        long offsets[3] = {p.nRedOffset, p.nGreenOffset, p.nBlueOffset};
        for (int i = 0; i < 3; ++i) {
            long wide = (long)((c[i] << (8 - from[i])) & 0xFF) + offsets[i];
            c[i] = (unsigned)std::min(255L, std::max(0L, wide)) >> (8 - to[i]);
        }
        return Pack(c, to);
    }
    default: return old;   // scaled: nothing (same size goes through the converter)
    }
}

} // namespace

// Every mode and key case of the 16-to-16-bit blit, same size and scaled, between equal
// and different layouts, pixel by pixel against the rule.
TEST(BlitHigh, SixteenToSixteenEveryModeAndKeyCaseFollowsTheRule)
{
    const long SW = 9, SH = 5;
    BLIT_PARAMS color = {0, {0x1357}, 0, 0}, offsets = {0, {40}, -90, 300};
    for (BIT_USAGE from : {1, 2, 6})
        for (BIT_USAGE to : {1, 2, 4})
            for (bool scaled : {false, true}) {
                CxDrawSurface src(SW, SH, 16, nullptr, from);
                Paint(src, [](long x, long y) { return (x * 7 + y * 3) % 4 == 0 ? 0x0123 : (x * 5237 + y * 911) & 0xFFFF; });
                long DW = scaled ? 20 : SW, DH = scaled ? 7 : SH;
                unsigned wf[3], wt[3];
                Widths(from, wf);
                Widths(to, wt);
                // The key 0x10123 matches the key pixels in its low 16 bits only.
                for (long key : {-1L, 0x0123L, 0x10123L})
                    for (long mode : {(long)BLIT_COPY, (long)BLIT_HALF, (long)BLIT_KEYCOLOR, (long)BLIT_SILHOUETTE,
                                      (long)BLIT_OFFSET, 7L}) {
                        if (!scaled && key != -1 && mode == 7)
                            continue;   // handed to the converter: its own tests
                        BLIT_PARAMS p = mode == BLIT_OFFSET ? offsets : color;
                        p.nMode = mode;
                        CxDrawSurface dst(DW, DH, 16, nullptr, to);
                        Paint(dst, [](long x, long y) { return (x * 977 + y * 131) & 0xFFFF; });
                        std::vector<long> before = Pixels(dst);
                        CxRect D(0, 0, DW - 1, DH - 1);
                        ASSERT_EQ(src.BlitTo(&dst, &D, nullptr, key, &p), ERR_NONE);
                        long long sx = (SW << 16) / DW, sy = (SH << 16) / DH;
                        for (long y = 0; y < DH; ++y)
                            for (long x = 0; x < DW; ++x) {
                                long v = src.GetPixel((long)((x * sx) >> 16), (long)((y * sy) >> 16));
                                long expect = Expected16(v, before[y * DW + x], mode, p, key, scaled, wf, wt);
                                ASSERT_EQ(dst.GetPixel(x, y), expect)
                                    << (int)from << "->" << (int)to << (scaled ? " scaled" : "") << " mode " << mode
                                    << " key " << std::hex << key << std::dec << " at " << x << "," << y;
                            }
                    }
            }
}

// A scaled 8-to-16-bit blit skips the pixels of any key but -1 by its low 8 bits.
TEST(BlitScale, ScaledEightToSixteenBitsKeysByTheLowEightBits)
{
    CxDrawSurface src(6, 4, 8);
    Paint(src, [](long x, long y) { return (x + y) % 3 == 0 ? 0xFB : (x * 41 + y * 7) % 256; });
    for (long key : {-1L, 0xFBL, 0x1FBL, -5L}) {
        CxDrawSurface dst(15, 9, 16, nullptr, 2);
        Paint(dst, [](long x, long y) { return (x * 977 + y * 131) & 0xFFFF; });
        std::vector<long> before = Pixels(dst);
        CxRect D(0, 0, 14, 8);
        ASSERT_EQ(src.BlitTo(&dst, &D, nullptr, key, nullptr), ERR_NONE);
        const unsigned short* table = src.Get16BitTable();
        ASSERT_NE(table, nullptr);
        long long sx = (6LL << 16) / 15, sy = (4LL << 16) / 9;
        for (long y = 0; y < 9; ++y)
            for (long x = 0; x < 15; ++x) {
                long v = src.GetPixel((long)((x * sx) >> 16), (long)((y * sy) >> 16));
                long expect = (key != -1 && v == (key & 0xFF)) ? before[y * 15 + x] : (long)table[v];
                ASSERT_EQ(dst.GetPixel(x, y), expect) << "key " << key << " at " << x << "," << y;
            }
    }
}

TEST(BlitHigh, ThirtyTwoBitBlends)
{
    struct Case {
        long mode;
        unsigned long src, dst;
        unsigned long expect;
    } cases[] = {
        {0, 0x80FF0000, 0x000000FF, 0x80FF0000},   // a copy keeps the source's alpha
        {2, 0x00FF0000, 0x000000FF, 0x007F007F},
        {2, 0x00FF0000, 0x550000FF, 0x557F007F},   // the destination keeps its alpha
        {3, 0x00FF0000, 0x110000FF, 0x110000FF},   // source alpha 0: unchanged
        {3, 0xFFFF0000, 0x110000FF, 0x11FF0000},
        {3, 0x80C80000, 0x00000064, 0x00640031},
        {4, 0x00FF0000, 0xFF0000FF, 0xFF0000FF},   // destination alpha 255 keeps it
        {4, 0x00FF0000, 0x000000FF, 0x00FF0000},
        {5, 0x00FF0000, 0xFF0000FF, 0xFF0000FF},   // source alpha 0: unchanged
        {5, 0xFFFF0000, 0xFF0000FF, 0xFF7F007F},
        {9, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF},   // not a mode here
    };
    for (const Case& c : cases) {
        CxDrawSurface src(1, 1, 32), dst(1, 1, 32);
        src.PutPixel(0, 0, (long)c.src);
        dst.PutPixel(0, 0, (long)c.dst);
        BLIT_PARAMS p = {c.mode, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        EXPECT_EQ((unsigned long)dst.GetPixel(0, 0), c.expect) << "mode " << c.mode;
    }
}

TEST(BlitHigh, TwentyFourBitCopiesWithAndWithoutKey)
{
    CxDrawSurface src(3, 2, 24);
    Paint(src, [](long x, long y) { return x == 1 ? 0xABCDEF : 0x010203 * (x + y + 1); });
    CxDrawSurface dst(3, 2, 24);
    dst.FillRect(nullptr, 0x555555);
    src.Blit(&dst, 0, 0, nullptr, 0xABCDEF);
    EXPECT_EQ(Pixels(dst), (std::vector<long>{0x010203, 0x555555, 0x030609, 0x020406, 0x555555, 0x04080C}));
    src.Blit(&dst, 0, 0, nullptr, -1);
    EXPECT_EQ(Pixels(dst), Pixels(src));
}

TEST(BlitHigh, ConverterBetweenDepths)
{
    struct Case {
        long sbpp;
        BIT_USAGE scode;
        long src;
        long dbpp;
        BIT_USAGE dcode;
        long dst;
        long mode;
        long expect;
    } cases[] = {
        {16, 1, 0x7C00, 32, 0, 0, 0, 0xF80000},
        {16, 2, 0xFFFF, 24, 0, 0, 0, 0xF8FCF8},
        {24, 0, 0xFF8040, 16, 2, 0, 0, (31 << 11) | (32 << 5) | 8},
        {32, 0, 0x7F102030, 24, 0, 0, 0, 0x102030},
        {24, 0, 0x102030, 32, 0, 0x55000000, 0, 0x102030},       // alpha byte becomes 0
        {16, 1, 31 << 10, 32, 0, 0x0000FF, 5, 0x7C007F},         // both alphas 0: half and half
        {32, 0, (long)0xFFFF0000, 24, 0, 0x0000FF, 3, 0xFF0000},       // 24 bits are opaque
        {32, 0, 0x00FF0000, 24, 0, 0x0000FF, 4, 0x0000FF},
        {32, 0, 0x00FF0000, 16, 1, 0x001F, 2, (15 << 10) | 15},
        {16, 1, 0x8000 | (31 << 10), 32, 0, 0x000000FF, 3, 0xF80000},   // bit 15 set: opaque
        {16, 1, (31 << 10), 32, 0, 0x000000FF, 3, 0x0000FF},            // bit 15 clear: clear
    };
    for (const Case& c : cases) {
        CxDrawSurface src(1, 1, c.sbpp, nullptr, c.scode), dst(1, 1, c.dbpp, nullptr, c.dcode);
        src.PutPixel(0, 0, c.src);
        dst.PutPixel(0, 0, c.dst);
        BLIT_PARAMS p = {c.mode, 0, 0, 0};
        src.Blit(&dst, 0, 0, nullptr, -1, &p);
        EXPECT_EQ(dst.GetPixel(0, 0), c.expect)
            << c.sbpp << " -> " << c.dbpp << " mode " << c.mode;
    }
    // Alpha 128 survives a 32-to-32 copy but not a trip through 24 bits.
    CxDrawSurface a(1, 1, 32), b(1, 1, 24), c(1, 1, 32);
    a.PutPixel(0, 0, (long)0x80123456);
    a.Blit(&c, 0, 0);
    EXPECT_EQ((unsigned long)c.GetPixel(0, 0), 0x80123456UL);
    a.Blit(&b, 0, 0);
    b.Blit(&c, 0, 0);
    EXPECT_EQ(c.GetPixel(0, 0), 0x123456);
    // Keys compare the raw source value.
    CxDrawSurface k(2, 1, 16, nullptr, 1), t(2, 1, 32);
    k.PutPixel(0, 0, 0x1F);
    k.PutPixel(1, 0, 0x3E0);
    t.FillRect(nullptr, 7);
    k.Blit(&t, 0, 0, nullptr, 0x1F);
    EXPECT_EQ(Pixels(t), (std::vector<long>{7, 0xF800}));
}

// Each depth blitter called directly (both surfaces locked, the rectangles inside them)
// draws what the same blit through BlitTo draws, for no key and for a key, with no mode
// block and in modes 0, 2, 3 and 5: with no key every pixel is drawn, those whose value is
// all ones too.
TEST(BlitHigh, DepthBlittersCalledDirectlyDrawAsTheBlitDoes)
{
    typedef void (*Blitter)(CxDrawSurface*, CxDrawSurface*, const ZylRect&, const ZylRect&, long, const BLIT_PARAMS*);
    struct Pair {
        long sbpp;
        BIT_USAGE scode;
        long dbpp;
        BIT_USAGE dcode;
        Blitter blit;
    } pairs[] = {
        {8, 0, 16, 2, ZylBlit8to16},    {8, 0, 24, 0, ZylBlit8to24},    {8, 0, 32, 0, ZylBlit8to32},
        {16, 2, 8, 0, ZylBlit16to8},    {16, 2, 16, 2, ZylBlit16to16},  {16, 1, 16, 2, ZylBlit16to16},
        {24, 0, 24, 0, ZylBlit24to24},  {32, 0, 32, 0, ZylBlit32to32},  {16, 1, 32, 0, ZylBlitConvert},
        {32, 0, 16, 2, ZylBlitConvert}, {24, 0, 32, 0, ZylBlitConvert}, {32, 0, 24, 0, ZylBlitConvert},
    };
    const long W = 9, H = 3;
    for (const Pair& pr : pairs) {
        const unsigned long ones = pr.sbpp == 32 ? 0xFFFFFFFFUL : (1UL << pr.sbpp) - 1;
        const long key = (long)(0x12345678UL & ones);
        auto source = [&](long x, long y) -> long {
            return x == 0 ? (long)ones : x == 1 ? key : (long)((0x9E3779B9UL * (x + 9 * y + 1)) & ones);
        };
        for (long k : {-1L, key})
            for (long m : {-1L, (long)BLIT_COPY, (long)BLIT_HALF, (long)BLIT_ALPHA_SOURCE, (long)BLIT_ALPHA_BOTH}) {
                CxDrawSurface src(W, H, pr.sbpp, nullptr, pr.scode);
                CxDrawSurface viaBlit(W, H, pr.dbpp, nullptr, pr.dcode), direct(W, H, pr.dbpp, nullptr, pr.dcode);
                Paint(src, source);
                auto before = [&](long x, long y) { return (long)((0x2545F491UL * (x + 5 * y + 3)) & 0x7F7F7F7FUL); };
                Paint(viaBlit, before);
                Paint(direct, before);
                BLIT_PARAMS p = {m, {0}, 0, 0};
                const BLIT_PARAMS* mode = m == -1 ? nullptr : &p;
                src.BlitTo(&viaBlit, nullptr, nullptr, k, mode);   // (builds the 8-to-16-bit table)
                const ZylRect R = {0, 0, W - 1, H - 1};
                src.Lock();
                direct.Lock();
                pr.blit(&src, &direct, R, R, k, mode);
                direct.UnLock();
                src.UnLock();
                EXPECT_EQ(Pixels(direct), Pixels(viaBlit))
                    << pr.sbpp << " -> " << pr.dbpp << ", key " << k << ", mode " << m;
                if (pr.sbpp == pr.dbpp && k == -1 && m <= BLIT_COPY && pr.scode == pr.dcode) {
                    EXPECT_EQ(Pixels(direct), Pixels(src)) << pr.sbpp << " bits, mode " << m;
                }
            }
    }
}
