/*
 * Implements the jacks of a cable patch and the panel that paints the cables over them. Jacks turn
 * presses into menus or cable drags and pass these to the connection manager in root coordinates;
 * an input's connection lives in a parameter that is negative when nothing is plugged in. A
 * modulation input adds an outer ring that drags a second parameter, the amount. ACablePanel keeps
 * itself and its children in an offscreen bitmap, advances the ropes in idle(), and draws them
 * over a copy of that bitmap, so the bitmap itself stays free of ropes.
 */
#include "ACable.h"

#include "AFrame.h"
#include "AKnob.h"
#include "CableConnectionManager.h"
#include "CableRopes.h"
#include "Clock.h"
#include "InstrumentInterface.h"
#include "Looks.h"

#include <algorithm>

namespace morvox {
namespace {

constexpr CColor kHighlightRing{224, 192, 0, 255};

void drawLookFrame(const JackLook& look, CDrawContext* c, const CRect& r, int32_t offsetY)
{
    if (look.picture == nullptr)
        return;
    if (look.keyedDraw)
        look.picture->drawTransparent(c, r, CPoint(0, offsetY));
    else
        look.picture->draw(c, r, CPoint(0, offsetY));
}

} // namespace

// ---- ACable

ACable::ACable(JackLook* look, InstrumentInterface* owner, int32_t id, const std::string& name, int32_t families, bool assignable)
    : AAssignableComponent(assignable), owner_(owner), manager_(owner != nullptr ? owner->getConnectionManager() : nullptr),
      look_(look), id_(id), name_(name), families_(families)
{
    if (look != nullptr) {
        width_ = look->width;
        height_ = look->height;
    }
}

ACable::~ACable()
{
    // The manager was fetched once, in the constructor, so it must still exist when the jack is
    // destroyed.
    if (manager_ != nullptr)
        manager_->unregister(this);
}

void ACable::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    invalidate();
}

CPoint ACable::centre() { return CPoint(getAbsoluteX(false) + width_ / 2, getAbsoluteY(false) + height_ / 2); }

void ACable::drawBackgroundUnder(CDrawContext* c, int32_t x, int32_t y)
{
    if (APanel* parent = getParentPanel())
        parent->drawBackground(c, boxAt(x, y, width_, height_), CPoint(x_, y_), 255);
}

void ACable::drawHighlightRing(CDrawContext* c, int32_t x, int32_t y, int32_t inset)
{
    if (!highlighted_)
        return;
    c->setFrameColor(kHighlightRing);
    c->setLineWidth(1);
    c->drawEllipse(CRect(x, y, x + width_ - inset, y + height_ - inset));
}

// ---- ACableInput

ACableInput::ACableInput(JackLook* look, InstrumentInterface* owner, int32_t paramId, const std::string& name, int32_t families)
    : ACable(look, owner, paramId, name, families, true)
{
    setKind(CableInput);
    bindTo(owner, paramId);
}

bool ACableInput::hasDefaultConnection() const { return look_ != nullptr && look_->second != nullptr; }

// Zero is a valid connection; only negative values mean none. disconnect() writes -1, and the
// bypass value -2 tested in parameterChanged() also reads as unconnected.
bool ACableInput::isConnected() { return owner_ != nullptr && owner_->getParameter(id_) >= 0.0f; }

void ACableInput::disconnect()
{
    if (owner_ != nullptr)
        owner_->setParameterAutomated(id_, -1.0f);
}

void ACableInput::parameterChanged(int32_t, float value)
{
    bypassed_ = value == -2.0f;
    invalidate();
}

bool ACableInput::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_ || manager_ == nullptr)
        return false;
    // A jack whose families_ is anything but 1 opens the menu even on a plain click; only the
    // value 1 allows a direct drag.
    if (isMenuClick(buttons) || families_ != 1)
        manager_->showInputMenu(this);
    else {
        const CPoint p = toRoot(x, y);
        manager_->beginDragFromInput(this, p.x, p.y);
    }
    return true;
}

bool ACableInput::onMouseDragged(int32_t x, int32_t y, CButtonState)
{
    if (!enabled_ || manager_ == nullptr)
        return false;
    const CPoint p = toRoot(x, y);
    manager_->dragTo(p.x, p.y);
    return true;
}

