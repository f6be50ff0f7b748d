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

void ZylBlit16to8(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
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

void ZylBlit16to16(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    long m = mode ? mode->nMode : BLIT_COPY;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    bool same = SameLayout(s, d);
    bool hasKey = key != -1;
    WORD key16 = (WORD)(key & 0xFFFF);
    WORD color = mode ? (WORD)(mode->nColor & 0xFFFF) : 0;
    long dw = D.right - D.left + 1, dh = D.bottom - D.top + 1;
    auto conv = [&](WORD v) -> WORD { return same ? v : Repack16(v, s, d); };
    auto offset = [&](WORD v) -> WORD {
        unsigned r = Widen((v >> (s.nGreen + s.nBlue)) & Mask(s.nRed), s.nRed);
        unsigned g = Widen((v >> s.nBlue) & Mask(s.nGreen), s.nGreen);
        unsigned b = Widen(v & Mask(s.nBlue), s.nBlue);
        r = Clamp255((long)r + mode->nRedOffset);
        g = Clamp255((long)g + mode->nGreenOffset);
        b = Clamp255((long)b + mode->nBlueOffset);
        return (WORD)((Narrow(r, d.nRed) << (d.nGreen + d.nBlue)) | (Narrow(g, d.nGreen) << d.nBlue) |
                      Narrow(b, d.nBlue));
    };

    if (ZylSameSize(D, S)) {
        // Without a key only the copy and the half blend draw.
        if (!hasKey && m != BLIT_COPY && m != BLIT_HALF)
            return;
        if (hasKey && m != BLIT_COPY && m != BLIT_HALF && m != BLIT_KEYCOLOR && m != BLIT_SILHOUETTE &&
            m != BLIT_OFFSET) {
            ZylBlitConvert(src, dest, D, S, key, mode);
            return;
        }
        if (m == BLIT_COPY && !hasKey && same) {
            ZylCopyRows(d.Pixel(D.left, D.top), d.RowBytes(), s.Pixel(S.left, S.top), s.RowBytes(),
                        (size_t)dw * 2, dh);
            return;
        }
        WORD M = ZylHalfMask(d.nRed, d.nGreen, d.nBlue);
        for (long r = 0; r < dh; ++r) {
            const WORD* srow = reinterpret_cast<const WORD*>(s.Pixel(S.left, S.top + r));
            WORD* drow = reinterpret_cast<WORD*>(d.Pixel(D.left, D.top + r));
            switch (m) {
            case BLIT_COPY:
                for (long x = 0; x < dw; ++x)
                    if (!hasKey || srow[x] != key16)
                        drow[x] = conv(srow[x]);
                break;
            case BLIT_HALF:
                if (!hasKey && same) {
                    const WORD* __restrict sp = srow;
                    WORD* __restrict dp = drow;
                    for (long x = 0; x < dw; ++x)
                        dp[x] = (WORD)(((sp[x] >> 1) & M) + ((dp[x] >> 1) & M));
                    break;
                }
                for (long x = 0; x < dw; ++x)
                    if (!hasKey || srow[x] != key16)
                        drow[x] = (WORD)(((conv(srow[x]) >> 1) & M) + ((drow[x] >> 1) & M));
                break;
            case BLIT_OFFSET:
                for (long x = 0; x < dw; ++x)
                    if (!hasKey || srow[x] != key16)
                        drow[x] = offset(srow[x]);
                break;
            case BLIT_KEYCOLOR:
                for (long x = 0; x < dw; ++x)
                    drow[x] = (hasKey && (long)srow[x] == key) ? color : conv(srow[x]);
                break;
            case BLIT_SILHOUETTE:
                for (long x = 0; x < dw; ++x)
                    if (!hasKey || (long)srow[x] != key)
                        drow[x] = color;
                break;
            default:
                return;   // not a mode of this pair: nothing drawn
            }
        }
        return;
    }

    // Scaled.
    if (hasKey && m != BLIT_COPY && m != BLIT_KEYCOLOR && m != BLIT_SILHOUETTE && m != BLIT_OFFSET)
        return;
    long long stepX = ZylScaleStep(S.right - S.left + 1, dw);
    long long stepY = ZylScaleStep(S.bottom - S.top + 1, dh);
    long long accY = 0;
    for (long r = 0; r < dh; ++r, accY += stepY) {
        const WORD* srow = reinterpret_cast<const WORD*>(s.Pixel(S.left, S.top + (long)(accY >> 16)));
        WORD* drow = reinterpret_cast<WORD*>(d.Pixel(D.left, D.top + r));
        long long accX = 0;
        for (long x = 0; x < dw; ++x, accX += stepX) {
            WORD v = srow[accX >> 16];
            switch (hasKey ? m : BLIT_COPY) {
            case BLIT_OFFSET:
                if (!hasKey || v != key16)
                    drow[x] = offset(v);
                break;
            case BLIT_KEYCOLOR:
                drow[x] = (hasKey && (long)v == key) ? color : conv(v);
                break;
            case BLIT_SILHOUETTE:
                if (!hasKey || (long)v != key)
                    drow[x] = color;
                break;
            default:   // mode 0, and without a key every other mode: the stepped pixels
                if (!hasKey || v != key16)
                    drow[x] = conv(v);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// 24 onto 24 and 32 onto 32 bits.

namespace {

// One body for the blits between two surfaces of the same true-colour depth (N bytes per
// pixel): rows copied whole without a key, keyed pixels copied whole with one, and at 32
// bits the half and alpha blends. 24 bits know only the copy: their mode is ignored.
template <int N>
void BlitSameTrueColor(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
                       long key, const BLIT_PARAMS* mode)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(src)))
        return;
    if (!ZYL_CHECK(ZylSameSize(D, S)))
        return;
    ZylView s = ZylSurfaceAccess::View(src);
    ZylView d = ZylSurfaceAccess::View(dest);
    const long m = (N == 4 && mode) ? mode->nMode : BLIT_COPY;
    long w = D.right - D.left + 1, h = D.bottom - D.top + 1;
    if (m == BLIT_COPY && key == -1) {
        ZylCopyRows(d.Pixel(D.left, D.top), d.RowBytes(), s.Pixel(S.left, S.top), s.RowBytes(),
                    (size_t)w * N, h);
        return;
    }
    if (m != BLIT_COPY && (m < BLIT_HALF || m > BLIT_ALPHA_BOTH))
        return;   // not a mode of this pair: nothing drawn
    const unsigned long k = (unsigned long)key;   // a 24-bit pixel never equals a wider key
    for (long r = 0; r < h; ++r) {
        const BYTE* srow = s.Pixel(S.left, S.top + r);
        BYTE* drow = d.Pixel(D.left, D.top + r);
        for (long x = 0; x < w; ++x) {
            const BYTE* sp = srow + x * N;
            BYTE* dp = drow + x * N;
            unsigned long sv = ZylReadPixel(sp, N);
            if (key != -1 && sv == k)
                continue;
            if (m == BLIT_COPY) {
                std::memcpy(dp, sp, N);
                continue;
            }
            if constexpr (N == 4) {
                unsigned long dv = ZylRead32(dp);
                unsigned sa = (sv >> 24) & 0xFF, da = (dv >> 24) & 0xFF;
                if ((m == BLIT_ALPHA_SOURCE || m == BLIT_ALPHA_BOTH) && sa == 0)
                    continue;
                unsigned long out = dv & 0xFF000000UL;   // the destination keeps its alpha
                for (int shift = 0; shift <= 16; shift += 8) {
                    unsigned sc = (sv >> shift) & 0xFF, dc = (dv >> shift) & 0xFF;
                    unsigned c;
                    if (m == BLIT_HALF) {
                        c = (sc >> 1) + (dc >> 1);
                    } else {
                        double a = sa / 255.0, b = da / 255.0;
                        double v;
                        if (m == BLIT_ALPHA_SOURCE)
                            v = sc * a + dc * (1.0 - a);
                        else if (m == BLIT_ALPHA_DEST)
                            v = sc * (1.0 - b) + dc * b;
                        else
                            v = sc * a / (a + b) + dc * b / (a + b);
                        c = (unsigned)v;
                    }
                    out |= (unsigned long)(c & 0xFF) << shift;
                }
                ZylWrite32(dp, out);
            }
        }
    }
}

} // namespace

void ZylBlit24to24(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    BlitSameTrueColor<3>(src, dest, D, S, key, mode);
}

void ZylBlit32to32(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
                   long key, const BLIT_PARAMS* mode)
{
    BlitSameTrueColor<4>(src, dest, D, S, key, mode);
}

// ---------------------------------------------------------------------------------------
// The general converter: every other pair of depths, and the alpha and half blends.

void ZylBlitConvert(CxDrawSurface* src, CxDrawSurface* dest, const CxRect& D, const CxRect& S,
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
