// CRC-32: reflected, polynomial 0xEDB88320, no pre- or post-inversion.
//
// Three paths give the same CRC. The table path runs everywhere: the standard table is
// kept as its low and high 16-bit halves, and the inner loop works on eight bytes at a time
// through tables derived from it when the program is built, on four parts of a long input
// side by side. The carry-less-multiply paths fold the input into remainders with
// PCLMULQDQ (16-byte blocks, 128 bytes a step) or with VPCLMULQDQ on AVX-512 registers
// (512 bytes a step), and hand the last 16 bytes and the tail to the table path; their
// constants are derived from the polynomial when the program is built. Each is compiled
// for its own instructions alone, and the widest one the processor runs is chosen at the
// first call; inputs shorter than one step of it take a narrower one. The wide path clears
// the upper halves of its registers before the narrow finish runs (zylvec.h).
#include "zylcrc.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "zylcore.h"
#include "zylbytes.h"
#include "zylsys.h"
#include "zylvec.h"

namespace {

static const unsigned short s_aCrcLow[256] = {
    0x0000, 0x3096, 0x612C, 0x51BA, 0xC419, 0xF48F, 0xA535, 0x95A3,
    0x8832, 0xB8A4, 0xE91E, 0xD988, 0x4C2B, 0x7CBD, 0x2D07, 0x1D91,
    0x1064, 0x20F2, 0x7148, 0x41DE, 0xD47D, 0xE4EB, 0xB551, 0x85C7,
    0x9856, 0xA8C0, 0xF97A, 0xC9EC, 0x5C4F, 0x6CD9, 0x3D63, 0x0DF5,
    0x20C8, 0x105E, 0x41E4, 0x7172, 0xE4D1, 0xD447, 0x85FD, 0xB56B,
    0xA8FA, 0x986C, 0xC9D6, 0xF940, 0x6CE3, 0x5C75, 0x0DCF, 0x3D59,
    0x30AC, 0x003A, 0x5180, 0x6116, 0xF4B5, 0xC423, 0x9599, 0xA50F,
    0xB89E, 0x8808, 0xD9B2, 0xE924, 0x7C87, 0x4C11, 0x1DAB, 0x2D3D,
    0x4190, 0x7106, 0x20BC, 0x102A, 0x8589, 0xB51F, 0xE4A5, 0xD433,
    0xC9A2, 0xF934, 0xA88E, 0x9818, 0x0DBB, 0x3D2D, 0x6C97, 0x5C01,
    0x51F4, 0x6162, 0x30D8, 0x004E, 0x95ED, 0xA57B, 0xF4C1, 0xC457,
    0xD9C6, 0xE950, 0xB8EA, 0x887C, 0x1DDF, 0x2D49, 0x7CF3, 0x4C65,
    0x6158, 0x51CE, 0x0074, 0x30E2, 0xA541, 0x95D7, 0xC46D, 0xF4FB,
    0xE96A, 0xD9FC, 0x8846, 0xB8D0, 0x2D73, 0x1DE5, 0x4C5F, 0x7CC9,
    0x713C, 0x41AA, 0x1010, 0x2086, 0xB525, 0x85B3, 0xD409, 0xE49F,
    0xF90E, 0xC998, 0x9822, 0xA8B4, 0x3D17, 0x0D81, 0x5C3B, 0x6CAD,
    0x8320, 0xB3B6, 0xE20C, 0xD29A, 0x4739, 0x77AF, 0x2615, 0x1683,
    0x0B12, 0x3B84, 0x6A3E, 0x5AA8, 0xCF0B, 0xFF9D, 0xAE27, 0x9EB1,
    0x9344, 0xA3D2, 0xF268, 0xC2FE, 0x575D, 0x67CB, 0x3671, 0x06E7,
    0x1B76, 0x2BE0, 0x7A5A, 0x4ACC, 0xDF6F, 0xEFF9, 0xBE43, 0x8ED5,
    0xA3E8, 0x937E, 0xC2C4, 0xF252, 0x67F1, 0x5767, 0x06DD, 0x364B,
    0x2BDA, 0x1B4C, 0x4AF6, 0x7A60, 0xEFC3, 0xDF55, 0x8EEF, 0xBE79,
    0xB38C, 0x831A, 0xD2A0, 0xE236, 0x7795, 0x4703, 0x16B9, 0x262F,
    0x3BBE, 0x0B28, 0x5A92, 0x6A04, 0xFFA7, 0xCF31, 0x9E8B, 0xAE1D,
    0xC2B0, 0xF226, 0xA39C, 0x930A, 0x06A9, 0x363F, 0x6785, 0x5713,
    0x4A82, 0x7A14, 0x2BAE, 0x1B38, 0x8E9B, 0xBE0D, 0xEFB7, 0xDF21,
    0xD2D4, 0xE242, 0xB3F8, 0x836E, 0x16CD, 0x265B, 0x77E1, 0x4777,
    0x5AE6, 0x6A70, 0x3BCA, 0x0B5C, 0x9EFF, 0xAE69, 0xFFD3, 0xCF45,
    0xE278, 0xD2EE, 0x8354, 0xB3C2, 0x2661, 0x16F7, 0x474D, 0x77DB,
    0x6A4A, 0x5ADC, 0x0B66, 0x3BF0, 0xAE53, 0x9EC5, 0xCF7F, 0xFFE9,
    0xF21C, 0xC28A, 0x9330, 0xA3A6, 0x3605, 0x0693, 0x5729, 0x67BF,
    0x7A2E, 0x4AB8, 0x1B02, 0x2B94, 0xBE37, 0x8EA1, 0xDF1B, 0xEF8D,
};

static const unsigned short s_aCrcHigh[256] = {
    0x0000, 0x7707, 0xEE0E, 0x9909, 0x076D, 0x706A, 0xE963, 0x9E64,
    0x0EDB, 0x79DC, 0xE0D5, 0x97D2, 0x09B6, 0x7EB1, 0xE7B8, 0x90BF,
    0x1DB7, 0x6AB0, 0xF3B9, 0x84BE, 0x1ADA, 0x6DDD, 0xF4D4, 0x83D3,
    0x136C, 0x646B, 0xFD62, 0x8A65, 0x1401, 0x6306, 0xFA0F, 0x8D08,
    0x3B6E, 0x4C69, 0xD560, 0xA267, 0x3C03, 0x4B04, 0xD20D, 0xA50A,
    0x35B5, 0x42B2, 0xDBBB, 0xACBC, 0x32D8, 0x45DF, 0xDCD6, 0xABD1,
    0x26D9, 0x51DE, 0xC8D7, 0xBFD0, 0x21B4, 0x56B3, 0xCFBA, 0xB8BD,
    0x2802, 0x5F05, 0xC60C, 0xB10B, 0x2F6F, 0x5868, 0xC161, 0xB666,
    0x76DC, 0x01DB, 0x98D2, 0xEFD5, 0x71B1, 0x06B6, 0x9FBF, 0xE8B8,
    0x7807, 0x0F00, 0x9609, 0xE10E, 0x7F6A, 0x086D, 0x9164, 0xE663,
    0x6B6B, 0x1C6C, 0x8565, 0xF262, 0x6C06, 0x1B01, 0x8208, 0xF50F,
    0x65B0, 0x12B7, 0x8BBE, 0xFCB9, 0x62DD, 0x15DA, 0x8CD3, 0xFBD4,
    0x4DB2, 0x3AB5, 0xA3BC, 0xD4BB, 0x4ADF, 0x3DD8, 0xA4D1, 0xD3D6,
    0x4369, 0x346E, 0xAD67, 0xDA60, 0x4404, 0x3303, 0xAA0A, 0xDD0D,
    0x5005, 0x2702, 0xBE0B, 0xC90C, 0x5768, 0x206F, 0xB966, 0xCE61,
    0x5EDE, 0x29D9, 0xB0D0, 0xC7D7, 0x59B3, 0x2EB4, 0xB7BD, 0xC0BA,
    0xEDB8, 0x9ABF, 0x03B6, 0x74B1, 0xEAD5, 0x9DD2, 0x04DB, 0x73DC,
    0xE363, 0x9464, 0x0D6D, 0x7A6A, 0xE40E, 0x9309, 0x0A00, 0x7D07,
    0xF00F, 0x8708, 0x1E01, 0x6906, 0xF762, 0x8065, 0x196C, 0x6E6B,
    0xFED4, 0x89D3, 0x10DA, 0x67DD, 0xF9B9, 0x8EBE, 0x17B7, 0x60B0,
    0xD6D6, 0xA1D1, 0x38D8, 0x4FDF, 0xD1BB, 0xA6BC, 0x3FB5, 0x48B2,
    0xD80D, 0xAF0A, 0x3603, 0x4104, 0xDF60, 0xA867, 0x316E, 0x4669,
    0xCB61, 0xBC66, 0x256F, 0x5268, 0xCC0C, 0xBB0B, 0x2202, 0x5505,
    0xC5BA, 0xB2BD, 0x2BB4, 0x5CB3, 0xC2D7, 0xB5D0, 0x2CD9, 0x5BDE,
    0x9B64, 0xEC63, 0x756A, 0x026D, 0x9C09, 0xEB0E, 0x7207, 0x0500,
    0x95BF, 0xE2B8, 0x7BB1, 0x0CB6, 0x92D2, 0xE5D5, 0x7CDC, 0x0BDB,
    0x86D3, 0xF1D4, 0x68DD, 0x1FDA, 0x81BE, 0xF6B9, 0x6FB0, 0x18B7,
    0x8808, 0xFF0F, 0x6606, 0x1101, 0x8F65, 0xF862, 0x616B, 0x166C,
    0xA00A, 0xD70D, 0x4E04, 0x3903, 0xA767, 0xD060, 0x4969, 0x3E6E,
    0xAED1, 0xD9D6, 0x40DF, 0x37D8, 0xA9BC, 0xDEBB, 0x47B2, 0x30B5,
    0xBDBD, 0xCABA, 0x53B3, 0x24B4, 0xBAD0, 0xCDD7, 0x54DE, 0x23D9,
    0xB366, 0xC461, 0x5D68, 0x2A6F, 0xB40B, 0xC30C, 0x5A05, 0x2D02,
};

struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables MakeTables()
{
    CrcTables r{};
    for (int i = 0; i < 256; ++i)
        r.t[0][i] = (uint32_t)s_aCrcLow[i] | ((uint32_t)s_aCrcHigh[i] << 16);
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            r.t[k][i] = (r.t[k - 1][i] >> 8) ^ r.t[0][r.t[k - 1][i] & 0xFF];
    return r;
}

constexpr CrcTables s_cTables = MakeTables();

static_assert(s_cTables.t[0][1] == 0x77073096u, "CRC table");
static_assert(s_cTables.t[0][255] == 0x2D02EF8Du, "CRC table");

// Eight bytes in one step through the eight derived tables.
inline uint32_t Step8(uint32_t c, const unsigned char* p)
{
    const auto& t = s_cTables.t;
    uint32_t a = (uint32_t)ZylGetU32(p) ^ c;
    uint32_t b = (uint32_t)ZylGetU32(p + 4);
    return t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
           t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
}

// Long inputs run as four interleaved lanes of kLane bytes each, so that the table
// look-ups of one lane overlap the others' instead of waiting on a single chain. With no
// inversion the CRC is linear: the CRC of A followed by B is the CRC of A carried over
// |B| zero bytes, XOR the CRC of B started from 0; carrying a CRC over kLane zero bytes is
// itself linear in its 32 bits, so four tables of 256 entries (one per byte) do it.
constexpr unsigned kLane = 256;

struct ShiftTables {
    uint32_t t[4][256];
};

constexpr ShiftTables MakeShift()
{
    uint32_t bit[32] = {};
    for (int b = 0; b < 32; ++b) {
        uint32_t c = 1u << b;
        for (unsigned i = 0; i < kLane; ++i)
            c = (c >> 8) ^ s_cTables.t[0][c & 0xFF];
        bit[b] = c;
    }
    ShiftTables r{};
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v) {
            uint32_t c = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b))
                    c ^= bit[8 * k + b];
            r.t[k][v] = c;
        }
    return r;
}

