/*
 * Doubly linked list without a separate list object: nodes point at each other and a null link
 * marks either end. Any node can stand for the whole list, since the ends are found by walking the
 * links. The move methods unlink a node, then put it back through the insert methods, which refuse
 * linked nodes.
 */
#include "cxdlist.h"
#include "zylcore.h"

CLList::~CLList() { Delete(); }

void CLList::Insert(CLList* node)
{
    // Overwriting the links of a node still in a list would leave its old neighbours pointing at
    // it.
    if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(node != this && !node->IsLinked()))
        return;
    node->m_pPrev = this;
    node->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = node;
    m_pNext = node;
}

void CLList::Delete()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    // Cleared links let the node be inserted again.
    m_pPrev = nullptr;
    m_pNext = nullptr;
}

void CLList::AddToHead(CLList* node)
{
    if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(node != this && !node->IsLinked()))
        return;
    CLList* head = GetHead();
    node->m_pPrev = nullptr;
    node->m_pNext = head;
    head->m_pPrev = node;
}

void CLList::AddToTail(CLList* node)
{
    if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(node != this && !node->IsLinked()))
        return;
    CLList* tail = GetTail();
    node->m_pNext = nullptr;
    node->m_pPrev = tail;
    tail->m_pNext = node;
}

void CLList::MoveToHead()
{
    // Found before Delete, after which GetHead would return this node itself.
    CLList* head = GetHead();
    if (!ZYL_CHECK(head != nullptr) || head == this)
        return;
    Delete();
    head->AddToHead(this);
}

void CLList::MoveToTail()
{
    CLList* tail = GetTail();
    if (!ZYL_CHECK(tail != nullptr) || tail == this)
        return;
    Delete();
    tail->AddToTail(this);
}

void CLList::MoveLeft()
{
    CLList* prev = m_pPrev;
    if (!prev)
        return;                 // the head stays
    CLList* before = prev->m_pPrev;
    if (!before) {
        MoveToHead();
        return;
    }
    // In A B C, moving C left inserts it behind A: A C B.
    Delete();
    before->Insert(this);
}

void CLList::MoveRight()
{
    CLList* next = m_pNext;
    if (!next)
        return;
    Delete();
    next->Insert(this);
}

CLList* CLList::GetHead() const
{
    const CLList* p = this;
    while (p->m_pPrev)
        p = p->m_pPrev;
    return const_cast<CLList*>(p);
}

CLList* CLList::GetTail() const
{
    const CLList* p = this;
    while (p->m_pNext)
        p = p->m_pNext;
    return const_cast<CLList*>(p);
}

void CLList::FlushList()
{
    CLList* p = GetHead();
    if (!ZYL_CHECK(p != nullptr))
        return;
    while (p) {
        // Read before the delete, which clears the links; this node is skipped and ends up alone.
        CLList* next = p->m_pNext;
        if (p != this)
            delete p;           // unlinks itself
        p = next;
    }
}
