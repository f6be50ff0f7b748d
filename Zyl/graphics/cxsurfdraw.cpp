// CxDrawSurface: drawing primitives and pixel operations.
#include "cxsurf.h"

#include <climits>
#include <cstring>

#include "cxsurfk.h"
#include "zylcopy.h"

namespace {

// Draws straight into a surface's pixels: single points, clipped lines and circles, fills, colour
// replacement, mirroring, wrap-around scrolling and changes to colour channels. Rectangles include
// their right and bottom edges, so a width is right - left + 1. Pixel addresses are used only
// while a ZylSurfaceLock that reported Ok is in scope. The shapes build on one another: DrawRect
// and the inside of FillCircle go through DrawLine, and slanted lines and circle outlines go
// through PutPixel, so locks on the same surface nest. ScrollLeft and ScrollDown turn their
// distance into one for ScrollRight and ScrollUp, which move the pixels.
inline unsigned long ReadAt(const BYTE* p, long bytes) { return ZylReadPixel(p, bytes); }
inline void WriteAt(BYTE* p, long bytes, unsigned long v) { ZylWritePixel(p, bytes, v); }

// The mask of the bits a pixel of `bytes` bytes holds.
inline unsigned long DepthMask(long bytes)
{
    // Where unsigned long is wider than 32 bits, the last mask also drops the sign extension of a
    // negative colour: -1 becomes 0xFFFFFFFF, which a 4-byte pixel can equal.
    return bytes == 1 ? 0xFFUL : bytes == 2 ? 0xFFFFUL : bytes == 3 ? 0xFFFFFFUL : 0xFFFFFFFFUL;
}

// A span of `count` pixels of one colour from p.
void FillSpan(BYTE* p, long bytes, unsigned long color, long count)
{
    // Nothing is clipped here: the caller guarantees that p and the count pixels after it lie
    // inside the surface. The count is in pixels at every depth, and only at one byte per pixel is
    // it also the byte count memset needs.
    switch (bytes) {
    case 1: std::memset(p, (int)(color & 0xFF), (size_t)count); break;
    case 2: ZylFill16(reinterpret_cast<unsigned short*>(p), (unsigned short)color, count); break;
    case 3: ZylFill24(p, color, count); break;
    default: ZylFill32(reinterpret_cast<unsigned long*>(p), color, count); break;
    }
}

// The rectangle an operation works on: the given one clipped to the surface, or the whole.
bool WorkRect(const CxRect* rect, long width, long height, CxRect& out)
{
    // Both corners are inclusive, hence the - 1. A surface without width or height gives right or
    // bottom -1, which is why the branch for a null rectangle tests the sizes instead of returning
    // true outright.
    CxRect whole(0, 0, width - 1, height - 1);
    if (!rect) {
        out = whole;
        return width > 0 && height > 0;
    }
    return out.Intersect(rect, &whole) != 0;
}

// Runs op(view, r) with the surface's pixels locked, r being the rectangle clipped to the
// width x height surface (or all of it); nothing when the lock or the rectangle fails.
template <class Op>
void OnLockedRect(CxDrawSurface* s, const CxRect* rect, long width, long height, Op op)
{
    // The lock outlives the call to op, so the view and the addresses op derives from it must not
    // be kept after op returns.
    ZylSurfaceLock lock(s);
    if (!lock.Ok())
        return;
    CxRect r;
    if (WorkRect(rect, width, height, r))
        op(ZylSurfaceAccess::View(s), r);
}

// Reduces n modulo m (m > 0) to 0 .. m - 1.
inline long Modulo(long long n, long m)
{
    // The C++ remainder takes the sign of n, so a negative one is moved up by m: -3 modulo 10
    // gives -3, then 7.
    long long r = n % m;
    if (r < 0)
        r += m;
    return (long)r;
}

long long Gcd(long long a, long long b)
{
    // Euclid's algorithm: (6, 4) becomes (4, 2), then (2, 0), and the answer is 2. With b zero at
    // the start the result is a.
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Single pixels.

long CxDrawSurface::GetPixel(long x, long y)
{
    // The result 0 is ambiguous: it is the value of a pixel holding 0, but also the answer for a
    // failed lock, a null pixel address and the depths below 8 bits.
    ZYL_VALIDATE_RET(0);
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return 0;
    BYTE* p = static_cast<BYTE*>(GetPixelAddress(x, y));
    if (!p)
        return 0;
    switch (m_nBpp) {
    case 1:
    case 2:
    case 4: return 0;
    case 8:
    case 16:
    case 24:
    case 32: return (long)ReadAt(p, m_nBpp / 8);
    default: ZYL_ASSERT(!"unknown depth"); return 0;
    }
}

long CxDrawSurface::GetPixel(const CxPoint& point)
{
    ZYL_VALIDATE_RET(0);
    return GetPixel(point.x, point.y);
}

void CxDrawSurface::PutPixel(long x, long y, long color)
{
    ZYL_VALIDATE_VOID();
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return;
    BYTE* p = static_cast<BYTE*>(GetPixelAddress(x, y));
    if (!p)
        return;
    // Depths below 8 bits pack several pixels into a byte, which WriteAt cannot address, so the
    // call leaves such surfaces unchanged.
    if (m_nBpp == 8 || m_nBpp == 16 || m_nBpp == 24 || m_nBpp == 32)
        WriteAt(p, m_nBpp / 8, (unsigned long)color);
}

void CxDrawSurface::PutPixel(const CxPoint& point, long color)
{
    ZYL_VALIDATE_VOID();
    PutPixel(point.x, point.y, color);
}

// ---------------------------------------------------------------------------------------
// Lines, rectangles and circles. Everything is clipped to the surface.

void CxDrawSurface::DrawLine(const CxPoint& from, const CxPoint& to, long color)
{
    ZYL_VALIDATE_VOID();
    DrawLine(from.x, from.y, to.x, to.y, color);
}

void CxDrawSurface::DrawLine(long x1, long y1, long x2, long y2, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred() || m_nWidth < 1 || m_nHeight < 1)
        return;
    // A horizontal line is one clipped span under a single lock, far cheaper than the stepping
    // below. FillCircle relies on this path for its rows, and it accepts the end points in either
    // order.
    if (y1 == y2) {
        if (y1 < 0 || y1 >= m_nHeight)
            return;
        long lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1;
        if (lo < 0)
            lo = 0;
        if (hi > m_nWidth - 1)
            hi = m_nWidth - 1;
        // lo passes hi when the whole span lies left or right of the surface. For x from -9 to -4,
        // lo becomes 0 while hi stays -4.
        if (lo > hi || m_nBpp < 8)
            return;
        ZylSurfaceLock lock(this);
        if (!lock.Ok())
            return;
        ZylView v = ZylSurfaceAccess::View(this);
        FillSpan(v.Pixel(lo, y1), v.nBytes, (unsigned long)color, hi - lo + 1);
        return;
    }
    // The line steps n + 2 times (the first point twice); after i steps a coordinate has
    // advanced floor((i * d - 1) / n) times, so the visible steps can be found directly.
    long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
    // The direction is kept in sx and sy so that the distances can be made positive. They are long
    // long because the difference of two extreme coordinates may not fit a 32-bit long.
    long sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    if (dx < 0)
        dx = -dx;
    if (dy < 0)
        dy = -dy;
    // n is the longer distance, so the faster axis moves by at most one pixel a step. It cannot be
    // 0 here, since equal y values have already returned, and advance may divide by it.
    long long n = dx > dy ? dx : dy;
    // i and d stay below 2^32 + 1, so i x d fits 64 unsigned bits (not 63 signed ones).
    auto advance = [n](long long i, long long d) -> long long {
        unsigned long long t = (unsigned long long)i * (unsigned long long)d;
        return t == 0 ? 0 : (long long)((t - 1) / (unsigned long long)n);
    };
    auto coordX = [&](long long i) { return (long long)x1 + sx * advance(i, dx); };
    auto coordY = [&](long long i) { return (long long)y1 + sy * advance(i, dy); };
    long long first = 0, last = n + 1;
    // Narrows [first, last] to the steps whose coordinate lies in [lo, hi].
    auto narrow = [&](auto coord, long sign, long long lo, long long hi) {
        // A coordinate that stays constant is either visible at each step or at none, so one probe
        // decides.
        if (sign == 0) {
            long long c = coord(0);
            if (c < lo || c > hi)
                last = first - 1;
            return;
        }
        // coord rises with i when sign > 0, falls when sign < 0.
        auto inLow = [&](long long i) { return sign > 0 ? coord(i) >= lo : coord(i) <= hi; };
        auto inHigh = [&](long long i) { return sign > 0 ? coord(i) <= hi : coord(i) >= lo; };
        // b starts one past last, so a search without a hit ends at last + 1 and leaves an empty
        // range. For x running from -3 to 3 with n = 6, step 4 is the first with x >= 0.
        long long a = first, b = last + 1;   // first i with inLow
        while (a < b) {
            long long m = a + (b - a) / 2;
            if (inLow(m))
                b = m;
            else
                a = m + 1;
        }
        long long newFirst = a;
        // This search starts at first - 1, which stands for no step at all. Rounding the middle up
        // is needed because a = m would otherwise never advance when b is a + 1.
        a = first - 1;
        b = last;   // last i with inHigh
        while (a < b) {
            long long m = a + (b - a + 1) / 2;
            if (inHigh(m))
                a = m;
            else
                b = m - 1;
        }
        // Both limits are stored only now, since the second search still needs the old value of
        // first.
        first = newFirst;
        last = a;
    };
    narrow(coordX, sx, 0, m_nWidth - 1);
    if (first <= last)
        narrow(coordY, sy, 0, m_nHeight - 1);
    if (first > last)
        return;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return;
    // The loop resumes in the middle of the line with the state it would have had after `first`
    // steps. For the line from x = -3 to 3 with n = 6, first = 4 gives ax = 3, x = 0 and ex = 4 *
    // 6 - 3 * 6 = 6.
    long long ax = advance(first, dx), ay = advance(first, dy);
    // The accumulators after `first` steps lie in 0 .. n: worked out modulo 2^64.
    long long ex = (long long)((unsigned long long)first * dx - (unsigned long long)ax * n);
    long long ey = (long long)((unsigned long long)first * dy - (unsigned long long)ay * n);
    long x = (long)(x1 + sx * ax), y = (long)(y1 + sy * ay);
    // The pixel is drawn before the accumulators move on, so x and y belong to step i. The tests
    // use > n and not >= n: that matches the - 1 in advance, and changing one without the other
    // would shift clipped lines against unclipped ones.
    for (long long i = first; i <= last; ++i) {
        PutPixel(x, y, color);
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
}

void CxDrawSurface::DrawRect(const CxRect& rect, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred())
        return;
    // The four edges run round the rectangle and share their corners, which are drawn more than
    // once with the same colour. Each edge is clipped by DrawLine on its own, so a rectangle
    // partly off the surface shows just its visible edges.
    DrawLine(rect.left, rect.top, rect.right, rect.top, color);
    DrawLine(rect.right, rect.top, rect.right, rect.bottom, color);
    DrawLine(rect.right, rect.bottom, rect.left, rect.bottom, color);
    DrawLine(rect.left, rect.bottom, rect.left, rect.top, color);
}

namespace {

// The midpoint circle steps of one octant: f(u, v) for every outline point (u, v) with u <= v.
template <class F>
void WalkCircle(unsigned short radius, F f)
{
    // d decides whether the next point keeps v or moves one row in. Radius 5 yields (0, 5), (1,
    // 5), (2, 5) and (3, 4), with d going -7, -1, 9, 7, 13. The arithmetic is in long long, and
    // radius 0 skips the loop and yields the single point (0, 0).
    long long u = 0, v = radius, d = 3 - 2 * (long long)radius;
    while (u < v) {
        f(u, v);
        if (d <= 0)
            d += 4 * u + 6;
        else {
            // d must be updated with the old u and v, so both change only afterwards.
            d += 4 * (u - v) + 10;
            --v;
        }
        ++u;
    }
    // The diagonal point is visited here when the walk lands on it exactly; when u has already
    // passed v there is no such point.
    if (u == v)
        f(u, v);
}

} // namespace

void CxDrawSurface::DrawCircle(const CxPoint& center, unsigned short radius, long color)
{
    ZYL_VALIDATE_VOID();
    DrawCircle(center.x, center.y, radius, color);
}

void CxDrawSurface::DrawCircle(long x, long y, unsigned short radius, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred())
        return;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return;
    // The test is made in long long, before the casts to long, so a centre near the limit of a
    // 32-bit long cannot wrap round into the visible area.
    auto put = [&](long long px, long long py) {
        if (px >= 0 && py >= 0 && px < m_nWidth && py < m_nHeight)
            PutPixel((long)px, (long)py, color);
    };
    // Mirrors one octant point into all eight. Points with u = 0 or u = v coincide in pairs, which
    // only writes the same colour again.
    auto eight = [&](long long u, long long v) {
        put(x + u, y + v);
        put(x - u, y + v);
        put(x + v, y + u);
        put(x - v, y + u);
        put(x - u, y - v);
        put(x + u, y - v);
        put(x - v, y - u);
        put(x + v, y - u);
    };
    WalkCircle(radius, eight);
}

