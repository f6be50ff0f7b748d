// CxDataFile: the record data file.
#include "cxdata.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <io.h>

#include "zylcore.h"
#include "zylbytes.h"
#include "zylcompr.h"
#include "zylcrc.h"
#include "zylfile.h"
#include "zylmisc.h"

namespace {

const unsigned long kMaxRecord = 0x7FFFFFFFUL;

unsigned long Swap32(unsigned long v)
{
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | ((v >> 24) & 0xFF);
}

// The bytes to store for a record: its data, or packed and/or scrambled in a scratch block.
struct Encoded {
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    unsigned long flags = 0;
    unsigned char method = 0;
    std::unique_ptr<unsigned char[]> scratch;
};

// Packs (when asked and when it pays) and scrambles (when asked). False only when a scratch
// block is needed for scrambling and cannot be had.
bool Encode(Encoded& out, const unsigned char* data, unsigned long size, unsigned char method,
            int bCodeCall, int bScramble, const char* password)
{
    out.bytes = data;
    out.length = size;
    if (bCodeCall || method != COMPRESS_NONE) {
        out.scratch.reset(ZYL_NEW unsigned char[size]);
        if (out.scratch) {
            unsigned long packed = size;
            ZylCompress(out.scratch.get(), &packed, data, size, method);
            if (packed < size) {
                out.bytes = out.scratch.get();
                out.length = packed;
                out.flags |= CXDF_REC_PACKED;
                out.method = method;
            }
        }
    }
    if (bScramble) {
        if (out.bytes == data) {
            if (!out.scratch)
                out.scratch.reset(ZYL_NEW unsigned char[size]);
            if (!out.scratch)
                return false;
            std::memcpy(out.scratch.get(), data, size);
            out.bytes = out.scratch.get();
        }
        ZylScrambleBuffer(out.scratch.get(), out.length, password);
        out.flags |= CXDF_REC_SCRAMBLED;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

CxDataFile::CxDataFile() : CxFile()
{
    Init();
}

CxDataFile::CxDataFile(const char* path, unsigned long flags, const char* password) : CxFile()
{
    Init();
    Open(path, flags, password);
}

CxDataFile::~CxDataFile()
{
    Close();
}

void CxDataFile::Init()
{
    std::memset(m_szPassword, 0, sizeof(m_szPassword));
    m_lIndexSize = 0;
    m_lIndexOffset = 0;
    m_lNumRecords = 0;
    m_pIndex = nullptr;
    m_bDirty = 0;
    m_bIndexLoaded = 0;
    m_lIndexCapacity = 0;
}

void CxDataFile::FreeIndex()
{
    delete[] m_pIndex;
    m_pIndex = nullptr;
    m_lIndexCapacity = 0;
    m_lNumRecords = 0;
    m_lIndexSize = 0;
    m_bDirty = 0;
    m_bIndexLoaded = 0;
}

// Room for `count` entries (grown by doubling, so that adding records one by one stays
// linear); the entries held so far are kept.
int CxDataFile::ReserveEntries(unsigned long count)
{
    if (count <= m_lIndexCapacity)
        return 1;
    if (count > kMaxRecord / ENTRY_SIZE)
        return 0;
    unsigned long cap = m_lIndexCapacity ? m_lIndexCapacity : 8;
    while (cap < count)
        cap = cap > kMaxRecord / ENTRY_SIZE / 2 ? count : cap * 2;
    INDEX_REC* p = ZYL_NEW INDEX_REC[cap];
    if (!p && cap > count) {
        cap = count;
        p = ZYL_NEW INDEX_REC[cap];
    }
    if (!p)
        return 0;
    if (m_lNumRecords)
        std::memcpy(p, m_pIndex, m_lNumRecords * sizeof(INDEX_REC));
    delete[] m_pIndex;
    m_pIndex = p;
    m_lIndexCapacity = cap;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Low-level access to the stream (positions above 2 GB included).

// Each transfer positions the stream first, so a read may follow a write and the other way.
int CxDataFile::ReadAt(unsigned long long pos, void* buffer, unsigned long count)
{
    m_nLastIo = IO_NONE;
    if (!m_pFile || _fseeki64(m_pFile, (long long)pos, SEEK_SET) != 0)
        return 0;
    m_nLastIo = IO_READ;
    return count == 0 || std::fread(buffer, 1, count, m_pFile) == count;
}

int CxDataFile::WriteAt(unsigned long long pos, const void* data, unsigned long count)
{
    m_nLastIo = IO_NONE;
    if (!m_pFile || _fseeki64(m_pFile, (long long)pos, SEEK_SET) != 0)
        return 0;
    m_nLastIo = IO_WRITE;
    return count == 0 || ZylWriteStream(m_pFile, data, count) == count;
}

// Whether everything written so far has been taken by the system.
int CxDataFile::Flushed()
{
    return m_pFile && std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
}

// Makes sure the file holds `length` bytes before anything in it is moved or overwritten:
// the bytes from its end up to `length` are written and flushed (those of [at, at + count)
// from `data`, the bytes that belong there, zeros elsewhere). When the system does not take
// them all (a full disk) the file is cut back to the length it had and 0 is returned: the
// bytes it held are as they were. `had` receives that length.
int CxDataFile::Reserve(unsigned long long length, unsigned long long& had, unsigned long long at,
                        const unsigned char* data, unsigned long count)
{
    static const unsigned char kZeros[16384] = {};
    m_nLastIo = IO_NONE;
    had = 0;
    if (!m_pFile)
        return 0;
    // A write op starts here: what the stream says of errors from now on is about it.
    std::clearerr(m_pFile);
    if (_fseeki64(m_pFile, 0, SEEK_END) != 0)
        return 0;
    long long size = _ftelli64(m_pFile);
    if (size < 0)
        return 0;
    had = (unsigned long long)size;
    if (length <= had)
        return 1;
    m_nLastIo = IO_WRITE;
    const unsigned long long dataEnd = data ? at + count : 0;
    int ok = 1;
    for (unsigned long long pos = had; ok && pos < length;) {
        const unsigned char* from = kZeros;
        unsigned long long n = sizeof(kZeros);
        if (pos >= at && pos < dataEnd) {
            from = data + (pos - at);
            n = dataEnd - pos;
        } else if (pos < at && at - pos < n) {
            n = at - pos;
        }
        if (n > length - pos)
            n = length - pos;
        ok = ZylWriteStream(m_pFile, from, (size_t)n) == (size_t)n;
        pos += n;
    }
    if (ok && Flushed())
        return 1;
    std::fflush(m_pFile);
    std::clearerr(m_pFile);
    _chsize_s(_fileno(m_pFile), (long long)had);
    std::clearerr(m_pFile);
    m_nLastIo = IO_NONE;
    return 0;
}

// Moves `count` bytes from `from` to `to` through `buf`, in an order that never overwrites
// bytes not yet moved.
int CxDataFile::MoveBytes(unsigned long from, unsigned long to, unsigned long count,
                          unsigned char* buf, unsigned long bufSize)
{
    if (from == to || count == 0)
        return 1;
    if (to > from) {
        unsigned long left = count;
        while (left > 0) {
            unsigned long n = left < bufSize ? left : bufSize;
            left -= n;
            if (!ReadAt((unsigned long long)from + left, buf, n) ||
                !WriteAt((unsigned long long)to + left, buf, n))
                return 0;
        }
    } else {
        unsigned long done = 0;
        while (done < count) {
            unsigned long n = count - done < bufSize ? count - done : bufSize;
            if (!ReadAt((unsigned long long)from + done, buf, n) ||
                !WriteAt((unsigned long long)to + done, buf, n))
                return 0;
            done += n;
        }
    }
    return 1;
}

unsigned long CxDataFile::EndOfRecords() const
{
    for (unsigned long i = m_lNumRecords; i-- > 0;) {
        const INDEX_REC& e = m_pIndex[i];
        if (e.lStoredSize != NOT_WRITTEN)
            return e.lOffset + e.lStoredSize;
    }
    return HEADER_SIZE;
}

int CxDataFile::RefuseReadOnly()
{
    if (!(m_lFlags & CXF_READONLY))
        return 0;
    ZYL_LOG_WARNING("Attempted to write to the READONLY file '%s'", m_szFullPath);
    return 1;
}

int CxDataFile::RefuseWithoutIndex()
{
    if (m_bIndexLoaded)
        return 0;
    ZYL_LOG_WARNING("Attempt to write to a file that is not open");
    return 1;
}

bool CxDataFile::ReadyToWrite(int bNeedIndex, ERROR_CODE& refused)
{
    if (RefuseReadOnly() || (bNeedIndex && RefuseWithoutIndex())) {
        refused = ERR_FWRITE;
        return false;
    }
    if (OpenFile() != ERR_NONE) {
        refused = m_errCode;
        return false;
    }
    return true;
}

ERROR_CODE CxDataFile::OpenStream()
{
    if (m_pFile)
        return ERR_NONE;
    const unsigned long stored = m_lFlags;
    unsigned long flags = stored;
    if (m_bIndexLoaded) {
        // The index in memory describes the file: when the file has gone, that is an open
        // error, never a new empty file (which would also drop the index from under the
        // operation that opens the stream).
        flags &= ~(unsigned long)CXF_CREATE;
    } else if ((m_lFlags & CXF_CREATE) && !ZylFileExists(m_szFullPath)) {
        CreateEmpty();
        if (m_errCode)
            return m_errCode;
    }
    char name[ZYL_PATH_MAX];
    std::strcpy(name, m_szFullPath);
    ERROR_CODE rc = CxFile::Open(name, flags);
    m_lFlags = stored;   // CxFile::Open keeps the flags it was given
    return rc;
}

// ---------------------------------------------------------------------------------------
// Opening and closing

ERROR_CODE CxDataFile::Open(const char* path, unsigned long flags, const char* password)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(path != nullptr && path[0] != '\0' && std::strlen(path) < ZYL_PATH_MAX))
        return ERR_INVARG;
    if (password && !ZYL_CHECK(std::strlen(password) < MAX_PASSWORD))
        return ERR_INVARG;
    Close();
    if (m_errCode)
        return m_errCode;
    if (password)
        SetPassword(password);
    m_lFlags = flags | CXF_BINARY;
    char full[ZYL_PATH_MAX];
    if (!ZylGetFullPath(full, path)) {
        ReportError(ERR_FFIND, "Could not build full path to %s", path);
        return m_errCode;
    }
    std::strcpy(m_szFullPath, full);
    ERROR_CODE rc = OpenFile();
    if (rc == ERR_NONE)
        rc = ReadIndex();
    if (rc != ERR_NONE || !(m_lFlags & CXDF_KEEPOPEN))
        CloseFile();
    return m_errCode ? m_errCode : rc;
}

ERROR_CODE CxDataFile::Create(const char* path, unsigned long flags, const char* password)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(path != nullptr && path[0] != '\0' && std::strlen(path) < ZYL_PATH_MAX))
        return ERR_INVARG;
    if (!ZYL_CHECK(!(flags & CXF_READONLY)))
        return ERR_INVARG;
    Close();
    if (m_errCode)
        return m_errCode;
    if (ZylFileExists(path))
        ZylDeleteFile(path);
    return Open(path, flags | CXF_CREATE, password);
}

