// Music that ends leaves nothing sounding and nothing in the audio library's heap, and asks
// the heap for nothing after its driver opened: XMIDI sequences (given ones and mutated
// ones) played on a recording driver and ended by a stop, their own end, a release or a
// close, each run once as it is and once with every allocation of the library failing in
// turn. ZYL_MIDI_MUTATIONS=<n> runs n mutations instead of 150.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "audiotest.h"

using namespace soundtest;

namespace {

Bytes FromHex(const char* hex)
{
    Bytes b;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        b.push_back((uint8_t)std::stoul(std::string(p, 2), nullptr, 16));
    return b;
}

MSSHEAPSTATS Heap()
{
    MSSHEAPSTATS h = {};
    MssGetHeapStats(&h);
    return h;
}

// How the music ends.
enum class Ending { Stop, End, Release, Close };
const char* Name(Ending e)
{
    switch (e) {
    case Ending::Stop:
        return "stop";
    case Ending::End:
        return "end";
    case Ending::Release:
        return "release";
    default:
        return "close";
    }
}

// What one run found wrong ("" when nothing).
std::string Play(const Bytes& image, Ending ending)
{
    g_heard.clear();
    const MSSHEAPSTATS before = Heap();
    MssRecordMidi(Record, nullptr, 1);
    HMDIDRIVER d = nullptr;
    const long opened = AIL_midiOutOpen(&d, nullptr, AIL_MAPPER);
    MssRecordMidi(nullptr, nullptr, 0);
    if (opened != 0)
        return Heap().nBlocks == before.nBlocks ? "" : "a driver that did not open left blocks";
    const MSSHEAPSTATS open = Heap();
    std::string wrong;
    if (HSEQUENCE s = AIL_allocate_sequence_handle(d)) {
        if (AIL_init_sequence(s, image.data(), 0)) {
            AIL_start_sequence(s);
            MssAdvanceMidi(d, 30);
            switch (ending) {
            case Ending::Stop:
                AIL_stop_sequence(s);
                break;
            case Ending::End:
                for (int i = 0; i < 400 && AIL_sequence_status(s) == AIL_PLAYING; ++i)
                    MssAdvanceMidi(d, 10);
                AIL_stop_sequence(s);   // one that plays on (a loop for ever) is stopped
                break;
            case Ending::Release:
                AIL_release_sequence_handle(s);
                break;
            case Ending::Close:
                AIL_midiOutClose(d);
                break;
            }
            std::vector<unsigned long> messages;
            for (const Message& m : g_heard)
                messages.push_back(m.msg);
            if (!LeftSounding(messages).empty())
                wrong += "notes left sounding; ";
        }
        if (ending != Ending::Close) {
            AIL_release_sequence_handle(s);
            const MSSHEAPSTATS released = Heap();
            if (released.nBlocks != open.nBlocks || released.nBytes != open.nBytes)
                wrong += "the released sequence left " + std::to_string(released.nBytes - open.nBytes) + " bytes; ";
        }
    }
    AIL_midiOutClose(d);
    const MSSHEAPSTATS closed = Heap();
    if (closed.nBlocks != before.nBlocks || closed.nBytes != before.nBytes)
        wrong += "the closed driver left " + std::to_string(closed.nBytes - before.nBytes) + " bytes; ";
    // The driver took all its memory when it opened: nothing that played or ended the music
    // (a note-off among them) asked for any, so no failing allocation can reach it.
    if (closed.nAllocations != open.nAllocations)
        wrong += std::to_string(closed.nAllocations - open.nAllocations) + " allocations after the open; ";
    return wrong;
}

// --- the inputs ------------------------------------------------------------------------

// Sequences that a mutation turns into many kinds of music: chords held past the limit of
// notes, loops, notes without time between them, controllers and volumes.
std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds;
    Bytes chords;
    Control(chords, 0, 116, 3);
    for (uint8_t k = 0; k < 70; ++k)
        NoteOn(chords, (uint8_t)(k % 16), (uint8_t)(20 + k), 100, 40);
    Wait(chords, 5);
    for (uint8_t k = 0; k < 70; ++k)
        NoteOn(chords, (uint8_t)(k % 5), (uint8_t)(30 + k), 90, 3);
    Wait(chords, 10);
    Control(chords, 0, 117, 127);
    End(chords);
    seeds.push_back(MakeXmidi({chords}));

    Bytes melody;
    Program(melody, 1, 5);
    Control(melody, 1, 7, 90);
    for (uint8_t k = 0; k < 12; ++k) {
        NoteOn(melody, 1, (uint8_t)(60 + k), 100, 6);
        Control(melody, 2, 10, (uint8_t)(k * 10));
        NoteOn(melody, 2, (uint8_t)(40 + k), 80, 0);
        Wait(melody, 4);
    }
    melody.insert(melody.end(), {0xE1, 0x00, 0x40});   // a pitch bend
    NoteOn(melody, 3, 50, 0, 5);                        // a note-on without velocity
    Wait(melody, 3);
    End(melody);
    seeds.push_back(MakeXmidi({melody}));

    Bytes loop;
    Control(loop, 4, 116, 0);
    Control(loop, 4, 7, 50);
    NoteOn(loop, 4, 48, 80, 5);
    Wait(loop, 2);
    Control(loop, 4, 117, 127);
    End(loop);
    seeds.push_back(IffGroup("FORM", "XMID", IffChunk("EVNT", loop)));
    return seeds;
}

