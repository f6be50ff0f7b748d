// The shot clock and the screen grab of the gun simulator and the end-to-end driver.
#include "zylgunsim.h"

double ZylGunClockMs()
{
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

CxScreenGrab::CxScreenGrab(long width, long height)
    : m_nWidth(width > 0 ? width : 0), m_nHeight(height > 0 ? height : 0), m_hScreen(GetDC(nullptr)),
      m_hMem(m_hScreen ? CreateCompatibleDC(m_hScreen) : nullptr), m_hDib(nullptr), m_hOld(nullptr), m_pBits(nullptr)
{
    if (!m_hMem || !m_nWidth || !m_nHeight)
        return;
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = m_nWidth;
    bi.bmiHeader.biHeight = -m_nHeight;   // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hDib = CreateDIBSection(m_hMem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hDib || !bits) {
        if (m_hDib)
            DeleteObject(m_hDib);
        m_hDib = nullptr;
        return;
    }
    m_pBits = (const DWORD*)bits;
    m_hOld = SelectObject(m_hMem, m_hDib);
}

CxScreenGrab::~CxScreenGrab()
{
    if (m_hDib) {
        SelectObject(m_hMem, m_hOld);
        DeleteObject(m_hDib);
    }
    if (m_hMem)
        DeleteDC(m_hMem);
    if (m_hScreen)
        ReleaseDC(nullptr, m_hScreen);
}

BOOL CxScreenGrab::Grab(long x, long y)
{
    if (!m_pBits || !BitBlt(m_hMem, 0, 0, m_nWidth, m_nHeight, m_hScreen, x, y, SRCCOPY))
        return FALSE;
    GdiFlush();
    return TRUE;
}

COLORREF CxScreenGrab::At(long x, long y) const
{
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    // The section's pixels are blue, green, red, unused from the low byte up.
    DWORD p = m_pBits[(size_t)y * (size_t)m_nWidth + (size_t)x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