void CxDrawSurface::FillCircle(const CxPoint& center, unsigned short radius, long color)
{
    ZYL_VALIDATE_VOID();
    FillCircle(center.x, center.y, radius, color);
}

void CxDrawSurface::FillCircle(long x, long y, unsigned short radius, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred())
        return;
    DrawCircle(x, y, radius, color);
    // The inside: the rows between the outline's points, from the same steps.
    auto span = [&](long long left, long long right, long long row) {
        if (row < INT_MIN || row > INT_MAX)
            return;
        long l = left < -0x7FFFFFFFLL ? -0x7FFFFFFF : (long)left;
        long r = right > 0x7FFFFFFFLL ? 0x7FFFFFFF : (long)right;
        DrawLine(l, (long)row, r, (long)row, color);
    };
    // Each step fills two rows at distance v from the centre and two at distance u. Successive
    // steps with the same v repeat the outer rows with growing width, which costs time but does
    // not change the result.
    auto spans = [&](long long u, long long v) {
        span(x - u, x + u, y + v);
        span(x - u, x + u, y - v);
        span(x - v, x + v, y + u);
        span(x - v, x + v, y - u);
    };
    WalkCircle(radius, spans);
}

void CxDrawSurface::FloodFill(long x, long y, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred() || m_nBpp < 8)
        return;
    if (!ZYL_CHECK(x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight))
        return;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return;
    ZylView v = ZylSurfaceAccess::View(this);
    unsigned long mask = DepthMask(v.nBytes);
    unsigned long target = ReadAt(v.Pixel(x, y), v.nBytes);
    unsigned long fill = (unsigned long)color & mask;
    // Besides saving work, this return is what lets the fill end: painted pixels must stop
    // matching target, otherwise the same spans would be found again and again.
    if (target == fill)
        return;
    // Scanline fill of the 4-connected area of the seed's colour, with a stack of seeds.
    long cap = 256, top = 0;
    long* stack = static_cast<long*>(ZylAlloc(cap * 2 * sizeof(long), __FILE__, __LINE__, 0));
    if (!stack) {
        ReportError(ERR_MEMORY, "Error: FloodFill - Could not allocate %ld bytes for seeds",
                    (long)(cap * 2 * sizeof(long)));
        return;
    }
    auto push = [&](long px, long py) -> bool {
        if (top == cap) {
            // Doubling cap seeds means cap * 4 longs. The result goes into a separate pointer so
            // that the old block is still known when growing fails and can be freed at the end.
            long* grown = static_cast<long*>(
                ZylRealloc(stack, (unsigned long)(cap * 4 * sizeof(long)), __FILE__, __LINE__));
            if (!grown)
                return false;
            stack = grown;
            cap *= 2;
        }
        stack[top * 2] = px;
        stack[top * 2 + 1] = py;
        ++top;
        return true;
    };
    auto is = [&](long px, long py) { return ReadAt(v.Pixel(px, py), v.nBytes) == target; };
    bool ok = push(x, y);
    // Each seed that passes the colour test paints at least its own pixel, so the number of
    // accepted seeds is bounded by the pixels of the surface. When a push fails, the loop stops
    // and what has been painted so far stays.
    while (ok && top > 0) {
        --top;
        long px = stack[top * 2], py = stack[top * 2 + 1];
        // A seed may be stale: a span reached from another side can have painted its pixel after
        // it was pushed.
        if (!is(px, py))
            continue;
        long lx = px, rx = px;
        while (lx > 0 && is(lx - 1, py))
            --lx;
        while (rx < m_nWidth - 1 && is(rx + 1, py))
            ++rx;
        FillSpan(v.Pixel(lx, py), v.nBytes, fill, rx - lx + 1);
        // ny takes just the row above and the row below. Diagonal neighbours do not count, so the
        // scan stays within lx to rx.
        for (long ny = py - 1; ny <= py + 1 && ok; ny += 2) {
            if (ny < 0 || ny >= m_nHeight)
                continue;
            // One seed per run is enough, since the popped seed widens to the whole run, even
            // beyond lx and rx. With a span from 2 to 7 and matches at 2, 3 and 6 in the next row,
            // only 2 and 6 are pushed.
            bool inRun = false;
            for (long qx = lx; qx <= rx && ok; ++qx) {
                bool t = is(qx, ny);
                if (t && !inRun)
                    ok = push(qx, ny);
                inRun = t;
            }
        }
    }
    ZylFree(stack, __FILE__, __LINE__);
    // cap is doubled only after a successful growth, so cap * 4 longs is still the size that was
    // refused.
    if (!ok)
        ReportError(ERR_MEMORY, "Error: FloodFill - Could not allocate %ld bytes for seeds",
                    (long)(cap * 4 * sizeof(long)));
}

