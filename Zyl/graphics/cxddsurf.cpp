/*
 * Keeps a drawing surface's pixels in a DirectDraw surface and copies between two such surfaces
 * with BltFast. The DirectDraw object is shared by the whole program: CxDDScreen sets it, and
 * Alloc makes nothing without it. Pixels have an address only while locked, so the first cache
 * lock maps them into m_pBits and m_nPitch and the last unlock takes them away. Blits go to
 * BltFast when UsesBltFast allows it, and otherwise to the base class. The helpers for error
 * names, locking and palettes also serve the screen class.
 */
#include "cxddsurf.h"
#include "cxsurfk.h"

#include <cstring>

// Set by CxDDScreen::Init and cleared by its Close, which first frees the surfaces made on it. It
// is borrowed here: no method of this class releases it.
IDirectDraw4* CxDDSurface::s_pDirectDraw = nullptr;
// Raised for every BltFast call of BltFastTo, repeated tries included, so it can exceed the number
// of blits. The screen's copies to the primary are not in it.
long CxDDSurface::s_nBltFastCount = 0;

namespace {

struct DDName {
    HRESULT nCode;
    const char* pszName;
};

// The # operator takes the argument before macro expansion, so the text is the constant's symbol
// and not its number.
#define DDNAME(code) {code, #code}
const DDName s_aDDNames[] = {
    DDNAME(DD_OK),
DDNAME(DDERR_ALREADYINITIALIZED),
DDNAME(DDERR_CANNOTATTACHSURFACE),
DDNAME(DDERR_CANNOTDETACHSURFACE),
DDNAME(DDERR_CURRENTLYNOTAVAIL),
DDNAME(DDERR_EXCEPTION),
DDNAME(DDERR_GENERIC),
DDNAME(DDERR_HEIGHTALIGN),
DDNAME(DDERR_INCOMPATIBLEPRIMARY),
DDNAME(DDERR_INVALIDCAPS),
DDNAME(DDERR_INVALIDCLIPLIST),
DDNAME(DDERR_INVALIDMODE),
DDNAME(DDERR_INVALIDOBJECT),
DDNAME(DDERR_INVALIDPARAMS),
DDNAME(DDERR_INVALIDPIXELFORMAT),
DDNAME(DDERR_INVALIDRECT),
DDNAME(DDERR_LOCKEDSURFACES),
DDNAME(DDERR_NO3D),
DDNAME(DDERR_NOALPHAHW),
DDNAME(DDERR_NOSTEREOHARDWARE),
DDNAME(DDERR_NOSURFACELEFT),
DDNAME(DDERR_NOCLIPLIST),
DDNAME(DDERR_NOCOLORCONVHW),
DDNAME(DDERR_NOCOOPERATIVELEVELSET),
DDNAME(DDERR_NOCOLORKEY),
DDNAME(DDERR_NOCOLORKEYHW),
DDNAME(DDERR_NODIRECTDRAWSUPPORT),
DDNAME(DDERR_NOEXCLUSIVEMODE),
DDNAME(DDERR_NOFLIPHW),
DDNAME(DDERR_NOGDI),
DDNAME(DDERR_NOMIRRORHW),
DDNAME(DDERR_NOTFOUND),
DDNAME(DDERR_NOOVERLAYHW),
DDNAME(DDERR_OVERLAPPINGRECTS),
DDNAME(DDERR_NORASTEROPHW),
DDNAME(DDERR_NOROTATIONHW),
DDNAME(DDERR_NOSTRETCHHW),
DDNAME(DDERR_NOT4BITCOLOR),
DDNAME(DDERR_NOT4BITCOLORINDEX),
DDNAME(DDERR_NOT8BITCOLOR),
DDNAME(DDERR_NOTEXTUREHW),
DDNAME(DDERR_NOVSYNCHW),
DDNAME(DDERR_NOZBUFFERHW),
DDNAME(DDERR_NOZOVERLAYHW),
DDNAME(DDERR_OUTOFCAPS),
DDNAME(DDERR_OUTOFMEMORY),
DDNAME(DDERR_OUTOFVIDEOMEMORY),
DDNAME(DDERR_OVERLAYCANTCLIP),
DDNAME(DDERR_OVERLAYCOLORKEYONLYONEACTIVE),
DDNAME(DDERR_PALETTEBUSY),
DDNAME(DDERR_COLORKEYNOTSET),
DDNAME(DDERR_SURFACEALREADYATTACHED),
DDNAME(DDERR_SURFACEALREADYDEPENDENT),
DDNAME(DDERR_SURFACEBUSY),
DDNAME(DDERR_CANTLOCKSURFACE),
DDNAME(DDERR_SURFACEISOBSCURED),
DDNAME(DDERR_SURFACELOST),
DDNAME(DDERR_SURFACENOTATTACHED),
DDNAME(DDERR_TOOBIGHEIGHT),
DDNAME(DDERR_TOOBIGSIZE),
DDNAME(DDERR_TOOBIGWIDTH),
DDNAME(DDERR_UNSUPPORTED),
DDNAME(DDERR_UNSUPPORTEDFORMAT),
DDNAME(DDERR_UNSUPPORTEDMASK),
DDNAME(DDERR_INVALIDSTREAM),
DDNAME(DDERR_VERTICALBLANKINPROGRESS),
DDNAME(DDERR_WASSTILLDRAWING),
DDNAME(DDERR_DDSCAPSCOMPLEXREQUIRED),
DDNAME(DDERR_XALIGN),
DDNAME(DDERR_INVALIDDIRECTDRAWGUID),
DDNAME(DDERR_DIRECTDRAWALREADYCREATED),
DDNAME(DDERR_NODIRECTDRAWHW),
DDNAME(DDERR_PRIMARYSURFACEALREADYEXISTS),
DDNAME(DDERR_NOEMULATION),
DDNAME(DDERR_REGIONTOOSMALL),
DDNAME(DDERR_CLIPPERISUSINGHWND),
DDNAME(DDERR_NOCLIPPERATTACHED),
DDNAME(DDERR_NOHWND),
DDNAME(DDERR_HWNDSUBCLASSED),
DDNAME(DDERR_HWNDALREADYSET),
DDNAME(DDERR_NOPALETTEATTACHED),
DDNAME(DDERR_NOPALETTEHW),
DDNAME(DDERR_BLTFASTCANTCLIP),
DDNAME(DDERR_NOBLTHW),
DDNAME(DDERR_NODDROPSHW),
DDNAME(DDERR_OVERLAYNOTVISIBLE),
DDNAME(DDERR_NOOVERLAYDEST),
DDNAME(DDERR_INVALIDPOSITION),
DDNAME(DDERR_NOTAOVERLAYSURFACE),
DDNAME(DDERR_EXCLUSIVEMODEALREADYSET),
DDNAME(DDERR_NOTFLIPPABLE),
DDNAME(DDERR_CANTDUPLICATE),
DDNAME(DDERR_NOTLOCKED),
DDNAME(DDERR_CANTCREATEDC),
DDNAME(DDERR_NODC),
DDNAME(DDERR_WRONGMODE),
DDNAME(DDERR_IMPLICITLYCREATED),
DDNAME(DDERR_NOTPALETTIZED),
DDNAME(DDERR_UNSUPPORTEDMODE),
DDNAME(DDERR_NOMIPMAPHW),
DDNAME(DDERR_INVALIDSURFACETYPE),
DDNAME(DDERR_NOOPTIMIZEHW),
DDNAME(DDERR_NOTLOADED),
DDNAME(DDERR_NOFOCUSWINDOW),
DDNAME(DDERR_NOTONMIPMAPSUBLEVEL),
DDNAME(DDERR_DCALREADYCREATED),
DDNAME(DDERR_NONONLOCALVIDMEM),
DDNAME(DDERR_CANTPAGELOCK),
DDNAME(DDERR_CANTPAGEUNLOCK),
DDNAME(DDERR_NOTPAGELOCKED),
DDNAME(DDERR_MOREDATA),
DDNAME(DDERR_EXPIRED),
DDNAME(DDERR_TESTFINISHED),
DDNAME(DDERR_NEWMODE),
DDNAME(DDERR_D3DNOTINITIALIZED),
DDNAME(DDERR_VIDEONOTACTIVE),
DDNAME(DDERR_NOMONITORINFORMATION),
DDNAME(DDERR_NODRIVERSUPPORT),
DDNAME(DDERR_DEVICEDOESNTOWNSURFACE),
DDNAME(DDERR_NOTINITIALIZED),
};
#undef DDNAME

// An off-screen surface: caps, height and width given (and the pixel format above 8 bits
// per pixel); plain off-screen memory that a 3D device could also draw on.
const DWORD kOffscreenFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | 0x100;
const DWORD kOffscreenCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;

inline bool IsDDSurface(CxDrawSurface* s) { return s && s->IsKind(SURFACE_KIND_DDSURFACE); }

} // namespace

