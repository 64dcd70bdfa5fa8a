#pragma once
// The toolbar's MIDI-learn controls: an on/off button that switches learn mode, and a menu of the
// control maps ("New Config", "Save Config As", "Delete Current Config", then every map, the
// selected one checked). Both work on the instance's control maps through LearnMenuModel, which
// ControlManagerLearnModel implements over the control manager. [message thread]
#include "Views.h"

#include <memory>
#include <string>
#include <vector>

namespace morvox {

// What the learn menu needs of the control manager. Map operations throw std::runtime_error
// (a name in use, a map not found) with the text the user is shown.
class LearnMenuModel
{
public:
    virtual ~LearnMenuModel() = default;
    virtual std::vector<std::string> mapNames() = 0;
    virtual bool isSelectedMap(const std::string& name) = 0;
    // The selected map's name, empty without one.
    virtual std::string selectedMapName() = 0;
    virtual void selectMap(const std::string& name) = 0;
    // Creates and selects a new empty map, or selects and empties the one of that name.
    virtual void selectMapOrCreate(const std::string& name) = 0;
    virtual void saveMapAs(const std::string& name) = 0;
    virtual void deleteCurrentMap() = 0;
    virtual bool isLearning() = 0;
    virtual void setLearning(bool on) = 0;
};

class LearnMenuSupportListener
{
public:
    virtual ~LearnMenuSupportListener() = default;
    virtual void learnModeEnded() = 0;
};

class LearnMenuSupport
{
public:
    static constexpr int32_t kButtonTag = 99000;
    static constexpr int32_t kMenuTag = 99001;
    enum Entry : int32_t { NewConfig = 0, SaveConfigAs = 1, DeleteCurrentConfig = 2, FirstMap = 4 };

    explicit LearnMenuSupport(LearnMenuSupportListener* listener) : listener_(listener) {}
    virtual ~LearnMenuSupport() = default;

    // Makes both controls and adds them to container.
    void create(const CRect& menuRect, const CRect& buttonRect, CControlListener* controlListener,
                CViewContainer* container, LearnMenuModel& model);
    // The toolbar hands over every control with either tag.
    void valueChanged(CControl* control, LearnMenuModel& model);
    void rebuildMenu(LearnMenuModel& model);
    void handleMenu(COptionMenu* menu, LearnMenuModel& model);
    // Removes both controls from the container.
    void detach();

    // Asks for a map name (proposing "New Config"); false when cancelled, and for names that
    // would make a bad file name for the map: with a slash or a backslash (outside its folder),
    // blank, or beginning with a dot (hidden). The base shows a modal JUCE dialog.
    virtual bool askConfigurationName(std::string& name);

    COptionMenu* menu() const { return menu_; }
    COnOffButton* button() const { return button_; }

protected:
    // The dialog itself: the name typed, or false when cancelled.
    virtual bool showNameDialog(std::string& name);

private:
    COptionMenu* menu_ = nullptr;
    COnOffButton* button_ = nullptr;
    CViewContainer* container_ = nullptr;
    LearnMenuSupportListener* listener_;
};

} // namespace morvox
