// CxDrawSurface: blitting. Entry points, clipping, the dispatch by depth, the blitters
// whose source has 8 bits per pixel, the solid blits, the whole-surface copy and the strip
// stretches.
#include "cxsurf.h"

#include <cstring>

#include "cxsurfk.h"
#include "cxtimer.h"
#include "zylcopy.h"

namespace {

template <class R>
inline long long RectW(const R& r)
{
    return (long long)r.right - r.left + 1;
}
template <class R>
inline long long RectH(const R& r)
{
    return (long long)r.bottom - r.top + 1;
}

inline bool Inside(const ZylRect& r, long width, long height)
{
    return r.left >= 0 && r.top >= 0 && r.right < width && r.bottom < height && !ZylRectEmpty(r);
}

const BYTE s_aStripes[4][4] = {
    {255, 0, 255, 0},
    {255, 0, 0, 0},
    {255, 0, 0, 255},
    {255, 255, 0, 255},
};

// Modes 8 to 15: the stripe patterns over the opaque shape, framed for 12 to 15.
//
// Row by row from the left, a pixel is transparent when it holds the clear value and fewer
// than 36 pixels (or none) have been painted in the row; any other pixel is painted, and so
// is the run of transparent pixels just before it. So a row paints one span: from its first
// opaque pixel to its last one, and at least 36 pixels long (within the row). In the framed
// modes the first five and the last five pixels of the span are 0.
void Stripes8(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, long key,
              long mode)
{
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    bool framed = mode >= BLIT_FRAMED_FIRST;
    int p = framed ? (int)(mode - BLIT_FRAMED_FIRST) : (int)(mode - BLIT_STRIPE_FIRST);
    BYTE clear = (key == -1) ? 255 : (BYTE)key;
    long firstPainted = -1;   // the first row (from the top) that held a painted pixel
    int path = ZylKernelPath();
    for (long r = 0; r < h; ++r) {
        long rowNum = h - 1 - r;   // rows are counted from the bottom
        BYTE c = s_aStripes[p][rowNum & 3];
        if (framed && (rowNum <= 5 || firstPainted < 0 || r - firstPainted < 6))
            c = 0;
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        long first = 0, last = 0;
        if (!ZylOpaqueSpan8(srow, w, clear, first, last, path))
            continue;   // nothing opaque: the row is left alone
        long end = first + 35;
        if (end < last)
            end = last;
        if (end > w - 1)
            end = w - 1;
        std::memset(drow + first, c, (size_t)(end - first + 1));
        if (framed) {
            long head = end - first + 1 < 5 ? end - first + 1 : 5;
            std::memset(drow + first, 0, (size_t)head);
            if (end - first + 1 > 5)   // the last pixel painted in the row's colour ends a frame
                std::memset(drow + end - 4, 0, 5);
        }
        if (firstPainted < 0)
            firstPainted = r;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// 8-bit sources.

namespace {

// The modes of ZylBlit8to8 other than the plain copy (out of line: the copy, which every
// sprite takes, keeps a small frame).
__attribute__((noinline)) void Modes8to8(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D,
                                         const ZylRect& S, long key, const BLIT_PARAMS* mode)
{
    long m = mode->nMode;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    if (!ZYL_CHECK(ZylSameSize(D, S)))
        return;
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    if (m >= BLIT_STRIPE_FIRST && m <= BLIT_FRAMED_LAST) {
        Stripes8(s, d, D, S, key, m);
        return;
    }
    BYTE color = (BYTE)(mode->nColor & 0xFF);
    if (m == BLIT_SILHOUETTE && key >= 0 && key <= 255) {
        int path = ZylKernelPath();
        ZylRowRuns runs = ZylRunsOf(s, d, w, h);
        // (A surface onto itself: rows from the bottom when the destination lies below.)
        bool up = ZylRowsFromBottom(d.Pixel(D.left, D.top), s.Pixel(S.left, S.top), s.RowBytes(), (size_t)w, h);
        for (long i = 0; i < runs.count; ++i) {
            long r = up ? runs.count - 1 - i : i;
            ZylPaintRowKeyed8(d.Pixel(D.left, D.top + r), s.Pixel(S.left, S.top + r), runs.length, (BYTE)key,
                              color, path);
        }
        return;
    }
    if (m == BLIT_HALF) {
        // Every other column, counted from the right end: the same columns on each row.
        int path = ZylKernelPath();
        for (long r = 0; r < h; ++r)
            ZylHalfRow8(d.Pixel(D.left, D.top + r), s.Pixel(S.left, S.top + r), w, key != -1, (BYTE)key, path);
        return;
    }
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        switch (m) {
        case BLIT_KEYCOLOR:
            for (long x = 0; x < w; ++x)
                drow[x] = ((long)srow[x] == key) ? color : srow[x];
            break;
        case BLIT_SILHOUETTE:   // keyed above; no pixel can equal this key: all painted
            std::memset(drow, color, (size_t)w);
            break;
        default:
            return;   // not a mode of this pair: nothing drawn
        }
    }
}

// 8 to 8 bits (in line in the dispatch: the blit of every 8-bit sprite).
__attribute__((always_inline)) inline void ZylBlit8to8(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D,
                                                       const ZylRect& S, long key, const BLIT_PARAMS* mode)
{
    if (mode && mode->nMode != BLIT_COPY) {
        Modes8to8(src, dest, D, S, key, mode);
        return;
    }
    ZylCopy8(ZylSurfaceAccess::Pixels(dest), D, ZylSurfaceAccess::Height(dest), ZylSurfaceAccess::Pitch(dest),
             ZylSurfaceAccess::Pixels(src), S, ZylSurfaceAccess::Height(src), ZylSurfaceAccess::Pitch(src), key);
}

} // namespace

namespace {

// 8 to 16 bits, mode 0: every pixel through the 16-bit palette table, four at a time;
// keyed, every pixel but the key's, eight at a time with groups of key pixels only skipped
// whole.
template <bool kKeyed>
void Copy8to16(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, const WORD* table, BYTE key)
{
    WORD lut[256];   // a local copy: the stores cannot touch it
    std::memcpy(lut, table, sizeof(lut));
    ZylRowRuns runs = ZylRunsOf(s, d, D.right - D.left + 1, D.bottom - D.top + 1);
    for (long r = 0; r < runs.count; ++r) {
        const BYTE* __restrict srow = s.Pixel(S.left, S.top + r);
        WORD* __restrict drow = reinterpret_cast<WORD*>(d.Pixel(D.left, D.top + r));
        long x = 0;
        if constexpr (kKeyed) {
            for (; x + 8 <= runs.length; x += 8) {
                uint64_t v;
                std::memcpy(&v, srow + x, 8);
                uint64_t opaque = ZylOpaqueBytes8(v, key);
                if (opaque == 0x8080808080808080ULL) {
                    for (int i = 0; i < 8; ++i)
                        drow[x + i] = lut[srow[x + i]];
                } else if (opaque) {
                    for (int i = 0; i < 8; ++i)
                        if (srow[x + i] != key)
                            drow[x + i] = lut[srow[x + i]];
                }
            }
            for (; x < runs.length; ++x)
                if (srow[x] != key)
                    drow[x] = lut[srow[x]];
        } else {
            for (; x + 4 <= runs.length; x += 4) {
                WORD a = lut[srow[x]], b = lut[srow[x + 1]], c = lut[srow[x + 2]], e = lut[srow[x + 3]];
                drow[x] = a;
                drow[x + 1] = b;
                drow[x + 2] = c;
                drow[x + 3] = e;
            }
            for (; x < runs.length; ++x)
                drow[x] = lut[srow[x]];
        }
    }
}

// 8 to 16 bits, mode 2: every pixel half source colour (the source's palette packed in the
// destination's channel widths), half destination; keyed, the key's pixels are left, eight
// at a time with groups of key pixels only skipped whole.
template <bool kKeyed>
void HalfBlend8to16(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, const BYTE* pal, BYTE key)
{
    WORD M = ZylHalfMask(d.nRed, d.nGreen, d.nBlue);
    WORD half[256];
    for (int i = 0; i < 256; ++i) {
        WORD packed = (WORD)(((pal[i * 3] >> (8 - d.nRed)) << (d.nGreen + d.nBlue)) |
                             ((pal[i * 3 + 1] >> (8 - d.nGreen)) << d.nBlue) | (pal[i * 3 + 2] >> (8 - d.nBlue)));
        half[i] = (WORD)((packed >> 1) & M);
    }
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    for (long r = 0; r < h; ++r) {
        const BYTE* __restrict srow = s.Pixel(S.left, S.top + r);
        WORD* __restrict drow = reinterpret_cast<WORD*>(d.Pixel(D.left, D.top + r));
        if constexpr (!kKeyed) {
            for (long x = 0; x < w; ++x)
                drow[x] = (WORD)(half[srow[x]] + ((drow[x] >> 1) & M));
            continue;
        }
        long x = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t v;
            std::memcpy(&v, srow + x, 8);
            if (!ZylOpaqueBytes8(v, key))
                continue;
            for (int i = 0; i < 8; ++i)
                if (srow[x + i] != key)
                    drow[x + i] = (WORD)(half[srow[x + i]] + ((drow[x + i] >> 1) & M));
        }
        for (; x < w; ++x)
            if (srow[x] != key)
                drow[x] = (WORD)(half[srow[x]] + ((drow[x] >> 1) & M));
    }
}

} // namespace

// Same size: modes 0 and 2, keyed when the key is an index (0 to 255); scaled: the mode is
// ignored, and any key but -1 skips the pixels of its low 8 bits.
void ZylBlit8to16(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode)
{
    const unsigned short* table = ZylSurfaceAccess::Table(src);
    if (!table)
        return;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    long m = mode ? mode->nMode : BLIT_COPY;
    if (!ZylSameSize(D, S)) {
        if (key == -1) {
            ZylEachScaledPixel<BYTE, WORD>(s, d, D, S, [table](BYTE v, WORD& out) { out = table[v]; });
        } else {
            BYTE k = (BYTE)key;
            ZylEachScaledPixel<BYTE, WORD>(s, d, D, S, [table, k](BYTE v, WORD& out) {
                if (v != k)
                    out = table[v];
            });
        }
        return;
    }
    bool keyed = key >= 0 && key <= 255;
    const BYTE* pal = ZylSurfaceAccess::Palette(src);
    if (m == BLIT_COPY && keyed)
        Copy8to16<true>(s, d, D, S, table, (BYTE)key);
    else if (m == BLIT_COPY)
        Copy8to16<false>(s, d, D, S, table, 0);
    else if (m == BLIT_HALF && keyed)
        HalfBlend8to16<true>(s, d, D, S, pal, (BYTE)key);
    else if (m == BLIT_HALF)
        HalfBlend8to16<false>(s, d, D, S, pal, 0);
}

namespace {

void Blit8toTrue(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                 long key)
{
    if (!ZYL_CHECK(ZylSameSize(D, S)))
        return;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    uint32_t colors[256];
    const BYTE* pal = ZylSurfaceAccess::Palette(src);
    for (int i = 0; i < 256; ++i)
        colors[i] = ((uint32_t)pal[i * 3] << 16) | ((uint32_t)pal[i * 3 + 1] << 8) | pal[i * 3 + 2];
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    if (d.nBpp != 24) {
        // Rows of the whole width on both sides: one run over the frame.
        int path = ZylKernelPath();
        ZylRowRuns runs = ZylRunsOf(s, d, w, h);
        for (long r = 0; r < runs.count; ++r)
            ZylPaletteRow32(d.Pixel(D.left, D.top + r), s.Pixel(S.left, S.top + r), runs.length, colors,
                            key >= 0 && key <= 255, (BYTE)key, path);
        return;
    }
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        for (long x = 0; x < w; ++x)
            if (key == -1 || (long)srow[x] != key)
                ZylWrite24(drow + x * 3, colors[srow[x]]);
    }
}

} // namespace

