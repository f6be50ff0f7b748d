// What the gun simulator and the programs that drive the target program from outside (its
// end-to-end tests) share: a millisecond clock for timing shots, and the screen read back
// as the gun's sensor or a test's camera sees it.
#ifndef ZYLGUNSIM_H
#define ZYLGUNSIM_H

#include <windows.h>

// Milliseconds on the performance counter.
double ZylGunClockMs();

// A rectangle of the screen copied in one piece into a 32-bit picture of its own, so that
// one grab never mixes two frames.
class CxScreenGrab {
public:
    CxScreenGrab(long width, long height);
    ~CxScreenGrab();

    // Copies the rectangle whose top-left is the screen point (x, y); FALSE when it could
    // not be read (the picture then keeps its last contents).
    BOOL Grab(long x, long y);
    // A pixel of the last grab (0 outside the picture or without one).
    COLORREF At(long x, long y) const;
    long GetWidth() const { return m_nWidth; }
    long GetHeight() const { return m_nHeight; }

private:
    CxScreenGrab(const CxScreenGrab&) = delete;
    CxScreenGrab& operator=(const CxScreenGrab&) = delete;

    long m_nWidth;
    long m_nHeight;
    HDC m_hScreen;
    HDC m_hMem;
    HBITMAP m_hDib;
    HGDIOBJ m_hOld;
    const DWORD* m_pBits;
};

#endif
