// List boxes of display objects and of texts, vertical and horizontal.
#include "cxlisbox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cxlifewatch.h"
#include "cxtext.h"
#include "cxwinapp.h"

namespace {

// The highlight colour of a selected sprite item: palette index 252, or dark blue.
const long HIGHLIGHT_INDEX = 252;

} // namespace

// ---------------------------------------------------------------------------------------
// CxListBox

CxListBox::CxListBox() : m_nCount(0), m_nTopIndex(0), m_nPageSize(-1), m_nCurSel(-1), m_nItemHeight(0)
{
    SetType(ZYL_TYPE_LISTBOX);
    // In a constructor this reaches CxListBox's own DrawItems, even when a derived list box is
    // being built. The list is still empty, so no item is placed.
    ClearSelection();
}

CxListBox::~CxListBox()
{
    ZYL_VALIDATE();
    // The list box owns its items, so they are deleted with it.
    DeleteAllItems();
}

ERROR_CODE CxListBox::SetCurSel(long index)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // The index is stored as given: one that matches no item leaves nothing highlighted. The
    // parent is not told; SelectAt does that for clicks.
    m_nCurSel = index;
    return DrawItems();
}

long CxListBox::GetCurSel()
{
    ZYL_VALIDATE_RET(-1);
    return m_nCurSel;
}

ERROR_CODE CxListBox::ClearSelection()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nCurSel = -1;
    return DrawItems();
}

ERROR_CODE CxListBox::InsertItem(long index, CxDisplayObject* item)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (item) {
        if (index <= 0)
            m_cItems.AddToHead(item);
        else
            m_cItems.InsertBefore(index, item);   // at or past the end: at the tail
        // The count is read back from the list and not stepped up, so an item the list refused
        // leaves it unchanged. InsertString relies on this to know who owns the new item.
        m_nCount = m_cItems.GetCount();
    }
    // The items after the new one have moved up an index, so a kept selection could name another
    // item. A null item also ends here and just clears the selection.
    return ClearSelection();
}

ERROR_CODE CxListBox::AddItemFirst(CxDisplayObject* item)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertItem(0, item);
}

ERROR_CODE CxListBox::AddItemLast(CxDisplayObject* item)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertItem(m_nCount, item);
}

ERROR_CODE CxListBox::DeleteItem(long index)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(index >= 0 && index < m_nCount))
        return GetErrorCode();
    // The item leaves the list before it is deleted, so the layout at the end can't reach it.
    CxDisplayObject* item = m_cItems.Remove(index);
    m_nCount = m_cItems.GetCount();
    if (item) {
        item->Hide();   // its area is drawn again without it
        delete item;
    }
    // Keeps the top on an existing item: with five items and top 4, deleting one gives top 3. An
    // emptied list gets top 0.
    if (m_nCount <= m_nTopIndex)
        m_nTopIndex = m_nCount - 1 < 0 ? 0 : m_nCount - 1;
    return ClearSelection();
}

ERROR_CODE CxListBox::DeleteAllItems()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Each item is taken out of the list before it is deleted, as in DeleteItem.
    while (!m_cItems.IsEmpty()) {
        CxDisplayObject* item = m_cItems.RemoveHead();
        if (item) {
            item->Hide();
            delete item;
        }
    }
    m_nCount = 0;
    m_nTopIndex = 0;
    return ClearSelection();
}

long CxListBox::GetCount()
{
    ZYL_VALIDATE_RET(0);
    return m_nCount;
}

CxDisplayObject* CxListBox::GetItem(long index)
{
    ZYL_VALIDATE_RET(nullptr);
    if (!ZYL_CHECK(m_nCount > 0) || !ZYL_CHECK(index >= 0 && index < m_nCount))
        return nullptr;
    return m_cItems.GetData(index);
}

void CxListBox::SetPageSize(long rows)
{
    ZYL_VALIDATE_VOID();
    // Setting -1 has the size computed again when next needed. A later SetItemHeight replaces a
    // size set here.
    m_nPageSize = rows;
}

long CxListBox::GetPageSize()
{
    ZYL_VALIDATE_RET(-1);
    return m_nPageSize;
}

