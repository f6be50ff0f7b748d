// List boxes: page sizes, scrolling and paging, layout, selection by the mouse, keys, text
// items and their colours, and the horizontal variant.
#include "widget_fixture.h"
#include "cxlisbox.h"
#include "cxtext.h"
#include "cxwinapp.h"

using namespace widgettest;

namespace {

// Drives list boxes through their public calls and through mouse and key handlers, then reads back
// the page size, top index, selection and visible items. The lists hang on the fixture's parent,
// whose recorded notes and keys show what a list reports or passes on. Most tests run one list
// through a sequence in which each step starts from the state the last one left, so reordering
// steps changes the expected numbers. An AssertWatch separates calls that are refused with an
// assert from those that quietly do nothing.
class ListTest : public WidgetTest {
protected:
    // A plain list box 100 x height at (20, 20) with n sprite items 90 x 24.
    CxListBox* MakeList(long n, long height = 100, long itemHeight = 24)
    {
        // The items come last, after the row height is set, so a list from here has its layout
        // values before the first item arrives. With the defaults a page holds 4 rows.
        CxListBox* list = ZYL_NEW CxListBox();
        list->Create(20, 20, 100, height, parent, 5);
        list->ShowWindow();
        list->SetItemHeight(itemHeight);
        for (long i = 0; i < n; ++i)
            list->AddItemLast(MakeItem(list));
        return list;
    }
    // Makes the sprite a child of the list but not yet one of its items; the caller passes the
    // result to AddItemLast, AddItemFirst or InsertItem. The whole picture has colour 99, which is
    // also the transparent colour, so a plain blit leaves no pixels and a highlighted row stands
    // out in pixel checks.
    CxSprite* MakeItem(CxDisplayObject* in)
    {
        CxSprite* s = ZYL_NEW CxSprite();
        s->SetImage(SolidStrip(90, 24, {99}), 1);
        s->SetTransparentColor(99);
        in->AddChild(s);
        return s;
    }
    CxTextListBox* MakeTextList(const std::vector<const char*>& texts)
    {
        // No row height is set here: the text tests rely on the list's own default of 24.
        CxTextListBox* list = ZYL_NEW CxTextListBox();
        list->Create(200, 20, 120, 100, parent, 6);
        list->ShowWindow();
        for (const char* t : texts)
            list->AddString(CxString(t));
        return list;
    }
    // The indexes of the visible items and their positions.
    static std::vector<long> Shown(CxListBox* list)
    {
        // Walks all items rather than the page, so the result holds absolute indexes in ascending
        // order and also reveals an item wrongly left visible outside the page.
        std::vector<long> out;
        for (long i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i)->IsVisible())
                out.push_back(i);
        return out;
    }
};

} // namespace

TEST_F(ListTest, PageSizeFromTheHeight)
{
    // The page is the height less 4, divided by the row height and rounded down, with -1 when no
    // whole row fits or rows have no height. Height 28 leaves 24, exactly one row of 24; height 27
    // leaves 23, so the result is -1 and not 0.
    struct {
        long height, itemHeight, page;
    } table[] = {{100, 24, 4}, {27, 24, -1}, {28, 24, 1}, {100, 0, -1}, {4, 24, -1}, {244, 24, 10}};
    for (const auto& c : table) {
        CxListBox* list = MakeList(0, c.height, c.itemHeight);
        list->RecalcPageSize();
        EXPECT_EQ(list->GetPageSize(), c.page) << c.height << " / " << c.itemHeight;
        delete list;
    }
}

