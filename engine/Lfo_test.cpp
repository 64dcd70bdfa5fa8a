// The LFO: one cycle of every waveform, the delayed fade-in and its restart, voice counts, AM.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Lfo.h"
#include "ModulatorTestKit.h"
#include "SynthEngine.h"

namespace morvox {
namespace {

using namespace testkit;

constexpr int kSine = 65, kSquare = 66, kSaw = 67, kTriangle = 69, kShared = 70, kAm = 70;

class LfoTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(setUp(lfo, p, 5, 3), 0); }

    void configure(float rate, float delayMs = 0.0f, float smoothing = 0.0f, float am = 0.0f)
    {
        p.rate = rate;
        p.symmetry = 0.5f;
        p.delay = delayMs;
        p.smoothing = smoothing;
        p.amount[0] = p.amount[1] = 0.0f;
        p.amount[Lfo::kAmAmountSlot] = am;
        p.tempoSync = 0;
        lfo.setParams(p, Lfo::CodeParameters);
    }
    void sound(int voice)
    {
        setVoiceState(lfo, p, Lfo::CodeVoiceState, voice, VoiceSounding);
        p.voice = voice;
        lfo.setParams(p, Lfo::CodeRestart);
    }
    static bool blockIs(const SignalBuffer* b, float value)
    {
        for (int i = -H; i < B; ++i)
            if (b->samples[i] != value && i >= 0)
                return false;
        return true;
    }

    Lfo lfo;
    LfoParams p;
};

TEST_F(LfoTest, OneCycleOfEveryWaveform)
{
    // 100 blocks per cycle at 44.1 kHz.
    const float rate = 44100.0f / B / 100.0f;
    configure(rate);
    const auto sine = listen(lfo, kSine);
    const auto square = listen(lfo, kSquare);
    const auto saw = listen(lfo, kSaw);
    const auto triangle = listen(lfo, kTriangle);
    const auto shared = listen(lfo, kShared);
    sound(0);
    for (int k = 0; k < 225; ++k)  // past the first cycle, which starts from 0, to a top
        lfo.process();
    ASSERT_EQ(lfo.voiceGain(0), 1.0f);

    struct Row {
        float sine, square, saw, triangle;
    };
    std::vector<Row> cycle;
    for (int k = 0; k < 100; ++k) {
        lfo.process();
        cycle.push_back({sine[0]->samples[0], square[0]->samples[0], saw[0]->samples[0], triangle[0]->samples[0]});
        for (const SignalBuffer* b : {sine[0], square[0], saw[0], triangle[0]}) {
            EXPECT_EQ(b->blockConstant, 1);
            EXPECT_EQ(b->voiceShared, 0);
            EXPECT_EQ(b->samples[B - 1], b->samples[0]);
        }
        EXPECT_EQ(shared[7], shared[0]);  // one buffer for every voice
        EXPECT_EQ(shared[0]->voiceShared, 1);
        EXPECT_EQ(shared[0]->samples[0], cycle.back().square);
    }

    const double step = 2.0 * rate * B / 44100.0 / 0.5;  // triangle change per block
    int rising = 0, sawJumps = 0;
    for (int k = 0; k < 100; ++k) {
        const Row& r = cycle[static_cast<size_t>(k)];
        const Row& before = cycle[static_cast<size_t>((k + 99) % 100)];
        // The sine sits on the table's curve at 100 blocks per turn.
        const double turns = (225.0 + k + 1) / 100.0;
        EXPECT_NEAR(r.sine, std::sin(2.0 * std::numbers::pi * turns), 2e-3) << k;
        // The square is 1 exactly while the triangle rises (away from the turning blocks), and the
        // triangle stays within one step of its span.
        if (r.square == before.square) {
            EXPECT_NEAR(r.triangle - before.triangle, r.square == 1.0f ? step : -step, 1e-6) << k;
        }
        rising += r.square == 1.0f;
        EXPECT_LE(std::fabs(r.triangle), 1.0 + step + 1e-6) << k;
        EXPECT_LE(std::fabs(r.saw), 1.0 + step + 1e-6) << k;
        if (r.square == 0.0f) {
            EXPECT_EQ(r.saw, r.triangle) << k;  // the saw is the triangle while it falls
        }
        if (r.saw > before.saw)
            ++sawJumps;
        else
            EXPECT_NEAR(before.saw - r.saw, step, 1e-6) << k;
    }
    EXPECT_EQ(rising, 50);  // symmetry 0.5
    EXPECT_EQ(sawJumps, 2); // two falling ramps per cycle
}

