// The audio library on a machine without audio devices: the open calls refuse with the
// reason, handles it never gave out are ignored, and start-up, shut-down and preferences
// behave as the sound classes rely on.
#include <gtest/gtest.h>

#include "audiotest.h"

#include <string>
#include <thread>

using soundtest::PcmFormat;

namespace {

void WINAPI Ignore(void*, unsigned long, unsigned long) {}

TEST(AudioLibrary, NoDeviceMeansNoDriverAndAReason)
{
    HDIGDRIVER digital = reinterpret_cast<HDIGDRIVER>(1);
    PCMWAVEFORMAT f = PcmFormat(1, 22050, 8);
    EXPECT_NE(0, AIL_waveOutOpen(&digital, nullptr, -1, &f));
    EXPECT_EQ(nullptr, digital);
    EXPECT_STREQ("No wave output device", AIL_last_error());
    f.wBitsPerSample = 12;
    EXPECT_NE(0, MssOpenMixer(&digital, &f));
    EXPECT_STREQ("Unsupported output format", AIL_last_error());
    HMDIDRIVER midi = reinterpret_cast<HMDIDRIVER>(1);
    EXPECT_NE(0, AIL_midiOutOpen(&midi, nullptr, -1));
    EXPECT_EQ(nullptr, midi);
    EXPECT_STREQ("No MIDI output device", AIL_last_error());
    // Handles the library never gave out are ignored.
    int bogus = 0;
    EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(&bogus));
    AIL_start_sequence(&bogus);
    AIL_waveOutClose(&bogus);
    EXPECT_STREQ("Not an open digital driver", AIL_last_error());
}

TEST(AudioLibrary, ShutDownClosesTheDriversLeftOpen)
{
    EXPECT_EQ(1, AIL_startup());
    EXPECT_STREQ("", AIL_last_error());
    PCMWAVEFORMAT f = PcmFormat(2, 22050, 16);
    HDIGDRIVER digital = nullptr;
    ASSERT_EQ(0, MssOpenMixer(&digital, &f));
    HSAMPLE sample = AIL_allocate_sample_handle(digital);
    ASSERT_NE(nullptr, sample);
    MssRecordMidi(Ignore, nullptr, 1);
    HMDIDRIVER midi = nullptr;
    ASSERT_EQ(0, AIL_midiOutOpen(&midi, nullptr, AIL_MAPPER));
    MssRecordMidi(nullptr, nullptr, 0);
    HSEQUENCE sequence = AIL_allocate_sequence_handle(midi);
    ASSERT_NE(nullptr, sequence);
    AIL_set_digital_master_volume(digital, 90);
    EXPECT_EQ(90, AIL_digital_master_volume(digital));

    AIL_shutdown();
    EXPECT_STREQ("", AIL_last_error());
    // Every handle of the closed drivers is stale now.
    EXPECT_EQ(0, AIL_digital_master_volume(digital));
    EXPECT_EQ(0, AIL_XMIDI_master_volume(midi));
    EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(sample));
    EXPECT_EQ((unsigned long)AIL_FREE, AIL_sequence_status(sequence));
    EXPECT_EQ(nullptr, AIL_allocate_sample_handle(digital));
    EXPECT_STREQ("Not an open digital driver", AIL_last_error());
    AIL_midiOutClose(midi);
    EXPECT_STREQ("Not an open MIDI driver", AIL_last_error());
    // A shut-down without a start-up before it does no harm, and the library starts again.
    AIL_shutdown();
    EXPECT_EQ(1, AIL_startup());
    ASSERT_EQ(0, MssOpenMixer(&digital, &f));
    AIL_waveOutClose(digital);
    AIL_shutdown();
}

TEST(AudioLibrary, EachThreadHasItsOwnErrorText)
{
    // A failure on one thread, and calls that fail otherwise or succeed on another: each
    // thread reads what its own last call left, however the calls interleave.
    int bogus = 0;
    EXPECT_EQ(nullptr, AIL_allocate_sample_handle(&bogus));
    ASSERT_STREQ("Not an open digital driver", AIL_last_error());
    std::string other, cleared;
    std::thread([&] {
        EXPECT_STREQ("", AIL_last_error()) << "a new thread starts without a text";
        HMDIDRIVER midi = nullptr;
        EXPECT_NE(0, AIL_midiOutOpen(&midi, nullptr, AIL_MAPPER));
        other = AIL_last_error();
        EXPECT_EQ(1, AIL_startup());   // succeeds: clears this thread's text only
        cleared = AIL_last_error();
    }).join();
    EXPECT_EQ("No MIDI output device", other);
    EXPECT_EQ("", cleared);
    EXPECT_STREQ("Not an open digital driver", AIL_last_error());
    AIL_shutdown();
    EXPECT_STREQ("", AIL_last_error());
    // Reading the text leaves the thread's own error code alone.
    EXPECT_EQ(nullptr, AIL_allocate_sample_handle(&bogus));
    SetLastError(1234);
    AIL_last_error();
    EXPECT_EQ(1234u, GetLastError());
}

TEST(AudioLibrary, PreferencesGiveBackTheirLastValue)
{
    const long first = AIL_set_preference(AIL_PREF_USE_WAVEOUT, 1);
    EXPECT_EQ(1, AIL_set_preference(AIL_PREF_USE_WAVEOUT, 7));
    EXPECT_EQ(7, AIL_set_preference(AIL_PREF_USE_WAVEOUT, first));
    // Numbers the library does not have are ignored.
    EXPECT_EQ(0, AIL_set_preference(1000, 5));
    EXPECT_EQ(0, AIL_set_preference(1000, 6));
}

} // namespace
