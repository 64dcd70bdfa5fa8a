#pragma once
// The engine's one low-frequency oscillator, shared by every voice and computed once per block.
//
// Outputs, one value per block (block-constant): sine (65), unipolar square (66), saw (67) and
// triangle (69), each scaled per voice by that voice's delayed fade-in gain and by the AM gain;
// and the square shared by all voices (70, one voice-shared buffer, no gain). Input 70 is AM.
//
// The sine reads the engine's sine table with linear interpolation. Saw, square and triangle come
// from one ramp machine in double precision: with symmetry s the triangle falls from +1 to -1 in
// (1 - s) / rate seconds and rises back in s / rate; the square is 1 while it rises; the saw
// falls from +1 during both parts. The phase runs freely from init on and never restarts.
//
// The rate is held between 1e-05 Hz and half the block rate (the highest rate a once-per-block
// oscillator can show), and the symmetry so that each part of the cycle lasts at least one
// block; so the phase and the ramp machine stay bounded whatever the parameters.
#include <array>

#include "BlockLanes.h"
#include "Module.h"

namespace morvox {

class Lfo : public ModuleBase<5, 1> {
public:
    static constexpr int kSizeTag = 5;  // init takes its sizes from the block
    enum Code { CodeParameters = 1, CodeVoiceState = 3, CodeVoiceCount = 5, CodeRestart = 6 };
    enum Output { OutSine, OutSquare, OutSaw, OutTriangle, OutSharedSquare };
    enum Port { PortSine = 65, PortSquare = 66, PortSaw = 67, PortTriangle = 69, PortSharedSquare = 70 };
    enum InputPort { PortAm = 70 };
    // The message set carries three amounts; the plug-in sends the AM amount in the third and
    // zeros in the other two, and the AM gain is source x amount, so only the third can be it.
    static constexpr int kAmAmountSlot = 2;
    static constexpr float kMinRate = 1e-05f;
    static constexpr float kMinSymmetry = 1e-06f;

    Lfo();
    // The base's destructor cannot reach freeModule any more.
    ~Lfo() override { freeBuffers(); }

    int setParams(ModuleParams& params, int code) override;
    SignalBuffer* acquireOutput(int port, int voice) override;
    void releaseOutput(int port, int voice) override;

    // The sine table in use (size entries plus a guard entry).
    const float* sineTable() const { return sine_; }
    int tableSize() const { return sineSize_; }

    float rate() const { return lfoRate_; }
    float voiceGain(int voice) const { return voices_[static_cast<size_t>(voice)].gain; }
    int delayBlocks() const { return delayBlocks_; }
    float fadeCoefficient() const { return fadeCoefficient_; }
    float amAmount() const { return amAmount_; }
    int rampState() const { return rampState_; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onAcquire(int output, int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    struct VoiceFade {
        float gain = 0.0f;    // 0 .. 1, rises once per block after the delay
        int32_t counter = 0;  // blocks since the fade-in restarted, up to delay blocks + 1
    };
    // Last value filled into a buffer, and whether its history holds that value too (then a
    // block of the same value changes nothing and is skipped).
    struct Written {
        float value = 0.0f;
        bool settled = true;
    };

    void restartVoice(int voice);
    void deriveRate();
    void deriveTiming();
    float amGain() const;
    // fill is the lanes' kernel, or null on the scalar path.
    void write(int o, int voice, float value, FillKernel fill);
    void resetWritten(int o);

    // The requested settings, kept so that a sample-rate change can derive everything again.
    float requestedRate_ = 0.1f;
    float requestedSymmetry_ = 0.5f;
    float requestedDelay_ = 0.0f;
    float requestedSmoothing_ = 0.0f;
    bool configured_ = false;

    const float* sine_ = nullptr;
    float* ownSine_ = nullptr;
    int sineSize_ = 0;

    float lfoRate_ = 0.1f;
    float period_ = 0.0f;
    float symmetry_ = 0.5f;
    double fallEnd_ = -1.0;
    double riseEnd_ = 0.0;
    double fallSlope_ = 0.0;
    double riseSlope_ = 0.0;
    int rampState_ = 0;
    float sinePhase_ = 0.0f;
    double ramp_ = 0.0;
    double triangle_ = 0.0;

    float fadeCoefficient_ = 0.0f;
    int32_t delayBlocks_ = 0;
    float amAmount_ = 0.0f;

    std::array<VoiceFade, kMaxVoices> voices_{};
    std::array<int32_t, 5> outputListeners_{};
    std::array<std::array<Written, kMaxVoices>, 5> written_{};
};

} // namespace morvox
