/*
 * Turns mouse presses, drags and wheel steps on knobs and sliders into parameter writes through
 * the owner, and turns parameter values back into strip frames and handle offsets. AValueControl
 * holds what both share: the popup, hover timing, the learn click and the drag state. A press not
 * taken for learning opens an edit and sets dragging_, drags write values, and the release closes
 * the edit, so the two calls must stay paired. Hover delays and the spring's glide advance only
 * when idle() is called. ADisplay stands apart and just draws text.
 */
#include "AKnob.h"

#include "AChoice.h"
#include "Clock.h"
#include "InstrumentInterface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvox {

namespace {
// A NaN fails both comparisons in std::clamp and would come back unchanged, so values that are not
// finite become 0 first. That includes +infinity, which gives 0 and not 1.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
} // namespace

// ---------------------------------------------------------------------------------------------
// AControlPopup

AControlPopup::AControlPopup(InstrumentInterface* owner, int32_t paramId, int32_t secondId, AChoice* choice1, AChoice* choice2)
    : owner_(owner), paramId_(paramId), secondId_(secondId), choice1_(choice1), choice2_(choice2)
{
    // The extra 13 pixels hold the third text row, which draw() places from y + 28 to y + 41.
    setBounds(0, 0, kWidth, secondId >= 0 ? 43 : 30);
}

std::string AControlPopup::lineText(int32_t line) const
{
    if (owner_ == nullptr)
        return {};
    switch (line) {
    case 0:
        // With two choices and no second parameter, the title shows both selections joined by an
        // arrow in place of the parameter's name.
        if (secondId_ < 0 && choice1_ != nullptr && choice2_ != nullptr)
            return choice1_->getSelectedText() + " -> " + choice2_->getSelectedText();
        return owner_->getParameterLongName(paramId_);
    case 1:
        return owner_->getParameterValueText(paramId_);
    case 2:
        if (secondId_ < 0)
            return {};
        return owner_->getParameterLongName(secondId_) + " : " + owner_->getParameterValueText(secondId_) + " (right click)";
    default:
        return {};
    }
}

void AControlPopup::draw(CDrawContext* c, int32_t x, int32_t y)
{
    const int32_t h = height_;
    c->setFillColor(CColor{224, 208, 160, 255});
    c->setFrameColor(kBlackCColor);
    c->drawRect(CRect(x, y, x + kWidth - 1, y + h - 1), kDrawFilledAndStroked);
    c->setFontColor(kBlackCColor);
    const CFontDesc bold("Arial", 12, kBoldFace);
    const CFontDesc plain("Arial", 12, kNormalFace);
    c->setFont(&bold);
    c->drawString(lineText(0), CRect(x + 4, y + 2, x + kWidth - 8, y + 15), false, kLeftText);
    c->setFont(&plain);
    const std::string value = lineText(1);
    if (!value.empty())
        c->drawString(value, CRect(x + 4, y + 15, x + kWidth - 8, y + 28), false, kLeftText);
    if (secondId_ >= 0)
        c->drawString(lineText(2), CRect(x + 4, y + 28, x + kWidth - 8, y + 41), false, kLeftText);
}

// ---------------------------------------------------------------------------------------------
// AValueControl

AValueControl::AValueControl(InstrumentInterface* owner, int32_t paramId, int32_t secondId, bool assignable)
    : AAssignableComponent(assignable), owner_(owner), paramId_(paramId),
      popup_(std::make_unique<AControlPopup>(owner, paramId, secondId, nullptr, nullptr))
{
    bindTo(owner, paramId);
    assignableParam_ = owner != nullptr && owner->isParameterAssignable(paramId);
}

bool AValueControl::onMouseMoved(int32_t, int32_t, CButtonState)
{
    if (!enabled_)
        return false;
    // hoverStart_ doubles as a flag: 0 means no hover is being timed. Only the first move sets it,
    // so further movement over the control does not restart the delay.
    if (hoverStart_ == 0 && owner_ != nullptr && owner_->tooltipsEnabled())
        hoverStart_ = currentTimeMs();
    return true;
}

