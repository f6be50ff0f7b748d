// ZylMessageBox: a modal box with a title, a message and one or two buttons; returns 0 for
// the first button and 1 for the second, and only when the box has been closed.
//
// This form shows the system's message box with the buttons renamed to the given labels
// (Escape or closing the box answers with the last button). Tests that must not wait for a
// user replace the box with SetMessageBoxFunc (or drive it with real input).
#ifndef ZYLMSGBOX_H
#define ZYLMSGBOX_H

#include "zylcore.h"

typedef long (*ZYLMESSAGEBOXFUNC)(const char* title, const char* message, const char* button1,
                                  const char* button2);

long ZylMessageBox(const char* title, const char* message, const char* button1, const char* button2 = NULL);

// Replaces the box for the whole program (NULL restores it); returns the previous function.
ZYLMESSAGEBOXFUNC ZylSetMessageBoxFunc(ZYLMESSAGEBOXFUNC func);

#endif
