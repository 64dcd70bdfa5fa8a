// Tracking generators: the curve as a transfer function, the playhead and its display, curve
// loading, smoothing, and inputs or curves that must never stall or read outside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ModulatorTestKit.h"
#include "SynthEngine.h"
#include "TrackingGenerator.h"

namespace morvox {
namespace {

using namespace testkit;

constexpr int kIn = 1, kOut = 3;

// Point i holds i / 100, so the output reads back the position.
std::vector<float> rampCurve(int count = 255)
{
    std::vector<float> c(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        c[static_cast<size_t>(i)] = static_cast<float>(i) / 100.0f;
    return c;
}

class TrackingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setUp(tg, p, 36, 2), 0);
        out = listen(tg, kOut);
    }
    void configure(float rate, float amount = 1.0f, float smoothing = 0.0f, int sync = 0, float tempo = 120.0f,
                   int division = 1)
    {
        p.rate = rate;
        p.inputAmount = amount;
        p.smoothing = smoothing;
        p.tempoSync = sync;
        p.tempo = tempo;
        p.division = division;
        tg.setParams(p, TrackingGenerator::CodeParameters);
    }
    void sound(int voice, int32_t state = VoiceSounding)
    {
        setVoiceState(tg, p, TrackingGenerator::CodeVoiceState, voice, state);
    }

    TrackingGenerator tg;
    TrackingParams p;
    std::array<SignalBuffer*, kMaxVoices> out{};
};

TEST_F(TrackingTest, TransferFunctionAtRateZero)
{
    const auto curve = rampCurve();
    ASSERT_EQ(tg.setCurve(curve.data(), 255), 0);
    configure(0.0f);
    Source in;
    in.patchInto(tg, kIn);
    sound(0);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float position;  // where the curve is read
    };
    const Case cases[] = {
        {0.0f, 127.0f},     // the playhead parks in the middle
        {-1.0f, 0.0f},      // point 0
        {1.0f, 0.0f},       // 254 wraps to point 0
        {0.5f, 190.5f},     // halfway between points 190 and 191
        {-0.5f, 63.5f},
        {0.25f, 158.75f},
        {2.0f, 127.0f},     // one turn further
        {-3.0f, 0.0f},      // -254 is two turns back
        {1e30f, -1.0f},     // anything far out: somewhere on the curve
        {inf, 127.0f},      // undefined inputs read as 0
        {std::numeric_limits<float>::quiet_NaN(), 127.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        in.fill(0, c.x);
        tg.process();
        const float y = out[0]->samples[0];
        if (c.position < 0.0f) {
            EXPECT_GE(y, 0.0f);
            EXPECT_LE(y, 2.54f);
        } else {
            EXPECT_NEAR(y, c.position / 100.0f, 1e-5f);
        }
        EXPECT_EQ(out[0]->samples[B - 1], y);  // smoothing 0: the whole block at once
        const float shown = tg.position();
        const float along = shown - 100.0f * std::round(shown / 100.0f);
        EXPECT_GE(along, -1.0f);
        EXPECT_LE(along, 1.0f);
    }
    // The input offsets each voice on its own.
    sound(1);
    in.fill(0, -0.5f);
    in.fill(1, 0.5f);
    tg.process();
    EXPECT_NEAR(out[0]->samples[0], 0.635f, 1e-5f);
    EXPECT_NEAR(out[1]->samples[0], 1.905f, 1e-5f);
}

