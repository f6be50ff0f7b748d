// The tracked allocator: block layout, fills, entry choice, checks, leak report, failures.
#include "zyltest.h"
#include "failalloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using zyltest::CapturedLog;
using testalloc::FailCount;
using testalloc::FailingAlloc;

namespace {

// Reads the entry number stored low byte first in the four bytes before the front guard word. It
// goes byte by byte because p - 6 is not aligned for a wider read, and the top byte is widened
// before the shift so that it cannot reach the sign bit of an int.
unsigned long EntryOf(const void* p)
{
    const unsigned char* b = (const unsigned char*)p - 6;
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned long)b[3] << 24);
}

unsigned short WordAt(const void* p)
{
    const unsigned char* b = (const unsigned char*)p;
    return (unsigned short)(b[0] | (b[1] << 8));
}

// Matches only at the start of a line, since the messages end in text that the tests do not fix.
bool HasLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The handler is given nothing but a byte count, so its results are kept at file level. A test
// must reset the counter before each case.
int s_nPurges = 0;
unsigned long s_lPurgeBytes = 0;
void CountingPurge(unsigned long bytes)
{
    ++s_nPurges;
    s_lPurgeBytes = bytes;
}

} // namespace

TEST(Memory, BlockLayoutAndFills)
{
    unsigned char* p = (unsigned char*)ZylAlloc(10, "layout.cpp", 12, 0);
    ASSERT_NE(p, nullptr);
    // A last argument of 0 fills the new block with 0xCC; the second block below passes 1 and must
    // read as zeros.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0xCC) << i;
    // From p - 6 on, memory holds the entry number (4 bytes), 0x1234 (2), the caller's bytes, then
    // 0x5678 (2).
    EXPECT_EQ(WordAt(p - 2), 0x1234);
    EXPECT_EQ(WordAt(p + 10), 0x5678);
    const ZYL_MEMBLOCK* e = ZylFindMemBlock(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ZylGetMemBlockEntry((long)EntryOf(p)), e);
    EXPECT_EQ(e->lSize, 10u);
    EXPECT_STREQ(e->pszFile, "layout.cpp");
    EXPECT_EQ(e->nLine, 12u);
    EXPECT_EQ(e->nState, 1);
    // The header before p is only six bytes, so the allocator has to place it off alignment to
    // keep the caller's pointer aligned.
    EXPECT_EQ((uintptr_t)p % alignof(std::max_align_t), 0u);
    EXPECT_TRUE(ZylCheckBlock(p));
    ZylFree(p, "layout.cpp", 20);

    unsigned char* z = (unsigned char*)ZylAlloc(33, "layout.cpp", 22, 1);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(z[i], 0) << i;
    ZylFree(z, "layout.cpp", 25);
}

TEST(Memory, ReleasedEntryIsReusedThenPastHighest)
{
    void* a = ZylAlloc(8, __FILE__, __LINE__, 0);
    unsigned long ea = EntryOf(a);
    ZylFree(a, __FILE__, __LINE__);
    EXPECT_EQ(ZylGetFreeSlotHint(), (long)ea);
    void* b = ZylAlloc(8, __FILE__, __LINE__, 0);
    EXPECT_EQ(EntryOf(b), ea);
    // The hint is used up: the next block goes to the entry right after the highest one.
    const long highest = ZylGetHighestSlot();
    void* c = ZylAlloc(8, __FILE__, __LINE__, 0);
    EXPECT_EQ((long)EntryOf(c), highest + 1);
    EXPECT_EQ((long)EntryOf(c), ZylGetHighestSlot());
    ZylFree(c, __FILE__, __LINE__);
    ZylFree(b, __FILE__, __LINE__);
}

