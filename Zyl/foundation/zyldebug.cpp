#include "zyldebug.h"
#include "zylwin.h"
#include "cxerror.h"
#include "zylmisc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CxLog* g_pDebugLog = nullptr;
CxDebugOptions* g_pDebugOptions = nullptr;

static int s_bInAssert = 0;
static char s_szBuildString[1024];
static uintptr_t s_uStackStart = 0;
static unsigned long s_lStackDepth = 0;
static unsigned long s_lStackMaxDepth = 0;

CxDebugOptions::CxDebugOptions()
    : m_nDebugLevel(4), m_bAbortsOn(1), m_bMessageBoxOn(1), m_bRandomOn(1), m_bShowIO(0),
      m_bShowMessages(0), m_bUseDebugBreak(1), m_bUseLogWindow(1), m_bUseLogFile(1)
{
}

CxDebugOptions::~CxDebugOptions() {}

long ZylDebugLevel()
{
    return (g_pDebugLog && g_pDebugOptions) ? g_pDebugOptions->m_nDebugLevel : 0;
}

void ZylLogF(long level, unsigned long type, const char* file, long line, const char* format, ...)
{
    if (!g_pDebugLog || !g_pDebugOptions || g_pDebugOptions->m_nDebugLevel < level || !format)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    g_pDebugLog->WriteMessage(type, text, 0, file, line);
}

void ZylAssert(int condition, long line, const char* file, const char* fileDate)
{
    if (condition || s_bInAssert)
        return;
    s_bInAssert = 1;
    char text[200];
    if (fileDate)
        std::snprintf(text, sizeof(text), "Internal error: File %s at line %d (FileDate: %s)\n",
                      file ? file : "", (int)line, fileDate);
    else
        std::snprintf(text, sizeof(text), "Internal error: File %s at line %d\n", file ? file : "", (int)line);
    if (g_pDebugLog)
        g_pDebugLog->WriteMessage(ZYL_MSG_FATAL, text, 0, nullptr, 0);
    // Without a debugger a break would end the program; a failed assertion carries on.
    if (g_pDebugOptions && g_pDebugOptions->m_bUseDebugBreak && IsDebuggerPresent())
        DebugBreak();
    if (g_pDebugOptions && g_pDebugOptions->m_bMessageBoxOn) {
        ZYLERRORHANDLER handler = CxError::GetErrorHandler();
        if (handler) {
            // The handler may throw (the fatal-error box's "Quit"): leave the flag clear.
            struct Reset {
                ~Reset() { s_bInAssert = 0; }
            } reset;
            handler(ERR_ASSERT, text);
            return;
        }
    }
    s_bInAssert = 0;
}

int ZylCheck(int condition, long line, const char* file, const char* fileDate)
{
    ZylAssert(condition, line, file, fileDate);
    return condition;
}

void ZylAbort(const char* reason, const char* file, long line)
{
    char text[200];
    std::snprintf(text, sizeof(text), "%s", reason ? reason : "Unknown reason for Abort");
    if (g_pDebugLog)
        g_pDebugLog->WriteMessage(ZYL_MSG_FATAL, text, 0, file, line);
    if (g_pDebugOptions && g_pDebugOptions->m_bMessageBoxOn)
        ZylErrorBox("Internal Error", text);
    if (g_pDebugOptions && g_pDebugOptions->m_bAbortsOn) {
        if (g_pDebugLog)
            g_pDebugLog->WriteMessage(ZYL_MSG_FATAL, "Aborting!", 0, file, line);
        std::abort();
    }
}

const char* BuildString(const char* format, ...)
{
    if (!ZYL_CHECK(format != nullptr))
        return nullptr;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(s_szBuildString, sizeof(s_szBuildString), format, ap);
    va_end(ap);
    ZYL_ASSERT(n >= 0 && n < (int)sizeof(s_szBuildString));
    return s_szBuildString;
}

void ZylOutputDebugString(const char* text)
{
    if (!ZYL_CHECK(text != nullptr))
        return;
    OutputDebugStringA(text);
}

__attribute__((noinline)) static uintptr_t CurrentStackPointer()
{
    volatile char here = 0;
    return (uintptr_t)&here;
}

void StackStart() { s_uStackStart = CurrentStackPointer(); }

unsigned long StackDepth()
{
    if (s_uStackStart) {
        uintptr_t sp = CurrentStackPointer();
        s_lStackDepth = sp < s_uStackStart ? (unsigned long)(s_uStackStart - sp) : 0;
        if (s_lStackDepth > s_lStackMaxDepth)
            s_lStackMaxDepth = s_lStackDepth;
    }
    return s_lStackDepth;
}

unsigned long StackMaxDepth() { return s_lStackMaxDepth; }
