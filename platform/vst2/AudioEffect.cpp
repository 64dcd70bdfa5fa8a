/*
 * Carries calls between a VST 2 host and a plug-in object, in both directions. The host holds the
 * AEffect record embedded in the object; the record's function pointers lead to the entry
 * functions here, which recover the object and pass the call on. Opcodes with no case in
 * AudioEffectX::dispatcher go on to AudioEffect::dispatcher. Calls the other way pass through
 * callHost, which tolerates a missing callback. The effect owns its registered editor, and
 * effClose ends the life of both.
 */
#include "AudioEffect.h"

#include "ThreadRules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vst2 {
namespace {

// The C entry points the host holds in the effect record. Nothing thrown crosses them.
VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    if (!effect)
        return 0;
    try {
        // The virtual dispatcher runs close() while the derived object is still whole, and only
        // then is the object deleted. The AEffect record is a member of that object, so e is
        // invalid too once this returns.
        if (opcode == effClose) {
            effect->dispatcher(opcode, index, value, ptr, opt);
            delete effect;
            return 1;
        }
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->process(inputs, outputs, frames);
        } catch (...) {
        }
    }
}

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = AudioEffect::fromAeffect(e)) {
        try {
            effect->processReplacing(inputs, outputs, frames);
        } catch (...) {
        }
    }
}

// The host reaches its numParams parameters only; the plug-in's other ids stay internal.
void setParameterEntry(AEffect* e, VstInt32 index, float value)
{
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    // With 8 parameters, indexes 8 and -1 are dropped here. The plug-in's own code calls
    // setParameter directly and is not held to that range.
    if (effect && effect->isHostParameter(index)) {
        try {
            effect->setParameter(index, value);
        } catch (...) {
        }
    }
}

float getParameterEntry(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    if (effect && effect->isHostParameter(index)) {
        try {
            return effect->getParameter(index);
        } catch (...) {
        }
    }
    return 0.0f;
}

} // namespace

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect)
{
    // setEditor changes the effect's pointer and its has-editor flag together; from then on the
    // effect deletes this editor.
    if (effect)
        effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor()
{
    // An editor that has since been replaced must not clear its successor's registration. When
    // ~AudioEffect does the deleting, getEditor() is already null and nothing is unregistered
    // here.
    if (effect_ && effect_->getEditor() == this)
        effect_->setEditor(nullptr);
}

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params)
{
    // setFlag modifies the existing flags, so they have to start at zero. Clearing first also
    // leaves fields not assigned below, such as processDoubleReplacing, null or zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the type fromAeffect casts back to. A derived pointer
    // passed through void* could come back as a wrong address if AudioEffect were not its first
    // base.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    // Cleared before the delete so that ~AEffGUIEditor finds itself unregistered and leaves the
    // effect alone. The derived parts are gone by now, so an editor's destructor can rely only on
    // what AudioEffect itself provides.
    AEffEditor* e = editor;
    editor = nullptr;
    delete e;
}

void AudioEffect::setEditor(AEffEditor* e)
{
    // The editor held before is not deleted; that stays with whoever replaces it.
    editor = e;
    setFlag(effFlagsHasEditor, e != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    MORVOX_ASSERT_HOSTS_THREAD();
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    // 0 means no answer, also when there is no callback, and counts as version 1.
    const VstIntPtr v = callHost(audioMasterVersion);
    return v ? static_cast<VstInt32>(v) : 1;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The plug-in's value changes first, so a host that reads the parameter back during the
    // automate call can already find the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::parameterText(void (AudioEffect::*text)(VstInt32, char*), VstInt32 index, char* buffer)
{
    // A call through the member pointer is still virtual, so &AudioEffect::getParameterName runs
    // the derived override. buffer must not be null; the dispatcher tests it beforehand.
    if (isHostParameter(index))
        (this->*text)(index, buffer);
    else
        buffer[0] = 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // Compared at full pointer width before the cast: narrowed first, 4294967296 would turn
        // into program 0.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (ptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr)
            parameterText(&AudioEffect::getParameterLabel, index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr)
            parameterText(&AudioEffect::getParameterDisplay, index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr)
            parameterText(&AudioEffect::getParameterName, index, static_cast<char*>(ptr));
        return 0;
    // The fraction is dropped: 1.0 gives 32767 and 0.5 gives 16383.
    case effGetVu: return static_cast<VstIntPtr>(getVu() * 32767.0f);
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    // Without a parent window nothing would show: the host is told so.
    case effEditOpen: return (editor && ptr && editor->open(ptr)) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        // The data pointer goes out through ptr and the return value is its size in bytes. A
        // nonzero index asks for one program, zero for the whole bank.
        return getChunk(static_cast<void**>(ptr), index != 0);
    // The clamp keeps the size from wrapping: -1 becomes 0, and 4294967301 becomes INT32_MAX where
    // a plain cast would give 5.
    case effSetChunk:
        // The plug-in refuses what it cannot use; a failure is never reported as success.
        return setChunk(ptr, static_cast<VstInt32>(std::clamp<VstIntPtr>(value, 0, INT32_MAX)), index != 0);
    default: return 0;
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return isHostParameter(index) && canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        return ptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effSetViewPosition: return setViewPosition(index, static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor)
            return 0;
        // NaN fails the range test below and so gives no modifier. Casting a float outside the
        // range of unsigned char would be undefined: 3.0 gives 3, 256.0 gives 0.
        VstKeyCode key;
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // The modifier bits come as a float: anything but a byte's value is no modifier.
        key.modifier = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode: return (editor && editor->setKnobMode(static_cast<VstInt32>(value))) ? 1 : 0;
    // Here, as in effVendorSpecific, ptr is handed on untested, unlike in the text and pin calls
    // above, so an override has to check for null itself.
    case effGetMidiProgramName: return getMidiProgramName(index, ptr);
    case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, ptr);
    case effGetMidiProgramCategory: return getMidiProgramCategory(index, ptr);
    case effHasMidiProgramsChanged: return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName: return getMidiKeyName(index, ptr) ? 1 : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::wantEvents(VstInt32 filter) { return callHost(audioMasterWantMidi, 0, filter) != 0; }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host's answer is a pointer carried as an integer. 0 comes out as null, so callers must
    // test the result before reading it.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

// These two bracket a change made by hand: begin, call setParameterAutomated as often as needed,
// then end with the same index. The pairing is left to the caller.
bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::getHostVendorString(char* text)
{
    if (!text)
        return false;
    // Leaves an empty string if the host writes nothing. No length goes with the call, so the
    // caller's buffer must have room for the host's longest answer.
    text[0] = 0;
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text)
{
    if (!text)
        return false;
    text[0] = 0;
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

} // namespace vst2
