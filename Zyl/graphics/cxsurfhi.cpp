// CxDrawSurface: the blitters whose source has 16, 24 or 32 bits per pixel, the general
// depth converter with its blends, and the nearest-colour search of the 16-to-8-bit blit.
#include "cxsurf.h"

#include <cstdlib>
#include <cstring>

#include "cxsurfk.h"
#include "zylcopy.h"

namespace {

inline unsigned Mask(unsigned bits) { return bits >= 8 ? 0xFFu : ((1u << bits) - 1); }

// A channel moved from one width to another.
inline unsigned Rewiden(unsigned v, unsigned from, unsigned to)
{
    return from > to ? v >> (from - to) : v << (to - from);
}

inline unsigned Widen(unsigned v, unsigned bits) { return bits >= 8 ? v : (v << (8 - bits)) & 0xFF; }
inline unsigned Narrow(unsigned v, unsigned bits) { return bits >= 8 ? v : v >> (8 - bits); }

// A 16-bit pixel of one layout repacked in another (the extra bits are dropped).
inline WORD Repack16(WORD p, const ZylView& s, const ZylView& d)
{
    unsigned r = (p >> (s.nGreen + s.nBlue)) & Mask(s.nRed);
    unsigned g = (p >> s.nBlue) & Mask(s.nGreen);
    unsigned b = p & Mask(s.nBlue);
    return (WORD)((Rewiden(r, s.nRed, d.nRed) << (d.nGreen + d.nBlue)) |
                  (Rewiden(g, s.nGreen, d.nGreen) << d.nBlue) | Rewiden(b, s.nBlue, d.nBlue));
}

inline bool SameLayout(const ZylView& s, const ZylView& d)
{
    return s.nRed == d.nRed && s.nGreen == d.nGreen && s.nBlue == d.nBlue;
}

// A pixel split into channels widened to 8 bits and its alpha (0 to 255).
struct Rgba {
    unsigned r, g, b, a;
    unsigned long raw;
};

// The alpha of a 16-bit pixel: its extra bits scaled to 0..255; a layout without extra bits
// is opaque, like a 24-bit pixel.
inline unsigned Alpha16(WORD p, const ZylView& v)
{
    unsigned used = v.nRed + v.nGreen + v.nBlue;
    if (used >= 16)
        return 255;
    unsigned extraBits = 16 - used;
    unsigned extra = (p >> used) & ((1u << extraBits) - 1);
    return extra * 255u / ((1u << extraBits) - 1);
}

inline Rgba ReadPixel(const BYTE* p, const ZylView& v)
{
    Rgba c;
    switch (v.nBytes) {
    case 2: {
        WORD w = ZylRead16(p);
        c.raw = w;
        c.r = Widen((w >> (v.nGreen + v.nBlue)) & Mask(v.nRed), v.nRed);
        c.g = Widen((w >> v.nBlue) & Mask(v.nGreen), v.nGreen);
        c.b = Widen(w & Mask(v.nBlue), v.nBlue);
        c.a = Alpha16(w, v);
        break;
    }
    case 3:
        c.raw = ZylRead24(p);
        c.r = (c.raw >> 16) & 0xFF;
        c.g = (c.raw >> 8) & 0xFF;
        c.b = c.raw & 0xFF;
        c.a = 255;
        break;
    default:
        c.raw = ZylRead32(p);
        c.r = (c.raw >> 16) & 0xFF;
        c.g = (c.raw >> 8) & 0xFF;
        c.b = c.raw & 0xFF;
        c.a = (c.raw >> 24) & 0xFF;
        break;
    }
    return c;
}

inline void WritePixel(BYTE* p, const ZylView& v, unsigned r, unsigned g, unsigned b)
{
    switch (v.nBytes) {
    case 2:
        ZylWrite16(p, (WORD)((Narrow(r, v.nRed) << (v.nGreen + v.nBlue)) |
                             (Narrow(g, v.nGreen) << v.nBlue) | Narrow(b, v.nBlue)));
        break;
    case 3:
        ZylWrite24(p, ((unsigned long)r << 16) | ((unsigned long)g << 8) | b);
        break;
    default:
        ZylWrite32(p, ((unsigned long)r << 16) | ((unsigned long)g << 8) | b);
        break;
    }
}

inline unsigned Clamp255(long v) { return v < 0 ? 0u : v > 255 ? 255u : (unsigned)v; }

} // namespace