// Searches the table from the top, so of two entries with an equal code the first gives the name.
// The text is a literal and needs no freeing; a code that is not listed gives null.
const char* ZylDDErrorName(HRESULT result)
{
    for (const DDName& n : s_aDDNames)
        if (n.nCode == result)
            return n.pszName;
    return nullptr;
}

// A code without a name is dropped silently. DD_OK has a name, so a call that succeeded but
// returned no object is logged as "DD_OK".
void ZylLogDDError(HRESULT result)
{
    const char* name = ZylDDErrorName(result);
    if (name)
        ZYL_LOG_ERROR("%s", name);
}

// Without the wait flag, Lock returns at once while a blit is still running, so the loop asks
// again, up to kZylMaxStillDrawing calls. On success the caller owns the lock and must call
// Unlock.
HRESULT ZylLockDDSurface(IDirectDrawSurface4* surface, DDSURFACEDESC2& desc)
{
    HRESULT hr;
    long tries = 0;
    do {
        // Cleared for each try, as Lock demands a valid dwSize and a failed call may leave the
        // structure partly written.
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        hr = surface->Lock(nullptr, &desc, 0, nullptr);
    } while (hr == DDERR_WASSTILLDRAWING && ++tries < kZylMaxStillDrawing);
    return hr;
}

