// Timers and timer callbacks, on a controllable tick source.
#include "zyltest.h"
#include "cxtimer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zyltest::CapturedLog;

namespace {

unsigned long s_lTick = 0;
unsigned long FakeTicks() { return s_lTick; }

class Timers : public testing::Test {
protected:
    void SetUp() override
    {
        m_pOld = CxTimer::GetTickSource();
        CxTimer::SetTickSource(FakeTicks);
        s_lTick = 1000;
        m_nListBefore = CxTimerCallBack::GetTimerList()->GetCount();
    }
    void TearDown() override
    {
        CxTimer::SetTickSource(m_pOld);
        EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), m_nListBefore);
    }
    ZYLTICKSOURCE m_pOld = nullptr;
    long m_nListBefore = 0;
};

std::vector<std::string> s_aCalls;

void Record(CxTimerCallBack* t)
{
    s_aCalls.push_back(std::to_string(t->GetID()) + "@" + std::to_string(s_lTick));
}

} // namespace

TEST_F(Timers, StopwatchStartStopAndElapsed)
{
    CxTimer t;
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(t.GetElapsed(), 0u);
    t.Start(0);
    EXPECT_TRUE(t.IsActive());
    s_lTick += 250;
    EXPECT_EQ(t.GetElapsed(), 250u);
    s_lTick += 0x10000000;      // open-ended: grows without limit, stays active
    EXPECT_EQ(t.GetElapsed(), 250u + 0x10000000u);
    EXPECT_TRUE(t.IsActive());
    EXPECT_FALSE(t.IsFinished());
    EXPECT_EQ(t.Stop(), 250u + 0x10000000u);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(t.GetElapsed(), 0u);
    EXPECT_EQ(t.Stop(), 0u);
}

TEST_F(Timers, CountdownRemainingAndFinish)
{
    CxTimer t;
    t.Start(500);
    s_lTick += 300;
    EXPECT_EQ(t.GetRemaining(), 200);
    EXPECT_FALSE(t.IsFinished());
    s_lTick += 200;
    EXPECT_EQ(t.GetRemaining(), 0);
    EXPECT_TRUE(t.IsFinished());
    s_lTick += 50;
    EXPECT_EQ(t.GetRemaining(), -50);
    EXPECT_TRUE(t.IsActive());      // runs out, but only HandleTimers or Stop end it
    // Starting again restarts from now.
    t.Start(100);
    EXPECT_EQ(t.GetRemaining(), 100);
    EXPECT_EQ(t.GetElapsed(), 0u);
}

TEST_F(Timers, PauseAndResume)
{
    // Open-ended: paused after 300 ms, resumed 1000 ms later, it reads 300 ms.
    CxTimer open;
    open.Start(0);
    s_lTick += 300;
    open.Pause();
    EXPECT_TRUE(open.IsPaused());
    s_lTick += 1000;
    EXPECT_EQ(open.GetElapsed(), 300u);
    open.Resume();
    EXPECT_FALSE(open.IsPaused());
    EXPECT_EQ(open.GetElapsed(), 300u);
    s_lTick += 20;
    EXPECT_EQ(open.GetElapsed(), 320u);

    // Countdown: the time left at the pause is what remains after resuming.
    CxTimer down;
    down.Start(1000);
    s_lTick += 400;
    down.Pause();
    s_lTick += 5000;
    EXPECT_EQ(down.GetRemaining(), 600);
    EXPECT_FALSE(down.IsFinished());
    down.Resume();
    EXPECT_EQ(down.GetRemaining(), 600);
    s_lTick += 599;
    EXPECT_FALSE(down.IsFinished());
    s_lTick += 1;
    EXPECT_TRUE(down.IsFinished());

    // Pause on an inactive or already paused timer, Resume on a running one: no effect.
    CxTimer idle;
    idle.Pause();
    EXPECT_FALSE(idle.IsPaused());
    unsigned long running = open.GetElapsed();
    open.Resume();
    EXPECT_EQ(open.GetElapsed(), running);
}

