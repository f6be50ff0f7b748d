// Pixel kernels of the drawing surface: row copies, the 8-bit keyed copy with its MMX, SSE2
// and AVX2 paths, the keyed paint, word fills and the 8-to-8-bit copy with scaling.
#include "cxsurfk.h"

#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <mmintrin.h>

#include "zylcopy.h"
#include "zylvec.h"

void ZylMoveRows(BYTE* dst, ptrdiff_t dstStride, const BYTE* src, ptrdiff_t srcStride, size_t rowBytes, long rows)
{
    if (dst > src) {
        for (long r = rows - 1; r >= 0; --r)
            std::memmove(dst + dstStride * r, src + srcStride * r, rowBytes);
    } else {
        for (long r = 0; r < rows; ++r)
            std::memmove(dst + dstStride * r, src + srcStride * r, rowBytes);
    }
}

namespace {

// Eight pixels per step in one 64-bit word (ZylOpaqueBytes8): a step without key pixels is
// stored whole, one of key pixels only is skipped, and a mixed one is merged by its mask.
inline void KeyedPlain(BYTE* d, const BYTE* s, long n, BYTE key)
{
    const uint64_t high = 0x8080808080808080ULL;
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        uint64_t opaque = ZylOpaqueBytes8(v, key);
        if (opaque == high) {
            std::memcpy(d + i, &v, 8);
        } else if (opaque) {
            uint64_t m = (opaque >> 7) * 0xFF;   // 0xFF in every byte to write
            uint64_t o;
            std::memcpy(&o, d + i, 8);
            o = (v & m) | (o & ~m);
            std::memcpy(d + i, &o, 8);
        }
    }
    for (; i < n; ++i)
        if (s[i] != key)
            d[i] = s[i];
}

// KeyedPlain for a row whose destination lies to the right of its source and overlaps it:
// eight pixels per step from the row's right end, then the rest from the right, so that each
// source pixel is read before it is overwritten.
inline void KeyedPlainFromRight(BYTE* d, const BYTE* s, long n, BYTE key)
{
    long i = n;
    for (; i >= 8; i -= 8) {
        uint64_t v, o;
        std::memcpy(&v, s + i - 8, 8);
        std::memcpy(&o, d + i - 8, 8);
        uint64_t m = (ZylOpaqueBytes8(v, key) >> 7) * 0xFF;   // 0xFF in every byte to write
        o = (v & m) | (o & ~m);
        std::memcpy(d + i - 8, &o, 8);
    }
    while (--i >= 0)
        if (s[i] != key)
            d[i] = s[i];
}

// A keyed row onto itself: one plain loop for every path, in the order that reads each
// source pixel before it is overwritten (as if the source had been copied first). Out of
// line: the kernels' loops compile as they are.
__attribute__((noinline)) void KeyedOverlapping(BYTE* d, const BYTE* s, long n, BYTE key)
{
    if (d > s)
        KeyedPlainFromRight(d, s, n, key);
    else
        KeyedPlain(d, s, n, key);
}

// 8 pixels per step from the row's right end: the destination keeps its bytes where the
// source equals the key.
__attribute__((target("mmx"))) void KeyedMmx(BYTE* d, const BYTE* s, long n, BYTE key)
{
    __m64 k = _mm_set1_pi8((char)key);
    long i = n;
    while (i >= 8) {
        i -= 8;
        __m64 sv, dv;
        std::memcpy(&sv, s + i, 8);
        std::memcpy(&dv, d + i, 8);
        __m64 m = _mm_cmpeq_pi8(sv, k);
        __m64 r = _mm_or_si64(_mm_and_si64(m, dv), _mm_andnot_si64(m, sv));
        std::memcpy(d + i, &r, 8);
    }
    _mm_empty();
    KeyedPlain(d, s, i, key);
}

