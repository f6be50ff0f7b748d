// The main loop, its callbacks, quitting, activation and the screen and palette that the
// window application owns, under Xvfb.
#include "winapp_fixture.h"
#include "cxdibscr.h"
#include "cxcursor.h"

#include <cstring>

using namespace winapptest;

namespace {

std::vector<std::string> s_calls;
RecorderApp* s_app = nullptr;

void CallbackA() { s_calls.push_back("A"); }
void CallbackB() { s_calls.push_back("B"); }
void CallbackC() { s_calls.push_back("C"); }
void RemovesItself()
{
    s_calls.push_back("self");
    s_app->RemoveLoopCallback(RemovesItself);
}
void RemovesNext()
{
    s_calls.push_back("removes-next");
    s_app->RemoveLoopCallback(CallbackB);
}
void AddsC()
{
    s_calls.push_back("adds-c");
    s_app->AddLoopCallback(CallbackC);
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_calls.clear();
        app = new RecorderApp(Description(0, 0, 640, 480, ZYL_APP_FRAMED));
        s_app = app;
        app->QueryDisplayCaps();
        Drain();
    }
    void TearDown() override
    {
        app->Release();
        delete app;
        s_app = nullptr;
        Drain();
        CxError::ClearErrorCount();
        zyltest::ClearErrors();
    }
    void MakeWindow()
    {
        CxRect r(0, 0, 639, 479);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
    }
    RecorderApp* app = nullptr;
};

} // namespace

TEST_F(LoopTest, CallbacksOncePerTurnInOrderOfRegistration)
{
    app->AddLoopCallback(CallbackA);
    app->AddLoopCallback(CallbackB);
    app->AddLoopCallback(CallbackA);   // already there: nothing changes
    EXPECT_EQ(app->GetNumLoopCallbacks(), 2);
    app->RemoveLoopCallback(CallbackC);   // never registered: nothing changes
    EXPECT_EQ(app->GetNumLoopCallbacks(), 2);
    EXPECT_EQ(app->ProcessMessages(1), 0);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(app->updates, 1);
    app->RemoveLoopCallback(CallbackA);
    app->ProcessMessages(1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "B", "B"}));
}

