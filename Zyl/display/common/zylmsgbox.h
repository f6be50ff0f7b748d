// ZylMessageBox: the library's own modal box in the common look, centred on the screen: a
// title line, a message and one or two push buttons. Returns 0 for the first button and 1
// for the second, and only when the box has been closed.
//
// While the box is up the application keeps running whole frames inside the modal loop;
// the box is the active window and takes the mouse and the keys. Enter answers with the
// first button, Escape with the last, except where that answer ends the program (the box
// is told so with ZYL_MSGBOX_LAST_ENDS): that answer takes a click, and its key does
// nothing. When the loop ends without an answer (three errors reported, or the quit
// message), and when there is no scene, screen or application to show the box on, the
// answer is 0, the same as the first button.
//
// The box is as wide as its widest text (at least 200 pixels, at most 600; 20 pixels higher
// for every 600 pixels of that width), and a little wider where a line would not fit inside
// its margins: the title, and a message that stays on one line. A message as wide as the
// box or wider is word-wrapped.
// Tests that must not wait for a user replace the box with ZylSetMessageBoxFunc (or drive it
// with real input).
#ifndef ZYLMSGBOX_H
#define ZYLMSGBOX_H

#include "cxcommon.h"

typedef long (*ZYLMESSAGEBOXFUNC)(const char* title, const char* message, const char* button1,
                                  const char* button2);

// Flags of a box.
enum : long {
    // The last button's answer ends the program (the fatal-error box's "Quit"): no key
    // gives it.
    ZYL_MSGBOX_LAST_ENDS = 0x1,
};

long ZylMessageBox(const char* title, const char* message, const char* button1, const char* button2 = NULL,
                   long flags = 0);

// Replaces the box for the whole program (NULL restores it); returns the previous function.
// The flags are the library box's own and do not reach the replacement.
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
    ZYL_MSGBOX_ONE_LINE_ROOM = 10,  // a message this much narrower than the box: one line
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
    // Enter and Escape answer as set with SetKeyAnswers; every other key is dropped.
    void OnKeyDown(long key, long repeat) override;
    virtual long GetResult();

    // The answers Enter and Escape give; -1: the key does nothing (the default of both).
    void SetKeyAnswers(long enter, long escape)
    {
        m_nEnterAnswer = enter;
        m_nEscapeAnswer = escape;
    }

protected:
    long m_nResult;
    long m_nEnterAnswer;
    long m_nEscapeAnswer;
};

#endif
