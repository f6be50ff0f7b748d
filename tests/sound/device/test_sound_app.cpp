// The application's own option: with [App] UseDirectSound set, the library's default output
// is opened first, and the wave-out fallback is not taken.
#include "soundtest.h"

#include "cxapp.h"
#include "smack_test.h"
#include "zylfile.h"

using namespace soundtest;

namespace {

TEST(SoundApp, UseDirectSoundOpensTheDefaultOutputFirst)
{
    char dir[ZYL_PATH_MAX];
    GetSystemDir(dir);
    const std::string log = std::string(dir) + "\\DEBUG.LOG";
    zyltest::RemoveFile(log);
    CxApp* app = new CxApp(CxString("soundapp"), CxString("soundapp.ini"));
    app->WriteSetting("App", "UseDirectSound", 1L);
    EXPECT_EQ(ERR_NONE, CxWave::Initialize(8));
    EXPECT_TRUE(CxWave::IsAudioOn());
    EXPECT_NE(nullptr, CxWave::GetDriver());
    EXPECT_EQ(CxWave::GetDriver(), SmackGetSoundDriver());   // videos sound through it too
    CxWave::ShutDown();
    bool version = false, fallback = false;
    for (const std::string& l : zyltest::ReadLogLines(log)) {
        version = version || l == "Info: MSS32.DLL version: Zyl Audio Library 1.0 (software mixer, waveOut and midiOut)";
        fallback = fallback || l == "Info: Using WAVEOUT instead of DirectSound";
    }
    EXPECT_TRUE(version);
    EXPECT_FALSE(fallback);
    delete app;
}

} // namespace
