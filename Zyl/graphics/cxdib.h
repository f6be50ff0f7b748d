// CxDib: a drawing surface whose pixels live in a GDI DIB section, selected into a memory
// device context of its own, so that GDI can copy from it (BitBlt) and draw into it.
//
// The section's colour table holds palette indices 0 to 255 (DIB_PAL_COLORS): its colours
// are those of the palette realized in the reference device context when the section is
// made. The reference device context is the screen's unless one is set (the DIB screen
// sets the window's).
//
// The rows of a DIB section are padded to 4 bytes. The surface's pitch is that row length
// in pixels, so a width whose padded row is not a whole number of pixels (24 bits per
// pixel with a width that is not a multiple of 4) cannot be had and is refused.
#ifndef CXDIB_H
#define CXDIB_H

#include "cxsurf.h"

class CxDib : public CxDrawSurface {
public:
    CxDib();
    virtual ~CxDib();

    HDC GetMemoryDC() const { return m_hDC; }
    HBITMAP GetDIBSection() const { return m_hBitmap; }
    HDC GetReferenceDC() const { return m_hRefDC; }
    void SetReferenceDC(HDC dc) { m_hRefDC = dc; }

    // The row length of a DIB section of this width and depth, in pixels, or 0 when the
    // padded row is not a whole number of pixels or the depth is not 8, 16, 24 or 32.
    static long SectionPitch(long width, long bpp);

protected:
    // The cache's hooks: the pixel memory is a DIB section.
    int Alloc() override;
    void Free() override;

    HDC m_hDC;                // memory device context holding the section
    HBITMAP m_hBitmap;        // the DIB section
    HGDIOBJ m_hOldBitmap;     // selected in m_hDC before, restored at release
    HPALETTE m_hOldPalette;   // selected in m_hDC before, restored at release when set
    HDC m_hRefDC;             // device context the section is made against; null = screen

private:
    CxDib(const CxDib&) = delete;
    CxDib& operator=(const CxDib&) = delete;
};

#endif