void CxListBox::RecalcPageSize()
{
    ZYL_VALIDATE_VOID();
    // An item height of 0 would divide by zero, so the page size is then left as it is. Four
    // pixels of the height are not counted: a box 98 high with items of 24 has a page of 3, not 4.
    if (m_nItemHeight != 0)
        m_nPageSize = (GetHeight() - 4) / m_nItemHeight;
    // A box too small for one row goes back to unknown, so the next use computes again, perhaps
    // after the box has grown.
    if (m_nPageSize == 0)
        m_nPageSize = -1;
}

long CxListBox::PagingSize()
{
    if (m_nPageSize == -1)
        RecalcPageSize();
    // At least 1, so that a page step still moves the list while the page size is unknown.
    return m_nPageSize < 1 ? 1 : m_nPageSize;
}

ERROR_CODE CxListBox::LineUp()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollUp(1);
}

ERROR_CODE CxListBox::LineDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollDown(1);
}

ERROR_CODE CxListBox::PageUp()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollUp(PagingSize());
}

ERROR_CODE CxListBox::PageDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollDown(PagingSize());
}

ERROR_CODE CxListBox::Home()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetTopIndex(0);
}

ERROR_CODE CxListBox::End()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Puts the last full page on display: 10 items with a page of 4 give top 6. A list shorter
    // than its page starts at 0.
    long top = m_nCount - PagingSize();
    return SetTopIndex(top < 0 ? 0 : top);
}

ERROR_CODE CxListBox::GotoLine(long n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetTopIndex(n);
}

ERROR_CODE CxListBox::ScrollUp(long n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    long page = PagingSize();
    // When the whole list fits there is nowhere to scroll. Passing the current top makes
    // SetTopIndex return without drawing.
    if (page >= m_nCount)
        return SetTopIndex(m_nTopIndex);
    // A negative n scrolls down. The sum is made in long long so that a very large step can't
    // overflow before it is clamped. With 10 items, a page of 4 and top 5, a step of -3 gives 8,
    // which is held to 6.
    long long top = (long long)m_nTopIndex - n;
    if (top < 0)
        top = 0;
    else if (top > m_nCount - page)
        top = m_nCount - page;
    return SetTopIndex((long)top);
}

ERROR_CODE CxListBox::ScrollDown(long n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // -n without overflow: the most negative step scrolls as far as the largest one.
    return ScrollUp(n == (long)0x80000000L ? 0x7FFFFFFFL : -n);
}

void CxListBox::SetItemHeight(long height)
{
    ZYL_VALIDATE_VOID();
    m_nItemHeight = height;
    RecalcPageSize();
}

long CxListBox::GetItemHeight()
{
    ZYL_VALIDATE_RET(0);
    return m_nItemHeight;
}

long CxListBox::GetTopIndex()
{
    ZYL_VALIDATE_RET(0);
    return m_nTopIndex;
}

ERROR_CODE CxListBox::SetTopIndex(long n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(n >= 0 && n <= m_nCount))
        return GetErrorCode();
    // An unchanged top needs no new layout.
    if (n == m_nTopIndex)
        return GetErrorCode();
    m_nTopIndex = n;
    // A top equal to the count passes the check above and is taken as the last item: 10 becomes 9
    // in a list of ten.
    if (n >= m_nCount) {
        if (!ZYL_CHECK(m_nCount != 0)) {
            m_nTopIndex = 0;
            return GetErrorCode();
        }
        m_nTopIndex = n - 1;
    }
    return DrawItems();
}

void CxListBox::SetItemHighlight(CxDisplayObject* item, BOOL selected)
{
    // The highlight is a blit setting of sprites, so other kinds of item are left as they are.
    if (!item->IsKindOf(ZYL_TYPE_SPRITE))
        return;
    CxSprite* sprite = static_cast<CxSprite*>(item);
    // For an item that is not selected the parameters stay all zero and replace a highlight set
    // earlier.
    BLIT_PARAMS params = {};
    if (selected) {
        params.nMode = BLIT_KEYCOLOR;
        CxDrawSurface* image = sprite->GetImage();
        // An 8-bit image takes a palette index as its colour; other depths need a pixel value made
        // in the image's own format.
        if (!image || image->GetBpp() == 8)
            params.nColor = HIGHLIGHT_INDEX;
        else
            params.nColor = image->MakePixel(0, 0, 128);
    }
    sprite->SetBlitParams(&params);
}

void CxListBox::PlaceItem(CxDisplayObject* item, long row, long index)
{
    // The row counts from the top of the box, the index from the start of the list: with top 5,
    // row 2 holds index 7.
    SetItemHighlight(item, index == m_nCurSel);
    item->MoveTo(0, row * m_nItemHeight, ZYL_ANCHOR_TOPLEFT);
}

