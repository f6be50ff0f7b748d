// The audio library's XMIDI reader and sequencer on a recording driver (the machines have
// no MIDI device): which sequence of a catalogue plays, which damaged files are refused
// with the reason, never read past their end, and what a long script sends, interval by
// interval, on a manual clock and on the timing thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "mss32_test.h"
#include "soundfiles.h"

using namespace soundtest;

namespace {

class Sequencer : public testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        MssRecordMidi(Record, nullptr, 1);
        ASSERT_EQ(0, AIL_midiOutOpen(&m_driver, nullptr, AIL_MAPPER));
    }
    void TearDown() override
    {
        AIL_midiOutClose(m_driver);
        MssRecordMidi(nullptr, nullptr, 0);
    }
    HMDIDRIVER m_driver = nullptr;
};

TEST_F(Sequencer, SequenceNumberPicksTheFormOfTheCatalogue)
{
    Bytes a, b;
    Program(a, 0, 1);
    End(a);
    Program(b, 3, 9);
    End(b);
    const Bytes image = MakeXmidi({a, b});
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, AIL_init_sequence(s, image.data(), 1));
    AIL_start_sequence(s);
    MssAdvanceMidi(m_driver, 1);
    ASSERT_EQ(1u, g_heard.size());
    EXPECT_EQ(Msg(0xC3, 9, 0), g_heard[0].msg);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sequence_status(s));
    EXPECT_EQ(0, AIL_init_sequence(s, image.data(), 2));
    EXPECT_STREQ("No sequence 2 (the file holds 2)", AIL_last_error());
    // A single FORM XMID without directory is sequence 0.
    const Bytes single = IffGroup("FORM", "XMID", IffChunk("EVNT", b));
    EXPECT_EQ(1, AIL_init_sequence(s, single.data(), 0));
    AIL_release_sequence_handle(s);
}

struct Damage {
    const char* name;
    std::function<Bytes()> make;
    const char* error;
};

void SetBe32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

// In MakeXmidi's image: FORM XDIR (0-11), INFO (12-21), CAT (22-33), FORM XMID (34-45),
// EVNT header at 46.
std::vector<Damage> Damages()
{
    const Bytes good = Events([](Bytes& e) { NoteOn(e, 0, 60, 100, 10); End(e); });
    return {
        {"not XMIDI", [] { Bytes b = MakeWav(22050, 1, 8, Saw8(10)); return b; }, "Not an XMIDI file"},
        {"EVNT past its FORM", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 50, 4000); return b; },
         "Chunk 'EVNT' runs past the end of its sequence"},
        {"FORM past the CAT", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 38, 0x10000000); return b; },
         "Chunk 'FORM' runs past the end of the CAT chunk"},
        {"INFO past the XDIR", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 16, 100); return b; },
         "Chunk 'INFO' runs past the end of the XDIR chunk"},
        {"no EVNT", [=] { Bytes b = MakeXmidi({good}); b[46] = 'X'; return b; }, "The sequence has no EVNT chunk"},
        {"note without duration", [] { return MakeXmidi({Bytes{0x90, 60, 100}}); },
         "Damaged note duration at offset 0"},
        {"endless duration", [] { return MakeXmidi({Bytes{0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01}}); },
         "Damaged note duration at offset 0"},
        {"data byte with the top bit", [] { return MakeXmidi({Bytes{0x05, 0xB0, 0x87, 0x10}}); },
         "Damaged event data at offset 1"},
        {"cut event", [] { return MakeXmidi({Bytes{0x10, 0xE0, 0x10}}); }, "Event at offset 1 runs past the end"},
        {"meta past the end", [] { return MakeXmidi({Bytes{0xFF, 0x01, 0x20, 'a'}}); },
         "Damaged meta event at offset 0"},
        {"unknown event", [] { return MakeXmidi({Bytes{0x01, 0xF4}}); }, "Unknown event 0xF4 at offset 1"},
        {"FORM without room for its type", [] { return Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0}; },
         "Damaged FORM chunk"},
        {"FORM after the XDIR without room for its type",
         [] {
             Bytes b = MakeXmidi({Bytes{}});
             b.resize(22);   // the XDIR alone
             PutId(b, "FORM");
             PutBe32(b, 2);
             b.insert(b.end(), {'X', 'M'});
             return b;
         },
         "Damaged FORM chunk"},
    };
}

