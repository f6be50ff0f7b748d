// CxCachedObject: the base of purgeable resources (the pixel memory of drawing surfaces).
//
// Every live object sits in one static list with an age stamp and a lock count. A derived
// class supplies Alloc (make the memory, non-zero on success) and Free (drop it). Users call
// Lock before touching the memory and UnLock after; code that only needs the memory to
// exist calls Load. When the tracked allocator runs short it calls Optimize, which releases
// the least recently used unlocked objects until enough physical memory is available.
//
// A purge never changes what an object holds: it releases only objects whose CanPurge
// says the next Alloc brings their content back exactly (the default, for memory that
// Alloc rebuilds). An object whose content exists nowhere else (a drawn picture) says no
// and is never released by a purge; an owner's own Release or Flush still drops it.
//
// A derived class must call Release in its own destructor: Free cannot be reached from the
// base destructor.
#ifndef CXCACHE_H
#define CXCACHE_H

template <class T> class CxLinkedList;

class CxCachedObject {
public:
    CxCachedObject();
    // A copy is a new cache entry of its own: not cached, unlocked, listed afresh.
    CxCachedObject(const CxCachedObject&);
    // Assignment keeps this object's own cache state.
    CxCachedObject& operator=(const CxCachedObject&) { return *this; }
    virtual ~CxCachedObject();

    virtual void Lock();
    virtual void UnLock();
    virtual int IsLocked();
    virtual long GetLockCount();

    // Stamps the age and makes the memory present (Alloc) when it is not.
    void Load();
    // Drops the memory (Free) when present: 1 when something was released, else 0.
    int Release();

    // Releases every listed object regardless of locks: 1 when one was released.
    static int Flush();
    // Frees unlocked memory that can be brought back (CanPurge), oldest first, until `size`
    // bytes of physical memory are available: 1 when they are, 0 when nothing more can be
    // released.
    static int Optimize(unsigned long size);
    // True while Optimize runs: a Free called then is a purge's, not the owner's.
    static int IsPurging();
    // Counts the runs of Optimize (lets an object work out CanPurge once per run).
    static unsigned long GetPurgeRun();

    // Inspection.
    int IsCached() const { return m_bCached ? 1 : 0; }
    int IsValidCachedObject() const { return m_bValid ? 1 : 0; }
    unsigned long GetAge() const { return m_lAge; }
    static unsigned short GetNumEntries() { return m_nEntries; }
    static unsigned long GetYoungest() { return m_lYoungest; }
    static unsigned long GetOldest() { return m_lOldest; }
    static CxLinkedList<CxCachedObject*>& GetCacheList() { return m_cCacheList; }

    // The measure of available physical memory that Optimize compares against
    // (ZylGetAvailPhysMem by default; null restores it). Lets tests simulate a shortage.
    typedef unsigned long (*AVAILMEMFUNC)();
    static void SetAvailMemFunc(AVAILMEMFUNC fn);
    // Sets the age counters (lets tests reach the wrap of the stamps after 2^32 loads).
    static void SetAgeCounters(unsigned long youngest, unsigned long oldest);

protected:
    unsigned long m_lAge;           // m_lYoungest at the last Load (smaller = more recent)
    long m_nLockCount : 30;         // signed lock count
    unsigned long m_bCached : 1;    // the memory exists
    unsigned long m_bValid : 1;     // set from construction to destruction

private:
    virtual int Alloc() = 0;
    virtual void Free() = 0;
    // Whether a purge may release the object now: only when the next Alloc brings back
    // exactly what the memory holds. Asked of unlocked, cached objects inside a purge (it
    // must not allocate, lock or load). 1 here: Alloc rebuilds the memory.
    virtual int CanPurge();

    void SetLockCount(long count);

    static CxLinkedList<CxCachedObject*> m_cCacheList;
    static unsigned short m_nEntries;
    static unsigned long m_lYoungest;
    static unsigned long m_lOldest;
};

#endif
