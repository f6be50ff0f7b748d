// Common-look widgets: bevels, button strips and the built-in radio and check images read
// back pixel by pixel, and the images each common control makes for itself.
#include "widget_fixture.h"
#include "cxcommon.h"
#include "cxfont.h"

#include <string>

using namespace widgettest;

namespace {

// The built-in images as letters (K 0, G 7, D 248, W 255), columns: radio empty, radio
// marked, radio disabled, check empty, check marked, check disabled.
const char* const kGrid[12][6] = {
    {"GGGGDDDDGGGG", "GGGGDDDDGGGG", "GGGGDDDDGGGG", "DDDDDDDDDDDW", "DDDDDDDDDDDW", "DDDDDDDDDDDW"},
    {"GGDDKKKKDDGG", "GGDDKKKKDDGG", "GGDDKKKKDDGG", "DKKKKKKKKKGW", "DKKKKKKKKKGW", "DKKKKKKKKKGW"},
    {"GDKKWWWWKKWG", "GDKKWWWWKKWG", "GDKKGGGGKKWG", "DKWWWWWWWWGW", "DKWWWWWWWWGW", "DKGGGGGGGGGW"},
    {"GDKWWWWWWGWG", "GDKWWWWWWGWG", "GDKGGGGGGGWG", "DKWWWWWWWWGW", "DKWWWWWWWKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWKKWWWGW", "DKGGGGGGGGGW", "DKWWWWWWWWGW", "DKWWWWWWKKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWKKKKWWGW", "DKGGGGGGGGGW", "DKWWWWWWWWGW", "DKWKWWWKKKGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWKKKKWWGW", "DKGGGGGGGGGW", "DKWWWWWWWWGW", "DKWKKWKKKWGW", "DKGGGGGGGGGW"},
    {"DKWWWWWWWWGW", "DKWWWKKWWWGW", "DKGGGGGGGGGW", "DKWWWWWWWWGW", "DKWKKKKKWWGW", "DKGGGGGGGGGW"},
    {"GDKWWWWWWGWG", "GDKWWWWWWGWG", "GDKGGGGGGGWG", "DKWWWWWWWWGW", "DKWWKKKWWWGW", "DKGGGGGGGGGW"},
    {"GDGGWWWWGGWG", "GDGGWWWWGGWG", "GDGGGGGGGGWG", "DKWWWWWWWWGW", "DKWWWKWWWWGW", "DKGGGGGGGGGW"},
    {"GGWWGGGGWWGG", "GGWWGGGGWWGG", "GGWWGGGGWWGG", "DGGGGGGGGGGW", "DGGGGGGGGGGW", "DGGGGGGGGGGW"},
    {"GGGGWWWWGGGG", "GGGGWWWWGGGG", "GGGGWWWWGGGG", "WWWWWWWWWWWW", "WWWWWWWWWWWW", "WWWWWWWWWWWW"},
};

char Letter(BYTE v)
{
    switch (v) {
    case 0: return 'K';
    case 7: return 'G';
    case 248: return 'D';
    case 255: return 'W';
    default: return '?';
    }
}

// Row y of frame f of a 60 x 12 strip as letters.
std::string StripRow(CxDrawSurface* s, long f, long y)
{
    std::string out;
    for (long x = 0; x < 12; ++x)
        out += Letter(PixelAt(s, f * 12 + x, y));
    return out;
}

// The colours along one row of a surface, between two columns inclusive.
std::string Row(CxDrawSurface* s, long y, long x0, long x1)
{
    std::string out;
    for (long x = x0; x <= x1; ++x)
        out += std::to_string(PixelAt(s, x, y)) + " ";
    return out;
}

// The bounding box of the pixels of one colour inside a rectangle; empty when none.
CxRect InkBox(CxDrawSurface* s, const CxRect& area, BYTE ink)
{
    CxRect box(0, 0, -1, -1);
    bool any = false;
    for (long y = area.top; y <= area.bottom; ++y)
        for (long x = area.left; x <= area.right; ++x)
            if (PixelAt(s, x, y) == ink) {
                if (!any) {
                    box.Set(x, y, x, y);
                    any = true;
                }
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

class CommonTest : public WidgetTest {};

TEST_F(CommonTest, BevelsPaintFaceOuterAndInnerEdges)
{
    struct Look {
        const char* name;
        void (*paint)(CxDrawSurface*, const CxRect&);
        BYTE face, outerLight, outerDark, innerLight, innerDark;
    };
    const Look looks[] = {
        {"raised", ZylDrawRaisedBevel, 7, 7, 0, 255, 248},
        {"sunken", ZylDrawSunkenBevel, 7, 248, 255, 0, 7},
        {"field", ZylDrawFieldBevel, 255, 248, 255, 0, 7},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        CxDrawSurface s(14, 14, 8);
        s.FillRect(nullptr, 99);
        look.paint(&s, CxRect(2, 2, 11, 11));
        // Outside untouched; the outer corners: top-left light, the other three dark
        // (the right and bottom edges are drawn last); the inner ring likewise.
        EXPECT_EQ(PixelAt(&s, 1, 1), 99);
        EXPECT_EQ(PixelAt(&s, 12, 12), 99);
        EXPECT_EQ(PixelAt(&s, 2, 2), look.outerLight);
        EXPECT_EQ(PixelAt(&s, 11, 2), look.outerDark);
        EXPECT_EQ(PixelAt(&s, 2, 11), look.outerDark);
        EXPECT_EQ(PixelAt(&s, 11, 11), look.outerDark);
        EXPECT_EQ(PixelAt(&s, 6, 2), look.outerLight);
        EXPECT_EQ(PixelAt(&s, 2, 6), look.outerLight);
        EXPECT_EQ(PixelAt(&s, 3, 3), look.innerLight);
        EXPECT_EQ(PixelAt(&s, 10, 3), look.innerDark);
        EXPECT_EQ(PixelAt(&s, 3, 10), look.innerDark);
        EXPECT_EQ(PixelAt(&s, 10, 10), look.innerDark);
        EXPECT_EQ(PixelAt(&s, 6, 3), look.innerLight);
        EXPECT_EQ(PixelAt(&s, 6, 10), look.innerDark);
        EXPECT_EQ(PixelAt(&s, 4, 4), look.face);
        EXPECT_EQ(PixelAt(&s, 9, 9), look.face);
    }
    // The raised bevel on (0, 0, 9, 9).
    CxDrawSurface s(10, 10, 8);
    ZylDrawRaisedBevel(&s, CxRect(0, 0, 9, 9));
    EXPECT_EQ(PixelAt(&s, 0, 0), 7);
    EXPECT_EQ(PixelAt(&s, 9, 9), 0);
    EXPECT_EQ(PixelAt(&s, 1, 1), 255);
    EXPECT_EQ(PixelAt(&s, 8, 8), 248);
    EXPECT_EQ(PixelAt(&s, 5, 5), 7);
    // No surface: nothing happens.
    ZylDrawBevel(nullptr, CxRect(0, 0, 9, 9), 1, 2, 3, 4, 5);
}

TEST_F(CommonTest, BuiltInRadioAndCheckImagesMatchTheirGrids)
{
    CxCommonHotButton radio;
    radio.Create(CxRect(0, 0, 79, 24), parent, 1);
    CxCommonToggleButton check;
    check.Create(CxRect(0, 30, 79, 54), parent, 2);
    struct Strip {
        const char* name;
        CxButton* button;
        int column;   // first grid column of the kind
    };
    for (const Strip& st : {Strip{"radio", &radio, 0}, Strip{"check", &check, 3}}) {
        SCOPED_TRACE(st.name);
        CxDrawSurface* s = st.button->GetImage();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetWidth(), 60);
        EXPECT_EQ(s->GetHeight(), 12);
        EXPECT_EQ(s->GetBpp(), 8);
        EXPECT_EQ(st.button->GetNumFrames(), 5);
        const int lookOfFrame[5] = {0, 1, 0, 1, 2};
        for (long f = 0; f < 5; ++f)
            for (long y = 0; y < 12; ++y)
                EXPECT_EQ(StripRow(s, f, y), kGrid[y][st.column + lookOfFrame[f]]) << "frame " << f << " row " << y;
        // The 720 bytes of the table are the same pixels, row by row.
        const BYTE* table = st.column == 0 ? ZylGetRadioImage() : ZylGetCheckImage();
        for (long y = 0; y < 12; ++y)
            for (long x = 0; x < 60; ++x)
                ASSERT_EQ(table[y * 60 + x], PixelAt(s, x, y)) << x << "," << y;
    }
}

TEST_F(CommonTest, ButtonStripHasFiveStatesWithTheLabelShiftedWhenPressed)
{
    CxCommonButton button;
    EXPECT_EQ(button.GetWidth(), 75);
    EXPECT_EQ(button.GetHeight(), 25);
    button.Create(10, 10, 75, 25, parent, 3);
    button.SetLabel("OK");
    EXPECT_EQ(std::string((const char*)button.GetLabel()), "OK");
    CxDrawSurface* s = button.GetImage();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), 375);
    EXPECT_EQ(s->GetHeight(), 25);
    EXPECT_EQ(button.GetNumFrames(), 5);
    EXPECT_TRUE(button.IsVisible());
    struct State {
        long frame;
        BYTE outer, inner, ink;
    };
    const State states[] = {{0, 7, 255, 0}, {1, 248, 0, 0}, {2, 7, 255, 252}, {3, 248, 0, 252}, {4, 7, 255, 248}};
    CxRect frame0Ink;
    for (const State& st : states) {
        SCOPED_TRACE("frame " + std::to_string(st.frame));
        long x0 = st.frame * 75;
        EXPECT_EQ(PixelAt(s, x0, 0), st.outer);
        EXPECT_EQ(PixelAt(s, x0 + 1, 1), st.inner);
        // The label's ink, clear of the bevel.
        CxRect ink = InkBox(s, CxRect(x0 + 3, 3, x0 + 71, 21), st.ink);
        ASSERT_FALSE(ink.IsEmpty());
        ink.left -= x0;
        ink.right -= x0;
        if (st.frame == 0)
            frame0Ink = ink;
        long shift = (st.frame == 1 || st.frame == 3) ? 2 : 0;
        EXPECT_EQ(ink.left, frame0Ink.left + shift);
        EXPECT_EQ(ink.top, frame0Ink.top + shift);
        EXPECT_EQ(ink.Width(), frame0Ink.Width());
        EXPECT_EQ(ink.Height(), frame0Ink.Height());
    }
    // Centred: as much room left as right in frame 0 (up to the odd pixel).
    long left = frame0Ink.left, right = 74 - frame0Ink.right;
    EXPECT_LE(std::abs(left - right), 3) << left << " " << right;
    // A new label makes a new strip; the button shows the frame of its state.
    button.SetState(ZYL_BUTTON_HIGHLIGHTED);
    button.SetLabel("Cancel");
    EXPECT_NE(button.GetImage(), nullptr);
    EXPECT_EQ(button.GetFrame(), 2);
    EXPECT_EQ(std::string((const char*)button.GetLabel()), "Cancel");
}

