// Animations along paths, driven by a controllable clock: positions, frames, repeats,
// loops, pause and resume, the pacing of the loop callback, the priority formula, frame
// rates that hold on average, and callbacks that delete animations while the main loop
// walks them.
#include "zyltest.h"
#include "cxanim.h"
#include "cxdisobj.h"
#include "cxsprite.h"
#include "cxtimer.h"
#include "cxbitmap.h"
#include "cxdisapp.h"
#include "cxsuper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

unsigned long s_lNow = 1000;
unsigned long Clock() { return s_lNow; }

std::vector<long> s_ends;   // the current path at each callback
void RecordPath(CxAnimation* a) { s_ends.push_back(a->GetCurPath()); }

// A path with every value unset.
CxAnimPath Path()
{
    CxAnimPath p = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return p;
}

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pOld = CxTimer::GetTickSource();
        CxTimer::SetTickSource(Clock);
        s_lNow = 1000;
        s_ends.clear();
        sprite = new CxSprite;
        sprite->CreateSurface(40, 10, 8);     // four frames of 10 x 10
        sprite->SetNumFrames(4);
        sprite->SetSize(10, 10);
        anim = new CxAnimation;
        anim->SetDisplayObject(sprite);
    }
    void TearDown() override
    {
        delete anim;
        delete sprite;
        CxTimer::SetTickSource(m_pOld);
        zyltest::ClearErrors();
    }
    // Moves the clock on and runs one update.
    void Step(unsigned long ms)
    {
        s_lNow += ms;
        anim->Update();
    }
    CxPoint Pos() const { return sprite->GetPos(); }

    ZYLTICKSOURCE m_pOld = nullptr;
    CxSprite* sprite = nullptr;
    CxAnimation* anim = nullptr;
};

} // namespace

TEST_F(AnimTest, GlidesToTheTargetAtItsSpeedAndLandsOnIt)
{
    CxAnimPath p = Path();
    p.lStartX = 100;
    p.lStartY = 50;
    p.lTargetX = 200;
    p.lTargetY = 50;
    p.lSpeed = 10;          // 1 pixel per 10 ms
    anim->AddPaths(&p, 1);
    ASSERT_EQ(anim->Start(0), ERR_NONE);
    EXPECT_EQ(Pos(), CxPoint(100, 50));
    EXPECT_TRUE(sprite->IsVisible());

    Step(100);
    EXPECT_EQ(Pos(), CxPoint(110, 50));
    Step(35);
    EXPECT_EQ(Pos(), CxPoint(113, 50));    // 3.5 pixels: the half is kept for the next step
    Step(5);
    EXPECT_EQ(Pos(), CxPoint(114, 50));
    Step(5000);                             // far past: lands on the target
    EXPECT_EQ(Pos(), CxPoint(200, 50));
    EXPECT_TRUE(anim->IsRunning());
    Step(34);                               // standing on the target ends the path, and the animation
    EXPECT_FALSE(anim->IsRunning());
    EXPECT_EQ(Pos(), CxPoint(200, 50));
}

TEST_F(AnimTest, DiagonalMovementFollowsTheUnitVector)
{
    CxAnimPath p = Path();
    p.lStartX = 0;
    p.lStartY = 0;
    p.lTargetX = 300;
    p.lTargetY = 400;       // 500 long
    p.lSpeed = 50;          // 5 pixels per 10 ms
    anim->AddPaths(&p, 1);
    anim->Start(0);
    Step(200);              // 100 pixels along (0.6, 0.8)
    EXPECT_EQ(Pos(), CxPoint(60, 80));
}

TEST_F(AnimTest, UnsetSpeedBecomesTenWhenThePathBegins)
{
    CxAnimPath p = Path();
    anim->AddPaths(&p, 1);
    EXPECT_EQ(anim->GetPath(0)->lSpeed, -1);
    anim->Start(0);
    EXPECT_EQ(anim->GetPath(0)->lSpeed, 10);
}

