// CxDDSurface: a drawing surface whose pixels live in a DirectDraw surface.
//
// The pixels are reachable only while the DirectDraw surface is locked: the first cache
// lock locks it and the last unlock unlocks it, and the pixel pointer is valid in between.
// The row pitch is the one the lock reports, so a surface whose rows the driver pads keeps
// its pixels in place. Blits between two DirectDraw surfaces go through BltFast (clipped to
// both surfaces); any other blit, and every blit with a mode, uses the drawing surface's own
// blitters on the locked pixels.
//
// The surfaces are made on the program-wide IDirectDraw4 of the DirectDraw screen; without
// one (no DirectDraw screen initialised) a CxDDSurface has no pixels.
#ifndef CXDDSURF_H
#define CXDDSURF_H

#include "cxsurf.h"

#include <ddraw.h>

// Logs the symbolic name of a DirectDraw result as an error message; codes that are not
// DirectDraw's own log nothing.
void ZylLogDDError(HRESULT result);
// The symbolic name of a DirectDraw result, or null for a code that is not DirectDraw's.
const char* ZylDDErrorName(HRESULT result);

// A DDERR_WASSTILLDRAWING that never ends would hang the program: a DirectDraw call is
// repeated at most this many times.
const long kZylMaxStillDrawing = 100000;

// Locks a whole DirectDraw surface into `desc` (zeroed and sized here), repeating the lock
// while DirectDraw is still drawing on it. Creates no library object and logs nothing.
HRESULT ZylLockDDSurface(IDirectDrawSurface4* surface, DDSURFACEDESC2& desc);

// Gives 256 colours to a surface's DirectDraw palette: made on `dd` and attached to the
// surface when `palette` is still null (left null when DirectDraw refuses), else refilled.
// Logs nothing.
HRESULT ZylSetDDPaletteEntries(IDirectDraw4* dd, IDirectDrawSurface4* surface, IDirectDrawPalette*& palette,
                               PALETTEENTRY* entries);

// Holds the lock of a whole DirectDraw surface (ZylLockDDSurface) for one scope: unlocked on
// every way out, an exception included. Creates no library object and logs nothing.
class ZylDDSurfaceLock {
public:
    explicit ZylDDSurfaceLock(IDirectDrawSurface4* surface) : m_pSurface(surface), m_bLocked(false)
    {
        if (m_pSurface)
            m_bLocked = SUCCEEDED(ZylLockDDSurface(m_pSurface, m_cDesc));
    }
    ~ZylDDSurfaceLock()
    {
        if (m_bLocked)
            m_pSurface->Unlock(nullptr);
    }
    // Locked, with pixels to use.
    bool Held() const { return m_bLocked && m_cDesc.lpSurface != nullptr; }
    const DDSURFACEDESC2& Desc() const { return m_cDesc; }

private:
    ZylDDSurfaceLock(const ZylDDSurfaceLock&) = delete;
    ZylDDSurfaceLock& operator=(const ZylDDSurfaceLock&) = delete;
    IDirectDrawSurface4* m_pSurface;
    DDSURFACEDESC2 m_cDesc;
    bool m_bLocked;
};

class CxDDSurface : public CxDrawSurface {
public:
    CxDDSurface();
    virtual ~CxDDSurface();

    // Stores the key and makes it the DirectDraw surface's source blit key.
    void SetColorKey(long key) override;
    ERROR_CODE Blit(CxDrawSurface* dest, long x, long y, const CxRect* srcRect = NULL, long key = -1,
                    const BLIT_PARAMS* mode = NULL) override;
    ERROR_CODE BlitTo(CxDrawSurface* dest, const CxRect* destRect, const CxRect* srcRect, long key = -1,
                      const BLIT_PARAMS* mode = NULL) override;
    // The 768-byte palette, also given to the DirectDraw palette of an 8-bit surface.
    void SetPalette(const BYTE* rgb768) override;
    using CxDrawSurface::GetPalette;

    void Lock() override;
    void UnLock() override;
    int IsLocked() override;

    // --- added virtual operations ---
    virtual IDirectDrawSurface4* GetDDSurface();
    // Locks a DirectDraw surface and points the pixels at it (with its pitch). A lost
    // surface is restored first; one that cannot be restored yet gives no pixels and no
    // error (the next lock tries again).
    virtual ERROR_CODE LockSurface(IDirectDrawSurface4* surface);
    virtual ERROR_CODE UnlockSurface(IDirectDrawSurface4* surface);

    // The program-wide DirectDraw interface (null while no DirectDraw screen is set up).
    static IDirectDraw4* GetDirectDraw() { return s_pDirectDraw; }

    // Counts the BltFast calls made by the blits (for measurements and tests).
    static long GetBltFastCount() { return s_nBltFastCount; }

protected:
    int Alloc() override;
    void Free() override;

    // Points the pixels at the memory of a lock: the pitch from the lock's row length.
    // False (nothing changed) when the rows are not a whole number of pixels apart.
    bool TakeLock(const DDSURFACEDESC2& desc);
    // The DirectDraw-to-DirectDraw copy of a clipped rectangle (source corner at sx, sy,
    // w x h pixels) to (x, y) of dest; a lost surface is restored and the copy tried again.
    HRESULT BltFastTo(CxDDSurface* dest, long x, long y, long sx, long sy, long w, long h);

    IDirectDrawSurface4* m_pDDSurface;    // null while the pixels are not allocated
    IDirectDrawPalette* m_pDDPalette;
    // A lock found its surface lost and restored it: the pixels it held are gone.
    BOOL m_bRestoredLost;

    static IDirectDraw4* s_pDirectDraw;
    static long s_nBltFastCount;

private:
    // A blit that stays on DirectDraw: both surfaces made, unlocked, no mode, the source's
    // own key. Otherwise the drawing surface's blitters do it.
    bool UsesBltFast(CxDrawSurface* dest, long key, const BLIT_PARAMS* mode);
    ERROR_CODE BlitDD(CxDDSurface* dest, const CxRect& destRect, const CxRect* srcRect);

    CxDDSurface(const CxDDSurface&) = delete;
    CxDDSurface& operator=(const CxDDSurface&) = delete;
};

// Holds a DirectDraw COM interface: released when the holder goes, unless taken.
template <class T> class ZylComRef {
public:
    ZylComRef() : m_p(nullptr) {}
    ~ZylComRef()
    {
        if (m_p)
            m_p->Release();
    }
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T* Take()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    ZylComRef(const ZylComRef&) = delete;
    ZylComRef& operator=(const ZylComRef&) = delete;
    T* m_p;
};

#endif
