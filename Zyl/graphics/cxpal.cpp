// CxPalette: the 256-colour table and its Windows palette.
#include "cxpal.h"

#include <cstring>

#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxsurf.h"
#include "zylstr.h"

namespace {

// Bytes of a LOGPALETTE of `count` entries.
unsigned long LogPaletteBytes(int count)
{
    // The header and one entry (sizeof(LOGPALETTE)), plus room for every entry.
    return (unsigned long)(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (size_t)count);
}

} // namespace

CxPalette::CxPalette() : m_hPalette(nullptr)
{
    std::memset(m_aColors, 0, sizeof(m_aColors));
}

// The table is cleared and the handle nulled before the load, so a null name or a failed load
// still leaves a palette of 256 black entries.
CxPalette::CxPalette(const char* name) : m_hPalette(nullptr)
{
    std::memset(m_aColors, 0, sizeof(m_aColors));
    if (ZYL_CHECK(name != nullptr))
        Load(name, 0);
}

CxPalette::CxPalette(HPALETTE palette) : m_hPalette(nullptr)
{
    // Attach writes only the entries GDI hands back, so the table is cleared first. A 16-entry
    // palette fills slots 0 to 15 and leaves 16 to 255 black.
    std::memset(m_aColors, 0, sizeof(m_aColors));
    Attach(palette);
}

CxPalette::~CxPalette()
{
    Detach();
}

// Writing through this pointer changes the colour table alone; the GDI palette behind m_hPalette
// keeps its colours until Create builds a new one.
RGBQUAD* CxPalette::GetEntries()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_aColors;
}

HPALETTE CxPalette::GetHPalette() const
{
    ZYL_VALIDATE_RET(nullptr);
    return m_hPalette;
}

// Takes over the handle and mirrors its colours into m_aColors. With a null handle the table keeps
// its present colours, as do the slots past the end of a shorter palette.
void CxPalette::Attach(HPALETTE palette)
{
    ZYL_VALIDATE_VOID();
    Detach();
    m_hPalette = palette;
    if (!palette)
        return;
    PALETTEENTRY entries[NUM_COLORS];
    std::memset(entries, 0, sizeof(entries));
    UINT n = GetPaletteEntries(palette, 0, NUM_COLORS, entries);
    if (n > NUM_COLORS)
        n = NUM_COLORS;
    for (UINT i = 0; i < n; ++i) {
        m_aColors[i].rgbRed = entries[i].peRed;
        m_aColors[i].rgbGreen = entries[i].peGreen;
        m_aColors[i].rgbBlue = entries[i].peBlue;
        m_aColors[i].rgbReserved = entries[i].peFlags;
    }
}

// Only forgets the handle: no GDI call is made and the colour table stays. A caller that still
// needs the handle must fetch it with GetHPalette first.
void CxPalette::Detach()
{
    ZYL_VALIDATE_VOID();
    m_hPalette = nullptr;
}

ERROR_CODE CxPalette::Load(const char* name, WORD flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ZylLoadByName(*this, name, "Could not load palette file '%s'.",
                         [this, flags](const CxFileBuffer& buffer) { return LoadPalette(buffer, flags); });
}

