#include "MorvoxInterface.h"

#include "ControlManager.h"
#include "EditorHost.h"

namespace morvox {

MorvoxInterface::MorvoxInterface(EditorHost& host, int32_t knobMode)
    : InstrumentInterface(host.instrument()), host_(host), knobMode_(knobMode)
{
}

void MorvoxInterface::setParameterAutomated(int32_t id, float value)
{
    if (id == kLearnMinId)
        setLearnMin(value);
    else if (id == kLearnMaxId)
        setLearnMax(value);
    else if (plugin())
        InstrumentInterface::setParameterAutomated(id, value);
    else
        host_.setParameterFromEditor(id, value);
}

float MorvoxInterface::getParameter(int32_t id)
{
    if (id == kLearnMinId || id == kLearnMaxId) {
        ControlManager* manager = getControlManager();
        const int32_t p = manager != nullptr ? manager->learnParameter() : -1;
        return id == kLearnMinId ? learnMin(controllerTypeOf(p), controllerOf(p), p)
                                 : learnMax(controllerTypeOf(p), controllerOf(p), p);
    }
    return plugin() ? InstrumentInterface::getParameter(id) : host_.parameterForEditor(id);
}

// The control maps hold no assignments yet: nothing is assigned, and the range is the default.
void MorvoxInterface::assignController(int, int, int32_t) {}
void MorvoxInterface::unassignParameter(int32_t) {}
int MorvoxInterface::controllerTypeOf(int32_t) { return 0; }
int MorvoxInterface::controllerOf(int32_t) { return -1; }
void MorvoxInterface::setLearnMin(float value) { learnMin_ = value; }
void MorvoxInterface::setLearnMax(float value) { learnMax_ = value; }
float MorvoxInterface::learnMin(int, int, int32_t) { return learnMin_; }
float MorvoxInterface::learnMax(int, int, int32_t) { return learnMax_; }

bool MorvoxInterface::isLearning()
{
    ControlManager* manager = getControlManager();
    return manager != nullptr && manager->isLearning();
}

void MorvoxInterface::startLearn(int32_t param)
{
    if (ControlManager* manager = getControlManager()) {
        manager->setLearnParameter(param);
        manager->setLearning(true);
    }
}

void MorvoxInterface::stopLearn()
{
    if (ControlManager* manager = getControlManager())
        manager->setLearning(false);
}

void MorvoxInterface::openMidiLearnWindowAt(APanel*, int, int, int32_t) {}
void MorvoxInterface::openMidiLearnWindowNear(AComponent*, int32_t) {}
void MorvoxInterface::closeMidiLearnWindow() {}

int MorvoxInterface::getKnobMode() { return host_.hostWantsLinearKnobs() ? 2 : knobMode_; }

int MorvoxInterface::getLightState(int kind) { return plugin() ? InstrumentInterface::getLightState(kind) : 0; }

void MorvoxInterface::playNote(int note, int velocity, int channel)
{
    if (plugin())
        InstrumentInterface::playNote(note, velocity, channel);
}

void MorvoxInterface::releaseNote(int note, int channel)
{
    if (plugin())
        InstrumentInterface::releaseNote(note, channel);
}

bool MorvoxInterface::sizeWindow(int32_t width, int32_t height) { return host_.sizeWindow(width, height); }
bool MorvoxInterface::beginEdit(int32_t index) { return plugin() && InstrumentInterface::beginEdit(index); }
bool MorvoxInterface::endEdit(int32_t index) { return plugin() && InstrumentInterface::endEdit(index); }

std::string MorvoxInterface::getParameterLongName(int32_t index)
{
    return plugin() ? InstrumentInterface::getParameterLongName(index) : std::string();
}

std::string MorvoxInterface::getParameterValueText(int32_t index)
{
    return plugin() ? InstrumentInterface::getParameterValueText(index) : std::string();
}

bool MorvoxInterface::isParameterAssignable(int32_t index)
{
    return plugin() && InstrumentInterface::isParameterAssignable(index);
}

void MorvoxInterface::setMidiLearnParameter(int32_t index)
{
    if (plugin())
        InstrumentInterface::setMidiLearnParameter(index);
}

int MorvoxInterface::hostType() { return plugin() ? InstrumentInterface::hostType() : 0; }

void MorvoxInterface::parameterHook()
{
    if (plugin())
        InstrumentInterface::parameterHook();
}

int MorvoxInterface::queryHook() { return plugin() ? InstrumentInterface::queryHook() : 0; }

void MorvoxInterface::noteHook()
{
    if (plugin())
        InstrumentInterface::noteHook();
}

float MorvoxInterface::getParameterInto(int32_t index, float& value, uint8_t& flag)
{
    if (plugin())
        return InstrumentInterface::getParameterInto(index, value, flag);
    value = getParameter(index);
    flag = 0;
    return value;
}

ControlManager* MorvoxInterface::getControlManager() { return host_.editorControlManager(); }

} // namespace morvox
