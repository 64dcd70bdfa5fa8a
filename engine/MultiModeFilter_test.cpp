/*
 * Checks a filter block from outside, by playing signals through it and comparing what comes out
 * with analog formulas, with fixed limits or with a second rendering. Most cases share a rig that
 * owns one filter, its parameter struct and its input buffers: tuning writes the struct, each
 * block then sends it as a message, runs the filter and appends the output to a vector. Frequency
 * cases measure a sine's amplitude by correlation and hold it against the prototype's gain. Others
 * compare whole renderings exactly, to show that state was reset, that odd parameters fall back to
 * a known setting, or that the vector and scalar paths agree. The last cases drive the complete
 * engine, extreme values and failing allocations.
 */
#include "MultiModeFilter.h"

#include "SynthEngine.h"
#include "LaneTargets.h"
#include "VoiceLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace morvox {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kB = kBlockLength;
constexpr int kH = kHistoryLength;

// A filter with one sounding voice fed by one audio input (amount 1) and optionally one FM
// input, the engine's per-block code 0 sent before every block, drift off.
struct FilterRig {
    MultiModeFilter filter;
    FilterParams p;
    // Both stores hold kH + kB zeros, and the sample pointers are set kH floats in, so that
    // indices -kH to -1 are history and 0 to kB - 1 the current block. The buffers point into
    // these vectors, which therefore must not be resized.
    std::vector<float> audioStorage = std::vector<float>(kH + kB);
    std::vector<float> fmStorage = std::vector<float>(kH + kB);
    SignalBuffer audio;
    SignalBuffer fm;
    // Points at the filter's own output buffer for voice 0; the rig only reads it, and it is
    // rewritten as blocks are processed, so block() copies the samples out.
    const SignalBuffer* out = nullptr;
    int rate;

    explicit FilterRig(int sampleRate = 44100) : rate(sampleRate)
    {
        // The sizes must be in the struct before init() reads it. The same struct then carries
        // every later message, so fields set once keep their values from one message to the next.
        p.voiceCount = 1;
        p.blockLength = kB;
        p.historyLength = kH;
        EXPECT_EQ(filter.init(p, MultiModeFilter::kSizeTag, rate), 0);
        filter.setSampleRate(static_cast<float>(rate));
        out = filter.acquireOutput(0, 0);
        audio.samples = audioStorage.data() + kH;
        audio.historyLength = kH;
        audio.blockLength = kB;
        // Audio enters at input slot 3 and FM at slot 0, yet both use index 0 of their own amount
        // arrays: slots count across the inputs, amounts within each kind.
        filter.connectInput(3, &audio, 0);
        p.audioAmount[0] = 1.0f;
        filter.setParams(p, MultiModeFilter::CodeAudioAmounts);
        p.driftRate = 0.0f;
        p.driftAmount = 0.0f;
        filter.setParams(p, MultiModeFilter::CodeDrift);
        // Voice messages act on the voice named in the struct, so the index goes in before the
        // state is sent.
        p.voice = 0;
        p.voiceState = VoiceSounding;
        filter.setParams(p, MultiModeFilter::CodeVoiceState);
        // This only fills in the struct. The filter hears of the tuning when block() sends
        // CodeTune, so a test may call tune() again before its first block and replace these
        // values.
        tune(MultiModeFilter::TypeLowPass, 1000.0f, 0.0f);
    }

    // Nothing is sent here; a test that reads the filter without running a block has to send
    // CodeTune itself.
    void tune(int32_t type, float cutoff, float resonance, float notchRatio = 1.0f)
    {
        p.type = type;
        p.cutoff = cutoff;
        p.resonance = resonance;
        p.notchRatio = notchRatio;
    }

    // FM input 1 with the given amount; blockConstant as a control-rate source would flag it.
    void connectFm(float amount, bool blockConstant)
    {
        fm.samples = fmStorage.data() + kH;
        fm.historyLength = kH;
        fm.blockLength = kB;
        fm.blockConstant = blockConstant ? 1 : 0;
        filter.connectInput(0, &fm, 0);
        p.fmAmount[0] = amount;
        filter.setParams(p, MultiModeFilter::CodeFmAmounts);
    }

    // Renders one block: fills the input from the signal at absolute sample numbers start to start
    // + kB - 1, sends the tuning, processes and appends the result to y. Passing consecutive
    // starts keeps the signal continuous over block edges.
    void block(const std::function<float(long)>& signal, long start, std::vector<float>& y)
    {
        for (int i = 0; i < kB; ++i)
            audio.samples[i] = signal(start + i);
        p.voice = 0;
        filter.setParams(p, MultiModeFilter::CodeTune);
        filter.process();
        y.insert(y.end(), out->samples, out->samples + kB);
    }

    // Processes whole blocks and trims the result, so a request for kB + 1 samples runs two blocks
    // and drops the last kB - 1. The signal restarts at sample 0 on every call, while the filter
    // keeps the state left by earlier calls.
    std::vector<float> run(const std::function<float(long)>& signal, long samples)
    {
        std::vector<float> y;
        for (long n = 0; n < samples; n += kB)
            block(signal, n, y);
        y.resize(static_cast<size_t>(samples));
        return y;
    }
};

