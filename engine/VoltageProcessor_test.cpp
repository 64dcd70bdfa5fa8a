/*
 * Drives a processor block by block and compares the samples in its output buffers with values
 * worked out by hand or from the one-pole formula. A test fills sources, connects them, acquires
 * outputs and then processes; the acquired pointers lead into buffers that the processor refills,
 * so they are taken once and read again after later blocks. Settings travel as one parameter
 * struct plus a code that tells which fields to apply. Several tests run one block before
 * connecting anything, because that starts the gain at its target and keeps the gain glide out of
 * the numbers.
 */
#include "OnePole.h"
#include "VoltageProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvox {
namespace {

// A stream fed into the processor: one buffer that every voice reads.
struct Source {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer;
    explicit Source(bool constant = true)
    {
        // Points past the history, so samples[-1] is the last history sample and samples[0] the
        // first of the block. The pointer leads into this object's own array: a copied or moved
        // Source would still point at the old one, so a source stays where it is while it is
        // connected.
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.voiceShared = 1;
        buffer.blockConstant = constant ? 1 : 0;
    }
    void set(float v) { fillBlock(buffer, v); }
};

struct Rig {
    VoltageProcessor vp;
    VoltageProcessorParams p;

    explicit Rig(int voices = 1, int rate = 44100)
    {
        p.voiceCount = voices;
        p.blockLength = kBlockLength;
        p.historyLength = kHistoryLength;
        EXPECT_EQ(vp.init(p, 116, rate), 0);
        for (int v = 0; v < voices; ++v)
            state(v, VoiceSounding);
    }
    void state(int voice, int32_t s)
    {
        p.voice = voice;
        p.voiceState = s;
        vp.setParams(p, VoltageProcessor::CodeVoiceState);
    }
    void gain(int channel, float value, bool decibel = false, bool invert = false)
    {
        // The decibel and invert settings go out with each gain message, so a call that leaves
        // them out switches both off again.
        p.channel = channel;
        p.gain = value;
        p.decibel = decibel ? 1 : 0;
        p.invert = invert ? 1 : 0;
        vp.setParams(p, VoltageProcessor::CodeGain);
    }
    void depth(int channel, float value)
    {
        p.channel = channel;
        p.depth = value;
        vp.setParams(p, VoltageProcessor::CodeAmDepth);
    }
    void link(int channel, int on)
    {
        p.channel = channel;
        p.link = on;
        vp.setParams(p, VoltageProcessor::CodeLink);
    }
    void lag(int channel, float ms)
    {
        p.channel = channel;
        p.lagTime = ms;
        vp.setParams(p, VoltageProcessor::CodeLag);
    }
    void input(int channel, const Source& s)
    {
        // Hands over the buffer's address for each voice slot, not just the sounding ones. Later
        // writes to the source therefore show up in the next block without connecting again.
        for (int v = 0; v < kMaxVoices; ++v)
            vp.connectInput(channel, &s.buffer, v);
    }
    void am(int channel, const Source& s)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            vp.connectAmInput(channel, &s.buffer, v);
    }
    // A patch-bay cable on a channel's output: one listener per voice slot.
    const SignalBuffer* listen(int channel)
    {
        const SignalBuffer* first = nullptr;
        for (int v = 0; v < kMaxVoices; ++v) {
            // Each call adds a listener that unlisten has to give back slot by slot. The pointer
            // for voice 0 is the one returned, and tests go on reading it after unlisten to look
            // at the cleared storage.
            const SignalBuffer* b = vp.acquireOutput(channel, v);
            if (v == 0)
                first = b;
        }
        return first;
    }
    void unlisten(int channel)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            vp.releaseOutput(channel, v);
    }
    void run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            vp.process();
    }
};

TEST(VoltageProcessor, GlideCoefficients)
{
    Rig r;
    EXPECT_NEAR(r.vp.sampleGlide(), 1.0 - std::exp(-1.0 / (0.3 * 44.1)), 1e-6);
    EXPECT_NEAR(r.vp.sampleGlide(), 0.0728, 1e-4);
    EXPECT_NEAR(r.vp.blockGlide(), 0.964, 1e-3);
    EXPECT_EQ(r.vp.lagCoefficient(0), 1.0f);
    r.lag(3, 10.0f);
    EXPECT_NEAR(r.vp.lagCoefficient(3), 1.0 - std::exp(-1.0 / 441.0), 1e-7);
    // 10 ms is 441 samples at 44100 Hz and 882 at 88200 Hz, so the lag has to be remembered as a
    // time; a kept coefficient alone would halve the lag when the rate doubles.
    r.vp.setSampleRate(88200.0f);
    EXPECT_NEAR(r.vp.lagCoefficient(3), 1.0 - std::exp(-1.0 / 882.0), 1e-7) << "recomputed with the rate";
    EXPECT_NEAR(r.vp.sampleGlide(), 1.0 - std::exp(-1.0 / (0.3 * 88.2)), 1e-6);
}

