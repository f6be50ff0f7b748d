// Windows without an application window: creation, showing, centring, resizing, the
// activation stack, focus, per-window timers, key and mouse routing through the
// dispatchers, and notifications climbing through windows.
#include "zyltest.h"
#include "zylkeys.h"
#include "scene_fixture.h"
#include "cxdisobj.h"
#include "cxsurf.h"
#include "cxtimer.h"
#include "cxwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

std::string P(const char* what, const std::string& who, const CxPoint& p)
{
    return std::string(what) + " " + who + " " + std::to_string(p.x) + "," + std::to_string(p.y);
}

// A window that records its input under a name; keys it does not take climb on.
class Probe : public CxWindow {
public:
    explicit Probe(const std::string& n, bool takeKeys = true) : name(n), keys(takeKeys) {}
    std::string name;
    bool keys;
    std::vector<long> timers;
    long sizeCalls = 0;
    long focusCalls = 0;
    void OnKeyDown(long key, long repeat) override
    {
        if (!keys) {
            CxWindow::OnKeyDown(key, repeat);
            return;
        }
        g_log.push_back("keydown " + name + " " + std::to_string(key) + " " + std::to_string(repeat));
    }
    void OnKeyUp(long key, long repeat) override { g_log.push_back("keyup " + name + " " + std::to_string(key)); }
    void OnMouseMove(unsigned long, const CxPoint& p) override { g_log.push_back(P("move", name, p)); }
    void OnLButtonDown(unsigned long, const CxPoint& p) override { g_log.push_back(P("ldown", name, p)); }
    void OnLButtonUp(unsigned long, const CxPoint& p) override { g_log.push_back(P("lup", name, p)); }
    void OnLButtonDblClk(unsigned long, const CxPoint& p) override { g_log.push_back(P("ldbl", name, p)); }
    void OnRButtonDown(unsigned long, const CxPoint& p) override { g_log.push_back(P("rdown", name, p)); }
    void OnRButtonUp(unsigned long, const CxPoint& p) override { g_log.push_back(P("rup", name, p)); }
    void OnRButtonDblClk(unsigned long, const CxPoint& p) override { g_log.push_back(P("rdbl", name, p)); }
    void OnTimer(CxTimerCallBack* t) override { timers.push_back((long)t->GetID()); }
    void OnSize(const CxSize*) override { ++sizeCalls; }
    void OnSetFocus() override { ++focusCalls; }
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override
    {
        g_log.push_back("notify " + name + " " + std::to_string(type) + " " + std::to_string(code) + " " +
                        std::to_string(param));
        notifySender = sender;
    }
    CxDisplayObject* notifySender = nullptr;
};

unsigned long g_tick = 1000;
unsigned long Tick() { return g_tick; }

class WindowTest : public scenetest::ScreenFixture {
protected:
    WindowTest() : ScreenFixture(640, 480) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        g_log.clear();
    }
    void TearDown() override
    {
        CxTimer::SetTickSource(nullptr);
        while (CxWindow::GetActiveWindow())
            CxWindow::GetActiveWindow()->RemoveFromActiveStack();
        CxWindow::ResetInput();
        ScreenFixture::TearDown();
    }
};

TEST_F(WindowTest, CreateAttachesHiddenAndShowRedraws)
{
    long before = CxWindow::GetWindowList().GetCount();
    {
        Probe w("w");
        EXPECT_EQ(CxWindow::GetWindowList().GetCount(), before + 1);
        EXPECT_EQ(w.GetType(), 0x3UL);
        EXPECT_TRUE(w.IsEnabled());
        w.Create(10, 20, 100, 50, nullptr, 42);
        EXPECT_EQ(w.GetParent(), CxDisplayObject::GetRoot());
        EXPECT_EQ(w.GetID(), 42);
        EXPECT_FALSE(w.IsVisible());
        EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
        w.ShowWindow();
        EXPECT_TRUE(w.IsVisible());
        ASSERT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 1);
        CxRect d = CxDisplayObject::GetDirtyList().GetData(0);
        EXPECT_EQ(d.left, 10);
        EXPECT_EQ(d.bottom, 69);
        w.Disable();
        EXPECT_FALSE(w.IsEnabled());
        w.Enable();
        EXPECT_TRUE(w.IsEnabled());
        // The rectangle form and the constructor form.
        Probe child("c");
        child.Create(CxRect(1, 2, 10, 20), &w, 7);
        EXPECT_EQ(child.GetParent(), &w);
        EXPECT_EQ(child.GetHeight(), 19);
        CxWindow built(5, 5, 20, 20, &w, 3);
        EXPECT_EQ(built.GetParent(), &w);
        EXPECT_FALSE(built.IsVisible());
        // Refused: itself as parent (stays detached).
        zyltest::AssertWatch watch;
        CxWindow self;
        self.Create(0, 0, 5, 5, &self, 1);
        EXPECT_EQ(watch.Count(), 1);
        EXPECT_EQ(self.GetParent(), nullptr);
    }
    EXPECT_EQ(CxWindow::GetWindowList().GetCount(), before);
}

