#include "Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "EngineAlloc.h"
#include "SignalMeasure.h"
#include "SynthEngine.h"

namespace morvox {
namespace {

constexpr int B = kBlockLength;

// One or more oscillators driven as the engine drives them: code 3 for every sounding voice before
// each block, then process in the order 1, 2, 3. Drift is off unless a test turns it on.
struct Rig {
    std::vector<std::unique_ptr<Oscillator>> oscs;
    OscillatorParams p;
    float rate = 44100.0f;
    struct Tune {
        float frequency = 440.0f;
        float width = 0.5f;
        int sync = 0;
        int low = 0;
    };
    std::vector<std::array<Tune, kMaxVoices>> tune;
    std::array<bool, kMaxVoices> sounding{};

    explicit Rig(int count = 1, float sampleRate = 44100.0f, int voices = 1, int firstNumber = 1) : rate(sampleRate)
    {
        p.voiceCount = voices;
        for (int k = 0; k < count; ++k) {
            oscs.push_back(std::make_unique<Oscillator>());
            EXPECT_EQ(oscs.back()->init(p, 2, 44100, firstNumber + k), 0);
            if (sampleRate != 44100.0f)
                oscs.back()->setSampleRate(sampleRate);
            p.driftRate = 0.0f;
            p.driftAmount = 0.0f;
            oscs.back()->setParams(p, Oscillator::CodeDrift);
        }
        tune.resize(static_cast<size_t>(count));
    }
    Oscillator& osc(int k = 0) { return *oscs[static_cast<size_t>(k)]; }

    void set(int k, int voice, float frequency, float width = 0.5f, int sync = 0, int low = 0)
    {
        tune[static_cast<size_t>(k)][static_cast<size_t>(voice)] = {frequency, width, sync, low};
    }
    void sound(int voice, bool on = true)
    {
        sounding[static_cast<size_t>(voice)] = on;
        for (auto& o : oscs) {
            p.voice = voice;
            p.voiceState = on ? VoiceSounding : VoiceIdle;
            o->setParams(p, Oscillator::CodeVoiceState);
        }
    }
    void lowRange(int k, bool on)
    {
        p.keyboardOff = on ? 1 : 0;
        osc(k).setParams(p, Oscillator::CodeLowRange);
    }
    void block()
    {
        for (size_t k = 0; k < oscs.size(); ++k) {
            for (int v = 0; v < kMaxVoices; ++v) {
                if (!sounding[static_cast<size_t>(v)])
                    continue;
                const Tune& t = tune[k][static_cast<size_t>(v)];
                p.voice = v;
                p.frequency = t.frequency;
                p.width = t.width;
                p.sync = t.sync;
                p.keyboardOff = t.low;
                oscs[k]->setParams(p, Oscillator::CodeTune);
            }
        }
        for (auto& o : oscs)
            o->process();
    }
    // Blocks of one output, appended after each block.
    std::vector<float> run(const SignalBuffer* out, int blocks)
    {
        std::vector<float> x;
        x.reserve(static_cast<size_t>(blocks * B));
        for (int b = 0; b < blocks; ++b) {
            block();
            x.insert(x.end(), out->samples, out->samples + B);
        }
        return x;
    }
    std::vector<int32_t> runSync(const SignalBuffer* out, int blocks)
    {
        std::vector<int32_t> x;
        for (int b = 0; b < blocks; ++b) {
            block();
            x.insert(x.end(), out->intSamples, out->intSamples + B);
        }
        return x;
    }
};

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1.0;
            for (size_t k = 0; k < len / 2; ++k, z *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Energy below 20 kHz that does not lie on a harmonic of f0, relative to the total energy (dB).
double aliasDb(const std::vector<float>& x, double f0, double rate)
{
    const size_t n = 1 << 15;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {  // Blackman-Harris
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = w * static_cast<double>(x[x.size() - n + i]);
    }
    fft(a);
    double total = 0.0, alias = 0.0;
    const double binHz = rate / static_cast<double>(n);
    for (size_t k = 8; k < n / 2; ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f > 20000.0)
            break;
        const double e = std::norm(a[k]);
        total += e;
        const double h = f / f0;
        if (std::fabs(h - std::round(h)) * f0 > 6.0 * binHz)
            alias += e;
    }
    return 10.0 * std::log10(alias / total);
}

// The rows are fixed; the entries are ours to choose. Ours integrate a windowed sinc, so beyond
// being a band-limited unit step they are exactly 0.5 at the centre and odd about it, which this
// also checks of them. Another band-limited step of the same rows would do as well.
TEST(OscillatorStepTables, RowsAndOurSymmetricStep)
{
    struct Row { float rate; int ticks, length, span, delay; };
    for (const Row r : {Row{44100, 512, 16384, 32, 8}, Row{22050, 512, 16384, 32, 8}, Row{48000, 1024, 34950, 34, 8},
                        Row{96000, 2048, 40400, 19, 4}, Row{192000, 2048, 40400, 19, 4}}) {
        const StepTable& t = stepTableFor(r.rate);
        EXPECT_EQ(t.ticksPerSample, r.ticks);
        EXPECT_EQ(t.length, r.length);
        EXPECT_EQ(t.centre, r.length / 2);
        EXPECT_EQ(t.span, r.span);
        EXPECT_EQ(t.eventDelay, r.delay);
        EXPECT_NEAR(t.data[0], 0.0f, 1e-4f);
        EXPECT_NEAR(t.data[t.length - 1], 1.0f, 1e-3f);
        EXPECT_NEAR(t.data[t.centre], 0.5f, 1e-6f);
        // A step: below 0.5 before the centre, above after, with a little ringing; and ours is odd
        // about the centre.
        float lo = 1.0f, hi = 0.0f;
        for (int i = 1; i < t.centre; ++i) {
            ASSERT_LT(t.data[i], 0.5f);
            ASSERT_NEAR(t.data[t.centre - i] + t.data[t.centre + i], 1.0f, 1e-5f);
            lo = std::min(lo, t.data[i]);
            hi = std::max(hi, t.data[t.centre + i]);
        }
        EXPECT_GT(lo, -0.1f);
        EXPECT_LT(hi, 1.1f);
    }
}

TEST(Oscillator, SizesForTheEngine)
{
    Rig rig;
    EXPECT_EQ(rig.osc().blockLength(), 44);
    EXPECT_EQ(rig.osc().historyLength(), 9);
    EXPECT_EQ(rig.osc().acquireOutput(5, 0), nullptr);
    EXPECT_EQ(rig.osc().acquireOutput(9, 0), nullptr);
    const SignalBuffer* sync = rig.osc().acquireOutput(Oscillator::PortSync, 0);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->tag, kSyncStreamTag);
    EXPECT_EQ(sync->intSamples[-9], Oscillator::kNoSyncData);
    EXPECT_EQ(sync->intSamples[43], Oscillator::kNoSyncData);
}

// Pitch of saw, pulse and sine at the three table rates, across the ranges. Below 1500 Hz every
// edge is up to c (0.6 % at the lowest band) lower than 1, which shortens the period by as much.
TEST(Oscillator, PitchAccuracyAcrossRatesAndRanges)
{
    struct Case {
        float f;
        double sharpest;  // cents above f the edge jitter may lift the saw and pulse, plus 1
    };
    // The jitter c shortens a period by up to c: 1200 log2(1 / (1 - c)) cents, worked out for
    // c = 0.6 %, 0.2 % and 0.05 % at the three lowest pitches; from 1500 Hz up no jitter.
    const Case cases[] = {{27.5f, 11.5},  {110.0f, 4.5},    {440.0f, 1.9},    {1760.0f, 1.0},
                          {4186.0f, 1.0}, {12000.0f, 1.0}, {19000.0f, 1.0}};
    auto cents = [](double measured, double f) { return 1200.0 * std::log2(measured / f); };
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const Case& c : cases) {
            const float f = c.f;
            Rig rig(1, rate);
            rig.set(0, 0, f, 0.5f);
            rig.sound(0);
            const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
            const SignalBuffer* sine = rig.osc().acquireOutput(Oscillator::PortSine, 0);
            const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
            std::vector<float> s, q, n;
            const int blocks = static_cast<int>(rate * (f < 100.0f ? 2.0f : 0.5f)) / B;
            for (int b = 0; b < blocks; ++b) {
                rig.block();
                s.insert(s.end(), saw->samples, saw->samples + B);
                n.insert(n.end(), sine->samples, sine->samples + B);
                q.insert(q.end(), square->samples, square->samples + B);
            }
            SCOPED_TRACE(testing::Message() << rate << " Hz, f " << f);
            // The band-limited saw falls through zero mid-ramp; near Nyquist it is all fundamental.
            const double fs = cents(crossingFrequency(s, rate), f);
            EXPECT_GE(fs, -1.001);
            EXPECT_LE(fs, c.sharpest);
            std::vector<float> up(q.size());  // the pulse's falls are its downward crossings
            for (size_t i = 0; i < q.size(); ++i)
                up[i] = q[i];
            const double fq = cents(crossingFrequency(up, rate), f);
            EXPECT_GE(fq, -1.001);
            EXPECT_LE(fq, c.sharpest);
            EXPECT_NEAR(crossingFrequency(n, rate), f, f * 1e-4);
        }
    }
}

