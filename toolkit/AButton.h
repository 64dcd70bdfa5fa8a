#pragma once
// Push buttons with hover tooltips, the close cross of pop-up windows, radio groups of buttons,
// and the one-line name tooltip. [message thread]
#include "AComponent.h"
#include "Looks.h"
#include "Receptors.h"

#include <memory>
#include <string>
#include <vector>

namespace morvox {

// The one-line name tooltip of buttons, knobs and sliders: 100 x 20.
class ANamePopup : public AWindow
{
public:
    explicit ANamePopup(std::string name);
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    const std::string& getName() const { return name_; }

private:
    std::string name_;
};

class AButton : public AComponent
{
public:
    static constexpr int64_t kTooltipDelayMs = 1000;
    static constexpr int64_t kTooltipFlowMs = 50;

    // The size is the look's frame size when a look is given.
    AButton(ButtonLook* look, InstrumentInterface* owner);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override;
    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool onMouseExited() override;
    virtual void showTooltip();
    virtual void hideTooltip();

    int32_t getState() const { return state_; }
    void setState(int32_t state);
    void setVariant(int32_t variant);
    void setName(const std::string& name) { name_ = name; }
    void setListener(AButtonListener* listener) { listener_ = listener; }
    void setLatching(bool latching) { latching_ = latching; }
    ANamePopup* getTooltip() const { return tooltip_.get(); }

protected:
    ButtonLook* look_;
    int32_t state_ = 0;
    AButtonListener* listener_ = nullptr;
    std::string name_;
    std::unique_ptr<ANamePopup> tooltip_; // made when first shown, freed when hidden
    InstrumentInterface* owner_;
    int64_t hoverStart_ = 0;
    bool latching_ = false;
    int32_t variant_ = -1;
};

// The 12 x 12 cross that closes pop-up windows.
class ACloseButton : public AButton
{
public:
    ACloseButton();
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool drawCross = true;
};

// Exclusive selection among buttons; Shift toggles buttons on and off, but the last selected one
// stays on. The group does not own its buttons.
class AButtonGroup : public AButtonListener
{
public:
    void buttonPressed(AButton* button, CButtonState buttons) override;
    void buttonReleased(AButton*) override {}
    ~AButtonGroup() override = default;

    // tag -1 keeps the button's own.
    void addButton(AButton* button, int32_t tag = -1);
    void select(int32_t index, bool notify);
    void selectByTag(int32_t tag);
    void setListener(AButtonGroupListener* listener) { listener_ = listener; }
    void setToggleWithShift(bool on) { toggleWithShift_ = on; }
    const std::vector<AButton*>& buttons() const { return buttons_; }

private:
    std::vector<AButton*> buttons_;
    AButtonGroupListener* listener_ = nullptr;
    bool toggleWithShift_ = true;
};

} // namespace morvox
