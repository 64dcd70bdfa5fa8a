#pragma once
// The polyphonic engine: every module, held in one list of slots in processing order, the
// patch bay, the voices and keyboard state, the engine's own jacks (EngineJacks.cpp), the mixer
// and output stage (OutputStage.cpp) and the two FIFOs. It renders in blocks of B samples and
// hands the host any number of samples through the output FIFO.
//
// Threading: the engine takes no lock and has no atomics. All calls must come from one thread
// at a time; the plug-in core serialises them (rendering, messages, cables, curves).
#include <array>
#include <cstdint>

#include "Amplifier.h"
#include "ChorusEffect.h"
#include "DelayEffect.h"
#include "ElectronicSwitch.h"
#include "EngineConfig.h"
#include "EngineJacks.h"
#include "EngineMessage.h"
#include "EnvelopeFollower.h"
#include "EnvelopeGenerator.h"
#include "BlockLanes.h"
#include "Jacks.h"
#include "Lfo.h"
#include "LookupTable.h"
#include "ModuleParams.h"
#include "MultiModeFilter.h"
#include "NoiseGenerator.h"
#include "Oscillator.h"
#include "PatchBay.h"
#include "ReverbEffect.h"
#include "RingModulator.h"
#include "SampleAndHold.h"
#include "SignalBuffer.h"
#include "StepSequencer.h"
#include "TrackingGenerator.h"
#include "VoltageProcessor.h"

namespace morvox {

// Key events between sendMessage and the next block. When full, the oldest unread entry gives
// way, so the newest events (note-offs included) are never the ones lost.
struct KeyEventRing {
    static constexpr int kSize = 128;
    std::array<int32_t, kSize> notes{};
    std::array<int32_t, kSize> velocities{};
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
};

struct HeldNoteTable {
    std::array<int32_t, 128> notes{};
    int32_t heldCount = 0;
    int32_t takenCount = 0;
};

// One module as the engine drives it: its parameter block, its size tag and the codes through
// which the engine hands it the voice count and each voice's state. The engine's list of slots
// stands in processing order, grouped by stage.
struct ModuleSlot {
    enum class Stage : int8_t {
        Shared,  // modulators every voice hears, run before the voices are set up
        Voice,   // run after the voices are set up
        Output,  // run by the output stage
    };
    ModuleId id;
    Module* module;
    ModuleParams* params;
    int sizeTag;
    int voiceCountCode;  // -1: the polyphony does not reach it
    int voiceStateCode;  // -1: it has no voice states
    Stage stage;
    int initVoices = 0;               // voices at init, when not the engine's count
    // Decides for itself each block what to compute: it runs every block and hears every voice
    // state, whether anything listens to it or not.
    bool selfScheduled = false;
};

// What the engine keeps for each voice; the modules keep their own per-voice state.
struct Voice {
    int32_t state = VoiceIdle;
    int32_t note = -1;
    float velocity = 0.0f;
    float detune = 1.0f;           // pitch factor: the voice spread and a tiny chaos term
    float glidePosition = 64.0f;   // the key position the portamento has reached
    int32_t retriggerPending = 0;  // released and pressed again within one block
    int32_t keyDown = 0;           // 0 up, 1 down; 2 down on a taken voice (one block of low gate first)
    float level1 = 0.0f;           // mixer levels, smoothed per voice
    float level2 = 0.0f;
    float aftertouch = 0.0f;
    float aftertouchTarget = 0.0f;
    int32_t aftertouchWritten = 0;
};

class SynthEngine {
public:
    SynthEngine();
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Reads message.channelCount only. 0, or 1 when memory ran out (everything freed, disabled).
    int init(const EngineMessage& message);
    void freeBuffers();
    bool isEnabled() const { return enabled_ != 0; }

    int sendMessage(EngineMessage& message, int32_t code);
    void setPolyphony(int count);
    void setSampleRate(float rate);

    // Appends host input (null: zeros) to the input FIFO; what does not fit is dropped.
    int feedInput(const float* samples, int count);
    // Writes up to count samples (count becomes what was written), computing at most one block.
    int render(float* left, float* right, int& count, int& more);
    int renderAdding(float* left, float* right, int& count, int& more);

    void allNotesOff();
    void flush();

    PatchBay& patchBay() { return patchBay_; }
    // The module behind a jack's unit; null for the engine's own jacks.
    Module* module(ModuleId id);
    // The AM side of the voltage processor, which no Module call reaches.
    VoltageProcessor& voltageProcessor() { return processor_; }
    const PatchBay& patchBay() const { return patchBay_; }