// Refills an existing palette, or makes one and attaches it. A palette made here carries one
// reference that the caller must release; the surface holds its own. Callers recognise a failed
// creation by palette still being null, so it must stay null on that path. A failed SetEntries
// shows only in the result.
HRESULT ZylSetDDPaletteEntries(IDirectDraw4* dd, IDirectDrawSurface4* surface, IDirectDrawPalette*& palette,
                               PALETTEENTRY* entries)
{
    if (palette)
        return palette->SetEntries(0, 0, 256, entries);
    HRESULT hr = dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr);
    if (FAILED(hr) || !palette) {
        palette = nullptr;
        return hr;
    }
    surface->SetPalette(palette);
    return hr;
}

// ---------------------------------------------------------------------------------------
// CxDDSurface

CxDDSurface::CxDDSurface() : m_pDDSurface(nullptr), m_pDDPalette(nullptr), m_bRestoredLost(FALSE)
{
    // UsesBltFast goes by this mark before it casts a destination to CxDDSurface, so only this
    // class and those derived from it may carry it.
    SetKind(SURFACE_KIND_DDSURFACE);
}

// A derived part is already gone here, and virtual calls stop at this class. CxDDScreen, whose
// Free must also stop its thread, therefore releases in its own destructor first.
CxDDSurface::~CxDDSurface()
{
    // The DirectDraw surface must go while this object's Free is the one the cache reaches.
    if (ZYL_CHECK(CxObject::IsValidObject(this)))
        CxDrawSurface::Destroy();
}

IDirectDrawSurface4* CxDDSurface::GetDDSurface()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pDDSurface;
}

