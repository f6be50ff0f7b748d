// The program's application class: what its description makes of the program, the
// gun-port probe, the activity factory, and a whole start-up with the frame-rate text, the
// per-frame gun poll and the frame information on a controllable clock; with the
// program's pictures, clicks on the labels and the room under failing allocations.
#include "activity.h"
#include "calroom.h"
#include "cxcursor.h"
#include "cxdibscr.h"
#include "cxdisobj.h"
#include "cxscriptport.h"
#include "failalloc.h"
#include "quibrel.h"
#include "cxdialog.h"
#include "zylmsgbox.h"
#include "zyltest.h"
#include "zylkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

unsigned long s_lNow = 5000;
unsigned long Clock() { return s_lNow; }

long AnswerContinue(const char*, const char*, const char*, const char*) { return 0; }

std::string IniPath()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n) + "\\quibrel.ini";
}

TEST(QuibrelApplication, DescriptionAndActivities)
{
    // What the description makes of the program: the window's title is the players' key
    // help; a framed window at (0, 0) with a 640 x 480 client area on an 8-bit GDI screen
    // with the system's cursor; the settings come from "quibrel.ini"; there is no vault.
    zyltest::WriteFile(IniPath(), "[Startup]\r\nInstallPath=c:\\games\\quibrel\r\n");
    ZYLMESSAGEBOXFUNC oldBox = ZylSetMessageBoxFunc(AnswerContinue);
    QuibrelApp* app = new QuibrelApp(QuibrelApp::s_cDescription);
    ASSERT_EQ(ERR_NONE, app->PreInit());
    HWND window = app->GetHWnd();
    ASSERT_NE(nullptr, window);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("[F1]Reset / [1][2][3][4]Shape / [+][-]Number / [Arrows]Spacing / [F4]FlashMode / "
                 "[F5]Statistics / [F9]Frame Info",
                 title);
    RECT client = {}, outer = {};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    EXPECT_EQ(640, client.right - client.left);
    EXPECT_EQ(480, client.bottom - client.top);
    EXPECT_EQ(0, outer.left);
    EXPECT_EQ(0, outer.top);
    EXPECT_EQ((LONG)WS_CAPTION, GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) << "framed";
    EXPECT_NE(nullptr, dynamic_cast<CxDibScreen*>(app->GetScreen()));
    ASSERT_NE(nullptr, CxDisplayObject::GetScreenSurface());
    EXPECT_EQ(8, CxDisplayObject::GetScreenSurface()->GetBpp());
    EXPECT_TRUE(CxCursor::IsWindowsCursor());
    EXPECT_STREQ("C:\\GAMES\\QUIBREL\\", (const char*)app->GetInstallPath());
    EXPECT_EQ(nullptr, app->GetVault());
    app->ShutDown();
    app->PostShutDown();
    delete app;
    ZylSetMessageBoxFunc(oldBox);
    zyltest::RemoveFile(IniPath());
    zyltest::ClearErrors();
    CxError::ClearErrorCount();

    // Activity 0 is the calibration room; no other number has one.
    app = new QuibrelApp(QuibrelApp::s_cDescription);
    ActivityBase* room = app->CreateActivity(0);
    EXPECT_NE(nullptr, dynamic_cast<CalRoom*>(room));
    delete room;
    for (long id = 1; id < 60; ++id)
        EXPECT_EQ(nullptr, app->CreateActivity(id)) << id;
    delete app;
}

