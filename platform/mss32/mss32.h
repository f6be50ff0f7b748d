// The audio library (mss32.dll): digital samples mixed in software and written to the
// system's wave output from a thread of the library, and XMIDI sequences played as MIDI
// messages on a timing thread (120 interval counts a second).
//
// Handles are opaque. Every call checks the handle it is given against the library's
// own tables, so a stale or foreign handle is ignored (and noted in AIL_last_error). A
// handle goes stale when its sample or sequence is released or its driver closed, and stays
// stale: no handle given out later is equal to it (for the next 2^25 handles on a 32-bit
// build, 2^57 on a 64-bit one), even where the new sample, sequence or driver takes the
// old one's place.
//
// Sample and sequence status: AIL_FREE (handle not allocated), AIL_DONE (loaded or
// finished), AIL_PLAYING, AIL_STOPPED (stopped; AIL_resume_* continues from the position).
// A sample cut short by the loss of its output is AIL_DONE too: AIL_sample_cut tells it
// from one that played to its end.
//
// The last-error text (AIL_last_error) is kept for each thread: a call sets or clears only
// its caller's text, and the library's own threads touch no program thread's text.
#ifndef ZYL_MSS32_H
#define ZYL_MSS32_H

#include <windows.h>
#include <mmsystem.h>

#ifdef ZYL_MSS32_BUILD
#define AILEXPORT __declspec(dllexport)
#else
#define AILEXPORT __declspec(dllimport)
#endif
#define AILCALL WINAPI

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HDIGDRIVER;
typedef void* HMDIDRIVER;
typedef void* HSAMPLE;
typedef void* HSEQUENCE;

enum {
    AIL_FREE = 1,
    AIL_DONE = 2,
    AIL_PLAYING = 4,
    AIL_STOPPED = 8,
};

// AIL_set_preference: output through the system's wave output (value 1) or the default
// output (0). The library has only the wave output, so both end there.
enum { AIL_PREF_USE_WAVEOUT = 15 };
// AIL_set_preference: the least sound, in milliseconds, that a wave output opened from
// then on keeps queued once it has settled: 40 (the default, for 0 or less) to 160. A
// program that must never break up on a busy machine trades latency for it.
enum { AIL_PREF_MIN_LATENCY = 16 };

// Device numbers of the open calls: -1 is the mapper.
enum { AIL_MAPPER = -1 };

// Volumes: a sample's volume 1000 is full scale (up to 1270 amplifies); master volumes,
// sequence volumes and XMIDI master volumes run from 0 to 127.
#define AIL_SAMPLE_FULL_VOLUME 1000L
#define AIL_SAMPLE_MAX_VOLUME 1270L
#define AIL_MAX_VOLUME 127L

// Start-up and errors.
AILEXPORT long AILCALL AIL_startup(void);
AILEXPORT void AILCALL AIL_shutdown(void);
// The text of the last failure of a call made on this thread, empty when the thread's last
// call that can fail succeeded. It stays as it is until the thread's next such call.
AILEXPORT char* AILCALL AIL_last_error(void);
// Returns the preference's previous value.
AILEXPORT long AILCALL AIL_set_preference(unsigned long number, long value);

// Digital output. `format` is a PCMWAVEFORMAT (8 or 16 bits, 1 or 2 channels). 0 on
// success with the driver in *driver; the wave-out handle goes to *waveOut when given.
// The output hands blocks of 5 ms to the device, each mixed and handed on again as soon as
// the device has played it: a started sample goes out in the next block that comes back,
// behind the sound still queued. The queue starts at 160 ms and shrinks to 40 ms in about
// two and a half seconds while the device stays fed; when the machine is too busy to keep
// it fed it deepens again (only for a gap that was real: a device with a clock of its own
// and a long period, which takes its data in bursts, deepens it only when the output was
// away for longer than the sound the device certainly had, see mss32_test.h). A device that gives no block back for 640 ms (paused, removed or
// hung; counted while the output's thread watches it, of a wake that a busy machine made
// late 160 ms at most) makes the output lost: every sample playing or stopped on it ends,
// cut short (AIL_DONE; AIL_sample_cut gives the reason), and allocating or starting a
// sample on it fails with that reason in AIL_last_error, until the device gives a block
// back again; then the output is used again.
AILEXPORT long AILCALL AIL_waveOutOpen(HDIGDRIVER* driver, HWAVEOUT* waveOut, long device,
                                       const void* format);
