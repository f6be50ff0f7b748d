// Container templates: the linked list, the intrusive node, arrays, stacks, queues, the
// binary tree and the hash table.
#include "zyltest.h"
#include "failalloc.h"
#include "cxlist.h"
#include "cxdlist.h"
#include "cxarray.h"
#include "cxstack.h"
#include "cxqueue.h"
#include "cxbtree.h"
#include "cxhtable.h"
#include "cxstring.h"
#include "cxrect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using zyltest::AssertWatch;
using zyltest::CapturedLog;
using testalloc::FailAllocs;

namespace {

// Follows the next links from the head until the null after the last node, so an empty list gives
// an empty vector.
template <class T>
std::vector<T> Items(const CxLinkedList<T>& list)
{
    std::vector<T> v;
    for (CxListNode<T>* p = list.GetHead(); p; p = p->GetNext())
        v.push_back(p->GetData());
    return v;
}

// Walks the list backwards too, so broken back links show.
template <class T>
std::vector<T> ItemsBackwards(const CxLinkedList<T>& list)
{
    std::vector<T> v;
    // Each element goes in at the front, which turns the tail-to-head walk back into forward
    // order; the result can then be compared with the same vector as Items.
    for (CxListNode<T>* p = list.GetTail(); p; p = p->GetPrev())
        v.insert(v.begin(), p->GetData());
    return v;
}

// Passes only when both walks give the expected elements and both counts match their number. A
// node linked in one direction only, or a count not updated with the links, shows up here.
// Elements need operator== for the comparison.
template <class T>
void ExpectList(const CxLinkedList<T>& list, const std::vector<T>& expected)
{
    EXPECT_EQ(Items(list), expected);
    EXPECT_EQ(ItemsBackwards(list), expected);
    EXPECT_EQ(list.GetCount(), (long)expected.size());
    EXPECT_EQ(list.GetActualCount(), (long)expected.size());
}

} // namespace

// ---------------------------------------------------------------- CxLinkedList

TEST(LinkedList, AddInsertAndOrder)
{
    CxLinkedList<int> list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddToTail(2);
    list.AddToTail(3);
    list.AddToHead(1);
    ExpectList(list, {1, 2, 3});

    list.InsertBefore(3L, 4);            // index == count: appends
    ExpectList(list, {1, 2, 3, 4});
    // The L suffix matters: a plain 0 is also a null pointer constant, so it could mean the node
    // overload as well as the index overload.
    list.InsertBefore(0L, 0);
    ExpectList(list, {0, 1, 2, 3, 4});
    // Index 2 holds the value 2 at this point, so 9 lands between 1 and 2.
    list.InsertBefore(2L, 9);
    ExpectList(list, {0, 1, 9, 2, 3, 4});
    list.InsertAfter(list.GetTail(), 5); // after the tail: AddToTail
    ExpectList(list, {0, 1, 9, 2, 3, 4, 5});
    EXPECT_EQ(list.GetTail()->GetData(), 5);
    list.InsertAfter(list.GetHead(), 7);
    ExpectList(list, {0, 7, 1, 9, 2, 3, 4, 5});
    // Index 1 holds 7, so 8 follows it. Index 100 in the next call is beyond the end, and
    // InsertAfter then appends instead of refusing.
    list.InsertAfter(1L, 8);
    list.InsertAfter(100L, 6);
    ExpectList(list, {0, 7, 8, 1, 9, 2, 3, 4, 5, 6});
    list.InsertBefore(list.GetHead(), -1);
    EXPECT_EQ(list.GetHead()->GetData(), -1);

    // With -1 now in front the list is -1, 0, 7, 8, 1, 9, 2, 3, 4, 5, 6, which puts 8 at index 3,
    // 1 at index 4 and 9 at index 5.
    EXPECT_EQ(list.GetData(3), 8);
    EXPECT_EQ(list[4], 1);
    list.SetData(4, 11);
    EXPECT_EQ(list.GetData(4), 11);
    EXPECT_EQ(list.FindIndex(9), 5);
    EXPECT_EQ(list.FindIndex(42), -1);
    EXPECT_TRUE(list.IsInList(6));
    EXPECT_EQ(list.GetActualHead(), list.GetHead());
    EXPECT_EQ(list.GetActualTail(), list.GetTail());
}

