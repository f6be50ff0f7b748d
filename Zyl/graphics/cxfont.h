// CxFont: a bitmap font, a strip image of glyphs with an array that gives each character's
// rectangle in the strip; and the static font manager that keeps every font under an
// integer id, builds the built-in 8 by 12 font and draws text into rectangles with
// alignment, word wrap, scaling and a drop shadow.
//
// Font files (".FON" in the name): a 32-byte header (magic 0x464F4E54, the bytes T N O F),
// the 28-byte character entries, then the 8-bit glyph image of the header's image size
// (pitch x glyph height bytes, rows top to bottom). Any other name is read as an image
// strip whose glyphs stand behind separator columns.
#ifndef CXFONT_H
#define CXFONT_H

#include <cstdint>

#include "zylcore.h"
#include "cxlist.h"
#include "cxrect.h"
#include "cxstring.h"

class CxBitmap;
class CxDrawSurface;
class CxFileBuffer;

enum : unsigned long {
    ZYL_FONT_MAGIC = 0x464F4E54UL,
    ZYL_FONT_INDEXED = 0x20,      // header flag: the array is indexed by character code
    ZYL_FONT_BUILT_FLAGS = 0x26,  // flags of fonts built from strips
};

// Flags of CxFont::DrawText.
enum : long {
    ZYL_TEXT_RIGHT = 0x02,
    ZYL_TEXT_HCENTER = 0x04,
    ZYL_TEXT_BOTTOM = 0x10,
    ZYL_TEXT_VCENTER = 0x20,
    ZYL_TEXT_SHADOW = 0x40,
    ZYL_TEXT_WRAP = 0x80,
};

// The font header as it is in the file (32 bytes, little-endian); in memory lVersion
// holds the font's id.
struct ZYL_FONT_HEADER {
    uint32_t lMagic;
    uint32_t lVersion;
    uint32_t lFlags;
    uint32_t lImageSize;
    uint32_t lNumChars;
    uint32_t lHeight;
    uint32_t lReserved1;
    uint32_t lReserved2;
};

// One character entry (28 bytes): the glyph's inclusive rectangle in the strip and its code.
struct ZYL_FONT_CHAR {
    int32_t lLeft;
    int32_t lTop;
    int32_t lRight;
    int32_t lBottom;
    int32_t lReserved1;
    int32_t lReserved2;
    uint16_t nCode;
    uint16_t nPad;
};

static_assert(sizeof(ZYL_FONT_HEADER) == 32, "font header is 32 bytes");
static_assert(sizeof(ZYL_FONT_CHAR) == 28, "font character entry is 28 bytes");

class CxFont : public CxObject, public CxError {
public:
    enum { BUILTIN_WIDTH = 8, BUILTIN_HEIGHT = 12, BUILTIN_CHARS = 128, DEFAULT_TRANSPARENT = 10 };

    CxFont();
    explicit CxFont(const char* name);
    virtual ~CxFont();

    int Free();
    ERROR_CODE Load(const char* name);
    ERROR_CODE Load(const CxFileBuffer& buffer);
    ERROR_CODE LoadStrip(const char* name);
    ERROR_CODE LoadStrip(const CxFileBuffer& buffer);
    // Builds the character array from an 8-bit strip; the font takes the strip over.
    ERROR_CODE BuildCharArray(CxBitmap* strip);

    long GetId() const;
    void SetId(long id);
    CxBitmap* GetBitmap() const;
    long GetTransparentColor() const;
    long GetHeight() const;
    int IsIndexed() const;
    long GetNumChars() const;
    const ZYL_FONT_HEADER& GetHeader() const;

    const ZYL_FONT_CHAR* GetCharInfo(WORD code) const;
    WORD GetWidestChar() const;
    long GetCharWidth(BYTE code, long height = 0) const;
    long GetTextWidth(const char* text, long height = 0) const;

    // The font manager.
    static int InitFonts();
    static int ShutDownFonts();
    static ERROR_CODE LoadFont(const char* name, long* id);
    static ERROR_CODE LoadFont(const CxFileBuffer& buffer, long* id);
    static ERROR_CODE CreateFont(CxBitmap* strip, long* id);
    static CxFont* FindFont(long id);
    static int DeleteFont(long id);
    static long GetDefaultFontId() { return m_lDefaultFontId; }
    static CxLinkedList<CxFont*>& GetFontList();

    static int DrawText(CxDrawSurface* dest, const CxRect* rect, long color, const CxString& text,
                        long flags = 0, long height = 0, CxFont* font = nullptr, long key = -1,
                        long shadowColor = 0);
    static long DrawChar(CxDrawSurface* dest, long x, long y, short code, long color, long height,
                         CxFont* font, long key);

    // The 12 rows of the built-in glyph for code c (0 to 127), most significant bit leftmost.
    static const unsigned char* GetBuiltinGlyphTable();

private:
    static ERROR_CODE Register(CxFont* font, long* id);
    // The glyph strip a loader just made (null when it could not be allocated): a strip
    // that failed to load is deleted and its error reported for `name`, a good one taken.
    ERROR_CODE TakeLoadedStrip(CxBitmap* strip, const char* name);

    ZYL_FONT_HEADER m_stHeader;
    ZYL_FONT_CHAR* m_pCharArray;
    CxBitmap* m_pBitmap;
    long m_lTransparent;

    static long m_lDefaultFontId;
    static long m_lNextFontId;
};

#endif
