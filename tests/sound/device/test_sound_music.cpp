// XMIDI music: the parser and the sequencer of the audio library, heard through its
// recording driver (the machines have no MIDI device), and the music class around them.
#include "soundtest.h"

using namespace soundtest;

namespace {

class Music : public SoundFixture {
protected:
    void SetUp() override
    {
        g_heard.clear();
        // Recording is set up before the base SetUp, so that the check below finds music on
        // although the machine has no MIDI device.
        MssRecordMidi(Record, nullptr, ManualClock());
        SoundFixture::SetUp();
        ASSERT_TRUE(CxMidi::IsMusicOn());
    }
    // 1 keeps time still except in Advance, which makes the recorded ticks exact; MusicInRealTime
    // returns 0 to let the timing thread run.
    virtual long ManualClock() { return 1; }
    // Services after every single interval, so that an end or a restart is handled on the tick
    // where it falls and not after the whole stretch.
    void Advance(long ticks)
    {
        for (long i = 0; i < ticks; ++i) {
            MssAdvanceMidi(CxMidi::GetDriver(), 1);
            CxSound::Service();
        }
    }
    // The caller deletes the result, unless the flags hold ZYL_SOUND_OWNED. Each call uses the
    // same file name, so a test that makes two objects gives both the same image.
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
    // The file holds a length instead of a note-off, which the sequencer makes itself. This note
    // starts at 20 and so ends at 320, long after the end event at 20 + 130 + 1 = 151.
    NoteOn(e, 1, 64, 90, 300);   // a duration of two bytes
    e.insert(e.end(), {0x7F, 0x03});   // 130 in two interval bytes
    Control(e, 1, 10, 40);
    Wait(e, 1);
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    // The callback lambda captures nothing, so its counter has to be static, and it is reset
    // because a static outlives the test.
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
    // Channel volume is scaled as value * volume / 127 in whole numbers: before the file sets one,
    // 100 * 64 / 127 = 50; after its controller 7, 120 * 64 / 127 = 60. The last three are all
    // stamped 2 because volume changes are sent at once, without an Advance.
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
    // The handle reports stopped while IsPlaying stays true: the service passes during the pause
    // must not take the music for finished.
    EXPECT_EQ((unsigned long)AIL_STOPPED, AIL_sequence_status(m->GetSequenceHandle()));
    Advance(100);   // nothing moves while paused
    EXPECT_TRUE(m->IsPlaying());
    m->Resume();
    // The pause came at position 10 and the recorder's clock is now at 110, so the 20 intervals
    // left before the second note put it at 130. The first note, cut off at 10, is not struck
    // again.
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
    // One play-through is three passes of 4 intervals and two make 24, so 60 is ample. The
    // callback comes once per play-through, not per pass, and the notes add up to 3 * 2 = 6.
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
    // The loop never reaches an interval to wait for, so the sequencer has to give up by itself or
    // this call would not return. The note is due to end at 50; a note-off by now shows that
    // ending the sequence releases it.
    Advance(2);
    EXPECT_FALSE(m->IsPlaying());
    EXPECT_EQ(Msg(0x80, 40, 0), g_heard.back().msg);   // its note did not hang
    delete m;
}

TEST_F(Music, DamagedMusicIsRefusedWithTheLibrarysReason)
{
    const Bytes good = MakeXmidi({Events([](Bytes& e) { NoteOn(e, 0, 60, 100, 10); End(e); })});
    Bytes cut = good;
    cut.resize(cut.size() - 4);
    Bytes noEvents = good;
    noEvents[46] = 'X';   // the EVNT chunk's id (see MakeXmidi)
    const struct {
        const char* name;
        Bytes image;
        const char* reason;
    } cases[] = {
        {"note without duration", MakeXmidi({Bytes{0x90, 60, 100}}), "Damaged note duration at offset 0"},
        {"no EVNT chunk", noEvents, "The sequence has no EVNT chunk"},
        {"not XMIDI", MakeWav(22050, 1, 8, Saw8(10)), "Not an XMIDI file"},
        {"shorter than its chunks", cut, "The file is shorter than its chunk sizes say"},
        {"eight bytes", Bytes(good.begin(), good.begin() + 8), "Too short for an XMIDI file"},
    };
    static int s_ends;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zyltest::ClearErrors();
        s_ends = 0;
        const std::string file = WaveFile("damaged.xmi", c.image);
        CxMidi m(CxString(file.c_str()), 0);
        m.SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
        EXPECT_EQ(ERR_FTYPE, m.Play());
        EXPECT_FALSE(m.IsPlaying());
        EXPECT_EQ(nullptr, m.GetSequenceHandle());
        ASSERT_EQ(1u, zyltest::Errors().size());
        EXPECT_EQ("Could not play the music file '" + file + "'. (" + c.reason + ")", zyltest::Errors()[0].text);
        // A refused sequence never started, so the service passes must not report an end.
        Advance(2);
        EXPECT_EQ(0, s_ends);
        EXPECT_EQ(ERR_FTYPE, m.Play());   // the error sticks
        EXPECT_EQ(1u, zyltest::Errors().size());
    }
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(Music, UnloadedMusicDoesNothingAndReportsNothing)
{
    zyltest::ClearErrors();
    {
        // The inner block destroys the object before the errors are checked, so its destructor has
        // to be quiet too.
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
    // An error makes Play fail, as the damaged files show, but must not block the clean-up: Stop
    // has to end the sounding note now, at tick 1 instead of 100.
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
    // ShutDown has deleted the owned object, which is why the test does not; the other one stays
    // in the list, without its sequence, and is the test's to delete.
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
    // The end event stands at 60, but the music counts as playing until its last note is over, at
    // 60 + 24 = 84.
    End(e);
    CxMidi* m = Make(MakeXmidi({e}));
    m->SetVol(127);
    const DWORD start = GetTickCount();
    m->Play();
    ASSERT_TRUE(ServiceUntil([&] { return !m->IsPlaying(); }, 10000));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 650u);   // 84 intervals: 700 ms
    EXPECT_LE(elapsed, 5000u);
    // The timing thread sends the last note-off after the music has ended: closing the
    // driver waits for it.
    CxMidi::ShutDown();
    const std::vector<Message> expected = {
        {0, Msg(0x90, 60, 100)}, {24, Msg(0x80, 60, 0)}, {60, Msg(0x90, 62, 100)}, {84, Msg(0x80, 62, 0)},
    };
    EXPECT_EQ(expected, Heard());
    delete m;
}

} // namespace
