// The row kernels of the true-colour blits: keyed 16- and 32-bit copies, the 16-bit keyed
// paint, the 32-bit half blend, 8 to 32 bits through a palette (on AVX-512 from a table
// held in registers), and plain copies between 16-bit layouts, 24 and 32 bits.
#include "cxsurfk.h"

#include <cstring>
#include <immintrin.h>

#include "zylvec.h"

namespace {

#define ZYL_ROW_INLINE inline __attribute__((always_inline))

// Pixels at any byte address.
ZYL_ROW_INLINE uint32_t Load16(const BYTE* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
ZYL_ROW_INLINE uint32_t Load24(const BYTE* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }
ZYL_ROW_INLINE uint32_t Load32(const BYTE* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
ZYL_ROW_INLINE void Store16(BYTE* p, uint32_t v)
{
    uint16_t w = (uint16_t)v;
    std::memcpy(p, &w, 2);
}
ZYL_ROW_INLINE void Store24(BYTE* p, uint32_t v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
}
ZYL_ROW_INLINE void Store32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }

template <int N>
ZYL_ROW_INLINE uint32_t LoadPixel(const BYTE* p)
{
    return N == 2 ? Load16(p) : N == 3 ? Load24(p) : Load32(p);
}
template <int N>
ZYL_ROW_INLINE void StorePixel(BYTE* p, uint32_t v)
{
    if (N == 2)
        Store16(p, v);
    else if (N == 3)
        Store24(p, v);
    else
        Store32(p, v);
}

// A row kernel's body (a struct with a static Run) compiled for every path: as it is, for
// SSE2 and for AVX2 (which clears the upper halves on the way out). Each body is a plain
// loop that the compiler vectorises for its target; every path gives the same pixels.
// A destination pixel is always written back, with its own value where it is to stay, so
// that the loops have no branch; rows that overlap (a surface onto itself) make the
// compiler's own overlap check take its one-at-a-time loop, which reads and writes each
// pixel in the order of the plain loop.
template <class Body, class... A>
void RunPlain(A... a)
{
    Body::Run(a...);
}
template <class Body, class... A>
__attribute__((target("sse2"))) void RunSse2(A... a)
{
    Body::Run(a...);
}
template <class Body, class... A>
__attribute__((target("avx2"))) void RunAvx2(A... a)
{
    ZylUpperGuard clean;
    Body::Run(a...);
}
template <class Body, class... A>
inline void RunOnPath(int path, A... a)
{
    if (path >= ZYL_KERNEL_AVX2)
        RunAvx2<Body>(a...);
    else if (path >= ZYL_KERNEL_SSE2)
        RunSse2<Body>(a...);
    else
        RunPlain<Body>(a...);
}

struct KeyedCopy16 {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, uint32_t key)
    {
        for (long x = 0; x < n; ++x) {
            uint32_t v = Load16(s + x * 2), o = Load16(d + x * 2);
            Store16(d + x * 2, v != key ? v : o);
        }
    }
};

struct KeyedCopy32 {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, uint32_t key)
    {
        for (long x = 0; x < n; ++x) {
            uint32_t v = Load32(s + x * 4), o = Load32(d + x * 4);
            Store32(d + x * 4, v != key ? v : o);
        }
    }
};

struct KeyedPaint16 {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, uint32_t key, uint32_t color)
    {
        for (long x = 0; x < n; ++x) {
            uint32_t v = Load16(s + x * 2), o = Load16(d + x * 2);
            Store16(d + x * 2, v != key ? color : o);
        }
    }
};

// Each channel halved on both sides and added: no sum carries into the next channel.
template <bool kKeyed>
struct Half32 {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, uint32_t key)
    {
        for (long x = 0; x < n; ++x) {
            uint32_t sv = Load32(s + x * 4), dv = Load32(d + x * 4);
            uint32_t h = (dv & 0xFF000000u) | (((sv >> 1) & 0x7F7F7Fu) + ((dv >> 1) & 0x7F7F7Fu));
            Store32(d + x * 4, (kKeyed && sv == key) ? dv : h);
        }
    }
};

// Eight pixels per step from one 8-byte read, written as four pairs; keyed, a step of key
// pixels only is skipped and a mixed one goes pixel by pixel. (Lookups do not vectorise:
// the compiler's emulated gathers are slower than these loads.)
template <bool kKeyed>
struct Palette32 {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, const uint32_t* table, uint32_t key)
    {
        uint32_t colors[256];   // a copy of its own: the stores cannot touch it
        std::memcpy(colors, table, sizeof(colors));
        long x = 0;
        for (; x + 8 <= n; x += 8) {
            uint64_t v;
            std::memcpy(&v, s + x, 8);
            if (kKeyed) {
                uint64_t opaque = ZylOpaqueBytes8(v, (BYTE)key);
                if (!opaque)
                    continue;
                if (opaque != 0x8080808080808080ULL) {
                    for (int i = 0; i < 8; ++i)
                        if (s[x + i] != key)
                            Store32(d + (x + i) * 4, colors[s[x + i]]);
                    continue;
                }
            }
            for (int i = 0; i < 8; i += 2) {
                uint64_t pair = (uint64_t)colors[(v >> (8 * i)) & 0xFF] |
                                ((uint64_t)colors[(v >> (8 * i + 8)) & 0xFF] << 32);
                std::memcpy(d + (x + i) * 4, &pair, 8);
            }
        }
        for (; x < n; ++x)
            if (!kKeyed || s[x] != key)
                Store32(d + x * 4, colors[s[x]]);
    }
};

