#include "DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "EngineAlloc.h"

namespace morvox {
namespace {

// At 1000 Hz one millisecond is one sample, so delays read as sample counts.
constexpr float kRate = 1000.0f;

// A line holding the ramp 0, 1, 2, ..., newest last.
void pushRamp(DelayLine& line, int count)
{
    for (int k = 0; k < count; ++k)
        line.push(static_cast<float>(k));
}

TEST(DelayLine, ModeTable)
{
    struct Case {
        int32_t mode;
        float delay;           // samples
        float constant;        // read of a line of 1.0
        float rampBack;        // how far back on a ramp the read lands (polarity as constant)
    };
    const Case cases[] = {
        {DelayLine::ModeLinear, 3.25f, 1.0f, 3.25f},
        {3, 10.5f, 1.0f, 10.5f},  // 3 and unknown modes read linearly
        {7, 0.75f, 1.0f, 0.75f},
        {DelayLine::ModeNearest, 3.75f, 1.0f, 3.0f},
        {DelayLine::ModeNearest, 0.0f, 1.0f, 0.0f},
        // The spline is a quadratic B-spline, negated: it also lands half a sample later.
        {DelayLine::ModeSpline, 3.25f, -1.0f, 3.75f},
        {DelayLine::ModeSpline, 0.0f, -1.0f, 0.5f},
        {DelayLine::ModeSpline, 7.9f, -1.0f, 8.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " delay " << c.delay);
        DelayLine line;
        ASSERT_EQ(line.init(kRate, 100.0f), 0);
        line.setMode(c.mode);
        for (int k = 0; k < 50; ++k)
            line.push(1.0f);
        EXPECT_NEAR(line.read(c.delay), c.constant, 1e-6f);

        DelayLine ramp;
        ASSERT_EQ(ramp.init(kRate, 100.0f), 0);
        ramp.setMode(c.mode);
        pushRamp(ramp, 1000);
        EXPECT_NEAR(ramp.read(c.delay), c.constant * (999.0f - c.rampBack), 1e-3f);
    }
}

TEST(DelayLine, AllpassModeSettlesOnAConstant)
{
    DelayLine line;
    ASSERT_EQ(line.init(kRate, 100.0f), 0);
    line.setMode(DelayLine::ModeAllpass);
    for (int k = 0; k < 50; ++k)
        line.push(1.0f);
    // y = (1 - f)(b0 - y) + b1: its fixed point on a constant line is the constant.
    float y = 0.0f;
    for (int k = 0; k < 200; ++k)
        y = line.read(2.5f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

TEST(DelayLine, HistoryIsSizedFor96kHzAtAnyRate)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        DelayLine line;
        ASSERT_EQ(line.init(rate, 1000.0f), 0);
        EXPECT_EQ(line.historyLength(), 96000);
    }
}

// Every read stays inside the line, whatever is asked: the far end is N - 3 samples back
// (the spline reads two more), anything below 0 is the newest sample.
TEST(DelayLine, ReadsAreClampedToTheLine)
{
    DelayLine line;
    ASSERT_EQ(line.init(192000.0f, 10.0f), 0);  // 960 samples: 5 ms at 192 kHz
    const int n = line.historyLength();
    const int pushed = 5000;
    pushRamp(line, pushed);
    const float newest = static_cast<float>(pushed - 1);
    const float oldest = newest - static_cast<float>(n - 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    line.setMode(DelayLine::ModeNearest);
    EXPECT_EQ(line.read(3000.0f), oldest);
    EXPECT_EQ(line.read(inf), oldest);
    EXPECT_EQ(line.read(-5.0f), newest);
    EXPECT_EQ(line.read(-inf), newest);
    EXPECT_EQ(line.read(nan), newest);
    line.setMode(DelayLine::ModeSpline);
    EXPECT_NEAR(line.read(1e9f), -(oldest - 0.5f), 1e-2f);
    line.setMode(DelayLine::ModeLinear);
    EXPECT_EQ(line.read(1e9f), oldest);
}

// After a clear the line reads as silence wherever its write position stands, also for reads
// whose neighbours reach back across the clear, until new samples arrive.
TEST(DelayLine, ClearLeavesTheLineSilent)
{
    constexpr int n = 96;  // 1 ms line
    for (int before : {1, 5, n - 1, n, n + 1, 2 * n + 17}) {
        SCOPED_TRACE(testing::Message() << before << " samples before the clear");
        DelayLine line;
        ASSERT_EQ(line.init(kRate, 1.0f), 0);
        ASSERT_EQ(line.historyLength(), n);
        for (int k = 0; k < before; ++k)
            line.push(7.0f);
        line.clear();
        for (int32_t mode : {DelayLine::ModeNearest, DelayLine::ModeLinear, DelayLine::ModeSpline, DelayLine::ModeAllpass}) {
            line.setMode(mode);
            for (int d = 0; d <= n - 3; ++d)
                ASSERT_EQ(line.read(static_cast<float>(d) + 0.5f), 0.0f) << "mode " << mode << " delay " << d;
        }
        // Two new samples: reads see them and zeros beyond.
        line.push(1.0f);
        line.push(1.0f);
        EXPECT_EQ(line.validLength(), 2);
        line.setMode(DelayLine::ModeNearest);
        EXPECT_EQ(line.read(1.0f), 1.0f);
        EXPECT_EQ(line.read(2.0f), 0.0f);
        line.setMode(DelayLine::ModeLinear);
        EXPECT_EQ(line.read(1.25f), 0.75f);
        line.setMode(DelayLine::ModeSpline);
        EXPECT_EQ(line.read(0.0f), -(0.5f + 0.5f));   // b0, b1 new, b2 cleared
        EXPECT_EQ(line.read(1.0f), -0.5f);            // only b0 new
        EXPECT_EQ(line.read(2.0f), 0.0f);
        // Once the line has been refilled it reads its whole length again.
        for (int k = 0; k < n; ++k)
            line.push(3.0f);
        EXPECT_EQ(line.validLength(), n);
        line.setMode(DelayLine::ModeNearest);
        EXPECT_EQ(line.read(static_cast<float>(n - 3)), 3.0f);
    }
}

// The block calls (pushRead, echo) give the bits of push and read sample by sample, in every
// mode: on a short line that wraps every few blocks, through a clear, at delays inside the
// block, beyond the line, held, sweeping and not a number.
TEST(DelayLine, BlockCallsEqualSampleBySample)
{
    auto render = [](int32_t mode, bool echo, bool blocks) {
        DelayLine line;
        EXPECT_EQ(line.init(48000.0f, 2.0f), 0);  // 192 samples
        line.setMode(mode);
        std::vector<float> out;
        uint32_t seed = 9;
        const int counts[] = {44, 44, 1, 64, 7, 44, 63};
        for (int b = 0; b < 400; ++b) {
            if (b == 150)
                line.clear();
            const int n = counts[b % 7];
            float x[64], delay[64], feedback[64], y[64];
            for (int j = 0; j < n; ++j) {
                seed = seed * 1664525u + 1013904223u;
                x[j] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                feedback[j] = 0.5f;
                const float sweep = static_cast<float>((b * 7 + j) % 300) * 0.008f;  // 0 .. 2.4 ms
                delay[j] = b % 50 == 3 ? std::numeric_limits<float>::quiet_NaN() : b < 100 ? 1.4f : b < 200 ? 0.3f : sweep;
            }
            if (blocks && echo) {
                line.echo(delay, x, feedback, y, n);
            } else if (blocks) {
                line.pushRead(x, delay, y, n);
            } else {
                for (int j = 0; j < n; ++j) {
                    if (echo) {
                        y[j] = line.read(delay[j]);
                        const float in = y[j] * feedback[j] + x[j];
                        line.push(std::fabs(in) >= 1e-37f && std::fabs(in) < 1e30f ? in : 0.0f);
                    } else {
                        line.push(x[j]);
                        y[j] = line.read(delay[j]);
                    }
                }
            }
            out.insert(out.end(), y, y + n);
        }
        return out;
    };
    for (const int32_t mode : {DelayLine::ModeLinear, DelayLine::ModeAllpass, DelayLine::ModeSpline,
                               DelayLine::ModeNearest}) {
        for (const bool echo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (echo ? " echo" : " pushRead"));
            EXPECT_EQ(render(mode, echo, true), render(mode, echo, false));
        }
    }
}

TEST(DelayLine, AllocationFailureIsReported)
{
    DelayLine line;
    testing_hooks::failAllocationAt(1);
    EXPECT_EQ(line.init(kRate, 100.0f), 1);
    testing_hooks::failAllocationAt(0);
    EXPECT_FALSE(line.hasBuffer());
    EXPECT_EQ(line.ensureBuffer(), 0);
    EXPECT_TRUE(line.hasBuffer());
}

} // namespace
} // namespace morvox
