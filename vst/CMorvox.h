#pragma once
// The plug-in instance: one per instance the host creates, and the place where every host call
// enters. It owns the engine, the engine message, the parameter model with the current program,
// the note queue and the flags the audio callbacks share with the other threads.
//
// Threads. The audio callback is the only thread that renders or touches the engine (writers
// drain its queue themselves only where no callback can run). Writers on the host's other threads
// and the GUI (chunks, programs, the sample rate, the on-screen keyboard) hold modelLock_ while
// they change the program; the engine work their writes cause travels through target_, a queue
// the audio callback drains at its start, so the sound goes on while they write.
//
// The host's setParameter and getParameter never wait, whatever thread they come from: reads
// answer from mailbox_, and a write that finds the model busy (or the queue without room) is
// posted there for the next holder of the model, the audio callback included. Where no callback
// runs, a writer drains the queue itself, so that it finds room for any number of writes. The
// program's name and chunk answer from publishedProgram_: readers never hold the model the audio
// thread tries. No lock is held across a call into the host: automation and display updates are
// collected while the model is held and sent once it is released.
//
// The host is called back on its own threads only. What a thread of ours would tell it (the
// message thread: the editor's automation, its begin and end of an edit, a window size; any of
// them: the automation and display updates a load collects, the map's rebuild among them) waits
// in hostCalls_ for the host's next call of the editor, which makes those calls; the host's
// strings asked there are those read on the host's thread.
//
// The callback never waits: it only tries engineLock_ (a busy one costs a silent block) and
// modelLock_ (for the parameter writes that MIDI causes; when busy, they wait in audioWrites_ for
// the next render step). processEvents only records what it reads; processReplacing applies it,
// before the block's notes. A program change applies a preset read ahead (ReadyPrograms) there and
// then; should it have to wait for a later step, the notes wait behind it. While the process lock
// is raised the callback outputs silence but still takes the queue.
//
// Every method is marked with the thread it runs on, here and where it is defined, in the words of
// ThreadRules.h: [audio thread] the host's audio callback; [main thread] any other thread (the
// host's, the editor's, the sound map's), which may wait for the model; [any thread] either, never
// waiting. Of these only the host's own threads call into the host ([host's thread]): a method
// that would on a thread of ours queues the call instead.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AudioEffect.h"
#include "ControlMapHandler.h"
#include "EditorHost.h"
#include "FrameworkBase.h"
#include "HostCallQueue.h"
#include "MorvoxEditor.h"
#include "NoteEventQueue.h"
#include "ParameterModel.h"
#include "PluginBuild.h"
#include "PresetSelector.h"
#include "ProgramRecord.h"
#include "ParameterMailbox.h"
#include "PublishedCopy.h"
#include "QueuedEngineTarget.h"
#include "ReadyPrograms.h"
#include "ThreadRules.h"
#include "SynthEngine.h"
#include "TestApi.h"

namespace morvox {

class CMorvox : public vst2::AudioEffectX,
                public VstInstInterfaceWithSoundMap,
                public TestAPIDispatcher,
                public ControlMapHandler,
                private EditorHost,
                private PresetSelector,
                private WriterDrainPolicy {
public:
    static constexpr int kHostParameters = kHostParameterCount;
    static constexpr int kOutputs = 2;

    explicit CMorvox(vst2::audioMasterCallback audioMaster);
    ~CMorvox() override;

    // Set when the constructor could not build the editor object or the engine; the instance is
    // then refused.
    bool constructionFailed() const { return editorFailed_ || engineFailed_; }

    // Every host call; writes the thread-rule breaches recorded meanwhile on the calls that come
    // from the host's main thread (CMorvoxHost.cpp).
    vst2::VstIntPtr dispatcher(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                               float opt) override;

    // Audio (CMorvoxAudio.cpp). The callbacks and processEvents: [audio thread]; the rest: [main thread].
    // The library's presets are read before the constructor returns, so that no program change,
    // whatever the host calls first, finds one that is not.
    void resume() override;
    void suspend() override;
    void setSampleRate(float rate) override;
    void setBlockSize(vst2::VstInt32 size) override;
    void processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames) override;
    void process(float** inputs, float** outputs, vst2::VstInt32 frames) override;

