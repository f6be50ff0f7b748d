// The sound base against the real audio library: channel queues, loops, callbacks,
// exclusive play, channel choice, volumes and the life of the data.
#include "soundtest.h"

#include "failalloc.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

using namespace soundtest;

namespace {

std::vector<std::string> g_events;

// Records "<id>" for every play-through that ends.
void* Note(long, void* sound)
{
    g_events.push_back(std::to_string(static_cast<CxSound*>(sound)->GetID()));
    return nullptr;
}

void* DeleteSelf(long, void* sound)
{
    g_events.push_back("deleted");
    delete static_cast<CxSound*>(sound);
    return nullptr;
}

class SoundBase : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the ALSA file sink";
        g_events.clear();
        m_short = WaveFile("short.wav", MakeWav(22050, 1, 8, Saw8(220)));
        m_long = WaveFile("long.wav", MakeWav(22050, 1, 8, Saw8(44100)));
    }
    CxWave* Make(const std::string& file, long id, unsigned long flags = 0, long channel = -1)
    {
        CxWave* w = ZYL_NEW CxWave(CxString(file.c_str()), flags, channel);
        w->SetID(id);
        w->SetCallBack(Note);
        return w;
    }
    std::string m_short, m_long;
};

TEST_F(SoundBase, QueuedSoundsOnOneChannelPlayOneAfterTheOther)
{
    // (The first outlasts the checks after it: the sink takes a short sound at once.)
    CxWave* a = Make(m_long, 1, ZYL_SOUND_QUEUED, 0);
    CxWave* b = Make(m_short, 2, ZYL_SOUND_QUEUED, 0);
    EXPECT_EQ(ERR_NONE, a->Play());
    EXPECT_EQ(ERR_NONE, b->Play());
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_NE(nullptr, a->GetSampleHandle());
    EXPECT_TRUE(b->IsQueued());
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(2, CxSound::GetChannelCount(0));
    // The pass that ends the first starts the second.
    ASSERT_TRUE(ServiceUntil([&] { return !g_events.empty(); }));
    EXPECT_EQ(std::vector<std::string>({"1"}), g_events);
    EXPECT_FALSE(a->IsQueued());
    EXPECT_TRUE(b->IsPlaying());
    ASSERT_TRUE(ServiceUntil([&] { return g_events.size() == 2; }));
    EXPECT_TRUE(CxSound::IsChannelClear(0));
    delete a;
    delete b;
}

TEST_F(SoundBase, PlayingAQueuedSoundAgainQueuesItAtTheTail)
{
    CxWave* a = Make(m_long, 1, ZYL_SOUND_QUEUED, 3);
    CxWave* b = Make(m_long, 2, ZYL_SOUND_QUEUED, 3);
    a->Play();
    b->Play();
    a->Play();   // stops it, takes it out and queues it behind b, which now starts
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(a->IsQueued());
    EXPECT_EQ(2, CxSound::GetChannelCount(3));
    delete b;   // leaves its queue: a is the head now
    CxSound::Service();
    EXPECT_TRUE(a->IsPlaying());
    delete a;
    EXPECT_TRUE(CxSound::IsChannelClear(3));
}

