// CRC-32, the bit buffer, run-length and LZW packing.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cxbitbuf.h"
#include "zylcompr.h"
#include "zylcrc.h"

using zyltest::CapturedLog;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Hex(const char* text)
{
    Bytes out;
    unsigned v = 0;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0)
            continue;
        v = v * 16 + (unsigned)d;
        if (++n == 2) {
            out.push_back((unsigned char)v);
            v = 0;
            n = 0;
        }
    }
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Repeat(unsigned char b, size_t n) { return Bytes(n, b); }
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The same generator as the one the reference vectors were made with.
Bytes Letters(size_t n, unsigned long seed, unsigned alphabet)
{
    Bytes out;
    unsigned long x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = (x * 1103515245UL + 12345UL) & 0xFFFFFFFFUL;
        out.push_back((unsigned char)('a' + ((x >> 16) % alphabet)));
    }
    return out;
}

Bytes Noise(size_t n, unsigned long seed)
{
    Bytes out;
    unsigned long x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = (x * 1664525UL + 1013904223UL) & 0xFFFFFFFFUL;
        out.push_back((unsigned char)(x >> 24));
    }
    return out;
}

// A tracked block of exactly `n` bytes: the guard-word check after each test catches any
// write past its end.
struct Tracked {
    explicit Tracked(unsigned long n) : size(n), p((unsigned char*)ZylAlloc(n ? n : 1, __FILE__, __LINE__, 0)) {}
    ~Tracked() { ZylFree(p, __FILE__, __LINE__); }
    Bytes Get(unsigned long n) const { return Bytes(p, p + n); }
    unsigned long size;
    unsigned char* p;
};

Bytes Pack(const Bytes& src, unsigned char method, unsigned long capacity)
{
    Tracked dst(capacity);
    unsigned long len = capacity;
    EXPECT_EQ(ZylCompress(dst.p, &len, src.data(), (unsigned long)src.size(), method), 0);
    EXPECT_LE(len, capacity);
    return dst.Get(len);
}

Bytes Unpack(const Bytes& packed, unsigned char method, unsigned long dstLen)
{
    Tracked dst(dstLen);
    std::memset(dst.p, 0xEE, dstLen);
    EXPECT_EQ(ZylDecompress(dst.p, dstLen, packed.data(), (unsigned long)packed.size(), method), 0);
    return dst.Get(dstLen);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CRC-32

TEST(Crc, KnownValuesFromZero)
{
    struct Case {
        const char* text;
        unsigned long crc;
    } cases[] = {
        {"123456789", 0x2DFD2D88UL},
        {"abc", 0xCA6598D0UL},
        {"a", 0x3AB551CEUL},   // one table step: table[0x61]
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZylCrc(c.text, (unsigned long)std::strlen(c.text), 0), c.crc);
    }
}

namespace {

// The CRC paths this processor runs: the table path always, the carry-less-multiply paths
// where the processor has them.
std::vector<int> CrcPaths()
{
    int saved = ZylGetCrcPath();
    std::vector<int> paths;
    for (int path : {ZYL_CRC_TABLE, ZYL_CRC_CLMUL, ZYL_CRC_CLMUL_WIDE})
        if (ZylSetCrcPath(path) == path)
            paths.push_back(path);
    ZylSetCrcPath(saved);
    return paths;
}

// Restores the path the processor chose.
struct CrcPathGuard {
    int saved = ZylGetCrcPath();
    ~CrcPathGuard() { ZylSetCrcPath(saved); }
};

unsigned long ByteSteps(const unsigned char* p, unsigned long n, unsigned long crc)
{
    for (unsigned long i = 0; i < n; ++i)
        crc = ZylCrcByte(p[i], crc);
    return crc;
}

} // namespace