ERROR_CODE CxDataFile::Close()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A dirty index describes records already moved in the file: it is written even after
    // an error, or those records would be lost.
    if (m_bDirty && OpenStream() == ERR_NONE)
        StoreIndex();
    CxFile::Close();
    FreeIndex();
    return m_errCode;
}

ERROR_CODE CxDataFile::OpenFile()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    return OpenStream();
}

ERROR_CODE CxDataFile::CloseFile()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pFile) {
        if (m_bDirty)
            StoreIndex();
        CxFile::Close();
    }
    return m_errCode;
}

ERROR_CODE CxDataFile::CreateEmpty()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (RefuseReadOnly())
        return ERR_FWRITE;
    if (m_pFile)
        CxFile::Close();
    FreeIndex();
    char name[ZYL_PATH_MAX];
    std::strcpy(name, m_szFullPath);
    if (CxFile::Create(name, m_lFlags) != ERR_NONE) {
        if (m_errCode == ERR_NONE)
            ReportError(ERR_FOPEN, "Unable to create %s", name);
        return m_errCode;
    }
    HEADER_REC h = {0, HEADER_SIZE, m_lFlags, 0};
    if (!WriteAt(0, &h, sizeof(h)) || std::fflush(m_pFile) != 0)
        ReportError(ERR_FWRITE, "Error writing header to file '%s'", m_szFullPath);
    else
        m_bIndexLoaded = 1;   // the empty index in memory now describes the file
    m_lIndexOffset = HEADER_SIZE;
    CxFile::Close();
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// The index