TEST_F(CommonTest, VerticalScrollBarGetsSquareArrowsThumbAndChequeredTrack)
{
    CxCommonVerticalScrollBar bar;
    bar.Create(CxRect(100, 50, 114, 149), parent, 4);
    ASSERT_NE(bar.GetBackButton(), nullptr);
    ASSERT_NE(bar.GetForwardButton(), nullptr);
    ASSERT_NE(bar.GetThumb(), nullptr);
    CxDrawSurface* up = bar.GetBackButton()->GetImage();
    CxDrawSurface* thumb = bar.GetThumb()->GetImage();
    ASSERT_NE(up, nullptr);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(up->GetWidth(), 75);
    EXPECT_EQ(up->GetHeight(), 15);
    EXPECT_EQ(bar.GetBackButton()->GetWidth(), 15);
    EXPECT_EQ(bar.GetBackButton()->GetHeight(), 15);
    EXPECT_EQ(bar.GetForwardButton()->GetWidth(), 15);
    EXPECT_EQ(thumb->GetWidth(), 15);
    EXPECT_EQ(thumb->GetHeight(), 15);
    EXPECT_EQ(PixelAt(up, 0, 0), 7);   // a raised button
    EXPECT_EQ(PixelAt(thumb, 0, 0), 255);
    EXPECT_EQ(PixelAt(thumb, 5, 0), 255);
    EXPECT_EQ(PixelAt(thumb, 0, 5), 255);
    EXPECT_EQ(PixelAt(thumb, 14, 5), 0);
    EXPECT_EQ(PixelAt(thumb, 5, 14), 0);
    EXPECT_EQ(PixelAt(thumb, 5, 5), 248);
    CxDrawSurface* track = bar.GetImage();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetWidth(), 15);
    EXPECT_EQ(track->GetHeight(), 100);
    EXPECT_EQ(Row(track, 0, 0, 3), "255 7 255 7 ");
    EXPECT_EQ(Row(track, 1, 0, 3), "7 255 7 255 ");
    EXPECT_EQ(PixelAt(track, 14, 98), 255);
    EXPECT_EQ(PixelAt(track, 14, 99), 7);
    // The two arrows carry different glyphs.
    CxDrawSurface* down = bar.GetForwardButton()->GetImage();
    ASSERT_NE(down, nullptr);
    bool differ = false;
    for (long y = 0; y < 15 && !differ; ++y)
        for (long x = 0; x < 15 && !differ; ++x)
            differ = PixelAt(up, x, y) != PixelAt(down, x, y);
    EXPECT_TRUE(differ);
    // Each arrow is the built-in font's glyph in the label colour of the state: black when
    // normal, 252 when highlighted; pressed, it moves two right and three down (its 12-row
    // cell centred in the 11 rows the moved-in label rectangle leaves).
    CxRect a0 = InkBox(up, CxRect(2, 2, 12, 12), 0);
    CxRect a2 = InkBox(up, CxRect(32, 2, 42, 12), 252);
    CxRect a1 = InkBox(up, CxRect(17, 2, 27, 12), 0);
    ASSERT_FALSE(a0.IsEmpty());
    ASSERT_FALSE(a2.IsEmpty());
    ASSERT_FALSE(a1.IsEmpty());
    EXPECT_EQ(a2.left - 30, a0.left);
    EXPECT_EQ(a1.left - 15, a0.left + 2);
    EXPECT_EQ(a1.top, a0.top + 3);
    EXPECT_EQ(a0.Width(), 5);   // the up arrow's widest row
    // The label is the glyph itself: the same ink as the built-in font draws for code 30.
    CxDrawSurface glyph(15, 15, 8);
    glyph.FillRect(nullptr, 7);
    const char up30[2] = {30, 0};
    CxRect whole(0, 0, 14, 14);
    CxFont::DrawText(&glyph, &whole, 0, CxString(up30), 0x24, 12, ZylGetDefaultFont(), 10, 0);
    CxRect g0 = InkBox(&glyph, CxRect(2, 2, 12, 12), 0);
    EXPECT_EQ(g0.left, a0.left);
    EXPECT_EQ(g0.top, a0.top);
    // The horizontal counterpart uses the bar's height for its square parts.
    CxCommonScrollBar across;
    across.Create(CxRect(0, 200, 99, 11 + 200), parent, 5);
    ASSERT_NE(across.GetBackButton(), nullptr);
    EXPECT_EQ(across.GetBackButton()->GetWidth(), 12);
    ASSERT_NE(across.GetImage(), nullptr);
    EXPECT_EQ(across.GetImage()->GetWidth(), 100);
    EXPECT_EQ(across.GetImage()->GetHeight(), 12);
}

