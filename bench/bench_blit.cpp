// The blitters' inner loops on 640 by 480 surfaces, each timed against a plain memcpy of
// the same bytes. Run by hand (scripts/bench.sh); prints one line per case:
//   name, microseconds per call, and the ratio of that time to a memcpy of one 8-bit frame
//   (307200 bytes; 1.00 = as fast as memcpy);
// then the true-colour paths against a memcpy of the frame each writes (16 or 32 bits per
// pixel), with the ratio each of the slow paths a game takes every frame should stay within.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cxsurf.h"
#include "zylcopy.h"

#include "benchtime.h"

namespace {

using benchtime::Measure;
using benchtime::QuietHandler;

// A sprite-like 8-bit picture: an opaque ellipse on a transparent (0) background, noise inside.
void MakeShape(CxDrawSurface& s)
{
    long w = s.GetWidth(), h = s.GetHeight();
    unsigned seed = 12345;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            seed = seed * 1103515245u + 12345u;
            long v = (dx * dx + dy * dy <= 1.0) ? 1 + (long)((seed >> 16) % 254) : 0;
            s.PutPixel(x, y, v);
        }
}

} // namespace

int main()
{
    CxError::InstallErrorHandler(QuietHandler);
    const long W = 640, H = 480;

    CxDrawSurface src8(W, H, 8), dst8(W, H, 8);
    MakeShape(src8);
    dst8.FillRect(nullptr, 7);
    CxDrawSurface dst16(W, H, 16, nullptr, 2), dst32(W, H, 32);
    CxDrawSurface src16(W, H, 16, nullptr, 2);
    src8.Blit(&src16, 0, 0);
    CxDrawSurface half8(W / 2, H / 2, 8);
    MakeShape(half8);

    std::vector<unsigned char> a((size_t)W * H), b((size_t)W * H);
    std::memset(a.data(), 1, a.size());
    double base = Measure([&] { std::memcpy(b.data(), a.data(), a.size()); });

    struct Row {
        const char* name;
        double us;
    };
    std::vector<Row> rows;
    auto add = [&](const char* name, double us) { rows.push_back({name, us}); };

    add("memcpy 307200 bytes", base);
    add("ZylFastCopy 307200 bytes", Measure([&] { ZylFastCopy(b.data(), a.data(), (unsigned long)a.size()); }));
    add("8-bit copy", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, -1); }));
    CxDrawSurface::SetUseMMX(TRUE);
    add("8-bit keyed copy, vector", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0); }));
    CxDrawSurface::SetUseMMX(FALSE);
    add("8-bit keyed copy, plain", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0); }));
    CxDrawSurface::SetUseMMX(TRUE);
    add("8 to 16 bits", Measure([&] { src8.Blit(&dst16, 0, 0, nullptr, -1); }));
    add("8 to 16 bits keyed", Measure([&] { src8.Blit(&dst16, 0, 0, nullptr, 0); }));
    add("8 to 32 bits", Measure([&] { src8.Blit(&dst32, 0, 0, nullptr, -1); }, 100));
    BLIT_PARAMS half = {BLIT_HALF, 0, 0, 0};
    add("half blend 8 to 16 bits", Measure([&] { src8.Blit(&dst16, 0, 0, nullptr, 0, &half); }, 100));
    add("half blend 16 to 16 bits", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, -1, &half); }, 100));
    add("half blend 8 to 8 bits", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0, &half); }, 100));
    add("half blend 8 to 16 bits, no key", Measure([&] { src8.Blit(&dst16, 0, 0, nullptr, -1, &half); }, 100));
    // 16 to 16 bits: every mode and key case of the pair (src16 is transparent where its
    // 8-bit source was 0, which is 0 at 16 bits too).
    CxDrawSurface dst555(W, H, 16, nullptr, 1);
    add("16 to 16 bits copy", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, -1); }));
    add("16 to 16 bits keyed", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, 0); }));
    add("16 to 16 bits, 565 to 555", Measure([&] { src16.Blit(&dst555, 0, 0, nullptr, -1); }, 100));
    add("half blend 16 to 16 bits keyed", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, 0, &half); }, 100));
    BLIT_PARAMS offset = {BLIT_OFFSET, {10}, -20, 30};
    add("offset mode 18, 16 bits", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, 0, &offset); }, 100));
    BLIT_PARAMS keyColor16 = {BLIT_KEYCOLOR, 0x1234, 0, 0};
    add("key colour mode 16, 16 bits", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, 0, &keyColor16); }, 100));
    BLIT_PARAMS silhouette16 = {BLIT_SILHOUETTE, 0x1234, 0, 0};
    add("silhouette mode 17, 16 bits", Measure([&] { src16.Blit(&dst16, 0, 0, nullptr, 0, &silhouette16); }, 100));
    CxRect whole(0, 0, W - 1, H - 1);
    add("scaled 320x240 to 640x480, 8 bits", Measure([&] { half8.BlitTo(&dst8, &whole, nullptr, -1, nullptr); }, 100));
    add("scaled 320x240 to 640x480, keyed", Measure([&] { half8.BlitTo(&dst8, &whole, nullptr, 0, nullptr); }, 100));
    CxDrawSurface half16(W / 2, H / 2, 16, nullptr, 2);
    half8.Blit(&half16, 0, 0);
    add("scaled 2x, 8 to 16 bits", Measure([&] { half8.BlitTo(&dst16, &whole, nullptr, -1, nullptr); }, 100));
    add("scaled 2x, 8 to 16 bits keyed", Measure([&] { half8.BlitTo(&dst16, &whole, nullptr, 0, nullptr); }, 100));
    add("scaled 2x, 16 bits", Measure([&] { half16.BlitTo(&dst16, &whole, nullptr, -1, nullptr); }, 100));
    add("scaled 2x, 16 bits keyed", Measure([&] { half16.BlitTo(&dst16, &whole, nullptr, 0, nullptr); }, 100));
    CxRect tall(0, 0, W / 2 - 1, H - 1);
    add("scaled 320x240 to 320x480 (rows)", Measure([&] { half8.BlitTo(&dst8, &tall, nullptr, -1, nullptr); }, 100));
    BLIT_PARAMS stripe = {9, 0, 0, 0};
    add("stripe mode 9", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0, &stripe); }, 100));
    BLIT_PARAMS framed = {13, 0, 0, 0};
    add("framed stripe mode 13", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0, &framed); }, 100));
    BLIT_PARAMS silhouette = {BLIT_SILHOUETTE, 249, 0, 0};
    add("silhouette mode 17", Measure([&] { src8.Blit(&dst8, 0, 0, nullptr, 0, &silhouette); }, 100));
    add("fill 16 bits", Measure([&] { dst16.FillRect(nullptr, 0x1234); }));
    // The palette builder: 255 colours (nothing to merge), and a 16-bit image of several
    // thousand colours merged down to 256.
    BYTE pal[768];
    add("palette of 255 colours (BuildPalette)", Measure([&] { src16.BuildPalette(pal, TRUE); }, 5, 5));
    CxDrawSurface many(W, H, 16, nullptr, 2);
    unsigned seed = 777;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            many.PutPixel(x, y, (long)((seed >> 16) & 0x0FFF) * 13 % 0xFFFF);
        }
    add("palette of 4096 colours (BuildPalette)", Measure([&] { many.BuildPalette(pal, FALSE); }, 3, 3));

    // The true-colour paths, each against a memcpy of the bytes it writes (the
    // destination's frame), with the ratio each should stay within.
    CxDrawSurface src32(W, H, 32), src24(W, H, 24), dst32b(W, H, 32), dst24(W, H, 24), dst555b(W, H, 16, nullptr, 1);
    CxDrawSurface key16(W, H, 16, nullptr, 2);
    {
        unsigned seed = 99;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                seed = seed * 1103515245u + 12345u;
                unsigned long v = (seed >> 8) & 0xFFFFFF;
                src32.PutPixel(x, y, (long)(v | ((unsigned long)(x * 255 / (W - 1)) << 24)));
                src24.PutPixel(x, y, (long)v);
                dst32b.PutPixel(x, y, (long)(v ^ 0x00A5A5A5));
            }
    }
    src8.Blit(&key16, 0, 0);   // the shape at 16 bits: 0 outside the ellipse
    std::vector<unsigned char> frame4((size_t)W * H * 4), frame4b((size_t)W * H * 4);
    std::memset(frame4.data(), 3, frame4.size());
    double copy4 = Measure([&] { std::memcpy(frame4b.data(), frame4.data(), frame4.size()); });
    double copy2 = Measure([&] { std::memcpy(frame4b.data(), frame4.data(), frame4.size() / 2); });
    struct Aim {
        const char* name;
        double us;
        double copyUs;
        double aim;   // 0: none (watched, not aimed at)
    };
    std::vector<Aim> aims;
    auto aim = [&](const char* name, double us, double copyUs, double limit) { aims.push_back({name, us, copyUs, limit}); };
    aim("32-bit half blend (mode 2)", Measure([&] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &half); }, 50), copy4, 3);
    BLIT_PARAMS alphaSrc = {BLIT_ALPHA_SOURCE, 0, 0, 0}, alphaDst = {BLIT_ALPHA_DEST, 0, 0, 0},
                alphaBoth = {BLIT_ALPHA_BOTH, 0, 0, 0};
    aim("32-bit alpha blend, source (mode 3)", Measure([&] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaSrc); }, 10, 8), copy4, 0);
    aim("32-bit alpha blend, destination (4)", Measure([&] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaDst); }, 10, 8), copy4, 0);
    aim("32-bit alpha blend, both (mode 5)", Measure([&] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaBoth); }, 10, 8), copy4, 0);
    aim("32-bit copy", Measure([&] { src32.Blit(&dst32b, 0, 0, nullptr, -1); }, 50), copy4, 0);
    aim("32 to 565", Measure([&] { src32.Blit(&dst16, 0, 0, nullptr, -1); }, 50), copy2, 12);
    aim("24 to 565", Measure([&] { src24.Blit(&dst16, 0, 0, nullptr, -1); }, 50), copy2, 40);
    aim("32 to 555", Measure([&] { src32.Blit(&dst555b, 0, 0, nullptr, -1); }, 50), copy2, 0);
    aim("24 to 555", Measure([&] { src24.Blit(&dst555b, 0, 0, nullptr, -1); }, 50), copy2, 0);
    aim("565 to 32", Measure([&] { src16.Blit(&dst32b, 0, 0, nullptr, -1); }, 50), copy4, 0);
    aim("24 to 32", Measure([&] { src24.Blit(&dst32b, 0, 0, nullptr, -1); }, 50), copy4, 0);
    aim("32 to 24", Measure([&] { src32.Blit(&dst24, 0, 0, nullptr, -1); }, 50), copy4 * 3 / 4, 0);
    aim("565 keyed frame (sprite shape)", Measure([&] { key16.Blit(&dst16, 0, 0, nullptr, 0); }, 50), copy2, 4);
    aim("8 to 32 with a palette", Measure([&] { src8.Blit(&dst32, 0, 0, nullptr, -1); }, 50), copy4, 3);
    aim("8 to 32 with a palette, keyed", Measure([&] { src8.Blit(&dst32, 0, 0, nullptr, 0); }, 50), copy4, 0);

    std::printf("640 x 480 surfaces: time per call, and its ratio to a memcpy of one 8-bit frame\n");
    std::printf("%-38s %10s %8s\n", "case", "us/call", "ratio");
    for (const Row& r : rows)
        std::printf("%-38s %10.1f %8.2f\n", r.name, r.us, r.us / base);
    std::printf("\nTrue-colour paths: time per call, and its ratio to a memcpy of the destination's frame\n");
    std::printf("%-38s %10s %8s %8s\n", "case", "us/call", "ratio", "aim");
    for (const Aim& a : aims) {
        double ratio = a.us / a.copyUs;
        if (a.aim > 0)
            std::printf("%-38s %10.1f %8.2f %5s%.0f %s\n", a.name, a.us, ratio, "<= ", a.aim, ratio <= a.aim ? "met" : "MISSED");
        else
            std::printf("%-38s %10.1f %8.2f\n", a.name, a.us, ratio);
    }
    std::fflush(stdout);
    return 0;
}
