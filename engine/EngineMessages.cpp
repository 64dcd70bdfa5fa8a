// The engine side of the message set: each code copies its own fields into the engine's state
// or into one module's parameter block and hands that block to the module.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "SynthEngine.h"

namespace morvox {
namespace {

// The coarse-ratio index of a stored coarse value; outside input never indexes past the table.
int coarseIndex(float coarse)
{
    // Converting NaN or an infinity to int is undefined, so such values are sorted out first and
    // give index 0.
    if (!std::isfinite(coarse))
        return 0;
    // Clamped while still a float, so that a huge value cannot overflow the conversion. The
    // product is truncated: 0.5 gives 24, 0.99 gives 47, and only 1.0 reaches 48, so the ratio
    // table needs 49 entries.
    return std::clamp(static_cast<int>(std::clamp(coarse, 0.0f, 1.0f) * 48.0f), 0, 48);
}

// A level, amount or controller position the engine multiplies signals by, kept inside the
// range its control can give; NaN becomes `nan`. A value from outside that range would scale
// the output past any sane bound, and NaN would silence the output for good.
float bounded(float x, float lo, float hi, float nan)
{
    // NaN needs its own test because std::clamp compares, every comparison with NaN is false, and
    // NaN would pass straight through. Infinities need none: they clamp to `lo` or `hi`.
    return std::isnan(x) ? nan : std::clamp(x, lo, hi);
}

// As a gain this is 10^(20 * 0.05) = 10.
constexpr float kMaxMasterDb = 20.0f;

} // namespace

// Queues one key event. The sign of `note` tells the kind: positive is a note-on, negative a
// note-off for that note, and -1 a note-off for every note.
void SynthEngine::pushKeyEvent(int32_t note, int32_t velocity)
{
    KeyEventRing& ring = keyRing_;
    // One slot always stays free, because equal indices have to mean an empty ring. It therefore
    // holds at most kSize - 1 events.
    const int32_t next = (ring.writeIndex + 1) % KeyEventRing::kSize;
    if (next == ring.readIndex)
        ring.readIndex = (ring.readIndex + 1) % KeyEventRing::kSize;  // full: the oldest gives way
    ring.notes[static_cast<size_t>(ring.writeIndex)] = note;
    ring.velocities[static_cast<size_t>(ring.writeIndex)] = velocity;
    // Moved on only after both arrays are filled, so the index never covers a half-written event.
    ring.writeIndex = next;
}

// The parameter block goes along unchanged; the code alone carries the request.
void SynthEngine::stopSequencer() { sequencer_.setParams(sequencerParams_, StepSequencer::CodeStop); }

// Sets how many voices play and passes the number to the modules. This is the count in force,
// which in mono mode differs from voiceCountSetting_, the one the user chose.
void SynthEngine::setPolyphony(int count)
{
    // At least one voice always remains, and the upper limit keeps loops over activeVoices_ inside
    // the per-voice arrays.
    activeVoices_ = std::clamp(count, 1, kMaxVoices);
    statesTold_ = false;  // the modules have dropped the voices above the count
    // A negative voiceCountCode marks a module that takes no voice count. The others each have
    // their own code for it, so the slot supplies both the code and the parameter block.
    for (const ModuleSlot& s : modules_) {
        if (s.voiceCountCode < 0)
            continue;
        s.params->voiceCount = activeVoices_;
        s.module->setParams(*s.params, s.voiceCountCode);
    }
}

// Looks the handler up by code and calls it. The message is passed by reference and a handler may
// write to it: MsgOscillatorTune puts the corrected width back. The result is 0 even for an
// ignored code.
int SynthEngine::sendMessage(EngineMessage& m, int32_t code)
{
    // Each code's handler, by the family of modules it sets; a number that is no code is ignored.
    using Handler = void (SynthEngine::*)(EngineMessage&, int32_t);
    // Built at compile time, so dispatch costs one lookup. Entries no route call fills stay null,
    // which is how gaps in the numbering, such as 8 or 10 to 15, are recognised. A new code needs
    // an entry here as well as a case in its handler; with only one of the two it does nothing.
    static constexpr auto kHandlers = [] {
        std::array<Handler, kMessageCodeLimit> table{};
        const auto route = [&table](Handler h, std::initializer_list<int32_t> codes) {
            for (const int32_t c : codes)
                table[static_cast<size_t>(c)] = h;
        };
        route(&SynthEngine::noteMessage, {MsgNote, MsgPortamento, MsgBendRange, MsgPitchBend, MsgModWheel,
                                          MsgAftertouch, MsgHold, MsgGateAllOn, MsgGateAllOff,
                                          MsgPortamentoDefault, MsgA440});
        route(&SynthEngine::voicingMessage, {MsgKeyboardMode, MsgVoiceCount, MsgVoiceSpread, MsgSampleRate});
        route(&SynthEngine::sourceMessage, {MsgEnvelopeAdsr, MsgEnvelopeAr, MsgOscillatorTune, MsgOscillatorMod,
                                            MsgNoise, MsgDrift});
        route(&SynthEngine::filterMessage, {MsgFilterTune, MsgFilterAudioAmounts, MsgFilterModAmounts, MsgAmplifier,
                                            MsgRingModulator});
        route(&SynthEngine::modulatorMessage, {MsgProcessorGain, MsgProcessorAmDepth, MsgProcessorLink,
                                               MsgProcessorLag, MsgLfo, MsgEnvelopeFollower, MsgSampleAndHold,
                                               MsgTracking});
        route(&SynthEngine::sequencerMessage, {MsgSequencerStep, MsgSequencerClock, MsgSequencerAdvance,
                                               MsgSequencerReset, MsgSequencerRun, MsgSequencerBusSwitch});
        route(&SynthEngine::effectMessage, {MsgDelay, MsgChorus, MsgReverb});
        route(&SynthEngine::outputMessage, {MsgMaster, MsgMixer, MsgVibratoDepth, MsgExternalInputGain});
        return table;
    }();
    // The range test has to come before the lookup, since the code may be any 32-bit number.
    if (code >= 0 && code < kMessageCodeLimit)
        if (const Handler h = kHandlers[static_cast<size_t>(code)])
            (this->*h)(m, code);
    return 0;
}

// Notes, the performance controllers and the voices' gates.
void SynthEngine::noteMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgNote:
        // Note-ons are held to 21 to 127, so they are always positive in the ring and cannot be
        // mistaken for a note-off.
        if (m.flag == kNoteOnFlag) {
            pushKeyEvent(std::clamp(m.note, 21, 127), std::clamp(m.velocity, 0, 126));
        } else if (m.note == -1) {
            // Tested on the raw note, before any clamping. A note-off for 60 is queued as -60, and
            // one for note 1 as -21, the same key its note-on was clamped to.
            pushKeyEvent(-1, m.velocity);
        } else {
            // Clamped before negating, so that only an explicit -1 means "every note".
            pushKeyEvent(-std::clamp(m.note, 21, 127), m.velocity);
        }
        break;
    case MsgPortamento:
        legato_ = m.legato;
        portamentoOn_ = m.portamentoOn;
        // Longer times give slower rates: a time of 1 gives 12.7, a time of 10 gives 1.27. Zero is
        // handled apart to avoid dividing by it.
        portamentoRate_ = m.portamentoTime == 0.0f ? 1.0f : 127.0f / (m.portamentoTime * 10.0f);
        // Catches what the zero test lets through: a NaN or negative time, an infinite one whose
        // rate would be 0, and one so small that the division overflows.
        if (!std::isfinite(portamentoRate_) || portamentoRate_ <= 0.0f)
            portamentoRate_ = 1.0f;
        break;
    case MsgBendRange: {
        const float r = std::isfinite(m.bendRange) ? std::clamp(m.bendRange, 0.0f, 1.0f) : 0.0f;
        // Truncated to a whole number from 1 to 48: 0 gives 1, 0.5 gives 24 (from 24.5) and 1
        // gives 48. The range therefore never becomes zero.
        bendRange_ = static_cast<float>(static_cast<int>(r * 47.0f + 1.0f));
        break;
    }
    case MsgPitchBend:
        // The range is not applied here; bendRange_ is kept apart, so the two messages may come in
        // either order.
        bendTarget_ = bounded(m.pitchBend, -1.0f, 1.0f, 0.0f);
        break;
    case MsgModWheel:
        modWheelTarget_ = bounded(m.modWheel, 0.0f, 1.0f, 0.0f);
        break;
    case MsgAftertouch: {
        const float pressure = bounded(m.pressure, 0.0f, 1.0f, 0.0f);
        // A negative note addresses every sounding voice, any other note just the voices playing
        // it. Voices that are not sounding keep their old target.
        for (int v = 0; v < activeVoices_; ++v) {
            const size_t vi = static_cast<size_t>(v);
            if (voices_[vi].state == VoiceSounding && (m.note < 0 || voices_[vi].note == m.note))
                voices_[vi].aftertouchTarget = pressure;
        }
        break;
    }
    case MsgA440:
        a440On_ = m.flag;
        break;
    case MsgHold:
        hold_ = m.flag;
        break;
    case MsgGateAllOn:
    // Both codes share the loop and differ only in the value written. Voices at or above
    // activeVoices_ are left alone.
    case MsgGateAllOff:
        for (int v = 0; v < activeVoices_; ++v)
            voices_[static_cast<size_t>(v)].keyDown = code == MsgGateAllOn ? 1 : 0;
        break;
    case MsgPortamentoDefault:
        portamentoDefault_ = m.flag;
        break;
    }
}