bool ACableInput::onMouseUp(int32_t x, int32_t y)
{
    // There is no enabled_ test, so a jack disabled in the middle of a drag still ends it. The
    // release after a menu click also comes through here, so endDrag() can be called without a
    // drag having begun.
    if (manager_ != nullptr) {
        const CPoint p = toRoot(x, y);
        manager_->endDrag(p.x, p.y);
    }
    return true;
}

void ACableInput::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    drawBackgroundUnder(c, x, y);
    const CRect r = boxAt(x, y, width_, height_);
    // The connected picture is the second frame of the strip: with a height of 20 the offset is 20
    // when connected and 0 otherwise. Looks without connectedFrame stay on the first frame.
    drawLookFrame(*look_, c, r, look_->connectedFrame && isConnected() ? look_->height : 0);
    if (bypassed_ && look_->second != nullptr) {
        if (look_->keyedDraw)
            look_->second->drawTransparent(c, r);
        else
            look_->second->draw(c, r);
    }
    drawHighlightRing(c, x, y, 1);
}

// ---- ACableOutput

ACableOutput::ACableOutput(JackLook* look, InstrumentInterface* owner, int32_t outputIndex, const std::string& name, int32_t families)
    : ACable(look, owner, outputIndex, name, families, true)
{
    setKind(CableOutput);
}

bool ACableOutput::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_ || manager_ == nullptr)
        return false;
    if (isMenuClick(buttons) || families_ != 1)
        manager_->showOutputMenu(this);
    else {
        const CPoint p = toRoot(x, y);
        manager_->beginDragFromOutput(this, p.x, p.y);
    }
    return true;
}

bool ACableOutput::onMouseDragged(int32_t x, int32_t y, CButtonState)
{
    if (manager_ != nullptr) {
        const CPoint p = toRoot(x, y);
        manager_->dragTo(p.x, p.y);
    }
    return true;
}

bool ACableOutput::onMouseUp(int32_t x, int32_t y)
{
    if (manager_ != nullptr) {
        const CPoint p = toRoot(x, y);
        manager_->endDrag(p.x, p.y);
    }
    return true;
}

void ACableOutput::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    drawBackgroundUnder(c, x, y);
    drawLookFrame(*look_, c, boxAt(x, y, width_, height_), 0);
    drawHighlightRing(c, x, y, 1);
}

// ---- AModulationInput

AModulationInput::AModulationInput(JackLook* look, InstrumentInterface* owner, int32_t paramId, int32_t amountId,
                                   const std::string& name, int32_t families)
    : ACableInput(look, owner, paramId, name, families), amountId_(amountId)
{
    // The base constructor has already bound paramId; parameterChanged() tells the two parameters
    // apart by id.
    bindTo(owner, amountId);
}

AModulationInput::~AModulationInput() { closePopup(); }

void AModulationInput::closePopup()
{
    // The parent was handed a raw pointer, so it has to close the window before the popup is
    // freed. The destructor relies on this too.
    if (popup_ == nullptr)
        return;
    if (APanel* parent = getParentPanel())
        parent->closeWindow(popup_.get());
    popup_.reset();
}

int32_t AModulationInput::frameIndex()
{
    const int32_t frames = look_ != nullptr ? look_->frames : 0;
    if (frames < 1)
        return 0;
    // Strips shorter than 32 frames show their last frame when unconnected.
    if (!isConnected())
        return std::min(kUnconnectedFrame, frames - 1);
    // isConnected() is true only with an owner, so owner_ can be used without a test. The amount
    // is spread over the strip and truncated: with 33 frames, 0.5 gives 32 * 0.5 = frame 16. The
    // clamp keeps amounts outside 0 to 1 on the strip.
    const double amount = owner_->getParameter(amountId_);
    return std::clamp(int32_t(double(frames - 1) * amount), 0, frames - 1);
}