ERROR_CODE CxPalette::LoadPalette(const CxFileBuffer& buffer, WORD flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    // An error recorded earlier ends the load here, before Detach, so the current handle is kept.
    if (ErrorOccurred())
        return GetErrorCode();
    Detach();
    const char* name = (const char*)buffer.GetFileName();
    if (ZylStrStrI(name, ".PAL"))
        return GetErrorCode();  // palette files: no reader, the handle stays forgotten

    CxBitmap* image = ZYL_NEW CxBitmap();
    if (!image) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxBitmap for '%s'", name);
        return GetErrorCode();
    }
    image->Load(buffer);
    if (image->ErrorOccurred()) {
        // The image reader has reported what was wrong with the file.
        ReportError(image->GetErrorCode(), "Could not load palette file '%s'.", name);
    } else if (image->GetBpp() != 8) {
        ReportError(ERR_FTYPE, "LoadPalette(%s) - Bitmap does not have a palette", name);
    } else {
        // Create copies its input straight over RGBQUADs, so the image's red, green, blue triples
        // are turned into blue, green, red, zero. The triple 10, 20, 30 becomes 30, 20, 10, 0.
        BYTE table[NUM_COLORS * 4];
        const BYTE* rgb = image->GetPalette();
        for (int i = 0; i < NUM_COLORS; ++i) {
            table[i * 4 + 0] = rgb[i * 3 + 2];
            table[i * 4 + 1] = rgb[i * 3 + 1];
            table[i * 4 + 2] = rgb[i * 3 + 0];
            table[i * 4 + 3] = 0;
        }
        Create(table, NUM_COLORS, 0);
    }
    // Reached on the error paths as well. The colours have been copied by now, so nothing here
    // still points into the image.
    delete image;
    return GetErrorCode();
}

// Expects count entries of four bytes in RGBQUAD order. Copies them to the colour table, then
// builds a LOGPALETTE from that table for GDI; table slots from count upward are not touched.
ERROR_CODE CxPalette::Create(const BYTE* entries, int count, WORD flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    // The upper limit keeps the copy below inside m_aColors.
    if (!ZYL_CHECK(entries != nullptr && count >= 1 && count <= NUM_COLORS))
        return ERR_INVARG;
    std::memcpy(m_aColors, entries, (size_t)count * 4);

    // For 256 entries this is 8 + 4 * 256 = 1032 bytes.
    unsigned long bytes = LogPaletteBytes(count);
    ZylScratch<BYTE> block(bytes, __FILE__, __LINE__, 1);
    LOGPALETTE* log = (LOGPALETTE*)block.Get();
    if (!log) {
        ReportError(ERR_MEMORY, "Error allocating %ld bytes for palette", (long)bytes);
        return GetErrorCode();
    }
    log->palVersion = 0x300;
    log->palNumEntries = (WORD)count;
    for (int i = 0; i < count; ++i) {
        PALETTEENTRY& e = log->palPalEntry[i];
        BYTE f = 0;
        // This case wins over ZYL_PAL_ANIMATE when both flags are set, and the colours in
        // m_aColors do not reach the GDI palette.
        if (flags & ZYL_PAL_EXPLICIT) {
            // Entry i stands for hardware palette index i (the low word of the entry).
            e.peRed = (BYTE)(i & 0xFF);
            e.peGreen = (BYTE)(i >> 8);
            e.peBlue = 0;
            e.peFlags = PC_EXPLICIT;
            continue;
        }
        // Entries 0 to 9 and 246 to 255, the places of the Windows static colours, get no flag.
        // PC_RESERVED lets AnimatePalette change an entry later, which SetColor depends on;
        // PC_NOCOLLAPSE asks for a slot of its own instead of a match with an existing colour.
        // Entry 245 gets PC_NOCOLLAPSE, but no flag when animating.
        if (flags & ZYL_PAL_ANIMATE)
            f = (i >= 10 && i <= 244) ? PC_RESERVED : 0;
        else
            f = (i >= 10 && i <= 245) ? PC_NOCOLLAPSE : 0;
        e.peRed = m_aColors[i].rgbRed;
        e.peGreen = m_aColors[i].rgbGreen;
        e.peBlue = m_aColors[i].rgbBlue;
        e.peFlags = f;
    }
    HPALETTE h = CreatePalette(log);
    if (h)
        m_hPalette = h;  // a previous handle is not deleted (it may still be selected)
    return GetErrorCode();
}

