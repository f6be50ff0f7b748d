// CxWindow: creation, showing, moving, resizing, timers, focus, activation and the input
// dispatchers.
#include "cxwindow.h"
#include "cxdisapp.h"

// Manages windows on top of sprites and routes keyboard and mouse input to them. Class-wide state
// holds the window list, the focus window, the active window and a stack of those active before
// it. Keys go to the focus window; mouse events go to a window found under the point, with the
// search confined to the active window while there is one. Timers are tied to a window by its
// address, so the destructor takes the window out of all this shared state and deletes its timers.
CxLinkedList<CxWindow*> CxWindow::m_cWindowList __attribute__((init_priority(200)));
// The init priority builds the list and the stack before globals without a priority, so a window
// that is itself such a global can register in its constructor.
CxStack<CxWindow*> CxWindow::m_cActiveStack __attribute__((init_priority(200)))(CxWindow::ACTIVE_STACK_SIZE);
CxWindow* CxWindow::m_pActiveWindow = nullptr;
CxWindow* CxWindow::m_pFocusWindow = nullptr;
long CxWindow::m_nModalDepth = 0;

// ---------------------------------------------------------------------------------------
// Construction

void CxWindow::ConstructorInits()
{
    m_bDisabled = FALSE;
    SetType(ZYL_TYPE_WINDOW);
    m_cWindowList.AddToTail(this);
}

CxWindow::CxWindow() : CxSprite() { ConstructorInits(); }

// A constructor cannot return the result of Create; a failure shows only in the object's error
// code.
CxWindow::CxWindow(long x, long y, long cx, long cy, CxDisplayObject* parent, long id) : CxSprite()
{
    ConstructorInits();
    Create(x, y, cx, cy, parent, id);
}

CxWindow::CxWindow(const CxRect& rect, CxDisplayObject* parent, long id) : CxSprite()
{
    ConstructorInits();
    Create(rect, parent, id);
}

CxWindow::~CxWindow()
{
    ZYL_VALIDATE();
    if (m_pFocusWindow == this)
        m_pFocusWindow = nullptr;
    RemoveFromActiveStack();
    // A window may stand on the stack more than once (activated again while another one
    // was active): no entry may be left pointing at it.
    if (m_cActiveStack.Contains(this)) {
        // Filters the stack through an array. Pop yields the top entry first, so pushing the array
        // back from its end restores the order. The array is as large as the stack, so no other
        // window's entry is lost.
        CxWindow* kept[ACTIVE_STACK_SIZE];
        unsigned short n = 0;
        while (!m_cActiveStack.IsEmpty()) {
            CxWindow* w = m_cActiveStack.Pop();
            if (w != this && n < ACTIVE_STACK_SIZE)
                kept[n++] = w;
        }
        while (n > 0)
            m_cActiveStack.Push(kept[--n]);
    }
    // Checked again because the last pop in RemoveFromActiveStack can bring up a further entry of
    // this same window and make it active.
    if (m_pActiveWindow == this)
        m_pActiveWindow = nullptr;
    // Each timer holds this window's address as a plain integer, which DefaultTimerProc turns back
    // into a pointer; none may outlive the window.
    KillAllTimers();
    m_cWindowList.RemoveItem(this);
}

// ---------------------------------------------------------------------------------------
// Creation and geometry

ERROR_CODE CxWindow::Create(const CxRect& rect, CxDisplayObject* parent, long id)
{
    // The rectangle's right and bottom edges are inclusive, hence the + 1: 10,20 to 109,69 makes a
    // window of 100 by 50.
    return Create(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, parent, id);
}

ERROR_CODE CxWindow::Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    SetID(id);
    if (!ZYL_CHECK(parent != this))
        return m_errCode;
    // A window without a parent goes under the root, which must therefore exist by then.
    if (!parent) {
        if (!ZYL_CHECK(m_pRoot != nullptr))
            return m_errCode;
        m_pRoot->AddChild(this);
    } else {
        parent->AddChild(this);
    }
    SetSize(cx, cy);
    SetPos(x, y, ZYL_ANCHOR_TOPLEFT);
    // A new window starts hidden, so size and position can be set up before ShowWindow is called.
    SetVisibleBit(FALSE);
    return m_errCode;
}

void CxWindow::Close()
{
    ZYL_VALIDATE_VOID();
    Hide();
}

void CxWindow::ShowWindow()
{
    ZYL_VALIDATE_VOID();
    MoveTo(m_cPos.x, m_cPos.y, ZYL_ANCHOR_TOPLEFT);
}

void CxWindow::HideWindow()
{
    ZYL_VALIDATE_VOID();
    Hide();
}

ERROR_CODE CxWindow::CenterOnParent(BOOL refresh)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    long x = 0, y = 0;
    if (m_pParent) {
        // The division drops the fraction, and a window larger than its parent gets a negative
        // position: in a parent 640 wide, a width of 200 gives x 220 and a width of 700 gives -30.
        // Without a parent the window moves to 0,0.
        x = (m_pParent->GetWidth() - m_cSize.cx) / 2;
        y = (m_pParent->GetHeight() - m_cSize.cy) / 2;
    }
    return Move(x, y, refresh);
}

