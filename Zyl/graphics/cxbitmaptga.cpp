// The Targa reader: colour-mapped (8 bits per pixel, a map of 15, 16, 24 or 32-bit
// entries) and true-colour (15, 16, 24, 32 bits) images, raw (types 1 and 2) or
// run-length compressed (types 9 and 10), from any of the four origin corners.
#include "cxbitmap.h"

#include <algorithm>
#include <cstring>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"

namespace {

enum : unsigned long { TGA_HEADER = 18 };

// Turns the image upside down in place by swapping row y with row height - 1 - y. With 5 rows, 0
// and 4 then 1 and 3 change places and row 2 stays. Rows must lie without gaps.
void FlipRows(BYTE* bits, size_t rowBytes, long height)
{
    for (long y = 0; y < height / 2; ++y)
        std::swap_ranges(bits + (size_t)y * rowBytes, bits + (size_t)(y + 1) * rowBytes,
                         bits + (size_t)(height - 1 - y) * rowBytes);
}

// Reverses each row in place, swapping whole pixels so that the byte order inside a pixel is kept.
// The middle pixel of an odd width stays where it is.
void MirrorRows(BYTE* bits, long width, long height, int pixelBytes)
{
    const size_t rowBytes = (size_t)width * (size_t)pixelBytes;
    for (long y = 0; y < height; ++y) {
        BYTE* row = bits + (size_t)y * rowBytes;
        for (long a = 0, b = width - 1; a < b; ++a, --b)
            std::swap_ranges(row + (size_t)a * pixelBytes, row + (size_t)(a + 1) * pixelBytes,
                             row + (size_t)b * pixelBytes);
    }
}

} // namespace

