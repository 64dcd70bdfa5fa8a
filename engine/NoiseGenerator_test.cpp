// Noise level and colour, the per-voice sequences and the frozen state of an idle module.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NoiseGenerator.h"

namespace morvox {
namespace {

// Both voices are set sounding and their outputs acquired before each test, so process() renders
// the two together; out keeps the acquired buffers.
class NoiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.voiceCount = 2;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        ASSERT_EQ(noise.init(params, 36, 44100), 0);
        for (int v = 0; v < 2; ++v) {
            params.voice = v;
            params.voiceState = VoiceSounding;
            noise.setParams(params, NoiseGenerator::CodeVoiceState);
            out[v] = noise.acquireOutput(0, v);
        }
    }
    void set(float colour, float level)
    {
        params.colour = colour;
        params.level = level;
        noise.setParams(params, NoiseGenerator::CodeParameters);
    }
    // Each process() overwrites the block, so it is copied out at once. Both voices advance
    // whichever one is collected, and a later call goes on from where this one stopped.
    std::vector<float> render(int blocks, int voice = 0)
    {
        std::vector<float> s;
        for (int b = 0; b < blocks; ++b) {
            noise.process();
            s.insert(s.end(), out[voice]->samples, out[voice]->samples + kBlockLength);
        }
        return s;
    }

    NoiseGenerator noise;
    NoiseParams params;
    SignalBuffer* out[2] = {};
};

double rms(const std::vector<float>& s)
{
    double sum = 0.0;
    for (float x : s)
        sum += static_cast<double>(x) * x;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// Near 0 for white noise and near 1 when neighbouring samples hardly differ. An all-zero or
// one-sample input would divide 0 by 0.
double lagOneCorrelation(const std::vector<float>& s)
{
    double num = 0.0, den = 0.0;
    for (size_t i = 1; i < s.size(); ++i) {
        num += static_cast<double>(s[i]) * s[i - 1];
        den += static_cast<double>(s[i]) * s[i];
    }
    return num / den;
}

TEST_F(NoiseTest, WhiteNoiseIsTheCentredLogisticMap)
{
    set(0.0f, 0.5f);
    // (0 + 1) * 2 * 0.5 = 1, so neither gain nor filter alters the samples and they can be
    // compared exactly.
    EXPECT_EQ(noise.outputGain(), 1.0f);
    EXPECT_EQ(noise.g0(), 1.0);
    EXPECT_EQ(noise.a1(), 0.0);
    EXPECT_EQ(noise.a2(), 0.0);
    const std::vector<float> s = render(100);
    // Voice 0's seed and r from initModule; the product is also taken in the module's order, since
    // another rounding would soon diverge in a chaotic map.
    double x = 0.1;
    const double r = 0.9999999;
    for (size_t i = 0; i < s.size(); ++i) {
        x = 4.0 * r * x * (1.0 - x);
        ASSERT_EQ(s[i], static_cast<float>(2.0 * x - 1.0)) << i;
        ASSERT_LE(std::fabs(s[i]), 1.0f);
    }
    // The map's values follow the arcsine law: variance 1/2 once centred.
    EXPECT_NEAR(rms(s), std::sqrt(0.5), 0.02);
}

TEST_F(NoiseTest, ColourDarkensAndMakesUpLevel)
{
    // Higher colour: stronger correlation between neighbours (darker), and (colour + 1) * 2 *
    // level of make-up gain.
    double previous = -1.0;
    // Theory gives correlations 2b / (1 + b^2) of about 0, 0.55, 0.88 and 0.99, so the last step
    // clears the 0.1 margin only narrowly.
    for (float colour : {0.0f, 0.3f, 0.6f, 0.9f}) {
        set(colour, 0.25f);
        EXPECT_FLOAT_EQ(noise.outputGain(), (colour + 1.0f) * 2.0f * 0.25f);
        EXPECT_NEAR(noise.g0(), (1.0 - colour) * (1.0 - colour), 1e-6);
        render(50);  // let the filter settle
        const double corr = lagOneCorrelation(render(500));
        EXPECT_GT(corr, previous + 0.1) << colour;
        previous = corr;
    }
    // Colour 0.9 is still set from the loop's last pass.
    EXPECT_NEAR(lagOneCorrelation(render(500)), 2 * 0.9 / (1 + 0.81), 0.02);
}

TEST_F(NoiseTest, ColourAtOneIsHeldStable)
{
    set(1.0f, 0.5f);
    // 1.0 lies above the 0.9999 limit, so the pole is held at 0.99999, while the gain still uses
    // the full colour: (1 + 1) * 2 * 0.5 = 2.
    EXPECT_FLOAT_EQ(noise.colour(), 0.99999f);
    EXPECT_FLOAT_EQ(noise.outputGain(), 4.0f * 0.5f);
    for (float x : render(2000))
        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 10.0f);
}

TEST_F(NoiseTest, OutsideColoursStayFinite)
{
    // -3 clamps to gain 0 with the pole at 0; 7 gives gain 2 and the held pole; NaN makes the gain
    // 0; infinity gives gain 2 but pole 0. Filter state carries over from one colour to the next.
    for (float colour : {-3.0f, 7.0f, std::nanf(""), INFINITY}) {
        set(colour, 0.5f);
        for (float x : render(200))
            ASSERT_TRUE(std::isfinite(x)) << colour;
    }
}

TEST_F(NoiseTest, VoicesDifferFromTheFirstSample)
{
    set(0.0f, 0.5f);
    // Seeds 0.1 and 0.11 give first samples of about -0.28 and -0.22.
    noise.process();
    EXPECT_NE(out[0]->samples[0], out[1]->samples[0]);
}

TEST_F(NoiseTest, IdleModuleClearsOnceAndResumesItsSequence)
{
    set(0.0f, 0.5f);
    const std::vector<float> first = render(3);
    noise.releaseOutput(0, 0);
    noise.releaseOutput(0, 1);
    EXPECT_FALSE(noise.isActive());
    noise.process();
    // Negative indices reach the history in front of the block, which must be silent too.
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        EXPECT_EQ(out[0]->samples[i], 0.0f);
    noise.acquireOutput(0, 0);
    noise.process();

    // The sequence goes on where it stopped, as if never interrupted.
    NoiseGenerator reference;
    ASSERT_EQ(reference.init(params, 36, 44100), 0);
    // SetUp left params.voice at 1; colour and level still hold the values given to set().
    params.voice = 0;
    params.voiceState = VoiceSounding;
    reference.setParams(params, NoiseGenerator::CodeVoiceState);
    reference.setParams(params, NoiseGenerator::CodeParameters);
    SignalBuffer* ref = reference.acquireOutput(0, 0);
    // Three blocks before the pause and one after it; the idle process() call must not count.
    for (int b = 0; b < 4; ++b)
        reference.process();
    for (int i = 0; i < kBlockLength; ++i)
        EXPECT_EQ(out[0]->samples[i], ref->samples[i]);
}

} // namespace
} // namespace morvox
