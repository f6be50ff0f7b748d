// Sprites without a window: frames and their layout, images (set, shared, released,
// loaded), drawing into a memory screen, frame blits, recolouring and flips, the pixel hit
// test and collisions.
#include "zyltest.h"
#include "scene_fixture.h"
#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxdisobj.h"
#include "cxsprite.h"
#include "cxsurf.h"

#include <gtest/gtest.h>

#include <string>

using scenetest::FailingAllocator;
using scenetest::g_failures;
using scenetest::g_skip;
using scenetest::Reported;
using scenetest::Str;

namespace {

// An 8-bit strip of n frames, each w x h, frame i filled with colour base + i.
CxDrawSurface* Strip(long n, long w, long h, BYTE base = 10)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(n * w, h, 8);
    for (long i = 0; i < n; ++i) {
        CxRect r(i * w, 0, i * w + w - 1, h - 1);
        s->FillRect(&r, (BYTE)(base + i));
    }
    return s;
}

long DirtyCount() { return CxDisplayObject::GetDirtyList().GetCount(); }

// An error handler that throws, as the display application's does on "Quit".
void ThrowingHandler(ERROR_CODE, const char*) { throw const_cast<char*>("thrown"); }

class SpriteTest : public scenetest::ScreenFixture {
protected:
    SpriteTest() : ScreenFixture(200, 100) {}
};

TEST_F(SpriteTest, FramesLayOutAcrossTheStrip)
{
    CxSprite s;
    EXPECT_EQ(s.GetNumFrames(), 1);
    EXPECT_EQ(s.GetFrame(), 0);
    EXPECT_EQ(s.GetTransparentColor(), -1);
    EXPECT_EQ(s.GetImage(), nullptr);
    EXPECT_EQ(s.SetImage(Strip(4, 24, 10), 4), ERR_NONE);
    EXPECT_EQ(s.GetWidth(), 24);   // size 0 takes one frame's size
    EXPECT_EQ(s.GetHeight(), 10);
    struct Case {
        long set;
        long frame;
        const char* rect;
    } cases[] = {
        {2, 2, "(48,0,71,9)"}, {-1, 3, "(72,0,95,9)"}, {6, 2, "(48,0,71,9)"},
        {5, 1, "(24,0,47,9)"}, {0, 0, "(0,0,23,9)"},   {-5, 3, "(72,0,95,9)"},
    };
    for (const Case& c : cases) {
        s.SetFrame(c.set);
        EXPECT_EQ(s.GetFrame(), c.frame) << c.set;
        EXPECT_EQ(Str(s.GetFrameRect()), c.rect) << c.set;
    }
    s.SetFrame(3);
    s.NextFrame();
    EXPECT_EQ(s.GetFrame(), 0);
    s.PrevFrame();
    EXPECT_EQ(s.GetFrame(), 3);
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(SpriteTest, AFrameCountThatDoesNotDivideTheWidthIsAnError)
{
    CxBitmap* bitmap = ZYL_NEW CxBitmap(100, 8, 8);
    CxSprite s;
    s.SetImage(bitmap, 1);
    EXPECT_EQ(s.SetNumFrames(3), ERR_UNKNOWN);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_NE(zyltest::Errors()[0].text.find("CxSprite::SetNumFrames(3) failed ("), std::string::npos)
        << zyltest::Errors()[0].text;
    EXPECT_EQ(Str(s.GetFrameRect()), "(0,0,99,7)");   // kept
    EXPECT_EQ(s.GetFrameSize().cx, 33);               // truncated
    // A plain surface has no file name.
    zyltest::ClearErrors();
    CxSprite p;
    p.SetImage(ZYL_NEW CxDrawSurface(100, 8, 8), 3);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_NE(zyltest::Errors()[0].text.find("CxSprite::SetNumFrames(3) failed"), std::string::npos);
    EXPECT_EQ(zyltest::Errors()[0].text.find("failed ("), std::string::npos);
    // A NULL image is refused with its message.
    zyltest::ClearErrors();
    CxSprite n;
    n.SetImage(nullptr, 1);
    EXPECT_EQ(n.GetErrorCode(), ERR_UNKNOWN);
    bool found = false;
    for (const auto& e : zyltest::Errors())
        found = found || e.text.find("No image for Sprite") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(SpriteTest, SizeSetBeforeTheImageIsKept)
{
    CxSprite s;
    s.SetSize(50, 40);
    s.SetImage(Strip(1, 10, 10));
    EXPECT_EQ(s.GetWidth(), 50);
    EXPECT_EQ(s.GetHeight(), 40);
    s.ReleaseImage();
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetImage(), nullptr);
}

TEST_F(SpriteTest, SharedImagesOutliveTheirClones)
{
    CxSprite* a = new CxSprite();
    a->SetImage(Strip(2, 8, 8), 2);
    a->SetTransparentColor(10);
    a->SetBlitMode(BLIT_SILHOUETTE);
    CxSprite* clone = a->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetImage(), a->GetImage());
    EXPECT_TRUE(clone->IsSharedImage());
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_EQ(clone->GetTransparentColor(), 10);
    EXPECT_EQ(clone->GetBlitMode(), BLIT_SILHOUETTE);
    EXPECT_EQ(clone->GetNumFrames(), 2);
    CxSprite copy;
    copy.CopyFrom(a);
    EXPECT_TRUE(copy.IsSharedImage());
    EXPECT_EQ(copy.GetImage(), a->GetImage());
    // Copying from a sprite that already shares the image takes its frame count all the same.
    copy.SetNumFrames(1);
    copy.SetFrame(0);
    a->SetFrame(1);
    EXPECT_EQ(copy.CopyFrom(a), ERR_NONE);
    EXPECT_EQ(copy.GetNumFrames(), 2);
    EXPECT_EQ(Str(copy.GetFrameRect()), "(0,0,7,7)");
    EXPECT_TRUE(copy.IsSharedImage());
    // The owner copying from its own clone keeps owning the image (no image without owner).
    clone->SetTransparentColor(3);
    EXPECT_EQ(a->CopyFrom(clone), ERR_NONE);
    EXPECT_FALSE(a->IsSharedImage());
    EXPECT_EQ(a->GetTransparentColor(), 3);
    EXPECT_EQ(a->GetImage(), clone->GetImage());
    a->SetTransparentColor(10);
    delete clone;
    copy.ReleaseImage();
    ASSERT_TRUE(CxObject::IsValidObject(a->GetImage()));
    EXPECT_EQ(a->GetImage()->GetPixel(9, 0), 11);
    // Setting its own image again keeps it.
    CxDrawSurface* img = a->GetImage();
    a->SetImage(img, 1);
    EXPECT_TRUE(CxObject::IsValidObject(img));
    EXPECT_EQ(a->GetImage(), img);
    delete a;
}

