/*
 * Formats debug messages as single prefixed lines and sends them to a file, to the debugger's
 * output or to both, as the option bits say. The notes about opening and closing the log take the
 * same path as ordinary messages, through WriteMessage, which filters by type and does the
 * writing. A flag shared by all logs drops a message that arrives while another one is being
 * written.
 */
#include "cxlog.h"
#include "zyldebug.h"
#include "zylwin.h"

#include <cstdio>
#include <cstring>
#include <ctime>

static const char* const s_apszPrefix[4] = {"Fatal Error: ", "Error: ", "Warning: ", "Info: "};
static int s_bWriting = 0;

// The options are in place before SetLogFile runs, because its opening message is already filtered
// by them.
CxLog::CxLog(const char* file, unsigned long options) : m_lOptions(options)
{
    m_szFileName[0] = '\0';
    if (file)
        SetLogFile(file);
}

CxLog::~CxLog()
{
    WriteMessage(ZYL_MSG_INFO, "Log Session Closed", 0, nullptr, 0);
}

void CxLog::SetLogFile(const char* file)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(file != nullptr && file[0] != '\0' && std::strlen(file) < MAX_FILENAME))
        return;
    std::strcpy(m_szFileName, file);

    time_t now = std::time(nullptr);
    struct tm lt;
    struct tm* t = localtime(&now);
    if (t)
        lt = *t;
    else
        std::memset(&lt, 0, sizeof(lt));
    char timeText[16], dateText[16];
    std::snprintf(timeText, sizeof(timeText), "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::snprintf(dateText, sizeof(dateText), "%02d/%02d/%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year % 100);
    char text[64];
    std::snprintf(text, sizeof(text), "Log Session Opened at %s on %s", timeText, dateText);
    WriteMessage(ZYL_MSG_INFO, text, 0, nullptr, 0);
}

void CxLog::GetLogFile(char* out)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(out != nullptr))
        return;
    std::strcpy(out, m_szFileName);
}

// Counts how far the type bit lies above bit 16: 0x40000 >> 16 is 4, two shifts bring it to 1, so
// the index is 2, the Warning prefix. The order of s_apszPrefix must therefore follow the order of
// the type bits.
long CxLog::GetTypeIndex(unsigned long type)
{
    ZYL_ASSERT(type == ZYL_MSG_FATAL || type == ZYL_MSG_ERROR || type == ZYL_MSG_WARNING ||
               type == ZYL_MSG_INFO);
    long index = 0;
    for (unsigned long t = type >> 16; t > 1; t >>= 1)
        ++index;
    return index < 4 ? index : 3;
}

void CxLog::WriteMessage(unsigned long type, const char* message, unsigned short user, const char* file,
                         long line)
{
    if (s_bWriting)
        return;
    s_bWriting = 1;
    if (ZYL_CHECK(CxObject::IsValidObject(this)) &&
        ZYL_CHECK(type == ZYL_MSG_FATAL || type == ZYL_MSG_ERROR || type == ZYL_MSG_WARNING ||
                  type == ZYL_MSG_INFO) &&
        ZYL_CHECK(message != nullptr) && (m_lOptions & type)) {
        char text[MAX_LINE + 256];
        int n = std::snprintf(text, sizeof(text), "%s%s", s_apszPrefix[GetTypeIndex(type)], message);
        // snprintf returns the length the whole text needed, so n is tested against the buffer
        // before text + n is used for appending.
        if (type != ZYL_MSG_INFO && (m_lOptions & ZYL_LOG_FILELINE) && file && n >= 0 &&
            n < (int)sizeof(text))
            n += std::snprintf(text + n, sizeof(text) - n, " in %s(%d)", file, (int)line);
        ZYL_ASSERT(n >= 0 && n < MAX_LINE);
        // A line of MAX_LINE or more characters is cut to fit the line buffer.
        text[MAX_LINE - 1] = '\0';
        if ((m_lOptions & ZYL_LOG_FILE) && m_szFileName[0]) {
            FILE* f = std::fopen(m_szFileName, "a");
            if (f) {
                // The newline comes first, so the last line of the file stays open until the next
                // message.
                std::fprintf(f, "\n%s", text);
                std::fclose(f);
            }
        }
        if (m_lOptions & ZYL_LOG_WINDOW) {
            OutputDebugStringA(text);
            OutputDebugStringA("\n");
        }
    }
    s_bWriting = 0;
}
