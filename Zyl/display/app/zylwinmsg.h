// The window procedure's view of messages: the spy names of the window messages, and the
// translation of virtual keys and characters into the library key codes of zylkeys.h.
#ifndef ZYLWINMSG_H
#define ZYLWINMSG_H

#include "zylwin.h"

// The spy name of a message (padded with blanks to 26 characters); WM_NULL when unknown.
const char* ZylGetMessageName(UINT msg);
// Key translation of the window procedure: the library key code, 0 for an untranslated key.
long ZylTranslateKey(WPARAM virtualKey, long repeat, unsigned long highWord);
long ZylTranslateChar(WPARAM character, long repeat, unsigned long highWord);

#endif
