/*
 * Renders the voices of a resonant multi-mode filter block by block. Parameter messages store
 * settings and targets; the render pass picks them up at the next block. For a sounding voice the
 * pass mixes audio into a delay line, sums the FM inputs, advances the drift, then either filters
 * at once or queues the voice, and queued voices run side by side in lanes after the voice loop.
 * The FM sum and the drift generator are shared by the voices in turn, so what reads them must run
 * inside the loop, in voice order. Biquad histories and coefficients stay in the lane slots
 * between blocks, while a ladder's state lives in its voice and is copied into a lane and back.
 */
#include "MultiModeFilter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr double kRunaway = 1e5;

// A double state far below float's range would become a denormal float: flushed instead.
inline float toOutput(double y) { return flushTiny(static_cast<float>(y)); }

constexpr double kPi = std::numbers::pi;
// Zero is a fixed point of the map, and one maps straight to it, so a state that reached either
// end would stay stuck at zero. These two bounds keep the state strictly between them.
constexpr double kMapFloor = 1e-06;
constexpr double kMapCeiling = 0.999999;
// The kick drives the chaotic state with a map parameter of 0, which pins it to the floor:
// every kicked input sample is lowered by (2 x 1e-6 - 1) x 2.
constexpr double kKickMapParameter = 0.0;
// The ladder feedback is a fifth of the resonance, so a kick needs a resonance above 19.95.
constexpr float kLadderKickThreshold = 3.99f;
constexpr float kMaxFeedback = 4.0f;
constexpr float kMaxCutoffInput = 1e7f;  // far above any ceiling; keeps the drift finite
constexpr float kMaxResonance = 100.0f;  // the plug-in's curves stay within 0..20
constexpr float kMinNotchRatio = 0.01f;  // the curves give 0.25..4
constexpr float kMaxNotchRatio = 100.0f;

float finiteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// Limits f to hi, then raises it to the floor; a NaN lands on hi.
float clampCutoff(float f, float hi)
{
    // The negated test is true for a NaN as well, which a plain f >= hi would let through. The
    // result lies between the floor and hi as long as hi is itself above the floor.
    if (!(f < hi))
        f = hi;
    if (!(f > MultiModeFilter::kCutoffFloor))
        f = MultiModeFilter::kCutoffFloor;
    return f;
}

// Clamped to +-5; a NaN becomes 0.
float clampInput(float s)
{
    // The negated test catches values above 5 and NaN together; the inner comparison then tells
    // them apart.
    if (!(s <= 5.0f))
        s = s > 5.0f ? 5.0f : 0.0f;
    if (s < -5.0f)
        s = -5.0f;
    return s;
}

// One step of the logistic map x -> 4 r x (1 - x). With r = 1, a state of 0.1 goes to 0.36 and
// then to 0.9216; with r = 0 the result is the floor whatever x was.
double advanceMap(double x, double r)
{
    x = r * 4.0 * x * (1.0 - x);
    if (x <= 0.0)
        return kMapFloor;
    if (x >= 1.0)
        return kMapCeiling;
    return x;
}

bool knownType(int32_t t)
{
    return t == MultiModeFilter::TypeHighPass || t == MultiModeFilter::TypeLowPass ||
           t == MultiModeFilter::TypeBandPass || t == MultiModeFilter::TypeNotch || t == MultiModeFilter::TypeLadder;
}

// An engine table that fails one of these conditions is passed over, and initModule builds a
// private one in its place.
bool usable(const LookupTable& t) { return t.data != nullptr && t.count >= 2 && t.upper > t.lower; }

} // namespace

// The output is audio, so it is not flagged block-constant: a consumer that honours the flag
// would take one sample per block and turn FM from the filter into a 1 kHz staircase.
MultiModeFilter::MultiModeFilter()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState}, {{OutputPort{PortOut, false, false}}},
                 {{PortFm1, PortFm2, PortFm3, PortAudio1, PortAudio2, PortAudio3, PortAudio4, PortAudio5}})
{
}

int MultiModeFilter::init(ModuleParams& params, int /*sizeTag*/, int rate)
{
    return ModuleBase::init(params, kSizeTag, rate);
}

void MultiModeFilter::setSampleRate(float rate)
{
    // Below 1 kHz the 30 Hz floor would lie above the ceiling.
    ModuleBase::setSampleRate(std::isfinite(rate) && rate >= 1000.0f ? rate : static_cast<float>(kDefaultRate));
}

// Derives the values that depend on the sample rate. At 44100 Hz there are 44.1 samples per
// millisecond and the cutoff ceiling is 19845 Hz. Both initModule and onSampleRate come through
// here, so a new rate-dependent field belongs here too.
void MultiModeFilter::updateRateFields()
{
    samplesPerMs_ = rate_ * 0.001f;
    invRate_ = 1.0f / rate_;
    ceiling_ = kCeilingRatio * rate_;
    coefSmoothing_ = OnePole::forTime(samplesPerMs_, 0.3f);
    cutoffSmoothing_ = OnePole::forTime(samplesPerMs_, 5.0f);
    resSmoothing_ = OnePole::forTime(samplesPerMs_, 0.5f);
    levelRelease_ = OnePole::forTime(samplesPerMs_, 0.5f);
    resScaleSmoothing_ = levelRelease_;
}

void MultiModeFilter::onSampleRate() { updateRateFields(); }

