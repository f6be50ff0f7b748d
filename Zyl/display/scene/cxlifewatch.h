// CxLifeWatch: whether a display object outlived a call.
//
// A call that can reach user code (a notification to the parent, a key or mouse event
// passed up, a modal loop running whole frames) may delete the object that makes it, and
// with it whatever that object owns: the menu screen whose button click starts the game
// deletes the screen and its buttons from inside the click. A watch held on the stack over
// such a call learns of the object's destruction (the display object's destructor clears
// every watch on it), so that the caller, on finding it dead, returns at once and touches
// nothing of the object: no member, no state, no activation, focus or timer call that
// could leave something pointing at freed memory. A new object later made at the same
// address is not taken for the old one.
//
// Watches nest freely (a handler and the operations it calls may each watch the same
// object) and may be destroyed in any order. Main thread only, like the scene.
#ifndef CXLIFEWATCH_H
#define CXLIFEWATCH_H

#include "zylcore.h"

class CxDisplayObject;

class CxLifeWatch {
public:
    // Watches object (a null object is never alive).
    explicit CxLifeWatch(const CxDisplayObject* object);
    ~CxLifeWatch();

    // Whether the object watched has not been destroyed since the watch began.
    BOOL IsAlive() const { return m_pObject != nullptr; }

    // Called by the display object's destructor: every watch on it sees it dead.
    static void Forget(const CxDisplayObject* object);

private:
    const CxDisplayObject* m_pObject;   // null once destroyed
    CxLifeWatch* m_pPrev;
    CxLifeWatch* m_pNext;

    static CxLifeWatch* m_pFirst;

    CxLifeWatch(const CxLifeWatch&) = delete;
    CxLifeWatch& operator=(const CxLifeWatch&) = delete;
};

// How a control tells its parent about an event: Notify(type, sender, code, 0) on the
// sender's parent, when it has one. Returns whether the sender lives on afterwards (the
// receiver may have deleted it); a sender that did not survive must not be touched again.
BOOL ZylNotifyParent(CxDisplayObject* sender, long type, long code);

#endif