// ---------------------------------------------------------------------------------------
// Fills and colour replacement.

void CxDrawSurface::FillRect(const CxRect* rect, long color)
{
    ZYL_VALIDATE_VOID();
    if (ErrorOccurred() || m_nBpp < 8)
        return;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return;
    ZylView v = ZylSurfaceAccess::View(this);
    if (!rect) {
        // m_nPitch counts pixels, not bytes, so this one run covers all rows together with any
        // padding between them. The rectangle path below touches only visible pixels.
        long count = m_nPitch * m_nHeight;
        switch (v.nBytes) {
        case 1: std::memset(v.pBits, (int)(color & 0xFF), (size_t)count); break;
        case 2: ZylFillWords(reinterpret_cast<WORD*>(v.pBits), (WORD)color, count, ZylKernelPath()); break;
        case 3: ZylFill24(v.pBits, (unsigned long)color, count); break;
        default: ZylFill32(reinterpret_cast<unsigned long*>(v.pBits), (unsigned long)color, count); break;
        }
        return;
    }
    CxRect r;
    if (!WorkRect(rect, m_nWidth, m_nHeight, r))
        return;
    for (long y = r.top; y <= r.bottom; ++y)
        FillSpan(v.Pixel(r.left, y), v.nBytes, (unsigned long)color, r.right - r.left + 1);
}

