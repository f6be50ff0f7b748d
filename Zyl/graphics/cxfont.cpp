// CxFont: bitmap fonts from font files and image strips, text measuring and drawing, and
// the static font manager.
#include "cxfont.h"

#include <cstring>
#include <memory>

#include "cxbitmap.h"
#include "cxbitmapfmt.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxsurf.h"
#include "zylstr.h"

namespace {

// The manager's list of fonts, built before any code of the program runs.
CxLinkedList<CxFont*> g_cFontList;
// True from the making of the built-in font until ShutDownFonts. Ids start at 0 and
// m_lDefaultFontId is 0 as well, so without this flag a loaded font with id 0 could pass for the
// built-in one.
bool g_bBuiltinMade = false;

// DrawText may end a wrapped line after one of these characters; the character itself stays on the
// line it ends.
const char kBreakChars[] = " ,.;:!?]}/";

// strchr also finds the terminating zero of the string it searches, so the code 0 has to be ruled
// out first.
bool IsBreakChar(char c)
{
    return c != 0 && std::strchr(kBreakChars, c) != nullptr;
}

// Sizes in the file, in bytes: the header is eight 32-bit fields (32), an entry six 32-bit fields
// and two 16-bit ones (24 + 4 = 28).
enum : unsigned long { FONT_HEADER = 32, FONT_ENTRY = 28 };

} // namespace

long CxFont::m_lDefaultFontId = 0;
// The id Register hands out next. It only grows, and ShutDownFonts does not set it back.
long CxFont::m_lNextFontId = 0;

CxFont::CxFont() : m_pCharArray(nullptr), m_pBitmap(nullptr), m_lTransparent(DEFAULT_TRANSPARENT)
{
    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
}

// A constructor returns no code, so a failed load shows only in the object's error state.
CxFont::CxFont(const char* name) : m_pCharArray(nullptr), m_pBitmap(nullptr), m_lTransparent(DEFAULT_TRANSPARENT)
{
    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
    if (ZYL_CHECK(name != nullptr))
        Load(name);
}

CxFont::~CxFont()
{
    Free();
}

// Drops the glyphs and the strip but leaves the header and the transparent colour as they were.
// Code that walks the characters must therefore test m_pCharArray and not rely on lNumChars alone.
int CxFont::Free()
{
    ZYL_VALIDATE_RET(0);
    delete m_pBitmap;
    m_pBitmap = nullptr;
    delete[] m_pCharArray;
    m_pCharArray = nullptr;
    return 0;
}

CxLinkedList<CxFont*>& CxFont::GetFontList()
{
    return g_cFontList;
}

// --- loading ---

ERROR_CODE CxFont::Load(const char* name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ZylLoadByName(*this, name, "Could not load font '%s'.",
                         [this](const CxFileBuffer& buffer) { return Load(buffer); });
}

