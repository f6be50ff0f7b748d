// The fast block copy and the pixel kernels: every path gives the plain result.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "cxsurfk.h"
#include "zylcopy.h"

namespace {

std::vector<int> AvailableCopyPaths()
{
    std::vector<int> paths{ZYL_COPY_PLAIN};
    unsigned long caps = ZylGetVectorSupport();
    if (caps & ZYL_VEC_MMX)
        paths.push_back(ZYL_COPY_MMX);
    if (caps & ZYL_VEC_SSE2)
        paths.push_back(ZYL_COPY_SSE2);
    return paths;
}

std::vector<int> AvailableKernelPaths()
{
    std::vector<int> paths{ZYL_KERNEL_PLAIN};
    unsigned long caps = ZylGetVectorSupport();
    if (caps & ZYL_VEC_MMX)
        paths.push_back(ZYL_KERNEL_MMX);
    if (caps & ZYL_VEC_SSE2)
        paths.push_back(ZYL_KERNEL_SSE2);
    if (caps & ZYL_VEC_AVX2)
        paths.push_back(ZYL_KERNEL_AVX2);
    return paths;
}

// Restores the copy path the processor chose.
struct CopyPathGuard {
    int saved = ZylGetFastCopyPath();
    ~CopyPathGuard() { ZylSetFastCopyPath(saved); }
};

unsigned char Pattern(size_t i) { return (unsigned char)(i * 131 + 7 + (i >> 8)); }

} // namespace

TEST(FastCopy, ProcessorHasTheVectorUnits)
{
    // These machines are x86_64: SSE2 (and so MMX) is always there, and the copy uses it.
    unsigned long caps = ZylGetVectorSupport();
    EXPECT_TRUE(caps & ZYL_VEC_MMX);
    EXPECT_TRUE(caps & ZYL_VEC_SSE2);
    EXPECT_EQ(ZylGetFastCopyPath(), ZYL_COPY_SSE2);
}

TEST(FastCopy, EveryPathEveryAlignmentEverySizeIsAByteCopy)
{
    CopyPathGuard guard;
    const size_t kMax = 300;
    std::vector<unsigned char> src(kMax + 64), dst(kMax + 64 + 32), expect(dst.size());
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = Pattern(i);
    for (int path : AvailableCopyPaths()) {
        ASSERT_EQ(ZylSetFastCopyPath(path), path);
        for (size_t sa = 0; sa < 9; ++sa)
            for (size_t da = 0; da < 17; ++da)
                for (size_t n = 0; n <= kMax; n += (n < 80 ? 1 : 13)) {
                    std::memset(dst.data(), 0xEE, dst.size());
                    std::memcpy(expect.data(), dst.data(), dst.size());
                    for (size_t i = 0; i < n; ++i)   // plain forward byte copy
                        expect[da + i] = src[sa + i];
                    ZylFastCopy(dst.data() + da, src.data() + sa, (unsigned long)n);
                    ASSERT_EQ(dst, expect) << "path " << path << " src+" << sa << " dst+" << da
                                           << " n=" << n;
                }
    }
}

TEST(FastCopy, RowsOfEveryWidthTouchNothingBetweenThem)
{
    // The rows of a rectangle, short ones (sprites) copied in the loop itself: each row is a
    // byte copy, and the bytes between the rows (and around the block) stay as they were.
    CopyPathGuard guard;
    const long kRows = 5;
    const ptrdiff_t kSrcStride = 101, kDstStride = 97;
    std::vector<unsigned char> src(kRows * kSrcStride + 32), dst(kRows * kDstStride + 64), expect(dst.size());
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = Pattern(i);
    for (int path : AvailableCopyPaths()) {
        ASSERT_EQ(ZylSetFastCopyPath(path), path);
        for (size_t sa = 0; sa < 3; ++sa)
            for (size_t da = 0; da < 17; ++da)
                for (unsigned long n = 0; n <= 90; ++n) {
                    std::memset(dst.data(), 0xEE, dst.size());
                    std::memcpy(expect.data(), dst.data(), dst.size());
                    for (long r = 0; r < kRows; ++r)
                        for (unsigned long i = 0; i < n; ++i)
                            expect[da + r * kDstStride + i] = src[sa + r * kSrcStride + i];
                    ZylFastCopyRows(dst.data() + da, kDstStride, src.data() + sa, kSrcStride, n, kRows);
                    ASSERT_EQ(dst, expect) << "path " << path << " src+" << sa << " dst+" << da << " width " << n;
                }
    }
}

