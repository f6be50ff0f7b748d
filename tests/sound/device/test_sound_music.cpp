// XMIDI music: the parser and the sequencer of the audio library, heard through its
// recording driver (the machines have no MIDI device), and the music class around them.
#include "soundtest.h"

#include <functional>

using namespace soundtest;

namespace {

struct Message {
    unsigned long tick;
    unsigned long msg;
    bool operator==(const Message& o) const { return tick == o.tick && msg == o.msg; }
};

std::ostream& operator<<(std::ostream& os, const Message& m)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%lu, %06lX}", m.tick, m.msg);
    return os << text;
}

std::vector<Message> g_heard;

void WINAPI Record(void*, unsigned long tick, unsigned long msg) { g_heard.push_back({tick, msg}); }

// Event stream builders.
void Wait(Bytes& e, uint32_t ticks)
{
    while (ticks > 0x7F) {
        e.push_back(0x7F);
        ticks -= 0x7F;
    }
    if (ticks)
        e.push_back((uint8_t)ticks);
}
void Vlq(Bytes& e, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7)
        tmp[n++] = (uint8_t)(0x80 | (v & 0x7F));
    while (n)
        e.push_back(tmp[--n]);
}
void NoteOn(Bytes& e, uint8_t ch, uint8_t key, uint8_t vel, uint32_t duration)
{
    e.insert(e.end(), {(uint8_t)(0x90 | ch), key, vel});
    Vlq(e, duration);
}
void Control(Bytes& e, uint8_t ch, uint8_t c, uint8_t v) { e.insert(e.end(), {(uint8_t)(0xB0 | ch), c, v}); }
void Program(Bytes& e, uint8_t ch, uint8_t p) { e.insert(e.end(), {(uint8_t)(0xC0 | ch), p}); }
void End(Bytes& e) { e.insert(e.end(), {0xFF, 0x2F, 0x00}); }

unsigned long Msg(unsigned long status, unsigned long a, unsigned long b) { return status | (a << 8) | (b << 16); }

// Messages with ticks counted from the first one.
std::vector<Message> Heard()
{
    std::vector<Message> out = g_heard;
    for (Message& m : out)
        m.tick -= g_heard.front().tick;
    return out;
}

class Music : public SoundFixture {
protected:
    void SetUp() override
    {
        g_heard.clear();
        MssRecordMidi(Record, nullptr, ManualClock());
        SoundFixture::SetUp();
        ASSERT_TRUE(CxMidi::IsMusicOn());
    }
    virtual long ManualClock() { return 1; }
    void Advance(long ticks)
    {
        for (long i = 0; i < ticks; ++i) {
            MssAdvanceMidi(CxMidi::GetDriver(), 1);
            CxSound::Service();
        }
    }
    CxMidi* Make(const Bytes& image, unsigned long flags = 0)
    {
        const std::string file = WaveFile("music.xmi", image);
        return new CxMidi(CxString(file.c_str()), flags);
    }
};

TEST_F(Music, NotesCarryTheirDurationAndIntervalsAddUp)
{
    Bytes e;
    Program(e, 0, 5);
    NoteOn(e, 0, 60, 100, 10);
    Wait(e, 20);
    NoteOn(e, 1, 64, 90, 300);   // a duration of two bytes
    e.insert(e.end(), {0x7F, 0x03});   // 130 in two interval bytes
    Control(e, 1, 10, 40);
    Wait(e, 1);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    static int s_ends;
    s_ends = 0;
    m->SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
    EXPECT_EQ(ERR_NONE, m->Play());
    EXPECT_TRUE(m->IsPlaying());
    Advance(330);
    EXPECT_FALSE(m->IsPlaying());
    EXPECT_EQ(1, s_ends);
    const std::vector<Message> expected = {
        {0, Msg(0xC0, 5, 0)},      {0, Msg(0x90, 60, 100)}, {10, Msg(0x80, 60, 0)},
        {20, Msg(0x91, 64, 90)},   {150, Msg(0xB1, 10, 40)}, {320, Msg(0x81, 64, 0)},
    };
    EXPECT_EQ(expected, Heard());
    delete m;
}

