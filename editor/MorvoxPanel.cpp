/*
 * Builds the root panel from three sections placed by the layout table and paints one skin bitmap
 * behind them. Once built, it is driven by two ids on the gui interface: parameterChanged turns
 * them into a skin or a push flag, and setSkin loads the bitmap, repaints and stores the choice.
 * The destructor takes back the registrations the constructor made.
 */
#include "MorvoxPanel.h"

#include "AFrame.h"
#include "EditorArtwork.h"
#include "CableRopes.h"
#include "EditorHost.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "LowerPanels.h"
#include "SynthPanel.h"

#include <cmath>

namespace morvox {

MorvoxPanel::MorvoxPanel(AFrame* frame, InstrumentInterface* owner, GuiInterface* gui, EditorHost& preferences)
    : ACablePanel(owner, gui, owner != nullptr ? owner->getConnectionManager() : nullptr), frame_(frame),
      preferences_(preferences)
{
    // The frame owns the root once the editor hands it over; the parts reach it from now on.
    setFrame(frame);
    gui->setRootPanel(this);
    synth_ = add<MorvoxSynthPanel>(owner, gui);
    sequencer_ = add<MorvoxSequencerPanel>(owner, gui);
    keyboard_ = add<MorvoxKeyboardPanel>(owner, gui);
    // The loop pairs parts and kPanels by index, so the layout table must keep the order synth,
    // sequencer, keyboard.
    APanel* parts[] = {synth_, sequencer_, keyboard_};
    for (size_t i = 0; i < 3; ++i) {
        const auto& p = layout::kPanels[i].placement;
        parts[i]->setBounds(p.left, p.top, p.width(), p.height());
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
        // Another panel may have become the root since; that one keeps its place.
        if (gui_->getRootPanel() == this)
            gui_->setRootPanel(nullptr);
    }
}

void MorvoxPanel::setSkin(int32_t skin)
{
    background_ = editorBitmap(skinBitmap(skin));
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
    // With an offset of 27, a height of 807 leaves the view 780 rows.
    frame_->setSize(layout::kRootPanel.width(), height);
    frame_->setViewHeight(height - layout::kSkinRowOffset);
    // Last: a host may close the editor, and so this panel, inside its answer.
    if (owner_ != nullptr)
        owner_->sizeWindow(layout::kRootPanel.width(), height);
}

void MorvoxPanel::idle() { ACablePanel::idle(); }

void MorvoxPanel::drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha)
{
    if (background_ == nullptr || !background_->isLoaded())
        return;
    const CPoint source(x_ + offset.x, y_ + offset.y + layout::kSkinRowOffset);
    // Clamped at both ends, as the cast to a byte alone would turn -1 into 255.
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
        // 2.7 gives skin 2; 3.0, -0.5 and NaN give skin 0.
        setSkin(valid ? int32_t(value) : 0);
    } else if (id == kPointerPushId) {
        // The flag is the reverse of the value: 0.5 and below turn the push on, above 0.5 turns it
        // off.
        pointerPush_ = value <= 0.5f;
        ropes().physics().pointerPush = pointerPush_;
    }
}

void MorvoxPanel::setHighlight(float) {}

} // namespace morvox