TEST(FastCopy, LargeBlocksOnEveryPath)
{
    // Blocks of 2 KB and more take the processor's string move on the SSE2 path.
    CopyPathGuard guard;
    std::vector<unsigned char> src(70000), dst(70000 + 64);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = Pattern(i);
    for (int path : AvailableCopyPaths()) {
        ZylSetFastCopyPath(path);
        for (size_t n : {2047u, 2048u, 2049u, 4096u, 5003u, 65536u, 69999u})
            for (size_t da : {0u, 1u, 13u}) {
                std::fill(dst.begin(), dst.end(), 0xEE);
                ZylFastCopy(dst.data() + da, src.data() + 1, (unsigned long)n);
                ASSERT_EQ(0, std::memcmp(dst.data() + da, src.data() + 1, n)) << path << " n " << n;
                ASSERT_EQ(dst[da + n], 0xEE);
                if (da) {
                    ASSERT_EQ(dst[da - 1], 0xEE);
                }
            }
    }
}

TEST(FastCopy, SignallingNanPatternsArriveUnchanged)
{
    CopyPathGuard guard;
    // 8-byte units whose high half looks like a signalling NaN, at the start of the block
    // part and throughout.
    const size_t kUnits = 40;
    std::vector<uint32_t> src(kUnits * 2), dst(kUnits * 2);
    for (size_t u = 0; u < kUnits; ++u) {
        src[u * 2] = (u & 1) ? 1u : 0x12345u;          // low half
        src[u * 2 + 1] = (u % 3) ? 0x7FF00000u : 0xFFF00001u;   // high half
    }
    for (int path : AvailableCopyPaths()) {
        ZylSetFastCopyPath(path);
        for (size_t off : {0u, 8u, 4u}) {
            std::fill(dst.begin(), dst.end(), 0u);
            size_t bytes = kUnits * 8 - off;
            ZylFastCopy(reinterpret_cast<char*>(dst.data()) + off,
                        reinterpret_cast<const char*>(src.data()) + off, (unsigned long)bytes);
            EXPECT_EQ(0, std::memcmp(reinterpret_cast<char*>(dst.data()) + off,
                                     reinterpret_cast<const char*>(src.data()) + off, bytes))
                << "path " << path << " offset " << off;
        }
    }
}

TEST(FastCopy, ZeroCountAndNullPointersCopyNothing)
{
    unsigned char a[4] = {1, 2, 3, 4}, b[4] = {9, 9, 9, 9};
    ZylFastCopy(b, a, 0);
    ZylFastCopy(nullptr, a, 4);
    ZylFastCopy(b, nullptr, 4);
    EXPECT_EQ(0, std::memcmp(b, "\x09\x09\x09\x09", 4));
}

TEST(FastCopy, ForcedPathIsLoweredToWhatTheProcessorRuns)
{
    CopyPathGuard guard;
    EXPECT_EQ(ZylSetFastCopyPath(-5), ZYL_COPY_PLAIN);
    EXPECT_EQ(ZylSetFastCopyPath(99), ZYL_COPY_SSE2);
}

