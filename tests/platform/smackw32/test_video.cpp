// The video library (smackw32.dll) on its own: opening a video reads and checks its header
// and frame tables; the audio driver it is given for the sound of videos.
#include <gtest/gtest.h>

#include <string>

#include "smack_test.h"
#include "videofile.h"
#include "zyltest.h"

using zyltest::VideoBytes;

namespace {

std::string Dir()
{
    static std::string dir = zyltest::TempDir("video");
    return dir;
}

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = Dir() + "\\" + name;
    zyltest::WriteFile(path, bytes);
    return path;
}

// A readable header gives a handle, a damaged one none.
TEST(VideoLibrary, ChecksTheHeader)
{
    std::string good = WriteFile("good.smk", VideoBytes(4, 12, "SMK4"));
    Smack* v = SmackOpen(good.c_str(), 0x200, (unsigned long)-1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Version, 4u);
    EXPECT_EQ(v->Frames, 4u);
    EXPECT_EQ(v->Width, 32u);
    EXPECT_EQ(v->Height, 16u);
    EXPECT_EQ(v->MSPerFrame, 66u);
    EXPECT_EQ(v->FrameSizes[3], 12u);
    EXPECT_EQ(v->FrameNum, 0u);
    SmackClose(v);
    SmackClose(v);              // a second close is ignored
    SmackClose(nullptr);

    std::string full = VideoBytes(2);
    std::string badSignature = full;
    badSignature[3] = '3';
    std::string zeroFrames = VideoBytes(0);
    std::string hugeFrames = full;
    hugeFrames[12] = hugeFrames[13] = hugeFrames[14] = hugeFrames[15] = (char)0xFF;
    std::string zeroWidth = full;
    zeroWidth[4] = 0;
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"short header", full.substr(0, 60)},
        {"signature", badSignature},
        {"no frames", zeroFrames},
        {"frame count past the end", hugeFrames},
        {"no width", zeroWidth},
        {"frames cut short", full.substr(0, full.size() - 1)},
        {"frame table cut short", full.substr(0, 104 + 5)},
    };
    for (const auto& c : bad) {
        std::string path = WriteFile("bad.smk", c.bytes);
        EXPECT_EQ(SmackOpen(path.c_str(), 0x200, (unsigned long)-1), nullptr) << c.what;
    }
    EXPECT_EQ(SmackOpen((Dir() + "\\absent.smk").c_str(), 0, 0), nullptr);
    EXPECT_EQ(SmackOpen(nullptr, 0, 0), nullptr);
}

TEST(VideoLibrary, KeepsTheSoundDriverItIsGiven)
{
    int driver = 0;
    EXPECT_EQ(1, SmackSoundUseMSS(&driver));
    EXPECT_EQ(&driver, SmackGetSoundDriver());
    EXPECT_EQ(1, SmackSoundUseMSS(nullptr));   // the video's own output again
    EXPECT_EQ(nullptr, SmackGetSoundDriver());
}

} // namespace
