#include "SynthEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace morvox {
namespace {

constexpr float kLevelEpsilon = 1e-4f;
constexpr float kMinSampleRate = 1000.0f;  // below this the engine's coefficients degenerate
constexpr int kInputFifoSize = 8192;
// The external input clips here: a host's NaN, infinity or wild value must not reach the patch,
// where a product of two such values overflows.
constexpr float kInputLimit = kSignalLimit;

// Entry i of n holds f(lo + (hi - lo) * i / n), computed in double.
template <class F>
bool buildTable(LookupTable& t, int n, double lo, double hi, bool guard, F f)
{
    t.count = n;
    t.lower = static_cast<float>(lo);
    t.upper = static_cast<float>(hi);
    t.data = engineAlloc<float>(static_cast<size_t>(n + (guard ? 1 : 0)));
    if (!t.data)
        return false;
    for (int i = 0; i < n; ++i)
        t.data[i] = static_cast<float>(f(lo + (hi - lo) * i / n));
    if (guard)
        t.data[n] = t.data[0];
    return true;
}

float smoothingCoefficient(float samplesPerMs, float ms)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(samplesPerMs) * ms)));
}

void fillSignalBuffer(SignalBuffer& b, float* storage, int history, int block, bool blockConstant, bool shared)
{
    b = SignalBuffer{};
    b.samples = storage + history;
    b.historyLength = history;
    b.blockLength = block;
    b.blockConstant = blockConstant ? 1 : 0;
    b.voiceShared = shared ? 1 : 0;
}

bool allocVoiceOutput(VoiceOutput& out, int history, int block, bool blockConstant)
{
    const int length = history + block;
    out.storage = engineAlloc<float>(static_cast<size_t>(kMaxVoices * length));
    if (!out.storage)
        return false;
    for (int v = 0; v < kMaxVoices; ++v)
        fillSignalBuffer(out.buffers[static_cast<size_t>(v)], out.storage + v * length, history, block,
                         blockConstant, false);
    out.listeners = 0;
    out.written.fill(0);
    return true;
}

bool allocSharedOutput(SharedOutput& out, int history, int block, bool blockConstant)
{
    out.storage = engineAlloc<float>(static_cast<size_t>(history + block));
    if (!out.storage)
        return false;
    fillSignalBuffer(out.buffer, out.storage, history, block, blockConstant, true);
    out.listeners = 0;
    out.written = 0;
    return true;
}

void freeVoiceOutput(VoiceOutput& out)
{
    engineRelease(out.storage);
    for (auto& b : out.buffers)
        b.samples = nullptr;
}

void freeSharedOutput(SharedOutput& out)
{
    engineRelease(out.storage);
    out.buffer.samples = nullptr;
}

void zero(float* p, int n)
{
    if (p)
        std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
}

} // namespace

SynthEngine::SynthEngine() : patchBay_(*this)
{
    voiceState_.fill(VoiceIdle);
    voiceNote_.fill(-1);
    heldNotes_.notes.fill(-1);
    keyRing_.notes.fill(-1);
}

SynthEngine::~SynthEngine() { freeBuffers(); }

