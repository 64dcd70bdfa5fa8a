/*
 * Files jacks by id under family bits 1, 2 and 4, and turns menu choices and drags into parameter
 * writes. The parameters are the only record of a connection, so menus and ropes are worked out
 * from them again each time. A show or begin call notes the jack concerned, and valueChanged or
 * endDrag uses that note to write. Ropes follow later, when updateCables next rebuilds them, and
 * they cover family 1 only. Jacks are held as plain pointers, so each must be unregistered before
 * it is deleted.
 */
#include "CableConnectionManager.h"

#include "ACable.h"
#include "AChoice.h"
#include "AFrame.h"
#include "CableRopes.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

#include <algorithm>
#include <cstdio>

namespace morvox {
namespace {

constexpr float kNoCable = -1.0f;
constexpr float kBypassed = -2.0f;

// An input is filed under the lowest family bit it carries.
int32_t inputFamily(int32_t families)
{
    // Tested from the lowest bit up: families 6 (2 + 4) gives 2. Without any of the bits the
    // answer is 0, and registerInput files the jack nowhere.
    for (int32_t f : {1, 2, 4})
        if (families & f)
            return f;
    return 0;
}

template <typename Map> void eraseValue(Map& map, const void* jack)
{
    // Compares the jack and not its id, so that a newer jack registered under the same id keeps
    // its place.
    std::erase_if(map, [jack](const auto& entry) { return entry.second == jack; });
}

template <typename Groups> void eraseFromGroups(Groups& groups, const void* jack)
{
    // A group left without jacks keeps its name here; the menu builders skip it because its list
    // comes out empty.
    for (auto& [name, list] : groups)
        std::erase(list, jack);
}

} // namespace

// The owner is used unchecked and must not be null. Without a gui, drags still run, but they find
// no jack to drop on and do not scroll.
CableConnectionManager::CableConnectionManager(InstrumentInterface* owner, GuiInterface* gui) : owner_(owner), gui_(gui) {}

CableConnectionManager::~CableConnectionManager()
{
    // The frame may still be showing one of the menus released below, so it is closed first.
    closeMenu();
    for (COptionMenu* menu : {outputMenu_, inputMenu1_, inputMenu2_, inputMenu4_})
        if (menu != nullptr)
            menu->forget();
}

void CableConnectionManager::registerInput(ACableInput* input, const std::string& group)
{
    input->setGroupName(group);
    switch (inputFamily(input->getFamilies())) {
    case 1:
        inputs1_[input->getId()] = input;
        inputGroups1_[group].push_back(input);
        break;
    case 2:
        inputs2_[input->getId()] = input;
        inputGroups2_[group].push_back(input);
        break;
    // Family 4 has no groups; its menu is one flat list built from the output map.
    case 4: inputs4_[input->getId()] = input; break;
    default: break;
    }
}

// Unlike an input, an output is filed under every family bit it carries: one with families 3 is
// offered to inputs of family 1 and of family 2.
void CableConnectionManager::registerOutput(ACableOutput* output, const std::string& group)
{
    output->setGroupName(group);
    const int32_t families = output->getFamilies();
    if (families & 1) {
        outputs1_[output->getId()] = output;
        outputGroups1_[group].push_back(output);
    }
    if (families & 2) {
        outputs2_[output->getId()] = output;
        outputGroups2_[group].push_back(output);
    }
    if (families & 4)
        outputs4_[output->getId()] = output;
}

void CableConnectionManager::unregister(ACable* jack)
{
    for (auto* map : {&inputs1_, &inputs2_, &inputs4_})
        eraseValue(*map, jack);
    for (auto* map : {&outputs1_, &outputs2_, &outputs4_})
        eraseValue(*map, jack);
    eraseFromGroups(inputGroups1_, jack);
    eraseFromGroups(inputGroups2_, jack);
    eraseFromGroups(outputGroups1_, jack);
    eraseFromGroups(outputGroups2_, jack);
    if (menuJack_ == jack)
        closeMenu();
    // dragging_ stays set because the gesture is still running. endDrag then finds neither end and
    // only clears the highlights.
    if (dragInput_ == jack || dragOutput_ == jack) {
        dragInput_ = nullptr;
        dragOutput_ = nullptr;
    }
    // The cached menus still list the jack by name and id, so they must be filled again before
    // they are next shown.
    invalidateMenus();
}

ACableOutput* CableConnectionManager::output1(int32_t index) const
{
    const auto it = outputs1_.find(index);
    return it == outputs1_.end() ? nullptr : it->second;
}

// The conversion cuts toward zero: 3.0 gives output 3, and -1.0 and -2.0 keep their meaning as the
// two unconnected states.
int32_t CableConnectionManager::getConnection(int32_t paramId) { return int32_t(owner_->getParameter(paramId)); }

// The map is ordered, so with several inputs on one output the lowest parameter id is found; -1
// means none.
int32_t CableConnectionManager::findInputConnectedTo(int32_t outputIndex)
{
    for (const auto& [id, input] : inputs1_)
        if (getConnection(id) == outputIndex)
            return id;
    return -1;
}

void CableConnectionManager::write(int32_t paramId, float value) { owner_->setParameterAutomated(paramId, value); }

void CableConnectionManager::disconnectInput(int32_t paramId) { write(paramId, kNoCable); }

// One output can feed several inputs, so the search goes on after the first match.
void CableConnectionManager::disconnectOutput(int32_t outputIndex)
{
    for (const auto& [id, input] : inputs1_)
        if (getConnection(id) == outputIndex)
            write(id, kNoCable);
}

void CableConnectionManager::invalidateMenus()
{
    rebuildOutput_ = rebuildInput1_ = rebuildInput2_ = rebuildInput4_ = true;
}

// ---- menus

void CableConnectionManager::buildOutputListMenu(COptionMenu& menu, const OutputGroups& groups, bool& rebuild)
{
    // The flag belongs to the caller's own menu. Names and enabled states are read only when it is
    // set, so a change to them shows after invalidateMenus.
    if (!rebuild)
        return;
    rebuild = false;
    menu.removeAllEntry();
    auto* connect = new COptionMenu(CRect(), this, kConnectMenu);
    for (const auto& [group, outputs] : groups) {
        auto* list = new AOptionMenu(CRect(), kOutputList, this);
        for (ACableOutput* output : outputs)
            if (output->isEnabled())
                list->addEntry(output->getName(), output->getId());
        // An empty list is not attached, and the forget below then frees it. An attached one lives
        // on through the reference its parent holds.
        if (list->getNbEntries() > 0)
            connect->addEntry(list, group);
        list->forget();
    }
    menu.addEntry(connect, "Connect");
    connect->forget();
}

void CableConnectionManager::appendInputTail(COptionMenu& menu, ACableInput* input, const OutputMap& outputs, bool bypassEntry)
{
    // Only the Connect submenu at index 0 is kept between showings; the rest depends on the input.
    // The order matters, because valueChanged takes index 2 as removal and index 3 as the bypass.
    while (menu.getNbEntries() > 1)
        menu.removeEntry(menu.getNbEntries() - 1);
    menu.addSeparator();
    menu.addEntry("Remove connection");
    if (bypassEntry)
        menu.addEntry("Bypass default connection");
    menu.addSeparator();
    const int32_t v = getConnection(input->getId());
    // Covers both -1 and -2, so a bypassed input also reads as not connected.
    if (v < 0) {
        menu.addEntry("[ Not Connected ]");
        return;
    }
    // A value that names no registered output is shown as its bare number.
    const auto it = outputs.find(v);
    if (it != outputs.end())
        menu.addEntry("Connected to [ " + it->second->getGroupName() + " - " + it->second->getName() + " ]");
    else
        menu.addEntry("Connected to [ " + std::to_string(v) + " ]");
}

COptionMenu* CableConnectionManager::buildInputMenu(ACableInput* input)
{
    auto ensure = [this](COptionMenu*& menu, int32_t tag, bool& rebuild) {
        if (menu == nullptr) {
            menu = new COptionMenu(CRect(), this, tag);
            // The flags start out false, so a new menu has to ask for its first filling itself.
            rebuild = true;
        }
        return menu;
    };
    // Tests the whole mask and not its lowest bit, so an input that carries several families gets
    // no menu.
    switch (input->getFamilies()) {
    case 1: {
        COptionMenu* menu = ensure(inputMenu1_, kInputMenu1, rebuildInput1_);
        buildOutputListMenu(*menu, outputGroups1_, rebuildInput1_);
        // Only family 1 offers the bypass, and only where there is a default connection to bypass.
        appendInputTail(*menu, input, outputs1_, input->hasDefaultConnection());
        return menu;
    }
    case 2: {
        COptionMenu* menu = ensure(inputMenu2_, kInputMenu2, rebuildInput2_);
        buildOutputListMenu(*menu, outputGroups2_, rebuildInput2_);
        appendInputTail(*menu, input, outputs2_, false);
        return menu;
    }
    case 4: {
        COptionMenu* menu = ensure(inputMenu4_, kInputMenu4, rebuildInput4_);
        if (rebuildInput4_) {
            rebuildInput4_ = false;
            menu->removeAllEntry();
            auto* list = new AOptionMenu(CRect(), kOutputList, this);
            for (const auto& [index, output] : outputs4_)
                if (output->isEnabled())
                    list->addEntry(output->getName(), index);
            menu->addEntry(list, "Connect");
            list->forget();
        }
        appendInputTail(*menu, input, outputs4_, false);
        return menu;
    }
    default: return nullptr;
    }
}

COptionMenu* CableConnectionManager::buildOutputMenu(ACableOutput* output)
{
    // Output menus exist only for jacks of family 1 alone; for others popUpAt receives null and
    // shows nothing.
    if (output->getFamilies() != 1)
        return nullptr;
    if (outputMenu_ == nullptr) {
        outputMenu_ = new COptionMenu(CRect(), this, kOutputMenu);
        rebuildOutput_ = true;
    }
    COptionMenu& menu = *outputMenu_;
    if (rebuildOutput_) {
        rebuildOutput_ = false;
        menu.removeAllEntry();
        auto* connect = new COptionMenu(CRect(), this, kConnectMenu);
        for (const auto& [group, inputs] : inputGroups1_) {
            auto* list = new AOptionMenu(CRect(), kGroupInputs, this);
            for (ACableInput* input : inputs)
                if (input->isEnabled())
                    list->addEntry(input->getName(), input->getId());
            if (list->getNbEntries() > 0)
                connect->addEntry(list, group);
            list->forget();
        }
        menu.addEntry(connect, "Connect");
        connect->forget();
        menu.addSeparator();
        menu.addEntry("Remove connection");
        menu.addSeparator();
    }
    // The first four entries (Connect, separator, Remove, separator) stay. What follows from index
    // 4 on is the list of connections from the last showing.
    while (menu.getNbEntries() >= 5)
        menu.removeEntry(menu.getNbEntries() - 1);
    const int32_t k = output->getId();
    bool any = false;
    // Lists every input fed by this output, one line each, since an output may have several
    // cables.
    for (const auto& [id, input] : inputs1_)
        if (owner_->getParameter(id) == float(k)) {
            menu.addEntry("Connected to [ " + input->getGroupName() + " - " + input->getName() + " ]");
            any = true;
        }
    if (!any)
        menu.addEntry("[ Not Connected ]");
    return &menu;
}

COptionMenu* CableConnectionManager::inputMenuFor(ACableInput* input) { return input ? buildInputMenu(input) : nullptr; }
COptionMenu* CableConnectionManager::outputMenuFor(ACableOutput* output) { return output ? buildOutputMenu(output) : nullptr; }

namespace {
void popUpAt(ACable* jack, COptionMenu* menu)
{
    AFrame* frame = jack->getFrame();
    if (menu == nullptr || frame == nullptr)
        return;
    const int32_t x = jack->getAbsoluteX(false);
    const int32_t y = jack->getAbsoluteY(false) + jack->getWidth();
    // The rectangle has no size; it only gives the point where the menu opens.
    menu->setViewSize(CRect(x, y, x, y), false);
    frame->showPopupMenu(menu);
}
} // namespace

void CableConnectionManager::showInputMenu(ACableInput* input)
{
    // Noted before the menu opens, because the choice arrives later in valueChanged. Setting the
    // other side to -1 keeps an earlier output menu from taking part in it.
    menuJack_ = input;
    menuInputId_ = input->getId();
    menuOutputIndex_ = -1;
    popUpAt(input, buildInputMenu(input));
}

void CableConnectionManager::showOutputMenu(ACableOutput* output)
{
    menuJack_ = output;
    menuOutputIndex_ = output->getId();
    menuInputId_ = -1;
    popUpAt(output, buildOutputMenu(output));
}

void CableConnectionManager::closeMenu()
{
    if (menuJack_ == nullptr)
        return;
    if (AFrame* frame = menuJack_->getFrame())
        frame->closePopupMenu(false);
    // The input id and output index are left as they are, since valueChanged still needs them
    // after closing.
    menuJack_ = nullptr;
}

void CableConnectionManager::valueChanged(CControl* control)
{
    // The submenus report here with their own tags, so the tag tells which list was used, and the
    // ids noted by showInputMenu or showOutputMenu tell for which jack.
    closeMenu();
    const auto entry = int32_t(control->getValue());
    switch (control->getTag()) {
    case kOutputMenu:
        if (entry == 2)
            disconnectOutput(menuOutputIndex_);
        break;
    case kInputMenu1:
        if (entry == 2)
            write(menuInputId_, kNoCable);
        else if (entry == 3)
            write(menuInputId_, kBypassed);
        break;
    case kInputMenu2:
    case kInputMenu4:
        if (entry == 2)
            write(menuInputId_, kNoCable);
        break;
    case kGroupInputs: {
        // The cast holds because this tag and kOutputList are given only to AOptionMenu objects.
        // The entry's tag is the input's parameter id; a negative one writes nothing.
        const int32_t paramId = static_cast<AOptionMenu*>(control)->getEntryTag(entry);
        if (paramId >= 0 && menuOutputIndex_ >= 0)
            write(paramId, float(menuOutputIndex_));
        break;
    }
    case kOutputList: {
        // The mirror case: the entry is an output and the jack that opened the menu is the input.
        // With output 7 chosen, 7.0 is written to that input.
        const int32_t index = static_cast<AOptionMenu*>(control)->getEntryTag(entry);
        if (index >= 0 && menuInputId_ >= 0)
            write(menuInputId_, float(index));
        break;
    }
    default: break;
    }
}

// ---- drags

void CableConnectionManager::highlightInputs(bool on)
{
    for (const auto& [id, input] : inputs1_)
        input->setHighlighted(on);
}

void CableConnectionManager::highlightOutputs(bool on)
{
    for (const auto& [index, output] : outputs1_)
        output->setHighlighted(on);
}

namespace {
void setAutoScroll(GuiInterface* gui, bool on)
{
    if (gui != nullptr && gui->getRootPanel() != nullptr)
        gui->getRootPanel()->setDragAutoScroll(on);
}
} // namespace

// Dragging from a connected input pulls the plug out: the cable is removed at once and the drag
// goes on from the output at its other end, looking for an input. From an unconnected input the
// drag looks for an output instead.
void CableConnectionManager::beginDragFromInput(ACableInput* input, int32_t x, int32_t y)
{
    // Read before the write below, which overwrites the only record of the output.
    const int32_t v = getConnection(input->getId());
    ACableOutput* from = v >= 0 ? output1(v) : nullptr;
    if (v >= 0) {
        write(input->getId(), kNoCable);
        // A value naming no registered output: the cable is gone, and with it anything to drag.
        if (from == nullptr)
            return;
        highlightInputs(true);
        dragInput_ = nullptr;
        dragOutput_ = from;
        const CPoint c = from->centre();
        dragStartX_ = c.x;
        dragStartY_ = c.y;
    } else {
        highlightOutputs(true);
        dragInput_ = input;
        dragOutput_ = nullptr;
        const CPoint c = input->centre();
        dragStartX_ = c.x;
        dragStartY_ = c.y;
    }
    dragEndX_ = x;
    dragEndY_ = y;
    setAutoScroll(gui_, true);
    dragging_ = true;
}

// Existing cables stay, as an output may feed several inputs; the drag adds one more.
void CableConnectionManager::beginDragFromOutput(ACableOutput* output, int32_t x, int32_t y)
{
    highlightInputs(true);
    setAutoScroll(gui_, true);
    dragOutput_ = output;
    dragInput_ = nullptr;
    const CPoint c = output->centre();
    dragStartX_ = c.x;
    dragStartY_ = c.y;
    dragEndX_ = x;
    dragEndY_ = y;
    dragging_ = true;
}

void CableConnectionManager::dragTo(int32_t x, int32_t y)
{
    if (!dragging_)
        return;
    dragEndX_ = x;
    dragEndY_ = y;
    // Moves the drawn rope at once instead of waiting for the next rebuild. Until the first
    // rebuild of the drag there is no rope, and only the stored end moves.
    if (dragRope_ != nullptr)
        dragRope_->setEnd(x, y);
}

ACable* CableConnectionManager::jackAt(int32_t x, int32_t y, int32_t kind)
{
    APanel* root = gui_ != nullptr ? gui_->getRootPanel() : nullptr;
    if (root == nullptr)
        return nullptr;
    AComponent* c = root->componentAt(x, y);
    // The kind must match before the cast, because the component found can be any widget of the
    // panel.
    if (c == nullptr || c->getKind() != kind || !c->isVisible() || !c->isEnabled())
        return nullptr;
    return static_cast<ACable*>(c);
}

ACableInput* CableConnectionManager::inputAt(int32_t x, int32_t y)
{
    return static_cast<ACableInput*>(jackAt(x, y, AComponent::CableInput));
}

ACableOutput* CableConnectionManager::outputAt(int32_t x, int32_t y)
{
    return static_cast<ACableOutput*>(jackAt(x, y, AComponent::CableOutput));
}

void CableConnectionManager::endDrag(int32_t x, int32_t y)
{
    if (!dragging_)
        return;
    if (dragRope_ != nullptr)
        dragRope_->setDragging(false);
    setAutoScroll(gui_, false);
    dragEndX_ = x;
    dragEndY_ = y;
    // At most one end is set, and it tells which side was highlighted and which kind of jack takes
    // the drop. Either way the value goes to the input: joining input 12 and output 3 writes 3.0
    // to parameter 12. A drop elsewhere writes nothing, so a cable pulled from an input stays
    // removed.
    if (dragInput_ != nullptr) {
        highlightOutputs(false);
        if (ACableOutput* output = outputAt(x, y)) {
            const CPoint c = output->centre();
            dragEndX_ = c.x;
            dragEndY_ = c.y;
            write(dragInput_->getId(), float(output->getId()));
        }
    } else if (dragOutput_ != nullptr) {
        highlightInputs(false);
        if (ACableInput* input = inputAt(x, y)) {
            const CPoint c = input->centre();
            dragEndX_ = c.x;
            dragEndY_ = c.y;
            write(input->getId(), float(dragOutput_->getId()));
        }
    } else {
        // The jack the drag ran from went away mid-gesture.
        highlightInputs(false);
        highlightOutputs(false);
    }
    dragging_ = false;
    // The rope belongs to the view, and the next rebuild may remove it, so the pointer is not kept
    // past the drag.
    dragRope_ = nullptr;
}

// ---- ropes

void CableConnectionManager::updateCables(int64_t now, CableSetView* view)
{
    // The interval must be exceeded: a call 500 ms after the last rebuild does nothing, one at 501
    // ms rebuilds. The time is noted even if there is no view.
    if (now - lastRebuild_ <= kRebuildIntervalMs)
        return;
    lastRebuild_ = now;
    rebuildCables(view);
}

void CableConnectionManager::rebuildCables(CableSetView* view)
{
    if (view == nullptr)
        return;
    // Ropes are matched and not made anew: the marks are cleared, each rope still wanted is found
    // or added, and removeDeadCables ends the pass.
    view->clearMarks();
    for (const auto& [id, input] : inputs1_) {
        const int32_t v = getConnection(id);
        if (v < 0)
            continue;
        ACableOutput* output = output1(v);
        // Happens when the output's panel is gone while the parameter still names it. The value is
        // left alone, so the rope returns once that output is registered again.
        if (output == nullptr) {
            std::fprintf(stderr, "WARNING : connection %d -> %d output not found\n", id, v);
            continue;
        }
        const CPoint a = input->centre();
        const CPoint b = output->centre();
        if (CableRope* rope = view->findOrAddCable(a.x, a.y, b.x, b.y, input))
            rope->setColourKind(output->getColourIndex());
    }
    if (dragging_) {
        // The dragged cable is not in any parameter yet, so it has to be asked for separately. The
        // input is null when the drag runs from an output.
        dragRope_ = view->findOrAddCable(dragStartX_, dragStartY_, dragEndX_, dragEndY_, dragInput_);
        if (dragRope_ != nullptr) {
            // Colours come from the output, so a drag that has none uses the fixed index 5.
            dragRope_->setColourKind(dragOutput_ != nullptr ? dragOutput_->getColourIndex() : 5);
            dragRope_->setDragging(true);
            view->selectCable(dragRope_);
        }
    }
    // Has to come after the dragged rope is asked for, or that rope would count as no longer
    // wanted.
    view->removeDeadCables();
}

} // namespace morvox
