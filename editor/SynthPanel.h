#pragma once
// The synthesizer section of the front panel, with its two animated flaps: the effects flap
// follows the stored parameter 263, the tracking flap is the panel's own state and stays open
// while any tracking jack is patched.
//
// Threads [message thread]: the editor delivers every parameter notice at its idle, so 263 from a program
// change on another thread reaches parameterChanged on the GUI thread.
#include "ModulePanel.h"
#include "Receptors.h"

#include <memory>
#include <vector>

namespace morvox {

class ALamp;
class ASwitch;
class MorvoxCurveEditWindow;
class MorvoxSmallCurveView;

class MorvoxSynthPanel : public MorvoxModulePanel, public AButtonListener, public AHitZoneListener, public AParameterReceptor
{
public:
    static constexpr int32_t kEffectsFlapId = 263;
    static constexpr int32_t kSkinId = 266;
    static constexpr int32_t kCurveWindowId = 267;  // 268..271 open it on curve 0..3
    static constexpr int32_t kLastFrame = 8;
    static constexpr int64_t kFrameMs = 100;

    MorvoxSynthPanel(InstrumentInterface* owner, GuiInterface* gui);
    ~MorvoxSynthPanel() override;

    // -1 keeps the window's curve; 0..3 selects one.
    void openCurveEditWindow(int32_t curve);
    void setTrackingFlapOpen(int32_t open);
    bool trackingJacksFree();

    void idle() override;
    void drawForeground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha) override;
    void buttonPressed(AButton* button, CButtonState buttons) override;
    void buttonReleased(AButton*) override {}
    void hitZoneClicked(int32_t zone) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    int32_t effectsFrame() const { return effectsFrame_; }
    int32_t trackingFrame() const { return trackingFrame_; }
    int32_t effectsDirection() const { return effectsDirection_; }
    int32_t trackingDirection() const { return trackingDirection_; }
    bool trackingFlapOpen() const { return trackingOpen_; }
    int32_t skin() const { return skin_; }
    const std::vector<AComponent*>& effectsControls() const { return effects_; }
    const std::vector<AComponent*>& trackingControls() const { return tracking_; }
    const std::vector<ALamp*>& skinLamps() const { return skinLamps_; }
    const std::vector<ASwitch*>& skinSwitches() const { return skinSwitches_; }
    // The curve the last window request asked for (-1 unchanged) and how many requests came.
    int32_t requestedCurve() const { return requestedCurve_; }
    int32_t curveWindowRequests() const { return curveRequests_; }
    // Made on the first request and kept, with its curve, tool and history, until the panel goes.
    MorvoxCurveEditWindow* curveWindow() const { return curveWindow_.get(); }
    MorvoxSmallCurveView* curveView() const { return curveView_; }

private:
    void enableAll(const std::vector<AComponent*>& controls, bool enabled);
    void setEffectsFlap(float value);
    void openTrackingFlap();

    int32_t effectsFrame_ = 0;
    int32_t trackingFrame_ = 0;
    int32_t effectsDirection_ = 0;
    int32_t trackingDirection_ = 0;
    int32_t skin_ = 0;
    int64_t animationTime_ = -1;
    std::vector<ALamp*> skinLamps_;
    std::vector<AComponent*> effects_;
    std::vector<AComponent*> tracking_;
    std::vector<ASwitch*> skinSwitches_;
    bool trackingOpen_ = false;
    int32_t requestedCurve_ = -1;
    int32_t curveRequests_ = 0;
    std::unique_ptr<MorvoxCurveEditWindow> curveWindow_; // made at its first opening
    MorvoxSmallCurveView* curveView_ = nullptr;
};

} // namespace morvox
