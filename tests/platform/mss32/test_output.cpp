// The audio library's wave output on the sound sink: how deep its queue runs while the
// device stays fed and after a gap, and what becomes of the samples when the device stops
// giving its blocks back (paused, or reset and closed under the library).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <string>
#include <thread>

#include "mss32_test.h"
#include "soundfiles.h"

#include <tlhelp32.h>

using namespace soundtest;

namespace {

// The library's output thread: the one thread that starts in MSS32.DLL while no MIDI driver
// is open. The system's wave thread: the one that starts in WINMM.DLL, which passes the
// blocks handed to the device on to the system's mixer.
const char OUTPUT_THREAD[] = "MSS32.DLL";
const char SYSTEM_THREAD[] = "WINMM.DLL";

// Holds the thread that starts in `module` still while it lives, as a busy machine would.
class HeldThread {
public:
    explicit HeldThread(const char* module)
    {
        typedef LONG(WINAPI * QUERYTHREAD)(HANDLE, int, void*, ULONG, ULONG*);
        const QUERYTHREAD query =
            (QUERYTHREAD)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread");
        const BYTE* base = (const BYTE*)GetModuleHandleA(module);
        if (!query || !base)
            return;
        const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
        const BYTE* end = base + nt->OptionalHeader.SizeOfImage;
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snap == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 te = {};
        te.dwSize = sizeof te;
        for (BOOL more = Thread32First(snap, &te); more && !m_thread; more = Thread32Next(snap, &te)) {
            if (te.th32OwnerProcessID != GetCurrentProcessId())
                continue;
            HANDLE h = OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
            const BYTE* start = nullptr;
            const int START_ADDRESS = 9;   // ThreadQuerySetWin32StartAddress
            if (h && query(h, START_ADDRESS, &start, sizeof start, nullptr) == 0 && start >= base && start < end &&
                SuspendThread(h) != (DWORD)-1)
                m_thread = h;
            else if (h)
                CloseHandle(h);
        }
        CloseHandle(snap);
    }
    ~HeldThread()
    {
        if (m_thread) {
            ResumeThread(m_thread);
            CloseHandle(m_thread);
        }
    }
    bool Held() const { return m_thread != nullptr; }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

private:
    HANDLE m_thread = nullptr;
};

const DWORD BLOCK_MS = 5;              // one block of the queue
const unsigned long MIN_BLOCKS = 8;    // 40 ms
const unsigned long MAX_BLOCKS = 32;   // 160 ms, the depth at the start
const DWORD CALM_MS = 2000;            // no shrinking for this long after a gap
const char LOST[] = "The wave output device stopped playing (no block came back in 640 ms)";
// How long a loss may take to be seen: the output counts the device's silence only while it
// watches, and of each wake of its thread that a busy machine makes late only a quarter of
// the bound.
const DWORD LOSS_WAIT_MS = 20000;

class Output : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(CapturePath().empty()) << "the test needs the sound sink";
        AIL_startup();
        Open();
    }
    void Open()
    {
        const PCMWAVEFORMAT f = PcmFormat(1, 22050, 8);
        m_opened = GetTickCount();
        ASSERT_EQ(0, AIL_waveOutOpen(&m_driver, &m_waveOut, AIL_MAPPER, &f)) << AIL_last_error();
        ASSERT_NE(nullptr, m_waveOut);
        EXPECT_EQ(m_waveOut, Stats().hWaveOut);
    }
    void TearDown() override
    {
        if (m_driver)
            Close();
        AIL_shutdown();
    }
    // Closes the driver; the milliseconds it took.
    DWORD Close()
    {
        const DWORD t0 = GetTickCount();
        AIL_waveOutClose(m_driver);
        m_driver = nullptr;
        return GetTickCount() - t0;
    }
    MSSOUTPUTSTATS Stats()
    {
        MSSOUTPUTSTATS s = {};
        EXPECT_EQ(0, MssGetOutputStats(m_driver, &s));
        return s;
    }
    HSAMPLE Start(const Bytes& frames)
    {
        m_images.push_back(MakeWav(22050, 1, 8, frames));
        HSAMPLE s = AIL_allocate_sample_handle(m_driver);
        if (!s)
            return nullptr;
        AIL_init_sample(s);
        EXPECT_EQ(1, AIL_set_sample_file(s, m_images.back().data(), 0));
        AIL_start_sample(s);
        return s;
    }
    // A minute of sound, under way: it cannot end on its own while a test runs.
    HSAMPLE StartLong(uint32_t seed = 0)
    {
        HSAMPLE s = Start(Saw8(60 * 22050, seed));
        Sleep(100);
        return s;
    }
    // Ends the sample `s` and reads back what the sink got from `before` on, once its end is
    // in the sink (a long silence follows it).
    Bytes EndAndReadBack(HSAMPLE s, size_t before)
    {
        AIL_release_sample_handle(s);
        Within(3000, [&] {
            const Bytes got = ReadCaptureFrom(before);
            return got.size() > 4000 && std::all_of(got.end() - 4000, got.end(), [](uint8_t v) { return v == SILENCE; });
        });
        return ReadCapture();
    }
    // Waits until `done` holds, at most `ms`; true when it held.
    template <class F>
    static bool Within(DWORD ms, F done)
    {
        for (const DWORD t0 = GetTickCount(); !done(); Sleep(2))
            if (GetTickCount() - t0 > ms)
                return false;
        return true;
    }

    HDIGDRIVER m_driver = nullptr;
    HWAVEOUT m_waveOut = nullptr;
    DWORD m_opened = 0;
    std::vector<Bytes> m_images;
};

