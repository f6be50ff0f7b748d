// Digital samples: what the audio library writes to the wave output (read back from the
// ALSA file sink), its mixer, damaged files, and the start-up switches with their log lines.
#include "soundtest.h"

#include <cstring>
#include <algorithm>
#include <functional>

using namespace soundtest;

namespace {

const uint8_t SILENCE = 0x80;

// 16-bit value -> 8-bit output byte, as unsigned PCM defines it.
uint8_t To8(long v) { return (uint8_t)((v >= 0 ? v / 256 : -((-v + 255) / 256)) + 128); }

struct PlayCase {
    const char* name;
    uint32_t rate, channels, bits;
    Bytes frames;
    long volume;
    Bytes expected;   // output bytes at 22050 Hz, 8-bit mono
    int tolerance;
};

std::vector<PlayCase> PlayCases()
{
    std::vector<PlayCase> cases;
    const size_t n = 2000;
    {
        Bytes f = Saw8(n);
        cases.push_back({"8-bit mono", 22050, 1, 8, f, 100, f, 0});
    }
    {
        Bytes f(2 * n), e(n);
        for (size_t i = 0; i < n; ++i) {
            f[2 * i] = (uint8_t)(20 + i % 90);
            f[2 * i + 1] = (uint8_t)(240 - i % 70);
            e[i] = To8(((long)(((f[2 * i] - 128) * 256 + (f[2 * i + 1] - 128) * 256)) >> 1));
        }
        cases.push_back({"8-bit stereo", 22050, 2, 8, f, 100, e, 0});
    }
    {
        auto v = [](size_t i, uint32_t) { return (long)((i % 200) * 300) - 30000; };
        Bytes e(n);
        for (size_t i = 0; i < n; ++i)
            e[i] = To8(v(i, 0));
        cases.push_back({"16-bit mono", 22050, 1, 16, Pcm16(n, 1, v), 100, e, 0});
    }
    {
        auto v = [](size_t i, uint32_t c) { return c ? -(long)(i % 97) * 311 - 400 : (long)(i % 150) * 200 - 15000; };
        Bytes e(n);
        for (size_t i = 0; i < n; ++i) {
            const long sum = v(i, 0) + v(i, 1);
            e[i] = To8(sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
        }
        cases.push_back({"16-bit stereo", 22050, 2, 16, Pcm16(n, 2, v), 100, e, 0});
    }
    {
        // Half the rate: every second output frame lies halfway between two source frames.
        Bytes f = Saw8(n / 2, 5), e(n - 2);
        for (size_t i = 0; i + 2 < n; ++i) {
            const double a = f[i / 2], b = f[i / 2 + 1];
            e[i] = (uint8_t)(i % 2 ? (a + b) / 2 : a);
        }
        cases.push_back({"8-bit mono at 11025 Hz", 11025, 1, 8, f, 100, e, 1});
    }
    {
        auto v = [](size_t i, uint32_t) { return (long)((i % 100) * 500) - 25000; };
        Bytes e(n);
        for (size_t i = 0; i < n; ++i)
            e[i] = (uint8_t)(v(i, 0) / 2.0 / 256.0 + 128.0);
        cases.push_back({"16-bit mono at half volume", 22050, 1, 16, Pcm16(n, 1, v), 50, e, 1});
    }
    return cases;
}

class Samples : public SoundFixture {};

TEST_F(Samples, PlayedSamplesReachTheOutputAsTheirFramesSay)
{
    ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the ALSA file sink";
    ASSERT_FALSE(CapturePath().empty());
    for (const PlayCase& c : PlayCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = WaveFile("played.wav", MakeWav(c.rate, c.channels, c.bits, c.frames));
        // Silence runs between the cases, so each one starts after the last one's end.
        Sleep(300);
        const size_t before = ReadCapture().size();
        CxWave w(CxString(file.c_str()), 0, -1);
        w.SetVol(c.volume);
        ASSERT_EQ(ERR_NONE, w.Play());
        ASSERT_TRUE(ServiceUntil([&] { return !w.IsPlaying(); }));
        Bytes got;
        size_t start = 0;
        const DWORD t0 = GetTickCount();
        for (;;) {
            got = ReadCapture();
            for (start = before; start < got.size() && got[start] == SILENCE; ++start) {
            }
            if (start + c.expected.size() + 64 <= got.size() || GetTickCount() - t0 > 4000)
                break;
            Sleep(50);
        }
        ASSERT_LE(start + c.expected.size(), got.size()) << "too little was written";
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const int d = std::abs((int)got[start + i] - (int)c.expected[i]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        EXPECT_LE(worst, c.tolerance) << "at frame " << at << ": " << (int)got[start + at]
                                      << " for " << (int)c.expected[at];
        // After the sample: silence again.
        EXPECT_EQ(SILENCE, got[start + c.expected.size() + 16]);
    }
}

TEST_F(Samples, SamplesPlayingTogetherAreMixedOnTheOutput)
{
    ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the ALSA file sink";
    const std::string a = WaveFile("a.wav", MakeWav(22050, 1, 16, Pcm16(2000, 1, [](size_t, uint32_t) { return 5000L; })));
    const std::string b = WaveFile("b.wav", MakeWav(11025, 1, 16, Pcm16(1000, 1, [](size_t, uint32_t) { return 3000L; })));
    Sleep(300);
    const size_t before = ReadCapture().size();
    CxWave first(CxString(a.c_str()), 0, 0), second(CxString(b.c_str()), 0, 1);
    first.Play();
    second.Play();
    ASSERT_TRUE(ServiceUntil([&] { return !first.IsPlaying() && !second.IsPlaying(); }));
    Sleep(500);
    const Bytes got = ReadCapture();
    // The longest run of the summed value: all of the overlap (at most one output buffer of
    // the first may pass before the second starts).
    size_t run = 0, longest = 0;
    for (size_t i = before; i < got.size(); ++i) {
        run = got[i] == To8(8000) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 2000u - 512u);
    EXPECT_LE(longest, 2000u);
}

// --- the mixer, through a driver without wave output ------------------------------------

class Mixer : public testing::Test {
protected:
    void SetUp() override
    {
        PCMWAVEFORMAT f = {};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = 2;
        f.wf.nSamplesPerSec = 22050;
        f.wf.nBlockAlign = 4;
        f.wf.nAvgBytesPerSec = 22050 * 4;
        f.wBitsPerSample = 16;
        ASSERT_EQ(0, MssOpenMixer(&m_driver, &f));
    }
    void TearDown() override { AIL_waveOutClose(m_driver); }
    HSAMPLE Start(const Bytes& image, long loops = 1, long volume = AIL_SAMPLE_FULL_VOLUME)
    {
        m_images.push_back(image);
        HSAMPLE s = AIL_allocate_sample_handle(m_driver);
        AIL_init_sample(s);
        EXPECT_EQ(1, AIL_set_sample_file(s, m_images.back().data(), 0));
        AIL_set_sample_loop_count(s, loops);
        AIL_set_sample_volume(s, volume);
        AIL_start_sample(s);
        return s;
    }
    std::vector<int16_t> Mix(long frames)
    {
        std::vector<int16_t> out(2 * frames, 12345);
        MssMixFrames(m_driver, out.data(), frames);
        return out;
    }
    HDIGDRIVER m_driver = nullptr;
    std::vector<Bytes> m_images;
};

Bytes Const16(size_t n, uint32_t channels, long value)
{
    return Pcm16(n, channels, [=](size_t, uint32_t) { return value; });
}

TEST_F(Mixer, SamplesAddUpAndClip)
{
    Start(MakeWav(22050, 1, 16, Const16(100, 1, 1000)));
    Start(MakeWav(22050, 2, 16, Pcm16(100, 2, [](size_t, uint32_t c) { return c ? -3000L : 2000L; })));
    std::vector<int16_t> out = Mix(100);
    EXPECT_EQ(3000, out[0]);
    EXPECT_EQ(-2000, out[1]);
    EXPECT_EQ(3000, out[198]);

    Start(MakeWav(22050, 1, 16, Const16(10, 1, 30000)));
    Start(MakeWav(22050, 1, 16, Const16(10, 1, 30000)));
    out = Mix(10);
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(32767, out[19]);
}

TEST_F(Mixer, ExtensibleFormatWithPcmDataPlays)
{
    // The same frames in the extensible format chunk (40 bytes, PCM sub-format).
    Bytes frames = Const16(8, 2, 1234);
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, 4 + 8 + 40 + 8 + (uint32_t)frames.size());
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 40);
    Put16(b, 0xFFFE);
    Put16(b, 2);
    Put32(b, 22050);
    Put32(b, 22050 * 4);
    Put16(b, 4);
    Put16(b, 16);
    Put16(b, 22);
    Put16(b, 16);
    Put32(b, 3);
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guid, guid + 16);
    PutId(b, "data");
    Put32(b, (uint32_t)frames.size());
    b.insert(b.end(), frames.begin(), frames.end());
    Start(b);
    EXPECT_EQ(1234, Mix(1)[1]);
    b[b.size() - frames.size() - 8 - 16] = 2;   // another sub-format
    HSAMPLE s = AIL_allocate_sample_handle(m_driver);
    EXPECT_EQ(0, AIL_set_sample_file(s, b.data(), 0));
    EXPECT_STREQ("Not PCM data (format 65534)", AIL_last_error());
}

