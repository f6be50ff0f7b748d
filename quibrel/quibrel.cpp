// The program: its application object, start-up, gun polling and frame information.
#include "quibrel.h"

#include <cstdio>

#include "activity.h"
#include "calroom.h"
#include "cxtimer.h"
#include "zylport.h"

const CxAppDescription QuibrelApp::s_cDescription = {
    "[F1]Reset / [1][2][3][4]Shape / [+][-]Number / [Arrows]Spacing / [F4]FlashMode / [F5]Statistics / [F9]Frame Info",
    "quibrel.ini",
    0,
    0,
    640,
    480,
    8,
    ZYL_APP_FRAMED,
    nullptr,
    0,
    0,
};

#ifndef QUIBREL_NO_APP_OBJECT
// The program is its application object: built before every other global of the program.
// (A program that brings its own, such as the benchmark, builds without this one.)
QuibrelApp g_cQuibrelApp ZYL_APP_INIT_PRIORITY(QuibrelApp::s_cDescription);
#endif

CxText* g_pFpsText = nullptr;

namespace {

long s_lFrameCount = 0;

// The frame-information stopwatch, made on its first use.
CxTimer& Stopwatch()
{
    static CxTimer watch;
    return watch;
}

enum : long { INTERFACE_CODE_A = 13, INTERFACE_CODE_B = 14 };

} // namespace

QuibrelApp::QuibrelApp(const CxAppDescription& description) : CxGame(description) {}

QuibrelApp::~QuibrelApp() {}

ActivityBase* QuibrelApp::CreateActivity(long id)
{
    ZYL_VALIDATE_RET(nullptr);
    if (id != 0)
        return nullptr;
    return ZYL_NEW CalRoom;
}

void QuibrelApp::ProbeGunPort()
{
    for (unsigned short port = ZYL_GUNPORT_FIRST; port <= ZYL_GUNPORT_LAST; ++port) {
        g_nGunPort = port;
        long code = ZylReadGunCode();
        if (code == INTERFACE_CODE_A || code == INTERFACE_CODE_B)
            return;
    }
}

ERROR_CODE QuibrelApp::Initialize()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxGame::Initialize();
    ProbeGunPort();
    PushActivity(0);

    // A label like the game's own: shows information, takes no mouse input.
    g_pFpsText = NewLabel(560, 0, 100, 20, "0000");
    return GetErrorCode();
}

void QuibrelApp::Update(unsigned long arg)
{
    ZYL_VALIDATE_VOID();
    CxGame::Update(arg);
    Activity* activity = dynamic_cast<Activity*>(GetCurrentActivity());
    if (activity && !activity->IsBusy())
        activity->PollGun();
    if (!g_bFrameInfo) {
        if (g_pFpsText)
            g_pFpsText->HideWindow();
        return;
    }
    CxRect screen(0, 0, 639, 479);
    CxDisplayObject::Invalidate(&screen);
    if (!g_pFpsText)
        return;
    CxTimer& watch = Stopwatch();
    if (!watch.IsActive()) {
        watch.Start(0);
        s_lFrameCount = 0;
    } else if (watch.GetElapsed() > 999) {
        char text[32];
        std::snprintf(text, sizeof(text), "%05d FPS", (int)s_lFrameCount);
        g_pFpsText->SetText(CxString(text));
        watch.Start(0);
        s_lFrameCount = 0;
        g_pFpsText->ShowWindow();
    }
    ++s_lFrameCount;
}

ERROR_CODE QuibrelApp::ShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    delete g_pFpsText;
    g_pFpsText = nullptr;
    return CxGame::ShutDown();
}
