// File-based INI settings that work like the Windows profile functions, independent of
// CxOptions. A relative file name means a file in the Windows directory (each call
// changes to it for its duration). A section runs from its "[name]" line to the first
// empty line; an entry is the first line of it that begins with the key, followed by
// '=' (blanks allowed before it). Names are compared with letter case.
#ifndef ZYLPROF_H
#define ZYLPROF_H

#include "cxerror.h"

enum { ZYL_PROFILE_LINE = 100 };   // lines are read 99 characters at a time

// The default (at most size - 1 characters) unless the entry has a value: the text after
// its '=' up to the first ';'. An entry without '=' is ERR_FTYPE; a missing file, section
// or key is ERR_NONE with the default.
ERROR_CODE ZylGetProfileString(const char* file, const char* section, const char* key, char* out,
                               const char* def, unsigned long size);
// The decimal number the value begins with, or the default.
ERROR_CODE ZylGetProfileInt(const char* file, const char* section, const char* key, int* out, int def);
// Replaces the entry, or adds it at the end of its section (a missing section is added at
// the end of the file, a missing file is created). The file is replaced only when the
// new one was written whole. ERR_FOPEN when either file cannot be opened.
ERROR_CODE ZylWriteProfileString(const char* file, const char* section, const char* key, const char* value);
ERROR_CODE ZylWriteProfileInt(const char* file, const char* section, const char* key, int value);

#endif