// The intended response: the analog prototype evaluated at the prewarped frequency, which is
// what the bilinear transform with a tan-matched cutoff gives at the digital frequency f. The
// shape is the biquads' Q, or the ladder's feedback k.
double expectedGain(int type, double cutoff, double shape, double ratio, double f, double rate)
{
    using C = std::complex<double>;
    // Prewarping: 1000 Hz at 44100 gives 88200 * tan(0.07124), about 6294 rad/s instead of 6283.
    // The probe frequency is warped the same way, so the two coincide exactly when f equals the
    // cutoff.
    const double w = 2.0 * rate * std::tan(kPi * cutoff / rate);
    const C s(0.0, 2.0 * rate * std::tan(kPi * f / rate));
    const double q = shape;
    switch (type) {
    case MultiModeFilter::TypeHighPass:
        return std::abs(s * s / (w * w + s * w / q + s * s));
    case MultiModeFilter::TypeBandPass:
        return std::abs(s * w / q / (w * w + s * w / q + s * s));
    case MultiModeFilter::TypeNotch: {
        const double wn = ratio * w;
        // The ratio moves the zero to wn while the poles stay at w. At 0 Hz this leaves a gain of
        // ratio squared, so 0.5 gives 0.25, and far above the cutoff the gain tends to 1.
        return std::abs((wn * wn + s * s) / (w * w + s * wn / q + s * s));
    }
    case MultiModeFilter::TypeLadder: {
        const double k = shape;
        // At 0 Hz this is 2 / (1 + k). At the cutoff s is jw, (1 + j)^4 is -4, and the gain
        // becomes 2 / |k - 4|, which has no bound at k = 4: that is where the ladder oscillates by
        // itself.
        return std::abs(2.0 * std::pow(w, 4) / (std::pow(s + w, 4) + k * std::pow(w, 4)));
    }
    default:
        // Low-pass, also taken for type values without a case of their own. At the cutoff the w *
        // w and s * s terms cancel and the gain is exactly q.
        return std::abs(w * w / (w * w + s * w / q + s * s));
    }
}

// Amplitude of the component at f over the last `window` samples (a whole number of cycles).
double amplitudeAt(const std::vector<float>& y, double f, double rate, long window)
{
    // Correlates the signal with a rotating phasor. A real sine of amplitude A averages to A / 2
    // here, hence the factor 2 at the end; its mirror image at -f cancels only over whole cycles,
    // which is why the window matters.
    std::complex<double> acc = 0.0;
    const long start = static_cast<long>(y.size()) - window;
    for (long n = 0; n < window; ++n)
        acc += static_cast<double>(y[static_cast<size_t>(start + n)]) *
               std::polar(1.0, -2.0 * kPi * f * static_cast<double>(start + n) / rate);
    return 2.0 * std::abs(acc) / static_cast<double>(window);
}

// One tuning, with the shape the filter is expected to derive from the resonance: 0.5 on a
// low-pass gives 4 * 0.5 + 0.707 = 2.707, and 15 on the ladder gives k = 3.
struct ResponseCase {
    int32_t type;
    float resonance;
    float notchRatio;
    double shape;  // Q = 4 r + 0.707 (low- and high-pass) or r + 0.01; ladder k = r / 5
};

TEST(MultiModeFilter, MagnitudeResponseMatchesPrototypeForEveryType)
{
    const ResponseCase cases[] = {
        {MultiModeFilter::TypeLowPass, 0.5f, 1.0f, 2.707},  {MultiModeFilter::TypeHighPass, 0.0f, 1.0f, 0.707},
        {MultiModeFilter::TypeBandPass, 1.0f, 1.0f, 1.01},  {MultiModeFilter::TypeNotch, 1.0f, 1.0f, 1.01},
        {MultiModeFilter::TypeNotch, 1.0f, 2.0f, 1.01},     {MultiModeFilter::TypeLadder, 5.0f, 1.0f, 1.0},
        {MultiModeFilter::TypeLadder, 15.0f, 1.0f, 3.0},
    };
    const double rate = 44100.0;
    for (const ResponseCase& c : cases)
        for (float cutoff : {100.0f, 1000.0f, 8000.0f})
            for (double probe : {0.5, 1.0, 2.0, 1.37}) {
                // Rounding to whole hertz makes the one-second window hold whole cycles: 100 *
                // 1.37 becomes 137 cycles in 44100 samples. The highest probe, 16000 Hz, still
                // lies below half the sample rate.
                const double f = std::round(cutoff * probe);  // whole cycles in one second
                FilterRig rig;
                rig.tune(c.type, cutoff, c.resonance, c.notchRatio);
                // Renders a second and a half but measures only the last second, so the start-up
                // transient has half a second to die away before it could disturb the amplitude.
                const auto y = rig.run([&](long n) { return static_cast<float>(std::sin(2.0 * kPi * f * n / rate)); },
                                       static_cast<long>(rate * 1.5));
                const double measured = amplitudeAt(y, f, rate, static_cast<long>(rate));
                const double expected = expectedGain(c.type, cutoff, c.shape, c.notchRatio, f, rate);
                // The absolute part carries the check where the expected gain is zero, as for a
                // notch of ratio 1 probed at its cutoff; the relative part takes over for large
                // gains, allowing about 0.016 at a gain of 2.707.
                EXPECT_NEAR(measured, expected, 2e-3 + 5e-3 * expected)
                    << "type " << c.type << " r " << c.resonance << " ratio " << c.notchRatio << " cutoff "
                    << cutoff << " at " << f << " Hz";
            }
}

