// CxVault: files stored as records of a record data file.
#include "cxvault.h"

#include <cstring>
#include <memory>

#include "zylcore.h"
#include "cxbuffer.h"
#include "cxffind.h"
#include "zylcompr.h"
#include "zylfile.h"
#include "zylmisc.h"

namespace {

const unsigned long kMaxFile = 0x7FFFFFFFUL;

// The full path of `name`, or false.
bool FullPath(char* out, const char* name)
{
    return name && name[0] && std::strlen(name) < ZYL_PATH_MAX && ZylGetFullPath(out, name) != nullptr;
}

} // namespace

CxVault::CxVault() : CxDataFile(), m_lSkipped(0)
{
    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
}

CxVault::~CxVault()
{
    UnLoad();
    // After an error UnLoad leaves the vault as it is; the entries are ours all the same.
    ClearEntries();
}

void CxVault::ClearEntries()
{
    while (!m_cEntries.IsEmpty())
        delete m_cEntries.RemoveHead();
    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
}

ERROR_CODE CxVault::Refuse(const char* why)
{
    ZYL_LOG_WARNING("%s", why);
    return ERR_INVARG;
}

// ---------------------------------------------------------------------------------------
// Loading

void CxVault::UnLoad()
{
    ZYL_VALIDATE_VOID();
    if (m_errCode)
        return;
    Close();
    ClearEntries();
}

ERROR_CODE CxVault::LoadVault(const char* pszFileName, unsigned long nFlags)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(pszFileName != nullptr))
        return ERR_INVARG;
    if (m_errCode)
        return m_errCode;
    UnLoad();
    if (!ZylFileExists(pszFileName)) {
        ZYL_LOG_WARNING("Vault file '%s' not found!", pszFileName);
        return m_errCode;
    }
    if (Open(pszFileName, nFlags, nullptr) != ERR_NONE)
        return m_errCode;

    std::unique_ptr<unsigned char[]> owner;
    do {
        long h = FindRecord(VAULT_HEADER_ID);
        if (h < 0) {
            ReportError(ERR_FTYPE, "Could not locate the vault header in");
            break;
        }
        if (GetRecordSize(h) != (long)sizeof(ST_VAULT_HEADER)) {
            ReportError(ERR_FTYPE, "Invalid Vault File: %s", pszFileName);
            break;
        }
        if (ReadRecord(h, &m_stHeader) != ERR_NONE)
            break;
        if (m_stHeader.lMagic != VAULT_MAGIC) {
            ReportError(ERR_FTYPE, "Invalid Vault File: %s", pszFileName);
            break;
        }
        m_stHeader.szName[VAULT_NAME_SIZE - 1] = '\0';
        ZYL_LOG_INFO("Loading Vault file: %s, Version: %ld", m_stHeader.szName, (long)m_stHeader.lVersion);

        const unsigned long count = m_stHeader.lNumEntries;
        long l = FindRecord(VAULT_LIST_ID);
        if (l < 0) {
            // A vault built from no files has no list.
            if (count != 0)
                ReportError(ERR_FTYPE, "Could not locate the vault file list in");
            break;
        }
        const unsigned long listSize = (unsigned long)GetRecordSize(l);
        if (count > (unsigned long)CxLinkedList<CxVaultEntry*>::MAX_ITEMS ||
            (unsigned long long)count * sizeof(ST_VAULT_ENTRY) > listSize) {
            ReportError(ERR_FTYPE, "Invalid Vault File: %s", pszFileName);
            break;
        }
        owner.reset(ZYL_NEW unsigned char[listSize]);
        unsigned char* list = owner.get();
        if (!list) {
            ReportError(ERR_MEMORY, "Unable to allocate %ld bytes for vault file entries", (long)listSize);
            break;
        }
        if (ReadRecord(l, list) != ERR_NONE)
            break;
        for (unsigned long i = 0; i < count; ++i) {
            ST_VAULT_ENTRY stored;
            std::memcpy(&stored, list + i * sizeof(ST_VAULT_ENTRY), sizeof(stored));
            // A name must end inside its field, and a file's data are never the vault's own
            // records (a change to such a file would overwrite them).
            if (!std::memchr(stored.szName, 0, VAULT_NAME_SIZE) || stored.lRecordId == VAULT_HEADER_ID ||
                stored.lRecordId == VAULT_LIST_ID) {
                ReportError(ERR_FTYPE, "Invalid Vault File: %s", pszFileName);
                break;
            }
            CxVaultEntry* e = ZYL_NEW CxVaultEntry;
            if (!e || !m_cEntries.AddToHead(e)) {
                // A vault is loaded whole or not at all.
                delete e;
                ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
                break;
            }
            e->m_cName = stored.szName;
            e->m_lRecordId = stored.lRecordId;
            for (int t = 0; t < 3; ++t)
                e->m_lTable[t] = stored.aTable[t];
            long r = FindRecord(stored.lRecordId);
            e->m_lSize = r >= 0 ? (unsigned long)GetRecordSize(r) : 0;
            if (!e->m_cName.Holds(stored.szName)) {
                ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
                break;
            }
        }
    } while (0);
    owner.reset();
    if (m_errCode) {
        // Refused: nothing of it stays in memory.
        ClearEntries();
        Close();
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Building

void CxVault::Skip(const char* path, const char* why)
{
    ZylDebugPrintf("Skipped!");
    ZYL_LOG_WARNING("%s skipped: %s", path, why);
    ++m_lSkipped;
}

// Reads one file whole and stores it as data record n under `name` (upper-cased here).
void CxVault::StoreFile(const char* path, CxString name, unsigned long expectedSize, unsigned char nMethod,
                        unsigned long& n)
{
    if (name.IsEmpty() || name.GetLength() >= (int)VAULT_NAME_SIZE) {
        Skip(path, "the name does not fit a vault entry");
        return;
    }
    if (m_cEntries.GetCount() >= CxLinkedList<CxVaultEntry*>::MAX_ITEMS) {
        Skip(path, "the vault is full");
        return;
    }
    name.MakeUpper();
    CxFile file;
    if (file.Open(path, CXF_BINARY | CXF_READONLY) != ERR_NONE) {
        Skip(path, "it cannot be opened");
        return;
    }
    long long size = file.GetSize64();
    if (size == 0)
        return;   // empty files are left out
    if (expectedSize != 0xFFFFFFFFUL)
        ZYL_ASSERT((unsigned long long)size == expectedSize);
    if (size < 0 || size > (long long)kMaxFile) {
        Skip(path, "it is too large");
        return;
    }
    std::unique_ptr<unsigned char[]> bytes(ZYL_NEW unsigned char[(size_t)size]);
    if (!bytes) {
        Skip(path, "there is no memory for it");
        return;
    }
    if (file.Read(bytes.get(), (long)size) != ERR_NONE) {
        Skip(path, "it cannot be read");
        return;
    }
    file.Close();
    CxVaultEntry* e = ZYL_NEW CxVaultEntry;
    if (!e) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
        return;
    }
    e->m_cName = name;
    e->m_lRecordId = n;
    e->m_lTable[0] = n;
    e->m_lSize = (unsigned long)size;
    if (e->m_cName.IsEmpty() || !m_cEntries.AddToHead(e)) {
        delete e;
        ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
        return;
    }
    AddRecord(bytes.get(), (long)size, 0, n, nMethod);
    bytes.reset();
    if (m_errCode) {
        delete m_cEntries.RemoveHead();
        return;
    }
    ++n;
}

