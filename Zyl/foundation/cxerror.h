// Error codes and error reporting.
#ifndef CXERROR_H
#define CXERROR_H

// The values index the text table behind CxError::GetErrorText, so a new code needs a text at the
// same position. ERR_NONE has to stay 0, because callers test a code as a plain condition.
enum ERROR_CODE {
    ERR_NONE = 0,
    ERR_MEMORY = 1,
    ERR_FOPEN = 2,
    ERR_FCLOSE = 3,
    ERR_FREAD = 4,
    ERR_FWRITE = 5,
    ERR_FSEEK = 6,
    ERR_FDEL = 7,
    ERR_FFIND = 8,
    ERR_FTYPE = 9,
    ERR_PATH = 10,
    ERR_DISK = 11,
    ERR_UNKNOWN = 12,
    ERR_CRC = 13,
    ERR_SPACE = 14,
    ERR_INVARG = 15,
    ERR_ASSERT = 16,
};

// The message lives in a buffer of the reporting call; a handler that wants to keep it must copy
// it.
typedef void (*ZYLERRORHANDLER)(ERROR_CODE code, const char* message);

// Base for objects that remember their own failure. m_errCode keeps the latest reported code until
// ClearError or another report replaces it; a later success does not reset it. The last error, the
// count and the handler are static, so all objects share them.
class CxError {
public:
    enum { NUM_ERROR_TEXTS = 18, MAX_MESSAGE = 512 };

    CxError() : m_errCode(ERR_NONE) {}

    // The format is argument 3 here because the hidden object pointer counts as the first.
    void ReportError(ERROR_CODE code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int ErrorOccurred() const { return m_errCode != ERR_NONE; }
    ERROR_CODE GetErrorCode() const { return m_errCode; }
    void ClearError() { m_errCode = ERR_NONE; }

    static ERROR_CODE GetLastError() { return m_errGlobal; }
    static void SetLastError(ERROR_CODE code) { m_errGlobal = code; }
    static char* GetErrorText(ERROR_CODE code);
    static long GetErrorCount() { return m_nErrorCount; }
    static void SetErrorCount(long count) { m_nErrorCount = count; }
    static void ClearErrorCount() { m_nErrorCount = 0; }
    static void InstallErrorHandler(ZYLERRORHANDLER handler) { m_pErrorFunc = handler; }
    static ZYLERRORHANDLER GetErrorHandler() { return m_pErrorFunc; }

protected:
    ERROR_CODE m_errCode;

private:
    friend void ZylReportError(ERROR_CODE, const char*, ...);
    static ERROR_CODE m_errGlobal;
    static long m_nErrorCount;
    static const char* const m_pszErrorList[NUM_ERROR_TEXTS];
    static ZYLERRORHANDLER m_pErrorFunc;
};

void ZylDefaultErrorHandler(ERROR_CODE code, const char* text);
void ZylReportError(ERROR_CODE code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An object known by a name that could not be copied reports the memory it lacked (never
// an empty name passing for the real one).
void ZylReportNameLost(CxError& owner, const char* name);

#endif
