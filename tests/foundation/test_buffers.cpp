// Memory buffers: owned and borrowed buffers, file buffers and the temporary-buffer pool.
#include "zyltest.h"
#include "failalloc.h"
#include "cxbuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using zyltest::CapturedLog;

namespace {

int s_nAllowed = 0;
void* FailAfterSome(size_t n) { return s_nAllowed-- > 0 ? std::malloc(n) : nullptr; }

// Restores the pool after each test.
class Pool : public testing::Test {
protected:
    void TearDown() override
    {
        CxTempBuffer::FreePool();
        CxTempBuffer::InitPool(0, 0);
    }
};

} // namespace

TEST(Buffer, AllocFreeAndSameSize)
{
    long blocks = ZylGetUsedBlocks();
    CxBuffer b(64);
    ASSERT_NE(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetSize(), 64u);
    EXPECT_FALSE(b.IsPrivate());
    EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
    std::memset(b.GetBuffer(), 0x5A, 64);
    unsigned char* before = b.GetBuffer();
    EXPECT_EQ(b.Alloc(64), ERR_NONE);       // the same size keeps memory and contents
    EXPECT_EQ(b.GetBuffer(), before);
    EXPECT_EQ(b.GetBuffer()[63], 0x5A);
    EXPECT_EQ(b.Alloc(10), ERR_NONE);
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
    const CxBuffer& cb = b;
    EXPECT_EQ(cb.GetBuffer(), b.GetBuffer());
    EXPECT_EQ(b.Alloc(0), ERR_NONE);        // no memory at all
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
    b.Alloc(5);
    b.Free();
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
}

TEST(Buffer, BorrowedMemoryIsNeverFreed)
{
    unsigned char own[16] = {1, 2, 3};
    long blocks = ZylGetUsedBlocks();
    {
        CxBuffer b(own, sizeof(own), 1);
        EXPECT_TRUE(b.IsPrivate());
        EXPECT_EQ(b.GetBuffer(), own);
        EXPECT_EQ(b.GetSize(), 16u);
        b.Free();                           // forgets it, keeps the borrowed bit
        EXPECT_EQ(b.GetBuffer(), nullptr);
        EXPECT_TRUE(b.IsPrivate());
        b.Alloc(8);                         // new memory of its own
        EXPECT_FALSE(b.IsPrivate());
        EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
    }
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
    {
        CxBuffer b(own, sizeof(own), 1);
    }   // destroyed without touching the caller's memory (the guard check would see it)
    EXPECT_EQ(own[2], 3);
    // Owned wrapped memory is released by the buffer.
    unsigned char* mem = (unsigned char*)ZylAlloc(32, __FILE__, __LINE__, 0);
    {
        CxBuffer b(mem, 32, 0);
        EXPECT_FALSE(b.IsPrivate());
    }
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
}

TEST(Buffer, AllocationFailureIsRecordedAndSticky)
{
    zyltest::ClearErrors();
    CxBuffer b(16);
    testalloc::FailCount() = 2;   // both attempts of the one ZylAlloc
    ZylSetSystemAllocator(testalloc::FailingAlloc);
    ERROR_CODE r = b.Alloc(100);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(r, ERR_MEMORY);
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetSize(), 0u);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].text, "Could not allocate 100 bytes for a CxBuffer object");
    EXPECT_EQ(b.Alloc(50), ERR_MEMORY);     // refused until cleared
    EXPECT_EQ(b.GetBuffer(), nullptr);
    b.ClearError();
    EXPECT_EQ(b.Alloc(50), ERR_NONE);
    EXPECT_NE(b.GetBuffer(), nullptr);

    // A size that does not fit the 31-bit size field is refused the same way.
    zyltest::ClearErrors();
    CxBuffer huge;
    EXPECT_EQ(huge.Alloc(0x80000000UL), ERR_MEMORY);
    EXPECT_EQ(huge.GetSize(), 0u);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
}

TEST(Buffer, FileBufferName)
{
    CxFileBuffer f;
    EXPECT_TRUE(f.GetFileName().IsEmpty());
    f.SetFileName("images\\back.pcx");
    EXPECT_EQ(f.GetFileName(), CxString("images\\back.pcx"));
    CxString other("spr1.pcx");
    f.SetFileName(other);
    EXPECT_EQ(f.GetFileName().Compare("spr1.pcx"), 0);
    EXPECT_EQ(f.GetSize(), 0u);
}

TEST_F(Pool, WithoutPoolEveryTempBufferIsItsOwn)
{
    CapturedLog log(3);
    CxTempBuffer t(100);
    ASSERT_NE(t.GetBuffer(), nullptr);
    EXPECT_TRUE(t.IsOwnAllocation());
    EXPECT_EQ(t.GetSize(), 100u);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Warning: CxTempBuffer() - Buffer is too large. in ", 0), 0u) << lines[0];
}

TEST_F(Pool, TakesAndReturnsPoolBlocks)
{
    ASSERT_EQ(CxTempBuffer::InitPool(2, 1024), 0);
    EXPECT_EQ(g_lTempBufferSize, 1024u);
    EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 2);
    long blocks = ZylGetUsedBlocks();
    {
        CxTempBuffer a(1000);
        EXPECT_FALSE(a.IsOwnAllocation());
        EXPECT_EQ(a.GetSize(), 1000u);
        EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 1);
        CxTempBuffer b(1024);
        EXPECT_FALSE(b.IsOwnAllocation());
        EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 0);
        CxTempBuffer c(10);                 // the pool is empty: memory of its own
        EXPECT_TRUE(c.IsOwnAllocation());
        EXPECT_EQ(ZylGetUsedBlocks(), blocks + 1);
        unsigned char* block = a.GetBuffer();
        a.Free();
        EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 1);
        EXPECT_EQ(g_cTempBufferPool.Peek(), block);
        a.Alloc(500);                       // the same block again
        EXPECT_EQ(a.GetBuffer(), block);
    }
    EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 2);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);
    EXPECT_EQ(CxTempBuffer::FreePool(), 0);
    EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 0);
    EXPECT_EQ(ZylGetUsedBlocks(), blocks - 2);
}

TEST_F(Pool, BlockOfAnEarlierPoolIsNotReused)
{
    ASSERT_EQ(CxTempBuffer::InitPool(1, 64), 0);
    long blocks = ZylGetUsedBlocks();
    CxTempBuffer* t = ZYL_NEW CxTempBuffer(64);
    ASSERT_FALSE(t->IsOwnAllocation());
    // A new pool of larger blocks while the old block is out.
    ASSERT_EQ(CxTempBuffer::InitPool(1, 4096), 0);
    delete t;     // the 64-byte block must not join the 4096-byte pool
    EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 1);
    CxTempBuffer big(4096);
    EXPECT_FALSE(big.IsOwnAllocation());
    std::memset(big.GetBuffer(), 0xAB, 4096);   // would overrun a 64-byte block
    big.Free();
    EXPECT_EQ(ZylGetUsedBlocks(), blocks);      // old block released, new pool block in
}

TEST_F(Pool, InitPoolReportsAllocationFailure)
{
    s_nAllowed = 2;     // the stack and one block; the second block fails
    ZylSetSystemAllocator(FailAfterSome);
    int r = CxTempBuffer::InitPool(3, 256);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g_cTempBufferPool.GetNumEntries(), 1);     // the blocks made so far stay
    EXPECT_EQ(g_lTempBufferSize, 256u);
}
