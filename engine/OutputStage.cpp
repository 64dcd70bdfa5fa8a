// The engine's output stage: the mixer outputs, the mono mix of the sounding voices (or the
// A440 tone), the DC blocker, the reverb send and returns, pan, chorus and delay, the engine's
// left and right outputs into the patch, and the master gain on the way to the host.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "LookupTable.h"
#include "OnePole.h"
#include "SynthEngine.h"

namespace morvox {
namespace {

// Gains closer than this to their targets take them at once.
constexpr float kLevelEpsilon = 1e-4f;

} // namespace

void SynthEngine::writeMixerOutputs()
{
    if (mixerLeft_.listeners <= 0 && mixerRight_.listeners <= 0)
        return;
    auto write = [this](VoiceOutput& out, int slot, float Voice::*level, int v) {
        const size_t vi = static_cast<size_t>(v);
        const SignalBuffer* in = inputs_[static_cast<size_t>(slot)][vi];
        if (out.listeners > 0 && in) {
            SignalBuffer& b = out.buffers[vi];
            shiftHistory(b);
            for (int i = 0; i < blockLength_; ++i)
                b.samples[i] = voices_[vi].*level * in->samples[i];
            out.written[vi] = 1;
        } else if (out.written[vi]) {
            clearStorage(out.buffers[vi]);
            out.written[vi] = 0;
        }
    };
    for (int v = 0; v < activeVoices_; ++v) {
        if (voices_[static_cast<size_t>(v)].state != VoiceSounding)
            continue;
        write(mixerLeft_, SlotAudio1Mixer, &Voice::level1, v);
        write(mixerRight_, SlotAudio2Mixer, &Voice::level2, v);
    }
}

void SynthEngine::mixVoice(int v, MixIntoKernel mix)
{
    const size_t vi = static_cast<size_t>(v);
    const int b = blockLength_;
    float* mono = monoBus_.get();
    if (const SignalBuffer* pan = inputs_[SlotPanMixer][vi]) {
        for (int i = 0; i < b; ++i)
            mono[i] = flushTiny(mono[i] + pan->samples[i]);
        return;
    }
    const SignalBuffer* in1 = inputs_[SlotAudio1Mixer][vi];
    const SignalBuffer* in2 = inputs_[SlotAudio2Mixer][vi];
    const float t1 = mixerLevel1_;
    const float t2 = mixerLevel2_;
    float& v1 = voices_[vi].level1;
    float& v2 = voices_[vi].level2;
    const bool gliding1 = std::fabs(v1 - t1) > kLevelEpsilon;
    const bool gliding2 = std::fabs(v2 - t2) > kLevelEpsilon;
    const bool play1 = t1 != 0.0f || (gliding1 && in1);
    const bool play2 = t2 != 0.0f || (gliding2 && in2);
    if (play1 && play2 && in1 && in2) {
        if (!gliding1 && !gliding2) {
            if (mix) {
                mix(mono, in1->samples, t1, in2->samples, t2, b);
            } else {
                for (int i = 0; i < b; ++i)
                    mono[i] += t1 * in1->samples[i] + t2 * in2->samples[i];
            }
            v1 = t1;
            v2 = t2;
        } else {
            for (int i = 0; i < b; ++i) {
                v1 = OnePole::step(v1, t1, smoothLevels_);
                v2 = OnePole::step(v2, t2, smoothLevels_);
                mono[i] += v1 * in1->samples[i] + v2 * in2->samples[i];
            }
        }
        return;
    }
    if (play1 && in1) {
        if (mix) {
            mix(mono, in1->samples, t1, nullptr, 0.0f, b);
        } else {
            for (int i = 0; i < b; ++i)
                mono[i] += t1 * in1->samples[i];
        }
        v1 = t1;
    }
    if (play2 && in2) {
        if (mix) {
            mix(mono, nullptr, 0.0f, in2->samples, t2, b);
        } else {
            for (int i = 0; i < b; ++i)
                mono[i] += t2 * in2->samples[i];
        }
        v2 = t2;
    }
}

void SynthEngine::mixAndOutput(float* left, float* right)
{
    writeMixerOutputs();
    mixMono();
    // Every block, not only while a return amount is set: a patched OUTPUT_REVERB keeps the
    // reverb listened to (and running) with both amounts at 0. Unlistened, it returns at once.
    const float* reverbInput = monoBus_.get();
    if (const SignalBuffer* send = inputs_[SlotReverbSend][0]) {
        std::memcpy(reverbSend_.get(), send->samples, sizeof(float) * static_cast<size_t>(blockLength_));
        reverbInput = reverbSend_.get();
    }
    reverb_.processInput(reverbInput);
    panToStereo(left, right);
    overrideChannel(SlotLeftMixer, left);
    overrideChannel(SlotRightMixer, right);
    addReverbReturn(reverbReturnLeft_, ReverbEffect::PortLeft, reverbAmountLeft_, left);
    addReverbReturn(reverbReturnRight_, ReverbEffect::PortRight, reverbAmountRight_, right);
    const float* mono = monoBus_.get();
    if (chorusOn_) {
        chorus_.process(mono, left, right, blockLength_);
        if (delayOn_)
            delay_.processStereo(left, right, blockLength_);
    } else if (delayOn_) {
        delay_.processMono(mono, left, right, blockLength_);
    }
    writeEngineOutput(outLeft_, left);
    writeEngineOutput(outRight_, right);
    applyMasterGain(left, right);
}

void SynthEngine::mixMono()
{
    const int b = blockLength_;
    float* mono = monoBus_.get();
    zeroSamples(mono, b);
    if (a440On_ == 1) {
        const float n = static_cast<float>(tables_.sine.count);
        const float step = n * 440.0f / sampleRate_;
        const float* sine = tables_.sine.data;
        for (int k = 0; k < b; ++k) {
            a440Phase_ += step;
            while (a440Phase_ > n - 1.0f)
                a440Phase_ -= n;
            mono[k] = readAt(sine, a440Phase_) * 0.25f;
        }
    }
    const MixIntoKernel mix = voiceLanes() ? mixIntoKernel() : nullptr;
    for (int v = 0; v < activeVoices_; ++v)
        if (voices_[static_cast<size_t>(v)].state == VoiceSounding)
            mixVoice(v, mix);
    // The DC blocker. One bad sample must not stay in its state for good.
    if (!std::isfinite(dcState_))
        dcState_ = 0.0f;
    for (int i = 0; i < b; ++i) {
        dcState_ = flushTiny(dcPole_ * dcState_ + dcOneMinusPole_ * mono[i]);
        mono[i] = flushTiny(mono[i] - dcState_);
    }
}

void SynthEngine::panToStereo(float* L, float* R)
{
    const int b = blockLength_;
    const float* mono = monoBus_.get();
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
            leftGain_ = OnePole::step(leftGain_, targetLeft, smoothLevels_);
            rightGain_ = OnePole::step(rightGain_, targetRight, smoothLevels_);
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
}

void SynthEngine::overrideChannel(int slot, float* out)
{
    const auto& connected = inputs_[static_cast<size_t>(slot)];
    if (!connected[0])
        return;
    bool first = true;
    for (int v = 0; v < activeVoices_; ++v) {
        const SignalBuffer* in = connected[static_cast<size_t>(v)];
        if (voices_[static_cast<size_t>(v)].state != VoiceSounding || !in)
            continue;
        for (int i = 0; i < blockLength_; ++i)
            out[i] = first ? in->samples[i] : flushTiny(out[i] + in->samples[i]);
        first = false;
    }
}

void SynthEngine::addReverbReturn(SignalBuffer*& held, int port, float amount, float* out)
{
    if (amount != 0.0f) {
        if (!held)
            held = reverb_.acquireOutput(port, 0);
        if (held)
            for (int i = 0; i < blockLength_; ++i)
                out[i] += held->samples[i] * amount;
    } else if (held) {
        reverb_.releaseOutput(port, 0);
        held = nullptr;
    }
}

void SynthEngine::writeEngineOutput(SharedOutput& out, const float* signal)
{
    if (out.listeners <= 0)
        return;
    shiftHistory(out.buffer);
    // These feed the patch, where a loop back into the mixer's left or right input gains
    // once per sounding voice: they clip like the external input, so such a loop saturates
    // instead of growing to infinity. Flushed, too: tiny effect tails would be denormal.
    for (int i = 0; i < blockLength_; ++i)
        out.buffer.samples[i] = flushTiny(std::clamp(signal[i], -kSignalLimit, kSignalLimit));
    out.written = 1;
}

void SynthEngine::applyMasterGain(float* L, float* R)
{
    const int b = blockLength_;
    if (!std::isfinite(masterGain_))
        masterGain_ = masterGainTarget_;
    outputStarted_ = true;
    voicesCut_ = false;
    // The host gets no denormals: a quiet signal through a low master gain would give them.
    if (std::fabs(masterGain_ - masterGainTarget_) > kLevelEpsilon) {
        for (int i = 0; i < b; ++i) {
            masterGain_ = OnePole::step(masterGain_, masterGainTarget_, smoothLevels_);
            L[i] = flushTiny(L[i] * masterGain_);
            R[i] = flushTiny(R[i] * masterGain_);
        }
    } else {
        masterGain_ = masterGainTarget_;
        if (masterGainTarget_ == 0.0f) {
            zeroSamples(L, b);
            zeroSamples(R, b);
        } else {
            for (int i = 0; i < b; ++i) {
                L[i] = flushTiny(L[i] * masterGainTarget_);
                R[i] = flushTiny(R[i] * masterGainTarget_);
            }
        }
    }
}

} // namespace morvox