TEST_F(ListTest, ScrollingTable)
{
    CxListBox* list = MakeList(10);
    ASSERT_EQ(list->GetPageSize(), 4);
    // One continuous walk with 10 items and a page of 4, so the top stops at 10 - 4 = 6. The
    // second PageDown would reach 4 + 4 = 8 and is held at 6; PageUp from there gives 2, and the
    // last PageUp from 2 is held at 0.
    struct {
        const char* what;
        ERROR_CODE (CxListBox::*op)();
        long top;
    } steps[] = {
        {"End", &CxListBox::End, 6},         {"Home", &CxListBox::Home, 0},
        {"PageDown", &CxListBox::PageDown, 4}, {"PageDown", &CxListBox::PageDown, 6},
        {"PageUp", &CxListBox::PageUp, 2},   {"LineDown", &CxListBox::LineDown, 3},
        {"LineUp", &CxListBox::LineUp, 2},   {"PageUp", &CxListBox::PageUp, 0},
        {"LineUp", &CxListBox::LineUp, 0},
    };
    for (const auto& s : steps) {
        (list->*s.op)();
        EXPECT_EQ(list->GetTopIndex(), s.top) << s.what;
    }
    // A distance far beyond the list is cut to the same limits, 6 and 0, instead of being refused.
    list->ScrollDown(100);
    EXPECT_EQ(list->GetTopIndex(), 6);
    list->ScrollUp(100);
    EXPECT_EQ(list->GetTopIndex(), 0);
    list->GotoLine(10);   // may leave empty rows: the last item on top
    EXPECT_EQ(list->GetTopIndex(), 9);
    list->GotoLine(3);
    EXPECT_EQ(list->GetTopIndex(), 3);
    // Visibility and position both follow the top index: with 3 on top the page shows 3 to 6, and
    // item 5 lies at (5 - 3) * 24 = 48.
    EXPECT_EQ(Shown(list), (std::vector<long>{3, 4, 5, 6}));
    for (long i = 3; i <= 6; ++i)
        EXPECT_EQ(list->GetItem(i)->GetPos(), CxPoint(0, (i - 3) * 24));

    zyltest::AssertWatch watch;
    list->SetTopIndex(11);   // outside 0 to the count: refused
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(list->GetTopIndex(), 3);
    delete list;

    // All items fit: nothing scrolls.
    CxListBox* few = MakeList(3);
    // Count less page is 3 - 4 = -1 here, so the top has to be held at 0.
    few->End();
    EXPECT_EQ(few->GetTopIndex(), 0);
    few->ScrollDown(1);
    few->PageDown();
    EXPECT_EQ(few->GetTopIndex(), 0);
    EXPECT_EQ(Shown(few), (std::vector<long>{0, 1, 2}));
    delete few;
}

TEST_F(ListTest, PagingComputesThePageSizeFirstAndSurvivesRowsThatDoNotFit)
{
    zyltest::AssertWatch watch;
    // The page size is still unknown when paging starts.
    CxListBox* list = MakeList(10);
    // Puts the list back into the state where the page size is not known. PageDown must work it
    // out before moving: the top lands on 4, which a step taken with -1 could not give.
    list->SetPageSize(-1);
    list->PageDown();
    EXPECT_EQ(list->GetTopIndex(), 4);
    EXPECT_EQ(list->GetPageSize(), 4);
    // Reset again because PageDown has just stored 4; End has to compute it for itself to arrive
    // at 10 - 4 = 6.
    list->SetPageSize(-1);
    list->End();
    EXPECT_EQ(list->GetTopIndex(), 6);
    delete list;

    // No row fits (page size -1 after computing it): scrolling moves by one row at most
    // and never past the last item.
    CxListBox* flat = MakeList(5, 27);
    flat->PageDown();
    EXPECT_EQ(flat->GetTopIndex(), 1);
    // Subtracting the page size of -1 from the count would give 5 + 1 = 6, past the end. The last
    // item, 4, is the limit instead.
    flat->End();
    EXPECT_EQ(flat->GetTopIndex(), 4);
    flat->ScrollDown(100);
    EXPECT_EQ(flat->GetTopIndex(), 4);
    flat->PageUp();
    EXPECT_EQ(flat->GetTopIndex(), 3);
    // The top index still moves, but no item is shown, since not even one whole row fits.
    EXPECT_TRUE(Shown(flat).empty());
    delete flat;
    EXPECT_EQ(watch.Count(), 0);
}