// The refresh argument: the dirty rectangles drawn now, and presented at once by the display
// application (a scene without one only draws).
static void RefreshNow()
{
    if (CxDisplayApp* app = CxDisplayApp::GetDisplayApp())
        app->RefreshScreen();
    else
        CxDisplayObject::UpdateScreen();
}

ERROR_CODE CxWindow::Move(long x, long y, BOOL refresh)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    MoveTo(x, y, ZYL_ANCHOR_TOPLEFT);
    if (refresh)
        RefreshNow();
    return m_errCode;
}

ERROR_CODE CxWindow::Resize(const CxSize* size, BOOL refresh)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(size != nullptr))
        return m_errCode;
    // The hook runs before the change and even when the size stays the same; m_cSize still holds
    // the old size during the call.
    OnSize(size);
    if (size->cx != m_cSize.cx || size->cy != m_cSize.cy) {
        // Hiding comes first, while the old size is still in force; the MoveTo below then places
        // the window with its new size.
        Hide();
        SetSize(size->cx, size->cy);
        SetPos(m_cPos.x, m_cPos.y, ZYL_ANCHOR_TOPLEFT);
        MoveTo(m_cPos.x, m_cPos.y, ZYL_ANCHOR_TOPLEFT);
        if (refresh)
            RefreshNow();
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Timers

void CxWindow::DefaultTimerProc(CxTimerCallBack* timer)
{
    if (!timer)
        return;
    // SetTimer stored a CxWindow address that is read back here as a CxDisplayObject without
    // adjustment, so that base must lie at the start of the window object.
    CxDisplayObject* owner = reinterpret_cast<CxDisplayObject*>(timer->GetMoreUserInfo());
    if (owner && ZYL_CHECK(CxObject::IsValidObject(owner)))
        owner->OnTimer(timer);
}

ERROR_CODE CxWindow::SetTimer(long id, unsigned long interval, long userValue, ZYLTIMERCALLBACK callback)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Setting an id again replaces the window's earlier timer. The old one is gone even if the new
    // one cannot be allocated.
    KillTimer(id);
    if (!callback)
        callback = DefaultTimerProc;
    CxTimerCallBack* timer = ZYL_NEW CxTimerCallBack();
    if (timer && !CxTimerCallBack::GetTimerList()->Find(timer)) {
        delete timer;   // not listed for lack of memory: it would never run
        timer = nullptr;
    }
    if (!timer) {
        m_errCode = ERR_MEMORY;
        return m_errCode;
    }
    timer->SetID((unsigned long)id);
    timer->SetInterval(interval);
    timer->SetUserInfo(userValue);
    timer->SetCallBack(callback);
    // This value marks the owner: KillTimer and KillAllTimers match on it. The caller's own value
    // travels separately in the user info.
    timer->SetMoreUserInfo(reinterpret_cast<intptr_t>(this));
    timer->Start(0);
    return m_errCode;
}

ERROR_CODE CxWindow::KillTimer(long id)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxLinkedList<CxTimerCallBack*>* list = CxTimerCallBack::GetTimerList();
    for (CxListNode<CxTimerCallBack*>* n = list->GetHead(); n; n = n->GetNext()) {
        CxTimerCallBack* t = n->GetData();
        // Both id and owner must match, so windows can use the same ids independently. An id that
        // is not found is no error.
        if (t && t->GetID() == (unsigned long)id && t->GetMoreUserInfo() == reinterpret_cast<intptr_t>(this)) {
            delete t;   // the timer leaves the list itself
            break;
        }
    }
    return m_errCode;
}

ERROR_CODE CxWindow::KillAllTimers()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxLinkedList<CxTimerCallBack*>* list = CxTimerCallBack::GetTimerList();
    CxListNode<CxTimerCallBack*>* n = list->GetHead();
    while (n) {
        CxListNode<CxTimerCallBack*>* next = n->GetNext();
        CxTimerCallBack* t = n->GetData();
        if (t && t->GetMoreUserInfo() == reinterpret_cast<intptr_t>(this)) {
            delete t;
            next = list->GetHead();   // the list changed: look again from the head
        }
        n = next;
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Focus, enabling, activation

void CxWindow::SetFocus()
{
    ZYL_VALIDATE_VOID();
    // Set before the hook, so HasFocus is already true inside OnSetFocus. The window that loses
    // the focus is not told.
    m_pFocusWindow = this;
    OnSetFocus();
}

BOOL CxWindow::HasFocus() const { return m_pFocusWindow == this; }

void CxWindow::ClearFocus() { m_pFocusWindow = nullptr; }

void CxWindow::ResetInput()
{
    // Forgets all input state at once without calling any hook; the windows themselves stay in the
    // window list.
    m_cActiveStack.MakeEmpty();
    m_pActiveWindow = nullptr;
    m_pFocusWindow = nullptr;
}
void CxWindow::Enable() { m_bDisabled = FALSE; }
void CxWindow::Disable() { m_bDisabled = TRUE; }
BOOL CxWindow::IsEnabled() const { return m_bDisabled == 0; }
BOOL CxWindow::IsActive() const { return m_pActiveWindow == this; }

ERROR_CODE CxWindow::Activate()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Activating the active window again pushes nothing. With none active, null is pushed, so that
    // Deactivate can return to that state: after A and then B, the stack holds null and A, and two
    // deactivations lead back to A and then to none.
    if (m_pActiveWindow != this) {
        m_cActiveStack.Push(m_pActiveWindow);   // a full stack asserts and drops it
        m_pActiveWindow = this;
    }
    return m_errCode;
}

