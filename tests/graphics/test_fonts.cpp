// Bitmap fonts: the built-in font, strips cut at their separator columns, font files, text
// measuring, wrapping, alignment, scaling and shadow, and the font manager.
#include "imagetest.h"

#include <new>
#include <set>

#include "cxfont.h"
#include "failalloc.h"
#include "zylcompr.h"

using namespace imagetest;

namespace {

const long kBack = 200;  // background of the test surfaces
const long kInk = 7;

// An 8-bit surface filled with the background, text drawn into `rect`.
CxDrawSurface* Render(const char* text, const CxRect& rect, long flags, long w, long h,
                      long height = 0, long shadow = 0)
{
    CxDrawSurface* s = new CxDrawSurface(w, h, 8);
    s->FillRect(nullptr, kBack);
    CxFont::DrawText(s, &rect, kInk, CxString(text), flags, height, nullptr, CxFont::DEFAULT_TRANSPARENT, shadow);
    return s;
}

struct Box {
    long minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

Box InkBox(CxDrawSurface& s, long color = kInk)
{
    Box b;
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            if (s.GetPixel(x, y) == color) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
            }
    return b;
}

// True when the 8 by 12 cells at (ax, ay) of a and (bx, by) of b hold the same pixels.
bool SameCell(CxDrawSurface& a, long ax, long ay, CxDrawSurface& b, long bx, long by)
{
    for (long y = 0; y < 12; ++y)
        for (long x = 0; x < 8; ++x)
            if (a.GetPixel(ax + x, ay + y) != b.GetPixel(bx + x, by + y))
                return false;
    return true;
}

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CxFont::InitFonts(); }
    void SetUp() override { zyltest::ClearErrors(); }
};

} // namespace

