// Palettes: the colour table and the real Windows palette built from it (GDI under Wine),
// palettes taken from 8-bit images, the default palette, and copies.
#include "imagetest.h"

#include "cxpal.h"

using namespace imagetest;

namespace {

// Asks GDI for the entry count first, so the vector has exactly as many entries as the palette.
// For a null handle GetObjectA writes nothing, count stays 0 and the result is empty, so callers
// assert the size before they index.
std::vector<PALETTEENTRY> WindowsEntries(HPALETTE h)
{
    WORD count = 0;
    GetObjectA(h, sizeof(count), &count);
    std::vector<PALETTEENTRY> e(count);
    if (count)
        GetPaletteEntries(h, 0, count, e.data());
    return e;
}

class Palettes : public ::testing::Test {
protected:
    // The recorded errors outlive a single test, and the tests here look at the last one, so each
    // starts from an empty list.
    void SetUp() override { zyltest::ClearErrors(); }
};

} // namespace

TEST_F(Palettes, CreateCopiesCountEntriesAndBuildsThatManyWindowsEntries)
{
    CxPalette pal;
    BYTE first[256 * 4];
    // Byte values climb by one, so entry 15 holds bytes 60 to 63 and would read as RGB(62, 61,
    // 60). That differs from what the sixteen-entry table puts there, which lets later checks tell
    // which table is in force.
    for (int i = 0; i < 256 * 4; ++i)
        first[i] = (BYTE)(i & 0xFF);
    ASSERT_EQ(pal.Create(first, 256), ERR_NONE);
    BYTE sixteen[16 * 4];
    for (int i = 0; i < 16; ++i) {
        sixteen[i * 4 + 0] = 1;            // blue
        sixteen[i * 4 + 1] = (BYTE)i;      // green
        sixteen[i * 4 + 2] = 200;          // red
        sixteen[i * 4 + 3] = 0;
    }
    ASSERT_EQ(pal.Create(sixteen, 16), ERR_NONE);
    ASSERT_NE(pal.GetHPalette(), nullptr);
    EXPECT_EQ(WindowsEntries(pal.GetHPalette()).size(), 16u);
    // The table is stored blue first while a COLORREF has red in its low byte, so bytes 1, 15, 200
    // come back as RGB(200, 15, 1).
    EXPECT_EQ(pal.GetColor(15), RGB(200, 15, 1));
    // Entries from 16 on keep what they had.
    EXPECT_EQ(0, memcmp(pal.GetEntries() + 16, first + 16 * 4, (256 - 16) * 4));

    // Bad arguments change nothing.
    HPALETTE before = pal.GetHPalette();
    // Counts from 1 to 256 are valid; 0 and 257 are the nearest values outside on either side.
    EXPECT_EQ(pal.Create(sixteen, 0), ERR_INVARG);
    EXPECT_EQ(pal.Create(sixteen, 257), ERR_INVARG);
    EXPECT_EQ(pal.Create(nullptr, 4), ERR_INVARG);
    EXPECT_EQ(pal.GetHPalette(), before);
    EXPECT_EQ(pal.GetColor(15), RGB(200, 15, 1));

    // A recorded error is sticky.
    pal.ReportError(ERR_UNKNOWN, "earlier trouble");
    // The arguments are valid here, yet the earlier code is returned and the table is left alone:
    // entry 15 would otherwise have become RGB(62, 61, 60).
    EXPECT_EQ(pal.Create(first, 256), ERR_UNKNOWN);
    EXPECT_EQ(pal.GetColor(15), RGB(200, 15, 1));
}