// Returns 0 on success and 1 when a buffer or a private table cannot be had. Buffers obtained
// before a failure stay in their members, where freeModule releases them.
int MultiModeFilter::initModule(ModuleParams& params)
{
    updateRateFields();
    // Each voice's line holds the ten delayed samples followed by one block: 74 floats for a block
    // of 64.
    lineLength_ = kInputDelay + blockLength_;
    fmSum_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    lines_ = engineAlloc<float>(static_cast<size_t>(kMaxVoices * lineLength_));
    laneZero_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    laneSink_ = engineAlloc<float>(static_cast<size_t>(blockLength_));
    if (!fmSum_ || !lines_ || !laneZero_ || !laneSink_)
        return 1;
    // Lanes without a voice read this buffer as silence, so it must stay zero. What lands in the
    // sink buffer is not read back here, so that one needs no clearing.
    std::memset(laneZero_, 0, sizeof(float) * static_cast<size_t>(blockLength_));

    const SharedTables* t = params.tables;
    if (t && usable(t->pow512)) {
        exp_.attach(t->pow512);
    } else {
        // The table spans FM sums of -3 to 3, which is 27 octaves either way.
        if (!buildTable(ownExp_, kSharedTableSize, -3.0, 3.0, false, [](double x) { return std::pow(512.0, x); }))
            return 1;
        exp_.attach(ownExp_);
    }
    if (t && usable(t->tangent)) {
        tan_.attach(t->tangent);
    } else {
        // The argument is pi x cutoff / rate. A cutoff at the ceiling reads at 0.45 pi, short of
        // the pole at pi / 2.
        if (!buildTable(ownTan_, kSharedTableSize, 0.0, kPi / 2.0, false, [](double x) { return std::tan(x); }))
            return 1;
        tan_.attach(ownTan_);
    }

    // With the amounts at zero, the inputs stay out of the mix until codes 1 and 2 set them.
    for (auto& a : audioAmount_)
        a = 0.0f;
    for (auto& a : fmAmount_)
        a = 0.0f;
    fmBlockConstant_ = true;
    fmSumInUse_ = false;
    driftRate_ = 2e-06f;
    driftAmount_ = 1.0f;
    driftX_ = 0.1;
    driftR_ = 1.0;
    driftState_ = 0.0f;
    for (Voice& s : voices_) {
        s = Voice{};
        // Marking the voice idle sends its first sounding block through the fresh start of either
        // filter, which computes coefficients and clears the histories.
        s.previousState = VoiceIdle;
        s.type = s.typeApplied = TypeLowPass;
        s.mode = s.modeApplied = ModeBiquad;
        s.cutoffCurrent = s.cutoffInput = 20000.0f;
        s.cutoffInUse = 20000.0f;
        s.notchRatio = s.notchApplied = 1.0f;
        s.resTarget = 1.0f;
        s.level = s.resScale = s.limiterGain = 1.0f;
    }
    lanes_ = BiquadLanes{};
    for (int v = 0; v < kLaneSlots; ++v) {
        lanes_.coef[0][v] = 1.0;  // pass-through until the first fresh start
        lanes_.in[v] = laneZero_;
        lanes_.out[v] = laneSink_;
    }
    biquadQueued_ = false;
    return 0;
}

void MultiModeFilter::freeModule()
{
    engineRelease(fmSum_);
    engineRelease(lines_);
    engineRelease(laneZero_);
    engineRelease(laneSink_);
    engineRelease(ownExp_.data);
    engineRelease(ownTan_.data);
    // The readers may point into the private tables just released, so they are detached. Tables
    // supplied by the engine are not released here.
    exp_ = TableReader{};
    tan_ = TableReader{};
}

// Code 0 addresses one voice; the amounts and the drift apply to the whole module. Codes not
// listed change nothing here, and an amount that is not finite becomes 0, which drops that input.
void MultiModeFilter::applyParams(ModuleParams& params, int code)
{
    auto& p = static_cast<FilterParams&>(params);
    switch (code) {
    case CodeTune:
        applyTune(p);
        break;
    case CodeAudioAmounts:
        for (int i = 0; i < kAudioInputs; ++i)
            audioAmount_[i] = finiteOr(p.audioAmount[i], 0.0f);
        break;
    case CodeFmAmounts:
        for (int i = 0; i < kFmInputs; ++i)
            fmAmount_[i] = finiteOr(p.fmAmount[i], 0.0f);
        break;
    case CodeDrift:
        // The rate is the fraction of the way the drift moves per step. Within 0..1 it can neither
        // overshoot its goal nor run away from it.
        driftRate_ = std::clamp(finiteOr(p.driftRate, 0.0f), 0.0f, 1.0f);
        driftAmount_ = finiteOr(p.driftAmount, 0.0f);
        break;
    default:
        break;
    }
}