__attribute__((target("sse2"))) void KeyedSse2(BYTE* d, const BYTE* s, long n, BYTE key)
{
    __m128i k = _mm_set1_epi8((char)key);
    long i = n;
    while (i >= 32) {
        i -= 32;
        __m128i s0 = _mm_loadu_si128((const __m128i*)(s + i));
        __m128i s1 = _mm_loadu_si128((const __m128i*)(s + i + 16));
        __m128i d0 = _mm_loadu_si128((const __m128i*)(d + i));
        __m128i d1 = _mm_loadu_si128((const __m128i*)(d + i + 16));
        __m128i m0 = _mm_cmpeq_epi8(s0, k);
        __m128i m1 = _mm_cmpeq_epi8(s1, k);
        _mm_storeu_si128((__m128i*)(d + i),
                         _mm_or_si128(_mm_and_si128(m0, d0), _mm_andnot_si128(m0, s0)));
        _mm_storeu_si128((__m128i*)(d + i + 16),
                         _mm_or_si128(_mm_and_si128(m1, d1), _mm_andnot_si128(m1, s1)));
    }
    while (i >= 16) {
        i -= 16;
        __m128i s0 = _mm_loadu_si128((const __m128i*)(s + i));
        __m128i d0 = _mm_loadu_si128((const __m128i*)(d + i));
        __m128i m0 = _mm_cmpeq_epi8(s0, k);
        _mm_storeu_si128((__m128i*)(d + i),
                         _mm_or_si128(_mm_and_si128(m0, d0), _mm_andnot_si128(m0, s0)));
    }
    if (i >= 8) {
        i -= 8;
        __m128i s0 = _mm_loadl_epi64((const __m128i*)(s + i));
        __m128i d0 = _mm_loadl_epi64((const __m128i*)(d + i));
        __m128i m0 = _mm_cmpeq_epi8(s0, k);
        _mm_storel_epi64((__m128i*)(d + i),
                         _mm_or_si128(_mm_and_si128(m0, d0), _mm_andnot_si128(m0, s0)));
    }
    KeyedPlain(d, s, i, key);
}

// 32 pixels per step; a step that is all key writes nothing, one without key pixels writes
// the source without reading the destination.
__attribute__((target("avx2"))) void KeyedAvx2(BYTE* d, const BYTE* s, long n, BYTE key)
{
    long i = 0;
    {
        ZylUpperGuard clean;
        __m256i k = _mm256_set1_epi8((char)key);
        for (; i + 32 <= n; i += 32) {
            __m256i sv = _mm256_loadu_si256((const __m256i*)(s + i));
            __m256i m = _mm256_cmpeq_epi8(sv, k);
            unsigned mask = (unsigned)_mm256_movemask_epi8(m);
            if (mask == 0) {
                _mm256_storeu_si256((__m256i*)(d + i), sv);
            } else if (mask != 0xFFFFFFFFu) {
                __m256i dv = _mm256_loadu_si256((const __m256i*)(d + i));
                _mm256_storeu_si256((__m256i*)(d + i), _mm256_blendv_epi8(sv, dv, m));
            }
        }
    }
    KeyedSse2(d + i, s + i, n - i, key);
}

// First and last pixel that differ from `clear`, eight pixels per step (ZylOpaqueBytes8):
// the lowest set bit of the mask is the first such pixel of the word, the highest the last.
inline long FirstNotPlain(const BYTE* p, long from, long n, BYTE clear)
{
    long i = from;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        uint64_t opaque = ZylOpaqueBytes8(v, clear);
        if (opaque)
            return i + (__builtin_ctzll(opaque) >> 3);
    }
    for (; i < n; ++i)
        if (p[i] != clear)
            return i;
    return n;
}

// The last pixel below `end` that differs from `clear`, or -1.
inline long LastNotPlain(const BYTE* p, long end, BYTE clear)
{
    long i = end;
    for (; i >= 8; i -= 8) {
        uint64_t v;
        std::memcpy(&v, p + i - 8, 8);
        uint64_t opaque = ZylOpaqueBytes8(v, clear);
        if (opaque)
            return i - 8 + ((63 - __builtin_clzll(opaque)) >> 3);
    }
    while (--i >= 0)
        if (p[i] != clear)
            return i;
    return -1;
}

__attribute__((target("sse2"))) long FirstNotSse2(const BYTE* p, long n, BYTE clear)
{
    __m128i k = _mm_set1_epi8((char)clear);
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned m = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + i)), k)) & 0xFFFFu;
        if (m)
            return i + __builtin_ctz(m);
    }
    return FirstNotPlain(p, i, n, clear);
}

__attribute__((target("sse2"))) long LastNotSse2(const BYTE* p, long n, BYTE clear)
{
    __m128i k = _mm_set1_epi8((char)clear);
    long i = n;
    for (; i >= 16; i -= 16) {
        unsigned m = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + i - 16)), k)) & 0xFFFFu;
        if (m)
            return i - 16 + (31 - __builtin_clz(m));
    }
    return LastNotPlain(p, i, clear);
}

