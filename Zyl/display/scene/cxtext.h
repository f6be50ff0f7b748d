// CxText: a window that shows a string in a bitmap font.
//
// The text is rendered into a surface of the object's own size (its sprite image) only when
// something about it changed (the dirty flag: set at construction, by every setter and by
// SetText; cleared by the rendering in Draw); otherwise that surface is blitted like any
// sprite. The surface has the depth of the font's glyph strip and the font's transparent
// colour as the sprite's transparent colour; the glyphs go into the surface with a margin
// of four pixels left and right.
//
// The setters of font, colours, format and line height do not redraw: a caller that changes
// them on a shown object follows with SetText or Show.
#ifndef CXTEXT_H
#define CXTEXT_H

#include "cxwindow.h"
#include "cxstring.h"
#include "cxfont.h"

// Format flags: those of CxFont::DrawText (ZYL_TEXT_RIGHT, ZYL_TEXT_HCENTER, ZYL_TEXT_BOTTOM,
// ZYL_TEXT_VCENTER, ZYL_TEXT_SHADOW, ZYL_TEXT_WRAP in cxfont.h). The default format of a
// text object:
enum : long { ZYL_TEXT_DEFAULTFORMAT = 0x21 };
// The margin left and right of the text inside a text object.
enum : long { ZYL_TEXT_MARGIN = 4 };

class CxText : public CxWindow {
public:
    // No font, empty text, text colour -1 (the glyphs' own colours), back colour -1
    // (transparent), shadow colour 0, format 0x21, line height 0 (the font's), type 0x23.
    CxText();

    // --- virtual operations, in slot order (after those of CxWindow) ---
    ~CxText() override;
    // Renders the text when dirty (a surface of another size is replaced without
    // invalidating anything), then blits the surface and draws the visible children.
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override;

    // Sets the dirty flag, copies the text and shows the object (its area is invalidated).
    virtual void SetText(const CxString& text);
    virtual CxString& GetText();

    // --- non-virtual members ---
    // The font CxFont::FindFont gives for id (-1: the built-in font; an unknown id selects
    // none).
    void SetFont(long id);
    // The selected font's id, 0 when none.
    long GetFont() const;
    CxFont* GetFontPtr() const { return m_pFont; }
    void SetTextColor(long color);
    long GetTextColor() const { return m_nTextColor; }
    // Fill colour of the surface (its low 8 bits are used); -1 is transparent.
    void SetBackColor(long color);
    long GetBackColor() const { return m_nBackColor; }
    void SetShadowColor(long color);
    long GetShadowColor() const { return m_nShadowColor; }
    void SetFormat(long flags);
    long GetFormat() const { return m_lFormat; }
    void SetLineHeight(short height);
    short GetLineHeight() const { return m_nLineHeight; }
    BOOL IsDirty() const { return m_bDirty; }
    void SetDirty() { m_bDirty = TRUE; }
    // Where the text is drawn, in the object's own coordinates: its whole height, less the
    // margin on the left and on the right.
    CxRect GetTextArea() const
    {
        return CxRect(ZYL_TEXT_MARGIN, 0, m_cSize.cx - 1 - ZYL_TEXT_MARGIN, m_cSize.cy - 1);
    }

protected:
    // Renders the text into the surface (making it when needed); false when it could not.
    BOOL Render();

    CxFont* m_pFont;          // not owned
    CxString m_cText;
    long m_nTextColor;
    long m_nBackColor;
    long m_nShadowColor;
    long m_lFormat;
    short m_nLineHeight;
    BOOL m_bDirty;

private:
    CxText(const CxText&) = delete;
    CxText& operator=(const CxText&) = delete;
};

#endif