// Takes elements out from the ends, by index, by value and by node. The forms that return
// something hand back the removed element.
TEST(LinkedList, RemoveForms)
{
    CxLinkedList<int> list;
    for (int i = 1; i <= 5; ++i)
        list.AddToTail(i);
    EXPECT_EQ(list.RemoveHead(), 1);
    EXPECT_EQ(list.RemoveTail(), 5);
    // The list is 2, 3, 4 after both ends went, so index 1 is the 3.
    EXPECT_EQ(list.Remove(1L), 3);
    ExpectList(list, {2, 4});
    list.RemoveItem(4);
    list.RemoveItem(42);                 // not there: nothing
    ExpectList(list, {2});
    // Taking out the only node has to clear head and tail together; a leftover pointer in either
    // would refer to a node that is gone.
    EXPECT_EQ(list.Remove(list.GetHead()), 2);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.IsEmpty());

    // Filling the list again after it was emptied also shows that the removals left it in a usable
    // state.
    for (int i = 0; i < 10; ++i)
        list.AddToHead(i);
    list.RemoveAll();
    ExpectList(list, {});
}

// Invalid calls return 0 or null, raise one assertion each, and leave links, data and count as
// they were.
TEST(LinkedList, ErrorsAssertAndChangeNothing)
{
    AssertWatch watch;
    CxLinkedList<int> list;
    EXPECT_EQ(list.RemoveHead(), 0);
    EXPECT_EQ(list.RemoveTail(), 0);
    EXPECT_EQ(list.GetNode(0), nullptr);
    list.AddToTail(1);
    list.AddToTail(2);
    EXPECT_EQ(list.GetNode(2), nullptr);  // index == count
    EXPECT_EQ(list.GetNode(-1), nullptr);
    EXPECT_EQ(list.GetData(7), 0);
    list.SetData(7, 3);
    EXPECT_EQ(list.Remove(5L), 0);
    EXPECT_EQ(list.Remove((CxListNode<int>*)nullptr), 0);
    list.InsertBefore((CxListNode<int>*)nullptr, 4);
    list.InsertAfter((CxListNode<int>*)nullptr, 4);
    list.AddToTail((CxListNode<int>*)nullptr);
    list.CopyList(nullptr);
    ExpectList(list, {1, 2});
    // Three assertions come from the empty list, and ten from the calls made while it holds 1 and
    // 2: two GetNode, GetData, SetData, two Remove, InsertBefore, InsertAfter, AddToTail and
    // CopyList.
    EXPECT_EQ(watch.Count(), 13);
}

TEST(LinkedList, SortAscendingDescendingAndUnsignedOrder)
{
    CxLinkedList<long> list;
    for (long v : {3L, 1L, 2L})
        list.AddToTail(v);
    // A nonzero argument sorts in ascending order, zero in descending order.
    list.Sort(1);
    ExpectList(list, {1L, 2L, 3L});
    list.Sort(0);
    ExpectList(list, {3L, 2L, 1L});

    // Integers compare as unsigned 32-bit values: -1 is the largest.
    CxLinkedList<long> mixed;
    // As a 32-bit unsigned value -1 is 0xFFFFFFFF, so it ends up after 7, where a signed
    // comparison would put it first.
    for (long v : {5L, -1L, 0L, 7L})
        mixed.AddToTail(v);
    mixed.Sort(1);
    ExpectList(mixed, {0L, 5L, 7L, -1L});

    CxLinkedList<CxString> names;
    names.AddToTail(CxString("pear"));
    names.AddToTail(CxString("apple"));
    names.AddToTail(CxString("fig"));
    names.Sort(1);
    EXPECT_STREQ((const char*)names.GetData(0), "apple");
    EXPECT_STREQ((const char*)names.GetData(1), "fig");
    EXPECT_STREQ((const char*)names.GetData(2), "pear");

    // The pointers are ordered by address, not by what they point to, so the array can stay
    // uninitialized. Because they point into one array, address order equals index order.
    int a[3];
    CxLinkedList<int*> ptrs;
    ptrs.AddToTail(&a[2]);
    ptrs.AddToTail(&a[0]);
    ptrs.AddToTail(&a[1]);
    ptrs.Sort(1);
    EXPECT_EQ(ptrs.GetData(0), &a[0]);
    EXPECT_EQ(ptrs.GetData(2), &a[2]);
}

TEST(LinkedList, StringElementsAreCopies)
{
    CxLinkedList<CxString> lines;
    lines.AddToTail(CxString("[App]"));
    lines.AddToTail(CxString("UseDirectDraw=0"));
    // GetData hands out a separate string, so appending to it must not reach the element held by
    // the list.
    CxString got = lines.GetData(1);
    got += "1";
    EXPECT_STREQ((const char*)lines.GetData(1), "UseDirectDraw=0");
    EXPECT_NE(lines.Find(CxString("[App]")), nullptr);
    EXPECT_EQ(lines.Find(CxString("[app]")), nullptr);

    // The copy needs nodes of its own: the source is emptied next, and the copy must still hold
    // both strings.
    CxLinkedList<CxString> copy(lines);
    lines.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_STREQ((const char*)copy.GetData(0), "[App]");
}

