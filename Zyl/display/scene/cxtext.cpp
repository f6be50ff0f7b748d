// CxText: a string rendered in a bitmap font into the object's own surface.
#include "cxtext.h"
#include "cxbitmap.h"
#include "cxfont.h"

// Keeps a text object's string, font and look, and turns them into pixels only when the object is
// drawn. The setters store a value and raise the dirty flag. Draw then has Render paint the string
// into the sprite's surface and blits it, so an unchanged text costs only the blit. Render needs a
// valid font, and the flag stays raised until it reaches its end.
CxText::CxText() : CxWindow()
{
    m_pFont = nullptr;
    m_nTextColor = -1;
    m_nBackColor = -1;
    m_nShadowColor = 0;
    m_lFormat = ZYL_TEXT_DEFAULTFORMAT;
    m_nLineHeight = 0;
    m_bDirty = TRUE;
    SetType(ZYL_TYPE_TEXT);
}

CxText::~CxText()
{
    ZYL_VALIDATE();
    m_pFont = nullptr;
}

void CxText::SetText(const CxString& text)
{
    ZYL_VALIDATE_VOID();
    m_bDirty = TRUE;
    m_cText = text;
    Show();
}

CxString& CxText::GetText() { return m_cText; }

void CxText::SetFont(long id)
{
    ZYL_VALIDATE_VOID();
    m_pFont = CxFont::FindFont(id);
    m_bDirty = TRUE;
}

long CxText::GetFont() const
{
    ZYL_VALIDATE_RET(0);
    // The font is not owned and may have been destroyed since SetFont, so the pointer is checked
    // before use.
    return m_pFont && CxObject::IsValidObject(m_pFont) ? m_pFont->GetId() : 0;
}

void CxText::SetTextColor(long color)
{
    m_nTextColor = color;
    m_bDirty = TRUE;
}

void CxText::SetBackColor(long color)
{
    m_nBackColor = color;
    m_bDirty = TRUE;
}

void CxText::SetShadowColor(long color)
{
    m_nShadowColor = color;
    m_bDirty = TRUE;
}

void CxText::SetFormat(long flags)
{
    m_lFormat = flags;
    m_bDirty = TRUE;
}

void CxText::SetLineHeight(short height)
{
    m_nLineHeight = height;
    m_bDirty = TRUE;
}

BOOL CxText::Render()
{
    if (!ZYL_CHECK(CxObject::IsValidObject(m_pFont)))
        return FALSE;
    CxBitmap* strip = m_pFont->GetBitmap();
    if (!strip || !CxObject::IsValidObject(strip))
        return FALSE;
    long w = m_cSize.cx, h = m_cSize.cy;
    if (!m_pImage || m_pImage->GetWidth() != w || m_pImage->GetHeight() != h) {
        // The object is being drawn: the old surface goes without invalidating anything, so
        // the dirty list the update is walking stays as it is.
        DropImageQuietly();
        if (CreateSurface(w, h, strip->GetBpp()) != ERR_NONE || !m_pImage)
            return FALSE;
        // Glyph pixels of an 8-bit strip are palette indices, so the surface needs the same
        // palette to show the same colours.
        if (strip->GetBpp() == 8)
            m_pImage->SetPalette(strip->GetPalette());
        else
            m_pImage->SetBitUsage(strip->GetBitUsage());
    }
    long key = m_pFont->GetTransparentColor();
    m_nTransparentColor = key;
    // Without a back colour the fill is the key itself, which leaves everything around the glyphs
    // transparent in the blit.
    m_pImage->FillRect(nullptr, (m_nBackColor == -1 ? key : m_nBackColor) & 0xFF);
    // A 100 by 20 object gives the inclusive area 4,0 to 95,19.
    CxRect area = GetTextArea();
    if (!area.IsEmpty())
        CxFont::DrawText(m_pImage, &area, m_nTextColor, m_cText, m_lFormat, m_nLineHeight, m_pFont, key,
                         m_nShadowColor);
    m_bDirty = FALSE;
    return TRUE;
}

ERROR_CODE CxText::Draw(CxDrawSurface* dest, const CxRect* clip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr))
        return m_errCode;
    if (ErrorOccurred() || !clip || clip->IsEmpty() || !IsVisible())
        return m_errCode;
    if (m_bDirty && m_pFont)
        Render();
    // An error recorded during Render ends the drawing here, before the surface and the children.
    if (ErrorOccurred())
        return m_errCode;
    if (m_pImage)
        BlitImagePart(dest, *clip);
    DrawChildren(dest, *clip);
    return m_errCode;
}
