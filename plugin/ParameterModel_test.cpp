/*
 * Checks what one parameter write does by watching its two outlets: the engine side (messages,
 * patch-bay operations, curves) and the editor side. Most tests run on a fixture that applies the
 * default program to a recording fake, clears its logs and then writes single ids, so each
 * expectation shows the effect of that write on top of the default state. The fake keeps a live
 * patch table beside its logs, and that table survives clearing, which is why operations can be
 * compared as differences. Writes in one test build on each other, so their order matters. The
 * last two tests swap the fake for the real engine to check for allocations and for audible
 * output.
 */
#include "ParameterModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Cables.h"
#include "MorvoxEditor.h"
#include "QueuedEngineTarget.h"
#include "SynthEngine.h"
#include "ValueCurves.h"

// Counts every operator new of the test program (AllocationCounter_test.cpp).
long allocationCount();

namespace morvox {
namespace {

// One recorded patch-bay call. A disconnect carries source -1, so the defaulted comparison finds
// two disconnects of the same jack equal.
struct PatchOp {
    bool connect;
    int32_t jack;
    int32_t source;
    bool operator==(const PatchOp&) const = default;
};
PatchOp Connect(int32_t jack, int32_t source) { return {true, jack, source}; }
PatchOp Disconnect(int32_t jack) { return {false, jack, -1}; }

// GoogleTest finds this by argument lookup and uses it to print a failed comparison with jack
// names instead of raw bytes.
void PrintTo(const PatchOp& op, std::ostream* os)
{
    *os << (op.connect ? "Connect(" : "Disconnect(") << inputJackName(op.jack);
    // A disconnect has no output to name, just the -1 placeholder, so the name lookup is skipped
    // for it.
    if (op.connect)
        *os << ", " << outputJackName(op.source);
    *os << ")";
}

// Records what the parameter application asks of the engine and keeps a patch table like the
// engine's patch bay.
class RecordingEngine final : public EngineTarget {
public:
    // Holds a copy of the message. The model sends through one EngineMessage it keeps by
    // reference, so a stored reference would show the fields of the latest send in every entry.
    struct Sent {
        int32_t code;
        EngineMessage message;
    };
    // Keeps the pointer and not the points, so a test can check that the engine is given the
    // program's own curve storage.
    struct Curve {
        int32_t index;
        const float* points;
        int32_t count;
    };

    // -1 marks a free jack. The value-initialised table holds 0, which is a real output number, so
    // it has to be filled before the first patching.
    RecordingEngine() { table.fill(-1); }
    void sendMessage(EngineMessage& message, int32_t code) override { sent.push_back({code, message}); }
    // The index is unchecked: a number outside the table, such as the -1 that RouteInput tries,
    // has to be filtered out before it gets here.
    int32_t patchSource(int32_t jack) const override { return table[static_cast<size_t>(jack)]; }
    void connect(int32_t source, int32_t jack) override
    {
        // The log takes each request, but the table changes only when the jack is free. A model
        // that connected over an occupied jack without freeing it first would leave the old source
        // in the table and fail the table checks. The interface passes source then jack, while the
        // helper takes jack then source.
        ops.push_back(Connect(jack, source));
        if (table[static_cast<size_t>(jack)] == -1)
            table[static_cast<size_t>(jack)] = source;
    }
    void disconnect(int32_t jack) override
    {
        ops.push_back(Disconnect(jack));
        table[static_cast<size_t>(jack)] = -1;
    }
    void setTrackingCurve(int32_t index, const float* points, int32_t count) override
    {
        curves.push_back({index, points, count});
    }

    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> c;
        for (const Sent& s : sent)
            c.push_back(s.code);
        return c;
    }
    // Needs at least one message since the last clear; back() on an empty vector is undefined. Use
    // it after a write that is known to send.
    const EngineMessage& last() const { return sent.back().message; }
    // Clears the logs and leaves the table alone: the patch persists between writes, as it does in
    // a patch bay.
    void clear()
    {
        sent.clear();
        ops.clear();
        curves.clear();
    }

    std::vector<Sent> sent;
    std::vector<PatchOp> ops;
    std::vector<Curve> curves;
    std::array<int32_t, InputJackCount> table{};
};

class PrefsHost final : public EditorHost {
public:
    int32_t getPreference(std::string_view key, int32_t def) override
    {
        // The first request for a key stores its default, and later requests return the stored
        // value even if they pass another default.
        return prefs.try_emplace(std::string(key), def).first->second;
    }
    void setPreference(std::string_view key, int32_t value) override { prefs[std::string(key)] = value; }
    bool hostIsFXpansion() override { return false; }
    bool hostNeedsEditorOffset() override { return false; }
    std::map<std::string, int32_t> prefs;
};

// Collects the parameter notifications that reach the views through the editor; the other
// callbacks are ignored because no test looks at them.
class RecordingViews final : public EditorViews {
public:
    void notifyParameterChanged(int32_t id, float value) override { told.emplace_back(id, value); }
    void notifyHighlight(int32_t, float) override {}
    void showNoteOn(int32_t) override {}
    void showNoteOff(int32_t) override {}
    std::vector<std::pair<int32_t, float>> told;
};

// A selector whose counts depend on the place: bank 1 has 5 sub-banks and sub-bank 4 has 10
// presets, while the other places use the fields below. Changing the bank therefore changes which
// index the same selector float points to. Load requests are counted and load nothing.
class FakeSelector final : public PresetSelector {
public:
    int32_t bankCount() override { return banks; }
    int32_t subBankCount(int32_t bank) override { return bank == 1 ? 5 : subBanks; }
    int32_t presetCount(int32_t, int32_t subBank) override { return subBank == 4 ? 10 : presets; }
    PresetPlace place() const override { return where; }
    void setPlace(const PresetPlace& p) override { where = p; }
    void requestPresetLoad() override { ++loads; }
    int32_t banks = 3, subBanks = 2, presets = 4;
    PresetPlace where;
    int loads = 0;
};

// The patch the default program leaves: the default wiring wherever the cable's amount lets it
// through, the envelopes clocked by the sample-and-hold (the trigger choice's default), and
// nothing on the amount-gated inputs whose amount is 0.
const std::vector<std::pair<InputJack, OutputJack>> kDefaultPatch = {
    {IN_FM1_OSC1, OUTPUT_KEYBOARD_VOLTAGE1},          {IN_AUDIO2_FILTER, OUTPUT_SQUARE_OSC1},
    {IN_TRIGG_ENVELOPPE_ADSR, OUTPUT_KEYBOARD_GATE},  {IN_TRIGG_ENVELOPPE_ALL, OUTPUT_KEYBOARD_GATE},
    {IN_AUDIO1_VCA, OUTPUT_FILTER},                   {IN_AM_EXP_VCA, OUTPUT_ENVELOPPE1},
    {IN_AUDIO2_MIXER, OUTPUT_VCA},                    {IN_EXTERNE_VIBRATO, OUTPUT_SINE_LFO},
    {IN_KEYBOARD_SEQUENCEUR, OUTPUT_KEYBOARD_VOLTAGE1}, {IN_CLOCK_FM_SEQUENCEUR, OUTPUT_GATE_BUS1_SEQUENCER},
};

class ParameterModelTest : public ::testing::Test {
protected:
    // Applying the default program fills the engine's patch table. Clearing the logs afterwards
    // leaves that patch in place, so a test sees just the operations its own writes cause.
    ParameterModelTest() : editor(host), model(engine, message)
    {
        editor.attachViews(&views);
        model.setEditor(&editor);
        model.applyProgram();
        engine.clear();
        views.told.clear();
    }

