#pragma once
// Stereo chorus of the mono bus, outside the patch bay.
//
// The mono input goes into two 1000 ms lines read back in the inverted spline mode, so the wet
// signal has the opposite polarity of the dry one. Each side's delay is
//   modulation time x 4^(depth x s) + (1 +- v) x offset amplitude x 50   (milliseconds),
// s the main LFO's sine and v the slow LFO's: the main LFO sweeps both sides exponentially around
// the modulation time, the slow one pulls them apart. Wet, depth and modulation time glide with
// a 0.3 ms one-pole per sample. The wet signal is added to the outputs; the engine keeps the dry
// side and the on flag.
#include "DelayLine.h"
#include "ModuleParams.h"
#include "TableOscillator.h"

namespace morvox {

class ChorusEffect {
public:
    enum Code { CodeParameters = 25 };

    static constexpr float kLineMs = 1000.0f;

    ChorusEffect() = default;
    ChorusEffect(const ChorusEffect&) = delete;
    ChorusEffect& operator=(const ChorusEffect&) = delete;

    // 0, or 1 when memory ran out (everything freed).
    int init(int rate, int blockLength);
    void setSampleRate(float rate);
    int setParams(ChorusParams& params, int code);
    // Adds the chorus of mono into left and right (count samples).
    void process(const float* mono, float* left, float* right, int count);
    void clear();
    void freeBuffers();

    // The delays the next sample reads at, in milliseconds.
    float leftDelayMs() const { return factor_ * modulationTime_ + leftOffset_; }
    float rightDelayMs() const { return factor_ * modulationTime_ + rightOffset_; }
    float wet() const { return wet_; }

private:
    static constexpr int kChunk = 64;  // samples whose per-sample values live on the stack at once

    void processChunk(const float* mono, float* left, float* right, int n);

    float rate_ = 0.0f;
    float glide_ = 0.0f;
    int blockLength_ = 0;
    float wetTarget_ = 0.0f;
    float wet_ = 0.0f;
    float depthTarget_ = 0.0f;
    float depth_ = 0.0f;
    float modulationTimeTarget_ = 0.0f;
    float modulationTime_ = 0.0f;
    float factor_ = 0.0f;
    float offsetAmplitude_ = 0.0f;
    float leftOffset_ = 0.0f;
    float rightOffset_ = 0.0f;
    DelayLine left_;
    DelayLine right_;
    TableOscillator mainLfo_;
    TableOscillator slowLfo_;
};

} // namespace morvox
