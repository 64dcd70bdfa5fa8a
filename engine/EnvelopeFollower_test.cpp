// Envelope follower: step response and time constant, the fast and slow marking, shared inputs,
// and voices without input or state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EnvelopeFollower.h"
#include "ModulatorTestKit.h"

namespace morvox {
namespace {

using namespace testkit;

constexpr int kIn = 1, kOut = 3;

// Listens to output 3 from the start, because processActive does not run voices without listeners.
// A new time shows in the output only after the next process call.
class FollowerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setUp(ef, p, 36, 2), 0);
        out = listen(ef, kOut);
    }
    void setTime(float time)
    {
        p.time = time;
        p.threshold = 0.5f;
        ef.setParams(p, EnvelopeFollower::CodeParameters);
    }
    void sound(int voice, int32_t state = VoiceSounding)
    {
        setVoiceState(ef, p, EnvelopeFollower::CodeVoiceState, voice, state);
    }

    EnvelopeFollower ef;
    EnvelopeFollowerParams p;
    std::array<SignalBuffer*, kMaxVoices> out{};
};

TEST_F(FollowerTest, StepResponseHasTheTimeConstantOfTheFollowerTime)
{
    // Until the first parameters the time is 20: 0.2 s.
    EXPECT_FLOAT_EQ(ef.coefficient(), static_cast<float>(1.0 - std::exp(-1.0 / 8820.0)));
    // Both signs must give the same rising response, since the lag sees only the magnitude. Each
    // gets a new follower that starts from level 0.
    for (const float step : {0.5f, -0.5f}) {
        SCOPED_TRACE(step);
        EnvelopeFollower m;
        EnvelopeFollowerParams q;
        ASSERT_EQ(setUp(m, q, 36, 1), 0);
        Source in;
        in.fill(0, step);
        in.patchInto(m, kIn);
        const SignalBuffer* o = listen(m, kOut)[0];
        setVoiceState(m, q, EnvelopeFollower::CodeVoiceState, 0, VoiceSounding);
        // 0.2 s is 8820 samples; read the level there and after three time constants.
        std::vector<float> response;
        while (response.size() < 3 * 8820 + B) {
            m.process();
            response.insert(response.end(), o->samples, o->samples + B);
        }
        // Sample i has taken i + 1 lag steps, each leaving exp(-1/8820) of the distance, so 1/e of
        // the step remains at index 8819: about 0.316 here and 0.475 after three time constants.
        EXPECT_NEAR(response[8819], 0.5 * (1.0 - std::exp(-1.0)), 1e-4);
        EXPECT_NEAR(response[3 * 8820 - 1], 0.5 * (1.0 - std::exp(-3.0)), 1e-4);
        for (size_t i = 1; i < response.size(); ++i)
            ASSERT_GE(response[i], response[i - 1]);
        // The same time on the way down.
        in.fill(0, 0.0f);
        // The fall is measured from the level actually reached, which is still below 0.5.
        const float top = response.back();
        std::vector<float> fall;
        while (fall.size() < 8820) {
            m.process();
            fall.insert(fall.end(), o->samples, o->samples + B);
        }
        EXPECT_NEAR(fall[8819], top * std::exp(-1.0), 1e-4);
    }
}

TEST_F(FollowerTest, FastFollowerCarriesTheInputFlag)
{
    Source audio(false, false);
    audio.write(0, [](int i) { return (i % 2 ? -0.25f : 0.75f) * static_cast<float>(i % 5); });
    audio.patchInto(ef, kIn);
    sound(0);
    struct Case {
        float time;
        int blockConstant;
    };
    // 9.99 and 10 lie on either side of kFastBelow. The comparison is strict, so 10 is already
    // slow and marked block-constant although the input is not.
    for (const Case c : {Case{0.0f, 0}, Case{9.99f, 0}, Case{10.0f, 1}, Case{20.0f, 1}}) {
        SCOPED_TRACE(c.time);
        setTime(c.time);
        EXPECT_EQ(ef.fast(), c.time < 10.0f);
        ef.process();
        EXPECT_EQ(out[0]->blockConstant, c.blockConstant);
        EXPECT_EQ(out[0]->voiceShared, 0);
    }
    // Time 0 is the rectified input itself.
    setTime(0.0f);
    // The magnitude is taken per sample: index 1 turns -0.25 into 0.25, index 2 keeps 1.5.
    ef.process();
    for (int i = 0; i < B; ++i)
        EXPECT_EQ(out[0]->samples[i], std::fabs((i % 2 ? -0.25f : 0.75f) * static_cast<float>(i % 5))) << i;
}

TEST_F(FollowerTest, SharedInputGivesEveryVoiceItsOwnLevel)
{
    Source shared(true);
    shared.fill(0, -0.8f);
    shared.patchInto(ef, kIn);
    setTime(1.0f);
    sound(0);
    for (int k = 0; k < 10; ++k)
        ef.process();
    sound(1);  // starts later, from 0
    ef.process();
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(out[0]->voiceShared, 0);
    EXPECT_GT(out[0]->samples[B - 1], out[1]->samples[B - 1]);
    EXPECT_GT(out[1]->samples[0], 0.0f);
    for (int k = 0; k < 400; ++k)
        ef.process();
    // With equal input and coefficient the gap between the two levels shrinks from sample to
    // sample, so the late voice catches up.
    EXPECT_NEAR(out[1]->samples[B - 1], 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(out[0]->samples[B - 1], out[1]->samples[B - 1]);
}

TEST_F(FollowerTest, VoicesWithoutInputOrStateAreSilent)
{
    Source in;
    in.fillAll(1.0f);
    setTime(0.0f);
    sound(0);
    // The voice sounds without a connected input, so its whole storage is cleared; the check
    // therefore starts in the history at -H.
    ef.process();  // no input yet: 0
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(out[0]->samples[i], 0.0f);
    in.patchInto(ef, kIn);
    ef.process();
    EXPECT_EQ(out[0]->samples[0], 1.0f);
    sound(0, VoiceIdle);
    ef.process();
    for (int i = -H; i < B; ++i)
        EXPECT_EQ(out[0]->samples[i], 0.0f);
    EXPECT_EQ(ef.level(0), 0.0f);

    // Runaway or undefined input and settings never make the level undefined.
    sound(0);
    // 3e38 is finite but above kLargestMagnitude, so it reads as 0 like the other two.
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f}) {
        in.fillAll(x);
        // Times of -5 and NaN both become 0. The voice is not restarted between cases, so an
        // undefined level could carry over into the next one.
        for (const float t : {-5.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f}) {
            setTime(t);
            ef.process();
            for (int i = 0; i < B; ++i)
                ASSERT_TRUE(std::isfinite(out[0]->samples[i])) << x << " " << t;
        }
    }
}

} // namespace
} // namespace morvox
