/*
 * Checks the ring modulator through its public calls, feeding it blocks made from functions of the
 * sample index and comparing the output with values worked out by hand. A rig with one sounding
 * voice connects two sources; its run method fills both, processes a block and collects the
 * output, over and over. Cases that need several voices or failing allocations set up the module
 * themselves. Besides the mixing law, the cases cover missing inputs, the settling and folding of
 * the filters, and when output storage is zeroed or left alone.
 */
#include "RingModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <numeric>
#include <vector>

namespace morvox {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kB = kBlockLength;
constexpr int kH = kHistoryLength;

using Signal = std::function<float(long)>;

// The block starts kH floats into the storage, so indices -kH to -1 are history. fill writes only
// the block, and the history stays zero. A copied Source would still point into the storage of the
// one it was copied from.
struct Source {
    std::vector<float> storage = std::vector<float>(kH + kB);
    SignalBuffer buffer;
    Source()
    {
        buffer.samples = storage.data() + kH;
        buffer.historyLength = kH;
        buffer.blockLength = kB;
    }
    void fill(const Signal& s, long start)
    {
        for (int i = 0; i < kB; ++i)
            buffer.samples[i] = s(start + i);
    }
};

// A ring modulator with voice 0 sounding and both inputs connected.
struct RingRig {
    RingModulator ring;
    RingModulatorParams p;
    Source carrier, modulator;
    const SignalBuffer* out = nullptr;

    // connectInput takes the port number first, 1 for the carrier and 2 for the modulator, and the
    // voice last. The output pointer is taken once here and read after every block.
    RingRig(float a1, float a2, bool oversampling)
    {
        p.voiceCount = 1;
        p.blockLength = kB;
        p.historyLength = kH;
        EXPECT_EQ(ring.init(p, RingModulator::kSizeTag, 44100), 0);
        out = ring.acquireOutput(0, 0);
        ring.connectInput(1, &carrier.buffer, 0);
        ring.connectInput(2, &modulator.buffer, 0);
        set(a1, a2, oversampling);
        p.voice = 0;
        p.voiceState = VoiceSounding;
        ring.setParams(p, RingModulator::CodeVoiceState);
    }
    void set(float a1, float a2, bool oversampling)
    {
        p.amount1 = a1;
        p.amount2 = a2;
        p.oversampling = oversampling ? 1 : 0;
        ring.setParams(p, RingModulator::CodeParams);
    }
    // Works in whole blocks and cuts the surplus at the end, so samples need not be a multiple of
    // kB. The signals start again from index 0 on each call, while the ring keeps its filter
    // histories from the run before.
    std::vector<float> run(const Signal& in1, const Signal& in2, long samples)
    {
        std::vector<float> y;
        for (long n = 0; n < samples; n += kB) {
            carrier.fill(in1, n);
            modulator.fill(in2, n);
            ring.process();
            y.insert(y.end(), out->samples, out->samples + kB);
        }
        y.resize(static_cast<size_t>(samples));
        return y;
    }
};

float sine(double f, long n) { return static_cast<float>(std::sin(2.0 * kPi * f * static_cast<double>(n) / 44100.0)); }

TEST(RingModulator, AmountTwoCrossfadesFromCarrierToProduct)
{
    auto in1 = [](long n) { return sine(440.0, n) * 0.9f; };
    auto in2 = [](long n) { return sine(97.0, n) - 0.2f; };
    const float a1 = 0.7f;
    for (bool oversampling : {false, true}) {
        // a2 = 0: the carrier alone, exactly, in both modes.
        RingRig dry(a1, 0.0f, oversampling);
        // Exact equality can be asked for because a2 = 0 makes the dry factor exactly 1 and every
        // product 0, which leaves the same float multiplication as in the check.
        const auto y = dry.run(in1, in2, 20 * kB);
        for (long n = 0; n < 20 * kB; ++n)
            ASSERT_EQ(y[static_cast<size_t>(n)], in1(n) * a1) << "oversampling " << oversampling << " sample " << n;
    }
    // a2 = 1 without oversampling: the pure product.
    RingRig wet(a1, 1.0f, false);
    const auto product = wet.run(in1, in2, 20 * kB);
    for (long n = 0; n < 20 * kB; ++n)
        ASSERT_FLOAT_EQ(product[static_cast<size_t>(n)], a1 * in1(n) * in2(n)) << n;
    // In between, a linear mix of the two.
    RingRig half(a1, 0.25f, false);
    // For a scaled carrier of 0.5 and a modulator of -0.4 the mix is 0.25 x -0.2 + 0.75 x 0.5 =
    // 0.325.
    const auto mix = half.run(in1, in2, 4 * kB);
    for (long n = 0; n < 4 * kB; ++n)
        ASSERT_NEAR(mix[static_cast<size_t>(n)], 0.25f * a1 * in1(n) * in2(n) + 0.75f * a1 * in1(n), 1e-6f);
}

TEST(RingModulator, UnconnectedModulatorPassesTheCarrier)
{
    for (bool oversampling : {false, true}) {
        // With amount 2 at 0.8 the two readings of a missing modulator differ: taken as silence it
        // would leave 0.2 x 0.5 = 0.1 of the sine instead of 0.5.
        RingRig rig(0.5f, 0.8f, oversampling);
        rig.ring.disconnectInput(2, 0);
        const auto y = rig.run([](long n) { return sine(1234.0, n); }, [](long) { return 1.0f; }, 6 * kB);
        for (long n = 0; n < 6 * kB; ++n)
            ASSERT_EQ(y[static_cast<size_t>(n)], 0.5f * sine(1234.0, n));
    }
}

TEST(RingModulator, UnconnectedCarrierZeroesTheOutputOnce)
{
    RingRig rig(1.0f, 1.0f, true);
    rig.run([](long) { return 0.5f; }, [](long) { return 0.5f; }, 4 * kB);
    rig.ring.disconnectInput(1, 0);
    rig.ring.process();
    // Negative indices are checked too, because the history still held samples of the earlier
    // blocks.
    for (int i = -kH; i < kB; ++i)
        ASSERT_EQ(rig.out->samples[i], 0.0f);
    // Left alone afterwards: the block is not rewritten.
    const_cast<float*>(rig.out->samples)[3] = 0.125f;
    // The marker at index 3 survives only if a second pass without a carrier writes nothing there.
    rig.ring.process();
    EXPECT_EQ(rig.out->samples[3], 0.125f);

}

TEST(RingModulator, OversampledProductOfOnesSettlesAt1_02073)
{
    const auto& h = RingModulator::coefficients();
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.00632, 1e-5);
    for (int k = 0; k < RingModulator::kTaps; ++k)
        ASSERT_EQ(h[static_cast<size_t>(k)], h[static_cast<size_t>(RingModulator::kTaps - 1 - k)]);