    // MIDI input (CMorvoxMidi.cpp). processEvents, the controllers and NRPN: [audio thread];
    // playNote (the editor's keyboard): [main thread]; the channel and the activity: [any thread].
    vst2::VstInt32 processEvents(vst2::VstEvents* events) override;
    void playNote(int note, int velocity, int unused) override;
    void nrpnReceived(int number, int value) override;
    void pitchBendRangeReceived(int value) override;
    // ControlMapHandler: smoothed controller values come back here.
    void handleController(int controller, int value);
    int32_t midiReceiveChannel() const { return receiveChannel_.load(std::memory_order_relaxed); }
    int32_t takeMidiActivity() override { return midiActivity_.exchange(0, std::memory_order_relaxed); }

    // Parameters (CMorvoxParameters.cpp). setParameter, getParameter, the names and the flags:
    // [any thread], never waiting; the value texts and edits: [main thread].
    void setParameter(vst2::VstInt32 index, float value) override;
    float getParameter(vst2::VstInt32 index) override;
    void setParameterAutomated(vst2::VstInt32 index, float value) override;
    void getParameterLabel(vst2::VstInt32 index, char* label) override;
    void getParameterDisplay(vst2::VstInt32 index, char* text) override;
    void getParameterName(vst2::VstInt32 index, char* text) override;
    bool beginEdit(vst2::VstInt32 index) override;
    bool endEdit(vst2::VstInt32 index) override;
    std::string getParameterValueText(int32_t index) override;
    std::string getParameterLongName(int32_t index) override;
    void setMidiLearnParameter(int32_t index) override;
    bool isParameterAssignable(int32_t index) override { return paramFlags(index).assignable; }
    int presetLoaded() override;