void ZylBlit8to24(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode)
{
    Blit8toTrue(src, dest, D, S, key);
}

void ZylBlit8to32(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode)
{
    Blit8toTrue(src, dest, D, S, key);
}

// ---------------------------------------------------------------------------------------
// Dispatch.

namespace {

// The clipping of a blit from a sw x sh source onto a dw x dh destination: the destination
// rectangle D is clipped to the destination and the source rectangle S follows, in
// proportion when the two differ in size; then S is clipped to the source and D's edges move
// by the same pixel counts. False when nothing is left to draw. (Out of line: a sprite
// inside the screen needs none of it.)
__attribute__((noinline)) bool ClipBlit(ZylRect& D, ZylRect& S, long dw, long dh, long sw, long sh)
{
    ZylRect I;
    if (!ZylIntersectSurface(I, D, dw, dh))
        return false;
    long long w = RectW(D), h = RectH(D), srcW = RectW(S), srcH = RectH(S);
    if (w == srcW && h == srcH) {
        ZylFollowClip(S, D, I);
    } else {
        double fl = (double)((long long)I.left - D.left) / (double)w;
        double fr = (double)((long long)I.right - D.right) / (double)w;
        double ft = (double)((long long)I.top - D.top) / (double)h;
        double fb = (double)((long long)I.bottom - D.bottom) / (double)h;
        S.left = ZylClampEdge(S.left + (long long)(srcW * fl + 0.5));
        S.right = ZylClampEdge(S.right + (long long)(srcW * fr - 0.5));
        S.top = ZylClampEdge(S.top + (long long)(srcH * ft + 0.5));
        S.bottom = ZylClampEdge(S.bottom + (long long)(srcH * fb - 0.5));
    }
    D = I;
    return ZylClipAlongside(S, D, sw, sh) && !ZylRectEmpty(D);
}

// The blitter of the pair of depths (both surfaces locked, the rectangles clipped).
__attribute__((always_inline)) inline void DispatchBlit(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D,
                                                        const ZylRect& S, long key, const BLIT_PARAMS* mode)
{
    long sb = ZylSurfaceAccess::Bpp(src), db = ZylSurfaceAccess::Bpp(dest);
    switch (sb) {
    case 8:
        if (db == 8)
            ZylBlit8to8(src, dest, D, S, key, mode);
        else if (db == 16)
            ZylBlit8to16(src, dest, D, S, key, mode);
        else if (db == 24)
            ZylBlit8to24(src, dest, D, S, key, mode);
        else if (db == 32)
            ZylBlit8to32(src, dest, D, S, key, mode);
        break;
    case 16:
        if (db == 8)
            ZylBlit16to8(src, dest, D, S, key, mode);
        else if (db == 16)
            ZylBlit16to16(src, dest, D, S, key, mode);
        else if (db == 24 || db == 32)
            ZylBlitConvert(src, dest, D, S, key, mode);
        break;
    case 24:
    case 32:
        if (db == 8)
            ZYL_ASSERT(db != 8);   // no blitter turns true colour into palette indices
        else if (db == sb)
            (sb == 24 ? ZylBlit24to24 : ZylBlit32to32)(src, dest, D, S, key, mode);
        else if (db == 16 || db == 24 || db == 32)
            ZylBlitConvert(src, dest, D, S, key, mode);
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Entry points.

namespace {

// The plain copies between surfaces of one depth (16 bits: of one layout; 24 bits: in any
// mode, which they ignore) and the keyed 8-bit copies, of a rectangle S of the source that
// lies inside it onto the same size at (x, y) inside the destination (every sprite on the
// screen), made as the blitter of the pair makes them: between two live surfaces that hold
// no error and know their layout such a blit needs no clipping and meets no check that
// could fail. False, with nothing done, for any other blit. (Locking changes neither
// surface's size, only where its pixels lie and their pitch.)
__attribute__((always_inline)) inline bool PlainBlitInside(CxDrawSurface* src, CxDrawSurface* dest, long x, long y,
                                                           const ZylRect& S, long key, const BLIT_PARAMS* mode)
{
    const long bpp = ZylSurfaceAccess::Bpp(src);
    if (CxObject::m_bUseSlowTest || dest->GetValidObjectTag() != CxObject::VALID_TAG || src->ErrorOccurred() ||
        dest->ErrorOccurred() || ZylSurfaceAccess::Code(src) == 0 || ZylSurfaceAccess::Code(dest) == 0 ||
        bpp != ZylSurfaceAccess::Bpp(dest) || (mode && mode->nMode != BLIT_COPY && bpp != 24))
        return false;
    if (!(bpp == 8 || (key == -1 && (bpp == 24 || bpp == 32 ||
                                     (bpp == 16 && ZylSurfaceAccess::SameChannels(src, dest))))))
        return false;
    // S inside the source, and its size at (x, y) inside the destination (unsigned: a
    // negative edge fails the bound).
    const unsigned long sw = (unsigned long)ZylSurfaceAccess::Width(src), sh = (unsigned long)ZylSurfaceAccess::Height(src);
    const unsigned long dw = (unsigned long)ZylSurfaceAccess::Width(dest), dh = (unsigned long)ZylSurfaceAccess::Height(dest);
    if (!((unsigned long)S.left <= (unsigned long)S.right && (unsigned long)S.right < sw &&
          (unsigned long)S.top <= (unsigned long)S.bottom && (unsigned long)S.bottom < sh))
        return false;
    const unsigned long w1 = (unsigned long)(S.right - S.left), h1 = (unsigned long)(S.bottom - S.top);
    if (!((unsigned long)x < dw && w1 < dw - (unsigned long)x && (unsigned long)y < dh && h1 < dh - (unsigned long)y))
        return false;

    ZylSurfaceLock lockSource(src);
    ZylSurfaceLock lockDest(dest);
    if (!lockSource.Ok() || !lockDest.Ok())
        return true;
    const long bytes = bpp >> 3;   // (bpp is 8, 16, 24 or 32 here)
    const long dstPitch = ZylSurfaceAccess::Pitch(dest), srcPitch = ZylSurfaceAccess::Pitch(src);
    const ptrdiff_t dstStride = (ptrdiff_t)dstPitch * bytes, srcStride = (ptrdiff_t)srcPitch * bytes;
    BYTE* d0 = lockDest.Bits() + y * dstStride + (ptrdiff_t)x * bytes;
    const BYTE* s0 = lockSource.Bits() + S.top * srcStride + (ptrdiff_t)S.left * bytes;
    if (key == -1)
        ZylCopyRows(d0, dstStride, s0, srcStride, (size_t)(w1 + 1) * bytes, (long)h1 + 1);
    else
        ZylCopyKeyed8(d0, dstPitch, s0, srcPitch, (long)w1 + 1, (long)h1 + 1, (BYTE)key);
    return true;
}


// Whether the BlitTo of the surface's class (looked up in its virtual table) is
// CxDrawSurface's own: every surface but the DirectDraw one. (A GNU C++ extension: the
// address of the function that a pointer to a virtual member calls for one object.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
typedef ERROR_CODE (*BlitToFunction)(CxDrawSurface*, CxDrawSurface*, const CxRect*, const CxRect*, long,
                                     const BLIT_PARAMS*);
inline bool HasOwnBlitTo(CxDrawSurface* s)
{
    return (BlitToFunction)(s->*(&CxDrawSurface::BlitTo)) == (BlitToFunction)(&CxDrawSurface::BlitTo);
}
#pragma GCC diagnostic pop

// The work of a blit but the copies that PlainBlitInside makes: the checks of the destination
// and the rectangles, the clipping, the 8-to-16-bit palette table, the locks and the blitter
// of the pair. Out of line: a sprite's copy needs none of it.
__attribute__((noinline)) void CheckClipAndDispatch(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect* destRect,
                                                    const ZylRect* srcRect, long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(dest != NULL && CxObject::IsValidObject(dest)))
        return;
    if (src->ErrorOccurred() || dest->ErrorOccurred())
        return;
    // Given rectangles hold pixels; both surfaces know their channel layout.
    if (!ZYL_CHECK((!destRect || !ZylRectEmpty(*destRect)) && (!srcRect || !ZylRectEmpty(*srcRect)) &&
                   ZylSurfaceAccess::Code(src) != 0 && ZylSurfaceAccess::Code(dest) != 0))
        return;
    const long sw = ZylSurfaceAccess::Width(src), sh = ZylSurfaceAccess::Height(src);
    const long dw = ZylSurfaceAccess::Width(dest), dh = ZylSurfaceAccess::Height(dest);
    const ZylRect whole = {0, 0, sw - 1, sh - 1};
    ZylRect D = destRect ? *destRect : whole;
    ZylRect S = srcRect ? *srcRect : whole;

    // A same-size blit that lies inside both surfaces is left as it is: the clipping would
    // not move an edge.
    if (!ZylSameSize(D, S) || !Inside(D, dw, dh) || !Inside(S, sw, sh)) {
        if (!ClipBlit(D, S, dw, dh, sw, sh))
            return;
    }

    // An 8-bit source looks its colours up in a table packed for the destination's layout.
    if (ZylSurfaceAccess::Bpp(src) == 8 && ZylSurfaceAccess::Bpp(dest) == 16 &&
        (!ZylSurfaceAccess::Table(src) || ZylSurfaceAccess::TableCode(src) != ZylSurfaceAccess::Code(dest)))
        src->Build16BitTable(ZylSurfaceAccess::Code(dest));

    ZylSurfaceLock lockSource(src);
    ZylSurfaceLock lockDest(dest);
    if (!lockSource.Ok() || !lockDest.Ok())
        return;
    if (!ZYL_CHECK(Inside(D, dw, dh) && Inside(S, sw, sh)))
        return;
    DispatchBlit(src, dest, D, S, key, mode);
}

} // namespace

ERROR_CODE CxDrawSurface::Blit(CxDrawSurface* dest, long x, long y, const CxRect* srcRect,
                               long key, const BLIT_PARAMS* mode)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL))
        return m_errCode;
    if (HasOwnBlitTo(this)) {
        // BlitTo is this class's: its work, done here on the same rectangles (the object has
        // just been checked), without a rectangle object to build for the call.
        const ZylRect S = srcRect ? ZylRectOf(*srcRect) : ZylRect{0, 0, m_nWidth - 1, m_nHeight - 1};
        const long k = key == -1 ? m_lColorKey : key;
        if (PlainBlitInside(this, dest, x, y, S, k, mode))
            return m_errCode;
        const ZylRect D = {x, y, ZylClampEdge((long long)x + RectW(S) - 1), ZylClampEdge((long long)y + RectH(S) - 1)};
        CheckClipAndDispatch(this, dest, &D, srcRect ? &S : nullptr, k, mode);
        return m_errCode;
    }
    long long w = srcRect ? RectW(*srcRect) : m_nWidth;
    long long h = srcRect ? RectH(*srcRect) : m_nHeight;
    CxRect D(x, y, ZylClampEdge((long long)x + w - 1), ZylClampEdge((long long)y + h - 1));
    return BlitTo(dest, &D, srcRect, key, mode);
}


