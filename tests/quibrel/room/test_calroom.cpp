// The calibration room in one process, without its pictures: every failed load is
// reported and the room goes on without that image; layout numbers, keys, counts and the
// statistics texts.
#include "calroom.h"
#include "cxtext.h"
#include "zyltest.h"
#include "zylkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives each test its own started room, so layout, spacing and counts left by one test never reach
// the next.
class Room : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the room is made, so that the errors a test counts come from this room's
        // own construction and start.
        zyltest::ClearErrors();
        m_pRoom = new CalRoom;
        m_pRoom->Start();
    }
    void TearDown() override
    {
        m_pRoom->Stop();
        delete m_pRoom;
        // This flag is a global that outlives the room; without the reset, a test that stopped
        // between its two F9 presses would hand it on switched on.
        g_bFrameInfo = 0;
    }
    // A null entry becomes a readable placeholder, so a missing text fails the comparison instead
    // of crashing the test.
    std::string Text(long k)
    {
        CxText* t = m_pRoom->GetStatTexts().GetData(k);
        return t ? std::string((const char*)t->GetText()) : std::string("<none>");
    }
    CalRoom* m_pRoom = nullptr;
};

TEST_F(Room, MissingPicturesAreReportedAndTheRoomGoesOn)
{
    // The background (twice: palette and image) and the four shapes could not be read.
    EXPECT_GE(zyltest::Errors().size(), 5u);
    EXPECT_EQ(9, m_pRoom->GetNumLaidOut());
    EXPECT_EQ(9, m_pRoom->GetNumTargets());
    for (long i = 0; i < m_pRoom->GetNumTargets(); ++i) {
        EXPECT_EQ(nullptr, m_pRoom->GetTarget(i)->GetImage());
        EXPECT_EQ(-1, m_pRoom->GetTarget(i)->GetTransparentColor());
    }
    EXPECT_EQ(1000000, m_pRoom->GetShots());
    EXPECT_EQ(3, m_pRoom->GetShape());
}

TEST_F(Room, StatisticsTextsStandSideBySideAndAreReused)
{
    CxLinkedList<CxText*>& texts = m_pRoom->GetStatTexts();
    ASSERT_EQ(11, texts.GetCount());
    // Two wide columns of 75 come first, then one of 35 for each target: text k from 2 on stands
    // at 150 + 35 * (k - 2), so the last, k = 10, is at 430.
    const long xs[] = {0, 75, 150, 185, 220, 255, 290, 325, 360, 395, 430};
    const long ws[] = {75, 75, 35, 35, 35, 35, 35, 35, 35, 35, 35};
    for (long k = 0; k < 11; ++k) {
        CxText* t = texts.GetData(k);
        EXPECT_EQ(xs[k], t->GetPos().x) << k;
        EXPECT_EQ(449, t->GetPos().y) << k;
        EXPECT_EQ(ws[k], t->GetWidth()) << k;
        EXPECT_EQ(50, t->GetHeight()) << k;
        EXPECT_FALSE(t->IsVisible()) << "hidden at start";
    }
    EXPECT_EQ("Misses:0", Text(0));
    EXPECT_EQ("Hits on:", Text(1));
    // Target i has its text at index i + 2, behind the two leading ones; index 10 is thus target
    // 8, with no hits yet.
    EXPECT_EQ("8-0", Text(10));

    m_pRoom->OnKeyDown(ZYL_KEY_F1, 1);   // four targets: five texts inactive and hidden
    ASSERT_EQ(11, texts.GetCount());
    // Four targets use texts 2 to 5. The other five stay in the list, marked by ID 1, which is why
    // the count is still 11.
    for (long k = 2; k < 11; ++k)
        EXPECT_EQ(k < 6 ? 0 : 1, texts.GetData(k)->GetID()) << k;
    m_pRoom->OnKeyDown(ZYL_KEY_F5, 1);   // shows them
    for (long k = 0; k < 11; ++k)
        EXPECT_EQ(k < 6, texts.GetData(k)->IsVisible() ? true : false) << k;

    // Five presses go from four targets back to nine, which needs texts 2 to 10: all exist
    // already, so they are made active again and none is added.
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    ASSERT_EQ(11, texts.GetCount());
    for (long k = 2; k < 11; ++k) {
        EXPECT_EQ(0, texts.GetData(k)->GetID()) << k;
        EXPECT_TRUE(texts.GetData(k)->IsVisible()) << k;
    }
    // Targets 9 to 11 have no text to reuse, so three are added: 2 + 12 = 14.
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    m_pRoom->OnKeyDown('+', 1);
    EXPECT_EQ(12, m_pRoom->GetNumLaidOut());
    EXPECT_EQ(14, texts.GetCount());
    EXPECT_EQ(150 + 35 * 11, texts.GetData(13)->GetPos().x);
}

