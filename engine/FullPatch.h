#pragma once
// The engine rigs that tests and benchmarks share: an engine ready to play, the voice path of
// the first playable patch, and one patch that runs every kind of unit at once.
#include <algorithm>
#include <array>
#include <cmath>

#include "SynthEngine.h"

namespace morvox {

// An engine started at a rate, the message that programs it and one block of host output.
struct EngineRig {
    SynthEngine engine;
    EngineMessage m;
    std::array<float, kBlockLength> left{}, right{};

    // False when the engine could not start.
    bool start(float rate = 44100.0f)
    {
        m.channelCount = 2;
        if (engine.init(m) != 0)
            return false;
        m.sampleRate = rate;
        send(MsgSampleRate);
        return true;
    }
    void send(int32_t code) { engine.sendMessage(m, code); }
    void voices(int count)
    {
        m.voiceCount = count;
        m.flag = 0;
        send(MsgVoiceCount);
    }
    void keyboardMode(int mode)
    {
        m.keyboardMode = mode;
        send(MsgKeyboardMode);
    }
    // A note on or off; note -1 releases every note.
    void key(int note, bool on, int velocity = 100)
    {
        m.flag = on ? kNoteOnFlag : 0;
        m.note = note;
        m.velocity = velocity;
        send(MsgNote);
    }
    void render(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            int count = kBlockLength;
            int more = 0;
            engine.render(left.data(), right.data(), count, more);
        }
    }
    // Renders n blocks; the peak of the left output over them.
    float renderPeak(int blocks)
    {
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i) {
            render(1);
            for (float x : left)
                peak = std::max(peak, std::fabs(x));
        }
        return peak;
    }
};

// The voice path: keyboard gate -> ADSR -> one of the amplifier's AM inputs, a source -> the
// amplifier's first audio input -> a mixer input.
struct VoicePath {
    int32_t source = OUTPUT_NOISE;
    int32_t am = IN_AM_LIN_VCA;  // or IN_AM_EXP_VCA
    int32_t output = IN_LEFT_MIXER;
    float attack = 1.0f, decay = 10.0f, sustain = 0.5f, release = 20.0f;
};

inline void voicePatch(SynthEngine& e, EngineMessage& m, const VoicePath& path)
{
    PatchBay& bay = e.patchBay();
    bay.connect(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    bay.connect(OUTPUT_ENVELOPPE1, path.am);
    bay.connect(path.source, IN_AUDIO1_VCA);
    bay.connect(OUTPUT_VCA, path.output);
    AmplifierMessage amp(m);
    amp.audio1 = 1.0f;
    amp.audio2 = 0.0f;
    amp.linearAm = path.am == IN_AM_LIN_VCA ? 1.0f : 0.0f;
    amp.exponentialAm = path.am == IN_AM_LIN_VCA ? 0.0f : 1.0f;
    amp.linearResponse = 0;
    amp.exponentialResponse = 1;
    e.sendMessage(m, MsgAmplifier);
    m.attack = path.attack;
    m.decay = path.decay;
    m.sustain = path.sustain;
    m.release = path.release;
    e.sendMessage(m, MsgEnvelopeAdsr);
}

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
        OscillatorModMessage mod(m);
        mod.fm1 = k == 0 ? 0.05f : 0.0f;
        mod.fm2 = mod.fm3 = mod.fm4 = mod.pwm = 0.0f;
        send(MsgOscillatorMod);
    }
    m.cutoff = 1200.0f;
    m.resonance = 2.0f;
    m.filterType = 6;
    m.notchRatio = 1.0f;
    send(MsgFilterTune);
    FilterAudioAmountsMessage audio(m);
    audio.audio1 = 1.0f;
    audio.audio2 = 0.5f;
    audio.audio3 = 0.1f;
    audio.audio4 = 0.3f;
    audio.audio5 = 0.0f;
    send(MsgFilterAudioAmounts);
    FilterModAmountsMessage filterMod(m);
    filterMod.fm1 = 0.2f;
    filterMod.fm2 = 0.1f;
    filterMod.fm3 = 0.0f;
    send(MsgFilterModAmounts);
    m.attack = 5.0f;
    m.decay = 80.0f;
    m.sustain = 0.6f;
    m.release = 150.0f;
    send(MsgEnvelopeAdsr);
    m.attack = 2.0f;
    m.release = 60.0f;
    send(MsgEnvelopeAr);
    AmplifierMessage amp(m);
    amp.audio1 = 1.0f;
    amp.audio2 = 0.0f;
    amp.linearAm = 1.0f;
    amp.exponentialAm = 0.0f;
    amp.linearResponse = 0;
    amp.exponentialResponse = 1;
    send(MsgAmplifier);
    NoiseMessage noise(m);
    noise.colour = 0.5f;
    noise.level = 0.3f;
    send(MsgNoise);
    RingModulatorMessage ring(m);
    ring.audio1 = 1.0f;
    ring.audio2 = 0.5f;
    ring.oversampling = 0;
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
    SequencerClockMessage clock(m);
    clock.clockFm = clock.pwm = 0.0f;
    m.width = 0.5f;
    clock.sixteenSteps = 0;
    m.randomOrder = 0;
    clock.onOffMode = 0;
    clock.skipMode = 0;
    m.tempoSync = 0;
    send(MsgSequencerClock);
    send(MsgSequencerRun);
    MixerMessage mixer(m);
    mixer.audio1 = 0.8f;
    mixer.audio2 = 0.0f;
    mixer.pan = 0.4f;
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
    ReverbMessage reverb(m);
    reverb.left = 0.3f;
    reverb.right = 0.2f;
    reverb.program = 6;
    send(MsgReverb);
    for (int note : {48, 55, 60, 64}) {
        m.flag = kNoteOnFlag;
        m.note = note;
        m.velocity = 100;
        send(MsgNote);
    }
}

// All 32 voices, each playing one note of a chord from 36 up.
inline void chordOnAllVoices(SynthEngine& e, EngineMessage& m)
{
    m.voiceCount = kMaxVoices;
    m.flag = 0;
    e.sendMessage(m, MsgVoiceCount);
    for (int note = 36; note < 36 + kMaxVoices; ++note) {
        m.flag = kNoteOnFlag;
        m.note = note;
        m.velocity = 64 + note % 60;
        e.sendMessage(m, MsgNote);
    }
}

// The full patch with the chord on every voice.
inline void fullPatchOnEveryVoice(SynthEngine& e, EngineMessage& m)
{
    fullPatch(e, m);
    chordOnAllVoices(e, m);
}

} // namespace morvox
