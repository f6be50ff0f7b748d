// Push, latching and toggle buttons: their state machines, codes, frames and groups.
#include "widget_fixture.h"
#include "cxbutton.h"
#include "cxgroup.h"

using namespace widgettest;

namespace {

// Drives the button classes by calling their mouse handlers directly and checks three results: the
// state, the notification codes that reach the recording parent, and the frame shown. States run 0
// normal, 1 pressed, 2 highlighted, 3 pressed and highlighted, 4 disabled. The table tests take a
// fresh button per row through Make, Prepare and Fire, then compare the end state and the codes in
// order. The later tests play whole sequences, where the active window, the saved state and a
// group's other buttons also matter. Activation is shared between windows, so it has to be reset
// between cases.
enum Event { MOVE_OVER, MOVE_OFF, DOWN, DOWN_ACTIVE, UP_INSIDE, UP_OUTSIDE };

const char* EventName(Event e)
{
    // Indexed by the enum value, so the order must match Event.
    static const char* names[] = {"move over", "move off", "down", "down active", "release inside", "release outside"};
    return names[e];
}

// One row: codes is the exact, ordered list the button sends for this single event, so an empty
// list asserts silence.
struct Case {
    long start;
    Event event;
    long end;
    std::vector<long> codes;
};

class ButtonTest : public WidgetTest {
protected:
    // A 20 x 10 button at (10, 10) in the recorder, with a 5-frame strip.
    template <class T>
    T* Make()
    {
        // Frame i is filled with colour 20 + i, so a pixel read from the screen or the strip tells
        // which frame it came from.
        T* b = ZYL_NEW T();
        b->SetImage(SolidStrip(20, 10, {20, 21, 22, 23, 24}), 5);
        b->Create(10, 10, 20, 10, parent, 7);
        b->ShowWindow();
        return b;
    }
    // Puts the button in a state (with the activation the state implies), forgetting the codes.
    void Prepare(CxButton* b, long state, Event e)
    {
        // The order matters: setting the state and activating can both send codes, so the recorder
        // is cleared last and holds only what the event causes.
        b->SetState(state);
        ResetInput();
        // A release follows a press, so it always starts active. A move starts active in states 2,
        // 3 and 4, but not in 0 or 1, where the pointer is not yet over the button. Plain DOWN
        // starts inactive whatever the state.
        bool active = e == DOWN_ACTIVE || e == UP_INSIDE || e == UP_OUTSIDE ||
                      ((e == MOVE_OVER || e == MOVE_OFF) && state != 0 && state != 1);
        if (active)
            b->Activate();
        parent->Clear();
    }
    // Points are relative to the button: (5, 5) lies inside its 20 x 10 area and (-5, 40) outside
    // on both axes. DOWN and DOWN_ACTIVE make the same call and differ only in the activation that
    // Prepare gave.
    void Fire(CxButton* b, Event e)
    {
        CxPoint in(5, 5), out(-5, 40);
        switch (e) {
        case MOVE_OVER: b->OnMouseMove(0, in); break;
        case MOVE_OFF: b->OnMouseMove(0, out); break;
        case DOWN:
        case DOWN_ACTIVE: b->OnLButtonDown(0, in); break;
        case UP_INSIDE: b->OnLButtonUp(0, in); break;
        case UP_OUTSIDE: b->OnLButtonUp(0, out); break;
        }
    }
    // The checks are EXPECT, not ASSERT, so a failing row still reaches the delete and the reset,
    // and the remaining rows run.
    template <class T>
    void RunTable(const std::vector<Case>& table)
    {
        for (const Case& c : table) {
            T* b = Make<T>();
            Prepare(b, c.start, c.event);
            Fire(b, c.event);
            EXPECT_EQ(b->GetState(), c.end) << "state " << c.start << ", " << EventName(c.event);
            EXPECT_EQ(parent->Codes(b), c.codes) << "state " << c.start << ", " << EventName(c.event);
            delete b;
            ResetInput();
        }
    }
};

} // namespace