// The keyed 8-bit row copy: MMX, SSE2 and the plain loop agree with a reference on every
// width (odd ones too), every alignment, keys at every position.
TEST(Kernels, KeyedRowCopyPathsAgreeOnEveryWidth)
{
    const long kMax = 140;
    std::vector<BYTE> src(kMax + 16), base(kMax + 16);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = (i % 3 == 0 || i % 7 == 0) ? 0x5A : (BYTE)(i * 37);
        base[i] = (BYTE)(0xC0 + i);
    }
    for (int path : AvailableKernelPaths())
        for (long off = 0; off < 3; ++off)
            for (long w = 0; w <= kMax; ++w) {
                std::vector<BYTE> dst = base, expect = base;
                for (long x = 0; x < w; ++x)
                    if (src[off + x] != 0x5A)
                        expect[off + 1 + x] = src[off + x];
                ZylCopyRowKeyed8(dst.data() + off + 1, src.data() + off, w, 0x5A, path);
                ASSERT_EQ(dst, expect) << "path " << path << " width " << w << " offset " << off;
            }
}

TEST(Kernels, KeyedRowCopyIsExactForEveryByteValueAndKey)
{
    // Every byte value at every place of an eight-byte group, for keys at the edges of the
    // byte's range and next to its top bit, beside runs of the key long enough to fill whole
    // groups; the source starts at every alignment.
    for (int key : {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF})
        for (int shift = 0; shift < 8; ++shift) {
            std::vector<BYTE> src;
            for (int i = 0; i < 24; ++i)
                src.push_back((BYTE)key);
            for (int v = 0; v < 256; ++v) {
                src.push_back((BYTE)(v + shift));
                if (v % 5 == 0)
                    src.push_back((BYTE)key);
            }
            for (int i = 0; i < 17; ++i)
                src.push_back((BYTE)(key ^ (1 << (i % 8))));
            long n = (long)src.size();
            for (int path : AvailableKernelPaths())
                for (long off = 0; off < 8; ++off) {
                    std::vector<BYTE> s(off), dst(n + 2);
                    s.insert(s.end(), src.begin(), src.end());
                    for (long i = 0; i < n + 2; ++i)
                        dst[i] = (BYTE)(0x33 + i * 3);
                    std::vector<BYTE> expect = dst;
                    for (long i = 0; i < n; ++i)
                        if (src[i] != key)
                            expect[i + 1] = src[i];
                    ZylCopyRowKeyed8(dst.data() + 1, s.data() + off, n, (BYTE)key, path);
                    ASSERT_EQ(dst, expect) << "path " << path << " key " << key << " shift " << shift
                                           << " offset " << off;
                }
        }
}

TEST(Kernels, KeyedPaintPathsAgree)
{
    std::vector<BYTE> src(100);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 5 == 1) ? 3 : (BYTE)i;
    for (int path : AvailableKernelPaths())
        for (long w = 0; w <= 90; ++w) {
            std::vector<BYTE> dst(100, 0x77), expect(100, 0x77);
            for (long x = 0; x < w; ++x)
                if (src[x + 1] != 3)
                    expect[x] = 0xE1;
            ZylPaintRowKeyed8(dst.data(), src.data() + 1, w, 3, 0xE1, path);
            ASSERT_EQ(dst, expect) << "path " << path << " width " << w;
        }
}

TEST(Kernels, FillWordsPathsAgree)
{
    for (int path : AvailableKernelPaths())
        for (long n = 0; n <= 70; ++n) {
            std::vector<WORD> buf(80, 0x1111);
            ZylFillWords(buf.data() + 1, 0xBEEF, n, path);
            for (long i = 0; i < 80; ++i)
                ASSERT_EQ(buf[i], (i >= 1 && i <= n) ? 0xBEEF : 0x1111)
                    << "path " << path << " n " << n << " at " << i;
        }
}

TEST(Kernels, Fill24WritesBlueFirst)
{
    BYTE buf[11];
    std::memset(buf, 0, sizeof(buf));
    ZylFill24(buf + 1, 0x00112233, 3);
    const BYTE expect[11] = {0, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0};
    EXPECT_EQ(0, std::memcmp(buf, expect, sizeof(buf)));
}

