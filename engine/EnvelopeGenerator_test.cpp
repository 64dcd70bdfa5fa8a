// Envelope timing against the sample counts the one-pole segments imply, gate hysteresis,
// stages, reset and retrigger, at 44.1 and 96 kHz and across a rate change.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <vector>

#include "EnvelopeGenerator.h"

namespace morvox {
namespace {

// A gate input as the module sees it, holding one value for a whole block. buffer.samples points
// into this object's own storage, so a copy would still point at the original.
struct Gate {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer{};
    Gate()
    {
        // Skips the history, so that samples[0] is the block's first sample and negative indices
        // reach the past.
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.blockConstant = 1;
    }
    void set(float x) { fillBlock(buffer, x); }
};

// Drives one generator whose voices all listen to the same gate. The module is given the address
// of gate.buffer, so an Envelope has to stay where it was built.
class Envelope {
public:
    explicit Envelope(int rate, int voices = 1)
    {
        params.voiceCount = voices;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        // 52 is the generator's kSizeTag, so init takes voice count, block and history length from
        // params, which must be filled before this call.
        EXPECT_EQ(env.init(params, 52, rate), 0);
        for (int v = 0; v < voices; ++v) {
            out.push_back(env.acquireOutput(80, v));
            env.connectInput(0, &gate.buffer, v);
        }
    }
    void times(float attack, float decay, float sustain, float release)
    {
        params.attack = attack;
        params.decay = decay;
        params.sustain = sustain;
        params.release = release;
        env.setParams(params, EnvelopeGenerator::CodeParameters);
    }
    void code(int c, int voice = 0)
    {
        params.voice = voice;
        env.setParams(params, c);
    }
    // Runs n blocks with the gate at g and appends voice 0's output.
    void run(float g, int n = 1)
    {
        // The module reads the gate once per block, so one fill serves all n blocks and an edge
        // can only fall on a block boundary.
        gate.set(g);
        for (int i = 0; i < n; ++i) {
            env.process();
            samples.insert(samples.end(), out[0]->samples, out[0]->samples + kBlockLength);
        }
    }
    int stage(int voice = 0) const { return env.stage(voice); }

    EnvelopeGenerator env;
    EnvelopeParams params;
    Gate gate;
    std::vector<SignalBuffer*> out;
    std::vector<float> samples;
};

// The time constant in samples is rate * 0.001 * ms. At 44100 Hz and 0.3 ms that is 13.23 samples,
// which gives c = 0.0728.
double coefficient(double rate, double ms) { return 1.0 - std::exp(-1.0 / (rate * 0.001 * ms)); }

// First sample (1-based) at which a segment x_k = target + (start - target)(1 - c)^k has
// crossed `end`.
int crossing(double start, double target, double end, double c)
{
    // Solves (1 - c)^k = (end - target) / (start - target) for k and takes the next whole sample.
    // For an attack from 0 toward 1.5 with c = 0.0728 the ratio at 0.999 is 0.334, so k = 14.5 and
    // the result is 15.
    return static_cast<int>(std::floor(std::log((end - target) / (start - target)) / std::log(1.0 - c))) + 1;
}

// The result counts from `from`, not from the start of s, and is -1 without a match. Callers add 1
// to get a sample count like that of crossing(). The predicate is a plain function pointer, so its
// lambdas cannot capture and take their threshold through ref.
int firstIndex(const std::vector<float>& s, size_t from, bool (*pred)(float, float), float ref)
{
    for (size_t i = from; i < s.size(); ++i)
        if (pred(s[i], ref))
            return static_cast<int>(i - from);
    return -1;
}

struct TimingCase {
    int paramRate;  // rate while the times are set
    int rate;       // rate while rendering
    float attack, decay, sustain, release;
};

// GoogleTest finds this by argument-dependent lookup and prints it as the parameter of a failing
// case.
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.paramRate << " Hz -> " << c.rate << " Hz, ADSR " << c.attack << "/" << c.decay << "/" << c.sustain
        << "/" << c.release;
}

class EnvelopeTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(EnvelopeTiming, SegmentsEndAtComputedSampleCounts)
{
    const TimingCase c = GetParam();
    Envelope e(c.paramRate);
    e.times(c.attack, c.decay, c.sustain, c.release);
    // The times are already set here, so the module has to recompute its coefficients from the
    // stored milliseconds.
    if (c.rate != c.paramRate)
        e.env.setSampleRate(static_cast<float>(c.rate));