// Covers all 30 pairs of state and event. A click (10) needs a pressed button released inside:
// from state 1 the codes are 0 for the press ending, 2 for the highlight, then 10. A release
// outside adds its own 11 after those of the state change, hence 11 twice from state 2. An active
// button in state 0 or 1 ignores a press, while an inactive one takes it.
TEST_F(ButtonTest, PushButtonStateTable)
{
    // A disabled button stays disabled through a release and sends nothing.
    RunTable<CxButton>({
        {0, MOVE_OVER, 2, {2}}, {0, MOVE_OFF, 0, {}}, {0, DOWN, 3, {1, 2}}, {0, DOWN_ACTIVE, 0, {}},
        {0, UP_INSIDE, 2, {2}}, {0, UP_OUTSIDE, 0, {11}},
        {1, MOVE_OVER, 1, {}}, {1, MOVE_OFF, 1, {}}, {1, DOWN, 3, {2}}, {1, DOWN_ACTIVE, 1, {}},
        {1, UP_INSIDE, 2, {0, 2, 10}}, {1, UP_OUTSIDE, 0, {0, 11}},
        {2, MOVE_OVER, 2, {}}, {2, MOVE_OFF, 0, {11}}, {2, DOWN, 3, {1}}, {2, DOWN_ACTIVE, 3, {1}},
        {2, UP_INSIDE, 2, {}}, {2, UP_OUTSIDE, 0, {11, 11}},
        {3, MOVE_OVER, 3, {}}, {3, MOVE_OFF, 3, {}}, {3, DOWN, 3, {}}, {3, DOWN_ACTIVE, 3, {}},
        {3, UP_INSIDE, 2, {0, 10}}, {3, UP_OUTSIDE, 0, {0, 11}},
        {4, MOVE_OVER, 4, {}}, {4, MOVE_OFF, 4, {}}, {4, DOWN, 4, {}}, {4, DOWN_ACTIVE, 4, {}},
        {4, UP_INSIDE, 4, {}}, {4, UP_OUTSIDE, 4, {}},
    });
}

TEST_F(ButtonTest, LatchingButtonStateTable)
{
    // Once latched, the button only moves between 3 (pointer over it) and 1 (pointer away); no
    // event here unlatches it or sends a click code.
    RunTable<CxHotButton>({
        {0, MOVE_OVER, 2, {2}}, {0, MOVE_OFF, 0, {}}, {0, DOWN, 3, {1, 2}},
        {1, MOVE_OVER, 3, {2}}, {1, MOVE_OFF, 1, {}}, {1, DOWN, 1, {}},
        {2, MOVE_OVER, 2, {}}, {2, MOVE_OFF, 0, {11}}, {2, DOWN, 3, {1}},
        {3, MOVE_OVER, 3, {}}, {3, MOVE_OFF, 1, {11}}, {3, DOWN, 3, {}},
        {4, MOVE_OVER, 4, {}}, {4, MOVE_OFF, 4, {}}, {4, DOWN, 4, {}},
        {3, UP_INSIDE, 3, {}}, {1, UP_OUTSIDE, 1, {}},
    });
}

TEST_F(ButtonTest, ToggleButtonStateTable)
{
    // The press itself flips the pressed part and the release changes nothing. The pointer is over
    // the button at that moment, so unchecking from 1 ends in 2, not 0, with codes 0 and 2.
    RunTable<CxToggleButton>({
        {0, DOWN, 3, {1, 2}}, {1, DOWN, 2, {0, 2}}, {2, DOWN, 3, {1}}, {3, DOWN, 2, {0}}, {4, DOWN, 4, {}},
        {1, MOVE_OVER, 3, {2}}, {3, MOVE_OFF, 1, {11}}, {2, UP_INSIDE, 2, {}},
    });
}

TEST_F(ButtonTest, ClickFollowsThePointerAndCapturesTheMouse)
{
    CxButton* b = Make<CxButton>();
    b->OnMouseMove(0, CxPoint(5, 5));
    EXPECT_TRUE(b->IsActive());
    b->OnLButtonDown(0, CxPoint(5, 5));
    b->OnLButtonUp(0, CxPoint(5, 5));
    // In order: highlighted by the move, pressed, press ended, clicked.
    EXPECT_EQ(parent->Codes(b), (std::vector<long>{2, 1, 0, 10}));
    EXPECT_EQ(b->GetState(), 2);
    EXPECT_TRUE(b->IsActive());   // hovering again after the release

    // Press, drag off (the pressed button keeps its state), release outside: no click.
    parent->Clear();
    b->OnLButtonDown(0, CxPoint(5, 5));
    b->OnMouseMove(0, CxPoint(-30, 5));
    EXPECT_EQ(b->GetState(), 3);
    b->OnLButtonUp(0, CxPoint(-30, 5));
    // The button was still highlighted from the first click, so this press sends 1 alone, without
    // another 2.
    EXPECT_EQ(parent->Codes(b), (std::vector<long>{1, 0, 11}));
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_FALSE(b->IsActive());
    EXPECT_EQ(CxWindow::GetActiveWindow(), nullptr);
    delete b;
}

