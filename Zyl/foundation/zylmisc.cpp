#include "zylmisc.h"
#include "zylcore.h"
#include "zylstr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Error box, cursor and keys.

void ZylPumpMessages(HWND window, ZYLPUMPHOOK hook, void* context)
{
    // A system may ask again for the paint of a window whose paint request was answered by
    // validating it: Wine does for a window shown a moment before, whose frame is still to be
    // painted (the application's own window, when its activation reports an error). Paint
    // requests come only once no posted or input message is left, so from the first one that
    // comes back the pump passes over paint requests (they are met when messages are
    // dispatched again) and takes what else is pending. ZYL_PUMP_LIMIT, as many messages as
    // a thread's queue holds, bounds the messages that other threads or processes keep
    // posting.
    enum { ANSWERED = 16 };
    HWND answered[ANSWERED];
    int nAnswered = 0;
    BOOL paintLeft = FALSE;
    MSG msg;
    for (long taken = 0; taken < ZYL_PUMP_LIMIT; ++taken) {
        BOOL got = paintLeft ? (PeekMessageA(&msg, window, 0, WM_PAINT - 1, PM_REMOVE) ||
                                PeekMessageA(&msg, window, WM_PAINT + 1, ~0u, PM_REMOVE))
                             : PeekMessageA(&msg, window, 0, 0, PM_REMOVE);
        if (!got)
            break;
        if (msg.message == WM_PAINT && msg.hwnd) {
            BOOL again = nAnswered == ANSWERED;
            for (int i = 0; i < nAnswered && !again; ++i)
                again = answered[i] == msg.hwnd;
            if (again) {
                paintLeft = TRUE;
                continue;
            }
            ValidateRect(msg.hwnd, nullptr);
            answered[nAnswered++] = msg.hwnd;
        }
        if (hook)
            hook(msg, context);
    }
}

void ZylErrorBox(const char* title, const char* text)
{
    HWND active = GetActiveWindow();
    HWND owner = active ? GetLastActivePopup(active) : nullptr;
    ZylPumpMessages(owner);
    ZylShowCursor();
    MessageBoxA(owner, text ? text : "", title ? title : "",
                MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL | MB_SETFOREGROUND);
    ZylHideCursor();
}

void ZylShowCursor() { ShowCursor(TRUE); }

void ZylHideCursor() { ShowCursor(FALSE); }

static HCURSOR s_hPrevCursor = nullptr;

void ZylBeginWaitCursor() { s_hPrevCursor = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))); }

void ZylEndWaitCursor() { SetCursor(s_hPrevCursor); }

static volatile LONG s_nCursorMoves = 0;

void ZylSetCursorPos(const POINT* p)
{
    if (p) {
        SetCursorPos(p->x, p->y);
        InterlockedIncrement(&s_nCursorMoves);
    }
}

unsigned long ZylGetCursorMoves() { return (unsigned long)s_nCursorMoves; }

void ZylGetCursorPos(POINT* p)
{
    if (p)
        GetCursorPos(p);
}

static ZYLKEYSTATEFUNC s_pKeyState = nullptr;

void ZylSetKeyStateFunc(ZYLKEYSTATEFUNC fn) { s_pKeyState = fn; }

int IsKeyDown(unsigned long key)
{
    ZYLKEYSTATEFUNC state = s_pKeyState ? s_pKeyState : GetAsyncKeyState;
    int vk;
    switch (key) {
    case ZYL_KEY_ESCAPE:
        return state(VK_ESCAPE) != 0;       // any state bit counts
    case ZYL_KEY_LEFT: vk = VK_LEFT; break;
    case ZYL_KEY_RIGHT: vk = VK_RIGHT; break;
    case ZYL_KEY_UP: vk = VK_UP; break;
    case ZYL_KEY_DOWN: vk = VK_DOWN; break;
    case ZYL_KEY_ALT: vk = VK_MENU; break;
    case ZYL_KEY_CTRL: vk = VK_CONTROL; break;
    case ZYL_KEY_SHIFT: vk = VK_SHIFT; break;
    default:
        ZYL_LOG_WARNING("IsKeyDown() - Invalid key: %08lx\n", key);
        return 0;
    }
    return ((unsigned short)state(vk) & 0xF000u) != 0;
}

// Time, threads and system errors.

unsigned long ZylGetTickCount() { return GetTickCount(); }

void ZylSleep(unsigned long ms) { Sleep(ms); }

unsigned long ZylGetCurrentThreadID() { return GetCurrentThreadId(); }

unsigned long ZylGetLastError() { return GetLastError(); }

void ZylClearLastError() { SetLastError(0); }

// Random numbers.

