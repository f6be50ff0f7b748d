#include "cxscreen.h"
#include "cxsurf.h"
#include "cxpal.h"

static CxScreenCursor* s_pCursorHook = nullptr;

CxScreenSurface::CxScreenSurface() : m_lInitInfo(0), m_pPalette(nullptr), m_lScreenTag(SCREEN_TAG) {}

CxScreenSurface::~CxScreenSurface()
{
    ZYL_ASSERT(IsValidScreen());
    m_lScreenTag = 0;
}

ERROR_CODE CxScreenSurface::EnumModes(ZYLENUMMODESPROC callback, uintptr_t value)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    if (!ZYL_CHECK(callback != nullptr))
        return ERR_INVARG;
    return ERR_NONE;
}

ERROR_CODE CxScreenSurface::SetPalette(CxPalette* palette)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    m_pPalette = palette;
    return ERR_NONE;
}

CxPalette* CxScreenSurface::GetPalette()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return nullptr;
    return m_pPalette;
}

void CxScreenSurface::SetInitInfo(uintptr_t param)
{
    if (!ZYL_CHECK(IsValidScreen()))
        return;
    m_lInitInfo = param;
}

uintptr_t CxScreenSurface::GetInitInfo()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return 0;
    return m_lInitInfo;
}

ERROR_CODE CxScreenSurface::UpdateCursor()
{
    if (!ZYL_CHECK(IsValidScreen()))
        return ERR_ASSERT;
    CxRect rect;
    if (s_pCursorHook)
        s_pCursorHook->GetCursorRect(rect);
    Update(&rect);
    return ERR_NONE;
}

void CxScreenSurface::SetCursorHook(CxScreenCursor* cursor) { s_pCursorHook = cursor; }

CxScreenCursor* CxScreenSurface::GetCursorHook() { return s_pCursorHook; }

namespace {

inline bool IsEmptyRect(const CxRect& r) { return r.right < r.left || r.bottom < r.top; }

inline bool Overlap(const CxRect& a, const CxRect& b)
{
    if (IsEmptyRect(a) || IsEmptyRect(b))
        return false;
    return (a.left > b.left ? a.left : b.left) <= (a.right < b.right ? a.right : b.right) &&
           (a.top > b.top ? a.top : b.top) <= (a.bottom < b.bottom ? a.bottom : b.bottom);
}

inline void Merge(CxRect& into, const CxRect& other)
{
    if (other.left < into.left)
        into.left = other.left;
    if (other.top < into.top)
        into.top = other.top;
    if (other.right > into.right)
        into.right = other.right;
    if (other.bottom > into.bottom)
        into.bottom = other.bottom;
}

} // namespace

int CxScreenSurface::MergePresentRects(const CxRect& dirty, const CxRect& cursor, const CxRect& last,
                                       int compositing, CxRect out[3])
{
    if (!ZYL_CHECK(out != nullptr))
        return 0;
    int n = 0;
    CxRect d(dirty.left, dirty.top, dirty.right, dirty.bottom);
    if (!compositing) {
        if (!IsEmptyRect(d))
            out[n++] = d;
        return n;
    }
    bool cursorSent = false, lastSent = false;
    if (Overlap(cursor, d)) {
        Merge(d, cursor);
        cursorSent = true;
    }
    if (Overlap(last, d)) {
        Merge(d, last);
        lastSent = true;
        if (!cursorSent && Overlap(cursor, d)) {
            Merge(d, cursor);
            cursorSent = true;
        }
    }
    if (!IsEmptyRect(d))
        out[n++] = d;
    if (!cursorSent && !IsEmptyRect(cursor)) {
        CxRect c(cursor.left, cursor.top, cursor.right, cursor.bottom);
        if (!lastSent && Overlap(last, c)) {
            Merge(c, last);
            lastSent = true;
        }
        out[n++] = c;
    }
    if (!lastSent && !IsEmptyRect(last))
        out[n++] = last;
    return n;
}
