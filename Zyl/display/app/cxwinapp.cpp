#include "cxwinapp.h"
#include "cxdbgopt.h"
#include "cxcursor.h"
#include "cxddscrn.h"
#include "cxdibscr.h"
#include "cxpal.h"
#include "cxscreen.h"
#include "cxsurf.h"
#include "zylmisc.h"

BOOL CxWindowApp::m_bClassesRegistered = FALSE;
BOOL CxWindowApp::m_bFrameCursor = FALSE;

// ---------------------------------------------------------------------------------------
// Window procedure

CxWindowApp* ZylFindWindowApp(HWND window)
{
    CxWindowApp* app = CxWindowApp::GetWindowApp();
    if (app && window && app->GetHWnd() == window)
        return app;
    return nullptr;
}

LRESULT CALLBACK ZylWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ZYL_ASSERT(window != nullptr);
    if (g_pDebugOptions && g_pDebugOptions->m_bShowMessages)
        ZYL_LOG_INFO("HWND1: " ZYL_PTRFMT ", MSG: %s (" ZYL_PTRFMT ", " ZYL_PTRFMT ")", ZYL_PTRARG(window),
                     ZylGetMessageName(msg), ZYL_PTRARG(wParam), ZYL_PTRARG(lParam));
    CxWindowApp* app = ZylFindWindowApp(window);
    if (!app)
        return DefWindowProcA(window, msg, wParam, lParam);
    // No exception may unwind through the system's frames: keep it for the caller of the
    // system function that dispatched this message.
    try {
        return app->WindowProc(msg, wParam, lParam);
    } catch (...) {
        std::exception_ptr& pending = CxWindowApp::PendingException();
        if (!pending)
            pending = std::current_exception();
        return 0;
    }
}

std::exception_ptr& CxWindowApp::PendingException()
{
    static std::exception_ptr s_pending;
    return s_pending;
}

void CxWindowApp::RethrowPendingException()
{
    std::exception_ptr& pending = PendingException();
    if (pending) {
        std::exception_ptr e = pending;
        pending = nullptr;
        std::rethrow_exception(e);
    }
}

BOOL CxWindowApp::HasPendingException() { return PendingException() ? TRUE : FALSE; }

CxWindowApp* CxWindowApp::GetWindowApp()
{
    CxApp* app = CxApp::GetApp();
    if (!app || app->GetValidObjectTag() != CxObject::VALID_TAG)
        return nullptr;
    return dynamic_cast<CxWindowApp*>(app);
}

// ---------------------------------------------------------------------------------------
// Construction

CxWindowApp::CxWindowApp()
    : CxApp(), m_pScreen(nullptr), m_pPalette(nullptr), m_cWindowRect(0, 0, 639, 479),
      m_cClientRect(0, 0, 639, 479), m_nBpp(8), m_nScreenWidth(0), m_nScreenHeight(0), m_nScreenBpp(0),
      m_lFlags(0), m_bMouseCaptured(FALSE), m_bActive(FALSE), m_bDirectDraw(FALSE), m_bQuit(FALSE),
      m_hWnd(nullptr), m_pLoopWalk(nullptr), m_lHeldButtons(0), m_lEndedButtons(0),
      m_bProgramCapture(FALSE), m_bMinimizeAsked(FALSE)
{
}

CxWindowApp::CxWindowApp(const CxAppDescription& d)
    : CxApp(CxString(d.pszTitle), CxString(d.pszIniFile)), m_pScreen(nullptr), m_pPalette(nullptr),
      m_cWindowRect(d.nLeft, d.nTop, d.nLeft + d.nWidth - 1, d.nTop + d.nHeight - 1),
      m_cClientRect(0, 0, d.nWidth - 1, d.nHeight - 1), m_nBpp(d.nBpp), m_nScreenWidth(0),
      m_nScreenHeight(0), m_nScreenBpp(0), m_lFlags(d.lFlags), m_bMouseCaptured(FALSE), m_bActive(FALSE),
      m_bDirectDraw(FALSE), m_bQuit(FALSE), m_hWnd(nullptr), m_pLoopWalk(nullptr), m_lHeldButtons(0),
      m_lEndedButtons(0), m_bProgramCapture(FALSE), m_bMinimizeAsked(FALSE)
{
}

CxWindowApp::~CxWindowApp()
{
    ZYL_ASSERT(CxObject::IsValidObject(this));
    // PostShutDown releases them; the application object releases nothing itself.
    ZYL_ASSERT(m_pScreen == nullptr);
    ZYL_ASSERT(m_pPalette == nullptr);
}

// ---------------------------------------------------------------------------------------
// Life cycle

ERROR_CODE CxWindowApp::PreInit()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    QueryDisplayCaps();
    CxApp::PreInit();
    ReadFlagSetting("CustomCursor", ZYL_APP_CUSTOMCURSOR);
    CxRect rect(m_cWindowRect.left, m_cWindowRect.top, m_cWindowRect.right, m_cWindowRect.bottom);
    CreateAppWindow(rect);
    if (!(m_lFlags & ZYL_APP_NOSHOW))
        ShowAppWindow();
    return GetErrorCode();
}

