/*
 * Checks the functions that turn a control position into a parameter value or a discrete choice.
 * One table covers single points of the continuous curves; further tests cover the top end of the
 * range, the inverse of the amount curve and the stepped functions. Inputs beyond the range, huge
 * ones and NaN are part of the contract: where they are tested, a value too high or too low gives
 * the result at that end, and NaN counts as the lowest position.
 */
#include "ValueCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvox {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ValueCurves, TableOfValues)
{
    struct Case {
        const char* name;
        float (*curve)(float);
        float x;
        float expected;
    };
    const Case cases[] = {
        {"amount", amountCurve, 0.95f, 0.9f},
        {"amount", amountCurve, 1.2f, 1.0f},
        {"amount", amountCurve, -0.1f, 0.0f},
        {"amount", amountCurve, kNaN, 0.0f},
        {"amount", amountCurve, 0.45f, 0.15f},
        {"bipolar", bipolarAmountCurve, 0.5f, 0.0f},
        {"bipolar", bipolarAmountCurve, 0.0f, -1.0f},
        {"cutoff", cutoffCurve, 0.5f, 300.0f},
        {"cutoff", cutoffCurve, 1.0f, 20000.0f},
        {"lowFrequency", lowFrequencyCurve, 0.5f, 1.0f},
        {"noiseColour", noiseColourCurve, 1.0f, 0.0f},
        {"delayTime", delayTimeCurve, 0.5f, 200.0f},
        {"mix", mixCurve, 0.5f, 0.3f},
        {"attack", attackTimeCurve, 0.0f, 0.5f},
        {"decay", decayTimeCurve, 1.0f, 30000.0f},
        {"release", releaseTimeCurve, 0.125f, 7.0f},
        {"fineTune", fineTuneCurve, 0.5f, 1.0f},
        {"fineTune", fineTuneCurve, 0.0f, static_cast<float>(std::pow(2.0, -1.0 / 12.0))},
        {"fineTune", fineTuneCurve, 1.0f, static_cast<float>(std::pow(2.0, 1.0 / 12.0))},
        {"notchRatio", notchRatioCurve, 0.5f, 1.0f},
        {"pan", panCurve, 0.25f, 0.25f},
        {"rate", rateCurve, 0.5f, 5.0f},
        {"resonance", resonanceCurve, 0.5f, 2.0f},
        {"resonance24", resonance24Curve, 0.5f, 19.0f},
        {"lagTime", lagTimeCurve, 0.0f, 0.01f},
        {"pulseWidth", pulseWidthCurve, 0.5f, 0.5f},
        {"sequencerWidth", sequencerWidthCurve, 1.0f, 0.99f},
        {"volumeDb", volumeDbCurve, 0.5f, -20.0f},
        {"volumeDb", volumeDbCurve, 0.0f, -200.0f},
    };
    // The tolerance is relative, 2e-7 of the expected value: 0.004 for 20000, and zero where 0 is
    // expected, so those rows must hit it exactly.
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.x), c.expected, std::fabs(c.expected) * 2e-7f) << c.name << "(" << c.x << ")";
}

TEST(ValueCurves, JustBelowOneStaysInTheLastSegment)
{
    // The largest float below 1: rounding inside the curve must not lift the result above 1.
    const float x = std::nextafter(1.0f, 0.0f);
    EXPECT_LE(amountCurve(x), 1.0f);
    EXPECT_GT(amountCurve(x), 0.99f);
    EXPECT_LE(bipolarAmountCurve(x), 1.0f);
}

TEST(ValueCurves, InverseAmountUndoesTheCurve)
{
    // Neighbouring points lie 0.001 apart and the tolerance is 2e-6, so a flat stretch in the
    // curve, which has no inverse, would fail here.
    for (int i = 0; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        EXPECT_NEAR(inverseAmountCurve(amountCurve(x)), x, 2e-6f) << x;
    }
    EXPECT_NEAR(inverseAmountCurve(0.11111f), 0.41111f, 1e-5f);
    EXPECT_EQ(inverseAmountCurve(1.5f), 1.0f);
    EXPECT_EQ(inverseAmountCurve(-0.5f), 0.0f);
    EXPECT_EQ(inverseAmountCurve(kNaN), 0.0f);
}

TEST(ValueCurves, TempoDivisions)
{
    // 0.4375 is exactly 7/16, the lower edge of slot 7. The slots step from -2 straight to 1:
    // neither -1 nor 0 is a result.
    EXPECT_EQ(tempoDivision(0.4375f), 1.0f);
    EXPECT_EQ(tempoDivision(0.4374f), -2.0f);
    EXPECT_EQ(tempoDivision(1.0f), 9.0f);
    EXPECT_EQ(tempoDivision(0.0f), -8.0f);
    EXPECT_EQ(tempoDivision(-3.0f), -8.0f);
    EXPECT_EQ(tempoDivision(kNaN), -8.0f);
    // Converting a float this large to int is undefined in C++, so the limit has to be applied
    // before such a conversion.
    EXPECT_EQ(tempoDivision(1e30f), 9.0f);
    const float expected[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(tempoDivision((static_cast<float>(k) + 0.5f) / 16.0f), expected[k]) << k;
}

TEST(ValueCurves, SwitchPositionsAndVoiceCounts)
{
    EXPECT_EQ(switch3(1.0f / 3.0f), 1) << "the float nearest 1/3 is already the second position";
    EXPECT_EQ(switch3(std::nextafter(1.0f / 3.0f, 0.0f)), 0);
    EXPECT_EQ(switch5(0.2f), 1);
    EXPECT_TRUE(switchOn(0.5f));
    EXPECT_FALSE(switchOn(kNaN));
    EXPECT_EQ(voiceCountOf(0.09375f), 1);
    // Position 7 gives 8 voices; from there the count jumps to 16 and then 32, where it stays.
    EXPECT_EQ(voiceCountOf(7.0f), 8);
    EXPECT_EQ(voiceCountOf(8.0f), 16);
    EXPECT_EQ(voiceCountOf(9.0f), 32);
    EXPECT_EQ(voiceCountOf(kNaN), 1);
    EXPECT_EQ(voiceCountOf(1e30f), 32);
}

} // namespace
} // namespace morvox
