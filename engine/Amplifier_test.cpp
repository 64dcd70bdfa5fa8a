// Amplifier gain cases, the exponential glide and its bound, activity and the reading rule.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "Amplifier.h"

namespace morvox {
namespace {

// A block-constant test input. The samples pointer skips the history, so samples[-kHistoryLength]
// is the first element of storage and samples[0] the first of the block. The pointer leads into
// the object's own storage: a copied Signal would still point at the storage of the one it came
// from.
struct Signal {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer{};
    explicit Signal(float x = 0.0f, bool shared = false)
    {
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.voiceShared = shared ? 1 : 0;
        set(x);
    }
    void set(float x) { fillBlock(buffer, x); }
};

// The values Amplifier::InputPort gives the four inputs. 2 is missing because it is the output
// port, which listen() asks for.
enum Port { Audio1 = 0, Audio2 = 1, AmLin = 3, AmExp = 4 };

class AmplifierTest : public ::testing::Test {
protected:
    // init comes first, since both voices get their state through setParams on the initialised
    // module. 100 is Amplifier::kSizeTag, with which init takes its sizes from params. A failed
    // assertion here keeps the test body from running.
    void SetUp() override
    {
        params.voiceCount = 2;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        ASSERT_EQ(amp.init(params, 100, 44100), 0);
        for (int v = 0; v < 2; ++v)
            sound(v);
    }
    // Shares params with settings(); the code passed to setParams tells the amplifier which part
    // of it to apply.
    void sound(int v, int32_t state = VoiceSounding)
    {
        params.voice = v;
        params.voiceState = state;
        amp.setParams(params, Amplifier::CodeVoiceState);
    }
    // Sends all six values at once, so a test that leaves out the responses puts them back to
    // linear for the first AM input and exponential for the second.
    void settings(float a1, float a2, float lin, float exp, int linResponse = 0, int expResponse = 1)
    {
        params.audio1Amount = a1;
        params.audio2Amount = a2;
        params.linearAmAmount = lin;
        params.expAmAmount = exp;
        params.linearResponse = linResponse;
        params.expResponse = expResponse;
        amp.setParams(params, Amplifier::CodeParameters);
    }
    void connect(int port, Signal& s, int voice = 0) { amp.connectInput(port, &s.buffer, voice); }
    SignalBuffer* listen(int voice = 0) { return amp.acquireOutput(2, voice); }
    void run(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            amp.process();
    }

