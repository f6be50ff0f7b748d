// Internals of the drawing surface: a view of locked pixel memory, the pixel kernels (block
// copies, keyed copies and fills with their vector paths) and the per-depth blitters. Only
// the CxDrawSurface sources and the tests include this.
#ifndef CXSURFK_H
#define CXSURFK_H

#include <cstddef>
#include <cstdint>

#include "cxsurf.h"
#include "zylbytes.h"
#include "zylcopy.h"

// Which kernels run: the plain path always exists; MMX, SSE2, AVX2 and AVX-512 run when the
// processor (and for AVX2 and AVX-512 the system) has them and the surface's MMX answer is
// yes (CxDrawSurface::SetUseMMX can turn them off). Each path includes the ones below it: a
// kernel without code of its own for a path runs the widest one it has below it.
enum { ZYL_KERNEL_PLAIN = 0, ZYL_KERNEL_MMX = 1, ZYL_KERNEL_SSE2 = 2, ZYL_KERNEL_AVX2 = 3, ZYL_KERNEL_AVX512 = 4 };
int ZylKernelPath();
// Caps the path ZylKernelPath gives (tests and benchmarks compare the paths; every path
// gives the same pixels): at most `path`, ZYL_KERNEL_AVX512 for no cap. Returns the old cap.
int ZylSetKernelPathLimit(int path);

// A locked surface's pixel memory as the kernels see it.
struct ZylView {
    BYTE* pBits;
    long nPitch;      // pixels
    long nWidth;
    long nHeight;
    long nBpp;
    long nBytes;      // bytes per pixel (0 below 8 bits per pixel)
    unsigned nRed, nGreen, nBlue;
    BIT_USAGE nCode;

    BYTE* Pixel(long x, long y) const
    {
        return pBits + ((ptrdiff_t)y * nPitch + x) * nBytes;
    }
    ptrdiff_t RowBytes() const { return (ptrdiff_t)nPitch * nBytes; }
};

// Access to the surface's own state for the blitters and kernels.
class ZylSurfaceAccess {
public:
    static ZylView View(CxDrawSurface* s)
    {
        ZylView v;
        v.pBits = static_cast<BYTE*>(s->m_pBits);
        v.nPitch = s->m_nPitch;
        v.nWidth = s->m_nWidth;
        v.nHeight = s->m_nHeight;
        v.nBpp = s->m_nBpp;
        v.nBytes = s->m_nBpp / 8;
        v.nRed = s->m_nRedBits;
        v.nGreen = s->m_nGreenBits;
        v.nBlue = s->m_nBlueBits;
        v.nCode = s->m_nBitUsage;
        return v;
    }
    static void* Bits(CxDrawSurface* s) { return s->m_pBits; }
    static BYTE* Palette(CxDrawSurface* s) { return s->m_aPalette; }
    static unsigned short*& Table(CxDrawSurface* s) { return s->m_pPalette16; }
    static BIT_USAGE& TableCode(CxDrawSurface* s) { return s->m_nTableBitUsage; }
    static long Bpp(const CxDrawSurface* s) { return s->m_nBpp; }
    static BYTE* Pixels(CxDrawSurface* s) { return static_cast<BYTE*>(s->m_pBits); }
    static long Pitch(const CxDrawSurface* s) { return s->m_nPitch; }
    static long Height(const CxDrawSurface* s) { return s->m_nHeight; }
    static long Width(const CxDrawSurface* s) { return s->m_nWidth; }
    static BIT_USAGE Code(const CxDrawSurface* s) { return s->m_nBitUsage; }
    static bool SameChannels(const CxDrawSurface* a, const CxDrawSurface* b)
    {
        return a->m_nRedBits == b->m_nRedBits && a->m_nGreenBits == b->m_nGreenBits &&
               a->m_nBlueBits == b->m_nBlueBits;
    }
};

// --- kernels ---

// Moves `rows` rows of `rowBytes` bytes within one memory, in the order that reads each row
// before it is overwritten (the rows of a surface blitted onto itself may overlap).
void ZylMoveRows(BYTE* dst, ptrdiff_t dstStride, const BYTE* src, ptrdiff_t srcStride, size_t rowBytes, long rows);