constexpr ShiftTables s_cShift = MakeShift();

// The CRC carried over kLane zero bytes.
inline uint32_t Shift(uint32_t c)
{
    return s_cShift.t[0][c & 0xFF] ^ s_cShift.t[1][(c >> 8) & 0xFF] ^ s_cShift.t[2][(c >> 16) & 0xFF] ^
           s_cShift.t[3][c >> 24];
}

// The table path: the CRC of `length` bytes (any number) continuing from c.
uint32_t CrcTable(uint32_t c, const unsigned char* p, unsigned long length)
{
    const auto& t = s_cTables.t;
    while (length >= 4 * kLane) {
        uint32_t c1 = 0, c2 = 0, c3 = 0;
        for (unsigned i = 0; i < kLane; i += 8) {
            c = Step8(c, p + i);
            c1 = Step8(c1, p + kLane + i);
            c2 = Step8(c2, p + 2 * kLane + i);
            c3 = Step8(c3, p + 3 * kLane + i);
        }
        c = Shift(Shift(Shift(c) ^ c1) ^ c2) ^ c3;
        p += 4 * kLane;
        length -= 4 * kLane;
    }
    while (length >= 8) {
        c = Step8(c, p);
        p += 8;
        length -= 8;
    }
    while (length--)
        c = (c >> 8) ^ t[0][(*p++ ^ c) & 0xFF];
    return c;
}

