// ZYL bitmaps and the size of their packed data: a header that promises more pixels than
// its packed data can unpack to is refused before the image's memory is asked for, while
// data packed as tightly as each method allows (by hand, and by the library's own writer
// at the format's limits) read back whole.
//
// The tracked allocator's peak figure never goes down, so the refusals come first in this
// program: a load that asked for the image's memory shows in it.
#include "imagetest.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "failalloc.h"
#include "zylcompr.h"
#include "zylcrc.h"

using namespace imagetest;

namespace {

struct Size {
    unsigned long width, height, bpp;
    unsigned long Bytes() const { return width * height * (bpp / 8); }
    std::string Name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bpp);
    }
};

// The byte every pixel byte of the hand-made images holds. Below 0x80, so that a lone
// run-length byte stands for itself.
const unsigned char kFill = 0x5A;

// The shortest run-length data for n bytes of kFill: runs of 127, then what is left as one
// more run, or as the byte alone when one is left.
std::string ShortestRle(unsigned long n)
{
    std::string out;
    out.reserve(n / 127 * 2 + 2);
    for (unsigned long k = 0; k < n / 127; ++k) {
        out += (char)0xFF;
        out += (char)kFill;
    }
    const unsigned long rest = n % 127;
    if (rest == 1) {
        out += (char)kFill;
    } else if (rest > 1) {
        out += (char)(0x80 | rest);
        out += (char)kFill;
    }
    return out;
}

// The shortest LZW data for n bytes of kFill: one byte, then every code the one about to be
// defined, each naming a string one byte longer than the last, until the dictionary is
// frozen at 4095 with strings of 3840 bytes; that string then over and over. No end code:
// the reader stops once the image is whole.
std::string ShortestLzw(unsigned long n)
{
    std::string out;
    unsigned long long made = 0;
    unsigned long acc = 0;
    int bits = 0;
    for (unsigned long k = 0; made < n; ++k) {
        const unsigned long code = k == 0 ? kFill : (k <= 3839 ? 256 + k : 4095);
        made += k < 3840 ? k + 1 : 3840;
        acc = (acc << 12) | code;
        bits += 12;
        while (bits >= 8) {
            bits -= 8;
            out += (char)((acc >> bits) & 0xFF);
        }
    }
    if (bits)
        out += (char)((acc << (8 - bits)) & 0xFF);
    return out;
}

std::string Shortest(BYTE method, unsigned long n)
{
    return method == COMPRESS_RLE ? ShortestRle(n) : ShortestLzw(n);
}

unsigned long FillCrc(unsigned long n)
{
    static const std::string chunk(1 << 16, (char)kFill);
    unsigned long crc = 0;
    for (unsigned long done = 0; done < n;) {
        unsigned long k = std::min<unsigned long>(n - done, (unsigned long)chunk.size());
        crc = ZylCrc(chunk.data(), k, crc);
        done += k;
    }
    return crc;
}

// A ZYL file of the size, with the method and the packed data given; bit-usage code 0. The
// CRC is that of the image all kFill, or `crc` where the data are to be refused before it
// matters (the CRC of a gigabyte would be most of such a test's time).
std::string ZylFile(const Size& s, BYTE method, const std::string& data, const unsigned long* crc = nullptr)
{
    std::string f(812, '\0');
    PutU32(f, 0, 0xA9B8C7D6UL);
    PutU32(f, 4, 812);
    PutU32(f, 8, s.Bytes());
    PutU32(f, 12, (unsigned long)data.size());
    PutU32(f, 16, crc ? *crc : FillCrc(s.Bytes()));
    PutU32(f, 20, s.width);
    PutU32(f, 24, s.height);
    PutU32(f, 28, s.width);
    f[32] = (char)method;
    f[33] = (char)s.bpp;
    return f + data;
}

// Whether the n bytes at the start of the surface's pixels all hold `value`.
bool AllBytesAre(CxDrawSurface& s, unsigned long n, unsigned char value)
{
    const std::string want(1 << 16, (char)value);
    ZylSurfaceLock lock(&s);
    const BYTE* p = lock.Bits();
    if (!p)
        return false;
    for (unsigned long done = 0; done < n;) {
        unsigned long k = std::min<unsigned long>(n - done, (unsigned long)want.size());
        if (std::memcmp(p + done, want.data(), k) != 0)
            return false;
        done += k;
    }
    return true;
}

const char* MethodName(BYTE method) { return method == COMPRESS_RLE ? "rle" : "lzw"; }

class ZylBounds : public ::testing::Test {
protected:
    void SetUp() override { zyltest::ClearErrors(); }
};

} // namespace

TEST_F(ZylBounds, DataTooShortForTheImageAreRefusedBeforeItsMemoryIsAskedFor)
{
    const Size sizes[] = {{32767, 8192, 32}, {32767, 32767, 8}, {4096, 4096, 16}, {640, 480, 24}, {300, 2, 8}};
    for (const Size& s : sizes) {
        for (BYTE method : {COMPRESS_RLE, COMPRESS_LZW}) {
            // Two bytes, and the most productive data one byte shorter than the shortest
            // that holds the image.
            std::string shortest = Shortest(method, s.Bytes());
            for (const std::string& data : {std::string(2, (char)0xFF), shortest.substr(0, shortest.size() - 1)}) {
                const std::string what = s.Name() + " " + MethodName(method) + " in " + std::to_string(data.size());
                zyltest::ClearErrors();
                CxFileBuffer buf;
                const unsigned long noCrc = 0;
                FillBuffer(buf, ZylFile(s, method, data, &noCrc), "a.zyl");
                const long ceiling = std::max(ZylGetPeakBytes(), ZylGetAllocatedBytes() + (1L << 20));
                CxBitmap bmp;
                {
                    testalloc::WatchLargest watch;
                    EXPECT_EQ(bmp.LoadZYL(buf), ERR_FTYPE) << what;
                    // Nothing near the image's size (nor a megabyte) is asked of the system.
                    EXPECT_LT(watch.Largest(), std::min<size_t>(s.Bytes(), 1u << 20)) << what;
                }
                EXPECT_LE(ZylGetPeakBytes(), ceiling) << what;
                ASSERT_EQ(zyltest::Errors().size(), 1u) << what;
                EXPECT_EQ(zyltest::Errors()[0].code, ERR_FTYPE) << what;
                EXPECT_EQ(zyltest::Errors()[0].text, "Could not Inflate ZYL image data from a.zyl") << what;
                EXPECT_EQ(bmp.GetWidth(), 0) << what;
                EXPECT_FALSE(bmp.IsCached()) << what;
            }
        }
    }
}