    // Writes one id and returns the codes it sent.
    std::vector<int32_t> write(int32_t id, float value)
    {
        // Clears before the write, so the engine logs describe this write alone when it returns.
        // The editor's list is not cleared here, so tests that compare all of it clear it
        // themselves.
        engine.clear();
        model.writeParameter(id, value);
        return engine.codes();
    }

    // Declaration order counts: the model is built with references to engine and message and
    // points to the editor, so they come first and are destroyed after it.
    RecordingEngine engine;
    EngineMessage message;
    PrefsHost host;
    RecordingViews views;
    MorvoxEditor editor;
    ParameterModel model;
};

using Codes = std::vector<int32_t>;
using Ops = std::vector<PatchOp>;

TEST_F(ParameterModelTest, DefaultProgramBuildsTheDefaultPatch)
{
    std::array<int32_t, InputJackCount> expected{};
    expected.fill(-1);
    for (const auto& [jack, source] : kDefaultPatch)
        expected[static_cast<size_t>(jack)] = source;
    // Walks the whole bay, so a jack plugged by mistake fails as surely as one left free.
    for (int32_t jack = 0; jack < InputJackCount; ++jack)
        EXPECT_EQ(engine.table[static_cast<size_t>(jack)], expected[static_cast<size_t>(jack)]) << inputJackName(jack);

    // Re-applying an unchanged program costs no patching.
    model.applyProgram();
    // The logs were emptied by the fixture while the table kept its patch, so any operation here
    // would mean that an unchanged cable was replugged.
    EXPECT_TRUE(engine.ops.empty());
}

TEST_F(ParameterModelTest, OscillatorTuning)
{
    // One range write sends the oscillator's whole tuning message, so coarse, width and tune below
    // come from the default program and not from this write.
    EXPECT_EQ(write(ParamRangeOsc1, 0.1f), Codes{MsgOscillatorTune});
    EXPECT_EQ(engine.last().oscillator, 0);
    EXPECT_EQ(engine.last().rangeMode, 0);
    EXPECT_EQ(engine.last().coarse, 1.0f);  // the low-frequency curve's middle point
    EXPECT_EQ(engine.last().width, 0.499f);
    EXPECT_EQ(engine.last().tune, 1.0f);
    EXPECT_TRUE(engine.ops.empty());

    // Crossing the 0.2 threshold changes the curve and not just the mode: the same stored coarse
    // value now gives 0.5 where the low range gave 1.0.
    write(ParamRangeOsc1, 0.25f);
    EXPECT_EQ(engine.last().rangeMode, 1);
    EXPECT_EQ(engine.last().coarse, 0.5f);

    // Low range reaches up to 0.2, the same threshold as the coarse knob's text.
    write(ParamRangeOsc3, 0.19f);
    EXPECT_EQ(engine.last().oscillator, 2);
    EXPECT_EQ(engine.last().rangeMode, 0);

    // Width goes through a curve that falls as the knob rises: 0 gives 0.95, against 0.499 at the
    // default position.
    write(ParamWidthOsc2, 0.0f);
    EXPECT_EQ(engine.last().oscillator, 1);
    EXPECT_EQ(engine.last().width, 0.95f);
    EXPECT_EQ(engine.last().sync, 0);

    // Sync is both a flag in the message and a cable from oscillator 2's sync output, and the two
    // have to change together.
    EXPECT_EQ(write(ParamSynchroOsc1, 1.0f), Codes{MsgOscillatorTune});
    EXPECT_EQ(engine.last().sync, 1);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_SYNC_OSC1, OUTPUT_SYNC_OSC2)}));
    write(ParamSynchroOsc1, 0.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_SYNC_OSC1)}));
    // The same switch on oscillator 2 plugs nothing and its message keeps sync 0.
    write(ParamSynchroOsc2, 1.0f);
    EXPECT_TRUE(engine.ops.empty());
    EXPECT_EQ(engine.last().sync, 0);
}

TEST_F(ParameterModelTest, OscillatorModulationGatesItsCables)
{
    // The stored 0.5 becomes an amount of 0.2 through the amount curve. Raising the amount from 0
    // also plugs the input, here with its default source because no cable has been written yet.
    EXPECT_EQ(write(ParamAmountFm2Osc2, 0.5f), Codes{MsgOscillatorMod});
    EXPECT_EQ(engine.last().oscillator, 1);
    EXPECT_EQ(engine.last().amount2, 0.2f);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_FM2_OSC2, OUTPUT_SAMPLE_HOLD)}));
    // A cable float is an output number, so 12 names the triangle of oscillator 3. Changing the
    // source takes a disconnect and then a connect, since connecting does not replace a plugged
    // source.
    write(ParamInFm2Osc2, 12.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_FM2_OSC2), Connect(IN_FM2_OSC2, OUTPUT_TRIANGLE_OSC3)}));
    write(ParamAmountFm2Osc2, 0.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_FM2_OSC2)}));
}

