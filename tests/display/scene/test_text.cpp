// Text objects without a window: rendering in the built-in font into the object's own
// surface, the margins and alignment, colours and transparency over a picture, the dirty
// flag, and a text resized while an update with several dirty rectangles is drawing it.
#include "zyltest.h"
#include "cxbitmap.h"
#include "cxdisobj.h"
#include "cxfont.h"
#include "cxsprite.h"
#include "cxsurf.h"
#include "cxtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const BYTE kBack = 50;    // the picture behind the texts
const BYTE kInk = 200;    // the text colour

// The columns (in screen coordinates) of the screen row range that hold the ink colour.
void InkSpan(CxDrawSurface* s, const CxRect& area, long& minX, long& maxX)
{
    minX = 100000;
    maxX = -1;
    for (long y = area.top; y <= area.bottom; ++y)
        for (long x = area.left; x <= area.right; ++x)
            if (s->GetPixel(x, y) == kInk) {
                minX = x < minX ? x : minX;
                maxX = x > maxX ? x : maxX;
            }
}

long CountColour(CxDrawSurface* s, const CxRect& area, long colour)
{
    long n = 0;
    for (long y = area.top; y <= area.bottom; ++y)
        for (long x = area.left; x <= area.right; ++x)
            n += s->GetPixel(x, y) == colour;
    return n;
}

// Records every clip it is drawn with, in screen coordinates.
class Witness : public CxSprite {
public:
    std::vector<CxRect> drawn;
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override
    {
        CxRect r(*clip);
        ClientToScreen(r);
        drawn.push_back(r);
        return CxSprite::Draw(dest, clip);
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::ClearErrors();
        CxFont::InitFonts();
        screen = ZYL_NEW CxDrawSurface(320, 200, 8);
        CxDisplayObject::SetScreen(screen);
        picture = ZYL_NEW Witness();
        CxDrawSurface* img = ZYL_NEW CxDrawSurface(320, 200, 8);
        img->FillRect(nullptr, kBack);
        picture->SetImage(img);
        picture->SetPriority(0xFFFFFFFFUL);
        picture->SetParent(nullptr);
        picture->MoveTo(0, 0);
        CxDisplayObject::UpdateScreen();
    }
    void TearDown() override
    {
        delete picture;
        CxDisplayObject::ShutdownDisplay();
        CxDisplayObject::ClearDirtyList();
        CxFont::ShutDownFonts();
        delete screen;
    }
    // A text object on the root, shown, with the built-in font and the ink colour.
    CxText* MakeText(long x, long y, long cx, long cy, const char* text, long format = ZYL_TEXT_DEFAULTFORMAT)
    {
        CxText* t = new CxText();
        t->Create(x, y, cx, cy, nullptr, 0);
        t->SetFont(-1);
        t->SetTextColor(kInk);
        t->SetFormat(format);
        t->SetText(text);
        return t;
    }
    CxDrawSurface* screen = nullptr;
    Witness* picture = nullptr;
};

TEST_F(TextTest, Defaults)
{
    CxText t;
    EXPECT_EQ(t.GetType(), 0x23UL);
    EXPECT_EQ(t.GetFont(), 0);
    EXPECT_EQ(t.GetFormat(), 0x21);
    EXPECT_EQ(t.GetTextColor(), -1);
    EXPECT_EQ(t.GetBackColor(), -1);
    EXPECT_EQ(t.GetShadowColor(), 0);
    EXPECT_EQ(t.GetLineHeight(), 0);
    EXPECT_TRUE(t.IsDirty());
    EXPECT_TRUE(t.GetText().IsEmpty());
    t.SetFont(-1);
    EXPECT_EQ(t.GetFont(), CxFont::GetDefaultFontId());
    t.SetFont(12345);   // no such font: none selected
    EXPECT_EQ(t.GetFont(), 0);
}

TEST_F(TextTest, WithoutAFontNothingIsDrawn)
{
    CxText t;
    t.Create(10, 10, 100, 20, nullptr, 0);
    t.SetTextColor(kInk);
    t.SetText("Hello");
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(t.GetImage(), nullptr);
    EXPECT_EQ(CountColour(screen, CxRect(10, 10, 109, 29), kBack), 100 * 20);
}

