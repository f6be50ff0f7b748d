/*
 * Wraps one C runtime stream and turns its failures into CxError codes that stay set; Read and
 * ReadChar refuse to work while one is held. Open and Create close a stream already held, then set
 * the flags, path and stream that the other methods share. Every transfer goes through TurnTo,
 * which repositions the stream when reading and writing alternate, and the methods that seek reset
 * the remembered direction. LoadFile runs the whole sequence of open, size, read and close, and
 * passes failures on to the buffer.
 */
#include "cxfile.h"
#include "cxbuffer.h"
#include "zylcore.h"
#include "cxdbgopt.h"

#include <climits>
#include <cstring>
#include <io.h>

// I/O tracing: information lines written only with ShowIO set (and DebugLevel 4).
#define CXF_TRACE(...)                                                                             \
    do {                                                                                           \
        if (g_pDebugOptions && g_pDebugOptions->m_bShowIO)                                         \
            ZYL_LOG_INFO(__VA_ARGS__);                                                             \
    } while (0)

namespace {

// The length limit also guarantees that the name and its terminating null fit m_szFullPath when it
// is copied there as it stands.
bool ValidName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strlen(name) < ZYL_PATH_MAX;
}

// Refuses contradictions: text with binary, and read-only with a flag that would empty or create
// the file. Giving neither text nor binary is allowed and means binary.
bool ValidFlags(unsigned long flags)
{
    return !((flags & CXF_TEXT) && (flags & CXF_BINARY)) &&
           !((flags & CXF_READONLY) && (flags & CXF_TRUNCATE)) &&
           !((flags & CXF_READONLY) && (flags & CXF_CREATE));
}

// A console, printer port or other device opened under a file name.
bool IsCharacterDevice(FILE* f)
{
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR;
}

} // namespace

CxFile::CxFile() : m_pFile(nullptr), m_lFlags(CXF_DEFAULT), m_nLastIo(IO_NONE)
{
    m_szFullPath[0] = '\0';
}

// A constructor returns no code, so the caller learns from IsOpen whether the file was opened.
CxFile::CxFile(const char* name, unsigned long flags) : CxFile()
{
    if (ZYL_CHECK(name != nullptr))
        Open(name, flags);
}

CxFile::~CxFile()
{
    // An error found while closing here is lost with the object. Code that has written should call
    // Close itself and look at the result.
    Close();
}

// Opens for reading and writing and empties a file that already exists, which is why the read-only
// flag is refused.
ERROR_CODE CxFile::Create(const char* name, unsigned long flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(ValidName(name)) || !ZYL_CHECK(!(flags & CXF_READONLY)))
        return ERR_INVARG;
    if (m_pFile)
        Close();    // a stream left open would be lost
    // Set after the Close above, which still needs the old flags to decide whether a failure
    // matters.
    m_lFlags = flags;
    // The path is settled before opening so that the failure report can name it.
    if (!ZylGetFullPath(m_szFullPath, name))
        std::strcpy(m_szFullPath, name);
    m_pFile = std::fopen(name, "w+b");
    m_nLastIo = IO_NONE;
    if (!m_pFile) {
        ReportError(ERR_FOPEN, "Unable to create %s", m_szFullPath);
        return m_errCode;
    }
    CXF_TRACE("Creating file '%s'", m_szFullPath);
    return m_errCode;
}

