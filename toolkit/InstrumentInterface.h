#pragma once
// The plug-in as GUI code sees it: the editor, its widgets and the MIDI-learn window reach the
// plug-in only through this object. Parameter, note, text, edit and window-size calls are handed
// unchanged to the plug-in's framework part; the MIDI-learn operations belong to the instrument's
// subclass, which reaches the plug-in's control manager. Calls run on the caller's thread and
// take no lock.
#include <cstdint>
#include <string>

namespace morvox {

class VstInstInterface;
class GuiInterface;            // the editor's binding of parameter ids to widgets
class CableConnectionManager;  // the editor's cable manager
class AComponent;
class APanel;

class InstrumentInterface
{
public:
    explicit InstrumentInterface(VstInstInterface* plugin) : plugin_(plugin) {}
    virtual ~InstrumentInterface() = default;
    InstrumentInterface(const InstrumentInterface&) = delete;
    InstrumentInterface& operator=(const InstrumentInterface&) = delete;

    // Neither is owned.
    virtual void setGuiInterface(GuiInterface* gui) { gui_ = gui; }
    virtual GuiInterface* getGuiInterface() { return gui_; }
    virtual void setConnectionManager(CableConnectionManager* manager) { connections_ = manager; }
    virtual CableConnectionManager* getConnectionManager() { return connections_; }

    virtual void setParameterAutomated(int32_t index, float value);
    virtual void parameterHook();
    virtual float getParameter(int32_t index);
    virtual int queryHook();
    // The value, and a flag byte cleared here that the plug-in may set to dim the control.
    virtual float getParameterInto(int32_t index, float& value, uint8_t& flag);
    virtual int getLightState(int kind);
    virtual void playNote(int note, int velocity, int channel);
    virtual void releaseNote(int note, int channel);
    virtual std::string getParameterLongName(int32_t index);
    virtual std::string getParameterValueText(int32_t index);
    virtual bool sizeWindow(int32_t width, int32_t height);
    virtual bool isParameterAssignable(int32_t index);
    virtual void setMidiLearnParameter(int32_t index);
    virtual void noteHook();

    // MIDI learn. type: 1 control change, 2 NRPN (0 none in the answers).
    virtual void assignController(int type, int controller, int32_t param) = 0;
    virtual void unassignParameter(int32_t param) = 0;
    virtual int controllerTypeOf(int32_t param) = 0;
    virtual int controllerOf(int32_t param) = 0;
    virtual void setLearnMin(float value) = 0;
    virtual void setLearnMax(float value) = 0;
    virtual float learnMin(int type, int controller, int32_t param) = 0;
    virtual float learnMax(int type, int controller, int32_t param) = 0;
    virtual bool isLearning() = 0;
    virtual void startLearn(int32_t param) = 0;
    virtual void stopLearn() = 0;
    virtual void openMidiLearnWindowAt(APanel* panel, int x, int y, int32_t param) = 0;
    virtual void openMidiLearnWindowNear(AComponent* control, int32_t param) = 0;
    virtual void closeMidiLearnWindow() = 0;

    // The host by its vendor string's beginning: 1 OndrelAudioUnit, 2 ProTools, 3 Image-Line,
    // 4 FXpansion Audio, 5 DigitalPerformer, 6 Logic, 7 Ondrel Patchfolio, 0 any other (also a
    // host that gives no string).
    virtual int hostType();
    // Knob drag mode: 0 arc, 1 endless, 2 vertical.
    virtual int getKnobMode() { return 2; }
    virtual bool hook35() { return false; }
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);
    virtual bool tooltipsEnabled() { return true; }
    virtual bool valuePopupsEnabled() { return true; }

protected:
    VstInstInterface* plugin() const { return plugin_; }

private:
    GuiInterface* gui_ = nullptr;
    VstInstInterface* plugin_;
    CableConnectionManager* connections_ = nullptr;
};

} // namespace morvox
