#include "Oscillator.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "BlockLanes.h"
#include "OnePole.h"

namespace morvox {
namespace {

constexpr float kMinRate = 1000.0f;  // below this the tick arithmetic degenerates; such a rate means 44.1 kHz
constexpr int kTableCount = 3;
constexpr int kMaxHistory = 9;       // the largest D + 1 of the three tables
constexpr double kLn10 = std::numbers::ln10;

// Zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x * 0.25;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// Integrated Kaiser-windowed sinc: a unit step band-limited to `cutoff` (in units of the sample
// rate), centred on length / 2, sampled at `ticks` points per sample. The midpoint rule makes the
// centre exactly 0.5 and the table an odd function about it. The windowed sinc is even, bit for
// bit (negation is exact through every step and the sine is odd), so each distance from the
// centre is evaluated once, the window's series in lanes; the sums run in index order as ever.
void buildStep(float* out, int length, int ticks, double cutoff, double beta)
{
    const int centre = length / 2;
    const double norm = besselI0(beta);
    const size_t count = static_cast<size_t>(std::max(centre, length - centre) + 1);
    std::vector<double> window(count), half(count);
    for (size_t k = 0; k < count; ++k) {
        const double x = static_cast<double>(k) / centre;
        window[k] = x >= 1.0 ? 0.0 : beta * std::sqrt(1.0 - x * x);
    }
    besselKernel()(window.data(), window.data(), static_cast<int>(count));
    for (size_t k = 0; k < count; ++k) {
        const double w = window[k] / norm;  // I0(0) = 1 past the window's ends
        const double t = static_cast<double>(k) / ticks * 2.0 * cutoff;
        const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        half[k] = sinc * w;
    }
    auto impulse = [&](int i) { return half[static_cast<size_t>(i < centre ? centre - i : i - centre)]; };
    double total = 0.0;
    for (int i = 0; i <= length; ++i)  // index `length` mirrors index 0
        total += impulse(i);
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double h = impulse(i);
        out[i] = static_cast<float>((sum + 0.5 * h) / total);
        sum += h;
    }
}

constexpr int rowLength(int length, int ticks)
{
    return (length + ticks - 1) / ticks;
}

constexpr size_t rowsSize(int length, int ticks)
{
    return static_cast<size_t>(rowLength(length, ticks) * ticks);
}

struct StepTableSet {
    static constexpr int kLength1 = 16384;
    static constexpr int kLength2 = 34950;
    static constexpr int kLength3 = 40400;
    std::array<float, kLength1> data1{};
    std::array<float, kLength2> data2{};
    std::array<float, kLength3> data3{};
    std::array<float, rowsSize(kLength1, 512)> phases1{};
    std::array<float, rowsSize(kLength2, 1024)> phases2{};
    std::array<float, rowsSize(kLength3, 2048)> phases3{};
    std::array<StepTable, kTableCount> rows{};

    StepTableSet()
    {
        // Cutoffs leave a transition band that the kernel's length can hold at about -70 dB;
        // the 96 kHz kernel is short, but everything it lets through above 48 kHz aliases above 20 kHz.
        buildStep(data1.data(), kLength1, 512, 0.45, 7.0);
        buildStep(data2.data(), kLength2, 1024, 0.45, 7.0);
        buildStep(data3.data(), kLength3, 2048, 0.40, 7.0);
        rows[0] = row(data1.data(), phases1.data(), kLength1, 512);
        rows[1] = row(data2.data(), phases2.data(), kLength2, 1024);
        rows[2] = row(data3.data(), phases3.data(), kLength3, 2048);
    }

    static StepTable row(const float* data, float* phases, int length, int ticks)
    {
        assert(ticks > 0 && (ticks & (ticks - 1)) == 0);  // a tick's phase row is taken by a mask
        const int n = rowLength(length, ticks);
        for (int p = 0; p < ticks; ++p)
            for (int q = 0; q < n; ++q)
                phases[p * n + q] = p + q * ticks < length ? data[p + q * ticks] : 0.0f;
        StepTable t;
        t.phaseRows = phases;
        t.rowLength = n;
        t.data = data;
        t.length = length;
        t.ticksPerSample = ticks;
        t.centre = length / 2;
        t.span = length / ticks;
        t.eventDelay = t.span / 2 / 2;
        return t;
    }
};

const StepTableSet& stepTables()
{
    static const StepTableSet set;  // built once, read-only afterwards
    return set;
}

float saneRate(float rate)
{
    return std::isfinite(rate) && rate >= kMinRate ? rate : static_cast<float>(kDefaultRate);
}

// Truncation to whole ticks, saturated far beyond any period the clamps allow.
int64_t toTicks(double x)
{
    constexpr double kLimit = 4.0e18;
    if (!(x > -kLimit))
        return static_cast<int64_t>(-kLimit);
    if (x > kLimit)
        return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(x);
}

int32_t toStream(int64_t ticks)
{
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ticks > hi ? hi : (ticks < lo ? lo : ticks));
}

// Calls f(first ring index, offset, count) for the one or two contiguous pieces of n slots from start.
template <class F>
void forSpans(int start, int n, int mask, F f)
{
    const int first = start & mask;
    const int head = std::min(n, mask + 1 - first);
    f(first, 0, head);
    if (head < n)
        f(0, head, n - head);
}

// Clamp that sends NaN to the lower bound.
float clampOrLow(float x, float lo, float hi)
{
    return x > hi ? hi : (x >= lo ? x : lo);
}

// Logistic map step, kept strictly inside 0 .. 1 so that it never locks at a fixed point.
double advanceMap(double x, float r, double low, double high)
{
    x = 4.0 * static_cast<double>(r) * x * (1.0 - x);
    if (x < low)
        x = 1e-06;
    if (x > high)
        x = 0.999999;
    return x;
}

constexpr float kStartMapR = 0.999f;
constexpr float kJitterMapR = 0.98f;
constexpr float kDriftMapR = 1.0f;

} // namespace

const StepTable& stepTableFor(float rate)
{
    const StepTableSet& set = stepTables();
    if (rate > 48000.0f)
        return set.rows[2];
    if (rate > 44100.0f)
        return set.rows[1];
    return set.rows[0];
}

Oscillator::Oscillator()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState},
                 {{OutputPort{PortSaw, false, false}, OutputPort{PortSquare, false, false},
                   OutputPort{PortTriangle, false, false}, OutputPort{PortSine, false, false},
                   OutputPort{PortSync, false, false}}},
                 {{PortFm1, PortFm2, PortFm3, PortFm4, PortPwm, PortSyncIn}})
{
}

Oscillator::~Oscillator()
{
    freeBuffers();
}

int Oscillator::init(ModuleParams& params, int /*sizeTag*/, int rate, int number)
{
    number_ = number;
    params.blockLength = kBlockLength;
    // The history covers the longest rewind of every table, so that a later rate change can
    // never make a rewind reach past the streams it reads.
    params.historyLength = kMaxHistory;
    const float r = saneRate(static_cast<float>(rate));
    return ModuleBase::init(params, traits_.sizeTag, static_cast<int>(r));
}

