/*
 * Reads and writes single entries of INI text files, going through the file afresh on each call
 * and keeping nothing in memory between calls. The work is done inside a WindowsDirScope, so
 * relative names resolve in the Windows directory. Reading goes through FindValue, which walks the
 * pieces of a PieceReader to the section and then to the key. Writing copies the pieces into a
 * temporary file, changes one entry on the way and moves the copy over the old file. Both sides
 * recognize sections and entries with BeginsWith and IsKeyLine, so a change to either test affects
 * both.
 */
#include "zylprof.h"
#include "zylcore.h"
#include "cxdbgopt.h"
#include "zylfile.h"
#include "zylfileptr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Changes to the Windows directory for its lifetime.
class WindowsDirScope {
public:
    // The old directory has to be saved before the change. m_bRestore remembers whether that
    // worked, so the destructor never goes to a name that was not filled in.
    WindowsDirScope() : m_bRestore(GetCurrentDir(m_szSaved) == ERR_NONE) { ZylChangeToWindowsDir(); }
    ~WindowsDirScope()
    {
        if (m_bRestore)
            ZylChangeDir(m_szSaved);
    }

private:
    char m_szSaved[ZYL_PATH_MAX];
    bool m_bRestore;
};

// Reads a file in pieces of at most ZYL_PROFILE_LINE - 1 bytes, telling which piece
// starts a line and which one ends it. The file is read in binary: every byte, a zero or
// a Ctrl-Z among them, is part of a piece, so a copy of the pieces is the file unchanged.
class PieceReader {
public:
    explicit PieceReader(FILE* f)
        : m_pFile(f), m_nLength(0), m_bAtStart(true), m_bStart(false), m_bEnd(false)
    {
        m_szPiece[0] = '\0';
    }

    // Loads the next piece, up to and including a line feed, and returns false once no byte is
    // left. A line of 250 bytes with its line feed comes as pieces of 99, 99 and 52 bytes: the
    // first has StartsLine, the last has EndsLine.
    bool Next()
    {
        m_bStart = m_bAtStart;
        m_nLength = 0;
        m_bEnd = false;
        int c;
        while (m_nLength < sizeof(m_szPiece) - 1 && (c = std::getc(m_pFile)) != EOF) {
            m_szPiece[m_nLength++] = (char)c;
            if (c == '\n') {
                m_bEnd = true;
                break;
            }
        }
        m_szPiece[m_nLength] = '\0';
        // m_bAtStart stays as it is at the end of the file, so AtLineStart still tells how the
        // last piece ended.
        if (m_nLength == 0)
            return false;
        m_bAtStart = m_bEnd;
        return true;
    }
    const char* Piece() const { return m_szPiece; }
    size_t Length() const { return m_nLength; }
    bool StartsLine() const { return m_bStart; }
    bool EndsLine() const { return m_bEnd; }
    bool IsEmptyLine() const
    {
        // Without m_bStart, the line feed left over from a line of exactly 99 characters would
        // pass for an empty line and end the section.
        return m_bStart && (std::strcmp(m_szPiece, "\n") == 0 || std::strcmp(m_szPiece, "\r\n") == 0);
    }
    // Whether the last piece read completed its line (true before the first).
    bool AtLineStart() const { return m_bAtStart; }

private:
    FILE* m_pFile;
    char m_szPiece[ZYL_PROFILE_LINE];
    size_t m_nLength;
    bool m_bAtStart;
    bool m_bStart;
    bool m_bEnd;
};

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A line that is the entry of `key`: the key, optional blanks, then '=' or the end.
bool IsKeyLine(const char* line, const char* key)
{
    size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return false;
    const char* p = line + n;
    while (*p == ' ' || *p == '\t')
        ++p;
    // The character after the key keeps "Width" from matching "WidthMax=3". A line that ends right
    // after the key counts too, so that FindValue can report it as an entry without '='.
    return *p == '=' || *p == '\n' || *p == '\r' || *p == '\0' || *p == ';';
}

// The size counts the terminator: 12 characters into a size of 8 give 7 and a zero. A size of 0
// must leave first, because size - 1 would wrap to a huge number.
void CopyBounded(char* out, const char* text, size_t length, unsigned long size)
{
    if (size == 0 || out == text)
        return;
    if (length > size - 1)
        length = size - 1;
    std::memmove(out, text, length);
    out[length] = '\0';
}

// Finds the entry of `key` in `section`: ERR_NONE with `value` (possibly empty) and
// `found` set, ERR_FTYPE for an entry without '='.
ERROR_CODE FindValue(const char* file, const char* section, const char* key, char* value, bool* found)
{
    *found = false;
    value[0] = '\0';
    ZylFilePtr f = ZylOpenFile(file, "rb");
    if (!f)
        return ERR_NONE;
    char header[ZYL_PATH_MAX + 4];
    // The closing bracket belongs to the header, so "[Video]" is not found in "[Video2]".
    std::snprintf(header, sizeof(header), "[%s]", section);
    PieceReader reader(f.get());
    bool inSection = false;
    ERROR_CODE result = ERR_NONE;
    while (reader.Next()) {
        if (!reader.StartsLine())
            continue;
        const char* piece = reader.Piece();
        if (!inSection) {
            inSection = BeginsWith(piece, header);
            continue;
        }
        if (reader.IsEmptyLine())
            break;
        if (!IsKeyLine(piece, key))
            continue;
        const char* equals = std::strchr(piece, '=');
        if (!equals) {
            ZYL_LOG_ERROR("Error in %s, section: %s, entry: %s", file, section, key);
            result = ERR_FTYPE;
            break;
        }
        const char* start = equals + 1;
        // "Width=640;pixels" gives a length of 3 and the value "640". Just the first piece of the
        // line is searched, so a value is cut where its line passes 99 bytes.
        size_t length = std::strcspn(start, ";\r\n");
        CopyBounded(value, start, length, ZYL_PROFILE_LINE);
        *found = true;
        break;
    }
    return result;
}

} // namespace