TEST_F(SoundBase, QueuedPlayReportsHowItsStartWent)
{
    // Every sample handle of the driver taken (by sounds that play again each time they
    // end, which takes their handle again at once: a busy machine may take longer over the
    // setting up than a sound lasts, and the sink takes sound faster than it plays): the
    // queued sound's start fails in Play's own service pass, and Play says so.
    const std::string lasting = WaveFile("lasting.wav", MakeWav(22050, 1, 8, Saw8(20 * 22050)));
    {
        std::vector<std::unique_ptr<CxWave>> playing;
        for (long i = 0; i < 32; ++i) {
            playing.emplace_back(Make(lasting, i));
            playing.back()->SetNumLoops(1 << 20);
            ASSERT_EQ(ERR_NONE, playing.back()->Play());
        }
        std::unique_ptr<CxWave> queued(Make(m_short, 99, ZYL_SOUND_QUEUED, 0));
        EXPECT_EQ(ERR_UNKNOWN, queued->Play());
        ASSERT_FALSE(zyltest::Errors().empty());
        EXPECT_EQ("Could not allocate an HSAMPLE. (All 32 sample handles are in use)", zyltest::Errors().back().text);
    }
    zyltest::ClearErrors();

    // No memory for the queue's node: the sound is not queued, nothing is left behind, and
    // Play says so.
    CxWave* unqueued = Make(m_short, 7, ZYL_SOUND_QUEUED, 1);
    {
        zyltest::AssertWatch watch;
        testalloc::FailAllocs fail(2);
        EXPECT_EQ(ERR_MEMORY, unqueued->Play());
        EXPECT_EQ(1, watch.Count());
    }
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ(ERR_MEMORY, zyltest::Errors().back().code);
    EXPECT_EQ("Could not queue the sound file " + m_short + " on channel 1", zyltest::Errors().back().text);
    EXPECT_FALSE(unqueued->IsQueued());
    EXPECT_FALSE(unqueued->IsPlaying());
    EXPECT_TRUE(CxSound::IsChannelClear(1));
    EXPECT_EQ(ERR_MEMORY, unqueued->Play()) << "the error stands until it is cleared";
    EXPECT_FALSE(unqueued->IsQueued());
    unqueued->ClearError();
    EXPECT_EQ(ERR_NONE, unqueued->Play());
    EXPECT_TRUE(unqueued->IsPlaying());
    delete unqueued;
    zyltest::ClearErrors();
}

TEST_F(SoundBase, EachAllocationOfAQueuedPlayFailingIsReported)
{
    // A queued play that returns ERR_NONE has queued the sound (and started it on an empty
    // channel); one that does not has reported why and left the channel as it was.
    struct Case {
        const char* what;
        unsigned long flags;
        bool busy;   // another sound plays on the channel already
    };
    const Case cases[] = {
        {"on an empty channel", ZYL_SOUND_QUEUED, false},
        {"a sample that reads its file again to start", ZYL_SOUND_QUEUED | ZYL_SOUND_RELEASE, false},
        {"behind a playing sound", ZYL_SOUND_QUEUED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxWave* ahead = nullptr;
        if (c.busy) {
            ahead = Make(m_long, 1, ZYL_SOUND_QUEUED, 2);
            ASSERT_EQ(ERR_NONE, ahead->Play());
        }
        const long before = c.busy ? 1 : 0;
        CxWave* w = Make(m_short, 2, c.flags, 2);
        if (c.flags & ZYL_SOUND_RELEASE)
            w->Release();
        ERROR_CODE result = ERR_NONE;
        long failures = 0;
        testalloc::EachAllocationFails(
            [&] {
                zyltest::ClearErrors();
                w->ClearError();
                result = w->Play();
            },
            [&](bool reached, long k) {
                if (result == ERR_NONE) {
                    EXPECT_TRUE(w->IsQueued()) << "allocation " << k;
                    EXPECT_EQ(!c.busy, w->IsPlaying() != 0) << "allocation " << k;
                    EXPECT_EQ(before + 1, CxSound::GetChannelCount(2)) << "allocation " << k;
                } else {
                    ++failures;
                    EXPECT_TRUE(reached) << "allocation " << k;
                    EXPECT_FALSE(w->IsQueued()) << "allocation " << k;
                    EXPECT_FALSE(w->IsPlaying()) << "allocation " << k;
                    EXPECT_EQ(before, CxSound::GetChannelCount(2)) << "allocation " << k;
                    ASSERT_FALSE(zyltest::Errors().empty()) << "allocation " << k;
                    EXPECT_EQ(result, zyltest::Errors().back().code) << "allocation " << k;
                }
                w->Stop();
            });
        EXPECT_GT(failures, 0) << "the queue's node at least";
        EXPECT_EQ(before, CxSound::GetChannelCount(2));
        delete w;
        delete ahead;
        zyltest::ClearErrors();
    }
}

TEST_F(SoundBase, LoopingQueuedSoundKeepsItsChannelUntilItsLastPlayThrough)
{
    CxWave* a = Make(m_short, 1, ZYL_SOUND_QUEUED, 1);
    CxWave* b = Make(m_short, 2, ZYL_SOUND_QUEUED, 1);
    a->SetNumLoops(3);
    a->Play();
    b->Play();
    bool both = false;
    ASSERT_TRUE(ServiceUntil([&] {
        both = both || (a->IsPlaying() && b->IsPlaying());
        return g_events.size() == 4;
    }));
    EXPECT_FALSE(both);
    EXPECT_EQ(std::vector<std::string>({"1", "1", "1", "2"}), g_events);
    delete a;
    delete b;
}

TEST_F(SoundBase, LoopCountPlaysThatManyTimesWithACallbackEach)
{
    struct Case {
        long loops;
        size_t plays;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const Case& c : cases) {
        g_events.clear();
        CxWave* w = Make(m_short, 7);
        w->SetNumLoops(c.loops);
        w->Play();
        ASSERT_TRUE(ServiceUntil([&] { return !w->IsPlaying(); })) << c.loops;
        for (int i = 0; i < 20; ++i)
            CxSound::Service();
        EXPECT_EQ(c.plays, g_events.size()) << c.loops;
        delete w;
    }
}

TEST_F(SoundBase, CallbackMayDeleteItsSound)
{
    CxWave* w = Make(m_short, 1);
    w->SetCallBack(DeleteSelf);
    w->SetNumLoops(2);   // deleted after its first play-through, loops left or not
    w->Play();
    CxWave* keep = Make(m_long, 2);
    keep->Play();
    ASSERT_TRUE(ServiceUntil([&] { return !g_events.empty(); }));
    for (int i = 0; i < 5; ++i)
        CxSound::Service();
    EXPECT_EQ(std::vector<std::string>({"deleted"}), g_events);
    EXPECT_EQ(keep, CxSound::GetFirstSound());
    EXPECT_EQ(nullptr, keep->GetNext());
    delete keep;

    // The same in exclusive play, which waits for its end inside Play.
    CxWave* x = Make(m_short, 3, ZYL_SOUND_EXCLUSIVE);
    x->SetCallBack(DeleteSelf);
    x->Play();
    EXPECT_EQ(2u, g_events.size());
    EXPECT_EQ(nullptr, CxSound::GetFirstSound());
}

TEST_F(SoundBase, ExclusivePlayPausesTheOthersAndResumesThem)
{
    CxWave* other = Make(m_long, 1);
    other->Play();
    ASSERT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(other->GetSampleHandle()));
    CxMidi music;   // another type: left alone
    CxWave* x = Make(m_short, 2, ZYL_SOUND_EXCLUSIVE);
    static CxWave* s_other;
    static unsigned long s_status;
    s_other = other;
    x->SetCallBack([](long, void*) -> void* {
        s_status = AIL_sample_status(s_other->GetSampleHandle());
        g_events.push_back(s_other->IsPaused() ? "paused" : "running");
        return nullptr;
    });
    EXPECT_EQ(ERR_NONE, x->Play());
    EXPECT_EQ(std::vector<std::string>({"paused"}), g_events);
    EXPECT_EQ((unsigned long)AIL_STOPPED, s_status);
    EXPECT_FALSE(x->IsPlaying());
    EXPECT_FALSE(other->IsPaused());
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(other->GetSampleHandle()));
    delete x;
    delete other;
}

