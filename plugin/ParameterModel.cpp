/*
 * Keeps the current program and turns the write of one parameter into the engine messages and
 * cable connections that follow from it. writeParameter() stores the value, apply() looks up the
 * parameter's group and rebuilds that whole group from the stored values, and the editor is told
 * last. The group methods share one message_: they fill its fields, send, and often refill the
 * same fields for the next send, so the order of assignments and sends matters. Cables bypass the
 * messages: they are decoded and connected or disconnected jack by jack on the engine.
 */
#include "ParameterModel.h"

#include <array>
#include <cmath>

#include "Cables.h"
#include "ValueCurves.h"

namespace morvox {
namespace {

constexpr int32_t b(bool v) { return v ? 1 : 0; }

// trunc(count * value + 0.5) within 0..count - 1; 0 for an empty list or a non-finite value.
int32_t selectorIndex(float value, int32_t count)
{
    // NaN and infinity must be caught here, because converting them to an integer below would be
    // undefined.
    if (count <= 0 || !std::isfinite(value))
        return 0;
    // The added half puts the value i / count in the middle of step i: with 4 entries, 0.5 gives
    // 2.5 and so index 2, while 1.0 gives 4.5 and is held at 3 by the next test.
    const float x = static_cast<float>(count) * value + 0.5f;
    if (!(x < static_cast<float>(count)))
        return count - 1;
    if (x < 0.0f)
        return 0;
    return static_cast<int32_t>(x);
}

} // namespace

// Gives a channel number from 0 to 16 by dropping the fraction, so 16.9 is 16 and -0.5 is 0.
// Anything outside, NaN included, fails the range test and becomes 0 before the cast could
// overflow.
int32_t midiChannelFromValue(float value)
{
    if (!(value > -1.0f && value < 17.0f))
        return 0;
    return static_cast<int32_t>(value);
}

// Only the stored program is set to its defaults here; the engine hears nothing of it until
// applyProgram() or single writes send the values.
ParameterModel::ParameterModel(EngineTarget& engine, EngineMessage& message) : engine_(engine), message_(message)
{
    initDefaultProgram(program_);
}

// A null record means the current program, here and in writeParameter().
float ParameterModel::readParameter(int32_t id, const ProgramRecord* record) const
{
    return storedValue(record != nullptr ? *record : program_, id);
}

// The value must be stored before apply(), which takes its inputs from the stored program and not
// from an argument. The editor gets the value returned by store(), which can differ from the one
// kept in the slot.
void ParameterModel::writeParameter(int32_t id, float value, ProgramRecord* record)
{
    ProgramRecord& target = record != nullptr ? *record : program_;
    const float reported = store(id, value, target);
    // Another record is only data: neither the engine nor the editor follows it. The test compares
    // addresses, so passing the current program explicitly still counts as a live write.
    if (&target != &program_)
        return;
    // apply() indexes kParams with the id unchecked, so this test has to come first.
    if (isParamId(id))
        apply(id);
    notifyEditor(id, reported);
}

void ParameterModel::notifyEditor(int32_t id, float value) const
{
    if (editor_ != nullptr && notifyEditor_.load(std::memory_order_relaxed))
        editor_->parameterChanged(id, value);
}

// A write that may load a preset. The flag is up only for the length of this call and only for a
// selector, so the same selector written through writeParameter() moves the place without loading
// anything.
void ParameterModel::writeProgramChange(int32_t id, float value)
{
    loadRequested_ = paramGroup(id).group == ParamGroup::Selector;
    writeParameter(id, value, nullptr);
    loadRequested_ = false;
}

// Writes every stored value back onto itself, in id order, to bring engine and editor in line with
// the program. As this takes the normal write path, the snaps in store() run again too, and a
// group is sent once for each of its parameters.
void ParameterModel::applyProgram()
{
    for (int32_t id = 0; id < ParamCount; ++id)
        writeParameter(id, readParameter(id));
}

// Stores the value with the two snaps; returns the value the editor is told.
float ParameterModel::store(int32_t id, float value, ProgramRecord& record)
{
    // An id without a slot changes nothing, and its value is handed back as it came.
    float* slot = paramSlot(record, id);
    if (slot == nullptr)
        return value;
    float storedValue = value;
    if (id == ParamAmountFm1Filter) {
        // Near 1/9 with the keyboard voltage on the FM input, the filter tracks the keyboard.
        if (decodeCable(*paramSlot(record, ParamInFm1Filter)).action == CableValue::DefaultWiring &&
            isInTunedFmWindow(amountCurve(value)))
            storedValue = inverseAmountCurve(0.11111f);
    } else if (id == ParamAmountFmSequenceur) {
        // The windows are tested on the curve's output, while the slot holds knob positions; hence
        // the inverse curve on the way back.
        const float a = amountCurve(value);
        if (switchOn(*paramSlot(record, ParamSynchroSequenceur))) {
            // Position 0 is the knob's zero and has no entry in the target table, so position 3
            // reads entry 2.
            const int position = sequencerSyncedPosition(a);
            storedValue =
                position == 0 ? 0.0f : inverseAmountCurve(kSequencerRatioTargets[static_cast<size_t>(position - 1)]);
            // With sync on, the knob itself moves in steps, so the editor is told the snapped
            // value. In the free-running case below, as with the filter amount above, the slot is
            // snapped but the editor keeps the value as written.
            value = storedValue;
        } else if (const int k = sequencerRatioWindow(a); k >= 0) {
            storedValue = inverseAmountCurve(kSequencerRatioTargets[static_cast<size_t>(k)]);
        }
    }
    *slot = storedValue;
    return value;
}

// Brings one input jack to the wanted source, a negative number standing for none. An unchanged
// source returns early, so the frequent re-sending of whole groups does not break and remake
// connections.
void ParameterModel::connectSource(int32_t jack, int32_t source)
{
    const int32_t current = engine_.patchSource(jack);
    if (current == source)
        return;
    // An old cable is taken off before the new one goes on.
    if (current >= 0)
        engine_.disconnect(jack);
    if (source >= 0)
        engine_.connect(source, jack);
}

// Decides what feeds a jack from a cable value and the amount that goes with it. The amount works
// only as a switch here: exactly 0 disconnects the jack whatever the cable says, and any other
// amount leaves the choice to the cable.
void ParameterModel::routeInput(float value, float amount, int32_t jack)
{
    if (!isValidInputJack(jack))
        return;
    const CableValue cable = decodeCable(value);
    if (amount == 0.0f || cable.action == CableValue::Unplugged)
        connectSource(jack, OUTPUT_NONE);
    else if (cable.action == CableValue::DefaultWiring)
        connectSource(jack, defaultSource(jack));
    else
        connectSource(jack, cable.source);
}

// Callers with a knob pass its raw stored position, not the curve's result; those without one pass
// 1.
void ParameterModel::routeCable(int32_t cableId, float amount)
{
    routeInput(stored(cableId), amount, cableJack(cableId));
}

// Feeds the source number through the same decoding as a stored cable, so that forced connections
// obey the same rules. Nothing is written to the program.
void ParameterModel::routeSource(int32_t source, float amount, int32_t jack)
{
    routeInput(static_cast<float>(source), amount, jack);
}

// Searches the stored cables, not the engine's connections, so a cable counts even while an amount
// of 0 keeps its jack disconnected. The exact float comparison fits because cables hold whole jack
// numbers.
bool ParameterModel::isOutputConnected(int32_t jack) const
{
    const float wanted = static_cast<float>(jack);
    for (int32_t id = 0; id < ParamCount; ++id)
        if (isCableParam(id) && stored(id) == wanted)
            return true;
    return false;
}

bool ParameterModel::isLfoOutputPatched() const
{
    return isOutputConnected(OUTPUT_TRIANGLE_LFO) || isOutputConnected(OUTPUT_SQUARE_LFO) ||
           isOutputConnected(OUTPUT_SAW_LFO) || isOutputConnected(OUTPUT_SINE_LFO);
}

// Fills the tempo fields for the next send. Without sync, division1 keeps its earlier content,
// which is why applySequencerClock() sets it afterwards.
void ParameterModel::setTempoSync(bool synced, float rateValue)
{
    if (synced) {
        message_.tempoSync = 1;
        message_.tempo = static_cast<float>(hostTempo());
        message_.division1 = tempoDivisionSteps(rateValue);
    } else {
        message_.tempoSync = 0;
        message_.tempo = 120.0f;
    }
}

// Sends everything that depends on the parameter, not just the parameter: one filter knob resends
// the whole filter. The id must be a valid index into kParams.
void ParameterModel::apply(int32_t id)
{
    const ParamGroupEntry entry = kParams[static_cast<size_t>(id)].group;
    switch (entry.group) {
    case ParamGroup::None:
        break;
    case ParamGroup::OscillatorTune:
        applyOscillatorTune(entry.index);
        break;
    case ParamGroup::OscillatorMod:
        applyOscillatorMod(entry.index);
        break;
    case ParamGroup::Filter:
        applyFilter();
        break;
    case ParamGroup::EnvelopeAdsr:
    case ParamGroup::EnvelopeAr:
    case ParamGroup::Reverb:
    case ParamGroup::ExternalInput:
    case ParamGroup::Master:
    case ParamGroup::Noise:
        applyLevels(entry.group);
        break;
    case ParamGroup::TriggerRouting:
        applyTriggerRouting();
        break;
    case ParamGroup::Amplifier:
        applyAmplifier();
        break;
    case ParamGroup::Mixer:
        applyMixer();
        break;
    case ParamGroup::PlainCable:
        // These cables have no amount knob, so a constant 1 leaves the decision to the cable value
        // alone.
        routeCable(id, 1.0f);
        break;
    case ParamGroup::Follower:
        applyFollower();
        break;
    case ParamGroup::RingModulator:
        applyRingModulator();
        break;
    case ParamGroup::SampleAndHold:
        applySampleAndHold();
        break;
    case ParamGroup::ElectronicSwitch:
        applyElectronicSwitch();
        break;
    case ParamGroup::ProcessorPair:
        applyProcessorPair(entry.index);
        break;
    case ParamGroup::Tracking:
        applyTracking(entry.index);
        break;
    case ParamGroup::Lfo:
        applyLfo();
        break;
    case ParamGroup::Effects:
        applyEffects();
        break;
    case ParamGroup::GateAll:
    case ParamGroup::Hold:
    case ParamGroup::PortamentoDefault:
    case ParamGroup::Portamento:
    case ParamGroup::BendRange:
    case ParamGroup::PitchBend:
    case ParamGroup::ModWheel:
    case ParamGroup::A440:
        applyPlaying(entry.group);
        break;
    case ParamGroup::VoiceMode:
        applyVoiceDetune(true);
        break;
    case ParamGroup::VoiceDetune:
        applyVoiceDetune(false);
        break;
    case ParamGroup::VoiceCount:
        applyVoiceCount();
        break;
    case ParamGroup::SequencerStep:
    case ParamGroup::SequencerBus:
        applySequencerStep(entry, id);
        break;
    case ParamGroup::SequencerButtons:
        applySequencerButtons();
        break;
    case ParamGroup::SequencerClock:
        applySequencerClock();
        break;
    case ParamGroup::Selector:
        applySelector(entry.index);
        break;
    case ParamGroup::Curve:
        // The index picks the curve, and all its points are passed at once, whichever point was
        // written.
        engine_.setTrackingCurve(entry.index, program_.curves[entry.index], kCurvePoints);
        break;
    case ParamGroup::MidiChannel:
        // Goes to no engine message; the channel is kept in an atomic, so it can be read without a
        // lock.
        midiChannel_.store(midiChannelFromValue(stored(ParamMidiChannel)), std::memory_order_relaxed);
        break;
    }
}

// The envelopes and the single-knob levels: reverb, external input, master, noise.
void ParameterModel::applyLevels(ParamGroup group)
{
    // Fields are shared between messages: attack, for one, is an envelope time here and a lag time
    // for the follower and the processors. A case must therefore set its fields itself before
    // sending.
    EngineMessage& m = message_;
    switch (group) {
    case ParamGroup::EnvelopeAdsr:
        m.attack = attackTimeCurve(stored(ParamAttackEnveloppe1));
        m.decay = decayTimeCurve(stored(ParamDecayEnveloppe1));
        m.release = releaseTimeCurve(stored(ParamReleaseEnveloppe1));
        m.sustain = stored(ParamSustainEnveloppe1);
        send(MsgEnvelopeAdsr);
        break;
    case ParamGroup::EnvelopeAr:
        m.attack = attackTimeCurve(stored(ParamAttackEnveloppe2));
        m.release = releaseTimeCurve(stored(ParamReleaseEnveloppe2));
        send(MsgEnvelopeAr);
        break;
    case ParamGroup::Reverb:
        m.amount1 = amountCurve(stored(ParamAmountLeftReverb));
        m.amount2 = amountCurve(stored(ParamAmountRightReverb));
        m.flag = 6;
        send(MsgReverb);
        break;
    case ParamGroup::ExternalInput:
        m.amount1 = amountCurve(stored(ParamAmountExternalAudio));
        send(MsgExternalInputGain);
        break;
    case ParamGroup::Master:
        m.tune = fineTuneCurve(stored(ParamTuneGeneral));
        m.level = volumeDbCurve(stored(ParamVolumeGeneral));
        send(MsgMaster);
        break;
    case ParamGroup::Noise:
        m.amount1 = noiseColourCurve(stored(ParamCutofffNoise));
        m.amount2 = amountCurve(stored(ParamLevelNoise));
        send(MsgNoise);
        break;
    default:
        break;
    }
}

// The playing controls: the envelopes' start switch, hold, portamento, bend, modulation wheel,
// the A440 tone.
void ParameterModel::applyPlaying(ParamGroup group)
{
    EngineMessage& m = message_;
    switch (group) {
    case ParamGroup::GateAll:
        // The switch's state is carried by the choice of message, not by a field.
        send(stored(ParamStartEnveloppes) > 0.5f ? MsgGateAllOn : MsgGateAllOff);
        break;
    case ParamGroup::Hold:
        // The switch's lower position is the hold.
        m.flag = b(!switchOn(stored(ParamKeyboardHold)));
        send(MsgHold);
        break;
    case ParamGroup::PortamentoDefault:
        m.flag = b(switchOn(stored(ParamPortamentoDefault)));
        send(MsgPortamentoDefault);
        break;
    case ParamGroup::Portamento:
        m.legato = b(switchOn(stored(ParamLegatoOn)));
        m.flag = 0;
        m.portamentoOn = b(switchOn(stored(ParamPortamentoOn)));
        m.portamentoTime = lagTimeCurve(stored(ParamPortamento));
        send(MsgPortamento);
        break;
    case ParamGroup::BendRange:
        m.bendRange = stored(ParamCoarseBenderOsc);
        send(MsgBendRange);
        break;
    case ParamGroup::PitchBend:
        // Maps the wheel's 0..1 to -1..1, with the centre at 0.5: a stored 0.75 is sent as 0.5.
        m.pitchBend = stored(ParamPitchBendWheel) * 2.0f - 1.0f;
        send(MsgPitchBend);
        break;
    case ParamGroup::ModWheel:
        m.modWheel = stored(ParamModulationWheel);
        send(MsgModWheel);
        break;
    case ParamGroup::A440:
        m.flag = b(switchOn(stored(ParamA440Generation)));
        send(MsgA440);
        break;
    default:
        break;
    }
}

// A sequencer step's value or its bus switch.
void ParameterModel::applySequencerStep(ParamGroupEntry entry, int32_t id)
{
    EngineMessage& m = message_;
    switch (entry.group) {
    case ParamGroup::SequencerStep:
        m.step = entry.index;
        // Tells the engine whether the step comes from a program being loaded or from a single
        // edit.
        m.flag = b(programLoading());
        // Steps are stored as 0..1 and sent as -1..1, so 0.5 is a step of 0.
        m.stepValue = stored(id) * 2.0f - 1.0f;
        send(MsgSequencerStep);
        break;
    case ParamGroup::SequencerBus: {
        // The switch positions run opposite to the bus numbers: position 0 selects bus 2 and
        // position 2 selects bus 0.
        static constexpr int32_t kBusOfPosition[3] = {2, 1, 0};
        m.step = entry.index;
        m.position = kBusOfPosition[switch3(stored(id))];
        send(MsgSequencerBusSwitch);
        break;
    }
    default:
        break;
    }
}

// Sends the tuning of oscillator k, counted from 0. The ids are found by stride from oscillator
// 1's, with separate strides for knobs and switches, so the parameter order in the table must keep
// that spacing.
void ParameterModel::applyOscillatorTune(int k)
{
    EngineMessage& m = message_;
    const int32_t width = ParamWidthOsc1 + kOscKnobStride * k;
    const int32_t fine = ParamFineTuneOsc1 + kOscKnobStride * k;
    const int32_t coarse = ParamCoarseTuneOsc1 + kOscKnobStride * k;
    const float range = stored(ParamRangeOsc1 + kOscSwitchStride * k);
    m.oscillator = k;
    // Oscillator 1 has a fixed width; its width knob is stored and shown only.
    m.width = k == 0 ? 0.499f : pulseWidthCurve(stored(width));
    m.tune = fineTuneCurve(stored(fine));
    m.rangeMode = oscillatorRangeMode(range);
    // The range mode has to be known first: in mode 0 the coarse knob goes through the
    // low-frequency curve, in the others its stored value is sent as it is.
    m.coarse = m.rangeMode == 0 ? lowFrequencyCurve(stored(coarse)) : stored(coarse);
    if (k == 0) {
        // Only oscillator 1 syncs, to oscillator 2.
        const bool sync = switchOn(stored(ParamSynchroOsc1));
        m.sync = b(sync);
        routeSource(sync ? OUTPUT_SYNC_OSC2 : OUTPUT_NONE, 1.0f, IN_SYNC_OSC1);
    } else {
        // Cleared explicitly, since the shared message may still hold oscillator 1's sync.
        m.sync = 0;
    }
    send(MsgOscillatorTune);
}

// Relies on the five amounts, and likewise the five cables, having consecutive ids in the same
// order, so that cable j belongs to amount j.
void ParameterModel::applyOscillatorMod(int k)
{
    EngineMessage& m = message_;
    const int32_t amount = ParamAmountFm1Osc1 + kOscKnobStride * k;
    const int32_t cable = ParamInFm1Osc1 + kOscCableStride * k;
    m.oscillator = k;
    m.amount1 = amountCurve(stored(amount));
    m.amount2 = amountCurve(stored(amount + 1));
    m.amount3 = amountCurve(stored(amount + 2));
    m.amount4 = amountCurve(stored(amount + 3));
    m.amount5 = amountCurve(stored(amount + 4));
    send(MsgOscillatorMod);
    // An amount at 0 also takes its cable off the jack, and turning it up again reconnects it.
    for (int j = 0; j < 5; ++j)
        routeCable(cable + j, stored(amount + j));
}

void ParameterModel::applyFilter()
{
    EngineMessage& m = message_;
    // Coarse and fine are combined as a product, the fine curve acting as a factor on the cutoff.
    m.cutoff = cutoffCurve(stored(ParamCoarseTuneFilter)) * fineTuneCurve(stored(ParamFineTuneFilter));
    m.filterAux = 0;
    m.notchRatio = notchRatioCurve(stored(ParamNotchFreqFilter));
    static constexpr int32_t kFilterTypes[5] = {10, 7, 5, 6, 12};
    // The position is used twice: it picks the engine's type number from the table, and position 4
    // alone switches the resonance to its own curve.
    const int type = switch5(stored(ParamTypeFilter));
    m.filterType = kFilterTypes[type];
    m.resonance =
        type == 4 ? resonance24Curve(stored(ParamResonanceFilter)) : resonanceCurve(stored(ParamResonanceFilter));
    send(MsgFilterTune);

    // The amount fields serve two messages in this method, so the audio amounts must be sent
    // before the modulation amounts overwrite them.
    m.amount1 = amountCurve(stored(ParamAmountAudio1Filter));
    m.amount2 = amountCurve(stored(ParamAmountAudio2Filter));
    m.amount3 = amountCurve(stored(ParamAmountAudio3Filter));
    m.amount4 = amountCurve(stored(ParamAmountAudio4Filter));
    m.amount5 = amountCurve(stored(ParamAmountAudio5Filter));
    send(MsgFilterAudioAmounts);

    m.amount1 = amountCurve(stored(ParamAmountFm1Filter));
    // store() snaps only when the amount itself is written. Testing again here also catches an
    // amount already inside the window when the cable returns to its default wiring. The engine
    // then gets the constant itself and not a value that has been through the curve and back.
    if (decodeCable(stored(ParamInFm1Filter)).action == CableValue::DefaultWiring && isInTunedFmWindow(m.amount1)) {
        m.amount1 = kTunedFmAmount;
        *paramSlot(program_, ParamAmountFm1Filter) = inverseAmountCurve(0.11111f);
    }
    m.amount2 = amountCurve(stored(ParamAmountFm2Filter));
    m.amount3 = amountCurve(stored(ParamAmountFm3Filter));
    send(MsgFilterModAmounts);

    for (int j = 0; j < 5; ++j)
        routeCable(ParamInAudio1Filter + j, stored(ParamAmountAudio1Filter + j));
    // Runs after the snap above, so the first amount is read as finally stored.
    for (int j = 0; j < 3; ++j)
        routeCable(ParamInFm1Filter + j, stored(ParamAmountFm1Filter + j));
}

// No message: the trigger choice and the two trigger cables decide what gates the envelopes.
void ParameterModel::applyTriggerRouting()
{
    // Both cables are decoded up front because, in the sample-and-hold position, the ADSR's source
    // depends on the AR cable as well as on its own.
    const CableValue adsr = decodeCable(stored(ParamInTriggEnveloppeAdsr));
    const CableValue all = decodeCable(stored(ParamInTriggEnveloppeAll));
    const bool unplugAdsr = adsr.action == CableValue::Unplugged;
    if (switchOn(stored(ParamChoixTriggEnveloppes))) {
        // Keyboard: the AR envelope always follows the keyboard gate.
        routeSource(OUTPUT_KEYBOARD_GATE, 1.0f, IN_TRIGG_ENVELOPPE_ALL);
        // In this position the ADSR can still be patched elsewhere or unplugged, the latter
        // through an amount of 0. The AR cable is not consulted.
        if (adsr.action == CableValue::Patched)
            routeSource(adsr.source, 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
        else
            routeSource(OUTPUT_KEYBOARD_GATE, unplugAdsr ? 0.0f : 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
        return;
    }
    // Sample-and-hold clock, unless a cable says otherwise; the ADSR follows the AR cable.
    if (all.action == CableValue::Patched)
        routeSource(all.source, 1.0f, IN_TRIGG_ENVELOPPE_ALL);
    else
        routeSource(OUTPUT_CLOCK_SAMPLE_HOLD, all.action == CableValue::Unplugged ? 0.0f : 1.0f,
                    IN_TRIGG_ENVELOPPE_ALL);
    // The ADSR's own cable comes first, then the AR's patched source, then the clock. With the AR
    // patched and the ADSR on default wiring, both follow the AR's source; with the AR unplugged
    // instead, neither is gated.
    if (adsr.action == CableValue::Patched)
        routeSource(adsr.source, 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
    else if (all.action == CableValue::Patched)
        routeSource(all.source, unplugAdsr ? 0.0f : 1.0f, IN_TRIGG_ENVELOPPE_ADSR);
    else
        routeSource(OUTPUT_CLOCK_SAMPLE_HOLD, unplugAdsr || all.action == CableValue::Unplugged ? 0.0f : 1.0f,
                    IN_TRIGG_ENVELOPPE_ADSR);
}

void ParameterModel::applyAmplifier()
{
    EngineMessage& m = message_;
    m.amount1 = amountCurve(stored(ParamAmountAudio1Vca));
    m.amount2 = amountCurve(stored(ParamAmountAudio2Vca));
    m.amount3 = amountCurve(stored(ParamAmountAmLinVca));
    m.amount4 = amountCurve(stored(ParamAmountAmExpVca));
    m.flag = b(switchOn(stored(ParamModeAm1Vca)));
    m.option = b(switchOn(stored(ParamModeAm2Vca)));
    send(MsgAmplifier);
    // Pairs cables and amounts by position, so both runs of four ids must stay consecutive and in
    // the same order.
    for (int j = 0; j < 4; ++j)
        routeCable(ParamInAudio1Vca + j, stored(ParamAmountAudio1Vca + j));
}

void ParameterModel::applyMixer()
{
    EngineMessage& m = message_;
    m.amount1 = amountCurve(stored(ParamAmountAudio1Mixer));
    m.amount2 = amountCurve(stored(ParamAmountAudio2Mixer));
    m.amount3 = panCurve(stored(ParamAmountPanMixer));
    send(MsgMixer);
    routeCable(ParamInAudio1Mixer, stored(ParamAmountAudio1Mixer));
    routeCable(ParamInAudio2Mixer, stored(ParamAmountAudio2Mixer));
    // Routed with a fixed 1, so a pan knob at 0 does not unplug the pan jack.
    routeCable(ParamInLeftMixer, 1.0f);
    routeCable(ParamInRightMixer, 1.0f);
    routeCable(ParamInPanMixer, 1.0f);
}

void ParameterModel::applyFollower()
{
    // One knob does two jobs: it sets the lag time and, at exactly 0, disconnects the follower's
    // input.
    message_.attack = lagTimeCurve(stored(ParamAmountAudioEnvFollow));
    message_.sustain = 0.5f;
    send(MsgEnvelopeFollower);
    routeCable(ParamInAudioEnvFollow, stored(ParamAmountAudioEnvFollow));
}

void ParameterModel::applyRingModulator()
{
    EngineMessage& m = message_;
    m.amount1 = amountCurve(stored(ParamAmountAudio1Ringmod));
    m.amount2 = amountCurve(stored(ParamAmountAudio2Ringmod));
    m.option = b(switchOn(stored(ParamSelectDcRingmod)));
    m.flag = b(switchOn(stored(ParamSelectHqRingmod)));
    send(MsgRingModulator);
    routeCable(ParamInAudio1Ringmod, stored(ParamAmountAudio1Ringmod));
    routeCable(ParamInAudio2Ringmod, stored(ParamAmountAudio2Ringmod));
}

void ParameterModel::applySampleAndHold()
{
    EngineMessage& m = message_;
    m.amount1 = amountCurve(stored(ParamLevelSampleHold));
    // This sync switch runs the other way round: its lower position follows the host tempo.
    setTempoSync(!switchOn(stored(ParamSynchroSampleHold)), stored(ParamRateSampleHold));
    // The free-running rate is sent with or without sync; tempoSync in the same message tells the
    // two cases apart.
    m.rate = rateCurve(stored(ParamRateSampleHold));
    send(MsgSampleAndHold);
    routeCable(ParamInAudioSampleHold, stored(ParamLevelSampleHold));
}

void ParameterModel::applyElectronicSwitch()
{
    routeCable(ParamInAElectSwitch, 1.0f);
    routeCable(ParamInBElectSwitch, 1.0f);
    // The clock only runs while the switch has something to switch.
    const bool anyInput = decodeCable(stored(ParamInAElectSwitch)).action == CableValue::Patched ||
                          decodeCable(stored(ParamInBElectSwitch)).action == CableValue::Patched;
    // Only a patched cable counts as an input; default wiring on A or B does not start the clock.
    routeCable(ParamInClkElectSwitch, anyInput ? 1.0f : 0.0f);
}

// Each pair's mix knob cross-fades its two channels and its AM knob splits the depth between them.
void ParameterModel::applyProcessorPair(int pair)
{
    EngineMessage& m = message_;
    // With the mix at 0.25, the first channel's level is the curve at 0.75 and the second's the
    // curve at 0.25.
    const float mix = stored(ParamMixe12VoltageProcessor + pair);
    const float lag = stored(ParamLag12VoltageProcessor + pair);
    const float am = stored(ParamAmountAm1VoltageProcessor + pair);
    // The first pair has no link switch, so the switches start at the second pair and are indexed
    // by pair - 1.
    const int32_t link = pair == 0 ? 0 : b(switchOn(stored(ParamLink34VoltageProcessor + pair - 1)));
    // Pair 1 drives channels 2 and 3.
    const int32_t channel = 2 * pair;

    m.option = 0;
    m.channel = channel;
    m.flag = b(switchOn(stored(ParamInv12VoltageProcessor + pair)));
    m.level = amountCurve(1.0f - mix);
    m.rangeMode = 0;
    send(MsgProcessorGain);
    m.attack = lagTimeCurve(lag);
    send(MsgProcessorLag);
    m.option = link;
    send(MsgProcessorLink);
    m.level = bipolarAmountCurve(am);
    send(MsgProcessorAmDepth);

    m.channel = channel + 1;
    m.level = amountCurve(mix);
    m.rangeMode = 0;
    send(MsgProcessorGain);
    // The lag knob acts on the pair's first channel only; the second is sent a lag of 0, and below
    // a link option of 1 whatever the switch says.
    m.attack = 0.0f;
    send(MsgProcessorLag);
    m.option = 1;
    send(MsgProcessorLink);
    m.level = bipolarAmountCurve(1.0f - am);
    send(MsgProcessorAmDepth);
}

void ParameterModel::applyTracking(int k)
{
    EngineMessage& m = message_;
    const float frequency = stored(ParamFreq1Tracking + k);
    m.channel = k;
    m.amount1 = bipolarAmountCurve(stored(ParamAmount1Tracking + k));
    m.attack = lagTimeCurve(stored(ParamSmooth1Tracking + k));
    setTempoSync(switchOn(stored(ParamSynchro1Tracking + k)), frequency);
    // A frequency of exactly 0 bypasses the curve, so the rate sent is a true 0.
    m.rate = frequency == 0.0f ? 0.0f : rateCurve(frequency);
    send(MsgTracking);
}

void ParameterModel::applyLfo()
{
    EngineMessage& m = message_;
    m.symmetry = 0.5f;
    m.delay = delayTimeCurve(stored(ParamDelaiVibrato));
    m.smoothing = 0.1f;
    // MsgLfo goes out with amount1 at 0; the vibrato depth follows in a message of its own that
    // reuses the field.
    m.amount1 = 0.0f;
    m.amount2 = 0.0f;
    m.amount3 = amountCurve(stored(ParamAmountAmLfo));
    setTempoSync(switchOn(stored(ParamSynchroLfo)), stored(ParamSpeedLfo));
    m.rate = rateCurve(stored(ParamSpeedLfo));
    send(MsgLfo);
    m.amount1 = amountCurve(stored(ParamDepthVibrato));
    send(MsgVibratoDepth);
    // A depth of 0 also unplugs the external vibrato input.
    routeCable(ParamInExterneVibrato, stored(ParamDepthVibrato));
}

// Chorus and delay are on while the effects flap is open and their dry/wet is not zero; their own
// on switches are stored and shown only.
void ParameterModel::applyEffects()
{
    EngineMessage& m = message_;
    const bool flapOpen = switchOn(stored(ParamTrappeEffets));
    m.chorusRate = lowFrequencyCurve(stored(ParamRateChorus));
    // Scales the full knob down to a depth of 0.15.
    m.chorusDepth = stored(ParamDepthChorus) * 0.15f;
    m.dryWet = mixCurve(stored(ParamDryWetChorus));
    m.chorusOffset = 0.0f;
    m.flag = b(flapOpen && stored(ParamDryWetChorus) != 0.0f);
    send(MsgChorus);

    // Set by hand and not through setTempoSync(), because left and right each have their own
    // division.
    if (switchOn(stored(ParamSynchroDelay))) {
        m.division1 = tempoDivisionSteps(stored(ParamTimeLeftDelay));
        m.division2 = tempoDivisionSteps(stored(ParamTimeRightDelay));
        m.tempoSync = 1;
        m.tempo = static_cast<float>(hostTempo());
    } else {
        m.tempo = 120.0f;
        m.tempoSync = 0;
        m.division1 = 1;
    }
    m.delayTimeLeft = delayTimeCurve(stored(ParamTimeLeftDelay));
    m.delayTimeRight = delayTimeCurve(stored(ParamTimeRightDelay));
    m.feedbackLeft = stored(ParamFeedbackLeftDelay);
    m.feedbackRight = stored(ParamFeedbackRightDelay);
    // The flag and dry/wet fields still hold the chorus's values here, so both are set again
    // before the delay is sent.
    m.flag = b(flapOpen && stored(ParamDryWetDelay) != 0.0f);
    m.dryWet = mixCurve(stored(ParamDryWetDelay));
    send(MsgDelay);
}

// The detune knob spreads the voices when several play and sets the single voice's drift in
// monophonic mode; the other of the two gets 0.1.
void ParameterModel::applyVoiceDetune(bool withMode)
{
    EngineMessage& m = message_;
    static constexpr int32_t kKeyboardModes[3] = {2, 1, 0}; // polyphonic, unison, monophonic
    const int32_t mode = kKeyboardModes[switch3(stored(ParamMonoUniPoly))];
    const float detune = stored(ParamVoiceDetune);
    m.keyboardMode = mode;
    // With the knob at 0.6, polyphonic and unison send spread 0.6 and then drift 0.1; monophonic
    // sends drift 0.6 and then spread 0.1. Both go through the tune field, so each is sent before
    // the next is filled in.
    const int32_t first = mode != 0 ? MsgVoiceSpread : MsgDrift;
    const int32_t second = mode != 0 ? MsgDrift : MsgVoiceSpread;
    m.tune = detune;
    send(first);
    m.tune = 0.1f;
    send(second);
    // Turning the detune knob alone does not resend the keyboard mode.
    if (withMode)
        send(MsgKeyboardMode);
}

void ParameterModel::applyVoiceCount()
{
    EngineMessage& m = message_;
    // Key repeat: on and "keyboard gate" are clocked by the mono square of the LFO.
    static constexpr int32_t kRepeatModes[3] = {1, 0, 2};
    // The middle position, 1, is off: it sends mode 0 and routes no source to the repeat clock.
    const int position = switch3(stored(ParamKeybAutoRepeat));
    m.flag = kRepeatModes[position];
    routeSource(position == 1 ? OUTPUT_NONE : OUTPUT_SQUARE_MONO_LFO, 1.0f, IN_REPEAT_KEYBOARD);
    m.voiceCount = voiceCountOf(stored(ParamNbrVoices));
    send(MsgVoiceCount);
}

void ParameterModel::applySequencerButtons()
{
    // The step button is sent in both states, its flag telling pressed from released, while reset
    // and run are sent only when on. Any button of the group passes through all three, so run goes
    // out again if it is on while another changes.
    message_.flag = b(switchOn(stored(ParamSequencerNextStep)));
    send(MsgSequencerAdvance);
    if (switchOn(stored(ParamSequencerReset)))
        send(MsgSequencerReset);
    if (switchOn(stored(ParamSequencerOnOff)))
        send(MsgSequencerRun);
}

void ParameterModel::applySequencerClock()
{
    EngineMessage& m = message_;
    const float rate = stored(ParamRateSequenceur);
    if (switchOn(stored(ParamSynchroSequenceur))) {
        setTempoSync(true, rate);
    } else {
        // Free-running uses a division of 1, set after the call because setTempoSync() leaves that
        // field alone.
        setTempoSync(false, rate);
        m.division1 = 1;
    }
    m.rate = rateCurve(rate);
    // The switch is inverted: the flag is 1 while it is off.
    m.flag = b(!switchOn(stored(ParamSelect16Sequenceur)));
    m.randomOrder = b(switchOn(stored(ParamSelectRandomSequenceur)));
    m.position = switch3(stored(ParamSkipResetSequenceur));
    m.option = b(switchOn(stored(ParamSeqStart)));
    // Uses the amount as store() left it, already moved onto a ratio if it fell within a window.
    m.amount1 = amountCurve(stored(ParamAmountFmSequenceur));
    m.amount2 = bipolarAmountCurve(stored(ParamAmountPwmSequenceur));
    m.width = sequencerWidthCurve(stored(ParamWidthSequenceur));
    send(MsgSequencerClock);
}

// Bank, sub-bank or preset selector: moves the place, recomputing the lower levels from their own
// selectors with the new counts. Loads only when asked to.
void ParameterModel::applySelector(int which)
{
    if (selector_ == nullptr)
        return;
    PresetPlace place = selector_->place();
    // The levels must be worked out from the top down, since each count depends on the level
    // above. A sub-bank selector at 0.5 gives index 4 among 8 sub-banks, but 2 after a move to a
    // bank with 3.
    if (which == 0)
        place.bank = selectorIndex(stored(ParamFichierMenu), selector_->bankCount());
    if (which <= 1)
        place.subBank = selectorIndex(stored(ParamBanqueMenu), selector_->subBankCount(place.bank));
    place.preset = selectorIndex(stored(ParamInstrumentMenu), selector_->presetCount(place.bank, place.subBank));
    // The place is set before the load is requested, so the request finds the new place.
    selector_->setPlace(place);
    if (loadRequested_) {
        // Cleared before the call, so that selector writes made during the load cannot request
        // another.
        loadRequested_ = false;
        selector_->requestPresetLoad();
    }
}

} // namespace morvox
