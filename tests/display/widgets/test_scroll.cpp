// Scroll bars: thumb placement, tracks, positions under the pointer, paging, dragging and
// the auto-repeat of held arrows and tracks on a controllable clock.
#include "widget_fixture.h"
#include "cxbutton.h"
#include "cxscroll.h"
#include "cxbitmap.h"
#include "cxbuffer.h"
#include "failalloc.h"

#include <cstring>

using namespace widgettest;

namespace {

class ScrollTest : public WidgetTest {
protected:
    // A horizontal bar 100 x 10 at (50, 100) with 10 x 10 arrows and an 8 x 10 thumb.
    CxScrollBar* MakeHorizontal(long width = 100)
    {
        CxScrollBar* bar = ZYL_NEW CxScrollBar();
        bar->Create(50, 100, width, 10, parent, 1);
        bar->ShowWindow();
        bar->LoadLeftButton(SolidStrip(10, 10, {20, 21, 22, 23, 24}));
        bar->LoadRightButton(SolidStrip(10, 10, {30, 31, 32, 33, 34}));
        bar->LoadThumb(SolidStrip(8, 10, {40}));
        return bar;
    }
    // A vertical bar 10 x 100 at (300, 50) with 10 x 10 arrows and a 10 x 8 thumb.
    CxVerticalScrollBar* MakeVertical()
    {
        CxVerticalScrollBar* bar = ZYL_NEW CxVerticalScrollBar();
        bar->Create(300, 50, 10, 100, parent, 2);
        bar->ShowWindow();
        bar->LoadUpButton(SolidStrip(10, 10, {20, 21, 22, 23, 24}));
        bar->LoadDownButton(SolidStrip(10, 10, {30, 31, 32, 33, 34}));
        bar->LoadThumb(SolidStrip(10, 8, {40}));
        return bar;
    }
    static CxPoint ThumbPos(CxScrollBar* bar) { return bar->GetThumb()->GetPos(); }
    static void ExpectRect(const CxRect& r, long l, long t, long rt, long b)
    {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, rt);
        EXPECT_EQ(r.bottom, b);
    }
};

} // namespace

TEST_F(ScrollTest, PartsArePlacedAlongTheBar)
{
    CxScrollBar* h = MakeHorizontal();
    EXPECT_EQ(h->GetBackButton()->GetPos(), CxPoint(0, 0));
    EXPECT_EQ(h->GetForwardButton()->GetPos(), CxPoint(89, 0));
    EXPECT_EQ(h->GetBackButton()->GetParent(), h);
    EXPECT_TRUE(h->GetForwardButton()->IsVisible());
    EXPECT_FALSE(h->GetThumb()->IsVisible());   // no range yet: the thumb is not placed

    CxVerticalScrollBar* v = MakeVertical();
    EXPECT_EQ(v->GetBackButton()->GetPos(), CxPoint(0, 0));
    EXPECT_EQ(v->GetForwardButton()->GetPos(), CxPoint(0, 89));
    delete v;
    delete h;
}

TEST_F(ScrollTest, ThumbPlacementTable)
{
    struct {
        long min, max, pos;
        long hx;   // horizontal thumb x
        long vy;   // vertical thumb y
    } table[] = {
        {0, 9, 0, 10, 10},  {0, 9, 4, 42, 42},   {0, 9, 5, 50, 50},
        {0, 9, 9, 81, 81},  // 72 * 9 / 9 + 10 = 82, lowered to 100 - 10 - 8 - 1
        {0, 9, 20, 81, 81}, // clamped to 9
        {0, 9, -3, 10, 10}, {0, 0, 0, 10, 10},   // a single position: the start of the track
        {0, 99, 50, 46, 46},
    };
    CxScrollBar* h = MakeHorizontal();
    CxVerticalScrollBar* v = MakeVertical();
    for (const auto& c : table) {
        h->SetRange(c.min, c.max);
        v->SetRange(c.min, c.max);
        h->SetPos(c.pos);
        v->SetPos(c.pos);
        EXPECT_EQ(ThumbPos(h), CxPoint(c.hx, 0)) << "range " << c.min << "-" << c.max << " pos " << c.pos;
        EXPECT_EQ(ThumbPos(v), CxPoint(0, c.vy)) << "range " << c.min << "-" << c.max << " pos " << c.pos;
    }
    delete v;
    delete h;
}