    void setTrackingCurve(int index, const float* points, int count);
    int32_t isTrackingActive(int index) const;
    float trackingPosition(int index) const;
    int32_t isSequencerStepLit(int step) const;
    int32_t takeSequencerStepChanged();
    int32_t takeInputActivity();
    int32_t isVoiceGateOn(int voice) const;
    void idle() {}

    // Engine-level jacks, reached through the patch bay.
    void connectInput(int slot, const SignalBuffer* buffer, int voice);
    void disconnectInput(int slot, int voice);
    SignalBuffer* acquireOutput(int kind, int voice);
    void releaseOutput(int kind);

    // Read-only views for tests and the editor.
    float sampleRate() const { return sampleRate_; }
    int blockLength() const { return blockLength_; }
    int historyLength() const { return historyLength_; }
    int activeVoiceCount() const { return activeVoices_; }
    // Samples computed and not yet handed out: the next block's first sample comes after them.
    int queuedOutput() const { return outputFill_; }
    int voiceCountSetting() const { return voiceCountSetting_; }
    int32_t voiceNote(int voice) const { return voices_[static_cast<size_t>(voice)].note; }
    int32_t voiceState(int voice) const { return voices_[static_cast<size_t>(voice)].state; }
    float voiceDetune(int voice) const { return voices_[static_cast<size_t>(voice)].detune; }
    float oscillatorWidth(int k) const { return oscWidth_[static_cast<size_t>(k)]; }
    float oscillatorFrequency(int k) const { return oscFrequency_[static_cast<size_t>(k)]; }
    int32_t oscillatorKeyboardOff(int k) const { return keyboardOff_[static_cast<size_t>(k)]; }
    float bendRange() const { return bendRange_; }
    float masterGainTarget() const { return masterGainTarget_; }
    float masterTune() const { return masterTune_; }
    float portamentoRate() const { return portamentoRate_; }
    float externalInputGain() const { return externalGain_; }
    int32_t hold() const { return hold_; }
    const SharedTables& tables() const { return tables_; }
    const KeyEventRing& keyEvents() const { return keyRing_; }
    float velocityTable(int v) const { return velocityTable_[static_cast<size_t>(v)]; }

    // Voice allocation and keyboard control.
    void keyOn(int note, int velocity);
    void keyOff(int note, int velocity);
    void updateGates(int voice);

private:
    template <bool Adding>
    int renderImpl(float* left, float* right, int& count, int& more);
    void processBlock(float* left, float* right);
    void updateControllerSignals();
    void updateExternalAudio();
    void passVoiceState(int voice, int32_t state, bool onlyActive);
    void processVoiceSetup(int voice);
    // The output stage (OutputStage.cpp).
    void mixAndOutput(float* left, float* right);
    void writeMixerOutputs();
    // The voices (or the A440 tone) into the mono bus, through the DC blocker.
    void mixMono();
    void panToStereo(float* left, float* right);
    // A patched left or right mixer input replaces that channel with the sum of its voices.
    void overrideChannel(int slot, float* out);
    void addReverbReturn(SignalBuffer*& held, int port, float amount, float* out);
    // The engine's left or right output into the patch.
    void writeEngineOutput(SharedOutput& out, const float* signal);
    void applyMasterGain(float* left, float* right);
    // mix is the lanes' kernel, or null on the scalar path.
    void mixVoice(int voice, MixIntoKernel mix);
    // sendMessage's handlers, one per family of modules (EngineMessages.cpp).
    void noteMessage(EngineMessage& m, int32_t code);
    void voicingMessage(EngineMessage& m, int32_t code);
    void sourceMessage(EngineMessage& m, int32_t code);
    void filterMessage(EngineMessage& m, int32_t code);
    void modulatorMessage(EngineMessage& m, int32_t code);
    void sequencerMessage(EngineMessage& m, int32_t code);
    void effectMessage(EngineMessage& m, int32_t code);
    void outputMessage(EngineMessage& m, int32_t code);
    void pushKeyEvent(int32_t note, int32_t velocity);
    void releaseAllVoices();
    void stopSequencer();
    void setVoicePitch(float position, int voice);
    // The fill kernel for the keyboard's pitch and velocity outputs, looked up once per block
    // (null on the scalar path).
    FillKernel pitchFill_ = nullptr;
    void advanceGlide(int voice);
    // How a new note finds its voices.
    enum class AssignmentMode : int32_t { RoundRobin = 1, LowNote = 4, HighNote = 5, LastNote = 6 };
    // Key repeat: off, the clock is the gate, the clock repeats held keys.
    enum class KeyRepeat : int32_t { Off = 0, Free = 1, Held = 2 };
    void noteOn(int note, int velocity, AssignmentMode mode, int groupNote);
    void startVoice(int note, int voice, bool free);
    void noteOff(int note);

