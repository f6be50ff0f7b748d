// Shared by the modal dialog tests under Xvfb: a display application whose frames call a
// hook, and real X input started from inside a modal loop without waiting for it, so that
// the loop keeps turning while xdotool types and clicks.
#ifndef DIALOG_FIXTURE_H
#define DIALOG_FIXTURE_H

#include "zyltest.h"
#include "cxdisapp.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxscreen.h"
#include "cxsurf.h"
#include "cxwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

class HookedApp : public CxDisplayApp {
public:
    explicit HookedApp(const CxAppDescription& d) : CxDisplayApp(d) {}
    std::function<void()> onUpdate;
    void Update(unsigned long arg) override
    {
        CxDisplayApp::Update(arg);
        if (onUpdate)
            onUpdate();
    }
};

// xdotool with the arguments, started and left running (the caller's loop goes on).
inline HANDLE StartX(const std::string& args)
{
    std::string cmd = "/usr/bin/xdotool " + args;
    std::vector<char> buffer(cmd.begin(), cmd.end());
    buffer.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "could not start " << cmd;
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// One step of a scripted run inside a modal loop: once the X input of the earlier steps has
// been sent, at least `ms` have passed since the previous step and `ready` (when given)
// holds, `act` runs (reads the scene, starts X input...).
struct Step {
    long ms;
    std::function<void()> act;
    std::function<bool()> ready = nullptr;
};

class DialogAppTest : public ::testing::Test {
protected:
    static constexpr const char* kTitle = "Zyl Dialog Test";

    void SetUp() override
    {
        zyltest::ClearErrors();
        CxAppDescription d = {kTitle, "dialogtest.ini", 0, 0, 640, 480, 8, ZYL_APP_FRAMED, nullptr, 0, 0};
        app = new HookedApp(d);
        app->PreInit();
        app->Initialize();
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        Pump();
    }
    void TearDown() override
    {
        app->onUpdate = nullptr;
        for (HANDLE h : m_aProcesses) {
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
        m_aProcesses.clear();
        CxWindow::GetActiveStack().MakeEmpty();
        CxWindow::m_pActiveWindow = nullptr;
        CxWindow::m_pFocusWindow = nullptr;
        app->ShutDown();
        app->PostShutDown();
        delete app;
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        CxError::ClearErrorCount();
        CxDisplayObject::ClearDirtyList();
        zyltest::ClearErrors();
    }
    void Pump(int turns = 50)
    {
        for (int i = 0; i < turns; ++i) {
            MSG m;
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
                break;
            app->ProcessMessages(0);
        }
    }
    // Runs the steps from the frames of the next modal loop. A loop that waits more than
    // 20 s for a step, or is still running 20 s after the last one, is ended with the quit
    // message (the test then fails on what it expected). Call before the modal call.
    void Script(std::vector<Step> steps)
    {
        m_aSteps = std::move(steps);
        m_nStep = 0;
        m_nFrames = 0;
        m_lLastStepTick = GetTickCount();
        m_bTimedOut = false;
        app->onUpdate = [this]() {
            if (CxWindow::GetModalDepth() == 0 || m_bTimedOut)
                return;
            ++m_nFrames;
            DWORD elapsed = GetTickCount() - m_lLastStepTick;
            if (m_nStep < m_aSteps.size()) {
                Step& st = m_aSteps[m_nStep];
                if (m_nFrames >= 3 && elapsed >= (DWORD)st.ms && XDone() && (!st.ready || st.ready())) {
                    m_nFrames = 0;
                    m_lLastStepTick = GetTickCount();
                    ++m_nStep;
                    st.act();
                    return;
                }
            }
            if (elapsed > 20000) {
                m_bTimedOut = true;
                ADD_FAILURE() << "the dialog script stopped at step " << m_nStep;
                PostQuitMessage(0);
            }
        };
    }
    // Whether every X command started so far has ended.
    bool XDone()
    {
        for (HANDLE h : m_aProcesses)
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
                return false;
        return true;
    }
    size_t StepsDone() const { return m_nStep; }
    // Starts X input; waited for at tear-down.
    void X(const std::string& args)
    {
        HANDLE h = StartX(args);
        if (h)
            m_aProcesses.push_back(h);
    }
    // Waits for every X command started so far (inside a step: the loop stands still).
    void WaitX()
    {
        for (HANDLE h : m_aProcesses) {
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
        m_aProcesses.clear();
    }
    // The X command that focuses the application window, to put in front of keys.
    static std::string FocusThen(const std::string& rest)
    {
        return std::string("search --sync --name \"") + kTitle + "\" windowfocus --sync " + rest;
    }
    // A click at a point of the scene (client coordinates).
    void Click(long x, long y)
    {
        CxPoint p(x, y);
        app->ClientToScreen(p);
        X("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " sleep 0.2 click 1");
    }
    CxDrawSurface* Surface() { return app->GetScreen()->GetSurface(); }
    BYTE ScreenIndex(long x, long y)
    {
        CxDrawSurface* s = Surface();
        s->Lock();
        BYTE v = static_cast<BYTE*>(s->GetBits())[y * s->GetPitch() + x];
        s->UnLock();
        return v;
    }
    bool TimedOut() const { return m_bTimedOut; }

    HookedApp* app = nullptr;

private:
    std::vector<Step> m_aSteps;
    size_t m_nStep = 0;
    long m_nFrames = 0;
    DWORD m_lLastStepTick = 0;
    bool m_bTimedOut = false;
    std::vector<HANDLE> m_aProcesses;
};

} // namespace dialogtest

#endif
