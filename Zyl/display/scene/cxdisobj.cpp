// CxDisplayObject: the tree, positioning, coordinate conversion, hit test, default drawing
// and the default input handlers. The root, the screen surface and the dirty list are in
// cxdisupd.cpp.
#include "cxdisobj.h"
#include "cxanim.h"
#include "cxcursor.h"
#include "cxlifewatch.h"
#include "cxsurf.h"

namespace {

// The extent of a rectangle given by its corners (right - left + 1), without overflow.
long long Extent(long from, long to) { return (long long)to - from + 1; }

// Moves the rectangle's top-left to (x, y), its width and height kept; corner and extent are
// brought into the scene's range, so that an empty rectangle stays empty.
void PlaceRect(CxRect& rect, long long x, long long y)
{
    // Both extents are taken before the corners are overwritten. For an empty rectangle right is
    // left - 1, so w is -1 and the result is empty as well.
    long w = ZylClampCoord(Extent(rect.left, rect.right) - 1);
    long h = ZylClampCoord(Extent(rect.top, rect.bottom) - 1);
    rect.left = ZylClampCoord(x);
    rect.top = ZylClampCoord(y);
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

void CxDisplayObject::ConstructorInits()
{
    // An object starts without the visible bit. The constructors that take a position gain it
    // through SetPos; a default-constructed one stays hidden until it is positioned, moved or
    // shown.
    m_pParent = nullptr;
    m_pFirstChild = nullptr;
    m_nPriority = ZYL_PRIORITY_DEFAULT;
    m_nID = 0;
    m_lFlags = ZYL_DISOBJ_CLIP;
}

CxDisplayObject::CxDisplayObject() : m_cPos(0, 0), m_cSize(0, 0) { ConstructorInits(); }

CxDisplayObject::CxDisplayObject(const CxRect& rect) : m_cPos(0, 0), m_cSize(0, 0)
{
    ConstructorInits();
    SetPos(rect.left, rect.top, ZYL_ANCHOR_TOPLEFT);
    // Corners are inclusive: left 10 and right 19 make a width of 10.
    SetSize(ZylClampCoord(Extent(rect.left, rect.right)), ZylClampCoord(Extent(rect.top, rect.bottom)));
}

CxDisplayObject::CxDisplayObject(long x, long y, long cx, long cy) : m_cPos(0, 0), m_cSize(0, 0)
{
    ConstructorInits();
    // The size is still 0 here, which does not matter for the top-left anchor; other anchors need
    // the size first.
    SetPos(x, y, ZYL_ANCHOR_TOPLEFT);
    SetSize(cx, cy);
}

CxDisplayObject::~CxDisplayObject()
{
    ZYL_VALIDATE();
    if (m_pParent)
        Detach();
    // Children still attached are let go (detached, nothing redrawn): they must never keep a
    // pointer to a parent that no longer exists.
    while (m_pFirstChild) {
        // The head moves on before the child is unlinked, because unlinking affects the links that
        // lead to the next sibling.
        CxDisplayObject* child = m_pFirstChild;
        m_pFirstChild = child->GetNextSibling();
        child->m_pParent = nullptr;
        child->CLList::Delete();
    }
    // A dead root must never be drawn or searched again.
    if (m_pRoot == this)
        m_pRoot = nullptr;
    // Nor may an animation move a dead object.
    CxAnimation::ForgetDisplayObject(this);
    // A call under way that watches the object (it made a call that deleted it) sees it gone.
    CxLifeWatch::Forget(this);
}

// ---------------------------------------------------------------------------------------
// Positioning

BOOL CxDisplayObject::AnchoredTopLeft(long x, long y, long anchor, long& outX, long& outY) const
{
    // The reverse of GetAnchorPoint, with the same roundings, so a point set by an anchor is read
    // back unchanged while nothing is clamped. With width 10, a right edge of 19 gives left 19 - 9
    // = 10, and a centre of 15 gives 15 - 5 = 10. The 64-bit values keep the subtraction from
    // overflowing before the clamp.
    long long cx = m_cSize.cx, cy = m_cSize.cy, nx, ny;
    switch (anchor) {
    case ZYL_ANCHOR_TOPLEFT: nx = x; ny = y; break;
    case ZYL_ANCHOR_TOPRIGHT: nx = x - (cx - 1); ny = y; break;
    case ZYL_ANCHOR_BOTTOMLEFT: nx = x; ny = y - (cy - 1); break;
    case ZYL_ANCHOR_BOTTOMRIGHT: nx = x - (cx - 1); ny = y - (cy - 1); break;
    case ZYL_ANCHOR_LEFTMIDDLE: nx = x; ny = y - cy / 2; break;
    case ZYL_ANCHOR_RIGHTMIDDLE: nx = x - (cx - 1); ny = y - cy / 2; break;
    case ZYL_ANCHOR_TOPCENTER: nx = x - cx / 2; ny = y; break;
    case ZYL_ANCHOR_BOTTOMCENTER: nx = x - cx / 2; ny = y - (cy - 1); break;
    case ZYL_ANCHOR_CENTER: nx = x - cx / 2; ny = y - cy / 2; break;
    // The outputs are left untouched; SetPos then keeps the old position, and MoveTo relies on the
    // values it put there beforehand.
    default: return FALSE;
    }
    outX = ZylClampCoord(nx);
    outY = ZylClampCoord(ny);
    return TRUE;
}

void CxDisplayObject::SetVisibleBit(BOOL visible)
{
    if (visible)
        m_lFlags |= ZYL_DISOBJ_VISIBLE;
    else
        m_lFlags &= ~(unsigned long)ZYL_DISOBJ_VISIBLE;
}

ERROR_CODE CxDisplayObject::SetPos(long x, long y, long anchor)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Positioning makes the object visible, even with an unknown anchor. No area is marked for
    // redraw here; MoveTo does that.
    SetVisibleBit(TRUE);
    long nx, ny;
    if (AnchoredTopLeft(x, y, anchor, nx, ny)) {
        m_cPos.x = nx;
        m_cPos.y = ny;
    }
    return m_errCode;
}

ERROR_CODE CxDisplayObject::SetPos(const CxPoint& point, long anchor) { return SetPos(point.x, point.y, anchor); }

CxPoint CxDisplayObject::GetPos() const { return m_cPos; }

void CxDisplayObject::GetAnchorPoint(CxPoint& out, long anchor) const
{
    ZYL_VALIDATE_VOID();
    long x = m_cPos.x, y = m_cPos.y, cx = m_cSize.cx, cy = m_cSize.cy;
    switch (anchor) {
    case ZYL_ANCHOR_TOPLEFT: out.x = x; out.y = y; break;
    case ZYL_ANCHOR_TOPRIGHT: out.x = x + cx - 1; out.y = y; break;
    case ZYL_ANCHOR_BOTTOMLEFT: out.x = x; out.y = y + cy - 1; break;
    case ZYL_ANCHOR_BOTTOMRIGHT: out.x = x + cx - 1; out.y = y + cy - 1; break;
    case ZYL_ANCHOR_LEFTMIDDLE: out.x = x; out.y = y + cy / 2; break;
    case ZYL_ANCHOR_RIGHTMIDDLE: out.x = x + cx - 1; out.y = y + cy / 2; break;
    case ZYL_ANCHOR_TOPCENTER: out.x = x + cx / 2; out.y = y; break;
    case ZYL_ANCHOR_BOTTOMCENTER: out.x = x + cx / 2; out.y = y + cy - 1; break;
    case ZYL_ANCHOR_CENTER: out.x = x + cx / 2; out.y = y + cy / 2; break;
    default: break;
    }
}

void CxDisplayObject::InvalidateOwnRect()
{
    // The position is in the parent's client coordinates, so the parent does the conversion. An
    // object without a parent marks nothing.
    if (!m_pParent)
        return;
    CxRect r(m_cPos.x, m_cPos.y, m_cPos.x + m_cSize.cx - 1, m_cPos.y + m_cSize.cy - 1);
    m_pParent->ClientToScreen(r);
    Invalidate(&r);
}

ERROR_CODE CxDisplayObject::MoveTo(long x, long y, long anchor)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Preset to the present position, so an unknown anchor turns the move into a redraw in place.
    long nx = m_cPos.x, ny = m_cPos.y;
    AnchoredTopLeft(x, y, anchor, nx, ny);
    if (m_pParent) {
        // Hide marks the old area and must come before SetPos, since it works from m_cPos. It does
        // nothing if the object was hidden already. The new area is marked next, and SetPos sets
        // the visible bit again.
        Hide();
        CxRect r(nx, ny, nx + m_cSize.cx - 1, ny + m_cSize.cy - 1);
        m_pParent->ClientToScreen(r);
        Invalidate(&r);
    }
    SetPos(nx, ny, ZYL_ANCHOR_TOPLEFT);
    return m_errCode;
}