TEST_F(ParameterModelTest, FilterAndItsKeyboardTrackingSnap)
{
    // Writing one filter id sends the three filter messages in a fixed order, which the indices
    // below rely on: 0 is tuning, 1 the audio amounts, 2 the modulation amounts.
    EXPECT_EQ(write(ParamTypeFilter, 0.9f), (Codes{MsgFilterTune, MsgFilterAudioAmounts, MsgFilterModAmounts}));
    EXPECT_EQ(engine.sent[0].message.filterType, 12);
    EXPECT_EQ(engine.sent[0].message.resonance, 19.0f);  // the 24 dB curve's middle point
    EXPECT_EQ(engine.sent[0].message.cutoff, 300.0f);
    EXPECT_EQ(engine.sent[0].message.filterAux, 0u);
    EXPECT_EQ(engine.sent[1].message.amount2, 1.0f);
    // The resonance knob has not moved, yet its value drops from 19 to 2: the type selects the
    // resonance curve, so a type write has to send the resonance again.
    write(ParamTypeFilter, 0.3f);
    EXPECT_EQ(engine.sent[0].message.filterType, 7);
    EXPECT_EQ(engine.sent[0].message.resonance, 2.0f);

    // Inside the tuned window with the keyboard voltage on FM1: stored and sent as exactly 1/9.
    write(ParamAmountFm1Filter, 0.4105f);
    EXPECT_EQ(model.readParameter(ParamAmountFm1Filter), inverseAmountCurve(0.11111f));
    // The stored float is the inverse of 0.11111 while the sent amount is 0.1111111. These are
    // different floats and the comparisons are exact, so the two constants cannot be swapped.
    EXPECT_EQ(engine.sent[2].message.amount1, 0.1111111f);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_FM1_FILTER, OUTPUT_KEYBOARD_VOLTAGE4)}));
    ASSERT_FALSE(views.told.empty());
    // The editor is told the 0.4105 that was written, although the program now holds the snapped
    // value.
    EXPECT_EQ(views.told.back(), std::make_pair(int32_t{ParamAmountFm1Filter}, 0.4105f));

    // With output 5 on the jack instead of the keyboard voltage, the same 0.4105 is stored
    // untouched: the snap depends on the source as well as on the amount.
    write(ParamInFm1Filter, 5.0f);
    write(ParamAmountFm1Filter, 0.4105f);
    EXPECT_EQ(model.readParameter(ParamAmountFm1Filter), 0.4105f);
    EXPECT_NE(engine.sent[2].message.amount1, 0.1111111f);
}

TEST_F(ParameterModelTest, EnvelopesAndTheirTriggers)
{
    EXPECT_EQ(write(ParamDecayEnveloppe1, 1.0f), Codes{MsgEnvelopeAdsr});
    EXPECT_EQ(engine.last().decay, 30000.0f);
    EXPECT_EQ(engine.last().sustain, 1.0f);
    EXPECT_EQ(write(ParamReleaseEnveloppe2, 0.0f), Codes{MsgEnvelopeAr});
    EXPECT_EQ(write(ParamStartEnveloppes, 0.5f), Codes{MsgGateAllOff}) << "only above 0.5 starts the gates";
    EXPECT_EQ(write(ParamStartEnveloppes, 0.6f), Codes{MsgGateAllOn});

    // The default program plays from the keyboard; from the sample-and-hold clock and back.
    write(ParamChoixTriggEnveloppes, 0.0f);
    // At 0 both gates take the sample-and-hold clock, although neither cable has been written.
    EXPECT_EQ(engine.table[IN_TRIGG_ENVELOPPE_ALL], OUTPUT_CLOCK_SAMPLE_HOLD);
    EXPECT_EQ(engine.table[IN_TRIGG_ENVELOPPE_ADSR], OUTPUT_CLOCK_SAMPLE_HOLD);
    engine.ops.clear();
    EXPECT_EQ(write(ParamChoixTriggEnveloppes, 1.0f), Codes{});
    // A trigger change is pure patching and sends no message. The AR gate is handled first, then
    // the ADSR gate, and each is freed before it is plugged again.
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_TRIGG_ENVELOPPE_ALL), Connect(IN_TRIGG_ENVELOPPE_ALL, OUTPUT_KEYBOARD_GATE),
                               Disconnect(IN_TRIGG_ENVELOPPE_ADSR),
                               Connect(IN_TRIGG_ENVELOPPE_ADSR, OUTPUT_KEYBOARD_GATE)}));
    write(ParamInTriggEnveloppeAll, 3.0f);
    EXPECT_TRUE(engine.ops.empty()) << "with the keyboard choice the AR gate ignores its cable";
    // -2 means deliberately unplugged, and the ADSR gate obeys it even while the keyboard choice
    // overrides the AR cable.
    write(ParamInTriggEnveloppeAdsr, -2.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_TRIGG_ENVELOPPE_ADSR)}));

    // Back to the clock: the AR cable now counts, and the ADSR (unplugged) stays free.
    write(ParamChoixTriggEnveloppes, 0.0f);
    EXPECT_EQ(engine.table[IN_TRIGG_ENVELOPPE_ALL], OUTPUT_SQUARE_OSC1);
    EXPECT_EQ(engine.table[IN_TRIGG_ENVELOPPE_ADSR], -1);
    // -1 asks for the default wiring. For the ADSR gate under the clock choice that is whatever
    // the AR gate has, here output 3 from the cable written above.
    write(ParamInTriggEnveloppeAdsr, -1.0f);
    EXPECT_EQ(engine.table[IN_TRIGG_ENVELOPPE_ADSR], OUTPUT_SQUARE_OSC1) << "the ADSR follows the AR cable";
}

