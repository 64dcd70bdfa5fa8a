/*
 * Runs the synthesizer in fixed-size blocks: a table of module slots is set up in init, driven
 * stage by stage in processBlock, and mixed into a small output FIFO from which the render calls
 * hand out as many samples as the host wants. Key events wait in a ring until the next block
 * starts, and external audio waits in an input FIFO that feedInput fills and updateExternalAudio
 * drains. The modules take their settings through parameter records that several slots may share,
 * so a record is filled just before it is passed on. init must succeed before sound comes out;
 * until then, and after freeBuffers, enabled_ is 0 and rendering gives silence. setSampleRate
 * belongs after init, because init returns to the default rate.
 */
#include "SynthEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr float kMinSampleRate = 1000.0f;  // below this the engine's coefficients degenerate
constexpr int kInputFifoSize = 8192;
// The external input clips here: a host's NaN, infinity or wild value must not reach the patch,
// where a product of two such values overflows.
constexpr float kInputLimit = kSignalLimit;

} // namespace

// The order of this table is the processing order, and slots of one stage must stay next to each
// other, since a stage is kept as a single index range. A voice-state code of -1 keeps a slot out
// of the voice-state targets. Slots such as the two envelopes point to the same parameter record.
SynthEngine::SynthEngine()
    : modules_{{
          {ModuleId::Lfo, &lfo_, &lfoParams_, Lfo::kSizeTag, Lfo::CodeVoiceCount, Lfo::CodeVoiceState,
           ModuleSlot::Stage::Shared},
          // Sized for 16 voices at init; the polyphony sets its count from the first message on.
          {ModuleId::Sequencer, &sequencer_, &sequencerParams_, StepSequencer::kSizeTag, StepSequencer::CodeVoiceCount,
           -1, ModuleSlot::Stage::Shared, 16},
          {ModuleId::EnvelopeAdsr, &adsr_, &envParams_, EnvelopeGenerator::kSizeTag, EnvelopeGenerator::CodeVoiceCount,
           -1, ModuleSlot::Stage::Shared},
          {ModuleId::EnvelopeAr, &ar_, &envParams_, EnvelopeGenerator::kSizeTag, EnvelopeGenerator::CodeVoiceCount, -1,
           ModuleSlot::Stage::Shared},
          {ModuleId::Tracking1, &tracking_[0], &trackingParams_, TrackingGenerator::kSizeTag,
           TrackingGenerator::CodeVoiceCount, TrackingGenerator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Tracking2, &tracking_[1], &trackingParams_, TrackingGenerator::kSizeTag,
           TrackingGenerator::CodeVoiceCount, TrackingGenerator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Tracking3, &tracking_[2], &trackingParams_, TrackingGenerator::kSizeTag,
           TrackingGenerator::CodeVoiceCount, TrackingGenerator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Tracking4, &tracking_[3], &trackingParams_, TrackingGenerator::kSizeTag,
           TrackingGenerator::CodeVoiceCount, TrackingGenerator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Osc1, &oscillators_[0], &oscParams_, Oscillator::kSizeTag, Oscillator::CodeVoiceCount,
           Oscillator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Osc2, &oscillators_[1], &oscParams_, Oscillator::kSizeTag, Oscillator::CodeVoiceCount,
           Oscillator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Osc3, &oscillators_[2], &oscParams_, Oscillator::kSizeTag, Oscillator::CodeVoiceCount,
           Oscillator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Filter, &filter_, &filterParams_, MultiModeFilter::kSizeTag, MultiModeFilter::CodeVoiceCount,
           MultiModeFilter::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::VoltageProcessor, &processor_, &processorParams_, VoltageProcessor::kSizeTag,
           VoltageProcessor::CodeVoiceCount, VoltageProcessor::CodeVoiceState, ModuleSlot::Stage::Voice, 0, true},
          {ModuleId::Noise, &noise_, &noiseParams_, NoiseGenerator::kSizeTag, NoiseGenerator::CodeVoiceCount,
           NoiseGenerator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::RingModulator, &ring_, &ringParams_, RingModulator::kSizeTag, RingModulator::CodeVoiceCount,
           RingModulator::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::SampleAndHold, &sampleHold_, &sampleHoldParams_, SampleAndHold::kSizeTag,
           SampleAndHold::CodeVoiceCount, SampleAndHold::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::ElectronicSwitch, &switch_, &switchParams_, ElectronicSwitch::kSizeTag,
           ElectronicSwitch::CodeVoiceCount, ElectronicSwitch::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::EnvelopeFollower, &follower_, &followerParams_, EnvelopeFollower::kSizeTag,
           EnvelopeFollower::CodeVoiceCount, EnvelopeFollower::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Amplifier, &amplifier_, &ampParams_, Amplifier::kSizeTag, Amplifier::CodeVoiceCount,
           Amplifier::CodeVoiceState, ModuleSlot::Stage::Voice},
          {ModuleId::Reverb, &reverb_, &reverbParams_, ReverbEffect::kSizeTag, -1, -1, ModuleSlot::Stage::Output},
      }},
      patchBay_(*this)
{
    for (int k = 0; k < 3; ++k)
        oscillators_[static_cast<size_t>(k)].setNumber(k + 1);
    // These start values let the min and max below find each range, and leave a stage without
    // slots with an empty loop. The table above gives Shared 0 to 4, Voice 4 to 19 and Output from
    // 19, with the end index excluded.
    stageBegin_.fill(kModuleSlotCount);
    stageEnd_.fill(0);
    for (int i = 0; i < kModuleSlotCount; ++i) {
        const ModuleSlot& s = modules_[static_cast<size_t>(i)];
        const auto stage = static_cast<size_t>(s.stage);
        stageBegin_[stage] = std::min(stageBegin_[stage], i);
        stageEnd_[stage] = std::max(stageEnd_[stage], i + 1);
        // The target's position here is also its bit number in processBlock's 32-bit mask of
        // listening targets, so no more than 32 slots can take voice states.
        if (s.voiceStateCode >= 0)
            stateTargets_[static_cast<size_t>(stateTargetCount_++)] = {s.module, s.params, s.voiceStateCode,
                                                                       s.selfScheduled};
    }
    heldNotes_.notes.fill(-1);
    keyRing_.notes.fill(-1);
}

