// The audio library's own heap: every block the library allocates (with new, or through the
// standard containers) comes from a private heap of the process and is counted, so that what
// the library holds can be seen and its allocations can be made to fail on purpose
// (mss32_test.h).
#include "mss32_internal.h"

#include <atomic>
#include <new>

namespace {

std::atomic<HANDLE> g_hHeap{nullptr};

// The counts and the failures on purpose, under a lock of their own (allocations happen with
// and without the library's lock held, and before the library is attached): a spin lock
// held for a few instructions.
std::atomic_flag g_countLock = ATOMIC_FLAG_INIT;
unsigned long g_nBlocks = 0;
unsigned long long g_nBytes = 0;
unsigned long g_nAllocations = 0;
unsigned long g_nFailed = 0;
long g_nSkip = 0;    // allocations still let through before the failures
long g_nFail = 0;    // allocations still to fail

struct CountGuard {
    CountGuard()
    {
        while (g_countLock.test_and_set(std::memory_order_acquire))
            Sleep(0);
    }
    ~CountGuard() { g_countLock.clear(std::memory_order_release); }
    CountGuard(const CountGuard&) = delete;
    CountGuard& operator=(const CountGuard&) = delete;
};

// Made at the first allocation (which may come before the library is attached).
HANDLE Heap()
{
    HANDLE h = g_hHeap.load(std::memory_order_acquire);
    if (h)
        return h;
    HANDLE made = HeapCreate(0, 0, 0);
    if (!made)
        return nullptr;
    if (g_hHeap.compare_exchange_strong(h, made, std::memory_order_acq_rel))
        return made;
    HeapDestroy(made);   // another thread made it first
    return h;
}

// A block of `n` bytes, or null when the heap has none or a failure was asked for.
void* Allocate(size_t n)
{
    {
        CountGuard guard;
        ++g_nAllocations;
        if (g_nFail > 0) {
            if (g_nSkip > 0) {
                --g_nSkip;
            } else {
                --g_nFail;
                ++g_nFailed;
                return nullptr;
            }
        }
    }
    HANDLE heap = Heap();
    void* p = heap ? HeapAlloc(heap, 0, n ? n : 1) : nullptr;
    if (p) {
        const SIZE_T size = HeapSize(heap, 0, p);
        CountGuard guard;
        ++g_nBlocks;
        g_nBytes += size;
    }
    return p;
}

void Free(void* p)
{
    if (!p)
        return;
    HANDLE heap = g_hHeap.load(std::memory_order_acquire);
    const SIZE_T size = HeapSize(heap, 0, p);
    {
        CountGuard guard;
        --g_nBlocks;
        g_nBytes -= size;
    }
    HeapFree(heap, 0, p);
}

void* AllocateOrThrow(size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

extern "C" {

AILEXPORT void AILCALL MssGetHeapStats(MSSHEAPSTATS* stats)
{
    if (!stats)
        return;
    CountGuard guard;
    stats->nBlocks = g_nBlocks;
    stats->nBytes = g_nBytes;
    stats->nAllocations = g_nAllocations;
    stats->nFailed = g_nFailed;
}

AILEXPORT void AILCALL MssFailAllocations(long skip, long count)
{
    CountGuard guard;
    g_nSkip = skip > 0 ? skip : 0;
    g_nFail = count > 0 ? count : 0;
}

} // extern "C"
