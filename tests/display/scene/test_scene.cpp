// The scene tree and its dirty rectangles, without a window: anchors, priority order, the
// tree operations, coordinate conversion, hit tests, input climbing the parent chain, the
// merging of the dirty list and the update walk into a memory screen surface.
#include "zyltest.h"
#include "scene_fixture.h"
#include "cxdisobj.h"
#include "cxsprite.h"
#include "cxsurf.h"
#include "cxwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scenetest::Dirty;
using scenetest::Str;

namespace {

std::vector<unsigned long> ChainPriorities(CxDisplayObject* parent)
{
    std::vector<unsigned long> out;
    for (CxDisplayObject* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
        out.push_back(c->GetPriority());
    return out;
}

BYTE Pixel(CxDrawSurface* s, long x, long y) { return (BYTE)s->GetPixel(x, y); }

// Records what reached it.
class Recorder : public CxDisplayObject {
public:
    std::vector<std::string> got;
    void OnKeyDown(long key, long repeat) override { got.push_back("key " + std::to_string(key)); }
    void OnLButtonDown(unsigned long, const CxPoint& p) override
    {
        got.push_back("ldown " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnRButtonUp(unsigned long, const CxPoint& p) override
    {
        got.push_back("rup " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnMouseMove(unsigned long, const CxPoint& p) override
    {
        got.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override
    {
        got.push_back("notify " + std::to_string(type) + " " + std::to_string(code) + " " + std::to_string(param) +
                      (sender ? " sender" : ""));
        lastSender = sender;
    }
    CxDisplayObject* lastSender = nullptr;
};

// Draws a mark of its own colour over its whole clip, and records the clips.
class Painter : public CxDisplayObject {
public:
    explicit Painter(BYTE c) : colour(c) {}
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override
    {
        if (clip && !clip->IsEmpty()) {
            CxRect r(*clip);
            ClientToScreen(r);
            dest->FillRect(&r, colour);
            clips.push_back(*clip);
        }
        return CxDisplayObject::Draw(dest, clip);
    }
    BYTE colour;
    std::vector<CxRect> clips;
};

// While it draws, does what the frames of a modal box shown for an error would do: invalidates
// the scene and updates it again (once), then invalidates once more.
class NestedUpdater : public Painter {
public:
    explicit NestedUpdater(BYTE c) : Painter(c) {}
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override
    {
        ERROR_CODE result = Painter::Draw(dest, clip);
        if (!nested) {
            nested = true;
            CxRect inner(500, 400, 509, 409), later(600, 0, 609, 9);
            CxDisplayObject::Invalidate(&inner);
            CxDisplayObject::UpdateScreen();
            CxDisplayObject::Invalidate(&later);
        }
        return result;
    }
    bool nested = false;
};

class SceneTest : public scenetest::ScreenFixture {
protected:
    SceneTest() : ScreenFixture(640, 480) {}
};

TEST(DisplayObject, ConstructionDefaults)
{
    CxDisplayObject plain;
    EXPECT_FALSE(plain.IsVisible());
    EXPECT_EQ(plain.GetParent(), nullptr);
    EXPECT_EQ(plain.GetPriority(), 0x7FFFFFFFUL);
    EXPECT_EQ(plain.GetType(), 0UL);
    EXPECT_EQ(plain.GetID(), 0);
    EXPECT_TRUE(plain.IsClipped());
    CxDisplayObject fromRect(CxRect(1, 2, 10, 20));
    EXPECT_TRUE(fromRect.IsVisible());
    EXPECT_EQ(fromRect.GetWidth(), 10);
    EXPECT_EQ(fromRect.GetHeight(), 19);
    CxDisplayObject fromXY(3, 4, 5, 6);
    CxRect r;
    fromXY.GetRect(r);
    EXPECT_EQ(Str(r), "(3,4,7,9)");
    EXPECT_EQ(fromXY.GetParent(), nullptr);
}

TEST(DisplayObject, AnchorsPlaceAndReportTheirPoint)
{
    // A 5 x 5 object and a 6 x 4 one (even sizes show the truncating halves).
    struct Case {
        long cx, cy, anchor, x, y, left, top;
    } cases[] = {
        {5, 5, 0, 10, 10, 10, 10}, {5, 5, 1, 10, 10, 6, 10}, {5, 5, 2, 10, 10, 10, 6},
        {5, 5, 3, 10, 10, 6, 6},   {5, 5, 4, 10, 10, 10, 8}, {5, 5, 5, 10, 10, 6, 8},
        {5, 5, 6, 10, 10, 8, 10},  {5, 5, 7, 10, 10, 8, 6},  {5, 5, 8, 10, 10, 8, 8},
        {6, 4, 8, 0, 0, -3, -2},   {6, 4, 5, 0, 0, -5, -2},  {6, 4, 7, 0, 0, -3, -3},
        {1, 1, 3, 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        CxDisplayObject o;
        o.SetSize(c.cx, c.cy);
        o.SetPos(c.x, c.y, c.anchor);
        EXPECT_TRUE(o.IsVisible());
        EXPECT_EQ(o.GetPos().x, c.left) << "anchor " << c.anchor << " size " << c.cx;
        EXPECT_EQ(o.GetPos().y, c.top) << "anchor " << c.anchor << " size " << c.cx;
        CxPoint back;
        o.GetAnchorPoint(back, c.anchor);
        EXPECT_EQ(back.x, c.x) << "anchor " << c.anchor;
        EXPECT_EQ(back.y, c.y) << "anchor " << c.anchor;
    }
    // An unknown anchor leaves the position (and the out point) alone, but shows the object.
    CxDisplayObject o;
    o.SetSize(5, 5);
    o.SetPos(3, 4, 0);
    o.Hide();
    o.SetPos(50, 50, 9);
    EXPECT_EQ(o.GetPos().x, 3);
    EXPECT_TRUE(o.IsVisible());
    CxPoint out(-7, -7);
    o.GetAnchorPoint(out, -1);
    EXPECT_EQ(out.x, -7);
}

TEST(DisplayObject, TypeMaskAndKinds)
{
    CxSprite sprite;
    CxWindow window;
    CxDisplayObject plain;
    EXPECT_EQ(sprite.GetType(), 0x1UL);
    EXPECT_EQ(window.GetType(), 0x3UL);
    EXPECT_TRUE(sprite.IsKindOf(3));
    EXPECT_TRUE(window.IsKindOf(2));
    EXPECT_FALSE(sprite.IsKindOf(2));
    EXPECT_FALSE(plain.IsKindOf(0xFFFFF));
    // SetType keeps the flags above the mask.
    sprite.SetPos(0, 0);
    sprite.SetType(0xFFFFFFFFUL);
    EXPECT_EQ(sprite.GetType(), 0xFFFFFUL);
    EXPECT_TRUE(sprite.IsVisible());
    EXPECT_TRUE(sprite.IsClipped());
}

TEST_F(SceneTest, ChildrenStandInPriorityOrder)
{
    struct Case {
        std::vector<unsigned long> added;
        std::vector<unsigned long> chain;
    } cases[] = {
        {{5, 7, 5, 0, 0xFFFFFFFF, 7}, {0xFFFFFFFF, 7, 7, 5, 5, 0}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 3}, {0xFFFFFFFF, 0xFFFFFFFF, 3}},
        {{0, 0, 9}, {9, 0, 0}},
        {{1}, {1}},
        {{2, 4, 3, 1, 5}, {5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        CxDisplayObject parent;
        std::vector<CxDisplayObject*> kids;
        for (unsigned long p : c.added) {
            kids.push_back(new CxDisplayObject());
            kids.back()->SetPriority(p);
            parent.AddChild(kids.back());
        }
        EXPECT_EQ(ChainPriorities(&parent), c.chain);
        EXPECT_EQ(parent.GetFirstChild()->GetPrev(), nullptr);
        for (CxDisplayObject* k : kids)
            delete k;
        EXPECT_FALSE(parent.HasChildren());
    }
    // Equal priorities keep the order of adding; a second 0xFFFFFFFF goes first, a second
    // 0 goes last.
    CxDisplayObject parent, a, b, top1, top2, bottom1, bottom2;
    parent.AddChild(&a);
    parent.AddChild(&b);
    top1.SetPriority(0);
    top2.SetPriority(0);
    bottom1.SetPriority(0xFFFFFFFF);
    bottom2.SetPriority(0xFFFFFFFF);
    parent.AddChild(&top1);
    parent.AddChild(&bottom1);
    parent.AddChild(&top2);
    parent.AddChild(&bottom2);
    std::vector<CxDisplayObject*> order;
    for (CxDisplayObject* c = parent.GetFirstChild(); c; c = c->GetNextSibling())
        order.push_back(c);
    EXPECT_EQ(order, (std::vector<CxDisplayObject*>{&bottom2, &bottom1, &a, &b, &top1, &top2}));
    parent.DetachAll();
}

TEST_F(SceneTest, SetPriorityResortsWithoutRedrawing)
{
    CxDisplayObject a, b, c;
    a.SetPriority(10);
    b.SetPriority(20);
    c.SetPriority(30);
    a.SetParent(nullptr);   // NULL: the root
    b.SetParent(nullptr);
    c.SetParent(nullptr);
    a.SetRect(CxRect(0, 0, 9, 9));
    EXPECT_EQ(ChainPriorities(Root()), (std::vector<unsigned long>{30, 20, 10}));
    a.SetPriority(25);
    EXPECT_EQ(ChainPriorities(Root()), (std::vector<unsigned long>{30, 25, 20}));
    EXPECT_EQ(a.GetParent(), Root());
    EXPECT_TRUE(Dirty().empty());
}

TEST_F(SceneTest, TreeOperationsAndTheirRefusals)
{
    zyltest::AssertWatch watch;
    CxDisplayObject parent, child, grandchild, other;
    parent.AddChild(&child);
    child.AddChild(&grandchild);
    EXPECT_EQ(child.GetParent(), &parent);
    // Moving a child to another parent detaches it first.
    other.AddChild(&child);
    EXPECT_EQ(child.GetParent(), &other);
    EXPECT_FALSE(parent.HasChildren());
    // Refused: NULL child, removing a stranger, own parent, a cycle.
    parent.AddChild(nullptr);
    parent.RemoveChild(&child);
    child.SetParent(&child);
    grandchild.AddChild(&other);
    EXPECT_EQ(watch.Count(), 4);
    EXPECT_EQ(child.GetParent(), &other);
    EXPECT_EQ(other.GetParent(), nullptr);
    EXPECT_EQ(grandchild.GetParent(), &child);
    // DetachAll leaves grandchildren with their parents.
    other.AddChild(&parent);
    child.DetachAll();
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_FALSE(child.HasChildren());
    EXPECT_EQ(grandchild.GetParent(), nullptr);
    other.DetachAll();
    EXPECT_EQ(parent.GetParent(), nullptr);
    // None of this invalidated anything.
    EXPECT_TRUE(Dirty().empty());
}

TEST_F(SceneTest, DeletingAParentLetsItsChildrenGo)
{
    CxDisplayObject child;
    {
        CxDisplayObject* parent = new CxDisplayObject();
        parent->AddChild(&child);
        delete parent;
    }
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetPrev(), nullptr);
    // And the root itself: children still attached at shut-down keep no dangling parent.
    CxDisplayObject onRoot;
    onRoot.SetParent(nullptr);
    CxDisplayObject::ShutdownDisplay();
    EXPECT_EQ(onRoot.GetParent(), nullptr);
    EXPECT_EQ(CxDisplayObject::GetRoot(), nullptr);
    EXPECT_EQ(CxDisplayObject::GetScreenSurface(), nullptr);
}

TEST_F(SceneTest, CoordinatesAndVisibleRect)
{
    CxDisplayObject a(100, 50, 200, 100), b(10, 20, 300, 300);
    a.SetParent(nullptr);
    a.AddChild(&b);
    CxPoint p(1, 2);
    b.ClientToScreen(p);
    EXPECT_EQ(p.x, 111);
    EXPECT_EQ(p.y, 72);
    b.ScreenToClient(p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    CxRect r(0, 0, 9, 4);
    b.ClientToScreen(r);
    EXPECT_EQ(Str(r), "(110,70,119,74)");
    b.ScreenToClient(r);
    EXPECT_EQ(Str(r), "(0,0,9,4)");
    a.GetChildScreenRect(&b, r);
    EXPECT_EQ(Str(r), "(110,70,409,369)");
    // b is cut by a (ends at 299, 149 on the screen).
    b.GetVisibleRect(r);
    EXPECT_EQ(Str(r), "(0,0,189,79)");
    // Moved out of its parent's area altogether: empty, and stays empty.
    b.SetPos(500, 500);
    b.GetVisibleRect(r);
    EXPECT_TRUE(r.IsEmpty());
    a.DetachAll();
}

TEST_F(SceneTest, HitTestFindsTheTopmostMatchingObject)
{
    CxWindow back, front;
    CxSprite sprite;
    CxDisplayObject plainChild;
    CxWindow hiddenInPlain;
    back.Create(10, 10, 100, 100, nullptr, 1);
    front.Create(50, 50, 100, 100, nullptr, 2);
    back.ShowWindow();
    front.ShowWindow();
    sprite.SetSize(20, 20);
    sprite.SetParent(&back);
    sprite.SetPos(0, 0);
    plainChild.SetRect(CxRect(0, 50, 49, 99));
    back.AddChild(&plainChild);
    hiddenInPlain.Create(0, 0, 10, 10, &plainChild, 3);
    hiddenInPlain.ShowWindow();
    struct Case {
        long x, y, mask;
        CxDisplayObject* expected;
    } cases[] = {
        {60, 60, 3, &front},        // overlap: the later child (on top) wins
        {15, 15, 3, &sprite},       // a sprite within a window matches mask 3
        {15, 15, 2, &back},         // not of kind 2
        {20, 80, 3, &back},         // the window in a plain child is not searched
        {5, 5, 3, nullptr},         // bare background: the root is never returned
        {149, 149, 3, &front},      // inclusive corner
        {150, 150, 3, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Root()->FindObjectAt(CxPoint(c.x, c.y), c.mask), c.expected) << c.x << "," << c.y;
    front.HideWindow();
    EXPECT_EQ(Root()->FindObjectAt(CxPoint(60, 60), 3), &back);
    hiddenInPlain.Detach();
    plainChild.Detach();
    sprite.Detach();
}

TEST_F(SceneTest, InputClimbsTheParentChain)
{
    Recorder parent;
    parent.SetRect(CxRect(100, 100, 299, 299));
    CxDisplayObject middle, child;
    middle.SetRect(CxRect(10, 20, 99, 99));
    child.SetRect(CxRect(5, 5, 20, 20));
    parent.AddChild(&middle);
    middle.AddChild(&child);
    child.OnLButtonDown(0, CxPoint(2, 3));
    child.OnRButtonUp(0, CxPoint(-1, 0));
    child.OnMouseMove(0, CxPoint(0, 0));
    child.OnKeyDown('a', 1);
    child.OnKeyUp('b', 1);   // not taken by the recorder: ends at its (absent) parent
    child.Notify(0, &child, 10, 0);
    EXPECT_EQ(parent.got, (std::vector<std::string>{"ldown 17,28", "rup 14,25", "move 15,25", "key 97",
                                                    "notify 0 10 0 sender"}));
    EXPECT_EQ(parent.lastSender, &child);
    parent.DetachAll();
    middle.DetachAll();
}

TEST_F(SceneTest, ShowHideAndMoveInvalidate)
{
    CxDisplayObject o;
    o.SetSize(10, 10);
    // Detached: moving shows without invalidating.
    o.MoveTo(5, 5);
    EXPECT_TRUE(o.IsVisible());
    EXPECT_TRUE(Dirty().empty());
    CxDisplayObject frame(100, 100, 200, 200);
    frame.SetParent(nullptr);
    frame.AddChild(&o);
    CxDisplayObject::ClearDirtyList();
    o.Hide();
    EXPECT_EQ(Str(Dirty()), "(105,105,114,114)");
    CxDisplayObject::ClearDirtyList();
    o.Hide();   // hiding a hidden object: nothing
    EXPECT_TRUE(Dirty().empty());
    o.Show();
    EXPECT_EQ(Str(Dirty()), "(105,105,114,114)");
    o.Show();   // showing a visible object invalidates once more (merged into the same)
    EXPECT_EQ(Str(Dirty()), "(105,105,114,114)");
    CxDisplayObject::ClearDirtyList();
    o.MoveTo(30, 30, ZYL_ANCHOR_CENTER);   // old area and new area
    EXPECT_EQ(Str(Dirty()), "(105,105,114,114)(125,125,134,134)");
    EXPECT_EQ(o.GetPos().x, 25);
    frame.DetachAll();
}

TEST_F(SceneTest, DirtyListMergesOverlapsOnly)
{
    struct Case {
        const char* name;
        std::vector<CxRect> invalidated;
        std::string expected;
    } cases[] = {
        {"clipped to the screen", {CxRect(600, 400, 700, 500)}, "(600,400,639,479)"},
        {"outside", {CxRect(700, 500, 800, 600)}, ""},
        {"empty", {CxRect(10, 10, 9, 20)}, ""},
        {"touching are kept apart", {CxRect(0, 0, 9, 9), CxRect(10, 0, 19, 9)}, "(0,0,9,9)(10,0,19,9)"},
        {"overlap swallows both",
         {CxRect(0, 0, 9, 9), CxRect(10, 0, 19, 9), CxRect(5, 5, 14, 14)},
         "(0,0,19,14)"},
        {"bridge swallows both, appended at the tail",
         {CxRect(100, 100, 101, 101), CxRect(0, 0, 9, 9), CxRect(20, 0, 29, 9), CxRect(8, 0, 21, 3)},
         "(100,100,101,101)(0,0,29,9)"},
        {"growth meets one passed before",
         {CxRect(45, 4, 49, 9), CxRect(40, 0, 49, 5), CxRect(0, 0, 41, 3)},
         "(0,0,49,9)"},
        {"same rectangle twice", {CxRect(1, 1, 5, 5), CxRect(1, 1, 5, 5)}, "(1,1,5,5)"},
        {"contained", {CxRect(0, 0, 100, 100), CxRect(10, 10, 20, 20)}, "(0,0,100,100)"},
        {"negative start", {CxRect(-50, -50, 5, 5)}, "(0,0,5,5)"},
    };
    for (const Case& c : cases) {
        CxDisplayObject::ClearDirtyList();
        for (const CxRect& r : c.invalidated)
            CxDisplayObject::Invalidate(&r);
        EXPECT_EQ(Str(Dirty()), c.expected) << c.name;
    }
    // The invariant over many random rectangles: inside the screen, none empty, none sharing
    // a pixel with another.
    CxDisplayObject::ClearDirtyList();
    srand(7);
    for (int i = 0; i < 300; ++i) {
        long x = rand() % 700 - 30, y = rand() % 520 - 20;
        CxRect r(x, y, x + rand() % 40, y + rand() % 40);
        CxDisplayObject::Invalidate(&r);
        std::vector<CxRect> d = Dirty();
        for (size_t a = 0; a < d.size(); ++a) {
            ASSERT_FALSE(d[a].IsEmpty());
            ASSERT_TRUE(d[a].left >= 0 && d[a].top >= 0 && d[a].right <= 639 && d[a].bottom <= 479);
            for (size_t b = a + 1; b < d.size(); ++b) {
                CxRect o;
                ASSERT_FALSE(o.Intersect(&d[a], &d[b])) << Str(d[a]) << Str(d[b]);
            }
        }
    }
    // A NULL rectangle is refused.
    zyltest::AssertWatch watch;
    EXPECT_EQ(CxDisplayObject::Invalidate(nullptr), ERR_NONE);
    EXPECT_EQ(watch.Count(), 1);
}

TEST_F(SceneTest, WithoutARootRectanglesAreNotClipped)
{
    CxDisplayObject::ShutdownDisplay();
    CxRect r(700, 500, 800, 600);
    CxDisplayObject::Invalidate(&r);
    EXPECT_EQ(Str(Dirty()), "(700,500,800,600)");
    // And a detached SetParent(NULL) attaches nothing.
    CxDisplayObject o;
    o.SetParent(nullptr);
    EXPECT_EQ(o.GetParent(), nullptr);
    // Update without a root: asserted, nothing drawn, nothing kept... only with a surface.
    zyltest::AssertWatch watch;
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(Dirty().size(), 1u);   // no surface either: the list stays
}

TEST_F(SceneTest, UpdateDrawsOnlyTheDirtyRectanglesInPriorityOrder)
{
    Painter back(1), front(2);
    back.SetRect(CxRect(0, 0, 639, 479));
    front.SetRect(CxRect(100, 100, 199, 199));
    front.SetPriority(1);
    back.SetParent(nullptr);
    front.SetParent(nullptr);
    CxDisplayObject::ClearDirtyList();
    CxDisplayObject::UpdateScreen();   // empty list: nothing drawn
    EXPECT_TRUE(back.clips.empty());
    CxRect d1(90, 90, 109, 109), d2(300, 300, 309, 309);
    CxDisplayObject::Invalidate(&d1);
    CxDisplayObject::Invalidate(&d2);
    CxDisplayObject::UpdateScreen();
    EXPECT_TRUE(Dirty().empty());
    EXPECT_EQ(Str(back.clips), "(90,90,109,109)(300,300,309,309)");
    EXPECT_EQ(Str(front.clips), "(0,0,9,9)");
    EXPECT_EQ(Pixel(screen, 95, 95), 1);
    EXPECT_EQ(Pixel(screen, 105, 105), 2);   // the lower priority value lies on top
    EXPECT_EQ(Pixel(screen, 110, 110), 0);   // not dirty: untouched
    EXPECT_EQ(Pixel(screen, 305, 305), 1);
    // A hidden object is not drawn; drawing with an empty clip draws nothing.
    front.Hide();
    back.clips.clear();
    front.clips.clear();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(Str(back.clips), "(100,100,199,199)");
    EXPECT_TRUE(front.clips.empty());
    CxRect empty;
    EXPECT_EQ(back.Draw(screen, &empty), ERR_NONE);
    EXPECT_EQ(back.Draw(screen, nullptr), ERR_NONE);
    back.Detach();
    front.Detach();
}

TEST_F(SceneTest, AnUpdateRunWhileDrawingLeavesTheWalkIntact)
{
    NestedUpdater back(1);
    back.SetRect(CxRect(0, 0, 639, 479));
    back.SetParent(nullptr);
    CxDisplayObject::ClearDirtyList();
    CxRect d1(0, 0, 9, 9), d2(100, 100, 109, 109), d3(200, 200, 209, 209);
    CxDisplayObject::Invalidate(&d1);
    CxDisplayObject::Invalidate(&d2);
    CxDisplayObject::Invalidate(&d3);
    CxDisplayObject::UpdateScreen();
    // The nested update drew its own rectangle; the walk went on over all three.
    EXPECT_EQ(Str(back.clips), "(0,0,9,9)(500,400,509,409)(100,100,109,109)(200,200,209,209)");
    EXPECT_EQ(Pixel(screen, 205, 205), 1);
    // Invalidated while the walk was drawing: kept for the next update.
    EXPECT_EQ(Str(Dirty()), "(600,0,609,9)");
    back.Detach();
}

TEST_F(SceneTest, ANewScreenResizesTheRootAndInvalidatesItAll)
{
    CxDisplayObject* root = Root();
    CxDrawSurface other(320, 200, 8);
    CxDisplayObject::SetScreen(&other);
    EXPECT_EQ(Root(), root);
    EXPECT_EQ(root->GetWidth(), 320);
    EXPECT_EQ(root->GetHeight(), 200);
    EXPECT_EQ(Str(Dirty()), "(0,0,319,199)");
    // Rectangles dirty on a larger screen never stay outside a smaller one, apart or merged.
    CxDisplayObject::SetScreen(screen);
    CxRect apart(400, 300, 449, 349), across(300, 150, 350, 250);
    CxDisplayObject::Invalidate(&apart);
    CxDisplayObject::Invalidate(&across);
    CxDisplayObject::SetScreen(&other);
    EXPECT_EQ(Str(Dirty()), "(0,0,319,199)");
    // A NULL surface only clears the pointer: the list is kept by the next update.
    CxDisplayObject::SetScreen(nullptr);
    EXPECT_EQ(Root(), root);
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(Dirty().size(), 1u);
    CxDisplayObject::SetScreen(screen);
    CxDisplayObject::UpdateScreen();
    EXPECT_TRUE(Dirty().empty());
}

TEST_F(SceneTest, FarPositionsAndHugeSizesKeepSoundRectangles)
{
    const long kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1, M = ZYL_COORD_MAX;
    // Positions and sizes beyond the scene's range are brought to its bound; the rectangle
    // then still has the object's width and height.
    const struct {
        const char* what;
        long x, y, cx, cy, anchor;
        long left, top, width, height;
    } cases[] = {
        {"near the int limit", 2147483600, 0, 8, 6, 0, M, 0, 8, 6},
        {"at the most negative", kMin, kMin, 8, 6, 0, -M, -M, 8, 6},
        {"huge, bottom-right at the origin", 10, 10, kMax, kMax, 3, 10 - (M - 1), 10 - (M - 1), M, M},
        {"huge, centred at the corners", kMax, kMin, kMax, kMax, 8, M, -M, M, M},
        {"huge, right-middle near the limit", kMin + 1, kMax - 1, kMax, 3, 5, -M, M, M, 3},
    };
    for (const auto& c : cases) {
        zyltest::AssertWatch watch;
        CxSprite s;
        s.CreateSurface(8, 6, 8);
        s.GetImage()->FillRect(nullptr, 200);
        s.SetSize(c.cx, c.cy);
        s.SetParent(nullptr);
        s.MoveTo(c.x, c.y, c.anchor);
        CxRect r;
        s.GetRect(r);
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.top, c.top) << c.what;
        EXPECT_EQ(r.Width(), c.width) << c.what;
        EXPECT_EQ(r.Height(), c.height) << c.what;
        CxPoint back;
        s.GetAnchorPoint(back, ZYL_ANCHOR_BOTTOMRIGHT);
        EXPECT_EQ(back.x, c.left + c.width - 1) << c.what;
        // On the screen and back, the extent stays.
        CxRect own(0, 0, s.GetWidth() - 1, s.GetHeight() - 1);
        s.ClientToScreen(own);
        EXPECT_EQ(own.Width(), s.GetWidth()) << c.what;
        s.ScreenToClient(own);
        EXPECT_EQ(own.left, 0) << c.what;
        EXPECT_EQ(own.Width(), s.GetWidth()) << c.what;
        // Hit-tested and drawn like any other object, without a complaint; its image stands
        // at its top-left, far off the screen.
        EXPECT_EQ(Root()->FindObjectAt(CxPoint(5, 5), ZYL_TYPE_SPRITE), r.PtInRect(5, 5) ? &s : nullptr) << c.what;
        CxDisplayObject::UpdateScreen();
        EXPECT_EQ(Pixel(screen, 5, 5), 0) << c.what;
        s.Hide();
        s.Detach();
        CxDisplayObject::UpdateScreen();
        EXPECT_EQ(watch.Count(), 0) << c.what;
    }

    // A chain of objects each far out: screen coordinates stop at the bound, rectangles keep
    // their extent, and drawing the chain draws nothing and breaks nothing.
    CxDisplayObject a(kMax, kMax, 100, 100), b(kMax, kMax, 100, 100);
    CxSprite c;
    c.CreateSurface(8, 6, 8);
    c.MoveTo(kMax, kMin);
    a.SetParent(nullptr);
    a.AddChild(&b);
    b.AddChild(&c);
    CxPoint p(kMax, kMax);
    c.ClientToScreen(p);
    EXPECT_EQ(p.x, M);
    EXPECT_EQ(p.y, M);
    CxRect r(0, 0, 9, 4);
    c.ClientToScreen(r);
    EXPECT_EQ(Str(r), "(" + std::to_string(M) + "," + std::to_string(M) + "," + std::to_string(M + 9) + "," +
                          std::to_string(M + 4) + ")");
    c.GetVisibleRect(r);
    EXPECT_TRUE(r.IsEmpty());
    CxRect all(0, 0, 639, 479);
    CxDisplayObject::Invalidate(&all);
    {
        zyltest::AssertWatch watch;
        CxDisplayObject::UpdateScreen();
        EXPECT_EQ(watch.Count(), 0);
    }
    c.Detach();
    b.Detach();
    a.Detach();
}

} // namespace
