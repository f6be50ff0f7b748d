// Shared by the modal widget tests: a display application with a real window and screen
// under Xvfb, frame hooks that run inside modal loops, and real X input from xdotool started
// while a loop runs.
#ifndef MODAL_FIXTURE_H
#define MODAL_FIXTURE_H

#include "zyltest.h"
#include "winapp_fixture.h"
#include "cxdisapp.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxscreen.h"
#include "cxsurf.h"
#include "cxwindow.h"
#include "zylwin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace modaltest {

const char* const TITLE = "Zyl Widget Test";

// The application; onFrame runs inside every frame's update, before the redraw. It also
// keeps what input reached it, so that a test waits until its input has been taken (a key
// or a click whose effect is that nothing changes) instead of waiting a fixed time.
class FrameApp : public CxDisplayApp {
public:
    explicit FrameApp(const CxAppDescription& d) : CxDisplayApp(d) {}
    std::function<void()> onFrame;
    long frames = 0;
    struct Key {
        long key;
        long frame;                     // the frames begun when it was taken
    };
    std::vector<Key> keys;              // every OnKeyDown, in order
    CxPoint lastMove{-1, -1};           // the point of the last mouse move
    long lUps = 0;                      // left and right button-ups made by the user (not
    long rUps = 0;                      // the releases outside that the window makes itself)
    void Update(unsigned long arg) override
    {
        ++frames;
        if (onFrame) {
            std::function<void()> hook = onFrame;   // the hook may replace itself
            hook();
        }
        CxDisplayApp::Update(arg);
    }
    void OnKeyDown(long key, long repeat) override
    {
        keys.push_back({key, frames});
        CxDisplayApp::OnKeyDown(key, repeat);
    }
    void OnMouseMove(unsigned long k, const CxPoint& p) override
    {
        lastMove = p;
        CxDisplayApp::OnMouseMove(k, p);
    }
    void OnLButtonUp(unsigned long k, const CxPoint& p) override
    {
        lUps += !IsOutside(p);
        CxDisplayApp::OnLButtonUp(k, p);
    }
    void OnRButtonUp(unsigned long k, const CxPoint& p) override
    {
        rUps += !IsOutside(p);
        CxDisplayApp::OnRButtonUp(k, p);
    }
    // How many times the key has reached the application; with `settled`, only those taken
    // before the frame that runs now, so that a modal loop the key ended has returned (the
    // frame that takes a key still runs its update, inside the loop the key ends).
    long KeyTaken(long key, bool settled = false) const
    {
        long n = 0;
        for (const Key& k : keys)
            n += k.key == key && (!settled || k.frame + 1 < frames);
        return n;
    }

private:
    static bool IsOutside(const CxPoint& p) { return p.x == ZYL_OUTSIDE_COORD && p.y == ZYL_OUTSIDE_COORD; }
};

// xdotool command lines run one after another on a thread of their own (through the shell,
// with Wine's spawning of host programs, which waits for each), while the main thread runs
// frames. Done() tells when the last one has finished.
class XScript {
public:
    XScript() : m_hThread(nullptr), m_bDone(0) {}
    ~XScript() { Wait(); }
    bool Start(const std::vector<std::string>& xdotoolCommands)
    {
        m_pSpawn = (void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp");
        if (!m_pSpawn)
            return false;
        m_cCommands = xdotoolCommands;
        m_bDone = 0;
        m_hThread = CreateThread(nullptr, 0, &XScript::Main, this, 0, nullptr);
        return m_hThread != nullptr;
    }
    bool Done() const { return m_bDone != 0; }
    void Wait()
    {
        if (m_hThread) {
            WaitForSingleObject(m_hThread, 30000);
            CloseHandle(m_hThread);
            m_hThread = nullptr;
        }
    }

private:
    static DWORD WINAPI Main(void* self)
    {
        typedef long(__cdecl * SPAWN)(char* const argv[], int wait);
        XScript* x = static_cast<XScript*>(self);
        SPAWN spawn = (SPAWN)x->m_pSpawn;
        for (const std::string& c : x->m_cCommands) {
            std::string line = "/usr/bin/xdotool " + c;
            char* argv[] = {(char*)"/bin/sh", (char*)"-c", (char*)line.c_str(), nullptr};
            spawn(argv, 1);
        }
        InterlockedExchange(&x->m_bDone, 1);
        return 0;
    }

    HANDLE m_hThread;
    void* m_pSpawn = nullptr;
    std::vector<std::string> m_cCommands;
    volatile LONG m_bDone;
};

using winapptest::WindowPixel;

inline unsigned long PaletteRGB(CxDrawSurface* s, int index)
{
    const BYTE* p = s->GetPalette();
    return ((unsigned long)p[index * 3] << 16) | ((unsigned long)p[index * 3 + 1] << 8) | p[index * 3 + 2];
}

inline CxDrawSurface* Filled(long w, long h, BYTE c)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(w, h, 8);
    s->FillRect(nullptr, c);
    return s;
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::ClearErrors();
        CxAppDescription d = {TITLE, "widgettest.ini", 0, 0, 640, 480, 8, ZYL_APP_FRAMED, nullptr, 0, 0};
        app = new FrameApp(d);
        app->PreInit();
        app->Initialize();
        // Initialize installed the fatal-error box: the tests record errors themselves.
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        Pump();
    }
    void TearDown() override
    {
        app->onFrame = nullptr;
        winapptest::EndDisplayApp(app);
    }
    void Pump(int turns = 50) { winapptest::PumpQueued(app, turns); }
    // A client point as an X screen point, for xdotool.
    std::string At(long x, long y)
    {
        CxPoint p(x, y);
        app->ClientToScreen(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Ends a modal loop after ms of real time whatever happens, so that no run can hang.
    void Deadline(std::function<void()> end, DWORD ms = 30000)
    {
        DWORD start = GetTickCount();
        timedOut = false;
        app->onFrame = [this, end, start, ms]() {
            if (GetTickCount() - start > ms) {
                timedOut = true;
                end();
            }
        };
    }
    CxDrawSurface* Surface() { return app->GetScreen()->GetSurface(); }

    FrameApp* app = nullptr;
    bool timedOut = false;
};

} // namespace modaltest

#endif
