/*
 * Wraps the C runtime and Windows file calls in helpers that work on fixed path buffers and mostly
 * answer with library error codes. The staged file collects its output under a temporary name and
 * moves it over the target at the commit, while the plain copy writes to its destination directly.
 * Both send their bytes through ZylWriteStream, where a replacement writer can step in. That
 * writer and the copy buffer are shared by the whole process.
 */
#include "zylfile.h"
#include "zylcore.h"
#include "zylfileptr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>

namespace {

// Copies `text` into a ZYL_PATH_MAX buffer; false (and `out` emptied) when it does not fit.
bool CopyPath(char* out, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= ZYL_PATH_MAX) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

// The block comes from malloc and belongs to the caller, who releases it with free(); null when
// memory runs out.
char* DupString(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* p = (char*)std::malloc(n);
    if (p)
        std::memcpy(p, text, n);
    return p;
}

// The copy buffer of ZylCopyFile: one for the process, so the copy is not re-entrant.
unsigned char s_abCopyBuffer[ZYL_COPY_CHUNK];

ZYLSYSWRITE s_pfnSysWrite = nullptr;

} // namespace

size_t ZylWriteStream(FILE* stream, const void* data, size_t count)
{
    if (!stream || count == 0)
        return 0;
    if (s_pfnSysWrite)
        return s_pfnSysWrite(stream, data, count);
    // An element size of 1 makes fwrite count bytes, so callers can compare the result with
    // `count` to detect a partial write.
    return std::fwrite(data, 1, count, stream);
}

void ZylSetSystemWriter(ZYLSYSWRITE fn) { s_pfnSysWrite = fn; }

// Keeps the pointer and not a copy of the name, so the target string must outlive this object.
ZylStagedFile::ZylStagedFile(const char* target) : m_pFile(nullptr), m_pszTarget(target), m_bFailed(false)
{
    m_szTemp[0] = '\0';
}

ZylStagedFile::~ZylStagedFile()
{
    Abandon();
}

bool ZylStagedFile::Open()
{
    Abandon();
    // Room for the four-character suffix and the terminator: a target of 250 characters is
    // accepted, one of 251 is refused.
    if (!m_pszTarget || !*m_pszTarget || std::strlen(m_pszTarget) + 5 >= ZYL_PATH_MAX)
        return false;
    std::strcpy(m_szTemp, m_pszTarget);
    std::strcat(m_szTemp, ".$$$");
    DeleteFileA(m_szTemp);
    m_pFile = std::fopen(m_szTemp, "wb");
    if (!m_pFile) {
        // Forgets the name, so that Abandon does not delete a file this object failed to create.
        m_szTemp[0] = '\0';
        return false;
    }
    m_bFailed = false;
    return true;
}

bool ZylStagedFile::Write(const void* data, unsigned long count)
{
    if (!m_pFile || m_bFailed)
        return false;
    // Tested before `data`, so a null pointer with a count of 0 succeeds.
    if (count == 0)
        return true;
    // The failure sticks: later writes are refused and Commit will not replace the target, since a
    // gap in the middle would spoil the file.
    if (!data || ZylWriteStream(m_pFile, data, count) != count)
        m_bFailed = true;
    return !m_bFailed;
}

bool ZylStagedFile::Commit()
{
    if (!m_pFile)
        return false;
    // Bytes the system refuses may show only when the stream passes them on, at the flush
    // or the close.
    bool ok = !m_bFailed && std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
    // fclose stands first so that it runs even when `ok` is already false. The stream must also be
    // closed before Windows can move or delete the file.
    ok = std::fclose(m_pFile) == 0 && ok;
    m_pFile = nullptr;
    if (ok)
        ok = MoveFileExA(m_szTemp, m_pszTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
    if (!ok)
        DeleteFileA(m_szTemp);
    // With the stream and the name both cleared, a second Commit returns false and the destructor
    // finds nothing to remove.
    m_szTemp[0] = '\0';
    return ok;
}

void ZylStagedFile::Abandon()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (m_szTemp[0]) {
        DeleteFileA(m_szTemp);
        m_szTemp[0] = '\0';
    }
    m_bFailed = false;
}

// Directories are refused, because the existence test opens the name as a file. The Windows
// runtime's rename also fails when `newName` already exists.
ERROR_CODE ZylRenameFile(const char* oldName, const char* newName)
{
    if (!ZYL_CHECK(oldName != nullptr && newName != nullptr))
        return ERR_INVARG;
    if (!ZYL_CHECK(ZylFileExists(oldName)))
        return ERR_UNKNOWN;
    return std::rename(oldName, newName) == 0 ? ERR_NONE : ERR_UNKNOWN;
}

ERROR_CODE ZylDeleteFile(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return ERR_INVARG;
    // A file that is not there gives ERR_FDEL as well, without an assertion; ZylCopyFile relies on
    // this when it clears its destination.
    return std::remove(name) == 0 ? ERR_NONE : ERR_FDEL;
}

