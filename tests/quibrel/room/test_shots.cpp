// The shooting activity on the scripted gun port and a controllable clock: debouncing, the
// trigger and pattern codes through both flashes, misses, the hold-off, the pixel decoder,
// the mouse shot; the code sprites' blit modes; and the gun simulator's watch of a shot
// against the activity on the schedule of a busy machine.
#include "activity.h"
#include "codespr.h"
#include "cxbitmap.h"
#include "cxdisobj.h"
#include "cxscriptport.h"
#include "cxsuper.h"
#include "cxsurf.h"
#include "failalloc.h"
#include "zylgunsim.h"
#include "zyltest.h"
#include "zylkeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

unsigned long s_lTick = 1000;
unsigned long FakeTicks() { return s_lTick; }

// An activity that records its outcomes, and whether a target still showed its pattern
// when one was counted.
class Range : public Activity {
public:
    void OnHit(CodeSprite* t) override
    {
        hits.push_back(IndexOf(t));
        NotePatterns();
        if (onOutcome)
            onOutcome();
    }
    void OnMiss() override
    {
        ++misses;
        NotePatterns();
        if (onOutcome)
            onOutcome();
    }
    void OnShot() override { ++shots; }
    // The one shot counted a hit on target `hit`, or a miss when it is -1.
    void ExpectOutcome(long hit) const
    {
        if (hit >= 0) {
            ASSERT_EQ(1u, hits.size());
            EXPECT_EQ(hit, hits[0]);
            EXPECT_EQ(0, misses);
        } else {
            EXPECT_TRUE(hits.empty());
            EXPECT_EQ(1, misses);
        }
    }
    void NotePatterns()
    {
        for (long i = 0; i < GetNumTargets(); ++i)
            if (GetTarget(i)->IsCodeShown()) {
                ++patternsAtOutcome;
                return;
            }
    }
    long IndexOf(CodeSprite* t) const
    {
        for (long i = 0; i < GetNumTargets(); ++i)
            if (GetTarget(i) == t)
                return i;
        return -99;
    }
    std::vector<long> hits;
    long misses = 0;
    long shots = 0;
    long patternsAtOutcome = 0;
    std::function<void()> onOutcome;   // runs inside OnHit and OnMiss
};

class Shots : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pOldTicks = CxTimer::GetTickSource();
        CxTimer::SetTickSource(FakeTicks);
        s_lTick = 1000;
        ZylPortSetDevice(&m_cPort);
        g_nGunPort = 0x200;
        g_nLastGunCode = 0;
        m_cPort.SetValue(0x200, ZylGunAnswer(14));
    }
    void TearDown() override
    {
        m_cRange.ClearTargets();
        for (CodeSprite* t : m_aTargets)
            delete t;
        ZylPortSetDevice(nullptr);
        CxTimer::SetTickSource(m_pOldTicks);
        CxDisplayObject::m_pScreenSurface = nullptr;
    }
    void Targets(long n)
    {
        for (long i = 0; i < n; ++i) {
            CodeSprite* t = new CodeSprite;
            t->CreateSurface(8, 8, 8);
            t->Show();
            m_aTargets.push_back(t);
            EXPECT_TRUE(m_cRange.AddTarget(t));
        }
    }
    // The interface answers `code` from now on; one poll.
    void Poll(long code)
    {
        m_cPort.SetValue(0x200, ZylGunAnswer(code));
        m_cRange.PollGun();
    }
    void Later(unsigned long ms) { s_lTick += ms; }
    // A trigger, then the gun sees `pattern`, the interface idle after; one poll.
    void Shoot(long pattern)
    {
        m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
        m_cPort.Queue(0x200, ZylGunAnswer(3 + pattern));
        m_cPort.SetValue(0x200, ZylGunAnswer(14));
        m_cRange.PollGun();
    }
    // A small 8-bit screen of colour 7, made the screen surface that the pixel decoder reads.
    CxDrawSurface& Screen()
    {
        m_pScreen.reset(new CxDrawSurface(8, 12, 8));
        CxRect all(0, 0, 7, 11);
        m_pScreen->FillRect(&all, 7);
        CxDisplayObject::m_pScreenSurface = m_pScreen.get();
        return *m_pScreen;
    }

    ZYLTICKSOURCE m_pOldTicks = nullptr;
    CxScriptedPort m_cPort;
    Range m_cRange;
    std::vector<CodeSprite*> m_aTargets;
    std::unique_ptr<CxDrawSurface> m_pScreen;
};

TEST_F(Shots, PortThatChangesOnEveryReadEndsThePollAsNothing)
{
    Targets(4);
    long n = 0;
    m_cPort.SetReader([&n](unsigned short) { return ZylGunAnswer((n++ & 1) ? 7 : 3); });
    m_cRange.PollGun();
    EXPECT_EQ(Activity::DEBOUNCE_READS, m_cPort.GetTotalReads());
    EXPECT_EQ(0, g_nLastGunCode);
    EXPECT_EQ(0, m_cRange.shots);
    // Two reads that agree pass at once.
    m_cPort.SetReader(nullptr);
    m_cPort.Reset();
    m_cPort.SetValue(0x200, ZylGunAnswer(14));
    m_cRange.PollGun();
    EXPECT_EQ(2, m_cPort.GetTotalReads());
    EXPECT_EQ(14, g_nLastGunCode);
}

