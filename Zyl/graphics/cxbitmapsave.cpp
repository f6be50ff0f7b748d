// Saving bitmaps: the choice of the writer, and the PCX and Targa writers.
//
// A save that cannot be done (no name, an unknown type, BMP, a PCX of more than 8 bits per
// pixel) writes nothing and returns an error code without recording it; a file that cannot
// be created or written is reported and recorded. Files are written beside the target and
// put in its place only when complete.
#include "cxbitmap.h"

#include <cstring>

#include "cxbitmapfmt.h"
#include "zylcompr.h"
#include "zylstr.h"

// Picks the writer by type and hands it the resolved name: a null name means the bitmap's own file
// name, while an empty one ends here with a warning. A refusal returns an earlier recorded error
// if there is one, otherwise a code that is returned but not recorded on the bitmap.
ERROR_CODE CxBitmap::Save(const char* name, int type)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxString target = name ? CxString(name) : m_cFileName;
    if (target.IsEmpty()) {
        ZYL_LOG_WARNING("CxBitmap::Save() - No filename specified!");
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    }
    // The first match wins, in the order PCX, BMP, TGA, ZYL. A name that matches none leaves type
    // as it is, and the switch then refuses it in its default branch.
    if (type == ZYL_BITMAP_BYTYPE) {
        if (ZylStrStrI(target, ".PCX"))
            type = ZYL_BITMAP_PCX;
        else if (ZylStrStrI(target, ".BMP"))
            type = ZYL_BITMAP_BMP;
        else if (ZylStrStrI(target, ".TGA"))
            type = ZYL_BITMAP_TGA;
        else if (ZylStrStrI(target, ".ZYL"))
            type = ZYL_BITMAP_ZYL;
    }
    switch (type) {
    case ZYL_BITMAP_PCX: return SavePCX(target);
    case ZYL_BITMAP_BMP: return SaveBMP(target);
    case ZYL_BITMAP_TGA: return SaveTGA(target);
    // By name, the pixels are stored unpacked; a caller who wants them run-length or LZW packed
    // calls SaveZYL directly with that method.
    case ZYL_BITMAP_ZYL: return SaveZYL(target, COMPRESS_NONE);
    default:
        ZYL_LOG_WARNING("CxBitmap::Save() - File type not suppoted!");
        return ErrorOccurred() ? GetErrorCode() : ERR_FTYPE;
    }
}

ERROR_CODE CxBitmap::SaveBMP(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A bitmap already in error is not saved by any of the writers: the earlier code goes back to
    // the caller unchanged.
    if (ErrorOccurred())
        return GetErrorCode();
    ZYL_LOG_WARNING("CxBitmap::SaveBMP() - BMP files are not written: %s", (const char*)name);
    return ERR_FTYPE;
}