// The EVNT data of `image` changed at random places (bytes replaced, put in, taken out),
// with the chunk sizes made to hold again so that most of them play; now and then one
// whole-file byte changed as well.
Bytes Mutated(const Bytes& image, std::mt19937& random)
{
    // The EVNT chunk is the last chunk of every seed.
    size_t at = 0;
    for (size_t i = 0; i + 4 <= image.size(); ++i)
        if (std::memcmp(&image[i], "EVNT", 4) == 0)
            at = i;
    Bytes head(image.begin(), image.begin() + (long)at);
    Bytes events(image.begin() + (long)at + 8, image.begin() + (long)at + 8 +
                                                   (long)((uint32_t)image[at + 4] << 24 | (uint32_t)image[at + 5] << 16 |
                                                          (uint32_t)image[at + 6] << 8 | image[at + 7]));
    const int changes = 1 + (int)(random() % 4);
    for (int i = 0; i < changes && !events.empty(); ++i) {
        const size_t where = random() % events.size();
        switch (random() % 3) {
        case 0:
            events[where] = (uint8_t)random();
            break;
        case 1:
            events.insert(events.begin() + (long)where, (uint8_t)random());
            break;
        default:
            events.erase(events.begin() + (long)where);
            break;
        }
    }
    Bytes out = head;
    Bytes chunk = IffChunk("EVNT", events);
    out.insert(out.end(), chunk.begin(), chunk.end());
    // The sizes of the groups around the EVNT chunk (every seed nests it at the end of
    // each of them): each group's size grows or shrinks with it.
    const long grown = (long)out.size() - (long)image.size();
    for (size_t i = 0; i + 8 <= head.size(); ++i)
        if (std::memcmp(&out[i], "FORM", 4) == 0 || std::memcmp(&out[i], "CAT ", 4) == 0) {
            const uint32_t size = (uint32_t)out[i + 4] << 24 | (uint32_t)out[i + 5] << 16 |
                                  (uint32_t)out[i + 6] << 8 | out[i + 7];
            if (i + 8 + size + (size & 1) != image.size())
                continue;   // a group that ends before the EVNT chunk
            const uint32_t now = (uint32_t)((long)size + grown);
            for (int k = 0; k < 4; ++k)
                out[i + 4 + k] = (uint8_t)(now >> (24 - 8 * k));
        }
    if (random() % 8 == 0)
        out[random() % out.size()] = (uint8_t)random();
    return out;
}

struct Input {
    std::string name;
    Bytes image;
};

// The given inputs, the seeds, then the mutations of the seeds, one at a time (a long run
// holds one at a time); false after the last.
class Inputs {
public:
    Inputs() : m_random(20261107), m_seeds(Seeds())
    {
        // ZYL_MIDI_MUTATIONS asks for a longer run.
        const char* more = std::getenv("ZYL_MIDI_MUTATIONS");
        m_mutations = more && std::atoi(more) > 0 ? std::atoi(more) : 150;
    }
    bool Next(Input& input)
    {
        static const char* const given[][2] = {
            // A note without duration in a single FORM.
            {"given: 24 bytes", "464f524d00000010584d494445564e5400000004903c2f00"},
            // A loop for ever whose passes let no time pass.
            {"given: 80 bytes",
             "464f524d0000000e58444952494e464f0000000201004341542000000032584d4944464f524d0000002658"
             "4d494445564e5400000019be7400b2075a92305005be757f0692297f7f9e351280ff2f0000"},
        };
        const int numGiven = 2, numSeeds = (int)m_seeds.size(), i = m_next++;
        if (i < numGiven)
            input = {given[i][0], FromHex(given[i][1])};
        else if (i < numGiven + numSeeds)
            input = {"seed " + std::to_string(i - numGiven), m_seeds[(size_t)(i - numGiven)]};
        else if (i < numGiven + numSeeds + m_mutations)
            input = {"mutation " + std::to_string(i - numGiven - numSeeds),
                     Mutated(m_seeds[(size_t)(i - numGiven - numSeeds) % m_seeds.size()], m_random)};
        else
            return false;
        return true;
    }

private:
    std::mt19937 m_random;
    std::vector<Bytes> m_seeds;
    int m_mutations = 0;
    int m_next = 0;
};

// --- the runs --------------------------------------------------------------------------

TEST(MusicThatEnds, LeavesNothingSoundingAndNothingAllocated)
{
    int played = 0;
    Inputs inputs;
    for (Input input; inputs.Next(input);) {
        {
            HMDIDRIVER probe = OpenRecording(Record, nullptr, 1);
            HSEQUENCE s = AIL_allocate_sequence_handle(probe);
            played += AIL_init_sequence(s, input.image.data(), 0);
            AIL_midiOutClose(probe);
        }
        for (Ending ending : {Ending::Stop, Ending::End, Ending::Release, Ending::Close}) {
            SCOPED_TRACE(input.name + ", " + Name(ending));
            EXPECT_EQ("", Play(input.image, ending));
            // Every allocation of the run fails in turn, until a run makes no more.
            for (long k = 0; k < 10000; ++k) {
                const unsigned long failed = Heap().nFailed;
                MssFailAllocations(k, 1);
                const std::string wrong = Play(input.image, ending);
                const bool reached = Heap().nFailed != failed;
                MssFailAllocations(0, 0);
                ASSERT_EQ("", wrong) << "allocation " << k << " failing";
                if (!reached)
                    break;
            }
        }
    }
    // The mutations keep most inputs playable, so that the runs reach the music.
    EXPECT_GT(played, 60);
}

} // namespace
