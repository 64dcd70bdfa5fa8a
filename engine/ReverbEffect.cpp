#include "ReverbEffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "EffectMath.h"
#include "VoiceLanes.h"

namespace morvox {

namespace {

constexpr int32_t kChainMask = ReverbEffect::kChainLength - 1;
constexpr int32_t kInputMask = ReverbEffect::kInputLength - 1;
constexpr int32_t kQuietRun = 1000;
// Far below hearing (-400 dB), and above the limit cycles the input filter's rounding leaves.
constexpr float kQuietLevel = 1e-20f;

// Program 6, all times in milliseconds.
struct SectionMs {
    float first, second, gain;
};
struct TapMs {
    float ms, gain;
};
struct ChainProgram {
    SectionMs sections[ReverbEffect::kSections];
    float loopTap;
    TapMs taps[2];
};

constexpr TapMs kInputTaps[3] = {{2.8f, 0.1f}, {5.8f, 0.15f}, {9.3f, 0.2f}};
constexpr float kPreDelayMs = 10.1f;
constexpr ChainProgram kChains[2] = {
    {{{0.6f, 18.3f, 0.1f}, {0.7f, 4.1f, 0.2f}, {4.9f, 7.8f, 0.1f}, {8.9f, 16.8f, 0.1f},
      {18.1f, 80.1f, 0.5f}, {19.7f, 31.5f, 0.1f}, {41.8f, 59.5f, 0.1f}, {61.8f, 79.5f, 0.2f}},
     125.7f,
     {{20.1f, 0.7f}, {79.3f, 0.2f}}},
    {{{0.7f, 18.1f, 0.1f}, {0.8f, 4.3f, 0.2f}, {4.9f, 7.5f, 0.1f}, {7.9f, 16.5f, 0.1f},
      {17.1f, 81.1f, 0.5f}, {18.7f, 30.7f, 0.1f}, {42.3f, 58.9f, 0.1f}, {59.3f, 80.9f, 0.2f}},
     126.7f,
     {{21.3f, 0.7f}, {80.1f, 0.2f}}},
};

// y = (1 - a)^2 g x + 2 a y1 - a^2 y2, a = 0.025, loop gain g = 0.7.
constexpr float kDampingC0 = 0.66543746f;
constexpr float kDampingC1 = 0.05f;
constexpr float kDampingC2 = 0.000625f;

// Samples for a tap of ms, first limited to the length of the tap's buffer.
int32_t tapSamples(float ms, float bufferMs, float samplesPerMs, int32_t mask)
{
    const int32_t n = static_cast<int32_t>(std::fmin(ms, bufferMs) * samplesPerMs + 0.5f);
    return std::clamp(n, int32_t{0}, mask);
}

float denormalGuard(float x)
{
    return (x + 1e-25f) - 1e-25f;
}

} // namespace

int ReverbEffect::initModule(ModuleParams& /*params*/)
{
    for (Chain& c : chains_) {
        c = Chain{};
        c.buffer = engineAlloc<float>(kChainLength);
        if (!c.buffer)
            return 1;
    }
    inputBuffer_ = engineAlloc<float>(kInputLength);
    if (!inputBuffer_)
        return 1;
    mode_ = 0;
    configured_ = false;
    inputTaps_ = {};
    inputTapCount_ = 0;
    preDelay_ = 0;
    filter_ = Biquad{};
    damping_ = Damping{};
    w_ = wc_ = 0;
    clearState();
    dirty_ = false;
    setRateFields();
    setSize();
    return 0;
}

void ReverbEffect::freeModule()
{
    for (Chain& c : chains_)
        engineRelease(c.buffer);
    engineRelease(inputBuffer_);
    configured_ = false;
}

void ReverbEffect::setRateFields()
{
    samplesPerMs_ = rate_ * 0.001f;
    chainLengthMs_ = static_cast<float>(kChainLength) / samplesPerMs_;
    inputLengthMs_ = static_cast<float>(kInputLength) / samplesPerMs_;
}

void ReverbEffect::onSampleRate()
{
    setRateFields();
    // The taps and the input filter are fixed in milliseconds and hertz: follow the new rate.
    if (configured_)
        loadProgram();
}

void ReverbEffect::applyParams(ModuleParams& params, int code)
{
    if (code != CodeParameters)
        return;
    mode_ = static_cast<ReverbParams&>(params).mode;
    setSize();
}

void ReverbEffect::setSize()
{
    if (mode_ == kProgram)
        loadProgram();
}

void ReverbEffect::loadProgram()
{
    const float spms = samplesPerMs_;
    for (int k = 0; k < 3; ++k)
        inputTaps_[static_cast<size_t>(k)] = {tapSamples(kInputTaps[k].ms, inputLengthMs_, spms, kInputMask),
                                              kInputTaps[k].gain};
    inputTapCount_ = 3;
    preDelay_ = tapSamples(kPreDelayMs, inputLengthMs_, spms, kInputMask);

    for (size_t c = 0; c < 2; ++c) {
        Chain& chain = chains_[c];
        const ChainProgram& p = kChains[c];
        for (int k = 0; k < kSections; ++k)
            chain.sections[static_cast<size_t>(k)] = {tapSamples(p.sections[k].first, chainLengthMs_, spms, kChainMask),
                                                      tapSamples(p.sections[k].second, chainLengthMs_, spms, kChainMask),
                                                      p.sections[k].gain};
        chain.sectionCount = kSections;
        chain.loopTap = tapSamples(p.loopTap, chainLengthMs_, spms, kChainMask);
        for (size_t k = 0; k < 2; ++k)
            chain.taps[k] = {tapSamples(p.taps[k].ms, chainLengthMs_, spms, kChainMask), p.taps[k].gain};
        chain.tapCount = 2;
        // A full loop plus the farthest output tap: no sample stays in the chain longer unheard.
        chain.quietRun = std::max(kQuietRun, chain.loopTap + chain.taps[1].delay);
    }
    windowed_ = windowsFit();
    damping_ = {kDampingC0, kDampingC1, kDampingC2};
    inputQuietRun_ = std::max(kQuietRun, preDelay_ + inputTaps_[2].delay);

    // Bilinear transform of (s^2 + w0^2) / (A (s^2 + 0.1 w0 s + w1^2)).
    const double w0 = 7037.1675;  // 2 pi 1120 Hz
    const double w1 = 3518.5837;  // 2 pi 560 Hz
    const double A = std::pow(10.0, 0.75);
    const double h = 0.5 / static_cast<double>(rate_);
    const double P = (w0 * h) * (w0 * h);
    const double Q = A * (w1 * h) * (w1 * h);
    const double R = 0.1 * A * w0 * h;
    const double a0 = A + R + Q;
    filter_.b0 = filter_.b2 = static_cast<float>((1.0 + P) / a0);
    filter_.b1 = static_cast<float>(2.0 * (P - 1.0) / a0);
    filter_.a1 = static_cast<float>(2.0 * (Q - A) / a0);
    filter_.a2 = static_cast<float>((A - R + Q) / a0);
    configured_ = true;
}

namespace {

// Whether every written position lies at least a window from every other position its stage
// touches (positions in samples back from the write position, on a circle of length n).
bool windowApart(const int32_t* written, int writes, const int32_t* read, int reads, int32_t n)
{
    auto apart = [n](int32_t p, int32_t q) {
        const int32_t d = std::abs(p - q) % n;
        return std::min(d, n - d) >= ReverbEffect::kWindow;
    };
    for (int j = 0; j < writes; ++j) {
        for (int k = j + 1; k < writes; ++k)
            if (!apart(written[j], written[k]))
                return false;
        for (int k = 0; k < reads; ++k)
            if (!apart(written[j], read[k]))
                return false;
    }
    return true;
}

} // namespace

bool ReverbEffect::windowsFit() const
{
    const int32_t inputReads[4] = {inputTaps_[0].delay, inputTaps_[1].delay, inputTaps_[2].delay, preDelay_};
    const int32_t inputWrites[1] = {0};
    if (inputTapCount_ != static_cast<int32_t>(inputTaps_.size()) || !windowApart(inputWrites, 1, inputReads, 4, kInputLength))
        return false;
    for (const Chain& c : chains_) {
        // The windows run every section and tap the stages have room for.
        if (c.sectionCount != kSections || c.tapCount != static_cast<int32_t>(c.taps.size()))
            return false;
        int32_t writes[1 + 2 * kSections] = {0};
        int n = 1;
        for (int32_t k = 0; k < c.sectionCount; ++k) {
            writes[n++] = c.sections[static_cast<size_t>(k)].first;
            writes[n++] = c.sections[static_cast<size_t>(k)].second;
        }
        int32_t reads[3] = {c.loopTap};
        int r = 1;
        for (int32_t k = 0; k < c.tapCount; ++k)
            reads[r++] = c.taps[static_cast<size_t>(k)].delay;
        if (!windowApart(writes, n, reads, r, kChainLength))
            return false;
    }
    return true;
}

// The per-sample steps are forced inline into both loops: called, their states go through memory
// and the reverb takes twice as long.
[[gnu::always_inline]] inline bool ReverbEffect::quietCheck(QuietRun& q, float in, float& out, int32_t run)
{
    if (out < 1e-37f && out > -1e-37f)
        out = 0.0f;
    if (out != 0.0f || in != 0.0f)
        q.live = true;
    // Counted in a row, and restarted by anything entering the stage as well as leaving it: a
    // stage still holding a sound on its way to the output is never taken for silent.
    if (std::fabs(out) >= kQuietLevel || std::fabs(in) >= kQuietLevel) {
        q.count = 0;
        return false;
    }
    if (!q.live || ++q.count <= run)
        return false;
    q.count = 0;
    q.live = false;
    return true;
}

void ReverbEffect::eraseInputStage()
{
    std::memset(inputBuffer_, 0, sizeof(float) * kInputLength);
    inputState_ = FilterState{};
}

void ReverbEffect::eraseChain(Chain& chain)
{
    std::memset(chain.buffer, 0, sizeof(float) * kChainLength);
    chain.y1 = chain.y2 = 0.0f;
}

float ReverbEffect::runChain(Chain& chain)
{
    float* buf = chain.buffer;
    const int32_t w = w_;
    for (int32_t k = 0; k < chain.sectionCount; ++k) {
        const Section& s = chain.sections[static_cast<size_t>(k)];
        const int32_t i1 = (w - s.first) & kChainMask;
        const int32_t i2 = (w - s.second) & kChainMask;
        const float a = buf[i1];
        const float v = buf[i2] - s.gain * a;
        buf[i1] = s.gain * v + a;
        buf[i2] = v;
    }
    buf[w] += dampingStep(damping_, chain.y1, chain.y2, buf[(w - chain.loopTap) & kChainMask]);
    float out = 0.0f;
    for (int32_t k = 0; k < chain.tapCount; ++k) {
        const Tap& t = chain.taps[static_cast<size_t>(k)];
        out += buf[(w - t.delay) & kChainMask] * t.gain;
    }
    return out;
}

void ReverbEffect::processInput(const float* input)
{
    input_ = input;
    process();
    input_ = nullptr;
}

void ReverbEffect::processActive()
{
    SignalBuffer& left = output(0, 0);
    SignalBuffer& right = output(1, 0);
    shiftHistory(left);
    shiftHistory(right);
    if (!configured_) {
        fillBlock(left, 0.0f);
        fillBlock(right, 0.0f);
        return;
    }
    if (silentBlock()) {
        fillBlock(left, 0.0f);
        fillBlock(right, 0.0f);
        w_ = (w_ + blockLength_) & kChainMask;
        wc_ = (wc_ + blockLength_) & kInputMask;
        return;
    }
    dirty_ = true;
    const bool windows = windowed_ && voiceLanes();
    const int whole = blockLength_ / kWindow;
    int i = 0;
    if (windows && whole > 0 && !eraseWithin(whole * kWindow) && clearOfEnds(whole * kWindow)) {
        // Most blocks: no stage can be erased and no position reaches a buffer's end.
        processWindows<false>(0, whole, left.samples, right.samples);
        i = whole * kWindow;
    }
    for (; i + kWindow <= blockLength_; i += kWindow) {
        if (windows && !eraseWithin(kWindow)) {
            processWindows<true>(i, 1, left.samples, right.samples);
        } else {
            for (int t = 0; t < kWindow; ++t)
                processSample(i + t, left.samples, right.samples);
        }
    }
    for (; i < blockLength_; ++i)
        processSample(i, left.samples, right.samples);
}

[[gnu::always_inline]] inline float ReverbEffect::inputSample(int i) const
{
    // OUTPUT_REVERB patched back into the mixer closes a loop with a gain above 1 (once per
    // sounding voice): clipped here, it saturates.
    return input_ ? std::clamp(cleanSample(input_[i]), -kSignalLimit, kSignalLimit) : 0.0f;
}

[[gnu::always_inline]] inline float ReverbEffect::inputFilterStep(const Biquad& f, FilterState& s, float b)
{
    float y = s.x1 * f.b1 + b * f.b0 + s.x2 * f.b2 - s.y1 * f.a1 - s.y2 * f.a2;
    y = denormalGuard(y);
    s.x2 = s.x1;
    s.x1 = b;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

[[gnu::always_inline]] inline float ReverbEffect::dampingStep(const Damping& c, float& y1, float& y2, float x)
{
    // The flush keeps a dying loop out of denormals; it changes nothing audible.
    const float y = flushTiny(c.c0 * x + c.c1 * y1 - c.c2 * y2);
    y2 = y1;
    y1 = y;
    return y;
}

void ReverbEffect::processSample(int i, float* left, float* right)
{
    float* C = inputBuffer_;
    Chain& chainA = chains_[0];
    Chain& chainB = chains_[1];
    const float x = inputSample(i);
    C[wc_] = x;

    float b = C[wc_];
    for (int32_t k = 0; k < inputTapCount_; ++k) {
        const Tap& t = inputTaps_[static_cast<size_t>(k)];
        b = C[(wc_ - t.delay) & kInputMask] * t.gain + b;
        b = denormalGuard(b);
    }
    C[wc_] = inputFilterStep(filter_, inputState_, b);
    float d = C[(wc_ - preDelay_) & kInputMask];
    if (quietCheck(inputQuiet_, x, d, inputQuietRun_))
        eraseInputStage();

    chainA.buffer[w_] = d;
    chainB.buffer[w_] = d;

    float e = runChain(chainA) + d;
    if (quietCheck(chainA.quiet, d, e, chainA.quietRun))
        eraseChain(chainA);
    left[i] = e;

    float f = runChain(chainB) + d;
    if (quietCheck(chainB.quiet, d, f, chainB.quietRun))
        eraseChain(chainB);
    right[i] = f;

    w_ = (w_ + 1) & kChainMask;
    wc_ = (wc_ + 1) & kInputMask;
}

namespace {

using Window = ReverbEffect::Window;
using WindowMask = int32_t __attribute__((vector_size(16)));
static_assert(sizeof(Window) == sizeof(float) * ReverbEffect::kWindow, "one sample per lane");

// Unaligned windows of a buffer. Read and written as floats, not bytes (memcpy), they let the
// compiler keep everything but the buffer in registers across the stores.
using WindowAt = float __attribute__((vector_size(sizeof(Window)), aligned(alignof(float))));

// kWindow consecutive samples of a circular buffer from index at (masked), wrapping as the
// samples do; a run known to stay clear of the buffer's end (Wraps false) skips the check.
template <bool Wraps>
Window loadWindow(const float* buf, int32_t at, int32_t mask)
{
    if (!Wraps || at + ReverbEffect::kWindow - 1 <= mask)
        return *reinterpret_cast<const WindowAt*>(buf + at);
    Window v;
    for (int t = 0; t < ReverbEffect::kWindow; ++t)
        v[t] = buf[(at + t) & mask];
    return v;
}

template <bool Wraps>
void storeWindow(float* buf, int32_t at, int32_t mask, Window v)
{
    if (!Wraps || at + ReverbEffect::kWindow - 1 <= mask) {
        *reinterpret_cast<WindowAt*>(buf + at) = v;
        return;
    }
    for (int t = 0; t < ReverbEffect::kWindow; ++t)
        buf[(at + t) & mask] = v[t];
}

// One bit per lane, lane 0 lowest.
unsigned laneBits(WindowMask m)
{
#if defined(__SSE__)
    return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Window>(m)));
#else
    unsigned bits = 0;
    for (int t = 0; t < ReverbEffect::kWindow; ++t)
        bits |= static_cast<unsigned>(m[t] & 1) << t;
    return bits;
#endif
}

Window windowAbs(Window v)
{
    WindowMask bits;
    std::memcpy(&bits, &v, sizeof v);
    bits &= 0x7fffffff;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

// A stage that is not live has carried nothing but zeros since it was last erased (or made):
// its buffer and states are all zero, and zeros in give zeros out and leave it as it is. With
// every stage so and a block of silence coming, the block is silence and nothing else changes.
bool ReverbEffect::silentBlock() const
{
    if (inputQuiet_.live || chains_[0].quiet.live || chains_[1].quiet.live)
        return false;
    for (int i = 0; i < blockLength_; ++i)
        if (inputSample(i) != 0.0f)
            return false;
    return true;
}

bool ReverbEffect::eraseWithin(int samples) const
{
    auto could = [samples](const QuietRun& q, int32_t run) { return q.count + samples > run; };
    return could(inputQuiet_, inputQuietRun_) || could(chains_[0].quiet, chains_[0].quietRun) ||
           could(chains_[1].quiet, chains_[1].quietRun);
}

namespace {

Window splat(float x)
{
    return Window{x, x, x, x};
}

// inputSample over a window.
[[gnu::always_inline]] inline Window inputWindow(const float* input)
{
    if (!input)
        return splat(0.0f);
    Window x = *reinterpret_cast<const WindowAt*>(input);
    const Window a = windowAbs(x);
    x = ((a >= splat(1e-37f)) & (a < splat(1e30f))) ? x : splat(0.0f);
    const Window lo = splat(-kSignalLimit), hi = splat(kSignalLimit);
    return x < lo ? lo : (hi < x ? hi : x);
}

} // namespace

// quietCheck over a window where no stage is erased (see eraseWithin): the outputs flushed, and
// the run left as the samples one by one leave it.
[[gnu::always_inline]] inline Window ReverbEffect::quietWindow(QuietRun& q, Window in, Window out)
{
    out = ((out < splat(1e-37f)) & (out > splat(-1e-37f))) ? splat(0.0f) : out;
    const unsigned nonZero = laneBits((out != splat(0.0f)) | (in != splat(0.0f)));
    const unsigned loud = laneBits((windowAbs(out) >= splat(kQuietLevel)) | (windowAbs(in) >= splat(kQuietLevel)));
    if (loud) {
        // Counted from the last loud sample on, which also made the stage live.
        q.count = kWindow - std::bit_width(loud);
        q.live = true;
    } else if (q.live) {
        q.count += kWindow;
    } else if (nonZero) {
        q.count += kWindow - std::countr_zero(nonZero);
        q.live = true;
    }
    return out;
}

bool ReverbEffect::clearOfEnds(int samples) const
{
    auto clear = [samples](int32_t w, int32_t delay, int32_t mask) { return ((w - delay) & mask) + samples - 1 <= mask; };
    if (!clear(wc_, 0, kInputMask) || !clear(wc_, preDelay_, kInputMask))
        return false;
    for (int32_t k = 0; k < inputTapCount_; ++k)
        if (!clear(wc_, inputTaps_[static_cast<size_t>(k)].delay, kInputMask))
            return false;
    for (const Chain& c : chains_) {
        if (!clear(w_, 0, kChainMask) || !clear(w_, c.loopTap, kChainMask))
            return false;
        for (int32_t k = 0; k < c.sectionCount; ++k) {
            const Section& s = c.sections[static_cast<size_t>(k)];
            if (!clear(w_, s.first, kChainMask) || !clear(w_, s.second, kChainMask))
                return false;
        }
        for (int32_t k = 0; k < c.tapCount; ++k)
            if (!clear(w_, c.taps[static_cast<size_t>(k)].delay, kChainMask))
                return false;
    }
    return true;
}

// kWindow samples at once, one per lane, where processSample would take them one by one, for
// `windows` windows from sample i. Every position a stage writes lies at least kWindow samples
// from every other position it reads or writes (checked when the program loads), so no sample
// of a window reads what another one writes, and taking the sections, the taps and the feedback
// write in turn over the window touches each value in the same order and with the same
// operations as sample by sample. The recursions (input filter, damping) still run sample by
// sample. No stage is erased inside the run (checked before it), which is what the silence
// checks would otherwise do mid-way. Without Wraps, no position of the run reaches a buffer's
// end. The states stay in registers through the run.
template <bool Wraps>
void ReverbEffect::processWindows(int i, int windows, float* left, float* right)
{
    constexpr int W = kWindow;
    float* const C = inputBuffer_;
    const float* const input = input_;
    const Biquad filter = filter_;
    const Damping damping = damping_;
    FilterState state = inputState_;
    QuietRun inputQuiet = inputQuiet_;
    struct ChainRun {
        float* buf;
        float y1, y2;
        QuietRun quiet;
    };
    ChainRun runs[2] = {{chains_[0].buffer, chains_[0].y1, chains_[0].y2, chains_[0].quiet},
                        {chains_[1].buffer, chains_[1].y1, chains_[1].y2, chains_[1].quiet}};
    int32_t wc = wc_, w = w_;
    const Window guard = splat(1e-25f);
    for (int n = 0; n < windows; ++n, i += W) {
        const Window x = inputWindow(input ? input + i : nullptr);
        // The taps read farther back than the window: b starts as the input, as C[wc] holds it.
        Window b = x;
        for (const Tap& tap : inputTaps_) {
            b = loadWindow<Wraps>(C, (wc - tap.delay) & kInputMask, kInputMask) * tap.gain + b;
            b = (b + guard) - guard;
        }
        Window y;
        for (int t = 0; t < W; ++t)
            y[t] = inputFilterStep(filter, state, b[t]);
        storeWindow<Wraps>(C, wc, kInputMask, y);
        const Window d = quietWindow(inputQuiet, x, loadWindow<Wraps>(C, (wc - preDelay_) & kInputMask, kInputMask));

        float* outs[2] = {left + i, right + i};
        for (size_t c = 0; c < 2; ++c) {
            const Chain& chain = chains_[c];
            ChainRun& run = runs[c];
            float* const buf = run.buf;
            for (int t = 0; t < W; ++t) {
                const int32_t at = Wraps ? (w + t) & kChainMask : w + t;
                buf[at] = d[t] + dampingStep(damping, run.y1, run.y2, buf[(at - chain.loopTap) & kChainMask]);
            }
            for (const Section& s : chain.sections) {
                const int32_t i1 = (w - s.first) & kChainMask;
                const int32_t i2 = (w - s.second) & kChainMask;
                const Window a = loadWindow<Wraps>(buf, i1, kChainMask);
                const Window v = loadWindow<Wraps>(buf, i2, kChainMask) - s.gain * a;
                storeWindow<Wraps>(buf, i1, kChainMask, s.gain * v + a);
                storeWindow<Wraps>(buf, i2, kChainMask, v);
            }
            Window out = splat(0.0f);
            for (const Tap& tap : chain.taps)
                out += loadWindow<Wraps>(buf, (w - tap.delay) & kChainMask, kChainMask) * tap.gain;
            *reinterpret_cast<WindowAt*>(outs[c]) = quietWindow(run.quiet, d, out + d);
        }
        w = (w + W) & kChainMask;
        wc = (wc + W) & kInputMask;
    }
    inputState_ = state;
    inputQuiet_ = inputQuiet;
    for (size_t c = 0; c < 2; ++c) {
        chains_[c].y1 = runs[c].y1;
        chains_[c].y2 = runs[c].y2;
        chains_[c].quiet = runs[c].quiet;
    }
    w_ = w;
    wc_ = wc;
}

void ReverbEffect::clearState()
{
    inputState_ = FilterState{};
    inputQuiet_ = QuietRun{};
    for (Chain& c : chains_) {
        c.y1 = c.y2 = 0.0f;
        c.quiet = QuietRun{};
    }
}

void ReverbEffect::onCleared()
{
    clearState();
    if (!dirty_)
        return;
    if (inputBuffer_)
        std::memset(inputBuffer_, 0, sizeof(float) * kInputLength);
    for (Chain& c : chains_)
        if (c.buffer)
            std::memset(c.buffer, 0, sizeof(float) * kChainLength);
    dirty_ = false;
}

} // namespace morvox
