#include "EnvelopeGenerator.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr double kAttackTarget = 1.5;    // overshoot: the attack ends when it passes 1 - margin
constexpr double kAttackMargin = 1e-3;
constexpr double kUndershoot = 0.1;      // decay and release aim this far below their end level
constexpr double kReleaseMargin = 1e-4;
constexpr double kFloor = 0.0;
constexpr float kMinAttackMs = 0.3f;
constexpr float kMinDecayMs = 1.0f;
constexpr float kMinReleaseMs = 10.0f;
constexpr float kSustainGlideMs = 2.0f;
// A sustain glide this close to its level (about 2 float ulps at 1.0, -130 dB) has ended.
constexpr float kSettled = 2.5e-7f;
// Anything smaller would be stored as a denormal float.
constexpr double kTiny = static_cast<double>(std::numeric_limits<float>::min());

// Raises x to the floor; NaN and infinities (outside input) count as below it.
float atLeast(float x, float floor) { return (std::isfinite(x) && x > floor) ? x : floor; }

double flushTiny(double x) { return (x < kTiny && x > -kTiny) ? 0.0 : x; }

} // namespace

int EnvelopeGenerator::initModule(ModuleParams& /*params*/)
{
    samplesPerMs_ = rate_ * 0.001f;
    attackCoef_ = decayCoef_ = releaseCoef_ = 1.0f;
    sustainCoef_ = OnePole::forTime(samplesPerMs_, kSustainGlideMs);
    sustainLevel_ = 1.0f;
    haveTimes_ = false;
    stage_.fill(StageFinished);
    gate_.fill(0);
    written_.fill(0);
    held_.fill(0);
    sink_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    return sink_ ? 0 : 1;
}

void EnvelopeGenerator::freeModule() { engineRelease(sink_); }

void EnvelopeGenerator::updateCoefficients()
{
    // The sustain glide follows the rate too, so that a rate change keeps every time in ms.
    sustainCoef_ = OnePole::forTime(samplesPerMs_, kSustainGlideMs);
    if (!haveTimes_)
        return;
    attackCoef_ = OnePole::forTime(samplesPerMs_, atLeast(1.5f * attackMs_, kMinAttackMs));
    decayCoef_ = OnePole::forTime(samplesPerMs_, atLeast(1.1f * decayMs_, kMinDecayMs));
    releaseCoef_ = OnePole::forTime(samplesPerMs_, atLeast(releaseMs_, kMinReleaseMs));
}

void EnvelopeGenerator::onSampleRate()
{
    samplesPerMs_ = rate_ * 0.001f;
    updateCoefficients();
}

void EnvelopeGenerator::applyParams(ModuleParams& params, int code)
{
    const size_t v = static_cast<size_t>(std::clamp(params.voice, 0, voiceCount_ - 1));
    switch (code) {
    case CodeParameters: {
        const auto& p = static_cast<const EnvelopeParams&>(params);
        attackMs_ = p.attack;
        decayMs_ = p.decay;
        releaseMs_ = p.release;
        sustainLevel_ = std::isfinite(p.sustain) ? std::clamp(p.sustain, 0.0f, 1.0f) : 0.0f;
        haveTimes_ = true;
        updateCoefficients();
        break;
    }
    case CodeResetVoice:
        stage_[v] = StageReset;
        gate_[v] = 0;
        break;
    case CodeRetrigger:
        // The next high gate reads as a rise and starts a new attack. Clearing (rather than
        // inverting) the stored gate matters when it was already low: inverting would then hide
        // the coming rise and the note would never sound.
        gate_[v] = 0;
        break;
    default:
        break;
    }
}

