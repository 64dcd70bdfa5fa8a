/*
 * Routes jacks through two constant tables, one for inputs and one for outputs, whose row index is
 * the jack id, so a route is found by indexing and not by searching. A row names a unit and a
 * port, and the port number means something only together with that unit. For ModuleId::Engine it
 * is an EngineInputSlot in the input table and an EngineOutputKind in the output table; for the
 * other units it is a port constant of the module's class. Static assertions at the end stop the
 * build when a table's size or row order no longer fits the ids.
 */
#pragma once
// Where the patch bay's jacks lead: the module port behind each of the 77 inputs and 63 outputs.
#include <array>
#include <cstdint>

#include "JackNames.h"

#include "Amplifier.h"
#include "ElectronicSwitch.h"
#include "EnvelopeFollower.h"
#include "EnvelopeGenerator.h"
#include "Lfo.h"
#include "MultiModeFilter.h"
#include "NoiseGenerator.h"
#include "Oscillator.h"
#include "ReverbEffect.h"
#include "RingModulator.h"
#include "SampleAndHold.h"
#include "StepSequencer.h"
#include "TrackingGenerator.h"
#include "VoltageProcessor.h"

namespace morvox {
// The units a jack can lead to. Engine is the engine's own input slots and output kinds;
// VoltageProcessorAm is the AM side of the voltage processor.
enum class ModuleId : int8_t {
    // Osc1 to Osc3 are served by the same Oscillator port numbers, and the two envelopes by the
    // same EnvelopeGenerator ones, so only this id tells such units apart.
    Osc1, Osc2, Osc3, Filter, EnvelopeAdsr, EnvelopeAr, Amplifier, VoltageProcessor,
    // The AM side needs an id of its own because its jacks reuse the channel ports:
    // IN_1_VOLTAGE_PROCESSOR and IN_AM_1_VOLTAGE_PROCESSOR both carry PortChannel1. It occurs in
    // the input table only, Noise in the output table only.
    VoltageProcessorAm, Noise, Lfo, EnvelopeFollower, RingModulator, SampleAndHold,
    // Reverb occurs only as an output, since IN_AUDIO_REVERB leads to the engine's SlotReverbSend.
    // The tracking generators are four units with one input and one output jack each.
    ElectronicSwitch, Tracking1, Tracking2, Tracking3, Tracking4, Reverb, Sequencer, Engine,
};
// The engine's own input slots (one SignalBuffer pointer per voice each).
enum EngineInputSlot : int32_t {
    // The slots run from 0 without gaps, so they can index an array directly. Their order is not
    // that of the jacks: IN_LEFT_MIXER follows IN_AUDIO2_MIXER in the table, yet its slot is 5.
    SlotPanMixer = 0,
    SlotAudio1Mixer = 1,
    SlotAudio2Mixer = 2,
    SlotVibrato = 3,
    SlotRepeat = 4,
    SlotLeftMixer = 5,
    SlotRightMixer = 6,
    SlotReverbSend = 7,
    SlotPortamentoTrigger = 8,
    SlotLatch = 9,
    // One past the last slot. The value is written out, so it has to be raised by hand when a slot
    // is added.
    EngineInputSlotCount = 10,
};

// The engine's own outputs.
enum EngineOutputKind : int32_t {
    // The values have gaps, 8 to 15 and 21, and there is no count, so an array indexed by kind
    // needs room up to 22 and must allow for kinds that do not exist.
    OutKeyboardTrigger = 0,
    OutKeyboardGate = 1,
    OutKeyboardVoltage1 = 2,
    OutKeyboardVoltage4 = 3,
    OutModWheel = 4,
    OutVelocity = 5,
    OutAftertouch = 6,
    OutPitchBend = 7,
    OutExternalAudio = 16,
    // OutLeft and OutRight are separate kinds from OutMixerLeft and OutMixerRight below, and each
    // of the four has its own output jack.
    OutLeft = 17,
    OutRight = 18,
    OutMixerLeft = 19,
    OutMixerRight = 20,
    OutFootSwitch = 22,
};

// One row per jack, in the order of the ids.
struct JackRoute {
    // Repeats the row's own index, which lets inIdOrder notice a row in the wrong place.
    int32_t jack;
    // Decides whose numbering port follows, so it has to be looked at first. As a scoped enum it
    // does not convert to or from an integer, so a row with this column swapped for another does
    // not compile.
    ModuleId module;
    int32_t port;  // module port, engine input slot or engine output kind
};

// Indexed by input jack id: IN_FM1_OSC2 is row 6, after the six inputs of the first oscillator,
// and leads to PortFm1 of Osc2. IN_TRIGG_ENVELOPPE_ALL leads to the AR envelope alone, and
// IN_TRIGG_ENVELOPPE_ADSR to the ADSR one. The voltage processor has eight channel inputs but AM
// inputs for channels 1, 3, 5 and 7 only. A new row belongs at the position of its id, not beside
// related rows.
inline constexpr std::array<JackRoute, InputJackCount> kInputJacks{{
    {IN_FM1_OSC1, ModuleId::Osc1, Oscillator::PortFm1},
    {IN_FM2_OSC1, ModuleId::Osc1, Oscillator::PortFm2},
    {IN_FM3_OSC1, ModuleId::Osc1, Oscillator::PortFm3},
    {IN_FM4_OSC1, ModuleId::Osc1, Oscillator::PortFm4},
    {IN_PWM_OSC1, ModuleId::Osc1, Oscillator::PortPwm},
    {IN_SYNC_OSC1, ModuleId::Osc1, Oscillator::PortSyncIn},
    {IN_FM1_OSC2, ModuleId::Osc2, Oscillator::PortFm1},
    {IN_FM2_OSC2, ModuleId::Osc2, Oscillator::PortFm2},
    {IN_FM3_OSC2, ModuleId::Osc2, Oscillator::PortFm3},
    {IN_FM4_OSC2, ModuleId::Osc2, Oscillator::PortFm4},
    {IN_PWM_OSC2, ModuleId::Osc2, Oscillator::PortPwm},
    {IN_SYNC_OSC2, ModuleId::Osc2, Oscillator::PortSyncIn},
    {IN_FM1_OSC3, ModuleId::Osc3, Oscillator::PortFm1},
    {IN_FM2_OSC3, ModuleId::Osc3, Oscillator::PortFm2},
    {IN_FM3_OSC3, ModuleId::Osc3, Oscillator::PortFm3},
    {IN_FM4_OSC3, ModuleId::Osc3, Oscillator::PortFm4},
    {IN_PWM_OSC3, ModuleId::Osc3, Oscillator::PortPwm},
    {IN_SYNC_OSC3, ModuleId::Osc3, Oscillator::PortSyncIn},
    {IN_AUDIO1_FILTER, ModuleId::Filter, MultiModeFilter::PortAudio1},
    {IN_AUDIO2_FILTER, ModuleId::Filter, MultiModeFilter::PortAudio2},
    {IN_AUDIO3_FILTER, ModuleId::Filter, MultiModeFilter::PortAudio3},
    {IN_AUDIO4_FILTER, ModuleId::Filter, MultiModeFilter::PortAudio4},
    {IN_AUDIO5_FILTER, ModuleId::Filter, MultiModeFilter::PortAudio5},
    {IN_FM1_FILTER, ModuleId::Filter, MultiModeFilter::PortFm1},
    {IN_FM2_FILTER, ModuleId::Filter, MultiModeFilter::PortFm2},
    {IN_FM3_FILTER, ModuleId::Filter, MultiModeFilter::PortFm3},
    {IN_TRIGG_ENVELOPPE_ADSR, ModuleId::EnvelopeAdsr, EnvelopeGenerator::PortGate},
    {IN_TRIGG_ENVELOPPE_ALL, ModuleId::EnvelopeAr, EnvelopeGenerator::PortGate},
    {IN_AUDIO1_VCA, ModuleId::Amplifier, Amplifier::PortAudio1},
    {IN_AUDIO2_VCA, ModuleId::Amplifier, Amplifier::PortAudio2},
    {IN_AM_LIN_VCA, ModuleId::Amplifier, Amplifier::PortAmLinear},
    {IN_AM_EXP_VCA, ModuleId::Amplifier, Amplifier::PortAmExponential},
    {IN_PAN_MIXER, ModuleId::Engine, SlotPanMixer},
    {IN_AUDIO1_MIXER, ModuleId::Engine, SlotAudio1Mixer},
    {IN_AUDIO2_MIXER, ModuleId::Engine, SlotAudio2Mixer},
    {IN_LEFT_MIXER, ModuleId::Engine, SlotLeftMixer},
    {IN_RIGHT_MIXER, ModuleId::Engine, SlotRightMixer},
    {IN_EXTERNE_VIBRATO, ModuleId::Engine, SlotVibrato},
    {IN_AUDIO_REVERB, ModuleId::Engine, SlotReverbSend},
    {IN_AUDIO_ENV_FOLLOW, ModuleId::EnvelopeFollower, EnvelopeFollower::PortAudio},
    {IN_AUDIO1_RINGMOD, ModuleId::RingModulator, RingModulator::PortCarrier},
    {IN_AUDIO2_RINGMOD, ModuleId::RingModulator, RingModulator::PortModulator},
    {IN_AUDIO_SAMPLE_HOLD, ModuleId::SampleAndHold, SampleAndHold::PortAudio},
    {IN_CLOCK_SAMPLE_HOLD, ModuleId::SampleAndHold, SampleAndHold::PortClockIn},
    {IN_A_ELECT_SWITCH, ModuleId::ElectronicSwitch, ElectronicSwitch::PortA},
    {IN_B_ELECT_SWITCH, ModuleId::ElectronicSwitch, ElectronicSwitch::PortB},
    {IN_CLK_ELECT_SWITCH, ModuleId::ElectronicSwitch, ElectronicSwitch::PortControl},
    {IN_1_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel1},
    {IN_2_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel2},
    {IN_3_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel3},
    {IN_4_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel4},
    {IN_5_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel5},
    {IN_6_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel6},
    {IN_7_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel7},
    {IN_8_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel8},
    {IN_1_TRACKING, ModuleId::Tracking1, TrackingGenerator::PortInput},
    {IN_2_TRACKING, ModuleId::Tracking2, TrackingGenerator::PortInput},
    {IN_3_TRACKING, ModuleId::Tracking3, TrackingGenerator::PortInput},
    {IN_4_TRACKING, ModuleId::Tracking4, TrackingGenerator::PortInput},
    {IN_KEYBOARD_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortKeyboard},
    {IN_CLOCK_FM_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortClockFm},
    {IN_CLOCK_PWM_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortClockPwm},
    {IN_A_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortInputA},
    {IN_B_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortInputB},
    {IN_TRIGG_ON_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortOnTrigger},
    {IN_TRIGG_OFF_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortOffTrigger},
    {IN_TRIGG_ON_OFF_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortOnOffTrigger},
    {IN_TRIGG_STEP_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortStepTrigger},
    {IN_TRIGG_RESET_SEQUENCEUR, ModuleId::Sequencer, StepSequencer::PortResetTrigger},
    {IN_REPEAT_KEYBOARD, ModuleId::Engine, SlotRepeat},
    {IN_AM_LFO, ModuleId::Lfo, Lfo::PortAm},
    {IN_AM_1_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessorAm, VoltageProcessor::PortChannel1},
    {IN_AM_3_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessorAm, VoltageProcessor::PortChannel3},
    {IN_AM_5_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessorAm, VoltageProcessor::PortChannel5},
    {IN_AM_7_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessorAm, VoltageProcessor::PortChannel7},
    {IN_TRIGG_PORTAMENTO, ModuleId::Engine, SlotPortamentoTrigger},
    {IN_LATCH_KEYBOARD, ModuleId::Engine, SlotLatch},
}};

// Indexed by output jack id: OUTPUT_ENVELOPPE1 is row 16, the ADSR envelope, and OUTPUT_ENVELOPPE2
// row 17, the AR one. A paired voltage processor output goes by its lower channel, so
// OUTPUT_3_4_VOLTAGE_PROCESSOR is PortChannel3, and channel 8 has no jack of its own. OUTPUT_RIGHT
// stands before OUTPUT_LEFT although the mixer pair is the other way round; the ids fix this
// order, so the rows cannot be tidied.
inline constexpr std::array<JackRoute, OutputJackCount> kOutputJacks{{
    {OUTPUT_SINE_OSC1, ModuleId::Osc1, Oscillator::PortSine},
    {OUTPUT_SAW_OSC1, ModuleId::Osc1, Oscillator::PortSaw},
    {OUTPUT_TRIANGLE_OSC1, ModuleId::Osc1, Oscillator::PortTriangle},
    {OUTPUT_SQUARE_OSC1, ModuleId::Osc1, Oscillator::PortSquare},
    {OUTPUT_SYNC_OSC1, ModuleId::Osc1, Oscillator::PortSync},
    {OUTPUT_SINE_OSC2, ModuleId::Osc2, Oscillator::PortSine},
    {OUTPUT_SAW_OSC2, ModuleId::Osc2, Oscillator::PortSaw},
    {OUTPUT_TRIANGLE_OSC2, ModuleId::Osc2, Oscillator::PortTriangle},
    {OUTPUT_SQUARE_OSC2, ModuleId::Osc2, Oscillator::PortSquare},
    {OUTPUT_SYNC_OSC2, ModuleId::Osc2, Oscillator::PortSync},
    {OUTPUT_SINE_OSC3, ModuleId::Osc3, Oscillator::PortSine},
    {OUTPUT_SAW_OSC3, ModuleId::Osc3, Oscillator::PortSaw},
    {OUTPUT_TRIANGLE_OSC3, ModuleId::Osc3, Oscillator::PortTriangle},
    {OUTPUT_SQUARE_OSC3, ModuleId::Osc3, Oscillator::PortSquare},
    {OUTPUT_SYNC_OSC3, ModuleId::Osc3, Oscillator::PortSync},
    {OUTPUT_FILTER, ModuleId::Filter, MultiModeFilter::PortOut},
    {OUTPUT_ENVELOPPE1, ModuleId::EnvelopeAdsr, EnvelopeGenerator::PortOut},
    {OUTPUT_ENVELOPPE2, ModuleId::EnvelopeAr, EnvelopeGenerator::PortOut},
    {OUTPUT_VCA, ModuleId::Amplifier, Amplifier::PortOut},
    {OUTPUT_MIXER_LEFT, ModuleId::Engine, OutMixerLeft},
    {OUTPUT_MIXER_RIGHT, ModuleId::Engine, OutMixerRight},
    {OUTPUT_RIGHT, ModuleId::Engine, OutRight},
    {OUTPUT_LEFT, ModuleId::Engine, OutLeft},
    {OUTPUT_REVERB, ModuleId::Reverb, ReverbEffect::PortRight},
    {OUTPUT_EXTERNAL_AUDIO, ModuleId::Engine, OutExternalAudio},
    {OUTPUT_ENV_FOLLOW, ModuleId::EnvelopeFollower, EnvelopeFollower::PortOut},
    {OUTPUT_RINGMOD, ModuleId::RingModulator, RingModulator::PortOut},
    {OUTPUT_NOISE, ModuleId::Noise, NoiseGenerator::PortOut},
    {OUTPUT_CLOCK_SAMPLE_HOLD, ModuleId::SampleAndHold, SampleAndHold::PortClock},
    {OUTPUT_SAMPLE_HOLD, ModuleId::SampleAndHold, SampleAndHold::PortValue},
    {OUTPUT_ELECT_SWITCH, ModuleId::ElectronicSwitch, ElectronicSwitch::PortOut},
    {OUTPUT_1_2_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel1},
    {OUTPUT_3_4_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel3},
    {OUTPUT_5_6_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel5},
    {OUTPUT_7_VOLTAGE_PROCESSOR, ModuleId::VoltageProcessor, VoltageProcessor::PortChannel7},
    {OUTPUT_1_TRACKING, ModuleId::Tracking1, TrackingGenerator::PortOut},
    {OUTPUT_2_TRACKING, ModuleId::Tracking2, TrackingGenerator::PortOut},
    {OUTPUT_3_TRACKING, ModuleId::Tracking3, TrackingGenerator::PortOut},
    {OUTPUT_4_TRACKING, ModuleId::Tracking4, TrackingGenerator::PortOut},
    {OUTPUT_SINE_LFO, ModuleId::Lfo, Lfo::PortSine},
    {OUTPUT_SAW_LFO, ModuleId::Lfo, Lfo::PortSaw},
    {OUTPUT_SQUARE_LFO, ModuleId::Lfo, Lfo::PortSquare},
    {OUTPUT_SQUARE_MONO_LFO, ModuleId::Lfo, Lfo::PortSharedSquare},
    {OUTPUT_TRIANGLE_LFO, ModuleId::Lfo, Lfo::PortTriangle},
    {OUTPUT_GATE_BUS1_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortGateBus1},
    {OUTPUT_GATE_BUS2_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortGateBus2},
    {OUTPUT_GATE_BUS3_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortGateBus3},
    {OUTPUT_CLOCK_GATE_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortClockGate},
    {OUTPUT_CLOCK_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortClock},
    {OUTPUT_POSITION1_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortPosition1},
    {OUTPUT_QUANTIZED_A_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortQuantizedA},
    {OUTPUT_QUANTIZED_B_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortQuantizedB},
    {OUTPUT_A_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortOutputA},
    {OUTPUT_B_SEQUENCER, ModuleId::Sequencer, StepSequencer::PortOutputB},
    {OUTPUT_KEYBOARD_VOLTAGE1, ModuleId::Engine, OutKeyboardVoltage1},
    {OUTPUT_KEYBOARD_VOLTAGE4, ModuleId::Engine, OutKeyboardVoltage4},
    {OUTPUT_KEYBOARD_TRIGG, ModuleId::Engine, OutKeyboardTrigger},
    {OUTPUT_KEYBOARD_GATE, ModuleId::Engine, OutKeyboardGate},
    {OUTPUT_VELOCITE, ModuleId::Engine, OutVelocity},
    {OUTPUT_AFTERTOUCH, ModuleId::Engine, OutAftertouch},
    {OUTPUT_MOLETTE, ModuleId::Engine, OutModWheel},
    {OUTPUT_PITCHBEND, ModuleId::Engine, OutPitchBend},
    {OUTPUT_FOOT_SWITCH, ModuleId::Engine, OutFootSwitch},
}};

namespace jack_route_checks {
// Being constexpr, it runs inside the static assertions below and costs nothing at run time. N is
// deduced, so one template serves both table sizes.
template <size_t N>
constexpr bool inIdOrder(const std::array<JackRoute, N>& routes)
{
    // Swapped, repeated and missing rows all fail here. With rows 3 and 4 swapped, row 3 holds
    // jack 4 and the result is false. A row left out at the end is filled with zeros by the array,
    // so its jack 0 does not match its index.
    for (size_t i = 0; i < N; ++i)
        if (routes[i].jack != static_cast<int32_t>(i))
            return false;
    // Only the order is proven. A row with the right id but the wrong module or port passes.
    return true;
}
// The array sizes come from the jack counts, so a new id changes a size and stops the build here
// until the number is updated too.
static_assert(kInputJacks.size() == 77 && kOutputJacks.size() == 63);
// Indexing a table by jack id relies on this.
static_assert(inIdOrder(kInputJacks) && inIdOrder(kOutputJacks));
} // namespace jack_route_checks

} // namespace morvox
