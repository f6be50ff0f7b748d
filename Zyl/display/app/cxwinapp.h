// CxWindowApp: the application with one top-level window.
//
// It adds to CxApp the window with its two window classes ("ZylWindowParent" and
// "ZylWindowChild"), the window procedure that turns Windows messages into calls of virtual
// handlers (keys in the library's key codes, mouse positions as CxPoints in client
// coordinates, paint rectangles as inclusive CxRects), an optional message spy in the debug
// log, the window's geometry, and the per-frame main loop with the screen and the palette
// that it owns.
//
// The main loop takes at most one message per turn without waiting, then calls the loop
// callbacks, then Update: one turn is one frame. The screen is made when the application
// becomes active (the first activation comes from showing the window in PreInit).
//
// Keys reach the handlers as the library key codes of zylkeys.h: printable characters as
// their character codes (through WM_CHAR only), the others translated from the virtual key.
#ifndef CXWINAPP_H
#define CXWINAPP_H

#include <exception>

#include "cxapp.h"
#include "cxlist.h"
#include "cxpoint.h"
#include "cxrect.h"
#include "zylkeys.h"
#include "zylmisc.h"
#include "zylwinmsg.h"

class CxScreenSurface;
class CxPalette;
class CxWindowApp;

// The constant record from which an application object is built (eleven 32-bit words on
// the 32-bit build; pointers are pointer-sized).
struct CxAppDescription {
    const char* pszTitle;     // application name and window title
    const char* pszIniFile;   // opened in the Windows directory
    long nLeft;
    long nTop;
    long nWidth;              // of the client area
    long nHeight;
    long nBpp;                // of the screen
    unsigned long lFlags;     // ZYL_APP_* below
    const char* pszVault;     // vault file name or null (the game application reads it)
    long nReserved1;          // not read
    long nReserved2;          // not read
};

// Application flags.
enum : unsigned long {
    ZYL_APP_DIRECTDRAW = 0x1,     // DirectDraw screen; INI key UseDirectDraw
    ZYL_APP_CUSTOMCURSOR = 0x2,   // software cursor; INI key CustomCursor
    ZYL_APP_RIGHTISLEFT = 0x4,    // right-button messages go to the left-button handlers
    ZYL_APP_DBLCLKS = 0x8,        // the window classes receive double clicks
    ZYL_APP_FULLSCREEN = 0x10,    // INI key FullScreen
    ZYL_APP_FRAMED = 0x40,        // caption, system menu, minimize box (when smaller than the desktop)
    ZYL_APP_OVERLAPPED = 0x80,    // with 0x40: sizing frame and maximize box
    ZYL_APP_NOSHOW = 0x100,       // PreInit does not show the window
    ZYL_APP_CENTERED = 0x200,     // the window is centred on the desktop
};

// Both coordinates of the client point at which a press that the window could not follow
// to its end is released: outside every window of the scene (the farthest point a mouse
// message can carry). A capture lost to the system, or a release taken from the queue
// unseen, ends the press there.
enum : long { ZYL_OUTSIDE_COORD = -32768 };

// A loop callback: called once per turn of the main loop.
typedef void (*ZYLLOOPCALLBACK)();
// A window timer procedure that the application registered (AddTimerProc): a WM_TIMER whose
// LPARAM names one is handed to it with the timer id and the application.
typedef void (*ZYLWINDOWTIMERPROC)(long id, CxWindowApp* app);

LRESULT CALLBACK ZylWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The window application whose window this is, or null.
CxWindowApp* ZylFindWindowApp(HWND window);

class CxWindowApp : public CxApp {
public:
    CxWindowApp();
    explicit CxWindowApp(const CxAppDescription& description);
    virtual ~CxWindowApp();

