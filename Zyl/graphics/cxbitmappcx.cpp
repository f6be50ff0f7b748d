// The PCX reader: 8 bits per pixel in one plane with the 256-colour palette at the end of
// the file, and true colour in three (red, green, blue) or four (with alpha) planes of 8
// bits, whose plane lines are put together into 24 or 32-bit pixels.
#include "cxbitmap.h"

#include <cstring>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"

namespace {

enum : unsigned long {
    PCX_HEADER = 128,
    PCX_PALETTE = 769,  // the marker byte 12 and 768 bytes of red, green, blue
};

} // namespace

ERROR_CODE CxBitmap::LoadPCX(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_ASSERT(buffer.GetSize() != 0);
    if (BeginRead(buffer) != ERR_NONE)
        return GetErrorCode();

    const BYTE* d = buffer.GetBuffer();
    const unsigned long size = buffer.GetSize();
    const char* name = m_cFileName;
    if (!d || size < PCX_HEADER) {
        ReportError(ERR_UNKNOWN, "Could not read stHeader");
        return GetErrorCode();
    }
    const unsigned encoding = d[2];
    const unsigned planeBits = d[3];
    const long xmin = ZylGetI16(d + 4), ymin = ZylGetI16(d + 6);
    const long xmax = ZylGetI16(d + 8), ymax = ZylGetI16(d + 10);
    const unsigned planes = d[65];
    const long bytesPerLine = (long)ZylGetU16(d + 66);
    const long width = xmax - xmin + 1;
    const long height = ymax - ymin + 1;
    const long bpp = (long)(planes * planeBits);

    bool ok = d[0] == 10 && (encoding == 0 || encoding == 1) && planeBits == 8 &&
              (planes == 1 || planes == 3 || planes == 4) && width >= 1 && height >= 1 &&
              width <= ZYL_MAX_IMAGE_SIDE && height <= ZYL_MAX_IMAGE_SIDE && bytesPerLine >= width;
    if (ok && planes == 1)
        ok = size >= PCX_HEADER + PCX_PALETTE;
    // The surface: one plane keeps the file's line length as its pitch, true colour is
    // packed to pitch = width.
    const long pitch = planes == 1 ? bytesPerLine : width;
    const unsigned long imageBytes = ok ? ZylImageBytes(pitch, height, bpp) : 0;
    const unsigned long planeBytes = ok ? ZylImageBytes(bytesPerLine * (long)planes, height, 8) : 0;
    if (!ok || imageBytes == 0 || planeBytes == 0) {
        ReportError(ERR_FTYPE, "Invalid PCX file: %s", name);
        return GetErrorCode();
    }
    const BYTE* src = d + PCX_HEADER;
    const unsigned long srcSize = size - PCX_HEADER - (planes == 1 ? (unsigned long)PCX_PALETTE : 0UL);
    // Two bytes give at most a run of 63: data too short for the image end the load as a
    // failed decoding before its memory is asked for.
    const unsigned long long most = encoding == 1 ? ((unsigned long long)srcSize + 1) / 2 * 63 : srcSize;
    if ((unsigned long long)planeBytes > most) {
        ReportError(ERR_UNKNOWN, "PCXDecompress() failed!");
        return GetErrorCode();
    }

    if (MakeImage(width, height, bpp, pitch, BITUSAGE_DEFAULT) != ERR_NONE)
        return GetErrorCode();

    ZylScratch<BYTE> lines;
    if (planes > 1 && !lines.Alloc(planeBytes, __FILE__, __LINE__)) {
        DiscardImage();
        ReportError(ERR_MEMORY, "Could not allocate %ld bytes for PCX lines", (long)planeBytes);
        return GetErrorCode();
    }
    BYTE* bits = LockNewImage(imageBytes);
    if (!bits)
        return GetErrorCode();
    BYTE* out = lines ? lines : bits;
    int rc = 0;
    if (encoding == 1) {
        rc = PCXDecompress(src, srcSize, out, planeBytes);
    } else if (planeBytes <= srcSize) {
        std::memcpy(out, src, planeBytes);
    } else {
        rc = 1;
    }
    if (rc == 0 && lines) {
        // Plane p of row y is line y x planes + p: red, green, blue (, alpha). Pixels are
        // stored blue first.
        const int n = (int)planes;
        for (long y = 0; y < height; ++y) {
            const BYTE* row = lines.Get() + (size_t)y * (size_t)n * (size_t)bytesPerLine;
            BYTE* dst = bits + (size_t)y * (size_t)width * (size_t)n;
            for (long x = 0; x < width; ++x) {
                dst[0] = row[2 * bytesPerLine + x];
                dst[1] = row[bytesPerLine + x];
                dst[2] = row[x];
                if (n == 4)
                    dst[3] = row[3 * bytesPerLine + x];
                dst += n;
            }
        }
    }
    UnLock();
    lines.Reset();
    if (rc != 0) {
        DiscardImage();
        ReportError(ERR_UNKNOWN, "PCXDecompress() failed!");
        return GetErrorCode();
    }
    if (planes == 1)
        SetPalette(d + size - 768);
    return GetErrorCode();
}
