#include "CMorvox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "BankFile.h"
#include "Cables.h"
#include "ControlMap.h"
#include "ParamTexts.h"
#include "Preferences.h"
#include "ScopeExit.h"

namespace morvox {
namespace {

constexpr vst2::VstInt32 kCodeStCA = vst2::fourCharCode("stCA");
constexpr vst2::VstInt32 kCodeWhee = vst2::fourCharCode("Whee");
constexpr vst2::VstInt32 kCodeOndX = vst2::fourCharCode("OndX");
static_assert(ParamCount == kMappableParameterCount, "control maps assign the stored parameters");

constexpr float kOneOver127 = 1.0f / 127.0f;
constexpr float kOneOver16384 = 1.0f / 16384.0f;
constexpr float kOneOver48 = 1.0f / 48.0f;
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 350.0;

// Audio counts as stopped once no callback ran for this long (or for a few block periods).
constexpr int64_t kAudioIdleNs = 20'000'000;

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Serialises bank autoloading across instances that start together.
std::recursive_mutex& autoloadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

testing_hooks::EditorFactory gEditorFactory = nullptr;

} // namespace

void testing_hooks::setEditorFactory(EditorFactory factory) noexcept { gEditorFactory = factory; }

CMorvox::CMorvox(vst2::audioMasterCallback master)
    : vst2::AudioEffectX(master, 1, kHostParameters),
      VstInstInterfaceWithSoundMap("Morvox"),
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

    {
        std::lock_guard lock(autoloadLock());
        autoload(*folderConfig());
    }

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
    auto fraction = [](int32_t index, int32_t count) {
        return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
    };
    *paramSlot(record, ParamFichierMenu) = fraction(bank, banks);
    *paramSlot(record, ParamBanqueMenu) = fraction(7, subBanks);
    *paramSlot(record, ParamInstrumentMenu) = fraction(110, presets);
    storePlace(PresetPlace{std::max(bank, 0), subBanks > 0 ? std::min(7, subBanks - 1) : 0,
                           presets > 0 ? std::min(110, presets - 1) : 0});
    loadCurrentPreset();
}

CMorvox::~CMorvox()
{
    // No preset load may run into what goes below.
    presetLoader_.stop();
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

// --- The model and the host's view of it -----------------------------------------------------------

CMorvox::ModelScope::ModelScope(CMorvox& owner, Mode mode)
    : owner_(owner), audioThread_(mode == Mode::TryOnAudioThread), mayDrain_(mode == Mode::Wait)
{
    if (mode == Mode::Wait) {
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
            owner_.takeHostWrites(mayDrain_);
        } catch (...) {
            // Those writes are lost; the scope's own work goes on.
        }
    }
}

CMorvox::ModelScope::~ModelScope()
{
    if (owns_)
        owner_.leaveModel(audioThread_, mayDrain_);
}