ERROR_CODE CxWindowApp::Initialize()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxApp::Initialize();
    BIT_USAGE usage = 0;
    if (m_pScreen && m_pScreen->GetSurface())
        usage = m_pScreen->GetSurface()->GetBitUsage();
    CxCursor::Initialize((m_lFlags & ZYL_APP_CUSTOMCURSOR) ? TRUE : FALSE, m_nBpp, usage);
    CxCursor::SetCursor(ZYL_CURSOR_ARROW);
    return GetErrorCode();
}

ERROR_CODE CxWindowApp::RunApp()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_LOG_INFO("CxWindowApp::RunApp()");
    CxApp::RunApp();
    ZYL_ASSERT(m_pScreen != nullptr);
    for (;;) {
        if (m_bQuit || CxError::GetErrorCount() >= ZYL_APP_LOOP_ERROR_LIMIT)
            break;
        if (ProcessMessages(1))
            break;
    }
    return GetErrorCode();
}

ERROR_CODE CxWindowApp::ShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxCursor::ShutDown();
    CxApp::ShutDown();
    return GetErrorCode();
}

ERROR_CODE CxWindowApp::PostShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    DestroyScreen();
    DestroyAppWindow();
    delete m_pPalette;
    m_pPalette = nullptr;
    CxApp::PostShutDown();
    return GetErrorCode();
}

// ---------------------------------------------------------------------------------------
// The window

ERROR_CODE CxWindowApp::QueryDisplayCaps()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylWindowDC dc(nullptr);
    if (!dc) {
        ReportError(ERR_UNKNOWN, "Call to ::GetDC(NULL) failed");
        return GetErrorCode();
    }
    m_nScreenWidth = GetDeviceCaps(dc.Get(), HORZRES);
    m_nScreenHeight = GetDeviceCaps(dc.Get(), VERTRES);
    m_nScreenBpp = GetDeviceCaps(dc.Get(), BITSPIXEL);
    return GetErrorCode();
}

void CxWindowApp::ReadFlagSetting(const char* key, unsigned long flag)
{
    long value = 0;
    ReadSetting("App", key, &value, (m_lFlags & flag) ? 1 : 0);
    if (value)
        m_lFlags |= flag;
    else
        m_lFlags &= ~flag;
}

