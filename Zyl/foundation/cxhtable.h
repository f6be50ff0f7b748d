// CxHashTable<T>: a fixed table of 131 list buckets of key strings, with a hash function
// supplied by the owner. T is the bucket element, a pointer to a CxString copy of a key
// (CxHashTable<CxString*>). Keys are found ignoring letter case, so the hash function must
// ignore case too (CxString::Hash does).
#ifndef CXHTABLE_H
#define CXHTABLE_H

#include "zylcore.h"
#include "cxlist.h"
#include "cxstring.h"
#include "zylstr.h"

#include <cstring>

typedef unsigned long (*ZYLHASHFUNC)(const CxString& key);

template <class T>
class CxHashTable {
public:
    enum : unsigned long { TABLE_SIZE = 131 };

    explicit CxHashTable(ZYLHASHFUNC hashFunc)
        : m_pHashFunc(hashFunc), m_nTableSize(TABLE_SIZE), m_bInitialized(1)
    {
    }
    virtual ~CxHashTable()
    {
        for (unsigned long b = 0; b < TABLE_SIZE; ++b) {
            for (CxListNode<T>* p = m_aBuckets[b].GetHead(); p; p = p->GetNext()) {
                delete p->GetData();
                p->SetData(nullptr);
            }
            m_aBuckets[b].RemoveAll();
        }
    }

    // Stores a copy of the key; a key already present is added again.
    void Add(const CxString& key)
    {
        CxLinkedList<T>* bucket = Bucket(key);
        if (!bucket)
            return;
        T copy = ZYL_NEW CxString(key);
        if (!ZYL_CHECK(copy != nullptr))
            return;
        long before = bucket->GetCount();
        bucket->AddToTail(copy);
        if (!ZYL_CHECK(bucket->GetCount() == before + 1))
            delete copy;        // the bucket refused it
    }
    // True when a key equal to `key` ignoring letter case is stored.
    int Find(const CxString& key) const
    {
        const CxLinkedList<T>* bucket = Bucket(key);
        if (!bucket)
            return 0;
        const char* k = (const char*)key;
        for (CxListNode<T>* p = bucket->GetHead(); p; p = p->GetNext()) {
            T s = p->GetData();
            if (!s)
                continue;
            const char* t = (const char*)*s;
            if (_stricmp(t ? t : "", k ? k : "") == 0)
                return 1;
        }
        return 0;
    }
    unsigned long GetTableSize() const { return m_nTableSize; }
    long GetBucketCount(unsigned long b) const { return b < TABLE_SIZE ? m_aBuckets[b].GetCount() : 0; }

private:
    CxHashTable(const CxHashTable&) = delete;
    CxHashTable& operator=(const CxHashTable&) = delete;

    CxLinkedList<T>* Bucket(const CxString& key) const
    {
        if (!ZYL_CHECK(m_pHashFunc != nullptr))
            return nullptr;
        unsigned long b = (unsigned long)(m_pHashFunc(key) % TABLE_SIZE);
        if (!ZYL_CHECK(b < m_nTableSize))
            return nullptr;
        return const_cast<CxLinkedList<T>*>(&m_aBuckets[b]);
    }

    CxLinkedList<T> m_aBuckets[TABLE_SIZE];
    ZYLHASHFUNC m_pHashFunc;
    unsigned long m_nTableSize;
    int m_bInitialized;
};

#endif