TEST(QuibrelApplication, ProbeTakesTheFirstPortAnsweringThirteenOrFourteen)
{
    struct Answer {
        unsigned short port;
        BYTE value;
    };
    struct Case {
        std::vector<Answer> answers;   // the other ports read as empty slots
        unsigned short found;
    };
    const Case cases[] = {
        {{{0x207, 0xE0}, {0x208, 0xE0}}, 0x207},   // the first that fits; 0x208 is never read
        {{{0x200, 0xD3}}, 0x200},
        {{{0x20F, 0xEF}}, 0x20F},
        {{{0x203, 0x7F}, {0x205, 0xC0}, {0x206, 0x0E}}, 0x20F},   // upper nibbles 7, 12, 0
        {{}, 0x20F},
    };
    for (const Case& c : cases) {
        CxScriptedPort port;
        for (const Answer& a : c.answers)
            port.SetValue(a.port, a.value);
        ZylPortSetDevice(&port);
        QuibrelApp::ProbeGunPort();
        ZylPortSetDevice(nullptr);
        EXPECT_EQ(c.found, g_nGunPort) << std::hex << c.found;
        for (unsigned short p = ZYL_GUNPORT_FIRST; p <= ZYL_GUNPORT_LAST; ++p)
            EXPECT_EQ(p <= c.found ? 1 : 0, port.GetReadCount(p)) << std::hex << p;
    }
    g_nGunPort = ZYL_GUNPORT_FIRST;
}

// A whole start-up without the pictures (their errors are answered at once).
class QuibrelLife : public ::testing::Test {
protected:
    // The program's INI file for the start-up; none when empty.
    virtual std::string Settings() const { return ""; }
    virtual QuibrelApp* MakeApp() { return new QuibrelApp(QuibrelApp::s_cDescription); }

    void SetUp() override
    {
        zyltest::RemoveFile(IniPath());
        if (!Settings().empty())
            zyltest::WriteFile(IniPath(), Settings());
        m_pOldBox = ZylSetMessageBoxFunc(AnswerContinue);
        m_cPort.SetValue(0x207, ZylGunAnswer(14));
        ZylPortSetDevice(&m_cPort);
        m_pOldTicks = CxTimer::GetTickSource();
        CxTimer::SetTickSource(Clock);
        app = MakeApp();
        ASSERT_EQ(ERR_NONE, app->PreInit());
        app->Initialize();
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        zyltest::ClearErrors();
    }
    void TearDown() override
    {
        app->ShutDown();
        EXPECT_EQ(nullptr, g_pFpsText);
        app->PostShutDown();
        delete app;
        g_bFrameInfo = 0;
        g_nGunPort = ZYL_GUNPORT_FIRST;
        g_nLastGunCode = 0;
        CxTimer::SetTickSource(m_pOldTicks);
        ZylPortSetDevice(nullptr);
        ZylSetMessageBoxFunc(m_pOldBox);
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        zyltest::RemoveFile(IniPath());
        zyltest::ClearErrors();
        CxError::ClearErrorCount();
    }
    std::string FpsText() const { return g_pFpsText ? std::string((const char*)g_pFpsText->GetText()) : "<none>"; }
    bool WholeScreenDirty() const
    {
        CxLinkedList<CxRect>& dirty = CxDisplayObject::GetDirtyList();
        for (CxListNode<CxRect>* n = dirty.GetHead(); n; n = n->GetNext()) {
            const CxRect& r = *n->GetDataPtr();
            if (r.left <= 0 && r.top <= 0 && r.right >= 639 && r.bottom >= 479)
                return true;
        }
        return false;
    }

    QuibrelApp* app = nullptr;
    CxScriptedPort m_cPort;
    ZYLTICKSOURCE m_pOldTicks = nullptr;
    ZYLMESSAGEBOXFUNC m_pOldBox = nullptr;
};

