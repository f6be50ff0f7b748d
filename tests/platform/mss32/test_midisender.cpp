// The MIDI sender's order: the sequence's stream first, then the latest of the volumes the
// program set; a fade made call by call (a channel volume for each of 16 channels a call) on
// a slow port never holds the music back, a port with messages waiting is kept busy, and no
// call waits for the port, even one that takes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>

#include "audiotest.h"

using namespace soundtest;

namespace {

const int ROUNDS = 30;   // of 16 notes, one each 12 intervals: 480 note-ons in 3 s

// One note of 2 intervals on each of 16 channels every 12 intervals.
Bytes Rounds()
{
    Bytes e;
    for (int r = 0; r < ROUNDS; ++r) {
        for (uint8_t c = 0; c < 16; ++c)
            NoteOn(e, c, (uint8_t)(40 + c), 100, 2);
        Wait(e, 12);
    }
    End(e);
    return MakeXmidi({e});
}

bool IsNoteOn(unsigned long m) { return (m & 0xF0) == 0x90 && (m >> 16) != 0; }
bool IsNoteOff(unsigned long m) { return (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && (m >> 16) == 0); }
bool IsVolume(unsigned long m) { return (m & 0x7FF0) == 0x07B0; }

// What a run at the port came to. The port's own clock runs 1 ms a message it takes: a
// machine too busy to run the sender for a while stops that clock with it, so the figures in
// it hold on a busy machine; those on the wall clock are shown beside them.
struct Figures {
    int ons = 0;
    int onsInPortTime = 0;        // note-ons among the first 3 s (3000 messages) the port took
    int onsInTime = 0;            // note-ons at the port within 3 s of the first one
    long mostBetween = 0;         // messages the port took while a note sounded
    double longestNote = 0;       // ms between a note's note-on and note-off at the port
    double longestCall = 0;       // ms of the longest volume call
    int calls = 0;
    long volumes = 0;             // channel volumes the port got
};

// How the program fades: a volume of its own every `period` ms (each time another value),
// or one ramp of the library's over `rampMs`, or not at all.
struct FadeWay {
    const char* name;
    DWORD period;
    long rampMs;
};

// Plays Rounds() on a recording driver at 1 ms a message while the program fades.
Figures Fade(SlowPort& port, const FadeWay& way)
{
    static const Bytes rounds = Rounds();
    Figures f;
    port.count = 0;
    HMDIDRIVER d = OpenRecording(SlowRecord, &port, 0);
    HSEQUENCE s = StartSequence(d, rounds);
    if (way.rampMs)
        AIL_set_sequence_volume(s, 0, way.rampMs);
    const DWORD period = way.period;
    const LONGLONG start = Now();
    for (int i = 0; AIL_sequence_status(s) == AIL_PLAYING && Ms(Now() - start) < 30000; ++i) {
        if (period == 0) {
            Sleep(5);
            continue;
        }
        const LONGLONG before = Now();
        AIL_set_sequence_volume(s, 127 - (i * 7) % 100, 0);
        f.longestCall = std::max(f.longestCall, Ms(Now() - before));
        ++f.calls;
        const double next = (double)(i + 1) * period;
        while (Ms(Now() - start) < next)
            Sleep(1);
    }
    AIL_midiOutClose(d);

    std::map<unsigned long, long> sounding;   // key: the index of its note-on
    LONGLONG first = 0;
    for (long i = 0; i < port.Got(); ++i) {
        const unsigned long m = port.messages[i];
        const unsigned long key = (m & 0x0F) << 8 | ((m >> 8) & 0x7F);
        f.volumes += IsVolume(m);
        if (IsNoteOn(m)) {
            if (f.ons++ == 0)
                first = port.times[i];
            f.onsInTime += Ms(port.times[i] - first) <= 3000;
            f.onsInPortTime += i < 3000;
            sounding[key] = i;
        } else if (IsNoteOff(m) && sounding.count(key)) {
            const long on = sounding[key];
            f.longestNote = std::max(f.longestNote, Ms(port.times[i] - port.times[on]));
            f.mostBetween = std::max(f.mostBetween, i - on - 1);
            sounding.erase(key);
        }
    }
    return f;
}

TEST(ProgramFades, NeitherDelayNorLoseTheNotes)
{
    static SlowPort port;
    const FadeWay ways[] = {
        {"no fade", 0, 0},
        {"a volume every 33 ms", 33, 0},
        {"a volume every 16 ms", 16, 0},
        {"a volume every 10 ms", 10, 0},
        {"a ramp over 3 s", 0, 3000},
    };
    for (const FadeWay& way : ways) {
        SCOPED_TRACE(way.name);
        const Figures f = Fade(port, way);
        std::printf("%-20s: note-ons in 3 s %3d of %d (wall clock %3d), longest note %3ld ms (wall clock %3.0f), "
                    "%3d calls (longest %.2f ms), %4ld volumes sent\n",
                    way.name, f.onsInPortTime, f.ons, f.onsInTime, f.mostBetween, f.longestNote, f.calls,
                    f.longestCall, f.volumes);
        EXPECT_EQ(16 * ROUNDS, f.ons);
        EXPECT_GE(f.onsInPortTime, 470);
        // While a note sounds the port takes the rest of its round and the volumes that fit
        // into its two intervals (about 45 ms), never a backlog of the program's.
        EXPECT_LE(f.mostBetween, 200);
        EXPECT_LE(f.longestCall, 20.0);
        if (way.period || way.rampMs) {
            EXPECT_GT(f.volumes, 0);
        }
    }
}

// --- a port kept busy -----------------------------------------------------------------

// Music on channels 0 to 8 for ever: a note on each every 12 intervals.
Bytes Music()
{
    Bytes e;
    Control(e, 0, 116, 0);
    for (uint8_t c = 0; c < 9; ++c)
        NoteOn(e, c, (uint8_t)(60 + c), 100, 6);
    Wait(e, 12);
    Control(e, 0, 117, 127);
    End(e);
    return MakeXmidi({e});
}

const int CHORD = 126;

// A jingle that holds a chord of 126 notes on channels 9 to 15 for 10 s.
Bytes Jingle()
{
    Bytes e;
    for (int i = 0; i < CHORD; ++i)
        NoteOn(e, (uint8_t)(9 + i / 18), (uint8_t)(40 + i % 18), 100, 1200);
    Wait(e, 1200);
    End(e);
    return MakeXmidi({e});
}

bool IsJingle(unsigned long m) { return (m & 0x0F) >= 9; }

// Waits until the port has taken, from its message `from` on, the chord's note-offs (when
// `offs`) and then its note-ons; the index of the last of them, or -1 when they never came.
long WaitForChord(const SlowPort& port, long from, bool offs)
{
    long offsSeen = offs ? 0 : CHORD, onsSeen = 0;
    const DWORD t0 = GetTickCount();
    for (long i = from;; ++i) {
        while (i >= port.Got()) {
            if (GetTickCount() - t0 > 60000 || port.Got() == SlowPort::CAPACITY)
                return -1;
            Sleep(1);
        }
        const unsigned long m = port.messages[i];
        if (!IsJingle(m))
            continue;
        if (IsNoteOff(m) && offsSeen < CHORD)
            ++offsSeen;
        else if (IsNoteOn(m) && offsSeen == CHORD && ++onsSeen == CHORD)
            return i;
    }
}

// The port between two of its messages, in ms: the time from the end of the one to the start
// of the next.
double Idle(const SlowPort& port, long i) { return Ms(port.starts[i] - port.times[i - 1]); }

// The jingle stopped and started again six times while the music plays, each time once the
// port has caught up with the music. Every restart puts the chord's note-offs, the music made
// meanwhile and the chord's note-ons before the port: every message from the first note-off
// to the last note-on waits from the moment the first goes out. The port measures the time
// it stood idle between two of them on its own clock: a busy machine that holds the sender
// back makes a few of those times long, not most of them.
TEST(BusyPort, IsKeptBusyWhileMessagesWait)
{
    static SlowPort port;
    static const Bytes music = Music(), jingle = Jingle();
    port.count = 0;
    HMDIDRIVER d = OpenRecording(SlowRecord, &port, 0);
    HSEQUENCE m = StartSequence(d, music);
    HSEQUENCE j = StartSequence(d, jingle);
    long last = WaitForChord(port, 0, false);
    ASSERT_GE(last, 0);
    struct Burst {
        long first, last;
    };
    std::vector<Burst> bursts;
    for (int r = 0; r < 6; ++r) {
        // The port has caught up with the music when it takes a message made half a second
        // after the chord's.
        const DWORD t0 = GetTickCount();
        for (const unsigned long after = port.ticks[last] + 60; port.ticks[port.Got() - 1] < after;) {
            ASSERT_LT(GetTickCount() - t0, 60000u) << "the music stopped";
            Sleep(1);
        }
        const long from = port.Got();
        AIL_stop_sequence(j);
        AIL_start_sequence(j);
        last = WaitForChord(port, from, true);
        ASSERT_GE(last, 0) << "restart " << r;
        long first = from;
        while (!(IsJingle(port.messages[first]) && IsNoteOff(port.messages[first])))
            ++first;
        bursts.push_back({first, last});
    }
    AIL_stop_sequence(m);
    AIL_midiOutClose(d);

    // The music's note-ons late against the interval they were made in (the least lag of all
    // of them counting as none), shown beside the port's pace.
    double leastLag = 1e9;
    for (long i = 0; i < port.Got(); ++i)
        if (!IsJingle(port.messages[i]) && IsNoteOn(port.messages[i]))
            leastLag = std::min(leastLag, Ms(port.times[i]) - port.ticks[i] * 1000.0 / 120);
    std::vector<double> all;   // every idle time of the port while messages waited, in ms
    for (size_t k = 0; k < bursts.size(); ++k) {
        const Burst& b = bursts[k];
        std::vector<double> gaps;
        double idle = 0, late = 0;
        for (long i = b.first + 1; i <= b.last; ++i) {
            gaps.push_back(Idle(port, i));
            idle += gaps.back();
        }
        all.insert(all.end(), gaps.begin(), gaps.end());
        const long end = k + 1 < bursts.size() ? bursts[k + 1].first : port.Got();
        for (long i = b.first; i < end; ++i)
            if (!IsJingle(port.messages[i]) && IsNoteOn(port.messages[i]))
                late = std::max(late, Ms(port.times[i]) - port.ticks[i] * 1000.0 / 120 - leastLag);
        std::sort(gaps.begin(), gaps.end());
        const long n = b.last - b.first;
        std::printf("restart %zu, %ld messages waiting: idle %.2f ms in all (%.1f / %.1f / %.1f us between two "
                    "at 50 / 90 / 99 %%, longest %.2f ms), %.1f messages in 100 ms, the music late up to %.0f ms\n",
                    k, n + 1, idle, gaps[gaps.size() / 2] * 1000, gaps[gaps.size() * 9 / 10] * 1000,
                    gaps[gaps.size() * 99 / 100] * 1000, gaps.back(), n * 100.0 / (n + idle), late);
    }
    // The port stood idle at most 10 us a message, on average: 99 messages in 100 ms at least
    // (a sender that looked at the system between two messages left the port idle about a
    // tenth of its time). The longest one in a hundred of those times is left out: they are
    // where a busy machine took the thread away.
    std::sort(all.begin(), all.end());
    const size_t kept = all.size() - all.size() / 100;
    const double idleUs = std::accumulate(all.begin(), all.begin() + kept, 0.0) * 1000 / (double)kept;
    std::printf("idle between two messages: %.1f us on average\n", idleUs);
    EXPECT_LE(idleUs, 10.0);
}

// --- a port that takes nothing --------------------------------------------------------

// A port that holds on to its first message until let go: everything else waits for it.
struct StuckPort {
    HANDLE hHolding = CreateEventA(nullptr, TRUE, FALSE, nullptr);   // it holds a message
    HANDLE hLetGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<Message> got;   // the sender's alone until it is let go and the sending ends
    ~StuckPort()
    {
        CloseHandle(hHolding);
        CloseHandle(hLetGo);
    }
    std::vector<unsigned long> Messages() const
    {
        std::vector<unsigned long> out;
        for (const Message& m : got)
            out.push_back(m.msg);
        return out;
    }
};

void WINAPI StuckRecord(void* user, unsigned long tick, unsigned long msg)
{
    StuckPort* port = static_cast<StuckPort*>(user);
    SetEvent(port->hHolding);
    WaitForSingleObject(port->hLetGo, INFINITE);
    port->got.push_back({tick, msg});
}

// Every key of every channel struck at once, for ever, each for 2 intervals: one moment
// makes more than the stream holds (the oldest notes give way to the newest).
Bytes Busy()
{
    Bytes e;
    Control(e, 0, 116, 0);
    for (uint8_t c = 0; c < 16; ++c)
        for (uint8_t k = 0; k < 128; ++k)
            NoteOn(e, c, k, 100, 2);
    Wait(e, 3);
    Control(e, 0, 117, 127);
    End(e);
    return MakeXmidi({e});
}

struct Flood {
    HSEQUENCE hSequence;
    HMDIDRIVER hDriver;
    double longest = 0;
};

// The program's calls for 2 s: volumes, master volumes, stops and resumes, status.
DWORD WINAPI FloodCalls(LPVOID param)
{
    Flood* flood = static_cast<Flood*>(param);
    const LONGLONG start = Now();
    for (int i = 0; Ms(Now() - start) < 2000; ++i) {
        const LONGLONG before = Now();
        AIL_set_sequence_volume(flood->hSequence, i % 77, 0);   // never the last word's 77
        if (i % 50 == 0)
            AIL_set_XMIDI_master_volume(flood->hDriver, 100 + i % 28);
        if (i % 400 == 0)
            AIL_stop_sequence(flood->hSequence);
        AIL_resume_sequence(flood->hSequence);
        AIL_sequence_status(flood->hSequence);
        flood->longest = std::max(flood->longest, Ms(Now() - before));
        Sleep(0);
    }
    return 0;
}

TEST(ProgramFades, NoCallWaitsForAPortThatTakesNothing)
{
    StuckPort port;
    MSSHEAPSTATS before = {}, open = {}, stuck = {}, closed = {};
    MssGetHeapStats(&before);
    HMDIDRIVER d = OpenRecording(StuckRecord, &port, 0);
    MssGetHeapStats(&open);
    static const Bytes busy = Busy();
    HSEQUENCE s = StartSequence(d, busy);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(port.hHolding, 30000));

