// The per-pixel blends of the true-colour blits as row kernels: weighted by the source's
// alpha, by the destination's, by both, and half and half, between 16-bit pixels of any
// layout that fits the word, 24- and 32-bit ones.
//
// The blends are defined in double precision: with a = alpha / 255.0, each channel is the
// truncation of a sum of products of the two channels with weights (a, 1 - a; or a / (a + b)
// and b / (a + b)). The kernels give exactly those results, for every input, without the
// doubles for nearly every channel:
//  - The exact value of the sum is a quotient N / D of integers (D = 255, or the sum of the
//    two alphas), and the doubles compute it with an error far below 1 / 510, the least
//    distance from a quotient that is not whole to the next integer. So where N / D is not
//    whole, the truncation of the doubles is the integer quotient, which the kernels compute
//    in integers (and for the sum of the alphas as a product with a single-precision
//    reciprocal, corrected by the remainder).
//  - Where it is whole the doubles may fall just below it (never above), unless the weights
//    are exact there (0 and 1, or 0.5 and 0.5). In the modes weighted by one alpha, the
//    inputs where they do are a set made once from the doubles themselves (ZylShortfalls),
//    and the kernels take 1 off there. In the mode weighted by both the channels are
//    computed again in doubles, the same operations in the same order (this file is compiled
//    without contraction into fused multiply-adds; the one fused operation written out
//    corrects the weights alpha / 255 to the division's own results).
// The plain and SSE2 paths blend pixel by pixel; AVX2 eight pixels at a time; AVX-512 (with
// its byte and word instructions) sixteen for 32-bit sources onto 32, 24 and 16 bits in the
// modes weighted by one alpha, in integers, listing the few pixels that the doubles decide
// for a second pass in doubles. The test of the blends' recording runs every alpha and
// channel pair the arithmetic can tell apart through every path.
#include "cxsurfk.h"

#include <cstring>
#include <immintrin.h>

#include "zylvec.h"

namespace {

#define ZYL_BLEND_INLINE inline __attribute__((always_inline))

// The weights of each alpha value: a / 255 and 1 - that, as the blends define them.
struct Weights {
    double weight[256], rest[256];
    constexpr Weights() : weight(), rest()
    {
        for (int i = 0; i < 256; ++i) {
            weight[i] = i / 255.0;
            rest[i] = 1.0 - weight[i];
        }
    }
};
constexpr Weights g_weights;   // (computed as the library computes them: correctly rounded)

// One channel of a blend in double precision, as defined.
ZYL_BLEND_INLINE unsigned Reference(int form, unsigned sc, unsigned dc, unsigned sa, unsigned da)
{
    const Weights& w = g_weights;
    double v;
    switch (form) {
    case ZYL_BLEND_SOURCE:
        v = sc * w.weight[sa] + dc * w.rest[sa];
        break;
    case ZYL_BLEND_DEST:
        v = sc * w.rest[da] + dc * w.weight[da];
        break;
    case ZYL_BLEND_BOTH32: {
        double a = w.weight[sa], b = w.weight[da];
        v = sc * a / (a + b) + dc * b / (a + b);
        break;
    }
    case ZYL_BLEND_BOTH: {
        double ws = 0.5, wd = 0.5;
        if (sa != 0 || da != 0) {
            double a = w.weight[sa], b = w.weight[da];
            ws = a / (a + b);
            wd = b / (a + b);
        }
        v = sc * ws + dc * wd;
        break;
    }
    default:
        v = sc * 0.5 + dc * 0.5;
        break;
    }
    return (unsigned)v & 0xFF;
}

} // namespace

// The channels of a blend weighted by one alpha whose sum in doubles falls just below its
// whole quotient (so that the truncation gives one less): a set of (alpha, source channel,
// destination channel), the alpha being the one the mode reads. Made once from Reference
// itself, for every whole quotient of every alpha but 0 and 255 (whose weights are exact):
// with g the common divisor of the alpha and 255, a quotient is whole exactly where the two
// channels agree modulo 255 / g. (Some twelve thousand of the sixteen million inputs.)
struct ZylShortfalls {
    enum { SLOTS = 1 << 15 };
    uint32_t equal[256 * 256 / 32];   // equal channels (the common case), a bit by alpha and channel
    uint32_t slot[SLOTS];             // the others: the key plus 1; 0: empty
    uint32_t codes[16];               // by alpha, 2 bits: 1 equal channels fall short somewhere, 2 others do

    static uint32_t Key(unsigned alpha, unsigned sc, unsigned dc) { return ((alpha << 16) | (sc << 8) | dc) + 1; }
    static unsigned Home(uint32_t key) { return (unsigned)((key * 2654435761u) >> 17) & (SLOTS - 1); }

    explicit ZylShortfalls(int form) : equal(), slot(), codes()
    {
        for (unsigned alpha = 1; alpha < 255; ++alpha) {
            unsigned g = alpha, r = 255;
            while (r) {
                unsigned t = g % r;
                g = r;
                r = t;
            }
            unsigned step = 255 / g;
            unsigned a = form == ZYL_BLEND_SOURCE ? alpha : 255 - alpha;   // the source's weight
            for (unsigned sc = 0; sc < 256; ++sc)
                for (unsigned dc = sc % step; dc < 256; dc += step) {
                    unsigned n = sc * a + dc * (255 - a);
                    if (Reference(form, sc, dc, alpha, alpha) == n / 255)
                        continue;
                    codes[alpha / 16] |= (sc == dc ? 1u : 2u) << (alpha % 16 * 2);
                    if (sc == dc)
                        equal[(alpha * 256 + sc) / 32] |= 1u << (sc % 32);
                    else
                        Insert(Key(alpha, sc, dc));
                }
        }
    }
    void Insert(uint32_t key)
    {
        unsigned h = Home(key);
        while (slot[h] != 0)
            h = (h + 1) & (SLOTS - 1);
        slot[h] = key;
    }
    bool Has(unsigned alpha, unsigned sc, unsigned dc) const
    {
        if (sc == dc)
            return (equal[(alpha * 256 + sc) / 32] >> (sc % 32)) & 1;
        uint32_t key = Key(alpha, sc, dc);
        for (unsigned h = Home(key);; h = (h + 1) & (SLOTS - 1)) {
            if (slot[h] == key)
                return true;
            if (slot[h] == 0)
                return false;
        }
    }
};