TEST_F(Fonts, BuiltInFontIsTheFirstFont)
{
    EXPECT_EQ(CxFont::GetDefaultFontId(), 0);
    CxFont* f = CxFont::FindFont(-1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, CxFont::FindFont(0));
    EXPECT_EQ(f->GetHeight(), 12);
    EXPECT_EQ(f->GetNumChars(), 128);
    EXPECT_TRUE(f->IsIndexed());
    EXPECT_EQ(f->GetHeader().lFlags, 0x26u);
    EXPECT_EQ(f->GetTransparentColor(), 10);
    ASSERT_NE(f->GetBitmap(), nullptr);
    EXPECT_EQ(f->GetBitmap()->GetWidth(), 1152);
    EXPECT_EQ(f->GetBitmap()->GetPitch(), 1152);
    // The strip: separator 255, then 8 pixels of each glyph, background 10, ink 0.
    EXPECT_EQ(f->GetBitmap()->GetPixel(0, 0), 255);
    EXPECT_EQ(f->GetBitmap()->GetPixel(1, 0), 10);
    const ZYL_FONT_CHAR* a = f->GetCharInfo('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->lLeft, 'A' * 9 + 1);
    EXPECT_EQ(a->lRight, 'A' * 9 + 8);
    EXPECT_EQ(a->lBottom, 11);
    EXPECT_EQ(f->GetCharInfo(128), nullptr);
    EXPECT_EQ(f->GetWidestChar(), 1);
    // A second call builds nothing more.
    CxFont::InitFonts();
    EXPECT_EQ(CxFont::FindFont(-1), f);
}

TEST_F(Fonts, CharacterWidths)
{
    CxFont* f = CxFont::FindFont(-1);
    ASSERT_NE(f, nullptr);
    for (int c = 0; c < 128; ++c) {
        ASSERT_EQ(f->GetCharWidth((BYTE)c), 8) << c;
        ASSERT_EQ(f->GetCharWidth((BYTE)c, 24), 16) << c;
        ASSERT_EQ(f->GetCharWidth((BYTE)c, 8), 5) << c;
    }
    EXPECT_EQ(f->GetCharWidth(200), f->GetCharWidth(72));
    EXPECT_EQ(f->GetTextWidth("HELLO WORLD"), 88);
    EXPECT_EQ(f->GetTextWidth("ab", 24), 32);
    EXPECT_EQ(f->GetTextWidth(nullptr), 0);
}

TEST_F(Fonts, GlyphsAreDrawnAndDistinct)
{
    const unsigned char* table = CxFont::GetBuiltinGlyphTable();
    std::set<std::string> seen;
    for (int c = 33; c < 127; ++c) {
        std::string rows;
        int ink = 0;
        for (int r = 0; r < 12; ++r) {
            unsigned char b = (unsigned char)~table[r * 128 + c];
            rows += (char)b;
            for (int k = 0; k < 8; ++k)
                ink += (b >> k) & 1;
            // Cell rows 0, 1 and 11 and columns 0, 6 and 7 stay blank: glyphs keep apart.
            if (r < 2 || r == 11) {
                EXPECT_EQ(b, 0) << "char " << c << " row " << r;
            }
            EXPECT_EQ(b & 0x83, 0) << "char " << c << " row " << r;
        }
        EXPECT_GT(ink, 1) << "char " << c;
        EXPECT_TRUE(seen.insert(rows).second) << "char " << (char)c << " looks like another";
    }
    // Below the blank, only the four arrows have ink; they point their own ways.
    for (int c = 0; c < 32; ++c) {
        const bool arrow = c == 16 || c == 17 || c == 30 || c == 31;
        int ink = 0;
        for (int r = 0; r < 12; ++r)
            ink += table[r * 128 + c] != 0xFF;
        if (arrow)
            EXPECT_GT(ink, 0) << c;
        else
            EXPECT_EQ(ink, 0) << c;
    }
    // Up widens downwards, down upwards; right is widest at its left, left at its right.
    auto rowBits = [&](int c, int r) { return (unsigned char)~table[r * 128 + c]; };
    EXPECT_EQ(rowBits(30, 5), 0x10);
    EXPECT_EQ(rowBits(30, 7), 0x7C);
    EXPECT_EQ(rowBits(31, 5), 0x7C);
    EXPECT_EQ(rowBits(31, 7), 0x10);
    EXPECT_EQ(rowBits(16, 4), 0x20);
    EXPECT_EQ(rowBits(16, 6), 0x38);
    EXPECT_EQ(rowBits(17, 4), 0x08);
    EXPECT_EQ(rowBits(17, 6), 0x38);
}

TEST_F(Fonts, RenderedTextMatchesThePicture)
{
    static const char* const expected[12] = {
        "................",
        "................",
        ".#...#.....#....",
        ".#...#..........",
        ".#...#....##....",
        ".#####.....#....",
        ".#...#.....#....",
        ".#...#.....#....",
        ".#...#....###...",
        "................",
        "................",
        "................",
    };
    CxDrawSurface* s = Render("Hi", CxRect(0, 0, 15, 11), 0, 16, 12);
    for (long y = 0; y < 12; ++y)
        for (long x = 0; x < 16; ++x)
            ASSERT_EQ(s->GetPixel(x, y), expected[y][x] == '#' ? kInk : kBack) << x << ", " << y;
    delete s;

    // With the shadow: one pixel right and down, under the ink.
    s = Render("Hi", CxRect(0, 0, 15, 11), ZYL_TEXT_SHADOW, 16, 12, 0, 3);
    EXPECT_EQ(s->GetPixel(1, 2), kInk);
    EXPECT_EQ(s->GetPixel(2, 3), 3);   // shadow of (1, 2)
    EXPECT_EQ(s->GetPixel(2, 5), kInk); // the bar of H covers its own shadow
    EXPECT_EQ(s->GetPixel(6, 9), 3);   // shadow of (5, 8)
    delete s;

    // Drawing the glyphs as they stand (colour -1): ink 0, background transparent.
    CxDrawSurface t(16, 12, 8);
    t.FillRect(nullptr, kBack);
    CxRect r(0, 0, 15, 11);
    CxFont::DrawText(&t, &r, -1, CxString("Hi"), 0, 0, nullptr, 10, 0);
    EXPECT_EQ(t.GetPixel(1, 2), 0);
    EXPECT_EQ(t.GetPixel(2, 2), kBack);

    // Without a key the font's transparent colour keeps the background, in every way of
    // drawing: solid, as the glyphs stand, and scaled.
    for (long color : {kInk, -1L}) {
        for (long height : {0L, 24L}) {
            CxDrawSurface keyed(32, 24, 8), unkeyed(32, 24, 8);
            keyed.FillRect(nullptr, kBack);
            unkeyed.FillRect(nullptr, kBack);
            CxRect all(0, 0, 31, 23);
            CxFont::DrawText(&keyed, &all, color, CxString("Hi"), 0, height, nullptr, 10, 0);
            if (height == 0)
                CxFont::DrawText(&unkeyed, &all, color, CxString("Hi"));  // the defaults
            else
                CxFont::DrawText(&unkeyed, &all, color, CxString("Hi"), 0, height, nullptr, -1, 0);
            for (long y = 0; y < 24; ++y)
                for (long x = 0; x < 32; ++x)
                    ASSERT_EQ(unkeyed.GetPixel(x, y), keyed.GetPixel(x, y))
                        << "colour " << color << " height " << height << " at " << x << ", " << y;
        }
    }
}

TEST_F(Fonts, AlignmentAndScaling)
{
    struct Case {
        long flags;
        long minX, minY;
    };
    // "AB" is 16 pixels wide; the rectangle 40 by 30 at (0, 0). Glyph ink starts one column
    // and two rows into its cell.
    const Case cases[] = {
        {0, 1, 2},
        {ZYL_TEXT_RIGHT, 24 + 1, 2},
        {ZYL_TEXT_HCENTER, 12 + 1, 2},
        {ZYL_TEXT_HCENTER | ZYL_TEXT_RIGHT, 12 + 1, 2},
        {ZYL_TEXT_BOTTOM, 1, 18 + 2},
        {ZYL_TEXT_VCENTER, 1, 9 + 2},
        {ZYL_TEXT_VCENTER | ZYL_TEXT_BOTTOM | ZYL_TEXT_RIGHT, 24 + 1, 9 + 2},
    };
    for (const Case& c : cases) {
        CxDrawSurface* s = Render("AB", CxRect(0, 0, 39, 29), c.flags, 40, 30);
        Box b = InkBox(*s);
        EXPECT_EQ(b.minX, c.minX) << "flags " << c.flags;
        EXPECT_EQ(b.minY, c.minY) << "flags " << c.flags;
        delete s;
    }
    // Twice the height: twice the width and height of every glyph.
    CxDrawSurface* s = Render("I", CxRect(0, 0, 39, 29), 0, 40, 30, 24);
    Box b = InkBox(*s);
    EXPECT_EQ(b.minY, 4);
    EXPECT_EQ(b.maxY, 17);
    EXPECT_EQ(b.minX, 2 + 2);   // the stem of I: column 2 of the glyph's five, doubled
    EXPECT_EQ(b.maxX, 2 * 4 + 1);
    delete s;
}

TEST_F(Fonts, WrappingBreaksAtBlanksAndLongWords)
{
    CxDrawSurface* w = Render("W", CxRect(0, 0, 7, 11), 0, 8, 12);
    CxDrawSurface* hello = Render("HELLO WORLD", CxRect(0, 0, 47, 35), ZYL_TEXT_WRAP, 48, 36);
    EXPECT_TRUE(SameCell(*hello, 0, 12, *w, 0, 0)) << "the second line starts with W";
    Box b = InkBox(*hello);
    EXPECT_LT(b.maxY, 24) << "two lines";
    delete hello;
    delete w;

    // A word wider than the rectangle breaks after its first character.
    CxDrawSurface* b1 = Render("B", CxRect(0, 0, 7, 11), 0, 8, 12);
    CxDrawSurface* word = Render("ABCDEFGH", CxRect(0, 0, 19, 95), ZYL_TEXT_WRAP, 32, 96);
    EXPECT_TRUE(SameCell(*word, 0, 12, *b1, 0, 0)) << "B begins the second line";
    delete word;
    delete b1;

    // A character with its top bit set is drawn without it and begins a line when wrapping.
    CxDrawSurface* h = Render("H", CxRect(0, 0, 7, 11), 0, 8, 12);
    char text[] = {'A', (char)200, 0};
    CxDrawSurface* marked = Render(text, CxRect(0, 0, 15, 35), ZYL_TEXT_WRAP, 32, 36);
    EXPECT_TRUE(SameCell(*marked, 0, 12, *h, 0, 0));
    CxDrawSurface* flat = Render(text, CxRect(0, 0, 31, 11), 0, 32, 12);
    EXPECT_TRUE(SameCell(*flat, 8, 0, *h, 0, 0));
    delete flat;
    delete marked;
    delete h;

    // Centred wrapped lines are each centred in the rectangle.
    CxDrawSurface* centred = Render("AB CD", CxRect(0, 0, 31, 35), ZYL_TEXT_WRAP | ZYL_TEXT_HCENTER, 32, 36);
    Box cb = InkBox(*centred);
    EXPECT_EQ(cb.minX, (32 - 24) / 2 + 1);   // "AB " is 24 wide
    delete centred;

    // Vertical alignment places the block of wrapped lines (two lines, 24 pixels, in 40).
    struct Vertical {
        long flags;
        long firstInkRow;
    };
    const Vertical vertical[] = {{0, 2}, {ZYL_TEXT_VCENTER, 8 + 2}, {ZYL_TEXT_BOTTOM, 16 + 2}};
    for (const Vertical& v : vertical) {
        CxDrawSurface* two = Render("HELLO WORLD", CxRect(0, 0, 47, 39), ZYL_TEXT_WRAP | v.flags, 48, 40);
        Box vb = InkBox(*two);
        EXPECT_EQ(vb.minY, v.firstInkRow) << v.flags;
        EXPECT_EQ(vb.maxY, v.firstInkRow + 12 + 6) << v.flags << ": the second line stays inside";
        delete two;
    }
}

TEST_F(Fonts, WithoutWrappingDrawingStopsAtTheRightEdge)
{
    CxDrawSurface* s = Render("ABCDEFG", CxRect(0, 0, 19, 11), 0, 64, 12);
    Box b = InkBox(*s);
    EXPECT_GE(b.maxX, 16) << "C starts inside the rectangle and is drawn";
    EXPECT_LT(b.maxX, 24) << "D starts beyond it and is not";
    delete s;

    // Texts longer than the working buffer on the stack.
    std::string longText(300, 'x');
    longText[299] = 'A';
    CxDrawSurface* wide = Render(longText.c_str(), CxRect(0, 0, 2399, 11), 0, 2400, 12);
    CxDrawSurface* a = Render("A", CxRect(0, 0, 7, 11), 0, 8, 12);
    EXPECT_TRUE(SameCell(*wide, 299 * 8, 0, *a, 0, 0));
    delete a;
    delete wide;
}

TEST_F(Fonts, StripsAreCutAtSeparatorColumns)
{
    // Row 0: S a a S b b b S c, S = 255 the separator, a = 4 the first other value.
    const BYTE row[9] = {255, 4, 4, 255, 5, 5, 5, 255, 6};
    CxBitmap* strip = new CxBitmap(9, 2, 8);
    strip->Lock();
    memcpy(strip->GetBits(), row, 9);
    memset((BYTE*)strip->GetBits() + 9, 4, 9);
    strip->UnLock();
    CxFont font;
    ASSERT_EQ(font.BuildCharArray(strip), ERR_NONE);
    ASSERT_EQ(font.GetNumChars(), 3);
    struct Glyph {
        long left, right;
    };
    const Glyph glyphs[] = {{1, 2}, {4, 6}, {8, 8}};
    for (WORD code = 0; code < 3; ++code) {
        const ZYL_FONT_CHAR* c = font.GetCharInfo(code);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->lLeft, glyphs[code].left);
        EXPECT_EQ(c->lRight, glyphs[code].right);
        EXPECT_EQ(c->lTop, 0);
        EXPECT_EQ(c->lBottom, 1);
        EXPECT_EQ(c->nCode, code);
    }
    EXPECT_EQ(font.GetTransparentColor(), 4);
    EXPECT_EQ(font.GetHeight(), 2);
    EXPECT_EQ(font.GetWidestChar(), 1);
    EXPECT_EQ(font.GetHeader().lImageSize, 18u);
    EXPECT_EQ(font.GetTextWidth("\x01\x02"), 4);

    // A strip with a colour key takes the key as its transparent colour.
    CxBitmap* keyed = new CxBitmap(9, 2, 8);
    keyed->Lock();
    memcpy(keyed->GetBits(), row, 9);
    keyed->UnLock();
    keyed->SetColorKey(6);
    CxFont k;
    ASSERT_EQ(k.BuildCharArray(keyed), ERR_NONE);
    EXPECT_EQ(k.GetTransparentColor(), 6);
}

