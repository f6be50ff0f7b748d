/*
 * Holds a settings file in memory as a list of its text lines, where a "[section]" line is
 * followed by its "key=value" lines. Loading splits the file into that list, reads and writes of
 * settings search and edit the list, and Commit writes all of it back. Two flags steer the
 * writing: m_bDirty says that there are changes, and m_bKeepFile forbids replacing a file that
 * could not be taken in completely. Two cursors serve the enumeration of sections and entries;
 * they point into the list, so removing an entry resets them.
 */
#include "cxoption.h"
#include "zylcore.h"
#include "cxdbgopt.h"
#include "cxfile.h"
#include "zylfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

CxOptions* g_pAppOptions = nullptr;

namespace {

// Gives "" for a missing node or a null string, so callers can look at the first character without
// a test.
const char* LineText(CxListNode<CxString>* node)
{
    const char* text = node ? (const char*)*node->GetDataPtr() : nullptr;
    return text ? text : "";
}

bool IsHeader(CxListNode<CxString>* node) { return LineText(node)[0] == '['; }

bool IsComment(CxListNode<CxString>* node) { return LineText(node)[0] == ';'; }

// Whether `c`, the character after a key at the start of a line, ends the key there: '=',
// a blank or tab, ';' or the end of the line. Anything else ('_', '.', a letter or digit)
// continues the name, so the line belongs to a longer key.
bool EndsKey(char c) { return c == '=' || c == ' ' || c == '\t' || c == ';' || c == '\0'; }

// Copies at most size - 1 characters of `text` into `out`, always terminated.
void CopyBounded(char* out, const char* text, unsigned long size)
{
    // A size of 0 must leave here, as size - 1 would wrap to a huge unsigned value.
    if (size == 0 || out == text)
        return;
    size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memmove(out, text, n);
    out[n] = '\0';
}

// A line as a list element; false when it could not be stored whole.
bool MakeLine(CxString& line, const char* text, size_t length)
{
    if (length > (size_t)CxString::MAX_LENGTH)
        return false;
    // The length is compared afterwards because that is how a copy that failed shows itself.
    line.Copy(text);
    return (size_t)line.GetLength() == length;
}

} // namespace

CxOptions::CxOptions() : m_pCurSection(nullptr), m_pCurVar(nullptr), m_bDirty(0), m_bKeepFile(0)
{
    m_szFileName[0] = '\0';
}

// The default constructor runs first, because Open calls Close, which already reads the flags and
// the file name.
CxOptions::CxOptions(const char* file) : CxOptions()
{
    if (file)
        Open(file);
}

CxOptions::~CxOptions()
{
    Close();
}

ERROR_CODE CxOptions::Open(const char* file)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(file != nullptr && file[0] != '\0' && std::strlen(file) < MAX_FILENAME))
        return ERR_INVARG;
    // Pending changes belong to the old file, so they are written before its name is replaced.
    Close();
    std::strcpy(m_szFileName, file);
    m_bKeepFile = 0;
    return LoadOptionFile();
}

