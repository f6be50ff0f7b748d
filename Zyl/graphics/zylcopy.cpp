// The fast block copy.
#include "zylcopy.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <mmintrin.h>

namespace {

int g_nCopyPath = -1;   // -1 until detected

// The best path the processor runs.
int BestPath()
{
    unsigned long caps = ZylGetVectorSupport();
    if (caps & ZYL_VEC_SSE2)
        return ZYL_COPY_SSE2;
    if (caps & ZYL_VEC_MMX)
        return ZYL_COPY_MMX;
    return ZYL_COPY_PLAIN;
}

inline void CopyBytes(unsigned char*& d, const unsigned char*& s, unsigned long n)
{
    while (n--)
        *d++ = *s++;
}

// The tail: 32-bit words, then the last count & 3 bytes.
inline void CopyTail(unsigned char* d, const unsigned char* s, unsigned long count)
{
    for (unsigned long n = count >> 2; n; --n, d += 4, s += 4) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        std::memcpy(d, &w, 4);
    }
    CopyBytes(d, s, count & 3);
}

// Plain path: 8-byte integer units, destination aligned to 8.
void CopyPlain(unsigned char* d, const unsigned char* s, unsigned long count)
{
    while (((uintptr_t)d & 7) && count) {
        *d++ = *s++;
        --count;
    }
    if (count >= 64) {
        unsigned long block = (count - 32) & ~31UL;
        count -= block;
        for (; block; block -= 32, d += 32, s += 32) {
            // Bring the next cache line in; the tail of at least 32 bytes keeps this read
            // inside the source.
            (void)*(volatile const unsigned char*)(s + 63);
            uint64_t a, b, c, e;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + 8, 8);
            std::memcpy(&c, s + 16, 8);
            std::memcpy(&e, s + 24, 8);
            std::memcpy(d, &a, 8);
            std::memcpy(d + 8, &b, 8);
            std::memcpy(d + 16, &c, 8);
            std::memcpy(d + 24, &e, 8);
        }
    }
    CopyTail(d, s, count);
}

// MMX path: 64-bit MMX loads and stores (integer moves: every bit pattern arrives as it was).
__attribute__((target("mmx"))) void CopyMmx(unsigned char* d, const unsigned char* s,
                                            unsigned long count)
{
    while (((uintptr_t)d & 7) && count) {
        *d++ = *s++;
        --count;
    }
    if (count >= 64) {
        unsigned long block = (count - 32) & ~31UL;
        count -= block;
        for (; block; block -= 32, d += 32, s += 32) {
            (void)*(volatile const unsigned char*)(s + 63);
            __m64 a, b, c, e;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + 8, 8);
            std::memcpy(&c, s + 16, 8);
            std::memcpy(&e, s + 24, 8);
            *(__m64*)d = a;
            *(__m64*)(d + 8) = b;
            *(__m64*)(d + 16) = c;
            *(__m64*)(d + 24) = e;
        }
        _mm_empty();
    }
    CopyTail(d, s, count);
}

// More than 64 bytes: one unaligned 16-byte move for the head, then the destination aligned
// to 16 for 64-byte blocks, and the last 1 to 64 bytes as a short copy ending at the end;
// blocks of 2 KB and more with the processor's fast string move.
__attribute__((target("sse2"))) void CopyLongSse2(unsigned char* d, const unsigned char* s,
                                                  unsigned long count)
{
    if (count >= 2048 && (ZylGetVectorSupport() & ZYL_VEC_ERMS)) {
        // Large blocks: the processor's own fast string move beats any loop.
        size_t n = count;
        __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
        return;
    }
    _mm_storeu_si128((__m128i*)d, _mm_loadu_si128((const __m128i*)s));
    unsigned long head = 16 - ((uintptr_t)d & 15);
    d += head;
    s += head;
    count -= head;
    for (; count > 64; count -= 64, d += 64, s += 64) {
        _mm_prefetch((const char*)s + 256, _MM_HINT_T0);
        __m128i a = _mm_loadu_si128((const __m128i*)s);
        __m128i b = _mm_loadu_si128((const __m128i*)(s + 16));
        __m128i c = _mm_loadu_si128((const __m128i*)(s + 32));
        __m128i e = _mm_loadu_si128((const __m128i*)(s + 48));
        _mm_store_si128((__m128i*)d, a);
        _mm_store_si128((__m128i*)(d + 16), b);
        _mm_store_si128((__m128i*)(d + 32), c);
        _mm_store_si128((__m128i*)(d + 48), e);
    }
    ZylCopyShort(d, s, count);
}

// SSE2 path: up to 64 bytes a short copy (ZylCopyShort), more with 16-byte moves.
__attribute__((target("sse2"))) inline void CopySse2(unsigned char* d, const unsigned char* s,
                                                     unsigned long count)
{
    if (count <= 64)
        ZylCopyShort(d, s, count);
    else
        CopyLongSse2(d, s, count);
}

int CurrentPath() { return g_nCopyPath < 0 ? ZylGetFastCopyPath() : g_nCopyPath; }

// One copy on the path.
inline void CopyOnPath(int path, unsigned char* d, const unsigned char* s, unsigned long count)
{
    switch (path) {
    case ZYL_COPY_SSE2:
        CopySse2(d, s, count);
        break;
    case ZYL_COPY_MMX:
        CopyMmx(d, s, count);
        break;
    default:
        CopyPlain(d, s, count);
        break;
    }
}

} // namespace

int ZylGetFastCopyPath()
{
    if (g_nCopyPath < 0)
        g_nCopyPath = BestPath();
    return g_nCopyPath;
}

int ZylSetFastCopyPath(int path)
{
    int best = BestPath();
    if (path < ZYL_COPY_PLAIN)
        path = ZYL_COPY_PLAIN;
    if (path > best)
        path = best;
    // Without SSE2 but asked for it: the MMX path when there is MMX (BestPath covers it).
    g_nCopyPath = path;
    return g_nCopyPath;
}

void ZylFastCopy(void* dest, const void* src, unsigned long count)
{
    if (!count || !dest || !src)
        return;
    CopyOnPath(CurrentPath(), static_cast<unsigned char*>(dest), static_cast<const unsigned char*>(src), count);
}

void ZylFastCopyLongRows(unsigned char* dest, ptrdiff_t destStride, const unsigned char* src, ptrdiff_t srcStride,
                         unsigned long rowBytes, long rows)
{
    int path = CurrentPath();
    for (; rows > 0; --rows, dest += destStride, src += srcStride)
        CopyOnPath(path, dest, src, rowBytes);
}
