// Edit fields: key sequences, filters and limits, scrolling, what is passed on, the caret
// (placement, clicks, blinking) and notifications.
#include "widget_fixture.h"
#include "cxedit.h"
#include "cxwinapp.h"
#include "failalloc.h"

#include <string>

using namespace widgettest;

namespace {

const long BS = 8, ENTER = 13, ESC = 27, TAB = 9;
const long LEFT = ZYL_KEY_LEFT, RIGHT = ZYL_KEY_RIGHT, UP = ZYL_KEY_UP, DOWN = ZYL_KEY_DOWN;
const long HOME = ZYL_KEY_HOME, END = ZYL_KEY_END, DEL = ZYL_KEY_DELETE, F1 = ZYL_KEY_F1;
const long ALT_X = ZYL_KEY_ALT | 'x';

enum : unsigned {
    NOT_EDITABLE = 1,
    PASS_KEYS = 2,
    LETTERS = 4,
    LETTERS_DIGITS = 8,
    ENTER_OK = 16,
    MAX2 = 32,
};

struct KeyCase {
    const char* name;
    unsigned flags;
    const char* start;      // SetText before the keys (caret and offset at 0)
    std::vector<long> keys;
    const char* text;       // the whole text afterwards
    long caret, offset;
    const char* shown;
    std::vector<long> passed;   // keys that reached the parent
};

class EditTest : public WidgetTest {
protected:
    // A 48 x 20 field at (10, 10) in the built-in font: 5 characters fit between the
    // margins, in 40 pixels.
    CxEditText* MakeField(unsigned flags = 0)
    {
        CxEditText* e = ZYL_NEW CxEditText();
        e->Create(10, 10, 48, 20, parent, 3);
        e->SetFont(-1);
        e->ShowWindow();
        e->SetEditable(!(flags & NOT_EDITABLE));
        e->SetPassKeys((flags & PASS_KEYS) != 0);
        e->SetLettersOnly((flags & LETTERS) != 0);
        e->SetLettersAndDigitsOnly((flags & LETTERS_DIGITS) != 0);
        e->SetEnterAccepted((flags & ENTER_OK) != 0);
        if (flags & MAX2)
            e->SetMaxLength(2);
        return e;
    }
    static std::vector<long> Chars(const char* s)
    {
        std::vector<long> out;
        for (; *s; ++s)
            out.push_back((unsigned char)*s);
        return out;
    }
    long CharWidth() { return CxFont::FindFont(-1)->GetCharWidth('a'); }
};

} // namespace

