/*
 * Sets up debug support and carries the failure paths that depend on it. ZylDebugInit reads the
 * options from the ini file first, because they decide how the random generator is seeded and
 * where the log created after them writes. From then on assertions, aborts and levelled messages
 * consult the two globals, and they test them for null since they may run before the start or
 * after ZylDebugShutdown. Beside this stand a list of guard objects that can be checked for
 * overwritten memory, a shared formatting buffer and a rough measure of stack use.
 */
#include "zyldebug.h"
#include "zylwin.h"
#include "cxerror.h"
#include "zylmisc.h"
#include "zylfile.h"
#include "cxdbgopt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

CxLog* g_pDebugLog = nullptr;
CxDebugOptions* g_pDebugOptions = nullptr;

static int s_bInAssert = 0;
static char s_szBuildString[1024];
static uintptr_t s_uStackStart = 0;
static unsigned long s_lStackDepth = 0;
static unsigned long s_lStackMaxDepth = 0;

// The guard objects' list is built before the program's own globals.
CxLinkedList<CxDebugObject*> CxDebugObject::m_cObjectList __attribute__((init_priority(200)));

CxDebugOptions::CxDebugOptions()
{
    SetDefaults();
}

CxDebugOptions::CxDebugOptions(const char* file) : CxOptions(file)
{
    // The defaults must be in place before the reads, because each ReadSetting below passes the
    // member's present value as its fallback.
    SetDefaults();
    // Read in this order; a missing file or key keeps the default.
    long value = 0;
    ReadSetting(ZYL_DEBUG_SECTION, "AbortsOn", &value, m_bAbortsOn);
    m_bAbortsOn = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "MessageBoxOn", &value, m_bMessageBoxOn);
    m_bMessageBoxOn = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "RandomOn", &value, m_bRandomOn);
    m_bRandomOn = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "DebugLevel", &value, m_nDebugLevel);
    m_nDebugLevel = value;
    ReadSetting(ZYL_DEBUG_SECTION, "ShowIO", &value, m_bShowIO);
    m_bShowIO = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "MessageSpy", &value, m_bShowMessages);
    m_bShowMessages = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "UseDebugBreak", &value, m_bUseDebugBreak);
    m_bUseDebugBreak = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "LogFile", &value, m_bUseLogFile);
    m_bUseLogFile = (int)value;
    ReadSetting(ZYL_DEBUG_SECTION, "LogWindow", &value, m_bUseLogWindow);
    m_bUseLogWindow = (int)value;
}

CxDebugOptions::~CxDebugOptions() {}

// Level 4 admits all four ZYL_LOG_ macros, which use the levels 1 to 4.
void CxDebugOptions::SetDefaults()
{
    m_nDebugLevel = 4;
    m_bAbortsOn = 1;
    m_bMessageBoxOn = 1;
    m_bRandomOn = 1;
    m_bShowIO = 0;
    m_bShowMessages = 0;
    m_bUseDebugBreak = 1;
    m_bUseLogWindow = 1;
    m_bUseLogFile = 1;
}

// `out` must hold ZYL_PATH_MAX characters. A result that does not fit comes back as an empty
// string, which ZylDebugInit tests through path[0].
void ZylDebugPath(char* out, const char* name)
{
    if (!ZYL_CHECK(out != nullptr && name != nullptr))
        return;
    char dir[ZYL_PATH_MAX];
    GetSystemDir(dir);
    char path[2 * ZYL_PATH_MAX];
    std::snprintf(path, sizeof(path), "%s\\%s", dir, name);
    // A root directory ("C:\") ends in a backslash of its own.
    char* w = path;
    for (const char* r = path; *r; ++r) {
        *w++ = *r;
        if (r[0] == '\\' && r[1] == '\\')
            ++r;
    }
    *w = '\0';
    if (std::strlen(path) >= ZYL_PATH_MAX)
        path[0] = '\0';
    std::strcpy(out, path);
}

// A failed allocation does not stop the start: the other object is still created, and ERR_MEMORY
// is reported at the end.
ERROR_CODE ZylDebugInit()
{
    int failed = 0;
    char path[ZYL_PATH_MAX];
    ZylDebugPath(path, ZYL_INI_NAME);
    // A path that did not fit leaves the defaults (no file is read).
    g_pDebugOptions = path[0] ? ZYL_NEW CxDebugOptions(path) : ZYL_NEW CxDebugOptions();
    if (!g_pDebugOptions)
        failed = 1;

    // With RandomOn set to 0 the seed is fixed, so std::rand gives the same sequence in every run.
    std::srand((!g_pDebugOptions || g_pDebugOptions->m_bRandomOn) ? (unsigned)std::time(nullptr) : 0u);

    ZylDebugPath(path, ZYL_LOG_NAME);
    // Without options the log takes their defaults: the file and the debugger output.
    unsigned long options = ZYL_LOG_ALLTYPES;
    if (!g_pDebugOptions || g_pDebugOptions->m_bUseLogWindow)
        options |= ZYL_LOG_WINDOW;
    if (!g_pDebugOptions || g_pDebugOptions->m_bUseLogFile)
        options |= ZYL_LOG_FILE;
    g_pDebugLog = ZYL_NEW CxLog(path[0] ? path : nullptr, options);
    if (!g_pDebugLog)
        failed = 1;
    return failed ? ERR_MEMORY : ERR_NONE;
}

