// The audio library's calls for tests and benchmarks, outside what a program plays with
// (mss32.h): recording and clocking the MIDI output, mixing without wave output, and the
// figures of a wave output.
#ifndef ZYL_MSS32_TEST_H
#define ZYL_MSS32_TEST_H

#include "mss32.h"

#ifdef __cplusplus
extern "C" {
#endif

// Records MIDI output: while a recorder is set, AIL_midiOutOpen opens a recording driver
// even when the system has no MIDI device, and every message it would send goes to the
// recorder with the interval count (1/120 s) in which it was made (for a volume that took
// the place of an older one, that of the newer). With
// `manualClock` non-zero the recording driver has no timing thread: MssAdvanceMidi moves
// its clock. Null removes the recorder (drivers open already keep theirs). The recorder is
// called as a device would be, outside the library's lock and one message at a time in
// the order mss32.h gives: by the timing thread, or with a manual clock by the thread whose
// call made the message (or the one still sending then), and by the closing thread for what
// a close sends. It must not call back into
// the library.
typedef void(AILCALL* MSSMIDIRECORDER)(void* user, unsigned long tick, unsigned long message);
AILEXPORT void AILCALL MssRecordMidi(MSSMIDIRECORDER recorder, void* user, long manualClock);
// Runs `ticks` interval counts of a recording driver with a manual clock.
AILEXPORT void AILCALL MssAdvanceMidi(HMDIDRIVER driver, long ticks);

// The library's own heap, from which every block it allocates comes: what it holds now,
// and failures asked for on purpose.
typedef struct MSSHEAPSTATS {
    unsigned long nBlocks;            // blocks allocated now
    unsigned long long nBytes;        // their size
    unsigned long nAllocations;       // allocations asked for since the library was loaded
    unsigned long nFailed;            // of them, those made to fail by MssFailAllocations
} MSSHEAPSTATS;
AILEXPORT void AILCALL MssGetHeapStats(MSSHEAPSTATS* stats);
// Lets the next `skip` allocations of the library through and makes the `count` after them
// fail (as though the heap were full); a count of 0 ends what is left of the failures.
AILEXPORT void AILCALL MssFailAllocations(long skip, long count);

// Opens a digital driver of `format` without wave output: its mixer runs only when
// MssMixFrames asks (for measuring and checking the mixer). 0 on success.
AILEXPORT long AILCALL MssOpenMixer(HDIGDRIVER* driver, const void* format);
// Mixes `frames` frames of the driver's playing samples into `out` in the driver's
// format; the samples advance as they would on the wave output.
AILEXPORT void AILCALL MssMixFrames(HDIGDRIVER driver, void* out, long frames);

// What a driver's wave output has done since it opened. Times are values of the
// performance counter (QueryPerformanceCounter).
typedef struct MSSOUTPUTSTATS {
    unsigned long nRate;              // output frames a second
    unsigned long nBlockFrames;       // frames of one block handed to the device
    unsigned long nBlocks;            // blocks the output keeps handed on now (its depth)
    unsigned long nBlocksWritten;     // blocks handed on
    unsigned long nGaps;              // times the device ran dry: it held (had taken, as
                                      // its position, waveOutGetPosition, counts, and not
                                      // yet given back) less than 10 ms of sound, as when
                                      // the output was late with its blocks or its queue was
                                      // too shallow for the system; or the output thread
                                      // left it for longer than the sound it had (a busy
                                      // machine held the thread back); or its position stood
                                      // still for 20 ms while blocks handed on waited, as
                                      // when the system was late to take them. Once until
                                      // the device holds 10 ms again. On a paced device (see
                                      // bPaced) only the output thread away for 20 ms longer
                                      // than the sound the device certainly had: the blocks it
                                      // had not taken, and in its own buffers as much as its
                                      // position ran further ahead of the format's rate than
                                      // at its lowest; its bursts and the stands between them
                                      // are no gaps (mss32_digital.cpp says what is and is
                                      // not seen)
    unsigned long nHandoffs;          // samples started and then handed on in a block
    long long nLastStart;             // when the last of them was started (AIL_start_sample)
    long long nLastHandoff;           // when the first block holding it was handed on
    unsigned long nLastAheadFrames;   // the frames still queued at the device before it then
    unsigned long nLosses;            // times the device stopped giving blocks back (the
                                      // output then counts as lost until one comes back)
    HWAVEOUT hWaveOut;                // the device (for tests that act on it under the library)
    unsigned long nThinWindows;       // times the depth was kept because the device had come
                                      // within two blocks of running dry
    unsigned long nGapMs;             // how long the position stood still in those gaps, in
                                      // all (ms, as far as the output thread saw it); what
                                      // was heard of them is less (see mss32_digital.cpp).
                                      // Of a paced device's gap, how much longer the thread
                                      // was away than the sound the device certainly had
    unsigned long nLateLooks;         // times the output thread looked at the device's
                                      // position more than 10 ms after its last look (the
                                      // machine held it back): what the device did meanwhile
                                      // it saw only in part
    long bPaced;                      // non-zero while the device takes its data at the pace
                                      // of a clock of its own (over a second no faster than
                                      // the format's rate, and never seconds ahead of it), as
                                      // a device with a long period does, in bursts; the raw
                                      // sink of the tests, which takes faster, is not
} MSSOUTPUTSTATS;
// 0 with the figures in *stats; -1 when `driver` is not an open driver with wave output.
AILEXPORT long AILCALL MssGetOutputStats(HDIGDRIVER driver, MSSOUTPUTSTATS* stats);

#ifdef __cplusplus
}
#endif

#endif