// Every length up to several steps of the carry-less-multiply kernels (128 and 512 bytes)
// with every tail, at every alignment of a 16-byte and a 64-byte load, on every path.
TEST(Crc, BlockAgreesWithByteStepsAtEveryLengthAndAlignment)
{
    CrcPathGuard guard;
    Bytes data = Noise(2200, 99);
    for (int path : CrcPaths()) {
        ASSERT_EQ(ZylSetCrcPath(path), path);
        for (unsigned long offset = 0; offset < 64; offset += (offset < 16 ? 1 : 7)) {
            unsigned long byStep = 0x12345678UL;
            for (unsigned long len = 1; len <= 2100; ++len) {
                byStep = ZylCrcByte(data[offset + len - 1], byStep);
                ASSERT_EQ(ZylCrc(data.data() + offset, len, 0x12345678UL), byStep)
                    << "path " << path << ", " << offset << "/" << len;
            }
        }
        // A CRC continues from the start value: two parts give the whole.
        unsigned long whole = ZylCrc(data.data(), 2200, 0);
        EXPECT_EQ(ZylCrc(data.data() + 123, 177, ZylCrc(data.data(), 123, 0)), ZylCrc(data.data(), 300, 0));
        EXPECT_EQ(ZylCrc(data.data() + 300, 1900, ZylCrc(data.data(), 300, 0)), whole);
    }
}

// Long inputs: lengths and alignments around the table path's blocks of four interleaved
// parts and the other paths' steps, and large inputs with a tail, give the byte-step CRC
// on every path.
TEST(Crc, LongInputsAgreeWithByteSteps)
{
    CrcPathGuard guard;
    Bytes data = Noise(256 * 1024 + 64, 5);
    for (int path : CrcPaths()) {
        ASSERT_EQ(ZylSetCrcPath(path), path);
        for (unsigned long len : {1023UL, 1024UL, 1025UL, 1031UL, 2047UL, 2048UL, 3077UL, 8191UL, 65536UL + 40,
                                  65536UL + 511, 256UL * 1024 + 13})
            for (unsigned long offset : {0UL, 1UL, 3UL, 7UL, 9UL, 15UL}) {
                unsigned long byStep = ByteSteps(data.data() + offset, len, 0xCAFEF00DUL);
                ASSERT_EQ(ZylCrc(data.data() + offset, len, 0xCAFEF00DUL), byStep)
                    << "path " << path << ", " << offset << "/" << len;
            }
    }
}

// Every path leaves the upper halves of the vector registers clean, whichever way out it
// takes (below, at and beyond one step of each kernel, with and without a tail): left in
// use, they slow every plain-SSE instruction after the CRC down, in any part of a program.
TEST(Crc, EveryPathLeavesTheVectorRegistersClean)
{
    if (!zyltest::ClearUpperState())
        GTEST_SKIP() << "the processor does not tell the state of the vector registers";
    CrcPathGuard guard;
    Bytes data = Noise(70000, 3);
    for (int path : CrcPaths()) {
        ASSERT_EQ(ZylSetCrcPath(path), path);
        for (unsigned long len : {1UL, 127UL, 128UL, 200UL, 511UL, 512UL, 513UL, 1024UL, 4096UL, 65536UL + 77}) {
            volatile unsigned long crc = 0;
            EXPECT_EQ(zyltest::UpperStateAfter([&] { crc = ZylCrc(data.data() + 1, len, 0); }), 0)
                << "path " << path << ", " << len << " bytes";
        }
    }
}

// The folding constants are powers of x modulo the polynomial of the table: x^n mod P is
// the CRC (from 0) of a single 1 bit followed by n - 32 zero bits, that is of the byte 01
// followed by (n - 31) / 8 - 1 zero bytes.
TEST(Crc, FoldConstantsArePowersOfXModuloThePolynomial)
{
    auto xPow = [](unsigned long n) {
        Bytes message((n - 31) / 8, 0);
        message[0] = 0x01;
        return ByteSteps(message.data(), (unsigned long)message.size(), 0);
    };
    for (unsigned long bits : {4096UL, 1024UL, 512UL, 128UL}) {
        unsigned long hi = 0, lo = 0;
        ASSERT_TRUE(ZylCrcFoldConstants(bits, &hi, &lo)) << bits;
        EXPECT_EQ(hi, xPow(bits + 31)) << bits;
        EXPECT_EQ(lo, xPow(bits - 33)) << bits;
    }
    EXPECT_FALSE(ZylCrcFoldConstants(256, nullptr, nullptr));
}

TEST(Crc, BadArgumentsReturnTheStartValue)
{
    CapturedLog log(1);
    EXPECT_EQ(ZylCrc(nullptr, 10, 0x55UL), 0x55UL);
    EXPECT_EQ(ZylCrc("abc", 0, 0x66UL), 0x66UL);
}