ERROR_CODE CxDisplayObject::MoveTo(const CxPoint& point, long anchor) { return MoveTo(point.x, point.y, anchor); }

ERROR_CODE CxDisplayObject::Show()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A move to its own place sets the visible bit and marks the area, even when the object was
    // visible already, so it also serves as a request to redraw.
    return MoveTo(m_cPos.x, m_cPos.y, ZYL_ANCHOR_TOPLEFT);
}

ERROR_CODE CxDisplayObject::Hide()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A second Hide marks nothing, as the area was marked when the bit was cleared.
    if (m_lFlags & ZYL_DISOBJ_VISIBLE) {
        SetVisibleBit(FALSE);
        InvalidateOwnRect();
    }
    return m_errCode;
}

ERROR_CODE CxDisplayObject::SetPriority(unsigned long priority)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nPriority = priority;
    if (m_pParent) {
        // AddChild sorts only at insertion, so the object is taken out and put in again. The
        // parent is kept in a local because RemoveChild clears m_pParent. Among siblings of equal
        // priority the object ends up last, except at the highest value, which goes to the very
        // front.
        CxDisplayObject* parent = m_pParent;
        parent->RemoveChild(this);
        parent->AddChild(this);
    }
    return m_errCode;
}

unsigned long CxDisplayObject::GetPriority() const { return m_nPriority; }