TEST_F(LoopTest, CallbacksMayChangeTheListDuringTheWalk)
{
    struct Case {
        const char* name;
        std::vector<ZYLLOOPCALLBACK> registered;
        std::vector<std::string> first, second;
    } cases[] = {
        {"removes itself", {CallbackA, RemovesItself, CallbackB}, {"A", "self", "B"}, {"A", "B"}},
        {"removes the next one", {RemovesNext, CallbackB, CallbackA}, {"removes-next", "A"}, {"removes-next", "A"}},
        {"adds one at the tail", {AddsC, CallbackA}, {"adds-c", "A", "C"}, {"adds-c", "A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ZYLLOOPCALLBACK cb : {CallbackA, CallbackB, CallbackC, RemovesItself, RemovesNext, AddsC})
            app->RemoveLoopCallback(cb);
        for (ZYLLOOPCALLBACK cb : c.registered)
            app->AddLoopCallback(cb);
        s_calls.clear();
        app->ProcessMessages(1);
        EXPECT_EQ(s_calls, c.first);
        s_calls.clear();
        app->ProcessMessages(1);
        EXPECT_EQ(s_calls, c.second);
    }
}

TEST_F(LoopTest, QuitMessageEndsTheTurnBeforeCallbacksAndUpdate)
{
    app->AddLoopCallback(CallbackA);
    PostQuitMessage(0);
    EXPECT_EQ(app->ProcessMessages(1), 1);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(app->updates, 0);
    // No message: not an error, the turn runs the callbacks and the update.
    EXPECT_EQ(app->ProcessMessages(1), 0);
    EXPECT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(app->updates, 1);
}

TEST_F(LoopTest, RunAppEndsOnQuitAndOnTheThirdError)
{
    MakeWindow();
    ShowWindow(app->GetHWnd(), SW_SHOWNORMAL);
    // Quit from the update: the quit flag ends the loop at the next turn.
    app->onUpdate = [this]() {
        if (app->updates == 3)
            app->Quit();
    };
    EXPECT_EQ(app->RunApp(), ERR_NONE);
    EXPECT_GE(app->updates, 3);
    EXPECT_LE(app->updates, 4);

    // A WM_QUIT from elsewhere ends it too.
    Drain();
    app->ClearQuit();
    app->updates = 0;
    app->onUpdate = [this]() {
        if (app->updates == 2)
            PostQuitMessage(0);
    };
    app->RunApp();
    EXPECT_GE(app->updates, 2);
    EXPECT_LE(app->updates, 5);   // messages queued before the quit are still taken
    EXPECT_FALSE(app->IsQuitting());

    // Three reported errors end it at the start of the next turn, whatever the flag says.
    Drain();
    app->ClearQuit();
    app->updates = 0;
    CxError::ClearErrorCount();
    app->onUpdate = [this]() { app->ReportError(ERR_FREAD, "frame %ld", app->updates); };
    EXPECT_EQ(app->RunApp(), ERR_FREAD);
    EXPECT_EQ(app->updates, 3);
    EXPECT_EQ(zyltest::Errors().size(), 3u);
    app->ClearError();
}

TEST_F(LoopTest, ActivationCreatesTheScreen)
{
    MakeWindow();
    EXPECT_EQ(app->GetScreen(), nullptr);
    // Showing the window activates the application, and the activation makes the screen.
    app->ShowAppWindow();
    ASSERT_NE(app->GetScreen(), nullptr);
    EXPECT_TRUE(app->IsActive());
    CxDrawSurface* s = app->GetScreen()->GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), 640);
    EXPECT_EQ(s->GetHeight(), 480);
    EXPECT_EQ(s->GetBpp(), 8);
    EXPECT_EQ(s->GetPitch(), 640);
    EXPECT_EQ(Peek(s, 0, 0), 0);
    EXPECT_EQ(Peek(s, 639, 479), 0);
    EXPECT_EQ(app->GetScreen()->GetPalette(), app->GetPalette());
    EXPECT_FALSE(app->UsesDirectDraw());

    // Without a DirectDraw screen the screen stays over a deactivation.
    CxScreenSurface* first = app->GetScreen();
    app->OnActivateApp(0);
    EXPECT_EQ(app->GetScreen(), first);
    EXPECT_FALSE(app->IsActive());

    // With it the screen is given up, and the next activation makes one of the client size,
    // cleared to colour 0.
    app->SetDirectDrawFlag(TRUE);
    Poke(s, 5, 5, 77);
    app->OnActivateApp(0);
    EXPECT_EQ(app->GetScreen(), nullptr);
    app->OnActivateApp(1);
    ASSERT_NE(app->GetScreen(), nullptr);
    EXPECT_EQ(app->GetScreen()->GetSurface()->GetWidth(), 640);
    EXPECT_EQ(Peek(app->GetScreen()->GetSurface(), 5, 5), 0);
    app->SetDirectDrawFlag(FALSE);
}

TEST_F(LoopTest, NoScreenWhileAnErrorIsRecorded)
{
    MakeWindow();
    app->ReportError(ERR_FREAD, "earlier failure");
    EXPECT_EQ(app->CreateScreen(640, 480, 8), ERR_FREAD);
    EXPECT_EQ(app->GetScreen(), nullptr);
    EXPECT_EQ(app->ShowAppWindow(), ERR_FREAD);   // not shown either
    EXPECT_FALSE(app->IsVisible());
    app->ClearError();
}