TEST_F(TrackingTest, PlayheadCrossesTheCurveRateTimesPerSecond)
{
    struct Case {
        const char* name;
        int sync;
        float rate;
        int division;
        double crossingsPerSecond;
    };
    const Case cases[] = {
        {"free 3 Hz", 0, 3.0f, 1, 3.0},
        {"120 bpm, division 1", 1, 0.0f, 1, 2.0},
        {"120 bpm, division -4", 1, 0.0f, -4, 0.5},
        {"free -2 Hz runs backward", 0, -2.0f, 1, -2.0},
    };
    const auto curve = rampCurve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingGenerator m;
        TrackingParams q;
        ASSERT_EQ(setUp(m, q, 36, 1), 0);
        ASSERT_EQ(m.setCurve(curve.data(), 255), 0);
        listen(m, kOut);
        q.rate = c.rate;
        q.tempoSync = c.sync;
        q.tempo = 120.0f;
        q.division = c.division;
        q.smoothing = 0.0f;
        m.setParams(q, TrackingGenerator::CodeParameters);
        setVoiceState(m, q, TrackingGenerator::CodeVoiceState, 0, VoiceSounding);
        // Over 4 s the phase moves by 254 per crossing.
        const int blocks = static_cast<int>(4.0 * 44100.0 / B);
        double travelled = 0.0;
        float last = m.phase();
        for (int k = 0; k < blocks; ++k) {
            m.process();
            float d = m.phase() - last;
            if (d > 127.0f)
                d -= 254.0f;
            if (d < -127.0f)
                d += 254.0f;
            travelled += d;
            last = m.phase();
            ASSERT_GE(m.phase(), 0.0f);
            ASSERT_LT(m.phase(), 254.0f);
        }
        const double seconds = blocks * static_cast<double>(B) / 44100.0;
        EXPECT_NEAR(travelled / 254.0 / seconds, c.crossingsPerSecond, 1e-3);
    }

    // Division 0 parks the playhead in the middle.
    configure(0.0f, 1.0f, 0.0f, 1, 120.0f, 0);
    tg.process();
    EXPECT_EQ(tg.phase(), 50.0f);  // no curve yet: the playhead spans 0 .. 100
}

TEST_F(TrackingTest, DisplayShowsWhereAndWhichWay)
{
    const auto curve = rampCurve();
    ASSERT_EQ(tg.setCurve(curve.data(), 255), 0);
    sound(0);
    struct Case {
        float rate;
        float offset;  // +100 forward, 0 none
    };
    for (const Case c : {Case{7.0f, 100.0f}, Case{8.0f, 0.0f}, Case{0.0f, 100.0f}}) {
        SCOPED_TRACE(c.rate);
        configure(c.rate);
        tg.process();
        const float along = tg.phase() * 2.0f / 254.0f - 1.0f;
        EXPECT_NEAR(tg.position(), along + c.offset, 1e-5f);
    }
    // With an input, the direction follows the position, across the ends too.
    Source in;
    in.patchInto(tg, kIn);
    configure(0.0f);
    const struct {
        float x;
        float sign;
    } moves[] = {{0.0f, 0.0f},  {0.2f, 1.0f},  {-0.3f, -1.0f}, {-0.3f, 0.0f}, // standing still shows no way
               {0.9f, 1.0f},  {1.2f, 1.0f},  {0.8f, -1.0f},  {-0.9f, 1.0f}}; // a jump from near the end to near the start reads as forward
    for (const auto& mv : moves) {
        in.fill(0, mv.x);
        tg.process();
        EXPECT_EQ(std::round(tg.position() / 100.0f), mv.sign) << mv.x;
    }
}