TEST_F(ListTest, ClicksSelectAbsoluteIndexesAndTellTheParent)
{
    CxListBox* list = MakeList(10);
    // A scrolled list tells row and index apart: y = 30 falls in row 1 (30 / 24), and with 2 on
    // top that is item 2 + 1 = 3.
    list->GotoLine(2);
    // Empties the parent's record so that the comparison below sees only what the two clicks send.
    parent->Clear();
    list->OnLButtonDown(0, CxPoint(10, 30));   // row 1
    EXPECT_EQ(list->GetCurSel(), 3);
    list->OnLButtonDblClk(0, CxPoint(10, 30));  // the same notification a second time
    std::vector<Note> expected = {{2, list, 3}, {2, list, 3}};
    EXPECT_EQ(parent->notes, expected);

    // The selected sprite item is drawn in the highlight blit, the others plainly.
    EXPECT_EQ(static_cast<CxSprite*>(list->GetItem(3))->GetBlitMode(), BLIT_KEYCOLOR);
    EXPECT_EQ(static_cast<CxSprite*>(list->GetItem(3))->GetBlitParams()->nColor, 252);
    EXPECT_EQ(static_cast<CxSprite*>(list->GetItem(2))->GetBlitMode(), 0);
    Redraw();
    // The list stands at (20, 20), so this point is 5 pixels into row 1, where item 3 is drawn in
    // the highlight colour 252 seen in its blit parameters.
    EXPECT_EQ(PixelAt(screen, 25, 20 + 24 + 5), 252);   // row 1 of the list
    EXPECT_EQ(PixelAt(screen, 25, 20 + 5), 0);          // row 0: key pixels, not drawn

    // Below the last item, or while rows have no height: nothing.
    parent->Clear();
    // The top becomes 9, the last item, so the click on row 1 means index 10, which does not
    // exist. The earlier selection of 3 stays and the parent hears nothing.
    list->GotoLine(10);
    list->OnLButtonDown(0, CxPoint(10, 30));
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_TRUE(parent->notes.empty());
    delete list;

    zyltest::AssertWatch watch;
    // SetItemHeight is left out on purpose, so there is no height to turn the click's y into a
    // row. Both clicks must be ignored without an assert.
    CxListBox* unsized = ZYL_NEW CxListBox();
    unsized->Create(20, 20, 100, 100, parent, 0);
    unsized->AddItemLast(MakeItem(unsized));
    unsized->OnLButtonDown(0, CxPoint(10, 10));
    unsized->OnLButtonDblClk(0, CxPoint(10, 10));
    EXPECT_EQ(unsized->GetCurSel(), -1);
    EXPECT_TRUE(parent->notes.empty());
    EXPECT_EQ(watch.Count(), 0);
    delete unsized;
}

