// CxApp: the base class of every application, and WinMain, which drives it.
//
// A program has exactly one application object, a global of its most derived application
// class. Its construction starts the debug module (ZYL.INI, DEBUG.LOG), marks the memory
// blocks allocated so far and opens the application's INI file in the Windows directory;
// WinMain finds it through CxApp::GetApp and runs the life cycle:
//
//   HandleCommandLine, PreInit, then inside one catch-all Initialize, PostInit and, when
//   the application records no error, RunApp; then PreShutDown, ShutDown and PostShutDown,
//   each inside a catch-all of its own.
//
// The exit code is the application's error code; a run that ended in an exception caught
// here never exits with 0.
//
// The application object must be the first global constructed and the last destroyed, so
// that the debug log outlives every other global and the leak report sees them all freed.
// Declare it with ZYL_APP_INIT_PRIORITY, which holds across translation units whatever the
// link order:
//
//   MyApp theApp ZYL_APP_INIT_PRIORITY (description);
#ifndef CXAPP_H
#define CXAPP_H

#include "zylcore.h"
#include "cxoption.h"
#include "cxstring.h"

#define ZYL_APP_INIT_PRIORITY __attribute__((init_priority(101)))

// The count of reported errors that ends the application's loop, and every modal loop in it.
enum : long { ZYL_APP_LOOP_ERROR_LIMIT = 3 };

class CxApp : public CxOptions {
public:
    static CxApp* m_pBaseApp;

    CxApp();
    CxApp(const CxString& appName, const CxString& iniName);
    virtual ~CxApp();

    // --- virtual operations, in slot order ---
    virtual ERROR_CODE HandleCommandLine(const char* commandLine);
    virtual ERROR_CODE PreInit();
    virtual ERROR_CODE Initialize();
    virtual ERROR_CODE PostInit();
    virtual ERROR_CODE RunApp();
    virtual ERROR_CODE PreShutDown();
    virtual ERROR_CODE ShutDown();
    virtual ERROR_CODE PostShutDown();
    virtual int FirstInstance();

    // --- accessors ---
    void SetAppName(const CxString& name);
    const CxString& GetAppName() const { return m_cAppName; }
    void SetBuildDate(const CxString& date);
    const CxString& GetBuildDate() const { return m_cBuildDate; }
    void SetLocalPath(const CxString& path);
    const CxString& GetLocalPath() const { return m_cLocalDir; }
    void SetStartupPath(const CxString& path);
    const CxString& GetStartupPath() const { return m_cStartupDir; }
    void SetVersion(unsigned char major, unsigned char minor);
    // Fills both bytes; returns major * 256 + minor.
    long GetVersion(unsigned char& major, unsigned char& minor) const;
    unsigned long GetPrimaryThreadID() const { return m_nPrimaryThreadID; }
    void SetInstanceHandle(void* instance);
    void* GetInstanceHandle() const { return m_hInstance; }

    static CxApp* GetApp() { return m_pBaseApp; }

    // The names the start-up log prints for the operating-system and processor codes.
    static const char* GetOSName(unsigned long code);
    static const char* GetCPUName(unsigned long code);

private:
    void ConstructorInits();
    void StartupCode();
    void ShutDownCode();

    CxString m_cAppName;
    CxString m_cBuildDate;
    CxString m_cLocalDir;
    CxString m_cStartupDir;
    unsigned long m_nPrimaryThreadID;
    void* m_hInstance;
    unsigned char m_nVerMajor;
    unsigned char m_nVerMinor;

    CxApp(const CxApp&) = delete;
    CxApp& operator=(const CxApp&) = delete;
};

// The life cycle as the program's entry point runs it (WinMain calls it with its own
// arguments); tests may drive it directly.
int ZylRunApplication(HINSTANCE instance, const char* commandLine);

#endif