// The base class records the key, where -1 means none. Without a DirectDraw surface that is all
// that happens, and Alloc passes the key on later.
void CxDDSurface::SetColorKey(long key)
{
    ZYL_VALIDATE_VOID();
    CxDrawSurface::SetColorKey(key);
    if (m_pDDSurface && key != -1) {
        DDCOLORKEY ck;
        // Equal low and high values make a range of exactly one colour.
        ck.dwColorSpaceLowValue = (DWORD)key;
        ck.dwColorSpaceHighValue = (DWORD)key;
        m_pDDSurface->SetColorKey(DDCKEY_SRCBLT, &ck);
    } else if (m_pDDSurface) {
        m_pDDSurface->SetColorKey(DDCKEY_SRCBLT, nullptr);   // no key any more
    }
}

// The base call comes first because the entries below are read back from m_aPalette, not from the
// argument. Alloc passes m_aPalette itself, to hand over colours chosen before the surface
// existed.
void CxDDSurface::SetPalette(const BYTE* rgb768)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(rgb768 != nullptr))
        return;
    CxDrawSurface::SetPalette(rgb768);
    if (!m_pDDSurface)
        return;
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
        entries[i].peRed = m_aPalette[i * 3];
        entries[i].peGreen = m_aPalette[i * 3 + 1];
        entries[i].peBlue = m_aPalette[i * 3 + 2];
        entries[i].peFlags = 0;
    }
    // Making a palette needs the DirectDraw object and 8 bits per pixel; refilling one needs
    // neither, so an existing palette passes.
    if (!m_pDDPalette && (m_nBpp != 8 || !s_pDirectDraw))
        return;
    HRESULT hr = ZylSetDDPaletteEntries(s_pDirectDraw, m_pDDSurface, m_pDDPalette, entries);
    if (!m_pDDPalette) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "DirectDraw::CreatePalette() failed");
    }
}

// Returns 1 when the surface is there, also when it was already made, and 0 without DirectDraw or
// after an error.
int CxDDSurface::Alloc()
{
    ZYL_VALIDATE_RET(0);
    if (ErrorOccurred() || !s_pDirectDraw)
        return 0;
    if (!ZYL_CHECK(m_pDDSurface == nullptr))
        return 1;

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = kOffscreenFlags;
    desc.ddsCaps.dwCaps = kOffscreenCaps;
    desc.dwWidth = (DWORD)m_nWidth;
    desc.dwHeight = (DWORD)m_nHeight;
    if (m_nBpp > 8) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = (DWORD)m_nBpp;
        unsigned r = m_nRedBits, g = m_nGreenBits, b = m_nBlueBits;
        // Red lies above green and green above blue, with no gaps. For widths 5, 6, 5: red is 31
        // << 11 = 0xF800, green 63 << 5 = 0x07E0 and blue 0x001F.
        desc.ddpfPixelFormat.dwRBitMask = ((1UL << r) - 1) << (g + b);
        desc.ddpfPixelFormat.dwGBitMask = ((1UL << g) - 1) << b;
        desc.ddpfPixelFormat.dwBBitMask = (1UL << b) - 1;
        desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0;
    }
    IDirectDrawSurface4* surface = nullptr;
    HRESULT hr = s_pDirectDraw->CreateSurface(&desc, &surface, nullptr);
    if (FAILED(hr) || !surface) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "Unable to create DirectDraw Surface");
        return 0;
    }
    // Must be stored before the two setters below, which pass nothing to DirectDraw while this is
    // null.
    m_pDDSurface = surface;
    m_pBits = nullptr;
    if (m_lColorKey != -1)
        SetColorKey(m_lColorKey);
    if (m_nBpp <= 8)
        SetPalette(m_aPalette);
    return ErrorOccurred() ? 0 : 1;
}

// A non-null m_pBits means that DirectDraw's lock is still held, so it is undone before the
// surface is released. Every pointer ends null, which lets Alloc run again.
void CxDDSurface::Free()
{
    ZYL_VALIDATE_VOID();
    if (m_pBits && m_pDDSurface)
        m_pDDSurface->Unlock(nullptr);
    if (m_pDDPalette) {
        m_pDDPalette->Release();
        m_pDDPalette = nullptr;
    }
    if (m_pDDSurface) {
        m_pDDSurface->Release();
        m_pDDSurface = nullptr;
    }
    m_pBits = nullptr;
}