TEST_F(Mixer, LoopCountRepeatsAndThenEnds)
{
    Bytes frames = Pcm16(50, 1, [](size_t i, uint32_t) { return (long)i * 10 + 100; });
    HSAMPLE s = Start(MakeWav(22050, 1, 16, frames), 3);
    std::vector<int16_t> out = Mix(200);
    for (int k = 0; k < 150; ++k)
        ASSERT_EQ((k % 50) * 10 + 100, out[2 * k]) << k;
    EXPECT_EQ(0, out[2 * 150]);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
}

TEST_F(Mixer, StopKeepsThePositionForResume)
{
    Bytes frames = Pcm16(100, 1, [](size_t i, uint32_t) { return (long)i + 1; });
    HSAMPLE s = Start(MakeWav(22050, 1, 16, frames));
    std::vector<int16_t> a = Mix(40);
    AIL_stop_sample(s);
    EXPECT_EQ((unsigned long)AIL_STOPPED, AIL_sample_status(s));
    std::vector<int16_t> gap = Mix(30);
    AIL_resume_sample(s);
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
    std::vector<int16_t> b = Mix(60);
    EXPECT_EQ(40, a[78]);
    EXPECT_EQ(0, gap[0]);
    EXPECT_EQ(41, b[0]);
    EXPECT_EQ(100, b[118]);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
}