void CxWindowApp::OuterSize(long clientWidth, long clientHeight, long& width, long& height)
{
    RECT r = {0, 0, clientWidth, clientHeight};
    if (m_hWnd) {
        DWORD style = (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE);
        DWORD exStyle = (DWORD)GetWindowLongA(m_hWnd, GWL_EXSTYLE);
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void CxWindowApp::ReadWindowRect()
{
    RECT r;
    if (m_hWnd && ::GetWindowRect(m_hWnd, &r))
        m_cWindowRect = CxRect(r.left, r.top, r.right - 1, r.bottom - 1);
}

void CxWindowApp::ReadWindowGeometry(long clientWidth, long clientHeight)
{
    ReadWindowRect();
    POINT origin = {0, 0};
    long dx = 0, dy = 0;
    if (m_hWnd && ::ClientToScreen(m_hWnd, &origin)) {
        dx = origin.x - m_cWindowRect.left;
        dy = origin.y - m_cWindowRect.top;
    }
    m_cClientRect = CxRect(dx, dy, dx + clientWidth - 1, dy + clientHeight - 1);
}

ERROR_CODE CxWindowApp::CreateAppWindow(CxRect& rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxRect requested(rect.left, rect.top, rect.right, rect.bottom);
    DestroyAppWindow();
    m_cWindowRect = requested;
    long clientWidth = requested.right - requested.left + 1;
    long clientHeight = requested.bottom - requested.top + 1;

    if (!m_pPalette) {
        m_pPalette = ZYL_NEW CxPalette;
        if (!m_pPalette)
            ReportError(ERR_UNKNOWN, "Could not allocate a new CxPalette");
        else
            m_pPalette->CreateDefault(0);
    }

    ReadFlagSetting("UseDirectDraw", ZYL_APP_DIRECTDRAW);
    ReadFlagSetting("FullScreen", ZYL_APP_FULLSCREEN);
    bool fullScreen = (m_lFlags & ZYL_APP_FULLSCREEN) && !(m_lFlags & ZYL_APP_DIRECTDRAW);
    if (fullScreen)
        m_cWindowRect = CxRect(0, 0, m_nScreenWidth - 1, m_nScreenHeight - 1);

    HINSTANCE instance = (HINSTANCE)GetInstanceHandle();
    if (!instance)
        instance = GetModuleHandleA(nullptr);
    if (!m_bClassesRegistered) {
        WNDCLASSA wc;
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC | ((m_lFlags & ZYL_APP_DBLCLKS) ? CS_DBLCLKS : 0);
        wc.lpfnWndProc = ZylWindowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, "ZYL_APP_ICON");
        wc.hCursor = nullptr;
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = "ZylWindowParent";
        RegisterClassA(&wc);
        wc.hIcon = nullptr;
        wc.lpszClassName = "ZylWindowChild";
        RegisterClassA(&wc);
        m_bClassesRegistered = TRUE;
    }

    // The outer size follows from the client size and the style, so the client area is
    // exactly the application's size. A full-screen window is a popup over the desktop.
    DWORD style = WS_POPUP;
    if (!fullScreen && (m_lFlags & ZYL_APP_FRAMED) && m_nScreenWidth > clientWidth &&
        m_nScreenHeight > clientHeight) {
        style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        if (m_lFlags & ZYL_APP_OVERLAPPED)
            style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
        RECT r = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&r, style, FALSE, 0);
        m_cWindowRect = CxRect(m_cWindowRect.left, m_cWindowRect.top,
                               m_cWindowRect.left + (r.right - r.left) - 1,
                               m_cWindowRect.top + (r.bottom - r.top) - 1);
    }
    if (m_lFlags & ZYL_APP_CENTERED) {
        long w = m_cWindowRect.right - m_cWindowRect.left + 1;
        long h = m_cWindowRect.bottom - m_cWindowRect.top + 1;
        long left = (m_nScreenWidth - w) / 2, top = (m_nScreenHeight - h) / 2;
        m_cWindowRect = CxRect(left, top, left + w - 1, top + h - 1);
    }

    ZYL_ASSERT(m_hWnd == nullptr);
    const char* title = GetAppName();
    HWND window = CreateWindowExA(0, "ZylWindowParent", title ? title : "", style, m_cWindowRect.left,
                                  m_cWindowRect.top, m_cWindowRect.right - m_cWindowRect.left + 1,
                                  m_cWindowRect.bottom - m_cWindowRect.top + 1, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) {
        ReportError(ERR_UNKNOWN, "Unable to CreateWindow(%s)", title ? title : "");
        return GetErrorCode();
    }
    m_hWnd = window;
    RethrowPendingException();

    // A framed window whose client area came out of another size is corrected once.
    if (!fullScreen) {
        RECT client;
        if (::GetClientRect(m_hWnd, &client) &&
            (client.right - client.left != clientWidth || client.bottom - client.top != clientHeight)) {
            RECT outer;
            ::GetWindowRect(m_hWnd, &outer);
            SetWindowPos(m_hWnd, nullptr, 0, 0,
                         (outer.right - outer.left) + clientWidth - (client.right - client.left),
                         (outer.bottom - outer.top) + clientHeight - (client.bottom - client.top),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RethrowPendingException();
        }
    }
    if (!ErrorOccurred())
        ReadWindowGeometry(clientWidth, clientHeight);
    else
        ReadWindowRect();

    // The palette goes into the window's own device context at once, so that the first
    // screen section already takes its colours from it.
    RealizeWindowPalette(m_pPalette);
    return GetErrorCode();
}

void CxWindowApp::DestroyAppWindow()
{
    ZYL_VALIDATE_VOID();
    DropCapture();
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        RethrowPendingException();
    }
}

ERROR_CODE CxWindowApp::ShowAppWindow()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    if (m_hWnd) {
        ShowWindow(m_hWnd, SW_SHOWNORMAL);
        RethrowPendingException();
        OnShowHook();
    }
    return GetErrorCode();
}

ERROR_CODE CxWindowApp::HideAppWindow()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    if (m_hWnd) {
        ShowWindow(m_hWnd, SW_HIDE);
        RethrowPendingException();
        OnHideHook();
    }
    return GetErrorCode();
}

void CxWindowApp::OnShowHook() { ZYL_VALIDATE_VOID(); }

void CxWindowApp::OnHideHook() { ZYL_VALIDATE_VOID(); }

void CxWindowApp::CenterWindow()
{
    ZYL_VALIDATE_VOID();
    MoveTo((m_nScreenWidth - GetWidth()) / 2, (m_nScreenHeight - GetHeight()) / 2);
}

void CxWindowApp::MoveTo(long x, long y)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(m_hWnd != nullptr))
        return;
    long clientWidth = GetWidth(), clientHeight = GetHeight();
    long width = 0, height = 0;
    OuterSize(clientWidth, clientHeight, width, height);
    MoveWindow(m_hWnd, x, y, width, height, TRUE);
    RethrowPendingException();
    ReadWindowGeometry(clientWidth, clientHeight);
}

void CxWindowApp::SetWindowRect(const CxRect& rect, long bpp)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(m_hWnd != nullptr))
        return;
    long clientWidth = rect.right - rect.left + 1, clientHeight = rect.bottom - rect.top + 1;
    long width = 0, height = 0;
    OuterSize(clientWidth, clientHeight, width, height);
    MoveWindow(m_hWnd, rect.left, rect.top, width, height, TRUE);
    RethrowPendingException();
    ReadWindowGeometry(clientWidth, clientHeight);
}