TEST(Oscillator, LowRangePitchHasNoJitter)
{
    Rig rig;
    rig.lowRange(0, true);
    rig.set(0, 0, 2.0f, 0.5f, 0, 1);
    rig.sound(0);
    const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
    const std::vector<float> q = rig.run(square, 44100 * 3 / B);
    EXPECT_NEAR(crossingFrequency(q, 44100.0), 2.0, 2.0 * 1e-4);
    EXPECT_EQ(square->blockConstant, 1);
    // Away from its edges the pulse sits at exactly +-0.5.
    int exact = 0;
    for (float x : q)
        exact += (x == 0.5f || x == -0.5f) ? 1 : 0;
    EXPECT_GT(exact, static_cast<int>(q.size()) * 9 / 10);
}

TEST(Oscillator, SawAliasingFarBelowNaive)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const double f0 = 4186.0 * (rate / 44100.0 > 1.5 ? 2.0 : 1.0);  // a high saw, no jitter
        Rig rig(1, rate);
        rig.set(0, 0, static_cast<float>(f0));
        rig.sound(0);
        const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
        const std::vector<float> x = rig.run(saw, (1 << 15) / B + 8);
        std::vector<float> naive(x.size());
        double phase = 0.5;
        for (float& v : naive) {
            phase -= f0 / rate;
            if (phase < -0.5)
                phase += 1.0;
            v = static_cast<float>(phase);
        }
        const double ours = aliasDb(x, f0, rate), reference = aliasDb(naive, f0, rate);
        SCOPED_TRACE(testing::Message() << rate << " Hz: " << ours << " dB against " << reference << " dB");
        EXPECT_LT(ours, reference - 40.0);
        EXPECT_LT(ours, -60.0);
    }
}

TEST(Oscillator, SawAndPulseShapes)
{
    Rig rig;
    rig.set(0, 0, 2000.0f, 0.25f);
    rig.sound(0);
    const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
    const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
    std::vector<float> s, q;
    for (int b = 0; b < 200; ++b) {
        rig.block();
        s.insert(s.end(), saw->samples, saw->samples + B);
        q.insert(q.end(), square->samples, square->samples + B);
    }
    double sMean = 0, qMean = 0;
    float sMax = -9, sMin = 9;
    for (size_t i = 2 * B; i < s.size(); ++i) {
        sMean += s[i];
        qMean += q[i];
        sMax = std::max(sMax, s[i]);
        sMin = std::min(sMin, s[i]);
    }
    const double n = static_cast<double>(s.size() - 2 * B);
    EXPECT_NEAR(sMean / n, 0.0, 0.01);              // no DC step at the wrap
    EXPECT_NEAR(qMean / n, 0.5 * 0.25 - 0.5 * 0.75, 0.01);  // +0.5 for a quarter, -0.5 for the rest
    EXPECT_GT(sMax, 0.45f);
    EXPECT_LT(sMax, 0.6f);
    EXPECT_LT(sMin, -0.45f);
    EXPECT_GT(sMin, -0.6f);
}

