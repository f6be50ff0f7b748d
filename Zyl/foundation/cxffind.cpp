// CxFindFile: directory listings matched against a pattern, into a sorted tree.
#include "cxffind.h"

#include <cstring>

#include "zylstr.h"

namespace {

// Translates bit by bit because the ZYL_FA_ values differ from the system's: a hidden directory
// becomes 0x02 | 0x08 = 0x0A. System bits without a counterpart are dropped, so a file that is
// merely "normal" gives 0 and shares no bit with a mask.
unsigned long MapAttributes(DWORD a)
{
    unsigned long bits = 0;
    if (a & FILE_ATTRIBUTE_READONLY)
        bits |= ZYL_FA_READONLY;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        bits |= ZYL_FA_DIRECTORY;
    if (a & FILE_ATTRIBUTE_SYSTEM)
        bits |= ZYL_FA_SYSTEM;
    if (a & FILE_ATTRIBUTE_HIDDEN)
        bits |= ZYL_FA_HIDDEN;
    if (a & FILE_ATTRIBUTE_ARCHIVE)
        bits |= ZYL_FA_ARCHIVE;
    if (a & FILE_ATTRIBUTE_COMPRESSED)
        bits |= ZYL_FA_COMPRESSED;
    return bits;
}

// Lists every entry of `dir` ("" for the current directory): each name but "." goes to `fn`.
template <class Fn>
void ListDirectory(const CxString& dir, Fn fn)
{
    // The pattern is appended directly, so `dir` must be empty or end in a backslash. The caller's
    // own pattern is not used here: subdirectories have to be seen even when their names do not
    // match it.
    CxString all = dir + "*.*";
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((const char*)all, &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    // The first entry is already in `found` when the loop starts, hence the test at the end;
    // `continue` still goes through that test and so moves on.
    do {
        if (std::strcmp(found.cFileName, ".") == 0)
            continue;
        // A false answer from `fn` ends the listing early, and the handle is still closed below.
        if (!fn(found))
            break;
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CxFileEntry

CxFileEntry::CxFileEntry() : CxObject(), m_lAttributes(0), m_lSize(0)
{
    // An entry whose file time cannot be converted keeps this all-zero time.
    std::memset(&m_stDateTime, 0, sizeof(m_stDateTime));
}

CxFileEntry::CxFileEntry(const CxFileEntry& other)
    : CxObject(other), m_stDateTime(other.m_stDateTime), m_cName(other.m_cName), m_cPath(other.m_cPath),
      m_lAttributes(other.m_lAttributes), m_lSize(other.m_lSize)
{
}

CxFileEntry& CxFileEntry::operator=(const CxFileEntry& other)
{
    if (&other != this) {
        m_stDateTime = other.m_stDateTime;
        m_cName = other.m_cName;
        m_cPath = other.m_cPath;
        m_lAttributes = other.m_lAttributes;
        m_lSize = other.m_lSize;
    }
    return *this;
}

CxFileEntry::~CxFileEntry() {}

void CxFileEntry::SetDateTime(const SYSTEMTIME& time)
{
    static_assert(sizeof(ST_DATETIME) == sizeof(SYSTEMTIME), "ST_DATETIME mirrors SYSTEMTIME");
    // The fields are copied as raw bytes, so ST_DATETIME must keep the field order of SYSTEMTIME;
    // the assertion compares just the sizes.
    std::memcpy(&m_stDateTime, &time, sizeof(m_stDateTime));
}

// ---------------------------------------------------------------------------------------
// CxFindFile

CxFindFile::CxFindFile() : CxObject(), CxError(), m_lMask(0), m_bRecursive(0)
{
    m_cIterator.Attach(&m_cTree);
}

CxFindFile::CxFindFile(const CxString& pattern, unsigned long mask, int bRecursive)
    : CxObject(), CxError(), m_lMask(0), m_bRecursive(0)
{
    m_cIterator.Attach(&m_cTree);
    FindFiles(pattern, mask, bRecursive);
}

CxFindFile::~CxFindFile()
{
    // The iterator goes first so that it is not left on an entry that the next line removes.
    m_cIterator.Reset();
    m_cTree.RemoveAll();
}

ERROR_CODE CxFindFile::FindFiles(const CxString& pattern, unsigned long mask, int bRecursive)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_cSpec = pattern;
    m_lMask = mask;
    m_bRecursive = bRecursive;
    // Detached while the tree is emptied, so the iterator keeps no position among removed entries;
    // it is attached again before the scan fills the tree.
    m_cIterator.Attach(nullptr);
    m_cTree.RemoveAll();
    m_cIterator.Attach(&m_cTree);
    ScanDirectory(pattern, mask, bRecursive);
    // The code is not cleared at the start of a search, so an error held from before is returned
    // here too. Call ClearError before using the object again.
    return m_errCode;
}

ERROR_CODE CxFindFile::FindFiles(const CxString& base, const CxString& pattern, unsigned long mask, int bRecursive)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_cSpec = pattern;
    m_lMask = mask;
    m_bRecursive = bRecursive;
    m_cIterator.Attach(nullptr);
    m_cTree.RemoveAll();
    m_cIterator.Attach(&m_cTree);
    ScanDirectoryEx(base, pattern, mask, bRecursive);
    return m_errCode;
}

// The qualified name is both the entry's name and its key in the tree: `dir` "src\" and file
// "a.cpp" give the name "src\a.cpp" and the path "a.cpp".
void CxFindFile::AddEntry(const CxString& dir, const WIN32_FIND_DATAA& found, unsigned long attributes)
{
    CxFileEntry entry;
    // An empty result is taken as a failed allocation and is tested before the insertion below.
    CxString name = dir + found.cFileName;
    entry.SetName(name);
    entry.SetPath(CxString(found.cFileName));
    entry.SetAttributes(attributes);
    entry.SetSize((unsigned long)found.nFileSizeLow);
    SYSTEMTIME st;
    // The time is in UTC, as the file system keeps it, not in local time.
    if (FileTimeToSystemTime(&found.ftLastWriteTime, &st))
        entry.SetDateTime(st);
    // A file left out for lack of memory makes the search fail: a caller must not take
    // the list for every file there is.
    if (name.GetLength() == 0 || !m_cTree.Insert(name, entry))
        ReportError(ERR_MEMORY, "Could not add %s to the file list", found.cFileName);
}

// Splits the search path after its last backslash: "src\*.cpp" has its cut at 3, giving the
// directory "src\" and the pattern "*.cpp". Without a backslash the whole text is the pattern, and
// "src\" alone searches for "*.*".
void CxFindFile::ScanDirectory(const CxString& searchPath, unsigned long mask, int bRecursive)
{
    ZYL_VALIDATE_VOID();
    int cut = searchPath.ReverseFind('\\');
    CxString dir = cut >= 0 ? searchPath.Left(cut + 1) : CxString();
    CxString pattern = cut >= 0 ? searchPath.Mid(cut + 1) : searchPath;
    if (pattern.IsEmpty())
        pattern = "*.*";
    ListDirectory(dir, [&](const WIN32_FIND_DATAA& found) {
        unsigned long attributes = MapAttributes(found.dwFileAttributes);
        int isDir = (attributes & ZYL_FA_DIRECTORY) != 0;
        // A mask of 0 takes every matching name; otherwise one shared bit is enough, so 0x09 takes
        // files that are read-only or hidden.
        if (ZylFileWildcardMatch((const char*)pattern, found.cFileName) && (mask == 0 || (attributes & mask)))
            AddEntry(dir, found, attributes);
        // ZYL_FA_ADDDIRS does not occur in mapped attributes, so it needs its own test; it adds
        // directories whatever the pattern says.
        if (isDir && (mask & ZYL_FA_ADDDIRS))
            AddEntry(dir, found, attributes);
        // Descending into ".." would climb to the parent and come back down without end.
        if (bRecursive && isDir && std::strcmp(found.cFileName, "..") != 0) {
            // The pattern travels along: "src\" with "sub" and "*.cpp" becomes "src\sub\*.cpp",
            // which the call splits again.
            ScanDirectory(dir + found.cFileName + "\\" + pattern, mask, bRecursive);
            // Each level makes this test after its inner call, so an error ends the listings all
            // the way up.
            if (m_errCode)
                return false;
        }
        return true;
    });
}

// Takes directory and pattern separately, so a pattern is not split at a backslash. Unlike in
// ScanDirectory, ZYL_FA_ADDDIRS also lifts the attribute test: with mask 0x40 alone, matching
// files are listed as well as directories.
void CxFindFile::ScanDirectoryEx(const CxString& base, const CxString& wildcard, unsigned long mask, int bRecursive)
{
    ZYL_VALIDATE_VOID();
    CxString pattern = wildcard.IsEmpty() ? CxString("*.*") : wildcard;
    ListDirectory(base, [&](const WIN32_FIND_DATAA& found) {
        unsigned long attributes = MapAttributes(found.dwFileAttributes);
        int isDir = (attributes & ZYL_FA_DIRECTORY) != 0;
        if (ZylFileWildcardMatch((const char*)pattern, found.cFileName) &&
            (mask == 0 || (mask & ZYL_FA_ADDDIRS) || (attributes & mask)))
            AddEntry(base, found, attributes);
        if (isDir && (mask & ZYL_FA_ADDDIRS))
            AddEntry(base, found, attributes);
        if (bRecursive && isDir && std::strcmp(found.cFileName, "..") != 0) {
            // The added backslash keeps the form that ListDirectory and AddEntry expect of a
            // directory.
            ScanDirectoryEx(base + found.cFileName + "\\", pattern, mask, bRecursive);
            if (m_errCode)
                return false;
        }
        return true;
    });
}

// `name` must be spelled as AddEntry built it, with the directory as given to the search. The
// iterator is not moved.
CxFileEntry* CxFindFile::Find(const CxString& name)
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cTree.Find(name);
}

// GetFirst, GetLast, GetNext and GetPrev share one iterator, so an object supports one walk at a
// time. The entries belong to the tree: the next FindFiles removes them, and pointers kept from
// before must not be used.
CxFileEntry* CxFindFile::GetFirst()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cIterator.First() ? m_cIterator.GetData() : nullptr;
}

CxFileEntry* CxFindFile::GetLast()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cIterator.Last() ? m_cIterator.GetData() : nullptr;
}

CxFileEntry* CxFindFile::GetNext()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cIterator.Next() ? m_cIterator.GetData() : nullptr;
}

CxFileEntry* CxFindFile::GetPrev()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cIterator.Prev() ? m_cIterator.GetData() : nullptr;
}