ERROR_CODE CxVault::Build(const char* pszFileName, const char* pszFileSpec, unsigned long lFlags, unsigned char nMethod)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(pszFileName != nullptr && pszFileSpec != nullptr))
        return ERR_INVARG;
    if (m_errCode)
        return m_errCode;
    UnLoad();
    m_lSkipped = 0;

    // The vault is built beside its final name and takes that name only when it is whole,
    // so that a failed build leaves an existing vault as it was.
    char target[ZYL_PATH_MAX], temp[ZYL_PATH_MAX + 8];
    if (!FullPath(target, pszFileName) || std::strlen(target) + 5 >= ZYL_PATH_MAX) {
        ReportError(ERR_FFIND, "Could not build full path to %s", pszFileName);
        return m_errCode;
    }
    std::strcpy(temp, target);
    std::strcat(temp, ".$$$");
    if (Create(temp, VAULT_BUILD_FLAGS, nullptr) != ERR_NONE) {
        ZylDeleteFile(temp);
        return m_errCode;
    }

    std::memset(&m_stHeader, 0, sizeof(m_stHeader));
    m_stHeader.lMagic = VAULT_MAGIC;
    unsigned long n = 0;

    if (lFlags & VAULT_LISTFILE) {
        CxFile listFile;
        unsigned char* text = nullptr;
        long long size = 0;
        if (listFile.Open(pszFileSpec, CXF_BINARY | CXF_READONLY) != ERR_NONE) {
            m_errCode = listFile.GetErrorCode() ? listFile.GetErrorCode() : ERR_FOPEN;   // reported by the file
        } else {
            size = listFile.GetSize64();
            text = size >= 0 && size < (long long)kMaxFile ? ZYL_NEW unsigned char[(size_t)size + 1] : nullptr;
            if (!text)
                ReportError(ERR_MEMORY, "Could not allocate %ld bytes for the list %s", (long)size, pszFileSpec);
            else if (size > 0 && listFile.Read(text, (long)size) != ERR_NONE)
                m_errCode = listFile.GetErrorCode();
            listFile.Close();
        }
        // One path a line; a line feed ends it, a carriage return before it is dropped.
        for (long long at = 0; text && !m_errCode && at < size;) {
            long long end = at;
            while (end < size && text[end] != '\n')
                ++end;
            long long len = end - at;
            if (len > 0 && text[at + len - 1] == '\r')
                --len;
            const char* start = (const char*)text + at;
            at = end + 1;
            if (len == 0)
                continue;
            char line[ZYL_PATH_MAX];
            char full[ZYL_PATH_MAX];
            if (len >= (long long)ZYL_PATH_MAX) {
                std::memcpy(line, start, ZYL_PATH_MAX - 4);
                std::strcpy(line + ZYL_PATH_MAX - 4, "...");
                Skip(line, "the path is too long");
                continue;
            }
            std::memcpy(line, start, (size_t)len);
            line[len] = '\0';
            if (!FullPath(full, line)) {
                Skip(line, "the path is too long");
                continue;
            }
            const char* slash = std::strrchr(full, '\\');
            StoreFile(full, CxString(slash ? slash + 1 : full), 0xFFFFFFFFUL, nMethod, n);
        }
        delete[] text;
    } else {
        char base[ZYL_PATH_MAX];
        if (!FullPath(base, pszFileSpec)) {
            ReportError(ERR_FFIND, "Could not build full path to %s", pszFileSpec);
        } else {
            char* slash = std::strrchr(base, '\\');
            if (slash)
                *slash = '\0';
            size_t baseLen = std::strlen(base);
            CxFindFile find;
            if (find.FindFiles(CxString(pszFileSpec), 0, (lFlags & VAULT_RECURSE) ? 1 : 0) == ERR_MEMORY)
                ReportError(ERR_MEMORY, "Could not list the files of %s", pszFileSpec);
            for (CxFileEntry* f = find.GetFirst(); f && !m_errCode; f = find.GetNext()) {
                if (f->IsDirectory() || f->GetSize() == 0)
                    continue;
                char full[ZYL_PATH_MAX];
                if (!FullPath(full, (const char*)f->GetName())) {
                    Skip((const char*)f->GetName(), "the path is too long");
                    continue;
                }
                // Neither the vault being built nor the one it replaces goes into itself.
                if (_stricmp(full, target) == 0 || _stricmp(full, temp) == 0)
                    continue;
                const char* rel = full;
                if (_strnicmp(full, base, baseLen) == 0 && full[baseLen] == '\\')
                    rel = full + baseLen + 1;
                StoreFile(full, CxString(rel), f->GetSize(), nMethod, n);
            }
        }
    }

    if (!m_errCode) {
        m_stHeader.lNumEntries = n;
        m_stHeader.lNextRecordId = n;
        WriteVaultHeader();
    }
    CloseFile();
    if (!m_errCode && !MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        ReportError(ERR_FWRITE, "Could not replace %s", target);
    if (m_errCode) {
        ClearEntries();
        Close();
        ZylDeleteFile(temp);
        return m_errCode;
    }
    std::strcpy(m_szFullPath, target);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Entries

CxVaultEntry* CxVault::GetEntryInfo(long nIndex)
{
    ZYL_VALIDATE_RET(nullptr);
    if (nIndex < 0 || nIndex >= m_cEntries.GetCount())
        return nullptr;
    CxListNode<CxVaultEntry*>* node = m_cEntries.GetHead();
    for (long i = 0; node && i < nIndex; ++i)
        node = node->GetNext();
    return node ? node->GetData() : nullptr;
}

CxVaultEntry* CxVault::GetEntryInfo(const char* pszFileName)
{
    ZYL_VALIDATE_RET(nullptr);
    if (!ZYL_CHECK(pszFileName != nullptr))
        return nullptr;
    for (CxListNode<CxVaultEntry*>* node = m_cEntries.GetHead(); node; node = node->GetNext()) {
        CxVaultEntry* e = node->GetData();
        if (e && e->m_cName.CompareNoCase(pszFileName) == 0)
            return e;
    }
    return nullptr;
}

// Rewrites the record with that id, or adds it (packed with LZW, no index write).
ERROR_CODE CxVault::StoreRecord(unsigned long id, const void* data, unsigned long size)
{
    long r = FindRecord(id);
    if (r >= 0)
        return WriteRecord(r, data, (long)size, 0, KEEP_ID, COMPRESS_LZW);
    ERROR_CODE rc = AddRecord(data, (long)size, 0, id, COMPRESS_LZW);
    ZYL_ASSERT(rc != ERR_NONE || FindRecord(id) >= 0);
    return rc;
}

ERROR_CODE CxVault::WriteVaultHeader(int listFirst)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (RefuseReadOnly())
        return ERR_FWRITE;
    // The list is made before anything is written. A list that grew is stored before the
    // header that counts it, one that shrank after it: a header count beyond its list would
    // make the whole vault unreadable, whichever of the two writes fails.
    unsigned long count = (unsigned long)m_cEntries.GetCount();
    unsigned long size = count * (unsigned long)sizeof(ST_VAULT_ENTRY);
    std::unique_ptr<unsigned char[]> owner(count ? ZYL_NEW unsigned char[size] : nullptr);
    unsigned char* list = owner.get();
    if (count && !list) {
        ReportError(ERR_MEMORY, "Unable to allocate %ld bytes for vault file entries", (long)size);
        return m_errCode;
    }
    ERROR_CODE rc = ERR_NONE;
    if (!listFirst || count == 0) {
        rc = StoreRecord(VAULT_HEADER_ID, &m_stHeader, sizeof(m_stHeader));
        if (rc != ERR_NONE || count == 0)
            return rc != ERR_NONE ? rc : m_errCode;
    }
    std::memset(list, 0, size);
    unsigned long i = 0;
    for (CxListNode<CxVaultEntry*>* node = m_cEntries.GetHead(); node; node = node->GetNext(), ++i) {
        const CxVaultEntry* e = node->GetData();
        ST_VAULT_ENTRY stored;
        std::memset(&stored, 0, sizeof(stored));
        const char* name = (const char*)e->m_cName;
        if (name)
            std::strncpy(stored.szName, name, VAULT_NAME_SIZE - 1);
        stored.lRecordId = e->m_lRecordId;
        for (int t = 0; t < 3; ++t)
            stored.aTable[t] = e->m_lTable[t];
        std::memcpy(list + i * sizeof(ST_VAULT_ENTRY), &stored, sizeof(stored));
    }
    rc = StoreRecord(VAULT_LIST_ID, list, size);
    if (rc == ERR_NONE && listFirst)
        rc = StoreRecord(VAULT_HEADER_ID, &m_stHeader, sizeof(m_stHeader));
    return rc;
}