// ---------------------------------------------------------------------------------------
// Bit buffer

TEST(BitBuffer, WritesMostSignificantBitFirst)
{
    CxBitBuffer a(4);
    a.WriteBit(1);
    a.WriteBit(0);
    a.WriteBit(1);
    a.Flush();
    EXPECT_EQ(a.GetBytePos(), 1u);
    EXPECT_EQ(a.GetBuffer()[0], 0xA0);

    CxBitBuffer b(3);
    b.WriteBits(0xABC, 12);
    b.WriteBits(0x123, 12);
    b.Flush();
    ASSERT_EQ(b.GetBytePos(), 3u);
    EXPECT_EQ(Bytes(b.GetBuffer(), b.GetBuffer() + 3), Hex("AB C1 23"));

    CxBitBuffer r(b.GetBuffer(), 3, 1);
    EXPECT_EQ(r.ReadBits(12), 0xABCu);
    EXPECT_EQ(r.ReadBits(12), 0x123u);
    EXPECT_EQ(r.GetBytePos(), 3u);
}

TEST(BitBuffer, MixedWidthsRoundTrip)
{
    struct Item {
        unsigned long value;
        int bits;
    } items[] = {{1, 1}, {0x5, 3}, {0xFFFFFFFFUL, 32}, {0, 7}, {0x1234, 13}, {0xDEADBEEFUL, 32}, {1, 1}};
    unsigned char mem[16] = {};
    {
        CxBitBuffer w(mem, sizeof(mem), 1);
        for (const Item& it : items)
            w.WriteBits(it.value, it.bits);
        w.Flush();
        EXPECT_EQ(w.GetBytePos(), 12u);   // 89 bits
    }
    CxBitBuffer r(mem, sizeof(mem), 1);
    for (const Item& it : items)
        EXPECT_EQ(r.ReadBits(it.bits), it.value) << it.bits;
    // A count is taken modulo 256: 256 + 4 reads 4 bits.
    CxBitBuffer r2(mem, sizeof(mem), 1);
    EXPECT_EQ(r2.ReadBits(256 + 4), 0xDu);   // 1, then 101
}

TEST(BitBuffer, DestroyedWriterCompletesBorrowedMemoryButReaderLeavesItAlone)
{
    unsigned char mem[4] = {0x11, 0x22, 0x33, 0x44};
    {
        CxBitBuffer w(mem, 4, 1);
        w.WriteBits(0x7, 3);   // partial byte, completed by the destructor
    }
    EXPECT_EQ(mem[0], 0xE0);
    EXPECT_EQ(mem[1], 0x22);
    {
        CxBitBuffer r(mem, 4, 1);
        EXPECT_EQ(r.ReadBits(12), 0xE02u);   // part-way through byte 1
    }
    EXPECT_EQ(Bytes(mem, mem + 4), Hex("E0 22 33 44"));
}

TEST(BitBuffer, NeverWritesOrReadsPastItsSize)
{
    CapturedLog log(1);
    Tracked mem(2);
    {
        CxBitBuffer w(mem.p, 2, 1);
        for (int i = 0; i < 5; ++i)
            w.WriteBits(0xFFF, 12);   // 60 bits into 16
        EXPECT_EQ(w.GetBytePos(), 2u);
    }
    EXPECT_EQ(mem.Get(2), Hex("FF FF"));
    CxBitBuffer r(mem.p, 2, 1);
    EXPECT_EQ(r.ReadBits(12), 0xFFFu);
    EXPECT_EQ(r.ReadBits(12), 0xF00u);   // the missing bits read as zeros
    EXPECT_EQ(r.ReadBits(8), 0u);
    // With no memory nothing happens.
    CxBitBuffer empty;
    empty.WriteBits(0xFF, 8);
    EXPECT_EQ(empty.GetBytePos(), 0u);
    EXPECT_EQ(empty.ReadBit(), 0);
}

// ---------------------------------------------------------------------------------------
// Run length