TEST_F(Fonts, StripFontFromAnImageFile)
{
    // A strip of three glyphs saved as PCX and loaded back through the manager.
    CxBitmap strip(12, 3, 8);
    strip.FillRect(nullptr, 9);
    for (long x : {0L, 3L, 8L})
        for (long y = 0; y < 3; ++y)
            strip.PutPixel(x, y, 255);
    strip.PutPixel(1, 1, 0);
    const std::string path = zyltest::TempDir("fonts") + "\\strip.pcx";
    ASSERT_EQ(strip.Save(path.c_str()), ERR_NONE);
    long id = -5;
    ASSERT_EQ(CxFont::LoadFont(path.c_str(), &id), ERR_NONE);
    CxFont* f = CxFont::FindFont(id);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(id, CxFont::GetDefaultFontId());
    ASSERT_EQ(f->GetNumChars(), 3);
    EXPECT_EQ(f->GetCharWidth(0), 2);
    EXPECT_EQ(f->GetCharWidth(1), 4);
    EXPECT_EQ(f->GetCharWidth(2), 3);
    EXPECT_EQ(f->GetTransparentColor(), 9);
    CxDrawSurface s(8, 3, 8);
    s.FillRect(nullptr, kBack);
    CxFont::DrawChar(&s, 0, 0, 0, 5, 0, f, 9);
    EXPECT_EQ(s.GetPixel(0, 1), 5);      // strip pixel (1, 1)
    EXPECT_EQ(s.GetPixel(1, 1), kBack);  // transparent
    CxFont::DeleteFont(id);
    EXPECT_EQ(CxFont::FindFont(id), nullptr);

    // A strip that cannot be read is not registered.
    long none = -5;
    EXPECT_EQ(CxFont::LoadFont("C:\\missing\\strip.pcx", &none), ERR_FOPEN);
    EXPECT_EQ(none, -5);
}