// Parses a font file into locals and moves them into the members only after the last step that can
// fail. A buffer whose name has no ".FON" in it goes to LoadStrip instead.
ERROR_CODE CxFont::Load(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    if (ErrorOccurred())
        return GetErrorCode();
    // The old glyphs go before the new data is looked at, so a load that fails after this point
    // leaves the font without characters.
    Free();
    const char* name = buffer.GetFileName();
    if (!ZylStrStrI(name, ".FON"))
        return LoadStrip(buffer);

    // A font file: header, character entries, glyph image.
    const BYTE* d = buffer.GetBuffer();
    const unsigned long size = buffer.GetSize();
    if (!d || size < FONT_HEADER || ZylGetU32(d) != ZYL_FONT_MAGIC) {
        ReportError(ERR_FTYPE, "Invalid font file: '%s'", name);
        return GetErrorCode();
    }
    // The fields are read one by one at their byte offsets, so neither the alignment of the buffer
    // nor the layout of the struct matters.
    ZYL_FONT_HEADER h;
    h.lMagic = (uint32_t)ZylGetU32(d);
    h.lVersion = (uint32_t)ZylGetU32(d + 4);
    h.lFlags = (uint32_t)ZylGetU32(d + 8);
    h.lImageSize = (uint32_t)ZylGetU32(d + 12);
    h.lNumChars = (uint32_t)ZylGetU32(d + 16);
    h.lHeight = (uint32_t)ZylGetU32(d + 20);
    h.lReserved1 = (uint32_t)ZylGetU32(d + 24);
    h.lReserved2 = (uint32_t)ZylGetU32(d + 28);
    // Worked out in 64 bits, because a count from the file can overflow 32: 153391690 entries of
    // 28 bytes would wrap to 24 and pass the size test below.
    const unsigned long long entryBytes = (unsigned long long)h.lNumChars * FONT_ENTRY;
    const unsigned long long imageOffset = FONT_HEADER + entryBytes;
    // The glyph image behind the entries is optional, but when it is there it is whole.
    bool hasImage = h.lImageSize != 0 && size > imageOffset;
    long stripWidth = 0;
    bool ok = h.lNumChars >= 1 && imageOffset <= size && h.lHeight <= (uint32_t)ZYL_MAX_IMAGE_SIDE;
    if (ok && hasImage) {
        // The strip width is not stored but follows from the image size: 960 bytes at height 12
        // give a width of 80, while 965 bytes leave a remainder of 5 and are refused.
        ok = h.lHeight >= 1 && h.lImageSize % h.lHeight == 0 &&
             (unsigned long long)h.lImageSize <= size - imageOffset;
        stripWidth = ok ? (long)(h.lImageSize / h.lHeight) : 0;
        ok = ok && stripWidth >= 1 && stripWidth <= ZYL_MAX_IMAGE_SIDE;
    }
    if (!ok) {
        ReportError(ERR_FTYPE, "Invalid font file: '%s'", name);
        return GetErrorCode();
    }
    // Every glyph rectangle must be sound, and inside the strip when there is one.
    const BYTE* e = d + FONT_HEADER;
    for (unsigned long i = 0; i < h.lNumChars && ok; ++i, e += FONT_ENTRY) {
        long l = ZylGetI32(e), t = ZylGetI32(e + 4), r = ZylGetI32(e + 8), b = ZylGetI32(e + 12);
        // Edges are inclusive, so r == l - 1 is a glyph of width 0 (l = 5, r = 4) and is allowed;
        // a glyph must still have at least one row.
        ok = l >= 0 && t >= 0 && r >= l - 1 && b >= t && r < ZYL_MAX_IMAGE_SIDE && b < ZYL_MAX_IMAGE_SIDE;
        if (ok && hasImage)
            ok = r < stripWidth && b < (long)h.lHeight;
        // An indexed array finds a character at the index of its code: an entry that
        // holds another code would fail every look-up of that character.
        if (ok && (h.lFlags & ZYL_FONT_INDEXED))
            ok = ZylGetU16(e + 24) == (unsigned)i;
    }
    if (!ok) {
        ReportError(ERR_FTYPE, "Invalid font file: '%s'", name);
        return GetErrorCode();
    }
    // Held by a smart pointer, since making the strip below can still fail and return.
    std::unique_ptr<ZYL_FONT_CHAR[]> chars(ZYL_NEW ZYL_FONT_CHAR[h.lNumChars]);
    if (!chars) {
        ReportError(ERR_MEMORY, "Could not allocate a Font Char Array");
        return GetErrorCode();
    }
    e = d + FONT_HEADER;
    for (unsigned long i = 0; i < h.lNumChars; ++i, e += FONT_ENTRY) {
        chars[i].lLeft = (int32_t)ZylGetI32(e);
        chars[i].lTop = (int32_t)ZylGetI32(e + 4);
        chars[i].lRight = (int32_t)ZylGetI32(e + 8);
        chars[i].lBottom = (int32_t)ZylGetI32(e + 12);
        chars[i].lReserved1 = (int32_t)ZylGetI32(e + 16);
        chars[i].lReserved2 = (int32_t)ZylGetI32(e + 20);
        chars[i].nCode = (uint16_t)ZylGetU16(e + 24);
        chars[i].nPad = (uint16_t)ZylGetU16(e + 26);
    }
    std::unique_ptr<CxBitmap> strip;
    if (hasImage) {
        strip.reset(ZYL_NEW CxBitmap(stripWidth, (long)h.lHeight, 8));
        bool copied = false;
        // The image is copied in one piece, which is right only if the bitmap's rows follow each
        // other without padding. With another pitch every row after the first would be shifted, so
        // that counts as a failure.
        if (strip && !strip->ErrorOccurred() && strip->GetPitch() == stripWidth) {
            ZylSurfaceLock lock(strip.get());
            if (lock.Ok()) {
                std::memcpy(lock.Bits(), d + imageOffset, h.lImageSize);
                copied = true;
            }
        }
        if (!copied) {
            ReportError(ERR_MEMORY, "Could not allocate %ld bytes for the glyphs of '%s'",
                        (long)h.lImageSize, name);
            return GetErrorCode();
        }
        strip->SetColorKey(m_lTransparent);
    }
    // Nothing from here on can fail, so header, characters and strip change together and always
    // belong to the same file.
    m_stHeader = h;
    m_pCharArray = chars.release();
    m_pBitmap = strip.release();
    return GetErrorCode();
}