bool AValueControl::onMouseExited()
{
    hideValuePopup();
    return true;
}

void AValueControl::idleHover()
{
    // More than kHoverDelayMs must pass, so the popup comes with the first call after 1000 ms.
    // Clearing the start keeps later idle calls from opening it again; another mouse move begins a
    // new wait.
    if (hoverStart_ != 0 && currentTimeMs() - hoverStart_ > kHoverDelayMs) {
        showValuePopup();
        hoverStart_ = 0;
    }
}

void AValueControl::showValuePopup()
{
    APanel* parent = getParentPanel();
    if (parent == nullptr)
        return;
    // The side is chosen from the absolute position, but the popup is placed in the same
    // coordinates as x_ and y_. A control at absolute x 600 with x_ 300 gets its 192-pixel popup
    // on the left, at 108; at absolute x 500 it would go to the right edge.
    const int32_t px = getAbsoluteX(true) < 501 ? x_ + width_ : x_ - popup_->getWidth();
    const int32_t py = getAbsoluteY(true) < 401 ? y_ + height_ : y_ - popup_->getHeight();
    popup_->setPosition(px, py);
    popup_->invalidate();
    parent->openWindow(popup_.get()); // refused while a persistent window is open: no popup then
}

void AValueControl::hideValuePopup()
{
    // Drops a hover still being timed, so no popup appears after the pointer has left or the
    // button was released.
    hoverStart_ = 0;
    if (APanel* parent = getParentPanel())
        parent->closeWindow(popup_.get());
}

void AValueControl::setHighlight(float state)
{
    CColor unused;
    // The colour itself is not needed here, only whether the state has one; -1 stands for no
    // frame. Keeping the state as an integer lets a repeated call return without a repaint.
    const int32_t h = highlightColour(state, unused) ? int32_t(state) : -1;
    if (h == highlight_)
        return;
    highlight_ = h;
    APanel* parent = getParentPanel();
    if (h < 0 && parent != nullptr)
        parent->invalidate(); // the frame lay outside the widget's own drawing
    else
        invalidate();
}

void AValueControl::drawHighlight(CDrawContext* c, int32_t x, int32_t y)
{
    CColor colour;
    if (highlight_ < 0 || !highlightColour(float(highlight_), colour))
        return;
    c->setFrameColor(colour);
    c->drawRect(CRect(x, y, x + width_ - 1, y + height_ - 1));
}

// A true result means the press was used up for learning. Knob and slider then return before
// beginEdit() and before dragging_ is set, so the release that follows finds no edit to end.
bool AValueControl::learnClick(int32_t id)
{
    if (!assignable_ || owner_ == nullptr || !owner_->isLearning())
        return false;
    owner_->openMidiLearnWindowNear(this, id);
    owner_->startLearn(id);
    return true;
}

// Fetches the value and the flag in one call; both start at 0, so without an owner the result is 0
// and the normal look. A flipped flag needs its own repaint, because parameterChanged() asks for
// one only when the frame or handle offset moves.
void AValueControl::readAlternate(int32_t id, float& value)
{
    uint8_t flag = 0;
    value = 0.0f;
    if (owner_ != nullptr)
        owner_->getParameterInto(id, value, flag);
    const bool alternate = flag != 0;
    if (alternate != alternate_) {
        alternate_ = alternate;
        invalidate();
    }
}

// ---------------------------------------------------------------------------------------------
// AKnob

AKnob::AKnob(KnobLook* look, InstrumentInterface* owner, int32_t paramId, int32_t secondId, bool assignable)
    : AValueControl(owner, paramId, secondId, assignable), springBack_(look != nullptr && look->springBack), look_(look),
      mainId_(paramId), secondId_(secondId), arcStart_(look != nullptr ? look->arcStart : 0.5233333f),
      arcEnd_(look != nullptr ? look->arcEnd : 5.7566667f), centreX_(look != nullptr ? look->centreX : 0),
      centreY_(look != nullptr ? look->centreY : 0), circularAllowed_(look == nullptr || look->circularAllowed)
{
    if (look != nullptr)
        setBounds(0, 0, look->width, look->height);
    // Set directly, since setValue() would write the parameter back to the owner.
    frame_ = frameOf(getValue());
    if (secondId >= 0)
        bindTo(owner, secondId);
}