ERROR_CODE CxDrawSurface::ReplaceColor(long oldColor, long newColor)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_nBpp < 8)
        return m_errCode;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return m_errCode;
    ZylView v = ZylSurfaceAccess::View(this);
    // Bits above the depth are dropped from both colours, so at 16 bits an oldColor of 0x1F800
    // matches pixels of 0xF800. SwapColor is stricter at 8 and 16 bits.
    unsigned long mask = DepthMask(v.nBytes);
    unsigned long from = (unsigned long)oldColor & mask, to = (unsigned long)newColor & mask;
    // The buffer is walked as one run of pitch x height pixels, so padding at the end of the rows
    // is recoloured as well.
    size_t n = (size_t)m_nPitch * m_nHeight;
    if (v.nBytes == 1) {
        BYTE f = (BYTE)from, t = (BYTE)to;
        for (size_t i = 0; i < n; ++i)
            if (v.pBits[i] == f)
                v.pBits[i] = t;
        return m_errCode;
    }
    BYTE* p = v.pBits;
    for (size_t i = 0; i < n; ++i, p += v.nBytes)
        if (ReadAt(p, v.nBytes) == from)
            WriteAt(p, v.nBytes, to);
    return m_errCode;
}

ERROR_CODE CxDrawSurface::SwapColor(long a, long b)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_nBpp < 8)
        return m_errCode;
    ZylSurfaceLock lock(this);
    if (!lock.Ok())
        return m_errCode;
    ZylView v = ZylSurfaceAccess::View(this);
    // 8 and 16 bits compare the whole colour value (one above the depth never matches);
    // 24 bits the three low bytes, 32 bits the whole value. Either colour is written as
    // its bits of the depth, as ReplaceColor writes.
    const unsigned long mask = DepthMask(v.nBytes);
    const unsigned long ua = (unsigned long)a & mask, ub = (unsigned long)b & mask;
    // A colour that does not fit can still be written. At 8 bits with a = 0x105 and b = 3, no
    // pixel matches a, but those equal to 3 become 5.
    bool aFits = true, bFits = true;
    if (v.nBytes <= 2) {
        aFits = a >= 0 && (unsigned long)a <= mask;
        bFits = b >= 0 && (unsigned long)b <= mask;
    }
    size_t n = (size_t)m_nPitch * m_nHeight;
    BYTE* p = v.pBits;
    // The swap needs a single pass with one read per pixel: two calls of ReplaceColor would merge
    // the colours, as the second would also catch the pixels the first had just changed.
    for (size_t i = 0; i < n; ++i, p += v.nBytes) {
        unsigned long c = ReadAt(p, v.nBytes);
        if (aFits && c == ua)
            WriteAt(p, v.nBytes, ub);
        else if (bFits && c == ub)
            WriteAt(p, v.nBytes, ua);
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Mirroring and scrolling.

ERROR_CODE CxDrawSurface::FlipHorizontal(const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred() || m_nBpp < 8)
        return m_errCode;
    OnLockedRect(this, rect, m_nWidth, m_nHeight, [](const ZylView& v, const CxRect& r) {
        long w = r.right - r.left + 1;
        for (long y = r.top; y <= r.bottom; ++y) {
            BYTE* left = v.Pixel(r.left, y);
            BYTE* right = v.Pixel(r.right, y);
            // Two pointers move towards each other and swap whole pixels. With an odd width the
            // middle pixel is left where it is: width 5 makes two swaps. The 4 bytes of t hold the
            // largest pixel.
            for (long i = 0; i < w / 2; ++i, left += v.nBytes, right -= v.nBytes) {
                BYTE t[4];
                std::memcpy(t, left, (size_t)v.nBytes);
                std::memcpy(left, right, (size_t)v.nBytes);
                std::memcpy(right, t, (size_t)v.nBytes);
            }
        }
    });
    return m_errCode;
}

