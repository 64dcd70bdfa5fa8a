#include "EnvelopeFollower.h"

#include <cmath>

#include "ModulationMath.h"

namespace morvox {
namespace {

// Magnitudes beyond this (and undefined ones) read as 0, so a runaway source cannot leave the
// follower's state infinite.
constexpr float kLargestMagnitude = 1.0e30f;

} // namespace

EnvelopeFollower::EnvelopeFollower()
    : ModuleBase(ModuleTraits{36, CodeVoiceCount, CodeVoiceState}, {{OutputPort{3, true, false}}}, {{1}})
{
}

int EnvelopeFollower::initModule(ModuleParams& /*params*/)
{
    time_ = 20.0f;
    fast_ = false;
    coefficient_ = lagCoefficient(time_, rate_ * 0.01f);
    level_.fill(0.0f);
    written_.fill(true);
    return 0;
}

void EnvelopeFollower::onSampleRate() { coefficient_ = lagCoefficient(time_, rate_ * 0.01f); }

void EnvelopeFollower::applyParams(ModuleParams& base, int code)
{
    if (code != CodeParameters)
        return;
    const auto& p = static_cast<const EnvelopeFollowerParams&>(base);
    time_ = std::max(finiteOr(p.time, 0.0f), 0.0f);
    coefficient_ = lagCoefficient(time_, rate_ * 0.01f);
    fast_ = time_ < kFastBelow;
}

void EnvelopeFollower::onCleared()
{
    level_.fill(0.0f);
    written_.fill(false);
}

void EnvelopeFollower::onVoiceDropped(int voice)
{
    level_[static_cast<size_t>(voice)] = 0.0f;
    written_[static_cast<size_t>(voice)] = false;
}

void EnvelopeFollower::processActive()
{
    for (int v = 0; v < voiceCount_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(0, v);
        const bool sounding = isSounding(v);
        if (!sounding || listeners_ <= 0 || !inputConnected(0, v)) {
            if (written_[vi])
                clearStorage(out);
            written_[vi] = false;
            // A sounding voice without listeners keeps its level; without input it has none.
            if (!sounding || !inputConnected(0, v))
                level_[vi] = 0.0f;
            continue;
        }
        written_[vi] = true;
        shiftHistory(out);
        const SignalBuffer* in = input(0, v);
        out.blockConstant = fast_ ? in->blockConstant : 1;
        float level = level_[vi];
        for (int i = 0; i < blockLength_; ++i) {
            float magnitude = std::fabs(in->samples[i]);
            if (!(magnitude <= kLargestMagnitude))
                magnitude = 0.0f;
            level = lagStep(level, magnitude, coefficient_);
            out.samples[i] = level;
        }
        level_[vi] = flushTiny(level);
    }
}

} // namespace morvox