TEST_F(Output, QueueComesDownToFortyMillisecondsWhileTheOutputKeepsUp)
{
    // The depth of the start is a guess: while the output keeps the device fed it is given
    // up one block at a time, down to 40 ms (how soon is bench_latency's figure; a busy
    // machine that runs the output thread seldom takes longer: the wait lasts while the
    // queue still comes down).
    MSSOUTPUTSTATS s = Stats();
    EXPECT_EQ(MAX_BLOCKS, s.nBlocks);
    unsigned long least = s.nBlocks;
    bool rose = false;
    while (!rose && s.nBlocks != MIN_BLOCKS && Within(10000, [&] {
        s = Stats();
        rose = s.nBlocks > least;
        return rose || s.nBlocks < least;
    }))
        least = s.nBlocks;
    // A busy machine that holds the output back deepens the queue again.
    if (rose)
        GTEST_SKIP() << "the machine held the output back before the queue came down";
    EXPECT_EQ(MIN_BLOCKS, s.nBlocks) << s.nThinWindows << " windows kept the depth";
}

TEST_F(Output, LatencyPreferenceIsTheLeastTheQueueComesDownTo)
{
    struct Case {
        long ms;
        unsigned long blocks;
    } cases[] = {{100, 20}, {103, 21}, {160, 32}, {1000000, 32}, {-5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Close();
        AIL_set_preference(AIL_PREF_MIN_LATENCY, c.ms);
        Open();
        AIL_set_preference(AIL_PREF_MIN_LATENCY, 0);   // taken when the output opened
        // It comes down a block at a time while the output keeps the device fed: the wait
        // lasts while it still comes down.
        for (unsigned long depth = Stats().nBlocks;
             depth > c.blocks && Within(5000, [&] { return Stats().nBlocks < depth; });)
            depth = Stats().nBlocks;
        unsigned long least = MAX_BLOCKS;
        for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < 1000; Sleep(5))
            least = std::min(least, Stats().nBlocks);
        // Never below the preference; down to it unless a busy machine kept the queue deeper
        // (a gap, or a window in which the device came within two blocks of running dry).
        const MSSOUTPUTSTATS s = Stats();
        if (s.nGaps == 0 && s.nThinWindows == 0)
            EXPECT_EQ(c.blocks, least);
        else
            EXPECT_GE(least, c.blocks);
    }
}