double dutyCycle(const std::vector<float>& q)
{
    int high = 0;
    for (size_t i = 4 * B; i < q.size(); ++i)
        high += q[i] > 0.0f ? 1 : 0;
    return static_cast<double>(high) / static_cast<double>(q.size() - 4 * B);
}

TEST(Oscillator, WidthAndPwmClamps)
{
    struct Case { float width, pwm, expected; };
    for (const Case c : {Case{0.99f, 0.0f, 0.95f}, Case{0.3f, 0.9f, 0.95f}, Case{0.3f, -0.5f, 0.0f},
                         Case{0.25f, 0.25f, 0.5f}, Case{0.1f, 0.0f, 0.1f},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " pwm " << c.pwm);
        Rig rig;
        std::vector<float> pwm(53, c.pwm);
        SignalBuffer source;
        source.samples = pwm.data() + 9;
        source.historyLength = 9;
        source.blockLength = B;
        rig.osc().connectInput(Oscillator::PortPwm, &source, 0);
        rig.set(0, 0, 100.0f, c.width);
        rig.sound(0);
        const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
        const std::vector<float> q = rig.run(square, 44100 / B);
        EXPECT_FLOAT_EQ(rig.osc().voiceWidth(0), c.expected);
        EXPECT_NEAR(dutyCycle(q), c.expected, 0.01);
        if (c.expected == 0.0f) {
            // The fall of each period executes at its wrap: the pulse never goes high, and only
            // the jitter (which moves the fall by a fraction of the period) leaves a residue.
            float top = -1.0f;
            int low = 0;
            for (size_t i = 4 * B; i < q.size(); ++i) {
                top = std::max(top, q[i]);
                low += std::fabs(q[i] + 0.5f) < 0.01f ? 1 : 0;
            }
            EXPECT_LT(top, 0.0f);
            EXPECT_GT(low, static_cast<int>(q.size() - 4 * B) * 9 / 10);
        }
    }
}

TEST(Oscillator, WidthGlidesAndAppliesAtTheNextWrap)
{
    Rig rig;
    rig.set(0, 0, 100.0f, 0.1f);
    rig.sound(0);
    const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
    rig.run(square, 100);
    rig.set(0, 0, 100.0f, 0.9f);
    std::vector<float> widths;
    for (int b = 0; b < 100; ++b) {
        rig.block();
        widths.push_back(rig.osc().voiceWidth(0));
    }
    EXPECT_LT(widths[1], 0.2f);  // a 10 ms glide, taken at wraps only (every 10 ms here)
    for (size_t i = 1; i < widths.size(); ++i)
        EXPECT_GE(widths[i], widths[i - 1]);
    EXPECT_FLOAT_EQ(widths.back(), 0.9f);
    EXPECT_NEAR(dutyCycle(rig.run(square, 200)), 0.9, 0.01);
}

// The pulse levels stay put over a long low note, whatever the edge jitter does: the DC of every
// second of a 50 % pulse stays at 0 (a random walk of the levels would move it by about 0.1).
TEST(Oscillator, PulseLevelsDoNotWanderWithJitter)
{
    Rig rig;
    rig.set(0, 0, 20.0f, 0.5f);
    rig.sound(0);
    const SignalBuffer* square = rig.osc().acquireOutput(Oscillator::PortSquare, 0);
    rig.run(square, 10);
    double worst = 0.0;
    for (int second = 0; second < 120; ++second) {
        double sum = 0.0;
        for (int b = 0; b < 1001; ++b) {  // a second, 20 periods within a block
            rig.block();
            for (int i = 0; i < B; ++i)
                sum += square->samples[i];
        }
        worst = std::max(worst, std::fabs(sum / (1001.0 * B)));
    }
    EXPECT_LT(worst, 0.01);
}

struct SyncRig : Rig {
    const SignalBuffer* masterSync = nullptr;
    SyncRig(float slave, float master, int mode) : Rig(2)
    {
        set(0, 0, slave, 0.5f, mode);
        set(1, 0, master, 0.5f);
        sound(0);
        masterSync = osc(1).acquireOutput(Oscillator::PortSync, 0);
        osc(0).connectInput(Oscillator::PortSyncIn, masterSync, 0);
    }
};

// Largest difference between the signal and itself one period later.
float periodicity(const std::vector<float>& x, int period, size_t skip)
{
    float worst = 0.0f;
    for (size_t i = skip; i + static_cast<size_t>(period) < x.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - x[i + static_cast<size_t>(period)]));
    return worst;
}