// Stores one voice's settings without touching filter state; the render code glides or restarts
// from them. The resonance is mapped per type: 10 becomes k = 2 for the ladder, Q = 10.01 for
// band-pass and notch, and Q = 40.707 for low- and high-pass. A voice number out of range is
// ignored.
void MultiModeFilter::applyTune(const FilterParams& p)
{
    if (p.voice < 0 || p.voice >= kMaxVoices)
        return;
    Voice& s = voices_[p.voice];
    s.aux = p.aux;
    s.notchRatio = std::clamp(finiteOr(p.notchRatio, 1.0f), kMinNotchRatio, kMaxNotchRatio);
    s.type = knownType(p.type) ? p.type : TypeLowPass;
    // Infinities are clamped and a NaN becomes 0. Zero and negative cutoffs are kept here and
    // raised to the 30 Hz floor when the filter uses them.
    s.cutoffInput = std::isnan(p.cutoff) ? 0.0f : std::clamp(p.cutoff, -kMaxCutoffInput, kMaxCutoffInput);
    const float r = std::clamp(finiteOr(p.resonance, 0.0f), 0.0f, kMaxResonance);

    switch (s.type) {
    case TypeLadder: {
        s.mode = ModeLadder;
        const float k = std::min(r * 0.2f, kMaxFeedback);
        // Sending the same feedback again does not request another kick; the target has to change.
        if (k > kLadderKickThreshold && k != s.resTarget) {
            // Three periods of the frequency the filter can actually run at: a cutoff at or
            // below the floor runs at the floor, so the kick never lasts longer than 0.1 s.
            s.kickPeriod = 1.0f / std::max(s.cutoffInput, kCutoffFloor);
            // A loop that is already sounding needs no push. The stored period still serves the
            // next fresh start, which computes its own count from it.
            if (s.level < 0.001f)
                s.kickCounter = kickBlocks(s.kickPeriod);
        }
        s.resTarget = k;
        break;
    }
    case TypeBandPass:
    case TypeNotch:
        s.mode = ModeBiquad;
        // The offset keeps Q above zero, since the coefficient formulas divide by it.
        s.resTarget = r + 0.01f;
        break;
    default:
        s.mode = ModeBiquad;
        // Resonance 0 gives Q = 0.707, the flat Butterworth response without a peak.
        s.resTarget = r * 4.0f + 0.707f;
        break;
    }
}

// Converts three periods into blocks. At 48000 Hz with blocks of 64, a 100 Hz cutoff gives 22.5 +
// 0.1 = 22.6, and counting down by one while above zero makes 23 blocks. The 0.1 guarantees at
// least one block for very short periods.
float MultiModeFilter::kickBlocks(float period) const
{
    return rate_ * 3.0f * period / static_cast<float>(blockLength_) + 0.1f;
}

void MultiModeFilter::processActive()
{
    batching_ = voiceLanes();
    mixClamped_ = batching_ ? mixClampedKernel() : nullptr;
    // The queue marks are valid for one block. One left over would make the lanes run a voice that
    // was not prepared this time.
    std::fill(std::begin(lanes_.queued), std::end(lanes_.queued), 0.0);
    biquadQueued_ = false;
    ladderLanes_.count = 0;
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[v];
        if (v < voiceCount_ && isSounding(v)) {
            renderVoice(v);
            // Written after the render, because renderVoice still needs the state of the previous
            // block to tell a fresh start from a continuing voice.
            s.previousState = VoiceSounding;
        } else {
            s.previousState = VoiceIdle;
        }
    }
    // The queues run after the loop, when the queued voices have taken their share of the FM sum
    // and the drift. Until then their outputs are not written.
    if (biquadQueued_)
        runQueuedBiquads();
    if (ladderLanes_.count > 0)
        runQueuedLadders();
}

void MultiModeFilter::renderVoice(int v)
{
    Voice& s = voices_[v];
    // The renderers read from the start of the line while the mix is written ten samples further
    // on; that offset is the delay.
    float* line = lines_ + v * lineLength_;
    mixAudioInputs(v, line);
    SignalBuffer& out = output(0, v);
    shiftHistory(out);
    gatherFm(v);
    advanceDrift(s);
    if (s.type != s.typeApplied) {
        s.typeApplied = s.type;
        s.previousState = VoiceIdle;  // a new type starts from rest
    }
    if (s.mode == ModeLadder)
        renderLadder(s, line, out.samples);
    else if (batching_ && fmBlockConstant_)
        queueBiquad(v, s, line, out.samples);
    else
        renderBiquad(v, s, line, out.samples);
}

void MultiModeFilter::mixAudioInputs(int v, float* line)
{
    // Brings the last ten samples of the previous block to the front. With blocks shorter than ten
    // samples the two ranges overlap, hence memmove.
    std::memmove(line, line + blockLength_, sizeof(float) * kInputDelay);
    float* block = line + kInputDelay;
    const float* src[kAudioInputs];
    float amount[kAudioInputs];
    int n = 0;
    for (int i = 0; i < kAudioInputs; ++i) {
        // The audio ports follow the FM ports, so audio input 0 is port 3.
        const SignalBuffer* b = input(kFmInputs + i, v);
        if (b && b->samples && audioAmount_[i] != 0.0f) {
            src[n] = b->samples;
            amount[n] = audioAmount_[i];
            ++n;
        }
    }
    if (n == 0) {
        std::memset(block, 0, sizeof(float) * static_cast<size_t>(blockLength_));
        return;
    }
    if (mixClamped_) {
        mixClamped_(src, amount, n, block, blockLength_);
        return;
    }
    for (int i = 0; i < blockLength_; ++i) {
        float sum = amount[0] * src[0][i];
        for (int j = 1; j < n; ++j)
            sum += amount[j] * src[j][i];
        // The limit applies to the sum, not to the single inputs: contributions of 4 and 3 give 7
        // and come out as 5.
        block[i] = clampInput(sum);
    }
}