TEST_F(AnimTest, NestedPauseNeedsAsManyResumesAndPausedTimeDoesNotCount)
{
    CxAnimPath p = Path();
    p.lStartX = 0;
    p.lStartY = 0;
    p.lTargetX = 1000;
    p.lTargetY = 0;
    p.lSpeed = 10;
    anim->AddPaths(&p, 1);
    anim->Start(0);
    Step(100);
    EXPECT_EQ(Pos().x, 10);
    anim->Pause();
    anim->Pause();
    Step(500);
    EXPECT_TRUE(anim->IsPaused());
    EXPECT_EQ(Pos().x, 10);
    anim->Resume();
    Step(500);
    EXPECT_TRUE(anim->IsPaused());
    EXPECT_EQ(Pos().x, 10);
    anim->Resume();
    EXPECT_FALSE(anim->IsPaused());
    Step(100);              // only the 100 ms since the last resume count
    EXPECT_EQ(Pos().x, 20);
    anim->Resume();         // without a pause: ignored, so the next pause still pauses
    anim->Pause();
    EXPECT_TRUE(anim->IsPaused());
}

TEST_F(AnimTest, LoopsRunThePathsAgainThenShowTheLastEndFrame)
{
    CxAnimPath p[3] = {Path(), Path(), Path()};
    for (CxAnimPath& q : p)
        q.lDuration = 50;
    p[2].lEndFrame = 3;
    anim->AddPaths(p, 3);
    anim->SetLoopCount(2);
    anim->SetCallback(RecordPath);
    anim->Start(0);
    for (int i = 0; i < 20 && anim->IsRunning(); ++i)
        Step(50);
    EXPECT_EQ(s_ends, (std::vector<long>{0, 1, 2, 0, 1, 2}));
    EXPECT_FALSE(anim->IsRunning());
    EXPECT_EQ(anim->GetCurPath(), 0);
    EXPECT_EQ(sprite->GetFrame(), 3);
    EXPECT_EQ(anim->GetLoopsLeft(), 0);
}

TEST_F(AnimTest, RepeatsAndTheStopFlag)
{
    CxAnimPath p[2] = {Path(), Path()};
    p[0].lDuration = 10;
    p[0].lRepeats = 3;
    p[0].lFlags = ZYL_PATH_STOP;
    p[1].lDuration = 10;
    anim->AddPaths(p, 2);
    anim->SetCallback(RecordPath);
    anim->Start(0);
    EXPECT_EQ(anim->GetRepeatsLeft(), 3);
    Step(10);
    EXPECT_EQ(anim->GetRepeatsLeft(), 2);
    Step(10);
    Step(10);
    EXPECT_EQ(s_ends, (std::vector<long>{0, 0, 0}));
    EXPECT_FALSE(anim->IsRunning());     // stopped after its repeats, path 1 never ran
    EXPECT_EQ(anim->GetCurPath(), 0);
}

TEST_F(AnimTest, PathIndexesAreTakenModuloTheCountNegativeFromTheEnd)
{
    CxAnimPath p[3] = {Path(), Path(), Path()};
    anim->AddPaths(p, 3);
    const struct {
        long index;
        long expected;
    } cases[] = {{5, 2}, {3, 0}, {-1, 2}, {-3, 0}, {-4, 2}, {1, 1}};
    for (const auto& c : cases) {
        anim->Start(c.index);
        EXPECT_EQ(anim->GetCurPath(), c.expected) << c.index;
        EXPECT_NE(anim->GetPath(-1), nullptr) << c.index;
    }
}

TEST_F(AnimTest, FrameSteppingAndWrapping)
{
    CxAnimPath p = Path();
    p.lFrameRate = 10;      // one frame per 100 ms
    p.lStartFrame = 1;
    p.lEndFrame = 2;
    p.lFlags = ZYL_PATH_WRAPFRAMES;
    anim->AddPaths(&p, 1);
    anim->Start(0);
    EXPECT_EQ(sprite->GetFrame(), 1);
    Step(99);
    EXPECT_EQ(sprite->GetFrame(), 1);
    Step(1);
    EXPECT_EQ(sprite->GetFrame(), 2);
    Step(100);
    EXPECT_EQ(sprite->GetFrame(), 1);       // from the end frame back to the start frame

    // Flag 0x01: the path ends when the end frame shows.
    anim->GetPath(0)->lFlags = ZYL_PATH_ENDFRAME;
    Step(100);
    EXPECT_EQ(sprite->GetFrame(), 2);
    EXPECT_TRUE(anim->IsRunning());
    Step(1);
    EXPECT_FALSE(anim->IsRunning());
}

