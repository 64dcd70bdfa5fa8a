/*
 * Runs a step sequencer of one 16-step row or two 8-step rows, whose clock and transport move once
 * per block. Parameter codes mostly store settings or leave requests; processActive consumes the
 * requests, reads the trigger inputs, moves the clock, applies the bus-3 rule and writes the
 * outputs, in that order, so a step change reaches the outputs in the same block. The current
 * step, the clock level and its phase in milliseconds are the state that transport, clock and
 * outputs share. Lamp state leaves through one atomic word, and outputs nobody listens to are
 * zeroed once and then skipped.
 */
#include "StepSequencer.h"

#include <algorithm>
#include <cmath>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr float kTriggerThreshold = 0.1f;
constexpr double kFreeRateFloor = 0.000001;
constexpr double kSyncRateFloor = 0.00001;
// Longest period the clock accepts; extreme FM beyond it simply holds the clock.
constexpr double kLongestPeriodMs = 1e15;

// Clock-FM amounts that select an exact rate multiplier instead of the exponential law: the
// front panel's detents. Open intervals; the first match wins.
struct MultiplierWindow {
    float low;
    float high;
    float multiplier;
};
// Each window is about 0.01 wide and centred where the exponential law, 64 to the amount, gives
// nearly the same factor: 64^(1/6) = 2, 64^0.5 = 8. Inside it the factor becomes exact.
constexpr std::array<MultiplierWindow, 6> kMultiplierWindows{{
    {0.16166666f, 0.17166667f, 2.0f},
    {0.25916f, 0.26916f, 3.0f},
    {0.32833335f, 0.33833334f, 4.0f},
    {0.425827f, 0.435827f, 6.0f},
    {0.495f, 0.505f, 8.0f},
    {0.6616667f, 0.6716667f, 16.0f},
}};

float multiplierFor(float amount)
{
    for (const MultiplierWindow& w : kMultiplierWindows)
        if (amount > w.low && amount < w.high)
            return w.multiplier;
    return 1.0f;
}

float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// Semitone number of a control value: 1/24 per semitone, rounded half away from zero. The
// integer conversion truncates like std::trunc but stays inline; from 2^23 on every float is an
// integer already.
float semitones(float x)
{
    // For example 0.0625 gives 1.5 + 0.5 = 2, and -0.0625 gives -2.
    const float y = x >= 0.0f ? 24.0f * x + 0.5f : 24.0f * x - 0.5f;
    // The test also keeps the int32_t conversion in range; NaN fails it and ends as 0 below.
    if (std::fabs(y) < 8388608.0f)
        return static_cast<float>(static_cast<int32_t>(y));
    return std::isfinite(y) ? y : 0.0f;
}

} // namespace

StepSequencer::StepSequencer()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, -1},
                 {{OutputPort{PortOutputA, true, true}, OutputPort{PortOutputB, true, true},
                   OutputPort{PortQuantizedA, true, false}, OutputPort{PortQuantizedB, true, false},
                   OutputPort{PortClock, true, true}, OutputPort{PortGateBus1, true, true},
                   OutputPort{PortGateBus2, true, true}, OutputPort{PortGateBus3, true, true},
                   OutputPort{PortClockGate, true, true}, OutputPort{PortPosition1, true, true}}},
                 {{PortOnOffTrigger, PortOffTrigger, PortOnTrigger, PortClockPwm, PortClockFm, PortInputA, PortInputB,
                   PortKeyboard, PortStepTrigger, PortResetTrigger}})
{
    // Position 1 feeds the OutBus2 gate and keeps the step clear of the skip rule, which acts on
    // position 2.
    stepPositions_.fill(1);
}