// Sums the connected FM inputs that have a nonzero amount into the shared buffer. The sum counts
// as block-constant when these inputs are flagged so; then element 0 alone is written and the rest
// may be left from another voice. Readers must check fmBlockConstant_ before going past element 0.
void MultiModeFilter::gatherFm(int v)
{
    const float* src[kFmInputs];
    float amount[kFmInputs];
    int n = 0;
    bool constant = true;
    for (int i = 0; i < kFmInputs; ++i) {
        const SignalBuffer* b = input(i, v);
        if (b && b->samples && fmAmount_[i] != 0.0f) {
            src[n] = b->samples;
            amount[n] = fmAmount_[i];
            ++n;
            constant = constant && b->blockConstant != 0;
        }
    }
    fmBlockConstant_ = constant;
    if (n == 0) {
        // The buffer is cleared once after FM was last in use, then left alone while no input
        // feeds it.
        if (fmSumInUse_)
            std::memset(fmSum_, 0, sizeof(float) * static_cast<size_t>(blockLength_));
        fmSumInUse_ = false;
        return;
    }
    fmSumInUse_ = true;
    const int count = constant ? 1 : blockLength_;
    for (int i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum += amount[j] * src[j][i];
        fmSum_[i] = sum;
    }
}

// Runs once per sounding voice and block. The map and the smoothed drift are shared, so they
// advance faster with more voices, while the smoothed cutoff belongs to the voice.
void MultiModeFilter::advanceDrift(Voice& s)
{
    driftX_ = advanceMap(driftX_, driftR_);
    // The map state in 0..1 is turned into a goal between -1 and 1: a state of 0.36 gives 0.28. At
    // the initial rate of 2e-6 the drift moves toward it by a tiny step.
    driftState_ -= (driftState_ - static_cast<float>(1.0 - 2.0 * driftX_)) * driftRate_;
    // The cutoff covers 7 percent of the remaining distance per block. Without drift, a change
    // from 1000 to 2000 Hz passes through 1070 and then 1135.1.
    s.cutoffCurrent -= (s.cutoffCurrent - (driftState_ * driftAmount_ + 1.0f) * s.cutoffInput) * 0.07f;
}

// runBiquadTargetLanes (VoiceLanes) computes the same, operation for operation: change both together.
void MultiModeFilter::biquadCoefficients(const Voice& s, float f, double* c) const
{
    // The tangent prewarps the cutoff, so that the bilinear transform puts it back at f instead of
    // bending it downward near the top of the range.
    const double w = 2.0 * static_cast<double>(tanLookup(static_cast<float>(kPi) * f * invRate_)) * rate_;
    const double wq = w / static_cast<double>(s.resTarget);
    // Low- and high-pass are scaled by w^2, which leaves the response as it is.
    double B0 = 0.0, B1 = 0.0, B2 = 0.0, A0 = w * w, A1 = wq, A2 = 1.0;
    switch (s.type) {
    case TypeHighPass:
        B2 = 1.0;
        break;
    case TypeBandPass:
        B1 = wq;
        break;
    case TypeNotch: {
        // The zeros sit at ratio x cutoff while the poles stay at the cutoff. The gain at 0 Hz is
        // therefore the ratio squared: 1 for a ratio of 1, and 4 for a ratio of 2.
        const double wn = static_cast<double>(s.notchRatio) * w;
        B0 = wn * wn;
        B2 = 1.0;
        A1 = wn / static_cast<double>(s.resTarget);
        break;
    }
    default:  // low-pass
        B0 = A0;
        break;
    }
    // Bilinear transform, s = (z - 1) / (h (z + 1)).
    const double h = 0.5 / static_cast<double>(rate_);
    const double h2 = h * h;
    // Equals 1 + t / Q + t^2 for low-, high- and band-pass, with t = tan(pi f / rate), so the
    // division below cannot meet zero. A low-pass at a quarter of the rate with Q = 1 has t = 1
    // and a0 = 3, which gives b = 1/3, 2/3, 1/3, a1 = 0 and a2 = 1/3: a gain of 1 at 0 Hz.
    const double a0 = h2 * A0 + h * A1 + A2;
    const double inv = 1.0 / a0;
    // The order is b0, b1, b2, a1, a2, divided by a0. The scalar loops and the lane slots index by
    // it.
    c[0] = (h2 * B0 + h * B1 + B2) * inv;
    c[1] = 2.0 * (h2 * B0 - B2) * inv;
    c[2] = (h2 * B0 - h * B1 + B2) * inv;
    c[3] = 2.0 * (h2 * A0 - A2) * inv;
    c[4] = (h2 * A0 - h * A1 + A2) * inv;
}