void EnvelopeGenerator::renderVoice(int voice)
{
    const size_t vi = static_cast<size_t>(voice);
    int32_t stage = stage_[vi];

    if (const SignalBuffer* in = input(0, voice)) {
        const float x = in->samples[0];
        const int32_t g = x > 0.4f ? 1 : (x < 0.1f ? 0 : gate_[vi]);
        if (g != gate_[vi]) {
            if (g) {
                stage = StageAttack;
                written_[vi] = 1;
            } else if (stage != StageReset) {
                stage = StageRelease;
            }
            gate_[vi] = g;
        }
    }

    SignalBuffer& out = output(0, voice);
    if (stage == StageSustain && std::fabs(out.samples[blockLength_ - 1] - sustainLevel_) <= kSettled) {
        // Settled: the glide has nothing audible left to do (left alone, the float history can
        // hold it an ulp away for good, recomputing the same block every time). After two such
        // blocks of one level, history (no longer than a block) and block hold nothing else, and
        // a third changes nothing.
        const bool again =
            held_[vi] != 0 && std::bit_cast<uint32_t>(out.samples[0]) == std::bit_cast<uint32_t>(sustainLevel_);
        if (again && held_[vi] == 2)
            return;
        shiftHistory(out);
        fillBlock(out, sustainLevel_);
        held_[vi] = again && historyLength_ <= blockLength_ ? 2 : 1;
        return;
    }
    held_[vi] = 0;
    if (stage != StageAttack && stage != StageDecay && stage != StageSustain && stage != StageRelease) {
        if (written_[vi]) {
            written_[vi] = 0;
            stage = StageFinished;
            fillBlock(out, static_cast<float>(kFloor));
        } else if (stage == StageReset) {
            // Never played since the reset: its output is already at the floor, and keeping it
            // "unfinished" would make every such voice render (and drone) until it is played.
            stage = StageFinished;
        }
        stage_[vi] = stage;
        return;
    }

    shiftHistory(out);
    const double sustain = sustainLevel_;
    const double ca = attackCoef_;
    const double cd = decayCoef_;
    const double cs = sustainCoef_;
    const double cr = releaseCoef_;
    double x = out.samples[-1];
    if (stage == StageDecay && x < sustain + kAttackMargin)
        stage = StageSustain;

    if (batching_) {
        EnvelopeLanes& L = lanes_;
        const int l = L.count++;
        queuedVoice_[static_cast<size_t>(l)] = voice;
        L.x[l] = x;
        L.stage[l] = stage;
        L.out[l] = out.samples;
        return;
    }
    float* s = out.samples;
    for (int i = 0; i < blockLength_; ++i) {
        switch (stage) {
        case StageAttack:
            x = flushTiny(x + (kAttackTarget - x) * ca);
            if (x > 1.0 - kAttackMargin) {
                x = 1.0;
                // A sustain at full level has nothing to decay to.
                stage = x < sustain + kAttackMargin ? StageSustain : StageDecay;
            }
            break;
        case StageDecay:
            x = flushTiny(x + (sustain - kUndershoot - x) * cd);
            if (x < sustain + kAttackMargin)
                stage = StageSustain;
            break;
        case StageSustain:
            x = x + (sustain - x) * cs;
            if (sustain == 0.0)
                x = flushTiny(x);
            break;
        case StageRelease:
            x = flushTiny(x + (kFloor - kUndershoot - x) * cr);
            if (x < kFloor + kReleaseMargin) {
                x = kFloor;
                if (i == 0)
                    stage = StageFinished;
            }
            break;
        default:  // finished on the block's first sample: hold the floor
            x = kFloor;
            break;
        }
        s[i] = static_cast<float>(x);
    }
    stage_[vi] = stage;
}

void EnvelopeGenerator::processActive()
{
    batching_ = voiceLanes();
    EnvelopeLanes& L = lanes_;
    L.count = 0;
    ModuleBase::processActive();
    if (L.count == 0)
        return;
    L.sustain = sustainLevel_;
    L.attackCoef = attackCoef_;
    L.decayCoef = decayCoef_;
    L.sustainCoef = sustainCoef_;
    L.releaseCoef = releaseCoef_;
    const int used = L.count;
    // Unused lanes release from 0 into a sink; only the queued voices are read back.
    float* sink = sink_;
    const int width = doubleLanes();
    while (L.count % width != 0) {
        L.x[L.count] = 0.0;
        L.stage[L.count] = StageRelease;
        L.out[L.count] = sink;
        ++L.count;
    }
    runEnvelopeLanes(L, blockLength_);
    for (int l = 0; l < used; ++l)
        stage_[static_cast<size_t>(queuedVoice_[static_cast<size_t>(l)])] = static_cast<int32_t>(L.stage[l]);
    L.count = 0;
}

void EnvelopeGenerator::onCleared()
{
    stage_.fill(StageFinished);
    gate_.fill(0);
    written_.fill(0);
    held_.fill(0);
}

void EnvelopeGenerator::onVoiceDropped(int voice)
{
    const size_t v = static_cast<size_t>(voice);
    stage_[v] = StageFinished;
    gate_[v] = 0;
    written_[v] = 0;
    held_[v] = 0;
}

} // namespace morvox