namespace {

// Pixels at any byte address, of N bytes.
template <int N>
ZYL_BLEND_INLINE uint32_t LoadPixel(const BYTE* p)
{
    return (uint32_t)ZylReadPixel(p, N);
}
template <int N>
ZYL_BLEND_INLINE void StorePixel(BYTE* p, uint32_t v)
{
    ZylWritePixel(p, N, v);
}

ZYL_BLEND_INLINE unsigned Channel(uint32_t v, const ZylBlendSide& f, int k)
{
    return ((v >> f.pos[k]) & f.mask[k]) << f.widen[k];
}
ZYL_BLEND_INLINE unsigned Alpha(uint32_t v, const ZylBlendSide& f)
{
    return ((v >> f.alphaPos) & f.alphaMask) * f.alphaMul + f.alphaAdd;
}

// The pixel written: the channels narrowed to the destination's layout; 32 onto 32 bits keeps
// the destination's alpha byte, any other pair writes the extra bits as 0.
template <bool KEEP>
ZYL_BLEND_INLINE uint32_t Pack(const unsigned r[3], uint32_t dv, const ZylBlendSide& f)
{
    uint32_t out = KEEP ? (dv & 0xFF000000u) : 0;
    for (int k = 0; k < 3; ++k)
        out |= (r[k] >> f.widen[k]) << f.pos[k];
    return out;
}

// One channel in integers; `again` gains 1 where the doubles must decide.
template <int FORM>
ZYL_BLEND_INLINE unsigned Blend(unsigned sc, unsigned dc, unsigned sa, unsigned da, float rcp, unsigned& again)
{
    if (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST) {
        unsigned a = FORM == ZYL_BLEND_SOURCE ? sa : 255 - da;
        unsigned n = sc * a + dc * (255 - a);
        unsigned q = (n * 0x8081u) >> 23;   // n / 255 for every n up to 255 * 255
        again |= (unsigned)(n == q * 255 && a != 0 && a != 255);
        return q;
    }
    if (FORM == ZYL_BLEND_BOTH || FORM == ZYL_BLEND_BOTH32) {
        int d = (int)(sa + da);
        int n = (int)(sc * sa + dc * da);
        int q = (int)((float)n * rcp);   // the quotient or one less
        int rem = n - q * d;
        q += (int)(rem >= d);
        bool whole = rem == 0 || rem == d;
        if (FORM == ZYL_BLEND_BOTH) {
            // Both alphas 0: half and half; one alpha 0 or both equal: exact weights.
            again |= (unsigned)(whole && sa != 0 && da != 0 && sa != da);
            return d == 0 ? (sc + dc) >> 1 : (unsigned)q;
        }
        // Equal alphas of 255 have the exact weights 0.5; every other whole quotient is
        // decided again (a destination alpha of 0 makes every quotient whole: the source's).
        again |= (unsigned)(whole && !(sa == 255 && da == 255));
        return (unsigned)q;
    }
    return (sc + dc) >> 1;
}

// The pixels whose channels the doubles decide, computed again from the source (which the
// kernel has not written: the blits hand overlapping rectangles to the plain path) and the
// destination's pixel from before.
template <int SB, int DB, int FORM, bool KEEP>
ZYL_BLEND_INLINE void Decide(BYTE* d, const BYTE* s, long count, const uint32_t* before, const uint8_t* again,
                             const ZylBlend& b)
{
    for (long i = 0; i < count; ++i) {
        if (!again[i])
            continue;
        uint32_t sv = LoadPixel<SB>(s + i * SB), dv = before[i];
        unsigned sa = Alpha(sv, b.src), da = Alpha(dv, b.dst), r[3];
        for (int k = 0; k < 3; ++k) {
            unsigned sc = Channel(sv, b.src, k), dc = Channel(dv, b.dst, k);
            r[k] = Reference(FORM, sc, dc, sa, da);
        }
        StorePixel<DB>(d + i * DB, Pack<KEEP>(r, dv, b.dst));
    }
}

// A row in pieces: each piece blended in integers in one loop without branches (which the
// compiler vectorises for its target), keeping the destination's pixels from before and
// which pixels the doubles decide; then those pixels.
template <int SB, int DB, int FORM, bool KEYED, bool KEEP>
struct BlendRow {
    static ZYL_BLEND_INLINE void Run(BYTE* d, const BYTE* s, long n, const ZylBlend* pb)
    {
        const ZylBlend b = *pb;
        enum { PIECE = 128 };
        uint32_t before[PIECE];
        uint8_t again[PIECE];
        for (long x0 = 0; x0 < n; x0 += PIECE) {
            long m = n - x0 < PIECE ? n - x0 : (long)PIECE;
            BYTE* dp = d + x0 * DB;
            const BYTE* sp = s + x0 * SB;
            unsigned any = 0;
            for (long i = 0; i < m; ++i) {
                uint32_t sv = LoadPixel<SB>(sp + i * SB), dv = LoadPixel<DB>(dp + i * DB);
                unsigned sa = Alpha(sv, b.src), da = Alpha(dv, b.dst);
                float rcp = 0;
                if (FORM == ZYL_BLEND_BOTH || FORM == ZYL_BLEND_BOTH32)
                    rcp = 1.0f / (float)(sa + da + (sa + da == 0));
                unsigned more = 0, r[3];
                for (int k = 0; k < 3; ++k)
                    r[k] = Blend<FORM>(Channel(sv, b.src, k), Channel(dv, b.dst, k), sa, da, rcp, more);
                uint32_t out = Pack<KEEP>(r, dv, b.dst);
                // 32 onto 32 bits draws nothing where the source's alpha is 0 in the modes
                // that weigh by it.
                bool keep = (KEYED && sv == b.key) ||
                            (KEEP && (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_BOTH32) && sa == 0);
                more = keep ? 0 : more;
                before[i] = dv;
                again[i] = (uint8_t)more;
                any |= more;
                StorePixel<DB>(dp + i * DB, keep ? dv : out);
            }
            if (any)
                Decide<SB, DB, FORM, KEEP>(dp, sp, m, before, again, b);
        }
    }
};

// --- AVX2: eight pixels per step ---------------------------------------------------------

#define ZYL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight pixels into the 32-bit lanes, and back. 24-bit pixels read 8 bytes past the eighth
// pixel: the caller keeps 11 pixels of room.
template <int N>
ZYL_AVX2 __m256i Load8(const BYTE* p)
{
    if (N == 4)
        return _mm256_loadu_si256((const __m256i*)p);
    if (N == 2)
        return _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)p));
    __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)p),
                                            _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                                   3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}
template <int N>
ZYL_AVX2 void Store8(BYTE* p, __m256i v)
{
    if (N == 4) {
        _mm256_storeu_si256((__m256i*)p, v);
    } else if (N == 2) {
        __m256i w = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
        _mm_storeu_si128((__m128i*)p, _mm256_castsi256_si128(w));
    } else {
        __m256i w = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                                            1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        w = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm_storeu_si128((__m128i*)p, _mm256_castsi256_si128(w));
        _mm_storel_epi64((__m128i*)(p + 16), _mm256_extracti128_si256(w, 1));
    }
}

// A side's shifts and masks in registers.
struct Side8 {
    __m128i pos[3], widen[3], alphaPos;
    __m256i mask[3], alphaMask, alphaMul, alphaAdd;
};
ZYL_AVX2 Side8 MakeSide8(const ZylBlendSide& f)
{
    Side8 v;
    for (int k = 0; k < 3; ++k) {
        v.pos[k] = _mm_cvtsi32_si128(f.pos[k]);
        v.widen[k] = _mm_cvtsi32_si128(f.widen[k]);
        v.mask[k] = _mm256_set1_epi32((int)f.mask[k]);
    }
    v.alphaPos = _mm_cvtsi32_si128(f.alphaPos);
    v.alphaMask = _mm256_set1_epi32((int)f.alphaMask);
    v.alphaMul = _mm256_set1_epi32((int)f.alphaMul);
    v.alphaAdd = _mm256_set1_epi32((int)f.alphaAdd);
    return v;
}
ZYL_AVX2 __m256i Channel8(__m256i v, const Side8& f, int k)
{
    return _mm256_sll_epi32(_mm256_and_si256(_mm256_srl_epi32(v, f.pos[k]), f.mask[k]), f.widen[k]);
}
ZYL_AVX2 __m256i Alpha8(__m256i v, const Side8& f)
{
    __m256i a = _mm256_and_si256(_mm256_srl_epi32(v, f.alphaPos), f.alphaMask);
    return _mm256_add_epi32(_mm256_mullo_epi32(a, f.alphaMul), f.alphaAdd);
}

// The weights of eight pixels in doubles (two registers of four), computed as Reference
// computes them: x and y weigh the source's and the destination's channel, and the 32-bit
// blend weighted by both divides each product by z.
struct Weights8 {
    __m256d x[2], y[2], z[2];
};
template <int FORM>
ZYL_AVX2 Weights8 MakeWeights8(__m256i sa, __m256i da, bool noDest = false)
{
    const __m256d one = _mm256_set1_pd(1.0), full = _mm256_set1_pd(255.0), none = _mm256_setzero_pd();
    Weights8 w;
    for (int h = 0; h < 2; ++h) {
        __m128i s4 = h ? _mm256_extracti128_si256(sa, 1) : _mm256_castsi256_si128(sa);
        __m128i d4 = h ? _mm256_extracti128_si256(da, 1) : _mm256_castsi256_si128(da);
        __m256d a = FORM == ZYL_BLEND_DEST ? none : _mm256_div_pd(_mm256_cvtepi32_pd(s4), full);
        __m256d b = FORM == ZYL_BLEND_SOURCE || noDest ? none : _mm256_div_pd(_mm256_cvtepi32_pd(d4), full);
        if (FORM == ZYL_BLEND_SOURCE) {
            w.x[h] = a;
            w.y[h] = _mm256_sub_pd(one, a);
        } else if (FORM == ZYL_BLEND_DEST) {
            w.x[h] = _mm256_sub_pd(one, b);
            w.y[h] = b;
        } else if (FORM == ZYL_BLEND_BOTH32) {
            w.x[h] = a;
            w.y[h] = b;
            w.z[h] = _mm256_add_pd(a, b);
        } else {
            __m256d sum = _mm256_add_pd(a, b);
            w.x[h] = _mm256_div_pd(a, sum);
            w.y[h] = _mm256_div_pd(b, sum);
        }
    }
    return w;
}
// Eight channels in doubles, the operations of Reference in its order (the lanes whose
// weights are not defined, both alphas 0, are not used).
// With `noDest` (the 32-bit blend weighted by both, where every destination alpha is 0) the
// destination's term is +0 and the sum of the weights is the source's: the sum is then
// (s x a) / a, one division for two.
template <int FORM>
ZYL_AVX2 __m256i Reference8(__m256i sc, __m256i dc, const Weights8& w, bool noDest = false)
{
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        __m256d s = _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(sc, 1) : _mm256_castsi256_si128(sc));
        __m256d d = _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(dc, 1) : _mm256_castsi256_si128(dc));
        __m256d v;
        if (FORM == ZYL_BLEND_BOTH32 && noDest)
            v = _mm256_div_pd(_mm256_mul_pd(s, w.x[h]), w.x[h]);
        else if (FORM == ZYL_BLEND_BOTH32)
            v = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(s, w.x[h]), w.z[h]),
                              _mm256_div_pd(_mm256_mul_pd(d, w.y[h]), w.z[h]));
        else
            v = _mm256_add_pd(_mm256_mul_pd(s, w.x[h]), _mm256_mul_pd(d, w.y[h]));
        half[h] = _mm256_cvttpd_epi32(v);
    }
    return _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(half[0]), half[1], 1),
                            _mm256_set1_epi32(255));
}

