/*
 * Keeps time as unsigned millisecond ticks and calls back when an interval or a whole duration has
 * passed. A timer holds a start and an end tick; elapsed and remaining time are worked out from
 * these on request. Callback timers add themselves to a shared static list when built and leave it
 * when destroyed. Nothing fires by itself: the program has to call HandleTimers regularly, and the
 * callbacks run inside that call.
 */
#include "cxtimer.h"
#include "zylcore.h"
#include "zylmisc.h"

namespace {

ZYLTICKSOURCE s_pTickSource = nullptr;

// Tick values that would read as one of the markers (0: stopped or not paused, NO_END: no
// end) are moved by one millisecond.
unsigned long NotZero(unsigned long t) { return t ? t : 1UL; }

unsigned long EndTime(unsigned long end)
{
    if (end == 0 || end == CxTimer::NO_END)
        return end + 1;
    return end;
}

} // namespace

// The list is built before the program's own globals, so a global timer can register.
CxLinkedList<CxTimerCallBack*> CxTimerCallBack::m_cTimerList __attribute__((init_priority(200)));
int CxTimerCallBack::m_bModified = 0;

CxTimer::CxTimer() : m_lStartTime(0), m_lEndTime(0), m_lPauseTime(0), m_lRemaining(0) {}

void CxTimer::SetTickSource(ZYLTICKSOURCE source) { s_pTickSource = source; }

ZYLTICKSOURCE CxTimer::GetTickSource() { return s_pTickSource; }

unsigned long CxTimer::GetCurTime()
{
    return s_pTickSource ? s_pTickSource() : ZylGetTickCount();
}

void CxTimer::Start(unsigned long duration)
{
    Stop();
    m_lStartTime = GetCurTime();
    m_lEndTime = duration ? EndTime(m_lStartTime + duration) : NO_END;
}

unsigned long CxTimer::Stop()
{
    // Read before the fields are cleared, since GetElapsed works from them.
    unsigned long elapsed = GetElapsed();
    m_lStartTime = 0;
    m_lEndTime = 0;
    m_lPauseTime = 0;
    return elapsed;
}

void CxTimer::Pause()
{
    if (!IsActive() || IsPaused())
        return;
    unsigned long now = GetCurTime();
    m_lRemaining = (long)(int)(m_lEndTime - now);
    m_lPauseTime = NotZero(now);
}

void CxTimer::Resume()
{
    if (!IsPaused())
        return;
    unsigned long pause = GetCurTime() - m_lPauseTime;
    // Moving start and end by the length of the pause hides it from both. Start 1000, end 6000,
    // paused at 3000 and resumed at 4500 gives start 2500 and end 7500: still 2000 elapsed and
    // 3000 to go.
    m_lStartTime += pause;
    // A countdown runs out after the time that remained when it was paused.
    if (m_lEndTime != NO_END && m_lEndTime != 0)
        m_lEndTime = EndTime(m_lEndTime + pause);
    m_lPauseTime = 0;
}

unsigned long CxTimer::GetElapsed()
{
    if (!IsActive())
        return 0;
    return (IsPaused() ? m_lPauseTime : GetCurTime()) - m_lStartTime;
}

long CxTimer::GetRemaining()
{
    // While paused, the value frozen by Pause is returned. Otherwise the signed cast makes an
    // overdue end negative: end 5000 at tick 5200 gives -200.
    if (!IsPaused())
        m_lRemaining = (long)(int)(m_lEndTime - GetCurTime());
    return m_lRemaining;
}

int CxTimer::HasRunOut(unsigned long now) const
{
    if (m_lEndTime == 0 || m_lEndTime == NO_END)
        return 0;
    // Comparing distances from the start, not the ticks themselves, stays right when the 32-bit
    // counter wraps between start and end.
    return (now - m_lStartTime) >= (m_lEndTime - m_lStartTime);
}

int CxTimer::IsFinished()
{
    if (!IsActive())
        return 0;
    return HasRunOut(IsPaused() ? m_lPauseTime : GetCurTime());
}

CxTimerCallBack::CxTimerCallBack()
    : m_pCallBack(nullptr), m_nID(0), m_nInterval(NO_END), m_lLastTime(0), m_lUserInfo(0),
      m_lMoreUserInfo(0), m_bPaused(0)
{
    if (!m_cTimerList.AddToTail(this))
        ZYL_LOG_ERROR("No memory to list timer callback %lu: it will not run", m_nID);
    m_bModified = 1;
}

CxTimerCallBack::CxTimerCallBack(unsigned long id, unsigned long interval, long userInfo,
                                 ZYLTIMERCALLBACK callback)
    : m_pCallBack(callback), m_nID(id), m_nInterval(interval), m_lLastTime(0), m_lUserInfo(userInfo),
      m_lMoreUserInfo(0), m_bPaused(0)
{
    if (!m_cTimerList.AddToTail(this))
        ZYL_LOG_ERROR("No memory to list timer callback %lu: it will not run", m_nID);
    m_bModified = 1;
    Start(0);
    m_lLastTime = m_lStartTime;
}

CxTimerCallBack::~CxTimerCallBack()
{
    // The node is missing if AddToTail failed in the constructor.
    CxListNode<CxTimerCallBack*>* node = m_cTimerList.Find(this);
    if (node)
        m_cTimerList.Remove(node);
    m_bModified = 1;
}

CxLinkedList<CxTimerCallBack*>* CxTimerCallBack::GetTimerList() { return &m_cTimerList; }

void CxTimerCallBack::HandleTimers()
{
    // Changes made before this call do not count as made by a callback.
    m_bModified = 0;
    CxListNode<CxTimerCallBack*>* node = m_cTimerList.GetHead();
    while (node) {
        CxTimerCallBack* timer = node->GetData();
        if (!timer || !timer->IsActive() || timer->m_bPaused) {
            node = node->GetNext();
            continue;
        }
        if (!timer->m_pCallBack) {
            ZYL_LOG_WARNING("Timer without a callback");
            node = node->GetNext();
            continue;
        }
        unsigned long now = GetCurTime();
        int due = 0;
        if (timer->HasRunOut(now)) {
            // Stopped before the callback runs, so the callback can start the timer again without
            // that being undone here.
            timer->CxTimer::Stop();
            due = 1;
        } else {
            // A timer not called yet measures its first interval from its start.
            if (timer->m_lLastTime == 0)
                timer->m_lLastTime = timer->m_lStartTime;
            // Intervals count from the last actual call, so lateness adds up: with interval 100, a
            // call at 130 makes the next one due at 230.
            if (now - timer->m_lLastTime >= timer->m_nInterval) {
                // 0 means "never called": a call at tick 0 counts as one tick earlier.
                timer->m_lLastTime = now ? now : 0xFFFFFFFFUL;
                due = 1;
            }
        }
        if (due) {
            timer->m_pCallBack(timer);
            if (m_bModified) {
                // The callback created or destroyed a timer: the walk starts again.
                m_bModified = 0;
                // The current node may have been freed, so it is not used again.
                node = m_cTimerList.GetHead();
                continue;
            }
        }
        node = node->GetNext();
    }
}