// How many voices play and how they are assigned.
void SynthEngine::voicingMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgKeyboardMode:
        // The sequencer is stopped and the voices are released before the count changes. Going to
        // mono shrinks the range that loops over activeVoices_ cover, so a voice above it has to
        // be let go while it is still inside. This happens for an unknown mode too.
        stopSequencer();
        releaseAllVoices();
        stopSequencer();
        // Mono, unison, poly; any other mode changes nothing more.
        if (m.keyboardMode >= 0 && m.keyboardMode <= 2) {
            // Indexed by keyboardMode, which the test above keeps within 0 to 2.
            static constexpr struct {
                bool allVoices;
                int32_t poly, unison;
                AssignmentMode assignment;
            } kModes[3] = {{false, 0, 0, AssignmentMode::LowNote},
                           {true, 0, 1, AssignmentMode::LowNote},
                           {true, 1, 0, AssignmentMode::RoundRobin}};
            const auto& mode = kModes[m.keyboardMode];
            // Mono plays one voice but leaves voiceCountSetting_ untouched. With a setting of 8,
            // switching to mono gives 1 voice, and switching back to poly or unison gives 8 again.
            setPolyphony(mode.allVoices ? voiceCountSetting_ : 1);
            poly_ = mode.poly;
            unison_ = mode.unison;
            assignmentMode_ = mode.assignment;
        }
        break;
    case MsgSampleRate:
        setSampleRate(m.sampleRate);
        break;
    case MsgVoiceCount:
        stopSequencer();
        releaseAllVoices();
        stopSequencer();
        // Stored in every mode. In mono it is merely remembered, and takes effect when
        // MsgKeyboardMode next selects unison or poly.
        voiceCountSetting_ = std::clamp(m.voiceCount, 1, kMaxVoices);
        if (poly_ || unison_)
            setPolyphony(voiceCountSetting_);
        // The repeat mode travels in `flag` of the same message, so a sender that just wants
        // another voice count still has to fill it in.
        keyRepeatMode_ = static_cast<KeyRepeat>(m.flag);
        break;
    case MsgVoiceSpread: {
        const float g = m.tune;
        // Covers all kMaxVoices voices rather than the active ones, so voices added by a later
        // setPolyphony already have their detune.
        for (int v = 0; v < kMaxVoices; ++v) {
            // One step of the logistic map, a cheap source of irregular numbers. chaosX_ is engine
            // state that runs on from voice to voice and from one message to the next, so sending
            // the same spread again does not restart the sequence.
            chaosX_ = chaosR_ * 4.0 * chaosX_ * (1.0 - chaosX_);
            // Grows evenly with the voice number. For g = 1, voice 0 gets 1.0, voice 16 gets 1.11
            // and voice 31 about 1.213. For g = 0 just the small irregular part added below
            // remains.
            const float spread = 1.0f + static_cast<float>(v) * 0.03125f * g * 0.22f;
            voices_[static_cast<size_t>(v)].detune = static_cast<float>(spread + 0.0001 * chaosX_);
        }
        break;
    }
    }
}

