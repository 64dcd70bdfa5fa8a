#pragma once
// The root of the editor's widget tree: the whole front panel painted from one of three skins, with
// the synth, sequencer and keyboard sections one below the other. It listens to the skin (266)
// and the ropes' pointer push (272) on the editor's loop-back bus.
//
// The patch cables hang over this panel: it is the cable panel that draws the ropes over the
// sections.
#include "ACable.h"
#include "PanelLayout.h"
#include "Receptors.h"

#include <cstdint>

namespace morvox {

class AFrame;
class EditorHost;

class MorvoxModulePanel;
class MorvoxSynthPanel;
class MorvoxSequencerPanel;
class MorvoxKeyboardPanel;

class MorvoxPanel : public ACablePanel, public AParameterReceptor
{
public:
    static constexpr int32_t kSkinId = 266;
    static constexpr int32_t kPointerPushId = 272;
    static constexpr int32_t kSkinCount = 3;

    MorvoxPanel(AFrame* frame, InstrumentInterface* owner, GuiInterface* gui, EditorHost& preferences);
    ~MorvoxPanel() override;

    // skin 0..2 (callers clamp); stores the preference every time.
    void setSkin(int32_t skin);
    void applySkinFromPreferences();
    // The editor's deferred resize: asks the host only when the frame's size changed.
    void resizeWindow(int32_t height);

    int32_t skin() const { return skin_; }
    bool pointerPush() const { return pointerPush_; }
    CBitmap* background() const { return background_; }
    MorvoxSynthPanel* synthPanel() const { return synth_; }
    MorvoxSequencerPanel* sequencerPanel() const { return sequencer_; }
    MorvoxKeyboardPanel* keyboardPanel() const { return keyboard_; }

    void idle() override;
    void drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float state) override;

private:
    CBitmap* background_ = nullptr;
    MorvoxSynthPanel* synth_ = nullptr;
    MorvoxSequencerPanel* sequencer_ = nullptr;
    MorvoxKeyboardPanel* keyboard_ = nullptr;
    AFrame* frame_;
    EditorHost& preferences_;
    int32_t skin_ = -1;
    bool pointerPush_ = true;
};

} // namespace morvox