TEST(Memory, StatisticsFollowBlocks)
{
    // Other blocks may be alive, as global new is tracked too, so the test compares with a
    // starting value. Only the requested 1000 bytes are counted, without header and guards.
    long bytes = ZylGetAllocatedBytes();
    long blocks = ZylGetUsedBlocks();
    void* p = ZylAlloc(1000, __FILE__, __LINE__, 0);
    EXPECT_EQ(ZylGetAllocatedBytes(), bytes + 1000);
    EXPECT_EQ(ZylGetAllocatedMemory(), bytes + 1000);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
    // Peaks may date from an earlier test, so only a lower bound holds.
    EXPECT_GE(ZylGetPeakBytes(), bytes + 1000);
    EXPECT_GE(ZylGetPeakUsedBlocks(), blocks + 1);
    ZylFree(p, __FILE__, __LINE__);
    EXPECT_EQ(ZylGetAllocatedBytes(), bytes);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
}

TEST(Memory, OverrunIsReportedAndBlockStillReleased)
{
    CapturedLog log(2);
    unsigned char* p = (unsigned char*)ZylAlloc(16, "over.cpp", 77, 0);
    long blocks = ZylGetUsedBlocks();
    // Hits the low byte of the rear guard, which turns 0x5678 into 0x5600.
    p[16] = 0;                     // one byte past the end
    ZylFree(p, "free.cpp", 5);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks - 1);
    auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // The report names the place of allocation, not the place of the free that noticed the damage.
    EXPECT_EQ(lines[0].rfind("Error: Pointer overrun (File over.cpp, Line 77) in ", 0), 0u) << lines[0];
}

TEST(Memory, UnderrunIsReported)
{
    CapturedLog log(2);
    unsigned char* p = (unsigned char*)ZylAlloc(4, "under.cpp", 3, 0);
    // This is the high byte of the front guard: 0x1234 becomes 0x0034. Putting 0x12 back makes the
    // block pass again, so the expected log line comes from the first ZylCheckBlock, not from
    // ZylFree.
    p[-1] = 0;
    EXPECT_FALSE(ZylCheckBlock(p));
    p[-1] = 0x12;
    EXPECT_TRUE(ZylCheckBlock(p));
    ZylFree(p, "under.cpp", 9);
    EXPECT_TRUE(HasLine(log.Lines(), "Error: Pointer underrun (File under.cpp, Line 3) in "));
}

TEST(Memory, DamagedEntryNumberIsFoundBySearch)
{
    CapturedLog log(2);
    unsigned char* p = (unsigned char*)ZylAlloc(4, "num.cpp", 8, 0);
    unsigned long e = EntryOf(p);
    // Makes the stored number 0x7FFFFFFF, far outside the table, and leaves the guard word intact.
    // The lookup then has to find the entry by its pointer, which is why e was read beforehand.
    p[-6] = 0xFF;
    p[-5] = 0xFF;
    p[-4] = 0xFF;
    p[-3] = 0x7F;
    EXPECT_EQ(ZylFindMemBlock(p), ZylGetMemBlockEntry((long)e));
    EXPECT_TRUE(HasLine(log.Lines(), "Error: Pointer underrun detected in MemBlock: "));
    ZylFree(p, "num.cpp", 12);
    EXPECT_EQ(ZylGetFreeSlotHint(), 0);    // the stored number was out of range
    EXPECT_EQ(ZylGetMemBlockEntry((long)e)->nState, 0);
}

TEST(Memory, DoubleAndNullFreeAreReportedNotReleased)
{
    CapturedLog log(2);
    void* p = ZylAlloc(24, __FILE__, __LINE__, 0);
    ZylFree(p, "twice.cpp", 1);
    // Taken after the one valid free; neither of the next two calls may change it.
    long blocks = ZylGetUsedBlocks();
    ZylFree(p, "twice.cpp", 2);
    ZylFree(nullptr, "null.cpp", 3);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
    auto lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, "Error: Attempt to free invalid pointer in File twice.cpp, line 2 in "));
    EXPECT_TRUE(HasLine(lines, "Error: Attempt to free NULL pointer in file null.cpp, line 3 in "));
    EXPECT_TRUE(HasLine(lines, "Error: Block not found: "));
}