TEST_F(Palettes, FlagModesOfTheWindowsEntries)
{
    struct Case {
        WORD flags;
        int lo, hi;   // the flagged range
        BYTE flag;
    };
    // Both modes leave the first ten and last ten entries unflagged, where Windows keeps its
    // static colours. With ZYL_PAL_ANIMATE the range ends one earlier, so entry 245 is flagged in
    // the first case and plain in the second.
    const Case cases[] = {{0, 10, 245, PC_NOCOLLAPSE}, {ZYL_PAL_ANIMATE, 10, 244, PC_RESERVED}};
    for (const Case& c : cases) {
        CxPalette pal;
        ASSERT_EQ(pal.CreateDefault(c.flags), ERR_NONE);
        std::vector<PALETTEENTRY> e = WindowsEntries(pal.GetHPalette());
        ASSERT_EQ(e.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(e[i].peFlags, (i >= c.lo && i <= c.hi) ? c.flag : 0) << "flags " << c.flags << " entry " << i;
            EXPECT_EQ(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue), pal.GetColor((BYTE)i));
        }
    }
    // Explicit entries name the hardware palette index in their low word.
    CxPalette pal;
    ASSERT_EQ(pal.CreateDefault(ZYL_PAL_EXPLICIT), ERR_NONE);
    std::vector<PALETTEENTRY> e = WindowsEntries(pal.GetHPalette());
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[77].peFlags, PC_EXPLICIT);
    // The low word spans peRed (low byte) and peGreen (high byte), so index 77 gives 77 and 0.
    EXPECT_EQ(e[77].peRed, 77);
    EXPECT_EQ(e[77].peGreen, 0);
}

TEST_F(Palettes, DefaultPaletteHoldsTheStaticColours)
{
    CxPalette pal;
    ASSERT_EQ(pal.CreateDefault(), ERR_NONE);
    // As a COLORREF is laid out 0x00BBGGRR, this is dark red, not dark blue.
    EXPECT_EQ(pal.GetColor(1), 0x000080u);
    EXPECT_EQ(pal.GetColor(9), RGB(166, 202, 240));
    // Between the static colours lies a grey ramp in which the index is also the level; both of
    // its ends are checked.
    EXPECT_EQ(pal.GetColor(10), RGB(10, 10, 10));
    EXPECT_EQ(pal.GetColor(245), RGB(245, 245, 245));
    EXPECT_EQ(pal.GetColor(246), RGB(255, 251, 240));
    EXPECT_EQ(pal.GetColor(255), RGB(255, 255, 255));
    // The flags go into the Windows entries only: entries 10 to 245 carry PC_NOCOLLAPSE there, but
    // the table's reserved byte stays 0.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(pal.GetEntries()[i].rgbReserved, 0);
    EXPECT_EQ(pal.GetNearestIndex(RGB(255, 0, 0)), 249u);
    EXPECT_EQ(pal.GetNearestIndex(RGB(166, 202, 240)), 9u);

    // The palette is a real GDI palette: it selects into a device context and realises.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HPALETTE old = SelectPalette(dc, pal.GetHPalette(), FALSE);
    EXPECT_NE(old, nullptr);
    EXPECT_NE(RealizePalette(dc), GDI_ERROR);
    // The previous palette goes back in first, so that ours is no longer selected when the context
    // is deleted.
    SelectPalette(dc, old, FALSE);
    DeleteDC(dc);
}

TEST_F(Palettes, SetColorAnimatesOnlyTheWindowsPalette)
{
    CxPalette pal;
    ASSERT_EQ(pal.CreateDefault(ZYL_PAL_ANIMATE), ERR_NONE);
    const COLORREF before = pal.GetColor(100);
    // Windows animates only entries marked PC_RESERVED, so the index must lie in 10 to 244. The
    // object's own table keeps its grey, RGB(100, 100, 100).
    pal.SetColor(100, RGB(1, 2, 3));
    EXPECT_EQ(pal.GetColor(100), before);
    PALETTEENTRY e;
    ASSERT_EQ(GetPaletteEntries(pal.GetHPalette(), 100, 1, &e), 1u);
    EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue), RGB(1, 2, 3));

    // CopyColors animates every entry from the source's table.
    CxPalette other;
    BYTE table[256 * 4] = {};
    for (int i = 0; i < 256; ++i)
        table[i * 4 + 2] = (BYTE)i;  // red ramp
    ASSERT_EQ(other.Create(table, 256), ERR_NONE);
    pal.CopyColors(&other);
    ASSERT_EQ(GetPaletteEntries(pal.GetHPalette(), 50, 1, &e), 1u);
    EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue), RGB(50, 0, 0));
    EXPECT_EQ(pal.GetColor(50), RGB(50, 50, 50));
}