// Two edits can be open on different ids: a drag on paramId_, which may be the second parameter,
// and the spring's glide on mainId_. Each flag tells whether its own edit still needs its end.
AKnob::~AKnob()
{
    if (owner_ == nullptr)
        return;
    if (dragging_)
        owner_->endEdit(paramId_);
    if (springGesture_)
        owner_->endEdit(mainId_);
}

// Splits the range 0 to 1 into equal bands, one for each frame. With 64 frames, 0.5 gives 32,
// while 1.0 gives 64 and is clamped to 63. The finite test is needed because converting a NaN to
// an integer is undefined.
int32_t AKnob::frameOf(float value) const
{
    const int32_t frames = look_ != nullptr ? look_->frames : 0;
    if (frames < 1 || !std::isfinite(value))
        return 0;
    return std::clamp(int32_t(float(frames) * value), 0, frames - 1);
}

float AKnob::getValue() const { return owner_ != nullptr ? owner_->getParameter(paramId_) : 0.0f; }

void AKnob::setValue(float value)
{
    if (owner_ != nullptr)
        owner_->setParameterAutomated(paramId_, value);
    // While the second parameter is dragged, paramId_ differs from mainId_. The strip shows the
    // main parameter, so its frame must stay put.
    if (paramId_ != mainId_)
        return;
    const int32_t f = frameOf(value);
    if (f != frame_) {
        frame_ = f;
        invalidate();
    }
}

void AKnob::setLook(KnobLook* look)
{
    look_ = look;
    if (look != nullptr)
        setBounds(x_, y_, look->width, look->height);
    parameterChanged(paramId_, getValue());
}

void AKnob::setParameterId(int32_t id)
{
    // Must come before mainId_ is overwritten, or the old id would stay bound. A binding to the
    // second parameter is left alone.
    unbind(mainId_);
    paramId_ = mainId_ = id;
    popup_->setParameterId(id);
    bindTo(owner_, id);
}

void AKnob::refresh()
{
    float value = 0.0f;
    readAlternate(paramId_, value);
    parameterChanged(paramId_, value);
}

void AKnob::parameterChanged(int32_t id, float value)
{
    // Done before the id test, because the popup also shows the second parameter, whose changes do
    // not move the frame.
    popup_->invalidate();
    if (id != mainId_)
        return;
    const int32_t f = frameOf(value);
    if (f != frame_) {
        frame_ = f;
        invalidate();
    }
}

float AKnob::angleToValue(int32_t x, int32_t y, float previous) const
{
    const float dx = float(x - centreX_);
    const float dy = float(y - centreY_);
    // The exact centre has no direction and would divide by zero below, so the current value
    // stands.
    if (mode_ == Vertical || (dx == 0.0f && dy == 0.0f))
        return getValue();
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    // acos gives the angle from straight down, 0 to pi, but cannot tell left from right; the sign
    // of dx settles that. A pointer straight left has g = pi/2, h = 3pi/2 and theta = pi/2, and
    // straight up gives pi. The clamp keeps rounding from pushing the ratio outside the domain of
    // acos.
    const float g = std::acos(std::clamp(dy / std::sqrt(dx * dx + dy * dy), -1.0f, 1.0f));
    const float h = dx > 0.0f ? g : twoPi - g;
    const float theta = twoPi - h; // clockwise from straight down
    float value;
    if (mode_ == Arc) {
        // Angles outside the arc are pulled to its start or end. With the default arc of 0.5233 to
        // 5.7567, straight left gives (1.5708 - 0.5233) / 5.2333, about 0.20.
        value = (std::clamp(theta, arcStart_, arcEnd_) - arcStart_) / (arcEnd_ - arcStart_);
    } else {
        value = theta / twoPi;
        // A previous value of -1 asks for the raw fraction of a turn, from which onMouseDown()
        // derives angleOffset_.
        if (previous == -1.0f)
            return value;
        // Makes the drag relative to where the knob was grabbed. Pressed at 0.5 of a turn with the
        // value at 0.2, the offset is 0.3; at 0.1 of a turn the result is -0.2, which wraps to
        // 0.8.
        value -= angleOffset_;
        if (value < 0.0f)
            value += 1.0f;
        else if (value > 1.0f)
            value -= 1.0f;
    }
    // A move from 0.95 to 0.1 is refused and keeps 0.95, while 0.95 to 0.5 passes. Looks with
    // wraps set skip the test, so they can run on past either end.
    if (previous != -1.0f && !(look_ != nullptr && look_->wraps)) {
        // The knob cannot leap across the gap between its ends.
        if ((previous > 0.9f && value < 0.3f) || (previous < 0.1f && value > 0.7f))
            return previous;
    }
    return value;
}