namespace {

// A font file: header, entries, then the glyph image of width x 3 pixels.
std::string FontFile(unsigned long count, long width, unsigned long imageSize, bool image = true)
{
    std::string f(32, '\0');
    PutU32(f, 0, 0x464F4E54);
    PutU32(f, 4, 7);
    PutU32(f, 8, 0x20);
    PutU32(f, 12, imageSize);
    PutU32(f, 16, count);
    PutU32(f, 20, 3);
    const long rects[2][4] = {{0, 0, 3, 2}, {4, 0, width - 1, 2}};
    for (unsigned long i = 0; i < count && i < 2; ++i) {
        std::string e(28, '\0');
        for (int k = 0; k < 4; ++k)
            PutU32(e, k * 4, (unsigned long)rects[i][k]);
        PutU16(e, 24, i);
        f += e;
    }
    if (image)
        for (unsigned long i = 0; i < imageSize; ++i)
            f += (char)(i % 5 == 0 ? 1 : 10);
    return f;
}

} // namespace

TEST_F(Fonts, FontFiles)
{
    EXPECT_EQ(FontFile(2, 10, 30).substr(0, 4), "TNOF");
    CxFileBuffer buf;
    FillBuffer(buf, FontFile(2, 10, 30), "C:\\fonts\\small.fon");
    CxFont* f = new CxFont();
    ASSERT_EQ(f->Load(buf), ERR_NONE);
    EXPECT_EQ(f->GetId(), 7);
    EXPECT_EQ(f->GetNumChars(), 2);
    EXPECT_EQ(f->GetCharWidth(0), 4);
    EXPECT_EQ(f->GetCharWidth(1), 6);
    ASSERT_NE(f->GetBitmap(), nullptr);
    EXPECT_EQ(f->GetBitmap()->GetWidth(), 10);
    CxDrawSurface s(10, 3, 8);
    s.FillRect(nullptr, kBack);
    EXPECT_EQ(CxFont::DrawChar(&s, 0, 0, 1, -1, 0, f, 10), 6);
    EXPECT_EQ(s.GetPixel(1, 0), 1);      // image byte 5 is 1
    EXPECT_EQ(s.GetPixel(0, 0), kBack);  // image byte 4 is transparent
    delete f;

    // Without an image the font measures but draws nothing.
    CxFileBuffer bare;
    FillBuffer(bare, FontFile(2, 10, 30, false), "bare.FON");
    CxFont g;
    ASSERT_EQ(g.Load(bare), ERR_NONE);
    EXPECT_EQ(g.GetCharWidth(1), 6);
    EXPECT_EQ(g.GetBitmap(), nullptr);
    EXPECT_EQ(CxFont::DrawChar(&s, 0, 0, 1, 3, 0, &g, 10), 0);

    // Damaged files are refused and not registered.
    struct Bad {
        const char* what;
        std::string bytes;
    };
    std::string badMagic = FontFile(2, 10, 30);
    badMagic[0] = 'X';
    std::string wrongCode = FontFile(2, 10, 30);
    PutU16(wrongCode, 32 + 28 + 24, 5);  // indexed, yet entry 1 holds code 5
    const Bad cases[] = {
        {"short header", FontFile(2, 10, 30).substr(0, 20)},
        {"magic", badMagic},
        {"more entries than the file holds", FontFile(2, 10, 30).replace(16, 4, std::string("\xFF\xFF\xFF\x0F", 4))},
        {"no entries", FontFile(0, 10, 30, false)},
        {"glyph outside the image", FontFile(2, 12, 30)},
        {"image cut short", FontFile(2, 10, 30).substr(0, 32 + 56 + 20)},
        {"image not whole rows", FontFile(2, 10, 31)},
        {"indexed entry holding another code", wrongCode},
    };
    for (const Bad& c : cases) {
        zyltest::ClearErrors();
        CxFileBuffer b;
        FillBuffer(b, c.bytes, "bad.fon");
        long id = -5;
        EXPECT_EQ(CxFont::LoadFont(b, &id), ERR_FTYPE) << c.what;
        EXPECT_EQ(id, -5) << c.what;
        ASSERT_FALSE(zyltest::Errors().empty()) << c.what;
        EXPECT_EQ(zyltest::Errors().back().text, "Invalid font file: 'bad.fon'") << c.what;
    }
}