// Master and slaves above 1500 Hz, where edges carry no jitter, so a locked slave repeats exactly.
TEST(OscillatorSync, HardSyncRestartsTheSlaveAtTheMasterPeriod)
{
    const int period = 40;
    const float master = 44100.0f / period;
    struct Case { float slave; int mode; bool locked; };
    // Mode 2 takes a master wrap only in the last quarter of the slave's period: at 2100 Hz the
    // master wraps at about 0.85 of it, at 1600 Hz at 0.45.
    for (const Case c : {Case{2900.0f, 1, true}, Case{1600.0f, 1, true}, Case{2100.0f, 2, true},
                         Case{1600.0f, 2, false}, Case{2900.0f, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "slave " << c.slave << " mode " << c.mode);
        SyncRig rig(c.slave, master, c.mode);
        const SignalBuffer* saw = rig.osc(0).acquireOutput(Oscillator::PortSaw, 0);
        const SignalBuffer* ticks = rig.osc(0).acquireOutput(Oscillator::PortSync, 0);
        std::vector<float> s;
        std::vector<int32_t> t, m;
        for (int b = 0; b < 400; ++b) {
            rig.block();
            s.insert(s.end(), saw->samples, saw->samples + B);
            t.insert(t.end(), ticks->intSamples, ticks->intSamples + B);
            m.insert(m.end(), rig.masterSync->intSamples, rig.masterSync->intSamples + B);
        }
        if (c.locked) {
            EXPECT_LT(periodicity(s, period, 10 * B), 0.01f);  // sync instants are exact to a tick
            // At every master wrap the slave's ticks restart with the master's, two blocks later
            // (one block reading the master's previous output, one of lookahead).
            int checked = 0;
            for (size_t i = 10 * B; i + 2 * B < m.size(); ++i) {
                if (m[i] < m[i - 1]) {
                    ++checked;
                    ASSERT_NEAR(t[i + 2 * B], m[i], 1.0) << "at " << i;
                }
            }
            EXPECT_GT(checked, 300);
        } else {
            EXPECT_GT(periodicity(s, period, 10 * B), 0.3f);
        }
        if (c.mode == 0) {
            EXPECT_NEAR(crossingFrequency(s, 44100.0), c.slave, 1.0);
        }
    }
}

TEST(OscillatorSync, FreeWithoutSourceAndRejectsOtherStreams)
{
    Rig rig(2);
    rig.set(0, 0, 530.0f, 0.5f, 1);
    rig.set(1, 0, 220.5f);
    rig.sound(0);
    const SignalBuffer* masterSaw = rig.osc(1).acquireOutput(Oscillator::PortSaw, 0);
    rig.osc(0).connectInput(Oscillator::PortSyncIn, masterSaw, 0);  // not a sync stream: ignored
    const SignalBuffer* saw = rig.osc(0).acquireOutput(Oscillator::PortSaw, 0);
    const std::vector<float> s = rig.run(saw, 400);
    EXPECT_NEAR(crossingFrequency(s, 44100.0), 530.0, 2.0);
    EXPECT_GT(periodicity(s, 200, 10 * B), 0.3f);
}

// A master faster than the event delay wraps again before a pending sync executes: syncs still
// execute one after another, and the slave never runs away.
TEST(OscillatorSync, FastMasterKeepsTheSlaveBounded)
{
    SyncRig rig(300.0f, 15000.0f, 1);
    const SignalBuffer* saw = rig.osc(0).acquireOutput(Oscillator::PortSaw, 0);
    const std::vector<float> s = rig.run(saw, 2000);
    for (float x : s) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LT(std::fabs(x), 0.7f);
    }
}

// Every restart takes the next value x of the start-phase map (x := 4 r x (1 - x), r = 0.999,
// from 0.1 x the oscillator number) and starts at phase 0.5 - x: voices in order as they start,
// and every new note of a voice.
TEST(Oscillator, StartPhaseSequence)
{
    const float f = 0.02f;  // slow: two blocks move the phase by a known amount only
    const double L = std::trunc(static_cast<double>(1.0f / f) * 44100.0 * 512.0 + 0.5);
    const double moved = 2 * B * 512.0 / L;
    auto phases = [&](int number) {
        Rig rig(1, 44100.0f, 4, number);
        std::vector<double> out;
        const SignalBuffer* ticks = rig.osc().acquireOutput(Oscillator::PortSync, 2);
        for (int v = 0; v < 4; ++v) {
            rig.set(0, v, f);
            rig.osc().acquireOutput(Oscillator::PortSaw, v);
            rig.sound(v);
        }
        rig.block();
        for (int v = 0; v < 4; ++v)
            out.push_back(rig.osc().voicePhase(v) + moved);
        for (int note = 0; note < 4; ++note) {
            rig.sound(2, false);
            rig.block();
            EXPECT_FALSE(rig.osc().voiceLive(2));
            EXPECT_EQ(ticks->intSamples[0], Oscillator::kNoSyncData);
            rig.sound(2, true);
            rig.block();
            out.push_back(rig.osc().voicePhase(2) + moved);
            // The note's first sample already counts its ticks from the start phase.
            EXPECT_NEAR(ticks->intSamples[0], std::trunc((0.5 - out.back()) * L + 0.5) + 512, 1.0);
        }
        return out;
    };
    // 0.5 - x for the first eight values of the map from 0.1, 0.2 and 0.3, worked out beforehand
    // (r = 0.999 as a float, in double precision).
    const double expected[3][8] = {
        {0.140359995365143, -0.420275102377621, 0.206818118288986, -0.328076169397647, -0.068894651516798,
         -0.480033106491714, 0.421805405171296, 0.211967516415543},
        {-0.139360008239746, -0.421392849135700, 0.210577441747669, -0.321805946134937, -0.085177975938139,
         -0.470007883311634, 0.383746010360609, 0.089454952577974},
        {-0.339160010814667, -0.039342073259289, -0.492815009076450, 0.471495065784046, 0.389341156420459,
         0.106739793118813, -0.453472052081415, 0.322725058183012},
    };
    for (int number = 1; number <= 3; ++number) {
        const std::vector<double> a = phases(number);
        EXPECT_EQ(a, phases(number));
        ASSERT_EQ(a.size(), 8u);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i], expected[number - 1][i], 1e-12) << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(a[i], a[j]);
        }
    }
    EXPECT_NE(phases(1), phases(2));
}

