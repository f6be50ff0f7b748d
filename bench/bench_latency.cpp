// Latency of the digital output as a program on the sound classes meets it: CxWave::Play
// of a short sample, then
//   (a) the time until the first block holding it is handed to the wave device,
//   (b) the sound the library keeps handed on ahead (what is queued before the sample),
//   (c) the time until the sample reaches the sound sink (the system's buffers included),
//   (d) the gaps in the output while every core of the machine is kept busy,
// each figure printed against its aim, in one run. Needs the sound sink of
// cmake/ZylSoundSink.cmake: run by hand through scripts/bench.sh. Run on the clocked sink
// (a device with a clock of its own and a long period), it gives instead
//   (e) the gaps counted against the underruns the device heard: 12 s of a looping sample,
//       and then four stalls of the whole program of 300 ms each.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "cxwave.h"
#include "mss32_test.h"

#include "benchtime.h"
#include "benchwave.h"
#include "clockedsink.h"

namespace {

using benchtime::Median;
using benchtime::QuietHandler;

const uint8_t SILENCE = 0x80;
const double AIM_HANDOFF_MS = 15.0;
const double AIM_QUEUED_MS = 40.0;
const double AIM_SETTLE_S = 3.0;

// 8-bit frames that never touch silence, different for every seed.
std::vector<uint8_t> Tone(size_t frames, uint32_t seed)
{
    std::vector<uint8_t> f(frames);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < frames; ++i) {
        x = x * 1103515245u + 12345u;
        f[i] = (uint8_t)(i % 2 ? 140 + (x >> 26) : 100 - (x >> 26));
    }
    return f;
}

std::string TempFile(const char* name, const std::vector<uint8_t>& bytes)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The sound sink's raw file (8-bit mono at 22050 Hz, as CxWave opens the output).
std::vector<uint8_t> ReadSink()
{
    std::vector<uint8_t> out;
    const char* unix = std::getenv("ZYL_SOUND_CAPTURE");
    if (!unix || !*unix)
        return out;
    std::string path = std::string("Z:") + unix;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

MSSOUTPUTSTATS Stats()
{
    MSSOUTPUTSTATS s = {};
    MssGetOutputStats(CxWave::GetDriver(), &s);
    return s;
}

long long Counter()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Ms(long long counts)
{
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return (double)f.QuadPart / 1000.0;
    }();
    return (double)counts / perMs;
}

// One play: the milliseconds from Play until the library handed the first block holding
// the sample to the device (-1 when it never came), and the sound then still queued at the
// device before that block.
struct Start {
    double handoff;
    double ahead;
};

Start Play(CxWave& w)
{
    const unsigned long before = Stats().nHandoffs;
    const long long t0 = Counter();
    w.Play();
    for (;;) {
        const MSSOUTPUTSTATS s = Stats();
        if (s.nHandoffs != before)
            return {Ms(s.nLastHandoff - t0), s.nLastAheadFrames * 1000.0 / s.nRate};
        if (Ms(Counter() - t0) > 1000.0)
            return {-1.0, 0.0};
        Sleep(1);   // the library notes the times itself: polling slowly changes nothing
    }
}

// `plays` plays started at random moments, and their figures against the aims.
void PrintStarts(const char* when, CxWave& w, int plays)
{
    std::vector<double> handoff, ahead;
    srand(1);
    for (int i = 0; i < plays; ++i) {
        Sleep((DWORD)(rand() % 24));
        const Start s = Play(w);
        handoff.push_back(s.handoff);
        ahead.push_back(s.ahead);
    }
    w.Stop();
    const double worst = *std::max_element(handoff.begin(), handoff.end());
    const bool lost = *std::min_element(handoff.begin(), handoff.end()) < 0;
    std::printf("%-16s Play -> first block handed to the device: median %5.1f ms, worst %5.1f ms   "
                "aim: within %.0f ms%s\n",
                when, Median(handoff), worst, AIM_HANDOFF_MS, lost || worst > AIM_HANDOFF_MS ? "  MISSED" : "");
    const double most = *std::max_element(ahead.begin(), ahead.end());
    std::printf("%-16s queued ahead of the new sample:         median %5.1f ms, worst %5.1f ms   "
                "aim: at most %.0f ms%s   (%d plays)\n",
                when, Median(ahead), most, AIM_QUEUED_MS, most > AIM_QUEUED_MS ? "  MISSED" : "", plays);
}

// Plays `w` to its end, and waits until the sink has what followed it.
void PlayToTheEnd(CxWave& w)
{
    w.Play();
    while (w.IsPlaying()) {
        CxSound::Service();
        Sleep(1);
    }
    Sleep(300);
}

