#pragma once
// A tracking generator plays a drawn curve as a control signal. One playhead per generator runs
// through the curve at a rate in hertz or locked to the tempo; each voice offsets it by its input
// (1) times the input amount times half the curve, so that with rate 0 the input alone picks the
// point and the curve is a transfer function. The curve is read once per block with linear
// interpolation and smoothed per sample by a one-pole lag: output 3.
//
// The table (255 points) is allocated by init; a curve of 2 to 255 points is copied into it, and
// the first one fixes its length. Every position is wrapped into the table by floor-based
// modulo, so no input, however large or undefined, can stall a loop or read outside the table.
#include <array>

#include "Module.h"

namespace morvox {

class TrackingGenerator : public ModuleBase<1, 1> {
public:
    static constexpr int kSizeTag = 36;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 36, CodeVoiceState = 38, CodeParameters = 39 };
    enum Port { PortOut = 3 };
    enum InputPort { PortInput = 1 };
    static constexpr int kMaxCurvePoints = 255;
    static constexpr int kMinCurvePoints = 2;
    // Above this playhead rate an unpatched generator shows no direction.
    static constexpr float kDirectionRateLimit = 7.0f;

    TrackingGenerator();
    // The base's destructor cannot reach freeModule any more.
    ~TrackingGenerator() override { freeBuffers(); }

    // Copies a curve of count points (non-finite points read as 0). 0, or 1 when the curve was
    // refused: no table, fewer than 2 or more than 255 points, or another length than the first.
    int setCurve(const float* points, int count);
    // The playhead for the display: -1 .. 1 along the curve, plus 100 while it moves forward and
    // minus 100 while it moves backward.
    float position() const { return displayPosition_; }

    float rate() const { return playheadRate_; }
    float phase() const { return phase_; }
    int lastIndex() const { return lastIndex_; }
    bool hasCurve() const { return curveLength_ > 0; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    void setSmoothingCoefficient(float c);
    float wrap(float position) const;
    float lookup(float position) const;

    float* table_ = nullptr;  // kMaxCurvePoints floats from init on
    int curveLength_ = 0;     // 0 until the first curve
    int lastIndex_ = 100;
    int halfIndex_ = 50;
    int quarterIndex_ = 25;
    int threeQuarterIndex_ = 75;
    float inputAmount_ = 1.0f;
    float playheadRate_ = 0.1f;
    float blockDuration_ = 0.0f;
    float phase_ = 0.0f;
    float displayPosition_ = 0.0f;
    float smoothing_ = 0.0f;
    bool smoothingSet_ = false;
    float smoothingCoefficient_ = 0.0f;  // 0 until the first parameters: the output stays 0
    float* decay_ = nullptr;             // the lag's step response over one block
    std::array<float, kMaxVoices> previousPosition_{};
    std::array<float, kMaxVoices> smoothed_{};
    std::array<bool, kMaxVoices> written_{};
};

} // namespace morvox