// Q read off the filter itself: a low-pass's gain at its cutoff, and a band-pass's centre over
// its -3 dB bandwidth (both in prewarped frequency, where the bilinear transform keeps the
// analog shape).
TEST(MultiModeFilter, QFromTheMeasuredResponse)
{
    const double rate = 44100.0, cutoff = 1000.0;
    // Plays a sine at f through a new rig for 0.4 s and measures the second half. Frequencies
    // reached by bisection need not fit whole cycles into that window; the small error is covered
    // by the 1 % tolerance below.
    auto gainAt = [&](int32_t type, float resonance, double f) {
        FilterRig rig;
        rig.tune(type, static_cast<float>(cutoff), resonance);
        const auto y = rig.run([&](long n) { return static_cast<float>(std::sin(2.0 * kPi * f * n / rate)); },
                               static_cast<long>(rate * 0.4));
        return amplitudeAt(y, f, rate, static_cast<long>(rate * 0.2));
    };
    auto warped = [&](double f) { return std::tan(kPi * f / rate); };
    // The frequency between lo and hi where the band-pass gain crosses 1 / sqrt 2.
    auto edge = [&](float resonance, double lo, double hi, bool rising) {
        // Thirty halvings shrink even the 9000 Hz starting range to under a hundred-thousandth of
        // a hertz, so the search adds no visible error. Each step costs one complete rendering.
        for (int i = 0; i < 30; ++i) {
            const double mid = 0.5 * (lo + hi);
            // On the rising flank a gain below the threshold puts the crossing above mid, so lo
            // moves up; on the falling flank the same reading means mid is already past it, so hi
            // moves down.
            const bool below = gainAt(MultiModeFilter::TypeBandPass, resonance, mid) < std::sqrt(0.5);
            (below == rising ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    struct Case {
        int32_t type;
        float resonance;
        double q;
    };
    for (const Case& c : {Case{MultiModeFilter::TypeLowPass, 0.0f, 0.707}, Case{MultiModeFilter::TypeLowPass, 0.5f, 2.707},
                          Case{MultiModeFilter::TypeBandPass, 1.0f, 1.01}, Case{MultiModeFilter::TypeBandPass, 4.0f, 4.01}}) {
        double q = 0.0;
        if (c.type == MultiModeFilter::TypeLowPass) {
            // With the probe at the cutoff the low-pass gain is Q itself, so no bandwidth search
            // is needed.
            q = gainAt(c.type, c.resonance, cutoff);
        } else {
            const double below = edge(c.resonance, 100.0, cutoff, true);
            const double above = edge(c.resonance, cutoff, 10000.0, false);
            // The band edges solve to a warped width of centre / Q. For Q = 1.01 they fall near
            // 0.62 and 1.61 times the centre, well inside the 100 to 10000 Hz searched.
            q = warped(cutoff) / (warped(above) - warped(below));
        }
        EXPECT_NEAR(q, c.q, 0.01 * c.q) << "type " << c.type << " r " << c.resonance;
    }
}

TEST(MultiModeFilter, GainAtDc)
{
    struct Case {
        int32_t type;
        float resonance;
        float notchRatio;
        double gain;
    };
    // The expected gains are the prototypes at s = 0: 1 for the low-pass, 0 for high- and
    // band-pass, ratio squared for the notch, and 2 / (1 + r / 5) for the ladder, so r = 10 gives
    // 2 / 3 and r = 17 gives 2 / 4.4.
    const Case cases[] = {
        {MultiModeFilter::TypeLowPass, 2.0f, 1.0f, 1.0},   {MultiModeFilter::TypeHighPass, 2.0f, 1.0f, 0.0},
        {MultiModeFilter::TypeBandPass, 2.0f, 1.0f, 0.0},  {MultiModeFilter::TypeNotch, 2.0f, 1.0f, 1.0},
        {MultiModeFilter::TypeNotch, 2.0f, 0.5f, 0.25},    {MultiModeFilter::TypeLadder, 0.0f, 1.0f, 2.0},
        {MultiModeFilter::TypeLadder, 5.0f, 1.0f, 1.0},    {MultiModeFilter::TypeLadder, 10.0f, 1.0f, 2.0 / 3.0},
        {MultiModeFilter::TypeLadder, 15.0f, 1.0f, 0.5},   {MultiModeFilter::TypeLadder, 17.0f, 1.0f, 2.0 / 4.4},
    };
    for (const Case& c : cases) {
        FilterRig rig;
        rig.tune(c.type, 500.0f, c.resonance, c.notchRatio);
        // A constant held for one second, of which only the final sample is judged, when the 500
        // Hz filter has settled.
        const auto y = rig.run([](long) { return 0.4f; }, 44100);
        EXPECT_NEAR(y.back(), 0.4 * c.gain, 1e-5) << "type " << c.type << " r " << c.resonance;
    }
}

TEST(MultiModeFilter, OutputLagsTheInputByTenSamplesForEveryType)
{
    for (int32_t type : {5, 6, 7, 10, 12}) {
        FilterRig rig;
        rig.tune(type, 2000.0f, 1.0f);
        // The impulse sits near the end of the first block, so the delay crosses a block edge.
        const auto y = rig.run([](long n) { return n == 40 ? 1.0f : 0.0f; }, 3 * kB);
        // Exact zeros are demanded up to sample 49, since a filter at rest fed with zeros has
        // nothing to produce. The impulse at 40 must first appear at 40 + 10 = 50.
        for (int n = 0; n < 50; ++n)
            EXPECT_EQ(y[static_cast<size_t>(n)], 0.0f) << "type " << type << " sample " << n;
        // A non-zero value at once, rather than one sample later, requires that each type passes
        // its current input sample straight into its output.
        EXPECT_NE(y[50], 0.0f) << "type " << type;
    }
}

TEST(MultiModeFilter, CutoffIsHeldBetweenFloorAndCeiling)
{
    struct Case {
        int rate;
        int32_t type;
        float cutoff;
        float resonance;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN has to land on the floor and positive infinity on the ceiling. At 44100 the ceiling is
    // 0.45 * 44100 = 19845 Hz, and the ladder at full resonance is held to 0.9375 of that, about
    // 18605 Hz.
    const Case cases[] = {
        {44100, 6, 0.0f, 0.0f, 30.0f},
        {44100, 6, -500.0f, 0.0f, 30.0f},
        {44100, 5, 10.0f, 0.0f, 30.0f},
        {44100, 7, nan, 0.0f, 30.0f},
        {44100, 6, 1e6f, 0.0f, 0.45f * 44100.0f},
        {44100, 10, inf, 0.0f, 0.45f * 44100.0f},
        {96000, 6, 1e6f, 0.0f, 0.45f * 96000.0f},
        {44100, 12, 0.0f, 0.0f, 30.0f},
        {44100, 12, 1e6f, 0.0f, 0.45f * 44100.0f},
        {44100, 12, 1e6f, 20.0f, 0.9375f * 0.45f * 44100.0f},  // k = 4 lowers the ladder's ceiling
    };
    for (const Case& c : cases) {
        FilterRig rig(c.rate);
        rig.tune(c.type, c.cutoff, c.resonance);
        // The silent blocks carry the tuning into the filter and let it take effect before the
        // cutoff is read back.
        rig.run([](long) { return 0.0f; }, 4 * kB);
        EXPECT_FLOAT_EQ(rig.filter.cutoffInUse(0), c.expected) << "type " << c.type << " cutoff " << c.cutoff;
    }
}

TEST(MultiModeFilter, CutoffAtOrBelowZeroSoundsAsThirtyHertz)
{
    auto render = [](float cutoff) {
        FilterRig rig;
        rig.tune(MultiModeFilter::TypeLowPass, cutoff, 3.0f);
        // A square wave of 600 samples per period, rich in overtones, so that a differing cutoff
        // would show in the samples compared exactly below.
        return rig.run([](long n) { return (n / 300) % 2 ? 1.0f : -1.0f; }, 20 * kB);
    };
    const auto floor = render(30.0f);
    EXPECT_EQ(render(0.0f), floor);
    EXPECT_EQ(render(-1000.0f), floor);
}

TEST(MultiModeFilter, InputMixIsClampedToFive)
{
    FilterRig rig;
    rig.tune(MultiModeFilter::TypeLowPass, 1000.0f, 0.0f);
    // The low-pass has gain 1 at 0 Hz, so after 0.2 s the output shows the mixed input itself: 100
    // goes in and 5 must come out.
    EXPECT_NEAR(rig.run([](long) { return 100.0f; }, 8820).back(), 5.0f, 1e-4);
    FilterRig nanRig;
    // A NaN sample has to count as silence, not as either clamp limit, and must leave no trace in
    // the filter state: every output sample is exactly zero.
    const auto y = nanRig.run([](long) { return std::numeric_limits<float>::quiet_NaN(); }, 4 * kB);
    for (float v : y)
        EXPECT_EQ(v, 0.0f);
}

TEST(MultiModeFilter, UnknownTypesBehaveAsLowPass)
{
    // Returns the samples and also stores the type the filter reports for voice 0, so that both
    // the sound and the resolved type can be checked.
    auto render = [](int32_t type, int32_t* seen) {
        FilterRig rig;
        rig.tune(type, 1500.0f, 2.0f);
        // The two sines lie at about 351 and 6317 Hz, on either side of the 1500 Hz cutoff, so a
        // type with another response could not give the same samples.
        auto y = rig.run([](long n) { return static_cast<float>(std::sin(0.05 * n) + 0.3 * std::sin(0.9 * n)); }, 10 * kB);
        *seen = rig.filter.type(0);
        return y;
    };
    int32_t seen = 0;
    const auto lowPass = render(MultiModeFilter::TypeLowPass, &seen);
    for (int32_t type : {0, 1, 4, 8, 9, 11, 13, -6, 1 << 30}) {
        EXPECT_EQ(render(type, &seen), lowPass) << "type " << type;
        EXPECT_EQ(seen, MultiModeFilter::TypeLowPass);
    }
}

TEST(MultiModeFilter, TypeChangeRestartsFromRest)
{
    // Whatever ran before, the first block after the change is the new type started from zero
    // state on the same delayed input.
    auto render = [](int32_t first) {
        FilterRig rig;
        std::vector<float> y;
        auto signal = [](long n) { return static_cast<float>(std::sin(0.03 * n) * 0.8); };
        rig.tune(first, 700.0f, 4.0f);
        for (int b = 0; b < 10; ++b)
            rig.block(signal, b * kB, y);
        // Drops everything rendered with the first type. The signal goes on from block 10 without
        // a jump, so in every rendering the delayed input reaching the new type is the same and
        // only leftover filter state could make a difference.
        y.clear();
        rig.tune(MultiModeFilter::TypeHighPass, 700.0f, 4.0f);
        for (int b = 10; b < 14; ++b)
            rig.block(signal, b * kB, y);
        return y;
    };
    const auto fromLowPass = render(MultiModeFilter::TypeLowPass);
    EXPECT_EQ(fromLowPass, render(MultiModeFilter::TypeBandPass));
    EXPECT_EQ(fromLowPass, render(MultiModeFilter::TypeLadder));
}

TEST(MultiModeFilter, FmOfOneRaisesTheCutoffNineOctaves)
{
    for (int32_t type : {6, 12}) {
        FilterRig rig;
        rig.tune(type, 40.0f, 0.0f);
        rig.connectFm(0.5f, true);
        // The history is filled as well as the block. An input of 1 at amount 0.5 multiplies the
        // cutoff by 512^0.5, about 22.6, taking 40 Hz to roughly 905 Hz.
        std::fill(rig.fmStorage.begin(), rig.fmStorage.end(), 1.0f);
        rig.run([](long) { return 0.0f; }, 4 * kB);
        // 512^0.5: four and a half octaves.
        EXPECT_NEAR(rig.filter.cutoffInUse(0), 40.0f * std::sqrt(512.0f), 0.05f) << "type " << type;
    }
}

TEST(MultiModeFilter, LadderGlidesLargeCutoffStepsOnly)
{
    // Per-sample coefficient of a one-pole glide with a time constant of 5 ms: at 44.1 samples per
    // millisecond this is 1 - exp(-1 / 220.5), about 0.0045.
    const float cs = static_cast<float>(1.0 - std::exp(-1.0 / (5.0 * 44.1)));
    struct Case {
        float fm;    // block-constant FM step, in 512^x
        bool glides;
    };
    // A ninth of the FM range is one octave, so the first two steps aim at 2000 and 500 Hz and
    // must glide. The third aims at about 1012.6 Hz, close enough to be taken at once.
    for (const Case c : {Case{1.0f / 9.0f, true}, Case{-1.0f / 9.0f, true}, Case{0.002f, false}}) {
        FilterRig rig;
        rig.tune(MultiModeFilter::TypeLadder, 1000.0f, 5.0f);
        rig.connectFm(1.0f, true);
        rig.run([](long) { return 0.0f; }, 4 * kB);
        // The glide formula below starts from 1000 Hz, so the test stops here if the voice has not
        // settled there.
        ASSERT_FLOAT_EQ(rig.filter.cutoffInUse(0), 1000.0f);
        // Setting the first sample is enough because the buffer is flagged block-constant: one
        // value stands for the whole block.
        rig.fm.samples[0] = c.fm;
        std::vector<float> y;
        rig.block([](long) { return 0.0f; }, 0, y);
        const float target = 1000.0f * std::pow(512.0f, c.fm);
        // Each sample leaves a share 1 - cs of the remaining distance, so after one block (1 -
        // cs)^kB of the step is still to go. The tolerance below is 1 % of the step plus 0.05 Hz.
        const float expected = c.glides ? target + (1000.0f - target) * std::pow(1.0f - cs, kB) : target;
        EXPECT_NEAR(rig.filter.cutoffInUse(0), expected, 0.01f * std::abs(target - 1000.0f) + 0.05f)
            << "fm " << c.fm;
    }
}

// Zero crossings per second from upward crossings over the last `window` samples.
double frequencyOf(const std::vector<float>& y, long window, double rate)
{
    // The window must not exceed the signal's length, or this subtraction wraps round.
    const size_t start = y.size() - static_cast<size_t>(window);
    int up = 0;
    size_t first = 0, last = 0;
    for (size_t n = start + 1; n < y.size(); ++n)
        if (y[n - 1] < 0.0f && y[n] >= 0.0f) {
            if (up == 0)
                first = n;
            last = n;
            ++up;
        }
    // Crossings enclose one period fewer than their number: three at samples 100, 144 and 188 span
    // two periods in 88 samples, about 1002 Hz at 44100. With fewer than two there is no period to
    // measure and the result is 0.
    return up > 1 ? rate * (up - 1) / static_cast<double>(last - first) : 0.0;
}

// Largest magnitude in the half-open range from..to, where to may equal the size; an empty range
// gives 0.
float peakOf(const std::vector<float>& y, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t n = from; n < to; ++n)
        peak = std::max(peak, std::abs(y[n]));
    return peak;
}

TEST(MultiModeFilter, LadderSelfOscillatesNearTheCutoff)
{
    // A note started with silent input at full resonance: the kick sets off an oscillation
    // that the feedback of 4 then holds, at about 0.04 peak for 1000 Hz at 44.1 kHz.
    FilterRig rig;
    // With the audio input removed, the kick is the only thing that can set the ladder moving.
    // Resonance 20 corresponds to a feedback of 20 / 5 = 4.
    rig.filter.disconnectInput(3, 0);
    rig.tune(MultiModeFilter::TypeLadder, 1000.0f, 20.0f);
    const auto y = rig.run([](long) { return 0.0f; }, 2 * 44100);
    // Peak over the last half second of two. The same measure over the second half of the first
    // second is compared with it below, so slow growth or decay shows up as a difference.
    const float late = peakOf(y, 66150, y.size());
    EXPECT_GT(late, 0.03f);
    EXPECT_LT(late, 0.05f);
    EXPECT_NEAR(peakOf(y, 22050, 44100), late, 0.01f * late);  // held, neither growing nor dying
    EXPECT_NEAR(frequencyOf(y, 44100, 44100.0), 1000.0, 2.0);
    EXPECT_FLOAT_EQ(rig.filter.feedback(0), 4.0f);
}

TEST(MultiModeFilter, LadderLimiterHoldsLoudResonantInput)
{
    for (float r : {17.0f, 19.0f, 20.0f}) {
        FilterRig rig;
        rig.tune(MultiModeFilter::TypeLadder, 220.0f, r);
        // A square wave at the full ±5 the input clamp admits, repeating every 200 samples. That
        // is 220.5 Hz, practically on the 220 Hz cutoff, where the resonance adds the most.
        const auto y = rig.run([](long n) { return (n / 100) % 2 ? 5.0f : -5.0f; }, 44100);
        for (float v : y) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LE(std::abs(v), 10.0f);
        }
        EXPECT_LT(rig.filter.feedback(0), 4.0f) << "the limiter has lowered the resonance, r " << r;
    }
}

TEST(MultiModeFilter, KickLastsAboutThreeCutoffPeriodsAndIsBounded)
{
    struct Case {
        float cutoff;
        float blocks;  // counter after the request
    };
    // Three periods of 1000 Hz take 132.3 samples, and at the 30 Hz floor they take 4410; both are
    // then expressed in blocks, plus 0.1.
    const float at1000 = 44100.0f * 3.0f / 1000.0f / kB + 0.1f;
    const float atFloor = 44100.0f * 3.0f / 30.0f / kB + 0.1f;
    // Cutoffs below 30 Hz must give the same count as 30 Hz itself. Dividing by the raw value
    // would give an endless kick at 0 and a negative one at -50.
    for (const Case c : {Case{1000.0f, at1000}, Case{30.0f, atFloor}, Case{10.0f, atFloor}, Case{0.0f, atFloor},
                         Case{-50.0f, atFloor}}) {
        FilterRig rig;
        rig.filter.disconnectInput(3, 0);
        // Just below the kick threshold the level is not reset per block, so it decays.
        rig.tune(MultiModeFilter::TypeLadder, c.cutoff, 19.0f);
        rig.run([](long) { return 0.0f; }, 20 * kB);
        // The kick request that follows is meant for a voice that has gone quiet, so the test goes
        // no further unless the level has really decayed.
        ASSERT_LT(rig.filter.level(0), 0.001f);
        rig.tune(MultiModeFilter::TypeLadder, c.cutoff, 20.0f);
        rig.p.voice = 0;
        // Sent by hand, without process(), so that the counter can be read before any block has
        // run it down.
        rig.filter.setParams(rig.p, MultiModeFilter::CodeTune);
        EXPECT_FLOAT_EQ(rig.filter.kickCounter(0), c.blocks) << "cutoff " << c.cutoff;
        // Adding one before the cast covers the fractional block, so the count has time to reach
        // zero. The run repeats the same tuning message before each block, and this must not start
        // the count afresh.
        rig.run([](long) { return 0.0f; }, static_cast<long>(c.blocks + 1) * kB);
        EXPECT_EQ(rig.filter.kickCounter(0), 0.0f);
    }
}

TEST(MultiModeFilter, IdleVoicesAreSkippedAndRestartFresh)
{
    FilterRig rig;
    rig.tune(MultiModeFilter::TypeLowPass, 300.0f, 1.0f);
    // A resonant tone, then one silent block: the line holds zeros, the filter still rings.
    rig.run([](long n) { return static_cast<float>(std::sin(0.02 * n)); }, 20 * kB);
    const auto ringing = rig.run([](long) { return 0.0f; }, kB);
    // The restart check below means something only if the filter still holds energy at this point.
    ASSERT_GT(std::abs(ringing.back()), 0.01f);

    rig.p.voiceState = VoiceIdle;
    rig.filter.setParams(rig.p, MultiModeFilter::CodeVoiceState);
    // Ones are fed while the voice is idle. They must neither alter the output buffer now nor come
    // out of the input delay once the voice sounds again.
    rig.run([](long) { return 1.0f; }, 2 * kB);
    EXPECT_EQ(std::vector<float>(rig.out->samples, rig.out->samples + kB), ringing);  // not rendered

    // Sounding again: the filter starts from rest, so silence in gives silence out.
    rig.p.voiceState = VoiceSounding;
    rig.filter.setParams(rig.p, MultiModeFilter::CodeVoiceState);
    for (float v : rig.run([](long) { return 0.0f; }, 2 * kB))
        EXPECT_EQ(v, 0.0f);
}

// The engine's path: external audio through the filter into the left mixer input, against the
// same audio patched straight in. The engine applies code 0 every block.
TEST(MultiModeFilter, InTheEngineTheFilterDelaysByTenSamplesAndPassesDc)
{
    // Builds a new engine and returns its left channel, with the audio routed through the filter
    // or straight to the mixer. One message struct is reused throughout, so fields set for an
    // earlier message stay in it for the later ones.
    auto render = [](bool throughFilter) {
        auto engine = std::make_unique<SynthEngine>();
        EngineMessage m;
        m.channelCount = 2;
        EXPECT_EQ(engine->init(m), 0);
        m.sampleRate = 44100.0f;
        engine->sendMessage(m, MsgSampleRate);
        m.tune = 1.0f;
        m.level = 0.0f;
        engine->sendMessage(m, MsgMaster);
        m.cutoff = 2000.0f;
        m.resonance = 5.0f;  // ladder k = 1: gain 1 at 0 Hz
        m.filterType = MultiModeFilter::TypeLadder;
        m.notchRatio = 1.0f;
        engine->sendMessage(m, MsgFilterTune);
        m.amount1 = 1.0f;
        engine->sendMessage(m, MsgFilterAudioAmounts);
        if (throughFilter) {
            engine->patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO1_FILTER);
            engine->patchBay().connect(OUTPUT_FILTER, IN_LEFT_MIXER);
        } else {
            engine->patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_LEFT_MIXER);
        }
        std::vector<float> left;
        std::vector<float> in(kB), l(kB), r(kB);
        // The step to 0.5 comes at sample 7 of block 300, inside a block rather than on its edge,
        // and leaves almost 100 blocks for the filter to settle before the last sample is
        // compared.
        for (int b = 0; b < 400; ++b) {
            for (int i = 0; i < kB; ++i)
                in[static_cast<size_t>(i)] = b * kB + i >= 300 * kB + 7 ? 0.5f : 0.0f;
            engine->feedInput(in.data(), kB);
            int count = kB, more = 0;
            engine->render(l.data(), r.data(), count, more);
            left.insert(left.end(), l.begin(), l.begin() + count);
        }
        return left;
    };
    // Index of the first sample that is not exactly zero, or -1 for a wholly silent signal. The
    // assertion below rejects -1, since two silent renderings would say nothing about the delay.
    auto firstNonZero = [](const std::vector<float>& y) {
        for (size_t n = 0; n < y.size(); ++n)
            if (y[n] != 0.0f)
                return static_cast<long>(n);
        return -1L;
    };
    const auto direct = render(false);
    const auto filtered = render(true);
    ASSERT_GT(firstNonZero(direct), 0);
    // Measured against the direct route, any latency the engine itself adds is the same on both
    // sides and drops out.
    EXPECT_EQ(firstNonZero(filtered), firstNonZero(direct) + MultiModeFilter::kInputDelay);
    EXPECT_NEAR(filtered.back(), direct.back(), 1e-4f);
}