TEST_F(SpriteTest, ImageChangesOfAVisibleSpriteRedraw)
{
    CxSprite s;
    s.SetImage(Strip(2, 10, 10), 2);
    s.SetParent(nullptr);
    s.MoveTo(20, 30);
    CxDisplayObject::ClearDirtyList();
    s.SetFrame(1);
    EXPECT_EQ(DirtyCount(), 1);
    CxDisplayObject::ClearDirtyList();
    s.SetFrame(1);   // the same frame redraws too
    EXPECT_EQ(DirtyCount(), 1);
    CxDisplayObject::ClearDirtyList();
    s.ReplaceColor(10, 99);
    s.FlipHorizontal();
    s.SetNumFrames(1);
    EXPECT_EQ(DirtyCount(), 0);
    s.ReleaseImage();
    EXPECT_EQ(DirtyCount(), 1);
    s.Detach();
}

TEST_F(SpriteTest, DrawShowsTheCurrentFrameWithItsKey)
{
    CxSprite s;
    CxDrawSurface* img = Strip(2, 10, 10, 10);   // frame 0 colour 10, frame 1 colour 11
    CxRect hole(12, 2, 13, 3);                   // a key-coloured hole in frame 1
    img->FillRect(&hole, 5);
    s.SetImage(img, 2);
    s.SetTransparentColor(5);
    s.SetSize(15, 10);   // larger than the frame: the rest stays undrawn
    s.SetParent(nullptr);
    s.SetFrame(1);
    s.MoveTo(40, 20);
    screen->FillRect(nullptr, 1);
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(screen->GetPixel(40, 20), 11);
    EXPECT_EQ(screen->GetPixel(49, 29), 11);
    EXPECT_EQ(screen->GetPixel(42, 22), 1);   // transparent
    EXPECT_EQ(screen->GetPixel(50, 20), 1);   // beyond the frame
    EXPECT_EQ(screen->GetPixel(39, 20), 1);
    // A partly dirty area redraws only its part.
    screen->FillRect(nullptr, 2);
    CxRect part(45, 25, 46, 26);
    CxDisplayObject::Invalidate(&part);
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(screen->GetPixel(45, 25), 11);
    EXPECT_EQ(screen->GetPixel(44, 25), 2);
    // A sprite holding an error draws nothing.
    s.ReportError(ERR_UNKNOWN, "test");
    screen->FillRect(nullptr, 3);
    s.Show();
    CxDisplayObject::UpdateScreen();
    EXPECT_EQ(screen->GetPixel(40, 20), 3);
    s.Detach();
}