// The envelopes, oscillators and noise.
void SynthEngine::sourceMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgEnvelopeAdsr:
        envParams_.attack = m.attack;
        envParams_.decay = m.decay;
        envParams_.release = m.release;
        envParams_.sustain = m.sustain;
        adsr_.setParams(envParams_, EnvelopeGenerator::CodeParameters);
        break;
    case MsgEnvelopeAr:
        // Both envelopes are set through the same envParams_ block, so the fields this message
        // lacks must be written too. Otherwise the decay and sustain of the last MsgEnvelopeAdsr
        // would go along. Sustain 1 with decay 0 leaves no drop after the attack.
        envParams_.attack = m.attack;
        envParams_.decay = 0.0f;
        envParams_.release = m.release;
        envParams_.sustain = 1.0f;
        ar_.setParams(envParams_, EnvelopeGenerator::CodeParameters);
        break;
    case MsgOscillatorTune: {
        // An index outside 0 to 2 sets the nearest oscillator, which keeps all the per-oscillator
        // arrays below within bounds.
        const size_t k = static_cast<size_t>(std::clamp(m.oscillator, 0, 2));
        // The corrected value is written back into the caller's record, so the sender sees it and
        // a later message that reads `width` starts from it.
        m.width = std::isfinite(m.width) ? std::clamp(m.width, 0.0f, 0.99f) : 0.0f;
        oscWidth_[k] = m.width;
        if (m.rangeMode == 0) {
            keyboardOff_[k] = 1;
            // With the keyboard off, `coarse` is taken as the frequency itself, not as a position
            // in the ratio table. The comparison is written so that NaN fails it and gets the
            // lower limit as well.
            oscFrequency_[k] = m.coarse >= 0.0001f ? m.coarse : 0.0001f;
        } else if (m.rangeMode >= 1 && m.rangeMode <= 5) {
            // Range modes 1 to 5 step by octaves, with mode 3 as the neutral one. In mode 4 with
            // tune 1 and coarse 0.5 the frequency is baseFrequency_ * 2 * coarseRatios_[24]. A
            // mode outside 0 to 5 keeps the previous frequency and keyboard setting, while width
            // and sync still change.
            static constexpr float kRangeFactor[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
            keyboardOff_[k] = 0;
            oscFrequency_[k] = baseFrequency_ * m.tune * kRangeFactor[m.rangeMode - 1] *
                               coarseRatios_[static_cast<size_t>(coarseIndex(m.coarse))];
        }
        oscSync_[k] = m.sync;
        // The oscillators share one parameter block, so this oscillator's own setting has to be
        // loaded before the call. The block may still hold that of whichever oscillator was set
        // last.
        oscParams_.keyboardOff = keyboardOff_[k];
        oscillators_[k].setParams(oscParams_, Oscillator::CodeLowRange);
        break;
    }
    case MsgOscillatorMod: {
        const size_t k = static_cast<size_t>(std::clamp(m.oscillator, 0, 2));
        const OscillatorModMessage mod(m);
        oscParams_.fmAmount[0] = mod.fm1;
        oscParams_.fmAmount[1] = mod.fm2;
        oscParams_.fmAmount[2] = mod.fm3;
        oscParams_.fmAmount[3] = mod.fm4;
        // FM and pulse-width amounts have separate codes in the oscillator, hence two calls for
        // one message.
        oscillators_[k].setParams(oscParams_, Oscillator::CodeFmAmounts);
        oscParams_.pwmAmount = mod.pwm;
        oscillators_[k].setParams(oscParams_, Oscillator::CodePwmAmount);
        break;
    }
    case MsgNoise:
        noiseParams_.colour = NoiseMessage(m).colour;
        noiseParams_.level = NoiseMessage(m).level;
        noise_.setParams(noiseParams_, NoiseGenerator::CodeParameters);
        break;
    case MsgDrift:
        oscParams_.driftRate = 2e-06f;
        // Oscillators and filter get the same rate and amount from the one `tune` field: 0.1 gives
        // an amount of 1. Their blocks are separate, so both have to be filled.
        oscParams_.driftAmount = 10.0f * m.tune;
        for (auto& o : oscillators_)
            o.setParams(oscParams_, Oscillator::CodeDrift);
        filterParams_.driftRate = 2e-06f;
        filterParams_.driftAmount = 10.0f * m.tune;
        filter_.setParams(filterParams_, MultiModeFilter::CodeDrift);
        break;
    }
}