// Starts the voice from rest when it was idle or last ran as a ladder, and otherwise leaves it
// alone. It must come before the cutoff and glide checks, which compare against the applied values
// set here.
void MultiModeFilter::startBiquad(int v, Voice& s)
{
    if (s.modeApplied != ModeLadder && s.previousState != VoiceIdle)
        return;
    const float fm0 = fmSum_[0];
    s.cutoffCurrent = s.cutoffInput;
    float f = s.cutoffInput;
    // A sum of zero means a factor of 1, so the table is skipped and the cutoff stays exact.
    if (fm0 != 0.0f)
        f *= expLookup(fm0);
    s.cutoffInUse = clampCutoff(f, ceiling_);
    s.resApplied = s.resTarget;
    s.notchApplied = s.notchRatio;
    s.auxApplied = s.aux;
    s.typeApplied = s.type;
    double c[5];
    biquadCoefficients(s, s.cutoffInUse, c);
    BiquadLanes& L = lanes_;
    // Current and target coefficients are set alike, so a new note does not glide in from the
    // sound of the previous one.
    for (int j = 0; j < 5; ++j)
        L.coef[j][v] = L.target[j][v] = c[j];
    L.x1[v] = L.x2[v] = L.y1[v] = L.y2[v] = 0.0;
    s.level = 1.0f;
    s.modeApplied = ModeBiquad;
}

void MultiModeFilter::setBiquadTargets(int v, const double* c)
{
    for (int j = 0; j < 5; ++j)
        lanes_.target[j][v] = c[j];
}

// Whether the block's cutoff or settings moved, so that the targets must be computed anew for
// the cutoff in use; takes the new settings as applied.
bool MultiModeFilter::moveConstantBiquad(Voice& s)
{
    const float fm0 = fmSum_[0];
    float f = s.cutoffCurrent;
    if (fm0 != 0.0f)
        f *= expLookup(fm0);
    f = clampCutoff(f, ceiling_);
    // The comparison is exact. Right after a fresh start the values agree and nothing is
    // recomputed; later a drifting cutoff can force new targets. The type is missing here because
    // a type change restarts the voice.
    if (s.notchRatio == s.notchApplied && s.aux == s.auxApplied && s.resTarget == s.resApplied &&
        f == s.cutoffInUse)
        return false;
    s.notchApplied = s.notchRatio;
    s.auxApplied = s.aux;
    s.resApplied = s.resTarget;
    s.cutoffInUse = f;
    return true;
}

// The glide coefficient of the block's samples, or 0 when the coefficients stand at their targets.
double MultiModeFilter::glideFor(int v) const
{
    bool gliding = false;
    for (int j = 0; j < 5; ++j)
        gliding = gliding || lanes_.coef[j][v] != lanes_.target[j][v];
    return gliding ? coefSmoothing_ : 0.0;
}

// The scalar counterpart of queueBiquad and runQueuedBiquads: new targets if something moved, then
// the glide coefficient for the block.
double MultiModeFilter::prepareConstantBiquad(int v, Voice& s)
{
    if (moveConstantBiquad(s)) {
        double c[5];
        biquadCoefficients(s, s.cutoffInUse, c);
        setBiquadTargets(v, c);
    }
    return glideFor(v);
}

// Runs one voice on the scalar path. Under varying FM the coefficients are computed anew for each
// sample from a smoothed cutoff; under constant FM they glide toward the block's targets. The
// histories are plain inputs and outputs, so they stay meaningful while the coefficients change.
void MultiModeFilter::renderBiquad(int v, Voice& s, const float* in, float* out)
{
    startBiquad(v, s);
    BiquadLanes& L = lanes_;
    double x1 = L.x1[v], x2 = L.x2[v], y1 = L.y1[v], y2 = L.y2[v];
    const int n = blockLength_;
    if (!fmBlockConstant_) {
        double c[5];
        for (int j = 0; j < 5; ++j)
            c[j] = L.coef[j][v];
        for (int i = 0; i < n; ++i) {
            const float target = expLookup(fmSum_[i]) * s.cutoffCurrent;
            s.cutoffInUse -= (s.cutoffInUse - target) * cutoffSmoothing_;
            s.cutoffInUse = clampCutoff(s.cutoffInUse, ceiling_);
            biquadCoefficients(s, s.cutoffInUse, c);
            const double x = in[i];
            const double y = (c[0] * x + c[1] * x1 + c[2] * x2 - c[4] * y2) - c[3] * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = toOutput(y);
        }
        // Targets follow the last coefficients, so a return to constant FM glides on from where
        // this block ended.
        for (int j = 0; j < 5; ++j)
            L.coef[j][v] = L.target[j][v] = c[j];
        s.resApplied = s.resTarget;
        s.notchApplied = s.notchRatio;
        s.auxApplied = s.aux;
    } else {
        const double k = prepareConstantBiquad(v, s);
        const bool gliding = k != 0.0;
        double b0 = L.coef[0][v], b1 = L.coef[1][v], b2 = L.coef[2][v], a1 = L.coef[3][v], a2 = L.coef[4][v];
        const double tb0 = L.target[0][v], tb1 = L.target[1][v], tb2 = L.target[2][v], ta1 = L.target[3][v],
                     ta2 = L.target[4][v];
        for (int i = 0; i < n; ++i) {
            if (gliding) {
                b0 -= (b0 - tb0) * k;
                b1 -= (b1 - tb1) * k;
                b2 -= (b2 - tb2) * k;
                a1 -= (a1 - ta1) * k;
                a2 -= (a2 - ta2) * k;
            }
            const double x = in[i];
            // The newest output enters last, which keeps the recursion's latency short.
            const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = toOutput(y);
        }
        // Stored before finishBiquad runs, because it compares them with the targets and ends the
        // glide when they are close enough.
        L.coef[0][v] = b0;
        L.coef[1][v] = b1;
        L.coef[2][v] = b2;
        L.coef[3][v] = a1;
        L.coef[4][v] = a2;
    }
    finishBiquad(v, x1, x2, y1, y2);
}