// Sixteen lookups per step with the table held in sixteen registers: a two-table permute
// picks from each 32-entry part by the index's low five bits, and blends by bits 5, 6 and 7
// choose the part. Keyed, the pixels equal to the key are left out of the store.
template <bool kKeyed>
__attribute__((target("avx512f"), always_inline)) inline void PaletteAvx512Body(BYTE* d, const BYTE* s, long n,
                                                                                 const uint32_t* table, BYTE key,
                                                                                 long& done)
{
    __m512i t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = _mm512_loadu_si512((const void*)(table + 16 * i));
    const __m512i b5 = _mm512_set1_epi32(32), b6 = _mm512_set1_epi32(64), b7 = _mm512_set1_epi32(128);
    const __m512i k = _mm512_set1_epi32(key);
    long x = 0;
    for (; x + 16 <= n; x += 16) {
        // (The zero-masked form: the plain one trips a false warning of the 32-bit compiler.)
        __m512i idx = _mm512_maskz_cvtepu8_epi32((__mmask16)0xFFFF, _mm_loadu_si128((const __m128i*)(s + x)));
        __mmask16 m5 = _mm512_test_epi32_mask(idx, b5);
        __mmask16 m6 = _mm512_test_epi32_mask(idx, b6);
        __mmask16 m7 = _mm512_test_epi32_mask(idx, b7);
        __m512i r0 = _mm512_permutex2var_epi32(t[0], idx, t[1]);
        __m512i r1 = _mm512_permutex2var_epi32(t[2], idx, t[3]);
        __m512i r2 = _mm512_permutex2var_epi32(t[4], idx, t[5]);
        __m512i r3 = _mm512_permutex2var_epi32(t[6], idx, t[7]);
        __m512i r4 = _mm512_permutex2var_epi32(t[8], idx, t[9]);
        __m512i r5 = _mm512_permutex2var_epi32(t[10], idx, t[11]);
        __m512i r6 = _mm512_permutex2var_epi32(t[12], idx, t[13]);
        __m512i r7 = _mm512_permutex2var_epi32(t[14], idx, t[15]);
        r0 = _mm512_mask_blend_epi32(m5, r0, r1);
        r2 = _mm512_mask_blend_epi32(m5, r2, r3);
        r4 = _mm512_mask_blend_epi32(m5, r4, r5);
        r6 = _mm512_mask_blend_epi32(m5, r6, r7);
        r0 = _mm512_mask_blend_epi32(m6, r0, r2);
        r4 = _mm512_mask_blend_epi32(m6, r4, r6);
        __m512i out = _mm512_mask_blend_epi32(m7, r0, r4);
        if (kKeyed)
            _mm512_mask_storeu_epi32((void*)(d + x * 4), _mm512_cmpneq_epi32_mask(idx, k), out);
        else
            _mm512_storeu_si512((void*)(d + x * 4), out);
    }
    done = x;
}

__attribute__((target("avx512f"))) void PaletteAvx512(BYTE* d, const BYTE* s, long n, const uint32_t* table,
                                                      bool keyed, BYTE key)
{
    long x = 0;
    {
        ZylUpperGuard clean;
        if (keyed)
            PaletteAvx512Body<true>(d, s, n, table, key, x);
        else
            PaletteAvx512Body<false>(d, s, n, table, key, x);
    }
    for (; x < n; ++x)
        if (!keyed || s[x] != key)
            Store32(d + x * 4, table[s[x]]);
}

// Read as 0x00RRGGBB with the channels widened, written narrowed.
template <int SB>
ZYL_ROW_INLINE uint32_t ToRgb(uint32_t raw, const ZylConversion& c)
{
    if (SB == 4)
        return raw & 0xFFFFFFu;
    if (SB == 3)
        return raw;
    return ((raw & c.inRed) << c.inRedShift) | ((raw & c.inGreen) << c.inGreenShift) |
           ((raw & c.inBlue) << c.inBlueShift);
}
template <int DB>
ZYL_ROW_INLINE uint32_t FromRgb(uint32_t rgb, const ZylConversion& c)
{
    if (DB != 2)
        return rgb;
    return ((rgb >> c.outRedShift) & c.outRed) | ((rgb >> c.outGreenShift) & c.outGreen) |
           ((rgb >> c.outBlueShift) & c.outBlue);
}

