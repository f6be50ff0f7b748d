/*
 * Holds the state that screen back ends share and does the rectangle and pixel arithmetic for
 * showing frames with a composited cursor. Instance methods test the screen tag first and give up
 * when it does not match; the cursor hook is one static pointer that all screens share. Rectangles
 * include their right and bottom edges, so one with right < left is empty. ClipDirtyRect yields
 * the clipped rectangle that MergePresentRects expects. ZylLockedPixels turns a locked surface
 * into a plain view for ZylCopyPixels, and the surface has to stay locked while that view is used.
 */
#include "cxscreen.h"
#include "cxsurf.h"
#include "cxpal.h"
#include "cxsurfk.h"

#include <cstring>

static CxScreenCursor* s_pCursorHook = nullptr;

CxScreenSurface::CxScreenSurface() : m_lInitInfo(0), m_pPalette(nullptr), m_lScreenTag(SCREEN_TAG) {}

CxScreenSurface::~CxScreenSurface()
{
    ZYL_ASSERT(IsValidScreen());
    // From here on IsValidScreen answers no for this object.
    m_lScreenTag = 0;
}

ERROR_CODE CxScreenSurface::EnumModes(ZYLENUMMODESPROC callback, uintptr_t value)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    // The callback is required even though the base has no mode to hand to it, so a null is
    // refused here as well.
    if (!ZYL_CHECK(callback != nullptr))
        return ERR_INVARG;
    return ERR_NONE;
}

ERROR_CODE CxScreenSurface::SetPalette(CxPalette* palette)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    // Stores the pointer alone: the palette stays the caller's and has to outlive its use here.
    m_pPalette = palette;
    return ERR_NONE;
}

CxPalette* CxScreenSurface::GetPalette()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return nullptr;
    return m_pPalette;
}

void CxScreenSurface::SetInitInfo(uintptr_t param)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return;
    m_lInitInfo = param;
}

uintptr_t CxScreenSurface::GetInitInfo()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return 0;
    return m_lInitInfo;
}

ERROR_CODE CxScreenSurface::UpdateCursor()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    CxRect rect;
    if (s_pCursorHook)
        s_pCursorHook->GetCursorRect(rect);
    // The address of a rectangle goes in even when no hook is installed, because null would ask
    // Update for the whole surface.
    Update(&rect);
    return ERR_NONE;
}

int CxScreenSurface::RestoreSurfaces()
{
    // A screen whose surface is memory of its own never loses the frame.
    ZYL_CHECK(IsValidScreen());
    return 0;
}

void CxScreenSurface::SetCursorHook(CxScreenCursor* cursor) { s_pCursorHook = cursor; }

CxScreenCursor* CxScreenSurface::GetCursorHook() { return s_pCursorHook; }

namespace {

inline bool IsEmptyRect(const CxRect& r) { return r.right < r.left || r.bottom < r.top; }

inline bool Overlap(const CxRect& a, const CxRect& b)
{
    // An empty rectangle overlaps nothing, which also keeps callers from merging one: its -1 edges
    // would distort the union.
    if (IsEmptyRect(a) || IsEmptyRect(b))
        return false;
    // The larger of the starts must not pass the smaller of the ends. Edges are inclusive, so 0..9
    // and 9..20 overlap in column 9, while 0..9 and 10..20 do not.
    return (a.left > b.left ? a.left : b.left) <= (a.right < b.right ? a.right : b.right) &&
           (a.top > b.top ? a.top : b.top) <= (a.bottom < b.bottom ? a.bottom : b.bottom);
}

// Grows into to the bounding box of both; neither may be empty.
inline void Merge(CxRect& into, const CxRect& other)
{
    if (other.left < into.left)
        into.left = other.left;
    if (other.top < into.top)
        into.top = other.top;
    if (other.right > into.right)
        into.right = other.right;
    if (other.bottom > into.bottom)
        into.bottom = other.bottom;
}

} // namespace

int CxScreenSurface::MergePresentRects(const CxRect& dirty, const CxRect& cursor, const CxRect& last,
                                       int compositing, CxRect out[3])
{
    if (!ZYL_CHECK(out != nullptr))
        return 0;
    int n = 0;
    CxRect d(dirty.left, dirty.top, dirty.right, dirty.bottom);
    if (!compositing) {
        if (!IsEmptyRect(d))
            out[n++] = d;
        return n;
    }
    bool cursorSent = false, lastSent = false;
    if (Overlap(cursor, d)) {
        Merge(d, cursor);
        cursorSent = true;
    }
    if (Overlap(last, d)) {
        Merge(d, last);
        lastSent = true;
        // Taking in the last rectangle may have stretched d as far as the cursor, so the cursor is
        // tested again. With D (0,0,9,9), L (5,5,25,25) and C (20,20,40,40), C misses D at first,
        // L makes it (0,0,25,25), and now C joins: one rectangle (0,0,40,40).
        if (!cursorSent && Overlap(cursor, d)) {
            Merge(d, cursor);
            cursorSent = true;
        }
    }
    if (!IsEmptyRect(d))
        out[n++] = d;
    if (!cursorSent && !IsEmptyRect(cursor)) {
        CxRect c(cursor.left, cursor.top, cursor.right, cursor.bottom);
        if (!lastSent && Overlap(last, c)) {
            Merge(c, last);
            lastSent = true;
        }
        out[n++] = c;
    }
    if (!lastSent && !IsEmptyRect(last))
        out[n++] = last;
    return n;
}