    RingRig rig(1.0f, 1.0f, true);
    // The interpolator windows are full of ones from n = 32 on, and the decimator then needs 33
    // samples of settled pairs, n = 32 to 64. At n = 40 it holds only 18 settled values out of 66.
    const auto y = rig.run([](long) { return 1.0f; }, [](long) { return 1.0f; }, 6 * kB);
    // Each interpolated phase has a DC gain of 1.0071322, the decimator 1.0063235.
    const float settled = static_cast<float>(1.0071322 * 1.0071322 * 1.0063235);
    EXPECT_NEAR(settled, 1.02073f, 1e-5f);
    // At n = 56 the decimator holds 50 settled values, and the other 16 meet the small outer taps,
    // hence the wider tolerance here.
    for (size_t n = 56; n < y.size(); ++n)
        EXPECT_NEAR(y[n], settled, 2e-4f) << n;
    // Every window holds only ones from the 65th sample on.
    for (size_t n = 64; n < y.size(); ++n)
        EXPECT_NEAR(y[n], settled, 1e-6f) << n;
    EXPECT_GT(std::abs(y[40] - settled), 1e-3f);  // still filling
}

// Correlates the last window samples with a phasor turning at f. The factor 2 is there because a
// real sine puts half its amplitude at -f. The window must not be longer than y, and f should fit
// it in whole cycles: 22050 samples hold 1500 cycles of 3 kHz and 8550 of 17.1 kHz, so neither
// leaks into the other.
double amplitudeAt(const std::vector<float>& y, double f, long window)
{
    std::complex<double> acc = 0.0;
    const long start = static_cast<long>(y.size()) - window;
    for (long n = 0; n < window; ++n)
        acc += static_cast<double>(y[static_cast<size_t>(start + n)]) *
               std::polar(1.0, -2.0 * kPi * f * static_cast<double>(start + n) / 44100.0);
    return 2.0 * std::abs(acc) / static_cast<double>(window);
}

