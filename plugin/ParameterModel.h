#pragma once
// Parameter application: the one place where a parameter value enters the instrument. A write
// stores the float in a program record and, for the current program, rebuilds the whole group the
// id belongs to from the stored values: engine messages, patch-bay changes, tracking curves, preset
// selection and the MIDI channel. Then the editor is told.
//
// The plug-in instance owns one ParameterModel (with the current program) and forwards its host,
// editor, MIDI and sound-map writes to it. writeParameter takes no lock and allocates nothing; the
// plug-in decides on which thread the engine work lands (through its EngineTarget). Only a
// selector write that asks for a load calls out, into the preset selector's load.
//
// Threads (ThreadRules.h): the program is guarded by the instance's model, which the writer holds
// on whatever thread it writes from, the audio thread included (its MIDI writes and program
// changes). "[any thread] with the model held" below: the call never waits on its own; a wait can
// only come from the EngineTarget, which says when its writers may. The atomics need no model.
#include <atomic>
#include <cstdint>

#include "EngineMessage.h"
#include "EngineTarget.h"
#include "ParameterObserver.h"
#include "ParamTable.h"
#include "PresetSelector.h"
#include "ProgramRecord.h"

namespace morvox {

class ParameterModel {
public:
    // [main thread]
    ParameterModel(EngineTarget& engine, EngineMessage& message);
    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;

    // Neither is owned; both may be null. [main thread], while no write can run (the instance's
    // construction and destruction).
    void setEditor(ParameterObserver* editor) { editor_ = editor; }
    void setPresetSelector(PresetSelector* selector) { selector_ = selector; }

    // [any thread] with the model held
    ProgramRecord& currentProgram() { return program_; }
    const ProgramRecord& currentProgram() const { return program_; }
    // [any thread]
    bool isCurrentProgram(const ProgramRecord* record) const { return record == nullptr || record == &program_; }

    // The stored float of id in record (null: the current program); 0 for curve ids, editor-only
    // ids and negative ids. [any thread] with the model held
    float readParameter(int32_t id, const ProgramRecord* record = nullptr) const;

    // Stores value for id in record (null: the current program) and, for the current program,
    // applies its group and tells the editor. [any thread] with the model held
    void writeParameter(int32_t id, float value, ProgramRecord* record = nullptr);

    // Tells the editor of a write, unless notification is muted. Touches nothing else, so ids past
    // the program (the editor's own) need no lock. [any thread]
    void notifyEditor(int32_t id, float value) const;

    // A MIDI bank select or program change: writes a selector and loads the preset it points to.
    // Only this call loads; the same write from anywhere else only moves the place.
    // [any thread] with the model held (the audio thread, for MIDI)
    void writeProgramChange(int32_t id, float value);

    // Re-applies ids 0..264 of the current program in id order. [any thread] with the model held
    void applyProgram();

    // Makes the patch bay match one cable: value as stored, amount 0 unplugs.
    // [any thread] with the model held
    void routeInput(float value, float amount, int32_t jack);

    // Whether some cable of the current program holds exactly that output.
    // [any thread] with the model held
    bool isOutputConnected(int32_t jack) const;
    bool isLfoOutputPatched() const;

    // [audio thread], with the model held; read on [any thread].
    void setHostTempo(double bpm) { tempo_.store(bpm, std::memory_order_relaxed); }
    double hostTempo() const { return tempo_.load(std::memory_order_relaxed); }
    // Cleared while the audio thread re-sends tempo-synced parameters. [audio thread] with the model
    // held
    void setEditorNotification(bool on) { notifyEditor_.store(on, std::memory_order_relaxed); }
    // Set while a whole program is re-applied by a preset load or the sound map. [any thread]
    void setProgramLoading(bool on) { programLoading_.store(on, std::memory_order_relaxed); }
    bool programLoading() const { return programLoading_.load(std::memory_order_relaxed); }
    // The MIDI receive channel, 0 (every channel) .. 16. [any thread]
    int32_t midiChannel() const { return midiChannel_.load(std::memory_order_relaxed); }

private:
    float stored(int32_t id) const { return storedValue(program_, id); }
    void send(int32_t code) { engine_.sendMessage(message_, code); }
    float store(int32_t id, float value, ProgramRecord& record);
    void apply(int32_t id);
    void connectSource(int32_t jack, int32_t source);
    void routeCable(int32_t cableId, float amount);
    void routeSource(int32_t source, float amount, int32_t jack);
    void setTempoSync(bool synced, float rateValue);

    void applyLevels(ParamGroup group);
    void applyPlaying(ParamGroup group);
    void applySequencerStep(ParamGroupEntry entry, int32_t id);
    void applyOscillatorTune(int k);
    void applyOscillatorMod(int k);
    void applyFilter();
    void applyTriggerRouting();
    void applyAmplifier();
    void applyMixer();
    void applyFollower();
    void applyRingModulator();
    void applySampleAndHold();
    void applyElectronicSwitch();
    void applyProcessorPair(int pair);
    void applyTracking(int k);
    void applyLfo();
    void applyEffects();
    void applyVoiceDetune(bool withMode);
    void applyVoiceCount();
    void applySequencerButtons();
    void applySequencerClock();
    void applySelector(int which);

    EngineTarget& engine_;
    EngineMessage& message_;
    ParameterObserver* editor_ = nullptr;
    PresetSelector* selector_ = nullptr;
    ProgramRecord program_{};
    std::atomic<double> tempo_{120.0};
    std::atomic<bool> notifyEditor_{true};
    std::atomic<bool> programLoading_{false};
    std::atomic<int32_t> midiChannel_{0};
    bool loadRequested_ = false;
};

// The receive channel of a stored channel float: trunc(value) within 0..16, anything else 0
// (every channel), so that a bad value never shuts MIDI out. [any thread]
int32_t midiChannelFromValue(float value);

} // namespace morvox