TEST_F(EditTest, KeySequenceTable)
{
    std::vector<KeyCase> table = {
        {"typing", 0, "", {'a', 'b', 'c'}, "abc", 3, 0, "abc", {}},
        {"scrolls at the edge", 0, "", Chars("abcdef"), "abcdef", 6, 1, "bcdef", {}},
        {"end and home", 0, "abcdefghijkl", {END}, "abcdefghijkl", 12, 7, "hijkl", {}},
        {"home", 0, "abcdefghijkl", {END, HOME}, "abcdefghijkl", 0, 0, "abcde", {}},
        {"left back past the offset", 0, "abcdefgh", {END, LEFT, LEFT, LEFT, LEFT, LEFT, LEFT}, "abcdefgh", 2, 2,
         "cdefg", {}},
        {"up is left", 0, "abc", {END, UP}, "abc", 2, 0, "abc", {}},
        {"right scrolls at the last shown", 0, "abcdefgh", {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, DOWN}, "abcdefgh", 6, 2,
         "cdefg", {}},
        {"right at the end", 0, "ab", {END, RIGHT}, "ab", 2, 0, "ab", {}},
        {"backspace at the start", 0, "abc", {BS}, "abc", 0, 0, "abc", {}},
        {"delete at the end", 0, "abc", {END, DEL}, "abc", 3, 0, "abc", {}},
        {"backspace in the middle", 0, "abcd", {RIGHT, RIGHT, BS}, "acd", 1, 0, "acd", {}},
        {"delete in the middle", 0, "abcd", {RIGHT, DEL}, "acd", 1, 0, "acd", {}},
        {"insert in the middle", 0, "abcd", {RIGHT, 'x'}, "axbcd", 2, 0, "axbcd", {}},
        {"backspace scrolls back", 0, "abcdefgh", {END, LEFT, LEFT, LEFT, BS}, "abcdfgh", 4, 3, "dfgh", {}},
        {"tab is a character", 0, "", {TAB}, "\t", 1, 0, "\t", {}},
        {"letters only drop digits", LETTERS, "", {'a', '1', 'B'}, "aB", 2, 0, "aB", {}},
        {"letters and digits", LETTERS_DIGITS, "", {'Z', '_', '5', ' '}, "Z5", 2, 0, "Z5", {}},
        {"maximum length", MAX2, "", {'a', 'b', 'c'}, "ab", 2, 0, "ab", {}},
        {"enter not accepted", 0, "a", {ENTER}, "a", 0, 0, "a", {ENTER}},
        {"enter accepted", ENTER_OK, "", {'a', ENTER}, "a\r", 2, 0, "a\r", {}},
        {"escape", 0, "a", {ESC}, "a", 0, 0, "a", {ESC}},
        {"escape with pass keys", PASS_KEYS, "a", {ESC}, "a", 0, 0, "a", {ESC}},
        {"pass keys after handling", PASS_KEYS, "", {'a', LEFT}, "a", 0, 0, "a", {'a', LEFT}},
        {"function and alt keys", 0, "", {F1, ALT_X, ZYL_KEY_INSERT, ZYL_KEY_PAGEUP}, "", 0, 0, "",
         {F1, ALT_X, ZYL_KEY_INSERT, ZYL_KEY_PAGEUP}},
        {"not editable", NOT_EDITABLE, "abc", {'x', BS, END, ESC, F1}, "abc", 0, 0, "abc", {}},
        {"not editable, pass keys", NOT_EDITABLE | PASS_KEYS, "abc", {'x', ESC}, "abc", 0, 0, "abc", {'x', ESC}},
    };
    for (const KeyCase& c : table) {
        CxEditText* e = MakeField(c.flags);
        if (*c.start)
            e->SetText(CxString(c.start));
        parent->Clear();
        for (long k : c.keys)
            e->OnKeyDown(k, 1);
        EXPECT_EQ(std::string((const char*)e->GetText() ? (const char*)e->GetText() : ""), c.text) << c.name;
        EXPECT_EQ(e->GetCaretIndex(), c.caret) << c.name;
        EXPECT_EQ(e->GetScrollOffset(), c.offset) << c.name;
        const char* shown = e->GetShownText();
        EXPECT_EQ(std::string(shown ? shown : ""), c.shown) << c.name;
        EXPECT_EQ(parent->keys, c.passed) << c.name;
        // One notification per key, whatever it did.
        EXPECT_EQ(parent->notes.size(), c.keys.size()) << c.name;
        for (const Note& n : parent->notes)
            EXPECT_EQ(n.type, 4);
        delete e;
        ResetInput();
    }
}

TEST_F(EditTest, CaretFollowsTheShownCharacters)
{
    CxEditText* e = MakeField();
    long w = CharWidth();
    ASSERT_GT(w, 0);
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(3, 3));
    for (long k : Chars("abc"))
        e->OnKeyDown(k, 1);
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(3 * w + 3, 3));
    e->OnKeyDown(HOME, 1);
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(3, 3));
    // Scrolled: the caret stands after the shown characters up to it.
    e->SetText(CxString("abcdefghij"));
    e->OnKeyDown(END, 1);   // caret 10, offset 5: all five shown characters before it
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(5 * w + 3, 3));
    e->OnKeyDown(LEFT, 1);
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(4 * w + 3, 3));
    delete e;
}

TEST_F(EditTest, VisibleCountComesFromTheWidestGlyph)
{
    CxEditText* e = MakeField();
    EXPECT_EQ(e->GetVisibleCount(), -1);
    e->OnKeyDown('a', 1);   // a key before the first draw works and fixes the count
    // Counted in the width between the text margins, where the text is drawn.
    EXPECT_EQ(e->GetVisibleCount(), (48 - 2 * ZYL_TEXT_MARGIN) / CharWidth());
    EXPECT_EQ(CxString("a"), e->GetText());
    delete e;

    // Without a font the default count of 10 serves, and nothing is drawn.
    zyltest::AssertWatch watch;
    CxEditText* plain = ZYL_NEW CxEditText();
    plain->Create(10, 40, 40, 20, parent, 0);
    for (long k : Chars("abcdefghijkl"))
        plain->OnKeyDown(k, 1);
    EXPECT_EQ(plain->GetScrollOffset(), 2);
    EXPECT_EQ(plain->GetCaretIndex(), 12);
    EXPECT_EQ(plain->GetVisibleCount(), -1);
    plain->ShowWindow();
    Redraw();
    EXPECT_EQ(watch.Count(), 0);
    delete plain;
}