ERROR_CODE CxFont::LoadStrip(const char* name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(name != nullptr && *name))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    if (ErrorOccurred())
        return GetErrorCode();
    CxBitmap* strip = CxBitmap::CreateFromFile(name);
    return TakeLoadedStrip(strip, name);
}

ERROR_CODE CxFont::LoadStrip(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    if (ErrorOccurred())
        return GetErrorCode();
    CxBitmap* strip = CxBitmap::CreateFromBuffer(buffer);
    const char* name = buffer.GetFileName();
    return TakeLoadedStrip(strip, name);
}

// Owns the strip from the call on: one that failed to load is deleted here, any other passes to
// the font through BuildCharArray.
ERROR_CODE CxFont::TakeLoadedStrip(CxBitmap* strip, const char* name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!strip) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxBitmap for '%s'", name);
        return GetErrorCode();
    }
    if (strip->ErrorOccurred()) {
        // The code is read before the delete, because it lives in the strip.
        ERROR_CODE rc = strip->GetErrorCode();
        delete strip;
        ReportError(rc, "Could not load font '%s'.", name);
        return GetErrorCode();
    }
    return BuildCharArray(strip);
}

// Makes the character array from the top pixel row of the strip, where pixels of the separator
// colour mark the columns between glyphs. A live strip belongs to the font from here on, even if
// building fails.
ERROR_CODE CxFont::BuildCharArray(CxBitmap* strip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A pointer to no live bitmap is not taken over: the font would delete it later.
    if (strip && !ZYL_CHECK(CxObject::IsValidObject(strip)))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    // The font's own strip may be passed in again to rebuild the array; deleting it then would
    // leave the code below working on freed memory.
    if (strip != m_pBitmap)
        delete m_pBitmap;
    // Stored before the checks that follow, so on an error the font still owns the strip and
    // deletes it in Free.
    m_pBitmap = strip;
    delete[] m_pCharArray;
    m_pCharArray = nullptr;
    if (!strip)
        return GetErrorCode();
    if (ErrorOccurred())
        return GetErrorCode();
    const long width = strip->GetWidth(), height = strip->GetHeight();
    if (strip->GetBpp() != 8 || width < 1 || height < 1) {
        ReportError(ERR_FTYPE, "Invalid font file: '%s'", (const char*)strip->GetFileName());
        return GetErrorCode();
    }
    // The header is made up as if read from a file. The version field doubles as the font's id, so
    // the font has id 1 until SetId changes it.
    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
    m_stHeader.lMagic = ZYL_FONT_MAGIC;
    m_stHeader.lVersion = 1;
    m_stHeader.lFlags = ZYL_FONT_BUILT_FLAGS;
    m_stHeader.lImageSize = (uint32_t)(strip->GetPitch() * height);
    m_stHeader.lNumChars = 0;
    m_stHeader.lHeight = (uint32_t)height;
    const long key = strip->GetColorKey();
    if (key != -1)
        m_lTransparent = key;

    ZylSurfaceLock lock(strip);
    const BYTE* row = lock.Bits();
    if (!row) {
        ReportError(ERR_MEMORY, "Could not allocate a font char array with %d entries", 0);
        return GetErrorCode();
    }
    // The top left pixel defines the separator colour. Column 0 is thus a separator by definition,
    // and count is at least 1.
    const BYTE sep = row[0];
    long count = 0;
    bool transparentFound = key != -1;
    for (long x = 0; x < width; ++x) {
        if (row[x] == sep) {
            ++count;
        } else if (!transparentFound) {
            // Without a colour key on the strip, the first top-row pixel that is not a separator
            // gives the transparent colour.
            m_lTransparent = row[x];
            transparentFound = true;
        }
    }
    std::unique_ptr<ZYL_FONT_CHAR[]> chars(ZYL_NEW ZYL_FONT_CHAR[count]);
    if (!chars) {
        ReportError(ERR_MEMORY, "Could not allocate a font char array with %d entries", (int)count);
        return GetErrorCode();
    }
    long n = 0;
    for (long x = 0; x < width; ++x) {
        if (row[x] != sep)
            continue;
        // Each separator opens a glyph that runs to the strip's end for now, and the next
        // separator cuts it short. In a strip 7 wide with separators at 0, 3 and 6 the glyphs are
        // columns 1 to 2, 4 to 5, and an empty one (left 7, right 6): a closing separator adds a
        // character of width 0.
        ZYL_FONT_CHAR& c = chars[n];
        c.lLeft = (int32_t)(x + 1);
        c.lTop = 0;
        c.lRight = (int32_t)(width - 1);
        c.lBottom = (int32_t)(height - 1);
        c.lReserved1 = 0;
        c.lReserved2 = 0;
        c.nCode = (uint16_t)n;
        c.nPad = 0;
        // At column 0 there is no glyph before this one; at any later column n is at least 1,
        // because column 0 was counted.
        if (x != 0)
            chars[n - 1].lRight = (int32_t)(x - 1);
        ++n;
    }
    ZYL_ASSERT(n == count);
    m_stHeader.lNumChars = (uint32_t)n;
    m_pCharArray = chars.release();
    // The strip's pixels of the transparent colour are no part of any glyph.
    if (key == -1)
        strip->SetColorKey(m_lTransparent);
    return GetErrorCode();
}

