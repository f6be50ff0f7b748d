// File helpers: rename, delete, existence, size, full paths, directories, temporary
// names, copying, free disk space, the current and the Windows directory.
//
// Paths are plain Windows path strings of at most 255 characters plus the terminator;
// every buffer that receives a path holds ZYL_PATH_MAX (256) characters.
#ifndef ZYLFILE_H
#define ZYLFILE_H

#include "cxerror.h"

enum : unsigned long {
    ZYL_PATH_MAX = 256,
    ZYL_COPY_CHUNK = 16384,          // the copy buffer of ZylCopyFile
};

// C runtime rename; the old file must exist. ERR_UNKNOWN on failure.
ERROR_CODE ZylRenameFile(const char* oldName, const char* newName);
// C runtime remove. ERR_FDEL on failure.
ERROR_CODE ZylDeleteFile(const char* name);
// The temporary directory with exactly one trailing backslash ("TEMP", else "TMP", else
// ".\"), in a block the caller releases with the C runtime's free().
char* ZylGetTempDir();
// A unique temporary file name in the temporary directory; `out` holds ZYL_PATH_MAX
// characters. Returns `out`.
char* ZylGetTempFileName(char* out);
// 1 when `name` exists and is a directory.
int ZylIsDirectory(const char* name);
// C runtime mkdir. ERR_PATH on failure.
ERROR_CODE ZylMakeDir(const char* name);
// Creates every missing directory along `path`; always ERR_NONE.
ERROR_CODE ZylMakePath(const char* path);
// 1 when the file can be opened for reading.
int ZylFileExists(const char* name);
// The size in bytes, -1 when the file cannot be opened; a size above 0x7FFFFFFF reads
// 0x7FFFFFFF (see ZylGetFileSize64 for the whole value).
long ZylGetFileSize(const char* name);
// The size in bytes without limit, -1 when the file cannot be opened.
long long ZylGetFileSize64(const char* name);
// The full path of `name` into `out` (ZYL_PATH_MAX characters); null on failure, when
// `out` is left untouched.
char* ZylGetFullPath(char* out, const char* name);
// Copies `src` to `dest` (appending to it when `append` is set). The destination is not
// touched unless the source opened. ERR_FOPEN when either cannot be opened, ERR_FREAD or
// ERR_FWRITE when the copy fails part-way.
ERROR_CODE ZylCopyFile(const char* dest, const char* src, int append);
// 0 when a temporary file can be created, 1 when it cannot.
int ZylCanWriteTemp();
// Free bytes on the drive of `root`; 0xFFFFFFFF when the query fails. A figure that
// does not fit 32 bits reads 0xFFFFFFFE.
unsigned long ZylGetDiskFree(const char* root);
// The current directory into `out` (ZYL_PATH_MAX characters). ERR_PATH on failure.
ERROR_CODE GetCurrentDir(char* out);
// C runtime chdir. ERR_PATH on failure.
ERROR_CODE ZylChangeDir(const char* path);
// Changes to the Windows directory.
ERROR_CODE ZylChangeToWindowsDir();
// The Windows directory into `out` (ZYL_PATH_MAX characters); always ERR_NONE (an empty
// text when the system cannot tell).
ERROR_CODE GetSystemDir(char* out);

#endif
