// The record data file: layout on disk, rewriting, deleting, scrambling, and bad files.
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxdata.h"
#include "zylcompr.h"
#include "zylcrc.h"
#include "fulldisk.h"

using zyltest::CapturedLog;

namespace {

typedef std::string Bytes;

// Reads four bytes, lowest first, so 12 00 00 00 gives 18. The casts to unsigned char stop bytes
// from 0x80 upwards from spreading their sign over the higher bits. A read past the end returns a
// marker value instead of touching memory outside the string.
unsigned long U32(const Bytes& b, size_t at)
{
    if (at + 4 > b.size())
        return 0xDEADDEADUL;
    return (unsigned long)(unsigned char)b[at] | ((unsigned long)(unsigned char)b[at + 1] << 8) |
           ((unsigned long)(unsigned char)b[at + 2] << 16) | ((unsigned long)(unsigned char)b[at + 3] << 24);
}

// Writes the lowest byte first, the counterpart of U32. There is no bounds check here, so the
// caller must make sure that four bytes exist at the position.
void Put32(Bytes& b, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (char)((v >> (8 * i)) & 0xFF);
}

// An empty range gives 0 without calling ZylCrc, which matches the CRC word that the header of a
// file without records must hold.
unsigned long Crc(const Bytes& b, size_t at, size_t n)
{
    return n ? ZylCrc(b.data() + at, (unsigned long)n, 0) : 0;
}

// Rewrites the header's CRC after an index entry has been changed on purpose.
void FixIndexCrc(Bytes& b)
{
    // The header holds the record count at 0, the index offset at 4 and the index CRC at 12. The
    // CRC covers count times 28 bytes, so both header words must already be right when it is
    // recomputed.
    unsigned long count = U32(b, 0), at = U32(b, 4);
    Put32(b, 12, Crc(b, at, count * 28));
}

using zyltest::Noise;

// Makes repeatable data that packs well, because it uses just the letters a to e. Text(7, 1), for
// example, is "bbbcdeb": i * i / 7 gives 0, 0, 0, 1, 2, 3, 5, to which the seed is added before
// taking the remainder by 5.
Bytes Text(size_t n, char seed)
{
    Bytes out;
    for (size_t i = 0; i < n; ++i)
        out += (char)('a' + (seed + i * i / 7) % 5);
    return out;
}

// The layout that a file on disk describes, checked for consistency: the header names the
// index, every record lies behind its predecessor, the index follows the last record.
struct Layout {
    unsigned long count = 0, indexOffset = 0;
    std::vector<INDEX_REC> entries;
};

// Walks the index from the end of the 16-byte header and demands that each record start exactly
// where the one before it ended, with no gap or overlap. One record of 2 stored bytes gives record
// offset 16 and index offset 18. The checks are EXPECTs, so a test goes on and gets the layout
// even when one of them fails.
Layout ParseFile(const Bytes& b)
{
    Layout l;
    l.count = U32(b, 0);
    l.indexOffset = U32(b, 4);
    EXPECT_GE(b.size(), l.indexOffset + l.count * 28);
    EXPECT_EQ(U32(b, 12), Crc(b, l.indexOffset, l.count * 28));
    unsigned long end = 16;
    for (unsigned long i = 0; i < l.count; ++i) {
        INDEX_REC e;
        // Copies an entry's 28 bytes straight into the struct, so this works as long as INDEX_REC
        // has the same layout in memory as on disk.
        std::memcpy(&e, b.data() + l.indexOffset + i * 28, 28);
        EXPECT_EQ(e.lOffset, end) << "record " << i;
        end = e.lOffset + e.lStoredSize;
        l.entries.push_back(e);
    }
    EXPECT_EQ(l.indexOffset, end);
    return l;
}

// Gives the record's unpacked, unscrambled bytes. An empty string means that the size could not be
// had, from a bad index or an error still recorded in the object; "<error>" means that the read
// itself failed. Neither equals a record that these tests store, so a comparison with the expected
// data fails in both cases.
Bytes ReadBack(CxDataFile& f, long index)
{
    long n = f.GetRecordSize(index);
    if (n <= 0)
        return Bytes();
    std::vector<char> buf((size_t)n);
    if (f.ReadRecord(index, buf.data()) != ERR_NONE)
        return "<error>";
    return Bytes(buf.data(), buf.size());
}

// Gives each test a closed, known starting point: the file of the previous test is removed and the
// recorded errors are cleared. Tests look at the file from outside through File() and from inside
// through a fresh CxDataFile.
class DataFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = zyltest::TempDir("datafile");
        m_path = m_dir + "\\test.dat";
        zyltest::RemoveFile(m_path);
        zyltest::ClearErrors();
    }

    // A file holding the given records (method per record), closed.
    void MakeFile(const std::vector<Bytes>& records, const std::vector<unsigned char>& methods,
                  unsigned long flags = 0, const char* password = nullptr)
    {
        CxDataFile f;
        ASSERT_EQ(f.Create(m_path.c_str(), flags, password), ERR_NONE);
        // The records get the ids 100, 101 and so on, which later tests rely on when they look up
        // by id. The third argument, 0, leaves the index unwritten, so it is Close that puts it on
        // disk.
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(f.AddRecord(records[i].data(), (long)records[i].size(), 0, 100 + (unsigned long)i,
                                  methods[i]), ERR_NONE);
        ASSERT_EQ(f.Close(), ERR_NONE);
    }

    Bytes File() const { return zyltest::ReadFile(m_path); }

    std::string m_dir, m_path;
};

} // namespace