TEST_F(Shots, ZeroIsNeverRememberedAndTheWindowClosesAsAMiss)
{
    Targets(4);
    // The trigger: flash, then the port is read without pause while it answers 7; the
    // clock moves on with every read, so the window runs out.
    m_cPort.SetReader([](unsigned short) {
        ++s_lTick;
        return ZylGunAnswer(7);
    });
    m_cRange.PollGun();
    EXPECT_EQ(1, m_cRange.shots);
    EXPECT_EQ(5, m_cRange.GetShots());
    EXPECT_FALSE(m_cRange.IsShotOpen());   // closed by the same poll: 65 ms have passed
    EXPECT_EQ(1, m_cRange.misses);
    m_cPort.SetReader(nullptr);
    Poll(0);
    EXPECT_EQ(7, g_nLastGunCode);
    Poll(7);   // 7, 0, 7: the second trigger is not handed on
    EXPECT_EQ(1, m_cRange.shots);
    Poll(13);
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);   // 7, 13, 7: it is; the wait then reads 0
    Poll(0);
    EXPECT_EQ(2, m_cRange.shots);
    EXPECT_TRUE(m_cRange.IsShotOpen());
    Poll(13);  // end of the shot: nothing seen, a miss
    EXPECT_FALSE(m_cRange.IsShotOpen());
    EXPECT_EQ(2, m_cRange.misses);
    EXPECT_TRUE(m_cRange.hits.empty());
}

TEST_F(Shots, PatternCodesThroughBothFlashesNameTheTarget)
{
    struct Case {
        long targets;
        long first, second;   // patterns; second -1: none
        long hit;             // -1: nothing, a miss when the window closes
    };
    const Case cases[] = {
        {4, 3, -1, 3}, {4, 0, -1, 0},  {5, 2, -1, 2},  {5, 0, 1, 0},  {5, 0, 2, 4},  {6, 1, 2, 5},
        {6, 1, 3, -1}, {9, 2, 1, 6},   {9, 0, 3, 8},   {9, 2, 3, -1}, {12, 3, 2, 11}, {12, 1, 0, 1},
        {12, 0, 3, 8}, {12, 2, 1, 6},  {1, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.targets << " targets, patterns " << c.first << " " << c.second);
        Range range;   // a fresh shot state for each case
        std::vector<CodeSprite> targets((size_t)c.targets);
        for (CodeSprite& t : targets) {
            t.CreateSurface(8, 8, 8);
            t.Show();
            range.AddTarget(&t);
        }
        g_nLastGunCode = 14;
        // Trigger (two agreeing reads), then what the waits after the flashes read.
        m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
        m_cPort.Queue(0x200, ZylGunAnswer(3 + c.first));
        if (c.second >= 0)
            m_cPort.Queue(0x200, ZylGunAnswer(3 + c.second));
        m_cPort.SetValue(0x200, ZylGunAnswer(14));
        range.PollGun();
        EXPECT_TRUE(range.IsShotOpen());
        for (CodeSprite& t : targets)
            EXPECT_FALSE(t.IsCodeShown()) << "the decision clears the patterns";
        Later(70);
        range.PollGun();   // the window closes
        EXPECT_FALSE(range.IsShotOpen());
        range.ExpectOutcome(c.hit);
        range.ClearTargets();
    }
}

TEST_F(Shots, FirstPatternAgainWaitsForTheSecondFlash)
{
    Targets(6);
    Poll(14);
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
    m_cPort.Queue(0x200, ZylGunAnswer(3 + 1));
    m_cPort.SetValue(0x200, ZylGunAnswer(3 + 1));
    m_cRange.PollGun();   // second flash made; the gun still reports the first pattern
    EXPECT_EQ(-1, m_aTargets[0]->GetCode());
    EXPECT_EQ(0, m_aTargets[1]->GetCode());
    EXPECT_EQ(2, m_aTargets[5]->GetCode());
    Poll(3 + 1);
    EXPECT_TRUE(m_cRange.hits.empty());
    Later(30);
    Poll(3 + 2);   // target 5's new pattern
    ASSERT_EQ(1u, m_cRange.hits.size());
    EXPECT_EQ(5, m_cRange.hits[0]);
}

TEST_F(Shots, HoldOffDropsEventsYetRemembersThem)
{
    Targets(4);
    Poll(14);
    Shoot(2);
    ASSERT_EQ(1u, m_cRange.hits.size());
    Later(100);
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
    Poll(14);   // a trigger 100 ms after the decision: dropped
    EXPECT_EQ(1, m_cRange.shots);
    EXPECT_EQ(7, g_nLastGunCode);
    Later(100);   // 200 ms: still within
    Poll(14);
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
    Poll(14);
    EXPECT_EQ(1, m_cRange.shots);
    Later(1);
    Poll(13);   // the first event after the hold-off ends it (and closes the shot)
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
    Poll(14);
    EXPECT_EQ(2, m_cRange.shots);
    EXPECT_EQ(0, m_cRange.misses);
    // Reload refills whether or not a shot is open.
    Poll(8);
    EXPECT_EQ(6, m_cRange.GetShots());
}