ERROR_CODE CxOptions::LoadOptionFile()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    Close();
    ZYL_ASSERT(m_cOptionList.GetCount() == 0);
    // The name is kept when the file is missing, so settings written later can still create it
    // through Commit.
    if (!m_szFileName[0] || !ZylFileExists(m_szFileName))
        return ERR_FFIND;

    CxFile file;
    file.Open(m_szFileName, CXF_BINARY | CXF_READONLY);
    if (file.ErrorOccurred()) {
        // What the file holds is unknown from here on, so Commit must not replace it. Open and
        // Create clear the flag.
        m_bKeepFile = 1;
        return file.GetErrorCode();
    }
    long long size = file.GetSize64();
    // The limit keeps the size within a 32-bit long for the cast passed to Read, with room for the
    // two bytes added below.
    if (size < 0 || size > 0x7FFFFFF0LL) {
        m_bKeepFile = 1;
        ZYL_LOG_ERROR("Option file %s is too large", m_szFileName);
        return ERR_MEMORY;
    }
    ZylScratch<char> owner((size_t)size + 2, __FILE__, __LINE__);
    char* block = owner.Get();
    if (!block) {
        m_bKeepFile = 1;
        return ERR_MEMORY;
    }
    if (size > 0)
        file.Read(block, (long)size);
    file.Close();
    if (file.ErrorOccurred()) {
        m_bKeepFile = 1;
        return file.GetErrorCode();
    }
    // The added newline ends a last line that has none. For the 8 bytes "a=1\r\nb=2" it lands at
    // block[8] and end is block + 9, so the scan for a line end stops there at the latest.
    block[size] = '\n';
    block[size + 1] = '\0';

    ERROR_CODE result = ERR_NONE;
    long unreadable = 0;
    char* end = block + size + 1;
    char* p = block;
    CxString line;
    while (p < end) {
        char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        // CR and LF each end a line, so the pair leaves an empty piece between them, which is
        // skipped. Blank lines are skipped the same way and are therefore absent after a Commit.
        if (q > p) {
            char keep = *q;
            *q = '\0';
            // Lines beyond the list's capacity, a line too long for a string and a line
            // with a zero byte (it would be cut short) cannot be held: they are left out,
            // and the file is then never written over, so they stay in it.
            if (m_cOptionList.GetCount() >= CxLinkedList<CxString>::MAX_ITEMS ||
                q - p > (ptrdiff_t)CxString::MAX_LENGTH || std::memchr(p, 0, (size_t)(q - p))) {
                ++unreadable;
            } else if (!MakeLine(line, p, (size_t)(q - p)) || !m_cOptionList.AddToTail(line) ||
                       m_cOptionList.GetTail()->GetDataPtr()->GetLength() != line.GetLength()) {
                result = ERR_MEMORY;    // a line left out would be lost on the next Commit
                break;
            }
            *q = keep;
        }
        p = q + 1;
    }
    owner.Reset();
    if (result != ERR_NONE) {
        // Memory ran out: nothing of it is taken, and the file is kept as it is.
        ZYL_LOG_ERROR("Error in %s: the file cannot be held in memory", m_szFileName);
        m_cOptionList.RemoveAll();
        m_bKeepFile = 1;
    } else if (unreadable) {
        ZYL_LOG_WARNING("%s: %ld lines cannot be read and are left out; the file will not be written",
                        m_szFileName, unreadable);
        m_bKeepFile = 1;
        // The lines that could be read stay in the list and can be queried in spite of this error
        // code.
        result = ERR_FTYPE;
    }
    m_pCurSection = nullptr;
    m_pCurVar = nullptr;
    return result;
}

// Deletes a file of that name and takes the name over. No new file is made at this point; a Commit
// after a change writes it.
ERROR_CODE CxOptions::Create(const char* file)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(file != nullptr && file[0] != '\0' && std::strlen(file) < MAX_FILENAME))
        return ERR_INVARG;
    Release();
    ZylDeleteFile(file);
    std::strcpy(m_szFileName, file);
    m_bKeepFile = 0;
    return m_errCode;
}

// The order matters: DeleteAll empties the list and sets m_bDirty. Commit has to come before it to
// save the real contents, and the flag has to be cleared after it, or the next Commit would write
// an empty list over the file. The result of Commit is not passed on, so a caller that needs it
// calls Commit first.
void CxOptions::Close()
{
    ZYL_VALIDATE_VOID();
    Commit();
    DeleteAll();
    m_bDirty = 0;
}