bool AModulationInput::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_ || owner_ == nullptr)
        return false;
    // While learning, a press assigns the amount, not the connection, and returns without choosing
    // a mouse mode, so it starts neither kind of drag.
    if (assignable_ && owner_->isLearning()) {
        owner_->openMidiLearnWindowNear(this, amountId_);
        owner_->startLearn(amountId_);
        return true;
    }
    // The centre is the square from 6 to 13 in both directions, in fixed pixels whatever the
    // look's size. Presses there, and presses on the ring of an unconnected jack, go on to the
    // cable handling in ACableInput.
    const bool onRing = x < 6 || x > 13 || y < 6 || y > 13;
    if (onRing && isConnected()) {
        pressX_ = x;
        pressY_ = y;
        startAmount_ = owner_->getParameter(amountId_);
        // Mode 2 drags the amount, mode 1 drags a cable, and 0 means no drag. onMouseDragged() and
        // onMouseUp() choose their path by it.
        mouseMode_ = 2;
        dragScale_ = isMenuClick(buttons) ? kFineScale : kCoarseScale;
        closePopup();
        popup_ = std::make_unique<AControlPopup>(owner_, amountId_, -1, nullptr, nullptr);
        const int32_t px = getAbsoluteX(false) > 500 ? x_ - popup_->getWidth() : x_ + width_;
        const int32_t py = getAbsoluteY(false) > 400 ? y_ - popup_->getHeight() : y_ + height_;
        popup_->setPosition(px, py);
        if (APanel* parent = getParentPanel())
            parent->openWindow(popup_.get());
        return true;
    }
    mouseMode_ = 1;
    return ACableInput::onMouseDown(x, y, buttons);
}

bool AModulationInput::onMouseDragged(int32_t x, int32_t y, CButtonState buttons)
{
    if (!enabled_)
        return false;
    if (mouseMode_ == 1)
        return ACableInput::onMouseDragged(x, y, buttons);
    if (mouseMode_ == 2) {
        // The amount is worked out from the press point and the starting value, not from the
        // previous move, so rounding does not add up. Moving up raises it, and dragScale_ pixels
        // cover the full range: from 0.5, a quarter of dragScale_ upwards gives 0.75.
        const double amount = std::clamp(startAmount_ - double(y - pressY_) / dragScale_, 0.0, 1.0);
        owner_->setParameterAutomated(amountId_, float(amount));
        if (popup_ != nullptr)
            popup_->invalidate();
        invalidate();
    }
    return true;
}

bool AModulationInput::onMouseUp(int32_t x, int32_t y)
{
    if (mouseMode_ == 1)
        ACableInput::onMouseUp(x, y);
    else
        closePopup();
    mouseMode_ = 0;
    return true;
}

void AModulationInput::parameterChanged(int32_t id, float value)
{
    // An amount change must not reach the base class, which would take the value for a connection
    // and overwrite bypassed_.
    if (id == amountId_)
        invalidate();
    else
        ACableInput::parameterChanged(id, value);
}

void AModulationInput::setHighlight(float state)
{
    // Any negative state means none (a plain truncation would make -0.5 red).
    const int32_t next = state < 0 ? -1 : int32_t(state);
    if (next == learnHighlight_)
        return;
    learnHighlight_ = next;
    if (next < 0 && getParent() != nullptr)
        getParent()->invalidateChild(this);
    invalidate();
}

void AModulationInput::draw(CDrawContext* c, int32_t x, int32_t y)
{
    if (!visible_ || look_ == nullptr)
        return;
    drawBackgroundUnder(c, x, y);
    drawLookFrame(*look_, c, boxAt(x, y, width_, height_), frameIndex() * look_->height);
    drawHighlightRing(c, x, y, 0);
    CColor colour;
    if (highlightColour(float(learnHighlight_), colour)) {
        c->setFrameColor(colour);
        c->setLineWidth(1);
        c->drawRect(CRect(x, y, x + look_->width - 1, y + look_->height - 1));
    }
}

// ---- ACablePanel

ACablePanel::ACablePanel(InstrumentInterface* owner, GuiInterface* gui, CableConnectionManager* manager)
    : APanel(owner, gui), manager_(manager), ropes_(std::make_unique<CableSetView>())
{
}

ACablePanel::~ACablePanel() = default;

CableConnectionManager* ACablePanel::managerNow()
{
    // The owner's current manager wins over the one given to the constructor, and is asked for
    // afresh on each call.
    if (owner_ != nullptr && owner_->getConnectionManager() != nullptr)
        return owner_->getConnectionManager();
    return manager_;
}

