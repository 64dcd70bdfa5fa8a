#include "AButton.h"
#include "AChoice.h"
#include "AKnob.h"
#include "ASwitch.h"
#include "GuiInterface.h"

namespace morvox {

namespace {
template <typename Widget>
Widget* place(APanel& panel, Widget* widget, int32_t x, int32_t y)
{
    widget->setPosition(x, y);
    panel.addChild(widget);
    return widget;
}
} // namespace

AButton* APanel::addButton(int32_t look, int32_t x, int32_t y)
{
    return place(*this, new AButton(gui_ != nullptr ? gui_->getButtonLook(look) : nullptr, owner_), x, y);
}

AKickButton* APanel::addKickButton(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place(*this, new AKickButton(gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, paramId), x, y);
}

ALamp* APanel::addLamp(int32_t look, int32_t lampId, int32_t x, int32_t y)
{
    return place(*this, new ALamp(gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, lampId), x, y);
}

ASwitch* APanel::addSwitch(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place(*this, new ASwitch(gui_ != nullptr ? gui_->getSwitchLook(look) : nullptr, owner_, paramId, true), x, y);
}

AKnob* APanel::addKnob(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place(*this, new AKnob(gui_ != nullptr ? gui_->getKnobLook(look) : nullptr, owner_, paramId, -1, true), x, y);
}

ASlider* APanel::addSlider(int32_t look, int32_t paramId, int32_t x, int32_t y)
{
    return place(*this, new ASlider(gui_ != nullptr ? gui_->getSliderLook(look) : nullptr, owner_, paramId, true), x, y);
}

ADisplay* APanel::addDisplay(int32_t style, const std::string& text, int32_t x, int32_t y)
{
    return place(*this, new ADisplay(gui_ != nullptr ? gui_->getDisplayStyle(style) : nullptr, text, false), x, y);
}

AChoice* APanel::addChoice(int32_t list, AChoiceListener* listener, int32_t x, int32_t y)
{
    return place(*this, new AChoice(gui_ != nullptr ? gui_->getChoiceList(list) : nullptr, listener), x, y);
}

AChoice* APanel::addChoiceForParameter(int32_t list, int32_t paramId, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* choice = new AChoice(gui_ != nullptr ? gui_->getChoiceList(list) : nullptr, owner_, paramId);
    if (width + height >= 1) {
        choice->setBounds(x, y, width, height);
        addChild(choice);
        return choice;
    }
    return place(*this, choice, x, y);
}

} // namespace morvox
