// The purgeable-object cache: ages, locks, the purge and the allocator's hook.
#include "zyltest.h"
#include "failalloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cxcache.h"
#include "cxlist.h"

using zyltest::CapturedLog;

namespace {

class Resource : public CxCachedObject {
public:
    explicit Resource(unsigned long size = 64) : m_lSize(size) {}
    ~Resource() override { Release(); }

    int m_nAllocs = 0;
    int m_nFrees = 0;
    int m_bFail = 0;
    unsigned char* m_pMem = nullptr;

private:
    int Alloc() override
    {
        ++m_nAllocs;
        if (m_bFail)
            return 0;
        m_pMem = ZYL_NEW unsigned char[m_lSize];
        return m_pMem != nullptr;
    }
    void Free() override
    {
        ++m_nFrees;
        delete[] m_pMem;
        m_pMem = nullptr;
    }
    unsigned long m_lSize;
};

// The measure of free memory the purge sees: short for as many checks as asked, then plenty.
int g_nShortChecks = 0;
unsigned long Probe()
{
    if (g_nShortChecks > 0) {
        --g_nShortChecks;
        return 0;
    }
    return 0xFFFFFFFFUL;
}

struct ShortMemory {
    explicit ShortMemory(int checks) { g_nShortChecks = checks; CxCachedObject::SetAvailMemFunc(Probe); }
    ~ShortMemory() { CxCachedObject::SetAvailMemFunc(nullptr); g_nShortChecks = 0; }
};

} // namespace

// First in this program: the ages start from their initial values here.
TEST(Cache, OptimizeReleasesTheOldestHalfPerPass)
{
    ASSERT_EQ(CxCachedObject::GetYoungest(), 0xFFFFFFFFUL);
    ASSERT_EQ(CxCachedObject::GetOldest(), 0xFFFFFFFFUL);
    Resource a, b, c;
    a.Load();
    b.Load();
    c.Load();
    EXPECT_EQ(a.GetAge(), 0xFFFFFFFEUL);
    EXPECT_EQ(b.GetAge(), 0xFFFFFFFDUL);
    EXPECT_EQ(c.GetAge(), 0xFFFFFFFCUL);
    {
        // Short at the first check only: one pass.
        ShortMemory shortage(1);
        EXPECT_EQ(CxCachedObject::Optimize(1000), 1);
    }
    EXPECT_EQ(CxCachedObject::GetOldest(), 0xFFFFFFFDUL);
    EXPECT_FALSE(a.IsCached());
    EXPECT_FALSE(b.IsCached());
    EXPECT_TRUE(c.IsCached());
    {
        // Still short: the next pass takes C, the one after finds nothing.
        ShortMemory shortage(1000);
        EXPECT_EQ(CxCachedObject::Optimize(1000), 0);
        EXPECT_EQ(g_nShortChecks, 1000 - 2);
    }
    EXPECT_EQ(CxCachedObject::GetOldest(), 0xFFFFFFFCUL);
    EXPECT_FALSE(c.IsCached());
    EXPECT_EQ(a.m_nFrees + b.m_nFrees + c.m_nFrees, 3);
    // A released object is rebuilt by the next load.
    c.Load();
    EXPECT_TRUE(c.IsCached());
    EXPECT_EQ(c.m_nAllocs, 2);
}

TEST(Cache, ListAndCounts)
{
    unsigned short before = CxCachedObject::GetNumEntries();
    long listed = CxCachedObject::GetCacheList().GetCount();
    {
        Resource a;
        Resource b(a);   // a copy is an entry of its own
        EXPECT_EQ(CxCachedObject::GetNumEntries(), before + 2);
        EXPECT_EQ(CxCachedObject::GetCacheList().GetCount(), listed + 2);
        EXPECT_EQ(CxCachedObject::GetCacheList().GetTail()->GetData(), &b);
        EXPECT_FALSE(a.IsCached());
        EXPECT_EQ(a.m_nAllocs, 0);   // construction allocates nothing
    }
    EXPECT_EQ(CxCachedObject::GetNumEntries(), before);
    EXPECT_EQ(CxCachedObject::GetCacheList().GetCount(), listed);
    {
        // No memory for the list node: the object is not listed and not counted, and its
        // destruction leaves the others' count alone.
        Resource a;
        alignas(Resource) unsigned char storage[sizeof(Resource)];
        Resource* unlisted;
        zyltest::AssertWatch watch;
        {
            testalloc::FailAllocs fail(2);
            unlisted = ::new (storage) Resource;
        }
        EXPECT_EQ(CxCachedObject::GetNumEntries(), before + 1);
        EXPECT_EQ(CxCachedObject::GetCacheList().GetCount(), listed + 1);
        unlisted->~Resource();
        EXPECT_EQ(CxCachedObject::GetNumEntries(), before + 1);
        EXPECT_EQ(CxCachedObject::GetCacheList().Find(&a) != nullptr, true);
    }
    EXPECT_EQ(CxCachedObject::GetNumEntries(), before);
    zyltest::ClearErrors();
}

TEST(Cache, LocksProtectFromOptimizeButNotFromFlush)
{
    Resource held, loose;
    held.Lock();
    loose.Load();
    EXPECT_TRUE(held.IsLocked());
    EXPECT_EQ(held.GetLockCount(), 1);
    {
        ShortMemory shortage(1000);
        EXPECT_EQ(CxCachedObject::Optimize(64), 0);
    }
    EXPECT_TRUE(held.IsCached());
    EXPECT_FALSE(loose.IsCached());
    EXPECT_EQ(CxCachedObject::Flush(), 1);
    EXPECT_FALSE(held.IsCached());
    EXPECT_EQ(CxCachedObject::Flush(), 0);
    // UnLock keeps the memory; a lock reloads it.
    held.Lock();
    EXPECT_EQ(held.GetLockCount(), 2);
    held.UnLock();
    held.UnLock();
    EXPECT_TRUE(held.IsCached());
    EXPECT_FALSE(held.IsLocked());
}

