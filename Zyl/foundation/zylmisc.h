// Miscellaneous helpers shared by the library.
#ifndef ZYLMISC_H
#define ZYLMISC_H

#include "zylwin.h"

void ZylErrorBox(const char* title, const char* text);
void ZylPumpMessages(HWND window);

#endif