// The quotients of eight channels (32-bit lanes) weighted by one alpha, less 1 where the
// flagged ones are shortfalls.
ZYL_AVX2 __m256i Shortfall8(__m256i q, __m256i sc, __m256i dc, __m256i alpha, __m256i flag, const ZylBlend& b)
{
    __m256i same = _mm256_and_si256(flag, _mm256_cmpeq_epi32(sc, dc));
    if (!_mm256_testz_si256(same, same)) {
        // Equal channels (the common case): from the bits of the set, looked up together.
        __m256i at32 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(alpha, 8), sc), 5);
        __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int*)b.shortfalls->equal, at32, same, 4);
        __m256i bit = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_and_si256(sc, _mm256_set1_epi32(31))),
                                       _mm256_set1_epi32(1));
        q = _mm256_sub_epi32(q, _mm256_and_si256(bit, same));
        flag = _mm256_andnot_si256(same, flag);
    }
    int bits = _mm256_movemask_ps(_mm256_castsi256_ps(flag));
    if (!bits)
        return q;
    alignas(32) uint32_t qs[8], s8[8], d8[8], a8[8];
    _mm256_store_si256((__m256i*)qs, q);
    _mm256_store_si256((__m256i*)s8, sc);
    _mm256_store_si256((__m256i*)d8, dc);
    _mm256_store_si256((__m256i*)a8, alpha);
    for (; bits; bits &= bits - 1) {
        int i = __builtin_ctz((unsigned)bits);
        qs[i] -= b.shortfalls->Has(a8[i], s8[i], d8[i]) ? 1 : 0;
    }
    return _mm256_load_si256((const __m256i*)qs);
}

template <int SB, int DB, int FORM, bool KEYED, bool KEEP>
ZYL_AVX2 void BlendAvx2(BYTE* d, const BYTE* s, long n, const ZylBlend& b)
{
    const Side8 fs = MakeSide8(b.src), fd = MakeSide8(b.dst);
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const __m256i key = _mm256_set1_epi32((int)b.key), alphaByte = _mm256_set1_epi32((int)0xFF000000u);
    const int room = (SB == 3 || DB == 3) ? 11 : 8;
    long x = 0;
    for (; x + room <= n; x += 8) {
        BYTE* dp = d + x * DB;
        const BYTE* sp = s + x * SB;
        __m256i sv = Load8<SB>(sp), dv = Load8<DB>(dp);
        __m256i sa = Alpha8(sv, fs), da = Alpha8(dv, fd);
        __m256i again[3] = {zero, zero, zero}, r[3];
        __m256i w, trivial, den = zero, nothing = zero;
        __m256 rcp = _mm256_setzero_ps();
        if (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST) {
            __m256i a = FORM == ZYL_BLEND_SOURCE ? sa : _mm256_sub_epi32(c255, da);
            w = _mm256_or_si256(a, _mm256_slli_epi32(_mm256_sub_epi32(c255, a), 16));
            // Weights 0 and 1 are exact.
            trivial = _mm256_or_si256(_mm256_cmpeq_epi32(a, zero), _mm256_cmpeq_epi32(a, c255));
        } else if (FORM == ZYL_BLEND_BOTH || FORM == ZYL_BLEND_BOTH32) {
            w = _mm256_or_si256(sa, _mm256_slli_epi32(da, 16));
            den = _mm256_add_epi32(sa, da);
            nothing = _mm256_cmpeq_epi32(den, zero);
            rcp = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_max_epi32(den, one)));
            if (FORM == ZYL_BLEND_BOTH) {
                // One alpha 0, or both equal: exact weights.
                trivial = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(sa, zero), _mm256_cmpeq_epi32(da, zero)),
                                          _mm256_cmpeq_epi32(sa, da));
            } else {
                trivial = _mm256_and_si256(_mm256_cmpeq_epi32(sa, c255), _mm256_cmpeq_epi32(da, c255));
            }
        } else {
            w = zero;
            trivial = zero;
        }
        for (int k = 0; k < 3; ++k) {
            __m256i sc = Channel8(sv, fs, k), dc = Channel8(dv, fd, k);
            if (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST) {
                __m256i m = _mm256_madd_epi16(_mm256_or_si256(sc, _mm256_slli_epi32(dc, 16)), w);
                __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(m, one), _mm256_srli_epi32(m, 8)), 8);
                again[k] = _mm256_cmpeq_epi32(m, _mm256_sub_epi32(_mm256_slli_epi32(q, 8), q));
                r[k] = q;
            } else if (FORM == ZYL_BLEND_BOTH || FORM == ZYL_BLEND_BOTH32) {
                __m256i m = _mm256_madd_epi16(_mm256_or_si256(sc, _mm256_slli_epi32(dc, 16)), w);
                __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), rcp));
                __m256i rem = _mm256_sub_epi32(m, _mm256_mullo_epi32(q, den));
                __m256i up = _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(den, one));   // rem == den
                q = _mm256_sub_epi32(q, up);
                again[k] = _mm256_or_si256(_mm256_cmpeq_epi32(rem, zero), up);
                if (FORM == ZYL_BLEND_BOTH)
                    q = _mm256_blendv_epi8(q, _mm256_srli_epi32(_mm256_add_epi32(sc, dc), 1), nothing);
                r[k] = q;
            } else {
                r[k] = _mm256_srli_epi32(_mm256_add_epi32(sc, dc), 1);
            }
        }
        if (FORM != ZYL_BLEND_HALF) {
            // Whole quotients where the weights are not exact: in doubles.
            __m256i any = zero;
            for (int k = 0; k < 3; ++k) {
                again[k] = _mm256_andnot_si256(trivial, again[k]);
                any = _mm256_or_si256(any, again[k]);
            }
            if ((FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST) && !_mm256_testz_si256(any, any)) {
                for (int k = 0; k < 3; ++k)
                    r[k] = Shortfall8(r[k], Channel8(sv, fs, k), Channel8(dv, fd, k),
                                      FORM == ZYL_BLEND_SOURCE ? sa : da, again[k], b);
            } else if (!_mm256_testz_si256(any, any)) {
                const bool noDest = FORM == ZYL_BLEND_BOTH32 && _mm256_testz_si256(da, da);
                const Weights8 wd = MakeWeights8<FORM>(sa, da, noDest);
                for (int k = 0; k < 3; ++k)
                    r[k] = _mm256_blendv_epi8(
                        r[k], Reference8<FORM>(Channel8(sv, fs, k), Channel8(dv, fd, k), wd, noDest), again[k]);
            }
        }
        __m256i out = KEEP ? _mm256_and_si256(dv, alphaByte) : zero;
        for (int k = 0; k < 3; ++k)
            out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_srl_epi32(r[k], fd.widen[k]), fd.pos[k]));
        __m256i keep = zero;
        if (KEYED)
            keep = _mm256_cmpeq_epi32(sv, key);
        if (KEEP && (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_BOTH32))
            keep = _mm256_or_si256(keep, _mm256_cmpeq_epi32(sa, zero));
        out = _mm256_blendv_epi8(out, dv, keep);
        Store8<DB>(dp, out);
    }
    if (x < n)
        BlendRow<SB, DB, FORM, KEYED, KEEP>::Run(d + x * DB, s + x * SB, n - x, &b);
}

// 32-bit sources in the modes weighted by one alpha: each channel in a 16-bit lane (eight
// pixels as two registers of four channels each), where the sums of the products fit: with
// a the weight's alpha, n = s x a + d x (255 - a) is at most 255 x 255.
template <int DB>
ZYL_AVX2 __m256i Widen32(__m256i dv, const Side8& fd)
{
    if (DB != 2)
        return dv;
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(Channel8(dv, fd, 0), 16),
                                           _mm256_slli_epi32(Channel8(dv, fd, 1), 8)),
                           Channel8(dv, fd, 2));
}
template <int DB, bool KEEP>
ZYL_AVX2 __m256i Narrow32(__m256i rgb, __m256i dv, const Side8& fd)
{
    if (DB == 2) {
        __m256i out = _mm256_setzero_si256();
        const __m256i byte = _mm256_set1_epi32(255);
        for (int k = 0; k < 3; ++k) {
            __m256i c = _mm256_and_si256(_mm256_srli_epi32(rgb, 16 - 8 * k), byte);
            out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_srl_epi32(c, fd.widen[k]), fd.pos[k]));
        }
        return out;
    }
    const __m256i low = _mm256_set1_epi32(0xFFFFFF);
    if (KEEP)
        return _mm256_or_si256(_mm256_and_si256(rgb, low), _mm256_andnot_si256(low, dv));
    return _mm256_and_si256(rgb, low);
}

template <int FORM>
ZYL_AVX2 __m256i OneAlpha16(__m256i s, __m256i d, __m256i& again)
{
    const __m256i c255 = _mm256_set1_epi16(255), one = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    // The alpha of each pixel in its four lanes (the source's, or the destination's).
    __m256i al = FORM == ZYL_BLEND_SOURCE ? s : d;
    al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(al, 0xFF), 0xFF);
    __m256i a = FORM == ZYL_BLEND_SOURCE ? al : _mm256_sub_epi16(c255, al);
    __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a)));
    __m256i q = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(n, one), _mm256_srli_epi16(n, 8)), 8);
    __m256i whole = _mm256_cmpeq_epi16(n, _mm256_sub_epi16(_mm256_slli_epi16(q, 8), q));
    __m256i trivial = _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(a, c255));
    again = _mm256_or_si256(again, _mm256_andnot_si256(trivial, whole));
    return q;
}