void CxDisplayObject::SetSize(const CxSize& size) { SetSize(size.cx, size.cy); }

void CxDisplayObject::SetSize(long cx, long cy)
{
    ZYL_VALIDATE_VOID();
    // The top-left corner stays put and no redraw is requested, so the caller has to mark the
    // area.
    m_cSize.cx = ZylClampCoord(cx);
    m_cSize.cy = ZylClampCoord(cy);
}

void CxDisplayObject::GetSize(CxSize& out) const
{
    out.cx = m_cSize.cx;
    out.cy = m_cSize.cy;
}

CxSize CxDisplayObject::GetSize() const { return m_cSize; }
long CxDisplayObject::GetWidth() const { return m_cSize.cx; }
long CxDisplayObject::GetHeight() const { return m_cSize.cy; }

void CxDisplayObject::GetRect(CxRect& out) const
{
    out.left = m_cPos.x;
    out.top = m_cPos.y;
    // The right and bottom edges are inclusive, so a size of 0 gives right = left - 1, an empty
    // rectangle.
    out.right = m_cPos.x + m_cSize.cx - 1;
    out.bottom = m_cPos.y + m_cSize.cy - 1;
}

void CxDisplayObject::SetRect(const CxRect& rect)
{
    ZYL_VALIDATE_VOID();
    // Through SetPos this also makes the object visible, but it marks neither the old nor the new
    // area.
    SetPos(rect.left, rect.top, ZYL_ANCHOR_TOPLEFT);
    SetSize(ZylClampCoord(Extent(rect.left, rect.right)), ZylClampCoord(Extent(rect.top, rect.bottom)));
}

// ---------------------------------------------------------------------------------------
// The tree

CxDisplayObject* CxDisplayObject::GetParent() const { return m_pParent; }
CxDisplayObject* CxDisplayObject::GetFirstChild() const { return m_pFirstChild; }
BOOL CxDisplayObject::HasChildren() const { return m_pFirstChild != nullptr; }
BOOL CxDisplayObject::IsVisible() const { return (m_lFlags & ZYL_DISOBJ_VISIBLE) != 0; }

