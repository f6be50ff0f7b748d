// Threads and named mutexes on the Windows kernel.
#include "zyltest.h"
#include "cxthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

using zyltest::CapturedLog;

namespace {

// Polls `done` for up to `ms` milliseconds.
template <class F>
bool WaitFor(F done, unsigned long ms = 5000)
{
    // The unsigned difference stays right even when the tick count wraps to zero during the wait.
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(1);
    }
    return true;
}

// Written by the worker while the test reads it, hence atomic. It is shared between tests, so each
// test using it sets it to zero before starting a thread.
std::atomic<long> s_nCalls{0};

// A return value of 0 makes CxThread call the function again, while 1, as in EndAtOnce, ends the
// thread after that call.
int CountForever(uintptr_t) { ++s_nCalls; Sleep(1); return 0; }
int EndAtOnce(uintptr_t) { ++s_nCalls; return 1; }

// Handed to the worker as user data, so it must outlive the thread. The tests declare it before
// the CxThread, which is then destroyed, and so stopped, first.
struct Counter {
    std::atomic<long> calls{0};
    std::atomic<DWORD> thread{0};
};

int CountInto(uintptr_t data)
{
    Counter* c = (Counter*)data;
    // Stored before the count goes up, so a test that has seen `calls` rise can rely on the thread
    // id being there.
    c->thread = GetCurrentThreadId();
    ++c->calls;
    Sleep(1);
    return 0;
}

std::string Hex8(unsigned long v)
{
    char b[16];
    std::snprintf(b, sizeof(b), "%08lx", v);
    return b;
}

} // namespace

TEST(Thread, StartWithoutFunctionReports)
{
    // Drops errors left by earlier tests, since exactly one is expected below.
    zyltest::ClearErrors();
    CxThread t;
    EXPECT_EQ(t.GetState(), CxThread::STATE_STOPPED);
    EXPECT_EQ(t.Start(), ERR_INVARG);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_INVARG);
    EXPECT_EQ(zyltest::Errors()[0].text, "No function specified for thread");
    EXPECT_EQ(t.GetThreadID(), 0u);
    EXPECT_EQ(t.GetState(), CxThread::STATE_STOPPED);
}

TEST(Thread, RunsUntilStoppedAndPassesUserData)
{
    Counter c;
    CxThread t;
    EXPECT_EQ(t.GetFunction(), nullptr);
    t.SetFunction(CountInto);
    t.SetUserData((uintptr_t)&c);   // a pointer passes whole, also on 64 bits
    EXPECT_EQ(t.GetUserData(), (uintptr_t)&c);
    {
        CapturedLog log(4);
        ASSERT_EQ(t.Start(), ERR_NONE);
        EXPECT_EQ(t.GetState(), CxThread::STATE_RUNNING);
        EXPECT_FALSE(t.IsSuspended());
        ASSERT_TRUE(WaitFor([&] { return c.calls > 3; }));
        // The id has to be fetched before Stop, which resets it to 0, and the log lines are
        // checked against it afterwards.
        unsigned long id = t.GetThreadID();
        EXPECT_EQ(c.thread.load(), id);
        EXPECT_NE(id, GetCurrentThreadId());
        EXPECT_EQ(t.Stop(), ERR_NONE);
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Info: Starting Thread: " + Hex8(id));
        EXPECT_EQ(lines[1], "Info: Stoping Thread: " + Hex8(id));
    }
    EXPECT_EQ(t.GetState(), CxThread::STATE_STOPPED);
    EXPECT_EQ(t.GetThreadID(), 0u);
    long after = c.calls;
    Sleep(20);
    EXPECT_EQ(c.calls.load(), after);     // no more calls once stopped
}