void Oscillator::setRateFields(float rate)
{
    rate_ = rate;
    samplesPerMs_ = rate / 1000.0f;
    inverseRate_ = 1.0f / rate;
    triangleExponentScale_ = -16.0f / rate;
    table_ = &stepTableFor(rate);
    ticks_ = table_->ticksPerSample;
    eventDelay_ = table_->eventDelay;
    oversampledRate_ = static_cast<double>(ticks_) * static_cast<double>(rate);
    triangleGainCoefficient_ = OnePole::forTime(samplesPerMs_, 0.3f);
    lowRangeFadeCoefficient_ = OnePole::forTime(samplesPerMs_, 2.0f);
    widthCoefficient_ = OnePole::forTime(samplesPerMs_, 10.0f);
}

int Oscillator::initModule(ModuleParams& params)
{
    setRateFields(saneRate(rate_));

    const SharedTables* tables = params.tables;
    if (tables && tables->sine.data && tables->sine.count > 1) {
        sineTable_ = tables->sine.data;
        sineSize_ = tables->sine.count;
    } else {
        ownSine_ = engineAlloc<float>(kSharedTableSize + 1);
        if (!ownSine_)
            return 1;
        fillSineTable(ownSine_, kSharedTableSize);
        sineTable_ = ownSine_;
        sineSize_ = kSharedTableSize;
    }
    if (tables && tables->pow16.data && tables->pow16.count > 1 && tables->pow16.upper > tables->pow16.lower) {
        exp_.attach(tables->pow16);
    } else {
        if (!buildTable(ownExp_, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(16.0, x); }))
            return 1;
        exp_.attach(ownExp_);
    }

    const int length = historyLength_ + blockLength_;
    fmSumStorage_ = engineAlloc<float>(static_cast<size_t>(length));
    if (!fmSumStorage_)
        return 1;
    fmSum_ = fmSumStorage_ + historyLength_;
    fmSumInUse_ = false;
    fmBlockConstant_ = true;
    pwmValue_ = 0.0f;

    syncStorage_ = engineAlloc<int32_t>(static_cast<size_t>(kMaxVoices * length));
    if (!syncStorage_)
        return 1;

    const int span = table_->span;
    lookahead_ = span > blockLength_ ? span + 2 * blockLength_ : 2 * blockLength_;
    ringSize_ = blockLength_ + lookahead_ > 256 ? 512 : 256;
    ringMask_ = ringSize_ - 1;
    readPosition_ = 0;
    ringStorage_ = engineAlloc<float>(static_cast<size_t>(kMaxVoices * 4 * ringSize_));
    syncRingStorage_ = engineAlloc<int32_t>(static_cast<size_t>(kMaxVoices * ringSize_));
    if (!ringStorage_ || !syncRingStorage_)
        return 1;

    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<size_t>(v)];
        s = Voice{};
        float* rings = ringStorage_ + static_cast<ptrdiff_t>(v) * 4 * ringSize_;
        s.sawRing = rings;
        s.squareRing = rings + ringSize_;
        s.triangleRing = rings + 2 * ringSize_;
        s.sineRing = rings + 3 * ringSize_;
        s.syncRing = syncRingStorage_ + static_cast<ptrdiff_t>(v) * ringSize_;
        std::fill(s.syncRing, s.syncRing + ringSize_, kNoSyncData);
        s.sineIncrement = sineSize_ * 0.25;

        SignalBuffer& sync = output(OutSync, v);
        sync.intSamples = syncStorage_ + static_cast<ptrdiff_t>(v) * length + historyLength_;
        sync.tag = kSyncStreamTag;
        sync.frequency = 10.0f;
        sync.period = 0.1f;
        fillSyncStorage(v);
    }

    fmAmount_.fill(1.0f);
    pwmAmount_ = 1.0f;
    startMap_ = 0.1 * number_;
    jitterMap_ = 0.01 * number_;
    driftMap_ = 0.2 * number_;
    driftState_ = 0.0f;
    driftRate_ = 2e-06f;
    driftAmount_ = 1.0f;
    lowRange_ = 0;
    return 0;
}

void Oscillator::freeModule()
{
    engineRelease(ringStorage_);
    engineRelease(syncRingStorage_);
    engineRelease(syncStorage_);
    engineRelease(fmSumStorage_);
    engineRelease(ownSine_);
    engineRelease(ownExp_.data);
    fmSum_ = nullptr;
    sineTable_ = nullptr;
    exp_ = TableReader{};
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<size_t>(v)];
        s.sawRing = s.squareRing = s.triangleRing = s.sineRing = nullptr;
        s.syncRing = nullptr;
        output(OutSync, v).intSamples = nullptr;
    }
}

void Oscillator::onSampleRate()
{
    setRateFields(saneRate(rate_));
    for (Voice& s : voices_)
        s.coefficientNeeds = -1;
    // Tick counts and pending edges are in the old table's units: start every sounding voice afresh.
    if (!ringStorage_)
        return;
    for (int v = 0; v < kMaxVoices; ++v)
        if (voices_[static_cast<size_t>(v)].live)
            clearVoice(voices_[static_cast<size_t>(v)], v);
}

void Oscillator::applyParams(ModuleParams& params, int code)
{
    auto& p = static_cast<OscillatorParams&>(params);
    switch (code) {
    case CodeTune: {
        const int v = std::clamp(p.voice, 0, voiceCount_ - 1);
        Voice& s = voices_[static_cast<size_t>(v)];
        s.frequencyInput = p.frequency;
        s.widthInput = p.width;
        s.syncModeInput = p.sync;
        const int32_t constant = p.keyboardOff == 1 ? 1 : 0;
        for (int o = OutSaw; o <= OutSine; ++o)
            output(o, v).blockConstant = constant;
        break;
    }
    case CodeFmAmounts:
        for (size_t i = 0; i < fmAmount_.size(); ++i)
            fmAmount_[i] = p.fmAmount[i];
        break;
    case CodePwmAmount:
        pwmAmount_ = p.pwmAmount;
        break;
    case CodeLowRange: {
        const int32_t low = p.keyboardOff == 1 ? 1 : 0;
        if (low != lowRange_)
            for (Voice& s : voices_)
                s.triangleGain = 0.0f;
        lowRange_ = low;
        break;
    }
    case CodeDrift:
        driftRate_ = p.driftRate;
        driftAmount_ = p.driftAmount;
        break;
    default:
        break;
    }
}

void Oscillator::onAcquire(int o, int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    const uint32_t before = needsOf(s);
    const bool first = s.listeners[static_cast<size_t>(o)]++ == 0;
    s.listened = listenerNeeds(s.listeners);
    if (!ringStorage_)
        return;
    if (!s.live) {
        // It restarts at the read position when it next renders, with that block's pitch, width
        // and modulation; so a voice that sounds in the very next block starts at once.
        s.restart = 1;
        return;
    }
    if (!first)
        return;
    // A sounding voice carries on: a restart would jump every output already listened to. The
    // new output joins with the next rendered block, since what lies ahead was rendered without
    // it. Rings that no listened output kept up to date may hold what an earlier listener left.
    if (!(before & NeedEdges)) {
        std::memset(s.sawRing, 0, sizeof(float) * static_cast<size_t>(ringSize_));
        std::fill(s.syncRing, s.syncRing + ringSize_, kNoSyncData);
    }
    if (!(before & NeedSquare))
        std::memset(s.squareRing, 0, sizeof(float) * static_cast<size_t>(ringSize_));
    if (!(before & NeedSine))
        std::memset(s.sineRing, 0, sizeof(float) * static_cast<size_t>(ringSize_));
    if (o == OutTriangle) {
        std::memset(s.triangleRing, 0, sizeof(float) * static_cast<size_t>(ringSize_));
        s.triangleGain = s.triangleDc = s.triangleIntegrator = 0.0f;  // fades in from silence
    }
    if (o == OutSync)
        fillSyncStorage(voice);
    else
        clearStorage(output(o, voice));
    const int ahead = (s.writePosition - readPosition_) & ringMask_;
    s.silentBlocks[static_cast<size_t>(o)] = (ahead + blockLength_ - 1) / blockLength_;
}

