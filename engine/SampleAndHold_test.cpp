// Sample-and-hold: the own clock's timing, edges and hysteresis, the lag and level, which
// outputs are voice-shared, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ModulatorTestKit.h"
#include "SampleAndHold.h"

namespace morvox {
namespace {

using namespace testkit;

// Port numbers as the module's enums give them, not the 0-based indices used inside the class.
constexpr int kAudio = 1, kClock = 2, kValue = 4, kClockOut = 5;

// The fixture's module serves the tests that need one set-up. The table-driven tests build a
// module per row instead, so that no phase, armed flag or held value carries over from one row to
// the next.
class SampleAndHoldTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(setUp(sh, p, 52, 2), 0); }

    // The defaults, no lag and full level, leave the held value unchanged at the output, so tests
    // can compare exactly. The free rate is in cycles: applyParams doubles it, so 5 gives 10 level
    // changes per second.
    void configure(float rate, float lag = 0.0f, float level = 1.0f, int sync = 0, float tempo = 120.0f,
                   int division = 1)
    {
        p.rate = rate;
        p.outputLag = lag;
        p.level = level;
        p.tempoSync = sync;
        p.tempo = tempo;
        p.division = division;
        sh.setParams(p, SampleAndHold::CodeParameters);
    }
    void sound(int voice, int32_t state = VoiceSounding)
    {
        setVoiceState(sh, p, SampleAndHold::CodeVoiceState, voice, state);
    }

    SampleAndHold sh;
    SampleAndHoldParams p;
};

struct ClockCase {
    const char* name;
    int sync;
    float rate;
    int division;
    int samplesPerLevel;
};

TEST_F(SampleAndHoldTest, OwnClockTimingAndOneSamplePerEdge)
{
    // Expected spacing at 44100 samples per second: 5 Hz is 10 changes per second, 44100 / 10 =
    // 4410. At 120 bpm there are 2 beats per second; division 2 multiplies them to 4 changes
    // (11025), division -2 divides them to 1 (44100).
    const ClockCase cases[] = {
        {"free 5 Hz", 0, 5.0f, 1, 4410},
        {"120 bpm, division 2", 1, 0.0f, 2, 11025},
        {"120 bpm, division -2", 1, 0.0f, -2, 44100},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleAndHold m;
        SampleAndHoldParams q;
        ASSERT_EQ(setUp(m, q, 52, 1), 0);
        q.rate = c.rate;
        q.tempoSync = c.sync;
        q.tempo = 120.0f;
        q.division = c.division;
        q.outputLag = 0.0f;
        q.level = 1.0f;
        m.setParams(q, SampleAndHold::CodeParameters);
        Source audio;
        audio.patchInto(m, kAudio);
        const SignalBuffer* value = listen(m, kValue)[0];
        const SignalBuffer* clock = listen(m, kClockOut)[0];
        EXPECT_EQ(clock->tag, kClockStreamTag);
        setVoiceState(m, q, SampleAndHold::CodeVoiceState, 0, VoiceSounding);

        std::vector<long> flips, takes;
        // Both start at 0, the fresh module's clock level and held value. The audio counts up from
        // 1 and never repeats, so each sample taken shows up as a change of the output.
        float lastClock = 0.0f, lastValue = 0.0f;
        const long total = 3L * 44100L;
        for (long n0 = 0; n0 < total; n0 += B) {
            audio.write(0, [n0](int i) { return static_cast<float>(n0 + i + 1); });  // distinct samples
            m.process();
            EXPECT_EQ(value->blockConstant, 1);
            for (int i = 0; i < B; ++i) {
                if (clock->samples[i] != lastClock)
                    flips.push_back(n0 + i);
                if (value->samples[i] != lastValue) {
                    takes.push_back(n0 + i);
                    EXPECT_EQ(value->samples[i], static_cast<float>(n0 + i + 1));  // the sample of that instant
                }
                lastClock = clock->samples[i];
                lastValue = value->samples[i];
            }
        }
        ASSERT_GE(flips.size(), 2u);
        for (size_t k = 1; k < flips.size(); ++k)
            EXPECT_NEAR(flips[k] - flips[k - 1], c.samplesPerLevel, 1) << k;
        // A sample at the start (the clock is low and the voice not armed), then one per edge.
        EXPECT_EQ(takes.front(), 0);
        EXPECT_EQ(takes.size(), flips.size() + 1);
        for (size_t k = 0; k < flips.size(); ++k)
            EXPECT_EQ(takes[k + 1], flips[k]);
    }
}