TEST(MultiModeFilter, OutputIsNotFlaggedBlockConstant)
{
    FilterRig rig;
    // Read before any block has run, so the flags must already be right when the output is handed
    // out.
    EXPECT_EQ(rig.out->blockConstant, 0);
    EXPECT_EQ(rig.out->voiceShared, 0);
}

TEST(MultiModeFilter, HostileParametersAndInputsStayFiniteAndSilentVoicesStaySilent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A fixed seed makes a failing combination repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float cutoffs[] = {0.0f, -1.0f, 5.0f, 440.0f, 19000.0f, 1e30f, nan, inf, -inf};
    const float resonances[] = {0.0f, 20.0f, 1e9f, -3.0f, nan, inf};
    const float ratios[] = {0.25f, 4.0f, 0.0f, -2.0f, 1e9f, nan};
    const int32_t types[] = {5, 6, 7, 10, 12, 3, -1};
    for (int32_t type : types)
        for (float cutoff : cutoffs) {
            FilterRig rig;
            // FM samples reach ±3, so at amount 2 the modulation spans ±6 times nine octaves, or
            // 54 octaves either way, far outside what the cutoff limits allow.
            rig.connectFm(2.0f, false);  // audio-rate FM
            std::vector<float> y;
            for (int b = 0; b < 40; ++b) {
                // Resonance and ratio change every block while type and cutoff stand still, so
                // whatever state one extreme leaves behind is carried into the next.
                rig.tune(type, cutoff, resonances[b % 6], ratios[b % 6]);
                // Blocks 3, 10, 17, 24, 31 and 38 have NaN as FM. Modulo 6 these are 3, 4, 5, 0, 1
                // and 2, so NaN meets each resonance and ratio pair once.
                for (int i = 0; i < kB; ++i)
                    rig.fm.samples[i] = b % 7 == 3 ? nan : unit(random) * 3.0f;
                rig.block([&](long) { return unit(random) * 50.0f; }, b * kB, y);
            }
            for (float v : y)
                ASSERT_TRUE(std::isfinite(v)) << "type " << type << " cutoff " << cutoff;
        }

    // A second voice that never sounds keeps a silent output.
    FilterRig rig;
    rig.p.voiceCount = 2;
    // The rig was initialised for one voice. The count is raised before the second voice's output
    // is acquired, and that voice is never sent a sounding state.
    rig.filter.setParams(rig.p, MultiModeFilter::CodeVoiceCount);
    const SignalBuffer* idle = rig.filter.acquireOutput(0, 1);
    rig.run([](long n) { return n % 2 ? 1.0f : -1.0f; }, 10 * kB);
    // The history before the block is checked too, since a reader of this buffer may look back as
    // far as kH samples.
    for (int i = -kH; i < kB; ++i)
        EXPECT_EQ(idle->samples[i], 0.0f);
}

