// Run-length codecs and field helpers of the image file formats.
#include "cxbitmapfmt.h"

#include <cstring>

#include "zylwin.h"

// Sizes pixel memory for images and packs or unpacks the byte runs of PCX, Targa and BMP data. The
// functions keep no state: callers own the buffers and pass their sizes. Decoders check the
// remaining input before reading and cut output to the room left, so damaged data ends in a
// nonzero result, perhaps after part of the output was written. The BMP reader takes its surface
// size from here before it decodes, and discards the image when decoding fails.
unsigned long ZylImageBytes(long pitch, long height, long bpp)
{
    if (pitch < 1 || height < 1 || pitch > 0xFFFF || height > ZYL_MAX_IMAGE_SIDE)
        return 0;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    // Pitch counts pixels, not bytes. The product is formed in 64 bits and compared with the limit
    // before narrowing, because unsigned long has only 32 bits on Windows.
    unsigned long long bytes = (unsigned long long)pitch * (unsigned long long)height * (unsigned long long)(bpp / 8);
    if (bytes == 0 || bytes > ZYL_MAX_IMAGE_BYTES)
        return 0;
    return (unsigned long)bytes;
}

// Returns 0 once outSize bytes are written, 1 when the source ends first and -1 for bad arguments.
// Rows are not known here, so a run may continue from one into the next.
int PCXDecompress(const unsigned char* src, unsigned long srcSize, unsigned char* dst,
                  unsigned long outSize, unsigned long* used)
{
    if (used)
        *used = 0;
    if (!dst || (!src && srcSize))
        return -1;
    unsigned long i = 0, o = 0;
    while (o < outSize) {
        if (i >= srcSize) {
            if (used)
                *used = i;
            return 1;
        }
        unsigned char c = src[i++];
        if ((c & 0xC0) == 0xC0) {
            if (i >= srcSize) {
                if (used)
                    *used = i;
                return 1;
            }
            unsigned char v = src[i++];
            unsigned long n = c & 0x3F;
            // A run longer than the remaining output is cut, yet both its bytes count as used. A
            // run of length 0 writes nothing but still advances the source, so the loop ends.
            if (n > outSize - o)
                n = outSize - o;
            std::memset(dst + o, v, n);
            o += n;
        } else {
            dst[o++] = c;
        }
    }
    if (used)
        *used = i;
    return 0;
}

// Returns the bytes written to out, which must hold 2 * count bytes for the worst case. Encoding
// each row by its own call keeps runs from crossing rows.
unsigned long ZylPcxEncodeRow(const unsigned char* row, unsigned long count, unsigned char* out)
{
    unsigned long i = 0, o = 0;
    while (i < count) {
        unsigned char v = row[i];
        unsigned long n = 1;
        // The length has six bits, hence 63 at most: 100 equal bytes v become FF v, then E5 v for
        // the other 37.
        while (n < 63 && i + n < count && row[i + n] == v)
            ++n;
        // A larger single value takes the two-byte form, since a byte with both top bits set would
        // be read as a run length: 200 is written as C1 C8.
        if (n == 1 && v <= 63) {
            out[o++] = v;
        } else {
            out[o++] = (unsigned char)(0xC0 | n);
            out[o++] = v;
        }
        i += n;
    }
    return o;
}