TEST_F(Timers, TickCountWrap)
{
    struct Case {
        unsigned long start;
    } cases[] = {{0xFFFFFF00UL}, {0x7FFFFF00UL}, {0xFFFFFFFFUL}, {0x80000000UL}};
    for (const Case& c : cases) {
        s_lTick = c.start;
        CxTimer open, down;
        open.Start(0);
        down.Start(0x200);
        s_lTick = c.start + 0x1FF;   // wraps for the starts near the top
        EXPECT_EQ(open.GetElapsed(), 0x1FFu) << std::hex << c.start;
        EXPECT_FALSE(down.IsFinished()) << std::hex << c.start;
        EXPECT_EQ(down.GetRemaining(), 1) << std::hex << c.start;
        s_lTick = c.start + 0x200;
        EXPECT_TRUE(down.IsFinished()) << std::hex << c.start;
        EXPECT_TRUE(open.IsActive());
        EXPECT_FALSE(open.IsFinished()) << std::hex << c.start;
    }
}

TEST_F(Timers, EndlessCallbackKeepsFiringAcrossHalfRangeAndWrap)
{
    s_aCalls.clear();
    s_lTick = 0x7FFFFF00UL;          // the open-ended mark 0x7FFFFFFF is passed on the way
    CxTimerCallBack t(7, 100, 0, Record);
    for (int i = 0; i < 4; ++i) {
        s_lTick += 0x100;
        CxTimerCallBack::HandleTimers();
    }
    s_lTick = 0xFFFFFFC0UL;
    CxTimerCallBack::HandleTimers();
    s_lTick += 0x100;                // past the wrap of the tick count
    CxTimerCallBack::HandleTimers();
    s_lTick += 50;                   // less than the interval: no call
    CxTimerCallBack::HandleTimers();
    EXPECT_TRUE(t.IsActive());
    ASSERT_EQ(s_aCalls.size(), 6u);
    EXPECT_EQ(s_aCalls.back(), "7@192");   // 0xFFFFFFC0 + 0x100 wrapped to 0xC0
}

TEST_F(Timers, IntervalMeasuredFromPreviousCall)
{
    s_aCalls.clear();
    s_lTick = 10000;
    CxTimerCallBack t(1, 100, 0, Record);
    EXPECT_EQ(t.GetLastTime(), 10000u);
    for (int frame = 1; frame <= 12; ++frame) {
        s_lTick = 10000 + 30 * frame;
        CxTimerCallBack::HandleTimers();
    }
    // Frames at 30 ms: due at 120 (>= 100), then at 240 (>= 220), then at 360 (>= 340).
    std::vector<std::string> expect = {"1@10120", "1@10240", "1@10360"};
    EXPECT_EQ(s_aCalls, expect);
    // A late frame causes one call, not a catch-up burst.
    s_aCalls.clear();
    s_lTick += 1000;
    CxTimerCallBack::HandleTimers();
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(s_aCalls.size(), 1u);
}

TEST_F(Timers, CountdownCallbackFiresOnceAfterStopping)
{
    static int active = -1;
    static int calls = 0;
    calls = 0;
    CxTimerCallBack t;
    t.SetID(3);
    t.SetCallBack([](CxTimerCallBack* timer) {
        ++calls;
        active = timer->IsActive();
    });
    t.Start(200);
    s_lTick += 199;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(calls, 0);
    s_lTick += 1;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(active, 0);             // stopped before its callback ran
    s_lTick += 1000;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(calls, 1);
}

TEST_F(Timers, OrderSkipsAndWarnings)
{
    s_aCalls.clear();
    CxTimerCallBack a(1, 10, 0, Record);
    CxTimerCallBack b(2, 10, 0, Record);
    CxTimerCallBack paused(3, 10, 0, Record);
    paused.Pause();
    CxTimerCallBack stopped(4, 10, 0, Record);
    stopped.Stop();
    CxTimerCallBack noCallback(5, 10, 0, nullptr);
    s_lTick += 10;
    {
        CapturedLog log(3);
        CxTimerCallBack::HandleTimers();
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Warning: Timer without a callback in ", 0), 0u) << lines[0];
    }
    std::vector<std::string> expect = {"1@1010", "2@1010"};
    EXPECT_EQ(s_aCalls, expect);
    EXPECT_TRUE(paused.IsPaused());
    EXPECT_TRUE(paused.CxTimer::IsActive());   // only the callback is suspended
    paused.Resume();
    s_lTick += 10;
    s_aCalls.clear();
    CxTimerCallBack::HandleTimers();
    expect = {"1@1020", "2@1020", "3@1020"};
    EXPECT_EQ(s_aCalls, expect);
}