void Oscillator::releaseOutput(int port, int voice)
{
    const int o = outputIndex(port);
    if (o < 0)
        return;
    const int v = std::clamp(voice, 0, kMaxVoices - 1);
    Voice& s = voices_[static_cast<size_t>(v)];
    int32_t& count = s.listeners[static_cast<size_t>(o)];
    if (count > 0)
        --count;
    s.listened = listenerNeeds(s.listeners);
    if (o == OutSync && count == 0)
        fillSyncStorage(v);
    ModuleBase::releaseOutput(port, voice);
}

void Oscillator::connectInput(int port, const SignalBuffer* source, int voice)
{
    if (port == PortSyncIn && (!source || source->tag != kSyncStreamTag || !source->intSamples))
        source = nullptr;
    ModuleBase::connectInput(port, source, voice);
}

void Oscillator::onInputChanged(int input, int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    if (input == InSync && !inputs_[InSync][static_cast<size_t>(voice)] && s.pending == PendingSync) {
        s.pending = PendingNone;
        s.pendingCount = 0;
    }
}

void Oscillator::onCleared()
{
    for (int v = 0; v < kMaxVoices; ++v)
        fillSyncStorage(v);
}

void Oscillator::onVoiceDropped(int voice)
{
    Voice& s = voices_[static_cast<size_t>(voice)];
    if (ringStorage_)
        clearVoice(s, voice);
}

void Oscillator::fillSyncStorage(int voice)
{
    SignalBuffer& b = output(OutSync, voice);
    if (b.intSamples)
        std::fill(b.intSamples - b.historyLength, b.intSamples + b.blockLength, kNoSyncData);
}

void Oscillator::clearRings(Voice& s)
{
    std::memset(s.sawRing, 0, sizeof(float) * static_cast<size_t>(4 * ringSize_));
    std::fill(s.syncRing, s.syncRing + ringSize_, kNoSyncData);
}

void Oscillator::clearVoice(Voice& s, int voice)
{
    s.triangleGain = s.triangleDc = s.triangleIntegrator = 0.0f;
    for (int o = OutSaw; o <= OutSine; ++o)
        clearStorage(output(o, voice));
    fillSyncStorage(voice);
    clearRings(s);
    s.frequency = 1.0f;
    s.period = 1.0f;
    s.width = 0.0f;
    s.restart = 1;
    s.pendingCount = 0;
    s.pending = PendingNone;
    s.widthChange = 0;
    s.frequencyChange = 0;
    s.sinePhase = 0.0;
    s.silentBlocks.fill(0);
    s.live = 0;
}

uint32_t Oscillator::listenerNeeds(const std::array<int32_t, 5>& n)
{
    uint32_t needs = 0;
    if (n[OutSine] > 0)
        needs |= NeedSine;
    if (n[OutTriangle] > 0)
        needs |= NeedTriangle | NeedSquare | NeedEdges;
    if (n[OutSquare] > 0)
        needs |= NeedSquare | NeedEdges;
    if (n[OutSaw] > 0)
        needs |= NeedSaw | NeedEdges;
    if (n[OutSync] > 0)
        needs |= NeedSync | NeedEdges;
    return needs;
}

inline void Oscillator::setNeeds(uint32_t n)
{
    sineNeeded_ = (n & NeedSine) != 0;
    triangleNeeded_ = (n & NeedTriangle) != 0;
    squareNeeded_ = (n & NeedSquare) != 0;
    edgesNeeded_ = (n & NeedEdges) != 0;
    syncNeeded_ = (n & NeedSync) != 0;
    sawNeeded_ = (n & NeedSaw) != 0;
    coefficientNeeds_ = (triangleNeeded_ ? 1 : 0) | (edgesNeeded_ ? 2 : 0) | (sineNeeded_ ? 4 : 0) | (lowRange_ ? 8 : 0);
}

void Oscillator::processActive()
{
    batching_ = voiceLanes() && blockLength_ <= kBlockLength;
    triangleLanes_.count = 0;
    // A voice's state is asked for two voices before it renders: the rings of the voices between
    // push it out of the first-level cache. After a pause the caches have cooled (a host that
    // paces its calls does other work between them): until the rings have come round once, the
    // ring slots a voice touches are asked for a voice before it too. Back to back the hardware
    // keeps up with those by itself, and the requests would only cost their time.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastBlock_ > std::chrono::microseconds(500))
        coldBlocks_ = ringSize_ / blockLength_ + 1;
    lastBlock_ = now;
    const bool cold = coldBlocks_ > 0;
    prefetchState(0);
    prefetchState(1);
    if (cold) {
        --coldBlocks_;
        prefetchRings(0);
    }
    for (int v = 0; v < voiceCount_; ++v) {
        prefetchState(v + 2);
        if (cold)
            prefetchRings(v + 1);
        Voice& s = voices_[static_cast<size_t>(v)];
        if (isSounding(v) && s.listened) {
            if (s.restart)
                s.writePosition = readPosition_;
            setNeeds(needsOf(s));
            renderBlocks(s, v);
            copyOutputs(s, v);
        } else if (s.live) {
            clearVoice(s, v);
        }
    }
    if (triangleLanes_.count > 0)
        runQueuedTriangles();
    readPosition_ = (readPosition_ + blockLength_) & ringMask_;
}

namespace {

// One request for each cache line of a block's slots from `from`, around the ring: with four
// bytes a slot the slots 0, 16, 32 and B - 1 lie in every line the block's span touches. Inlined
// by force: GCC takes a call that only prefetches for one without effect and drops it.
template <class T>
[[gnu::always_inline]] inline void prefetchSpan(const T* ring, int from, int mask)
{
    static_assert(sizeof(T) == 4 && kBlockLength > 32 && kBlockLength <= 48);
    __builtin_prefetch(ring + (from & mask), 1);
    __builtin_prefetch(ring + ((from + 16) & mask), 1);
    __builtin_prefetch(ring + ((from + 32) & mask), 1);
    __builtin_prefetch(ring + ((from + kBlockLength - 1) & mask), 1);
}

} // namespace

void Oscillator::prefetchState(int v) const
{
    if (v >= voiceCount_)
        return;
    const char* const state = reinterpret_cast<const char*>(&voices_[static_cast<size_t>(v)]);
    for (size_t at = 0; at < sizeof(Voice); at += 64)
        __builtin_prefetch(state + at);
    __builtin_prefetch(state + sizeof(Voice) - 1);
}

