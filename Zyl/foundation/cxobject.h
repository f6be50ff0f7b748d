// CxObject: the root of every library class. A validity tag, a place in the registry of
// live objects, and the allocation operators that carry file and line into the tracked
// allocator.
#ifndef CXOBJECT_H
#define CXOBJECT_H

#include <cstddef>
#include <new>

class CxObject {
public:
    enum : unsigned long { VALID_TAG = 0x01234567UL };

    CxObject();
    CxObject(const CxObject&);
    CxObject& operator=(const CxObject&) { return *this; }
    virtual ~CxObject();

    // Whether p is a live object: its tag, read in place, or with m_bUseSlowTest set, its
    // entry in the registry. A dead or wild one is reported in the log.
    static int IsValidObject(const CxObject* p)
    {
        if (!m_bUseSlowTest && p && p->m_lValidObjectTag == VALID_TAG)
            return 1;
        return CheckValidObject(p);
    }
    static int IsValidObjectEx(const CxObject* p);
    static void ValidateObjectList();

    // Registry access for diagnostics and tests.
    static CxObject* GetValidObjectList() { return m_pValidObjectList; }
    static long GetNumObjects() { return m_nNumObjects; }
    CxObject* GetNextValid() const { return m_pNextValid; }
    CxObject* GetPrevValid() const { return m_pPrevValid; }
    unsigned long GetValidObjectTag() const { return m_lValidObjectTag; }

    static void* operator new(size_t size, const char* file, long line) noexcept;
    static void* operator new[](size_t size, const char* file, long line) noexcept;
    static void operator delete(void* p, const char* file, long line);
    static void operator delete[](void* p, const char* file, long line);
    static void* operator new(size_t size);
    static void* operator new[](size_t size);
    static void operator delete(void* p);
    static void operator delete[](void* p);

    static int m_bUseSlowTest;

protected:
    CxObject* m_pNextValid;         // next older live object
    CxObject* m_pPrevValid;         // next newer live object
    unsigned long m_lValidObjectTag;

private:
    void Register();
    // IsValidObject's answers other than a live tag under the fast test.
    static int CheckValidObject(const CxObject* p);
    static CxObject* m_pValidObjectList;
    static long m_nNumObjects;
};

// Global allocation forms with the caller's file and line (tracked allocator).
void* operator new(size_t size, const char* file, long line) noexcept;
void* operator new[](size_t size, const char* file, long line) noexcept;
void operator delete(void* p, const char* file, long line) noexcept;
void operator delete[](void* p, const char* file, long line) noexcept;

// Every allocation in the library is written ZYL_NEW T(...) or ZYL_NEW T[n]; the result
// is null when memory cannot be had.
#define ZYL_NEW new (__FILE__, (long)__LINE__)

#endif
