// CxDisplayApp: the window application joined to the scene.
#include "cxdisapp.h"
#include "cxcursor.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxscreen.h"
#include "cxsprite.h"
#include "cxsurf.h"
#include "cxtimer.h"
#include "cxwindow.h"
#include "zylmsgbox.h"

#include <memory>

CxSprite* CxDisplayApp::m_pPaletteSprite = nullptr;

CxDisplayApp::CxDisplayApp() : CxWindowApp() {}

CxDisplayApp::CxDisplayApp(const CxAppDescription& description) : CxWindowApp(description) {}

CxDisplayApp::~CxDisplayApp() {}

CxDisplayApp* CxDisplayApp::GetDisplayApp()
{
    // A program may run on a plain application (a tool without a window): it has no display
    // application's operations, and none may be called on it.
    return dynamic_cast<CxDisplayApp*>(CxWindowApp::GetWindowApp());
}

// ---------------------------------------------------------------------------------------
// Life cycle

ERROR_CODE CxDisplayApp::Initialize()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxWindowApp::Initialize();
    CxFont::InitFonts();
    if (m_pScreen && m_pScreen->GetSurface())
        CxDisplayObject::SetScreenSurface(m_pScreen->GetSurface());
    CxError::InstallErrorHandler(FatalErrorHandler);
    return GetErrorCode();
}

ERROR_CODE CxDisplayApp::ShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    HidePaletteSprite();
    CxDisplayObject::ShutdownDisplay();
    CxFont::ShutDownFonts();
    CxWindowApp::ShutDown();
    return GetErrorCode();
}

void CxDisplayApp::SetWindowRect(const CxRect& rect, long bpp)
{
    ZYL_VALIDATE_VOID();
    if (!(m_lFlags & ZYL_APP_DIRECTDRAW)) {
        CxWindowApp::SetWindowRect(rect, bpp);
        return;
    }
    BOOL wasShown = HasWindow() && IsVisible();
    CxCursor::ShutDown();
    // The scene must not keep the surface of the screen about to go.
    CxDisplayObject::SetScreen(nullptr);
    DestroyScreen();
    DestroyAppWindow();
    CxRect r(rect);
    CreateAppWindow(r);
    CreateScreen(rect.right - rect.left + 1, rect.bottom - rect.top + 1, bpp);
    BIT_USAGE usage = 0;
    if (m_pScreen && m_pScreen->GetSurface()) {
        CxDisplayObject::SetScreen(m_pScreen->GetSurface());
        usage = m_pScreen->GetSurface()->GetBitUsage();
    }
    CxCursor::Initialize((m_lFlags & ZYL_APP_CUSTOMCURSOR) ? TRUE : FALSE, m_nBpp, usage);
    // A new window starts hidden: the one it replaces was shown, so is this one (which also
    // activates the application again; the old window's going deactivated it).
    if (wasShown)
        ShowAppWindow();
}

// ---------------------------------------------------------------------------------------
// The frame

void CxDisplayApp::Update(unsigned long arg)
{
    ZYL_VALIDATE_VOID();
    CxTimerCallBack::HandleTimers();
    UpdateScreen();
}

void CxDisplayApp::Present(const CxRect& rect)
{
    if (m_pScreen)
        m_pScreen->Update(&rect);
}

void CxDisplayApp::UpdateScreen()
{
    ZYL_VALIDATE_VOID();
    if (!m_pScreen || !IsActive())
        return;
    // Surfaces that the system took away come back without the frame they held: the whole
    // screen is drawn and presented again.
    if (m_pScreen->RestoreSurfaces() && m_pScreen->GetSurface())
        CxDisplayObject::SetScreen(m_pScreen->GetSurface());
    CxLinkedList<CxRect> drawn(CxDisplayObject::GetDirtyList());
    if (CxDisplayObject::GetRoot())   // no root yet (its allocation failed): nothing to draw
        CxDisplayObject::UpdateScreen();
    // What a paint request drew but could not present goes out with this frame.
    while (!m_cUnpresented.IsEmpty())
        drawn.AddToTail(m_cUnpresented.RemoveHead());
    // One cursor frame for all the presents: the pointer is asked for once.
    CxCursorFrame frame;
    if (drawn.IsEmpty()) {
        Present(CxRect(0, 0, -1, -1));
        return;
    }
    for (CxListNode<CxRect>* n = drawn.GetHead(); n; n = n->GetNext())
        Present(*n->GetDataPtr());
}

void CxDisplayApp::RefreshScreen()
{
    ZYL_VALIDATE_VOID();
    // Only what is drawn now into the screen's own surface is presented: without a screen in
    // use (the application inactive, the scene without a surface or a root) the dirty list
    // stays for a later frame as before.
    const BOOL presents = m_pScreen && IsActive() && CxDisplayObject::GetRoot() &&
                          CxDisplayObject::GetScreenSurface() == m_pScreen->GetSurface();
    if (!presents) {
        CxDisplayObject::UpdateScreen();
        return;
    }
    CxLinkedList<CxRect> drawn(CxDisplayObject::GetDirtyList());
    CxDisplayObject::UpdateScreen();
    CxCursorFrame frame;
    for (CxListNode<CxRect>* n = drawn.GetHead(); n; n = n->GetNext())
        Present(*n->GetDataPtr());
}