// Ends the program with a failure when what runs while it lives takes more than `ms`: a
// wait that never ends would otherwise hold the test until its time-out.
class Watchdog {
public:
    Watchdog(DWORD ms, const char* what)
        : m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_thread([=] {
              if (WaitForSingleObject(m_done, ms) == WAIT_TIMEOUT) {
                  std::fprintf(stderr, "%s did not return within %lu ms\n", what, (unsigned long)ms);
                  std::fflush(stderr);
                  TerminateProcess(GetCurrentProcess(), 1);
              }
          })
    {
    }
    ~Watchdog()
    {
        SetEvent(m_done);
        m_thread.join();
        CloseHandle(m_done);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    HANDLE m_done;
    std::thread m_thread;
};

// The figures of the game's wave output (its device among them).
MSSOUTPUTSTATS OutputStats()
{
    MSSOUTPUTSTATS s = {};
    MssGetOutputStats(CxWave::GetDriver(), &s);
    return s;
}

std::string ErrorTexts()
{
    std::string all;
    for (const zyltest::ReportedError& e : zyltest::Errors())
        all += e.text + "\n";
    return all;
}

// Records "<id>:<first argument>" for every play-through that ends.
void* NoteHow(long how, void* sound)
{
    g_events.push_back(std::to_string(static_cast<CxSound*>(sound)->GetID()) + ":" + std::to_string(how));
    return nullptr;
}

TEST_F(SoundBase, SoundCutByALostDeviceIsAFailedPlay)
{
    // (The waits are watched for a minute: a busy machine makes the library's output thread
    // wake late, and each late wake starts its count of the device's silence again.)
    // A minute of sound: nothing here ends on its own while the test runs.
    const std::string minute = WaveFile("minute.wav", MakeWav(22050, 1, 8, Saw8(60 * 22050)));
    const std::string reason = "(The wave output device stopped playing (no block came back in 640 ms))";
    const std::string cut = "Could not play the sound file '" + minute + "' to its end. " + reason;
    const std::string refused = "Could not allocate an HSAMPLE. " + reason;
    const std::string failed = ":" + std::to_string(ERR_UNKNOWN), ended = ":0";
    const HWAVEOUT device = OutputStats().hWaveOut;
    ASSERT_NE(nullptr, device);
    auto make = [&](const std::string& file, long id, unsigned long flags = 0, long channel = -1) {
        std::unique_ptr<CxWave> w(Make(file, id, flags, channel));
        w->SetCallBack(NoteHow);
        return w;
    };
    auto playAgain = [&] {
        ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutRestart(device));
        const unsigned long written = OutputStats().nBlocksWritten;
        for (const DWORD t0 = GetTickCount(); OutputStats().nBlocksWritten == written && GetTickCount() - t0 < 2000;)
            Sleep(2);
    };

