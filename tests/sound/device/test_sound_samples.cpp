// Digital samples: what the audio library writes to the wave output (read back from the
// sound sink), loops, the end of a sample at shut-down, damaged files, and the start-up
// switches with their log lines.
#include "soundtest.h"

#include <cstring>
#include <algorithm>
#include <functional>

#include "smack_test.h"

using namespace soundtest;

namespace {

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
        // Twice the rate: every second source frame, exactly.
        Bytes f = Saw8(2 * n, 9), e(n);
        for (size_t i = 0; i < n; ++i)
            e[i] = f[2 * i];
        cases.push_back({"8-bit mono at 44100 Hz", 44100, 1, 8, f, 100, e, 0});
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
        // Room for the silences a busy machine makes the system insert.
        size_t start = 0;
        const Bytes got = HearFrom(before, c.expected.size() + 8000, &start);
        // Frame by frame, with the inserted silences passed over. Where the output is silent,
        // as many of its silent frames are the system's as the next frames need to match
        // (the fewest such): a silence inserted just where the sound itself is near silence
        // is then passed over too, instead of shifting every frame after it.
        const size_t AHEAD = 16;
        auto misses = [&](size_t i, size_t j) {
            size_t m = 0;
            for (size_t k = 0; k < AHEAD && i + k < c.expected.size() && j + k < got.size(); ++k)
                m += std::abs((int)got[j + k] - (int)c.expected[i + k]) > c.tolerance;
            return m;
        };
        int worst = 0;
        size_t at = 0, j = start;
        for (size_t i = 0; i < c.expected.size(); ++i, ++j) {
            if (j < got.size() && got[j] == SILENCE) {
                size_t run = 0;
                while (j + run < got.size() && got[j + run] == SILENCE)
                    ++run;
                size_t best = 0, fewest = misses(i, j);
                for (size_t skip = 1; skip <= run && fewest > 0; ++skip) {
                    const size_t m = misses(i, j + skip);
                    if (m < fewest) {
                        fewest = m;
                        best = skip;
                    }
                }
                j += best;
            }
            ASSERT_LT(j, got.size()) << "too little was written: frame " << i;
            const int d = std::abs((int)got[j] - (int)c.expected[i]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        EXPECT_LE(worst, c.tolerance) << "at frame " << at << " for " << (int)c.expected[at];
        // After the sample: silence again.
        ASSERT_LT(j + 16, got.size());
        EXPECT_EQ(SILENCE, got[j + 16]);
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
    // The longest run of the summed value: all of the overlap (at most 10 ms of the first
    // may go out before the second starts).
    size_t run = 0, longest = 0;
    for (size_t i = before; i < got.size(); ++i) {
        run = got[i] == To8(8000) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 2000u - 221u);
    EXPECT_LE(longest, 2000u);
}

TEST_F(Samples, LoopedSampleIsHeardEveryTime)
{
    ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the sound sink";
    const Bytes frames = Saw8(1500, 4);
    const std::string file = WaveFile("loop.wav", MakeWav(22050, 1, 8, frames));
    Sleep(300);
    const size_t before = ReadCapture().size();
    static int s_ends;
    s_ends = 0;
    CxWave w(CxString(file.c_str()), 0, -1);
    w.SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
    w.SetNumLoops(3);
    ASSERT_EQ(ERR_NONE, w.Play());
    ASSERT_TRUE(ServiceUntil([&] { return !w.IsPlaying(); }));
    EXPECT_EQ(3, s_ends);
    // Each play-through whole on the output, one after the other, and nothing more (once the
    // sink has all three, or has had the time).
    auto heard = [&] {
        const Bytes got = Unbroken(ReadCapture(), before);
        int n = 0;
        for (auto at = got.begin();; at += frames.size()) {
            at = std::search(at, got.end(), frames.begin(), frames.end());
            if (at == got.end())
                return n;
            ++n;
        }
    };
    for (const DWORD t0 = GetTickCount(); heard() < 3 && GetTickCount() - t0 < 3000;)
        Sleep(20);
    EXPECT_EQ(3, heard());
}

TEST_F(Samples, SampleEndIsHeardWhenTheProgramStopsRightAfterIt)
{
    ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the sound sink";
    const Bytes frames = Saw8(6615, 2);   // 0.3 s
    const std::string file = WaveFile("last.wav", MakeWav(22050, 1, 8, frames));
    Sleep(300);
    const size_t before = ReadCapture().size();
    {
        CxWave w(CxString(file.c_str()), 0, -1);
        ASSERT_EQ(ERR_NONE, w.Play());
        ASSERT_TRUE(ServiceUntil([&] { return !w.IsPlaying(); }));
        // The program ends as soon as its sample is done.
        CxMidi::ShutDown();
        CxWave::ShutDown();
    }
    // The output is closed: what it got is all there is (once the sink has written it).
    Bytes got;
    for (const DWORD t0 = GetTickCount();
         (got = Unbroken(ReadCapture(), before)).size() < frames.size() && GetTickCount() - t0 < 2000;)
        Sleep(20);
    ASSERT_LE(frames.size(), got.size()) << "heard " << got.size() << " of " << frames.size();
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), got.begin()));
}