ERROR_CODE ZylDebugShutdown()
{
    CxLog* log = g_pDebugLog;
    delete log;             // writes "Log Session Closed" while it is still the log
    g_pDebugLog = nullptr;
    CxDebugOptions* options = g_pDebugOptions;
    // The global is cleared before the delete, so an assertion raised while the options are
    // destroyed finds none instead of a dying object.
    g_pDebugOptions = nullptr;
    delete options;
    return ERR_NONE;
}

CxDebugObject::CxDebugObject() : m_lKey1(KEY), m_lKey2(KEY), m_lKey3(KEY), m_lKey4(KEY)
{
    m_cObjectList.AddToHead(this);
}

CxDebugObject::~CxDebugObject()
{
    ZYL_ASSERT(CxObject::IsValidObject(this));
    m_lKey1 = m_lKey2 = m_lKey3 = m_lKey4 = 0;
    // Unlinking here keeps VerifyObjects from following a pointer to a destroyed object.
    m_cObjectList.RemoveItem(this);
}

// The four keys act as guard words: a stray write that changes any one of them turns the answer
// into ERR_UNKNOWN.
ERROR_CODE CxDebugObject::Verify()
{
    ZYL_VALIDATE_RET(ERR_UNKNOWN);
    return (m_lKey1 == KEY && m_lKey2 == KEY && m_lKey3 == KEY && m_lKey4 == KEY) ? ERR_NONE : ERR_UNKNOWN;
}

// Stops at the first damaged object, so later ones stay unchecked. A null entry counts as damage;
// an empty list gives ERR_NONE.
ERROR_CODE CxDebugObject::VerifyObjects()
{
    for (CxListNode<CxDebugObject*>* node = m_cObjectList.GetHead(); node; node = node->GetNext()) {
        CxDebugObject* object = node->GetData();
        ERROR_CODE result = object ? object->Verify() : ERR_UNKNOWN;
        if (result != ERR_NONE)
            return result;
    }
    return ERR_NONE;
}

long ZylDebugLevel()
{
    return (g_pDebugLog && g_pDebugOptions) ? g_pDebugOptions->m_nDebugLevel : 0;
}

void ZylLogF(long level, unsigned long type, const char* file, long line, const char* format, ...)
{
    // A DebugLevel of 2 lets levels 1 and 2 through and drops 3 and 4 before any formatting is
    // done.
    if (!g_pDebugLog || !g_pDebugOptions || g_pDebugOptions->m_nDebugLevel < level || !format)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    g_pDebugLog->WriteMessage(type, text, 0, file, line);
}

// s_bInAssert blocks recursion: a check that fails inside the log or the error handler returns at
// once. Every way out after the flag is set must clear it, or later assertions would go
// unreported.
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
    // Written to the log directly and not through ZylLogF, so a low DebugLevel does not hide a
    // failed assertion.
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

// The condition comes back even when ZylAssert stays silent during another assertion, so the
// caller's guard still takes effect.
int ZylCheck(int condition, long line, const char* file, const char* fileDate)
{
    ZylAssert(condition, line, file, fileDate);
    return condition;
}

// Returns to the caller when AbortsOn is 0 or there are no options, so code after ZYL_ABORT must
// be able to carry on.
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

// The result lives in one static buffer that the next call overwrites. Copy it if it must last,
// and do not pass an earlier result as an argument.
const char* BuildString(const char* format, ...)
{
    if (!ZYL_CHECK(format != nullptr))
        return nullptr;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(s_szBuildString, sizeof(s_szBuildString), format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs: 1024 or more means it was cut to 1023
    // characters. The cut text is still returned.
    ZYL_ASSERT(n >= 0 && n < (int)sizeof(s_szBuildString));
    return s_szBuildString;
}

void ZylOutputDebugString(const char* text)
{
    if (!ZYL_CHECK(text != nullptr))
        return;
    OutputDebugStringA(text);
}

// Kept out of line so that the local has a frame of its own below the caller's; volatile keeps it
// in memory. The address is an approximation of the stack pointer.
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
        // The stack grows downwards: a start of 0x10000 and a present address of 0xF000 give 4096
        // bytes. A caller above the starting point reads 0.
        s_lStackDepth = sp < s_uStackStart ? (unsigned long)(s_uStackStart - sp) : 0;
        if (s_lStackDepth > s_lStackMaxDepth)
            s_lStackMaxDepth = s_lStackDepth;
    }
    return s_lStackDepth;
}

// The peak is sampled by StackDepth alone, so deeper use between two of its calls is not seen, and
// StackStart does not reset it.
unsigned long StackMaxDepth() { return s_lStackMaxDepth; }