ERROR_CODE CxDrawSurface::BlitTo(CxDrawSurface* dest, const CxRect* destRect,
                                 const CxRect* srcRect, long key, const BLIT_PARAMS* mode)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return BlitResolved(dest, destRect, srcRect, key == -1 ? m_lColorKey : key, mode);
}

ERROR_CODE CxDrawSurface::BlitResolved(CxDrawSurface* dest, const CxRect* destRect,
                                       const CxRect* srcRect, long key, const BLIT_PARAMS* mode)
{
    ZylRect D, S;
    const ZylRect* pD = destRect ? &(D = ZylRectOf(*destRect)) : nullptr;
    const ZylRect* pS = srcRect ? &(S = ZylRectOf(*srcRect)) : nullptr;
    if (dest) {
        const ZylRect whole = {0, 0, m_nWidth - 1, m_nHeight - 1};
        const ZylRect& from = pS ? *pS : whole;
        const ZylRect& to = pD ? *pD : whole;
        if (ZylSameSize(to, from) && PlainBlitInside(this, dest, to.left, to.top, from, key, mode))
            return m_errCode;
    }
    CheckClipAndDispatch(this, dest, pD, pS, key, mode);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Solid blits: the source's non-key shape in one colour.

ERROR_CODE CxDrawSurface::BlitSolid(CxDrawSurface* dest, long x, long y, const CxRect* srcRect,
                                    long key, long color)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL))
        return m_errCode;
    long long w = srcRect ? RectW(*srcRect) : m_nWidth;
    long long h = srcRect ? RectH(*srcRect) : m_nHeight;
    CxRect D(x, y, ZylClampEdge((long long)x + w - 1), ZylClampEdge((long long)y + h - 1));
    return BlitSolidTo(dest, &D, srcRect, key, color);
}