// --- queries ---

long CxFont::GetId() const
{
    ZYL_VALIDATE_RET(-1);
    // The id is kept in the header's version field, so a font read from a file answers with the
    // file's version number until Register or SetId gives it an id.
    return (long)(int32_t)m_stHeader.lVersion;
}

void CxFont::SetId(long id)
{
    ZYL_VALIDATE_VOID();
    m_stHeader.lVersion = (uint32_t)id;
}

CxBitmap* CxFont::GetBitmap() const
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pBitmap;
}

long CxFont::GetTransparentColor() const
{
    ZYL_VALIDATE_RET(DEFAULT_TRANSPARENT);
    return m_lTransparent;
}

long CxFont::GetHeight() const
{
    ZYL_VALIDATE_RET(0);
    return (long)m_stHeader.lHeight;
}

int CxFont::IsIndexed() const
{
    ZYL_VALIDATE_RET(0);
    return (m_stHeader.lFlags & ZYL_FONT_INDEXED) != 0;
}

long CxFont::GetNumChars() const
{
    ZYL_VALIDATE_RET(0);
    // The header keeps its count after Free, so the array decides.
    return m_pCharArray ? (long)m_stHeader.lNumChars : 0;
}

const ZYL_FONT_HEADER& CxFont::GetHeader() const
{
    // The return type is a reference, so an invalid object needs something that outlives the call
    // to refer to.
    static const ZYL_FONT_HEADER s_stNone = {};
    ZYL_VALIDATE_RET(s_stNone);
    return m_stHeader;
}

