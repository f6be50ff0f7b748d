// CxBinaryTree<K,T>: an unbalanced binary search tree keyed by K holding T by value, with
// the in-order iterator CxBinaryTreeIterator<K,T> and the nodes TreeNodeKey<K,T>.
//
// Keys are ordered by their operators == and < (smaller keys to the left). Every walk is
// iterative, so a tree degenerated into a chain (keys inserted in order) cannot exhaust
// the stack.
#ifndef CXBTREE_H
#define CXBTREE_H

#include "zylcore.h"

// Keeps key and data pairs in order through linked nodes whose parent pointers let a walk climb
// back up without a stack. Insertion, lookup and removal descend from the root by key, and removal
// also uses the in-order step that drives the iterator. Changes through Insert, Remove and
// RemoveAll are refused while the lock count is above zero. The iterator holds only a tree pointer
// and a current node and does not take the lock itself, so a caller that walks while other code
// may change the tree has to hold Lock and pair it with Unlock.
template <class K, class T>
class TreeNodeKey {
public:
    TreeNodeKey(const K& key, const T& data, TreeNodeKey* parent)
        : m_pLeft(nullptr), m_pRight(nullptr), m_pParent(parent), m_cKey(key), m_cData(data)
    {
    }

    TreeNodeKey* m_pLeft;
    TreeNodeKey* m_pRight;
    // Null for the root; Successor, Predecessor and DeleteSubtree climb through it, so relinking a
    // child must update it as well.
    TreeNodeKey* m_pParent;
    K m_cKey;
    T m_cData;

private:
    TreeNodeKey(const TreeNodeKey&) = delete;
    TreeNodeKey& operator=(const TreeNodeKey&) = delete;
};

template <class K, class T>
class CxBinaryTreeIterator;

template <class K, class T>
class CxBinaryTree {
public:
    typedef TreeNodeKey<K, T> Node;

    CxBinaryTree() : m_pRoot(nullptr), m_nLockCount(0), m_lCount(0) {}
    ~CxBinaryTree()
    {
        ZYL_ASSERT(m_nLockCount == 0);
        DeleteSubtree(m_pRoot);
        m_pRoot = nullptr;
        m_lCount = 0;
    }

    void RemoveAll()
    {
        if (!ZYL_CHECK(m_nLockCount == 0))
            return;
        DeleteSubtree(m_pRoot);
        m_pRoot = nullptr;
        // DeleteSubtree counts down once per freed node, so a remainder here means that links and
        // count disagreed.
        ZYL_ASSERT(m_lCount == 0);
        m_lCount = 0;
    }

    // Adds a node, or replaces the data of the node that has the key already. Returns 0
    // when nothing could be stored (a locked tree, or no memory for the node).
    int Insert(const K& key, const T& data)
    {
        if (!ZYL_CHECK(m_nLockCount == 0))
            return 0;
        Node* parent = nullptr;
        Node* p = m_pRoot;
        while (p) {
            if (p->m_cKey == key) {
                // Only the data is assigned; the stored key, the node's place and the count stay
                // as they were.
                p->m_cData = data;
                return 1;
            }
            // Remembers the last node visited, because p is null when the descent ends and the new
            // node needs its parent.
            parent = p;
            p = (key < p->m_cKey) ? p->m_pLeft : p->m_pRight;
        }
        Node* node = ZYL_NEW Node(key, data, parent);
        if (!ZYL_CHECK(node != nullptr))
            return 0;
        InsertNode(node, parent);
        ++m_lCount;
        return 1;
    }