TEST_F(Mixer, VolumesScaleTheOutput)
{
    Start(MakeWav(22050, 1, 16, Const16(20, 1, 10000)), 1, 500);
    EXPECT_EQ(5000, Mix(1)[0]);
    AIL_set_digital_master_volume(m_driver, 0);
    EXPECT_EQ(0, AIL_digital_master_volume(m_driver));
    EXPECT_EQ(0, Mix(1)[0]);
    AIL_set_digital_master_volume(m_driver, 200);
    EXPECT_EQ(127, AIL_digital_master_volume(m_driver));
}

// --- damaged files ---------------------------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* error;
};

// Offsets in the image MakeWav builds: RIFF size 4, fmt size 16, format 20, channels 22,
// rate 24, bits 34, data size 40.
std::vector<Damage> Damages()
{
    auto set16 = [](Bytes& b, size_t at, uint32_t v) {
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    };
    auto set32 = [=](Bytes& b, size_t at, uint32_t v) {
        set16(b, at, v & 0xFFFF);
        set16(b, at + 2, v >> 16);
    };
    return {
        {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, "Not a RIFF file"},
        {"not WAVE", [](Bytes& b) { b[8] = 'A'; }, "Not a WAVE file"},
        {"short format chunk", [=](Bytes& b) { set32(b, 16, 8); }, "Format chunk too short (8 bytes)"},
        {"data past the end", [=](Bytes& b) { set32(b, 40, 0x7FFFFF00); },
         "Chunk 'data' runs past the end of the file"},
        {"format past the end", [=](Bytes& b) { set32(b, 16, 0xFFFFFFF0); },
         "Chunk 'fmt ' runs past the end of the file"},
        {"zero channels", [=](Bytes& b) { set16(b, 22, 0); }, "Unsupported channel count 0"},
        {"six channels", [=](Bytes& b) { set16(b, 22, 6); }, "Unsupported channel count 6"},
        {"12 bits", [=](Bytes& b) { set16(b, 34, 12); }, "Unsupported sample size 12 bits"},
        {"rate 0", [=](Bytes& b) { set32(b, 24, 0); }, "Unsupported sample rate 0"},
        {"compressed", [=](Bytes& b) { set16(b, 20, 2); }, "Not PCM data (format 2)"},
        {"no data chunk", [](Bytes& b) { b[36] = 'x'; }, "No data chunk"},
        {"no format chunk", [](Bytes& b) { b[12] = 'x'; }, "No format chunk"},
    };
}