ERROR_CODE CxDisplayObject::SetParent(CxDisplayObject* parent)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(parent != this))
        return m_errCode;
    // Null means the root. If there is no root either, the object stays where it is.
    if (!parent)
        parent = m_pRoot;
    if (parent)
        parent->AddChild(this);
    return m_errCode;
}

ERROR_CODE CxDisplayObject::Detach()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pParent)
        m_pParent->RemoveChild(this);
    ZYL_ASSERT(m_pParent == nullptr);
    return m_errCode;
}

ERROR_CODE CxDisplayObject::DetachAll()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    while (m_pFirstChild) {
        // The head is read again on each pass, because Detach moves m_pFirstChild on through
        // RemoveChild.
        CxDisplayObject* child = m_pFirstChild;
        child->Detach();
        if (!ZYL_CHECK(m_pFirstChild != child))
            break;   // a child that would not leave: never loop for ever
    }
    Detach();
    return m_errCode;
}

ERROR_CODE CxDisplayObject::AddChild(CxDisplayObject* child)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(child != nullptr) || !ZYL_CHECK(CxObject::IsValidObject(child)))
        return m_errCode;
    // A child cannot be its own parent, nor an ancestor of its parent: the tree would
    // become a cycle that every walk follows for ever.
    for (CxDisplayObject* p = this; p; p = p->m_pParent) {
        // The walk starts at this object itself, so adding an object to itself is refused too. The
        // test comes before Detach, so a refused child keeps its old place.
        if (!ZYL_CHECK(p != child))
            return m_errCode;
    }
    // A node can be in one sibling list only. Detaching also covers a child that is already here,
    // which is simply sorted in again.
    child->Detach();
    if (!m_pFirstChild) {
        m_pFirstChild = child;
    } else if (child->m_nPriority == 0) {
        // Siblings run from the highest priority to the lowest, so the two extreme values go
        // straight to an end of the list without a search.
        m_pFirstChild->AddToTail(child);
    } else if (child->m_nPriority == 0xFFFFFFFFUL) {
        m_pFirstChild->AddToHead(child);
        m_pFirstChild = child;
    } else {
        // Finds the first sibling of lower priority and inserts before it, hence behind its
        // equals: with 90, 50, 50, 10, a new 50 goes between the second 50 and the 10.
        CxDisplayObject* p = m_pFirstChild;
        CxDisplayObject* last = nullptr;
        for (; p; p = p->GetNextSibling()) {
            if (p->m_nPriority < child->m_nPriority)
                break;
            last = p;
        }
        if (!p) {
            // Here last is not null: the list has at least one entry and the loop passed them all.
            last->Insert(child);
        } else if (p == m_pFirstChild) {
            m_pFirstChild->AddToHead(child);
            m_pFirstChild = child;
        } else {
            p->GetPrevSibling()->Insert(child);
        }
    }
    // m_pFirstChild must be the true head, since the walks over the children start there and only
    // go forward.
    ZYL_ASSERT(m_pFirstChild->GetPrev() == nullptr);
    child->m_pParent = this;
    return m_errCode;
}

ERROR_CODE CxDisplayObject::RemoveChild(CxDisplayObject* child)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(child != nullptr) || !ZYL_CHECK(child->m_pParent == this))
        return m_errCode;
    child->m_pParent = nullptr;
    // The head is moved on while the child still has its links.
    if (m_pFirstChild == child)
        m_pFirstChild = child->GetNextSibling();
    // Takes the node out of the sibling list only. The child object lives on, and AddChild uses it
    // right after Detach.
    child->CLList::Delete();
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Coordinates and hit test

void CxDisplayObject::ScreenOffset(long long& dx, long long& dy) const
{
    dx = 0;
    dy = 0;
    // Adds up the positions from this object to the top of the tree, its own included. A parent at
    // (100, 50) with a child at (10, 5) gives the child an offset of (110, 55).
    for (const CxDisplayObject* p = this; p; p = p->m_pParent) {
        dx += p->m_cPos.x;
        dy += p->m_cPos.y;
    }
}