ERROR_CODE CxVault::AddFile(const char* pszFileName, const CxBuffer& cFileBuf, unsigned char nMethod)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(pszFileName != nullptr))
        return ERR_INVARG;
    if (m_errCode)
        return m_errCode;
    if (RefuseReadOnly())
        return ERR_FWRITE;
    if (pszFileName[0] == '\0' || std::strlen(pszFileName) >= VAULT_NAME_SIZE)
        return Refuse("CxVault::AddFile() - the name does not fit a vault entry");
    const unsigned char* data = cFileBuf.GetBuffer();
    unsigned long size = cFileBuf.GetSize();
    if (!data || size == 0)
        return Refuse("CxVault::AddFile() - an empty file cannot be stored");

    CxVaultEntry* e = GetEntryInfo(pszFileName);
    if (e) {
        long r = FindRecord(e->m_lRecordId);
        ERROR_CODE rc = r >= 0 ? WriteRecord(r, data, (long)size, 0, KEEP_ID, nMethod)
                               : AddRecord(data, (long)size, 0, e->m_lRecordId, nMethod);
        if (rc == ERR_NONE)
            e->m_lSize = size;
        return rc;
    }
    if (m_cEntries.GetCount() >= CxLinkedList<CxVaultEntry*>::MAX_ITEMS)
        return Refuse("CxVault::AddFile() - the vault is full");
    e = ZYL_NEW CxVaultEntry;
    if (!e) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
        return m_errCode;
    }
    // The next id is taken from the file: one that is already in use (a damaged header, or
    // one of the two ids of the vault's own records) would hide the new file behind the
    // record that has it, so it moves on to a free one.
    unsigned long id = m_stHeader.lNextRecordId;
    for (long tries = GetNumRecords() + 2; tries >= 0; --tries) {
        if (id != VAULT_HEADER_ID && id != VAULT_LIST_ID && FindRecord(id) < 0)
            break;
        ++id;
    }
    e->m_cName = pszFileName;
    e->m_lRecordId = id;
    e->m_lSize = size;
    // Listed before anything is written: an entry that cannot be listed leaves the file
    // as it was.
    if (e->m_cName.IsEmpty() || !m_cEntries.AddToTail(e)) {
        delete e;
        ReportError(ERR_MEMORY, "Could not allocate a new CxVaultEntry");
        return m_errCode;
    }
    ERROR_CODE rc = AddRecord(data, (long)size, 0, id, nMethod);
    if (rc != ERR_NONE) {
        delete m_cEntries.RemoveTail();
        return rc;
    }
    const ST_VAULT_HEADER old = m_stHeader;
    m_stHeader.lNextRecordId = id + 1;
    ++m_stHeader.lNumEntries;
    rc = WriteVaultHeader(1);
    if (rc != ERR_NONE) {
        // The file still counts the files it had: the new record is taken out again, a
        // list already stored with the new entry is stored as it was (it only shrinks, in
        // room the file has), and the vault in memory is what it was.
        delete m_cEntries.RemoveTail();
        m_stHeader = old;
        ERROR_CODE code = m_errCode;
        m_errCode = ERR_NONE;
        long r = FindRecord(id);
        if (r >= 0)
            DeleteRecord(r, 0);
        if (!m_errCode)
            WriteVaultHeader(0);
        m_errCode = code;
    }
    return rc;
}