TEST_F(QuibrelLife, StartUpPollAndFrameInformation)
{
    EXPECT_EQ(0x207, g_nGunPort);
    Activity* room = dynamic_cast<CalRoom*>(app->GetCurrentActivity());
    ASSERT_NE(nullptr, room);
    ASSERT_NE(nullptr, g_pFpsText);
    EXPECT_EQ(CxPoint(560, 0), g_pFpsText->GetPos());
    EXPECT_EQ(CxSize(100, 20), g_pFpsText->GetSize());
    EXPECT_EQ(0, g_pFpsText->GetID());
    EXPECT_EQ(0u, g_pFpsText->GetPriority());
    EXPECT_EQ(CxDisplayObject::GetRoot(), g_pFpsText->GetParent());
    EXPECT_EQ("0000", FpsText());
    EXPECT_TRUE(g_pFpsText->IsVisible());

    // Each frame polls the gun for the room unless it is busy; the text hides while frame
    // information is off.
    long reads = m_cPort.GetReadCount(0x207);
    app->Update(1);
    EXPECT_EQ(reads + 2, m_cPort.GetReadCount(0x207));
    EXPECT_EQ(14, g_nLastGunCode);
    EXPECT_FALSE(g_pFpsText->IsVisible());
    room->BeginBusy();
    app->Update(1);
    EXPECT_EQ(reads + 2, m_cPort.GetReadCount(0x207)) << "a busy activity is not polled";
    room->EndBusy();

    // F9: every frame marks the whole screen; the count shows after more than 999 ms.
    room->OnKeyDown(ZYL_KEY_F9, 1);
    ASSERT_EQ(1, g_bFrameInfo);
    app->Update(1);            // the stopwatch starts: frame 1
    EXPECT_TRUE(WholeScreenDirty());
    EXPECT_FALSE(g_pFpsText->IsVisible());
    s_lNow += 500;
    app->Update(1);            // frame 2
    s_lNow += 499;
    app->Update(1);            // 999 ms: not yet; frame 3
    EXPECT_EQ("0000", FpsText());
    EXPECT_FALSE(g_pFpsText->IsVisible());
    s_lNow += 1;
    app->Update(1);            // 1000 ms: three frames counted
    EXPECT_EQ("00003 FPS", FpsText());
    EXPECT_TRUE(g_pFpsText->IsVisible());
    EXPECT_TRUE(WholeScreenDirty());
    s_lNow += 1500;
    app->Update(1);
    EXPECT_EQ("00001 FPS", FpsText());
    room->OnKeyDown(ZYL_KEY_F9, 1);   // off again: hidden from the next frame
    app->Update(1);
    EXPECT_FALSE(g_pFpsText->IsVisible());
    EXPECT_EQ("00001 FPS", FpsText());
}

// A whole start-up with the program's pictures, found through the install path of the
// program's INI file.
class QuibrelRoom : public QuibrelLife {
protected:
    std::string Settings() const override
    {
        return std::string("[Startup]\r\nInstallPath=") + QUIBREL_GAMEPATH + "\r\n";
    }
    void SetUp() override
    {
        QuibrelLife::SetUp();
        room = dynamic_cast<CalRoom*>(app->GetCurrentActivity());
        ASSERT_NE(nullptr, room);
        ASSERT_EQ(9, room->GetNumTargets());
        ASSERT_GT(room->GetTarget(0)->GetWidth(), 100) << "the shapes' pictures";
        ASSERT_EQ(ERR_NONE, room->GetErrorCode());
        app->Update(1);   // everything drawn
    }
    // The room's visible code sprites: its targets on the screen (the shapes stay hidden).
    long ShownTargets() const
    {
        long n = 0;
        for (CxDisplayObject* c = room->GetFirstChild(); c; c = c->GetNextSibling())
            n += dynamic_cast<CodeSprite*>(c) && c->IsVisible() ? 1 : 0;
        return n;
    }
    long Children() const
    {
        long n = 0;
        for (CxDisplayObject* c = room->GetFirstChild(); c; c = c->GetNextSibling())
            ++n;
        return n;
    }
    long ScreenPixel(long x, long y) const { return CxDisplayObject::GetScreenSurface()->GetPixel(x, y) & 0xFF; }

    CalRoom* room = nullptr;
};