    // The wait for a channel, with the device paused under the library: the wait ends and
    // says the play failed; the sound cut short plays no more of its loops, and its callback
    // gets the error. The one behind takes its turn and cannot start on the lost output.
    auto first = make(minute, 1, ZYL_SOUND_QUEUED, 0);
    first->SetNumLoops(3);
    auto second = make(m_short, 2, ZYL_SOUND_QUEUED, 0);
    ASSERT_EQ(ERR_NONE, first->Play());
    ASSERT_EQ(ERR_NONE, second->Play());
    ASSERT_EQ((MMRESULT)MMSYSERR_NOERROR, waveOutPause(device));
    {
        Watchdog dog(60000, "CxSound::WaitQueue");
        EXPECT_EQ(ERR_UNKNOWN, CxSound::WaitQueue(0));
    }
    EXPECT_TRUE(CxSound::IsChannelClear(0));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(ERR_UNKNOWN, first->GetErrorCode());
    EXPECT_EQ(std::vector<std::string>({"1" + failed}), g_events);
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(ERR_UNKNOWN, second->GetErrorCode());
    EXPECT_EQ(cut + "\n" + refused + "\n", ErrorTexts());
    EXPECT_EQ(ERR_UNKNOWN, first->Play()) << "the error stands until it is cleared";
    EXPECT_FALSE(first->IsPlaying());

    // The device plays again: new plays use the output again and end as they should.
    playAgain();
    zyltest::ClearErrors();
    g_events.clear();
    first->ClearError();
    first->SetNumLoops(1);
    auto third = make(m_short, 3, ZYL_SOUND_QUEUED, 1);
    ASSERT_EQ(ERR_NONE, first->Play());   // its channel, 0, is free
    ASSERT_EQ(ERR_NONE, third->Play());
    first->Stop();
    EXPECT_EQ(ERR_NONE, CxSound::WaitQueue(1));
    EXPECT_EQ(std::vector<std::string>({"3" + ended}), g_events);
    EXPECT_FALSE(third->ErrorOccurred());
    EXPECT_EQ("", ErrorTexts());

    // An exclusive play, with the device paused under it while it waits for its end: the
    // play returns the error, and the sound it paused, cut while it waited, says so at once
    // to the program that asks (IsDone) and to its callback in the next pass.
    g_events.clear();
    auto other = make(minute, 4);
    ASSERT_EQ(ERR_NONE, other->Play());
    auto exclusive = make(minute, 5, ZYL_SOUND_EXCLUSIVE);
    std::thread pause([device] {
        Sleep(200);
        waveOutPause(device);
    });
    {
        Watchdog dog(60000, "exclusive CxSound::Play");
        EXPECT_EQ(ERR_UNKNOWN, exclusive->Play());
    }
    pause.join();
    EXPECT_FALSE(exclusive->IsPlaying());
    EXPECT_EQ(ERR_UNKNOWN, exclusive->GetErrorCode());
    EXPECT_EQ(std::vector<std::string>({"5" + failed}), g_events);
    EXPECT_FALSE(other->IsPaused());
    EXPECT_TRUE(other->IsDone());
    EXPECT_EQ(ERR_UNKNOWN, other->GetErrorCode());
    EXPECT_TRUE(ServiceUntil([&] { return !other->IsPlaying(); }, 1000));
    EXPECT_EQ(std::vector<std::string>({"5" + failed, "4" + failed}), g_events);
    EXPECT_EQ(cut + "\n" + cut + "\n", ErrorTexts());