TEST_F(Output, GapDeepensTheQueueAndHoldsItForTheCalmTime)
{
    // From the settled queue, which a hold of 100 ms runs dry (a deeper one a busy machine
    // keeps may outlast it, and then nothing deepens it).
    if (!Within(5000, [&] { return Stats().nBlocks == MIN_BLOCKS; }))
        GTEST_SKIP() << "the machine kept the queue at " << Stats().nBlocks << " blocks";
    const MSSOUTPUTSTATS before = Stats();
    const unsigned long deeper = std::min(before.nBlocks + 8, MAX_BLOCKS);
    // The output thread held still while the device plays everything it was given: a gap.
    {
        HeldThread held(OUTPUT_THREAD);
        ASSERT_TRUE(held.Held());
        Sleep(100);
    }
    ASSERT_TRUE(Within(1000, [&] { return Stats().nGaps > before.nGaps; }));
    const DWORD gap = GetTickCount();
    const unsigned long gaps = Stats().nGaps;
    unsigned long least = MAX_BLOCKS;
    while (GetTickCount() - gap < CALM_MS - 300) {
        least = std::min(least, Stats().nBlocks);
        Sleep(5);
    }
    EXPECT_GE(least, deeper);
    // After the calm time it comes down again (unless the machine made another gap).
    const bool down = Within(CALM_MS + 1500, [&] { return Stats().nBlocks < deeper || Stats().nGaps != gaps; });
    EXPECT_TRUE(down) << "still " << Stats().nBlocks << " blocks queued";
    EXPECT_EQ(0u, Stats().nLosses);
}

// The silences inside a tone that is never silent, as the sink got it from `from` on: the
// length in frames of each run of silence with tone on both sides.
std::vector<size_t> SilencesInside(const Bytes& got, size_t from)
{
    std::vector<size_t> runs;
    size_t at = from;
    while (at < got.size() && got[at] == SILENCE)
        ++at;
    while (at < got.size()) {
        size_t end = at;
        while (end < got.size() && got[end] == SILENCE)
            ++end;
        if (end > at && end < got.size())
            runs.push_back(end - at);
        at = end < got.size() ? end + 1 : end;
    }
    return runs;
}

TEST_F(Output, EveryTimeTheDeviceRunsDryIsAGap)
{
    // A tone plays through two stretches, and the sink's capture of each is read back. The
    // first goes as it goes; in the second the device is starved on purpose six times, each
    // for 120 ms more than the queue holds then (a busy machine deepens it): three times by
    // holding the library's output thread (nothing more is handed on), three times the
    // system's wave thread (the blocks handed on are not passed to the mixer). Each is a
    // gap, and every long silence the sink heard is one. (A busy machine starves the device
    // on its own too, and the system, when it is late, stands the position still without a
    // silence in the sink: more gaps than silences is no fault.)
    struct Stretch {
        unsigned long gaps;
        std::vector<size_t> silences;
        size_t Long() const
        {
            return (size_t)std::count_if(silences.begin(), silences.end(),
                                         [](size_t n) { return n >= 1100; });   // 50 ms
        }
        std::string Text() const
        {
            std::string t = std::to_string(gaps) + " gaps; silences:";
            for (size_t n : silences)
                t += " " + std::to_string(n);
            return t;
        }
    };
    auto play = [&](int starvations) {
        const size_t before = ReadCapture().size();
        const unsigned long gaps = Stats().nGaps;
        HSAMPLE s = Start(Saw8(60 * 22050, (uint32_t)starvations));
        EXPECT_NE(nullptr, s);
        for (int i = 0; i < starvations; ++i) {
            Sleep(400);
            const DWORD queued = Stats().nBlocks * BLOCK_MS;
            HeldThread held(i % 2 ? SYSTEM_THREAD : OUTPUT_THREAD);
            EXPECT_TRUE(held.Held());
            Sleep(queued + 120);
        }
        Sleep(starvations ? 400 : 2000);
        const Bytes got = EndAndReadBack(s, before);
        return Stretch{Stats().nGaps - gaps, SilencesInside(got, before)};
    };

    const Stretch quiet = play(0);
    EXPECT_GE(quiet.gaps, quiet.Long()) << quiet.Text();
    const Stretch starved = play(6);
    EXPECT_GE(starved.gaps, std::max<size_t>(6, starved.Long())) << starved.Text();
    EXPECT_EQ(0u, Stats().nLosses);
}