// The filter, the amplifier and the ring modulator.
void SynthEngine::filterMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgFilterTune:
        // The tuning values are kept in the engine and no setParams call is made, unlike the
        // amounts in the cases below, which go straight to the filter module.
        filterCutoff_ = m.cutoff;
        filterAux_ = m.filterAux;
        filterResonance_ = m.resonance;
        filterType_ = m.filterType;
        filterNotchRatio_ = m.notchRatio;
        break;
    case MsgFilterAudioAmounts: {
        // The view holds references into `m`, not copies, so it must not outlive the message.
        const FilterAudioAmountsMessage audio(m);
        filterParams_.audioAmount[0] = audio.audio1;
        filterParams_.audioAmount[1] = audio.audio2;
        filterParams_.audioAmount[2] = audio.audio3;
        filterParams_.audioAmount[3] = audio.audio4;
        filterParams_.audioAmount[4] = audio.audio5;
        filter_.setParams(filterParams_, MultiModeFilter::CodeAudioAmounts);
        break;
    }
    case MsgFilterModAmounts: {
        const FilterModAmountsMessage mod(m);
        filterParams_.fmAmount[0] = mod.fm1;
        filterParams_.fmAmount[1] = mod.fm2;
        filterParams_.fmAmount[2] = mod.fm3;
        filter_.setParams(filterParams_, MultiModeFilter::CodeFmAmounts);
        break;
    }
    case MsgAmplifier: {
        const AmplifierMessage amp(m);
        ampParams_.audio1Amount = amp.audio1;
        ampParams_.audio2Amount = amp.audio2;
        ampParams_.linearAmAmount = amp.linearAm;
        ampParams_.expAmAmount = amp.exponentialAm;
        // The two response switches come from the generic `flag` and `option` fields, which other
        // codes use for other things, so a sender has to set them for every amplifier message.
        ampParams_.linearResponse = amp.linearResponse;
        ampParams_.expResponse = amp.exponentialResponse;
        amplifier_.setParams(ampParams_, Amplifier::CodeParameters);
        break;
    }
    case MsgRingModulator:
        ringParams_.amount1 = RingModulatorMessage(m).audio1;
        ringParams_.amount2 = RingModulatorMessage(m).audio2;
        // Comes from `flag`, which is a full integer here and is passed on as it is, not reduced
        // to on or off.
        ringParams_.oversampling = RingModulatorMessage(m).oversampling;
        ring_.setParams(ringParams_, RingModulator::CodeParams);
        break;
    }
}