// The biquad lanes finish their blocks the same way (BiquadState::store): change both together.
void MultiModeFilter::finishBiquad(int v, double x1, double x2, double y1, double y2)
{
    // Far below audibility the states are flushed, so that silence never decays into denormals.
    auto flush = [](double v) { return std::abs(v) < 1e-30 ? 0.0 : v; };
    // With the input clamped to +-5 and Q at most about 400, a stable filter stays far below
    // kRunaway. Beyond it, fast cutoff modulation at high Q has made the recursion run away
    // (a time-varying biquad is not stable for every path of its coefficients): restart at rest.
    if (!(std::abs(y1) < kRunaway && std::abs(y2) < kRunaway))
        x1 = x2 = y1 = y2 = 0.0;
    BiquadLanes& L = lanes_;
    L.x1[v] = flush(x1);
    L.x2[v] = flush(x2);
    L.y1[v] = flush(y1);
    L.y2[v] = flush(y2);
    // A glide ends where the step falls below rounding (about 8 ms); from there the
    // coefficients are held exactly and the smoothing is skipped.
    for (int j = 0; j < 5; ++j)
        if (std::abs(L.coef[j][v] - L.target[j][v]) <= 1e-12 * std::abs(L.target[j][v]) + 1e-30)
            L.coef[j][v] = L.target[j][v];
}

// The block-constant biquad of a voice waits for the lanes; what reads the drift and the FM sum,
// which the voices share in turn, runs now, in voice order. The targets are a function of the
// voice's own settings alone: they are computed with the other queued voices'.
void MultiModeFilter::queueBiquad(int voice, Voice& s, const float* in, float* out)
{
    // The fresh start comes first, so that the move check below works on this note's values and
    // not on those of the last one.
    startBiquad(voice, s);
    BiquadLanes& L = lanes_;
    L.queued[voice] = 1.0;
    queuedMoved_[voice] = moveConstantBiquad(s);
    // Only the pointers are kept, so the voice's line and output buffer must stay untouched until
    // the lanes have run.
    L.in[voice] = in;
    L.out[voice] = out;
    biquadQueued_ = true;
}

// Works in two passes: new targets for the moved voices, packed closely together, then the filters
// themselves, with each voice in the slot of its own number.
void MultiModeFilter::runQueuedBiquads()
{
    BiquadLanes& L = lanes_;
    // The new targets of the voices whose settings moved, side by side in lanes.
    BiquadTargetLanes& T = targetLanes_;
    int moved = 0;
    auto settings = [&](int l, const Voice& s) {
        T.cutoff[l] = s.cutoffInUse;
        T.resonance[l] = s.resTarget;
        T.notchRatio[l] = s.notchRatio;
        T.shape[l] = s.type == TypeHighPass ? ShapeHighPass
                     : s.type == TypeBandPass ? ShapeBandPass
                     : s.type == TypeNotch    ? ShapeNotch
                                              : ShapeLowPass;
    };
    for (int v = 0; v < kLaneSlots; ++v)
        if (L.queued[v] != 0.0 && queuedMoved_[v]) {
            // If voices 1, 4 and 6 moved, they take lanes 0, 1 and 2, and this table leads the
            // results back to their slots.
            movedVoice_[moved] = v;
            settings(moved++, voices_[v]);
        }
    if (moved > 0) {
        const int width = doubleLanes();
        // Rounds up to whole vectors: five moved voices at a width of four make eight lanes. The
        // spare lanes repeat the first moved voice, so they compute on valid settings, and their
        // results are not copied out.
        const int padded = (moved + width - 1) / width * width;
        for (int l = moved; l < padded; ++l)
            settings(l, voices_[movedVoice_[0]]);
        T.count = padded;
        T.rate = rate_;
        T.invRate = invRate_;
        T.pi = static_cast<float>(kPi);
        T.tan = tan_;
        runBiquadTargetLanes(T, movedTargets_);
        for (int l = 0; l < moved; ++l)
            for (int j = 0; j < 5; ++j)
                L.target[j][movedVoice_[l]] = movedTargets_[j][l];
    }
    for (int v = 0; v < kLaneSlots; ++v) {
        if (L.queued[v] != 0.0) {
            // Must follow the copying of the new targets, since the glide is found by comparing
            // coefficients with them.
            L.glide[v] = glideFor(v);
        } else {
            L.glide[v] = 0.0;
            // The slot may still hold pointers from an earlier block; writing through them would
            // overwrite the output of a voice rendered elsewhere.
            L.in[v] = laneZero_;
            L.out[v] = laneSink_;
        }
    }
    L.count = kLaneSlots;
    runBiquadLanes(L, blockLength_);  // which finishes the block as finishBiquad does
}