TEST(Rle, PackVectors)
{
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"run and singles", Hex("61 61 61 61 61 62 63 64 FF"), Hex("85 61 62 63 64 81 FF")},
        {"run over 127", Cat(Repeat(0x41, 130), Hex("42")), Hex("FF 41 83 41 42")},
        {"exactly 127", Repeat(0x07, 127), Hex("FF 07")},
        {"128 splits", Repeat(0x07, 128), Hex("FF 07 07")},
        {"lone high byte", Cat(Repeat(0x00, 10), Hex("80")), Hex("8A 00 81 80")},
        {"not shorter: abc", Text("abc"), Text("abc")},
        {"not shorter: aab", Hex("61 61 62"), Hex("61 61 62")},
        {"equal length is a copy", Hex("62 61 61 63"), Hex("62 61 61 63")},
        {"high singles", Hex("90 91 92 93 93 93 93 93"), Hex("90 91 92 93 93 93 93 93")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capacity exactly the input's size: the guard words catch any overrun.
        EXPECT_EQ(Pack(c.in, COMPRESS_RLE, (unsigned long)c.in.size()), c.out);
        if (c.out.size() < c.in.size()) {
            EXPECT_EQ(Unpack(c.out, COMPRESS_RLE, (unsigned long)c.in.size()), c.in);
        }
    }
}

TEST(Rle, PackerStaysInsideABufferOfExactlyTheInputSize)
{
    // Inputs whose last run would end at or one byte past srcLen.
    for (size_t n = 1; n < 40; ++n) {
        Bytes in = Cat(Repeat(0x33, n), Hex("C0"));   // the high byte needs two output bytes
        Bytes out = Pack(in, COMPRESS_RLE, (unsigned long)in.size());
        if (out.size() == in.size())
            EXPECT_EQ(out, in);
        else
            EXPECT_EQ(Unpack(out, COMPRESS_RLE, (unsigned long)in.size()), in);
    }
}

