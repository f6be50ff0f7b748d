#include "cxddscrn.h"
#include "cxpal.h"
#include "cxoption.h"
#include "cxlist.h"
#include "zylmisc.h"

#include <cstring>

namespace {

// The cursor rectangle last shown on the primary surface (empty: none is shown there), and
// the tick's scratch rectangle: the cursor thread makes no rectangle of its own.
CxRect s_cLastCursor;
CxRect s_cTickRect;
long s_nPresentCount = 0;

// Application flag: software cursor.
const unsigned long kAppSoftwareCursor = 0x2;
// Exclusive full screen; the window is left as it is; the cursor thread calls DirectDraw
// too; DirectDraw may set up the FPU once.
const DWORD kCooperativeLevel =
    DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE | DDSCL_MULTITHREADED | DDSCL_FPUSETUP;
const unsigned long kCursorThreadStack = 2048;
const DWORD kCursorTickMs = 40;

// Only the system directory's copy of ddraw.dll is loaded.
CxDDScreen::LIBRARYLOADER s_pLoader = ZylLoadSystemLibrary;

inline bool Empty(const CxRect& r) { return r.right < r.left || r.bottom < r.top; }

// Field by field, without the checks of CxRect's own operations (the cursor thread comes
// here).
inline void SetEmpty(CxRect& r)
{
    r.left = 0;
    r.top = 0;
    r.right = -1;
    r.bottom = -1;
}

inline bool SameRect(const CxRect& a, const CxRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct EnumContext {
    ZYLENUMMODESPROC pCallback;
    uintptr_t nValue;
};

typedef HRESULT(WINAPI* DIRECTDRAWCREATE)(GUID*, IDirectDraw**, IUnknown*);

// Looks for one display mode among those DirectDraw offers.
struct ModeSearch {
    DWORD nWidth, nHeight, nBpp;
    bool bFound;
};

HRESULT CALLBACK FindModeProc(DDSURFACEDESC2* desc, void* context)
{
    ModeSearch* search = (ModeSearch*)context;
    if (desc && desc->dwWidth == search->nWidth && desc->dwHeight == search->nHeight &&
        desc->ddpfPixelFormat.dwRGBBitCount == search->nBpp) {
        search->bFound = true;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

} // namespace

int ZylCountMaskBits(unsigned long mask)
{
    int n = 0;
    for (int i = 0; i < 32; ++i)
        if (mask & (1UL << i))
            ++n;
    return n;
}

BIT_USAGE ZylBitUsageFromWidths(int red, int green, int blue)
{
    if (red == 5 && green == 5 && blue == 5)
        return BITUSAGE_555;
    if (red == 5 && green == 6 && blue == 5)
        return BITUSAGE_565;
    if (red == 6 && green == 5 && blue == 5)
        return BITUSAGE_655;
    if (red == 5 && green == 5 && blue == 6)
        return BITUSAGE_556;
    if (red == 8 && green == 8 && blue == 8)
        return BITUSAGE_888;
    return 0;
}

int ZylCursorThreadProc(uintptr_t value)
{
    CxDDScreen* screen = (CxDDScreen*)value;
    if (screen)
        screen->UpdateCursor();
    Sleep(kCursorTickMs);
    return 0;
}

HRESULT CALLBACK ZylEnumSurfacesProc(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc, void* context)
{
    if (context)
        *(IDirectDrawSurface4**)context = surface;
    return DDENUMRET_CANCEL;
}

HRESULT CALLBACK ZylEnumModesProc(DDSURFACEDESC2* desc, void* context)
{
    EnumContext* ctx = (EnumContext*)context;
    if (!ctx || !ctx->pCallback || !desc)
        return DDENUMRET_OK;
    ZYL_DISPLAY_MODE mode;
    mode.nReserved0 = 0;
    mode.nWidth = (long)desc->dwWidth;
    mode.nHeight = (long)desc->dwHeight;
    mode.nBpp = (long)desc->ddpfPixelFormat.dwRGBBitCount;
    mode.nRefreshRate = (long)desc->dwRefreshRate;
    mode.nReserved1 = 0;
    // From the channel masks, for every mode: one without masks (palettized) matches none.
    BIT_USAGE code = ZylBitUsageFromWidths(ZylCountMaskBits(desc->ddpfPixelFormat.dwRBitMask),
                                           ZylCountMaskBits(desc->ddpfPixelFormat.dwGBitMask),
                                           ZylCountMaskBits(desc->ddpfPixelFormat.dwBBitMask));
    if (!code)
        ZYL_LOG_WARNING("Unknown bit usage for Display mode");
    mode.nBitUsage = code;
    return ctx->pCallback(&mode, ctx->nValue) ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

// ---------------------------------------------------------------------------------------
// CxDDScreen

CxDDScreen::CxDDScreen()
    : m_pPrimary(nullptr), m_pPrimaryPalette(nullptr), m_hLibrary(nullptr), m_cMutex("Zyl_DDCursor", FALSE),
      m_lAppFlags(0), m_nModeBpp(0), m_hWindow(nullptr), m_cWindowRect(), m_bWindowTopmost(FALSE),
      m_lFrameLost(0)
{
}

CxDDScreen::~CxDDScreen()
{
    if (!ZYL_CHECK(CxObject::IsValidObject(this)))
        return;
    Close();
    // The back surface goes while this object's Free (which stops the thread) is the one
    // the cache reaches.
    Release();
}

const CxRect& CxDDScreen::GetLastCursorRect() { return s_cLastCursor; }

void CxDDScreen::ResetCursorState() { s_cLastCursor = CxRect(); }

long CxDDScreen::GetPresentCount() { return s_nPresentCount; }

CxDDScreen::LIBRARYLOADER CxDDScreen::SetLibraryLoader(LIBRARYLOADER loader)
{
    LIBRARYLOADER previous = s_pLoader;
    s_pLoader = loader ? loader : ZylLoadSystemLibrary;
    return previous;
}

void CxDDScreen::SetAppFlags(unsigned long appFlags)
{
    ZYL_VALIDATE_VOID();
    m_lAppFlags = appFlags;
}

BOOL CxDDScreen::IsCursorThreadRunning()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_cThread.GetState() == CxThread::STATE_RUNNING && m_cThread.GetThreadID() != 0;
}

CxDrawSurface* CxDDScreen::GetSurface()
{
    ZYL_VALIDATE_RET(nullptr);
    return static_cast<CxDDSurface*>(this);
}

ERROR_CODE CxDDScreen::Init(uintptr_t param)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    const ZYL_SCREEN_INIT* init = (const ZYL_SCREEN_INIT*)param;
    if (!ZYL_CHECK(init != nullptr))
        return ERR_INVARG;
    SetInitInfo((uintptr_t)init->hWnd);
    if (ErrorOccurred())
        return m_errCode;
    if (!ZYL_CHECK(!m_hLibrary && !s_pDirectDraw && !m_pPrimary))
        return ERR_ASSERT;
    m_nModeBpp = init->nBpp;

    m_hLibrary = s_pLoader("ddraw.dll");
    if (!m_hLibrary) {
        ReportError(ERR_FFIND, "Unable to load DDRAW.DLL");
        return m_errCode;
    }
    DIRECTDRAWCREATE create = (DIRECTDRAWCREATE)(void*)GetProcAddress(m_hLibrary, "DirectDrawCreate");
    if (!create) {
        ReportError(ERR_UNKNOWN, "Unable to find entry point for DirectDrawCreate().");
        return m_errCode;
    }
    ZylComRef<IDirectDraw> first;
    HRESULT hr = create(nullptr, &first, nullptr);
    if (FAILED(hr) || !first.Get()) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "DirectDrawCreate() failed.");
        return m_errCode;
    }
    IDirectDraw4* dd = nullptr;
    hr = first->QueryInterface(IID_IDirectDraw4, (void**)&dd);
    if (FAILED(hr) || !dd) {
        ReportError(ERR_UNKNOWN, "Couldn't query for DirectDraw4");
        return m_errCode;
    }
    s_pDirectDraw = dd;