namespace {
// An element that counts how often it is copied.
int s_nCopies = 0;
// Both ways of copying, construction and assignment, raise the counter, while building from an int
// does not. The comparison takes a reference, so it adds nothing to the count itself.
struct Counted {
    Counted() : v(0) {}
    Counted(int x) : v(x) {}
    Counted(const Counted& o) : v(o.v) { ++s_nCopies; }
    Counted& operator=(const Counted& o)
    {
        v = o.v;
        ++s_nCopies;
        return *this;
    }
    bool operator==(const Counted& o) const { return v == o.v; }
    int v;
};
} // namespace

TEST(LinkedList, SearchingComparesInPlace)
{
    CxLinkedList<Counted> list;
    for (int i = 0; i < 50; ++i)
        list.AddToTail(Counted(i));
    // This equals the last element added, so a search passes the 49 nodes before it, and a copy
    // made per node could not go unnoticed.
    const Counted probe(49);
    // Reset after filling, since copies made while adding elements are not what is measured.
    s_nCopies = 0;
    ASSERT_NE(list.Find(probe), nullptr);
    EXPECT_EQ(list.FindIndex(probe), 49);
    EXPECT_TRUE(list.IsInList(probe));
    EXPECT_EQ(s_nCopies, 0);             // no copy per node walked
    // Takes out the 49, leaving 0 to 48. That is why the copy below costs 49 element copies and
    // ends with 48.
    list.RemoveItem(probe);
    EXPECT_EQ(list.GetCount(), 49);

    CxLinkedList<Counted> copy;
    s_nCopies = 0;
    copy.CopyList(&list);
    EXPECT_EQ(s_nCopies, 49);            // one copy per element, into its node
    EXPECT_EQ(copy.GetTail()->GetDataPtr()->v, 48);
}

TEST(LinkedList, CopyListOfRectangles)
{
    CxLinkedList<CxRect> dirty;
    dirty.AddToTail(CxRect(0, 0, 9, 9));
    dirty.AddToTail(CxRect(5, 5, 20, 20));
    CxLinkedList<CxRect> copy;
    // An element already in the target must be replaced, not kept in front: the count after
    // CopyList is 2, not 3.
    copy.AddToTail(CxRect(1, 1, 1, 1));
    copy.CopyList(&dirty);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_TRUE(copy.GetData(1) == CxRect(5, 5, 20, 20));
    // Source and target are the same list here, so emptying the target first would lose the
    // elements before they were copied.
    copy.CopyList(&copy);                // onto itself: kept
    EXPECT_EQ(copy.GetCount(), 2);
    copy = dirty;
    EXPECT_EQ(copy.GetCount(), 2);
    // The match is by value: a separate rectangle with equal coordinates is enough to find the
    // element.
    dirty.RemoveItem(CxRect(0, 0, 9, 9));
    EXPECT_EQ(dirty.GetCount(), 1);
}

TEST(LinkedList, NodeSwapAndSelfUnlink)
{
    CxListNode<int> a(1), b(2);
    // Only the values change places; a null partner leaves the node as it is.
    a.SwapData(&b);
    EXPECT_EQ(a.GetData(), 2);
    EXPECT_EQ(b.GetData(), 1);
    a.SwapData(nullptr);
    EXPECT_EQ(a.GetData(), 2);

    // A node that goes by its own destructor joins its neighbours.
    CxListNode<int>* x = ZYL_NEW CxListNode<int>(1);
    CxListNode<int>* y = ZYL_NEW CxListNode<int>(2);
    CxListNode<int>* z = ZYL_NEW CxListNode<int>(3);
    ASSERT_TRUE(x && y && z);
    // The neighbours are linked by hand in both directions, because the destructor under test
    // needs correct links on both sides.
    x->SetNext(y);
    y->SetPrev(x);
    y->SetNext(z);
    z->SetPrev(y);
    delete y;
    EXPECT_EQ(x->GetNext(), z);
    EXPECT_EQ(z->GetPrev(), x);
    delete x;
    // If z still pointed back to x, its own destructor would work on a deleted node.
    EXPECT_EQ(z->GetPrev(), nullptr);
    delete z;
}