    struct OutputRef {
        VoiceOutput* perVoice;
        SharedOutput* shared;
    };
    OutputRef outputOf(int kind);
    int initModules();
    int initEngineOutputs();  // EngineJacks.cpp
    void freeEngineOutputs();
    void resetEnvelopes();

    // Life cycle and rate.
    int32_t enabled_ = 0;
    int32_t outputFill_ = 0;
    int32_t outputCapacity_ = 0;
    float samplesPerMs_ = 44.1f;
    float sampleRate_ = 44100.0f;
    float samplePeriod_ = 1.0f / 44100.0f;
    int32_t blockLength_ = kBlockLength;
    int32_t historyLength_ = kHistoryLength;
    int32_t channelCount_ = 2;
    int32_t bufferLength_ = kBufferLength;

    // Keyboard.
    int32_t hold_ = 0;
    float masterTune_ = 1.0f;
    float masterGainTarget_ = 1.0f;
    float masterGain_ = 1.0f;
    bool outputStarted_ = false;  // a block has reached the output since init
    bool voicesCut_ = false;      // every voice was cut since the last block
    KeyEventRing keyRing_;
    int32_t blocksPer200ms_ = 0;
    int32_t blocksSinceGroupNote_ = 0;
    int32_t groupNote_ = 72;
    AssignmentMode assignmentMode_ = AssignmentMode::RoundRobin;
    int32_t roundRobin_ = 0;
    HeldNoteTable heldNotes_;

    // Mix buffers.
    EngineBuffer<float> outputLeft_;  // the output FIFO, two blocks each
    EngineBuffer<float> outputRight_;
    EngineBuffer<float> monoBus_;
    EngineBuffer<float> reverbSend_;

    // Modules and their parameter blocks.
    std::array<Oscillator, 3> oscillators_;
    OscillatorParams oscParams_;
    MultiModeFilter filter_;
    FilterParams filterParams_;
    EnvelopeParams envParams_;
    EnvelopeGenerator adsr_;
    EnvelopeGenerator ar_;
    AmplifierParams ampParams_;
    Amplifier amplifier_;
    VoltageProcessor processor_;
    VoltageProcessorParams processorParams_;
    NoiseGenerator noise_;
    NoiseParams noiseParams_;
    Lfo lfo_;
    LfoParams lfoParams_;
    EnvelopeFollower follower_;
    EnvelopeFollowerParams followerParams_;
    RingModulator ring_;
    RingModulatorParams ringParams_;
    SampleAndHold sampleHold_;
    SampleAndHoldParams sampleHoldParams_;
    ElectronicSwitch switch_;
    SwitchParams switchParams_;
    std::array<TrackingGenerator, 4> tracking_;
    TrackingParams trackingParams_;
    DelayParams delayParams_;
    int32_t delayOn_ = 0;
    float delayDry_ = 1.0f;
    DelayEffect delay_;
    ChorusParams chorusParams_;
    int32_t chorusOn_ = 0;
    float chorusDry_ = 1.0f;
    ChorusEffect chorus_;
    ReverbEffect reverb_;
    ReverbParams reverbParams_;
    int32_t a440On_ = 0;
    float a440Phase_ = 0.0f;
    SequencerParams sequencerParams_;
    StepSequencer sequencer_;
    // Every module above, in processing order.
    static constexpr int kModuleSlotCount = 20;
    std::array<ModuleSlot, kModuleSlotCount> modules_;
    // Derived from the list once, for the passes that run every block and every voice: the
    // slots of each stage, and what the voice-state pass needs of the slots that take them.
    struct StateTarget {
        Module* module;
        ModuleParams* params;
        int code;
        bool always;  // selfScheduled
    };
    std::array<StateTarget, kModuleSlotCount> stateTargets_{};
    int stateTargetCount_ = 0;
    // The targets a block's voices reach: those with listeners, and those that run regardless.
    // Nothing in the voice pass changes who listens, so they are gathered once per block.
    std::array<const StateTarget*, kModuleSlotCount> listenedTargets_{};
    int listenedTargetCount_ = 0;
    static_assert(kModuleSlotCount <= 32, "the listened targets fit a mask");
    uint32_t listenedBefore_ = 0;  // the last block's, one bit per state target
    bool statesTold_ = false;      // the last block's voice states stand in every module it told
    std::array<int, 3> stageBegin_{};
    std::array<int, 3> stageEnd_{};
    // process() on the slots of one stage, in order.
    void processStage(ModuleSlot::Stage stage);