template <int DB, int FORM, bool KEYED, bool KEEP>
ZYL_AVX2 void BlendAvx2From32(BYTE* d, const BYTE* s, long n, const ZylBlend& b)
{
    const Side8 fd = MakeSide8(b.dst);
    const __m256i zero = _mm256_setzero_si256(), key = _mm256_set1_epi32((int)b.key);
    const __m256i channels = _mm256_set1_epi32(0xFFFFFF);
    const int room = DB == 3 ? 11 : 8;
    long x = 0;
    for (; x + room <= n; x += 8) {
        BYTE* dp = d + x * DB;
        __m256i sv = Load8<4>(s + x * 4), dv = Load8<DB>(dp);
        __m256i dw = Widen32<DB>(dv, fd);
        if (DB != 4)
            dw = _mm256_or_si256(dw, _mm256_slli_epi32(Alpha8(dv, fd), 24));
        __m256i againLo = zero, againHi = zero;
        __m256i lo = OneAlpha16<FORM>(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dw, zero), againLo);
        __m256i hi = OneAlpha16<FORM>(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dw, zero), againHi);
        __m256i rgb = _mm256_packus_epi16(lo, hi);
        // The pixels with a whole quotient in a channel (the alpha lanes do not count): their
        // channels in doubles.
        __m256i again = _mm256_and_si256(_mm256_packs_epi16(againLo, againHi), channels);
        if (!_mm256_testz_si256(again, again)) {
            const __m256i byte = _mm256_set1_epi32(255);
            __m256i alpha = _mm256_srli_epi32(FORM == ZYL_BLEND_SOURCE ? sv : dw, 24);
            __m256i out = zero;
            for (int k = 0; k < 3; ++k) {
                int at = 16 - 8 * k;
                __m256i flag = _mm256_and_si256(_mm256_srli_epi32(again, at), byte);
                flag = _mm256_xor_si256(_mm256_cmpeq_epi32(flag, zero), _mm256_set1_epi32(-1));
                __m256i sc = _mm256_and_si256(_mm256_srli_epi32(sv, at), byte);
                __m256i dc = _mm256_and_si256(_mm256_srli_epi32(dw, at), byte);
                __m256i r = _mm256_and_si256(_mm256_srli_epi32(rgb, at), byte);
                out = _mm256_or_si256(out, _mm256_slli_epi32(Shortfall8(r, sc, dc, alpha, flag, b), at));
            }
            rgb = out;
        }
        __m256i keep = zero;
        if (KEYED)
            keep = _mm256_cmpeq_epi32(sv, key);
        if (KEEP && FORM == ZYL_BLEND_SOURCE)
            keep = _mm256_or_si256(keep, _mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 24), zero));
        Store8<DB>(dp, _mm256_blendv_epi8(Narrow32<DB, KEEP>(rgb, dv, fd), dv, keep));
    }
    if (x < n)
        BlendRow<4, DB, FORM, KEYED, KEEP>::Run(d + x * DB, s + x * 4, n - x, &b);
}

// --- AVX-512: 32-bit sources onto 32, 24 and 16 bits in the modes weighted by one alpha,
// sixteen pixels per step, in two passes over the rows of a rectangle. The first blends every
// pixel in integers (each channel in a 16-bit lane: the even bytes of a pixel, blue and red,
// and the odd ones, green and alpha) and lists the pixels whose quotients the doubles may fall
// short of: a whole quotient of equal channels, or of unequal ones, at an alpha whose code in
// the set says that kind falls short somewhere. (About one pixel in fifteen on a frame of
// mixed alpha blended again and again, where channels grow equal.) The second computes the
// listed pixels again in doubles, sixteen at a time, from the source and the destination's
// pixel from before, as Reference does, and writes them to their places.

#define ZYL_AVX512 __attribute__((target("avx512f,avx512bw,avx2"), always_inline)) inline

template <int DB>
ZYL_AVX512 __m512i Load16(const BYTE* p)
{
    if (DB == 4)
        return _mm512_loadu_si512((const void*)p);
    if (DB == 2)
        return _mm512_cvtepu16_epi32(_mm256_loadu_si256((const __m256i*)p));
    // Four pixels of three bytes into each 128-bit lane, then each into its 32-bit lane.
    __m512i v = _mm512_inserti32x4(_mm512_castsi256_si512(_mm256_loadu_si256((const __m256i*)p)),
                                   _mm_loadu_si128((const __m128i*)(p + 32)), 2);
    v = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11), v);
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10,
                                                                       11, -1)));
}
template <int DB>
ZYL_AVX512 void Store16(BYTE* p, __m512i v)
{
    if (DB == 4) {
        _mm512_storeu_si512((void*)p, v);
    } else if (DB == 2) {
        _mm256_storeu_si256((__m256i*)p, _mm512_cvtepi32_epi16(v));
    } else {
        v = _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1,
                                                                        -1, -1)));
        v = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15), v);
        _mm256_storeu_si256((__m256i*)p, _mm512_castsi512_si256(v));
        _mm_storeu_si128((__m128i*)(p + 32), _mm256_castsi256_si128(_mm512_extracti64x4_epi64(v, 1)));
    }
}

// The destination's layout in registers, for sixteen pixels.
struct Side16 {
    __m128i pos[3], widen[3], alphaPos;
    __m512i mask[3], alphaMask, alphaMul, alphaAdd;
};
ZYL_AVX512 Side16 MakeSide16(const ZylBlendSide& f)
{
    Side16 v;
    for (int k = 0; k < 3; ++k) {
        v.pos[k] = _mm_cvtsi32_si128(f.pos[k]);
        v.widen[k] = _mm_cvtsi32_si128(f.widen[k]);
        v.mask[k] = _mm512_set1_epi32((int)f.mask[k]);
    }
    v.alphaPos = _mm_cvtsi32_si128(f.alphaPos);
    v.alphaMask = _mm512_set1_epi32((int)f.alphaMask);
    v.alphaMul = _mm512_set1_epi32((int)f.alphaMul);
    v.alphaAdd = _mm512_set1_epi32((int)f.alphaAdd);
    return v;
}
// Channel k (0 red, 1 green, 2 blue) of sixteen destination pixels, widened to 8 bits.
ZYL_AVX512 __m512i Channel16(__m512i v, const Side16& f, int k)
{
    return _mm512_sll_epi32(_mm512_and_si512(_mm512_srl_epi32(v, f.pos[k]), f.mask[k]), f.widen[k]);
}

// Destination pixels as 0x00RRGGBB of 8-bit channels; their alpha; and back.
// R565: the destination is 16 bits of 5, 6 and 5 (the common layout), its shifts fixed.
template <int DB, bool R565 = false>
ZYL_AVX512 __m512i Widen16(__m512i dv, const Side16& f)
{
    if (DB != 2)
        return dv;
    if (R565)
        return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(dv, _mm512_set1_epi32(0xF800)), 8),
                                               _mm512_slli_epi32(_mm512_and_si512(dv, _mm512_set1_epi32(0x07E0)), 5)),
                               _mm512_slli_epi32(_mm512_and_si512(dv, _mm512_set1_epi32(0x001F)), 3));
    __m512i w = _mm512_setzero_si512();
    for (int k = 0; k < 3; ++k)
        w = _mm512_or_si512(w, _mm512_slli_epi32(Channel16(dv, f, k), 16 - 8 * k));
    return w;
}
template <int DB>
ZYL_AVX512 __m512i DestAlpha16(__m512i dv, const Side16& f)
{
    if (DB == 4)
        return _mm512_srli_epi32(dv, 24);
    return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(_mm512_srl_epi32(dv, f.alphaPos), f.alphaMask), f.alphaMul),
                            f.alphaAdd);
}
template <int DB, bool KEEP, bool R565 = false>
ZYL_AVX512 __m512i Narrow16(__m512i rgb, __m512i dv, const Side16& f)
{
    if (DB == 2 && R565)
        return _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(rgb, 8), _mm512_set1_epi32(0xF800)),
                                               _mm512_and_si512(_mm512_srli_epi32(rgb, 5), _mm512_set1_epi32(0x07E0))),
                               _mm512_and_si512(_mm512_srli_epi32(rgb, 3), _mm512_set1_epi32(0x001F)));
    if (DB == 2) {
        const __m512i byte = _mm512_set1_epi32(255);
        __m512i out = _mm512_setzero_si512();
        for (int k = 0; k < 3; ++k)
            out = _mm512_or_si512(out, _mm512_sll_epi32(_mm512_srl_epi32(_mm512_and_si512(_mm512_srli_epi32(rgb, 16 - 8 * k), byte),
                                                                         f.widen[k]),
                                                        f.pos[k]));
        return out;
    }
    return KEEP ? _mm512_or_si512(rgb, _mm512_and_si512(dv, _mm512_set1_epi32((int)0xFF000000u))) : rgb;
}