// Lets the blocks already handed to the device play out (a bounded wait), then closes it.
AILEXPORT void AILCALL AIL_waveOutClose(HDIGDRIVER driver);
AILEXPORT void AILCALL AIL_set_digital_master_volume(HDIGDRIVER driver, long volume);
AILEXPORT long AILCALL AIL_digital_master_volume(HDIGDRIVER driver);

// Samples (at most 32 per driver).
AILEXPORT HSAMPLE AILCALL AIL_allocate_sample_handle(HDIGDRIVER driver);
AILEXPORT void AILCALL AIL_release_sample_handle(HSAMPLE sample);
AILEXPORT void AILCALL AIL_init_sample(HSAMPLE sample);
// A RIFF/WAVE image in memory (PCM, 8 or 16 bits, mono or stereo, any rate), read only
// within its RIFF chunk. A data chunk that runs past the RIFF chunk holds what the RIFF
// chunk holds, and a damaged chunk after the data chunk is passed over. 1 when taken, 0
// when refused (see AIL_last_error): no format or data chunk before a damaged one, a
// format the mixer does not play, or no whole frame of data. `block` is not used.
AILEXPORT long AILCALL AIL_set_sample_file(HSAMPLE sample, const void* file, long block);
// 1 plays once, n plays n times, 0 loops until stopped.
AILEXPORT void AILCALL AIL_set_sample_loop_count(HSAMPLE sample, long count);
AILEXPORT void AILCALL AIL_set_sample_volume(HSAMPLE sample, long volume);
AILEXPORT void AILCALL AIL_start_sample(HSAMPLE sample);
AILEXPORT void AILCALL AIL_stop_sample(HSAMPLE sample);
AILEXPORT void AILCALL AIL_resume_sample(HSAMPLE sample);
AILEXPORT unsigned long AILCALL AIL_sample_status(HSAMPLE sample);
// 1 when the sample's last play was cut short: its output was lost while the sample played
// or was stopped, or refused to start it, so it ended (AIL_DONE) before its end; the reason
// is then this thread's AIL_last_error. 0 (and AIL_last_error empty) for a sample that
// played to its end, plays, is stopped or never started; 0 for a stale handle (noted in
// AIL_last_error). Starting the sample again, AIL_init_sample or a new file forgets the cut.
AILEXPORT long AILCALL AIL_sample_cut(HSAMPLE sample);