TEST_F(SpriteTest, BlitFrameDrawsElsewhereAndRestoresTheFrame)
{
    CxSprite s;
    s.SetImage(Strip(2, 10, 10, 10), 2);
    s.SetParent(nullptr);
    s.MoveTo(0, 0);
    CxDisplayObject::ClearDirtyList();
    CxDrawSurface out(30, 30, 8);
    out.FillRect(nullptr, 0);
    EXPECT_EQ(s.BlitFrame(&out, 5, 5, nullptr, -2, 1), ERR_NONE);
    EXPECT_EQ(out.GetPixel(5, 5), 11);
    EXPECT_EQ(out.GetPixel(14, 14), 11);
    EXPECT_EQ(out.GetPixel(15, 15), 0);
    EXPECT_EQ(s.GetFrame(), 0);
    EXPECT_TRUE(s.IsVisible());
    EXPECT_EQ(DirtyCount(), 0);
    // A source clip limits the frame; the rectangle form scales.
    CxRect clip(0, 0, 4, 4);
    out.FillRect(nullptr, 0);
    s.BlitFrame(&out, 0, 0, &clip);
    EXPECT_EQ(out.GetPixel(4, 4), 10);
    EXPECT_EQ(out.GetPixel(5, 5), 0);
    CxRect dst(0, 0, 19, 19);
    out.FillRect(nullptr, 0);
    s.BlitFrame(&out, &dst, nullptr, -2, 1);
    EXPECT_EQ(out.GetPixel(19, 19), 11);
    EXPECT_EQ(s.GetFrame(), 0);
    EXPECT_EQ(DirtyCount(), 0);
    s.Detach();
}

TEST_F(SpriteTest, FlipsMirrorOneFrameOrEvery)
{
    // A 4-frame strip of 4 x 4 frames; a mark at the top-left pixel of each frame.
    CxDrawSurface* img = Strip(4, 4, 4, 10);
    for (long i = 0; i < 4; ++i)
        img->PutPixel(i * 4, 0, 50 + i);
    CxSprite s;
    s.SetImage(img, 4);
    s.FlipFrameVertical(1);
    EXPECT_EQ(img->GetPixel(4, 3), 51);
    EXPECT_EQ(img->GetPixel(4, 0), 11);
    for (long i : {0L, 2L, 3L})
        EXPECT_EQ(img->GetPixel(i * 4, 0), 50 + i);
    s.FlipHorizontal();   // every frame in its place
    EXPECT_EQ(img->GetPixel(3, 0), 50);
    EXPECT_EQ(img->GetPixel(15, 0), 53);
    EXPECT_EQ(img->GetPixel(7, 3), 51);
    s.SetFrame(2);
    s.FlipFrameHorizontal(-1);   // the current frame
    EXPECT_EQ(img->GetPixel(8, 0), 52);
    s.FlipVertical();
    EXPECT_EQ(img->GetPixel(8, 3), 52);
    s.SwapColors(52, 53);
    EXPECT_EQ(img->GetPixel(8, 3), 53);
}

TEST_F(SpriteTest, PixelHitTest)
{
    CxSprite s;
    CxDrawSurface* img = Strip(2, 10, 10, 10);
    img->PutPixel(13, 4, 0);   // frame 1 (3, 4) transparent
    s.SetImage(img, 2);
    s.SetPos(100, 50);
    struct Case {
        long key, frame, x, y;
        bool hit;
    } cases[] = {
        {-1, 0, 100, 50, true}, {-1, 0, 109, 59, true}, {-1, 0, 110, 59, false}, {-1, 0, 99, 50, false},
        {0, 1, 103, 54, false}, {0, 1, 104, 54, true},  {0, 0, 103, 54, true},   {11, 1, 104, 54, false},
    };
    for (const Case& c : cases) {
        s.SetTransparentColor(c.key);
        s.SetFrame(c.frame);
        EXPECT_EQ(s.HitTestPixel(CxPoint(c.x, c.y)) != 0, c.hit) << c.key << " " << c.x << "," << c.y;
    }
    // Without an image and with a key: asserted, false.
    zyltest::AssertWatch watch;
    CxSprite bare;
    bare.SetSize(5, 5);
    bare.SetTransparentColor(0);
    EXPECT_FALSE(bare.HitTestPixel(CxPoint(1, 1)));
    EXPECT_EQ(watch.Count(), 1);
}