void Oscillator::prefetchRings(int v) const
{
    // The ring slots the voice's block clears, reads and writes: one voice's rings lie a page
    // from the next one's, where the hardware stops following. Each ring only where the block
    // touches it.
    if (v >= voiceCount_)
        return;
    const int mask = ringMask_;
    const int behind = readPosition_ - lookahead_;
    const Voice& s = voices_[static_cast<size_t>(v)];
    if (!s.live || !s.squareRing)
        return;
    const uint32_t n = needsOf(s);
    const bool sine = (n & NeedSine) != 0;
    const bool direct = (n & NeedTriangle) && lowRange_;
    const bool sync = (n & NeedSync) != 0;
    const bool edges = (n & NeedEdges) != 0;
    const bool saw = (n & NeedSaw) != 0;
    // The slots cleared, read and rendered (the naive saw only while it is listened to).
    const int from[3] = {behind, readPosition_, s.writePosition};
    const bool saws[3] = {true, saw, edges && saw};
    const bool squares[3] = {true, (n & NeedSquare) != 0, edges};
    for (int k = 0; k < 3; ++k) {
        if (saws[k])
            prefetchSpan(s.sawRing, from[k], mask);
        if (squares[k])
            prefetchSpan(s.squareRing, from[k], mask);
        if (sine)
            prefetchSpan(s.sineRing, from[k], mask);
        if (direct)
            prefetchSpan(s.triangleRing, from[k], mask);
    }
    if (sync) {
        prefetchSpan(s.syncRing, readPosition_, mask);
        prefetchSpan(s.syncRing, s.writePosition, mask);
    }
}

void Oscillator::renderBlocks(Voice& s, int voice)
{
    while (((s.writePosition - readPosition_) & ringMask_) < lookahead_)
        renderBlock(s, voice);
}

void Oscillator::gatherModulation(int voice)
{
    const SignalBuffer* fm[4] = {};
    int active = 0;
    fmBlockConstant_ = true;
    for (int i = 0; i < 4; ++i) {
        if (!inputConnected(i, voice) || fmAmount_[static_cast<size_t>(i)] == 0.0f)
            continue;
        const SignalBuffer* b = input(i, voice);
        if (!b || !b->samples)
            continue;
        fm[i] = b;
        ++active;
        if (!b->blockConstant)
            fmBlockConstant_ = false;
    }
    if (active == 0) {
        if (fmSumInUse_)
            std::fill(fmSum_, fmSum_ + blockLength_, 0.0f);
        fmSumInUse_ = false;
    } else {
        fmSumInUse_ = true;
        if (fmBlockConstant_) {
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i)
                if (fm[i])
                    sum += fmAmount_[static_cast<size_t>(i)] * fm[i]->samples[0];
            fmSum_[0] = sum;
        } else {
            std::fill(fmSum_ - historyLength_, fmSum_ + blockLength_, 0.0f);
            for (int i = 0; i < 4; ++i) {
                if (!fm[i])
                    continue;
                const float a = fmAmount_[static_cast<size_t>(i)];
                const float* x = fm[i]->samples;
                // A source with a shorter history repeats its oldest sample.
                const int h = std::min(historyLength_, fm[i]->historyLength);
                for (int k = -historyLength_; k < -h; ++k)
                    fmSum_[k] += a * x[-h];
                for (int k = -h; k < blockLength_; ++k)
                    fmSum_[k] += a * x[k];
            }
        }
    }
    pwmValue_ = 0.0f;
    if (inputConnected(InPwm, voice) && pwmAmount_ != 0.0f) {
        const SignalBuffer* b = input(InPwm, voice);
        if (b && b->samples)
            pwmValue_ = pwmAmount_ * b->samples[0];
    }
}

bool Oscillator::updateFrequency(Voice& s, int sampleIndex)
{
    bool again = false;
    const float w = clampOrLow(s.widthInput + pwmValue_, 0.0f, kMaxWidth);
    s.smoothedWidth = flushTiny(s.smoothedWidth - (s.smoothedWidth - w) * widthCoefficient_);
    if (s.restart || std::fabs(s.smoothedWidth - w) <= 0.001f)
        s.smoothedWidth = w;
    else
        again = true;

    float f = s.frequencyInput;
    if (!fmBlockConstant_) {
        f *= exp_.read(fmSum_[sampleIndex]);
        again = true;
    } else if (fmSum_[0] != 0.0f) {
        f *= exp_.read(fmSum_[0]);
    }
    f = clampOrLow(f, kMinFrequency, maxFrequency());
    if (f != s.frequency) {
        s.frequency = f;
        s.frequencyChange = 1;
    }

    if (s.pending == PendingNone) {
        s.widthChange = s.smoothedWidth != s.width ? 1 : 0;
        s.syncMode = s.syncModeInput;
        // A restart always starts from the current frequency and width, so that its first
        // period already has the right length, pulse width and tick count.
        if (s.frequencyChange || s.restart) {
            s.frequencyChange = 0;
            s.period = 1.0f / f;
            if (s.restart) {
                s.width = s.smoothedWidth;
                s.widthChange = 0;
            }
            updateCoefficients(s);
        }
    }
    return again;
}

inline void Oscillator::updateCoefficients(Voice& s)
{
    // Called at every block start: nothing to do while pitch, width and needs stay the same.
    if (s.restart || coefficientNeeds_ != s.coefficientNeeds || s.frequency != s.coefficientFrequency ||
        s.period != s.coefficientPeriod || s.width != s.coefficientWidth)
        computeCoefficients(s);
}