// 32 voices of every type, with the drift on, a block-constant FM input and cutoffs that move
// in some blocks and stand in others (so that glides start, run and settle), in lanes on every
// instruction set and on the scalar path: the outputs agree to the bit.
TEST(MultiModeFilter, VoicesInLanesEqualTheScalarPathOnEveryInstructionSet)
{
    // One filter with its outputs. Two of these get the same messages and read the same input
    // buffers; one renders in lanes, the other voice by voice.
    struct Twin {
        MultiModeFilter filter;
        FilterParams p;
        const SignalBuffer* out[kMaxVoices] = {};
    };
    std::vector<float> storage(static_cast<size_t>(kMaxVoices * 2 * (kH + kB)));
    SignalBuffer audio[kMaxVoices], fm[kMaxVoices];
    for (int v = 0; v < kMaxVoices; ++v)
        for (auto [b, at] : {std::pair{&audio[v], 2 * v}, std::pair{&fm[v], 2 * v + 1}}) {
            // The storage is cut into strips of kH + kB floats, two per voice: voice 3 has its
            // audio in strip 6 and its FM in strip 7.
            b->samples = storage.data() + at * (kH + kB) + kH;
            b->historyLength = kH;
            b->blockLength = kB;
        }
    const int32_t types[] = {5, 6, 7, 10, 12};
    onEveryLaneTarget([&](const char*) {
        for (int rate : {44100, 192000}) {
            auto twins = std::make_unique<Twin[]>(2);
            for (int k = 0; k < 2; ++k) {
                Twin& w = twins[k];
                w.p.voiceCount = kMaxVoices;
                w.p.blockLength = kB;
                w.p.historyLength = kH;
                ASSERT_EQ(w.filter.init(w.p, MultiModeFilter::kSizeTag, rate), 0);
                w.p.audioAmount[0] = 1.0f;
                w.filter.setParams(w.p, MultiModeFilter::CodeAudioAmounts);
                w.p.fmAmount[0] = 0.3f;
                w.filter.setParams(w.p, MultiModeFilter::CodeFmAmounts);
                w.p.driftRate = 0.01f;
                w.p.driftAmount = 0.2f;
                w.filter.setParams(w.p, MultiModeFilter::CodeDrift);
                for (int v = 0; v < kMaxVoices; ++v) {
                    w.out[v] = w.filter.acquireOutput(0, v);
                    w.filter.connectInput(3, &audio[v], v);
                    w.filter.connectInput(0, &fm[v], v);
                    w.p.voice = v;
                    w.p.voiceState = VoiceSounding;
                    w.filter.setParams(w.p, MultiModeFilter::CodeVoiceState);
                }
            }
            // Seeded anew for each target and rate, so every instruction set meets the same
            // sequence of parameters and inputs.
            std::mt19937 random(11);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            FilterParams tune[kMaxVoices];
            int32_t state[kMaxVoices];
            for (int b = 0; b < 120; ++b) {
                for (int v = 0; v < kMaxVoices; ++v) {
                    // Voices fall silent and sound again, so that the lanes run with gaps.
                    if (b == 0 || unit(random) < 0.05f)
                        state[v] = b == 0 || unit(random) < 0.7f ? VoiceSounding : VoiceIdle;
                    FilterParams& q = tune[v];
                    // The starting index follows the voice, so neighbours run different types side
                    // by side. As b / 40 goes from 0 to 2, later redraws can move voice 0 from the
                    // first type to the second and third.
                    if (b == 0 || unit(random) < 0.05f)
                        q.type = types[(v + b / 40) % 5];
                    // The exponent is uniform, so each octave from 10 Hz to 327680 Hz is equally
                    // likely; the top lies beyond even the 86400 Hz ceiling at 192 kHz.
                    if (b == 0 || unit(random) < 0.3f)  // a cutoff from below the floor to above the ceiling
                        q.cutoff = 10.0f * std::pow(2.0f, 15.0f * unit(random));
                    if (b == 0 || unit(random) < 0.1f) {
                        q.resonance = 20.0f * unit(random);
                        q.notchRatio = unit(random) < 0.5f ? 1.0f : 0.25f + 3.75f * unit(random);
                    }
                    // Now and then a voice's FM is audio rate, which takes it off the lanes.
                    fm[v].blockConstant = unit(random) < 0.9f ? 1 : 0;
                    const float f = unit(random) < 0.5f ? 0.0f : unit(random) - 0.5f;
                    for (int i = 0; i < kB; ++i) {
                        // An unflagged buffer has to vary within the block, so the FM becomes a
                        // ramp there; a flagged one holds f in every sample, as the flag promises.
                        fm[v].samples[i] = fm[v].blockConstant ? f : f + 0.01f * static_cast<float>(i);
                        audio[v].samples[i] = unit(random) - 0.5f;
                    }
                }
                // All random draws are finished before this loop, so both twins receive the same
                // values in the same order.
                for (int k = 0; k < 2; ++k) {
                    Twin& w = twins[k];
                    for (int v = 0; v < kMaxVoices; ++v) {
                        w.p.voice = v;
                        w.p.type = tune[v].type;
                        w.p.cutoff = tune[v].cutoff;
                        w.p.resonance = tune[v].resonance;
                        w.p.notchRatio = tune[v].notchRatio;
                        w.filter.setParams(w.p, MultiModeFilter::CodeTune);
                        w.p.voiceState = state[v];
                        w.filter.setParams(w.p, MultiModeFilter::CodeVoiceState);
                    }
                    // Chosen anew before each process() call, because the twins take turns within
                    // a block: twin 0 runs with lanes, twin 1 without.
                    setVoiceLanes(k == 0);
                    w.filter.process();
                }
                // Idle voices are compared as well. Comparing bytes is stricter than comparing
                // floats, since it also tells -0 from +0.
                for (int v = 0; v < kMaxVoices; ++v)
                    ASSERT_EQ(std::memcmp(twins[0].out[v]->samples, twins[1].out[v]->samples, sizeof(float) * kB), 0)
                        << "rate " << rate << " block " << b << " voice " << v << " type " << tune[v].type;
            }
        }
    });
}

TEST(MultiModeFilter, InitFailureFreesEverythingAndReportsOne)
{
    // Fails the first allocation, then the second, and so on with a new filter each time, until
    // init() needs fewer than n and succeeds. Success only after n = 2 shows that at least two
    // different allocations were made to fail.
    for (long n = 1;; ++n) {
        MultiModeFilter filter;
        FilterParams p;
        p.voiceCount = 4;
        p.blockLength = kB;
        p.historyLength = kH;
        testing_hooks::failAllocationAt(n);
        const int result = filter.init(p, MultiModeFilter::kSizeTag, 44100);
        // Disarmed straight after init(), so that allocations made by the checks or the next round
        // cannot be the ones to fail.
        testing_hooks::failAllocationAt(0);
        if (result == 0) {
            EXPECT_GT(n, 2);
            break;
        }
        EXPECT_EQ(result, 1);
        // After a failed init() no output may be handed out; the filter is then destroyed at the
        // end of the round in that state.
        EXPECT_EQ(filter.acquireOutput(0, 0), nullptr);
    }
}

} // namespace
} // namespace morvox