// --- the carry-less-multiply paths ---
//
// Bytes read as a little-endian 128-bit value stand for a polynomial over GF(2) whose bit k
// is the coefficient of x^(127 - k): the first bit of the input is the highest term, as the
// reflected CRC reads it. Without inversion the CRC of an input M of n bits is M(x) x^32
// mod P, and a start value is the same as that value XORed into the first four bytes.
//
// Folding: a 16-byte block A = H x^64 + L followed by D more bits counts as A x^D, which is
// congruent to H (x^(D+64) mod P) + L (x^D mod P): a value of 96 bits that can be added to
// the block D bits further on. The 64-bit carry-less product of two such reflected halves
// comes out one bit lower (it stands for x a b), and a constant x^n mod P kept as a 32-bit
// reflected value in the low half stands for (x^n mod P) x^32; so a product with it stands
// for the other factor times (x^n mod P) x^33, and the fold over D bits multiplies H by
// x^(D+31) mod P and L by x^(D-33) mod P.

constexpr uint32_t kPoly = 0xEDB88320u;   // P without its x^32 term, reflected

// The stored table is the one of this polynomial: entry i is the CRC of the byte i.
constexpr bool TableIsOfThePolynomial()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b)
            c = (c >> 1) ^ ((c & 1) ? kPoly : 0);
        if (s_cTables.t[0][i] != c)
            return false;
    }
    return true;
}
static_assert(TableIsOfThePolynomial(), "the CRC table and the polynomial agree");