int StepSequencer::initModule(ModuleParams&)
{
    running_ = gatesEnabled_ = runRequest_ = resetRequest_ = 0;
    advanceButton_ = advanceRequest_ = 0;
    clockFm_ = 0.0f;
    multiplier_ = 1.0f;
    pwmAmount_ = 1.0f;
    period_ = 1000.0;
    width_ = 0.5;
    clock_ = 0;
    phase_ = 0.0;
    clockRate_ = 1.0;
    sixteenSteps_ = 1;
    randomOrder_ = 0;
    // The seed has to lie strictly between 0 and 1, the range the map in advance works in. As it
    // is fixed, the random order repeats after each init.
    randomState_ = 0.0001;
    currentStep_ = 0;
    stepValues_.fill(0.0f);
    stepPositions_.fill(1);
    skipMode_ = SkipModeOff;
    onOffGateMode_ = 1;
    smoothedA_ = smoothedB_ = targetA_ = targetB_ = 0.0f;
    latchedKeyboard_.fill(0.0f);
    sampledKeyboard_.fill(0.0f);
    outputListeners_.fill(0);
    wasActive_.fill(0);
    previousLevel_.fill(0);
    stepChanged_.store(0, std::memory_order_relaxed);
    onSampleRate();
    publishLamps();
    return 0;
}

void StepSequencer::onSampleRate()
{
    const double rate = rate_;
    blocksPerSecond_ = rate / blockLength_;
    msPerBlock_ = blockLength_ * 1000.0 / rate;
    smoothingCoefficient_ = OnePole::coefficient(0.1 * rate / 1000.0);
}

void StepSequencer::onAcquire(int output, int)
{
    ++outputListeners_[static_cast<size_t>(output)];
    // The quantised outputs read the row outputs, so those must be computed too.
    if (output == OutQuantizedA)
        ++outputListeners_[OutA];
    else if (output == OutQuantizedB)
        ++outputListeners_[OutB];
}

void StepSequencer::releaseOutput(int port, int voice)
{
    const int o = outputIndex(port);
    if (o < 0)
        return;
    // Mirrors onAcquire, including the extra count on the row output. The floor at 0 keeps an
    // unmatched release from making a count negative.
    auto drop = [this](int k) {
        if (outputListeners_[static_cast<size_t>(k)] > 0)
            --outputListeners_[static_cast<size_t>(k)];
    };
    drop(o);
    if (o == OutQuantizedA)
        drop(OutA);
    else if (o == OutQuantizedB)
        drop(OutB);
    ModuleBase::releaseOutput(port, voice);
}

void StepSequencer::onCleared() { wasActive_.fill(0); }

void StepSequencer::onVoiceDropped(int voice)
{
    latchedKeyboard_[static_cast<size_t>(voice)] = 0.0f;
    sampledKeyboard_[static_cast<size_t>(voice)] = 0.0f;
}

int32_t StepSequencer::isStepLit(int step) const
{
    // One load gives step and mode together, so the two match. Lamps count from 1: with
    // currentStep_ 2 in two-row mode, lamps 3 and 11 light.
    const int32_t state = lampState_.load(std::memory_order_relaxed);
    const int current = state & 0xff;
    if (state & 0x100)
        return step == current + 1 ? 1 : 0;
    return (step == current + 1 || step == current + 9) ? 1 : 0;
}

void StepSequencer::publishLamps()
{
    lampState_.store((currentStep_ & 0xff) | (sixteenSteps_ ? 0x100 : 0), std::memory_order_relaxed);
}