template <int SB, int DB, bool kKeyed>
struct Convert {
    static ZYL_ROW_INLINE void Run(BYTE* d, const BYTE* s, long n, const ZylConversion* pc)
    {
        const ZylConversion c = *pc;
        for (long x = 0; x < n; ++x) {
            uint32_t raw = LoadPixel<SB>(s + x * SB);
            uint32_t out = FromRgb<DB>(ToRgb<SB>(raw, c), c);
            if (kKeyed)
                out = raw == c.key ? LoadPixel<DB>(d + x * DB) : out;
            StorePixel<DB>(d + x * DB, out);
        }
    }
};

template <int SB, int DB>
void ConvertPair(BYTE* d, const BYTE* s, long n, const ZylConversion& c, int path)
{
    if (c.keyed)
        RunOnPath<Convert<SB, DB, true>>(path, d, s, n, &c);
    else
        RunOnPath<Convert<SB, DB, false>>(path, d, s, n, &c);
}

} // namespace

void ZylCopyRowKeyed16(BYTE* dst, const BYTE* src, long count, WORD key, int path)
{
    if (!dst || !src || count <= 0)
        return;
    RunOnPath<KeyedCopy16>(path, dst, src, count, (uint32_t)key);
}

void ZylCopyRowKeyed32(BYTE* dst, const BYTE* src, long count, uint32_t key, int path)
{
    if (!dst || !src || count <= 0)
        return;
    RunOnPath<KeyedCopy32>(path, dst, src, count, key);
}

void ZylPaintRowKeyed16(BYTE* dst, const BYTE* src, long count, WORD key, WORD color, int path)
{
    if (!dst || !src || count <= 0)
        return;
    RunOnPath<KeyedPaint16>(path, dst, src, count, (uint32_t)key, (uint32_t)color);
}

void ZylHalfRow32(BYTE* dst, const BYTE* src, long count, bool keyed, uint32_t key, int path)
{
    if (!dst || !src || count <= 0)
        return;
    if (keyed)
        RunOnPath<Half32<true>>(path, dst, src, count, key);
    else
        RunOnPath<Half32<false>>(path, dst, src, count, key);
}

void ZylPaletteRow32(BYTE* dst, const BYTE* src, long count, const uint32_t* colors, bool keyed, BYTE key,
                     int path)
{
    if (!dst || !src || !colors || count <= 0)
        return;
    if (path >= ZYL_KERNEL_AVX512)
        PaletteAvx512(dst, src, count, colors, keyed, key);
    else if (keyed)
        RunOnPath<Palette32<true>>(path, dst, src, count, colors, (uint32_t)key);
    else
        RunOnPath<Palette32<false>>(path, dst, src, count, colors, (uint32_t)key);
}

bool ZylMakeConversion(const ZylView& s, const ZylView& d, long key, ZylConversion& out)
{
    auto fits = [](const ZylView& v) {
        if (v.nBpp == 24 || v.nBpp == 32)
            return true;
        return v.nBpp == 16 && v.nRed <= 8 && v.nGreen <= 8 && v.nBlue <= 8 && v.nRed + v.nGreen + v.nBlue <= 16;
    };
    if (s.nBpp == d.nBpp || !fits(s) || !fits(d))
        return false;
    ZylConversion c = {};
    c.srcBytes = (int)s.nBytes;
    c.dstBytes = (int)d.nBytes;
    // The key can match only a value the source's pixels can hold.
    uint32_t top = s.nBpp == 16 ? 0xFFFFu : s.nBpp == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    c.keyed = key != -1 && (uint32_t)key <= top && (s.nBpp == 32 || key >= 0);
    c.key = (uint32_t)key;
    if (s.nBpp == 16) {
        unsigned r = s.nRed, g = s.nGreen, b = s.nBlue;
        c.inRed = ((1u << r) - 1) << (g + b);
        c.inGreen = ((1u << g) - 1) << b;
        c.inBlue = (1u << b) - 1;
        c.inRedShift = (int)(24 - r - g - b);
        c.inGreenShift = (int)(16 - g - b);
        c.inBlueShift = (int)(8 - b);
    }
    if (d.nBpp == 16) {
        unsigned r = d.nRed, g = d.nGreen, b = d.nBlue;
        c.outRedShift = (int)(24 - r - g - b);
        c.outGreenShift = (int)(16 - g - b);
        c.outBlueShift = (int)(8 - b);
        c.outRed = ((1u << r) - 1) << (g + b);
        c.outGreen = ((1u << g) - 1) << b;
        c.outBlue = (1u << b) - 1;
    }
    out = c;
    return true;
}

void ZylConvertRow(BYTE* dst, const BYTE* src, long count, const ZylConversion& c, int path)
{
    if (!dst || !src || count <= 0)
        return;
    switch (c.srcBytes * 10 + c.dstBytes) {
    case 23: ConvertPair<2, 3>(dst, src, count, c, path); break;
    case 24: ConvertPair<2, 4>(dst, src, count, c, path); break;
    case 32: ConvertPair<3, 2>(dst, src, count, c, path); break;
    case 34: ConvertPair<3, 4>(dst, src, count, c, path); break;
    case 42: ConvertPair<4, 2>(dst, src, count, c, path); break;
    case 43: ConvertPair<4, 3>(dst, src, count, c, path); break;
    default: break;
    }
}
