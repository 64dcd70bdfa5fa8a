#pragma once
// The continuous controls: rotary knobs in three drag modes with fine adjustment, an optional
// second parameter, double-click reset and spring-back; sliders with optional detents; text
// displays; and the value pop-up of knobs and sliders. Every press and every wheel step is one
// host gesture: begin-edit, automated writes, end-edit. [message thread]
#include "AComponent.h"
#include "BoundReceptor.h"
#include "Looks.h"

#include <memory>
#include <string>

namespace morvox {

class AChoice;

// Name and value of a parameter (and of a second one): 192 x 30, or 43 with a second parameter.
class AControlPopup : public AWindow
{
public:
    static constexpr int32_t kWidth = 192;

    AControlPopup(InstrumentInterface* owner, int32_t paramId, int32_t secondId, AChoice* choice1, AChoice* choice2);
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void setParameterId(int32_t id) { paramId_ = id; }
    // The lines the popup shows, as drawn.
    std::string lineText(int32_t line) const;

private:
    InstrumentInterface* owner_;
    int32_t paramId_;
    int32_t secondId_;
    AChoice* choice1_;
    AChoice* choice2_;
};

// Shared by knobs and sliders: the popup on press and after a hover, the MIDI-learn click and the
// highlight frame.
class AValueControl : public AAssignableComponent, public BoundReceptor
{
public:
    static constexpr int64_t kHoverDelayMs = 1000;

    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseExited() override;
    void setHighlight(float state) override;
    virtual void showValuePopup();
    virtual void hideValuePopup();
    AControlPopup* getPopup() const { return popup_.get(); }
    int32_t getHighlight() const { return highlight_; }
    bool isAlternate() const { return alternate_; }

protected:
    AValueControl(InstrumentInterface* owner, int32_t paramId, int32_t secondId, bool assignable);
    // Opens the learn window for id when learn mode is on.
    bool learnClick(int32_t id);
    void idleHover();
    void drawHighlight(CDrawContext* context, int32_t x, int32_t y);
    void readAlternate(int32_t id, float& value);
    // Ends the spring's own gesture, if one runs, before a new one starts.
    virtual void beforeGesture() {}

    InstrumentInterface* owner_;
    int32_t paramId_;
    bool assignableParam_ = false;
    std::unique_ptr<AControlPopup> popup_; // closes itself when freed open
    int32_t highlight_ = -1;
    bool alternate_ = false;
    int64_t hoverStart_ = 0;
    bool dragging_ = false;
    float startValue_ = 0.0f;
    double pixelsPerRange_ = 128.0;
};

class AKnob : public AValueControl
{
public:
    enum Mode : int32_t { Arc = 0, Endless = 1, Vertical = 2 };
    static constexpr float kPixelsNormal = 128.0f;
    static constexpr float kPixelsFine = 2000.0f;
    static constexpr int64_t kSpringTimeMs = 200;

    AKnob(KnobLook* look, InstrumentInterface* owner, int32_t paramId, int32_t secondId = -1, bool assignable = true);
    // A knob deleted in the middle of a gesture ends it.
    ~AKnob() override;

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool onWheel(int32_t x, int32_t y, float distance) override;
    virtual void setLook(KnobLook* look);
    virtual void setValue(float value);
    virtual float getValue() const;
    virtual void setParameterId(int32_t id);
    virtual void refresh();
    void parameterChanged(int32_t id, float value) override;

    int32_t getFrameIndex() const { return frame_; }
    int32_t getMode() const { return mode_; }
    int32_t getMainId() const { return mainId_; }
    // The value of a pointer position in the press's mode; previous -1 for the first.
    float angleToValue(int32_t x, int32_t y, float previous) const;

private:
    int32_t frameOf(float value) const;
    void beforeGesture() override;

    bool springBack_;
    float restValue_ = 0.5f;
    KnobLook* look_;
    int32_t mainId_;
    int32_t secondId_;
    int32_t frame_ = 0;
    float angleOffset_ = 0.0f;
    int32_t startY_ = 0;
    bool springActive_ = false;
    bool springGesture_ = false;
    int64_t springStart_ = 0;
    float springFrom_ = 0.0f;
    float arcStart_;
    float arcEnd_;
    int32_t centreX_;
    int32_t centreY_;
    bool circularAllowed_;
    int32_t mode_ = Vertical;
    int64_t lastClick_ = 0;
};

class ASlider : public AValueControl
{
public:
    ASlider(SliderLook* look, InstrumentInterface* owner, int32_t paramId, bool assignable = true);
    ~ASlider() override;

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override { idleHover(); }
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool onWheel(int32_t x, int32_t y, float distance) override;
    virtual void refresh();
    void showValuePopup() override;
    void parameterChanged(int32_t id, float value) override;

    void setValue(float value);
    // Pixels of the handle from its value-1 position.
    int32_t valueToPixel(float value) const;
    int32_t getHandleOffset() const { return handleOffset_; }

private:
    float pixelsNormal_;
    float pixelsFine_;
    SliderLook* look_;
    int32_t handleOffset_ = 0;
    int32_t startPos_ = 0;
};

class ADisplay : public AAssignableComponent
{
public:
    static constexpr size_t kMaxText = 255;

    ADisplay(ADisplayStyle* style, const std::string& text, bool assignable = false);
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void setStyle(ADisplayStyle* style);
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }

private:
    ADisplayStyle* style_;
    std::string text_;
};

} // namespace morvox
