// The cache's purge and the pictures: when an allocation is refused, the purge frees only
// pixels that can be brought back exactly (bitmaps as read from their files, read again on
// the next lock), and every surface reads back as it was. The shortage comes through the
// allocator's own hooks: the system allocator refuses large blocks, and the measure of
// free memory that the purge compares against says memory is short.
#include "imagetest.h"

#include <memory>
#include <string>
#include <vector>

#include "cxfile.h"
#include "failalloc.h"
#include "zylfile.h"

namespace {

std::string Dir()
{
    static std::string dir = zyltest::TempDir("purge");
    return dir;
}
std::string InDir(const std::string& name) { return Dir() + "\\" + name; }

// The whole pixel memory of a surface, row by row (width x bytes per pixel of each row).
std::vector<BYTE> Pixels(CxDrawSurface& s)
{
    std::vector<BYTE> out;
    s.Lock();
    const BYTE* bits = static_cast<const BYTE*>(s.GetBits());
    if (bits) {
        const size_t bytes = (size_t)s.GetBpp() / 8, row = (size_t)s.GetWidth() * bytes;
        for (long y = 0; y < s.GetHeight(); ++y)
            out.insert(out.end(), bits + (size_t)y * s.GetPitch() * bytes, bits + (size_t)y * s.GetPitch() * bytes + row);
    }
    s.UnLock();
    return out;
}

// How the pixels differ from what they were: "" when they are the same.
std::string Changed(const std::vector<BYTE>& now, const std::vector<BYTE>& before)
{
    if (now.size() != before.size())
        return std::to_string(now.size()) + " bytes instead of " + std::to_string(before.size());
    size_t n = 0, first = 0;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i] && n++ == 0)
            first = i;
    if (!n)
        return "";
    char text[96];
    std::snprintf(text, sizeof(text), "%zu of %zu bytes, the first at %zu reading 0x%02X", n, now.size(), first,
                  now[first]);
    return text;
}

// A picture of its own in every surface: no two alike, no byte 0xCC or 0xDD in a row.
void Paint(CxDrawSurface& s, int seed)
{
    s.Lock();
    BYTE* bits = static_cast<BYTE*>(s.GetBits());
    const long bytes = s.GetBpp() / 8;
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth() * bytes; ++x)
            bits[(y * s.GetPitch()) * bytes + x] = (BYTE)(1 + (x * 7 + y * 13 + seed * 29) % 200);
    s.UnLock();
}

// A 16-bit bottom-up BMP of five bits per channel (the library writes no BMP files).
std::string Bmp16(long width, long height, int seed)
{
    const long rowBytes = ((width * 2 + 3) / 4) * 4;
    std::string f(54 + (size_t)(rowBytes * height), '\0');
    f[0] = 'B';
    f[1] = 'M';
    imagetest::PutU32(f, 2, (unsigned long)f.size());
    imagetest::PutU32(f, 10, 54);
    imagetest::PutU32(f, 14, 40);
    imagetest::PutU32(f, 18, (unsigned long)width);
    imagetest::PutU32(f, 22, (unsigned long)height);
    imagetest::PutU16(f, 26, 1);
    imagetest::PutU16(f, 28, 16);
    imagetest::PutU32(f, 34, (unsigned long)(rowBytes * height));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            imagetest::PutU16(f, 54 + (size_t)(y * rowBytes + x * 2), (unsigned)((x * 977 + y * 131 + seed) & 0x7FFF));
    return f;
}

// A large picture that the shortage refuses: ERR_MEMORY, reported, as without a cache.
void RefusedAllocation()
{
    testalloc::Shortage shortage(1000000);
    zyltest::ClearErrors();
    CxDrawSurface large(1200, 1000, 8);
    EXPECT_EQ(shortage.Refused(), 2) << "one refusal, one retry after the purge";
    EXPECT_EQ(large.GetErrorCode(), ERR_MEMORY);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_MEMORY);
    zyltest::ClearErrors();
}

class Purge : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::ClearErrors();
        CxError::ClearErrorCount();
    }
    void TearDown() override { zyltest::ClearErrors(); }
};

} // namespace

