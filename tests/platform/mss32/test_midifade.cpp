// The program's calls beside a sequence on a slow MIDI port: a fade made call by call (a
// channel volume for each of 16 channels a call) never holds the music back, only the latest
// volume of a channel waits for the port, and no call waits for the port, even one that
// takes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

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

// Plays Rounds() on a recording driver at 1 ms a message while the program sets the
// sequence's volume every `period` ms (0: never), each time to another value.
Figures Fade(SlowPort& port, DWORD period)
{
    static const Bytes rounds = Rounds();
    Figures f;
    port.count = 0;
    HMDIDRIVER d = OpenRecording(SlowRecord, &port, 0);
    HSEQUENCE s = StartSequence(d, rounds);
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
    for (DWORD period : {0ul, 33ul, 16ul, 10ul}) {
        SCOPED_TRACE("a volume every " + std::to_string(period) + " ms");
        const Figures f = Fade(port, period);
        std::printf("volume every %2lu ms: note-ons in 3 s %3d of %d (wall clock %3d), longest note %3ld ms "
                    "(wall clock %3.0f), %3d calls (longest %.2f ms), %4ld volumes sent\n",
                    period, f.onsInPortTime, f.ons, f.onsInTime, f.mostBetween, f.longestNote, f.calls, f.longestCall,
                    f.volumes);
        EXPECT_EQ(16 * ROUNDS, f.ons);
        EXPECT_GE(f.onsInPortTime, 470);
        // While a note sounds the port takes the rest of its round and the volumes that fit
        // into its two intervals (about 45 ms), never a backlog of the program's.
        EXPECT_LE(f.mostBetween, 200);
        EXPECT_LE(f.longestCall, 20.0);
        if (period) {
            EXPECT_GT(f.volumes, 0);
        }
    }
}

// --- a port that takes nothing --------------------------------------------------------

// A port that holds on to its first message until let go: everything else waits for it.
struct StuckPort {
    HANDLE hHolding = CreateEventA(nullptr, TRUE, FALSE, nullptr);   // it holds a message
    HANDLE hLetGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<unsigned long> got;   // the sender's alone until the driver is closed
    ~StuckPort()
    {
        CloseHandle(hHolding);
        CloseHandle(hLetGo);
    }
};

void WINAPI StuckRecord(void* user, unsigned long, unsigned long msg)
{
    StuckPort* port = static_cast<StuckPort*>(user);
    SetEvent(port->hHolding);
    WaitForSingleObject(port->hLetGo, INFINITE);
    port->got.push_back(msg);
}

// 16 notes of 3 intervals every interval, for ever: the stream fills in about a second.
Bytes Busy()
{
    Bytes e;
    Control(e, 0, 116, 0);
    for (uint8_t c = 0; c < 16; ++c)
        NoteOn(e, c, (uint8_t)(50 + c), 100, 3);
    Wait(e, 4);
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
    // The last word: stopped, at a volume of 77 under a master volume of 127.
    AIL_stop_sequence(s);
    AIL_set_XMIDI_master_volume(d, 127);
    AIL_set_sequence_volume(s, 77, 0);
    SetEvent(port.hLetGo);
    if (!returned)
        WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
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
    EXPECT_EQ(-1, FirstOutOfTurn(port.got));
    EXPECT_TRUE(LeftSounding(port.got).empty());
    std::map<unsigned long, unsigned long> volume;
    for (unsigned long m : port.got)
        if (IsVolume(m))
            volume[m & 0x0F] = m >> 16;
    ASSERT_EQ(16u, volume.size());
    for (const auto& v : volume)
        EXPECT_EQ(100ul * 77 / 127, v.second) << "channel " << v.first;
    // The port got no more than the stream holds and one volume for each channel.
    EXPECT_LE(port.got.size(), (size_t)AIL_MIDI_STREAM_ROOM + 16 + 1);
}

} // namespace