// x^n mod P as a reflected 32-bit value (bit i holds x^(31 - i)).
constexpr uint32_t XPowModP(unsigned n)
{
    uint32_t v = 0x80000000u;   // x^0
    while (n--)
        v = (v >> 1) ^ ((v & 1) ? kPoly : 0);
    return v;
}

struct FoldConstants {
    uint32_t hi;   // multiplies the first eight bytes of a block
    uint32_t lo;   // multiplies the last eight
};

constexpr FoldConstants FoldOver(unsigned bits) { return {XPowModP(bits + 31), XPowModP(bits - 33)}; }

// Both kernels keep eight remainders side by side (named one by one, so that they stay in
// registers): eight 16-byte blocks, 128 bytes a step, with PCLMULQDQ; eight 64-byte
// registers of four blocks each, 512 bytes a step, with VPCLMULQDQ on AVX-512 registers.
constexpr unsigned long kStep16 = 128;
constexpr unsigned long kStep64 = 512;
constexpr FoldConstants s_cFold16 = FoldOver(8 * kStep16);   // between steps of 128 bytes
constexpr FoldConstants s_cFold64 = FoldOver(8 * kStep64);   // between steps of 512 bytes
constexpr FoldConstants s_cFoldWide = FoldOver(512);         // between 64-byte registers
constexpr FoldConstants s_cFoldBlock = FoldOver(128);        // between 16-byte blocks

#define ZYL_TARGET_CLMUL __attribute__((target("sse2,pclmul")))
#define ZYL_TARGET_CLMUL_WIDE __attribute__((target("avx512f,vpclmulqdq,pclmul")))

