// Without any audio device: digital sound and music both take their no-driver paths and
// the program goes on silently.
#include "soundtest.h"

using namespace soundtest;

namespace {

// Has no SoundFixture behind it: each test starts the drivers itself, with the log capture already
// in place, and TearDown closes music before digital sound.
class NoDevice : public testing::Test {
protected:
    void TearDown() override
    {
        CxMidi::ShutDown();
        CxWave::ShutDown();
    }
    zyltest::CapturedLog m_log;
};

TEST_F(NoDevice, BothDriversAreMissingAndSaySo)
{
    ASSERT_EQ(0u, waveOutGetNumDevs());
    EXPECT_EQ(ERR_UNKNOWN, CxWave::Initialize(8));
    // Both calls log an error, but only digital sound returns one; missing music counts as a
    // success.
    EXPECT_EQ(ERR_NONE, CxMidi::Initialize());
    const std::vector<std::string> lines = m_log.Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Info: MSS32.DLL version: Zyl Audio Library 1.0 (software mixer, waveOut and midiOut)", lines[0]);
    EXPECT_EQ("Info: Using WAVEOUT instead of DirectSound", lines[1]);
    // rfind with position 0 tests for a prefix; the text after "in " is left open.
    EXPECT_EQ(0u, lines[2].rfind("Error: Could not find a valid WAVE output Driver. AIL_Error: No wave output device in ", 0))
        << lines[2];
    EXPECT_EQ(0u, lines[3].rfind("Error: Could not find a valid MIDI output Driver. AIL_Error: No MIDI output device in ", 0))
        << lines[3];
    EXPECT_FALSE(CxWave::IsAudioOn());
    EXPECT_FALSE(CxMidi::IsMusicOn());
    EXPECT_EQ(nullptr, CxWave::GetDriver());
    EXPECT_EQ(nullptr, CxMidi::GetDriver());
    // Digital sound reads -1 without a driver, while the music volume is kept and can still be
    // changed.
    EXPECT_EQ(-1, CxWave::GetEnvVol());
    EXPECT_EQ(127, CxMidi::GetEnvVol());
    CxMidi::SetEnvVol(30);
    EXPECT_EQ(30, CxMidi::GetEnvVol());
}

TEST_F(NoDevice, SoundsDoNothingQuietly)
{
    CxWave::Initialize(8);
    CxMidi::Initialize();
    zyltest::ClearErrors();
    const std::string dir = zyltest::TempDir("nodevice");
    WriteBytes(dir + "\\a.wav", MakeWav(22050, 1, 8, Saw8(100)));
    CxWave w(CxString((dir + "\\a.wav").c_str()), ZYL_SOUND_QUEUED, 0);
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(ERR_NONE, w.Play());
    EXPECT_EQ(nullptr, w.GetSampleHandle());
    // A WAVE file will do for music here: without a driver nothing is loaded, so nothing is
    // refused or reported.
    CxMidi m(CxString((dir + "\\a.wav").c_str()), 0);
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_EQ(ERR_NONE, m.Play());
    EXPECT_EQ(nullptr, m.GetSequenceHandle());
    // The volume is limited to 0..127 even without a sequence to apply it to.
    m.SetVol(-5);
    EXPECT_EQ(0, m.GetVol());
    m.SetVol(200);
    EXPECT_EQ(127, m.GetVol());
    CxSound::Service();
    // The queued sample stays in its channel until it is stopped.
    EXPECT_TRUE(w.IsQueued());
    CxSound::FlushChannel(0);
    EXPECT_TRUE(CxSound::IsChannelClear(0));
    EXPECT_TRUE(zyltest::Errors().empty());
}

} // namespace
