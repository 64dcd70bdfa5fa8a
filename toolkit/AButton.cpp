/*
 * Draws push buttons, turns mouse events into button states and listener calls, and runs hover
 * tooltips and exclusive groups. A hover begins in onMouseMoved(), which stamps hoverStart_;
 * idle() opens the tooltip once the delay has passed and onMouseExited() closes it. A press goes
 * to the button's listener, which for a grouped button is AButtonGroup: that sets the states of
 * its buttons and then tells its own listener. The shared lastTooltipClose links the tooltip of
 * one button to the next.
 */
#include "AButton.h"

#include "Clock.h"
#include "InstrumentInterface.h"

#include <algorithm>

namespace morvox {

namespace {
// When a button last closed its tooltip: moving on to the next button soon after shows its
// tooltip at once. [message thread]
int64_t lastTooltipClose = 0;

void drawPopupBox(CDrawContext* c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    c->setFillColor(CColor{224, 208, 160, 255});
    c->setFrameColor(kBlackCColor);
    c->drawRect(CRect(x, y, x + w - 1, y + h - 1), kDrawFilledAndStroked);
}
} // namespace

ANamePopup::ANamePopup(std::string name) : name_(std::move(name)) { setBounds(0, 0, 100, 20); }

void ANamePopup::draw(CDrawContext* c, int32_t x, int32_t y)
{
    drawPopupBox(c, x, y, 100, 20);
    const CFontDesc font("Arial", 12, kNormalFace);
    c->setFont(&font);
    c->setFontColor(kBlackCColor);
    c->drawString(name_, CRect(x + 4, y + 3, x + 92, y + 17), false, kLeftText);
}

AButton::AButton(ButtonLook* look, InstrumentInterface* owner) : look_(look), owner_(owner)
{
    if (look != nullptr)
        setBounds(0, 0, look->frameWidth, look->frameHeight);
}

void AButton::setState(int32_t state)
{
    // An equal state causes no repaint, so clearing a whole group invalidates only the buttons
    // that were on.
    if (state == state_)
        return;
    state_ = state;
    invalidate();
}

void AButton::setVariant(int32_t variant)
{
    variant_ = variant;
    invalidate();
}

void AButton::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    const CRect r = boxAt(x, y, width_, height_);
    APanel* parent = getParentPanel();
    if (look_->overlay != nullptr && parent != nullptr) {
        parent->drawBackground(c, r, CPoint(x_, y_), 255);
        look_->overlay->drawTransparent(c, r, CPoint(0, look_->frameHeight * state_));
        parent->drawBackground(c, r, CPoint(x_, y_), 128);
    }
    // A disabled button whose look has no disabled picture falls through to its normal strip.
    if (look_->disabled != nullptr && !enabled_)
        look_->disabled->drawTransparent(c, r, CPoint(0, 0));
    else if (look_->strip != nullptr)
        look_->strip->drawTransparent(c, r, CPoint(0, look_->frameOffset(state_, variant_)));
}

void AButton::idle()
{
    if (hoverStart_ != 0 && currentTimeMs() - hoverStart_ > kTooltipDelayMs)
        showTooltip();
}

bool AButton::onMouseMoved(int32_t, int32_t, CButtonState)
{
    if (!enabled_)
        return false;
    // Only the first move of a hover stamps the time, so further moves do not restart the delay.
    // With a tooltip closed at 5000, a first move at 5030 shows the next one at once, while one at
    // 5050 waits for idle().
    if (hoverStart_ == 0 && owner_ != nullptr && owner_->tooltipsEnabled()) {
        const int64_t now = currentTimeMs();
        hoverStart_ = now;
        if (now - lastTooltipClose < kTooltipFlowMs)
            showTooltip();
    }
    return true;
}

bool AButton::onMouseDown(int32_t, int32_t, CButtonState buttons)
{
    if (!enabled_)
        return false;
    if (latching_)
        setState(1);
    if (listener_ != nullptr)
        listener_->buttonPressed(this, buttons);
    return true;
}

