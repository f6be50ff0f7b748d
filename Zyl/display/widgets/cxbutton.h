// Buttons: windows whose image strip shows one frame per button state.
//
//   CxButton        push button: reports a click (code 10) when released over it
//   CxHotButton     latching button: stays pressed after a press until SetState(0)
//   CxToggleButton  flips between pressed and released on every press
//
// States: 0 normal, 1 pressed, 2 highlighted (pointer over it), 3 pressed and highlighted,
// 4 disabled. The strip holds 5 frames (one per state, in state order) or 2 (frame 0 normal,
// frame 1 highlighted).
//
// A button follows the pointer by making itself the active window while the pointer is over
// it (every mouse event then reaches it: the activation stack serves as mouse capture), and
// tells its parent about every change of state with Notify(0, button, code, 0). Codes:
// 0 released, 1 pressed, 2 highlighted, 4 disabled, 10 clicked, 11 highlight lost or
// released outside.
//
// A disabled button stays disabled through a release: the release only gives up the
// activation (and remembers the state that Enable is to bring back); it sends nothing.
//
// Any notification may delete the button (its parent closing the screen that holds it): a
// button deleted so touches nothing of itself afterwards, and sends no further code.
#ifndef CXBUTTON_H
#define CXBUTTON_H

#include "cxwindow.h"

class CxFileBuffer;

// Button states and the codes sent with them (ZYL_NOTIFY_BUTTON).
enum : long {
    ZYL_BUTTON_NORMAL = 0,
    ZYL_BUTTON_PRESSED = 1,
    ZYL_BUTTON_HIGHLIGHTED = 2,
    ZYL_BUTTON_PRESSED_HIGHLIGHTED = 3,
    ZYL_BUTTON_DISABLED = 4,
    ZYL_BUTTON_NUM_STATES = 5,
};

class CxButton : public CxWindow {
public:
    // State 0, no saved state, rectangle hover test; type 0x0B; 5 frames.
    CxButton();
    ~CxButton() override;

    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonUp(unsigned long keys, const CxPoint& point) override;
    // The sprite's loaders; frames is 5 or 2.
    ERROR_CODE Load(const CxFileBuffer& buffer, short frames = ZYL_BUTTON_NUM_STATES) override;
    ERROR_CODE SetImage(CxDrawSurface* image, short frames = ZYL_BUTTON_NUM_STATES) override;
    ERROR_CODE Load(CxString fileName, short frames = ZYL_BUTTON_NUM_STATES) override;
    // Enable brings back the state that the last Disable replaced (0 when there was none);
    // the saved state is kept, so a second Enable restores the same state again.
    void Enable() override;
    // Saves the present state (unless already disabled), shows state 4, disables the window.
    void Disable() override;

    // The only way the state changes: shows the state's frame, redraws the button in place
    // and tells the parent. Setting the present state does nothing. When a notification
    // changes the state again (a modal box opened from the press lets the button go), the
    // codes of the first change that are left are not sent.
    virtual ERROR_CODE SetState(long state);
    virtual long GetState();
    // With the pixel hit test the hover test asks the sprite's pixel test (transparent
    // pixels are off the button) instead of the visible rectangle.
    virtual void SetPixelHitTest(BOOL on);
    virtual BOOL GetPixelHitTest();

    long GetSavedState() const { return m_nSavedState; }

protected:
    // Whether the point (own coordinates) is over the button.
    BOOL IsPointOver(const CxPoint& point);
    // Notify(0, this, code, 0) on the parent, when there is one; whether the button outlived
    // it (the parent may delete it).
    BOOL NotifyParent(long code);
    // SetState; whether the button outlived it (its notifications may delete it).
    BOOL ChangeState(long state);
    // The move handler of the latching and toggle buttons.
    void LatchingMouseMove(const CxPoint& point);
    void DeactivateIfActive();

    long m_nState;
    long m_nSavedState;       // -1: none
    BOOL m_bPixelHitTest;

private:
    CxButton(const CxButton&) = delete;
    CxButton& operator=(const CxButton&) = delete;
};

class CxHotButton : public CxButton {
public:
    // Type 0x8B.
    CxHotButton();
    ~CxHotButton() override;

    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    // States 0 and 2 become 3 (pressed) and the button gives up the activation.
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    // Ignored: no click code is ever sent; the pressed code 1 is the signal.
    void OnLButtonUp(unsigned long keys, const CxPoint& point) override;
};

class CxToggleButton : public CxButton {
public:
    // Type 0x10B.
    CxToggleButton();
    ~CxToggleButton() override;

    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    // Released states become pressed, pressed states released.
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonUp(unsigned long keys, const CxPoint& point) override;

    // State 1 for a non-zero argument, else 0.
    virtual ERROR_CODE SetChecked(BOOL checked);
    // State 1 or 3.
    virtual BOOL IsChecked();
};

#endif
