/*
 * Turns layout rows into widgets and cable jacks. buildRows walks a panel's sections and sends
 * each row to the adder for its kind, or to the caller's callback for other kinds. The jack adders
 * create the component, then place it, name its group and register it with the owner's connection
 * manager, if there is one.
 */
#include "ModulePanel.h"

#include "ACable.h"
#include "Cables.h"
#include "AButton.h"
#include "AKnob.h"
#include "ASwitch.h"
#include "CableConnectionManager.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

namespace morvox {

MorvoxModulePanel::MorvoxModulePanel(InstrumentInterface* owner, GuiInterface* gui) : APanel(owner, gui) {}

namespace {
JackLook* jackLook(GuiInterface* gui, int32_t index) { return gui != nullptr ? gui->getJackLook(index) : nullptr; }
// The normalled input look carries the bypass marker; an input without a default source gets the
// marker-free look of the same size, so that it offers no bypass of a connection it lacks.
int32_t inputLookFor(int32_t param, int32_t look)
{
    using looks::JackLookId;
    const bool marked = look == lookIndex(JackLookId::Normalled);
    // Only the normalled look is ever replaced; other looks pass through without a default source
    // lookup. A negative source means the input has none.
    return marked && defaultSource(cableJack(param)) < 0 ? lookIndex(JackLookId::Plain) : look;
}

// Null for a missing owner as well as for an owner without a manager. Jacks are still created
// then, just not registered.
CableConnectionManager* managerOf(InstrumentInterface* owner)
{
    return owner != nullptr ? owner->getConnectionManager() : nullptr;
}
} // namespace

// Shared by plain and modulation inputs, so both are positioned, grouped and registered alike.
void MorvoxModulePanel::placeInput(ACableInput* jack, const std::string& group, int32_t x, int32_t y)
{
    jack->setPosition(x, y);
    jack->setGroupName(group);
    if (auto* manager = managerOf(owner_))
        manager->registerInput(jack, group);
}

ACableInput* MorvoxModulePanel::addCableInput(int32_t param, const std::string& label, const std::string& group, int32_t x,
                                              int32_t y, int32_t look)
{
    auto* jack = add<ACableInput>(jackLook(gui_, inputLookFor(param, look)), owner_, param, label, kJackFamily);
    placeInput(jack, group, x, y);
    return jack;
}

ACableOutput* MorvoxModulePanel::addCableOutput(int32_t output, const std::string& label, const std::string& group,
                                                int32_t x, int32_t y, int32_t colour)
{
    // Outputs all use the plain look; the colour index set below is what varies between them.
    auto* jack = add<ACableOutput>(jackLook(gui_, lookIndex(looks::JackLookId::Plain)), owner_, output, label, kJackFamily);
    if (auto* manager = managerOf(owner_))
        manager->registerOutput(jack, group);
    jack->setPosition(x, y);
    jack->setColourIndex(colour);
    jack->setGroupName(group);
    return jack;
}

AModulationInput* MorvoxModulePanel::addModulationInput(int32_t param, int32_t levelParam, const std::string& label,
                                                        const std::string& group, int32_t x, int32_t y)
{
    // The look is fixed, so a look given in a modulation row has no effect.
    auto* jack = add<AModulationInput>(jackLook(gui_, lookIndex(looks::JackLookId::Modulation)), owner_, param, levelParam, label, kJackFamily);
    placeInput(jack, group, x, y);
    return jack;
}

void MorvoxModulePanel::buildRows(const layout::Panel& panel,
                                  const std::function<AComponent*(const layout::Widget&)>& special,
                                  const std::function<void(const layout::Widget&, AComponent*)>& created)
{
    using layout::Kind;
    for (const auto& section : panel.sections) {
        const std::string group = section.group;
        // A section is a range in the panel's single widget table: first 4 and count 3 cover rows
        // 4, 5 and 6. The range must lie within the table.
        for (int i = section.first; i < section.first + section.count; ++i) {
            const auto& w = panel.widgets[size_t(i)];
            AComponent* c = nullptr;
            switch (w.kind) {
            case Kind::Slider: c = addSlider(w.look.index, w.id, w.x, w.y); break;
            case Kind::Knob: c = addKnob(w.look.index, w.id, w.x, w.y); break;
            case Kind::Switch: c = addSwitch(w.look.index, w.id, w.x, w.y); break;
            case Kind::Lamp: c = addLamp(w.look.index, w.id, w.x, w.y); break;
            case Kind::Kick: c = addKickButton(w.look.index, w.id, w.x, w.y); break;
            case Kind::Button: c = addButton(w.look.index, w.x, w.y); break;
            case Kind::Input: c = addCableInput(w.id, w.label, group, w.x, w.y, w.look.index); break;
            case Kind::Output: c = addCableOutput(w.id, w.label, group, w.x, w.y, w.colour); break;
            case Kind::ModInput: c = addModulationInput(w.id, w.level, w.label, group, w.x, w.y); break;
            // Without a callback, rows of other kinds are skipped.
            default: c = special ? special(w) : nullptr; break;
            }
            // A row that produced no component is not reported, so created can rely on a non-null
            // pointer.
            if (c != nullptr && created)
                created(w, c);
        }
    }
}

} // namespace morvox