// The voltage processor, the LFO, the envelope follower, sample and hold, the tracking generators.
void SynthEngine::modulatorMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgProcessorGain:
        // One block serves all channels, so every processor case sets `channel` first. The fields
        // a case does not write may still hold another channel's values; the code in the call says
        // which setting is meant.
        processorParams_.channel = m.channel;
        processorParams_.gain = m.level;
        processorParams_.invert = m.flag;
        // `flag` is the inversion and `rangeMode` the decibel switch here; for oscillators the
        // latter picks the octave.
        processorParams_.decibel = m.rangeMode;
        processor_.setParams(processorParams_, VoltageProcessor::CodeGain);
        break;
    case MsgProcessorAmDepth:
        processorParams_.channel = m.channel;
        processorParams_.depth = m.level;
        processor_.setParams(processorParams_, VoltageProcessor::CodeAmDepth);
        break;
    case MsgProcessorLink:
        processorParams_.channel = m.channel;
        processorParams_.link = m.option;
        processor_.setParams(processorParams_, VoltageProcessor::CodeLink);
        break;
    case MsgProcessorLag:
        processorParams_.channel = m.channel;
        // The lag time comes in the `attack` field, as do the follower's time and the tracking
        // generators' smoothing.
        processorParams_.lagTime = m.attack;
        processor_.setParams(processorParams_, VoltageProcessor::CodeLag);
        break;
    case MsgLfo:
        // All fields are replaced at once, so a sender that wants to change one LFO setting has to
        // send the others with it.
        lfoParams_.rate = m.rate;
        lfoParams_.symmetry = m.symmetry;
        lfoParams_.delay = m.delay;
        lfoParams_.smoothing = m.smoothing;
        lfoParams_.amount[0] = m.amount1;
        lfoParams_.amount[1] = m.amount2;
        lfoParams_.amount[2] = m.amount3;
        lfoParams_.tempoSync = m.tempoSync;
        lfoParams_.tempo = m.tempo;
        lfoParams_.division = m.division1;
        lfo_.setParams(lfoParams_, Lfo::CodeParameters);
        break;
    case MsgEnvelopeFollower:
        followerParams_.time = m.attack;
        // The threshold comes in `sustain`, a field that MsgEnvelopeAdsr also uses.
        followerParams_.threshold = m.sustain;
        follower_.setParams(followerParams_, EnvelopeFollower::CodeParameters);
        break;
    case MsgSampleAndHold:
        sampleHoldParams_.rate = m.rate;
        sampleHoldParams_.level = m.amount1;
        // Fixed here, as the message has no field for it.
        sampleHoldParams_.outputLag = 0.002f;
        sampleHoldParams_.tempoSync = m.tempoSync;
        sampleHoldParams_.tempo = m.tempo;
        sampleHoldParams_.division = m.division1;
        sampleHold_.setParams(sampleHoldParams_, SampleAndHold::CodeParameters);
        break;
    case MsgTracking: {
        // The generators share one parameter block. Each message rewrites every field it sets
        // before the call, so one generator's values do not carry over to the next.
        const size_t k = static_cast<size_t>(std::clamp(m.channel, 0, 3));
        trackingParams_.inputAmount = m.amount1;
        trackingParams_.smoothing = m.attack;
        trackingParams_.rate = m.rate;
        trackingParams_.tempoSync = m.tempoSync;
        trackingParams_.tempo = m.tempo;
        trackingParams_.division = m.division1;
        tracking_[k].setParams(trackingParams_, TrackingGenerator::CodeParameters);
        break;
    }
    }
}