int SynthEngine::init(const EngineMessage& message)
{
    freeBuffers();

    sampleRate_ = static_cast<float>(kDefaultRate);
    samplesPerMs_ = 44.1f;
    samplePeriod_ = 1.0f / sampleRate_;
    channelCount_ = message.channelCount;
    dcPole_ = static_cast<float>(std::pow(10.0, -0.00036281179138321996));
    dcOneMinusPole_ = 1.0f - dcPole_;
    dcState_ = 0.0f;
    masterTune_ = masterGainTarget_ = masterGain_ = 1.0f;
    outputStarted_ = false;
    pan_ = 0.5f;
    leftGain_ = rightGain_ = 0.0f;
    voiceCountSetting_ = activeVoices_ = 3;
    semitoneRatio_ = std::pow(2.0, 1.0 / 12.0);

    constexpr double twoPi = 2.0 * std::numbers::pi;
    const bool tablesOk =
        buildTable(tables_.sine, kSharedTableSize, 0.0, twoPi, true, [](double x) { return std::sin(x); }) &&
        buildTable(tables_.pow512, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(512.0, x); }) &&
        buildTable(tables_.pow8, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(8.0, x); }) &&
        buildTable(tables_.pow10, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(10.0, x); }) &&
        buildTable(tables_.pow16, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(16.0, x); }) &&
        buildTable(tables_.tangent, kSharedTableSize, 0.0, std::numbers::pi / 2.0, false,
                   [](double x) { return std::tan(x); });
    if (!tablesOk || initModules() != 0 || initEngineOutputs() != 0) {
        freeBuffers();
        return 1;
    }

    voiceState_.fill(VoiceIdle);
    voiceNote_.fill(-1);
    glidePosition_.fill(64.0f);
    aftertouch_.fill(0.0f);
    aftertouchTarget_.fill(0.0f);
    aftertouchWritten_.fill(0);
    voiceLevel1_.fill(0.0f);
    voiceLevel2_.fill(0.0f);
    voiceVelocity_.fill(0.0f);
    retriggerPending_.fill(0);
    keyDown_.fill(0);
    oscWidth_.fill(0.2f);
    oscFrequency_.fill(baseFrequency_);
    oscSync_.fill(0);
    keyboardOff_.fill(0);
    mixerLevel1_ = mixerLevel2_ = 0.0f;

    filterType_ = 6;
    filterNotchRatio_ = 1.0f;
    filterResonance_ = 1.0f;
    filterCutoff_ = 10000.0f;
    filterAux_ = std::bit_cast<uint32_t>(1.0f);
    kvReference_ = {60, 60};
    kvScale_ = {0.25f, 1.0f};
    poly_ = 1;
    unison_ = 0;
    legato_ = 0;
    portamentoRate_ = 1.0f;
    portamentoActive_ = portamentoOn_ = portamentoDefault_ = 0;
    bendTarget_ = pitchBend_ = modWheel_ = modWheelTarget_ = 0.0f;
    bendRange_ = 2.0f;
    delayOn_ = chorusOn_ = 0;
    delayDry_ = chorusDry_ = 1.0f;
    for (int v = 0; v < 127; ++v)
        velocityTable_[static_cast<size_t>(v)] = static_cast<float>(v + 1) / 127.0f;
    patchBay_.reset();
    engineOutputListeners_ = 0;
    for (auto& slot : inputs_)
        slot.fill(nullptr);
    keyRing_ = KeyEventRing{};
    keyRing_.notes.fill(-1);
    heldNotes_ = HeldNoteTable{};
    heldNotes_.notes.fill(-1);
    assignmentMode_ = AssignmentMode::RoundRobin;
    roundRobin_ = 0;
    groupNote_ = 72;
    for (int k = 0; k < 49; ++k)
        coarseRatios_[static_cast<size_t>(k)] = static_cast<float>(std::pow(semitoneRatio_, k - 24));
    chaosX_ = 0.1;
    chaosR_ = 0.9999999;
    for (int v = 0; v < kMaxVoices; ++v) {
        chaosX_ = chaosR_ * 4.0 * chaosX_ * (1.0 - chaosX_);
        voiceDetune_[static_cast<size_t>(v)] = static_cast<float>(1.0 + 0.0001 * chaosX_);
    }

    // Rate-dependent values, as setSampleRate derives them.
    smoothLevels_ = smoothAftertouch_ = smoothingCoefficient(samplesPerMs_, 10.0f);
    smoothWheel_ = smoothingCoefficient(samplesPerMs_, 3.0f);
    smoothBend_ = smoothingCoefficient(samplesPerMs_, 1.0f);
    blocksPer200ms_ = static_cast<int32_t>(samplesPerMs_ * 200.0f / static_cast<float>(blockLength_));
    blocksSinceGroupNote_ = blocksPer200ms_ + 1;

    a440On_ = 0;
    a440Phase_ = 0.0f;
    externalGain_ = 1.0f;
    reverbAmountLeft_ = reverbAmountRight_ = 0.0f;
    reverbReturnLeft_ = reverbReturnRight_ = nullptr;
    hold_ = 0;
    inputActivity_ = 0;
    enabled_ = 1;
    return 0;
}

int SynthEngine::initModules()
{
    constexpr int rate = kDefaultRate;
    auto header = [this](ModuleParams& p) {
        p.voiceCount = activeVoices_;
        p.blockLength = blockLength_;
        p.historyLength = historyLength_;
        p.tables = &tables_;
    };

    header(oscParams_);
    for (int k = 0; k < 3; ++k)
        if (oscillators_[static_cast<size_t>(k)].init(oscParams_, Oscillator::kSizeTag, rate, k + 1) != 0)
            return 1;
    blockLength_ = oscillators_[0].blockLength();
    historyLength_ = oscillators_[0].historyLength();
    outputCapacity_ = 2 * blockLength_;
    bufferLength_ = historyLength_ + blockLength_;

    header(filterParams_);
    if (filter_.init(filterParams_, MultiModeFilter::kSizeTag, rate) != 0)
        return 1;
    header(envParams_);
    if (adsr_.init(envParams_, EnvelopeGenerator::kSizeTag, rate) != 0 ||
        ar_.init(envParams_, EnvelopeGenerator::kSizeTag, rate) != 0)
        return 1;
    monoBus_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    reverbSend_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!monoBus_ || !reverbSend_)
        return 1;
    header(ampParams_);
    if (amplifier_.init(ampParams_, Amplifier::kSizeTag, rate) != 0)
        return 1;
    inputRead_ = 0;
    inputCapacity_ = kInputFifoSize;
    inputWrite_ = 2 * blockLength_;
    inputFed_ = 0;
    inputFifo_ = engineAlloc<float>(kInputFifoSize);
    if (!inputFifo_)
        return 1;
    outputFill_ = 0;
    outputLeft_ = engineAlloc<float>(static_cast<size_t>(outputCapacity_));
    outputRight_ = engineAlloc<float>(static_cast<size_t>(outputCapacity_));
    if (!outputLeft_ || !outputRight_)
        return 1;
    if (delay_.init(rate) != 0 || chorus_.init(rate, blockLength_) != 0)
        return 1;
    header(processorParams_);
    header(noiseParams_);
    header(ringParams_);
    header(sampleHoldParams_);
    header(switchParams_);
    header(trackingParams_);
    header(followerParams_);
    header(reverbParams_);
    header(lfoParams_);
    header(sequencerParams_);
    if (processor_.init(processorParams_, VoltageProcessor::kSizeTag, rate) != 0 || noise_.init(noiseParams_, NoiseGenerator::kSizeTag, rate) != 0 ||
        ring_.init(ringParams_, RingModulator::kSizeTag, rate) != 0 || sampleHold_.init(sampleHoldParams_, SampleAndHold::kSizeTag, rate) != 0 ||
        switch_.init(switchParams_, ElectronicSwitch::kSizeTag, rate) != 0)
        return 1;
    for (auto& t : tracking_)
        if (t.init(trackingParams_, TrackingGenerator::kSizeTag, rate) != 0)
            return 1;
    sequencerParams_.voiceCount = 16;
    if (follower_.init(followerParams_, EnvelopeFollower::kSizeTag, rate) != 0 || reverb_.init(reverbParams_, ReverbEffect::kSizeTag, rate) != 0 ||
        lfo_.init(lfoParams_, Lfo::kSizeTag, rate) != 0 || sequencer_.init(sequencerParams_, StepSequencer::kSizeTag, rate) != 0)
        return 1;
    sequencerParams_.voiceCount = activeVoices_;
    return 0;
}

