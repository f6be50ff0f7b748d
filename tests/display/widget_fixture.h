// Shared by the widget tests: a scene on an 8-bit surface of its own (no application), a
// parent window that records the notifications and keys that reach it, solid-colour image
// strips, and a controllable tick source for the window timers.
#ifndef WIDGET_FIXTURE_H
#define WIDGET_FIXTURE_H

#include "zyltest.h"
#include "scene_fixture.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxsurf.h"
#include "cxtimer.h"
#include "cxwindow.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

inline std::ostream& operator<<(std::ostream& os, const CxPoint& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

namespace widgettest {

struct Note {
    long type;
    CxDisplayObject* sender;
    long code;
    bool operator==(const Note& o) const { return type == o.type && sender == o.sender && code == o.code; }
};

inline std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{type " << n.type << ", code " << n.code << "}";
}

// A window that takes every notification and key that climbs to it.
class Recorder : public CxWindow {
public:
    std::vector<Note> notes;
    std::vector<long> keys;

    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override
    {
        (void)param;
        notes.push_back({type, sender, code});
    }
    void OnKeyDown(long key, long repeat) override
    {
        (void)repeat;
        keys.push_back(key);
    }
    // The codes of one sender's notifications, in order.
    std::vector<long> Codes(CxDisplayObject* sender = nullptr) const
    {
        std::vector<long> out;
        for (const Note& n : notes)
            if (!sender || n.sender == sender)
                out.push_back(n.code);
        return out;
    }
    void Clear()
    {
        notes.clear();
        keys.clear();
    }
};

// The tick count the window timers see while a fixture lives.
inline unsigned long& FakeTicks()
{
    static unsigned long ticks = 1000;
    return ticks;
}
inline unsigned long FakeTickSource() { return FakeTicks(); }

// Lets ms pass in steps of step ms, firing the due timers after each step.
inline void AdvanceTime(unsigned long ms, unsigned long step = 10)
{
    for (unsigned long t = 0; t < ms; t += step) {
        FakeTicks() += step;
        CxTimerCallBack::HandleTimers();
    }
}

// An 8-bit strip of frames of w x h, frame i filled with colours[i].
inline CxDrawSurface* SolidStrip(long w, long h, const std::vector<long>& colours)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(w * (long)colours.size(), h, 8);
    for (size_t i = 0; i < colours.size(); ++i) {
        CxRect r((long)i * w, 0, (long)(i + 1) * w - 1, h - 1);
        s->FillRect(&r, colours[i]);
    }
    return s;
}

inline BYTE PixelAt(CxDrawSurface* s, long x, long y)
{
    s->Lock();
    BYTE v = static_cast<BYTE*>(s->GetBits())[y * s->GetPitch() + x];
    s->UnLock();
    return v;
}

// A T constructed in place and destroyed again: what a stale pointer to a deleted widget
// reaches. Call its operations qualified (p->T::Op()), so that no table is read.
template <class T>
struct DeadObject {
    alignas(T) unsigned char storage[sizeof(T)];
    T* p;
    DeadObject()
    {
        p = ::new (storage) T;
        p->~T();
    }
};

// A 640 x 480 8-bit scene with the built-in font, a recording parent at (0, 0) covering it,
// the fake tick source, and nothing active or focused.
class WidgetTest : public scenetest::ScreenFixture {
protected:
    WidgetTest() : scenetest::ScreenFixture(640, 480) {}
    void SetUp() override
    {
        scenetest::ScreenFixture::SetUp();
        CxTimer::SetTickSource(FakeTickSource);
        CxFont::InitFonts();
        parent = ZYL_NEW Recorder();
        parent->Create(0, 0, 640, 480, nullptr, 0);
        parent->ShowWindow();
        ResetInput();
        CxDisplayObject::ClearDirtyList();
    }
    void TearDown() override
    {
        delete parent;
        parent = nullptr;
        ResetInput();
        CxFont::ShutDownFonts();
        scenetest::ScreenFixture::TearDown();
        CxTimer::SetTickSource(nullptr);
        CxError::ClearErrorCount();
    }
    static void ResetInput()
    {
        CxWindow::ResetInput();
    }
    static long DirtyCount() { return CxDisplayObject::GetDirtyList().GetCount(); }
    // Draws the dirty rectangles into the screen surface.
    void Redraw() { CxDisplayObject::UpdateScreen(); }
    Recorder* parent = nullptr;
};

} // namespace widgettest

#endif
