// The audio library's mixer, through a driver without wave output (MssOpenMixer): how
// samples add up, clip, loop, stop and resume, how volumes scale them, and which damaged
// files play what they hold and which are refused with the reason.
#include <gtest/gtest.h>

#include <functional>

#include "mss32_test.h"
#include "soundfiles.h"

using namespace soundtest;

namespace {

// Runs samples through the library's mixer into memory and compares the result frame by frame with
// values worked out by hand. SetUp opens a 16-bit stereo driver without a device, so time passes
// only when a test calls Mix, and the exact frame at which a sample ends, loops or resumes can be
// checked. Start loads and plays an image, and Mix returns interleaved left and right values, so
// frame i sits at 2 * i and 2 * i + 1. The damaged files come from a table of edits to one small
// good image, each with the frames or the error text it must give.
class Mixer : public testing::Test {
protected:
    void SetUp() override
    {
        const PCMWAVEFORMAT f = PcmFormat(2, 22050, 16);
        ASSERT_EQ(0, MssOpenMixer(&m_driver, &f));
    }
    void TearDown() override { AIL_waveOutClose(m_driver); }
    HSAMPLE Start(const Bytes& image, long loops = 1, long volume = AIL_SAMPLE_FULL_VOLUME)
    {
        // The fixture keeps its own copy so that the bytes outlive the caller's temporary. When
        // m_images grows, the inner vectors are moved and their buffers stay where they are, so
        // pointers handed out earlier still hold.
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
        // Filled with a value no test expects, so that frames the mixer leaves unwritten cannot
        // pass for silence.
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
    // Left is 1000 + 2000 = 3000 and right is 1000 - 3000 = -2000, which also shows a mono sample
    // reaching both channels.
    Start(MakeWav(22050, 2, 16, Pcm16(100, 2, [](size_t, uint32_t c) { return c ? -3000L : 2000L; })));
    std::vector<int16_t> out = Mix(100);
    EXPECT_EQ(3000, out[0]);
    EXPECT_EQ(-2000, out[1]);
    // Index 198 is the left value of frame 99, the last of the hundred.
    EXPECT_EQ(3000, out[198]);

    // The first two samples ended with the mix above, so only these two sound: 60000 must clip to
    // 32767 and not wrap to a negative value.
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
    // Counts everything after the size field: "WAVE", the format chunk's header and 40 bytes, the
    // data header and the frames, here 60 + 32 = 92.
    Put32(b, 4 + 8 + 40 + 8 + (uint32_t)frames.size());
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 40);
    // The extensible tag, 65534; the true format is in the first bytes of the GUID below, where 1
    // is PCM.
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
    // Steps back over the frames, the 8-byte data header and the 16-byte GUID to the GUID's first
    // byte: 100 - 32 - 8 - 16 = 44. The sample already started has its own copy in m_images and is
    // not touched.
    b[b.size() - frames.size() - 8 - 16] = 2;   // another sub-format
    HSAMPLE s = AIL_allocate_sample_handle(m_driver);
    EXPECT_EQ(0, AIL_set_sample_file(s, b.data(), 0));
    // The text names the outer tag, not the sub-format 2.
    EXPECT_STREQ("Not PCM data (format 65534)", AIL_last_error());
}

TEST_F(Mixer, LoopCountRepeatsAndThenEnds)
{
    // Values run from 100 to 590, never 0, so the silence after the third pass cannot be taken for
    // a frame.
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
    // Frame 39 holds 40. The 30 frames mixed while stopped are silent and use up nothing, so the
    // resumed sample goes on with 41, and 40 + 60 frames reach its last value, 100.
    EXPECT_EQ(40, a[78]);
    EXPECT_EQ(0, gap[0]);
    EXPECT_EQ(41, b[0]);
    EXPECT_EQ(100, b[118]);
    // Done as soon as the last frame is mixed, without a further Mix to notice the end.
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
}

TEST_F(Mixer, VolumesScaleTheOutput)
{
    Start(MakeWav(22050, 1, 16, Const16(20, 1, 10000)), 1, 500);
    EXPECT_EQ(5000, Mix(1)[0]);
    AIL_set_digital_master_volume(m_driver, 0);
    EXPECT_EQ(0, AIL_digital_master_volume(m_driver));
    // Only two of the 20 frames are used by now, so this zero comes from the master volume and not
    // from the sample's end.
    EXPECT_EQ(0, Mix(1)[0]);
    AIL_set_digital_master_volume(m_driver, 200);
    EXPECT_EQ(127, AIL_digital_master_volume(m_driver));
}

// --- damaged files ---------------------------------------------------------------------

// A damaged image either plays the whole frames it holds (`frames`), or is refused with the
// reason (`error`).
struct Damage {
    const char* name;
    std::function<void(Bytes&)> spoil;
    // Null selects the case that plays; otherwise the exact text expected from AIL_last_error.
    const char* error;
    size_t frames;
};

const size_t FRAMES = 64;   // of the image MakeWav builds from Saw8(FRAMES)

// Offsets in that image: RIFF size 4, fmt size 16, format 20, channels 22, rate 24, bits
// 34, data size 40, frames from 44.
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
    // The edits capture the helpers by value because they outlive this function. As an example of
    // a frame count, a RIFF size of 36 + 40 ends the file at byte 8 + 76 = 84, which is 40
    // one-byte frames past offset 44.
    return {
        // The data chunk claims more than the RIFF chunk holds: what is there plays.
        {"data past the end", [=](Bytes& b) { set32(b, 40, 0x7FFFFF00); }, nullptr, FRAMES},
        {"data size 0xFFFFFFFF", [=](Bytes& b) { set32(b, 40, 0xFFFFFFFF); }, nullptr, FRAMES},
        {"RIFF chunk ends inside the data", [=](Bytes& b) { set32(b, 4, 36 + 40); }, nullptr, 40},
        {"damaged chunk after the data",
         [=](Bytes& b) {
             PutId(b, "LIST");
             Put32(b, 1000);
             Put32(b, 0);
             // Takes the added 12 bytes into the RIFF chunk; otherwise the damaged chunk would lie
             // outside it.
             set32(b, 4, (uint32_t)b.size() - 8);
         },
         nullptr, FRAMES},
        {"odd byte of a 16-bit frame left over",
         [=](Bytes& b) {
             set16(b, 32, 2);
             set16(b, 34, 16);
             // 63 bytes make 31 whole two-byte frames and one byte over.
             set32(b, 40, 2 * 31 + 1);
         },
         nullptr, 31},
        // No playable data: refused.
        {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, "Not a RIFF file", 0},
        {"not WAVE", [](Bytes& b) { b[8] = 'A'; }, "Not a WAVE file", 0},
        {"short format chunk", [=](Bytes& b) { set32(b, 16, 8); }, "Format chunk too short (8 bytes)", 0},
        {"format past the end", [=](Bytes& b) { set32(b, 16, 0xFFFFFFF0); },
         "Chunk 'fmt ' runs past the end of the file", 0},
        {"zero channels", [=](Bytes& b) { set16(b, 22, 0); }, "Unsupported channel count 0", 0},
        {"six channels", [=](Bytes& b) { set16(b, 22, 6); }, "Unsupported channel count 6", 0},
        {"12 bits", [=](Bytes& b) { set16(b, 34, 12); }, "Unsupported sample size 12 bits", 0},
        {"rate 0", [=](Bytes& b) { set32(b, 24, 0); }, "Unsupported sample rate 0", 0},
        {"compressed", [=](Bytes& b) { set16(b, 20, 2); }, "Not PCM data (format 2)", 0},
        {"no data chunk", [](Bytes& b) { b[36] = 'x'; }, "No data chunk", 0},
        {"no format chunk", [](Bytes& b) { b[12] = 'x'; }, "No format chunk", 0},
        {"empty data chunk", [=](Bytes& b) { set32(b, 40, 0); }, "No sound data", 0},
        {"half a 16-bit frame",
         [=](Bytes& b) {
             set16(b, 34, 16);
             // One byte is less than a frame, so this must fail just as an empty chunk does.
             set32(b, 40, 1);
         },
         "No sound data", 0},
    };
}