TEST_F(ButtonTest, FramesOfFiveAndTwoFrameStrips)
{
    CxButton* five = Make<CxButton>();
    CxButton* two = ZYL_NEW CxButton();
    two->SetImage(SolidStrip(20, 10, {30, 31}), 2);
    two->Create(40, 10, 20, 10, parent, 0);
    two->ShowWindow();
    // Indexed by state: frame 1 serves the two highlighted states 2 and 3, while normal, pressed
    // and disabled share frame 0.
    const long twoFrames[] = {0, 0, 1, 1, 0};
    // A new button is in state 0, so this order makes each step a real change of state.
    for (long s : {2, 3, 1, 4, 0}) {
        five->SetState(s);
        two->SetState(s);
        EXPECT_EQ(five->GetFrame(), s);
        EXPECT_EQ(two->GetFrame(), twoFrames[s]) << "state " << s;
    }
    // What the screen shows: the highlighted frame of the two-frame strip.
    two->SetState(3);
    Redraw();
    // Screen (45, 15) is (5, 5) within the button at (40, 10), and 31 is the colour of frame 1.
    EXPECT_EQ(PixelAt(screen, 45, 15), 31);
    delete two;
    delete five;
}

TEST_F(ButtonTest, SettingThePresentStateSendsAndRedrawsNothing)
{
    CxButton* b = Make<CxButton>();
    b->SetState(2);
    parent->Clear();
    CxDisplayObject::ClearDirtyList();
    EXPECT_EQ(b->SetState(2), ERR_NONE);
    EXPECT_TRUE(parent->notes.empty());
    EXPECT_EQ(DirtyCount(), 0);
    b->SetState(0);
    // A real change does add dirty rectangles, which gives the zero count above its meaning.
    EXPECT_GT(DirtyCount(), 0);

    // A state outside 0 to 4 is refused and changes nothing.
    zyltest::AssertWatch watch;
    b->SetState(5);
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(b->GetState(), 0);
    delete b;
}

TEST_F(ButtonTest, DisableSavesTheStateAndEnableRestoresIt)
{
    CxButton* b = Make<CxButton>();
    b->SetState(2);
    parent->Clear();
    b->Disable();
    EXPECT_EQ(parent->Codes(b), (std::vector<long>{4}));
    EXPECT_EQ(b->GetSavedState(), 2);
    EXPECT_FALSE(b->IsEnabled());
    parent->Clear();
    b->Enable();
    EXPECT_EQ(b->GetState(), 2);
    // Leaving the disabled state sends 0 before the restored state's code, so a parent can receive
    // 0 without any press having ended.
    EXPECT_EQ(parent->Codes(b), (std::vector<long>{0, 2}));
    EXPECT_TRUE(b->IsEnabled());
    b->Disable();
    b->Disable();   // already disabled: the saved state stays 2
    EXPECT_EQ(b->GetSavedState(), 2);
    b->Enable();
    b->SetState(0);
    b->Enable();    // the saved state is kept: a second Enable restores it again
    EXPECT_EQ(b->GetState(), 2);

    // With nothing saved (-1), Enable does not keep the current state: 3 becomes 0.
    CxButton* fresh = Make<CxButton>();
    fresh->SetState(3);
    fresh->Enable();   // never disabled: state 0
    EXPECT_EQ(fresh->GetState(), 0);
    delete fresh;
    delete b;
}