namespace {
// A list over caller-made nodes that releases nothing itself.
class BorrowedList : public CxLinkedList<int> {
public:
    // Runs before the base class destructor and makes the list look empty to it. The nodes belong
    // to the caller, here a vector, and must not be deleted one by one.
    ~BorrowedList() override
    {
        m_pHead = nullptr;
        m_pTail = nullptr;
        m_nNumItems = 0;
    }
};
} // namespace

TEST(LinkedList, CountNeverWrapsAtTheLimit)
{
    // One node more than the limit of 65535, kept for the additions that must be refused. Declared
    // before the list, the vector also outlives it.
    std::vector<CxListNode<int>> nodes(65536);
    BorrowedList list;
    for (int i = 0; i < 65535; ++i)
        list.AddToTail(&nodes[(size_t)i]);
    EXPECT_EQ(list.GetCount(), 65535);
    AssertWatch watch;
    // At the limit both forms of adding are refused: a ready-made node at either end, and a value
    // at the tail, before a node or after one.
    list.AddToTail(&nodes[65535]);
    list.AddToHead(&nodes[65535]);
    list.AddToTail(1);
    list.InsertBefore(list.GetTail(), 1);
    list.InsertAfter(list.GetHead(), 1);
    EXPECT_EQ(list.GetCount(), 65535);
    EXPECT_EQ(list.GetTail(), &nodes[65534]);
    // A refused node must not be left half linked: its back pointer is still null, and the tail is
    // still the last node accepted.
    EXPECT_EQ(nodes[65535].m_pPrev, nullptr);
    EXPECT_EQ(watch.Count(), 5);
}

TEST(LinkedList, FailedNodeAllocationAddsNothing)
{
    CxLinkedList<int> list;
    list.AddToTail(1);
    AssertWatch watch;
    {
        // Allocation fails only inside this block, so the checks after it run under normal
        // conditions.
        FailAllocs fail(2);
        EXPECT_EQ(list.AddToTail(2), 0);
    }
    ExpectList(list, {1});
    EXPECT_EQ(watch.Count(), 1);
}

// ---------------------------------------------------------------- CLList

namespace {

int s_nDeleted = 0;

// The links live in the base class, so the element is its own node. The virtual destructor lets
// FlushList, which knows only CLList, reach the counter.
class Item : public CLList {
public:
    explicit Item(char n) : name(n) {}
    ~Item() override { ++s_nDeleted; }
    char name;
};

// Accepts any node of a chain, because GetHead and GetTail find the ends from there. The
// static_cast holds only while the chain consists of Item objects.
std::string Chain(CLList* any)
{
    std::string s;
    for (CLList* p = any->GetHead(); p; p = p->GetNext())
        s += static_cast<Item*>(p)->name;
    // Back links must agree.
    std::string back;
    for (CLList* p = any->GetTail(); p; p = p->GetPrev())
        back.insert(back.begin(), static_cast<Item*>(p)->name);
    EXPECT_EQ(s, back);
    return s;
}

} // namespace

TEST(IntrusiveList, LinkingAndMoving)
{
    Item a('A'), b('B'), c('C'), d('D');
    a.AddToTail(&b);
    b.AddToTail(&c);
    EXPECT_EQ(Chain(&c), "ABC");
    // Called on the last node, yet D goes to the head of the whole chain: the operation concerns
    // the chain and not the position of the node it is called on.
    c.AddToHead(&d);
    EXPECT_EQ(Chain(&a), "DABC");
    // Delete only takes the node out of its chain. D is a local object and stays usable, as a
    // chain of one.
    d.Delete();
    EXPECT_EQ(Chain(&a), "ABC");
    EXPECT_EQ(Chain(&d), "D");
    // Insert links the new node directly behind the one it is called on, so D comes between A and
    // B.
    a.Insert(&d);
    EXPECT_EQ(Chain(&a), "ADBC");
    d.Delete();

    // Each row starts from ABC. A move left or right swaps the node with its neighbour, and a move
    // beyond an end changes nothing, such as A to the left.
    struct Case {
        char who;
        const char* move;
        const char* expected;
    } cases[] = {
        {'C', "left", "ACB"},  {'B', "left", "BAC"},  {'A', "left", "ABC"}, {'C', "right", "ABC"},
        {'A', "right", "BAC"}, {'C', "head", "CAB"},  {'A', "tail", "BCA"}, {'A', "head", "ABC"},
        {'C', "tail", "ABC"},
    };
    Item* items[] = {&a, &b, &c};
    for (const Case& k : cases) {
        // The nodes are unlinked before being joined again: a node still in a chain would be
        // refused, and the order left by the previous row would remain.
        a.Delete();
        b.Delete();
        c.Delete();
        a.AddToTail(&b);
        a.AddToTail(&c);
        // The letter gives the index: 'C' - 'A' is 2, the address of c.
        Item* who = items[k.who - 'A'];
        std::string m = k.move;
        if (m == "left")
            who->MoveLeft();
        else if (m == "right")
            who->MoveRight();
        else if (m == "head")
            who->MoveToHead();
        else
            who->MoveToTail();
        EXPECT_EQ(Chain(&a), k.expected) << k.who << " " << k.move;
    }
    a.Delete();
    b.Delete();
    c.Delete();
}

