#pragma once
// The one path from the editor's widgets to the plug-in: parameters, notes and texts go to the
// plug-in's framework part; the MIDI-learn range (279, 280) is answered here and never reaches it.
#include "InstrumentInterface.h"

#include "EditFailures.h"
#include "EditorHost.h"
#include "ParamTable.h"
#include "PresetInterface.h"
#include "PresetPlace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFrame;

namespace morvox {

class AMidiLearnWindow;
class ControlManager;
class PresetTreeListener;

class MorvoxInterface : public InstrumentInterface
{
public:
    static constexpr int32_t kLearnMinId = EditorIdLearnMin;
    static constexpr int32_t kLearnMaxId = EditorIdLearnMax;

    // knobMode: the SDK editor's knob mode, used unless a host check asks for linear dragging.
    MorvoxInterface(EditorHost& host, int32_t knobMode);
    ~MorvoxInterface() override;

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
    ISoundMapSupport* soundMapSupport() { return host_.soundMapSupport(); }

    // The open window's frame, or null.
    void setFrame(CFrame* frame) { frame_ = frame; }
    // A middle-button press and release at (254, 477) of the frame's window, handled after the
    // current event: they end the gesture whose release a modal box took. Nothing without a window.
    void postClickToFrame();

    static bool isLearnRange(int32_t id) { return id == kLearnMinId || id == kLearnMaxId; }
    // The open learn window, or null.
    AMidiLearnWindow* learnWindow() const { return learnWindow_.get(); }
    // --- The preset tree, for the toolbar [message thread] ------------------------------------------------
    // Every operation that changes the program or the library tells the gui interface that the
    // program is as stored again (modification cleared). Without a plug-in the tree is empty.
    int32_t currentBankIndex() const;
    int32_t currentSubBankIndex() const;
    int32_t currentPresetIndex() const;
    int32_t bankCount() const; // the aggregate bank included
    int32_t subBankCount(int32_t bank) const;
    int32_t presetCount(int32_t bank, int32_t subBank) const;
    std::string bankName(int32_t bank) const;
    std::string subBankName(int32_t bank, int32_t subBank) const;
    std::string presetName(int32_t bank, int32_t subBank, int32_t preset) const;
    void getSaveNames(char* bank, char* subBank, char* preset) const; // 32-byte buffers
    void setSaveNames(const std::string& bank, const std::string& subBank, const std::string& preset);
    bool isUserBank(int32_t bank) const;
    // The bank that holds the preset at the place: through "All" the preset's own, else the
    // place's bank; none when there is no such preset.
    std::optional<int32_t> ownBankOf(int32_t bank, int32_t subBank, int32_t preset) const;
    // The preset in its own bank that the entry lists (through "All", the bank it comes from).
    std::optional<PresetPlace> realPlace(int32_t bank, int32_t subBank, int32_t preset) const;
    bool isBankLoaded(const std::string& name) const;
    bool isSubBankNameUsed(const std::string& name, int32_t bank) const;
    bool isPresetNameUsed(const std::string& name, int32_t bank, int32_t subBank) const;

    void selectPreset(int32_t bank, int32_t subBank, int32_t preset);
    // Stop at the ends of the sub-bank; cleared only when they moved.
    void selectPreviousPreset();
    void selectNextPreset();
    void saveCurrentPreset();
    // The save's result (0 written); cleared only when written.
    int32_t saveAndClear();
    void newBank();
    // The positional forms take the names at the positions now; the named forms find their
    // entries inside the save's edit, wherever other edits moved them, and say so when gone.
    void newSubBank(int32_t bank);
    void newSubBankIn(const std::string& bank);
    void newPreset(int32_t bank, int32_t subBank);
    void newPresetIn(const std::string& bank, const std::string& subBank);
    // Stores the current program at the place: a new bank, sub-bank or preset when the index is
    // at or past its count, else over the existing preset (the edited program is what is stored).
    void saveAtPosition(int32_t bank, int32_t subBank, int32_t preset);
    // The same by names: a new bank when none is given, a new sub-bank in the bank when only it
    // is given, a new preset in the sub-bank when no preset is given, else over the preset.
    void saveAt(const PresetNames& names);
    // User banks only, never the last user bank, sub-bank of a bank or preset of a sub-bank.
    void deleteBank(int32_t bank);
    void deleteSubBank(int32_t bank, int32_t subBank);
    void deletePreset(int32_t bank, int32_t subBank, int32_t preset);
    // The entry of those names, wherever other edits moved it; nothing when it went, and said.
    void deleteBankByNames(const PresetNames& names);
    void deleteSubBankByNames(const PresetNames& names);
    void deletePresetByNames(const PresetNames& names);
    // A user bank, and not the last one.
    bool mayDeleteBank(int32_t bank) const;
    // The first entry of those names (bank; bank and sub-bank; or all three, as many as are
    // given), the aggregate bank included; none when the library has none.
    std::optional<PresetPlace> placeOfNames(const PresetNames& names) const;
    // The entry a menu listed at place under names, own being the names of its own preset (which
    // differ through "All"): that place while it holds the entry, else where another edit moved
    // the entry; none when it is gone.
    std::optional<PresetPlace> placeOfEntry(const PresetPlace& place, const PresetNames& names,
                                            const PresetNames& own) const;
    // The names at a place, and those of its own preset (through "All", of its origin).
    PresetNames namesAt(const PresetPlace& place) const;
    PresetNames ownNamesAt(const PresetPlace& place) const;
    // A chosen bank file; a cancelled choice changes nothing and clears nothing.
    void importBank();
    void exportBank();
    void exportSubBank();
    void exportPreset();
    void addPresetTreeListener(PresetTreeListener* listener);
    void removePresetTreeListener(PresetTreeListener* listener);
    bool takeMidiActivity();

    // --- The four drawn tracking curves, for the curve editors [message thread] ---------------------------
    static constexpr int32_t kCurveCount = 4;
    static constexpr int32_t kFirstCurveId = ParamCourbe1Tracking; // + curve announces a changed curve
    int32_t curvePointCount() const;
    // The values of curve 0..3 of the current program; zeros for any other index.
    std::vector<float> getCurveData(int32_t curve);
    // Stores curvePointCount() values into curve 0..3 and announces 259 + curve with 1.0; another
    // index or a block of another size changes nothing.
    void setCurveData(int32_t curve, const std::vector<float>& values);
    // Whether the curve's tracking generator is patched, and its playhead (-1..1, plus 100 while it
    // rises, minus 100 while it falls).
    bool isTrackingActive(int32_t curve);
    float trackingPosition(int32_t curve);

private:
    void cleared();
    void savedOrSaid(int32_t result, LibraryEdit edit, const std::string& name);
    void deletedOrSaid(bool removed, const std::string& name);
    void exportAt(EditorHost::ExportLevel level, const std::string& proposedName);

    EditorHost& host_;
    int32_t knobMode_;
    CFrame* frame_ = nullptr;
    // At most one; opening another closes it.
    std::unique_ptr<AMidiLearnWindow> learnWindow_;
};

} // namespace morvox
