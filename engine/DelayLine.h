#pragma once
// A circular sample line read back at a fractional delay in milliseconds.
//
// The line holds N = int(longest ms x 96) samples of history, enough for the longest delay at
// 96 kHz. Every sample is stored twice, N apart, so a read of up to N - 1 samples back never
// wraps. Reads are clamped to what the line holds: at higher rates (or for a negative or
// non-finite delay) the read sits at the nearest delay the line can give.
//
// Clearing costs nothing: the line counts the samples pushed since it was last cleared and reads
// anything older as 0, so a flush never zeroes megabytes on the audio thread.
#include <cstdint>
#include <type_traits>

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

    void push(float x) { pushAt(buffer_, x, writeIndex_, mirrorIndex_, newest_, valid_); }

    // The sample delayMs back from the newest one, interpolated by the line's mode.
    float read(float delayMs);

    // For each j < n, push(x[j]) and then y[j] = read(delayMs[j]): the line's state stays in
    // registers through the block instead of going to memory around every sample.
    void pushRead(const float* x, const float* delayMs, float* y, int n);
    // For each j < n, y[j] = read(delayMs[j]) and then push(cleanSample(y[j] * feedback[j] + in[j])):
    // a line fed back into itself, in registers through the block.
    void echo(const float* delayMs, const float* in, const float* feedback, float* y, int n);

    // From now on the line reads as zeros until new samples arrive; constant time.
    void clear()
    {
        valid_ = 0;
        allpassState_ = 0.0f;
    }
    void freeBuffers();

    int32_t historyLength() const { return history_; }
    float samplesPerMs() const { return samplesPerMs_; }
    bool hasBuffer() const { return buffer_ != nullptr; }
    // Samples pushed since the last clear (at most N): how far back the line holds sound.
    int32_t validLength() const { return valid_; }

private:
    void pushAt(float* buffer, float x, int32_t& write, int32_t& mirror, int32_t& newest, int32_t& valid) const
    {
        buffer[write] = x;
        buffer[mirror] = x;
        newest = write;
        if (++write == length_) {
            write = history_;
            mirror = 0;
        } else {
            ++mirror;
        }
        if (valid < history_)
            ++valid;
    }

    // f(std::integral_constant<int32_t, mode>) for the line's mode: one loop per mode, no switch inside.
    template <class F>
    decltype(auto) withMode(F f) const
    {
        switch (mode_) {
        case ModeAllpass:
            return f(std::integral_constant<int32_t, ModeAllpass>{});
        case ModeSpline:
            return f(std::integral_constant<int32_t, ModeSpline>{});
        case ModeNearest:
            return f(std::integral_constant<int32_t, ModeNearest>{});
        default:
            return f(std::integral_constant<int32_t, ModeLinear>{});
        }
    }

    // How a delay in milliseconds becomes samples. Block loops hold a copy: the line's own
    // fields would be read again after every store into the buffer.
    struct Reach {
        float samplesPerMs;
        float maxDelaySamples;
    };
    Reach reach() const { return {samplesPerMs_, maxDelaySamples_}; }

    // A delay in samples, limited to what the line can give.
    static float limitedSamples(Reach reach, float delayMs)
    {
        float d = delayMs * reach.samplesPerMs;
        if (!(d > 0.0f))
            d = 0.0f;  // also catches NaN
        if (d > reach.maxDelaySamples)
            d = reach.maxDelaySamples;
        return d;
    }
    static int32_t wholeSamples(Reach reach, float delayMs) { return static_cast<int32_t>(limitedSamples(reach, delayMs)); }

    template <int32_t Mode>
    static float readAt(const float* buffer, int32_t newest, int32_t valid, Reach reach, float delayMs, float& allpass)
    {
        const float d = limitedSamples(reach, delayMs);
        const int32_t i = static_cast<int32_t>(d);
        const float f = d - static_cast<float>(i);
        const float* p = buffer + (newest - i);
        float b0 = p[0];
        float b1 = p[-1];
        float b2 = p[-2];
        if (i + 2 >= valid) {  // reaches back before the last clear
            b0 = i < valid ? b0 : 0.0f;
            b1 = i + 1 < valid ? b1 : 0.0f;
            b2 = i + 2 < valid ? b2 : 0.0f;
        }
        if constexpr (Mode == ModeAllpass) {
            const float y = (1.0f - f) * (b0 - allpass) + b1;
            allpass = y;
            return y;
        } else if constexpr (Mode == ModeSpline) {
            const float g = 1.0f - f;
            return (1.5f * f * f - 0.5f * (f + 1.0f) * (f + 1.0f)) * b1 - 0.5f * g * g * b0 - 0.5f * f * f * b2;
        } else if constexpr (Mode == ModeNearest) {
            return b0;
        } else {
            return (1.0f - f) * b0 + f * b1;
        }
    }

    void pushBlock(const float* x, int n);
    template <int32_t Mode>
    void echoAs(const float* delayMs, const float* in, const float* feedback, float* y, int n);
    template <int32_t Mode>
    void pushReadAs(const float* x, const float* delayMs, float* y, int n);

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
    int32_t valid_ = 0;  // the newest valid_ samples were pushed since the last clear
};

inline float DelayLine::read(float delayMs)
{
    return withMode([&](auto mode) { return readAt<mode()>(buffer_, newest_, valid_, reach(), delayMs, allpassState_); });
}

} // namespace morvox