TEST_F(ParameterModelTest, AmplifierMixerReverbMaster)
{
    EXPECT_EQ(write(ParamAmountAudio2Vca, 0.5f), Codes{MsgAmplifier});
    EXPECT_EQ(engine.last().amount2, 0.2f);
    EXPECT_EQ(engine.last().flag, 0);
    EXPECT_EQ(engine.last().option, 1);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_AUDIO2_VCA, OUTPUT_RINGMOD)}));

    // Pan reaches the engine as stored, 0.25 for 0.25, unlike the audio amounts that pass through
    // the amount curve.
    EXPECT_EQ(write(ParamAmountPanMixer, 0.25f), Codes{MsgMixer});
    EXPECT_EQ(engine.last().amount3, 0.25f);
    EXPECT_EQ(engine.last().amount2, 1.0f);
    // Output numbers start at 0, so a cable float of 0 is a real cable from the first oscillator's
    // sine and not an empty one.
    write(ParamInLeftMixer, 0.0f);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_LEFT_MIXER, OUTPUT_SINE_OSC1)}));

    EXPECT_EQ(write(ParamAmountRightReverb, 1.0f), Codes{MsgReverb});
    EXPECT_EQ(engine.last().flag, 6);
    EXPECT_EQ(engine.last().amount2, 1.0f);
    // The reverb's input cable is routed on its own: it patches the jack without sending the
    // reverb message again.
    EXPECT_EQ(write(ParamInAudioReverb, 18.0f), Codes{});
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_AUDIO_REVERB, OUTPUT_VCA)}));
    EXPECT_EQ(write(ParamAmountExternalAudio, 1.0f), Codes{MsgExternalInputGain});
    EXPECT_EQ(write(ParamVolumeGeneral, 0.7f), Codes{MsgMaster});
    EXPECT_EQ(engine.last().level, 0.0f);
    EXPECT_EQ(engine.last().tune, 1.0f);
}

TEST_F(ParameterModelTest, FollowerRingNoiseSampleHoldSwitch)
{
    EXPECT_EQ(write(ParamAmountAudioEnvFollow, 0.5f), Codes{MsgEnvelopeFollower});
    EXPECT_EQ(engine.last().attack, 50.0f);
    EXPECT_EQ(engine.last().sustain, 0.5f);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_AUDIO_ENV_FOLLOW, OUTPUT_EXTERNAL_AUDIO)}));

    EXPECT_EQ(write(ParamSelectHqRingmod, 1.0f), Codes{MsgRingModulator});
    EXPECT_EQ(engine.last().flag, 1);
    EXPECT_EQ(write(ParamCutofffNoise, 1.0f), Codes{MsgNoise});
    EXPECT_EQ(engine.last().amount1, 0.0f);

    // 90 differs from the model's initial 120, so the checks below can tell the host's tempo from
    // the fixed one.
    model.setHostTempo(90.0);
    EXPECT_EQ(write(ParamRateSampleHold, 0.0f), Codes{MsgSampleAndHold});
    EXPECT_EQ(engine.last().tempoSync, 1) << "the lower position follows the host";
    EXPECT_EQ(engine.last().tempo, 90.0f);
    EXPECT_EQ(engine.last().division1, -8);
    EXPECT_EQ(engine.last().rate, 0.001f);
    // This switch syncs at its lower position, the reverse of ParamSynchro3Tracking, which syncs
    // at 1. Unsynced, the message carries a fixed 120 in place of the host's 90.
    write(ParamSynchroSampleHold, 1.0f);
    EXPECT_EQ(engine.last().tempoSync, 0);
    EXPECT_EQ(engine.last().tempo, 120.0f);

    // The switch's clock runs only while one of its inputs is patched.
    EXPECT_EQ(write(ParamInAElectSwitch, 3.0f), Codes{});
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_A_ELECT_SWITCH, OUTPUT_SQUARE_OSC1),
                               Connect(IN_CLK_ELECT_SWITCH, OUTPUT_CLOCK_SAMPLE_HOLD)}));
    // Removing the last patched input also frees the clock jack, in the same write and after the
    // input.
    write(ParamInAElectSwitch, -1.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_A_ELECT_SWITCH), Disconnect(IN_CLK_ELECT_SWITCH)}));
}

TEST_F(ParameterModelTest, VoltageProcessorPairSendsEightMessages)
{
    write(ParamLink34VoltageProcessor, 1.0f);
    write(ParamInv34VoltageProcessor, 1.0f);
    // The mix belongs to the pair, so its write sends four messages for each processor: entries 0
    // to 3 are channel 2 and entries 4 to 7 are channel 3.
    EXPECT_EQ(write(ParamMixe34VoltageProcessor, 0.25f),
              (Codes{MsgProcessorGain, MsgProcessorLag, MsgProcessorLink, MsgProcessorAmDepth, MsgProcessorGain,
                     MsgProcessorLag, MsgProcessorLink, MsgProcessorAmDepth}));
    const auto& s = engine.sent;
    EXPECT_EQ(s[0].message.channel, 2);
    EXPECT_EQ(s[0].message.flag, 1);
    EXPECT_EQ(s[0].message.level, 0.6f);  // halfway from 0.5 to 0.7
    EXPECT_EQ(s[1].message.attack, 0.01f);
    EXPECT_EQ(s[2].message.option, 1);
    EXPECT_EQ(s[3].message.level, 0.0f);
    EXPECT_EQ(s[4].message.channel, 3);
    EXPECT_EQ(s[4].message.level, 0.0375f);  // halfway from 0.025 to 0.05
    EXPECT_EQ(s[5].message.attack, 0.0f);
    EXPECT_EQ(s[6].message.option, 1);
    write(ParamLag12VoltageProcessor, 1.0f);
    EXPECT_EQ(engine.sent[0].message.channel, 0);
    EXPECT_EQ(engine.sent[2].message.option, 0) << "the first pair has no link";
    // The AM cable of the fifth processor is patched by itself; no processor message goes with it.
    EXPECT_EQ(write(ParamInAm5VoltageProcessor, 40.0f), Codes{});
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_AM_5_VOLTAGE_PROCESSOR, OUTPUT_SAW_LFO)}));
}

