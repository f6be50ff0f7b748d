// Bitmaps: the BMP, Targa, PCX and ZYL readers against files of an independent writer
// (ImageMagick), round trips through the library's own writers, the codecs' worked cases,
// saving, and a table of damaged files that must each be refused cleanly.
#include "imagetest.h"

#include <cstring>
#include <memory>
#include <vector>

#include "cxbitmapfmt.h"
#include "failalloc.h"
#include "cxfile.h"
#include "zylcompr.h"
#include "zylfile.h"

using namespace imagetest;

namespace {

// A picture gives the colour that PixelColor should report for a column and row. For 16-bit files
// that means channels as stored, 0 to 31, so those formulas have to reduce the colours themselves.
typedef Rgb (*PictureFn)(long x, long y);

// Expected 16-bit channels of ImageMagick's 5-5-5 and 5-6-5 files.
Rgb Pattern555(long x, long y)
{
    Rgb c = Pattern(x, y);
    // The division cuts off rather than rounds: a channel of 255 becomes 31, and 128 becomes 15
    // (3968 / 255 = 15.56).
    return {c.r * 31 / 255, c.g * 31 / 255, c.b * 31 / 255};
}
// A 5-6-5 file is loaded and then repacked to the default five bits of green.
Rgb Pattern565As555(long x, long y)
{
    Rgb c = Pattern(x, y);
    // Green passes through six bits before it loses the lowest one, and the order matters: 130
    // gives 32 and then 16, while scaling it straight to five bits would give 15.
    return {c.r * 31 / 255, (c.g * 63 / 255) >> 1, c.b * 31 / 255};
}

// The depth is the one the loaded surface must have, which need not be the file's own, and the
// pitch counts pixels, not bytes.
struct InteropCase {
    const char* file;
    long bpp;
    long pitch;
    PictureFn picture;
};

void ExpectPicture(CxBitmap& bmp, PictureFn picture, const std::string& what)
{
    // A failed ASSERT leaves this helper but not the test that called it. It stops here on a wrong
    // size so that the loops below, fixed at 13 by 7, don't read pixels the surface does not have.
    ASSERT_EQ(bmp.GetWidth(), 13) << what;
    ASSERT_EQ(bmp.GetHeight(), 7) << what;
    // Counts every wrong pixel, while the test in the loop lets just the first five through to a
    // message; the total is reported at the end.
    int bad = 0;
    for (long y = 0; y < 7; ++y)
        for (long x = 0; x < 13; ++x)
            if (!(PixelColor(bmp, x, y) == picture(x, y)) && bad++ < 5) {
                ADD_FAILURE() << what << " pixel (" << x << ", " << y << ") is " << PixelColor(bmp, x, y)
                              << ", expected " << picture(x, y);
            }
    EXPECT_EQ(bad, 0) << what;
}

// Fills a surface with the pattern in its own format.
void PaintPattern(CxDrawSurface& s)
{
    s.Lock();
    BYTE* bits = (BYTE*)s.GetBits();
    const long bpp = s.GetBpp();
    for (long y = 0; y < s.GetHeight(); ++y) {
        // Runs to the pitch, not the width, so that the padding at the end of a row also holds
        // known bytes. Round trips that compare whole rows depend on this.
        for (long x = 0; x < s.GetPitch(); ++x) {
            BYTE* p = bits + (size_t)(y * s.GetPitch() + x) * (size_t)(bpp / 8);
            Rgb c = Pattern(x, y);
            if (bpp == 8) {
                // Here the byte is a palette index, not a colour, so it has a formula of its own:
                // column 4 of row 1 gets 28 + 31 = 59.
                p[0] = (BYTE)((x * 7 + y * 31) & 255);
            } else if (bpp == 16) {
                // Bit 15 is set in the first column. In 5-5-5 no channel uses that bit, so a byte
                // comparison after a round trip shows whether it was carried along. In 5-6-5 it is
                // simply the top bit of red.
                unsigned v = (unsigned)s.MakePixel((BYTE)c.r, (BYTE)c.g, (BYTE)c.b) | (x == 0 ? 0x8000u : 0u);
                if (s.GetBitUsage() == BITUSAGE_444)
                    v &= 0x0FFF;
                // Stored low byte first, the order in which PixelColor puts the word together
                // again.
                p[0] = (BYTE)v;
                p[1] = (BYTE)(v >> 8);
            } else {
                p[0] = (BYTE)c.b;
                p[1] = (BYTE)c.g;
                p[2] = (BYTE)c.r;
                // The fourth byte changes from column to column, so a writer or reader that drops
                // it or fills it with a constant fails the byte comparison.
                if (bpp == 32)
                    p[3] = (BYTE)(x * 9);
            }
        }
    }
    s.UnLock();
    // The palette is set once the surface is unlocked. Entry i begins with the byte (15 * i + 3) &
    // 255; as 15 is odd, all 256 entries start differently, and one that lands in the wrong place
    // is noticed.
    if (bpp == 8) {
        BYTE pal[768];
        for (int i = 0; i < 768; ++i)
            pal[i] = (BYTE)(i * 5 + 3);
        s.SetPalette(pal);
    }
}

// Every byte of the visible pixels of two surfaces of the same depth.
void ExpectSamePixels(CxDrawSurface& a, CxDrawSurface& b, const std::string& what)
{
    ASSERT_EQ(a.GetWidth(), b.GetWidth()) << what;
    ASSERT_EQ(a.GetHeight(), b.GetHeight()) << what;
    ASSERT_EQ(a.GetBpp(), b.GetBpp()) << what;
    // Bytes per pixel. Each surface is stepped by its own pitch, so the two may be padded
    // differently: at 24 bits, row 1 starts at byte 42 with a pitch of 14 and at byte 33 with a
    // pitch of 11. The padding itself is not compared.
    const long n = a.GetBpp() / 8;
    int bad = 0;
    for (long y = 0; y < a.GetHeight(); ++y)
        for (long x = 0; x < a.GetWidth() * n; ++x)
            if (RawByte(a, y * a.GetPitch() * n + x) != RawByte(b, y * b.GetPitch() * n + x))
                ++bad;
    EXPECT_EQ(bad, 0) << what;
}

std::string TestDir()
{
    // Made on the first call and then shared by all tests of the run, so tests need file names
    // that don't collide.
    static std::string dir = zyltest::TempDir("bitmaps");
    return dir;
}

class Bitmaps : public ::testing::Test {
protected:
    // Tests look at the last recorded error or expect none at all, so messages left by an earlier
    // test have to go first.
    void SetUp() override { zyltest::ClearErrors(); }
};

} // namespace

// --- files of an independent writer ---