SynthEngine::~SynthEngine() { freeBuffers(); }

// Returns 0 on success and 1 on failure, with the buffers released and the engine disabled. It can
// be called again on a running engine, because it first frees what the last call made.
int SynthEngine::init(const EngineMessage& message)
{
    freeBuffers();

    sampleRate_ = static_cast<float>(kDefaultRate);
    samplesPerMs_ = 44.1f;
    samplePeriod_ = 1.0f / sampleRate_;
    channelCount_ = message.channelCount;
    // The exponent is -16 / 44100, the same formula setSampleRate uses, and gives a pole of about
    // 0.99916.
    dcPole_ = static_cast<float>(std::pow(10.0, -0.00036281179138321996));
    dcOneMinusPole_ = 1.0f - dcPole_;
    dcState_ = 0.0f;
    masterTune_ = masterGainTarget_ = masterGain_ = 1.0f;
    outputStarted_ = false;
    pan_ = 0.5f;
    leftGain_ = rightGain_ = 0.0f;
    // Must be set before initModules, which hands activeVoices_ to the modules as their voice
    // count.
    voiceCountSetting_ = activeVoices_ = 3;
    semitoneRatio_ = std::pow(2.0, 1.0 / 12.0);

    // The chain stops at the first table that can't be built; freeBuffers below then releases
    // those already made. The tables come before the modules because initModules passes their
    // address to each slot.
    const bool tablesOk =
        buildSineTable(tables_.sine, kSharedTableSize) &&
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

    voices_.fill(Voice{});
    statesTold_ = false;
    oscWidth_.fill(0.2f);
    oscFrequency_.fill(baseFrequency_);
    oscSync_.fill(0);
    keyboardOff_.fill(0);
    mixerLevel1_ = mixerLevel2_ = 0.0f;

    filterType_ = 6;
    filterNotchRatio_ = 1.0f;
    filterResonance_ = 1.0f;
    filterCutoff_ = 10000.0f;
    // The auxiliary value is stored as raw bits, here those of the float 1.0, and is compared and
    // passed on in that form.
    filterAux_ = std::bit_cast<uint32_t>(1.0f);
    filterTunes_.fill(FilterTune{});  // the filter starts over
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
    // A linear curve without a zero entry: index 0 gives 1/127, about 0.0079, and index 126 gives
    // exactly 1.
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
    // Ratios for -24 to +24 semitones: index 0 gives 0.25, index 24 gives 1 and index 48 gives 4.
    for (int k = 0; k < 49; ++k)
        coarseRatios_[static_cast<size_t>(k)] = static_cast<float>(std::pow(semitoneRatio_, k - 24));
    // A logistic map gives the voices slightly different tunings that are the same after each
    // init. From 0.1 the first step gives about 0.36, so voice 0 gets a detune of 1.000036; the
    // next gives about 0.92, or 1.000092 for voice 1. The map stays between 0 and 1, so no voice
    // is raised by more than a factor of 1.0001.
    chaosX_ = 0.1;
    chaosR_ = 0.9999999;
    for (int v = 0; v < kMaxVoices; ++v) {
        chaosX_ = chaosR_ * 4.0 * chaosX_ * (1.0 - chaosX_);
        voices_[static_cast<size_t>(v)].detune = static_cast<float>(1.0 + 0.0001 * chaosX_);
    }

    // Rate-dependent values, as setSampleRate derives them.
    smoothLevels_ = smoothAftertouch_ = OnePole::forTime(samplesPerMs_, 10.0f);
    smoothWheel_ = OnePole::forTime(samplesPerMs_, 3.0f);
    smoothBend_ = OnePole::forTime(samplesPerMs_, 1.0f);
    // Needs the block length that initModules has fixed. The division is cut to whole blocks: at
    // 44.1 samples per millisecond, blocks of 64 samples would give 8820 / 64, or 137.
    blocksPer200ms_ = static_cast<int32_t>(samplesPerMs_ * 200.0f / static_cast<float>(blockLength_));
    // Starts one block past the 200 ms count, so that no group note appears to have been played
    // just before.
    blocksSinceGroupNote_ = blocksPer200ms_ + 1;

    a440On_ = 0;
    a440Phase_ = 0.0f;
    externalGain_ = 1.0f;
    reverbAmountLeft_ = reverbAmountRight_ = 0.0f;
    reverbReturnLeft_ = reverbReturnRight_ = nullptr;
    hold_ = 0;
    inputActivity_ = 0;
    // Set last, so that the engine counts as running only once its buffers and state are complete.
    enabled_ = 1;
    return 0;
}

