#include "ReverbEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "EngineAlloc.h"
#include "EngineMessage.h"
#include "SynthEngine.h"
#include "VoiceLanes.h"

namespace morvox {
namespace {

std::vector<float> noise(size_t count, uint32_t seed = 11)
{
    std::vector<float> v(count);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

struct Stereo {
    std::vector<float> left, right;
};

// A reverb as the engine holds it: both returns listened to, configured unless told otherwise.
struct Reverb {
    explicit Reverb(int32_t mode = ReverbEffect::kProgram)
    {
        params.voiceCount = 3;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        EXPECT_EQ(reverb.init(params, 1, kDefaultRate), 0);
        left = reverb.acquireOutput(1, 0);
        right = reverb.acquireOutput(2, 0);
        setMode(mode);
    }
    void setMode(int32_t mode)
    {
        params.mode = mode;
        reverb.setParams(params, ReverbEffect::CodeParameters);
    }
    // Runs whole blocks over input (padded with silence to a whole block).
    Stereo run(const std::vector<float>& input)
    {
        Stereo out;
        std::vector<float> block(kBlockLength);
        for (size_t i = 0; i < input.size(); i += kBlockLength) {
            for (size_t k = 0; k < block.size(); ++k)
                block[k] = i + k < input.size() ? input[i + k] : 0.0f;
            reverb.processInput(block.data());
            out.left.insert(out.left.end(), left->samples, left->samples + kBlockLength);
            out.right.insert(out.right.end(), right->samples, right->samples + kBlockLength);
        }
        return out;
    }
    Stereo silence(double seconds) { return run(std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f)); }

    ReverbEffect reverb;
    ReverbParams params;
    SignalBuffer* left = nullptr;
    SignalBuffer* right = nullptr;
    float rate = static_cast<float>(kDefaultRate);
};

size_t firstNonZero(const std::vector<float>& v, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return i;
    return v.size();
}

TEST(Reverb, SilentUntilProgram6)
{
    Reverb r(0);
    const std::vector<float> in = noise(8820);
    for (int32_t mode : {0, 5, 7}) {
        r.setMode(mode);
        const Stereo out = r.run(in);
        EXPECT_EQ(firstNonZero(out.left), out.left.size()) << "mode " << mode;
        EXPECT_EQ(firstNonZero(out.right), out.right.size()) << "mode " << mode;
    }
    r.setMode(ReverbEffect::kProgram);
    EXPECT_TRUE(r.reverb.isConfigured());
    EXPECT_LT(firstNonZero(r.run(in).left), in.size());
    r.setMode(5);  // another mode afterwards changes nothing
    EXPECT_TRUE(r.reverb.isConfigured());
}

// An impulse first reaches both outputs after the 10.1 ms pre-delay, however much silence came
// before it: the silence checks never erase a sound on its way through the pre-delay. The
// reverb follows a rate change without a new program message.
TEST(Reverb, ImpulseArrivesAfterThePreDelay)
{
    struct Case {
        float rate;
        size_t expect;  // int(10.1 ms x samples per ms + 0.5)
    };
    for (const Case c : {Case{44100.0f, 445}, Case{48000.0f, 485}, Case{96000.0f, 970}, Case{192000.0f, 1939}}) {
        for (size_t before : {0, 1, 300, 600, 700, 999, 1000, 1001, 1500, 4321, 44100}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz after " << before << " silent samples");
            Reverb r;
            r.reverb.setSampleRate(c.rate);
            EXPECT_EQ(r.reverb.preDelaySamples(), static_cast<int32_t>(c.expect));
            std::vector<float> in(before + c.expect + 200, 0.0f);
            in[before] = 1.0f;
            const Stereo out = r.run(in);
            EXPECT_EQ(firstNonZero(out.left), before + c.expect);
            EXPECT_EQ(firstNonZero(out.right), before + c.expect);
        }
    }
}

TEST(Reverb, InputFilterFollowsTheRate)
{
    Reverb r;
    const ReverbEffect::Biquad& f = r.reverb.inputFilter();
    EXPECT_NEAR(f.b0, 0.1772635f, 1e-6f);
    EXPECT_EQ(f.b2, f.b0);
    EXPECT_NEAR(f.b1, -0.3500419f, 1e-6f);
    EXPECT_NEAR(f.a1, -1.9778884f, 1e-6f);
    EXPECT_NEAR(f.a2, 0.9841940f, 1e-6f);
    auto gain = [&f](double hz, double rate) {
        const std::complex<double> z = std::polar(1.0, -2.0 * std::acos(-1.0) * hz / rate);
        return std::abs((double(f.b0) + double(f.b1) * z + double(f.b2) * z * z) /
                        (1.0 + double(f.a1) * z + double(f.a2) * z * z));
    };
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        r.reverb.setSampleRate(rate);
        EXPECT_LT(gain(1120.0, rate), 0.02) << rate;                    // the notch
        EXPECT_GT(gain(560.0, rate), 1.0) << rate;                      // the resonance
        EXPECT_NEAR(gain(rate * 0.45, rate), std::pow(10.0, -0.75), 0.03) << rate;  // 1 / A on top
    }
}

// A tail dies to exact silence, the stages are erased, and the next sound starts from a clean
// reverb: its response is the first one, sample for sample.
TEST(Reverb, TailEndsInSilenceAndTheNextSoundStartsClean)
{
    Reverb r;
    std::vector<float> click(2 * 44100, 0.0f);
    click[0] = 1.0f;
    const Stereo first = r.run(click);
    const Stereo tail = r.silence(40.0);
    const size_t lastSecond = tail.left.size() - 44100;
    EXPECT_EQ(firstNonZero(tail.left, lastSecond), tail.left.size());
    EXPECT_EQ(firstNonZero(tail.right, lastSecond), tail.right.size());
    r.silence(0.0123);  // any position of the write indices
    const Stereo second = r.run(click);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
}

// Samples taken a window at a time give the same bits as one by one, through loud noise, a
// tail dying into the erase of every stage, the wrap of every buffer and a new sound.
TEST(Reverb, WindowsEqualSampleBySample)
{
    struct Case {
        float rate;
        double silence;
        bool windows;  // at 22.05 kHz two positions lie closer than a window: sample by sample
    };
    for (const Case c : {Case{22050.0f, 3.0, false}, Case{44100.0f, 40.0, true}, Case{48000.0f, 3.0, true},
                         Case{96000.0f, 40.0, true}, Case{192000.0f, 3.0, true}}) {
        SCOPED_TRACE(c.rate);
        std::vector<float> sound = noise(static_cast<size_t>(2.0 * c.rate));
        for (size_t i = sound.size() / 2; i < sound.size(); ++i)
            sound[i] *= 4.0f * static_cast<float>(i % 3000 < 1500);  // into the clip, in bursts
        Stereo out[2];
        for (int windows = 0; windows < 2; ++windows) {
            setVoiceLanes(windows != 0);
            Reverb r;
            r.rate = c.rate;
            r.reverb.setSampleRate(c.rate);
            EXPECT_EQ(r.reverb.takesWindows(), c.windows);
            Stereo& o = out[windows];
            for (const Stereo& part : {r.run(sound), r.silence(c.silence), r.run(sound)}) {
                o.left.insert(o.left.end(), part.left.begin(), part.left.end());
                o.right.insert(o.right.end(), part.right.begin(), part.right.end());
            }
        }
        setVoiceLanes(true);
        EXPECT_EQ(out[0].left, out[1].left);
        EXPECT_EQ(out[0].right, out[1].right);
    }
}

TEST(Reverb, TailDecaysByTheLoopGain)
{
    Reverb r;
    r.run(noise(44100));
    const Stereo tail = r.silence(3.0);
    auto energy = [&tail](double from, double to) {
        double e = 0.0;
        for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100); ++i)
            e += double(tail.left[i]) * tail.left[i] + double(tail.right[i]) * tail.right[i];
        return e;
    };
    // 0.7 per loop of about 126 ms in amplitude: about 12 dB per second, give or take damping.
    const double dbPerSecond = 10.0 * std::log10(energy(0.5, 1.5) / energy(1.5, 2.5));
    EXPECT_GT(dbPerSecond, 9.0);
    EXPECT_LT(dbPerSecond, 15.0);
}

