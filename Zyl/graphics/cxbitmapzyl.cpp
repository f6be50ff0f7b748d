// ZYL bitmaps: the library's own image file. An 812-byte header records the surface as it
// is in memory (sizes, pitch, depth, bit-usage code, palette), the pixel memory follows,
// stored or packed (run length or LZW), guarded by a CRC-32 of the unpacked pixels.
//
//   0 u32 magic 0xA9B8C7D6        4 u32 header size 812      8 u32 unpacked size
//  12 u32 stored size            16 u32 CRC (start 0)       20 u32 width
//  24 u32 height                 28 u32 pitch (pixels)      32 u8 method (0, 2, 3)
//  33 u8 bits per pixel          34 u8 bit-usage code       35 9 bytes zero
//  44 768 bytes palette (red, green, blue)                  812 the pixel data
#include "cxbitmap.h"

#include <cstring>
#include <memory>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"
#include "zylcompr.h"
#include "zylcrc.h"

namespace {

enum : unsigned long {
    ZYL_OFS_MAGIC = 0,
    ZYL_OFS_HEADERSIZE = 4,
    ZYL_OFS_UNPACKED = 8,
    ZYL_OFS_STORED = 12,
    ZYL_OFS_CRC = 16,
    ZYL_OFS_WIDTH = 20,
    ZYL_OFS_HEIGHT = 24,
    ZYL_OFS_PITCH = 28,
    ZYL_OFS_METHOD = 32,
    ZYL_OFS_BPP = 33,
    ZYL_OFS_BITUSAGE = 34,
    ZYL_OFS_PALETTE = 44,
};

// A bit-usage code that a surface of this depth can carry.
bool BitUsageFits(long bpp, unsigned code)
{
    if (code == BITUSAGE_DEFAULT)
        return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;  // the depth's own layout
    switch (bpp) {
    case 8: return code == BITUSAGE_PALETTE;
    case 16: return (code >= BITUSAGE_555 && code <= BITUSAGE_655) || code == BITUSAGE_444;
    case 24:
    case 32: return code == BITUSAGE_888;
    default: return false;
    }
}

} // namespace