// Every entry must describe stored bytes inside the file, in order and without overlap,
// before the index, with sizes that its packing can produce.
int CxDataFile::ValidIndex(unsigned long indexOffset) const
{
    unsigned long long end = HEADER_SIZE;
    for (unsigned long i = 0; i < m_lNumRecords; ++i) {
        const INDEX_REC& e = m_pIndex[i];
        if (e.lStoredSize == NOT_WRITTEN || e.lStoredSize == 0 || e.lSize == 0 || e.lSize > kMaxRecord)
            return 0;
        if (e.lOffset < end)
            return 0;
        end = (unsigned long long)e.lOffset + e.lStoredSize;
        if (end > indexOffset)
            return 0;
        if (e.lFlags & CXDF_REC_PACKED) {
            if ((e.nMethod != COMPRESS_RLE && e.nMethod != COMPRESS_LZW) || e.lStoredSize >= e.lSize ||
                (unsigned long long)e.lSize > ZylMaxUnpackedSize(e.lStoredSize, e.nMethod))
                return 0;
        } else if (e.lStoredSize != e.lSize) {
            return 0;
        }
    }
    return 1;
}

ERROR_CODE CxDataFile::ReadIndex()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (OpenFile() != ERR_NONE)
        return m_errCode;
    FreeIndex();
    HEADER_REC h;
    if (!ReadAt(0, &h, sizeof(h))) {
        ReportError(ERR_FREAD, "Error: Could not read header in file '%s'", m_szFullPath);
        return m_errCode;
    }
    unsigned long long fileSize = (unsigned long long)GetSize64();
    unsigned long long indexSize = (unsigned long long)h.lNumRecords * ENTRY_SIZE;
    if (h.lIndexOffset < HEADER_SIZE || h.lIndexOffset > fileSize || indexSize > kMaxRecord ||
        (indexSize > 0 && indexSize >= fileSize) || h.lIndexOffset + indexSize > fileSize) {
        ReportError(ERR_FTYPE, "Error: '%s' has invalid header", m_szFullPath);
        return m_errCode;
    }
    m_lIndexOffset = h.lIndexOffset;
    if (indexSize == 0) {
        m_bIndexLoaded = 1;
        return m_errCode;
    }
    if (!ReserveEntries(h.lNumRecords)) {
        ReportError(ERR_MEMORY, "Error: Could not allocate footer for file '%s'", m_szFullPath);
        return m_errCode;
    }
    if (!ReadAt(h.lIndexOffset, m_pIndex, (unsigned long)indexSize)) {
        FreeIndex();
        ReportError(ERR_FREAD, "Error: Could not read footer in file '%s'", m_szFullPath);
        return m_errCode;
    }
    if (ZylCrc(m_pIndex, (unsigned long)indexSize, 0) != h.lCrc) {
        FreeIndex();
        ReportError(ERR_CRC, "Error: '%s' has invalid footer", m_szFullPath);
        return m_errCode;
    }
    m_lNumRecords = h.lNumRecords;
    m_lIndexSize = (unsigned long)indexSize;
    if (!ValidIndex(h.lIndexOffset)) {
        FreeIndex();
        ReportError(ERR_FTYPE, "Error: '%s' has invalid footer", m_szFullPath);
        return m_errCode;
    }
    m_bIndexLoaded = 1;
    return m_errCode;
}