TEST_F(ParameterModelTest, TrackingLfoEffects)
{
    model.setHostTempo(90.0);
    // Tracking numbers in the ids start at 1 and channels at 0, so tracking 3 arrives as channel
    // 2.
    EXPECT_EQ(write(ParamSynchro3Tracking, 1.0f), Codes{MsgTracking});
    EXPECT_EQ(engine.last().channel, 2);
    EXPECT_EQ(engine.last().tempoSync, 1);
    EXPECT_EQ(engine.last().tempo, 90.0f);
    EXPECT_EQ(engine.last().division1, 2);
    EXPECT_EQ(engine.last().rate, 5.0f);
    write(ParamFreq3Tracking, 0.0f);
    EXPECT_EQ(engine.last().rate, 0.0f);

    // An LFO write sends the vibrato depth as well, so the checks use entry 0 for the LFO and
    // entry 1 for the vibrato.
    EXPECT_EQ(write(ParamSpeedLfo, 0.5f), (Codes{MsgLfo, MsgVibratoDepth}));
    EXPECT_EQ(engine.sent[0].message.rate, 5.0f);
    EXPECT_EQ(engine.sent[0].message.symmetry, 0.5f);
    EXPECT_EQ(engine.sent[0].message.amount3, 0.2f);
    EXPECT_EQ(engine.sent[1].message.amount1, 0.2f);
    // The vibrato input is wired to the LFO's sine by default, and that default cable is gated by
    // its amount too: depth 0 frees the jack.
    write(ParamDepthVibrato, 0.0f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_EXTERNE_VIBRATO)}));

    // The flap has to be open before the dry/wet write, because an effect runs only with the flap
    // open and its own dry/wet above 0.
    write(ParamTrappeEffets, 1.0f);
    EXPECT_EQ(write(ParamDryWetDelay, 0.5f), (Codes{MsgChorus, MsgDelay}));
    EXPECT_EQ(engine.sent[0].message.flag, 0) << "chorus dry/wet is 0";
    EXPECT_EQ(engine.sent[1].message.flag, 1);
    EXPECT_EQ(engine.sent[1].message.dryWet, 0.3f);
    EXPECT_EQ(engine.sent[1].message.division1, 1);
    write(ParamDryWetDelay, 0.0f);
    EXPECT_EQ(engine.sent[1].message.flag, 0) << "no delay at dry/wet 0 even with the flap open";
    // This id is stored and shown in the editor but reaches no engine message; the delay's on flag
    // comes from the flap and dry/wet.
    EXPECT_EQ(write(ParamOnDelay, 1.0f), Codes{});
    EXPECT_EQ(views.told.back(), std::make_pair(int32_t{ParamOnDelay}, 1.0f));
    write(ParamSynchroDelay, 1.0f);
    EXPECT_EQ(engine.sent[1].message.tempoSync, 1);
    EXPECT_EQ(engine.sent[1].message.division2, 2);
}

TEST_F(ParameterModelTest, KeyboardAndVoices)
{
    // The hold switch is inverted: 0 holds and 1 releases.
    EXPECT_EQ(write(ParamKeyboardHold, 0.0f), Codes{MsgHold});
    EXPECT_EQ(engine.last().flag, 1);
    write(ParamKeyboardHold, 1.0f);
    EXPECT_EQ(engine.last().flag, 0);
    EXPECT_EQ(write(ParamPortamento, 0.5f), Codes{MsgPortamento});
    EXPECT_EQ(engine.last().portamentoTime, 50.0f);
    EXPECT_EQ(write(ParamCoarseBenderOsc, 0.25f), Codes{MsgBendRange});
    EXPECT_EQ(engine.last().bendRange, 0.25f);
    EXPECT_EQ(write(ParamPitchBendWheel, 1.0f), Codes{MsgPitchBend});
    EXPECT_EQ(engine.last().pitchBend, 1.0f);
    EXPECT_EQ(write(ParamModulationWheel, 0.3f), Codes{MsgModWheel});
    EXPECT_EQ(write(ParamA440Generation, 1.0f), Codes{MsgA440});
    EXPECT_EQ(write(ParamPortamentoDefault, 1.0f), Codes{MsgPortamentoDefault});

    // Monophonic (the default): detune is the drift, spread gets 0.1.
    EXPECT_EQ(write(ParamVoiceDetune, 0.3f), (Codes{MsgDrift, MsgVoiceSpread}));
    EXPECT_EQ(engine.sent[0].message.tune, 0.3f);
    EXPECT_EQ(engine.sent[1].message.tune, 0.1f);
    // Leaving mono moves the stored detune of 0.3 from drift to spread, so the mode write sends
    // both again, followed by the mode itself.
    EXPECT_EQ(write(ParamMonoUniPoly, 0.0f), (Codes{MsgVoiceSpread, MsgDrift, MsgKeyboardMode}));
    EXPECT_EQ(engine.sent[0].message.tune, 0.3f);
    EXPECT_EQ(engine.last().keyboardMode, 2);
    write(ParamMonoUniPoly, 0.5f);
    EXPECT_EQ(engine.last().keyboardMode, 1);

    // The menu float is a position and not a number of voices: position 3 gives 4 voices, 8 gives
    // 16 and 9 gives 32.
    const std::pair<float, int32_t> counts[] = {{0.09375f, 1}, {3.0f, 4}, {8.0f, 16}, {9.0f, 32}};
    for (const auto& [menu, voices] : counts) {
        EXPECT_EQ(write(ParamNbrVoices, menu), Codes{MsgVoiceCount});
        EXPECT_EQ(engine.last().voiceCount, voices) << menu;
        EXPECT_EQ(engine.last().flag, 0);
    }
    // The switch has three positions. 0 sets flag 1 and plugs the mono LFO square, 1 sets flag 2
    // and leaves that cable in place, and the middle position frees the jack.
    write(ParamKeybAutoRepeat, 0.0f);
    EXPECT_EQ(engine.last().flag, 1);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_REPEAT_KEYBOARD, OUTPUT_SQUARE_MONO_LFO)}));
    write(ParamKeybAutoRepeat, 1.0f);
    EXPECT_EQ(engine.last().flag, 2);
    EXPECT_TRUE(engine.ops.empty());
    write(ParamKeybAutoRepeat, 0.5f);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_REPEAT_KEYBOARD)}));
}