TEST_F(ScrollTest, NotifiesOnlyChangedPositionsWithARange)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetPos(5);   // no range yet: clamped into 0 to 0, nothing placed or sent
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_TRUE(parent->notes.empty());
    EXPECT_FALSE(bar->GetThumb()->IsVisible());

    bar->SetRange(0, 9);
    bar->SetPos(3);
    bar->LineForward();
    bar->SetPageStep(4);
    bar->PageForward();
    bar->PageForward();   // clamped at 9
    bar->PageBack();
    bar->LineBack();
    std::vector<long> expected = {3, 4, 8, 9, 5, 4};
    EXPECT_EQ(parent->Codes(bar), expected);
    for (const Note& n : parent->notes)
        EXPECT_EQ(n.type, 1);

    parent->Clear();
    CxDisplayObject::ClearDirtyList();
    bar->SetPos(4);   // the same position: redrawn, not sent
    EXPECT_TRUE(parent->notes.empty());
    EXPECT_GT(DirtyCount(), 0);

    long lo, hi;
    bar->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(bar->GetCount(), 10);
    delete bar;
}

TEST_F(ScrollTest, TracksAndPositionsUnderThePointer)
{
    CxScrollBar* h = MakeHorizontal();
    h->SetRange(0, 9);
    h->SetPos(4);
    ExpectRect(h->GetTrackBeforeRect(), 10, 0, 41, 9);
    ExpectRect(h->GetTrackAfterRect(), 50, 0, 89, 9);
    struct {
        long x;
        long pos;
    } points[] = {{10, 0}, {17, 0}, {18, 1}, {50, 5}, {89, 9}, {99, 9}, {5, 0}, {200, 4}, {-1, 4}};
    for (const auto& p : points)
        EXPECT_EQ(h->GetPosFromPoint(CxPoint(p.x, 5)), p.pos) << "x " << p.x;

    // More positions than track pixels: the tracks still meet the thumb on either side, so a
    // press before it pages back.
    h->SetRange(0, 199);
    h->SetPos(100);
    ExpectRect(h->GetTrackBeforeRect(), 10, 0, 45, 9);
    ExpectRect(h->GetTrackAfterRect(), 54, 0, 89, 9);
    h->SetPos(4);
    h->OnLButtonDown(0, CxPoint(10, 5));
    EXPECT_LT(h->GetPos(), 4);
    h->OnLButtonUp(0, CxPoint(10, 5));

    CxVerticalScrollBar* v = MakeVertical();
    v->SetRange(0, 9);
    v->SetPos(4);
    ExpectRect(v->GetTrackBeforeRect(), 0, 10, 9, 41);
    ExpectRect(v->GetTrackAfterRect(), 0, 50, 9, 89);
    EXPECT_EQ(v->GetPosFromPoint(CxPoint(5, 50)), 5);
    EXPECT_EQ(v->GetPosFromPoint(CxPoint(5, 150)), 4);   // outside, not tracking
    delete v;
    delete h;
}

TEST_F(ScrollTest, WithoutARangeOrATrackNothingDividesAndAPressDoesNothing)
{
    zyltest::AssertWatch watch;
    struct {
        long width, min, max;
        bool setRange;
    } cases[] = {
        {100, 0, 0, false},   // no range yet
        {100, 5, 2, true},    // maximum below the minimum
        {20, 0, 9, true},     // the arrows fill the bar
        {15, 0, 9, true},     // the arrows overlap
    };
    for (const auto& c : cases) {
        CxScrollBar* bar = MakeHorizontal(c.width);
        if (c.setRange)
            bar->SetRange(c.min, c.max);
        long before = bar->GetPos();
        parent->Clear();
        EXPECT_TRUE(bar->GetTrackBeforeRect().IsEmpty());
        EXPECT_TRUE(bar->GetTrackAfterRect().IsEmpty());
        EXPECT_EQ(bar->GetPosFromPoint(CxPoint(12, 5)), before);
        bar->OnLButtonDown(0, CxPoint(12, 5));
        bar->OnMouseMove(0, CxPoint(14, 5));
        AdvanceTime(1000);
        bar->OnLButtonUp(0, CxPoint(14, 5));
        EXPECT_EQ(bar->GetPos(), before) << "width " << c.width;
        EXPECT_FALSE(bar->IsActive());
        EXPECT_EQ(bar->GetMode(), 0);
        EXPECT_TRUE(parent->notes.empty());
        delete bar;
        ResetInput();
    }
    CxVerticalScrollBar* v = MakeVertical();
    EXPECT_TRUE(v->GetTrackBeforeRect().IsEmpty());
    EXPECT_TRUE(v->GetTrackAfterRect().IsEmpty());
    EXPECT_EQ(v->GetPosFromPoint(CxPoint(5, 50)), v->GetPos());
    delete v;
    EXPECT_EQ(watch.Count(), 0);
}

