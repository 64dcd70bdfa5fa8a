#pragma once
// The 16-step sequencer: sixteen step values played as one row of 16 or as two rows of 8 side by
// side, a three-way bus switch per step, and a clock that runs free (Hz) or locked to the tempo,
// with exponential FM, integer multipliers and pulse-width modulation from patch inputs.
//
// Everything runs at block rate: inputs are read at the first sample of their source's block,
// the clock phase advances in whole blocks (milliseconds per block), and every output is a
// block-constant control stream. Step values are -1..1; the quantised outputs are semitones in
// units of 1/48 (one semitone per 1/24 of input) plus each voice's latched keyboard voltage.
//
// Threading: setParams and process run on the rendering thread (serialised by the caller). The
// lamp accessors may be called from any thread; they read a snapshot published after each block.
#include <atomic>

#include "Module.h"

namespace morvox {

class StepSequencer : public ModuleBase<10, 10> {
public:
    static constexpr int kSizeTag = 19;  // init takes its sizes from the block
    enum Code {
        CodeAdvance = 16,
        CodeReset = 17,
        CodeRun = 18,
        CodeVoiceCount = 19,
        CodeStop = 20,
        CodeStep = 21,
        CodeBusSwitch = 22,
        CodeClock = 23,
    };

    // Local port numbers, as the patch bay routes them.
    enum Port {
        PortOnOffTrigger = 32,
        PortOffTrigger = 33,
        PortOnTrigger = 34,
        PortClockPwm = 35,
        PortClockFm = 36,
        PortInputA = 37,
        PortInputB = 38,
        PortKeyboard = 39,
        PortStepTrigger = 40,
        PortResetTrigger = 41,
        PortOutputA = 48,
        PortOutputB = 49,
        PortQuantizedA = 50,
        PortQuantizedB = 51,
        PortClock = 52,
        PortGateBus1 = 53,
        PortGateBus2 = 54,
        PortGateBus3 = 55,
        PortClockGate = 56,
        PortPosition1 = 57,
    };

    enum SkipMode : int32_t { SkipModeReset = 0, SkipModeOff = 1, SkipModeSkip = 2 };

    StepSequencer();

    void releaseOutput(int port, int voice) override;

    // Step lamp n = 1..16: lit for the current step, and in two-row mode for both rows' steps.
    int32_t isStepLit(int step) const;
    // The flag set by every block that ends with the clock high; reading clears it.
    int32_t takeStepChanged() { return stepChanged_.exchange(0, std::memory_order_relaxed); }

    // Views for tests and the editor.
    int currentStep() const { return currentStep_; }
    bool running() const { return running_ != 0; }
    bool clockHigh() const { return clock_ != 0; }
    double periodMs() const { return period_; }
    float clockMultiplier() const { return multiplier_; }
    float smoothingCoefficient() const { return smoothingCoefficient_; }

protected:
    int initModule(ModuleParams& params) override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void processActive() override;
    void onAcquire(int output, int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;

private:
    enum Output { OutA, OutB, OutQuantizedA, OutQuantizedB, OutClock, OutBus1, OutBus2, OutBus3, OutClockGate,
                  OutPosition1, OutputCount };
    enum Input { InOnOff, InOff, InOn, InPwm, InFm, InA, InB, InKeyboard, InStep, InReset, InputCount };
    enum Trigger { TrigOnOff, TrigOff, TrigOn, TrigStep, TrigReset, TriggerCount };

    void start();
    void stop();
    void restart();
    void advance();
    void latchKeyboard();
    bool onBus(int position) const;
    int rowLength() const { return sixteenSteps_ ? 16 : 8; }

    bool patched(int input) const { return inputs_[static_cast<size_t>(input)][0] != nullptr; }
    // Level of a trigger input this block (0 or 1); false when unpatched.
    bool triggerLevel(int input, int32_t& level) const;
    // Value of a modulation input this block; false when unpatched.
    bool modulationValue(int input, double& value) const;
    // Edge detection on a trigger input: true when it is patched and its level changed.
    bool triggerChanged(int input, Trigger slot, int32_t& level);

    void runClock();
    void writeOutputs();
    void writeSmoothed(int o, float target, float& state);
    void writeQuantized(int o, int source, float target);
    void fillShared(int o, float value);
    void clearUnlistened(int o);
    void publishLamps();

    // Clock and transport.
    double blocksPerSecond_ = 0.0;
    double msPerBlock_ = 0.0;
    int32_t running_ = 0;
    int32_t gatesEnabled_ = 0;
    int32_t runRequest_ = 0;
    int32_t resetRequest_ = 0;
    int32_t advanceButton_ = 0;
    int32_t advanceRequest_ = 0;
    float clockFm_ = 0.0f;
    float multiplier_ = 1.0f;
    float pwmAmount_ = 1.0f;
    double period_ = 1000.0;
    double width_ = 0.5;
    int32_t clock_ = 0;
    double phase_ = 0.0;
    double clockRate_ = 1.0;

    // Steps.
    int32_t sixteenSteps_ = 1;
    int32_t randomOrder_ = 0;
    double randomState_ = 0.0001;
    int32_t currentStep_ = 0;
    std::array<float, 16> stepValues_{};
    std::array<int32_t, 16> stepPositions_{};
    int32_t skipMode_ = SkipModeOff;
    int32_t onOffGateMode_ = 1;

    // Outputs.
    float smoothedA_ = 0.0f;
    float smoothedB_ = 0.0f;
    float targetA_ = 0.0f;
    float targetB_ = 0.0f;
    float smoothingCoefficient_ = 0.0f;
    std::array<float, kMaxVoices> latchedKeyboard_{};
    std::array<float, kMaxVoices> sampledKeyboard_{};
    std::array<int32_t, OutputCount> outputListeners_{};
    std::array<int32_t, OutputCount> wasActive_{};
    std::array<int32_t, TriggerCount> previousLevel_{};

    // Lamp snapshot: the current step in the low byte, bit 8 set in 16-step mode.
    std::atomic<int32_t> lampState_{0x100};
    std::atomic<int32_t> stepChanged_{0};
};

} // namespace morvox
