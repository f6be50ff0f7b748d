// CxDataFile: numbered records of any size in one file.
//
// Layout (little-endian): a 16-byte header (HEADER_REC), the records packed one behind the
// other from offset 16, and the index of 28-byte entries (INDEX_REC) at the end. Each record
// carries a caller-chosen 32-bit id, the CRC-32 of its unpacked bytes, and may be stored
// packed (RLE or LZW) and scrambled with a password. Growing or shrinking a record moves
// the records behind it so that they stay packed together.
//
// An object whose error part holds an error does nothing more (lookups return -1) until the
// error is cleared. The file is outside input: the header and the index are checked against
// the file before they are used.
#ifndef CXDATA_H
#define CXDATA_H

#include "cxfile.h"

enum : unsigned long {
    CXDF_SCRAMBLE = 0x20000,   // records written from now on are scrambled with the password
    CXDF_KEEPOPEN = 0x40000,   // the stream stays open after the index has been read
    CXDF_CODECALL = 0x80000,   // every record write goes through the packer, even method 0
};

// Record flags of an index entry.
enum : unsigned long {
    CXDF_REC_SCRAMBLED = 0x1,
    CXDF_REC_PACKED = 0x2,
};

struct HEADER_REC {
    unsigned long lNumRecords;    // number of records
    unsigned long lIndexOffset;   // offset of the index (the end of the last record)
    unsigned long lFlags;         // the open flags at the time of writing; never read back
    unsigned long lCrc;           // CRC-32 of the index bytes; 0 without records
};

struct INDEX_REC {
    unsigned long lId;            // the caller's id (lookups take the first entry with it)
    unsigned long lFlags;         // CXDF_REC_SCRAMBLED, CXDF_REC_PACKED
    unsigned long lOffset;        // offset of the stored bytes
    unsigned long lStoredSize;    // stored bytes (0xFFFFFFFF: not written yet)
    unsigned long lSize;          // unpacked bytes
    unsigned long lCrc;           // CRC-32 of the unpacked bytes
    unsigned char nMethod;        // 0 stored as is, 2 RLE, 3 LZW
    unsigned char aZero[3];
};

static_assert(sizeof(unsigned long) == 4, "the record layouts are 32-bit words");
static_assert(sizeof(HEADER_REC) == 16, "HEADER_REC is 16 bytes on disk");
static_assert(sizeof(INDEX_REC) == 28, "INDEX_REC is 28 bytes on disk");

class CxDataFile : public CxFile {
public:
    enum : unsigned long {
        HEADER_SIZE = 16,
        ENTRY_SIZE = 28,
        MAX_PASSWORD = 32,          // characters, terminator included
        MOVE_CHUNK = 200000,        // records are moved in chunks of at most this many bytes
        NOT_WRITTEN = 0xFFFFFFFFUL, // stored size of an entry whose record is not written yet
        KEEP_ID = 0xFFFFFFFFUL,     // WriteRecord: keep the entry's id
    };

    CxDataFile();
    CxDataFile(const char* path, unsigned long flags, const char* password);
    virtual ~CxDataFile();

    // Opens an existing data file (or, with CXF_CREATE, a new empty one) and reads its index.
    // A non-null password replaces the stored one.
    ERROR_CODE Open(const char* path, unsigned long flags, const char* password);
    // Deletes an existing file of that name and opens a new empty one.
    ERROR_CODE Create(const char* path, unsigned long flags, const char* password);
    // Writes a dirty index, closes the stream and frees the index.
    ERROR_CODE Close();
    ERROR_CODE OpenFile();
    // Writes a dirty index and closes the stream; the index stays in memory.
    ERROR_CODE CloseFile();
    ERROR_CODE CreateEmpty();
    ERROR_CODE ReadIndex();
    ERROR_CODE WriteIndex();

    // Reads record `index` into `buffer`, which must hold GetRecordSize(index) bytes.
    ERROR_CODE ReadRecord(long index, void* buffer);
    // (Re)writes an existing entry: size -1 keeps the current unpacked size, id KEEP_ID the
    // current id; method 0 none, 2 RLE, 3 LZW.
    ERROR_CODE WriteRecord(long index, const void* data, long size, int bWriteIndex,
                           unsigned long id, unsigned char method);
    ERROR_CODE AddRecord(const void* data, long size, int bWriteIndex, unsigned long id,
                         unsigned char method);
    ERROR_CODE DeleteRecord(long index, int bWriteIndex);
    ERROR_CODE VerifyRecord(long index);
    ERROR_CODE VerifyAll();

    long FindRecord(unsigned long id);
    long GetRecordSize(long index);
    long GetMaxRecordSize();
    long GetNumRecords();
    void SetPassword(const char* password);
    // Cuts the file behind the last record. The index is written at that end first, so
    // the file is cut behind it (at least one byte behind the last record).
    ERROR_CODE Truncate();
    ERROR_CODE Rewind();

    // Inspection.
    const INDEX_REC* GetIndexEntry(long index) const;
    unsigned long GetIndexOffset() const { return m_lIndexOffset; }
    int IsDirty() const { return m_bDirty; }
    const char* GetPassword() const { return m_szPassword; }

protected:
    // Logs the READONLY warning and returns 1 when the file was opened read-only.
    int RefuseReadOnly();
    // Logs a warning and returns 1 when no index describes the file (never opened, closed,
    // or refused when opened): writing then would overwrite the records it holds.
    int RefuseWithoutIndex();
    // The checks before a write: a read-only file (and, with bNeedIndex, one without an
    // index) is refused with ERR_FWRITE, then the file is opened. False with the code to
    // return in `refused` when the write must not go on.
    bool ReadyToWrite(int bNeedIndex, ERROR_CODE& refused);

    char m_szPassword[MAX_PASSWORD];
    unsigned long m_lIndexSize;      // bytes: number of records times 28
    unsigned long m_lIndexOffset;
    unsigned long m_lNumRecords;
    INDEX_REC* m_pIndex;
    int m_bDirty;                    // the index in memory differs from the file
    int m_bIndexLoaded;              // the index in memory was read from (or made with) the file

private:
    CxDataFile(const CxDataFile&) = delete;
    CxDataFile& operator=(const CxDataFile&) = delete;

    void Init();
    void FreeIndex();
    int ReserveEntries(unsigned long count);
    ERROR_CODE OpenStream();
    ERROR_CODE StoreIndex();
    int ValidIndex(unsigned long indexOffset) const;
    unsigned long EndOfRecords() const;
    int ReadAt(unsigned long long pos, void* buffer, unsigned long count);
    int WriteAt(unsigned long long pos, const void* data, unsigned long count);
    int Reserve(unsigned long long length, unsigned long long& had, unsigned long long at = 0,
                const unsigned char* data = nullptr, unsigned long count = 0);
    int Flushed();
    int MoveBytes(unsigned long from, unsigned long to, unsigned long count, unsigned char* buf,
                  unsigned long bufSize);
    ERROR_CODE Decode(const INDEX_REC& entry, unsigned char* stored, unsigned char* out) const;

    unsigned long m_lIndexCapacity;  // entries allocated in m_pIndex
};

// Byte order for big-endian hosts (the file is little-endian).
unsigned long ZylReadBigEndian32(const unsigned char* bytes);
void ZylSwapHeaderRec(HEADER_REC* header);
void ZylSwapIndexRecs(INDEX_REC* entries, unsigned long count);

#endif