// VoltageProcessorAm has no slot of its own and resolves to the voltage processor's module. An id
// that matches no slot gives nullptr.
Module* SynthEngine::module(ModuleId id)
{
    for (const ModuleSlot& s : modules_)
        if (s.id == id || (id == ModuleId::VoltageProcessorAm && s.id == ModuleId::VoltageProcessor))
            return s.module;
    return nullptr;
}

void SynthEngine::processStage(ModuleSlot::Stage stage)
{
    // An idle module's process() would return at once.
    const auto k = static_cast<size_t>(stage);
    for (int i = stageBegin_[k]; i < stageEnd_[k]; ++i) {
        const ModuleSlot& s = modules_[static_cast<size_t>(i)];
        // A self-scheduled module runs on each pass, whatever hasWork() would say, because it
        // decides for itself when to work.
        if (s.selfScheduled || s.module->hasWork())
            s.module->process();
    }
}

// Works in two passes over the slots, since the block and history lengths come out of the
// oscillators' init and go into that of the others. It returns 1 at the first failure and leaves
// the clean-up to init.
int SynthEngine::initModules()
{
    constexpr int rate = kDefaultRate;
    auto initSlot = [this](const ModuleSlot& s) {
        ModuleParams& p = *s.params;
        // The slot's own count applies during its init only: the sequencer is sized for 16 voices
        // while the others take the current 3. The record then goes back to activeVoices_, so that
        // later messages and slots sharing it see the real count.
        p.voiceCount = s.initVoices > 0 ? s.initVoices : activeVoices_;
        p.blockLength = blockLength_;
        p.historyLength = historyLength_;
        p.tables = &tables_;
        const int result = s.module->init(p, s.sizeTag, rate);
        p.voiceCount = activeVoices_;
        return result;
    };
    auto isOscillator = [](const ModuleSlot& s) {
        return s.id == ModuleId::Osc1 || s.id == ModuleId::Osc2 || s.id == ModuleId::Osc3;
    };

    // The oscillators' step tables fix the block's sizes, which every other module takes.
    for (const ModuleSlot& s : modules_)
        if (isOscillator(s) && initSlot(s) != 0)
            return 1;
    blockLength_ = oscillators_[0].blockLength();
    historyLength_ = oscillators_[0].historyLength();
    // Two blocks are enough because renderImpl keeps less than one block between calls: it makes a
    // new block only when the request exceeds the fill, so the remainder is below a block again.
    outputCapacity_ = 2 * blockLength_;
    bufferLength_ = historyLength_ + blockLength_;
    for (const ModuleSlot& s : modules_)
        if (!isOscillator(s) && initSlot(s) != 0)
            return 1;

    monoBus_ = makeEngineBuffer<float>(static_cast<size_t>(blockLength_));
    reverbSend_ = makeEngineBuffer<float>(static_cast<size_t>(blockLength_));
    if (!monoBus_ || !reverbSend_)
        return 1;
    inputRead_ = 0;
    inputCapacity_ = kInputFifoSize;
    // The write position starts two blocks ahead of the read position, which gives the first feed
    // some slack before the reader can catch up.
    inputWrite_ = 2 * blockLength_;
    inputFed_ = 0;
    inputFifo_ = makeEngineBuffer<float>(kInputFifoSize);
    if (!inputFifo_)
        return 1;
    outputFill_ = 0;
    outputLeft_ = makeEngineBuffer<float>(static_cast<size_t>(outputCapacity_));
    outputRight_ = makeEngineBuffer<float>(static_cast<size_t>(outputCapacity_));
    if (!outputLeft_ || !outputRight_)
        return 1;
    // The delay and chorus aren't in the slot table, so they need their own calls here, in
    // freeBuffers, in setSampleRate and in flush.
    if (delay_.init(rate) != 0 || chorus_.init(rate, blockLength_) != 0)
        return 1;
    return 0;
}

