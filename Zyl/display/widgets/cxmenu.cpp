// Pop-up menus.
#include "cxmenu.h"

#include "cxdialog.h"
#include "cxfont.h"
#include "cxtext.h"

namespace {

enum : long {
    kItemMargin = 4,   // an item is as wide as its text plus this
};

}   // namespace

CxMenu::CxMenu() : m_bDone(0) {}

CxMenu::~CxMenu()
{
    ZYL_VALIDATE();
}

BOOL CxMenu::IsTextEnabled(CxText* text)
{
    return !text || (text->GetFormat() & ZYL_TEXT_SHADOW) == 0;
}

long CxMenu::WholeItemWidth(const char* text, CxFont* font) const
{
    if (!font)
        return 0;
    // A font without an indexed array draws its glyphs unscaled, whatever the line height.
    const long height = font->IsIndexed() ? m_nLineHeight : 0;
    long width = 0;
    long last = 0;   // the advance of the last character that draws anything
    for (const char* p = text; p && *p; ++p) {
        const long advance = font->GetCharWidth((BYTE)*p, height);
        width += advance;
        if (advance > 0)
            last = advance;
    }
    if (width == 0)
        return kItemMargin;
    // The item's text object draws from its left margin and stops at the first character
    // that starts at or beyond the column inside its right margin: a last character
    // narrower than 6 pixels needs a little more room than the text's width plus 4.
    const long lastStart = ZYL_TEXT_MARGIN + width - last;
    const long needed = lastStart + 1 + ZYL_TEXT_MARGIN + 1;
    return width + kItemMargin > needed ? width + kItemMargin : needed;
}

ERROR_CODE CxMenu::DrawItems()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Measured in the font and at the line height the items are given below.
    CxFont* font = CxFont::FindFont(m_nFontId);
    long widest = 0;
    long height = 0;
    for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext()) {
        CxDisplayObject* item = n->GetData();
        if (!item)
            continue;
        CxText* text = AsText(item);
        long w = text ? WholeItemWidth(text->GetText(), font) : 0;
        if (w > widest)
            widest = w;
        height += item->GetHeight();
    }

    long i = 0;
    for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext(), ++i) {
        CxDisplayObject* item = n->GetData();
        if (!item)
            continue;
        item->SetSize(widest, item->GetHeight());
        CxText* text = AsText(item);
        if (text) {
            BOOL enabled = IsTextEnabled(text);
            text->SetLineHeight(m_nLineHeight);
            text->SetTextColor(m_nTextColor);
            text->SetBackColor(m_nBackColor);
            text->SetShadowColor(m_nDisabledShadowColor);
            if (enabled && i + m_nTopIndex == m_nCurSel) {
                text->SetTextColor(m_nSelTextColor);
                text->SetBackColor(m_nSelBackColor);
            }
            if (!enabled)
                text->SetTextColor(m_nDisabledTextColor);
            text->SetFont(m_nFontId);
        }
        item->MoveTo(2, i * m_nItemHeight + 2, ZYL_ANCHOR_TOPLEFT);
    }

    CxSize size(widest + 4, height + 4);
    Resize(&size, FALSE);
    RecalcPageSize();
    Show();
    return GetErrorCode();
}

void CxMenu::DisableItem(long index)
{
    ZYL_VALIDATE_VOID();
    CxText* text = GetTextItem(index);
    if (text) {
        text->SetFormat(text->GetFormat() | ZYL_TEXT_SHADOW);
        text->SetShadowColor(m_nDisabledShadowColor);
        text->SetTextColor(m_nDisabledTextColor);
    }
    ClearSelection();
}

void CxMenu::EnableItem(long index)
{
    ZYL_VALIDATE_VOID();
    CxText* text = GetTextItem(index);
    if (text) {
        text->SetFormat(text->GetFormat() & ~(long)ZYL_TEXT_SHADOW);
        text->SetTextColor(m_nTextColor);
    }
    ClearSelection();
}

BOOL CxMenu::IsItemEnabled(long index)
{
    ZYL_VALIDATE_RET(FALSE);
    CxText* text = GetTextItem(index);
    return text && IsTextEnabled(text);
}

long CxMenu::ItemIndexAt(const CxPoint& point)
{
    long index = 0;
    for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext(), ++index) {
        CxDisplayObject* item = n->GetData();
        if (!item || !item->IsVisible())
            continue;
        CxRect r;
        item->GetRect(r);
        if (r.PtInRect(point))
            return index;
    }
    return -1;
}

ERROR_CODE CxMenu::SelectItemAt(const CxPoint& point)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    long index = ItemIndexAt(point);
    if (index >= 0 && !IsTextEnabled(AsText(GetItem(index))))
        index = -1;
    // The items are laid out again only when the choice changes.
    if (index == m_nCurSel)
        return GetErrorCode();
    if (index < 0)
        return ClearSelection();
    return SetCurSel(index);
}

void CxMenu::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    SelectItemAt(point);
}

void CxMenu::ChooseAt(const CxPoint& point)
{
    SelectItemAt(point);
    EndModal();
}

void CxMenu::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    ChooseAt(point);
}

void CxMenu::OnRButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    ChooseAt(point);
}

void CxMenu::OnRButtonUp(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    ChooseAt(point);
}

ERROR_CODE CxMenu::DoModal()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return CxModalLoop::Run(this, &m_bDone, ZYL_PRIORITY_TOP, 0);
}

void CxMenu::EndModal()
{
    m_bDone = 1;
}