TEST_F(AnimTest, RelativeAndHoldModes)
{
    CxAnimPath p = Path();
    p.lStartX = 5;
    p.lStartY = 7;
    p.lTargetX = 500;
    p.lTargetY = 7;
    anim->AddPaths(&p, 1);
    sprite->MoveTo(100, 100);
    anim->SetRelative(TRUE);
    anim->Start(0);
    EXPECT_EQ(Pos(), CxPoint(105, 107));    // start points are offsets from the present position

    anim->SetRelative(FALSE);
    anim->SetHoldPosition(TRUE);
    sprite->MoveTo(30, 40);
    anim->Start(0);
    Step(1000);
    EXPECT_EQ(Pos(), CxPoint(30, 40));      // neither placed nor moved
}

TEST_F(AnimTest, AnObjectMovedBySomeoneElseIsFollowed)
{
    CxAnimPath p = Path();
    p.lStartX = 0;
    p.lStartY = 0;
    p.lTargetX = 100;
    p.lTargetY = 0;
    p.lSpeed = 10;
    anim->AddPaths(&p, 1);
    anim->Start(0);
    sprite->MoveTo(50, 0);
    Step(100);
    EXPECT_EQ(Pos(), CxPoint(60, 0));
}

TEST_F(AnimTest, PriorityFollowsTheVerticalPosition)
{
    CxDisplayObject parent(0, 0, 640, 480);
    parent.AddChild(sprite);
    sprite->SetSize(10, 20);
    CxAnimPath p = Path();
    p.lFlags = ZYL_PATH_PRIORITY | ZYL_PATH_CALLBACK;
    p.lStartX = 0;
    p.lStartY = 90;
    p.lTargetX = 0;
    p.lTargetY = 300;
    p.lSpeed = 10;
    anim->AddPaths(&p, 1);
    anim->SetPriorityRange(1000, 0);
    anim->SetCallback(RecordPath);
    anim->Start(0);
    Step(100);                              // y = 100
    EXPECT_EQ(Pos().y, 100);
    EXPECT_EQ(sprite->GetPriority(), 760u); // 1000 - 120 x (1000 / 500)
    EXPECT_EQ(s_ends.size(), 1u);           // the callback after the move
    unsigned long high = 0, low = 0;
    anim->GetPriorityRange(high, low);
    EXPECT_EQ(high, 1000u);
    EXPECT_EQ(low, 0u);
    sprite->Detach();
}

TEST_F(AnimTest, MovingAndRelativisingPathsKeepsUnsetTargets)
{
    CxAnimPath p[2] = {Path(), Path()};
    p[0].lStartX = 10;
    p[0].lStartY = 20;
    p[0].lTargetX = 30;
    p[1].lStartX = 40;
    p[1].lStartY = 50;
    p[1].lTargetX = 60;
    p[1].lTargetY = 70;
    anim->AddPaths(p, 2);
    anim->MakePathsRelative();
    EXPECT_EQ(anim->GetPath(0)->lStartX, 0);
    EXPECT_EQ(anim->GetPath(0)->lStartY, 0);
    EXPECT_EQ(anim->GetPath(0)->lTargetX, 20);
    EXPECT_EQ(anim->GetPath(0)->lTargetY, -1);
    EXPECT_EQ(anim->GetPath(1)->lTargetY, 50);
    CxPoint to(100, 200);
    anim->MovePathsTo(&to);
    EXPECT_EQ(anim->GetPath(0)->lStartX, 100);
    EXPECT_EQ(anim->GetPath(0)->lStartY, 200);
    EXPECT_EQ(anim->GetPath(0)->lTargetY, -1);
    EXPECT_EQ(anim->GetPath(1)->lStartX, 130);
    EXPECT_EQ(anim->GetPath(1)->lTargetY, 250);
}

