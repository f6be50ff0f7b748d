// CxDisplayObject: the node of the retained scene tree.
//
// Every visible thing of the display framework derives from it (sprites, windows, text,
// widgets, activities). A node has a position relative to its parent, a size, a parent, a
// chain of children sorted by priority, a visible flag, a type mask naming the library
// classes it belongs to, and a free user ID.
//
// Children are chained through the CLList links in descending order of priority (unsigned);
// drawing runs from the head to the tail, so the child with the highest priority value lies
// lowest and one with a lower value is drawn over it. Priority 0xFFFFFFFF always goes to the
// head, 0 always to the tail; equal priorities keep the order in which they were added.
//
// Coordinates: an object's own (client) coordinates have (0, 0) at its top-left corner; its
// rectangle in its parent's coordinates is (x, y, x + cx - 1, y + cy - 1), corners inclusive.
// Screen coordinates are those of the display root, which stands at (0, 0) with the size of
// the screen surface.
//
// Nothing draws at once. Moving, showing and hiding mark screen rectangles dirty
// (Invalidate); the display application has them redrawn from the root into the screen
// surface once per frame (UpdateScreen) and presents them.
//
// Input climbs the parent chain: the default key and mouse handlers pass the event to the
// parent (mouse points converted into the parent's coordinates) until an object overrides
// the handler. Notifications from controls climb the same way through OnNotify.
//
// Range: every position and size an object holds lies within +-ZYL_COORD_MAX (larger values
// are brought to the nearest bound when they are set), and so does every point converted
// between client and screen coordinates and the top-left of every converted rectangle (whose
// extent is kept within the same bound). A rectangle's corners, width and height thus always
// fit a long, however far off the screen it lies.
//
// Ownership: parents do not own their children, and the destructor only detaches the object
// from its parent; owners delete or detach the children first. The scene is used by the main
// thread only and takes no locks.
#ifndef CXDISOBJ_H
#define CXDISOBJ_H

#include "zylcore.h"
#include "cxdlist.h"
#include "cxlist.h"
#include "cxpoint.h"
#include "cxrect.h"

class CxDrawSurface;
class CxTimerCallBack;

// Anchors: the point of a rectangle that a position names.
enum CxAnchor : long {
    ZYL_ANCHOR_TOPLEFT = 0,
    ZYL_ANCHOR_TOPRIGHT = 1,
    ZYL_ANCHOR_BOTTOMLEFT = 2,
    ZYL_ANCHOR_BOTTOMRIGHT = 3,
    ZYL_ANCHOR_LEFTMIDDLE = 4,
    ZYL_ANCHOR_RIGHTMIDDLE = 5,
    ZYL_ANCHOR_TOPCENTER = 6,
    ZYL_ANCHOR_BOTTOMCENTER = 7,
    ZYL_ANCHOR_CENTER = 8,
};

// The mouse events of the scene, one per handler (OnMouseMove ... OnRButtonDblClk).
enum CxMouseEvent : long {
    ZYL_MOUSE_MOVE,
    ZYL_MOUSE_LBUTTONDOWN,
    ZYL_MOUSE_LBUTTONUP,
    ZYL_MOUSE_LBUTTONDBLCLK,
    ZYL_MOUSE_RBUTTONDOWN,
    ZYL_MOUSE_RBUTTONUP,
    ZYL_MOUSE_RBUTTONDBLCLK,
};

// Type masks: each library class owns one bit; an object's type is the union of its class's
// bit and those of all its ancestors (IsKindOf tests for a shared bit).
enum : unsigned long {
    ZYL_TYPE_DISPLAYOBJECT = 0x0,
    ZYL_TYPE_SPRITE = 0x1,
    ZYL_TYPE_WINDOW = 0x3,
    ZYL_TYPE_BUTTON = 0x0B,
    ZYL_TYPE_SCROLLBAR = 0x13,
    ZYL_TYPE_TEXT = 0x23,
    ZYL_TYPE_EDITTEXT = 0x63,
    ZYL_TYPE_HOTBUTTON = 0x8B,
    ZYL_TYPE_TOGGLEBUTTON = 0x10B,
    ZYL_TYPE_LISTBOX = 0x203,
    ZYL_TYPE_MASK = 0x000FFFFF,     // bits 0 to 19 of the flags word
};

// The flags word beyond the type mask.
enum : unsigned long {
    ZYL_DISOBJ_VISIBLE = 0x00100000,    // bit 20
    ZYL_DISOBJ_CLIP = 0x00200000,       // bit 21: drawing confined to the object's rectangle
};

// Priorities: the head and the tail of a chain of siblings, and the default.
enum : unsigned long {
    ZYL_PRIORITY_TOP = 0,               // appended at the tail: drawn last, on top
    ZYL_PRIORITY_BOTTOM = 0xFFFFFFFFUL, // inserted at the head: drawn first, lowest
    ZYL_PRIORITY_DEFAULT = 0x7FFFFFFFUL,
};

