// The program's application class: its description record, the gun-port probe, the
// activity factory, and a whole start-up with the frame-rate text, the per-frame gun poll
// and the frame information on a controllable clock.
#include "activity.h"
#include "calroom.h"
#include "cxdisobj.h"
#include "quibrel.h"
#include "zylmsgbox.h"
#include "cxscriptport.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

BYTE Gun(long code) { return (BYTE)((code << 4) | 0x0F); }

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
    const CxAppDescription& d = QuibrelApp::s_cDescription;
    EXPECT_STREQ("[F1]Reset / [1][2][3][4]Shape / [+][-]Number / [Arrows]Spacing / [F4]FlashMode / "
                 "[F5]Statistics / [F9]Frame Info",
                 d.pszTitle);
    EXPECT_STREQ("quibrel.ini", d.pszIniFile);
    const long words[] = {d.nLeft, d.nTop, d.nWidth, d.nHeight, d.nBpp, (long)d.lFlags, d.nReserved1, d.nReserved2};
    const long expected[] = {0, 0, 640, 480, 8, 0x40, 0, 0};
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i)
        EXPECT_EQ(expected[i], words[i]) << "word " << i;
    EXPECT_EQ(nullptr, d.pszVault);

    // Activity 0 is the calibration room; no other number has one.
    QuibrelApp* app = new QuibrelApp(d);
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
    void SetUp() override
    {
        zyltest::RemoveFile(IniPath());
        m_pOldBox = ZylSetMessageBoxFunc(AnswerContinue);
        m_cPort.SetValue(0x207, Gun(14));
        ZylPortSetDevice(&m_cPort);
        m_pOldTicks = CxTimer::GetTickSource();
        CxTimer::SetTickSource(Clock);
        app = new QuibrelApp(QuibrelApp::s_cDescription);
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
    room->OnKeyDown(265, 1);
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
    room->OnKeyDown(265, 1);   // off again: hidden from the next frame
    app->Update(1);
    EXPECT_FALSE(g_pFpsText->IsVisible());
    EXPECT_EQ("00001 FPS", FpsText());
}

} // namespace
