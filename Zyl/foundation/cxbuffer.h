// Memory buffers: CxBuffer (an owned or borrowed block of raw memory), CxFileBuffer (a
// buffer holding a whole file with its name, the input of every loader) and CxTempBuffer
// (a buffer that draws its memory from a shared pool of equal-size blocks when it can).
#ifndef CXBUFFER_H
#define CXBUFFER_H

#include "cxobject.h"
#include "cxerror.h"
#include "cxstring.h"
#include "cxstack.h"

class CxBuffer : public CxObject, public CxError {
public:
    enum : unsigned long { MAX_SIZE = 0x7FFFFFFFUL };   // sizes are 31 bits

    CxBuffer();
    explicit CxBuffer(unsigned long size);
    // Wraps `memory` of `size` bytes; `bPrivate` non-zero marks it borrowed (never freed
    // by the buffer). Owned memory must come from the tracked allocator.
    CxBuffer(unsigned char* memory, unsigned long size, int bPrivate);
    virtual ~CxBuffer();

    // Gives the buffer `size` bytes (not cleared). Nothing when an error is recorded or
    // the size is unchanged; ERR_MEMORY with the buffer left empty when it fails.
    virtual ERROR_CODE Alloc(unsigned long size);
    // Releases owned memory; the buffer is then empty (the borrowed bit keeps its value).
    virtual void Free();
    virtual unsigned char* GetBuffer();
    virtual const unsigned char* GetBuffer() const;
    virtual unsigned long GetSize() const;

    int IsPrivate() const { return m_bPrivate; }

protected:
    // The common start of Alloc: false when there is nothing to allocate (an error is
    // recorded, the size is unchanged, or the new size is 0 after the old memory went).
    bool StartAlloc(unsigned long size);

    unsigned char* m_pBuffer;          // null when empty
    unsigned long m_lBufSize : 31;     // size in bytes
    unsigned long m_bPrivate : 1;      // borrowed: never freed by the buffer
};

class CxFileBuffer : public CxBuffer {
public:
    CxFileBuffer();
    virtual ~CxFileBuffer();

    void SetFileName(const CxString& name);
    void SetFileName(const char* name);
    const CxString& GetFileName() const { return m_cFileName; }

protected:
    CxString m_cFileName;
};

class CxTempBuffer : public CxBuffer {
public:
    CxTempBuffer();
    explicit CxTempBuffer(unsigned long size);
    virtual ~CxTempBuffer();

    // A pool block when `size` fits the pool's block size and one is free; otherwise
    // memory of its own (with the warning "CxTempBuffer() - Buffer is too large." when
    // `size` is above the block size).
    virtual ERROR_CODE Alloc(unsigned long size);
    // A pool block goes back to the pool, own memory is freed.
    virtual void Free();

    int IsOwnAllocation() const { return m_bOwnAlloc; }

    // Sets up the pool with `count` blocks of `size` bytes (any blocks left in it are
    // released first). 1 as soon as an allocation fails (the blocks made so far stay).
    static int InitPool(unsigned short count, unsigned long size);
    // Releases every block in the pool; 0.
    static int FreePool();

protected:
    int m_bOwnAlloc;   // the memory came from CxBuffer::Alloc, not from the pool
};

extern CxStack<unsigned char*> g_cTempBufferPool;
extern unsigned long g_lTempBufferSize;

#endif