void SynthEngine::freeBuffers()
{
    // Cleared before the buffers go, because feedInput, the render calls, processBlock and flush
    // test this flag before they touch them.
    enabled_ = 0;
    for (const ModuleSlot& s : modules_)
        s.module->freeBuffers();
    delay_.freeBuffers();
    chorus_.freeBuffers();
    monoBus_.reset();
    reverbSend_.reset();
    inputFifo_.reset();
    outputLeft_.reset();
    outputRight_.reset();
    freeEngineOutputs();
    for (LookupTable* t : {&tables_.sine, &tables_.pow512, &tables_.pow8, &tables_.pow10, &tables_.pow16, &tables_.tangent}) {
        engineRelease(t->data);
        t->count = 0;
    }
    reverbReturnLeft_ = reverbReturnRight_ = nullptr;
}

// Tells the voice modules that voice v sounds or is idle. With onlyActive it goes through the list
// processBlock has built for the current block; without it, it reaches every target, listening or
// not.
void SynthEngine::passVoiceState(int v, int32_t state, bool onlyActive)
{
    auto pass = [v, state](const StateTarget& t) {
        // The record is written even when the call below is skipped, because slots share records
        // and later calls through them expect the current voice.
        t.params->voice = v;
        t.params->voiceState = state;
        // Most blocks a sounding voice is told again that it sounds, which only stores the state
        // it already has. (A sounding state is always below the module's voice count, where
        // setParams stores it.)
        if (state == VoiceSounding && t.module->voiceState(v) == VoiceSounding)
            return;
        t.module->setParams(*t.params, t.code);
    };
    if (onlyActive) {
        for (int i = 0; i < listenedTargetCount_; ++i)
            pass(*listenedTargets_[static_cast<size_t>(i)]);
    } else {
        for (int i = 0; i < stateTargetCount_; ++i)
            pass(stateTargets_[static_cast<size_t>(i)]);
    }
}

// Covers all kMaxVoices, not just the active ones, so that a voice brought in by a later change of
// polyphony doesn't resume an old envelope.
void SynthEngine::resetEnvelopes()
{
    for (int v = 0; v < kMaxVoices; ++v) {
        envParams_.voice = v;
        adsr_.setParams(envParams_, EnvelopeGenerator::CodeResetVoice);
        ar_.setParams(envParams_, EnvelopeGenerator::CodeResetVoice);
    }
}