TEST_F(ParameterModelTest, Sequencer)
{
    // Step 3 is index 2, and its 0.75 is sent as 0.5.
    EXPECT_EQ(write(ParamSetPas3Sequenceur, 0.75f), Codes{MsgSequencerStep});
    EXPECT_EQ(engine.last().step, 2);
    EXPECT_EQ(engine.last().stepValue, 0.5f);
    EXPECT_EQ(engine.last().flag, 0);
    // The same write during a program load sets the flag in the step message, which lets the
    // engine tell a loaded step from a turned knob.
    model.setProgramLoading(true);
    write(ParamSetPas3Sequenceur, 0.75f);
    EXPECT_EQ(engine.last().flag, 1);
    model.setProgramLoading(false);

    // Step 16 is index 15, and the lower end of its switch, 0, is position 2.
    EXPECT_EQ(write(ParamSwitchPas16Sequenceur, 0.0f), Codes{MsgSequencerBusSwitch});
    EXPECT_EQ(engine.last().step, 15);
    EXPECT_EQ(engine.last().position, 2);
    EXPECT_EQ(write(ParamSequencerReset, 1.0f), (Codes{MsgSequencerAdvance, MsgSequencerReset}));
    // The on/off write sends the run message last, after the advance and reset messages that the
    // reset write also sends.
    EXPECT_EQ(write(ParamSequencerOnOff, 1.0f), (Codes{MsgSequencerAdvance, MsgSequencerReset, MsgSequencerRun}));

    EXPECT_EQ(write(ParamSkipResetSequenceur, 1.0f), Codes{MsgSequencerClock});
    EXPECT_EQ(engine.last().position, 2);
    EXPECT_EQ(engine.last().option, 1);
    EXPECT_EQ(engine.last().flag, 1) << "16 steps";
    EXPECT_EQ(engine.last().division1, 1);
    EXPECT_EQ(engine.last().amount2, 1.0f);
    EXPECT_EQ(write(ParamInBSequenceur, 30.0f), Codes{});
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_B_SEQUENCEUR, OUTPUT_ELECT_SWITCH)}));
}

TEST_F(ParameterModelTest, SequencerFmSnapsToClockRatios)
{
    // Sync goes on first, because it decides how the next amount is stored. The amounts are
    // written through the inverse curve so that the test can name them as ratios: 0.2 moves to
    // 1/6, and 0.01 falls to 0.
    write(ParamSynchroSequenceur, 1.0f);
    write(ParamAmountFmSequenceur, inverseAmountCurve(0.2f));
    EXPECT_EQ(model.readParameter(ParamAmountFmSequenceur), inverseAmountCurve(1.0f / 6.0f));
    EXPECT_EQ(views.told.back().second, inverseAmountCurve(1.0f / 6.0f)) << "synced: the snapped value is reported";
    write(ParamAmountFmSequenceur, 0.01f);
    EXPECT_EQ(model.readParameter(ParamAmountFmSequenceur), 0.0f);

    // Without sync, an amount snaps only when it is already close to a ratio: 0.2 stays as
    // written, while 0.168, about 0.0013 above 1/6, is pulled onto it.
    write(ParamSynchroSequenceur, 0.0f);
    write(ParamAmountFmSequenceur, inverseAmountCurve(0.2f));
    EXPECT_EQ(model.readParameter(ParamAmountFmSequenceur), inverseAmountCurve(0.2f));
    const float near = inverseAmountCurve(0.168f);
    write(ParamAmountFmSequenceur, near);
    EXPECT_EQ(model.readParameter(ParamAmountFmSequenceur), inverseAmountCurve(1.0f / 6.0f));
    EXPECT_EQ(views.told.back().second, near) << "unsynced: the written value is reported";
}

TEST_F(ParameterModelTest, CableValuesThatNameNoOutputRestoreTheDefaultWiring)
{
    // 63 is one past the last output, 62. The fractions show that a value is not rounded to a
    // neighbour: 2.5 does not become output 2, -0.5 does not become output 0, and -2.5 does not
    // count as the unplugged -2.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 63.0f,
                         1e9f, 2.5f, -0.5f, -1.0f, -3.0f, -2.5f};
    for (float value : bad) {
        // Plugs another output before each bad value; otherwise the default would already be in
        // the jack and the check would pass without any rewiring.
        write(ParamInAudio2Mixer, 3.0f);
        ASSERT_EQ(engine.table[IN_AUDIO2_MIXER], OUTPUT_SQUARE_OSC1);
        write(ParamInAudio2Mixer, value);
        EXPECT_EQ(engine.table[IN_AUDIO2_MIXER], OUTPUT_VCA) << value;
    }
    // -2 leaves the jack free even though it has a default source. The next two writes try the
    // ends of the valid range, 62 and 0.
    write(ParamInAudio2Mixer, -2.0f);
    EXPECT_EQ(engine.table[IN_AUDIO2_MIXER], -1);
    write(ParamInAudio2Mixer, 62.0f);
    EXPECT_EQ(engine.table[IN_AUDIO2_MIXER], OUTPUT_FOOT_SWITCH);
    write(ParamInAudio2Mixer, 0.0f);
    EXPECT_EQ(engine.table[IN_AUDIO2_MIXER], OUTPUT_SINE_OSC1);
}

