// The morph engine and the pad, against a support that records its writes.
#include "MapTestSupport.h"
#include "MapView.h"
#include "Morpher.h"

#include <array>

namespace morvox {
namespace {

using Morph = MapViewTest;

// Slot 118 holds twice slot 0, a ratio that a weighted mean keeps, so one expected number checks
// both.
ProgramRecord programWith(float continuous, float choice, float cable)
{
    ProgramRecord program {};
    program.slots[0] = continuous; // continuous
    program.slots[1] = choice;     // a choice of the instrument
    program.slots[200] = cable;    // a cable
    program.slots[118] = continuous * 2.0f; // continuous, not automatable
    return program;
}

TEST_F(Morph, EngineTable)
{
    CMorphEngine engine(&support);
    const std::array<ProgramRecord, 4> sources { programWith(0.2f, 3.0f, 5.0f), programWith(0.6f, 7.0f, -1.0f),
                                                 programWith(1.0f, 9.0f, 12.0f), programWith(0.0f, 1.0f, -2.0f) };
    struct Case
    {
        const char* what;
        std::array<float, 4> weights;
        float continuous, choice, cable;
    };
    // The third row works out as (0.5 * 0.2 + 2 * 0.6 + 2 * 1.0) / 4.5 = 0.7333333. The cable
    // column follows the rule for choices: 5 and -1 at equal weight give 5, not the mean 2.
    const Case cases[] = {
        { "two at equal weight: the mean, the lower slot's choice", { 1.0f, 1.0f, 0.0f, 0.0f }, 0.4f, 3.0f, 5.0f },
        { "weighted 3:1", { 1.0f, 3.0f, 0.0f, 0.0f }, 0.5f, 7.0f, -1.0f },
        { "a tie of the greatest goes to the lower slot", { 0.5f, 2.0f, 2.0f, 0.0f }, 0.7333333f, 7.0f, -1.0f },
        { "one source on its centre", { 1000000.0f, 0.01f, 0.01f, 0.01f }, 0.2f, 3.0f, 5.0f },
        { "slots 0 and 2 empty", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.3f, 7.0f, -1.0f },
    };
    for (const Case& c : cases) {
        // Fresh for each case, so no value can carry over from the one before.
        ProgramRecord result {};
        engine.morph(result, sources.data(), c.weights.data(), 4);
        EXPECT_NEAR(result.slots[0], c.continuous, 2e-6f) << c.what;
        EXPECT_NEAR(result.slots[118], 2.0f * c.continuous, 4e-6f) << c.what;
        EXPECT_EQ(result.slots[1], c.choice) << c.what;
        EXPECT_EQ(result.slots[200], c.cable) << c.what;
    }
    // No weight at all: the result stays as it was.
    ProgramRecord untouched = programWith(0.9f, 2.0f, 3.0f);
    // All four weights are 0, so the engine returns before its first write.
    const std::array<float, 4> none {};
    engine.morph(untouched, sources.data(), none.data(), 4);
    EXPECT_EQ(untouched.slots[0], 0.9f);
    EXPECT_EQ(support.liveWrites, 0); // the engine never writes the current program
}

TEST_F(Morph, PadPressAppliesUnderTheLockAndDragWritesOnlyAutomatableParameters)
{
    writeMap({ mapRecord(1001001, 1, 0.0f, 0.0f, "North"), mapRecord(1001002, 2, 1023.0f, 1023.0f, "South") });
    // The pad is a JUCE component, so it is built and used on the message thread.
    onMessageThread([&] {
        CMorpherComponent pad(support);
        EXPECT_EQ(pad.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
        for (int slot = 0; slot < kMorphSlots; ++slot) {
            EXPECT_EQ(pad.label(slot).getText(), CMorpherComponent::kEmptyLabel);
            EXPECT_FALSE(pad.button(slot).isVisible());
        }
        // Slot 1 is East, whose label carries the digit 4.
        EXPECT_EQ(pad.label(1).getName(), "snap4");

        // No snapshot: a press changes nothing.
        pad.beginMorphAt({ 256.0f, 256.0f });
        EXPECT_EQ(support.programReplacements, 0);
        EXPECT_FALSE(pad.isDragging());

        // The pad stores addresses of these records, so data has to stay loaded for the presses
        // below.
        PresetMapData data;
        data.load(support.getPresetCachePath(), *support.folderConfig());
        support.setCurrent(1001001, programWith(0.2f, 3.0f, 5.0f));
        std::strcpy(support.presets()[0].program.name, "North");
        // Name and path are filled in on purpose: the check for empty ones after the press would
        // otherwise prove nothing.
        ProgramRecord north = programWith(0.2f, 3.0f, 5.0f);
        std::strcpy(north.name, "North");
        std::strcpy(north.path, "Factory/Pads/North");
        support.setCurrent(1001001, north);
        pad.storeSnapshot(&data[0], 0);
        support.setCurrent(1001002, programWith(0.6f, 7.0f, -1.0f));
        pad.storeSnapshot(&data[1], 2);
        EXPECT_TRUE(pad.button(0).isVisible());
        EXPECT_EQ(pad.button(2).type(), 2);

        // The user's MIDI control map stays whatever the sources hold.
        ProgramRecord user = support.getCurrentProgram();
        // Set after both snapshots were copied, so the 7 can reach the result only from the
        // running program.
        user.controlMapId = 7;
        support.setCurrent(1001002, user);

        // The centres lie at y = 32 and y = 480, both 224 pixels away. Equal weights give (0.2 +
        // 0.6) / 2 = 0.4, and the tied choice goes to slot 0.
        pad.beginMorphAt({ 256.0f, 256.0f }); // half way between N and S
        EXPECT_EQ(support.programReplacements, 1);
        // The lock was held once during the replacement and is free again after the press.
        EXPECT_EQ(support.lockCountAtReplacement, 1);
        EXPECT_EQ(support.lockCount(), 0);
        EXPECT_GE(support.editorRefreshes, 1);
        ProgramRecord now = support.getCurrentProgram();
        EXPECT_FLOAT_EQ(now.slots[0], 0.4f);
        EXPECT_FLOAT_EQ(now.slots[118], 0.8f);
        EXPECT_EQ(now.slots[1], 3.0f);
        EXPECT_EQ(now.slots[200], 5.0f);
        EXPECT_EQ(now.name[0], 0); // a morph is no stored preset
        EXPECT_EQ(now.path[0], 0);
        EXPECT_EQ(now.controlMapId, 7);
        EXPECT_TRUE(pad.arrows().isVisible());
        // Bits 0 and 2, for the North and South slots.
        EXPECT_EQ(pad.arrows().mask(), 0b0101);

        // Dragging onto S: only 0..117 follow; the cable and 118 keep the press's values.
        pad.dragMorphAt({ 256.0f, 480.0f });
        EXPECT_EQ(support.programReplacements, 1);
        EXPECT_GT(support.liveWrites, 0);
        // The ids come in ascending order, so the first and last bound the whole range written.
        EXPECT_EQ(*support.liveWriteIds.begin(), 0);
        EXPECT_EQ(*support.liveWriteIds.rbegin(), 117);
        now = support.getCurrentProgram();
        EXPECT_NEAR(now.slots[0], 0.6f, 1e-6f);
        EXPECT_EQ(now.slots[1], 7.0f);
        // A full replacement would have brought 1.2 here and -1 for the cable.
        EXPECT_FLOAT_EQ(now.slots[118], 0.8f);
        EXPECT_EQ(now.slots[200], 5.0f);

        pad.endMorphNow();
        EXPECT_FALSE(pad.arrows().isVisible());
        EXPECT_TRUE(pad.isOverlayShown());
        // Taken after the release, so that a single write by the stray drag would show.
        const int writes = support.liveWrites;
        pad.dragMorphAt({ 256.0f, 32.0f }); // no press: ignored
        EXPECT_EQ(support.liveWrites, writes);

        // The last drag's cyan arrow stays drawn until the next press.
        const juce::Image after = pad.createComponentSnapshot(pad.getLocalBounds());
        // The arrow runs from y = 256 to y = 480 with its head ending at 368, so y = 380 lies on
        // the plain line behind the head.
        EXPECT_EQ(after.getPixelAt(256, 380), juce::Colour(0xff00ffff));
        // The press hides the old arrow and blends anew from the stored sources, so North's 0.2
        // returns although South was applied last.
        pad.beginMorphAt({ 256.0f, 32.0f }); // on N's centre
        EXPECT_FALSE(pad.isOverlayShown());
        EXPECT_NEAR(support.getCurrentProgram().slots[0], 0.2f, 1e-6f);
        pad.endMorphNow();
    });
}

TEST_F(Morph, CompareText)
{
    onMessageThread([&] {
        CMorpherComponent pad(support);
        // Coordinates are chosen for round distances: 300 and 400 along the axes make a diagonal
        // of 500.
        const PresetMapRecord n = mapRecord(1, 0, 0.0f, 0.0f, "n"), e = mapRecord(2, 0, 300.0f, 400.0f, "e"),
                              s = mapRecord(3, 0, 1023.0f, 1023.0f, "s"), w = mapRecord(4, 0, 0.0f, 400.0f, "w");
        pad.storeSnapshot(&n, 0);
        pad.storeSnapshot(&s, 2);
        pad.comparePresetsToClipboard();
        // The distance is 1023 * sqrt(2), printed with the stream's default six significant
        // digits.
        EXPECT_EQ(services.clipboard, "\n\n\nCouple, Dist. carte\nNorth-South, 1446.74\n");
        // Emptying the record alone takes South out of the pairs; its stored program stays behind
        // unused.
        pad.records[2] = nullptr;
        pad.storeSnapshot(&e, 1);
        pad.storeSnapshot(&w, 3);
        // Three filled slots give three rows, ordered by the lower slot and then the higher one.
        EXPECT_EQ(pad.comparisonText(),
                  "\n\n\nCouple, Dist. carte\nNorth-East, 500\nNorth-West, 400\nEast-West, 300\n");
    });
}

} // namespace
} // namespace morvox