// Writes a header, the run-length coded rows, the marker byte and the palette, in that order. Once
// the file is open, the recorded error state steers the work: each step runs only while no error
// has occurred, so the first failed write skips everything after it, Commit included.
ERROR_CODE CxBitmap::SavePCX(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    const long width = GetWidth(), height = GetHeight(), pitch = GetPitch();
    if (name.IsEmpty() || width < 1 || height < 1)
        return ERR_INVARG;
    if (GetBpp() != 8) {
        ZYL_LOG_WARNING("CxBitmap::SavePCX() - only 8-bit images are written as PCX: %s", (const char*)name);
        return ERR_FTYPE;
    }
    // The header's fields are 16 bits wide.
    if (width > ZYL_MAX_IMAGE_SIDE || height > ZYL_MAX_IMAGE_SIDE || pitch > 0xFFFF || pitch < width)
        return ERR_INVARG;
    ZylSurfaceLock lock(this);
    BYTE* bits = lock.Bits();
    if (!bits)
        return ErrorOccurred() ? GetErrorCode() : ERR_MEMORY;
    const char* path = name;

    // The output block: flushed whenever it cannot take another encoded row.
    const unsigned long rowMax = 2UL * (unsigned long)pitch;
    // The block holds between one worst-case row and 64 KB plus one such row. With pitch 640 and
    // height 480, rowMax is 1280 and the 307200 bytes are cut to 66816; with pitch 10 and height
    // 1, the 10 bytes are raised to 20. The cap is itself above rowMax, so it cannot undo the
    // lower bound.
    unsigned long blockSize = (unsigned long)pitch * (unsigned long)height;
    if (blockSize < rowMax)
        blockSize = rowMax;
    if (blockSize > 65536UL + rowMax)
        blockSize = 65536UL + rowMax;
    ZylScratch<BYTE> block(blockSize, __FILE__, __LINE__);
    if (!block) {
        ReportError(ERR_MEMORY, "Could not allocate %ld bytes in CxBitmap::SavePCX()", (long)blockSize);
        return GetErrorCode();
    }
    ZylStagedFile file(path);
    if (!file.Open()) {
        ReportError(ERR_FOPEN, "Could not create file: %s", path);
    } else {
        BYTE header[128];
        std::memset(header, 0, sizeof(header));
        header[0] = 10;
        header[1] = 5;
        header[2] = 1;
        header[3] = 8;
        // The corners are inclusive and the upper left one stays 0,0 from the memset, so a width
        // of 640 is stored as 639; LoadPCX adds the 1 back.
        ZylPutU16(header + 8, (unsigned)(width - 1));
        ZylPutU16(header + 10, (unsigned)(height - 1));
        header[65] = 1;
        // The line length is the pitch, not the width. LoadPCX takes it as the pitch of a
        // one-plane image, so it must equal the count given to ZylPcxEncodeRow below.
        ZylPutU16(header + 66, (unsigned)pitch);
        ZylPutU16(header + 68, 1);
        if (!file.Write(header, sizeof(header))) {
            ReportError(ERR_FWRITE, "Could not write PCX header to %s", path);
        } else {
            unsigned long used = 0;
            for (long y = 0; y < height && !ErrorOccurred(); ++y) {
                // An encoded row can take twice its pitch, so the room is checked before encoding.
                // After a flush the whole block is free, which is enough for one row; used never
                // passes blockSize, so the unsigned subtraction cannot wrap.
                if (blockSize - used < rowMax) {
                    if (!file.Write(block, used))
                        ReportError(ERR_FWRITE, "Could not write to %s", path);
                    used = 0;
                }
                used += ZylPcxEncodeRow(bits + (size_t)y * (size_t)pitch, (unsigned long)pitch, block + used);
            }
            // Each flush is followed by another row, so the last rows are still in the block when
            // the loop ends.
            if (!ErrorOccurred() && !file.Write(block, used))
                ReportError(ERR_FWRITE, "Could not write to %s", path);
            // The marker and palette must be the last 769 bytes: LoadPCX finds the palette by
            // counting 768 back from the end of the file.
            const BYTE marker = 12;
            if (!ErrorOccurred() && !file.Write(&marker, 1))
                ReportError(ERR_FWRITE, "Could not write to PCX file: %s", path);
            if (!ErrorOccurred() && !file.Write(GetPalette(), 768))
                ReportError(ERR_FWRITE, "Could not write palette to PCX file: %s", path);
            if (!ErrorOccurred()) {
                // The bitmap takes the new name only once the finished file is in place; a failed
                // save leaves the old name.
                if (file.Commit())
                    m_cFileName = name;
                else
                    ReportError(ERR_FWRITE, "Could not write to %s", path);
            }
        }
    }
    return GetErrorCode();
}

