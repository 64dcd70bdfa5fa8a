/*
 * Checks the echo's timing, level, limits and handling of bad input through the public calls. The
 * sync table reads the targets straight after setParams; the other fixture tests process audio,
 * since the current values move only as samples are processed. A new effect starts at 1000 ms, so
 * tests that ask for that time have fixed echo positions from the first sample, while those that
 * ask for another begin in a glide.
 */
#include "DelayEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "EngineAlloc.h"
#include "EngineConfig.h"

namespace morvox {
namespace {

std::vector<float> noise(int count, uint32_t seed = 7)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

DelayParams freeTimes(float left, float right, float feedback, float wet = 1.0f)
{
    DelayParams p;
    p.timeLeft = left;
    p.timeRight = right;
    p.feedbackLeft = p.feedbackRight = feedback;
    p.wet = wet;
    return p;
}

struct Stereo {
    std::vector<float> left, right;
};

// processMono over input in engine blocks, from zeroed outputs.
Stereo runMono(DelayEffect& delay, const std::vector<float>& input)
{
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (size_t i = 0; i < input.size(); i += kBlockLength) {
        const int n = static_cast<int>(std::min<size_t>(kBlockLength, input.size() - i));
        delay.processMono(input.data() + i, out.left.data() + i, out.right.data() + i, n);
    }
    return out;
}

struct DelayTest : testing::Test {
    void SetUp() override { ASSERT_EQ(delay.init(kDefaultRate), 0); }
    void TearDown() override { delay.freeBuffers(); }
    DelayEffect delay;
};

TEST_F(DelayTest, SyncTable)
{
    struct Case {
        int32_t sync;
        float tempo;
        int32_t division;
        float freeMs;
        float expectMs;
    };
    // In the synced rows the free time of 700 ms differs from the expected result, so taking the
    // wrong path would show. For the fifth row, 60000 / 90 is 666.67 ms, and a third of that is
    // 222.22.
    const Case cases[] = {
        {1, 120.0f, 1, 700.0f, 500.0f},
        {1, 120.0f, -2, 700.0f, 250.0f},
        {1, 120.0f, 8, 700.0f, 3000.0f},  // 4000 ms, limited
        {1, 120.0f, 0, 700.0f, 0.0f},
        {1, 90.0f, -3, 700.0f, 222.22223f},
        {1, 0.0f, 4, 700.0f, 700.0f},     // no tempo: the free time
        {0, 120.0f, 4, 700.0f, 700.0f},
        {0, 120.0f, 4, 5000.0f, 3000.0f},
        {0, 120.0f, 4, -20.0f, 0.0f},
    };
    for (const Case& c : cases) {
        DelayParams p = freeTimes(c.freeMs, c.freeMs, 0.5f);
        p.tempoSync = c.sync;
        p.tempo = c.tempo;
        p.divisionLeft = c.division;
        p.divisionRight = c.division;
        delay.setParams(p, DelayEffect::CodeParameters);
        EXPECT_FLOAT_EQ(delay.timeLeftTarget(), c.expectMs) << c.division << " at " << c.tempo;
        EXPECT_FLOAT_EQ(delay.timeRightTarget(), c.expectMs);
    }
    for (auto [asked, got] : {std::pair{1.5f, 0.99f}, std::pair{0.5f, 0.5f}, std::pair{-4.0f, -0.99f}}) {
        DelayParams p = freeTimes(500.0f, 500.0f, asked);
        delay.setParams(p, DelayEffect::CodeParameters);
        EXPECT_FLOAT_EQ(delay.feedbackLeftTarget(), got);
    }
}

// The echo is read before the input enters the line, so it comes trunc(time x rate) + 1
// samples after the input: 1000 ms is 44100 samples at 44.1 kHz, the echo sample 44101. Every
// further echo is the feedback times the one before; nothing sounds in between.
constexpr size_t kEchoAt1000Ms = 44101;

TEST_F(DelayTest, EchoPositionAndFeedbackDecay)
{
    for (float asked : {0.99f, 1.5f}) {
        DelayEffect d;
        ASSERT_EQ(d.init(kDefaultRate), 0);
        DelayParams p = freeTimes(1000.0f, 1000.0f, asked);
        d.setParams(p, DelayEffect::CodeParameters);
        // Room for five echoes, at 44101, 88202 and so on up to 220505.
        std::vector<float> in(5 * kEchoAt1000Ms + 10, 0.0f);
        in[0] = 1.0f;
        const Stereo out = runMono(d, in);
        // Feedback acts only when an echo enters the line again, so the first echo is 1, the next
        // 0.99, then 0.9801.
        float expect = 1.0f;
        for (size_t i = 0; i < in.size(); ++i) {
            if (i > 0 && i % kEchoAt1000Ms == 0) {
                ASSERT_NEAR(out.left[i], expect, 1e-5f) << "echo " << i / kEchoAt1000Ms;
                expect *= 0.99f;
            } else {
                // Whole-sample reads do not spread the click over its neighbours, so exact zeros
                // are expected. At sample 0 this also shows that the dry click is not in the
                // output.
                ASSERT_EQ(out.left[i], 0.0f) << i;
            }
        }
        EXPECT_EQ(out.left, out.right);
    }
}

TEST_F(DelayTest, TimeGlidesSlowly)
{
    DelayParams p = freeTimes(500.0f, 500.0f, 0.0f);
    delay.setParams(p, DelayEffect::CodeParameters);
    runMono(delay, std::vector<float>(44100, 0.0f));
    // 0.9999^44100 of the 500 ms step is left after one second.
    EXPECT_NEAR(delay.timeLeft(), 500.0f + 500.0f * std::pow(0.9999f, 44100.0f), 0.05f);
    // 0.9999^44100 is about 0.01215, and 500 times that is 6.07: a fixed number that does not rest
    // on the formula above.
    EXPECT_NEAR(delay.timeLeft() - 500.0f, 6.07f, 0.05f);
}

TEST_F(DelayTest, StereoSidesAreIndependentAndWorkInPlace)
{
    DelayParams p = freeTimes(1000.0f, 1000.0f, 0.0f, 0.5f);
    delay.setParams(p, DelayEffect::CodeParameters);
    std::vector<float> left(2000 * kBlockLength, 0.0f), right(2000 * kBlockLength, 0.0f);
    // Different positions and signs tell the sides apart: the left echo must fall at 44111 and the
    // right one at 44121, each with silence on the other side.
    left[10] = 1.0f;
    right[20] = -1.0f;
    for (size_t i = 0; i < left.size(); i += kBlockLength)
        delay.processStereo(left.data() + i, right.data() + i, kBlockLength);
    // Dry input stays, the echo is added at the wet level.
    EXPECT_EQ(left[10], 1.0f);
    EXPECT_NEAR(left[10 + kEchoAt1000Ms], 0.5f, 1e-4f);
    EXPECT_EQ(right[10 + kEchoAt1000Ms], 0.0f);
    EXPECT_NEAR(right[20 + kEchoAt1000Ms], -0.5f, 1e-4f);
    EXPECT_EQ(left[20 + kEchoAt1000Ms], 0.0f);
}

TEST_F(DelayTest, MonoFeedsBothLinesTheSame)
{
    DelayParams p = freeTimes(250.0f, 250.0f, 0.7f, 0.8f);
    delay.setParams(p, DelayEffect::CodeParameters);
    const Stereo out = runMono(delay, noise(44100));
    // Exact equality holds even while the time glides from 1000 to 250 ms, because both lines get
    // the same values in the same order.
    EXPECT_EQ(out.left, out.right);
}

TEST_F(DelayTest, ClearSilencesTheEchoes)
{
    // Unequal times make the test cover two different lines; when the noise ends the glides have
    // brought them to about 111 and 309 ms.
    DelayParams p = freeTimes(100.0f, 300.0f, 0.9f);
    delay.setParams(p, DelayEffect::CodeParameters);
    runMono(delay, noise(44100));
    delay.clear();
    const Stereo out = runMono(delay, std::vector<float>(3 * 44100, 0.0f));
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

// At 192 kHz the lines hold less than 3000 ms: the longest echo is what they hold, and no read
// leaves them (run under AddressSanitizer).
TEST_F(DelayTest, HighRatesStayInsideTheLines)
{
    const float rate = 192000.0f;
    delay.setSampleRate(rate);
    DelayParams p = freeTimes(3000.0f, 3000.0f, 0.99f);
    delay.setParams(p, DelayEffect::CodeParameters);
    runMono(delay, noise(static_cast<int>(rate)));  // a second of noise while the time glides up
    // Drops the noise but keeps the time the glide has reached, so the click below meets a delay
    // already past what the line holds.
    delay.clear();
    std::vector<float> in(static_cast<size_t>(2 * rate), 0.0f);
    in[0] = 1.0f;
    const Stereo out = runMono(delay, in);
    // 3010 x 96 is 288960, less 3 is 288957 samples, about 1505 ms at this rate. A second echo
    // would come at 577916, after the 384000 samples of input have ended.
    const size_t held = static_cast<size_t>(DelayEffect::kLineMs * 96.0f) - 3;  // N - 3 samples back
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], i == held + 1 ? 1.0f : 0.0f) << i;