    DDCAPS caps;
    std::memset(&caps, 0, sizeof(caps));
    caps.dwSize = sizeof(caps);
    s_pDirectDraw->GetCaps(&caps, nullptr);

    HWND window = init->hWnd;
    if (!ZYL_CHECK(window != nullptr))
        return ERR_INVARG;
    // A mode that DirectDraw does not offer would only fail after the window has been given
    // to the exclusive level, which some systems cannot wholly take back (Wine keeps its
    // drawing surface over the client area): such a mode fails here, the window untouched.
    ModeSearch search = {(DWORD)init->nWidth, (DWORD)init->nHeight, (DWORD)init->nBpp, false};
    if (SUCCEEDED(s_pDirectDraw->EnumDisplayModes(0, nullptr, &search, FindModeProc)) && !search.bFound) {
        ZYL_LOG_WARNING("No display mode %ldx%ldx%ld", init->nWidth, init->nHeight, init->nBpp);
        ReportError(ERR_UNKNOWN, "SetDisplayMode() failed");
        return m_errCode;
    }
    // From here on the window is changed: Close gives it back as it is now, so that a
    // screen that fails on the way (a display mode the system refuses) leaves a window the
    // DIB screen can use.
    if (::GetWindowRect(window, &m_cWindowRect)) {
        m_hWindow = window;
        m_bWindowTopmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? TRUE : FALSE;
    }
    SetWindowPos(window, HWND_TOPMOST, 0, 0, init->nWidth, init->nHeight, 0);

