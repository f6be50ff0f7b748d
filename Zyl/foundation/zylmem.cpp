/*
 * Hands out heap blocks and keeps a fixed table entry for each, so that leaks, damage and overlaps
 * can be reported. The operators at the end and the ZylAlloc family meet in AllocBlock, which
 * picks an entry under the lock, lays out the block and writes the entry's number in front of the
 * caller's bytes. ZylFree and the checks go back from a pointer to its entry through
 * ZylFindMemBlock, which reads that number first. The counters and search hints describe the table
 * and must change together with it, under TableLock.
 */
#include "zylmem.h"
#include "zylwin.h"
#include "zyldebug.h"
#include "zylbytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Static zero initialisation makes nState 0 in each entry, so the table works for allocations made
// by constructors that run before main.
ZYL_MEMBLOCK g_aBlocks[ZYL_MEM_TABLE_SIZE];
long g_lTotalBytes = 0;
long g_lPeakBytes = 0;
long g_lUsedBlocks = 0;
long g_lPeakUsedBlocks = 0;
// Upper bound for the table walks: no entry above it is in use. ZylFree does not lower it; only
// ZylCompactMemBlocks does.
long g_lHighestSlot = 0;
// The entry freed last, tried first by ChooseEntry. It is only a hint and may name an entry in
// use, so nState is tested before it is taken.
long g_lFreeSlotHint = 0;
// Every entry below this one is in use: the search for the first free entry starts here, so
// a nearly full table is not walked from entry 0 at every allocation.
long g_lLowestFree = 0;

ZYLSYSALLOC g_pfnSysAlloc = nullptr;
ZYLPURGEFUNC g_pfnPurge = nullptr;

// At least 8, so the six bytes before the caller's pointer fit in the gap that rounding up leaves.
const size_t kDefaultAlign = alignof(std::max_align_t) < 8 ? 8 : alignof(std::max_align_t);

// The table is shared by every thread that allocates (the C++ runtime allocates on any
// thread); a recursive spin lock keeps it whole. Messages may be logged while it is held.
volatile LONG g_lockOwner = 0;
long g_lockDepth = 0;

// Scoped lock that the owning thread may take again: ZylFree holds it while ZylFindMemBlock takes
// it too. The depth is touched only by the owner, and the outermost destructor gives the lock up.
struct TableLock {
    TableLock()
    {
        LONG self = (LONG)GetCurrentThreadId();
        // This test needs no interlocked read: only this thread ever stores its own id, so a match
        // means it already holds the lock. Zero can mean "no owner" because no Windows thread has
        // that id.
        if (g_lockOwner == self) {
            ++g_lockDepth;
            return;
        }
        while (InterlockedCompareExchange(&g_lockOwner, self, 0) != 0)
            SwitchToThread();
        g_lockDepth = 1;
    }
    ~TableLock()
    {
        if (--g_lockDepth == 0)
            InterlockedExchange(&g_lockOwner, 0);
    }
};

inline long EntryIndexOf(const ZYL_MEMBLOCK* e) { return (long)(e - g_aBlocks); }

// Runs with the table lock held, so a replacement allocator must not wait for another thread that
// allocates.
void* SysAlloc(size_t n) { return g_pfnSysAlloc ? g_pfnSysAlloc(n) : std::malloc(n); }

inline unsigned char* UserOf(const ZYL_MEMBLOCK& e) { return (unsigned char*)e.pUser; }

// The caller's pointer is a multiple of 8 or more, so p - 6 is never a multiple of 4; the number
// goes through the byte helpers instead of a direct 32-bit access.
inline unsigned long ReadEntryNumber(const unsigned char* user) { return ZylGetU32(user - 6); }

inline void WriteEntryNumber(unsigned char* user, unsigned long n) { ZylPutU32(user - 6, n); }

inline unsigned short ReadWord(const unsigned char* at) { return (unsigned short)ZylGetU16(at); }

inline void WriteWord(unsigned char* at, unsigned short w) { ZylPutU16(at, w); }

// Bytes the system allocator is asked for: padding, entry number, head guard, the caller's
// bytes and the tail guard. Zero when the request cannot be represented.
size_t BlockBytes(size_t size, size_t align)
{
    // Six bytes go in front, two behind, and rounding up skips at most align - 1, so 8 + align
    // always suffices. With 100 bytes at alignment 16 the total is 124.
    const size_t extra = 8 + align;
    if (size > 0xFFFFFFFFUL || size > SIZE_MAX - extra)
        return 0;
    return size + extra;
}