TEST_F(DataFile, CreateWritesAnEmptyHeader)
{
    {
        CxDataFile f;
        ASSERT_EQ(f.Create(m_path.c_str(), 0, nullptr), ERR_NONE);
        EXPECT_EQ(f.GetNumRecords(), 0);
    }
    Bytes b = File();
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(U32(b, 0), 0u);
    // With no records the index begins directly behind the 16-byte header, and the CRC of an empty
    // index is 0.
    EXPECT_EQ(U32(b, 4), 16u);
    EXPECT_EQ(U32(b, 12), 0u);
    CxDataFile g(m_path.c_str(), 0, nullptr);
    EXPECT_EQ(g.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(g.GetNumRecords(), 0);
    EXPECT_EQ(g.GetMaxRecordSize(), -1);
    // Id 0 must not be found in an empty file; -1 is the answer for no match, since 0 is a valid
    // index.
    EXPECT_EQ(g.FindRecord(0), -1);

    // Create over an existing file starts afresh.
    MakeFile({Bytes(50, 'x')}, {0});
    CxDataFile h;
    ASSERT_EQ(h.Create(m_path.c_str(), 0, nullptr), ERR_NONE);
    EXPECT_EQ(h.GetNumRecords(), 0);
}

TEST_F(DataFile, PackedRecordLayoutOnDisk)
{
    Bytes noise = Noise(40, 3);
    MakeFile({Bytes(100, 'A'), noise, Bytes(300, 'q')}, {COMPRESS_RLE, COMPRESS_LZW, COMPRESS_LZW});
    Bytes b = File();
    Layout l = ParseFile(b);
    ASSERT_EQ(l.count, 3u);
    // 100 bytes of 0x41 with RLE: the two bytes E4 41 at offset 16.
    EXPECT_EQ(b.substr(16, 2), "\xE4\x41");
    const INDEX_REC& a = l.entries[0];
    EXPECT_EQ(a.lId, 100u);
    EXPECT_EQ(a.lFlags, CXDF_REC_PACKED);
    EXPECT_EQ(a.nMethod, COMPRESS_RLE);
    EXPECT_EQ(a.lStoredSize, 2u);
    EXPECT_EQ(a.lSize, 100u);
    // The CRC is taken over the unpacked bytes, not over the two stored ones, so it also checks
    // the unpacking.
    EXPECT_EQ(a.lCrc, ZylCrc(Bytes(100, 'A').data(), 100, 0));
    EXPECT_EQ(a.aZero[0] | a.aZero[1] | a.aZero[2], 0);
    // Noise does not pack: stored as is, method 0.
    const INDEX_REC& n = l.entries[1];
    // The first record takes bytes 16 and 17, so the noise begins at 18 and its 40 bytes end at
    // 58, where the third record starts.
    EXPECT_EQ(n.lOffset, 18u);
    EXPECT_EQ(n.lFlags, 0u);
    EXPECT_EQ(n.nMethod, COMPRESS_NONE);
    EXPECT_EQ(n.lStoredSize, 40u);
    EXPECT_EQ(b.substr(18, 40), noise);
    EXPECT_EQ(l.entries[2].nMethod, COMPRESS_LZW);
    EXPECT_LT(l.entries[2].lStoredSize, 300u);

    CxDataFile f(m_path.c_str(), 0, nullptr);
    ASSERT_EQ(f.GetNumRecords(), 3);
    EXPECT_EQ(f.FindRecord(101), 1);
    EXPECT_EQ(f.GetMaxRecordSize(), 300);
    EXPECT_EQ(ReadBack(f, 0), Bytes(100, 'A'));
    EXPECT_EQ(ReadBack(f, 1), noise);
    EXPECT_EQ(ReadBack(f, 2), Bytes(300, 'q'));
}

TEST_F(DataFile, OneRecordHeaderAndIndexPosition)
{
    MakeFile({Bytes(100, 'A')}, {COMPRESS_RLE});
    Bytes b = File();
    EXPECT_EQ(U32(b, 0), 1u);
    // 16 bytes of header plus the 2 packed bytes put the index at 18, and its single entry ends
    // the file at 46.
    EXPECT_EQ(U32(b, 4), 18u);
    EXPECT_EQ(b.size(), 18u + 28u);
}

TEST_F(DataFile, RewriteShorterAndLongerMovesTheRecordsBehind)
{
    Bytes A = Text(400, 1), B = Noise(700, 2), C = Text(250000, 3), D = Noise(260000, 4);
    MakeFile({A, B, C, D}, {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_RLE, COMPRESS_NONE});
    // The steps build on each other: each one reopens the file that the previous step left, and
    // want follows along. Together they cover a record that shrinks, grows, keeps its size or is
    // the last one, with large records behind it that have to move.
    struct Step {
        const char* name;
        long index;
        Bytes data;
        unsigned char method;
    } steps[] = {
        {"A shorter", 0, Bytes(10, 'z'), COMPRESS_NONE},
        {"A longer than before", 0, Noise(3000, 9), COMPRESS_NONE},
        {"B packed, much shorter", 1, Text(700, 5), COMPRESS_LZW},
        {"C grows past a move chunk", 2, Noise(450000, 6), COMPRESS_NONE},
        {"A same size", 0, Noise(3000, 10), COMPRESS_NONE},
        {"D last record shrinks", 3, Bytes(5, 'd'), COMPRESS_NONE},
    };
    std::vector<Bytes> want = {A, B, C, D};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        {
            CxDataFile f(m_path.c_str(), 0, nullptr);
            // The index is not written by the call itself but when f goes out of scope, which is
            // why the file is parsed after the inner block.
            ASSERT_EQ(f.WriteRecord(s.index, s.data.data(), (long)s.data.size(), 0, CxDataFile::KEEP_ID, s.method),
                      ERR_NONE);
            want[(size_t)s.index] = s.data;
            EXPECT_EQ(f.VerifyAll(), ERR_NONE);
        }
        Layout l = ParseFile(File());
        ASSERT_EQ(l.count, 4u);
        // KEEP_ID leaves the ids alone, and moving a record must not change its place in the
        // index.
        for (unsigned long i = 0; i < 4; ++i)
            EXPECT_EQ(l.entries[i].lId, 100 + i);
        CxDataFile g(m_path.c_str(), 0, nullptr);
        ASSERT_EQ(g.VerifyAll(), ERR_NONE);
        for (long i = 0; i < 4; ++i)
            EXPECT_EQ(ReadBack(g, i), want[(size_t)i]) << i;
    }
    // A new id and size -1 (keep the size).
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        Bytes same = Noise(3000, 11);
        // Record 0 has been 3000 bytes long since the second step, so with size -1 the call reads
        // that many from the caller's buffer, which has to be at least that long.
        ASSERT_EQ(f.WriteRecord(0, same.data(), -1, 1, 555, COMPRESS_NONE), ERR_NONE);
        EXPECT_EQ(f.FindRecord(555), 0);
        EXPECT_EQ(f.FindRecord(100), -1);
        EXPECT_EQ(ReadBack(f, 0), same);
    }
}

TEST_F(DataFile, DeleteRepacksTheRecordsBehindWithLzw)
{
    Bytes A = Text(300, 1), B = Noise(500, 2), C = Text(2000, 3), E = Noise(100, 4);
    MakeFile({A, B, C, E}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE});
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        // Deleting B moves C and E forward, and each of them is packed anew with LZW on the way if
        // that makes it smaller. A lies in front of the gap and keeps its stored form.
        ASSERT_EQ(f.DeleteRecord(1, 1), ERR_NONE);
        EXPECT_EQ(f.FindRecord(101), -1);
        EXPECT_EQ(f.GetNumRecords(), 3);
    }
    Layout l = ParseFile(File());
    ASSERT_EQ(l.count, 3u);
    EXPECT_EQ(l.entries[0].nMethod, COMPRESS_NONE);   // in front: untouched
    EXPECT_EQ(l.entries[1].lId, 102u);
    EXPECT_EQ(l.entries[1].nMethod, COMPRESS_LZW);     // C packs
    EXPECT_EQ(l.entries[1].lFlags, CXDF_REC_PACKED);
    EXPECT_EQ(l.entries[2].lId, 103u);
    EXPECT_EQ(l.entries[2].nMethod, COMPRESS_NONE);    // noise does not
    CxDataFile g(m_path.c_str(), 0, nullptr);
    EXPECT_EQ(ReadBack(g, 0), A);
    EXPECT_EQ(ReadBack(g, 1), C);
    EXPECT_EQ(ReadBack(g, 2), E);

    // Deleting every record leaves a header of 0 records at 16.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(g.DeleteRecord(0, 0), ERR_NONE);
    ASSERT_EQ(g.Close(), ERR_NONE);
    Bytes b = File();
    EXPECT_EQ(U32(b, 0), 0u);
    EXPECT_EQ(U32(b, 4), 16u);
    EXPECT_EQ(U32(b, 12), 0u);
}

