#pragma once
// The root of the editor's widget tree: the whole front panel painted from one of three skins, with
// the synth, sequencer and keyboard sections one below the other. It listens to the skin (266)
// and the ropes' pointer push (272) on the editor's loop-back bus.
//
// The patch cables hang over this panel; until the cable layer exists it is a plain panel whose
// push flag is kept for it.
#include "AComponent.h"
#include "PanelLayout.h"
#include "Receptors.h"

#include <cstdint>

namespace morvox {

class AFrame;
class EditorHost;

// A module section built from its layout rows (the widgets the toolkit's factories make).
class MorvoxModulePanel : public APanel
{
public:
    MorvoxModulePanel(InstrumentInterface* owner, GuiInterface* gui, const layout::Panel& layout);
    ~MorvoxModulePanel() override;
};

class MorvoxPanel : public APanel, public AParameterReceptor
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

    void idle() override;
    void drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float state) override;

private:
    CBitmap* background_ = nullptr;
    MorvoxModulePanel* synth_ = nullptr;
    MorvoxModulePanel* sequencer_ = nullptr;
    MorvoxModulePanel* keyboard_ = nullptr;
    AFrame* frame_;
    EditorHost& preferences_;
    int32_t skin_ = -1;
    bool pointerPush_ = true;
};

} // namespace morvox