// Tries the last freed entry, then the one above the highest used, and only then walks the table.
// Returns -1 when it is full. The entry is not reserved: the caller must hold the lock until it
// sets nState.
long ChooseEntry()
{
    if (g_lFreeSlotHint >= 0 && g_lFreeSlotHint < (long)ZYL_MEM_TABLE_SIZE &&
        g_aBlocks[g_lFreeSlotHint].nState == 0)
        return g_lFreeSlotHint;
    long next = g_lHighestSlot + 1;
    if (next < (long)ZYL_MEM_TABLE_SIZE && g_aBlocks[next].nState == 0)
        return next;
    for (long i = g_lLowestFree; i < (long)ZYL_MEM_TABLE_SIZE; ++i) {
        if (g_aBlocks[i].nState == 0) {
            g_lLowestFree = i;
            return i;
        }
    }
    // Remembering that the table is full makes the next search end at once, until ZylFree lowers
    // the mark again.
    g_lLowestFree = (long)ZYL_MEM_TABLE_SIZE;
    return -1;
}

// Makes at most two attempts, with the purge handler run between them. The file string is stored
// by pointer, so it must stay valid as long as the block is in the table.
void* AllocBlock(size_t size, size_t align, const char* file, long line, int zeroFill)
{
    if (!ZYL_CHECK(file != nullptr) || !ZYL_CHECK(size != 0))
        return nullptr;
    const size_t total = BlockBytes(size, align);
    if (total == 0) {
        // The logged size is capped at the largest 32-bit long, so a huge request is not printed
        // as a negative number.
        ZYL_LOG_ERROR("Could not allocate %ld bytes, file %s, line %d", (long)std::min<size_t>(size, 0x7FFFFFFF), file, (int)line);
        return nullptr;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        unsigned char* sys = nullptr;
        long entry;
        {
            TableLock lock;
            entry = ChooseEntry();
            if (!ZYL_CHECK(entry >= 0))
                return nullptr;                 // the table is full: fail, never overrun it
            sys = (unsigned char*)SysAlloc(total);
            if (sys) {
                // The fill covers the whole block, so it must come before the entry number and the
                // guards are written.
                std::memset(sys, zeroFill ? 0 : 0xCC, total);
                // Leaves room for the six bytes, then rounds up; the mask works only for a power
                // of two. With alignment 16 and a block at 0x1000, 0x1015 is masked to 0x1010; 100
                // caller bytes and the tail guard then end at offset 118 of 124.
                uintptr_t u = ((uintptr_t)sys + 6 + align - 1) & ~(uintptr_t)(align - 1);
                unsigned char* user = (unsigned char*)u;
                ZYL_MEMBLOCK& e = g_aBlocks[entry];
                e.pBlock = sys;
                e.pUser = user;
                e.lSize = (unsigned long)size;
                e.pszFile = file;
                e.nLine = (unsigned long)line;
                e.nState = 1;
                e.nAlign = (unsigned short)align;
                if (entry > g_lHighestSlot)
                    g_lHighestSlot = entry;
                g_lTotalBytes += (long)size;
                if (g_lTotalBytes > g_lPeakBytes)
                    g_lPeakBytes = g_lTotalBytes;
                if (++g_lUsedBlocks > g_lPeakUsedBlocks)
                    g_lPeakUsedBlocks = g_lUsedBlocks;
                WriteEntryNumber(user, (unsigned long)entry);
                WriteWord(user - 2, ZYL_MEM_GUARD_HEAD);
                WriteWord(user + size, ZYL_MEM_GUARD_TAIL);
                return user;
            }
        }
        // The lock is released by now, so other threads can use the table while the handler frees
        // memory. The entry chosen before may be taken meanwhile, which is why the second pass
        // chooses again.
        if (attempt == 0 && g_pfnPurge)
            g_pfnPurge((unsigned long)std::min<size_t>(total, 0xFFFFFFFFUL));
    }
    ZYL_LOG_ERROR("Could not allocate %ld bytes, file %s, line %d", (long)size, file, (int)line);
    return nullptr;
}


} // namespace

