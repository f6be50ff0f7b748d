// Printing and GDI-font strips.
#include "zylprint.h"

#include <commdlg.h>
#include <winspool.h>

#include <memory>

#include "cxbitmap.h"
#include "cxcursor.h"
#include "cxdib.h"
#include "cxpal.h"
#include "cxscreen.h"
#include "cxstring.h"
#include "cxsurfk.h"
#include "cxwinapp.h"

namespace {

// The printer settings of the default-printer path: made by the first ZylGetPrinterDC,
// reused by later ones (only the orientation is rewritten), freed by ZylReleasePrinterDC.
DEVMODEA* s_pDevMode = nullptr;

// Puts the cursor that was set back when printing ends, whatever path it takes.
class CursorRestorer {
public:
    CursorRestorer() : m_lCursor(CxCursor::GetCursor()) { CxCursor::SetCursor(1); }
    ~CursorRestorer() { CxCursor::SetCursor(m_lCursor); }

private:
    long m_lCursor;
};

// A printer device context released with ZylReleasePrinterDC on every path.
class PrinterDC {
public:
    explicit PrinterDC(HDC dc) : m_hDC(dc) {}
    ~PrinterDC()
    {
        if (m_hDC)
            ZylReleasePrinterDC(m_hDC);
    }
    HDC Get() const { return m_hDC; }

private:
    PrinterDC(const PrinterDC&) = delete;
    PrinterDC& operator=(const PrinterDC&) = delete;
    HDC m_hDC;
};

// An open printer handle, closed on every path.
class PrinterHandle {
public:
    PrinterHandle() : m_h(nullptr) {}
    ~PrinterHandle()
    {
        if (m_h)
            ClosePrinter(m_h);
    }
    HANDLE* Out() { return &m_h; }
    HANDLE Get() const { return m_h; }

private:
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE m_h;
};

// A GDI font selected into a device context for the life of the guard, then deselected and
// deleted.
class SelectedFont {
public:
    SelectedFont(HDC dc, HFONT font) : m_hDC(dc), m_hFont(font), m_hOld(nullptr)
    {
        if (m_hFont)
            m_hOld = SelectObject(m_hDC, m_hFont);
    }
    ~SelectedFont()
    {
        if (m_hOld)
            SelectObject(m_hDC, m_hOld);
        if (m_hFont)
            DeleteObject(m_hFont);
    }
    bool Ok() const { return m_hFont != nullptr && m_hOld != nullptr; }

private:
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;
    HDC m_hDC;
    HFONT m_hFont;
    HGDIOBJ m_hOld;
};

void FreeDevMode()
{
    if (s_pDevMode)
        ZylFree(s_pDevMode, __FILE__, __LINE__);
    s_pDevMode = nullptr;
}

// The name of the printer the default-printer path opens: the system's default printer, or
// the first one the enumeration finds when none is set.
bool DefaultPrinterName(ZylScratch<char>& name)
{
    DWORD size = 0;
    if (!GetDefaultPrinterA(nullptr, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        if (name.Alloc(size, __FILE__, __LINE__) && GetDefaultPrinterA(name, &size) && name[0])
            return true;
    }

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    const bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    const DWORD flags = nt ? 14 : PRINTER_ENUM_DEFAULT;
    const DWORD level = nt ? 4 : 5;

    DWORD needed = 0, count = 0;
    if (EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return false;
    ZylScratch<BYTE> buffer(needed, __FILE__, __LINE__);
    if (!buffer || !EnumPrintersA(flags, nullptr, level, buffer, needed, &needed, &count) || count == 0)
        return false;
    const char* first = nt ? reinterpret_cast<PRINTER_INFO_4A*>(buffer.Get())->pPrinterName
                           : reinterpret_cast<PRINTER_INFO_5A*>(buffer.Get())->pPrinterName;
    if (!first || !*first)
        return false;
    const size_t len = strlen(first) + 1;
    if (!name.Alloc(len, __FILE__, __LINE__))
        return false;
    memcpy(name, first, len);
    return true;
}

HDC DefaultPrinterDC(BOOL landscape)
{
    ZylScratch<char> name;
    if (!DefaultPrinterName(name))
        return nullptr;

    PrinterHandle printer;
    if (!OpenPrinterA(name, printer.Out(), nullptr))
        return nullptr;

    if (!s_pDevMode) {
        const LONG size = DocumentPropertiesA(nullptr, printer.Get(), name, nullptr, nullptr, 0);
        if (size < (LONG)sizeof(DEVMODEA) - 64)
            return nullptr;
        s_pDevMode = static_cast<DEVMODEA*>(ZylAllocSized((size_t)size, __FILE__, __LINE__, 1));
        if (!s_pDevMode)
            return nullptr;
        if (DocumentPropertiesA(nullptr, printer.Get(), name, s_pDevMode, nullptr,
                                DM_OUT_BUFFER) < 0) {
            FreeDevMode();
            return nullptr;
        }
    }
    s_pDevMode->dmFields |= DM_ORIENTATION;
    s_pDevMode->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return CreateDCA(nullptr, name, nullptr, s_pDevMode);
}

// The BITMAPINFO of a surface with its colour table (8 bits: the application's palette, else
// the surface's own; 16 bits: the channel masks of its bit usage).
struct SurfaceInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

void DescribeSurface(CxDrawSurface* surface, long rowPixels, SurfaceInfo& info)
{
    memset(&info, 0, sizeof(info));
    const long bpp = surface->GetBpp();
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = rowPixels;
    info.header.biHeight = surface->GetHeight();
    info.header.biPlanes = 1;
    info.header.biBitCount = (WORD)bpp;
    info.header.biCompression = BI_RGB;
    info.header.biSizeImage = (DWORD)(rowPixels * (bpp / 8) * surface->GetHeight());
    if (bpp == 8) {
        info.header.biClrUsed = 256;
        info.header.biClrImportant = 256;
        CxWindowApp* app = dynamic_cast<CxWindowApp*>(CxApp::GetApp());
        CxPalette* palette = app ? app->GetPalette() : nullptr;
        RGBQUAD* entries = palette && CxObject::IsValidObject(palette) ? palette->GetEntries() : nullptr;
        if (entries) {
            memcpy(info.colors, entries, sizeof(info.colors));
        } else {
            const BYTE* rgb = surface->GetPalette();
            for (int i = 0; i < 256; ++i)
                info.colors[i] = RGBQUAD{rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], 0};
        }
    } else if (bpp == 16) {
        info.header.biCompression = BI_BITFIELDS;
        const int r = surface->GetRedBits(), g = surface->GetGreenBits(), b = surface->GetBlueBits();
        DWORD* masks = reinterpret_cast<DWORD*>(info.colors);
        masks[0] = ((1u << r) - 1) << (g + b);
        masks[1] = ((1u << g) - 1) << b;
        masks[2] = (1u << b) - 1;
    }
}

// Where the picture goes on the page, in device pixels.
struct PagePlace {
    long x, y, width, height;
};

// Half an inch from the left and top edges, the page height less one inch high and as wide
// as the picture's aspect makes it. A picture that would then be wider than the page less
// one inch (a wide picture on a portrait page) is fitted to that width instead, its aspect
// kept, so that it lies whole on the page. False when the page leaves no room at all.
bool PlacePicture(HDC dc, long width, long height, PagePlace& place)
{
    const long pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
    const long dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const long roomWidth = pageWidth - dpiX, roomHeight = pageHeight - dpiY;
    if (roomWidth < 1 || roomHeight < 1)
        return false;
    place.x = dpiX / 2;
    place.y = dpiY / 2;
    place.height = roomHeight;
    place.width = (long)((long long)roomHeight * width / height);
    if (place.width > roomWidth) {
        place.width = roomWidth;
        place.height = (long)((long long)roomWidth * height / width);
    }
    // A picture of a single row or column still gets one device pixel across.
    if (place.width < 1)
        place.width = 1;
    if (place.height < 1)
        place.height = 1;
    return true;
}

// Draws the surface on the started page. ERR_MEMORY when its pixels, or the copy of rows
// that are not padded as a DIB's, cannot be had; ERR_UNKNOWN when the page has no room.
ERROR_CODE DrawPicture(HDC dc, CxDrawSurface* surface)
{
    const long width = surface->GetWidth(), height = surface->GetHeight();
    PagePlace place;
    if (!PlacePicture(dc, width, height, place))
        return ERR_UNKNOWN;

    ZylSurfaceLock lock(surface);
    if (!lock.Ok())
        return ERR_MEMORY;
    const long bytes = surface->GetBpp() / 8;
    const long pitch = surface->GetPitch();
    const BYTE* bits = lock.Bits();
    SurfaceInfo info;
    SetStretchBltMode(dc, COLORONCOLOR);
    if ((pitch * bytes) % 4 == 0) {
        // The rows go bottom to top for the DIB, and come back unchanged after.
        DescribeSurface(surface, pitch, info);
        surface->FlipVertical(nullptr);
        StretchDIBits(dc, place.x, place.y, place.width, place.height, 0, 0, width, height, bits,
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        surface->FlipVertical(nullptr);
        return ERR_NONE;
    }
    // A DIB row is padded to 4 bytes: rows that are not are copied, bottom row first.
    const size_t dibRow = ((size_t)width * bytes + 3) / 4 * 4;
    ZylScratch<BYTE> rows(dibRow * (size_t)height, __FILE__, __LINE__);
    if (!rows)
        return ERR_MEMORY;
    for (long row = 0; row < height; ++row)
        memcpy(rows + (size_t)(height - 1 - row) * dibRow, bits + (size_t)row * pitch * bytes,
               (size_t)width * bytes);
    DescribeSurface(surface, width, info);
    info.header.biSizeImage = (DWORD)(dibRow * height);
    StretchDIBits(dc, place.x, place.y, place.width, place.height, 0, 0, width, height, rows,
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    return ERR_NONE;
}

} // namespace

HDC ZylGetPrinterDC(HWND owner, BOOL useDialog, BOOL landscape)
{
    if (!useDialog)
        return DefaultPrinterDC(landscape);

    PRINTDLGA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.Flags = 0x18014C;  // no selection, no page numbers, print setup, return a DC, no file
    dialog.nCopies = 1;
    if (!PrintDlgA(&dialog))
        return nullptr;
    // The dialog's own copies of the settings are not kept.
    if (dialog.hDevMode)
        GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames)
        GlobalFree(dialog.hDevNames);
    return dialog.hDC;
}

BOOL ZylReleasePrinterDC(HDC dc)
{
    FreeDevMode();
    return DeleteDC(dc);
}

ERROR_CODE ZylPrintImage(CxDrawSurface* surface, BOOL landscape, BOOL useDialog)
{
    if (!ZYL_CHECK(CxObject::IsValidObject(surface)))
        return ERR_ASSERT;
    const long width = surface->GetWidth(), height = surface->GetHeight(), bpp = surface->GetBpp();
    if (width < 1 || height < 1 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return ERR_INVARG;

    CursorRestorer cursor;
    CxWindowApp* app = dynamic_cast<CxWindowApp*>(CxApp::GetApp());
    HWND window = app ? app->GetHWnd() : nullptr;
    if (!window)
        return ERR_UNKNOWN;

    PrinterDC dc(ZylGetPrinterDC(window, useDialog, landscape));
    if (!dc.Get())
        return ERR_UNKNOWN;

    DOCINFOA doc = {};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = "Printout";
    if (StartDocA(dc.Get(), &doc) < 1)
        return ERR_UNKNOWN;
    // A page that could not be given its picture is no printout: the document is given up.
    ERROR_CODE err = StartPage(dc.Get()) < 1 ? ERR_UNKNOWN : DrawPicture(dc.Get(), surface);
    if (err == ERR_NONE && EndPage(dc.Get()) < 1)
        err = ERR_UNKNOWN;
    if (err != ERR_NONE) {
        AbortDoc(dc.Get());
        return err;
    }
    EndDoc(dc.Get());
    return ERR_NONE;
}

ERROR_CODE ZylPrintAppImage(BOOL landscape, BOOL useDialog)
{
    CxWindowApp* app = dynamic_cast<CxWindowApp*>(CxApp::GetApp());
    if (!app)
        return ERR_UNKNOWN;
    CxScreenSurface* screen = app->GetScreen();
    CxDrawSurface* surface = screen ? screen->GetSurface() : nullptr;
    if (!surface)
        return ERR_UNKNOWN;
    return ZylPrintImage(surface, landscape, useDialog);
}

ERROR_CODE ZylPrintImageFile(const char* name, BOOL landscape, BOOL useDialog)
{
    if (!ZYL_CHECK(name != nullptr))
        return ERR_ASSERT;
    std::unique_ptr<CxBitmap> bitmap(CxBitmap::CreateFromFile(name));
    if (!bitmap)
        return ERR_MEMORY;
    if (bitmap->ErrorOccurred())
        return bitmap->GetErrorCode();
    return ZylPrintImage(bitmap.get(), landscape, useDialog);
}

namespace {

// The advance of one glyph cell and the room before it, by the strip's rule.
struct GlyphStep {
    long before;  // columns left free for a negative A width
    long advance; // columns after the glyph's origin
};

GlyphStep MeasureGlyph(HDC dc, int c, bool haveABC, const ABC& abc)
{
    GlyphStep step = {0, 0};
    if (haveABC) {
        if (abc.abcA < 0)
            step.before = -abc.abcA;
        step.advance = (abc.abcA > 0 ? abc.abcA : 0) + (long)abc.abcB + (abc.abcC < 0 ? -abc.abcC : abc.abcC);
    } else {
        char ch = (char)c;
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, &ch, 1, &extent);
        step.advance = extent.cx;
    }
    return step;
}

} // namespace

CxBitmap* ZylCreateFontBitmap(const CxString& face, long height)
{
    LOGFONTA logFont = {};
    logFont.lfHeight = height;
    lstrcpynA(logFont.lfFaceName, face.GetBuffer() ? face.GetBuffer() : "", LF_FACESIZE);

    // Measuring: the font in a small DIB's device context.
    CxDib measure;
    if (measure.Create(100, 100, 8) != ERR_NONE || !measure.GetMemoryDC())
        return nullptr;
    TEXTMETRICA metrics = {};
    GlyphStep steps[128] = {};
    long stripWidth = 0;
    {
        HDC dc = measure.GetMemoryDC();
        SetMapMode(dc, MM_TEXT);
        SelectedFont font(dc, CreateFontIndirectA(&logFont));
        if (!font.Ok() || !GetTextMetricsA(dc, &metrics) || metrics.tmHeight < 1)
            return nullptr;
        ABC widths[128] = {};
        const bool haveABC = GetCharABCWidthsA(dc, 0, 127, widths) != FALSE;
        // The strip is as wide as its cells need: 129 separators, one blank column per glyph.
        long x = 0;
        for (int c = 0; c < 128; ++c) {
            steps[c] = MeasureGlyph(dc, c, haveABC, widths[c]);
            x += 1 + steps[c].before + steps[c].advance + 1;
        }
        stripWidth = x + 1;
    }

    CxDib dib;
    if (dib.Create(stripWidth, metrics.tmHeight, 8) != ERR_NONE || !dib.GetMemoryDC())
        return nullptr;
    const CxRect whole(0, 0, stripWidth - 1, metrics.tmHeight - 1);
    dib.FillRect(&whole, 9);
    HDC dc = dib.GetMemoryDC();
    SetMapMode(dc, MM_TEXT);
    SetBkColor(dc, DIBINDEX(9));
    SetTextColor(dc, DIBINDEX(0));
    SelectedFont font(dc, CreateFontIndirectA(&logFont));
    if (!font.Ok())
        return nullptr;

    long x = 0;
    for (int c = 0; c < 128; ++c) {
        GdiFlush();
        dib.DrawLine(x, 0, x, metrics.tmHeight - 1, 255);
        x += 1;
        x += steps[c].before;
        char ch = (char)c;
        TextOutA(dc, x, 0, &ch, 1);
        x += steps[c].advance + 1;
    }
    GdiFlush();
    dib.DrawLine(x, 0, x, metrics.tmHeight - 1, 255);
    x += 1;

    std::unique_ptr<CxBitmap> strip(ZYL_NEW CxBitmap);
    if (!strip || strip->Create(x, metrics.tmHeight, 8) != ERR_NONE)
        return nullptr;
    strip->SetColorKey(9);
    const CxRect source(0, 0, x - 1, metrics.tmHeight - 1);
    dib.Blit(strip.get(), 0, 0, &source, -1, nullptr);
    return strip.release();
}