// Drawn bitmaps (one locked) and bitmaps read from PCX, Targa and ZYL files: the refused
// allocation frees the pixels of the unlocked bitmaps that are as read, none else, and
// every bitmap reads back exactly as before, the freed ones read again from their files.
TEST_F(Purge, ARefusedAllocationChangesNoPicture)
{
    std::vector<std::unique_ptr<CxBitmap>> drawn;
    const long depths[] = {8, 16, 24};
    for (int i = 0; i < 3; ++i) {
        drawn.emplace_back(new CxBitmap(40 + i, 30, depths[i]));
        Paint(*drawn.back(), i);
    }
    const struct {
        const char* name;
        long bpp;
    } files[] = {{"sprite.pcx", 8}, {"sprite.tga", 24}, {"sprite.zyl", 16}, {"changed.pcx", 8}, {"locked.tga", 32}};
    std::vector<std::unique_ptr<CxBitmap>> loaded;
    for (size_t i = 0; i < sizeof(files) / sizeof(files[0]); ++i) {
        CxBitmap source(37, 21, files[i].bpp);
        Paint(source, 10 + (int)i);
        ASSERT_EQ(source.Save(InDir(files[i].name).c_str()), ERR_NONE) << files[i].name;
        loaded.emplace_back(new CxBitmap(CxString(InDir(files[i].name).c_str())));
        ASSERT_EQ(loaded.back()->GetErrorCode(), ERR_NONE) << files[i].name;
        ASSERT_EQ(Changed(Pixels(*loaded.back()), Pixels(source)), "") << files[i].name;
        EXPECT_TRUE(loaded.back()->CanReadAgain()) << files[i].name;
    }
    CxBitmap& changed = *loaded[3];
    CxBitmap& lockedFile = *loaded[4];
    changed.PutPixel(3, 4, 77);     // no longer as read: the file cannot give it back
    EXPECT_FALSE(changed.CanReadAgain());

    std::vector<CxBitmap*> all;
    for (auto& b : drawn)
        all.push_back(b.get());
    for (auto& b : loaded)
        all.push_back(b.get());
    std::vector<std::vector<BYTE>> before;
    for (CxBitmap* b : all)
        before.push_back(Pixels(*b));

    drawn[1]->Lock();
    lockedFile.Lock();
    RefusedAllocation();
    drawn[1]->UnLock();
    lockedFile.UnLock();

    // Freed: the three unlocked bitmaps as read from their files, nothing else.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(drawn[(size_t)i]->IsCached()) << "drawn " << i;
    EXPECT_FALSE(loaded[0]->IsCached());
    EXPECT_FALSE(loaded[1]->IsCached());
    EXPECT_FALSE(loaded[2]->IsCached());
    EXPECT_TRUE(changed.IsCached());
    EXPECT_TRUE(lockedFile.IsCached());

    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(Changed(Pixels(*all[i]), before[i]), "") << "bitmap " << i;
        EXPECT_EQ(all[i]->GetErrorCode(), ERR_NONE) << "bitmap " << i;
        EXPECT_TRUE(all[i]->IsCached()) << "bitmap " << i;
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    // Read again, they are still as read: the next shortage may free them again.
    EXPECT_TRUE(loaded[0]->CanReadAgain());
    RefusedAllocation();
    EXPECT_FALSE(loaded[0]->IsCached());
    EXPECT_EQ(Changed(Pixels(*loaded[0]), before[3]), "");
}

// A 16-bit image is loaded in the default layout of the time; read again after that default
// changed, it comes back in the layout it had, and so do the pixels.
TEST_F(Purge, A16BitImageComesBackInTheLayoutItHad)
{
    const BIT_USAGE old = g_nDefaultBitUsage;
    zyltest::WriteFile(InDir("wide.bmp"), Bmp16(24, 9, 5));
    g_nDefaultBitUsage = 2;
    CxBitmap image(CxString(InDir("wide.bmp").c_str()));
    ASSERT_EQ(image.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(image.GetBitUsage(), 2);
    const std::vector<BYTE> before = Pixels(image);
    g_nDefaultBitUsage = 1;
    RefusedAllocation();
    EXPECT_FALSE(image.IsCached());
    EXPECT_EQ(Changed(Pixels(image), before), "");
    EXPECT_EQ(image.GetBitUsage(), 2);
    EXPECT_TRUE(zyltest::Errors().empty());
    g_nDefaultBitUsage = old;
}

// A relative name is read again from the same file, wherever the current directory is then.
TEST_F(Purge, ARelativeNameIsReadAgainFromTheSameFile)
{
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof(saved), saved), 0u);
    CxBitmap source(20, 10, 8);
    Paint(source, 3);
    ASSERT_EQ(source.Save(InDir("relative.pcx").c_str()), ERR_NONE);
    ASSERT_TRUE(SetCurrentDirectoryA(Dir().c_str()));
    CxBitmap image(CxString("relative.pcx"));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
    ASSERT_EQ(image.GetErrorCode(), ERR_NONE);
    RefusedAllocation();
    EXPECT_FALSE(image.IsCached());
    EXPECT_EQ(Changed(Pixels(image), Pixels(source)), "");
    EXPECT_TRUE(zyltest::Errors().empty());
}

