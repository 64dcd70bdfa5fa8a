#pragma once
// The one path from the editor's widgets to the plug-in: parameters, notes and texts go to the
// plug-in's framework part; the MIDI-learn range (279, 280) is answered here and never reaches it.
#include "InstrumentInterface.h"

#include <cstdint>

namespace morvox {

class ControlManager;
class EditorHost;

class MorvoxInterface : public InstrumentInterface
{
public:
    static constexpr int32_t kLearnMinId = 279;
    static constexpr int32_t kLearnMaxId = 280;

    // knobMode: the SDK editor's knob mode, used unless a host check asks for linear dragging.
    MorvoxInterface(EditorHost& host, int32_t knobMode);

    void setParameterAutomated(int32_t id, float value) override;
    float getParameter(int32_t id) override;

    void assignController(int type, int controller, int32_t param) override;
    void unassignParameter(int32_t param) override;
    int controllerTypeOf(int32_t param) override;
    int controllerOf(int32_t param) override;
    void setLearnMin(float value) override;
    void setLearnMax(float value) override;
    float learnMin(int type, int controller, int32_t param) override;
    float learnMax(int type, int controller, int32_t param) override;
    bool isLearning() override;
    void startLearn(int32_t param) override;
    void stopLearn() override;
    void openMidiLearnWindowAt(APanel* panel, int x, int y, int32_t param) override;
    void openMidiLearnWindowNear(AComponent* control, int32_t param) override;
    void closeMidiLearnWindow() override;
    int getKnobMode() override;

    // Without a plug-in behind it (an editor drawn offscreen) these answer neutrally.
    int getLightState(int kind) override;
    void playNote(int note, int velocity, int channel) override;
    void releaseNote(int note, int channel) override;
    bool sizeWindow(int32_t width, int32_t height) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    std::string getParameterLongName(int32_t index) override;
    std::string getParameterValueText(int32_t index) override;
    bool isParameterAssignable(int32_t index) override;
    void setMidiLearnParameter(int32_t index) override;
    int hostType() override;
    void parameterHook() override;
    int queryHook() override;
    void noteHook() override;
    float getParameterInto(int32_t index, float& value, uint8_t& flag) override;

    virtual ControlManager* getControlManager();

    float learnRangeMin() const { return learnMin_; }
    float learnRangeMax() const { return learnMax_; }

private:
    EditorHost& host_;
    int32_t knobMode_;
    // The range of the parameter being learnt, until the control maps keep their own.
    float learnMin_ = 0.0f;
    float learnMax_ = 1.0f;
};

} // namespace morvox
