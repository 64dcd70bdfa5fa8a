/*
 * Runs the configuration menu and the learn button of the MIDI-learn window. valueChanged tells
 * the two controls apart by their tags: the button switches learning, and a menu choice creates,
 * saves, deletes or selects a map in the model. After either, the menu is emptied and filled again
 * from the model, so its names and check mark stay true. create must come first; detach takes the
 * controls out of the container and forgets them.
 */
#include "LearnMenuSupport.h"

#include "FramePeer.h"
#include "GuiSupport.h"
#include "LearnBitmaps.h"
#include "UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <stdexcept>

namespace morvox {

// The container receives both views, and detach later has it remove and release them; this object
// deletes neither.
void LearnMenuSupport::create(const CRect& menuRect, const CRect& buttonRect, CControlListener* controlListener,
                              CViewContainer* container, LearnMenuModel& model)
{
    container_ = container;
    menu_ = new COptionMenu(menuRect, controlListener, kMenuTag, learnBitmap(LearnBitmap::MenuArrow),
                            learnBitmap(LearnBitmap::MenuArrowPressed), 3073);
    menu_->removeAllEntry();
    rebuildMenu(model);
    button_ = new COnOffButton(buttonRect, controlListener, kButtonTag, learnBitmap(LearnBitmap::Switch), 0);
    if (container_ != nullptr) {
        container_->addView(menu_);
        container_->addView(button_);
    }
}

// Only appends, so a menu that was filled before must be emptied by the caller first. The three
// commands come first because handleMenu recognises them by index.
void LearnMenuSupport::rebuildMenu(LearnMenuModel& model)
{
    if (menu_ == nullptr)
        return;
    // No entry counts as chosen until the user picks one.
    menu_->setValue(-1.0f);
    menu_->addEntry("New Config", NewConfig);
    menu_->addEntry("Save Config As", SaveConfigAs);
    menu_->addEntry("Delete Current Config", DeleteCurrentConfig);
    menu_->addSeparator();
    for (const std::string& name : model.mapNames()) {
        menu_->addEntry(name);
        if (model.isSelectedMap(name))
            menu_->checkEntry(menu_->getNbEntries() - 1, true);
    }
    menu_->setDirty();
}

void LearnMenuSupport::valueChanged(CControl* control, LearnMenuModel& model)
{
    if (control == nullptr)
        return;
    if (control->getTag() == kButtonTag) {
        // Read before the switch, because the listener is told only when learning really ends, not
        // when it starts.
        const bool was = model.isLearning();
        model.setLearning(!was);
        if (was && listener_ != nullptr)
            listener_->learnModeEnded();
        if (menu_ != nullptr) {
            menu_->removeAllEntry();
            rebuildMenu(model);
        }
        if (button_ != nullptr) {
            // The model is asked again instead of using !was, so the button shows the state the
            // model actually took.
            button_->setValue(model.isLearning() ? 1.0f : 0.0f);
            button_->setDirty();
        }
    } else if (control->getTag() == kMenuTag) {
        handleMenu(static_cast<COptionMenu*>(control), model);
    }
}

void LearnMenuSupport::handleMenu(COptionMenu* menu, LearnMenuModel& model)
{
    if (menu == nullptr)
        return;
    const float value = menu->getValue();
    // A negative value, NaN or a value from 1e6 up becomes -1, the same as no choice. Converting a
    // float outside the integer's range would be undefined.
    const int32_t index = value >= 0.0f && value < 1e6f ? int32_t(value) : -1;
    try {
        if (index == NewConfig || index == SaveConfigAs) {
            std::string name;
            // Cancelling and an unusable name both give false, and the model is left as it was.
            if (askConfigurationName(name)) {
                if (index == NewConfig)
                    model.selectMapOrCreate(name);
                else
                    model.saveMapAs(name);
            }
        } else if (index == DeleteCurrentConfig) {
            // One map is refused with a message, since one must remain. With two or more the user
            // is asked first; with none, or no current name, nothing happens.
            const size_t maps = model.mapNames().size();
            const std::string current = model.selectedMapName();
            if (maps == 1) {
                userDialogs().showMessage(UserDialogs::Icon::Info, "Cannot remove the last configuration",
                                          "There must be one configuration at least");
            } else if (maps >= 2 && !current.empty()
                       && userDialogs().confirm(UserDialogs::Icon::Info, "Remove " + current + "?",
                                                "Are you sure you want to remove " + current + "?", "Yes", "No")) {
                model.deleteCurrentMap();
            }
        } else if (index >= FirstMap && index < menu->getNbEntries()) {
            // Learning ends: the button and the learn window show it.
            const bool was = model.isLearning();
            model.setLearning(false);
            if (button_ != nullptr) {
                button_->setValue(0.0f);
                button_->setDirty();
            }
            if (was && listener_ != nullptr)
                listener_->learnModeEnded();
            // The entry's text is the map's name. It must be read here, before the menu is emptied
            // below.
            model.selectMap(menu->getEntryText(index));
        }
    } catch (const std::exception& error) {
        userDialogs().showMessage(UserDialogs::Icon::Info, "Error", error.what());
    }
    // Reached after success, cancel and error alike, so the chosen index is reset and the check
    // mark returns to the model's current map.
    if (menu_ != nullptr) {
        menu_->removeAllEntry();
        rebuildMenu(model);
    }
}

// The listener is told even if learning was already off. Clearing the pointers makes a second call
// skip the removal and turns a later rebuildMenu into a no-op.
void LearnMenuSupport::detach()
{
    if (listener_ != nullptr)
        listener_->learnModeEnded();
    if (menu_ != nullptr && container_ != nullptr) {
        container_->removeView(menu_, true);
        container_->removeView(button_, true);
    }
    container_ = nullptr;
    menu_ = nullptr;
    button_ = nullptr;
}

bool LearnMenuSupport::askConfigurationName(std::string& name)
{
    if (listener_ != nullptr)
        listener_->learnModeEnded();
    name = "New Config";
    if (!showNameDialog(name))
        return false;
    // The name is also the map's file name: no path, no hidden or nameless file.
    const bool blank = name.find_first_not_of(" \t") == std::string::npos;
    // Accepts "Bass 1" but refuses a name of spaces and tabs, one beginning with a dot such as
    // "..", and one with either kind of slash, on every platform.
    return !blank && name[0] != '.' && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

bool LearnMenuSupport::showNameDialog(std::string& name)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // If no box can be shown, the answer is the same as for Cancel.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || !ModalBoxScope::mayShow() || !prepareDesktop())
        return false;
    ModalBoxScope scope;
    juce::AlertWindow window("New configuration name", "Please enter the name of the configuration being saved",
                             juce::MessageBoxIconType::QuestionIcon);
    window.addTextEditor("configName", juce::String::fromUTF8(name.c_str()), "Configuration name:");
    window.addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window.setAlwaysOnTop(true);
    // Lets the box be ended from outside: runModalLoop then returns 0, which counts as not saved.
    scope.setEnd([&window] { window.exitModalState(0); });
    // Typing goes into the field at once: it has JUCE's focus, and the box's window the server's,
    // which the host's window held (it goes back there after).
    std::optional<KeyboardFocus> before;
    // Posted so that it runs inside the modal loop, when the field can already be showing. before
    // is held by reference; if the box is gone by then, field is null and the call returns without
    // touching it.
    juce::MessageManager::callAsync([field = juce::Component::SafePointer<juce::Component>(window.getTextEditor("configName")),
                                     &before] {
        if (field == nullptr || !field->isShowing())
            return;
        if (auto* peer = field->getPeer())
            before = takeKeyboardFocus(reinterpret_cast<unsigned long>(peer->getNativeHandle()), 0);
        field->grabKeyboardFocus();
    });
    const bool saved = window.runModalLoop() == 1;
    // before is still empty if the focus was never taken, and then there is nothing to give back.
    if (before)
        giveKeyboardFocusBack(reinterpret_cast<unsigned long>(window.getWindowHandle()), *before);
    // Copied out while the window still exists, after Cancel as well, so name is meaningful only
    // when the result is true.
    name = window.getTextEditorContents("configName").toStdString();
    return saved;
#else
    (void)name;
    // Without modal loops no name can be asked for, so New Config and Save Config As change
    // nothing.
    return false;
#endif
}

} // namespace morvox