// Tick positions are 64-bit: a period of 1.8e10 ticks (0.0107 Hz at 96 kHz) keeps its pitch, and
// the sync stream saturates instead of wrapping.
TEST(Oscillator, LowestFrequencyAtHighRatesDoesNotOverflow)
{
    for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
        Rig rig(1, rate);
        rig.set(0, 0, 0.001f);  // held at 0.0107 Hz
        rig.sound(0);
        const SignalBuffer* ticks = rig.osc().acquireOutput(Oscillator::PortSync, 0);
        rig.block();
        const double start = rig.osc().voicePhase(0);
        const std::vector<int32_t> t = rig.runSync(ticks, 100);
        EXPECT_FLOAT_EQ(rig.osc().voiceFrequency(0), Oscillator::kMinFrequency);
        const double expected = 100.0 * B * Oscillator::kMinFrequency / rate;
        EXPECT_NEAR(start - rig.osc().voicePhase(0), expected, expected * 1e-3);
        const int32_t os = rig.osc().stepTable().ticksPerSample;
        for (size_t i = 1; i < t.size(); ++i)
            ASSERT_TRUE(t[i] - t[i - 1] == os || t[i] == std::numeric_limits<int32_t>::max()) << i;
    }
}

// At 20 kHz a period is shorter than the event delay: edges execute one after another through
// successive rewinds. Every rate, with sync and with FM driving past the top, stays finite.
TEST(Oscillator, TwentyKilohertzStaysBoundedAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        Rig rig(2, rate);
        rig.set(0, 0, 20000.0f, 0.3f, 1);
        rig.set(1, 0, 19000.0f);
        rig.sound(0);
        const SignalBuffer* ms = rig.osc(1).acquireOutput(Oscillator::PortSync, 0);
        const SignalBuffer* msaw = rig.osc(1).acquireOutput(Oscillator::PortSaw, 0);
        rig.osc(0).connectInput(Oscillator::PortSyncIn, ms, 0);
        rig.osc(0).connectInput(Oscillator::PortFm1, msaw, 0);
        const SignalBuffer* outs[4];
        for (int port = 1; port <= 4; ++port)
            outs[port - 1] = rig.osc(0).acquireOutput(port, 0);
        for (int b = 0; b < static_cast<int>(rate) / B; ++b) {
            rig.block();
            for (const SignalBuffer* o : outs)
                for (int i = 0; i < B; ++i)
                    ASSERT_TRUE(std::isfinite(o->samples[i]) && std::fabs(o->samples[i]) < 8.0f);
        }
        EXPECT_LE(rig.osc(0).voiceFrequency(0), std::min(20000.0f, rate * 0.5f));
    }
}

TEST(Oscillator, DegenerateSampleRatesFallBack)
{
    for (float rate : {0.0f, 1.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Rig rig(1, rate);
        rig.set(0, 0, 5000.0f);
        rig.sound(0);
        const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
        const std::vector<float> s = rig.run(saw, 200);
        EXPECT_NEAR(crossingFrequency(s, 44100.0), 5000.0, 5.0);
    }
    Rig rig(1, 2000.0f);  // a low but usable rate caps the pitch at its Nyquist frequency
    rig.set(0, 0, 5000.0f);
    rig.sound(0);
    const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
    for (float x : rig.run(saw, 100))
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_FLOAT_EQ(rig.osc().voiceFrequency(0), 1000.0f);
}

SignalBuffer constantSource(std::vector<float>& storage, float value, bool blockConstant)
{
    storage.assign(53, value);
    SignalBuffer b;
    b.samples = storage.data() + 9;
    b.historyLength = 9;
    b.blockLength = B;
    b.blockConstant = blockConstant ? 1 : 0;
    return b;
}

TEST(OscillatorFm, ExponentialAmountsAndClamps)
{
    struct Case { float input, value; bool blockConstant; float amount; float expected; };
    for (const Case c : {Case{440, 0.25f, true, 1.0f, 880.0f}, Case{440, 0.25f, false, 1.0f, 880.0f},
                         Case{440, 0.5f, true, 0.5f, 880.0f}, Case{440, 1.0f, true, 1.0f, 7040.0f},
                         Case{440, 0.0f, true, 1.0f, 440.0f}, Case{440, -5.0f, true, 1.0f, 440.0f / 4096.0f},
                         Case{20, -3.0f, true, 1.0f, Oscillator::kMinFrequency}, Case{440, 5.0f, false, 1.0f, 20000.0f},
                         Case{440, std::numeric_limits<float>::quiet_NaN(), false, 1.0f, 440.0f / 4096.0f}}) {
        SCOPED_TRACE(testing::Message() << c.value << " x " << c.amount << (c.blockConstant ? " block" : " audio"));
        Rig rig;
        std::vector<float> store;
        SignalBuffer src = constantSource(store, c.value, c.blockConstant);
        rig.p.fmAmount[0] = 0.0f;
        rig.p.fmAmount[1] = 0.0f;
        rig.p.fmAmount[2] = c.amount;
        rig.p.fmAmount[3] = 0.0f;
        rig.osc().setParams(rig.p, Oscillator::CodeFmAmounts);
        rig.osc().connectInput(Oscillator::PortFm3, &src, 0);
        rig.osc().connectInput(Oscillator::PortFm1, &src, 0);  // amount 0: not active
        rig.set(0, 0, c.input);
        rig.sound(0);
        const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
        rig.run(saw, 4);
        EXPECT_NEAR(rig.osc().voiceFrequency(0), c.expected, c.expected * 2e-3);
    }
}

// FM from another oscillator's audio output changes the pitch every sample; the rewinds read the
// FM history. Acquiring while such FM runs restarts the voice from its own modulation.
TEST(OscillatorFm, AudioRateFmAndAcquireDuringIt)
{
    Rig rig(2);
    rig.set(0, 0, 1000.0f, 0.4f);
    rig.set(1, 0, 310.0f);
    rig.sound(0);
    const SignalBuffer* mod = rig.osc(1).acquireOutput(Oscillator::PortSine, 0);
    rig.osc(0).connectInput(Oscillator::PortFm2, mod, 0);
    const SignalBuffer* saw = rig.osc(0).acquireOutput(Oscillator::PortSaw, 0);
    std::vector<float> s = rig.run(saw, 50);
    const SignalBuffer* tri = rig.osc(0).acquireOutput(Oscillator::PortTriangle, 0);
    const SignalBuffer* sine = rig.osc(0).acquireOutput(Oscillator::PortSine, 0);
    float lo = 1.0f, hi = -1.0f;
    for (int b = 0; b < 400; ++b) {
        rig.block();
        for (int i = 0; i < B; ++i) {
            ASSERT_TRUE(std::isfinite(tri->samples[i]) && std::isfinite(sine->samples[i]));
            ASSERT_LT(std::fabs(saw->samples[i]), 1.0f);
            lo = std::min(lo, rig.osc(0).voiceFrequency(0));
            hi = std::max(hi, rig.osc(0).voiceFrequency(0));
        }
    }
    // The pitch swings between 1000 / 16 and 1000 x 16 over the modulator's cycle.
    EXPECT_LT(lo, 1000.0f / 8.0f);
    EXPECT_GT(hi, 1000.0f * 8.0f);
}

TEST(Oscillator, TriangleFollowsTheSquareAndFadesInAtARangeSwitch)
{
    Rig rig;
    rig.set(0, 0, 220.0f, 0.5f);
    rig.sound(0);
    const SignalBuffer* tri = rig.osc().acquireOutput(Oscillator::PortTriangle, 0);
    std::vector<float> t = rig.run(tri, 400);
    EXPECT_NEAR(crossingFrequency(t, 44100.0, 100 * B), 220.0, 1.0);
    float peak = 0.0f;
    double mean = 0.0;
    for (size_t i = 100 * B; i < t.size(); ++i) {
        peak = std::max(peak, std::fabs(t[i]));
        mean += t[i];
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 1.2f);
    EXPECT_NEAR(mean / static_cast<double>(t.size() - 100 * B), 0.0, 0.02);

    // Into the low range: the direct triangle, fading in from silence over a few milliseconds.
    rig.lowRange(0, true);
    rig.set(0, 0, 2.0f, 0.5f, 0, 1);
    t = rig.run(tri, 44100 / B);
    EXPECT_EQ(tri->blockConstant, 1);
    EXPECT_LT(std::fabs(t[0]), 0.1f);
    float lowPeak = 0.0f;
    for (float x : t)
        lowPeak = std::max(lowPeak, std::fabs(x));
    EXPECT_NEAR(lowPeak, 0.5f, 0.01f);
    // Linear ramps: equal steps within a half period, away from the turns.
    const float step = t[20000] - t[19999];
    EXPECT_NEAR(t[20100] - t[20099], step, 1e-5f);
    EXPECT_NEAR(std::fabs(step), 1.0 / (0.5 * 44100.0 / 2.0), 1e-6);

    rig.lowRange(0, false);
    rig.set(0, 0, 220.0f, 0.5f, 0, 0);
    t = rig.run(tri, 2);
    EXPECT_EQ(tri->blockConstant, 0);
    EXPECT_LT(std::fabs(t[0]), 0.1f);
}

// Largest drop from one sample to the next in x[from .. to).
float largestFall(const std::vector<float>& x, size_t from, size_t to)
{
    float fall = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i)
        fall = std::max(fall, x[i - 1] - x[i]);
    return fall;
}