    Flood flood{s, d};
    HANDLE worker = CreateThread(nullptr, 0, FloodCalls, &flood, 0, nullptr);
    const bool returned = WaitForSingleObject(worker, 60000) == WAIT_OBJECT_0;
    MssGetHeapStats(&stuck);
    if (!returned) {
        SetEvent(port.hLetGo);
        WaitForSingleObject(worker, INFINITE);
    }
    CloseHandle(worker);
    // The last word: stopped, at a volume of 77 under a master volume of 127.
    AIL_stop_sequence(s);
    AIL_set_XMIDI_master_volume(d, 127);
    AIL_set_sequence_volume(s, 77, 0);
    SetEvent(port.hLetGo);
    AIL_midiOutClose(d);
    MssGetHeapStats(&closed);

    ASSERT_TRUE(returned) << "a call waited for the port";
    EXPECT_LT(flood.longest, 1000.0);
    // The driver's memory is what it took when it opened: the stream waits in it.
    EXPECT_EQ(open.nBlocks, stuck.nBlocks);
    EXPECT_EQ(open.nBytes, stuck.nBytes);
    EXPECT_EQ(before.nBlocks, closed.nBlocks);
    EXPECT_EQ(before.nBytes, closed.nBytes);
    // Nothing was lost: every note went on and off by turns and ended off, and each channel
    // was left at the last volume set (the sequence's own 100 at 77 of 127).
    EXPECT_EQ(-1, FirstOutOfTurn(port.Messages()));
    EXPECT_TRUE(LeftSounding(port.Messages()).empty());
    std::map<unsigned long, unsigned long> volume;
    for (unsigned long m : port.Messages())
        if (IsVolume(m))
            volume[m & 0x0F] = m >> 16;
    ASSERT_EQ(16u, volume.size());
    for (const auto& v : volume)
        EXPECT_EQ(100ul * 77 / 127, v.second) << "channel " << v.first;
    // The first interval filled the stream and the music waited there (the timing thread,
    // held by the port, ran no more): the port got a full stream, the last note-offs in the
    // places kept for them, at most an event's room short, and one volume for each channel.
    EXPECT_LE(port.got.size(), (size_t)AIL_MIDI_STREAM_ROOM + 1 + 16);
    EXPECT_GE(port.got.size(), (size_t)AIL_MIDI_STREAM_ROOM - 2 + 16);
}

