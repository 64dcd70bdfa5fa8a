#pragma once
// A table-lookup sine LFO that also turns its value into an exponential factor 4^(x * value)
// through a second table. Both tables are built once in init.
#include <cstdint>

#include "LookupTable.h"

namespace morvox {

class TableOscillator {
public:
    static constexpr int32_t kSineLength = 8192;        // one period; one guard entry follows
    static constexpr int32_t kExponentLength = 8192;
    static constexpr int32_t kExponentLastIndex = 8190;  // 4^+1; entry 8191 is the guard
    static constexpr float kExponentCentre = 4095.0f;    // 4^0

    TableOscillator() = default;
    ~TableOscillator() { freeBuffers(); }
    TableOscillator(const TableOscillator&) = delete;
    TableOscillator& operator=(const TableOscillator&) = delete;

    // Builds both tables; phase 0, 0.1 Hz. 0, or 1 when a table cannot be allocated (both freed).
    int init(float rate);
    void setSampleRate(float rate);
    // Hertz; below 0.000001 (or not a number) counts as 0.000001, above half the rate as half.
    void setFrequency(float hz);
    float frequency() const { return frequency_; }

    // Advances one sample and returns the new sine value.
    float tick()
    {
        value_ = advance(phase_);
        return value_;
    }

    // tick() n times, the values into values.
    void tickBlock(float* values, int n)
    {
        float phase = phase_;
        for (int j = 0; j < n; ++j) {
            values[j] = advance(phase);
        }
        phase_ = phase;
        if (n > 0)
            value_ = values[n - 1];
    }

    // 4^(x * value) for |x * value| <= 1; the table's ends beyond that.
    float expFactor(float x) const { return expFactorOf(x, value_); }
    // The same for a value the oscillator had.
    float expFactorOf(float x, float value) const
    {
        float y = x * value * kExponentCentre + kExponentCentre;
        if (!(y > 0.0f))
            y = 0.0f;
        if (y > static_cast<float>(kExponentLastIndex))
            y = static_cast<float>(kExponentLastIndex);
        return readAt(exponent_, y);
    }

    float value() const { return value_; }
    float phase() const { return phase_; }
    void freeBuffers();

private:
    float advance(float& phase) const
    {
        phase += step_;
        if (phase >= static_cast<float>(kSineLength))
            phase -= static_cast<float>(kSineLength);
        return readAt(sine_, phase);
    }
    void updateStep();

    float* sine_ = nullptr;      // kSineLength + 1 entries
    float* exponent_ = nullptr;  // kExponentLength entries
    float rate_ = 0.0f;
    float phase_ = 0.0f;         // 0 <= phase < kSineLength
    float frequency_ = 0.1f;
    float step_ = 0.0f;          // table entries per sample
    float value_ = 0.0f;
};

} // namespace morvox
