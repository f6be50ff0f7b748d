// CxStack<T>: a stack of fixed capacity with 16-bit counts.
//
// Pushing onto a full stack is asserted and drops the item; popping or peeking an empty
// stack is asserted and returns a default-constructed element.
#ifndef CXSTACK_H
#define CXSTACK_H

#include "zylcore.h"

template <class T>
class CxStack {
public:
    CxStack() : m_pStackArray(nullptr), m_nNumEntries(0), m_nArraySize(0) {}
    explicit CxStack(unsigned short size) : m_pStackArray(nullptr), m_nNumEntries(0), m_nArraySize(0)
    {
        Create(size);
    }
    CxStack(const CxStack& other) : m_pStackArray(nullptr), m_nNumEntries(0), m_nArraySize(0)
    {
        CopyFrom(other);
    }
    CxStack& operator=(const CxStack& other)
    {
        if (&other != this)
            CopyFrom(other);
        return *this;
    }
    virtual ~CxStack() { Destroy(); }

    // A stack for `size` elements; on failure (or for 0) the stack stays without array.
    void Create(unsigned short size)
    {
        Destroy();
        if (size == 0)
            return;
        m_pStackArray = ZYL_NEW T[size];
        if (m_pStackArray)
            m_nArraySize = size;
    }
    void Destroy()
    {
        delete[] m_pStackArray;
        m_pStackArray = nullptr;
        m_nNumEntries = 0;
        m_nArraySize = 0;
    }

    int IsEmpty() const { return m_nNumEntries == 0; }
    int IsFull() const { return m_nNumEntries >= m_nArraySize; }
    unsigned short GetNumEntries() const { return m_nNumEntries; }
    unsigned short GetSize() const { return m_nArraySize; }
    void MakeEmpty() { m_nNumEntries = 0; }

    // True when an element equals `item` (searched from the bottom).
    int Contains(const T& item) const
    {
        if (!ZYL_CHECK(m_pStackArray != nullptr))
            return 0;
        for (unsigned short i = 0; i < m_nNumEntries; ++i) {
            if (m_pStackArray[i] == item)
                return 1;
        }
        return 0;
    }
    void Push(const T& item)
    {
        if (!m_pStackArray)
            return;
        if (!ZYL_CHECK(m_nNumEntries < m_nArraySize))
            return;
        m_pStackArray[m_nNumEntries++] = item;
    }
    T Pop()
    {
        if (!ZYL_CHECK(m_pStackArray != nullptr && m_nNumEntries > 0))
            return T();
        return m_pStackArray[--m_nNumEntries];
    }
    T Peek() const
    {
        if (!ZYL_CHECK(m_pStackArray != nullptr && m_nNumEntries > 0))
            return T();
        return m_pStackArray[m_nNumEntries - 1];
    }

protected:
    void CopyFrom(const CxStack& other)
    {
        Create(other.m_nArraySize);
        if (!m_pStackArray)
            return;
        for (unsigned short i = 0; i < other.m_nNumEntries; ++i)
            m_pStackArray[i] = other.m_pStackArray[i];
        m_nNumEntries = other.m_nNumEntries;
    }

    T* m_pStackArray;
    unsigned short m_nNumEntries;
    unsigned short m_nArraySize;
};

#endif
