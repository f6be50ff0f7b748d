// Shared pieces of the audio library's own tests: recording MIDI drivers and sequences
// started on them, a port as slow as a real one, what the notes at a port leave sounding,
// and the performance counter (the output formats are soundfiles.h's).
#ifndef AUDIOTEST_H
#define AUDIOTEST_H

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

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

inline LONGLONG Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Milliseconds of the performance counter.
inline double Ms(LONGLONG counts)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)counts * 1000.0 / (double)f.QuadPart;
}

// A port that takes 1 ms for every message (a 3-byte message at 31 250 baud; the sender
// spins on the port as a driver of a serial MIDI port does), keeping what it got, with the
// interval it was made in, the time the port began it and the time it had taken it (the port
// stands idle between the one and the last). Called by the timing thread, and by the closing
// thread at the end.
struct SlowPort {
    enum { CAPACITY = 1 << 16 };
    std::atomic<long> count{0};
    unsigned long messages[CAPACITY];
    unsigned long ticks[CAPACITY];
    LONGLONG starts[CAPACITY];
    LONGLONG times[CAPACITY];
    // What it got (at most CAPACITY messages).
    long Got() const { return count.load() < CAPACITY ? count.load() : (long)CAPACITY; }
};

inline void WINAPI SlowRecord(void* user, unsigned long tick, unsigned long msg)
{
    SlowPort* port = static_cast<SlowPort*>(user);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const LONGLONG start = Now();
    LONGLONG t;
    do
        t = Now();
    while ((t - start) * 1000 < f.QuadPart);
    const long n = port->count.load();
    if (n < SlowPort::CAPACITY) {
        port->messages[n] = msg;
        port->ticks[n] = tick;
        port->starts[n] = start;
        port->times[n] = t;
    }
    port->count = n + 1;   // one sender at a time
}

// The notes that MIDI messages leave sounding (channel << 8 | key): a note-on with a
// velocity starts one, a note-off or a note-on without velocity ends it, and an
// all-notes-off or all-sound-off controller ends every note of its channel.
inline std::set<unsigned long> LeftSounding(const std::vector<unsigned long>& messages)
{
    std::set<unsigned long> on;
    for (unsigned long m : messages) {
        const unsigned long status = m & 0xF0, channel = m & 0x0F;
        const unsigned long a = (m >> 8) & 0x7F, b = (m >> 16) & 0x7F;
        if (status == 0x90 && b > 0) {
            on.insert(channel << 8 | a);
        } else if (status == 0x80 || status == 0x90) {
            on.erase(channel << 8 | a);
        } else if (status == 0xB0 && (a == 123 || a == 120)) {
            for (unsigned long k = 0; k < 128; ++k)
                on.erase(channel << 8 | k);
        }
    }
    return on;
}

// Where a key first goes on while it sounds, or off while it is silent (an index into
// `messages`), or -1 when every key goes on and off by turns: the order of notes that never
// strike a sounding key again.
inline long FirstOutOfTurn(const std::vector<unsigned long>& messages)
{
    std::set<unsigned long> on;
    for (size_t i = 0; i < messages.size(); ++i) {
        const unsigned long m = messages[i];
        const unsigned long key = (m & 0x0F) << 8 | ((m >> 8) & 0x7F);
        const bool starts = (m & 0xF0) == 0x90 && (m >> 16) != 0;
        const bool ends = (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && (m >> 16) == 0);
        if ((starts && !on.insert(key).second) || (ends && on.erase(key) == 0))
            return (long)i;
    }
    return -1;
}

// What the port got, as messages.
inline std::vector<unsigned long> Messages(const SlowPort& port)
{
    return std::vector<unsigned long>(port.messages, port.messages + port.Got());
}

} // namespace soundtest

#endif