long ZylRandomRange(long low, long high)
{
    long long range = (long long)high + 1 - (long long)low;
    if (range == 0)
        return low;
    long long r = std::rand();
    // The standard generator gives 15 bits here: combine draws for larger ranges.
    long long span = (long long)RAND_MAX + 1;
    long long mag = range < 0 ? -range : range;
    while (span < mag) {
        r = r * ((long long)RAND_MAX + 1) + std::rand();
        span *= (long long)RAND_MAX + 1;
    }
    return (long)(low + r % range);
}

int ZylRandomChance(long percent)
{
    if (!ZYL_CHECK(percent >= 0 && percent <= 100))
        return 0;
    return (std::rand() % 100) < percent;
}

// Fixed point.

long ZylFixedMul(long a, long b)
{
    long long p = (long long)a * (long long)b + 0x8000;
    return (long)(p >> 16);
}

long ZylFixedDiv(long a, long b)
{
    if (!ZYL_CHECK(b != 0))
        return 0;
    long long q = ((long long)a * 65536) / (long long)b;
    if (!ZYL_CHECK(q >= -2147483647LL - 1 && q <= 2147483647LL))
        return q < 0 ? (long)(-2147483647L - 1) : 2147483647L;
    return (long)q;
}

// DOS time and date words.

unsigned short ZylPackDosTime(int hours, int minutes, int seconds)
{
    return (unsigned short)(hours * 2048 + minutes * 32 + seconds / 2);
}

void ZylUnpackDosTime(unsigned short word, int* hours, int* minutes, int* seconds)
{
    if (!ZYL_CHECK(hours != nullptr && minutes != nullptr && seconds != nullptr))
        return;
    *seconds = (word & 0x1F) * 2;
    *minutes = (word >> 5) & 0x3F;
    *hours = (word >> 11) & 0x1F;
}

unsigned short ZylPackDosDate(int year, int month, int day)
{
    int field;
    if (year < 100)
        field = year - 80;
    else if (year >= 1980)
        field = year - 1980;
    else
        field = year;
    return (unsigned short)(field * 512 + month * 32 + day);
}

void ZylUnpackDosDate(unsigned short word, int* year, int* month, int* day)
{
    if (!ZYL_CHECK(year != nullptr && month != nullptr && day != nullptr))
        return;
    *day = word & 0x1F;
    *month = (word >> 5) & 0x0F;
    *year = ((word >> 9) & 0x7F) + 1980;
}

// Text output.

void ZylAppendToFile(const char* file, const char* format, ...)
{
    if (!format || !ZYL_CHECK(file != nullptr))
        return;
    char text[ZYL_PRINTF_MAX];
    va_list ap;
    va_start(ap, format);
    int n = ZylFormatInto(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0)
        return;
    FILE* f = std::fopen(file, "a");
    if (!f)
        return;
    std::fprintf(f, "\n%s", text);
    std::fclose(f);
}

void ZylDebugPrintf(const char* format, ...)
{
    if (!ZYL_CHECK(format != nullptr))
        return;
    char text[ZYL_PRINTF_MAX];
    va_list ap;
    va_start(ap, format);
    int n = ZylFormatInto(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0)
        return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void ZylScreenPrintf(int x, int y, const char* format, ...)
{
    if (!ZYL_CHECK(format != nullptr))
        return;
    char text[ZYL_SCREENPRINTF_MAX];
    va_list ap;
    va_start(ap, format);
    int n = ZylFormatInto(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0)
        return;
    ZylWindowDC dc(nullptr);
    if (dc)
        TextOutA(dc.Get(), x, y, text, n);
}

// The record scrambler.

static void Scramble(unsigned char* buffer, unsigned long length, unsigned long count, const char* key)
{
    if (count == 0)
        return;
    if (!ZYL_CHECK(buffer != nullptr))
        return;
    if (!key)
        key = "";
    const char* k = key;
    // The position term counts down from length - 1; only its low 8 bits matter.
    unsigned char down = (unsigned char)(length - 1);
    for (unsigned long p = 0; p < count; ++p, --down) {
        buffer[p] ^= (unsigned char)(down + (signed char)*k + ZYL_SCRAMBLE_CONSTANT);
        k = *k ? k + 1 : key;   // the terminating zero is part of the stream
    }
}

void ZylScrambleBuffer(unsigned char* buffer, unsigned long length, const char* key)
{
    Scramble(buffer, length, length, key);
}

void ZylUnscrambleBuffer(unsigned char* buffer, unsigned long length, unsigned long count, const char* key)
{
    Scramble(buffer, length, count, key);
}

// System libraries.

HMODULE ZylLoadSystemLibrary(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return nullptr;
    char path[MAX_PATH + 16];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || std::strlen(name) + n + 2 > sizeof(path))
        return nullptr;
    path[n] = '\\';
    std::strcpy(path + n + 1, name);
    return LoadLibraryA(path);
}