// --- the order, message by message -----------------------------------------------------

// Two notes that sound on, a note of one interval, a volume of channel 1 of the music's own,
// then a first note on channel 2.
Bytes Steps()
{
    Bytes e;
    NoteOn(e, 0, 60, 100, 100);
    NoteOn(e, 1, 62, 100, 100);
    Wait(e, 1);
    NoteOn(e, 0, 64, 100, 1);
    Wait(e, 1);
    Control(e, 1, 7, 90);
    Wait(e, 1);
    NoteOn(e, 2, 66, 100, 50);
    Wait(e, 100);
    End(e);
    return MakeXmidi({e});
}

unsigned long Volume(unsigned long channel, unsigned long own, unsigned long sequence, unsigned long master)
{
    return Msg(0xB0 | channel, 7, own * sequence * master / (127 * 127));
}

// Plays Steps() on a manual clock whose first interval's first message the port holds while
// `meanwhile` makes the program's calls and runs the next intervals: what they make waits,
// and the sender then gives it to the port in its order.
std::vector<Message> WhileThePortHolds(const std::function<void(HMDIDRIVER, HSEQUENCE)>& meanwhile)
{
    static const Bytes steps = Steps();
    StuckPort port;
    HMDIDRIVER d = OpenRecording(StuckRecord, &port, 1);
    HSEQUENCE s = StartSequence(d, steps);
    struct First {
        HMDIDRIVER d;
        static DWORD WINAPI Run(LPVOID p)
        {
            MssAdvanceMidi(static_cast<First*>(p)->d, 1);   // sends, and is held by the port
            return 0;
        }
    } first{d};
    HANDLE sender = CreateThread(nullptr, 0, First::Run, &first, 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(port.hHolding, 30000));
    meanwhile(d, s);
    SetEvent(port.hLetGo);
    WaitForSingleObject(sender, INFINITE);
    CloseHandle(sender);
    AIL_midiOutClose(d);
    return port.got;
}

