// List boxes: a scrolling column of items, one per row, with a current selection.
//
//   CxListBox            items are any display objects, laid out top to bottom
//   CxTextListBox        items are text objects made from strings, coloured by the box
//   CxHorizontalListBox  items laid out left to right (rows read as columns)
//
// The list box owns its items (they are its children in the scene) and deletes them when
// they are removed. A click or double click on an item selects it and tells the parent with
// Notify(2, list box, index, 0); the selection operations send nothing. Keys move the view,
// not the selection.
//
// The page size (rows that fit) is computed when first needed; paging always computes it
// first. A box whose rows do not fit (page size -1) pages and scrolls by one row, and a
// click while the item height is still 0 (or above the box) is ignored.
#ifndef CXLISBOX_H
#define CXLISBOX_H

#include "cxwindow.h"
#include "cxlist.h"
#include "cxstring.h"

class CxText;

class CxListBox : public CxWindow {
public:
    // Empty, no selection, top index 0, page size unknown (-1), item height 0; type 0x203.
    CxListBox();
    // Deletes every item.
    ~CxListBox() override;

    void OnKeyDown(long key, long repeat) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDblClk(unsigned long keys, const CxPoint& point) override;

    // Stores the index unchecked and redraws the items.
    virtual ERROR_CODE SetCurSel(long index);
    virtual long GetCurSel();
    // The item goes before the one at index, or at the end when index is at or past the
    // end; the selection is cleared. A null item is not inserted; an item that the list
    // refuses (it is full) stays the caller's.
    virtual ERROR_CODE InsertItem(long index, CxDisplayObject* item);
    virtual ERROR_CODE AddItemFirst(CxDisplayObject* item);
    virtual ERROR_CODE AddItemLast(CxDisplayObject* item);
    // Removes and deletes the item; the top index stays within the items.
    virtual ERROR_CODE DeleteItem(long index);
    virtual ERROR_CODE DeleteAllItems();
    virtual long GetCount();
    virtual CxDisplayObject* GetItem(long index);
    virtual void SetPageSize(long rows);
    virtual long GetPageSize();
    // (height - 4) / item height rows; 0 rows count as unknown (-1).
    virtual void RecalcPageSize();
    virtual ERROR_CODE LineUp();
    virtual ERROR_CODE LineDown();
    virtual ERROR_CODE PageUp();
    virtual ERROR_CODE PageDown();
    virtual ERROR_CODE Home();
    // The last page: top index count - page size, 0 when every item fits.
    virtual ERROR_CODE End();
    // Top index n (n at the count shows the last item on top).
    virtual ERROR_CODE GotoLine(long n);
    // Scrolling never leaves empty rows at the bottom.
    virtual ERROR_CODE ScrollUp(long n);
    virtual ERROR_CODE ScrollDown(long n);
    virtual void SetItemHeight(long height);
    virtual long GetItemHeight();
    virtual long GetTopIndex();
    virtual ERROR_CODE ClearSelection();
    // Places the items of the page from the top index (the selected sprite item in the
    // highlight blit), hides the others and redraws the box.
    virtual ERROR_CODE DrawItems();
    virtual ERROR_CODE SetTopIndex(long n);

protected:
    // How one visible item is placed: the row, its index, whether it is selected.
    virtual void PlaceItem(CxDisplayObject* item, long row, long index);
    // The page size, computed when still unknown, for paging: at least one row.
    long PagingSize();
    // The row or column under a point of the box's coordinates, -1 for none.
    long IndexAt(long along, long itemExtent);
    // The click and double click: select the item under the point and tell the parent.
    void SelectAt(long along, long itemExtent);
    // Home, End and the keys given (0: none) scroll; false for any other key.
    BOOL ScrollByKey(long key, long lineBack, long lineForward, long pageBack, long pageForward);
    // The layout walk shared by every kind: rows along y, or columns along x.
    ERROR_CODE LayoutItems(BOOL columns);
    // The blit block of a sprite item: the highlight for the selected one, plain otherwise.
    static void SetItemHighlight(CxDisplayObject* item, BOOL selected);