__attribute__((target("avx2"))) long FirstNotAvx2(const BYTE* p, long n, BYTE clear)
{
    long i = 0;
    {
        ZylUpperGuard clean;
        __m256i k = _mm256_set1_epi8((char)clear);
        for (; i + 32 <= n; i += 32) {
            unsigned m = ~(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + i)), k));
            if (m)
                return i + __builtin_ctz(m);
        }
    }
    return FirstNotPlain(p, i, n, clear);
}

__attribute__((target("avx2"))) long LastNotAvx2(const BYTE* p, long n, BYTE clear)
{
    long i = n;
    {
        ZylUpperGuard clean;
        __m256i k = _mm256_set1_epi8((char)clear);
        for (; i >= 32; i -= 32) {
            unsigned m = ~(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + i - 32)), k));
            if (m)
                return i - 32 + (31 - __builtin_clz(m));
        }
    }
    return LastNotPlain(p, i, clear);
}

inline void PaintPlain(BYTE* d, const BYTE* s, long n, BYTE key, BYTE color)
{
    for (long i = 0; i < n; ++i)
        if (s[i] != key)
            d[i] = color;
}

// The keyed paint of a row onto itself, as KeyedOverlapping.
__attribute__((noinline)) void PaintOverlapping(BYTE* d, const BYTE* s, long n, BYTE key, BYTE color)
{
    if (d > s) {
        for (long i = n - 1; i >= 0; --i)
            if (s[i] != key)
                d[i] = color;
    } else {
        PaintPlain(d, s, n, key, color);
    }
}

__attribute__((target("sse2"))) void PaintSse2(BYTE* d, const BYTE* s, long n, BYTE key, BYTE color)
{
    __m128i k = _mm_set1_epi8((char)key), c = _mm_set1_epi8((char)color);
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i m = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(s + i)), k);
        __m128i dv = _mm_loadu_si128((const __m128i*)(d + i));
        _mm_storeu_si128((__m128i*)(d + i), _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, c)));
    }
    PaintPlain(d + i, s + i, n - i, key, color);
}

// 32 pixels per step: a step without key pixels stores the colour without reading the
// destination, one of key pixels only writes nothing.
__attribute__((target("avx2"))) void PaintAvx2(BYTE* d, const BYTE* s, long n, BYTE key, BYTE color)
{
    long i = 0;
    {
        ZylUpperGuard clean;
        __m256i k = _mm256_set1_epi8((char)key), c = _mm256_set1_epi8((char)color);
        for (; i + 32 <= n; i += 32) {
            __m256i m = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(s + i)), k);
            unsigned mask = (unsigned)_mm256_movemask_epi8(m);
            if (mask == 0) {
                _mm256_storeu_si256((__m256i*)(d + i), c);
            } else if (mask != 0xFFFFFFFFu) {
                __m256i dv = _mm256_loadu_si256((const __m256i*)(d + i));
                _mm256_storeu_si256((__m256i*)(d + i), _mm256_blendv_epi8(c, dv, m));
            }
        }
    }
    PaintSse2(d + i, s + i, n - i, key, color);
}

// Every other pixel of a row, those of the last one's parity (BLIT_HALF): one pixel per
// step, in the order the row is read and written (a row that overlaps its source).
inline void HalfPlain(BYTE* d, const BYTE* s, long n, bool keyed, BYTE key)
{
    for (long x = (n & 1) ? 0 : 1; x < n; x += 2)
        if (!keyed || s[x] != key)
            d[x] = s[x];
}

// The columns of a step of 16 or 32 pixels that the half blend writes: every other byte,
// those of the last pixel's parity (a step starts at an even pixel).
inline short HalfColumns(long n)
{
    return (short)(((n - 1) & 1) ? 0xFF00 : 0x00FF);
}

// 16 pixels per step, merged by the mask of the written columns that do not hold the key.
__attribute__((target("sse2"))) void HalfSse2(BYTE* d, const BYTE* s, long n, bool keyed, BYTE key)
{
    const __m128i columns = _mm_set1_epi16(HalfColumns(n));
    const __m128i k = _mm_set1_epi8((char)key);
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i sv = _mm_loadu_si128((const __m128i*)(s + i));
        __m128i dv = _mm_loadu_si128((const __m128i*)(d + i));
        __m128i m = keyed ? _mm_andnot_si128(_mm_cmpeq_epi8(sv, k), columns) : columns;
        _mm_storeu_si128((__m128i*)(d + i), _mm_or_si128(_mm_and_si128(m, sv), _mm_andnot_si128(m, dv)));
    }
    HalfPlain(d + i, s + i, n - i, keyed, key);
}

