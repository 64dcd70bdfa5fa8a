#include "VoltageProcessor.h"

#include <algorithm>
#include <cmath>

#include "OnePole.h"

namespace morvox {
namespace {

constexpr float kGlideMs = 0.3f;
constexpr float kSettled = 0.0001f;
constexpr float kMaxGain = 100.0f;

} // namespace

VoltageProcessor::VoltageProcessor()
    : ModuleBase(ModuleTraits{kSizeTag, CodeVoiceCount, CodeVoiceState},
                 {{OutputPort{PortChannel1, false, false}, OutputPort{PortChannel2, false, false},
                   OutputPort{PortChannel3, false, false}, OutputPort{PortChannel4, false, false},
                   OutputPort{PortChannel5, false, false}, OutputPort{PortChannel6, false, false},
                   OutputPort{PortChannel7, false, false}, OutputPort{PortChannel8, false, false}}},
                 {{PortChannel1, PortChannel2, PortChannel3, PortChannel4, PortChannel5, PortChannel6, PortChannel7,
                   PortChannel8}})
{
    for (auto& voices : amInputs_)
        voices.fill(nullptr);
}

int VoltageProcessor::initModule(ModuleParams&)
{
    for (int c = 0; c < kChannels; ++c) {
        const size_t ci = static_cast<size_t>(c);
        inputs_[ci].fill(nullptr);
        amInputs_[ci].fill(nullptr);
        channelListeners_[ci] = 0;
        channelNeedsClear_[ci] = 1;
        computed_[ci] = 0;
        written_[ci].fill(0);
        sign_[ci] = 1.0f;
        gain_[ci] = 1.0f;
        gainState_[ci].fill(0.0f);
        amDepth_[ci] = 1.0f;
        smoothedDepth_[ci] = 1.0f;
        lagState_[ci].fill(0.0f);
        lagCoefficient_[ci] = 1.0f;
        lagTime_[ci] = 0.0f;
        link_[ci] = 0;
    }
    onSampleRate();
    // The lag coefficients stay 1 until a lag time arrives.
    lagCoefficient_.fill(1.0f);
    return 0;
}

void VoltageProcessor::onSampleRate()
{
    samplesPerMs_ = rate_ * 0.001f;
    // Float products, as the glide times have always been computed.
    sampleGlide_ = OnePole::coefficient(kGlideMs * samplesPerMs_);
    blockGlide_ = OnePole::coefficient(kGlideMs * samplesPerMs_, blockLength_);
    for (int c = 0; c < kChannels; ++c)
        lagCoefficient_[static_cast<size_t>(c)] = lagCoefficientFor(lagTime_[static_cast<size_t>(c)]);
}

float VoltageProcessor::lagCoefficientFor(float ms) const
{
    // A time of 0 (or one that is not a time at all) passes the signal through.
    if (!(ms > 0.0f) || !std::isfinite(ms))
        return 1.0f;
    return OnePole::forTime(samplesPerMs_, ms);
}

void VoltageProcessor::applyParams(ModuleParams& params, int code)
{
    auto& p = static_cast<VoltageProcessorParams&>(params);
    const size_t c = clampChannel(p.channel);
    switch (code) {
    case CodeGain: {
        const float g = p.decibel ? std::pow(10.0f, 0.05f * p.gain) : p.gain;
        sign_[c] = p.invert ? -1.0f : 1.0f;
        // At most +40 dB either way, like the amplifier: beyond, a chain of channels would
        // scale its input past any sane bound.
        if (std::isfinite(g))
            gain_[c] = std::clamp(g, -kMaxGain, kMaxGain);
        break;
    }
    case CodeAmDepth:
        if (std::isfinite(p.depth))
            amDepth_[c] = std::clamp(p.depth, -kMaxGain, kMaxGain);
        break;
    case CodeLink:
        // Channel 0 heads every chain and is never linked.
        if (p.channel > 0)
            link_[c] = p.link != 0 ? 1 : 0;
        break;
    case CodeLag:
        lagTime_[c] = std::isfinite(p.lagTime) && p.lagTime > 0.0f ? p.lagTime : 0.0f;
        lagCoefficient_[c] = lagCoefficientFor(lagTime_[c]);
        break;
    default:
        break;
    }
}

SignalBuffer* VoltageProcessor::acquireOutput(int channel, int voice)
{
    if (!storage_)
        return nullptr;
    const size_t c = clampChannel(channel);
    ++channelListeners_[c];
    channelNeedsClear_[c] = 1;
    ++listeners_;
    active_ = true;
    return &output(static_cast<int>(c), std::clamp(voice, 0, kMaxVoices - 1));
}

void VoltageProcessor::releaseOutput(int channel, int)
{
    const size_t c = clampChannel(channel);
    if (channelListeners_[c] > 0)
        --channelListeners_[c];
    if (listeners_ > 0)
        --listeners_;
    active_ = listeners_ > 0;
}

void VoltageProcessor::connectInput(int channel, const SignalBuffer* source, int voice)
{
    if (voice >= 0 && voice < kMaxVoices)
        inputs_[clampChannel(channel)][static_cast<size_t>(voice)] = source;
}

void VoltageProcessor::connectAmInput(int channel, const SignalBuffer* source, int voice)
{
    if (voice >= 0 && voice < kMaxVoices)
        amInputs_[clampChannel(channel)][static_cast<size_t>(voice)] = source;
}

void VoltageProcessor::onVoiceDropped(int voice)
{
    // The base has zeroed the voice's storage; it restarts like a voice that fell silent.
    for (int c = 0; c < kChannels; ++c) {
        const size_t ci = static_cast<size_t>(c);
        gainState_[ci][static_cast<size_t>(voice)] = gain_[ci];
        lagState_[ci][static_cast<size_t>(voice)] = 0.0f;
        written_[ci][static_cast<size_t>(voice)] = 0;
    }
}

int VoltageProcessor::chainHead(int channel) const
{
    int k = channel;
    while (k > 0 && link_[static_cast<size_t>(k)])
        --k;
    return k;
}

void VoltageProcessor::clearVoice(int channel, int voice)
{
    const size_t c = static_cast<size_t>(channel);
    const size_t v = static_cast<size_t>(voice);
    clearStorage(output(channel, voice));
    gainState_[c][v] = gain_[c];
    lagState_[c][v] = 0.0f;
    written_[c][v] = 0;
}

void VoltageProcessor::process()
{
    if (!storage_)
        return;
    // A linked channel computes only for a head that is computed in this block too: adding into
    // a head that nobody listens to would pile every block onto the same stale samples.
    for (int c = 0; c < kChannels; ++c) {
        const size_t ci = static_cast<size_t>(c);
        const bool own = channelListeners_[ci] > 0;
        const bool forHead = link_[ci] && channelListeners_[static_cast<size_t>(chainHead(c))] > 0;
        computed_[ci] = (own || forHead) ? 1 : 0;
    }
    for (int c = 0; c < kChannels; ++c) {
        if (computed_[static_cast<size_t>(c)])
            runChannel(c);
        else
            idleChannel(c);
    }
    for (int c = 0; c < kChannels; ++c)
        if (computed_[static_cast<size_t>(c)] && lagCoefficient_[static_cast<size_t>(c)] < 1.0f)
            lagChannel(c);
}

void VoltageProcessor::idleChannel(int channel)
{
    const size_t c = static_cast<size_t>(channel);
    if (channelNeedsClear_[c]) {
        channelNeedsClear_[c] = 0;
        for (int v = 0; v < voiceCount_; ++v)
            clearVoice(channel, v);
    }
    for (int v = 0; v < voiceCount_; ++v)
        output(channel, v).blockConstant = 1;
}

void VoltageProcessor::runChannel(int channel)
{
    const size_t c = static_cast<size_t>(channel);
    // Cleared once when it next finds itself idle, whether it ran for itself or for its head.
    channelNeedsClear_[c] = 1;
    smoothedDepth_[c] = flushTiny(smoothedDepth_[c] + (amDepth_[c] - smoothedDepth_[c]) * blockGlide_);
    const int head = chainHead(channel);
    const bool addsToHead = link_[c] && head != channel && channelListeners_[static_cast<size_t>(head)] > 0;
    const float sign = sign_[c];
    const float gain = gain_[c];
    const float depth = smoothedDepth_[c];

    std::array<GlidingVoice, kMaxVoices> gliding;
    std::array<int, kMaxVoices> sourced;
    int glidingCount = 0;
    int sourcedCount = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        const size_t vi = static_cast<size_t>(v);
        SignalBuffer& out = output(channel, v);
        if (!isSounding(v)) {
            out.blockConstant = 1;
            if (written_[c][vi])
                clearVoice(channel, v);
            continue;
        }
        shiftHistory(out);
        written_[c][vi] = 1;
        const SignalBuffer* src = readInput(inputs_[c].data(), v);
        if (!src || !src->samples) {
            std::fill(out.samples, out.samples + blockLength_, 0.0f);
            if (!link_[c])
                out.blockConstant = 1;
            continue;
        }
        sourced[static_cast<size_t>(sourcedCount++)] = v;
        const SignalBuffer* am = readInput(amInputs_[c].data(), v);
        if (am && !am->samples)
            am = nullptr;
        const bool amPerSample = am && !am->blockConstant;
        // Audio-rate AM makes even a constant input vary inside the block.
        out.blockConstant = (src->blockConstant && !amPerSample) ? 1 : 0;

        // The clamp comes before the sign: an inverted channel's gain never turns positive.
        const float target = am ? sign * std::max(0.0f, gain + depth * am->samples[0]) : sign * gain;
        const float g = gainState_[c][vi];
        if (!amPerSample && std::fabs(g - target) <= kSettled) {
            gainState_[c][vi] = target;
            const float* in = src->samples;
            float* o = out.samples;
            // Flushed, as below: a tiny input times a tiny gain is denormal.
            for (int i = 0; i < blockLength_; ++i)
                o[i] = flushTiny(in[i] * target);
        } else {
            gliding[static_cast<size_t>(glidingCount++)] =
                GlidingVoice{v, src->samples, amPerSample ? am->samples : nullptr, out.samples, target};
        }
    }
    glide(channel, gliding.data(), glidingCount);

