// CxDrawSurface: the library's memory drawing surface.
//
// A rectangle of pixels of 8, 16, 24 or 32 bits per pixel with its own 256-colour palette,
// an optional colour key and a bit-usage code that tells how red, green and blue are packed
// into a pixel. The pixel memory is a cache resource (CxCachedObject): every operation that
// touches pixels locks the surface around the access. A purge of the cache never frees a
// plain surface's pixels (they exist nowhere else); a bitmap whose pixels are as read from
// its file may be purged and is read again on its next lock (CxBitmap). After the owner's
// own Destroy or Release the next lock gives memory of undefined content.
//
// Pixel values:
//   8 bits   a palette index
//   16 bits  one word (low byte first) holding red:green:blue packed by the bit-usage code,
//            red highest; bits above the channels are extra (alpha) bits
//   24 bits  the value 0x00RRGGBB stored in three bytes, blue first (as BMP and Targa
//            files hold it): byte 0 blue, byte 1 green, byte 2 red
//   32 bits  one word 0x00RRGGBB, the top byte read as alpha by the blends
// The pitch is counted in pixels. Rectangles are inclusive.
#ifndef CXSURF_H
#define CXSURF_H

#include "zylcore.h"
#include "cxcache.h"
#include "cxpoint.h"
#include "cxrect.h"

// Bit-usage codes: the channel layout of a surface.
typedef unsigned char BIT_USAGE;
enum : unsigned char {
    BITUSAGE_DEFAULT = 0, // asks SetBitUsage for the depth's own layout
    BITUSAGE_555 = 1,     // 16 bits, five bits per channel (bit 15 extra)
    BITUSAGE_565 = 2,     // 16 bits, six bits of green
    BITUSAGE_556 = 3,     // 16 bits, six bits of blue
    BITUSAGE_655 = 4,     // 16 bits, six bits of red
    BITUSAGE_888 = 5,     // 24 and 32 bits
    BITUSAGE_444 = 6,     // 16 bits, four bits per channel (bits 12 to 15 extra)
    BITUSAGE_PALETTE = 7, // 8 bits, palette indices
};

// The 16-bit code that code 0 stands for (the DirectDraw screen rewrites it from the
// display's pixel format).
extern BIT_USAGE g_nDefaultBitUsage;

// Surface kinds (a bit set tested with IsKind).
enum : long {
    SURFACE_KIND_PLAIN = 0,
    SURFACE_KIND_BITMAP = 1,
    SURFACE_KIND_DDSURFACE = 2,
};

// Blit mode codes.
enum : long {
    BLIT_COPY = 0,           // plain copy, converted to the destination's format
    BLIT_REBUILDPALETTE = 1, // 16 to 8 bits: rebuild the destination palette first
    BLIT_HALF = 2,           // half source, half destination (8 to 8: every other column)
    BLIT_ALPHA_SOURCE = 3,   // weighted by the source pixel's alpha
    BLIT_ALPHA_DEST = 4,     // weighted by the destination pixel's alpha
    BLIT_ALPHA_BOTH = 5,     // weighted by both alphas
    BLIT_STRIPE_FIRST = 8,   // 8 to 11: stripe patterns over the opaque shape
    BLIT_STRIPE_LAST = 11,
    BLIT_FRAMED_FIRST = 12,  // 12 to 15: the same patterns inside a frame of colour 0
    BLIT_FRAMED_LAST = 15,
    BLIT_KEYCOLOR = 16,      // key pixels written in the block's colour, the rest copied
    BLIT_SILHOUETTE = 17,    // non-key pixels written in the block's colour
    BLIT_OFFSET = 18,        // channel offsets added to every non-key pixel (16 to 16 bits)
};

// The blit mode block handed to every blit; NULL means mode 0.
struct BLIT_PARAMS {
    long nMode;
    union {
        long nColor;      // modes 16 and 17
        long nRedOffset;  // mode 18
    };
    long nGreenOffset;    // mode 18
    long nBlueOffset;     // mode 18
};

// Fills a 768-byte palette with the default palette: a grey ramp with the 20 static colours
// of the Windows system palette at 0 to 9 and 246 to 255. NULL is ignored.
void ZylDefaultPalette(BYTE* rgb768);

class ZylSurfaceAccess;

class CxDrawSurface : public CxError, public CxObject, public CxCachedObject {
public:
    CxDrawSurface();
    CxDrawSurface(long width, long height, long bpp, void* bits = NULL,
                  BIT_USAGE bitUsage = BITUSAGE_DEFAULT);
    CxDrawSurface(const CxDrawSurface& source);
    virtual ~CxDrawSurface();

