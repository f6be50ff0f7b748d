// CxTimer: a millisecond stopwatch and countdown on the system tick count.
// CxTimerCallBack: a timer with a callback; all of them live in one list, and
// HandleTimers (called once per frame) calls the callbacks that are due.
//
// All times are tick counts in milliseconds and all intervals are taken with unsigned
// subtraction, so timers keep working across the wrap of the tick count (49.7 days).
#ifndef CXTIMER_H
#define CXTIMER_H

#include <cstdint>

#include "zylcore.h"
#include "cxlist.h"

// The source of the tick count (tests install a controllable one).
typedef unsigned long (*ZYLTICKSOURCE)();

class CxTimer {
public:
    enum : unsigned long { NO_END = 0x7FFFFFFFUL };   // the end time of a timer without end

    CxTimer();

    // Starts the timer: with a duration it runs out after `duration` ms, with 0 it runs
    // until stopped.
    void Start(unsigned long duration = 0);
    // Stops the timer and returns the elapsed time it had.
    unsigned long Stop();
    void Pause();
    void Resume();

    static unsigned long GetCurTime();
    unsigned long GetElapsed();
    long GetRemaining();
    int IsActive() const { return m_lEndTime != 0; }
    int IsPaused() const { return m_lPauseTime != 0; }
    // A timer with a duration that has run out (it stays active until stopped).
    int IsFinished();

    // The tick source seam: null restores the system tick count.
    static void SetTickSource(ZYLTICKSOURCE source);
    static ZYLTICKSOURCE GetTickSource();

protected:
    // Whether the timer has run out at the tick `now` (never for a timer without end).
    int HasRunOut(unsigned long now) const;

    unsigned long m_lStartTime;   // when started; 0 when stopped
    unsigned long m_lEndTime;     // when it runs out; NO_END without end; 0 when stopped
    unsigned long m_lPauseTime;   // when paused; 0 when not paused
    long m_lRemaining;            // the remaining time as last computed
};

class CxTimerCallBack;
typedef void (*ZYLTIMERCALLBACK)(CxTimerCallBack* timer);

class CxTimerCallBack : public CxTimer {
public:
    CxTimerCallBack();
    CxTimerCallBack(unsigned long id, unsigned long interval, long userInfo, ZYLTIMERCALLBACK callback);
    virtual ~CxTimerCallBack();

    void SetID(unsigned long id) { m_nID = id; }
    unsigned long GetID() const { return m_nID; }
    void SetUserInfo(long info) { m_lUserInfo = info; }
    long GetUserInfo() const { return m_lUserInfo; }
    // Pointer-sized: windows keep their own pointer here.
    void SetMoreUserInfo(intptr_t info) { m_lMoreUserInfo = info; }
    intptr_t GetMoreUserInfo() const { return m_lMoreUserInfo; }
    void SetInterval(unsigned long interval) { m_nInterval = interval; }
    unsigned long GetInterval() const { return m_nInterval; }
    void SetCallBack(ZYLTIMERCALLBACK callback) { m_pCallBack = callback; }
    ZYLTIMERCALLBACK GetCallBack() const { return m_pCallBack; }
    unsigned long GetLastTime() const { return m_lLastTime; }

    // Suspend and resume the callback (the timer part keeps running).
    void Pause() { m_bPaused = 1; }
    void Resume() { m_bPaused = 0; }
    int IsPaused() const { return m_bPaused; }

    static void HandleTimers();
    static CxLinkedList<CxTimerCallBack*>* GetTimerList();

protected:
    ZYLTIMERCALLBACK m_pCallBack;
    unsigned long m_nID;
    unsigned long m_nInterval;    // the period of a timer without end; NO_END by default
    unsigned long m_lLastTime;    // when the callback was last called; 0 before that
    long m_lUserInfo;
    intptr_t m_lMoreUserInfo;
    int m_bPaused;

    static CxLinkedList<CxTimerCallBack*> m_cTimerList;
    static int m_bModified;
};

#endif
