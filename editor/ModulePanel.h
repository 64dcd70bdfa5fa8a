#pragma once
// A module section of the front panel: builds its widgets and jacks from its layout rows. The
// jacks register with the owner's connection manager under their section's group name, which is
// how the cable menus list them.
#include "AComponent.h"
#include "PanelLayout.h"

#include <functional>
#include <string>

namespace morvox {

class ACableInput;
class ACableOutput;
class AModulationInput;

class MorvoxModulePanel : public APanel
{
public:
    // The jack family every front-panel jack belongs to.
    static constexpr int32_t kJackFamily = 1;

    MorvoxModulePanel(InstrumentInterface* owner, GuiInterface* gui);

    ACableInput* addCableInput(int32_t param, const std::string& label, const std::string& group, int32_t x, int32_t y,
                               int32_t look = 1);
    ACableOutput* addCableOutput(int32_t output, const std::string& label, const std::string& group, int32_t x, int32_t y,
                                 int32_t colour);
    AModulationInput* addModulationInput(int32_t param, int32_t levelParam, const std::string& label,
                                         const std::string& group, int32_t x, int32_t y);

protected:
    // Creates every row in table order; rows of kinds the panel makes itself (curve view, keyboard,
    // hit zones) are handed to special, which returns the component it added (or null). Each
    // created component is then passed to created with its row.
    void buildRows(const layout::Panel& panel,
                   const std::function<AComponent*(const layout::Widget&)>& special,
                   const std::function<void(const layout::Widget&, AComponent*)>& created);

private:
    void placeInput(ACableInput* jack, const std::string& group, int32_t x, int32_t y);
};

} // namespace morvox