TEST(Reverb, MonoInputGivesADecorrelatedPair)
{
    Reverb r;
    r.run(noise(44100));
    const Stereo tail = r.silence(1.0);
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (size_t i = 4410; i < tail.left.size(); ++i) {
        ll += double(tail.left[i]) * tail.left[i];
        rr += double(tail.right[i]) * tail.right[i];
        lr += double(tail.left[i]) * tail.right[i];
    }
    EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.2);
    EXPECT_GT(ll / rr, 0.5);
    EXPECT_LT(ll / rr, 2.0);
}

TEST(Reverb, LosingItsListenersClearsIt)
{
    Reverb r;
    r.run(noise(44100));
    r.reverb.releaseOutput(1, 0);
    r.reverb.releaseOutput(2, 0);
    EXPECT_FALSE(r.reverb.isActive());
    r.reverb.processInput(nullptr);  // the clearing pass
    SignalBuffer* left = r.reverb.acquireOutput(1, 0);
    ASSERT_NE(left, nullptr);
    r.left = left;
    r.right = r.reverb.acquireOutput(2, 0);
    const Stereo out = r.silence(1.0);
    EXPECT_EQ(firstNonZero(out.left), out.left.size());
    EXPECT_EQ(firstNonZero(out.right), out.right.size());
    for (int k = -kHistoryLength; k < 0; ++k)
        EXPECT_EQ(left->samples[k], 0.0f);
}