// A rate that is NaN, infinite or below the minimum becomes the default rate. The voices are
// silenced first, so a change of rate cuts off sounding notes. On a disabled engine only the rate
// and the DC blocker's values change.
void SynthEngine::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate < kMinSampleRate)
        rate = static_cast<float>(kDefaultRate);
    sampleRate_ = rate;
    samplesPerMs_ = rate * 0.001f;
    samplePeriod_ = 1.0f / rate;
    // The pole moves with the rate so that the cutoff stays put in hertz: about 0.99916 at 44100
    // and 0.99962 at 96000.
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / static_cast<double>(rate)));
    dcOneMinusPole_ = 1.0f - dcPole_;
    if (!enabled_)
        return;

    resetEnvelopes();
    for (int v = 0; v < kMaxVoices; ++v) {
        voices_[static_cast<size_t>(v)].state = VoiceIdle;
        passVoiceState(v, VoiceIdle, false);
    }
    // The voice states were set outside processBlock, so its record of what the modules were last
    // told no longer holds.
    statesTold_ = false;

    // One pass with every voice idle, so that each module makes its clearing pass at the old rate.
    processStage(ModuleSlot::Stage::Shared);
    processStage(ModuleSlot::Stage::Voice);

    for (const ModuleSlot& s : modules_)
        s.module->setSampleRate(rate);
    delay_.setSampleRate(rate);
    chorus_.setSampleRate(rate);

    smoothLevels_ = smoothAftertouch_ = OnePole::forTime(samplesPerMs_, 10.0f);
    smoothWheel_ = OnePole::forTime(samplesPerMs_, 3.0f);
    smoothBend_ = OnePole::forTime(samplesPerMs_, 1.0f);
    blocksPer200ms_ = static_cast<int32_t>(samplesPerMs_ * 200.0f / static_cast<float>(blockLength_));
}

// Appends host input to a linear buffer, not a ring: when the end is near, the unread part moves
// to the front. A null pointer feeds count samples of silence. The result is 0 in every case, even
// when samples are dropped.
int SynthEngine::feedInput(const float* samples, int count)
{
    if (!enabled_ || !inputFifo_)
        return 0;
    inputFed_ = 1;
    // The reader moves on without checking for data and can pass the writer. Both then restart at
    // the front, which also keeps the unread count below from going negative.
    if (inputWrite_ < inputRead_)
        inputRead_ = inputWrite_ = 0;
    count = std::clamp(count, 0, kInputFifoSize);
    // For example, with write at 8000, read at 7900 and 256 new samples, 8000 reaches 8192 - 256 =
    // 7936, so the 100 unread samples move to the front and the new ones bring the write position
    // to 356. The ranges may overlap, hence memmove.
    if (inputWrite_ >= kInputFifoSize - count) {
        const int unread = inputWrite_ - inputRead_;
        std::memmove(inputFifo_.get(), inputFifo_.get() + inputRead_, sizeof(float) * static_cast<size_t>(unread));
        inputWrite_ = unread;
        inputRead_ = 0;
    }
    // When the unread samples leave too little room, the tail of the new input is dropped: 8000
    // unread leave space for 192.
    const int n = std::min(count, kInputFifoSize - inputWrite_);
    if (samples) {
        for (int i = 0; i < n; ++i) {
            const float x = samples[i];
            // NaN needs its own test because clamp lets it through; infinities end at the limit.
            inputFifo_[inputWrite_ + i] = std::isnan(x) ? 0.0f : std::clamp(x, -kInputLimit, kInputLimit);
        }
    } else
        zeroSamples(inputFifo_.get() + inputWrite_, n);
    inputWrite_ += n;
    return 0;
}