    hr = s_pDirectDraw->SetCooperativeLevel(window, kCooperativeLevel);
    if (FAILED(hr)) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "Unable to obtain EXCLUSIVE mode via SetCooperativeLevel().");
        return m_errCode;
    }
    ZYL_LOG_INFO("Switching to %ldx%ldx%ld", init->nWidth, init->nHeight, init->nBpp);
    hr = s_pDirectDraw->SetDisplayMode((DWORD)init->nWidth, (DWORD)init->nHeight, (DWORD)init->nBpp, 0, 0);
    if (FAILED(hr)) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "SetDisplayMode() failed");
        return m_errCode;
    }

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    hr = s_pDirectDraw->CreateSurface(&desc, &m_pPrimary, nullptr);
    if (FAILED(hr) || !m_pPrimary) {
        m_pPrimary = nullptr;
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "Unable to create primary DirectDraw Surface");
        return m_errCode;
    }

    if (init->nBpp > 8) {
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_PIXELFORMAT;
        if (SUCCEEDED(m_pPrimary->GetSurfaceDesc(&desc))) {
            int r = ZylCountMaskBits(desc.ddpfPixelFormat.dwRBitMask);
            int g = ZylCountMaskBits(desc.ddpfPixelFormat.dwGBitMask);
            int b = ZylCountMaskBits(desc.ddpfPixelFormat.dwBBitMask);
            m_nRedBits = (unsigned char)r;
            m_nGreenBits = (unsigned char)g;
            m_nBlueBits = (unsigned char)b;
            ZYL_LOG_INFO("BitUsage: %d%d%d", r, g, b);
            BIT_USAGE code = ZylBitUsageFromWidths(r, g, b);
            if (!code) {
                ZYL_LOG_WARNING("Unknown bit usage for DirectDraw surface");
            } else {
                m_nBitUsage = code;
                if (code != BITUSAGE_888)
                    g_nDefaultBitUsage = code;
            }
        }
    }
    return m_errCode;
}

void CxDDScreen::StopCursorThread()
{
    if (m_cThread.GetThreadID() != 0 || m_cThread.GetState() != CxThread::STATE_STOPPED)
        m_cThread.Stop();
}

ERROR_CODE CxDDScreen::Close()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    StopCursorThread();
    // The back surface was made on the DirectDraw object: it goes first, before the
    // object and the library that holds its code. So does every other DirectDraw surface
    // still made on it; the cache makes them again, with undefined pixels, when they are
    // next locked under a new DirectDraw screen.
    Release();
    // DirectDraw belongs to the screen that loaded it: a screen whose Init was refused
    // because another screen holds DirectDraw leaves that screen's objects alone.
    if (!m_hLibrary)
        return m_errCode;
    if (s_pDirectDraw)
        ReleaseOtherDDSurfaces();
    if (m_pPrimary) {
        m_pPrimary->Release();
        m_pPrimary = nullptr;
    }
    if (m_pPrimaryPalette) {
        m_pPrimaryPalette->Release();
        m_pPrimaryPalette = nullptr;
    }
    RestoreWindow();
    if (s_pDirectDraw) {
        s_pDirectDraw->Release();
        s_pDirectDraw = nullptr;
    }
    FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    return m_errCode;
}

