/*
 * Checks the chorus by its sound and its delays: polarity, sweep range, limits, clearing, sample
 * rate and failed allocation. The fixture gives its tests an initialised effect; they pass
 * settings to setParams, then process noise, silence or a click. Delays can be read only between
 * process calls, so the tests that follow a sweep loop over the blocks themselves, and run serves
 * where the collected output is enough.
 */
#include "ChorusEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "EngineAlloc.h"
#include "EngineConfig.h"

namespace morvox {
namespace {

// The top 24 bits of the seed become a value from -1 to just under 1: 0 gives -1 and 8388608 gives
// 0. The same seed repeats the same sequence, which lets two effects be compared on equal input.
std::vector<float> noise(int count, uint32_t seed = 1)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

ChorusParams params(float lfoRate, float depth, float wet)
{
    ChorusParams p;
    p.lfoRate = lfoRate;
    p.depth = depth;
    p.wet = wet;
    return p;  // slow LFO 0.02 Hz, offset scale 0.25, 20 ms: what the engine sends
}

struct Stereo {
    std::vector<float> left, right;
};

// Runs the chorus over input in engine blocks, from zeroed outputs.
Stereo run(ChorusEffect& chorus, const std::vector<float>& input)
{
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (size_t i = 0; i < input.size(); i += kBlockLength) {
        const int n = static_cast<int>(std::min<size_t>(kBlockLength, input.size() - i));
        chorus.process(input.data() + i, out.left.data() + i, out.right.data() + i, n);
    }
    return out;
}

struct ChorusTest : testing::Test {
    void SetUp() override { ASSERT_EQ(chorus.init(kDefaultRate, kBlockLength), 0); }
    void TearDown() override { chorus.freeBuffers(); }
    ChorusEffect chorus;
};

TEST_F(ChorusTest, WetStartsAtOneAndIsInverted)
{
    // Before any settings the wet level is 1 and the spline read inverts: DC comes back negated.
    const Stereo out = run(chorus, std::vector<float>(4410, 0.5f));
    EXPECT_FLOAT_EQ(chorus.wet(), 1.0f);
    // The three spline weights sum to -1 at any fraction, for example -0.125 - 0.75 - 0.125 at one
    // half, so a constant 0.5 returns as -0.5. The last sample is taken because the line reads as
    // zeros until the input is as old as the delay.
    EXPECT_NEAR(out.left.back(), -0.5f, 1e-5f);
    EXPECT_NEAR(out.right.back(), -0.5f, 1e-5f);
}

TEST_F(ChorusTest, DepthZeroHoldsTheDelayAtTheModulationTime)
{
    ChorusParams p = params(5.0f, 0.0f, 1.0f);
    chorus.setParams(p, ChorusEffect::CodeParameters);
    const std::vector<float> in = noise(1000 * kBlockLength);
    for (size_t i = 0; i < in.size(); i += kBlockLength) {
        std::vector<float> l(kBlockLength), r(kBlockLength);
        chorus.process(in.data() + i, l.data(), r.data(), kBlockLength);
        if (i < 4410)
            continue;  // the glides from the initial values
        // 20 ms each, plus offsets that always sum to 2 x 0.0625 x 50 ms.
        const float offsetL = chorus.leftDelayMs() - 20.0f;
        const float offsetR = chorus.rightDelayMs() - 20.0f;
        // One offset is (1 + v) x 3.125 ms and the other (1 - v) x 3.125 ms, so each stays between
        // 0 and 6.25 and v cancels in the sum.
        ASSERT_GE(offsetL, -1e-3f);
        ASSERT_LE(offsetL, 6.25f + 1e-3f);
        ASSERT_NEAR(offsetL + offsetR, 6.25f, 1e-3f);
    }

    // The main LFO has no effect: any rate gives the same sound.
    ChorusEffect other;
    ASSERT_EQ(other.init(kDefaultRate, kBlockLength), 0);
    ChorusEffect again;
    ASSERT_EQ(again.init(kDefaultRate, kBlockLength), 0);
    ChorusParams slow = params(0.1f, 0.0f, 1.0f);
    ChorusParams fast = params(9.0f, 0.0f, 1.0f);
    other.setParams(slow, ChorusEffect::CodeParameters);
    again.setParams(fast, ChorusEffect::CodeParameters);
    const Stereo a = run(other, in);
    const Stereo b = run(again, in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST_F(ChorusTest, FullDepthSweepsFrom5To80Ms)
{
    ChorusParams p = params(2.0f, 1.0f, 1.0f);
    chorus.setParams(p, ChorusEffect::CodeParameters);
    const std::vector<float> in = noise(2000 * kBlockLength);
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < in.size(); i += kBlockLength) {
        std::vector<float> l(kBlockLength), r(kBlockLength);
        chorus.process(in.data() + i, l.data(), r.data(), kBlockLength);
        if (i < 4410)
            continue;
        // Adding the sides cancels the slow LFO. At the top of the sweep the sum is 166.25 ms,
        // less 6.25 is 160, and half of that is 80.
        const float sweepL = chorus.leftDelayMs() + chorus.rightDelayMs() - 6.25f;  // 2 x 20 x 4^(s)
        lo = std::min(lo, sweepL * 0.5f);
        hi = std::max(hi, sweepL * 0.5f);
    }
    EXPECT_NEAR(lo, 5.0f, 0.05f);
    EXPECT_NEAR(hi, 80.0f, 0.5f);

    // Above 1 the depth is 1; below 0 it is 0.
    for (auto [depth, same] : {std::pair{5.0f, 1.0f}, std::pair{-2.0f, 0.0f}}) {
        ChorusEffect x, y;
        ASSERT_EQ(x.init(kDefaultRate, kBlockLength), 0);
        ASSERT_EQ(y.init(kDefaultRate, kBlockLength), 0);
        ChorusParams px = params(2.0f, depth, 1.0f);
        ChorusParams py = params(2.0f, same, 1.0f);
        x.setParams(px, ChorusEffect::CodeParameters);
        y.setParams(py, ChorusEffect::CodeParameters);
        const std::vector<float> shortIn = noise(8820);
        EXPECT_EQ(run(x, shortIn).left, run(y, shortIn).left) << "depth " << depth;
    }
}

TEST_F(ChorusTest, ClearSilencesUntilNewInputArrives)
{
    ChorusParams p = params(1.0f, 0.5f, 1.0f);
    chorus.setParams(p, ChorusEffect::CodeParameters);
    run(chorus, noise(44100));
    chorus.clear();
    // At depth 0.5 a settled delay reaches at most 20 x 2 + 6.25 = 46.25 ms, so a second of
    // silence is long enough for an old sample to show.
    const Stereo quiet = run(chorus, std::vector<float>(44100, 0.0f));
    for (size_t i = 0; i < quiet.left.size(); ++i) {
        ASSERT_EQ(quiet.left[i], 0.0f) << i;
        ASSERT_EQ(quiet.right[i], 0.0f) << i;
    }
}

TEST_F(ChorusTest, FollowsTheSampleRate)
{
    // A click reaches the output after the delay in milliseconds, at any rate.
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        chorus.setSampleRate(rate);
        chorus.clear();
        ChorusParams p = params(1.0f, 0.0f, 1.0f);
        chorus.setParams(p, ChorusEffect::CodeParameters);
        run(chorus, std::vector<float>(static_cast<size_t>(rate * 0.2f), 0.0f));  // settle
        // The slow LFO keeps moving the delay, but at 0.02 Hz it shifts it by only about 0.02 ms
        // during the 50 ms click run, well inside the tolerance.
        const float expectMs = chorus.leftDelayMs();
        std::vector<float> click(static_cast<size_t>(rate * 0.05f), 0.0f);
        click[0] = 1.0f;
        const Stereo out = run(chorus, click);
        // With no click found this ends at 50 ms, beyond the longest delay of 26.25 ms at these
        // settings, so silence fails the check too.
        size_t first = 0;
        while (first < out.left.size() && out.left[first] == 0.0f)
            ++first;
        EXPECT_NEAR(static_cast<float>(first) / rate * 1000.0f, expectMs, 0.1f) << rate;
    }
}

TEST(ChorusInit, EveryAllocationFailureIsReported)
{
    // Fail the first, second, ... allocation until init gets through them all.
    for (long n = 1;; ++n) {
        ChorusEffect chorus;
        testing_hooks::failAllocationAt(n);
        const int result = chorus.init(kDefaultRate, kBlockLength);
        testing_hooks::failAllocationAt(0);
        // Success in round n means init made fewer than n allocations: with four of them, rounds 1
        // to 4 fail and round 5 passes.
        if (result == 0) {
            EXPECT_GT(n, 4);  // two lines, two oscillators
            break;
        }
        EXPECT_EQ(result, 1);
    }
}

} // namespace
} // namespace morvox
