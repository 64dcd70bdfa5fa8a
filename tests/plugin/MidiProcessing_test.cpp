// MIDI from the host: the receive channel, controllers, wheels, program change and full blocks.
#include "PluginTestKit.h"

namespace morvox::test {
namespace {

constexpr int kBlock = 512;

// With receive channel 3, a note on channel 5 is skipped and the note-off on channel 3 behind it
// in the same list still applies.
TEST(MidiProcessing, ReceiveChannelFilter)
{
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.set(ParamMidiChannel, 3.0f);
    p.events({{0, 0x92, 60, 100}, {0, 0x94, 62, 100}});
    p.block(kBlock);
    ASSERT_GT(peak(p.block(kBlock).left), 0.0f);
    p.events({{0, 0x94, 64, 100}, {0, 0x82, 60, 0}});
    p.block(kBlock);
    EXPECT_TRUE(silent(p.block(kBlock).left)) << "62 and 64 never played, 60 is released";

    // Channel 0 takes every channel.
    p.set(ParamMidiChannel, 0.0f);
    p.events({{0, 0x9F, 60, 100}});
    p.block(kBlock);
    EXPECT_GT(peak(p.block(kBlock).left), 0.0f);
}

// Controllers 123..127 release every note at their offset, after the notes queued before them.
TEST(MidiProcessing, AllNotesOffControllersAtTheirOffset)
{
    for (int controller = 123; controller <= 127; ++controller) {
        SCOPED_TRACE(controller);
        SharedObjectPlayer p;
        p.set(ParamInLeftMixer, kGateProbe);
        p.events({noteOn(0, 60), noteOn(0, 67)});
        p.block(kBlock);
        p.events({control(300, controller, 0), noteOn(400, 72), control(400, controller, 0)});
        const Stereo s = p.block(kBlock * 2);
        const int end = lastSound(s.left) + 1;
        EXPECT_GE(end, 300);
        EXPECT_LT(end, 344) << "72 was released right behind its note-on";
    }
}

// Pitch bend and the wheel reach parameters 114 and 115; data bytes are read as 7 bits.
TEST(MidiProcessing, BendAndWheelBecomeParameters)
{
    struct Case {
        MidiMessage event;
        int id;
        float value;
    };
    const Case cases[] = {
        {{0, 0xE0, 0x00, 0x40}, ParamPitchBendWheel, 0.5f},
        {{0, 0xE0, 0x7F, 0x7F}, ParamPitchBendWheel, 16383.0f / 16384.0f},
        {{0, 0xE0, 0x00, 0x00}, ParamPitchBendWheel, 0.0f},
        {{0, 0xE0, 0xFF, 0xFF}, ParamPitchBendWheel, 16383.0f / 16384.0f},
        {{0, 0xB0, 1, 64}, ParamModulationWheel, 64.0f * (1.0f / 127.0f)},
        {{0, 0xB0, 1, 127}, ParamModulationWheel, 1.0f},
        {{0, 0xB0, 1, 0xC0}, ParamModulationWheel, 64.0f * (1.0f / 127.0f)},
        {{0, 0xB0, 0x81, 127}, ParamModulationWheel, 1.0f},  // controller 1 with its top bit set
    };
    SharedObjectPlayer p;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.event.status) << " " << int(c.event.data1) << " "
                                        << int(c.event.data2));
        p.set(c.id, 0.25f);
        p.events({c.event});
        p.block(kBlock);
        EXPECT_EQ(p.get(c.id), c.value);
    }
    EXPECT_FLOAT_EQ(64.0f / 127.0f, 0.503937f);
}

// With nothing to select, a program change or bank select loads nothing and tells the host nothing.
TEST(MidiProcessing, ProgramChangeInAnEmptyLibraryLoadsNothing)
{
    SharedObjectPlayer p;
    p.set(ParamCoarseTuneFilter, 0.8f);
    p.host().clearCalls();
    for (int program : {0, 5, 127}) {
        p.events({{0, 0xC0, uint8_t(program), 0}, control(0, 0, 1), control(0, 32, 1)});
        p.block(kBlock);
    }
    EXPECT_EQ(p.get(ParamCoarseTuneFilter), 0.8f);
    EXPECT_EQ(p.host().countCalls(vst2::audioMasterUpdateDisplay), 0u);
}

// RPN 0/0 from MIDI bytes sets the bend range, limited to 48 semitones (id 177 is not host-visible:
// it is read back from the chunk). Other RPNs, the fine part and NRPN entries leave it.
TEST(MidiProcessing, RpnZeroSetsTheBendRange)
{
    struct Step {
        std::vector<MidiMessage> events;
        float range;
    };
    const Step steps[] = {
        {{control(0, 101, 0), control(10, 100, 0), control(20, 6, 60)}, 1.0f},
        {{control(0, 6, 12)}, 0.25f},  // the selection stays
        {{control(0, 38, 100)}, 0.25f},
        {{control(0, 100, 1), control(0, 6, 24)}, 0.25f},
        {{control(0, 100, 0), control(0, 6, 24)}, 0.5f},
        {{control(0, 99, 0), control(0, 98, 5), control(0, 6, 48)}, 0.5f},
        {{control(0, 101, 0), control(0, 100, 0), control(0, 6, 127)}, 1.0f},
        {{control(0, 6, 0)}, 0.0f},
    };
    SharedObjectPlayer p;
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        p.events(step.events);
        p.block(kBlock);
        EXPECT_EQ(p.get(ParamCoarseBenderOsc), step.range);
    }
}

// A block of 130 note events plays 127 of them; when the surplus holds releases, they take the
// place of the newest note-ons, so that no note is left sounding.
TEST(MidiProcessing, FullBlockKeepsItsReleases)
{
    {
        LinkedPlayer p;
        std::vector<MidiMessage> ons;
        for (int i = 0; i < 130; ++i)
            ons.push_back(noteOn(i, 21 + i % 100));
        p.events(ons);
        p.block(kBlock);
        EXPECT_EQ(p.plugin().dispatchedNoteCount(), 127u);
    }

    // 65 notes on, then their 65 releases: the last three releases are past the 127th event.
    std::vector<MidiMessage> burst;
    for (int i = 0; i < 65; ++i)
        burst.push_back(noteOn(i, 40 + i));
    for (int i = 0; i < 65; ++i)
        burst.push_back(noteOff(100 + i, 40 + i));
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.set(ParamMonoUniPoly, 0.0f);
    p.set(ParamNbrVoices, 9.0f);  // 32 voices
    p.events(burst);
    p.block(kBlock);
    EXPECT_TRUE(silent(p.block(kBlock).left));

    // All releases as the surplus of all-notes-off controllers work the same way.
    std::vector<MidiMessage> withPanic;
    for (int i = 0; i < 127; ++i)
        withPanic.push_back(noteOn(i, 21 + i % 100));
    withPanic.push_back(control(200, 123, 0));
    p.events(withPanic);
    p.block(kBlock);
    EXPECT_TRUE(silent(p.block(kBlock).left));
}

// Sustain as an engine message: notes released under the pedal keep sounding until it lifts.
TEST(MidiProcessing, SustainPedalHoldsReleasedNotes)
{
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.events({control(0, 64, 127), noteOn(0, 60)});
    p.block(kBlock);
    p.events({noteOff(0, 60)});
    p.block(kBlock);
    EXPECT_GT(peak(p.block(kBlock).left), 0.0f);
    p.events({control(0, 64, 0)});
    p.block(kBlock);
    EXPECT_TRUE(silent(p.block(kBlock).left));
}

} // namespace
} // namespace morvox::test

