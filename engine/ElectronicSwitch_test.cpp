// Electronic switch: alternation under gate and bipolar controls, single sources, the 0.1 ms
// smoothing at any rate, and when the output may be shared by all voices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ElectronicSwitch.h"
#include "ModulatorTestKit.h"

namespace morvox {
namespace {

using namespace testkit;

constexpr int kA = 1, kB = 2, kControl = 3, kOut = 4;
constexpr float kValueA = 0.7f, kValueB = -0.3f;

class SwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setUp(sw, p, 52, 2), 0);
        a.fillAll(kValueA);
        b.fillAll(kValueB);
        out = listen(sw, kOut);
    }
    void sound(int voice, int32_t state = VoiceSounding)
    {
        setVoiceState(sw, p, ElectronicSwitch::CodeVoiceState, voice, state);
    }
    // Runs one block with the control at `level` from sample `from` on (`before` until then).
    void block(float before, float level, int from = 0)
    {
        control.write(0, [=](int i) { return i < from ? before : level; });
        sw.process();
    }
    float last() const { return out[0]->samples[B - 1]; }

    ElectronicSwitch sw;
    SwitchParams p;
    Source a{false, true}, b{false, true}, control;
    std::array<SignalBuffer*, kMaxVoices> out{};
};

TEST_F(SwitchTest, GateAlternatesBetweenAAndB)
{
    a.patchInto(sw, kA);
    b.patchInto(sw, kB);
    control.patchInto(sw, kControl);
    sound(0);
    const float c = sw.smoothingCoefficient();

    block(0.0f, 0.0f);  // the gate at rest: the midpoint is 0 and the target stays 0
    EXPECT_EQ(last(), 0.0f);
    block(0.0f, 1.0f, 10);  // the gate rises at sample 10: A from that sample on
    EXPECT_EQ(out[0]->samples[9], 0.0f);
    EXPECT_FLOAT_EQ(out[0]->samples[10], c * kValueA);
    EXPECT_NEAR(last(), kValueA, 1e-3f);
    EXPECT_EQ(out[0]->blockConstant, 1);  // both sources are block-constant
    block(1.0f, 1.0f);
    block(1.0f, 0.0f, 8);  // midpoint 0.5 now: the fall selects B
    EXPECT_NEAR(out[0]->samples[7], kValueA, 1e-6f);
    EXPECT_NEAR(last(), kValueB, 1e-3f);
    for (int k = 0; k < 6; ++k) {  // and on it goes
        block(0.0f, 1.0f, 5);
        EXPECT_NEAR(last(), kValueA, 1e-3f) << k;
        block(1.0f, 0.0f, 5);
        EXPECT_NEAR(last(), kValueB, 1e-3f) << k;
    }
}

TEST_F(SwitchTest, ControlsAndSourcesTable)
{
    struct Case {
        const char* name;
        bool patchA, patchB;
        float start;               // control in the first block
        float levels[4];           // control in the next blocks
        float expected[4];         // output at the end of those blocks
    };
    const Case cases[] = {
        {"bipolar square", true, true, 1.0f, {-1, 1, -1, 1}, {kValueB, kValueA, kValueB, kValueA}},
        {"only A gates it", true, false, 0.0f, {1, 0, 1, 0}, {kValueA, 0, kValueA, 0}},
        {"only B, the other way", false, true, 1.0f, {0, 1, 0, 1}, {kValueB, 0, kValueB, 0}},
        {"a constant control never leaves the band", true, true, 0.3f, {0.3f, 0.3f, 0.3f, 0.3f}, {0, 0, 0, 0}},
        {"a small swing stays inside the band", true, true, 0.3f, {0.34f, 0.26f, 0.34f, 0.26f}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElectronicSwitch m;
        SwitchParams q;
        ASSERT_EQ(setUp(m, q, 52, 1), 0);
        if (c.patchA)
            a.patchInto(m, kA);
        if (c.patchB)
            b.patchInto(m, kB);
        Source ctl;
        ctl.patchInto(m, kControl);
        const SignalBuffer* o = listen(m, kOut)[0];
        setVoiceState(m, q, ElectronicSwitch::CodeVoiceState, 0, VoiceSounding);
        ctl.fill(0, c.start);
        m.process();
        EXPECT_EQ(o->samples[B - 1], 0.0f);
        for (int k = 0; k < 4; ++k) {
            ctl.fill(0, c.levels[k]);
            m.process();
            EXPECT_NEAR(o->samples[B - 1], c.expected[k], 1e-3f) << k;
        }
    }
}

TEST_F(SwitchTest, SmoothingIsATenthOfAMillisecondAtAnyRate)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        ElectronicSwitch m;
        SwitchParams q;
        ASSERT_EQ(setUp(m, q, 52, 1, rate), 0);
        const double samples = rate * 1e-4;
        EXPECT_NEAR(m.smoothingCoefficient(), 1.0 - std::exp(-1.0 / samples), 1e-7);
        Source one(false, true), ctl;
        one.fillAll(1.0f);
        one.patchInto(m, kA);
        ctl.patchInto(m, kControl);
        const SignalBuffer* o = listen(m, kOut)[0];
        setVoiceState(m, q, ElectronicSwitch::CodeVoiceState, 0, VoiceSounding);
        ctl.fill(0, 0.0f);
        m.process();
        ctl.fill(0, 1.0f);
        m.process();
        // After one time constant the output has covered 1 - 1/e of the step.
        const int n = static_cast<int>(std::lround(samples));
        EXPECT_NEAR(o->samples[n - 1], 1.0 - std::pow(1.0 - m.smoothingCoefficient(), n), 1e-6);
        EXPECT_NEAR(o->samples[n - 1], 1.0 - std::exp(-n / samples), 0.02);
    }
    EXPECT_NEAR(sw.smoothingCoefficient(), 0.203f, 1e-3f);
}