void StepSequencer::applyParams(ModuleParams& params, int code)
{
    auto& p = static_cast<SequencerParams&>(params);
    switch (code) {
    case CodeAdvance:
        // A level, not a request: processActive reads it again each block for as long as the
        // button is held.
        advanceButton_ = p.advanceButton;
        break;
    case CodeReset:
        resetRequest_ = 1;
        break;
    case CodeRun:
        // Consumed by the next block, where it toggles, so it stops a running sequencer. Two
        // presses before that block count as one.
        runRequest_ = 1;
        break;
    case CodeStop:
        // The clock is left high: the next block lets it fall, unless the advance button holds it.
        running_ = 0;
        gatesEnabled_ = 0;
        phase_ = 0.0;
        clock_ = 1;
        break;
    case CodeStep:
        if (p.stepIndex < 0 || p.stepIndex > 15)
            break;
        // The editor gives -1..1; far beyond that the rows' outputs would leave any sane bound.
        stepValues_[static_cast<size_t>(p.stepIndex)] = std::clamp(finiteOr(p.stepValue, 0.0f), -64.0f, 64.0f);
        // While stopped, editing a step also selects it, so that its value reaches the outputs; a
        // nonzero applying field prevents the jump. In two-row mode index 10 selects column 2.
        if (!running_ && p.applying == 0) {
            currentStep_ = (sixteenSteps_ || p.stepIndex < 8) ? p.stepIndex : p.stepIndex - 8;
            publishLamps();
        }
        break;
    case CodeBusSwitch:
        if (p.stepIndex >= 0 && p.stepIndex <= 15)
            stepPositions_[static_cast<size_t>(p.stepIndex)] = std::clamp(p.busPosition, 0, 2);
        break;
    case CodeClock: {
        double rate;
        if (p.tempoSync) {
            const double beats = static_cast<double>(p.tempo) / 60.0;
            // At 120 bpm beats is 2: division 4 gives 8 steps per second, -4 gives 0.5, and 0
            // gives 0, which the floor then replaces.
            rate = p.division >= 0 ? p.division * beats : beats / -static_cast<double>(p.division);
            if (!(rate >= kSyncRateFloor) || !std::isfinite(rate))
                rate = kSyncRateFloor;
        } else {
            rate = p.rate;
            if (!(rate >= kFreeRateFloor) || !std::isfinite(rate))
                rate = kFreeRateFloor;
        }
        clockRate_ = rate;
        period_ = 1000.0 / rate;
        width_ = finiteOr(p.width, static_cast<float>(width_));
        clockFm_ = finiteOr(p.clockFm, 0.0f);
        multiplier_ = multiplierFor(clockFm_);
        pwmAmount_ = finiteOr(p.pwm, pwmAmount_);
        const int32_t sixteen = p.sixteenSteps != 0 ? 1 : 0;
        // A 16-step position carried into two-row mode becomes its column.
        if (!sixteen && currentStep_ >= 8)
            currentStep_ -= 8;
        sixteenSteps_ = sixteen;
        randomOrder_ = p.randomOrder != 0 ? 1 : 0;
        skipMode_ = std::clamp(p.skipMode, 0, 2);
        onOffGateMode_ = p.onOffMode != 0 ? 1 : 0;
        publishLamps();
        break;
    }
    default:
        break;
    }
}

// Raises the clock without advancing, so the step it stands on is played first. The phase is left
// alone: if the sequencer was already running, the on time counted so far still holds.
void StepSequencer::start()
{
    running_ = 1;
    clock_ = 1;
    gatesEnabled_ = 1;
}

// Keeps currentStep_, so a later start resumes there. Unlike CodeStop, it drops the clock at once.
void StepSequencer::stop()
{
    running_ = 0;
    phase_ = 0.0;
    clock_ = 0;
    gatesEnabled_ = 0;
}

void StepSequencer::latchKeyboard()
{
    for (int v = 0; v < voiceCount_; ++v)
        latchedKeyboard_[static_cast<size_t>(v)] = sampledKeyboard_[static_cast<size_t>(v)];
}

// Leaves running_ as it is. When called while stopped and before runClock, the clock raised here
// falls again in the same block unless an advance is requested.
void StepSequencer::restart()
{
    currentStep_ = 0;
    phase_ = 0.0;
    clock_ = 1;
    latchKeyboard();
}