    // True when a node with the key was removed.
    int Remove(const K& key)
    {
        if (!ZYL_CHECK(m_nLockCount == 0))
            return 0;
        Node* node = FindNode(key);
        if (!node)
            return 0;
        // A node with two children stays in place and its in-order successor is unlinked instead.
        // That successor is the minimum of the right subtree, so it has no left child, and out has
        // at most one child in either case.
        Node* out = (node->m_pLeft && node->m_pRight) ? Successor(node) : node;
        Node* child = out->m_pLeft ? out->m_pLeft : out->m_pRight;
        if (child)
            child->m_pParent = out->m_pParent;
        if (!out->m_pParent)
            m_pRoot = child;
        else if (out == out->m_pParent->m_pLeft)
            out->m_pParent->m_pLeft = child;
        else
            out->m_pParent->m_pRight = child;
        // With root 5, children 3 and 8, and 6 left of 8, Remove(5) unlinks 6, copies its key and
        // data into the root and frees the old node of 6. A pointer or iterator held on 6
        // therefore dangles, although key 6 is still in the tree.
        if (out != node) {
            node->m_cKey = out->m_cKey;
            node->m_cData = out->m_cData;
        }
        FreeNode(out);
        --m_lCount;
        return 1;
    }

    // The data stored under the key (changeable in place), or null.
    T* Find(const K& key)
    {
        if (m_lCount == 0)
            return nullptr;
        Node* node = FindNode(key);
        // The pointer leads into the node itself, so it lasts only as long as that node.
        return node ? &node->m_cData : nullptr;
    }

    long GetCount() const { return m_lCount; }
    Node* GetRoot() const { return m_pRoot; }

    // The lock count must be 0 whenever the tree is changed or destroyed.
    void Lock() { ++m_nLockCount; }
    void Unlock()
    {
        // An unmatched Unlock is refused, so the count cannot fall below zero; nested locks need
        // as many unlocks.
        if (ZYL_CHECK(m_nLockCount > 0))
            --m_nLockCount;
    }

    static Node* MinNode(Node* p)
    {
        while (p && p->m_pLeft)
            p = p->m_pLeft;
        return p;
    }
    static Node* MaxNode(Node* p)
    {
        while (p && p->m_pRight)
            p = p->m_pRight;
        return p;
    }
    // The next node in key order is the minimum of the right subtree or, without one, the first
    // ancestor reached from its left side. If 5 has left child 3 and 3 has right child 4, the step
    // from 4 climbs past 3 and returns 5. From the largest key the climb runs off the root and
    // gives null.
    static Node* Successor(Node* p)
    {
        if (!p)
            return nullptr;
        if (p->m_pRight)
            return MinNode(p->m_pRight);
        Node* parent = p->m_pParent;
        while (parent && p == parent->m_pRight) {
            p = parent;
            parent = parent->m_pParent;
        }
        return parent;
    }
    // Mirror image of Successor: the maximum of the left subtree, or the first ancestor reached
    // from its right side.
    static Node* Predecessor(Node* p)
    {
        if (!p)
            return nullptr;
        if (p->m_pLeft)
            return MaxNode(p->m_pLeft);
        Node* parent = p->m_pParent;
        while (parent && p == parent->m_pLeft) {
            p = parent;
            parent = parent->m_pParent;
        }
        return parent;
    }

protected:
    // The side test must agree with the descent in Insert and FindNode, or the node could not be
    // found again. The parent's slot on that side is empty, since the descent ended there.
    void InsertNode(Node* node, Node* parent)
    {
        if (!parent)
            m_pRoot = node;
        else if (!(node->m_cKey < parent->m_cKey))
            parent->m_pRight = node;
        else
            parent->m_pLeft = node;
    }
    Node* FindNode(const K& key) const
    {
        Node* p = m_pRoot;
        while (p) {
            if (p->m_cKey == key)
                return p;
            p = (key < p->m_cKey) ? p->m_pLeft : p->m_pRight;
        }
        return nullptr;
    }
    // Deletes a subtree, children before their parent, without recursion.
    void DeleteSubtree(Node* top)
    {
        if (!top)
            return;
        // The node above the subtree, null for the whole tree; its link to top is cleared first so
        // that it keeps no pointer to freed memory.
        Node* stop = top->m_pParent;
        if (stop) {
            if (stop->m_pLeft == top)
                stop->m_pLeft = nullptr;
            else if (stop->m_pRight == top)
                stop->m_pRight = nullptr;
        }
        Node* p = top;
        while (p && p != stop) {
            if (p->m_pLeft) {
                p = p->m_pLeft;
            } else if (p->m_pRight) {
                p = p->m_pRight;
            } else {
                // A leaf is unhooked from its parent before it is freed. The parent then loses one
                // child per visit and becomes a leaf itself, which is what makes the loop end.
                Node* parent = p->m_pParent;
                if (parent) {
                    if (parent->m_pLeft == p)
                        parent->m_pLeft = nullptr;
                    else
                        parent->m_pRight = nullptr;
                }
                // Compared before the free, while p is still a valid pointer; the loop must not
                // climb above top.
                bool last = (p == top);
                FreeNode(p);
                --m_lCount;
                if (last)
                    break;
                p = parent;
            }
        }
    }
    void FreeNode(Node* p) { delete p; }