// Writes the header and the index at the end of the last record. The room for the index is
// made first and the index written before the header that names it, so that a write the
// system refuses leaves the header naming the index it named before.
ERROR_CODE CxDataFile::StoreIndex()
{
    const unsigned long end = EndOfRecords();
    const unsigned long size = m_lNumRecords * ENTRY_SIZE;
    unsigned long long had;
    if (!Reserve((unsigned long long)end + size, had) || !WriteAt(end, m_pIndex, size) || !Flushed()) {
        ReportError(ERR_FWRITE, "Error writing footer to file '%s'", m_szFullPath);
        return m_errCode;
    }
    HEADER_REC h;
    h.lNumRecords = m_lNumRecords;
    h.lIndexOffset = end;
    h.lFlags = m_lFlags;
    h.lCrc = size ? ZylCrc(m_pIndex, size, 0) : 0;
    if (!WriteAt(0, &h, sizeof(h)) || !Flushed()) {
        ReportError(ERR_FWRITE, "Error writing header to file '%s'", m_szFullPath);
        return m_errCode;
    }
    m_lIndexOffset = end;
    m_lIndexSize = size;
    m_bDirty = 0;
    return m_errCode;
}

ERROR_CODE CxDataFile::WriteIndex()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    ERROR_CODE refused;
    if (!ReadyToWrite(1, refused))
        return refused;
    return StoreIndex();
}

// ---------------------------------------------------------------------------------------
// Records