void ACablePanel::makeOffscreen()
{
    // The bitmap is replaced when the panel's size no longer matches it, and a new one holds no
    // picture until the panel is drawn into it. The minimum of 1 avoids asking for an empty
    // bitmap.
    if (offscreen_ == nullptr || offscreen_->getWidth() != width_ || offscreen_->getHeight() != height_)
        offscreen_ = std::make_unique<COffscreenContext>(nullptr, std::max(1, width_), std::max(1, height_), kBlackCColor);
}

void ACablePanel::idle()
{
    const int64_t now = currentTimeMs();
    // The manager updates the set of cables before the ropes are stepped, both with the same time,
    // so a cable added now takes part in this step.
    if (CableConnectionManager* m = managerNow())
        m->updateCables(now, ropes_.get());
    ropes_->step(now);
    APanel::idle();
}

// Moving ropes count as out of date even when no child has changed.
bool ACablePanel::isUpToDate() const { return !ropes_->isAnimating() && APanel::isUpToDate(); }

void ACablePanel::onMouseLocation(int32_t x, int32_t y, AFrame*)
{
    if (x == lastLocationX_ && y == lastLocationY_)
        return;
    // -1 marks that no location is known yet, so the first one only sets the reference and shakes
    // nothing.
    if (lastLocationX_ != -1) {
        const int32_t dx = std::min((lastLocationX_ - x) / 4, 4);
        const int32_t dy = std::min((lastLocationY_ - y) / 4, 4);
        ropes_->shake(dx, dy);
    }
    lastLocationX_ = x;
    lastLocationY_ = y;
}

bool ACablePanel::onMouseMoved(int32_t x, int32_t y, CButtonState buttons)
{
    ropes_->setMousePosition(x, y);
    return APanel::onMouseMoved(x, y, buttons);
}

bool ACablePanel::onMouseDragged(int32_t x, int32_t y, CButtonState buttons)
{
    ropes_->setMousePosition(x, y);
    return APanel::onMouseDragged(x, y, buttons);
}

bool ACablePanel::onMouseDown(int32_t x, int32_t y, CButtonState buttons)
{
    // Ropes are tested before the children, so a cable hanging over a jack takes the click. A
    // click that hits no rope drops the selection and goes on to the panel.
    if (CableRope* rope = ropes_->cableAt(x + x_, y + y_)) {
        ropes_->selectCable(rope);
        return true;
    }
    ropes_->selectCable(nullptr);
    return APanel::onMouseDown(x, y, buttons);
}

bool ACablePanel::onKeyDown(const VstKeyCode& key)
{
    // Both keys are consumed even when no cable is selected, so they do not reach APanel.
    if (key.virt == VKEY_BACK || key.virt == VKEY_DELETE) {
        ropes_->disconnectSelected();
        return true;
    }
    return APanel::onKeyDown(key);
}

void ACablePanel::draw(CDrawContext* c, int32_t x, int32_t y)
{
    makeOffscreen();
    APanel::draw(offscreen_.get(), 0, 0);
    offscreen_->copyFrom(c, boxAt(x, y, width_, height_));
    const CRect saved = c->clipRect();
    // The ropes are limited to the panel and to the clip already set by the caller, which is put
    // back afterwards.
    c->setClipRect(boxAt(x, y, width_, height_).intersected(saved));
    ropes_->drawCables(c, kLightX, kLightY, kDepthFactor, boxAt(x, y, width_, height_));
    c->setClipRect(saved);
}

void ACablePanel::drawRect(CDrawContext* c, int32_t x, int32_t y, const CRect& clip)
{
    makeOffscreen();
    CRect local = clip;
    // The clip arrives in the target's coordinates, while the bitmap starts at 0, 0: with x at
    // 100, a left edge of 130 becomes 30. The same local corner is then the source point of the
    // copy.
    local.offset(-x, -y);
    APanel::drawRect(offscreen_.get(), 0, 0, local);
    offscreen_->copyFrom(c, clip, CPoint(local.left, local.top));
    const CRect saved = c->clipRect();
    c->setClipRect(boxAt(x, y, width_, height_).intersected(saved));
    ropes_->drawCables(c, kLightX, kLightY, kDepthFactor, clip);
    c->setClipRect(saved);
}