ERROR_CODE CxVault::GetFile(CxVaultEntry* pEntry, CxBuffer& cFileBuf)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(pEntry != nullptr))
        return ERR_INVARG;
    if (m_errCode)
        return m_errCode;
    long r = FindRecord(pEntry->m_lRecordId);
    if (r < 0) {
        // Listed, but its data are not in the file: nothing is read, and the caller must not
        // take the untouched buffer for the file.
        ZYL_LOG_WARNING("%s has no data record in vault file!", (const char*)pEntry->m_cName);
        return ERR_FREAD;
    }
    unsigned long size = (unsigned long)GetRecordSize(r);
    if (cFileBuf.GetSize() < size) {
        cFileBuf.Alloc(size);
        // Not grown: nothing is read, and the buffer holds the reason.
        if (cFileBuf.GetSize() < size || !cFileBuf.GetBuffer())
            return cFileBuf.ErrorOccurred() ? cFileBuf.GetErrorCode() : ERR_MEMORY;
    }
    return ReadRecord(r, cFileBuf.GetBuffer());
}

ERROR_CODE CxVault::GetFile(const char* pszFileName, CxBuffer& cFileBuf)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxVaultEntry* e = GetEntryInfo(pszFileName);
    if (!e)
        return m_errCode;
    return GetFile(e, cFileBuf);
}