char* ZylGetTempDir()
{
    const char* env = std::getenv("TEMP");
    if (!env || !env[0])
        env = std::getenv("TMP");
    if (!env || !env[0])
        return DupString(".\\");

    char dir[ZYL_PATH_MAX];
    if (!CopyPath(dir, env))
        std::strcpy(dir, ".");
    // One trailing backslash is dropped here and one is added below, so "C:\Temp" and "C:\Temp\"
    // both give "C:\Temp\".
    size_t n = std::strlen(dir);
    if (n > 0 && dir[n - 1] == '\\')
        dir[n - 1] = '\0';
    if (!ZYL_CHECK(ZylIsDirectory(dir)))
        std::strcpy(dir, ".");
    // One character more than a path buffer: 255 characters, the added backslash and the
    // terminator.
    char result[ZYL_PATH_MAX + 1];
    std::snprintf(result, sizeof(result), "%s\\", dir);
    return DupString(result);
}

char* ZylGetTempFileName(char* out)
{
    if (!ZYL_CHECK(out != nullptr))
        return out;
    // Emptied first, so a failure leaves an empty name, which ZylCanWriteTemp tests for.
    out[0] = '\0';
    char prefix[16];
    // The Windows runtime's rand() stops at 0x7FFF, so four digits suffice: 26 gives "001a".
    // GetTempFileNameA uses the first three characters of the prefix.
    int n = std::snprintf(prefix, sizeof(prefix), "%04x", (unsigned)std::rand());
    ZYL_ASSERT(n >= 0 && n <= 4);
    prefix[4] = '\0';
    // The system makes the name unique by creating the file; it is removed again at once,
    // so only the name is handed out.
    char* dir = ZylGetTempDir();
    char name[MAX_PATH];
    UINT unique = GetTempFileNameA(dir ? dir : ".\\", prefix, 0, name);
    std::free(dir);
    if (ZYL_CHECK(unique != 0)) {
        DeleteFileA(name);
        CopyPath(out, name);
        ZYL_ASSERT(!ZylFileExists(out));
    }
    return out;
}

int ZylIsDirectory(const char* name)
{
    if (!name)
        return 0;
    DWORD attr = GetFileAttributesA(name);
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // before that bit is tested.
    return (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) ? 1 : 0;
}

ERROR_CODE ZylMakeDir(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return ERR_INVARG;
    // Creates the last level only; an existing directory also gives ERR_PATH.
    return _mkdir(name) == 0 ? ERR_NONE : ERR_PATH;
}

ERROR_CODE ZylMakePath(const char* path)
{
    if (!ZYL_CHECK(path != nullptr))
        return ERR_INVARG;
    char full[ZYL_PATH_MAX];
    if (!ZylGetFullPath(full, path))
        return ERR_NONE;
    size_t n = std::strlen(full);
    if (n == 0 || full[n - 1] != '\\') {
        if (n + 1 >= ZYL_PATH_MAX)
            return ERR_NONE;          // no room for the closing backslash
        full[n] = '\\';
        full[n + 1] = '\0';
    }
    // The closing backslash lets the loop reach the last level too. "C:\a\b\" is cut in turn to
    // "C:", "C:\a" and "C:\a\b", and each one missing is created after its parent. Failures are
    // not reported, so a caller who needs the directory must test for it.
    for (char* p = std::strchr(full, '\\'); p; p = std::strchr(p + 1, '\\')) {
        *p = '\0';
        if (!ZylIsDirectory(full))
            ZylMakeDir(full);
        *p = '\\';
    }
    return ERR_NONE;
}