// Play -> the sample's first frame in the sink, over `plays` plays of distinct samples.
std::vector<double> ToTheSink(int plays)
{
    std::vector<double> out;
    for (int i = 0; i < plays; ++i) {
        const std::vector<uint8_t> frames = Tone(2000, 100 + i);
        const std::string file = TempFile("bench_latency_sink.wav", benchwave::Wave(22050, 1, 8, frames));
        CxWave w(CxString(file.c_str()), 0, -1);
        Sleep((DWORD)(50 + rand() % 24));
        const size_t before = ReadSink().size();
        PlayToTheEnd(w);
        const std::vector<uint8_t> sink = ReadSink();
        auto at = std::search(sink.begin() + (std::ptrdiff_t)std::min(before, sink.size()), sink.end(),
                              frames.begin(), frames.begin() + 200);
        if (at != sink.end())
            out.push_back((double)(at - sink.begin() - (std::ptrdiff_t)before) * 1000.0 / 22050.0);
    }
    return out;
}

// Keeps every core busy while it lives.
class BusyCores {
public:
    BusyCores()
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        for (DWORD i = 0; i < si.dwNumberOfProcessors; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 3 + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    size_t Count() const { return m_threads.size(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The silences inside a long sample as the sink got it: each run of silence where the
// sample's frames go on after it is one gap. -1 when the sample was not found whole.
int GapsInTheSink(const std::vector<uint8_t>& sink, size_t from, const std::vector<uint8_t>& frames)
{
    size_t at = from;
    while (at < sink.size() && sink[at] == SILENCE)
        ++at;
    int gaps = 0;
    size_t i = 0;
    while (i < frames.size() && at < sink.size()) {
        if (sink[at] == frames[i]) {
            ++at;
            ++i;
        } else if (sink[at] == SILENCE) {
            ++gaps;
            while (at < sink.size() && sink[at] == SILENCE)
                ++at;
        } else {
            return -1;
        }
    }
    return i == frames.size() ? gaps : -1;
}

struct GapCount {
    unsigned long dry;     // times the device ran dry (MSSOUTPUTSTATS::nGaps)
    unsigned long dryMs;   // how long it stood still then, in all
    unsigned long late;    // times the output thread looked late (it saw the device in part)
    int silences;          // silences inside the sample in the sink (-1: not found whole)
};

// Plays `w` (whose frames are `frames`) to its end and counts the gaps.
GapCount Gaps(CxWave& w, const std::vector<uint8_t>& frames)
{
    const MSSOUTPUTSTATS before = Stats();
    const size_t sinkBefore = ReadSink().size();
    PlayToTheEnd(w);
    const MSSOUTPUTSTATS after = Stats();
    return {after.nGaps - before.nGaps, after.nGapMs - before.nGapMs, after.nLateLooks - before.nLateLooks,
            GapsInTheSink(ReadSink(), sinkBefore, frames)};
}

void PrintGaps(const char* when, GapCount g, bool aim)
{
    std::printf("%-16s gaps in 4 s of sound: %d silences inside it in the sink, the device ran dry %lu times (%lu ms), "
                "the output looked late %lu times",
                when, g.silences, g.dry, g.dryMs, g.late);
    if (g.silences < 0)
        std::printf(" (the sample was NOT found whole in the sink)");
    if (aim)
        std::printf("   aim: none%s", g.silences != 0 ? "  MISSED" : "");
    std::printf("\n");
}

// (e): what the output counted against what the clocked sink's reader heard, over `pages`
// pages of the device's clock, the program stalled `stalls` times for 300 ms on the way.
void PrintClockedGaps(const char* when, long pages, int stalls)
{
    using soundtest::ClockedSink;
    const soundtest::ClockFigures c0 = ClockedSink::Read();
    const MSSOUTPUTSTATS s0 = Stats();
    const long until = c0.pages + pages;
    for (int i = 0; i < stalls; ++i) {
        const long at = c0.pages + pages * (i + 1) / (stalls + 1);
        while (ClockedSink::Read().pages < at)
            Sleep(10);
        soundtest::StoppedProgram stopped;
        Sleep(300);
    }
    while (ClockedSink::Read().pages < until)
        Sleep(10);
    const soundtest::ClockFigures c1 = ClockedSink::Read().Since(c0);
    const MSSOUTPUTSTATS s1 = Stats();
    const long heard = c1.underruns;
    const unsigned long gaps = s1.nGaps - s0.nGaps;
    const bool missed = stalls ? gaps + 1 < (unsigned long)heard : gaps > (unsigned long)heard + 1;
    std::printf("%-16s the device heard %ld underruns (%ld ms short); the output counted %lu gaps (%lu ms), "
                "looked late %lu times, queue %lu blocks, %s   aim: %s%s\n",
                when, heard, c1.shortBytes * 1000 / 22050, gaps, s1.nGapMs - s0.nGapMs,
                s1.nLateLooks - s0.nLateLooks, s1.nBlocks, s1.bPaced ? "paced" : "NOT paced",
                stalls ? "all heard but one" : "at most those heard and one", missed ? "  MISSED" : "");
}

// The gap figures on the clocked sink (a device with a clock of its own and a long period).
int ClockedMain()
{
    soundtest::ClockedSink sink;
    if (!sink.Start(22050)) {
        std::printf("The clocked sink's reader did not start.\n");
        return 1;
    }
    if (CxWave::Initialize(8) != ERR_NONE || !CxWave::GetDriver()) {
        std::printf("No wave output on the clocked sink.\n");
        return 1;
    }
    const std::vector<uint8_t> frames = Tone(22050, 11);
    const std::vector<uint8_t> image = benchwave::Wave(22050, 1, 8, frames);
    HSAMPLE s = AIL_allocate_sample_handle(CxWave::GetDriver());
    AIL_init_sample(s);
    AIL_set_sample_file(s, image.data(), 0);
    AIL_set_sample_loop_count(s, 0);
    AIL_start_sample(s);
    const DWORD t0 = GetTickCount();
    while (!Stats().bPaced && GetTickCount() - t0 < 30000)
        Sleep(5);
    std::printf("Clocked sink (pages of 4096 frames, a ring of two): paced after %.2f s\n", (GetTickCount() - t0) / 1000.0);
    const long pages = 12 * 22050 / 4096;
    PrintClockedGaps("healthy, 12 s:", pages, 0);
    PrintClockedGaps("4 stalls, 12 s:", pages, 4);
    AIL_release_sample_handle(s);
    CxWave::ShutDown();
    sink.Stop();
    return 0;
}

} // namespace

int main()
{
    CxError::InstallErrorHandler(QuietHandler);
    if (soundtest::ClockedSink::Configured())
        return ClockedMain();
    if (CxWave::Initialize(8) != ERR_NONE || !CxWave::GetDriver()) {
        std::printf("No wave output: run through scripts/bench.sh, which gives it the sound sink.\n");
        return 1;
    }
    const MSSOUTPUTSTATS first = Stats();
    std::printf("Wave output: blocks of %lu frames (%.1f ms) at %lu Hz, %lu of them queued at the start\n",
                first.nBlockFrames, first.nBlockFrames * 1000.0 / first.nRate, first.nRate, first.nBlocks);
    // The output shrinks its queue while the device stays fed: the idle figures are taken
    // once it has settled (no change for 3 s, longer than the calm time after a gap).
    const DWORD t0 = GetTickCount();
    unsigned long depth = first.nBlocks;
    DWORD changed = t0;
    while (GetTickCount() - t0 < 30000 && GetTickCount() - changed < 3000) {
        Sleep(5);
        const unsigned long now = Stats().nBlocks;
        if (now != depth) {
            depth = now;
            changed = GetTickCount();
        }
    }
    const double settleMs = depth * first.nBlockFrames * 1000.0 / first.nRate;
    const double settleS = (changed - t0) / 1000.0;
    std::printf("The queue settled at %lu blocks (%.1f ms) after %.2f s, %lu gaps on the way   "
                "aim: %.0f ms within %.0f s%s\n",
                depth, settleMs, settleS, Stats().nGaps, AIM_QUEUED_MS, AIM_SETTLE_S,
                settleMs > AIM_QUEUED_MS || settleS > AIM_SETTLE_S ? "  MISSED" : "");

    const std::string shortFile = TempFile("bench_latency_short.wav", benchwave::Wave(22050, 1, 8, Tone(1000, 1)));
    CxWave shot(CxString(shortFile.c_str()), 0, -1);
    PrintStarts("idle:", shot, 200);

    const std::vector<double> sink = ToTheSink(12);
    if (!sink.empty())
        std::printf("Play -> the sample in the sound sink (the system's buffers included): median %5.1f ms, "
                    "worst %5.1f ms (%zu plays)\n",
                    Median(sink), *std::max_element(sink.begin(), sink.end()), sink.size());

    // Four seconds of one sample, idle and then with every core busy (and plays at random
    // moments while the cores are busy).
    const std::vector<uint8_t> longFrames = Tone(4 * 22050, 7);
    const std::string longFile = TempFile("bench_latency_long.wav", benchwave::Wave(22050, 1, 8, longFrames));
    CxWave hum(CxString(longFile.c_str()), 0, -1);
    PrintGaps("idle:", Gaps(hum, longFrames), false);
    {
        BusyCores busy;
        char when[40];
        std::snprintf(when, sizeof when, "%zu cores busy:", busy.Count());
        Sleep(200);
        PrintGaps(when, Gaps(hum, longFrames), true);
        PrintGaps(when, Gaps(hum, longFrames), true);
        PrintStarts(when, shot, 200);
        std::printf("%-16s the queue is %lu blocks deep\n", when, Stats().nBlocks);
    }

    hum.Stop();
    shot.Stop();
    CxWave::ShutDown();
    return 0;
}