TEST(Rle, UnpackStopsAtTheEndOfEitherSide)
{
    struct Case {
        const char* name;
        Bytes packed;
        unsigned long dstLen;
        Bytes out;   // the first out.size() bytes written; the rest untouched (0xEE)
    } cases[] = {
        {"shorter dstLen cuts a run", Hex("85 61 62"), 3, Hex("61 61 61")},
        {"shorter dstLen mid-literals", Hex("62 63 64"), 2, Hex("62 63")},
        {"count without its byte", Hex("62 85"), 4, Hex("62 EE EE EE")},
        {"count zero skips its byte", Hex("80 41 42"), 2, Hex("42 EE")},
        {"packed data run out", Hex("83 41"), 6, Hex("41 41 41 EE EE EE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unpack(c.packed, COMPRESS_RLE, c.dstLen), c.out);
    }
}

// ---------------------------------------------------------------------------------------
// LZW

TEST(Lzw, PackVectors)
{
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"40 a", Repeat('a', 40), Hex("06 11 01 10 21 03 10 41 05 10 61 07 10 31 00")},
        {"ab x 10", Text("abababababababababab"), Hex("06 10 62 10 11 03 10 21 05 10 41 04 10 00")},
        {"8 bytes are copied", Repeat('a', 8), Repeat('a', 8)},
        {"short input", Text("abc"), Text("abc")},
        {"does not pack below size less 8", Text("abcdefghijklmnop"), Text("abcdefghijklmnop")},
        // Every byte taken, but the last string and the end code would reach the threshold.
        {"gives up after the last byte", Text("aaacaacaacacbcacaaacaa"), Text("aaacaacaacacbcacaaacaa")},
        // Below the threshold before the last two codes: the output may end 3 bytes past it.
        {"packs to the input's size less 5", Text("aaacaacaacacbcacaaacaaaacbac"),
         Hex("06 11 01 06 31 02 10 40 63 06 21 03 10 31 04 10 10 61 10 61 0C 10 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pack(c.in, COMPRESS_LZW, (unsigned long)c.in.size()), c.out);
    }
}

TEST(Lzw, UnpackVectorsWholeAndCut)
{
    struct Case {
        const char* name;
        Bytes packed;
        Bytes plain;
    } cases[] = {
        {"40 a", Hex("06 11 01 10 21 03 10 41 05 10 61 07 10 31 00"), Repeat('a', 40)},
        {"ab x 10", Hex("06 10 62 10 11 03 10 21 05 10 41 04 10 00"), Text("abababababababababab")},
        {"28 letters", Hex("06 11 01 06 31 02 10 40 63 06 21 03 10 31 04 10 10 61 10 61 0C 10 00"),
         Text("aaacaacaacacbcacaaacaaaacbac")},
        // Codes 0x061, 0x101 (not yet defined: the old string plus its first byte), end.
        {"code before its definition", Hex("06 11 01 10 00"), Text("aaa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long n = (unsigned long)c.plain.size();
        EXPECT_EQ(Unpack(c.packed, COMPRESS_LZW, n), c.plain);
        for (unsigned long cut : {1UL, 2UL, n / 2, n - 1}) {
            Bytes want(c.plain.begin(), c.plain.begin() + cut);
            EXPECT_EQ(Unpack(c.packed, COMPRESS_LZW, cut), want) << cut;
        }
    }
}

TEST(Lzw, LargeInputsMatchReferenceStreamsAndRoundTrip)
{
    // The CRCs of the packed streams that an independent model of the format produced;
    // the first two fill and freeze the dictionary.
    struct Case {
        size_t n;
        unsigned long seed;
        unsigned alphabet;
        unsigned long packedSize;
        unsigned long packedCrc;
    } cases[] = {
        {50000, 1, 4, 14528, 0x640F9DDAUL},
        {20000, 7, 2, 3528, 0xCE087095UL},
        {3000, 3, 26, 2694, 0x6E0734C8UL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Bytes in = Letters(c.n, c.seed, c.alphabet);
        Bytes packed = Pack(in, COMPRESS_LZW, (unsigned long)in.size());
        ASSERT_EQ(packed.size(), c.packedSize);
        EXPECT_EQ(ZylCrc(packed.data(), (unsigned long)packed.size(), 0), c.packedCrc);
        EXPECT_EQ(Unpack(packed, COMPRESS_LZW, (unsigned long)in.size()), in);
    }
}

TEST(Lzw, IncompressibleDataIsCopied)
{
    Bytes in = Noise(5000, 5);
    EXPECT_EQ(Pack(in, COMPRESS_LZW, 5000), in);
    // Nearly packable: the give-up threshold is the input's size less 8 bytes.
    for (size_t n = 9; n < 30; ++n) {
        Bytes small = Noise(n, (unsigned long)n);
        EXPECT_EQ(Pack(small, COMPRESS_LZW, (unsigned long)n), small) << n;
    }
}

TEST(Lzw, DamagedStreamsStayInsideTheirBuffers)
{
    struct Case {
        const char* name;
        Bytes packed;
        unsigned long dstLen;
        Bytes out;
    } cases[] = {
        // 0x061, then 0x200: far beyond the next code to be defined.
        {"undefined code", Hex("06 12 00 10 00"), 4, Hex("61 EE EE EE")},
        {"first code not a byte", Hex("10 11 00"), 3, Hex("EE EE EE")},
        {"empty stream", Hex("10 00"), 3, Hex("EE EE EE")},
        // The end code is missing: decoding stops with the last whole code.
        {"no end code", Hex("06 11 01"), 5, Hex("61 61 61 EE EE")},
        {"half a code", Hex("06"), 2, Hex("EE EE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unpack(c.packed, COMPRESS_LZW, c.dstLen), c.out);
    }
    // Noise as packed data: whatever comes out stays inside dst (the guard words).
    for (unsigned long seed = 1; seed <= 40; ++seed) {
        Bytes junk = Noise(200 + seed * 37, seed);
        Unpack(junk, COMPRESS_LZW, 300);
        Unpack(junk, COMPRESS_RLE, 300);
    }
    // A valid stream that fills the dictionary, damaged in its middle.
    Bytes in = Letters(30000, 11, 3);
    Bytes packed = Pack(in, COMPRESS_LZW, (unsigned long)in.size());
    ASSERT_LT(packed.size(), in.size());
    for (size_t at = 0; at < packed.size(); at += packed.size() / 16) {
        Bytes bad = packed;
        bad[at] ^= 0x5A;
        Unpack(bad, COMPRESS_LZW, (unsigned long)in.size());
    }
}

// ---------------------------------------------------------------------------------------
// How much packed data can unpack to

namespace {

// The most productive LZW stream of `codes` codes and no end code: one byte, then each
// code the one about to be defined (every string one byte longer than the one before)
// until the dictionary is frozen, then its longest string over and over.
Bytes LongestLzwStream(unsigned long codes, unsigned char b)
{
    Bytes out((codes * 12 + 7) / 8, 0);
    CxBitBuffer bits(out.data(), (unsigned long)out.size(), 1);
    for (unsigned long k = 0; k < codes; ++k)
        bits.WriteBits(k == 0 ? b : (k <= 3839 ? 256 + k : 4095), 12);
    bits.Flush();
    return out;
}

// The most productive RLE stream: `pairs` runs of 127, then a single byte when `odd`.
Bytes LongestRleStream(unsigned long pairs, bool odd)
{
    Bytes out;
    for (unsigned long k = 0; k < pairs; ++k) {
        out.push_back(0xFF);
        out.push_back(0x5A);
    }
    if (odd)
        out.push_back(0x5A);
    return out;
}

unsigned long UnpackedCount(const Bytes& packed, unsigned char method, unsigned long room)
{
    Tracked dst(room);
    return method == COMPRESS_RLE ? ZylRleDecompress(dst.p, room, packed.data(), (unsigned long)packed.size())
                                  : ZylLzwDecompress(dst.p, room, packed.data(), (unsigned long)packed.size());
}

} // namespace

TEST(PackedBound, FiguresAtTheEdgesOfEachMethod)
{
    struct Case {
        unsigned long packed;
        unsigned char method;
        unsigned long long most;
    } cases[] = {
        {0, COMPRESS_RLE, 0},
        {1, COMPRESS_RLE, 1},
        {2, COMPRESS_RLE, 127},
        {3, COMPRESS_RLE, 128},
        {0xFFFFFFFFUL, COMPRESS_RLE, 0x7FFFFFFFULL * 127 + 1},
        {1, COMPRESS_LZW, 0},        // not one whole code
        {2, COMPRESS_LZW, 1},        // one code: one byte
        {3, COMPRESS_LZW, 3},        // two codes: 1 + 2
        {4, COMPRESS_LZW, 3},        // still two whole codes
        {5760, COMPRESS_LZW, 3840ULL * 3841 / 2},          // 3840 codes, the last of 3840 bytes
        {5762, COMPRESS_LZW, 3840ULL * 3841 / 2 + 3840},   // one more, frozen
        // Beyond 32 bits: 2863311530 codes.
        {0xFFFFFFFFUL, COMPRESS_LZW, 3840ULL * 3841 / 2 + (2863311530ULL - 3840) * 3840},
        {77, COMPRESS_NONE, 77},
        {77, 1, 77},
        {77, 200, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZylMaxUnpackedSize(c.packed, c.method), c.most) << c.packed << " method " << (int)c.method;
}

TEST(PackedBound, TheMostProductiveStreamsReachItExactly)
{
    for (unsigned long pairs : {1UL, 2UL, 40UL}) {
        for (bool odd : {false, true}) {
            Bytes packed = LongestRleStream(pairs, odd);
            unsigned long long most = ZylMaxUnpackedSize((unsigned long)packed.size(), COMPRESS_RLE);
            EXPECT_EQ(UnpackedCount(packed, COMPRESS_RLE, (unsigned long)most + 100), most) << pairs << odd;
        }
    }
    // Across the point where the dictionary freezes.
    for (unsigned long codes : {1UL, 2UL, 3UL, 100UL, 3839UL, 3840UL, 3841UL, 4500UL}) {
        Bytes packed = LongestLzwStream(codes, 0xC4);
        unsigned long long most = ZylMaxUnpackedSize((unsigned long)packed.size(), COMPRESS_LZW);
        Tracked dst((unsigned long)most + 100);
        unsigned long n = ZylLzwDecompress(dst.p, (unsigned long)most + 100, packed.data(), (unsigned long)packed.size());
        EXPECT_EQ(n, most) << codes;
        EXPECT_EQ(dst.Get(n), Repeat(0xC4, n)) << codes;
    }
}

TEST(PackedBound, NoStreamUnpacksBeyondIt)
{
    // Streams of codes that are each defined or about to be, at random: the decoder takes
    // them all, and the longest strings grow as fast as the stream allows.
    unsigned long x = 99;
    auto next = [&x](unsigned long n) {
        x = (x * 1103515245UL + 12345UL) & 0xFFFFFFFFUL;
        return (x >> 8) % n;
    };
    for (int round = 0; round < 60; ++round) {
        const unsigned long codes = 1 + next(400);
        Bytes packed((codes * 12 + 7) / 8, 0);
        {
            CxBitBuffer bits(packed.data(), (unsigned long)packed.size(), 1);
            for (unsigned long k = 0; k < codes; ++k) {
                unsigned long defined = 257 + (k ? k - 1 : 0);   // the code about to be defined
                unsigned long code = k == 0 ? next(256) : (next(3) ? defined : next(defined + 1));
                if (code == 256)
                    code = defined;
                bits.WriteBits(code, 12);
            }
        }
        unsigned long long most = ZylMaxUnpackedSize((unsigned long)packed.size(), COMPRESS_LZW);
        EXPECT_LE(UnpackedCount(packed, COMPRESS_LZW, (unsigned long)most + 5000), most) << round;
    }
    // Noise, read by either method.
    for (unsigned long seed = 1; seed <= 30; ++seed) {
        Bytes junk = Noise(50 + seed * 41, seed);
        for (unsigned char method : {COMPRESS_RLE, COMPRESS_LZW}) {
            unsigned long long most = ZylMaxUnpackedSize((unsigned long)junk.size(), method);
            EXPECT_LE(UnpackedCount(junk, method, (unsigned long)most + 5000), most) << seed;
        }
    }
}

TEST(PackedBound, EveryPackedRunOfOneByteIsWithinIt)
{
    // A run of one byte is what each packer packs best; at multiples of 127 the run-length
    // form meets the bound exactly.
    for (unsigned long n : {30UL, 127UL, 128UL, 254UL, 1000UL, 7374720UL, 7400000UL}) {
        Bytes in = Repeat(0x93, n);
        for (unsigned char method : {COMPRESS_RLE, COMPRESS_LZW}) {
            Bytes packed = Pack(in, method, n);
            ASSERT_LT(packed.size(), in.size()) << n;
            unsigned long long most = ZylMaxUnpackedSize((unsigned long)packed.size(), method);
            EXPECT_GE(most, n) << n << " method " << (int)method;
            if (method == COMPRESS_RLE && n % 127 == 0) {
                EXPECT_EQ(most, n) << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Entry points

TEST(Compress, OtherMethodsCopyAndReportTheSourceLength)
{
    Bytes in = Repeat('z', 50);
    for (unsigned char method : {0, 1, 4, 255}) {
        Tracked dst(60);
        unsigned long len = 60;
        EXPECT_EQ(ZylCompress(dst.p, &len, in.data(), 50, method), 0);
        EXPECT_EQ(len, 50u);
        EXPECT_EQ(dst.Get(50), in);
        EXPECT_EQ(Unpack(in, method, 50), in);
    }
    // Packing pays: strictly shorter, and it unpacks.
    for (unsigned char method : {COMPRESS_RLE, COMPRESS_LZW}) {
        Bytes packed = Pack(in, method, 50);
        EXPECT_LT(packed.size(), in.size());
        EXPECT_EQ(Unpack(packed, method, 50), in);
    }
}

TEST(Compress, UnusableArgumentsWriteNothing)
{
    CapturedLog log(1);
    Bytes in = Repeat('z', 50);
    Tracked dst(49);
    unsigned long len = 49;   // capacity below the input's size
    for (unsigned char method : {COMPRESS_NONE, COMPRESS_RLE, COMPRESS_LZW}) {
        len = 49;
        EXPECT_NE(ZylCompress(dst.p, &len, in.data(), 50, method), 0);
        EXPECT_EQ(len, 0u);
    }
    len = 60;
    EXPECT_NE(ZylCompress(nullptr, &len, in.data(), 50, COMPRESS_LZW), 0);
    EXPECT_NE(ZylCompress(dst.p, nullptr, in.data(), 50, COMPRESS_LZW), 0);
    // A plain copy larger than dst is refused.
    EXPECT_NE(ZylDecompress(dst.p, 49, in.data(), 50, COMPRESS_NONE), 0);
    EXPECT_NE(ZylDecompress(nullptr, 49, in.data(), 50, COMPRESS_RLE), 0);
}