// 32 pixels per step, then the SSE2 steps.
__attribute__((target("avx2"))) void HalfAvx2(BYTE* d, const BYTE* s, long n, bool keyed, BYTE key)
{
    long i = 0;
    {
        ZylUpperGuard clean;
        const __m256i columns = _mm256_set1_epi16(HalfColumns(n));
        const __m256i k = _mm256_set1_epi8((char)key);
        for (; i + 32 <= n; i += 32) {
            __m256i sv = _mm256_loadu_si256((const __m256i*)(s + i));
            __m256i dv = _mm256_loadu_si256((const __m256i*)(d + i));
            __m256i m = keyed ? _mm256_andnot_si256(_mm256_cmpeq_epi8(sv, k), columns) : columns;
            _mm256_storeu_si256((__m256i*)(d + i), _mm256_blendv_epi8(dv, sv, m));
        }
    }
    HalfSse2(d + i, s + i, n - i, keyed, key);
}

__attribute__((target("mmx"))) void FillWordsMmx(WORD* d, WORD value, long count)
{
    long head = count & 7;
    for (long i = 0; i < head; ++i)
        d[i] = value;
    __m64 v = _mm_set1_pi16((short)value);
    BYTE* p = reinterpret_cast<BYTE*>(d + count);   // from the end, 16 bytes per step
    BYTE* stop = reinterpret_cast<BYTE*>(d + head);
    while (p > stop) {
        p -= 16;
        std::memcpy(p, &v, 8);
        std::memcpy(p + 8, &v, 8);
    }
    _mm_empty();
}

__attribute__((target("sse2"))) void FillWordsSse2(WORD* d, WORD value, long count)
{
    long head = count & 7;
    for (long i = 0; i < head; ++i)
        d[i] = value;
    __m128i v = _mm_set1_epi16((short)value);
    for (long i = head; i < count; i += 8)
        _mm_storeu_si128((__m128i*)(d + i), v);
}

} // namespace

void ZylHalfRow8(BYTE* dst, const BYTE* src, long count, bool keyed, BYTE key, int path)
{
    if (!dst || !src || count <= 0)
        return;
    if (ZylRunsOverlap(dst, src, (size_t)count))
        HalfPlain(dst, src, count, keyed, key);
    else if (path >= ZYL_KERNEL_AVX2)
        HalfAvx2(dst, src, count, keyed, key);
    else if (path >= ZYL_KERNEL_SSE2)
        HalfSse2(dst, src, count, keyed, key);
    else
        HalfPlain(dst, src, count, keyed, key);
}

void ZylCopyRowKeyed8(BYTE* dst, const BYTE* src, long count, BYTE key, int path)
{
    if (!dst || !src || count <= 0)
        return;
    if (ZylRunsOverlap(dst, src, (size_t)count)) {
        KeyedOverlapping(dst, src, count, key);
        return;
    }
    switch (path) {
    case ZYL_KERNEL_AVX512:
    case ZYL_KERNEL_AVX2:
        KeyedAvx2(dst, src, count, key);
        break;
    case ZYL_KERNEL_SSE2:
        KeyedSse2(dst, src, count, key);
        break;
    case ZYL_KERNEL_MMX:
        KeyedMmx(dst, src, count, key);
        break;
    default:
        KeyedPlain(dst, src, count, key);
        break;
    }
}

void ZylPaintRowKeyed8(BYTE* dst, const BYTE* src, long count, BYTE key, BYTE color, int path)
{
    if (!dst || !src || count <= 0)
        return;
    if (ZylRunsOverlap(dst, src, (size_t)count)) {
        PaintOverlapping(dst, src, count, key, color);
        return;
    }
    if (path >= ZYL_KERNEL_AVX2)
        PaintAvx2(dst, src, count, key, color);
    else if (path >= ZYL_KERNEL_SSE2)
        PaintSse2(dst, src, count, key, color);
    else
        PaintPlain(dst, src, count, key, color);
}

bool ZylOpaqueSpan8(const BYTE* row, long count, BYTE clear, long& first, long& last, int path)
{
    if (!row || count <= 0)
        return false;
    long f, l;
    if (path >= ZYL_KERNEL_AVX2) {
        f = FirstNotAvx2(row, count, clear);
        if (f == count)
            return false;
        l = LastNotAvx2(row, count, clear);
    } else if (path >= ZYL_KERNEL_SSE2) {
        f = FirstNotSse2(row, count, clear);
        if (f == count)
            return false;
        l = LastNotSse2(row, count, clear);
    } else {
        f = FirstNotPlain(row, 0, count, clear);
        if (f == count)
            return false;
        l = LastNotPlain(row, count, clear);
    }
    first = f;
    last = l;
    return true;
}