ERROR_CODE CxOptions::Commit()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bDirty)
        return ERR_NONE;
    if (m_bKeepFile || !m_szFileName[0])
        return ERR_FOPEN;
    // A file there that may not be written is refused before anything is made beside it.
    if (ZylFileExists(m_szFileName)) {
        // Opening for update tests the write permission without changing the contents.
        FILE* old = std::fopen(m_szFileName, "r+b");
        if (!old)
            return ERR_FOPEN;
        std::fclose(old);
    }
    // The text goes to a new file beside the old one, which it replaces only when written
    // whole: a full disk leaves the old file as it was. Each line ends in CR LF, as a line
    // written in text mode does.
    ZylStagedFile file(m_szFileName);
    if (!file.Open())
        return ERR_FOPEN;
    bool ok = true;
    for (CxListNode<CxString>* node = m_cOptionList.GetHead(); ok && node; node = node->GetNext()) {
        const char* text = LineText(node);
        ok = file.Write(text, (unsigned long)std::strlen(text)) && file.Write("\r\n", 2);
    }
    // On failure m_bDirty stays set, so a later Commit tries again.
    if (!ok || !file.Commit())
        return ERR_FWRITE;
    m_bDirty = 0;
    return ERR_NONE;
}

ERROR_CODE CxOptions::ReadSetting(const char* section, const char* key, char* out, const char* def,
                                  unsigned long size)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(section != nullptr && key != nullptr && out != nullptr && def != nullptr))
        return ERR_INVARG;
    // The default goes in first, so the returns below leave usable text in out even when the entry
    // is missing or malformed.
    CopyBounded(out, def, size);
    CxListNode<CxString>* node = FindOption(section, key);
    if (!node)
        return ERR_NONE;

    char work[WORK_SIZE];
    // Works on a copy, because the parsing cuts the text with a terminator and the stored line
    // must stay whole.
    CopyBounded(work, LineText(node), sizeof(work));
    // A semicolon starts a comment even inside a value: "color=red;old" reads as "red". If it
    // stands before the '=', the line counts as malformed.
    char* semicolon = std::strchr(work, ';');
    if (semicolon)
        *semicolon = '\0';
    char* equals = std::strchr(work, '=');
    if (!equals) {
        ZYL_LOG_ERROR("Error in %s, section: %s, entry: %s", m_szFileName, section, key);
        return ERR_FTYPE;
    }
    // The value is all that follows the first '=', blanks included, so "path=a=b" gives "a=b". An
    // empty value keeps the default.
    if (equals[1])
        CopyBounded(out, equals + 1, size);
    return ERR_NONE;
}

// Passes the default through the text form as a decimal string, so one conversion serves both
// cases. strtol stops at the first character that does not fit: "12abc" gives 12, and "abc" gives
// 0 rather than the default.
ERROR_CODE CxOptions::ReadSetting(const char* section, const char* key, long* out, long def)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(section != nullptr && key != nullptr && out != nullptr))
        return ERR_INVARG;
    char defText[NUMBER_SIZE];
    char text[NUMBER_SIZE];
    std::snprintf(defText, sizeof(defText), "%ld", def);
    ERROR_CODE result = ReadSetting(section, key, text, defText, sizeof(text));
    *out = std::strtol(text, nullptr, 10);
    return result;
}