// On entry count is the number of samples wanted, on return the number delivered, which may be
// smaller, so the caller has to loop. With blocks of 64 and an empty FIFO, a request for 100
// returns 64 with more at 0; asking for the other 36 makes a second block and leaves 28, with more
// at 1.
template <bool Adding>
int SynthEngine::renderImpl(float* left, float* right, int& count, int& more)
{
    if (!enabled_) {
        // A failed engine plays silence for as long as it is asked to.
        const int n = std::max(count, 0);
        if constexpr (!Adding) {
            zeroSamples(left, n);
            if (channelCount_ == 2)
                zeroSamples(right, n);
        }
        more = 0;
        return 0;
    }
    // At most one block is made per call. It goes behind the samples still waiting, so their order
    // is kept.
    if (outputFill_ < count) {
        processBlock(outputLeft_.get() + outputFill_, outputRight_.get() + outputFill_);
        outputFill_ += blockLength_;
    }
    // A negative request ends up as 0 and leaves the FIFO as it was.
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
        hand(left, outputLeft_.get());
        if (channelCount_ == 2)
            hand(right, outputRight_.get());
        outputFill_ = rest;
    }
    more = outputFill_ > 0 ? 1 : 0;
    return 0;
}

int SynthEngine::render(float* left, float* right, int& count, int& more)
{
    return renderImpl<false>(left, right, count, more);
}

// Mixes into what the buffers already hold, so a disabled engine leaves them untouched.
int SynthEngine::renderAdding(float* left, float* right, int& count, int& more)
{
    return renderImpl<true>(left, right, count, more);
}

// Each signal is written while it has listeners. When the last one leaves, its buffer is cleared
// once and the written flag drops, so that an unused signal costs nothing further.
void SynthEngine::updateControllerSignals()
{
    const int b = blockLength_;
    // The bend takes one smoothing step per block and does so without listeners too, unlike the
    // modulation wheel, which is smoothed per sample.
    pitchBend_ = OnePole::step(pitchBend_, bendTarget_, smoothBend_);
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
            modWheel_ = OnePole::step(modWheel_, modWheelTarget_, smoothWheel_);
            w.samples[i] = modWheel_;
        }
        modWheelOut_.written = 1;
    } else if (modWheelOut_.written) {
        clearStorage(modWheelOut_.buffer);
        modWheelOut_.written = 0;
        // The smoothed wheel restarts from zero, so the next listener hears it rise to its target
        // instead of jumping there.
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
        // Only the block's first sample is examined. The two thresholds form a hysteresis: above
        // 0.1 the flag is set, below 0.01 it is cleared, and in between it keeps its value.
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
        // Reaching the end means that no feed has moved the positions back for a long while. The
        // input then counts as absent, and listeners get silence until feedInput is called again.
        if (inputRead_ >= inputCapacity_) {
            inputFed_ = 0;
            inputRead_ = inputWrite_ = 0;
        }
    }
}