ERROR_CODE CxListBox::LayoutItems(BOOL columns)
{
    // The layout shared by the vertical and horizontal boxes: columns chooses whether widths or
    // heights use up the room, and PlaceItem sets each item's position. After an error the items
    // are left alone and only Show runs.
    if (!ErrorOccurred()) {
        if (m_nPageSize == -1)
            RecalcPageSize();
        if (!m_cItems.IsEmpty()) {
            // Every item is hidden first, because those scrolled out of the page are not placed
            // again and would stay at their old positions.
            for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext()) {
                if (n->GetData())
                    n->GetData()->Hide();
            }
            long limit = columns ? GetWidth() : GetHeight();
            long used = 0;
            // A top outside the list gives no node, and so no item is placed.
            CxListNode<CxDisplayObject*>* node =
                m_nTopIndex >= 0 && m_nTopIndex < m_nCount ? m_cItems.GetNode(m_nTopIndex) : nullptr;
            // A page size still at -1 ends this loop before its first row.
            for (long row = 0; row < m_nPageSize && node; ++row, node = node->GetNext()) {
                CxDisplayObject* item = node->GetData();
                // The room is tested before the item is added, so the last one may be cut off:
                // with a limit of 100 and items 30 high, the fourth starts at 90 and is placed, a
                // fifth is not. An empty entry still uses up its row.
                if (used >= limit || !item)
                    continue;
                PlaceItem(item, row, m_nTopIndex + row);
                used += columns ? item->GetWidth() : item->GetHeight();
            }
        }
    }
    Show();
    return GetErrorCode();
}

ERROR_CODE CxListBox::DrawItems()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return LayoutItems(FALSE);
}

long CxListBox::IndexAt(long along, long itemExtent)
{
    // Nothing to hit while the rows have no size, or above (left of) the first row.
    if (itemExtent <= 0 || along < 0)
        return -1;
    // With rows of 24 and top 3, a click at 50 falls in row 2 and gives index 5. A click below the
    // last item gives -1.
    long long index = (long long)along / itemExtent + m_nTopIndex;
    return index < m_nCount ? (long)index : -1;
}

void CxListBox::SelectAt(long along, long itemExtent)
{
    long index = IndexAt(along, itemExtent);
    // A click that hits no item keeps the old selection, and the parent hears nothing.
    if (index < 0)
        return;
    SetCurSel(index);
    // The last act: a parent that deletes the list box on the choice may do so.
    ZylNotifyParent(this, ZYL_NOTIFY_LISTBOX, index);
}

void CxListBox::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    SelectAt(point.y, m_nItemHeight);
}

void CxListBox::OnLButtonDblClk(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    // A double click selects and notifies just as a single click does.
    SelectAt(point.y, m_nItemHeight);
}

BOOL CxListBox::ScrollByKey(long key, long lineBack, long lineForward, long pageBack, long pageForward)
{
    // A key code of 0 switches that action off; Home and End work for every caller. The result
    // tells whether the key was recognised, not whether the list moved, so Up at the top of the
    // list is not handed to the parent.
    if (key == ZYL_KEY_END)
        End();
    else if (key == ZYL_KEY_HOME)
        Home();
    else if (lineBack && key == lineBack)
        LineUp();
    else if (lineForward && key == lineForward)
        LineDown();
    else if (pageBack && key == pageBack)
        PageUp();
    else if (pageForward && key == pageForward)
        PageDown();
    else
        return FALSE;
    return TRUE;
}

void CxListBox::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    // Keys that don't scroll go up to the parent. The test against this keeps a box that is its
    // own parent from calling itself without end.
    if (!ScrollByKey(key, ZYL_KEY_UP, ZYL_KEY_DOWN, ZYL_KEY_PAGEUP, ZYL_KEY_PAGEDOWN) && GetParent() &&
        GetParent() != this)
        GetParent()->OnKeyDown(key, repeat);
}

// ---------------------------------------------------------------------------------------
// CxTextListBox

CxTextListBox::CxTextListBox()
    : m_nFontId(-1), m_nTextColor(-1), m_nBackColor(-1), m_nSelTextColor(-1), m_nSelBackColor(-1),
      m_nDisabledTextColor(0), m_nDisabledShadowColor(0), m_nLineHeight(24)
{
    // Set directly and not through SetItemHeight, so the page size stays unknown until it is first
    // needed.
    m_nItemHeight = 24;
}