const ZYL_FONT_CHAR* CxFont::GetCharInfo(WORD code) const
{
    ZYL_VALIDATE_RET(nullptr);
    if (!m_pCharArray)
        return nullptr;
    if (m_stHeader.lFlags & ZYL_FONT_INDEXED) {
        // In an indexed font the code is the array index and one bound check is enough; other
        // fonts are searched from the front, and the first of several entries with the same code
        // wins.
        if (code >= m_stHeader.lNumChars)
            return nullptr;
        const ZYL_FONT_CHAR* c = &m_pCharArray[code];
        if (!ZYL_CHECK(c->nCode == code))
            return nullptr;
        return c;
    }
    for (unsigned long i = 0; i < m_stHeader.lNumChars; ++i) {
        if (m_pCharArray[i].nCode == code)
            return &m_pCharArray[i];
    }
    return nullptr;
}

WORD CxFont::GetWidestChar() const
{
    ZYL_VALIDATE_RET(1);
    // Entry 0 is not considered, and the first of equally wide entries is kept. The result is an
    // array index, which equals the character code only in an indexed font; it is 1 when there are
    // fewer than two entries.
    WORD widest = 1;
    long widestWidth = 0;
    for (unsigned long i = 1; m_pCharArray && i < m_stHeader.lNumChars; ++i) {
        long w = m_pCharArray[i].lRight - m_pCharArray[i].lLeft + 1;
        if (w > widestWidth) {
            widestWidth = w;
            widest = (WORD)i;
        }
    }
    return widest;
}

long CxFont::GetCharWidth(BYTE code, long height) const
{
    ZYL_VALIDATE_RET(0);
    // DrawText marks the start of a wrapped line in the top bit, so the bit is masked off and a
    // marked character measures the same as an unmarked one.
    const ZYL_FONT_CHAR* c = GetCharInfo((WORD)(code & 0x7F));
    if (!c)
        return 0;
    long w = c->lRight - c->lLeft + 1;
    if (w < 0)
        w = 0;
    const long gh = (long)m_stHeader.lHeight;
    if (height == 0)
        height = gh;
    if (gh == 0)
        return w;
    // Scales with the height and rounds down: a glyph 7 wide in a font 12 high, asked for at
    // height 18, is 7 * 18 / 12 = 10 pixels wide.
    return (long)((long long)w * height / gh);
}

long CxFont::GetTextWidth(const char* text, long height) const
{
    ZYL_VALIDATE_RET(0);
    if (!text)
        return 0;
    long sum = 0;
    // Each character is rounded by itself, as DrawChar does when it scales: three such glyphs of
    // 10 pixels sum to 30, where scaling the total of 21 would give 31.
    for (const char* p = text; *p; ++p)
        sum += GetCharWidth((BYTE)*p, height);
    return sum;
}

// --- the manager ---

ERROR_CODE CxFont::Register(CxFont* font, long* id)
{
    // Listed first: a font that cannot be listed takes no id, and nothing changes.
    const long oldId = font->GetId();
    // A caller that passes no id pointer gets no new id: the font stays listed under the number
    // already in its header.
    if (id)
        font->SetId(m_lNextFontId);
    if (!g_cFontList.AddToTail(font)) {
        font->SetId(oldId);
        return ERR_MEMORY;
    }
    if (id) {
        *id = m_lNextFontId;
        // Counted on only after the font is listed, so a failed registration uses up no id.
        ++m_lNextFontId;
    }
    return ERR_NONE;
}