void CMorvox::leaveModel(bool audioThread, bool mayDrain) noexcept
{
    HostNotices notices;
    for (;;) {
        if (modelDepth_ == 1) {
            try {
                takeHostWrites(mayDrain);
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
        // holder came in between (who takes it when it leaves).
        if (!mailbox_.anyPendingAfterUnlock() || !modelLock_.try_lock())
            break;
        ++modelDepth_;
    }
    if (audioThread)
        audioNotices_ |= notices;
    else
        tellHost(notices);
}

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

void CMorvox::writeHostValue(int32_t id, float value)
{
    model_.writeParameter(id, value);
    if (id == ParamMidiChannel)
        receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
    mailbox_.publish(id, model_.readParameter(id));
}

void CMorvox::takeHostWrites(bool mayDrain)
{
    mailbox_.take([this](int32_t id, float value) { writeHostValue(id, value); },
                  [this, mayDrain] { return target_.direct() || hasRoomForWrite(mayDrain); });
}

bool CMorvox::hasRoomForWrite(bool mayDrain)
{
    if (target_.room() >= QueuedEngineTarget::kRoomPerWrite)
        return true;
    // Only a writer that may wait anyway drains the queue; a host parameter call posts instead.
    return mayDrain && writerMayDrain() && target_.tryDrain() && target_.room() >= QueuedEngineTarget::kRoomPerWrite;
}

void CMorvox::publishAll()
{
    for (int32_t id = 0; id < ParameterMailbox::kSize; ++id)
        mailbox_.publish(id, model_.readParameter(id));
}

bool CMorvox::writerMayDrain() const
{
    // Inside the callback the engine lock is the callback's own; between its blocks the audio
    // thread is the one thread no callback can overlap.
    const std::thread::id self = std::this_thread::get_id();
    if (callbackThread_.load(std::memory_order_relaxed) == self)
        return false;
    return audioThread_.load(std::memory_order_relaxed) == self || ProcessLockImpl::isLocked() || !audioRunning();
}

bool CMorvox::audioRunning() const
{
    if (callbackThread_.load(std::memory_order_relaxed) != std::thread::id{})
        return true;
    const int64_t last = lastCallbackNs_.load(std::memory_order_acquire);
    if (last == 0)
        return false;
    const int64_t idle = std::max(kAudioIdleNs, 4 * callbackPeriodNs_.load(std::memory_order_relaxed));
    return steadyNowNs() - last < idle;
}

// --- Programs -----------------------------------------------------------------------------------

void CMorvox::resetProgramToDefault()
{
    ProgramRecord& record = model_.currentProgram();
    initDefaultProgram(record);
    record.controlMapId = 0;
}

void CMorvox::applyProgramLocked()
{
    // A whole program goes straight into the engine when no callback can need the engine meanwhile
    // (no audio, or the process lock silencing it): loads under the lock run at full speed.
    std::unique_lock engine(engineLock_, std::defer_lock);
    std::optional<DirectScope> direct;
    if (!target_.direct() && writerMayDrain() && engine.try_lock()) {
        target_.drain();
        direct.emplace(target_);
    }
    model_.applyProgram();
    receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
}

void CMorvox::setProgram(vst2::VstInt32 program)
{
    // Every stored value is applied again; the host hears of its parameters once the model is free.
    ModelScope model(*this, ModelScope::Mode::Wait);
    curProgram = program;
    applyProgramLocked();
    notices_.automateAll = true;
}

void CMorvox::setProgramName(char* name)
{
    if (!name)
        return;
    ModelScope model(*this, ModelScope::Mode::Wait);
    ProgramRecord& record = model_.currentProgram();
    // Hosts hand in at most 24 bytes, not always terminated.
    const size_t n = strnlen(name, std::min<size_t>(sizeof record.name, vst2::kVstMaxProgNameLen) - 1);
    std::memcpy(record.name, name, n);
    std::memset(record.name + n, 0, sizeof record.name - n);
}

void CMorvox::getProgramName(char* name)
{
    if (!name)
        return;
    ModelScope model(*this, ModelScope::Mode::Wait);
    const ProgramRecord& record = model_.currentProgram();
    // The name field may lack its NUL; hosts give 24 bytes.
    const size_t n = strnlen(record.name, std::min<size_t>(sizeof record.name - 1, vst2::kVstMaxProgNameLen - 1));
    std::memcpy(name, record.name, n);
    name[n] = 0;
}

bool CMorvox::getProgramNameIndexed(vst2::VstInt32 /*category*/, vst2::VstInt32 index, char* text)
{
    if (index < 0 || index >= numPrograms || !text)
        return false;
    getProgramName(text);
    return true;
}

vst2::VstInt32 CMorvox::getChunk(void** data, bool /*isPreset*/)
{
    if (!data)
        return 0;
    ModelScope model(*this, ModelScope::Mode::Wait);
    ProgramRecord& record = model_.currentProgram();
    const int32_t mapId = controlManager().currentMapId();
    if (mapId >= 0)
        record.controlMapId = mapId;
    // A snapshot of the live record, so that a write on another thread cannot tear the host's copy.
    std::memcpy(chunk_.data(), &record, sizeof record);
    *data = chunk_.data();
    return static_cast<vst2::VstInt32>(sizeof record);
}

vst2::VstInt32 CMorvox::setChunk(void* data, vst2::VstInt32 byteSize, bool /*isPreset*/)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    target_.requestAllNotesOff();
    if (!data || byteSize < 256)
        return 1;
    float marker = 0.0f;
    std::memcpy(&marker, data, sizeof marker);
    if (marker != 1.0f)
        return 1;

    ProgramRecord& record = model_.currentProgram();
    resetProgramToDefault();
    const int32_t repositoryMap = controlManager().repositoryCurrentMapId();
    if (repositoryMap >= 0)
        record.controlMapId = repositoryMap;
    // Nothing past the record is written; a longer chunk's extra bytes are ignored.
    std::memcpy(&record, data, std::min<size_t>(static_cast<size_t>(byteSize), sizeof record));

    splitPresetPath();
    setCurrentNames(saveNames());
    setProgram(0);
    // The positions stored in the chunk may name other presets since the library changed: the
    // place follows the names where the library still has them.
    refindPlaceByNames();

    const int32_t channel = midiChannelFromValue(record.midiChannel);
    record.midiChannel = static_cast<float>(channel);
    receiveChannel_.store(channel, std::memory_order_relaxed);
    if (MorvoxEditor* e = morvoxEditor()) {
        e->midiChannelChanged(channel);
        // The restored program is the stored one: no modified mark for the values it re-sent.
        e->notifyPresetLoaded();
    }
    controlManager().selectMapAt(record.controlMapId);
    return 0;
}

void CMorvox::splitPresetPath()
{
    const ProgramRecord& record = model_.currentProgram();
    const std::string_view path(record.path, strnlen(record.path, sizeof record.path));
    PresetNames names;
    const size_t first = path.find('/');
    names.bank = std::string(path.substr(0, first));
    if (first != std::string_view::npos) {
        const size_t second = path.find('/', first + 1);
        names.subBank = std::string(path.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
        if (second != std::string_view::npos)
            names.preset = std::string(path.substr(second + 1));
    }
    setSaveNames(std::move(names));
}

// --- Parameters ---------------------------------------------------------------------------------

void CMorvox::setParameter(vst2::VstInt32 index, float value)
{
    if (!ParameterMailbox::covers(index)) {
        // Ids past the program (the editor's own) store nothing: they only reach the editor.
        model_.notifyEditor(index, value);
        return;
    }
    {
        ModelScope model(*this, ModelScope::Mode::Try);
        if (model.owns() && (target_.direct() || hasRoomForWrite(false))) {
            writeHostValue(index, value);
            return;
        }
    }
    mailbox_.post(index, value);
    // The holder may have left before the post: try once more rather than leave it waiting.
    ModelScope retry(*this, ModelScope::Mode::Try);
}

float CMorvox::getParameter(vst2::VstInt32 index) { return mailbox_.read(index); }

void CMorvox::setParameterAutomated(vst2::VstInt32 index, float value)
{
    if (index >= 0 && index < kHostParameters)
        vst2::AudioEffectX::setParameterAutomated(index, value);
    else
        setParameter(index, value);
}

void CMorvox::getParameterLabel(vst2::VstInt32 index, char* label)
{
    if (!label)
        return;
    if (index >= 0 && index < kHostParameters)
        vst2::copyHostString(label, " %", vst2::kVstMaxParamStrLen);
    else
        label[0] = 0;
}

void CMorvox::getParameterDisplay(vst2::VstInt32 index, char* text)
{
    if (!text)
        return;
    std::snprintf(text, vst2::kVstMaxParamStrLen + 1, "%.4f", static_cast<double>(getParameter(index)));
    // "%.4f" must not follow the host's locale.
    for (char* c = text; *c; ++c)
        if (*c == ',')
            *c = '.';
}

void CMorvox::getParameterName(vst2::VstInt32 index, char* text)
{
    if (text)
        parameterShortName(index, text, vst2::kVstMaxParamStrLen + 1);
}

std::string CMorvox::getParameterValueText(int32_t index)
{
    char text[256] = {};
    ModelScope model(*this, ModelScope::Mode::Wait);
    parameterValueText(index, model_.currentProgram(), text, sizeof text);
    return text;
}

std::string CMorvox::getParameterLongName(int32_t index) { return std::string(parameterLongName(index)); }

void CMorvox::setMidiLearnParameter(int32_t index) { controlManager().setLearnParameter(index); }

bool CMorvox::beginEdit(vst2::VstInt32 index)
{
    if (!isAutomatableParameter(index))
        return true;
    return vst2::AudioEffectX::beginEdit(index);
}

bool CMorvox::endEdit(vst2::VstInt32 index)
{
    if (!isAutomatableParameter(index))
        return true;
    return vst2::AudioEffectX::endEdit(index);
}

int CMorvox::presetLoaded()
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    if (model_.isOutputConnected(OUTPUT_MOLETTE))
        return 3;
    if (model_.readParameter(ParamInAmLfo) >= 0.0f || model_.isLfoOutputPatched())
        return 2;
    setParameter(ParamInAmLfo, static_cast<float>(OUTPUT_MOLETTE));
    setParameter(ParamAmountAmLfo, 0.5f);
    setParameter(ParamDepthVibrato, 1.0f);
    setParameter(ParamSpeedLfo, 0.5f);
    setParameter(ParamDelaiVibrato, 0.0f);
    return 1;
}

// --- Identity and host queries ------------------------------------------------------------------

bool CMorvox::getOutputProperties(vst2::VstInt32 index, vst2::VstPinProperties* properties)
{
    if (index < 0 || index >= kOutputs || !properties)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "Morvox % 1d", static_cast<int>(index + 1));
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

bool CMorvox::getHostVendorString(char* text) { return vst2::AudioEffectX::getHostVendorString(text); }

bool CMorvox::getEffectName(char* name)
{
    vst2::copyHostString(name, kPluginEffectName, vst2::kVstMaxEffectNameLen);
    return name != nullptr;
}

bool CMorvox::getVendorString(char* text)
{
    vst2::copyHostString(text, kPluginVendor, vst2::kVstMaxVendorStrLen);
    return text != nullptr;
}

bool CMorvox::getProductString(char* text)
{
    vst2::copyHostString(text, kPluginProduct, vst2::kVstMaxProductStrLen);
    return text != nullptr;
}

vst2::VstIntPtr CMorvox::canDo(char* text)
{
    if (!text)
        return -1;
    static constexpr const char* kYes[] = {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "1in2out"};
    for (const char* yes : kYes)
        if (std::strcmp(text, yes) == 0)
            return 1;
    if (std::strcmp(text, "hasCockosViewAsConfig") == 0)
        return static_cast<vst2::VstIntPtr>(0xBEEF0000u);
    return -1;
}

bool CMorvox::sizeWindow(vst2::VstInt32 width, vst2::VstInt32 height)
{
    return vst2::AudioEffectX::sizeWindow(width, height);
}

bool CMorvox::setViewPosition(vst2::VstInt32 x, vst2::VstInt32 y)
{
    viewX_.store(x, std::memory_order_relaxed);
    viewY_.store(y, std::memory_order_relaxed);
    return true;
}

void CMorvox::getViewPosition(int32_t& x, int32_t& y) const
{
    x = viewX_.load(std::memory_order_relaxed);
    y = viewY_.load(std::memory_order_relaxed);
}

vst2::VstIntPtr CMorvox::vendorSpecific(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt)
{
    if (index == kCodeStCA) {
        MorvoxEditor* e = morvoxEditor();
        if (static_cast<vst2::VstInt32>(value) == kCodeWhee && e)
            return e->onWheel(opt) ? 1 : 0;
        return 0;
    }
    if (index != kCodeOndX)
        return 0;
    const int code = static_cast<int>(opt);
    if (code == 0)
        return 12;
    if (code == 25) {
        if (!ptr)
            return 0;
        // Exactly 32 bytes: a shorter name is padded with NULs, a longer one arrives without its NUL.
        char name[kTestApiNameBytes] = {};
        const std::string longName = getParameterLongName(static_cast<int32_t>(value));
        std::memcpy(name, longName.data(), std::min(longName.size(), sizeof name));
        std::memcpy(ptr, name, sizeof name);
        return 1;
    }
    if (code == -1)
        return kTestApiIdentification;
    return dispatch(index, value, ptr, opt);
}

bool CMorvox::readHostString(vst2::VstInt32 opcode, char (&buffer)[128])
{
    std::memset(buffer, 0, sizeof buffer);
    callHost(opcode, 0, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return true;
}

bool CMorvox::hostIsFXpansion()
{
    char s[128];
    readHostString(vst2::audioMasterGetVendorString, s);
    return std::strcmp(s, "FXpansion Audio") == 0;
}

bool CMorvox::hostIsProTools()
{
    char s[128];
    readHostString(vst2::audioMasterGetVendorString, s);
    return std::strcmp(s, "ProTools") == 0;
}

bool CMorvox::hostIsDigitalPerformer()
{
    char s[128];
    readHostString(vst2::audioMasterGetVendorString, s);
    return std::strcmp(s, "DigitalPerformer") == 0;
}

bool CMorvox::hostNeedsEditorOffset() { return false; }

bool CMorvox::hostIsLogic()
{
    char s[128];
    readHostString(vst2::audioMasterGetProductString, s);
    return s[0] == 0 || std::strncmp(s, "Logic", 5) == 0;
}

bool CMorvox::hostIsOndrelAudioUnit()
{
    char s[128];
    readHostString(vst2::audioMasterGetVendorString, s);
    return std::strcmp(s, "OndrelAudioUnit") == 0;
}

int CMorvox::getLightState(int kind)
{
    if (kind == 0)
        return inputActivity_.exchange(0, std::memory_order_relaxed);
    if (kind >= 1 && kind <= 3) {
        static constexpr int32_t kLinks[] = {ParamLink34VoltageProcessor, ParamLink56VoltageProcessor,
                                             ParamLink7VoltageProcessor};
        return getParameter(kLinks[kind - 1]) >= 0.5f ? 1 : 0;
    }
    if (kind >= 4 && kind <= 19)
        return engine_.isSequencerStepLit(kind - 3);
    if (kind == 20)
        return engine_.takeSequencerStepChanged();
    return 0;
}

// --- Tracking curves ----------------------------------------------------------------------------

const float* CMorvox::trackingCurveData(int curve)
{
    const int k = (curve >= 0 && curve < kCurveCount) ? curve : kCurveCount - 1;
    return model_.currentProgram().curves[k];
}

void CMorvox::setTrackingCurve(int curve, const float* points)
{
    if (!points)
        return;
    const int k = (curve >= 0 && curve < kCurveCount) ? curve : kCurveCount - 1;
    ModelScope model(*this, ModelScope::Mode::Wait);
    std::memcpy(model_.currentProgram().curves[k], points, sizeof(float) * kCurvePoints);
    setParameter(ParamCourbe1Tracking + k, 1.0f);
}

int32_t CMorvox::isTrackingActive(int curve)
{
    return (curve >= 0 && curve < kCurveCount) ? trackingActive_[static_cast<size_t>(curve)].load(std::memory_order_relaxed) : 0;
}

float CMorvox::trackingPosition(int curve)
{
    return (curve >= 0 && curve < kCurveCount) ? trackingPosition_[static_cast<size_t>(curve)].load(std::memory_order_relaxed)
                                               : 0.0f;
}

void CMorvox::publishEngineState()
{
    // What the editor polls, copied once per callback so that it never reads engine state.
    if (engine_.takeInputActivity())
        inputActivity_.store(1, std::memory_order_relaxed);
    for (int k = 0; k < kCurveCount; ++k) {
        trackingActive_[static_cast<size_t>(k)].store(engine_.isTrackingActive(k), std::memory_order_relaxed);
        trackingPosition_[static_cast<size_t>(k)].store(engine_.trackingPosition(k), std::memory_order_relaxed);
    }
}

int32_t CMorvox::patchedSource(int32_t jack)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return target_.patchSource(jack);
}

// --- Audio side ---------------------------------------------------------------------------------

void CMorvox::resume() { wantEvents(1); }

// No callbacks come until the next resume: writers need not wait for the audio thread.
void CMorvox::suspend() { lastCallbackNs_.store(0, std::memory_order_release); }

void CMorvox::setSampleRate(float rate)
{
    vst2::AudioEffectX::setSampleRate(rate);
    const float r = rate < 1.0f || !std::isfinite(rate) ? 1.0f : rate;
    instanceRate_.store(r, std::memory_order_relaxed);
    controlManager().setSampleRate(r);
    ModelScope model(*this, ModelScope::Mode::Wait);
    // Applied by the audio thread, which then starts again with every note released.
    target_.requestSampleRate(r);
    target_.requestAllNotesOff();
}

void CMorvox::setBlockSize(vst2::VstInt32 size) { vst2::AudioEffectX::setBlockSize(size); }

void CMorvox::processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    audioCallback<false>(inputs, outputs, frames);
}