TEST_F(Sequencer, DamagedFilesAreRefusedWithTheReason)
{
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_NE(nullptr, s);
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        FencedImage fenced(d.make());
        EXPECT_EQ(0, AIL_init_sequence(s, fenced.Data(), 0));
        EXPECT_STREQ(d.error, AIL_last_error());
        AIL_start_sequence(s);
        EXPECT_NE((unsigned long)AIL_PLAYING, AIL_sequence_status(s));
    }
    AIL_release_sequence_handle(s);
    EXPECT_TRUE(g_heard.empty());
}

// --- moments without time ---------------------------------------------------------------

struct Moment {
    const char* name;
    std::function<void(Bytes&)> events;
    unsigned long status;   // after 20 intervals
    size_t ons;             // note-ons sent by then
};

// Loops that let no time pass end the sequence when they would never end, and play out
// when they do end.
std::vector<Moment> Moments()
{
    return {
        {"a loop for ever without time",
         [](Bytes& e) {
             NoteOn(e, 0, 40, 100, 50);
             Control(e, 0, 116, 0);
             NoteOn(e, 0, 41, 100, 0);
             Control(e, 0, 117, 127);
             End(e);
         },
         AIL_DONE, 2},
        {"five passes without time, then a note",
         [](Bytes& e) {
             Control(e, 0, 116, 5);
             NoteOn(e, 0, 41, 100, 0);
             Control(e, 0, 117, 127);
             Wait(e, 3);
             NoteOn(e, 0, 42, 100, 1);
             Wait(e, 100);
             End(e);
         },
         AIL_PLAYING, 6},
        {"a loop for ever whose inner loop takes no time, with time after it",
         [](Bytes& e) {
             Control(e, 0, 116, 0);
             Control(e, 0, 116, 2);
             NoteOn(e, 0, 43, 100, 0);
             Control(e, 0, 117, 127);
             Wait(e, 4);
             Control(e, 0, 117, 127);
             End(e);
         },
         AIL_PLAYING, 10},
        {"a loop for ever around an inner loop, no time in either",
         [](Bytes& e) {
             Control(e, 0, 116, 0);
             Control(e, 0, 116, 2);
             NoteOn(e, 0, 43, 100, 0);
             Control(e, 0, 117, 127);
             Control(e, 0, 117, 127);
             End(e);
         },
         AIL_DONE, 2},
    };
}

TEST_F(Sequencer, LoopsWithoutTimeEndOnlyWhenTheyWouldNever)
{
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_NE(nullptr, s);
    for (const Moment& m : Moments()) {
        SCOPED_TRACE(m.name);
        g_heard.clear();
        const Bytes image = MakeXmidi({Events(m.events)});
        ASSERT_EQ(1, AIL_init_sequence(s, image.data(), 0));
        AIL_start_sequence(s);
        MssAdvanceMidi(m_driver, 20);
        EXPECT_EQ(m.status, AIL_sequence_status(s));
        size_t ons = 0;
        for (const Message& h : g_heard)
            ons += (h.msg & 0xF0) == 0x90;
        EXPECT_EQ(m.ons, ons);
        AIL_stop_sequence(s);
    }
    AIL_release_sequence_handle(s);
}

