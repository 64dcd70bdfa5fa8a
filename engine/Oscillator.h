#pragma once
// One of the engine's three oscillators, polyphonic over the voices.
//
// Per voice: a saw (falling ramp +0.5 .. -0.5), a pulse (+0.5 for the width fraction of the period
// that starts at the saw jump, -0.5 after), a triangle, a sine of amplitude 1 and a sync-event
// stream (tag 1: the voice's oversampled tick counter at every sample, -300000 where there is no
// data). Inputs: four exponential FM sources (16^sum, so 1.0 is four octaves up), one
// pulse-width source and one hard-sync source, which must be a sync-event stream.
//
// Saw and pulse are rendered naively and every discontinuity is corrected with a band-limited
// step read from an oversampled step table (integrated Kaiser-windowed sinc), placed to the tick.
// Corrections reach into samples before the edge, so each voice renders into rings that run a
// lookahead of two blocks ahead of the output; the output lags the inputs by one block, except
// the first block after a restart. A voice restarts when it starts to be rendered (sounding and
// listened to); a further output listened to on a rendered voice leaves it running and joins,
// silent until then, with the next block rendered.
//
// An edge is detected at the sample nearest to it and executed D samples later: the step goes
// in at the true instant and the last D + 1 samples are rendered again from the new state (the
// rewind), so that edges that follow closely, or a sync, are seen.
//
// Positions are 64-bit tick counts, so even 0.0107 Hz at 192 kHz cannot overflow. Frequencies are
// clamped to 0.0107 Hz .. min(20 kHz, rate / 2) after FM and drift; width plus PWM to 0 .. 0.95.
// Three logistic maps per oscillator give each restart its start phase, each edge a tiny height
// jitter (below 1500 Hz, outside the low range) and every voice a slow pitch drift.
#include <array>
#include <chrono>
#include <cstdint>

#include "Module.h"
#include "VoiceLanes.h"

namespace morvox {

// A band-limited unit step sampled at ticksPerSample points per output sample: about 0 at index
// 0, 0.5 at the centre, about 1 at the end.
struct StepTable {
    const float* data = nullptr;
    int32_t length = 0;
    int32_t ticksPerSample = 0;
    int32_t centre = 0;      // length / 2: where a step placed at tick 0 crosses 0.5
    int32_t span = 0;        // length / ticksPerSample, in samples
    int32_t eventDelay = 0;  // D = span / 4: samples between an edge's detection and its execution
    // The same points by phase: row p holds data[p], data[p + ticksPerSample], ... (rowLength
    // entries, zero past the end), so that the taps of one step lie side by side.
    const float* phaseRows = nullptr;
    int32_t rowLength = 0;
};

// The table for a sample rate: 512 ticks up to 44.1 kHz, 1024 up to 48 kHz, 2048 above. The three
// tables are built once per process on first use and never change afterwards.
const StepTable& stepTableFor(float rate);

class Oscillator : public ModuleBase<5, 6> {
public:
    enum Port { PortSaw = 1, PortSquare = 2, PortTriangle = 3, PortSine = 4, PortSync = 16 };
    enum InputPort { PortFm1 = 9, PortFm2 = 10, PortFm3 = 11, PortFm4 = 12, PortPwm = 14, PortSyncIn = 16 };
    static constexpr int kSizeTag = 2;  // init takes its sizes from the block
    enum Code { CodeVoiceCount = 2, CodeTune = 3, CodeVoiceState = 4, CodeFmAmounts = 5, CodePwmAmount = 6,
                CodeLowRange = 8, CodeDrift = 9 };
    enum SyncMode { SyncOff = 0, SyncHard = 1, SyncLastQuarter = 2 };
    static constexpr int32_t kNoSyncData = -300000;
    static constexpr float kMinFrequency = 0.0107f;
    static constexpr float kMaxFrequency = 20000.0f;
    static constexpr float kMaxWidth = 0.95f;

    Oscillator();
    ~Oscillator() override;

    // number: 1..3, which oscillator of the engine this is (it seeds the chaotic maps). The sizes
    // come from the step table of the rate given here; the size tag is not checked.
    int init(ModuleParams& params, int sizeTag, int rate, int number);
    int init(ModuleParams& params, int sizeTag, int rate) override { return init(params, sizeTag, rate, number_); }
    // The number the next init without one takes.
    void setNumber(int number) { number_ = number; }
    void releaseOutput(int port, int voice) override;
    void connectInput(int port, const SignalBuffer* source, int voice) override;

