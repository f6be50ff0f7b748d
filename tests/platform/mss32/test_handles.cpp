// Stale handles of the audio library: a handle made stale by a release or a close is
// ignored by every call (and noted in AIL_last_error), even when a new sample, sequence or
// driver has taken the place it named.
#include <gtest/gtest.h>

#include <functional>

#include "audiotest.h"

using namespace soundtest;

namespace {

// Makes handles stale, by release or by closing their driver, puts a live object of the same kind
// in their place, and then passes the stale handle to the library's calls. Two tables, one for
// sample calls and one for sequence calls, pair each call with the state the live object should be
// in, and the tests run every row on a fresh driver for both ways of going stale. A stray effect
// shows in what the live object puts out afterwards: mixed frames for samples, recorded messages
// for sequences. The last tests do the same with driver handles and with handles given as another
// kind.
HDIGDRIVER OpenMixer()
{
    const PCMWAVEFORMAT f = PcmFormat(2, 22050, 16);
    HDIGDRIVER d = nullptr;
    EXPECT_EQ(0, MssOpenMixer(&d, &f));
    return d;
}

HMDIDRIVER OpenRecorder() { return OpenRecording(Record, nullptr, 1); }

// How a handle goes stale: its sample or sequence is released and the next one allocated
// takes its place, or its driver is closed and the next driver opened gives out the same
// place again.
enum class Staled { Released, DriverClosed };

const char* Name(Staled how) { return how == Staled::Released ? "released" : "driver closed"; }

// --- samples ---------------------------------------------------------------------------

const long RAMP = 20;   // frames of the live sample: frame i is 100 + 10 i
// The value rises with the position, so each output value names its frame: 100 for frame 0 up to
// 290 for frame 19. None is 0, so silence can't be taken for a frame.
long RampValue(long i) { return 100 + 10 * i; }

// One row of the sample table: `name` goes into the failure trace, and `call` gets the stale
// handle and may check the call's own return value.
struct SampleCall {
    const char* name;
    std::function<void(HSAMPLE stale)> call;
    bool liveStopped;   // the live sample is stopped first (to see a resume act on it)
};

std::vector<SampleCall> SampleCalls()
{
    // Static, so the lambdas reach it without a capture and it outlives the returned table. Its
    // constant 7 does not occur in the ramp, so it would show if the live sample took this file.
    static const Bytes other = MakeWav(22050, 1, 16, Pcm16(5, 1, [](size_t, uint32_t) { return 7L; }));
    return {
        {"stop", [](HSAMPLE s) { AIL_stop_sample(s); }, false},
        {"release", [](HSAMPLE s) { AIL_release_sample_handle(s); }, false},
        {"init", [](HSAMPLE s) { AIL_init_sample(s); }, false},
        {"set file", [](HSAMPLE s) { EXPECT_EQ(0, AIL_set_sample_file(s, other.data(), 0)); }, false},
        {"loop count", [](HSAMPLE s) { AIL_set_sample_loop_count(s, 0); }, false},
        {"volume", [](HSAMPLE s) { AIL_set_sample_volume(s, 0); }, false},
        {"start", [](HSAMPLE s) { AIL_start_sample(s); }, false},
        {"resume", [](HSAMPLE s) { AIL_resume_sample(s); }, true},
        {"status", [](HSAMPLE s) { EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(s)); }, false},
        {"cut", [](HSAMPLE s) { EXPECT_EQ(0, AIL_sample_cut(s)); }, false},
    };
}

