#pragma once
// Jacks, the two ends of a patch cable, and the cable panel that draws the ropes over every other
// widget. Jacks hand their presses, drags and releases to the connection manager in root-panel
// coordinates; the cable parameters of the inputs are the only record of the patch.
//
// Threads [message thread].
#include "AComponent.h"
#include "BoundReceptor.h"

#include <memory>
#include <string>

namespace morvox {

class AControlPopup;
class CableConnectionManager;
class CableRope;
class CableSetView;
struct CableFilter;
struct JackLook;

// A press that opens a jack's menu instead of starting a drag.
constexpr bool isMenuClick(CButtonState buttons) { return (buttons & (kRButton | kShift)) != 0; }

class ACable : public AAssignableComponent
{
public:
    ACable(JackLook* look, InstrumentInterface* owner, int32_t id, const std::string& name, int32_t families, bool assignable);
    // A jack deleted with its panel leaves the manager's maps.
    ~ACable() override;

    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    int32_t getId() const { return id_; }
    int32_t getFamilies() const { return families_; }
    std::string getName() const { return name_; }
    std::string getGroupName() const { return groupName_; }
    void setGroupName(const std::string& name) { groupName_ = name; }
    // The jack's centre in root-panel coordinates.
    CPoint centre();
    JackLook* getLook() const { return look_; }

protected:
    void drawBackgroundUnder(CDrawContext* context, int32_t x, int32_t y);
    void drawHighlightRing(CDrawContext* context, int32_t x, int32_t y, int32_t inset);
    CPoint toRoot(int32_t x, int32_t y) { return CPoint(x + getAbsoluteX(false), y + getAbsoluteY(false)); }

    InstrumentInterface* owner_;
    CableConnectionManager* manager_;
    JackLook* look_;
    int32_t id_;
    std::string name_;
    std::string groupName_;
    int32_t families_;
    bool highlighted_ = false;
};

class ACableInput : public ACable, public BoundReceptor
{
public:
    ACableInput(JackLook* look, InstrumentInterface* owner, int32_t paramId, const std::string& name, int32_t families);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    // Jacks with a normalled connection carry the bypass marker as their look's second picture.
    bool hasDefaultConnection() const;
    bool isBypassed() const { return bypassed_; }
    bool isConnected();
    void disconnect();

protected:
    bool bypassed_ = false;
};

class ACableOutput : public ACable, public AParameterReceptor
{
public:
    ACableOutput(JackLook* look, InstrumentInterface* owner, int32_t outputIndex, const std::string& name, int32_t families);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    void parameterChanged(int32_t, float) override {}
    void setHighlight(float) override {}

    void setColourIndex(int32_t index) { colourIndex_ = index; }
    int32_t getColourIndex() const { return colourIndex_; }

private:
    int32_t colourIndex_ = 5;
};

// An input whose outer ring drags a modulation amount; the centre square grabs the cable.
class AModulationInput : public ACableInput
{
public:
    static constexpr double kCoarseScale = 128.0;
    static constexpr double kFineScale = 2000.0;
    static constexpr int32_t kUnconnectedFrame = 31;

    AModulationInput(JackLook* look, InstrumentInterface* owner, int32_t paramId, int32_t amountId, const std::string& name,
                     int32_t families);
    ~AModulationInput() override;

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float state) override;

    int32_t getAmountId() const { return amountId_; }
    int32_t getMouseMode() const { return mouseMode_; }
    int32_t getLearnHighlight() const { return learnHighlight_; }
    // The strip frame drawn for the current connection and amount.
    int32_t frameIndex();
    AControlPopup* getPopup() const { return popup_.get(); }

private:
    void closePopup();

    int32_t amountId_;
    int32_t mouseMode_ = 0; // 0 none, 1 cable gesture, 2 amount drag
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    double startAmount_ = 0;
    std::unique_ptr<AControlPopup> popup_;
    double dragScale_ = kCoarseScale;
    int32_t learnHighlight_ = -1;
};

// The root panel's base: draws its children into an offscreen, the ropes over it, steps and
// rebuilds the ropes at idle, and lets the user select and delete a rope.
class ACablePanel : public APanel
{
public:
    static constexpr int32_t kLightX = 500;
    static constexpr int32_t kLightY = 300;
    static constexpr double kDepthFactor = 0.001;

    ACablePanel(InstrumentInterface* owner, GuiInterface* gui, CableConnectionManager* manager);
    ~ACablePanel() override;

    void drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip) override;
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void update(CDrawContext* context, int32_t x, int32_t y, CRect& dirty) override;
    bool isUpToDate() const override;
    void idle() override;
    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onKeyDown(const VstKeyCode& key) override;
    void onMouseLocation(int32_t x, int32_t y, AFrame* frame) override;

    CableSetView& ropes() { return *ropes_; }
    CableRope* cableAt(int32_t x, int32_t y);
    void selectCable(CableRope* rope);
    double getSpringStiffness() const;
    void setSpringStiffness(double spring);
    CableFilter& getCableFilter();
    void setCableStart(int32_t index, int32_t x, int32_t y);
    void releaseOffscreen();
    void setShowAll(bool on);
    void setSolo(bool on);
    void setShowKind(bool show, int32_t kind);

private:
    void makeOffscreen();
    CableConnectionManager* managerNow();

    CableConnectionManager* manager_;
    std::unique_ptr<CableSetView> ropes_;
    std::unique_ptr<COffscreenContext> offscreen_;
    int32_t lastLocationX_ = -1;
    int32_t lastLocationY_ = -1;
    int32_t frameCount_ = -1;
    int64_t measureStart_ = 0;
};

} // namespace morvox