TEST_F(ButtonTest, DisabledWhileHoveredStaysDisabledThroughTheRelease)
{
    for (bool inside : {true, false}) {
        CxButton* b = Make<CxButton>();
        b->OnMouseMove(0, CxPoint(5, 5));
        b->OnLButtonDown(0, CxPoint(5, 5));
        b->Disable();
        // Disabling keeps the activation, so the button still gets the release that ends its
        // press.
        EXPECT_TRUE(b->IsActive());
        parent->Clear();
        b->OnLButtonUp(0, inside ? CxPoint(5, 5) : CxPoint(50, 50));
        EXPECT_EQ(b->GetState(), 4);
        EXPECT_FALSE(b->IsEnabled());
        EXPECT_FALSE(b->IsActive());   // the release gives up the capture
        EXPECT_TRUE(parent->notes.empty());
        // Moves and presses stay ignored; Enable brings back what the release left.
        b->OnMouseMove(0, CxPoint(5, 5));
        b->OnLButtonDown(0, CxPoint(5, 5));
        EXPECT_EQ(b->GetState(), 4);
        b->Enable();
        // Disable saved state 3, and the silent release rewrote that saved value to 2 inside or 0
        // outside.
        EXPECT_EQ(b->GetState(), inside ? 2 : 0);
        delete b;
        ResetInput();
    }
}

TEST_F(ButtonTest, PixelHitTestTreatsTransparentPixelsAsOff)
{
    CxButton* b = Make<CxButton>();
    // Frame 0 has a transparent hole at (2, 2) to (5, 5).
    CxRect hole(2, 2, 5, 5);
    // Colour 99 occurs in none of the frames (20 to 24), so the hole is the only transparent area.
    b->GetImage()->FillRect(&hole, 99);
    b->SetTransparentColor(99);
    b->OnMouseMove(0, CxPoint(3, 3));
    EXPECT_EQ(b->GetState(), 2);   // rectangle test: inside
    // Back to state 0, whose frame has the hole; the highlighted frame has none.
    b->OnMouseMove(0, CxPoint(-5, -5));
    b->SetPixelHitTest(TRUE);
    EXPECT_TRUE(b->GetPixelHitTest());
    b->OnMouseMove(0, CxPoint(3, 3));
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_FALSE(b->IsActive());
    b->OnMouseMove(0, CxPoint(10, 8));
    EXPECT_EQ(b->GetState(), 2);
    delete b;
}

TEST_F(ButtonTest, HoverTestUsesTheVisibleRectangle)
{
    // A button half outside its 25-wide parent: its right half is not over it.
    Recorder* box = ZYL_NEW Recorder();
    box->Create(100, 100, 25, 10, parent, 0);
    box->ShowWindow();
    CxButton* b = ZYL_NEW CxButton();
    b->SetImage(SolidStrip(20, 10, {20, 21, 22, 23, 24}), 5);
    b->Create(15, 0, 20, 10, box, 0);
    b->ShowWindow();
    // The button starts at x 15 of the box, so its x 15 is box x 30, beyond the 25-wide box, while
    // x 5 is box x 20 and visible.
    b->OnMouseMove(0, CxPoint(15, 5));
    EXPECT_EQ(b->GetState(), 0);
    b->OnMouseMove(0, CxPoint(5, 5));
    EXPECT_EQ(b->GetState(), 2);
    delete b;
    delete box;
}

// SetChecked ends in plain 1 or 0, dropping any highlight. From 2, checking sends only 1; from 3
// the button is already pressed, so only the lost highlight is reported, as 11.
TEST_F(ButtonTest, ToggleCheckedState)
{
    struct {
        long start;
        BOOL checked;
        long end;
        std::vector<long> codes;
    } table[] = {
        {2, TRUE, 1, {1}}, {3, TRUE, 1, {11}}, {0, TRUE, 1, {1}}, {2, FALSE, 0, {11}}, {1, FALSE, 0, {0}},
    };
    for (const auto& c : table) {
        CxToggleButton* t = Make<CxToggleButton>();
        t->SetState(c.start);
        parent->Clear();
        t->SetChecked(c.checked);
        EXPECT_EQ(t->GetState(), c.end);
        EXPECT_EQ(t->IsChecked(), c.end == 1 || c.end == 3);
        EXPECT_EQ(parent->Codes(t), c.codes) << "from " << c.start;
        delete t;
    }
}