// The step sequencer.
void SynthEngine::sequencerMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgSequencerStep:
        // MsgSequencerBusSwitch writes the same stepIndex, so each of the two cases has to set it
        // anew before its call.
        sequencerParams_.stepIndex = m.step;
        sequencerParams_.stepValue = m.stepValue;
        sequencerParams_.applying = m.flag;
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeStep);
        break;
    case MsgSequencerClock:
        sequencerParams_.rate = m.rate;
        // Clock FM, pulse width amount and the three mode switches sit in generic fields and are
        // read through the view; the rest have fields of their own. `width` is not clamped here,
        // in contrast to MsgOscillatorTune.
        sequencerParams_.clockFm = SequencerClockMessage(m).clockFm;
        sequencerParams_.pwm = SequencerClockMessage(m).pwm;
        sequencerParams_.width = m.width;
        sequencerParams_.sixteenSteps = SequencerClockMessage(m).sixteenSteps;
        sequencerParams_.randomOrder = m.randomOrder;
        sequencerParams_.onOffMode = SequencerClockMessage(m).onOffMode;
        sequencerParams_.skipMode = SequencerClockMessage(m).skipMode;
        sequencerParams_.tempoSync = m.tempoSync;
        sequencerParams_.tempo = m.tempo;
        sequencerParams_.division = m.division1;
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeClock);
        break;
    case MsgSequencerAdvance:
        sequencerParams_.advanceButton = m.flag;
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeAdvance);
        break;
    case MsgSequencerReset:
        // Reset and run carry no values. The block goes along as the last message left it, and the
        // code alone says what to do.
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeReset);
        break;
    case MsgSequencerRun:
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeRun);
        break;
    case MsgSequencerBusSwitch:
        sequencerParams_.stepIndex = m.step;
        sequencerParams_.busPosition = m.position;
        sequencer_.setParams(sequencerParams_, StepSequencer::CodeBusSwitch);
        break;
    }
}