TEST_F(AnimTest, InsertRemoveAndAssignment)
{
    CxAnimPath p[3] = {Path(), Path(), Path()};
    for (int i = 0; i < 3; ++i)
        p[i].lDuration = 100 + i;
    anim->AddPaths(p, 2);                   // 100, 101
    anim->PrependPaths(&p[2], 1);           // 102, 100, 101
    anim->InsertPaths(1, &p[2], 1);         // 102, 102, 100, 101
    ASSERT_EQ(anim->GetNumPaths(), 4);
    EXPECT_EQ(anim->GetPath(1)->lDuration, 102);
    EXPECT_EQ(anim->GetPath(2)->lDuration, 100);
    anim->RemovePath(0);
    EXPECT_EQ(anim->GetNumPaths(), 3);
    EXPECT_NE(anim->GetPath(0), &p[2]);     // the records are copies

    // Assignment replaces the paths (it does not append) and takes the state.
    CxAnimation other;
    other.AddPaths(&p[0], 1);
    other.SetLoopCount(4);
    other.SetRelative(TRUE);
    *anim = other;
    EXPECT_EQ(anim->GetNumPaths(), 1);
    EXPECT_EQ(anim->GetPath(0)->lDuration, 100);
    EXPECT_NE(anim->GetPath(0), other.GetPath(0));
    EXPECT_EQ(anim->GetLoopCount(), 4);
    EXPECT_TRUE(anim->IsRelative());
    EXPECT_EQ(anim->GetDisplayObject(), nullptr);   // taken from the other as well
    anim->RemoveAllPaths();
    EXPECT_EQ(anim->GetNumPaths(), 0);
}

TEST_F(AnimTest, SelectingAPathWithoutADisplayObjectIsReported)
{
    CxAnimation bare;
    CxAnimPath p = Path();
    bare.AddPaths(&p, 1);
    zyltest::ClearErrors();
    EXPECT_EQ(bare.Start(0), ERR_UNKNOWN);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text, "No DisplayObject available for CxAnimation::SetCurPath()");
}

namespace {

int s_nUpdates = 0;

class CountingAnimation : public CxAnimation {
public:
    ERROR_CODE Update() override
    {
        ++s_nUpdates;
        return CxAnimation::Update();
    }
};

} // namespace

TEST_F(AnimTest, TheLoopCallbackUpdatesAtMostThirtyTimesASecond)
{
    CountingAnimation counted;
    s_nUpdates = 0;
    CxAnimation::UpdateAll();
    int first = s_nUpdates;
    EXPECT_EQ(first, 1);
    s_lNow += 33;
    CxAnimation::UpdateAll();
    EXPECT_EQ(s_nUpdates, 1);
    s_lNow += 1;                            // 34 ms since the last round
    CxAnimation::UpdateAll();
    EXPECT_EQ(s_nUpdates, 2);
    EXPECT_TRUE(CxAnimation::m_cAnimationList.IsInList(&counted));
    EXPECT_TRUE(CxAnimation::m_cAnimationList.IsInList(anim));
}

// --- frame rates hold on average ---

namespace {

// Counts the frames the animation steps.
class CountingSprite : public CxSprite {
public:
    void NextFrame() override
    {
        ++steps;
        CxSprite::NextFrame();
    }
    int steps = 0;
};

int s_nPathEnds = 0;
void CountPathEnd(CxAnimation*) { ++s_nPathEnds; }

// Runs the loop callback once per millisecond of the clock (it paces itself to 34 ms).
void RunLoopFor(unsigned long ms)
{
    for (unsigned long t = 0; t < ms; ++t) {
        ++s_lNow;
        CxAnimation::UpdateAll();
    }
}

} // namespace

TEST_F(AnimTest, FrameRatesHoldOnAverageThroughThePacedUpdates)
{
    // A 12 fps path steps a frame every 83 ms of the clock, however late each update comes.
    CountingSprite counted;
    counted.CreateSurface(80, 10, 8);
    counted.SetNumFrames(8);
    CxAnimation stepping;
    stepping.SetDisplayObject(&counted);
    CxAnimPath p = Path();
    p.lFrameRate = 12;
    stepping.AddPaths(&p, 1);
    stepping.Start(0);
    RunLoopFor(5000);
    EXPECT_NEAR(counted.steps, 60, 1);

    // A row of 83 ms paths (a multi-state sprite's frames at 12 fps) takes 83 ms a path.
    stepping.Stop();
    CxAnimation row;
    row.SetDisplayObject(sprite);
    CxAnimPath frames[4] = {Path(), Path(), Path(), Path()};
    for (long i = 0; i < 4; ++i) {
        frames[i].lDuration = 1000 / 12;
        frames[i].lStartFrame = i;
    }
    row.AddPaths(frames, 4);
    row.SetLoopCount(1000);
    row.SetCallback(CountPathEnd);
    s_nPathEnds = 0;
    row.Start(0);
    RunLoopFor(5000);
    EXPECT_NEAR(s_nPathEnds, 60, 1);
}

