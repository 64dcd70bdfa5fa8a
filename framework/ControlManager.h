#pragma once
// The instance's side of the MIDI control maps: the RPN/NRPN decoder, the selected map of the
// shared repository, the routing of controller values into smoothed parameter writes, and MIDI
// learn from the audio thread to the map.
//
// Threads.
// [audio thread] handleControlChange (the decoder; no lock), onLearnControl, processControl and
//   smoothParameters: these only try controlManagerLock (one lock for every manager of the
//   process) and drop their work when it is busy; routing then only tries controlMapLock. They
//   never allocate. isLearning is read without a lock.
// [GUI thread, or the thread constructing the instance] everything else; the operations that
//   change the selection, the smoother or a map take controlManagerLock, then the repository's
//   lock, then controlMapLock, in that order.
// Learned assignments cross from the audio thread to the GUI thread only through the selected
// map's ring of 16 requests, which the editor drains at its idle.
#include "ControlMap.h"
#include "ControlMapHandler.h"
#include "ControlMapRepository.h"
#include "ParameterSmoother.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace morvox {

class MidiNRPNListener
{
public:
    virtual ~MidiNRPNListener() = default;
    // [audio thread] A data entry for NRPN number (MSB x 128 + LSB), value 0..127.
    virtual void nrpnReceived(int number, int value) = 0;
    // [audio thread] RPN 0/0: the pitch-bend range in semitones, 0..96.
    virtual void pitchBendRangeReceived(int value) = 0;
};

// Decodes RPN and NRPN controller sequences. One per instance, touched by the audio thread only.
class MidiNRPNHandler
{
public:
    explicit MidiNRPNHandler(MidiNRPNListener& listener) : listener_(listener) {}

    // True when the control change belonged to an RPN or NRPN sequence (and goes no further).
    bool handleControlChange(int controller, int value);

private:
    static constexpr uint8_t kNull = 127;
    MidiNRPNListener& listener_;
    uint8_t rpnMsb_ = kNull;
    uint8_t rpnLsb_ = kNull;
    uint8_t nrpnMsb_ = kNull;
    uint8_t nrpnLsb_ = kNull;
};

class ControlManager : public MidiNRPNHandler
{
public:
    using RepositoryPtr = SharedControlMapRepository::Ptr;

    explicit ControlManager(MidiNRPNListener& listener);
    virtual ~ControlManager();
    ControlManager(const ControlManager&) = delete;
    ControlManager& operator=(const ControlManager&) = delete;

    // The process's repository, created on first use.
    static RepositoryPtr repository();
    ControlMapRepository& mapRepository() { return *repository_; }

    // --- Selection [main thread] ---
    // A name that is not held selects the shared empty map.
    void selectMap(const juce::String& name);
    void selectMapAt(int32_t id);
    // The map of that name, created when missing, emptied when present, selected.
    void selectMapOrCreate(const juce::String& name);
    // A copy of the selected map under a new name, selected. Throws ControlMapAlreadyExists.
    void saveMapAs(const juce::String& name);
    // Removes the selected map; every manager that selected it moves to the repository's current
    // map (or the shared empty one). Throws ControlMapNotFound.
    void deleteCurrentMap();
    void saveCurrentMap();

    ControlMapRepository::MapPtr repositoryCurrentMap() const { return repository_->current(); }
    int mapCount() const { return static_cast<int>(repository_->names().size()); }
    juce::StringArray mapNames() const { return repository_->names(); }
    ControlMapRepository::MapPtr findMap(const juce::String& name) { return repository_->get(name); }
    static juce::String mapName(const ControlMap& map) { return map.name(); }
    bool isSelectedMap(const ControlMap& map) const { return currentMap_ && currentMap_->id() == map.id(); }
    const ControlMap* currentMap() const { return currentMap_.get(); }
    // The selected map's id; -1 with none or the shared empty map.
    int32_t currentMapId() const;
    int32_t repositoryCurrentMapId() const;

    // --- Assignments and learn [main thread] ---
    void assign(int32_t type, int32_t controller, int32_t param);
    void unassign(int32_t param);
    int32_t controllerOf(int32_t param) const;
    int32_t controllerTypeOf(int32_t param) const;
    void setLearnParameter(int32_t param);
    int32_t learnParameter() const { return learnParameter_; }
    int32_t learnController() const { return learnController_; }
    int32_t learnType() const { return learnType_; }
    bool isLearning() const { return learning_.load(std::memory_order_relaxed); }
    void setLearning(bool on);
    // The range of an assignment, or while there is none the range a learn starts with.
    float learnMin(int32_t type, int32_t controller, int32_t param) const { return learnBound(type, controller, param, false); }
    float learnMax(int32_t type, int32_t controller, int32_t param) const { return learnBound(type, controller, param, true); }
    // The learn parameter's range end, or the default one while it has no assignment.
    void setLearnMin(float value) { setLearnBound(value, false); }
    void setLearnMax(float value) { setLearnBound(value, true); }
    // The learned assignments the audio thread queued; from the editor's idle.
    void drainAssignmentRequests();

    // --- Audio thread ---
    void onLearnControl(int32_t type, int32_t controller, float value);
    void processControl(int32_t type, int32_t controller, float value);
    // One glide step.
    void smoothParameters(ControlMapHandler& handler) { smoothSteps(handler, 1); }
    // The glide steps that fall into `frames` samples: the glide takes as long whatever the
    // host's block size.
    void smoothParameters(ControlMapHandler& handler, int frames);

    // [any thread] The sample rate the frames of smoothParameters count in.
    void setSampleRate(float rate);

    const ParameterSmoother& smoother() const { return smoother_; }

private:
    float learnBound(int32_t type, int32_t controller, int32_t param, bool max) const;
    void setLearnBound(float value, bool max);
    void selectLocked(ControlMapRepository::MapPtr map);
    void smoothSteps(ControlMapHandler& handler, int steps);
    // Learning needs a map of its own: with none, or with the shared empty map, a new one.
    void ensureOwnMap();
    bool hasOwnMap() const { return ownMap_; }

    int32_t learnParameter_ = -1;
    int32_t learnController_ = -1;
    int32_t learnType_ = 0;
    float defaultMin_ = 0.0f;
    float defaultMax_ = 1.0f;
    ControlMapRepository::MapPtr currentMap_;
    // The selected map's id, for readers that must not take the lock the audio thread tries.
    std::atomic<int32_t> currentMapId_{-1};
    bool ownMap_ = false; // a map of the repository, not the shared empty one
    std::atomic<bool> learning_{false};
    ParameterSmoother smoother_;
    RepositoryPtr repository_;
    std::atomic<float> sampleRate_{44100.0f};
    double pendingSamples_ = 0.0; // audio thread only

    // Controller values that found the lock busy, the latest per controller, routed at the next
    // chance: the last value of a fast move is never lost. Audio thread only.
    struct Dropped {
        int32_t type, controller;
        float value;
    };
    void keepDropped(int32_t type, int32_t controller, float value);
    void routeDropped();
    std::array<Dropped, 16> dropped_{};
    int droppedCount_ = 0;
};

} // namespace morvox
