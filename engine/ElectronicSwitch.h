#pragma once
// Per-voice two-way selector: a control (3) chooses between input A (1) and input B (2), and the
// chosen signal, smoothed by a 0.1 ms one-pole lag against clicks, is output 4.
//
// The threshold adapts to the control: the midpoint of the lowest and highest control values
// seen (first sample of each block) since the voice started, with a band of 0.05 either side.
// Above the band the target is A, below it B, inside it the target holds. The learned range
// starts over when the voice stops being computed or a control cable is connected.
//
// The output is one buffer for all voices (voice-shared) only when the control and every
// patched source are voice-shared; then voice 0 alone computes it.
#include <array>

#include "Module.h"

namespace morvox {

class ElectronicSwitch : public ModuleBase<1, 3> {
public:
    static constexpr int kSizeTag = 52;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 52, CodeVoiceState = 54 };
    enum Input { InA, InB, InControl };
    enum Port { PortOut = 4 };
    enum InputPort { PortA = 1, PortB = 2, PortControl = 3 };
    static constexpr float kBand = 0.05f;
    static constexpr float kSmoothingTime = 0.01f;  // units of 10 ms

    ElectronicSwitch();
    // The base's destructor cannot reach freeModule any more.
    ~ElectronicSwitch() override { freeBuffers(); }

    float smoothingCoefficient() const { return coefficient_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void onInputChanged(int input, int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    struct Voice {
        float smoothed = 0.0f;
        float target = 0.0f;
        float minimum = 1.0f;
        float maximum = -1.0f;
        float upper = 0.0f;  // this block's band around the midpoint
        float lower = 0.0f;
        bool written = true;
    };
    static constexpr int kGroup = 4;

    bool computes(int voice) const;
    void prepareVoice(int voice);
    template <int N>
    void switchGroup(const int* voices);
    void silence(int voice);

    float coefficient_ = 1.0f;
    float* silence_ = nullptr;  // one block of zeros, the reading of an unpatched source
    std::array<Voice, kMaxVoices> voices_{};
};

} // namespace morvox