// Each row gets its own driver, stale handle and live sample, so no row sees what another left
// behind. The live sample is halfway through its ramp when the stale call comes, which makes a
// changed position, volume, loop count or status visible.
TEST(StaleHandles, SampleCallsLeaveTheSampleThatTookThePlace)
{
    const Bytes ramp = MakeWav(22050, 1, 16, Pcm16(RAMP, 1, [](size_t i, uint32_t) { return RampValue((long)i); }));
    for (Staled how : {Staled::Released, Staled::DriverClosed}) {
        for (const SampleCall& c : SampleCalls()) {
            SCOPED_TRACE(std::string(Name(how)) + ": " + c.name);
            HDIGDRIVER driver = OpenMixer();
            const HSAMPLE stale = AIL_allocate_sample_handle(driver);
            ASSERT_NE(nullptr, stale);
            if (how == Staled::Released) {
                AIL_release_sample_handle(stale);
            } else {
                AIL_waveOutClose(driver);
                driver = OpenMixer();
            }
            const HSAMPLE live = AIL_allocate_sample_handle(driver);
            ASSERT_NE(nullptr, live);
            // The new sample may sit in the same place, but its handle must have another value;
            // otherwise the library could not tell the two apart.
            EXPECT_NE(stale, live);
            ASSERT_EQ(1, AIL_set_sample_file(live, ramp.data(), 0));
            AIL_start_sample(live);
            std::vector<int16_t> out(2 * RAMP);
            MssMixFrames(driver, out.data(), 10);
            // The output is interleaved stereo, so frame 9 has its left value at index 18: 100 +
            // 10 * 9 = 190. This proves the live sample was playing before the stale call.
            ASSERT_EQ(RampValue(9), out[18]);
            if (c.liveStopped)
                AIL_stop_sample(live);
            // Read after the optional stop, so it is the state that the stale call has to leave
            // alone.
            const unsigned long status = AIL_sample_status(live);

            c.call(stale);
            // Checked before the status call below: that call also gets the stale handle and
            // leaves the same text, which would hide a call that left none.
            EXPECT_STREQ("Not an allocated sample handle", AIL_last_error());
            EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(stale));

            // The live sample goes on as before: same status, position, volume and loops.
            EXPECT_EQ(status, AIL_sample_status(live));
            // A value neither the ramp nor silence has, so a frame the mixer failed to write can't
            // pass for a right one.
            std::fill(out.begin(), out.end(), 12345);
            MssMixFrames(driver, out.data(), RAMP);
            for (long i = 0; i < RAMP; ++i) {
                // The condition covers the whole `||`. A playing sample has 10 frames left: output
                // frames 0 to 9 are 200 to 290, and 10 to 19 are silence. A loop count of 0 that
                // reached it would bring 100 again at frame 10; a stopped sample that got resumed
                // would give 200 at frame 0.
                const long expected = c.liveStopped || i >= RAMP - 10 ? 0 : RampValue(10 + i);
                ASSERT_EQ(expected, out[2 * i]) << "frame " << i;
            }
            EXPECT_EQ(c.liveStopped ? (unsigned long)AIL_STOPPED : (unsigned long)AIL_DONE, AIL_sample_status(live));
            AIL_waveOutClose(driver);
        }
    }
}

// --- sequences -------------------------------------------------------------------------

// A sequence whose messages show where it stands: a note on channel 0 of key 40 + i every
// 3 intervals, each lasting 2, then the end.
Bytes Steps()
{
    // The notes start at intervals 0, 3, ... 21 and end two intervals later, and the sequence ends
    // at 24.
    Bytes e;
    for (uint8_t i = 0; i < 8; ++i) {
        NoteOn(e, 0, (uint8_t)(40 + i), 100, 2);
        Wait(e, 3);
    }
    End(e);
    return MakeXmidi({e});
}

// The sequence counterpart of SampleCall; `liveStopped` again has the live one stopped first, so
// that a stray resume would be heard.
struct SequenceCall {
    const char* name;
    std::function<void(HSEQUENCE stale)> call;
    bool liveStopped;
};

std::vector<SequenceCall> SequenceCalls()
{
    // A program change on channel 1, which Steps() never sends, so a live sequence that took this
    // data would be recognised by its messages.
    static const Bytes other = MakeXmidi({Events([](Bytes& e) { Program(e, 1, 9); End(e); })});
    return {
        {"stop", [](HSEQUENCE s) { AIL_stop_sequence(s); }, false},
        {"release", [](HSEQUENCE s) { AIL_release_sequence_handle(s); }, false},
        {"init", [](HSEQUENCE s) { EXPECT_EQ(0, AIL_init_sequence(s, other.data(), 0)); }, false},
        {"volume", [](HSEQUENCE s) { AIL_set_sequence_volume(s, 10, 0); }, false},
        {"volume ramp", [](HSEQUENCE s) { AIL_set_sequence_volume(s, 0, 1000); }, false},
        {"loop count", [](HSEQUENCE s) { AIL_set_sequence_loop_count(s, 0); }, false},
        {"start", [](HSEQUENCE s) { AIL_start_sequence(s); }, false},
        {"resume", [](HSEQUENCE s) { AIL_resume_sequence(s); }, true},
        {"status", [](HSEQUENCE s) { EXPECT_EQ((unsigned long)AIL_FREE, AIL_sequence_status(s)); }, false},
    };
}