void CxScreenSurface::ClipDirtyRect(const CxRect* rect, long width, long height, CxRect& out)
{
    out.left = 0;
    out.top = 0;
    out.right = width - 1;
    out.bottom = height - 1;
    if (rect) {
        if (rect->left > out.left)
            out.left = rect->left;
        if (rect->top > out.top)
            out.top = rect->top;
        if (rect->right < out.right)
            out.right = rect->right;
        if (rect->bottom < out.bottom)
            out.bottom = rect->bottom;
    }
    // Any empty outcome gets the same form. For a 640 x 480 surface, (600,-10,700,20) becomes
    // (600,0,639,20), while (700,0,710,20) leaves left 700 and right 639 and ends up here.
    if (IsEmptyRect(out)) {
        out.left = 0;
        out.top = 0;
        out.right = -1;
        out.bottom = -1;
    }
}

int CxScreenSurface::CursorStaysPut(const CxRect& drawn, const CxRect& last, const CxRect& dirty)
{
    // An empty last means that no cursor is on the screen yet, so the drawn one has to be sent.
    return !IsEmptyRect(last) && drawn.left == last.left && drawn.top == last.top && drawn.right == last.right &&
           drawn.bottom == last.bottom && !Overlap(drawn, dirty);
}

// ---------------------------------------------------------------------------------------
// Plain pixel views (the cursor thread's drawing)

ZYL_PIXELS ZylLockedPixels(CxDrawSurface* surface)
{
    ZYL_PIXELS p = {nullptr, 0, 0, 0, 0};
    if (!surface || surface->GetValidObjectTag() != CxObject::VALID_TAG || surface->GetLockCount() < 1)
        return p;
    p.pBits = static_cast<BYTE*>(ZylSurfaceAccess::Bits(surface));
    p.nWidth = surface->GetWidth();
    p.nHeight = surface->GetHeight();
    p.nBpp = surface->GetBpp();
    // The surface counts its pitch in pixels, the view in bytes: 640 pixels at 16 bits give 1280.
    // Below 8 bits the division gives 0, and ZylCopyPixels refuses such depths.
    p.nPitchBytes = surface->GetPitch() * (p.nBpp / 8);
    return p;
}

void ZylCopyPixels(const ZYL_PIXELS& dst, long dx, long dy, const ZYL_PIXELS& src, long sx, long sy, long w,
                   long h, long key)
{
    if (!dst.pBits || !src.pBits || dst.nBpp != src.nBpp || (dst.nBpp % 8) != 0 || dst.nBpp < 8)
        return;
    // 64-bit copies keep the sums below from overflowing with extreme coordinates.
    long long x0 = dx, y0 = dy, s0 = sx, t0 = sy, ww = w, hh = h;
    // Clip to the source, then to the destination; the other corner follows.
    if (s0 < 0) {
        ww += s0;
        x0 -= s0;
        s0 = 0;
    }
    if (t0 < 0) {
        hh += t0;
        y0 -= t0;
        t0 = 0;
    }
    // Cutting the left edge moves the source start by the same amount: dx -5, sx 0, w 32 becomes
    // x0 0, s0 5, ww 27. It can only raise s0, so the source clip above still holds.
    if (x0 < 0) {
        ww += x0;
        s0 -= x0;
        x0 = 0;
    }
    if (y0 < 0) {
        hh += y0;
        t0 -= y0;
        y0 = 0;
    }
    if (s0 + ww > src.nWidth)
        ww = src.nWidth - s0;
    if (t0 + hh > src.nHeight)
        hh = src.nHeight - t0;
    if (x0 + ww > dst.nWidth)
        ww = dst.nWidth - x0;
    if (y0 + hh > dst.nHeight)
        hh = dst.nHeight - y0;
    // A rectangle wholly outside either view has a width or height of zero or less by now.
    if (ww < 1 || hh < 1)
        return;
    const long bytes = dst.nBpp / 8;
    for (long long row = 0; row < hh; ++row) {
        BYTE* d = dst.pBits + (ptrdiff_t)(y0 + row) * dst.nPitchBytes + (ptrdiff_t)x0 * bytes;
        const BYTE* s = src.pBits + (ptrdiff_t)(t0 + row) * src.nPitchBytes + (ptrdiff_t)s0 * bytes;
        if (key == -1) {
            std::memmove(d, s, (size_t)(ww * bytes));
            continue;
        }
        for (long long i = 0; i < ww; ++i, d += bytes, s += bytes) {
            unsigned long v = 0;
            // Loads the pixel into the low bytes of v, the rest staying zero, so 16 and 24-bit
            // pixels compare as plain numbers. At 32 bits the top byte takes part in the
            // comparison too.
            std::memcpy(&v, s, (size_t)bytes);
            if ((long)v != key)
                std::memcpy(d, s, (size_t)bytes);
        }
    }
}
