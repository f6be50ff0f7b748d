// The screens' present rates on a 640 by 480 8-bit frame, each as a ratio to the raw copy
// it is built on, measured in one run:
//   DIB screen:        CxDibScreen::Update of the whole frame against one BitBlt of it
//   DirectDraw screen: CxDDScreen::Update of the whole frame against one BltFast of it,
//                      without and with the software cursor composited, and the check
//                      for lost surfaces that the display application makes every frame
// Run by hand (scripts/bench.sh runs it on a 640 x 480 X screen, which DirectDraw under Wine
// needs for its 640 x 480 x 8 mode). Prints microseconds per present and the ratio
// (1.00 = as fast as the raw copy).
#include <cstdio>

#include "cxddscrn.h"
#include "cxdibscr.h"
#include "cxpal.h"
#include "benchtime.h"

namespace {

HWND MakeWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.style = CS_OWNDC;
    wc.lpszClassName = "ZylBenchScreen";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "ZylBenchScreen", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    return w;
}

// A 10 x 10 square drawn and restored like the software cursor.
class SquareCursor : public CxScreenCursor {
public:
    long x = 300, y = 200;
    int IsWindowsCursor() override { return 0; }
    int IsInitialized() override { return 1; }
    int IsCustom() override { return 1; }
    int HasMoved() override { return 0; }
    ERROR_CODE Draw(CxDrawSurface* d) override
    {
        CxRect r(x, y, x + 9, y + 9);
        d->FillRect(&r, 255);
        return ERR_NONE;
    }
    ERROR_CODE Restore(CxDrawSurface* d) override
    {
        CxRect r(x, y, x + 9, y + 9);
        d->FillRect(&r, 0);
        return ERR_NONE;
    }
    void GetCursorRect(CxRect& out) override
    {
        out.left = x;
        out.top = y;
        out.right = x + 10;
        out.bottom = y + 10;
    }
};

void Line(const char* name, double us, double base)
{
    std::printf("%-34s %9.1f us  ratio %5.2f\n", name, us, us / base);
}

} // namespace

int main()
{
    CxError::InstallErrorHandler(benchtime::QuietHandler);
    HWND window = MakeWindow();
    CxPalette palette;
    palette.CreateDefault(0);

    {
        CxDibScreen dib;
        dib.Init(window);
        dib.SetPalette(&palette);
        dib.GetSurface()->Create(640, 480, 8, -1);
        dib.GetSurface()->FillRect(nullptr, 7);
        HDC windowDC = GetDC(window);
        double raw = benchtime::MeasureMean([&] {
            BitBlt(windowDC, 0, 0, 640, 480, dib.GetMemoryDC(), 0, 0, SRCCOPY);
            GdiFlush();
        });
        ReleaseDC(window, windowDC);
        double present = benchtime::MeasureMean([&] { dib.Update(nullptr); });
        Line("raw BitBlt of one frame", raw, raw);
        Line("CxDibScreen::Update (frame)", present, raw);
        dib.Close();
    }

    CxDDScreen* dd = ZYL_NEW CxDDScreen;
    ZYL_SCREEN_INIT init = {window, 640, 480, 8};
    if (dd->Init(&init) != ERR_NONE || dd->SetPalette(&palette) != ERR_NONE ||
        dd->GetSurface()->Create(640, 480, 8, -1) != ERR_NONE) {
        std::printf("DirectDraw screen: not available here (it needs a 640 x 480 display)\n");
        dd->Close();
        delete dd;
        DestroyWindow(window);
        return 0;
    }
    dd->GetSurface()->FillRect(nullptr, 7);
    IDirectDrawSurface4* primary = dd->GetPrimary();
    IDirectDrawSurface4* back = dd->GetDDSurface();
    RECT whole = {0, 0, 640, 480};
    // Every frame is new: one pixel of the back surface is written before each present, so
    // that no copy can be skipped for an unchanged surface.
    BYTE shade = 0;
    auto touch = [&] {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        if (SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
            static_cast<BYTE*>(desc.lpSurface)[0] = ++shade;
            back->Unlock(nullptr);
        }
    };
    // The raw copy and the presents take turns, round by round, so that a drift of the
    // machine's load or of the display's state falls on all of them alike.
    SquareCursor square;
    CxScreenCursor* installed = CxScreenSurface::GetCursorHook();
    CxRect small(100, 100, 163, 163);
    double raw = 1e30, present = 1e30, withCursor = 1e30, dirty = 1e30, lostCheck = 1e30;
    for (int round = 0; round < 6; ++round) {
        double t = benchtime::MeasureMean([&] {
            touch();
            primary->BltFast(0, 0, back, &whole, DDBLTFAST_NOCOLORKEY);
        }, 40, 1);
        raw = t < raw ? t : raw;
        CxScreenSurface::SetCursorHook(nullptr);
        t = benchtime::MeasureMean([&] {
            touch();
            dd->Update(nullptr);
        }, 40, 1);
        present = t < present ? t : present;
        CxScreenSurface::SetCursorHook(&square);
        t = benchtime::MeasureMean([&] {
            touch();
            dd->Update(nullptr);
        }, 40, 1);
        withCursor = t < withCursor ? t : withCursor;
        t = benchtime::MeasureMean([&] {
            touch();
            dd->Update(&small);
        }, 40, 1);
        dirty = t < dirty ? t : dirty;
        CxScreenSurface::SetCursorHook(installed);
        t = benchtime::MeasureMean([&] { dd->RestoreSurfaces(); }, 40, 1);
        lostCheck = t < lostCheck ? t : lostCheck;
    }
    Line("raw BltFast of one frame", raw, raw);
    Line("CxDDScreen::Update (frame)", present, raw);
    Line("CxDDScreen::Update (frame+cursor)", withCursor, raw);
    Line("CxDDScreen::Update (64x64+cursor)", dirty, raw);
    Line("CxDDScreen::RestoreSurfaces (none lost)", lostCheck, raw);
    dd->Close();
    delete dd;
    DestroyWindow(window);
    return 0;
}