TEST_F(Music, VolumesScaleTheChannelVolume)
{
    Bytes e;
    NoteOn(e, 2, 50, 80, 5);
    Control(e, 2, 7, 120);
    Wait(e, 100);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(64);
    m->Play();
    Advance(2);
    m->SetVol(127);            // at once: the channel gets its own value back
    CxMidi::SetEnvVol(0);      // master volume: silence
    EXPECT_EQ(0, CxMidi::GetEnvVol());
    CxMidi::SetEnvVol(127);
    const std::vector<Message> expected = {
        {0, Msg(0xB2, 7, 100 * 64 / 127)}, {0, Msg(0x92, 50, 80)}, {0, Msg(0xB2, 7, 120 * 64 / 127)},
        {2, Msg(0xB2, 7, 120)},            {2, Msg(0xB2, 7, 0)},   {2, Msg(0xB2, 7, 120)},
    };
    EXPECT_EQ(expected, Heard());
    for (long v : {-5L, 0L, 127L, 200L}) {
        m->SetVol(v);
        EXPECT_EQ(v < 0 ? 0 : (v > 127 ? 127 : v), m->GetVol()) << v;
    }
    delete m;
}

TEST_F(Music, PauseKeepsThePositionAndSilencesTheNotes)
{
    Bytes e;
    NoteOn(e, 0, 70, 100, 50);
    Wait(e, 30);
    NoteOn(e, 0, 72, 100, 5);
    Wait(e, 10);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    m->Play();
    Advance(10);
    m->Pause();
    EXPECT_EQ((unsigned long)AIL_STOPPED, AIL_sequence_status(m->GetSequenceHandle()));
    Advance(100);   // nothing moves while paused
    EXPECT_TRUE(m->IsPlaying());
    m->Resume();
    Advance(40);
    const std::vector<Message> expected = {
        {0, Msg(0x90, 70, 100)}, {10, Msg(0x80, 70, 0)},   // silenced by the pause
        {130, Msg(0x90, 72, 100)}, {135, Msg(0x80, 72, 0)},
    };
    EXPECT_EQ(expected, Heard());
    EXPECT_FALSE(m->IsPlaying());
    delete m;
}

TEST_F(Music, LoopsOfTheBaseAndOfTheFile)
{
    // Three passes of a FOR/NEXT loop in the file, the whole played twice by the base.
    Bytes e;
    Control(e, 0, 116, 3);
    NoteOn(e, 0, 40, 64, 2);
    Wait(e, 4);
    Control(e, 0, 117, 127);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    m->SetNumLoops(2);
    static int s_ends;
    s_ends = 0;
    m->SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
    m->Play();
    Advance(60);
    EXPECT_EQ(2, s_ends);
    EXPECT_FALSE(m->IsPlaying());
    int ons = 0;
    for (const Message& h : g_heard) {
        EXPECT_NE(0xB0ul, h.msg & 0xF0) << "the loop controllers are the file's own";
        ons += (h.msg & 0xF0) == 0x90;
    }
    EXPECT_EQ(6, ons);
    delete m;
}

TEST_F(Music, EndlessLoopWithoutIntervalsEndsTheSequence)
{
    Bytes e;
    NoteOn(e, 0, 40, 64, 50);
    Control(e, 0, 116, 0);   // for ever ...
    Program(e, 0, 3);
    Control(e, 0, 117, 127);   // ... with no time passing
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    m->Play();
    Advance(2);
    EXPECT_FALSE(m->IsPlaying());
    EXPECT_EQ(Msg(0x80, 40, 0), g_heard.back().msg);   // its note did not hang
    delete m;
}

TEST_F(Music, SequenceNumberPicksTheFormOfTheCatalogue)
{
    Bytes a, b;
    Program(a, 0, 1);
    End(a);
    Program(b, 3, 9);
    End(b);
    const Bytes image = MakeXmidi({a, b});
    HSEQUENCE s = AIL_allocate_sequence_handle(CxMidi::GetDriver());
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, AIL_init_sequence(s, image.data(), 1));
    AIL_start_sequence(s);
    MssAdvanceMidi(CxMidi::GetDriver(), 1);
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

Bytes Events(std::function<void(Bytes&)> f)
{
    Bytes e;
    f(e);
    return e;
}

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
    };
}