// The strict form: a zero size or a null file fails the checks in AllocBlock and gives null.
void* ZylAlloc(unsigned long size, const char* file, long line, int zeroFill)
{
    return AllocBlock(size, kDefaultAlign, file, line, zeroFill);
}

void* ZylAllocSized(size_t size, const char* file, long line, int zeroFill)
{
    // A zero size becomes one byte, because operator new must return a distinct non-null pointer
    // even for an empty request.
    return AllocBlock(size ? size : 1, kDefaultAlign, file ? file : "", line, zeroFill);
}

void* ZylAllocAligned(size_t size, size_t align, const char* file, long line, int zeroFill)
{
    if (align < kDefaultAlign)
        align = kDefaultAlign;
    // The rounding mask needs a power of two: 48 is refused since 48 & 47 is 32. The limit of
    // 32768 is the largest power of two that nAlign, an unsigned short, can hold.
    if (align > 0x8000 || (align & (align - 1)))
        return nullptr;
    return AllocBlock(size ? size : 1, align, file ? file : "", line, zeroFill);
}

// Trusts the number in front of the block only if that entry is in use and holds this very
// pointer; otherwise it searches by address, so a block with an overwritten number is still found.
// The six bytes before p must be readable. The result goes stale once the block is freed or the
// table compacted.
ZYL_MEMBLOCK* ZylFindMemBlock(void* p)
{
    if (!p)
        return nullptr;
    unsigned char* user = (unsigned char*)p;
    TableLock lock;
    unsigned long n = ReadEntryNumber(user);
    if (n < ZYL_MEM_TABLE_SIZE && g_aBlocks[n].nState != 0 && g_aBlocks[n].pUser == p)
        return &g_aBlocks[n];
    for (long i = 0; i <= g_lHighestSlot && i < (long)ZYL_MEM_TABLE_SIZE; ++i) {
        ZYL_MEMBLOCK& e = g_aBlocks[i];
        if (e.nState != 0 && e.pUser == p) {
            ZYL_LOG_ERROR("Pointer underrun detected in MemBlock: " ZYL_PTRFMT " allocated on line %d in %s",
                          ZYL_PTRARG(user - 6), (int)e.nLine, e.pszFile);
            return &e;
        }
    }
    ZYL_LOG_ERROR("Block not found: " ZYL_PTRFMT, ZYL_PTRARG(user - 6));
    return nullptr;
}

int ZylIsValidBlock(void* p) { return ZylFindMemBlock(p) != nullptr; }

// Damage is logged with the place that allocated the block, not the place that wrote over it. The
// tail guard is located through lSize, since it follows the caller's bytes directly.
int ZylCheckBlock(void* p)
{
    if (!ZYL_CHECK(p != nullptr))
        return 0;
    ZYL_MEMBLOCK* e = ZylFindMemBlock(p);
    if (!e) {
        ZYL_LOG_ERROR(ZYL_PTRFMT " is not a valid memory block", ZYL_PTRARG(p));
        return 0;
    }
    if (!ZYL_CHECK(e->pBlock != nullptr))
        return 0;
    int ok = 1;
    unsigned char* user = UserOf(*e);
    if (ReadWord(user - 2) != ZYL_MEM_GUARD_HEAD) {
        ZYL_LOG_ERROR("Pointer underrun (File %s, Line %d)", e->pszFile, (int)e->nLine);
        ok = 0;
    }
    if (ReadWord(user + e->lSize) != ZYL_MEM_GUARD_TAIL) {
        ZYL_LOG_ERROR("Pointer overrun (File %s, Line %d)", e->pszFile, (int)e->nLine);
        ok = 0;
    }
    return ok;
}