TEST_F(ButtonTest, TypesAndDefaults)
{
    CxButton b;
    CxHotButton h;
    CxToggleButton t;
    // The derived types keep the button's bits 0x0B and add one of their own, 0x80 or 0x100.
    EXPECT_EQ(b.GetType(), 0x0Bu);
    EXPECT_EQ(h.GetType(), 0x8Bu);
    EXPECT_EQ(t.GetType(), 0x10Bu);
    EXPECT_EQ(b.GetNumFrames(), 5);
    EXPECT_EQ(b.GetState(), 0);
    EXPECT_EQ(b.GetSavedState(), -1);
    EXPECT_FALSE(b.GetPixelHitTest());

    zyltest::AssertWatch watch;
    // A null image raises an assertion yet returns ERR_NONE, unlike the calls on a destroyed
    // button below, which return ERR_ASSERT.
    EXPECT_EQ(b.SetImage(nullptr, 5), ERR_NONE);
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(b.GetImage(), nullptr);

    // A deleted button refuses with an error, never with success.
    DeadObject<CxToggleButton> dead;
    zyltest::AssertWatch deadWatch;
    EXPECT_EQ(dead.p->CxButton::SetState(2), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxButton::SetImage(nullptr, 5), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxToggleButton::SetChecked(TRUE), ERR_ASSERT);
    DeadObject<CxGroup> deadGroup;
    deadGroup.p->CxGroup::OnNotify(ZYL_NOTIFY_BUTTON, nullptr, ZYL_BUTTON_PRESSED, 0);
    // One assertion for each of the four calls; OnNotify returns nothing, so only this count shows
    // its refusal.
    EXPECT_EQ(deadWatch.Count(), 4);
    zyltest::ClearErrors();
}

TEST_F(ButtonTest, GroupReleasesTheOtherLatchingButtons)
{
    CxGroup* group = ZYL_NEW CxGroup();
    group->Create(0, 0, 300, 50, parent, 0);
    group->ShowWindow();
    CxHotButton* hot[3];
    for (int i = 0; i < 3; ++i) {
        hot[i] = ZYL_NEW CxHotButton();
        hot[i]->SetImage(SolidStrip(20, 10, {20, 21, 22, 23, 24}), 5);
        hot[i]->Create(10 + 30 * i, 10, 20, 10, group, i);
        hot[i]->ShowWindow();
    }
    CxToggleButton* toggle = ZYL_NEW CxToggleButton();
    // The toggle and the push button get no image and are not shown; the group test needs only
    // their states.
    toggle->Create(100, 10, 20, 10, group, 3);
    CxButton* push = ZYL_NEW CxButton();
    push->Create(130, 10, 20, 10, group, 4);
    toggle->SetChecked(TRUE);
    push->SetState(2);

    hot[0]->OnLButtonDown(0, CxPoint(5, 5));
    // Drops the codes of the setup and of the first press, leaving those caused by the second.
    parent->Clear();
    hot[1]->OnLButtonDown(0, CxPoint(5, 5));
    EXPECT_EQ(hot[0]->GetState(), 0);
    EXPECT_EQ(hot[1]->GetState(), 3);
    EXPECT_EQ(hot[2]->GetState(), 0);
    // Only latching buttons are released by a press in the group; the checked toggle and the
    // highlighted push button keep their states.
    EXPECT_EQ(toggle->GetState(), 1);
    EXPECT_EQ(push->GetState(), 2);
    // The group releases the first before it passes the second's press on; every
    // notification reaches the group's parent.
    std::vector<Note> expected = {{0, hot[0], 0}, {0, hot[1], 1}, {0, hot[1], 2}};
    EXPECT_EQ(parent->notes, expected);

    group->Disable();
    for (auto* h : hot)
        EXPECT_EQ(h->GetState(), 4);
    EXPECT_TRUE(toggle->IsEnabled());
    EXPECT_FALSE(group->IsEnabled());
    group->Enable();
    EXPECT_EQ(hot[0]->GetState(), 0);
    // Each button returns to its own saved state, so the latched one is still latched after the
    // group is enabled.
    EXPECT_EQ(hot[1]->GetState(), 3);
    EXPECT_TRUE(group->IsEnabled());

    // The children are deleted before the group that is their parent.
    delete push;
    delete toggle;
    for (auto* h : hot)
        delete h;
    delete group;
}
