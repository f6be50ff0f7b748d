// Push, latching and toggle buttons.
#include "cxbutton.h"

#include "cxbuffer.h"
#include "cxlifewatch.h"

// ---------------------------------------------------------------------------------------
// CxButton

CxButton::CxButton() : m_nState(ZYL_BUTTON_NORMAL), m_nSavedState(-1), m_bPixelHitTest(FALSE)
{
    SetType(ZYL_TYPE_BUTTON);
    SetFrameCount(ZYL_BUTTON_NUM_STATES);
}

CxButton::~CxButton()
{
    ZYL_VALIDATE();
}

ERROR_CODE CxButton::SetState(long state)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(state >= ZYL_BUTTON_NORMAL && state <= ZYL_BUTTON_DISABLED))
        return GetErrorCode();
    long old = GetState();
    m_nState = state;
    if (state == old)
        return GetErrorCode();

    // A two-frame strip has a normal and a highlighted frame only.
    long frame = state;
    if (GetNumFrames() == 2)
        frame = (state == ZYL_BUTTON_HIGHLIGHTED || state == ZYL_BUTTON_PRESSED_HIGHLIGHTED) ? 1 : 0;
    SetFrame(frame);
    Show();

    // Up to two codes, in this order (-1: none).
    long codes[2] = {-1, -1};
    switch (state) {
    case ZYL_BUTTON_NORMAL:
        codes[0] = old == ZYL_BUTTON_HIGHLIGHTED ? (long)ZYL_BUTTON_RELEASED_OUTSIDE : (long)ZYL_BUTTON_NORMAL;
        break;
    case ZYL_BUTTON_PRESSED:
        codes[0] = old == ZYL_BUTTON_PRESSED_HIGHLIGHTED ? (long)ZYL_BUTTON_RELEASED_OUTSIDE : (long)ZYL_BUTTON_PRESSED;
        break;
    case ZYL_BUTTON_HIGHLIGHTED:
        if (old != ZYL_BUTTON_NORMAL)
            codes[0] = ZYL_BUTTON_NORMAL;
        if (old != ZYL_BUTTON_PRESSED_HIGHLIGHTED)
            codes[1] = ZYL_BUTTON_HIGHLIGHTED;
        break;
    case ZYL_BUTTON_PRESSED_HIGHLIGHTED:
        if (old != ZYL_BUTTON_PRESSED)
            codes[0] = ZYL_BUTTON_PRESSED;
        if (old != ZYL_BUTTON_HIGHLIGHTED)
            codes[1] = ZYL_BUTTON_HIGHLIGHTED;
        break;
    default:
        codes[0] = ZYL_BUTTON_DISABLED;
        break;
    }
    // The parent may delete the button in any of them: then nothing more is sent or read.
    // It may also change the state again (a box opened from the press lets the button go):
    // the codes left would tell of a state the button has already left.
    for (long code : codes) {
        if (code < 0)
            continue;
        if (!NotifyParent(code))
            return ERR_NONE;
        if (m_nState != state)
            break;
    }
    return GetErrorCode();
}

BOOL CxButton::ChangeState(long state)
{
    CxLifeWatch self(this);
    SetState(state);
    return self.IsAlive();
}

long CxButton::GetState()
{
    ZYL_VALIDATE_RET(ZYL_BUTTON_NORMAL);
    return m_nState;
}

void CxButton::SetPixelHitTest(BOOL on)
{
    ZYL_VALIDATE_VOID();
    m_bPixelHitTest = on;
}

BOOL CxButton::GetPixelHitTest()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_bPixelHitTest;
}

void CxButton::Enable()
{
    ZYL_VALIDATE_VOID();
    CxWindow::Enable();
    if (m_nSavedState == -1)
        m_nSavedState = ZYL_BUTTON_NORMAL;
    SetState(m_nSavedState);
}

void CxButton::Disable()
{
    ZYL_VALIDATE_VOID();
    if (m_nState != ZYL_BUTTON_DISABLED)
        m_nSavedState = m_nState;
    if (!ChangeState(ZYL_BUTTON_DISABLED))
        return;
    CxWindow::Disable();
}

ERROR_CODE CxButton::Load(const CxFileBuffer& buffer, short frames)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return GetErrorCode();
    return CxWindow::Load(buffer, frames);
}

ERROR_CODE CxButton::SetImage(CxDrawSurface* image, short frames)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(image != nullptr))
        return GetErrorCode();
    return CxWindow::SetImage(image, frames);
}

ERROR_CODE CxButton::Load(CxString fileName, short frames)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return CxWindow::Load(fileName, frames);
}

BOOL CxButton::IsPointOver(const CxPoint& point)
{
    if (!m_bPixelHitTest) {
        CxRect visible;
        GetVisibleRect(visible);
        return visible.PtInRect(point);
    }
    // The pixel test takes the point in the parent's coordinates.
    CxPoint inParent(point.x + m_cPos.x, point.y + m_cPos.y);
    return HitTestPixel(inParent);
}

BOOL CxButton::NotifyParent(long code)
{
    return ZylNotifyParent(this, ZYL_NOTIFY_BUTTON, code);
}