void CxWindowApp::Quit()
{
    ZYL_VALIDATE_VOID();
    m_bQuit = TRUE;
    PostQuitMessage(0);
}

CxRect& CxWindowApp::GetWindowRect() { return m_cWindowRect; }

CxRect& CxWindowApp::GetClientRect() { return m_cClientRect; }

long CxWindowApp::GetWidth()
{
    ZYL_VALIDATE_RET(0);
    return m_cClientRect.right - m_cClientRect.left + 1;
}

long CxWindowApp::GetHeight()
{
    ZYL_VALIDATE_RET(0);
    return m_cClientRect.bottom - m_cClientRect.top + 1;
}

long CxWindowApp::GetBitDepth()
{
    ZYL_VALIDATE_RET(0);
    return m_nBpp;
}

long CxWindowApp::GetScreenWidth()
{
    ZYL_VALIDATE_RET(0);
    return m_nScreenWidth;
}

long CxWindowApp::GetScreenHeight()
{
    ZYL_VALIDATE_RET(0);
    return m_nScreenHeight;
}

long CxWindowApp::GetScreenBitsPixel()
{
    ZYL_VALIDATE_RET(0);
    return m_nScreenBpp;
}

void CxWindowApp::SetScreen(CxScreenSurface* screen)
{
    ZYL_VALIDATE_VOID();
    m_pScreen = screen;
}

CxScreenSurface* CxWindowApp::GetScreen()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pScreen;
}

CxPalette* CxWindowApp::GetPalette()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pPalette;
}

void CxWindowApp::SetPalette(CxPalette* palette)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(m_hWnd != nullptr))
        return;
    if (!palette)
        return;
    if (!ZYL_CHECK(CxObject::IsValidObject(palette)))
        return;
    if (m_pPalette && m_pPalette != palette)
        delete m_pPalette;
    m_pPalette = palette;
    if (m_pScreen)
        m_pScreen->SetPalette(palette);
    RealizeWindowPalette(palette);
}

void CxWindowApp::RealizeWindowPalette(CxPalette* palette)
{
    if (!palette || !palette->GetHPalette() || !m_hWnd)
        return;
    ZylWindowDC dc(m_hWnd);
    if (dc) {
        SelectPalette(dc.Get(), palette->GetHPalette(), FALSE);
        RealizePalette(dc.Get());
    }
}

ERROR_CODE CxWindowApp::FlipScreen()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pScreen)
        m_pScreen->UpdateCursor();
    return GetErrorCode();
}

LRESULT CxWindowApp::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    ZYL_VALIDATE_RET(0);
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// The main loop

int CxWindowApp::ProcessMessages(unsigned long arg)
{
    ZYL_VALIDATE_RET(0);
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return 1;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        RethrowPendingException();
    }

    // The walk keeps its next entry where a removal can see it, also when a callback runs
    // a loop of its own.
    struct WalkScope {
        CxWindowApp* pApp;
        LoopWalk cWalk;
        bool bActive;
        void End()
        {
            if (bActive)
                pApp->m_pLoopWalk = cWalk.pOuter;
            bActive = false;
        }
        ~WalkScope() { End(); }
    } scope{this, {m_cLoopCallbacks.GetHead(), m_pLoopWalk}, true};
    m_pLoopWalk = &scope.cWalk;
    while (scope.cWalk.pNext) {
        CxListNode<ZYLLOOPCALLBACK>* node = scope.cWalk.pNext;
        scope.cWalk.pNext = node->GetNext();
        ZYLLOOPCALLBACK callback = node->GetData();
        if (callback)
            callback();
    }
    scope.End();

    Update(arg);
    return 0;
}

void CxWindowApp::AddLoopCallback(ZYLLOOPCALLBACK callback)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(callback != nullptr))
        return;
    if (m_cLoopCallbacks.Find(callback))
        return;
    if (!m_cLoopCallbacks.AddToTail(callback))
        ReportError(ERR_MEMORY, "Could not add a loop callback");
}

void CxWindowApp::RemoveLoopCallback(ZYLLOOPCALLBACK callback)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(callback != nullptr))
        return;
    CxListNode<ZYLLOOPCALLBACK>* node = m_cLoopCallbacks.Find(callback);
    if (!node)
        return;
    for (LoopWalk* walk = m_pLoopWalk; walk; walk = walk->pOuter)
        if (walk->pNext == node)
            walk->pNext = node->GetNext();
    m_cLoopCallbacks.Remove(node);
}

void CxWindowApp::AddTimerProc(ZYLWINDOWTIMERPROC proc)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(proc != nullptr))
        return;
    if (!m_cTimerProcs.Find(proc) && !m_cTimerProcs.AddToTail(proc))
        ReportError(ERR_MEMORY, "Could not add a timer procedure");
}