int SynthEngine::initEngineOutputs()
{
    const int h = historyLength_;
    const int b = blockLength_;
    const bool ok = allocVoiceOutput(kv1_, h, b, true) && allocVoiceOutput(kv4_, h, b, true) &&
                    allocVoiceOutput(gate_, h, b, true) && allocVoiceOutput(trigger_, h, b, true) &&
                    allocVoiceOutput(velocityOut_, h, b, true) && allocVoiceOutput(aftertouchOut_, h, b, true) &&
                    allocVoiceOutput(mixerLeft_, h, b, false) && allocVoiceOutput(mixerRight_, h, b, false) &&
                    allocSharedOutput(pitchBendOut_, h, b, true) && allocSharedOutput(modWheelOut_, h, b, true) &&
                    allocSharedOutput(externalOut_, h, b, false) && allocSharedOutput(outLeft_, h, b, false) &&
                    allocSharedOutput(outRight_, h, b, false) && allocSharedOutput(footSwitchOut_, h, b, true);
    return ok ? 0 : 1;
}

void SynthEngine::freeBuffers()
{
    enabled_ = 0;
    for (auto& o : oscillators_)
        o.freeBuffers();
    filter_.freeBuffers();
    adsr_.freeBuffers();
    ar_.freeBuffers();
    amplifier_.freeBuffers();
    processor_.freeBuffers();
    noise_.freeBuffers();
    lfo_.freeBuffers();
    follower_.freeBuffers();
    ring_.freeBuffers();
    sampleHold_.freeBuffers();
    switch_.freeBuffers();
    for (auto& t : tracking_)
        t.freeBuffers();
    delay_.freeBuffers();
    chorus_.freeBuffers();
    reverb_.freeBuffers();
    sequencer_.freeBuffers();
    engineRelease(monoBus_);
    engineRelease(reverbSend_);
    engineRelease(inputFifo_);
    engineRelease(outputLeft_);
    engineRelease(outputRight_);
    for (VoiceOutput* o : {&kv1_, &kv4_, &gate_, &trigger_, &velocityOut_, &aftertouchOut_, &mixerLeft_, &mixerRight_})
        freeVoiceOutput(*o);
    for (SharedOutput* o : {&pitchBendOut_, &modWheelOut_, &externalOut_, &outLeft_, &outRight_, &footSwitchOut_})
        freeSharedOutput(*o);
    for (LookupTable* t : {&tables_.sine, &tables_.pow512, &tables_.pow8, &tables_.pow10, &tables_.pow16, &tables_.tangent}) {
        engineRelease(t->data);
        t->count = 0;
    }
    reverbReturnLeft_ = reverbReturnRight_ = nullptr;
}

void SynthEngine::passVoiceState(int v, int32_t state, bool onlyActive)
{
    auto pass = [&](Module& m, ModuleParams& p, int code) {
        if (onlyActive && !m.isActive())
            return;
        p.voice = v;
        p.voiceState = state;
        m.setParams(p, code);
    };
    pass(amplifier_, ampParams_, 101);
    processorParams_.voice = v;
    processorParams_.voiceState = state;
    processor_.setParams(processorParams_, VoltageProcessor::CodeVoiceState);
    pass(noise_, noiseParams_, 38);
    pass(ring_, ringParams_, 36);
    pass(sampleHold_, sampleHoldParams_, 54);
    pass(switch_, switchParams_, 54);
    for (auto& t : tracking_)
        pass(t, trackingParams_, 38);
    pass(follower_, followerParams_, 38);
    pass(lfo_, lfoParams_, 3);
    pass(filter_, filterParams_, 4);
    for (auto& o : oscillators_)
        pass(o, oscParams_, 4);
}