void CxDisplayObject::ClientToScreen(CxPoint& point) const
{
    ZYL_VALIDATE_VOID();
    long long dx, dy;
    ScreenOffset(dx, dy);
    point.x = ZylClampCoord(point.x + dx);
    point.y = ZylClampCoord(point.y + dy);
}

void CxDisplayObject::ScreenToClient(CxPoint& point) const
{
    ZYL_VALIDATE_VOID();
    long long dx, dy;
    ScreenOffset(dx, dy);
    point.x = ZylClampCoord(point.x - dx);
    point.y = ZylClampCoord(point.y - dy);
}

void CxDisplayObject::ClientToScreen(CxRect& rect) const
{
    ZYL_VALIDATE_VOID();
    long long dx, dy;
    ScreenOffset(dx, dy);
    // A rectangle pushed past the coordinate limit is shifted as a whole, not cut, so its width
    // and height survive.
    PlaceRect(rect, rect.left + dx, rect.top + dy);
}

void CxDisplayObject::ScreenToClient(CxRect& rect) const
{
    ZYL_VALIDATE_VOID();
    long long dx, dy;
    ScreenOffset(dx, dy);
    PlaceRect(rect, rect.left - dx, rect.top - dy);
}

void CxDisplayObject::GetVisibleRect(CxRect& out) const
{
    ZYL_VALIDATE_VOID();
    // Cuts the object's screen rectangle by each ancestor's, then converts back. An object 50 wide
    // at x 80 in a parent 100 wide at 0 covers 80 to 129, is cut to 80 to 99, and yields 0 to 19.
    // Covering siblings and the visible bit are not considered.
    CxRect r(0, 0, m_cSize.cx - 1, m_cSize.cy - 1);
    ClientToScreen(r);
    for (const CxDisplayObject* a = m_pParent; a; a = a->m_pParent) {
        CxRect ar(0, 0, a->m_cSize.cx - 1, a->m_cSize.cy - 1);
        a->ClientToScreen(ar);
        r.Intersect(&r, &ar);
    }
    ScreenToClient(r);
    out = r;
}

CxDisplayObject* CxDisplayObject::FindObjectAt(const CxPoint& screenPoint, long mask)
{
    ZYL_VALIDATE_RET(nullptr);
    CxDisplayObject* result = nullptr;
    CxRect r(0, 0, m_cSize.cx - 1, m_cSize.cy - 1);
    ClientToScreen(r);
    // A point outside this object ends the search here, so children are not found where they stick
    // out of their parent.
    if (r.PtInRect(screenPoint)) {
        if (IsKindOf(mask))
            result = this;
        for (CxDisplayObject* c = m_pFirstChild; c; c = c->GetNextSibling()) {
            // A child must match the mask itself for its own children to be searched.
            if (c->IsVisible() && c->IsKindOf(mask)) {
                CxDisplayObject* found = c->FindObjectAt(screenPoint, mask);
                // The loop does not stop at the first hit: later siblings are drawn on top, so the
                // last one found is the one in front.
                if (found)
                    result = found;
            }
        }
    }
    return result;
}

void CxDisplayObject::GetChildScreenRect(CxDisplayObject* child, CxRect& out) const
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(child != nullptr))
        return;
    // The child's rectangle is read as being in this object's client coordinates, which holds for
    // its direct children.
    child->GetRect(out);
    ClientToScreen(out);
}

// ---------------------------------------------------------------------------------------
// Drawing

void CxDisplayObject::DrawChildren(CxDrawSurface* dest, const CxRect& clip)
{
    // Painted in list order, so the lowest priority comes last and lies on top.
    for (CxDisplayObject* c = m_pFirstChild; c; c = c->GetNextSibling()) {
        if (!c->IsVisible())
            continue;
        CxRect r;
        c->GetRect(r);
        if (!r.Intersect(&r, &clip))
            continue;
        // The clip becomes relative to the child: with a child 20 wide at x 30 and a clip from 20
        // to 60, the overlap 30 to 49 is passed on as 0 to 19.
        r.Offset(-c->m_cPos.x, -c->m_cPos.y);
        c->Draw(dest, &r);
    }
}