// `at`: the byte offset of the first pixel from where the listed pixels' offsets count.
template <int DB, int FORM, bool KEYED, bool KEEP, bool R565>
ZYL_AVX512 long BlendPass512(BYTE* d, const BYTE* s, long n, const ZylBlend& b, int32_t first, uint32_t* listed,
                             uint32_t* before, uint32_t* sources)
{
    const __m512i byte = _mm512_set1_epi32(255), evenBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i c255 = _mm512_set1_epi16(255), rcp = _mm512_set1_epi16((short)0x8081);
    const __m512i key = _mm512_set1_epi32((int)b.key), step = _mm512_set1_epi32(16 * DB);
    const __m512i lowTop = _mm512_set1_epi16(0x0080), greenTop = _mm512_set1_epi32(0x8000);
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2), wholeTop = _mm512_set1_epi16(257);
    // (Hidden from the compiler, which would multiply by it in shifts and adds: more steps.)
    __m512i inverse = _mm512_set1_epi16((short)0xFEFF);
    __asm__("" : "+v"(inverse));
    const __m512i codes = _mm512_loadu_si512((const void*)b.shortfalls->codes);
    const __m512i alphaTwice = _mm512_broadcast_i32x4(_mm_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    const Side16 fd = MakeSide16(b.dst);
    __m512i at = _mm512_add_epi32(_mm512_set1_epi32(first),
                                  _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                     _mm512_set1_epi32(DB)));
    long count = 0;
    for (long x = 0; x + 16 <= n; x += 16, at = _mm512_add_epi32(at, step)) {
        BYTE* dp = d + x * DB;
        // (The lines 256 pixels on are fetched while these blend: the processor's own
        // fetching ahead leaves the pass waiting for them. A fetch past the rows is harmless.)
        _mm_prefetch((const char*)(s + x * 4 + 256 * 4), _MM_HINT_T0);
        _mm_prefetch((const char*)(dp + 256 * DB), _MM_HINT_T0);
        __m512i sv = _mm512_loadu_si512((const void*)(s + x * 4)), dv = Load16<DB>(dp);
        __m512i dw = Widen16<DB, R565>(dv, fd);
        // The alpha the mode reads and the source's weight: in both 16-bit lanes of a pixel
        // for the even bytes (blue, red), in the low one for the odd bytes (green, alpha),
        // so that the alpha lane weighs the destination's alpha alone and gives it back.
        __m512i read, weight, even;
        if (FORM == ZYL_BLEND_SOURCE) {
            read = _mm512_srli_epi32(sv, 24);
            weight = read;
            even = _mm512_shuffle_epi8(sv, alphaTwice);
        } else {
            read = R565 ? byte : DestAlpha16<DB>(dv, fd);
            weight = _mm512_sub_epi32(byte, read);
            even = _mm512_or_si512(weight, _mm512_slli_epi32(weight, 16));
        }
        __m512i se = _mm512_and_si512(sv, evenBytes), so = _mm512_srli_epi16(sv, 8);
        __m512i de = _mm512_and_si512(dw, evenBytes), dq = _mm512_srli_epi16(dw, 8);
        // n = s x a + d x (255 - a), at most 255 x 255; its quotient by 255, and whether it is
        // whole (n times the inverse of 255 modulo 2^16 is then the quotient itself, at most
        // 257).
        __m512i ne = _mm512_add_epi16(_mm512_mullo_epi16(se, even), _mm512_mullo_epi16(de, _mm512_sub_epi16(c255, even)));
        __m512i no = _mm512_add_epi16(_mm512_mullo_epi16(so, weight), _mm512_mullo_epi16(dq, _mm512_sub_epi16(c255, weight)));
        __m512i qe = _mm512_srli_epi16(_mm512_mulhi_epu16(ne, rcp), 7);
        __m512i qo = _mm512_srli_epi16(_mm512_mulhi_epu16(no, rcp), 7);
        __mmask32 we = _mm512_cmple_epu16_mask(_mm512_mullo_epi16(ne, inverse), wholeTop);
        __mmask32 wo = _mm512_cmple_epu16_mask(_mm512_mullo_epi16(no, inverse), wholeTop);
        // The top bit of each channel's byte where its quotient is whole; each channel's byte
        // all ones where the two channels are equal.
        __m512i whole = _mm512_maskz_mov_epi16(we, lowTop);
        whole = _mm512_mask_add_epi16(whole, wo, whole, greenTop);
        __m512i equal = _mm512_movm_epi8(_mm512_mask_cmpeq_epi8_mask(0x7777777777777777ull, sv, dw));
        // The alpha's code: its word of sixteen codes, turned right by twice the alpha.
        __m512i code = _mm512_rorv_epi32(_mm512_permutexvar_epi32(_mm512_srli_epi32(read, 4), codes),
                                         _mm512_add_epi32(read, read));
        // Source alpha 0 gives the destination's pixel by itself (n = 255 d); with a key, the
        // keyed pixels are kept.
        __mmask16 keep = 0;
        if (KEYED)
            keep = _mm512_cmpeq_epi32_mask(sv, key);
        __mmask16 listing = _mm512_mask_test_epi32_mask(_mm512_test_epi32_mask(code, one), equal, equal) |
                            _mm512_mask_test_epi32_mask(_mm512_test_epi32_mask(code, two), _mm512_andnot_si512(equal, whole),
                                                        whole);
        listing &= (__mmask16)~keep;
        _mm512_storeu_si512((void*)(listed + count), _mm512_maskz_compress_epi32(listing, at));
        _mm512_storeu_si512((void*)(before + count), _mm512_maskz_compress_epi32(listing, dv));
        _mm512_storeu_si512((void*)(sources + count), _mm512_maskz_compress_epi32(listing, sv));
        count += __builtin_popcount((unsigned)listing);
        __m512i out = _mm512_or_si512(qe, _mm512_slli_epi32(qo, 8));
        if (DB != 4)
            out = Narrow16<DB, false, R565>(out, dv, fd);
        else if (!KEEP)
            out = _mm512_and_si512(out, _mm512_set1_epi32(0xFFFFFF));
        Store16<DB>(dp, KEYED ? _mm512_mask_blend_epi32(keep, out, dv) : out);
    }
    return count;
}

// The weights alpha / 255 of eight alphas, as the division gives them: the product with the
// reciprocal of 255, corrected once by its exact remainder, is the correctly rounded quotient
// for every alpha from 0 to 255.
ZYL_AVX512 __m512d Weight8(__m256i alpha)
{
    const __m512d rcp = _mm512_set1_pd(1.0 / 255.0), full = _mm512_set1_pd(255.0);
    __m512d x = _mm512_cvtepi32_pd(alpha);
    __m512d q = _mm512_mul_pd(x, rcp);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(q, full, x), rcp, q);
}

// The listed pixels in doubles, sixteen at a time (two registers of eight), the operations of
// Reference in its order; each written at its byte offset from d.
template <int DB, int FORM, bool KEEP>
ZYL_AVX512 void DecideListed(BYTE* d, long count, const uint32_t* listed, const uint32_t* before,
                             const uint32_t* sources, const ZylBlend& b)
{
    const Side16 fd = MakeSide16(b.dst);
    const __m512i byte = _mm512_set1_epi32(255);
    const __m512d one = _mm512_set1_pd(1.0);
    alignas(64) uint32_t out16[16];
    for (long i = 0; i < count; i += 16) {
        long m = count - i < 16 ? count - i : 16;
        __m512i sv = _mm512_loadu_si512((const void*)(sources + i)), dv = _mm512_loadu_si512((const void*)(before + i));
        __m512i read = FORM == ZYL_BLEND_SOURCE ? _mm512_srli_epi32(sv, 24) : DestAlpha16<DB>(dv, fd);
        __m512d x[2], y[2];
        for (int h = 0; h < 2; ++h) {
            __m512d w = Weight8(h ? _mm512_extracti64x4_epi64(read, 1) : _mm512_castsi512_si256(read));
            x[h] = FORM == ZYL_BLEND_SOURCE ? w : _mm512_sub_pd(one, w);
            y[h] = FORM == ZYL_BLEND_SOURCE ? _mm512_sub_pd(one, w) : w;
        }
        __m512i rgb = _mm512_setzero_si512();
        for (int k = 0; k < 3; ++k) {
            __m512i sc = _mm512_and_si512(_mm512_srli_epi32(sv, 16 - 8 * k), byte), dc = Channel16(dv, fd, k);
            __m256i r[2];
            for (int h = 0; h < 2; ++h) {
                __m512d s8 = _mm512_cvtepi32_pd(h ? _mm512_extracti64x4_epi64(sc, 1) : _mm512_castsi512_si256(sc));
                __m512d d8 = _mm512_cvtepi32_pd(h ? _mm512_extracti64x4_epi64(dc, 1) : _mm512_castsi512_si256(dc));
                r[h] = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(s8, x[h]), _mm512_mul_pd(d8, y[h])));
            }
            __m512i c = _mm512_and_si512(_mm512_inserti64x4(_mm512_castsi256_si512(r[0]), r[1], 1), byte);
            rgb = _mm512_or_si512(rgb, _mm512_slli_epi32(c, 16 - 8 * k));
        }
        const __m512i out = Narrow16<DB, KEEP>(rgb, dv, fd);
        if (DB == 4) {
            _mm512_mask_i32scatter_epi32((void*)d, (__mmask16)((1u << m) - 1), _mm512_loadu_si512((const void*)(listed + i)),
                                         out, 1);
        } else {
            _mm512_store_si512((void*)out16, out);
            for (long j = 0; j < m; ++j)
                StorePixel<DB>(d + listed[i + j], out16[j]);
        }
    }
}