// A moment that makes more messages than the stream holds goes on in the next interval,
// where there is room again: nothing is lost, and the driver allocates nothing for it.
TEST_F(Sequencer, AMomentLargerThanTheStreamGoesOnInTheNextInterval)
{
    const uint32_t notes = AIL_MIDI_STREAM_ROOM / 2 + 50;
    Bytes e;
    for (uint32_t i = 0; i < notes; ++i)
        NoteOn(e, (uint8_t)(i % 16), (uint8_t)(i / 16 % 128), 100, 0);
    Wait(e, 1);
    End(e);
    const Bytes image = MakeXmidi({e});
    MSSHEAPSTATS before = {}, after = {};
    MssGetHeapStats(&before);
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_EQ(1, AIL_init_sequence(s, image.data(), 0));
    AIL_start_sequence(s);
    MssAdvanceMidi(m_driver, 3);
    MssGetHeapStats(&after);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sequence_status(s));
    AIL_release_sequence_handle(s);
    EXPECT_EQ(before.nBlocks, after.nBlocks);
    EXPECT_EQ(before.nBytes, after.nBytes);
    // Each note on and at once off, in the order of the file; those past the room a moment
    // later.
    ASSERT_EQ(2 * notes, g_heard.size());
    size_t inFirst = 0;
    for (uint32_t i = 0; i < notes; ++i) {
        const unsigned long key = i / 16 % 128, channel = i % 16;
        EXPECT_EQ(Msg(0x90 | channel, key, 100), g_heard[2 * i].msg) << "note " << i;
        EXPECT_EQ(Msg(0x80 | channel, key, 0), g_heard[2 * i + 1].msg) << "note " << i;
        inFirst += g_heard[2 * i].tick == g_heard[0].tick;
    }
    EXPECT_EQ((size_t)AIL_MIDI_STREAM_ROOM / 2 - 1, inFirst);
    EXPECT_EQ(g_heard[0].tick + 1, g_heard.back().tick);
}

// --- a long script: what the sequencer sends, interval by interval ----------------------

// Chords of 64 notes on 16 channels under a loop, with controllers, program changes and
// bends between them.
Bytes ChordSong()
{
    Bytes e;
    Program(e, 0, 10);
    Control(e, 3, 7, 90);
    Control(e, 0, 116, 4);
    for (int chord = 0; chord < 3; ++chord) {
        for (uint8_t k = 0; k < 64; ++k)
            NoteOn(e, (uint8_t)(k % 16), (uint8_t)(30 + k), (uint8_t)(60 + chord), (uint32_t)(20 + k % 7));
        e.insert(e.end(), {(uint8_t)(0xE0 | chord), 0x10, (uint8_t)(0x40 + chord)});
        Wait(e, 9);
        Control(e, (uint8_t)(chord + 4), 10, (uint8_t)(20 * chord));
        Program(e, (uint8_t)(chord + 4), (uint8_t)(chord + 1));
        Wait(e, 15);
    }
    Control(e, 0, 117, 127);
    End(e);
    return MakeXmidi({e});
}

// 258 long notes struck one an interval, two at a time: 130 more than a sequence keeps
// sounding, so the oldest give way.
Bytes CrowdSong()
{
    Bytes e;
    for (uint32_t i = 0; i < 129; ++i) {
        NoteOn(e, 9, (uint8_t)(i % 128), 100, 400);
        NoteOn(e, 10, (uint8_t)((i * 5) % 128), 90, 300 + i);
        Wait(e, 1);
    }
    Wait(e, 50);
    End(e);
    return MakeXmidi({e});
}

// A 64-bit FNV-1a digest of the messages and their intervals.
uint64_t Digest(const std::vector<Message>& heard)
{
    uint64_t h = 14695981039346656037ull;
    for (const Message& m : heard)
        for (unsigned long v : {m.tick, m.msg})
            for (int i = 0; i < 4; ++i) {
                h ^= (v >> (8 * i)) & 0xFF;
                h *= 1099511628211ull;
            }
    return h;
}