// Worst deviation of x[from .. to) from a sine of w radians per sample, whatever its phase:
// x[i + 1] + x[i - 1] = 2 cos(w) x[i].
double sineResidue(const std::vector<float>& x, size_t from, size_t to, double w)
{
    double worst = 0.0;
    for (size_t i = from + 1; i + 1 < to; ++i)
        worst = std::max(worst, std::fabs(x[i + 1] + x[i - 1] - 2.0 * std::cos(w) * x[i]));
    return worst;
}

// A sounding voice keeps its phase and its running outputs when another of its outputs gains a
// listener: the saw goes on sample for sample as if nothing happened. The new output is silent
// for the block rendered ahead without it, then carries the voice from where it stands.
TEST(Oscillator, NewListenerLeavesASoundingVoiceRunning)
{
    constexpr int kBefore = 30, kAfter = 30;
    const float f = 100.0f;
    for (const int port : {Oscillator::PortSine, Oscillator::PortSquare, Oscillator::PortTriangle, Oscillator::PortSync}) {
        SCOPED_TRACE(port);
        Rig rig, reference;
        for (Rig* r : {&rig, &reference}) {
            r->set(0, 0, f, 0.3f);
            r->sound(0);
        }
        const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
        std::vector<float> s = rig.run(saw, kBefore);
        const std::vector<float> expected =
            reference.run(reference.osc().acquireOutput(Oscillator::PortSaw, 0), kBefore + kAfter);

        const SignalBuffer* added = rig.osc().acquireOutput(port, 0);
        std::vector<float> joined;
        std::vector<int32_t> ticks;
        for (int b = 0; b < kAfter; ++b) {
            rig.block();
            s.insert(s.end(), saw->samples, saw->samples + B);
            if (port == Oscillator::PortSync)
                ticks.insert(ticks.end(), added->intSamples, added->intSamples + B);
            else
                joined.insert(joined.end(), added->samples, added->samples + B);
        }

        ASSERT_EQ(s.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < s.size(); ++i)
            differing += std::fabs(s[i] - expected[i]) > 1e-6f ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        const size_t at = kBefore * B;
        EXPECT_LE(largestFall(s, at - B, at + 3 * B), largestFall(expected, 2 * B, expected.size()) + 1e-6f);

        if (port == Oscillator::PortSync) {
            for (int i = 0; i < B; ++i)
                ASSERT_EQ(ticks[static_cast<size_t>(i)], Oscillator::kNoSyncData) << i;
            // One tick count per sample, recounted only at the edges.
            int wraps = 0, regular = 0;
            for (size_t i = B + 1; i < ticks.size(); ++i) {
                const int32_t d = ticks[i] - ticks[i - 1];
                wraps += d < 0 ? 1 : 0;
                regular += d == 512 ? 1 : 0;
            }
            EXPECT_GE(wraps, 2);
            EXPECT_GT(regular, static_cast<int>(ticks.size()) - B - 4 * wraps - 4);
            continue;
        }
        for (int i = 0; i < B; ++i)
            ASSERT_EQ(joined[static_cast<size_t>(i)], 0.0f) << i;
        float peak = 0.0f;
        for (size_t i = B; i < joined.size(); ++i) {
            ASSERT_TRUE(std::isfinite(joined[i]));
            peak = std::max(peak, std::fabs(joined[i]));
        }
        EXPECT_GT(peak, port == Oscillator::PortTriangle ? 0.05f : 0.45f);
        EXPECT_LT(peak, port == Oscillator::PortSine ? 1.001f : 0.7f);
        if (port == Oscillator::PortSine) {
            EXPECT_LT(sineResidue(joined, B, joined.size(), 2.0 * std::numbers::pi * f / 44100.0), 2e-3);
        }
    }
}