void Oscillator::computeCoefficients(Voice& s)
{
    const float f = s.frequency;
    const int32_t needs = coefficientNeeds_;
    // The ramp stands still while no listened output needs it: it carries on from where it stood.
    const bool edgesResume = edgesNeeded_ && !s.restart && s.coefficientNeeds >= 0 && (s.coefficientNeeds & 2) == 0;
    // The ramp's increments and thresholds follow from the period in ticks and the width alone;
    // the drift moves the pitch every block but seldom by a whole tick.
    const bool edgesKept = !s.restart && s.coefficientNeeds >= 0 && (s.coefficientNeeds & 2) != 0 &&
                           s.width == s.coefficientWidth;
    s.coefficientNeeds = needs;
    s.coefficientFrequency = f;
    s.coefficientPeriod = s.period;
    s.coefficientWidth = s.width;
    if (triangleNeeded_) {
        // Under audio-rate FM this runs every sample; the width changes far less often.
        if (s.width != s.triangleWidth) {
            s.triangleWidth = s.width;
            s.triangleWidthGain = static_cast<float>(std::exp(std::log(6.0) * (0.5 - static_cast<double>(s.width))));
        }
        const float g = s.triangleWidthGain;
        s.triangleGainTarget = 4.0f * g;
        const float exponent = f * 0.015625f * (4.0f * g) * triangleExponentScale_;
        s.triangleHighPass = static_cast<float>(std::exp(kLn10 * static_cast<double>(exponent)));
    }
    if (edgesNeeded_) {
        const int64_t L = std::max<int64_t>(1, toTicks(static_cast<double>(s.period) * oversampledRate_ + 0.5));
        if (!edgesKept || L != s.periodTicks) {
            s.periodTicks = L;
            s.inversePeriodTicks = 1.0 / static_cast<double>(L);
            s.phaseIncrement = static_cast<double>(ticks_) * s.inversePeriodTicks;  // one division under audio-rate FM
            s.wrapThreshold = 0.5 * s.phaseIncrement - 0.5;
            s.highTicks = toTicks(static_cast<double>(L) * static_cast<double>(s.width) + 0.5);
            s.fallThreshold = 0.5 - static_cast<double>(s.highTicks) * s.inversePeriodTicks + 0.5 * s.phaseIncrement;
        }
        if (triangleNeeded_) {
            const float a = f * 2.0f * inverseRate_ * 0.25f - 1.0f;
            s.triangleLowPass = a * a;
        }
        if (edgesResume) {
            s.squareHigh = s.fallThreshold <= s.phase ? 1 : 0;
            s.squareLevel = s.squareHigh ? 0.5f : -0.5f;
            s.tickCounter = toTicks((0.5 - s.phase) * static_cast<double>(s.periodTicks) + 0.5);
        }
    }
    if (sineNeeded_)
        s.sineIncrement = static_cast<double>(sineSize_) * static_cast<double>(inverseRate_) * static_cast<double>(f);
    if (lowRange_) {
        const int64_t H = s.highTicks;
        const int64_t M = std::max<int64_t>(1, H == 0 ? s.periodTicks : s.periodTicks - H);
        s.directRise = H == 0 ? 0.0 : 1.0 / static_cast<double>(H);
        s.directFall = 1.0 / static_cast<double>(M);
    }
    if (s.restart) {
        s.live = 1;
        s.restart = 0;
        startMap_ = advanceMap(startMap_, kStartMapR, 0.0, 1.0);
        if (startMap_ == 0.0)
            startMap_ = 1e-06;
        if (startMap_ == 1.0)
            startMap_ = 0.999999;
        s.phase = 0.5 - startMap_;
        s.squareHigh = s.fallThreshold <= s.phase ? 1 : 0;
        s.squareLevel = s.squareHigh ? 0.5f : -0.5f;
        s.sinePhase = 0.0;
        s.pending = PendingNone;
        s.pendingCount = 0;
        if (edgesNeeded_)
            s.tickCounter = toTicks((0.5 - s.phase) * static_cast<double>(s.periodTicks) + 0.5);
    }
}

void Oscillator::jitter(const Voice& s, Edge& edge)
{
    jitterMap_ = 4.0 * static_cast<double>(kJitterMapR) * jitterMap_ * (1.0 - jitterMap_);
    const float f = s.frequency;
    const double c = f < 32.0f ? 0.006 : f < 65.0f ? 0.003 : f < 130.0f ? 0.002 : f < 1000.0f ? 0.0005
                   : f < 1500.0f ? 0.0001 : 0.0;
    const float factor = static_cast<float>(1.0 - jitterMap_ * c);
    edge.sawStep *= factor;
    edge.height = factor;
}

int64_t Oscillator::quarterPeriodTicks(const SignalBuffer& source) const
{
    const int64_t quarter = toTicks(static_cast<double>(source.period) * oversampledRate_ * 0.25 + 0.5);
    return std::min<int64_t>(quarter, int64_t{1} << 30);  // saturated streams still show their wraps
}

void Oscillator::hardSync(Voice& s, int voice, int sampleIndex, Edge& edge, bool& execute)
{
    const SignalBuffer* src = inputs_[InSync][static_cast<size_t>(voice)];
    if (!src) {
        if (s.pending == PendingSync) {
            s.pending = PendingNone;
            s.pendingCount = 0;
        }
        return;
    }
    int32_t* stream = src->intSamples;
    const int64_t S = stream[sampleIndex];
    const int64_t os = ticks_;
    // A wrap while another edge is pending is not taken: re-arming a pending sync at every wrap of
    // a fast source would hold all edges back for good.
    if (s.pending == PendingNone && sampleIndex - 1 >= -src->historyLength) {
        const int64_t previous = stream[sampleIndex - 1];
        const int64_t quarter = quarterPeriodTicks(*src);
        if (previous - S > quarter && S < quarter && S > -30 * os) {
            stream[sampleIndex - 1] = kNoSyncData;  // a rewind must not see this wrap again
            if (s.syncMode != SyncLastQuarter ||
                static_cast<double>(s.tickCounter) > 0.75 * static_cast<double>(s.periodTicks)) {
                s.pending = PendingSync;
                s.pendingCount = 1;
                s.syncPhase = static_cast<double>(S) * s.inversePeriodTicks + s.phase;
            }
        }
    }
    if (s.pending == PendingSync && s.pendingCount > 0) {
        const int64_t since = (S > (eventDelay_ + 1) * os || S <= -30 * os) ? 0 : S;
        ++s.pendingCount;
        if (s.pendingCount > eventDelay_ + 1) {
            edge.kind = EdgeSync;
            edge.sawStep = 0.5 - s.syncPhase;
            edge.height = 1.0f;
            edge.tickOffset = s.tickCounter - since;
            edge.tableOffset = table_->centre;
            edge.rewind = s.pendingCount - 1;
            s.pendingCount = 0;
            execute = true;
        }
    }
}

namespace {

// Adds a band-limited step of height s placed `ticks` after the sample at `current`: the samples
// before it get s x table, the samples from it on get s x table - s, because their naive
// waveform already carries the jump.
// skip > 0 leaves out the slots before `current` and the first skip slots from it on: those of
// a ring nobody listens to that no later listener can hear.
template <class Step>
void insertStep(float* ring, int mask, int current, const StepTable& t, int64_t ticks, int64_t offset, Step s,
                int skip = 0)
{
    // The taps j, j -+ ticksPerSample, ... are side by side in the phase row of j, and they meet
    // consecutive ring slots: one loop per contiguous piece of the ring.
    const int os = t.ticksPerSample;
    const int len = t.length;
    const int64_t back = ticks - os + offset;
    if (back > 0 && skip == 0) {
        const int j = static_cast<int>(std::min<int64_t>(back, len - 1));
        const int last = j % os == 0 ? 1 : 0;  // taps down to index 1
        const int n = j / os - last + 1;       // the slot before `current` takes tap j
        const float* const taps = t.phaseRows + static_cast<ptrdiff_t>(j % os) * t.rowLength + last;
        forSpans(current - n, n, mask, [&](int at, int from, int m) {
            for (int i = 0; i < m; ++i)
                ring[at + i] += static_cast<float>(s * static_cast<Step>(taps[from + i]));
        });
    }
    const int64_t fwd = ticks + offset;
    if (fwd < len) {
        const int j = static_cast<int>(std::max<int64_t>(fwd, 0));
        const int p = j % os;
        const int n = (len - p + os - 1) / os - j / os;  // the taps below the table's length
        if (n <= skip)
            return;
        const float* const taps = t.phaseRows + static_cast<ptrdiff_t>(p) * t.rowLength + j / os + skip;
        forSpans(current + skip, n - skip, mask, [&](int at, int from, int m) {
            for (int i = 0; i < m; ++i)
                ring[at + i] += static_cast<float>(s * static_cast<Step>(taps[from + i]) - s);
        });
    }
}

} // namespace