TEST_F(Mixer, DamagedFilesAreRefusedWithTheReason)
{
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        Bytes image = MakeWav(22050, 1, 8, Saw8(64));
        d.spoil(image);
        FencedImage fenced(image);
        HSAMPLE s = AIL_allocate_sample_handle(m_driver);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(0, AIL_set_sample_file(s, fenced.Data(), 0));
        EXPECT_STREQ(d.error, AIL_last_error());
        AIL_start_sample(s);
        EXPECT_NE((unsigned long)AIL_PLAYING, AIL_sample_status(s));
        EXPECT_STREQ(d.error, AIL_last_error());
        AIL_release_sample_handle(s);
    }
    // A whole image right at the fence plays.
    FencedImage fenced(MakeWav(22050, 1, 8, Saw8(63)));
    HSAMPLE s = AIL_allocate_sample_handle(m_driver);
    EXPECT_EQ(1, AIL_set_sample_file(s, fenced.Data(), 0));
    AIL_start_sample(s);
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
    EXPECT_STREQ("", AIL_last_error());
    Mix(100);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
}

bool HasLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST_F(Samples, DamagedSampleIsNotPlayedAndTheReasonLogged)
{
    Bytes image = MakeWav(22050, 1, 8, Saw8(64));
    image[22] = 0;   // zero channels
    const std::string bad = WaveFile("bad.wav", image);
    CxWave w(CxString(bad.c_str()), 0, -1);
    w.Play();
    CxSound::Service();
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_TRUE(HasLine(m_log.Lines(), "Warning: Unsupported channel count 0 in "));

    // Shorter than its RIFF chunk says: never handed to the library.
    Bytes cut = MakeWav(22050, 1, 8, Saw8(64));
    cut.resize(cut.size() - 10);
    const std::string shortFile = WaveFile("cut.wav", cut);
    CxWave c(CxString(shortFile.c_str()), 0, -1);
    c.Play();
    EXPECT_EQ(nullptr, c.GetSampleHandle());
    CxSound::Service();
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_TRUE(HasLine(m_log.Lines(), "Warning: Sound file '" + shortFile +
                                           "' is shorter than its chunk sizes say: not played in "));
    EXPECT_EQ(ERR_NONE, c.GetErrorCode());
}

TEST_F(Samples, MissingFileIsReportedAndSticks)
{
    const std::string missing = Dir() + "\\missing.wav";
    CxWave w(CxString(missing.c_str()), 0, -1);
    EXPECT_EQ(ERR_FOPEN, w.GetErrorCode());
    ASSERT_FALSE(zyltest::Errors().empty());
    EXPECT_EQ("Could not load the sound file '" + missing + "'.", zyltest::Errors().back().text);
    EXPECT_EQ(ERR_FOPEN, w.Play());
    EXPECT_FALSE(w.IsPlaying());
}

// --- start-up switches ---------------------------------------------------------------

class Switches : public testing::Test {
protected:
    void TearDown() override
    {
        CxMidi::ShutDown();
        CxWave::ShutDown();
    }
    std::vector<std::string> StartWith(const char* key, long value)
    {
        if (key)
            m_log.Options()->WriteSetting(ZYL_DEBUG_SECTION, key, value);
        EXPECT_EQ(ERR_NONE, CxWave::Initialize(8));
        EXPECT_EQ(ERR_NONE, CxMidi::Initialize());
        return m_log.Lines();
    }
    zyltest::CapturedLog m_log;
};