void CMorvox::process(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    audioCallback<true>(inputs, outputs, frames);
}

template <bool Adding>
void CMorvox::audioCallback(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    const int n = std::max(frames, 0);
    // A replacing callback owns its outputs: they are written before anything else can fail.
    if constexpr (!Adding) {
        if (outputs)
            for (int c = 0; c < kOutputs; ++c)
                if (outputs[c])
                    std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(n));
    }
    if (!outputs || !outputs[0] || !outputs[1] || !engineReady_.load(std::memory_order_acquire)) {
        notes_.clear();
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    audioThread_.store(self, std::memory_order_relaxed);
    callbackThread_.store(self, std::memory_order_relaxed);
    const float rate = instanceRate_.load(std::memory_order_relaxed);
    callbackPeriodNs_.store(static_cast<int64_t>(1e9 * static_cast<double>(n) / static_cast<double>(rate)),
                            std::memory_order_relaxed);
    // Audio counts as running from a callback's start to a while after its end, however long it takes.
    lastCallbackNs_.store(steadyNowNs(), std::memory_order_release);
    const ScopeExit leaving([this] {
        lastCallbackNs_.store(steadyNowNs(), std::memory_order_release);
        callbackThread_.store(std::thread::id{}, std::memory_order_relaxed);
    });

    // Asked before any lock is taken: the host may lock inside its callback.
    const double t = hostTempo();

    const bool interrupted = inProcess_.exchange(1, std::memory_order_acq_rel) != 0;
    // What the next callback learns from the mark: a callback that did not finish (it met the
    // process lock in the accumulating form, or it threw) leaves it set.
    int32_t markAfter = 1;
    const ScopeExit mark([&] { inProcess_.store(markAfter, std::memory_order_release); });

    std::unique_lock engine(engineLock_, std::try_to_lock);
    if (!engine.owns_lock()) {
        // A writer is draining the queue itself: one silent block, the notes wait.
        markAfter = interrupted ? 1 : 0;
        return;
    }
    if (interrupted)
        engine_.allNotesOff();
    target_.drain();
    if (processLock()->isLocked()) {
        // A program is being replaced elsewhere: its work is applied above, the output stays
        // silent and the queued notes wait for later.
        markAfter = Adding ? 1 : 0;
        return;
    }

    applyAudioWrites();
    followTempo(t);

    if (inputs && inputs[0])
        engine_.feedInput(inputs[0], n);

    notes_.readPosition = 0;
    if (n > 0) {
        uint32_t dispatched = 0;
        for (int p = 0;;) {
            // The engine's next block starts sounding after what it still holds, so the events up to
            // there go before it: each lands within one block of its offset. Events wait for a later
            // step rather than overrun the engine's key ring.
            const int due = std::min(p + engine_.queuedOutput(), n);
            for (int room = keyRingRoom(); room > 0 && notes_.readPosition < notes_.count &&
                                           notes_.delta[static_cast<size_t>(notes_.readPosition)] <= due;
                 --room) {
                const size_t r = static_cast<size_t>(notes_.readPosition++);
                playNoteOnAudioThread(notes_.note[r], notes_.velocity[r]);
                ++dispatched;
            }
            smoothMappedParameters();
            int count = n - p;
            int more = 0;
            if constexpr (Adding)
                engine_.renderAdding(outputs[0] + p, outputs[1] + p, count, more);
            else
                engine_.render(outputs[0] + p, outputs[1] + p, count, more);
            p += count;
            unsmoothedFrames_ += count;
            if (count == 0)
                break;
        }
        dispatchedNotes_.fetch_add(dispatched, std::memory_order_relaxed);
        notes_.finishBlock(n);
    } else {
        notes_.clear();
    }
    publishEngineState();
    markAfter = 0;
    engine.unlock();
    tellHost(std::exchange(audioNotices_, HostNotices{}));
}

