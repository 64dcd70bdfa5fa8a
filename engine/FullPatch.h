#pragma once
// One patch for tests and benchmarks that runs every kind of unit at once.
#include "SynthEngine.h"

namespace morvox {

// A patch that runs every kind of unit at once: three oscillators with LFO FM, the filter swept
// by the sequencer and the AR envelope, the ADSR on the amplifier, noise and ring modulation,
// delay, chorus and reverb, and a chord.
inline void fullPatch(SynthEngine& e, EngineMessage& m)
{
    PatchBay& bay = e.patchBay();
    bay.connect(OUTPUT_SAW_OSC1, IN_AUDIO1_FILTER);
    bay.connect(OUTPUT_SQUARE_OSC2, IN_AUDIO2_FILTER);
    bay.connect(OUTPUT_NOISE, IN_AUDIO3_FILTER);
    bay.connect(OUTPUT_RINGMOD, IN_AUDIO4_FILTER);
    bay.connect(OUTPUT_TRIANGLE_OSC3, IN_AUDIO1_RINGMOD);
    bay.connect(OUTPUT_SINE_OSC1, IN_AUDIO2_RINGMOD);
    bay.connect(OUTPUT_SINE_LFO, IN_FM1_OSC1);
    bay.connect(OUTPUT_A_SEQUENCER, IN_FM1_FILTER);
    bay.connect(OUTPUT_ENVELOPPE2, IN_FM2_FILTER);
    bay.connect(OUTPUT_GATE_BUS1_SEQUENCER, IN_TRIGG_ENVELOPPE_ALL);
    bay.connect(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    bay.connect(OUTPUT_ENVELOPPE1, IN_AM_LIN_VCA);
    bay.connect(OUTPUT_FILTER, IN_AUDIO1_VCA);
    bay.connect(OUTPUT_VCA, IN_AUDIO1_MIXER);

    auto send = [&](int32_t code) { e.sendMessage(m, code); };
    for (int k = 0; k < 3; ++k) {
        m.oscillator = k;
        m.rangeMode = 3;
        m.tune = 1.0f + 0.003f * static_cast<float>(k);
        m.coarse = 0.5f;
        m.width = 0.4f;
        m.sync = 0;
        send(MsgOscillatorTune);
        m.amount1 = k == 0 ? 0.05f : 0.0f;
        m.amount2 = m.amount3 = m.amount4 = m.amount5 = 0.0f;
        send(MsgOscillatorMod);
    }
    m.cutoff = 1200.0f;
    m.resonance = 2.0f;
    m.filterType = 6;
    m.notchRatio = 1.0f;
    send(MsgFilterTune);
    m.amount1 = 1.0f;
    m.amount2 = 0.5f;
    m.amount3 = 0.1f;
    m.amount4 = 0.3f;
    m.amount5 = 0.0f;
    send(MsgFilterAudioAmounts);
    m.amount1 = 0.2f;
    m.amount2 = 0.1f;
    m.amount3 = 0.0f;
    send(MsgFilterModAmounts);
    m.attack = 5.0f;
    m.decay = 80.0f;
    m.sustain = 0.6f;
    m.release = 150.0f;
    send(MsgEnvelopeAdsr);
    m.attack = 2.0f;
    m.release = 60.0f;
    send(MsgEnvelopeAr);
    m.amount1 = 1.0f;
    m.amount2 = 0.0f;
    m.amount3 = 1.0f;
    m.amount4 = 0.0f;
    m.flag = 0;
    m.option = 1;
    send(MsgAmplifier);
    m.amount1 = 0.5f;
    m.amount2 = 0.3f;
    send(MsgNoise);
    m.amount1 = 1.0f;
    m.amount2 = 0.5f;
    m.flag = 0;
    send(MsgRingModulator);
    m.rate = 5.0f;
    m.symmetry = 0.5f;
    m.delay = 0.0f;
    m.smoothing = 0.1f;
    m.amount1 = m.amount2 = 0.0f;
    m.amount3 = 0.0f;
    m.tempoSync = 0;
    send(MsgLfo);
    for (int step = 0; step < 16; ++step) {
        m.step = step;
        m.stepValue = static_cast<float>(step % 5) * 0.2f - 0.4f;
        m.flag = 1;
        send(MsgSequencerStep);
    }
    m.rate = 8.0f;
    m.amount1 = m.amount2 = 0.0f;
    m.width = 0.5f;
    m.flag = 0;
    m.randomOrder = 0;
    m.option = 0;
    m.position = 0;
    m.tempoSync = 0;
    send(MsgSequencerClock);
    send(MsgSequencerRun);
    m.amount1 = 0.8f;
    m.amount2 = 0.0f;
    m.amount3 = 0.4f;
    send(MsgMixer);
    m.flag = 1;
    m.delayTimeLeft = 120.0f;
    m.delayTimeRight = 170.0f;
    m.feedbackLeft = 0.4f;
    m.feedbackRight = 0.3f;
    m.tempoSync = 0;
    m.dryWet = 0.3f;
    send(MsgDelay);
    m.flag = 1;
    m.chorusRate = 0.5f;
    m.chorusDepth = 0.1f;
    m.chorusOffset = 0.0f;
    m.dryWet = 0.4f;
    send(MsgChorus);
    m.amount1 = 0.3f;
    m.amount2 = 0.2f;
    m.flag = 6;
    send(MsgReverb);
    for (int note : {48, 55, 60, 64}) {
        m.flag = kNoteOnFlag;
        m.note = note;
        m.velocity = 100;
        send(MsgNote);
    }
}

} // namespace morvox
