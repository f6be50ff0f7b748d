// CxDialog: a window that runs a modal loop inside the call that opens it.
//
// The loop does not wait for input of its own: each turn runs one whole application frame
// (one window message, the loop callbacks, the per-frame update with timers and redraw), so
// the scene, sound, timers and animations go on while the dialog is up and its children get
// their input through the ordinary dispatch. A child ends the loop with EndModal, which takes
// effect when the current frame returns to the loop. The loop also ends when three errors
// have been reported, or when the quit message arrives (it is consumed).
//
// The caller shows the dialog and adds its children before DoModal, and hides or deletes it
// afterwards. Dialogs nest last in, first out: each DoModal saves and restores the focus and
// the activation of its own level. A dialog deleted while its loop runs ends that loop (the
// loop never touches it again), and a focus window that died during the loop does not get
// the focus back (a window leaves the activation stack itself when it is destroyed).
//
// Before the loop takes any input, the presses held in the application window end for the
// widgets that have them, as releases outside (CxWindowApp::EndHeldPresses): a button whose
// press opened the dialog is normal and inactive when the dialog is up, and stays so after
// it. The buttons' real button-ups then reach the dialog as bare releases, which click
// nothing there.
//
// CxModalLoop is the loop itself, shared with the pop-up menu.
#ifndef CXDIALOG_H
#define CXDIALOG_H

#include "cxwindow.h"

class CxModalLoop {
public:
    enum : unsigned long {
        FLUSH_INPUT = 0x1,   // drop the input queued for the application window first
        CLEAR_FOCUS = 0x2,   // with no focus window before, none has the focus after
    };

    // Runs window modally until *done is non-zero (cleared first): activates it, brings it
    // in front with priority, gives it the focus, and turns application frames. Returns the
    // window's recorded error code (at once, without running, when it records one; ERR_NONE
    // when the frames deleted the window, which ends the loop).
    static ERROR_CODE Run(CxWindow* window, long* done, unsigned long priority, unsigned long options);
};

class CxDialog : public CxWindow {
public:
    enum : unsigned long { MODAL_PRIORITY = 0x3FFFFFFF };   // in front of default-priority siblings

    CxDialog();
    ~CxDialog() override;

    // Runs the modal loop; returns the dialog's recorded error code.
    virtual ERROR_CODE DoModal();
    // Ends the loop when the current frame returns to it.
    virtual void EndModal();

    BOOL IsModalDone() const { return m_bDone != 0; }

protected:
    long m_bDone;
};

#endif