void CxDDScreen::RestoreWindow()
{
    HWND window = m_hWindow;
    m_hWindow = nullptr;
    if (!window || !IsWindow(window))
        return;
    // The exclusive level goes first: DirectDraw gives back the display mode and stops
    // watching the window.
    if (s_pDirectDraw)
        s_pDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    const RECT& r = m_cWindowRect;
    SetWindowPos(window, m_bWindowTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOACTIVATE);
}

void CxDDScreen::ReleaseOtherDDSurfaces()
{
    CxLinkedList<CxCachedObject*>& list = CxCachedObject::GetCacheList();
    for (CxListNode<CxCachedObject*>* node = list.GetHead(); node; node = node->GetNext()) {
        CxDDSurface* surface = dynamic_cast<CxDDSurface*>(node->GetData());
        if (surface && surface != static_cast<CxDDSurface*>(this) && surface->GetDDSurface())
            surface->Release();
    }
}

int CxDDScreen::Alloc()
{
    ZYL_VALIDATE_RET(0);
    CxDDSurface::Alloc();
    if (!ErrorOccurred() && m_pDDSurface && (m_lAppFlags & kAppSoftwareCursor)) {
        // The application's own INI file (without one, the default).
        long wanted = 1;
        if (g_pAppOptions)
            g_pAppOptions->ReadSetting("App", "CursorThread", &wanted, 1);
        if (wanted) {
            m_cThread.SetFunction(ZylCursorThreadProc);
            m_cThread.SetUserData((uintptr_t)this);
            m_cThread.SetStackSize(kCursorThreadStack);
            m_cThread.Start();
        }
    }
    return ErrorOccurred() ? 0 : 1;
}

void CxDDScreen::Free()
{
    ZYL_VALIDATE_VOID();
    // The thread draws with the surfaces: it ends before any of them goes.
    StopCursorThread();
    CxDDSurface::Free();
}

void CxDDScreen::Lock()
{
    ZYL_VALIDATE_VOID();
    m_cMutex.Lock(INFINITE);
    CxDDSurface::Lock();
}

void CxDDScreen::UnLock()
{
    ZYL_VALIDATE_VOID();
    CxDDSurface::UnLock();
    m_cMutex.Unlock();
}

ERROR_CODE CxDDScreen::CopyToPrimary(const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // BltFast cannot read a locked surface.
    if (!ZYL_CHECK(GetLockCount() < 1))
        return m_errCode;
    if (!rect || Empty(*rect) || !m_pPrimary || !m_pDDSurface)
        return m_errCode;
    ZylMutexLock hold(m_cMutex, INFINITE);
    SendClipped(*rect);
    return m_errCode;
}

void CxDDScreen::SendClipped(const CxRect& rect)
{
    HRESULT hr = SendClippedQuietly(rect);
    if (FAILED(hr))
        ZylLogDDError(hr);
}

HRESULT CxDDScreen::SendClippedQuietly(const CxRect& rect)
{
    long left = rect.left > 0 ? rect.left : 0;
    long top = rect.top > 0 ? rect.top : 0;
    long right = rect.right < m_nWidth - 1 ? rect.right : m_nWidth - 1;
    long bottom = rect.bottom < m_nHeight - 1 ? rect.bottom : m_nHeight - 1;
    if (left > right || top > bottom)
        return DD_OK;
    RECT from = {left, top, right + 1, bottom + 1};
    HRESULT hr;
    long tries = 0;
    for (;;) {
        hr = m_pPrimary->BltFast((DWORD)left, (DWORD)top, m_pDDSurface, &from, DDBLTFAST_NOCOLORKEY);
        if (hr == DDERR_WASSTILLDRAWING && ++tries < kZylMaxStillDrawing)
            continue;
        if (hr != DDERR_SURFACELOST)
            break;
        // A lost frame is dropped: the next frame is drawn and presented whole.
        InterlockedExchange(&m_lFrameLost, 1);
        m_pDDSurface->Restore();
        hr = m_pPrimary->Restore();
        if (hr != DDERR_WASSTILLDRAWING || ++tries >= kZylMaxStillDrawing)
            break;
    }
    ++s_nPresentCount;
    return hr;
}