TEST(IntrusiveList, LinkingANodeTwiceIsRefused)
{
    Item a('A'), b('B'), c('C');
    a.AddToTail(&b);
    AssertWatch watch;
    // Accepting b here would tie two chains together through one node. This call, the
    // self-insertion and the null pointer raise one assertion each, and both chains stay as they
    // were.
    c.AddToTail(&b);                     // b is in a chain already
    a.Insert(&a);
    a.AddToHead(nullptr);
    EXPECT_EQ(Chain(&a), "AB");
    EXPECT_EQ(Chain(&c), "C");
    EXPECT_EQ(watch.Count(), 3);
    a.Delete();
}

TEST(IntrusiveList, FlushListDeletesAllButThis)
{
    // These nodes come from the heap because FlushList deletes the ones it removes; local objects
    // could not be used here.
    Item* a = ZYL_NEW Item('A');
    Item* b = ZYL_NEW Item('B');
    Item* c = ZYL_NEW Item('C');
    ASSERT_TRUE(a && b && c);
    a->AddToTail(b);
    a->AddToTail(c);
    // Items destroyed by earlier tests have raised this counter too, so it starts again at zero.
    s_nDeleted = 0;
    // Called on the middle node, it has to delete in both directions: A before it and C after it.
    // B itself remains for the caller to delete.
    b->FlushList();
    EXPECT_EQ(s_nDeleted, 2);
    EXPECT_EQ(b->GetPrev(), nullptr);
    EXPECT_EQ(b->GetNext(), nullptr);
    delete b;
}

TEST(IntrusiveList, DestructorUnlinks)
{
    Item a('A'), c('C');
    {
        // B leaves scope while it has a neighbour on each side, so its destructor must join A and
        // C.
        Item b('B');
        a.AddToTail(&b);
        a.AddToTail(&c);
        EXPECT_EQ(Chain(&a), "ABC");
    }
    EXPECT_EQ(Chain(&a), "AC");
    a.Delete();
}

// ---------------------------------------------------------------- CxArray

TEST(Array, SizeAccessAndBounds)
{
    CxArray<long> arr;
    EXPECT_EQ(arr.GetSize(), 0);
    EXPECT_EQ(arr.SetSize(60), ERR_NONE);
    EXPECT_EQ(arr.GetSize(), 60);
    arr.SetAll(-1);
    arr.SetAt(59, 7);
    EXPECT_EQ(arr.GetAt(59), 7);
    EXPECT_EQ(arr[0], -1);

    AssertWatch watch;
    EXPECT_EQ(arr.GetAt(60), 0);         // index == size
    EXPECT_EQ(arr.GetAt(-1), 0);
    arr.SetAt(60, 5);
    // An invalid size does more than return an error: it also empties the array. The old 60
    // elements are gone, and even index 0 is out of range afterwards.
    EXPECT_EQ(arr.SetSize(-3), ERR_INVARG);
    EXPECT_EQ(arr.GetSize(), 0);
    EXPECT_EQ(arr.GetAt(0), 0);
    EXPECT_EQ(watch.Count(), 5);
    arr.SetAll(3);                        // no data: nothing
    EXPECT_EQ(arr.SetSize(0), ERR_NONE);
}

TEST(Array, FailedAllocationLeavesItEmpty)
{
    CxArray<CxString*> arr;
    ASSERT_EQ(arr.SetSize(4), ERR_NONE);
    FailAllocs fail(2);
    // A failed resize does not keep the previous four elements; the size becomes 0, so no index
    // can reach storage that is no longer there.
    EXPECT_EQ(arr.SetSize(8), ERR_MEMORY);
    EXPECT_EQ(arr.GetSize(), 0);
}

TEST(Array, TwoDimensional)
{
    CxArray2D<int> grid;
    EXPECT_EQ(grid.GetWidth(), 0);
    EXPECT_EQ(grid.SetSize(3, 2), ERR_NONE);
    grid.SetAt(2, 1, 42);
    EXPECT_EQ(grid.GetAt(2, 1), 42);
    AssertWatch watch;
    // The column equals the width. With cells stored row by row this would be offset 3, still
    // within the six cells, so checking only the total would miss it.
    EXPECT_EQ(grid.GetAt(3, 0), 0);
    grid.RemoveAll();
    EXPECT_EQ(grid.GetHeight(), 0);
    EXPECT_EQ(watch.Count(), 1);
}