// A saw that joins a voice whose pulse was listened to carries the tails of the band-limited
// steps from before it joined: from its first audible sample it is the saw of a voice that had
// it listened to all along, sample for sample.
TEST(Oscillator, SawJoiningAPulseVoiceEqualsOneListenedToThroughout)
{
    for (const float f : {97.0f, 441.0f, 2999.0f, 9000.0f}) {
        for (const int joinAt : {3, 8}) {
            SCOPED_TRACE(testing::Message() << f << " Hz, joining after block " << joinAt);
            Rig rig, reference;
            for (Rig* r : {&rig, &reference}) {
                r->set(0, 0, f, 0.3f);
                r->sound(0);
                r->osc().acquireOutput(Oscillator::PortSquare, 0);
            }
            const SignalBuffer* expected = reference.osc().acquireOutput(Oscillator::PortSaw, 0);
            for (int b = 0; b < joinAt; ++b) {
                rig.block();
                reference.block();
            }
            const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
            rig.block();  // rendered ahead without it: silent
            reference.block();
            for (int i = 0; i < B; ++i)
                ASSERT_EQ(saw->samples[i], 0.0f) << i;
            for (int b = 0; b < 20; ++b) {
                rig.block();
                reference.block();
                for (int i = 0; i < B; ++i)
                    ASSERT_EQ(saw->samples[i], expected->samples[i]) << b << " " << i;
            }
        }
    }
}

