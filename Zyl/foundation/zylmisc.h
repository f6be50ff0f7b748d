// Miscellaneous helpers shared by the library: the error box, cursor and key state, time,
// random numbers, 16.16 fixed point, DOS date and time words, text output and the record
// scrambler.
#ifndef ZYLMISC_H
#define ZYLMISC_H

#include "zylkeys.h"
#include "zylwin.h"

// Error box, cursor and keys.
void ZylErrorBox(const char* title, const char* text);
// Removes the messages pending for the window (or for the thread, with null) without
// dispatching them; paint requests are answered by validating their window. It ends however
// many keep arriving: it takes at most ZYL_PUMP_LIMIT messages, and a paint request that comes
// back once answered is left for the next dispatch. The hook, when given, sees each message
// removed (a paint request after its answer).
typedef void (*ZYLPUMPHOOK)(const MSG& msg, void* context);
enum { ZYL_PUMP_LIMIT = 10000 };
void ZylPumpMessages(HWND window, ZYLPUMPHOOK hook = nullptr, void* context = nullptr);
void ZylShowCursor();
void ZylHideCursor();
void ZylBeginWaitCursor();
void ZylEndWaitCursor();
void ZylSetCursorPos(const POINT* p);
void ZylGetCursorPos(POINT* p);
// How many times ZylSetCursorPos has moved the pointer (a change tells that it moved).
unsigned long ZylGetCursorMoves();

// Loads a DLL of the system's own directory, or null: a DLL of that name beside the program
// or in the current directory is never loaded (and run) instead.
HMODULE ZylLoadSystemLibrary(const char* name);

// IsKeyDown knows Escape, the cursor keys and the modifiers of zylkeys.h.
int IsKeyDown(unsigned long key);
// The key-state source IsKeyDown reads (GetAsyncKeyState by default; null restores it).
typedef SHORT(WINAPI* ZYLKEYSTATEFUNC)(int virtualKey);
void ZylSetKeyStateFunc(ZYLKEYSTATEFUNC fn);

// Time, threads and system errors.
unsigned long ZylGetTickCount();
void ZylSleep(unsigned long ms);
unsigned long ZylGetCurrentThreadID();
unsigned long ZylGetLastError();
void ZylClearLastError();

// Random numbers from the standard generator (seeded by the debug start-up).
long ZylRandomRange(long low, long high);
int ZylRandomChance(long percent);

// 16.16 fixed point.
long ZylFixedMul(long a, long b);
long ZylFixedDiv(long a, long b);

// DOS time and date words (as in FAT directory entries).
unsigned short ZylPackDosTime(int hours, int minutes, int seconds);
void ZylUnpackDosTime(unsigned short word, int* hours, int* minutes, int* seconds);
unsigned short ZylPackDosDate(int year, int month, int day);
void ZylUnpackDosDate(unsigned short word, int* year, int* month, int* day);

// Text output.
enum { ZYL_PRINTF_MAX = 160, ZYL_SCREENPRINTF_MAX = 256 };
void ZylAppendToFile(const char* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ZylDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZylScreenPrintf(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The record scrambler: an exclusive or with a stream made of the position counted down,
// the key (with its terminating zero, repeated) and a fixed constant. Applying it twice
// with the same key and length restores the data. Stored record files depend on the
// constant: never change it.
enum : unsigned char { ZYL_SCRAMBLE_CONSTANT = 0x6B };
void ZylScrambleBuffer(unsigned char* buffer, unsigned long length, const char* key);
// The same stream over the first `count` bytes of a buffer scrambled with `length`.
void ZylUnscrambleBuffer(unsigned char* buffer, unsigned long length, unsigned long count, const char* key);

#endif