void Oscillator::prefetchStep(const Voice& s, double phase) const
{
    // An edge is detected a few samples before it goes in: the phase row its step will read
    // comes in meanwhile (with its neighbours, as the tick is only estimated here).
    const StepTable& t = *table_;
    const bool fall = s.squareHigh != 0;
    const int64_t ticks = toTicks(static_cast<double>(s.periodTicks) * (0.5 - phase) + 0.5) - (fall ? 0 : s.periodTicks);
    const int64_t j = std::clamp<int64_t>(ticks + (fall ? t.centre - s.highTicks : t.centre), 0, t.length - 1);
    const int row = static_cast<int>(j) & (t.ticksPerSample - 1);  // a power of two: no division
    const ptrdiff_t end = static_cast<ptrdiff_t>(std::min(row + 2, t.ticksPerSample)) * t.rowLength;
    for (ptrdiff_t at = static_cast<ptrdiff_t>(std::max(row - 1, 0)) * t.rowLength; at < end; at += 16)
        __builtin_prefetch(t.phaseRows + at);
}

bool Oscillator::executeEdge(Voice& s, Edge& edge, int& current, int& sampleIndex)
{
    if (!lowRange_)
        jitter(s, edge);
    s.tickCounter = toTicks(static_cast<double>(s.periodTicks) * (0.5 - s.phase) + 0.5) - edge.tickOffset;

    // The jitter sets the height of each half cycle rather than scaling the step, so the levels
    // stay within +-0.5 instead of wandering off in a random walk over a long note.
    float level = s.squareLevel;
    if (edge.kind == EdgeFall)
        level = -0.5f * edge.height;
    else if (edge.kind == EdgeWrap || !s.squareHigh)
        level = 0.5f * edge.height;
    const float squareStep = level - s.squareLevel;

    // A saw nobody listens to is still kept for a listener that joins: it hears the ring from the
    // end of this block on, so only the steps' tails that reach past it go in.
    if (edge.kind != EdgeFall && edge.sawStep != 0.0)
        insertStep(s.sawRing, ringMask_, current, *table_, s.tickCounter, edge.tableOffset, edge.sawStep,
                   sawNeeded_ ? 0 : blockLength_ - sampleIndex);
    if (squareNeeded_ && squareStep != 0.0f)
        insertStep(s.squareRing, ringMask_, current, *table_, s.tickCounter, edge.tableOffset, squareStep);

    s.phase += edge.sawStep;
    s.pending = PendingNone;
    s.squareLevel = level;
    s.squareHigh = edge.kind == EdgeFall ? 0 : 1;

    // Step back over the delayed samples; they are rendered again from the new state. Their naive
    // saw and pulse values can stay in the rings as first rendered, which is what the inserted
    // step expects, unless a new pitch takes effect now: then they are taken out and rendered
    // again along the new ramp.
    const bool retune = s.frequencyChange != 0;
    const int n = std::min(edge.rewind, historyLength_);
    for (int i = 0; i < n; ++i) {
        s.phase += s.phaseIncrement;
        if (retune) {
            current = (current - 1) & ringMask_;
            if (sawNeeded_)
                s.sawRing[current] -= static_cast<float>(s.phase);
            s.squareRing[current] -= s.squareLevel;
        }
    }
    if (!retune)
        current = (current - n) & ringMask_;
    s.tickCounter -= static_cast<int64_t>(n) * ticks_;
    sampleIndex -= n;

    if (s.squareHigh && s.widthChange) {
        s.widthChange = 0;
        s.frequencyChange = 0;
        s.width = s.smoothedWidth;
        s.period = 1.0f / s.frequency;
        updateCoefficients(s);
    }
    if (s.frequencyChange) {
        s.frequencyChange = 0;
        s.period = 1.0f / s.frequency;
        updateCoefficients(s);
    }
    return retune;
}

namespace {

constexpr int kRunChunk = 64;  // samples per pass of runFree

} // namespace

// The samples up to `end` or up to the next one that needs attention (an edge to execute, an
// edge to detect under hard sync, a wrap of the sync source): the same arithmetic as the full
// sample step, with the state in registers. Samples visited again after a rewind keep their sine,
// and their naive saw and pulse unless a retune took those back.
//
// The ramp runs first, as a short dependency chain that finds where to stop, with the sine beside
// it; then each other ring gets its own loop over the samples covered, over contiguous slots (the
// pulse, sync and direct triangle loops vectorise). The values and their order per ring are those
// of one sample step.
template <bool Naive, bool Sine, bool Sync>
void Oscillator::runFree(Voice& s, const int32_t* stream, int64_t quarter, int end, int& current, int& sampleIndex)
{
    const double threshold = s.squareHigh ? s.fallThreshold : s.wrapThreshold;
    const double increment = s.phaseIncrement;
    const int64_t os = ticks_;
    const int mask = ringMask_;
    bool pendingEdge = s.pending == PendingEdge;
    // Without hard sync an edge's detection is a plain step too, as long as the edge is not due yet.
    const bool detect = s.syncMode <= 0;
    const int32_t delay = eventDelay_;
    const float level = s.squareLevel;
    const bool direct = triangleNeeded_ && lowRange_;
    const bool syncOut = syncNeeded_;
    const bool sawOut = sawNeeded_;
    const bool high = s.squareHigh != 0;
    const double highTicks = static_cast<double>(s.highTicks);
    const double rise = s.directRise;
    const double fall = s.directFall;
    float* const saw = s.sawRing;
    float* const square = s.squareRing;
    float* const triangle = s.triangleRing;
    float* const sine = s.sineRing;
    int32_t* const sync = s.syncRing;
    const float* const table = sineTable_;
    const double sineTop = sineSize_ - 1;
    const double sineSize = sineSize_;
    const double sineIncrement = s.sineIncrement;
    double phase = s.phase;
    double sinePhase = s.sinePhase;
    int64_t tick = s.tickCounter;
    int32_t count = s.pendingCount;
    int k = current;
    int i = sampleIndex;
    double phases[kRunChunk];
    // The sine of sample `first + j`: its phase chain runs beside the ramp's, the two dependency
    // chains overlapping, and its table read fills the slots the chains leave free.
    auto stepSine = [&](int j) {
        sinePhase += sineIncrement;
        while (sinePhase > sineTop)
            sinePhase -= sineSize;
        sine[(k + j) & mask] = readAt(table, sinePhase);
    };
    bool halted = false;
    while (!halted && i < end) {
        const int first = i;
        const int stop = std::min(end, i + kRunChunk);
        if constexpr (!Sync) {
            // Four samples at a time while all four stay above the threshold: the ramp never rises,
            // so the last of them decides.
            while (i + 4 <= stop) {
                const double n0 = phase - increment;
                const double n1 = n0 - increment;
                const double n2 = n1 - increment;
                const double n3 = n2 - increment;
                if (n3 <= threshold)
                    break;
                if constexpr (Naive) {
                    double* const to = phases + (i - first);
                    to[0] = n0;
                    to[1] = n1;
                    to[2] = n2;
                    to[3] = n3;
                }
                if constexpr (Sine)
                    for (int j = 0; j < 4; ++j)
                        stepSine(i - first + j);
                phase = n3;
                i += 4;
            }
        }
        for (; i < stop; ++i) {
            const double next = phase - increment;
            if (next <= threshold) {
                if ((!pendingEdge && !detect) || count >= delay || next < -100.0) {
                    halted = true;
                    break;
                }
                if (count == 0)
                    prefetchStep(s, next - static_cast<double>(delay) * increment);
                pendingEdge = true;
                ++count;
            } else if constexpr (Sync) {
                if (!pendingEdge) {
                    const int64_t S = stream[i];
                    if (stream[i - 1] - S > quarter && S < quarter && S > -30 * os) {
                        halted = true;
                        break;
                    }
                }
            }
            phase = next;
            if constexpr (Naive)
                phases[i - first] = phase;
            if constexpr (Sine)
                stepSine(i - first);
        }
        const int n = i - first;
        forSpans(k, n, mask, [&](int at, int offset, int m) {
            // The naive saw and the tick counts go only into rings read while their output is
            // listened to: a listener joining later waits out the samples rendered before it, and
            // the slots ahead of those hold only band-limited steps, which go in all the same.
            if constexpr (Naive) {
                if (sawOut)
                    for (int j = 0; j < m; ++j)
                        saw[at + j] += static_cast<float>(phases[offset + j]);
                for (int j = 0; j < m; ++j)
                    square[at + j] += level;
            }
            const int64_t base = tick + static_cast<int64_t>(offset + 1) * os;
            if (syncOut)
                for (int j = 0; j < m; ++j)
                    sync[at + j] = toStream(base + static_cast<int64_t>(j) * os);
            if (direct) {
                for (int j = 0; j < m; ++j) {
                    const double t = static_cast<double>(base + static_cast<int64_t>(j) * os);
                    triangle[at + j] = static_cast<float>(high ? t * rise - 0.5 : 0.5 - (t - highTicks) * fall);
                }
            }
        });
        tick += static_cast<int64_t>(n) * os;
        k = (k + n) & mask;
    }
    s.phase = phase;
    s.sinePhase = sinePhase;
    s.tickCounter = tick;
    s.pendingCount = count;
    if (pendingEdge)
        s.pending = PendingEdge;
    current = k;
    sampleIndex = i;
}