void CxWindowApp::RemoveTimerProc(ZYLWINDOWTIMERPROC proc)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(proc != nullptr))
        return;
    m_cTimerProcs.RemoveItem(proc);
}

void CxWindowApp::Update(unsigned long arg) { ZYL_VALIDATE_VOID(); }

// ---------------------------------------------------------------------------------------
// The screen

ERROR_CODE CxWindowApp::CreateScreen(long width, long height, long bpp)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (ErrorOccurred())
        return GetErrorCode();
    DestroyScreen();
    ZYL_ASSERT(m_pScreen == nullptr);

    // The one place where the DirectDraw screen or the DIB screen is chosen.
    if (m_lFlags & ZYL_APP_DIRECTDRAW) {
        CxDDScreen* dd = ZYL_NEW CxDDScreen;
        if (!dd) {
            ReportError(ERR_MEMORY, "Could not create a CxScreenSurface");
        } else {
            m_pScreen = dd;
            dd->SetAppFlags(m_lFlags);
            ZYL_SCREEN_INIT init = {m_hWnd, width, height, bpp};
            if (m_pScreen->Init((uintptr_t)&init) == ERR_NONE) {
                if (m_pPalette)
                    m_pScreen->SetPalette(m_pPalette);
                CxDrawSurface* surface = m_pScreen->GetSurface();
                if (surface)
                    surface->Create(width, height, bpp, -1);
                if (surface && !surface->ErrorOccurred())
                    m_bDirectDraw = TRUE;
                else
                    DestroyScreen();
            } else {
                DestroyScreen();
            }
        }
    }

    if (!m_pScreen) {
        CxDibScreen* dib = ZYL_NEW CxDibScreen;
        if (!dib) {
            ReportError(ERR_MEMORY, "Could not create a CxScreenSurface");
        } else {
            m_pScreen = dib;
            m_pScreen->Init((uintptr_t)m_hWnd);
            if (m_pPalette)
                m_pScreen->SetPalette(m_pPalette);
            if (m_pScreen->GetSurface())
                m_pScreen->GetSurface()->Create(width, height, bpp, -1);
        }
    }

    if (m_pScreen) {
        CxDrawSurface* surface = m_pScreen->GetSurface();
        if (surface)
            surface->FillRect(nullptr, 0);
        m_pScreen->Update(nullptr);
    }
    return GetErrorCode();
}

void CxWindowApp::DestroyScreen()
{
    ZYL_VALIDATE_VOID();
    if (m_pScreen) {
        CxScreenSurface* screen = m_pScreen;
        m_pScreen = nullptr;
        screen->Close();
        delete screen;
    }
}

void CxWindowApp::OnActivateApp(int active)
{
    ZYL_VALIDATE_VOID();
    m_bActive = active ? TRUE : FALSE;
    if (!active) {
        if (m_bDirectDraw) {
            DestroyScreen();
            // The DirectDraw screen asks DirectDraw to leave its window alone, yet a
            // DirectDraw may minimise it all the same when the application goes to the
            // background (Wine's does). Minimised, the window takes no click, key or focus,
            // and without a window manager nothing ever restores it: the program could only
            // be killed. It goes back to its place. Shown again from its minimised state, a
            // window takes the focus, so the application comes back to the foreground at once
            // and that activation builds the screen again (under X without a window manager,
            // where the X focus given back to a window activates nothing, this is what keeps
            // the program reachable). A minimise the user asked for stays.
            if (!m_bMinimizeAsked)
                ShowIfMinimized();
        }
        return;
    }
    m_bMinimizeAsked = FALSE;
    // A window still minimised (the user's own minimise) comes back without taking the
    // activation again: this is the activation.
    ShowIfMinimized();
    if (!m_pScreen)
        CreateScreen(GetWidth(), GetHeight(), m_nBpp);
}

void CxWindowApp::ShowIfMinimized()
{
    // A hidden window stays hidden.
    if (m_hWnd && IsWindowVisible(m_hWnd) && IsIconic(m_hWnd)) {
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        RethrowPendingException();
    }
}

// ---------------------------------------------------------------------------------------
// Messages

namespace {

// The paint begun on the application's window, ended on every way out of the paint handler
// (the handler may throw); a window destroyed during the paint is not ended.
class PaintGuard {
public:
    explicit PaintGuard(HWND& window) : m_rWindow(window) { BeginPaint(window, &m_ps); }
    ~PaintGuard()
    {
        if (m_rWindow)
            EndPaint(m_rWindow, &m_ps);
    }
    const RECT& Area() const { return m_ps.rcPaint; }

private:
    HWND& m_rWindow;
    PAINTSTRUCT m_ps;
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;
};

} // namespace

