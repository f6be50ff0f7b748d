// Run-length and 12-bit LZW packing with the fall-back to a plain copy.
//
// RLE: a byte below 0x80 stands for itself; a byte 0x81..0xFF is a count (low 7 bits, at
// most 127) followed by the byte to repeat. LZW: 12-bit codes written most significant bit
// first, 0..255 single bytes, 256 the end code, new strings from 257 up to 4095, after which
// the dictionary is frozen.
#include "zylcompr.h"

#include <cstring>

#include "zylcore.h"
#include "cxbitbuf.h"

namespace {

enum : unsigned long {
    LZW_BITS = 12,
    LZW_END = 256,
    LZW_FIRST = 257,
    LZW_LAST = 4095,
    LZW_CODES = 4096,
    LZW_HASH_SIZE = 5021,   // prime, larger than the 3839 strings the dictionary can hold
    LZW_FREE = 0xFFFFFFFFUL,
    LZW_MIN_INPUT = 8,      // inputs of this size or less are copied
    RLE_MAX_RUN = 127,
};

// The dictionary, shared by the packer and the unpacker (not reentrant). The packer finds
// strings through the hash entries; the unpacker uses the prefix and character fields
// indexed directly by code.
unsigned long g_aCodeValue[LZW_HASH_SIZE];
unsigned long g_aPrefixCode[LZW_HASH_SIZE];
unsigned char g_aAppendChar[LZW_HASH_SIZE];
// One string unwound, last character first.
unsigned char g_aDecodeStack[LZW_CODES];

inline unsigned long FindChildNode(unsigned long prefix, unsigned long c)
{
    long index = (long)((c << 4) ^ prefix);
    long step = index == 0 ? 1 : (long)LZW_HASH_SIZE - index;
    for (;;) {
        if (g_aCodeValue[index] == LZW_FREE)
            return (unsigned long)index;
        if (g_aPrefixCode[index] == prefix && g_aAppendChar[index] == c)
            return (unsigned long)index;
        index -= step;
        if (index < 0)
            index += (long)LZW_HASH_SIZE;
    }
}

} // namespace

unsigned long ZylRleCompress(unsigned char* dst, const unsigned char* src, unsigned long srcLen)
{
    if (!ZYL_CHECK(dst != nullptr && src != nullptr))
        return 0;
    unsigned long i = 0, o = 0;
    while (i < srcLen) {
        unsigned char b = src[i];
        unsigned long run = 1;
        while (run < RLE_MAX_RUN && i + run < srcLen && src[i + run] == b)
            ++run;
        i += run;
        // The output must stay strictly shorter than the input; checked before the bytes
        // go out, so a buffer of exactly srcLen bytes is never overrun.
        unsigned long need = (run == 1 && b < 0x80) ? 1 : 2;
        if (o + need >= srcLen) {
            std::memmove(dst, src, srcLen);
            return srcLen;
        }
        if (need == 1) {
            dst[o++] = b;
        } else {
            dst[o++] = (unsigned char)(run | 0x80);
            dst[o++] = b;
        }
    }
    return o;
}

unsigned long ZylRleDecompress(unsigned char* dst, unsigned long dstLen, const unsigned char* src,
                               unsigned long srcLen)
{
    if (!ZYL_CHECK(dst != nullptr && src != nullptr))
        return 0;
    unsigned long i = 0, o = 0;
    while (o < dstLen && i < srcLen) {
        unsigned char b = src[i++];
        if (b < 0x80) {
            dst[o++] = b;
            continue;
        }
        if (i >= srcLen)
            break;   // a count without its byte
        unsigned long count = b & 0x7F;
        if (count > dstLen - o)
            count = dstLen - o;
        std::memset(dst + o, src[i], count);
        o += count;
        ++i;
    }
    return o;
}

unsigned long ZylLzwCompress(unsigned char* dst, unsigned long dstCapacity, const unsigned char* src,
                             unsigned long srcLen)
{
    if (!ZYL_CHECK(dst != nullptr && src != nullptr && dstCapacity >= srcLen))
        return 0;
    if (srcLen <= LZW_MIN_INPUT) {
        std::memmove(dst, src, srcLen);
        return srcLen;
    }
    const unsigned long limit = srcLen - LZW_MIN_INPUT;
    unsigned long written = 0;
    int packed = 0;
    {
        CxBitBuffer bits(dst, dstCapacity, 1);
        for (unsigned long k = 0; k < LZW_HASH_SIZE; ++k)
            g_aCodeValue[k] = LZW_FREE;
        unsigned long next = LZW_FIRST;
        unsigned long code = src[0];
        unsigned long i = 1;
        for (; i < srcLen; ++i) {
            if (bits.GetBytePos() >= limit)
                break;
            unsigned long c = src[i];
            unsigned long index = FindChildNode(code, c);
            if (g_aCodeValue[index] != LZW_FREE) {
                code = g_aCodeValue[index];
                continue;
            }
            if (next <= LZW_LAST) {
                g_aCodeValue[index] = next++;
                g_aPrefixCode[index] = code;
                g_aAppendChar[index] = (unsigned char)c;
            }
            bits.WriteBits(code, LZW_BITS);
            code = c;
        }
        if (i == srcLen && bits.GetBytePos() < limit) {
            bits.WriteBits(code, LZW_BITS);
            bits.WriteBits(LZW_END, LZW_BITS);
            bits.Flush();
            written = bits.GetBytePos();
            packed = 1;
        }
    }
    if (!packed) {
        std::memmove(dst, src, srcLen);
        return srcLen;
    }
    return written;
}

