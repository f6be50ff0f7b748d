// CxEditText: a one-line text entry field.
//
// A text object that keeps the whole edited string apart from the part it shows (the text
// object's own string), takes keys while it has the keyboard focus, shows a blinking caret
// (a child sprite, stepped every 250 ms by window timer 1 while the field has the focus),
// scrolls horizontally when the text is longer than the field, and tells its parent after
// every key, SetText and Clear with Notify(4, field, 0, 0).
//
// Keys are the library's key codes: Left/Up and Right/Down move the caret, Home and End jump,
// Backspace and Delete remove, Enter (when accepted) and every other code below 128 insert
// (subject to the filters and the maximum length); Escape, Enter when not accepted and every
// code from 128 on go to the parent. With pass keys on, every key also goes to the parent
// after it has been handled. A field that is not editable changes nothing on a key.
//
// The visible count (characters shown) is the width the text is drawn into (the field less
// the text margins, 4 pixels on either side) over the width of the font's widest glyph,
// computed when first needed (a draw or a key): the last character and a caret after it are
// always drawn inside the field. The caret index and the scroll
// offset are character positions in the whole text; the shown part starts at the offset, so
// the caret stands after the shown characters from the offset up to the caret. The maximum
// length never exceeds what a CxString can hold (32766 characters).
//
// A parent may delete the field when it takes a key passed on to it or hears a notification
// (an entry closed on Enter): the field then touches nothing of itself.
#ifndef CXEDIT_H
#define CXEDIT_H

#include "cxtext.h"

class CxEditText : public CxText {
public:
    enum : long {
        CARET_TIMER_ID = 1,
        CARET_INTERVAL = 250,        // ms per caret step: a 500 ms blink
        DEFAULT_MAX_LENGTH = 0x7FFF,
        CARET_MARGIN = 3,            // the caret's offset from the field's top-left
        DEFAULT_VISIBLE = 10,        // the visible count when no glyph width is known
    };

    // Empty text, caret at 0, the caret timer running; type 0x63.
    CxEditText();
    // Kills the caret timer and deletes the caret.
    ~CxEditText() override;

    // The visible count when still needed, the shown part, then the text object's drawing.
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override;
    void OnKeyDown(long key, long repeat) override;
    // Caret steps (timer 1): hidden without the focus, blinking with it.
    void OnTimer(CxTimerCallBack* timer) override;
    // The I-beam cursor; the move is not passed on.
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    // Takes the focus and puts the caret at the character boundary nearest to the point.
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    // The text becomes the string (caret and offset stay, kept inside the new text); the
    // field is redrawn and the parent told.
    void SetText(const CxString& text) override;
    // The whole edited text (not the shown part).
    CxString& GetText() override;

    // --- non-virtual members ---
    // Empties the text, caret and offset 0; redrawn and the parent told.
    void Clear();
    void SetMaxLength(long n);
    long GetMaxLength() const { return m_nMaxLength; }
    void SetEnterAccepted(BOOL on) { m_bEnterAccepted = on; }
    void SetPassKeys(BOOL on) { m_bPassKeys = on; }
    void SetLettersAndDigitsOnly(BOOL on) { m_bAlnumOnly = on; }
    void SetLettersOnly(BOOL on) { m_bAlphaOnly = on; }
    void SetEditable(BOOL on) { m_bEditable = on; }
    BOOL IsEditable() const { return m_bEditable; }
    void SetFitByPixels(BOOL on) { m_bFitByPixels = on; }
    long GetCaretIndex() const { return m_nCaretIndex; }
    long GetScrollOffset() const { return m_nScrollOffset; }
    long GetVisibleCount() const { return m_nVisibleCount; }
    // The part of the text shown now.
    const CxString& GetShownText() const { return m_cText; }
    CxSprite* GetCaret() const { return m_pCaret; }

protected:
    // Computes the visible count when it is still unknown and a font is selected.
    void EnsureVisibleCount();
    // The visible count for editing: the computed one, or the default while unknown.
    long VisibleCount();
    // Rebuilds the shown part from the text (marks the text object dirty when it changed).
    void BuildShownPart();
    // The index in the text of the first shown character.
    long ShownStart() const;
    // The pixel width of the first n shown characters.
    long ShownWidth(long n) const;
    BOOL Allows(long key) const;
    void InsertChar(char c);
    // Notify(4, this, 0, 0) on the parent; whether the field outlived it.
    BOOL NotifyParent();
    // The key to the parent's handler (and up the chain); whether the field outlived it.
    BOOL PassKeyOn(long key, long repeat);
    void PlaceCaret();

    CxString m_cEditText;
    CxSprite* m_pCaret;           // owned, a child of the field
    long m_nMaxLength;
    long m_nVisibleCount;         // -1: not yet computed
    long m_nCaretIndex;
    long m_nScrollOffset;
    BOOL m_bEnterAccepted;
    BOOL m_bPassKeys;
    BOOL m_bAlnumOnly;
    BOOL m_bAlphaOnly;
    BOOL m_bEditable;
    BOOL m_bFitByPixels;

private:
    CxEditText(const CxEditText&) = delete;
    CxEditText& operator=(const CxEditText&) = delete;
};

#endif