TEST_F(Shots, TriggerPolledOnlyAfterTheWindowRanOutIsANewShot)
{
    // The frames are held up: the last poll came inside the shot's flash window, the next
    // one only after the window and the hold-off, and it reads a new trigger. The old shot
    // is over (a hit, or a miss when the gun saw nothing) and the trigger fires the next.
    struct Case {
        long pattern;   // what the gun saw in the first shot; -1 nothing
        size_t hits;
        long misses;
    };
    const Case cases[] = {{2, 1, 0}, {-1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first shot saw " << c.pattern);
        Range range;
        std::vector<CodeSprite> targets(4);
        for (CodeSprite& t : targets) {
            t.CreateSurface(8, 8, 8);
            t.Show();
            range.AddTarget(&t);
        }
        g_nLastGunCode = 14;
        m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
        if (c.pattern >= 0)
            m_cPort.Queue(0x200, ZylGunAnswer(3 + c.pattern));
        m_cPort.SetValue(0x200, ZylGunAnswer(0));   // nothing more to report
        range.PollGun();
        ASSERT_EQ(1, range.shots);
        ASSERT_TRUE(range.IsShotOpen());
        Later(10);
        m_cPort.SetValue(0x200, ZylGunAnswer(14));
        range.PollGun();   // inside the window: the shot stays open
        ASSERT_TRUE(range.IsShotOpen());
        Later(300);
        m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
        m_cPort.SetValue(0x200, ZylGunAnswer(0));
        range.PollGun();
        EXPECT_EQ(2, range.shots) << "the trigger fires a shot";
        EXPECT_TRUE(range.IsShotOpen());
        EXPECT_EQ(c.hits, range.hits.size());
        EXPECT_EQ(c.misses, range.misses);
        EXPECT_EQ(1, targets[1].GetCode()) << "the new shot's flash is on";
        Later(70);
        range.PollGun();   // the new shot's window closes: nothing seen, a miss
        EXPECT_FALSE(range.IsShotOpen());
        EXPECT_EQ(c.misses + 1, range.misses);
        range.ClearTargets();
    }
}

TEST_F(Shots, NoShotsLeftMeansNoShot)
{
    Targets(4);
    m_cRange.SetShots(0);
    Poll(7);
    EXPECT_FALSE(m_cRange.IsShotOpen());
    m_cRange.OnRButtonDown(0, CxPoint(1, 1));
    EXPECT_EQ(0, m_cRange.shots);
    EXPECT_EQ(0, m_cRange.misses);
    m_cRange.SetShots(100);
    EXPECT_EQ(Activity::DEFAULT_SHOTS, m_cRange.GetShots());
}

// A screen surface whose column at x = 2 holds the given pixels from row y0 down.
void Column(CxDrawSurface& s, long y0, std::vector<long> px)
{
    for (size_t k = 0; k < px.size(); ++k)
        s.PutPixel(2, y0 + (long)k, px[k]);
}

TEST_F(Shots, DecodingFourPixelsInsideTheScreen)
{
    CxDrawSurface& screen = Screen();
    struct Case {
        std::vector<long> px;
        long pattern;
    };
    const Case cases[] = {
        {{255, 0, 0, 0}, 1},     {{0, 0, 255, 0}, 1},     {{255, 0, 0, 255}, 2}, {{0, 255, 255, 0}, 2},
        {{255, 255, 0, 0}, 2},   {{0, 255, 0, 255}, 0},   {{255, 0, 255, 0}, 0}, {{255, 255, 0, 255}, 3},
        {{255, 255, 255, 255}, -1}, {{0, 0, 0, 0}, -1},   {{255, 0, 254, 0}, -1}, {{255, 0, 0, 7}, -1},
    };
    for (const Case& c : cases) {
        Column(screen, 2, c.px);
        EXPECT_EQ(c.pattern, m_cRange.DecodePixels(2, 2)) << c.px[0] << " " << c.px[1] << " " << c.px[2] << " " << c.px[3];
    }
    // Within the bottom four rows the pixels are read upward from the point.
    Column(screen, 8, {255, 255, 0, 255});
    EXPECT_EQ(3, m_cRange.DecodePixels(2, 11));
    EXPECT_EQ(-1, m_cRange.DecodePixels(2, 7));   // above them: downward, from a row of another colour
    // Only inside the surface.
    EXPECT_EQ(-1, m_cRange.DecodePixels(-1, 2));
    EXPECT_EQ(-1, m_cRange.DecodePixels(8, 2));
    EXPECT_EQ(-1, m_cRange.DecodePixels(2, -3));
    EXPECT_EQ(-1, m_cRange.DecodePixels(2, 12));
    {
        // A screen of five rows: from row 1 the column would run upward past the top.
        zyltest::AssertWatch watch;
        CxDrawSurface shortScreen(8, 5, 8);
        CxRect rows(0, 0, 7, 4);
        shortScreen.FillRect(&rows, 0);
        Column(shortScreen, 0, {255, 0, 0, 0, 255});
        CxDisplayObject::m_pScreenSurface = &shortScreen;
        EXPECT_EQ(-1, m_cRange.DecodePixels(2, 1));
        EXPECT_EQ(1, m_cRange.DecodePixels(2, 3));   // rows 3, 2, 1, 0
        EXPECT_EQ(0, watch.Count()) << "no pixel read off the surface";
    }
    CxDisplayObject::m_pScreenSurface = nullptr;
    EXPECT_EQ(-1, m_cRange.DecodePixels(2, 2));
}

TEST_F(Shots, MouseShotDecodesTheScreenUnderThePoint)
{
    CxDrawSurface& screen = Screen();
    Targets(2);
    Column(screen, 0, {255, 255, 0, 255});   // pattern 3: no such target among two
    m_cRange.OnRButtonDown(0, CxPoint(2, 0));
    EXPECT_EQ(0, m_cRange.misses) << "a pattern that names no target counts nothing";
    EXPECT_TRUE(m_cRange.hits.empty());
    Column(screen, 0, {255, 0, 0, 0});   // pattern 1
    m_cRange.OnRButtonDown(0, CxPoint(2, 0));
    ASSERT_EQ(1u, m_cRange.hits.size());
    EXPECT_EQ(1, m_cRange.hits[0]);
    m_cRange.OnRButtonDown(0, CxPoint(5, 5));   // the background
    EXPECT_EQ(1, m_cRange.misses);
    EXPECT_EQ(3, m_cRange.shots);
    EXPECT_EQ(3, m_cRange.GetShots());
    for (CodeSprite* t : m_aTargets)
        EXPECT_FALSE(t->IsCodeShown());
    // Nine targets: a shared pattern makes a second flash; the same pixels again mean
    // neither a hit nor a miss.
    Targets(7);
    Column(screen, 0, {255, 0, 255, 0});
    m_cRange.OnRButtonDown(0, CxPoint(2, 0));
    EXPECT_EQ(1u, m_cRange.hits.size());
    EXPECT_EQ(1, m_cRange.misses);
    EXPECT_FALSE(m_cRange.IsShotOpen());
}

// A target that stands under part of a shot's point: when it shows a code it paints its
// rows of the four pixels that the decoder reads (column 2 from row 0) with its own stripes
// at its own phase, and its image again when the code goes. Where targets overlap, the
// four pixels thus mix two patterns.
class Overlapping : public CodeSprite {
public:
    Overlapping(CxDrawSurface* screen, long firstRow, long lastRow, long phase)
        : m_pScreen(screen), m_nFirstRow(firstRow), m_nLastRow(lastRow), m_nPhase(phase)
    {
        CreateSurface(8, 8, 8);
        Show();
    }
    void ShowCode(long code, BOOL flashMode) override
    {
        CodeSprite::ShowCode(code, flashMode);
        Paint(code);
    }
    void ClearCode() override
    {
        CodeSprite::ClearCode();
        Paint(NO_CODE);
    }

private:
    void Paint(long code)
    {
        // One period of each pattern's rows, from the top down.
        static const long stripes[4][4] = {{255, 0, 255, 0}, {255, 0, 0, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
        for (long row = m_nFirstRow; row <= m_nLastRow; ++row)
            m_pScreen->PutPixel(2, row, code == NO_CODE ? 7 : stripes[code][(row + m_nPhase) % 4]);
    }
    CxDrawSurface* m_pScreen;
    long m_nFirstRow, m_nLastRow, m_nPhase;
};

// n targets for the range, of which `upper` stands under rows 0 and 1 of the shot's point
// and `lower` under rows 2 and 3 (one target under all four when they are the same); the
// others stand elsewhere.
std::vector<std::unique_ptr<Overlapping>> PlaceTargets(Range& range, CxDrawSurface* screen, long n, long upper,
                                                       long lower, long upperPhase, long lowerPhase)
{
    std::vector<std::unique_ptr<Overlapping>> targets;
    for (long i = 0; i < n; ++i) {
        long first = 0, last = -1, phase = 0;
        if (i == upper) {
            last = i == lower ? 3 : 1;
            phase = upperPhase;
        } else if (i == lower) {
            first = 2;
            last = 3;
            phase = lowerPhase;
        }
        targets.emplace_back(new Overlapping(screen, first, last, phase));
        range.AddTarget(targets.back().get());
    }
    return targets;
}

TEST_F(Shots, MouseShotWhosePatternNamesNoTargetCountsNothing)
{
    CxDrawSurface& screen = Screen();
    struct Case {
        long targets;
        long upper, lower;   // the two targets under the point: rows 0-1 and rows 2-3
        long upperPhase, lowerPhase;
    };
    const Case cases[] = {
        // Three targets: target 1 (pattern 1) and target 2 (pattern 2) together show three
        // lit rows, pattern 3, which no target of three shows.
        {3, 1, 2, 0, 2},
        // Six targets: targets 1 and 5 show pattern 1 together; in the second flash
        // (patterns 0 and 2) they show pattern 3: first 1 and second 3 name target 9.
        {6, 1, 5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.targets << " targets");
        Range range;
        auto targets = PlaceTargets(range, &screen, c.targets, c.upper, c.lower, c.upperPhase, c.lowerPhase);
        range.OnRButtonDown(0, CxPoint(2, 0));
        EXPECT_EQ(1, range.shots);
        EXPECT_EQ(Activity::DEFAULT_SHOTS - 1, range.GetShots()) << "the shot is spent";
        EXPECT_TRUE(range.hits.empty());
        EXPECT_EQ(0, range.misses);
        for (auto& t : targets)
            EXPECT_FALSE(t->IsCodeShown());
        range.ClearTargets();
    }
}

TEST_F(Shots, MouseShotsCountWithThePatternsGone)
{
    // Whatever counting the outcome brings up must find the room as it is between shots:
    // the patterns are gone before the hit or the miss is counted, on every road of the
    // mouse shot.
    CxDrawSurface& screen = Screen();
    struct Case {
        const char* what;
        long targets;
        long upper, lower;   // the targets under the point (rows 0-1 and 2-3); -1: none
        long upperPhase, lowerPhase;
        long hit;            // -1: a miss
    };
    const Case cases[] = {
        {"a miss in the first flash", 6, -1, -1, 0, 0, -1},
        // Targets 1 and 2 show pattern 0 together; in the second flash neither shows one.
        {"a miss in the second flash", 6, 1, 2, 0, 3, -1},
        {"a hit in the first flash", 3, 1, 1, 0, 0, 1},
        // Target 5 alone under the point: pattern 1 in both flashes, then 2.
        {"a hit in the second flash", 6, 5, 5, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Range range;
        auto targets = PlaceTargets(range, &screen, c.targets, c.upper, c.lower, c.upperPhase, c.lowerPhase);
        Column(screen, 0, {7, 7, 7, 7});
        range.OnRButtonDown(0, CxPoint(2, 0));
        range.ExpectOutcome(c.hit);
        EXPECT_EQ(0, range.patternsAtOutcome);
        range.ClearTargets();
    }
}

TEST_F(Shots, GunShotIsSettledBeforeItsOutcomeIsCounted)
{
    // A hit's counting that runs frames of its own (a message box) polls the gun again, a
    // while later: the open shot is then closed as the hit it is, not counted as a miss too.
    Targets(4);
    m_cRange.onOutcome = [this] {
        m_cRange.onOutcome = nullptr;
        Later(500);
        m_cRange.PollGun();
    };
    Poll(14);
    Shoot(2);
    ASSERT_EQ(1u, m_cRange.hits.size());
    EXPECT_EQ(2, m_cRange.hits[0]);
    EXPECT_EQ(0, m_cRange.misses);
    EXPECT_FALSE(m_cRange.IsShotOpen());
    EXPECT_EQ(0, m_cRange.patternsAtOutcome);
    Later(500);
    m_cRange.PollGun();
    EXPECT_EQ(0, m_cRange.misses);

    // A miss whose counting polls again finds the shot closed and the next one free to open.
    m_cRange.onOutcome = [this] {
        m_cRange.onOutcome = nullptr;
        Later(500);
        m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
        m_cPort.Queue(0x200, ZylGunAnswer(3 + 1));
        m_cRange.PollGun();   // a new shot, decided: a hit on target 1
    };
    g_nLastGunCode = 14;
    m_cPort.Queue(0x200, ZylGunAnswer(7), 2);
    m_cPort.Queue(0x200, ZylGunAnswer(13));
    m_cRange.PollGun();   // trigger, then the end code: a miss
    EXPECT_EQ(1, m_cRange.misses);
    ASSERT_EQ(2u, m_cRange.hits.size());
    EXPECT_EQ(1, m_cRange.hits[1]);
    Later(100);
    m_cRange.PollGun();   // the inner shot's window closes: it was a hit
    EXPECT_EQ(1, m_cRange.misses);
    EXPECT_FALSE(m_cRange.IsShotOpen());
}

TEST_F(Shots, TargetsShotsAndKeys)
{
    {
        // No memory for the list's node: refused, and not listed.
        CodeSprite t;
        zyltest::AssertWatch watch;
        {
            testalloc::FailAllocs fail(2);
            EXPECT_FALSE(m_cRange.AddTarget(&t));
        }
        EXPECT_EQ(0, m_cRange.GetNumTargets());
        zyltest::ClearErrors();
    }
    Targets(12);
    CodeSprite extra;
    EXPECT_FALSE(m_cRange.AddTarget(&extra));
    EXPECT_EQ(12, m_cRange.GetNumTargets());
    EXPECT_FALSE(m_cRange.RemoveTarget(nullptr));
    EXPECT_TRUE(m_cRange.RemoveTarget(m_aTargets[0]));
    EXPECT_EQ(11, m_cRange.GetNumTargets());
    EXPECT_FALSE(m_cRange.IsFlashMode());
    m_cRange.OnKeyDown(ZYL_KEY_F4, 1);
    EXPECT_TRUE(m_cRange.IsFlashMode());
    m_cRange.OnKeyDown(ZYL_KEY_F4, 1);
    EXPECT_FALSE(m_cRange.IsFlashMode());
    m_cRange.SetShots(2);
    m_cRange.OnKeyDown(' ', 1);
    EXPECT_EQ(6, m_cRange.GetShots());
    EXPECT_FALSE(m_cRange.IsBusy());
    m_cRange.BeginBusy();
    EXPECT_TRUE(m_cRange.IsBusy());
    m_cRange.EndBusy();
    EXPECT_FALSE(m_cRange.IsBusy());
}

TEST(CodeSprites, PatternsReplaceAndRestoreTheBlitMode)
{
    CodeSprite t;
    t.CreateSurface(8, 8, 8);
    EXPECT_EQ(-1, t.GetCode());
    BLIT_PARAMS silhouette = {};
    silhouette.nMode = BLIT_SILHOUETTE;
    silhouette.nColor = 249;
    t.SetBlitParams(&silhouette);
    t.ClearCode();   // no code shown: the owner's mode stays
    EXPECT_EQ(BLIT_SILHOUETTE, t.GetBlitMode());
    t.ShowCode(2, FALSE);
    EXPECT_EQ(10, t.GetBlitMode());
    t.ShowCode(1, TRUE);
    EXPECT_EQ(13, t.GetBlitMode());
    EXPECT_EQ(1, t.GetCode());
    EXPECT_TRUE(t.IsCodeShown());
    t.ClearCode();
    EXPECT_EQ(BLIT_COPY, t.GetBlitMode());
    EXPECT_EQ(-1, t.GetCode());
    EXPECT_EQ(static_cast<CxDisplayObject*>(static_cast<CxSprite*>(&t)), t.GetDisplayObject());
}

TEST(CodeSprites, StateImageIsSharedAndCutIntoItsFrames)
{
    CSpriteInfo state;
    CxBitmap* strip = new CxBitmap(40, 10, 8);
    state.SetImage(strip);
    state.SetNumUniqueFrames(2);
    {
        CodeSprite t;
        t.ApplyState(&state);
        EXPECT_EQ(strip, t.GetImage());
        EXPECT_TRUE(t.IsSharedImage());
        EXPECT_EQ(2, t.GetNumFrames());
        EXPECT_EQ(20, t.GetWidth());
        EXPECT_EQ(10, t.GetHeight());
        t.ApplyState(nullptr);   // no state: the sprite keeps what it has
        EXPECT_EQ(strip, t.GetImage());
    }
    // The sprite gave the state's image back untouched.
    EXPECT_TRUE(CxObject::IsValidObject(strip));
    EXPECT_EQ(40, strip->GetWidth());
}

// ---------------------------------------------------------------- the simulator's watch

// The program and the gun simulator on one busy machine, in simulated time: the activity's
// gun code reads the interface, the simulator's watch of a shot (CxShotWatcher) runs beside
// it every so often, either of them may stall for a while, and the program's clock (the tick
// count both read) moves in steps of 16 ms and may stand still for a while and then catch up
// at once. The block counts a read after its byte is taken, and the watcher may look between
// the two.
class BusyMachine : public CxGunLink {
public:
    struct Weather {
        double programStall = 0;   // chance per read that the program stalls
        double watcherStall = 0;   // chance per step that the watcher stalls
        double clockStill = 0;     // chance per millisecond that the clock stands still
        double longestStall = 150; // ms
        double frameStall = 0;     // chance per frame that the program stalls after its poll
        double longestFrame = 400; // ms: longer than a decision's hold-off
        double actStall = 0;       // chance per read that the program stalls before acting on it
        double longestAct = 400;   // ms
    };

    BusyMachine(const Weather& w, unsigned seed) : m_stWeather(w), m_cRandom(seed) {}

    void Answer(long code) override { m_bValue = ZylGunAnswer(code); }
    long Reads() override { return m_lReads; }
    DWORD Ticks() override { return (DWORD)s_lTick; }
    double Ms() override { return m_fNow; }

    void Watch(CxShotWatcher* w) { m_pWatcher = w; m_bDone = false; }
    bool Done() const { return m_bDone; }
    double Now() const { return m_fNow; }
    // Holds the clock still from now for `ms` (it then catches up).
    void StillFor(double ms) { m_fStillUntil = m_fNow + ms; }
    // The watcher's next step `ms` from now.
    void WatcherAfter(double ms) { m_fWatcherNext = m_fNow + ms; }
    // One read of the port by the program.
    BYTE ProgramRead()
    {
        Pass(0.002);
        if (Chance(m_stWeather.programStall))
            Stall(Uniform(5, m_stWeather.longestStall));
        WatcherTurns();
        const BYTE v = m_bValue;
        WatcherTurns();   // between taking the byte and counting the read
        ++m_lReads;
        if (Chance(m_stWeather.actStall))
            Stall(Uniform(5, m_stWeather.longestAct));
        return v;
    }
    // The rest of a frame after its poll.
    void RestOfFrame()
    {
        Stall(Chance(m_stWeather.frameStall) ? Uniform(5, m_stWeather.longestFrame) : Uniform(0.1, 0.6));
    }

private:
    bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_cRandom) < p; }
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_cRandom); }
    void Pass(double ms)
    {
        const double before = m_fNow;
        m_fNow += ms;
        if (Chance(m_stWeather.clockStill * (m_fNow - before)))
            m_fStillUntil = m_fNow + Uniform(20, m_stWeather.longestStall);
        if (m_fNow >= m_fStillUntil)
            s_lTick = 1000 + 16 * (unsigned long)(m_fNow / 16);
    }
    // The program does nothing for `ms`; the watcher goes on.
    void Stall(double ms)
    {
        const double until = m_fNow + ms;
        while (m_fNow < until) {
            Pass(std::min(0.25, until - m_fNow));
            WatcherTurns();
        }
    }
    void WatcherTurns()
    {
        while (m_pWatcher && !m_bDone && m_fNow >= m_fWatcherNext) {
            m_bDone = !m_pWatcher->Step();
            // A step takes a look at the screen: a fraction of a millisecond, or a stall.
            m_fWatcherNext = m_fNow + (Chance(m_stWeather.watcherStall) ? Uniform(5, m_stWeather.longestStall)
                                                                        : Uniform(0.05, 0.8));
        }
    }

    Weather m_stWeather;
    std::mt19937 m_cRandom;
    double m_fNow = 0;
    double m_fStillUntil = 0;
    double m_fWatcherNext = 0;
    BYTE m_bValue = ZylGunAnswer(14);
    long m_lReads = 0;
    CxShotWatcher* m_pWatcher = nullptr;
    bool m_bDone = false;
};

