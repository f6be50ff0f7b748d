// CxWindow: the sprite that takes part in input.
//
// A window is created inside a parent display object (attached but hidden), can be shown,
// hidden, moved, centred and resized, owns timers that call it back (OnTimer), can hold the
// keyboard focus, can be disabled (a flag that controls test in their own handlers) and can
// become the active window, which captures the mouse.
//
// The static dispatchers route the application window's input: keys to the focus window,
// mouse events to the window or sprite under the pointer inside the active window (every
// event that none of its descendants takes goes to the active window itself), or anywhere in
// the scene when no window is active. What a target does not handle climbs its parent chain.
//
// Activation stack: activating a window pushes the window active before it (possibly NULL)
// on a stack of 32 entries; deactivating the active window pops the previous one back.
//
// Notification protocol: a control calls its parent's Notify(type, sender, code, param) with
// itself as sender (types ZYL_NOTIFY_* of cxdisobj.h); the notification climbs through
// OnNotify until an object takes it.
//
// Main thread only; timers fire from the frame (CxTimerCallBack::HandleTimers).
#ifndef CXWINDOW_H
#define CXWINDOW_H

#include "cxsprite.h"
#include "cxlist.h"
#include "cxstack.h"
#include "cxtimer.h"

class CxWindow : public CxSprite {
public:
    enum : unsigned short { ACTIVE_STACK_SIZE = 32 };

    // The sprite defaults, type 0x3, enabled, in the window list; attached to nothing.
    CxWindow();
    // The same, then Create.
    CxWindow(long x, long y, long cx, long cy, CxDisplayObject* parent, long id);
    CxWindow(const CxRect& rect, CxDisplayObject* parent, long id);

    // --- virtual operations, in slot order (after those of CxSprite) ---
    // Clears the focus when this window has it, leaves the activation stack, kills its
    // timers and leaves the window list.
    ~CxWindow() override;

    virtual ERROR_CODE Create(const CxRect& rect, CxDisplayObject* parent, long id);
    // Attaches the window to parent (NULL: the display root) with the given ID, size and
    // position, hidden; nothing is invalidated.
    virtual ERROR_CODE Create(long x, long y, long cx, long cy, CxDisplayObject* parent, long id);
    virtual void Close();
    // MoveTo its own position: shows the window and redraws its area.
    virtual void ShowWindow();
    virtual void HideWindow();
    virtual ERROR_CODE CenterOnParent(BOOL refresh = FALSE);
    // MoveTo (x, y); refresh draws the dirty rectangles into the screen surface at once and,
    // in a display application, presents them at once too (CxDisplayApp::RefreshScreen).
    // Resize and CenterOnParent refresh the same way.
    virtual ERROR_CODE Move(long x, long y, BOOL refresh = FALSE);
    // OnSize first; a changed size hides, resizes and shows the window again.
    virtual ERROR_CODE Resize(const CxSize* size, BOOL refresh = FALSE);
    // One timer per ID: an earlier timer with the same ID is killed. NULL callback:
    // DefaultTimerProc, which calls OnTimer.
    virtual ERROR_CODE SetTimer(long id, unsigned long interval, long userValue = 0,
                                ZYLTIMERCALLBACK callback = NULL);
    virtual ERROR_CODE KillTimer(long id);
    virtual ERROR_CODE KillAllTimers();
    virtual void SetFocus();
    virtual BOOL HasFocus() const;
    virtual void Enable();
    virtual void Disable();
    virtual BOOL IsEnabled() const;
    virtual ERROR_CODE Activate();
    virtual ERROR_CODE Deactivate();
    // Pops the stack down to and including this window (discarding every later
    // activation), then the next entry becomes active.
    virtual ERROR_CODE RemoveFromActiveStack();
    virtual BOOL IsActive() const;
    virtual void ReservedHook1(long a, long b);
    virtual void ReservedHook2(long a, long b);
    virtual void ReservedHook3(long a, long b);
    virtual void OnSize(const CxSize* newSize);
    virtual void ReservedHook4();
    virtual void ReservedHook5(long a, long b);
    virtual void OnSetFocus();

    // --- statics ---
    // The callback SetTimer installs when none is given: the owner's OnTimer.
    static void DefaultTimerProc(CxTimerCallBack* timer);

    static void DispatchKeyDown(long key, long repeat);
    static void DispatchKeyUp(long key, long repeat);
    // Points in screen coordinates (the application window's client coordinates): the
    // event goes to the handler of the window under the point, in its client coordinates.
    static void DispatchMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point);
    static void DispatchMouseMove(unsigned long keys, const CxPoint& point);
    static void DispatchLButtonDown(unsigned long keys, const CxPoint& point);
    static void DispatchLButtonUp(unsigned long keys, const CxPoint& point);
    static void DispatchLButtonDblClk(unsigned long keys, const CxPoint& point);
    static void DispatchRButtonDown(unsigned long keys, const CxPoint& point);
    static void DispatchRButtonUp(unsigned long keys, const CxPoint& point);
    static void DispatchRButtonDblClk(unsigned long keys, const CxPoint& point);
    static CxDisplayObject* FindInputTarget(const CxPoint& screenPoint);

    static CxWindow* GetFocusWindow() { return m_pFocusWindow; }
    static CxWindow* GetActiveWindow() { return m_pActiveWindow; }
    static long EnterModal() { return ++m_nModalDepth; }
    static long LeaveModal() { return --m_nModalDepth; }
    static long GetModalDepth() { return m_nModalDepth; }
    static CxLinkedList<CxWindow*>& GetWindowList() { return m_cWindowList; }
    static const CxStack<CxWindow*>& GetActiveStack() { return m_cActiveStack; }
    // No window has the focus.
    static void ClearFocus();
    // No window is active or has the focus, and the activation stack is empty (a scene
    // taken down whole).
    static void ResetInput();

protected:
    BOOL m_bDisabled;

private:
    // The input state of the scene: only this class changes it.
    static CxLinkedList<CxWindow*> m_cWindowList;
    static CxStack<CxWindow*> m_cActiveStack;
    static CxWindow* m_pActiveWindow;
    static CxWindow* m_pFocusWindow;
    static long m_nModalDepth;

    void ConstructorInits();
    // The target of a mouse event and the point in its coordinates; NULL drops the event.
    static CxDisplayObject* MouseTarget(const CxPoint& screenPoint, CxPoint& clientPoint);

    CxWindow(const CxWindow&) = delete;
    CxWindow& operator=(const CxWindow&) = delete;
};

#endif