void SynthEngine::resetEnvelopes()
{
    for (int v = 0; v < kMaxVoices; ++v) {
        envParams_.voice = v;
        adsr_.setParams(envParams_, EnvelopeGenerator::CodeResetVoice);
        ar_.setParams(envParams_, EnvelopeGenerator::CodeResetVoice);
    }
}

void SynthEngine::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate < kMinSampleRate)
        rate = static_cast<float>(kDefaultRate);
    sampleRate_ = rate;
    samplesPerMs_ = rate * 0.001f;
    samplePeriod_ = 1.0f / rate;
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / static_cast<double>(rate)));
    dcOneMinusPole_ = 1.0f - dcPole_;
    if (!enabled_)
        return;

    resetEnvelopes();
    for (int v = 0; v < kMaxVoices; ++v) {
        voiceState_[static_cast<size_t>(v)] = VoiceIdle;
        passVoiceState(v, VoiceIdle, false);
    }

    sequencer_.process();
    adsr_.process();
    ar_.process();
    for (auto& o : oscillators_)
        o.process();
    filter_.process();
    processor_.process();
    noise_.process();
    follower_.process();
    ring_.process();
    sampleHold_.process();
    switch_.process();
    for (auto& t : tracking_)
        t.process();
    lfo_.process();
    amplifier_.process();

    filter_.setSampleRate(rate);
    for (auto& o : oscillators_)
        o.setSampleRate(rate);
    adsr_.setSampleRate(rate);
    ar_.setSampleRate(rate);
    amplifier_.setSampleRate(rate);
    processor_.setSampleRate(rate);
    noise_.setSampleRate(rate);
    follower_.setSampleRate(rate);
    ring_.setSampleRate(rate);
    sampleHold_.setSampleRate(rate);
    switch_.setSampleRate(rate);
    for (auto& t : tracking_)
        t.setSampleRate(rate);
    lfo_.setSampleRate(rate);
    delay_.setSampleRate(rate);
    chorus_.setSampleRate(rate);
    reverb_.setSampleRate(rate);
    sequencer_.setSampleRate(rate);

    smoothLevels_ = smoothAftertouch_ = smoothingCoefficient(samplesPerMs_, 10.0f);
    smoothWheel_ = smoothingCoefficient(samplesPerMs_, 3.0f);
    smoothBend_ = smoothingCoefficient(samplesPerMs_, 1.0f);
    blocksPer200ms_ = static_cast<int32_t>(samplesPerMs_ * 200.0f / static_cast<float>(blockLength_));
}

int SynthEngine::feedInput(const float* samples, int count)
{
    if (!enabled_ || !inputFifo_)
        return 0;
    inputFed_ = 1;
    if (inputWrite_ < inputRead_)
        inputRead_ = inputWrite_ = 0;
    count = std::clamp(count, 0, kInputFifoSize);
    if (inputWrite_ >= kInputFifoSize - count) {
        const int unread = inputWrite_ - inputRead_;
        std::memmove(inputFifo_, inputFifo_ + inputRead_, sizeof(float) * static_cast<size_t>(unread));
        inputWrite_ = unread;
        inputRead_ = 0;
    }
    const int n = std::min(count, kInputFifoSize - inputWrite_);
    if (samples) {
        for (int i = 0; i < n; ++i) {
            const float x = samples[i];
            inputFifo_[inputWrite_ + i] = std::isnan(x) ? 0.0f : std::clamp(x, -kInputLimit, kInputLimit);
        }
    } else
        zero(inputFifo_ + inputWrite_, n);
    inputWrite_ += n;
    return 0;
}

template <bool Adding>
int SynthEngine::renderImpl(float* left, float* right, int& count, int& more)
{
    if (!enabled_) {
        // A failed engine plays silence for as long as it is asked to.
        const int n = std::max(count, 0);
        if constexpr (!Adding) {
            zero(left, n);
            if (channelCount_ == 2)
                zero(right, n);
        }
        more = 0;
        return 0;
    }
    if (outputFill_ < count) {
        processBlock(outputLeft_ + outputFill_, outputRight_ + outputFill_);
        outputFill_ += blockLength_;
    }
    const int n = std::max(0, std::min(outputFill_, count));
    count = n;
    if (n > 0) {
        const int rest = outputFill_ - n;
        auto hand = [&](float* dst, float* fifo) {
            if constexpr (Adding) {
                for (int i = 0; i < n; ++i)
                    dst[i] += fifo[i];
            } else {
                std::memcpy(dst, fifo, sizeof(float) * static_cast<size_t>(n));
            }
            std::memmove(fifo, fifo + n, sizeof(float) * static_cast<size_t>(rest));
        };
        hand(left, outputLeft_);
        if (channelCount_ == 2)
            hand(right, outputRight_);
        outputFill_ = rest;
    }
    more = outputFill_ > 0 ? 1 : 0;
    return 0;
}