TEST_F(CommonTest, ToggleLabelStandsRightOfTheBox)
{
    CxCommonToggleButton toggle;
    toggle.Create(CxRect(20, 20, 100, 40), parent, 6);
    toggle.ShowWindow();
    toggle.SetLabel("");
    EXPECT_FALSE(toggle.GetLabelObject().IsVisible());
    toggle.SetLabel("Bold");
    CxText& label = toggle.GetLabelObject();
    EXPECT_TRUE(label.IsVisible());
    EXPECT_EQ(label.GetParent(), &toggle);
    EXPECT_EQ(label.GetPos().x, 12);
    EXPECT_EQ(label.GetPos().y, 0);
    EXPECT_EQ(label.GetWidth(), 81);
    EXPECT_EQ(label.GetHeight(), 21);
    EXPECT_EQ(label.GetFormat(), 0x89);
    EXPECT_EQ(label.GetFont(), CxFont::GetDefaultFontId());
    EXPECT_EQ(std::string((const char*)toggle.GetLabelText()), "Bold");
    // Shown on the screen: ink right of the box, none left of x 12.
    Redraw();
    label.SetTextColor(200);
    label.SetText("Bold");
    Redraw();
    EXPECT_TRUE(InkBox(screen, CxRect(20, 20, 31, 40), 200).IsEmpty());
    EXPECT_FALSE(InkBox(screen, CxRect(32, 20, 120, 40), 200).IsEmpty());
    toggle.SetLabel("");
    EXPECT_FALSE(label.IsVisible());
}

