#pragma once
// Multi-position switches and momentary buttons bound to a parameter, and lamps that show a light
// state of the plug-in. [message thread]
#include "AComponent.h"
#include "BoundReceptor.h"
#include "Looks.h"

namespace morvox {

class ASwitch : public AAssignableComponent, public BoundReceptor
{
public:
    // The size is the look's frame size.
    ASwitch(SwitchLook* look, InstrumentInterface* owner, int32_t paramId, bool assignable);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    virtual void refresh();

    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    void setParameterId(int32_t id);
    int32_t getParameterId() const { return paramId_; }
    void setLook(SwitchLook* look);
    SwitchLook* getLook() const { return look_; }
    float getValue() const;
    // Written plainly: a switch step is no gesture.
    void setValue(float value);
    // The position a value shows, within 0..positions - 1.
    int32_t positionOf(float value) const;

protected:
    // Opens the learn window for the switch's parameter when learn mode is on.
    bool learnClick();
    void drawFrame(CDrawContext* context, int32_t x, int32_t y, int32_t frame);

    SwitchLook* look_;
    InstrumentInterface* owner_;
    int32_t paramId_;
    bool assignableParam_ = false;
};

// Holds its parameter at 1 while pressed.
class AKickButton : public ASwitch
{
public:
    AKickButton(SwitchLook* look, InstrumentInterface* owner, int32_t paramId);
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool isPressed() const { return pressed_; }

private:
    bool pressed_ = false;
};

// Shows a light state polled from the plug-in at each idle, lit at least 100 ms after each pulse.
class ALamp : public AComponent
{
public:
    static constexpr int64_t kHoldMs = 100;

    explicit ALamp(SwitchLook* look) : ALamp(look, nullptr, 0) {}
    ALamp(SwitchLook* look, InstrumentInterface* owner, int32_t lampId);

    void idle() override;
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void setState(int32_t state);
    int32_t getLit() const { return lit_; }
    void setLook(SwitchLook* look);
    SwitchLook* getLook() const { return look_; }

private:
    SwitchLook* look_;
    InstrumentInterface* owner_;
    int32_t lampId_;
    int32_t lit_ = 0;
    int64_t holdUntil_ = 0;
    bool releasePending_ = false;
};

} // namespace morvox