TEST_F(WindowTest, CenterMoveAndResize)
{
    Probe w("w");
    w.Create(0, 0, 100, 50, nullptr, 1);
    w.CenterOnParent();
    EXPECT_EQ(w.GetPos().x, 270);
    EXPECT_EQ(w.GetPos().y, 215);
    EXPECT_TRUE(w.IsVisible());
    CxWindow detached;
    detached.SetSize(10, 10);
    detached.SetPos(30, 30);
    detached.CenterOnParent();
    EXPECT_EQ(detached.GetPos().x, 0);
    // Resize: the hook first; an unchanged size does nothing more.
    CxDisplayObject::ClearDirtyList();
    CxSize same(100, 50);
    w.Resize(&same);
    EXPECT_EQ(w.sizeCalls, 1);
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    // A hidden window resized to another size is shown.
    w.HideWindow();
    CxDisplayObject::ClearDirtyList();
    CxSize bigger(120, 60);
    w.Resize(&bigger);
    EXPECT_EQ(w.sizeCalls, 2);
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(w.GetWidth(), 120);
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 1);
    // Move with refresh draws at once: the list is emptied.
    w.Move(5, 5, TRUE);
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    zyltest::AssertWatch watch;
    w.Resize(nullptr);
    EXPECT_EQ(watch.Count(), 1);
    w.Close();
    EXPECT_FALSE(w.IsVisible());
}

TEST_F(WindowTest, ActivationStack)
{
    CxWindow a, b, c;
    a.Activate();
    b.Activate();
    c.Activate();
    EXPECT_TRUE(c.IsActive());
    EXPECT_EQ(CxWindow::GetActiveStack().GetNumEntries(), 3);
    c.Activate();   // already active: nothing pushed
    EXPECT_EQ(CxWindow::GetActiveStack().GetNumEntries(), 3);
    c.Deactivate();
    EXPECT_TRUE(b.IsActive());
    a.Deactivate();   // not active: no effect
    EXPECT_TRUE(b.IsActive());
    c.Activate();
    a.RemoveFromActiveStack();   // discards c and b, NULL popped
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    EXPECT_TRUE(CxWindow::GetActiveStack().IsEmpty());
    // Not on the stack but active: like Deactivate.
    a.Activate();
    b.Activate();
    b.RemoveFromActiveStack();
    EXPECT_TRUE(a.IsActive());
    a.Deactivate();
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    // A full stack drops the push (asserted) and activates all the same.
    std::vector<CxWindow*> many;
    for (int i = 0; i < 32; ++i) {
        many.push_back(new CxWindow());
        many.back()->Activate();
    }
    EXPECT_EQ(CxWindow::GetActiveStack().GetNumEntries(), 32);
    zyltest::AssertWatch watch;
    a.Activate();
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_TRUE(a.IsActive());
    for (CxWindow* w : many)
        delete w;
    EXPECT_FALSE(CxWindow::GetActiveStack().Contains(many[5]));
}