// Unscrambles `stored` in place and unpacks it into `out` (entry.lSize bytes; may be
// `stored` itself for a record kept as is), then checks the CRC. Reports nothing.
ERROR_CODE CxDataFile::Decode(const INDEX_REC& e, unsigned char* stored, unsigned char* out) const
{
    if (e.lFlags & CXDF_REC_SCRAMBLED)
        ZylScrambleBuffer(stored, e.lStoredSize, m_szPassword);
    if (e.lFlags & CXDF_REC_PACKED) {
        std::memset(out, 0, e.lSize);
        ZylDecompress(out, e.lSize, stored, e.lStoredSize, e.nMethod);
    } else if (out != stored) {
        std::memcpy(out, stored, e.lSize);
    }
    return ZylCrc(out, e.lSize, 0) == e.lCrc ? ERR_NONE : ERR_CRC;
}

ERROR_CODE CxDataFile::ReadRecord(long index, void* buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (!ZYL_CHECK(index >= 0 && (unsigned long)index < m_lNumRecords) || !ZYL_CHECK(buffer != nullptr))
        return ERR_INVARG;
    const INDEX_REC e = m_pIndex[index];
    if (!ZYL_CHECK(e.lStoredSize != NOT_WRITTEN))
        return ERR_INVARG;
    if (OpenFile() != ERR_NONE)
        return m_errCode;
    unsigned char* out = (unsigned char*)buffer;
    unsigned char* stored = out;
    std::unique_ptr<unsigned char[]> scratch;
    if (e.lFlags & CXDF_REC_PACKED) {
        scratch.reset(ZYL_NEW unsigned char[e.lStoredSize]);
        if (!scratch) {
            ReportError(ERR_MEMORY, "Could not allocate %ld bytes to read record %ld", (long)e.lStoredSize, index);
            return m_errCode;
        }
        stored = scratch.get();
    }
    if (!ReadAt(e.lOffset, stored, e.lStoredSize)) {
        ReportError(ERR_FREAD, "Error reading record %ld in file '%s'", index, m_szFullPath);
        return m_errCode;
    }
    ERROR_CODE code = Decode(e, stored, out);
    scratch.reset();
    if (code == ERR_CRC)
        ReportError(ERR_CRC, "Record %ld in file '%s' failed CRC (Encryption password may be wrong)", index,
                    m_szFullPath);
    return m_errCode;
}