ERROR_CODE CxOptions::WriteSetting(const char* section, const char* key, const char* value)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(section != nullptr && key != nullptr && value != nullptr))
        return ERR_INVARG;
    // The section limit lets "[section]" fit into MAX_SECTION + 2 bytes: at most MAX_SECTION - 1
    // characters, two brackets and the terminator.
    if (!ZYL_CHECK(std::strlen(section) < MAX_SECTION && key[0] != '\0'))
        return ERR_INVARG;
    char line[WORK_SIZE];
    int n = std::snprintf(line, sizeof(line), "%s=%s", key, value);
    if (!ZYL_CHECK(n >= 0 && n < MAX_ENTRY))
        return ERR_INVARG;
    // Set before the list is touched, since a failure further down can still leave a change
    // behind, such as a new header without its entry.
    m_bDirty = 1;

    CxListNode<CxString>* node = FindOption(section, key);
    if (node) {
        CxString* text = node->GetDataPtr();
        // Replaces the whole line, including a comment that followed the old value.
        text->Copy(line);
        return text->GetLength() == n ? ERR_NONE : ERR_MEMORY;
    }
    // The entry is built before the header is added, so running out of memory here leaves no empty
    // section.
    CxString entry;
    if (!MakeLine(entry, line, (size_t)n))
        return ERR_MEMORY;
    CxListNode<CxString>* header = FindSection(section);
    if (!header) {
        char head[MAX_SECTION + 2];
        int h = std::snprintf(head, sizeof(head), "[%s]", section);
        CxString headLine;
        // Both the header and the entry need room: with 65534 lines held, 65536 would exceed the
        // limit of 65535, and nothing is added.
        if (m_cOptionList.GetCount() + 2 > CxLinkedList<CxString>::MAX_ITEMS ||
            !MakeLine(headLine, head, (size_t)h))
            return ERR_MEMORY;
        long before = m_cOptionList.GetCount();
        m_cOptionList.AddToTail(headLine);
        if (m_cOptionList.GetCount() != before + 1)
            return ERR_MEMORY;
        header = m_cOptionList.GetTail();
        // The node can be linked although the string copy inside it came out short, so the length
        // is checked as well as the count.
        if (header->GetDataPtr()->GetLength() != h) {
            m_cOptionList.Remove(header);   // the copy into the list failed
            return ERR_MEMORY;
        }
    }
    // Needed for a section that already exists, where the room was not tested above. It returns an
    // error before InsertAfter would assert on a full list.
    if (m_cOptionList.GetCount() >= CxLinkedList<CxString>::MAX_ITEMS)
        return ERR_MEMORY;
    long before = m_cOptionList.GetCount();
    // New entries go directly below the header, so the latest one stands first: writing a and then
    // b gives "[s]", "b=...", "a=...".
    m_cOptionList.InsertAfter(header, entry);
    if (m_cOptionList.GetCount() != before + 1)
        return ERR_MEMORY;
    CxListNode<CxString>* added = header->GetNext();
    if (!added || added->GetDataPtr()->GetLength() != n) {
        if (added)
            m_cOptionList.Remove(added);    // the copy into the list failed
        return ERR_MEMORY;
    }
    return ERR_NONE;
}

ERROR_CODE CxOptions::WriteSetting(const char* section, const char* key, long value)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(section != nullptr && key != nullptr))
        return ERR_INVARG;
    char text[NUMBER_SIZE];
    std::snprintf(text, sizeof(text), "%ld", value);
    return WriteSetting(section, key, text);
}

// Both cursors are reset because either might point at the deleted node; an enumeration has to
// start again with GetFirstSection. The list counts as changed even when no such entry was found.
ERROR_CODE CxOptions::DeleteSetting(const char* section, const char* key)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxListNode<CxString>* node = FindOption(section, key);
    if (node)
        m_cOptionList.Remove(node);
    m_pCurSection = nullptr;
    m_pCurVar = nullptr;
    m_bDirty = 1;
    return m_errCode;
}

// Marks the list as changed, so a Commit straight after it writes a file without lines. Close
// avoids that by clearing the flag.
ERROR_CODE CxOptions::DeleteAll()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_cOptionList.RemoveAll();
    m_pCurSection = nullptr;
    m_pCurVar = nullptr;
    m_bDirty = 1;
    return m_errCode;
}

// Compares the name together with both brackets, ignoring letter case, so "Net" does not match
// "[Network]", while text after the closing bracket is allowed. With duplicate sections the first
// one is used.
CxListNode<CxString>* CxOptions::FindSection(const char* section)
{
    ZYL_VALIDATE_RET(nullptr);
    if (!ZYL_CHECK(section != nullptr && std::strlen(section) < MAX_SECTION))
        return nullptr;
    char head[MAX_SECTION + 2];
    int n = std::snprintf(head, sizeof(head), "[%s]", section);
    for (CxListNode<CxString>* node = m_cOptionList.GetHead(); node; node = node->GetNext()) {
        if (_strnicmp(LineText(node), head, (size_t)n) == 0)
            return node;
    }
    return nullptr;
}