int CxFont::InitFonts()
{
    // The flag alone is not enough: DeleteFont can remove the built-in font without clearing it,
    // and the font is then made again here.
    if (g_bBuiltinMade && FindFont(m_lDefaultFontId))
        return 0;
    const long w = BUILTIN_CHARS * (BUILTIN_WIDTH + 1), h = BUILTIN_HEIGHT;
    std::unique_ptr<CxBitmap> strip(ZYL_NEW CxBitmap(w, h, 8));
    if (!strip) {
        ZYL_LOG_ERROR("Could not allocate a new CxBitmap for the built-in font");
        return 0;
    }
    ZYL_ASSERT(strip->GetPitch() == w);
    // The loops below step from row to row by w, so a strip with any other pitch cannot be filled.
    if (strip->ErrorOccurred() || strip->GetPitch() != w)
        return 0;
    {
        // The inner scope ends this lock before the strip is handed to CreateFont, which locks it
        // again to read the separators.
        ZylSurfaceLock lock(strip.get());
        BYTE* bits = lock.Bits();
        if (!bits)
            return 0;
        const unsigned char* table = GetBuiltinGlyphTable();
        for (long r = 0; r < h; ++r) {
            BYTE* p = bits + r * w;
            for (long c = 0; c < BUILTIN_CHARS; ++c) {
                // The table is stored by pixel row, not by glyph: row r of all characters comes
                // first, then row r + 1.
                unsigned char b = table[r * BUILTIN_CHARS + c];
                *p++ = 255;
                // Bit 7 is the leftmost pixel. A set bit becomes background and a clear bit a
                // glyph pixel of colour 0; the 255 written before each glyph is its separator
                // column.
                for (int k = 7; k >= 0; --k)
                    *p++ = (b >> k) & 1 ? (BYTE)DEFAULT_TRANSPARENT : (BYTE)0;
            }
        }
    }
    long id = 0;
    if (CreateFont(strip.release(), &id) == ERR_NONE) {
        m_lDefaultFontId = id;
        g_bBuiltinMade = true;
    }
    return 0;
}

int CxFont::ShutDownFonts()
{
    // Only a built-in font that exists is deleted: without one, the id may name a font
    // that somebody else loaded.
    if (g_bBuiltinMade)
        DeleteFont(m_lDefaultFontId);
    // Only the built-in font goes; fonts loaded by others stay in the list and can still be found
    // by their ids.
    m_lDefaultFontId = 0;
    g_bBuiltinMade = false;
    return 0;
}

ERROR_CODE CxFont::LoadFont(const char* name, long* id)
{
    if (!ZYL_CHECK(name != nullptr && *name))
        return ERR_INVARG;
    CxFileBuffer buffer;
    LoadFile(name, buffer);
    if (buffer.ErrorOccurred())
        return buffer.GetErrorCode();
    return LoadFont(buffer, id);
}

ERROR_CODE CxFont::LoadFont(const CxFileBuffer& buffer, long* id)
{
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return ERR_INVARG;
    CxFont* font = ZYL_NEW CxFont();
    if (!font) {
        ZYL_LOG_ERROR("Could not allocate a new CxFont for '%s'", (const char*)buffer.GetFileName());
        return ERR_MEMORY;
    }
    // The result is taken from the font's error state below, which also covers errors reported
    // deeper in the load.
    font->Load(buffer);
    if (font->ErrorOccurred()) {
        ERROR_CODE rc = font->GetErrorCode();
        delete font;  // not registered: nobody else could delete it
        return rc;
    }
    ERROR_CODE rc = Register(font, id);
    if (rc != ERR_NONE)
        delete font;
    return rc;
}

ERROR_CODE CxFont::CreateFont(CxBitmap* strip, long* id)
{
    if (!ZYL_CHECK(strip != nullptr))
        return ERR_INVARG;
    CxFont* font = ZYL_NEW CxFont();
    if (!font) {
        ZYL_LOG_ERROR("Could not allocate a new CxFont");
        return ERR_MEMORY;
    }
    font->BuildCharArray(strip);
    if (font->ErrorOccurred()) {
        ERROR_CODE rc = font->GetErrorCode();
        delete font;  // with the strip it took over
        return rc;
    }
    ERROR_CODE rc = Register(font, id);
    if (rc != ERR_NONE)
        delete font;  // with the strip it took over
    return rc;
}