// When the file no longer gives the pixels (changed, gone), the bitmap reports it, once,
// and stays without pixels; nothing else is reported, and the error count rises by one.
TEST_F(Purge, AFileThatNoLongerGivesThePixelsIsReportedOnTheBitmap)
{
    const struct {
        const char* what;
        ERROR_CODE code;
    } cases[] = {{"changed", ERR_CRC}, {"resized", ERR_CRC}, {"deleted", ERR_FOPEN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = InDir(std::string(c.what) + ".pcx");
        CxBitmap source(20, 10, 8);
        Paint(source, 1);
        ASSERT_EQ(source.Save(name.c_str()), ERR_NONE);
        CxBitmap image(CxString(name.c_str()));
        ASSERT_EQ(image.GetErrorCode(), ERR_NONE);
        RefusedAllocation();
        ASSERT_FALSE(image.IsCached());
        if (c.code == ERR_FOPEN) {
            ASSERT_TRUE(DeleteFileA(name.c_str()));
        } else {
            CxBitmap other(c.code == ERR_CRC && std::string(c.what) == "resized" ? 21 : 20, 10, 8);
            Paint(other, 2);
            ASSERT_EQ(other.Save(name.c_str()), ERR_NONE);
        }
        CxError::ClearErrorCount();
        zyltest::ClearErrors();
        image.Lock();
        EXPECT_EQ(image.GetBits(), nullptr);
        image.UnLock();
        EXPECT_EQ(image.GetErrorCode(), c.code);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].code, c.code);
        EXPECT_NE(zyltest::Errors()[0].text.find(name), std::string::npos) << zyltest::Errors()[0].text;
        EXPECT_EQ(CxError::GetErrorCount(), 1);
        EXPECT_EQ(CxError::GetLastError(), c.code);
        // The sticky error keeps the bitmap without pixels; nothing reads the file again.
        image.Lock();
        EXPECT_EQ(image.GetBits(), nullptr);
        image.UnLock();
        EXPECT_EQ(zyltest::Errors().size(), 1u);
        zyltest::ClearErrors();
    }
}

// What the owner does itself is as before: after its own Destroy or Release the next lock
// gives new memory without reading the file, Create makes memory of the new size, Flush
// frees every bitmap, and a bitmap read from a buffer is never purged.
TEST_F(Purge, TheOwnersOwnReleaseAndFlushAreAsBefore)
{
    const std::string name = InDir("owner.pcx");
    CxBitmap source(16, 8, 8);
    Paint(source, 4);
    ASSERT_EQ(source.Save(name.c_str()), ERR_NONE);

    CxBitmap released(CxString(name.c_str()));
    CxBitmap purged(CxString(name.c_str()));
    CxFileBuffer buffer;
    LoadFile(name.c_str(), buffer);
    CxBitmap fromBuffer(buffer);
    ASSERT_EQ(fromBuffer.GetErrorCode(), ERR_NONE);
    EXPECT_FALSE(fromBuffer.CanReadAgain());
    released.Release();
    RefusedAllocation();
    EXPECT_FALSE(purged.IsCached());
    EXPECT_TRUE(fromBuffer.IsCached());
    EXPECT_EQ(Changed(Pixels(fromBuffer), Pixels(source)), "");
    CxBitmap flushed(CxString(name.c_str()));

    // The file goes: only a read of it would fail now.
    ASSERT_TRUE(DeleteFileA(name.c_str()));
    released.Lock();
    EXPECT_NE(released.GetBits(), nullptr);
    released.UnLock();
    EXPECT_EQ(released.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(purged.Create(30, 3, 8), ERR_NONE);   // new memory of the new size, nothing read
    EXPECT_EQ(purged.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(Pixels(purged).size(), 90u);
    EXPECT_FALSE(purged.CanReadAgain());

    EXPECT_EQ(CxCachedObject::Flush(), 1);
    EXPECT_FALSE(flushed.IsCached());
    flushed.Lock();
    EXPECT_NE(flushed.GetBits(), nullptr);
    flushed.UnLock();
    EXPECT_EQ(flushed.GetErrorCode(), ERR_NONE);
    EXPECT_TRUE(zyltest::Errors().empty());
}