ERROR_CODE CxVault::DeleteFile(CxVaultEntry* pEntry)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_errCode)
        return m_errCode;
    if (RefuseReadOnly())
        return ERR_FWRITE;
    if (pEntry) {
        CxListNode<CxVaultEntry*>* node = m_cEntries.Find(pEntry);
        if (!ZYL_CHECK(node != nullptr))
            return ERR_INVARG;
        long r = FindRecord(pEntry->m_lRecordId);
        if (r >= 0) {
            const long records = GetNumRecords();
            ERROR_CODE rc = DeleteRecord(r, 0);
            // Refused before anything moved: the file keeps its record, so the list keeps
            // its entry.
            if (rc != ERR_NONE && GetNumRecords() == records)
                return rc;
        }
        m_cEntries.Remove(node);
        delete pEntry;
        if (m_stHeader.lNumEntries > 0)
            --m_stHeader.lNumEntries;
        WriteVaultHeader();
    }
    ERROR_CODE rc = Truncate();
    CloseFile();
    return m_errCode ? m_errCode : rc;
}

ERROR_CODE CxVault::DeleteFile(const char* pszFileName)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(pszFileName != nullptr))
        return ERR_INVARG;
    CxVaultEntry* e = GetEntryInfo(pszFileName);
    if (!e) {
        ZYL_LOG_WARNING("%s was not found in vault file!", pszFileName);
        return m_errCode;
    }
    return DeleteFile(e);
}