TEST_F(LoopTest, PaletteOwnershipAndRealization)
{
    MakeWindow();
    app->ShowAppWindow();
    ASSERT_NE(app->GetScreen(), nullptr);
    CxPalette* original = app->GetPalette();
    ASSERT_NE(original, nullptr);

    app->SetPalette(nullptr);                    // changes nothing
    EXPECT_EQ(app->GetPalette(), original);
    app->SetPalette(original);                   // the one already held: kept
    EXPECT_TRUE(CxObject::IsValidObject(original));
    EXPECT_EQ(app->GetPalette(), original);

    // A new palette replaces (and deletes) the old one, reaches the screen and is realized
    // in the window's device context.
    CxPalette* red = ZYL_NEW CxPalette;
    ASSERT_NE(red, nullptr);
    red->CreateDefault(0);
    RGBQUAD entries[256];
    std::memcpy(entries, red->GetEntries(), sizeof(entries));
    entries[100].rgbRed = 255;
    entries[100].rgbGreen = 0;
    entries[100].rgbBlue = 0;
    red->Create(reinterpret_cast<BYTE*>(entries), 256, 0);
    app->SetPalette(red);
    EXPECT_FALSE(ZylIsValidBlock(original));
    EXPECT_EQ(app->GetPalette(), red);
    EXPECT_EQ(app->GetScreen()->GetPalette(), red);
    HDC dc = GetDC(app->GetHWnd());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), (HGDIOBJ)red->GetHPalette());
    ReleaseDC(app->GetHWnd(), dc);

    // The rebuilt section shows the new colour.
    CxDrawSurface* s = app->GetScreen()->GetSurface();
    Poke(s, 10, 10, 100);
    CxRect all(0, 0, 639, 479);
    app->GetScreen()->Update(&all);
    EXPECT_EQ(WindowPixel(app->GetHWnd(), 10, 10), 0xFF0000u);
}

TEST_F(LoopTest, InitializeAndShutDownRunTheCursorModule)
{
    MakeWindow();
    app->ShowAppWindow();
    app->Initialize();
    EXPECT_TRUE(CxCursor::IsInitialized());
    EXPECT_TRUE(CxCursor::IsWindowsCursor());   // flag 0x2 is off
    EXPECT_EQ(CxCursor::GetCursor(), 0);
    app->ShutDown();
    EXPECT_FALSE(CxCursor::IsInitialized());
    EXPECT_TRUE(CxCursor::IsHidden());
}

// The [App] keys CustomCursor and UseDirectDraw, read during start-up, override the
// description's flags 0x2 and 0x1 either way; without the keys the flags stand.
TEST(StartUpKeys, CustomCursorAndUseDirectDrawDriveTheStartUp)
{
    const struct {
        const char* what;
        unsigned long flags;
        const char* ini;  // null: no file
        bool custom, directDraw;
    } cases[] = {
        {"keys switch both on", ZYL_APP_FRAMED, "[App]\r\nCustomCursor=1\r\nUseDirectDraw=1\r\n", true, true},
        {"keys switch both off", ZYL_APP_FRAMED | ZYL_APP_CUSTOMCURSOR | ZYL_APP_DIRECTDRAW,
         "[App]\r\nCustomCursor=0\r\nUseDirectDraw=0\r\n", false, false},
        {"no keys: the flags", ZYL_APP_FRAMED | ZYL_APP_CUSTOMCURSOR | ZYL_APP_DIRECTDRAW, nullptr, true, true},
        {"no keys, no flags", ZYL_APP_FRAMED, nullptr, false, false},
    };
    const std::string ini = WindowsDir() + "\\startkeys.ini";
    for (const auto& c : cases) {
        zyltest::RemoveFile(ini);
        if (c.ini)
            zyltest::WriteFile(ini, c.ini);
        RecorderApp* app = new RecorderApp(Description(0, 0, 640, 480, c.flags, "startkeys.ini"));
        ASSERT_EQ(app->PreInit(), ERR_NONE) << c.what;
        ASSERT_EQ(app->Initialize(), ERR_NONE) << c.what;
        EXPECT_EQ((app->GetFlags() & ZYL_APP_CUSTOMCURSOR) != 0, c.custom) << c.what;
        EXPECT_EQ((app->GetFlags() & ZYL_APP_DIRECTDRAW) != 0, c.directDraw) << c.what;
        EXPECT_EQ(CxCursor::IsCustom() != 0, c.custom) << c.what;
        // A DirectDraw screen is tried only when asked for; a screen there is in any case
        // (the DIB screen when DirectDraw cannot be had).
        ASSERT_NE(app->GetScreen(), nullptr) << c.what;
        if (!c.directDraw) {
            EXPECT_FALSE(app->UsesDirectDraw()) << c.what;
        }
        app->ShutDown();
        app->Release();
        delete app;
        Drain();
    }
    zyltest::RemoveFile(ini);
    CxError::ClearErrorCount();
    zyltest::ClearErrors();
}