TEST_F(Fonts, ManagerIdsAndDeletion)
{
    CxBitmap* a = new CxBitmap(4, 2, 8);
    a->FillRect(nullptr, 3);
    a->PutPixel(0, 0, 255);
    long idA = -1, idB = -1;
    ASSERT_EQ(CxFont::CreateFont(a, &idA), ERR_NONE);
    CxBitmap* b = new CxBitmap(4, 2, 8);
    b->FillRect(nullptr, 3);
    b->PutPixel(0, 0, 255);
    ASSERT_EQ(CxFont::CreateFont(b, &idB), ERR_NONE);
    EXPECT_EQ(idB, idA + 1);
    EXPECT_EQ(CxFont::FindFont(idA)->GetBitmap(), a);
    CxFont::DeleteFont(idA);
    EXPECT_EQ(CxFont::FindFont(idA), nullptr);
    EXPECT_NE(CxFont::FindFont(idB), nullptr);
    CxFont::DeleteFont(idB);
    CxFont::DeleteFont(12345);  // no such font: nothing happens

    // A pointer to a bitmap that no longer lives is refused and not taken over.
    {
        alignas(CxBitmap) unsigned char storage[sizeof(CxBitmap)];
        CxBitmap* gone = ::new (storage) CxBitmap(4, 2, 8);
        gone->~CxBitmap();
        CxFont f;
        EXPECT_EQ(f.BuildCharArray(gone), ERR_INVARG);
        EXPECT_EQ(f.GetBitmap(), nullptr);
        EXPECT_EQ(f.GetNumChars(), 0);
        zyltest::ClearErrors();
    }

    // A strip of more than 8 bits is no font.
    long idC = -1;
    EXPECT_EQ(CxFont::CreateFont(new CxBitmap(4, 2, 24), &idC), ERR_FTYPE);
    EXPECT_EQ(idC, -1);

    // Shutting down deletes the built-in font; starting again makes a new one.
    CxFont::ShutDownFonts();
    EXPECT_EQ(CxFont::FindFont(-1), nullptr);
    // Shutting down once more leaves alone a font that happens to carry the freed id.
    std::string idZero = FontFile(2, 10, 30);
    PutU32(idZero, 4, 0);
    CxFileBuffer zb;
    FillBuffer(zb, idZero, "zero.fon");
    ASSERT_EQ(CxFont::LoadFont(zb, nullptr), ERR_NONE);
    ASSERT_NE(CxFont::FindFont(0), nullptr);
    EXPECT_EQ(CxFont::FindFont(-1), nullptr);
    CxFont::ShutDownFonts();
    EXPECT_NE(CxFont::FindFont(0), nullptr);
    CxFont::DeleteFont(0);
    EXPECT_EQ(CxFont::FindFont(0), nullptr);
    CxFont::InitFonts();
    EXPECT_NE(CxFont::FindFont(-1), nullptr);
}