TEST_F(SwitchTest, SharedOnlyWhenControlAndSourcesAreShared)
{
    struct Case {
        const char* name;
        bool sharedControl;
        bool shared;
    };
    for (const Case c : {Case{"everything shared", true, true}, Case{"a per-voice gate", false, false}}) {
        SCOPED_TRACE(c.name);
        ElectronicSwitch m;
        SwitchParams q;
        ASSERT_EQ(setUp(m, q, 52, 2), 0);
        Source sharedA(true, true), sharedB(true, true), ctl(c.sharedControl);
        sharedA.fill(0, kValueA);
        sharedB.fill(0, kValueB);
        sharedA.patchInto(m, kA);
        sharedB.patchInto(m, kB);
        ctl.patchInto(m, kControl);
        const auto o = listen(m, kOut);
        setVoiceState(m, q, ElectronicSwitch::CodeVoiceState, 0, VoiceSounding);
        setVoiceState(m, q, ElectronicSwitch::CodeVoiceState, 1, VoiceSounding);
        ctl.fill(0, 0.0f);
        ctl.fill(1, 0.0f);
        m.process();
        // Voice 0's gate rises; voice 1's stays down.
        ctl.fill(0, 1.0f);
        m.process();
        EXPECT_EQ(o[0]->voiceShared, c.shared ? 1 : 0);
        EXPECT_EQ(o[1]->voiceShared, 0);
        EXPECT_NEAR(o[0]->samples[B - 1], kValueA, 1e-3f);
        if (c.shared) {
            EXPECT_EQ(o[1]->samples[B - 1], 0.0f);  // voice 0 answers for every voice
        } else {
            EXPECT_EQ(o[1]->samples[B - 1], 0.0f);  // its own gate has not moved
            ctl.fill(1, 1.0f);
            m.process();
            EXPECT_NEAR(o[1]->samples[B - 1], kValueA, 1e-3f);
        }
    }
}

TEST_F(SwitchTest, LearnedRangeStartsOverAndBadControlIsHarmless)
{
    a.patchInto(sw, kA);
    b.patchInto(sw, kB);
    control.patchInto(sw, kControl);
    sound(0);
    block(0.0f, 0.0f);
    block(0.0f, 1.0f);
    block(1.0f, 0.0f);
    EXPECT_NEAR(last(), kValueB, 1e-3f);
    // Idle: zeroed once; sounding again, the range is learned afresh (0.4 is then the midpoint).
    sound(0, VoiceIdle);
    sw.process();
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(out[0]->samples[i], 0.0f);
    sound(0);
    block(0.6f, 0.6f);  // above the old band, but the new range is only 0.6 .. 0.6
    EXPECT_EQ(last(), 0.0f);
    block(0.0f, 0.0f);
    EXPECT_NEAR(last(), kValueB, 1e-3f);
    control.patchInto(sw, kControl);  // reconnecting the control forgets the range as well
    block(0.5f, 0.5f);
    block(0.5f, 0.52f);
    EXPECT_NEAR(last(), kValueB, 1e-3f);  // 0.52 is inside the new band: still B

    const float nan = std::numeric_limits<float>::quiet_NaN();
    a.fillAll(nan);
    for (const float x : {nan, std::numeric_limits<float>::infinity(), -1e30f, 1.0f}) {
        block(x, x);
        for (int i = 0; i < B; ++i)
            ASSERT_TRUE(std::isfinite(out[0]->samples[i])) << x;
    }
}

} // namespace
} // namespace morvox
