#include "DelayLine.h"

#include <algorithm>
#include <cstring>

#include "EngineAlloc.h"

namespace morvox {

namespace {

void zeroRange(float* buffer, int32_t from, int32_t to)  // [from, to)
{
    if (to > from)
        std::memset(buffer + from, 0, sizeof(float) * static_cast<size_t>(to - from));
}

} // namespace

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
    dirty_ = quiet_ = 0;
    return 0;
}

void DelayLine::setSampleRate(float rate)
{
    rate_ = rate;
    samplesPerMs_ = rate * 0.001f;
}

void DelayLine::clear()
{
    allpassState_ = 0.0f;
    if (!buffer_ || dirty_ == 0)
        return;
    // Ages quiet_..dirty_-1 back from the newest sample, in the copy that holds them without
    // wrapping, and then the same samples in the other copy.
    const int32_t lo = newest_ - (dirty_ - 1);
    const int32_t hi = newest_ - quiet_ + 1;  // exclusive
    zeroRange(buffer_, lo, hi);
    const int32_t split = std::clamp(history_, lo, hi);
    zeroRange(buffer_, lo + history_, split + history_);  // lower copy's partners above
    zeroRange(buffer_, split - history_, hi - history_);  // upper copy's partners below
    dirty_ = quiet_ = 0;
}

void DelayLine::freeBuffers()
{
    engineRelease(buffer_);
    dirty_ = quiet_ = 0;
}

} // namespace morvox
