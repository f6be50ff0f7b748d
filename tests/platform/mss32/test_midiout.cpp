// The MIDI output and the library's lock: every message (the sequencer's, a stop's
// note-offs, a volume's controllers, a close's note-offs) reaches the device after the lock
// is released, in the order the library gives them (mss32.h), so that a slow MIDI port
// never holds the digital output or the program's calls. Runs with the sound sink (a wave device).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "audiotest.h"

using namespace soundtest;

namespace {

// --- a recorder that looks whether the lock is free while it has a message --------------

std::vector<HANDLE> g_probeThreads;
std::atomic<int> g_probe{0};   // messages still to look at
std::atomic<int> g_lockHeld{0};
std::atomic<int> g_lockFree{0};

DWORD WINAPI TakeTheLock(LPVOID)
{
    AIL_set_preference(1000, 0);   // takes the library's lock, changes nothing
    return 0;
}

// Another thread takes the library's lock while the recorder has the message: it can only
// when the message is sent after the lock was released.
void WINAPI ProbingRecord(void* user, unsigned long tick, unsigned long msg)
{
    Record(user, tick, msg);
    if (g_probe.load() <= 0)
        return;
    --g_probe;
    // A lock held by the sender is held until this returns, however long the probe waits;
    // a free one is taken as soon as a busy machine runs the probe.
    HANDLE t = CreateThread(nullptr, 0, TakeTheLock, nullptr, 0, nullptr);
    const bool free = WaitForSingleObject(t, 3000) == WAIT_OBJECT_0;
    ++(free ? g_lockFree : g_lockHeld);
    g_probeThreads.push_back(t);   // a thread kept waiting ends once the lock is free
}

void JoinProbes()
{
    for (HANDLE t : g_probeThreads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    g_probeThreads.clear();
}

// Two notes sounding on channels 0 and 1 at sequence volume 100, a third due one interval
// later.
Bytes Chord()
{
    Bytes e;
    NoteOn(e, 0, 60, 100, 50);
    NoteOn(e, 1, 62, 100, 50);
    Wait(e, 1);
    NoteOn(e, 0, 64, 100, 10);
    Wait(e, 100);
    End(e);
    return MakeXmidi({e});
}

unsigned long Volume(unsigned long own, unsigned long sequence, unsigned long master)
{
    return own * sequence * master / (127 * 127);
}

// The messages the recorder got, without their intervals.
std::vector<unsigned long> HeardMessages()
{
    std::vector<unsigned long> out;
    for (const Message& m : g_heard)
        out.push_back(m.msg);
    return out;
}

struct Way {
    const char* name;
    std::function<void(HMDIDRIVER, HSEQUENCE)> act;
    std::vector<unsigned long> sent;   // the messages the act sends, in order
    bool closes = false;
};

std::vector<Way> Ways()
{
    static const Bytes other = MakeXmidi({Events([](Bytes& e) { End(e); })});
    const std::vector<unsigned long> offs = {Msg(0x80, 60, 0), Msg(0x81, 62, 0)};
    return {
        {"interval", [](HMDIDRIVER d, HSEQUENCE) { MssAdvanceMidi(d, 1); }, {Msg(0x90, 64, 100)}},
        {"stop", [](HMDIDRIVER, HSEQUENCE s) { AIL_stop_sequence(s); }, offs},
        {"start again", [](HMDIDRIVER, HSEQUENCE s) { AIL_start_sequence(s); }, offs},
        {"init", [](HMDIDRIVER, HSEQUENCE s) { EXPECT_EQ(1, AIL_init_sequence(s, other.data(), 0)); }, offs},
        {"release", [](HMDIDRIVER, HSEQUENCE s) { AIL_release_sequence_handle(s); }, offs},
        {"close", [](HMDIDRIVER d, HSEQUENCE) { AIL_midiOutClose(d); }, offs, true},
        {"sequence volume", [](HMDIDRIVER, HSEQUENCE s) { AIL_set_sequence_volume(s, 50, 0); },
         {Msg(0xB0, 7, Volume(100, 50, 127)), Msg(0xB1, 7, Volume(100, 50, 127))}},
        {"volume ramp", [](HMDIDRIVER d, HSEQUENCE s) {
             AIL_set_sequence_volume(s, 40, 10);   // one interval long
             MssAdvanceMidi(d, 1);
         },
         {Msg(0xB0, 7, Volume(100, 40, 127)), Msg(0xB1, 7, Volume(100, 40, 127)), Msg(0x90, 64, 100)}},
        {"master volume", [](HMDIDRIVER d, HSEQUENCE) { AIL_set_XMIDI_master_volume(d, 64); },
         {Msg(0xB0, 7, Volume(100, 100, 64)), Msg(0xB1, 7, Volume(100, 100, 64))}},
    };
}

TEST(MidiOutput, EveryMessageIsSentOutsideTheLockInOrder)
{
    const Bytes chord = Chord();
    for (const Way& w : Ways()) {
        SCOPED_TRACE(w.name);
        g_heard.clear();
        HMDIDRIVER d = OpenRecording(ProbingRecord, nullptr, 1);
        HSEQUENCE s = StartSequence(d, chord);
        AIL_set_sequence_volume(s, 100, 0);
        MssAdvanceMidi(d, 1);
        const std::vector<unsigned long> started = {Msg(0xB0, 7, Volume(100, 100, 127)), Msg(0x90, 60, 100),
                                                    Msg(0xB1, 7, Volume(100, 100, 127)), Msg(0x91, 62, 100)};
        ASSERT_EQ(started, HeardMessages());

        g_heard.clear();
        g_lockHeld = g_lockFree = 0;
        g_probe = 100;
        w.act(d, s);
        g_probe = 0;
        EXPECT_EQ(w.sent, HeardMessages());
        EXPECT_EQ(0, g_lockHeld.load());
        EXPECT_EQ((int)w.sent.size(), g_lockFree.load());
        if (!w.closes)
            AIL_midiOutClose(d);
        JoinProbes();
    }
}

TEST(MidiOutput, TheTimingThreadSendsOutsideTheLock)
{
    Bytes e;
    for (uint8_t k = 0; k < 8; ++k)
        NoteOn(e, 0, (uint8_t)(50 + k), 100, 1);
    Wait(e, 2);
    End(e);
    const Bytes image = MakeXmidi({e});
    g_heard.clear();
    g_lockHeld = g_lockFree = 0;
    g_probe = 4;
    HMDIDRIVER d = OpenRecording(ProbingRecord, nullptr, 0);
    HSEQUENCE s = StartSequence(d, image);
    const DWORD start = GetTickCount();
    while (AIL_sequence_status(s) == AIL_PLAYING && GetTickCount() - start < 5000)
        Sleep(5);
    AIL_midiOutClose(d);   // the timing thread has ended: its messages are all in
    JoinProbes();
    EXPECT_EQ(16u, g_heard.size());
    EXPECT_EQ(4, g_lockFree.load());
    EXPECT_EQ(0, g_lockHeld.load());
}

// --- a slow MIDI port beside the digital output ---------------------------------------

// Chords of 64 notes for ever, each note ending as the next chord starts: 128 messages,
// 128 ms of the port, in one interval.
Bytes Chords()
{
    Bytes e;
    Control(e, 0, 116, 0);
    for (uint8_t k = 0; k < 64; ++k)
        NoteOn(e, (uint8_t)(k % 4), (uint8_t)(30 + k), 100, 12);
    Wait(e, 12);
    Control(e, 0, 117, 127);
    End(e);
    return MakeXmidi({e});
}

// A slow port that, in the middle of each of its first chords, waits until the digital
// output has handed the device another block and the program has gone through its calls
// twice more. A sender that held the library's lock would keep both from it for as long as
// it waited: the wait gives up after WAIT_MS, and the port is watched no more.
struct WatchedPort {
    enum { CHORDS = 4, WAIT_MS = 20000 };
    SlowPort port;
    HDIGDRIVER digital = nullptr;
    std::atomic<long> rounds{0};   // the program's rounds of calls
    std::atomic<int> watched{0};   // chords watched to the end of the wait
    std::atomic<int> free{0};      // of them, those beside which both went on
    bool Over() const { return watched.load() == CHORDS || free.load() < watched.load(); }
    // What the digital output has handed the device (the checks stay in the program's
    // thread).
    unsigned long Written() const
    {
        MSSOUTPUTSTATS s = {};
        MssGetOutputStats(digital, &s);
        return s.nBlocksWritten;
    }
};

void WINAPI WatchingRecord(void* user, unsigned long tick, unsigned long msg)
{
    WatchedPort* w = static_cast<WatchedPort*>(user);
    SlowRecord(&w->port, tick, msg);
    if (w->port.count.load() % 128 != 64 || w->Over())
        return;
    const unsigned long written = w->Written();
    const long rounds = w->rounds.load();
    bool free = false;
    for (const DWORD t0 = GetTickCount(); !free && GetTickCount() - t0 < WatchedPort::WAIT_MS; Sleep(1))
        free = w->Written() > written && w->rounds.load() >= rounds + 2;
    w->free += free;
    ++w->watched;
}

TEST(MidiOutput, ASlowPortHoldsNeitherTheDigitalOutputNorTheProgram)
{
    ASSERT_EQ(1, AIL_startup());
    const PCMWAVEFORMAT f = PcmFormat(1, 22050, 8);
    HDIGDRIVER digital = nullptr;
    ASSERT_EQ(0, AIL_waveOutOpen(&digital, nullptr, AIL_MAPPER, &f)) << AIL_last_error();
    const Bytes tone = MakeWav(22050, 1, 8, Saw8(22050));
    HSAMPLE sample = AIL_allocate_sample_handle(digital);
    ASSERT_EQ(1, AIL_set_sample_file(sample, tone.data(), 0));
    AIL_set_sample_loop_count(sample, 0);
    AIL_start_sample(sample);

    static WatchedPort port;
    port.digital = digital;
    HMDIDRIVER midi = OpenRecording(WatchingRecord, &port, 0);
    const Bytes chords = Chords();
    HSEQUENCE sequence = StartSequence(midi, chords);

    // The program's calls, over and over until the port is watched no more: status,
    // volumes, stops and resumes, samples.
    const std::vector<std::function<void(int)>> calls = {
        [&](int) { AIL_sample_status(sample); },
        [&](int) { AIL_sequence_status(sequence); },
        [&](int i) {
            if (i % 10 == 5)
                AIL_set_sequence_volume(sequence, 100 + i % 20, 0);
        },
        [&](int) { AIL_set_digital_master_volume(digital, AIL_MAX_VOLUME); },
        [&](int i) {
            if (i % 10 == 0)
                AIL_stop_sequence(sequence);
        },
        [&](int) { AIL_resume_sequence(sequence); },
        [&](int) { AIL_release_sample_handle(AIL_allocate_sample_handle(digital)); },
    };
    const DWORD t0 = GetTickCount();
    for (int i = 0; !port.Over() && GetTickCount() - t0 < (WatchedPort::CHORDS + 1) * WatchedPort::WAIT_MS; ++i) {
        for (const auto& call : calls)
            call(i);
        ++port.rounds;
        Sleep(2);
    }
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(sample));
    AIL_midiOutClose(midi);
    AIL_waveOutClose(digital);
    AIL_shutdown();

    EXPECT_EQ((int)WatchedPort::CHORDS, port.free.load())
        << "chords beside which the digital output and the program went on, of " << port.watched.load() << " watched";
    // Each key went on and off by turns, and ended off: the stops' note-offs came in order.
    ASSERT_LT(port.port.count.load(), (long)SlowPort::CAPACITY);
    EXPECT_EQ(-1, FirstOutOfTurn(Messages(port.port)));
    EXPECT_TRUE(LeftSounding(Messages(port.port)).empty());
}

} // namespace