// Writes an uncompressed Targa file: header, colour map for 8-bit images, then the rows from top
// to bottom. The surface itself may be repacked on the way, so its pitch can be smaller after the
// call.
ERROR_CODE CxBitmap::SaveTGA(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    const long width = GetWidth(), height = GetHeight(), bpp = GetBpp();
    if (name.IsEmpty() || width < 1 || height < 1)
        return ERR_INVARG;
    if (width > 0xFFFF || height > 0xFFFF || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return ERR_INVARG;
    ZylSurfaceLock lock(this);
    BYTE* bits = lock.Bits();
    if (!bits)
        return ErrorOccurred() ? GetErrorCode() : ERR_MEMORY;
    const char* path = name;

    BYTE header[18];
    std::memset(header, 0, sizeof(header));
    // 8-bit images become type 1 with a map of 256 entries of 24 bits; all other depths become
    // type 2 without a map.
    header[1] = bpp == 8 ? 1 : 0;
    header[2] = bpp == 8 ? 1 : 2;
    ZylPutU16(header + 5, bpp == 8 ? 256 : 0);
    header[7] = bpp == 8 ? 24 : 0;
    ZylPutU16(header + 12, (unsigned)width);
    ZylPutU16(header + 14, (unsigned)height);
    header[16] = (BYTE)bpp;
    header[17] = 0x20;  // top-left origin: rows top to bottom

    ZylStagedFile file(path);
    if (!file.Open()) {
        ReportError(ERR_FOPEN, "Could not create file: %s", path);
        return GetErrorCode();
    }
    bool ok = file.Write(header, sizeof(header));
    if (ok && bpp == 8) {
        BYTE map[768];
        const BYTE* pal = GetPalette();
        // The palette is held red first, but Targa map entries are blue first: 255, 0, 0 is
        // written as 0, 0, 255.
        for (int i = 0; i < 256; ++i) {
            map[i * 3 + 0] = pal[i * 3 + 2];
            map[i * 3 + 1] = pal[i * 3 + 1];
            map[i * 3 + 2] = pal[i * 3 + 0];
        }
        ok = file.Write(map, sizeof(map));
    }
    // The file holds rows without gaps: the surface keeps that packing.
    if (ok && GetPitch() != width) {
        PackRows();
        ZYL_ASSERT(GetPitch() == width);
        // Both the single write of all bytes and the y x width indexing below need rows without
        // gaps, so a pitch that still differs fails the save.
        ok = GetPitch() == width;
    }
    const unsigned long bytes = (unsigned long)width * (unsigned long)height * (unsigned long)(bpp / 8);
    if (ok && bpp == 16 && GetBitUsage() != BITUSAGE_555) {
        // Targa's 16-bit pixels are five bits per channel: repack each row on the way.
        const unsigned rb = GetRedBits(), gb = GetGreenBits(), bb = GetBlueBits();
        ZylScratch<unsigned short> row((size_t)width, __FILE__, __LINE__);
        ok = row != nullptr;
        const unsigned short* src = (const unsigned short*)bits;
        for (long y = 0; ok && y < height; ++y) {
            for (long x = 0; x < width; ++x) {
                unsigned v = src[(size_t)y * (size_t)width + (size_t)x];
                // Blue sits in the lowest bits, green above it and red on top; bits above red are
                // dropped.
                unsigned b = v & ((1u << bb) - 1), g = (v >> bb) & ((1u << gb) - 1),
                         r = (v >> (bb + gb)) & ((1u << rb) - 1);
                // Wider channels lose their low bits and narrower ones are filled with zeros: a
                // 6-bit 63 becomes 31, a 4-bit 15 becomes 30. In a 5-6-5 surface, pure green
                // 0x07E0 comes out as 0x03E0.
                r = rb >= 5 ? r >> (rb - 5) : r << (5 - rb);
                g = gb >= 5 ? g >> (gb - 5) : g << (5 - gb);
                b = bb >= 5 ? b >> (bb - 5) : b << (5 - bb);
                row[x] = (unsigned short)((r << 10) | (g << 5) | b);
            }
            ok = file.Write(row, (unsigned long)width * 2);
        }
    } else if (ok) {
        ok = file.Write(bits, bytes);
    }
    // Commit is reached only when every write succeeded. All failures after the file was opened, a
    // missing row buffer among them, share the one report below.
    if (ok)
        ok = file.Commit();
    if (!ok)
        ReportError(ERR_FWRITE, "Could not write to %s", path);
    return GetErrorCode();
}
