/*
 * Sets up the program's application object, runs it through its life cycle and turns the outcome
 * into an exit code. Constructing the object registers it in two global pointers and starts the
 * debug module, so that WinMain, through ZylRunApplication, finds an application ready. The
 * life-cycle steps defined here mostly log and hand back the object's error code, and real
 * programs override them. Errors pass between steps through that recorded code, because the driver
 * ignores what the steps return. Destruction frees the object's own strings first and then checks
 * for leaked blocks.
 */
#include "cxapp.h"
#include "zylfile.h"
#include "zylsys.h"
#include "cxdbgopt.h"

#include <cstdio>
#include <cstring>

CxApp* CxApp::m_pBaseApp = nullptr;

namespace {

// Memory amounts are logged as signed numbers: larger ones are shown as the largest.
long MemoryForLog(unsigned long bytes) { return bytes > 0x7FFFFFFFUL ? 0x7FFFFFFFL : (long)bytes; }

// Indexed directly by the system code, so the order of the entries matters. Entry 0 also serves
// every code past the end.
const char* const s_apszOSNames[] = {
    "Unkown",          "Windows v3.1x",   "Windows 95",      "Windows 98",
    "Windows NT v3.x", "Windows NT v4.x", "Windows NT v5.x",
};

// Codes 0 to 5 are those of the start-up log; the processor identification also knows the
// others, which are named the same way instead of being read past the table.
const char* const s_apszCPUNames[] = {
    "Unknown",   "80386",     "80486",     "Pentium",   "Pentium Pro", "Pentium II", "68k",
    "PowerPC",   "AMD K5",    "AMD K6",    "AMD Other", "Cyrix DX",    "Cyrix 686",  "Cyrix GXM",
};

// The build time stamp in the form "Mon Jan 18 17:02:22 1999", from the compiler's date
// and time of this file.
void FormatBuildDate(char* out, size_t size)
{
    // Three letters for each month without separators, so month i starts at offset 3 * i: "Mar" is
    // at 6.
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* date = __DATE__;   // "Mmm dd yyyy"
    const char* time = __TIME__;   // "hh:mm:ss"
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(months + 3 * i, date, 3) == 0)
            month = i + 1;
    // Skips the month and its space. The %d conversion also skips the extra blank that pads a
    // one-digit day.
    int day = 0, year = 0;
    std::sscanf(date + 4, "%d %d", &day, &year);
    // Without a month, t[month - 1] below would read before the table, so the raw date and time
    // are given instead.
    if (month == 0 || day == 0) {
        std::snprintf(out, size, "%s %s", date, time);
        return;
    }
    // Day of the week (Sakamoto's method).
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, which puts the leap day at the year's
    // end. For 18 Jan 1999, y is 1998 and the sum is 1998 + 499 - 19 + 4 + 0 + 18 = 2500; 2500 % 7
    // is 1, "Mon".
    int y = month < 3 ? year - 1 : year;
    int dow = (y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7;
    std::snprintf(out, size, "%s %.3s %2d %s %d", days[dow], date, day, time, year);
}

} // namespace

const char* CxApp::GetOSName(unsigned long code)
{
    // The code is unsigned, so one comparison guards both ends of the table.
    return code < sizeof(s_apszOSNames) / sizeof(s_apszOSNames[0]) ? s_apszOSNames[code] : s_apszOSNames[0];
}

const char* CxApp::GetCPUName(unsigned long code)
{
    return code < sizeof(s_apszCPUNames) / sizeof(s_apszCPUNames[0]) ? s_apszCPUNames[code]
                                                                       : s_apszCPUNames[0];
}

CxApp::CxApp()
    : m_nPrimaryThreadID(0), m_hInstance(nullptr), m_nVerMajor(1), m_nVerMinor(0)
{
    ConstructorInits();
    StartupCode();
}

