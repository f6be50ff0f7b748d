// Start-up, shut-down, preferences, the last-error text and the handles' serial numbers of the
// audio library.
#include "mss32_internal.h"

#include <cstdarg>
#include <cstdio>

namespace {

CRITICAL_SECTION g_lock;
char g_szError[256];
long g_nStartups = 0;
enum { NUM_PREFERENCES = 32 };
long g_aPreference[NUM_PREFERENCES];
uintptr_t g_nLastSerial = 0;

} // namespace

namespace mss {

void Lock() { EnterCriticalSection(&g_lock); }
void Unlock() { LeaveCriticalSection(&g_lock); }

void ClearError() { g_szError[0] = 0; }

void SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_szError, sizeof g_szError, format, args);
    va_end(args);
}

const char* GetError() { return g_szError; }

uintptr_t NewSerial()
{
    if (++g_nLastSerial > (UINTPTR_MAX >> HANDLE_PLACE_BITS))
        g_nLastSerial = 1;
    return g_nLastSerial;
}

long GetPreference(unsigned long number) { return number < NUM_PREFERENCES ? g_aPreference[number] : 0; }

} // namespace mss

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection(&g_lock);
    // No clean-up at detach: the threads are ended by AIL_shutdown and the close calls,
    // never under the loader's lock.
    return TRUE;
}

extern "C" {

AILEXPORT long AILCALL AIL_startup(void)
{
    mss::Guard guard;
    ++g_nStartups;
    mss::ClearError();
    return 1;
}

AILEXPORT void AILCALL AIL_shutdown(void)
{
    {
        mss::Guard guard;
        if (g_nStartups > 0)
            --g_nStartups;
        mss::ClearError();
    }
    // Drivers left open are closed (their threads are joined outside the lock).
    mss::CloseAllDigital();
    mss::CloseAllMidi();
}

AILEXPORT char* AILCALL AIL_last_error(void)
{
    // The text stays valid until the next call that can fail.
    return const_cast<char*>(mss::GetError());
}

AILEXPORT long AILCALL AIL_set_preference(unsigned long number, long value)
{
    mss::Guard guard;
    if (number >= NUM_PREFERENCES)
        return 0;
    long old = g_aPreference[number];
    g_aPreference[number] = value;
    return old;
}

} // extern "C"