CxTextListBox::~CxTextListBox()
{
    ZYL_VALIDATE();
}

CxText* CxTextListBox::AsText(CxDisplayObject* item)
{
    // The type must hold every bit of the text type before the cast; other items give null, which
    // callers have to test.
    if (!item || (item->GetType() & ZYL_TYPE_TEXT) != ZYL_TYPE_TEXT)
        return nullptr;
    return static_cast<CxText*>(item);
}

CxText* CxTextListBox::GetTextItem(long index)
{
    ZYL_VALIDATE_RET(nullptr);
    return AsText(GetItem(index));
}

ERROR_CODE CxTextListBox::InsertString(long index, const CxString& text)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    std::unique_ptr<CxText> item(ZYL_NEW CxText());   // deleted unless the list takes it
    if (!item)
        return GetErrorCode();
    // The width leaves 2 pixels free on either side. The item is fully set up before it is
    // inserted, because InsertItem lays out the list at once.
    item->Create(2, 2, GetWidth() - 4, m_nItemHeight, this, 0);
    item->SetLineHeight(m_nLineHeight);
    item->SetTextColor(m_nTextColor);
    item->SetShadowColor(m_nDisabledShadowColor);
    item->SetFont(m_nFontId);
    item->SetText(text);
    item->ShowWindow();
    // InsertItem's result doesn't tell whether the item was taken, so the count is compared
    // instead. If it is unchanged, the unique_ptr still owns the item and deletes it.
    long before = m_nCount;
    InsertItem(index, item.get());
    if (m_nCount != before)
        item.release();   // listed: the list box owns it
    else
        item->Hide();     // the list is full: the item goes again
    return GetErrorCode();
}

ERROR_CODE CxTextListBox::AddStringFirst(const CxString& text)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertString(0, text);
}

ERROR_CODE CxTextListBox::AddString(const CxString& text)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertString(m_nCount, text);
}

long CxTextListBox::FindString(const CxString& text)
{
    ZYL_VALIDATE_RET(-1);
    long index = 0;
    // Items that are not texts can't match but still count, so the result is an index into the
    // whole list. The first match wins.
    for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext(), ++index) {
        CxText* item = AsText(n->GetData());
        if (item && item->GetText() == text)
            return index;
    }
    return -1;
}

void CxTextListBox::GetString(long index, CxString& out)
{
    ZYL_VALIDATE_VOID();
    // If the index names no text item, out keeps its old value.
    CxText* item = GetTextItem(index);
    if (item)
        out = item->GetText();
}

void CxTextListBox::SetString(long index, const CxString& text)
{
    ZYL_VALIDATE_VOID();
    CxText* item = GetTextItem(index);
    if (item)
        item->SetText(text);
    // The selection is kept, as no item has changed its index.
    DrawItems();
}

void CxTextListBox::Sort(BOOL ascending)
{
    ZYL_VALIDATE_VOID();
    // The pointers are sorted in a copy and written back into the same nodes, so no item is
    // created, deleted or given a new owner.
    std::vector<CxDisplayObject*> items;
    items.reserve((size_t)m_nCount);
    for (CxListNode<CxDisplayObject*>* n = m_cItems.GetHead(); n; n = n->GetNext())
        items.push_back(n->GetData());
    // Items that are not texts sort as empty texts.
    auto key = [](CxDisplayObject* o) -> const char* {
        CxText* t = AsText(o);
        return t ? t->GetText().Text() : "";
    };
    // Texts compare byte by byte, so capitals come before small letters. Equal texts keep their
    // order in both directions: descending tests c > 0, since a plain negation would call equal
    // items less than each other, which the sort does not allow.
    std::stable_sort(items.begin(), items.end(), [&](CxDisplayObject* a, CxDisplayObject* b) {
        int c = strcmp(key(a), key(b));
        return ascending ? c < 0 : c > 0;
    });
    CxListNode<CxDisplayObject*>* n = m_cItems.GetHead();
    for (size_t i = 0; n && i < items.size(); ++i, n = n->GetNext())
        n->SetData(items[i]);
    // The selection is an index and may now name another item, so it is dropped; this also draws
    // the new order.
    ClearSelection();
}