// Copies a rectangle of `rowBytes` bytes by `rows` rows between two memories of the given
// row strides (bytes). Overlapping areas (a surface blitted onto itself) are moved safely.
__attribute__((always_inline)) inline void ZylCopyRows(BYTE* dst, ptrdiff_t dstStride, const BYTE* src,
                                                       ptrdiff_t srcStride, size_t rowBytes, long rows)
{
    if (!dst || !src || rows <= 0 || rowBytes == 0)
        return;
    const BYTE* srcEnd = src + srcStride * (rows - 1) + rowBytes;
    const BYTE* dstEnd = dst + dstStride * (rows - 1) + rowBytes;
    if (dst < srcEnd && src < dstEnd)
        ZylMoveRows(dst, dstStride, src, srcStride, rowBytes, rows);
    else if ((size_t)dstStride == rowBytes && (size_t)srcStride == rowBytes && rowBytes * (size_t)rows <= 0xFFFFFFFFu)
        ZylFastCopy(dst, src, (unsigned long)(rowBytes * rows));
    else
        ZylFastCopyRows(dst, dstStride, src, srcStride, (unsigned long)rowBytes, rows);
}

// An 8-bit rectangle, row by row.
__attribute__((always_inline)) inline void ZylCopyRect8(BYTE* dst, long dstPitch, const BYTE* src, long srcPitch,
                                                        long width, long height)
{
    if (width > 0 && height > 0)
        ZylCopyRows(dst, dstPitch, src, srcPitch, (size_t)width, height);
}
// A blit of a surface onto itself draws as if its source had been copied first, on every
// kernel path: each source pixel is read before it is overwritten.
//
// Whether two runs of `count` bytes share a byte.
inline bool ZylRunsOverlap(const BYTE* a, const BYTE* b, size_t count)
{
    return a < b + count && b < a + count;
}
// Whether the `rows` rows of `rowBytes` bytes of a rectangle written from `dst` (rows of
// either rectangle one stride apart) must be worked from the bottom row up: the destination
// starts past the source's start and before its end (rows of the same stride).
inline bool ZylRowsFromBottom(const BYTE* dst, const BYTE* src, ptrdiff_t stride, size_t rowBytes, long rows)
{
    return rows > 1 && dst > src && dst < src + stride * (rows - 1) + (ptrdiff_t)rowBytes;
}
// One row of `count` 8-bit pixels: every source byte that differs from `key` is written
// (a row that overlaps its source: as if the source had been copied first).
void ZylCopyRowKeyed8(BYTE* dst, const BYTE* src, long count, BYTE key, int path);
// One row of `count` 8-bit pixels: `color` wherever the source differs from `key` (a row
// that overlaps its source: as if the source had been copied first).
void ZylPaintRowKeyed8(BYTE* dst, const BYTE* src, long count, BYTE key, BYTE color, int path);
// The half blend of one row of `count` 8-bit pixels: every other pixel, counted from the
// row's last one, is copied unless (`keyed`) it equals `key`. A row that overlaps its source
// is worked pixel by pixel from the left.
void ZylHalfRow8(BYTE* dst, const BYTE* src, long count, bool keyed, BYTE key, int path);
// The opaque span of one row of `count` 8-bit pixels: the first and the last pixel that
// differ from `clear`. False (first and last unchanged) when every pixel is `clear`.
bool ZylOpaqueSpan8(const BYTE* row, long count, BYTE clear, long& first, long& last, int path);
// `count` 16-bit words of `value`.
void ZylFillWords(WORD* dst, WORD value, long count, int path);

