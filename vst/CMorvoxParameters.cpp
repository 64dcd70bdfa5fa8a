// The host's parameters: writes that never wait, reads from the mailbox, names, labels and texts.
#include "CMorvox.h"

#include <cstdio>

#include "Cables.h"
#include "ParamTexts.h"

namespace morvox {

// [any thread]
void CMorvox::setParameter(vst2::VstInt32 index, float raw)
{
    if (!ParameterMailbox::covers(index)) {
        // Ids past the program (the editor's own) store nothing: they only reach the editor.
        model_.notifyEditor(index, raw);
        return;
    }
    // What is stored, answered and sent to the engine is always a number in the slot's range.
    const float value = limitedValue(index, raw);
    {
        ModelScope model(*this, ModelScope::Mode::Try);
        // A value of this id still posted would land after this one: this one is posted over it.
        if (model.owns() && !mailbox_.posted(index) && (target_.direct() || hasRoomForWrite(true))) {
            writeHostValue(index, value);
            return;
        }
    }
    mailbox_.post(index, value);
    // The holder may have left before the post: try once more rather than leave it waiting.
    ModelScope retry(*this, ModelScope::Mode::Try);
}

// [any thread]
float CMorvox::getParameter(vst2::VstInt32 index) { return mailbox_.read(index); }

// [main thread]
void CMorvox::setParameterAutomated(vst2::VstInt32 index, float value)
{
    setParameter(index, value);
    // The value changes at once; the host may hear of it at its next call of the editor.
    if (index >= 0 && index < kHostParameters)
        callHostForEditor(vst2::audioMasterAutomate, index, 0, value, true);
}

// [any thread]
void CMorvox::getParameterLabel(vst2::VstInt32 index, char* label)
{
    if (!label)
        return;
    if (index >= 0 && index < kHostParameters)
        vst2::copyHostString(label, " %", vst2::kVstMaxParamStrLen);
    else
        label[0] = 0;
}

// [any thread]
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

// [any thread]
void CMorvox::getParameterName(vst2::VstInt32 index, char* text)
{
    if (text)
        parameterShortName(index, text, vst2::kVstMaxParamStrLen + 1);
}

// [main thread]
std::string CMorvox::getParameterValueText(int32_t index)
{
    char text[256] = {};
    ModelScope model(*this, ModelScope::Mode::Wait);
    parameterValueText(index, model_.currentProgram(), text, sizeof text);
    return text;
}

// [any thread]
std::string CMorvox::getParameterLongName(int32_t index) { return std::string(parameterLongName(index)); }

// [main thread]
void CMorvox::setMidiLearnParameter(int32_t index) { controlManager().setLearnParameter(index); }

// [main thread]
bool CMorvox::beginEdit(vst2::VstInt32 index)
{
    if (!isAutomatableParameter(index))
        return true;
    return callHostForEditor(vst2::audioMasterBeginEdit, index) != 0;
}

// [main thread]
bool CMorvox::endEdit(vst2::VstInt32 index)
{
    if (!isAutomatableParameter(index))
        return true;
    return callHostForEditor(vst2::audioMasterEndEdit, index) != 0;
}

// [main thread]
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

} // namespace morvox
