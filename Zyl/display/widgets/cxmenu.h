// CxMenu: a pop-up menu, a text list box that sizes itself to its texts, marks items as
// disabled (their text format holds the shadow bit 0x40; they are drawn with a shadow in the
// disabled colours), highlights the enabled item under the pointer, and runs a modal loop in
// DoModal until a click ends it (a left press, a right press or a right release, anywhere:
// a click outside the menu ends it with no selection). The choice is read afterwards with
// GetCurSel: the enabled item under the pointer at the ending click, or -1.
//
// Keys are the list box's (they scroll; no key ends the menu). The loop differs from a
// dialog's: queued input is not dropped first, the menu takes priority 0 (in front of all
// its siblings), and with no focus window before the menu keeps the focus after.
#ifndef CXMENU_H
#define CXMENU_H

#include "cxlisbox.h"

class CxFont;

class CxMenu : public CxTextListBox {
public:
    CxMenu();
    ~CxMenu() override;

    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnRButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnRButtonUp(unsigned long keys, const CxPoint& point) override;
    // Every item placed and shown, as wide as the widest text + 4 (the texts measured in
    // the menu's font at its line height, as they are drawn); the menu resized around them
    // (widest + 4 by the sum of the heights + 4).
    ERROR_CODE DrawItems() override;

    virtual void DisableItem(long index);
    virtual void EnableItem(long index);
    virtual BOOL IsItemEnabled(long index);
    // Runs the menu modally; returns its recorded error code.
    virtual ERROR_CODE DoModal();
    virtual void EndModal();
    // The enabled item whose rectangle holds the point (menu coordinates) becomes the
    // selection; anywhere else there is none.
    virtual ERROR_CODE SelectItemAt(const CxPoint& point);

protected:
    // The index of the first visible item holding the point, -1 for none.
    long ItemIndexAt(const CxPoint& point);
    static BOOL IsTextEnabled(CxText* text);
    // The width an item needs to show the text whole in the font at the line height: the
    // text's width + 4, a little more when its last character is very narrow; 0 without a
    // font.
    long WholeItemWidth(const char* text, CxFont* font) const;
    // A press or release picks the item under the point (or none) and ends the menu.
    void ChooseAt(const CxPoint& point);

    long m_bDone;
};

#endif