CxApp::CxApp(const CxString& appName, const CxString& iniName)
    : m_nPrimaryThreadID(0), m_hInstance(nullptr), m_nVerMajor(1), m_nVerMinor(0)
{
    ConstructorInits();
    StartupCode();
    SetAppName(appName);
    // The application's INI file lives in the Windows directory, never in the start one.
    const char* ini = iniName;
    // Without an INI name nothing is opened, and the object still counts as constructed.
    if (ZYL_CHECK(ini != nullptr && ini[0] != '\0')) {
        char dir[256];
        dir[0] = '\0';
        GetSystemDir(dir);
        char path[512];
        // snprintf returns the full length even when it cuts the text, so the test below rejects a
        // path of 256 characters or more rather than opening a shortened one.
        int n = std::snprintf(path, sizeof(path), "%s\\%s", dir, ini);
        if (ZYL_CHECK(n > 0 && n < 256))
            Open(path);
    }
}

CxApp::~CxApp()
{
    if (!ZYL_CHECK(CxObject::IsValidObject(this)))
        return;
    // The members' own destructors run only after this body, too late for the leak check in
    // ShutDownCode. The strings are therefore freed by hand before it.
    Close();
    m_cAppName.Free();
    m_cBuildDate.Free();
    m_cLocalDir.Free();
    m_cStartupDir.Free();
    ShutDownCode();
    // No dead application is handed out.
    if (m_pBaseApp == this)
        m_pBaseApp = nullptr;
    // Compared first, so that the registration of an object constructed later is left alone.
    if (g_pAppOptions == this)
        g_pAppOptions = nullptr;
}

void CxApp::ConstructorInits()
{
    // The object constructed last is the one GetApp returns.
    m_pBaseApp = this;
    g_pAppOptions = this;
    m_nPrimaryThreadID = GetCurrentThreadId();
    char dir[256];
    dir[0] = '\0';
    // If the directory can't be read, the startup path stays empty.
    if (GetCurrentDir(dir) == ERR_NONE)
        m_cStartupDir = dir;
    m_nVerMajor = 1;
    m_nVerMinor = 0;
    char date[64];
    FormatBuildDate(date, sizeof(date));
    m_cBuildDate = date;
    m_hInstance = nullptr;
}

void CxApp::StartupCode()
{
    ZylDebugInit();
    MarkMemBlocks();
}

void CxApp::ShutDownCode()
{
    // The leak check has to come before the debug module is shut down.
    ZYL_VALIDATE_VOID();
    VerifyAllBlocksDeleted();
    ZylDebugShutdown();
}

ERROR_CODE CxApp::HandleCommandLine(const char* commandLine)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // A null pointer must not reach %s, hence the empty string in its place. Version 1, 5 prints
    // as "v1.05".
    ZYL_LOG_INFO("%s v%d.%02d", (const char*)m_cAppName ? (const char*)m_cAppName : "", (int)m_nVerMajor,
                 (int)m_nVerMinor);
    ZYL_LOG_INFO("Build: %s", (const char*)m_cBuildDate ? (const char*)m_cBuildDate : "");
    ZYL_LOG_INFO("DebugMode: %d", 3);
    ZYL_LOG_INFO("CommandLine: %s", commandLine ? commandLine : "");
    return GetErrorCode();
}

ERROR_CODE CxApp::PreInit()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_LOG_INFO("Initializing %s...", (const char*)m_cAppName ? (const char*)m_cAppName : "");
    // The system questions take time (the processor clock is measured): ask them only when
    // their answers are logged.
    if (ZylDebugLevel() >= 4) {
        char name[64];
        // Ends the buffer first, so an empty name is logged if the call writes nothing.
        name[0] = '\0';
        ZylGetComputerName(name);
        ZYL_LOG_INFO("ComputerName: %s", name);
        ZYL_LOG_INFO("OS Version: %s", GetOSName(ZylGetCaps(0)));
        ZYL_LOG_INFO("CPU Version: %s", GetCPUName(ZylGetCaps(1)));
        ZYL_LOG_INFO("CPU Speed: %ld", (long)ZylGetCaps(4));
        ZYL_LOG_INFO("MMX Support: %s", ZylGetCaps(2) ? "Yes" : "No");
        ZYL_LOG_INFO("DirectX Installed: %s", ZylGetCaps(3) ? "Yes" : "No");
        ZYL_LOG_INFO("Free Physical Memory: %ld", MemoryForLog(ZylGetAvailPhysMem()));
    }
    return GetErrorCode();
}

// A hook for derived classes: the base version does no work and reports the error recorded so far.
ERROR_CODE CxApp::Initialize()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