ERROR_CODE CxDrawSurface::BlitSolidTo(CxDrawSurface* dest, const CxRect* destRect,
                                      const CxRect* srcRect, long key, long color)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL) || !ZYL_CHECK(CxObject::IsValidObject(dest)))
        return m_errCode;
    if (ErrorOccurred() || dest->ErrorOccurred())
        return m_errCode;
    ZylRect S = srcRect ? ZylRectOf(*srcRect) : ZylRect{0, 0, m_nWidth - 1, m_nHeight - 1};
    ZylRect D = destRect ? ZylRectOf(*destRect) : ZylRect{0, 0, dest->m_nWidth - 1, dest->m_nHeight - 1};
    if (ZylRectEmpty(S) || ZylRectEmpty(D))
        return m_errCode;

    // Clipping never scales the edges: each moves by the same pixel count on both sides.
    if (!ZylClipAlongside(D, S, dest->m_nWidth, dest->m_nHeight))
        return m_errCode;
    if (!ZylClipAlongside(S, D, m_nWidth, m_nHeight))
        return m_errCode;
    if (ZylRectEmpty(D) || ZylRectEmpty(S))
        return m_errCode;

    ZylSurfaceLock lockSource(this);
    ZylSurfaceLock lockDest(dest);
    if (!lockSource.Ok() || !lockDest.Ok())
        return m_errCode;
    if (!ZYL_CHECK(Inside(D, dest->m_nWidth, dest->m_nHeight) && Inside(S, m_nWidth, m_nHeight)))
        return m_errCode;
    ZylView s = ZylSurfaceAccess::View(this);
    ZylView d = ZylSurfaceAccess::View(dest);
    if (s.nBytes == 0 || d.nBytes == 0)
        return m_errCode;

    // The key as the source's pixels hold it: the low 8 bits at 8 bits per pixel, else the
    // low bits of the depth (-1: no key).
    unsigned long keyMask = s.nBpp == 8 ? 0xFFUL
                            : s.nBpp == 16 ? 0xFFFFUL
                            : s.nBpp == 24 ? 0xFFFFFFUL
                                           : 0xFFFFFFFFUL;
    bool hasKey = s.nBpp == 8 || key != -1;
    unsigned long k = (unsigned long)key & keyMask;
    auto readSrc = [&](const BYTE* p) -> unsigned long { return ZylReadPixel(p, s.nBytes); };
    auto writeDst = [&](BYTE* p) { ZylWritePixel(p, d.nBytes, (unsigned long)color); };
    long dw = D.right - D.left + 1, dh = D.bottom - D.top + 1;
    long sw = S.right - S.left + 1, sh = S.bottom - S.top + 1;
    long long stepX = ZylScaleStep(sw, dw), stepY = ZylScaleStep(sh, dh);
    long long accY = 0;
    for (long r = 0; r < dh; ++r, accY += stepY) {
        long sr = (sh == dh) ? r : (long)(accY >> 16);
        const BYTE* srow = s.Pixel(S.left, S.top + sr);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        long long accX = 0;
        for (long x = 0; x < dw; ++x, accX += stepX) {
            long sx = (sw == dw) ? x : (long)(accX >> 16);
            if (hasKey && readSrc(srow + sx * s.nBytes) == k)
                continue;
            writeDst(drow + x * d.nBytes);
        }
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Whole-surface copy and strip stretches.

ERROR_CODE CxDrawSurface::CopyBits(CxDrawSurface* dest)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL) || !ZYL_CHECK(CxObject::IsValidObject(dest)))
        return m_errCode;
    if (!ZYL_CHECK(dest->m_nPitch == m_nPitch && dest->m_nBpp == m_nBpp &&
                   m_nHeight <= dest->m_nHeight))
        return m_errCode;
    if (ErrorOccurred() || dest->ErrorOccurred() || dest == this)
        return m_errCode;
    ZylSurfaceLock lockSource(this);
    ZylSurfaceLock lockDest(dest);
    if (lockSource.Ok() && lockDest.Ok())
        ZylFastCopy(dest->m_pBits, m_pBits, GetByteCount());
    return m_errCode;
}