int CMorvox::keyRingRoom() const
{
    const KeyEventRing& ring = engine_.keyEvents();
    const int used = (ring.writeIndex - ring.readIndex + KeyEventRing::kSize) % KeyEventRing::kSize;
    return KeyEventRing::kSize - 1 - used;
}

void CMorvox::smoothMappedParameters()
{
    try {
        controlManager().smoothParameters(audioHandler_, unsmoothedFrames_);
        unsmoothedFrames_ = 0;
    } catch (...) {
        // The smoothing step is lost; audio goes on.
    }
    applyAudioWrites();
}

void CMorvox::AudioThreadHandler::setParameter(int32_t index, float value)
{
    owner_.queueAudioWrite({AudioWrite::Parameter, index, value});
}

bool CMorvox::AudioThreadHandler::presentValue(int32_t index, float& value)
{
    // A write still waiting for the model is the value the parameter is about to have.
    for (int i = owner_.audioWriteCount_ - 1; i >= 0; --i) {
        const AudioWrite& w = owner_.audioWrites_[static_cast<size_t>(i)];
        if (w.kind == AudioWrite::Parameter && w.id == index) {
            value = w.value;
            return true;
        }
    }
    value = owner_.mailbox_.read(index);
    return true;
}

double CMorvox::hostTempo()
{
    vst2::VstTimeInfo* info = nullptr;
    try {
        info = getTimeInfo(vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying);
    } catch (...) {
        // A host that fails to answer keeps the tempo as it was; the block plays on.
    }
    if (!info || !(info->flags & vst2::kVstTempoValid) || !std::isfinite(info->tempo))
        return -1.0;
    // Limited before it is compared, so a tempo outside the range does not re-send every block.
    return std::clamp(info->tempo, kMinTempo, kMaxTempo);
}