void StepSequencer::advance()
{
    latchKeyboard();
    if (randomOrder_) {
        // Logistic map at r = 4: chaotic in (0, 1), nudged off the two points where it would stick.
        double x = 4.0 * randomState_ * (1.0 - randomState_);
        if (x == 0.0)
            x = 1e-11;
        else if (x == 1.0)
            x = 0.99999999999;
        randomState_ = x;
        // Rounds to 0..15 or 0..7: x = 0.5 in two-row mode gives 3.5 + 0.5, step 4.
        currentStep_ = static_cast<int32_t>(x * (sixteenSteps_ ? 15.0 : 7.0) + 0.5);
    } else {
        ++currentStep_;
    }
    if (currentStep_ >= rowLength())
        currentStep_ = 0;
}

// In two-row mode a column counts as soon as either of its steps has the position. The + 8 stays
// inside the 16 entries because applyParams folds the step below 8 when that mode is set.
bool StepSequencer::onBus(int position) const
{
    const size_t c = static_cast<size_t>(currentStep_);
    if (sixteenSteps_)
        return stepPositions_[c] == position;
    return stepPositions_[c] == position || stepPositions_[c + 8] == position;
}

// Returns false, with level untouched, when voice slot 0 is unpatched. Only the first sample of
// the block is looked at, and for per-voice sources one high voice is enough.
bool StepSequencer::triggerLevel(int input, int32_t& level) const
{
    const auto& slots = inputs_[static_cast<size_t>(input)];
    const SignalBuffer* first = slots[0];
    if (!first)
        return false;
    if (first->voiceShared) {
        level = (first->samples && first->samples[0] > kTriggerThreshold) ? 1 : 0;
        return true;
    }
    level = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        const SignalBuffer* b = slots[static_cast<size_t>(v)];
        if (b && b->samples && b->samples[0] > kTriggerThreshold) {
            level = 1;
            break;
        }
    }
    return true;
}

bool StepSequencer::modulationValue(int input, double& value) const
{
    const auto& slots = inputs_[static_cast<size_t>(input)];
    const SignalBuffer* first = slots[0];
    if (!first)
        return false;
    value = 0.0;
    if (first->voiceShared) {
        if (first->samples)
            value = first->samples[0];
    } else {
        for (int v = 0; v < voiceCount_; ++v) {
            const SignalBuffer* b = slots[static_cast<size_t>(v)];
            if (b && b->samples)
                value += b->samples[0];
        }
    }
    if (!std::isfinite(value))
        value = 0.0;
    return true;
}

// True on both edges; callers that want only the rise also test level.
bool StepSequencer::triggerChanged(int input, Trigger slot, int32_t& level)
{
    if (!triggerLevel(input, level) || level == previousLevel_[slot])
        return false;
    previousLevel_[slot] = level;
    return true;
}

void StepSequencer::processActive()
{
    // Keyboard voltages, sampled every block and latched only at step boundaries.
    if (outputListeners_[OutQuantizedA] > 0 || outputListeners_[OutQuantizedB] > 0) {
        for (int v = 0; v < voiceCount_; ++v) {
            const SignalBuffer* kv = patched(InKeyboard) ? input(InKeyboard, v) : nullptr;
            const float x = (kv && kv->samples) ? kv->samples[0] : 0.0f;
            sampledKeyboard_[static_cast<size_t>(v)] = finiteOr(x, 0.0f);
        }
    } else {
        for (int v = 0; v < voiceCount_; ++v)
            sampledKeyboard_[static_cast<size_t>(v)] = 0.0f;
    }

    // Transport: buttons first, then the trigger inputs.
    if (runRequest_) {
        runRequest_ = 0;
        if (running_)
            stop();
        else
            start();
    }
    if (resetRequest_) {
        resetRequest_ = 0;
        restart();
    }
    advanceRequest_ = advanceButton_ != 0 ? 1 : 0;
    int32_t level = 0;
    // Overrides the button only in the block where the input changes. A rise therefore asks for
    // one step, not one per block while the input stays high.
    if (triggerChanged(InStep, TrigStep, level))
        advanceRequest_ = level;
    if (triggerChanged(InReset, TrigReset, level) && level)
        restart();
    if (triggerChanged(InOnOff, TrigOnOff, level)) {
        if (onOffGateMode_) {
            if (level)
                start();
            else
                stop();
        } else if (level) {
            if (running_)
                stop();
            else
                start();
        }
    }
    if (triggerChanged(InOn, TrigOn, level) && level)
        start();
    // Last of the transport inputs, so off wins when on and off rise in the same block.
    if (triggerChanged(InOff, TrigOff, level) && level)
        stop();

    runClock();

    // Steps on bus 3 restart the sequence or are skipped.
    if (skipMode_ != SkipModeOff && (running_ || advanceRequest_) && onBus(2)) {
        // Just one move per block: with steps 3 and 4 on bus 3 in sequential order, arriving at 3
        // goes on to 4 now and to 5 in the next block. So even a sequence with all its steps on
        // bus 3 cannot trap this code in a loop.
        if (skipMode_ == SkipModeReset)
            restart();
        else
            advance();
    }

    const size_t c = static_cast<size_t>(currentStep_);
    targetA_ = stepValues_[c];
    targetB_ = sixteenSteps_ ? targetA_ : stepValues_[c + 8];

    writeOutputs();

    if (clock_)
        stepChanged_.store(1, std::memory_order_relaxed);
    publishLamps();
}

