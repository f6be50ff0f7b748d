// Shared pieces of the audio library's own tests: recording MIDI drivers and sequences
// started on them (the output formats are soundfiles.h's).
#ifndef AUDIOTEST_H
#define AUDIOTEST_H

#include <gtest/gtest.h>

#include "mss32_test.h"
#include "soundfiles.h"

namespace soundtest {

// A recording driver that hands its messages to `recorder` with `user`, on a manual clock
// or on its timing thread; null (and a failure) when it does not open.
inline HMDIDRIVER OpenRecording(MSSMIDIRECORDER recorder, void* user, long manualClock)
{
    MssRecordMidi(recorder, user, manualClock);
    HMDIDRIVER d = nullptr;
    EXPECT_EQ(0, AIL_midiOutOpen(&d, nullptr, AIL_MAPPER)) << AIL_last_error();
    MssRecordMidi(nullptr, nullptr, 0);
    return d;
}

// Sequence 0 of `image` started on a new sequence handle of `driver` (it plays from the
// image: keep the image while it plays).
inline HSEQUENCE StartSequence(HMDIDRIVER driver, const Bytes& image)
{
    HSEQUENCE s = AIL_allocate_sequence_handle(driver);
    EXPECT_NE(nullptr, s);
    EXPECT_EQ(1, AIL_init_sequence(s, image.data(), 0)) << AIL_last_error();
    AIL_start_sequence(s);
    return s;
}

} // namespace soundtest

#endif