bool HasLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// A damaged header: the sample plays the frames its file holds (`frames`), or it is refused
// with the reason (`reason`), recorded on the sample.
struct DamagedHeader {
    const char* name;
    std::function<void(Bytes&)> spoil;
    size_t frames;
    const char* reason;
};

const size_t DAMAGED_FRAMES = 600;

// Offsets in the image MakeWav builds: RIFF size 4, channels 22, data size 40, frames from 44.
std::vector<DamagedHeader> DamagedHeaders()
{
    auto set32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(v >> (8 * i));
    };
    const size_t all = DAMAGED_FRAMES;
    return {
        {"RIFF size larger than the file", [=](Bytes& b) { set32(b, 4, (uint32_t)b.size() + 1000); }, all, nullptr},
        {"RIFF size equal to the file size", [=](Bytes& b) { set32(b, 4, (uint32_t)b.size()); }, all, nullptr},
        {"RIFF size 0xFFFFFFFF", [=](Bytes& b) { set32(b, 4, 0xFFFFFFFF); }, all, nullptr},
        {"RIFF size 0", [=](Bytes& b) { set32(b, 4, 0); }, all, nullptr},
        {"data size 0xFFFFFFFF", [=](Bytes& b) { set32(b, 40, 0xFFFFFFFF); }, all, nullptr},
        {"file cut inside the data", [](Bytes& b) { b.resize(b.size() - 100); }, all - 100, nullptr},
        {"file cut inside the format chunk", [](Bytes& b) { b.resize(30); }, 0,
         "Chunk 'fmt ' runs past the end of the file"},
        {"file cut after the data header", [](Bytes& b) { b.resize(44); }, 0, "No sound data"},
        {"eight bytes", [](Bytes& b) { b.resize(8); }, 0, "Too short for a WAVE file"},
        {"zero channels", [](Bytes& b) { b[22] = 0; }, 0, "Unsupported channel count 0"},
        {"not a WAVE file", [](Bytes& b) { std::memcpy(b.data(), "Hello, ", 7); }, 0, "Not a RIFF file"},
    };
}