// The bound of scene coordinates and sizes (see above).
enum : long { ZYL_COORD_MAX = 0x3FFFFFFF };

// A coordinate or size brought into the scene's range.
inline long ZylClampCoord(long long v)
{
    return v > ZYL_COORD_MAX ? ZYL_COORD_MAX : (v < -ZYL_COORD_MAX ? -ZYL_COORD_MAX : (long)v);
}

// Notification types of the library's controls (OnNotify's first argument).
enum : long {
    ZYL_NOTIFY_BUTTON = 0,      // codes: state changes and clicks
    ZYL_NOTIFY_SCROLLBAR = 1,   // code: the new position
    ZYL_NOTIFY_LISTBOX = 2,     // code: the index of the selected item
    ZYL_NOTIFY_EDITTEXT = 4,    // code 0: the text changed
};

// Button notification codes shared by the dispatch protocol.
enum : long {
    ZYL_BUTTON_CLICKED = 10,        // a click
    ZYL_BUTTON_RELEASED_OUTSIDE = 11, // released outside the button
};

class CxDisplayObject : public CLList, public CxObject, public CxError {
public:
    // Hidden, detached, position and size 0, type 0, priority 0x7FFFFFFF, ID 0, clip bit set.
    CxDisplayObject();
    // The same, then positioned (anchor 0) and sized: these start visible (detached).
    explicit CxDisplayObject(const CxRect& rect);
    CxDisplayObject(long x, long y, long cx, long cy);

    // --- virtual operations, in slot order ---
    // Detaches the object from its parent (without redrawing); children are left alone.
    virtual ~CxDisplayObject();