ERROR_CODE CxDrawSurface::FlipVertical(const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred() || m_nBpp < 8)
        return m_errCode;
    OnLockedRect(this, rect, m_nWidth, m_nHeight, [this](const ZylView& v, const CxRect& r) {
        unsigned long rowBytes = (unsigned long)(r.right - r.left + 1) * v.nBytes;
        // One spare row is enough for all the swaps. It is allocated inside the lock because the
        // clipped width is known only there, and a failure is reported before any row has moved.
        ZylScratch<BYTE> buffer(rowBytes, __FILE__, __LINE__);
        if (!buffer) {
            ReportError(ERR_MEMORY, "Error: FlipVertical - Could not allocate %ld bytes for row", (long)rowBytes);
            return;
        }
        for (long top = r.top, bottom = r.bottom; top < bottom; ++top, --bottom) {
            BYTE* a = v.Pixel(r.left, top);
            BYTE* b = v.Pixel(r.left, bottom);
            ZylFastCopy(buffer, a, rowBytes);
            ZylFastCopy(a, b, rowBytes);
            ZylFastCopy(b, buffer, rowBytes);
        }
    });
    return m_errCode;
}

ERROR_CODE CxDrawSurface::ScrollRight(long n, const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred() || n == 0 || m_nBpp < 8)
        return m_errCode;
    CxRect r;
    if (!WorkRect(rect, m_nWidth, m_nHeight, r))
        return m_errCode;
    long w = r.right - r.left + 1;
    // Whole turns are no move: the rotation is taken modulo the width.
    long right = Modulo(n, w);
    if (right == 0)
        return m_errCode;
    // Rotating right by k is rotating left by w - k: keep the smaller part in the buffer.
    bool toRight = right <= w - right;
    long part = toRight ? right : w - right;
    long bytes = m_nBpp / 8;
    unsigned long bufBytes = (unsigned long)part * bytes;
    ZylScratch<BYTE> buffer(bufBytes, __FILE__, __LINE__);
    if (!buffer) {
        ReportError(ERR_MEMORY, "Error: ScrollRight - Could not allocate %ld bytes for row", (long)bufBytes);
        return m_errCode;
    }
    {
        ZylSurfaceLock lock(this);
        if (lock.Ok()) {
            ZylView v = ZylSurfaceAccess::View(this);
            size_t keep = (size_t)(w - part) * bytes;
            // In each row the part that would fall off is saved, the other keep bytes slide over,
            // and the saved part goes into the gap. The slide needs memmove because its source and
            // target overlap whenever keep is larger than part.
            for (long y = r.top; y <= r.bottom; ++y) {
                BYTE* row = v.Pixel(r.left, y);
                if (toRight) {
                    ZylFastCopy(buffer, row + keep, bufBytes);
                    std::memmove(row + bufBytes, row, keep);
                    ZylFastCopy(row, buffer, bufBytes);
                } else {
                    ZylFastCopy(buffer, row, bufBytes);
                    std::memmove(row, row + bufBytes, keep);
                    ZylFastCopy(row + keep, buffer, bufBytes);
                }
            }
        }
    }
    return m_errCode;
}