TEST_F(Bitmaps, ReadsImageMagickFilesExactly)
{
    // Without the fixtures each file below would fail to open; stopping here gives the real reason
    // once.
    ASSERT_FALSE(FixtureDir().empty()) << "the build made no image fixtures";
    // The 4-bit and 1-bit BMP files must come out at 8 bits per pixel. A pitch of 13 throughout
    // means that the padding of BMP rows stays behind: 13 pixels of 24 bits take 39 bytes, stored
    // as 40 in the file.
    const InteropCase cases[] = {
        {"p8.pcx", 8, 13, Pattern},          {"p24.pcx", 24, 13, Pattern},
        {"b8.bmp", 8, 13, Pattern},          {"b8rle.bmp", 8, 13, Pattern},
        {"b4.bmp", 8, 13, Runs},             {"b1.bmp", 8, 13, Two},
        {"b16.bmp", 16, 13, Pattern555},     {"b16b.bmp", 16, 13, Pattern565As555},
        {"b24.bmp", 24, 13, Pattern},        {"b32.bmp", 32, 13, Pattern},
        {"t24_tl.tga", 24, 13, Pattern},     {"t24_tr.tga", 24, 13, Pattern},
        {"t24_bl.tga", 24, 13, Pattern},     {"t24_br.tga", 24, 13, Pattern},
        {"t24r_bl.tga", 24, 13, Pattern},    {"t24r_tr.tga", 24, 13, Pattern},
        {"t8.tga", 8, 13, Pattern},          {"t8r.tga", 8, 13, Pattern},
        {"t32.tga", 32, 13, Pattern},        {"runs.tga", 24, 13, Runs},
        {"runs_rle.tga", 24, 13, Runs},
    };
    for (const InteropCase& c : cases) {
        CxBitmap bmp{CxString(Fixture(c.file).c_str())};
        ASSERT_EQ(bmp.GetErrorCode(), ERR_NONE) << c.file;
        EXPECT_EQ(bmp.GetBpp(), c.bpp) << c.file;
        EXPECT_EQ(bmp.GetPitch(), c.pitch) << c.file;
        EXPECT_TRUE(bmp.IsKind(SURFACE_KIND_BITMAP)) << c.file;
        EXPECT_STREQ((const char*)bmp.GetFileName(), Fixture(c.file).c_str());
        if (c.bpp == 16) {
            // This holds for b16b.bmp too, although its file has six bits of green; its expected
            // picture is reduced to match.
            EXPECT_EQ(bmp.GetBitUsage(), BITUSAGE_555) << c.file;
        }
        ExpectPicture(bmp, c.picture, c.file);
        if (c.bpp == 32) {
            // Offset 3 is the fourth byte of the first pixel, which PixelColor does not look at.
            EXPECT_EQ(RawByte(bmp, 3), 255) << c.file << ": alpha of an opaque pixel";
        }
    }
    // A load can succeed and still report something, so the whole set must also have left no
    // message.
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(Bitmaps, PalettesComeFromTheFilesTables)
{
    // PCX: the last 768 bytes as they stand.
    std::string pcx = ReadFixture("p8.pcx");
    CxBitmap a{CxString(Fixture("p8.pcx").c_str())};
    ASSERT_EQ(a.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(0, memcmp(a.GetPalette(), pcx.data() + pcx.size() - 768, 768));

    // BMP: entry i from table entry i (blue, green, red, reserved); the rest the default.
    std::string bmp = ReadFixture("b4.bmp");
    CxBitmap b{CxString(Fixture("b4.bmp").c_str())};
    ASSERT_EQ(b.GetErrorCode(), ERR_NONE);
    // Byte 46 of a BMP file holds the number of colours used. Pinning it to 16 makes sure that
    // both branches of the loop run: entries 0 to 15 from the file and 16 to 255 from the default
    // palette.
    const unsigned long colors = GetU32(bmp, 46);
    ASSERT_EQ(colors, 16u);
    BYTE def[768];
    ZylDefaultPalette(def);
    for (unsigned long i = 0; i < 256; ++i) {
        const BYTE* p = b.GetPalette() + i * 3;
        if (i < colors) {
            // The table follows the 14-byte file header and the 40-byte info header, four bytes to
            // an entry, so entry 2 starts at 54 + 8 = 62.
            const unsigned char* e = (const unsigned char*)bmp.data() + 54 + i * 4;
            EXPECT_EQ(Rgb({p[0], p[1], p[2]}), Rgb({e[2], e[1], e[0]})) << "entry " << i;
        } else {
            EXPECT_EQ(0, memcmp(p, def + i * 3, 3)) << "entry " << i;
        }
    }

    // Targa: a short map of 24-bit entries, blue first, from its first entry on.
    std::string tga = ReadFixture("t8.tga");
    CxBitmap t{CxString(Fixture("t8.tga").c_str())};
    ASSERT_EQ(t.GetErrorCode(), ERR_NONE);
    // The map's length is a low-byte-first word at byte 5. Reading the entries from byte 18,
    // straight after the header, is right only for a file whose id field is empty.
    const unsigned mapLength = (unsigned char)tga[5] | ((unsigned char)tga[6] << 8);
    ASSERT_GT(mapLength, 16u);
    for (unsigned i = 0; i < mapLength; ++i) {
        const unsigned char* e = (const unsigned char*)tga.data() + 18 + i * 3;
        const BYTE* p = t.GetPalette() + i * 3;
        EXPECT_EQ(Rgb({p[0], p[1], p[2]}), Rgb({e[2], e[1], e[0]})) << "entry " << i;
    }
}

TEST_F(Bitmaps, TopDownBmpKeepsItsRowOrder)
{
    for (const char* name : {"b24.bmp", "b8.bmp", "b32.bmp"}) {
        std::string bytes = ReadFixture(name);
        ASSERT_GT(bytes.size(), 54u);
        // Turn the file into its top-down twin: negative height, rows in picture order.
        const unsigned long offset = GetU32(bytes, 10);
        const unsigned bpp = (unsigned char)bytes[28];
        // BMP rows are padded to four bytes. For 13 pixels that gives 16 bytes at 8 bits, 40 at 24
        // bits and 52 at 32 bits. With the bare pixel size the rows would be cut at the wrong
        // places.
        const size_t row = ((13 * bpp + 31) / 32) * 4;
        std::string td = bytes;
        // Rows are taken from the untouched bytes and written into the copy, row 0 from row 6 and
        // so on. Swapping within one string would overwrite rows still to be read. The lengths
        // match, so no offset in the header changes.
        for (int r = 0; r < 7; ++r)
            td.replace(offset + r * row, row, bytes, offset + (6 - r) * row, row);
        // The height is the 32-bit field at byte 22; -7 is stored there as 0xFFFFFFF9.
        PutU32(td, 22, (unsigned long)-7L);
        CxFileBuffer buf;
        FillBuffer(buf, td, "topdown.bmp");
        CxBitmap bmp(buf);
        ASSERT_EQ(bmp.GetErrorCode(), ERR_NONE) << name;
        ExpectPicture(bmp, Pattern, std::string("top-down ") + name);
    }
}

TEST_F(Bitmaps, TargaRunsMayCrossRowEnds)
{
    // The raw twin's pixels packed by hand into runs that ignore the rows.
    std::string raw = ReadFixture("runs.tga");
    // The exact size, 18 + 273 = 291 bytes, shows that the pixels begin right after the header and
    // nothing follows them, which the packing below takes for granted.
    ASSERT_EQ(raw.size(), 18u + 13 * 7 * 3);
    std::string rle = raw.substr(0, 18);
    // Type 10 is run-length packed true colour. The rest of the header is kept, so size, depth and
    // row order still describe the same picture.
    rle[2] = 10;
    const char* px = raw.data() + 18;
    size_t i = 0;
    const size_t n = 13 * 7;
    while (i < n) {
        size_t run = 1;
        // A packet holds its count less one in seven bits, so 128 pixels is the longest run. The
        // search ignores row ends: in picture order the colour changes every nine pixels, so
        // pixels 9 to 17 take four from row 0 and five from row 1.
        while (i + run < n && run < 128 && memcmp(px + (i + run) * 3, px + i * 3, 3) == 0)
            ++run;
        if (run >= 2) {
            // The top bit marks a run, and one pixel follows for all of it: nine equal pixels
            // become 0x88 and three bytes.
            rle += (char)(0x80 | (run - 1));
            rle.append(px + i * 3, 3);
        } else {
            // A zero starts a raw packet of one pixel, which is how a pixel without an equal
            // neighbour is stored.
            rle += (char)0;
            rle.append(px + i * 3, 3);
        }
        i += run;
    }
    CxFileBuffer buf;
    FillBuffer(buf, rle, "runs.tga");
    CxBitmap bmp(buf);
    ASSERT_EQ(bmp.GetErrorCode(), ERR_NONE);
    ExpectPicture(bmp, Runs, "hand-packed runs");
    // Guards the test itself: if no runs were found, the picture would still match but nothing
    // would have been tested. In picture order the eleven runs need 18 + 44 = 62 bytes, against a
    // limit of 145.
    EXPECT_LT(rle.size(), raw.size() / 2);
}

// --- the reader is chosen by the name ---

TEST_F(Bitmaps, ReaderChosenByNameInOrder)
{
    std::string pcx = ReadFixture("p8.pcx");
    {
        CxFileBuffer buf;
        // The bytes are a PCX file, which the BMP reader would refuse for want of its signature.
        // Success therefore shows that .pcx is chosen although .bmp stands earlier in the name.
        FillBuffer(buf, pcx, "C:\\pics\\pic.bmp.pcx");
        CxBitmap bmp(buf);
        EXPECT_EQ(bmp.GetErrorCode(), ERR_NONE);
        EXPECT_EQ(bmp.GetBpp(), 8);
    }
    {
        CxFileBuffer buf;
        // The contents are a good PCX file, yet the load must fail: the type comes from the name
        // and is not guessed from the data.
        FillBuffer(buf, pcx, "PIC.TXT");
        CxBitmap bmp(buf);
        EXPECT_EQ(bmp.GetErrorCode(), ERR_FTYPE);
        ASSERT_FALSE(zyltest::Errors().empty());
        EXPECT_EQ(zyltest::Errors().back().text, "Unable to determine file type of 'PIC.TXT'");
    }
    // A name form for a file that is not there: the load code and the reader's message.
    zyltest::ClearErrors();
    CxBitmap missing{CxString("C:\\no\\such\\file.tga")};
    EXPECT_EQ(missing.GetErrorCode(), ERR_FOPEN);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text, "Could not load 'tga' file 'C:\\no\\such\\file.tga'.");
    // A recorded error is sticky: further loads do nothing.
    EXPECT_EQ(missing.Load(CxString(Fixture("p8.pcx").c_str())), ERR_FOPEN);
    EXPECT_EQ(missing.GetWidth(), 0);
}

// --- codec cases ---

TEST_F(Bitmaps, PcxRunLengthCodec)
{
    // The length of the expected output is also the output size handed to the decoder. With a
    // return code of 1 the decoded bytes are not compared, so the zeros in those rows just set
    // that size.
    struct Case {
        std::vector<BYTE> in;
        std::vector<BYTE> out;
        int rc;
    };
    const Case cases[] = {
        {{0xC0, 0x55, 0x3F}, {0x3F}, 0},             // an empty run, then a plain byte
        {{0xC5, 0x07}, {7, 7, 7, 7, 7}, 0},
        {{0xC5, 0x07}, {7, 7, 7}, 0},                 // a run never passes the output's end
        {{0x3F, 0xC2}, {0x3F, 0, 0}, 1},              // the stream ends inside a run
        {{0x01}, {0x01, 0}, 1},                       // the stream ends early
    };
    for (const Case& c : cases) {
        // Four extra bytes of 0xEE stand behind the output. The first of them must survive,
        // whether the stream is too long or too short.
        std::vector<BYTE> out(c.out.size() + 4, 0xEE);
        int rc = PCXDecompress(c.in.data(), (unsigned long)c.in.size(), out.data(), (unsigned long)c.out.size());
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), out.begin()));
        }
        EXPECT_EQ(out[c.out.size()], 0xEE) << "wrote past the output";
    }
    // Encoding: runs up to 63, single bytes of 63 or less alone.
    const BYTE row[] = {5, 5, 5, 200, 7};
    BYTE enc[16];
    unsigned long n = ZylPcxEncodeRow(row, 5, enc);
    // Three fives become 0xC0 + 3 and the value. The 200 needs a count of one in front because,
    // with its top two bits set, it would be read as a count itself; the 7 can stand alone.
    EXPECT_EQ(std::vector<BYTE>(enc, enc + n), (std::vector<BYTE>{0xC3, 5, 0xC1, 200, 7}));
    // A lone byte such as 200 takes two bytes when encoded, so the output has room for twice the
    // input.
    std::vector<BYTE> hundred(100, 9), enc2(200);
    n = ZylPcxEncodeRow(hundred.data(), 100, enc2.data());
    // A hundred equal bytes exceed the longest run and split into 63 and 37: 0xC0 + 63 is 0xFF and
    // 0xC0 + 37 is 0xE5.
    EXPECT_EQ(std::vector<BYTE>(enc2.begin(), enc2.begin() + n), (std::vector<BYTE>{0xFF, 9, 0xE5, 9}));
}