    const double rate = c.rate;
    const double s = c.sustain;
    // The expected time constants are 1.5 times the attack, 1.1 times the decay and the release
    // itself, with floors of 0.3, 1 and 10 ms. For 10/50/0.5/100 at 44100 Hz this gives 726, 4322
    // and 7898 samples.
    const double ca = coefficient(rate, std::max(1.5 * c.attack, 0.3));
    const double cd = coefficient(rate, std::max(1.1 * c.decay, 1.0));
    const double cr = coefficient(rate, std::max<double>(c.release, 10.0));
    const int attack = crossing(0.0, 1.5, 0.999, ca);
    const int decay = crossing(1.0, s - 0.1, s + 1e-3, cd);
    const int release = crossing(s, -0.1, 1e-4, cr);

    // The 200 blocks beyond attack and decay let the sustain glide close the remaining 1e-3 to
    // within the 1e-6 checked below.
    const int holdBlocks = (attack + decay) / kBlockLength + 200;
    e.run(1.0f, holdBlocks);
    // The attack ends on exactly 1, so equality marks its last sample. The decay is then counted
    // from the sample after it.
    const int attackEnd = firstIndex(e.samples, 0, [](float x, float) { return x == 1.0f; }, 0.0f) + 1;
    EXPECT_NEAR(attackEnd, attack, 1);
    const int decayEnd =
        firstIndex(e.samples, static_cast<size_t>(attackEnd), [](float x, float r) { return x < r; },
                   static_cast<float>(s + 1e-3)) + 1;
    EXPECT_NEAR(decayEnd, decay, 1);
    EXPECT_NEAR(e.samples.back(), s, 1e-6);
    EXPECT_EQ(e.stage(), StageSustain);