    int blockLength() const { return blockLength_; }
    int historyLength() const { return historyLength_; }
    const StepTable& stepTable() const { return *table_; }

    // Read-only views of one voice, for tests.
    float voiceFrequency(int voice) const { return voices_[static_cast<size_t>(voice)].frequency; }
    float voiceWidth(int voice) const { return voices_[static_cast<size_t>(voice)].width; }
    double voicePhase(int voice) const { return voices_[static_cast<size_t>(voice)].phase; }
    bool voiceLive(int voice) const { return voices_[static_cast<size_t>(voice)].live != 0; }

protected:
    int initModule(ModuleParams& params) override;
    void freeModule() override;
    void onSampleRate() override;
    void applyParams(ModuleParams& params, int code) override;
    void onAcquire(int output, int voice) override;
    void onInputChanged(int input, int voice) override;
    void onCleared() override;
    void onVoiceDropped(int voice) override;
    void processActive() override;

private:
    enum Output { OutSaw, OutSquare, OutTriangle, OutSine, OutSync };
    enum Input { InFm1, InFm2, InFm3, InFm4, InPwm, InSync };
    enum Pending : int32_t { PendingNone = 0, PendingEdge = 1, PendingSync = 2 };

    struct Voice {
        // Ramp and edges. The phase falls from +0.5 towards -0.5 by phaseIncrement per sample; the
        // tick counter counts oversampled ticks since the last wrap (negative just before one).
        double phase = 0.0;
        double phaseIncrement = 0.0;
        double inversePeriodTicks = 0.0;
        double wrapThreshold = 0.0;
        double fallThreshold = 0.0;
        double syncPhase = 0.0;
        double sinePhase = 0.0;     // table position
        double sineIncrement = 0.0;
        double directRise = 0.0;    // low-range triangle slope per tick while high
        double directFall = 0.0;    // and while low
        int64_t tickCounter = 0;
        int64_t periodTicks = 1;
        int64_t highTicks = 0;
        float frequency = 1.0f;
        float period = 1.0f;
        float width = 0.1f;
        float squareLevel = -0.5f;
        float frequencyInput = 1.0f;
        float smoothedWidth = 0.1f;
        float widthInput = 0.1f;
        // Triangle: leaky integrator of the band-limited pulse, DC blocker, width-dependent gain.
        float triangleDc = 0.0f;
        float triangleHighPass = 0.99f;
        float triangleLowPass = 0.0f;
        float triangleIntegrator = 0.0f;
        float triangleGainTarget = 0.0f;
        float triangleGain = 0.0f;
        // The width-dependent part of the triangle's gain, kept for the width it was computed for.
        float triangleWidth = -1.0f;
        float triangleWidthGain = 0.0f;
        int32_t squareHigh = 0;
        int32_t restart = 1;
        int32_t live = 0;
        int32_t pendingCount = 0;
        int32_t pending = PendingNone;
        int32_t widthChange = 0;
        int32_t frequencyChange = 0;
        int32_t syncModeInput = 0;
        int32_t syncMode = 0;
        int32_t writePosition = 0;
        // What the coefficients were last computed from.
        int32_t coefficientNeeds = -1;
        float coefficientFrequency = 0.0f;
        float coefficientPeriod = 0.0f;
        float coefficientWidth = 0.0f;
        std::array<int32_t, 5> listeners{};
        uint32_t listened = 0;  // listenerNeeds(listeners), kept as they change
        // Blocks an output stays silent after it started to be listened to on a sounding voice:
        // those were rendered ahead without it.
        std::array<int32_t, 5> silentBlocks{};
        float* sawRing = nullptr;
        float* squareRing = nullptr;
        float* triangleRing = nullptr;
        float* sineRing = nullptr;
        int32_t* syncRing = nullptr;
    };

    // What rendering a voice has to keep up to date, as bits: from its listeners, and the edges
    // also while one is pending.
    enum Need : uint32_t { NeedSine = 1, NeedTriangle = 2, NeedSquare = 4, NeedEdges = 8, NeedSync = 16, NeedSaw = 32 };
    static uint32_t listenerNeeds(const std::array<int32_t, 5>& listeners);
    static uint32_t needsOf(const Voice& v) { return v.listened | (v.pending != PendingNone ? NeedEdges : 0u); }

    enum EdgeKind { EdgeWrap, EdgeFall, EdgeSync };
    // What one edge execution does to the rings and the phase.
    struct Edge {
        EdgeKind kind = EdgeWrap;
        double sawStep = 0.0;
        float height = 1.0f;      // of the pulse's new half cycle, 1 less the jitter
        int64_t tickOffset = 0;   // subtracted from the ticks since the phase was +0.5
        int64_t tableOffset = 0;  // table index of tick 0
        int rewind = 0;           // samples to render again
    };