// ---------------------------------------------------------------- CxStack

TEST(Stack, PushPopPeekAndCapacity)
{
    CxStack<long> stack(2);
    EXPECT_TRUE(stack.IsEmpty());
    // GetSize is the capacity and stays 2 however many entries there are; GetNumEntries tells how
    // many are in use.
    EXPECT_EQ(stack.GetSize(), 2);
    stack.Push(10);
    stack.Push(20);
    EXPECT_TRUE(stack.IsFull());
    {
        AssertWatch watch;
        stack.Push(30);                    // full: dropped
        EXPECT_EQ(watch.Count(), 1);
    }
    EXPECT_EQ(stack.GetNumEntries(), 2);
    long probe = 10;
    EXPECT_TRUE(stack.Contains(probe));
    EXPECT_EQ(stack.Peek(), 20);
    EXPECT_EQ(stack.Pop(), 20);
    EXPECT_EQ(stack.Pop(), 10);
    {
        AssertWatch watch;
        EXPECT_EQ(stack.Pop(), 0);
        EXPECT_EQ(stack.Peek(), 0);
        EXPECT_EQ(watch.Count(), 2);
    }
    // Popping an empty stack must not take the count below zero.
    EXPECT_EQ(stack.GetNumEntries(), 0);

    CxStack<long> copy;
    stack.Push(5);
    // The target has no array before this assignment. It must get storage of its own, since
    // emptying the source afterwards may not affect it.
    copy = stack;
    stack.MakeEmpty();
    EXPECT_EQ(copy.Pop(), 5);
}

TEST(Stack, WithoutArray)
{
    CxStack<void*> stack;
    stack.Push(nullptr);                  // no array: nothing, no assertion
    EXPECT_EQ(stack.GetNumEntries(), 0);
    AssertWatch watch;
    void* p = nullptr;
    EXPECT_FALSE(stack.Contains(p));
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(watch.Count(), 2);

    FailAllocs fail(2);
    // When no array can be obtained, the stack reports capacity 0 and not the 32 asked for.
    stack.Create(32);
    EXPECT_EQ(stack.GetSize(), 0);
}

// ---------------------------------------------------------------- CxQueue

TEST(Queue, FirstInFirstOut)
{
    CxQueue<int> q;
    q.Add(1);
    q.Add(2);
    q.Add(3);
    EXPECT_EQ(q.GetCount(), 3u);
    EXPECT_EQ(q.Peek(), 1);
    EXPECT_EQ(q.RemoveHead(), 1);
    EXPECT_EQ(q.RemoveHead(), 2);
    EXPECT_EQ(q.RemoveHead(), 3);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.GetNewest(), nullptr);
    EXPECT_EQ(q.GetOldest(), nullptr);

    q.Add(1);
    q.Add(2);
    q.Add(3);
    // Removes from the middle, so the elements on both sides must be joined for 1 and 3 to come
    // out in order.
    q.Remove(2);
    EXPECT_EQ(q.GetCount(), 2u);
    EXPECT_EQ(q.RemoveHead(), 1);
    EXPECT_EQ(q.RemoveHead(), 3);

    // Of equal elements the newest goes.
    q.Add(7);
    q.Add(8);
    q.Add(7);
    q.Remove(7);
    // From 7, 8, 7 the last 7 was taken, which leaves 8 as the newest and the first 7 as the
    // oldest.
    EXPECT_EQ(q.GetNewest()->GetData(), 8);
    EXPECT_EQ(q.RemoveHead(), 7);
    // A value that is not there is ignored while the queue has elements; on an empty queue Remove
    // asserts.
    q.Remove(42);
    EXPECT_EQ(q.GetCount(), 1u);
    q.Remove(8);
    EXPECT_TRUE(q.IsEmpty());
    q.Add(9);
    q.Flush();
    EXPECT_TRUE(q.IsEmpty());
}

TEST(Queue, EmptyQueueAsserts)
{
    CxQueue<int> q;
    AssertWatch watch;
    EXPECT_EQ(q.Peek(), 0);
    EXPECT_EQ(q.RemoveHead(), 0);
    q.Remove(1);
    EXPECT_EQ(watch.Count(), 3);
    // Flushing an empty queue is allowed, so the count of assertions stays at 3.
    q.Flush();
    EXPECT_EQ(watch.Count(), 3);
}

