#include "cxdib.h"

#include <cstring>

CxDib::CxDib()
    : m_hDC(nullptr), m_hBitmap(nullptr), m_hOldBitmap(nullptr), m_hOldPalette(nullptr),
      m_hRefDC(nullptr)
{
}

CxDib::~CxDib()
{
    // The section must go while this object's Free is still the one the cache reaches.
    if (ZYL_CHECK(CxObject::IsValidObject(this)))
        CxDrawSurface::Destroy();
}

long CxDib::SectionPitch(long width, long bpp)
{
    if (width < 1 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return 0;
    // Rows of a DIB section are padded to a multiple of 4 bytes.
    long long rowBytes = (((long long)width * bpp + 31) / 32) * 4;
    long long bytesPerPixel = bpp / 8;
    if (rowBytes % bytesPerPixel != 0 || rowBytes / bytesPerPixel > 0x7FFFFFFFLL)
        return 0;
    return (long)(rowBytes / bytesPerPixel);
}

int CxDib::Alloc()
{
    ZYL_VALIDATE_RET(0);
    if (ErrorOccurred())
        return 0;
    if (!ZYL_CHECK(m_hBitmap == nullptr && m_pBits == nullptr))
        return m_hBitmap != nullptr;

    long pitch = SectionPitch(m_nWidth, m_nBpp);
    if (pitch == 0 || m_nHeight < 1) {
        ReportError(ERR_INVARG, "No DIB section of %ld by %ld pixels at %ld bits per pixel", m_nWidth,
                    m_nHeight, m_nBpp);
        return 0;
    }

    // Header and a colour table of 256 palette-relative entries (indices 0 to 255).
    union {
        BITMAPINFO info;
        unsigned char bytes[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)];
    } bmi;
    std::memset(&bmi, 0, sizeof(bmi));
    BITMAPINFOHEADER& h = bmi.info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = m_nWidth;
    h.biHeight = -m_nHeight;    // rows from the top
    h.biPlanes = 1;
    h.biBitCount = (WORD)m_nBpp;
    h.biCompression = BI_RGB;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 150;
    h.biYPelsPerMeter = 150;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    WORD* indices = reinterpret_cast<WORD*>(bmi.bytes + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 256; ++i)
        indices[i] = (WORD)i;

    // Without a reference device context of its own the section is made for the screen's.
    ZylWindowDC screenDC;
    HDC dc = m_hRefDC ? m_hRefDC : screenDC.Acquire(nullptr);
    if (!dc) {
        ReportError(ERR_UNKNOWN, "::GetDC(NULL) failed");
        return 0;
    }

    void* bits = nullptr;
    // Only an 8-bit section has a colour table; deeper ones hold their colours themselves.
    ZylGdiObject<HBITMAP> section(CreateDIBSection(dc, &bmi.info, m_nBpp == 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS,
                                                   &bits, nullptr, 0));
    if (!section || !bits) {
        ReportError(ERR_MEMORY, "CreateDIBSection failed");
        return 0;
    }
    ZYL_ASSERT(m_hDC == nullptr);
    if (!m_hDC)
        m_hDC = CreateCompatibleDC(nullptr);
    if (!m_hDC) {
        // Without a device context the section is of no use: it is given back at once.
        ReportError(ERR_MEMORY, "CreateCompatibleDC() failed");
        return 0;
    }
    m_hBitmap = section.Release();
    m_pBits = bits;
    m_nPitch = pitch;
    SetBitUsage(m_nBpp == 16 ? BITUSAGE_555 : BITUSAGE_DEFAULT);
    m_hOldBitmap = SelectObject(m_hDC, m_hBitmap);
    if (!m_hOldBitmap)
        ZYL_LOG_ERROR("::SelectObject() failed");
    return ErrorOccurred() ? 0 : 1;
}

void CxDib::Free()
{
    ZYL_VALIDATE_VOID();
    if (m_hDC) {
        if (m_hOldPalette) {
            if (!SelectPalette(m_hDC, m_hOldPalette, FALSE))
                ZYL_LOG_ERROR("::SelectPalette() failed");
            m_hOldPalette = nullptr;
        }
        if (m_hOldBitmap) {
            if (!SelectObject(m_hDC, m_hOldBitmap))
                ZYL_LOG_ERROR("::SelectObject() failed");
            m_hOldBitmap = nullptr;
        }
        if (!DeleteDC(m_hDC))
            ZYL_LOG_ERROR("::DeleteDC() failed");
        m_hDC = nullptr;
    }
    if (m_hBitmap) {
        if (!DeleteObject(m_hBitmap))
            ZYL_LOG_ERROR("::DeleteObject() failed");
        m_hBitmap = nullptr;
    }
    m_pBits = nullptr;
}