// Stops the glide where it is and closes its edit. Without this the edit on mainId_ would still be
// open when the next beginEdit() is called.
void AKnob::beforeGesture()
{
    if (!springGesture_)
        return;
    springGesture_ = false;
    springActive_ = false;
    if (owner_ != nullptr)
        owner_->endEdit(mainId_);
}

bool AKnob::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_)
        return false;
    moved_ = false;
    hoverStart_ = 0;
    // Shift picks the second parameter for learning, provided there is one and the main parameter
    // is assignable; otherwise the main id is learnt.
    if (learnClick(assignableParam_ && (buttons & kShift) && secondId_ >= 0 ? secondId_ : mainId_))
        return true;
    if (owner_ == nullptr || look_ == nullptr)
        return true;
    beforeGesture();
    const int64_t now = currentTimeMs();
    bool reset = false;
    // The reset is a complete edit of its own, closed before the press opens another below.
    // Setting moved_ also keeps the release from stepping the value, so a look with a double-click
    // time does not step on a click.
    if (look_->doubleClickTime > 0) {
        if (now - lastClick_ < look_->doubleClickTime) {
            owner_->beginEdit(paramId_);
            setValue(look_->defaultValue);
            owner_->endEdit(paramId_);
            reset = true;
        }
        lastClick_ = now;
        moved_ = true;
    }
    mode_ = owner_->getKnobMode();
    // Alt turns Vertical into Arc and either round mode into Vertical. The circularAllowed_ test
    // comes afterwards so that Alt cannot bring a round mode to a knob that forbids it.
    if (buttons & kAlt)
        mode_ = mode_ == Vertical ? Arc : Vertical;
    if (!circularAllowed_)
        mode_ = Vertical;
    pixelsPerRange_ = kPixelsNormal;
    // Shift or the right button selects the second parameter if there is one, and otherwise fine
    // dragging, with 2000 pixels for the full range instead of 128. paramId_ has to be settled
    // before getValue() and beginEdit() below, which both work on it.
    if (secondId_ >= 0 && (buttons & (kShift | kRButton))) {
        paramId_ = secondId_;
    } else {
        paramId_ = mainId_;
        if (buttons & (kShift | kRButton))
            pixelsPerRange_ = kPixelsFine;
    }
    startValue_ = getValue();
    owner_->beginEdit(paramId_);
    springActive_ = false;
    dragging_ = true;
    startY_ = y;
    if (mode_ == Arc) {
        // Not after a reset: the jump to the pointer would undo it.
        if (!reset)
            setValue(angleToValue(x, y, getValue()));
    } else if (mode_ == Endless) {
        // An endless press leaves the value alone and keeps only its distance from the pointer's
        // angle.
        angleOffset_ = angleToValue(x, y, -1.0f) - getValue();
    }
    if (owner_->valuePopupsEnabled())
        showValuePopup();
    return true;
}

bool AKnob::onMouseDragged(int32_t x, int32_t y, CButtonState)
{
    if (!enabled_)
        return false;
    if (!dragging_)
        return true;
    alternate_ = false;
    float value;
    // Measured from the press and not from the last event, so rounding does not pile up. Upwards
    // raises the value: from 0.5, a move of 32 pixels up gives 0.75 at 128 pixels per range and
    // 0.516 at 2000.
    if (mode_ == Vertical)
        value = clamp01(startValue_ - float(y - startY_) / float(pixelsPerRange_));
    else
        value = angleToValue(x, y, getValue());
    setValue(value);
    moved_ = true;
    return true;
}