LRESULT CxWindowApp::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    ZYL_VALIDATE_RET(0);
    switch (msg) {
    case WM_MOVE:
        OnMove(CxPoint((long)(short)LOWORD(lParam), (long)(short)HIWORD(lParam)));
        break;
    case WM_SIZE:
        if (LOWORD(lParam) && HIWORD(lParam))
            OnSize(CxSize((long)LOWORD(lParam), (long)HIWORD(lParam)));
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE)
            OnActivate();
        else
            OnDeactivate();
        break;
    case WM_PAINT: HandlePaint(); break;
    case WM_CLOSE: OnClose(); break;
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATEAPP: OnActivateApp((int)wParam); break;
    case WM_SYSCOMMAND:
        // The system's own handling minimises the window: the user asked for it.
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            m_bMinimizeAsked = TRUE;
        return DefWindowProc(msg, wParam, lParam);
    case WM_SETCURSOR: return 1;
    case WM_NCACTIVATE:
        // A DirectDraw screen keeps its window's frame active.
        return wParam == 0 && m_bDirectDraw && CxDDScreen::GetDirectDraw() ? 0 : 1;
    case WM_NCMOUSEMOVE: HandleFrameMouseMove(); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: HandleKey(msg, wParam, lParam); break;
    case WM_COMMAND: OnCommand(wParam, lParam); break;
    case WM_TIMER: HandleTimer(wParam, lParam); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: HandleMouse(msg, wParam, lParam); break;
    case WM_CAPTURECHANGED: HandleCaptureChanged((HWND)lParam); break;
    case WM_USER: OnUserMessage(wParam, lParam); break;
    case MM_MCINOTIFY: OnMCINotify(wParam, lParam); break;
    default: return DefWindowProc(msg, wParam, lParam);
    }
    return 0;
}

void CxWindowApp::HandlePaint()
{
    if (!ZYL_CHECK(m_hWnd != nullptr))
        return;
    PaintGuard paint(m_hWnd);
    const RECT& area = paint.Area();
    if (area.right > area.left && area.bottom > area.top)
        OnPaint(CxRect(area.left, area.top, area.right - 1, area.bottom - 1));
}

void CxWindowApp::HandleFrameMouseMove()
{
    // Over the frame the system arrow stands in for the software cursor.
    if (CxCursor::IsShown()) {
        CxCursor::Hide();
        ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        ZylShowCursor();
        m_bFrameCursor = TRUE;
    }
}

void CxWindowApp::HandleKey(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const long repeat = (long)LOWORD(lParam);
    const unsigned long high = (unsigned long)HIWORD(lParam);
    const bool character = msg == WM_CHAR || msg == WM_SYSCHAR;
    const long key = character ? ZylTranslateChar(wParam, repeat, high) : ZylTranslateKey(wParam, repeat, high);
    if (!key)
        return;
    if (msg == WM_KEYUP || msg == WM_SYSKEYUP)
        OnKeyUp(key, repeat);
    else
        OnKeyDown(key, repeat);
}

void CxWindowApp::HandleTimer(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0) {
        OnTimer((long)wParam);
        return;
    }
    // Only a procedure this application registered is ever called; an address that came
    // with the message from anywhere else is ignored.
    ZYLWINDOWTIMERPROC proc = reinterpret_cast<ZYLWINDOWTIMERPROC>(lParam);
    if (m_cTimerProcs.Find(proc))
        proc((long)wParam, this);
}

void CxWindowApp::HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const unsigned long keys = (unsigned long)wParam;
    const CxPoint point((long)(short)LOWORD(lParam), (long)(short)HIWORD(lParam));
    const bool rightIsLeft = (m_lFlags & ZYL_APP_RIGHTISLEFT) != 0;
    switch (msg) {
    case WM_MOUSEMOVE:
        // Back from the frame: the software cursor again.
        if (m_bFrameCursor) {
            if (CxCursor::IsHidden()) {
                ZylHideCursor();
                CxCursor::Show();
            }
            m_bFrameCursor = FALSE;
        }
        // A held button that the move shows up was released without its message reaching
        // the window (taken from the queue unseen): it ends before the move, or the capture
        // would outlast it.
        if (m_lHeldButtons & ~keys & (MK_LBUTTON | MK_RBUTTON))
            ReleaseOutside(m_lHeldButtons & ~keys);
        OnMouseMove(keys, point);
        break;
    // A press takes the capture before its handler runs, and its release gives it up before
    // its own handler runs: a handler that runs a modal loop (a press that opens a menu, a
    // click that opens a dialog) finds the mouse captured exactly while the button is down.
    case WM_LBUTTONDOWN:
        HoldButton(MK_LBUTTON);
        OnLButtonDown(keys, point);
        break;
    case WM_LBUTTONUP:
        LetGoButton(MK_LBUTTON);
        OnLButtonUp(keys, point);
        break;
    case WM_LBUTTONDBLCLK:
        HoldButton(MK_LBUTTON);
        OnLButtonDblClk(keys, point);
        break;
    case WM_RBUTTONDOWN:
        HoldButton(MK_RBUTTON);
        rightIsLeft ? OnLButtonDown(keys, point) : OnRButtonDown(keys, point);
        break;
    case WM_RBUTTONUP:
        LetGoButton(MK_RBUTTON);
        rightIsLeft ? OnLButtonUp(keys, point) : OnRButtonUp(keys, point);
        break;
    case WM_RBUTTONDBLCLK:
        HoldButton(MK_RBUTTON);
        rightIsLeft ? OnLButtonDblClk(keys, point) : OnRButtonDblClk(keys, point);
        break;
    }
}