// One shot of the watcher at target `aim` of `n` targets on the machine; the watcher's
// report, with the activity's outcome in `range`. `onFlash` runs once when the first flash
// is on the targets.
CxShotReport WatchedShot(BusyMachine& m, CxScriptedPort& port, Range& range, long n, long aim,
                         const std::function<void()>& onFlash = nullptr)
{
    std::vector<CodeSprite> targets((size_t)n);
    for (CodeSprite& t : targets) {
        t.CreateSurface(8, 8, 8);
        t.Show();
        range.AddTarget(&t);
    }
    bool flashed = false;
    port.SetReader([&](unsigned short) {
        if (!flashed && targets[(size_t)aim].IsCodeShown() && onFlash) {
            flashed = true;
            onFlash();
        }
        return m.ProgramRead();
    });
    CxShotWatcher watcher(m, [&] { return targets[(size_t)aim].IsCodeShown() ? (int)targets[(size_t)aim].GetCode() : -1; });
    m.Watch(&watcher);
    // Frames until the watch is over, the shot closed and a decision's hold-off past.
    double quiet = -1;
    for (long frames = 0; frames < 2000000; ++frames) {
        range.PollGun();
        m.RestOfFrame();
        if (!m.Done() || range.IsShotOpen())
            quiet = -1;
        else if (quiet < 0)
            quiet = m.Now();
        else if (m.Now() - quiet > 400)
            break;
    }
    m.Watch(nullptr);
    port.SetReader(nullptr);
    range.ClearTargets();
    return watcher.Report();
}