void Oscillator::renderBlock(Voice& s, int voice)
{
    int current = s.writePosition;
    int sampleIndex = 0;
    // Samples before these were visited already: their naive saw and pulse are in the rings, and
    // their sine is computed.
    int naiveFront = 0;
    int sineFront = 0;

    // Drift, once per block.
    driftMap_ = advanceMap(driftMap_, kDriftMapR, 1e-12, 0.9999999999999);
    if (jitterMap_ < 1e-11)
        jitterMap_ = 1e-06;
    if (jitterMap_ > 0.9999999999999)
        jitterMap_ = 0.999999;
    driftState_ = driftState_ - (driftState_ - static_cast<float>(1.0 - 2.0 * driftMap_)) * driftRate_;
    s.frequencyInput *= 1.0f + driftState_ * driftAmount_;

    gatherModulation(voice);
    if (s.restart)
        updateFrequency(s, 0);
    updateCoefficients(s);

    const SignalBuffer* syncSource = s.syncMode > 0 ? inputs_[InSync][static_cast<size_t>(voice)] : nullptr;
    const int64_t quarter = syncSource ? quarterPeriodTicks(*syncSource) : 0;
    const int64_t os = ticks_;
    const int B = blockLength_;
    bool frequencyFlag = true;
    while (sampleIndex < B) {
        if (frequencyFlag)
            frequencyFlag = updateFrequency(s, sampleIndex);
        if (!frequencyFlag && edgesNeeded_ && s.pending != PendingSync) {
            const int32_t* stream = s.syncMode > 0 && syncSource ? syncSource->intSamples : nullptr;
            const bool sync = stream != nullptr;
            if (sampleIndex < naiveFront) {
                sync ? runFree<false, false, true>(s, stream, quarter, naiveFront, current, sampleIndex)
                     : runFree<false, false, false>(s, nullptr, 0, naiveFront, current, sampleIndex);
            }
            if (sampleIndex >= naiveFront && sampleIndex < sineFront) {
                sync ? runFree<true, false, true>(s, stream, quarter, sineFront, current, sampleIndex)
                     : runFree<true, false, false>(s, nullptr, 0, sineFront, current, sampleIndex);
                naiveFront = std::max(naiveFront, sampleIndex);
            }
            if (sampleIndex >= naiveFront && sampleIndex >= sineFront) {
                if (sineNeeded_)
                    sync ? runFree<true, true, true>(s, stream, quarter, B, current, sampleIndex)
                         : runFree<true, true, false>(s, nullptr, 0, B, current, sampleIndex);
                else
                    sync ? runFree<true, false, true>(s, stream, quarter, B, current, sampleIndex)
                         : runFree<true, false, false>(s, nullptr, 0, B, current, sampleIndex);
                naiveFront = sineFront = sampleIndex;
            }
            if (sampleIndex >= B)
                break;
        }
        if (edgesNeeded_) {
            s.tickCounter += os;
            s.phase -= s.phaseIncrement;
            if (s.phase < -100.0) {
                s.phase = 0.0;
                s.squareHigh = s.fallThreshold <= 0.0 ? 1 : 0;
                s.squareLevel = s.squareHigh ? 0.5f : -0.5f;
                s.sinePhase = 0.0;
                s.tickCounter = toTicks(static_cast<double>(s.periodTicks) * 0.5 + 0.5);
            }
            const double threshold = s.squareHigh ? s.fallThreshold : s.wrapThreshold;
            Edge edge{};
            bool execute = false;
            if (s.syncMode > 0)
                hardSync(s, voice, sampleIndex, edge, execute);
            if (!execute && s.phase <= threshold && s.pending != PendingSync) {
                if (s.pendingCount == 0)
                    prefetchStep(s, s.phase - static_cast<double>(eventDelay_) * s.phaseIncrement);
                s.pending = PendingEdge;
                if (++s.pendingCount > eventDelay_) {
                    edge.kind = s.squareHigh ? EdgeFall : EdgeWrap;
                    edge.sawStep = s.squareHigh ? 0.0 : 1.0;
                    edge.height = 1.0f;
                    edge.tickOffset = s.squareHigh ? 0 : s.periodTicks;
                    edge.tableOffset = s.squareHigh ? table_->centre - s.highTicks : table_->centre;
                    edge.rewind = s.pendingCount;
                    s.pendingCount = 0;
                    execute = true;
                }
            }
            if (execute && executeEdge(s, edge, current, sampleIndex))
                naiveFront = std::min(naiveFront, sampleIndex);
            if (sampleIndex >= naiveFront) {
                if (sawNeeded_)
                    s.sawRing[current] += static_cast<float>(s.phase);
                s.squareRing[current] += s.squareLevel;
            }
            if (syncNeeded_)
                s.syncRing[current] = toStream(s.tickCounter);
        }
        if (triangleNeeded_ && lowRange_) {
            const double t = static_cast<double>(s.tickCounter);
            s.triangleRing[current] = static_cast<float>(
                s.squareHigh ? t * s.directRise - 0.5 : 0.5 - (t - static_cast<double>(s.highTicks)) * s.directFall);
        }
        // Each sample's sine is computed once, at its first visit.
        if (sineNeeded_ && sampleIndex >= sineFront) {
            s.sinePhase += s.sineIncrement;
            while (s.sinePhase > sineSize_ - 1)
                s.sinePhase -= sineSize_;
            s.sineRing[current] = readAt(sineTable_, s.sinePhase);
        }
        naiveFront = std::max(naiveFront, sampleIndex + 1);
        sineFront = std::max(sineFront, sampleIndex + 1);
        ++sampleIndex;
        current = (current + 1) & ringMask_;
    }
    s.writePosition = current;
}