void CxButton::DeactivateIfActive()
{
    if (IsActive())
        Deactivate();
}

void CxButton::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    // A pressed or disabled push button does not follow the pointer.
    if (m_nState == ZYL_BUTTON_PRESSED || m_nState == ZYL_BUTTON_PRESSED_HIGHLIGHTED ||
        m_nState == ZYL_BUTTON_DISABLED)
        return;
    if (IsPointOver(point)) {
        Activate();
        SetState(ZYL_BUTTON_HIGHLIGHTED);
    } else {
        DeactivateIfActive();
        SetState(ZYL_BUTTON_NORMAL);
    }
}

void CxButton::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
    if (IsActive() && m_nState != ZYL_BUTTON_HIGHLIGHTED)
        return;
    if (m_nState == ZYL_BUTTON_DISABLED)
        return;
    Activate();
    SetState(ZYL_BUTTON_PRESSED_HIGHLIGHTED);
}

void CxButton::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    if (!IsActive())
        return;
    Deactivate();
    long old = m_nState;
    BOOL inside = point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight();
    if (old == ZYL_BUTTON_DISABLED) {
        // Disabled while the pointer was on it: the release ends the capture only, and
        // Enable later brings back the state the release would have left.
        m_nSavedState = inside ? ZYL_BUTTON_HIGHLIGHTED : ZYL_BUTTON_NORMAL;
        return;
    }
    // A click often closes what holds the button (a menu screen starting the game): a
    // button deleted by a notification does nothing more.
    if (inside) {
        if (!ChangeState(ZYL_BUTTON_HIGHLIGHTED))
            return;
        if ((old == ZYL_BUTTON_PRESSED || old == ZYL_BUTTON_PRESSED_HIGHLIGHTED) && !NotifyParent(ZYL_BUTTON_CLICKED))
            return;
        // Hover again: the button becomes active once more while the pointer is on it.
        OnMouseMove(keys, point);
    } else {
        if (!ChangeState(ZYL_BUTTON_NORMAL))
            return;
        NotifyParent(ZYL_BUTTON_RELEASED_OUTSIDE);
    }
}

// ---------------------------------------------------------------------------------------
// The move handler shared by latching and toggle buttons: they keep their pressed state
// as the pointer comes and goes.

void CxButton::LatchingMouseMove(const CxPoint& point)
{
    if (m_nState == ZYL_BUTTON_DISABLED)
        return;
    if (IsPointOver(point)) {
        Activate();
        BOOL pressed = m_nState == ZYL_BUTTON_PRESSED || m_nState == ZYL_BUTTON_PRESSED_HIGHLIGHTED;
        SetState(pressed ? ZYL_BUTTON_PRESSED_HIGHLIGHTED : ZYL_BUTTON_HIGHLIGHTED);
    } else {
        DeactivateIfActive();
        if (m_nState == ZYL_BUTTON_HIGHLIGHTED)
            SetState(ZYL_BUTTON_NORMAL);
        else if (m_nState == ZYL_BUTTON_PRESSED_HIGHLIGHTED)
            SetState(ZYL_BUTTON_PRESSED);
    }
}

// ---------------------------------------------------------------------------------------
// CxHotButton

CxHotButton::CxHotButton()
{
    SetType(ZYL_TYPE_HOTBUTTON);
}

CxHotButton::~CxHotButton()
{
    ZYL_VALIDATE();
}

void CxHotButton::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    LatchingMouseMove(point);
}

void CxHotButton::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
    if (m_nState != ZYL_BUTTON_NORMAL && m_nState != ZYL_BUTTON_HIGHLIGHTED)
        return;
    if (!ChangeState(ZYL_BUTTON_PRESSED_HIGHLIGHTED))
        return;
    DeactivateIfActive();
}

void CxHotButton::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
}

// ---------------------------------------------------------------------------------------
// CxToggleButton

CxToggleButton::CxToggleButton()
{
    SetType(ZYL_TYPE_TOGGLEBUTTON);
}

CxToggleButton::~CxToggleButton()
{
    ZYL_VALIDATE();
}

void CxToggleButton::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    LatchingMouseMove(point);
}

void CxToggleButton::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
    long next;
    switch (m_nState) {
    case ZYL_BUTTON_NORMAL:
    case ZYL_BUTTON_HIGHLIGHTED:
        next = ZYL_BUTTON_PRESSED_HIGHLIGHTED;
        break;
    case ZYL_BUTTON_PRESSED:
    case ZYL_BUTTON_PRESSED_HIGHLIGHTED:
        next = ZYL_BUTTON_HIGHLIGHTED;
        break;
    default:
        return;
    }
    if (!ChangeState(next))
        return;
    DeactivateIfActive();
}

void CxToggleButton::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    (void)point;
}

ERROR_CODE CxToggleButton::SetChecked(BOOL checked)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetState(checked ? ZYL_BUTTON_PRESSED : ZYL_BUTTON_NORMAL);
}

BOOL CxToggleButton::IsChecked()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_nState == ZYL_BUTTON_PRESSED || m_nState == ZYL_BUTTON_PRESSED_HIGHLIGHTED;
}