ERROR_CODE CxPalette::CreateDefault(WORD flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    BYTE rgb[NUM_COLORS * 3];
    ZylDefaultPalette(rgb);
    BYTE table[NUM_COLORS * 4];
    for (int i = 0; i < NUM_COLORS; ++i) {
        table[i * 4 + 0] = rgb[i * 3 + 2];
        table[i * 4 + 1] = rgb[i * 3 + 1];
        table[i * 4 + 2] = rgb[i * 3 + 0];
        table[i * 4 + 3] = 0;
    }
    return Create(table, NUM_COLORS, flags);
}

// The constructor reads the new object's colours back from the copied handle, not from this
// object's m_aColors. Without a handle here, the copy fails and null is returned with an error
// reported.
CxPalette* CxPalette::Duplicate()
{
    ZYL_VALIDATE_RET(nullptr);
    ZylGdiObject<HPALETTE> copy(CopyWindowsPalette(m_hPalette));
    if (!copy) {
        ReportError(ERR_UNKNOWN, "CopyWindowsPalette failed");
        return nullptr;
    }
    CxPalette* p = ZYL_NEW CxPalette(copy.Get());
    if (!p) {
        ReportError(ERR_MEMORY, "Unable to allocate a new CxPalette");
        return nullptr;
    }
    copy.Release();  // the new palette owns it now
    return p;
}

HPALETTE CxPalette::CopyWindowsPalette(HPALETTE palette)
{
    if (!palette)
        return nullptr;
    // For a palette, GetObject stores the number of entries as a WORD.
    WORD count = 0;
    if (GetObjectA(palette, sizeof(count), &count) == 0 || count == 0)
        return nullptr;
    unsigned long bytes = LogPaletteBytes(count);
    ZylScratch<BYTE> block(bytes, __FILE__, __LINE__, 1);
    LOGPALETTE* log = (LOGPALETTE*)block.Get();
    if (!log)
        return nullptr;
    log->palVersion = 0x300;
    log->palNumEntries = count;
    // The entry flags come along with the colours, so PC_RESERVED entries can still be animated in
    // the copy.
    UINT got = GetPaletteEntries(palette, 0, count, log->palPalEntry);
    // A short read is refused, since the remaining entries would not hold the source's colours.
    return got == count ? CreatePalette(log) : nullptr;
}

// CLR_INVALID does not fit in a byte, so compare the result with it before narrowing to a palette
// index.
UINT CxPalette::GetNearestIndex(COLORREF color) const
{
    ZYL_VALIDATE_RET(CLR_INVALID);
    if (!m_hPalette)
        return CLR_INVALID;
    return GetNearestPaletteIndex(m_hPalette, color);
}

// Reads the colour table, not the GDI palette, so it works without a handle. A BYTE index cannot
// run past the 256 entries.
COLORREF CxPalette::GetColor(BYTE index) const
{
    ZYL_VALIDATE_RET(0);
    const RGBQUAD& q = m_aColors[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// AnimatePalette changes only entries that already carry PC_RESERVED, so the palette has to be
// made with ZYL_PAL_ANIMATE, which covers indices 10 to 244. The flag is set again here so that
// the entry can be changed once more.
BOOL CxPalette::SetColor(BYTE index, COLORREF color)
{
    ZYL_VALIDATE_RET(FALSE);
    if (!m_hPalette)
        return FALSE;
    PALETTEENTRY e;
    e.peRed = GetRValue(color);
    e.peGreen = GetGValue(color);
    e.peBlue = GetBValue(color);
    e.peFlags = PC_RESERVED;
    return AnimatePalette(m_hPalette, index, 1, &e);
}

// Takes the colours from the source's table and sends them through SetColor, so this palette needs
// a handle and entries without PC_RESERVED keep their colours.
void CxPalette::CopyColors(const CxPalette* source)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(source != nullptr && CxObject::IsValidObject(source)))
        return;
    // The counter is an int because a BYTE would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < NUM_COLORS; ++i)
        SetColor((BYTE)i, source->GetColor((BYTE)i));
}