class WatchedShots : public Shots {};

TEST_F(WatchedShots, ShotsCalledWatchedAreTheHitsOfTheirTargetsOnABusyMachine)
{
    // Each shot at a target of a layout of one to twelve; the weather rough enough that many
    // shots come too late.
    BusyMachine::Weather rough;
    rough.programStall = 1.0 / 4000;
    rough.watcherStall = 1.0 / 25;
    rough.clockStill = 1.0 / 300;
    rough.frameStall = 1.0 / 20;
    BusyMachine m(rough, 20261117);
    std::mt19937 pick(7);
    long watched = 0, late = 0, lateHits = 0, repeats = 0, twice = 0;
    std::map<std::string, long> why;
    for (int shot = 0; shot < 400; ++shot) {
        const long n = 1 + (long)(pick() % 12), aim = (long)(pick() % (unsigned)n);
        SCOPED_TRACE(::testing::Message() << "shot " << shot << ": target " << aim << " of " << n);
        Range range;
        const CxShotReport r = WatchedShot(m, m_cPort, range, n, aim);
        ASSERT_TRUE(r.triggerRead);
        // A hit that may count twice: the report says so.
        const bool doubled = range.hits.size() == 2 && range.hits[0] == aim && range.hits[1] == aim;
        repeats += r.mayRepeat;
        twice += doubled;
        EXPECT_TRUE(!doubled || r.mayRepeat) << "a hit counted twice, not reported";
        const bool hit = (range.hits.size() == 1 || (r.mayRepeat && doubled)) && range.hits[0] == aim &&
                         range.misses == 0;
        const bool miss = range.hits.empty() && range.misses == 1;
        if (r.watched) {
            ++watched;
            EXPECT_TRUE(hit) << "a shot called watched is the hit of its target: " << range.hits.size() << " hits, "
                             << range.misses << " misses";
            EXPECT_EQ(aim % 4, r.first);
            EXPECT_EQ(n > 4 && aim % 4 + 4 < n, r.second >= 0) << "the second flash";
        } else {
            ++late;
            ++why[r.why];
            lateHits += hit;
            EXPECT_TRUE(hit || miss) << r.why << ": a shot not watched is its target's hit or a miss: "
                                     << range.hits.size() << " hits, " << range.misses << " misses";
        }
    }
    std::string reasons;
    for (const auto& w : why)
        reasons += "\n  " + std::to_string(w.second) + " x " + w.first;
    std::printf("[ watch    ] %ld watched, %ld not (%ld of them hits all the same); %ld may count twice, %ld did:%s\n",
                watched, late, lateHits, repeats, twice, reasons.c_str());
    EXPECT_GE(why.size(), 3u) << "the weather spoils shots in several ways";
    EXPECT_GT(watched, 100) << "the weather leaves most shots watched";
    EXPECT_GT(late, 20) << "and spoils enough of them to show";
}

