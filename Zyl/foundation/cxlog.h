// CxLog: the debug log. One line per message with a type prefix, written to the log file
// (opened, appended to and closed for every message) and to the debugger's output.
#ifndef CXLOG_H
#define CXLOG_H

#include "cxobject.h"

// Message types (also the option bits that enable them) and the other option bits.
enum : unsigned long {
    ZYL_MSG_FATAL = 0x10000,
    ZYL_MSG_ERROR = 0x20000,
    ZYL_MSG_WARNING = 0x40000,
    ZYL_MSG_INFO = 0x80000,
    ZYL_LOG_FILELINE = 0x100000,   // append " in %s(%d)" to non-Info messages naming a file
    ZYL_LOG_WINDOW = 0x200000,     // copy every line to the debugger's output
    ZYL_LOG_FILE = 0x400000,       // append every line to the log file
    ZYL_LOG_ALLTYPES = 0x1F0000,
};

class CxLog : public CxObject {
public:
    enum { MAX_FILENAME = 256, MAX_LINE = 400 };

    CxLog(const char* file, unsigned long options);
    virtual ~CxLog();

    void SetLogFile(const char* file);
    void GetLogFile(char* out);
    void SetLogOptions(unsigned long options) { m_lOptions = options; }
    unsigned long GetLogOptions() { return m_lOptions; }
    void WriteMessage(unsigned long type, const char* message, unsigned short user, const char* file,
                      long line);

private:
    long GetTypeIndex(unsigned long type);

    char m_szFileName[MAX_FILENAME];
    unsigned long m_lOptions;
};

#endif