TEST_F(Samples, DamagedHeadersPlayWhatTheFileHoldsOrAreRefused)
{
    ASSERT_TRUE(CxWave::IsAudioOn()) << "the test needs the sound sink";
    const Bytes frames = Saw8(DAMAGED_FRAMES, 6);
    static int s_ends;
    for (const DamagedHeader& d : DamagedHeaders()) {
        SCOPED_TRACE(d.name);
        Bytes image = MakeWav(22050, 1, 8, frames);
        d.spoil(image);
        const std::string file = WaveFile("damaged.wav", image);
        zyltest::ClearErrors();
        s_ends = 0;
        Sleep(150);
        const size_t before = ReadCapture().size();
        CxWave w(CxString(file.c_str()), 0, -1);
        w.SetCallBack([](long, void*) -> void* { ++s_ends; return nullptr; });
        const ERROR_CODE played = w.Play();
        if (d.reason) {
            EXPECT_EQ(ERR_FTYPE, played);
            EXPECT_FALSE(w.IsPlaying());
            EXPECT_EQ(ERR_FTYPE, w.GetErrorCode());
            ASSERT_EQ(1u, zyltest::Errors().size());
            EXPECT_EQ("Could not play the sound file '" + file + "'. (" + d.reason + ")", zyltest::Errors()[0].text);
            // The error sticks: no second try, no second report, no callback.
            EXPECT_EQ(ERR_FTYPE, w.Play());
            CxSound::Service();
            EXPECT_EQ(1u, zyltest::Errors().size());
            EXPECT_EQ(0, s_ends);
            continue;
        }
        EXPECT_EQ(ERR_NONE, played);
        EXPECT_TRUE(w.IsPlaying());
        ASSERT_TRUE(ServiceUntil([&] { return !w.IsPlaying(); }));
        EXPECT_EQ(1, s_ends);
        EXPECT_TRUE(zyltest::Errors().empty());
        // With the silences a busy machine makes the system insert taken out (the sawtooth
        // is never silent), and room for them.
        size_t start = 0;
        const Bytes got = HearFrom(before, d.frames + 8000, &start);
        const Bytes heard = Unbroken(got, start);
        ASSERT_LE(d.frames, heard.size());
        EXPECT_TRUE(std::equal(frames.begin(), frames.begin() + d.frames, heard.begin()));
        EXPECT_EQ(d.frames, heard.size()) << "nothing past what the file holds";
    }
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
    EXPECT_EQ(CxWave::GetDriver(), SmackGetSoundDriver());   // videos sound through it too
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
    const Bytes frames = Saw8(8 * 22050);   // eight seconds
    WriteBytes(file, MakeWav(22050, 1, 8, frames));
    CxWave w(CxString(file.c_str()), 0, -1);
    Sleep(300);
    const size_t before = ReadCapture().size();
    // What the sink heard of the sound: the system's stream starts with zeros here,
    // and a busy machine has it insert silences (the sawtooth holds neither value).
    // (A stream the system opens may start the sink's file again.)
    auto sound = [&](const Bytes& got) {
        Bytes out;
        for (size_t i = got.size() >= before ? before : 0; i < got.size(); ++i)
            if (got[i] != SILENCE && got[i] != 0)
                out.push_back(got[i]);
        return out;
    };
    w.Play();
    // Some of it is heard, then its data goes, long before its end.
    size_t heardThen = 0;
    for (const DWORD t0 = GetTickCount(); (heardThen = sound(ReadCapture()).size()) < 2000 && GetTickCount() - t0 < 5000;)
        Sleep(20);
    w.Release();
    // The system's sound is over once a long silence follows it.
    Bytes got;
    for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < 5000; Sleep(20)) {
        got = ReadCapture();
        if (got.size() > before + 4000 && std::all_of(got.end() - 4000, got.end(), [](uint8_t v) { return v == SILENCE; }))
            break;
    }
    const Bytes heard = sound(got);
    ASSERT_LT(1000u, heard.size()) << "the system's sound reached the output";
    // Played as it is, though the system drops some frames as its stream starts (more when
    // the machine is busy) ...
    const size_t dropAtMost = 22050 / 2;   // half a second
    size_t skipped = 0;
    while (skipped < dropAtMost && !std::equal(frames.begin() + skipped, frames.begin() + skipped + 200, heard.begin()))
        ++skipped;
    EXPECT_LT(skipped, dropAtMost);
    // ... and now and then, when busy, in the middle: what is heard is the file's frames in
    // their order, unchanged (windows of 100 frames that straddle a drop are not found).
    int found = 0;
    size_t from = skipped;
    for (size_t k = 0; k + 100 <= heard.size() && k < 2000; k += 100) {
        const auto at = std::search(frames.begin() + (long)from, frames.end(), heard.begin() + (long)k,
                                    heard.begin() + (long)k + 100);
        if (at != frames.end()) {
            ++found;
            from = (size_t)(at - frames.begin()) + 100;
        }
    }
    EXPECT_GE(found, 15) << "of 20 windows of what was heard found in the file in order";
    // ... and over once its data is gone, long before its end: what the system had taken of
    // it by then still plays (more of it on a busy machine, whose sink may also have heard
    // more before the release: the sink takes the system's sound faster than it plays), at
    // most a quarter of it, not the rest.
    EXPECT_LT(heard.size(), heardThen + frames.size() / 4) << heardThen << " frames heard before the release";
    EXPECT_EQ(SILENCE, got.back());
}

} // namespace
