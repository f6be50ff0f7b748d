// File search: the names matching a search pattern (a directory and a wild-card
// pattern), optionally through every subdirectory, kept in a binary search tree ordered by
// their qualified names (byte order: upper case before lower case).
#ifndef CXFFIND_H
#define CXFFIND_H

#include "zylcore.h"
#include "cxstring.h"
#include "cxbtree.h"

// The last-write time, laid out as the system's time structure.
struct ST_DATETIME {
    unsigned short wYear;
    unsigned short wMonth;
    unsigned short wDayOfWeek;
    unsigned short wDay;
    unsigned short wHour;
    unsigned short wMinute;
    unsigned short wSecond;
    unsigned short wMilliseconds;
};

// Attribute bits of a found entry, and of a search's mask.
enum : unsigned long {
    ZYL_FA_READONLY = 0x01,
    ZYL_FA_DIRECTORY = 0x02,
    ZYL_FA_SYSTEM = 0x04,
    ZYL_FA_HIDDEN = 0x08,
    ZYL_FA_ARCHIVE = 0x10,
    ZYL_FA_COMPRESSED = 0x20,
    ZYL_FA_ADDDIRS = 0x40,     // mask only: every directory met is added as well
};

class CxFileEntry : public CxObject {
public:
    CxFileEntry();
    CxFileEntry(const CxFileEntry& other);
    CxFileEntry& operator=(const CxFileEntry& other);
    virtual ~CxFileEntry();

    void SetName(const CxString& name) { m_cName = name; }      // the qualified name
    void SetPath(const CxString& path) { m_cPath = path; }      // the bare name
    void SetAttributes(unsigned long attributes) { m_lAttributes = attributes; }
    void SetSize(unsigned long size) { m_lSize = size; }
    void SetDateTime(const SYSTEMTIME& time);

    CxString& GetName() { return m_cName; }
    const CxString& GetName() const { return m_cName; }
    const CxString& GetPath() const { return m_cPath; }
    unsigned long GetSize() const { return m_lSize; }
    unsigned long GetAttributes() const { return m_lAttributes; }
    const ST_DATETIME& GetDateTime() const { return m_stDateTime; }
    int IsDirectory() const { return (m_lAttributes & ZYL_FA_DIRECTORY) ? 1 : 0; }

private:
    ST_DATETIME m_stDateTime;
    CxString m_cName;
    CxString m_cPath;
    unsigned long m_lAttributes;
    unsigned long m_lSize;
};

class CxFindFile : public CxObject, public CxError {
public:
    CxFindFile();
    CxFindFile(const CxString& pattern, unsigned long mask, int bRecursive);
    virtual ~CxFindFile();

    // Empties the results and searches anew. A directory that cannot be listed adds nothing.
    ERROR_CODE FindFiles(const CxString& pattern, unsigned long mask, int bRecursive);
    // The same below an explicit base directory (ending in a backslash); `pattern` is matched
    // against the names as a whole.
    ERROR_CODE FindFiles(const CxString& base, const CxString& pattern, unsigned long mask, int bRecursive);

    CxFileEntry* Find(const CxString& name);
    CxFileEntry* GetFirst();
    CxFileEntry* GetLast();
    CxFileEntry* GetNext();
    CxFileEntry* GetPrev();
    long GetCount() const { return m_cTree.GetCount(); }

protected:
    void ScanDirectory(const CxString& searchPath, unsigned long mask, int bRecursive);
    void ScanDirectoryEx(const CxString& base, const CxString& wildcard, unsigned long mask, int bRecursive);

    CxBinaryTree<CxString, CxFileEntry> m_cTree;
    CxBinaryTreeIterator<CxString, CxFileEntry> m_cIterator;
    CxString m_cSpec;
    unsigned long m_lMask;
    int m_bRecursive;

private:
    CxFindFile(const CxFindFile&) = delete;
    CxFindFile& operator=(const CxFindFile&) = delete;

    void AddEntry(const CxString& dir, const WIN32_FIND_DATAA& found, unsigned long attributes);
};

#endif