TEST_F(WatchedShots, EveryTriggerPulledAfterTheReportedHoldOffIsAShot)
{
    // Shots in a row at one activity, each trigger pulled, as the simulator pulls it, once
    // the hold-off after the decisions that the watch of the shot before reports is over by
    // the program's clock. The program stalls between reading a code and acting on it, and
    // its frames are held up past the flash window and the hold-off: still every trigger is
    // a shot, and every shot counts one outcome (a hit reported as one that may count twice
    // at most twice).
    BusyMachine::Weather w;
    w.watcherStall = 1.0 / 25;
    w.clockStill = 1.0 / 300;
    w.frameStall = 1.0 / 30;
    w.actStall = 1.0 / 2000;
    BusyMachine m(w, 20261218);
    Targets(12);
    m_cPort.SetReader([&m](unsigned short) { return m.ProgramRead(); });
    std::mt19937 pick(11);
    DWORD decided = 0;
    long repeats = 0, late = 0;
    const int shots = 300;
    long n = 12;
    for (int shot = 1; shot <= shots; ++shot) {
        // Every so often another layout of one to twelve of the targets, laid out while no
        // shot is open.
        if (shot % 20 == 1) {
            n = 1 + (long)(pick() % 12);
            while (m_cRange.IsShotOpen()) {
                m_cRange.PollGun();
                m.RestOfFrame();
            }
            m_cRange.ClearTargets();
            for (long i = 0; i < n; ++i)
                m_cRange.AddTarget(m_aTargets[(size_t)i]);
        }
        const long aim = (long)(pick() % (unsigned)n);
        SCOPED_TRACE(::testing::Message() << "shot " << shot << " at target " << aim << " of " << n);
        m_cRange.Reload();
        while (decided && ZylTicksBetween(decided, m.Ticks()) <= Activity::HOLD_OFF_MS) {
            m_cRange.PollGun();
            m.RestOfFrame();
        }
        CodeSprite* target = m_aTargets[(size_t)aim];
        CxShotWatcher watcher(m, [target] { return target->IsCodeShown() ? (int)target->GetCode() : -1; });
        m.Watch(&watcher);
        while (!m.Done()) {
            m_cRange.PollGun();
            m.RestOfFrame();
        }
        m.Watch(nullptr);
        const CxShotReport& r = watcher.Report();
        ASSERT_TRUE(r.triggerRead);
        ASSERT_EQ(shot, m_cRange.shots) << "the trigger was read and fired no shot: " << r.why;
        if (r.decidedBy)
            decided = r.decidedBy;
        repeats += r.mayRepeat;
        late += !r.watched;
    }
    for (long frames = 0; m_cRange.IsShotOpen() && frames < 100000; ++frames) {
        m_cRange.PollGun();
        m.RestOfFrame();
    }
    m_cPort.SetReader(nullptr);
    const long outcomes = (long)m_cRange.hits.size() + m_cRange.misses;
    EXPECT_LE(shots, outcomes);
    EXPECT_GE(shots + repeats, outcomes);
    std::printf("[ watch    ] %d shots in a row, %ld not watched, %ld may count twice; %ld outcomes\n", shots, late,
                repeats, outcomes);
}

