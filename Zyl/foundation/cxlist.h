// CxLinkedList<T>: the library's general container, a doubly linked list of nodes that
// hold one element each by value, with a 16-bit item count (at most 65535 items).
//
// The list owns its nodes and never deletes what a pointer element points to. Index,
// emptiness and capacity errors are asserted; the operation then changes nothing and
// returns a default-constructed element (or null).
#ifndef CXLIST_H
#define CXLIST_H

#include <cstdint>
#include <type_traits>

#include "zylcore.h"

template <class T>
class CxListNode {
public:
    CxListNode() : m_pNext(nullptr), m_pPrev(nullptr), m_cData() {}
    explicit CxListNode(const T& data) : m_pNext(nullptr), m_pPrev(nullptr), m_cData(data) {}
    // Unlinks the node from its neighbours; the owning list's head, tail and count are the
    // list's business (CxLinkedList::Remove).
    virtual ~CxListNode()
    {
        if (m_pPrev)
            m_pPrev->m_pNext = m_pNext;
        if (m_pNext)
            m_pNext->m_pPrev = m_pPrev;
        m_pNext = nullptr;
        m_pPrev = nullptr;
    }

    T GetData() const { return m_cData; }
    T* GetDataPtr() { return &m_cData; }
    void SetData(const T& data) { m_cData = data; }
    CxListNode* GetNext() const { return m_pNext; }
    void SetNext(CxListNode* node) { m_pNext = node; }
    CxListNode* GetPrev() const { return m_pPrev; }
    void SetPrev(CxListNode* node) { m_pPrev = node; }
    void SwapData(CxListNode* other)
    {
        if (!other || other == this)
            return;
        T tmp(m_cData);
        m_cData = other->m_cData;
        other->m_cData = tmp;
    }

    CxListNode* m_pNext;
    CxListNode* m_pPrev;

protected:
    T m_cData;

private:
    CxListNode(const CxListNode&) = delete;
    CxListNode& operator=(const CxListNode&) = delete;
};

// The ordering that Sort uses: integers and pointers compare as unsigned values (32 bits
// for the 32-bit types), everything else by its operator<.
template <class T>
inline int ZylListCompare(const T& a, const T& b)
{
    if constexpr (std::is_pointer<T>::value) {
        uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
        return x > y ? 1 : (x < y ? -1 : 0);
    } else if constexpr (std::is_integral<T>::value || std::is_enum<T>::value) {
        typedef typename std::conditional<(sizeof(T) > 4), unsigned long long, uint32_t>::type U;
        U x = (U)a, y = (U)b;
        return x > y ? 1 : (x < y ? -1 : 0);
    } else {
        return (b < a) ? 1 : ((a < b) ? -1 : 0);
    }
}

template <class T>
class CxLinkedList {
public:
    enum : long { MAX_ITEMS = 65535 };

    CxLinkedList() : m_pHead(nullptr), m_pTail(nullptr), m_nNumItems(0) {}
    CxLinkedList(const CxLinkedList& other) : m_pHead(nullptr), m_pTail(nullptr), m_nNumItems(0)
    {
        CopyList(const_cast<CxLinkedList*>(&other));
    }
    CxLinkedList& operator=(const CxLinkedList& other)
    {
        if (&other != this)
            CopyList(const_cast<CxLinkedList*>(&other));
        return *this;
    }
    virtual ~CxLinkedList()
    {
        RemoveAll();
        ZYL_ASSERT(m_nNumItems == 0);
    }

    long GetCount() const { return m_nNumItems; }
    long GetActualCount() const
    {
        long n = 0;
        for (CxListNode<T>* p = m_pHead; p && n <= MAX_ITEMS; p = p->m_pNext)
            ++n;
        ZYL_ASSERT(n == (long)m_nNumItems);
        return n;
    }
    int IsEmpty() const { return m_pHead == nullptr; }

