// Helpers shared by the bitmap, palette and font tests: the ImageMagick fixtures, the
// formulas of their pictures, pixel colours of any depth, and buffers made from bytes.
#ifndef IMAGETEST_H
#define IMAGETEST_H

#include <gtest/gtest.h>

#include <string>

#include "cxbitmap.h"
#include "cxbuffer.h"
#include "zyltest.h"

namespace imagetest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The fixtures' pictures (see tests/graphics/fixtures/make_fixtures.sh).
inline Rgb Pattern(long x, long y)
{
    return {(int)((x * 19 + y * 3) & 255), (int)((y * 37 + x) & 255), (int)((x * y * 7 + 11) & 255)};
}
inline Rgb Runs(long x, long y)
{
    static const Rgb c[4] = {{200, 10, 30}, {20, 220, 40}, {5, 6, 250}, {240, 230, 1}};
    return c[((y * 13 + x) / 9) % 4];
}
inline Rgb Two(long x, long y)
{
    return (x + 2 * y) % 3 == 0 ? Rgb{255, 255, 255} : Rgb{10, 20, 200};
}

// The fixture directory as Wine sees it (drive Z: is the Unix root), with a trailing
// backslash; empty when the build made none.
inline std::string FixtureDir()
{
#ifdef ZYL_IMAGE_FIXTURES
    std::string s = std::string("Z:") + ZYL_IMAGE_FIXTURES;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s + "\\";
#else
    return std::string();
#endif
}

inline std::string Fixture(const std::string& name) { return FixtureDir() + name; }

// The colour of a pixel of any depth: through the palette at 8 bits, by the bit-usage code
// at 16 bits (channels as stored, not widened), from the bytes blue first at 24 and 32 bits.
inline Rgb PixelColor(CxDrawSurface& s, long x, long y)
{
    s.Lock();
    const BYTE* bits = (const BYTE*)s.GetBits();
    const long bpp = s.GetBpp();
    const BYTE* p = bits + (size_t)(y * s.GetPitch() + x) * (size_t)(bpp / 8);
    Rgb c{-1, -1, -1};
    if (bpp == 8) {
        const BYTE* pal = s.GetPalette() + *p * 3;
        c = {pal[0], pal[1], pal[2]};
    } else if (bpp == 16) {
        unsigned v = p[0] | (p[1] << 8);
        unsigned rb = s.GetRedBits(), gb = s.GetGreenBits(), bb = s.GetBlueBits();
        c = {(int)((v >> (gb + bb)) & ((1u << rb) - 1)), (int)((v >> bb) & ((1u << gb) - 1)),
             (int)(v & ((1u << bb) - 1))};
    } else if (bpp == 24 || bpp == 32) {
        c = {p[2], p[1], p[0]};
    }
    s.UnLock();
    return c;
}

inline BYTE RawByte(CxDrawSurface& s, long offset)
{
    s.Lock();
    BYTE b = ((const BYTE*)s.GetBits())[offset];
    s.UnLock();
    return b;
}

// A file buffer holding `bytes` under the name `name`.
inline void FillBuffer(CxFileBuffer& buf, const std::string& bytes, const char* name)
{
    buf.Alloc((unsigned long)bytes.size());
    if (!bytes.empty())
        memcpy(buf.GetBuffer(), bytes.data(), bytes.size());
    buf.SetFileName(name);
}

inline std::string ReadFixture(const std::string& name)
{
    std::string bytes = zyltest::ReadFile(Fixture(name));
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << Fixture(name)
                                << " (ImageMagick's convert writes them at build time)";
    return bytes;
}

inline void PutU16(std::string& s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}
inline void PutU32(std::string& s, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)((v >> (8 * i)) & 0xFF);
}
inline unsigned long GetU32(const std::string& s, size_t at)
{
    unsigned long v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | (unsigned char)s[at + i];
    return v;
}

} // namespace imagetest

#endif