// A damaged block is reported and then released all the same; a pointer without an entry is logged
// and left alone.
void ZylFree(void* p, const char* file, long line)
{
    if (!ZYL_CHECK(file != nullptr))
        file = "";
    if (!p) {
        ZYL_LOG_ERROR("Attempt to free NULL pointer in file %s, line %d", file, (int)line);
        return;
    }
    TableLock lock;
    ZYL_MEMBLOCK* e = ZylFindMemBlock(p);
    if (!e) {
        ZYL_LOG_ERROR("Attempt to free invalid pointer in File %s, line %d", file, (int)line);
        return;
    }
    ZylCheckBlock(p);
    // Must be read before the fill below wipes it. If the number was overwritten, the hint may be
    // wrong, which ChooseEntry tolerates.
    unsigned long n = ReadEntryNumber((unsigned char*)p);
    g_lFreeSlotHint = n < ZYL_MEM_TABLE_SIZE ? (long)n : 0;
    if (EntryIndexOf(e) < g_lLowestFree)
        g_lLowestFree = EntryIndexOf(e);
    --g_lUsedBlocks;
    // Repeats the size computed at allocation, which is why the entry keeps the alignment; a
    // different result would make the fill miss bytes or run past the block.
    const size_t total = BlockBytes(e->lSize, e->nAlign);
    std::memset(e->pBlock, 0xDD, total);
    std::free(e->pBlock);
    g_lTotalBytes -= (long)e->lSize;
    // Cleared last, because the lines above still need its size and pointers; the zero state makes
    // the entry free.
    std::memset(e, 0, sizeof(*e));
}

// Always moves to a new block, even when shrinking. Growing from 40 to 100 bytes copies 40 and
// leaves 60 filled with 0xCC. The new entry carries this call's file and line and state 1, so a
// start-up mark is lost.
void* ZylRealloc(void* p, unsigned long size, const char* file, long line)
{
    if (size == 0) {
        ZylFree(p, file, line);
        return nullptr;
    }
    ZYL_MEMBLOCK* e = p ? ZylFindMemBlock(p) : nullptr;
    unsigned long oldSize = e ? e->lSize : 0;
    void* q = ZylAlloc(size, file, line, 0);
    if (!q)
        return nullptr;         // the old block stays as it was
    if (e)
        std::memcpy(q, p, std::min(oldSize, size));
    ZylFree(p, file, line);
    return q;
}

// Call it once the start-up allocations are done: state 2 keeps them out of the leak report, while
// later blocks get state 1.
void MarkMemBlocks()
{
    TableLock lock;
    for (auto& e : g_aBlocks)
        if (e.nState == 1)
            e.nState = 2;
}

void VerifyAllBlocksDeleted()
{
    ZYL_LOG_INFO("Max memory footprint: %ld", g_lPeakBytes);
    TableLock lock;
    long sum = 0;
    for (long i = 0; i <= g_lHighestSlot && i < (long)ZYL_MEM_TABLE_SIZE; ++i) {
        const ZYL_MEMBLOCK& e = g_aBlocks[i];
        if (e.nState != 1)
            continue;
        sum += (long)e.lSize;
        ZYL_LOG_ERROR("Memory Block not freed: Size: %ld, File %s, Line %d", (long)e.lSize,
                      e.pszFile ? e.pszFile : "", (int)e.nLine);
    }
    if (sum != 0)
        ZYL_LOG_ERROR("Total unfreed memory: %ld bytes", sum);
}

int ZylCheckAllBlocks()
{
    // Entries in use sorted by address; overlaps are then found between neighbours only.
    static long order[ZYL_MEM_TABLE_SIZE];
    // Also guards the static index array, which is too large for the stack at 40000 longs and is
    // shared by all callers.
    TableLock lock;
    long n = 0;
    int damaged = 0;
    for (long i = 0; i <= g_lHighestSlot && i < (long)ZYL_MEM_TABLE_SIZE; ++i) {
        if (g_aBlocks[i].nState == 0)
            continue;
        if (!ZylCheckBlock(g_aBlocks[i].pUser))
            ++damaged;
        order[n++] = i;
    }
    std::sort(order, order + n, [](long a, long b) {
        return (uintptr_t)g_aBlocks[a].pUser < (uintptr_t)g_aBlocks[b].pUser;
    });
    for (long k = 0; k < n; ++k) {
        const ZYL_MEMBLOCK& outer = g_aBlocks[order[k]];
        uintptr_t end = (uintptr_t)outer.pUser + outer.lSize;
        // Starts are in ascending order, so the walk stops at the first block beginning at or
        // after the end. For 100 bytes at 1000, a block at 1050 counts and one at 1100 does not.
        // Each overlapping pair adds one, on top of guard damage.
        for (long j = k + 1; j < n && (uintptr_t)g_aBlocks[order[j]].pUser < end; ++j) {
            ZYL_LOG_ERROR("MEMBLOCK Overlap %d with %d", (int)order[j], (int)order[k]);
            ++damaged;
        }
    }
    return damaged;
}