void CMorvox::followTempo(double t)
{
    if (t < 0.0 || t == tempo_.load(std::memory_order_relaxed))
        return;
    ModelScope model(*this, ModelScope::Mode::TryOnAudioThread);
    if (!model.owns())
        return;  // compared again next block
    target_.drain();  // a writer may have queued work while the lock was free
    DirectScope direct(target_);
    tempo_.store(t, std::memory_order_relaxed);
    model_.setHostTempo(t);
    model_.setEditorNotification(false);
    const ScopeExit notifyAgain([this] { model_.setEditorNotification(true); });
    for (int32_t id : {ParamSynchroDelay, ParamSynchroLfo, ParamSynchroSequenceur, ParamSynchroSampleHold,
                       ParamSynchro1Tracking, ParamSynchro2Tracking, ParamSynchro3Tracking, ParamSynchro4Tracking})
        model_.writeParameter(id, model_.readParameter(id));
    tempoResends_.fetch_add(1, std::memory_order_relaxed);
}

bool CMorvox::queueAudioWrite(const AudioWrite& write)
{
    // A later value of the same parameter or pressure replaces an earlier one still waiting.
    if (write.kind == AudioWrite::Parameter || write.kind == AudioWrite::Aftertouch)
        for (int i = 0; i < audioWriteCount_; ++i) {
            AudioWrite& w = audioWrites_[static_cast<size_t>(i)];
            if (w.kind == write.kind && w.id == write.id) {
                w.value = write.value;
                return true;
            }
        }
    if (audioWriteCount_ >= static_cast<int>(audioWrites_.size()))
        return false;
    audioWrites_[static_cast<size_t>(audioWriteCount_++)] = write;
    return true;
}