TEST_F(ScrollTest, HeldArrowRepeatsAfterTheInitialDelay)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetRange(0, 9);
    bar->SetPos(8);
    parent->Clear();
    CxButton* back = bar->GetBackButton();
    back->OnLButtonDown(0, CxPoint(5, 5));   // steps at once
    EXPECT_EQ(bar->GetPos(), 7);
    EXPECT_EQ(bar->GetMode(), 1);
    back->OnMouseMove(0, CxPoint(-40, 5));   // off the arrow: a pressed button keeps its state
    AdvanceTime(490);
    EXPECT_EQ(bar->GetPos(), 7);              // the ticks at 100 to 400 ms only count down
    AdvanceTime(10);
    EXPECT_EQ(bar->GetPos(), 6);              // about 500 ms after the press
    AdvanceTime(100);
    EXPECT_EQ(bar->GetPos(), 5);
    AdvanceTime(300);
    EXPECT_EQ(bar->GetPos(), 2);
    back->OnLButtonUp(0, CxPoint(-40, 5));    // released: the repeat stops
    EXPECT_EQ(bar->GetMode(), 0);
    AdvanceTime(1000);
    EXPECT_EQ(bar->GetPos(), 2);
    EXPECT_EQ(parent->Codes(bar), (std::vector<long>{7, 6, 5, 4, 3, 2}));

    // The forward arrow, held to the end of the range.
    CxButton* forward = bar->GetForwardButton();
    forward->OnLButtonDown(0, CxPoint(5, 5));
    AdvanceTime(2000);
    EXPECT_EQ(bar->GetPos(), 9);
    forward->OnLButtonUp(0, CxPoint(5, 5));
    EXPECT_EQ(bar->GetMode(), 0);
    delete bar;
}

TEST_F(ScrollTest, HeldTrackPagesUntilTheThumbPassesThePointer)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetRange(0, 9);
    bar->SetPageStep(3);
    bar->SetPos(0);
    bar->OnLButtonDown(0, CxPoint(70, 5));
    EXPECT_EQ(bar->GetMode(), 3);
    EXPECT_TRUE(bar->IsActive());
    EXPECT_EQ(bar->GetPos(), 3);
    AdvanceTime(500);
    EXPECT_EQ(bar->GetPos(), 6);
    AdvanceTime(100);
    EXPECT_EQ(bar->GetPos(), 9);   // the thumb (at 81) has passed the pointer
    AdvanceTime(500);
    EXPECT_EQ(bar->GetPos(), 9);
    bar->OnLButtonUp(0, CxPoint(70, 5));
    EXPECT_FALSE(bar->IsActive());

    // Paging back, with the pointer moving along.
    bar->OnLButtonDown(0, CxPoint(20, 5));
    EXPECT_EQ(bar->GetMode(), 2);
    EXPECT_EQ(bar->GetPos(), 6);
    bar->OnMouseMove(0, CxPoint(60, 5));
    AdvanceTime(500);
    EXPECT_EQ(bar->GetPos(), 6);   // the pointer is no longer before the thumb
    bar->OnLButtonUp(0, CxPoint(60, 5));
    delete bar;
}

TEST_F(ScrollTest, DraggingTheThumb)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetRange(0, 9);
    bar->SetPos(0);
    parent->Clear();
    bar->OnLButtonDown(0, CxPoint(12, 5));   // on the thumb (10 to 17)
    EXPECT_EQ(bar->GetMode(), 5);
    EXPECT_TRUE(bar->IsPressTracked());
    bar->OnMouseMove(0, CxPoint(50, 5));
    EXPECT_EQ(bar->GetPos(), 5);
    bar->OnMouseMove(0, CxPoint(500, 40));    // far outside while tracking: clamped
    EXPECT_EQ(bar->GetPos(), 9);
    bar->OnMouseMove(0, CxPoint(-100, 5));
    EXPECT_EQ(bar->GetPos(), 0);
    bar->OnMouseMove(0, CxPoint(34, 5));
    EXPECT_EQ(bar->GetPos(), 3);
    bar->OnLButtonUp(0, CxPoint(500, 40));    // released outside: the drag ends where it was
    EXPECT_EQ(bar->GetPos(), 3);
    EXPECT_EQ(bar->GetMode(), 0);
    EXPECT_FALSE(bar->IsActive());
    EXPECT_EQ(parent->Codes(bar), (std::vector<long>{5, 9, 0, 3}));
    AdvanceTime(1000);   // no repeat timer for a drag
    EXPECT_EQ(bar->GetPos(), 3);
    delete bar;
}