TEST(Queue, AddThatGetsNoNodeSaysSoAndLeavesTheQueueAsItWas)
{
    CxQueue<int> q;
    EXPECT_EQ(q.Add(1), 1);
    AssertWatch watch;
    {
        FailAllocs fail(2);
        EXPECT_EQ(q.Add(2), 0);
    }
    EXPECT_EQ(q.GetCount(), 1u);
    // With one element both ends are the same node; the failed Add must have moved neither of
    // them.
    EXPECT_EQ(q.GetNewest(), q.GetOldest());
    EXPECT_EQ(q.Add(3), 1);
    EXPECT_EQ(q.RemoveHead(), 1);
    EXPECT_EQ(q.RemoveHead(), 3);
    EXPECT_TRUE(q.IsEmpty());
}

// ---------------------------------------------------------------- CxBinaryTree

TEST(BinaryTree, InsertReplaceFind)
{
    CxBinaryTree<long, int> tree;
    long k5 = 5, k3 = 3, k8 = 8;
    EXPECT_EQ(tree.Find(k5), nullptr);
    // One variable carries the data for each insertion, so the tree has to keep copies: 8 still
    // has its 80 after d has become 33.
    int d = 50;
    tree.Insert(k5, d);
    d = 30;
    tree.Insert(k3, d);
    d = 80;
    tree.Insert(k8, d);
    d = 33;
    // Inserting an existing key replaces its data, 30 by 33, and adds no node, so the count stays
    // at 3.
    tree.Insert(k3, d);
    EXPECT_EQ(tree.GetCount(), 3);
    ASSERT_NE(tree.Find(k3), nullptr);
    EXPECT_EQ(*tree.Find(k3), 33);
    *tree.Find(k8) += 1;                  // changed in place
    EXPECT_EQ(*tree.Find(k8), 81);
    long k4 = 4;
    EXPECT_EQ(tree.Find(k4), nullptr);

    // Signed order for long keys.
    long kneg = -7;
    d = -70;
    tree.Insert(kneg, d);
    CxBinaryTreeIterator<long, int> it;
    // Attach goes straight to the smallest key, so GetData can be used without calling First. That
    // key is -7, unlike in the list's sort, where negative numbers come last.
    it.Attach(&tree);
    ASSERT_NE(it.GetData(), nullptr);
    EXPECT_EQ(*it.GetData(), -70);
}

TEST(BinaryTree, RemoveKeepsOrder)
{
    CxBinaryTree<long, int> tree;
    for (long k : {5L, 3L, 8L}) {
        int d = (int)k * 10;
        tree.Insert(k, d);
    }
    long root = 5;
    // The removed root has two children. Its successor 8 takes its place with its own data, and 3
    // stays on the left.
    EXPECT_TRUE(tree.Remove(root));
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->m_cKey, 8);
    EXPECT_EQ(tree.GetRoot()->m_cData, 80);
    ASSERT_NE(tree.GetRoot()->m_pLeft, nullptr);
    EXPECT_EQ(tree.GetRoot()->m_pLeft->m_cKey, 3);
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_FALSE(tree.Remove(root));

    // A larger tree: removing every other key leaves the rest in order.
    CxBinaryTree<long, long> big;
    const long keys[] = {50, 20, 80, 10, 30, 70, 90, 25, 35, 75, 5, 95, 60, 65};
    for (long k : keys)
        big.Insert(k, k);
    // The even indexes take out 50, 80, 30, 90, 35, 5 and 60, starting with the root; the seven
    // keys that remain are the odd ones.
    for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); i += 2)
        EXPECT_TRUE(big.Remove(keys[i]));
    std::vector<long> seen;
    CxBinaryTreeIterator<long, long> it(&big);
    for (auto* n = it.First(); n; n = it.Next())
        seen.push_back(n->m_cKey);
    EXPECT_EQ(seen, (std::vector<long>{10, 20, 25, 65, 70, 75, 95}));
    EXPECT_EQ(big.GetCount(), 7);
    // Parent links survive the removals: walking backwards gives the reverse.
    std::vector<long> back;
    for (auto* n = it.Last(); n; n = it.Prev())
        back.insert(back.begin(), n->m_cKey);
    EXPECT_EQ(back, seen);
    big.RemoveAll();
    EXPECT_EQ(big.GetCount(), 0);
    EXPECT_EQ(big.GetRoot(), nullptr);
}

