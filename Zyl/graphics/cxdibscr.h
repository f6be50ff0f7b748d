// CxDibScreen: the windowed screen back end. Every frame is drawn into a DIB section
// (the CxDib part) and presented with BitBlt to the window's device context; the software
// cursor is drawn into the frame while it is presented and taken out again afterwards, so
// the surface the scene draws into never keeps it.
#ifndef CXDIBSCR_H
#define CXDIBSCR_H

#include "cxdib.h"
#include "cxscreen.h"

class CxDibScreen : public CxDib, public CxScreenSurface {
public:
    CxDibScreen();
    virtual ~CxDibScreen();

    // Presents the rectangle (null: the whole surface) together with the new and the
    // previous software cursor rectangles.
    ERROR_CODE Update(const CxRect* rect) override;
    // The window handle. Takes the window's device context as the reference of the section.
    ERROR_CODE Init(uintptr_t param) override;
    ERROR_CODE Init(HWND window) { return Init((uintptr_t)window); }
    ERROR_CODE Close() override;
    CxDrawSurface* GetSurface() override;
    // The first palette is only stored; a later one is realized in the window's device
    // context and the section is made again so that it takes the new colours.
    ERROR_CODE SetPalette(CxPalette* palette) override;
    // The surface's own 768-byte palette (CxDrawSurface::SetPalette) stays reachable.
    using CxDib::SetPalette;
    using CxDib::GetPalette;
    CxPalette* GetScreenPalette() { return CxScreenSurface::GetPalette(); }

    HWND GetWindow() const { return (HWND)m_lInitInfo; }

    // The cursor rectangle presented by the last compositing update, and whether the
    // Windows cursor was in use then (both program-wide).
    static const CxRect& GetLastCursorRect();
    static void ResetCursorState();

    // Counts the BitBlt calls made to the window (for measurements and diagnostics).
    static long GetPresentCount();

protected:
    // Copies one rectangle of the frame to the window (clipped to the surface).
    void Present(const CxRect& rect);

private:
    static int s_bWasWindowsCursor;
    static long s_nPresentCount;
};

#endif
