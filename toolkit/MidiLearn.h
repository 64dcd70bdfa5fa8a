#pragma once
// The MIDI-learn window: which controller drives one parameter (a control change, or an NRPN
// split into MSB and LSB), whether it is assigned, and the range of the assignment, all read from
// the plug-in at every idle pass and written back at once. The editor opens it beside the control
// that was clicked in learn mode. [message thread]
#include "AButton.h"
#include "AChoice.h"
#include "AKnob.h"

#include <memory>
#include <string>

namespace morvox {

class AMidiLearnPanel : public APanel, public AChoiceListener, public AButtonListener
{
public:
    static constexpr int32_t kWidth = 272;
    static constexpr int32_t kHeight = 94;
    static constexpr int32_t kControllers = 120;     // control changes 0..119
    static constexpr int32_t kNrpnBase = 128;        // NRPN codes are 128 + MSB x 128 + LSB
    static constexpr int32_t kLargestCode = 16511;
    enum AssignState : int32_t { Unassigned = 1, Assigned = 2 };
    enum ControllerType : int32_t { ControlChange = 1, Nrpn = 2 };

    AMidiLearnPanel(InstrumentInterface* owner, int32_t paramId, int32_t minParamId, int32_t maxParamId);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override;
    void choiceChanged(AChoice* choice, int32_t index) override;
    void buttonPressed(AButton* button, CButtonState buttons) override;
    void buttonReleased(AButton* button) override;

    void refresh();
    void updateControls();
    // Learn mode stays on, with no parameter to learn.
    void stopLearning();

    int32_t getAssignState() const { return assignState_; }
    int32_t getControllerType() const { return controllerType_; }
    int32_t getController() const { return controller_; }
    int32_t getParameterId() const { return paramId_; }
    const std::string& getParameterName() const { return paramName_; }
    AChoice* controlChoice() const { return controlChoice_; }
    AChoice* msbChoice() const { return msbChoice_; }
    AChoice* lsbChoice() const { return lsbChoice_; }
    AButton* nrpnButton() const { return nrpnButton_; }
    AButton* learnButton() const { return learnButton_; }
    ADisplay* statusDisplay() const { return statusDisplay_; }
    ASlider* minSlider() const { return minSlider_; }
    ASlider* maxSlider() const { return maxSlider_; }

private:
    void assign();

    std::string paramName_;
    std::unique_ptr<CFontDesc> listFont_;
    std::unique_ptr<ChoiceList> controlList_;
    std::unique_ptr<ChoiceList> lsbList_;
    std::unique_ptr<ChoiceList> msbList_;
    std::unique_ptr<ADisplayStyle> assignedStyle_;
    std::unique_ptr<ADisplayStyle> unassignedStyle_;
    std::unique_ptr<ButtonLook> learnButtonLook_;
    std::unique_ptr<ButtonLook> nrpnButtonLook_;
    std::unique_ptr<SliderLook> rangeSliderLook_;
    AChoice* controlChoice_ = nullptr;
    AChoice* lsbChoice_ = nullptr;
    AChoice* msbChoice_ = nullptr;
    AButton* nrpnButton_ = nullptr;
    ADisplay* statusDisplay_ = nullptr;
    AButton* learnButton_ = nullptr;
    ASlider* minSlider_ = nullptr;
    ASlider* maxSlider_ = nullptr;
    int32_t assignState_ = Unassigned;
    int32_t controllerType_ = ControlChange;
    int32_t controller_ = -1;
    int32_t paramId_;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
};

// The window around the panel: 8 pixels wider and 20 taller, with its title and a close button.
// It stays open while the user works in it (not transient).
class AMidiLearnWindow : public AWindow, public AButtonListener
{
public:
    AMidiLearnWindow(InstrumentInterface* owner, int32_t paramId, int32_t minParamId, int32_t maxParamId);
    ~AMidiLearnWindow() override;

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool isTransient() const override { return false; }
    void buttonPressed(AButton* button, CButtonState buttons) override;
    void buttonReleased(AButton*) override {}
    // Closes the window at the root and ends the panel's learning.
    void close();

    AMidiLearnPanel* panel() const { return panel_; }
    AButton* closeButton() const { return closeButton_; }

private:
    CBitmap* background_;
    std::unique_ptr<ButtonLook> closeLook_;
    AMidiLearnPanel* panel_ = nullptr;
    AButton* closeButton_ = nullptr;
};

// Opens a learn window at (x, y) of panel (which may be null: then it is only made) and hands it
// to the caller.
std::unique_ptr<AMidiLearnWindow> openMidiLearnWindowAt(InstrumentInterface* owner, APanel* panel, int32_t x, int32_t y,
                                                        int32_t paramId, int32_t minParamId, int32_t maxParamId);
// Opens a learn window beside control: right of it up to absolute x 500, else left; below it up
// to absolute y 160, else above. The control's release then does not act.
std::unique_ptr<AMidiLearnWindow> openMidiLearnWindowNear(InstrumentInterface* owner, AAssignableComponent* control,
                                                          int32_t paramId, int32_t minParamId, int32_t maxParamId);

} // namespace morvox