TEST(Reverb, BadInputStaysOutOfTheLoop)
{
    Reverb r;
    std::vector<float> in = noise(4410);
    in[100] = std::nanf("");
    in[200] = INFINITY;
    in[300] = 3e38f;
    const Stereo out = r.run(in);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
}

TEST(ReverbInit, EveryAllocationFailureIsReported)
{
    ReverbParams p;
    p.voiceCount = 1;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    for (long n = 1;; ++n) {
        ReverbEffect reverb;
        testing_hooks::failAllocationAt(n);
        const int result = reverb.init(p, 1, kDefaultRate);
        testing_hooks::failAllocationAt(0);
        if (result == 0) {
            EXPECT_GT(n, 4);  // outputs, two chains, input stage
            break;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(reverb.acquireOutput(1, 0), nullptr);
    }
}

// OUTPUT_REVERB patched into the left mixer output carries the reverb of the send, also with
// both return amounts at 0; it never repeats a stale block.
TEST(ReverbInEngine, PatchedOutputRunsWithTheReturnsAtZero)
{
    SynthEngine engine;
    EngineMessage m;
    m.channelCount = 2;
    ASSERT_EQ(engine.init(m), 0);
    m.sampleRate = 44100.0f;
    engine.sendMessage(m, MsgSampleRate);
    engine.patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_REVERB);
    engine.patchBay().connect(OUTPUT_REVERB, IN_LEFT_MIXER);

    auto sendReverb = [&](float amount) {
        m.amount1 = m.amount2 = amount;
        m.flag = ReverbEffect::kProgram;
        engine.sendMessage(m, MsgReverb);
    };
    std::vector<float> input = noise(kBlockLength * 200);
    auto renderBlocks = [&](int blocks, bool feed) {
        std::vector<float> left;
        std::vector<float> l(kBlockLength), r(kBlockLength);
        for (int b = 0; b < blocks; ++b) {
            engine.feedInput(feed ? input.data() + (b % 200) * kBlockLength : nullptr, kBlockLength);
            int count = kBlockLength, more = 0;
            engine.render(l.data(), r.data(), count, more);
            left.insert(left.end(), l.begin(), l.begin() + count);
        }
        return left;
    };
    auto repeatsABlock = [](const std::vector<float>& v) {
        for (size_t b = 1; b * kBlockLength < v.size(); ++b)
            if (std::equal(v.begin() + (b - 1) * kBlockLength, v.begin() + b * kBlockLength, v.begin() + b * kBlockLength))
                return true;
        return false;
    };

    sendReverb(0.0f);
    const std::vector<float> fed = renderBlocks(100, true);
    EXPECT_LT(firstNonZero(fed), fed.size());  // the reverb runs for the patch alone

    sendReverb(1.0f);
    renderBlocks(50, true);
    sendReverb(0.0f);  // the returns are released; the patch still listens
    const std::vector<float> tail = renderBlocks(100, false);
    EXPECT_LT(firstNonZero(tail), tail.size());
    EXPECT_FALSE(repeatsABlock(tail));
    engine.freeBuffers();
}

} // namespace
} // namespace morvox