TEST(SenderOrder, TheStreamGoesFirstAndOnlyTheLatestVolumeWaits)
{
    const std::vector<Message> got = WhileThePortHolds([](HMDIDRIVER d, HSEQUENCE s) {
        AIL_set_sequence_volume(s, 50, 0);   // replaced by the next one ...
        AIL_set_sequence_volume(s, 60, 0);
        MssAdvanceMidi(d, 1);
        AIL_set_XMIDI_master_volume(d, 100);   // ... and by this one
        MssAdvanceMidi(d, 1);                  // the music's own volume of channel 1
        MssAdvanceMidi(d, 1);
    });
    const std::vector<Message> expected = {
        {0, Msg(0x90, 60, 100)}, {0, Msg(0x91, 62, 100)}, {1, Msg(0x90, 64, 100)},
        {2, Msg(0x80, 64, 0)},   {2, Volume(1, 90, 60, 100)},   // channel 1's volume from the program gave way
        {3, Volume(2, 100, 60, 100)},   // the sequence below full volume starts channel 2
        {3, Msg(0x92, 66, 100)}, {2, Volume(0, 100, 60, 100)},   // the latest of the program's volumes
        {4, Msg(0x80, 60, 0)},   {4, Msg(0x81, 62, 0)},   {4, Msg(0x82, 66, 0)},   // the close's
    };
    EXPECT_EQ(expected, got);
}