    // --- virtual operations, in slot order ---
    virtual CxDrawSurface& CopyFrom(const CxDrawSurface& source);
    // Replaces the pixel memory with memory for a new size and depth (pitch -1: the width).
    // A width or height below 1, a pitch below the width, an unknown depth or a size whose
    // bytes overflow is refused with ERR_INVARG, recorded in the surface.
    virtual ERROR_CODE Create(long width, long height, long bpp, long pitch = -1);
    virtual ERROR_CODE Destroy();
    // A new surface (owned by the caller) holding a copy of the rectangle, or NULL.
    virtual CxDrawSurface* Duplicate(const CxRect& rect);
    virtual void* GetBits();
    virtual void* GetPixelAddress(const CxPoint& point);
    virtual void* GetPixelAddress(long x, long y);
    virtual CxSize GetSize() const;
    virtual CxRect GetRect() const;
    virtual void SetUserFlag(BOOL flag);
    virtual BOOL GetUserFlag() const;
    virtual long GetWidth() const;
    virtual long GetPitch() const;
    virtual long GetHeight() const;
    virtual long GetBpp() const;
    virtual ERROR_CODE ChangeFormat(long bpp, BIT_USAGE bitUsage);
    virtual ERROR_CODE ConvertBitUsage(BIT_USAGE bitUsage);
    virtual ERROR_CODE ConvertToDefaultBitUsage();
    virtual ERROR_CODE PackRows();
    virtual void SetColorKey(long key);
    virtual long GetColorKey() const;
    virtual ERROR_CODE Blit(CxDrawSurface* dest, long x, long y, const CxRect* srcRect = NULL,
                            long key = -1, const BLIT_PARAMS* mode = NULL);
    virtual ERROR_CODE BlitTo(CxDrawSurface* dest, const CxRect* destRect, const CxRect* srcRect,
                              long key = -1, const BLIT_PARAMS* mode = NULL);
    virtual ERROR_CODE StretchColumn(CxDrawSurface* dest, const CxRect* destRect,
                                     const CxRect* srcRect);
    virtual ERROR_CODE StretchStrip(CxDrawSurface* dest, const CxRect* destRect,
                                    const CxRect* srcRect, long bytesPerRow);
    virtual ERROR_CODE CopyBits(CxDrawSurface* dest);
    virtual ERROR_CODE BlitSolid(CxDrawSurface* dest, long x, long y, const CxRect* srcRect,
                                 long key, long color);
    virtual ERROR_CODE BlitSolidTo(CxDrawSurface* dest, const CxRect* destRect,
                                   const CxRect* srcRect, long key, long color);
    virtual ERROR_CODE Darken(long level, const CxRect* rect);
    virtual ERROR_CODE Brighten(long level, const CxRect* rect);
    virtual ERROR_CODE SetAlphaBits(long value, const CxRect* rect);
    virtual ERROR_CODE AdjustColor(double factor, const CxRect* rect);
    virtual long GetPixel(long x, long y);
    virtual long GetPixel(const CxPoint& point);
    virtual void PutPixel(long x, long y, long color);
    virtual void PutPixel(const CxPoint& point, long color);
    virtual void DrawCircle(const CxPoint& center, unsigned short radius, long color);
    virtual void DrawCircle(long x, long y, unsigned short radius, long color);
    virtual void DrawLine(const CxPoint& from, const CxPoint& to, long color);
    virtual void DrawLine(long x1, long y1, long x2, long y2, long color);
    virtual void FillCircle(const CxPoint& center, unsigned short radius, long color);
    virtual void FillCircle(long x, long y, unsigned short radius, long color);
    virtual void DrawRect(const CxRect& rect, long color);
    virtual void FillRect(const CxRect* rect, long color);
    virtual void FloodFill(long x, long y, long color);
    virtual ERROR_CODE ReplaceColor(long oldColor, long newColor);
    virtual ERROR_CODE SwapColor(long a, long b);
    virtual ERROR_CODE FlipHorizontal(const CxRect* rect);
    virtual ERROR_CODE FlipVertical(const CxRect* rect);
    virtual ERROR_CODE ScrollRight(long n, const CxRect* rect);
    virtual ERROR_CODE ScrollLeft(long n, const CxRect* rect);
    virtual ERROR_CODE ScrollUp(long n, const CxRect* rect);
    virtual ERROR_CODE ScrollDown(long n, const CxRect* rect);
    virtual void SetKind(long kind);
    virtual long GetKind() const;
    virtual BOOL IsKind(long mask) const;
    virtual void SetUserData(long data);
    virtual long GetUserData() const;
    virtual void SetBitUsage(BIT_USAGE bitUsage);
    virtual BIT_USAGE GetBitUsage() const;
    virtual void SetExternalBits(BOOL external);
    virtual BOOL HasExternalBits() const;
    virtual BYTE* GetPalette();
    virtual void SetPalette(const BYTE* rgb768);
    virtual void BuildPalette(BYTE* rgb768, BOOL reserveSystemColors);
    virtual long MakePixel(BYTE r, BYTE g, BYTE b);
    virtual long PaletteToPixel(BYTE index);
    virtual ERROR_CODE Build16BitTable(BIT_USAGE bitUsage);