TEST_F(TextTest, SetTextShowsAHiddenTextAndRendersWithMargins)
{
    CxText* left = MakeText(10, 10, 100, 20, "#", ZYL_TEXT_VCENTER);
    CxText* right = MakeText(10, 40, 100, 20, "#", ZYL_TEXT_VCENTER | ZYL_TEXT_RIGHT);
    EXPECT_TRUE(left->IsVisible());
    CxDisplayObject::UpdateScreen();
    ASSERT_NE(right->GetImage(), nullptr);
    EXPECT_EQ(right->GetImage()->GetWidth(), 100);
    EXPECT_EQ(right->GetImage()->GetBpp(), CxFont::FindFont(-1)->GetBitmap()->GetBpp());
    EXPECT_EQ(right->GetTransparentColor(), CxFont::FindFont(-1)->GetTransparentColor());
    EXPECT_FALSE(right->IsDirty());
    long minX, maxX;
    // The glyph cell starts at the left margin (column 4); '#' uses cell columns 1 to 5.
    InkSpan(screen, CxRect(10, 10, 109, 29), minX, maxX);
    EXPECT_EQ(minX - 10, 5);
    EXPECT_EQ(maxX - 10, 9);
    // Right aligned: the cell ends at column 95, its last set pixel two columns before.
    InkSpan(screen, CxRect(10, 40, 109, 59), minX, maxX);
    EXPECT_EQ(maxX - 10, 93);
    // Transparent back colour: the picture shows everywhere but under the glyph.
    EXPECT_EQ(CountColour(screen, CxRect(10, 40, 109, 59), kBack) + CountColour(screen, CxRect(10, 40, 109, 59), kInk),
              100 * 20);
    delete left;
    delete right;
}

TEST_F(TextTest, ABackColourFillsTheSurface)
{
    CxText* t = MakeText(0, 0, 60, 14, "ab");
    t->SetBackColor(0x107);   // the low 8 bits count
    t->Show();
    CxDisplayObject::UpdateScreen();
    long ink = CountColour(screen, CxRect(0, 0, 59, 13), kInk);
    EXPECT_GT(ink, 0);
    EXPECT_EQ(CountColour(screen, CxRect(0, 0, 59, 13), 7), 60 * 14 - ink);
    delete t;
}

TEST_F(TextTest, AColourChangeShowsOnlyAfterSetTextAndOnlyWhereRedrawn)
{
    CxText* t = MakeText(0, 0, 100, 20, "###########");
    CxDisplayObject::UpdateScreen();
    CxRect area(0, 0, 99, 19);
    long ink = CountColour(screen, area, kInk);
    ASSERT_GT(ink, 0);
    t->SetTextColor(99);
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(CountColour(screen, area, kInk), ink);
    // Only the left half redrawn: the whole surface re-rendered, the change seen there only.
    CxRect half(0, 0, 49, 19);
    CxDisplayObject::Invalidate(&half);
    CxDisplayObject::UpdateScreen();
    EXPECT_FALSE(t->IsDirty());
    EXPECT_GT(CountColour(screen, half, 99), 0);
    EXPECT_EQ(CountColour(screen, half, kInk), 0);
    EXPECT_GT(CountColour(screen, CxRect(50, 0, 99, 19), kInk), 0);
    delete t;
}

TEST_F(TextTest, AResizedTextIsRenderedAfreshWithoutDisturbingTheUpdate)
{
    CxText* t = MakeText(100, 100, 100, 20, "Resized");
    CxDisplayObject::UpdateScreen();
    CxDrawSurface* old = t->GetImage();
    ASSERT_NE(old, nullptr);
    // Resizing alone keeps blitting the old surface.
    t->SetSize(120, 20);
    t->Show();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(t->GetImage(), old);
    // Then the text: the next update replaces the surface while it walks several dirty
    // rectangles, one of them over the text.
    t->SetText("Resized again");
    CxRect a(10, 10, 19, 19), b(300, 150, 309, 159), c(150, 95, 160, 130);
    CxDisplayObject::Invalidate(&a);
    CxDisplayObject::Invalidate(&b);
    CxDisplayObject::Invalidate(&c);
    std::vector<CxRect> before;
    for (CxListNode<CxRect>* n = CxDisplayObject::GetDirtyList().GetHead(); n; n = n->GetNext())
        before.push_back(*n->GetDataPtr());
    picture->drawn.clear();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    ASSERT_NE(t->GetImage(), nullptr);
    EXPECT_EQ(t->GetImage()->GetWidth(), 120);
    // The walk drew exactly the rectangles it started with, each once.
    ASSERT_EQ(picture->drawn.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(picture->drawn[i] == before[i]) << i;
    // Nothing is left dirty for the next frame by the replacement.
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(CxDisplayObject::GetDirtyList().GetCount(), 0);
    delete t;
}

TEST_F(TextTest, AHiddenChildIsNotDrawn)
{
    CxText* t = MakeText(0, 0, 100, 20, "");
    t->SetBackColor(1);
    CxSprite caret;
    caret.SetImage(ZYL_NEW CxDrawSurface(2, 10, 8));
    caret.GetImage()->FillRect(nullptr, 77);
    caret.SetParent(t);
    caret.SetPos(10, 5);
    t->Show();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(screen->GetPixel(10, 5), 77);
    caret.Hide();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(screen->GetPixel(10, 5), 1);
    caret.Detach();
    delete t;
}

} // namespace