// Four equal one-pole stages through the bilinear transform, with t = 2 tan(pi f / rate). The
// feedback is left out: the loop uses den[j] + k x num[j], so k can move without a new tangent. At
// a quarter of the rate t is 2, which makes num 16, 64, 96, 64, 16 and den 256 followed by zeros.
void MultiModeFilter::ladderCoefficients(Voice& s, float f) const
{
    const double t = 2.0 * static_cast<double>(tanLookup(static_cast<float>(kPi) * f * invRate_));
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t2 * t2;
    s.num[0] = t4;
    s.num[1] = 4.0 * t4;
    s.num[2] = 6.0 * t4;
    s.num[3] = 4.0 * t4;
    s.num[4] = t4;
    s.den[0] = t4 + 8.0 * t3 + 24.0 * t2 + 32.0 * t + 16.0;  // (2 + t)^4
    s.den[1] = 4.0 * t4 + 16.0 * t3 - 64.0 * t - 64.0;
    s.den[2] = 6.0 * t4 - 48.0 * t2 + 96.0;
    s.den[3] = 4.0 * t4 - 16.0 * t3 + 64.0 * t - 64.0;
    s.den[4] = t4 - 8.0 * t3 + 24.0 * t2 - 32.0 * t + 16.0;  // (2 - t)^4
}

void MultiModeFilter::renderLadder(Voice& s, float* in, float* out)
{
    const float fm0 = fmSum_[0];
    if (s.modeApplied != ModeLadder || s.previousState == VoiceIdle) {
        s.cutoffCurrent = s.cutoffInput;
        float f = s.cutoffInput;
        if (fm0 != 0.0f)
            f *= expLookup(fm0);
        s.resApplied = s.resTarget;
        // The ceiling drops as the feedback rises: the factor is 1 at k = 0 and 0.9375 at k = 4.
        const float c = (4.0f - s.resApplied * 0.0625f) * 0.25f;
        s.cutoffInUse = clampCutoff(f, c * ceiling_);
        s.x1 = s.x2 = s.x3 = s.x4 = s.y1 = s.y2 = s.y3 = s.y4 = 0.0;
        s.typeApplied = s.type;
        s.modeApplied = ModeLadder;
        ladderCoefficients(s, s.cutoffInUse);
        s.level = 1.0f;
        s.resScale = 1.0f;
        s.kickCounter = s.resApplied > kLadderKickThreshold ? kickBlocks(s.kickPeriod) : 0.0f;
    }

    const int n = blockLength_;
    if (s.kickCounter > 0.0f) {
        // This advances the shared map, so the drift of the voices that follow continues from the
        // floor value, climbing about fourfold per step at first.
        driftX_ = advanceMap(driftX_, kKickMapParameter);
        const double kick = (2.0 * driftX_ - 1.0) * 2.0;
        // The offset is written into the delay line itself. The newest ten samples lie beyond
        // index n - 1, so they reach the next block without it and are not kicked twice.
        for (int i = 0; i < n; ++i)
            in[i] = static_cast<float>(in[i] + kick);
        s.kickCounter = std::max(s.kickCounter - 1.0f, 0.0f);
    }

    const float c = (4.0f - s.resApplied * 0.0625f) * 0.25f;
    const float top = c * ceiling_;
    bool perSample = !fmBlockConstant_;
    if (fmBlockConstant_) {
        float f = s.cutoffCurrent;
        if (fm0 != 0.0f)
            f *= expLookup(fm0);
        f = clampCutoff(f, top);
        // Small moves are applied at once for the whole block, larger ones are smoothed per
        // sample. Below the ceiling, going from 1000 to 1020 Hz gives 0.980 and stays inside the
        // window; going to 1050 Hz gives 0.952 and does not. At the ceiling the window narrows to
        // about half a percent.
        const float ratio = s.cutoffInUse / f;
        const bool belowTop = s.cutoffInUse < top;
        const float hi = belowTop ? 1.025f : 1.005f;
        const float lo = belowTop ? 0.9756f : 0.995f;
        if (ratio > hi || ratio < lo) {
            // Constant FM filled element 0 alone, so the value is spread over the block before the
            // per-sample loop reads it.
            perSample = true;
            for (int i = 0; i < n; ++i)
                fmSum_[i] = fm0;
        } else {
            s.cutoffInUse = f;
            ladderCoefficients(s, f);
            // Well below self-oscillation the limiter starts afresh with each such block and
            // carries no reduction over.
            if (s.resTarget < 3.5f) {
                s.level = 1.0f;
                s.resScale = 1.0f;
            }
        }
    }

    // The lanes hold one set of num and den per block, so a ladder that moves per sample stays on
    // the scalar path.
    if (batching_ && !perSample) {
        queueLadder(s, in, out);
        return;
    }

    double x1 = s.x1, x2 = s.x2, x3 = s.x3, x4 = s.x4;
    double y1 = s.y1, y2 = s.y2, y3 = s.y3, y4 = s.y4;
    float k = s.resApplied;
    float level = s.level;
    float resScale = s.resScale;
    float gain = s.limiterGain;
    const float kTarget = s.resTarget;
    float kUsed = std::numeric_limits<float>::quiet_NaN();  // never equal: the first sample computes
    double a0 = 0.0;
    double a[5] = {};
    for (int i = 0; i < n; ++i) {
        if (perSample) {
            const float f = clampCutoff(expLookup(fmSum_[i]) * s.cutoffCurrent, top);
            s.cutoffInUse -= (s.cutoffInUse - f) * cutoffSmoothing_;
            ladderCoefficients(s, s.cutoffInUse);
        }
        // The feedback chases its target scaled by the limiter, so a loud loop loses resonance
        // gradually rather than having its output cut.
        k -= (k - kTarget * resScale) * resSmoothing_;
        k = flushTiny(k);
        if (k != kUsed || perSample) {
            // The loop's coefficients are linear in k; they change only while k moves.
            kUsed = k;
            const double kd = k;
            // Here a0 is already the reciprocal. den[0] is (2 + t)^4, at least 16, so with k at
            // zero or above the division is sound.
            a0 = 1.0 / (kd * s.num[0] + s.den[0]);
            for (int j = 1; j < 5; ++j)
                a[j] = kd * s.num[j] + s.den[j];
        }
        const double* b = s.num;
        const double x = in[i];
        // The newest output enters last, which keeps the recursion's latency short.
        const double feedforward = b[0] * x + b[1] * x1 + b[2] * x2 + b[3] * x3 + b[4] * x4;
        double y = ((feedforward - a[4] * y4 - a[3] * y3 - a[2] * y2) - a[1] * y1) * a0;
        if (std::abs(y) < 1e-38)
            y = 0.0;
        const float magnitude = static_cast<float>(std::abs(y));
        // The tracker jumps up to a louder sample at once and falls back smoothly. It follows y
        // before the output gain of 2, so a level of 1 corresponds to an output sample of 2.
        const float released = level - (level - magnitude) * levelRelease_;
        level = magnitude > level ? magnitude : released;  // without a branch on audio data
        if (level < 1.0f) {
            gain = 1.0f;
        } else if (level < 1.3f) {
            gain = 0.99f;
        } else if (level < 1.5f) {
            gain = 0.9f;
        } else if (level < 5.0f) {
            // A level of 2 halves the feedback target. The steps below 1.5 ease into this range.
            gain = 1.0f / level;
        } else {
            // Runaway: drop the resonance and the loop's memory at once.
            k = 0.0f;
            y = 0.0;
            y1 = y2 = y3 = y4 = 0.0;
        }
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        resScale -= (resScale - gain) * resScaleSmoothing_;
        out[i] = toOutput(2.0 * y);
    }
    s.x1 = x1;
    s.x2 = x2;
    s.x3 = x3;
    s.x4 = x4;
    s.y1 = y1;
    s.y2 = y2;
    s.y3 = y3;
    s.y4 = y4;
    // The smoothed feedback is saved, not the target; the next block derives its cutoff ceiling
    // from it.
    s.resApplied = k;
    s.level = flushTiny(level);
    s.resScale = resScale;
    s.limiterGain = gain;
}

