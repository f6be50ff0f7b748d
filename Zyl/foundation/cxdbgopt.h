// CxDebugOptions: the switches of ZYL.INI [DebugOptions] that every diagnostic reads.
#ifndef CXDBGOPT_H
#define CXDBGOPT_H

#include "cxobject.h"

class CxDebugOptions : public CxObject {
public:
    CxDebugOptions();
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
};

#endif