TEST_F(AnimTest, AfterAStallTheFrameStepsOnceAndKeepsTimeFromThere)
{
    CountingSprite counted;
    counted.CreateSurface(80, 10, 8);
    counted.SetNumFrames(8);
    anim->SetDisplayObject(&counted);
    CxAnimPath p = Path();
    p.lFrameRate = 10;          // 100 ms a frame
    anim->AddPaths(&p, 1);
    anim->Start(0);
    Step(130);                  // 30 ms late: the next frame is due 70 ms from here
    EXPECT_EQ(counted.steps, 1);
    Step(69);
    EXPECT_EQ(counted.steps, 1);
    Step(1);
    EXPECT_EQ(counted.steps, 2);
    Step(1000);                 // a stall of ten frames: one step, no burst
    EXPECT_EQ(counted.steps, 3);
    Step(34);
    EXPECT_EQ(counted.steps, 3);
    Step(65);
    EXPECT_EQ(counted.steps, 3);
    Step(1);                    // 100 ms after the stall
    EXPECT_EQ(counted.steps, 4);

    // Durations: the overshoot of a path counts towards the next one, a stall does not.
    CxAnimation timed;
    timed.SetDisplayObject(sprite);
    CxAnimPath q[3] = {Path(), Path(), Path()};
    for (CxAnimPath& x : q)
        x.lDuration = 100;
    timed.AddPaths(q, 3);
    timed.SetLoopCount(2);
    timed.SetCallback(RecordPath);
    timed.Start(0);
    s_lNow += 120;
    timed.Update();             // path 0 ends 20 ms late: path 1 is due 80 ms from here
    EXPECT_EQ(timed.GetCurPath(), 1);
    s_lNow += 79;
    timed.Update();
    EXPECT_EQ(timed.GetCurPath(), 1);
    s_lNow += 1;
    timed.Update();
    EXPECT_EQ(timed.GetCurPath(), 2);
    s_lNow += 500;              // ends 400 ms late: the second loop starts afresh
    timed.Update();
    EXPECT_EQ(timed.GetCurPath(), 0);
    s_lNow += 99;
    timed.Update();
    EXPECT_EQ(timed.GetCurPath(), 0);
    s_lNow += 1;
    timed.Update();
    EXPECT_EQ(timed.GetCurPath(), 1);
    EXPECT_EQ(s_ends, (std::vector<long>{0, 1, 2, 0}));
}

// --- callbacks that delete animations during the walk of the main loop ---