// The returned code may stem from an earlier error, even when this open worked; IsOpen tells the
// two apart.
ERROR_CODE CxFile::Open(const char* name, unsigned long flags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(ValidName(name)) || !ZYL_CHECK(ValidFlags(flags)))
        return ERR_INVARG;
    if (m_pFile)
        Close();    // a stream left open would be lost
    m_lFlags = flags;

    // The mode starts as update of an existing file and is edited letter by letter: no flags keep
    // "r+b", CXF_TEXT gives "r+t", CXF_TRUNCATE gives "w+b", both give "w+t". CXF_DEFAULT ends as
    // "rb".
    char mode[8] = "r+b";
    if (flags & CXF_READONLY)
        std::strcpy(mode, "rb");
    for (char* p = mode; *p; ++p) {
        if ((flags & CXF_TEXT) && *p == 'b')
            *p = 't';
        if ((flags & CXF_TRUNCATE) && *p == 'r')
            *p = 'w';
    }

    // Only a missing file goes to Create; an existing one keeps its contents unless CXF_TRUNCATE
    // is set too.
    if ((flags & CXF_CREATE) && !ZylFileExists(name))
        return Create(name, flags);

    if (!ZylGetFullPath(m_szFullPath, name))
        std::strcpy(m_szFullPath, name);
    m_pFile = std::fopen(name, mode);
    m_nLastIo = IO_NONE;
    // A name such as CON opens successfully but is a device without a size or a position. It is
    // closed again and reported as a failed open.
    if (m_pFile && !ZYL_CHECK(!IsCharacterDevice(m_pFile))) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_pFile) {
        ReportError(ERR_FOPEN, "Could not open %s", name);
        return m_errCode;
    }
    CXF_TRACE("Opened file '%s'", m_szFullPath);
    return m_errCode;
}

ERROR_CODE CxFile::Close()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pFile) {
        CXF_TRACE("Closed file '%s'", m_szFullPath);
        // Closing writes out what the stream still holds: a stream that was written and
        // cannot be closed has lost bytes.
        const bool written = !(m_lFlags & CXF_READONLY);
        // The stream is gone even when fclose fails, so the pointer is cleared in both cases and a
        // second Close does nothing.
        const bool closed = std::fclose(m_pFile) == 0;
        m_pFile = nullptr;
        m_nLastIo = IO_NONE;
        if (!closed && written)
            ReportError(ERR_FWRITE, "Unable to close %s", m_szFullPath);
    }
    return m_errCode;
}

// Seeking to the current position is enough to satisfy the C runtime: after writing 10 bytes from
// the start, a read seeks to 10 and continues there. On failure the old direction stays recorded,
// so the next transfer tries again.
bool CxFile::TurnTo(int direction)
{
    if (!m_pFile)
        return false;
    if (m_nLastIo != IO_NONE && m_nLastIo != direction) {
        long long pos = _ftelli64(m_pFile);
        if (pos < 0 || _fseeki64(m_pFile, pos, SEEK_SET) != 0)
            return false;
    }
    m_nLastIo = direction;
    return true;
}

// Succeeds only when all `count` bytes arrive; reaching the end of the file early is an error, not
// a short result. There is no byte count to return, so callers must know the size beforehand.
ERROR_CODE CxFile::Read(void* buffer, long count)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer != nullptr) || !ZYL_CHECK(count >= 0))
        return ERR_INVARG;
    if (ErrorOccurred())
        return m_errCode;
    if (!m_pFile) {
        ZYL_LOG_WARNING("Attemp to read from a file that is not open: %s", m_szFullPath);
        return m_errCode;
    }
    if (count > 0 && !TurnTo(IO_READ)) {
        ReportError(ERR_FREAD, "Unable to read %d bytes from %s", (int)(count < (long)CHUNK_SIZE ? count : (long)CHUNK_SIZE),
                    m_szFullPath);
        return m_errCode;
    }
    unsigned char* p = (unsigned char*)buffer;
    while (count > 0) {
        // 5,000,000 bytes are read as two chunks of 2,097,151 and one of 805,698.
        long chunk = count < (long)CHUNK_SIZE ? count : (long)CHUNK_SIZE;
        // The chunk is requested as a single item, so fread answers 1 only for a complete chunk.
        // With 100 bytes left, a request for 200 is reported as ERR_FREAD.
        if (std::fread(p, (size_t)chunk, 1, m_pFile) != 1)
            ReportError(ERR_FREAD, "Unable to read %d bytes from %s", (int)chunk, m_szFullPath);
        else
            CXF_TRACE("Read %d bytes from '%s'", (int)chunk, m_szFullPath);
        p += chunk;
        count -= chunk;
    }
    return m_errCode;
}