// Every allocation of a font load through the manager made to fail in turn, for a font
// file and for a strip font: the load reports ERR_MEMORY and registers nothing, or
// succeeds with an id that finds the font; no block is left behind.
TEST_F(Fonts, ManagerLoadsUnderFailingAllocations)
{
    CxBitmap strip(12, 3, 8);
    strip.FillRect(nullptr, 9);
    for (long x : {0L, 3L, 8L})
        for (long y = 0; y < 3; ++y)
            strip.PutPixel(x, y, 255);
    CxFileBuffer stripBuf;
    ASSERT_EQ(strip.SaveZYL(stripBuf, COMPRESS_RLE), ERR_NONE);
    stripBuf.SetFileName("strip.zyl");
    CxFileBuffer fileBuf;
    FillBuffer(fileBuf, FontFile(2, 10, 30), "small.fon");
    zyltest::Errors().reserve(16);  // the recording handler's own storage is no leak
    for (CxFileBuffer* buf : {&fileBuf, &stripBuf}) {
        const std::string what = (const char*)buf->GetFileName();
        const long fonts = CxFont::GetFontList().GetCount();
        long before = 0, loaded = 0;
        long runs = testalloc::EachAllocationFails(
            [&] {
                zyltest::ClearErrors();
                before = ZylGetUsedBlocks();
                long id = -5;
                ERROR_CODE rc = CxFont::LoadFont(*buf, &id);
                if (rc == ERR_NONE) {
                    ++loaded;
                    CxFont* f = CxFont::FindFont(id);
                    ASSERT_NE(f, nullptr) << what;
                    EXPECT_EQ(f->GetNumChars(), buf == &fileBuf ? 2 : 3) << what;
                    CxFont::DeleteFont(id);
                } else {
                    EXPECT_EQ(rc, ERR_MEMORY) << what;
                    EXPECT_EQ(id, -5) << what;
                }
                EXPECT_EQ(CxFont::GetFontList().GetCount(), fonts) << what;
            },
            [&](bool failed, long k) {
                zyltest::ClearErrors();
                if (ZylGetUsedBlocks() != before)
                    ADD_FAILURE() << what << ": " << ZylGetUsedBlocks() - before << " blocks left when allocation "
                                  << k << (failed ? " failed" : " was not reached");
            });
        EXPECT_GT(runs, 1) << what;
        EXPECT_GT(loaded, 0) << what;
    }
}