namespace {

enum class Kind { Plain, Moving, MultiState };

// One player of the scene: a sprite with an animation of its own (plain: a path ending every
// 40 ms; moving: a glide calling back after every move), or a multi-state sprite whose state
// animation ends a path every 83 ms. Deleting it deletes the animation with the sprite.
struct Actor {
    CxSprite* sprite = nullptr;
    CxAnimation* anim = nullptr;        // null for a multi-state sprite: its state's animation
    CxAnimation* played = nullptr;      // the animation that calls back
    bool alive = false;                 // the animation exists
    bool hasObject = false;             // and has its display object
    int calls = 0;
    int callsAfter = 0;                 // after the deletion
};

struct DeletionCase {
    const char* what;
    Kind kind;
    int trigger;                        // the actor whose second callback deletes
    std::vector<int> victims;           // in this order
    bool objectOnly;                    // only the victims' display objects go
};

const int kActors = 4;
Actor s_actors[kActors];
const DeletionCase* s_pCase = nullptr;
bool s_bDeleted = false;
int s_nStray = 0;                       // callbacks for an animation that is gone

void DeleteActor(int i, bool objectOnly)
{
    Actor& a = s_actors[i];
    if (objectOnly) {
        delete a.sprite;                // the animation stays, without its object
        a.sprite = nullptr;
        a.hasObject = false;
        return;
    }
    if (!a.alive)
        return;
    a.alive = false;
    a.hasObject = false;
    delete a.anim;                      // null for a multi-state sprite: its own
    delete a.sprite;
    a.anim = nullptr;
    a.sprite = nullptr;
}

void DeletingCallback(CxAnimation* animation)
{
    int i = 0;
    while (i < kActors && !(s_actors[i].hasObject && s_actors[i].played == animation))
        ++i;
    if (i == kActors) {
        ++s_nStray;
        return;
    }
    Actor& a = s_actors[i];
    ++a.calls;
    if (s_bDeleted)
        ++a.callsAfter;
    if (i == s_pCase->trigger && a.calls == 2 && !s_bDeleted) {
        s_bDeleted = true;
        for (int v : s_pCase->victims)
            DeleteActor(v, s_pCase->objectOnly);
    }
}

class AnimLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pOld = CxTimer::GetTickSource();
        CxTimer::SetTickSource(Clock);
        s_lNow = 1000;
        std::string dir = zyltest::TempDir("animloop");
        m_strip = dir + "\\strip.pcx";
        CxBitmap strip(16, 6, 8);
        ASSERT_EQ(strip.SavePCX(CxString(m_strip.c_str())), ERR_NONE);
        m_file = dir + "\\actor.ini";
        zyltest::WriteFile(m_file, "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + m_strip +
                                       "\nXYPerFrame=1\nFrame000=10, 20, 0\nFrame001=30, 40, 1\n");
        CxAppDescription d = {"Zyl Animation Test", "animtest.ini", 0, 0, 640, 480, 8, 0, nullptr, 0, 0};
        app = new CxDisplayApp(d);
        zyltest::ClearErrors();
    }
    void TearDown() override
    {
        delete app;
        CxTimer::SetTickSource(m_pOld);
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        CxError::ClearErrorCount();
        zyltest::ClearErrors();
    }

    void MakeActors(Kind kind)
    {
        for (int i = 0; i < kActors; ++i) {
            Actor& a = s_actors[i];
            a = Actor();
            if (kind == Kind::MultiState) {
                CxSuperSprite* s = ZYL_NEW CxSuperSprite;
                s->SetLoopCount(1000000);
                s->SetAnimationCallback(DeletingCallback);
                s->CxSuperBase::Load(CxString(m_file.c_str()));
                s->StartAnimation(CxSuperBase::CURRENT_STATE, 0);
                a.sprite = s;
                a.played = s->GetAnimation(0);
            } else {
                a.sprite = ZYL_NEW CxSprite;
                a.sprite->CreateSurface(20, 10, 8);
                a.sprite->SetNumFrames(2);
                a.anim = ZYL_NEW CxAnimation;
                a.anim->SetDisplayObject(a.sprite);
                CxAnimPath p = Path();
                if (kind == Kind::Moving) {
                    p.lFlags = ZYL_PATH_CALLBACK;
                    p.lStartX = 0;
                    p.lStartY = 10 * i;
                    p.lTargetX = 100000;
                    p.lTargetY = 10 * i;
                } else {
                    p.lDuration = 40;
                }
                a.anim->AddPaths(&p, 1);
                a.anim->SetLoopCount(1000000);
                a.anim->SetCallback(DeletingCallback);
                a.anim->Start(0);
                a.played = a.anim;
            }
            a.alive = true;
            a.hasObject = true;
        }
    }

    CxDisplayApp* app = nullptr;
    std::string m_strip;
    std::string m_file;
    ZYLTICKSOURCE m_pOld = nullptr;
};

} // namespace