namespace {

// The buttons whose presses the window follows, in the order their presses are ended.
const unsigned long kPressButtons[] = {MK_LBUTTON, MK_RBUTTON};

} // namespace

void CxWindowApp::HoldButton(unsigned long button)
{
    m_lHeldButtons |= button;
    m_lEndedButtons &= ~button;
    TakeCapture();
}

void CxWindowApp::LetGoButton(unsigned long button)
{
    m_lHeldButtons &= ~button;
    m_lEndedButtons &= ~button;
    if (!m_lHeldButtons && !m_bProgramCapture && m_bMouseCaptured)
        GiveUpCapture();
}

void CxWindowApp::SendReleaseOutside(unsigned long button, unsigned long keys)
{
    const CxPoint outside(ZYL_OUTSIDE_COORD, ZYL_OUTSIDE_COORD);
    if (button == MK_LBUTTON || (m_lFlags & ZYL_APP_RIGHTISLEFT))
        OnLButtonUp(keys, outside);
    else
        OnRButtonUp(keys, outside);
}

void CxWindowApp::ReleaseOutside(unsigned long buttons)
{
    // Each release goes the way of a real one, with the buttons still held as its key
    // flags. The held buttons are read again for each: the first release's handler may
    // have ended the other press.
    for (unsigned long button : kPressButtons) {
        if (!(buttons & m_lHeldButtons & button))
            continue;
        const bool endedBefore = (m_lEndedButtons & button) != 0;
        LetGoButton(button);
        if (!endedBefore)
            SendReleaseOutside(button, m_lHeldButtons);
    }
}

void CxWindowApp::EndHeldPresses()
{
    ZYL_VALIDATE_VOID();
    // Each press is marked before its release is sent: a handler that starts another such
    // loop finds it ended and ends only the presses still open.
    for (unsigned long button : kPressButtons) {
        if (!(m_lHeldButtons & ~m_lEndedButtons & button))
            continue;
        m_lEndedButtons |= button;
        SendReleaseOutside(button, m_lHeldButtons & ~button);
    }
}

void CxWindowApp::HandleCaptureChanged(HWND newOwner)
{
    if (!m_bMouseCaptured || (m_hWnd && newOwner == m_hWnd))
        return;
    // The capture is gone already, the program's own with it: the releases must not give it
    // up once more (that would take it from the window that has it now).
    m_bMouseCaptured = FALSE;
    m_bProgramCapture = FALSE;
    ReleaseOutside(m_lHeldButtons);
}