TEST_F(DataFile, DeleteKeepsARecordWhoseNewFormWouldNotFit)
{
    // C is stored with RLE (tiny); LZW of the same bytes is larger than the room that the
    // deleted one-byte record B leaves, so C keeps its stored form.
    Bytes A = Text(100, 1), B = "b", C = Bytes(6000, 'c') + Text(50, 2), D = Noise(64, 3);
    MakeFile({A, B, C, D}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_RLE, COMPRESS_NONE});
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        ASSERT_EQ(f.DeleteRecord(1, 1), ERR_NONE);
        EXPECT_EQ(f.VerifyAll(), ERR_NONE);
    }
    Layout l = ParseFile(File());
    ASSERT_EQ(l.count, 3u);
    // Still RLE, so the record was moved with its stored bytes as they were instead of being
    // written in the LZW form.
    EXPECT_EQ(l.entries[1].nMethod, COMPRESS_RLE);
    CxDataFile g(m_path.c_str(), 0, nullptr);
    EXPECT_EQ(ReadBack(g, 1), C);
    EXPECT_EQ(ReadBack(g, 2), D);
}

TEST_F(DataFile, UnreadableLaterRecordIsMovedAsStored)
{
    Bytes A = Text(500, 1), B = Text(600, 2), C = Text(700, 3), D = Text(800, 4);
    MakeFile({A, B, C, D}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE});
    // Damage C's bytes (its CRC no longer matches).
    Bytes b = File();
    Layout l = ParseFile(b);
    // The index CRC covers the entries and not the records, so a flipped bit here leaves a file
    // that opens normally and fails when C is read.
    b[l.entries[2].lOffset + 10] ^= 0x20;
    zyltest::WriteFile(m_path, b);

    struct Op {
        const char* name;
        int del;   // delete A, or rewrite A shorter
    } ops[] = {{"delete", 1}, {"shrink", 0}};
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        // Both operations start from the same damaged file, since the first one changes it.
        zyltest::WriteFile(m_path, b);
        {
            CxDataFile f(m_path.c_str(), 0, nullptr);
            if (op.del)
                ASSERT_EQ(f.DeleteRecord(0, 1), ERR_NONE);
            else
                ASSERT_EQ(f.WriteRecord(0, "short", 5, 1, CxDataFile::KEEP_ID, 0), ERR_NONE);
        }
        ParseFile(File());
        CxDataFile g(m_path.c_str(), 0, nullptr);
        ASSERT_EQ(g.GetNumRecords(), op.del ? 3 : 4);
        if (!op.del) {
            EXPECT_EQ(ReadBack(g, 0), "short");
        }
        // Looked up by id, because the positions differ: B is at index 0 after the delete and at 1
        // after the shrinking.
        EXPECT_EQ(ReadBack(g, g.FindRecord(101)), B);
        EXPECT_EQ(ReadBack(g, g.FindRecord(103)), D);
        zyltest::ClearErrors();
        EXPECT_EQ(g.VerifyRecord(g.FindRecord(102)), ERR_CRC);   // still damaged, no worse
    }
}

TEST_F(DataFile, ScrambledRecordsNeedTheirPassword)
{
    Bytes A = Text(800, 1), B = Noise(90, 2);
    MakeFile({A, B}, {COMPRESS_LZW, COMPRESS_NONE}, CXDF_SCRAMBLE, "Secret7");
    Bytes b = File();
    Layout l = ParseFile(b);
    EXPECT_EQ(l.entries[0].lFlags, CXDF_REC_SCRAMBLED | CXDF_REC_PACKED);
    EXPECT_EQ(l.entries[1].lFlags, CXDF_REC_SCRAMBLED);
    EXPECT_NE(b.substr(l.entries[1].lOffset, 90), B);
    {
        // Opened without CXDF_SCRAMBLE: that flag governs the records being written, while each
        // stored record carries its own mark. Reading needs nothing but the right password.
        CxDataFile f(m_path.c_str(), 0, "Secret7");
        EXPECT_EQ(ReadBack(f, 0), A);
        EXPECT_EQ(ReadBack(f, 1), B);
    }
    // The password is case-sensitive, and an empty or null one fails like any other wrong one. The
    // file opens all the same; the mistake shows when a record's CRC does not match.
    struct Case {
        const char* password;
    } wrong[] = {{"secret7"}, {""}, {nullptr}};
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.password ? c.password : "(null)");
        zyltest::ClearErrors();
        CxDataFile f(m_path.c_str(), 0, c.password);
        for (long i = 0; i < 2; ++i) {
            EXPECT_EQ(f.VerifyRecord(i), ERR_CRC);
            // Without this the error of record 0 would remain in the object and the check of
            // record 1 would be refused because of it.
            f.ClearError();
        }
        ASSERT_EQ(zyltest::Errors().size(), 2u);
        EXPECT_EQ(zyltest::Errors()[0].text,
                  "Record 0 in file '" + m_path + "' failed CRC (Encryption password may be wrong)");
    }
    // The caller's data are never scrambled in place.
    CxDataFile f(m_path.c_str(), CXDF_SCRAMBLE, "Secret7");
    Bytes keep = Noise(64, 8);
    Bytes copy = keep;
    ASSERT_EQ(f.AddRecord(keep.data(), 64, 1, 9, COMPRESS_NONE), ERR_NONE);
    EXPECT_EQ(keep, copy);
    EXPECT_EQ(ReadBack(f, 2), copy);
}

TEST_F(DataFile, CodeCallAndStreamOpening)
{
    // Without KEEPOPEN the stream is closed after Open and reopened on demand.
    MakeFile({Text(500, 1)}, {COMPRESS_LZW});
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        // Opening read the index and closed the stream; the read below reopens it, and it then
        // stays open until CloseFile or the end of the object.
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(ReadBack(f, 0), Text(500, 1));
        EXPECT_TRUE(f.IsOpen());
        ASSERT_EQ(f.CloseFile(), ERR_NONE);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.GetNumRecords(), 1);   // the index stays in memory
    }
    {
        CxDataFile f(m_path.c_str(), CXDF_KEEPOPEN, nullptr);
        EXPECT_TRUE(f.IsOpen());
    }
    // CODECALL with method 0 goes through the packer, which copies.
    {
        CxDataFile f(m_path.c_str(), CXDF_CODECALL, nullptr);
        Bytes t = Text(600, 4);
        ASSERT_EQ(f.AddRecord(t.data(), 600, 1, 7, COMPRESS_NONE), ERR_NONE);
        const INDEX_REC* e = f.GetIndexEntry(1);
        ASSERT_NE(e, nullptr);
        // Coming out of the packer unpacked, the record is listed as method 0 with its full 600
        // bytes, the same as without the flag.
        EXPECT_EQ(e->nMethod, COMPRESS_NONE);
        EXPECT_EQ(e->lStoredSize, 600u);
    }
    // A missing file with CXF_CREATE becomes an empty data file.
    std::string other = m_dir + "\\new.dat";
    zyltest::RemoveFile(other);
    CxDataFile g(other.c_str(), CXF_CREATE, nullptr);
    EXPECT_EQ(g.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(zyltest::ReadFile(other).size(), 16u);
    // A missing file without it is an open error.
    zyltest::ClearErrors();
    CxDataFile h((m_dir + "\\none.dat").c_str(), 0, nullptr);
    EXPECT_EQ(h.GetErrorCode(), ERR_FOPEN);
}