TEST_F(ListTest, InsertingAndDeletingClearTheSelection)
{
    CxListBox* list = MakeList(10);
    list->OnLButtonDown(0, CxPoint(10, 10));
    EXPECT_EQ(list->GetCurSel(), 0);
    list->InsertItem(2, MakeItem(list));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->GetCount(), 11);
    // Selects again so that the next insertion has a selection to clear.
    list->SetCurSel(4);
    list->InsertItem(3, nullptr);   // not inserted, not counted; the selection goes all the same
    EXPECT_EQ(list->GetCount(), 11);
    EXPECT_EQ(list->GetCurSel(), -1);

    // Inserted before the index, or at the end past it.
    CxSprite* first = MakeItem(list);
    CxSprite* last = MakeItem(list);
    // The count goes from 11 to 12 here and to 13 with the next insertion, which is why the item
    // inserted at 100 ends up at index 12.
    list->AddItemFirst(first);
    list->InsertItem(100, last);
    EXPECT_EQ(list->GetItem(0), first);
    EXPECT_EQ(list->GetItem(12), last);

    // Deleting the last item while it is the top row moves the top up by one.
    list->GotoLine(12);
    EXPECT_EQ(list->GetTopIndex(), 12);
    list->SetCurSel(12);
    // Index 12 is at once the last item, the top row and the selection, so one deletion must
    // correct all three: the count drops to 12, the top to 11 and the selection to -1.
    list->DeleteItem(12);
    EXPECT_EQ(list->GetCount(), 12);
    EXPECT_EQ(list->GetTopIndex(), 11);
    EXPECT_EQ(list->GetCurSel(), -1);

    zyltest::AssertWatch watch;
    // Indexes now run from 0 to 11, so the same call is out of range: one assert, and the count
    // stays.
    list->DeleteItem(12);
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(list->GetCount(), 12);

    list->DeleteAllItems();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetTopIndex(), 0);
    // The items were children of the list as well, and emptying it must leave none of them behind.
    EXPECT_FALSE(list->HasChildren());
    delete list;
    // A deleted list refuses with an error, never with success.
    DeadObject<CxTextListBox> dead;
    zyltest::AssertWatch deadWatch;
    // The class is named in each call so that it is bound directly, without virtual dispatch on an
    // object already destroyed. Five refused calls must give five asserts.
    EXPECT_EQ(dead.p->CxListBox::InsertItem(0, nullptr), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxListBox::SetTopIndex(0), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxListBox::PageDown(), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxTextListBox::DrawItems(), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxTextListBox::InsertString(0, CxString("x")), ERR_ASSERT);
    EXPECT_EQ(deadWatch.Count(), 5);
    zyltest::ClearErrors();
}

TEST_F(ListTest, KeysMoveTheViewAndPassTheRestOn)
{
    CxListBox* list = MakeList(10);
    // Each key starts from the top the previous one left: 6, then 5, then 5 - 4 = 1, then 2, then
    // 2 + 4 = 6. The last two keys are not handled by this list, so the top stays at 0 and the
    // parent receives them in that order.
    struct {
        long key, top;
    } keys[] = {{ZYL_KEY_END, 6}, {ZYL_KEY_UP, 5}, {ZYL_KEY_PAGEUP, 1}, {ZYL_KEY_DOWN, 2},
                {ZYL_KEY_PAGEDOWN, 6}, {ZYL_KEY_HOME, 0}, {ZYL_KEY_LEFT, 0}, {'a', 0}};
    for (const auto& k : keys) {
        list->OnKeyDown(k.key, 1);
        EXPECT_EQ(list->GetTopIndex(), k.top) << "key " << k.key;
    }
    EXPECT_EQ(list->GetCurSel(), -1);   // keys never select
    EXPECT_EQ(parent->keys, (std::vector<long>{(long)ZYL_KEY_LEFT, (long)'a'}));
    delete list;
}

TEST_F(ListTest, TextItemsColoursAndSearch)
{
    CxTextListBox* list = MakeTextList({"alpha", "beta", "gamma", "beta", "delta"});
    EXPECT_EQ(list->GetItemHeight(), 24);
    EXPECT_EQ(list->GetCount(), 5);
    CxText* item = list->GetTextItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetParent(), list);
    // The list's width of 120 less 4, matching the left offset of 2 in the position; row 1 starts
    // at 2 + 24 = 26.
    EXPECT_EQ(item->GetWidth(), 116);
    EXPECT_EQ(item->GetHeight(), 24);
    EXPECT_EQ(item->GetPos(), CxPoint(2, 26));
    // The text occurs at 1 and at 3; the search returns the first match, and -1 when there is
    // none.
    EXPECT_EQ(list->FindString(CxString("beta")), 1);
    EXPECT_EQ(list->FindString(CxString("omega")), -1);
    CxString s;
    list->GetString(2, s);
    EXPECT_EQ(CxString("gamma"), s);
    list->SetString(2, CxString("epsilon"));
    EXPECT_EQ(list->FindString(CxString("epsilon")), 2);

    // The colours and line height are set after the strings were added, so the loop below shows
    // that existing items take them over. Item 1 must have the selected pair and its neighbours
    // the plain one.
    list->SetTextColor(7);
    list->SetBackColor(8);
    list->SetSelTextColor(255);
    list->SetSelBackColor(4);
    list->SetLineHeight(20);
    list->OnLButtonDown(0, CxPoint(10, 30));
    EXPECT_EQ(list->GetCurSel(), 1);
    for (long i = 0; i < 4; ++i) {
        CxText* t = list->GetTextItem(i);
        EXPECT_EQ(t->GetTextColor(), i == 1 ? 255 : 7) << i;
        EXPECT_EQ(t->GetBackColor(), i == 1 ? 4 : 8) << i;
        EXPECT_EQ(t->GetLineHeight(), 20);
    }
    EXPECT_FALSE(list->GetTextItem(4)->IsVisible());   // beyond the page of 4
    list->ClearSelection();
    EXPECT_EQ(list->GetTextItem(1)->GetTextColor(), 7);
    EXPECT_EQ(list->GetTextItem(1)->GetBackColor(), 8);
    delete list;
}

