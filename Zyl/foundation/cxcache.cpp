// The purgeable-object cache: one list of every cached object, age stamps, lock counts,
// and the purge that the tracked allocator calls when it runs short.
#include "cxcache.h"

#include "zylcore.h"
#include "cxlist.h"

namespace {

const long kLockMask = 0x3FFFFFFF;

CxCachedObject::AVAILMEMFUNC g_pfnAvailMem = nullptr;
int g_bOptimizing = 0;
unsigned long g_lPurgeRun = 0;

unsigned long AvailMem()
{
    return g_pfnAvailMem ? g_pfnAvailMem() : ZylGetAvailPhysMem();
}

// The tracked allocator's purge hook.
void CachePurge(unsigned long bytes)
{
    CxCachedObject::Optimize(bytes);
}

struct PurgeHookInstaller {
    PurgeHookInstaller() { ZylSetPurgeHandler(CachePurge); }
};

} // namespace

// The list is built before the program's other static objects, so that cached objects that
// are globals themselves find it ready (and it is destroyed after them).
CxLinkedList<CxCachedObject*> CxCachedObject::m_cCacheList __attribute__((init_priority(110)));
unsigned short CxCachedObject::m_nEntries = 0;
unsigned long CxCachedObject::m_lYoungest = 0xFFFFFFFFUL;
unsigned long CxCachedObject::m_lOldest = 0xFFFFFFFFUL;

static PurgeHookInstaller g_cPurgeHookInstaller __attribute__((init_priority(111)));

CxCachedObject::CxCachedObject()
    : m_lAge(m_lYoungest), m_nLockCount(0), m_bCached(0), m_bValid(1)
{
    ZYL_ASSERT((m_nEntries == 0) == (m_cCacheList.GetCount() == 0));
    // Without memory for its list node the object is not listed: its memory is then never
    // purged, and the count stays that of the list.
    if (m_cCacheList.AddToTail(this))
        ++m_nEntries;
}

CxCachedObject::CxCachedObject(const CxCachedObject&)
    : m_lAge(m_lYoungest), m_nLockCount(0), m_bCached(0), m_bValid(1)
{
    ZYL_ASSERT((m_nEntries == 0) == (m_cCacheList.GetCount() == 0));
    // Without memory for its list node the object is not listed: its memory is then never
    // purged, and the count stays that of the list.
    if (m_cCacheList.AddToTail(this))
        ++m_nEntries;
}

CxCachedObject::~CxCachedObject()
{
    // An object destroyed twice is no longer listed: leave the list and the count alone.
    if (!ZYL_CHECK(m_bValid))
        return;
    // Still cached: the derived class forgot Release. Its memory is lost, but the entry must
    // still leave the list, or the next purge would walk into a dead object.
    ZYL_ASSERT(!m_bCached);
    CxListNode<CxCachedObject*>* node = m_cCacheList.Find(this);
    if (node) {
        m_cCacheList.Remove(node);
        if (m_nEntries > 0)
            --m_nEntries;
    }
    if (m_nEntries == 0)
        ZYL_ASSERT(m_cCacheList.GetCount() == 0);
    m_bCached = 0;
    m_bValid = 0;
}

void CxCachedObject::SetLockCount(long count)
{
    // 30-bit two's complement: wrap, then sign-extend bit 29.
    long v = count & kLockMask;
    if (v & 0x20000000L)
        v -= 0x40000000L;
    m_nLockCount = v;
}

void CxCachedObject::Lock()
{
    if (!ZYL_CHECK(m_bValid))
        return;
    SetLockCount((long)m_nLockCount + 1);
    Load();
}

void CxCachedObject::UnLock()
{
    if (!ZYL_CHECK(m_bValid))
        return;
    SetLockCount((long)m_nLockCount - 1);
}

int CxCachedObject::IsLocked()
{
    if (!ZYL_CHECK(m_bValid))
        return 0;
    return m_nLockCount >= 1 ? 1 : 0;
}

long CxCachedObject::GetLockCount()
{
    if (!ZYL_CHECK(m_bValid))
        return 0;
    return m_nLockCount;
}

void CxCachedObject::Load()
{
    if (!ZYL_CHECK(m_bValid))
        return;
    --m_lYoungest;
    m_lAge = m_lYoungest;
    if (!m_bCached) {
        // Set before Alloc: a purge run from inside the allocation must not release the
        // object while it is being built.
        m_bCached = 1;
        int ok = Alloc();
        m_bCached = (unsigned long)(ok & 1);
    }
}

int CxCachedObject::Release()
{
    if (!ZYL_CHECK(m_bValid))
        return 0;
    if (!m_bCached)
        return 0;
    Free();
    m_bCached = 0;
    return 1;
}

int CxCachedObject::Flush()
{
    int released = 0;
    CxListNode<CxCachedObject*>* node = m_cCacheList.GetHead();
    while (node) {
        CxListNode<CxCachedObject*>* next = node->GetNext();
        CxCachedObject* p = node->GetData();
        if (p && p->m_bValid && p->Release())
            released = 1;
        node = next;
    }
    return released;
}

int CxCachedObject::Optimize(unsigned long size)
{
    // A purge never nests: logging or a derived Free that allocates while memory is short
    // would otherwise recurse through the allocator.
    if (g_bOptimizing)
        return 0;
    g_bOptimizing = 1;
    ++g_lPurgeRun;
    ZYL_LOG_INFO("CxCachedObject::Optimize(%ld)", (long)size);
    int result = 0;
    for (;;) {
        if (AvailMem() >= size) {
            result = 1;
            break;
        }
        m_lOldest = m_lYoungest + (m_lOldest - m_lYoungest) / 2;
        // Ages are compared as distances from the youngest: the same order as the stamps
        // themselves, and still true once the stamps have wrapped below 0 after 2^32 loads
        // (a plain comparison would then never reach the oldest objects, and the purge would
        // not end while memory stays short).
        const unsigned long threshold = m_lOldest - m_lYoungest;
        long candidates = 0;
        CxListNode<CxCachedObject*>* node = m_cCacheList.GetHead();
        while (node) {
            CxListNode<CxCachedObject*>* next = node->GetNext();
            CxCachedObject* p = node->GetData();
            // Only memory that comes back as it is counts: what cannot be brought back is
            // not a candidate, so the walk ends once everything else has been released.
            if (p && p->m_bValid && p->m_bCached && p->m_nLockCount <= 0 && p->CanPurge()) {
                ++candidates;
                if (p->m_lAge - m_lYoungest >= threshold) {
                    ZYL_LOG_INFO("Freeing Object: " ZYL_PTRFMT " from the Cache list", ZYL_PTRARG(p));
                    p->Release();
                }
            }
            node = next;
        }
        if (candidates == 0)
            break;
    }
    g_bOptimizing = 0;
    return result;
}

int CxCachedObject::CanPurge()
{
    return 1;
}

int CxCachedObject::IsPurging()
{
    return g_bOptimizing;
}

unsigned long CxCachedObject::GetPurgeRun()
{
    return g_lPurgeRun;
}

void CxCachedObject::SetAvailMemFunc(AVAILMEMFUNC fn)
{
    g_pfnAvailMem = fn;
}

void CxCachedObject::SetAgeCounters(unsigned long youngest, unsigned long oldest)
{
    m_lYoungest = youngest;
    m_lOldest = oldest;
}