TEST(SenderOrder, AWaitingRampStepTakesTheNextStepsValue)
{
    const std::vector<Message> got = WhileThePortHolds([](HMDIDRIVER d, HSEQUENCE s) {
        AIL_set_sequence_volume(s, 30, 25);   // 127 to 30 in 3 intervals: 95, 63, 30
        MssAdvanceMidi(d, 3);
    });
    const std::vector<Message> expected = {
        {0, Msg(0x90, 60, 100)},
        {0, Msg(0x91, 62, 100)},
        {3, Volume(0, 100, 30, 127)},   // the first step's place, the last step's value
        {2, Volume(1, 100, 63, 127)},   // the second step's: the music's own volume came after it
        {1, Msg(0x90, 64, 100)},
        {2, Msg(0x80, 64, 0)},
        {2, Volume(1, 90, 63, 127)},
        {3, Volume(1, 90, 30, 127)},
        {3, Volume(2, 100, 30, 127)},
        {3, Msg(0x92, 66, 100)},
        {4, Msg(0x80, 60, 0)},
        {4, Msg(0x81, 62, 0)},
        {4, Msg(0x82, 66, 0)},
    };
    EXPECT_EQ(expected, got);
}

// --- closing while another thread calls ---------------------------------------------------

std::atomic<long> g_counted{0};
void WINAPI CountRecord(void*, unsigned long, unsigned long) { ++g_counted; }