bool AButton::onMouseUp(int32_t, int32_t)
{
    // The listener hears of the release while a latching button still has state 1; the reset comes
    // after.
    if (listener_ != nullptr)
        listener_->buttonReleased(this);
    if (latching_ && state_ != 0)
        setState(0);
    return true;
}

bool AButton::onMouseExited()
{
    hideTooltip();
    return true;
}

void AButton::showTooltip()
{
    hoverStart_ = 0;
    // This uses up the shortcut: another instant tooltip needs a fresh close in hideTooltip().
    lastTooltipClose = 0;
    APanel* parent = getParentPanel();
    if (parent == nullptr || name_.empty())
        return;
    if (tooltip_ == nullptr)
        tooltip_ = std::make_unique<ANamePopup>(name_);
    // The absolute position picks the side, but the tooltip is placed in the parent's coordinates:
    // a button at absolute 700 opens it to the right, one at 701 to the left.
    const int32_t tx = getAbsoluteX(true) < 701 ? x_ + width_ : x_ - tooltip_->getWidth();
    const int32_t ty = getAbsoluteY(true) < 401 ? y_ + height_ : y_ - tooltip_->getHeight();
    tooltip_->setPosition(tx, ty);
    if (!parent->openWindow(tooltip_.get()))
        tooltip_.reset();
}

void AButton::hideTooltip()
{
    hoverStart_ = 0;
    if (tooltip_ == nullptr)
        return;
    // Reached only when a tooltip was open, so crossing a button quickly does not start the
    // shortcut. The parent was given a raw pointer and must close the window before it is freed.
    lastTooltipClose = currentTimeMs();
    if (APanel* parent = getParentPanel())
        parent->closeWindow(tooltip_.get());
    tooltip_.reset();
}

ACloseButton::ACloseButton() : AButton(nullptr, nullptr) { setBounds(0, 0, 12, 12); }

void ACloseButton::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!drawCross)
        return;
    c->setFillColor(kWhiteCColor);
    c->setFrameColor(kBlackCColor);
    c->drawRect(CRect(x, y, x + 11, y + 11), kDrawFilledAndStroked);
    c->drawLine(CPoint(x, y), CPoint(x + 11, y + 11));
    c->drawLine(CPoint(x + 11, y), CPoint(x, y + 11));
}

void AButtonGroup::addButton(AButton* button, int32_t tag)
{
    if (button == nullptr)
        return;
    if (tag != -1)
        button->setTag(tag);
    buttons_.push_back(button);
    // This replaces any listener the button had. The group keeps a raw pointer, so the button must
    // outlive its use here.
    button->setListener(this);
}

void AButtonGroup::select(int32_t index, bool notify)
{
    // Clearing comes before the range test, so an index such as -1 deselects everything and
    // notifies nobody.
    for (AButton* b : buttons_)
        b->setState(0);
    if (index < 0 || size_t(index) >= buttons_.size())
        return;
    buttons_[size_t(index)]->setState(1);
    if (notify && listener_ != nullptr)
        listener_->buttonGroupSelected(this, buttons_[size_t(index)], 0);
}

void AButtonGroup::selectByTag(int32_t tag)
{
    // Buttons sharing the tag all light up, an unknown tag clears all, and the listener is not
    // told.
    for (AButton* b : buttons_)
        b->setState(b->getTag() == tag ? 1 : 0);
}

void AButtonGroup::buttonPressed(AButton* button, CButtonState buttons)
{
    if (toggleWithShift_ && (buttons & kShift)) {
        if (button->getState() == 0) {
            button->setState(1);
        } else {
            const auto on = std::count_if(buttons_.begin(), buttons_.end(), [](AButton* b) { return b->getState() == 1; });
            if (on < 2)
                return; // the last selected button stays on
            button->setState(0);
        }
        if (listener_ != nullptr)
            listener_->buttonGroupToggled(this, button, buttons);
        return;
    }
    // A plain press on the button already selected still notifies the listener.
    for (AButton* b : buttons_)
        b->setState(0);
    button->setState(1);
    if (listener_ != nullptr)
        listener_->buttonGroupSelected(this, button, buttons);
}

} // namespace morvox