ERROR_CODE CxDataFile::WriteRecord(long index, const void* data, long size, int bWriteIndex,
                                   unsigned long id, unsigned char method)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (!ZYL_CHECK(index >= 0 && (unsigned long)index < m_lNumRecords))
        return ERR_INVARG;
    INDEX_REC& e = m_pIndex[index];
    if (size == -1)
        size = (long)e.lSize;
    if (!ZYL_CHECK(data != nullptr && size > 0))
        return ERR_INVARG;
    ERROR_CODE refused;
    if (!ReadyToWrite(0, refused))
        return refused;

    Encoded enc;
    if (!Encode(enc, (const unsigned char*)data, (unsigned long)size, method, (m_lFlags & CXDF_CODECALL) != 0,
                (m_lFlags & CXDF_SCRAMBLE) != 0, m_szPassword)) {
        ReportError(ERR_MEMORY, "Could not allocate %ld bytes to write record %ld", size, index);
        return m_errCode;
    }

    const unsigned long offset = e.lOffset;
    const unsigned long oldStored = e.lStoredSize;
    const unsigned long endAll = EndOfRecords();
    // The index that will be written behind the records (now, or when the file is closed).
    const unsigned long long indexBytes = (unsigned long long)m_lNumRecords * ENTRY_SIZE;
    unsigned long long had;
    if (oldStored == NOT_WRITTEN || enc.length <= oldStored) {
        // In place; a shorter record pulls the records behind it down.
        if (oldStored == NOT_WRITTEN && (unsigned long long)offset + enc.length > 0xFFFFFFFFULL) {
            ReportError(ERR_SPACE, "Error writing record");
            return m_errCode;
        }
        unsigned long behind = 0, shrink = 0;
        std::unique_ptr<unsigned char[]> moveBuf;
        unsigned long moveSize = 0;
        if (oldStored != NOT_WRITTEN && enc.length < oldStored) {
            shrink = oldStored - enc.length;
            behind = endAll - (offset + oldStored);
            if (behind) {
                moveSize = behind < MOVE_CHUNK ? behind : (unsigned long)MOVE_CHUNK;
                moveBuf.reset(ZYL_NEW unsigned char[moveSize]);
                if (!moveBuf) {
                    ReportError(ERR_MEMORY, "%s", "");
                    return m_errCode;
                }
            }
        }
        // A new record goes behind the last one (over an index stored there): the part of it
        // that lies past the end of the file is written as the file is made longer.
        const unsigned long long newEnd =
            oldStored == NOT_WRITTEN ? (unsigned long long)offset + enc.length : (unsigned long long)endAll - shrink;
        if (!Reserve(newEnd + indexBytes, had, offset, enc.bytes, enc.length)) {
            ReportError(ERR_FWRITE, "Error writing record");
            return m_errCode;
        }
        m_bDirty = 1;
        const unsigned long inFile = had <= offset ? 0
                                     : had - offset < enc.length ? (unsigned long)(had - offset)
                                                                 : enc.length;
        if (!WriteAt(offset, enc.bytes, inFile)) {
            ReportError(ERR_FWRITE, "Error writing record");
            return m_errCode;
        }
        if (shrink) {
            int ok = MoveBytes(offset + oldStored, offset + enc.length, behind, moveBuf.get(), moveSize);
            moveBuf.reset();
            if (!ok) {
                ReportError(ERR_FWRITE, "Error writing record");
            } else {
                for (unsigned long k = (unsigned long)index + 1; k < m_lNumRecords; ++k)
                    m_pIndex[k].lOffset -= shrink;
            }
        }
    } else {
        // Longer: everything behind the record moves up first, into room the file has
        // been given beforehand.
        unsigned long delta = enc.length - oldStored;
        unsigned long behind = endAll - (offset + oldStored);
        if ((unsigned long long)endAll + delta > 0xFFFFFFFFULL) {
            ReportError(ERR_SPACE, "Error writing record");
            return m_errCode;
        }
        std::unique_ptr<unsigned char[]> moveBuf;
        unsigned long moveSize = 0;
        if (behind) {
            moveSize = behind < MOVE_CHUNK ? behind : (unsigned long)MOVE_CHUNK;
            moveBuf.reset(ZYL_NEW unsigned char[moveSize]);
            if (!moveBuf) {
                ReportError(ERR_MEMORY, "Unable to allocate %ld bytes to expand record size in WriteRecord()",
                            (long)behind);
                return m_errCode;
            }
        }
        if (!Reserve((unsigned long long)endAll + delta + indexBytes, had)) {
            ReportError(ERR_FWRITE, "Error writing record");
            return m_errCode;
        }
        m_bDirty = 1;
        if (behind) {
            int ok = MoveBytes(offset + oldStored, offset + oldStored + delta, behind, moveBuf.get(), moveSize);
            moveBuf.reset();
            if (!ok) {
                ReportError(ERR_FWRITE, "Error writing record");
                return m_errCode;
            }
            for (unsigned long k = (unsigned long)index + 1; k < m_lNumRecords; ++k)
                m_pIndex[k].lOffset += delta;
        }
        if (!WriteAt(offset, enc.bytes, enc.length)) {
            ReportError(ERR_FWRITE, "Error writing record");
            return m_errCode;
        }
    }
    if (!m_errCode && !Flushed())
        ReportError(ERR_FWRITE, "Error writing record");
    if (m_errCode)
        return m_errCode;
    if (id != KEEP_ID)
        e.lId = id;
    e.lFlags = enc.flags;
    e.lStoredSize = enc.length;
    e.lSize = (unsigned long)size;
    e.lCrc = ZylCrc(data, (unsigned long)size, 0);
    e.nMethod = enc.method;
    e.aZero[0] = e.aZero[1] = e.aZero[2] = 0;
    if (bWriteIndex)
        WriteIndex();
    return m_errCode;
}

ERROR_CODE CxDataFile::AddRecord(const void* data, long size, int bWriteIndex, unsigned long id,
                                 unsigned char method)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (!ZYL_CHECK(data != nullptr && size > 0))
        return ERR_INVARG;
    ERROR_CODE refused;
    if (!ReadyToWrite(1, refused))
        return refused;
    if (!ReserveEntries(m_lNumRecords + 1)) {
        ReportError(ERR_MEMORY, "Could not allocate a data file header");
        return m_errCode;
    }
    INDEX_REC& e = m_pIndex[m_lNumRecords];
    std::memset(&e, 0, sizeof(e));
    e.lOffset = EndOfRecords();
    e.lStoredSize = NOT_WRITTEN;
    ++m_lNumRecords;
    m_lIndexSize = m_lNumRecords * ENTRY_SIZE;
    WriteRecord((long)m_lNumRecords - 1, data, size, bWriteIndex, id, method);
    if (m_pIndex[m_lNumRecords - 1].lStoredSize == NOT_WRITTEN) {
        // Not written: the entry goes again, so that the index only names stored records.
        --m_lNumRecords;
        m_lIndexSize = m_lNumRecords * ENTRY_SIZE;
    }
    return m_errCode;
}

