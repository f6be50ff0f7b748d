// Shared pieces of the sound tests: the sound files of soundfiles.h, and a fixture that
// starts and stops sound and music.
#ifndef SOUNDTEST_H
#define SOUNDTEST_H

#include <gtest/gtest.h>

#include <string>

#include "soundfiles.h"
#include "zyltest.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxmidi.h"
#include "cxwave.h"
#include "mss32_test.h"

namespace soundtest {

// The tests that read the sound sink check what is played, not how soon: their output keeps
// the depth of its start (160 ms), so that the stalls of a busy machine in the system's own
// audio threads, which the raw-file sink turns into silences, do not break the frames up.
// Taken when the output opens; false gives the output its own least depth back.
inline void KeepOutputDeep(bool deep = true) { AIL_set_preference(AIL_PREF_MIN_LATENCY, deep ? 160 : 0); }

// Starts digital sound and music as the game application does, with a log at `level`,
// and shuts both down again (music first).
class SoundFixture : public testing::Test {
protected:
    explicit SoundFixture(long level = 4) : m_log(level) {}
    void SetUp() override
    {
        zyltest::ClearErrors();
        KeepOutputDeep();
        ASSERT_EQ(ERR_NONE, CxWave::Initialize(8));
        ASSERT_EQ(ERR_NONE, CxMidi::Initialize());
    }
    void TearDown() override
    {
        CxMidi::ShutDown();
        CxWave::ShutDown();
        KeepOutputDeep(false);
        MssRecordMidi(nullptr, nullptr, 0);
        EXPECT_EQ(nullptr, CxSound::GetFirstSound());
    }
    // Services until `done` holds or `ms` pass; true when it held.
    template <class F>
    bool ServiceUntil(F done, DWORD ms = 5000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms)
                return false;
            CxSound::Service();
            Sleep(1);
        }
        return true;
    }
    // Reads the sink until it holds `bytes` bytes (and a little more) from its first sound
    // at or after `from` on, or 4 s have passed. Returns the capture, with the offset of
    // that first sound in *start (the capture's size when there is none).
    Bytes HearFrom(size_t from, size_t bytes, size_t* start)
    {
        Bytes got;
        const DWORD t0 = GetTickCount();
        for (;;) {
            got = ReadCapture();
            for (*start = from; *start < got.size() && got[*start] == SILENCE; ++*start) {
            }
            if (*start + bytes + 64 <= got.size() || GetTickCount() - t0 > 4000)
                return got;
            Sleep(50);
        }
    }
    // The test's own directory, emptied once per test.
    const std::string& Dir()
    {
        if (m_dir.empty())
            m_dir = zyltest::TempDir("sound");
        return m_dir;
    }
    std::string WaveFile(const char* name, const Bytes& image)
    {
        const std::string path = Dir() + "\\" + name;
        WriteBytes(path, image);
        return path;
    }

    zyltest::CapturedLog m_log;
    std::string m_dir;
};

} // namespace soundtest

#endif