    // A later play fails with the reason recorded, rather than seeming to play.
    zyltest::ClearErrors();
    auto later = make(m_short, 6);
    EXPECT_EQ(ERR_UNKNOWN, later->Play());
    EXPECT_FALSE(later->IsPlaying());
    EXPECT_EQ(refused + "\n", ErrorTexts());
    playAgain();
    zyltest::ClearErrors();
}

TEST_F(SoundBase, BestChannelIsTheLeastFilledHighestOne)
{
    // Channel counts 2, 1, 1, 3 and 3 on the four others: channels 1 and 2 tie, 2 wins. The
    // sounds last a minute: none ends while a busy machine sets them up.
    const std::string minute = WaveFile("minute.wav", MakeWav(22050, 1, 8, Saw8(60 * 22050)));
    const long counts[8] = {2, 1, 1, 3, 3, 3, 3, 3};
    std::vector<CxWave*> all;
    for (long c = 0; c < 8; ++c)
        for (long i = 0; i < counts[c]; ++i) {
            all.push_back(Make(minute, c, ZYL_SOUND_QUEUED, c));
            all.back()->Play();
        }
    for (long c = 0; c < 8; ++c)
        EXPECT_EQ(counts[c], CxSound::GetChannelCount(c));
    CxWave* chosen = Make(m_long, 99, ZYL_SOUND_QUEUED);
    chosen->Play();
    EXPECT_EQ(2, chosen->GetChannel());
    EXPECT_EQ(2, CxSound::GetChannelCount(2));
    delete chosen;
    CxSound::FlushAllChannels();
    for (long c = 0; c < 8; ++c)
        EXPECT_TRUE(CxSound::IsChannelClear(c));
    for (CxWave* w : all) {
        EXPECT_FALSE(w->IsPlaying());
        delete w;
    }
}

TEST_F(SoundBase, ChannelClearOnlyForExistingChannels)
{
    EXPECT_EQ(8, CxSound::GetNumChannels());
    EXPECT_TRUE(CxSound::IsChannelClear(0));
    EXPECT_TRUE(CxSound::IsChannelClear(7));
    for (long c : {-1L, 8L, 16L, 100L})
        EXPECT_FALSE(CxSound::IsChannelClear(c)) << c;
}

TEST_F(SoundBase, PauseKeepsThePositionAndResumeGoesOn)
{
    CxWave* w = Make(m_long, 1);
    w->Play();
    w->Pause();
    EXPECT_TRUE(w->IsPaused());
    EXPECT_EQ((unsigned long)AIL_STOPPED, AIL_sample_status(w->GetSampleHandle()));
    for (int i = 0; i < 5; ++i)
        CxSound::Service();   // a paused sound is not finished
    EXPECT_TRUE(w->IsPlaying());
    EXPECT_TRUE(g_events.empty());
    w->Resume();
    EXPECT_FALSE(w->IsPaused());
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(w->GetSampleHandle()));
    w->Stop();
    EXPECT_EQ(nullptr, w->GetSampleHandle());
    delete w;
}