ZYL_TARGET_CLMUL inline __m128i Load16(const unsigned char* p) { return _mm_loadu_si128((const __m128i*)p); }

ZYL_TARGET_CLMUL inline __m128i Constants16(const FoldConstants& f)
{
    return _mm_set_epi32(0, (int)f.lo, 0, (int)f.hi);
}

// The remainder a carried over the fold's distance and added to the block there.
ZYL_TARGET_CLMUL inline __m128i Fold16(__m128i a, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)),
                         next);
}

// The CRC of a remainder r (folded so far, started from 0) followed by `length` bytes.
ZYL_TARGET_CLMUL uint32_t Finish16(__m128i r, const unsigned char* p, unsigned long length)
{
    const __m128i kBlock = Constants16(s_cFoldBlock);
    for (; length >= 16; p += 16, length -= 16)
        r = Fold16(r, kBlock, Load16(p));
    unsigned char last[16];
    _mm_storeu_si128((__m128i*)last, r);
    return CrcTable(CrcTable(0, last, 16), p, length);
}

// The CRC of `length` bytes (at least kStep16) continuing from c, with PCLMULQDQ.
ZYL_TARGET_CLMUL uint32_t CrcClmul(uint32_t c, const unsigned char* p, unsigned long length)
{
    __m128i x0 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128((int)c)), x1 = Load16(p + 16), x2 = Load16(p + 32),
            x3 = Load16(p + 48), x4 = Load16(p + 64), x5 = Load16(p + 80), x6 = Load16(p + 96),
            x7 = Load16(p + 112);
    const __m128i k = Constants16(s_cFold16);
    for (p += kStep16, length -= kStep16; length >= kStep16; p += kStep16, length -= kStep16) {
        x0 = Fold16(x0, k, Load16(p));
        x1 = Fold16(x1, k, Load16(p + 16));
        x2 = Fold16(x2, k, Load16(p + 32));
        x3 = Fold16(x3, k, Load16(p + 48));
        x4 = Fold16(x4, k, Load16(p + 64));
        x5 = Fold16(x5, k, Load16(p + 80));
        x6 = Fold16(x6, k, Load16(p + 96));
        x7 = Fold16(x7, k, Load16(p + 112));
    }
    const __m128i b = Constants16(s_cFoldBlock);
    __m128i r = Fold16(Fold16(Fold16(Fold16(Fold16(Fold16(Fold16(x0, b, x1), b, x2), b, x3), b, x4), b, x5), b, x6),
                       b, x7);
    return Finish16(r, p, length);
}

ZYL_TARGET_CLMUL_WIDE inline __m512i Load64(const unsigned char* p) { return _mm512_loadu_si512(p); }

ZYL_TARGET_CLMUL_WIDE inline __m512i Constants64(const FoldConstants& f)
{
    const int hi = (int)f.hi, lo = (int)f.lo;   // the same pair in each of the four blocks
    return _mm512_set_epi32(0, lo, 0, hi, 0, lo, 0, hi, 0, lo, 0, hi, 0, lo, 0, hi);
}

ZYL_TARGET_CLMUL_WIDE inline __m512i Fold64(__m512i a, __m512i k, __m512i next)
{
    // Three-way XOR of the two products and the next block.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00), _mm512_clmulepi64_epi128(a, k, 0x11),
                                     next, 0x96);
}