    void setRateFields(float rate);
    void setNeeds(uint32_t needs);
    void clearVoice(Voice& v, int voice);
    void clearRings(Voice& v);
    void fillSyncStorage(int voice);
    void prefetchState(int voice) const;
    void prefetchRings(int voice) const;
    void renderBlocks(Voice& v, int voice);
    void renderBlock(Voice& v, int voice);
    template <bool Naive, bool Sine, bool Sync>
    void runFree(Voice& v, const int32_t* stream, int64_t quarter, int end, int& current, int& sampleIndex);
    void gatherModulation(int voice);
    bool updateFrequency(Voice& v, int sampleIndex);
    void updateCoefficients(Voice& v);
    void computeCoefficients(Voice& v);
    int64_t quarterPeriodTicks(const SignalBuffer& source) const;
    void hardSync(Voice& v, int voice, int sampleIndex, Edge& edge, bool& execute);
    void prefetchStep(const Voice& v, double phase) const;
    // Takes the edge by reference: a copy through the stack stalls on the fields just stored. The
    // jitter leaves its mark in it.
    bool executeEdge(Voice& v, Edge& edge, int& current, int& sampleIndex);
    void jitter(const Voice& v, Edge& edge);
    void copyOutputs(Voice& v, int voice);
    void copyTriangle(Voice& v, SignalBuffer& out);
    void runQueuedTriangles();
    float maxFrequency() const { return rate_ * 0.5f < kMaxFrequency ? rate_ * 0.5f : kMaxFrequency; }

    std::array<Voice, kMaxVoices> voices_{};
    int number_ = 1;

    // Rate and table.
    const StepTable* table_ = nullptr;
    float samplesPerMs_ = 44.1f;
    double oversampledRate_ = 0.0;
    float inverseRate_ = 0.0f;
    float triangleExponentScale_ = 0.0f;  // -16 / rate
    int32_t ticks_ = 512;
    int32_t eventDelay_ = 8;
    float triangleGainCoefficient_ = 0.0f;
    float lowRangeFadeCoefficient_ = 0.0f;
    float widthCoefficient_ = 0.0f;

    // Rings, fixed at init.
    int32_t ringSize_ = 256;
    int32_t ringMask_ = 255;
    int32_t lookahead_ = 88;
    int32_t readPosition_ = 0;
    float* ringStorage_ = nullptr;
    int32_t* syncRingStorage_ = nullptr;
    int32_t* syncStorage_ = nullptr;  // sync outputs: kMaxVoices x (H + B)

    // Modulation of the voice being rendered.
    std::array<float, 4> fmAmount_{1.0f, 1.0f, 1.0f, 1.0f};
    float pwmAmount_ = 1.0f;
    float pwmValue_ = 0.0f;
    float* fmSumStorage_ = nullptr;
    float* fmSum_ = nullptr;  // block start; fmSum_[-history .. B - 1]
    bool fmSumInUse_ = false;
    bool fmBlockConstant_ = true;

    // Needs of the voice being rendered.
    bool sineNeeded_ = false;
    bool triangleNeeded_ = false;
    bool squareNeeded_ = false;
    bool edgesNeeded_ = false;
    bool syncNeeded_ = false;
    bool sawNeeded_ = false;
    int32_t coefficientNeeds_ = 0;  // the needs and the range the coefficients follow, as bits
    int32_t lowRange_ = 0;

    std::chrono::steady_clock::time_point lastBlock_{};  // when the last block was rendered
    int32_t coldBlocks_ = 0;                              // blocks that still find the rings cold

    // Triangles whose block runs in lanes, with their voices.
    bool batching_ = false;
    std::array<int32_t, kLaneSlots> triangleVoice_{};
    std::array<float, kBlockLength> laneSink_{};  // output of unused lanes
    TriangleLanes triangleLanes_;

    // Chaotic maps: start phase, edge jitter, drift.
    double startMap_ = 0.1;
    double jitterMap_ = 0.01;
    double driftMap_ = 0.2;
    float driftState_ = 0.0f;
    float driftRate_ = 2e-06f;
    float driftAmount_ = 1.0f;

    // Tables: the engine's, or our own when it gives none.
    const float* sineTable_ = nullptr;
    int32_t sineSize_ = 0;
    TableReader exp_;
    float* ownSine_ = nullptr;
    LookupTable ownExp_;
};

} // namespace morvox
