// CxFile: one buffered stream on the C runtime with open flags, chunked reads and
// writes, seeking and optional I/O tracing (ShowIO at DebugLevel 4); LoadFile reads a
// whole file into a CxFileBuffer.
#ifndef CXFILE_H
#define CXFILE_H

#include <cstdio>

#include "cxobject.h"
#include "cxerror.h"
#include "zylfile.h"
#include "cxbuffer.h"
#include "zylcore.h"

class CxFileBuffer;

// Open flags. Higher bits are free for derived classes and ignored here.
enum : unsigned long {
    CXF_TEXT = 0x01,        // text mode: "t" in place of "b"
    CXF_BINARY = 0x02,      // binary mode (the default mode strings are binary)
    CXF_READONLY = 0x04,    // "rb"; writes are refused
    CXF_TRUNCATE = 0x08,    // "w" in place of "r": the file is emptied or created
    CXF_CREATE = 0x20,      // a missing file is created (as Create does) instead of failing
    CXF_DEFAULT = CXF_BINARY | CXF_READONLY,
};

class CxFile : public CxObject, public CxError {
public:
    enum : unsigned long { CHUNK_SIZE = 0x1FFFFF };

    CxFile();
    CxFile(const char* name, unsigned long flags);
    virtual ~CxFile();

    ERROR_CODE Create(const char* name, unsigned long flags);
    ERROR_CODE Open(const char* name, unsigned long flags);
    ERROR_CODE Close();

    ERROR_CODE Read(void* buffer, long count);
    ERROR_CODE Write(const void* data, long count);
    int ReadChar();                                   // the byte as a signed char, or -1
    int ReadLine(char* buffer, long size);            // 1 with a line, 0 at the end

    ERROR_CODE Seek(unsigned long position);
    long Tell();                                      // a position above 0x7FFFFFFF reads 0x7FFFFFFF
    ERROR_CODE SeekToEnd();
    ERROR_CODE SetLength(unsigned long length);
    unsigned long GetSize();                          // a size above 32 bits reads 0xFFFFFFFF
    long long GetSize64();                            // the whole size (0 when not open)
    ERROR_CODE Flush();

    int IsOpen() const { return m_pFile != nullptr; }
    const char* GetFullPath() const { return m_szFullPath; }
    unsigned long GetFlags() const { return m_lFlags; }
    FILE* GetStream() const { return m_pFile; }

protected:
    // The stream's last transfer. The C runtime needs a positioning call between a read and
    // a write on one stream; a transfer in the other direction makes one first.
    enum { IO_NONE, IO_READ, IO_WRITE };
    // Readies the stream for a transfer in `direction` at the position Tell gives; false
    // when the stream cannot be positioned there.
    bool TurnTo(int direction);

    char m_szFullPath[ZYL_PATH_MAX];   // set by Open and Create; empty until then
    FILE* m_pFile;                     // null while closed
    unsigned long m_lFlags;            // CXF_DEFAULT until an open or create
    int m_nLastIo;                     // IO_NONE right after opening or a positioning call
};

// Reads the whole file `name` into `buffer` and returns `buffer`. Judge the outcome by
// buffer.ErrorOccurred(): an open, allocation or read failure is recorded there.
CxFileBuffer& LoadFile(const char* name, CxFileBuffer& buffer);

// How a load by name treats its name and its file.
enum : unsigned long {
    ZYL_LOAD_ANY_NAME = 0x1,          // an empty name is read like any other (no precondition)
    ZYL_LOAD_EMPTY_UNREADABLE = 0x2,  // an empty file fails the load as ERR_FREAD
};

// The name form of a loader: reads the whole file `name` and hands it to the buffer form,
// `fromBuffer(buffer)`. An owner holding an error loads nothing and answers with it; an
// empty name is a failed precondition (ERR_INVARG, unless the owner holds an error); a file
// that cannot be read is reported on the owner with `failure` (one %s: the name).
template <class Owner, class FromBuffer>
ERROR_CODE ZylLoadByName(Owner& owner, const char* name, const char* failure, FromBuffer fromBuffer,
                         unsigned long flags = 0)
{
    if (!(flags & ZYL_LOAD_ANY_NAME) && !ZYL_CHECK(name != nullptr && *name))
        return owner.ErrorOccurred() ? owner.GetErrorCode() : ERR_INVARG;
    if (owner.ErrorOccurred())
        return owner.GetErrorCode();
    CxFileBuffer buffer;
    LoadFile(name, buffer);
    if (buffer.ErrorOccurred() || ((flags & ZYL_LOAD_EMPTY_UNREADABLE) && buffer.GetSize() == 0)) {
        owner.ReportError(buffer.ErrorOccurred() ? buffer.GetErrorCode() : ERR_FREAD, failure, name);
        return owner.GetErrorCode();
    }
    return fromBuffer(buffer);
}

#endif
