// Identity and host queries: the names the host shows, the outputs, canDo, vendorSpecific, the
// host's own strings, the view position and the preferences the editor keeps.
#include "CMorvox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <juce_events/juce_events.h>

#include "BankFile.h"
#include "Preferences.h"
#include "ThreadRules.h"

namespace morvox {

// [any thread]
vst2::VstIntPtr CMorvox::dispatcher(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                    float opt)
{
    // Only where no host calls from its audio thread: the log is written there, never in a callback.
    switch (opcode) {
    case vst2::effOpen:
    case vst2::effClose:
    case vst2::effMainsChanged:
    case vst2::effEditOpen:
    case vst2::effEditClose:
    case vst2::effEditIdle:
        threads::flushBreachLog();
        break;
    default:
        break;
    }
    bool editorCall = false;
    switch (opcode) {
    case vst2::effEditOpen: {
        // The host's strings are read here for the editor, whose widgets ask on the message thread.
        hostThread_.store(std::this_thread::get_id());
        char text[128];
        readHostString(vst2::audioMasterGetVendorString, text);
        readHostString(vst2::audioMasterGetProductString, text);
        editorCall = true;
        break;
    }
    case vst2::effEditGetRect:
    case vst2::effEditClose:
    case vst2::effEditIdle:
    case vst2::effEditKeyDown:
    case vst2::effEditKeyUp:
        editorCall = true;
        break;
    default:
        break;
    }
    const vst2::VstIntPtr result = vst2::AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    // Only from the host's editor calls (a wheel's edit waits for the next idle); last: the host
    // may close the instance inside one of them.
    if (editorCall && !leavesHostCallsToHostThread())
        makeQueuedHostCalls();
    return result;
}

// [any thread]
bool CMorvox::leavesHostCallsToHostThread() const
{
    if (threads::onOwnThread())
        return true;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread() && std::this_thread::get_id() != hostThread_.load();
}

// [main thread]: made on the host's threads, queued on ours
vst2::VstIntPtr CMorvox::callHostForEditor(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                                           float opt, bool latestWins)
{
    if (!leavesHostCallsToHostThread())
        return callHost(opcode, index, value, nullptr, opt);
    hostCalls_.post({opcode, index, value, opt}, latestWins);
    return 1;
}

// [host's thread], its editor thread
void CMorvox::makeQueuedHostCalls() noexcept
{
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    while (alive->load()) {
        try {
            const std::optional<HostCallRequest> call = hostCalls_.take();
            if (!call)
                return;
            if (call->opcode == kAutomateAllCall) {
                for (int32_t id = 0; id < kHostParameters && alive->load(); ++id)
                    callHost(vst2::audioMasterAutomate, id, 0, nullptr, mailbox_.read(id));
                continue;
            }
            if (call->opcode == vst2::audioMasterSizeWindow) {
                // A size asked for a window the host has closed meanwhile is no longer wanted; the
                // window takes one only once the host has agreed to it.
                if (getEditor() == nullptr || !getEditor()->isOpen())
                    continue;
                const bool agreed = callHost(call->opcode, call->index, call->value, nullptr, call->opt) != 0;
                if (alive->load() && morvoxEditor() != nullptr && morvoxEditor()->isOpen())
                    morvoxEditor()->sizeAnswered(static_cast<int32_t>(call->value), agreed);
                continue;
            }
            callHost(call->opcode, call->index, call->value, nullptr, call->opt);
        } catch (...) {
            // A host that throws from its callback misses that call only.
        }
    }
}
namespace {

constexpr vst2::VstInt32 kCodeStCA = vst2::fourCharCode("stCA");
constexpr vst2::VstInt32 kCodeWhee = vst2::fourCharCode("Whee");
constexpr vst2::VstInt32 kCodeOndX = vst2::fourCharCode("OndX");

} // namespace

// [main thread]
bool CMorvox::getOutputProperties(vst2::VstInt32 index, vst2::VstPinProperties* properties)
{
    if (index < 0 || index >= kOutputs || !properties)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "Morvox % 1d", static_cast<int>(index + 1));
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

// [main thread]
bool CMorvox::getHostVendorString(char* text)
{
    if (text == nullptr)
        return false;
    char vendor[128];
    readHostString(vst2::audioMasterGetVendorString, vendor);
    vst2::copyHostString(text, vendor, vst2::kVstMaxVendorStrLen);
    return vendor[0] != 0;
}

// [any thread]
bool CMorvox::getEffectName(char* name)
{
    vst2::copyHostString(name, kPluginEffectName, vst2::kVstMaxEffectNameLen);
    return name != nullptr;
}

// [any thread]
bool CMorvox::getVendorString(char* text)
{
    vst2::copyHostString(text, kPluginVendor, vst2::kVstMaxVendorStrLen);
    return text != nullptr;
}

// [any thread]
bool CMorvox::getProductString(char* text)
{
    vst2::copyHostString(text, kPluginProduct, vst2::kVstMaxProductStrLen);
    return text != nullptr;
}

// [any thread]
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

// [main thread] True when the host agreed at once; queued, the editor hears the answer later.
bool CMorvox::sizeWindow(vst2::VstInt32 width, vst2::VstInt32 height)
{
    if (leavesHostCallsToHostThread()) {
        callHostForEditor(vst2::audioMasterSizeWindow, width, height, 0.0f, true);
        return false;
    }
    // The host may delete this instance inside its answer.
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const bool agreed = callHost(vst2::audioMasterSizeWindow, width, height) != 0;
    if (!agreed && alive->load() && morvoxEditor() != nullptr && morvoxEditor()->isOpen())
        morvoxEditor()->sizeAnswered(height, false);
    return agreed;
}

// [main thread]
bool CMorvox::setViewPosition(vst2::VstInt32 x, vst2::VstInt32 y)
{
    viewX_.store(x, std::memory_order_relaxed);
    viewY_.store(y, std::memory_order_relaxed);
    return true;
}

// [any thread]
void CMorvox::getViewPosition(int32_t& x, int32_t& y) const
{
    x = viewX_.load(std::memory_order_relaxed);
    y = viewY_.load(std::memory_order_relaxed);
}

// [main thread]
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

// [main thread]
bool CMorvox::readHostString(vst2::VstInt32 opcode, char (&buffer)[128])
{
    std::memset(buffer, 0, sizeof buffer);
    char(&kept)[128] = opcode == vst2::audioMasterGetVendorString ? hostVendor_ : hostProduct_;
    if (leavesHostCallsToHostThread()) {
        const std::lock_guard lock(hostStringsLock_);
        std::memcpy(buffer, kept, sizeof buffer);
        return true;
    }
    callHost(opcode, 0, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    const std::lock_guard lock(hostStringsLock_);
    std::memcpy(kept, buffer, sizeof kept);
    return true;
}

// [main thread]
bool CMorvox::hostVendorIs(const char* vendor)
{
    char s[128];
    readHostString(vst2::audioMasterGetVendorString, s);
    return std::strcmp(s, vendor) == 0;
}

// [main thread]
bool CMorvox::hostIsFXpansion() { return hostVendorIs("FXpansion Audio"); }

// [main thread]
bool CMorvox::hostIsProTools() { return hostVendorIs("ProTools"); }

// [main thread]
bool CMorvox::hostIsDigitalPerformer() { return hostVendorIs("DigitalPerformer"); }

// [any thread]
bool CMorvox::hostNeedsEditorOffset() { return false; }

// [main thread]
bool CMorvox::hostIsLogic()
{
    char s[128];
    readHostString(vst2::audioMasterGetProductString, s);
    return s[0] == 0 || std::strncmp(s, "Logic", 5) == 0;
}

// [main thread]
bool CMorvox::hostIsOndrelAudioUnit() { return hostVendorIs("OndrelAudioUnit"); }

// [main thread]
bool CMorvox::importBank(CCPFileIO& file)
{
    // Autoload runs inside the host's constructor: nothing is shown, problems go to the log.
    const int result = VstInstPresetInterface::importBank(&file, BankImport::Autoload);
    if (result != kBankFileOk && result != kBankFileAlreadyLoaded)
        juce::Logger::writeToLog(juce::String("Morvox: bank file not imported: ") + bankFileStatusText(result));
    return result == kBankFileOk;
}

// [main thread]
int32_t CMorvox::getPreference(std::string_view key, int32_t defaultValue)
{
    return getPreferenceInt(sharedPreferences(), juce::String(std::string(key)), defaultValue);
}

// [main thread]
void CMorvox::setPreference(std::string_view key, int32_t value)
{
    setPreferenceInt(sharedPreferences(), juce::String(std::string(key)), value);
}

// [main thread]

} // namespace morvox