void ACablePanel::update(CDrawContext* c, int32_t x, int32_t y, CRect& dirty)
{
    const int64_t now = currentTimeMs();
    const bool animating = ropes_->isAnimating();
    // Measures the drawing speed while ropes move. One update starts the clock and the tenth
    // animated update after it decides: smooth shading stays on if those took at most 1000 ms, so
    // 800 turns it on and 1200 off. The count then returns to -1 to start again, and an update
    // without animation drops the measurement.
    if (frameCount_ == -1) {
        frameCount_ = 0;
        measureStart_ = now;
    } else if (animating) {
        if (++frameCount_ == 10) {
            ropes_->physics().smoothShading = now - measureStart_ <= 1000;
            frameCount_ = -1;
        }
    } else {
        frameCount_ = -1;
    }
    makeOffscreen();

    if (!upToDate_) {
        setUpToDate(true);
        pendingArea_ = CRect::none();
        draw(c, x, y);
        dirty = boxAt(x, y, width_, height_);
        return;
    }
    CRect area = CRect::none();
    // Tells whether area holds a real rectangle yet; until it does, a new rectangle replaces it
    // and is not joined to it.
    bool any = false;
    if (!pendingArea_.isEmpty()) {
        area = pendingArea_;
        any = true;
        pendingArea_ = CRect::none();
        APanel::drawRect(offscreen_.get(), 0, 0, area);
    }
    CRect children = CRect::none();
    // Children repaint into the bitmap, not onto the target, because the ropes must be laid over
    // them again below.
    APanel::update(offscreen_.get(), 0, 0, children);
    if (!children.isEmpty()) {
        area = any ? rectUnion(area, children) : children;
        any = true;
    }
    if (!any && !animating) {
        dirty = CRect::none();
        return;
    }
    // Up to here area is in panel coordinates. It moves to the target's before the ropes'
    // rectangle, shifted by the same x and y, is joined to it: with x at 100, a left edge of 10
    // becomes 110.
    if (any)
        area.offset(x, y);
    const CRect panel = boxAt(x, y, width_, height_);
    if (animating) {
        CRect ropesDirty = ropes_->getDirtyRect();
        if (ropesDirty != CRect::none()) {
            ropesDirty.offset(x, y);
            area = any ? rectUnion(area, ropesDirty) : ropesDirty;
            any = true;
        }
    }
    if (!any) {
        dirty = CRect::none();
        return;
    }
    area = area.intersected(panel);
    const CRect saved = c->clipRect();
    c->setClipRect(panel.intersected(saved));
    // The copy wipes the old ropes inside area, so they have to be drawn again after it.
    // Subtracting x and y leads back to the matching point in the bitmap.
    offscreen_->copyFrom(c, area, CPoint(area.left - x, area.top - y));
    ropes_->drawCables(c, kLightX, kLightY, kDepthFactor, area);
    c->setClipRect(saved);
    // The frame paints the open window over all of this.
    dirty = area;
}

CableRope* ACablePanel::cableAt(int32_t x, int32_t y) { return ropes_->cableAt(x, y); }
void ACablePanel::selectCable(CableRope* rope) { ropes_->selectCable(rope); }
double ACablePanel::getSpringStiffness() const { return ropes_->physics().spring; }
void ACablePanel::setSpringStiffness(double spring) { ropes_->physics().spring = spring; }
CableFilter& ACablePanel::getCableFilter() { return ropes_->filter(); }
void ACablePanel::setCableStart(int32_t index, int32_t x, int32_t y) { ropes_->setCableStart(index, x, y); }
void ACablePanel::releaseOffscreen() { offscreen_.reset(); }

void ACablePanel::setShowAll(bool on)
{
    ropes_->filter().showAll = on;
    // Each filter setter here raises changed along with its value; edits made through
    // getCableFilter() do not get that mark by themselves.
    ropes_->filter().changed = true;
}

void ACablePanel::setSolo(bool on)
{
    ropes_->filter().soloOn = on;
    ropes_->filter().changed = true;
}

void ACablePanel::setShowKind(bool show, int32_t kind)
{
    if (kind < 1 || kind > 5)
        return;
    CableFilter& f = ropes_->filter();
    // Kinds 1 to 5 use bits 0 to 4, so kind 3 gives 1 << 2 = 4. A set bit hides the kind, and
    // showing it clears the bit.
    const int32_t bit = 1 << (kind - 1);
    f.hiddenKinds = show ? (f.hiddenKinds & ~bit) : (f.hiddenKinds | bit);
    f.changed = true;
}

} // namespace morvox