// Rows of n pixels, each `dstep` and `sstep` bytes after the one before. The listed pixels
// of several rows are decided together (source and destination share no bytes, so deciding a
// pixel after the rows below it were blended changes nothing).
template <int DB, int FORM, bool KEYED, bool KEEP, bool R565>
ZYL_AVX512 void BlendFrom32(BYTE* d, ptrdiff_t dstep, const BYTE* s, ptrdiff_t sstep, long n, long rows,
                            const ZylBlend* b)
{
    enum { PIECE = 1024, ROOM = 2 * PIECE };
    // (16 more: a step writes its whole register of listed pixels.)
    alignas(64) uint32_t listed[ROOM + 16], before[ROOM + 16], sources[ROOM + 16];
    const long whole = n & ~15L;
    BYTE* origin = d;   // where the listed pixels' offsets count from
    long count = 0;
    for (long r = 0; r < rows; ++r, d += dstep, s += sstep) {
        for (long x0 = 0; x0 < whole; x0 += PIECE) {
            long m = whole - x0 < PIECE ? whole - x0 : (long)PIECE;
            ptrdiff_t first = d + x0 * DB - origin;
            if (count + m > ROOM || first < 0 || first > INT32_MAX - (ptrdiff_t)m * DB) {
                DecideListed<DB, FORM, KEEP>(origin, count, listed, before, sources, *b);
                count = 0;
                origin = d + x0 * DB;
                first = 0;
            }
            count += BlendPass512<DB, FORM, KEYED, KEEP, R565>(d + x0 * DB, s + x0 * 4, m, *b, (int32_t)first,
                                                               listed + count, before + count, sources + count);
        }
        if (whole < n)
            BlendAvx2From32<DB, FORM, KEYED, KEEP>(d + whole * DB, s + whole * 4, n - whole, *b);
    }
    DecideListed<DB, FORM, KEEP>(origin, count, listed, before, sources, *b);
}

template <int DB, int FORM, bool KEYED, bool KEEP>
__attribute__((target("avx512f,avx512bw,avx2"))) void RunAvx512From32(BYTE* d, ptrdiff_t dstep, const BYTE* s,
                                                                      ptrdiff_t sstep, long n, long rows,
                                                                      const ZylBlend* b)
{
    ZylUpperGuard clean;
    const ZylBlendSide& f = b->dst;
    if (DB == 2 && f.pos[0] == 11 && f.pos[1] == 5 && f.widen[0] == 3 && f.widen[1] == 2 && f.widen[2] == 3 &&
        f.alphaMask == 0)
        BlendFrom32<DB, FORM, KEYED, KEEP, true>(d, dstep, s, sstep, n, rows, b);
    else
        BlendFrom32<DB, FORM, KEYED, KEEP, false>(d, dstep, s, sstep, n, rows, b);
}

// --- AVX-512: 32-bit sources in the blends weighted by both alphas, in doubles throughout
// (the whole quotients by the sum of the alphas are too many, and too spread over the alpha
// pairs, to list), eight pixels per register. Each division by the sum of the weights is the
// product with its reciprocal, corrected once by the exact remainder: for every weight and
// every product of a weight and a channel that these blends divide, that is the correctly
// rounded quotient the division gives.

// x / z from y = 1 / z.
ZYL_AVX512 __m512d Divide8(__m512d x, __m512d z, __m512d y)
{
    __m512d q = _mm512_mul_pd(x, y);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(q, z, x), y, q);
}

// Channel k (0 red, 1 green, 2 blue) of sixteen 0x00RRGGBB pixels as doubles, in two halves.
ZYL_AVX512 void ChannelDoubles(__m512i v, int k, __m512d out[2])
{
    const int at = 2 - k;
    __m512i c = _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(at, -1, -1, -1, at + 4, -1, -1, -1, at + 8, -1, -1,
                                                                            -1, at + 12, -1, -1, -1)));
    out[0] = _mm512_cvtepi32_pd(_mm512_castsi512_si256(c));
    out[1] = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(c, 1));
}

// --- AVX-512: the 32-bit blend weighted by both alphas (32 onto 32 bits, the destination
// keeping its alpha byte), in three passes over a piece of a row. The first draws the pixels
// whose results need no doubles: a source alpha of 0 (or the key) leaves the destination; both
// alphas 255 weigh each side exactly 1/2 (the sum is (s + d) / 2, which a double holds); a
// source alpha of 255 over a destination alpha of 0 weighs the source 1 and the destination 0
// (the source's channels). It lists the others, the source and the destination's pixel from
// before. The second blends the listed pixels in doubles, sixteen at a time, the operations of
// Reference in its order; the third writes them to their places.
//
// In the doubles a 64-bit lane holds one pixel: the even pixels of a register in one half,
// the odd ones in the other. A value below 2^52 in the low bits of a lane, below the exponent
// bits of 2^52, reads as 2^52 + the value: so a channel c times a weight w is one fused
// operation, (2^52 + c) x w - 2^52 x w, rounded once as c x w is; and the channel's sum v in
// doubles goes back to an integer the same way, v + 2^52 rounded towards zero holding trunc(v)
// in its low bits (v is below 256). The exponent's bytes come into the lanes with the channels
// from a byte shuffle: they take the places of two alphas in each 128-bit lane, which the
// weights have read before.

constexpr uint64_t kExponent52 = 0x4330000000000000ULL;   // the bits of 2^52
constexpr double kTwo52 = 4503599627370496.0;

// The weights alpha / 255 of the alphas at bits 24-31 of eight lanes, as the division gives
// them: alpha x h + alpha x l with one rounding, h the double nearest 1 / 255 and l the double
// nearest (1 - 255 h) / 255 (which is h / 2^56), is the correctly rounded quotient for every
// alpha from 0 to 255. (The alpha read as 2^52 + alpha x 2^24, less 2^52, is alpha x 2^24; the
// constants are scaled by 2^-24, which changes no rounding.)
ZYL_AVX512 __m512d BothWeight8(__m512i lanes)
{
    const double h = 0x1.010101010101p-8, l = 0x1.010101010101p-64;
    __m512d t = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(lanes, _mm512_set1_epi64(0xFF000000),
                                                              _mm512_set1_epi64((long long)kExponent52), 0xEA));
    __m512d x = _mm512_sub_pd(t, _mm512_set1_pd(kTwo52));
    return _mm512_fmadd_pd(x, _mm512_set1_pd(h / 16777216.0), _mm512_mul_pd(x, _mm512_set1_pd(l / 16777216.0)));
}

// Sixteen pixels with the top two bytes of 2^52 (0x43, 0x30) in place of the alphas of the
// first two pixels of each 128-bit lane.
ZYL_AVX512 __m512i WithExponent16(__m512i v)
{
    const __m512i at = _mm512_set4_epi32(0, 0, (int)0xFF000000u, (int)0xFF000000u);
    const __m512i bytes = _mm512_set4_epi32(0, 0, 0x30000000, 0x43000000);
    return _mm512_ternarylogic_epi32(at, bytes, v, 0xCA);
}
// Channel k (0 red, 1 green, 2 blue) of the even or odd pixels of such a register, 2^52 + c
// in each lane.
ZYL_AVX512 __m512d Channel52(__m512i withExponent, int k, bool odd)
{
    const char at = (char)(2 - k + (odd ? 4 : 0));
    return _mm512_castsi512_pd(_mm512_shuffle_epi8(
        withExponent, _mm512_broadcast_i32x4(_mm_setr_epi8(at, -1, -1, -1, -1, -1, 7, 3, (char)(at + 8), -1, -1, -1, -1,
                                                           -1, 7, 3))));
}