CxFont* CxFont::FindFont(long id)
{
    // The id -1 stands for the built-in font, whatever id it was given.
    if (id == -1) {
        if (!g_bBuiltinMade)
            return nullptr;  // no built-in font: the id may belong to another font
        id = m_lDefaultFontId;
    }
    for (CxListNode<CxFont*>* n = g_cFontList.GetHead(); n; n = n->GetNext()) {
        CxFont* f = n->GetData();
        // Ids need not be unique, since a font registered without an id pointer keeps its header's
        // number; the one nearest the head of the list is found.
        if (f && f->GetId() == id)
            return f;
    }
    return nullptr;
}

int CxFont::DeleteFont(long id)
{
    CxFont* font = FindFont(id);
    if (!font)
        return 0;
    // Unlisted before it is deleted, so the list never holds a pointer to a font that is gone.
    CxListNode<CxFont*>* node = g_cFontList.Find(font);
    if (node)
        g_cFontList.Remove(node);
    delete font;
    return 0;
}

// --- drawing ---

long CxFont::DrawChar(CxDrawSurface* dest, long x, long y, short code, long color, long height,
                      CxFont* font, long key)
{
    if (!dest || !font || !CxObject::IsValidObject(font) || !font->m_pBitmap)
        return 0;
    const ZYL_FONT_CHAR* c = font->GetCharInfo((WORD)code);
    if (!c)
        return 0;
    CxRect src(c->lLeft, c->lTop, c->lRight, c->lBottom);
    // The advance is the unscaled glyph width, returned so that the caller can move its pen; an
    // empty glyph draws nothing and moves it by 0.
    long advance = src.Width();
    if (advance < 1 || src.Height() < 1)
        return advance < 0 ? 0 : advance;
    CxBitmap* strip = font->m_pBitmap;
    // No key given: the strip's background is the font's transparent colour.
    if (key == -1)
        key = font->m_lTransparent;
    const long gh = font->GetHeight();
    // Only an indexed font is scaled; any other is drawn at its own size whatever height is asked
    // for. The gh == 0 test also guards the divisions below.
    if (!font->IsIndexed() || height == gh || height == 0 || gh == 0) {
        // A colour of -1 keeps the strip's own pixel colours; any other paints the glyph in that
        // one colour.
        if (color == -1)
            strip->Blit(dest, x, y, &src, key, nullptr);
        else
            strip->BlitSolid(dest, x, y, &src, key, color);
        return advance;
    }
    // Rounded down like GetCharWidth, so measured and drawn widths agree. At a very small height
    // the result can be 0 (7 * 1 / 12), and then nothing is drawn.
    const long w = (long)((long long)src.Width() * height / gh);
    const long h = (long)((long long)src.Height() * height / gh);
    if (w >= 1 && h >= 1) {
        CxRect dst(x, y, x + w - 1, y + h - 1);
        if (color == -1)
            strip->BlitTo(dest, &dst, &src, key, nullptr);
        else
            strip->BlitSolidTo(dest, &dst, &src, key, color);
    }
    return w < 0 ? 0 : w;
}