void StepSequencer::runClock()
{
    if (!running_ && !advanceRequest_ && !clock_)
        return;

    double period = period_;
    double fm = 0.0;
    if (modulationValue(InFm, fm) && fm != 0.0 && clockFm_ != 0.0f) {
        // The exact multiplier needs a modulation of at least 1. With an amount of 0.5, fm = 1
        // gives 8 times the rate, while fm = 0.5 gives 64^0.25, about 2.83 times.
        if (multiplier_ != 1.0f && fm >= 1.0)
            period = period_ / multiplier_;
        else
            period = 1000.0 / (clockRate_ * std::pow(64.0, static_cast<double>(clockFm_) * fm));
        period = std::min(period, kLongestPeriodMs);
    }

    double onTime;
    double pwm = 0.0;
    if (modulationValue(InPwm, pwm)) {
        const double w = pwm * pwmAmount_ * 0.5 + width_;
        onTime = w < 0.001 ? 0.001 * period : w > 0.999 ? 0.999 * period : w * period;
    } else {
        onTime = width_ * period;
    }
    // From phase 0 a step then stays high for two blocks: the phase is one block's time in the
    // second and reaches the limit in the third.
    onTime = std::max(onTime, 2.0 * msPerBlock_);

    if (clock_) {
        if (running_) {
            phase_ += msPerBlock_;
            if (phase_ >= onTime)
                clock_ = 0;
        } else if (!advanceRequest_) {
            clock_ = 0;
        }
    } else if (advanceRequest_) {
        // A request held while stopped gives a single step, since clock_ then stays high until the
        // request ends. Phase 0 starts a full period for the new step.
        clock_ = 1;
        phase_ = 0.0;
        advance();
    } else {
        phase_ += msPerBlock_;
        if (phase_ >= period) {
            // Keeping the remainder holds the average rate: with a period of 10 and 3 per block,
            // the phase reaches 12 and goes on from 2.
            phase_ -= period;
            // A period shorter than the block resolution cannot be shown; do not let the phase
            // run ahead, or the clock would race once the period grows again.
            if (phase_ >= period)
                phase_ = period > 0.0 ? std::fmod(phase_, period) : 0.0;
            clock_ = 1;
            advance();
        }
    }
}

void StepSequencer::fillShared(int o, float value)
{
    SignalBuffer& b = output(o, 0);
    shiftHistory(b);
    fillBlock(b, value);
    wasActive_[static_cast<size_t>(o)] = 1;
}

