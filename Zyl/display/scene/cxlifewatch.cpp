// Watches on display objects across calls that may delete them.
#include "cxlifewatch.h"

#include "cxdisobj.h"

// The live watches form one doubly linked list headed by m_pFirst: construction pushes onto it,
// destruction unlinks, Forget walks it, and ZylNotifyParent uses a watch to tell whether the
// sender survived.
CxLifeWatch* CxLifeWatch::m_pFirst = nullptr;

CxLifeWatch::CxLifeWatch(const CxDisplayObject* object) : m_pObject(object), m_pPrev(nullptr), m_pNext(m_pFirst)
{
    if (m_pFirst)
        m_pFirst->m_pPrev = this;
    m_pFirst = this;
}

CxLifeWatch::~CxLifeWatch()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pFirst = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

void CxLifeWatch::Forget(const CxDisplayObject* object)
{
    if (!object)
        return;
    // The walk goes on past a match, since nested watches may hold the same object.
    for (CxLifeWatch* w = m_pFirst; w; w = w->m_pNext) {
        if (w->m_pObject == object)
            w->m_pObject = nullptr;
    }
}

BOOL ZylNotifyParent(CxDisplayObject* sender, long type, long code)
{
    if (!sender)
        return FALSE;
    CxDisplayObject* parent = sender->GetParent();
    if (!parent)
        return TRUE;
    CxLifeWatch watch(sender);
    parent->Notify(type, sender, code, 0);
    // The watch is a local, readable even when sender is gone.
    return watch.IsAlive();
}
