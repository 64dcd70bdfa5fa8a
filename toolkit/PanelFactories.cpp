/*
 * Builds a panel's child widgets from numeric look ids. Each method looks the id up in the panel's
 * gui_, adds the widget to the panel with the result and the owner or listener it reports to,
 * positions it and returns it for further setup. Without a gui_ the widget is still made, with a
 * null look.
 */
#include "AButton.h"
#include "AChoice.h"
#include "AKnob.h"
#include "ASwitch.h"
#include "GuiInterface.h"

namespace morvox {

namespace {
// Adds first and positions second, because the position is not among the constructor arguments;
// whatever follows y is forwarded to the widget's constructor unchanged.
template <typename Widget, typename... Args>
Widget* place(APanel& panel, int32_t x, int32_t y, Args&&... args)
{
    Widget* widget = panel.add<Widget>(std::forward<Args>(args)...);
    widget->setPosition(x, y);
    return widget;
}
} // namespace

AButton* APanel::addButton(int32_t look, int32_t x, int32_t y)
{
    return place<AButton>(*this, x, y, gui_ != nullptr ? gui_->getButtonLook(look) : nullptr, owner_);
}

// Takes its look from the switch looks, as addLamp and addSwitch do, so the three share one range
// of look ids.
AKickButton* APanel::addKickButton(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place<AKickButton>(*this, x, y, gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, paramId);
}

ALamp* APanel::addLamp(int32_t look, int32_t lampId, int32_t x, int32_t y)
{
    return place<ALamp>(*this, x, y, gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, lampId);
}

ASwitch* APanel::addSwitch(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place<ASwitch>(*this, x, y, gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, paramId, true);
}

AKnob* APanel::addKnob(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place<AKnob>(*this, x, y, gui_ != nullptr ? gui_->getKnobLook(look) : nullptr, owner_, paramId, -1, true);
}

ASlider* APanel::addSlider(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place<ASlider>(*this, x, y, gui_ != nullptr ? gui_->getSliderLook(look) : nullptr, owner_, paramId, true);
}

ADisplay* APanel::addDisplay(int32_t style, const std::string& text, int32_t x, int32_t y)
{
    return place<ADisplay>(*this, x, y, gui_ != nullptr ? gui_->getDisplayStyle(style) : nullptr, text, false);
}

AChoice* APanel::addChoice(int32_t list, AChoiceListener* listener, int32_t x, int32_t y)
{
    return place<AChoice>(*this, x, y, gui_ != nullptr ? gui_->getChoiceList(list) : nullptr, listener);
}

AChoice* APanel::addChoiceForParameter(int32_t list, int32_t paramId, int32_t x, int32_t y, int32_t width, int32_t height)
{
    AChoice* choice = add<AChoice>(gui_ != nullptr ? gui_->getChoiceList(list) : nullptr, owner_, paramId);
    // With width and height both 0 the choice is only moved and its size is left alone. One
    // positive size is enough for setBounds: 80 and 0 gives a choice 80 wide and 0 high.
    if (width + height >= 1)
        choice->setBounds(x, y, width, height);
    else
        choice->setPosition(x, y);
    return choice;
}

} // namespace morvox