bool AKnob::onMouseUp(int32_t, int32_t)
{
    hideValuePopup();
    // Only a press that began a gesture ends one (not a learn click, nor a refused press).
    if (!dragging_ || owner_ == nullptr)
        return true;
    if (!moved_ && look_ != nullptr && look_->stepOnClick && look_->frames > 0) {
        // Goes up by one frame and returns to 0 at the top: with 4 frames, 0.75 + 0.25 reaches 1.0
        // and becomes 0.
        float value = getValue() + 1.0f / float(look_->frames);
        if (value >= 1.0f)
            value = 0.0f;
        setValue(value);
    }
    // paramId_ must still name the parameter given to beginEdit(), so it goes back to mainId_ only
    // after this call.
    owner_->endEdit(paramId_);
    dragging_ = false;
    paramId_ = mainId_;
    if (springBack_) {
        // The glide back is a gesture of its own, ended when it arrives.
        springActive_ = true;
        springGesture_ = true;
        springStart_ = currentTimeMs();
        // Read after paramId_ is restored, so the glide starts from the main parameter even if the
        // second one was dragged.
        springFrom_ = getValue();
        owner_->beginEdit(mainId_);
    }
    return true;
}

void AKnob::idle()
{
    if (springActive_) {
        const int64_t t = currentTimeMs() - springStart_;
        if (t <= kSpringTimeMs) {
            // Linear in time: from 1.0 towards 0.5, 100 of the 200 ms gives 0.75. Since the clock
            // sets the position, irregular idle calls make the glide coarser but not slower. The
            // max() covers a clock that has stepped back.
            const float f = float(std::max<int64_t>(t, 0)) / float(kSpringTimeMs);
            setValue(springFrom_ + (restValue_ - springFrom_) * f);
        } else {
            springActive_ = false;
            // The last step inside the time limit can fall short, so the rest value is written
            // exactly, and before endEdit() so that it belongs to the same gesture.
            setValue(restValue_);
            if (springGesture_) {
                springGesture_ = false;
                owner_->endEdit(mainId_);
            }
        }
    }
    idleHover();
}

bool AKnob::onWheel(int32_t, int32_t, float distance)
{
    // During a drag an edit is already open, so a wheel step is swallowed instead of nesting a
    // second one.
    if (owner_ == nullptr || dragging_ || !std::isfinite(distance))
        return true;
    beforeGesture();
    owner_->beginEdit(paramId_);
    setValue(clamp01(getValue() + distance * 0.0625f));
    owner_->endEdit(paramId_);
    return true;
}

void AKnob::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    const int32_t f = look_->reversed ? look_->frames - 1 - frame_ : frame_;
    const CRect r = boxAt(x, y, look_->width, look_->height);
    const CPoint source(0, f * look_->height);
    APanel* parent = getParentPanel();
    if (parent != nullptr)
        parent->drawBackground(c, r, CPoint(x_, y_), 255);
    // The second image goes down first and is then covered by the panel background at 128 instead
    // of 255, which leaves it faded beneath the strip. In the alternate state the strip goes under
    // that cover too and is not drawn again on top.
    if (look_->second != nullptr && parent != nullptr) {
        look_->second->drawTransparent(c, r, source);
        if (alternate_ && look_->strip != nullptr)
            look_->strip->drawTransparent(c, r, source);
        parent->drawBackground(c, r, CPoint(x_, y_), 128);
    }
    if (!alternate_ && look_->strip != nullptr) {
        if (look_->keyed)
            look_->strip->drawTransparent(c, r, source);
        else
            look_->strip->draw(c, r, source);
    }
    drawHighlight(c, x, y);
}

// ---------------------------------------------------------------------------------------------
// ASlider