TEST_F(AnimLoopTest, CallbacksMayDeleteAnyAnimationWhileTheLoopWalksThem)
{
    const DeletionCase cases[] = {
        {"a path end deletes a later animation", Kind::Plain, 0, {2}, false},
        {"a path end deletes an earlier animation", Kind::Plain, 2, {0}, false},
        {"a path end deletes its own animation", Kind::Plain, 1, {1}, false},
        {"a path end deletes its own and the next", Kind::Plain, 1, {1, 2}, false},
        {"a path end deletes all of them", Kind::Plain, 1, {0, 1, 2, 3}, false},
        {"a move deletes its own animation", Kind::Moving, 1, {1}, false},
        {"a move deletes all of them", Kind::Moving, 2, {3, 2, 1, 0}, false},
        {"a multi-state sprite deletes a later one", Kind::MultiState, 0, {1}, false},
        {"a multi-state sprite deletes an earlier one", Kind::MultiState, 2, {0}, false},
        {"a multi-state sprite deletes itself", Kind::MultiState, 1, {1}, false},
        {"a multi-state sprite deletes all of them", Kind::MultiState, 2, {3, 2, 1, 0}, false},
        {"a path end deletes a later animation's object", Kind::Plain, 0, {1}, true},
        {"a path end deletes its own object", Kind::Plain, 1, {1}, true},
        {"a move deletes its own object", Kind::Moving, 1, {1}, true},
    };
    for (const DeletionCase& c : cases) {
        s_pCase = &c;
        s_bDeleted = false;
        s_nStray = 0;
        std::vector<std::string> lines;
        {
            zyltest::CapturedLog log(4);
            MarkMemBlocks();
            MakeActors(c.kind);
            EXPECT_EQ(app->GetNumLoopCallbacks(), 1) << c.what;
            for (int turn = 0; turn < 200; ++turn) {
                s_lNow += 10;
                app->ProcessMessages(1);
            }
            EXPECT_TRUE(s_bDeleted) << c.what;
            EXPECT_EQ(s_nStray, 0) << c.what;
            for (int i = 0; i < kActors; ++i) {
                const Actor& a = s_actors[i];
                if (a.hasObject)
                    EXPECT_GE(a.callsAfter, 5) << c.what << ": actor " << i << " plays on";
                else
                    EXPECT_EQ(a.callsAfter, 0) << c.what << ": actor " << i << " is gone";
            }
            for (int i = 0; i < kActors; ++i)
                DeleteActor(i, false);
            EXPECT_EQ(app->GetNumLoopCallbacks(), 0) << c.what;
            VerifyAllBlocksDeleted();
            lines = log.Lines();
        }
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("Memory Block not freed"), std::string::npos) << c.what << ": " << line;
        EXPECT_TRUE(zyltest::Errors().empty()) << c.what << ": " << zyltest::Errors().front().text;
        zyltest::ClearErrors();
    }
}

// The loop callback belongs to the window application: a program on a window application
// that sets up a scene of its own plays its animations through its main loop, as a display
// application does.
TEST(AnimationLoopCallback, RegisteredWithEveryKindOfWindowApplication)
{
    struct Kind {
        const char* what;
        CxWindowApp* (*make)(const CxAppDescription&);
    };
    const Kind kinds[] = {
        {"a window application", [](const CxAppDescription& d) -> CxWindowApp* { return new CxWindowApp(d); }},
        {"a display application", [](const CxAppDescription& d) -> CxWindowApp* { return new CxDisplayApp(d); }},
    };
    ZYLTICKSOURCE old = CxTimer::GetTickSource();
    CxTimer::SetTickSource(Clock);
    const CxAppDescription d = {"Zyl Animation Loop", "animloop.ini", 0, 0, 640, 480, 8, 0, nullptr, 0, 0};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        zyltest::ClearErrors();
        CxWindowApp* app = k.make(d);
        ASSERT_EQ(CxWindowApp::GetWindowApp(), app);
        {
            CxSprite sprite;
            sprite.CreateSurface(4, 4, 8);
            CxAnimation glide;
            EXPECT_EQ(app->GetNumLoopCallbacks(), 1);
            CxAnimation second;   // one callback for all of them
            EXPECT_EQ(app->GetNumLoopCallbacks(), 1);
            glide.SetDisplayObject(&sprite);
            CxAnimPath p = Path();
            p.lStartX = 0;
            p.lStartY = 5;
            p.lTargetX = 1000;
            p.lTargetY = 5;
            p.lSpeed = 10;   // a pixel per 10 ms
            glide.AddPaths(&p, 1);
            glide.Start(0);
            ASSERT_EQ(sprite.GetPos(), CxPoint(0, 5));
            for (int turn = 0; turn < 100; ++turn) {
                s_lNow += 5;
                app->ProcessMessages(1);
            }
            EXPECT_GE(sprite.GetPos().x, 40) << "500 ms of the main loop";
            EXPECT_LE(sprite.GetPos().x, 50);
            EXPECT_EQ(sprite.GetPos().y, 5);
        }
        EXPECT_EQ(app->GetNumLoopCallbacks(), 0) << "the last animation took it away";
        delete app;
        EXPECT_TRUE(zyltest::Errors().empty()) << zyltest::Errors().front().text;
    }
    CxTimer::SetTickSource(old);
    zyltest::ClearErrors();
}
