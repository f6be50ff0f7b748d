// Start-up, shut-down, preferences, the last-error texts (one a thread) and the handles'
// serial numbers of the audio library.
#include "mss32_internal.h"

#include <cstdarg>
#include <cstdio>

namespace {

CRITICAL_SECTION g_lock;
long g_nStartups = 0;
enum { NUM_PREFERENCES = 32 };
long g_aPreference[NUM_PREFERENCES];
uintptr_t g_nLastSerial = 0;

// The last-error text of each thread that has had one, in a slot of the thread's own: a
// call reads and writes only its caller's text, so the library's own threads (the wave
// output losing its device, the MIDI timing thread) never change what a program's thread
// reads, and a text is never read while it is written. The texts are listed so that those
// of threads still running when the library is unloaded are freed too.
struct ErrorText {
    ErrorText* pPrev;
    ErrorText* pNext;
    char szText[256];
};
DWORD g_nErrorSlot = TLS_OUT_OF_INDEXES;
CRITICAL_SECTION g_textLock;   // the list only; nothing else is taken while it is held
ErrorText* g_pTexts = nullptr;
// The slot's value for a thread whose failure had no room for its text.
ErrorText* const NO_ROOM = reinterpret_cast<ErrorText*>(1);
const char NO_ROOM_TEXT[] = "Out of memory";
// Every thread's text when the system gave the library no slot: one text, shared.
ErrorText g_shared;

// The calling thread's slot, without disturbing the thread's own GetLastError value.
ErrorText* SlotValue()
{
    if (g_nErrorSlot == TLS_OUT_OF_INDEXES)
        return &g_shared;
    const DWORD saved = GetLastError();
    ErrorText* e = static_cast<ErrorText*>(TlsGetValue(g_nErrorSlot));
    SetLastError(saved);
    return e;
}

void SetSlotValue(ErrorText* e)
{
    if (g_nErrorSlot != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_nErrorSlot, e);
}

// The calling thread's text, made on first use; null when there is no room for it.
ErrorText* OwnText()
{
    ErrorText* e = SlotValue();
    if (e && e != NO_ROOM)
        return e;
    e = static_cast<ErrorText*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ErrorText)));
    if (!e)
        return nullptr;
    EnterCriticalSection(&g_textLock);
    e->pNext = g_pTexts;
    if (g_pTexts)
        g_pTexts->pPrev = e;
    g_pTexts = e;
    LeaveCriticalSection(&g_textLock);
    SetSlotValue(e);
    return e;
}

void FreeText(ErrorText* e)
{
    EnterCriticalSection(&g_textLock);
    if (e->pPrev)
        e->pPrev->pNext = e->pNext;
    else
        g_pTexts = e->pNext;
    if (e->pNext)
        e->pNext->pPrev = e->pPrev;
    LeaveCriticalSection(&g_textLock);
    HeapFree(GetProcessHeap(), 0, e);
}

// A thread that ends gives its text back.
void FreeOwnText()
{
    ErrorText* e = SlotValue();
    if (e && e != NO_ROOM && e != &g_shared)
        FreeText(e);
    SetSlotValue(nullptr);
}

} // namespace

namespace mss {

void Lock() { EnterCriticalSection(&g_lock); }
void Unlock() { LeaveCriticalSection(&g_lock); }

void ClearError()
{
    ErrorText* e = SlotValue();
    if (e == NO_ROOM)
        SetSlotValue(nullptr);
    else if (e)
        e->szText[0] = 0;
}

void SetError(const char* format, ...)
{
    ErrorText* e = OwnText();
    if (!e) {
        SetSlotValue(NO_ROOM);
        return;
    }
    va_list args;
    va_start(args, format);
    vsnprintf(e->szText, sizeof e->szText, format, args);
    va_end(args);
}

const char* GetError()
{
    const ErrorText* e = SlotValue();
    return e == NO_ROOM ? NO_ROOM_TEXT : (e ? e->szText : "");
}

uintptr_t NewSerial()
{
    if (++g_nLastSerial > (UINTPTR_MAX >> HANDLE_PLACE_BITS))
        g_nLastSerial = 1;
    return g_nLastSerial;
}

long GetPreference(unsigned long number) { return number < NUM_PREFERENCES ? g_aPreference[number] : 0; }

} // namespace mss

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        InitializeCriticalSection(&g_lock);
        InitializeCriticalSection(&g_textLock);
        g_nErrorSlot = TlsAlloc();   // none: one text shared by every thread
        break;
    case DLL_THREAD_DETACH:
        FreeOwnText();
        break;
    case DLL_PROCESS_DETACH:
        // Unloaded while the process goes on: the texts of every thread go with the
        // library. At the process's end nothing is freed. The threads are ended by
        // AIL_shutdown and the close calls, never under the loader's lock.
        if (!reserved) {
            while (g_pTexts)
                FreeText(g_pTexts);
            if (g_nErrorSlot != TLS_OUT_OF_INDEXES)
                TlsFree(g_nErrorSlot);
            g_nErrorSlot = TLS_OUT_OF_INDEXES;
        }
        break;
    }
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
    // The calling thread's own text: it stays as it is until that thread's next call that
    // can fail (or its end).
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