TEST_F(ScrollTest, ActiveBarTakesItsOwnHitTestAndRealDispatch)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetRange(0, 9);
    bar->SetPos(0);
    CxPoint onBackArrow(55, 105);
    EXPECT_EQ(CxWindow::FindInputTarget(onBackArrow), bar->GetBackButton());
    // A press on the track through the dispatcher: the bar is active and takes every event.
    CxWindow::DispatchLButtonDown(0, CxPoint(130, 105));
    EXPECT_TRUE(bar->IsActive());
    EXPECT_EQ(CxWindow::FindInputTarget(onBackArrow), bar);
    CxWindow::DispatchLButtonUp(0, onBackArrow);
    EXPECT_FALSE(bar->IsActive());
    EXPECT_EQ(bar->GetPos(), 1);
    EXPECT_EQ(bar->GetBackButton()->GetState(), 0);   // the arrow saw nothing of it
    delete bar;
}

TEST_F(ScrollTest, OtherNotificationsAreNeitherHandledNorPassedOn)
{
    CxScrollBar* bar = MakeHorizontal();
    bar->SetRange(0, 9);
    bar->SetPos(5);
    parent->Clear();
    bar->Notify(0, bar->GetThumb(), 1, 0);
    bar->Notify(2, bar->GetBackButton(), 1, 0);
    bar->Notify(0, parent, 1, 0);
    EXPECT_EQ(bar->GetPos(), 5);
    EXPECT_TRUE(parent->notes.empty());
    delete bar;
}

TEST_F(ScrollTest, LoaderErrorsKeepOrDropThePart)
{
    CxScrollBar* bar = MakeHorizontal();
    CxButton* back = bar->GetBackButton();
    zyltest::ClearErrors();
    EXPECT_EQ(bar->LoadLeftButton(nullptr), ERR_UNKNOWN);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].text, "Invalid DisplaySurface passed to CxScrollBar::LoadLeftButton()");
    EXPECT_EQ(bar->GetBackButton(), back);   // kept
    bar->ClearError();
    bar->LoadRightButton(nullptr);
    bar->ClearError();
    bar->LoadThumb(nullptr);
    bar->ClearError();
    EXPECT_NE(bar->GetThumb(), nullptr);
    EXPECT_EQ(zyltest::Errors().size(), 3u);

    // A file that cannot be read: the bitmap reports it, and no part takes the empty bitmap.
    zyltest::ClearErrors();
    bar->LoadButtonImages(nullptr, nullptr, "no_such_thumb.pcx");
    EXPECT_FALSE(zyltest::Errors().empty());
    EXPECT_NE(bar->GetThumb(), nullptr);
    delete bar;

    // A bar that recorded an error still places and shows the arrows it is given later.
    CxScrollBar* tall = ZYL_NEW CxScrollBar();
    tall->Create(50, 200, 100, 30, parent, 3);
    tall->ShowWindow();
    tall->LoadThumb(nullptr);
    ASSERT_TRUE(tall->ErrorOccurred());
    tall->LoadLeftButton(SolidStrip(10, 10, {20, 21, 22, 23, 24}));
    tall->LoadRightButton(SolidStrip(10, 10, {30, 31, 32, 33, 34}));
    ASSERT_NE(tall->GetBackButton(), nullptr);
    EXPECT_EQ(tall->GetBackButton()->GetPos(), CxPoint(0, 10));
    EXPECT_EQ(tall->GetForwardButton()->GetPos(), CxPoint(89, 10));
    EXPECT_TRUE(tall->GetBackButton()->IsVisible());
    EXPECT_TRUE(tall->GetForwardButton()->IsVisible());
    delete tall;
    CxVerticalScrollBar* v = ZYL_NEW CxVerticalScrollBar();
    v->Create(300, 50, 10, 100, parent, 2);
    v->ShowWindow();
    v->LoadThumb(nullptr);
    v->LoadUpButton(SolidStrip(10, 10, {20, 21, 22, 23, 24}));
    v->LoadDownButton(SolidStrip(10, 10, {30, 31, 32, 33, 34}));
    EXPECT_EQ(v->GetBackButton()->GetPos(), CxPoint(0, 0));
    EXPECT_EQ(v->GetForwardButton()->GetPos(), CxPoint(0, 89));
    EXPECT_TRUE(v->GetForwardButton()->IsVisible());
    delete v;
    zyltest::ClearErrors();

    // A deleted bar refuses with an error, never with success.
    DeadObject<CxVerticalScrollBar> dead;
    zyltest::AssertWatch watch;
    EXPECT_EQ(dead.p->CxScrollBar::SetRange(0, 9), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxScrollBar::SetPos(3), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxVerticalScrollBar::LoadLeftButton(nullptr), ERR_ASSERT);
    EXPECT_EQ(dead.p->CxScrollBar::LoadThumb(nullptr), ERR_ASSERT);
    dead.p->CxScrollBar::OnNotify(ZYL_NOTIFY_BUTTON, nullptr, ZYL_BUTTON_PRESSED, 0);
    EXPECT_EQ(watch.Count(), 5);
    zyltest::ClearErrors();
}