// The true-colour row kernels. Their pixels may lie at any byte address; `path` is
// ZylKernelPath()'s answer.
//
// One row of `count` 16-bit pixels: every source pixel that differs from `key` is written.
void ZylCopyRowKeyed16(BYTE* dst, const BYTE* src, long count, WORD key, int path);
// One row of `count` 32-bit pixels: every source pixel that differs from `key` is written.
void ZylCopyRowKeyed32(BYTE* dst, const BYTE* src, long count, uint32_t key, int path);
// One row of `count` 16-bit pixels: `color` wherever the source differs from `key`.
void ZylPaintRowKeyed16(BYTE* dst, const BYTE* src, long count, WORD key, WORD color, int path);
// One row of `count` 32-bit pixels blended half and half: each channel (source >> 1) +
// (destination >> 1), the destination keeping its alpha byte; with `keyed`, source pixels
// equal to `key` leave the destination.
void ZylHalfRow32(BYTE* dst, const BYTE* src, long count, bool keyed, uint32_t key, int path);
// One row of `count` 8-bit pixels looked up in `colors` (256 32-bit values) and written as
// 32-bit pixels; with `keyed`, pixels equal to `key` leave the destination.
void ZylPaletteRow32(BYTE* dst, const BYTE* src, long count, const uint32_t* colors, bool keyed, BYTE key,
                     int path);

// A plain copy between two true-colour formats of different depths (16 bits in any layout
// that fits the word, 24 and 32 bits): each pixel is read as red, green and blue widened to
// 8 bits (the low bits 0) and written in the destination's format, narrowed to its widths;
// a 16-bit destination's extra bits and a 32-bit destination's alpha byte become 0. With a
// key, a source pixel whose value (all its bits; the three bytes of a 24-bit one) equals it
// is skipped.
struct ZylConversion {
    int srcBytes, dstBytes;   // 2, 3 or 4
    bool keyed;
    uint32_t key;
    // 16-bit source: the channels in place, and the left shifts that widen them to the
    // positions of 0x00RRGGBB.
    uint32_t inRed, inGreen, inBlue;
    int inRedShift, inGreenShift, inBlueShift;
    // 16-bit destination: the right shifts from 0x00RRGGBB to the channels' positions, and
    // their masks there.
    int outRedShift, outGreenShift, outBlueShift;
    uint32_t outRed, outGreen, outBlue;
};
// The conversion between two views, with the blit's key (-1: none). False when the pair has
// no row kernel (a depth other than 16, 24 or 32 bits, the same depth, or a 16-bit layout
// that does not fit the word).
bool ZylMakeConversion(const ZylView& s, const ZylView& d, long key, ZylConversion& out);
void ZylConvertRow(BYTE* dst, const BYTE* src, long count, const ZylConversion& c, int path);
// The per-pixel blends between true-colour formats (16 bits in a layout of 1 to 8 bits per
// channel whose extra bits scale to 0..255 by a whole number, 24 and 32 bits): each channel
// exactly as the blend defines it in double precision, from the channels widened to 8 bits
// and the alphas (a 24-bit pixel, and a 16-bit one without extra bits, are opaque). The
// forms: weighted by the source's alpha (mode 3), by the destination's (mode 4), by both
// (mode 5, as the converter and as the 32-bit blitter compute it), half and half (any other
// mode of the converter). 32 onto 32 bits (`keep`) keeps the destination's alpha byte and
// draws nothing where the source's alpha is 0 in modes 3 and 5; every other pair writes the
// channels narrowed to the destination's layout, its extra bits (or alpha byte) 0. With a key,
// source pixels whose value equals it leave the destination.
enum { ZYL_BLEND_HALF, ZYL_BLEND_SOURCE, ZYL_BLEND_DEST, ZYL_BLEND_BOTH, ZYL_BLEND_BOTH32 };
struct ZylBlendSide {
    int bytes;
    int pos[3];          // red, green, blue: the field's lowest bit
    uint32_t mask[3];    // the field's bits, shifted down
    int widen[3];        // the left shift that widens the field to 8 bits
    int alphaPos;        // alpha = ((pixel >> alphaPos) & alphaMask) * alphaMul + alphaAdd
    uint32_t alphaMask, alphaMul, alphaAdd;
};
struct ZylShortfalls;
struct ZylBlend {
    ZylBlendSide src, dst;
    int form;
    bool keep;
    bool keyed;
    uint32_t key;
    const ZylShortfalls* shortfalls;   // modes 3 and 4: the whole quotients the doubles fall short of
};
// The blend of a mode between two views, with the blit's key (-1: none); `same32` for the
// 32-bit blitter's blends. False when the kernels do not know a side's layout.
bool ZylMakeBlend(const ZylView& s, const ZylView& d, long mode, long key, bool same32, ZylBlend& out);
// Whether the kernels of a path blend 32-bit sources sixteen pixels at a time (AVX-512 with
// its byte and word instructions): only they blend 32 onto 32 bits weighted by both alphas
// faster than pixel by pixel.
bool ZylWideBlends(int path);
// `rows` rows of `count` pixels, each `dstStep` and `srcStep` bytes after the one before.
// Source and destination must not share bytes.
void ZylBlendRows(BYTE* dst, ptrdiff_t dstStep, const BYTE* src, ptrdiff_t srcStep, long count, long rows,
                  const ZylBlend& b, int path);