void ZylDumpMemBlocks()
{
    TableLock lock;
    long avg = g_lUsedBlocks > 0 ? g_lTotalBytes / g_lUsedBlocks : 0;
    int larger = 0;
    for (long i = 0; i <= g_lHighestSlot && i < (long)ZYL_MEM_TABLE_SIZE; ++i) {
        const ZYL_MEMBLOCK& e = g_aBlocks[i];
        if (e.nState == 0)
            continue;
        if (e.pszFile)
            ZYL_LOG_INFO("MemBlock[%05d] Size: %08ld, File: %s(%d). Address: " ZYL_PTRFMT, (int)i,
                         (long)e.lSize, e.pszFile, (int)e.nLine, ZYL_PTRARG(e.pUser));
        else
            ZYL_LOG_INFO("MemBlock[%05d] Size: %08ld, File: NULL(0). Address: " ZYL_PTRFMT, (int)i,
                         (long)e.lSize, ZYL_PTRARG(e.pUser));
        if ((long)e.lSize > avg)
            ++larger;
    }
    ZYL_LOG_INFO("Total memory currently allocated: %ld", g_lTotalBytes);
    ZYL_LOG_INFO("Number of used blocks: %ld", g_lUsedBlocks);
    ZYL_LOG_INFO("Average block size: %ld", avg);
    ZYL_LOG_INFO("Number of blocks larger than average size: %d", larger);
}

// Moves the highest used entry into the lowest free one until the two searches meet: entries 0, 2
// and 5 become 0, 1 and 2. The blocks stay where they are, so callers' pointers hold, but pointers
// to table entries do not.
void ZylCompactMemBlocks()
{
    TableLock lock;
    long lo = 0, hi = (long)ZYL_MEM_TABLE_SIZE - 1;
    for (;;) {
        while (lo < hi && g_aBlocks[lo].nState != 0)
            ++lo;
        while (hi > lo && g_aBlocks[hi].nState == 0)
            --hi;
        if (lo >= hi)
            break;
        g_aBlocks[lo] = g_aBlocks[hi];
        // The block must carry its new number, or the next lookup would fall back to the slow
        // search and report an underrun.
        WriteEntryNumber(UserOf(g_aBlocks[lo]), (unsigned long)lo);
        std::memset(&g_aBlocks[hi], 0, sizeof(ZYL_MEMBLOCK));
    }
    // The used entries now fill 0 to g_lUsedBlocks - 1, so both marks follow from the count. With
    // a full table the hint can become 40000, which ChooseEntry rejects by its range test.
    g_lHighestSlot = g_lUsedBlocks > 0 ? g_lUsedBlocks - 1 : 0;
    g_lLowestFree = g_lUsedBlocks;
    if (g_lFreeSlotHint < (long)ZYL_MEM_TABLE_SIZE && g_aBlocks[g_lFreeSlotHint].nState != 0)
        g_lFreeSlotHint = g_lUsedBlocks;
}

long ZylGetAllocatedBytes() { return g_lTotalBytes; }
long ZylGetAllocatedMemory() { return g_lTotalBytes; }
long ZylGetPeakBytes() { return g_lPeakBytes; }
long ZylGetFreeSlotHint() { return g_lFreeSlotHint; }
long ZylGetHighestSlot() { return g_lHighestSlot; }
long ZylGetUsedBlocks() { return g_lUsedBlocks; }
long ZylGetPeakUsedBlocks() { return g_lPeakUsedBlocks; }

// An unsigned long has 32 bits on Windows, so 8 GB available is reported as 4294967295 instead of
// wrapping to 0.
static unsigned long ClampToULong(unsigned long long v) { return v > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : (unsigned long)v; }

unsigned long ZylGetAvailPhysMem()
{
    MEMORYSTATUSEX ms;
    // GlobalMemoryStatusEx fails unless the length is set first; a failure is returned as 0 bytes.
    ms.dwLength = sizeof(ms);
    return GlobalMemoryStatusEx(&ms) ? ClampToULong(ms.ullAvailPhys) : 0;
}

unsigned long ZylGetAvailVirtualMem()
{
    MEMORYSTATUSEX ms;
    ms.dwLength = sizeof(ms);
    return GlobalMemoryStatusEx(&ms) ? ClampToULong(ms.ullAvailVirtual) : 0;
}

