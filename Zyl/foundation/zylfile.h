// File helpers: rename, delete, existence, size, full paths, directories, temporary
// names, copying, free disk space, the current and the Windows directory.
//
// Paths are plain Windows path strings of at most 255 characters plus the terminator;
// every buffer that receives a path holds ZYL_PATH_MAX (256) characters.
#ifndef ZYLFILE_H
#define ZYLFILE_H

#include <cstddef>
#include <cstdio>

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

// A file written beside its target (the target's name with ".$$$" added) that takes the
// target's place in one step (MoveFileEx), and only when every byte of it was taken by the
// system and it closed well. Until then, and whenever something fails, the target stays as
// it was; a new file not committed is removed (by Abandon or the destructor). It reports
// nothing: the caller names the failure.
class ZylStagedFile {
public:
    explicit ZylStagedFile(const char* target);
    ~ZylStagedFile();

    bool Open();                                        // false: the new file cannot be made
    bool Write(const void* data, unsigned long count);  // false once any write has failed
    bool Commit();                                      // false: the target was not replaced
    void Abandon();

private:
    ZylStagedFile(const ZylStagedFile&) = delete;
    ZylStagedFile& operator=(const ZylStagedFile&) = delete;

    FILE* m_pFile;
    const char* m_pszTarget;
    char m_szTemp[ZYL_PATH_MAX];
    bool m_bFailed;
};

// Writes `count` bytes at the stream's position and returns how many were taken. Every
// write of the library's own files (CxFile, the record data file, the option files, the
// copy) goes through here, so that a write refused part-way is seen where it happens.
size_t ZylWriteStream(FILE* stream, const void* data, size_t count);

// Seam for tests: the function that puts bytes into a stream (the C runtime's fwrite by
// default). A replacement takes the arguments of ZylWriteStream and returns the number of
// bytes it wrote; it may write the first part of them and refuse the rest, as a full disk
// does. Null restores the default.
typedef size_t (*ZYLSYSWRITE)(FILE* stream, const void* data, size_t count);
void ZylSetSystemWriter(ZYLSYSWRITE fn);

#endif