TEST_F(SoundBase, VolumesReachTheLibrary)
{
    // A steady 16-bit value of 20000 (78 steps above silence on the 8-bit output), played at
    // a sample volume and a master volume: the output steps scale with both.
    const std::string steady =
        WaveFile("steady.wav", MakeWav(22050, 1, 16, Pcm16(2000, 1, [](size_t, uint32_t) { return 20000L; })));
    struct Case {
        long volume, master;
        int steps;   // 20000 * volume / 100 * master / 127 / 256
    } cases[] = {{100, 127, 78}, {40, 127, 31}, {100, 64, 39}, {40, 64, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + " at master " + std::to_string(c.master));
        CxWave::SetEnvVol(c.master);
        EXPECT_EQ(c.master, CxWave::GetEnvVol());
        std::unique_ptr<CxWave> w(Make(steady, 1));
        EXPECT_EQ(100, w->GetVol());
        w->SetVol(c.volume);
        EXPECT_EQ(c.volume, w->GetVol());
        Sleep(150);
        const size_t before = ReadCapture().size();
        ASSERT_EQ(ERR_NONE, w->Play()) << ErrorTexts();
        ASSERT_TRUE(ServiceUntil([&] { return !w->IsPlaying(); }));
        w.reset();
        // The most common sound on the output since the start: the sample's steady value,
        // once the sink has had all of it.
        size_t count[256] = {};
        int loudest = 0;
        for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < 4000; Sleep(20)) {
            const Bytes got = ReadCapture();
            std::fill(count, count + 256, 0);
            for (size_t i = before; i < got.size(); ++i)
                ++count[got[i]];
            count[SILENCE] = 0;
            loudest = (int)(std::max_element(count, count + 256) - count);
            if (count[loudest] >= 2000u - 16u)
                break;
        }
        EXPECT_NEAR(SILENCE + c.steps, loudest, 1);
        EXPECT_GE(count[loudest], 2000u - 16u);
    }
    CxWave::SetEnvVol(127);
}

TEST_F(SoundBase, ReloadingAPlayingSoundStopsItFirst)
{
    CxWave* w = Make(m_long, 1);
    w->Play();
    ASSERT_NE(nullptr, w->GetSampleHandle());
    const std::string other = WaveFile("other.wav", MakeWav(11025, 1, 8, Saw8(300, 3)));
    EXPECT_EQ(ERR_NONE, w->Load(CxString(other.c_str())));
    EXPECT_FALSE(w->IsPlaying());
    EXPECT_EQ(nullptr, w->GetSampleHandle());
    EXPECT_EQ(MakeWav(11025, 1, 8, Saw8(300, 3)).size(), (size_t)w->GetDataSize());

    // From a buffer too.
    w->Play();
    CxFileBuffer buffer;
    LoadFile(m_short.c_str(), buffer);
    EXPECT_EQ(ERR_NONE, w->CxSound::Load(buffer));
    EXPECT_FALSE(w->IsPlaying());
    EXPECT_EQ(nullptr, w->GetSampleHandle());
    delete w;
}

TEST_F(SoundBase, ReleaseFlagReloadsTheFileOnEveryPlay)
{
    const std::string file = WaveFile("changing.wav", MakeWav(22050, 1, 8, Saw8(220, 1)));
    CxWave* w = Make(file, 1, ZYL_SOUND_RELEASE);
    ASSERT_TRUE(w->IsLoaded());
    w->Play();
    ASSERT_TRUE(ServiceUntil([&] { return !w->IsPlaying(); }));
    EXPECT_FALSE(w->IsLoaded());
    const Bytes next = MakeWav(22050, 1, 8, Saw8(330, 2));
    WriteBytes(file, next);
    w->Play();
    ASSERT_TRUE(w->IsLoaded());
    EXPECT_EQ(Bytes(next), Bytes(w->GetData(), w->GetData() + w->GetDataSize()));
    w->Stop();
    EXPECT_FALSE(w->IsLoaded());
    delete w;
}

TEST_F(SoundBase, FlushChannelStopsEverySoundOfIt)
{
    CxWave* a = Make(m_long, 1, ZYL_SOUND_QUEUED, 5);
    CxWave* b = Make(m_long, 2, ZYL_SOUND_QUEUED, 5);
    CxWave* c = Make(m_long, 3, ZYL_SOUND_QUEUED, 6);
    a->Play();
    b->Play();
    c->Play();
    EXPECT_EQ(ERR_NONE, CxSound::FlushChannel(5));
    EXPECT_TRUE(CxSound::IsChannelClear(5));
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsQueued());
    EXPECT_TRUE(c->IsPlaying());
    EXPECT_EQ(ERR_NONE, CxSound::WaitQueue(5));
    CxSound::StopAllType(ZYL_SOUND_WAVE);
    EXPECT_FALSE(c->IsPlaying());
    delete a;
    delete b;
    delete c;
}

