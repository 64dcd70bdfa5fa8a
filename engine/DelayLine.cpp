#include "DelayLine.h"

#include <algorithm>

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

void DelayLine::freeBuffers()
{
    engineRelease(buffer_);
    valid_ = 0;
}

} // namespace morvox