ERROR_CODE CxWindow::Deactivate()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A window that is not the active one changes nothing here, and its stack entries stay.
    if (m_pActiveWindow == this)
        m_pActiveWindow = m_cActiveStack.IsEmpty() ? nullptr : m_cActiveStack.Pop();
    return m_errCode;
}

ERROR_CODE CxWindow::RemoveFromActiveStack()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Unwinds to the window's topmost entry, dropping those above it, and activates the one
    // beneath. With null, A, B on the stack and C active, removing A pops B and A and leaves no
    // window active.
    if (!m_cActiveStack.IsEmpty() && m_cActiveStack.Contains(this)) {
        while (!m_cActiveStack.IsEmpty()) {
            if (m_cActiveStack.Pop() == this)
                break;
        }
        m_pActiveWindow = m_cActiveStack.IsEmpty() ? nullptr : m_cActiveStack.Pop();
    } else if (m_pActiveWindow == this) {
        Deactivate();
    }
    return m_errCode;
}

void CxWindow::ReservedHook1(long, long) {}
void CxWindow::ReservedHook2(long, long) {}
void CxWindow::ReservedHook3(long, long) {}
void CxWindow::OnSize(const CxSize*) {}
void CxWindow::ReservedHook4() {}
void CxWindow::ReservedHook5(long, long) {}
void CxWindow::OnSetFocus() {}

// ---------------------------------------------------------------------------------------
// Dispatch

void CxWindow::DispatchKeyDown(long key, long repeat)
{
    if (!m_pFocusWindow || !ZYL_CHECK(CxObject::IsValidObject(m_pFocusWindow)))
        return;
    m_pFocusWindow->OnKeyDown(key, repeat);
}

void CxWindow::DispatchKeyUp(long key, long repeat)
{
    // The focus is read anew for each event, so a key's release can reach another window than its
    // press did.
    if (!m_pFocusWindow || !ZYL_CHECK(CxObject::IsValidObject(m_pFocusWindow)))
        return;
    m_pFocusWindow->OnKeyUp(key, repeat);
}

CxDisplayObject* CxWindow::FindInputTarget(const CxPoint& screenPoint)
{
    CxDisplayObject* target = nullptr;
    if (m_pActiveWindow) {
        if (!ZYL_CHECK(CxObject::IsValidObject(m_pActiveWindow)))
            return nullptr;
        // While a window is active, input cannot reach windows outside it: a point that hits
        // nothing within it still goes to the active window itself.
        target = m_pActiveWindow->FindObjectAt(screenPoint, ZYL_TYPE_WINDOW);
        if (!target)
            target = m_pActiveWindow;
    } else if (m_pRoot) {
        target = m_pRoot->FindObjectAt(screenPoint, ZYL_TYPE_WINDOW);
    }
    if (!ZYL_CHECK(target == nullptr || target->IsKindOf(ZYL_TYPE_WINDOW)))
        return nullptr;
    return target;
}

CxDisplayObject* CxWindow::MouseTarget(const CxPoint& screenPoint, CxPoint& clientPoint)
{
    CxDisplayObject* target = FindInputTarget(screenPoint);
    // Without a target clientPoint is left untouched, so callers must test the result before using
    // it.
    if (target) {
        clientPoint = screenPoint;
        target->ScreenToClient(clientPoint);
    }
    return target;
}

// The common path of the mouse dispatchers below: the target gets the point in its own client
// coordinates, while the key flags pass through unchanged.
void CxWindow::DispatchMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point)
{
    CxPoint client;
    CxDisplayObject* target = MouseTarget(point, client);
    if (target)
        target->SendMouse(event, keys, client);
}

void CxWindow::DispatchMouseMove(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_MOVE, keys, point);
}

void CxWindow::DispatchLButtonDown(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONDOWN, keys, point);
}

// The target is searched again here, so a release may go to a different window than the press if
// the mouse has moved.
void CxWindow::DispatchLButtonUp(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONUP, keys, point);
}

void CxWindow::DispatchLButtonDblClk(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONDBLCLK, keys, point);
}

void CxWindow::DispatchRButtonDown(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONDOWN, keys, point);
}

void CxWindow::DispatchRButtonUp(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONUP, keys, point);
}

// A double click of the right button takes the same route as a move; only the event code tells the
// target what happened.
void CxWindow::DispatchRButtonDblClk(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONDBLCLK, keys, point);
}