    // Moves the object with redraw: with a parent the old area (when visible) and the new
    // area are invalidated; the object becomes visible.
    virtual ERROR_CODE MoveTo(long x, long y, long anchor = ZYL_ANCHOR_TOPLEFT);
    virtual ERROR_CODE MoveTo(const CxPoint& point, long anchor = ZYL_ANCHOR_TOPLEFT);
    // MoveTo the current position: shows the object and always redraws its area.
    virtual ERROR_CODE Show();
    // When visible: clears the visible bit and, with a parent, invalidates the area.
    virtual ERROR_CODE Hide();
    // Sets the visible bit and the anchored position without redrawing.
    virtual ERROR_CODE SetPos(const CxPoint& point, long anchor = ZYL_ANCHOR_TOPLEFT);
    virtual ERROR_CODE SetPos(long x, long y, long anchor = ZYL_ANCHOR_TOPLEFT);
    virtual CxPoint GetPos() const;
    // The anchor's point in the parent's coordinates; an unknown anchor leaves out alone.
    virtual void GetAnchorPoint(CxPoint& out, long anchor) const;
    // Stores the priority and, with a parent, sorts the object in again; no redraw.
    virtual ERROR_CODE SetPriority(unsigned long priority);
    virtual unsigned long GetPriority() const;
    virtual void SetSize(const CxSize& size);
    virtual void SetSize(long cx, long cy);
    virtual void GetSize(CxSize& out) const;
    virtual CxSize GetSize() const;
    virtual long GetWidth() const;
    virtual long GetHeight() const;
    // (x, y, x + cx - 1, y + cy - 1) in the parent's coordinates.
    virtual void GetRect(CxRect& out) const;
    // The position (anchor 0), then the size.
    virtual void SetRect(const CxRect& rect);
    virtual CxDisplayObject* GetParent() const;
    virtual CxDisplayObject* GetFirstChild() const;
    virtual BOOL HasChildren() const;
    // NULL stands for the display root. No redraw.
    virtual ERROR_CODE SetParent(CxDisplayObject* parent);
    virtual ERROR_CODE Detach();
    // Detaches every child (grandchildren stay with their parents), then itself.
    virtual ERROR_CODE DetachAll();
    // Detaches the child from its present parent and sorts it in by priority. No redraw.
    virtual ERROR_CODE AddChild(CxDisplayObject* child);
    virtual ERROR_CODE RemoveChild(CxDisplayObject* child);
    virtual BOOL IsVisible() const;
    // Rectangles: the top-left is converted, width and height kept.
    virtual void ClientToScreen(CxRect& rect) const;
    virtual void ClientToScreen(CxPoint& point) const;
    virtual void ScreenToClient(CxRect& rect) const;
    virtual void ScreenToClient(CxPoint& point) const;
    // The part of the object that its ancestors do not cut off, in its own coordinates.
    virtual void GetVisibleRect(CxRect& out) const;
    // Hit test at a screen point: the deepest object of the kind of mask along the last
    // matching visible children (the one drawn on top), or NULL. Objects of type 0 are
    // never returned; children that do not match are not searched.
    virtual CxDisplayObject* FindObjectAt(const CxPoint& screenPoint, long mask);
    // The child's rectangle in screen coordinates.
    virtual void GetChildScreenRect(CxDisplayObject* child, CxRect& out) const;
    // Draws the part clip (own coordinates) into dest: the visible children, head first.
    virtual ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip);
    // Input: passed to the parent's handler (mouse points in the parent's coordinates).
    virtual void OnKeyDown(long key, long repeat);
    virtual void OnKeyUp(long key, long repeat);
    virtual void OnTimer(CxTimerCallBack* timer);
    // Resets the software cursor to the default one, then passes the move on.
    virtual void OnMouseMove(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonDown(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonUp(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonDblClk(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonDown(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonUp(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonDblClk(unsigned long keys, const CxPoint& point);
    // Passed to the parent unchanged.
    virtual void OnNotify(long type, CxDisplayObject* sender, long code, long param);
    // Hands a mouse event to this object's handler for it.
    void SendMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point);

    // --- non-virtual members ---
    // Replaces bits 0 to 19 of the flags word.
    void SetType(unsigned long type);
    unsigned long GetType() const { return m_lFlags & ZYL_TYPE_MASK; }
    // True when the type shares a bit with mask.
    BOOL IsKindOf(long mask) const { return (m_lFlags & ZYL_TYPE_MASK & (unsigned long)mask) != 0; }
    BOOL IsClipped() const { return (m_lFlags & ZYL_DISOBJ_CLIP) != 0; }
    void SetID(long id) { m_nID = id; }
    long GetID() const { return m_nID; }
    // Calls this object's OnNotify: how a control tells its parent about an event.
    void Notify(long type, CxDisplayObject* sender, long code, long param);

    // The next and previous sibling in the parent's chain, or NULL.
    CxDisplayObject* GetNextSibling() const { return static_cast<CxDisplayObject*>(m_pNext); }
    CxDisplayObject* GetPrevSibling() const { return static_cast<CxDisplayObject*>(m_pPrev); }

    // --- the display root, the screen surface and the dirty rectangles ---
    // Stores the surface the scene is drawn into. With a surface: creates the root when
    // there is none, gives it the surface's size at (0, 0) and invalidates the whole screen
    // (the dirty list then holds that one rectangle). NULL only clears the pointer.
    static void SetScreen(CxDrawSurface* surface);
    static ERROR_CODE SetScreenSurface(CxDrawSurface* surface);
    // Deletes the root (its children must have been deleted or detached by their owners)
    // and clears the screen surface.
    static ERROR_CODE ShutdownDisplay();
    // Adds a screen rectangle to the dirty list: clipped to the root, then merged with every
    // dirty rectangle it shares a pixel with (and those its growth comes to overlap), then
    // appended. The list never holds two rectangles sharing a pixel.
    static ERROR_CODE Invalidate(const CxRect* screenRect);
    // Draws every dirty rectangle from the root into the screen surface and empties the
    // list (without a surface the list is kept). Rectangles invalidated while it draws (by
    // the frames of a box shown for an error) stay for the next update.
    static ERROR_CODE UpdateScreen();
    static void ClearDirtyList();
    static CxLinkedList<CxRect>& GetDirtyList();
    static CxDisplayObject* GetRoot() { return m_pRoot; }
    static CxDrawSurface* GetScreenSurface() { return m_pScreenSurface; }

    static CxDrawSurface* m_pScreenSurface;   // not owned
    static CxDisplayObject* m_pRoot;           // owned
    static CxLinkedList<CxRect> m_cDirtyList;

protected:
    // Hands a mouse event on to the parent's handler, the point in the parent's coordinates.
    void ForwardMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point);
    // The anchored top-left for a position (x, y); false for an unknown anchor.
    BOOL AnchoredTopLeft(long x, long y, long anchor, long& outX, long& outY) const;
    // Draws the visible children into the part clip (own coordinates).
    void DrawChildren(CxDrawSurface* dest, const CxRect& clip);
    // The sum of the positions of this object and of every ancestor.
    void ScreenOffset(long long& dx, long long& dy) const;
    // Invalidates the object's rectangle in screen coordinates (through the parent).
    void InvalidateOwnRect();
    void SetVisibleBit(BOOL visible);

    CxPoint m_cPos;
    CxDisplayObject* m_pParent;        // not owned
    CxSize m_cSize;
    CxDisplayObject* m_pFirstChild;    // not owned
    unsigned long m_nPriority;
    long m_nID;
    unsigned long m_lFlags;

private:
    void ConstructorInits();

    CxDisplayObject(const CxDisplayObject&) = delete;
    CxDisplayObject& operator=(const CxDisplayObject&) = delete;
};

#endif