ERROR_CODE CxDataFile::DeleteRecord(long index, int bWriteIndex)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (!ZYL_CHECK(index >= 0 && (unsigned long)index < m_lNumRecords))
        return ERR_INVARG;
    ERROR_CODE refused;
    if (!ReadyToWrite(0, refused))
        return refused;

    // Buffers for the records behind: their stored bytes, unpacked, and packed anew.
    unsigned long maxStored = 0, maxSize = 0;
    for (unsigned long k = (unsigned long)index + 1; k < m_lNumRecords; ++k) {
        if (m_pIndex[k].lStoredSize > maxStored)
            maxStored = m_pIndex[k].lStoredSize;
        if (m_pIndex[k].lSize > maxSize)
            maxSize = m_pIndex[k].lSize;
    }
    std::unique_ptr<unsigned char[]> storedOwner, plainOwner;
    if (maxStored) {
        storedOwner.reset(ZYL_NEW unsigned char[maxStored]);
        plainOwner.reset(ZYL_NEW unsigned char[maxSize]);
        if (!storedOwner || !plainOwner) {
            ReportError(ERR_MEMORY, "%s", "");
            return m_errCode;
        }
    }
    unsigned char* stored = storedOwner.get();
    unsigned char* plain = plainOwner.get();
    // The records only move down and the index loses an entry: the file is long enough as
    // it is (a file somehow shorter is made long enough before anything moves).
    const unsigned long oldEnd = EndOfRecords();
    unsigned long long had;
    if (!Reserve((unsigned long long)oldEnd + (m_lNumRecords - 1) * (unsigned long long)ENTRY_SIZE, had)) {
        ReportError(ERR_FWRITE, "Error writing record");
        return m_errCode;
    }
    m_bDirty = 1;

    // Each record behind is placed right behind its predecessor, packed anew with LZW. It is
    // kept as it was stored when it cannot be unpacked, or when its new form would reach
    // into a record not yet moved or past the old end of the records.
    unsigned long writePos = m_pIndex[index].lOffset;
    for (unsigned long k = (unsigned long)index + 1; k < m_lNumRecords; ++k) {
        INDEX_REC& f = m_pIndex[k];
        if (!ReadAt(f.lOffset, stored, f.lStoredSize)) {
            ReportError(ERR_FREAD, "Error reading record %ld in file '%s'", (long)k, m_szFullPath);
            break;
        }
        const unsigned long long room = (k + 1 < m_lNumRecords ? m_pIndex[k + 1].lOffset : oldEnd) - writePos;
        int placed = 0;
        if (Decode(f, stored, plain) == ERR_NONE) {
            Encoded enc;
            if (Encode(enc, plain, f.lSize, COMPRESS_LZW, 0, (m_lFlags & CXDF_SCRAMBLE) != 0, m_szPassword) &&
                enc.length <= room) {
                if (!WriteAt(writePos, enc.bytes, enc.length)) {
                    ReportError(ERR_FWRITE, "Error writing record");
                    break;
                }
                f.lOffset = writePos;
                f.lStoredSize = enc.length;
                f.lFlags = enc.flags;
                f.nMethod = enc.method;
                placed = 1;
            }
        }
        if (!placed) {
            if (f.lFlags & CXDF_REC_SCRAMBLED)
                ZylScrambleBuffer(stored, f.lStoredSize, m_szPassword);   // back to the stored bytes
            if (writePos != f.lOffset && !WriteAt(writePos, stored, f.lStoredSize)) {
                ReportError(ERR_FWRITE, "Error writing record");
                break;
            }
            f.lOffset = writePos;
        }
        writePos = f.lOffset + f.lStoredSize;
    }
    storedOwner.reset();
    plainOwner.reset();
    if (!m_errCode && !Flushed())
        ReportError(ERR_FWRITE, "Error writing record");

    std::memmove(m_pIndex + index, m_pIndex + index + 1, (m_lNumRecords - (unsigned long)index - 1) * sizeof(INDEX_REC));
    --m_lNumRecords;
    m_lIndexSize = m_lNumRecords * ENTRY_SIZE;
    if (bWriteIndex && !m_errCode)
        WriteIndex();
    return m_errCode;
}

