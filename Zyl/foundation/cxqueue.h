// CxQueue<T>: a first-in first-out queue of nodes, newest at one end, oldest at the other.
//
// Peeking or removing from an empty queue is asserted and returns a default-constructed
// element.
#ifndef CXQUEUE_H
#define CXQUEUE_H

#include "zylcore.h"

template <class T>
class CxQueueNode {
public:
    CxQueueNode() : m_pOlder(nullptr), m_pNewer(nullptr), m_cData() {}
    explicit CxQueueNode(const T& data) : m_pOlder(nullptr), m_pNewer(nullptr), m_cData(data) {}
    // Joins the two neighbours before the node goes.
    virtual ~CxQueueNode()
    {
        if (m_pOlder)
            m_pOlder->m_pNewer = m_pNewer;
        if (m_pNewer)
            m_pNewer->m_pOlder = m_pOlder;
        m_pOlder = nullptr;
        m_pNewer = nullptr;
    }

    CxQueueNode* GetOlder() const { return m_pOlder; }
    void SetOlder(CxQueueNode* node) { m_pOlder = node; }
    CxQueueNode* GetNewer() const { return m_pNewer; }
    void SetNewer(CxQueueNode* node) { m_pNewer = node; }
    T GetData() const { return m_cData; }
    void SetData(const T& data) { m_cData = data; }

private:
    CxQueueNode(const CxQueueNode&) = delete;
    CxQueueNode& operator=(const CxQueueNode&) = delete;

    CxQueueNode* m_pOlder;   // the next older node (towards the oldest)
    CxQueueNode* m_pNewer;   // the next newer node (towards the newest)
    T m_cData;
};

template <class T>
class CxQueue {
public:
    CxQueue() : m_pNewest(nullptr), m_pOldest(nullptr), m_lCount(0) {}
    virtual ~CxQueue() { Flush(); }

    // The item becomes the newest; 0 (the queue unchanged) when its node cannot be had.
    int Add(const T& item)
    {
        CxQueueNode<T>* node = ZYL_NEW CxQueueNode<T>(item);
        if (!ZYL_CHECK(node != nullptr))
            return 0;
        if (m_pNewest) {
            node->SetOlder(m_pNewest);
            m_pNewest->SetNewer(node);
        } else {
            ZYL_ASSERT(m_pOldest == nullptr);
            m_pOldest = node;
        }
        m_pNewest = node;
        ++m_lCount;
        ZYL_ASSERT(node->GetNewer() == nullptr);
        ZYL_ASSERT(m_pOldest != nullptr);
        ZYL_ASSERT(m_lCount != 0);
        return 1;
    }
    // Removes the newest node holding `item`; nothing when none does.
    void Remove(const T& item)
    {
        if (!ZYL_CHECK(m_lCount != 0))
            return;
        for (CxQueueNode<T>* p = m_pNewest; p; p = p->GetOlder()) {
            if (p->GetData() == item) {
                Unlink(p);
                break;
            }
        }
        ZYL_ASSERT((m_pNewest && m_pOldest) || (!m_pNewest && !m_pOldest));
    }
    T Peek() const
    {
        if (!ZYL_CHECK(m_lCount != 0 && m_pOldest != nullptr))
            return T();
        return m_pOldest->GetData();
    }
    // Removes the oldest element and returns it.
    T RemoveHead()
    {
        if (!ZYL_CHECK(m_lCount != 0 && m_pOldest != nullptr))
            return T();
        CxQueueNode<T>* node = m_pOldest;
        T data(node->GetData());
        Unlink(node);
        return data;
    }
    void Flush()
    {
        while (m_lCount != 0 && m_pOldest)
            RemoveHead();
        ZYL_ASSERT(m_lCount == 0 && m_pNewest == nullptr && m_pOldest == nullptr);
    }
    int IsEmpty() const { return m_lCount == 0; }
    unsigned long GetCount() const { return m_lCount; }
    CxQueueNode<T>* GetNewest() const { return m_pNewest; }
    CxQueueNode<T>* GetOldest() const { return m_pOldest; }

private:
    CxQueue(const CxQueue&) = delete;
    CxQueue& operator=(const CxQueue&) = delete;

    void Unlink(CxQueueNode<T>* node)
    {
        if (node == m_pNewest)
            m_pNewest = node->GetOlder();
        if (node == m_pOldest)
            m_pOldest = node->GetNewer();
        delete node;    // joins its neighbours
        --m_lCount;
    }

    CxQueueNode<T>* m_pNewest;
    CxQueueNode<T>* m_pOldest;
    unsigned long m_lCount;
};

#endif