    CxLinkedList<CxDisplayObject*> m_cItems;   // owned objects, in display order
    long m_nCount;
    long m_nTopIndex;
    long m_nPageSize;       // -1: unknown
    long m_nCurSel;         // -1: none
    long m_nItemHeight;

private:
    CxListBox(const CxListBox&) = delete;
    CxListBox& operator=(const CxListBox&) = delete;
};

class CxTextListBox : public CxListBox {
public:
    // Built-in font, default colours, disabled colours 0, line and item height 24.
    CxTextListBox();
    ~CxTextListBox() override;

    // Places the text items with the box's colours (the selected one in the selected
    // colours) at (2, row * item height + 2).
    ERROR_CODE DrawItems() override;

    // A new text item of the box's width - 4 and the item height, inserted at index.
    // Out of memory: nothing is inserted and nothing is reported.
    virtual ERROR_CODE InsertString(long index, const CxString& text);
    virtual ERROR_CODE AddStringFirst(const CxString& text);
    virtual ERROR_CODE AddString(const CxString& text);
    // The index of the first text item holding text, -1 when none does.
    virtual long FindString(const CxString& text);

    // --- non-virtual members ---
    void GetString(long index, CxString& out);
    void SetString(long index, const CxString& text);
    // Orders the items by their texts (byte order), ascending or descending; equal texts
    // keep their order. Clears the selection.
    void Sort(BOOL ascending);
    // Setters: each stores its value and redraws the items.
    void SetSelTextColor(long color);
    void SetSelBackColor(long color);
    void SetTextColor(long color);
    void SetBackColor(long color);
    void SetDisabledTextColor(long color);
    void SetDisabledShadowColor(long color);
    void SetLineHeight(short height);
    void SetFont(long id);
    long GetFont() const { return m_nFontId; }
    long GetTextColor() const { return m_nTextColor; }
    long GetBackColor() const { return m_nBackColor; }
    long GetSelTextColor() const { return m_nSelTextColor; }
    long GetSelBackColor() const { return m_nSelBackColor; }
    long GetDisabledTextColor() const { return m_nDisabledTextColor; }
    long GetDisabledShadowColor() const { return m_nDisabledShadowColor; }
    short GetLineHeight() const { return m_nLineHeight; }

    // The item as a text object (its type holds every bit of 0x23), or null.
    CxText* GetTextItem(long index);
    static CxText* AsText(CxDisplayObject* item);

protected:
    void PlaceItem(CxDisplayObject* item, long row, long index) override;
    // The colours, line height and font every item gets before it is placed.
    void StyleItem(CxText* text, BOOL selected);
    // Stores one of the colours or the font and redraws the items.
    void Restyle(long& field, long value);

    long m_nFontId;
    long m_nTextColor;
    long m_nBackColor;
    long m_nSelTextColor;
    long m_nSelBackColor;
    long m_nDisabledTextColor;
    long m_nDisabledShadowColor;
    short m_nLineHeight;
};

class CxHorizontalListBox : public CxListBox {
public:
    CxHorizontalListBox();
    ~CxHorizontalListBox() override;

    // End, Home, Left and Right scroll; every other key goes to the parent.
    void OnKeyDown(long key, long repeat) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDblClk(unsigned long keys, const CxPoint& point) override;
    // (width - 4) / item width columns; 0 columns count as unknown (-1).
    void RecalcPageSize() override;
    ERROR_CODE DrawItems() override;

    virtual ERROR_CODE LineLeft() { return ScrollLeft(1); }
    virtual ERROR_CODE LineRight() { return ScrollRight(1); }
    virtual ERROR_CODE PageLeft();
    virtual ERROR_CODE PageRight();
    virtual ERROR_CODE ScrollLeft(long n) { return ScrollUp(n); }
    virtual ERROR_CODE ScrollRight(long n) { return ScrollDown(n); }
    virtual void SetItemWidth(long width);
    virtual long GetItemWidth() const { return m_nItemWidth; }

protected:
    void PlaceItem(CxDisplayObject* item, long column, long index) override;

    long m_nItemWidth;
};

#endif