TEST_F(WindowTest, ADestroyedWindowLeavesNoEntryOnTheStack)
{
    CxWindow a, c;
    CxWindow* b = new CxWindow();
    // b stands on the stack twice: b active, a activated (pushes b), b again (pushes a),
    // c (pushes b).
    b->Activate();
    a.Activate();
    b->Activate();
    c.Activate();
    EXPECT_EQ(CxWindow::GetActiveStack().GetNumEntries(), 4);   // NULL, b, a, b
    b->SetFocus();
    delete b;
    EXPECT_EQ(CxWindow::GetFocusWindow(), nullptr);
    // Popped down to the top b (c discarded), a active; the lower b is gone as well.
    EXPECT_TRUE(a.IsActive());
    const CxStack<CxWindow*>& stack = CxWindow::GetActiveStack();
    EXPECT_EQ(stack.GetNumEntries(), 1);
    EXPECT_EQ(stack.Peek(), nullptr);
    a.Deactivate();
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
}

TEST_F(WindowTest, TimersFireFromTheFrameUntilKilled)
{
    CxTimer::SetTickSource(Tick);
    g_tick = 1000;
    Probe w("w");
    long start = CxTimerCallBack::GetTimerList()->GetCount();
    w.SetTimer(1, 100);
    w.SetTimer(2, 50);
    w.SetTimer(1, 30);   // the same id replaces the first
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start + 2);
    g_tick += 29;
    CxTimerCallBack::HandleTimers();
    EXPECT_TRUE(w.timers.empty());
    g_tick += 1;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(w.timers, (std::vector<long>{1}));
    g_tick += 20;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(w.timers, (std::vector<long>{1, 2}));   // timer 1 is 20 ms into its period
    // A callback of our own gets the user value; killing ends the calls.
    static long seen = 0;
    w.SetTimer(3, 10, 77, [](CxTimerCallBack* t) { seen = t->GetUserInfo(); });
    g_tick += 10;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(seen, 77);
    EXPECT_EQ(w.timers, (std::vector<long>{1, 2, 1}));
    w.KillTimer(1);
    w.timers.clear();
    g_tick += 1000;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(w.timers, (std::vector<long>{2}));
    // Another window's timer with the same id is not touched.
    {
        Probe other("o");
        other.SetTimer(2, 10);
        w.KillTimer(2);
        EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start + 2);
        w.KillAllTimers();
        EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start + 1);
    }
    // The destructor killed the other window's timer.
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start);
}

// A timer handler that kills its own timer and sets a new one (a one-shot timer).
class OneShot : public CxWindow {
public:
    long fired = 0;
    void OnTimer(CxTimerCallBack* t) override
    {
        ++fired;
        long id = (long)t->GetID();
        KillTimer(id);   // deletes the timer being called
        if (id == 1)
            SetTimer(2, 10);
    }
};

TEST_F(WindowTest, AHandlerMayKillItsOwnTimer)
{
    CxTimer::SetTickSource(Tick);
    g_tick = 5000;
    long start = CxTimerCallBack::GetTimerList()->GetCount();
    OneShot w;
    w.SetTimer(1, 10);
    g_tick += 10;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(w.fired, 1);
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start + 1);   // only timer 2
    g_tick += 10;
    CxTimerCallBack::HandleTimers();
    g_tick += 10;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(w.fired, 2);
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start);
}

TEST_F(WindowTest, ATimerThatCannotBeMadeRecordsOutOfMemory)
{
    CxWindow w;
    long start = CxTimerCallBack::GetTimerList()->GetCount();
    zyltest::ClearErrors();
    scenetest::g_failures = 2;
    ZylSetSystemAllocator(scenetest::FailingAllocator);
    ERROR_CODE code = w.SetTimer(1, 10);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(code, ERR_MEMORY);
    EXPECT_EQ(w.GetErrorCode(), ERR_MEMORY);
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), start);
    EXPECT_TRUE(zyltest::Errors().empty());   // recorded without a message of its own
}

TEST_F(WindowTest, KeysGoToTheFocusWindowAndClimb)
{
    Probe parent("parent"), child("child", false);
    parent.Create(0, 0, 100, 100, nullptr, 1);
    child.Create(0, 0, 10, 10, &parent, 2);
    CxWindow::DispatchKeyDown('a', 1);   // no focus window: dropped
    EXPECT_TRUE(g_log.empty());
    child.SetFocus();
    EXPECT_EQ(child.focusCalls, 1);
    EXPECT_TRUE(child.HasFocus());
    CxWindow::DispatchKeyDown('b', 2);   // not taken by the child: reaches the parent
    CxWindow::DispatchKeyUp('c', 1);
    parent.SetFocus();
    EXPECT_FALSE(child.HasFocus());
    CxWindow::DispatchKeyDown(ZYL_KEY_F1, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"keydown parent 98 2", "keyup child 99", "keydown parent 257 1"}));
    child.Detach();
    parent.Detach();
}