// The same refusal as for any data that do not unpack to the whole image.
TEST_F(ZylBounds, DataThatEndWithinTheBoundAreRefusedAlike)
{
    const Size s{640, 480, 24};
    for (BYTE method : {COMPRESS_RLE, COMPRESS_LZW}) {
        // Long enough, but after the data of half the image come run lengths of 0 or LZW
        // codes of one zero byte each.
        std::string data = Shortest(method, s.Bytes() / 2);
        data += std::string(data.size(), method == COMPRESS_RLE ? (char)0x80 : (char)0);
        ASSERT_GE(ZylMaxUnpackedSize((unsigned long)data.size(), method), s.Bytes()) << "long enough";
        zyltest::ClearErrors();
        CxFileBuffer buf;
        FillBuffer(buf, ZylFile(s, method, data), "a.zyl");
        CxBitmap bmp;
        EXPECT_EQ(bmp.LoadZYL(buf), ERR_FTYPE) << MethodName(method);
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].text, "Could not Inflate ZYL image data from a.zyl");
        EXPECT_EQ(bmp.GetWidth(), 0);
    }
}

TEST_F(ZylBounds, DataAsShortAsTheMethodAllowsAreRead)
{
    // Sizes on both sides of the LZW dictionary's freezing (7374720 bytes), and where the
    // run length's last run is a lone byte, a short run, or none.
    const Size sizes[] = {{127, 1, 8},  {128, 1, 8},     {129, 1, 8},       {300, 2, 8},
                          {640, 480, 24}, {1920, 960, 32}, {4096, 4096, 16}};
    for (const Size& s : sizes) {
        for (BYTE method : {COMPRESS_RLE, COMPRESS_LZW}) {
            const std::string what = s.Name() + " " + MethodName(method);
            zyltest::ClearErrors();
            CxFileBuffer buf;
            FillBuffer(buf, ZylFile(s, method, Shortest(method, s.Bytes())), "b.zyl");
            CxBitmap bmp;
            ASSERT_EQ(bmp.LoadZYL(buf), ERR_NONE) << what;
            EXPECT_EQ(bmp.GetWidth(), (long)s.width) << what;
            EXPECT_EQ(bmp.GetHeight(), (long)s.height) << what;
            EXPECT_EQ(bmp.GetBpp(), (long)s.bpp) << what;
            EXPECT_TRUE(AllBytesAre(bmp, s.Bytes(), kFill)) << what;
        }
    }
}

// A flat colour is what both packers pack best: the files come within one run of the
// run-length bound and within two codes (the last and the end code) of the LZW bound. The
// library's own files of it, at the format's longest sides and at every depth, up to 30 MB
// (four times the point where the LZW dictionary freezes; writing and reading one takes its
// size in memory three times over), read back exactly.
TEST_F(ZylBounds, FlatImagesWrittenByTheLibraryReadBackAtTheLimits)
{
    struct Case {
        Size size;
        unsigned long color;   // every byte the same, so that the run length packs it too
        unsigned char byte;
    } cases[] = {
        {{32767, 1, 8}, 0xC3, 0xC3},
        {{1, 32767, 8}, 0x11, 0x11},
        {{127, 3, 8}, 0x93, 0x93},
        {{32767, 4, 16}, 0x8080, 0x80},
        {{5000, 2000, 24}, 0x7F7F7F, 0x7F},
        {{32767, 64, 32}, 0xC3C3C3C3UL, 0xC3},
    };
    for (const Case& c : cases) {
        for (BYTE method : {COMPRESS_RLE, COMPRESS_LZW}) {
            const std::string what = c.size.Name() + " " + MethodName(method);
            zyltest::ClearErrors();
            CxFileBuffer buf;
            {
                CxBitmap src((long)c.size.width, (long)c.size.height, (long)c.size.bpp);
                src.FillRect(nullptr, (long)c.color);
                ASSERT_EQ(src.SaveZYL(buf, method), ERR_NONE) << what;
            }
            ASSERT_GT(buf.GetSize(), 812u) << what;
            ASSERT_EQ(buf.GetBuffer()[32], method) << what << ": the file is packed";
            const unsigned long long most = ZylMaxUnpackedSize(buf.GetSize() - 812, method);
            ASSERT_GE(most, (unsigned long long)c.size.Bytes()) << what;
            EXPECT_LT(most - c.size.Bytes(), method == COMPRESS_RLE ? 127u : 2u * 3840u) << what;
            buf.SetFileName("flat.zyl");
            CxBitmap back;
            ASSERT_EQ(back.LoadZYL(buf), ERR_NONE) << what;
            EXPECT_EQ(back.GetWidth(), (long)c.size.width) << what;
            EXPECT_EQ(back.GetHeight(), (long)c.size.height) << what;
            EXPECT_TRUE(AllBytesAre(back, c.size.Bytes(), c.byte)) << what;
        }
    }
}