ERROR_CODE CxDrawSurface::ScrollLeft(long n, const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxRect r;
    if (!WorkRect(rect, m_nWidth, m_nHeight, r))
        return m_errCode;
    // Left by n is right by -n modulo the width: n = 3 with width 10 becomes 7 to the right.
    // Widening before the minus lets the lowest 32-bit value be negated without overflow.
    // ScrollRight clips rect again and gets the same width.
    return ScrollRight(Modulo(-(long long)n, r.right - r.left + 1), rect);
}

ERROR_CODE CxDrawSurface::ScrollUp(long n, const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred() || m_nBpp < 8)
        return m_errCode;
    OnLockedRect(this, rect, m_nWidth, m_nHeight, [this, n](const ZylView& v, const CxRect& r) {
        long h = r.bottom - r.top + 1;
        if (!ZYL_CHECK(h > 0))
            return;
        long up = Modulo(n, h);
        if (up == 0)
            return;
        unsigned long rowBytes = (unsigned long)(r.right - r.left + 1) * v.nBytes;
        ZylScratch<BYTE> buffer(rowBytes, __FILE__, __LINE__);
        if (!buffer) {
            ReportError(ERR_MEMORY, "Error: ScrollUp - Could not allocate %ld bytes for row", (long)rowBytes);
            return;
        }
        // Row y receives row (y + up) mod h: follow the cycles of that permutation.
        long cycles = (long)Gcd(h, up);
        for (long start = 0; start < cycles; ++start) {
            // The first row of the cycle is overwritten first but needed last, so it waits in the
            // buffer until the walk comes back to start.
            ZylFastCopy(buffer, v.Pixel(r.left, r.top + start), rowBytes);
            long cur = start;
            for (;;) {
                long from = (long)(((long long)cur + up) % h);
                if (from == start) {
                    ZylFastCopy(v.Pixel(r.left, r.top + cur), buffer, rowBytes);
                    break;
                }
                ZylFastCopy(v.Pixel(r.left, r.top + cur), v.Pixel(r.left, r.top + from), rowBytes);
                cur = from;
            }
        }
    });
    return m_errCode;
}