TEST(RingModulator, OversamplingKeepsTheSumFrequencyFromFoldingBack)
{
    // 15 kHz x 12 kHz: the difference at 3 kHz is wanted; the sum at 27 kHz folds to 17.1 kHz.
    auto in1 = [](long n) { return sine(15000.0, n); };
    auto in2 = [](long n) { return sine(12000.0, n); };
    RingRig direct(1.0f, 1.0f, false);
    RingRig oversampled(1.0f, 1.0f, true);
    const auto d = direct.run(in1, in2, 44100);
    const auto o = oversampled.run(in1, in2, 44100);
    // Measuring only the last half second leaves out the start, where the filters are still
    // filling.
    const long window = 22050;
    // The product of two unit sines splits evenly between the difference and the sum frequency,
    // hence 0.5 for each.
    EXPECT_NEAR(amplitudeAt(d, 17100.0, window), 0.5, 1e-3);
    EXPECT_NEAR(amplitudeAt(d, 3000.0, window), 0.5, 1e-3);
    EXPECT_NEAR(amplitudeAt(o, 3000.0, window), 0.5, 0.03);
    EXPECT_LT(amplitudeAt(o, 17100.0, window), 0.5 * 0.01);  // at least 40 dB down
}

TEST(RingModulator, SharedSourcesReachEveryVoice)
{
    RingModulator ring;
    RingModulatorParams p;
    p.voiceCount = 4;
    p.blockLength = kB;
    p.historyLength = kH;
    ASSERT_EQ(ring.init(p, RingModulator::kSizeTag, 44100), 0);
    // A voice-shared source writes only voice 0's buffer; the other voices' pointers see zeros.
    Source shared, silent, modulator;
    shared.buffer.voiceShared = 1;
    shared.fill([](long) { return 0.75f; }, 0);
    modulator.fill([](long) { return 1.0f; }, 0);
    for (int v = 0; v < 4; ++v) {
        ring.connectInput(1, v == 0 ? &shared.buffer : &silent.buffer, v);
        ring.connectInput(2, &modulator.buffer, v);
        p.voice = v;
        p.voiceState = VoiceSounding;
        ring.setParams(p, RingModulator::CodeVoiceState);
    }
    p.amount1 = 1.0f;
    p.amount2 = 1.0f;
    ring.setParams(p, RingModulator::CodeParams);
    // Voice 3 was handed the buffer of zeros, so 0.75 at its output can only come from the shared
    // source.
    const SignalBuffer* out3 = ring.acquireOutput(0, 3);
    ring.process();
    EXPECT_EQ(out3->samples[0], 0.75f);
}

TEST(RingModulator, IdleVoicesAreClearedOnceAndInactiveModuleClears)
{
    RingRig rig(1.0f, 0.0f, false);
    rig.run([](long) { return 1.0f; }, [](long) { return 1.0f; }, 2 * kB);
    ASSERT_EQ(rig.out->samples[0], 1.0f);
    rig.p.voiceState = VoiceIdle;
    rig.ring.setParams(rig.p, RingModulator::CodeVoiceState);
    rig.ring.process();
    for (int i = -kH; i < kB; ++i)
        ASSERT_EQ(rig.out->samples[i], 0.0f);

    // The voice sounds again so that the block holds ones before the release; zeros left from the
    // idle pass would prove nothing.
    rig.p.voiceState = VoiceSounding;
    rig.ring.setParams(rig.p, RingModulator::CodeVoiceState);
    rig.run([](long) { return 1.0f; }, [](long) { return 1.0f; }, kB);
    // This was the only output acquired, so the module goes inactive and the next process call has
    // to do the clearing. rig.out is still read afterwards, so the storage has to outlive the
    // release.
    rig.ring.releaseOutput(0, 0);
    EXPECT_FALSE(rig.ring.isActive());
    rig.ring.process();
    for (int i = -kH; i < kB; ++i)
        ASSERT_EQ(rig.out->samples[i], 0.0f);
}

TEST(RingModulator, InitFailureFreesEverythingAndReportsOne)
{
    // n rises until init gets through without meeting the failing allocation, so each allocation
    // it makes is failed in turn. The loop has no other bound.
    for (long n = 1;; ++n) {
        RingModulator ring;
        RingModulatorParams p;
        p.voiceCount = 2;
        p.blockLength = kB;
        p.historyLength = kH;
        testing_hooks::failAllocationAt(n);
        const int result = ring.init(p, RingModulator::kSizeTag, 44100);
        // Disarmed before any check, so that the hook cannot hit an allocation outside init.
        testing_hooks::failAllocationAt(0);
        if (result == 0) {
            // Success at n = 1 would mean that the hook never caught an allocation.
            EXPECT_GT(n, 1);
            break;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ring.acquireOutput(0, 0), nullptr);
    }
}

} // namespace
} // namespace morvox
