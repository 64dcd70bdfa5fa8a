/*
 * Shows a parameter or a lamp state as one frame of a vertical strip, and turns clicks into
 * parameter writes. ASwitch divides the range 0 to 1 into equal positions and repaints when a
 * parameter change is reported; AKickButton builds on it but writes 1 on press and 0 on release.
 * ALamp takes its state from the owner in idle() or from direct setState() calls, and holds a
 * short flash visible for kHoldMs.
 */
#include "ASwitch.h"

#include "Clock.h"
#include "InstrumentInterface.h"

#include <algorithm>
#include <cmath>

namespace morvox {

ASwitch::ASwitch(SwitchLook* look, InstrumentInterface* owner, int32_t paramId, bool assignable)
    : AAssignableComponent(assignable), look_(look), owner_(owner), paramId_(paramId)
{
    if (look != nullptr)
        setBounds(0, 0, look->width, look->height);
    bindTo(owner, paramId);
    assignableParam_ = owner != nullptr && owner->isParameterAssignable(paramId);
}

float ASwitch::getValue() const { return owner_ != nullptr ? owner_->getParameter(paramId_) : 0.0f; }

void ASwitch::setValue(float value)
{
    if (owner_ != nullptr)
        owner_->setParameterAutomated(paramId_, value);
    invalidate();
}

// With 4 positions, 0.5 gives 2, and 1.0 gives 4, which is clamped to 3.
int32_t ASwitch::positionOf(float value) const
{
    const int32_t n = look_ != nullptr ? look_->positions : 0;
    if (n < 1 || !std::isfinite(value))
        return 0;
    // Clamped below too: a negative value must not pick a frame above the strip.
    return std::clamp(int32_t(float(n) * value), 0, n - 1);
}

void ASwitch::setParameterId(int32_t id)
{
    // Needs the old id, so it must run before paramId_ changes.
    unbind(paramId_);
    paramId_ = id;
    bindTo(owner_, id);
    assignableParam_ = owner_ != nullptr && owner_->isParameterAssignable(id);
    refresh();
}

void ASwitch::setLook(SwitchLook* look)
{
    look_ = look;
    invalidate();
}

void ASwitch::refresh() { parameterChanged(paramId_, getValue()); }

void ASwitch::parameterChanged(int32_t, float) { invalidate(); }

bool ASwitch::learnClick()
{
    if (!assignable_ || owner_ == nullptr || !owner_->isLearning())
        return false;
    owner_->openMidiLearnWindowNear(this, paramId_);
    owner_->startLearn(paramId_);
    return true;
}

bool ASwitch::onMouseDown(int32_t, int32_t y, CButtonState)
{
    if (!enabled_)
        return false;
    if (learnClick())
        return true;
    const int32_t n = look_ != nullptr ? look_->positions : 0;
    if (n < 1)
        return true;
    if (look_->clickMode == 0) {
        // Moves to the next position, wrapping after the last, and writes the middle of its band
        // so rounding cannot tip it into a neighbour. With 3 positions, going from 0 to 1 writes
        // 1/3 + 1/6 = 0.5, which positionOf() reads back as 1.
        const int32_t next = (positionOf(getValue()) + 1) % n;
        setValue(float(next) / float(n) + 0.5f / float(n));
    } else if (look_->clickMode == 1 && look_->height > 0) {
        // The click height is the value: y 30 on a height of 60 writes 0.5.
        setValue(float(y) / float(look_->height));
    }
    return true;
}

void ASwitch::drawFrame(CDrawContext* c, int32_t x, int32_t y, int32_t frame)
{
    const CRect r = boxAt(x, y, look_->width, look_->height);
    APanel* parent = getParentPanel();
    if (parent != nullptr)
        parent->drawBackground(c, r, CPoint(x_, y_), 255);
    if (look_->second != nullptr && parent != nullptr) {
        look_->second->drawTransparent(c, r, CPoint(0, frame * look_->height));
        parent->drawBackground(c, r, CPoint(x_, y_), 128);
    }
    if (look_->strip == nullptr)
        return;
    if (look_->keyedDraw)
        look_->strip->drawTransparent(c, r, CPoint(0, frame * look_->height));
    else
        look_->strip->draw(c, r, CPoint(0, frame * look_->height));
}

void ASwitch::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr || look_->positions < 1)
        return;
    const int32_t n = look_->positions;
    int32_t i = positionOf(getValue());
    if (look_->reversed)
        i = n - 1 - i;
    // The disabled frame sits at index n, just past the normal ones, so it is chosen after the
    // reversal and is not affected by it.
    if (!enabled_ && look_->hasDisabledFrame)
        i = n;
    drawFrame(c, x, y, i);
}

AKickButton::AKickButton(SwitchLook* look, InstrumentInterface* owner, int32_t paramId) : ASwitch(look, owner, paramId, true) {}

bool AKickButton::onMouseDown(int32_t, int32_t, CButtonState)
{
    if (learnClick())
        return true;
    pressed_ = true;
    setValue(1.0f);
    invalidate();
    return true;
}

bool AKickButton::onMouseUp(int32_t, int32_t)
{
    pressed_ = false;
    setValue(0.0f);
    invalidate();
    return true;
}

void AKickButton::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (look_ == nullptr)
        return;
    // The picture follows pressed_ and not the parameter: frame 0 while held, 1 otherwise, swapped
    // for a reversed look.
    int32_t f = pressed_ ? 0 : 1;
    if (look_->reversed)
        f = 1 - f;
    drawFrame(c, x, y, f);
}

ALamp::ALamp(SwitchLook* look, InstrumentInterface* owner, int32_t lampId) : look_(look), owner_(owner), lampId_(lampId)
{
    if (look != nullptr)
        setBounds(0, 0, look->width, look->height);
}

void ALamp::setLook(SwitchLook* look)
{
    look_ = look;
    invalidate();
}

void ALamp::idle()
{
    // With an owner, the repeated setState() calls also finish a delayed release. Without one
    // nobody may call again, so the release is completed here once the hold has run out.
    if (owner_ != nullptr) {
        setState(owner_->getLightState(lampId_));
    } else if (releasePending_ && currentTimeMs() > holdUntil_) {
        lit_ = 0;
        releasePending_ = false;
        invalidate();
    }
}

void ALamp::setState(int32_t state)
{
    const int64_t now = currentTimeMs();
    // Renewed before the equality test below, so a lamp that stays lit keeps extending its hold. A
    // 0 arriving within kHoldMs of the last lit state only marks the release as pending.
    if (state != 0) {
        releasePending_ = false;
        holdUntil_ = now + kHoldMs;
    }
    if (state == lit_)
        return;
    if (state != 0) {
        lit_ = state;
        invalidate();
    } else if (now > holdUntil_) {
        lit_ = 0;
        releasePending_ = false;
        invalidate();
    } else {
        releasePending_ = true;
    }
}

void ALamp::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (look_ == nullptr || look_->strip == nullptr || look_->positions < 1)
        return;
    int32_t frame = look_->reversed ? look_->positions - lit_ - 1 : lit_;
    // A state beyond the last frame shows the last one, or the first when reversed.
    frame = std::clamp(frame, 0, look_->positions - 1);
    const CRect r = boxAt(x, y, look_->width, look_->height);
    if (look_->keyedDraw)
        look_->strip->drawTransparent(c, r, CPoint(0, frame * look_->height));
    else
        look_->strip->draw(c, r, CPoint(0, frame * look_->height));
}

} // namespace morvox