// Runs for a sounding voice before the voice modules process the block, so that its aftertouch,
// glide and tuning are current when they do.
void SynthEngine::processVoiceSetup(int v)
{
    const size_t vi = static_cast<size_t>(v);
    if (aftertouchOut_.listeners > 0) {
        SignalBuffer& a = aftertouchOut_.buffers[vi];
        shiftHistory(a);
        for (int i = 0; i < blockLength_; ++i) {
            voices_[vi].aftertouch = OnePole::step(voices_[vi].aftertouch, voices_[vi].aftertouchTarget, smoothAftertouch_);
            a.samples[i] = voices_[vi].aftertouch;
        }
        voices_[vi].aftertouchWritten = 1;
    } else if (voices_[vi].aftertouchWritten) {
        clearStorage(aftertouchOut_.buffers[vi]);
        voices_[vi].aftertouchWritten = 0;
        voices_[vi].aftertouch = 0.0f;
    }

    advanceGlide(v);

    const float detune = voices_[vi].detune;
    if (filter_.isActive()) {
        const float cutoff = filterCutoff_ * masterTune_ * detune;
        // The values are compared as bit patterns, so a setting is resent after the slightest
        // change, and a NaN equals itself instead of being resent each block. Since the cutoff
        // already contains master tune and detune, a change in either is noticed as well.
        const FilterTune tune{true, filterType_, std::bit_cast<uint32_t>(cutoff), std::bit_cast<uint32_t>(filterResonance_),
                              std::bit_cast<uint32_t>(filterNotchRatio_), filterAux_};
        if (!(tune == filterTunes_[vi])) {
            filterTunes_[vi] = tune;
            filterParams_.voice = v;
            filterParams_.resonance = filterResonance_;
            filterParams_.cutoff = cutoff;
            filterParams_.type = filterType_;
            filterParams_.aux = filterAux_;
            filterParams_.notchRatio = filterNotchRatio_;
            filter_.setParams(filterParams_, MultiModeFilter::CodeTune);
        }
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

// Makes one block of blockLength_ samples at left and right. The steps depend on their order: key
// events change the gates, the shared stage runs the envelopes, and the envelope stages decide
// which voices sound before the voice modules run.
void SynthEngine::processBlock(float* left, float* right)
{
    if (!enabled_)
        return;
    pitchFill_ = voiceLanes() ? fillKernel() : nullptr;

    // 1. Key events queued since the last block.
    while (keyRing_.readIndex != keyRing_.writeIndex) {
        const size_t r = static_cast<size_t>(keyRing_.readIndex);
        // The sign carries the kind of event: 60 presses note 60 and -60 releases it. The value
        // -1, which allNotesOff queues, is passed to keyOff unchanged.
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
    processStage(ModuleSlot::Stage::Shared);
    updateExternalAudio();

    // 7. Voices.
    listenedTargetCount_ = 0;
    uint32_t listened = 0;
    for (int i = 0; i < stateTargetCount_; ++i) {
        const StateTarget& t = stateTargets_[static_cast<size_t>(i)];
        if (t.always || t.module->isActive()) {
            listenedTargets_[static_cast<size_t>(listenedTargetCount_++)] = &t;
            listened |= 1u << i;
        }
    }
    // A voice that sounded last block was told so by every target that listened then; while
    // the same targets listen and nothing else set their voice states, it need not be told again.
    const bool told = statesTold_ && listened == listenedBefore_;
    listenedBefore_ = listened;
    statesTold_ = true;
    for (int v = 0; v < activeVoices_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        const int32_t a = adsr_.stage(v);
        const int32_t r = ar_.stage(v);
        // A voice sounds until both envelopes have finished. Voice 0 sounds regardless, and a
        // nonzero mixerLevel1_ keeps the first eight voices going too.
        const bool sounds = r != StageFinished || a != StageFinished || v == 0 || (mixerLevel1_ != 0.0f && v < 8);
        const int32_t before = voices_[vi].state;
        if (sounds) {
            voices_[vi].state = VoiceSounding;
        } else {
            voices_[vi].aftertouch = voices_[vi].aftertouchTarget = 0.0f;
            voices_[vi].state = VoiceIdle;
        }
        // A voice that starts or stops is reported, one that stays idle is not, and one that goes
        // on sounding is reported only when the earlier message can't be relied on.
        if ((sounds || before == VoiceSounding) && !(told && sounds && before == VoiceSounding))
            passVoiceState(v, voices_[vi].state, true);
        if (sounds)
            processVoiceSetup(v);
    }

    // 8. The voice modules in processing order. Every module runs each block, so that one that
    // has just lost its listeners makes its clearing pass; an inactive one returns at once.
    processStage(ModuleSlot::Stage::Voice);

    // 9. Mixer and output stage.
    mixAndOutput(left, right);

    // 10.
    for (int v = 0; v < activeVoices_; ++v)
        voices_[static_cast<size_t>(v)].retriggerPending = 0;
}

// Sound stops at once through flush, while the queued event reaches keyOff at the start of the
// next block.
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
    // outputFill_ stays as it is, so samples already waiting for the host come out as silence and
    // the timing doesn't shift. The input FIFO keeps its positions in the same way.
    zeroSamples(outputLeft_.get(), outputCapacity_);
    zeroSamples(outputRight_.get(), outputCapacity_);
    zeroSamples(inputFifo_.get(), inputCapacity_);
}

// The index runs from 0 to 3; others are ignored here, and the two queries below answer 0 for
// them.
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

// Reading clears the flag. It comes back with the next block whose first sample exceeds 0.1, but
// not for a level between the two thresholds.
int32_t SynthEngine::takeInputActivity()
{
    const int32_t a = inputActivity_;
    inputActivity_ = 0;
    return a;
}

// Judges by the first sample of the voice's gate buffer. A voice out of range or without a buffer,
// as after freeEngineOutputs, counts as off.
int32_t SynthEngine::isVoiceGateOn(int voice) const
{
    if (voice < 0 || voice >= kMaxVoices || !gate_.buffers[static_cast<size_t>(voice)].samples)
        return 0;
    return gate_.buffers[static_cast<size_t>(voice)].samples[0] > 0.5f ? 1 : 0;
}

} // namespace morvox