unsigned long ZylLzwDecompress(unsigned char* dst, unsigned long dstLen, const unsigned char* src,
                               unsigned long srcLen)
{
    if (!ZYL_CHECK(dst != nullptr && src != nullptr))
        return 0;
    if (dstLen == 0 || srcLen == 0)
        return 0;
    // Whole codes in the input: a stream that ends without its end code stops there.
    unsigned long codesLeft = (unsigned long)(((unsigned long long)srcLen * 8) / LZW_BITS);
    if (codesLeft == 0)
        return 0;
    CxBitBuffer bits(const_cast<unsigned char*>(src), srcLen, 1);
    unsigned long out = 0;
    unsigned long next = LZW_FIRST;
    unsigned long oldCode = bits.ReadBits(LZW_BITS);
    --codesLeft;
    if (oldCode == LZW_END || oldCode > 0xFF)
        return 0;   // empty, or a first code that names no byte
    unsigned char character = (unsigned char)oldCode;
    dst[out++] = character;
    while (out < dstLen && codesLeft > 0) {
        unsigned long code = bits.ReadBits(LZW_BITS);
        --codesLeft;
        if (code == LZW_END)
            break;
        // Only the code about to be defined may be used before its definition; anything
        // beyond it is damage.
        if (code > next || (code == next && next > LZW_LAST))
            break;
        unsigned long depth = 0;
        unsigned long c = code;
        if (code == next) {
            g_aDecodeStack[depth++] = character;
            c = oldCode;
        }
        while (c > 0xFF && depth < LZW_CODES) {
            g_aDecodeStack[depth++] = g_aAppendChar[c];
            c = g_aPrefixCode[c];
        }
        if (c > 0xFF)
            break;   // a chain that does not end in a byte
        g_aDecodeStack[depth++] = (unsigned char)c;
        character = (unsigned char)c;
        while (depth > 0 && out < dstLen)
            dst[out++] = g_aDecodeStack[--depth];
        if (next <= LZW_LAST) {
            g_aPrefixCode[next] = oldCode;
            g_aAppendChar[next] = character;
            ++next;
        }
        oldCode = code;
    }
    return out;
}

unsigned long long ZylMaxUnpackedSize(unsigned long packedLen, unsigned char method)
{
    const unsigned long long n = packedLen;
    switch (method) {
    case COMPRESS_RLE:
        return n / 2 * RLE_MAX_RUN + n % 2;
    case COMPRESS_LZW: {
        // Each code read defines one new string, one byte longer at most than the longest
        // before it, until the dictionary is frozen with strings of up to 3840 bytes.
        const unsigned long long longest = LZW_LAST - LZW_END + 1;
        const unsigned long long codes = n * 8 / LZW_BITS;
        if (codes <= longest)
            return codes * (codes + 1) / 2;
        return longest * (longest + 1) / 2 + (codes - longest) * longest;
    }
    default:
        return n;
    }
}

int ZylCompress(void* dst, unsigned long* dstLen, const void* src, unsigned long srcLen,
                unsigned char method)
{
    if (!ZYL_CHECK(dstLen != nullptr))
        return 1;
    if (!ZYL_CHECK(dst != nullptr && src != nullptr) || !ZYL_CHECK(*dstLen >= srcLen)) {
        *dstLen = 0;
        return 1;
    }
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    switch (method) {
    case COMPRESS_RLE:
        *dstLen = ZylRleCompress(d, s, srcLen);
        break;
    case COMPRESS_LZW:
        *dstLen = ZylLzwCompress(d, *dstLen, s, srcLen);
        break;
    default:
        std::memmove(d, s, srcLen);
        *dstLen = srcLen;
        break;
    }
    return 0;
}

int ZylDecompress(void* dst, unsigned long dstLen, const void* src, unsigned long srcLen,
                  unsigned char method)
{
    if (!ZYL_CHECK(dst != nullptr && src != nullptr))
        return 1;
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    switch (method) {
    case COMPRESS_RLE:
        ZylRleDecompress(d, dstLen, s, srcLen);
        break;
    case COMPRESS_LZW:
        ZylLzwDecompress(d, dstLen, s, srcLen);
        break;
    default:
        if (!ZYL_CHECK(dstLen >= srcLen))
            return 1;
        std::memmove(d, s, srcLen);
        break;
    }
    return 0;
}
