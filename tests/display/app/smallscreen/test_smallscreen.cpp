// On a 640 x 480 desktop a framed 640 x 480 application gets no frame: it is a popup
// over the whole desktop, and its screen covers the client area from (0, 0).
#include "winapp_fixture.h"
#include "cxcursor.h"

using namespace winapptest;

TEST(SmallScreen, FramedRequestBecomesAFramelessPopup)
{
    RecorderApp* app = new RecorderApp(Description(0, 0, 640, 480, ZYL_APP_FRAMED | ZYL_APP_CUSTOMCURSOR));
    app->QueryDisplayCaps();
    ASSERT_EQ(app->GetScreenWidth(), 640) << "runs on the 640 x 480 screen";
    ASSERT_EQ(app->GetScreenHeight(), 480);
    CxRect r(0, 0, 639, 479);
    ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
    DWORD style = (DWORD)GetWindowLongA(app->GetHWnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    CxRect w = app->GetWindowRect();
    CxRect c = app->GetClientRect();
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 639);
    EXPECT_EQ(w.bottom, 479);
    // No frame: the cursor module reads a client area at the window's own corner.
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, 639);
    EXPECT_EQ(c.bottom, 479);

    app->ShowAppWindow();
    ASSERT_NE(app->GetScreen(), nullptr);
    app->Initialize();
    CxDrawSurface* s = app->GetScreen()->GetSurface();
    s->FillRect(nullptr, 249);
    SetCursorPos(300, 200);
    EXPECT_EQ(CxCursor::GetImagePosition().x, 300);
    EXPECT_EQ(CxCursor::GetImagePosition().y, 200);
    app->GetScreen()->Update(nullptr);
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 639, 479), PaletteRGB(app->GetPalette(), 249));
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 300, 200), PaletteRGB(app->GetPalette(), 0));
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 302, 203), PaletteRGB(app->GetPalette(), 255));
    app->ShutDown();
    app->Release();
    delete app;
    Drain();
}