ERROR_CODE CxDrawSurface::StretchColumn(CxDrawSurface* dest, const CxRect* destRect,
                                        const CxRect* srcRect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL && destRect != NULL && srcRect != NULL))
        return m_errCode;
    if (!ZYL_CHECK(IsLocked() && dest->IsLocked()))
        return m_errCode;
    if (ErrorOccurred() || !m_pBits || !dest->m_pBits)
        return m_errCode;
    const CxRect& D = *destRect;
    const CxRect& S = *srcRect;
    // A column four bytes wide, inside both memories.
    if (!ZYL_CHECK(m_nBpp == 8 && dest->m_nBpp == 8 && !ZylRectEmpty(D) && !ZylRectEmpty(S) &&
                   S.left >= 0 && (long long)S.left + 4 <= m_nPitch && S.top >= 0 &&
                   S.bottom < m_nHeight && D.left >= 0 && (long long)D.left + 4 <= dest->m_nPitch &&
                   D.top >= 0 && D.bottom < dest->m_nHeight))
        return m_errCode;
    long dh = D.bottom - D.top + 1, sh = S.bottom - S.top + 1;
    ZYL_ASSERT(sh <= dh);
    long long step = ZylScaleStep(sh, dh);
    // Rows are addressed from the bottom of each surface.
    const BYTE* sbase = static_cast<const BYTE*>(m_pBits) + S.left;
    BYTE* dbase = static_cast<BYTE*>(dest->m_pBits) + D.left;
    long srcRow0 = m_nHeight - S.top - 1, dstRow0 = dest->m_nHeight - D.top - 1;
    long long acc = 0;
    long r = 0;
    auto copyRow = [&](long row, long long a) {
        const BYTE* sp = sbase + (ptrdiff_t)(srcRow0 - (long)(a >> 16)) * m_nPitch;
        BYTE* dp = dbase + (ptrdiff_t)(dstRow0 - row) * dest->m_nPitch;
        std::memcpy(dp, sp, 4);
    };
    for (; r + 4 <= dh; r += 4, acc += 4 * step) {   // four rows per step
        copyRow(r, acc);
        copyRow(r + 1, acc + step);
        copyRow(r + 2, acc + 2 * step);
        copyRow(r + 3, acc + 3 * step);
    }
    for (; r < dh; ++r, acc += step)   // the rest of a height that is not a multiple of 4
        copyRow(r, acc);
    return m_errCode;
}