// While only the sine was listened to the ramp stood still; a saw and a sync stream that join
// later carry on from it and agree with each other from their first sample.
TEST(Oscillator, RampJoiningASineOnlyVoiceAgreesWithItsTicks)
{
    const float f = 100.0f;
    Rig rig;
    rig.set(0, 0, f, 0.5f);
    rig.sound(0);
    rig.run(rig.osc().acquireOutput(Oscillator::PortSine, 0), 20);
    const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
    const SignalBuffer* sync = rig.osc().acquireOutput(Oscillator::PortSync, 0);
    rig.block();  // rendered ahead without them
    const double L = std::trunc(static_cast<double>(1.0f / f) * 44100.0 * 512.0 + 0.5);
    int checked = 0;
    for (int b = 0; b < 30; ++b) {
        rig.block();
        for (int i = 0; i < B; ++i) {
            const double t = sync->intSamples[i];
            if (t < 20 * 512 || t > L - 20 * 512)
                continue;  // the band-limited wrap rings around here
            ASSERT_NEAR(saw->samples[i], 0.5 - t / L, 0.01) << b << " " << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// A voice that starts sounding right after a new listener arrived starts at once; an output that
// was not listened to for a while delivers fresh content, not what its ring held before.
TEST(Oscillator, NewListenerStartsFreshAtTheReadPosition)
{
    Rig rig(1, 44100.0f, 2);
    rig.set(0, 0, 3000.0f);
    rig.set(0, 1, 440.0f);
    rig.sound(1);
    const SignalBuffer* other = rig.osc().acquireOutput(Oscillator::PortSine, 1);  // keeps the module active
    const SignalBuffer* sine0 = rig.osc().acquireOutput(Oscillator::PortSine, 0);
    rig.sound(0);
    rig.run(sine0, 37);
    rig.sound(0, false);
    rig.run(other, 50);  // voice 0 idle and cleared; the read position moves on

    // Voice 0 gets a new listener while idle and sounds in the very next block.
    const SignalBuffer* saw0 = rig.osc().acquireOutput(Oscillator::PortSaw, 0);
    rig.sound(0);
    rig.block();
    float energy = 0.0f;
    for (int i = 0; i < B; ++i)
        energy += std::fabs(saw0->samples[i]);
    EXPECT_GT(energy, 5.0f);

    // The sine of voice 0 was last listened at 3000 Hz: give the voice another pitch, drop the
    // sine listener for a while, then listen again. After its silent block it is the new pitch
    // throughout, with nothing of the old one.
    rig.osc().releaseOutput(Oscillator::PortSine, 0);
    rig.set(0, 0, 500.0f);
    rig.run(saw0, 20);
    rig.osc().acquireOutput(Oscillator::PortSine, 0);
    rig.block();
    for (int i = -9; i < B; ++i)
        ASSERT_EQ(sine0->samples[i], 0.0f) << "history and block from before it joined: " << i;
    const std::vector<float> sine = rig.run(sine0, 5);
    EXPECT_LT(sineResidue(sine, 0, sine.size(), 2.0 * std::numbers::pi * 500.0 / 44100.0), 2e-3);
    float peak = 0.0f;
    for (float x : sine)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.99f);
}

TEST(Oscillator, ThirtyTwoVoicesRenderAlike)
{
    Rig rig(1, 44100.0f, 32);
    std::array<const SignalBuffer*, 32> saws{};
    for (int v = 0; v < 32; ++v) {
        rig.set(0, v, 440.0f);
        if (v != 7)
            rig.sound(v);
        saws[static_cast<size_t>(v)] = rig.osc().acquireOutput(Oscillator::PortSaw, v);
    }
    std::array<std::vector<float>, 32> out;
    for (int b = 0; b < 200; ++b) {
        rig.block();
        for (int v = 0; v < 32; ++v)
            out[static_cast<size_t>(v)].insert(out[static_cast<size_t>(v)].end(), saws[static_cast<size_t>(v)]->samples,
                                               saws[static_cast<size_t>(v)]->samples + B);
    }
    for (int v = 0; v < 32; ++v) {
        if (v == 7) {
            for (float x : out[7])
                ASSERT_EQ(x, 0.0f);
            continue;
        }
        EXPECT_NEAR(crossingFrequency(out[static_cast<size_t>(v)], 44100.0), 440.0, 0.5) << v;
    }
}

TEST(Oscillator, VoiceCountAndReleaseClearTheStreams)
{
    Rig rig(1, 44100.0f, 4);
    rig.set(0, 3, 440.0f);
    rig.sound(3);
    const SignalBuffer* saw = rig.osc().acquireOutput(Oscillator::PortSaw, 3);
    const SignalBuffer* sync = rig.osc().acquireOutput(Oscillator::PortSync, 3);
    rig.run(saw, 5);
    EXPECT_NE(sync->intSamples[0], Oscillator::kNoSyncData);
    rig.p.voiceCount = 2;
    rig.osc().setParams(rig.p, Oscillator::CodeVoiceCount);
    for (int i = -9; i < B; ++i) {
        EXPECT_EQ(saw->samples[i], 0.0f);
        EXPECT_EQ(sync->intSamples[i], Oscillator::kNoSyncData);
    }
    EXPECT_FALSE(rig.osc().voiceLive(3));
    rig.osc().releaseOutput(Oscillator::PortSync, 3);
    EXPECT_EQ(sync->intSamples[-9], Oscillator::kNoSyncData);
    EXPECT_TRUE(rig.osc().isActive());
    rig.osc().releaseOutput(Oscillator::PortSaw, 3);
    EXPECT_FALSE(rig.osc().isActive());
}

TEST(Oscillator, InitFailureFreesEverything)
{
    OscillatorParams p;
    p.voiceCount = 32;
    for (long n = 1;; ++n) {
        testing_hooks::failAllocationAt(n);
        Oscillator osc;
        const int result = osc.init(p, 2, 44100, 1);
        testing_hooks::failAllocationAt(0);
        if (result == 0) {
            EXPECT_GT(n, 3);
            break;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(osc.acquireOutput(Oscillator::PortSaw, 0), nullptr);
    }
}

// An engine with one voice, `heard` patched into the left mixer input.
std::unique_ptr<SynthEngine> oneVoiceEngine(float rate, int32_t heard)
{
    auto engine = std::make_unique<SynthEngine>();
    EngineMessage m;
    m.channelCount = 2;
    EXPECT_EQ(engine->init(m), 0);
    m.sampleRate = rate;
    engine->sendMessage(m, MsgSampleRate);
    engine->setPolyphony(1);
    engine->patchBay().connect(heard, IN_LEFT_MIXER);
    return engine;
}

// The left output over `blocks` blocks; before(b) runs ahead of block b.
template <class F>
std::vector<float> renderLeft(SynthEngine& engine, int blocks, F before)
{
    std::vector<float> left, right(B), block(B);
    for (int b = 0; b < blocks; ++b) {
        before(b);
        int count = B, more = 0;
        engine.render(block.data(), right.data(), count, more);
        left.insert(left.end(), block.begin(), block.begin() + count);
    }
    return left;
}

// Through the engine: oscillator 1's saw patched into the left mixer input, one voice.
TEST(OscillatorEngine, SawThroughTheMixerHasTheEnginePitch)
{
    auto engine = oneVoiceEngine(48000.0f, OUTPUT_SAW_OSC1);
    const std::vector<float> left = renderLeft(*engine, 1200, [](int) {});
    const double expected = engine->oscillatorFrequency(0) * engine->voiceDetune(0) * engine->masterTune();
    EXPECT_NEAR(crossingFrequency(left, 48000.0, 4800), expected, expected * 0.003);
}

// Through the patch bay, which listens to all 32 voice slots at once: patching another output of
// a sounding oscillator, or switching on hard sync (which patches oscillator 2's sync stream),
// leaves what is heard untouched.
TEST(OscillatorEngine, NewCableFromASoundingOscillatorDoesNotClick)
{
    struct Case { int32_t heard, from, to; };
    for (const Case c : {Case{OUTPUT_SAW_OSC1, OUTPUT_SINE_OSC1, IN_FM1_OSC3},
                         Case{OUTPUT_SAW_OSC2, OUTPUT_SYNC_OSC2, IN_SYNC_OSC1}}) {
        SCOPED_TRACE(c.from);
        auto play = [&](bool patch) {
            auto engine = oneVoiceEngine(44100.0f, c.heard);
            return renderLeft(*engine, 200, [&](int b) {
                if (patch && b == 100)
                    engine->patchBay().connect(c.from, c.to);
            });
        };
        const std::vector<float> reference = play(false);
        const std::vector<float> patched = play(true);
        ASSERT_EQ(patched.size(), reference.size());
        EXPECT_LE(largestFall(patched, 99 * B, 103 * B), largestFall(reference, 4 * B, reference.size()) + 1e-6f);
        size_t differing = 0;
        for (size_t i = 0; i < patched.size(); ++i)
            differing += std::fabs(patched[i] - reference[i]) > 1e-6f ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
} // namespace morvox