TEST_F(DataFile, ReadOnlyRefusesChangesAndStaysUsable)
{
    MakeFile({Text(100, 1), Text(200, 2)}, {COMPRESS_NONE, COMPRESS_LZW});
    Bytes before = File();
    // Level 3 lets warnings through, and the refusals are counted from them below.
    CapturedLog log(3);
    CxDataFile f(m_path.c_str(), CXF_READONLY, nullptr);
    ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
    Bytes x = "changed";
    EXPECT_EQ(f.WriteRecord(0, x.data(), 7, 1, CxDataFile::KEEP_ID, 0), ERR_FWRITE);
    EXPECT_EQ(f.AddRecord(x.data(), 7, 1, 5, 0), ERR_FWRITE);
    EXPECT_EQ(f.DeleteRecord(0, 1), ERR_FWRITE);
    EXPECT_EQ(f.WriteIndex(), ERR_FWRITE);
    EXPECT_EQ(f.Truncate(), ERR_FWRITE);
    // A refusal is returned to the caller but not recorded in the object, so reading goes on
    // without ClearError.
    EXPECT_EQ(f.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(ReadBack(f, 1), Text(200, 2));
    f.Close();
    EXPECT_EQ(File(), before);
    int warnings = 0;
    for (const std::string& line : log.Lines())
        warnings += line.find("Attempted to write to the READONLY file '" + m_path + "'") != std::string::npos;
    // One warning for each of the five refused calls: write, add, delete, index and truncate.
    EXPECT_EQ(warnings, 5);
}

TEST_F(DataFile, DamagedRecordAndIndex)
{
    MakeFile({Text(300, 1), Noise(80, 2)}, {COMPRESS_LZW, COMPRESS_NONE});
    Bytes good = File();
    Layout l = ParseFile(good);
    {
        // A changed record byte fails that record's read.
        Bytes b = good;
        // The damage is in the record and not in the index, so the file still opens and record 0
        // stays readable.
        b[l.entries[1].lOffset + 5] ^= 1;
        zyltest::WriteFile(m_path, b);
        CxDataFile f(m_path.c_str(), 0, nullptr);
        ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
        EXPECT_EQ(ReadBack(f, 0), Text(300, 1));
        zyltest::ClearErrors();
        EXPECT_EQ(f.VerifyAll(), ERR_CRC);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].text,
                  "Record 1 in file '" + m_path + "' failed CRC (Encryption password may be wrong)");
        // The error is sticky: records and lookups refuse until it is cleared.
        EXPECT_EQ(f.ReadRecord(0, &b[0]), ERR_CRC);
        EXPECT_EQ(f.FindRecord(100), -1);
        EXPECT_EQ(f.GetRecordSize(0), -1);
        f.ClearError();
        EXPECT_EQ(f.FindRecord(100), 0);
    }
    {
        // A changed index byte fails the open.
        Bytes b = good;
        // Any changed bit among the entries breaks the CRC in the header. The whole file is then
        // refused and the object is left with no records.
        b[l.indexOffset + 3] ^= 0x40;
        zyltest::WriteFile(m_path, b);
        zyltest::ClearErrors();
        CxDataFile f(m_path.c_str(), 0, nullptr);
        EXPECT_EQ(f.GetErrorCode(), ERR_CRC);
        EXPECT_EQ(f.GetNumRecords(), 0);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].text, "Error: '" + m_path + "' has invalid footer");
    }
}