// `count` 24-bit pixels of the value 0x00RRGGBB (blue byte first).
void ZylFill24(BYTE* dst, unsigned long value, long count);

// Pixels in memory (little-endian): 24-bit ones hold the value 0x00RRGGBB blue first.
inline unsigned long ZylRead24(const BYTE* p) { return ZylGetU24(p); }
inline void ZylWrite24(BYTE* p, unsigned long v) { ZylPutU24(p, v); }
inline WORD ZylRead16(const BYTE* p) { return (WORD)ZylGetU16(p); }
inline unsigned long ZylRead32(const BYTE* p) { return ZylGetU32(p); }
inline void ZylWrite16(BYTE* p, WORD v) { ZylPutU16(p, v); }
inline void ZylWrite32(BYTE* p, unsigned long v) { ZylPutU32(p, v); }
// A pixel of `bytes` bytes (1 to 4) read or written whole.
inline unsigned long ZylReadPixel(const BYTE* p, long bytes)
{
    switch (bytes) {
    case 1: return *p;
    case 2: return ZylRead16(p);
    case 3: return ZylRead24(p);
    default: return ZylRead32(p);
    }
}
inline void ZylWritePixel(BYTE* p, long bytes, unsigned long v)
{
    switch (bytes) {
    case 1: *p = (BYTE)v; break;
    case 2: ZylWrite16(p, (WORD)v); break;
    case 3: ZylWrite24(p, v); break;
    default: ZylWrite32(p, v); break;
    }
}

// Of eight 8-bit pixels read as one little-endian word, the top bit of every byte that
// differs from `key` (0x8080808080808080 when none is the key, 0 when all are). Exact: a
// byte of v ^ key is zero only where the pixel is the key, and no carry crosses a byte.
inline uint64_t ZylOpaqueBytes8(uint64_t v, BYTE key)
{
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, high = 0x8080808080808080ULL;
    uint64_t x = v ^ (0x0101010101010101ULL * key);
    return (((x & low7) + low7) | x) & high;
}

// A rectangle of a blit as the clipping and the blitters pass it: inclusive edges, as in a
// CxRect, but a plain value (a CxRect is a registered object, entered in and taken out of
// the registry of live objects as it comes and goes). The helpers below take either.
struct ZylRect {
    long left, top, right, bottom;
};

template <class R>
inline ZylRect ZylRectOf(const R& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Whether a rectangle has no pixel (computed wide: no overflow).
template <class R>
inline bool ZylRectEmpty(const R& r)
{
    return (long long)r.right - r.left + 1 < 1 || (long long)r.bottom - r.top + 1 < 1;
}

// Whether two rectangles have the same width and height (computed wide: no overflow).
template <class A, class B>
inline bool ZylSameSize(const A& a, const B& b)
{
    return (long long)a.right - a.left == (long long)b.right - b.left &&
           (long long)a.bottom - a.top == (long long)b.bottom - b.top;
}

// Clamps a 64-bit edge back into a long (edges so far out are clipped away anyway).
inline long ZylClampEdge(long long v)
{
    if (v > 0x7FFFFFFFLL)
        return 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL)
        return -0x7FFFFFFF;
    return (long)v;
}

// The edges of `follower` move by the pixel counts that clipping moved `before` to `after`.
template <class F, class R>
inline void ZylFollowClip(F& follower, const R& before, const R& after)
{
    follower.left = ZylClampEdge((long long)follower.left + after.left - before.left);
    follower.top = ZylClampEdge((long long)follower.top + after.top - before.top);
    follower.right = ZylClampEdge((long long)follower.right + after.right - before.right);
    follower.bottom = ZylClampEdge((long long)follower.bottom + after.bottom - before.bottom);
}