void ZylFillWords(WORD* dst, WORD value, long count, int path)
{
    if (!dst || count <= 0)
        return;
    switch (path) {
    case ZYL_KERNEL_AVX512:
    case ZYL_KERNEL_AVX2:
    case ZYL_KERNEL_SSE2:
        FillWordsSse2(dst, value, count);
        break;
    case ZYL_KERNEL_MMX:
        FillWordsMmx(dst, value, count);
        break;
    default: {
        long head = count & 7;
        long i = 0;
        for (; i < head; ++i)
            dst[i] = value;
        for (; i < count; i += 8) {
            dst[i] = value;
            dst[i + 1] = value;
            dst[i + 2] = value;
            dst[i + 3] = value;
            dst[i + 4] = value;
            dst[i + 5] = value;
            dst[i + 6] = value;
            dst[i + 7] = value;
        }
        break;
    }
    }
}

void ZylFill24(BYTE* dst, unsigned long value, long count)
{
    if (!dst || count <= 0)
        return;
    BYTE b0 = (BYTE)value, b1 = (BYTE)(value >> 8), b2 = (BYTE)(value >> 16);
    for (long i = 0; i < count; ++i, dst += 3) {
        dst[0] = b0;
        dst[1] = b1;
        dst[2] = b2;
    }
}

// The scaled cases of ZylCopy8, out of line: their table of source columns is large, and the
// same-size copies are not to set up its frame.
void ZylCopyScaled8(BYTE* d0, long dstPitch, long dw, long dh, const BYTE* s0, long srcPitch, long sw, long sh,
                    long key)
{
    long long stepX = ZylScaleStep(sw, dw);
    long long stepY = ZylScaleStep(sh, dh);
    if (key == -1) {
        if (dw == sw) {
            // Only the height changes: whole rows, each the nearest lower source row.
            long long acc = 0;
            for (long r = 0; r < dh; ++r, acc += stepY)
                ZylFastCopy(d0 + (ptrdiff_t)r * dstPitch, s0 + (ptrdiff_t)(acc >> 16) * srcPitch,
                            (unsigned long)dw);
            return;
        }
        const ZylScaledColumns cols(dw, stepX);
        long long accY = 0;
        long prevRow = -1;
        for (long r = 0; r < dh; ++r, accY += stepY) {
            long sr = (long)(accY >> 16);
            BYTE* drow = d0 + (ptrdiff_t)r * dstPitch;
            if (sr == prevRow) {
                // A repeated source row: the previous destination row again.
                ZylFastCopy(drow, drow - dstPitch, (unsigned long)dw);
                continue;
            }
            const BYTE* srow = s0 + (ptrdiff_t)sr * srcPitch;
            if (cols.have) {
                for (long x = 0; x < dw; ++x)
                    drow[x] = srow[cols.col[x]];
            } else {
                long long accX = 0;
                for (long x = 0; x < dw; ++x, accX += stepX)
                    drow[x] = srow[accX >> 16];
            }
            prevRow = sr;
        }
        return;
    }
    ZylScaledKeyed<BYTE>(d0, dstPitch, s0, srcPitch, dw, dh, stepX, stepY, (BYTE)key, dw != sw);
}

void ZylCopyKeyed8(BYTE* d0, long dstPitch, const BYTE* s0, long srcPitch, long width, long height, BYTE key)
{
    int path = ZylKernelPath();
    if (dstPitch == width && srcPitch == width) {
        // Whole rows on both sides: one run over the block.
        ZylCopyRowKeyed8(d0, s0, width * height, key, path);
        return;
    }
    if (ZylRowsFromBottom(d0, s0, srcPitch, width, height)) {
        for (long r = height - 1; r >= 0; --r)
            ZylCopyRowKeyed8(d0 + (ptrdiff_t)r * dstPitch, s0 + (ptrdiff_t)r * srcPitch, width, key, path);
        return;
    }
    for (long r = 0; r < height; ++r)
        ZylCopyRowKeyed8(d0 + (ptrdiff_t)r * dstPitch, s0 + (ptrdiff_t)r * srcPitch, width, key, path);
}