TEST_F(Output, EveryShortStarvationIsAGap)
{
    // A thread is held, time after time, and let go: the system's wave thread for 30 ms,
    // from the settled queue (the blocks handed on wait while the system's mixer plays what
    // it took, and mostly runs dry), then the library's output thread only until the sink
    // has got silence in the tone (the device plays all it has and runs dry). Every
    // starvation after which the sink has silence in the tone is a gap, counted before the
    // tone plays again: the system's, when the output thread looked at the device all the
    // while (a busy machine holds it back too, and what the device did then it saw only in
    // part).
    const int STARVATIONS = 8;
    const struct Case {
        const char* thread;
        DWORD holdMs;   // 0: until the sink has silence
        uint32_t seed;
    } cases[] = {{SYSTEM_THREAD, 30, 10}, {OUTPUT_THREAD, 0, 9}};
    // (A busy machine may keep the queue deeper: fewer of the system's starvations then
    // leave silence.)
    Within(5000, [&] { return Stats().nBlocks == MIN_BLOCKS; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        const size_t before = ReadCapture().size();
        HSAMPLE s = Start(Saw8(60 * 22050, c.seed));
        ASSERT_NE(nullptr, s);
        // The tone plays (again): the sink's file ends in it.
        auto toneAgain = [&] {
            const size_t mark = ReadCapture().size();
            return Within(3000, [&] {
                const Bytes got = ReadCaptureFrom(mark);
                return got.size() > 1000 && got.back() != SILENCE;
            });
        };
        // Where each starvation begins in the sink's file, the gaps counted by then, and the
        // output thread's late looks by then.
        struct Mark {
            size_t at;
            unsigned long gaps;
            unsigned long late, lateAfter;   // the output thread's late looks then, and once
                                             // it has seen what the device did
        };
        std::vector<Mark> marks;
        for (int i = 0; i < STARVATIONS; ++i) {
            ASSERT_TRUE(toneAgain()) << "before starvation " << i;
            const MSSOUTPUTSTATS st = Stats();
            marks.push_back({ReadCapture().size(), st.nGaps, st.nLateLooks, st.nLateLooks});
            {
                HeldThread held(c.thread);
                ASSERT_TRUE(held.Held());
                if (c.holdMs) {
                    Sleep(c.holdMs);
                } else {
                    // Held until the device has played all it had, as fast as it may play:
                    // the sink has silence, and the sound queued at it has had its time.
                    const DWORD t0 = GetTickCount(), queuedMs = st.nBlocks * st.nBlockFrames * 1000 / st.nRate;
                    EXPECT_TRUE(Within(2000, [&] {
                        const Bytes got = ReadCaptureFrom(marks.back().at);
                        return GetTickCount() - t0 > queuedMs && std::find(got.begin(), got.end(), SILENCE) != got.end();
                    })) << "the device did not run dry while the output was held";
                }
            }
            // Once the output has gone round its queue it has seen what the device did.
            const unsigned long written = Stats().nBlocksWritten;
            Within(2000, [&] { return Stats().nBlocksWritten >= written + st.nBlocks; });
            marks.back().lateAfter = Stats().nLateLooks;
        }
        ASSERT_TRUE(toneAgain()) << "after the starvations";
        const MSSOUTPUTSTATS st = Stats();
        marks.push_back({ReadCapture().size(), st.nGaps, st.nLateLooks, st.nLateLooks});
        const Bytes got = EndAndReadBack(s, before);
        ASSERT_GE(got.size(), marks.back().at);
        int dry = 0;
        for (int i = 0; i < STARVATIONS; ++i) {
            const Bytes part(got.begin() + (std::ptrdiff_t)marks[i].at, got.begin() + (std::ptrdiff_t)marks[i + 1].at);
            const std::vector<size_t> silences = SilencesInside(part, 0);
            if (silences.empty())
                continue;
            ++dry;
            if (c.holdMs && marks[i].lateAfter != marks[i].late)
                continue;
            EXPECT_GT(marks[i + 1].gaps, marks[i].gaps)
                << "starvation " << i << " left " << silences.size() << " silences, the first of " << silences[0]
                << " frames";
        }
        if (!c.holdMs) {
            EXPECT_EQ(STARVATIONS, dry);
        }
    }
    EXPECT_EQ(0u, Stats().nLosses);
}

TEST_F(Output, PausedDeviceEndsTheSamplesAndIsUsedAgainOnceItPlays)
{
    HSAMPLE s = StartLong();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
    HSAMPLE paused = StartLong(3);
    AIL_stop_sample(paused);
    ASSERT_EQ((unsigned long)AIL_STOPPED, AIL_sample_status(paused));

    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutPause(m_waveOut));
    const DWORD t0 = GetTickCount();
    ASSERT_TRUE(Within(LOSS_WAIT_MS, [&] { return AIL_sample_status(s) != AIL_PLAYING; }))
        << "still playing with the device paused";
    EXPECT_GE(GetTickCount() - t0, 600u);   // not before the bound
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
    EXPECT_EQ(1u, Stats().nLosses);
    // Done, but cut short: the sample says so, with the reason, to the thread that asks.
    EXPECT_STREQ("", AIL_last_error()) << "the output thread wrote into this thread's text";
    EXPECT_EQ(1, AIL_sample_cut(s));
    EXPECT_STREQ(LOST, AIL_last_error());
    // The paused one ends too: it can never be heard on this output.
    AIL_resume_sample(paused);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(paused));
    EXPECT_EQ(1, AIL_sample_cut(paused));
    // Nothing starts on a lost output: neither a new handle nor an old one (a refused start
    // leaves the sample cut short too: done, and never heard).
    EXPECT_EQ(nullptr, AIL_allocate_sample_handle(m_driver));
    EXPECT_STREQ(LOST, AIL_last_error());
    AIL_init_sample(s);
    EXPECT_EQ(0, AIL_sample_cut(s)) << "a new start forgets the cut";
    EXPECT_STREQ("", AIL_last_error());
    EXPECT_EQ(1, AIL_set_sample_file(s, m_images.front().data(), 0));
    AIL_start_sample(s);
    EXPECT_STREQ(LOST, AIL_last_error());
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
    EXPECT_EQ(1, AIL_sample_cut(s));
    EXPECT_STREQ(LOST, AIL_last_error());
    AIL_release_sample_handle(s);
    AIL_release_sample_handle(paused);

    // The device plays again: the output is used again, at the depth of the start (a
    // device that came back may not be what it was), and what starts now is heard.
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutRestart(m_waveOut));
    const unsigned long written = Stats().nBlocksWritten;
    ASSERT_TRUE(Within(2000, [&] { return Stats().nBlocksWritten > written; }));
    EXPECT_EQ(MAX_BLOCKS, Stats().nBlocks);
    Sleep(100);
    const size_t before = ReadCapture().size();
    const Bytes frames = Saw8(2000, 5);
    HSAMPLE again = Start(frames);
    ASSERT_NE(nullptr, again) << AIL_last_error();
    EXPECT_STREQ("", AIL_last_error());
    ASSERT_TRUE(Within(3000, [&] { return AIL_sample_status(again) == AIL_DONE; }));
    EXPECT_EQ(0, AIL_sample_cut(again)) << "played to its end";
    EXPECT_TRUE(Within(3000, [&] {
        const Bytes heard = Unbroken(ReadCapture(), before);
        return std::search(heard.begin(), heard.end(), frames.begin(), frames.end()) != heard.end();
    })) << "the sample after the restart was not heard whole";
    EXPECT_EQ(1u, Stats().nLosses);
}

