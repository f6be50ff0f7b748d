// The audio library's XMIDI reader and sequencer on a recording driver with a manual
// clock (the machines have no MIDI device): which sequence of a catalogue plays, and which
// damaged files are refused with the reason, never read past their end.
#include <gtest/gtest.h>

#include <functional>

#include "mss32_test.h"
#include "soundfiles.h"

using namespace soundtest;

namespace {

class Sequencer : public testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        MssRecordMidi(Record, nullptr, 1);
        ASSERT_EQ(0, AIL_midiOutOpen(&m_driver, nullptr, AIL_MAPPER));
    }
    void TearDown() override
    {
        AIL_midiOutClose(m_driver);
        MssRecordMidi(nullptr, nullptr, 0);
    }
    HMDIDRIVER m_driver = nullptr;
};

TEST_F(Sequencer, SequenceNumberPicksTheFormOfTheCatalogue)
{
    Bytes a, b;
    Program(a, 0, 1);
    End(a);
    Program(b, 3, 9);
    End(b);
    const Bytes image = MakeXmidi({a, b});
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, AIL_init_sequence(s, image.data(), 1));
    AIL_start_sequence(s);
    MssAdvanceMidi(m_driver, 1);
    ASSERT_EQ(1u, g_heard.size());
    EXPECT_EQ(Msg(0xC3, 9, 0), g_heard[0].msg);
    EXPECT_EQ((unsigned long)AIL_DONE, AIL_sequence_status(s));
    EXPECT_EQ(0, AIL_init_sequence(s, image.data(), 2));
    EXPECT_STREQ("No sequence 2 (the file holds 2)", AIL_last_error());
    // A single FORM XMID without directory is sequence 0.
    const Bytes single = IffGroup("FORM", "XMID", IffChunk("EVNT", b));
    EXPECT_EQ(1, AIL_init_sequence(s, single.data(), 0));
    AIL_release_sequence_handle(s);
}

struct Damage {
    const char* name;
    std::function<Bytes()> make;
    const char* error;
};

void SetBe32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

// In MakeXmidi's image: FORM XDIR (0-11), INFO (12-21), CAT (22-33), FORM XMID (34-45),
// EVNT header at 46.
std::vector<Damage> Damages()
{
    const Bytes good = Events([](Bytes& e) { NoteOn(e, 0, 60, 100, 10); End(e); });
    return {
        {"not XMIDI", [] { Bytes b = MakeWav(22050, 1, 8, Saw8(10)); return b; }, "Not an XMIDI file"},
        {"EVNT past its FORM", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 50, 4000); return b; },
         "Chunk 'EVNT' runs past the end of its sequence"},
        {"FORM past the CAT", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 38, 0x10000000); return b; },
         "Chunk 'FORM' runs past the end of the CAT chunk"},
        {"INFO past the XDIR", [=] { Bytes b = MakeXmidi({good}); SetBe32(b, 16, 100); return b; },
         "Chunk 'INFO' runs past the end of the XDIR chunk"},
        {"no EVNT", [=] { Bytes b = MakeXmidi({good}); b[46] = 'X'; return b; }, "The sequence has no EVNT chunk"},
        {"note without duration", [] { return MakeXmidi({Bytes{0x90, 60, 100}}); },
         "Damaged note duration at offset 0"},
        {"endless duration", [] { return MakeXmidi({Bytes{0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01}}); },
         "Damaged note duration at offset 0"},
        {"data byte with the top bit", [] { return MakeXmidi({Bytes{0x05, 0xB0, 0x87, 0x10}}); },
         "Damaged event data at offset 1"},
        {"cut event", [] { return MakeXmidi({Bytes{0x10, 0xE0, 0x10}}); }, "Event at offset 1 runs past the end"},
        {"meta past the end", [] { return MakeXmidi({Bytes{0xFF, 0x01, 0x20, 'a'}}); },
         "Damaged meta event at offset 0"},
        {"unknown event", [] { return MakeXmidi({Bytes{0x01, 0xF4}}); }, "Unknown event 0xF4 at offset 1"},
        {"FORM without room for its type", [] { return Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0}; },
         "Damaged FORM chunk"},
        {"FORM after the XDIR without room for its type",
         [] {
             Bytes b = MakeXmidi({Bytes{}});
             b.resize(22);   // the XDIR alone
             PutId(b, "FORM");
             PutBe32(b, 2);
             b.insert(b.end(), {'X', 'M'});
             return b;
         },
         "Damaged FORM chunk"},
    };
}

TEST_F(Sequencer, DamagedFilesAreRefusedWithTheReason)
{
    HSEQUENCE s = AIL_allocate_sequence_handle(m_driver);
    ASSERT_NE(nullptr, s);
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        FencedImage fenced(d.make());
        EXPECT_EQ(0, AIL_init_sequence(s, fenced.Data(), 0));
        EXPECT_STREQ(d.error, AIL_last_error());
        AIL_start_sequence(s);
        EXPECT_NE((unsigned long)AIL_PLAYING, AIL_sequence_status(s));
    }
    AIL_release_sequence_handle(s);
    EXPECT_TRUE(g_heard.empty());
}

} // namespace