TEST_F(WatchedShots, CalmMachineWatchesEveryShot)
{
    BusyMachine m(BusyMachine::Weather(), 1);
    for (long n = 1; n <= 12; ++n)
        for (long aim = 0; aim < n; ++aim) {
            Range range;
            const CxShotReport r = WatchedShot(m, m_cPort, range, n, aim);
            EXPECT_TRUE(r.watched) << aim << " of " << n << ": " << r.why;
            ASSERT_EQ(1u, range.hits.size()) << aim << " of " << n;
            EXPECT_EQ(aim, range.hits[0]);
            EXPECT_TRUE(r.cleared);
        }
}

TEST_F(WatchedShots, ClockCatchingUpAfterTheFlashIsAShotNotWatched)
{
    // The program's clock has stood still for 100 ms when the trigger comes, and catches up
    // once the flash is on: the program's window is over before the gun can answer.
    BusyMachine m(BusyMachine::Weather(), 2);
    Range range;
    m.StillFor(1e9);
    m.WatcherAfter(100);
    const CxShotReport r = WatchedShot(m, m_cPort, range, 4, 2, [&m] { m.StillFor(0); });
    EXPECT_FALSE(r.watched);
    EXPECT_FALSE(r.why.empty());
    EXPECT_TRUE(range.hits.empty());
    EXPECT_EQ(1, range.misses);
}

} // namespace