TEST_F(CommonTest, EditFieldDrawsAWhiteFieldAndFollowsItsSize)
{
    CxCommonEditText edit;
    edit.Create(CxRect(10, 100, 109, 117), parent, 7);
    EXPECT_EQ(edit.GetFont(), CxFont::GetDefaultFontId());
    edit.SetTextColor(11);
    edit.ShowWindow();
    edit.SetText("abc");
    Redraw();
    ASSERT_NE(edit.GetImage(), nullptr);
    EXPECT_EQ(edit.GetImage()->GetWidth(), 100);
    EXPECT_EQ(PixelAt(screen, 10, 100), 248);   // the field bevel, as drawn on the screen
    EXPECT_EQ(PixelAt(screen, 11, 101), 0);
    EXPECT_EQ(PixelAt(screen, 108, 110), 7);
    EXPECT_EQ(PixelAt(screen, 60, 110), 255);
    CxRect ink = InkBox(screen, CxRect(10, 100, 109, 117), 11);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.left, 14);
    // A field that grew is drawn over its whole new size.
    CxSize bigger(160, 18);
    edit.Resize(&bigger);
    edit.SetText("abcdef");
    Redraw();
    ASSERT_NE(edit.GetImage(), nullptr);
    EXPECT_EQ(edit.GetImage()->GetWidth(), 160);
    EXPECT_EQ(PixelAt(screen, 169, 100), 255);   // top-right outer corner of the wider field
    EXPECT_EQ(PixelAt(screen, 140, 110), 255);

    // The field is copied whole: a blit mode given to the sprite (2 copies every other
    // column) does not thin it out.
    CxCommonEditText thin;
    thin.Create(CxRect(10, 200, 109, 217), parent, 8);
    thin.SetBlitMode(2);
    thin.ShowWindow();
    thin.SetText(" ");
    Redraw();
    std::string white;
    for (long x = 20; x <= 107; ++x)   // right of the caret
        white += "255 ";
    EXPECT_EQ(Row(screen, 203, 20, 107), white);
    EXPECT_EQ(thin.GetBlitMode(), 2);
}