TEST_F(WindowTest, MouseGoesToTheObjectUnderThePointerOrTheActiveWindow)
{
    Probe back("back"), dialog("dialog"), button("button");
    back.Create(0, 0, 640, 480, nullptr, 1);
    dialog.Create(100, 100, 200, 100, nullptr, 2);
    button.Create(10, 10, 50, 20, &dialog, 3);
    back.ShowWindow();
    dialog.ShowWindow();
    button.ShowWindow();
    CxSprite plain;   // a plain sprite takes the event and passes it to its parent
    plain.SetSize(10, 10);
    plain.SetParent(&dialog);
    plain.SetPos(150, 50);
    struct Case {
        void (*dispatch)(unsigned long, const CxPoint&);
        long x, y;
        const char* expected;
    } noActive[] = {
        {CxWindow::DispatchLButtonDown, 5, 5, "ldown back 5,5"},
        {CxWindow::DispatchLButtonUp, 115, 115, "lup button 5,5"},
        {CxWindow::DispatchRButtonDown, 150, 150, "rdown dialog 50,50"},
        {CxWindow::DispatchRButtonUp, 255, 155, "rup dialog 155,55"},   // through the sprite
        {CxWindow::DispatchMouseMove, 639, 479, "move back 639,479"},
        {CxWindow::DispatchLButtonDblClk, 110, 110, "ldbl button 0,0"},
        {CxWindow::DispatchRButtonDblClk, 0, 0, "rdbl back 0,0"},
    };
    for (const Case& c : noActive) {
        g_log.clear();
        c.dispatch(0, CxPoint(c.x, c.y));
        ASSERT_EQ(g_log.size(), 1u) << c.expected;
        EXPECT_EQ(g_log[0], c.expected);
    }
    // With the dialog active, a click outside it goes to it in its own coordinates.
    dialog.Activate();
    Case active[] = {
        {CxWindow::DispatchLButtonDown, 5, 5, "ldown dialog -95,-95"},
        {CxWindow::DispatchLButtonDown, 400, 300, "ldown dialog 300,200"},
        {CxWindow::DispatchLButtonDown, 115, 115, "ldown button 5,5"},
    };
    for (const Case& c : active) {
        g_log.clear();
        c.dispatch(0, CxPoint(c.x, c.y));
        ASSERT_EQ(g_log.size(), 1u) << c.expected;
        EXPECT_EQ(g_log[0], c.expected);
    }
    dialog.Deactivate();
    // Bare background, no window active: nobody.
    back.HideWindow();
    g_log.clear();
    CxWindow::DispatchLButtonDown(0, CxPoint(5, 5));
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(CxWindow::FindInputTarget(CxPoint(5, 5)), nullptr);
    plain.Detach();
    button.Detach();
    dialog.Detach();
    back.Detach();
}

TEST_F(WindowTest, NotificationsClimbThroughPlainWindows)
{
    Probe dialog("dialog");
    CxWindow panel;
    CxWindow control;
    dialog.Create(0, 0, 100, 100, nullptr, 1);
    panel.Create(0, 0, 50, 50, &dialog, 2);
    control.Create(0, 0, 10, 10, &panel, 3);
    // A control tells its parent; the plain window passes it on unchanged.
    panel.Notify(ZYL_NOTIFY_BUTTON, &control, ZYL_BUTTON_CLICKED, 0);
    control.GetParent()->Notify(ZYL_NOTIFY_LISTBOX, &control, 5, 9);
    EXPECT_EQ(g_log, (std::vector<std::string>{"notify dialog 0 10 0", "notify dialog 2 5 9"}));
    EXPECT_EQ(dialog.notifySender, &control);
    EXPECT_EQ(CxWindow::EnterModal(), 1);
    EXPECT_EQ(CxWindow::EnterModal(), 2);
    EXPECT_EQ(CxWindow::LeaveModal(), 1);
    EXPECT_EQ(CxWindow::LeaveModal(), 0);
    control.Detach();
    panel.Detach();
    dialog.Detach();
}

} // namespace