ERROR_CODE CxDrawSurface::ScrollDown(long n, const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxRect r;
    if (!WorkRect(rect, m_nWidth, m_nHeight, r))
        return m_errCode;
    // The same reduction as in ScrollLeft, taken modulo the height.
    return ScrollUp(Modulo(-(long long)n, r.bottom - r.top + 1), rect);
}

// ---------------------------------------------------------------------------------------
// Colour changes over a rectangle (16, 24 and 32 bits).

namespace {

// Darkening and brightening share one path in ChangeColors and differ only in the factor their
// callers pass.
enum ColorOp { OP_DARKEN, OP_BRIGHTEN, OP_ALPHA, OP_ADJUST };

void ChangeColors(const ZylView& v, const CxRect& r, ColorOp op, double factor, long value)
{
    // The channel widths of the view matter only at 16 bits; the deeper formats use 8 bits per
    // channel. Bits above `used` are the extra ones: the top byte at 32 bits, one bit in a 5-5-5
    // layout, none in 5-6-5.
    unsigned rb = v.nBytes == 2 ? v.nRed : 8, gb = v.nBytes == 2 ? v.nGreen : 8,
             bb = v.nBytes == 2 ? v.nBlue : 8;
    unsigned used = rb + gb + bb;
    // Limits the product to 255 and cuts the fraction: 200 at factor 1.5 gives 300 and so 255.
    auto scale = [&](unsigned c8) -> unsigned {
        double x = c8 * factor;
        if (x > 255.0)
            x = 255.0;
        return (unsigned)x;
    };
    for (long y = r.top; y <= r.bottom; ++y) {
        BYTE* p = v.Pixel(r.left, y);
        for (long x = r.left; x <= r.right; ++x, p += v.nBytes) {
            if (v.nBytes == 3) {
                if (op == OP_ALPHA || op == OP_ADJUST)
                    continue;   // no extra bits at 24 bits per pixel
                for (int i = 0; i < 3; ++i)
                    p[i] = (BYTE)scale(p[i]);
                continue;
            }
            unsigned long px = v.nBytes == 2 ? ZylRead16(p) : ZylRead32(p);
            unsigned extra = used < 32 ? (unsigned)((px >> used) & 0xFF) : 0;
            unsigned cr = (px >> (gb + bb)) & ((1u << rb) - 1);
            unsigned cg = (px >> bb) & ((1u << gb) - 1);
            unsigned cb = px & ((1u << bb) - 1);
            switch (op) {
            case OP_DARKEN:
            case OP_BRIGHTEN:
                // Narrow channels are scaled at 8 bits and shifted back. A 5-bit 16 becomes 128,
                // at factor 1.5 gives 192, and returns as 24. A factor of 1.0 returns each channel
                // unchanged.
                cr = scale((cr << (8 - rb)) & 0xFF) >> (8 - rb);
                cg = scale((cg << (8 - gb)) & 0xFF) >> (8 - gb);
                cb = scale((cb << (8 - bb)) & 0xFF) >> (8 - bb);
                break;
            case OP_ALPHA:
                // Only as many low bits of value survive as the format has extra bits. In a 5-5-5
                // layout just bit 0 lands in the pixel, so 0xFF sets the extra bit and 0x80 clears
                // it; in 5-6-5 the final cut to 16 bits removes them all.
                extra = (unsigned)(value & 0xFF);
                break;
            case OP_ADJUST: {
                // Only the extra bits are scaled, and the colour channels are repacked as they
                // were read. At 32 bits an extra byte of 100 at factor 1.5 becomes 150, and a
                // negative product gives 0.
                double e = extra * factor;
                extra = e <= 0.0 ? 0u : e > 255.0 ? 255u : (unsigned)e;
                break;
            }
            }
            unsigned long out = ((unsigned long)cr << (gb + bb)) | ((unsigned long)cg << bb) | cb;
            if (used < 32)
                out |= (unsigned long)extra << used;
            if (v.nBytes == 2)
                ZylWrite16(p, (WORD)(out & 0xFFFF));
            else
                ZylWrite32(p, out);
        }
    }
}

} // namespace