void CxTextListBox::StyleItem(CxText* text, BOOL selected)
{
    // Runs for each text as it is placed, so a changed colour or font reaches the items at the
    // next layout, and a text that loses the selection gets its normal colours back.
    text->SetLineHeight(m_nLineHeight);
    text->SetTextColor(selected ? m_nSelTextColor : m_nTextColor);
    text->SetBackColor(selected ? m_nSelBackColor : m_nBackColor);
    text->SetFont(m_nFontId);
}

void CxTextListBox::PlaceItem(CxDisplayObject* item, long row, long index)
{
    // Other items are only moved. Texts show the selection by their colours, not by a sprite
    // highlight.
    CxText* text = AsText(item);
    if (text)
        StyleItem(text, index == m_nCurSel);
    item->MoveTo(2, row * m_nItemHeight + 2, ZYL_ANCHOR_TOPLEFT);
}

ERROR_CODE CxTextListBox::DrawItems()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return LayoutItems(FALSE);
}

void CxTextListBox::Restyle(long& field, long value)
{
    ZYL_VALIDATE_VOID();
    // The reference is to one of the box's own members; the redraw then carries the value to the
    // placed texts through StyleItem.
    field = value;
    DrawItems();
}

void CxTextListBox::SetSelTextColor(long color)
{
    Restyle(m_nSelTextColor, color);
}

void CxTextListBox::SetSelBackColor(long color)
{
    Restyle(m_nSelBackColor, color);
}

void CxTextListBox::SetTextColor(long color)
{
    Restyle(m_nTextColor, color);
}

void CxTextListBox::SetBackColor(long color)
{
    Restyle(m_nBackColor, color);
}

void CxTextListBox::SetDisabledTextColor(long color)
{
    Restyle(m_nDisabledTextColor, color);
}

void CxTextListBox::SetDisabledShadowColor(long color)
{
    Restyle(m_nDisabledShadowColor, color);
}

void CxTextListBox::SetLineHeight(short height)
{
    ZYL_VALIDATE_VOID();
    // This is the line height inside each text; the rows stay m_nItemHeight apart.
    m_nLineHeight = height;
    DrawItems();
}

void CxTextListBox::SetFont(long id)
{
    Restyle(m_nFontId, id);
}

// ---------------------------------------------------------------------------------------
// CxHorizontalListBox

CxHorizontalListBox::CxHorizontalListBox() : m_nItemWidth(0) {}

CxHorizontalListBox::~CxHorizontalListBox()
{
    ZYL_VALIDATE();
}

void CxHorizontalListBox::RecalcPageSize()
{
    ZYL_VALIDATE_VOID();
    // The page is counted in columns here: a box 200 wide with items of 50 has a page of 3, as 196
    // holds only three whole ones.
    if (m_nItemWidth != 0)
        m_nPageSize = (GetWidth() - 4) / m_nItemWidth;
    if (m_nPageSize == 0)
        m_nPageSize = -1;
}

void CxHorizontalListBox::SetItemWidth(long width)
{
    ZYL_VALIDATE_VOID();
    m_nItemWidth = width;
    RecalcPageSize();
}

ERROR_CODE CxHorizontalListBox::PageLeft()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollLeft(PagingSize());
}

ERROR_CODE CxHorizontalListBox::PageRight()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ScrollRight(PagingSize());
}

void CxHorizontalListBox::PlaceItem(CxDisplayObject* item, long column, long index)
{
    SetItemHighlight(item, index == m_nCurSel);
    // Columns are m_nItemWidth apart whatever the item's own width, which matches the division
    // IndexAt makes for a click.
    item->MoveTo(column * m_nItemWidth, 0, ZYL_ANCHOR_TOPLEFT);
}

ERROR_CODE CxHorizontalListBox::DrawItems()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // TRUE makes the layout add up item widths against the width of the box.
    return LayoutItems(TRUE);
}

void CxHorizontalListBox::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    SelectAt(point.x, m_nItemWidth);
}

void CxHorizontalListBox::OnLButtonDblClk(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    SelectAt(point.x, m_nItemWidth);
}

void CxHorizontalListBox::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    // Left and Right are handled here, and the four zeros leave ScrollByKey only Home and End. Up,
    // Down and the page keys therefore go to the parent.
    if (key == ZYL_KEY_LEFT)
        LineLeft();
    else if (key == ZYL_KEY_RIGHT)
        LineRight();
    else if (!ScrollByKey(key, 0, 0, 0, 0) && GetParent() && GetParent() != this)
        GetParent()->OnKeyDown(key, repeat);
}
