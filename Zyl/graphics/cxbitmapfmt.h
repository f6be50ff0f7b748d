// Byte-level helpers of the image file readers and writers: the PCX and Targa run-length codecs and the BMP run-length decoder. Every decoder is
// bounded by both its input and its output and reports whether the output came out whole.
#ifndef CXBITMAPFMT_H
#define CXBITMAPFMT_H

#include <cstddef>
#include <cstdint>

#include "zylbytes.h"

// Largest width or height the readers accept: the blitters' 16.16 stepping and the PCX
// writer's counters need values below 32768.
enum : long { ZYL_MAX_IMAGE_SIDE = 32767 };
// Largest pixel memory the readers allocate for one image.
enum : unsigned long { ZYL_MAX_IMAGE_BYTES = 0x40000000UL };

// Bytes of pixel memory for the sizes, or 0 when a side is out of range or the total
// exceeds ZYL_MAX_IMAGE_BYTES.
unsigned long ZylImageBytes(long pitch, long height, long bpp);

// PCX run-length decoding, ignoring line boundaries: a byte with both top bits set is a
// run of (byte & 0x3F) copies of the byte after it, any other byte stands for itself.
// Decodes from src (srcSize bytes) until outSize bytes are out. Returns 0 when the output
// is complete, 1 when the input ended first, -1 on a null pointer. *used (optional)
// receives the number of input bytes consumed.
int PCXDecompress(const unsigned char* src, unsigned long srcSize, unsigned char* dst,
                  unsigned long outSize, unsigned long* used = nullptr);

// PCX run-length encoding of one row of count bytes into out (room for 2 x count bytes).
// Runs stop at 63 bytes and at the row's end; a single byte of 63 or less stands alone.
// Returns the bytes written.
unsigned long ZylPcxEncodeRow(const unsigned char* row, unsigned long count, unsigned char* out);

// Targa run-length decoding of pixels of pixelBytes bytes (1 to 4) from src into outSize
// bytes, packets running on across rows. Returns 0 when the output is complete, 1 when
// the input ended first, -1 on bad arguments.
int ZylTgaRleDecode(const unsigned char* src, unsigned long srcSize, unsigned char* dst,
                    unsigned long outSize, int pixelBytes);

// BMP run-length decoding (RLE8 with bits 8, RLE4 with bits 4) into an 8-bit image of
// width x height bytes whose row r (0 = the first row of the file, the bottom row of the
// picture) starts at dst + r x width. Pixels the stream skips stay 0. Returns 0 on success,
// 1 when the stream ends early or places pixels outside the image.
int ZylBmpRleDecode(const unsigned char* src, unsigned long srcSize, unsigned char* dst, long width,
                    long height, int bits);

// An image file is written through ZylStagedFile (zylfile.h): beside the target, which it
// replaces only when everything was written, so a failed save never destroys the file that
// was there before.
#include "cxfile.h"

#endif