    if (addsToHead) {
        for (int j = 0; j < sourcedCount; ++j) {
            const int v = sourced[static_cast<size_t>(j)];
            const SignalBuffer& out = output(channel, v);
            SignalBuffer& h = output(head, v);
            if (h.blockConstant)
                h.blockConstant = out.blockConstant;
            const float* o = out.samples;
            float* sum = h.samples;
            for (int i = 0; i < blockLength_; ++i)
                sum[i] = flushTiny(sum[i] + o[i]);
        }
    }
}

// The per-sample gain glide of every voice that is not settled. The voices run side by side, so
// that their one-pole recurrences overlap in the processor instead of waiting on each other.
void VoltageProcessor::glide(int channel, const GlidingVoice* voices, int count)
{
    if (count == 0)
        return;
    const size_t c = static_cast<size_t>(channel);
    const float sign = sign_[c];
    const float gain = gain_[c];
    const float depth = smoothedDepth_[c];
    const float k = sampleGlide_;
    std::array<float, kMaxVoices> g;
    for (int j = 0; j < count; ++j)
        g[static_cast<size_t>(j)] = gainState_[c][static_cast<size_t>(voices[j].voice)];
    for (int i = 0; i < blockLength_; ++i) {
        for (int j = 0; j < count; ++j) {
            const GlidingVoice& w = voices[j];
            const float t = w.am ? sign * std::max(0.0f, gain + depth * w.am[i]) : w.target;
            const float next = OnePole::step(g[static_cast<size_t>(j)], t, k);
            g[static_cast<size_t>(j)] = next;
            w.out[i] = flushTiny(w.in[i] * next);
        }
    }
    // A non-finite AM sample must not leave the glide stuck at infinity or NaN.
    for (int j = 0; j < count; ++j) {
        const float last = g[static_cast<size_t>(j)];
        gainState_[c][static_cast<size_t>(voices[j].voice)] = std::isfinite(last) ? last : sign * gain;
    }
}

