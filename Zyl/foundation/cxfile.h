// CxFile: one buffered stream on the C runtime with open flags, chunked reads and
// writes, seeking and optional I/O tracing (ShowIO at DebugLevel 4); LoadFile reads a
// whole file into a CxFileBuffer.
#ifndef CXFILE_H
#define CXFILE_H

#include <cstdio>

#include "cxobject.h"
#include "cxerror.h"
#include "zylfile.h"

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
    char m_szFullPath[ZYL_PATH_MAX];   // set by Open and Create; empty until then
    FILE* m_pFile;                     // null while closed
    unsigned long m_lFlags;            // CXF_DEFAULT until an open or create
};

// Reads the whole file `name` into `buffer` and returns `buffer`. Judge the outcome by
// buffer.ErrorOccurred(): an open, allocation or read failure is recorded there.
CxFileBuffer& LoadFile(const char* name, CxFileBuffer& buffer);

#endif
