// Modal dialogs and the modal loop they share with the pop-up menu.
#include "cxdialog.h"

#include "cxwinapp.h"

struct CxModalLoop::Frame {
    CxWindow* pWindow;
    Frame* pOuter;
    BOOL bGone;   // the window was deleted while its loop ran
};

CxModalLoop::Frame* CxModalLoop::m_pInnermost = nullptr;

BOOL CxModalLoop::IsLiveWindow(CxWindow* w)
{
    return !w || CxWindow::GetWindowList().IsInList(w);
}

void CxModalLoop::Forget(CxWindow* window)
{
    for (Frame* f = m_pInnermost; f; f = f->pOuter) {
        if (f->pWindow == window)
            f->bGone = TRUE;
    }
}

BOOL CxModalLoop::IsRunning(const CxWindow* window)
{
    for (Frame* f = m_pInnermost; f; f = f->pOuter) {
        if (f->pWindow == window && !f->bGone)
            return TRUE;
    }
    return FALSE;
}

ERROR_CODE CxModalLoop::Run(CxWindow* window, long* done, unsigned long priority, unsigned long options)
{
    if (!ZYL_CHECK(window != nullptr && done != nullptr))
        return ERR_INVARG;
    if (window->ErrorOccurred())
        return window->GetErrorCode();

    CxWindowApp* app = CxWindowApp::GetWindowApp();
    if ((options & FLUSH_INPUT) && app)
        app->FlushPaintMessages();
    window->Activate();

    // Leaving the modal state also happens when a frame throws (the "Quit" answer to a
    // fatal error), so that the stack, the focus and the depth stay right.
    struct Scope {
        Frame frame;
        CxWindow* pSavedFocus;
        unsigned long lOptions;
        BOOL bEntered;
        ~Scope()
        {
            m_pInnermost = frame.pOuter;
            if (bEntered)
                CxWindow::LeaveModal();
            CxWindow* focus = IsLiveWindow(pSavedFocus) ? pSavedFocus : nullptr;
            if (focus)
                focus->SetFocus();
            else if ((lOptions & CLEAR_FOCUS) || frame.bGone)
                CxWindow::ClearFocus();
            if (!frame.bGone)
                frame.pWindow->RemoveFromActiveStack();
        }
    } scope{{window, m_pInnermost, FALSE}, CxWindow::GetFocusWindow(), options, FALSE};

    window->SetPriority(priority);
    window->SetFocus();
    *done = 0;
    CxWindow::EnterModal();
    scope.bEntered = TRUE;
    m_pInnermost = &scope.frame;

    if (ZYL_CHECK(app != nullptr)) {
        while (!scope.frame.bGone && *done == 0 && CxError::GetErrorCount() < ZYL_APP_LOOP_ERROR_LIMIT) {
            if (app->ProcessMessages(0))
                break;   // the quit message was taken
        }
    }
    if (scope.frame.bGone)
        return ERR_NONE;
    return window->GetErrorCode();
}

// ---------------------------------------------------------------------------------------
// CxDialog

CxDialog::CxDialog() : m_bDone(0) {}

CxDialog::~CxDialog()
{
    ZYL_VALIDATE();
    CxModalLoop::Forget(this);
}

ERROR_CODE CxDialog::DoModal()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return CxModalLoop::Run(this, &m_bDone, MODAL_PRIORITY, CxModalLoop::FLUSH_INPUT | CxModalLoop::CLEAR_FOCUS);
}

void CxDialog::EndModal()
{
    m_bDone = 1;
}