// The lag of one channel, all sounding voices side by side for the same reason.
void VoltageProcessor::lagChannel(int channel)
{
    const size_t c = static_cast<size_t>(channel);
    const float k = lagCoefficient_[c];
    std::array<float*, kMaxVoices> x;
    std::array<float, kMaxVoices> y;
    std::array<int, kMaxVoices> voice;
    int count = 0;
    for (int v = 0; v < voiceCount_; ++v) {
        if (!isSounding(v))
            continue;
        x[static_cast<size_t>(count)] = output(channel, v).samples;
        y[static_cast<size_t>(count)] = lagState_[c][static_cast<size_t>(v)];
        voice[static_cast<size_t>(count)] = v;
        ++count;
    }
    for (int i = 0; i < blockLength_; ++i) {
        for (int j = 0; j < count; ++j) {
            const size_t js = static_cast<size_t>(j);
            // OnePole::step: a lag from a tiny state would pass through denormals within the block.
            y[js] = OnePole::step(y[js], x[js][i], k);
            x[js][i] = y[js];
        }
    }
    // A non-finite input must not stay in the filter once the input is sane again.
    for (int j = 0; j < count; ++j) {
        const float last = y[static_cast<size_t>(j)];
        lagState_[c][static_cast<size_t>(voice[static_cast<size_t>(j)])] = std::isfinite(last) ? flushTiny(last) : 0.0f;
    }
}

} // namespace morvox
