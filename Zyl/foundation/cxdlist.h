// CLList: the intrusive doubly linked node base. Objects that inherit it are chained
// without separate nodes; a chain has no list object and is reached through any of its
// members, its head being the member without a previous neighbour.
#ifndef CXDLIST_H
#define CXDLIST_H

class CLList {
public:
    CLList() : m_pPrev(nullptr), m_pNext(nullptr) {}
    virtual ~CLList();

    // Links `node` directly after this one. `node` must not be in a chain already.
    void Insert(CLList* node);
    // Unlinks this node (its neighbours are joined) and clears both links.
    void Delete();
    // Link `node` before the head or after the tail of this node's chain.
    void AddToHead(CLList* node);
    void AddToTail(CLList* node);
    void MoveToHead();
    void MoveToTail();
    // One place towards the head / the tail.
    void MoveLeft();
    void MoveRight();

    CLList* GetHead() const;
    CLList* GetTail() const;
    CLList* GetPrev() const { return m_pPrev; }
    CLList* GetNext() const { return m_pNext; }
    int IsLinked() const { return m_pPrev != nullptr || m_pNext != nullptr; }

    // Deletes (through the virtual destructor) every member of the chain but this one.
    void FlushList();

protected:
    CLList* m_pPrev;
    CLList* m_pNext;

public:
    // A copy is a new, unchained node; assignment leaves the links alone.
    CLList(const CLList&) : m_pPrev(nullptr), m_pNext(nullptr) {}
    CLList& operator=(const CLList&) { return *this; }
};

#endif