TEST_F(ParameterModelTest, RouteInput)
{
    // Calls the routing directly with its own amount, so no stored program value takes part.
    model.routeInput(-1.0f, 1.0f, IN_AUDIO_REVERB);
    EXPECT_TRUE(engine.ops.empty()) << "no default source: stays free";
    model.routeInput(3.0f, 1.0f, IN_AUDIO_REVERB);
    // Repeating the route finds its source already plugged and does nothing, hence the single
    // connect expected below.
    model.routeInput(3.0f, 1.0f, IN_AUDIO_REVERB);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_AUDIO_REVERB, 3)}));
    engine.clear();
    model.routeInput(5.0f, 1.0f, IN_AUDIO_REVERB);
    EXPECT_EQ(engine.ops, (Ops{Disconnect(IN_AUDIO_REVERB), Connect(IN_AUDIO_REVERB, 5)}));
    engine.clear();
    // The amount is only a gate: 1 and 0.3 both plug the same default source and 0 frees the jack
    // between them.
    model.routeInput(-1.0f, 1.0f, IN_FM1_FILTER);
    model.routeInput(-1.0f, 0.0f, IN_FM1_FILTER);
    model.routeInput(-1.0f, 0.3f, IN_FM1_FILTER);
    EXPECT_EQ(engine.ops, (Ops{Connect(IN_FM1_FILTER, OUTPUT_KEYBOARD_VOLTAGE4), Disconnect(IN_FM1_FILTER),
                               Connect(IN_FM1_FILTER, OUTPUT_KEYBOARD_VOLTAGE4)}));
    engine.clear();
    // Jack numbers that the bay does not have are dropped without an operation.
    model.routeInput(3.0f, 1.0f, 77);
    model.routeInput(3.0f, 1.0f, -1);
    EXPECT_TRUE(engine.ops.empty());
}

TEST_F(ParameterModelTest, OutputConnectedCountsExplicitCablesOnly)
{
    EXPECT_FALSE(model.isOutputConnected(OUTPUT_MOLETTE));
    // The sine LFO really is plugged into the vibrato input here, but that cable is stored as -1
    // and not as the output's number, and the query compares stored values.
    EXPECT_FALSE(model.isOutputConnected(OUTPUT_SINE_LFO)) << "default wiring does not count";
    EXPECT_FALSE(model.isLfoOutputPatched());
    write(ParamInAudioReverb, 60.0f);
    EXPECT_TRUE(model.isOutputConnected(OUTPUT_MOLETTE));
    write(ParamInPanMixer, 41.0f);
    EXPECT_TRUE(model.isLfoOutputPatched());
    write(ParamInPanMixer, 42.0f);
    EXPECT_FALSE(model.isLfoOutputPatched()) << "the mono square is not asked";
}