int SynthEngine::render(float* left, float* right, int& count, int& more)
{
    return renderImpl<false>(left, right, count, more);
}

int SynthEngine::renderAdding(float* left, float* right, int& count, int& more)
{
    return renderImpl<true>(left, right, count, more);
}

void SynthEngine::updateControllerSignals()
{
    const int b = blockLength_;
    pitchBend_ = smoothStep(pitchBend_, bendTarget_, smoothBend_);
    if (pitchBendOut_.listeners > 0) {
        shiftHistory(pitchBendOut_.buffer);
        fillBlock(pitchBendOut_.buffer, pitchBend_);
        pitchBendOut_.written = 1;
    } else if (pitchBendOut_.written) {
        clearStorage(pitchBendOut_.buffer);
        pitchBendOut_.written = 0;
    }

    if (modWheelOut_.listeners > 0) {
        SignalBuffer& w = modWheelOut_.buffer;
        shiftHistory(w);
        for (int i = 0; i < b; ++i) {
            modWheel_ = smoothStep(modWheel_, modWheelTarget_, smoothWheel_);
            w.samples[i] = modWheel_;
        }
        modWheelOut_.written = 1;
    } else if (modWheelOut_.written) {
        clearStorage(modWheelOut_.buffer);
        modWheelOut_.written = 0;
        modWheel_ = 0.0f;
    }

    if (footSwitchOut_.listeners > 0) {
        shiftHistory(footSwitchOut_.buffer);
        fillBlock(footSwitchOut_.buffer, hold_ ? 1.0f : 0.0f);
        footSwitchOut_.written = 1;
    } else if (footSwitchOut_.written) {
        clearStorage(footSwitchOut_.buffer);
        footSwitchOut_.written = 0;
    }
}

void SynthEngine::updateExternalAudio()
{
    const int b = blockLength_;
    if (externalOut_.listeners > 0) {
        SignalBuffer& ext = externalOut_.buffer;
        shiftHistory(ext);
        if (!inputFed_) {
            fillBlock(ext, 0.0f);
        } else if (inputWrite_ - inputRead_ >= b) {
            for (int i = 0; i < b; ++i)
                ext.samples[i] = inputFifo_[inputRead_ + i] * externalGain_;
        }
        const float x = std::fabs(ext.samples[0]);
        if (x > 0.1f)
            inputActivity_ = 1;
        else if (x < 0.01f)
            inputActivity_ = 0;
        externalOut_.written = 1;
    } else if (externalOut_.written) {
        clearStorage(externalOut_.buffer);
        externalOut_.written = 0;
        inputActivity_ = 0;
    }
    // The read position moves on whether or not anyone listens, so the FIFO never stalls.
    if (inputFed_) {
        inputRead_ += b;
        if (inputRead_ >= inputCapacity_) {
            inputFed_ = 0;
            inputRead_ = inputWrite_ = 0;
        }
    }
}

void SynthEngine::processVoiceSetup(int v)
{
    const size_t vi = static_cast<size_t>(v);
    if (aftertouchOut_.listeners > 0) {
        SignalBuffer& a = aftertouchOut_.buffers[vi];
        shiftHistory(a);
        for (int i = 0; i < blockLength_; ++i) {
            aftertouch_[vi] = smoothStep(aftertouch_[vi], aftertouchTarget_[vi], smoothAftertouch_);
            a.samples[i] = aftertouch_[vi];
        }
        aftertouchWritten_[vi] = 1;
    } else if (aftertouchWritten_[vi]) {
        clearStorage(aftertouchOut_.buffers[vi]);
        aftertouchWritten_[vi] = 0;
        aftertouch_[vi] = 0.0f;
    }

    advanceGlide(v);

    const float detune = voiceDetune_[vi];
    if (filter_.isActive()) {
        filterParams_.voice = v;
        filterParams_.resonance = filterResonance_;
        filterParams_.cutoff = filterCutoff_ * masterTune_ * detune;
        filterParams_.type = filterType_;
        filterParams_.aux = filterAux_;
        filterParams_.notchRatio = filterNotchRatio_;
        filter_.setParams(filterParams_, MultiModeFilter::CodeTune);
    }
    for (size_t k = 0; k < 3; ++k) {
        if (!oscillators_[k].isActive())
            continue;
        oscParams_.voice = v;
        oscParams_.frequency = oscFrequency_[k] * detune * masterTune_;
        oscParams_.width = oscWidth_[k];
        oscParams_.sync = oscSync_[k];
        oscParams_.keyboardOff = keyboardOff_[k];
        oscillators_[k].setParams(oscParams_, Oscillator::CodeTune);
    }
}