ERROR_CODE CxDrawSurface::StretchStrip(CxDrawSurface* dest, const CxRect* destRect,
                                       const CxRect* srcRect, long bytesPerRow)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != NULL && destRect != NULL && srcRect != NULL && bytesPerRow > 0))
        return m_errCode;
    if (!ZYL_CHECK(IsLocked() && dest->IsLocked()))
        return m_errCode;
    if (ErrorOccurred() || !m_pBits || !dest->m_pBits)
        return m_errCode;
    const CxRect& D = *destRect;
    const CxRect& S = *srcRect;
    if (!ZYL_CHECK(m_nBpp == 8 && dest->m_nBpp == 8 && !ZylRectEmpty(D) && !ZylRectEmpty(S) &&
                   S.left >= 0 && (long long)S.left + bytesPerRow <= m_nPitch && S.top >= 0 &&
                   S.bottom < m_nHeight && D.left >= 0 &&
                   (long long)D.left + bytesPerRow <= dest->m_nPitch && D.top >= 0 &&
                   D.bottom < dest->m_nHeight))
        return m_errCode;
    long dh = D.bottom - D.top + 1, sh = S.bottom - S.top + 1;
    long long step = ZylScaleStep(sh, dh);
    const BYTE* sbase = static_cast<const BYTE*>(m_pBits) + (ptrdiff_t)S.top * m_nPitch + S.left;
    BYTE* dbase = static_cast<BYTE*>(dest->m_pBits) + (ptrdiff_t)D.top * dest->m_nPitch + D.left;
    long long acc = 0;
    for (long r = 0; r < dh; ++r, acc += step)
        ZylFastCopy(dbase + (ptrdiff_t)r * dest->m_nPitch,
                    sbase + (ptrdiff_t)(acc >> 16) * m_nPitch, (unsigned long)bytesPerRow);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Timing diagnostic.