TEST_F(Room, KeysNumbersShapesSpacingAndCounts)
{
    struct Step {
        long key;
        long n, shape, sx, sy;
    };
    // Each row holds the state after its key, built on the rows before it, so their order matters.
    // The number stops at 12 and at 1, an arrow moves the spacing by 15, and '7' changes nothing.
    const Step steps[] = {
        {'+', 10, 3, 0, 0},  {'+', 11, 3, 0, 0},  {'+', 12, 3, 0, 0},  {'+', 12, 3, 0, 0},
        {'1', 12, 0, 0, 0},  {'4', 12, 3, 0, 0},  {ZYL_KEY_LEFT, 12, 3, -15, 0},
        {ZYL_KEY_UP, 12, 3, -15, 15}, {ZYL_KEY_DOWN, 12, 3, -15, 0}, {ZYL_KEY_RIGHT, 12, 3, 0, 0},
        {ZYL_KEY_F1, 4, 3, 0, 0}, {'-', 3, 3, 0, 0}, {'-', 2, 3, 0, 0}, {'-', 1, 3, 0, 0},
        {'-', 1, 3, 0, 0},   {'7', 1, 3, 0, 0},
    };
    for (const Step& s : steps) {
        m_pRoom->OnKeyDown(s.key, 1);
        EXPECT_EQ(s.n, m_pRoom->GetNumLaidOut()) << s.key;
        EXPECT_EQ(s.shape, m_pRoom->GetShape()) << s.key;
        EXPECT_EQ(s.sx, m_pRoom->GetSpacingX()) << s.key;
        EXPECT_EQ(s.sy, m_pRoom->GetSpacingY()) << s.key;
    }
    m_pRoom->OnKeyDown(ZYL_KEY_F9, 1);   // the application's frame information
    EXPECT_EQ(1, g_bFrameInfo);
    m_pRoom->OnKeyDown(ZYL_KEY_F9, 1);
    EXPECT_EQ(0, g_bFrameInfo);

    // Counts survive layout changes; F1 keeps them.
    m_pRoom->OnKeyDown(ZYL_KEY_F1, 1);
    // The table above ended with one target; target 2 exists here only because F1 has just laid
    // out four.
    m_pRoom->OnHit(m_pRoom->GetTarget(2));
    m_pRoom->OnMiss();
    m_pRoom->OnHit(nullptr);   // not one of the room's: only the texts are refreshed
    EXPECT_EQ(1, m_pRoom->GetHits(2));
    EXPECT_EQ(1, m_pRoom->GetMisses());
    EXPECT_EQ(BLIT_SILHOUETTE, m_pRoom->GetTarget(2)->GetBlitMode());
    EXPECT_EQ(249, m_pRoom->GetTarget(2)->GetBlitParams()->nColor);
    EXPECT_EQ("Misses:1", Text(0));
    EXPECT_EQ("2-1", Text(4));
    // The same layout again still replaces the targets: the count is kept per index by the room,
    // while the silhouette goes with the old sprite.
    m_pRoom->OnKeyDown(ZYL_KEY_F1, 1);
    EXPECT_EQ(1, m_pRoom->GetHits(2));
    EXPECT_EQ(BLIT_COPY, m_pRoom->GetTarget(2)->GetBlitMode()) << "new targets, no silhouette";
    // A restart zeroes the counters and restores the start layout; hidden statistics stay so.
    m_pRoom->Stop();
    // The same room object is started again, which also gives the Stop in TearDown a running room
    // to end.
    m_pRoom->Start();
    EXPECT_EQ(0, m_pRoom->GetHits(2));
    EXPECT_EQ(0, m_pRoom->GetMisses());
    EXPECT_EQ(9, m_pRoom->GetNumLaidOut());
}

} // namespace