TEST_F(Mixer, DamagedFilesPlayWhatTheyHoldOrAreRefusedWithTheReason)
{
    const Bytes frames = Saw8(FRAMES);
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        Bytes image = MakeWav(22050, 1, 8, frames);
        d.spoil(image);
        FencedImage fenced(image);   // a read past the image faults
        HSAMPLE s = AIL_allocate_sample_handle(m_driver);
        ASSERT_NE(nullptr, s);
        AIL_set_sample_volume(s, AIL_SAMPLE_FULL_VOLUME);
        if (d.error) {
            EXPECT_EQ(0, AIL_set_sample_file(s, fenced.Data(), 0));
            EXPECT_STREQ(d.error, AIL_last_error());
            // Starting a refused sample must neither play it nor replace the reason.
            AIL_start_sample(s);
            EXPECT_NE((unsigned long)AIL_PLAYING, AIL_sample_status(s));
            EXPECT_STREQ(d.error, AIL_last_error());
        } else {
            EXPECT_EQ(1, AIL_set_sample_file(s, fenced.Data(), 0));
            EXPECT_STREQ("", AIL_last_error());
            AIL_start_sample(s);
            EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
            const std::vector<int16_t> out = Mix((long)FRAMES + 10);
            // Read from the spoiled image, since one case turns the 8-bit data into 16-bit.
            const bool wide = image[34] == 16;
            for (size_t i = 0; i < d.frames; ++i) {
                // 16-bit frames are little-endian; 8-bit ones are unsigned around 128, so 128
                // gives 0, 255 gives 32512 and 0 gives -32768.
                const int16_t v = wide ? (int16_t)(image[44 + 2 * i] | (image[45 + 2 * i] << 8))
                                       : (int16_t)(((int)frames[i] - 128) * 256);
                ASSERT_EQ(v, out[2 * i]) << "frame " << i;
            }
            EXPECT_EQ(0, out[2 * d.frames]) << "the sample ends after its last whole frame";
            EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
        }
        // Released before `fenced`, whose memory the sample was given, goes out of scope.
        AIL_release_sample_handle(s);
    }
    // A whole image right at the fence plays.
    FencedImage fenced(MakeWav(22050, 1, 8, Saw8(63)));
    // 63 one-byte frames give the data an odd length, the case in which RIFF calls for a pad byte.
    HSAMPLE s = AIL_allocate_sample_handle(m_driver);
    EXPECT_EQ(1, AIL_set_sample_file(s, fenced.Data(), 0));
    AIL_start_sample(s);
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sample_status(s));
    EXPECT_STREQ("", AIL_last_error());
    Mix(100);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
}

} // namespace