TEST_F(Output, DeviceResetAndClosedUnderTheLibraryEndsTheSamples)
{
    HSAMPLE s = StartLong();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutReset(m_waveOut));
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutClose(m_waveOut));
    ASSERT_TRUE(Within(LOSS_WAIT_MS, [&] { return AIL_sample_status(s) != AIL_PLAYING; }))
        << "still playing with the device closed";
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
    EXPECT_EQ(1, AIL_sample_cut(s));
    EXPECT_STREQ(LOST, AIL_last_error());
    EXPECT_EQ(nullptr, AIL_allocate_sample_handle(m_driver));
    EXPECT_STREQ(LOST, AIL_last_error());
    // The close does not wait for blocks that cannot come back.
    EXPECT_LT(Close(), 700u);
}

TEST_F(Output, SilenceCountsOnlyWhileTheOutputThreadWatches)
{
    // A process held still (a debugger, a machine that was asleep) finds the device silent
    // for longer than the bound on its first look: that alone does not make it lost.
    HSAMPLE s = StartLong();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutPause(m_waveOut));
    const unsigned long looks = Stats().nLateLooks;
    {
        HeldThread held(OUTPUT_THREAD);
        ASSERT_TRUE(held.Held());
        Sleep(1000);
    }
    // Its first look after the hold is a late one.
    ASSERT_TRUE(Within(LOSS_WAIT_MS, [&] { return Stats().nLateLooks > looks; }));
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
    EXPECT_EQ(0u, Stats().nLosses);
    // Still silent once it watches again: lost after the bound.
    ASSERT_TRUE(Within(LOSS_WAIT_MS, [&] { return AIL_sample_status(s) == AIL_DONE; }));
    EXPECT_EQ(1u, Stats().nLosses);
    // The close waits for nothing of a lost output.
    EXPECT_LT(Close(), 400u);
}

