// CxDisplayApp: the window application joined to the scene of display objects.
//
// It gives the scene the screen surface to draw into (creating the display root), creates
// the library's fonts, fires the timers and redraws and presents the dirty rectangles once
// per frame, forwards keys and mouse events to the scene's windows, quits on Alt+Q and
// Alt+F4, and, from the end of Initialize, turns every reported error into a modal message
// box: "Continue" carries on, "Quit" throws the string "DisplayAppError", which WinMain's
// catch-all takes before the shut-down steps run.
//
// Frame: Update fires the timer callbacks, then UpdateScreen copies the dirty list, draws
// it from the root into the screen surface and presents each copied rectangle (or presents
// once with an empty rectangle, so that the screen can refresh its cursor).
#ifndef CXDISAPP_H
#define CXDISAPP_H

#include "cxwinapp.h"
#include "cxarray.h"
#include "cxdisobj.h"

class CxSprite;

// Alt+Q, Alt+q and Alt+F4 in the library's key codes: they quit the application.
enum : long {
    ZYL_KEY_ALT_Q = ZYL_KEY_ALT + 'Q',
    ZYL_KEY_ALT_SMALL_Q = ZYL_KEY_ALT + 'q',
    ZYL_KEY_ALT_F4 = ZYL_KEY_ALT + ZYL_KEY_F4,
};

class CxDisplayApp : public CxWindowApp {
public:
    CxDisplayApp();
    explicit CxDisplayApp(const CxAppDescription& description);
    virtual ~CxDisplayApp();

    // --- overrides of CxWindowApp ---
    ERROR_CODE Initialize() override;
    ERROR_CODE ShutDown() override;
    void SetWindowRect(const CxRect& rect, long bpp) override;
    void Update(unsigned long arg) override;
    void OnKeyDown(long key, long repeat) override;
    void OnKeyUp(long key, long repeat) override;
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonUp(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDblClk(unsigned long keys, const CxPoint& point) override;
    void OnRButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnRButtonUp(unsigned long keys, const CxPoint& point) override;
    void OnRButtonDblClk(unsigned long keys, const CxPoint& point) override;
    // Draws every pending dirty rectangle into the surface and presents the paint rectangle;
    // the other rectangles drawn here are presented by the next frame (inside the paint the
    // window's device context is clipped to the paint rectangle), so none stays unseen.
    void OnPaint(const CxRect& rect) override;
    void OnActivateApp(int active) override;

    // --- new virtual operations ---
    // Fills the screen surface with colour 0 and presents the whole screen.
    virtual void ClearScreen();
    // The frame's redraw and present (see above).
    virtual void UpdateScreen();

    // An immediate refresh (the refresh argument of a window's Move, Resize or
    // CenterOnParent): the dirty rectangles are drawn into the screen surface now
    // (CxDisplayObject::UpdateScreen) and, while a screen is in use, each one drawn is
    // presented at once, as the answer to a paint request presents its rectangle; the next
    // frame finds them gone from the dirty list.
    void RefreshScreen();

    // The application object when it is a live display application, else null.
    static CxDisplayApp* GetDisplayApp();
    // The installed error handler: the message box with "Continue" (0) and "Quit" (1).
    static void FatalErrorHandler(ERROR_CODE code, const char* message);

    // Debugging aids: a 256 x 256 sprite of the 256 palette colours at (200, 200).
    static void ShowPaletteSprite();
    static void HidePaletteSprite();
    static CxSprite* GetPaletteSprite() { return m_pPaletteSprite; }

protected:
    // The mouse handlers' one path into the scene: nothing without a root or an active window.
    void DispatchMouse(CxMouseEvent event, unsigned long keys, const CxPoint& point);
    // Presents one rectangle (the screen's Update), when there is a screen.
    void Present(const CxRect& rect);

    CxArray2D<long> m_cArray;   // kept for derived classes; unused here
    CxLinkedList<CxRect> m_cUnpresented;   // drawn by a paint request, presented next frame

    static CxSprite* m_pPaletteSprite;

private:
    CxDisplayApp(const CxDisplayApp&) = delete;
    CxDisplayApp& operator=(const CxDisplayApp&) = delete;
};

#endif
