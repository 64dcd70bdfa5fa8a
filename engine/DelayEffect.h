#pragma once
// The stereo echo, outside the patch bay: two independent lines (left and right) with their own
// time and feedback, one wet level, times free in milliseconds or locked to the tempo.
//
// The echo is read (whole samples) before the input enters the line, so it comes a full delay
// time after the input; the lines carry only the echo path and the engine keeps the dry side.
// Times glide by 1/10000 of the distance per sample; wet and feedback glide within a few
// samples and stand still once settled. The lines hold 3010 ms at 96 kHz; above that rate the
// longest echo is what the line holds (about 1505 ms at 192 kHz).
#include "DelayLine.h"
#include "ModuleParams.h"

namespace morvox {

class DelayEffect {
public:
    enum Code { CodeParameters = 22 };

    static constexpr float kLineMs = 3010.0f;
    static constexpr float kMaxTimeMs = 3000.0f;
    static constexpr float kMaxFeedback = 0.99f;

    DelayEffect() = default;
    DelayEffect(const DelayEffect&) = delete;
    DelayEffect& operator=(const DelayEffect&) = delete;

    // 0, or 1 when memory ran out (everything freed).
    int init(int rate);
    void setSampleRate(float rate);
    int setParams(DelayParams& params, int code);
    // Adds the echoes of left and right into them.
    void processStereo(float* left, float* right, int count);
    // Adds the echoes of mono (both lines fed the same) into left and right.
    void processMono(const float* mono, float* left, float* right, int count);
    void clear();
    void freeBuffers();

    float timeLeft() const { return timeLeft_; }
    float timeRight() const { return timeRight_; }
    float timeLeftTarget() const { return timeLeftTarget_; }
    float timeRightTarget() const { return timeRightTarget_; }
    float feedbackLeftTarget() const { return feedbackLeftTarget_; }
    float feedbackRightTarget() const { return feedbackRightTarget_; }

private:
    static constexpr int kChunk = 64;  // samples whose per-sample values live on the stack at once

    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count);
    void runChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, bool settled);

    float rate_ = 0.0f;
    float glide_ = 0.0f;
    float wetTarget_ = 0.0f;
    float wet_ = 0.0f;
    float feedbackLeft_ = 0.0f;
    float feedbackRight_ = 0.0f;
    float feedbackLeftTarget_ = 0.0f;
    float feedbackRightTarget_ = 0.0f;
    float timeLeftTarget_ = 0.0f;
    float timeRightTarget_ = 0.0f;
    float timeLeft_ = 0.0f;
    float timeRight_ = 0.0f;
    DelayLine left_;
    DelayLine right_;
};

} // namespace morvox