// Unlike Read, this goes on while an error is held, so the returned code can be older than the
// call. A closed or read-only file only gets a warning in the log and sets no error.
ERROR_CODE CxFile::Write(const void* data, long count)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pFile) {
        ZYL_LOG_WARNING("Attempt to write to a file that is not open");
        return m_errCode;
    }
    if (m_lFlags & CXF_READONLY) {
        ZYL_LOG_WARNING("Attempted to write to the READONLY file '%s'", m_szFullPath);
        return m_errCode;
    }
    if (!ZYL_CHECK(data != nullptr || count == 0) || !ZYL_CHECK(count >= 0))
        return ERR_INVARG;
    if (count == 0)
        return m_errCode;
    // Bytes refused by the system (a full disk) may show only when the stream passes them
    // on: the flush at the end is checked as the chunks are.
    long chunk = count < (long)CHUNK_SIZE ? count : (long)CHUNK_SIZE;
    if (!TurnTo(IO_WRITE)) {
        ReportError(ERR_FWRITE, "Unable to write %d bytes to %s", (int)chunk, m_szFullPath);
        return m_errCode;
    }
    const unsigned char* p = (const unsigned char*)data;
    bool refused = false;
    while (count > 0) {
        chunk = count < (long)CHUNK_SIZE ? count : (long)CHUNK_SIZE;
        if (ZylWriteStream(m_pFile, p, (size_t)chunk) != (size_t)chunk) {
            ReportError(ERR_FWRITE, "Unable to write %d bytes to %s", (int)chunk, m_szFullPath);
            // Remembered so that the flush below does not report the same loss a second time.
            refused = true;
        }
        p += chunk;
        count -= chunk;
    }
    // Flushing on every call makes a refusal show up in the Write that caused it. `chunk` still
    // holds the size of the last chunk, which is what the message names.
    if (std::fflush(m_pFile) != 0 && !refused)
        ReportError(ERR_FWRITE, "Unable to write %d bytes to %s", (int)chunk, m_szFullPath);
    return m_errCode;
}

// The end of the file counts as an error here and blocks further reads until ClearError.
int CxFile::ReadChar()
{
    ZYL_VALIDATE_RET(-1);
    if (ErrorOccurred())
        return -1;
    if (!m_pFile) {
        ZYL_LOG_WARNING("Attemp to read character from a file that is not open: %s", m_szFullPath);
        return -1;
    }
    int c = TurnTo(IO_READ) ? std::fgetc(m_pFile) : EOF;
    if (c == EOF) {
        ReportError(ERR_FREAD, "Unable to read character from %s", m_szFullPath);
        return -1;
    }
    // The sign is extended: byte 0xE9 returns -23, and byte 0xFF returns -1 just as a failure
    // does. ErrorOccurred tells those two apart.
    return (int)(signed char)c;
}

// A line longer than the buffer comes in pieces: with size 5, "abcdefg" gives "abcd" and then
// "efg". The end of the file returns 0 without recording an error, so a loop can simply run until
// then.
int CxFile::ReadLine(char* buffer, long size)
{
    ZYL_VALIDATE_RET(0);
    if (!ZYL_CHECK(buffer != nullptr))
        return 0;
    CXF_TRACE("ReadLine %ld bytes from '%s'", size, m_szFullPath);
    if (!m_pFile || size < 1)
        return 0;
    int n = size > INT_MAX ? INT_MAX : (int)size;
    if (!TurnTo(IO_READ) || !std::fgets(buffer, n, m_pFile))
        return 0;
    // Only the line feed is removed. In binary mode the carriage return of a CR LF ending stays in
    // the buffer.
    for (char* p = buffer; *p; ++p)
        if (*p == '\n')
            *p = '\0';
    return 1;
}

ERROR_CODE CxFile::Seek(unsigned long position)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // fseek takes a signed 32-bit long here, so 0x7FFFFFFF is the highest position that can be
    // asked for.
    if (!ZYL_CHECK(position < 0x80000000UL))
        return ERR_INVARG;
    if (!m_pFile)
        return m_errCode;
    // The seek below is itself the positioning call that a change of direction needs.
    m_nLastIo = IO_NONE;
    if (std::fseek(m_pFile, (long)position, SEEK_SET) != 0)
        ReportError(ERR_FSEEK, "Unable to seek to %ld", (long)position);
    return m_errCode;
}