// Locks nest, and only the first one maps the pixels. The base call goes first: it brings the
// count to 1 and may have to make the surface again, so m_pDDSurface is read only afterwards.
void CxDDSurface::Lock()
{
    ZYL_VALIDATE_VOID();
    CxCachedObject::Lock();
    if (GetLockCount() == 1)
        LockSurface(m_pDDSurface);
}

// The reverse order of Lock: the count is tested before the base class lowers it, so 1 means that
// the last lock is ending.
void CxDDSurface::UnLock()
{
    ZYL_VALIDATE_VOID();
    if (GetLockCount() == 1)
        UnlockSurface(m_pDDSurface);
    CxCachedObject::UnLock();
}

// The count alone is not enough: it is raised even when LockSurface could not map the pixels and
// left m_pBits null.
int CxDDSurface::IsLocked()
{
    ZYL_VALIDATE_RET(0);
    return m_pBits != nullptr && GetLockCount() > 0;
}

// Accepts a locked surface only if its pitch is a whole number of pixels and covers a row, because
// m_nPitch counts pixels while lPitch counts bytes. At 16 bits and width 640, an lPitch of 1344
// gives 672 and passes; at 24 bits, 1922 leaves a remainder of 2 and is refused.
bool CxDDSurface::TakeLock(const DDSURFACEDESC2& desc)
{
    long bytesPerPixel = m_nBpp / 8;
    if (!desc.lpSurface || bytesPerPixel < 1 || desc.lPitch <= 0 || desc.lPitch % bytesPerPixel != 0 ||
        desc.lPitch / bytesPerPixel < m_nWidth)
        return false;
    m_pBits = desc.lpSurface;
    m_nPitch = desc.lPitch / bytesPerPixel;
    return true;
}

ERROR_CODE CxDDSurface::LockSurface(IDirectDrawSurface4* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!surface) {
        ReportError(ERR_UNKNOWN, "No surface available.");
        return m_errCode;
    }
    if (m_pBits) {
        ZYL_LOG_WARNING("m_pBits != NULL");
        return m_errCode;
    }
    // Asked before Restore, which would wipe out the answer.
    const bool lost = surface->IsLost() == DDERR_SURFACELOST;
    HRESULT hr = surface->Restore();
    // No error is reported for a surface that cannot be restored yet: an error would make later
    // Alloc calls and fast blits give up. m_pBits stays null, and callers can see this through
    // IsLocked.
    if (FAILED(hr))
        return m_errCode;
    // The memory is back but its pixels are not. CxDDScreen::RestoreSurfaces picks up this flag
    // and asks for the whole frame to be drawn again.
    if (lost)
        m_bRestoredLost = TRUE;
    DDSURFACEDESC2 desc;
    hr = ZylLockDDSurface(surface, desc);
    if (FAILED(hr)) {
        ReportError(ERR_UNKNOWN, "Could not lock surface.");
        return m_errCode;
    }
    if (!TakeLock(desc)) {
        // DirectDraw did grant the lock, and with m_pBits null neither UnlockSurface nor Free
        // would give it back.
        surface->Unlock(nullptr);
        ReportError(ERR_UNKNOWN, "Could not lock surface.");
    }
    return m_errCode;
}