// The count is in elements, not bytes; zero or a negative count writes nothing.
void ZylFill16(unsigned short* dest, unsigned short value, long count)
{
    if (!dest)
        return;
    for (long i = 0; i < count; ++i)
        dest[i] = value;
}

void ZylFill32(unsigned long* dest, unsigned long value, long count)
{
    if (!dest)
        return;
    for (long i = 0; i < count; ++i)
        dest[i] = value;
}

// Copies the odd bytes first, then blocks of 64 from the last to the first. For 200 bytes the lead
// is 8 and blocks 2, 1 and 0 follow; below 64 the lead is the whole copy.
void ZylFastMemCopy(void* dest, const void* src, unsigned long count)
{
    if (!dest || !src)
        return;
    unsigned char* d = (unsigned char*)dest;
    const unsigned char* s = (const unsigned char*)src;
    unsigned long lead = count % 64;
    std::memcpy(d, s, lead);
    d += lead;
    s += lead;
    for (unsigned long chunk = (count - lead) / 64; chunk-- > 0;) {
        unsigned long long q[8];
        std::memcpy(q, s + chunk * 64, 64);
        std::memcpy(d + chunk * 64, q, 64);
    }
}

void ZylSetSystemAllocator(ZYLSYSALLOC fn) { g_pfnSysAlloc = fn; }
// Null removes the handler; a failed allocation is still tried a second time.
void ZylSetPurgeHandler(ZYLPURGEFUNC fn) { g_pfnPurge = fn; }
ZYLPURGEFUNC ZylGetPurgeHandler() { return g_pfnPurge; }

const ZYL_MEMBLOCK* ZylGetMemBlockEntry(long index)
{
    return index >= 0 && index < (long)ZYL_MEM_TABLE_SIZE ? &g_aBlocks[index] : nullptr;
}

// ---- The program's allocation operators, all tracked ----------------------------------

static void* TrackedNew(size_t size)
{
    ZYL_LOG_WARNING("Call to new(size_t) was not replaced by new(size_t, const CHAR *, I32).\n\t"
                    "Memory-Leak checking cannot be performed on this object.");
    return ZylAllocSized(size, "", 0, 0);
}

static void TrackedDelete(void* p)
{
    // ZylFree logs an error for null, so null is filtered out here.
    if (p)              // deleting null is a no-op in C++
        ZylFree(p, "", 0);
}

void* operator new(size_t size)
{
    void* p = TrackedNew(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size)
{
    void* p = TrackedNew(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TrackedNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return TrackedNew(size); }
// An alignment that ZylAllocAligned refuses also ends as bad_alloc, just like exhausted memory.
void* operator new(size_t size, std::align_val_t al)
{
    void* p = ZylAllocAligned(size, (size_t)al, "", 0, 0);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size, std::align_val_t al)
{
    void* p = ZylAllocAligned(size, (size_t)al, "", 0, 0);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return ZylAllocAligned(size, (size_t)al, "", 0, 0);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return ZylAllocAligned(size, (size_t)al, "", 0, 0);
}

// The forms below can ignore the size and alignment they are given, since the table entry holds
// both and aligned blocks share the ordinary layout.
void operator delete(void* p) noexcept { TrackedDelete(p); }
void operator delete[](void* p) noexcept { TrackedDelete(p); }
void operator delete(void* p, size_t) noexcept { TrackedDelete(p); }
void operator delete[](void* p, size_t) noexcept { TrackedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { TrackedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { TrackedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { TrackedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { TrackedDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { TrackedDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { TrackedDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { TrackedDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { TrackedDelete(p); }

// The noexcept matters: it makes a new expression test for null and skip the constructor when
// memory cannot be had.
void* operator new(size_t size, const char* file, long line) noexcept
{
    return ZylAllocSized(size, file, line, 0);
}
void* operator new[](size_t size, const char* file, long line) noexcept
{
    return ZylAllocSized(size, file, line, 0);
}
// A new expression calls this form only when the constructor throws after the matching operator
// new succeeded.
void operator delete(void* p, const char* file, long line) noexcept { ZylFree(p, file, line); }
void operator delete[](void* p, const char* file, long line) noexcept { ZylFree(p, file, line); }