    const size_t off = e.samples.size();
    // The division rounds down, so the three extra blocks cover the remainder, the one-sample
    // tolerance and the further block after which the stage reads StageFinished.
    e.run(0.0f, release / kBlockLength + 3);
    const int releaseEnd = firstIndex(e.samples, off, [](float x, float) { return x == 0.0f; }, 0.0f) + 1;
    EXPECT_NEAR(releaseEnd, release, 1);
    EXPECT_EQ(e.stage(), StageFinished);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, EnvelopeTiming,
    ::testing::Values(TimingCase{44100, 44100, 10.0f, 50.0f, 0.5f, 100.0f},
                      TimingCase{96000, 96000, 10.0f, 50.0f, 0.5f, 100.0f},
                      TimingCase{44100, 44100, 0.0f, 0.0f, 0.2f, 0.0f},   // floors: 0.3, 1, 10 ms
                      TimingCase{96000, 96000, 0.0f, 0.0f, 0.2f, 0.0f},
                      TimingCase{44100, 44100, 300.0f, 1000.0f, 0.8f, 2000.0f},
                      // Times set before the host's rate arrives keep their length in ms.
                      TimingCase{44100, 96000, 10.0f, 50.0f, 0.5f, 100.0f},
                      TimingCase{96000, 44100, 300.0f, 1000.0f, 0.8f, 2000.0f}));

TEST(EnvelopeGenerator, ZeroAttackAt44kHz)
{
    Envelope e(44100);
    e.times(0.0f, 100.0f, 0.5f, 100.0f);
    e.run(1.0f);
    // The first sample is one step from 0 toward 1.5. Sample 14 reaches 0.979, and sample 15 would
    // be 1.017 but is held at 1.
    EXPECT_NEAR(e.samples[0], 1.5f * 0.0727998f, 1e-6f);
    EXPECT_LT(e.samples[13], 0.999f);
    EXPECT_EQ(e.samples[14], 1.0f);  // the 15th sample passes 0.999 and lands on 1
    EXPECT_LT(e.samples[15], 1.0f);
    EXPECT_EQ(e.stage(), StageDecay);
}

// No times are sent, since the sustain glide has a fixed 2 ms time constant that depends on the
// rate alone: 88.2 samples at 44100 Hz, 192 at 96000 Hz.
TEST(EnvelopeGenerator, SustainGlideFollowsRateChange)
{
    Envelope e(44100);
    const float at44 = e.env.sustainCoefficient();
    EXPECT_NEAR(at44, coefficient(44100, 2.0), 1e-7);
    e.env.setSampleRate(96000.0f);
    EXPECT_NEAR(e.env.sustainCoefficient(), coefficient(96000, 2.0), 1e-7);
}

// 0.25 lies between the two thresholds, so it keeps whatever gate state came before: low at first,
// high after the 0.5 blocks.
TEST(EnvelopeGenerator, GateHysteresis)
{
    Envelope e(44100);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.run(0.25f, 3);
    EXPECT_EQ(e.stage(), StageFinished) << "0.25 is not a rise";
    e.run(0.5f, 10);
    EXPECT_EQ(e.stage(), StageSustain);
    e.run(0.25f, 10);
    EXPECT_EQ(e.stage(), StageSustain) << "0.25 is not a fall either";
    e.run(0.05f);
    EXPECT_EQ(e.stage(), StageRelease);
}

TEST(EnvelopeGenerator, ReleaseReportsFinishedOneBlockAfterReachingFloor)
{
    Envelope e(44100);
    e.times(0.0f, 0.0f, 1.0f, 0.0f);
    e.run(1.0f, 5);
    // Release from 1 with the 10 ms floor; find the block in which the output reaches 0.
    int blocks = 0;
    // Runs until a block ends on 0. The assertion inside bounds the loop in case the release never
    // gets there.
    do {
        e.run(0.0f);
        ++blocks;
        ASSERT_LT(blocks, 100);
    } while (e.samples.back() != 0.0f);
    // 1058 samples from 1 at 10 ms: the floor is reached on the second sample of a block.
    ASSERT_NE(e.samples[e.samples.size() - kBlockLength], 0.0f);
    EXPECT_EQ(e.stage(), StageRelease);
    e.run(0.0f);
    EXPECT_EQ(e.stage(), StageFinished);
    for (size_t i = e.samples.size() - kBlockLength; i < e.samples.size(); ++i)
        EXPECT_EQ(e.samples[i], 0.0f);
}

// The decay heads for sustain - 0.1 = 0.9, so a single decay step taken at sustain 1 would dip
// below full level. Hence the exact comparison on every sample after the attack.
TEST(EnvelopeGenerator, ArHoldsExactlyFullLevel)
{
    Envelope e(44100);
    // As the AR envelope is set: decay 0, sustain 1.
    e.times(5.0f, 0.0f, 1.0f, 50.0f);
    e.run(1.0f, 400);
    const int end = firstIndex(e.samples, 0, [](float x, float) { return x == 1.0f; }, 0.0f);
    ASSERT_GT(end, 0);
    for (size_t i = static_cast<size_t>(end); i < e.samples.size(); ++i)
        ASSERT_EQ(e.samples[i], 1.0f) << i;
}

TEST(EnvelopeGenerator, ResetVoiceGoesIdleUnlessPlayed)
{
    Envelope e(44100, 2);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.env.disconnectInput(0, 1);  // voice 1 is never played
    e.run(1.0f, 5);
    for (int v = 0; v < 2; ++v)
        e.code(EnvelopeGenerator::CodeResetVoice, v);
    // The code only marks the voices; the next processed block acts on the mark.
    EXPECT_EQ(e.stage(0), StageReset);
    EXPECT_EQ(e.stage(1), StageReset);
    e.run(0.0f);
    // Voice 0 was sounding: cut to the floor. Voice 1 has nothing to finish, so it no longer
    // counts as sounding (and costs nothing) from here on.
    EXPECT_EQ(e.stage(0), StageFinished);
    EXPECT_EQ(e.out[0]->samples[0], 0.0f);
    EXPECT_EQ(e.stage(1), StageFinished);
    e.run(1.0f);
    EXPECT_EQ(e.stage(0), StageAttack);
}

// The gate never falls here, so the attack can only start if the reset also forgets the stored
// gate and the held level counts as a new rise.
TEST(EnvelopeGenerator, HeldGateAttacksAgainAfterReset)
{
    Envelope e(44100);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.run(1.0f, 5);
    e.code(EnvelopeGenerator::CodeResetVoice);
    e.run(1.0f);
    EXPECT_EQ(e.stage(), StageAttack);
}

TEST(EnvelopeGenerator, RetriggerRestartsAttack)
{
    Envelope e(44100);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.run(1.0f, 20);
    ASSERT_EQ(e.stage(), StageSustain);
    e.code(EnvelopeGenerator::CodeRetrigger);
    e.run(1.0f);
    EXPECT_EQ(e.stage(), StageAttack);
    // The attack takes over from the sustain level of 0.5 and climbs from there.
    EXPECT_GT(e.samples.back(), 0.5f);
}

// The retrigger must not leave the gate stored as high, or the following rise would go unnoticed.
TEST(EnvelopeGenerator, RetriggerWhileGateLowStillLetsTheNextRiseAttack)
{
    Envelope e(44100);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.run(0.0f, 2);
    e.code(EnvelopeGenerator::CodeRetrigger);
    e.run(1.0f);
    EXPECT_EQ(e.stage(), StageAttack);
}

TEST(EnvelopeGenerator, InactiveReportsFinishedAndClearsOnce)
{
    Envelope e(44100);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    // Attack and decay take about 73 + 87 = 160 samples with these times, which the five blocks
    // must cover for the voice to be in sustain.
    e.run(1.0f, 5);
    ASSERT_EQ(e.stage(), StageSustain);
    e.env.releaseOutput(80, 0);
    // The stage changes as soon as the output is released, before any block is processed. The next
    // process() then clears block and history, which the test still reads through out[0].
    EXPECT_EQ(e.stage(), StageFinished);
    e.env.process();
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        EXPECT_EQ(e.out[0]->samples[i], 0.0f);
    e.env.acquireOutput(80, 0);
    EXPECT_EQ(e.stage(), StageFinished);
    e.run(1.0f);
    EXPECT_EQ(e.stage(), StageAttack) << "the stored gate was cleared with the storage";
}

// Closing in on 0 by a constant factor would pass through the subnormal range, where arithmetic
// can be very slow, so the output has to land on exactly 0.
TEST(EnvelopeGenerator, ZeroSustainDecaysWithoutDenormals)
{
    Envelope e(44100);
    e.times(0.0f, 0.0f, 0.0f, 10.0f);
    e.run(1.0f, 2000);
    for (float x : e.samples)
        ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL);
    EXPECT_EQ(e.samples.back(), 0.0f);
}

// NaN, negative and infinite values must neither reach the output nor keep the voice from
// finishing within 50 low blocks.
TEST(EnvelopeGenerator, BadTimesStayFinite)
{
    Envelope e(44100);
    const float nan = std::nanf("");
    e.times(nan, -5.0f, nan, INFINITY);
    e.run(1.0f, 50);
    e.run(0.0f, 50);
    for (float x : e.samples)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(e.stage(), StageFinished);
}

TEST(EnvelopeGenerator, DroppedVoicesAreSilencedAndFinished)
{
    Envelope e(44100, 3);
    e.times(1.0f, 1.0f, 0.5f, 10.0f);
    e.run(1.0f, 5);
    e.params.voiceCount = 1;
    // Lowering the count silences the dropped voices within this call, as no block is processed
    // before the checks, and voice 0 keeps its stage.
    e.env.setParams(e.params, EnvelopeGenerator::CodeVoiceCount);
    EXPECT_EQ(e.stage(2), StageFinished);
    EXPECT_EQ(e.out[2]->samples[0], 0.0f);
    EXPECT_EQ(e.stage(0), StageSustain);
}

} // namespace
} // namespace morvox