    // Negative and non-finite settings stay inside too.
    for (float ms : {-50.0f, std::nanf(""), INFINITY}) {
        // The order of the list matters: -50 becomes 0 ms, NaN then keeps that 0, and infinity
        // becomes 3000.
        DelayParams q = freeTimes(ms, ms, 0.5f);
        delay.setParams(q, DelayEffect::CodeParameters);
        const Stereo o = runMono(delay, noise(20000));
        for (float x : o.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST_F(DelayTest, ABadSampleDoesNotPoisonTheLoop)
{
    DelayParams p = freeTimes(10.0f, 10.0f, 0.9f);
    delay.setParams(p, DelayEffect::CodeParameters);
    std::vector<float> in(44100, 0.0f);
    // A NaN stored in the line would return with every echo, since no feedback factor shrinks it.
    // DelayLine::echo therefore passes each sum through cleanSample before pushing it.
    in[5] = std::nanf("");
    in[6] = INFINITY;
    const Stereo out = runMono(delay, in);
    for (float x : out.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(DelayInit, EveryAllocationFailureIsReported)
{
    for (long n = 1;; ++n) {
        DelayEffect delay;
        testing_hooks::failAllocationAt(n);
        const int result = delay.init(kDefaultRate);
        testing_hooks::failAllocationAt(0);
        if (result == 0) {
            // Round 1 fails the left line, round 2 the right one with the left already allocated,
            // and round 3 succeeds.
            EXPECT_GT(n, 2);  // both lines
            break;
        }
        EXPECT_EQ(result, 1);
    }
}

} // namespace
} // namespace morvox
