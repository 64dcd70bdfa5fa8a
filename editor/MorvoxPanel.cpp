#include "MorvoxPanel.h"

#include "AFrame.h"
#include "BitmapCache.h"
#include "EditorHost.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

#include <cmath>

namespace morvox {

MorvoxModulePanel::MorvoxModulePanel(InstrumentInterface* owner, GuiInterface* gui, const layout::Panel& panel)
    : APanel(owner, gui)
{
    using layout::Kind;
    for (const auto& w : panel.widgets) {
        switch (w.kind) {
        case Kind::Slider: addSlider(w.look, w.id, w.x, w.y); break;
        case Kind::Knob: addKnob(w.look, w.id, w.x, w.y); break;
        case Kind::Switch: addSwitch(w.look, w.id, w.x, w.y); break;
        case Kind::Lamp: addLamp(w.look, w.id, w.x, w.y); break;
        case Kind::Kick: addKickButton(w.look, w.id, w.x, w.y); break;
        case Kind::Button: addButton(w.look, w.x, w.y); break;
        // Jacks, the curve view, the keyboard and the hit zones come with their own widgets.
        default: break;
        }
    }
}

MorvoxModulePanel::~MorvoxModulePanel() { deleteAllChildren(); }

MorvoxPanel::MorvoxPanel(AFrame* frame, InstrumentInterface* owner, GuiInterface* gui, EditorHost& preferences)
    : APanel(owner, gui), frame_(frame), preferences_(preferences)
{
    frame_->setRootPanel(this);
    gui->setRootPanel(this);
    const layout::Panel* parts[] = {&layout::kPanels[0], &layout::kPanels[1], &layout::kPanels[2]};
    MorvoxModulePanel** slots[] = {&synth_, &sequencer_, &keyboard_};
    for (size_t i = 0; i < 3; ++i) {
        const auto& p = parts[i]->placement;
        *slots[i] = new MorvoxModulePanel(owner, gui, *parts[i]);
        (*slots[i])->setBounds(p.left, p.top, p.width(), p.height());
        addChild(*slots[i]);
    }
    gui->registerReceptor(kSkinId, this);
    gui->registerReceptor(kPointerPushId, this);
    setBounds(0, 0, layout::kRootPanel.width(), layout::kRootPanel.height());
    frame_->setScrollable(true);
}

MorvoxPanel::~MorvoxPanel()
{
    if (gui_ != nullptr) {
        gui_->unregisterReceptor(kSkinId, this);
        gui_->unregisterReceptor(kPointerPushId, this);
        if (gui_->getRootPanel() == this)
            gui_->setRootPanel(nullptr);
    }
    deleteAllChildren();
}

void MorvoxPanel::setSkin(int32_t skin)
{
    background_ = BitmapCache::getBitmap(1000 + 100 * skin);
    skin_ = skin;
    for (APanel* part : {static_cast<APanel*>(synth_), static_cast<APanel*>(sequencer_), static_cast<APanel*>(keyboard_)})
        if (part != nullptr)
            part->invalidate();
    invalidate();
    preferences_.setPreference("skin", skin);
}

void MorvoxPanel::applySkinFromPreferences() { setSkin(preferences_.getPreference("skin", 0)); }

void MorvoxPanel::resizeWindow(int32_t height)
{
    CFrame* window = frame_->getCFrame();
    if (window != nullptr && window->getHeight() == height)
        return;
    frame_->setSize(layout::kRootPanel.width(), height);
    if (owner_ != nullptr)
        owner_->sizeWindow(layout::kRootPanel.width(), height);
    frame_->setViewHeight(height - layout::kSkinRowOffset);
}

void MorvoxPanel::idle() { APanel::idle(); }

void MorvoxPanel::drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha)
{
    if (background_ == nullptr || !background_->isLoaded())
        return;
    const CPoint source(x_ + offset.x, y_ + offset.y + layout::kSkinRowOffset);
    if (alpha >= 255)
        background_->draw(context, area, source);
    else
        background_->drawAlphaBlend(context, area, source, uint8_t(alpha < 0 ? 0 : alpha));
}

void MorvoxPanel::parameterChanged(int32_t id, float value)
{
    if (id == kSkinId) {
        // Truncated toward zero; NaN fails both comparisons.
        const bool valid = value >= 0.0f && value < float(kSkinCount);
        setSkin(valid ? int32_t(value) : 0);
    } else if (id == kPointerPushId) {
        pointerPush_ = value <= 0.5f;
    }
}

void MorvoxPanel::setHighlight(float) {}

} // namespace morvox