TEST_F(Music, DamagedFilesAreRefusedWithTheReason)
{
    HSEQUENCE s = AIL_allocate_sequence_handle(CxMidi::GetDriver());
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

TEST_F(Music, DamagedMusicIsNotPlayedAndTheReasonLogged)
{
    CxMidi* m = Make(MakeXmidi({Bytes{0x90, 60, 100}}));
    m->Play();
    CxSound::Service();
    EXPECT_FALSE(m->IsPlaying());
    bool found = false;
    for (const std::string& l : m_log.Lines())
        found = found || l.rfind("Warning: Damaged note duration at offset 0 in ", 0) == 0;
    EXPECT_TRUE(found);
    delete m;

    Bytes cut = MakeXmidi({Events([](Bytes& e) { NoteOn(e, 0, 60, 100, 10); End(e); })});
    cut.resize(cut.size() - 4);
    const std::string file = WaveFile("cut.xmi", cut);
    CxMidi c(CxString(file.c_str()), 0);
    c.Play();
    EXPECT_EQ(nullptr, c.GetSequenceHandle());
    found = false;
    for (const std::string& l : m_log.Lines())
        found = found || l.rfind("Warning: Music file '" + file + "' is shorter than its chunk sizes say: not played in ", 0) == 0;
    EXPECT_TRUE(found);
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(Music, UnloadedMusicDoesNothingAndReportsNothing)
{
    zyltest::ClearErrors();
    {
        CxMidi m;
        EXPECT_EQ(ERR_NONE, m.Play());
        EXPECT_EQ(nullptr, m.GetSequenceHandle());
        CxSound::Service();
        EXPECT_FALSE(m.IsPlaying());
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    EXPECT_EQ(127, CxMidi::GetEnvVol());
}

TEST_F(Music, MusicWithAnErrorCanStillBeStoppedAndReleased)
{
    Bytes e;
    NoteOn(e, 0, 60, 100, 100);
    Wait(e, 100);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    m->Play();
    Advance(1);
    m->ReportError(ERR_UNKNOWN, "%s", "test");
    m->Stop();
    EXPECT_EQ(nullptr, m->GetSequenceHandle());
    ASSERT_EQ(2u, g_heard.size());
    EXPECT_EQ(Msg(0x80, 60, 0), g_heard[1].msg);
    m->Release();
    EXPECT_FALSE(m->IsLoaded());
    delete m;
}

TEST_F(Music, ShutDownEndsTheMusicBeforeTheDriverCloses)
{
    Bytes e;
    NoteOn(e, 0, 61, 100, 500);
    Wait(e, 500);
    End(e);
    CxMidi* owned = Make(MakeXmidi({e}), ZYL_SOUND_OWNED);
    owned->SetVol(127);
    CxMidi* mine = Make(MakeXmidi({e}));
    mine->SetVol(127);
    owned->Play();
    mine->Play();
    Advance(1);
    CxMidi::ShutDown();
    EXPECT_EQ(nullptr, mine->GetSequenceHandle());
    EXPECT_EQ(mine, CxSound::GetFirstSound());
    EXPECT_EQ(nullptr, mine->GetNext());
    // Both notes were ended through the driver while it was open.
    int offs = 0;
    for (const Message& h : g_heard)
        offs += h.msg == Msg(0x80, 61, 0);
    EXPECT_EQ(2, offs);
    delete mine;
}

class MusicInRealTime : public Music {
protected:
    long ManualClock() override { return 0; }
};

TEST_F(MusicInRealTime, TheTimingThreadCountsAHundredAndTwentyASecond)
{
    Bytes e;
    NoteOn(e, 0, 60, 100, 24);
    Wait(e, 60);
    NoteOn(e, 0, 62, 100, 24);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    const DWORD start = GetTickCount();
    m->Play();
    ASSERT_TRUE(ServiceUntil([&] { return !m->IsPlaying(); }, 10000));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 650u);   // 84 intervals: 700 ms
    EXPECT_LE(elapsed, 5000u);
    const std::vector<Message> expected = {
        {0, Msg(0x90, 60, 100)}, {24, Msg(0x80, 60, 0)}, {60, Msg(0x90, 62, 100)}, {84, Msg(0x80, 62, 0)},
    };
    EXPECT_EQ(expected, Heard());
    delete m;
}

} // namespace