// Works in two passes over a private copy of the text: the first finds the line breaks and marks
// them in the characters, the second draws and starts a new line at each mark.
int CxFont::DrawText(CxDrawSurface* dest, const CxRect* rect, long color, const CxString& text,
                     long flags, long height, CxFont* font, long key, long shadowColor)
{
    if (!font)
        font = FindFont(GetDefaultFontId());
    if (!font || text.IsEmpty())
        return 0;
    if (!ZYL_CHECK(dest != nullptr && rect != nullptr && CxObject::IsValidObject(font)))
        return 0;
    const long len = text.GetLength();
    // A copy is needed because the marks are written into it. Up to 255 characters fit here;
    // longer texts take a heap buffer that is freed at the end.
    char local[256];
    char* buf = local;
    if (len + 1 > (long)sizeof(local)) {
        buf = ZYL_NEW char[len + 1];
        if (!buf)
            return 0;
    }
    std::memcpy(buf, (const char*)text, (size_t)len);
    buf[len] = 0;
    if (height == 0)
        height = font->GetHeight();
    const long rectW = rect->Width(), rectH = rect->Height();
    const long textW = font->GetTextWidth(buf, height);
    const bool wrap = (flags & ZYL_TEXT_WRAP) != 0;

    if (wrap && rectW <= textW) {
        long start = 0;
        while (start < len) {
            // A line must be strictly narrower than the rectangle; a remainder that already is
            // needs no further break.
            if (font->GetTextWidth(buf + start, height) < rectW)
                break;
            long sum = 0, i = start;
            for (; i < len; ++i) {
                sum += font->GetCharWidth((BYTE)buf[i], height);
                if (sum >= rectW)
                    break;
            }
            if (i >= len)
                break;
            // Goes back from the first character that does not fit to the nearest break character.
            // With a rectangle of 50 and glyphs 8 wide, "Hello big world" reaches 56 at the "b",
            // goes back to the space, and breaks again before "world": three lines.
            long j = i;
            while (j > start && !IsBreakChar((char)(buf[j] & 0x7F)))
                --j;
            // At least start + 1, even if no break character is found, so the loop always moves
            // on.
            long next = j + 1;
            if (next >= len)
                break;
            buf[next] = (char)(buf[next] | 0x80);
            start = next;
        }
    }

    // Lines: a character with its top bit set begins one when wrapping. Wrapped lines are
    // aligned each by its own width and the block of lines as a whole.
    long lines = 1;
    if (wrap) {
        for (long k = 1; k < len; ++k)
            if (buf[k] & 0x80)
                ++lines;
    }
    auto lineStart = [&](long from) -> long {
        long w = textW;
        if (wrap) {
            w = 0;
            long k = from;
            // The first character is counted before any test, so a top bit on it does not end the
            // line at width 0.
            do {
                w += font->GetCharWidth((BYTE)buf[k], height);
                ++k;
            } while (k < len && !(buf[k] & 0x80));
        }
        // Centring wins if both flags are set. For a left edge of 10, a rectangle 100 wide and a
        // line of 60, the line starts at 10 + 40 / 2 = 30.
        if (flags & ZYL_TEXT_HCENTER)
            return rect->left + (rectW - w) / 2;
        if (flags & ZYL_TEXT_RIGHT)
            return rect->left + rectW - w;
        return rect->left;
    };
    // Three lines of height 12 make a block of 36, which vertical centring in a rectangle 100 high
    // puts 32 below its top.
    const long blockH = wrap ? lines * height : height;
    long y = rect->top;
    if (flags & ZYL_TEXT_VCENTER)
        y = rect->top + (rectH - blockH) / 2;
    else if (flags & ZYL_TEXT_BOTTOM)
        y = rect->top + rectH - blockH;
    long x = lineStart(0);

    for (long k = 0; k < len; ++k) {
        unsigned char c = (unsigned char)buf[k];
        // Without wrapping the bit is just cleared, so codes 128 to 255 draw as 0 to 127.
        if (c & 0x80) {
            c &= 0x7F;
            if (wrap && k > 0) {
                buf[k] = (char)c;
                y += height;
                x = lineStart(k);
            }
        }
        // The shadow goes first so that the character covers it, and its advance is ignored: the
        // pen moves once per character.
        if (flags & ZYL_TEXT_SHADOW)
            DrawChar(dest, x + 1, y + 1, (short)c, shadowColor, height, font, key);
        x += DrawChar(dest, x, y, (short)c, color, height, font, key);
        // Stops once the pen is at or past the right edge; the last character drawn may itself
        // reach over it.
        if (!wrap && x >= rect->right)
            break;
    }
    if (buf != local)
        delete[] buf;
    return 0;
}