    // --- virtual operations, in slot order (after those of CxApp) ---
    ERROR_CODE PreInit() override;
    ERROR_CODE Initialize() override;
    ERROR_CODE RunApp() override;
    ERROR_CODE ShutDown() override;
    ERROR_CODE PostShutDown() override;
    virtual ERROR_CODE QueryDisplayCaps();
    virtual ERROR_CODE ShowAppWindow();
    virtual ERROR_CODE HideAppWindow();
    virtual void OnShowHook();
    virtual void OnHideHook();
    virtual void CenterWindow();
    virtual void MoveTo(long x, long y);
    virtual void SetWindowRect(const CxRect& rect, long bpp);
    virtual void Quit();
    virtual CxRect& GetWindowRect();
    virtual CxRect& GetClientRect();
    virtual long GetWidth();
    virtual long GetHeight();
    virtual long GetBitDepth();
    virtual long GetScreenWidth();
    virtual long GetScreenHeight();
    virtual long GetScreenBitsPixel();
    virtual void SetScreen(CxScreenSurface* screen);
    virtual CxScreenSurface* GetScreen();
    virtual void SetPalette(CxPalette* palette);
    virtual CxPalette* GetPalette();
    virtual ERROR_CODE FlipScreen();
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int ProcessMessages(unsigned long arg);
    virtual void AddLoopCallback(ZYLLOOPCALLBACK callback);
    virtual void RemoveLoopCallback(ZYLLOOPCALLBACK callback);
    virtual ERROR_CODE CreateAppWindow(CxRect& rect);
    virtual void DestroyAppWindow();
    virtual ERROR_CODE CreateScreen(long width, long height, long bpp);
    virtual void DestroyScreen();
    virtual void Update(unsigned long arg);
    virtual void OnKeyDown(long key, long repeat);
    virtual void OnKeyUp(long key, long repeat);
    virtual void OnTimer(long id);
    virtual void OnMouseMove(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonDown(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonUp(unsigned long keys, const CxPoint& point);
    virtual void OnLButtonDblClk(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonDown(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonUp(unsigned long keys, const CxPoint& point);
    virtual void OnRButtonDblClk(unsigned long keys, const CxPoint& point);
    virtual void OnMove(const CxPoint& point);
    virtual void OnSize(const CxSize& size);
    virtual void OnPaint(const CxRect& rect);
    virtual void OnClose();
    virtual void OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnUserMessage(WPARAM wParam, LPARAM lParam);
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual void OnMCINotify(WPARAM wParam, LPARAM lParam);
    virtual void OnActivateApp(int active);

    // --- the dispatch of the window's messages ---
    // Each message goes to a handler of its own (mostly the virtual On... handlers above).
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // --- thin helpers on the window ---
    // The mouse is captured for two owners, told apart. The window procedure captures it
    // while a button pressed in the window is held, so that the release reaches the window
    // wherever the pointer is, and the last button-up gives that capture up. CaptureMouse is
    // the program's own (a drag started by a key, mouse-look): it lasts through any number of
    // clicks, until ReleaseMouse or until the window loses the capture to the system.
    // ReleaseMouse ends the program's own capture only. The presses held when it is called
    // go on as before: the capture stays theirs, nothing is released for them, their
    // button-ups reach the window wherever they are made (off the window a widget ends its
    // press as on any release outside), and the last of them gives the capture up. Without
    // a press held, ReleaseMouse gives the capture up at once.
    void CaptureMouse();
    void ReleaseMouse();
    // Something else takes the mouse over (a modal loop starting): every press held ends at
    // once for whoever has it, as a release outside (the button-up handlers with
    // ZYL_OUTSIDE_COORD), the left one first. The capture stays until the buttons really come
    // up, and those button-ups are handed on as any others; a press ended so is never
    // released outside a second time (not when the capture is lost, nor when a move shows
    // its button up).
    void EndHeldPresses();
    void ScreenToClient(CxPoint& point);
    void ClientToScreen(CxPoint& point);
    // Removes the pending messages of the window (ZylPumpMessages); a button-up among them
    // still ends its press (as a release outside when it was not ended yet).
    void FlushPaintMessages();
    void ValidateRect(const CxRect* rect);
    void InvalidateRect(const CxRect* rect);
    BOOL IsVisible();
    BOOL IsEnabled();
    BOOL HasWindow();
    HDC GetDC();
    void ReleaseDC(HDC dc);
    void SetFocus();
    void UpdateWindow();
    BOOL IsActive();
    HWND GetHWnd();
    unsigned long GetFlags();

    // Window timer procedures that a WM_TIMER may name (nothing else is ever called).
    void AddTimerProc(ZYLWINDOWTIMERPROC proc);
    void RemoveTimerProc(ZYLWINDOWTIMERPROC proc);

    // Inspection.
    long GetNumLoopCallbacks() const { return m_cLoopCallbacks.GetCount(); }
    BOOL IsQuitting() const { return m_bQuit; }
    // The window has the capture: for a press held, for the program, or for both.
    BOOL IsMouseCaptured() const { return m_bMouseCaptured; }
    // The program's own capture (CaptureMouse) is on.
    BOOL HasProgramCapture() const { return m_bProgramCapture; }
    // MK_LBUTTON and MK_RBUTTON of the presses begun in the window and not yet released.
    unsigned long GetHeldButtons() const { return m_lHeldButtons; }
    BOOL UsesDirectDraw() const { return m_bDirectDraw; }
    void SetFlags(unsigned long flags) { m_lFlags = flags; }

    // The application object as a window application, or null.
    static CxWindowApp* GetWindowApp();

    // An exception thrown by a handler is kept by the window procedure (it must not unwind
    // through the system's frames) and thrown again here, after the system call that
    // dispatched the message has returned. Does nothing when none is pending.
    static void RethrowPendingException();
    static BOOL HasPendingException();

protected:
    // The outer window size for a client area of the given size under the window's style.
    void OuterSize(long clientWidth, long clientHeight, long& width, long& height);
    // The window rectangle and the client rectangle's offsets read again from the system.
    void ReadWindowGeometry(long clientWidth, long clientHeight);
    void ReadWindowRect();

    CxLinkedList<ZYLLOOPCALLBACK> m_cLoopCallbacks;
    CxScreenSurface* m_pScreen;         // owned
    CxPalette* m_pPalette;              // owned
    CxRect m_cWindowRect;               // screen coordinates, inclusive
    CxRect m_cClientRect;               // offset within the window and the application's size
    long m_nBpp;
    long m_nScreenWidth;
    long m_nScreenHeight;
    long m_nScreenBpp;
    unsigned long m_lFlags;
    BOOL m_bMouseCaptured;
    BOOL m_bActive;
    BOOL m_bDirectDraw;
    BOOL m_bQuit;
    HWND m_hWnd;
    CxLinkedList<ZYLWINDOWTIMERPROC> m_cTimerProcs;

    static BOOL m_bClassesRegistered;
    static BOOL m_bFrameCursor;         // the system arrow is up over the window's frame

private:
    friend LRESULT CALLBACK ZylWindowProc(HWND, UINT, WPARAM, LPARAM);
    // Positions of the callback walks in progress, so that a removal during a walk never
    // leaves one of them on a deleted entry.
    struct LoopWalk {
        CxListNode<ZYLLOOPCALLBACK>* pNext;
        LoopWalk* pOuter;
    };
    LoopWalk* m_pLoopWalk;
    unsigned long m_lHeldButtons;       // MK_LBUTTON, MK_RBUTTON pressed in the window
    unsigned long m_lEndedButtons;      // those of them already released outside (EndHeldPresses)
    BOOL m_bProgramCapture;             // CaptureMouse's capture, kept across clicks
    BOOL m_bMinimizeAsked;              // the user minimised the window (the system command)

    static std::exception_ptr& PendingException();
    // The messages WindowProc hands on after translating them: WM_PAINT, WM_NCMOUSEMOVE,
    // the keys and characters, WM_TIMER, the client-area mouse messages and
    // WM_CAPTURECHANGED.
    void HandlePaint();
    void HandleFrameMouseMove();
    void HandleKey(UINT msg, WPARAM wParam, LPARAM lParam);
    void HandleTimer(WPARAM wParam, LPARAM lParam);
    void HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    // A press begun in the window: the mouse is captured until its release.
    void HoldButton(unsigned long button);
    // Its release: the capture taken for the presses ends with the last button held (the
    // program's own capture stays).
    void LetGoButton(unsigned long button);
    // The held presses among `buttons` end, the left one first; those not yet released
    // outside are released outside the window now.
    void ReleaseOutside(unsigned long buttons);
    // The button-up handler of one button (the right one the left handler's under
    // ZYL_APP_RIGHTISLEFT) at ZYL_OUTSIDE_COORD, with `keys` as its key flags.
    void SendReleaseOutside(unsigned long button, unsigned long keys);
    // SetCapture unless the window has it; the mouse-captured flag tells whether it has.
    void TakeCapture();
    // The window's own capture given up (another window's is not the window's to end).
    void GiveUpCapture();
    // DestroyAppWindow: both owners' capture given up, and the presses held forgotten.
    void DropCapture();
    // WM_CAPTURECHANGED: a capture that the window did not give up itself was lost to the
    // system (another window took it, or it was cancelled).
    void HandleCaptureChanged(HWND newOwner);
    // A visible window left minimised is shown again in its place, without activating it
    // (it takes the focus all the same, as a window restored from its minimised state does).
    void ShowIfMinimized();
    // An [App] switch of the application's INI file sets or clears its flag (the flag's
    // state is the default).
    void ReadFlagSetting(const char* key, unsigned long flag);
    // The palette selected into the window's device context as a foreground palette and
    // realized.
    void RealizeWindowPalette(CxPalette* palette);

    CxWindowApp(const CxWindowApp&) = delete;
    CxWindowApp& operator=(const CxWindowApp&) = delete;
};

#endif