TEST_F(QuibrelRoom, ClicksOnTheLabelsReachWhatLiesUnderThem)
{
    // The frame-rate label (0, 0, 100 x 20) stands over target 0, the mouse label (540 to
    // 639) and, with frame information, the frame-rate text (560 to 659) over the room.
    room->OnKeyDown(ZYL_KEY_F9, 1);
    app->Update(1);
    s_lNow += 1000;
    app->Update(1);
    ASSERT_TRUE(g_pFpsText && g_pFpsText->IsVisible());
    room->OnKeyDown(ZYL_KEY_F9, 1);
    const CxPoint overTarget(50, 10), overRoom(600, 10);
    EXPECT_EQ(room->GetTarget(0), CxWindow::FindInputTarget(overTarget));
    EXPECT_EQ(room, CxWindow::FindInputTarget(overRoom));

    // The labels' areas are about to be drawn again (as each frame's new texts do) when
    // the flash is pushed to the screen.
    CxGame::GetFrameRateLabel()->SetText(CxString("00060 FPS"));
    CxGame::GetMouseLabel()->SetText(CxString("50, 10"));
    const long shots = room->GetShots();
    CxWindow::DispatchRButtonDown(0, overTarget);
    EXPECT_EQ(1, room->GetHits(0)) << "the flash shows over the label, and the shot names target 0";
    EXPECT_EQ(0, room->GetMisses());
    CxWindow::DispatchRButtonDown(0, overRoom);
    EXPECT_EQ(shots - 2, room->GetShots()) << "both clicks were shots";

    // After the shots the labels stand over the room again, and are drawn so.
    EXPECT_EQ(CxGame::GetFrameRateLabel(), room->GetNextSibling());
    app->Update(1);
    EXPECT_EQ(255, ScreenPixel(98, 1)) << "the frame-rate label's background";
    EXPECT_EQ(255, ScreenPixel(638, 1)) << "the mouse label's background";
}

TEST_F(QuibrelRoom, AGunShotOpenWhenTheApplicationGoesToTheBackgroundEndsAsAMiss)
{
    // The trigger, then the interface idle: the targets flash and the shot waits for a code.
    const long misses = room->GetMisses(), shots = room->GetShots();
    m_cPort.Queue(0x207, ZylGunAnswer(7), 2);
    m_cPort.SetValue(0x207, ZylGunAnswer(14));
    app->Update(1);
    ASSERT_TRUE(room->IsShotOpen());
    ASSERT_EQ(shots - 1, room->GetShots());

    // The application loses the activation (a DirectDraw screen would be gone until it comes
    // back); the frames go on, and the shot's window ends it as a miss, once.
    app->OnActivateApp(0);
    s_lNow += 70;
    app->Update(1);
    EXPECT_FALSE(room->IsShotOpen());
    EXPECT_EQ(misses + 1, room->GetMisses());
    for (long i = 0; i < room->GetNumTargets(); ++i)
        EXPECT_FALSE(room->GetTarget(i)->IsCodeShown()) << "target " << i;

    app->OnActivateApp(1);
    s_lNow += 300;
    app->Update(1);
    EXPECT_EQ(misses + 1, room->GetMisses());
    EXPECT_EQ(shots - 1, room->GetShots());
    EXPECT_FALSE(room->IsShotOpen());
    EXPECT_EQ(ERR_NONE, room->GetErrorCode());
}

TEST_F(QuibrelRoom, EachAllocationFailingLeavesEveryShownTargetListedAndNothingBehind)
{
    room->Stop();
    // Memory the cache could give back would blur the count of blocks left.
    ZYLPURGEFUNC purge = ZylGetPurgeHandler();
    ZylSetPurgeHandler(nullptr);
    zyltest::Errors().reserve(1024);
    long before = 0, failed = 0;
    long runs = testalloc::EachAllocationFails(
        [&] {
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();
            before = ZylGetUsedBlocks();
            room->ClearError();
            room->Start();
            room->OnKeyDown('+', 1);   // the targets built again: ten
        },
        [&](bool reached, long k) {
            failed += reached ? 1 : 0;
            EXPECT_EQ(room->GetNumLaidOut(), ShownTargets()) << "allocation " << k;
            EXPECT_EQ(room->GetNumLaidOut(), room->GetNumTargets()) << "allocation " << k;
            EXPECT_EQ(room->GetNumLaidOut() + room->GetNumShapes() + room->GetStatTexts().GetCount(), Children())
                << "allocation " << k << ": every object of the room is listed";
            if (!reached) {
                EXPECT_EQ(10, room->GetNumLaidOut());
                EXPECT_EQ(4, room->GetNumShapes());
                EXPECT_EQ(12, room->GetStatTexts().GetCount());
            }
            room->Stop();
            zyltest::ClearErrors();
            CxDisplayObject::ClearDirtyList();
            EXPECT_EQ(before, ZylGetUsedBlocks()) << "allocation " << k << ": blocks left after the room stopped";
        });
    ZylSetPurgeHandler(purge);
    EXPECT_GT(failed, 100);
    EXPECT_EQ(failed, runs);
    room->ClearError();
    room->Start();
}