TEST_F(EditTest, LengthNeverPassesTheStringLimit)
{
    zyltest::AssertWatch watch;
    CxEditText* e = MakeField();
    EXPECT_EQ(e->GetMaxLength(), 0x7FFF);
    std::string full(CxString::MAX_LENGTH, 'x');
    e->SetText(CxString(full.c_str()));
    ASSERT_EQ(e->GetText().GetLength(), CxString::MAX_LENGTH);
    e->OnKeyDown(END, 1);
    e->OnKeyDown('y', 1);
    EXPECT_EQ(e->GetText().GetLength(), CxString::MAX_LENGTH);
    EXPECT_EQ(e->GetCaretIndex(), CxString::MAX_LENGTH);
    e->SetMaxLength(100000);
    e->OnKeyDown('y', 1);
    EXPECT_EQ(e->GetText().GetLength(), CxString::MAX_LENGTH);
    EXPECT_EQ(watch.Count(), 0);
    delete e;
}

TEST_F(EditTest, SetTextKeepsTheCaretInsideTheText)
{
    CxEditText* e = MakeField();
    for (long k : Chars("abcdefgh"))
        e->OnKeyDown(k, 1);
    parent->Clear();
    e->SetText(CxString("xy"));
    EXPECT_EQ(e->GetCaretIndex(), 2);
    EXPECT_LE(e->GetScrollOffset(), 2);
    EXPECT_EQ(parent->notes.size(), 1u);
    e->OnKeyDown(BS, 1);
    EXPECT_EQ(CxString("x"), e->GetText());
    parent->Clear();
    e->Clear();
    EXPECT_TRUE(e->GetText().IsEmpty());
    EXPECT_EQ(e->GetCaretIndex(), 0);
    EXPECT_EQ(parent->notes.size(), 1u);
    delete e;
}

TEST_F(EditTest, ClickTakesTheFocusAndPlacesTheCaretAtTheNearestBoundary)
{
    CxEditText* e = MakeField();
    e->SetText(CxString("abcdef"));
    long w = CharWidth();
    EXPECT_FALSE(e->HasFocus());
    // Between the second and third characters, nearer to the boundary after the second.
    e->OnLButtonDown(0, CxPoint(2 * w + 3 - 1, 5));
    EXPECT_TRUE(e->HasFocus());
    EXPECT_EQ(e->GetCaretIndex(), 2);
    EXPECT_EQ(e->GetCaret()->GetPos(), CxPoint(2 * w + 3, 3));
    e->OnLButtonDown(0, CxPoint(3 * w + 3 - w / 2 + 1, 5));
    EXPECT_EQ(e->GetCaretIndex(), 3);
    e->OnLButtonDown(0, CxPoint(1000, 5));
    EXPECT_EQ(e->GetCaretIndex(), 5);   // the last shown boundary
    e->OnLButtonDown(0, CxPoint(-50, 5));
    EXPECT_EQ(e->GetCaretIndex(), 0);
    EXPECT_TRUE(parent->keys.empty());
    delete e;
}

TEST_F(EditTest, CaretBlinksOnlyWithTheFocus)
{
    CxEditText* e = MakeField();
    CxSprite* caret = e->GetCaret();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->GetNumFrames(), 2);
    EXPECT_EQ(caret->GetTransparentColor(), 10);
    EXPECT_EQ(PixelAt(caret->GetImage(), 0, 0), 0);
    EXPECT_EQ(PixelAt(caret->GetImage(), 3, 11), 10);
    AdvanceTime(250);
    EXPECT_FALSE(caret->IsVisible());   // no focus: hidden
    e->SetFocus();
    std::vector<long> frames;
    for (int i = 0; i < 4; ++i) {
        AdvanceTime(250);
        frames.push_back(caret->GetFrame());
        EXPECT_TRUE(caret->IsVisible());
    }
    EXPECT_EQ(frames, (std::vector<long>{1, 0, 1, 0}));
    CxWindow::ClearFocus();
    AdvanceTime(250);
    EXPECT_FALSE(caret->IsVisible());
    delete e;
    AdvanceTime(500);   // the timer went with the field
}

