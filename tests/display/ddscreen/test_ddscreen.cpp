/*
 * Runs an application whose ini file asks for full-screen DirectDraw, fills a rectangle on its
 * surface and prints what reached the primary surface and the desktop. Only window creation and
 * the presence of a screen are asserted; the pixel values are printed for reading by eye.
 */
#include "winapp_fixture.h"
#include "cxcursor.h"
#include "cxddscrn.h"

using namespace winapptest;

namespace {

BYTE PrimaryPixel(CxDDScreen* screen, long x, long y)
{
    IDirectDrawSurface4* primary = screen->GetPrimary();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    // A missing primary or failed lock yields 0xEE, which a pixel of that index would also give.
    if (!primary || FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return 0xEE;
    BYTE v = static_cast<BYTE*>(desc.lpSurface)[y * desc.lPitch + x];
    primary->Unlock(nullptr);
    return v;
}

unsigned long ScreenPixel(int x, int y)
{
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    // COLORREF keeps red in the low byte, so red and blue swap to give RRGGBB: 0x0000FF becomes
    // FF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

} // namespace

TEST(DDScreen, Probe)
{
    zyltest::WriteFile(WindowsDir() + "\\ddtest.ini", "[App]\r\nUseDirectDraw=1\r\nFullScreen=1\r\n");
    RecorderApp* app = new RecorderApp(Description(0, 0, 640, 480, ZYL_APP_FRAMED, "ddtest.ini"));
    app->QueryDisplayCaps();
    CxRect r(0, 0, 639, 479);
    ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
    app->ShowAppWindow();
    for (auto& e : zyltest::Errors()) printf("err %d %s\n", e.code, e.text.c_str());
    ASSERT_NE(app->GetScreen(), nullptr);
    CxDDScreen* dd = dynamic_cast<CxDDScreen*>(app->GetScreen());
    printf("dd=%p usesDD=%d\n", (void*)dd, app->UsesDirectDraw());
    // The cast gives null for another kind of screen, and the drawing is then skipped without
    // failing.
    if (dd) {
        CxDrawSurface* s = dd->GetSurface();
        printf("surf %ldx%ld bpp %ld pitch %ld err %d\n", s->GetWidth(), s->GetHeight(), s->GetBpp(), s->GetPitch(), s->GetErrorCode());
        CxRect a(10, 10, 109, 59);
        s->FillRect(&a, 249);
        dd->Update(nullptr);
        // (20, 20) lies inside the filled rectangle, (200, 200) outside.
        printf("prim %d %d  pitch %ld\n", PrimaryPixel(dd, 20, 20), PrimaryPixel(dd, 200, 200), s->GetPitch());
        printf("screen %06lx %06lx pal249 %06lx\n", ScreenPixel(20, 20), ScreenPixel(200, 200), PaletteRGB(app->GetPalette(), 249));
    }
    app->ShutDown();
    app->Release();
    delete app;
    Drain();
}