ASlider::ASlider(SliderLook* look, InstrumentInterface* owner, int32_t paramId, bool assignable)
    : AValueControl(owner, paramId, -1, assignable), look_(look)
{
    // With detents the range spans the look's height. Both speeds are then equal, so Shift and the
    // right button make no difference.
    const bool detents = look != nullptr && look->positions > 0;
    pixelsNormal_ = detents ? float(look->height) : 128.0f;
    pixelsFine_ = detents ? float(look->height) : 2000.0f;
    if (look != nullptr)
        setBounds(0, 0, look->width, look->height);
    handleOffset_ = valueToPixel(owner != nullptr ? owner->getParameter(paramId) : 0.0f);
}

ASlider::~ASlider()
{
    if (owner_ != nullptr && dragging_)
        owner_->endEdit(paramId_);
}

// Offset 0 is value 1, so the offset grows as the value falls. Without detents, 0.25 on a travel
// of 100 gives 75. With 5 positions, 0.5 gives stop 2 and offset 50, and 1.0 is clamped from 5 to
// stop 4. A single position returns early because n - 1 would divide by zero.
int32_t ASlider::valueToPixel(float value) const
{
    if (look_ == nullptr)
        return 0;
    const float v = std::isfinite(value) ? value : 0.0f;
    const int32_t n = look_->positions;
    if (n <= 0)
        return int32_t((1.0f - v) * float(look_->travel));
    if (n == 1)
        return 0; // one stop
    const int32_t i = std::clamp(int32_t(float(n) * v), 0, n - 1);
    return int32_t((1.0f - float(i) / float(n - 1)) * float(look_->travel));
}

void ASlider::setValue(float value)
{
    // Skips the write when nothing changes, as when a drag is held against an end; the popup and
    // handle are still brought up to date.
    if (owner_ != nullptr && owner_->getParameter(paramId_) != value)
        owner_->setParameterAutomated(paramId_, value);
    popup_->invalidate();
    const int32_t offset = valueToPixel(value);
    if (offset != handleOffset_) {
        handleOffset_ = offset;
        invalidate();
    }
}

void ASlider::refresh()
{
    float value = 0.0f;
    readAlternate(paramId_, value);
    parameterChanged(paramId_, value);
}

void ASlider::parameterChanged(int32_t, float value)
{
    popup_->invalidate();
    const int32_t offset = valueToPixel(value);
    if (offset != handleOffset_) {
        handleOffset_ = offset;
        invalidate();
    }
}

void ASlider::showValuePopup()
{
    // A parameter without a long name gets no popup, on a press or after a hover, since both go
    // through this override.
    if (owner_ == nullptr || owner_->getParameterLongName(paramId_).empty())
        return;
    AValueControl::showValuePopup();
}

bool ASlider::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_)
        return false;
    moved_ = false;
    hoverStart_ = 0;
    if (learnClick(paramId_))
        return true;
    if (owner_ == nullptr || look_ == nullptr)
        return true;
    owner_->beginEdit(paramId_);
    pixelsPerRange_ = (buttons & (kRButton | kShift)) ? pixelsFine_ : pixelsNormal_;
    dragging_ = true;
    startPos_ = look_->horizontal ? x : y;
    startValue_ = owner_->getParameter(paramId_);
    if (owner_->valuePopupsEnabled())
        showValuePopup();
    return true;
}

bool ASlider::onMouseDragged(int32_t x, int32_t y, CButtonState)
{
    if (!enabled_)
        return false;
    if (!dragging_)
        return true;
    alternate_ = false;
    // Positive delta means towards lower values on both axes: left when horizontal, down when
    // vertical.
    const int32_t delta = look_->horizontal ? startPos_ - x : y - startPos_;
    setValue(clamp01(startValue_ - float(delta) / float(pixelsPerRange_)));
    moved_ = true;
    return true;
}

bool ASlider::onMouseUp(int32_t x, int32_t y)
{
    if (!dragging_ || owner_ == nullptr) {
        hideValuePopup();
        return true;
    }
    const int32_t n = look_->positions;
    if (!moved_ && look_->stepOnClick && n > 0) {
        // Towards the click: below a vertical handle, or left of a horizontal one, goes down.
        bool down;
        if (look_->horizontal)
            down = x < look_->travel - handleOffset_;
        else
            down = handleOffset_ < y;
        // With one or two positions the step is upwards wherever the click lands. For two, the
        // wrap makes a toggle: 0 goes to 0.5, then 1.0 becomes 0.
        const float direction = n > 2 && down ? -1.0f : 1.0f;
        float value = owner_->getParameter(paramId_) + direction / float(n);
        if (value >= 1.0f)
            value = 0.0f;
        else if (value < 0.0f)
            value = 1.0f;
        setValue(value);
    }
    owner_->endEdit(paramId_);
    hideValuePopup();
    dragging_ = false;
    return true;
}

