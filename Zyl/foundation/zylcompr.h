// Packing of stored data: a byte-oriented run-length method and a 12-bit LZW method behind
// one pair of entry points. Both packers fall back to a plain copy whenever packing does not
// pay; the method number is stored by the callers beside the packed bytes.
//
// The LZW tables are global: packing and unpacking run on one thread at a time.
#ifndef ZYLCOMPR_H
#define ZYLCOMPR_H

enum : unsigned char {
    COMPRESS_NONE = 0,
    COMPRESS_RLE = 2,
    COMPRESS_LZW = 3,
};

// Packs srcLen bytes of src into dst. On entry *dstLen is the capacity of dst, which must be
// at least srcLen; on return it is the number of bytes in dst, equal to srcLen exactly when
// the data were copied unpacked. Any method other than 2 and 3 copies. Returns 0 (1 when the
// arguments are unusable: then *dstLen is 0 and nothing is written).
int ZylCompress(void* dst, unsigned long* dstLen, const void* src, unsigned long srcLen,
                unsigned char method);
// Unpacks srcLen packed bytes into dst, writing at most dstLen bytes (the unpacked size).
// Returns 0 (1 when the arguments are unusable: then nothing is written).
int ZylDecompress(void* dst, unsigned long dstLen, const void* src, unsigned long srcLen,
                  unsigned char method);

// The most bytes that packedLen packed bytes of a method can unpack to. RLE: 127 for every
// count-and-byte pair, 1 for a byte left over. LZW: the k-th 12-bit code (k from 0) names a
// string of at most k + 1 bytes, and no string is longer than 3840 bytes. Any other method
// copies: packedLen. A header that promises more unpacked bytes than this describes data
// that cannot be whole.
unsigned long long ZylMaxUnpackedSize(unsigned long packedLen, unsigned char method);

// The methods themselves. The packers need a capacity of at least srcLen and return the
// number of bytes in dst (srcLen when they copied); the unpackers return the number of bytes
// written, never more than dstLen.
unsigned long ZylRleCompress(unsigned char* dst, const unsigned char* src, unsigned long srcLen);
unsigned long ZylRleDecompress(unsigned char* dst, unsigned long dstLen, const unsigned char* src,
                               unsigned long srcLen);
unsigned long ZylLzwCompress(unsigned char* dst, unsigned long dstCapacity, const unsigned char* src,
                             unsigned long srcLen);
unsigned long ZylLzwDecompress(unsigned char* dst, unsigned long dstLen, const unsigned char* src,
                               unsigned long srcLen);

#endif