// `out` becomes the overlap of r and a width x height surface (as CxRect::Intersect makes
// it); false when the overlap has no pixel.
template <class R>
inline bool ZylIntersectSurface(ZylRect& out, const R& r, long width, long height)
{
    out.left = r.left > 0 ? r.left : 0;
    out.top = r.top > 0 ? r.top : 0;
    out.right = r.right < width - 1 ? r.right : width - 1;
    out.bottom = r.bottom < height - 1 ? r.bottom : height - 1;
    return !ZylRectEmpty(out);
}

// Clips r to a width x height surface, moving the edges of `follower` by the same pixel
// counts. False when nothing of r is left (both then unchanged).
template <class R, class F>
inline bool ZylClipAlongside(R& r, F& follower, long width, long height)
{
    ZylRect before = ZylRectOf(r), clipped;
    if (!ZylIntersectSurface(clipped, before, width, height))
        return false;
    ZylFollowClip(follower, before, clipped);
    r.left = clipped.left;
    r.top = clipped.top;
    r.right = clipped.right;
    r.bottom = clipped.bottom;
    return true;
}

// The 16.16 step of a scaled blit: source size x 65536 / destination size.
inline long long ZylScaleStep(long srcSize, long dstSize)
{
    return dstSize > 0 ? ((long long)srcSize << 16) / dstSize : 0;
}

// The half-blend mask of a 16-bit layout: every channel without its top bit.
inline WORD ZylHalfMask(unsigned red, unsigned green, unsigned blue)
{
    unsigned m = 0;
    if (blue)
        m |= ((1u << (blue - 1)) - 1);
    if (green)
        m |= ((1u << (green - 1)) - 1) << blue;
    if (red)
        m |= ((1u << (red - 1)) - 1) << (green + blue);
    return (WORD)m;
}

// The rows of a same-size blit of `width` x `height` pixels as runs of pixels: one run of
// them all when the rows of both surfaces are exactly that wide, else one run per row.
struct ZylRowRuns {
    long count;
    long length;
};
inline ZylRowRuns ZylRunsOf(const ZylView& s, const ZylView& d, long width, long height)
{
    if (s.nPitch == width && d.nPitch == width)
        return {1, width * height};
    return {height, width};
}

// Whether the rectangles S of s and D of d share bytes (a surface blitted onto itself).
inline bool ZylRectsOverlap(const ZylView& s, const ZylRect& S, const ZylView& d, const ZylRect& D)
{
    const BYTE* s0 = s.Pixel(S.left, S.top);
    const BYTE* s1 = s.Pixel(S.right, S.bottom) + s.nBytes;
    const BYTE* d0 = d.Pixel(D.left, D.top);
    const BYTE* d1 = d.Pixel(D.right, D.bottom) + d.nBytes;
    return s0 < d1 && d0 < s1;
}

// Calls op(source pixel, destination pixel&) for every pixel of two rectangles of the same
// size, row by row from the top, each row from the left.
template <class SrcT, class DstT, class Op>
inline void ZylEachPixel(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, Op op)
{
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    for (long r = 0; r < h; ++r) {
        const SrcT* srow = reinterpret_cast<const SrcT*>(s.Pixel(S.left, S.top + r));
        DstT* drow = reinterpret_cast<DstT*>(d.Pixel(D.left, D.top + r));
#pragma GCC unroll 4
        for (long x = 0; x < w; ++x)
            op(srow[x], drow[x]);
    }
}