TEST(Thread, FinishedFunctionStopReturnsAtOnce)
{
    s_nCalls = 0;
    CxThread t;
    t.SetFunction(EndAtOnce);
    ASSERT_EQ(t.Start(), ERR_NONE);
    // Nobody has called Stop yet: the state changes by itself once the function returns 1.
    ASSERT_TRUE(WaitFor([&] { return t.GetState() == CxThread::STATE_STOPPED; }));
    EXPECT_EQ(s_nCalls.load(), 1);
    DWORD start = GetTickCount();
    EXPECT_EQ(t.Stop(), ERR_NONE);      // only closes the handle
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_EQ(t.GetThreadID(), 0u);
    EXPECT_EQ(t.GetState(), CxThread::STATE_STOPPED);
    EXPECT_EQ(t.Stop(), ERR_NONE);      // nothing left to stop
}

TEST(Thread, FunctionTakenAwayWhileRunningEndsTheThread)
{
    Counter c;
    CxThread t;
    t.SetFunction(CountInto);
    t.SetUserData((uintptr_t)&c);
    ASSERT_EQ(t.Start(), ERR_NONE);
    ASSERT_TRUE(WaitFor([&] { return c.calls > 1; }));
    t.SetFunction(nullptr);     // the worker must not call through a null pointer
    ASSERT_TRUE(WaitFor([&] { return t.GetState() == CxThread::STATE_STOPPED; }));
    EXPECT_EQ(t.Stop(), ERR_NONE);
    EXPECT_EQ(t.GetThreadID(), 0u);
}

TEST(Thread, StartOnRunningThreadStartsAnewAndDestructorStops)
{
    Counter c;
    {
        CxThread t;
        t.SetFunction(CountInto);
        t.SetUserData((uintptr_t)&c);
        ASSERT_EQ(t.Start(), ERR_NONE);
        ASSERT_TRUE(WaitFor([&] { return c.calls > 0; }));
        // CountInto writes its own thread id on every call, so a different value in `c.thread`
        // shows that the second worker is running.
        DWORD first = c.thread;
        ASSERT_EQ(t.Start(), ERR_NONE);
        ASSERT_TRUE(WaitFor([&] { return c.thread != first; }));
        EXPECT_EQ(t.GetState(), CxThread::STATE_RUNNING);
    }
    // Read after the destructor has run. A worker left over from either Start would still raise
    // the count during the sleep, so this covers both.
    long after = c.calls;
    Sleep(20);
    EXPECT_EQ(c.calls.load(), after);
}

TEST(Thread, SuspendResumeAndStopWhileSuspended)
{
    s_nCalls = 0;
    CxThread t;
    t.SetFunction(CountForever);
    ASSERT_EQ(t.Start(), ERR_NONE);
    ASSERT_TRUE(WaitFor([] { return s_nCalls > 0; }));
    t.Suspend();
    EXPECT_TRUE(t.IsSuspended());
    // Lets a call that was under way settle before the count is taken, so that it isn't mistaken
    // for a thread that goes on running.
    Sleep(10);
    long frozen = s_nCalls;
    Sleep(30);
    EXPECT_EQ(s_nCalls.load(), frozen);
    t.Resume();
    EXPECT_FALSE(t.IsSuspended());
    ASSERT_TRUE(WaitFor([&] { return s_nCalls > frozen; }));
    t.Suspend();
    DWORD start = GetTickCount();
    EXPECT_EQ(t.Stop(), ERR_NONE);      // must not wait for ever on a suspended thread
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(t.GetState(), CxThread::STATE_STOPPED);
    EXPECT_FALSE(t.IsSuspended());
}

namespace {

// The worker sets `held` once it owns the mutex and clears it when done; the test sets `release`
// to let it go on. `mutex` has no default and must be set before the thread starts.
struct Holder {
    CxMutex* mutex;
    std::atomic<int> held{0};
    std::atomic<int> release{0};
    int keep = 0;     // end without releasing
};

int HoldMutex(uintptr_t data)
{
    Holder* h = (Holder*)data;
    if (!h->mutex->Lock(INFINITE))
        return 1;
    h->held = 1;
    while (!h->release)
        Sleep(1);
    // Unlock comes before `held` is cleared, so a test that sees 0 knows the mutex is already
    // free. With `keep` set the function returns 1 while still owning it, and the thread ends as
    // its owner.
    if (!h->keep)
        h->mutex->Unlock();
    h->held = 0;
    return 1;
}

} // namespace