ERROR_CODE CxDisplayObject::Draw(CxDrawSurface* dest, const CxRect* clip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr))
        return m_errCode;
    // An object with an error recorded draws nothing, and so its children are skipped with it.
    if (ErrorOccurred() || !clip || clip->IsEmpty())
        return m_errCode;
    // The base object has no picture of its own; it only passes the clip on to its children.
    DrawChildren(dest, *clip);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Input: every event climbs the parent chain

void CxDisplayObject::SetType(unsigned long type)
{
    // Replaces the type bits only; the visible and other flags outside the mask are kept, and bits
    // of type outside the mask are dropped.
    m_lFlags = (m_lFlags & ~(unsigned long)ZYL_TYPE_MASK) | (type & ZYL_TYPE_MASK);
}

void CxDisplayObject::Notify(long type, CxDisplayObject* sender, long code, long param)
{
    OnNotify(type, sender, code, param);
}

void CxDisplayObject::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    if (m_pParent)
        m_pParent->OnKeyDown(key, repeat);
}

void CxDisplayObject::OnKeyUp(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    if (m_pParent)
        m_pParent->OnKeyUp(key, repeat);
}

// Timer calls end here; unlike keys, mouse events and notifications they are not passed to the
// parent.
void CxDisplayObject::OnTimer(CxTimerCallBack* timer) {}

void CxDisplayObject::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    // Repeated at each level the move climbs through with this default handler, since the parent's
    // OnMouseMove is called in turn.
    if (!CxCursor::IsWindowsCursor())
        CxCursor::SetCursor(CxCursor::GetDefaultCursor());
    ForwardMouse(ZYL_MOUSE_MOVE, keys, point);
}

void CxDisplayObject::SendMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point)
{
    // Turns the event code back into a handler call, so the receiving object's own handler runs.
    // The point must already be in that object's client coordinates.
    switch (event) {
    case ZYL_MOUSE_MOVE: OnMouseMove(keys, point); break;
    case ZYL_MOUSE_LBUTTONDOWN: OnLButtonDown(keys, point); break;
    case ZYL_MOUSE_LBUTTONUP: OnLButtonUp(keys, point); break;
    case ZYL_MOUSE_LBUTTONDBLCLK: OnLButtonDblClk(keys, point); break;
    case ZYL_MOUSE_RBUTTONDOWN: OnRButtonDown(keys, point); break;
    case ZYL_MOUSE_RBUTTONUP: OnRButtonUp(keys, point); break;
    case ZYL_MOUSE_RBUTTONDBLCLK: OnRButtonDblClk(keys, point); break;
    }
}

void CxDisplayObject::ForwardMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    // Adding this object's position turns its client point into the parent's: (3, 4) in an object
    // at (10, 5) becomes (13, 9). At the top of the tree the event is dropped.
    if (m_pParent)
        m_pParent->SendMouse(event, keys, CxPoint(point.x + m_cPos.x, point.y + m_cPos.y));
}

// The button handlers share one route: ForwardMouse shifts the point, the parent's SendMouse calls
// the parent's handler of the same name, and the climb ends at a handler that does not forward.
void CxDisplayObject::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_LBUTTONDOWN, keys, point);
}

void CxDisplayObject::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_LBUTTONUP, keys, point);
}

void CxDisplayObject::OnLButtonDblClk(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_LBUTTONDBLCLK, keys, point);
}

void CxDisplayObject::OnRButtonDown(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_RBUTTONDOWN, keys, point);
}

void CxDisplayObject::OnRButtonUp(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_RBUTTONUP, keys, point);
}

void CxDisplayObject::OnRButtonDblClk(unsigned long keys, const CxPoint& point)
{
    ForwardMouse(ZYL_MOUSE_RBUTTONDBLCLK, keys, point);
}

void CxDisplayObject::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    // The original sender is passed on unchanged at each level, so an ancestor can tell which
    // object the notice came from.
    if (m_pParent)
        m_pParent->OnNotify(type, sender, code, param);
}
