// Drawing primitives and pixel operations, at and past the edges of the surface.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cxsurf.h"
#include "surftest.h"

using surftest::Paint;
using surftest::Pixels;
using zyltest::CapturedLog;

namespace {

// An ordered set, so duplicates collapse and two sets compare equal whatever order the pixels were
// drawn in. Comparing sets therefore shows which pixels are lit, but not how often or in what
// order they were written.
typedef std::set<std::pair<long, long>> PointSet;

// The points of an 8-bit surface that are not 0.
PointSet Lit(CxDrawSurface& s)
{
    // Reads through GetPixel, so it works at other depths too, and the clipping test uses it at
    // all four. A pixel drawn in colour 0 can't be told from background, which is why callers fill
    // with 0 first and draw in a nonzero colour.
    PointSet out;
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            if (s.GetPixel(x, y))
                out.insert({x, y});
    return out;
}

// The line as the stepping rule draws it without any surface in the way.
PointSet ReferenceLine(long x1, long y1, long x2, long y2)
{
    // Both axes gather their span on each pass and step once the sum exceeds n, the longer span.
    // For (0,0)-(3,1), n is 3: x steps on the second, third and fourth passes, while the y sum
    // runs 1, 2, 3, 4 and steps only on the fourth. That gives (0,0), (1,0), (2,0), (3,1).
    PointSet out;
    long dx = std::labs(x2 - x1), dy = std::labs(y2 - y1);
    long sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    long n = dx > dy ? dx : dy, ex = 0, ey = 0, x = x1, y = y1;
    // The first pass only brings the longer axis to exactly n, which is not above n, so it takes
    // no step and the start point goes in twice. The n steps fall in the passes after it and one
    // more pass records the end point, hence n + 2. The cost grows with the length, so this is
    // unusable for spans in the billions.
    for (long i = 0; i < n + 2; ++i) {
        out.insert({x, y});
        ex += dx;
        ey += dy;
        if (ex > n) {
            ex -= n;
            x += sx;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
        }
    }
    return out;
}

PointSet Crop(const PointSet& p, long w, long h)
{
    // The limits w and h are exclusive, matching pixel coordinates that run from 0 to size - 1.
    PointSet out;
    for (const auto& q : p)
        if (q.first >= 0 && q.second >= 0 && q.first < w && q.second < h)
            out.insert(q);
    return out;
}

// Lower end of the range of request sizes that FailSize refuses. It has to be set before FailSize
// is installed as the allocator.
unsigned long g_nFailSize;
// Refuses only requests from g_nFailSize up to 63 bytes above it and passes the others to malloc.
// With 7777, sizes 7777 to 7840 fail, so a request slightly larger than the row itself is still
// caught while unrelated allocations go through.
void* FailSize(size_t n) { return n >= g_nFailSize && n < g_nFailSize + 64 ? nullptr : std::malloc(n); }

} // namespace

// ---------------------------------------------------------------------------------------
// Single pixels.

TEST(DrawPixel, PutThenGetGivesTheColourAtEveryDepth)
{
    // Each colour but the last has bits above its depth, and the expected value is what remains
    // after they are cut off: 0x1AB keeps 0xAB at 8 bits, and 0x7F123456 loses its top byte at 24.
    // Where long has 64 bits the 32-bit value is positive, so GetPixel must not sign-extend it.
    struct Case {
        long bpp;
        long color, expect;
    } cases[] = {{8, 0x1AB, 0xAB}, {16, 0x12345, 0x2345}, {24, 0x7F123456, 0x123456}, {32, (long)0x89ABCDEF, (long)0x89ABCDEF}};
    for (const Case& c : cases) {
        CxDrawSurface s(3, 3, c.bpp);
        s.FillRect(nullptr, 0);
        s.PutPixel(1, 2, c.color);
        EXPECT_EQ(s.GetPixel(1, 2), c.expect) << c.bpp;
        EXPECT_EQ(s.GetPixel(CxPoint(1, 2)), c.expect);
        // The right-hand neighbour catches a write that is wider than the pixel.
        EXPECT_EQ(s.GetPixel(2, 2), 0);
    }
}

