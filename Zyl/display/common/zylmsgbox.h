// ZylMessageBox: the library's own modal box in the common look, centred on the screen: a
// title line, a message and one or two push buttons. Returns 0 for the first button and 1
// for the second, and only when the box has been closed.
//
// While the box is up the application keeps running whole frames inside the modal loop;
// the box is the active window and takes the mouse and the keys. Enter answers with the
// first button, Escape with the last. When the loop ends without an answer (three errors
// reported, or the quit message), and when there is no scene, screen or application to show
// the box on, the answer is 0, the same as the first button.
//
// The box is as wide as its title and its message need (at least 200 pixels, at most 600);
// a message that does not fit on one line is word-wrapped and the box grows in height.
// Tests that must not wait for a user replace the box with ZylSetMessageBoxFunc (or drive it
// with real input).
#ifndef ZYLMSGBOX_H
#define ZYLMSGBOX_H

#include "cxcommon.h"

typedef long (*ZYLMESSAGEBOXFUNC)(const char* title, const char* message, const char* button1,
                                  const char* button2);

long ZylMessageBox(const char* title, const char* message, const char* button1, const char* button2 = NULL);

// Replaces the box for the whole program (NULL restores it); returns the previous function.
ZYLMESSAGEBOXFUNC ZylSetMessageBoxFunc(ZYLMESSAGEBOXFUNC func);

// Where the parts of a box go, in the box's coordinates.
struct ZYL_MSGBOX_LAYOUT {
    long nWidth;
    long nHeight;
    CxRect cTitle;
    CxRect cMessage;
    long lMessageFormat;      // 0x24 on one line, centred; 0x80 word-wrapped
    CxPoint aButton[2];       // top-left of each button
    long nButtons;
};

enum : long {
    ZYL_MSGBOX_MIN_WIDTH = 200,
    ZYL_MSGBOX_MAX_WIDTH = 600,
    ZYL_MSGBOX_HEIGHT = 150,
    ZYL_MSGBOX_MAX_HEIGHT = 400,
    ZYL_MSGBOX_LINE_STEP = 20,      // added height per 600 pixels of width beyond the maximum
    ZYL_MSGBOX_TEXT_INSET = 28,     // the text areas' 10-pixel insets and the text margins
};

// The layout of a box for these texts in the built-in font (widths 0 without fonts).
void ZylMessageBoxLayout(const char* title, const char* message, BOOL twoButtons, ZYL_MSGBOX_LAYOUT& out);

// The box itself: a common-look dialog that ends its modal loop when one of its buttons is
// clicked, recording the button's identifier as the result.
class CxMessageBoxDialog : public CxCommonDialog {
public:
    // Result 0.
    CxMessageBoxDialog();
    ~CxMessageBoxDialog() override;
    // A button click (type 0, code 10): the result becomes the sender's identifier and the
    // loop ends. Every other notification is dropped.
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override;
    // Enter: the first button (0); Escape: the last one (the number of buttons less one).
    void OnKeyDown(long key, long repeat) override;
    virtual long GetResult();

    void SetButtonCount(long n) { m_nButtons = n; }

protected:
    long m_nResult;
    long m_nButtons;
};

#endif