// The even or odd pixels of sixteen: their channels in the low 24 bits of each lane, shifted
// up by 32 for the odd ones; the bits above a pixel are not defined.
ZYL_AVX512 __m512i BothLanes8(__m512i sv, __m512i dv, __m512i sx, __m512i dx, bool odd)
{
    const __m512d one = _mm512_set1_pd(1.0), two52 = _mm512_set1_pd(kTwo52);
    __m512d a = BothWeight8(odd ? _mm512_srli_epi64(sv, 32) : sv), b = BothWeight8(odd ? _mm512_srli_epi64(dv, 32) : dv);
    __m512d z = _mm512_add_pd(a, b);
    __m512d y = _mm512_div_pd(one, z);
    __m512d a52 = _mm512_mul_pd(a, two52), b52 = _mm512_mul_pd(b, two52);
    __m512i r[3];
    for (int k = 0; k < 3; ++k) {
        __m512d sw = _mm512_fmsub_pd(Channel52(sx, k, odd), a, a52), dw = _mm512_fmsub_pd(Channel52(dx, k, odd), b, b52);
        __m512d v = _mm512_add_pd(Divide8(sw, z, y), Divide8(dw, z, y));
        r[k] = _mm512_castpd_si512(_mm512_add_round_pd(v, two52, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }
    // (the exponent bits of the integers go above the pixel, or out)
    const int up = odd ? 32 : 0;
    __m512i blue = odd ? _mm512_slli_epi64(r[2], 32) : r[2];
    return _mm512_ternarylogic_epi64(_mm512_slli_epi64(r[0], 16 + up), _mm512_slli_epi64(r[1], 8 + up), blue, 0xFE);
}

// Sixteen pixels blended in doubles, with the destination's alpha byte.
ZYL_AVX512 __m512i BothDoubles16(__m512i sv, __m512i dv)
{
    __m512i sx = WithExponent16(sv), dx = WithExponent16(dv);
    __m512i even = BothLanes8(sv, dv, sx, dx, false), odd = BothLanes8(sv, dv, sx, dx, true);
    __m512i rgb = _mm512_ternarylogic_epi64(even, _mm512_set1_epi64(0xFFFFFFFFLL), odd, 0xEA);
    return _mm512_ternarylogic_epi32(_mm512_set1_epi32((int)0xFF000000u), dv, rgb, 0xCA);
}

template <bool KEYED>
ZYL_AVX512 void BlendBoth32(BYTE* d, const BYTE* s, long n, const ZylBlend& b)
{
    enum { PIECE = 256 };
    // (16 more: a step writes its whole register of listed pixels, and the second pass reads
    // whole registers)
    alignas(64) uint32_t sources[PIECE + 16], before[PIECE + 16], results[PIECE + 16];
    __mmask16 listedAt[PIECE / 16];
    const __m512i alphaByte = _mm512_set1_epi32((int)0xFF000000u), channels = _mm512_set1_epi32(0xFFFFFF);
    const __m512i key = _mm512_set1_epi32((int)b.key), lowBits = _mm512_set1_epi8(1);
    const long whole = n & ~15L;
    for (long x0 = 0; x0 < whole; x0 += PIECE) {
        const long m = whole - x0 < PIECE ? whole - x0 : (long)PIECE;
        BYTE* dp = d + x0 * 4;
        const BYTE* sp = s + x0 * 4;
        long count = 0;
        for (long x = 0; x < m; x += 16) {
            __m512i sv = _mm512_loadu_si512((const void*)(sp + x * 4)), dv = _mm512_loadu_si512((const void*)(dp + x * 4));
            __mmask16 keep = _mm512_testn_epi32_mask(sv, alphaByte);
            if (KEYED)
                keep |= _mm512_cmpeq_epi32_mask(sv, key);
            __mmask16 half = _mm512_cmpge_epu32_mask(_mm512_and_si512(sv, dv), alphaByte);
            __mmask16 copy = _mm512_cmpge_epu32_mask(_mm512_andnot_si512(dv, sv), alphaByte);
            half &= (__mmask16)~keep;
            copy &= (__mmask16)~keep;
            __mmask16 listing = (__mmask16)~(keep | half | copy);
            listedAt[x / 16] = listing;
            // (s + d) >> 1 per byte: the mean rounded up, less 1 where the sum is odd.
            __m512i mean = _mm512_sub_epi8(_mm512_avg_epu8(sv, dv), _mm512_and_si512(_mm512_xor_si512(sv, dv), lowBits));
            __m512i out = _mm512_mask_and_epi32(_mm512_ternarylogic_epi32(alphaByte, dv, mean, 0xCA), copy, sv, channels);
            _mm512_mask_storeu_epi32((void*)(dp + x * 4), half | copy, out);
            _mm512_storeu_si512((void*)(sources + count), _mm512_maskz_compress_epi32(listing, sv));
            _mm512_storeu_si512((void*)(before + count), _mm512_maskz_compress_epi32(listing, dv));
            count += __builtin_popcount((unsigned)listing);
        }
        // (the lanes past the list: opaque pixels, whose weights are plain)
        _mm512_storeu_si512((void*)(sources + count), alphaByte);
        _mm512_storeu_si512((void*)(before + count), alphaByte);
        // The next piece's pixels on their way while the doubles work.
        for (long ahead = (x0 + PIECE) * 4, end = whole * 4 < ahead + PIECE * 4 ? whole * 4 : ahead + PIECE * 4; ahead < end;
             ahead += 64) {
            _mm_prefetch((const char*)(s + ahead), _MM_HINT_T0);
            _mm_prefetch((const char*)(d + ahead), _MM_HINT_T0);
        }
        for (long i = 0; i < count; i += 16)
            _mm512_store_si512((void*)(results + i),
                               BothDoubles16(_mm512_load_si512((const void*)(sources + i)),
                                             _mm512_load_si512((const void*)(before + i))));
        long at = 0;
        for (long x = 0; x < m; x += 16) {
            __mmask16 listing = listedAt[x / 16];
            _mm512_mask_storeu_epi32((void*)(dp + x * 4), listing,
                                     _mm512_maskz_expandloadu_epi32(listing, (const void*)(results + at)));
            at += __builtin_popcount((unsigned)listing);
        }
    }
    if (whole < n)
        BlendAvx2<4, 4, ZYL_BLEND_BOTH32, KEYED, true>(d + whole * 4, s + whole * 4, n - whole, b);
}

// SOLID: the destination holds no alpha (its weight is 1, the sum's reciprocal is the
// destination's own weight).
template <int DB, int FORM, bool KEYED, bool KEEP, bool SOLID>
ZYL_AVX512 void BlendBoth512(BYTE* d, const BYTE* s, long n, const ZylBlend& b)
{
    const Side16 fd = MakeSide16(b.dst);
    const __m512i key = _mm512_set1_epi32((int)b.key), alphaByte = _mm512_set1_epi32((int)0xFF000000u);
    const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5);
    long x = 0;
    for (; x + 16 <= n; x += 16) {
        BYTE* dp = d + x * DB;
        __m512i sv = _mm512_loadu_si512((const void*)(s + x * 4)), dv = Load16<DB>(dp);
        __m512i dw = Widen16<DB>(dv, fd), sa = _mm512_srli_epi32(sv, 24), da = SOLID ? sa : DestAlpha16<DB>(dv, fd);
        // The weights of each half: the source's and the destination's (their sum divides them).
        __m512d ws[2], wd[2], z[2], y[2];
        for (int h = 0; h < 2; ++h) {
            __m256i sa8 = h ? _mm512_extracti64x4_epi64(sa, 1) : _mm512_castsi512_si256(sa);
            __m256i da8 = h ? _mm512_extracti64x4_epi64(da, 1) : _mm512_castsi512_si256(da);
            __m512d a = Weight8(sa8), w = SOLID ? one : Weight8(da8);
            z[h] = _mm512_add_pd(a, w);
            y[h] = _mm512_div_pd(one, z[h]);
            ws[h] = a;
            wd[h] = w;
            if (FORM == ZYL_BLEND_BOTH) {
                ws[h] = Divide8(a, z[h], y[h]);
                wd[h] = SOLID ? y[h] : Divide8(w, z[h], y[h]);
                if (!SOLID) {
                    // Both alphas 0: half and half.
                    __mmask8 none = (__mmask8)_mm256_movemask_ps(
                        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_or_si256(sa8, da8), _mm256_setzero_si256())));
                    ws[h] = _mm512_mask_blend_pd(none, ws[h], half);
                    wd[h] = _mm512_mask_blend_pd(none, wd[h], half);
                }
            }
        }
        __m512i rgb = _mm512_setzero_si512();
        for (int k = 0; k < 3; ++k) {
            __m512d sc[2], dc[2];
            ChannelDoubles(sv, k, sc);
            ChannelDoubles(dw, k, dc);
            __m256i r[2];
            for (int h = 0; h < 2; ++h) {
                __m512d v = FORM == ZYL_BLEND_BOTH32
                                ? _mm512_add_pd(Divide8(_mm512_mul_pd(sc[h], ws[h]), z[h], y[h]),
                                                Divide8(_mm512_mul_pd(dc[h], wd[h]), z[h], y[h]))
                                : _mm512_add_pd(_mm512_mul_pd(sc[h], ws[h]), _mm512_mul_pd(dc[h], wd[h]));
                // (v < 256: the weights sum to at most 1 and a rounding)
                r[h] = _mm512_cvttpd_epi32(v);
            }
            rgb = _mm512_or_si512(rgb, _mm512_slli_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(r[0]), r[1], 1),
                                                         16 - 8 * k));
        }
        __mmask16 keep = 0;
        if (KEYED)
            keep = _mm512_cmpeq_epi32_mask(sv, key);
        if (KEEP && FORM == ZYL_BLEND_BOTH32)
            keep |= _mm512_testn_epi32_mask(sv, alphaByte);
        Store16<DB>(dp, _mm512_mask_blend_epi32(keep, Narrow16<DB, KEEP>(rgb, dv, fd), dv));
    }
    if (x < n)
        BlendAvx2<4, DB, FORM, KEYED, KEEP>(d + x * DB, s + x * 4, n - x, b);
}