TEST_F(SpriteTest, CollisionsCompareOpaquePixels)
{
    // Two 10 x 10 sprites; a's right half transparent (0), b opaque but for its left column.
    CxDrawSurface* ia = Strip(1, 10, 10, 10);
    CxRect half(5, 0, 9, 9);
    ia->FillRect(&half, 0);
    CxDrawSurface* ib = Strip(1, 10, 10, 20);
    CxRect col(0, 0, 0, 9);
    ib->FillRect(&col, 0);
    CxSprite a, b;
    a.SetImage(ia);
    b.SetImage(ib);
    a.SetTransparentColor(0);
    b.SetTransparentColor(0);
    a.SetPos(0, 0);
    struct Case {
        long bx, by;
        bool hit;
        long hx, hy;
    } cases[] = {
        {5, 0, false, 0, 0},    // overlap only where a is transparent
        {4, 3, false, 0, 0},    // b's transparent column over a's last opaque column
        {3, 2, true, 1, 0},     // first opaque pair: column 4 of a, row 2
        {-9, -9, true, 0, 0},
        {10, 0, false, 0, 0},   // touching, no overlap
    };
    for (const Case& c : cases) {
        b.SetPos(c.bx, c.by);
        CxPoint hit(-1, -1);
        EXPECT_EQ(a.CollidesWith(&b, &hit) != 0, c.hit) << c.bx << "," << c.by;
        if (c.hit) {
            EXPECT_EQ(hit.x, c.hx) << c.bx;
            EXPECT_EQ(hit.y, c.hy) << c.bx;
        }
    }
    // A sprite larger than its frame has no pixels beyond it (nothing read out of bounds).
    a.SetSize(100, 100);
    b.SetPos(50, 50);
    EXPECT_FALSE(a.CollidesWith(&b));
    // Without images: false.
    CxSprite none;
    none.SetSize(10, 10);
    EXPECT_FALSE(a.CollidesWith(&none));
}

TEST_F(SpriteTest, TwentyFourBitCollisionsUseTheKey)
{
    CxDrawSurface* ia = ZYL_NEW CxDrawSurface(4, 4, 24);
    ia->FillRect(nullptr, 0xFF00FF);
    ia->PutPixel(2, 2, 0x123456);
    CxDrawSurface* ib = ZYL_NEW CxDrawSurface(4, 4, 24);
    ib->FillRect(nullptr, 0x000001);
    CxSprite a, b;
    a.SetImage(ia);
    b.SetImage(ib);
    a.SetTransparentColor(0xFF00FF);
    b.SetTransparentColor(0);
    a.SetPos(0, 0);
    b.SetPos(0, 0);
    CxPoint hit;
    EXPECT_TRUE(a.CollidesWith(&b, &hit));
    EXPECT_EQ(hit.x, 2);
    EXPECT_EQ(hit.y, 2);
}

TEST_F(SpriteTest, LoadingKeepsNoBrokenImage)
{
    std::string dir = zyltest::TempDir("sprite_load");
    // A good image written by our own writer, then read back by name and from a buffer.
    {
        CxBitmap bmp(12, 6, 8);
        bmp.FillRect(nullptr, 7);
        ASSERT_EQ(bmp.Save((dir + "\\good.pcx").c_str()), ERR_NONE);
    }
    CxSprite s;
    EXPECT_EQ(s.Load(CxString((dir + "\\good.pcx").c_str()), 2), ERR_NONE);
    ASSERT_NE(s.GetImage(), nullptr);
    EXPECT_EQ(s.GetFrameSize().cx, 6);
    CxDrawSurface* before = s.GetImage();
    // A file that does not load: the previous image stays, the failure is returned.
    zyltest::ClearErrors();
    EXPECT_NE(s.Load(CxString((dir + "\\missing.pcx").c_str()), 1), ERR_NONE);
    EXPECT_EQ(s.GetImage(), before);
    EXPECT_FALSE(s.ErrorOccurred());
    // An error handler that throws out of the failing load (the "Quit" answer of the
    // application's box) leaves nothing allocated behind.
    {
        long blocks = ZylGetUsedBlocks();
        CxError::InstallErrorHandler(ThrowingHandler);
        bool thrown = false;
        try {
            s.Load(CxString((dir + "\\missing.pcx").c_str()), 1);
        } catch (char*) {
            thrown = true;
        }
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        EXPECT_TRUE(thrown);
        EXPECT_EQ(ZylGetUsedBlocks(), blocks);
        EXPECT_EQ(s.GetImage(), before);
    }
    // A buffer whose image fails to load: the same, no broken image kept.
    zyltest::WriteFile(dir + "\\bad.pcx", std::string(40, '\x7f'));
    CxFileBuffer buffer;
    std::string bytes = zyltest::ReadFile(dir + "\\bad.pcx");
    buffer.Alloc((unsigned long)bytes.size());
    memcpy(buffer.GetBuffer(), bytes.data(), bytes.size());
    buffer.SetFileName((dir + "\\bad.pcx").c_str());
    EXPECT_NE(s.Load(buffer, 1), ERR_NONE);
    EXPECT_EQ(s.GetImage(), before);
    EXPECT_FALSE(zyltest::Errors().empty());
    // And a good buffer replaces it.
    std::string good = zyltest::ReadFile(dir + "\\good.pcx");
    CxFileBuffer gb;
    gb.Alloc((unsigned long)good.size());
    memcpy(gb.GetBuffer(), good.data(), good.size());
    gb.SetFileName("good.pcx");
    EXPECT_EQ(s.Load(gb, 1), ERR_NONE);
    EXPECT_NE(s.GetImage(), nullptr);
    EXPECT_EQ(s.GetImage()->GetWidth(), 12);
}