TEST(Mutex, HeldByAnotherThreadRefusesTryLock)
{
    CxMutex mine("ZylTest_Mutex_A", 0);
    CxMutex other("ZylTest_Mutex_A", 0);    // the same named mutex
    ASSERT_NE(mine.GetHandle(), nullptr);
    ASSERT_NE(other.GetHandle(), nullptr);
    Holder h;
    h.mutex = &other;
    // The holder has to be a separate thread: a Windows mutex can be taken again by the thread
    // that owns it, so locking twice from here would succeed.
    CxThread t;
    t.SetFunction(HoldMutex);
    t.SetUserData((uintptr_t)&h);
    ASSERT_EQ(t.Start(), ERR_NONE);
    ASSERT_TRUE(WaitFor([&] { return h.held == 1; }));
    DWORD start = GetTickCount();
    EXPECT_FALSE(mine.Lock(0));         // returns at once
    EXPECT_FALSE(mine.Lock(30));        // times out
    EXPECT_LT(GetTickCount() - start, 1000u);
    h.release = 1;
    ASSERT_TRUE(WaitFor([&] { return h.held == 0; }));
    EXPECT_TRUE(mine.Lock(1000));
    mine.Unlock();
    t.Stop();
}

TEST(Mutex, AbandonedCountsAsAcquired)
{
    CxMutex m("ZylTest_Mutex_Abandoned", 0);
    Holder h;
    h.mutex = &m;
    h.keep = 1;
    CxThread t;
    t.SetFunction(HoldMutex);
    t.SetUserData((uintptr_t)&h);
    ASSERT_EQ(t.Start(), ERR_NONE);
    ASSERT_TRUE(WaitFor([&] { return h.held == 1; }));
    h.release = 1;
    t.Stop();                           // the thread has ended holding the mutex
    // Windows reports a mutex whose owner ended as abandoned, but still passes ownership to the
    // waiter. Lock must count that as success, or the mutex would stay owned by a caller who was
    // told it failed.
    EXPECT_TRUE(m.Lock(1000));          // the owner died: now ours
    m.Unlock();
    // And it is free again for others.
    Holder h2;
    // `keep` stays 0 in this holder, so its worker gives the mutex back in the normal way.
    h2.mutex = &m;
    CxThread t2;
    t2.SetFunction(HoldMutex);
    t2.SetUserData((uintptr_t)&h2);
    ASSERT_EQ(t2.Start(), ERR_NONE);
    EXPECT_TRUE(WaitFor([&] { return h2.held == 1; }));
    h2.release = 1;
    t2.Stop();
}

TEST(Mutex, WithoutHandleAndInitialOwner)
{
    CxMutex none;
    EXPECT_EQ(none.GetHandle(), nullptr);
    EXPECT_FALSE(none.Lock(0));
    none.Unlock();                      // nothing to release

    CxMutex owned;
    // The 1 makes this thread the owner on creation. `other` then opens the same mutex by name
    // without asking for ownership.
    ASSERT_NE(owned.Create("ZylTest_Mutex_Owner", 1), nullptr);
    Holder h;
    CxMutex other("ZylTest_Mutex_Owner", 0);
    h.mutex = &other;
    CxThread t;
    t.SetFunction(HoldMutex);
    t.SetUserData((uintptr_t)&h);
    ASSERT_EQ(t.Start(), ERR_NONE);
    // Gives the worker time to reach its endless Lock, so that `held` still being 0 means it is
    // blocked there.
    Sleep(30);
    EXPECT_EQ(h.held.load(), 0);        // the creator holds it from the start
    // Must be called on this thread, as Windows lets only the owning thread release a mutex. The
    // waiting worker then gets it.
    owned.Unlock();
    EXPECT_TRUE(WaitFor([&] { return h.held == 1; }));
    h.release = 1;
    t.Stop();
    owned.Close();
    EXPECT_EQ(owned.GetHandle(), nullptr);
}