ERROR_CODE ZylGetProfileString(const char* file, const char* section, const char* key, char* out,
                               const char* def, unsigned long size)
{
    if (!ZYL_CHECK(file && section && key && out && def))
        return ERR_INVARG;
    // With the default stored first, an empty value, a missing key or ERR_FTYPE leaves it in
    // place.
    CopyBounded(out, def, std::strlen(def), size);
    WindowsDirScope dir;
    char value[ZYL_PROFILE_LINE];
    bool found = false;
    ERROR_CODE result = FindValue(file, section, key, value, &found);
    if (found && value[0])
        CopyBounded(out, value, std::strlen(value), size);
    return result;
}

ERROR_CODE ZylGetProfileInt(const char* file, const char* section, const char* key, int* out, int def)
{
    if (!ZYL_CHECK(file && section && key && out))
        return ERR_INVARG;
    *out = def;
    WindowsDirScope dir;
    char value[ZYL_PROFILE_LINE];
    bool found = false;
    ERROR_CODE result = FindValue(file, section, key, value, &found);
    // strtol stops at the first character that is no digit, so "640x480" gives 640. An entry with
    // nothing after its '=' keeps the default.
    if (found && value[0])
        *out = (int)std::strtol(value, nullptr, 10);
    return result;
}

ERROR_CODE ZylWriteProfileString(const char* file, const char* section, const char* key, const char* value)
{
    if (!ZYL_CHECK(file && section && key && value))
        return ERR_INVARG;
    // Declared ahead of the file pointers, the scope outlives them, and the final move still
    // resolves a relative name in the Windows directory.
    WindowsDirScope dir;

    if (!ZylFileExists(file)) {
        ZylFilePtr f = ZylOpenFile(file, "w");
        if (!f)
            return ERR_FOPEN;
        std::fprintf(f.get(), "[%s]\n%s=%s\n", section, key, value);
        // The error flag has to be read while the stream is open. The close is checked as well,
        // since buffered data may fail to reach the disk only then.
        int failed = std::ferror(f.get());
        if (!ZylCloseFile(f) || failed)
            return ERR_FWRITE;
        return ERR_NONE;
    }

    char tempName[ZYL_PATH_MAX];
    ZylGetTempFileName(tempName);
    if (!tempName[0])
        return ERR_FOPEN;
    ZylFilePtr inFile = ZylOpenFile(file, "rb");
    if (!inFile)
        return ERR_FOPEN;
    // Binary: the lines copied keep their bytes; the lines made here end in CR LF.
    ZylFilePtr outFile = ZylOpenFile(tempName, "wb");
    if (!outFile)
        return ERR_FOPEN;
    FILE* in = inFile.get();
    FILE* out = outFile.get();

    char header[ZYL_PATH_MAX + 4];
    std::snprintf(header, sizeof(header), "[%s]", section);
    PieceReader reader(in);
    // The state moves forward only. Replacing an entry goes from IN_SECTION to COPY_REST, by way
    // of SKIP_OLD_ENTRY when the old line is longer than one piece, so later lines with the same
    // key are copied unchanged.
    enum { BEFORE_SECTION, IN_SECTION, SKIP_OLD_ENTRY, COPY_REST } state = BEFORE_SECTION;
    bool written = false;
    while (reader.Next()) {
        const char* piece = reader.Piece();
        if (state == SKIP_OLD_ENTRY) {
            // The rest of the replaced line.
            if (reader.StartsLine())
                state = COPY_REST;
            else
                continue;
        }
        if (state == IN_SECTION && reader.StartsLine()) {
            if (IsKeyLine(piece, key)) {
                std::fprintf(out, "%s=%s\r\n", key, value);
                written = true;
                state = reader.EndsLine() ? COPY_REST : SKIP_OLD_ENTRY;
                continue;
            }
            // The section ends here without the key, so the entry goes in front of the empty line,
            // which is then copied below as usual.
            if (reader.IsEmptyLine()) {
                std::fprintf(out, "%s=%s\r\n", key, value);
                written = true;
                state = COPY_REST;
            }
        }
        std::fwrite(piece, 1, reader.Length(), out);
        // Tested after the copy, so the header line itself is never examined as an entry.
        if (state == BEFORE_SECTION && reader.StartsLine() && BeginsWith(piece, header))
            state = IN_SECTION;
    }
    // Either the section ran to the end of the file or it was not found. An unfinished last line
    // is ended first, or the new text would join it; the blank line before a new header closes the
    // section above.
    if (!written) {
        if (!reader.AtLineStart())
            std::fputs("\r\n", out);
        if (state == BEFORE_SECTION)
            std::fprintf(out, "\r\n[%s]\r\n", section);
        std::fprintf(out, "%s=%s\r\n", key, value);
    }
    // A read error also ends the loop, just like the end of the file, so a copy cut short shows
    // only in the flag of the input.
    int failed = std::ferror(in) || std::ferror(out);
    failed |= !ZylCloseFile(outFile);
    ZylCloseFile(inFile);
    // The old file is replaced in one step, and only by a copy written whole.
    if (failed || !MoveFileExA(tempName, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        std::remove(tempName);
        return ERR_FWRITE;
    }
    return ERR_NONE;
}

ERROR_CODE ZylWriteProfileInt(const char* file, const char* section, const char* key, int value)
{
    if (!ZYL_CHECK(file && section && key))
        return ERR_INVARG;
    // The longest int, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return ZylWriteProfileString(file, section, key, text);
}
