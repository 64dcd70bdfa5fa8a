#pragma once
// A circular sample line read back at a fractional delay in milliseconds.
//
// The line holds N = int(longest ms x 96) samples of history, enough for the longest delay at
// 96 kHz. Every sample is stored twice, N apart, so a read of up to N - 1 samples back never
// wraps. Reads are clamped to what the line holds: at higher rates (or for a negative or
// non-finite delay) the read sits at the nearest delay the line can give.
//
// The line also remembers how far back it may hold non-zero samples, so clearing a line that
// carried nothing (or only silence for its whole length) costs nothing.
#include <cstdint>

namespace morvox {

class DelayLine {
public:
    enum Mode : int32_t {
        ModeLinear = 1,      // also 3 and any value other than 2, 4, 5
        ModeAllpass = 2,     // first-order allpass interpolation
        ModeSpline = 4,      // quadratic B-spline through three samples, polarity inverted
        ModeNearest = 5,     // whole samples, the fraction dropped
    };

    static constexpr float kSamplesPerMsCapacity = 96.0f;

    DelayLine() = default;
    ~DelayLine() { freeBuffers(); }
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // 0, or 1 when the buffer cannot be allocated (the line is then left without one).
    int init(float rate, float longestMs);
    // Allocates a zeroed buffer again after freeBuffers; 0, or 1 when memory ran out.
    int ensureBuffer();
    void setSampleRate(float rate);
    void setMode(int32_t mode) { mode_ = mode; }
    int32_t mode() const { return mode_; }

    void push(float x)
    {
        buffer_[writeIndex_] = x;
        buffer_[mirrorIndex_] = x;
        newest_ = writeIndex_;
        if (++writeIndex_ == length_) {
            writeIndex_ = history_;
            mirrorIndex_ = 0;
        } else {
            ++mirrorIndex_;
        }
        trackDirty(x);
    }

    // The sample delayMs back from the newest one, interpolated by the line's mode.
    float read(float delayMs)
    {
        float d = delayMs * samplesPerMs_;
        if (!(d > 0.0f))
            d = 0.0f;  // also catches NaN
        if (d > maxDelaySamples_)
            d = maxDelaySamples_;
        const int32_t i = static_cast<int32_t>(d);
        const float f = d - static_cast<float>(i);
        const float* p = buffer_ + (newest_ - i);
        const float b0 = p[0];
        const float b1 = p[-1];
        switch (mode_) {
        case ModeAllpass: {
            const float y = (1.0f - f) * (b0 - allpassState_) + b1;
            allpassState_ = y;
            return y;
        }
        case ModeSpline: {
            const float b2 = p[-2];
            const float g = 1.0f - f;
            return (1.5f * f * f - 0.5f * (f + 1.0f) * (f + 1.0f)) * b1 - 0.5f * g * g * b0 - 0.5f * f * f * b2;
        }
        case ModeNearest:
            return b0;
        default:
            return (1.0f - f) * b0 + f * b1;
        }
    }

    // Zeroes what the line may hold; free when nothing non-zero was pushed since the last clear.
    void clear();
    void freeBuffers();

    int32_t historyLength() const { return history_; }
    float samplesPerMs() const { return samplesPerMs_; }
    bool hasBuffer() const { return buffer_ != nullptr; }
    // How many of the newest positions may hold non-zero samples (what clear would zero).
    int32_t dirtySpan() const { return dirty_ - quiet_; }

private:
    void trackDirty(float x)
    {
        if (x != 0.0f) {
            quiet_ = 0;
            if (dirty_ < history_)
                ++dirty_;
        } else if (dirty_ > 0) {
            if (dirty_ < history_)
                ++dirty_;
            if (++quiet_ >= dirty_)
                dirty_ = quiet_ = 0;  // every non-zero sample has been overwritten
        }
    }

    float* buffer_ = nullptr;
    int32_t history_ = 0;      // N
    int32_t length_ = 0;       // 2N
    int32_t newest_ = 0;       // N..2N-1
    int32_t writeIndex_ = 0;   // N..2N-1
    int32_t mirrorIndex_ = 0;  // writeIndex_ - N
    float rate_ = 0.0f;
    float samplesPerMs_ = 0.0f;
    float maxDelaySamples_ = 0.0f;  // N - 3: the spline reads two samples beyond the delay
    float allpassState_ = 0.0f;
    int32_t mode_ = ModeSpline;
    // The newest dirty_ positions may hold non-zero samples, of which the newest quiet_ are zero.
    int32_t dirty_ = 0;
    int32_t quiet_ = 0;
};

} // namespace morvox