int ZylFileExists(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return 0;
    // A file that exists but cannot be opened for reading counts as missing.
    FILE* f = std::fopen(name, "r");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

long long ZylGetFileSize64(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return -1;
    ZylFilePtr f = ZylOpenFile(name, "rb");
    if (!f)
        return -1;
    long long size = -1;
    // The 64-bit calls are needed because long has 32 bits on Windows and could not hold sizes
    // from 2 GB up.
    if (_fseeki64(f.get(), 0, SEEK_END) == 0)
        size = _ftelli64(f.get());
    return size < 0 ? -1 : size;
}

long ZylGetFileSize(const char* name)
{
    long long size = ZylGetFileSize64(name);
    // A size of 3,000,000,000 reads 2,147,483,647; the -1 of a failure passes through unchanged.
    if (size > 0x7FFFFFFFLL)
        return 0x7FFFFFFFL;
    return (long)size;
}

char* ZylGetFullPath(char* out, const char* name)
{
    if (!ZYL_CHECK(out != nullptr && name != nullptr))
        return nullptr;
    // Resolving into a local buffer leaves `out` untouched on failure and lets `out` and `name` be
    // the same buffer.
    char full[ZYL_PATH_MAX];
    if (!_fullpath(full, name, sizeof(full)))
        return nullptr;
    full[sizeof(full) - 1] = '\0';
    std::strcpy(out, full);
    return out;
}

ERROR_CODE ZylCopyFile(const char* dest, const char* src, int append)
{
    if (!ZYL_CHECK(dest != nullptr && src != nullptr))
        return ERR_INVARG;
    char fullDest[ZYL_PATH_MAX], fullSrc[ZYL_PATH_MAX];
    // Without this test the delete below would be aimed at the source itself. Case is ignored, as
    // Windows does with file names.
    if (!append && ZylGetFullPath(fullDest, dest) && ZylGetFullPath(fullSrc, src) &&
        _stricmp(fullDest, fullSrc) == 0)
        return ZylFileExists(src) ? ERR_NONE : ERR_FOPEN;   // a file copied onto itself
    // The source opens first: a missing source leaves the destination as it was.
    ZylFilePtr in = ZylOpenFile(src, "rb");
    if (!in)
        return ERR_FOPEN;
    long long remaining = _filelengthi64(_fileno(in.get()));
    if (remaining < 0)
        return ERR_FREAD;
    if (!append)
        ZylDeleteFile(dest);
    // Mode "a+b" creates a missing file and writes at the end of an existing one, so it serves
    // both kinds of copy.
    ZylFilePtr out = ZylOpenFile(dest, "a+b");
    if (!out)
        return ERR_FOPEN;
    // The size is taken before copying, so a file appended to itself is copied once.
    ERROR_CODE result = ERR_NONE;
    while (remaining > 0) {
        // A file of 40,000 bytes goes in chunks of 16,384, 16,384 and 7,232. As the size is known,
        // a short read is an error and not the end of the file.
        size_t chunk = remaining < (long long)sizeof(s_abCopyBuffer) ? (size_t)remaining
                                                                      : sizeof(s_abCopyBuffer);
        if (std::fread(s_abCopyBuffer, 1, chunk, in.get()) != chunk) {
            result = ERR_FREAD;
            break;
        }
        if (ZylWriteStream(out.get(), s_abCopyBuffer, chunk) != chunk) {
            result = ERR_FWRITE;
            break;
        }
        remaining -= (long long)chunk;
    }
    // Buffered bytes may be refused only at the close, so its result counts too, but an earlier
    // error is kept. A failed copy leaves the part already written.
    if (!ZylCloseFile(out) && result == ERR_NONE)
        result = ERR_FWRITE;
    return result;
}

int ZylCanWriteTemp()
{
    char name[ZYL_PATH_MAX];
    ZylGetTempFileName(name);
    if (!name[0])
        return 1;
    FILE* f = std::fopen(name, "w");
    if (!f)
        return 1;
    std::fclose(f);
    std::remove(name);
    return 0;
}

unsigned long ZylGetDiskFree(const char* root)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0xFFFFFFFFUL;
    // Widened before multiplying: 8 sectors of 512 bytes times 2,000,000 clusters is
    // 8,192,000,000, too much for 32 bits, and is returned as 0xFFFFFFFE.
    unsigned long long bytes =
        (unsigned long long)sectorsPerCluster * bytesPerSector * (unsigned long long)freeClusters;
    // 0xFFFFFFFF is the failure value: a larger figure stops just below it.
    return bytes >= 0xFFFFFFFFULL ? 0xFFFFFFFEUL : (unsigned long)bytes;
}

ERROR_CODE GetCurrentDir(char* out)
{
    if (!ZYL_CHECK(out != nullptr))
        return ERR_INVARG;
    if (!_getcwd(out, (int)ZYL_PATH_MAX)) {
        out[0] = '\0';
        ZYL_LOG_ERROR("GetCurrentDir() failed");
        return ERR_PATH;
    }
    return ERR_NONE;
}

ERROR_CODE ZylChangeDir(const char* path)
{
    if (!ZYL_CHECK(path != nullptr && std::strlen(path) < ZYL_PATH_MAX))
        return ERR_INVARG;
    if (_chdir(path) != 0) {
        ZYL_LOG_ERROR("Unable to change directory to '%s'", path);
        return ERR_PATH;
    }
    return ERR_NONE;
}

ERROR_CODE ZylChangeToWindowsDir()
{
    char dir[ZYL_PATH_MAX];
    GetSystemDir(dir);
    return ZylChangeDir(dir);
}

ERROR_CODE GetSystemDir(char* out)
{
    if (!ZYL_CHECK(out != nullptr))
        return ERR_INVARG;
    UINT n = GetWindowsDirectoryA(out, ZYL_PATH_MAX);
    // For a buffer that is too small the system returns the size it needs, so a value of 256 or
    // more means no usable path was delivered.
    if (n == 0 || n >= ZYL_PATH_MAX)
        out[0] = '\0';
    return ERR_NONE;
}
