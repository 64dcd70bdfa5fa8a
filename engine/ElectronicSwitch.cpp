#include "ElectronicSwitch.h"

#include "ModulationMath.h"

namespace morvox {

ElectronicSwitch::ElectronicSwitch()
    : ModuleBase(ModuleTraits{52, CodeVoiceCount, CodeVoiceState}, {{OutputPort{4, false, false}}}, {{1, 2, 3}})
{
}

int ElectronicSwitch::initModule(ModuleParams& /*params*/)
{
    coefficient_ = lagCoefficient(kSmoothingTime, rate_ * 0.01f);
    voices_.fill(Voice{});
    return 0;
}

// 0.1 ms at any rate: about 0.203 (4.41 samples) at 44.1 kHz.
void ElectronicSwitch::onSampleRate() { coefficient_ = lagCoefficient(kSmoothingTime, rate_ * 0.01f); }

void ElectronicSwitch::onInputChanged(int input, int voice)
{
    if (input == InControl) {
        voices_[static_cast<size_t>(voice)].minimum = 1.0f;
        voices_[static_cast<size_t>(voice)].maximum = -1.0f;
    }
}

void ElectronicSwitch::onCleared()
{
    for (auto& s : voices_) {
        s = Voice{};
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
    if (s.written)
        clearStorage(output(0, voice));
    s = Voice{};
    s.written = false;
}

void ElectronicSwitch::renderVoice(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    SignalBuffer& out = output(0, voice);
    const SignalBuffer* control = input(InControl, voice);
    const SignalBuffer* a = inputConnected(InA, voice) ? input(InA, voice) : nullptr;
    const SignalBuffer* b = inputConnected(InB, voice) ? input(InB, voice) : nullptr;
    out.blockConstant = ((!a || a->blockConstant) && (!b || b->blockConstant)) ? 1 : 0;
    s.written = true;
    shiftHistory(out);

    const float c0 = finiteOr(control->samples[0], 0.0f);
    if (c0 > s.maximum)
        s.maximum = c0;
    if (c0 < s.minimum)
        s.minimum = c0;
    const float middle = (s.maximum + s.minimum) * 0.5f;
    const float upper = middle + kBand;
    const float lower = middle - kBand;

    const float* c = control->samples;
    float target = s.target;
    float smoothed = s.smoothed;
    for (int i = 0; i < blockLength_; ++i) {
        if (c[i] > upper)
            target = a ? finiteOr(a->samples[i], 0.0f) : 0.0f;
        else if (c[i] < lower)
            target = b ? finiteOr(b->samples[i], 0.0f) : 0.0f;
        smoothed = lagStep(smoothed, target, coefficient_);
        out.samples[i] = smoothed;
    }
    s.target = target;
    s.smoothed = flushTiny(smoothed);
}

void ElectronicSwitch::processActive()
{
    const SignalBuffer* control0 = inputs_[InControl][0];
    const SignalBuffer* a0 = inputs_[InA][0];
    const SignalBuffer* b0 = inputs_[InB][0];
    const bool shared = control0 && control0->voiceShared && (!a0 || a0->voiceShared) && (!b0 || b0->voiceShared) &&
                        computes(0);
    output(0, 0).voiceShared = shared ? 1 : 0;
    for (int v = 0; v < voiceCount_; ++v) {
        if (computes(v) && (v == 0 || !shared))
            renderVoice(v);
        else
            silence(v);
    }
}

} // namespace morvox
