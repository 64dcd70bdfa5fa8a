// The instance's construction and the discipline every thread follows around the model: who holds
// it, who may drain the engine queue, what the host is told once it is released. The host's calls
// are answered in the files beside this one, one concern each:
//   CMorvoxAudio.cpp          the audio callback, tempo following and the writes MIDI causes
//   CMorvoxMidi.cpp           MIDI input, the note queue's feed, controllers, the old MIDI template
//   CMorvoxPrograms.cpp       programs and chunks
//   CMorvoxParameters.cpp     host parameters, names and texts
//   CMorvoxHost.cpp           identity, host queries, canDo and vendorSpecific, preferences
//   CMorvoxEditorQueries.cpp  what the editor polls: lights, tracking curves, patch sources
//   CMorvoxSoundMap.cpp       the sound map's answers
//   PresetNavigation.cpp      the preset library: selection, loading, saving
#include "CMorvox.h"

#include "CMapLookAndFeel.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "MultiModeFilter.h"
#include "SteadyClock.h"

namespace morvox {
namespace {

// Audio counts as stopped once no callback ran for this long (or for a few block periods).
constexpr int64_t kAudioIdleNs = 20'000'000;
// A callback counts as running however long its block takes, up to this: beyond it the host holds
// its audio thread inside a call of ours (waiting for one of its own threads, say), and the
// writers must not wait for it.
constexpr int64_t kCallbackHeldNs = 2'000'000'000;

// How late the effect build's input comes out: it enters and leaves the engine a block each way,
// and every preset of our bank (the start-up pad too) takes it in through the filter, whose input
// line holds it a little longer. The instrument's notes are not held back this way.
constexpr vst2::VstInt32 kEffectInputDelay = 2 * kBlockLength + MultiModeFilter::kInputDelay;

// Serialises bank autoloading across instances that start together.
std::recursive_mutex& autoloadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

testing_hooks::EditorFactory gEditorFactory = nullptr;

} // namespace

// [main thread]
void testing_hooks::setEditorFactory(EditorFactory factory) noexcept { gEditorFactory = factory; }

// [main thread]
CMorvox::CMorvox(vst2::audioMasterCallback master)
    : vst2::AudioEffectX(master, 1, kHostParameters),
      VstInstInterfaceWithSoundMap("Morvox", makeMapLookAndFeel),
      target_(engine_, engineLock_, static_cast<const WriterDrainPolicy*>(this)),
      model_(target_, message_)
{
    // Until the constructor ends no audio callback can run: work goes straight to the engine.
    DirectScope direct(target_);

    MorvoxEditor* editor = gEditorFactory ? gEditorFactory(static_cast<EditorHost&>(*this), this)
                                          : new (std::nothrow) MorvoxEditor(static_cast<EditorHost&>(*this), this);
    if (!editor) {
        editorFailed_ = true;
        return;
    }
    model_.setEditor(editor);
    model_.setPresetSelector(static_cast<PresetSelector*>(this));

    // A library opened while another process held it gets its bank files at a later start.
    if (!presetStore().openedReadOnly()) {
        std::lock_guard lock(autoloadLock());
        autoload(*folderConfig());
    }
    // The first instance starts reading the library's presets; the loads below do not wait for it,
    // the constructor's end does.
    ready_ = ReadyPrograms::forStore(presetStore());

    for (const ParamRange& range : soundMapRanges())
        addParameterRange(range.first, range.last, range.flags);

    if (master) {
        setNumInputs(2);
        setNumOutputs(kOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        canMono(true);
        programsAreChunks(true);
        isSynth(!kIsEffectBuild);
        setUniqueID(kPluginUniqueId);
        setInitialDelay(kIsEffectBuild ? kEffectInputDelay : 0);
    }

    initEngine();
    if (engineFailed_)
        return;
    importOldMidiTemplate();

    ProgramRecord& record = model_.currentProgram();
    record.midiChannel = 0.0f;
    receiveChannel_.store(15, std::memory_order_relaxed);

    // The first place, then the start-up place: "All", sub-bank 7, preset 110, as far as the
    // library has them. Whatever cannot be loaded, a program is applied: the default one.
    storePlace({0, 0, 0});
    for (int32_t id : {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu})
        if (float* slot = paramSlot(record, id))
            *slot = 0.0f;
    curProgram = 0;
    if (loadCurrentPreset() != 0) {
        ModelScope model(*this, ModelScope::Mode::Wait);
        resetProgramToDefault();
        model_.currentProgram().midiChannel = 0.0f;
        applyProgramLocked();
        notices_.updateDisplay = true;
    }

    const int32_t banks = bankCount();
    const int32_t bank = banks - 1;
    const int32_t subBanks = subBankCount(bank);
    const int32_t presets = presetCount(bank, 7);
    const PresetPlace start{std::max(bank, 0), subBanks > 0 ? std::min(7, subBanks - 1) : 0,
                            presets > 0 ? std::min(110, presets - 1) : 0};
    auto fraction = [](int32_t index, int32_t count) {
        return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
    };
    // The selectors of the place reached, as a menu choice of it stores them.
    *paramSlot(record, ParamFichierMenu) = fraction(start.bank, banks);
    *paramSlot(record, ParamBanqueMenu) = fraction(start.subBank, subBanks);
    *paramSlot(record, ParamInstrumentMenu) = fraction(start.preset, presets);
    storePlace(start);
    loadCurrentPreset();
    // The library's first full read, which the worker began above, is done before the host has
    // the instance: no process call, even one before resume, finds a program change unready.
    ready_->waitUntilRead();
    ModelScope model(*this, ModelScope::Mode::Wait); // publishes what the readers see first
}

// [main thread]
CMorvox::~CMorvox()
{
    alive_->store(false);
    // The editor goes first, while the services it may still touch exist.
    if (vst2::AEffEditor* e = getEditor()) {
        if (e->isOpen())
            e->close();
        model_.setEditor(nullptr);
        setEditor(nullptr);
        delete e;
    }
    engine_.freeBuffers();
}

// [main thread]
void CMorvox::initEngine()
{
    instanceRate_.store(44100.0f, std::memory_order_relaxed);
    message_.channelCount = kOutputs;
    if (engine_.init(message_) != 0) {
        // No half-built instance: the host is refused as if the editor had failed.
        engineFailed_ = true;
        return;
    }
    message_.sampleRate = 44100.0f;
    engine_.sendMessage(message_, MsgSampleRate);
    engineReady_.store(1, std::memory_order_release);
    notes_ = NoteEventQueue{};
    tempo_.store(120.0, std::memory_order_relaxed);
    midiActivity_.store(0, std::memory_order_relaxed);
    inProcess_.store(0, std::memory_order_relaxed);
    receiveChannel_.store(-1, std::memory_order_relaxed);
}

// [any thread]
CMorvox::ModelScope::ModelScope(CMorvox& owner, Mode mode)
    : owner_(owner), audioThread_(mode == Mode::TryOnAudioThread)
{
    if (mode == Mode::Wait) {
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        owner_.modelLock_.lock();
        owns_ = true;
    } else {
        owns_ = owner_.modelLock_.try_lock();
    }
    if (!owns_)
        return;
    // The audio thread takes the posted writes itself, straight into the engine.
    if (++owner_.modelDepth_ == 1 && !audioThread_) {
        try {
            owner_.takeHostWrites(true);
        } catch (...) {
            // Those writes are lost; the scope's own work goes on.
        }
    }
}

// [any thread]
CMorvox::ModelScope::~ModelScope()
{
    if (owns_)
        owner_.leaveModel(audioThread_);
}

// [any thread]
void CMorvox::leaveModel(bool audioThread) noexcept
{
    HostNotices notices;
    for (;;) {
        bool allTaken = true;
        if (modelDepth_ == 1) {
            try {
                allTaken = takeHostWrites(!audioThread);
            } catch (...) {
            }
            publishAll();
            notices |= std::exchange(notices_, HostNotices{});
        }
        const bool outermost = --modelDepth_ == 0;
        modelLock_.unlock();
        if (!outermost)
            return;
        // A write posted while this thread still held the model is taken now, unless another
        // holder came in between (who takes it when it leaves). Writes that found no room in the
        // queue stay posted for the next block (or a holder that finds room): taking the model
        // again for them would only find none again.
        if (!allTaken || !mailbox_.anyPendingAfterUnlock() || !modelLock_.try_lock())
            break;
        ++modelDepth_;
    }
    if (audioThread)
        audioNotices_ |= notices;
    else if ((notices.automateAll || notices.updateDisplay) && leavesHostCallsToHostThread())
        queueHostNotices(notices);
    else
        tellHost(notices);
}

// [host's thread]
void CMorvox::tellHost(const HostNotices& notices) noexcept
{
    try {
        if (notices.automateAll)
            for (int32_t id = 0; id < kHostParameters; ++id)
                callHost(vst2::audioMasterAutomate, id, 0, nullptr, mailbox_.read(id));
        if (notices.updateDisplay)
            callHost(vst2::audioMasterUpdateDisplay);
    } catch (...) {
        // A host that throws from its callback is told nothing more this time.
    }
}

// [main thread]
void CMorvox::queueHostNotices(const HostNotices& notices) noexcept
{
    try {
        if (notices.automateAll)
            hostCalls_.postOnce({kAutomateAllCall});
        if (notices.updateDisplay)
            hostCalls_.postOnce({vst2::audioMasterUpdateDisplay});
    } catch (...) {
        // Out of memory: the host is not told this time.
    }
}

// [any thread] with the model held
void CMorvox::writeHostValue(int32_t id, float value)
{
    model_.writeParameter(id, value);
    if (id == ParamMidiChannel)
        receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
    mailbox_.publish(id, model_.readParameter(id));
}

// [any thread] with the model held
void CMorvox::foldPostedWrites()
{
    if (!mailbox_.anyPending())
        return;
    ProgramRecord& record = model_.currentProgram();
    ProgramRecord folded = record;
    mailbox_.take([this, &folded](int32_t id, float value) { model_.writeParameter(id, value, &folded); },
                  [] { return true; });
    record = folded;
}

// [any thread] with the model held
bool CMorvox::takeHostWrites(bool mayDrain)
{
    return mailbox_.take([this](int32_t id, float value) { writeHostValue(id, value); },
                         [this, mayDrain] { return target_.direct() || hasRoomForWrite(mayDrain); });
}

// [any thread] with the model held
bool CMorvox::hasRoomForWrite(bool mayDrain)
{
    if (target_.room() >= QueuedEngineTarget::kRoomPerWrite)
        return true;
    // Draining never waits (the engine lock is only tried), and the policy allows it only where no
    // callback needs the engine: without audio the queue makes room for any number of writes.
    return mayDrain && writerMayDrain() && target_.tryDrain() && target_.room() >= QueuedEngineTarget::kRoomPerWrite;
}

// [any thread] with the model held
void CMorvox::publishAll()
{
    for (int32_t id = 0; id < ParameterMailbox::kSize; ++id)
        mailbox_.publish(id, model_.readParameter(id));
    publishedProgram_.publish(model_.currentProgram());
}

// [any thread]
bool CMorvox::writerMayDrain() const
{
    // Inside the callback the engine lock is the callback's own; between its blocks the audio
    // thread is the one thread no callback can overlap.
    const std::thread::id self = std::this_thread::get_id();
    if (callbackThread_.load(std::memory_order_relaxed) == self)
        return false;
    return audioThread_.load(std::memory_order_relaxed) == self || ProcessLockImpl::isLocked() || !audioRunning();
}

// [any thread]
bool CMorvox::audioRunning() const
{
    const bool inCallback = callbackThread_.load(std::memory_order_acquire) != std::thread::id{};
    const int64_t last = lastCallbackNs_.load(std::memory_order_acquire);
    if (last == 0)
        return inCallback;
    const int64_t idle =
        std::max(inCallback ? kCallbackHeldNs : kAudioIdleNs, 4 * callbackPeriodNs_.load(std::memory_order_relaxed));
    return steadyNowNs() - last < idle;
}

} // namespace morvox
