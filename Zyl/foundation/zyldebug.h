// Assertions, the debug log's globals, message formatting and the stack helpers.
#ifndef ZYLDEBUG_H
#define ZYLDEBUG_H

#include <cstdint>

#include "cxobject.h"
#include "cxlog.h"

class CxDebugOptions;

extern CxLog* g_pDebugLog;
extern CxDebugOptions* g_pDebugOptions;

void ZylAssert(int condition, long line, const char* file, const char* fileDate);
// ZylAssert that also hands the condition back, so that a failed precondition can be
// guarded: if (!ZYL_CHECK(p != nullptr)) return ERR_INVARG;
int ZylCheck(int condition, long line, const char* file, const char* fileDate);

// Preconditions. A failed assertion carries on, so every asserted precondition is also a
// guard, in the one form `if (!ZYL_CHECK(condition)) return <neutral>;` (ZYL_VALIDATE_RET
// and ZYL_VALIDATE_VOID for the object itself). The failed check is logged and asserted;
// the operation then changes nothing (no pixel, byte, member or recorded error) and returns
// the neutral value of its result:
//   - ERROR_CODE: ERR_ASSERT when the object itself is not alive; else ERR_INVARG for a
//     bad argument or a call in the wrong state. The object's recorded code, which the
//     failed call leaves as it was, is the answer instead where an operation always answers
//     with it (the blits and draws return the source's code; the sounds' and display
//     objects' operations return their own), and where the object holds a sticky error (a
//     loader holding one answers with it, not with ERR_INVARG);
//   - a pointer: null; a count, size, flag or BOOL: 0 (FALSE); a position or id found by a
//     lookup: -1;
//   - a value (string, rectangle, point, size): its empty or default value; a value that
//     continues a computation from an argument (a CRC from its start value): that argument;
//   - void: nothing.
void ZylAbort(const char* reason, const char* file, long line);
const char* BuildString(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZylOutputDebugString(const char* text);
void StackStart();
unsigned long StackDepth();
unsigned long StackMaxDepth();

// The debug level in force: 0 while there is no log or no options (nothing is logged then).
long ZylDebugLevel();
// Writes a message of `type` when the log and the options exist and DebugLevel is at least
// `level`, naming `file` and `line` (the writer's own). Formatting is bounded.
void ZylLogF(long level, unsigned long type, const char* file, long line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The condition is tested in place: only a failed one calls out (a check that holds costs a
// compare, which matters on paths such as a blit that make a dozen checks per call).
#define ZYL_ASSERT(c) ((c) ? (void)0 : ZylAssert(0, (long)__LINE__, __FILE__, __TIMESTAMP__))
#define ZYL_CHECK(c) ((c) ? 1 : ZylCheck(0, (long)__LINE__, __FILE__, __TIMESTAMP__))
#define ZYL_ABORT(reason) ZylAbort((reason), __FILE__, (long)__LINE__)

// The method prologue of every member function (constructors excepted): the object must
// be alive. A failed check is logged and asserted; the guarded forms then return a neutral
// value so that a dead or wild object is never touched.
#define ZYL_VALIDATE() ZYL_ASSERT(CxObject::IsValidObject(this))
#define ZYL_VALIDATE_RET(value)                                                                    \
    do {                                                                                           \
        if (!ZYL_CHECK(CxObject::IsValidObject(this)))                                             \
            return value;                                                                          \
    } while (0)
#define ZYL_VALIDATE_VOID()                                                                        \
    do {                                                                                           \
        if (!ZYL_CHECK(CxObject::IsValidObject(this)))                                             \
            return;                                                                                \
    } while (0)

// Logging by the convention of the library: reported errors from level 1, other errors
// from 2, warnings from 3, information from 4.
#define ZYL_LOG_FATAL(...) ZylLogF(1, ZYL_MSG_FATAL, __FILE__, (long)__LINE__, __VA_ARGS__)
#define ZYL_LOG_ERROR(...) ZylLogF(2, ZYL_MSG_ERROR, __FILE__, (long)__LINE__, __VA_ARGS__)
#define ZYL_LOG_WARNING(...) ZylLogF(3, ZYL_MSG_WARNING, __FILE__, (long)__LINE__, __VA_ARGS__)
#define ZYL_LOG_INFO(...) ZylLogF(4, ZYL_MSG_INFO, __FILE__, (long)__LINE__, __VA_ARGS__)

// Pointers in messages: eight hexadecimal digits on 32 bits, the whole 64-bit address
// (at least eight digits) on x86_64.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define ZYL_PTRFMT "%08llx"
#define ZYL_PTRARG(p) ((unsigned long long)(uintptr_t)(p))
#else
#define ZYL_PTRFMT "%08lx"
#define ZYL_PTRARG(p) ((unsigned long)(uintptr_t)(p))
#endif

#endif