// The same for a scaled blit: every destination pixel with the source pixel that the 16.16
// steps of the two sizes pick (the nearest lower one).
template <class SrcT, class DstT, class Op>
inline void ZylEachScaledPixel(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, Op op)
{
    long dw = D.right - D.left + 1, dh = D.bottom - D.top + 1;
    long long stepX = ZylScaleStep(S.right - S.left + 1, dw);
    long long stepY = ZylScaleStep(S.bottom - S.top + 1, dh);
    long long accY = 0;
    for (long r = 0; r < dh; ++r, accY += stepY) {
        const SrcT* srow = reinterpret_cast<const SrcT*>(s.Pixel(S.left, S.top + (long)(accY >> 16)));
        DstT* drow = reinterpret_cast<DstT*>(d.Pixel(D.left, D.top + r));
        long long accX = 0;
#pragma GCC unroll 4
        for (long x = 0; x < dw; ++x, accX += stepX)
            op(srow[accX >> 16], drow[x]);
    }
}

// The source column of each destination column of a scaled blit, stepped once for all rows
// by the 16.16 step: for rows of up to MAX pixels (`have` is false for wider rows, or when
// not wanted: their row loops step an accumulator themselves).
struct ZylScaledColumns {
    enum { MAX = 4096 };
    ZylScaledColumns(long width, long long step, bool wanted = true) : have(wanted && width <= MAX)
    {
        long long acc = 0;
        for (long x = 0; have && x < width; ++x, acc += step)
            col[x] = (int32_t)(acc >> 16);
    }
    bool have;
    int32_t col[MAX];
};

// A keyed scaled blit of `width` x `height` pixels of type T, 8 or 16 bits (from the
// rectangles' first pixels, rows `dstStride` and `srcStride` bytes apart): each destination
// pixel takes the source pixel that the steps pick unless that equals `key`. (The column
// table is its own: no store can reach it.) Between rectangles that share no byte, each
// source row's picked pixels go into a row of their own, once for a source row that repeats,
// and the keyed row copy draws them; a surface onto itself is worked pixel by pixel, each row
// from the left, as it reads and writes them.
template <class T>
void ZylScaledKeyed(BYTE* dst, ptrdiff_t dstStride, const BYTE* src, ptrdiff_t srcStride, long width, long height,
                    long long stepX, long long stepY, T key, bool useColumns = true)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2, "8 or 16 bits");
    const ZylScaledColumns cols(width, stepX, useColumns);
    if (cols.have && width > 0 && height > 0) {
        const BYTE* srcEnd = src + (ptrdiff_t)(((height - 1) * stepY) >> 16) * srcStride +
                             ((ptrdiff_t)cols.col[width - 1] + 1) * (ptrdiff_t)sizeof(T);
        const BYTE* dstEnd = dst + (ptrdiff_t)(height - 1) * dstStride + (ptrdiff_t)width * (ptrdiff_t)sizeof(T);
        if (dstEnd <= src || srcEnd <= dst) {
            T row[ZylScaledColumns::MAX];
            const int path = ZylKernelPath();
            long picked = -1;   // the source row in `row`
            long long accY = 0;
            for (long r = 0; r < height; ++r, accY += stepY) {
                long sr = (long)(accY >> 16);
                if (sr != picked) {
                    const T* srow = reinterpret_cast<const T*>(src + (ptrdiff_t)sr * srcStride);
                    for (long x = 0; x < width; ++x)
                        row[x] = srow[cols.col[x]];
                    picked = sr;
                }
                BYTE* drow = dst + (ptrdiff_t)r * dstStride;
                if constexpr (sizeof(T) == 1)
                    ZylCopyRowKeyed8(drow, row, width, key, path);
                else
                    ZylCopyRowKeyed16(drow, reinterpret_cast<const BYTE*>(row), width, key, path);
            }
            return;
        }
    }
    long long accY = 0;
    for (long r = 0; r < height; ++r, accY += stepY) {
        T* drow = reinterpret_cast<T*>(dst + (ptrdiff_t)r * dstStride);
        const T* srow = reinterpret_cast<const T*>(src + (ptrdiff_t)(accY >> 16) * srcStride);
        if (cols.have) {
            for (long x = 0; x < width; ++x) {
                T v = srow[cols.col[x]];
                if (v != key)
                    drow[x] = v;
            }
            continue;
        }
        long long accX = 0;
        for (long x = 0; x < width; ++x, accX += stepX) {
            T v = srow[accX >> 16];
            if (v != key)
                drow[x] = v;
        }
    }
}