template <int DB, int FORM, bool KEYED, bool KEEP>
__attribute__((target("avx512f,avx512bw,avx2"))) void RunAvx512Both(BYTE* d, const BYTE* s, long n, const ZylBlend* b)
{
    ZylUpperGuard clean;
    if constexpr (FORM == ZYL_BLEND_BOTH32 && DB == 4 && KEEP)
        return BlendBoth32<KEYED>(d, s, n, *b);
    if (DB != 4 && b->dst.alphaMask == 0)
        BlendBoth512<DB, FORM, KEYED, KEEP, true>(d, s, n, *b);
    else
        BlendBoth512<DB, FORM, KEYED, KEEP, false>(d, s, n, *b);
}

template <int SB, int DB, int FORM, bool KEYED, bool KEEP>
__attribute__((target("avx2"))) void RunAvx2(BYTE* d, const BYTE* s, long n, const ZylBlend* b)
{
    ZylUpperGuard clean;
    if constexpr (SB == 4 && (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST))
        BlendAvx2From32<DB, FORM, KEYED, KEEP>(d, s, n, *b);
    else
        BlendAvx2<SB, DB, FORM, KEYED, KEEP>(d, s, n, *b);
}

template <int SB, int DB, int FORM, bool KEYED, bool KEEP>
void RunPlain(BYTE* d, const BYTE* s, long n, const ZylBlend* b)
{
    BlendRow<SB, DB, FORM, KEYED, KEEP>::Run(d, s, n, b);
}

// Rows of n pixels, each dstep and sstep bytes after the one before.
struct RowSpan {
    BYTE* d;
    ptrdiff_t dstep;
    const BYTE* s;
    ptrdiff_t sstep;
    long n, rows;
};

template <int SB, int DB, int FORM, bool KEYED, bool KEEP>
void RunForm(const RowSpan& rs, const ZylBlend& b, int path)
{
    if constexpr (SB == 4 && (FORM == ZYL_BLEND_SOURCE || FORM == ZYL_BLEND_DEST)) {
        if (ZylWideBlends(path))
            return RunAvx512From32<DB, FORM, KEYED, KEEP>(rs.d, rs.dstep, rs.s, rs.sstep, rs.n, rs.rows, &b);
    }
    for (long r = 0; r < rs.rows; ++r) {
        BYTE* d = rs.d + r * rs.dstep;
        const BYTE* s = rs.s + r * rs.sstep;
        if constexpr (SB == 4 && (FORM == ZYL_BLEND_BOTH || FORM == ZYL_BLEND_BOTH32)) {
            if (ZylWideBlends(path)) {
                RunAvx512Both<DB, FORM, KEYED, KEEP>(d, s, rs.n, &b);
                continue;
            }
        }
        if (path >= ZYL_KERNEL_AVX2)
            RunAvx2<SB, DB, FORM, KEYED, KEEP>(d, s, rs.n, &b);
        else
            RunPlain<SB, DB, FORM, KEYED, KEEP>(d, s, rs.n, &b);
    }
}

template <int SB, int DB, bool KEEP>
void RunPair(const RowSpan& rs, const ZylBlend& b, int path)
{
    switch (b.form * 2 + (b.keyed ? 1 : 0)) {
    case ZYL_BLEND_HALF * 2: return RunForm<SB, DB, ZYL_BLEND_HALF, false, KEEP>(rs, b, path);
    case ZYL_BLEND_HALF * 2 + 1: return RunForm<SB, DB, ZYL_BLEND_HALF, true, KEEP>(rs, b, path);
    case ZYL_BLEND_SOURCE * 2: return RunForm<SB, DB, ZYL_BLEND_SOURCE, false, KEEP>(rs, b, path);
    case ZYL_BLEND_SOURCE * 2 + 1: return RunForm<SB, DB, ZYL_BLEND_SOURCE, true, KEEP>(rs, b, path);
    case ZYL_BLEND_DEST * 2: return RunForm<SB, DB, ZYL_BLEND_DEST, false, KEEP>(rs, b, path);
    case ZYL_BLEND_DEST * 2 + 1: return RunForm<SB, DB, ZYL_BLEND_DEST, true, KEEP>(rs, b, path);
    case ZYL_BLEND_BOTH * 2: return RunForm<SB, DB, ZYL_BLEND_BOTH, false, KEEP>(rs, b, path);
    case ZYL_BLEND_BOTH * 2 + 1: return RunForm<SB, DB, ZYL_BLEND_BOTH, true, KEEP>(rs, b, path);
    case ZYL_BLEND_BOTH32 * 2: return RunForm<SB, DB, ZYL_BLEND_BOTH32, false, KEEP>(rs, b, path);
    case ZYL_BLEND_BOTH32 * 2 + 1: return RunForm<SB, DB, ZYL_BLEND_BOTH32, true, KEEP>(rs, b, path);
    default: return;
    }
}

// A side of a blend as the kernels read it; false for a layout they do not know.
bool MakeSide(const ZylView& v, ZylBlendSide& f)
{
    f.bytes = (int)v.nBytes;
    if (v.nBpp == 24 || v.nBpp == 32) {
        for (int k = 0; k < 3; ++k) {
            f.pos[k] = 16 - 8 * k;
            f.mask[k] = 0xFF;
            f.widen[k] = 0;
        }
        f.alphaPos = 24;
        f.alphaMask = v.nBpp == 32 ? 0xFF : 0;
        f.alphaMul = 1;
        f.alphaAdd = v.nBpp == 32 ? 0 : 255;
        return true;
    }
    if (v.nBpp != 16)
        return false;
    unsigned w[3] = {v.nRed, v.nGreen, v.nBlue};
    unsigned used = w[0] + w[1] + w[2];
    if (w[0] < 1 || w[1] < 1 || w[2] < 1 || w[0] > 8 || w[1] > 8 || w[2] > 8 || used > 16)
        return false;
    f.pos[0] = (int)(w[1] + w[2]);
    f.pos[1] = (int)w[2];
    f.pos[2] = 0;
    for (int k = 0; k < 3; ++k) {
        f.mask[k] = (1u << w[k]) - 1;
        f.widen[k] = (int)(8 - w[k]);
    }
    // The extra bits scaled to 0..255 (none: opaque); only whole scales.
    unsigned extra = 16 - used, top = (1u << extra) - 1;
    f.alphaPos = (int)used;
    if (extra == 0) {
        f.alphaMask = 0;
        f.alphaMul = 1;
        f.alphaAdd = 255;
        return true;
    }
    if (255 % top != 0)
        return false;
    f.alphaMask = top;
    f.alphaMul = 255 / top;
    f.alphaAdd = 0;
    return true;
}

} // namespace

bool ZylWideBlends(int path)
{
    return path >= ZYL_KERNEL_AVX512 && (ZylGetVectorSupport() & ZYL_VEC_AVX512BW);
}

bool ZylMakeBlend(const ZylView& s, const ZylView& d, long mode, long key, bool same32, ZylBlend& out)
{
    ZylBlend b = {};
    if (!MakeSide(s, b.src) || !MakeSide(d, b.dst))
        return false;
    switch (mode) {
    case BLIT_ALPHA_SOURCE: b.form = ZYL_BLEND_SOURCE; break;
    case BLIT_ALPHA_DEST: b.form = ZYL_BLEND_DEST; break;
    case BLIT_ALPHA_BOTH: b.form = same32 ? ZYL_BLEND_BOTH32 : ZYL_BLEND_BOTH; break;
    default: b.form = ZYL_BLEND_HALF; break;
    }
    if (same32 && (s.nBpp != 32 || d.nBpp != 32 || b.form == ZYL_BLEND_HALF))
        return false;
    b.keep = same32;
    // The key can match only a value the source's pixels can hold.
    uint32_t top = s.nBpp == 16 ? 0xFFFFu : s.nBpp == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    b.keyed = key != -1 && (uint32_t)key <= top && (s.nBpp == 32 || key >= 0);
    b.key = (uint32_t)key;
    if (b.form == ZYL_BLEND_SOURCE) {
        static const ZylShortfalls s_source(ZYL_BLEND_SOURCE);
        b.shortfalls = &s_source;
    } else if (b.form == ZYL_BLEND_DEST) {
        static const ZylShortfalls s_dest(ZYL_BLEND_DEST);
        b.shortfalls = &s_dest;
    }
    out = b;
    return true;
}

void ZylBlendRows(BYTE* dst, ptrdiff_t dstStep, const BYTE* src, ptrdiff_t srcStep, long count, long rows,
                  const ZylBlend& b, int path)
{
    if (!dst || !src || count <= 0 || rows <= 0)
        return;
    const RowSpan rs = {dst, dstStep, src, srcStep, count, rows};
    switch (b.src.bytes * 10 + b.dst.bytes) {
    case 22: return RunPair<2, 2, false>(rs, b, path);
    case 23: return RunPair<2, 3, false>(rs, b, path);
    case 24: return RunPair<2, 4, false>(rs, b, path);
    case 32: return RunPair<3, 2, false>(rs, b, path);
    case 34: return RunPair<3, 4, false>(rs, b, path);
    case 42: return RunPair<4, 2, false>(rs, b, path);
    case 43: return RunPair<4, 3, false>(rs, b, path);
    case 44:
        if (b.keep)
            return RunPair<4, 4, true>(rs, b, path);
        return;
    default: return;
    }
}