TEST(Kernels, OverlappingRowMovesReadBeforeTheyWrite)
{
    // 5 rows of 6 bytes moved one row down and one column right inside the same memory.
    std::vector<BYTE> mem(8 * 8);
    for (size_t i = 0; i < mem.size(); ++i)
        mem[i] = (BYTE)i;
    std::vector<BYTE> expect = mem;
    for (int r = 4; r >= 0; --r)
        for (int c = 5; c >= 0; --c)
            expect[(r + 1) * 8 + c + 1] = mem[r * 8 + c];
    ZylCopyRows(mem.data() + 9, 8, mem.data(), 8, 6, 5);
    EXPECT_EQ(mem, expect);
    // and back up again
    std::vector<BYTE> up = mem;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            up[r * 8 + c] = mem[(r + 1) * 8 + c + 1];
    ZylCopyRows(mem.data(), 8, mem.data() + 9, 8, 6, 5);
    EXPECT_EQ(mem, up);
}

// Every kernel, on every path, leaves the upper halves of the vector registers clean on
// every way out: rows shorter than one vector step, whole steps, steps with a tail, and for
// the span search an opaque pixel in the first step, in a later one, or none at all. Left
// in use, they slow every plain-SSE instruction after the kernel down.
TEST(Kernels, EveryPathLeavesTheVectorRegistersClean)
{
    if (!zyltest::ClearUpperState())
        GTEST_SKIP() << "the processor does not tell the state of the vector registers";
    CopyPathGuard guard;
    const BYTE key = 0x5A;
    const long kMax = 4099;
    std::vector<BYTE> src(kMax + 1), dst(kMax + 64), clear(kMax, 0);
    std::vector<WORD> words(kMax);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 3 == 0) ? key : (BYTE)(i * 37);
    for (int path : AvailableKernelPaths())
        for (long n : {7L, 31L, 32L, 45L, 100L, kMax}) {
            // Rows whose first opaque pixel (from either end) lies in the first step, in a
            // later one, or nowhere.
            std::vector<BYTE> early(clear.begin(), clear.begin() + n), late = early, middle = early;
            early[0] = early[n - 1] = 1;
            late[n - 1] = 1;
            middle[n / 2] = 1;
            long first = 0, last = 0;
            const struct {
                const char* name;
                std::function<void()> run;
            } calls[] = {
                {"keyed copy", [&] { ZylCopyRowKeyed8(dst.data() + 1, src.data() + 1, n, key, path); }},
                {"keyed paint", [&] { ZylPaintRowKeyed8(dst.data() + 1, src.data() + 1, n, key, 0xE1, path); }},
                {"span, none", [&] { ZylOpaqueSpan8(clear.data(), n, 0, first, last, path); }},
                {"span, early", [&] { ZylOpaqueSpan8(early.data(), n, 0, first, last, path); }},
                {"span, late", [&] { ZylOpaqueSpan8(late.data(), n, 0, first, last, path); }},
                {"span, middle", [&] { ZylOpaqueSpan8(middle.data(), n, 0, first, last, path); }},
                {"word fill", [&] { ZylFillWords(words.data(), 0xBEEF, n, path); }},
            };
            for (const auto& c : calls)
                EXPECT_EQ(zyltest::UpperStateAfter(c.run), 0) << c.name << ", path " << path << ", " << n << " pixels";
        }
    for (int path : AvailableCopyPaths()) {
        ASSERT_EQ(ZylSetFastCopyPath(path), path);
        for (long n : {7L, 100L, kMax})
            EXPECT_EQ(zyltest::UpperStateAfter([&] { ZylFastCopy(dst.data() + 3, src.data(), (unsigned long)n); }), 0)
                << "block copy, path " << path << ", " << n << " bytes";
    }
}