ERROR_CODE CxDDScreen::Update(const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylMutexLock hold(m_cMutex, INFINITE);
    if (!hold.Held())
        return m_errCode;
    if (ErrorOccurred())
        return m_errCode;

    CxRect dirty;
    ClipDirtyRect(rect, m_nWidth, m_nHeight, dirty);
    CxScreenCursor* cursor = GetCursorHook();
    CxScreenCursorFrame frame(cursor);   // the pointer is asked once for the whole update
    if (Empty(dirty) && !(cursor && cursor->HasMoved()))
        return m_errCode;

    CxRect drawn;   // the cursor rectangle of this update; empty unless one is drawn
    if (cursor) {
        // One lock for the cursor's saving and drawing (each lock of a DirectDraw surface
        // costs a lock of the driver's).
        ZylSurfaceLock lock(this);
        cursor->Draw(this);
        if (!cursor->IsWindowsCursor() && cursor->IsShown())
            cursor->GetCursorRect(drawn);
    }
    CxRect cursorSend = drawn;
    CxRect lastSend = s_cLastCursor;
    if (CursorStaysPut(drawn, lastSend, dirty)) {
        cursorSend = CxRect();
        lastSend = CxRect();
    }
    CxRect send[3];
    int n = MergePresentRects(dirty, cursorSend, lastSend, 1, send);
    // The mutex is held already; BltFast cannot read a locked surface (a caller's lock
    // held across the update is a fault: nothing is sent).
    if (!ZYL_CHECK(GetLockCount() < 1))
        n = 0;
    if (m_pPrimary && m_pDDSurface) {
        for (int i = 0; i < n; ++i)
            SendClipped(send[i]);
    }
    if (cursor)
        cursor->Restore(this);
    s_cLastCursor = drawn;
    return m_errCode;
}

bool CxDDScreen::CursorChanged(CxScreenCursor* cursor)
{
    bool onScreen = !Empty(s_cLastCursor);
    if (!cursor->IsShown())
        return onScreen;
    if (cursor->HasMoved())
        return true;
    // In place: a cursor shown again, or another image (of another size) selected.
    SetEmpty(s_cTickRect);
    cursor->GetCursorRect(s_cTickRect);
    return !SameRect(s_cTickRect, s_cLastCursor);
}

void CxDDScreen::MoveCursorOnPrimary(CxScreenCursor* cursor)
{
    // Where the cursor was last drawn gets the frame back from the back surface, which never
    // keeps a cursor: nothing the cursor module saved or lost since (a hidden cursor, a
    // larger image and so a new saving area) can leave an old cursor on the screen.
    if (!Empty(s_cLastCursor) && FAILED(SendClippedQuietly(s_cLastCursor)))
        return;   // tried again at the next tick
    SetEmpty(s_cLastCursor);
    if (!cursor->IsShown() || !GiveBack(m_pPrimary))
        return;
    // Unlocked on every way out, a cursor that throws included.
    ZylDDSurfaceLock lock(m_pPrimary);
    if (!lock.Held())
        return;
    const DDSURFACEDESC2& desc = lock.Desc();
    ZYL_PIXELS target;
    target.pBits = static_cast<BYTE*>(desc.lpSurface);
    target.nPitchBytes = desc.lPitch;
    target.nWidth = (long)desc.dwWidth < m_nWidth ? (long)desc.dwWidth : m_nWidth;
    target.nHeight = (long)desc.dwHeight < m_nHeight ? (long)desc.dwHeight : m_nHeight;
    target.nBpp = (long)desc.ddpfPixelFormat.dwRGBBitCount;
    if (target.nBpp == 0)
        target.nBpp = m_nBpp;
    cursor->DrawOnto(target);
    cursor->GetCursorRect(s_cLastCursor);
}