TEST(BinaryTree, IteratorOverStringKeys)
{
    CxBinaryTree<CxString, long> tree;
    for (const char* n : {"b", "a", "c"}) {
        CxString key(n);
        long size = (long)n[0];
        tree.Insert(key, size);
    }
    CxBinaryTreeIterator<CxString, long> it;
    it.Attach(&tree);
    std::string forward;
    for (auto* n = it.GetCurrent(); n; n = it.Next())
        forward += (const char*)n->m_cKey;
    EXPECT_EQ(forward, "abc");
    // The loop ended by moving past the last node. From there neither direction leads back; only
    // First or Last gives the iterator a node again.
    EXPECT_EQ(it.Next(), nullptr);        // past the end, no current node
    EXPECT_EQ(it.Prev(), nullptr);
    EXPECT_EQ(it.GetData(), nullptr);
    std::string backward;
    for (auto* n = it.Last(); n; n = it.Prev())
        backward += (const char*)n->m_cKey;
    EXPECT_EQ(backward, "cba");

    // Case-sensitive ordering: upper case sorts first.
    CxString upper("B");
    long v = 1;
    tree.Insert(upper, v);
    EXPECT_EQ(tree.GetCount(), 4);
    // Starts again after the insertion: 'B' is 0x42 and 'a' is 0x61, so the new key is now the
    // smallest.
    it.First();
    EXPECT_STREQ((const char*)*it.GetKey(), "B");

    // Detaches the iterator from the tree, after which First and GetData return null and assert.
    it.Reset();
    AssertWatch watch;
    EXPECT_EQ(it.First(), nullptr);
    EXPECT_EQ(it.GetData(), nullptr);
    EXPECT_EQ(watch.Count(), 2);
}

TEST(BinaryTree, DegenerateChainOfManyKeys)
{
    // Keys in order make a chain; destruction must not recurse down it.
    CxBinaryTree<long, char> tree;
    char c = 'x';
    for (long k = 0; k < 20000; ++k)
        tree.Insert(k, c);
    EXPECT_EQ(tree.GetCount(), 20000);
    // The largest key sits at the very end of the chain, so finding it follows the full depth.
    long last = 19999;
    EXPECT_NE(tree.Find(last), nullptr);
}

TEST(BinaryTree, LockedTreeRefusesChanges)
{
    CxBinaryTree<long, int> tree;
    long k = 1;
    int d = 1;
    tree.Insert(k, d);
    tree.Lock();
    AssertWatch watch;
    long k2 = 2;
    tree.Insert(k2, d);
    // The key does exist, so false here comes from the lock and not from a failed search.
    EXPECT_FALSE(tree.Remove(k));
    tree.RemoveAll();
    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_EQ(watch.Count(), 3);
    tree.Unlock();
}

// ---------------------------------------------------------------- CxHashTable

namespace {
// The table gets its hash from the caller. The conversion to unsigned matters for negative values:
// as a signed number -1 % 131 is -1, which is no bucket.
unsigned long StringHash(const CxString& key) { return (unsigned long)key.Hash(); }
} // namespace

TEST(HashTable, FindsIgnoringCase)
{
    CxHashTable<CxString*> table(StringHash);
    EXPECT_EQ(table.GetTableSize(), 131u);
    table.Add(CxString("readme.txt"));
    table.Add(CxString("images\\back.pcx"));
    // The table does not look for an equal key before adding, so the same name is stored twice and
    // its bucket holds 2 entries.
    table.Add(CxString("readme.txt"));    // added again
    EXPECT_TRUE(table.Find(CxString("README.TXT")));
    EXPECT_TRUE(table.Find(CxString("Images\\Back.PCX")));
    EXPECT_FALSE(table.Find(CxString("readme.tx")));
    // The empty string is an ordinary key: not found until it is added, and then equal to one made
    // from "".
    EXPECT_FALSE(table.Find(CxString()));
    table.Add(CxString());
    EXPECT_TRUE(table.Find(CxString("")));

    // Repeats the table's own reduction, hash modulo table size, to look into the right bucket.
    unsigned long bucket = (unsigned long)CxString("readme.txt").Hash() % 131u;
    EXPECT_EQ(table.GetBucketCount(bucket), 2);
    // A negative hash is reduced as an unsigned number.
    table.Add(CxString("\xF0\xF0"));
    EXPECT_EQ(table.GetBucketCount((unsigned long)CxString("\xF0\xF0").Hash() % 131u), 1);
}

TEST(HashTable, NoHashFunctionAsserts)
{
    CxHashTable<CxString*> table(nullptr);
    AssertWatch watch;
    table.Add(CxString("x"));
    EXPECT_FALSE(table.Find(CxString("x")));
    // Add and Find assert once each and return without calling through the null pointer.
    EXPECT_EQ(watch.Count(), 2);
}