// Forms the whole body of a method: it needs a parameter named rect and ends in a return, so
// nothing may follow it. The factor is expanded inside the lambda, which captures by reference to
// reach the method's own parameters.
#define ZYL_COLOR_OP(op, factor, value)                                                            \
    ZYL_VALIDATE_RET(ERR_ASSERT);                                                                  \
    if (m_nBpp != 16 && m_nBpp != 24 && m_nBpp != 32)                                              \
        return m_errCode;                                                                          \
    OnLockedRect(this, rect, m_nWidth, m_nHeight, [&](const ZylView& v, const CxRect& r) {         \
        ChangeColors(v, r, op, factor, value);                                                     \
    });                                                                                            \
    return m_errCode

ERROR_CODE CxDrawSurface::Darken(long level, const CxRect* rect)
{
    // Level 255 leaves the colours alone and 0 turns them black; 128 takes a channel of 200 to
    // 100. Only the low byte counts, so 256 acts like 0.
    ZYL_COLOR_OP(OP_DARKEN, (level & 0xFF) / 255.0, 0);
}

ERROR_CODE CxDrawSurface::Brighten(long level, const CxRect* rect)
{
    // The factor runs from 1.0 at level 0, which changes nothing, to 2.0 at level 255. Channels
    // that would pass 255 stop there, so strong levels can shift the hue.
    ZYL_COLOR_OP(OP_BRIGHTEN, 1.0 + (level & 0xFF) / 255.0, 0);
}

ERROR_CODE CxDrawSurface::SetAlphaBits(long value, const CxRect* rect)
{
    ZYL_COLOR_OP(OP_ALPHA, 1.0, value);
}

ERROR_CODE CxDrawSurface::AdjustColor(double factor, const CxRect* rect)
{
    // Despite its name this leaves red, green and blue as they are: OP_ADJUST scales the extra
    // bits alone, and 24-bit surfaces, which have none, stay unchanged.
    ZYL_COLOR_OP(OP_ADJUST, factor, 0);
}