// MIDI output. 0 on success with the driver in *driver; the MIDI-out handle goes to
// *midiOut when given (null for a recording driver, see mss32_test.h). The timing thread
// sends the messages, one at a time and never while the library's lock is held, so that
// neither the digital output nor the program's calls wait for a slow MIDI port: no call but
// the close (and AIL_shutdown, which closes what is open) waits for the port. What a call
// makes goes out from the next interval on (at once, by the calling thread, with a manual
// clock). Closing sends what is left (at most a full stream and the waiting volumes), then
// closes.
//
// What waits for the port, and in which order:
// - The stream, sent in the order it was made, never dropped nor merged: everything a
//   sequence plays (notes, controllers, program changes, pitch bends, the channel volume it
//   sets before a channel's first message when below full volume, the steps of a volume
//   ramp), and the note-offs that a stop, a start, an init, a release or a close sends for
//   the notes still sounding. A program change or a controller of the music changes how the
//   notes after it sound, and the steps of a bend are the bend: all keep their place. (A stop
//   sends no all-notes-off: each sounding note gets its own note-off; an all-notes-off in the
//   music is part of the stream.) One merge only: a ramp's step that still waits takes the
//   value of the next step for its channel, unless another volume of that channel was made
//   in between.
// - The program's volumes: the channel volumes (controller 7) that AIL_set_sequence_volume
//   without a ramp and AIL_set_XMIDI_master_volume make. Only the latest value matters: one
//   still waiting gives way to a newer one of the same sequence and channel (which waits
//   behind the values set before it), and to any volume of the same channel that the stream
//   gets after it. So at most one a sequence and channel waits.
// While messages wait, the port is kept busy: the timing thread hands it the next one as soon
// as it has taken the last, with nothing between them but the library's lock and the
// intervals due (a few microseconds, unless a call or the digital output holds the lock: at
// least 99 messages in 100 ms on a port of 1 ms a message). It runs each interval when it is due, between two messages to the port, and
// the stream goes first: the port gets a program's volume only while no stream message
// waits. So the program's volumes delay an interval's messages by at most the one volume on
// the port when the interval came (about 1 ms at 31 250 baud); a running ramp keeps at most
// one step a channel it has used ahead of the notes made after it (16 messages at most); a
// stop, a start, an init or a release puts the note-off of each note of that sequence still
// sounding (128 at most) ahead of what the driver's sequences make after it, and those
// note-offs only come sooner than the notes' own would have. A volume waits while any stream
// message waits: for long only while a sequence keeps the port busy without a pause. A call
// holds the library's lock (which the timing thread takes for every interval) only for its
// own work: AIL_init_sequence the longest, as it checks the whole sequence (about 0.5 ms a
// megabyte of events).
//
// Room: a driver takes all its memory when it opens. Its stream holds AIL_MIDI_STREAM_ROOM
// messages not yet sent, with a place kept for the note-off of every sounding note, so that
// a stop, an end, a release or a close silences every note whatever the memory. When the
// port is so far behind that the stream has no room for a sequence's next event (or a ramp's
// next step), the sequence waits there for the next interval rather than lose a message.
enum { AIL_MIDI_STREAM_ROOM = 4096 };
AILEXPORT long AILCALL AIL_midiOutOpen(HMDIDRIVER* driver, HMIDIOUT* midiOut, long device);
AILEXPORT void AILCALL AIL_midiOutClose(HMDIDRIVER driver);
AILEXPORT void AILCALL AIL_set_XMIDI_master_volume(HMDIDRIVER driver, long volume);
AILEXPORT long AILCALL AIL_XMIDI_master_volume(HMDIDRIVER driver);

// Sequences (at most 8 per driver).
AILEXPORT HSEQUENCE AILCALL AIL_allocate_sequence_handle(HMDIDRIVER driver);
AILEXPORT void AILCALL AIL_release_sequence_handle(HSEQUENCE sequence);
// Sequence `number` of an XMIDI image in memory (FORM XMID, or CAT XMID with an optional
// FORM XDIR before it), read only within its own chunk sizes. 1 when taken, 0 when
// refused (see AIL_last_error).
// A sequence whose moment never passes ends, its notes silenced: at the end of the first
// pass of a loop for ever in which no time passed, or after 100 000 events without an
// interval between them.
AILEXPORT long AILCALL AIL_init_sequence(HSEQUENCE sequence, const void* file, long number);
AILEXPORT void AILCALL AIL_set_sequence_volume(HSEQUENCE sequence, long volume, long milliseconds);
AILEXPORT void AILCALL AIL_set_sequence_loop_count(HSEQUENCE sequence, long count);
AILEXPORT void AILCALL AIL_start_sequence(HSEQUENCE sequence);
AILEXPORT void AILCALL AIL_stop_sequence(HSEQUENCE sequence);
AILEXPORT void AILCALL AIL_resume_sequence(HSEQUENCE sequence);
AILEXPORT unsigned long AILCALL AIL_sequence_status(HSEQUENCE sequence);

#ifdef __cplusplus
}
#endif

#endif