void CMorvox::applyAudioWrites()
{
    if (audioWriteCount_ == 0 && !mailbox_.anyPending())
        return;
    ModelScope model(*this, ModelScope::Mode::TryOnAudioThread);
    std::optional<DirectScope> direct;
    if (model.owns()) {
        // The model is held here (and the engine); work other writers queued before goes first.
        target_.drain();
        direct.emplace(target_);
        takeHostWrites(false);
    }
    int kept = 0;
    int next = 0;
    // However this ends, the writes not yet applied stay for the next step.
    const ScopeExit keep([&] {
        while (next < audioWriteCount_)
            audioWrites_[static_cast<size_t>(kept++)] = audioWrites_[static_cast<size_t>(next++)];
        audioWriteCount_ = kept;
    });
    while (next < audioWriteCount_) {
        const AudioWrite w = audioWrites_[static_cast<size_t>(next++)];
        const bool needsModel = w.kind != AudioWrite::Aftertouch && w.kind != AudioWrite::Hold;
        if (needsModel && !model.owns()) {
            audioWrites_[static_cast<size_t>(kept++)] = w;  // the next step tries again
            continue;
        }
        writeOnAudioThread(w);
    }
}

void CMorvox::writeOnAudioThread(const AudioWrite& w)
{
    // Model writes come here only with the model and the engine held, in direct mode.
    switch (w.kind) {
    case AudioWrite::Aftertouch:
        audioMessage_.note = w.id;
        audioMessage_.pressure = w.value;
        engine_.sendMessage(audioMessage_, MsgAftertouch);
        break;
    case AudioWrite::Hold:
        audioMessage_.flag = w.id;
        engine_.sendMessage(audioMessage_, MsgHold);
        break;
    case AudioWrite::Parameter:
        writeHostValue(w.id, w.value);
        break;
    case AudioWrite::ProgramChange:
        selectByMidi(ParamInstrumentMenu, w.id, presetCount(currentPlace().bank, currentPlace().subBank), true);
        receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
        break;
    case AudioWrite::Controller:
        handleController(w.id, static_cast<int>(w.value));
        break;
    }
}

void CMorvox::playNoteOnAudioThread(int note, int velocity)
{
    audioMessage_.note = note;
    audioMessage_.velocity = velocity;
    audioMessage_.flag = velocity != 0 ? kNoteOnFlag : 4;
    engine_.sendMessage(audioMessage_, MsgNote);
    if (MorvoxEditor* e = morvoxEditor()) {
        if (velocity != 0)
            e->showNoteOn(note);
        else
            e->showNoteOff(note);
    }
}

void CMorvox::playNote(int note, int velocity, int /*unused*/)
{
    // From the editor's keyboard on the GUI thread: straight into the engine's queue.
    ModelScope model(*this, ModelScope::Mode::Wait);
    EngineMessage m;
    m.note = note;
    m.velocity = velocity;
    m.flag = velocity != 0 ? kNoteOnFlag : 4;
    target_.sendMessage(m, MsgNote);
    if (MorvoxEditor* e = morvoxEditor()) {
        if (velocity != 0)
            e->showNoteOn(note);
        else
            e->showNoteOff(note);
    }
}

