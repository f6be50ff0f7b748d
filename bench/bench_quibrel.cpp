// The calibration room redrawn in full every frame (frame information on), against a raw
// GDI present of the same 640 x 480 8-bit frame, in one process and interleaved rounds.
//   bench_quibrel            prints both frame rates and their ratio
#include "benchtime.h"
#include "calroom.h"
#include "cxdisobj.h"
#include "cxscreen.h"
#include "cxsound.h"
#include "zylmisc.h"
#include "cxdibscr.h"
#include "cxsurf.h"
#include "cxtimer.h"
#include "quibrel.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double NowMs() { return benchtime::Now() * 1000.0; }

// A plain 8-bit DIB section with the screen's palette, blitted to the window.
class RawPresent {
public:
    RawPresent(HWND window, CxDrawSurface* frame) : m_hWnd(window)
    {
        // BITMAPINFO declares a single colour entry. This struct puts all 256 directly behind the
        // header, the layout CreateDIBSection reads through the cast.
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } bi;
        std::memset(&bi, 0, sizeof(bi));
        bi.h.biSize = sizeof(bi.h);
        bi.h.biWidth = 640;
        // A negative height makes the DIB top-down, so row 0 is the top line and the copy below
        // needs no flip. Rows of 640 bytes are already a multiple of four, so y * 640 + x holds
        // without padding.
        bi.h.biHeight = -480;
        bi.h.biPlanes = 1;
        bi.h.biBitCount = 8;
        bi.h.biCompression = BI_RGB;
        bi.h.biClrUsed = 256;
        const BYTE* pal = frame->GetPalette();
        // The palette is read as red, green, blue triples, while RGBQUAD starts with blue, hence
        // the reversed indices. With no palette the entries stay zero from the memset, which is
        // black.
        for (int i = 0; i < 256; ++i)
            if (pal)
                bi.colors[i] = RGBQUAD{pal[i * 3 + 2], pal[i * 3 + 1], pal[i * 3], 0};
        m_hDC = GetDC(window);
        m_hMem = CreateCompatibleDC(m_hDC);
        void* bits = nullptr;
        m_hDib = CreateDIBSection(m_hMem, (BITMAPINFO*)&bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The bitmap that was selected before is kept, because the destructor has to put it back.
        m_hOld = SelectObject(m_hMem, m_hDib);
        BYTE* out = (BYTE*)bits;
        // The frame is copied once, here, pixel by pixel. Present then only blits, so this slow
        // loop stays out of the measured rate. If no DIB was created, bits is null and nothing is
        // written.
        for (long y = 0; y < 480 && out; ++y)
            for (long x = 0; x < 640; ++x)
                out[y * 640 + x] = (BYTE)frame->GetPixel(x, y);
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // one goes back in first. The window DC is released, not deleted, since it came from GetDC.
    ~RawPresent()
    {
        SelectObject(m_hMem, m_hOld);
        DeleteObject(m_hDib);
        DeleteDC(m_hMem);
        ReleaseDC(m_hWnd, m_hDC);
    }
    // One frame of a bare GDI program: its look at the message queue (which also sends
    // what was drawn on to the display, as the window system does then), and the blit.
    void Present()
    {
        MSG msg;
        // Takes at most one message a frame, so a full queue is spread over several frames.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        BitBlt(m_hDC, 0, 0, 640, 480, m_hMem, 0, 0, SRCCOPY);
        // GDI may batch calls and return early. The flush makes the time of a frame include its
        // blit.
        GdiFlush();
    }

private:
    HWND m_hWnd;
    HDC m_hDC;
    HDC m_hMem;
    HBITMAP m_hDib;
    HGDIOBJ m_hOld;
};

class BenchApp : public QuibrelApp {
public:
    BenchApp() : QuibrelApp(s_cDescription) {}

    ERROR_CODE PreInit() override
    {
        // The base class runs first. Its result is returned only after both paths are set, so the
        // paths are changed even when it reports an error.
        ERROR_CODE e = QuibrelApp::PreInit();
        // The pictures of the build tree, whatever the start directory.
        CxString path(QUIBREL_GAMEPATH);
        SetInstallPath(path);
        SetCDPath(path);
        return e;
    }

