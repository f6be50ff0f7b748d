// The audio library's wave output on a device with a clock of its own and a long period
// (the clocked sink, tests/support/clockedsink.h): the device takes its data in bursts, its
// position standing between them, and the gap count counts what the device itself ran short
// of, as its reader heard it: neither the bursts nor the stands, and every stall of the
// program that starved it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clockedsink.h"
#include "mss32_test.h"
#include "soundfiles.h"

using namespace soundtest;

namespace {

const unsigned long RATE = 22050;            // 8-bit mono: bytes a second
const unsigned long PAGE_FRAMES = 4096;      // what the reader takes at a time

class ClockedOutput : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClockedSink::Configured()) << "the test needs the clocked sound sink";
        ASSERT_TRUE(m_sink.Start(RATE)) << "the sink's reader did not start";
        AIL_startup();
        const PCMWAVEFORMAT f = PcmFormat(1, RATE, 8);
        ASSERT_EQ(0, AIL_waveOutOpen(&m_driver, nullptr, AIL_MAPPER, &f)) << AIL_last_error();
        // A looping tone, for as long as the test runs.
        m_image = MakeWav(RATE, 1, 8, Saw8(RATE));
        m_sample = AIL_allocate_sample_handle(m_driver);
        ASSERT_NE(nullptr, m_sample);
        AIL_init_sample(m_sample);
        ASSERT_EQ(1, AIL_set_sample_file(m_sample, m_image.data(), 0));
        AIL_set_sample_loop_count(m_sample, 0);
        AIL_start_sample(m_sample);
        // The device has filled its buffers and takes its data at its clock's pace.
        ASSERT_TRUE(Within(30000, [&] { return Stats().bPaced != 0; }))
            << "the output never took the device for one with a clock of its own";
    }
    void TearDown() override
    {
        if (m_driver)
            AIL_waveOutClose(m_driver);
        AIL_shutdown();
        m_sink.Stop();
    }
    MSSOUTPUTSTATS Stats()
    {
        MSSOUTPUTSTATS s = {};
        EXPECT_EQ(0, MssGetOutputStats(m_driver, &s));
        return s;
    }
    // Waits until the reader has taken `pages` more pages (the device's own clock, however
    // slowly a busy machine runs this program); false when it stopped taking them.
    bool PlayPages(long pages)
    {
        const long until = ClockedSink::Read().pages + pages;
        long last = -1;
        DWORD since = GetTickCount();
        for (;;) {
            const ClockFigures c = ClockedSink::Read();
            if (c.pages >= until)
                return true;
            if (c.pages != last) {
                last = c.pages;
                since = GetTickCount();
            } else if (GetTickCount() - since > 20000) {
                return false;
            }
            Sleep(20);
        }
    }
    template <class F>
    static bool Within(DWORD ms, F done)
    {
        for (const DWORD t0 = GetTickCount(); !done(); Sleep(5))
            if (GetTickCount() - t0 > ms)
                return false;
        return true;
    }

    ClockedSink m_sink;
    HDIGDRIVER m_driver = nullptr;
    Bytes m_image;
    HSAMPLE m_sample = nullptr;
};

std::string Text(const ClockFigures& c, const MSSOUTPUTSTATS& before, const MSSOUTPUTSTATS& after)
{
    return "the device heard " + std::to_string(c.underruns) + " underruns (" +
           std::to_string(c.shortBytes * 1000 / RATE) + " ms short, " + std::to_string(c.shortPages) +
           " pages short at all, the reader woke late " + std::to_string(c.lateWakes) + " times); " +
           std::to_string(after.nGaps - before.nGaps) + " gaps counted (" +
           std::to_string(after.nGapMs - before.nGapMs) + " ms), " +
           std::to_string(after.nLateLooks - before.nLateLooks) + " late looks, queue " +
           std::to_string(after.nBlocks) + " blocks";
}

