// Modal dialogs and the modal loop they share with the pop-up menu.
#include "cxdialog.h"

#include "cxlifewatch.h"
#include "cxwinapp.h"

ERROR_CODE CxModalLoop::Run(CxWindow* window, long* done, unsigned long priority, unsigned long options)
{
    if (!ZYL_CHECK(window != nullptr && done != nullptr))
        return ERR_INVARG;
    if (window->ErrorOccurred())
        return window->GetErrorCode();

    CxWindowApp* app = CxWindowApp::GetWindowApp();
    // The loop takes the mouse: a widget holding a press (a button whose press opened this
    // window) ends it now, as on a release outside, while it is still the one that gets the
    // mouse. Left pressed, it would become active again after the loop and swallow the next
    // click. The release can reach any code, which may delete the window.
    if (app) {
        CxLifeWatch alive(window);
        app->EndHeldPresses();
        if (!alive.IsAlive())
            return ERR_NONE;
    }
    if ((options & FLUSH_INPUT) && app)
        app->FlushPaintMessages();
    window->Activate();

    // Leaving the modal state also happens when a frame throws (the "Quit" answer to a
    // fatal error), so that the stack, the focus and the depth stay right. The frames may
    // delete the window itself (the loop ends and never touches it again) or the window
    // that had the focus (it does not get the focus back).
    struct Scope {
        CxWindow* pWindow;
        CxLifeWatch cWindow;
        CxWindow* pSavedFocus;
        CxLifeWatch cSavedFocus;
        unsigned long lOptions;
        BOOL bEntered;
        Scope(CxWindow* window, CxWindow* focus, unsigned long options)
            : pWindow(window), cWindow(window), pSavedFocus(focus), cSavedFocus(focus), lOptions(options),
              bEntered(FALSE)
        {
        }
        ~Scope()
        {
            if (bEntered)
                CxWindow::LeaveModal();
            if (cSavedFocus.IsAlive())
                pSavedFocus->SetFocus();
            else if ((lOptions & CLEAR_FOCUS) || !cWindow.IsAlive())
                CxWindow::ClearFocus();
            if (cWindow.IsAlive())
                pWindow->RemoveFromActiveStack();
        }
    } scope(window, CxWindow::GetFocusWindow(), options);

    window->SetPriority(priority);
    window->SetFocus();
    *done = 0;
    CxWindow::EnterModal();
    scope.bEntered = TRUE;

    if (ZYL_CHECK(app != nullptr)) {
        while (scope.cWindow.IsAlive() && *done == 0 && CxError::GetErrorCount() < ZYL_APP_LOOP_ERROR_LIMIT) {
            if (app->ProcessMessages(0))
                break;   // the quit message was taken
        }
    }
    if (!scope.cWindow.IsAlive())
        return ERR_NONE;
    return window->GetErrorCode();
}

// ---------------------------------------------------------------------------------------
// CxDialog

CxDialog::CxDialog() : m_bDone(0) {}

CxDialog::~CxDialog()
{
    ZYL_VALIDATE();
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