TEST(Memory, LeakReportLeavesOutMarkedBlocks)
{
    void* before = ZylAlloc(11, "before_mark.cpp", 1, 0);
    MarkMemBlocks();
    void* after = ZylAlloc(13, "after_mark.cpp", 2, 0);
    std::vector<std::string> lines;
    {
        CapturedLog log(4);
        // Only reports: both blocks stay allocated and are freed below, ahead of the ASSERT, which
        // would leave the test early.
        VerifyAllBlocksDeleted();
        lines = log.Lines();
    }
    ZylFree(after, __FILE__, __LINE__);
    ZylFree(before, __FILE__, __LINE__);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Info: Max memory footprint: ", 0), 0u);
    EXPECT_TRUE(HasLine(lines, "Error: Memory Block not freed: Size: 13, File after_mark.cpp, Line 2 in "));
    EXPECT_FALSE(HasLine(lines, "Error: Memory Block not freed: Size: 11, File before_mark.cpp"));
    EXPECT_EQ(lines.back().rfind("Error: Total unfreed memory: ", 0), 0u) << lines.back();
}

TEST(Memory, FailedAllocationPurgesOnceAndRetries)
{
    CapturedLog log(2);
    s_nPurges = 0;
    // The allocator and the purge handler are shared by the whole program. The checks up to their
    // reset are EXPECT, which carries on after a failure, so the reset is still reached.
    ZylSetSystemAllocator(FailingAlloc);
    ZYLPURGEFUNC old = ZylGetPurgeHandler();
    ZylSetPurgeHandler(CountingPurge);
    long blocks = ZylGetUsedBlocks();

    FailCount() = 1;           // the first try fails, the retry succeeds
    void* p = ZylAlloc(100, __FILE__, __LINE__, 0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(s_nPurges, 1);
    // 100 bytes plus 4 for the entry number and 2 for each guard make 108; alignment may add more.
    EXPECT_GE(s_lPurgeBytes, 108u);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
    ZylFree(p, __FILE__, __LINE__);

    s_nPurges = 0;
    FailCount() = 2;           // both tries fail
    EXPECT_EQ(ZylAlloc(100, "fail.cpp", 44, 0), nullptr);
    EXPECT_EQ(s_nPurges, 1);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
    ZylSetSystemAllocator(nullptr);
    ZylSetPurgeHandler(old);
    EXPECT_TRUE(HasLine(log.Lines(), "Error: Could not allocate 100 bytes, file fail.cpp, line 44 in "));
}

TEST(Memory, SizesThatDoNotFitFail)
{
    // Adding the 8 bytes of header and guards would wrap SIZE_MAX - 3 round to 4, so the size must
    // be checked before the sum. volatile keeps the compiler from working with a known constant.
    volatile size_t huge = SIZE_MAX - 3;
    EXPECT_EQ(ZylAllocSized(huge, __FILE__, __LINE__, 0), nullptr);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
    zyltest::ClearErrors();
    CapturedLog log(0);
    EXPECT_EQ(ZylAlloc(0, __FILE__, __LINE__, 0), nullptr);   // asserted and refused
    EXPECT_EQ(zyltest::Errors().size(), 1u);
}

TEST(Memory, FullTableFailsInsideTheTable)
{
    std::vector<void*> blocks;
    // Without this, growing the vector would call global new and take table entries itself, and
    // with the table full the growth would fail.
    blocks.reserve(ZYL_MEM_TABLE_SIZE);
    for (;;) {
        void* p = ZylAlloc(1, __FILE__, __LINE__, 0);
        if (!p)
            break;
        blocks.push_back(p);
        ASSERT_LE(blocks.size(), (size_t)ZYL_MEM_TABLE_SIZE);
    }
    EXPECT_EQ(ZylGetUsedBlocks(), (long)ZYL_MEM_TABLE_SIZE);
    EXPECT_EQ(ZylGetHighestSlot(), (long)ZYL_MEM_TABLE_SIZE - 1);
    // With the table full, the hint is taken first, then the first free entry from 0 on.
    size_t a = blocks.size() / 3, b = 2 * blocks.size() / 3;
    unsigned long ea = EntryOf(blocks[a]), eb = EntryOf(blocks[b]);
    // The order matters: b is freed last, so the hint points to eb and the next block goes there.
    // The one after that finds ea by the scan.
    ZylFree(blocks[a], __FILE__, __LINE__);
    ZylFree(blocks[b], __FILE__, __LINE__);
    blocks[b] = ZylAlloc(1, __FILE__, __LINE__, 0);
    EXPECT_EQ(EntryOf(blocks[b]), eb);
    blocks[a] = ZylAlloc(1, __FILE__, __LINE__, 0);
    EXPECT_EQ(EntryOf(blocks[a]), ea);
    for (void* p : blocks)
        ZylFree(p, __FILE__, __LINE__);
}

TEST(Memory, AlignmentForEveryForm)
{
    struct alignas(64) Wide {
        char c[64];
    };
    // An over-aligned type goes through the aligned form of operator new, and the header and
    // guards must still sit right against the block for ZylCheckBlock to pass.
    Wide* w = new Wide;
    EXPECT_EQ((uintptr_t)w % 64, 0u);
    EXPECT_TRUE(ZylIsValidBlock(w));
    EXPECT_TRUE(ZylCheckBlock(w));
    delete w;
    double* d = ZYL_NEW double[3];
    EXPECT_EQ((uintptr_t)d % alignof(std::max_align_t), 0u);
    EXPECT_STREQ(ZylFindMemBlock(d)->pszFile, __FILE__);
    delete[] d;
}

TEST(Memory, ReallocCopiesAndKeepsOldOnFailure)
{
    char* p = (char*)ZylAlloc(4, __FILE__, __LINE__, 0);
    std::memcpy(p, "abcd", 4);
    char* q = (char*)ZylRealloc(p, 8, __FILE__, __LINE__);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    // Only the four old bytes are copied; the grown part carries the usual fill.
    EXPECT_EQ((unsigned char)q[4], 0xCC);
    ZylSetSystemAllocator(FailingAlloc);
    // Two failures cover the first try and the retry after the purge. The null result then leaves
    // q valid and still owned by the caller.
    FailCount() = 2;
    EXPECT_EQ(ZylRealloc(q, 16, __FILE__, __LINE__), nullptr);
    ZylSetSystemAllocator(nullptr);
    EXPECT_TRUE(ZylIsValidBlock(q));
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    // Size 0 frees the block, so here a null result does not mean failure. A caller must tell the
    // two apart by the size it passed.
    EXPECT_EQ(ZylRealloc(q, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(ZylFindMemBlock(q), nullptr);
}

TEST(Memory, CompactionMovesEntriesAndKeepsBlocksFindable)
{
    std::vector<void*> keep, drop;
    for (int i = 0; i < 50; ++i) {
        // Alternating the two lists leaves gaps between the kept entries once drop is freed.
        keep.push_back(ZylAlloc(8, __FILE__, __LINE__, 0));
        drop.push_back(ZylAlloc(8, __FILE__, __LINE__, 0));
    }
    for (void* p : drop)
        ZylFree(p, __FILE__, __LINE__);
    ZylCompactMemBlocks();
    // With no gaps left, the used entries run from 0 to count - 1.
    EXPECT_EQ(ZylGetHighestSlot(), ZylGetUsedBlocks() - 1);
    for (long i = 0; i < ZylGetUsedBlocks(); ++i)
        EXPECT_NE(ZylGetMemBlockEntry(i)->nState, 0) << i;
    for (void* p : keep) {
        ASSERT_TRUE(ZylIsValidBlock(p));
        // An entry that moves needs its new number written into the block's header. A ZYL_MEMBLOCK
        // pointer taken before compaction may no longer describe the same block.
        EXPECT_EQ(ZylGetMemBlockEntry((long)EntryOf(p))->pUser, p);
        EXPECT_TRUE(ZylCheckBlock(p));
    }
    EXPECT_EQ(ZylCheckAllBlocks(), 0);
    for (void* p : keep)
        ZylFree(p, __FILE__, __LINE__);
}

TEST(Memory, DumpListsBlocksAndSummary)
{
    CapturedLog log(4);
    void* p = ZylAlloc(5, "dump.cpp", 6, 0);
    char want[96];
    std::snprintf(want, sizeof(want), "MemBlock[%05lu] Size: 00000005, File: dump.cpp(6). Address: ", EntryOf(p));
    ZylDumpMemBlocks();
    auto lines = log.Lines();
    ZylFree(p, __FILE__, __LINE__);
    bool found = false;
    for (const auto& l : lines)
        found = found || l.find(want) != std::string::npos;
    EXPECT_TRUE(found) << want << " in " << lines.size() << " lines, first: " << (lines.empty() ? "" : lines[0]);
    // Must stop the test here, as the indexes below would wrap on a shorter log.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4].rfind("Info: Total memory currently allocated: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("Info: Number of used blocks: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Info: Average block size: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 1].rfind("Info: Number of blocks larger than average size: ", 0), 0u);
}

TEST(Memory, FillAndFastCopy)
{
    unsigned short w[7] = {};
    // The count is in elements, not bytes: six of seven are filled and the last shows any overrun.
    ZylFill16(w, 0xBEEF, 6);
    EXPECT_EQ(w[5], 0xBEEF);
    EXPECT_EQ(w[6], 0);
    // Zero and negative counts must write nothing.
    ZylFill16(w, 1, 0);
    ZylFill16(w, 1, -3);
    EXPECT_EQ(w[0], 0xBEEF);
    unsigned long d[5] = {};
    ZylFill32(d, 0xDEADBEEFUL, 4);
    EXPECT_EQ(d[3], 0xDEADBEEFUL);
    EXPECT_EQ(d[4], 0u);
    for (unsigned long n : {0ul, 1ul, 63ul, 64ul, 65ul, 200ul, 1000ul}) {
        std::vector<unsigned char> src(n + 8), dst(n + 8, 0xEE);
        // The pattern repeats only after 256 bytes, so a 64-byte piece copied to a neighbouring
        // place would show.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = (unsigned char)(i * 7 + 3);
        ZylFastMemCopy(dst.data(), src.data(), n);
        EXPECT_EQ(std::memcmp(dst.data(), src.data(), n), 0) << n;
        // The byte after the copied range still holds its first value, so nothing ran past n.
        EXPECT_EQ(dst[n], 0xEE) << n;
    }
}

TEST(Memory, GlobalNewIsTrackedAndWarnsAtLevelThree)
{
    CapturedLog log(3);
    int* p = new int(5);
    EXPECT_TRUE(ZylIsValidBlock(p));
    // Plain new has no file to pass on, unlike ZYL_NEW, so the entry holds an empty name.
    EXPECT_STREQ(ZylFindMemBlock(p)->pszFile, "");
    delete p;
    auto raw = zyltest::ReadLogLines(log.Path());
    bool warned = false;
    // Written as i + 1 < size so that an empty log does not wrap the unsigned bound; the two
    // warning lines must follow each other.
    for (size_t i = 0; i + 1 < raw.size(); ++i)
        warned = warned || (raw[i] == "Warning: Call to new(size_t) was not replaced by new(size_t, const CHAR *, I32)." &&
                            raw[i + 1].rfind("\tMemory-Leak checking cannot be performed on this object.", 0) == 0);
    EXPECT_TRUE(warned);
}