// A ladder whose coefficients stand for the block waits for the lanes, like the biquads.
void MultiModeFilter::queueLadder(Voice& s, const float* in, float* out)
{
    LadderLanes& L = ladderLanes_;
    // Ladders are packed in order of arrival, unlike the biquads, so the voice number is noted for
    // the way back. The voice's own copy of the state is out of date until runQueuedLadders
    // returns.
    const int l = L.count++;
    queuedLadder_[l] = static_cast<int>(&s - voices_);
    const double x[4] = {s.x1, s.x2, s.x3, s.x4};
    const double y[4] = {s.y1, s.y2, s.y3, s.y4};
    for (int j = 0; j < 4; ++j) {
        L.x[j][l] = x[j];
        L.y[j][l] = y[j];
    }
    for (int j = 0; j < 5; ++j) {
        L.num[j][l] = s.num[j];
        L.den[j][l] = s.den[j];
    }
    L.k[l] = s.resApplied;
    L.kTarget[l] = s.resTarget;
    L.level[l] = s.level;
    L.resScale[l] = s.resScale;
    L.gain[l] = s.limiterGain;
    L.in[l] = in;
    L.out[l] = out;
}

void MultiModeFilter::runQueuedLadders()
{
    LadderLanes& L = ladderLanes_;
    const int used = L.count;
    const int width = doubleLanes();
    // Three ladders at a width of two occupy four lanes; the spare one is filled below.
    const int padded = (used + width - 1) / width * width;
    for (int l = used; l < padded; ++l) {
        for (int j = 0; j < 4; ++j)
            L.x[j][l] = L.y[j][l] = 0.0;
        for (int j = 0; j < 5; ++j)
            L.num[j][l] = L.den[j][l] = 0.0;
        // With k and the numerator at zero, this 1 is the whole divisor, which keeps the spare
        // lane from dividing by zero.
        L.den[0][l] = 1.0;  // a silent, stable loop
        L.k[l] = L.kTarget[l] = L.resScale[l] = 0.0f;
        L.level[l] = 0.0f;
        L.gain[l] = 1.0f;
        L.in[l] = laneZero_;
        L.out[l] = laneSink_;
    }
    L.count = padded;
    L.resSmoothing = resSmoothing_;
    L.levelRelease = levelRelease_;
    L.resScaleSmoothing = resScaleSmoothing_;
    runLadderLanes(L, blockLength_);
    // Copies back the lanes that hold voices and leaves the padding out, which has no entry in
    // queuedLadder_ for this block.
    for (int l = 0; l < used; ++l) {
        Voice& s = voices_[queuedLadder_[l]];
        s.x1 = L.x[0][l];
        s.x2 = L.x[1][l];
        s.x3 = L.x[2][l];
        s.x4 = L.x[3][l];
        s.y1 = L.y[0][l];
        s.y2 = L.y[1][l];
        s.y3 = L.y[2][l];
        s.y4 = L.y[3][l];
        s.resApplied = L.k[l];
        s.level = flushTiny(L.level[l]);
        s.resScale = L.resScale[l];
        s.limiterGain = L.gain[l];
    }
    L.count = 0;
}

} // namespace morvox
