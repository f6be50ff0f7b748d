// Making tracked allocations fail on purpose, for the tests of out-of-memory paths.
#ifndef ZYL_TESTS_FAILALLOC_H
#define ZYL_TESTS_FAILALLOC_H

#include "zylcore.h"
#include "cxcache.h"

#include <cstdlib>

namespace testalloc {

// How many of the coming system allocations still fail.
inline int& FailCount()
{
    static int s_nFailAllocs = 0;
    return s_nFailAllocs;
}

// How many system allocations still succeed before FailCount() takes effect.
inline long& SkipCount()
{
    static long s_nSkip = 0;
    return s_nSkip;
}

inline void* FailingAlloc(size_t n)
{
    if (SkipCount() > 0) {
        --SkipCount();
        return std::malloc(n);
    }
    if (FailCount() > 0) {
        --FailCount();
        return nullptr;
    }
    return std::malloc(n);
}

// Makes the next `n` tracked allocations fail for its lifetime.
struct FailAllocs {
    explicit FailAllocs(int n)
    {
        SkipCount() = 0;
        FailCount() = n;
        ZylSetSystemAllocator(FailingAlloc);
    }
    ~FailAllocs()
    {
        ZylSetSystemAllocator(nullptr);
        FailCount() = 0;
        SkipCount() = 0;
    }
};

// Lets `skip` tracked allocations through and makes the one after them fail, its retry
// after the cache purge included. Reached() tells whether the operation came that far.
struct FailNth {
    explicit FailNth(long skip)
    {
        SkipCount() = skip;
        FailCount() = 2;
        ZylSetSystemAllocator(FailingAlloc);
    }
    ~FailNth()
    {
        ZylSetSystemAllocator(nullptr);
        FailCount() = 0;
        SkipCount() = 0;
    }
    bool Reached() const { return SkipCount() == 0 && FailCount() < 2; }
};

// Records the largest system allocation asked for while it lives.
inline size_t& LargestRequest()
{
    static size_t s_nLargest = 0;
    return s_nLargest;
}
inline void* RecordingAlloc(size_t n)
{
    if (n > LargestRequest())
        LargestRequest() = n;
    return std::malloc(n);
}
struct WatchLargest {
    WatchLargest()
    {
        LargestRequest() = 0;
        ZylSetSystemAllocator(RecordingAlloc);
    }
    ~WatchLargest() { ZylSetSystemAllocator(nullptr); }
    size_t Largest() const { return LargestRequest(); }
};

// Memory short for its lifetime, as a large allocation meets it: the system allocator
// refuses every block of `limit` bytes or more, and the cache's purge sees no free memory,
// so that it frees all it may before the refused block is retried. Refused() counts the
// blocks refused.
inline unsigned long& ShortageLimit()
{
    static unsigned long s_lLimit = 0;
    return s_lLimit;
}
inline long& ShortageRefused()
{
    static long s_nRefused = 0;
    return s_nRefused;
}
inline void* RefusingLarge(size_t n)
{
    if (n >= ShortageLimit()) {
        ++ShortageRefused();
        return nullptr;
    }
    return std::malloc(n);
}
inline unsigned long NoFreeMemory() { return 0; }
struct Shortage {
    explicit Shortage(unsigned long limit)
    {
        ShortageLimit() = limit;
        ShortageRefused() = 0;
        ZylSetSystemAllocator(RefusingLarge);
        CxCachedObject::SetAvailMemFunc(NoFreeMemory);
    }
    ~Shortage()
    {
        ZylSetSystemAllocator(nullptr);
        CxCachedObject::SetAvailMemFunc(nullptr);
    }
    long Refused() const { return ShortageRefused(); }
};

// Runs op() with its first, second, third ... allocation failing, until a run no longer
// reaches the failing allocation; check(failed, k) is called after every run with whether
// its allocation k (from 0) failed in it. Returns the number of runs that failed one.
template <class Op, class Check>
long EachAllocationFails(Op op, Check check, long limit = 5000)
{
    long k = 0;
    for (; k < limit; ++k) {
        bool reached;
        {
            FailNth fail(k);
            op();
            reached = fail.Reached();
        }
        check(reached, k);
        if (!reached)
            break;
    }
    return k;
}

} // namespace testalloc

#endif