    Amplifier amp;
    AmplifierParams params;
};

// One row of the gain table. The expected value follows from (0.5 * a1 + 0.25 * a2) * gain:
// BothAudioInputs gives (0.5 + 0.5) * 1 = 1.0, and GainsAdd gives 0.5 * (0.5 + 1.0) = 0.75.
struct GainCase {
    std::string name;
    float a1, a2, lin, exp;
    int linResponse, expResponse;
    bool connectAudio2, connectLin, connectExp;
    float linX, expX;
    float expected;  // steady output for audio 1 = 0.5, audio 2 = 0.25
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GainCase's namespace.
// Without it a failing case would print as raw bytes.
void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }

class AmplifierGain : public AmplifierTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(AmplifierGain, SteadyOutput)
{
    const GainCase& c = GetParam();
    // All four signals exist in every case, but only those whose flag is set get connected.
    // NoAmInput relies on this: its AM amounts are 1, yet the gain stays 0.
    Signal in1(0.5f), in2(0.25f), lin(c.linX), exp(c.expX);
    settings(c.a1, c.a2, c.lin, c.exp, c.linResponse, c.expResponse);
    connect(Audio1, in1);
    if (c.connectAudio2)
        connect(Audio2, in2);
    if (c.connectLin)
        connect(AmLin, lin);
    if (c.connectExp)
        connect(AmExp, exp);
    SignalBuffer* out = listen();
    run(100);  // the exponential level has settled after 100 ms
    // The last sample is the furthest into the glide. The relative part of the tolerance serves
    // the large results: at 50.0 it allows about 0.005.
    EXPECT_NEAR(out->samples[kBlockLength - 1], c.expected, 1e-6f + 1e-4f * std::fabs(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmplifierGain,
    ::testing::Values(
        GainCase{"NoAmInput", 1, 1, 1, 1, 0, 1, true, false, false, 0, 0, 0.0f},
        GainCase{"BothAmountsZero", 1, 1, 0, 0, 0, 1, true, true, true, 1, 1, 0.0f},
        GainCase{"LinearUnity", 1, 0, 1, 0, 0, 1, false, true, false, 1, 0, 0.5f},
        GainCase{"LinearHalf", 1, 0, 0.5f, 0, 0, 1, false, true, false, 1, 0, 0.25f},
        GainCase{"ExponentialUnity", 1, 0, 0, 1, 0, 1, false, false, true, 0, 1, 0.5f},
        GainCase{"ExponentialHalfIsMinus80dB", 1, 0, 0, 1, 0, 1, false, false, true, 0, 0.5f, 0.5e-4f},
        GainCase{"ExponentialZeroIsMinus160dB", 1, 0, 0, 1, 0, 1, false, false, true, 0, 0, 0.5e-8f},
        GainCase{"GainsAdd", 1, 0, 0.5f, 1, 0, 1, false, true, true, 1, 1, 0.75f},
        GainCase{"LinearInputSetExponential", 1, 0, 1, 0, 1, 1, false, true, false, 0.5f, 0, 0.5e-4f},
        GainCase{"ExponentialInputSetLinear", 1, 0, 0, 0.5f, 0, 0, false, false, true, 0, 1, 0.25f},
        GainCase{"BothAudioInputs", 1, 2, 1, 0, 0, 1, true, true, false, 1, 0, 1.0f},
        GainCase{"Audio2AmountZeroOnlyAudio1", 1, 0, 1, 0, 0, 1, true, true, false, 1, 0, 0.5f},
        // Far beyond any sensible control signal: held at +40 dB instead of overflowing.
        GainCase{"ExponentialBounded", 1, 0, 0, 1, 0, 1, false, false, true, 0, 6.0f, 50.0f}),
    [](const ::testing::TestParamInfo<GainCase>& info) { return info.param.name; });

TEST_F(AmplifierTest, ExponentialLevelGlidesWithOneMillisecond)
{
    Signal in1(1.0f), exp(1.0f);
    settings(1, 0, 0, 1);
    connect(Audio1, in1);
    connect(AmExp, exp);
    SignalBuffer* out = listen();
    run();
    // 1 - exp(-1 / 44.1), one millisecond at 44100 Hz. The level starts at 0 and moves toward 1,
    // so after k samples it is 1 - (1 - c)^k. Sample 0 already holds one step, c, and sample 43
    // holds 44 of them.
    const float c = 0.0224206f;
    EXPECT_NEAR(amp.smoothingCoefficient(), c, 1e-7f);
    EXPECT_NEAR(out->samples[0], c, 1e-6f);
    EXPECT_NEAR(out->samples[1], c + (1 - c) * c, 1e-6f);
    // One time constant (44.1 samples) reaches 1 - 1/e.
    EXPECT_NEAR(out->samples[43], 1.0f - std::pow(1.0f - c, 44.0f), 1e-5f);
}

TEST_F(AmplifierTest, NoLastingDamageFromExtremeControlSignals)
{
    Signal in1(1.0f), exp(0.5f);
    settings(1, 0, 0, 1);
    connect(Audio1, in1);
    connect(AmExp, exp);
    SignalBuffer* out = listen();
    // 5.6 asks for 10^36.8, which a float can still hold; 1e30 and infinity go beyond its range,
    // and minus infinity drives the target down instead of up.
    for (float bad : {5.6f, 1e30f, std::numeric_limits<float>::infinity(), std::nanf(""),
                      -std::numeric_limits<float>::infinity()}) {
        exp.set(bad);
        run(5);
        for (int i = 0; i < kBlockLength; ++i) {
            ASSERT_TRUE(std::isfinite(out->samples[i])) << bad;
            // The cap of +40 dB is a level of 100, and the audio input is 1.0.
            ASSERT_LE(std::fabs(out->samples[i]), 100.0f) << bad;
        }
        // Each level is computed from the one before, so a NaN or infinity that got into it would
        // never leave. Returning to 10^(8 * 0.5 - 8) = 1e-4 shows that none did.
        exp.set(0.5f);
        run(100);
        EXPECT_NEAR(out->samples[kBlockLength - 1], 1e-4f, 1e-8f) << "after " << bad;
    }
}

TEST_F(AmplifierTest, ActiveOnlyWithListenerAndInput)
{
    Signal in1(1.0f), lin(1.0f);
    EXPECT_FALSE(amp.isActive());
    connect(Audio1, in1);
    EXPECT_FALSE(amp.isActive()) << "no listener";
    // Takes the input away again, so that the next check sees a listener alone.
    amp.disconnectInput(Audio1, 0);
    SignalBuffer* out = listen();
    EXPECT_FALSE(amp.isActive()) << "no input";
    connect(Audio1, in1);
    connect(AmLin, lin);
    settings(1, 0, 1, 0);
    EXPECT_TRUE(amp.isActive());
    run();
    // Exact from the first sample, because a linear response has no glide.
    EXPECT_EQ(out->samples[0], 1.0f);

    // Unplugging every input deactivates it, and the next block clears the output once.
    amp.disconnectInput(Audio1, 0);
    amp.disconnectInput(AmLin, 0);
    amp.disconnectInput(AmLin, 0);  // a repeated disconnect must not skew the count
    // Checked before the next run(): the flag changes with the disconnect itself, not with the
    // block that follows.
    EXPECT_FALSE(amp.isActive());
    EXPECT_EQ(amp.connectedInputCount(), 0);
    // The module is inactive by now, but this block still has to clear what the last active one
    // left. The loop starts at -kHistoryLength because the history before the block must be zero
    // too.
    run();
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        EXPECT_EQ(out->samples[i], 0.0f);
}

TEST_F(AmplifierTest, IdleVoiceIsClearedOnceAndSkipped)
{
    Signal in1(1.0f), lin(1.0f);
    settings(1, 0, 1, 0);
    connect(Audio1, in1, 1);
    connect(AmLin, lin, 1);
    SignalBuffer* out = listen(1);
    run();
    EXPECT_EQ(out->samples[0], 1.0f);
    // Both inputs stay connected at 1.0, so the silence that follows can only come from the
    // voice's state.
    sound(1, VoiceIdle);
    run();
    EXPECT_EQ(out->samples[0], 0.0f);
}

TEST_F(AmplifierTest, VoiceSharedSourcesReachEveryVoice)
{
    Signal audio(1.0f, true), lin(1.0f, true);
    settings(1, 0, 1, 0);
    connect(Audio1, audio, 0);  // only voice 0's pointer carries a shared source's data
    connect(AmLin, lin, 0);
    // Voice 1 has no connection of its own. Its output reaches 1.0 only if the amplifier reads
    // voice 0's pointer for a source marked voiceShared.
    SignalBuffer* out1 = listen(1);
    run();
    EXPECT_EQ(out1->samples[0], 1.0f);
}

// Uses its own Amplifier for each round, as the fixture's is already initialised. With the
// allocation at n failing, init must return 1 and no output buffer may be handed out afterwards.
TEST(AmplifierInit, AllocationFailureFreesEverything)
{
    for (long n = 1; n <= 2; ++n) {
        Amplifier amp;
        AmplifierParams params;
        params.voiceCount = 1;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        testing_hooks::failAllocationAt(n);
        EXPECT_EQ(amp.init(params, 100, 44100), 1) << n;
        // Disarms the hook, so that the failure stays confined to init.
        testing_hooks::failAllocationAt(0);
        EXPECT_EQ(amp.acquireOutput(2, 0), nullptr);
    }
}

} // namespace
} // namespace morvox