void CxDisplayApp::ClearScreen()
{
    ZYL_VALIDATE_VOID();
    if (!m_pScreen || !m_pScreen->GetSurface())
        return;
    m_pScreen->GetSurface()->FillRect(nullptr, 0);
    m_pScreen->Update(nullptr);
}

void CxDisplayApp::OnPaint(const CxRect& rect)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(CxObject::IsValidObject(&rect)))
        return;
    if (!m_pScreen)
        return;
    // Every pending dirty rectangle is drawn with the paint rectangle. The paint rectangle is
    // presented now; the device context of the window is clipped to it during the paint, so
    // the other rectangles drawn here are kept and presented by the next frame instead of
    // staying unseen until something else touches them.
    CxDisplayObject::Invalidate(&rect);
    CxLinkedList<CxRect> drawn(CxDisplayObject::GetDirtyList());
    // Without a root or a scene surface (the application inactive) nothing is drawn and the
    // dirty list stays for a later frame: there is nothing to keep for presenting.
    if (!CxDisplayObject::GetRoot() || !CxDisplayObject::GetScreenSurface())
        drawn.RemoveAll();
    else
        CxDisplayObject::UpdateScreen();
    Present(rect);
    for (CxListNode<CxRect>* n = drawn.GetHead(); n; n = n->GetNext()) {
        const CxRect* d = n->GetDataPtr();
        BOOL inside = d->left >= rect.left && d->right <= rect.right && d->top >= rect.top && d->bottom <= rect.bottom;
        if (!inside)
            m_cUnpresented.AddToTail(*d);
    }
}

void CxDisplayApp::OnActivateApp(int active)
{
    ZYL_VALIDATE_VOID();
    if (!active)
        CxDisplayObject::SetScreen(nullptr);   // before a screen that goes takes its surface
    CxWindowApp::OnActivateApp(active);
    if (active) {
        if (m_pScreen && m_pScreen->GetSurface())
            CxDisplayObject::SetScreen(m_pScreen->GetSurface());
    }
}

// ---------------------------------------------------------------------------------------
// Input

void CxDisplayApp::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    CxWindow::DispatchKeyDown(key, repeat);
    if (key == ZYL_KEY_ALT_Q || key == ZYL_KEY_ALT_SMALL_Q || key == ZYL_KEY_ALT_F4)
        Quit();
}

void CxDisplayApp::OnKeyUp(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    CxWindow::DispatchKeyUp(key, repeat);
}

void CxDisplayApp::DispatchMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(CxObject::IsValidObject(&point)))
        return;
    if (!CxDisplayObject::GetRoot() && !CxWindow::GetActiveWindow())
        return;
    CxWindow::DispatchMouse(event, keys, point);
}

void CxDisplayApp::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_MOVE, keys, point);
}

void CxDisplayApp::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONDOWN, keys, point);
}

void CxDisplayApp::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONUP, keys, point);
}

void CxDisplayApp::OnLButtonDblClk(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_LBUTTONDBLCLK, keys, point);
}

void CxDisplayApp::OnRButtonDown(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONDOWN, keys, point);
}

void CxDisplayApp::OnRButtonUp(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONUP, keys, point);
}

void CxDisplayApp::OnRButtonDblClk(unsigned long keys, const CxPoint& point)
{
    DispatchMouse(ZYL_MOUSE_RBUTTONDBLCLK, keys, point);
}

// ---------------------------------------------------------------------------------------
// Fatal errors

void CxDisplayApp::FatalErrorHandler(ERROR_CODE code, const char* message)
{
    // "Quit" ends the program: it takes a click, no key gives it.
    long answer = ZylMessageBox(CxError::GetErrorText(code), message ? message : "", "Continue", "Quit",
                                ZYL_MSGBOX_LAST_ENDS);
    if (answer == 1) {
        ZYL_LOG_INFO("Throwing Exception: 'DisplayAppError'");
        CxError::InstallErrorHandler(nullptr);
        throw const_cast<char*>("DisplayAppError");
    }
    ZYL_LOG_INFO("User continued after fatal error!");
}

// ---------------------------------------------------------------------------------------
// Debugging aids

void CxDisplayApp::ShowPaletteSprite()
{
    HidePaletteSprite();
    // Held until the sprite owns it.
    std::unique_ptr<CxDrawSurface> surface(ZYL_NEW CxDrawSurface(256, 256, 8));
    if (!surface || surface->ErrorOccurred())
        return;
    for (long r = 0; r < 16; ++r) {
        for (long c = 0; c < 16; ++c) {
            CxRect cell(c * 16, r * 16, c * 16 + 15, r * 16 + 15);
            surface->FillRect(&cell, 16 * r + c);
        }
    }
    CxSprite* sprite = ZYL_NEW CxSprite();
    if (!sprite)
        return;
    sprite->SetImage(surface.release(), 1);
    sprite->SetPriority(0);
    sprite->SetParent(CxDisplayObject::GetRoot());
    sprite->MoveTo(200, 200, ZYL_ANCHOR_TOPLEFT);
    m_pPaletteSprite = sprite;
}

void CxDisplayApp::HidePaletteSprite()
{
    if (!m_pPaletteSprite)
        return;
    m_pPaletteSprite->Hide();
    delete m_pPaletteSprite;
    m_pPaletteSprite = nullptr;
}