TEST_F(ScrollTest, LoadsItsPartsFromFiles)
{
    std::string dir = zyltest::TempDir("scroll");
    std::string arrow = dir + "\\arrow.pcx";
    std::string thumb = dir + "\\thumb.pcx";
    // Written by the library's own PCX writer.
    CxBitmap strip(50, 10, 8);
    CxRect all(0, 0, 49, 9);
    strip.FillRect(&all, 21);
    ASSERT_EQ(strip.SavePCX(CxString(arrow.c_str())), ERR_NONE);
    CxBitmap small(8, 10, 8);
    CxRect t(0, 0, 7, 9);
    small.FillRect(&t, 40);
    ASSERT_EQ(small.SavePCX(CxString(thumb.c_str())), ERR_NONE);

    CxVerticalScrollBar* bar = ZYL_NEW CxVerticalScrollBar();
    bar->Create(300, 50, 10, 100, parent, 2);
    EXPECT_EQ(bar->LoadButtonImages(arrow.c_str(), arrow.c_str(), thumb.c_str()), ERR_NONE);
    ASSERT_NE(bar->GetBackButton(), nullptr);
    ASSERT_NE(bar->GetForwardButton(), nullptr);
    ASSERT_NE(bar->GetThumb(), nullptr);
    EXPECT_EQ(bar->GetForwardButton()->GetPos(), CxPoint(0, 89));   // through the vertical loader
    EXPECT_EQ(bar->GetBackButton()->GetWidth(), 10);
    EXPECT_EQ(bar->GetThumb()->GetWidth(), 8);
    delete bar;

    // Loaded files: the buffers that hold data make their parts, an empty one is skipped.
    auto load = [](const std::string& path, CxFileBuffer& b) {
        std::string bytes = zyltest::ReadFile(path);
        b.Alloc((unsigned long)bytes.size());
        memcpy(b.GetBuffer(), bytes.data(), bytes.size());
        b.SetFileName(path.c_str());
    };
    CxFileBuffer arrowFile, none, thumbFile;
    load(arrow, arrowFile);
    load(thumb, thumbFile);
    CxScrollBar* h = ZYL_NEW CxScrollBar();
    h->Create(50, 100, 100, 10, parent, 1);
    EXPECT_EQ(h->SetButtonImages(arrowFile, none, thumbFile), ERR_NONE);
    ASSERT_NE(h->GetBackButton(), nullptr);
    EXPECT_EQ(h->GetForwardButton(), nullptr);
    ASSERT_NE(h->GetThumb(), nullptr);
    EXPECT_EQ(h->GetBackButton()->GetPos(), CxPoint(0, 0));
    EXPECT_EQ(PixelAt(h->GetThumb()->GetImage(), 0, 0), 40);
    delete h;
    // Out of memory at any step: each part is made whole or not at all, and a bitmap that
    // no part took is not leaked.
    long before = 0;
    long runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();   // the areas to redraw are not the widget's
            before = ZylGetUsedBlocks();
            CxVerticalScrollBar* b = ZYL_NEW CxVerticalScrollBar();
            if (!b)
                return;
            b->Create(300, 50, 10, 100, parent, 2);
            b->SetButtonImages(arrowFile, arrowFile, thumbFile);
            if (b->GetForwardButton() && b->GetForwardButton()->GetImage()) {
                EXPECT_EQ(b->GetForwardButton()->GetPos(), CxPoint(0, 89));
            }
            if (b->GetThumb()) {
                EXPECT_NE(b->GetThumb()->GetImage(), nullptr);
            }
            delete b;
        },
        [&](bool failed, long k) {
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();
            EXPECT_EQ(ZylGetUsedBlocks(), before) << "allocation " << k << (failed ? " failed" : " not reached");
        });
    EXPECT_GT(runs, 3);
}