// Memory short in the running program: one large allocation refused (the system allocator
// refuses it, and the purge sees no free memory) frees the pictures read from the program's
// image files, and the next frame draws the room exactly as before, read again from them.
TEST_F(QuibrelRoom, ARefusedAllocationLeavesEveryPictureOfTheRoomAsItWas)
{
    CxDrawSurface* screen = CxDisplayObject::GetScreenSurface();
    auto pixels = [&] {
        std::vector<BYTE> v;
        screen->Lock();
        const BYTE* bits = static_cast<const BYTE*>(screen->GetBits());
        for (long y = 0; bits && y < 480; ++y)
            v.insert(v.end(), bits + y * screen->GetPitch(), bits + y * screen->GetPitch() + 640);
        screen->UnLock();
        return v;
    };
    // The whole room drawn at once, as after the purge below.
    CxRect whole(0, 0, 639, 479);
    CxDisplayObject::Invalidate(&whole);
    app->Update(1);
    const std::vector<BYTE> before = pixels();
    ASSERT_EQ(before.size(), 640u * 480u);
    {
        testalloc::Shortage shortage(4000000);
        EXPECT_EQ(ZylAlloc(50000000, __FILE__, __LINE__, 0), nullptr);
        EXPECT_EQ(shortage.Refused(), 2) << "one refusal, one retry after the purge";
    }
    EXPECT_FALSE(room->GetImage()->IsCached()) << "the background, as read from back.pcx, was freed";
    EXPECT_TRUE(screen->IsCached());

    CxDisplayObject::Invalidate(&whole);
    app->Update(1);
    const std::vector<BYTE> after = pixels();
    ASSERT_EQ(after.size(), before.size());
    long changed = 0;
    long left = 640, top = 480, right = -1, bottom = -1;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        ++changed;
        const long x = (long)(i % 640), y = (long)(i / 640);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_EQ(changed, 0) << "pixels of the room changed by the purge, within (" << left << ", " << top << ") - ("
                          << right << ", " << bottom << ")";
    EXPECT_TRUE(room->GetImage()->IsCached());
    EXPECT_TRUE(zyltest::Errors().empty()) << zyltest::Errors().front().text;
}

// A room whose counting can fail, as one whose statistics could not be updated: the
// failure is reported while the hit or the miss is counted, and the application's
// fatal-error box comes up in the middle of the shot.
class FailingRoom : public CalRoom {
public:
    bool failCounting = false;
    void OnHit(CodeSprite* target) override
    {
        CalRoom::OnHit(target);
        if (failCounting)
            ReportError(ERR_MEMORY, "Could not update the hit statistics.");
    }
    void OnMiss() override
    {
        CalRoom::OnMiss();
        if (failCounting)
            ReportError(ERR_MEMORY, "Could not update the miss statistics.");
    }
};

// The program with that room, and a look at every frame, also at those a modal box runs.
class FailingApp : public QuibrelApp {
public:
    FailingApp() : QuibrelApp(QuibrelApp::s_cDescription) {}
    ActivityBase* CreateActivity(long id) override { return id == 0 ? ZYL_NEW FailingRoom : nullptr; }
    void Update(unsigned long arg) override
    {
        QuibrelApp::Update(arg);
        if (onFrame) {
            std::function<void()> hook = onFrame;
            hook();
        }
    }
    std::function<void()> onFrame;
};