// The program's calls at their intervals: fades step by step and by ramps, master volumes,
// stops and resumes, a release with a new handle started in its place, a restart, a new
// file for a handle, and the close.
std::vector<Message> PlayScript(HMDIDRIVER d)
{
    static const Bytes chords = ChordSong(), crowd = CrowdSong();
    g_heard.clear();
    HSEQUENCE a = AIL_allocate_sequence_handle(d);
    HSEQUENCE b = AIL_allocate_sequence_handle(d);
    EXPECT_EQ(1, AIL_init_sequence(a, chords.data(), 0));
    EXPECT_EQ(1, AIL_init_sequence(b, crowd.data(), 0));
    AIL_set_sequence_volume(a, 100, 0);
    AIL_start_sequence(a);
    AIL_start_sequence(b);
    for (int t = 0; t < 700; ++t) {
        if (t >= 20 && t < 120 && t % 2 == 0)
            AIL_set_sequence_volume(a, 100 - (t - 20) / 2, 0);   // a fade, frame by frame
        if (t == 130)
            AIL_set_sequence_volume(a, 127, 400);   // a ramp of 48 intervals
        if (t == 150)
            AIL_set_XMIDI_master_volume(d, 90);
        if (t == 160)
            AIL_set_sequence_volume(b, 30, 250);
        if (t == 200)
            AIL_stop_sequence(a);
        if (t == 230)
            AIL_resume_sequence(a);
        if (t == 260)
            AIL_release_sequence_handle(b);
        if (t == 270) {
            b = AIL_allocate_sequence_handle(d);
            EXPECT_EQ(1, AIL_init_sequence(b, crowd.data(), 0));
            AIL_start_sequence(b);
        }
        if (t == 300)
            AIL_start_sequence(a);   // from the beginning again
        if (t == 330)
            AIL_set_XMIDI_master_volume(d, 127);
        if (t == 400) {
            EXPECT_EQ(1, AIL_init_sequence(a, crowd.data(), 0));
        }
        if (t == 410)
            AIL_start_sequence(a);
        MssAdvanceMidi(d, 1);
    }
    AIL_midiOutClose(d);
    return g_heard;
}

TEST(SequencerStream, TheScriptSendsWhatItAlwaysSent)
{
    MssRecordMidi(Record, nullptr, 1);
    HMDIDRIVER d = nullptr;
    ASSERT_EQ(0, AIL_midiOutOpen(&d, nullptr, AIL_MAPPER));
    MssRecordMidi(nullptr, nullptr, 0);
    const std::vector<Message> heard = PlayScript(d);
    // The figures of this stream as the sequencer has always sent it: its count, its digest
    // and its last message. Any change to what it plays, or when, shows here.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(5441u, heard.size());
    EXPECT_EQ(0x73B698C50404F284ull, Digest(heard));
    EXPECT_EQ((Message{700, Msg(0x8A, 0, 0)}), heard.back());
}

// The port holds the timing thread still once, for 1.5 s (as a process held still by the
// system would): more than a second of intervals is then due at once.
long g_stallAt = -1;
void WINAPI StallingRecord(void* user, unsigned long tick, unsigned long msg)
{
    if ((long)g_heard.size() == g_stallAt)
        Sleep(1500);
    Record(user, tick, msg);
}

// On the timing thread, with nothing of the program's in flight, a sequence sends what it
// sends on a manual clock, in the same intervals; so it does when the timing thread was held
// still for longer than its catching up goes back: the music stops for that long and then
// goes on where it was, no interval of it dropped.
TEST(SequencerStream, TheTimingThreadSendsWhatTheManualClockSends)
{
    static const Bytes chords = ChordSong();
    struct Run {
        const char* name;
        long manual;
        long stallAt;
    };
    const Run runs[] = {{"manual clock", 1, -1}, {"timing thread", 0, -1}, {"timing thread held 1.5 s", 0, 300}};
    std::vector<Message> streams[3];
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(runs[r].name);
        g_heard.clear();
        g_stallAt = runs[r].stallAt;
        MssRecordMidi(StallingRecord, nullptr, runs[r].manual);
        HMDIDRIVER d = nullptr;
        ASSERT_EQ(0, AIL_midiOutOpen(&d, nullptr, AIL_MAPPER));
        MssRecordMidi(nullptr, nullptr, 0);
        HSEQUENCE s = AIL_allocate_sequence_handle(d);
        ASSERT_EQ(1, AIL_init_sequence(s, chords.data(), 0));
        AIL_start_sequence(s);
        const DWORD start = GetTickCount();
        while (AIL_sequence_status(s) == AIL_PLAYING && GetTickCount() - start < 60000) {
            if (runs[r].manual)
                MssAdvanceMidi(d, 1);
            else
                Sleep(10);
        }
        EXPECT_EQ((unsigned long)AIL_DONE, AIL_sequence_status(s));
        AIL_midiOutClose(d);   // the timing thread's last messages are in
        streams[r] = Heard();
    }
    g_stallAt = -1;
    ASSERT_GT(streams[0].size(), 1000u);
    EXPECT_EQ(streams[0], streams[1]);
    EXPECT_EQ(streams[0], streams[2]);
}

} // namespace