TEST(Cache, UnlockBelowZeroCountsAsUnlocked)
{
    Resource r;
    r.Load();
    r.UnLock();
    EXPECT_EQ(r.GetLockCount(), -1);
    EXPECT_FALSE(r.IsLocked());
    {
        ShortMemory shortage(1000);
        CxCachedObject::Optimize(64);
    }
    EXPECT_FALSE(r.IsCached());
    r.Lock();
    EXPECT_EQ(r.GetLockCount(), 0);
    EXPECT_FALSE(r.IsLocked());
}

TEST(Cache, EnoughMemoryReleasesNothing)
{
    Resource r;
    r.Load();
    unsigned long oldest = CxCachedObject::GetOldest();
    EXPECT_EQ(CxCachedObject::Optimize(1), 1);
    EXPECT_TRUE(r.IsCached());
    EXPECT_EQ(CxCachedObject::GetOldest(), oldest);
}

TEST(Cache, FailedAllocLeavesTheObjectNotCached)
{
    Resource r;
    r.m_bFail = 1;
    r.Load();
    EXPECT_FALSE(r.IsCached());
    EXPECT_EQ(r.Release(), 0);
    r.m_bFail = 0;
    r.Lock();
    EXPECT_TRUE(r.IsCached());
    EXPECT_EQ(r.Release(), 1);
    EXPECT_EQ(r.Release(), 0);
}

TEST(Cache, DestroyingACachedObjectAssertsAndStillUnlists)
{
    CapturedLog log(1);
    zyltest::ClearErrors();
    unsigned short before = CxCachedObject::GetNumEntries();
    // A derived class that forgets Release.
    class Careless : public CxCachedObject {
        int Alloc() override { return 1; }
        void Free() override {}
    };
    {
        Careless c;
        c.Load();
    }
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
    EXPECT_EQ(CxCachedObject::GetNumEntries(), before);
    EXPECT_EQ(CxCachedObject::Flush(), 0);   // the dead object is no longer walked
}

TEST(Cache, TheAllocatorPurgesThroughOptimize)
{
    EXPECT_NE(ZylGetPurgeHandler(), nullptr);
    Resource idle;
    idle.Load();
    ASSERT_TRUE(idle.IsCached());
    {
        ShortMemory shortage(1000);
        testalloc::FailCount() = 1;
        ZylSetSystemAllocator(testalloc::FailingAlloc);
        void* p = ZylAlloc(100, __FILE__, __LINE__, 0);
        ZylSetSystemAllocator(nullptr);
        EXPECT_NE(p, nullptr);   // the retry succeeds
        ZylFree(p, __FILE__, __LINE__);
    }
    EXPECT_FALSE(idle.IsCached());

    // An object whose own allocation runs short is not released from under itself.
    Resource building(256);
    {
        ShortMemory shortage(1000);
        testalloc::FailCount() = 1;
        ZylSetSystemAllocator(testalloc::FailingAlloc);
        building.Lock();
        ZylSetSystemAllocator(nullptr);
    }
    EXPECT_TRUE(building.IsCached());
    EXPECT_NE(building.m_pMem, nullptr);
    EXPECT_EQ(building.m_nFrees, 0);
    building.UnLock();
}

TEST(Cache, OptimizeLogsWhatItFrees)
{
    CapturedLog log(4);
    Resource r;
    r.Load();
    {
        ShortMemory shortage(1000);
        CxCachedObject::Optimize(4096);
    }
    char ptr[32];
    std::snprintf(ptr, sizeof(ptr), ZYL_PTRFMT, ZYL_PTRARG(static_cast<CxCachedObject*>(&r)));
    int optimize = 0, freeing = 0;
    for (const std::string& line : log.Lines()) {
        optimize += line.find("CxCachedObject::Optimize(4096)") != std::string::npos;
        freeing += line.find(std::string("Freeing Object: ") + ptr + " from the Cache list") != std::string::npos;
    }
    EXPECT_EQ(optimize, 1);
    EXPECT_EQ(freeing, 1);
}

// Last in this program: it moves the age counters.
TEST(Cache, OptimizeEndsWhenTheAgeStampsHaveWrapped)
{
    // Loads pass the wrap of the stamps: A gets 0, B 0xFFFFFFFF, C 0xFFFFFFFE; the threshold
    // is a stamp from before the wrap.
    CxCachedObject::SetAgeCounters(1, 1);
    Resource a, b, c;
    a.Load();
    b.Load();
    c.Load();
    ASSERT_EQ(a.GetAge(), 0UL);
    ASSERT_EQ(c.GetAge(), 0xFFFFFFFEUL);
    {
        ShortMemory shortage(1000);
        // The oldest two go in the first pass, C in the second; the third finds nothing.
        EXPECT_EQ(CxCachedObject::Optimize(1000), 0);
        EXPECT_EQ(g_nShortChecks, 1000 - 3);
    }
    EXPECT_FALSE(a.IsCached());
    EXPECT_FALSE(b.IsCached());
    EXPECT_FALSE(c.IsCached());
    EXPECT_EQ(CxCachedObject::GetOldest(), CxCachedObject::GetYoungest());
}
