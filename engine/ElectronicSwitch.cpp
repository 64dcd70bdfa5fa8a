/*
 * Each voice switches between two signals, A and B, according to where a control signal lies
 * against a threshold learned from that control, and smooths the result with a one-pole lag. For
 * each block processActive decides which voices compute and silences the others; prepareVoice then
 * updates a voice's threshold, and switchGroup renders the samples. The held target, the lag state
 * and the learned range live in the voice and carry over between blocks.
 */
#include "ElectronicSwitch.h"

#include <cmath>

#include "ModulationMath.h"
#include "OnePole.h"

namespace morvox {
namespace {

// Anything larger (or undefined) reads as 0.
constexpr float kLargestSample = 3.0e38f;

} // namespace

ElectronicSwitch::ElectronicSwitch()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, false, false}}}, {{PortA, PortB, PortControl}})
{
}

int ElectronicSwitch::initModule(ModuleParams& /*params*/)
{
    silence_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!silence_)
        return 1;
    coefficient_ = lagCoefficient(kSmoothingTime, rate_ * 0.01f);
    voices_.fill(Voice{});
    return 0;
}

void ElectronicSwitch::freeModule() { engineRelease(silence_); }

// 0.1 ms at any rate: about 0.203 (4.41 samples) at 44.1 kHz.
void ElectronicSwitch::onSampleRate() { coefficient_ = lagCoefficient(kSmoothingTime, rate_ * 0.01f); }

void ElectronicSwitch::onInputChanged(int input, int voice)
{
    if (input == InControl) {
        // An inverted range makes the next control value set both ends: 0.4 gives minimum and
        // maximum 0.4, hence a middle of 0.4. New A or B inputs leave the learned range alone.
        voices_[static_cast<size_t>(voice)].minimum = 1.0f;
        voices_[static_cast<size_t>(voice)].maximum = -1.0f;
    }
}

void ElectronicSwitch::onCleared()
{
    for (auto& s : voices_) {
        s = Voice{};
        // While this is false, silence() leaves the output storage alone; prepareVoice sets it
        // again.
        s.written = false;
    }
}

void ElectronicSwitch::onVoiceDropped(int voice)
{
    voices_[static_cast<size_t>(voice)] = Voice{};
    voices_[static_cast<size_t>(voice)].written = false;
}

bool ElectronicSwitch::computes(int v) const
{
    return listeners_ > 0 && isSounding(v) && inputConnected(InControl, v) &&
           (inputConnected(InA, v) || inputConnected(InB, v));
}

void ElectronicSwitch::silence(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    // Storage is cleared once when a voice stops, not on every idle block. The state is reset too,
    // so a returning voice learns its threshold afresh.
    if (s.written)
        clearStorage(output(0, voice));
    s = Voice{};
    s.written = false;
}

// Per-block part of one voice: flags, history and the learned threshold.
void ElectronicSwitch::prepareVoice(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    SignalBuffer& out = output(0, voice);
    const SignalBuffer* a = inputConnected(InA, voice) ? input(InA, voice) : nullptr;
    const SignalBuffer* b = inputConnected(InB, voice) ? input(InB, voice) : nullptr;
    out.blockConstant = ((!a || a->blockConstant) && (!b || b->blockConstant)) ? 1 : 0;
    s.written = true;
    shiftHistory(out);

    // Only the first sample of a block teaches the threshold, so peaks later in the block are
    // missed. The range only widens until it is reset: values of 0.2 and 0.8 put the middle at
    // 0.5.
    const float c0 = finiteOr(input(InControl, voice)->samples[0], 0.0f);
    if (c0 > s.maximum)
        s.maximum = c0;
    if (c0 < s.minimum)
        s.minimum = c0;
    const float middle = (s.maximum + s.minimum) * 0.5f;
    // Between the two limits neither source is selected, which keeps a control hovering around the
    // middle from toggling the switch.
    s.upper = middle + kBand;
    s.lower = middle - kBand;
}

// Voices run in groups so that their independent lag chains overlap in the processor. An
// unpatched source reads as silence.
template <int N>
void ElectronicSwitch::switchGroup(const int* voices)
{
    const float* c[N];
    const float* a[N];
    const float* b[N];
    float* out[N];
    float upper[N], lower[N], target[N], smoothed[N];
    for (int k = 0; k < N; ++k) {
        const int v = voices[k];
        const Voice& s = voices_[static_cast<size_t>(v)];
        c[k] = input(InControl, v)->samples;
        a[k] = inputConnected(InA, v) ? input(InA, v)->samples : silence_;
        b[k] = inputConnected(InB, v) ? input(InB, v)->samples : silence_;
        out[k] = output(0, v).samples;
        upper[k] = s.upper;
        lower[k] = s.lower;
        target[k] = s.target;
        smoothed[k] = s.smoothed;
    }
    const float coefficient = coefficient_;
    for (int i = 0; i < blockLength_; ++i)
        for (int k = 0; k < N; ++k) {
            // Selects without branches: an audio-rate control would defeat prediction.
            const float control = c[k][i];
            // Above upper takes A, below lower takes B. In between, or with a NaN control, the
            // target keeps its last sample value and does not follow the source.
            float t = control < lower[k] ? b[k][i] : target[k];
            t = control > upper[k] ? a[k][i] : t;
            // This has to come before the lag, whose state feeds back into itself and would hold
            // on to a NaN.
            target[k] = std::fabs(t) <= kLargestSample ? t : 0.0f;
            smoothed[k] = OnePole::step(smoothed[k], target[k], coefficient);
            out[k][i] = smoothed[k];
        }
    for (int k = 0; k < N; ++k) {
        Voice& s = voices_[static_cast<size_t>(voices[k])];
        s.target = target[k];
        s.smoothed = flushTiny(smoothed[k]);
    }
}

void ElectronicSwitch::processActive()
{
    const SignalBuffer* control0 = inputs_[InControl][0];
    const SignalBuffer* a0 = inputs_[InA][0];
    const SignalBuffer* b0 = inputs_[InB][0];
    // Voice 0 can stand for all voices when the control and every connected source are shared; a
    // missing source does not prevent it.
    const bool shared = control0 && control0->voiceShared && (!a0 || a0->voiceShared) && (!b0 || b0->voiceShared) &&
                        computes(0);
    output(0, 0).voiceShared = shared ? 1 : 0;
    int group[kGroup];
    int grouped = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        // When shared, only voice 0 is rendered and the others are silenced.
        if (!computes(v) || (v > 0 && shared)) {
            silence(v);
            continue;
        }
        // Must precede switchGroup, which reads the limits set here.
        prepareVoice(v);
        group[grouped++] = v;
        if (grouped == kGroup) {
            switchGroup<kGroup>(group);
            grouped = 0;
        }
    }
    // Voices short of a full group run singly: with groups of 4, six voices make one group and two
    // single runs.
    for (int k = 0; k < grouped; ++k)
        switchGroup<1>(group + k);
}

} // namespace morvox
