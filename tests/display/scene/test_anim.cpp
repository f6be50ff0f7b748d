// Animations along paths, driven by a controllable clock: positions, frames, repeats,
// loops, pause and resume, the pacing of the loop callback and the priority formula.
#include "zyltest.h"
#include "cxanim.h"
#include "cxdisobj.h"
#include "cxsprite.h"
#include "cxtimer.h"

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