class QuibrelFailingRoom : public QuibrelRoom {
protected:
    QuibrelApp* MakeApp() override { return ZYL_NEW FailingApp; }
    FailingApp* App() { return static_cast<FailingApp*>(app); }
    FailingRoom* Room() { return static_cast<FailingRoom*>(room); }
    CxRect ScreenRect(CxDisplayObject* o) const
    {
        CxRect r;
        o->GetParent()->GetChildScreenRect(o, r);
        return r;
    }
    // A point of the room on no target and under no label.
    CxPoint Background() const
    {
        for (long y = 40; y < 440; y += 10)
            for (long x = 10; x < 630; x += 10) {
                bool free = true;
                for (long i = 0; i < room->GetNumTargets() && free; ++i) {
                    CxRect r = ScreenRect(room->GetTarget(i));
                    free = x < r.left - 4 || x > r.right + 4 || y < r.top - 4 || y > r.bottom + 4;
                }
                if (free)
                    return CxPoint(x, y);
            }
        return CxPoint(-1, -1);
    }
};

TEST_F(QuibrelFailingRoom, ABoxRaisedWhileAMouseShotIsCountedStandsInFrontOfTheRoom)
{
    // The room stands in front of the labels while a shot's patterns are shown. A box that
    // comes up while the shot's hit or miss is counted must stand in front of the room: at
    // its own centre it is what lies on top, and its Enter answers it. After the shot the
    // room is back in its place under the labels.
    ZYLMESSAGEBOXFUNC replaced = ZylSetMessageBoxFunc(nullptr);   // the library's own box
    CxError::InstallErrorHandler(CxDisplayApp::FatalErrorHandler);
    struct Case {
        const char* what;
        bool fourTargets;
        long target;   // -1: the background, a miss
    };
    const Case cases[] = {
        {"a miss", false, -1},
        {"a hit after the second flash", false, 5},
        {"a hit after one flash", true, 2},
        {"a miss among four targets", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fourTargets)
            room->OnKeyDown(ZYL_KEY_F1, 1);
        app->Update(1);
        CxError::ClearErrorCount();
        room->ClearError();
        const unsigned long restPriority = room->GetPriority();
        ASSERT_EQ(CxGame::GetFrameRateLabel(), room->GetNextSibling());
        CxPoint at = Background();
        if (c.target >= 0) {
            CxRect r = ScreenRect(room->GetTarget(c.target));
            at = CxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        ASSERT_GE(at.x, 0);
        const long misses = room->GetMisses(), hits = c.target >= 0 ? room->GetHits(c.target) : 0;

        std::vector<std::string> seen;   // what stood on top at the box's centre, each time
        long frames = 0;
        App()->onFrame = [&] {
            CxWindow* box = CxWindow::GetActiveWindow();
            if (CxWindow::GetModalDepth() == 0 || !box || box == room)
                return;
            CxRect r = ScreenRect(box);
            CxPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            CxDisplayObject* top = CxDisplayObject::GetRoot()->FindObjectAt(centre, ZYL_TYPE_WINDOW);
            bool inBox = false;
            for (CxDisplayObject* o = top; o; o = o->GetParent())
                inBox = inBox || o == box;
            if (seen.empty() || ++frames == 3) {
                seen.push_back(inBox ? "the box" : top == room ? "the room" : "something else");
                CxWindow::DispatchKeyDown(13, 1);   // Enter: "Continue"
            } else if (frames > 50) {
                if (CxDialog* dialog = dynamic_cast<CxDialog*>(box))
                    dialog->EndModal();   // the keys did not reach it
            }
        };
        Room()->failCounting = true;
        CxWindow::DispatchRButtonDown(0, at);
        Room()->failCounting = false;
        App()->onFrame = nullptr;

        if (c.target >= 0) {
            EXPECT_EQ(hits + 1, room->GetHits(c.target));
            EXPECT_EQ(misses, room->GetMisses());
        } else {
            EXPECT_EQ(misses + 1, room->GetMisses());
        }
        EXPECT_EQ(std::vector<std::string>({"the box"}), seen);
        EXPECT_EQ(0, CxWindow::GetModalDepth());
        EXPECT_EQ(restPriority, room->GetPriority());
        EXPECT_EQ(CxGame::GetFrameRateLabel(), room->GetNextSibling()) << "the labels stand over the room again";
        for (long i = 0; i < room->GetNumTargets(); ++i)
            EXPECT_FALSE(room->GetTarget(i)->IsCodeShown()) << "target " << i;
    }
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    ZylSetMessageBoxFunc(replaced);
    room->ClearError();
}

} // namespace