// The parts of ZylCopy8 below, from the rectangles' first pixels d0 and s0: a scaled copy
// (with or without a key), and a keyed one of the same size.
void ZylCopyScaled8(BYTE* d0, long dstPitch, long dw, long dh, const BYTE* s0, long srcPitch, long sw, long sh,
                    long key);
void ZylCopyKeyed8(BYTE* d0, long dstPitch, const BYTE* s0, long srcPitch, long width, long height, BYTE key);

// The 8-to-8-bit kernel of mode 0 (same size or scaled, with or without a key). In line: a
// plain copy of a sprite goes from here straight to the row copy.
__attribute__((always_inline)) inline void ZylCopy8(BYTE* dstBits, const ZylRect& D, long dstHeight, long dstPitch,
                                                    const BYTE* srcBits, const ZylRect& S, long srcHeight,
                                                    long srcPitch, long key)
{
    long dw = D.right - D.left + 1, dh = D.bottom - D.top + 1;
    long sw = S.right - S.left + 1, sh = S.bottom - S.top + 1;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !dstBits || !srcBits)
        return;
    // The rectangles must lie inside their memories.
    if (!ZYL_CHECK(D.left >= 0 && D.top >= 0 && D.right < dstPitch && D.bottom < dstHeight && S.left >= 0 &&
                   S.top >= 0 && S.right < srcPitch && S.bottom < srcHeight))
        return;
    BYTE* d0 = dstBits + (ptrdiff_t)D.top * dstPitch + D.left;
    const BYTE* s0 = srcBits + (ptrdiff_t)S.top * srcPitch + S.left;
    if (dw != sw || dh != sh)
        ZylCopyScaled8(d0, dstPitch, dw, dh, s0, srcPitch, sw, sh, key);
    else if (key == -1)
        ZylCopyRect8(d0, dstPitch, s0, srcPitch, dw, dh);
    else
        ZylCopyKeyed8(d0, dstPitch, s0, srcPitch, dw, dh, (BYTE)key);
}

// --- blitters (both surfaces locked, rectangles clipped) ---
void ZylBlit8to16(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode);
void ZylBlit8to24(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode);
void ZylBlit8to32(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode);
void ZylBlit16to8(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode);
void ZylBlit16to16(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode);
void ZylBlit24to24(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode);
void ZylBlit32to32(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode);
void ZylBlitConvert(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                    long key, const BLIT_PARAMS* mode);

// The plain copy that ZylBlit16to16, ZylBlit24to24 and ZylBlit32to32 make of a valid source
// of their own depth: no key, mode 0 (at 24 bits any mode), rectangles of the same size and,
// at 16 bits, the same channel widths on both sides; the rows are copied as they are. False,
// with nothing done and nothing reported, for any other blit (the blitter then does it). In
// line: a clipped true-colour sprite goes from here straight to the row copy.
inline bool ZylPlainSameDepth(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                              long key, const BLIT_PARAMS* mode)
{
    long bpp = ZylSurfaceAccess::Bpp(src);
    if (key != -1 || (mode && mode->nMode != BLIT_COPY && bpp != 24) || !ZylSameSize(D, S) ||
        !CxObject::IsValidObject(src) || (bpp == 16 && !ZylSurfaceAccess::SameChannels(src, dest)))
        return false;
    long bytes = bpp / 8;
    ptrdiff_t dstStride = (ptrdiff_t)ZylSurfaceAccess::Pitch(dest) * bytes;
    ptrdiff_t srcStride = (ptrdiff_t)ZylSurfaceAccess::Pitch(src) * bytes;
    ZylCopyRows(ZylSurfaceAccess::Pixels(dest) + D.top * dstStride + (ptrdiff_t)D.left * bytes, dstStride,
                ZylSurfaceAccess::Pixels(src) + S.top * srcStride + (ptrdiff_t)S.left * bytes, srcStride,
                (size_t)(D.right - D.left + 1) * bytes, D.bottom - D.top + 1);
    return true;
}

// Colours packed as red in bits 0-7, green 8-15, blue 16-23.
long ZylColorDistance(long a, long b);
BYTE ZylNearestPaletteIndex(const BYTE* rgb768, long color);

#endif