// ---------------------------------------------------------------------------------------
// Nearest colour.

long ZylColorDistance(long a, long b)
{
    return std::labs((a & 0xFF) - (b & 0xFF)) + std::labs(((a >> 8) & 0xFF) - ((b >> 8) & 0xFF)) +
           std::labs(((a >> 16) & 0xFF) - ((b >> 16) & 0xFF));
}

BYTE ZylNearestPaletteIndex(const BYTE* rgb768, long color)
{
    if (!ZYL_CHECK(rgb768 != NULL))
        return 0;
    long best = 999999;
    BYTE result = 0;
    long r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    for (int i = 0; i < 256; ++i) {
        const BYTE* e = rgb768 + i * 3;
        long d = std::labs(e[0] - r) + std::labs(e[1] - g) + std::labs(e[2] - b);
        if (d < best) {
            best = d;
            result = (BYTE)i;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// 16 bits onto 8.

void ZylBlit16to8(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                  long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    long m = mode ? mode->nMode : BLIT_COPY;
    BYTE* pal = ZylSurfaceAccess::Palette(dest);
    if (m == BLIT_REBUILDPALETTE)
        src->BuildPalette(pal, TRUE);
    if (!ZylSameSize(D, S) || m == BLIT_HALF)
        return;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    // The search visits the whole palette: remember recent answers.
    enum { CACHE = 1024 };
    unsigned long cacheKey[CACHE];
    BYTE cacheIndex[CACHE];
    std::memset(cacheKey, 0, sizeof(cacheKey));
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        for (long x = 0; x < w; ++x) {
            WORD v = ZylRead16(srow + x * 2);
            if (key != -1 && (long)v == key)
                continue;
            unsigned slot = v & (CACHE - 1);
            if (cacheKey[slot] != (unsigned long)v + 1) {
                Rgba c = ReadPixel(srow + x * 2, s);
                cacheKey[slot] = (unsigned long)v + 1;
                cacheIndex[slot] = ZylNearestPaletteIndex(pal, (long)(c.r | (c.g << 8) | (c.b << 16)));
            }
            drow[x] = cacheIndex[slot];
        }
    }
}

// ---------------------------------------------------------------------------------------
// 16 bits onto 16.

namespace {

// The per-pixel work of the 16-to-16-bit blit, one operation per mode and key case, each
// called with (source pixel, destination pixel&) by the same-size or the scaled walker.
// The copying ones take the conversion to the destination's layout as a parameter: SameLayout16
// when the layouts agree, Repack16To otherwise.

struct SameLayout16 {
    WORD operator()(WORD v) const { return v; }
};

struct Repack16To {
    const ZylView& s;
    const ZylView& d;
    WORD operator()(WORD v) const { return Repack16(v, s, d); }
};

// Calls f with the conversion from s's layout to d's.
template <class F>
void WithConversion(const ZylView& s, const ZylView& d, F f)
{
    if (SameLayout(s, d))
        f(SameLayout16{});
    else
        f(Repack16To{s, d});
}

// Mode 0: every pixel converted; keyed: the pixels that differ from the key's low 16 bits.
template <class Conv>
struct Copy16Op {
    Conv conv;
    void operator()(WORD v, WORD& out) const { out = conv(v); }
};
template <class Conv>
struct CopyKeyed16Op {
    Conv conv;
    WORD key16;
    void operator()(WORD v, WORD& out) const
    {
        if (v != key16)
            out = conv(v);
    }
};

// Mode 2: half the converted source plus half the destination; keyed as mode 0.
template <class Conv>
struct HalfKeyed16Op {
    Conv conv;
    WORD key16;
    WORD M;
    void operator()(WORD v, WORD& out) const
    {
        if (v != key16)
            out = (WORD)(((conv(v) >> 1) & M) + ((out >> 1) & M));
    }
};
template <class Conv>
struct Half16Op {
    Conv conv;
    WORD M;
    void operator()(WORD v, WORD& out) const { out = (WORD)(((conv(v) >> 1) & M) + ((out >> 1) & M)); }
};

// Mode 18: the block's offsets added to the widened channels of every pixel that differs
// from the key's low 16 bits, each clamped to 0..255 and narrowed to the destination's widths.
struct Offset16Op {
    const ZylView& s;
    const ZylView& d;
    const BLIT_PARAMS& mode;
    WORD key16;
    void operator()(WORD v, WORD& out) const
    {
        if (v == key16)
            return;
        unsigned r = Widen((v >> (s.nGreen + s.nBlue)) & Mask(s.nRed), s.nRed);
        unsigned g = Widen((v >> s.nBlue) & Mask(s.nGreen), s.nGreen);
        unsigned b = Widen(v & Mask(s.nBlue), s.nBlue);
        r = Clamp255((long)r + mode.nRedOffset);
        g = Clamp255((long)g + mode.nGreenOffset);
        b = Clamp255((long)b + mode.nBlueOffset);
        out = (WORD)((Narrow(r, d.nRed) << (d.nGreen + d.nBlue)) | (Narrow(g, d.nGreen) << d.nBlue) |
                     Narrow(b, d.nBlue));
    }
};

// Mode 16: a pixel equal to the whole key becomes the block's colour, the others are
// converted.
template <class Conv>
struct KeyColor16Op {
    Conv conv;
    long key;
    WORD color;
    void operator()(WORD v, WORD& out) const { out = ((long)v == key) ? color : conv(v); }
};

// Mode 17: every pixel that differs from the whole key becomes the block's colour.
struct Silhouette16Op {
    long key;
    WORD color;
    void operator()(WORD v, WORD& out) const
    {
        if ((long)v != key)
            out = color;
    }
};

// Mode 2 without a key between equal layouts: the raw pixels blended, whole rows.
void HalfRaw16(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S)
{
    WORD M = ZylHalfMask(d.nRed, d.nGreen, d.nBlue);
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    for (long r = 0; r < h; ++r) {
        const WORD* __restrict sp = reinterpret_cast<const WORD*>(s.Pixel(S.left, S.top + r));
        WORD* __restrict dp = reinterpret_cast<WORD*>(d.Pixel(D.left, D.top + r));
        for (long x = 0; x < w; ++x)
            dp[x] = (WORD)(((sp[x] >> 1) & M) + ((dp[x] >> 1) & M));
    }
}

// Same size without a key: mode 0 (rows moved whole between equal layouts) and mode 2; any
// other mode draws nothing.
__attribute__((noinline)) void Blit16Plain(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S,
                                           long m)
{
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    bool same = SameLayout(s, d);
    if (m == BLIT_COPY && same)
        ZylCopyRows(d.Pixel(D.left, D.top), d.RowBytes(), s.Pixel(S.left, S.top), s.RowBytes(), (size_t)w * 2, h);
    else if (m == BLIT_COPY)
        ZylEachPixel<WORD, WORD>(s, d, D, S, Copy16Op<Repack16To>{{s, d}});
    else if (m == BLIT_HALF && same)
        HalfRaw16(s, d, D, S);
    else if (m == BLIT_HALF)
        ZylEachPixel<WORD, WORD>(s, d, D, S, Half16Op<Repack16To>{{s, d}, ZylHalfMask(d.nRed, d.nGreen, d.nBlue)});
}

// With a key, same size or scaled (Each is the walker): modes 0, 16, 17 and 18, and mode 2
// when `half` (same size only). False for any other mode.
template <class Each>
bool Blit16Keyed(const ZylView& s, const ZylView& d, long key, const BLIT_PARAMS* mode, bool half, Each each)
{
    long m = mode ? mode->nMode : BLIT_COPY;
    WORD key16 = (WORD)(key & 0xFFFF);
    WORD color = mode ? (WORD)(mode->nColor & 0xFFFF) : 0;
    switch (m) {
    case BLIT_COPY:
        WithConversion(s, d, [&](auto conv) { each(CopyKeyed16Op<decltype(conv)>{conv, key16}); });
        return true;
    case BLIT_HALF:
        if (!half)
            return false;
        WithConversion(s, d, [&](auto conv) {
            each(HalfKeyed16Op<decltype(conv)>{conv, key16, ZylHalfMask(d.nRed, d.nGreen, d.nBlue)});
        });
        return true;
    case BLIT_OFFSET:
        each(Offset16Op{s, d, *mode, key16});
        return true;
    case BLIT_KEYCOLOR:
        WithConversion(s, d, [&](auto conv) { each(KeyColor16Op<decltype(conv)>{conv, key, color}); });
        return true;
    case BLIT_SILHOUETTE:
        each(Silhouette16Op{key, color});
        return true;
    default:
        return false;
    }
}

// Same size with a key, the row kernels' cases: mode 0 between equal layouts, and mode 17
// with a key that a 16-bit pixel can equal. False for any other case.
__attribute__((noinline)) bool KeyedRows16(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S,
                                           long key, const BLIT_PARAMS* mode)
{
    long m = mode ? mode->nMode : BLIT_COPY;
    bool copy = m == BLIT_COPY && SameLayout(s, d);
    bool paint = m == BLIT_SILHOUETTE && key >= 0 && key <= 0xFFFF;
    if (!copy && !paint)
        return false;
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    int path = ZylKernelPath();
    ZylRowRuns runs = ZylRunsOf(s, d, w, h);
    WORD key16 = (WORD)(key & 0xFFFF);
    for (long r = 0; r < runs.count; ++r) {
        BYTE* drow = d.Pixel(D.left, D.top + r);
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        if (copy)
            ZylCopyRowKeyed16(drow, srow, runs.length, key16, path);
        else
            ZylPaintRowKeyed16(drow, srow, runs.length, key16, (WORD)(mode->nColor & 0xFFFF), path);
    }
    return true;
}

// Scaled with a key, mode 0 between equal layouts: the stepped pixels that differ from the
// key's low 16 bits. False for any other case.
__attribute__((noinline)) bool ScaledKeyed16(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S,
                                             long key, const BLIT_PARAMS* mode)
{
    if ((mode && mode->nMode != BLIT_COPY) || !SameLayout(s, d))
        return false;
    long dw = D.right - D.left + 1, dh = D.bottom - D.top + 1;
    long long stepX = ZylScaleStep(S.right - S.left + 1, dw);
    long long stepY = ZylScaleStep(S.bottom - S.top + 1, dh);
    ZylScaledKeyed<WORD>(d.Pixel(D.left, D.top), d.RowBytes(), s.Pixel(S.left, S.top), s.RowBytes(), dw, dh, stepX,
                         stepY, (WORD)(key & 0xFFFF));
    return true;
}

} // namespace

// Same size: modes 0 and 2 without a key; with one, modes 0, 2, 16, 17 and 18, and every
// other mode through the converter. Scaled: the stepped pixels copied without a key
// (whatever the mode); with one, modes 0, 16, 17 and 18, other modes drawing nothing.
namespace {

// ZylBlit16to16 but for a plain copy between equal layouts (out of line: the copy, which
// every 16-bit sprite takes, keeps a small frame).
__attribute__((noinline)) void Blit16to16Modes(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D,
                                               const ZylRect& S, long key, const BLIT_PARAMS* mode)
{
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    if (ZylSameSize(D, S)) {
        if (key == -1)
            Blit16Plain(s, d, D, S, mode ? mode->nMode : BLIT_COPY);
        else if (!KeyedRows16(s, d, D, S, key, mode) &&
                 !Blit16Keyed(s, d, key, mode, true,
                              [&](auto op) { ZylEachPixel<WORD, WORD>(s, d, D, S, op); }))
            ZylBlitConvert(src, dest, D, S, key, mode);
        return;
    }
    auto scaled = [&](auto op) { ZylEachScaledPixel<WORD, WORD>(s, d, D, S, op); };
    if (key == -1)
        WithConversion(s, d, [&](auto conv) { scaled(Copy16Op<decltype(conv)>{conv}); });
    else if (!ScaledKeyed16(s, d, D, S, key, mode))
        Blit16Keyed(s, d, key, mode, false, scaled);
}

} // namespace

void ZylBlit16to16(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    if (!ZylPlainSameDepth(src, dest, D, S, key, mode))
        Blit16to16Modes(src, dest, D, S, key, mode);
}

// ---------------------------------------------------------------------------------------
// 24 onto 24 and 32 onto 32 bits.

namespace {

// A blend of mode m by the row kernels, with the pair's shifts (`same32` for the 32-bit
// blitter's blends). False, with nothing drawn, for a surface onto itself with overlapping
// rectangles (the kernels read a piece of a row before they write it) and for a layout the
// kernels do not know: the per-pixel loops then draw. (Out of line: the blitters that call
// it keep their frames.)
__attribute__((noinline)) bool BlendRows(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S,
                                         long key, long m, bool same32)
{
    ZylBlend blend;
    int path = ZylKernelPath();
    if (same32 && m == BLIT_ALPHA_BOTH && !ZylWideBlends(path))
        return false;
    if (ZylRectsOverlap(s, S, d, D) || !ZylMakeBlend(s, d, m, key, same32, blend))
        return false;
    ZylRowRuns runs = ZylRunsOf(s, d, D.right - D.left + 1, D.bottom - D.top + 1);
    ZylBlendRows(d.Pixel(D.left, D.top), d.RowBytes(), s.Pixel(S.left, S.top), s.RowBytes(), runs.length, runs.count,
                 blend, path);
    return true;
}

// The 32-bit alpha blends (modes 3 to 5, M), per pixel in double precision; pixels equal to
// the key (when there is one) are skipped, and so are those of source alpha 0 in modes 3
// and 5. Each channel is truncated; the destination keeps its alpha byte. The weights of
// each alpha value come from a table (the same quotients as computed in place).
template <long M>
void AlphaBlend32PerPixel(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, long key)
{
    double weight[256], rest[256];
    for (int i = 0; i < 256; ++i) {
        weight[i] = i / 255.0;
        rest[i] = 1.0 - weight[i];
    }
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    const unsigned long k = (unsigned long)key;
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        for (long x = 0; x < w; ++x) {
            unsigned long sv = ZylRead32(srow + x * 4);
            if (key != -1 && sv == k)
                continue;
            unsigned sa = (sv >> 24) & 0xFF;
            if (M != BLIT_ALPHA_DEST && sa == 0)
                continue;
            BYTE* dp = drow + x * 4;
            unsigned long dv = ZylRead32(dp);
            unsigned da = (dv >> 24) & 0xFF;
            double a = weight[sa], b = weight[da];
            unsigned long out = dv & 0xFF000000UL;
            for (int shift = 0; shift <= 16; shift += 8) {
                unsigned sc = (sv >> shift) & 0xFF, dc = (dv >> shift) & 0xFF;
                double v;
                if (M == BLIT_ALPHA_SOURCE)
                    v = sc * a + dc * rest[sa];
                else if (M == BLIT_ALPHA_DEST)
                    v = sc * rest[da] + dc * b;
                else
                    v = sc * a / (a + b) + dc * b / (a + b);
                out |= (unsigned long)((unsigned)v & 0xFF) << shift;
            }
            ZylWrite32(dp, out);
        }
    }
}

// The row kernels give the same pixels; a surface blitted onto itself with overlapping
// rectangles takes the loop above, pixel by pixel in the order it reads and writes them.
// The blend weighted by both alphas keeps the loop but on the widest kernels: the others
// settle the channels whose exact quotient is whole by dividing again in doubles, and on
// sprites of mixed alpha that made them slower than the loop.
template <long M>
void AlphaBlend32(const ZylView& s, const ZylView& d, const ZylRect& D, const ZylRect& S, long key)
{
    if (!BlendRows(s, d, D, S, key, M, true))
        AlphaBlend32PerPixel<M>(s, d, D, S, key);
}

// One body for the blits between two surfaces of the same true-colour depth (N bytes per
// pixel): rows copied whole without a key, keyed pixels copied whole with one, and at 32
// bits the half and alpha blends. 24 bits know only the copy: their mode is ignored.
// The keyed copies and the blends (out of line: the plain copy keeps a small frame).
template <int N>
__attribute__((noinline)) void SameTrueColorModes(const ZylView& s, const ZylView& d, const ZylRect& D,
                                                  const ZylRect& S, long key, long m)
{
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    if constexpr (N == 3) {
        // With a key: a pixel never equals a key wider than 24 bits.
        const unsigned long k = (unsigned long)key;
        for (long r = 0; r < h; ++r) {
            const BYTE* srow = s.Pixel(S.left, S.top + r);
            BYTE* drow = d.Pixel(D.left, D.top + r);
            for (long x = 0; x < w; ++x)
                if (ZylRead24(srow + x * 3) != k)
                    std::memcpy(drow + x * 3, srow + x * 3, 3);
        }
    } else {
        switch (m) {
        case BLIT_ALPHA_SOURCE: return AlphaBlend32<BLIT_ALPHA_SOURCE>(s, d, D, S, key);
        case BLIT_ALPHA_DEST: return AlphaBlend32<BLIT_ALPHA_DEST>(s, d, D, S, key);
        case BLIT_ALPHA_BOTH: return AlphaBlend32<BLIT_ALPHA_BOTH>(s, d, D, S, key);
        case BLIT_COPY:
        case BLIT_HALF: break;
        default: return;   // not a mode of this pair: nothing drawn
        }
        int path = ZylKernelPath();
        ZylRowRuns runs = ZylRunsOf(s, d, w, h);
        for (long r = 0; r < runs.count; ++r) {
            BYTE* drow = d.Pixel(D.left, D.top + r);
            const BYTE* srow = s.Pixel(S.left, S.top + r);
            if (m == BLIT_HALF)
                ZylHalfRow32(drow, srow, runs.length, key != -1, (uint32_t)key, path);
            else
                ZylCopyRowKeyed32(drow, srow, runs.length, (uint32_t)key, path);
        }
    }
}

template <int N>
void BlitSameTrueColor(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                       long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    if (!ZYL_CHECK(ZylSameSize(D, S)))
        return;
    if (ZylPlainSameDepth(src, dest, D, S, key, mode))
        return;
    const long m = (N == 4 && mode) ? mode->nMode : BLIT_COPY;
    SameTrueColorModes<N>(ZylSurfaceAccess::View(src), ZylSurfaceAccess::View(dest), D, S, key, m);
}

} // namespace

void ZylBlit24to24(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    BlitSameTrueColor<3>(src, dest, D, S, key, mode);
}

void ZylBlit32to32(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    BlitSameTrueColor<4>(src, dest, D, S, key, mode);
}

// ---------------------------------------------------------------------------------------
// The general converter: every other pair of depths, and the alpha and half blends.

void ZylBlitConvert(CxDrawSurface* src, CxDrawSurface* dest, const ZylRect& D, const ZylRect& S,
                    long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    if (!ZYL_CHECK(ZylSameSize(D, S)))
        return;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    if (s.nBytes < 2 || d.nBytes < 2)
        return;
    long m = mode ? mode->nMode : BLIT_COPY;
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    ZylConversion conv;
    if (m == BLIT_COPY && ZylMakeConversion(s, d, key, conv)) {
        // A plain copy: a row kernel with the pair's shifts.
        int path = ZylKernelPath();
        ZylRowRuns runs = ZylRunsOf(s, d, w, h);
        for (long r = 0; r < runs.count; ++r)
            ZylConvertRow(d.Pixel(D.left, D.top + r), s.Pixel(S.left, S.top + r), runs.length, conv, path);
        return;
    }
    if (m != BLIT_COPY && BlendRows(s, d, D, S, key, m, false))
        return;
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        for (long x = 0; x < w; ++x) {
            Rgba c = ReadPixel(srow + x * s.nBytes, s);
            if (key != -1 && (long)c.raw == key)
                continue;
            BYTE* dp = drow + x * d.nBytes;
            if (m != BLIT_COPY) {
                Rgba t = ReadPixel(dp, d);
                double ws, wd;
                if (m == BLIT_ALPHA_SOURCE) {
                    ws = c.a / 255.0;
                    wd = 1.0 - ws;
                } else if (m == BLIT_ALPHA_DEST) {
                    wd = t.a / 255.0;
                    ws = 1.0 - wd;
                } else if (m == BLIT_ALPHA_BOTH) {
                    double a = c.a / 255.0, b = t.a / 255.0;
                    if (c.a == 0 && t.a == 0) {
                        ws = wd = 0.5;
                    } else {
                        ws = a / (a + b);
                        wd = b / (a + b);
                    }
                } else {
                    ws = wd = 0.5;
                }
                c.r = (unsigned)(c.r * ws + t.r * wd);
                c.g = (unsigned)(c.g * ws + t.g * wd);
                c.b = (unsigned)(c.b * ws + t.b * wd);
            }
            WritePixel(dp, d, c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
        }
    }
}