TEST(DrawPixel, OutsideNothingIsReadOrWritten)
{
    CxDrawSurface s(3, 3, 8);
    // The fill is nonzero so that the 0 expected from an outside read can't be mistaken for a real
    // pixel. Points such as (-1, 0) and (3, 0) would land on a neighbouring row or in padding if
    // only the computed offset were used.
    s.FillRect(nullptr, 4);
    for (auto p : std::vector<std::pair<long, long>>{{-1, 0}, {3, 0}, {0, 3}, {0, -1}, {LONG_MAX, LONG_MIN}}) {
        s.PutPixel(p.first, p.second, 9);
        EXPECT_EQ(s.GetPixel(p.first, p.second), 0);
    }
    // Drops anything the outside calls may have logged, so it doesn't carry over. This test makes
    // no claim about the log.
    zyltest::ClearErrors();
    EXPECT_EQ(Pixels(s), std::vector<long>(9, 4));
}

// ---------------------------------------------------------------------------------------
// Lines.

TEST(DrawLine, WorkedExamples)
{
    // Both end points belong to the line, and a line whose ends coincide is one pixel. The first
    // two cases are the same segment in opposite directions and expect the same set.
    struct Case {
        long x1, y1, x2, y2;
        PointSet expect;
    } cases[] = {
        {2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {6, 5, 2, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(10, 10, 8);
        s.FillRect(nullptr, 0);
        s.DrawLine(c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(Lit(s), c.expect) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(DrawLine, LinesAreClippedToTheSurfaceAtEveryDepth)
{
    // The cases mix lines that cross the surface with lines that miss it, such as the one at y =
    // -1 and the one starting at x = 12, for which the expected set is empty. (9,9) is the last
    // pixel inside.
    struct Case {
        long x1, y1, x2, y2;
    } cases[] = {
        {-5, 3, 20, 3},  {-40, -40, 5, 5},  {-3, 12, 14, -7}, {7, -20, 2, 25},  {15, 2, -6, 9},
        {-8, -2, 3, 30}, {0, -1, 9, -1},    {12, 0, 40, 9},   {-1, -1, -1, 50}, {9, 9, 9, 9},
        {-3, 4, 4, 4},   {5, 11, 5, -11},
    };
    for (long bpp : {8L, 16L, 24L, 32L})
        for (const Case& c : cases) {
            CxDrawSurface s(10, 10, bpp);
            s.FillRect(nullptr, 0);
            s.DrawLine(c.x1, c.y1, c.x2, c.y2, 0x55);
            // The reference walks from the real start point and is cropped afterwards. A clipped
            // line must therefore keep the stepping phase it would have had on arriving at the
            // edge; restarting the rule at the edge would shift the steps of sloping lines.
            EXPECT_EQ(Lit(s), Crop(ReferenceLine(c.x1, c.y1, c.x2, c.y2), 10, 10))
                << bpp << " bits: " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        }
}

TEST(DrawLine, FarAwayEndPointsAreQuickAndExact)
{
    CxDrawSurface s(16, 16, 8);
    s.FillRect(nullptr, 0);
    // A horizontal line far too long for the row, and a steep line with a huge span.
    s.DrawLine(-2000000000, 7, 2000000000, 7, 1);
    s.DrawLine(-1000000000, -1000000001, 1000000000, 1000000002, 1);
    // Both lines are on this surface, so only row 7 is checked here. The steep line is drawn again
    // alone on t, where nothing else can light a pixel.
    PointSet lit = Lit(s);
    for (long x = 0; x < 16; ++x)
        EXPECT_TRUE(lit.count({x, 7})) << x;
    // The diagonal crosses the surface: compare with the rule on the visible stretch.
    CxDrawSurface t(16, 16, 8);
    t.FillRect(nullptr, 0);
    t.DrawLine(-1000000000, -1000000001, 1000000000, 1000000002, 1);
    PointSet diag = Lit(t);
    EXPECT_FALSE(diag.empty());
    // The reference would need two billion passes, so the slope is used instead. x - y goes from 1
    // at the start to -2 at the end, and the surface lies about halfway along, where the
    // difference stays within 1.
    for (const auto& p : diag)
        EXPECT_LE(std::labs(p.first - p.second), 1) << p.first << "," << p.second;
}

TEST(DrawLine, LinesAcrossTheWholeCoordinateRangeAreExact)
{
    // End points at the ends of the coordinate range: the steps times the span pass 2^63.
    const long lo = -2147483647L - 1, hi = 2147483647L;
    // lo + hi is -1, so a line from (lo + 16, hi) to (hi, lo + 16) keeps x + y at 15 throughout.
    // Both spans are equal in every case, so x and y step together and the visible points are
    // known without walking the line.
    struct Case {
        long x1, y1, x2, y2;
        bool rising;   // the visible part is the diagonal x = y, else x + y = 15
    } cases[] = {
        {lo, lo, hi, hi, true},
        {hi, hi, lo, lo, true},
        {lo + 16, hi, hi, lo + 16, false},
        {hi, lo + 16, lo + 16, hi, false},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(16, 16, 8);
        s.FillRect(nullptr, 0);
        s.DrawLine(c.x1, c.y1, c.x2, c.y2, 1);
        PointSet expect;
        for (long k = 0; k < 16; ++k)
            expect.insert({k, c.rising ? k : 15 - k});
        EXPECT_EQ(Lit(s), expect) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(DrawLine, RectangleOutlineClipped)
{
    CxDrawSurface s(6, 5, 8);
    s.FillRect(nullptr, 0);
    // Right and bottom are part of the outline: the lower edge is expected on row 3. The right
    // edge at x = 8 lies beyond the width of 6, so it vanishes and the horizontal edges run on to
    // x = 5.
    s.DrawRect(CxRect(1, 1, 8, 3), 1);
    PointSet expect;
    for (long x = 1; x < 6; ++x) {
        expect.insert({x, 1});
        expect.insert({x, 3});
    }
    // Row 2 holds only the left edge, which also shows that the interior is not filled.
    expect.insert({1, 2});
    EXPECT_EQ(Lit(s), expect);
}

// ---------------------------------------------------------------------------------------
// Circles and fills.

TEST(DrawCircle, SmallRadii)
{
    // Radius 0 is the centre alone. Radius 2 gives twelve points: the border of the 5 by 5 square
    // around the centre without its four corners.
    struct Case {
        unsigned short r;
        PointSet expect;
    } cases[] = {
        {0, {{5, 5}}},
        {1, {{4, 5}, {6, 5}, {5, 4}, {5, 6}}},
        {2, {{5, 3}, {5, 7}, {3, 5}, {7, 5}, {4, 3}, {6, 3}, {4, 7}, {6, 7}, {3, 4}, {3, 6}, {7, 4}, {7, 6}}},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(11, 11, 8);
        s.FillRect(nullptr, 0);
        s.DrawCircle(5, 5, c.r, 1);
        EXPECT_EQ(Lit(s), c.expect) << "radius " << c.r;
    }
}

TEST(DrawCircle, CirclesPastTheEdgeDrawTheirVisiblePart)
{
    // The same circle is drawn twice, 15 pixels apart in both directions. On the big surface it
    // spans x 10 to 24 and y 9 to 23, so nothing is clipped, and moving its points back by 15
    // gives the expected visible part.
    CxDrawSurface big(40, 40, 8), s(10, 10, 8);
    big.FillRect(nullptr, 0);
    s.FillRect(nullptr, 0);
    big.DrawCircle(15 + 2, 15 + 1, 7, 1);
    s.DrawCircle(2, 1, 7, 1);
    PointSet expect;
    for (const auto& p : Lit(big))
        if (p.first - 15 >= 0 && p.second - 15 >= 0 && p.first - 15 < 10 && p.second - 15 < 10)
            expect.insert({p.first - 15, p.second - 15});
    EXPECT_EQ(Lit(s), expect);
    s.DrawCircle(5, 5, 65535, 1);   // far outside: nothing, and no time lost
}

TEST(DrawCircle, FillCircleFillsTheDiscInsideItsOutline)
{
    CxDrawSurface s(21, 21, 8);
    s.FillRect(nullptr, 0);
    s.PutPixel(10, 10, 3);   // whatever is inside is covered
    s.FillCircle(10, 10, 6, 1);
    CxDrawSurface outline(21, 21, 8);
    outline.FillRect(nullptr, 0);
    outline.DrawCircle(10, 10, 6, 1);
    PointSet ring = Lit(outline), disc = Lit(s);
    for (long y = 0; y < 21; ++y) {
        // Rows the outline doesn't touch keep lo = 100 and hi = -100, an empty range, so no pixel
        // is expected there. In the other rows the disc must run from the leftmost to the
        // rightmost outline point, both included.
        long lo = 100, hi = -100;
        for (const auto& p : ring)
            if (p.second == y) {
                lo = std::min(lo, p.first);
                hi = std::max(hi, p.first);
            }
        for (long x = 0; x < 21; ++x)
            EXPECT_EQ(disc.count({x, y}) == 1, x >= lo && x <= hi) << x << "," << y;
    }
    // Lit only tells zero from nonzero, so a leftover 3 in the centre would have passed the
    // comparison above. This checks the colour itself.
    EXPECT_EQ(s.GetPixel(10, 10), 1);
    // Clipped at the corner.
    CxDrawSurface c(5, 5, 8);
    c.FillRect(nullptr, 0);
    // With the centre on the corner pixel only a quarter of the disc is visible. (2,2) is about
    // 2.8 away and inside the radius of 3, while (4,4) is outside it.
    c.FillCircle(0, 0, 3, 1);
    EXPECT_EQ(c.GetPixel(0, 0), 1);
    EXPECT_EQ(c.GetPixel(2, 2), 1);
    EXPECT_EQ(c.GetPixel(4, 4), 0);
}

TEST(DrawFill, FloodFillReplacesTheConnectedArea)
{
    CxDrawSurface s(6, 5, 8);
    // The walls leave a closed 2 by 2 pocket at the top left, which must stay 0. From (3,0) the
    // fill reaches row 3 down column 3 and then spreads left, and it gets to column 5 over the top
    // of the inner wall.
    const char* rows[5] = {"..#...", "..#.#.", "###.#.", "....#.", "#####."};
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 6; ++x)
            s.PutPixel(x, y, rows[y][x] == '#' ? 1 : 0);
    s.FloodFill(3, 0, 7);
    const char* expect[5] = {"..#777", "..#7#7", "###7#7", "7777#7", "#####7"};
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 6; ++x) {
            char c = expect[y][x];
            EXPECT_EQ(s.GetPixel(x, y), c == '#' ? 1 : c == '7' ? 7 : 0) << x << "," << y;
        }
    s.FloodFill(0, 0, 0);   // already that colour: nothing
    EXPECT_EQ(s.GetPixel(0, 0), 0);
    // The whole surface is one area here, so the fill must stop at the surface edges alone, with
    // 16-bit pixels.
    CxDrawSurface t(3, 3, 16, nullptr, 1);
    t.FillRect(nullptr, 0x1234);
    t.FloodFill(1, 1, 0x7FFF);
    EXPECT_EQ(Pixels(t), std::vector<long>(9, 0x7FFF));
}

TEST(DrawFill, FillRectClipsAndTheWholeFillCoversThePitch)
{
    for (long bpp : {8L, 16L, 24L, 32L}) {
        CxDrawSurface s;
        // The pitch of 7 is counted in pixels, so each row of 5 has two pixels of padding that
        // GetPixel can't reach.
        ASSERT_EQ(s.Create(5, 4, bpp, 7), ERR_NONE);
        long color = bpp == 8 ? 0x5A : bpp == 16 ? 0x7ABC : 0x123456;
        s.FillRect(nullptr, 0);
        // Rectangle edges are inclusive. Clipped to the 5 by 4 surface, this one covers columns 3
        // and 4 of rows 0 and 1.
        CxRect r(3, -2, 9, 1);
        s.FillRect(&r, color);
        for (long y = 0; y < 4; ++y)
            for (long x = 0; x < 5; ++x)
                EXPECT_EQ(s.GetPixel(x, y), (x >= 3 && y <= 1) ? color : 0) << bpp << ": " << x << "," << y;
        CxRect empty(10, 10, 20, 20);
        s.FillRect(&empty, 1);
        CxRect inverted(3, 3, 1, 1);
        s.FillRect(&inverted, 1);
        EXPECT_EQ(s.GetPixel(0, 3), 0);
        s.FillRect(nullptr, color);
        // The raw memory is read between Lock and UnLock, because the padding is visible only
        // there.
        s.Lock();
        const BYTE* p = static_cast<const BYTE*>(s.GetBits());
        long bytes = bpp / 8;
        for (long i = 0; i < 7 * 4; ++i) {   // padding included
            unsigned long v = 0;
            // Pixels lie low byte first: at 24 bits 0x123456 is stored as 56, 34, 12.
            for (long b = 0; b < bytes; ++b)
                v |= (unsigned long)p[i * bytes + b] << (8 * b);
            ASSERT_EQ(v, (unsigned long)color) << bpp << " pixel " << i;
        }
        s.UnLock();
    }
}

TEST(DrawFill, ReplaceAndSwapColours)
{
    CxDrawSurface s(3, 1, 8);
    // Paint sets each pixel to what the function returns for its x and y.
    Paint(s, [](long x, long) { return x == 0 ? 3 : x == 1 ? 7 : 5; });
    s.SwapColor(3, 7);
    EXPECT_EQ(Pixels(s), (std::vector<long>{7, 3, 5}));
    // The 5 becomes 4, the low byte of 0x104. SwapColor compares the colour it is given in full,
    // whereas ReplaceColor below cuts it to the depth first.
    s.SwapColor(0x104, 5);   // a colour above the depth never matches; written, it is its low byte
    EXPECT_EQ(Pixels(s), (std::vector<long>{7, 3, 4}));
    s.SwapColor(4, 0x109);
    EXPECT_EQ(Pixels(s), (std::vector<long>{7, 3, 9}));
    s.ReplaceColor(0x109, 5);   // replacement compares the low byte
    EXPECT_EQ(Pixels(s), (std::vector<long>{7, 3, 5}));

    CxDrawSurface t(3, 1, 24);
    Paint(t, [](long x, long) { return x == 1 ? 0x010203 : 0x0A0B0C; });
    t.ReplaceColor(0x7F010203, 0x445566);
    EXPECT_EQ(Pixels(t), (std::vector<long>{0x0A0B0C, 0x445566, 0x0A0B0C}));
    // The exchange has to be decided per pixel from its old value. Two replacements in a row would
    // leave all three pixels in one colour.
    t.SwapColor(0x0A0B0C, 0x445566);
    EXPECT_EQ(Pixels(t), (std::vector<long>{0x445566, 0x0A0B0C, 0x445566}));

    CxDrawSurface w(2, 1, 16, nullptr, 1);
    Paint(w, [](long x, long) { return x ? 0x1234 : 0x4321; });
    w.SwapColor(0x11234, 0x4321);   // 0x11234 matches nothing; the 0x4321 pixel takes 0x1234
    EXPECT_EQ(Pixels(w), (std::vector<long>{0x1234, 0x1234}));
    w.SwapColor(0x1234, 0x4321);
    EXPECT_EQ(Pixels(w), (std::vector<long>{0x4321, 0x4321}));
}

// ---------------------------------------------------------------------------------------
// Mirroring and scrolling.

TEST(DrawFlip, HorizontalAndVerticalAtEveryDepth)
{
    for (long bpp : {8L, 16L, 24L, 32L}) {
        CxDrawSurface s(5, 3, bpp);
        // The values 10 * y + x + 1 are distinct, nonzero and at most 25, so each pixel names its
        // origin even at 8 bits.
        Paint(s, [](long x, long y) { return 10 * y + x + 1; });
        s.FlipHorizontal(nullptr);
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 5; ++x)
                ASSERT_EQ(s.GetPixel(x, y), 10 * y + (4 - x) + 1) << bpp;
        // A second flip undoes the first, so the vertical flip starts from the original picture.
        s.FlipHorizontal(nullptr);
        s.FlipVertical(nullptr);
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 5; ++x)
                ASSERT_EQ(s.GetPixel(x, y), 10 * (2 - y) + x + 1) << bpp;
        s.FlipVertical(nullptr);
        // A rectangle reaching outside is clipped to the surface.
        CxRect r(3, 1, 9, 9);
        // Clipped, the rectangle is columns 3 and 4 of rows 1 and 2. Both flips together turn this
        // block by half a turn, so (3,1) receives 25 from (4,2) and (4,2) receives 14 from (3,1).
        // The pixels at (2,1) and (4,0) border the block and must not change.
        s.FlipHorizontal(&r);
        s.FlipVertical(&r);
        EXPECT_EQ(s.GetPixel(3, 1), 10 * 2 + 4 + 1);
        EXPECT_EQ(s.GetPixel(4, 2), 10 * 1 + 3 + 1);
        EXPECT_EQ(s.GetPixel(2, 1), 10 * 1 + 2 + 1);
        EXPECT_EQ(s.GetPixel(4, 0), 5);
    }
}

TEST(DrawScroll, UpAndDownRotateTheRows)
{
    // Row y receives row (y + n) modulo the row count, with the remainder taken as non-negative: 7
    // of 5 acts as 2, and -12 of 5 acts as 3. LONG_MIN is a multiple of 4, so with four rows
    // nothing moves.
    struct Case {
        long rows, n;
        std::vector<long> expect;   // the row each position receives
    } cases[] = {
        {5, 2, {2, 3, 4, 0, 1}}, {6, 4, {4, 5, 0, 1, 2, 3}}, {5, -1, {4, 0, 1, 2, 3}},
        {5, 7, {2, 3, 4, 0, 1}}, {5, 5, {0, 1, 2, 3, 4}},    {5, -12, {3, 4, 0, 1, 2}},
        {4, LONG_MIN, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(3, c.rows, 8);
        Paint(s, [](long x, long y) { return 10 * y + x; });
        s.ScrollUp(c.n, nullptr);
        for (long y = 0; y < c.rows; ++y)
            EXPECT_EQ(s.GetPixel(1, y), 10 * c.expect[y] + 1) << c.rows << " rows up " << c.n << " row " << y;
        CxDrawSurface d(3, c.rows, 8);
        Paint(d, [](long x, long y) { return 10 * y + x; });
        // Negating LONG_MIN overflows, so that case uses 0, which is the same rotation for four
        // rows.
        if (c.n != LONG_MIN)
            d.ScrollDown(-c.n, nullptr);   // the same rotation
        else
            d.ScrollDown(0, nullptr);
        EXPECT_EQ(Pixels(d), Pixels(s));
    }
    // Only the rectangle's rows and columns move.
    CxDrawSurface s(4, 4, 8);
    Paint(s, [](long x, long y) { return 10 * y + x; });
    // Columns 1 and 2 of rows 1 to 3 rotate among themselves: row 1 takes 21 and 22, row 3 takes
    // 11 and 12, and columns 0 and 3 stay as they were.
    CxRect r(1, 1, 2, 3);
    s.ScrollUp(1, &r);
    EXPECT_EQ(Pixels(s), (std::vector<long>{0, 1, 2, 3, 10, 21, 22, 13, 20, 31, 32, 23, 30, 11, 12, 33}));
}

TEST(DrawScroll, RightAndLeftRotateTheColumnsModuloTheWidth)
{
    // Column x receives column (x - n) modulo 4. LONG_MAX leaves 3 and so matches the case for 3,
    // while LONG_MIN leaves 0.
    struct Case {
        long n;
        std::vector<long> expect;
    } cases[] = {
        {1, {3, 0, 1, 2}}, {-1, {1, 2, 3, 0}}, {4, {0, 1, 2, 3}}, {5, {3, 0, 1, 2}}, {-5, {1, 2, 3, 0}},
        {3, {1, 2, 3, 0}}, {LONG_MIN, {0, 1, 2, 3}}, {LONG_MAX, {1, 2, 3, 0}},
    };
    for (long bpp : {8L, 16L, 24L, 32L})
        for (const Case& c : cases) {
            CxDrawSurface s(4, 2, bpp);
            Paint(s, [](long x, long y) { return x + 10 * y; });
            s.ScrollRight(c.n, nullptr);
            for (long x = 0; x < 4; ++x)
                ASSERT_EQ(s.GetPixel(x, 1), c.expect[x] + 10) << bpp << " bits right " << c.n;
            CxDrawSurface l(4, 2, bpp);
            Paint(l, [](long x, long y) { return x + 10 * y; });
            // LONG_MIN has no negative counterpart in long, so the comparison with ScrollLeft is
            // left out for it.
            if (c.n != LONG_MIN) {
                l.ScrollLeft(-c.n, nullptr);
                EXPECT_EQ(Pixels(l), Pixels(s)) << bpp << " bits left " << -c.n;
            }
        }
    CxDrawSurface s(5, 1, 8);
    Paint(s, [](long x, long) { return x; });
    // Only columns 1 to 3 rotate: 1, 2, 3 become 3, 1, 2.
    CxRect r(1, 0, 3, 0);
    s.ScrollRight(1, &r);
    EXPECT_EQ(Pixels(s), (std::vector<long>{0, 3, 1, 2, 4}));
}

TEST(DrawScroll, RowBuffersThatCannotBeHadAreReported)
{
    struct Case {
        const char* text;
        int op;
    } cases[] = {
        {"Error: FlipVertical - Could not allocate 7777 bytes for row", 0},
        {"Error: ScrollUp - Could not allocate 7777 bytes for row", 1},
        {"Error: ScrollRight - Could not allocate 7777 bytes for row", 2},
    };
    for (const Case& c : cases) {
        // At 8 bits a row of 7777 pixels is 7777 bytes, the buffer size reported by the flip and
        // the vertical scroll. The horizontal scroll reports the scrolled distance instead, so it
        // gets a wider surface and a shift of 7777.
        CxDrawSurface s(c.op == 2 ? 20000 : 7777, 3, 8);
        s.FillRect(nullptr, 1);
        s.PutPixel(0, 0, 2);
        zyltest::ClearErrors();
        g_nFailSize = 7777;
        // Installed only after the surface exists and removed straight after the call, so the
        // refusal reaches the operation under test and not the setup or the checks.
        ZylSetSystemAllocator(FailSize);
        ERROR_CODE e = c.op == 0 ? s.FlipVertical(nullptr) : c.op == 1 ? s.ScrollUp(1, nullptr) : s.ScrollRight(7777, nullptr);
        ZylSetSystemAllocator(nullptr);
        EXPECT_EQ(e, ERR_MEMORY) << c.text;
        // Stops the test unless there is exactly one error, since the next line indexes the first
        // entry.
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_NE(zyltest::Errors()[0].text.find(c.text), std::string::npos) << zyltest::Errors()[0].text;
        s.ClearError();
        // Each of the three operations would have moved the 2 away from (0,0), so finding it there
        // shows that the failure came before any pixel was changed.
        EXPECT_EQ(s.GetPixel(0, 0), 2);   // unchanged
    }
    zyltest::ClearErrors();
}

// ---------------------------------------------------------------------------------------
// Colour changes.

TEST(DrawColor, DarkenBrightenAndTheExtraBits)
{
    // arg serves operations 0 to 2 and factor serves operation 3. Darkening by 0x17F acts like
    // 0x7F, about half, so 31 becomes 15. Brightening by 255 doubles each channel up to its limit:
    // 8 becomes 16, but 20 stops at 31. Operation 3 scales only the extra bits, so 0x80 times 0.5
    // is 0x40, and 0x20 times 9 stops at 0xFF.
    struct Case {
        long bpp;
        BIT_USAGE code;
        int op;   // 0 darken, 1 brighten, 2 alpha bits, 3 adjust
        long arg;
        double factor;
        long pixel, expect;
    } cases[] = {
        {16, 1, 0, 0, 0, 0xFFFF, 0x8000},             // black, extra bit kept
        {16, 1, 0, 255, 0, 0x7C1F, 0x7C1F},           // unchanged
        {16, 1, 0, 0x17F, 0, 0x7FFF, (15 << 10) | (15 << 5) | 15},
        {16, 1, 1, 255, 0, (8 << 10) | (20 << 5) | 1, (16 << 10) | (31 << 5) | 2},
        {32, 0, 0, 0, 0, (long)0xAB808080, (long)0xAB000000},
        {32, 0, 1, 255, 0, 0x00408090, 0x0080FFFF},
        {24, 0, 1, 255, 0, 0x00408090, 0x0080FFFF},
        {24, 0, 0, 0, 0, 0x00408090, 0},
        {16, 1, 2, 1, 0, 0x1234, 0x9234},             // bit 15 set
        {16, 6, 2, 0xA, 0, 0x0123, 0xA123},           // bits 12 to 15
        {16, 2, 2, 1, 0, 0x1234, 0x1234},             // no extra bits
        {32, 0, 2, 255, 0, 0x00123456, (long)0xFF123456},
        {24, 0, 2, 255, 0, 0x00123456, 0x123456},     // 24 bits: no alpha
        {32, 0, 3, 0, 0.5, (long)0x80123456, 0x40123456},
        {32, 0, 3, 0, 9.0, 0x20123456, (long)0xFF123456},
        {16, 6, 3, 0, 2.0, 0x3123, 0x6123},
    };
    for (const Case& c : cases) {
        CxDrawSurface s(2, 2, c.bpp, nullptr, c.code);
        s.FillRect(nullptr, c.pixel);
        // Clipped to the 2 by 2 surface this is the single pixel (1,0), which leaves its left and
        // lower neighbours as controls.
        CxRect r(1, 0, 5, 0);
        switch (c.op) {
        case 0: s.Darken(c.arg, &r); break;
        case 1: s.Brighten(c.arg, &r); break;
        case 2: s.SetAlphaBits(c.arg, &r); break;
        default: s.AdjustColor(c.factor, &r); break;
        }
        EXPECT_EQ(s.GetPixel(1, 0), c.expect) << c.bpp << " bits op " << c.op << " arg " << c.arg;
        EXPECT_EQ(s.GetPixel(0, 0), c.bpp == 24 ? (c.pixel & 0xFFFFFF) : c.pixel);   // outside the rectangle
        EXPECT_EQ(s.GetPixel(1, 1), c.bpp == 24 ? (c.pixel & 0xFFFFFF) : c.pixel);
    }
    // At 8 bits the pixel values stay at 200 even for a Darken argument of 0, which turns the
    // colour channels of the deeper formats black.
    CxDrawSurface p(2, 2, 8);
    p.FillRect(nullptr, 200);
    p.Darken(0, nullptr);
    EXPECT_EQ(Pixels(p), std::vector<long>(4, 200));
}