TEST_F(LfoTest, DelayedFadeInRestartsPerVoice)
{
    configure(5.0f, 100.0f, 0.1f);
    EXPECT_EQ(lfo.delayBlocks(), 100);  // trunc(44100 / 44000 x 100)
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / 4.41));
    EXPECT_FLOAT_EQ(lfo.fadeCoefficient(), c);
    const auto shared = listen(lfo, kShared);
    const auto square = listen(lfo, kSquare);
    sound(0);
    for (int k = 0; k < 300; ++k)
        lfo.process();
    EXPECT_NEAR(lfo.voiceGain(0), 1.0f, 1e-6f);

    // Voice 1 starts while voice 0 sounds: it stays at 0 through the delay, then fades in.
    sound(1);
    float expected = 0.0f;
    for (int k = 1; k <= 130; ++k) {
        lfo.process();
        const float before = expected;
        if (k > 100)
            expected = (1.0f - c) * expected + c;
        EXPECT_FLOAT_EQ(lfo.voiceGain(1), expected) << k;
        // The block written in step k carries the gain from before the step.
        EXPECT_FLOAT_EQ(square[1]->samples[0], shared[0]->samples[0] * before) << k;
        EXPECT_FLOAT_EQ(square[0]->samples[0], shared[0]->samples[0] * lfo.voiceGain(0)) << k;
    }
    EXPECT_NEAR(lfo.voiceGain(0), 1.0f, 1e-6f);

    // A restart of voice 0 leaves voice 1 alone; a voice going idle restarts too.
    p.voice = 0;
    lfo.setParams(p, Lfo::CodeRestart);
    lfo.process();
    EXPECT_EQ(lfo.voiceGain(0), 0.0f);
    EXPECT_GT(lfo.voiceGain(1), 0.99f);
    setVoiceState(lfo, p, Lfo::CodeVoiceState, 1, VoiceIdle);
    EXPECT_EQ(lfo.voiceGain(1), 0.0f);

    // The delay follows the sample rate without a new message.
    lfo.setSampleRate(88200.0f);
    EXPECT_EQ(lfo.delayBlocks(), 200);
    EXPECT_FLOAT_EQ(lfo.fadeCoefficient(), static_cast<float>(1.0 - std::exp(-1.0 / 8.82)));
    configure(5.0f, 3000.0f, 0.0f);
    lfo.setSampleRate(44100.0f);
    EXPECT_EQ(lfo.delayBlocks(), 3006);
    EXPECT_EQ(lfo.fadeCoefficient(), 1.0f);
}

TEST_F(LfoTest, EveryVoiceSlotGetsItsOwnVibratoAfterTheVoiceCountGrows)
{
    configure(5.0f, 0.0f, 0.0f);
    // Cables are connected while the count is still 3: every slot must still be its own.
    const auto sine = listen(lfo, kSine);
    for (int v = 1; v < kMaxVoices; ++v)
        EXPECT_NE(sine[static_cast<size_t>(v)], sine[static_cast<size_t>(v - 1)]);
    p.voiceCount = 8;
    lfo.setParams(p, Lfo::CodeVoiceCount);
    for (int v = 0; v < 8; ++v)
        sound(v);
    for (int k = 0; k < 20; ++k)
        lfo.process();
    // Voice 6 restarts; the others keep their level, and voice 6's slot alone shows the restart.
    p.voice = 6;
    lfo.setParams(p, Lfo::CodeRestart);
    lfo.process();
    const float full = sine[0]->samples[0];
    ASSERT_NE(full, 0.0f);
    for (int v = 0; v < 8; ++v)
        EXPECT_FLOAT_EQ(sine[static_cast<size_t>(v)]->samples[0], v == 6 ? 0.0f : full) << v;

    // Shrinking the count silences the voices dropped; growing again starts them at 0.
    p.voiceCount = 2;
    lfo.setParams(p, Lfo::CodeVoiceCount);
    for (int v = 2; v < 8; ++v)
        EXPECT_TRUE(blockIs(sine[static_cast<size_t>(v)], 0.0f)) << v;
    p.voiceCount = 8;
    lfo.setParams(p, Lfo::CodeVoiceCount);
    lfo.process();
    EXPECT_EQ(sine[5]->samples[0], 0.0f);
    EXPECT_NE(sine[1]->samples[0], 0.0f);
}