void CxWindowApp::OnKeyDown(long key, long repeat) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnKeyUp(long key, long repeat) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnTimer(long id) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnMouseMove(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnLButtonDown(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnLButtonUp(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnLButtonDblClk(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnRButtonDown(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnRButtonUp(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnRButtonDblClk(unsigned long keys, const CxPoint& point) { ZYL_VALIDATE_VOID(); }

void CxWindowApp::OnMove(const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    ReadWindowRect();
}

void CxWindowApp::OnSize(const CxSize& size)
{
    ZYL_VALIDATE_VOID();
    ReadWindowRect();
    // A full-screen window covers the desktop while its screen keeps the application's
    // size at the window's corner, and a DirectDraw screen is a display mode of the
    // application's size, made again at that size whatever was done to the window in the
    // meantime (a mode of the window's size may not exist): in neither case are the
    // window's sizes the application's.
    if (((m_lFlags & ZYL_APP_FULLSCREEN) && !(m_lFlags & ZYL_APP_DIRECTDRAW)) || m_bDirectDraw)
        return;
    RECT client;
    if (m_hWnd && ::GetClientRect(m_hWnd, &client))
        m_cClientRect = CxRect(m_cClientRect.left, m_cClientRect.top,
                               m_cClientRect.left + (client.right - client.left) - 1,
                               m_cClientRect.top + (client.bottom - client.top) - 1);
}

void CxWindowApp::OnPaint(const CxRect& rect) { ZYL_VALIDATE_VOID(); }

void CxWindowApp::OnClose()
{
    ZYL_VALIDATE_VOID();
    Quit();
}

void CxWindowApp::OnCommand(WPARAM wParam, LPARAM lParam) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnUserMessage(WPARAM wParam, LPARAM lParam) { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnActivate() { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnDeactivate() { ZYL_VALIDATE_VOID(); }
void CxWindowApp::OnMCINotify(WPARAM wParam, LPARAM lParam) { ZYL_VALIDATE_VOID(); }

// ---------------------------------------------------------------------------------------
// Thin helpers

void CxWindowApp::CaptureMouse()
{
    ZYL_VALIDATE_VOID();
    if (!m_hWnd)
        return;
    TakeCapture();
    m_bProgramCapture = m_bMouseCaptured;
}

void CxWindowApp::ReleaseMouse()
{
    ZYL_VALIDATE_VOID();
    m_bProgramCapture = FALSE;
    // The presses held keep the capture they took: their button-ups still reach the window
    // wherever they are made, and the last of them gives it up.
    if (!m_lHeldButtons)
        GiveUpCapture();
}

void CxWindowApp::DropCapture()
{
    // The window goes: its presses with it, with nothing released for them.
    m_bProgramCapture = FALSE;
    m_lHeldButtons = 0;
    m_lEndedButtons = 0;
    GiveUpCapture();
}

void CxWindowApp::TakeCapture()
{
    if (!m_hWnd)
        return;
    if (::GetCapture() != m_hWnd)
        SetCapture(m_hWnd);
    m_bMouseCaptured = ::GetCapture() == m_hWnd;
}

void CxWindowApp::GiveUpCapture()
{
    BOOL captured = m_bMouseCaptured;
    // Cleared first: the WM_CAPTURECHANGED that ReleaseCapture sends is no capture lost.
    m_bMouseCaptured = FALSE;
    if (captured && m_hWnd && ::GetCapture() == m_hWnd) {
        ReleaseCapture();
        RethrowPendingException();
    }
}

void CxWindowApp::ScreenToClient(CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    POINT p = {point.x, point.y};
    if (m_hWnd && ::ScreenToClient(m_hWnd, &p)) {
        point.x = p.x;
        point.y = p.y;
    }
}

void CxWindowApp::ClientToScreen(CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    POINT p = {point.x, point.y};
    if (m_hWnd && ::ClientToScreen(m_hWnd, &p)) {
        point.x = p.x;
        point.y = p.y;
    }
}

void CxWindowApp::FlushPaintMessages()
{
    ZYL_VALIDATE_VOID();
    if (!m_hWnd)
        return;
    // The library's one pump (it ends however many messages keep coming); a button-up
    // dropped here still ends its press: the capture must not outlast it.
    ZylPumpMessages(m_hWnd, [](const MSG& msg, void* app) {
        if (msg.message == WM_LBUTTONUP)
            static_cast<CxWindowApp*>(app)->ReleaseOutside(MK_LBUTTON);
        else if (msg.message == WM_RBUTTONUP)
            static_cast<CxWindowApp*>(app)->ReleaseOutside(MK_RBUTTON);
    }, this);
}

void CxWindowApp::ValidateRect(const CxRect* rect)
{
    ZYL_VALIDATE_VOID();
    if (!m_hWnd)
        return;
    if (rect) {
        RECT r = {rect->left, rect->top, rect->right + 1, rect->bottom + 1};
        ::ValidateRect(m_hWnd, &r);
    } else {
        ::ValidateRect(m_hWnd, nullptr);
    }
}

void CxWindowApp::InvalidateRect(const CxRect* rect)
{
    ZYL_VALIDATE_VOID();
    if (!m_hWnd)
        return;
    if (rect) {
        RECT r = {rect->left, rect->top, rect->right + 1, rect->bottom + 1};
        ::InvalidateRect(m_hWnd, &r, FALSE);
    } else {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

BOOL CxWindowApp::IsVisible()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_hWnd ? IsWindowVisible(m_hWnd) : FALSE;
}

BOOL CxWindowApp::IsEnabled()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_hWnd ? IsWindowEnabled(m_hWnd) : FALSE;
}

BOOL CxWindowApp::HasWindow()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_hWnd != nullptr;
}

HDC CxWindowApp::GetDC()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_hWnd ? ::GetDC(m_hWnd) : nullptr;
}

void CxWindowApp::ReleaseDC(HDC dc)
{
    ZYL_VALIDATE_VOID();
    if (m_hWnd && dc)
        ::ReleaseDC(m_hWnd, dc);
}

void CxWindowApp::SetFocus()
{
    ZYL_VALIDATE_VOID();
    if (m_hWnd) {
        ::SetFocus(m_hWnd);
        RethrowPendingException();
    }
}

void CxWindowApp::UpdateWindow()
{
    ZYL_VALIDATE_VOID();
    if (m_hWnd) {
        ::UpdateWindow(m_hWnd);
        RethrowPendingException();
    }
}

BOOL CxWindowApp::IsActive()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_bActive;
}

HWND CxWindowApp::GetHWnd()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_hWnd;
}

unsigned long CxWindowApp::GetFlags()
{
    ZYL_VALIDATE_RET(0);
    return m_lFlags;
}