    // --- not virtual ---
    // Channel widths that follow from the bit-usage code.
    unsigned char GetRedBits() const { return m_nRedBits; }
    unsigned char GetGreenBits() const { return m_nGreenBits; }
    unsigned char GetBlueBits() const { return m_nBlueBits; }
    // The 16-bit palette table (256 packed colours) or NULL until built.
    const unsigned short* Get16BitTable() const { return m_pPalette16; }

    // A timing diagnostic: blits between two 640 by 480 surfaces of the given depths (source
    // 0 = the destination's) and logs the elapsed milliseconds of each series.
    static void BlitTest(long destBpp, long srcBpp, long key);

    // The processor's MMX answer, asked once by the first surface constructed.
    static BOOL HasMMX();
    // Switches the vector kernels off (FALSE) or back on (TRUE, only when the processor has
    // them); for comparing the paths. Returns the previous setting.
    static BOOL SetUseMMX(BOOL use);
    static BOOL IsUsingMMX();

protected:
    // The cache's hooks: allocate or drop the pixel memory.
    int Alloc() override;
    void Free() override;
    // 0: the pixels cannot be brought back once freed, so a purge leaves them.
    int CanPurge() override;

    BYTE m_aPalette[768];             // 256 entries of red, green, blue
    unsigned short* m_pPalette16;     // the palette packed in a 16-bit code, owned
    void* m_pBits;                    // pixel memory, top row first; NULL when not allocated
    long m_lUserData;
    long m_nPitch;                    // pixels between the starts of two rows
    long m_nWidth;
    long m_nHeight;
    long m_nBpp;
    long m_lColorKey;                 // -1 = none
    BIT_USAGE m_nBitUsage;
    unsigned char m_nRedBits;
    unsigned char m_nGreenBits;
    unsigned char m_nBlueBits;
    unsigned long m_nKind : 30;
    long m_bExternalBits : 1;         // the pixel memory belongs to the caller
    long m_bUserFlag : 1;
    unsigned long m_lExternalSize;    // bytes of the caller's memory when known, else 0
    BIT_USAGE m_nTableBitUsage;       // the code the 16-bit palette table was built for

    static int m_bMMXChecked;
    static int m_bHasMMX;
    static int m_bUseMMX;

private:
    void InitFields();
    // The byte size of the pixel memory for the current sizes.
    unsigned long GetByteCount() const;
    // BlitTo with the key already resolved (-1: no key).
    ERROR_CODE BlitResolved(CxDrawSurface* dest, const CxRect* destRect, const CxRect* srcRect,
                            long key, const BLIT_PARAMS* mode);
    // Copies all pixels of a source of the same size and depth (CopyBits when the pitches
    // agree, else row by row).
    void CopyPixelsFrom(CxDrawSurface& source);
    // The copies' steps: the sizes, key, user data, palette and flag of the source, then
    // new pixel memory of its own holding the source's pixels.
    void CopyFormatFrom(CxDrawSurface& src);
    void CopyImageFrom(CxDrawSurface& src);
    static void CheckMMX();
    friend class ZylSurfaceAccess;
    friend class ZylSurfaceLock;
};

// Locks a surface for the life of the guard (the locking rule), so that every way out of
// the scope unlocks it: Ok() when the pixel memory is there to be used, Bits() its start.
// (In line wherever it is used: a blit of a sprite takes two.)
class ZylSurfaceLock {
public:
    __attribute__((always_inline)) explicit ZylSurfaceLock(CxDrawSurface* s) : m_pSurface(s)
    {
        m_pSurface->Lock();
        m_bOk = m_pSurface->IsLocked() && m_pSurface->m_pBits != NULL;
    }
    __attribute__((always_inline)) ~ZylSurfaceLock() { m_pSurface->UnLock(); }
    bool Ok() const { return m_bOk; }
    BYTE* Bits() const { return m_bOk ? static_cast<BYTE*>(m_pSurface->m_pBits) : nullptr; }

private:
    ZylSurfaceLock(const ZylSurfaceLock&) = delete;
    ZylSurfaceLock& operator=(const ZylSurfaceLock&) = delete;
    CxDrawSurface* m_pSurface;
    bool m_bOk;
};

#endif