ERROR_CODE CxApp::PostInit()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

// The base version has no loop and returns at once; a derived class supplies the loop.
ERROR_CODE CxApp::RunApp()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_LOG_INFO("CxApp::RunApp - Available Physical Memory: %ld", MemoryForLog(ZylGetAvailPhysMem()));
    return GetErrorCode();
}

ERROR_CODE CxApp::PreShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

ERROR_CODE CxApp::ShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

ERROR_CODE CxApp::PostShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_LOG_INFO("Shutting down %s...", (const char*)m_cAppName ? (const char*)m_cAppName : "");
    ZYL_LOG_INFO("CxApp::PostShutDown - Available Physical Memory: %ld", MemoryForLog(ZylGetAvailPhysMem()));
    return GetErrorCode();
}

// An override that returns 0 makes ZylRunApplication leave before any life-cycle step, shutdown
// steps included.
int CxApp::FirstInstance() { return TRUE; }

void CxApp::SetAppName(const CxString& name)
{
    ZYL_VALIDATE_VOID();
    m_cAppName = name;
}

void CxApp::SetBuildDate(const CxString& date)
{
    ZYL_VALIDATE_VOID();
    m_cBuildDate = date;
}

void CxApp::SetLocalPath(const CxString& path)
{
    ZYL_VALIDATE_VOID();
    m_cLocalDir = path;
}

void CxApp::SetStartupPath(const CxString& path)
{
    ZYL_VALIDATE_VOID();
    m_cStartupDir = path;
}

void CxApp::SetVersion(unsigned char major, unsigned char minor)
{
    ZYL_VALIDATE_VOID();
    m_nVerMajor = major;
    m_nVerMinor = minor;
}

long CxApp::GetVersion(unsigned char& major, unsigned char& minor) const
{
    major = m_nVerMajor;
    minor = m_nVerMinor;
    // The minor number fills the low byte, so versions compare in order: 2, 5 gives 517.
    return (long)m_nVerMajor * 256 + m_nVerMinor;
}

void CxApp::SetInstanceHandle(void* instance)
{
    ZYL_VALIDATE_VOID();
    m_hInstance = instance;
}

int ZylRunApplication(HINSTANCE instance, const char* commandLine)
{
    StackStart();
    CxApp* app = CxApp::GetApp();
    if (!app)
        return -1;
    if (!app->FirstInstance())
        return (int)app->GetErrorCode();

    // Set before the first step, so that overrides can already use the handle.
    app->SetInstanceHandle(instance);
    app->HandleCommandLine(commandLine);
    app->PreInit();

    // A run that ended in an exception, or whose loop was ended by the third reported error,
    // must not report success, even when the application object itself records no error.
    bool caught = false;
    ERROR_CODE ended = ERR_NONE;
    try {
        app->Initialize();
        app->PostInit();
        // An error recorded by any earlier step skips RunApp, but the three shutdown steps still
        // run.
        if (!app->ErrorOccurred()) {
            app->RunApp();
            if (CxError::GetErrorCount() >= ZYL_APP_LOOP_ERROR_LIMIT)
                ended = CxError::GetLastError() != ERR_NONE ? CxError::GetLastError() : ERR_UNKNOWN;
        }
    } catch (...) {
        caught = true;
        ZYL_LOG_INFO("Caught exception...Shutting down!");
    }
    // Each shutdown step has its own try block, so an exception in one doesn't keep the next from
    // running.
    try {
        app->PreShutDown();
    } catch (...) {
        caught = true;
        ZYL_LOG_INFO("Caught exception in PreShutDown!");
    }
    try {
        app->ShutDown();
    } catch (...) {
        caught = true;
        ZYL_LOG_INFO("Caught exception in ShutDown!");
    }
    try {
        app->PostShutDown();
    } catch (...) {
        caught = true;
        ZYL_LOG_INFO("Caught exception in PostShutDown!");
    }
    int code = (int)app->GetErrorCode();
    // The object's own error wins, then a caught exception, then the code kept from the error
    // limit.
    if (code == ERR_NONE)
        code = caught ? ERR_UNKNOWN : ended;
    return code;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    return ZylRunApplication(instance, commandLine);
}