void SynthEngine::processBlock(float* left, float* right)
{
    if (!enabled_)
        return;

    // 1. Key events queued since the last block.
    while (keyRing_.readIndex != keyRing_.writeIndex) {
        const size_t r = static_cast<size_t>(keyRing_.readIndex);
        const int32_t note = keyRing_.notes[r];
        const int32_t velocity = keyRing_.velocities[r];
        keyRing_.readIndex = (keyRing_.readIndex + 1) % KeyEventRing::kSize;
        if (note >= 1)
            keyOn(note, velocity);
        else
            keyOff(note == -1 ? -1 : -note, velocity);
    }
    ++blocksSinceGroupNote_;

    // 3. Controller signals; 4. gates.
    updateControllerSignals();
    for (int v = 0; v < activeVoices_; ++v)
        updateGates(v);

    // 5. Modulators that every voice hears, then 6. external audio.
    lfo_.process();
    sequencer_.process();
    adsr_.process();
    ar_.process();
    updateExternalAudio();

    // 7. Voices.
    for (int v = 0; v < activeVoices_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        const int32_t a = adsr_.stage(v);
        const int32_t r = ar_.stage(v);
        const bool sounds = r != StageFinished || a != StageFinished || v == 0 || (mixerLevel1_ != 0.0f && v < 8);
        const int32_t before = voiceState_[vi];
        if (sounds) {
            voiceState_[vi] = VoiceSounding;
        } else {
            aftertouch_[vi] = aftertouchTarget_[vi] = 0.0f;
            voiceState_[vi] = VoiceIdle;
        }
        if (sounds || before == VoiceSounding)
            passVoiceState(v, voiceState_[vi], true);
        if (sounds)
            processVoiceSetup(v);
    }

    // 8. Modules in the fixed order. Every module runs each block, so that one that has just
    // lost its listeners makes its clearing pass; an inactive one returns at once.
    for (auto& t : tracking_)
        t.process();
    for (auto& o : oscillators_)
        o.process();
    filter_.process();
    processor_.process();
    noise_.process();
    ring_.process();
    sampleHold_.process();
    switch_.process();
    follower_.process();
    amplifier_.process();

    // 9. Mixer and output stage.
    mixAndOutput(left, right);

    // 10.
    for (int v = 0; v < activeVoices_; ++v)
        retriggerPending_[static_cast<size_t>(v)] = 0;
}

void SynthEngine::writeMixerOutputs()
{
    if (mixerLeft_.listeners <= 0 && mixerRight_.listeners <= 0)
        return;
    auto write = [this](VoiceOutput& out, int slot, const std::array<float, kMaxVoices>& levels, int v) {
        const size_t vi = static_cast<size_t>(v);
        const SignalBuffer* in = inputs_[static_cast<size_t>(slot)][vi];
        if (out.listeners > 0 && in) {
            SignalBuffer& b = out.buffers[vi];
            shiftHistory(b);
            for (int i = 0; i < blockLength_; ++i)
                b.samples[i] = levels[vi] * in->samples[i];
            out.written[vi] = 1;
        } else if (out.written[vi]) {
            clearStorage(out.buffers[vi]);
            out.written[vi] = 0;
        }
    };
    for (int v = 0; v < activeVoices_; ++v) {
        if (voiceState_[static_cast<size_t>(v)] != VoiceSounding)
            continue;
        write(mixerLeft_, SlotAudio1Mixer, voiceLevel1_, v);
        write(mixerRight_, SlotAudio2Mixer, voiceLevel2_, v);
    }
}

void SynthEngine::mixVoice(int v)
{
    const size_t vi = static_cast<size_t>(v);
    const int b = blockLength_;
    float* mono = monoBus_;
    if (const SignalBuffer* pan = inputs_[SlotPanMixer][vi]) {
        for (int i = 0; i < b; ++i)
            mono[i] = flushTiny(mono[i] + pan->samples[i]);
        return;
    }
    const SignalBuffer* in1 = inputs_[SlotAudio1Mixer][vi];
    const SignalBuffer* in2 = inputs_[SlotAudio2Mixer][vi];
    const float t1 = mixerLevel1_;
    const float t2 = mixerLevel2_;
    float& v1 = voiceLevel1_[vi];
    float& v2 = voiceLevel2_[vi];
    const bool gliding1 = std::fabs(v1 - t1) > kLevelEpsilon;
    const bool gliding2 = std::fabs(v2 - t2) > kLevelEpsilon;
    const bool play1 = t1 != 0.0f || (gliding1 && in1);
    const bool play2 = t2 != 0.0f || (gliding2 && in2);
    if (play1 && play2 && in1 && in2) {
        if (!gliding1 && !gliding2) {
            for (int i = 0; i < b; ++i)
                mono[i] += t1 * in1->samples[i] + t2 * in2->samples[i];
            v1 = t1;
            v2 = t2;
        } else {
            for (int i = 0; i < b; ++i) {
                v1 = smoothStep(v1, t1, smoothLevels_);
                v2 = smoothStep(v2, t2, smoothLevels_);
                mono[i] += v1 * in1->samples[i] + v2 * in2->samples[i];
            }
        }
        return;
    }
    if (play1 && in1) {
        for (int i = 0; i < b; ++i)
            mono[i] += t1 * in1->samples[i];
        v1 = t1;
    }
    if (play2 && in2) {
        for (int i = 0; i < b; ++i)
            mono[i] += t2 * in2->samples[i];
        v2 = t2;
    }
}

