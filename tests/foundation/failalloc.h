// Making tracked allocations fail on purpose, for the tests of out-of-memory paths.
#ifndef ZYL_TESTS_FAILALLOC_H
#define ZYL_TESTS_FAILALLOC_H

#include "zylcore.h"

#include <cstdlib>

namespace testalloc {

// How many of the coming system allocations still fail.
inline int& FailCount()
{
    static int s_nFailAllocs = 0;
    return s_nFailAllocs;
}

inline void* FailingAlloc(size_t n)
{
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
        FailCount() = n;
        ZylSetSystemAllocator(FailingAlloc);
    }
    ~FailAllocs()
    {
        ZylSetSystemAllocator(nullptr);
        FailCount() = 0;
    }
};

} // namespace testalloc

#endif
