/*
 * Turns each voice's rectified input into a smoothed level. Parameter and sample rate changes set
 * the lag coefficient; processActive then picks the voices that run in this block and hands them
 * to followGroup, which reads and writes back their levels. Two arrays hold the state per voice:
 * level_ carries the lag from block to block, and written_ tells whether the output storage may
 * still need clearing.
 */
#include "EnvelopeFollower.h"

#include <cmath>

#include "ModulationMath.h"
#include "OnePole.h"

namespace morvox {
namespace {

// Magnitudes beyond this (and undefined ones) read as 0, so a runaway source cannot leave the
// follower's state infinite.
constexpr float kLargestMagnitude = 1.0e30f;

} // namespace

EnvelopeFollower::EnvelopeFollower()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, true, false}}}, {{PortAudio}})
{
}

int EnvelopeFollower::initModule(ModuleParams& /*params*/)
{
    time_ = 20.0f;
    fast_ = false;
    // The second argument is the number of samples in one unit of time: at 44100 Hz it is 441, so
    // time 20 spans 8820 samples.
    coefficient_ = lagCoefficient(time_, rate_ * 0.01f);
    level_.fill(0.0f);
    // Starts true so that the first block clears the output of a voice that does not run.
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

// Voices run in groups so that their independent lag chains overlap in the processor.
template <int N>
void EnvelopeFollower::followGroup(const int* voices)
{
    const float* in[N];
    float* out[N];
    float level[N];
    for (int k = 0; k < N; ++k) {
        in[k] = input(0, voices[k])->samples;
        out[k] = output(0, voices[k]).samples;
        level[k] = level_[static_cast<size_t>(voices[k])];
    }
    const float c = coefficient_;
    for (int i = 0; i < blockLength_; ++i)
        for (int k = 0; k < N; ++k) {
            float magnitude = std::fabs(in[k][i]);
            // The negated comparison also catches NaN, which a plain "greater than" test would let
            // through.
            if (!(magnitude <= kLargestMagnitude))
                magnitude = 0.0f;
            level[k] = OnePole::step(level[k], magnitude, c);
            out[k][i] = level[k];
        }
    for (int k = 0; k < N; ++k)
        level_[static_cast<size_t>(voices[k])] = flushTiny(level[k]);
}

void EnvelopeFollower::processActive()
{
    int group[kGroup];
    int grouped = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(0, v);
        const bool sounding = isSounding(v);
        if (!sounding || listeners_ <= 0 || !inputConnected(0, v)) {
            // Cleared once when the voice stops running; later skipped blocks leave the zeroed
            // storage alone.
            if (written_[vi])
                clearStorage(out);
            written_[vi] = false;
            // A sounding voice without listeners keeps its level; without input it has none.
            if (!sounding || !inputConnected(0, v))
                level_[vi] = 0.0f;
            continue;
        }
        written_[vi] = true;
        // Must come before followGroup, which overwrites the block whose tail becomes the history.
        shiftHistory(out);
        out.blockConstant = fast_ ? input(0, v)->blockConstant : 1;
        group[grouped++] = v;
        if (grouped == kGroup) {
            followGroup<kGroup>(group);
            grouped = 0;
        }
    }
    // Up to three voices can be left over; they run singly, so followGroup never reads an unfilled
    // entry of group.
    for (int k = 0; k < grouped; ++k)
        followGroup<1>(group + k);
}

} // namespace morvox
