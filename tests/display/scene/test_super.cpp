// Multi-state sprites: sprite description and sprite list files written by the test, the
// states and paths they give, damaged files refused, state selection, chaining and copies;
// video states opened through the video library (whose own tests are in tests/platform).
#include "zyltest.h"
#include "failalloc.h"
#include "cxsuper.h"
#include "cxbitmap.h"
#include "cxdisobj.h"
#include "smack.h"
#include "videofile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Dir()
{
    static std::string dir = zyltest::TempDir("super");
    return dir;
}

// An 8-bit strip of `frames` frames of 8 x 6 pixels.
std::string WriteStrip(const std::string& name, int frames)
{
    std::string path = Dir() + "\\" + name;
    CxBitmap strip(8 * frames, 6, 8);
    EXPECT_EQ(strip.SavePCX(CxString(path.c_str())), ERR_NONE);
    return path;
}

std::string WriteFile(const std::string& name, const std::string& text)
{
    std::string path = Dir() + "\\" + name;
    zyltest::WriteFile(path, text);
    return path;
}

class SuperTest : public ::testing::Test {
protected:
    void SetUp() override { zyltest::ClearErrors(); }
    void TearDown() override { zyltest::ClearErrors(); }

    // The messages reported since the start of the test.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& e : zyltest::Errors())
            out.push_back(e.text);
        return out;
    }
    bool Reported(const std::string& text) const
    {
        for (const auto& m : Messages())
            if (m == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(SuperTest, DescriptionGivesStatesAndOnePathPerFrame)
{
    std::string strip = WriteStrip("walk.pcx", 4);
    std::string file = WriteFile("walk.ini",
                                 "[ZylSprite]\nNumStates=2\n"
                                 "[State000]\nNumFrames=3\nNumUniqueFrames=4\nFileName=" + strip +
                                     "\nXYPerFrame=0\nFrame000= 10, 20, 2\nFrame001=30, 40\n"
                                 "[State001]\nNumFrames=2\nFileName=" + strip +
                                     "\nXYPerFrame=1\nFrame000=1, 2, 0\nFrame001=3, 4\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE) << (Messages().empty() ? "" : Messages()[0]);
    ASSERT_EQ(s.GetNumStates(), 2);
    EXPECT_EQ(s.GetState(), 0);

    CSpriteInfo* st = s.GetStateInfo(0);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->GetNumFrames(), 3);
    EXPECT_EQ(st->GetNumUniqueFrames(), 4);
    EXPECT_FALSE(st->IsVideo());
    EXPECT_NE(st->GetImage(), nullptr);
    EXPECT_EQ(std::string((const char*)st->GetFileName()), strip);

    CxAnimation* a = st->GetAnimation();
    ASSERT_EQ(a->GetNumPaths(), 3);
    const long expect[3][4] = {{10, 20, 2, 83}, {-1, -1, 1, 83}, {-1, -1, 2, 83}};
    for (int j = 0; j < 3; ++j) {
        CxAnimPath* p = a->GetPath(j);
        EXPECT_EQ(p->lStartX, expect[j][0]) << j;
        EXPECT_EQ(p->lStartY, expect[j][1]) << j;
        EXPECT_EQ(p->lStartFrame, expect[j][2]) << j;
        EXPECT_EQ(p->lDuration, expect[j][3]) << j;
        EXPECT_EQ(p->lTargetX, -1);
        EXPECT_EQ(p->lFrameRate, -1);
        EXPECT_EQ(p->lRepeats, -1);
        EXPECT_EQ(p->lEndFrame, -1);
        EXPECT_EQ(p->lFlags, 0);
    }
    EXPECT_EQ(a->GetDisplayObject(), &s);

    // Every frame carries its position with XYPerFrame 1.
    CxAnimation* b = s.GetAnimation(1);
    ASSERT_EQ(b->GetNumPaths(), 2);
    EXPECT_EQ(b->GetPath(1)->lStartX, 3);
    EXPECT_EQ(b->GetPath(1)->lStartY, 4);
    EXPECT_EQ(b->GetPath(1)->lStartFrame, 1);

    // The sprite shows the first state: one unique frame wide, hidden until placed.
    EXPECT_EQ(s.GetImage(), st->GetImage());
    EXPECT_EQ(s.GetNumFrames(), 4);
    EXPECT_EQ(s.GetWidth(), 8);
    EXPECT_EQ(s.GetHeight(), 6);
    EXPECT_FALSE(s.IsVisible());

    // Playing the state places the sprite at the first frame's position and frame.
    s.StartAnimation(CxSuperBase::CURRENT_STATE, 0);
    EXPECT_TRUE(s.IsAnimationRunning());
    EXPECT_EQ(s.GetPos(), CxPoint(10, 20));
    EXPECT_EQ(s.GetFrame(), 2);
    EXPECT_TRUE(s.IsVisible());
}

TEST_F(SuperTest, FrameRateSetsEachFramesDuration)
{
    std::string strip = WriteStrip("rate.pcx", 2);
    std::string file = WriteFile("rate.ini", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + strip + "\n");
    CxSuperSprite s;
    s.SetFrameRate(25);
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
    EXPECT_EQ(s.GetAnimation(0)->GetPath(0)->lDuration, 40);
    EXPECT_EQ(s.GetAnimation(0)->GetPath(1)->lStartFrame, 1);
    EXPECT_EQ(s.GetAnimation(0)->GetPath(0)->lStartX, 0);    // "0, 0" when the key is missing
}

TEST_F(SuperTest, StateSelectionCountsFromTheEnd)
{
    std::string strip = WriteStrip("sel.pcx", 1);
    std::string file = WriteFile("sel.ini",
                                 "[ZylSprite]\nNumStates=3\n"
                                 "[State000]\nNumFrames=1\nFileName=" + strip + "\n"
                                 "[State001]\nNumFrames=0\n"
                                 "[State002]\nNumFrames=1\nFileName=" + strip + "\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
    const struct {
        long n;
        long state;
    } cases[] = {{-1, 2}, {5, 2}, {3, 0}, {-3, 0}, {1, 1}};
    for (const auto& c : cases) {
        s.SetState(c.n);
        EXPECT_EQ(s.GetState(), c.state) << c.n;
    }
    // State 1 stayed empty: no frame source, no paths, and selecting it leaves no picture.
    s.SetState(1);
    EXPECT_EQ(s.GetStateInfo(1)->GetFrameSource(), nullptr);
    EXPECT_EQ(s.GetAnimation(1)->GetNumPaths(), 0);
    EXPECT_EQ(s.GetImage(), nullptr);
    s.NextState();
    EXPECT_EQ(s.GetState(), 2);
    EXPECT_NE(s.GetImage(), nullptr);
    s.NextState();
    EXPECT_EQ(s.GetState(), 0);
    s.PrevState();
    EXPECT_EQ(s.GetState(), 2);
}

TEST_F(SuperTest, FilesWithoutStatesOrUnreadable)
{
    std::string none = WriteFile("none.ini", "[ZylSprite]\nNumStates=0\n");
    CxSuperSprite s;
    EXPECT_EQ(s.CxSuperBase::Load(CxString(none.c_str())), ERR_UNKNOWN);
    EXPECT_TRUE(Reported("No states found in " + none));
    EXPECT_EQ(s.GetNumStates(), 0);
    EXPECT_NE(s.GetAnimation(-1), nullptr);     // the own animation stays in use

    CxSuperSprite t;
    std::string missing = Dir() + "\\missing.ini";
    EXPECT_EQ(t.CxSuperBase::Load(CxString(missing.c_str())), ERR_FFIND);
    EXPECT_TRUE(Reported("Could not open " + missing));
}

TEST_F(SuperTest, DamagedDescriptionsAreRefusedAndLeaveNoStates)
{
    std::string strip = WriteStrip("bad.pcx", 2);
    const std::string longName(140, 'a');
    const std::string longFrame = "1, 2, 3" + std::string(70, ' ');
    // Six states of 1000 frames: each fits, the file does not.
    std::string many = "[ZylSprite]\nNumStates=6\n";
    for (int i = 0; i < 6; ++i)
        many += "[State00" + std::to_string(i) + "]\nNumFrames=1000\nNumUniqueFrames=2\nFileName=" + strip + "\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"NumUniqueFrames 0", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nNumUniqueFrames=0\nFileName=" + strip + "\n"},
        {"NumUniqueFrames negative", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nNumUniqueFrames=-3\nFileName=" + strip + "\n"},
        {"NumStates above 20", "[ZylSprite]\nNumStates=21\n"},
        {"NumFrames too many", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1001\nFileName=" + strip + "\n"},
        {"frames of the file too many", many},
        {"FileName too long", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + longName + "\n"},
        {"Frame value too long", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip + "\nFrame000=" + longFrame + "\n"},
        {"second state bad", "[ZylSprite]\nNumStates=2\n[State000]\nNumFrames=1\nFileName=" + strip +
                                 "\n[State001]\nNumFrames=1\nNumUniqueFrames=0\nFileName=" + strip + "\n"},
        // Found by mutating valid files: a position the sprite's rectangle cannot hold.
        {"frame position near the int limit", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip +
                                                  "\nFrame000=2147483600, 0\n"},
        {"negative position beyond the scene", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip +
                                                   "\nFrame000=0, -1073741824, 1\n"},
        {"placed later frame beyond the scene", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + strip +
                                                    "\nXYPerFrame=1\nFrame000=0, 0\nFrame001=1073741824, 5\n"},
        {"number past 32 bits", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip +
                                    "\nFrame000=1, 2, 99999999999\n"},
    };
    for (const auto& c : cases) {
        zyltest::ClearErrors();
        std::string file = WriteFile("bad.ini", c.text);
        CxSuperSprite s;
        EXPECT_NE(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE) << c.what;
        EXPECT_FALSE(zyltest::Errors().empty()) << c.what;
        EXPECT_EQ(s.GetNumStates(), 0) << c.what;
        EXPECT_EQ(s.GetStateInfo(0), nullptr) << c.what;
        EXPECT_EQ(s.GetImage(), nullptr) << c.what;
        s.SetState(0);      // nothing to select: no stale empty state is handed out
        EXPECT_EQ(s.GetImage(), nullptr) << c.what;
    }
}

TEST_F(SuperTest, PositionsAreRefusedWithTheFilesTextOnlyWhereTheyPlaceTheSprite)
{
    std::string strip = WriteStrip("far.pcx", 2);
    std::string outside = WriteFile("far.ini", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip +
                                                "\nFrame000=2147483600, 0\n");
    CxSuperSprite s;
    EXPECT_EQ(s.CxSuperBase::Load(CxString(outside.c_str())), ERR_FTYPE);
    EXPECT_TRUE(Reported("Bad Frame000 (2147483600, 0) in State000 of " + outside));

    // The bound itself fits, and a frame that carries no position is not read for one.
    std::string edge = WriteFile("edge.ini", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + strip +
                                                  "\nFrame000=1073741823, -1073741823, 1\nFrame001=2147483600, 0\n");
    zyltest::ClearErrors();
    CxSuperSprite t;
    ASSERT_EQ(t.CxSuperBase::Load(CxString(edge.c_str())), ERR_NONE);
    EXPECT_TRUE(zyltest::Errors().empty());
    EXPECT_EQ(t.GetAnimation(0)->GetPath(0)->lStartX, 1073741823);
    EXPECT_EQ(t.GetAnimation(0)->GetPath(0)->lStartFrame, 1);
    EXPECT_EQ(t.GetAnimation(0)->GetPath(1)->lStartX, -1);
    t.StartAnimation(CxSuperBase::CURRENT_STATE, 0);
    CxRect r;
    t.GetRect(r);
    EXPECT_EQ(r.left, 1073741823);
    EXPECT_EQ(r.Width(), 8);
}

TEST_F(SuperTest, StatesThatNameNoLoadableFileHaveNoFrameSource)
{
    const struct {
        const char* what;
        std::string text;
        bool quiet;         // nothing reported at all
    } cases[] = {
        // Found by mutating a valid file (47 bytes): frames, but no FileName.
        {"no FileName", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\n", true},
        {"an empty FileName", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=\n", true},
        {"a name that does not load", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + Dir() +
                                          "\\absent.pcx\n", false},
    };
    for (const auto& c : cases) {
        zyltest::AssertWatch watch;
        std::string file = WriteFile("nofile.ini", c.text);
        CxSuperSprite s;
        EXPECT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE) << c.what;
        ASSERT_EQ(s.GetNumStates(), 1) << c.what;
        CSpriteInfo* st = s.GetStateInfo(0);
        ASSERT_NE(st, nullptr) << c.what;
        EXPECT_EQ(st->GetFrameSource(), nullptr) << c.what;
        EXPECT_GE(st->GetNumFrames(), 1) << c.what;
        EXPECT_EQ(s.GetAnimation(0)->GetNumPaths(), st->GetNumFrames()) << c.what;
        EXPECT_EQ(s.GetImage(), nullptr) << c.what;
        s.StartAnimation(CxSuperBase::CURRENT_STATE, 0);
        EXPECT_TRUE(s.IsAnimationRunning()) << c.what;
        EXPECT_EQ(watch.Count(), 0) << c.what;
        if (c.quiet) {
            EXPECT_TRUE(zyltest::Errors().empty()) << c.what << ": " << zyltest::Errors().front().text;
        }
    }
}

TEST_F(SuperTest, AFailedReloadLeavesNoStaleStates)
{
    std::string strip = WriteStrip("reload.pcx", 1);
    std::string good = WriteFile("reload.ini", "[ZylSprite]\nNumStates=2\n[State000]\nNumFrames=1\nFileName=" + strip +
                                                   "\n[State001]\nNumFrames=1\nFileName=" + strip + "\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(good.c_str())), ERR_NONE);
    ASSERT_EQ(s.GetNumStates(), 2);
    std::string missing = Dir() + "\\gone.ini";
    s.CxSuperBase::Load(CxString(missing.c_str()));
    EXPECT_EQ(s.GetNumStates(), 0);
    EXPECT_EQ(s.GetImage(), nullptr);
    s.SetState(1);
    EXPECT_EQ(s.GetImage(), nullptr);
    EXPECT_NE(s.GetAnimation(-1), nullptr);     // back on its own animation

    // The error the failed load left does not pass for a failed allocation of the next load,
    // nor for one of a copy into the object.
    zyltest::ClearErrors();
    s.CxSuperBase::Load(CxString(good.c_str()));
    EXPECT_FALSE(Reported("Could not allocate the CSpriteInfo states"));
    EXPECT_EQ(s.GetNumStates(), 2);
    EXPECT_NE(s.GetImage(), nullptr);
    CxSuperSprite failed;
    failed.CxSuperBase::Load(CxString(missing.c_str()));
    ASSERT_NE(failed.GetErrorCode(), ERR_NONE);
    s.CopyTo(&failed);
    EXPECT_EQ(failed.GetNumStates(), 2);
    ASSERT_NE(failed.GetStateInfo(1), nullptr);
    EXPECT_TRUE(failed.GetStateInfo(1)->IsShared());
}

TEST_F(SuperTest, VideoStatesKeepTheHandleAndShowNoImage)
{
    std::string video = WriteFile("intro.smk", zyltest::VideoBytes(3));
    std::string upper = WriteFile("INTRO2.SMK", zyltest::VideoBytes(2));
    std::string strip = WriteStrip("vid.pcx", 1);
    std::string file = WriteFile("video.ini",
                                 "[ZylSprite]\nNumStates=3\n"
                                 "[State000]\nNumFrames=3\nFileName=" + video + "\n"
                                 "[State001]\nNumFrames=2\nFileName=" + upper + "\n"
                                 "[State002]\nNumFrames=1\nFileName=" + strip + "\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
    for (long i = 0; i < 2; ++i) {
        CSpriteInfo* st = s.GetStateInfo(i);
        ASSERT_NE(st, nullptr);
        EXPECT_TRUE(st->IsVideo()) << i;
        EXPECT_EQ(st->GetImage(), nullptr) << i;
        Smack* v = static_cast<Smack*>(st->GetVideo());
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->Frames, (unsigned long)(3 - i));
        EXPECT_EQ(v->Width, 32u);
        EXPECT_EQ(v->OpenFlags, 0x200u);
    }
    // A video state is never handed to the sprite as an image.
    s.SetState(0);
    EXPECT_EQ(s.GetImage(), nullptr);
    s.SetState(2);
    EXPECT_NE(s.GetImage(), nullptr);

    // Copies share the handles; deleting the copy closes none of them.
    {
        CxSuperSprite copy;
        ASSERT_EQ(s.CopyTo(&copy), ERR_NONE);
        EXPECT_EQ(copy.GetNumStates(), 3);
        EXPECT_TRUE(copy.GetStateInfo(0)->IsShared());
        EXPECT_EQ(copy.GetStateInfo(0)->GetVideo(), s.GetStateInfo(0)->GetVideo());
        EXPECT_EQ(copy.GetAnimation(0)->GetDisplayObject(), &copy);
        EXPECT_EQ(copy.GetState(), 2);
    }
    Smack* v = static_cast<Smack*>(s.GetStateInfo(0)->GetVideo());
    EXPECT_EQ(v->Frames, 3u);
    EXPECT_EQ(v->Height, 16u);
}

TEST_F(SuperTest, ChainingAllStatesOnce)
{
    std::string strip = WriteStrip("chain.pcx", 3);
    std::string file = WriteFile("chain.ini", "[ZylSprite]\nNumStates=2\n[State000]\nNumFrames=3\nFileName=" + strip +
                                                  "\nXYPerFrame=1\nFrame000=0, 0\nFrame001=10, 5\nFrame002=20, 15\n"
                                                  "[State001]\nNumFrames=1\nFileName=" + strip + "\nFrame000=4, 4\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
    {
        // A state of one frame, as a file may hold, is left as it is.
        zyltest::AssertWatch watch;
        EXPECT_EQ(s.ChainPaths(-1), ERR_NONE);
        EXPECT_EQ(watch.Count(), 0);
    }
    ASSERT_EQ(s.GetAnimation(1)->GetNumPaths(), 1);
    EXPECT_EQ(s.GetAnimation(1)->GetPath(0)->lTargetX, -1);
    CxAnimation* a = s.GetAnimation(0);
    ASSERT_EQ(a->GetNumPaths(), 2);
    EXPECT_EQ(a->GetPath(0)->lTargetX, 10);
    EXPECT_EQ(a->GetPath(0)->lTargetY, 5);
    EXPECT_EQ(a->GetPath(1)->lTargetX, 20);
    EXPECT_EQ(a->GetPath(1)->lTargetY, 15);
    EXPECT_EQ(s.ChainPaths(-1), ERR_INVARG);
    EXPECT_EQ(a->GetNumPaths(), 2);
}

TEST_F(SuperTest, SpriteListLoadsEachFileFromTheListsFolder)
{
    std::string sub = Dir() + "\\data\\sprites";
    CreateDirectoryA((Dir() + "\\data").c_str(), nullptr);
    CreateDirectoryA(sub.c_str(), nullptr);
    std::string strip = WriteStrip("hero.pcx", 1);
    zyltest::WriteFile(sub + "\\hero.ini", "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=1\nFileName=" + strip + "\n");
    zyltest::WriteFile(sub + "\\list.ini", "[SpriteList]\nNumFiles=3\nFile000=hero.ini\nFile001=nothere.ini\nFile002=" +
                                               std::string(140, 'n') + "\n");
    CxLinkedList<CxSuperSprite*>* list = ZylLoadSpriteList(CxString((sub + "\\list.ini").c_str()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);     // the missing file is kept, the name too long is refused
    CxSuperSprite* hero = list->GetData(0);
    EXPECT_EQ(std::string((const char*)hero->GetFileName()), sub + "\\hero.ini");
    EXPECT_EQ(hero->GetNumStates(), 1);
    EXPECT_EQ(list->GetData(1)->GetNumStates(), 0);
    while (!list->IsEmpty())
        delete list->RemoveHead();
    delete list;

    CxLinkedList<CxSuperSprite*>* empty = ZylLoadSpriteList(CxString((Dir() + "\\nolist.ini").c_str()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetCount(), 0);
    delete empty;

    // More files than the keys can name: refused whole, with an error.
    zyltest::ClearErrors();
    zyltest::WriteFile(sub + "\\huge.ini", "[SpriteList]\nNumFiles=1001\nFile000=hero.ini\n");
    CxLinkedList<CxSuperSprite*>* huge = ZylLoadSpriteList(CxString((sub + "\\huge.ini").c_str()));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetCount(), 0);
    EXPECT_FALSE(zyltest::Errors().empty());
    delete huge;
}

TEST_F(SuperTest, AnimationOperationsGoToTheCurrentStateOrTheOwnAnimation)
{
    CxSuperSprite bare;
    CxAnimPath p = {0, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1};
    bare.GetAnimation(-1)->AddPaths(&p, 1);
    EXPECT_EQ(bare.GetAnimation(-1)->GetDisplayObject(), &bare);
    bare.StartAnimation(CxSuperBase::CURRENT_STATE, 0);
    EXPECT_TRUE(bare.IsAnimationRunning());
    EXPECT_EQ(bare.GetPos(), CxPoint(7, 8));
    bare.PauseAnimation();
    EXPECT_TRUE(bare.IsAnimationPaused());
    bare.ResumeAnimation();
    EXPECT_FALSE(bare.IsAnimationPaused());
    bare.StopAnimation();
    EXPECT_FALSE(bare.IsAnimationRunning());

    std::string strip = WriteStrip("ops.pcx", 2);
    std::string file = WriteFile("ops.ini", "[ZylSprite]\nNumStates=2\n[State000]\nNumFrames=2\nFileName=" + strip +
                                                "\nXYPerFrame=1\nFrame000=5, 6, 1\nFrame001=15, 16, 0\n"
                                                "[State001]\nNumFrames=1\nFileName=" + strip + "\n");
    CxSuperSprite s;
    s.SetLoopCount(3);
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
    EXPECT_EQ(s.GetAnimation(0)->GetLoopCount(), 3);     // handed on when the state is selected
    s.SetPath(1);
    EXPECT_EQ(s.GetAnimation(0)->GetCurPath(), 1);
    EXPECT_EQ(s.GetPos(), CxPoint(15, 16));
    EXPECT_EQ(s.GetFrame(), 0);
    s.StartAnimation(1, 0);
    EXPECT_EQ(s.GetState(), 1);
    EXPECT_TRUE(s.IsAnimationRunning());
    EXPECT_FALSE(s.GetAnimation(0)->IsRunning());
    s.SetState(0);                                       // selecting a state stops the current one
    EXPECT_FALSE(s.GetAnimation(1)->IsRunning());
    EXPECT_FALSE(s.IsVisible());
    s.RemoveAllStates();                                 // slots stay, the picture goes with them
    EXPECT_EQ(s.GetNumStates(), 2);
    EXPECT_EQ(s.GetStateInfo(0), nullptr);
    EXPECT_EQ(s.GetImage(), nullptr);
    EXPECT_FALSE(s.IsAnimationRunning());
}

TEST_F(SuperTest, WhatAStateOrASlotOwnedIsDeletedWhenReplaced)
{
    std::string strip = WriteStrip("own.pcx", 2);
    std::string file = WriteFile("own.ini", "[ZylSprite]\nNumStates=2\n[State000]\nNumFrames=2\nFileName=" + strip +
                                                "\n[State001]\nNumFrames=1\nFileName=" + strip + "\n");
    CxSuperSprite s;
    ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);

    // A state assigned over one that owns an image deletes that image and takes the other's.
    {
        CSpriteInfo own;
        CxBitmap* image = ZYL_NEW CxBitmap(8, 6, 8);
        own.SetImage(image);
        own = *s.GetStateInfo(0);
        own.SetShared(TRUE);
        EXPECT_FALSE(CxObject::IsValidObjectEx(image));
        EXPECT_EQ(own.GetImage(), s.GetStateInfo(0)->GetImage());
        EXPECT_EQ(own.GetAnimation()->GetNumPaths(), 2);
    }
    EXPECT_TRUE(CxObject::IsValidObjectEx(s.GetStateInfo(0)->GetImage()));

    // A slot given the state it holds keeps it.
    CSpriteInfo* first = s.GetStateInfo(0);
    CxBitmap* firstImage = first->GetImage();
    ASSERT_EQ(s.SetStateInfo(0, first), ERR_NONE);
    EXPECT_EQ(s.GetStateInfo(0), first);
    EXPECT_TRUE(CxObject::IsValidObjectEx(firstImage));

    // A new state array deletes the states the slots held, and the picture leaves the sprite.
    CxBitmap* held = s.GetStateInfo(1)->GetImage();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(s.AllocStates(3), ERR_NONE);
    EXPECT_EQ(s.GetNumStates(), 3);
    for (long i = 0; i < 3; ++i)
        EXPECT_EQ(s.GetStateInfo(i), nullptr) << i;
    EXPECT_FALSE(CxObject::IsValidObjectEx(held));
    EXPECT_EQ(s.GetImage(), nullptr);
}

// ------------------------------------------------------------------------------------------
// Loads under failing allocations

namespace {

// What a loaded sprite holds, as text: its states with their counts, file names, frame
// sources, shared flags and paths, and the picture the sprite shows.
std::string Describe(CxSuperSprite& s)
{
    std::ostringstream out;
    out << "file " << s.CxSuperBase::GetFileName().Text() << ", " << s.GetNumStates() << " states, current "
        << s.GetState() << "\n";
    for (long i = 0; i < s.GetNumStates(); ++i) {
        CSpriteInfo* st = s.GetStateInfo(i);
        if (!st) {
            out << i << ": none\n";
            continue;
        }
        CxAnimation* a = st->GetAnimation();
        out << i << ": " << st->GetNumFrames() << " frames, " << st->GetNumUniqueFrames() << " unique, file "
            << st->GetFileName().Text() << (st->IsVideo() ? ", video" : "")
            << (st->GetFrameSource() ? ", source" : ", no source") << (st->IsShared() ? ", shared" : "")
            << (a->GetDisplayObject() == &s ? "" : ", unbound") << "\n";
        for (long j = 0; j < a->GetNumPaths(); ++j) {
            const CxAnimPath* p = a->GetPath(j);
            out << "  " << p->lFlags << " " << p->lStartX << " " << p->lStartY << " " << p->lTargetX << " "
                << p->lTargetY << " " << p->lSpeed << " " << p->lFrameRate << " " << p->lDuration << " "
                << p->lRepeats << " " << p->lStartFrame << " " << p->lEndFrame << "\n";
        }
    }
    out << "picture " << (s.GetImage() ? "yes" : "no") << " " << s.GetWidth() << " x " << s.GetHeight() << "\n";
    return out.str();
}

// What a loaded sprite holds that does not agree with itself: a state whose paths are not
// one per frame, or whose animation plays on another object. Empty when all is well.
std::string Inconsistency(CxSuperSprite& s)
{
    std::ostringstream out;
    for (long i = 0; i < s.GetNumStates(); ++i) {
        CSpriteInfo* st = s.GetStateInfo(i);
        if (!st)
            continue;
        CxAnimation* a = st->GetAnimation();
        if (a->GetNumPaths() != st->GetNumFrames())
            out << "state " << i << ": " << a->GetNumPaths() << " paths for " << st->GetNumFrames() << " frames; ";
        if (a->GetNumPaths() > 0 && a->GetDisplayObject() != &s)
            out << "state " << i << ": its animation plays on another object; ";
    }
    return out.str();
}

// The reports of one load, kept without allocating: the allocation that fails may be any.
struct Report {
    ERROR_CODE code;
    char text[200];
};
Report s_aReports[16];
int s_nReports = 0;

void KeepReport(ERROR_CODE code, const char* text)
{
    if (s_nReports < (int)(sizeof(s_aReports) / sizeof(s_aReports[0]))) {
        s_aReports[s_nReports].code = code;
        std::snprintf(s_aReports[s_nReports].text, sizeof(s_aReports[0].text), "%s", text ? text : "");
    }
    ++s_nReports;
}

std::string ReportList()
{
    std::string out;
    for (int i = 0; i < s_nReports && i < (int)(sizeof(s_aReports) / sizeof(s_aReports[0])); ++i)
        out += std::to_string(s_aReports[i].code) + " " + s_aReports[i].text + "\n";
    if (s_nReports > (int)(sizeof(s_aReports) / sizeof(s_aReports[0])))
        out += "...\n";
    return out;
}

// One load of a description file as a fresh sprite sees it, allocation k failing (its retry
// after the cache's purge included; a k beyond the load's allocations fails none).
struct LoadResult {
    ERROR_CODE code = ERR_NONE;
    bool reached = false;
    std::string states;
    std::string errors;
    std::string inconsistency;
};

LoadResult LoadFailing(const CxString& file, long k)
{
    LoadResult r;
    CxSuperSprite s;
    ZYLERRORHANDLER handler = CxError::GetErrorHandler();
    s_nReports = 0;
    CxError::InstallErrorHandler(KeepReport);
    {
        testalloc::FailNth fail(k);
        r.code = s.CxSuperBase::Load(file);
        r.reached = fail.Reached();
    }
    CxError::InstallErrorHandler(handler);
    r.states = Describe(s);
    r.errors = ReportList();
    r.inconsistency = Inconsistency(s);
    return r;
}

// How many tracked allocations one load of the file makes.
long AllocationsOfALoad(const CxString& file)
{
    const long plenty = 1L << 30;
    CxSuperSprite s;
    ZYLERRORHANDLER handler = CxError::GetErrorHandler();
    CxError::InstallErrorHandler(KeepReport);
    long n;
    {
        testalloc::FailNth none(plenty);
        s.CxSuperBase::Load(file);
        n = plenty - testalloc::SkipCount();
    }
    CxError::InstallErrorHandler(handler);
    return n;
}

// What is wrong with a load under a failing allocation, judged against the load without one
// (the reference): a load that says it succeeded holds states that agree with themselves,
// and when nothing beyond the reference's own reports was reported it holds exactly what
// the reference holds; a load that failed has said why; a file the reference refuses is
// never taken without a report. Empty when all is well.
std::string Judge(const LoadResult& reference, const LoadResult& r)
{
    if (!r.reached)
        return r.code == reference.code && r.states == reference.states ? "" : "a load that no failure reached differs";
    if (r.code != ERR_NONE)
        return r.errors.empty() ? "failed (" + std::to_string(r.code) + ") without a report" : "";
    // (A load under a failure that was reported may get past what refused the file, such as
    // a picture whose frames the sprite cannot take: the picture was never loaded.)
    if (reference.code != ERR_NONE)
        return r.errors.empty() ? "quietly took a file that is refused without the failure" : "";
    if (!r.inconsistency.empty())
        return "succeeded with " + r.inconsistency;
    if (r.errors == reference.errors && r.states != reference.states)
        return "succeeded quietly with other states:\n" + r.states + "instead of\n" + reference.states;
    return "";
}

// A description mutated as a damaged or hand-edited file would be: numbers changed, lines
// lost, doubled or swapped, characters dropped or added.
std::string Mutate(std::string text, std::mt19937& rng)
{
    static const char* const numbers[] = {"0", "1", "2", "3", "-1", "5", "19", "20", "21", "999", "1000", "1001",
                                          "4999", "32767", "32768", "-2147483648", "2147483647", "99999999999"};
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    const int edits = 1 + (int)(rng() % 3);
    for (int e = 0; e < edits && !lines.empty(); ++e) {
        std::string& line = lines[rng() % lines.size()];
        switch (rng() % 7) {
        case 0: {   // a number changed
            size_t at = line.find_first_of("-0123456789");
            if (at != std::string::npos) {
                size_t end = line.find_first_not_of("-0123456789", at);
                line.replace(at, end == std::string::npos ? std::string::npos : end - at,
                             numbers[rng() % (sizeof(numbers) / sizeof(numbers[0]))]);
            }
            break;
        }
        case 1:     // a line lost
            lines.erase(lines.begin() + (long)(rng() % lines.size()));
            break;
        case 2:     // a line doubled
            lines.insert(lines.begin() + (long)(rng() % lines.size()), line);
            break;
        case 3:     // two lines swapped
            std::swap(line, lines[rng() % lines.size()]);
            break;
        case 4:     // a character dropped
            if (!line.empty())
                line.erase(rng() % line.size(), 1);
            break;
        case 5:     // a character added
            line.insert(line.empty() ? 0 : rng() % line.size(), 1, " ,=[]0-9x\\"[rng() % 11]);
            break;
        default:    // a frame key added
            lines.insert(lines.begin() + (long)(rng() % lines.size()),
                         "Frame00" + std::to_string(rng() % 10) + "=" + std::to_string(rng() % 50) + ", " +
                             std::to_string(rng() % 50));
            break;
        }
    }
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The descriptions the failure tests start from: several states, positions on every frame
// or on the first, an empty state, shared strip indexes and a file that does not load.
std::vector<std::string> Descriptions()
{
    const std::string strip = WriteStrip("failing.pcx", 4);
    return {
        "[ZylSprite]\nNumStates=3\n"
        "[State000]\nNumFrames=3\nNumUniqueFrames=4\nFileName=" + strip +
            "\nXYPerFrame=0\nFrame000=10, 20, 2\nFrame001=30, 40\n"
        "[State001]\nNumFrames=0\n"
        "[State002]\nNumFrames=4\nFileName=" + strip +
            "\nXYPerFrame=1\nFrame000=1, 2, 0\nFrame001=3, 4\nFrame002=5, 6, 3\nFrame003=7, 8, 1\n",
        "[ZylSprite]\nNumStates=2\n"
        "[State000]\nNumFrames=2\nFileName=" + strip + "\n"
        "[State001]\nNumFrames=5\nNumUniqueFrames=1\nFileName=" + Dir() + "\\absent.pcx\nXYPerFrame=1\n"
            "Frame000=0, 0\nFrame001=1, 1\nFrame002=2, 2\nFrame003=3, 3\nFrame004=4, 4\n",
    };
}

} // namespace

TEST_F(SuperTest, EachAllocationOfADescriptionLoadFailingIsReportedOrHarmless)
{
    // Every allocation of the load fails in turn: the load either says so, or holds what the
    // file gives. A path record left out once came back as a success with a state of fewer
    // paths than frames.
    const std::vector<std::string> texts = Descriptions();
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE("description " + std::to_string(t));
        const std::string path = WriteFile("failing.ini", texts[t]);
        const CxString file(path.c_str());
        const LoadResult reference = LoadFailing(file, 1L << 30);
        ASSERT_EQ(reference.code, ERR_NONE) << reference.errors;
        const long n = AllocationsOfALoad(file);
        ASSERT_GT(n, 20);
        long failed = 0;
        for (long k = 0; k <= n; ++k) {
            const LoadResult r = LoadFailing(file, k);
            failed += r.code != ERR_NONE ? 1 : 0;
            EXPECT_EQ(Judge(reference, r), "") << "allocation " << k << " of " << n << "\n" << r.errors;
        }
        EXPECT_GT(failed, 0);
    }
}

TEST_F(SuperTest, MutatedDescriptionsLoadedWithOneFailingAllocationAreReportedOrHarmless)
{
    // Damaged files, each loaded with one allocation failing: what a load says and what it
    // holds agree. A seeded run of a few hundred files here; ZYL_SUPER_MUTATIONS asks for
    // more (a search over 100 000 files takes a few minutes).
    long runs = 300;
    if (const char* more = std::getenv("ZYL_SUPER_MUTATIONS"))
        runs = std::strtol(more, nullptr, 10);
    const std::vector<std::string> texts = Descriptions();
    std::mt19937 rng(20261217);
    const std::string path = Dir() + "\\mutated.ini";
    const CxString file(path.c_str());
    long faults = 0;
    for (long run = 0; run < runs && faults < 5; ++run) {
        const std::string text = Mutate(texts[rng() % texts.size()], rng);
        zyltest::WriteFile(path, text);
        const LoadResult reference = LoadFailing(file, 1L << 30);
        const long n = AllocationsOfALoad(file);
        const long k = (long)(rng() % (unsigned long)(n + 1));
        const LoadResult r = LoadFailing(file, k);
        const std::string fault = Judge(reference, r);
        if (!fault.empty()) {
            ++faults;
            ADD_FAILURE() << "run " << run << ", allocation " << k << " of " << n << ": " << fault << "\nfile:\n"
                          << text << "errors:\n" << r.errors << "without the failure (" << reference.code
                          << "):\n" << reference.errors;
        }
    }
}