ERROR_CODE CxDDSurface::UnlockSurface(IDirectDrawSurface4* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (surface && m_pBits) {
        surface->Unlock(nullptr);
        m_pBits = nullptr;
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Blits

bool CxDDSurface::UsesBltFast(CxDrawSurface* dest, long key, const BLIT_PARAMS* mode)
{
    if (!IsDDSurface(dest) || (mode && mode->nMode != BLIT_COPY))
        return false;
    if (key != -1 && key != m_lColorKey)
        return false;   // only the source's own key is known to DirectDraw
    CxDDSurface* dd = static_cast<CxDDSurface*>(dest);
    if (!m_pDDSurface || !dd->m_pDDSurface)
        return false;
    // BltFast cannot read or write a locked surface; the blitters work on the locked pixels.
    if (GetLockCount() > 0 || dd->GetLockCount() > 0)
        return false;
    // BltFast does not convert between pixel formats.
    return m_nBpp == dd->m_nBpp;
}

HRESULT CxDDSurface::BltFastTo(CxDDSurface* dest, long x, long y, long sx, long sy, long w, long h)
{
    RECT from = {sx, sy, sx + w, sy + h};
    // The key applied is the source's own, which UsesBltFast has compared with the caller's; a
    // caller's -1 also passes there.
    DWORD flags = m_lColorKey != -1 ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY;
    HRESULT hr;
    // A lost surface is restored and the copy repeated once. A second loss is returned to the
    // caller as DDERR_SURFACELOST.
    for (int attempt = 0; attempt < 2; ++attempt) {
        long tries = 0;
        do {
            hr = dest->m_pDDSurface->BltFast((DWORD)x, (DWORD)y, m_pDDSurface, &from, flags);
            ++s_nBltFastCount;
        } while (hr == DDERR_WASSTILLDRAWING && ++tries < kZylMaxStillDrawing);
        if (hr != DDERR_SURFACELOST)
            break;
        m_pDDSurface->Restore();
        dest->m_pDDSurface->Restore();
    }
    return hr;
}

ERROR_CODE CxDDSurface::BlitDD(CxDDSurface* dest, const CxRect& destRect, const CxRect* srcRect)
{
    // Only the corner of the destination counts: BltFast copies without scaling. The source
    // follows the destination's clipping and the other way round, as with the drawing
    // surface's own blits.
    CxRect S = srcRect ? *srcRect : CxRect(0, 0, m_nWidth - 1, m_nHeight - 1);
    if (S.right < S.left || S.bottom < S.top)
        return m_errCode;
    // Edges are inclusive. A source from 10 to 29 placed at -5 ends at -5 + 29 - 10 = 14, which is
    // 20 pixels. The sum is made in 64 bits, so that extreme coordinates are clamped instead of
    // overflowing.
    CxRect D(destRect.left, destRect.top, ZylClampEdge((long long)destRect.left + S.right - S.left),
             ZylClampEdge((long long)destRect.top + S.bottom - S.top));
    if (!ZylClipAlongside(S, D, m_nWidth, m_nHeight) ||
        !ZylClipAlongside(D, S, dest->m_nWidth, dest->m_nHeight))
        return m_errCode;
    // RECT excludes its right and bottom edges while CxRect includes them, hence the + 1.
    long w = S.right - S.left + 1, h = S.bottom - S.top + 1;
    if (w < 1 || h < 1)
        return m_errCode;
    HRESULT hr = BltFastTo(dest, D.left, D.top, S.left, S.top, w, h);
    if (FAILED(hr)) {
        ZylLogDDError(hr);
        ReportError(ERR_UNKNOWN, "BltFast() failed");
    }
    return m_errCode;
}

ERROR_CODE CxDDSurface::Blit(CxDrawSurface* dest, long x, long y, const CxRect* srcRect, long key,
                             const BLIT_PARAMS* mode)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!UsesBltFast(dest, key, mode))
        return CxDrawSurface::Blit(dest, x, y, srcRect, key, mode);
    if (ErrorOccurred())
        return m_errCode;
    // One pixel is enough, since BlitDD reads only the left and top of this rectangle.
    CxRect at(x, y, x, y);
    return BlitDD(static_cast<CxDDSurface*>(dest), at, srcRect);
}

ERROR_CODE CxDDSurface::BlitTo(CxDrawSurface* dest, const CxRect* destRect, const CxRect* srcRect, long key,
                               const BLIT_PARAMS* mode)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!UsesBltFast(dest, key, mode))
        return CxDrawSurface::BlitTo(dest, destRect, srcRect, key, mode);
    // BlitDD takes a reference, so null must be stopped before it is dereferenced.
    if (!ZYL_CHECK(destRect != nullptr))
        return m_errCode;
    if (ErrorOccurred())
        return m_errCode;
    return BlitDD(static_cast<CxDDSurface*>(dest), *destRect, srcRect);
}