// The gain stage once settled: dB and linear gains, inversion and the linear AM law with its
// clamp at 0 before the sign.
struct GainCase {
    const char* what;
    float gain;
    bool decibel;
    bool invert;
    float depth;
    int amKind;  // 0 none, 1 block-constant, 2 audio rate
    float am;
    float expectedGain;
};
// The expected gain is sign * max(0, gain + depth * am), with a decibel gain first turned into
// 10^(gain / 20). Inverted AM gives -(0.5 + 1 * 0.5) = -1. With depth -2 the sum 0.5 - 2 * 1 =
// -1.5 is clamped to 0 before the sign, so it cannot flip into a positive gain.
const std::vector<GainCase> kGainCases = {
    {"0 dB", 0.0f, true, false, 1.0f, 0, 0.0f, 1.0f},
    {"-20 dB", -20.0f, true, false, 1.0f, 0, 0.0f, 0.1f},
    {"+6 dB", 6.0f, true, false, 1.0f, 0, 0.0f, 1.9952623f},
    {"-20 dB inverted", -20.0f, true, true, 1.0f, 0, 0.0f, -0.1f},
    {"linear 0.5", 0.5f, false, false, 1.0f, 0, 0.0f, 0.5f},
    {"linear 0.5 inverted", 0.5f, false, true, 1.0f, 0, 0.0f, -0.5f},
    {"AM adds", 0.5f, false, false, 1.0f, 1, 0.5f, 1.0f},
    {"AM at half depth", 0.5f, false, false, 0.5f, 2, 1.0f, 1.0f},
    {"AM clamps at 0", 0.5f, false, false, 1.0f, 1, -1.0f, 0.0f},
    {"inverted AM", 0.5f, false, true, 1.0f, 2, 0.5f, -1.0f},
    {"inverted AM clamps before the sign", 0.5f, false, true, 1.0f, 1, -1.0f, 0.0f},
    {"inverted AM, negative depth", 0.5f, false, true, -2.0f, 2, 1.0f, 0.0f},
    {"zero gain, AM alone", 0.0f, false, false, 1.0f, 2, 0.25f, 0.25f},
};

TEST(VoltageProcessor, GainCaseTable)
{
    for (const GainCase& c : kGainCases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.gain(0, c.gain, c.decibel, c.invert);
        r.depth(0, c.depth);
        Source in, am(c.amKind != 2);
        in.set(0.8f);
        am.set(c.am);
        r.input(0, in);
        if (c.amKind)
            r.am(0, am);
        const SignalBuffer* out = r.listen(0);
        r.run(60);
        for (int i = 0; i < kBlockLength; ++i)
            ASSERT_NEAR(out->samples[i], 0.8f * c.expectedGain, 1e-5f) << "sample " << i;
        EXPECT_EQ(out->blockConstant, c.amKind == 2 ? 0 : 1);
    }
}

TEST(VoltageProcessor, InvertedChannelWithAudioRateAmIsNeverPositive)
{
    Rig r;
    r.gain(0, 0.3f, false, true);
    r.depth(0, 1.0f);
    Source in, am(false);
    in.set(1.0f);
    r.input(0, in);
    r.am(0, am);
    const SignalBuffer* out = r.listen(0);
    float lowest = 0.0f;
    for (int b = 0; b < 400; ++b) {
        // The angle runs on across blocks at 0.01 rad per sample, about 628 samples a period. At
        // the peak the gain is -(0.3 + 1) = -1.3; where the sine falls below -0.3 the clamp holds
        // the output at 0 instead of letting it turn positive.
        for (int i = 0; i < kBlockLength; ++i)
            am.buffer.samples[i] = std::sin(0.01f * static_cast<float>(b * kBlockLength + i));
        r.vp.process();
        for (int i = 0; i < kBlockLength; ++i) {
            ASSERT_LE(out->samples[i], 0.0f);
            lowest = std::min(lowest, out->samples[i]);
        }
    }
    EXPECT_NEAR(lowest, -1.3f, 0.01f);
}