ERROR_CODE CxBitmap::LoadZYL(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_ASSERT(buffer.GetSize() != 0);
    if (BeginRead(buffer) != ERR_NONE)
        return GetErrorCode();

    const BYTE* d = buffer.GetBuffer();
    const unsigned long size = buffer.GetSize();
    const char* name = m_cFileName;
    if (!d || size < ZYL_BITMAP_HEADER_SIZE || ZylGetU32(d + ZYL_OFS_MAGIC) != ZYL_BITMAP_MAGIC ||
        ZylGetU32(d + ZYL_OFS_HEADERSIZE) != ZYL_BITMAP_HEADER_SIZE) {
        ReportError(ERR_FTYPE, "Invalid ZYL file");
        return GetErrorCode();
    }
    const unsigned long unpacked = ZylGetU32(d + ZYL_OFS_UNPACKED);
    const unsigned long stored = ZylGetU32(d + ZYL_OFS_STORED);
    const unsigned long crc = ZylGetU32(d + ZYL_OFS_CRC);
    const unsigned long width = ZylGetU32(d + ZYL_OFS_WIDTH);
    const unsigned long height = ZylGetU32(d + ZYL_OFS_HEIGHT);
    const unsigned long pitch = ZylGetU32(d + ZYL_OFS_PITCH);
    const BYTE method = d[ZYL_OFS_METHOD];
    const long bpp = d[ZYL_OFS_BPP];
    const unsigned bitUsage = d[ZYL_OFS_BITUSAGE];

    if (width < 1 || height < 1 || width > (unsigned long)ZYL_MAX_IMAGE_SIDE ||
        height > (unsigned long)ZYL_MAX_IMAGE_SIDE || pitch < width || pitch > 0xFFFF ||
        !BitUsageFits(bpp, bitUsage)) {
        ReportError(ERR_FTYPE, "Invalid ZYL file");
        return GetErrorCode();
    }
    const unsigned long imageBytes = ZylImageBytes((long)pitch, (long)height, bpp);
    if (imageBytes == 0 || unpacked != imageBytes) {
        ReportError(ERR_FTYPE, "Invalid uncompressed size for ZYL bitmap");
        return GetErrorCode();
    }
    const bool packed = method == COMPRESS_RLE || method == COMPRESS_LZW;
    if (stored != size - ZYL_BITMAP_HEADER_SIZE || (!packed && stored != unpacked)) {
        ReportError(ERR_FTYPE, "Invalid compressed size for ZYL bitmap: %s", name);
        return GetErrorCode();
    }
    // Packed data too short to unpack to the whole image can only fail to inflate: that is
    // found before the image's memory is asked for.
    if (packed && (unsigned long long)unpacked > ZylMaxUnpackedSize(stored, method)) {
        ReportError(ERR_FTYPE, "Could not Inflate ZYL image data from %s", name);
        return GetErrorCode();
    }

    if (MakeImage((long)width, (long)height, bpp, (long)pitch, (BIT_USAGE)bitUsage) != ERR_NONE)
        return GetErrorCode();
    BYTE* bits = LockNewImage(imageBytes);
    if (!bits)
        return GetErrorCode();
    const BYTE* data = d + ZYL_BITMAP_HEADER_SIZE;
    unsigned long produced = unpacked;
    if (method == COMPRESS_RLE)
        produced = ZylRleDecompress(bits, unpacked, data, stored);
    else if (method == COMPRESS_LZW)
        produced = ZylLzwDecompress(bits, unpacked, data, stored);
    else
        std::memcpy(bits, data, unpacked);
    if (produced != unpacked) {
        UnLock();
        DiscardImage();
        ReportError(ERR_FTYPE, "Could not Inflate ZYL image data from %s", name);
        return GetErrorCode();
    }
    if (bpp == 8)
        SetPalette(d + ZYL_OFS_PALETTE);
    // A CRC failure keeps the pixels: they are all there, but not what was written.
    if (ZylCrc(bits, unpacked, 0) != crc)
        ReportError(ERR_CRC, "ZYL Bitmap failed crc check");
    UnLock();
    return GetErrorCode();
}

namespace {

// The header and the (possibly packed) data of a ZYL file for a locked surface.
struct ZylImage {
    BYTE header[ZYL_BITMAP_HEADER_SIZE];
    const BYTE* data;
    unsigned long stored;
    ZylScratch<BYTE> block;  // the packed pixels
};

} // namespace

// Builds the file image; the pixels must be locked. Returns false (with the error
// reported) when the packing block cannot be had.
static bool BuildZylImage(CxBitmap* bmp, const BYTE* bits, BYTE method, ZylImage& out,
                          ERROR_CODE& err)
{
    const long pitch = bmp->GetPitch(), height = bmp->GetHeight(), bpp = bmp->GetBpp();
    const unsigned long unpacked = (unsigned long)pitch * (unsigned long)height * (unsigned long)(bpp / 8);
    out.block.Reset();
    out.data = bits;
    out.stored = unpacked;
    BYTE written = COMPRESS_NONE;
    if (method == COMPRESS_RLE || method == COMPRESS_LZW) {
        if (!out.block.Alloc(unpacked, __FILE__, __LINE__)) {
            err = ERR_MEMORY;
            return false;
        }
        unsigned long len = unpacked;
        ZylCompress(out.block, &len, bits, unpacked, method);
        if (len > unpacked)
            len = unpacked;
        out.stored = len;
        if (len < unpacked) {
            out.data = out.block;
            written = method;
        }
        // Packing that did not pay leaves a plain copy: store the pixels as they are.
    }
    BYTE* h = out.header;
    std::memset(h, 0, sizeof(out.header));
    ZylPutU32(h + ZYL_OFS_MAGIC, ZYL_BITMAP_MAGIC);
    ZylPutU32(h + ZYL_OFS_HEADERSIZE, ZYL_BITMAP_HEADER_SIZE);
    ZylPutU32(h + ZYL_OFS_UNPACKED, unpacked);
    ZylPutU32(h + ZYL_OFS_STORED, out.stored);
    ZylPutU32(h + ZYL_OFS_CRC, ZylCrc(bits, unpacked, 0));
    ZylPutU32(h + ZYL_OFS_WIDTH, (unsigned long)bmp->GetWidth());
    ZylPutU32(h + ZYL_OFS_HEIGHT, (unsigned long)height);
    ZylPutU32(h + ZYL_OFS_PITCH, (unsigned long)pitch);
    h[ZYL_OFS_METHOD] = written;
    h[ZYL_OFS_BPP] = (BYTE)bpp;
    h[ZYL_OFS_BITUSAGE] = bmp->GetBitUsage();
    std::memcpy(h + ZYL_OFS_PALETTE, bmp->GetPalette(), 768);
    return true;
}