void SynthEngine::mixAndOutput(float* left, float* right)
{
    const int b = blockLength_;
    float* mono = monoBus_;
    float* L = left;
    float* R = right;

    writeMixerOutputs();
    zero(mono, b);

    if (a440On_ == 1) {
        const float n = static_cast<float>(tables_.sine.count);
        const float step = n * 440.0f / sampleRate_;
        const float* sine = tables_.sine.data;
        for (int k = 0; k < b; ++k) {
            a440Phase_ += step;
            while (a440Phase_ > n - 1.0f)
                a440Phase_ -= n;
            const int i = static_cast<int>(a440Phase_);
            const float f = a440Phase_ - static_cast<float>(i);
            mono[k] = ((1.0f - f) * sine[i] + f * sine[i + 1]) * 0.25f;
        }
    }

    for (int v = 0; v < activeVoices_; ++v)
        if (voiceState_[static_cast<size_t>(v)] == VoiceSounding)
            mixVoice(v);

    // One bad sample must not stay in the blocker's state for good.
    if (!std::isfinite(dcState_))
        dcState_ = 0.0f;
    for (int i = 0; i < b; ++i) {
        dcState_ = flushTiny(dcPole_ * dcState_ + dcOneMinusPole_ * mono[i]);
        mono[i] = flushTiny(mono[i] - dcState_);
    }

    const float* reverbInput = mono;
    if (const SignalBuffer* send = inputs_[SlotReverbSend][0]) {
        std::memcpy(reverbSend_, send->samples, sizeof(float) * static_cast<size_t>(b));
        reverbInput = reverbSend_;
    }
    // Every block, not only while a return amount is set: a patched OUTPUT_REVERB keeps the
    // reverb listened to (and running) with both amounts at 0. Unlistened, it returns at once.
    reverb_.processInput(reverbInput);

    float targetLeft = 1.0f - pan_;
    float targetRight = pan_;
    if (delayOn_) {
        targetLeft *= delayDry_;
        targetRight *= delayDry_;
    }
    if (chorusOn_) {
        targetLeft *= chorusDry_;
        targetRight *= chorusDry_;
    }
    if (std::fabs(leftGain_ - targetLeft) > kLevelEpsilon || std::fabs(rightGain_ - targetRight) > kLevelEpsilon) {
        for (int i = 0; i < b; ++i) {
            leftGain_ = smoothStep(leftGain_, targetLeft, smoothLevels_);
            rightGain_ = smoothStep(rightGain_, targetRight, smoothLevels_);
            L[i] = mono[i] * leftGain_;
            R[i] = mono[i] * rightGain_;
        }
    } else {
        leftGain_ = targetLeft;
        rightGain_ = targetRight;
        for (int i = 0; i < b; ++i) {
            L[i] = mono[i] * targetLeft;
            R[i] = mono[i] * targetRight;
        }
    }

    auto overrideChannel = [this, b](int slot, float* out) {
        const auto& connected = inputs_[static_cast<size_t>(slot)];
        if (!connected[0])
            return;
        bool first = true;
        for (int v = 0; v < activeVoices_; ++v) {
            const SignalBuffer* in = connected[static_cast<size_t>(v)];
            if (voiceState_[static_cast<size_t>(v)] != VoiceSounding || !in)
                continue;
            for (int i = 0; i < b; ++i)
                out[i] = first ? in->samples[i] : flushTiny(out[i] + in->samples[i]);
            first = false;
        }
    };
    overrideChannel(SlotLeftMixer, L);
    overrideChannel(SlotRightMixer, R);

    auto reverbReturn = [this, b](SignalBuffer*& held, int port, float amount, float* out) {
        if (amount != 0.0f) {
            if (!held)
                held = reverb_.acquireOutput(port, 0);
            if (held)
                for (int i = 0; i < b; ++i)
                    out[i] += held->samples[i] * amount;
        } else if (held) {
            reverb_.releaseOutput(port, 0);
            held = nullptr;
        }
    };
    reverbReturn(reverbReturnLeft_, 1, reverbAmountLeft_, L);
    reverbReturn(reverbReturnRight_, 2, reverbAmountRight_, R);

    if (chorusOn_) {
        chorus_.process(mono, L, R, b);
        if (delayOn_)
            delay_.processStereo(L, R, b);
    } else if (delayOn_) {
        delay_.processMono(mono, L, R, b);
    }

    auto engineOut = [b](SharedOutput& out, const float* signal) {
        if (out.listeners <= 0)
            return;
        shiftHistory(out.buffer);
        // These feed the patch, where a loop back into the mixer's left or right input gains
        // once per sounding voice: they clip like the external input, so such a loop saturates
        // instead of growing to infinity. Flushed, too: tiny effect tails would be denormal.
        for (int i = 0; i < b; ++i)
            out.buffer.samples[i] = flushTiny(std::clamp(signal[i], -kInputLimit, kInputLimit));
        out.written = 1;
    };
    engineOut(outLeft_, L);
    engineOut(outRight_, R);

    if (!std::isfinite(masterGain_))
        masterGain_ = masterGainTarget_;
    outputStarted_ = true;
    voicesCut_ = false;
    // The host gets no denormals: a quiet signal through a low master gain would give them.
    if (std::fabs(masterGain_ - masterGainTarget_) > kLevelEpsilon) {
        for (int i = 0; i < b; ++i) {
            masterGain_ = smoothStep(masterGain_, masterGainTarget_, smoothLevels_);
            L[i] = flushTiny(L[i] * masterGain_);
            R[i] = flushTiny(R[i] * masterGain_);
        }
    } else {
        masterGain_ = masterGainTarget_;
        if (masterGainTarget_ == 0.0f) {
            zero(L, b);
            zero(R, b);
        } else {
            for (int i = 0; i < b; ++i) {
                L[i] = flushTiny(L[i] * masterGainTarget_);
                R[i] = flushTiny(R[i] * masterGainTarget_);
            }
        }
    }
}