// Searches from the header to the next header. The key must start the line and end there as
// EndsKey demands: "Size" does not match "SizeMax=3", because 'M' follows. Reading text[n] stays
// inside the string, as n characters have matched before it.
CxListNode<CxString>* CxOptions::FindOption(const char* section, const char* key)
{
    ZYL_VALIDATE_RET(nullptr);
    if (!ZYL_CHECK(section != nullptr && key != nullptr && key[0] != '\0'))
        return nullptr;
    CxListNode<CxString>* header = FindSection(section);
    if (!header)
        return nullptr;
    size_t n = std::strlen(key);
    for (CxListNode<CxString>* node = header->GetNext(); node && !IsHeader(node); node = node->GetNext()) {
        const char* text = LineText(node);
        if (_strnicmp(text, key, n) == 0 && EndsKey(text[n]))
            return node;
    }
    return nullptr;
}

// Leaves the cursor on the first header, which the other enumeration calls start from. The name
// comes back with its brackets.
int CxOptions::GetFirstSection(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    for (m_pCurSection = m_cOptionList.GetHead(); m_pCurSection; m_pCurSection = m_pCurSection->GetNext()) {
        // Also assigned for lines passed on the way, so out means something only when 1 is
        // returned.
        out = LineText(m_pCurSection);
        if (IsHeader(m_pCurSection))
            return 1;
    }
    return 0;
}

int CxOptions::GetNextSection(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pCurSection)
        return 0;
    for (m_pCurSection = m_pCurSection->GetNext(); m_pCurSection; m_pCurSection = m_pCurSection->GetNext()) {
        out = LineText(m_pCurSection);
        if (IsHeader(m_pCurSection))
            return 1;
    }
    return 0;
}

// Running past the first header sets the cursor to null, after which GetNextSection also returns 0
// until GetFirstSection is called again.
int CxOptions::GetPrevSection(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pCurSection)
        return 0;
    for (m_pCurSection = m_pCurSection->GetPrev(); m_pCurSection; m_pCurSection = m_pCurSection->GetPrev()) {
        out = LineText(m_pCurSection);
        if (IsHeader(m_pCurSection))
            return 1;
    }
    return 0;
}

// Starts on the header of the current section and lets GetNextVar step off it, so a section must
// have been selected before.
int CxOptions::GetFirstVar(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    m_pCurVar = m_pCurSection;
    if (!m_pCurVar)
        return 0;
    return GetNextVar(out);
}

// Returns whole "key=value" lines and skips comment lines. At the next header it returns 0 but
// leaves the cursor there, so callers must stop at the first 0; another call would go on into the
// following section.
int CxOptions::GetNextVar(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pCurVar)
        return 0;
    do
        m_pCurVar = m_pCurVar->GetNext();
    while (m_pCurVar && IsComment(m_pCurVar));
    if (!m_pCurVar)
        return 0;
    out = LineText(m_pCurVar);
    return IsHeader(m_pCurVar) ? 0 : 1;
}

// Walking back ends with 0 on the section's own header, from which GetNextVar gives the first
// entry again.
int CxOptions::GetPrevVar(CxString& out)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pCurVar)
        return 0;
    do
        m_pCurVar = m_pCurVar->GetPrev();
    while (m_pCurVar && IsComment(m_pCurVar));
    if (!m_pCurVar)
        return 0;
    out = LineText(m_pCurVar);
    return IsHeader(m_pCurVar) ? 0 : 1;
}

int CxOptions::ReadLine(FILE* file, char* buffer, long size)
{
    ZYL_VALIDATE_RET(0);
    if (!ZYL_CHECK(file != nullptr && buffer != nullptr) || size < 1)
        return 0;
    // fgets takes an int, so a larger long is clamped. It stores at most size - 1 characters, and
    // a longer line arrives in pieces over several calls.
    if (!std::fgets(buffer, size > 0x7FFFFFFFL ? 0x7FFFFFFF : (int)size, file))
        return 0;
    for (char* p = buffer; *p; ++p)
        if (*p == '\n')
            *p = '\0';
    return 1;
}