vst2::VstInt32 CMorvox::processEvents(vst2::VstEvents* events)
{
    if (!events)
        return 1;
    const int32_t channelFilter = receiveChannel_.load(std::memory_order_relaxed);
    for (int i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* event = events->events[i];
        if (!event || event->type != vst2::kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
        const auto status = static_cast<uint8_t>(midi->midiData[0]);
        const int data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        if (channelFilter >= 1 && (status & 0x0F) + 1 != channelFilter)
            continue;
        if (status == 0xF8)
            continue;
        const int delta = std::max(midi->deltaFrames, 0);
        bool handled = true;
        switch (status & 0xF0) {
        case 0x80: notes_.append(data1, 0, delta); break;
        case 0x90: notes_.append(data1, data2, delta); break;
        case 0xB0:
            if (controlManager().handleControlChange(data1, data2))
                break;
            if (data1 >= 123) {
                notes_.append(-1, 0, delta);
                break;
            }
            if (data1 == 64) {
                // The pedal needs no model lock: it goes to the engine with the pressures.
                queueAudioWrite({AudioWrite::Hold, data2 >= 64 ? 1 : 0, 0.0f});
                break;
            }
            if (data1 == 1)
                queueAudioWrite({AudioWrite::Parameter, ParamModulationWheel, static_cast<float>(data2) * kOneOver127});
            queueAudioWrite({AudioWrite::Controller, data1, static_cast<float>(data2)});
            break;
        case 0xA0: queueAudioWrite({AudioWrite::Aftertouch, data1, static_cast<float>(data2) * kOneOver127}); break;
        case 0xD0: queueAudioWrite({AudioWrite::Aftertouch, -1, static_cast<float>(data1) * kOneOver127}); break;
        case 0xE0:
            queueAudioWrite({AudioWrite::Parameter, ParamPitchBendWheel,
                             static_cast<float>(data2 * 128 + data1) * kOneOver16384});
            break;
        case 0xC0: queueAudioWrite({AudioWrite::ProgramChange, data1, 0.0f}); break;
        default: handled = false; break;
        }
        if (handled)
            midiActivity_.store(1, std::memory_order_relaxed);
    }
    return 1;
}

void CMorvox::selectByMidi(int32_t selectorId, int32_t index, int32_t count, bool load)
{
    // No list to choose from: nothing is selected (and nothing divides by zero).
    if (count <= 0)
        return;
    const int32_t i = std::clamp(index, 0, count - 1);
    const float step = 1.0f / static_cast<float>(count);
    // Compared by index, not by float: the stored fraction may differ from i * step in its last bit.
    // The index the model makes of the stored fraction.
    const float x = model_.readParameter(selectorId) * static_cast<float>(count) + 0.5f;
    const int32_t current = !std::isfinite(x) || x < 0.0f ? 0 : x >= static_cast<float>(count) ? count - 1 : static_cast<int32_t>(x);
    // Already there: nothing is loaded, and nothing is left asking for a load. After a bank or
    // sub-bank selection the same index names another preset, which is loaded.
    if (current == i && (!load || currentPlace() == loadedPlace()))
        return;
    // Only a program change loads; a bank selection moves the place for the next one.
    if (load)
        model_.writeProgramChange(selectorId, static_cast<float>(i) * step);
    else
        model_.writeParameter(selectorId, static_cast<float>(i) * step);
    if (MorvoxEditor* e = morvoxEditor())
        e->notifyPresetLoaded();
}

void CMorvox::handleController(int controller, int value)
{
    switch (controller) {
    case 32:
        selectByMidi(ParamBanqueMenu, value - 1, subBankCount(currentPlace().bank), false);
        return;
    case 0:
        selectByMidi(ParamFichierMenu, value - 1, bankCount(), false);
        return;
    case 64:
        audioMessage_.flag = value >= 64 ? 1 : 0;
        engine_.sendMessage(audioMessage_, MsgHold);
        return;
    default: {
        const float v = static_cast<float>(value) * kOneOver127;
        const int type = controller < 128 ? 1 : 2;
        try {
            if (controlManager().isLearning())
                controlManager().onLearnControl(type, controller, v);
            controlManager().processControl(type, controller, v);
        } catch (...) {
        }
    }
    }
}

void CMorvox::nrpnReceived(int number, int value)
{
    queueAudioWrite({AudioWrite::Controller, number + 128, static_cast<float>(value)});
}

void CMorvox::pitchBendRangeReceived(int value)
{
    queueAudioWrite({AudioWrite::Parameter, ParamCoarseBenderOsc, static_cast<float>(std::min(value, 48)) * kOneOver48});
}

// --- The old MIDI template ------------------------------------------------------------------------

void CMorvox::importOldMidiTemplate()
{
    static const juce::String kImportedKey = "configimported";
    jucePreferencesManagerImplementation& preferences = sharedPreferences();
    if (preferences.getBoolValue(kImportedKey, false))
        return;
    // Marked before the file is looked at: a missing or broken file is not tried again.
    preferences.setValue(kImportedKey, true);
    const std::unique_ptr<CCPFileIO> file = openMidiControlFileForRead();
    if (!file)
        return;
    ControlManager& manager = controlManager();
    try {
        manager.selectMapOrCreate("Imported old-style MIDI template");
        // Lines "KEY C": C a control change 0..127, or an NRPN numbered as the MIDI input numbers
        // it (NRPN n is n + 128); negative or larger numbers assign nothing.
        char word[256];
        for (;;) {
            const int status = file->readWord(word, sizeof word);
            if (status == kFileEndOfData)
                break;
            int32_t id = -1;
            const int32_t keyClass = status == kFileOk ? keyToParam(word, id) : -1;
            if (keyClass >= 0) {
                file->readLine(int(sizeof word), word); // a cable has no controller; its number goes with it
                continue;
            }
            int controller = 0;
            if (file->readIntLine(&controller) != kFileOk)
                break;
            if (id < 0 || static_cast<uint32_t>(controller) > static_cast<uint32_t>(kLastNrpnController))
                continue;
            manager.assign(controller < kNrpnControllerBase ? ControllerCC : ControllerNRPN, controller, id);
        }
        manager.saveCurrentMap();
    } catch (const std::exception&) {
        // The repository refused the map: nothing is imported.
    }
    file->close();
}

// --- Framework answers --------------------------------------------------------------------------

bool CMorvox::importBank(CCPFileIO& file)
{
    // Autoload runs inside the host's constructor: nothing is shown, problems go to the log.
    const int result = VstInstPresetInterface::importBank(&file, true);
    if (result != kBankFileOk && result != kBankFileAlreadyLoaded)
        juce::Logger::writeToLog(juce::String("Morvox: bank file not imported: ") + bankFileStatusText(result));
    return result == kBankFileOk;
}

int32_t CMorvox::getPreference(std::string_view key, int32_t defaultValue)
{
    return getPreferenceInt(sharedPreferences(), juce::String(std::string(key)), defaultValue);
}

void CMorvox::setPreference(std::string_view key, int32_t value)
{
    setPreferenceInt(sharedPreferences(), juce::String(std::string(key)), value);
}

void CMorvox::drainAssignmentRequests() { controlManager().drainAssignmentRequests(); }

float CMorvox::parameterWeight(int id) { return paramWeight(id); }

bool CMorvox::isDiscreteParameter(int id) { return paramFlags(id).discrete; }

ProgramRecord CMorvox::getDefaultProgram()
{
    ProgramRecord record{};
    initDefaultProgram(record);
    record.controlMapId = 0;
    return record;
}

ProgramRecord CMorvox::getCurrentProgram()
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return model_.currentProgram();
}