// Returns 0 when the output is full, 1 when the source ends early and -1 for bad arguments.
int ZylTgaRleDecode(const unsigned char* src, unsigned long srcSize, unsigned char* dst,
                    unsigned long outSize, int pixelBytes)
{
    if (!dst || (!src && srcSize) || pixelBytes < 1 || pixelBytes > 4)
        return -1;
    const unsigned long n = (unsigned long)pixelBytes;
    unsigned long i = 0, o = 0;
    while (o < outSize) {
        if (i >= srcSize)
            return 1;
        unsigned char c = src[i++];
        // The low seven bits hold the count less one: 0x82 repeats the next pixel 3 times.
        unsigned long count = (unsigned long)(c & 0x7F) + 1;
        if (c < 128) {
            unsigned long bytes = count * n;
            if (bytes > srcSize - i) {
                // The packet is cut off by the end of the data: what there is still counts,
                // but the image cannot be complete unless it fills the rest.
                bytes = srcSize - i;
            }
            if (bytes > outSize - o)
                bytes = outSize - o;
            std::memcpy(dst + o, src + i, bytes);
            i += bytes;
            o += bytes;
        } else {
            if (n > srcSize - i)
                return 1;
            const unsigned char* px = src + i;
            i += n;
            for (unsigned long k = 0; k < count && o < outSize; ++k) {
                unsigned long m = n;
                if (m > outSize - o)
                    m = outSize - o;
                std::memcpy(dst + o, px, m);
                o += m;
            }
        }
    }
    return 0;
}

// Writes one byte per pixel, rows in file order, and returns 0 for success, 1 for failure.
int ZylBmpRleDecode(const unsigned char* src, unsigned long srcSize, unsigned char* dst, long width,
                    long height, int bits)
{
    if (!dst || (!src && srcSize) || width < 1 || height < 1 || (bits != 8 && bits != 4))
        return 1;
    // Deltas and early end markers skip pixels, which therefore keep index 0.
    std::memset(dst, 0, (size_t)width * (size_t)height);
    long x = 0, y = 0;
    unsigned long i = 0;
    while (true) {
        if (i > srcSize || srcSize - i < 2)
            return y >= height ? 0 : 1;  // no end-of-bitmap marker: whole only when every row came
        unsigned c = src[i], v = src[i + 1];
        i += 2;
        if (c > 0) {
            // A run of c pixels; RLE4 alternates the two nibbles of v. Pixels beyond the
            // row's end (encoders write the padding of the row too) are dropped.
            if (y >= height)
                return 1;
            // x never exceeds width, so n cannot be negative: at x = 8 in a row of 10, a run of 5
            // writes 2.
            long n = (long)c < width - x ? (long)c : width - x;
            unsigned char* p = dst + (size_t)y * (size_t)width + (size_t)x;
            if (bits == 8) {
                std::memset(p, (int)v, (size_t)n);
            } else {
                for (long k = 0; k < n; ++k)
                    p[k] = (unsigned char)((k & 1) ? (v & 0x0F) : (v >> 4));
            }
            x += n;
            continue;
        }
        if (v == 0) {  // end of line
            x = 0;
            ++y;
            continue;
        }
        if (v == 1)  // end of bitmap
            return 0;
        if (v == 2) {  // delta
            if (srcSize - i < 2)
                return 1;
            long dx = src[i], dy = src[i + 1];
            i += 2;
            x += dx;
            y += dy;
            if (x > width)
                x = width;
            // Landing exactly at the start of row height is accepted, as no pixel is written
            // there.
            if (y > height || (y == height && x > 0))
                return 1;
            continue;
        }
        // Absolute run of v pixels, padded to a 16-bit boundary.
        unsigned long bytes = bits == 8 ? v : (v + 1) / 2;
        // Five RLE4 pixels take 3 bytes, padded to 4.
        unsigned long padded = (bytes + 1) & ~1UL;
        if (srcSize - i < bytes || y >= height)
            return 1;
        long n = (long)v < width - x ? (long)v : width - x;
        unsigned char* p = dst + (size_t)y * (size_t)width + (size_t)x;
        if (bits == 8) {
            std::memcpy(p, src + i, (size_t)n);
        } else {
            for (long k = 0; k < n; ++k) {
                unsigned char b = src[i + (unsigned long)k / 2];
                p[k] = (unsigned char)((k & 1) ? (b & 0x0F) : (b >> 4));
            }
        }
        x += n;
        // When the final pad byte is absent, only the data is skipped. This keeps i within
        // srcSize, so the unsigned srcSize - i cannot wrap.
        i += padded <= srcSize - i ? padded : bytes;
    }
}