TEST_F(ParameterModelTest, CurvesChannelAndEditorOnlyIds)
{
    // Curves are edited directly in the record; writing the curve's id afterwards is what sends
    // them to the engine, whatever value is written.
    model.currentProgram().curves[1][0] = 0.25f;
    EXPECT_EQ(write(ParamCourbe2Tracking, 7.0f), Codes{});
    // Stops the test here if nothing was recorded, because the next lines index the first entry.
    ASSERT_EQ(engine.curves.size(), 1u);
    EXPECT_EQ(engine.curves[0].index, 1);
    EXPECT_EQ(engine.curves[0].points, model.currentProgram().curves[1]);
    EXPECT_EQ(engine.curves[0].count, 255);
    EXPECT_EQ(model.readParameter(ParamCourbe2Tracking), 0.0f);
    // The editor hears a stored curve with the value written (the curve editor's 1.0), and a
    // program applied again with 0: that is how it tells its own echo from another program.
    EXPECT_EQ(views.told.back(), std::make_pair(int32_t{ParamCourbe2Tracking}, 7.0f));
    views.told.clear();
    model.applyProgram();
    for (int32_t k = 0; k < kCurveCount; ++k)
        EXPECT_NE(std::find(views.told.begin(), views.told.end(), std::make_pair(ParamCourbe1Tracking + k, 0.0f)), views.told.end()) << k;

    // Channels are truncated and not rounded, so 16.9 is still 16, while 17 is out of range and
    // falls back to 0, every channel.
    const std::pair<float, int32_t> channels[] = {{5.0f, 5},  {16.9f, 16}, {16.0f, 16}, {17.0f, 0}, {-3.0f, 0},
                                                  {-0.5f, 0}, {1e30f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [value, channel] : channels) {
        write(ParamMidiChannel, value);
        EXPECT_EQ(model.midiChannel(), channel) << value;
    }

    // Ids outside the program are neither stored nor applied, yet the editor still hears them, in
    // the order written.
    views.told.clear();
    EXPECT_EQ(write(300, 1.0f), Codes{});
    EXPECT_EQ(write(-4, 1.0f), Codes{});
    EXPECT_EQ(views.told, (std::vector<std::pair<int32_t, float>>{{300, 1.0f}, {-4, 1.0f}}));
    EXPECT_EQ(model.readParameter(300), 0.0f);

    // With notification muted, the noise level is still written but the list keeps the two entries
    // from before.
    model.setEditorNotification(false);
    write(ParamLevelNoise, 1.0f);
    EXPECT_EQ(views.told.size(), 2u);
}

// A writer that finds less room than this in the engine queue posts its write instead: no single
// write may queue more.
TEST_F(ParameterModelTest, NoWriteQueuesMoreThanTheRoomKeptForOne)
{
    // Tracks the largest total and the id that caused it. The values cover knob and switch
    // positions, the default (-1) and unplugged (-2) cables, and two explicit outputs, so that
    // sources get replaced. The program is not reset between writes, so each one starts from what
    // the earlier ones left.
    size_t most = 0;
    int32_t worst = -1;
    for (int32_t id = 0; id < ParamCount; ++id)
        for (float value : {0.0f, 0.5f, 1.0f, -1.0f, -2.0f, 15.0f, 60.0f}) {
            engine.clear();
            model.writeParameter(id, value);
            // Messages, patch operations and curves are added up, since all three go through the
            // same target and share the room kept for one write.
            const size_t queued = engine.sent.size() + engine.ops.size() + engine.curves.size();
            if (queued > most) {
                most = queued;
                worst = id;
            }
        }
    // Strictly below the limit: a write that exactly fills the reserved room already fails.
    EXPECT_LT(most, QueuedEngineTarget::kRoomPerWrite) << "id " << worst;
    RecordProperty("most", static_cast<int>(most));
}

TEST_F(ParameterModelTest, AnotherRecordIsOnlyStored)
{
    ProgramRecord other{};
    initDefaultProgram(other);
    views.told.clear();
    // Snapping belongs to storing and not to applying, so the filter amount is snapped in this
    // record too, although no engine or editor call follows.
    model.writeParameter(ParamAmountFm1Filter, 0.4105f, &other);
    model.writeParameter(ParamInAudio2Mixer, 3.0f, &other);
    model.writeParameter(ParamMidiChannel, 9.0f, &other);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_TRUE(engine.ops.empty());
    EXPECT_TRUE(views.told.empty());
    EXPECT_EQ(model.readParameter(ParamAmountFm1Filter, &other), inverseAmountCurve(0.11111f));
    EXPECT_EQ(model.readParameter(ParamInAudio2Mixer, &other), 3.0f);
    // The current program still has its default cable, and the receive channel did not follow the
    // 9 written to the other record.
    EXPECT_EQ(model.readParameter(ParamInAudio2Mixer), -1.0f);
    EXPECT_EQ(model.midiChannel(), 0);
}

TEST_F(ParameterModelTest, SelectorsMoveThePlaceAndOnlyProgramChangesLoad)
{
    FakeSelector selector;
    model.setPresetSelector(&selector);
    // The float is scaled by the number of presets: 0.5 of 4 gives index 2. At 1 the result would
    // be 4, so it is held at the last index, 3, and NaN selects 0.
    write(ParamInstrumentMenu, 0.5f);
    EXPECT_EQ(selector.where.preset, 2);
    EXPECT_EQ(selector.loads, 0);
    write(ParamInstrumentMenu, 1.0f);
    EXPECT_EQ(selector.where.preset, 3);
    write(ParamInstrumentMenu, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(selector.where.preset, 0);

    model.writeProgramChange(ParamInstrumentMenu, 0.25f);
    EXPECT_EQ(selector.where.preset, 1);
    EXPECT_EQ(selector.loads, 1);
    write(ParamInstrumentMenu, 0.25f);
    // The load request lasts for one call. If it stayed set, this ordinary write would load a
    // preset as well.
    EXPECT_EQ(selector.loads, 1) << "no stale load request";

    // A new bank recomputes the sub-bank and preset from their own selectors and the new counts.
    write(ParamBanqueMenu, 0.9f);
    write(ParamInstrumentMenu, 0.5f);
    // This selector picks the bank: 0.4 of 3 gives 1. Bank 1 has 5 sub-banks, so the stored 0.9
    // now gives sub-bank 4, and that has 10 presets, so the stored 0.5 gives preset 5. The same
    // floats had pointed elsewhere under bank 0's smaller counts.
    write(ParamFichierMenu, 0.4f);
    EXPECT_EQ(selector.where.bank, 1);
    EXPECT_EQ(selector.where.subBank, 4);
    EXPECT_EQ(selector.where.preset, 5);

    selector.presets = 0;
    // Sub-bank 4 reports 10 presets regardless of the field, so the place has to move away from it
    // before the empty list can be seen.
    selector.where.subBank = 0;
    write(ParamInstrumentMenu, 0.9f);
    EXPECT_EQ(selector.where.preset, 0) << "an empty list selects index 0";
}

// Writes of every id into the real engine, whole programs included, allocate nothing.
TEST(ParameterModelEngine, WritesDoNotAllocate)
{
    SynthEngine engine;
    EngineMessage message;
    message.channelCount = 2;
    ASSERT_EQ(engine.init(message), 0);
    SynthEngineTarget target(engine);
    ParameterModel model(target, message);
    // Runs once before counting starts, so that anything set up on first use is not charged to the
    // writes.
    model.applyProgram();
    const long before = allocationCount();
    model.applyProgram();
    // Goes 20 ids past the program to cover writes that are only passed on to the editor.
    for (int32_t id = 0; id < ParamCount + 20; ++id) {
        model.writeParameter(id, 0.3f);
        // For a cable id the 0.3 above names no output and means the default wiring, so a whole
        // output number is used here to make the write replug the jack.
        model.writeParameter(id, isCableParam(id) ? 7.0f : 0.8f);
    }
    model.applyProgram();
    EXPECT_EQ(allocationCount(), before);
}

// The whole default program applied to the real engine: the patch bay holds the default patch,
// and a played note sounds.
TEST(ParameterModelEngine, DefaultProgramPlaysOnTheRealEngine)
{
    SynthEngine engine;
    EngineMessage message;
    message.channelCount = 2;
    ASSERT_EQ(engine.init(message), 0);
    SynthEngineTarget target(engine);
    ParameterModel model(target, message);
    model.applyProgram();

    std::array<int32_t, InputJackCount> expected{};
    expected.fill(-1);
    for (const auto& [jack, source] : kDefaultPatch)
        expected[static_cast<size_t>(jack)] = source;
    // The same patch as with the fake, read from the real patch bay, which shows that the fake's
    // connect and disconnect rules match the engine on this program.
    for (int32_t jack = 0; jack < InputJackCount; ++jack)
        EXPECT_EQ(engine.patchBay().source(jack), expected[static_cast<size_t>(jack)]) << inputJackName(jack);

    auto renderPeak = [](SynthEngine& e, int blocks) {
        std::vector<float> left(kBlockLength), right(kBlockLength);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            // Both variables are set afresh for each block, and the loop below reads count as it
            // stands after the render call.
            int count = kBlockLength;
            int more = 0;
            e.render(left.data(), right.data(), count, more);
            for (int i = 0; i < count; ++i) {
                // A NaN would slip through the peak comparison, so each sample is checked for
                // being finite first.
                EXPECT_TRUE(std::isfinite(left[static_cast<size_t>(i)]) && std::isfinite(right[static_cast<size_t>(i)]));
                peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])});
            }
        }
        return peak;
    };

    // The note goes straight to the engine and not through the model. It reuses the message the
    // model has just sent with, setting only the note fields.
    message.note = 60;
    message.velocity = 100;
    message.flag = kNoteOnFlag;
    engine.sendMessage(message, MsgNote);
    const float peak = renderPeak(engine, 200);

    // The threshold is about -60 dB of full scale: enough to tell a sounding note from silence
    // without fixing its level.
    EXPECT_GT(peak, 1e-3f);
}

} // namespace
} // namespace morvox