TEST_F(Palettes, TakenFromAnEightBitImage)
{
    std::string pcx = ReadFixture("p8.pcx");
    CxPalette pal(Fixture("p8.pcx").c_str());
    ASSERT_EQ(pal.GetErrorCode(), ERR_NONE);
    // A 256-colour PCX file ends with its palette, 256 x 3 = 768 bytes in red, green, blue order,
    // so the expected colours are read straight from the file's tail.
    const unsigned char* rgb = (const unsigned char*)pcx.data() + pcx.size() - 768;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& q = pal.GetEntries()[i];
        ASSERT_EQ(q.rgbRed, rgb[i * 3]) << i;
        ASSERT_EQ(q.rgbGreen, rgb[i * 3 + 1]) << i;
        ASSERT_EQ(q.rgbBlue, rgb[i * 3 + 2]) << i;
        ASSERT_EQ(q.rgbReserved, 0) << i;
    }
    std::vector<PALETTEENTRY> e = WindowsEntries(pal.GetHPalette());
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(e[9].peFlags, 0);
    EXPECT_EQ(e[10].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(e[245].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(e[246].peFlags, 0);
}

TEST_F(Palettes, RefusalsAndPaletteFileNames)
{
    // A true-colour image has no palette.
    CxPalette tga(Fixture("t24_tl.tga").c_str());
    EXPECT_EQ(tga.GetErrorCode(), ERR_FTYPE);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text,
              "LoadPalette(" + Fixture("t24_tl.tga") + ") - Bitmap does not have a palette");
    EXPECT_EQ(tga.GetHPalette(), nullptr);

    // A file that cannot be read.
    zyltest::ClearErrors();
    CxPalette missing("C:\\nowhere\\x.pcx");
    EXPECT_EQ(missing.GetErrorCode(), ERR_FOPEN);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text, "Could not load palette file 'C:\\nowhere\\x.pcx'.");

    // A damaged image is refused, not taken as success.
    CxFileBuffer bad;
    // The first four bytes look like the start of an 8-bit PCX header, but the data stops after 11
    // bytes, far short of the 128 a header takes.
    FillBuffer(bad, std::string("\x0A\x05\x01\x08garbage", 11), "bad.pcx");
    CxPalette broken;
    EXPECT_NE(broken.LoadPalette(bad), ERR_NONE);

    // Names with .PAL anywhere are not read: the handle is forgotten, the table stays.
    for (const char* name : {"C:\\PALS\\X.PAL", "game.pal", "c:\\my.palettes\\a.pcx"}) {
        CxPalette pal;
        // Starting from a filled palette makes both effects visible: the handle turns null while
        // entry 9 keeps its default colour. The buffer holds a good PCX image, so an unchanged
        // table shows that it was not decoded. Case does not matter, and the third name matches
        // through its directory although it ends in .pcx.
        ASSERT_EQ(pal.CreateDefault(), ERR_NONE);
        CxFileBuffer buf;
        FillBuffer(buf, ReadFixture("p8.pcx"), name);
        EXPECT_EQ(pal.LoadPalette(buf), ERR_NONE) << name;
        EXPECT_EQ(pal.GetHPalette(), nullptr) << name;
        EXPECT_EQ(pal.GetColor(9), RGB(166, 202, 240)) << name;
    }
}

TEST_F(Palettes, DuplicateAndCopies)
{
    CxPalette pal;
    ASSERT_EQ(pal.CreateDefault(), ERR_NONE);
    CxPalette* dup = pal.Duplicate();
    ASSERT_NE(dup, nullptr);
    EXPECT_NE(dup->GetHPalette(), pal.GetHPalette());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dup->GetColor((BYTE)i), pal.GetColor((BYTE)i)) << i;
    // The duplicate's table is filled from Windows entries, so peFlags lands in the reserved byte,
    // unlike in the source, where that byte is 0. Entry 5 is outside the flagged range and stays
    // 0.
    EXPECT_EQ(dup->GetEntries()[100].rgbReserved, PC_NOCOLLAPSE);  // Attach keeps the flags
    EXPECT_EQ(dup->GetEntries()[5].rgbReserved, 0);
    // The handle must be fetched before the object is deleted, as the test removes the Windows
    // palette itself afterwards.
    HPALETTE h = dup->GetHPalette();
    delete dup;
    DeleteObject(h);

    EXPECT_EQ(CxPalette::CopyWindowsPalette(nullptr), nullptr);
    CxPalette empty;
    // With no Windows palette to copy, Duplicate returns null and records the failure on the
    // source object.
    EXPECT_EQ(empty.Duplicate(), nullptr);
    EXPECT_EQ(empty.GetErrorCode(), ERR_UNKNOWN);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text, "CopyWindowsPalette failed");
}