TEST_F(DataFile, HandDamagedFilesAreRefused)
{
    MakeFile({Text(300, 1), Noise(80, 2), Bytes(1000, 'r')}, {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_RLE});
    const Bytes good = File();
    const Layout l = ParseFile(good);
    const size_t idx = l.indexOffset;
    // Overwrites one 32-bit field of entry i and then recomputes the index CRC, so that the damage
    // gets past the checksum and has to be caught by the checks on the values. Field 2 is the
    // record's offset, 3 its stored size and 4 its unpacked size; the method is the byte at 24.
    auto entry = [&](Bytes& b, int i, int field, unsigned long v) {
        Put32(b, idx + (size_t)i * 28 + (size_t)field * 4, v);
        FixIndexCrc(b);
    };
    // The text shows which stage refuses. Bad counts and offsets are "invalid header" and are
    // found before the index is read, a CRC that does not match is ERR_CRC, and entries that
    // contradict each other or the file are ERR_FTYPE with "invalid footer". The count that
    // overflows is 0x0924924A: times 28 it is 2^32 + 24, which a 32-bit product would show as a
    // harmless 24.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        ERROR_CODE code;
        const char* text;   // "%s" stands for the full path
    } cases[] = {
        {"shorter than a header", [](Bytes& b) { b.resize(10); }, ERR_FREAD,
         "Error: Could not read header in file '%s'"},
        {"index offset 8", [](Bytes& b) { Put32(b, 4, 8); }, ERR_FTYPE, "Error: '%s' has invalid header"},
        {"index offset past the end", [&](Bytes& b) { Put32(b, 4, (unsigned long)b.size() + 1); }, ERR_FTYPE,
         "Error: '%s' has invalid header"},
        {"index larger than the file", [](Bytes& b) { Put32(b, 0, 100); }, ERR_FTYPE,
         "Error: '%s' has invalid header"},
        {"count that overflows", [](Bytes& b) { Put32(b, 0, 0x0924924AUL); }, ERR_FTYPE,
         "Error: '%s' has invalid header"},
        {"index running past the end", [&](Bytes& b) { Put32(b, 4, idx + 20); }, ERR_FTYPE,
         "Error: '%s' has invalid header"},
        {"truncated index", [&](Bytes& b) { b.resize(idx + 60); }, ERR_FTYPE, "Error: '%s' has invalid header"},
        {"changed CRC word", [](Bytes& b) { b[12] ^= 1; }, ERR_CRC, "Error: '%s' has invalid footer"},
        {"record offset past the index", [&](Bytes& b) { entry(b, 2, 2, idx + 4); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"record offset before the records", [&](Bytes& b) { entry(b, 0, 2, 4); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"overlapping records", [&](Bytes& b) { entry(b, 1, 2, l.entries[1].lOffset - 1); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"stored size past the index", [&](Bytes& b) { entry(b, 2, 3, 0x7FFFFFF0UL); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"stored size not written", [&](Bytes& b) { entry(b, 2, 3, 0xFFFFFFFFUL); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"huge unpacked size", [&](Bytes& b) { entry(b, 2, 4, 0x7FFFFFF0UL); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"unpacked size above the packing ratio", [&](Bytes& b) { entry(b, 0, 4, l.entries[0].lStoredSize * 2561); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        // One byte more than the stored bytes of either packing can give.
        {"lzw record one past what its bytes can hold",
         [&](Bytes& b) { entry(b, 0, 4, (unsigned long)ZylMaxUnpackedSize(l.entries[0].lStoredSize, COMPRESS_LZW) + 1); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"rle record one past what its bytes can hold",
         [&](Bytes& b) { entry(b, 2, 4, (unsigned long)ZylMaxUnpackedSize(l.entries[2].lStoredSize, COMPRESS_RLE) + 1); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"plain record with another unpacked size", [&](Bytes& b) { entry(b, 1, 4, 81); }, ERR_FTYPE,
         "Error: '%s' has invalid footer"},
        {"packed record with method 0", [&](Bytes& b) { b[idx + 24] = 0; FixIndexCrc(b); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"packed record with an unknown method", [&](Bytes& b) { b[idx + 24] = 7; FixIndexCrc(b); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"packed record not smaller than its bytes", [&](Bytes& b) { entry(b, 0, 4, l.entries[0].lStoredSize); },
         ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"stored size zero", [&](Bytes& b) { entry(b, 1, 3, 0); }, ERR_FTYPE, "Error: '%s' has invalid footer"},
        {"unpacked size zero", [&](Bytes& b) { entry(b, 1, 4, 0); }, ERR_FTYPE, "Error: '%s' has invalid footer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        zyltest::WriteFile(m_path, b);
        zyltest::ClearErrors();
        CxDataFile f(m_path.c_str(), 0, nullptr);
        EXPECT_EQ(f.GetErrorCode(), c.code);
        EXPECT_EQ(f.GetNumRecords(), 0);
        EXPECT_FALSE(f.IsOpen());
        // Exactly one report: the first failed check ends the opening, and no later check adds a
        // second error.
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        std::string want = c.text;
        // The path is known only at run time, so the placeholder in the expected text is replaced
        // here; each text in the table has one.
        want.replace(want.find("%s"), 2, m_path);
        EXPECT_EQ(zyltest::Errors()[0].text, want);
        // Nothing was written to the refused file.
        f.Close();
        EXPECT_EQ(File(), b);
    }
}

// Runs of one byte pack as well as each method can: at multiples of 127 (and one more) the
// run-length form holds exactly as many bytes as its stored size allows, and such records
// open and read back.
TEST_F(DataFile, RecordsPackedToTheLimitOpenAndReadBack)
{
    // 1016 bytes make eight full runs of 127 and 5080 make forty, while 1017 leaves a single byte
    // over. These sizes sit exactly on the limit that the opening checks, so a limit one too low
    // would refuse valid files. The last two do the same job for long LZW runs.
    const std::vector<Bytes> records = {Bytes(127 * 8, 'q'), Bytes(127 * 8 + 1, 'q'), Bytes(127 * 40, '\xC3'),
                                        Bytes(100000, 'w'), Bytes(8000000, 'w')};
    MakeFile(records, {COMPRESS_RLE, COMPRESS_RLE, COMPRESS_RLE, COMPRESS_LZW, COMPRESS_LZW});
    const Layout l = ParseFile(File());
    ASSERT_EQ(l.entries.size(), records.size());
    // The exact equality holds for the three run-length records; the two LZW ones just have to
    // open and read back.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ZylMaxUnpackedSize(l.entries[i].lStoredSize, COMPRESS_RLE), records[i].size()) << i;
    CxDataFile f(m_path.c_str(), 0, nullptr);
    ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
    ASSERT_EQ(f.GetNumRecords(), (long)records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(ReadBack(f, (long)i) == records[i]) << i;
}

TEST_F(DataFile, DirtyIndexIsWrittenEvenAfterAnError)
{
    Bytes A = Text(400, 1), B = Text(500, 2), C = Noise(60, 3);
    MakeFile({A, B, C}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE});
    Bytes b = File();
    Layout l = ParseFile(b);
    b[l.entries[2].lOffset] ^= 1;   // C is damaged
    zyltest::WriteFile(m_path, b);
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        // From here until the index is written, the file's own index no longer describes where its
        // records are.
        ASSERT_EQ(f.DeleteRecord(0, 0), ERR_NONE);   // B and C move; the index is not written yet
        // C fails its CRC and leaves the error recorded when f is destroyed. The destructor has to
        // write the index in spite of it, or the file would be left with moved records under the
        // old entries.
        EXPECT_EQ(f.VerifyAll(), ERR_CRC);            // now an error is recorded
    }
    ParseFile(File());
    CxDataFile g(m_path.c_str(), 0, nullptr);
    ASSERT_EQ(g.GetNumRecords(), 2);
    EXPECT_EQ(ReadBack(g, 0), B);
}

TEST_F(DataFile, GrowingWithoutMemoryKeepsTheRecord)
{
    Bytes A = Text(100, 1), big = Noise(300000, 2);
    MakeFile({A, big}, {COMPRESS_NONE, COMPRESS_NONE});
    Bytes before = File();
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        Bytes longer = Noise(1000, 3);
        // Blocks above 100000 bytes cannot be had: the move buffer fails.
        ZylSetSystemAllocator([](size_t n) -> void* { return n > 100000 ? nullptr : std::malloc(n); });
        ERROR_CODE rc = f.WriteRecord(0, longer.data(), 1000, 1, 42, COMPRESS_NONE);
        // The allocator serves the whole program, so it is restored before the checks run and
        // possibly allocate.
        ZylSetSystemAllocator(nullptr);
        EXPECT_EQ(rc, ERR_MEMORY);
        ASSERT_FALSE(zyltest::Errors().empty());
        EXPECT_EQ(zyltest::Errors().back().text,
                  "Unable to allocate 300000 bytes to expand record size in WriteRecord()");
        const INDEX_REC* e = f.GetIndexEntry(0);
        ASSERT_NE(e, nullptr);
        // Id 100 and size 100 are the old values. The call asked for id 42 and 1000 bytes, so the
        // entry must not be changed before the memory has been obtained.
        EXPECT_EQ(e->lId, 100u);
        EXPECT_EQ(e->lSize, 100u);
        f.ClearError();
        EXPECT_EQ(f.VerifyAll(), ERR_NONE);
    }
    EXPECT_EQ(File(), before);
}

TEST_F(DataFile, BadArgumentsChangeNothing)
{
    CapturedLog log(1);
    MakeFile({Text(100, 1)}, {COMPRESS_NONE});
    Bytes before = File();
    CxDataFile f(m_path.c_str(), 0, nullptr);
    char buf[200];
    // The file has one record, so 0 is its only valid index; 1 tests the upper edge and -1 the
    // lower one.
    EXPECT_EQ(f.ReadRecord(1, buf), ERR_INVARG);
    EXPECT_EQ(f.ReadRecord(-1, buf), ERR_INVARG);
    EXPECT_EQ(f.ReadRecord(0, nullptr), ERR_INVARG);
    EXPECT_EQ(f.WriteRecord(1, buf, 10, 1, 0, 0), ERR_INVARG);
    EXPECT_EQ(f.AddRecord(buf, 0, 1, 0, 0), ERR_INVARG);
    EXPECT_EQ(f.AddRecord(nullptr, 5, 1, 0, 0), ERR_INVARG);
    EXPECT_EQ(f.DeleteRecord(3, 1), ERR_INVARG);
    EXPECT_EQ(f.GetRecordSize(5), -1);
    std::string longName(300, 'n');
    EXPECT_EQ(f.Open(longName.c_str(), 0, nullptr), ERR_INVARG);
    // The password has 34 characters. Like the 300-character name above, it is refused as an
    // argument instead of being cut to fit.
    EXPECT_EQ(f.Open(m_path.c_str(), 0, "a password of more than thirty-one"), ERR_INVARG);
    f.Close();
    EXPECT_EQ(File(), before);
}

TEST_F(DataFile, RandomOperationsAgreeWithAModel)
{
    // The records the file must hold, in index order.
    struct Rec {
        unsigned long id;
        Bytes data;
    };
    // A record's position in the vector is its index in the file: adding appends, and erasing
    // moves the later ones down, just as DeleteRecord does.
    std::vector<Rec> model;
    unsigned long x = 2024;
    auto rnd = [&](unsigned long n) {
        // A fixed start value makes each run repeat the same operations, so a failure can be
        // reproduced. The lowest eight bits are dropped because in a generator of this kind they
        // repeat after short periods.
        x = x * 1103515245UL + 12345UL;
        return (unsigned long)((x >> 8) % n);
    };
    auto makeData = [&]() -> Bytes {
        // One record in four has 1 to 40 bytes and the others have 1 to 3000. The added 1 keeps
        // the size from being 0, which AddRecord refuses.
        size_t n = 1 + rnd(rnd(4) == 0 ? 40 : 3000);
        switch (rnd(3)) {
        case 0: return Noise(n, rnd(1000));
        case 1: return Text(n, (char)rnd(5));
        default: return Bytes(n, (char)rnd(256));
        }
    };
    const unsigned char methods[] = {COMPRESS_NONE, COMPRESS_RLE, COMPRESS_LZW};
    // The flags change with each round while the password stays the same. A round without
    // CXDF_SCRAMBLE thus meets scrambled records from earlier rounds and mixes plain ones in among
    // them.
    const unsigned long flagSets[] = {0, CXDF_KEEPOPEN, CXDF_SCRAMBLE, CXDF_CODECALL | CXDF_SCRAMBLE};
    {
        CxDataFile f;
        ASSERT_EQ(f.Create(m_path.c_str(), 0, "pw"), ERR_NONE);
    }
    unsigned long nextId = 1;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        {
            CxDataFile f(m_path.c_str(), flagSets[round % 4], "pw");
            ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
            ASSERT_EQ(f.GetNumRecords(), (long)model.size());
            for (int op = 0; op < 10; ++op) {
                // An empty model allows nothing but an add, as there is no record to rewrite or
                // delete.
                unsigned long kind = model.empty() ? 0 : rnd(3);
                // Decides at random whether an operation writes the index, so runs of changes pile
                // up that reach the disk with a later write or when the object is destroyed.
                int writeIndex = (int)rnd(2);
                unsigned char method = methods[rnd(3)];
                if (kind == 0) {
                    Rec r = {nextId++, makeData()};
                    ASSERT_EQ(f.AddRecord(r.data.data(), (long)r.data.size(), writeIndex, r.id, method), ERR_NONE);
                    model.push_back(r);
                } else if (kind == 1) {
                    size_t i = rnd((unsigned long)model.size());
                    model[i].data = makeData();
                    ASSERT_EQ(f.WriteRecord((long)i, model[i].data.data(), (long)model[i].data.size(), writeIndex,
                                            CxDataFile::KEEP_ID, method),
                              ERR_NONE);
                } else {
                    size_t i = rnd((unsigned long)model.size());
                    ASSERT_EQ(f.DeleteRecord((long)i, writeIndex), ERR_NONE);
                    model.erase(model.begin() + (long)i);
                }
            }
            ASSERT_EQ(f.VerifyAll(), ERR_NONE);
            ASSERT_EQ(f.GetNumRecords(), (long)model.size());
            for (size_t i = 0; i < model.size(); ++i) {
                EXPECT_EQ(f.FindRecord(model[i].id), (long)i);
                EXPECT_EQ(ReadBack(f, (long)i), model[i].data) << i;
            }
        }
        // The checks above used the index in memory; this one reads what the destructor left on
        // disk.
        Layout l = ParseFile(File());
        ASSERT_EQ(l.count, model.size());
    }
}

TEST_F(DataFile, RandomlyDamagedFilesStayInsideTheirBuffers)
{
    MakeFile({Text(900, 1), Noise(70, 2), Bytes(2000, 'r'), Text(3000, 3)},
             {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_RLE, COMPRESS_LZW}, CXDF_SCRAMBLE, "key");
    const Bytes good = File();
    unsigned long x = 77;
    auto rnd = [&](unsigned long n) {
        x = x * 1664525UL + 1013904223UL;
        return (unsigned long)((x >> 8) % n);
    };
    CapturedLog log(1);
    for (int round = 0; round < 150; ++round) {
        Bytes b = good;
        // Changes one to three bytes. The mask is between 1 and 255 and never 0, so each step
        // really alters its byte.
        for (unsigned long k = 1 + rnd(3); k > 0; --k)
            b[rnd((unsigned long)b.size())] ^= (char)(1 + rnd(255));
        if (rnd(2))
            FixIndexCrc(b);   // damage that passes the index CRC
        zyltest::WriteFile(m_path, b);
        zyltest::ClearErrors();
        CxDataFile f(m_path.c_str(), 0, "key");
        // Refusing the file is an acceptable result. The rest of the loop is for damage that the
        // opening let through.
        if (f.ErrorOccurred())
            continue;
        // Every record is read into a tracked block of exactly its size.
        std::vector<int> readable;
        for (long i = 0; i < f.GetNumRecords(); ++i) {
            long n = f.GetRecordSize(i);
            ASSERT_GT(n, 0);
            unsigned char* p = (unsigned char*)ZylAlloc((unsigned long)n, __FILE__, __LINE__, 0);
            ASSERT_NE(p, nullptr);
            // Remembers which records could be read before the delete, so that damage already
            // present is not blamed on the delete.
            readable.push_back(f.ReadRecord(i, p) == ERR_NONE);
            ZylFree(p, __FILE__, __LINE__);
            f.ClearError();
        }
        // Deleting the first record keeps every other readable record readable.
        if (f.GetNumRecords() > 1) {
            ASSERT_EQ(f.DeleteRecord(0, 1), ERR_NONE);
            for (long i = 0; i < f.GetNumRecords(); ++i) {
                // Deleting record 0 moved the others down by one, so record i was number i + 1
                // when readable was filled.
                if (readable[(size_t)i + 1]) {
                    EXPECT_EQ(f.VerifyRecord(i), ERR_NONE) << "round " << round << " record " << i;
                }
                f.ClearError();
            }
        }
        f.Close();
        CxDataFile g(m_path.c_str(), 0, "key");
        // After a delete and a close the file must be one that opens again, whatever the damage to
        // its records was.
        EXPECT_FALSE(g.ErrorOccurred()) << "round " << round;
    }
}

TEST_F(DataFile, WithoutItsIndexTheFileIsNeverOverwritten)
{
    MakeFile({Text(300, 1), Noise(80, 2), Text(500, 3)}, {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_NONE});
    const Bytes good = File();
    Bytes damaged = good;
    damaged[U32(good, 4) + 2] ^= 0x10;   // the index fails its CRC
    // Two ways to have an object without an index in memory while the file still holds records:
    // the object was closed, or the opening refused the file.
    struct Case {
        const char* name;
        const Bytes* file;
        bool closeFirst;
    } cases[] = {
        {"closed after use", &good, true},
        {"refused when opened", &damaged, false},
    };
    CapturedLog log(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyltest::WriteFile(m_path, *c.file);
        CxDataFile f(m_path.c_str(), 0, nullptr);
        if (c.closeFirst) {
            ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
            f.Close();
        }
        // Clears the recorded error, so that the calls below are refused because the index is not
        // there and not because of an old error.
        f.ClearError();
        zyltest::ClearErrors();
        Bytes x = Text(40, 4);
        EXPECT_NE(f.AddRecord(x.data(), 40, 1, 9, COMPRESS_NONE), ERR_NONE);
        EXPECT_NE(f.Truncate(), ERR_NONE);
        EXPECT_NE(f.WriteIndex(), ERR_NONE);
        EXPECT_EQ(f.GetNumRecords(), 0);
        f.Close();
        // With no entries in memory, a new record would belong at offset 16, on top of the first
        // record in the file. Comparing every byte shows that nothing was written there or
        // anywhere else.
        EXPECT_EQ(File(), *c.file);
    }
}

TEST_F(DataFile, AVanishedFileIsNotRecreatedUnderItsIndex)
{
    Bytes A = Text(300, 1), B = Noise(80, 2), C = Text(500, 3);
    MakeFile({A, B, C}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE});
    struct Op {
        const char* name;
        std::function<ERROR_CODE(CxDataFile&)> run;
    } ops[] = {
        {"delete", [](CxDataFile& f) { return f.DeleteRecord(0, 1); }},
        {"rewrite", [&](CxDataFile& f) { return f.WriteRecord(1, C.data(), (long)C.size(), 1, CxDataFile::KEEP_ID, 0); }},
        {"add", [&](CxDataFile& f) { return f.AddRecord(A.data(), (long)A.size(), 1, 7, 0); }},
        {"read", [&](CxDataFile& f) { Bytes b(300, ' '); return f.ReadRecord(0, &b[0]); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        // Each operation needs the file again, because the previous round removed it.
        MakeFile({A, B, C}, {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_NONE});
        // CXF_CREATE is the critical flag here. It may create a file when opening, but the
        // reopening on demand must not use it, or the entries in memory would end up describing a
        // new, empty file.
        CxDataFile f(m_path.c_str(), CXF_CREATE, nullptr);   // the stream is closed after opening
        ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
        ASSERT_FALSE(f.IsOpen());
        zyltest::RemoveFile(m_path);
        zyltest::ClearErrors();
        EXPECT_EQ(op.run(f), ERR_FOPEN);
        // The three entries stay in memory although their file is gone, and the Close below must
        // not write them out to a new one.
        EXPECT_EQ(f.GetNumRecords(), 3);
        f.ClearError();
        f.Close();
        EXPECT_FALSE(zyltest::FileExists(m_path));
    }
}

// ---- A disk that fills up -------------------------------------------------------------------

namespace {

struct Rec {
    unsigned long id;
    Bytes data;
};
typedef std::vector<Rec> Model;

// A change to the file and what the file holds before and after it.
struct Change {
    const char* name;
    Model before;
    std::vector<unsigned char> methods;   // of the records of `before`, as stored
    // Makes the change but leaves the closing to the caller, which checks the result of Close
    // separately.
    std::function<ERROR_CODE(CxDataFile&)> run;
    Model after;
    unsigned long flags = 0;
    const char* password = nullptr;
    const char* refusal = "Error writing record";   // the message of a refused write
};

} // namespace

class DataFileOnAFullDisk : public DataFile {
protected:
    // MakeFile numbers the records from 100, so the ids in `before` must be 100, 101 and so on,
    // with one method for each record.
    void Make(const Change& c)
    {
        std::vector<Bytes> records;
        for (const Rec& r : c.before)
            records.push_back(r.data);
        MakeFile(records, c.methods, c.flags, c.password);
    }

    // The file opened afresh holds exactly the records of `model`, and they verify.
    void ExpectHolds(const Model& model, const Change& c, const char* which)
    {
        SCOPED_TRACE(which);
        CxDataFile g(m_path.c_str(), c.flags, c.password);
        ASSERT_EQ(g.GetErrorCode(), ERR_NONE);
        ASSERT_EQ(g.GetNumRecords(), (long)model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            const INDEX_REC* e = g.GetIndexEntry((long)i);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->lId, model[i].id) << i;
            EXPECT_TRUE(ReadBack(g, (long)i) == model[i].data) << "record " << i;
        }
        EXPECT_EQ(g.VerifyAll(), ERR_NONE);
        ParseFile(File());
    }

    // Runs the change, its close included, with the disk full at every limit from the
    // file's length to the length the change needs, and opens the file again after each:
    // a change refused leaves every record and the index as they were (the file's bytes
    // too), a change reported done holds the records it made.
    void UnderEveryLimit(const Change& c, long long chunk = 997)
    {
        SCOPED_TRACE(c.name);
        Make(c);
        const Bytes original = File();
        long long need;
        {
            CxDataFile f(m_path.c_str(), c.flags, c.password);
            ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
            // A limit of -1 lets the change run to its end while the furthest position written is
            // noted. Furthest is read after Close, because an index written there may reach
            // further than the change itself.
            testdisk::DiskLimit watch(-1);
            ASSERT_EQ(c.run(f), ERR_NONE);
            ASSERT_EQ(f.Close(), ERR_NONE);
            need = watch.Furthest();
        }
        ExpectHolds(c.after, c, "without a limit");
        const int failed = zyltest::FailuresSoFar();
        for (long long limit : testdisk::Limits((long long)original.size(), need, chunk)) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(need));
            // Each limit starts from the same original bytes, whatever the previous one left
            // behind.
            zyltest::WriteFile(m_path, original);
            zyltest::ClearErrors();
            ERROR_CODE done, closed;
            {
                CxDataFile f(m_path.c_str(), c.flags, c.password);
                ASSERT_EQ(f.GetErrorCode(), ERR_NONE);
                testdisk::DiskLimit disk(limit);
                done = c.run(f);
                // Closed by hand while the limit still holds. disk is declared after f and is
                // destroyed before it, so a close left to f's destructor would no longer meet the
                // full disk.
                closed = f.Close();
            }
            if (done == ERR_NONE) {
                // A change may leave its index for the close, but it has to make sure of the room
                // for that index before it reports success. Otherwise the failure would come when
                // the caller already counts on the change.
                EXPECT_EQ(closed, ERR_NONE) << "a change reported done was lost when the file closed";
                ExpectHolds(c.after, c, "after the change");
            } else {
                EXPECT_EQ(done, ERR_FWRITE);
                ASSERT_FALSE(zyltest::Errors().empty());
                // The first error is the one that names the refused write, so later reports do not
                // matter; comparing just the beginning leaves room for details after it.
                EXPECT_EQ(zyltest::Errors().front().text.substr(0, std::strlen(c.refusal)), c.refusal);
                EXPECT_TRUE(File() == original) << "the refused change left the file changed";
                ExpectHolds(c.before, c, "after the refused change");
            }
            // Guards the other direction: an implementation that refused too much would pass the
            // checks above but fail here.
            if (limit >= need) {
                EXPECT_EQ(done, ERR_NONE) << "refused with room enough";
            }
            if (zyltest::FailuresSoFar() > failed)
                return;   // the first limit that fails tells enough
        }
    }
};

TEST_F(DataFileOnAFullDisk, ARecordThatGrowsNeverCostsAnother)
{
    // Five records of 20000 bytes, the first rewritten with 80000.
    Model five;
    for (unsigned long i = 0; i < 5; ++i)
        five.push_back({100 + i, Noise(20000, 10 + i)});
    const std::vector<unsigned char> plain(5, COMPRESS_NONE);
    // Growing record 0 from 20000 to 80000 bytes takes the file from 16 + 100000 + 140 = 100156
    // bytes to 160156. Limits between the two stop the change while the other four records still
    // have to be moved, which is where they could be lost.
    Model grown = five;
    grown[0].data = Noise(80000, 99);
    Model middle = five;
    middle[2].data = Noise(45000, 3);   // does not pack: stored as it is
    // Growing a record at the front of more than a move chunk of records behind it.
    Model wide = {{100, Text(3000, 1)}, {101, Noise(250000, 2)}, {102, Noise(5000, 3)}};
    Model wider = wide;
    wider[0].data = Noise(9000, 4);

    // The lambdas refer to the models above by reference, and those live until the loop below is
    // done. The scrambled case also keeps its stream open from the opening to the close.
    const Change changes[] = {
        {"the first of five, index at the close", five, plain,
         [&](CxDataFile& f) { return f.WriteRecord(0, grown[0].data.data(), 80000, 0, CxDataFile::KEEP_ID, 0); },
         grown},
        {"the middle one packed, index written", five, plain,
         [&](CxDataFile& f) {
             return f.WriteRecord(2, middle[2].data.data(), 45000, 1, CxDataFile::KEEP_ID, COMPRESS_LZW);
         },
         middle},
        {"in front of more than a move chunk", wide, {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_NONE},
         [&](CxDataFile& f) { return f.WriteRecord(0, wider[0].data.data(), 9000, 0, CxDataFile::KEEP_ID, 0); },
         wider},
        {"scrambled", five, plain,
         [&](CxDataFile& f) { return f.WriteRecord(0, grown[0].data.data(), 80000, 0, CxDataFile::KEEP_ID, 0); },
         grown, CXDF_SCRAMBLE | CXDF_KEEPOPEN, "secret"},
    };
    for (const Change& c : changes)
        UnderEveryLimit(c);
}

TEST_F(DataFileOnAFullDisk, AnAddedRecordAndItsIndexFitOrNothingChanges)
{
    Model three = {{100, Text(4000, 1)}, {101, Noise(3000, 2)}, {102, Text(6000, 3)}};
    const std::vector<unsigned char> methods = {COMPRESS_LZW, COMPRESS_NONE, COMPRESS_RLE};
    const Bytes big = Noise(30000, 7), small = Text(900, 4);
    // The new record belongs where the old index stands, directly behind the last record, and the
    // index moves behind it. If the disk fills up in between, the old index must still be intact,
    // so the cases include a large record, a small packed one and a file that has no records yet.
    Model withBig = three, withSmall = three;
    withBig.push_back({7, big});
    withSmall.push_back({8, small});
    Model none;
    Model first = {{9, small}};

    const Change changes[] = {
        {"index at the close", three, methods,
         [&](CxDataFile& f) { return f.AddRecord(big.data(), (long)big.size(), 0, 7, COMPRESS_NONE); }, withBig},
        {"index written", three, methods,
         [&](CxDataFile& f) { return f.AddRecord(big.data(), (long)big.size(), 1, 7, COMPRESS_NONE); }, withBig},
        {"packed, shorter than the index", three, methods,
         [&](CxDataFile& f) { return f.AddRecord(small.data(), (long)small.size(), 0, 8, COMPRESS_LZW); }, withSmall},
        {"into an empty file", none, {},
         [&](CxDataFile& f) { return f.AddRecord(small.data(), (long)small.size(), 0, 9, COMPRESS_NONE); }, first},
        {"scrambled", three, methods,
         [&](CxDataFile& f) { return f.AddRecord(big.data(), (long)big.size(), 0, 7, COMPRESS_NONE); }, withBig,
         CXDF_SCRAMBLE, "pw"},
    };
    for (const Change& c : changes)
        UnderEveryLimit(c);
}

TEST_F(DataFileOnAFullDisk, ChangesThatMakeRoomNeedNone)
{
    Model four = {{100, Text(4000, 1)}, {101, Noise(3000, 2)}, {102, Text(6000, 3)}, {103, Noise(2000, 4)}};
    const std::vector<unsigned char> methods = {COMPRESS_NONE, COMPRESS_NONE, COMPRESS_RLE, COMPRESS_NONE};
    Model shorter = four;
    shorter[0].data = Text(100, 5);
    Model deleted = four;
    deleted.erase(deleted.begin() + 1);
    // A last record kept run-length packed: packed again with LZW it would take more
    // room than it had, past the end of the records.
    Model runs = {{100, Noise(10, 1)}, {101, Bytes(10000, 'x')}};
    // Record 0 goes, and the remaining record keeps its id 101, though it now has index 0.
    Model runsLeft = {runs[1]};

    const Change changes[] = {
        {"a shorter record", four, methods,
         [&](CxDataFile& f) { return f.WriteRecord(0, shorter[0].data.data(), 100, 0, CxDataFile::KEEP_ID, 0); },
         shorter},
        {"a delete, index at the close", four, methods, [](CxDataFile& f) { return f.DeleteRecord(1, 0); }, deleted},
        {"a delete, index written", four, methods, [](CxDataFile& f) { return f.DeleteRecord(1, 1); }, deleted},
        {"a delete in front of a record packed by runs", runs, {COMPRESS_NONE, COMPRESS_RLE},
         [](CxDataFile& f) { return f.DeleteRecord(0, 0); }, runsLeft},
        {"a delete and a cut", four, methods,
         [](CxDataFile& f) {
             // Two calls count as one change here. The second runs if the first succeeded, and a
             // refusal of either would have to leave the original bytes in place.
             ERROR_CODE rc = f.DeleteRecord(1, 0);
             return rc != ERR_NONE ? rc : f.Truncate();
         },
         deleted},
        {"a delete and the index on request", four, methods,
         [](CxDataFile& f) {
             // The delete leaves its index unwritten and the explicit WriteIndex puts it on disk,
             // so the close has nothing left to add.
             ERROR_CODE rc = f.DeleteRecord(1, 0);
             return rc != ERR_NONE ? rc : f.WriteIndex();
         },
         deleted},
    };
    // The limits begin at the file's original length. Where a change needs no more than that, it
    // has to succeed at each of them, even on a disk with no free byte.
    for (const Change& c : changes)
        UnderEveryLimit(c);
}

TEST_F(DataFileOnAFullDisk, AChangeOnAFullDiskKeepsTheIndexInMemory)
{
    // The case as a user meets it: the rewrite is refused, the object holds the error,
    // the entries in memory are those of the file, and nothing is written at the close.
    std::vector<Bytes> records;
    for (unsigned long i = 0; i < 5; ++i)
        records.push_back(Noise(20000, 10 + i));
    MakeFile(records, std::vector<unsigned char>(5, COMPRESS_NONE));
    const Bytes before = File();
    const Bytes longer = Noise(80000, 99);
    {
        CxDataFile f(m_path.c_str(), 0, nullptr);
        // Keeps copies of the entries instead of the pointers, which lead into the object's own
        // index and would show a change on both sides of the comparison.
        std::vector<INDEX_REC> entries;
        for (long i = 0; i < 5; ++i)
            entries.push_back(*f.GetIndexEntry(i));
        // The file has 100156 bytes and the rewrite would bring it to 160156, so 30000 bytes of
        // extra room are too few, though more than the 20000 of a single neighbouring record.
        testdisk::DiskLimit disk((long long)before.size() + 30000);
        EXPECT_EQ(f.WriteRecord(0, longer.data(), 80000, 0, 42, COMPRESS_NONE), ERR_FWRITE);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].text, "Error writing record");
        // Not dirty means that the object holds no entries that differ from the file, so the close
        // has no index to write.
        EXPECT_FALSE(f.IsDirty());
        for (long i = 0; i < 5; ++i)
            EXPECT_EQ(std::memcmp(f.GetIndexEntry(i), &entries[(size_t)i], sizeof(INDEX_REC)), 0) << i;
        EXPECT_EQ(f.Close(), ERR_FWRITE);   // the error stays recorded
        // One refused write in all: Close returns the recorded error without trying to write
        // again.
        EXPECT_EQ(disk.Refused(), 1);
    }
    EXPECT_TRUE(File() == before);
}