TEST_F(EditTest, DrawsTheShownPart)
{
    CxEditText* e = MakeField();
    e->SetTextColor(200);
    e->SetBackColor(5);
    for (long k : Chars("abcdefg"))
        e->OnKeyDown(k, 1);
    Redraw();
    EXPECT_EQ(std::string((const char*)e->GetShownText()), "cdefg");
    // The field's surface is filled with its back colour and shows glyph pixels in the text
    // colour inside the margin.
    EXPECT_EQ(PixelAt(screen, 11, 11 + 16), 5);
    long glyph = 0;
    for (long y = 10; y < 30; ++y)
        for (long x = 14; x < 46; ++x)
            glyph += PixelAt(screen, x, y) == 200;
    EXPECT_GT(glyph, 10);
    EXPECT_EQ(e->GetType(), 0x63u);
    delete e;
    // A deleted field refuses to draw with an error, never with success.
    DeadObject<CxEditText> dead;
    zyltest::AssertWatch watch;
    EXPECT_EQ(dead.p->CxEditText::Draw(screen, nullptr), ERR_ASSERT);
    EXPECT_EQ(watch.Count(), 1);
    zyltest::ClearErrors();
}

TEST_F(EditTest, WithoutMemoryForTheCaretTheFieldWorksWithoutOne)
{
    long before = 0;
    long withoutCaret = 0;
    bool madeCaret = false;
    long runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();   // the areas to redraw are not the widget's
            before = ZylGetUsedBlocks();
            CxEditText e;
            madeCaret = e.GetCaret() != nullptr;
            if (!madeCaret) {
                ++withoutCaret;
                EXPECT_EQ(e.GetErrorCode(), ERR_MEMORY);
                ASSERT_FALSE(zyltest::Errors().empty());
                const std::string& text = zyltest::Errors().back().text;
                EXPECT_TRUE(text == "Could not allocate a new CxDrawSurface for cursor caret" ||
                            text == "Could not allocate a new CxSprite for cursor caret")
                    << text;
            }
        },
        [&](bool failed, long k) {
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();
            // Whatever failed (the caret, or the blink timer of its window), nothing is left.
            EXPECT_EQ(ZylGetUsedBlocks(), before) << "allocation " << k << (failed ? " failed" : " not reached");
        });
    EXPECT_GT(runs, 1);
    EXPECT_GT(withoutCaret, 1);   // the caret's surface and its sprite both failed once
}

TEST_F(EditTest, FitByPixelsShowsTheLeadingCharactersThatFit)
{
    CxEditText* e = MakeField();
    e->SetFitByPixels(TRUE);
    Redraw();
    EXPECT_EQ(e->GetShownText().GetLength(), 0);   // an empty text shows nothing
    e->SetText(CxString("abcdefgh"));
    Redraw();
    // The first glyph, then each further one a pixel apart, while the width stays below the
    // 40 pixels between the margins.
    long w = CharWidth(), x = w, n = 1;
    while (n < 8 && x + 1 + w < 40) {
        x += 1 + w;
        ++n;
    }
    EXPECT_EQ(std::string((const char*)e->GetShownText()), std::string("abcdefgh").substr(0, (size_t)n));
    // Scrolled or not, the leading part is shown.
    e->OnKeyDown(END, 1);
    EXPECT_EQ(e->GetShownText().GetLength(), n);
    EXPECT_EQ(e->GetShownText()[0], 'a');
    delete e;

    // In a field 20 wide the text has 12 pixels: one glyph of 8, not the second (whose
    // fitting against the whole width would put it over the right margin and the frame).
    CxEditText* narrow = ZYL_NEW CxEditText();
    narrow->Create(10, 40, 20, 20, parent, 0);
    narrow->SetFont(-1);
    narrow->SetFitByPixels(TRUE);
    narrow->ShowWindow();
    narrow->SetText(CxString("ab"));
    Redraw();
    ASSERT_EQ(w, 8);
    EXPECT_EQ(std::string((const char*)narrow->GetShownText()), "a");
    delete narrow;
}

TEST_F(EditTest, VisibleCountLeavesRoomForTheLastGlyphAndTheCaret)
{
    // (field width - 8) / 8 characters of the built-in font: the last one ends inside the
    // margin and the caret after it stands inside the field. A field too narrow for one
    // glyph shows none.
    ASSERT_EQ(CharWidth(), 8);
    const struct {
        long width, visible;
    } cases[] = {{200, 24}, {48, 5}, {47, 4}, {16, 1}, {15, 0}, {8, 0}};
    for (const auto& c : cases) {
        CxEditText* e = ZYL_NEW CxEditText();
        e->Create(10, 10, c.width, 20, parent, 0);
        e->SetFont(-1);
        e->OnKeyDown('a', 1);
        EXPECT_EQ(e->GetVisibleCount(), c.visible) << "width " << c.width;
        for (int i = 0; i < 40; ++i)
            e->OnKeyDown('b', 1);
        // The caret's two columns stand inside the field's frame (2 pixels each side).
        EXPECT_LE(e->GetCaret()->GetPos().x + 1, c.width - 3) << "width " << c.width;
        delete e;
    }
}
