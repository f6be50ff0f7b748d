// CxBitmap: a drawing surface loaded from an image file or saved to one.
//
// Readers: Windows BMP, Targa, PCX and the library's own compressed ZYL bitmaps, chosen by
// the file name (".PCX", ".BMP", ".TGA", ".ZYL", searched in this order, any case).
// Writers: PCX (8 bits per pixel), Targa and ZYL. A file that fails a check is refused
// with an error code and a message, and the bitmap is left without pixels.
//
// Pixels read from a file by name (Load and the reader named for the format) can be read
// again: while they are as read (the same layout and checksums), a purge of the cache may
// free them, and the next lock reads the file again. When that read does not give the same
// pixels (the file changed or went, memory ran out) the bitmap reports the error and stays
// without pixels. Pixels changed after the read, or read from a buffer, are never purged.
#ifndef CXBITMAP_H
#define CXBITMAP_H

#include "zylcore.h"
#include "cxstring.h"
#include "cxsurf.h"

class CxFileBuffer;

// Type codes of CxBitmap::Save.
enum {
    ZYL_BITMAP_BYTYPE = -1,  // by the file name's extension
    ZYL_BITMAP_PCX = 0,
    ZYL_BITMAP_BMP = 1,
    ZYL_BITMAP_ZYL = 2,
    ZYL_BITMAP_TGA = 6,
};

// The ZYL bitmap file: an 812-byte header, then the pixel memory, stored or packed.
enum : unsigned long {
    ZYL_BITMAP_MAGIC = 0xA9B8C7D6UL,
    ZYL_BITMAP_HEADER_SIZE = 812,
};

// What a bitmap's pixels were when read from their file: the layout and two checksums of
// the pixel memory (CRC-32 and a Fletcher sum over 32-bit words), which tell whether they
// are still as read, and whether a second read gave them again.
struct ZylPixelPrint {
    long nWidth = 0;
    long nHeight = 0;
    long nPitch = 0;
    long nBpp = 0;
    int nBitUsage = 0;
    unsigned long lCrc = 0;
    unsigned long long llSum = 0;

    bool SameLayout(const ZylPixelPrint& o) const
    {
        return nWidth == o.nWidth && nHeight == o.nHeight && nPitch == o.nPitch && nBpp == o.nBpp &&
               nBitUsage == o.nBitUsage;
    }
    bool operator==(const ZylPixelPrint& o) const { return SameLayout(o) && lCrc == o.lCrc && llSum == o.llSum; }
};

class CxBitmap : public CxDrawSurface {
public:
    CxBitmap();
    CxBitmap(long width, long height, long bpp, void* bits = nullptr,
             BIT_USAGE bitUsage = BITUSAGE_DEFAULT);
    explicit CxBitmap(const CxString& name);
    explicit CxBitmap(const CxFileBuffer& buffer);
    virtual ~CxBitmap();

    const CxString& GetFileName() const;
    // Whether the pixels can be read again from their file (they were read by name and
    // have not changed since), so that a purge may free them.
    int CanReadAgain();

    // New pixel memory, of undefined content: nothing of the file is read back into it.
    ERROR_CODE Create(long width, long height, long bpp, long pitch = -1) override;

    using CxDrawSurface::Load;  // the cache's Load(): make the pixel memory present

    virtual ERROR_CODE Load(const CxFileBuffer& buffer);
    virtual ERROR_CODE Load(const CxString& name);
    virtual ERROR_CODE Save(const char* name = nullptr, int type = ZYL_BITMAP_BYTYPE);
    virtual ERROR_CODE LoadPCX(const CxFileBuffer& buffer);
    virtual ERROR_CODE LoadPCX(const CxString& name);
    virtual ERROR_CODE LoadBMP(const CxFileBuffer& buffer);
    virtual ERROR_CODE LoadBMP(const CxString& name);
    virtual ERROR_CODE LoadTGA(const CxFileBuffer& buffer);
    virtual ERROR_CODE LoadTGA(const CxString& name);
    virtual ERROR_CODE LoadZYL(const CxFileBuffer& buffer);
    virtual ERROR_CODE LoadZYL(const CxString& name);
    virtual ERROR_CODE SavePCX(const CxString& name);
    virtual ERROR_CODE SaveBMP(const CxString& name);
    virtual ERROR_CODE SaveTGA(const CxString& name);
    virtual ERROR_CODE SaveZYL(CxFileBuffer& buffer, BYTE method);
    virtual ERROR_CODE SaveZYL(const CxString& name, BYTE method);

    // A new bitmap loaded from the file or buffer (ask its ErrorOccurred), or null. A bitmap
    // whose file name cannot be kept (its copy cannot be allocated) holds ERR_MEMORY.
    static CxBitmap* CreateFromFile(const char* name);
    static CxBitmap* CreateFromBuffer(const CxFileBuffer& buffer);
    static ERROR_CODE DrawFile(CxDrawSurface* dest, const char* name, CxRect* destRect,
                               CxRect* srcRect, long key);
    static ERROR_CODE DrawFile(CxDrawSurface* dest, CxFileBuffer& buffer, CxRect* destRect,
                               CxRect* srcRect, long key);
    static CxSize GetFileSize(const char* name);
    static double FPSTest();

protected:
    // Readers' shared steps.
    ERROR_CODE BeginRead(const CxFileBuffer& buffer);
    // A new, empty image; on failure the half-made image is discarded again.
    ERROR_CODE MakeImage(long width, long height, long bpp, long pitch, BIT_USAGE bitUsage);
    void DiscardImage();
    void SetPaletteEntries(const BYTE* table, int count, int first, int entryBytes, int bgr);
    // The image with its pixels locked for writing; null (and unlocked) when they cannot be had.
    BYTE* LockPixels();
    // The pixels of the image just made, locked for decoding. When they cannot be had the
    // image is discarded, a memory error for imageBytes is reported (unless one already
    // was) and null returned.
    BYTE* LockNewImage(unsigned long imageBytes);
    // Writers' shared steps.
    ERROR_CODE CheckWritable(const CxString& name);

    // The cache's hooks: pixels freed by a purge are read again from the file.
    int Alloc() override;
    void Free() override;
    int CanPurge() override;

    CxString m_cFileName;

private:
    // After a read by name: the pixels as they are now can be read again with `reader`.
    void NoteSource(int reader);
    void ForgetSource();
    ZylPixelPrint LayoutNow() const;   // the layout alone, no checksums
    ZylPixelPrint PrintNow();
    // Reads the file again into new pixel memory; 1 when it gave the same pixels.
    int ReadAgain();

    CxString m_cSourcePath;         // the file's full path, when the pixels can be read again
    ZylPixelPrint m_stSource;       // the pixels as read
    int m_nSourceReader = 0;        // the reader that read them; 0: they cannot be read again
    int m_bReadAgain = 0;           // freed by a purge: the next Alloc reads the file
    unsigned long m_lPurgeRun = 0;  // the purge run whose answer m_bPurgeable holds
    int m_bPurgeable = 0;
};

#endif