TEST_F(CommonTest, EditFieldWithoutFontReportsAndShowsNothing)
{
    zyltest::AssertWatch watch;
    CxCommonEditText edit;
    edit.Create(CxRect(10, 100, 109, 117), parent, 7);
    edit.SetFont(12345);   // no such font: none selected
    edit.ShowWindow();
    edit.SetText("abc");
    Redraw();
    bool reported = false;
    for (const auto& e : zyltest::Errors())
        reported = reported || (e.code == ERR_UNKNOWN && e.text.find("No Font specified for draw text.") != std::string::npos);
    EXPECT_TRUE(reported);
    EXPECT_EQ(PixelAt(screen, 60, 110), 0);   // the scene's black: no field drawn
}

TEST_F(CommonTest, EditFieldShowsTheLastTypedCharacterAndTheCaretInsideTheField)
{
    // A field 200 wide in the built-in font (8 pixels a glyph), typed well past its width.
    CxCommonEditText edit;
    edit.Create(CxRect(10, 100, 209, 117), parent, 7);
    edit.SetTextColor(11);
    edit.ShowWindow();
    edit.SetFocus();
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    for (char c : typed)
        edit.OnKeyDown(c, 1);
    const std::string shown = (const char*)edit.GetShownText();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '3');
    EXPECT_EQ(shown, typed.substr(typed.size() - shown.size()));
    CxSprite* caret = edit.GetCaret();
    caret->SetFrame(0);   // the bar, not the blank half of the blink
    caret->Show();
    Redraw();

    // What the field must show: the white field, every shown character drawn whole from x 4
    // (nothing stops the drawing here but the field's edge), and the caret's bar.
    CxFont* font = CxFont::FindFont(CxFont::GetDefaultFontId());
    ASSERT_NE(font, nullptr);
    CxDrawSurface want(200, 18, 8);
    ZylDrawFieldBevel(&want, CxRect(0, 0, 199, 17));
    CxRect open(4, 0, 1000, 17);
    CxFont::DrawText(&want, &open, 11, CxString(shown.c_str()), ZYL_TEXT_DEFAULTFORMAT, 0, font,
                     font->GetTransparentColor(), 0);
    const CxPoint at = caret->GetPos();
    CxRect bar(at.x, at.y, at.x + 1, at.y + 11);
    want.FillRect(&bar, 0);
    long wrong = 0;
    for (long y = 0; y < 18; ++y)
        for (long x = 0; x < 200; ++x)
            wrong += PixelAt(screen, 10 + x, 100 + y) != PixelAt(&want, x, y);
    EXPECT_EQ(wrong, 0) << "pixels of the field other than the whole shown text and the caret";
    // The last character ends inside the text margin, and the caret's bar stands inside the
    // white of the field, right after it.
    const CxRect ink = InkBox(screen, CxRect(10, 100, 209, 117), 11);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_LE(ink.right, 209 - ZYL_TEXT_MARGIN);
    EXPECT_EQ(at.x, 3 + 8 * (long)shown.size());
    EXPECT_LE(at.x + 1, 200 - 3);
    long caretInk = 0;
    for (long y = 103; y <= 114; ++y)
        caretInk += PixelAt(screen, 10 + at.x, y) == 0 && PixelAt(screen, 11 + at.x, y) == 0;
    EXPECT_EQ(caretInk, 12);
}

