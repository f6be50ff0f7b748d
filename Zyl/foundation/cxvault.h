// CxVault: a set of files kept in one record data file.
//
// Records: the header (id 0x81BADCAB, ST_VAULT_HEADER, 276 bytes), the file list (id
// 0xA1B2C3D4, one 280-byte ST_VAULT_ENTRY per file) and one data record per file holding its
// bytes, usually LZW-packed. Names are matched without regard to case.
#ifndef CXVAULT_H
#define CXVAULT_H

#include "cxdata.h"
#include "cxlist.h"
#include "cxstring.h"

class CxBuffer;

enum : unsigned long {
    VAULT_HEADER_ID = 0x81BADCABUL,
    VAULT_LIST_ID = 0xA1B2C3D4UL,
    VAULT_MAGIC = 0x81BADCABUL,
    VAULT_NAME_SIZE = 256,          // a name and its terminator
    VAULT_BUILD_FLAGS = 0xC0020UL,  // CXF_CREATE | CXDF_KEEPOPEN | CXDF_CODECALL
};

// Build flags.
enum : unsigned long {
    VAULT_RECURSE = 0x1,    // scan subdirectories
    VAULT_LISTFILE = 0x2,   // the name given is a list file, one path a line
};

struct ST_VAULT_HEADER {
    unsigned long lMagic;
    unsigned long lVersion;
    char szName[VAULT_NAME_SIZE];
    unsigned long lNumEntries;
    unsigned long lNextRecordId;
    unsigned long lReserved;
};

struct ST_VAULT_ENTRY {
    char szName[VAULT_NAME_SIZE];
    unsigned long lRecordId;
    unsigned long aTable[3];        // the file's position in the build, 0, 0
    unsigned char aReserved[8];
};

static_assert(sizeof(ST_VAULT_HEADER) == 276, "ST_VAULT_HEADER is 276 bytes on disk");
static_assert(sizeof(ST_VAULT_ENTRY) == 280, "ST_VAULT_ENTRY is 280 bytes on disk");

class CxVaultEntry {
public:
    CxVaultEntry() : m_lRecordId(0), m_lSize(0) { m_lTable[0] = m_lTable[1] = m_lTable[2] = 0; }

    const CxString& GetName() const { return m_cName; }
    unsigned long GetRecordId() const { return m_lRecordId; }
    unsigned long GetTable(int i) const { return (i >= 0 && i < 3) ? m_lTable[i] : 0; }
    unsigned long GetSize() const { return m_lSize; }

    CxString m_cName;
    unsigned long m_lRecordId;
    unsigned long m_lTable[3];
    unsigned long m_lSize;          // the unpacked size of the file
};

class CxVault : public CxDataFile {
public:
    CxVault();
    virtual ~CxVault();

    // Opens an existing vault with the data file's open flags (CXF_READONLY to read only).
    // A missing file only warns and leaves the vault empty.
    ERROR_CODE LoadVault(const char* pszFileName, unsigned long nFlags);
    void UnLoad();
    // Builds the vault anew from the files a search pattern finds (VAULT_RECURSE: through
    // subdirectories) or a list file names (VAULT_LISTFILE), packed with `nMethod`. An
    // existing vault of that name is replaced only when the build succeeds.
    ERROR_CODE Build(const char* pszFileName, const char* pszFileSpec, unsigned long lFlags, unsigned char nMethod);

    CxVaultEntry* GetEntryInfo(long nIndex);
    CxVaultEntry* GetEntryInfo(const char* pszFileName);
    long GetNumEntries() const { return m_cEntries.GetCount(); }
    const ST_VAULT_HEADER& GetHeader() const { return m_stHeader; }
    // Files left out by the last Build because they could not be read or named.
    long GetNumSkipped() const { return m_lSkipped; }

    // Stores the buffer's bytes under the name (replacing a file of that name).
    ERROR_CODE AddFile(const char* pszFileName, const CxBuffer& cFileBuf, unsigned char nMethod);
    ERROR_CODE WriteVaultHeader(int listFirst = 0);
    // Reads the file into the buffer, growing it when it is smaller than the file.
    ERROR_CODE GetFile(CxVaultEntry* pEntry, CxBuffer& cFileBuf);
    ERROR_CODE GetFile(const char* pszFileName, CxBuffer& cFileBuf);
    ERROR_CODE DeleteFile(CxVaultEntry* pEntry);
    ERROR_CODE DeleteFile(const char* pszFileName);

protected:
    CxLinkedList<CxVaultEntry*> m_cEntries;   // owns its entries
    ST_VAULT_HEADER m_stHeader;

private:
    CxVault(const CxVault&) = delete;
    CxVault& operator=(const CxVault&) = delete;

    void ClearEntries();
    ERROR_CODE Refuse(const char* why);
    ERROR_CODE StoreRecord(unsigned long id, const void* data, unsigned long size);
    void StoreFile(const char* path, CxString name, unsigned long expectedSize, unsigned char nMethod,
                   unsigned long& n);
    void Skip(const char* path, const char* why);

    long m_lSkipped;
};

#endif
