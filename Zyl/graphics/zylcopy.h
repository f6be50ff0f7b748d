// ZylFastCopy: the block copy behind every bulk move of pixel memory (blit rows, whole
// surfaces, row swaps of flips and scrolls, palettes).
//
// The result is exactly that of a plain forward byte copy. The two areas must not overlap;
// callers that move overlapping rows use memmove. A count of 0 copies nothing.
//
// The routine moves blocks with the widest loads and stores the processor offers while
// touching the source ahead of them; the widest path is chosen once, at the first call:
//   ZYL_COPY_SSE2   16-byte vector moves (always on x86_64; on i686 when CPUID says so): a
//                   copy of up to 64 bytes is ZylCopyShort below, a longer one aligns the
//                   destination with one unaligned move; the processor's fast string move
//                   for blocks of 2 KB and more
//   ZYL_COPY_MMX    8-byte MMX moves (i686 processors with MMX but without SSE2)
//   ZYL_COPY_PLAIN  8-byte integer moves, no vector unit
#ifndef ZYLCOPY_H
#define ZYLCOPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zylsys.h"   // ZylGetVectorSupport: which paths the processor runs

enum ZYL_COPY_PATH {
    ZYL_COPY_PLAIN = 0,
    ZYL_COPY_MMX = 1,
    ZYL_COPY_SSE2 = 2,
};

void ZylFastCopy(void* dest, const void* src, unsigned long count);

// Short copies, by bands of length: band 4 copies 33 to 64 bytes, band 3 16 to 32, band 2 8
// to 15, band 1 4 to 7 and band 0 1 to 3. Bands 1 to 4 move a head and a tail of 4, 8, 16 and
// 32 bytes (unaligned), the tail ending at the copy's end and so reaching back over bytes
// the head wrote; band 0 moves the first, middle and last byte. Every load comes before the
// stores, so the result is a byte copy. The heads and tails of bands 3 and 4 are held as
// 16-byte vectors (one move each where the processor has them; a byte array of 32 would be
// moved through the stack).
typedef unsigned char ZylCopyChunk __attribute__((vector_size(16)));

template <int kBand>
__attribute__((always_inline)) inline void ZylCopyBand(unsigned char* d, const unsigned char* s, unsigned long count)
{
    if constexpr (kBand == 4) {
        ZylCopyChunk h0, h1, t0, t1;
        std::memcpy(&h0, s, 16);
        std::memcpy(&h1, s + 16, 16);
        std::memcpy(&t0, s + count - 32, 16);
        std::memcpy(&t1, s + count - 16, 16);
        std::memcpy(d, &h0, 16);
        std::memcpy(d + 16, &h1, 16);
        std::memcpy(d + count - 32, &t0, 16);
        std::memcpy(d + count - 16, &t1, 16);
    } else if constexpr (kBand == 3) {
        ZylCopyChunk h, e;
        std::memcpy(&h, s, 16);
        std::memcpy(&e, s + count - 16, 16);
        std::memcpy(d, &h, 16);
        std::memcpy(d + count - 16, &e, 16);
    } else if constexpr (kBand > 0) {
        enum { N = 2 << kBand };
        typedef std::conditional_t<N == 8, uint64_t, uint32_t> Word;
        Word h, e;
        std::memcpy(&h, s, N);
        std::memcpy(&e, s + count - N, N);
        std::memcpy(d, &h, N);
        std::memcpy(d + count - N, &e, N);
    } else {
        unsigned char a = s[0], b = s[count >> 1], e = s[count - 1];
        d[0] = a;
        d[count >> 1] = b;
        d[count - 1] = e;
    }
}

// The band of a short copy's length (1 to 64 bytes).
inline int ZylCopyBandOf(unsigned long count)
{
    return count > 32 ? 4 : count >= 16 ? 3 : count >= 8 ? 2 : count >= 4 ? 1 : 0;
}

// A copy of 0 to 64 bytes (ZylCopyBand). The short copies of the vector path.
__attribute__((always_inline)) inline void ZylCopyShort(void* dest, const void* src, unsigned long count)
{
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (!count)
        return;
    switch (ZylCopyBandOf(count)) {
    case 4: ZylCopyBand<4>(d, s, count); break;
    case 3: ZylCopyBand<3>(d, s, count); break;
    case 2: ZylCopyBand<2>(d, s, count); break;
    case 1: ZylCopyBand<1>(d, s, count); break;
    default: ZylCopyBand<0>(d, s, count); break;
    }
}

// The rows of ZylFastCopyRows in one band.
template <int kBand>
__attribute__((always_inline)) inline void ZylCopyBandRows(unsigned char* d, ptrdiff_t destStride,
                                                           const unsigned char* s, ptrdiff_t srcStride,
                                                           unsigned long rowBytes, long rows)
{
    for (; rows; --rows, d += destStride, s += srcStride)
        ZylCopyBand<kBand>(d, s, rowBytes);
}

// Rows longer than 64 bytes for ZylFastCopyRows: each as ZylFastCopy copies it, the path
// chosen once for all.
void ZylFastCopyLongRows(unsigned char* dest, ptrdiff_t destStride, const unsigned char* src, ptrdiff_t srcStride,
                         unsigned long rowBytes, long rows);

// `rows` copies of `rowBytes` bytes, the rows `destStride` and `srcStride` bytes apart (the
// rows of a rectangle). Rows of up to 64 bytes (sprites) are short copies made in the loop
// itself (the band chosen once for all rows), longer ones are copied as ZylFastCopy copies
// them. The rows written must not overlap the rows read.
__attribute__((always_inline)) inline void ZylFastCopyRows(void* dest, ptrdiff_t destStride, const void* src,
                                                           ptrdiff_t srcStride, unsigned long rowBytes, long rows)
{
    if (!rowBytes || rows <= 0 || !dest || !src)
        return;
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (rowBytes > 64) {
        ZylFastCopyLongRows(d, destStride, s, srcStride, rowBytes, rows);
        return;
    }
    switch (ZylCopyBandOf(rowBytes)) {
    case 4: ZylCopyBandRows<4>(d, destStride, s, srcStride, rowBytes, rows); break;
    case 3: ZylCopyBandRows<3>(d, destStride, s, srcStride, rowBytes, rows); break;
    case 2: ZylCopyBandRows<2>(d, destStride, s, srcStride, rowBytes, rows); break;
    case 1: ZylCopyBandRows<1>(d, destStride, s, srcStride, rowBytes, rows); break;
    default: ZylCopyBandRows<0>(d, destStride, s, srcStride, rowBytes, rows); break;
    }
}

// The path in use (detected at the first call of either function).
int ZylGetFastCopyPath();
// Forces a path (tests and benchmarks compare them); a path the processor cannot run is
// lowered to the best one it can. Returns the path now in use.
int ZylSetFastCopyPath(int path);

#endif