TEST_F(SampleAndHoldTest, EdgesAndHysteresisOfAnExternalClock)
{
    struct Case {
        const char* name;
        std::vector<float> clock;  // per sample; the last value repeats to the end of the block
        std::vector<int> takes;    // samples at which a value is taken
    };
    // Third row traced: 0.3 is below 0.4, so sample 0 is taken and the voice arms; 0.5 is not
    // above 0.5, so it waits for 0.55 at 4; 0.4 is not below 0.4, so the next one comes with 0.39
    // at 7.
    const Case cases[] = {
        {"held inside the band never samples", {0.45f}, {}},
        {"0 to 1 to 0 samples at both edges", {0, 0, 1, 1, 1, 0, 0}, {0, 2, 5}},
        {"a rise must pass 0.5", {0.3f, 0.45f, 0.5f, 0.5f, 0.55f, 0.45f, 0.4f, 0.39f}, {0, 4, 7}},
        {"a high clock waits for its fall", {1, 1, 0.41f, 0.4f, 0.2f, 0.45f, 0.51f}, {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleAndHold m;
        SampleAndHoldParams q;
        ASSERT_EQ(setUp(m, q, 52, 1), 0);
        q.outputLag = 0.0f;
        q.level = 1.0f;
        q.rate = 5.0f;
        m.setParams(q, SampleAndHold::CodeParameters);
        Source audio, clock(false, false);
        // Sample i carries i + 1, so an output value names the sample it was taken from, and 0
        // means that none was taken yet.
        audio.write(0, [](int i) { return static_cast<float>(i + 1); });
        clock.write(0, [&](int i) { return c.clock[std::min<size_t>(static_cast<size_t>(i), c.clock.size() - 1)]; });
        audio.patchInto(m, kAudio);
        clock.patchInto(m, kClock);
        const SignalBuffer* value = listen(m, kValue)[0];
        setVoiceState(m, q, SampleAndHold::CodeVoiceState, 0, VoiceSounding);
        m.process();
        EXPECT_EQ(value->blockConstant, 0);  // taken from the clock input
        float held = 0.0f;
        size_t next = 0;
        for (int i = 0; i < B; ++i) {
            if (next < c.takes.size() && c.takes[next] == i) {
                held = static_cast<float>(i + 1);
                ++next;
            }
            EXPECT_EQ(value->samples[i], held) << i;
        }
    }
}

TEST_F(SampleAndHoldTest, LagAndLevel)
{
    Source audio, clock;
    audio.fillAll(1.0f);
    clock.fillAll(0.0f);  // one sample at the start, then held
    audio.patchInto(sh, kAudio);
    clock.patchInto(sh, kClock);
    const SignalBuffer* value = listen(sh, kValue)[0];
    configure(5.0f, 0.002f, 0.5f);
    const float c = sh.lagCoefficient();
    // 0.002 times the 441 samples in 10 ms is 0.882 samples, and 1 - exp(-1 / 0.882) is about
    // 0.678.
    EXPECT_NEAR(c, 0.678f, 1e-3f);
    sound(0);
    sh.process();
    // The lag already moves on the sample of the edge itself, hence i + 1: sample 0 is 0.5 * 0.678
    // = 0.339, sample 1 about 0.448.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(value->samples[i], 0.5 * (1.0 - std::pow(1.0 - c, i + 1)), 1e-6) << i;

    configure(5.0f, 0.002f, 0.0f);  // level 0 silences
    sh.process();
    for (int i = 0; i < B; ++i)
        EXPECT_EQ(value->samples[i], 0.0f);

    // A voice that goes idle is zeroed once and starts again from nothing.
    configure(5.0f, 0.0f, 1.0f);
    sh.process();
    // The clock has given no new edge, so this is still the 1 taken in the first block: level 0
    // muted the output but left the held value alone.
    EXPECT_EQ(value->samples[0], 1.0f);
    sound(0, VoiceIdle);
    sh.process();
    // Starts at -H because the history in front of the block has to be zero as well.
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(value->samples[i], 0.0f);
}

TEST_F(SampleAndHoldTest, VoiceSharedOnlyWhenAudioAndClockAreTheSameForEveryVoice)
{
    struct Case {
        const char* name;
        bool sharedAudio;
        int clock;  // 0 own, 1 shared input, 2 per-voice input
        bool shared;
    };
    const Case cases[] = {
        {"shared audio, own clock", true, 0, true},
        {"shared audio, shared clock", true, 1, true},
        {"shared audio, per-voice clock", true, 2, false},
        {"per-voice audio, own clock", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleAndHold m;
        SampleAndHoldParams q;
        ASSERT_EQ(setUp(m, q, 52, 2), 0);
        q.outputLag = 0.0f;
        q.level = 1.0f;
        q.rate = 5.0f;
        m.setParams(q, SampleAndHold::CodeParameters);
        Source audio(c.sharedAudio), clock(c.clock == 1);
        // Different levels per voice show whose audio was read: with a shared source, voice 1 must
        // produce voice 0's 0.25 and not its own 0.75.
        audio.fill(0, 0.25f);
        audio.fill(1, 0.75f);
        audio.patchInto(m, kAudio);
        // Voice 0's clock is high (waits), voice 1's is low (samples at once).
        clock.fill(0, 1.0f);
        clock.fill(1, 0.0f);
        if (c.clock != 0)
            clock.patchInto(m, kClock);
        const auto value = listen(m, kValue);
        setVoiceState(m, q, SampleAndHold::CodeVoiceState, 0, VoiceSounding);
        setVoiceState(m, q, SampleAndHold::CodeVoiceState, 1, VoiceSounding);
        m.process();
        EXPECT_EQ(value[0]->voiceShared, c.shared ? 1 : 0);
        EXPECT_EQ(value[1]->voiceShared, 0);
        if (c.clock == 2) {
            // Each voice samples the shared audio at its own clock.
            EXPECT_EQ(value[0]->samples[B - 1], 0.0f);
            EXPECT_EQ(value[1]->samples[B - 1], 0.25f);
        }
        // Voice 1's own buffer stays silent here; readers that follow readInput get voice 0's
        // buffer instead.
        if (c.shared) {
            EXPECT_EQ(value[1]->samples[B - 1], 0.0f);  // only voice 0 computes
        }
    }
}

TEST_F(SampleAndHoldTest, ClockRestartsCleanlyAfterASlowRate)
{
    Source audio;
    audio.patchInto(sh, kAudio);
    const SignalBuffer* clock = listen(sh, kClockOut)[0];
    configure(0.1f);  // 220500 samples per level
    // Builds up a phase that can be far longer than the coming period of 220.5 samples, the case
    // runOwnClock handles with fmod.
    for (int k = 0; k < 3000; ++k)
        sh.process();
    configure(100.0f);  // 220.5 samples per level
    std::vector<long> flips;
    float last = clock->samples[B - 1];
    for (long n0 = 0; n0 < 44100; n0 += B) {
        sh.process();
        for (int i = 0; i < B; ++i) {
            if (clock->samples[i] != last)
                flips.push_back(n0 + i);
            last = clock->samples[i];
        }
    }
    // One second at 200 changes per second gives about 200 edges. The phase counts whole samples,
    // so regular intervals alternate between 220 and 221, which the tolerance of 0.5 just admits.
    // The loop begins at k = 2 because the first interval depends on the phase that fmod left.
    ASSERT_GT(flips.size(), 150u);
    // One edge where the period shrank, then regular edges: no burst.
    for (size_t k = 2; k < flips.size(); ++k)
        EXPECT_NEAR(flips[k] - flips[k - 1], 220.5, 0.5) << k;

    configure(0.0f);  // rate 0 stops the clock: it holds its level
    const float held = clock->samples[B - 1];
    for (int k = 0; k < 200; ++k) {
        sh.process();
        EXPECT_EQ(clock->samples[0], held);
        EXPECT_EQ(clock->samples[B - 1], held);
    }
}

TEST_F(SampleAndHoldTest, StaggeredClocksAndBadInput)
{
    // Checked before any process call here, as that would advance or zero the phases. With the
    // initial 10 changes per second the period is 4410 samples, so a start phase would wrap only
    // from voice 45 on.
    for (int v = 0; v < kMaxVoices; ++v)
        EXPECT_EQ(sh.clockPhase(v), 100.0f * static_cast<float>(v));

    Source audio;
    audio.fillAll(std::numeric_limits<float>::quiet_NaN());
    audio.patchInto(sh, kAudio);
    const SignalBuffer* value = listen(sh, kValue)[0];
    p.outputLag = std::numeric_limits<float>::quiet_NaN();
    p.level = std::numeric_limits<float>::infinity();
    // Twice NaN fails the r > 0 test in applyParams, so the clock rate becomes 0 and the clock
    // stands still.
    p.rate = std::numeric_limits<float>::quiet_NaN();
    p.tempoSync = 0;
    sh.setParams(p, SampleAndHold::CodeParameters);
    sound(0);
    // The voice meets the NaN audio at its first low clock sample. Many blocks are run because the
    // held and lagged values carry over from block to block.
    for (int k = 0; k < 50; ++k) {
        sh.process();
        for (int i = 0; i < B; ++i)
            ASSERT_TRUE(std::isfinite(value->samples[i]));
    }
}

} // namespace
} // namespace morvox
