/*
 * Turns an error code and a printf-style message into a log line and a call to one installable
 * handler. The member ReportError and the free ZylReportError both set the shared last error and
 * then pass their argument list to the static Report; the member also stores the code in its
 * object and raises the error count. The handler runs last, so it already finds the last error
 * set.
 */
#include "cxerror.h"
#include "zyldebug.h"
#include "zylmisc.h"

#include <cstdarg>
#include <cstring>
#include <cstdio>

ERROR_CODE CxError::m_errGlobal = ERR_NONE;
long CxError::m_nErrorCount = 0;
ZYLERRORHANDLER CxError::m_pErrorFunc = ZylDefaultErrorHandler;

// The order follows ERROR_CODE: entry 13 is the text of ERR_CRC. Entry 17 has no code.
const char* const CxError::m_pszErrorList[NUM_ERROR_TEXTS] = {
    "No Error",
    "Out of memory",
    "Error opening file",
    "Error closing file",
    "Error reading file",
    "Error writing file",
    "Error seeking file",
    "Error deleting file",
    "Could not find file",
    "Invalid file type",
    "Invalid Path",
    "Disk error",
    "Unknown Error",
    "CRC failure",
    "Not enough disk space",
    "Invalid arguement",
    "Assertion Failure",
    "Future Use #17",
};

// The unsigned cast makes a negative code a huge index, so one comparison covers both ends: -1 and
// 18 both give entry 12. The texts are literals and must not be written to.
char* CxError::GetErrorText(ERROR_CODE code)
{
    // Values outside the table get the text of the unknown error.
    unsigned index = (unsigned)code < NUM_ERROR_TEXTS ? (unsigned)code : (unsigned)ERR_UNKNOWN;
    return const_cast<char*>(m_pszErrorList[index]);
}

// Formats, logs and hands the report to the handler: the part shared by both reporters.
static void Report(ERROR_CODE code, const char* format, va_list ap)
{
    char message[CxError::MAX_MESSAGE];
    message[0] = '\0';
    if (format) {
        int n = std::vsnprintf(message, sizeof(message), format, ap);
        // A result of 512 or more means the text was cut to 511 characters.
        ZYL_ASSERT(n >= 0 && n < (int)sizeof(message));
    }
    ZYL_LOG_FATAL("errCode = %d, %s", (int)code, message);
    ZYLERRORHANDLER handler = CxError::GetErrorHandler();
    if (handler)
        handler(code, message);
}

void CxError::ReportError(ERROR_CODE code, const char* format, ...)
{
    // Stored before the test, so reporting ERR_NONE clears the object's code without logging or
    // counting.
    m_errCode = code;
    if (code == ERR_NONE)
        return;
    SetLastError(code);
    ++m_nErrorCount;
    va_list ap;
    va_start(ap, format);
    Report(code, format, ap);
    va_end(ap);
}

void ZylReportNameLost(CxError& owner, const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return;
    // The added 1 is the terminating null: "abc" needs 4 bytes.
    owner.ReportError(ERR_MEMORY, "Unable to allocate %ld bytes for the name of '%s'", (long)std::strlen(name) + 1,
                      name);
}

void ZylReportError(ERROR_CODE code, const char* format, ...)
{
    if (code == ERR_NONE)
        return;
    CxError::SetLastError(code);
    va_list ap;
    va_start(ap, format);
    Report(code, format, ap);
    va_end(ap);
}

void ZylDefaultErrorHandler(ERROR_CODE code, const char* text)
{
    ZylErrorBox(CxError::GetErrorText(code), text ? text : "");
}