TEST(VoltageProcessor, GainGlidesAndSnapsOnceSettled)
{
    Rig r;
    Source in;
    in.set(1.0f);
    r.input(0, in);
    const SignalBuffer* out = r.listen(0);
    r.run(30);
    ASSERT_EQ(out->samples[0], 1.0f);
    r.gain(0, 0.0f);
    r.vp.process();
    const float c = r.vp.sampleGlide();
    float g = 1.0f;
    for (int i = 0; i < kBlockLength; ++i) {
        // With c near 0.0728 the expected gain goes from 1 to 0.927, then 0.860 and so on, one
        // step per sample.
        g = OnePole::step(g, 0.0f, c);
        ASSERT_FLOAT_EQ(out->samples[i], g);
    }
    r.run(5);
    EXPECT_EQ(out->samples[0], 0.0f) << "within 0.0001 the gain snaps to its target";
}

TEST(VoltageProcessor, Lag)
{
    for (float ms : {0.0f, 10.0f, 1.0f}) {
        SCOPED_TRACE("lag " + std::to_string(ms));
        Rig r;
        r.run(1);  // the first clearing pass starts the gain state at the gain
        r.lag(0, ms);
        Source in;
        r.input(0, in);
        const SignalBuffer* out = r.listen(0);
        r.run(2);
        in.set(1.0f);
        r.vp.process();
        // A zero lag means k = 1, so the step arrives whole in the first sample. For 10 ms k is
        // about 0.00227, and the n-th sample has reached 1 - (1 - k)^n.
        const double k = ms == 0.0f ? 1.0 : 1.0 - std::exp(-1.0 / (ms * 44.1));
        for (int i = 0; i < kBlockLength; ++i)
            ASSERT_NEAR(out->samples[i], 1.0 - std::pow(1.0 - k, i + 1), 1e-5) << "sample " << i;
    }
    // Bad lag times pass the signal through.
    Rig r;
    // An infinite time put into the formula would give 1 - exp(0) = 0, a lag that stays where it
    // is for good; coefficient 1 lets the input through instead.
    for (float bad : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        r.lag(0, bad);
        EXPECT_EQ(r.vp.lagCoefficient(0), 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Links. Inputs: channel k carries k + 1 (so every sum is recognisable), gains 1.

struct LinkRig : Rig {
    std::array<Source, 8> in;
    LinkRig()
    {
        run(1);  // gain states start at the gain: outputs are exact from the first block
        for (int c = 0; c < 8; ++c) {
            in[static_cast<size_t>(c)].set(static_cast<float>(c + 1));
            input(c, in[static_cast<size_t>(c)]);
        }
    }
};

TEST(VoltageProcessor, OddChannelAddsIntoItsEvenPartnerWhileThatIsListened)
{
    LinkRig r;
    r.link(1, 1);
    const SignalBuffer* out0 = r.listen(0);
    r.run(2);
    EXPECT_EQ(out0->samples[0], 1.0f + 2.0f);
    EXPECT_EQ(out0->samples[kBlockLength - 1], 3.0f);

    // Unpatching the even output stops both: the storage is cleared once and stays clear.
    r.unlisten(0);
    r.run(50);
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        ASSERT_EQ(out0->samples[i], 0.0f);

    // Patched again, the first block is exact and its history clean.
    r.listen(0);
    r.run(1);
    EXPECT_EQ(out0->samples[0], 3.0f);
    EXPECT_EQ(out0->samples[-1], 0.0f);
}

TEST(VoltageProcessor, LinkedEvenChannelMovesItsPairIntoTheHead)
{
    LinkRig r;
    r.link(1, 1);
    r.link(3, 1);
    // Channel 3 follows its even partner. While channel 2 is linked, 3 adds into channel 0, giving
    // 1 + 2 + 3 + 4 = 10 there; once 2 is unlinked, 3 falls back to channel 2, giving 3 + 4 = 7.
    r.link(2, 1);
    const SignalBuffer* out0 = r.listen(0);
    const SignalBuffer* out2 = r.listen(2);
    r.run(3);
    EXPECT_EQ(out0->samples[0], 1.0f + 2.0f + 3.0f + 4.0f);
    EXPECT_EQ(out2->samples[0], 3.0f) << "channel 2 keeps only its own signal";

    r.link(2, 0);
    r.run(1);
    EXPECT_EQ(out0->samples[0], 3.0f);
    EXPECT_EQ(out2->samples[0], 3.0f + 4.0f);
}

// A linked chain whose head nobody listens to: the head's storage must not pile up the linked
// channels' blocks, and patching the head later shows only the current sum.
TEST(VoltageProcessor, UnlistenedChainHeadNeverAccumulates)
{
    LinkRig r;
    r.link(1, 1);
    r.link(2, 1);
    r.link(3, 1);
    const SignalBuffer* out0 = r.listen(0);
    // Listening and leaving again just fetches the pointer, so the head's storage can be watched
    // while no one listens to it.
    r.unlisten(0);
    const SignalBuffer* out2 = r.listen(2);
    for (int b = 0; b < 500; ++b) {
        r.vp.process();
        ASSERT_EQ(out2->samples[0], 3.0f);
    }
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        ASSERT_EQ(out0->samples[i], 0.0f) << "sample " << i;

    // The first block after patching is already the full 10, the zero history shows that nothing
    // was stored during the 500 blocks before, and the last run shows that the sum does not grow.
    r.listen(0);
    r.vp.process();
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(out0->samples[i], 10.0f);
    for (int i = -kHistoryLength; i < 0; ++i)
        ASSERT_EQ(out0->samples[i], 0.0f);
    r.run(100);
    EXPECT_EQ(out0->samples[0], 10.0f);
}

TEST(VoltageProcessor, HeadLagSmoothsTheSumButALinkedChannelsLagDoesNot)
{
    LinkRig r;
    r.link(1, 1);
    r.lag(1, 50.0f);  // lag of the linked channel: applies only to its own output
    const SignalBuffer* out0 = r.listen(0);
    // Channel 1 is silent first, so its later jump to 2 is a clean step: the head reads 1 + 2 = 3
    // at once although channel 1 has a 50 ms lag.
    r.in[1].set(0.0f);
    r.run(2);
    ASSERT_EQ(out0->samples[0], 1.0f);
    r.in[1].set(2.0f);
    r.vp.process();
    EXPECT_EQ(out0->samples[0], 3.0f) << "what channel 1 added was not lagged";

    r.lag(0, 10.0f);
    r.in[1].set(0.0f);
    // The head's lag needs time to fall from 3 to 1. From there one step towards 3 covers k of the
    // distance: 1 + 2 * 0.002265 = 1.00453.
    r.run(200);
    r.in[1].set(2.0f);
    r.vp.process();
    const double k = 1.0 - std::exp(-1.0 / 441.0);
    EXPECT_NEAR(out0->samples[0], 1.0 + 2.0 * k, 5e-5) << "the head's lag smooths the whole sum";
}

TEST(VoltageProcessor, LinkMessagesAndBlockConstantFlags)
{
    LinkRig r;
    r.link(0, 1);
    r.link(-3, 1);
    EXPECT_EQ(r.vp.link(0), 0) << "channel 0 heads every chain";
    r.link(12, 1);
    EXPECT_EQ(r.vp.link(7), 1) << "above 7 means channel 7";

    // The head's flag follows what is added into it.
    r.link(1, 1);
    // The flags are set by hand while the samples stay constant, so the flag is tested alone. One
    // varying contributor is enough to clear the head's flag, which is worked out afresh in the
    // next block.
    r.in[0].buffer.blockConstant = 1;
    r.in[1].buffer.blockConstant = 0;
    const SignalBuffer* out0 = r.listen(0);
    r.run(1);
    EXPECT_EQ(out0->blockConstant, 0);
    r.in[1].buffer.blockConstant = 1;
    r.run(1);
    EXPECT_EQ(out0->blockConstant, 1);
}

// ---------------------------------------------------------------------------------------------

TEST(VoltageProcessor, SilentVoiceIsClearedAndRestartsFromTheUnsignedGain)
{
    Rig r(2);
    r.gain(0, 0.5f, false, true);
    Source in;
    in.set(0.0f);
    r.input(0, in);
    const SignalBuffer* out1 = r.vp.acquireOutput(0, 1);
    r.listen(0);
    r.run(40);
    in.set(1.0f);  // a block whose second sample is 0 must not hide a dirty buffer
    in.buffer.samples[1] = 0.0f;
    r.vp.process();
    ASSERT_EQ(out1->samples[0], -0.5f);
    r.state(1, VoiceIdle);
    r.vp.process();
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        ASSERT_EQ(out1->samples[i], 0.0f);
    EXPECT_EQ(r.vp.gainState(0, 1), 0.5f) << "the unsigned gain";
    EXPECT_EQ(r.vp.gainState(0, 0), -0.5f);
    // The idle block reset this voice's state to +0.5, so the glide to -0.5 crosses zero; its
    // first step lands near 0.5 - 0.0728 = 0.427.
    r.state(1, VoiceSounding);
    r.vp.process();
    EXPECT_GT(out1->samples[0], 0.0f) << "an inverted channel starts its glide from +gain";
}

TEST(VoltageProcessor, VoiceCountShrinkClearsTheDroppedVoicesAtOnce)
{
    Rig r(4);
    r.run(1);  // gain states start at the gain
    Source in;
    in.set(1.0f);
    for (int c = 0; c < 8; ++c)
        r.input(c, in);
    std::vector<const SignalBuffer*> outs;
    for (int c = 0; c < 8; ++c) {
        r.listen(c);
        for (int v = 0; v < 4; ++v)
            outs.push_back(r.vp.acquireOutput(c, v));
    }
    r.run(3);
    r.p.voiceCount = 2;
    // No block is processed after this message, so the message itself has to clear voices 2 and 3,
    // history included.
    r.vp.setParams(r.p, VoltageProcessor::CodeVoiceCount);
    for (int c = 0; c < 8; ++c)
        for (int v = 0; v < 4; ++v) {
            const SignalBuffer* b = outs[static_cast<size_t>(c * 4 + v)];
            EXPECT_EQ(b->samples[0], v < 2 ? 1.0f : 0.0f) << "channel " << c << " voice " << v;
            EXPECT_EQ(b->samples[-1], v < 2 ? 1.0f : 0.0f);
        }
}

TEST(VoltageProcessor, PerVoiceSourcesAndClampedPorts)
{
    Rig r(3);
    std::array<Source, kMaxVoices> in;
    for (int v = 0; v < kMaxVoices; ++v) {
        in[static_cast<size_t>(v)].buffer.voiceShared = 0;
        in[static_cast<size_t>(v)].set(static_cast<float>(v));
        r.vp.connectInput(9, &in[static_cast<size_t>(v)].buffer, v);  // clamped to channel 7
    }
    std::array<const SignalBuffer*, 3> out{};
    for (int v = 0; v < 3; ++v)
        out[static_cast<size_t>(v)] = r.vp.acquireOutput(7, v);
    r.run(40);
    for (int v = 0; v < 3; ++v)
        EXPECT_NEAR(out[static_cast<size_t>(v)]->samples[0], static_cast<float>(v), 1e-6f);
    EXPECT_EQ(r.vp.acquireOutput(-4, 0), r.vp.acquireOutput(0, 0));
}

TEST(VoltageProcessor, HostileSettingsAndInputsStayBounded)
{
    Rig r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r.gain(0, 0.5f);
    r.gain(0, nan);
    // 1e6 dB is 10^50000, which overflows to infinity, so it is refused like the NaN and 0.5
    // stays.
    r.gain(0, 1e6f, true);
    EXPECT_EQ(r.vp.gain(0), 0.5f) << "a gain that is not a number is ignored";
    r.depth(0, nan);
    // A lag feeds its last value back into the next one, so a single NaN let into it would stay
    // for good. The 200 clean blocks at the end give it time to settle and show that none did.
    r.lag(0, 5.0f);
    Source in, am(false);
    r.input(0, in);
    r.am(0, am);
    const SignalBuffer* out = r.listen(0);
    const float hostile[] = {nan, std::numeric_limits<float>::infinity(), 0.0f, 1.0f};
    for (int b = 0; b < 40; ++b) {
        in.set(hostile[b % 4]);
        am.set(hostile[(b + 1) % 4]);
        r.vp.process();
    }
    in.set(1.0f);
    am.set(0.0f);
    r.run(200);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_NEAR(out->samples[i], 0.5f, 1e-4f) << "the lag recovers from a non-finite input";
}

TEST(VoltageProcessor, InitFailureFreesEverything)
{
    VoltageProcessor vp;
    VoltageProcessorParams p;
    p.voiceCount = 3;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    // A failed init has to return 1 and leave the object empty but usable: no outputs, a process
    // call that gets by without storage, and a second init with the same parameters that works
    // once the hook is off.
    testing_hooks::failAllocationAt(1);
    EXPECT_EQ(vp.init(p, 116, 44100), 1);
    testing_hooks::failAllocationAt(0);
    EXPECT_EQ(vp.acquireOutput(0, 0), nullptr);
    vp.process();
    ASSERT_EQ(vp.init(p, 116, 44100), 0);
    EXPECT_NE(vp.acquireOutput(0, 0), nullptr);
    EXPECT_EQ(vp.voiceCount(), 3);
}

} // namespace
} // namespace morvox
