// Tracked memory: every allocation of the library and the program goes through here.
//
// Each block is recorded in a table of 40000 entries with the requesting file and line,
// carries guard words around the caller's bytes, is filled with 0xCC when new (or zeros on
// request) and with 0xDD when released. Blocks still in use at shut-down are reported.
//
// Layout of a block as the caller sees it: the entry number (4 bytes, little-endian) at
// p - 6, guard word 0x1234 at p - 2, the caller's bytes, guard word 0x5678 after them.
// Padding in front of the entry number keeps the caller's pointer aligned for any type.
#ifndef ZYLMEM_H
#define ZYLMEM_H

#include <cstddef>

enum : unsigned long {
    ZYL_MEM_TABLE_SIZE = 40000,
    ZYL_MEM_GUARD_HEAD = 0x1234,
    ZYL_MEM_GUARD_TAIL = 0x5678,
};

// One block table entry.
struct ZYL_MEMBLOCK {
    void* pBlock;          // the block as the system allocator returned it (null: free entry)
    void* pUser;           // the caller's pointer
    unsigned long lSize;   // bytes the caller asked for
    const char* pszFile;   // requesting source file
    unsigned long nLine;   // requesting line
    unsigned short nState; // 0 free, 1 in use, 2 in use and marked at start-up
    unsigned short nAlign; // alignment of the caller's pointer
};

void* ZylAlloc(unsigned long size, const char* file, long line, int zeroFill);
// The same for a size_t request: a size that does not fit the block table's 32 bits fails.
void* ZylAllocSized(size_t size, const char* file, long line, int zeroFill);
// Allocation with an alignment above the default (for the aligned operator new).
void* ZylAllocAligned(size_t size, size_t align, const char* file, long line, int zeroFill);
void ZylFree(void* p, const char* file, long line);
void* ZylRealloc(void* p, unsigned long size, const char* file, long line);

void MarkMemBlocks();
void VerifyAllBlocksDeleted();

int ZylIsValidBlock(void* p);
ZYL_MEMBLOCK* ZylFindMemBlock(void* p);
int ZylCheckBlock(void* p);          // true when both guard words are intact
int ZylCheckAllBlocks();             // the number of damaged or overlapping blocks found
void ZylDumpMemBlocks();
void ZylCompactMemBlocks();

long ZylGetAllocatedBytes();
long ZylGetAllocatedMemory();
long ZylGetPeakBytes();
long ZylGetFreeSlotHint();
long ZylGetHighestSlot();
long ZylGetUsedBlocks();
long ZylGetPeakUsedBlocks();

unsigned long ZylGetAvailPhysMem();
unsigned long ZylGetAvailVirtualMem();

void ZylFill16(unsigned short* dest, unsigned short value, long count);
void ZylFill32(unsigned long* dest, unsigned long value, long count);
void ZylFastMemCopy(void* dest, const void* src, unsigned long count);

// Seams for tests and for the cache.
// The system allocator used for blocks (malloc by default; a replacement must hand out
// memory that free() releases, or fail); null restores the default.
typedef void* (*ZYLSYSALLOC)(size_t);
void ZylSetSystemAllocator(ZYLSYSALLOC fn);
// Called with the whole block size after a failed system allocation, before the one retry.
// The purgeable-object cache installs CxCachedObject::Optimize here.
typedef void (*ZYLPURGEFUNC)(unsigned long bytes);
void ZylSetPurgeHandler(ZYLPURGEFUNC fn);
ZYLPURGEFUNC ZylGetPurgeHandler();
// The table entry at a position, for inspection.
const ZYL_MEMBLOCK* ZylGetMemBlockEntry(long index);

// Scratch memory owned by one scope: `count` elements of T from the tracked allocator,
// freed on every way out of the scope (an early return or an exception), and a block that
// could not be had is never handed to ZylFree. Release() gives the block up to the caller.
template <class T>
class ZylScratch {
public:
    ZylScratch() : m_p(nullptr) {}
    ZylScratch(size_t count, const char* file, long line, int zeroFill = 0) : m_p(nullptr)
    {
        Alloc(count, file, line, zeroFill);
    }
    ~ZylScratch() { Reset(); }

    // Frees what is held and allocates anew; null when the memory cannot be had.
    T* Alloc(size_t count, const char* file, long line, int zeroFill = 0)
    {
        Reset();
        if (count && count <= (size_t)-1 / sizeof(T))
            m_p = static_cast<T*>(ZylAllocSized(count * sizeof(T), file, line, zeroFill));
        return m_p;
    }
    void Reset()
    {
        if (m_p)
            ZylFree(m_p, __FILE__, __LINE__);
        m_p = nullptr;
    }
    T* Release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* Get() const { return m_p; }
    operator T*() const { return m_p; }

private:
    ZylScratch(const ZylScratch&) = delete;
    ZylScratch& operator=(const ZylScratch&) = delete;
    T* m_p;
};

#endif