// The wide folds of the CRC of `length` bytes (at least kStep64) continuing from c, with
// VPCLMULQDQ on AVX-512 registers: the remainder of the whole steps, folded into one 16-byte
// block, goes to `rem`, and the bytes after the whole steps are left for the narrow finish.
// The upper halves of the registers are cleared before it returns.
ZYL_TARGET_CLMUL_WIDE void FoldWide(uint32_t c, const unsigned char*& p, unsigned long& length, unsigned char rem[16])
{
    ZylUpperGuard clean;
    __m512i x0 = _mm512_xor_si512(Load64(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)c))),
            x1 = Load64(p + 64), x2 = Load64(p + 128), x3 = Load64(p + 192), x4 = Load64(p + 256),
            x5 = Load64(p + 320), x6 = Load64(p + 384), x7 = Load64(p + 448);
    const __m512i k = Constants64(s_cFold64);
    for (p += kStep64, length -= kStep64; length >= kStep64; p += kStep64, length -= kStep64) {
        x0 = Fold64(x0, k, Load64(p));
        x1 = Fold64(x1, k, Load64(p + 64));
        x2 = Fold64(x2, k, Load64(p + 128));
        x3 = Fold64(x3, k, Load64(p + 192));
        x4 = Fold64(x4, k, Load64(p + 256));
        x5 = Fold64(x5, k, Load64(p + 320));
        x6 = Fold64(x6, k, Load64(p + 384));
        x7 = Fold64(x7, k, Load64(p + 448));
    }
    // The eight registers into one, its four blocks into one.
    const __m512i w = Constants64(s_cFoldWide);
    __m512i r = Fold64(Fold64(Fold64(Fold64(Fold64(Fold64(Fold64(x0, w, x1), w, x2), w, x3), w, x4), w, x5), w, x6),
                       w, x7);
    unsigned char blocks[64];
    _mm512_storeu_si512(blocks, r);
    const __m128i b = Constants16(s_cFoldBlock);
    __m128i q = Fold16(Fold16(Fold16(Load16(blocks), b, Load16(blocks + 16)), b, Load16(blocks + 32)), b,
                       Load16(blocks + 48));
    _mm_storeu_si128((__m128i*)rem, q);
}

// The CRC of `length` bytes (at least kStep64) continuing from c: the wide folds, then the
// finish on SSE registers (which runs with the upper halves clean).
ZYL_TARGET_CLMUL uint32_t CrcClmulWide(uint32_t c, const unsigned char* p, unsigned long length)
{
    unsigned char rem[16];
    FoldWide(c, p, length, rem);
    return Finish16(Load16(rem), p, length);
}

int g_nCrcPath = -1;   // -1 until chosen

int BestCrcPath()
{
    unsigned long caps = ZylGetVectorSupport();
    if ((caps & ZYL_VEC_AVX512) && (caps & ZYL_VEC_VPCLMUL))
        return ZYL_CRC_CLMUL_WIDE;
    return (caps & ZYL_VEC_PCLMUL) ? ZYL_CRC_CLMUL : ZYL_CRC_TABLE;
}

} // namespace

unsigned long ZylCrcByte(unsigned char byte, unsigned long crc)
{
    uint32_t c = (uint32_t)crc;
    return (unsigned long)((c >> 8) ^ s_cTables.t[0][(byte ^ c) & 0xFF]);
}

unsigned long ZylCrc(const void* data, unsigned long length, unsigned long start)
{
    if (!ZYL_CHECK(data != nullptr) || !ZYL_CHECK(length >= 1))
        return start;
    const unsigned char* p = (const unsigned char*)data;
    int path = g_nCrcPath < 0 ? ZylGetCrcPath() : g_nCrcPath;
    if (path == ZYL_CRC_CLMUL_WIDE && length >= kStep64)
        return (unsigned long)CrcClmulWide((uint32_t)start, p, length);
    if (path >= ZYL_CRC_CLMUL && length >= kStep16)
        return (unsigned long)CrcClmul((uint32_t)start, p, length);
    return (unsigned long)CrcTable((uint32_t)start, p, length);
}

int ZylGetCrcPath()
{
    if (g_nCrcPath < 0)
        g_nCrcPath = BestCrcPath();
    return g_nCrcPath;
}

int ZylSetCrcPath(int path)
{
    int best = BestCrcPath();
    if (path < ZYL_CRC_TABLE)
        path = ZYL_CRC_TABLE;
    // A processor with the wide path also has the narrow one.
    g_nCrcPath = path > best ? best : path;
    return g_nCrcPath;
}

int ZylCrcFoldConstants(unsigned long bits, unsigned long* hi, unsigned long* lo)
{
    FoldConstants f;
    if (bits == 8 * kStep64)
        f = s_cFold64;
    else if (bits == 8 * kStep16)
        f = s_cFold16;
    else if (bits == 512)
        f = s_cFoldWide;
    else if (bits == 128)
        f = s_cFoldBlock;
    else
        return 0;
    if (hi)
        *hi = f.hi;
    if (lo)
        *lo = f.lo;
    return 1;
}