// Asking for the position does not move the stream, so m_nLastIo is left alone.
long CxFile::Tell()
{
    ZYL_VALIDATE_RET(0);
    if (!m_pFile)
        return 0;
    long long pos = _ftelli64(m_pFile);
    if (pos < 0) {
        ReportError(ERR_FSEEK, "ftell failed for %s", m_szFullPath);
        return 0;
    }
    return pos > 0x7FFFFFFFLL ? 0x7FFFFFFFL : (long)pos;
}

ERROR_CODE CxFile::SeekToEnd()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pFile) {
        ZYL_LOG_WARNING("SeekToEnd called on un-opened file");
        return m_errCode;
    }
    m_nLastIo = IO_NONE;
    if (_fseeki64(m_pFile, 0, SEEK_END) != 0)
        ReportError(ERR_FSEEK, "Unable to seek to end");
    return m_errCode;
}

ERROR_CODE CxFile::SetLength(unsigned long length)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pFile) {
        // The stream keeps its position; the next transfer starts from it afresh.
        long long pos = _ftelli64(m_pFile);
        // Buffered bytes must reach the file before its length changes; written later, they could
        // make it longer again.
        std::fflush(m_pFile);
        _chsize_s(_fileno(m_pFile), (long long)length);
        // The old position is restored even when it lies past the new end: cutting a file to 40
        // bytes at position 100 leaves the stream at 100.
        if (pos >= 0)
            _fseeki64(m_pFile, pos, SEEK_SET);
        m_nLastIo = IO_NONE;
    }
    return m_errCode;
}

// Measures by seeking to the end and back, so the caller's position is kept. The seek also writes
// out buffered bytes, which are therefore counted. A failure gives 0, the same as an empty file.
long long CxFile::GetSize64()
{
    ZYL_VALIDATE_RET(0);
    if (!m_pFile)
        return 0;
    long long pos = _ftelli64(m_pFile);
    long long size = 0;
    if (_fseeki64(m_pFile, 0, SEEK_END) == 0)
        size = _ftelli64(m_pFile);
    if (pos >= 0)
        _fseeki64(m_pFile, pos, SEEK_SET);
    m_nLastIo = IO_NONE;
    return size < 0 ? 0 : size;
}

unsigned long CxFile::GetSize()
{
    ZYL_VALIDATE_RET(0);
    long long size = GetSize64();
    return size > 0xFFFFFFFFLL ? 0xFFFFFFFFUL : (unsigned long)size;
}

ERROR_CODE CxFile::Flush()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A read-only stream has nothing to write out, so a failed flush is not reported for it.
    if (m_pFile && std::fflush(m_pFile) != 0 && !(m_lFlags & CXF_READONLY))
        ReportError(ERR_FWRITE, "Unable to write to %s", m_szFullPath);
    return m_errCode;
}

CxFileBuffer& LoadFile(const char* name, CxFileBuffer& buffer)
{
    // A buffer holding an error refuses further loads until the error is cleared.
    if (!name || buffer.ErrorOccurred())
        return buffer;
    CxFile file;
    file.Open(name, CXF_DEFAULT);
    if (file.ErrorOccurred()) {
        // The buffer takes over the file's own code, so a caller can tell a failed open from a
        // failed read.
        buffer.ReportError(file.GetErrorCode(), "LoadFile() failed");
        return buffer;
    }
    long long size = file.GetSize64();
    buffer.Alloc(size > 0xFFFFFFFFLL ? 0xFFFFFFFFUL : (unsigned long)size);
    if (buffer.ErrorOccurred() || (long long)buffer.GetSize() != size) {
        file.Close();
        return buffer;
    }
    // An empty file skips the read and still counts as loaded, with size 0; ZylLoadByName has a
    // flag for callers that want it refused.
    if (size > 0)
        file.Read(buffer.GetBuffer(), (long)size);
    if (file.ErrorOccurred()) {
        // A failed or short read never passes for a loaded file.
        buffer.Free();
        buffer.ReportError(ERR_FREAD, "LoadFile() failed");
    } else {
        buffer.SetFileName(name);
        // A loaded buffer is known by its file's name: one that could not be kept fails the
        // load as the memory it lacked.
        if (!buffer.GetFileName().Holds(name)) {
            buffer.Free();
            buffer.ReportError(ERR_MEMORY, "LoadFile() failed");
        }
    }
    file.Close();
    return buffer;
}