    // Exchange sort of the elements (nodes stay in place); ascending for a non-zero
    // argument. Equal elements are exchanged too.
    void Sort(int ascending)
    {
        for (CxListNode<T>* a = m_pHead; a; a = a->m_pNext) {
            for (CxListNode<T>* b = a->m_pNext; b; b = b->m_pNext) {
                int c = Compare(a->GetDataPtr(), b->GetDataPtr());
                if (ascending ? c >= 0 : c <= 0)
                    a->SwapData(b);
            }
        }
    }

    T GetData(long index) const
    {
        CxListNode<T>* node = GetNode(index);     // asserts the index
        if (!node)
            return T();
        return node->GetData();
    }
    T operator[](long index) const { return GetData(index); }
    void SetData(long index, const T& data)
    {
        CxListNode<T>* node = GetNode(index);     // asserts the index
        if (!node)
            return;
        node->SetData(data);
    }
    CxListNode<T>* GetNode(long index) const
    {
        if (!ZYL_CHECK(index >= 0 && index < (long)m_nNumItems))
            return nullptr;
        CxListNode<T>* p = m_pHead;
        for (long i = 0; p && i < index; ++i)
            p = p->m_pNext;
        return p;
    }

    // The element forms of adding and inserting return 1 when the element was linked and
    // 0 when it was not (a full list, a bad position, or no memory for its node).
    int InsertBefore(CxListNode<T>* node, const T& data)
    {
        if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(m_pHead != nullptr))
            return 0;
        if (node == m_pHead)
            return AddToHead(data);
        return LinkBetween(node->m_pPrev, node, data);
    }
    int InsertBefore(long index, const T& data)
    {
        if (index >= (long)m_nNumItems)
            return AddToTail(data);
        CxListNode<T>* node = GetNode(index);
        return node ? InsertBefore(node, data) : 0;
    }
    int InsertAfter(CxListNode<T>* node, const T& data)
    {
        if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(m_pHead != nullptr))
            return 0;
        if (node == m_pTail)
            return AddToTail(data);
        return LinkBetween(node, node->m_pNext, data);
    }
    int InsertAfter(long index, const T& data)
    {
        if (index >= (long)m_nNumItems - 1)
            return AddToTail(data);
        CxListNode<T>* node = GetNode(index);
        return node ? InsertAfter(node, data) : 0;
    }

    // The node must belong to this list.
    T Remove(CxListNode<T>* node)
    {
        if (!node || m_nNumItems == 0) {
            ZYL_ASSERT(node != nullptr && m_nNumItems > 0);
            return T();
        }
        --m_nNumItems;
        T data(*node->GetDataPtr());
        if (node == m_pHead)
            m_pHead = node->m_pNext;
        if (node == m_pTail)
            m_pTail = node->m_pPrev;
        delete node;            // the node unlinks itself from its neighbours
        return data;
    }
    T Remove(long index)
    {
        CxListNode<T>* node = GetNode(index);
        if (!node)
            return T();
        return Remove(node);
    }
    void RemoveItem(const T& data)
    {
        CxListNode<T>* node = Find(data);
        if (node)
            Remove(node);
    }
    void RemoveAll()
    {
        while (m_pHead)
            RemoveHead();
        m_pTail = nullptr;
        m_nNumItems = 0;
    }
    T RemoveHead()
    {
        if (!ZYL_CHECK(m_pHead != nullptr))
            return T();
        return Remove(m_pHead);
    }
    T RemoveTail()
    {
        if (!ZYL_CHECK(m_pTail != nullptr))
            return T();
        return Remove(m_pTail);
    }

    int AddToHead(const T& data)
    {
        if (!ZYL_CHECK(m_nNumItems < MAX_ITEMS))
            return 0;
        CxListNode<T>* n = NewNode(data);
        if (!ZYL_CHECK(n != nullptr))
            return 0;
        AddToHead(n);
        return 1;
    }
    int AddToTail(const T& data)
    {
        if (!ZYL_CHECK(m_nNumItems < MAX_ITEMS))
            return 0;
        CxListNode<T>* n = NewNode(data);
        if (!ZYL_CHECK(n != nullptr))
            return 0;
        AddToTail(n);
        return 1;
    }
    // Node forms: the list takes the node over (it deletes it on removal). A full list
    // refuses the node, which then stays the caller's.
    void AddToHead(CxListNode<T>* node)
    {
        if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(m_nNumItems < MAX_ITEMS))
            return;
        node->m_pPrev = nullptr;
        node->m_pNext = m_pHead;
        if (m_pHead)
            m_pHead->m_pPrev = node;
        else
            m_pTail = node;
        m_pHead = node;
        ++m_nNumItems;
    }
    void AddToTail(CxListNode<T>* node)
    {
        if (!ZYL_CHECK(node != nullptr) || !ZYL_CHECK(m_nNumItems < MAX_ITEMS))
            return;
        node->m_pNext = nullptr;
        node->m_pPrev = m_pTail;
        if (m_pTail)
            m_pTail->m_pNext = node;
        else
            m_pHead = node;
        m_pTail = node;
        ++m_nNumItems;
    }

    CxListNode<T>* GetHead() const { return m_pHead; }
    CxListNode<T>* GetTail() const { return m_pTail; }
    // The ends found by walking the links (from the tail back, and from the head on).
    CxListNode<T>* GetActualHead() const
    {
        CxListNode<T>* p = m_pTail;
        for (long n = 0; p && p->m_pPrev && n <= MAX_ITEMS; ++n)
            p = p->m_pPrev;
        return p;
    }
    CxListNode<T>* GetActualTail() const
    {
        CxListNode<T>* p = m_pHead;
        for (long n = 0; p && p->m_pNext && n <= MAX_ITEMS; ++n)
            p = p->m_pNext;
        return p;
    }

    // Compared in place: an element is not copied for each node it is tested against.
    CxListNode<T>* Find(const T& data) const
    {
        for (CxListNode<T>* p = m_pHead; p; p = p->m_pNext) {
            if (*p->GetDataPtr() == data)
                return p;
        }
        return nullptr;
    }
    long FindIndex(const T& data) const
    {
        long i = 0;
        for (CxListNode<T>* p = m_pHead; p; p = p->m_pNext, ++i) {
            if (*p->GetDataPtr() == data)
                return i;
        }
        return -1;
    }
    int IsInList(const T& data) const { return Find(data) != nullptr; }

    // Replaces the contents with copies of the elements of `source`, in order. Returns 0
    // (and holds only the copies that could be made) when memory ran out.
    int CopyList(CxLinkedList* source)
    {
        if (!ZYL_CHECK(source != nullptr) || source == this)
            return 0;
        RemoveAll();
        for (CxListNode<T>* p = source->m_pHead; p; p = p->m_pNext)
            if (!AddToTail(*p->GetDataPtr()))
                return 0;
        return 1;
    }

    static int Compare(const T* a, const T* b) { return ZylListCompare<T>(*a, *b); }

protected:
    CxListNode<T>* m_pHead;
    CxListNode<T>* m_pTail;
    unsigned short m_nNumItems;

private:
    CxListNode<T>* NewNode(const T& data) { return ZYL_NEW CxListNode<T>(data); }
    // A new node for data between two neighbours inside the list (either may be null).
    int LinkBetween(CxListNode<T>* prev, CxListNode<T>* next, const T& data)
    {
        if (!ZYL_CHECK(m_nNumItems < MAX_ITEMS))
            return 0;
        CxListNode<T>* n = NewNode(data);
        if (!ZYL_CHECK(n != nullptr))
            return 0;
        n->m_pPrev = prev;
        n->m_pNext = next;
        if (prev)
            prev->m_pNext = n;
        if (next)
            next->m_pPrev = n;
        ++m_nNumItems;
        return 1;
    }
};

#endif