// The delay, the chorus and the reverb.
void SynthEngine::effectMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgDelay:
        delayParams_.timeLeft = m.delayTimeLeft;
        delayParams_.divisionLeft = m.division1;
        delayParams_.feedbackLeft = m.feedbackLeft;
        delayParams_.divisionRight = m.division2;
        delayParams_.timeRight = m.delayTimeRight;
        delayParams_.feedbackRight = m.feedbackRight;
        delayParams_.reserved1 = 0;
        delayParams_.reserved2 = 0;
        delayParams_.tempoSync = m.tempoSync;
        delayParams_.tempo = m.tempo;
        // The bounded value is kept in the block because the dry level below is derived from it.
        // Taking m.dryWet there instead would let NaN or a value above 1 into the dry signal.
        delayParams_.wet = bounded(m.dryWet, 0.0f, 1.0f, 0.0f);
        delay_.setParams(delayParams_, DelayEffect::CodeParameters);
        // The lines stand still while the delay is off: coming back, they would repeat echoes of
        // whatever played before it went off.
        if (m.flag && !delayOn_)
            delay_.clear();
        // Updated after the test above, which needs the old state to see the switch from off to
        // on. Messages sent while the delay is already on therefore change its settings without
        // cutting the echoes.
        delayOn_ = m.flag;
        // Wet and dry add up to 1: a dryWet of 0.3 gives 0.7 dry, and NaN gives fully dry.
        delayDry_ = 1.0f - delayParams_.wet;
        break;
    case MsgChorus:
        chorusParams_.offset = m.chorusOffset;
        chorusParams_.lfoRate = m.chorusRate;
        chorusParams_.depth = m.chorusDepth;
        // These three values are fixed; the message has no fields for them.
        chorusParams_.slowLfoRate = 0.02f;
        chorusParams_.offsetScale = 0.25f;
        chorusParams_.modulationTime = 20.0f;
        chorusParams_.wet = bounded(m.dryWet, 0.0f, 1.0f, 0.0f);
        chorus_.setParams(chorusParams_, ChorusEffect::CodeParameters);
        if (m.flag && !chorusOn_)
            chorus_.clear();  // as for the delay
        chorusOn_ = m.flag;
        // Derived from the bounded wet level, so it also stays within 0 to 1.
        chorusDry_ = 1.0f - chorusParams_.wet;
        break;
    case MsgReverb:
        // These are the levels of the reverb's own returns. Both may be 0 while a program runs:
        // the reverb can still be heard through a cable from its output jack.
        reverbAmountLeft_ = bounded(ReverbMessage(m).left, 0.0f, 1.0f, 0.0f);
        reverbAmountRight_ = bounded(ReverbMessage(m).right, 0.0f, 1.0f, 0.0f);
        reverbParams_.amountLeft = reverbAmountLeft_;
        reverbParams_.amountRight = reverbAmountRight_;
        // The program arrives in `flag`, which carries the on/off switch for the delay and the
        // chorus. Here it is passed on as a number.
        reverbParams_.mode = ReverbMessage(m).program;
        reverb_.setParams(reverbParams_, ReverbEffect::CodeParameters);
        break;
    }
}

// The output stage: master, mixer, vibrato depth, external input.
void SynthEngine::outputMessage(EngineMessage& m, int32_t code)
{
    switch (code) {
    case MsgMaster:
        // Tune within an octave each way; a level above the control's top would overflow to
        // an infinite gain, NaN is silence. Far below it the gain underflows to exactly 0.
        masterTune_ = bounded(m.tune, 0.5f, 2.0f, 1.0f);
        // Decibels to gain, 10^(dB / 20): 0 dB gives 1, -20 dB gives 0.1 and the top of 20 dB
        // gives 10. Computed as a double and then narrowed. After a cut with the gain at 1, a
        // target of 0.1 applies at once, while a target of 2 leaves the gain at 1 to rise from
        // there.
        masterGainTarget_ = static_cast<float>(
            std::pow(10.0, static_cast<double>(bounded(m.level, -1e6f, kMaxMasterDb, -1e6f)) * 0.05));
        // The glide keeps level changes free of zipper noise. Before anything was heard there
        // is nothing to glide from: gliding down from unity would play the first notes up to
        // 20 dB too loud.
        if (!outputStarted_)
            masterGain_ = masterGainTarget_;
        // After every voice was cut (a preset change) a lower level applies at once too, or the
        // new preset's first notes would play at the last one's level. A higher one still glides
        // up: what the cut voices leave for a few samples stays under the old level.
        else if (voicesCut_)
            masterGain_ = std::min(masterGain_, masterGainTarget_);
        break;
    case MsgMixer:
        mixerLevel1_ = bounded(MixerMessage(m).audio1, 0.0f, 1.0f, 0.0f);
        mixerLevel2_ = bounded(MixerMessage(m).audio2, 0.0f, 1.0f, 0.0f);
        // NaN falls back to the middle position 0.5, whereas the two levels fall back to 0, which
        // is silence.
        pan_ = bounded(MixerMessage(m).pan, 0.0f, 1.0f, 0.5f);
        break;
    case MsgVibratoDepth:
        vibratoDepth_ = bounded(m.amount1, 0.0f, 1.0f, 0.0f);
        break;
    case MsgExternalInputGain:
        // The control runs from 0 to 1 and the gain from 0 to 2, so 0.5 passes the input at its
        // own level.
        externalGain_ = 2.0f * bounded(m.amount1, 0.0f, 1.0f, 0.0f);
        break;
    }
}

} // namespace morvox
