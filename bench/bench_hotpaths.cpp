// The hot paths of a shot and of a frame, each as a ratio in one run:
//   - the stripe modes 8 to 15 (the light gun's code patterns) and the silhouette mode 17 on
//     a 640 by 480 8-bit sprite-like source (about a third of it transparent), against a
//     memcpy of one frame;
//   - the DIB screen's present with the software cursor against a raw present (Windows
//     cursor), an update with nothing to redraw and a still cursor, and the pointer queries
//     each of them makes.
// The CRC-32 and the read of a record have a benchmark of their own (bench_crc).
// Run by hand (scripts/bench.sh). Needs a display (Xvfb) for the screen part.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cxcursor.h"
#include "cxdibscr.h"
#include "cxsurf.h"

#include "benchtime.h"

namespace {

using benchtime::Now;
using benchtime::QuietHandler;

// The fastest single call, in microseconds (pure computation: the scheduler only adds).
template <class F>
double Fastest(F f, int calls = 100, int rounds = 15)
{
    return benchtime::Measure(f, calls, rounds);
}

// Per-call times (benchtime::Sample) for the cases that talk to the X server: their median
// is the figure, the fastest call would hide round trips that happen to be cheap. Each
// present is followed by a turn of the message loop, as in the main loop: Wine sends the
// window's pixels to the X server when the queue is next looked at, so a present is only
// whole after it.
using benchtime::Median;
using benchtime::Sample;

// A sprite-like picture: an opaque ellipse covering two thirds of the surface on a
// transparent (0) background, noise of 1 to 254 inside.
void MakeSprite(CxDrawSurface& s)
{
    long w = s.GetWidth(), h = s.GetHeight();
    const double k = 0.9213;   // area of the ellipse: pi k^2 / 4 = 2/3
    unsigned seed = 12345;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (k * w / 2.0), dy = (y - h / 2.0) / (k * h / 2.0);
            seed = seed * 1103515245u + 12345u;
            long v = (dx * dx + dy * dy <= 1.0) ? 1 + (long)((seed >> 16) % 254) : 0;
            s.PutPixel(x, y, v);
        }
}

struct Row {
    const char* name;
    double us;
    double ratio;
};

void Print(const char* title, const char* against, const std::vector<Row>& rows)
{
    std::printf("\n%s\n%-44s %10s %8s  (ratio to %s)\n", title, "case", "us/call", "ratio", against);
    for (const Row& r : rows)
        std::printf("%-44s %10.2f %8.2f\n", r.name, r.us, r.ratio);
}

void BenchBlits()
{
    const long W = 640, H = 480;
    CxDrawSurface src(W, H, 8), dst(W, H, 8);
    MakeSprite(src);
    dst.FillRect(nullptr, 7);
    long clear = 0;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            clear += src.GetPixel(x, y) == 0;

    std::vector<unsigned char> a((size_t)W * H, 1), b((size_t)W * H);
    double base = Fastest([&] { std::memcpy(b.data(), a.data(), a.size()); }, 200);
    std::vector<Row> rows;
    auto add = [&](const char* name, double us) { rows.push_back({name, us, us / base}); };
    add("memcpy of one frame (307200 bytes)", base);
    add("keyed copy (mode 0)", Fastest([&] { src.Blit(&dst, 0, 0, nullptr, 0); }));
    static const char* const names[] = {"stripe mode 8",  "stripe mode 9",  "stripe mode 10",
                                        "stripe mode 11", "framed stripe mode 12",
                                        "framed stripe mode 13", "framed stripe mode 14",
                                        "framed stripe mode 15"};
    double worst = 0;
    for (long m = 8; m <= 15; ++m) {
        BLIT_PARAMS p = {m, 0, 0, 0};
        double us = Fastest([&] { src.Blit(&dst, 0, 0, nullptr, 0, &p); });
        worst = std::max(worst, us);
        add(names[m - 8], us);
    }
    add("stripe modes 8 to 15, the slowest", worst);
    BLIT_PARAMS sil = {BLIT_SILHOUETTE, 249, 0, 0};
    add("silhouette mode 17", Fastest([&] { src.Blit(&dst, 0, 0, nullptr, 0, &sil); }));
    char title[160];
    std::snprintf(title, sizeof(title),
                  "Blits of a 640 x 480 8-bit sprite (%.0f%% transparent, key 0); targets: "
                  "stripes <= 3, mode 17 <= 2",
                  100.0 * clear / (W * H));
    Print(title, "memcpy", rows);
}

void BenchScreen()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZylBenchScreen";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("ZylBenchScreen", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        std::printf("\nScreen: no window (no display?)\n");
        return;
    }
    // What the main loop does between frames: take the queued messages.
    auto pump = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    };
    for (int i = 0; i < 50; ++i)
        pump();

    CxDibScreen* screen = new CxDibScreen;
    screen->Init(window);
    screen->Create(640, 480, 8);
    CxDrawSurface* frame = screen->GetSurface();
    frame->FillRect(nullptr, 100);
    SetCursorPos(320, 240);   // over the window; still from now on
    Sleep(20);
    pump();
    CxRect all(0, 0, 639, 479), none;

    // Raw and software-cursor presents alternate in rounds, so that both see the same load.
    std::vector<double> raw, soft, idle, loop;
    long softQueries = 0, idleQueries = 0, softCalls = 0, idleCalls = 0;
    for (int round = 0; round < 8; ++round) {
        CxCursor::ShutDown();
        CxCursor::Initialize(FALSE, 8, BITUSAGE_PALETTE);
        screen->Update(&all);
        screen->Update(&all);
        Sample(raw, [&] { screen->Update(&all); pump(); }, 40);

        CxCursor::ShutDown();
        CxCursor::Initialize(TRUE, 8, BITUSAGE_PALETTE);
        CxCursor::SetCursor(ZYL_CURSOR_ARROW);
        screen->Update(&all);
        pump();
        long q0 = CxCursor::GetPointerQueryCount();
        Sample(soft, [&] { screen->Update(&all); pump(); }, 40);
        softQueries += CxCursor::GetPointerQueryCount() - q0;
        softCalls += 40;
        q0 = CxCursor::GetPointerQueryCount();
        Sample(idle, [&] { screen->Update(&none); pump(); }, 40);
        Sample(loop, [&] { pump(); }, 40);
        idleQueries += CxCursor::GetPointerQueryCount() - q0;
        idleCalls += 40;

    }
    CxCursor::ShutDown();
    double base = Median(raw);
    std::vector<Row> rows;
    auto add = [&](const char* name, double us) { rows.push_back({name, us, us / base}); };
    add("raw present of the frame (Windows cursor)", base);
    add("present with the software cursor", Median(soft));
    add("update with nothing to redraw, still cursor", Median(idle));
    add("a turn of the message loop alone", Median(loop));
    Print("DIB screen, 640 x 480 x 8 (median per call); target: software cursor <= 1.10",
          "a raw present", rows);
    std::printf("%-44s %10.2f\n", "update with nothing, beyond the loop turn", Median(idle) - Median(loop));
    std::printf("%-44s %10.3f\n", "pointer queries per present", (double)softQueries / softCalls);
    std::printf("%-44s %10.3f\n", "pointer queries per update with nothing", (double)idleQueries / idleCalls);
    delete screen;
    DestroyWindow(window);
}

} // namespace

int main()
{
    CxError::InstallErrorHandler(QuietHandler);
    BenchBlits();
    BenchScreen();
    std::fflush(stdout);
    return 0;
}