TEST_F(TrackingTest, CurvesAreCheckedAndNeverAllocateOrOverrun)
{
    // No curve: the output is 0 and the playhead still runs.
    configure(1.0f);
    sound(0);
    tg.process();
    EXPECT_FALSE(tg.hasCurve());
    EXPECT_EQ(tg.lastIndex(), 100);
    EXPECT_EQ(out[0]->samples[0], 0.0f);

    const auto big = rampCurve(300);
    float one = 5.0f;
    EXPECT_EQ(tg.setCurve(&one, 1), 1);  // a single point would leave nothing to wrap over
    EXPECT_EQ(tg.setCurve(&one, 0), 1);
    EXPECT_EQ(tg.setCurve(&one, -7), 1);
    EXPECT_EQ(tg.setCurve(nullptr, 255), 1);
    EXPECT_EQ(tg.setCurve(big.data(), 256), 1);  // more than the table holds
    EXPECT_FALSE(tg.hasCurve());

    testing_hooks::resetAllocationCount();
    std::vector<float> curve = rampCurve();
    curve[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tg.setCurve(curve.data(), 255), 0);
    EXPECT_EQ(testing_hooks::allocationCount(), 0);
    EXPECT_EQ(tg.lastIndex(), 254);
    EXPECT_EQ(tg.setCurve(curve.data(), 100), 1);  // the first curve fixed the length
    EXPECT_EQ(tg.setCurve(curve.data(), 255), 0);

    // The shortest curve: two points, one segment.
    TrackingGenerator two;
    TrackingParams q;
    ASSERT_EQ(setUp(two, q, 36, 1), 0);
    const float points[2] = {-1.0f, 1.0f};
    ASSERT_EQ(two.setCurve(points, 2), 0);
    EXPECT_EQ(two.lastIndex(), 1);
    const SignalBuffer* o = listen(two, kOut)[0];
    Source in;
    in.patchInto(two, kIn);
    q.rate = 100.0f;
    q.inputAmount = 1e9f;
    q.smoothing = 0.0f;
    two.setParams(q, TrackingGenerator::CodeParameters);
    setVoiceState(two, q, TrackingGenerator::CodeVoiceState, 0, VoiceSounding);
    for (float x : {0.0f, 0.5f, 1e9f, -1e9f, 3.0e38f, -std::numeric_limits<float>::infinity()}) {
        in.fill(0, x);
        for (int k = 0; k < 25; ++k) {
            two.process();
            ASSERT_GE(o->samples[0], -1.0f) << x;
            ASSERT_LE(o->samples[0], 1.0f) << x;
            ASSERT_LT(two.phase(), 1.0f);
        }
    }
}

TEST_F(TrackingTest, SmoothingAndVoiceLifecycle)
{
    const auto curve = rampCurve();
    ASSERT_EQ(tg.setCurve(curve.data(), 255), 0);
    sound(0);
    tg.process();
    EXPECT_EQ(out[0]->samples[B - 1], 0.0f);  // no parameters yet: the lag holds at 0

    configure(0.0f, 1.0f, 1.0f);  // 10 ms
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / 441.0));
    tg.process();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[0]->samples[i], 1.27 * (1.0 - std::pow(1.0 - c, i + 1)), 1e-5) << i;

    // A lag time means the same after a rate change.
    tg.setSampleRate(88200.0f);
    sound(0, VoiceIdle);
    tg.process();
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(out[0]->samples[i], 0.0f);
    sound(0);
    tg.process();
    EXPECT_NEAR(out[0]->samples[0], 1.27 * (1.0 - std::exp(-1.0 / 882.0)), 1e-6);
}

TEST(TrackingEngine, CurvePositionAndActivityThroughTheEngine)
{
    SynthEngine engine;
    EngineMessage m;
    m.channelCount = 2;
    ASSERT_EQ(engine.init(m), 0);
    m.sampleRate = 44100.0f;
    engine.sendMessage(m, MsgSampleRate);

    const auto curve = rampCurve();
    engine.setTrackingCurve(1, curve.data(), 255);
    engine.setTrackingCurve(2, curve.data(), 1);  // refused, harmlessly
    engine.setTrackingCurve(7, curve.data(), 255);
    EXPECT_EQ(engine.isTrackingActive(1), 0);
    engine.patchBay().connect(OUTPUT_2_TRACKING, IN_LEFT_MIXER);
    EXPECT_EQ(engine.isTrackingActive(1), 1);
    EXPECT_EQ(engine.isTrackingActive(0), 0);

    m.channel = 1;
    m.amount1 = 1.0f;
    m.attack = 0.0f;
    m.rate = 0.0f;
    m.tempoSync = 0;
    engine.sendMessage(m, MsgTracking);
    std::vector<float> left(B), right(B);
    for (int k = 0; k < 4; ++k) {
        int count = B, more = 0;
        engine.render(left.data(), right.data(), count, more);
    }
    EXPECT_FLOAT_EQ(engine.trackingPosition(1), 100.0f);  // parked in the middle, shown as forward
    EXPECT_NEAR(left[B - 1], 1.27f, 1e-4f);
    EXPECT_EQ(engine.trackingPosition(9), 0.0f);
}

} // namespace
} // namespace morvox
