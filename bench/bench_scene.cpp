// The frame's update-and-present on a 640 by 480 8-bit scene (a background sprite, twelve
// 64 by 64 keyed sprites, three texts) on the real DIB screen of a display application:
//   (a) one small sprite moved, (b) the whole screen invalidated,
// each timed against a raw present of the whole frame (the screen's Update), in one run.
// Run by hand (scripts/bench.sh); prints microseconds per frame and the ratios.
#include <cstdio>
#include <vector>

#include "cxdisapp.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxscreen.h"
#include "cxsprite.h"
#include "cxsurf.h"
#include "cxtext.h"
#include "benchtime.h"

namespace {

using benchtime::Median;
using benchtime::Now;
using benchtime::QuietHandler;

class BenchApp : public CxDisplayApp {
public:
    explicit BenchApp(const CxAppDescription& d) : CxDisplayApp(d) {}
};

}   // namespace

int main()
{
    CxError::InstallErrorHandler(QuietHandler);
    CxAppDescription d = {"Zyl Scene Bench", "scenebench.ini", 0, 0, 640, 480, 8, 0, nullptr, 0, 0};
    BenchApp* app = new BenchApp(d);
    app->PreInit();
    app->Initialize();
    CxError::InstallErrorHandler(QuietHandler);
    CxScreenSurface* screen = app->GetScreen();
    if (!screen || !screen->GetSurface() || !CxDisplayObject::GetRoot()) {
        std::printf("no screen\n");
        return 1;
    }

    // The scene.
    CxSprite background;
    CxDrawSurface* back = ZYL_NEW CxDrawSurface(640, 480, 8);
    for (long y = 0; y < 480; ++y) {
        CxRect row(0, y, 639, y);
        back->FillRect(&row, (BYTE)(16 + (y * 200) / 480));
    }
    background.SetImage(back);
    background.SetPriority(0xFFFFFFFFUL);
    background.SetParent(nullptr);
    background.MoveTo(0, 0);
    CxSprite sprites[12];
    for (int i = 0; i < 12; ++i) {
        CxDrawSurface* img = ZYL_NEW CxDrawSurface(64, 64, 8);
        img->FillRect(nullptr, 0);
        img->FillCircle(32, 32, 28, (BYTE)(230 + i));
        sprites[i].SetImage(img);
        sprites[i].SetTransparentColor(0);
        sprites[i].SetParent(nullptr);
        sprites[i].MoveTo(20 + (i % 6) * 100, 60 + (i / 6) * 200);
    }
    CxText texts[3];
    const char* words[3] = {"Frames per second: 60", "Hits 12  Misses 3", "Quibrel light-gun test"};
    for (int i = 0; i < 3; ++i) {
        texts[i].Create(10 + i * 200, 440, 190, 20, nullptr, i);
        texts[i].SetFont(-1);
        texts[i].SetTextColor(255);
        texts[i].SetText(words[i]);
    }
    app->UpdateScreen();

    CxRect all(0, 0, 639, 479);
    int flip = 0;
    auto rawFrame = [&] { screen->Update(nullptr); };
    auto movedFrame = [&] {
        flip ^= 1;
        sprites[5].MoveTo(520 + flip * 6, 60);
        app->UpdateScreen();
    };
    auto wholeFrame = [&] {
        CxDisplayObject::Invalidate(&all);
        app->UpdateScreen();
    };
    // The three kinds interleaved frame by frame, so that the load of the X server, which
    // varies from second to second, weighs on all of them alike.
    const int kRounds = 600;
    std::vector<double> tRaw(kRounds), tMoved(kRounds), tWhole(kRounds);
    for (int i = 0; i < 20; ++i) {
        rawFrame();
        movedFrame();
        wholeFrame();
    }
    for (int i = 0; i < kRounds; ++i) {
        double t0 = Now();
        rawFrame();
        double t1 = Now();
        movedFrame();
        double t2 = Now();
        wholeFrame();
        double t3 = Now();
        tRaw[i] = (t1 - t0) * 1e6;
        tMoved[i] = (t2 - t1) * 1e6;
        tWhole[i] = (t3 - t2) * 1e6;
    }
    double raw = Median(tRaw), moved = Median(tMoved), whole = Median(tWhole);
    double drawOnly = benchtime::MeasureMedian([&] {
        CxDisplayObject::Invalidate(&all);
        CxDisplayObject::UpdateScreen();
    });

    std::printf("raw present of the whole frame      %9.1f us\n", raw);
    std::printf("(a) one 64x64 sprite moved          %9.1f us  ratio %.3f\n", moved, moved / raw);
    std::printf("(b) whole screen invalidated        %9.1f us  ratio %.3f  (target <= 1.2)\n", whole, whole / raw);
    std::printf("    of which the whole redraw alone %9.1f us\n", drawOnly);
    std::printf("(a)/(b)                             %9.3f\n", moved / whole);

    for (int i = 0; i < 3; ++i)
        texts[i].Detach();
    for (int i = 0; i < 12; ++i)
        sprites[i].Detach();
    background.Detach();
    app->ShutDown();
    app->PostShutDown();
    delete app;
    return 0;
}