    // Programs and chunks (CMorvoxPrograms.cpp) [main thread].
    void setProgram(vst2::VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(vst2::VstInt32 category, vst2::VstInt32 index, char* text) override;
    vst2::VstInt32 getChunk(void** data, bool isPreset) override;
    vst2::VstInt32 setChunk(void* data, vst2::VstInt32 byteSize, bool isPreset) override;
    // Splits the current record's preset path into the three save names, and makes them current.
    void splitPresetPath();

    // Identity and host queries (CMorvoxHost.cpp) [main thread]; the fixed answers and the view
    // position read back: [any thread].
    float getVu() override { return 0.5f; }
    bool getOutputProperties(vst2::VstInt32 index, vst2::VstPinProperties* properties) override;
    bool getHostVendorString(char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst2::VstInt32 getVendorVersion() override { return kPluginVendorVersion; }
    vst2::VstIntPtr vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt) override;
    vst2::VstIntPtr canDo(char* text) override;
    vst2::VstInt32 getMidiProgramName(vst2::VstInt32, void*) override { return -1; }
    vst2::VstInt32 getCurrentMidiProgram(vst2::VstInt32, void*) override { return -1; }
    vst2::VstInt32 getMidiProgramCategory(vst2::VstInt32, void*) override { return 0; }
    bool hasMidiProgramsChanged(vst2::VstInt32) override { return false; }
    bool getMidiKeyName(vst2::VstInt32, void*) override { return false; }
    bool sizeWindow(vst2::VstInt32 width, vst2::VstInt32 height) override;
    bool setViewPosition(vst2::VstInt32 x, vst2::VstInt32 y) override;
    void getViewPosition(int32_t& x, int32_t& y) const;
    bool importBank(CCPFileIO& file) override;

    // Host checks (CMorvoxHost.cpp) [main thread].
    virtual bool hostIsFXpansion();
    virtual bool hostIsProTools();
    virtual bool hostIsDigitalPerformer();
    virtual bool hostNeedsEditorOffset();
    virtual bool hostIsLogic();
    virtual bool hostIsOndrelAudioUnit();

    // Framework operations that do nothing here.
    void parameterHook11() override {}
    int queryHook12() override { return 0; }
    void noteHook17() override {}

    // Sound-map support (CMorvoxSoundMap.cpp) [main thread]: the map's window and its worker.
    // Weights, flags and the default program: [any thread].
    float parameterWeight(int id) override;
    bool isDiscreteParameter(int id) override;
    ProgramRecord getDefaultProgram() override;
    ProgramRecord getCurrentProgram() override;
    void setCurrentProgram(const ProgramRecord& program) override;
    void programHook7(ProgramRecord*) override {}
    void getMatrixFeatureVector(std::vector<float>& features, const ProgramRecord* program) override;
    void refreshEditor() override;
    void closeMapWindow() override;
    float getProgramParameter(int id, const ProgramRecord* program) override;
    void setProgramParameter(int id, ProgramRecord* program, float value) override;
    int nextPresetId(int presetId) override;
    int selectPresetById(int presetId) override;
    std::string presetNameById(int presetId) override;
    std::string bankNameById(int presetId) override;
    InstrumentType instrumentTypeById(int presetId) override;
    int currentPresetId() override;

    // Test interface [main thread].
    float getValue(const char*) override { return 0.0f; }
    bool setValue(const char*, float) override { return true; }
    void presetNameById(char* text, int32_t presetId) override;
    float queryValue(const char*, float) override { return 0.0f; }

    // For the editor and the preset text layer, on the current program (CMorvoxEditorQueries.cpp)
    // [main thread]; the tracking states and the accessors: [any thread].
    int getLightState(int kind) override;
    const float* trackingCurveData(int curve);
    void setTrackingCurve(int curve, const float* points);
    static_assert(TrackingCurvePort::kPoints == kCurvePoints);
    int32_t isTrackingActive(int curve);
    float trackingPosition(int curve);
    // The editor's copy, taken while no load can replace the program.
    void copyTrackingCurve(int curve, float* points);
    void idleEngine() {}
    int32_t patchedSource(int32_t jack);
    MorvoxEditor* morvoxEditor() const { return static_cast<MorvoxEditor*>(getEditor()); }
    vst2::AEffGUIEditor* guiEditor() const { return static_cast<vst2::AEffGUIEditor*>(getEditor()); }
    double tempo() const { return tempo_.load(std::memory_order_relaxed); }
    float instanceSampleRate() const { return instanceRate_.load(std::memory_order_relaxed); }

    // Preset navigation (PresetNavigation.cpp) [main thread]. The selectors hold the process lock
    // while they load. A load applies the preset's ready record (ReadyPrograms), whoever asks for
    // it: the editor's menus, the sound map or a MIDI program change on the audio thread; a preset
    // whose file cannot be read (result 1) leaves the sound and the record as they were.
    int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset) override;
    int32_t selectPresetInSubBank(int32_t preset) override;
    int32_t selectSubBank(int32_t subBank) override;
    int32_t selectBank(int32_t bank);
    int32_t loadCurrentPreset();
    // Saves the current program as the preset its current names denote (created when missing);
    // 1 when the library refused a bank, sub-bank or preset it needed (nothing is written then) or
    // the file could not be written whole, the old one then being kept.
    [[nodiscard]] int32_t saveCurrentPreset() override;
    [[nodiscard]] int32_t saveAsNewBank();
    [[nodiscard]] int32_t saveAsNewSubBank(int32_t bank);
    [[nodiscard]] int32_t saveAsNewPreset(int32_t bank, int32_t subBank);
    // As the two above and a save over a preset, into the entries of those names as the save finds
    // them inside its edit, wherever other edits moved them; one that is gone refuses the save
    // (kStoreEntryGone) and is not made again.
    [[nodiscard]] int32_t saveAsNewSubBankIn(const std::string& bank);
    [[nodiscard]] int32_t saveAsNewPresetIn(const std::string& bank, const std::string& subBank);
    [[nodiscard]] int32_t saveOverPreset(const PresetNames& names);
    void buildPresetPath();
    int32_t exportParameter(int32_t id, char (&key)[32], float& value, char (&source)[32]);
    int32_t keyToParam(const char* key, int32_t& id);
    void setKeyValue(const char* key, float value);
    // The records program changes apply; shared by the instances of the process.
    const ReadyPrograms& readyPrograms() const { return *ready_; }

    // For tests and diagnostics. The engine may be read only while no audio callback runs.
    const SynthEngine& engine() const { return engine_; }
    uint32_t tempoResendCount() const { return tempoResends_.load(std::memory_order_relaxed); }
    uint32_t dispatchedNoteCount() const { return dispatchedNotes_.load(std::memory_order_relaxed); }
    bool writesGoStraightToEngine() const { return target_.direct(); }
    // The most whole states (chunks, programs) the engine took in one block.
    uint32_t mostStatesAppliedInABlock() const { return mostStatesInABlock_.load(std::memory_order_relaxed); }

private:
    // A parameter write that MIDI caused on the audio thread, applied under the model lock.
    struct AudioWrite {
        enum Kind : uint8_t { Parameter, ProgramChange, Aftertouch, Hold, Controller };
        Kind kind;
        int32_t id;
        float value;
    };