void CMorvox::setCurrentProgram(const ProgramRecord& program)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    model_.currentProgram() = program;
    model_.setProgramLoading(true);
    applyProgramLocked();
    model_.setProgramLoading(false);
}

void CMorvox::getMatrixFeatureVector(std::vector<float>& /*features*/, const ProgramRecord* /*program*/) {}

void CMorvox::refreshEditor()
{
    if (MorvoxEditor* e = morvoxEditor())
        e->notifyPresetLoaded();
}

void CMorvox::closeMapWindow()
{
    if (MorvoxEditor* e = morvoxEditor())
        e->closeSoundMapWindow();
}

float CMorvox::getProgramParameter(int id, const ProgramRecord* program)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return model_.readParameter(id, program);
}

void CMorvox::setProgramParameter(int id, ProgramRecord* program, float value)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    model_.writeParameter(id, value, program);
}

int CMorvox::nextPresetId(int presetId)
{
    // Real banks only: the aggregate bank, the last index, lists every preset again. Sub-banks
    // without presets are passed over, since an id there names no preset to load.
    const int banks = VstInstPresetInterface::bankCount() - 1;
    PresetPlace place { 0, 0, -1 };
    if (presetId >= 0) {
        place = decodePresetId(presetId);
        if (place.bank < 0 || place.bank >= banks)
            return -1;
    }
    for (int bank = place.bank; bank < banks; ++bank) {
        const int subBanks = VstInstPresetInterface::subBankCount(bank);
        for (int subBank = bank == place.bank ? place.subBank : 0; subBank < subBanks; ++subBank) {
            const int next = bank == place.bank && subBank == place.subBank ? place.preset + 1 : 0;
            if (next < VstInstPresetInterface::presetCount(bank, subBank))
                return encodePresetId(bank, subBank, next);
        }
    }
    return -1;
}

int CMorvox::selectPresetById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    if (presetId < 0 || place.bank < 0)
        return -1;
    return selectPreset(place.bank, place.subBank, place.preset);
}

std::string CMorvox::presetNameById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    return VstInstPresetInterface::presetName(place.bank, place.subBank, place.preset);
}

std::string CMorvox::bankNameById(int presetId)
{
    return VstInstPresetInterface::bankName(decodePresetId(presetId).bank);
}

InstrumentType CMorvox::instrumentTypeById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    return instrumentTypeOfSubBank(VstInstPresetInterface::subBankName(place.bank, place.subBank));
}

int CMorvox::currentPresetId()
{
    const PresetPlace place = currentPlace();
    if (place.preset >= VstInstPresetInterface::presetCount(place.bank, place.subBank))
        return -1;
    return encodePresetId(place.bank, place.subBank, place.preset);
}

void CMorvox::presetNameById(char* text, int32_t presetId)
{
    if (!text)
        return;
    const std::string name = presetNameById(static_cast<int>(presetId));
    std::memset(text, 0, kTestApiNameBytes);
    std::memcpy(text, name.data(), std::min<size_t>(name.size(), kTestApiNameBytes));
}

} // namespace morvox