struct Caller {
    std::atomic<void*> hDriver{nullptr};
    std::atomic<void*> hSequence{nullptr};
    std::atomic<bool> bStop{false};
    std::atomic<long> nRounds{0};
};

// Every MIDI call, over and over, on whatever handles the main thread last gave out (stale
// ones among them).
DWORD WINAPI CallOnAndOn(LPVOID param)
{
    static const Bytes rounds = Rounds();
    Caller* c = static_cast<Caller*>(param);
    for (long i = 0; !c->bStop; ++i) {
        HMDIDRIVER d = c->hDriver;
        HSEQUENCE s = c->hSequence;
        AIL_set_sequence_volume(s, i % 128, 0);
        AIL_set_sequence_volume(s, 127, 20);
        AIL_set_XMIDI_master_volume(d, 100 + i % 28);
        MssAdvanceMidi(d, 1);
        if (i % 3 == 0) {
            AIL_stop_sequence(s);
            AIL_resume_sequence(s);
        }
        if (i % 7 == 0) {
            AIL_init_sequence(s, rounds.data(), 0);
            AIL_start_sequence(s);
        }
        if (i % 11 == 0)
            AIL_release_sequence_handle(AIL_allocate_sequence_handle(d));
        AIL_sequence_status(s);
        AIL_XMIDI_master_volume(d);
        ++c->nRounds;
    }
    return 0;
}

TEST(ShutDown, ClosingWhileAnotherThreadCallsLeavesNothingActingOrAllocated)
{
    static const Bytes rounds = Rounds();
    MSSHEAPSTATS before = {}, after = {};
    MssGetHeapStats(&before);
    Caller caller;
    HANDLE worker = CreateThread(nullptr, 0, CallOnAndOn, &caller, 0, nullptr);
    for (int cycle = 0; cycle < 60; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        EXPECT_EQ(1, AIL_startup());
        MssRecordMidi(CountRecord, nullptr, cycle % 2);
        HMDIDRIVER d = nullptr;
        const long opened = AIL_midiOutOpen(&d, nullptr, AIL_MAPPER);
        MssRecordMidi(nullptr, nullptr, 0);
        EXPECT_EQ(0, opened) << AIL_last_error();
        if (opened != 0)
            break;   // the other thread is stopped below
        HSEQUENCE s = StartSequence(d, rounds);
        caller.hDriver = d;
        caller.hSequence = s;
        // The other thread makes a few rounds of calls on these, then they are closed.
        const long from = caller.nRounds;
        const DWORD start = GetTickCount();
        while (caller.nRounds - from < 3 && GetTickCount() - start < 30000)
            Sleep(0);
        if (cycle % 3 == 0)
            AIL_shutdown();
        else
            AIL_midiOutClose(d);
        // Stale from now on, whatever the other thread still does with them.
        EXPECT_EQ(0, AIL_XMIDI_master_volume(d));
        EXPECT_EQ((unsigned long)AIL_FREE, AIL_sequence_status(s));
        EXPECT_EQ(nullptr, AIL_allocate_sequence_handle(d));
        if (cycle % 3)
            AIL_shutdown();
    }
    caller.bStop = true;
    const bool ended = WaitForSingleObject(worker, 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(worker, 1);
    CloseHandle(worker);
    ASSERT_TRUE(ended) << "the other thread hung";
    MssGetHeapStats(&after);
    EXPECT_EQ(before.nBlocks, after.nBlocks);
    EXPECT_EQ(before.nBytes, after.nBytes);
    EXPECT_GT(g_counted.load(), 0);
}

} // namespace