    // Smoothed control-map values reach the model from the audio thread without waiting for its
    // lock: they join the block's other MIDI writes.
    struct AudioThreadHandler final : ControlMapHandler {
        explicit AudioThreadHandler(CMorvox& owner) : owner_(owner) {}
        void setParameter(int32_t index, float value) override;
        bool presentValue(int32_t index, float& value) override;
        CMorvox& owner_;
    };

    // What the host is told once the model is released.
    struct HostNotices {
        bool automateAll = false; // the values of the host's parameters
        bool updateDisplay = false;
        HostNotices& operator|=(const HostNotices& o)
        {
            automateAll |= o.automateAll;
            updateDisplay |= o.updateDisplay;
            return *this;
        }
    };

    // Holds the model for a scope. The outermost holder takes the writes posted meanwhile, on entry
    // and on leaving, publishes the stored values, and tells the host what it collected after the
    // lock is released (the audio thread keeps that for the end of its callback).
    class ModelScope {
    public:
        enum class Mode { Wait, Try, TryOnAudioThread };
        ModelScope(CMorvox& owner, Mode mode);
        ~ModelScope();
        ModelScope(const ModelScope&) = delete;
        ModelScope& operator=(const ModelScope&) = delete;
        bool owns() const { return owns_; }

    private:
        CMorvox& owner_;
        bool owns_ = false;
        bool audioThread_ = false; // the callback's holder, which never drains the engine queue
    };

    // EditorHost.
    int32_t getPreference(std::string_view key, int32_t defaultValue) override;
    void setPreference(std::string_view key, int32_t value) override;
    void viewPosition(int32_t& x, int32_t& y) override { getViewPosition(x, y); }
    VstInstInterface* instrument() override { return this; }
    PresetPort* presets() override { return &editorPorts_; }
    TrackingCurvePort* trackingCurves() override { return &editorPorts_; }
    LearnPort* learn() override { return &editorPorts_; }
    ISoundMapSupport* soundMapSupport() override { return this; }

