#include "MorvoxInterface.h"

#include "ControlManager.h"
#include "EditorHost.h"
#include "MidiLearn.h"

#include <exception>

namespace morvox {

MorvoxInterface::MorvoxInterface(EditorHost& host, int32_t knobMode)
    : InstrumentInterface(host.instrument()), host_(host), knobMode_(knobMode)
{
}

MorvoxInterface::~MorvoxInterface() { closeMidiLearnWindow(); }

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
    if (isLearnRange(id)) {
        ControlManager* manager = getControlManager();
        const int32_t p = manager != nullptr ? manager->learnParameter() : -1;
        return id == kLearnMinId ? learnMin(controllerTypeOf(p), controllerOf(p), p)
                                 : learnMax(controllerTypeOf(p), controllerOf(p), p);
    }
    return plugin() ? InstrumentInterface::getParameter(id) : host_.parameterForEditor(id);
}

void MorvoxInterface::assignController(int type, int controller, int32_t param)
{
    if (ControlManager* manager = getControlManager())
        manager->assign(type, controller, param);
}

void MorvoxInterface::unassignParameter(int32_t param)
{
    if (ControlManager* manager = getControlManager())
        manager->unassign(param);
}

int MorvoxInterface::controllerTypeOf(int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->controllerTypeOf(param) : 0;
}

int MorvoxInterface::controllerOf(int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->controllerOf(param) : -1;
}

// A range the map refuses stays as it was: the learn window reads it back at its next idle.
void MorvoxInterface::setLearnMin(float value)
{
    if (ControlManager* manager = getControlManager())
        try {
            manager->setLearnMin(value);
        } catch (const std::exception&) {
        }
}

void MorvoxInterface::setLearnMax(float value)
{
    if (ControlManager* manager = getControlManager())
        try {
            manager->setLearnMax(value);
        } catch (const std::exception&) {
        }
}

float MorvoxInterface::learnMin(int type, int controller, int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->learnMin(type, controller, param) : 0.0f;
}

float MorvoxInterface::learnMax(int type, int controller, int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->learnMax(type, controller, param) : 1.0f;
}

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

void MorvoxInterface::openMidiLearnWindowAt(APanel* panel, int x, int y, int32_t param)
{
    closeMidiLearnWindow();
    learnWindow_.reset(morvox::openMidiLearnWindowAt(this, panel, x, y, param, kLearnMinId, kLearnMaxId));
}

void MorvoxInterface::openMidiLearnWindowNear(AComponent* control, int32_t param)
{
    closeMidiLearnWindow();
    learnWindow_.reset(morvox::openMidiLearnWindowNear(this, dynamic_cast<AAssignableComponent*>(control), param,
                                                       kLearnMinId, kLearnMaxId));
}

void MorvoxInterface::closeMidiLearnWindow()
{
    if (learnWindow_ != nullptr) {
        learnWindow_->close();
        learnWindow_.reset();
    }
}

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
// The learn range's gestures are the editor's own, like its writes.
bool MorvoxInterface::beginEdit(int32_t index)
{
    return !isLearnRange(index) && plugin() && InstrumentInterface::beginEdit(index);
}

bool MorvoxInterface::endEdit(int32_t index)
{
    return !isLearnRange(index) && plugin() && InstrumentInterface::endEdit(index);
}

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