// Plays Steps() on a fresh recording driver: `stale` (when given) is called on a handle
// made stale as `how` says, once the live sequence has played 4 intervals. Returns what
// the live sequence sent, in intervals counted from its start.
std::vector<Message> PlaySteps(Staled how, const SequenceCall* stale)
{
    static const Bytes steps = Steps();
    // The record is shared by all runs, and the caller compares whole runs, so each has to start
    // empty.
    g_heard.clear();
    HMDIDRIVER driver = OpenRecorder();
    const HSEQUENCE old = AIL_allocate_sequence_handle(driver);
    EXPECT_NE(nullptr, old);
    if (how == Staled::Released) {
        AIL_release_sequence_handle(old);
    } else {
        AIL_midiOutClose(driver);
        driver = OpenRecorder();
    }
    const HSEQUENCE live = AIL_allocate_sequence_handle(driver);
    EXPECT_NE(nullptr, live);
    EXPECT_NE(old, live);
    EXPECT_EQ(1, AIL_init_sequence(live, steps.data(), 0));
    AIL_start_sequence(live);
    // After 4 intervals key 40 has gone on and off and key 41, begun at 3, still sounds. The stale
    // call thus comes in the middle of a note.
    MssAdvanceMidi(driver, 4);
    if (stale) {
        if (stale->liveStopped)
            AIL_stop_sequence(live);
        const unsigned long status = AIL_sequence_status(live);
        stale->call(old);
        EXPECT_STREQ("Not an allocated sequence handle", AIL_last_error());
        EXPECT_EQ((unsigned long)AIL_FREE, AIL_sequence_status(old));
        EXPECT_EQ(status, AIL_sequence_status(live));
    }
    // 44 intervals in all, well past the end at 24, so an undisturbed sequence is done by now.
    MssAdvanceMidi(driver, 40);
    EXPECT_EQ(stale && stale->liveStopped ? (unsigned long)AIL_STOPPED : (unsigned long)AIL_DONE,
              AIL_sequence_status(live));
    AIL_midiOutClose(driver);
    return Heard();
}

TEST(StaleHandles, SequenceCallsLeaveTheSequenceThatTookThePlace)
{
    for (Staled how : {Staled::Released, Staled::DriverClosed}) {
        const std::vector<Message> undisturbed = PlaySteps(how, nullptr);
        // Eight notes, each with a note-on and a note-off.
        ASSERT_EQ(16u, undisturbed.size());
        // By interval 4 three messages are out: key 40 on at 0, off at 2, key 41 on at 3. The stop
        // then ends key 41 at 4 instead of 5, and nothing may follow, as a stray resume would make
        // it.
        std::vector<Message> stopped(undisturbed.begin(), undisturbed.begin() + 3);
        stopped.push_back({4, Msg(0x80, 41, 0)});   // the live sequence's own stop
        for (const SequenceCall& c : SequenceCalls()) {
            SCOPED_TRACE(std::string(Name(how)) + ": " + c.name);
            EXPECT_EQ(c.liveStopped ? stopped : undisturbed, PlaySteps(how, &c));
        }
    }
}

// --- drivers ---------------------------------------------------------------------------

TEST(StaleHandles, ClosedDigitalDriverLeavesTheOneOpenedAfterIt)
{
    const HDIGDRIVER stale = OpenMixer();
    AIL_waveOutClose(stale);
    const HDIGDRIVER live = OpenMixer();
    ASSERT_NE(nullptr, live);
    EXPECT_NE(stale, live);
    const Bytes tone = MakeWav(22050, 1, 16, Pcm16(50, 1, [](size_t, uint32_t) { return 1000L; }));
    const HSAMPLE s = AIL_allocate_sample_handle(live);
    ASSERT_EQ(1, AIL_set_sample_file(s, tone.data(), 0));
    AIL_start_sample(s);

    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"master volume", [&] { AIL_set_digital_master_volume(stale, 5); }},
        {"read master volume", [&] { EXPECT_EQ(0, AIL_digital_master_volume(stale)); }},
        {"allocate", [&] { EXPECT_EQ(nullptr, AIL_allocate_sample_handle(stale)); }},
        {"mix", [&] {
             // Ten stereo frames preset to 1: a mix through the stale handle must not write to the
             // buffer, not even silence.
             std::vector<int16_t> out(20, 1);
             MssMixFrames(stale, out.data(), 10);
             EXPECT_EQ(1, out[0]);
         }},
        {"stats", [&] {
             MSSOUTPUTSTATS st;
             EXPECT_EQ(-1, MssGetOutputStats(stale, &st));
         }},
        {"close", [&] { AIL_waveOutClose(stale); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        // Without this the text left by the row before would satisfy the check after the call.
        AIL_release_sample_handle(AIL_allocate_sample_handle(live));   // clears the error text
        ASSERT_STREQ("", AIL_last_error());
        c.call();
        EXPECT_STREQ("Not an open digital driver", AIL_last_error());
    }
    // The live driver still has its volume, its sample and the sample's position.
    EXPECT_EQ(AIL_MAX_VOLUME, AIL_digital_master_volume(live));
    std::vector<int16_t> out(2 * 60, 1);
    // No frame was mixed from the live driver before, so the tone must start here: frames 0 to 49
    // are 1000 and frame 50 is silent. Had the stale mix advanced it by 10 frames, frame 49 would
    // already be 0.
    MssMixFrames(live, out.data(), 60);
    EXPECT_EQ(1000, out[0]);
    EXPECT_EQ(1000, out[2 * 49]);
    EXPECT_EQ(0, out[2 * 50]);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(s));
    AIL_waveOutClose(live);
    EXPECT_EQ(0, AIL_digital_master_volume(live));
}