namespace {

std::vector<CxTimerCallBack*> s_apLive;
int s_nSecondCalls = 0;

void DeleteSelf(CxTimerCallBack* t)
{
    for (auto& p : s_apLive)
        if (p == t)
            p = nullptr;
    delete t;
}

void CountSecond(CxTimerCallBack*) { ++s_nSecondCalls; }

} // namespace

TEST_F(Timers, CallbackDeletingItsOwnTimerRestartsTheWalk)
{
    s_nSecondCalls = 0;
    CxTimerCallBack* self = ZYL_NEW CxTimerCallBack(1, 10, 0, DeleteSelf);
    CxTimerCallBack* other = ZYL_NEW CxTimerCallBack(2, 10, 0, CountSecond);
    s_apLive = {self, other};
    long before = CxTimerCallBack::GetTimerList()->GetCount();
    s_lTick += 10;
    CxTimerCallBack::HandleTimers();
    EXPECT_EQ(s_apLive[0], nullptr);
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), before - 1);
    EXPECT_EQ(s_nSecondCalls, 1);     // reached after the restart, called once
    delete other;
}

TEST_F(Timers, CallbackCreatingATimer)
{
    static CxTimerCallBack* created = nullptr;
    static int createdCalls = 0;
    created = nullptr;
    createdCalls = 0;
    CxTimerCallBack maker(1, 10, 0, [](CxTimerCallBack*) {
        if (!created)
            created = ZYL_NEW CxTimerCallBack(9, 0, 0, [](CxTimerCallBack*) { ++createdCalls; });
    });
    s_lTick += 10;
    CxTimerCallBack::HandleTimers();
    ASSERT_NE(created, nullptr);
    // The new timer was reached by the restarted walk; its interval of 0 is due at once.
    EXPECT_EQ(createdCalls, 1);
    delete created;
}

namespace {

// The owner of timers as a window is: it keeps a pointer to itself in each timer's further
// user value, and its callback tells the timers apart by ID and user value.
struct TimerOwner {
    std::vector<std::pair<unsigned long, long>> calls;   // (ID, user value) of each call
};

void CallOwner(CxTimerCallBack* t)
{
    reinterpret_cast<TimerOwner*>(t->GetMoreUserInfo())->calls.push_back({t->GetID(), t->GetUserInfo()});
}

} // namespace

TEST_F(Timers, DefaultConstructionAndRegistration)
{
    long before = CxTimerCallBack::GetTimerList()->GetCount();
    {
        CxTimerCallBack t;
        EXPECT_FALSE(t.IsActive());
        EXPECT_EQ(t.GetInterval(), 0x7FFFFFFFu);
        EXPECT_EQ(t.GetCallBack(), nullptr);
        EXPECT_EQ(t.GetLastTime(), 0u);
        EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), before + 1);
        EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetTail()->GetData(), &t);

        // Set up after construction, as a window does: the callback reaches its owner
        // through the further user value and sees the user value in force at each call
        // (0 until one is set), beside a timer given its user value at construction.
        TimerOwner owner;
        t.SetID(7);
        t.SetInterval(10);
        t.SetMoreUserInfo((intptr_t)&owner);
        t.SetCallBack(CallOwner);
        t.Start(0);
        CxTimerCallBack given(8, 10, -123456, CallOwner);
        given.SetMoreUserInfo((intptr_t)&owner);
        s_lTick += 10;
        CxTimerCallBack::HandleTimers();
        t.SetUserInfo(-5);
        s_lTick += 10;
        CxTimerCallBack::HandleTimers();
        std::vector<std::pair<unsigned long, long>> expect = {{7, 0}, {8, -123456}, {7, -5}, {8, -123456}};
        EXPECT_EQ(owner.calls, expect);
    }
    EXPECT_EQ(CxTimerCallBack::GetTimerList()->GetCount(), before);
}

TEST(TimerTicks, SystemTickSourceByDefault)
{
    ASSERT_EQ(CxTimer::GetTickSource(), nullptr);
    unsigned long a = CxTimer::GetCurTime();
    unsigned long b = GetTickCount();
    EXPECT_LE(b - a, 100u);
}