TEST_F(ListTest, SortOrdersTheTexts)
{
    CxTextListBox* list = MakeTextList({"pear", "apple", "fig", "apple2", "banana"});
    // Sorting moves items to other indexes, so a selected index would point at another text
    // afterwards; the selection must be -1 after Sort.
    list->SetCurSel(2);
    list->Sort(TRUE);
    std::vector<std::string> got;
    for (long i = 0; i < list->GetCount(); ++i)
        got.push_back((const char*)list->GetTextItem(i)->GetText());
    EXPECT_EQ(got, (std::vector<std::string>{"apple", "apple2", "banana", "fig", "pear"}));
    EXPECT_EQ(list->GetCurSel(), -1);
    // The order changes which items are on the page of 4, so visibility must follow the new
    // indexes: 0 is shown and 4 is not.
    EXPECT_TRUE(list->GetTextItem(0)->IsVisible());
    EXPECT_FALSE(list->GetTextItem(4)->IsVisible());
    list->Sort(FALSE);
    EXPECT_EQ(CxString("pear"), list->GetTextItem(0)->GetText());
    delete list;
}

TEST_F(ListTest, HorizontalListLaysOutColumns)
{
    CxHorizontalListBox* list = ZYL_NEW CxHorizontalListBox();
    list->Create(20, 200, 100, 30, parent, 0);
    list->ShowWindow();
    list->SetItemWidth(30);
    // The same rule as for heights, applied to the width, and available as soon as the item width
    // is set.
    EXPECT_EQ(list->GetPageSize(), 3);   // (100 - 4) / 30
    for (int i = 0; i < 6; ++i) {
        CxSprite* s = ZYL_NEW CxSprite();
        s->SetImage(SolidStrip(30, 30, {50}), 1);
        list->AddChild(s);
        list->AddItemLast(s);
    }
    EXPECT_EQ(Shown(list), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(list->GetItem(2)->GetPos(), CxPoint(60, 0));
    list->OnKeyDown(ZYL_KEY_RIGHT, 1);
    EXPECT_EQ(list->GetTopIndex(), 1);
    // The last full page starts at 6 - 3 = 3. Later PageRight from 2 would reach 5 and is held at
    // this same 3.
    list->OnKeyDown(ZYL_KEY_END, 1);
    EXPECT_EQ(list->GetTopIndex(), 3);
    list->OnKeyDown(ZYL_KEY_LEFT, 1);
    EXPECT_EQ(list->GetTopIndex(), 2);
    list->OnKeyDown(ZYL_KEY_DOWN, 1);   // not a key of the horizontal list
    EXPECT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(parent->keys, (std::vector<long>{(long)ZYL_KEY_DOWN}));
    list->PageRight();
    EXPECT_EQ(list->GetTopIndex(), 3);
    list->PageLeft();
    EXPECT_EQ(list->GetTopIndex(), 0);
    // Column 2 spans x from 60 to 89, and with the top back at 0 it is item 2. The parent gets one
    // notification for it, with the same code 2 as from the vertical list.
    list->OnLButtonDown(0, CxPoint(65, 5));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(parent->Codes(list), (std::vector<long>{2}));
    delete list;
}