// Zeroes an output once, when it was written before and no longer is. Per-voice outputs have all
// kMaxVoices buffers cleared, because the voice count may have been larger when they were written.
void StepSequencer::clearUnlistened(int o)
{
    if (!wasActive_[static_cast<size_t>(o)])
        return;
    wasActive_[static_cast<size_t>(o)] = 0;
    const bool perVoice = o == OutQuantizedA || o == OutQuantizedB;
    const int voices = perVoice ? kMaxVoices : 1;
    for (int v = 0; v < voices; ++v)
        clearStorage(output(o, v));
}

void StepSequencer::writeSmoothed(int o, float target, float& state)
{
    // The smoother's state freezes while nobody listens, and for a new listener it glides on from
    // there.
    if (outputListeners_[static_cast<size_t>(o)] <= 0) {
        clearUnlistened(o);
        return;
    }
    SignalBuffer& b = output(o, 0);
    shiftHistory(b);
    const float c = smoothingCoefficient_;
    float s = state;
    for (int i = 0; i < blockLength_; ++i) {
        // OnePole::step, not a plain glide: toward 0 from a tiny value the glide would pass
        // through denormals within the block.
        s = OnePole::step(s, target, c);
        b.samples[i] = s;
    }
    state = flushTiny(s);
    wasActive_[static_cast<size_t>(o)] = 1;
}

// Written per voice, as each voice adds its own latched keyboard value to the row's note. The unit
// is semitones over 48: a row value of 0.5 is 12 semitones, so 0.25 before the keyboard is added.
void StepSequencer::writeQuantized(int o, int source, float target)
{
    if (outputListeners_[static_cast<size_t>(o)] <= 0) {
        clearUnlistened(o);
        return;
    }
    // Unpatched, the row's target is quantised rather than its smoothed output: the smoother is
    // still on its way at the block where the step changes, and would give a wrong semitone there.
    const float fromTarget = semitones(target) / 48.0f;
    const bool usesSource = patched(source);
    for (int v = 0; v < voiceCount_; ++v) {
        SignalBuffer& b = output(o, v);
        shiftHistory(b);
        const float keyboard = latchedKeyboard_[static_cast<size_t>(v)];
        const SignalBuffer* src = usesSource ? input(source, v) : nullptr;
        if (src && src->samples) {
            for (int i = 0; i < blockLength_; ++i)
                b.samples[i] = semitones(src->samples[i]) / 48.0f + keyboard;
        } else {
            fillBlock(b, fromTarget + keyboard);
        }
    }
    wasActive_[static_cast<size_t>(o)] = 1;
}

void StepSequencer::writeOutputs()
{
    // A disabled output is treated like an unlistened one, so the bus gates go to zero, history
    // included, when gatesEnabled_ falls.
    auto shared = [this](int o, bool enabled, float value) {
        if (enabled && outputListeners_[static_cast<size_t>(o)] > 0)
            fillShared(o, value);
        else
            clearUnlistened(o);
    };
    const float clock = clock_ ? 1.0f : 0.0f;

    // Rows first, so that a quantised output whose input is patched from a row output reads this
    // block's samples.
    writeSmoothed(OutA, targetA_, smoothedA_);
    writeSmoothed(OutB, targetB_, smoothedB_);
    writeQuantized(OutQuantizedA, InA, targetA_);
    writeQuantized(OutQuantizedB, InB, targetB_);
    shared(OutClock, true, clock);
    shared(OutClockGate, true, onBus(0) ? clock : 0.0f);
    const bool gates = gatesEnabled_ != 0;
    // Positions count from 0 and the bus names from 1, so position 1 is OutBus2. In two-row mode a
    // column can raise two gates at once.
    shared(OutBus2, gates, onBus(1) ? 1.0f : 0.0f);
    shared(OutBus3, gates, onBus(2) ? 1.0f : 0.0f);
    shared(OutBus1, gates, onBus(0) ? 1.0f : 0.0f);
    shared(OutPosition1, true, currentStep_ == 0 ? 1.0f : 0.0f);
}

} // namespace morvox