    // Runs the measurements in place of a game loop and then returns. The room and raw rates come
    // first, then the single parts of a frame, then the presents per frame.
    ERROR_CODE RunApp() override
    {
        g_bFrameInfo = 1;
        // Fifty frames go by untimed, so that start-up work does not count in the first round.
        for (int i = 0; i < 50; ++i)
            ProcessMessages(1);
        const double roundMs = 800;
        double roomFrames = 0, roomMs = 0, rawFrames = 0, rawMs = 0;
        // Each round gives both kinds about 800 ms, so a change in machine load falls on both.
        // Four rounds make about 3.2 seconds for each.
        for (int round = 0; round < 4; ++round) {
            double t0 = NowMs();
            long n = 0;
            while (NowMs() - t0 < roundMs) {
                ProcessMessages(1);
                ++n;
            }
            // The clock is read again, because the last frame usually runs past the 800 ms. The
            // rate divides by the time really used.
            roomMs += NowMs() - t0;
            roomFrames += n;

            // Built anew each round from what the screen surface holds now. The copy is made
            // before t0 is reset, and the object is destroyed after rawMs is added, so neither is
            // timed.
            RawPresent raw(GetHWnd(), CxDisplayObject::GetScreenSurface());
            t0 = NowMs();
            n = 0;
            while (NowMs() - t0 < roundMs) {
                raw.Present();
                ++n;
            }
            rawMs += NowMs() - t0;
            rawFrames += n;
        }
        // Where a frame's time goes: a frame with nothing to redraw, and the scene's drawing
        // into the screen surface alone.
        auto rate = [](auto step) {
            // Calls step back to back for at least 500 ms and returns calls per second: 30 calls
            // in 510 ms give 58.8. The loop condition also keeps the divisor above zero.
            double t0 = NowMs();
            long n = 0;
            while (NowMs() - t0 < 500) {
                step();
                ++n;
            }
            return n * 1000.0 / (NowMs() - t0);
        };
        g_bFrameInfo = 0;
        // One untimed frame separates switching the frame information off from the idle
        // measurement.
        ProcessMessages(1);
        double idle = rate([this] { ProcessMessages(1); });
        // The right and bottom edges are inclusive: 639 and 479 cover the full 640 x 480.
        CxRect all(0, 0, 639, 479);
        double draw = rate([&all] {
            CxDisplayObject::Invalidate(&all);
            // The class name matters: this is the display objects' own UpdateScreen, while the
            // unqualified calls further down go to the application's.
            CxDisplayObject::UpdateScreen();
        });
        CxScreenSurface* screen = GetScreen();
        double present = rate([screen, &all] {
            MSG msg;
            // The filter admits one message number and PM_NOREMOVE takes nothing out, so the look
            // at the queue is paid for without using up any input.
            PeekMessageA(&msg, nullptr, WM_APP + 0x3F52, WM_APP + 0x3F52, PM_NOREMOVE);
            if (screen)
                screen->Update(&all);
        });
        double update = rate([this] { Update(1); });
        double bare = rate([this, &all] {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            CxDisplayObject::Invalidate(&all);
            UpdateScreen();
        });
        double game = rate([this, &all] {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            CxDisplayObject::Invalidate(&all);
            // Naming CxGame calls that class's version directly, without virtual dispatch, unlike
            // the plain Update(1) timed above.
            CxGame::Update(1);
        });
        double service = rate([] { CxSound::Service(); });
        double cursor = rate([] {
            POINT p;
            ZylGetCursorPos(&p);
        });
        std::printf("sound service alone: %10.1f calls/s; pointer position alone: %10.1f calls/s\n", service, cursor);
        auto peek = [] {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        };
        // Compare as time per frame, not as rates: if this gave 160 frames/s and the version
        // without sound and timers 200, the two would cost 6.25 - 5 = 1.25 ms.
        double parts = rate([this, &all, &peek] {
            peek();
            CxDisplayObject::Invalidate(&all);
            CxSound::Service();
            CxTimerCallBack::HandleTimers();
            UpdateScreen();
        });
        double withPointer = rate([this, &all, &peek] {
            peek();
            CxDisplayObject::Invalidate(&all);
            POINT p;
            ZylGetCursorPos(&p);
            UpdateScreen();
        });
        std::printf("frame label present: %s, mouse label present: %s\n", GetFrameRateLabel() ? "yes" : "no",
                    GetMouseLabel() ? "yes" : "no");
        std::printf("message look, sound service, timers, whole scene: %8.1f frames/s\n", parts);
        std::printf("message look, pointer position, whole scene: %8.1f frames/s\n", withPointer);
        std::printf("message look, whole scene drawn and presented: %8.1f frames/s\n", bare);
        std::printf("the same through the game's frame update: %8.1f frames/s\n", game);
        std::printf("frame with nothing to redraw: %8.1f frames/s\n", idle);
        std::printf("the application's update alone (no message look): %8.1f frames/s\n", update);
        std::printf("screen present of the whole frame with a message look: %8.1f frames/s\n", present);
        std::printf("full scene drawn into the screen surface only: %8.1f frames/s\n", draw);
        g_bFrameInfo = 1;
        // The counter is read before and after 100 frames and only the difference is used, so
        // earlier presents do not matter. A result of 1.00 means one present per frame.
        long p0 = CxDibScreen::GetPresentCount();
        for (int i = 0; i < 100; ++i)
            ProcessMessages(1);
        std::printf("presents per full-redraw frame: %.2f\n", (CxDibScreen::GetPresentCount() - p0) / 100.0);
        // Total frames over total time, so a longer round weighs more: 192 frames in 3210 ms give
        // 59.8 frames/s.
        double room = roomFrames * 1000.0 / roomMs, raw = rawFrames * 1000.0 / rawMs;
        std::printf("calibration room, full redraw every frame: %8.1f frames/s\n", room);
        std::printf("raw GDI present of the same 640x480 8-bit frame: %8.1f frames/s\n", raw);
        std::printf("ratio %.3f (aim: at least 0.85)\n", raw > 0 ? room / raw : 0.0);
        g_bFrameInfo = 0;
        return GetErrorCode();
    }
};

// Constructed during static initialization. The benchmark gets control through the PreInit and
// RunApp overrides.
BenchApp g_cBenchApp ZYL_APP_INIT_PRIORITY;

} // namespace