TEST_F(SoundBase, ShutDownDeletesTheOwnedSounds)
{
    CxWave* owned = Make(m_long, 1, ZYL_SOUND_OWNED);
    owned->Play();
    CxWave* mine = Make(m_long, 2);
    mine->Play();
    CxMidi::ShutDown();
    CxWave::ShutDown();
    EXPECT_EQ(mine, CxSound::GetFirstSound());
    EXPECT_EQ(nullptr, mine->GetNext());
    EXPECT_EQ(nullptr, mine->GetSampleHandle());   // no handle outlives the driver
    EXPECT_TRUE(mine->IsLoaded());
    delete mine;   // frees its data after the shut-down too
}

TEST(SoundSystem, InitializeAfterSoundsExistAsserts)
{
    zyltest::AssertWatch watch;
    ASSERT_EQ(ERR_NONE, CxSound::Initialize(4));
    EXPECT_EQ(ERR_NONE, CxSound::Initialize(12));   // already up: at once
    EXPECT_EQ(4, CxSound::GetNumChannels());
    CxSound::ShutDown();
    EXPECT_EQ(0, watch.Count());
    {
        // The assertion, and the system starts all the same.
        CxWave early;
        EXPECT_EQ(ERR_NONE, CxSound::Initialize(20));
        EXPECT_EQ(1, watch.Count());
        EXPECT_TRUE(CxSound::IsInitialized());
        EXPECT_EQ(16, CxSound::GetNumChannels());
        EXPECT_EQ(ERR_NONE, CxSound::Initialize(20));   // up: no second assertion
        EXPECT_EQ(1, watch.Count());
        CxSound::ShutDown();
    }
    EXPECT_EQ(ERR_NONE, CxSound::Initialize(20));
    EXPECT_EQ(16, CxSound::GetNumChannels());
    CxSound::ShutDown();
    EXPECT_EQ(1, watch.Count());

    // No memory for the third queue: two channels, and the system is up.
    {
        testalloc::FailNth fail(2);
        EXPECT_EQ(ERR_MEMORY, CxSound::Initialize(4));
    }
    EXPECT_TRUE(CxSound::IsInitialized());
    EXPECT_EQ(2, CxSound::GetNumChannels());
    EXPECT_FALSE(CxSound::IsChannelClear(2));
    CxSound::ShutDown();
}

// A sample made before the start-up (a global object, say) is the only one left silent:
// sound and music start, and what is made afterwards loads and plays.
TEST(SoundSystem, AnEarlySoundLeavesTheStartUpWhole)
{
    const std::string file = zyltest::TempDir("early") + "\\early.wav";
    const Bytes frames = Saw8(2000, 8);
    WriteBytes(file, MakeWav(22050, 1, 8, frames));
    zyltest::AssertWatch watch;
    CxWave early(CxString(file.c_str()), 0, -1);
    EXPECT_FALSE(early.IsLoaded());   // before the start-up nothing loads
    KeepOutputDeep();
    EXPECT_EQ(ERR_NONE, CxWave::Initialize(8));
    EXPECT_EQ(ERR_NONE, CxMidi::Initialize());
    EXPECT_EQ(1, watch.Count()) << "one assertion for both start-ups";
    EXPECT_TRUE(CxWave::IsAudioOn());
    EXPECT_NE(nullptr, CxWave::GetDriver());
    EXPECT_TRUE(CxSound::IsInitialized());

    Sleep(150);
    const size_t before = ReadCapture().size();
    CxWave later(CxString(file.c_str()), 0, -1);
    EXPECT_TRUE(later.IsLoaded());
    EXPECT_EQ(ERR_NONE, later.Play());
    EXPECT_NE(nullptr, later.GetSampleHandle());
    const DWORD t0 = GetTickCount();
    while (later.IsPlaying() && GetTickCount() - t0 < 5000) {
        CxSound::Service();
        Sleep(1);
    }
    bool heard = false;
    for (const DWORD t1 = GetTickCount(); !heard && GetTickCount() - t1 < 2000; Sleep(20)) {
        const Bytes got = Unbroken(ReadCapture(), before);
        heard = std::search(got.begin(), got.end(), frames.begin(), frames.end()) != got.end();
    }
    EXPECT_TRUE(heard) << "the later sample was heard";
    CxMidi::ShutDown();
    CxWave::ShutDown();
    KeepOutputDeep(false);
    EXPECT_EQ(1, watch.Count());
}

} // namespace
