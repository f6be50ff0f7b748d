/*
 * Keeps live library objects in a doubly linked registry, newest first, and marks each with a tag.
 * Construction links and tags an object and destruction undoes both, so validity can be tested
 * quickly by the tag or slowly by looking the address up in the registry. The allocation operators
 * pass the caller's file and line on to the tracked allocator.
 */
#include "cxobject.h"
#include "zyldebug.h"
#include "zylmem.h"

CxObject* CxObject::m_pValidObjectList = nullptr;
long CxObject::m_nNumObjects = 0;
int CxObject::m_bUseSlowTest = 0;

void CxObject::Register()
{
    m_pNextValid = m_pValidObjectList;
    m_pPrevValid = nullptr;
    if (m_pValidObjectList)
        m_pValidObjectList->m_pPrevValid = this;
    m_pValidObjectList = this;
    ++m_nNumObjects;
    m_lValidObjectTag = VALID_TAG;
}

CxObject::CxObject() { Register(); }

// The copy gets links and a tag of its own; taking over the source's links would damage the
// registry.
CxObject::CxObject(const CxObject&) { Register(); }

CxObject::~CxObject()
{
    if (IsValidObject(this)) {
        if (m_pPrevValid)
            m_pPrevValid->m_pNextValid = m_pNextValid;
        if (m_pNextValid)
            m_pNextValid->m_pPrevValid = m_pPrevValid;
        if (m_pValidObjectList == this)
            m_pValidObjectList = m_pNextValid;
        m_pNextValid = nullptr;
        m_pPrevValid = nullptr;
    }
    --m_nNumObjects;
    m_lValidObjectTag = 0;
}

static void LogInvalid(const CxObject* p)
{
    ZYL_LOG_ERROR("CxObject: " ZYL_PTRFMT " is invalid", ZYL_PTRARG(p));
}

int CxObject::CheckValidObject(const CxObject* p)
{
    if (m_bUseSlowTest)
        return IsValidObjectEx(p);
    if (p && p->m_lValidObjectTag == VALID_TAG)
        return 1;
    LogInvalid(p);
    return 0;
}

// Compares addresses and never reads through p, so p may point anywhere. The object count bounds
// the walk, so a cycle in the links cannot hang it.
int CxObject::IsValidObjectEx(const CxObject* p)
{
    const CxObject* o = m_pValidObjectList;
    for (long seen = 0; o && seen <= m_nNumObjects; ++seen, o = o->m_pNextValid) {
        if (o == p)
            return 1;
    }
    LogInvalid(p);
    return 0;
}

void CxObject::ValidateObjectList()
{
    long count = 0;
    for (const CxObject* o = m_pValidObjectList; o; o = o->m_pNextValid) {
        ++count;
        ZYL_ASSERT(!o->m_pNextValid || o->m_pNextValid->m_pPrevValid == o);
        ZYL_ASSERT(!o->m_pPrevValid || o->m_pPrevValid->m_pNextValid == o);
        if (!ZYL_CHECK(count <= m_nNumObjects))
            return;                 // a cycle or a damaged link: stop walking
    }
    ZYL_ASSERT(count == m_nNumObjects);
}

// Because this form is noexcept, a null result makes the new expression yield null without running
// the constructor.
void* CxObject::operator new(size_t size, const char* file, long line) noexcept
{
    return ZylAllocSized(size, file, line, 0);
}
void* CxObject::operator new[](size_t size, const char* file, long line) noexcept
{
    return ZylAllocSized(size, file, line, 0);
}
// The language calls these two forms by itself only when a constructor throws during a ZYL_NEW.
void CxObject::operator delete(void* p, const char* file, long line) { ZylFree(p, file, line); }
void CxObject::operator delete[](void* p, const char* file, long line) { ZylFree(p, file, line); }

// The library always allocates with file and line; a plain new of a library class is a
// mistake in the calling code, reported at once, but still served.
void* CxObject::operator new(size_t size)
{
    ZYL_ASSERT(0);
    void* p = ZylAllocSized(size, "", 0, 0);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* CxObject::operator new[](size_t size)
{
    ZYL_ASSERT(0);
    void* p = ZylAllocSized(size, "", 0, 0);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void CxObject::operator delete(void* p) { ZylFree(p, "", 0); }
void CxObject::operator delete[](void* p) { ZylFree(p, "", 0); }