TEST_F(SpriteTest, CreateSurfaceMakesOneOwnedFrame)
{
    CxSprite s;
    s.SetImage(Strip(3, 4, 4), 3);
    s.SetFrame(2);
    EXPECT_EQ(s.CreateSurface(30, 20, 16), ERR_NONE);
    ASSERT_NE(s.GetImage(), nullptr);
    EXPECT_EQ(s.GetImage()->GetBpp(), 16);
    EXPECT_EQ(s.GetNumFrames(), 1);
    EXPECT_EQ(s.GetFrame(), 0);
    EXPECT_EQ(Str(s.GetFrameRect()), "(0,0,29,19)");
    EXPECT_EQ(s.GetWidth(), 30);   // released to 0 x 0 first, so it takes the new size
    // A sprite that shared another's image owns the surface it makes (no leak, no double owner).
    CxSprite owner, sharer;
    owner.SetImage(Strip(1, 4, 4));
    sharer.CopyFrom(&owner);
    ASSERT_TRUE(sharer.IsSharedImage());
    sharer.CreateSurface(8, 8, 8);
    EXPECT_FALSE(sharer.IsSharedImage());
    EXPECT_NE(sharer.GetImage(), owner.GetImage());
    zyltest::ClearErrors();
    CxSprite bad;
    EXPECT_EQ(bad.CreateSurface(0, 5, 8), ERR_MEMORY);
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_NE(zyltest::Errors().back().text.find("Could not allocate a new CxDrawSurface"), std::string::npos);
}

TEST_F(SpriteTest, AllocationFailuresAreReportedAndChangeNothing)
{
    CxSprite s;
    CxDrawSurface* img = Strip(1, 4, 4);
    s.SetImage(img);
    CxString name("C:\\nowhere\\pic.pcx");
    CxFileBuffer buffer;
    buffer.Alloc(16);
    memset(buffer.GetBuffer(), 0, 16);
    buffer.SetFileName("buffer.pcx");
    zyltest::ClearErrors();
    // The allocation and its one retry fail (after the copy of the name argument).
    g_skip = 1;
    g_failures = 2;
    ZylSetSystemAllocator(FailingAllocator);
    ERROR_CODE byName = s.Load(name, 1);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(byName, ERR_MEMORY);
    EXPECT_TRUE(Reported(ERR_MEMORY, "Could not allocate a new CxBitmap for CxSprite::Load(C:\\nowhere\\pic.pcx)"));
    EXPECT_EQ(s.GetImage(), img);
    s.ClearError();
    g_failures = 2;
    ZylSetSystemAllocator(FailingAllocator);
    ERROR_CODE byBuffer = s.Load(buffer, 1);
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(byBuffer, ERR_MEMORY);
    EXPECT_TRUE(Reported(ERR_MEMORY, "Could not allocated a new CxBitmap for CxSprite::Load(buffer.pcx)"));
    EXPECT_EQ(s.GetImage(), img);
    s.ClearError();
    g_failures = 2;
    ZylSetSystemAllocator(FailingAllocator);
    CxSprite* clone = s.Clone();
    ZylSetSystemAllocator(nullptr);
    EXPECT_EQ(clone, nullptr);
}

} // namespace