TEST_F(CommonTest, ListBoxMenuAndDialogImages)
{
    CxCommonTextListBox list;
    EXPECT_EQ(list.GetTextColor(), 0);
    EXPECT_EQ(list.GetSelTextColor(), 255);
    EXPECT_EQ(list.GetSelBackColor(), 4);
    list.Create(CxRect(0, 0, 49, 39), parent, 1);
    ASSERT_NE(list.GetImage(), nullptr);
    EXPECT_EQ(list.GetImage()->GetWidth(), 50);
    EXPECT_EQ(PixelAt(list.GetImage(), 0, 0), 248);
    EXPECT_EQ(PixelAt(list.GetImage(), 20, 20), 255);

    CxCommonMenu menu;
    EXPECT_EQ(menu.GetDisabledTextColor(), 248);
    EXPECT_EQ(menu.GetDisabledShadowColor(), 255);
    EXPECT_EQ(menu.GetSelBackColor(), 4);
    menu.Create(CxRect(0, 0, 29, 19), parent, 2);
    ASSERT_NE(menu.GetImage(), nullptr);
    EXPECT_EQ(PixelAt(menu.GetImage(), 1, 1), 255);
    // Items resize the menu; its bevel follows.
    menu.AddString("First item");
    menu.AddString("Second");
    menu.DrawItems();
    ASSERT_NE(menu.GetImage(), nullptr);
    EXPECT_EQ(menu.GetImage()->GetWidth(), menu.GetWidth());
    EXPECT_EQ(menu.GetImage()->GetHeight(), menu.GetHeight());
    EXPECT_GT(menu.GetWidth(), 30);
    EXPECT_EQ(PixelAt(menu.GetImage(), menu.GetWidth() - 1, menu.GetHeight() - 1), 0);

    CxCommonDialog dialog;
    dialog.Create(CxRect(0, 0, 99, 59), parent, 3);
    ASSERT_NE(dialog.GetImage(), nullptr);
    EXPECT_EQ(dialog.GetImage()->GetWidth(), 100);
    EXPECT_EQ(dialog.GetImage()->GetHeight(), 60);
    EXPECT_EQ(PixelAt(dialog.GetImage(), 0, 0), 7);
    EXPECT_EQ(PixelAt(dialog.GetImage(), 98, 58), 248);
    EXPECT_EQ(PixelAt(dialog.GetImage(), 99, 59), 0);
}

} // namespace
