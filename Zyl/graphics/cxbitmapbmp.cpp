// The Windows BMP reader: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, RLE8 and
// RLE4, 16 and 32 bits with the usual channel masks; rows bottom-up (positive height) or
// top-down (negative height). Depths below 8 are widened to one palette index per byte.
// The loaded image has pitch = width and 8, 16 (five or six bits of green), 24 or 32 bits.
#include "cxbitmap.h"

#include <algorithm>
#include <cstring>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"

namespace {

enum : unsigned long {
    BMP_FILEHEADER = 14,
    BMP_RGB = 0,
    BMP_RLE8 = 1,
    BMP_RLE4 = 2,
    BMP_BITFIELDS = 3,
};

struct BmpInfo {
    long width;
    long height;           // rows
    bool bottomUp;
    long fileBpp;
    unsigned long compression;
    long bpp;              // depth of the surface
    BIT_USAGE bitUsage;
    unsigned long tableOffset;
    int colors;            // colour-table entries (8 bits per pixel or fewer)
    unsigned long dataOffset;
    unsigned long dataSize;   // bytes of pixel data available from dataOffset
    unsigned long rowBytes;   // bytes of one file row (uncompressed)
};

// Checks every field and table of the file against its size; false for a file that
// cannot be read safely or is of a kind this reader does not know.
bool ParseBmp(const BYTE* d, unsigned long size, BmpInfo& info)
{
    if (!d || size < BMP_FILEHEADER + 40 || d[0] != 'B' || d[1] != 'M')
        return false;
    unsigned long headerSize = ZylGetU32(d + 14);
    if (headerSize < 40 || headerSize > size - BMP_FILEHEADER)
        return false;
    long width = ZylGetI32(d + 18);
    long height = ZylGetI32(d + 22);
    long bpp = (long)ZylGetU16(d + 28);
    unsigned long compression = ZylGetU32(d + 30);
    unsigned long sizeImage = ZylGetU32(d + 34);
    unsigned long colorsUsed = ZylGetU32(d + 46);
    if (width < 1 || width > ZYL_MAX_IMAGE_SIDE || height == 0 || height < -ZYL_MAX_IMAGE_SIDE ||
        height > ZYL_MAX_IMAGE_SIDE)
        return false;
    info.width = width;
    info.height = height < 0 ? -height : height;
    info.bottomUp = height > 0;
    info.fileBpp = bpp;
    info.compression = compression;
    info.bitUsage = BITUSAGE_DEFAULT;
    unsigned long tableOffset = BMP_FILEHEADER + headerSize;

    switch (bpp) {
    case 1:
    case 4:
    case 8:
        info.bpp = 8;
        if (compression == BMP_RLE8 && bpp != 8)
            return false;
        if (compression == BMP_RLE4 && bpp != 4)
            return false;
        if (compression != BMP_RGB && compression != BMP_RLE8 && compression != BMP_RLE4)
            return false;
        break;
    case 16:
    case 32: {
        info.bpp = bpp;
        info.bitUsage = bpp == 16 ? BITUSAGE_555 : BITUSAGE_888;
        if (compression == BMP_RGB)
            break;
        if (compression != BMP_BITFIELDS)
            return false;
        // The three masks follow a plain 40-byte header, or lie inside a larger one.
        unsigned long maskOffset = BMP_FILEHEADER + 40;
        if (maskOffset + 12 > size)
            return false;
        if (headerSize == 40)
            tableOffset += 12;
        unsigned long r = ZylGetU32(d + maskOffset), g = ZylGetU32(d + maskOffset + 4),
                      b = ZylGetU32(d + maskOffset + 8);
        if (bpp == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F)
            info.bitUsage = BITUSAGE_555;
        else if (bpp == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
            info.bitUsage = BITUSAGE_565;
        else if (bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            info.bitUsage = BITUSAGE_888;
        else
            return false;
        break;
    }
    case 24:
        info.bpp = 24;
        info.bitUsage = BITUSAGE_888;
        if (compression != BMP_RGB)
            return false;
        break;
    default:
        return false;
    }
    if ((compression == BMP_RLE8 || compression == BMP_RLE4) && !info.bottomUp)
        return false;  // compressed files are always stored bottom-up

    info.colors = 0;
    info.tableOffset = tableOffset;
    if (bpp <= 8) {
        unsigned long colors = colorsUsed ? colorsUsed : (1UL << bpp);
        if (colors > 256)
            return false;
        if (tableOffset > size || colors * 4 > size - tableOffset)
            return false;
        info.colors = (int)colors;
    }

    if (ZylImageBytes(width, info.height, info.bpp) == 0)
        return false;
    unsigned long dataOffset = ZylGetU32(d + 10);
    if (dataOffset < BMP_FILEHEADER + headerSize || dataOffset > size)
        return false;
    info.dataOffset = dataOffset;
    info.dataSize = size - dataOffset;
    unsigned long long rowBytes = (((unsigned long long)width * (unsigned long long)bpp + 31) / 32) * 4;
    info.rowBytes = (unsigned long)rowBytes;
    if (compression == BMP_RLE8 || compression == BMP_RLE4) {
        if (sizeImage && sizeImage < info.dataSize)
            info.dataSize = sizeImage;
    } else if (rowBytes * (unsigned long long)info.height > info.dataSize) {
        return false;
    }
    return true;
}

} // namespace

ERROR_CODE CxBitmap::LoadBMP(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_ASSERT(buffer.GetSize() != 0);
    if (BeginRead(buffer) != ERR_NONE)
        return GetErrorCode();

    const BYTE* d = buffer.GetBuffer();
    unsigned long size = buffer.GetSize();
    BmpInfo info;
    if (!ParseBmp(d, size, info)) {
        ReportError(ERR_FTYPE, "Invalid BMP file.");
        return GetErrorCode();
    }
    if (MakeImage(info.width, info.height, info.bpp, info.width, info.bitUsage) != ERR_NONE)
        return GetErrorCode();
    BYTE* bits = LockNewImage(ZylImageBytes(info.width, info.height, info.bpp));
    if (!bits)
        return GetErrorCode();

    const long w = info.width, h = info.height;
    const size_t outRow = (size_t)w * (size_t)(info.bpp / 8);
    const BYTE* data = d + info.dataOffset;
    bool ok = true;
    if (info.compression == BMP_RLE8 || info.compression == BMP_RLE4) {
        // Decoded rows come bottom row first: turn them over afterwards.
        ok = ZylBmpRleDecode(data, info.dataSize, bits, w, h, info.compression == BMP_RLE8 ? 8 : 4) == 0;
        for (long y = 0; ok && y < h / 2; ++y)
            std::swap_ranges(bits + (size_t)y * outRow, bits + (size_t)(y + 1) * outRow,
                             bits + (size_t)(h - 1 - y) * outRow);
    } else {
        for (long y = 0; y < h; ++y) {
            long fileRow = info.bottomUp ? h - 1 - y : y;
            const BYTE* src = data + (size_t)fileRow * info.rowBytes;
            BYTE* dst = bits + (size_t)y * outRow;
            switch (info.fileBpp) {
            case 1:
                for (long x = 0; x < w; ++x)
                    dst[x] = (BYTE)((src[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                for (long x = 0; x < w; ++x)
                    dst[x] = (BYTE)((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4));
                break;
            default:
                std::memcpy(dst, src, outRow);
                break;
            }
        }
    }
    UnLock();
    if (!ok) {
        DiscardImage();
        ReportError(ERR_FTYPE, "Invalid BMP file.");
        return GetErrorCode();
    }
    if (info.bpp == 8)
        SetPaletteEntries(d + info.tableOffset, info.colors, 0, 4, 1);
    return GetErrorCode();
}