    // Voices.
    std::array<Voice, kMaxVoices> voices_{};
    int32_t voiceCountSetting_ = 3;
    int32_t activeVoices_ = 3;
    std::array<int32_t, 3> keyboardOff_{};
    float baseFrequency_ = 261.62f;
    int32_t poly_ = 1;
    int32_t unison_ = 0;
    int32_t legato_ = 0;
    float vibratoDepth_ = 0.0f;
    std::array<int32_t, 2> kvReference_{60, 60};
    std::array<float, 2> kvScale_{0.25f, 1.0f};
    KeyRepeat keyRepeatMode_ = KeyRepeat::Off;

    // Engine jacks.
    std::array<std::array<const SignalBuffer*, kMaxVoices>, EngineInputSlotCount> inputs_{};
    VoiceOutput kv1_, kv4_, gate_, trigger_, velocityOut_, aftertouchOut_;
    SharedOutput pitchBendOut_, modWheelOut_, externalOut_, outLeft_, outRight_, footSwitchOut_;
    VoiceOutput mixerLeft_, mixerRight_;
    int32_t engineOutputListeners_ = 0;

    // Oscillator and filter settings, applied per voice every block.
    std::array<float, 3> oscWidth_{};
    std::array<int32_t, 3> oscSync_{};
    std::array<float, 3> oscFrequency_{};
    int32_t filterType_ = 6;
    float filterNotchRatio_ = 1.0f;
    float filterResonance_ = 1.0f;
    float filterCutoff_ = 10000.0f;
    uint32_t filterAux_ = 0;
    // The tune each voice's filter holds: the filter keeps what it was given, and giving it the
    // same again changes nothing, so an unchanged tune (most blocks) is not sent.
    struct FilterTune {
        bool sent = false;
        int32_t type = 0;
        uint32_t cutoff = 0, resonance = 0, notchRatio = 0, aux = 0;  // bit patterns
        bool operator==(const FilterTune&) const = default;
    };
    std::array<FilterTune, kMaxVoices> filterTunes_{};

    // Mixer and output stage.
    float pan_ = 0.5f;
    float leftGain_ = 0.0f;
    float rightGain_ = 0.0f;
    float mixerLevel2_ = 0.0f;
    float mixerLevel1_ = 0.0f;
    float dcState_ = 0.0f;
    float dcPole_ = 0.0f;
    float dcOneMinusPole_ = 0.0f;
    std::array<float, 127> velocityTable_{};

    // Controllers.
    float bendTarget_ = 0.0f;
    float pitchBend_ = 0.0f;
    float modWheel_ = 0.0f;
    float modWheelTarget_ = 0.0f;
    float bendRange_ = 2.0f;
    float smoothAftertouch_ = 0.0f;  // 10 ms
    float smoothWheel_ = 0.0f;       // 3 ms
    float smoothBend_ = 0.0f;        // 1 ms
    float smoothLevels_ = 0.0f;      // 10 ms
    double semitoneRatio_ = 0.0;
    float portamentoRate_ = 1.0f;
    int32_t portamentoActive_ = 0;
    int32_t portamentoOn_ = 0;
    int32_t portamentoDefault_ = 0;
    std::array<float, 49> coarseRatios_{};
    double chaosX_ = 0.1;
    double chaosR_ = 0.9999999;

    PatchBay patchBay_;
    SharedTables tables_;

    // Input FIFO.
    int32_t inputRead_ = 0;
    int32_t inputWrite_ = 0;
    int32_t inputCapacity_ = 0;
    int32_t inputFed_ = 0;
    float externalGain_ = 1.0f;
    float reverbAmountLeft_ = 0.0f;
    float reverbAmountRight_ = 0.0f;
    SignalBuffer* reverbReturnRight_ = nullptr;
    SignalBuffer* reverbReturnLeft_ = nullptr;
    EngineBuffer<float> inputFifo_;
    int32_t inputActivity_ = 0;
};

} // namespace morvox