TEST_F(Switches, DefaultStartOpensTheWaveOutput)
{
    const std::vector<std::string> lines = StartWith(nullptr, 0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("Info: MSS32.DLL version: Zyl Audio Library 1.0 (software mixer, waveOut and midiOut)", lines[0]);
    EXPECT_EQ("Info: Using WAVEOUT instead of DirectSound", lines[1]);
    EXPECT_EQ(0u, lines[2].rfind("Error: Could not find a valid MIDI output Driver. AIL_Error: No MIDI output device in ", 0))
        << lines[2];
    EXPECT_TRUE(CxWave::IsAudioOn());
    EXPECT_TRUE(CxWave::IsUsingMSS());
    EXPECT_NE(nullptr, CxWave::GetDriver());
    EXPECT_EQ(127, CxWave::GetEnvVol());
    // A second start keeps the driver (music, without one, tries again).
    void* driver = CxWave::GetDriver();
    EXPECT_EQ(ERR_NONE, CxWave::Initialize(8));
    EXPECT_EQ(ERR_NONE, CxMidi::Initialize());
    EXPECT_EQ(driver, CxWave::GetDriver());
    int versions = 0;
    for (const std::string& l : m_log.Lines())
        versions += l.rfind("Info: MSS32.DLL version", 0) == 0;
    EXPECT_EQ(1, versions);
}

TEST_F(Switches, DebugAudioOffMakesNoLibraryCall)
{
    const std::vector<std::string> lines = StartWith("DebugAudio", 0);
    EXPECT_FALSE(HasLine(lines, "Info: MSS32.DLL version"));
    EXPECT_FALSE(HasLine(lines, "Info: Using WAVEOUT"));
    EXPECT_FALSE(CxWave::IsAudioOn());
    EXPECT_EQ(nullptr, CxWave::GetDriver());
    EXPECT_EQ(-1, CxWave::GetEnvVol());
    Sleep(1);
    const std::string file = zyltest::TempDir("switches") + "\\a.wav";
    WriteBytes(file, MakeWav(22050, 1, 8, Saw8(100)));
    CxWave w(CxString(file.c_str()), 0, -1);
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(ERR_NONE, w.Play());
    EXPECT_EQ(nullptr, w.GetSampleHandle());
    EXPECT_EQ(ERR_NONE, w.GetErrorCode());
}

TEST_F(Switches, UseMssOffPlaysThroughTheSystem)
{
    const std::vector<std::string> lines = StartWith("UseMSS", 0);
    EXPECT_TRUE(HasLine(lines, "Info: Using WAVEOUT instead of DirectSound"));
    EXPECT_TRUE(CxWave::IsAudioOn());
    EXPECT_FALSE(CxWave::IsUsingMSS());
    const std::string file = zyltest::TempDir("switches") + "\\b.wav";
    WriteBytes(file, MakeWav(22050, 1, 8, Saw8(22050)));
    static int s_ends;
    s_ends = 0;
    CxWave a(CxString(file.c_str()), ZYL_SOUND_QUEUED, 0);
    CxWave b(CxString(file.c_str()), ZYL_SOUND_QUEUED, 0);
    a.SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
    a.Play();
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_EQ(nullptr, a.GetSampleHandle());
    a.Pause();   // nothing to pause
    EXPECT_EQ(nullptr, a.GetSampleHandle());
    a.Resume();
    b.Play();   // its service pass takes a as finished at once and starts b
    EXPECT_EQ(1, s_ends);
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_TRUE(b.IsPlaying());
    // b's data is what the system plays: freeing it stops the system's sound first.
    b.Release();
    EXPECT_FALSE(b.IsLoaded());
}

TEST_F(Switches, SystemSoundIsHeardAsItIsAndEndsWithItsData)
{
    StartWith("UseMSS", 0);
    ASSERT_FALSE(CapturePath().empty());
    const std::string file = zyltest::TempDir("switches") + "\\c.wav";
    const Bytes frames = Saw8(44100);   // two seconds
    WriteBytes(file, MakeWav(22050, 1, 8, frames));
    CxWave w(CxString(file.c_str()), 0, -1);
    Sleep(300);
    const size_t before = ReadCapture().size();
    w.Play();
    Sleep(600);
    w.Release();   // long before its end
    Sleep(800);
    const Bytes got = ReadCapture();
    size_t start = before;
    while (start < got.size() && got[start] == 0x80)
        ++start;
    ASSERT_LT(start + 1000, got.size()) << "the system's sound reached the output";
    // Played as it is, though the system drops some frames as its stream starts ...
    size_t skipped = 0;
    while (skipped < 4000 && !std::equal(frames.begin() + skipped, frames.begin() + skipped + 200, got.begin() + start))
        ++skipped;
    EXPECT_LT(skipped, 4000u);
    EXPECT_TRUE(std::equal(frames.begin() + skipped, frames.begin() + skipped + 1000, got.begin() + start));
    // ... and over once its data is gone: silence well before two seconds of it.
    size_t heard = 0;
    while (start + heard < got.size() && got[start + heard] != 0x80)
        ++heard;
    EXPECT_LT(heard, frames.size() / 2);
    EXPECT_EQ(0x80, got.back());
}

} // namespace