TEST_F(ClockedOutput, BurstsAndStandsOfAHealthyDeviceAreNoGaps)
{
    // Twelve seconds of the device's clock. Its position stands for most of every page
    // while blocks wait, and each burst takes all the output has: none of that is a gap,
    // and the queue is not deepened for it. A gap the device really heard (a busy
    // machine's) may be counted, and one more (the count cannot see the device's buffers).
    const ClockFigures heardBefore = ClockedSink::Read();
    const MSSOUTPUTSTATS before = Stats();
    // Watched throughout: the queue deepens only with a gap counted.
    bool deepenedWithoutGap = false;
    MSSOUTPUTSTATS look = before;
    const long until = heardBefore.pages + (long)(12 * RATE / PAGE_FRAMES);
    ASSERT_TRUE(Within(120000, [&] {
        const MSSOUTPUTSTATS now = Stats();
        deepenedWithoutGap |= now.nBlocks > look.nBlocks && now.nGaps == look.nGaps;
        look = now;
        return ClockedSink::Read().pages >= until;
    })) << "the device stopped taking pages";
    const MSSOUTPUTSTATS after = Stats();
    const ClockFigures heard = ClockedSink::Read().Since(heardBefore);
    EXPECT_LE(after.nGaps - before.nGaps, (unsigned long)heard.underruns + 1) << Text(heard, before, after);
    EXPECT_FALSE(deepenedWithoutGap) << Text(heard, before, after);
    EXPECT_NE(0, after.bPaced);
    EXPECT_EQ(0u, after.nLosses);
}

TEST_F(ClockedOutput, StallsThatStarvedTheDeviceAreGaps)
{
    // The whole program stopped for 300 ms at a time, about 2.5 s of the device's clock
    // apart, at whatever moment of the device's period (its buffers hold more than that at
    // some moments, less at others), until the device has heard four underruns (twelve
    // stalls at most): every underrun it heard is a gap, but one (the count cannot see what
    // the device's buffers held), and a stall it lived through is not counted, but one.
    const int STALLS = 12;
    const long UNDERRUNS = 4;
    const ClockFigures heardBefore = ClockedSink::Read();
    const MSSOUTPUTSTATS before = Stats();
    int stalls = 0;
    std::string each;
    while (stalls < STALLS && ClockedSink::Read().underruns - heardBefore.underruns < UNDERRUNS) {
        ASSERT_TRUE(PlayPages(13)) << "before stall " << stalls;
        const ClockFigures c0 = ClockedSink::Read();
        const unsigned long g0 = Stats().nGaps;
        {
            StoppedProgram stopped;
            EXPECT_GT(stopped.Held(), 0u);
            Sleep(300);
        }
        ++stalls;
        ASSERT_TRUE(PlayPages(3)) << "after stall " << stalls;
        const ClockFigures c1 = ClockedSink::Read();
        each += " " + std::to_string(c1.underruns - c0.underruns) + "/" + std::to_string(c1.shortBytes - c0.shortBytes) +
                "/" + std::to_string(Stats().nGaps - g0);
    }
    // The device has made up for the last stall, and the output has seen it.
    ASSERT_TRUE(PlayPages(13)) << "after the stalls";
    const MSSOUTPUTSTATS after = Stats();
    const ClockFigures heard = ClockedSink::Read().Since(heardBefore);
    SCOPED_TRACE(std::to_string(stalls) + " stalls (heard/short bytes/counted each:" + each + ")");
    if (heard.underruns == 0)
        GTEST_SKIP() << "no stall starved the device: " << Text(heard, before, after);
    const unsigned long gaps = after.nGaps - before.nGaps;
    EXPECT_GE(gaps + 1, (unsigned long)heard.underruns) << Text(heard, before, after);
    // (A stall that the device's buffers, unseen, carried it through may be counted.)
    EXPECT_LE(gaps, (unsigned long)stalls) << Text(heard, before, after);
    EXPECT_EQ(0u, after.nLosses);
}

} // namespace