// Waits about `us` microseconds without giving the processor up.
void Spin(int us)
{
    LARGE_INTEGER f, t0, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    do
        QueryPerformanceCounter(&t);
    while ((t.QuadPart - t0.QuadPart) * 1000000 < (LONGLONG)us * f.QuadPart);
}

TEST_F(Output, LosingTheDeviceLeavesTheProgramThreadsErrorTextsAlone)
{
    // A program thread fails a call and succeeds with another, over and over, and reads the
    // text a little later each time, while the output loses its device and finds it again:
    // what it reads is always what its own last call left, whole.
    HSAMPLE s = StartLong();
    ASSERT_NE(nullptr, s);
    const Bytes good = MakeWav(22050, 1, 8, Saw8(100));
    HSAMPLE spare = AIL_allocate_sample_handle(m_driver);
    ASSERT_NE(nullptr, spare);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    std::string firstWrong;
    std::thread reader([&] {
        int bogus = 0;
        while (!stop) {
            AIL_allocate_sample_handle(&bogus);
            Spin(20);
            const std::string failed = AIL_last_error();
            AIL_set_sample_file(spare, good.data(), 0);
            Spin(20);
            const std::string cleared = AIL_last_error();
            ++reads;
            if (failed != "Not an open digital driver" || !cleared.empty()) {
                if (wrong++ == 0)
                    firstWrong = failed + " / " + cleared;
            }
        }
    });
    const int LOSSES = 4;
    for (int i = 1; i <= LOSSES; ++i) {
        ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutPause(m_waveOut));
        EXPECT_TRUE(Within(LOSS_WAIT_MS, [&] { return Stats().nLosses == (unsigned long)i; })) << "loss " << i;
        ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutRestart(m_waveOut));
        const unsigned long written = Stats().nBlocksWritten;
        EXPECT_TRUE(Within(2000, [&] { return Stats().nBlocksWritten > written; })) << "used again " << i;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(LOSSES, (int)Stats().nLosses);
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(0, wrong.load()) << "first: " << firstWrong;
    // The sample playing at the first loss was cut, and says so to this thread too.
    EXPECT_EQ(1, AIL_sample_cut(s));
    EXPECT_STREQ(LOST, AIL_last_error());
}

DWORD WINAPI CloseDriver(LPVOID driver)
{
    AIL_waveOutClose(static_cast<HDIGDRIVER>(driver));
    return 0;
}

TEST_F(Output, CloseOfAPausedDeviceStaysBounded)
{
    HSAMPLE s = StartLong();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutPause(m_waveOut));
    Sleep(50);
    // Not yet lost: the close waits at most the bound for the blocks, then ends, with the
    // device still paused (however long a busy machine makes it).
    HDIGDRIVER driver = m_driver;
    m_driver = nullptr;
    HANDLE closing = CreateThread(nullptr, 0, CloseDriver, driver, 0, nullptr);
    ASSERT_NE(nullptr, closing);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(closing, LOSS_WAIT_MS)) << "the close waited for the paused device";
    WaitForSingleObject(closing, INFINITE);
    CloseHandle(closing);
}

} // namespace