namespace {

// The last `history` samples of the previous block move in front of the block; at the engine's
// sizes with a length known at compile time, so that the move is inlined.
template <class T>
void moveHistory(T* block, int history, int length)
{
    if (history == kHistoryLength && length == kBlockLength)
        std::memcpy(block - kHistoryLength, block + kBlockLength - kHistoryLength, sizeof(T) * kHistoryLength);
    else
        std::memmove(block - history, block + length - history, sizeof(T) * static_cast<size_t>(history));
}

// forSpans over the n slots from start; an engine block's unbroken span with its length known at
// compile time, so that copies and clears of it are inlined at their fixed size.
template <class F>
void forBlockSpans(int start, int n, int mask, F f)
{
    const int first = start & mask;
    if (n == kBlockLength && first + kBlockLength <= mask + 1)
        f(first, 0, std::integral_constant<int, kBlockLength>{});
    else
        forSpans(start, n, mask, f);
}

// Zeros n slots. A block's span of fixed length is copied from zeros: set, GCC would clear it with
// a string instruction that is slow to start.
template <class N>
void clearSlots(float* at, N n)
{
    static constexpr std::array<float, kBlockLength> kZeros{};
    if constexpr (std::is_same_v<N, int>)
        std::memset(at, 0, sizeof(float) * static_cast<size_t>(n));
    else
        std::memcpy(at, kZeros.data(), sizeof(float) * static_cast<size_t>(n));
}

} // namespace

void Oscillator::copyOutputs(Voice& s, int voice)
{
    const int r = readPosition_;
    const int mask = ringMask_;
    const int B = blockLength_;
    const int behind = r - lookahead_;
    auto copy = [&](SignalBuffer& b, const auto* ring, auto* out) {
        moveHistory(out, b.historyLength, B);
        forBlockSpans(r, B, mask, [&](int at, int offset, auto n) {
            std::memcpy(out + offset, ring + at, sizeof(*out) * static_cast<size_t>(n));
        });
    };
    auto clear = [&](float* ring) {
        forBlockSpans(behind, B, mask, [&](int at, int, auto n) { clearSlots(ring + at, n); });
    };
    // An output that has just started to be listened to stays as its acquisition left it (silent)
    // for the blocks rendered before it.
    auto copies = [&s](int o) {
        const size_t i = static_cast<size_t>(o);
        if (s.listeners[i] <= 0)
            return false;
        if (s.silentBlocks[i] > 0) {
            --s.silentBlocks[i];
            return false;
        }
        return true;
    };
    if (copies(OutSaw)) {
        SignalBuffer& b = output(OutSaw, voice);
        copy(b, s.sawRing, b.samples);
    }
    if (copies(OutSquare)) {
        SignalBuffer& b = output(OutSquare, voice);
        copy(b, s.squareRing, b.samples);
    }
    if (s.listeners[OutSine] > 0) {
        if (copies(OutSine)) {
            SignalBuffer& b = output(OutSine, voice);
            copy(b, s.sineRing, b.samples);
        }
        clear(s.sineRing);
    }
    if (copies(OutTriangle))
        copyTriangle(s, output(OutTriangle, voice));
    if (copies(OutSync)) {
        SignalBuffer& b = output(OutSync, voice);
        b.frequency = s.frequency;
        b.period = s.period;
        copy(b, s.syncRing, b.intSamples);
    }
    // Both rings take every edge's step, listened or not.
    clear(s.sawRing);
    clear(s.squareRing);
}

void Oscillator::copyTriangle(Voice& s, SignalBuffer& out)
{
    moveHistory(out.samples, out.historyLength, blockLength_);
    const int r = readPosition_;
    const int mask = ringMask_;
    const int B = blockLength_;
    float g = s.triangleGain;
    if (lowRange_) {
        const int behind = r - lookahead_;
        if (std::fabs(g - 1.0f) <= 1e-4f) {
            g = 1.0f;
            for (int i = 0; i < B; ++i)
                out.samples[i] = s.triangleRing[(r + i) & mask];
        } else {
            for (int i = 0; i < B; ++i) {
                out.samples[i] = s.triangleRing[(r + i) & mask] * g;
                g -= (g - 1.0f) * lowRangeFadeCoefficient_;
            }
        }
        for (int i = 0; i < B; ++i)
            s.triangleRing[(behind + i) & mask] = 0.0f;
    } else {
        const float target = s.triangleGainTarget;
        const bool settled = std::fabs(g - target) <= 1e-4f;
        if (settled)
            g = target;
        if (batching_) {
            // The pulse ring stays as it is until the lanes have read it, before the read
            // position moves on.
            TriangleLanes& L = triangleLanes_;
            const int l = L.count++;
            triangleVoice_[static_cast<size_t>(l)] = static_cast<int32_t>(&s - voices_.data());
            L.gain[l] = g;
            L.target[l] = target;
            L.settled[l] = settled ? 1.0f : 0.0f;
            L.lowPass[l] = s.triangleLowPass;
            L.highPass[l] = s.triangleHighPass;
            L.integrator[l] = s.triangleIntegrator;
            L.dc[l] = s.triangleDc;
            L.ring[l] = s.squareRing;
            L.out[l] = out.samples;
            return;
        }
        const float lp = s.triangleLowPass;
        const float hp = s.triangleHighPass;
        float integrator = s.triangleIntegrator;
        float dc = s.triangleDc;
        for (int i = 0; i < B; ++i) {
            const float x = g * s.squareRing[(r + i) & mask];
            integrator = x - (x - integrator) * lp;
            dc = integrator * (1.0f - hp) + hp * dc;
            out.samples[i] = integrator - dc;
            if (!settled)
                g -= (g - target) * triangleGainCoefficient_;
        }
        s.triangleIntegrator = flushTiny(integrator);
        s.triangleDc = flushTiny(dc);
    }
    s.triangleGain = g;
}

void Oscillator::runQueuedTriangles()
{
    TriangleLanes& L = triangleLanes_;
    const int used = L.count;
    const int width = floatLanes();
    while (L.count % width != 0) {
        const int l = L.count++;
        L.gain[l] = L.target[l] = L.settled[l] = 0.0f;
        L.lowPass[l] = L.highPass[l] = L.integrator[l] = L.dc[l] = 0.0f;
        L.ring[l] = L.ring[0];
        L.out[l] = laneSink_.data();
    }
    L.readPosition = readPosition_;
    L.mask = ringMask_;
    L.gainCoef = triangleGainCoefficient_;
    runTriangleLanes(L, blockLength_);
    for (int l = 0; l < used; ++l) {
        Voice& s = voices_[static_cast<size_t>(triangleVoice_[static_cast<size_t>(l)])];
        s.triangleIntegrator = flushTiny(L.integrator[l]);
        s.triangleDc = flushTiny(L.dc[l]);
        s.triangleGain = L.gain[l];
    }
    L.count = 0;
}

} // namespace morvox
