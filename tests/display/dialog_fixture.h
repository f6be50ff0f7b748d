// Shared by the common dialog tests under Xvfb: the modal test application, and a script
// of steps run from the frames of a modal loop, each starting real X input without waiting
// for it, so that the loop keeps turning while xdotool types and clicks.
#ifndef DIALOG_FIXTURE_H
#define DIALOG_FIXTURE_H

#include "modal_fixture.h"

namespace dialogtest {

// One step of a scripted run inside a modal loop: once the X input of the earlier steps has
// been sent, at least `ms` have passed since the previous step and `ready` (when given)
// holds, `act` runs (reads the scene, starts X input...).
struct Step {
    long ms;
    std::function<void()> act;
    std::function<bool()> ready = nullptr;
};

class DialogAppTest : public modaltest::ModalTest {
protected:
    void TearDown() override
    {
        app->onFrame = nullptr;
        m_cX.Wait();
        ModalTest::TearDown();
    }
    // Runs the steps from the frames of the next modal loop. A loop that waits more than
    // 30 s for a step, or is still running 30 s after the last one, is ended with the quit
    // message (the test then fails on what it expected). Call before the modal call.
    void Script(std::vector<Step> steps)
    {
        m_aSteps = std::move(steps);
        m_nStep = 0;
        m_nFrames = 0;
        m_lLastStepTick = GetTickCount();
        timedOut = false;
        app->onFrame = [this]() {
            if (CxWindow::GetModalDepth() == 0 || timedOut)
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
            if (elapsed > 30000) {
                timedOut = true;
                ADD_FAILURE() << "the dialog script stopped at step " << m_nStep;
                PostQuitMessage(0);
            }
        };
    }
    size_t StepsDone() const { return m_nStep; }
    bool TimedOut() const { return timedOut; }
    // Starts xdotool commands (one after another) while the loop runs.
    void X(const std::string& args)
    {
        m_cX.Wait();
        m_bStarted = m_cX.Start({args});
        EXPECT_TRUE(m_bStarted) << "xdotool could not be started";
    }
    bool XDone() const { return !m_bStarted || m_cX.Done(); }
    // Waits until the xdotool started last has finished.
    void WaitX() { m_cX.Wait(); }
    // The xdotool command that focuses the application window, to put in front of keys.
    static std::string FocusThen(const std::string& rest)
    {
        return std::string("search --sync --name \"") + modaltest::TITLE + "\" windowfocus --sync " + rest;
    }
    // A click at a point of the scene (client coordinates).
    void Click(long x, long y) { X("mousemove " + At(x, y) + " sleep 0.2 click 1"); }
    BYTE ScreenIndex(long x, long y)
    {
        CxDrawSurface* s = Surface();
        s->Lock();
        BYTE v = static_cast<BYTE*>(s->GetBits())[y * s->GetPitch() + x];
        s->UnLock();
        return v;
    }

private:
    modaltest::XScript m_cX;
    bool m_bStarted = false;
    std::vector<Step> m_aSteps;
    size_t m_nStep = 0;
    long m_nFrames = 0;
    DWORD m_lLastStepTick = 0;
};

} // namespace dialogtest

#endif