bool ASlider::onWheel(int32_t, int32_t, float distance)
{
    if (owner_ == nullptr || look_ == nullptr || dragging_ || !std::isfinite(distance))
        return true;
    owner_->beginEdit(paramId_);
    // One wheel unit moves one detent, or a sixteenth of the range without detents.
    const float step = look_->positions > 0 ? distance / float(look_->positions) : distance * 0.0625f;
    setValue(clamp01(owner_->getParameter(paramId_) + step));
    owner_->endEdit(paramId_);
    return true;
}

void ASlider::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    const CRect r = boxAt(x, y, look_->width, look_->height);
    APanel* parent = getParentPanel();
    if (look_->background != nullptr)
        look_->background->draw(c, r, CPoint(look_->backgroundSourceX, 0));
    else if (parent != nullptr)
        parent->drawBackground(c, r, CPoint(x_, y_), 255);
    CRect handle;
    CPoint under;
    if (look_->horizontal) {
        // The offset counts from the value-1 end, which lies on the right. With a travel of 100
        // and an offset of 75, the handle starts 25 pixels from the left.
        const int32_t left = x + look_->travel - handleOffset_;
        handle = boxAt(left, y, look_->handleRight, look_->handleBottom);
        under = CPoint(x_ + look_->travel - handleOffset_, y_);
    } else {
        handle = CRect(x + look_->handleLeft, y + handleOffset_ + look_->handleTop, x + look_->handleRight,
                       y + handleOffset_ + look_->handleBottom);
        under = CPoint(x_, y_ + handleOffset_);
    }
    if (look_->glow != nullptr && parent != nullptr) {
        parent->drawBackground(c, handle, under, 255);
        look_->glow->drawTransparent(c, handle, CPoint(0, 0));
        if (alternate_ && look_->handle != nullptr)
            look_->handle->drawTransparent(c, handle, CPoint(0, 0));
        parent->drawBackground(c, handle, under, 128);
    }
    if (!alternate_ && look_->handle != nullptr)
        look_->handle->drawTransparent(c, handle, CPoint(0, 0));
    drawHighlight(c, x, y);
}

// ---------------------------------------------------------------------------------------------
// ADisplay

ADisplay::ADisplay(ADisplayStyle* style, const std::string& text, bool assignable)
    : AAssignableComponent(assignable), style_(style), text_(text.substr(0, kMaxText))
{
    if (style != nullptr)
        setBounds(0, 0, style->width, style->height);
}

void ADisplay::setStyle(ADisplayStyle* style)
{
    // The bounds are not changed, and draw() keeps using width_ and height_ whatever size the new
    // style has.
    style_ = style;
    invalidate();
}

void ADisplay::setText(const std::string& text)
{
    // Longer text is cut to 255 bytes; shorter or empty text passes whole.
    text_ = text.substr(0, kMaxText);
    invalidate();
}

void ADisplay::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || style_ == nullptr)
        return;
    const CRect r = boxAt(x, y, width_, height_);
    if (style_->background != nullptr) {
        style_->background->draw(c, r);
    } else if (APanel* parent = getParentPanel()) {
        parent->drawBackground(c, r, CPoint(x_, y_), 255);
    }
    c->setFontColor(style_->fontColour);
    const CFontDesc font("Arial", style_->fontSize, style_->fontStyle);
    c->setFont(&font);
    const CHoriTxtAlign align = style_->alignment == ADisplayStyle::Left    ? kLeftText
                                : style_->alignment == ADisplayStyle::Right ? kRightText
                                                                            : kCenterText;
    c->drawString(text_, r, false, align);
}

} // namespace morvox
