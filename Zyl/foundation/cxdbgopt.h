// The debug module: CxDebugOptions (the switches of ZYL.INI [DebugOptions] that every
// diagnostic reads), the start-up and shut-down of the debug globals, and CxDebugObject,
// a guard object whose keys reveal memory overwrites.
#ifndef CXDBGOPT_H
#define CXDBGOPT_H

#include "cxobject.h"
#include "cxerror.h"
#include "cxlist.h"
#include "cxoption.h"

// The library's INI file and the debug log, both in the Windows directory.
#define ZYL_INI_NAME "ZYL.INI"
#define ZYL_LOG_NAME "DEBUG.LOG"
#define ZYL_DEBUG_SECTION "DebugOptions"

class CxDebugOptions : public CxOptions {
public:
    // The defaults, without a file.
    CxDebugOptions();
    // Reads the nine keys of [DebugOptions] from `file`; a missing file or key gives the
    // default. Nothing is ever written to the file.
    explicit CxDebugOptions(const char* file);
    virtual ~CxDebugOptions();

    long m_nDebugLevel;     // DebugLevel (4)
    int m_bAbortsOn;        // AbortsOn (1)
    int m_bMessageBoxOn;    // MessageBoxOn (1)
    int m_bRandomOn;        // RandomOn (1)
    int m_bShowIO;          // ShowIO (0)
    int m_bShowMessages;    // MessageSpy (0)
    int m_bUseDebugBreak;   // UseDebugBreak (1)
    int m_bUseLogWindow;    // LogWindow (1)
    int m_bUseLogFile;      // LogFile (1)

private:
    void SetDefaults();
};

// Creates g_pDebugOptions from ZYL.INI and g_pDebugLog on DEBUG.LOG (both in the Windows
// directory) and seeds the random generator. ERR_MEMORY when either could not be created.
ERROR_CODE ZylDebugInit();
// Deletes the log ("Log Session Closed") and then the options; both globals become null.
ERROR_CODE ZylDebugShutdown();
// "<Windows directory>\<name>" with doubled backslashes made single; `out` holds 256
// characters (empty when the path does not fit).
void ZylDebugPath(char* out, const char* name);

class CxDebugObject : public CxObject {
public:
    enum : unsigned long { KEY = 0x01234567UL };

    CxDebugObject();
    virtual ~CxDebugObject();

    // ERR_NONE while all four keys are intact, else ERR_UNKNOWN.
    ERROR_CODE Verify();
    // Verify on every live guard object, newest first; the first failure is returned.
    static ERROR_CODE VerifyObjects();
    static CxLinkedList<CxDebugObject*>* GetObjectList() { return &m_cObjectList; }

    unsigned long m_lKey1;
    unsigned long m_lKey2;
    unsigned long m_lKey3;
    unsigned long m_lKey4;

private:
    static CxLinkedList<CxDebugObject*> m_cObjectList;
};

#endif