TEST_F(LfoTest, AmGain)
{
    const auto sine = listen(lfo, kSine);
    sound(0);
    configure(5.0f, 0.0f, 0.0f, 0.8f);
    lfo.process();
    lfo.process();
    const float plain = sine[0]->samples[0];  // unpatched AM: the amount has no effect
    ASSERT_NE(plain, 0.0f);

    struct Case {
        bool shared;
        float values[3];
        float expectedGain;
    };
    const Case cases[] = {
        {true, {0.5f, 9.0f, 9.0f}, 0.5f * 0.8f},          // a shared source: its first sample
        {false, {0.1f, 0.2f, 0.3f}, (0.1f + 0.2f + 0.3f) * 0.8f},  // per voice: the sum
        {false, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        Lfo m;
        LfoParams q;
        ASSERT_EQ(setUp(m, q, 5, 3), 0);
        Source am(c.shared);
        for (int v = 0; v < 3; ++v)
            am.fill(v, c.values[v]);
        am.patchInto(m, kAm);
        const auto out = listen(m, kSine);
        q.rate = 5.0f;
        q.symmetry = 0.5f;
        q.amount[0] = q.amount[1] = 0.0f;
        q.amount[Lfo::kAmAmountSlot] = 0.8f;
        m.setParams(q, Lfo::CodeParameters);
        setVoiceState(m, q, Lfo::CodeVoiceState, 0, VoiceSounding);
        m.process();
        m.process();
        EXPECT_FLOAT_EQ(out[0]->samples[0], plain * c.expectedGain);
    }
}

TEST_F(LfoTest, HistoryHoldsThePreviousBlock)
{
    configure(44100.0f / B / 8.0f);
    const auto saw = listen(lfo, kSaw);
    sound(0);
    float last = 0.0f;
    for (int k = 0; k < 40; ++k) {
        lfo.process();
        for (int i = -H; i < 0; ++i)
            ASSERT_EQ(saw[0]->samples[i], last) << k;
        last = saw[0]->samples[0];
    }
    // An idle voice costs nothing and stays at 0, history included.
    EXPECT_TRUE(blockIs(saw[2], 0.0f));
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(saw[2]->samples[i], 0.0f);
}

TEST(LfoEngine, MessageCarriesTheAmAmountInItsThirdAmount)
{
    for (const bool third : {true, false}) {
        SynthEngine engine;
        EngineMessage m;
        m.channelCount = 2;
        ASSERT_EQ(engine.init(m), 0);
        m.sampleRate = 44100.0f;
        engine.sendMessage(m, MsgSampleRate);
        // Every voice slot of a cable connected at 3 voices is a buffer of its own.
        std::vector<SignalBuffer*> slots;
        for (int v = 0; v < kMaxVoices; ++v)
            slots.push_back(engine.patchBay().acquireOutput(OUTPUT_SINE_LFO, v));
        for (int v = 1; v < kMaxVoices; ++v)
            EXPECT_NE(slots[static_cast<size_t>(v)], slots[static_cast<size_t>(v - 1)]);
        for (int v = 0; v < kMaxVoices; ++v)
            engine.patchBay().releaseOutput(OUTPUT_SINE_LFO, v);

        engine.patchBay().connect(OUTPUT_SINE_LFO, IN_LEFT_MIXER);
        engine.patchBay().connect(OUTPUT_SQUARE_MONO_LFO, IN_AM_LFO);  // a shared AM source
        m.rate = 20.0f;
        m.symmetry = 0.5f;
        m.delay = 0.0f;
        m.smoothing = 0.1f;
        m.amount1 = third ? 0.0f : 1.0f;
        m.amount2 = 0.0f;
        m.amount3 = third ? 1.0f : 0.0f;
        m.tempoSync = 0;
        m.tempo = 120.0f;
        engine.sendMessage(m, MsgLfo);
        float peak = 0.0f;
        std::vector<float> left(B), right(B);
        for (int k = 0; k < 200; ++k) {
            int count = B, more = 0;
            engine.render(left.data(), right.data(), count, more);
            for (float x : left)
                peak = std::max(peak, std::fabs(x));
        }
        if (third)
            EXPECT_GT(peak, 0.5f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
}

TEST(LfoLimits, ExtremeParametersStayBoundedAndFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f, 1.0f, 2.0f};
    for (float x : values) {
        Lfo lfo;
        LfoParams p;
        ASSERT_EQ(setUp(lfo, p, 5, 2), 0);
        p.rate = x;
        p.symmetry = x;
        p.delay = x;
        p.smoothing = x;
        p.amount[Lfo::kAmAmountSlot] = x;
        lfo.setParams(p, Lfo::CodeParameters);
        const SignalBuffer* saw = listen(lfo, kSaw)[0];
        const auto outs = {listen(lfo, kSine)[0], listen(lfo, kSquare)[0], listen(lfo, kTriangle)[0],
                           listen(lfo, kShared)[0]};
        setVoiceState(lfo, p, Lfo::CodeVoiceState, 0, VoiceSounding);
        for (int k = 0; k < 3000; ++k) {
            lfo.process();
            for (const SignalBuffer* b : outs)
                ASSERT_TRUE(std::fabs(b->samples[0]) < 3.0f) << x << " block " << k;
            // The saw's rising part ends at 1 - 2s / (1 - s): far below -1 for symmetries near 1.
            ASSERT_TRUE(std::isfinite(saw->samples[0])) << x << " block " << k;
        }
    }
}

} // namespace
} // namespace morvox
