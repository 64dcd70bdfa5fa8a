/*
 * Builds the panel's controls from the layout table and plays two flaps over them. Parameter
 * notices, clicks and patched jacks set a flap's direction and enable or disable the controls
 * beneath it; idle() later turns that direction into frames, and drawForeground() paints the
 * current frame in the current skin. Both flaps share one animation clock. The effects flap takes
 * its target from a parameter, while the tracking flap keeps its own state and checks its jacks
 * before a click may close it.
 */
#include "SynthPanel.h"

#include "ACable.h"
#include "AButton.h"
#include "ASwitch.h"
#include "EditorArtwork.h"
#include "CableConnectionManager.h"
#include "Clock.h"
#include "CurveEditors.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

#include <cmath>

namespace morvox {

namespace {
constexpr int32_t kTrackingInputs[] = {235, 236, 237, 238};
constexpr int32_t kTrackingOutputs[] = {35, 36, 37, 38};
constexpr int32_t kEffectsZone = 0;
constexpr int32_t kTrackingZone = 1;

} // namespace

// The first callback makes the curve view alone and returns null for other kinds; the second sorts
// the widgets into lists. buildRows() must come before the flap calls below, which act on those
// lists.
MorvoxSynthPanel::MorvoxSynthPanel(InstrumentInterface* owner, GuiInterface* gui) : MorvoxModulePanel(owner, gui)
{
    using layout::Kind;
    using layout::Under;
    buildRows(
        layout::kPanels[0],
        [this](const layout::Widget& w) -> AComponent* {
            if (w.kind != Kind::CurveView)
                return nullptr;
            curveView_ = add<MorvoxSmallCurveView>(owner_, w.width, w.height);
            curveView_->setBounds(w.x, w.y, w.width, w.height);
            curveView_->setRange(-1, 1, -1, 1);
            return curveView_;
        },
        [this](const layout::Widget& w, AComponent* c) {
            if (w.kind == Kind::Button) {
                auto* button = static_cast<AButton*>(c);
                button->setListener(this);
                button->setTag(w.id);
                button->setLatching(true);
            }
            // The casts are unchecked, so the layout must put only lamps under SkinLamp and only
            // switches under SkinSwitch.
            switch (w.list) {
            case Under::SkinLamp: skinLamps_.push_back(static_cast<ALamp*>(c)); break;
            case Under::SkinSwitch: skinSwitches_.push_back(static_cast<ASwitch*>(c)); break;
            case Under::Effects: effects_.push_back(c); break;
            case Under::Tracking: tracking_.push_back(c); break;
            case Under::None: break;
            }
        });

    for (const auto& [zone, rect] : {std::pair{kEffectsZone, layout::kEffectsFlapZone}, std::pair{kTrackingZone, layout::kTrackingFlapZone}}) {
        add<AHitZone>(zone, this)->setBounds(rect.left, rect.top, rect.width(), rect.height());
    }

    if (gui_ != nullptr) {
        gui_->registerReceptor(kSkinId, this);
        gui_->registerReceptor(kEffectsFlapId, this);
    }
    // The frame starts at 0, so a stored value above 0.5 opens the effects flap from its closed
    // picture.
    if (owner_ != nullptr)
        parameterChanged(kEffectsFlapId, owner_->getParameter(kEffectsFlapId));
    if (gui_ != nullptr)
        for (int32_t id = kCurveWindowId; id <= kCurveWindowId + 4; ++id)
            gui_->registerReceptor(id, this);
    // Starts with the tracking controls disabled; idle() opens the flap if a jack is already
    // patched.
    setTrackingFlapOpen(0);
}

// Mirrors the constructor's registrations: an id added there must be removed here too, or gui_
// could notify a panel that is gone.
MorvoxSynthPanel::~MorvoxSynthPanel()
{
    if (gui_ != nullptr) {
        gui_->unregisterReceptor(kSkinId, this);
        gui_->unregisterReceptor(kEffectsFlapId, this);
        for (int32_t id = kCurveWindowId; id <= kCurveWindowId + 4; ++id)
            gui_->unregisterReceptor(id, this);
    }
}

void MorvoxSynthPanel::enableAll(const std::vector<AComponent*>& controls, bool enabled)
{
    bool changed = false;
    for (AComponent* c : controls) {
        // Has to be read before setEnabled() overwrites the old state.
        changed = changed || c->isEnabled() != enabled;
        c->setEnabled(enabled);
    }
    // The jack menus list only enabled outputs and are built once: a flap's jacks coming or going
    // must reach the next menu.
    CableConnectionManager* manager = owner_ != nullptr ? owner_->getConnectionManager() : nullptr;
    if (changed && manager != nullptr)
        manager->invalidateMenus();
}

void MorvoxSynthPanel::setEffectsFlap(float value)
{
    const bool open = value > 0.5f;
    effectsDirection_ = open ? +1 : -1;
    enableAll(effects_, open);
}

// Enables the controls at once, while trackingOpen_ turns true only when the last frame is
// reached.
void MorvoxSynthPanel::openTrackingFlap()
{
    trackingDirection_ = +1;
    enableAll(tracking_, true);
}

void MorvoxSynthPanel::setTrackingFlapOpen(int32_t open)
{
    if (open >= 1) {
        openTrackingFlap();
    } else {
        // Cables are not checked here; if one is patched, idle() opens the flap again after it has
        // closed.
        trackingDirection_ = -1;
        enableAll(tracking_, false);
    }
}

// A result of 0 or more from either lookup means a cable. Without an owner or manager the jacks
// count as free.
bool MorvoxSynthPanel::trackingJacksFree()
{
    CableConnectionManager* manager = owner_ != nullptr ? owner_->getConnectionManager() : nullptr;
    if (manager == nullptr)
        return true;
    for (int32_t param : kTrackingInputs)
        if (manager->getConnection(param) >= 0)
            return false;
    for (int32_t output : kTrackingOutputs)
        if (manager->findInputConnectedTo(output) >= 0)
            return false;
    return true;
}

void MorvoxSynthPanel::openCurveEditWindow(int32_t curve)
{
    requestedCurve_ = curve;
    ++curveRequests_;
    if (curveWindow_ == nullptr)
        curveWindow_ = std::make_unique<MorvoxCurveEditWindow>(owner_, gui_, 0);
    if (curve >= 0)
        curveWindow_->selectCurve(curve);
    curveWindow_->setPosition(150, 150);
    openWindow(curveWindow_.get());
}

void MorvoxSynthPanel::parameterChanged(int32_t id, float value)
{
    if (id == kEffectsFlapId) {
        setEffectsFlap(value);
    } else if (id == kSkinId) {
        const float skin = value >= 0.0f && value <= 2.0f ? value : 0.0f;  // NaN fails both
        for (ALamp* lamp : skinLamps_)
            lamp->setLook(gui_ != nullptr ? gui_->getSwitchLook(looks::lookIndex(skin == 0.0f ? looks::SwitchLookId::RedLed : looks::SwitchLookId::AmberLed)) : nullptr);
        skin_ = int32_t(skin);
        // The Invert looks follow one another by skin, so skin 2 takes the look two places after
        // the first.
        for (ASwitch* s : skinSwitches_)
            s->setLook(gui_ != nullptr ? gui_->getSwitchLook(looks::lookIndex(looks::SwitchLookId::Invert) + skin_) : nullptr);
        invalidate();
    } else if (id >= kCurveWindowId && id <= kCurveWindowId + 4) {
        // 267 gives -1, 268 gives 0 and 271 gives 3.
        openCurveEditWindow(id - (kCurveWindowId + 1));
    }
}

// Opens nothing itself: tag 2 writes parameter 270, whose notice makes parameterChanged() open
// curve 2. Tags must stay within 0 to 3 to meet the registered ids.
void MorvoxSynthPanel::buttonPressed(AButton* button, CButtonState)
{
    if (owner_ != nullptr)
        owner_->setParameterAutomated(kCurveWindowId + 1 + button->getTag(), 1.0f);
}

void MorvoxSynthPanel::hitZoneClicked(int32_t zone)
{
    // Restarts the clock. Otherwise 5 seconds since the last step would count as 50 steps and the
    // flap would jump to its end.
    animationTime_ = -1;
    if (zone == kEffectsZone) {
        if (owner_ != nullptr)
            owner_->setParameterAutomated(kEffectsFlapId, owner_->getParameter(kEffectsFlapId) > 0.5f ? 0.0f : 1.0f);
    } else if (zone == kTrackingZone) {
        // trackingOpen_ changes only at the ends of the travel, so a click halfway does not
        // reverse the flap.
        if (!trackingOpen_) {
            openTrackingFlap();
        } else if (trackingJacksFree()) {
            trackingDirection_ = -1;
            enableAll(tracking_, false);
        }
    }
}

void MorvoxSynthPanel::idle()
{
    if (effectsDirection_ != 0 || trackingDirection_ != 0) {
        const int64_t now = currentTimeMs();
        if (animationTime_ == -1) {
            animationTime_ = now;
            return;
        }
        // The elapsed time to the nearest frame step.
        const int64_t steps = (now - animationTime_ + kFrameMs / 2) / kFrameMs;
        // Both flaps use the same steps, worked out before the first call can move animationTime_.
        // At 49 ms steps is 0 and the time keeps adding up; 50 to 149 ms give 1, and 150 ms give
        // 2.
        const auto step = [&](int32_t& frame, int32_t& direction, bool* open) {
            const int64_t next = frame + steps * direction;
            if (next == frame)
                return;
            animationTime_ = now;
            // A late idle can overshoot: frame 6 plus 3 steps is 9, held at 8. A flap told to
            // close at frame 0 also gets here, which clears its direction.
            frame = int32_t(next < 0 ? 0 : next > kLastFrame ? kLastFrame : next);
            if (frame == 0 || frame == kLastFrame) {
                direction = 0;
                if (open != nullptr)
                    *open = frame == kLastFrame;
            }
            invalidate();
        };
        step(effectsFrame_, effectsDirection_, nullptr);
        step(trackingFrame_, trackingDirection_, &trackingOpen_);
    }
    // A cable patched under a closed flap opens it. During closing trackingOpen_ is still true, so
    // this waits for frame 0.
    if (!trackingOpen_ && trackingDirection_ != +1 && !trackingJacksFree())
        openTrackingFlap();
    MorvoxModulePanel::idle();
}

void MorvoxSynthPanel::drawForeground(CDrawContext* context, const CRect& area, CPoint offset, int32_t)
{
    // Where the panel's 0, 0 falls in the context: area.left 100 and offset.x 30 give 70, so a
    // flap at x 50 is drawn at 120.
    const CPoint origin(area.left - offset.x, area.top - offset.y);
    const auto drawFlap = [&](const layout::Rect& rect, int32_t frame, BitmapId flap) {
        // The catalogue holds pictures 0 to 6 for each flap, so frames 7 and 8 draw nothing and
        // leave the controls in view.
        if (frame < 0 || frame >= layout::kFlapPictures)
            return;
        CBitmap* picture = keyedEditorBitmap(flapPicture(flap, skin_, frame));
        if (picture == nullptr || !picture->isLoaded())
            return;
        CRect box(rect.left, rect.top, rect.right, rect.bottom);
        box.offset(origin.x, origin.y);
        const CRect clip = rectIntersection(box, area);
        if (clip.isEmpty())
            return;
        context->setClipRect(clip);
        picture->drawTransparent(context, box);
    };
    drawFlap(layout::kEffectsFlap, effectsFrame_, BitmapId::EffectsFlap);
    drawFlap(layout::kTrackingFlap, trackingFrame_, BitmapId::TrackingFlap);
    // drawFlap() narrows the clip to one flap, so the whole area is restored at the end.
    context->setClipRect(area);
}

} // namespace morvox
