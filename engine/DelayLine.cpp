#include "DelayLine.h"

#include <algorithm>
#include <cstring>

#include "EffectMath.h"
#include "EngineAlloc.h"

namespace morvox {

int DelayLine::init(float rate, float longestMs)
{
    freeBuffers();
    // At least a few samples, so that a read always has its three neighbours.
    history_ = std::max(static_cast<int32_t>(longestMs * kSamplesPerMsCapacity), int32_t{4});
    length_ = 2 * history_;
    maxDelaySamples_ = static_cast<float>(history_ - 3);
    setSampleRate(rate);
    mode_ = ModeSpline;
    return ensureBuffer();
}

int DelayLine::ensureBuffer()
{
    if (buffer_)
        return 0;
    if (length_ <= 0)
        return 1;
    buffer_ = engineAlloc<float>(static_cast<size_t>(length_));
    if (!buffer_)
        return 1;
    writeIndex_ = newest_ = history_;
    mirrorIndex_ = 0;
    allpassState_ = 0.0f;
    valid_ = 0;
    return 0;
}

void DelayLine::setSampleRate(float rate)
{
    rate_ = rate;
    samplesPerMs_ = rate * 0.001f;
}

template <int32_t Mode>
void DelayLine::pushReadAs(const float* x, const float* delayMs, float* y, int n)
{
    float* const buffer = buffer_;
    int32_t write = writeIndex_, mirror = mirrorIndex_, newest = newest_, valid = valid_;
    float allpass = allpassState_;
    const Reach r = reach();
    for (int j = 0; j < n; ++j) {
        pushAt(buffer, x[j], write, mirror, newest, valid);
        y[j] = readAt<Mode>(buffer, newest, valid, r, delayMs[j], allpass);
    }
    writeIndex_ = write;
    mirrorIndex_ = mirror;
    newest_ = newest;
    valid_ = valid;
    allpassState_ = allpass;
}

void DelayLine::pushBlock(const float* x, int n)
{
    // push(x[j]) for each j, as runs up to the buffer's end.
    for (int j = 0; j < n;) {
        const int run = std::min(n - j, length_ - writeIndex_);
        std::memcpy(buffer_ + writeIndex_, x + j, sizeof(float) * static_cast<size_t>(run));
        std::memcpy(buffer_ + mirrorIndex_, x + j, sizeof(float) * static_cast<size_t>(run));
        j += run;
        writeIndex_ += run;
        mirrorIndex_ += run;
        newest_ = writeIndex_ - 1;
        if (writeIndex_ == length_) {
            writeIndex_ = history_;
            mirrorIndex_ = 0;
        }
    }
    valid_ = std::min(valid_ + n, history_);
}

void DelayLine::pushRead(const float* x, const float* delayMs, float* y, int n)
{
    if (mode_ == ModeSpline && n > 0) {
        // The whole block pushed first, then read: the same values, as long as no read reaches a
        // sample the block's later ones overwrite (or NaN, which the check refuses).
        const float farthest = static_cast<float>(history_ - 3 - n);
        bool near = farthest >= 0.0f;
        for (int j = 0; j < n; ++j)
            near &= delayMs[j] * samplesPerMs_ <= farthest;
        if (near) {
            // Sample j lands at writeIndex_ + j, or history_ earlier past the buffer's end.
            const int32_t base = writeIndex_ + n - 1 < length_ ? writeIndex_ : writeIndex_ - history_;
            const int32_t valid = valid_;
            pushBlock(x, n);
            const Reach r = reach();
            float unused = 0.0f;
            for (int j = 0; j < n; ++j)
                y[j] = readAt<ModeSpline>(buffer_, base + j, std::min(valid + 1 + j, history_), r, delayMs[j], unused);
            return;
        }
    }
    withMode([&](auto mode) { pushReadAs<mode()>(x, delayMs, y, n); });
}

template <int32_t Mode>
void DelayLine::echoAs(const float* delayMs, const float* in, const float* feedback, float* y, int n)
{
    float* const buffer = buffer_;
    int32_t write = writeIndex_, mirror = mirrorIndex_, newest = newest_, valid = valid_;
    float allpass = allpassState_;
    const Reach r = reach();
    for (int j = 0; j < n; ++j) {
        const float echo = readAt<Mode>(buffer, newest, valid, r, delayMs[j], allpass);
        pushAt(buffer, cleanSample(echo * feedback[j] + in[j]), write, mirror, newest, valid);
        y[j] = echo;
    }
    writeIndex_ = write;
    mirrorIndex_ = mirror;
    newest_ = newest;
    valid_ = valid;
    allpassState_ = allpass;
}

void DelayLine::echo(const float* delayMs, const float* in, const float* feedback, float* y, int n)
{
    constexpr int kRun = 64;
    if (mode_ == ModeNearest && n > 0 && n <= kRun) {
        // One whole-sample delay through the block (a held time, or one gliding by less than a
        // sample), reaching back before the block, into what the line holds: the echoes are a
        // run of the line read in vectors, then the block is pushed.
        const Reach r = reach();
        const int32_t i = wholeSamples(r, delayMs[0]);
        bool held = i >= n && i <= history_ - 3 - n && i < valid_;
        for (int j = n - 1; held && j > 0; --j)  // from the end: a fast glide fails at once
            held = wholeSamples(r, delayMs[j]) == i;
        if (held) {
            // Sample j reads back from newest_ + j, or from history_ earlier past the buffer's end.
            const int32_t base = newest_ + n - 1 < length_ ? newest_ : newest_ - history_;
            const float* from = buffer_ + (base - i);
            float x[kRun];
            for (int j = 0; j < n; ++j) {
                y[j] = from[j];
                x[j] = cleanSample(y[j] * feedback[j] + in[j]);
            }
            pushBlock(x, n);
            return;
        }
    }
    withMode([&](auto mode) { echoAs<mode()>(delayMs, in, feedback, y, n); });
}

void DelayLine::freeBuffers()
{
    engineRelease(buffer_);
    valid_ = 0;
}

} // namespace morvox