// --- round trips through the library's writers ---

TEST_F(Bitmaps, PcxRoundTripKeepsPixelsPitchAndPalette)
{
    CxBitmap src(17, 5, 8);
    src.Create(17, 5, 8, 18);  // a pitch beyond the width is written and read back
    ASSERT_EQ(src.GetErrorCode(), ERR_NONE);
    PaintPattern(src);
    const std::string path = TestDir() + "\\round.pcx";
    ASSERT_EQ(src.Save(path.c_str()), ERR_NONE);
    EXPECT_STREQ((const char*)src.GetFileName(), path.c_str());
    CxBitmap back{CxString(path.c_str())};
    ASSERT_EQ(back.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(back.GetWidth(), 17);
    EXPECT_EQ(back.GetPitch(), 18);
    // Compares all 90 bytes, the padding column included, which is possible because both surfaces
    // have the same pitch.
    for (long i = 0; i < 18 * 5; ++i) {
        ASSERT_EQ(RawByte(back, i), RawByte(src, i)) << "byte " << i;
    }
    EXPECT_EQ(0, memcmp(back.GetPalette(), src.GetPalette(), 768));
    // No temporary file is left beside it.
    EXPECT_FALSE(zyltest::FileExists(path + ".$$$"));
}

TEST_F(Bitmaps, TargaRoundTripAtEveryDepth)
{
    struct Case {
        long bpp;
        BIT_USAGE code;
    };
    const Case cases[] = {{8, BITUSAGE_PALETTE}, {16, BITUSAGE_555}, {24, BITUSAGE_888}, {32, BITUSAGE_888}};
    for (const Case& c : cases) {
        CxBitmap src(11, 6, c.bpp, nullptr, c.code);
        // A pitch of 14 gives three padding pixels per row for the writer to remove. This call
        // carries no bit-usage code, so the code is set again before the pattern is painted
        // through it.
        src.Create(11, 6, c.bpp, 14);
        src.SetBitUsage(c.code);
        PaintPattern(src);
        const std::string path = TestDir() + "\\round" + std::to_string(c.bpp) + ".tga";
        ASSERT_EQ(src.SaveTGA(CxString(path.c_str())), ERR_NONE) << c.bpp;
        EXPECT_EQ(src.GetPitch(), 11) << "the writer leaves the surface packed";
        std::string file = zyltest::ReadFile(path);
        ASSERT_GE(file.size(), 18u);
        // The value 0x20 says that the first row is the top one. Its low four bits, the number of
        // alpha bits, are zero even at 32 bits per pixel, although the fourth byte is written and
        // compared below.
        EXPECT_EQ((unsigned char)file[17], 0x20);
        // Type 1 is an image with a colour map and type 2 is true colour; neither is run-length
        // packed.
        EXPECT_EQ((unsigned char)file[2], c.bpp == 8 ? 1 : 2);
        CxBitmap back{CxString(path.c_str())};
        ASSERT_EQ(back.GetErrorCode(), ERR_NONE) << c.bpp;
        // The source was packed to a pitch of 11 by the save, so this compares against its state
        // after writing, not as painted.
        ExpectSamePixels(back, src, "targa " + std::to_string(c.bpp));
        if (c.bpp == 8) {
            EXPECT_EQ(0, memcmp(back.GetPalette(), src.GetPalette(), 768));
        }
    }
}

TEST_F(Bitmaps, Targa16BitIsWrittenFiveBitsPerChannel)
{
    CxBitmap src(4, 2, 16, nullptr, BITUSAGE_565);
    ASSERT_EQ(src.GetBitUsage(), BITUSAGE_565);
    src.FillRect(nullptr, src.MakePixel(255, 128, 8));
    const std::string path = TestDir() + "\\565.tga";
    ASSERT_EQ(src.SaveTGA(CxString(path.c_str())), ERR_NONE);
    std::string file = zyltest::ReadFile(path);
    ASSERT_EQ(file.size(), 18u + 4 * 2 * 2);
    unsigned v = (unsigned char)file[18] | ((unsigned char)file[19] << 8);
    // In 5-6-5 the colour is stored as 31, 32 and 1. Green loses its lowest bit and becomes 16,
    // which makes the word 0x7E01. Writing the surface's own word unchanged would move red and
    // green into the wrong bits.
    EXPECT_EQ(v, (31u << 10) | (16u << 5) | 1u);
}

TEST_F(Bitmaps, ZylRoundTripEveryMethodAndDepth)
{
    struct Depth {
        long bpp;
        BIT_USAGE code;
    };
    const Depth depths[] = {{8, BITUSAGE_PALETTE}, {16, BITUSAGE_565}, {16, BITUSAGE_444},
                            {24, BITUSAGE_888}, {32, BITUSAGE_888}};
    for (const Depth& d : depths) {
        for (BYTE method : {COMPRESS_NONE, COMPRESS_RLE, COMPRESS_LZW}) {
            CxBitmap src(23, 9, d.bpp, nullptr, d.code);
            // The pitch is two pixels beyond the width. Unlike the Targa writer, this format keeps
            // it, so the loop further down can compare complete rows, padding included.
            src.Create(23, 9, d.bpp, 25);
            src.SetBitUsage(d.code);
            PaintPattern(src);
            CxFileBuffer buf;
            ASSERT_EQ(src.SaveZYL(buf, method), ERR_NONE);
            buf.SetFileName("round.zyl");
            CxBitmap back;
            // The reader is called directly here; the file form at the end of the test goes
            // through the choice by name.
            back.LoadZYL(buf);
            std::string what = "zyl bpp " + std::to_string(d.bpp) + " method " + std::to_string(method);
            ASSERT_EQ(back.GetErrorCode(), ERR_NONE) << what;
            EXPECT_EQ(back.GetPitch(), 25) << what;
            EXPECT_EQ(back.GetBitUsage(), d.code) << what;
            for (long i = 0; i < 25 * 9 * (d.bpp / 8); ++i) {
                ASSERT_EQ(RawByte(back, i), RawByte(src, i)) << what << " byte " << i;
            }
            if (d.bpp == 8) {
                EXPECT_EQ(0, memcmp(back.GetPalette(), src.GetPalette(), 768)) << what;
            }
        }
    }
    // The file form, loaded by name.
    CxBitmap src(40, 3, 8);
    PaintPattern(src);
    const std::string path = TestDir() + "\\round.zyl";
    ASSERT_EQ(src.SaveZYL(CxString(path.c_str()), COMPRESS_LZW), ERR_NONE);
    CxBitmap back{CxString(path.c_str())};
    ASSERT_EQ(back.GetErrorCode(), ERR_NONE);
    ExpectSamePixels(back, src, "zyl file");
}

TEST_F(Bitmaps, ZylHeaderAndPacking)
{
    CxBitmap big(640, 480, 8);
    big.FillRect(nullptr, 3);
    CxFileBuffer plain;
    ASSERT_EQ(big.SaveZYL(plain, COMPRESS_NONE), ERR_NONE);
    std::string f((const char*)plain.GetBuffer(), plain.GetSize());
    ASSERT_EQ(f.size(), 812u + 640 * 480);
    EXPECT_EQ(GetU32(f, 0), 0xA9B8C7D6u);
    EXPECT_EQ(GetU32(f, 4), 812u);
    // Byte 8 holds the size of the unpacked pixels and byte 12 the size as stored. They agree here
    // because nothing is packed.
    EXPECT_EQ(GetU32(f, 8), 640u * 480);
    EXPECT_EQ(GetU32(f, 12), 640u * 480);
    EXPECT_EQ(GetU32(f, 20), 640u);
    EXPECT_EQ(GetU32(f, 24), 480u);
    EXPECT_EQ(GetU32(f, 28), 640u);
    EXPECT_EQ((int)f[32], 0);
    EXPECT_EQ((int)f[33], 8);
    EXPECT_EQ((int)f[34], BITUSAGE_PALETTE);

    CxFileBuffer rle;
    ASSERT_EQ(big.SaveZYL(rle, COMPRESS_RLE), ERR_NONE);
    std::string r((const char*)rle.GetBuffer(), rle.GetSize());
    EXPECT_EQ((int)r[32], COMPRESS_RLE);
    // A surface of one colour has to shrink to less than a fiftieth, under 6144 bytes for 307200
    // pixels.
    EXPECT_LT(GetU32(r, 12), 640u * 480 / 50);
    // The stored size covers everything behind the 812-byte header, with nothing after it.
    EXPECT_EQ(GetU32(r, 12), r.size() - 812);

    // Noise does not pack: stored as it is, method 0. Method 1 is a plain copy too.
    CxBitmap noise(64, 64, 8);
    noise.Lock();
    BYTE* p = (BYTE*)noise.GetBits();
    // A fixed start value gives the same noise on each run, so whether it packs cannot change from
    // one run to the next.
    unsigned long seed = 12345;
    for (int i = 0; i < 64 * 64; ++i) {
        seed = seed * 1103515245 + 12345;
        p[i] = (BYTE)(seed >> 16);
    }
    noise.UnLock();
    for (BYTE method : {(BYTE)COMPRESS_RLE, (BYTE)1}) {
        CxFileBuffer b;
        ASSERT_EQ(noise.SaveZYL(b, method), ERR_NONE);
        std::string n((const char*)b.GetBuffer(), b.GetSize());
        // The header must name the method really used, not the one asked for, or a reader would
        // try to unpack plain pixels.
        EXPECT_EQ((int)n[32], 0);
        EXPECT_EQ(GetU32(n, 12), 64u * 64);
    }

    // Bit-usage code 0 in a file stands for the depth's own layout.
    std::string zero = f;
    zero[34] = 0;
    CxFileBuffer zb;
    FillBuffer(zb, zero, "zero.zyl");
    CxBitmap z(zb);
    // The changed header byte must not upset the checksum either; a flipped pixel bit does, as the
    // damage test shows.
    EXPECT_EQ(z.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(z.GetBitUsage(), BITUSAGE_PALETTE);
    EXPECT_EQ(RawByte(z, 1000), 3);
}

TEST_F(Bitmaps, ZylDamageIsDetected)
{
    CxBitmap src(16, 4, 8);
    PaintPattern(src);
    CxFileBuffer buf;
    ASSERT_EQ(src.SaveZYL(buf, COMPRESS_NONE), ERR_NONE);
    std::string good((const char*)buf.GetBuffer(), buf.GetSize());

    // One flipped bit in the pixels: ERR_CRC, the pixels stay loaded.
    std::string flipped = good;
    // Pixel byte 20 is column 4 of row 1, so its index goes from 59 to 43. The sizes in the header
    // stay true, which leaves the checksum as the one thing that can notice.
    flipped[812 + 20] ^= 0x10;
    CxFileBuffer fb;
    FillBuffer(fb, flipped, "x.zyl");
    CxBitmap a(fb);
    EXPECT_EQ(a.GetErrorCode(), ERR_CRC);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(zyltest::Errors().back().text, "ZYL Bitmap failed crc check");
    // A checksum error differs from the other refusals: the image is kept and the caller decides
    // what to do with it.
    EXPECT_EQ(a.GetWidth(), 16);
    EXPECT_EQ(RawByte(a, 20), (BYTE)(RawByte(src, 20) ^ 0x10));

    // Packed data that end early cannot give the whole image.
    CxFileBuffer packed;
    CxBitmap ramp(300, 2, 8);
    ramp.FillRect(nullptr, 1);
    ASSERT_EQ(ramp.SaveZYL(packed, COMPRESS_LZW), ERR_NONE);
    std::string lzw((const char*)packed.GetBuffer(), packed.GetSize());
    // The writer falls back to plain storage when data do not pack. Cutting such a file would not
    // exercise the unpacker, so the method is checked first.
    ASSERT_EQ((int)lzw[32], COMPRESS_LZW);
    lzw.resize(lzw.size() - 4);
    // The stored size is lowered with the data. Otherwise the size check would refuse the file
    // before the unpacker met the early end.
    PutU32(lzw, 12, (unsigned long)(lzw.size() - 812));
    CxFileBuffer lb;
    FillBuffer(lb, lzw, "cut.zyl");
    CxBitmap b(lb);
    EXPECT_NE(b.GetErrorCode(), ERR_NONE);
    EXPECT_EQ(b.GetWidth(), 0);
}

// --- saving ---

TEST_F(Bitmaps, SaveChoosesTheWriterAndTellsTheTruth)
{
    const std::string dir = TestDir();
    CxBitmap bmp{CxString(Fixture("p8.pcx").c_str())};
    ASSERT_EQ(bmp.GetErrorCode(), ERR_NONE);

    // A null name rewrites the file the pixels came from, as PCX.
    const std::string copy = dir + "\\copy.pcx";
    ASSERT_EQ(bmp.SavePCX(CxString(copy.c_str())), ERR_NONE);
    // This works because the save before it recorded the copy's name in the bitmap; the fixture it
    // was loaded from is not touched.
    ASSERT_EQ(bmp.Save(), ERR_NONE);
    EXPECT_EQ(zyltest::ReadFile(copy).substr(0, 4), std::string("\x0A\x05\x01\x08", 4));

    // Type 6 with a .pcx name writes a Targa file under that name.
    const std::string tga = dir + "\\really_targa.pcx";
    ASSERT_EQ(bmp.Save(tga.c_str(), ZYL_BITMAP_TGA), ERR_NONE);
    std::string t = zyltest::ReadFile(tga);
    ASSERT_GE(t.size(), 18u);
    // Byte 1 says that a colour map is present and byte 2 that the pixels are indices into it, as
    // fits an 8-bit surface.
    EXPECT_EQ((int)t[1], 1);
    EXPECT_EQ((int)t[2], 1);

    // Refusals write nothing and say so; the bitmap stays usable.
    struct Refusal {
        const char* name;
        int type;
        ERROR_CODE code;
    };
    // The table below keeps bare pointers into these strings, so they are named variables that
    // outlive it.
    const std::string bmpName = dir + "\\out.bmp", txtName = dir + "\\out.txt";
    // An empty name is not the same as a null one: null means the bitmap's own file, while empty
    // is an invalid argument.
    const Refusal refusals[] = {
        {bmpName.c_str(), ZYL_BITMAP_BYTYPE, ERR_FTYPE},
        {txtName.c_str(), ZYL_BITMAP_BYTYPE, ERR_FTYPE},
        {txtName.c_str(), 4, ERR_FTYPE},
        {"", ZYL_BITMAP_BYTYPE, ERR_INVARG},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(bmp.Save(r.name, r.type), r.code) << r.name;
        if (*r.name) {
            EXPECT_FALSE(zyltest::FileExists(r.name)) << r.name;
        }
    }
    // A refusal is returned but not recorded in the bitmap. If it were, the sticky error would
    // spoil its later use.
    EXPECT_FALSE(bmp.ErrorOccurred());

    // More than 8 bits per pixel is no PCX.
    CxBitmap deep(4, 4, 24);
    // The reader accepts 24-bit PCX files such as p24.pcx, but the writer does not produce them.
    EXPECT_EQ(deep.Save((dir + "\\deep.pcx").c_str()), ERR_FTYPE);
    EXPECT_FALSE(zyltest::FileExists(dir + "\\deep.pcx"));

    // A file that cannot be created is reported, for every writer.
    const std::string bad = dir + "\\no\\such\\dir\\x";
    for (int type : {ZYL_BITMAP_PCX, ZYL_BITMAP_TGA, ZYL_BITMAP_ZYL}) {
        // A new bitmap and an empty error list for each writer keep one failure from passing for
        // the next.
        CxBitmap b(4, 4, 8);
        zyltest::ClearErrors();
        EXPECT_EQ(b.Save(bad.c_str(), type), ERR_FOPEN) << type;
        ASSERT_FALSE(zyltest::Errors().empty());
        // The message names the file the caller asked for, not the temporary one beside it.
        EXPECT_EQ(zyltest::Errors().back().text, "Could not create file: " + bad);
    }
}

TEST_F(Bitmaps, FailedSaveKeepsTheOldFile)
{
    const std::string dir = TestDir();
    const std::string path = dir + "\\keep.pcx";
    zyltest::WriteFile(path, "old contents");
    // The writer's temporary file cannot be made (a directory is in its way).
    CreateDirectoryA((path + ".$$$").c_str(), nullptr);
    CxBitmap b(4, 4, 8);
    // The new contents go to the temporary name first, so a failure at that step comes before the
    // old file is touched.
    EXPECT_EQ(b.Save(path.c_str()), ERR_FOPEN);
    EXPECT_EQ(zyltest::ReadFile(path), "old contents");
    RemoveDirectoryA((path + ".$$$").c_str());
    // The failed save left its error in the bitmap, so it is cleared before the second try; the
    // directory has to be gone by then too.
    b.ClearError();
    ASSERT_EQ(b.Save(path.c_str()), ERR_NONE);
    EXPECT_NE(zyltest::ReadFile(path), "old contents");
}

// --- static helpers ---

TEST_F(Bitmaps, DrawFileAndFileSize)
{
    CxDrawSurface dest(20, 10, 24);
    // At 24 bits this value is red 1, green 2, blue 3, the colour expected wherever the picture
    // does not reach.
    dest.FillRect(nullptr, 0x010203);
    // With null for both rectangles the 13 by 7 picture lands in the top left corner at its own
    // size.
    ASSERT_EQ(CxBitmap::DrawFile(&dest, Fixture("b24.bmp").c_str(), nullptr, nullptr, -1), ERR_NONE);
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 20; ++x) {
            ASSERT_EQ(PixelColor(dest, x, y), (x < 13 && y < 7) ? Pattern(x, y) : Rgb({1, 2, 3}))
                << x << ", " << y;
        }
    // The size is that of the picture in pixels, not the file's length in bytes.
    CxSize size = CxBitmap::GetFileSize(Fixture("t24_br.tga").c_str());
    EXPECT_EQ(size.cx, 13);
    EXPECT_EQ(size.cy, 7);
    // The caller owns the returned bitmap. A failed load shows in the object's error state, so a
    // pointer that is not null is no proof of success.
    CxBitmap* made = CxBitmap::CreateFromFile(Fixture("p24.pcx").c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->ErrorOccurred());
    delete made;
    EXPECT_EQ(CxBitmap::DrawFile(&dest, "C:\\missing.pcx", nullptr, nullptr, -1), ERR_FOPEN);
}

TEST_F(Bitmaps, FpsTestMeasuresAndLogs)
{
    // Capturing has to start before the measurement, as the line looked for is written during that
    // call.
    zyltest::CapturedLog log(4);
    const double fps = CxBitmap::FPSTest();
    EXPECT_GT(fps, 0.0);
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || line.rfind("Info: CxBitmap::FPSTest: ", 0) == 0;
    EXPECT_TRUE(logged);
}

// --- damaged files ---

namespace {

// The name decides which reader gets the bytes. The message is compared as a prefix, so a case can
// leave out the part that varies.
struct BadCase {
    const char* what;
    std::string bytes;
    const char* name;
    ERROR_CODE code;
    const char* message;  // the start of the message reported
};

std::string Cut(const std::string& s, size_t n) { return s.substr(0, n < s.size() ? n : s.size()); }
// These helpers take the string by value and return the changed copy, so calls can be nested and
// the fixtures stay whole for other cases. The offset must lie inside the string: after a cut to
// 19 bytes, 18 is the last one that may be set.
std::string Set8(std::string s, size_t at, unsigned v)
{
    s[at] = (char)v;
    return s;
}
std::string Set16(std::string s, size_t at, unsigned v)
{
    PutU16(s, at, v);
    return s;
}
std::string Set32(std::string s, size_t at, unsigned long v)
{
    PutU32(s, at, v);
    return s;
}

} // namespace

TEST_F(Bitmaps, DamagedFilesAreRefusedCleanly)
{
    const std::string bmp8 = ReadFixture("b8.bmp"), bmp24 = ReadFixture("b24.bmp"),
                      bmp565 = ReadFixture("b16b.bmp"),
                      rle8 = ReadFixture("b8rle.bmp"), pcx = ReadFixture("p8.pcx"),
                      pcx24 = ReadFixture("p24.pcx"), tga = ReadFixture("t24_tl.tga"),
                      tga8 = ReadFixture("t8.tga"), tgar = ReadFixture("t24r_bl.tga");
    CxBitmap src(16, 4, 8);
    PaintPattern(src);
    CxFileBuffer zb;
    ASSERT_EQ(src.SaveZYL(zb, COMPRESS_NONE), ERR_NONE);
    const std::string zyl((const char*)zb.GetBuffer(), zb.GetSize());
    // The run-length BMP with its pixel data replaced by a hand-made stream.
    auto rleWith = [&rle8](const std::string& data) {
        // Keeps the headers and colour table up to the pixel data, then sets the data size and
        // file size to match. That leaves the stream itself as the only thing wrong.
        std::string s = rle8.substr(0, GetU32(rle8, 10)) + data;
        PutU32(s, 34, (unsigned long)data.size());
        PutU32(s, 2, (unsigned long)s.size());
        return s;
    };
    // The length is given because a literal of zeros would end at its first character. Seven line
    // ends move past row 6, the last of the image, so a run placed after them has no row to go to.
    const std::string sevenLines(14, '\0');  // seven end-of-line markers

    // Most rows damage one thing in a good file, so that one particular check must catch it. A
    // height of 0x80000000 has no positive counterpart in 32 bits. A ZYL height of 5 with a pitch
    // of 16 asks for 80 bytes where the header says 64. The byte 0x85 promises six equal pixels,
    // but the file ends before the first.
    const BadCase cases[] = {
        {"bmp header size past the end", Set32(bmp8, 14, 0x10000), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp core header", Set32(bmp8, 14, 12), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp unknown channel masks", Set32(bmp565, 54, 0x0F00), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp rle rows top-down", Set32(rle8, 22, (unsigned long)-7L), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp rle4 on 8 bits", Set32(rle8, 30, 2), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp rle delta below the image", rleWith(std::string("\0\2\0\xFF\0\1", 6)), "a.bmp", ERR_FTYPE,
         "Invalid BMP file."},
        {"bmp rle literal run past the data", rleWith(std::string("\0\xFE\1\2", 4)), "a.bmp", ERR_FTYPE,
         "Invalid BMP file."},
        {"bmp rle run below the last row", rleWith(sevenLines + "\x05\x01"), "a.bmp", ERR_FTYPE,
         "Invalid BMP file."},
        {"bmp rle ends before the last row", rleWith("\x05\x01"), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"tga huge width", Set16(tga, 12, 0xFFFF), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga run without its pixel", Set8(Cut(tgar, 19), 18, 0x85), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga raw packet past the end", Set8(Cut(tgar, 22), 18, 0x7F), "a.tga", ERR_FTYPE,
         "Invalid Targa file: a.tga"},
        {"pcx huge width", Set16(Set16(pcx, 4, 0x8000), 8, 0x7FFF), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx 4 bits per plane", Set8(pcx, 3, 4), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx run count without its byte", Set8(Cut(pcx24, 129), 128, 0xC5), "a.pcx", ERR_UNKNOWN,
         "PCXDecompress() failed!"},
        {"zyl width 0", Set32(zyl, 20, 0), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl height 0", Set32(zyl, 24, 0), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"bmp header cut", Cut(bmp8, 40), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp without signature", Set8(bmp8, 0, 'X'), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp colour table cut", Cut(bmp8, 300), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp pixels cut", Cut(bmp24, bmp24.size() - 1), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp 300 colours", Set32(bmp8, 46, 300), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp width 0", Set32(bmp8, 18, 0), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp huge width", Set32(bmp24, 18, 0x7FFFFFFF), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp huge height", Set32(bmp24, 22, 0x80000000UL), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp data offset past the end", Set32(bmp24, 10, 100000), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp 12 bits per pixel", Set16(bmp24, 28, 12), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp unknown compression", Set32(bmp24, 30, 7), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp rle cut", Cut(rle8, rle8.size() - 40), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"bmp rle rows too many", Set32(Set32(rle8, 22, 2), 18, 13), "a.bmp", ERR_FTYPE, "Invalid BMP file."},
        {"pcx header cut", Cut(pcx, 100), "a.pcx", ERR_UNKNOWN, "Could not read stHeader"},
        {"pcx wrong maker", Set8(pcx, 0, 11), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx without room for the palette", Cut(pcx, 128 + 700), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx line shorter than the width", Set16(pcx, 66, 12), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx xmax below xmin", Set16(pcx, 8, 0xFFFF), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx two planes", Set8(pcx, 65, 2), "a.pcx", ERR_FTYPE, "Invalid PCX file: a.pcx"},
        {"pcx pixel stream cut", Cut(pcx24, 200), "a.pcx", ERR_UNKNOWN, "PCXDecompress() failed!"},
        {"pcx taller than its data", Set16(pcx, 10, 600), "a.pcx", ERR_UNKNOWN, "PCXDecompress() failed!"},
        {"tga header cut", Cut(tga, 17), "a.tga", ERR_UNKNOWN, "Could not read TARGA header from buffer."},
        {"tga no image", Set8(tga, 2, 0), "a.tga", ERR_FTYPE, "Targa file does not contain image data!"},
        {"tga greyscale", Set8(tga, 2, 3), "a.tga", ERR_FTYPE, "Unsupported Targa file type!"},
        {"tga pixels cut", Cut(tga, tga.size() - 1), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga width 0", Set16(tga, 12, 0), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga 7 bits per pixel", Set8(tga, 16, 7), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga map beyond 256 entries", Set16(tga8, 3, 200), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga map past the end", Set8(Set16(Set8(tga, 1, 1), 5, 200), 7, 24), "a.tga", ERR_FTYPE,
         "Invalid Targa file: a.tga"},
        {"tga map of 9-bit entries", Set8(tga8, 7, 9), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga mapped without a map", Set8(tga8, 1, 0), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga id field past the end", Set8(tga, 0, 255), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga runs cut", Cut(tgar, tgar.size() - 10), "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"zyl header cut", Cut(zyl, 811), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl magic", Set32(zyl, 0, 0x12345678), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl header size", Set32(zyl, 4, 800), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl pitch below width", Set32(zyl, 28, 8), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl depth 12", Set8(zyl, 33, 12), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl 16-bit code on 8 bits", Set8(zyl, 34, 1), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl width beyond the pitch", Set32(zyl, 20, 17), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl height disagrees", Set32(zyl, 24, 5), "a.zyl", ERR_FTYPE,
         "Invalid uncompressed size for ZYL bitmap"},
        {"zyl huge height", Set32(zyl, 24, 0x40000000), "a.zyl", ERR_FTYPE, "Invalid ZYL file"},
        {"zyl truncated by one", Cut(zyl, zyl.size() - 1), "a.zyl", ERR_FTYPE,
         "Invalid compressed size for ZYL bitmap: a.zyl"},
        {"zyl stored size too large", Set32(zyl, 12, 100000), "a.zyl", ERR_FTYPE,
         "Invalid compressed size for ZYL bitmap: a.zyl"},
        // Headers that promise far more pixels than the data can hold are refused before
        // the image's memory is asked for.
        {"tga rle of 1 GB in 25 bytes", Set16(Set16(Set8(Set8(Cut(tgar, 43), 16, 32), 2, 10), 12, 16384), 14, 16384),
         "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"tga raw of 1 GB in 25 bytes", Set16(Set16(Set8(Set8(Cut(tgar, 43), 16, 32), 2, 2), 12, 16384), 14, 16384),
         "a.tga", ERR_FTYPE, "Invalid Targa file: a.tga"},
        {"pcx rle of 1 GB", Set16(Set16(Set16(pcx, 8, 32766), 10, 32766), 66, 32767), "a.pcx", ERR_UNKNOWN,
         "PCXDecompress() failed!"},
        {"pcx true colour of 768 MB", Set16(Set16(Set16(Cut(pcx24, 300), 8, 16383), 10, 16383), 66, 16384), "a.pcx",
         ERR_UNKNOWN, "PCXDecompress() failed!"},
    };
    for (const BadCase& c : cases) {
        // Makes sure that the last message belongs to this case and not to the one before.
        zyltest::ClearErrors();
        CxFileBuffer buf;
        FillBuffer(buf, c.bytes, c.name);
        CxBitmap bmp;
        {
            // Watches just the load, in a scope of its own, so that the buffer filled above does
            // not count.
            testalloc::WatchLargest watch;
            bmp.Load(buf);
            // The limit is 16 MiB for a single allocation. The Targa cases of 16384 by 16384
            // pixels at four bytes would ask for 1 GiB, so they pass only if the header is weighed
            // against the data first.
            EXPECT_LT(watch.Largest(), (size_t)(1u << 24)) << c.what;
        }
        EXPECT_EQ(bmp.GetErrorCode(), c.code) << c.what;
        ASSERT_FALSE(zyltest::Errors().empty()) << c.what;
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test for a prefix.
        EXPECT_EQ(zyltest::Errors().back().text.rfind(c.message, 0), 0u)
            << c.what << ": " << zyltest::Errors().back().text;
        EXPECT_EQ(bmp.GetWidth(), 0) << c.what << ": no half-read image";
        EXPECT_EQ(bmp.GetHeight(), 0) << c.what;
        EXPECT_FALSE(bmp.IsCached()) << c.what;
        // Asked after each file, so a nonzero answer points to the case that caused it.
        EXPECT_EQ(ZylCheckAllBlocks(), 0) << c.what;
    }
}

TEST_F(Bitmaps, EmptyBufferIsRefusedByEveryReader)
{
    CxFileBuffer empty;
    // The name plays no part in the choice here, since each reader is called directly through a
    // member pointer.
    empty.SetFileName("x.pcx");
    struct Case {
        ERROR_CODE (CxBitmap::*reader)(const CxFileBuffer&);
        ERROR_CODE code;
    };
    // The codes are those of a file cut inside its header: the PCX and Targa readers report a
    // failed header read, the other two an invalid file.
    const Case cases[] = {{&CxBitmap::LoadPCX, ERR_UNKNOWN},
                          {&CxBitmap::LoadBMP, ERR_FTYPE},
                          {&CxBitmap::LoadTGA, ERR_UNKNOWN},
                          {&CxBitmap::LoadZYL, ERR_FTYPE}};
    for (const Case& c : cases) {
        // A recorded error stops later loads, so each reader starts with a new bitmap.
        CxBitmap bmp;
        EXPECT_EQ((bmp.*c.reader)(empty), c.code);
        EXPECT_EQ(bmp.GetWidth(), 0);
    }
}

// Every allocation of a load, from a buffer and by the file's name (given as a string or as
// C text), made to fail in turn: the load either gives the whole image under the file's
// name or reports ERR_MEMORY, and leaves no block behind. Drawing a file by its name
// likewise draws it or reports ERR_MEMORY.
TEST_F(Bitmaps, LoadUnderFailingAllocationsReportsMemoryAndLeaksNothing)
{
    ASSERT_FALSE(FixtureDir().empty()) << "the build made no image fixtures";
    std::vector<std::string> files = {"b8.bmp", "b8rle.bmp", "b4.bmp", "b16b.bmp", "b24.bmp", "t8.tga",
                                      "t24r_bl.tga", "t24_tr.tga", "p8.pcx", "p24.pcx"};
    for (BYTE method : {COMPRESS_NONE, COMPRESS_RLE, COMPRESS_LZW}) {
        // The ZYL files are made from a fixture and saved with each method, so that the unpackers'
        // allocations are covered as well.
        CxBitmap src{CxString(Fixture("b24.bmp").c_str())};
        std::string name = "m" + std::to_string(method) + ".zyl";
        ASSERT_EQ(src.SaveZYL(CxString((TestDir() + "\\" + name).c_str()), method), ERR_NONE);
        files.push_back(name);
    }
    zyltest::Errors().reserve(16);  // the recording handler's own storage is no leak
    for (const std::string& f : files) {
        const std::string path = f.find(".zyl") != std::string::npos ? TestDir() + "\\" + f : Fixture(f);
        CxFileBuffer buf;
        FillBuffer(buf, zyltest::ReadFile(path), path.c_str());
        CxBitmap whole;
        // This copy, loaded while nothing fails, is the reference for all the loads below.
        ASSERT_EQ(whole.Load(buf), ERR_NONE) << f;
        const char* cname = path.c_str();
        // The string is built outside the tested code, so its own allocation is neither made to
        // fail nor counted.
        const CxString name(cname);
        CxDrawSurface dest(whole.GetWidth(), whole.GetHeight(), whole.GetBpp(), nullptr, whole.GetBitUsage());
        enum Way { FROM_BUFFER, BY_NAME, BY_C_NAME, DRAWN_BY_C_NAME };
        for (Way way : {FROM_BUFFER, BY_NAME, BY_C_NAME, DRAWN_BY_C_NAME}) {
            static const char* const ways[] = {" from a buffer", " by name", " by a C name", " drawn by a C name"};
            const std::string what = f + ways[way];
            // Taken after the buffer, the reference and the target exist, so just the blocks a
            // load leaves behind can raise the count.
            long before = ZylGetUsedBlocks();
            long runs = testalloc::EachAllocationFails(
                [&] {
                    if (way == DRAWN_BY_C_NAME) {
                        ERROR_CODE rc = CxBitmap::DrawFile(&dest, cname, nullptr, nullptr, -1);
                        EXPECT_TRUE(rc == ERR_NONE || rc == ERR_MEMORY) << what << ": " << rc;
                        return;
                    }
                    CxBitmap local;
                    // Being local to the tested code, the bitmaps are released before the second
                    // function compares the block counts.
                    std::unique_ptr<CxBitmap> made(way == BY_C_NAME ? CxBitmap::CreateFromFile(cname) : nullptr);
                    if (way == BY_C_NAME && !made)
                        return;  // the bitmap itself could not be had
                    CxBitmap* bmp = made ? made.get() : &local;
                    // Creating from a file has loaded it already, so just the code is read; a
                    // second load would hide what the first one met.
                    ERROR_CODE rc = way == BY_C_NAME ? bmp->GetErrorCode()
                                    : way == BY_NAME ? bmp->Load(name)
                                                     : bmp->Load(buf);
                    // Success is allowed even when an allocation failed, but then the picture and
                    // the file name must be complete.
                    if (rc == ERR_NONE) {
                        ExpectSamePixels(*bmp, whole, what);
                        EXPECT_STREQ(bmp->GetFileName(), cname) << what;
                    } else {
                        EXPECT_EQ(rc, ERR_MEMORY) << what;
                        // The returned code and the recorded one must agree, since callers may
                        // look at either.
                        EXPECT_EQ(bmp->GetErrorCode(), rc) << what;
                    }
                },
                [&](bool failed, long k) {
                    // Recorded messages can hold blocks of their own, so they are dropped before
                    // the count is compared.
                    zyltest::ClearErrors();
                    if (ZylGetUsedBlocks() != before) {
                        ADD_FAILURE() << what << ": " << ZylGetUsedBlocks() - before
                                      << " blocks left when allocation " << k
                                      << (failed ? " failed" : " was not reached");
                        // Takes the higher count as the new base, so a single leak is reported
                        // once and not again for each later allocation.
                        before = ZylGetUsedBlocks();
                    }
                });
            // A single run would mean that no allocation was ever made to fail and the checks
            // above had shown nothing.
            EXPECT_GT(runs, 1) << what;
        }
    }
}
