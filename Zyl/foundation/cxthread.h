// CxThread: one worker thread calling a user function over and over until the function
// returns non-zero or the owner stops it. CxMutex: one named Windows mutex.
#ifndef CXTHREAD_H
#define CXTHREAD_H

#include <cstdint>

#include "zylwin.h"
#include "cxobject.h"
#include "cxerror.h"

// The thread function: called with the user value; non-zero ends the thread. The user
// value is pointer-sized, so an object pointer can be passed.
typedef int (*ZYLTHREADFUNC)(uintptr_t userData);

class CxThread : public CxObject, public CxError {
public:
    enum : long { STATE_RUNNING = 1, STATE_STOPPING = 2, STATE_STOPPED = 4 };
    enum : unsigned long { DEFAULT_STACK = 4096 };

    CxThread();
    virtual ~CxThread();

    void SetFunction(ZYLTHREADFUNC function);
    void SetUserData(uintptr_t data);
    void SetStackSize(unsigned long bytes);
    ZYLTHREADFUNC GetFunction();
    uintptr_t GetUserData();
    long GetState();
    void SetState(long state);
    unsigned long GetThreadID();
    int IsSuspended();

    ERROR_CODE Start();
    ERROR_CODE Stop();
    ERROR_CODE WaitForStop();
    ERROR_CODE Suspend();
    ERROR_CODE Resume();

    static DWORD WINAPI ThreadProc(LPVOID param);

protected:
    ZYLTHREADFUNC m_pFunction;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    unsigned long m_lStackSize;
    uintptr_t m_lUserData;
    volatile long m_nState;          // written by the owner (2) and the worker (4)
    int m_bSuspended;
};

class CxMutex {
public:
    CxMutex();
    CxMutex(const char* name, int initialOwner);
    virtual ~CxMutex();

    // Creates the mutex, or opens an existing one of that name; the handle, null on failure.
    virtual HANDLE Create(const char* name, int initialOwner);
    virtual void Close();
    // True when the mutex was acquired within `timeout` ms (INFINITE waits for ever, 0
    // only tries). A mutex whose owner ended without releasing it counts as acquired.
    virtual int Lock(unsigned long timeout);
    virtual void Unlock();

    HANDLE GetHandle() const { return m_hMutex; }

protected:
    HANDLE m_hMutex;
};

// Holds a mutex for one scope: taken on construction, released on every way out of the
// scope, an exception included.
class ZylMutexLock {
public:
    explicit ZylMutexLock(CxMutex& mutex, unsigned long timeout = INFINITE)
        : m_rMutex(mutex), m_bHeld(mutex.Lock(timeout) != 0)
    {
    }
    ~ZylMutexLock()
    {
        if (m_bHeld)
            m_rMutex.Unlock();
    }
    bool Held() const { return m_bHeld; }

private:
    ZylMutexLock(const ZylMutexLock&) = delete;
    ZylMutexLock& operator=(const ZylMutexLock&) = delete;
    CxMutex& m_rMutex;
    bool m_bHeld;
};

#endif
