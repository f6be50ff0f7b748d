#include "cxthread.h"
#include "zylcore.h"
#include "zylmisc.h"

CxThread::CxThread()
    : m_pFunction(nullptr), m_hThread(nullptr), m_nThreadID(0), m_lStackSize(DEFAULT_STACK),
      m_lUserData(0), m_nState(STATE_STOPPED), m_bSuspended(0)
{
}

CxThread::~CxThread()
{
    Stop();
}

void CxThread::SetFunction(ZYLTHREADFUNC function)
{
    ZYL_VALIDATE_VOID();
    m_pFunction = function;
}

void CxThread::SetUserData(uintptr_t data)
{
    ZYL_VALIDATE_VOID();
    m_lUserData = data;
}

void CxThread::SetStackSize(unsigned long bytes)
{
    ZYL_VALIDATE_VOID();
    m_lStackSize = bytes;
}

ZYLTHREADFUNC CxThread::GetFunction()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pFunction;
}

uintptr_t CxThread::GetUserData()
{
    ZYL_VALIDATE_RET(0);
    return m_lUserData;
}

long CxThread::GetState()
{
    ZYL_VALIDATE_RET(STATE_STOPPED);
    return InterlockedCompareExchange(&m_nState, 0, 0);
}

void CxThread::SetState(long state)
{
    ZYL_VALIDATE_VOID();
    InterlockedExchange(&m_nState, state);
}

unsigned long CxThread::GetThreadID()
{
    ZYL_VALIDATE_RET(0);
    return m_nThreadID;
}

int CxThread::IsSuspended()
{
    ZYL_VALIDATE_RET(0);
    return m_bSuspended;
}

ERROR_CODE CxThread::Start()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hThread)
        Stop();
    if (!ZYL_CHECK(m_hThread == nullptr))
        return ERR_UNKNOWN;
    if (!m_pFunction) {
        ReportError(ERR_INVARG, "No function specified for thread");
        return m_errCode;
    }
    SECURITY_ATTRIBUTES security;
    security.nLength = sizeof(security);
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = FALSE;
    DWORD id = 0;
    // The worker sees the running state from its first instruction on.
    InterlockedExchange(&m_nState, STATE_RUNNING);
    HANDLE h = CreateThread(&security, m_lStackSize, ThreadProc, this, CREATE_SUSPENDED, &id);
    if (!h) {
        InterlockedExchange(&m_nState, STATE_STOPPED);
        ReportError(ERR_UNKNOWN, "CreateThread failed");
        return m_errCode;
    }
    m_hThread = h;
    m_nThreadID = id;
    ZYL_LOG_INFO("Starting Thread: %08lx", (unsigned long)id);
    m_bSuspended = 1;
    Resume();
    return m_errCode;
}

ERROR_CODE CxThread::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_hThread)
        return m_errCode;
    if (!ZYL_CHECK(GetCurrentThreadId() != m_nThreadID)) {
        // The worker cannot wait for itself: it only asks to end after this call.
        InterlockedCompareExchange(&m_nState, STATE_STOPPING, STATE_RUNNING);
        return m_errCode;
    }
    ZYL_LOG_INFO("Stoping Thread: %08lx", (unsigned long)m_nThreadID);
    // Only a running thread is asked to stop: one whose function has already ended keeps
    // its stopped state.
    InterlockedCompareExchange(&m_nState, STATE_STOPPING, STATE_RUNNING);
    // A suspended thread could never reach the stopped state.
    if (m_bSuspended) {
        DWORD count;
        do
            count = ResumeThread(m_hThread);
        while (count != (DWORD)-1 && count > 1);
        m_bSuspended = 0;
    }
    WaitForStop();
    ZYL_ASSERT(GetState() == STATE_STOPPED);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_nThreadID = 0;
    m_bSuspended = 0;
    return m_errCode;
}

ERROR_CODE CxThread::WaitForStop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    while (GetState() != STATE_STOPPED) {
        if (!m_hThread)
            break;     // no thread that could ever set it
        // Waiting on the thread itself for a millisecond at a time: a thread that ended
        // without reaching the stopped state (terminated) also ends the wait.
        if (WaitForSingleObject(m_hThread, 1) == WAIT_OBJECT_0) {
            InterlockedExchange(&m_nState, STATE_STOPPED);
            break;
        }
    }
    return m_errCode;
}

ERROR_CODE CxThread::Suspend()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hThread && !m_bSuspended) {
        if (SuspendThread(m_hThread) != (DWORD)-1)
            m_bSuspended = 1;
    }
    return m_errCode;
}

ERROR_CODE CxThread::Resume()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hThread && m_bSuspended)
        ResumeThread(m_hThread);
    m_bSuspended = 0;
    return m_errCode;
}

DWORD WINAPI CxThread::ThreadProc(LPVOID param)
{
    CxThread* thread = (CxThread*)param;
    for (;;) {
        long state = InterlockedCompareExchange(&thread->m_nState, 0, 0);
        if (state == STATE_STOPPING || state == STATE_STOPPED)
            break;
        // The function may have been taken away (SetFunction(nullptr)) while running.
        ZYLTHREADFUNC function = thread->m_pFunction;
        if (!function || function(thread->m_lUserData))
            break;
    }
    InterlockedExchange(&thread->m_nState, STATE_STOPPED);
    return 0;
}

CxMutex::CxMutex() : m_hMutex(nullptr) {}

CxMutex::CxMutex(const char* name, int initialOwner) : m_hMutex(nullptr)
{
    Create(name, initialOwner);
}

CxMutex::~CxMutex()
{
    Close();
}

HANDLE CxMutex::Create(const char* name, int initialOwner)
{
    Close();    // a handle held from before would be lost
    m_hMutex = CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name);
    return m_hMutex;
}

void CxMutex::Close()
{
    if (m_hMutex) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
}

int CxMutex::Lock(unsigned long timeout)
{
    if (!m_hMutex)
        return 0;
    DWORD result = WaitForSingleObject(m_hMutex, timeout);
    // WAIT_ABANDONED: the previous owner ended while holding it; the caller owns it now.
    return (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ? 1 : 0;
}

void CxMutex::Unlock()
{
    if (m_hMutex)
        ReleaseMutex(m_hMutex);
}