ERROR_CODE CxDDScreen::UpdateCursor()
{
    // The cursor thread runs this: plain checks only (no registry walk, nothing logged).
    if (GetValidObjectTag() != CxObject::VALID_TAG || !IsValidScreen())
        return ERR_ASSERT;
    CxScreenCursor* cursor = GetCursorHook();
    if (!cursor || !cursor->IsInitialized() || !cursor->IsCustom())
        return m_errCode;
    ZylMutexLock hold(m_cMutex, 0);
    if (!hold.Held())
        return m_errCode;   // the main thread is presenting or drawing
    // A tick on the main thread while it holds the back surface locked: BltFast cannot read
    // it, so the cursor stays where it is until the next tick.
    if (GetLockCount() > 0)
        return m_errCode;
    if (m_pPrimary && m_pDDSurface && CursorChanged(cursor))
        MoveCursorOnPrimary(cursor);
    return m_errCode;
}

bool CxDDScreen::GiveBack(IDirectDrawSurface4* surface)
{
    if (surface->IsLost() != DDERR_SURFACELOST)
        return true;
    if (FAILED(surface->Restore()))
        return false;
    InterlockedExchange(&m_lFrameLost, 1);
    return true;
}

int CxDDScreen::RestoreSurfaces()
{
    ZYL_VALIDATE_RET(0);
    if (!m_pPrimary || !m_pDDSurface)
        return 0;
    // Called every frame: no mutex (a wait on it costs a call of the system's), as
    // DirectDraw takes its calls from both threads at the multithreaded level, and the
    // cursor thread's own restores only raise the same flag. A surface held locked is not
    // restored under its user: the next call does it.
    if (GetLockCount() > 0)
        return 0;
    if (m_bRestoredLost) {
        m_bRestoredLost = FALSE;
        InterlockedExchange(&m_lFrameLost, 1);
    }
    // Both are tried each time; the frame is drawn again once both are back.
    const bool back = GiveBack(m_pDDSurface);
    const bool primary = GiveBack(m_pPrimary);
    if (!back || !primary)
        return 0;
    return InterlockedExchange(&m_lFrameLost, 0) != 0;
}

ERROR_CODE CxDDScreen::SetPalette(CxPalette* palette)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(palette == nullptr || CxObject::IsValidObject(palette)))
        return ERR_INVARG;
    if (ErrorOccurred())
        return m_errCode;
    m_pPalette = palette;
    if (!palette)
        return m_errCode;
    const RGBQUAD* quads = palette->GetEntries();
    if (!ZYL_CHECK(quads != nullptr))
        return ERR_INVARG;
    PALETTEENTRY entries[256];
    BYTE rgb[768];
    for (int i = 0; i < 256; ++i) {
        entries[i].peRed = quads[i].rgbRed;
        entries[i].peGreen = quads[i].rgbGreen;
        entries[i].peBlue = quads[i].rgbBlue;
        entries[i].peFlags = quads[i].rgbReserved;
        rgb[i * 3] = quads[i].rgbRed;
        rgb[i * 3 + 1] = quads[i].rgbGreen;
        rgb[i * 3 + 2] = quads[i].rgbBlue;
    }
    CxDDSurface::SetPalette(rgb);
    long bpp = m_nBpp ? m_nBpp : m_nModeBpp;
    if (bpp == 8 && s_pDirectDraw && m_pPrimary) {
        HRESULT hr = ZylSetDDPaletteEntries(s_pDirectDraw, m_pPrimary, m_pPrimaryPalette, entries);
        if (!m_pPrimaryPalette) {
            ZylLogDDError(hr);
            ReportError(ERR_UNKNOWN, "DirectDraw::CreatePalette() failed");
        }
    }
    return m_errCode;
}

ERROR_CODE CxDDScreen::EnumModes(ZYLENUMMODESPROC callback, uintptr_t value)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(callback != nullptr))
        return ERR_INVARG;
    if (!s_pDirectDraw)
        return m_errCode;
    EnumContext ctx = {callback, value};
    HRESULT hr = s_pDirectDraw->EnumDisplayModes(0, nullptr, &ctx, ZylEnumModesProc);
    if (FAILED(hr)) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "EnumDisplayModes() failed");
    }
    return m_errCode;
}