ERROR_CODE CxDataFile::VerifyRecord(long index)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (!ZYL_CHECK(index >= 0 && (unsigned long)index < m_lNumRecords))
        return ERR_INVARG;
    std::unique_ptr<unsigned char[]> scratch(ZYL_NEW unsigned char[m_pIndex[index].lSize ? m_pIndex[index].lSize : 1]);
    if (!scratch) {
        ReportError(ERR_MEMORY, "%s", "");
        return m_errCode;
    }
    ReadRecord(index, scratch.get());
    return m_errCode;
}

ERROR_CODE CxDataFile::VerifyAll()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    for (unsigned long i = 0; i < m_lNumRecords && !m_errCode; ++i)
        VerifyRecord((long)i);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Lookups and small operations

long CxDataFile::FindRecord(unsigned long id)
{
    ZYL_VALIDATE_RET(-1);
    if (m_errCode)
        return -1;
    for (unsigned long i = 0; i < m_lNumRecords; ++i)
        if (m_pIndex[i].lId == id)
            return (long)i;
    return -1;
}

long CxDataFile::GetRecordSize(long index)
{
    ZYL_VALIDATE_RET(-1);
    if (m_errCode)
        return -1;
    if (!ZYL_CHECK(index >= 0 && (unsigned long)index < m_lNumRecords))
        return -1;
    return (long)m_pIndex[index].lSize;
}

long CxDataFile::GetMaxRecordSize()
{
    ZYL_VALIDATE_RET(-1);
    if (m_errCode)
        return -1;
    long best = -1;
    for (unsigned long i = 0; i < m_lNumRecords; ++i)
        if ((long)m_pIndex[i].lSize > best)
            best = (long)m_pIndex[i].lSize;
    return best;
}

long CxDataFile::GetNumRecords()
{
    ZYL_VALIDATE_RET(0);
    return (long)m_lNumRecords;
}

const INDEX_REC* CxDataFile::GetIndexEntry(long index) const
{
    if (index < 0 || (unsigned long)index >= m_lNumRecords)
        return nullptr;
    return &m_pIndex[index];
}

void CxDataFile::SetPassword(const char* password)
{
    ZYL_VALIDATE_VOID();
    if (password && !ZYL_CHECK(std::strlen(password) < MAX_PASSWORD))
        return;
    std::memset(m_szPassword, 0, sizeof(m_szPassword));
    if (password)
        std::strcpy(m_szPassword, password);
}

ERROR_CODE CxDataFile::Truncate()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    ERROR_CODE refused;
    if (!ReadyToWrite(1, refused))
        return refused;
    // The index goes behind the last record before the file is cut there: a cut file always
    // holds the index that describes it.
    if (StoreIndex() != ERR_NONE)
        return m_errCode;
    const unsigned long end = EndOfRecords();
    if (_fseeki64(m_pFile, (long long)end, SEEK_SET) == 0) {
        SetLength(end + (m_lIndexSize ? m_lIndexSize : 1));
    }
    return m_errCode;
}

ERROR_CODE CxDataFile::Rewind()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return Seek(0);
}

// ---------------------------------------------------------------------------------------
// Byte order

unsigned long ZylReadBigEndian32(const unsigned char* bytes)
{
    if (!ZYL_CHECK(bytes != nullptr))
        return 0;
    return ZylGetBeU32(bytes);
}

void ZylSwapHeaderRec(HEADER_REC* header)
{
    if (!ZYL_CHECK(header != nullptr))
        return;
    header->lNumRecords = Swap32(header->lNumRecords);
    header->lIndexOffset = Swap32(header->lIndexOffset);
    header->lFlags = Swap32(header->lFlags);
    header->lCrc = Swap32(header->lCrc);
}

void ZylSwapIndexRecs(INDEX_REC* entries, unsigned long count)
{
    if (!ZYL_CHECK(entries != nullptr || count == 0))
        return;
    for (unsigned long i = 0; i < count; ++i) {
        INDEX_REC& e = entries[i];
        e.lId = Swap32(e.lId);
        e.lFlags = Swap32(e.lFlags);
        e.lOffset = Swap32(e.lOffset);
        e.lStoredSize = Swap32(e.lStoredSize);
        e.lSize = Swap32(e.lSize);
        e.lCrc = Swap32(e.lCrc);
    }
}