void CxDrawSurface::BlitTest(long destBpp, long srcBpp, long key)
{
    if (srcBpp == 0)
        srcBpp = destBpp;
    CxDrawSurface* src = ZYL_NEW CxDrawSurface(640, 480, srcBpp, NULL, BITUSAGE_DEFAULT);
    CxDrawSurface* dst = ZYL_NEW CxDrawSurface(640, 480, destBpp, NULL, BITUSAGE_DEFAULT);
    if (src && dst && !src->ErrorOccurred() && !dst->ErrorOccurred()) {
        static const struct {
            long w, h, times;
            const char* text;
        } s_aSeries[] = {
            {10, 10, 10000, "10x10 %ldbit to %ldbit: %ld"},
            {100, 10, 10000, "100x10 %ldbit to %ldbit: %ld"},
            {10, 100, 10000, "10x100 %ldbit to %ldbit: %ld"},
            {100, 100, 10000, "100x100 %ldbit to %ldbit: %ld"},
            {321, 241, 5000, "321x241 %ldbit to %ldbit: %ld"},
            {640, 480, 1000, "640x480 %ldbit to %ldbit: %ld"},
        };
        for (const auto& series : s_aSeries) {
            CxRect r(0, 0, series.w - 1, series.h - 1);
            CxTimer timer;
            timer.Start();
            for (long i = 0; i < series.times; ++i)
                src->BlitTo(dst, &r, &r, key, NULL);
            long ms = (long)timer.Stop();
            ZYL_LOG_INFO(series.text, srcBpp, destBpp, ms);
        }
        if (srcBpp == destBpp && key == -1) {
            CxTimer timer;
            timer.Start();
            for (long i = 0; i < 1000; ++i)
                src->CopyBits(dst);
            long ms = (long)timer.Stop();
            ZYL_LOG_INFO("640x480 %ldbit to %ldbit (1 to 1): %ld", srcBpp, destBpp, ms);
        }
    }
    delete src;
    delete dst;
}