TEST(StaleHandles, ClosedMidiDriverLeavesTheOneOpenedAfterIt)
{
    const HMDIDRIVER stale = OpenRecorder();
    AIL_midiOutClose(stale);
    g_heard.clear();
    const HMDIDRIVER live = OpenRecorder();
    ASSERT_NE(nullptr, live);
    EXPECT_NE(stale, live);
    AIL_set_XMIDI_master_volume(live, 100);
    static const Bytes steps = Steps();
    const HSEQUENCE s = AIL_allocate_sequence_handle(live);
    ASSERT_EQ(1, AIL_init_sequence(s, steps.data(), 0));
    AIL_start_sequence(s);
    // One interval in, key 40 is sounding and its note-off is due at 2, so a stale advance of 10
    // that reached the live driver would add messages to the record.
    MssAdvanceMidi(live, 1);
    const size_t heard = g_heard.size();

    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"master volume", [&] { AIL_set_XMIDI_master_volume(stale, 5); }},
        {"read master volume", [&] { EXPECT_EQ(0, AIL_XMIDI_master_volume(stale)); }},
        {"allocate", [&] { EXPECT_EQ(nullptr, AIL_allocate_sequence_handle(stale)); }},
        {"advance", [&] { MssAdvanceMidi(stale, 10); }},
        {"close", [&] { AIL_midiOutClose(stale); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        AIL_release_sequence_handle(AIL_allocate_sequence_handle(live));   // clears the error text
        ASSERT_STREQ("", AIL_last_error());
        c.call();
        EXPECT_STREQ("Not an open MIDI driver", AIL_last_error());
    }
    EXPECT_EQ(heard, g_heard.size());
    EXPECT_EQ(100, AIL_XMIDI_master_volume(live));
    EXPECT_EQ((unsigned long)AIL_PLAYING, AIL_sequence_status(s));
    AIL_midiOutClose(live);
    EXPECT_EQ(0, AIL_XMIDI_master_volume(live));
}

// The four handle types are one and the same pointer type, so the compiler does not catch a handle
// of the wrong kind; the library has to. Four handles, each tried as the three other kinds, make
// 12 pairs.
TEST(StaleHandles, AHandleOfOneKindNamesNothingOfAnother)
{
    const HDIGDRIVER digital = OpenMixer();
    const HMDIDRIVER midi = OpenRecorder();
    const HSAMPLE sample = AIL_allocate_sample_handle(digital);
    const HSEQUENCE sequence = AIL_allocate_sequence_handle(midi);
    ASSERT_NE(nullptr, sample);
    ASSERT_NE(nullptr, sequence);
    // Two different volumes, neither of them 0, so a read that reached the wrong driver can't
    // match the 0 expected below.
    AIL_set_digital_master_volume(digital, 90);
    AIL_set_XMIDI_master_volume(midi, 80);
    // Every handle given as each other kind.
    for (void* h : {digital, midi, sample, sequence}) {
        if (h != digital) {
            EXPECT_EQ(0, AIL_digital_master_volume(h));
            EXPECT_EQ(nullptr, AIL_allocate_sample_handle(h));
        }
        if (h != midi) {
            EXPECT_EQ(0, AIL_XMIDI_master_volume(h));
            EXPECT_EQ(nullptr, AIL_allocate_sequence_handle(h));
        }
        if (h != sample) {
            EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(h));
        }
        if (h != sequence) {
            EXPECT_EQ((unsigned long)AIL_FREE, AIL_sequence_status(h));
        }
    }
    // A handle just allocated reads as done, not free, so this shows that both are still allocated
    // after the mixed-up calls.
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sample_status(sample));
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sequence_status(sequence));
    EXPECT_EQ(90, AIL_digital_master_volume(digital));
    EXPECT_EQ(80, AIL_XMIDI_master_volume(midi));
    AIL_midiOutClose(midi);
    AIL_waveOutClose(digital);
}

} // namespace