// Checks the header, map and data size before any image memory is asked for, then decodes in file
// order, turns the rows to top-left origin and finally sets the palette. A failure after the image
// is locked must unlock and discard it before reporting.
ERROR_CODE CxBitmap::LoadTGA(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_ASSERT(buffer.GetSize() != 0);
    if (BeginRead(buffer) != ERR_NONE)
        return GetErrorCode();

    const BYTE* d = buffer.GetBuffer();
    const unsigned long size = buffer.GetSize();
    const char* name = m_cFileName;
    if (!d || size < TGA_HEADER) {
        ReportError(ERR_UNKNOWN, "Could not read TARGA header from buffer.");
        return GetErrorCode();
    }
    const unsigned idLength = d[0];
    const unsigned mapType = d[1];
    const unsigned imageType = d[2];
    const unsigned mapFirst = ZylGetU16(d + 3);
    const unsigned mapLength = ZylGetU16(d + 5);
    const unsigned mapBits = d[7];
    const long width = (long)ZylGetU16(d + 12);
    const long height = (long)ZylGetU16(d + 14);
    const unsigned fileBpp = d[16];
    const unsigned descriptor = d[17];

    if (imageType == 0) {
        ReportError(ERR_FTYPE, "Targa file does not contain image data!");
        return GetErrorCode();
    }
    if (imageType != 1 && imageType != 2 && imageType != 9 && imageType != 10) {
        ReportError(ERR_FTYPE, "Unsupported Targa file type!");
        return GetErrorCode();
    }
    const bool mapped = imageType == 1 || imageType == 9;
    const bool packed = imageType == 9 || imageType == 10;

    // Sizes, depth and colour map must make sense and fit the file.
    bool ok = width >= 1 && height >= 1 && width <= ZYL_MAX_IMAGE_SIDE && height <= ZYL_MAX_IMAGE_SIDE &&
              mapType <= 1;
    unsigned entryBytes = 0;
    // The entry size matters for true-colour files too: a map they carry has to be stepped over to
    // reach the pixels.
    if (ok && mapType == 1 && mapLength > 0) {
        if (mapBits == 15 || mapBits == 16)
            entryBytes = 2;
        else if (mapBits == 24 || mapBits == 32)
            entryBytes = mapBits / 8;
        else
            ok = false;
    }
    long bpp = 0;
    // The entries must fit a 256-colour palette from mapFirst on: first 16 with 240 entries
    // passes, with 241 it is refused.
    if (ok && mapped)
        ok = mapType == 1 && fileBpp == 8 && mapLength >= 1 && mapFirst + mapLength <= 256;
    if (ok) {
        // 15-bit pixels take two bytes each, so they are loaded as 16-bit pixels with the 5-5-5
        // layout.
        bpp = fileBpp == 15 ? 16 : (long)fileBpp;
        if (mapped)
            ok = bpp == 8;
        else
            ok = bpp == 16 || bpp == 24 || bpp == 32;
    }
    // The id field follows the header, then the map, then the pixels: a 10-byte id and 256 entries
    // of 3 bytes put the pixels at 18 + 10 + 768 = 796.
    const unsigned long mapOffset = TGA_HEADER + idLength;
    const unsigned long mapBytes = mapType == 1 ? (unsigned long)mapLength * entryBytes : 0;
    const unsigned long dataOffset = mapOffset + mapBytes;
    const unsigned long imageBytes = ok ? ZylImageBytes(width, height, bpp) : 0;
    // dataOffset is compared with size first, so the subtraction cannot wrap. Packed data can be
    // shorter than the image and get their own test below.
    if (ok)
        ok = imageBytes != 0 && dataOffset <= size && (packed || imageBytes <= size - dataOffset);
    if (ok && packed) {
        // A packet of one pixel gives at most 128 pixels: data too short for the image
        // are refused before its memory is asked for.
        const unsigned long long n = (unsigned long long)(bpp / 8);
        // Rounded up to count a cut-off last packet: 100 bytes of 24-bit data give (100 + 3) / 4 =
        // 25 packets, at most 25 x 128 x 3 = 9600 bytes.
        const unsigned long long packets = ((unsigned long long)(size - dataOffset) + n) / (n + 1);
        ok = (unsigned long long)imageBytes <= packets * 128 * n;
    }
    if (!ok) {
        ReportError(ERR_FTYPE, "Invalid Targa file: %s", name);
        return GetErrorCode();
    }

    // The pitch equals the width, which the plain copy, the decoder and the row helpers rely on.
    if (MakeImage(width, height, bpp, width, bpp == 16 ? BITUSAGE_555 : BITUSAGE_DEFAULT) != ERR_NONE)
        return GetErrorCode();
    BYTE* bits = LockNewImage(imageBytes);
    if (!bits)
        return GetErrorCode();
    const int pixelBytes = (int)(bpp / 8);
    if (packed)
        ok = ZylTgaRleDecode(d + dataOffset, size - dataOffset, bits, imageBytes, pixelBytes) == 0;
    else
        std::memcpy(bits, d + dataOffset, imageBytes);

    if (ok) {
        // Bit 0x20 means the first row is the top one, bit 0x10 that rows run from right to left;
        // the low four bits do not affect the order. With either of the two highest bits set, the
        // pixels stay in file order.
        switch (descriptor & 0xF0) {
        case 0x00:
            FlipRows(bits, (size_t)width * (size_t)pixelBytes, height);
            break;
        case 0x10:
            FlipRows(bits, (size_t)width * (size_t)pixelBytes, height);
            MirrorRows(bits, width, height, pixelBytes);
            break;
        case 0x20:
            break;
        case 0x30:
            MirrorRows(bits, width, height, pixelBytes);
            break;
        default:
            ZYL_LOG_INFO("Unknown image orientation for Targa");
            break;
        }
    }
    UnLock();
    if (!ok) {
        DiscardImage();
        ReportError(ERR_FTYPE, "Invalid Targa file: %s", name);
        return GetErrorCode();
    }
    // The map is applied only to mapped images, its entries starting at palette index mapFirst.
    if (mapped)
        SetPaletteEntries(d + mapOffset, (int)mapLength, (int)mapFirst, (int)entryBytes, 1);
    return GetErrorCode();
}
