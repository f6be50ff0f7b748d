#include "cxdibscr.h"
#include "cxpal.h"

// The software cursor rectangle presented by the last update, and whether the Windows
// cursor was in use at the last compositing update (true at the start).
static CxRect s_cLastCursor;
int CxDibScreen::s_bWasWindowsCursor = 1;
long CxDibScreen::s_nPresentCount = 0;

CxDibScreen::CxDibScreen() {}

CxDibScreen::~CxDibScreen() { ZYL_ASSERT(CxObject::IsValidObject(this)); }

const CxRect& CxDibScreen::GetLastCursorRect() { return s_cLastCursor; }

void CxDibScreen::ResetCursorState()
{
    s_cLastCursor = CxRect();
    s_bWasWindowsCursor = 1;
}

long CxDibScreen::GetPresentCount() { return s_nPresentCount; }

ERROR_CODE CxDibScreen::Init(uintptr_t param)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    HWND window = (HWND)param;
    if (!ZYL_CHECK(window != nullptr))
        return ERR_INVARG;
    if (m_hRefDC && GetWindow())
        ::ReleaseDC(GetWindow(), m_hRefDC);
    m_hRefDC = nullptr;
    SetInitInfo(param);
    m_hRefDC = ::GetDC(window);
    if (!m_hRefDC)
        ReportError(ERR_UNKNOWN, " ::GetDC() failed");
    return GetErrorCode();
}

ERROR_CODE CxDibScreen::Close()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hRefDC && GetWindow()) {
        ::ReleaseDC(GetWindow(), m_hRefDC);
        m_hRefDC = nullptr;
    }
    return GetErrorCode();
}

CxDrawSurface* CxDibScreen::GetSurface()
{
    ZYL_VALIDATE_RET(nullptr);
    return static_cast<CxDib*>(this);
}

void CxDibScreen::Present(const CxRect& rect)
{
    long left = rect.left > 0 ? rect.left : 0;
    long top = rect.top > 0 ? rect.top : 0;
    long right = rect.right < m_nWidth - 1 ? rect.right : m_nWidth - 1;
    long bottom = rect.bottom < m_nHeight - 1 ? rect.bottom : m_nHeight - 1;
    if (right < left || bottom < top)
        return;
    BitBlt(m_hRefDC, left, top, right - left + 1, bottom - top + 1, m_hDC, left, top, SRCCOPY);
    ++s_nPresentCount;
}

ERROR_CODE CxDibScreen::Update(const CxRect* rect)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxScreenCursor* cursor = GetCursorHook();
    CxScreenCursorFrame frame(cursor);
    int windowsCursor = cursor ? cursor->IsWindowsCursor() : 1;
    if (ErrorOccurred())
        return GetErrorCode();

    CxRect dirty;
    ClipDirtyRect(rect, m_nWidth, m_nHeight, dirty);
    CxRect last(s_cLastCursor.left, s_cLastCursor.top, s_cLastCursor.right, s_cLastCursor.bottom);
    bool lastEmpty = last.right < last.left || last.bottom < last.top;
    // Only a cursor that is shown is drawn into the frame and has a rectangle to send.
    bool cursorShown = cursor && !windowsCursor && cursor->IsShown();
    bool dirtyEmpty = dirty.right < dirty.left || dirty.bottom < dirty.top;
    if (dirtyEmpty) {
        dirty = CxRect();
        // Nothing to send unless a cursor on the window has to move or be taken away.
        if (!cursor || (!cursorShown && lastEmpty) || !cursor->HasMoved())
            return GetErrorCode();
    }

    CxRect drawn;   // the cursor rectangle of this update; empty unless one is drawn
    if (m_hRefDC) {
        Lock();
        if (IsLocked() && m_pBits && m_hDC) {
            int compositing = !windowsCursor || !s_bWasWindowsCursor;
            if (compositing && cursor) {
                cursor->Draw(this);
                if (cursorShown)
                    cursor->GetCursorRect(drawn);
            }
            // A cursor that stays where the window already shows it, away from the dirty
            // rectangle, needs no copy: the frame beneath it has not changed there.
            CxRect cursorSend(drawn.left, drawn.top, drawn.right, drawn.bottom);
            CxRect lastSend(last.left, last.top, last.right, last.bottom);
            if (CursorStaysPut(drawn, last, dirty)) {
                cursorSend = CxRect();
                lastSend = CxRect();
            }
            CxRect send[3];
            int n = MergePresentRects(dirty, cursorSend, lastSend, compositing, send);
            // Everything written into the section must have reached it before GDI reads.
            GdiFlush();
            for (int i = 0; i < n; ++i)
                Present(send[i]);
            if (compositing) {
                if (cursor)
                    cursor->Restore(this);
                s_bWasWindowsCursor = windowsCursor;
            }
            s_cLastCursor = drawn;
        }
        UnLock();
    }
    return GetErrorCode();
}

ERROR_CODE CxDibScreen::SetPalette(CxPalette* palette)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(palette != nullptr && CxObject::IsValidObject(palette)))
        return ERR_INVARG;
    if (ErrorOccurred())
        return GetErrorCode();

    CxPalette* previous = m_pPalette;
    m_pPalette = palette;
    if (!previous)
        return GetErrorCode();

    HPALETTE old = nullptr;
    if (m_hRefDC) {
        old = SelectPalette(m_hRefDC, palette->GetHPalette(), FALSE);
        if (!old)
            ZYL_LOG_ERROR("::SelectPalette() failed");
        RealizePalette(m_hRefDC);
    }
    if (m_nWidth > 0 && m_nHeight > 0) {
        FillRect(nullptr, 0);
        Update(nullptr);
        // A new section takes its colours from the palette now realized.
        long width = m_nWidth, height = m_nHeight, bpp = m_nBpp, pitch = m_nPitch;
        Destroy();
        Create(width, height, bpp, pitch);
    }
    if (m_hRefDC && old) {
        if (!SelectPalette(m_hRefDC, old, FALSE))
            ZYL_LOG_ERROR("::SelectPalette() failed");
    }
    return GetErrorCode();
}