    Node* m_pRoot;
    // Counts nested locks rather than holding a flag, so the tree opens again only after the last
    // Unlock.
    long m_nLockCount;
    long m_lCount;

private:
    CxBinaryTree(const CxBinaryTree&) = delete;
    CxBinaryTree& operator=(const CxBinaryTree&) = delete;
};

template <class K, class T>
class CxBinaryTreeIterator {
public:
    typedef TreeNodeKey<K, T> Node;

    CxBinaryTreeIterator() : m_pTree(nullptr), m_pCurrent(nullptr) {}
    explicit CxBinaryTreeIterator(CxBinaryTree<K, T>* tree) : m_pTree(nullptr), m_pCurrent(nullptr)
    {
        Attach(tree);
    }

    void Reset()
    {
        m_pTree = nullptr;
        m_pCurrent = nullptr;
    }
    // Starts at the smallest key, so GetData can be used at once; on an empty tree or a null one
    // the current node is null.
    void Attach(CxBinaryTree<K, T>* tree)
    {
        m_pTree = tree;
        m_pCurrent = nullptr;
        if (tree)
            First();
    }
    Node* First()
    {
        if (!ZYL_CHECK(m_pTree != nullptr))
            return nullptr;
        m_pCurrent = CxBinaryTree<K, T>::MinNode(m_pTree->GetRoot());
        return m_pCurrent;
    }
    Node* Last()
    {
        if (!ZYL_CHECK(m_pTree != nullptr))
            return nullptr;
        m_pCurrent = CxBinaryTree<K, T>::MaxNode(m_pTree->GetRoot());
        return m_pCurrent;
    }
    // The in-order neighbours; null past the end, and null when there is no current node.
    Node* Next()
    {
        if (!ZYL_CHECK(m_pTree != nullptr) || !m_pCurrent)
            return nullptr;
        // Stepping past the largest key leaves no current node, and Prev cannot step back from
        // there; First or Last starts again.
        m_pCurrent = CxBinaryTree<K, T>::Successor(m_pCurrent);
        return m_pCurrent;
    }
    Node* Prev()
    {
        if (!ZYL_CHECK(m_pTree != nullptr) || !m_pCurrent)
            return nullptr;
        m_pCurrent = CxBinaryTree<K, T>::Predecessor(m_pCurrent);
        return m_pCurrent;
    }
    T* GetData() const
    {
        if (!ZYL_CHECK(m_pTree != nullptr))
            return nullptr;
        return m_pCurrent ? &m_pCurrent->m_cData : nullptr;
    }
    // Const because a key changed in place would break the order that lookups rely on.
    const K* GetKey() const
    {
        if (!ZYL_CHECK(m_pTree != nullptr))
            return nullptr;
        return m_pCurrent ? &m_pCurrent->m_cKey : nullptr;
    }
    Node* GetCurrent() const { return m_pCurrent; }

private:
    // Not owned: the iterator never deletes the tree, which must outlive its use here.
    CxBinaryTree<K, T>* m_pTree;
    Node* m_pCurrent;
};

#endif