void SynthEngine::allNotesOff()
{
    // Written straight into the ring: the plug-in's shared message may be in use elsewhere.
    pushKeyEvent(-1, 0);
    flush();
}

void SynthEngine::flush()
{
    if (!enabled_)
        return;
    resetEnvelopes();
    // Every voice is cut at once: a DC the blocker had been tracking would otherwise come out
    // as a step of the opposite sign, far above full scale after a deep, slow bass.
    dcState_ = 0.0f;
    voicesCut_ = true;
    chorus_.clear();
    delay_.clear();
    zero(outputLeft_, outputCapacity_);
    zero(outputRight_, outputCapacity_);
    zero(inputFifo_, inputCapacity_);
}

void SynthEngine::setTrackingCurve(int index, const float* points, int count)
{
    if (index >= 0 && index < 4)
        tracking_[static_cast<size_t>(index)].setCurve(points, count);
}

int32_t SynthEngine::isTrackingActive(int index) const
{
    return (index >= 0 && index < 4 && tracking_[static_cast<size_t>(index)].isActive()) ? 1 : 0;
}

float SynthEngine::trackingPosition(int index) const
{
    return (index >= 0 && index < 4) ? tracking_[static_cast<size_t>(index)].position() : 0.0f;
}

int32_t SynthEngine::isSequencerStepLit(int step) const { return sequencer_.isStepLit(step); }
int32_t SynthEngine::takeSequencerStepChanged() { return sequencer_.takeStepChanged(); }

int32_t SynthEngine::takeInputActivity()
{
    const int32_t a = inputActivity_;
    inputActivity_ = 0;
    return a;
}

int32_t SynthEngine::isVoiceGateOn(int voice) const
{
    if (voice < 0 || voice >= kMaxVoices || !gate_.buffers[static_cast<size_t>(voice)].samples)
        return 0;
    return gate_.buffers[static_cast<size_t>(voice)].samples[0] > 0.5f ? 1 : 0;
}

void SynthEngine::connectInput(int slot, const SignalBuffer* buffer, int voice)
{
    if (slot >= 0 && slot < EngineInputSlotCount && voice >= 0 && voice < kMaxVoices)
        inputs_[static_cast<size_t>(slot)][static_cast<size_t>(voice)] = buffer;
}

void SynthEngine::disconnectInput(int slot, int voice) { connectInput(slot, nullptr, voice); }

SynthEngine::OutputRef SynthEngine::outputOf(int kind)
{
    switch (kind) {
    case OutKeyboardTrigger: return {&trigger_, nullptr};
    case OutKeyboardGate: return {&gate_, nullptr};
    case OutKeyboardVoltage1: return {&kv1_, nullptr};
    case OutKeyboardVoltage4: return {&kv4_, nullptr};
    case OutVelocity: return {&velocityOut_, nullptr};
    case OutAftertouch: return {&aftertouchOut_, nullptr};
    case OutMixerLeft: return {&mixerLeft_, nullptr};
    case OutMixerRight: return {&mixerRight_, nullptr};
    case OutModWheel: return {nullptr, &modWheelOut_};
    case OutPitchBend: return {nullptr, &pitchBendOut_};
    case OutExternalAudio: return {nullptr, &externalOut_};
    case OutLeft: return {nullptr, &outLeft_};
    case OutRight: return {nullptr, &outRight_};
    case OutFootSwitch: return {nullptr, &footSwitchOut_};
    default: return {nullptr, nullptr};
    }
}

SignalBuffer* SynthEngine::acquireOutput(int kind, int voice)
{
    const OutputRef out = outputOf(kind);
    if (!out.perVoice && !out.shared)
        return nullptr;
    ++engineOutputListeners_;
    if (out.perVoice) {
        ++out.perVoice->listeners;
        return &out.perVoice->buffers[static_cast<size_t>(std::clamp(voice, 0, kMaxVoices - 1))];
    }
    ++out.shared->listeners;
    return &out.shared->buffer;
}

void SynthEngine::releaseOutput(int kind)
{
    const OutputRef out = outputOf(kind);
    int32_t* count = out.perVoice ? &out.perVoice->listeners : out.shared ? &out.shared->listeners : nullptr;
    if (!count)
        return;
    *count = std::max(0, *count - 1);
    engineOutputListeners_ = std::max(0, engineOutputListeners_ - 1);
}

} // namespace morvox
