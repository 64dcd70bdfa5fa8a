#pragma once
// The registry of every jack of an open editor and the owner of every patching gesture: jack
// menus, drag-to-connect, and the rebuild of the drawn ropes from the input-jack parameters. It
// keeps no connection of its own: an input's value is an output index (0 or more), -1 for no
// cable (the default connection stays) or -2 for no cable with the default bypassed.
//
// Threads [message thread].
#include "Receptors.h"
#include "Views.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvox {

class ACable;
class ACableInput;
class ACableOutput;
class AOptionMenu;
class CableRope;
class CableSetView;
class GuiInterface;
class InstrumentInterface;

class CableConnectionManager : public CControlListener, public AParameterReceptor
{
public:
    enum MenuTag : int32_t {
        kOutputMenu = -1000,
        kInputMenu1 = -999,
        kGroupInputs = -998,
        kOutputList = -997,
        kInputMenu2 = -996,
        kInputMenu4 = -994,
        kConnectMenu = -1,
    };
    static constexpr int64_t kRebuildIntervalMs = 500;

    CableConnectionManager(InstrumentInterface* owner, GuiInterface* gui);
    ~CableConnectionManager() override;

    void valueChanged(CControl* control) override;
    virtual void updateCables(int64_t now, CableSetView* view);
    void parameterChanged(int32_t, float) override {}
    void setHighlight(float) override {}

    void registerInput(ACableInput* input, const std::string& group);
    void registerOutput(ACableOutput* output, const std::string& group);
    // Jacks go away with their panels; the manager forgets them (and any gesture on them).
    void unregister(ACable* jack);

    void showInputMenu(ACableInput* input);
    void showOutputMenu(ACableOutput* output);
    COptionMenu* inputMenuFor(ACableInput* input);
    COptionMenu* outputMenuFor(ACableOutput* output);

    void beginDragFromInput(ACableInput* input, int32_t x, int32_t y);
    void beginDragFromOutput(ACableOutput* output, int32_t x, int32_t y);
    void dragTo(int32_t x, int32_t y);
    void endDrag(int32_t x, int32_t y);
    bool isDragging() const { return dragging_; }

    void rebuildCables(CableSetView* view);
    int32_t getConnection(int32_t paramId);
    int32_t findInputConnectedTo(int32_t outputIndex);
    void disconnectInput(int32_t paramId);
    void disconnectOutput(int32_t outputIndex);
    // Only visible, enabled jacks take a drop.
    ACableInput* inputAt(int32_t x, int32_t y);
    ACableOutput* outputAt(int32_t x, int32_t y);
    void invalidateMenus();

    ACableOutput* output1(int32_t index) const;

private:
    using OutputMap = std::map<int32_t, ACableOutput*>;
    using InputMap = std::map<int32_t, ACableInput*>;
    using OutputGroups = std::map<std::string, std::vector<ACableOutput*>>;
    using InputGroups = std::map<std::string, std::vector<ACableInput*>>;

    COptionMenu* buildInputMenu(ACableInput* input);
    COptionMenu* buildOutputMenu(ACableOutput* output);
    void buildOutputListMenu(COptionMenu& menu, const OutputGroups& groups, bool& rebuild);
    void appendInputTail(COptionMenu& menu, ACableInput* input, const OutputMap& outputs, bool bypassEntry);
    void highlightInputs(bool on);
    void highlightOutputs(bool on);
    void write(int32_t paramId, float value);
    ACable* jackAt(int32_t x, int32_t y, int32_t kind);
    void closeMenu();

    InstrumentInterface* owner_;
    GuiInterface* gui_;
    OutputMap outputs1_;
    InputMap inputs1_;
    OutputGroups outputGroups1_;
    InputGroups inputGroups1_;
    OutputMap outputs2_;
    InputMap inputs2_;
    OutputGroups outputGroups2_;
    InputGroups inputGroups2_;
    OutputMap outputs4_;
    InputMap inputs4_;
    bool dragging_ = false;
    ACableInput* dragInput_ = nullptr;
    ACableOutput* dragOutput_ = nullptr;
    int32_t dragStartX_ = 0, dragStartY_ = 0;
    int32_t dragEndX_ = 0, dragEndY_ = 0;
    CableRope* dragRope_ = nullptr;
    int64_t lastRebuild_ = 0;
    ACable* menuJack_ = nullptr;
    // Owned (one reference each); their submenus are held by the menus.
    COptionMenu* outputMenu_ = nullptr;
    COptionMenu* inputMenu1_ = nullptr;
    COptionMenu* inputMenu2_ = nullptr;
    COptionMenu* inputMenu4_ = nullptr;
    bool rebuildOutput_ = false, rebuildInput1_ = false, rebuildInput2_ = false, rebuildInput4_ = false;
    int32_t menuInputId_ = -1;
    int32_t menuOutputIndex_ = -1;
};

} // namespace morvox