    // The concerns EditorHost hands out, answered by the instance; threads as the ports say.
    struct EditorPorts final : PresetPort, TrackingCurvePort, LearnPort {
        explicit EditorPorts(CMorvox& owner) : owner_(owner) {}
        int32_t saveAsNewBank() override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            return owner_.saveAsNewBank();
        }
        int32_t saveAsNewSubBank(const std::string& bank) override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            return owner_.saveAsNewSubBankIn(bank);
        }
        int32_t saveAsNewPreset(const std::string& bank, const std::string& subBank) override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            return owner_.saveAsNewPresetIn(bank, subBank);
        }
        // A save, as saveCurrentPreset is, from any thread but the audio thread.
        int32_t saveOverPreset(const PresetNames& names) override { return owner_.saveOverPreset(names); }
        // The store reloads the library when another process marked it as changed.
        void reloadPresetsIfModified() override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            owner_.presetStore().reloadIfModified();
        }
        void copyTrackingCurve(int curve, float* points) override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            owner_.copyTrackingCurve(curve, points);
        }
        void setTrackingCurve(int curve, const float* points) override
        {
            MORVOX_ASSERT_MESSAGE_THREAD();
            owner_.setTrackingCurve(curve, points);
        }
        bool isTrackingActive(int curve) override { return owner_.isTrackingActive(curve) != 0; }
        float trackingPosition(int curve) override { return owner_.trackingPosition(curve); }
        ControlManager* controlManager() override { return &owner_.controlManager(); }
        void drainAssignmentRequests() override
        {
            MORVOX_ASSERT_NOT_AUDIO_THREAD();
            owner_.controlManager().drainAssignmentRequests();
        }
        CMorvox& owner_;
    };
    bool hostWantsLinearKnobs() override
    {
        return hostIsFXpansion() || hostIsProTools() || hostIsDigitalPerformer() || hostNeedsEditorOffset() ||
               hostIsLogic() || hostIsOndrelAudioUnit();
    }

    // PresetSelector: the place in the shared library, counted as program changes see it (the
    // ready library). Also asked on the audio thread, so they never wait: while the library is
    // busy, the counts last fetched answer.
    int32_t bankCount() override;
    int32_t subBankCount(int32_t bank) override;
    int32_t presetCount(int32_t bank, int32_t subBank) override;
    PresetPlace place() const override { return currentPlace(); }
    void setPlace(const PresetPlace& place) override { storePlace(place); }
    void requestPresetLoad() override;

    bool libraryCounts(int32_t bank, int32_t subBank, int32_t& banks, int32_t& subBanks, int32_t& presets);
    // [any thread] with the model held (on the audio thread in direct mode): replaces the current
    // program by a preset's and applies it, with the names of the place it was loaded from.
    void installProgram(const ReadyProgram& program, std::string_view bank, std::string_view subBank,
                        std::string_view preset);
    void storeSelector(int32_t id, int32_t index, int32_t count);
    void storeSelectors();
    // Also notes how many levels of the names the library holds (seenLevels_).
    void refindPlaceByNames();
    PresetPlace loadedPlace() const
    {
        return {loadedBank_.load(std::memory_order_relaxed), loadedSubBank_.load(std::memory_order_relaxed),
                loadedPreset_.load(std::memory_order_relaxed)};
    }

    // WriterDrainPolicy.
    bool writerMayDrain() const override;
    bool audioRunning() const;

    void leaveModel(bool audioThread) noexcept;
    // True when no posted write is left.
    bool takeHostWrites(bool mayDrain);
    bool hasRoomForWrite(bool mayDrain);
    void writeHostValue(int32_t id, float value);
    // Writes still posted are older than a program about to replace the current one: they go into
    // the record only, which the program's apply then sends to the engine whole.
    void foldPostedWrites();
    void publishAll();
    void tellHost(const HostNotices& notices) noexcept;
    // What tellHost would say, left for the host's editor thread.
    void queueHostNotices(const HostNotices& notices) noexcept;

    void initEngine();
    void resetProgramToDefault();
    void applyProgramLocked();
    template <bool Adding>
    void audioCallback(float** inputs, float** outputs, vst2::VstInt32 frames);
    double hostTempo();
    void followTempo(double hostTempo);
    void smoothMappedParameters();
    // Once per installation: the old single MIDI template becomes a control map.
    void importOldMidiTemplate();
    int keyRingRoom() const;
    void publishEngineState();
    void applyAudioWrites();
    bool mayApplyAnotherState() const;
    void countAppliedStates();
    bool queueAudioWrite(const AudioWrite& write);
    // False when the write has to wait for a later render step (the ready library was busy).
    bool writeOnAudioThread(const AudioWrite& write);
    // A program change, or a bank selection that chooses where the next one goes.
    static bool movesPresetPlace(const AudioWrite& write);
    void playNoteOnAudioThread(int note, int velocity);
    void showNote(int note, int velocity);
    // Where a save goes: the place, the names its file header carries, and for a save through
    // "All" the preset's own place.
    struct SaveTarget {
        PresetPlace place{};
        PresetNames names{};
        bool throughAll = false;
        PresetPlace origin{};
        bool created = false; // the preset saved to was made by this save, with its sound
        bool renamed = false; // an entry took a new name
    };
    [[nodiscard]] int32_t saveFrom(const Selection& start);
    [[nodiscard]] int32_t saveTo(SaveTarget& target);
    // A preset the save creates gets its parameters from the writer.
    [[nodiscard]] int resolveSavePlace(SaveTarget& out, const ParametersWriter& writer);
    [[nodiscard]] int createNewEntries(SaveTarget& out, PresetNames& current, bool newBank, bool newSubBank,
                                       bool newPreset, const ParametersWriter& writer);
    [[nodiscard]] int32_t writeProgramAt(const SaveTarget& target, const ProgramRecord& record);
    void selectByMidi(int32_t selectorId, int32_t index, int32_t count, bool load);
    bool readHostString(vst2::VstInt32 opcode, char (&buffer)[128]);
    bool hostVendorIs(const char* vendor);
    // Calls into the host for the editor (CMorvoxHost.cpp). [main thread] On a thread of ours (the
    // GUI's message thread, a worker) the call is queued (answered 1) for the host's editor
    // thread; on the host's threads it is made.
    bool leavesHostCallsToHostThread() const;
    vst2::VstIntPtr callHostForEditor(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, vst2::VstIntPtr value = 0,
                                      float opt = 0.0f, bool latestWins = false);
    // Makes the queued calls. The host may close the editor or the instance inside any of them:
    // nothing of a deleted instance is touched. [the host's editor thread]
    void makeQueuedHostCalls() noexcept;
    // The queued stand-in for an automate call of every host parameter, with its value then.
    static constexpr vst2::VstInt32 kAutomateAllCall = -1;

    // Flags shared with the audio callbacks.
    std::atomic<int32_t> engineReady_{0};
    std::atomic<int32_t> midiActivity_{0};
    std::atomic<int32_t> inProcess_{0};
    std::atomic<int32_t> receiveChannel_{-1};
    std::atomic<double> tempo_{120.0};
    std::atomic<float> instanceRate_{44100.0f};
    std::atomic<int32_t> viewX_{0};
    std::atomic<int32_t> viewY_{0};
    std::atomic<int32_t> inputActivity_{0};
    std::array<std::atomic<int32_t>, kCurveCount> trackingActive_{};
    std::array<std::atomic<float>, kCurveCount> trackingPosition_{};
    std::atomic<uint32_t> tempoResends_{0};
    std::atomic<uint32_t> dispatchedNotes_{0};
    std::atomic<int64_t> lastCallbackNs_{0}; // steady clock at the last callback's start, 0: none since suspend
    std::atomic<int64_t> callbackPeriodNs_{0};
    std::atomic<std::thread::id> audioThread_{};    // the thread of the latest callback
    std::atomic<std::thread::id> callbackThread_{}; // the thread inside a callback now, if any

    std::recursive_mutex modelLock_;
    int modelDepth_ = 0;         // under modelLock_
    HostNotices notices_{};      // under modelLock_
    HostNotices audioNotices_{}; // the audio thread's, sent at the end of its callback
    std::mutex engineLock_;
    ParameterMailbox mailbox_;
    EngineMessage message_{};      // filled by model writes (under modelLock_)
    EngineMessage audioMessage_{}; // the audio thread's own notes, pressure and pedal
    SynthEngine engine_;
    QueuedEngineTarget target_;
    ParameterModel model_;
    NoteEventQueue notes_;
    AudioThreadHandler audioHandler_{*this};
    EditorPorts editorPorts_{*this};
    std::array<AudioWrite, 256> audioWrites_{};
    int audioWriteCount_ = 0;
    // A program change still waits among the writes: the notes behind it wait too.
    bool programChangeWaiting_ = false;
    int unsmoothedFrames_ = 0; // rendered since the last glide step
    uint32_t statesAtBlockStart_ = 0; // the audio thread's
    std::atomic<uint32_t> mostStatesInABlock_{0};
    // The program as readers of names and chunks see it: published by each outermost holder of the
    // model as it leaves, so that no reader ever holds what the audio thread needs.
    PublishedCopy<ProgramRecord> publishedProgram_;
    std::mutex chunkLock_; // readers only: the host's copy of the chunk
    std::array<unsigned char, sizeof(ProgramRecord)> chunk_{};
    bool editorFailed_ = false;
    bool engineFailed_ = false;
    // Consumed by the next save [main thread].
    bool newBankFlag_ = false;
    bool newSubBankFlag_ = false;
    bool newPresetFlag_ = false;
    // How many levels of the current names (bank, sub-bank, preset) the next save must find: those
    // the user named for it.
    int namedLevels_ = 0;
    // How many levels of the current names this library held when they became current: all three
    // after a load or a save, fewer after a chunk from a library that never held them. A rename
    // starting from a level that was held and is gone is refused; one never held is made anew.
    std::atomic<int> seenLevels_{3};
    // The place of the program last loaded.
    std::atomic<int32_t> loadedBank_{-1};
    std::atomic<int32_t> loadedSubBank_{-1};
    std::atomic<int32_t> loadedPreset_{-1};
    std::shared_ptr<ReadyPrograms> ready_;
    HostCallQueue hostCalls_;
    // The thread that made the instance or last opened its editor: the host's.
    std::atomic<std::thread::id> hostThread_{std::this_thread::get_id()};
    // Cleared when the instance goes; a call into the host holds a copy.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    // The host's strings as last read on the host's thread.
    std::mutex hostStringsLock_;
    char hostVendor_[128] = {};
    char hostProduct_[128] = {};
};

// The instance for a host: null when the host does not answer the version request or the
// instance could not be built whole.
vst2::AudioEffect* createEffectInstance(vst2::audioMasterCallback audioMaster);
// What the library's entry points do: createEffectInstance, its effect record, nothing thrown.
vst2::AEffect* vstPluginEntry(vst2::audioMasterCallback audioMaster);

namespace testing_hooks {
// Builds the editor object of the instances constructed from now on in place of the real one; a
// factory that answers null makes the creation fail. Null (the default) restores the real editor.
using EditorFactory = MorvoxEditor* (*)(EditorHost& host, vst2::AudioEffect* effect);
void setEditorFactory(EditorFactory factory) noexcept;

} // namespace testing_hooks

} // namespace morvox