ERROR_CODE CxBitmap::SaveZYL(CxFileBuffer& buffer, BYTE method)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    if (GetWidth() < 1 || GetHeight() < 1 || ZylImageBytes(GetPitch(), GetHeight(), GetBpp()) == 0)
        return ERR_INVARG;
    ZylSurfaceLock lock(this);
    BYTE* bits = lock.Bits();
    if (!bits)
        return ErrorOccurred() ? GetErrorCode() : ERR_MEMORY;
    std::unique_ptr<ZylImage> img(ZYL_NEW ZylImage);
    ERROR_CODE err = ERR_NONE;
    if (!img) {
        ReportError(ERR_MEMORY, "Could not allocate %ld bytes in CxBitmap::SaveZYL()", (long)sizeof(ZylImage));
    } else if (!BuildZylImage(this, bits, method, *img, err)) {
        ReportError(err, "Could not allocate %ld bytes in CxBitmap::SaveZYL()",
                    (long)ZylImageBytes(GetPitch(), GetHeight(), GetBpp()));
    } else {
        unsigned long total = ZYL_BITMAP_HEADER_SIZE + img->stored;
        buffer.Alloc(total);
        if (buffer.ErrorOccurred() || buffer.GetSize() != total || !buffer.GetBuffer()) {
            ReportError(ERR_MEMORY, "Could not allocate buffer for ZYL bitmap");
        } else {
            std::memcpy(buffer.GetBuffer(), img->header, ZYL_BITMAP_HEADER_SIZE);
            std::memcpy(buffer.GetBuffer() + ZYL_BITMAP_HEADER_SIZE, img->data, img->stored);
        }
    }
    return GetErrorCode();
}

ERROR_CODE CxBitmap::SaveZYL(const CxString& name, BYTE method)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    if (name.IsEmpty() || GetWidth() < 1 || GetHeight() < 1 ||
        ZylImageBytes(GetPitch(), GetHeight(), GetBpp()) == 0)
        return ERR_INVARG;
    ZylSurfaceLock lock(this);
    BYTE* bits = lock.Bits();
    if (!bits)
        return ErrorOccurred() ? GetErrorCode() : ERR_MEMORY;
    std::unique_ptr<ZylImage> img(ZYL_NEW ZylImage);
    ERROR_CODE err = ERR_NONE;
    const char* path = name;
    if (!img) {
        ReportError(ERR_MEMORY, "Could not allocate %ld bytes in CxBitmap::SaveZYL()", (long)sizeof(ZylImage));
    } else if (!BuildZylImage(this, bits, method, *img, err)) {
        ReportError(err, "Could not allocate %ld bytes in CxBitmap::SaveZYL()",
                    (long)ZylImageBytes(GetPitch(), GetHeight(), GetBpp()));
    } else {
        ZylStagedFile file(path);
        if (!file.Open())
            ReportError(ERR_FOPEN, "Could not create file: %s", path);
        else if (!file.Write(img->header, ZYL_BITMAP_HEADER_SIZE))
            ReportError(ERR_FWRITE, "Could not write bitmap header to %s", path);
        else if (!file.Write(img->data, img->stored))
            ReportError(ERR_FWRITE, "Could not write bitmap data to %s", path);
        else if (!file.Commit())
            ReportError(ERR_FWRITE, "Could not write bitmap data to %s", path);
    }
    return GetErrorCode();
}
