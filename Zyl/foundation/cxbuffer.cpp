#include "cxbuffer.h"
#include "zylcore.h"
#include "cxdbgopt.h"

// The pool of temporary buffers: free blocks of g_lTempBufferSize bytes each. Built
// before the program's own globals.
CxStack<unsigned char*> g_cTempBufferPool __attribute__((init_priority(200)));
unsigned long g_lTempBufferSize = 0;

namespace {

// Destroyed just before the pool: the blocks still in it are released at exit.
struct PoolRelease {
    ~PoolRelease() { CxTempBuffer::FreePool(); }
} s_cPoolRelease __attribute__((init_priority(200)));

// The size the tracked allocator holds for a block (0 when it is not a tracked block).
unsigned long TrackedSize(void* p)
{
    const ZYL_MEMBLOCK* block = p ? ZylFindMemBlock(p) : nullptr;
    return block ? block->lSize : 0;
}

} // namespace

// ---- CxBuffer ----------------------------------------------------------------------------

CxBuffer::CxBuffer() : m_pBuffer(nullptr), m_lBufSize(0), m_bPrivate(0) {}

CxBuffer::CxBuffer(unsigned long size) : CxBuffer()
{
    Alloc(size);
}

CxBuffer::CxBuffer(unsigned char* memory, unsigned long size, int bPrivate) : CxBuffer()
{
    if (!ZYL_CHECK(size <= MAX_SIZE))
        return;
    m_pBuffer = memory;
    m_lBufSize = memory ? size : 0;
    m_bPrivate = bPrivate ? 1 : 0;
}

CxBuffer::~CxBuffer()
{
    Free();
}

bool CxBuffer::StartAlloc(unsigned long size)
{
    if (ErrorOccurred() || size == m_lBufSize)
        return false;
    Free();
    ZYL_ASSERT(m_pBuffer == nullptr);
    return size != 0;
}

ERROR_CODE CxBuffer::Alloc(unsigned long size)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!StartAlloc(size))
        return m_errCode;
    unsigned char* p = size <= MAX_SIZE ? (unsigned char*)ZylAlloc(size, __FILE__, __LINE__, 0) : nullptr;
    if (!p) {
        // Printed unsigned: a size that was too large reads as itself, not as a negative number.
        ReportError(ERR_MEMORY, "Could not allocate %lu bytes for a CxBuffer object", size);
        return m_errCode;
    }
    m_pBuffer = p;
    m_lBufSize = size;
    m_bPrivate = 0;
    return m_errCode;
}

void CxBuffer::Free()
{
    ZYL_VALIDATE_VOID();
    if (m_pBuffer && !m_bPrivate)
        ZylFree(m_pBuffer, __FILE__, __LINE__);
    m_pBuffer = nullptr;
    m_lBufSize = 0;
}

unsigned char* CxBuffer::GetBuffer()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pBuffer;
}

const unsigned char* CxBuffer::GetBuffer() const
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pBuffer;
}

unsigned long CxBuffer::GetSize() const
{
    ZYL_VALIDATE_RET(0);
    return m_lBufSize;
}

// ---- CxFileBuffer ------------------------------------------------------------------------

CxFileBuffer::CxFileBuffer() {}

CxFileBuffer::~CxFileBuffer() {}

void CxFileBuffer::SetFileName(const CxString& name)
{
    ZYL_VALIDATE_VOID();
    m_cFileName = name;
}

void CxFileBuffer::SetFileName(const char* name)
{
    ZYL_VALIDATE_VOID();
    m_cFileName = name;
}

// ---- CxTempBuffer ------------------------------------------------------------------------

CxTempBuffer::CxTempBuffer() : m_bOwnAlloc(0) {}

CxTempBuffer::CxTempBuffer(unsigned long size) : m_bOwnAlloc(0)
{
    Alloc(size);
}

CxTempBuffer::~CxTempBuffer()
{
    Free();
}

ERROR_CODE CxTempBuffer::Alloc(unsigned long size)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!StartAlloc(size))
        return m_errCode;
    if (size > g_lTempBufferSize) {
        ZYL_LOG_WARNING("CxTempBuffer() - Buffer is too large.");
    } else if (!g_cTempBufferPool.IsEmpty()) {
        m_pBuffer = g_cTempBufferPool.Pop();
        if (m_pBuffer) {
            m_lBufSize = size;
            m_bOwnAlloc = 0;
            return m_errCode;
        }
    }
    CxBuffer::Alloc(size);
    m_bOwnAlloc = m_pBuffer ? 1 : 0;
    return m_errCode;
}

void CxTempBuffer::Free()
{
    ZYL_VALIDATE_VOID();
    if (m_pBuffer && !m_bPrivate) {
        // A pool block goes back only while the pool still takes blocks of its size (the
        // pool may have been set up again since); otherwise it is released.
        if (!m_bOwnAlloc && TrackedSize(m_pBuffer) == g_lTempBufferSize && g_lTempBufferSize != 0 &&
            !g_cTempBufferPool.IsFull())
            g_cTempBufferPool.Push(m_pBuffer);
        else
            ZylFree(m_pBuffer, __FILE__, __LINE__);
    }
    m_pBuffer = nullptr;
    m_lBufSize = 0;
    m_bOwnAlloc = 0;
}

int CxTempBuffer::InitPool(unsigned short count, unsigned long size)
{
    FreePool();
    g_cTempBufferPool.Create(count);
    g_lTempBufferSize = size;
    if (count > 0 && g_cTempBufferPool.GetSize() != count)
        return 1;
    for (unsigned short i = 0; i < count; ++i) {
        unsigned char* block = size ? (unsigned char*)ZylAlloc(size, __FILE__, __LINE__, 0) : nullptr;
        if (!block)
            return 1;
        g_cTempBufferPool.Push(block);
    }
    return 0;
}

int CxTempBuffer::FreePool()
{
    while (!g_cTempBufferPool.IsEmpty()) {
        unsigned char* block = g_cTempBufferPool.Pop();
        if (block)
            ZylFree(block, __FILE__, __LINE__);
    }
    return 0;
}
