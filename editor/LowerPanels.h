#pragma once
// The two lower sections of the front panel: the sequencer with its voice settings, LFO and step
// lamps, and the keyboard section with its jacks, the playable keyboard and the about box.
#include "ModulePanel.h"
#include "Receptors.h"

#include <string>

namespace morvox {

class MorvoxKeyboardComponent;

class MorvoxSequencerPanel : public MorvoxModulePanel
{
public:
    MorvoxSequencerPanel(InstrumentInterface* owner, GuiInterface* gui);
};

class MorvoxKeyboardPanel : public MorvoxModulePanel, public AHitZoneListener
{
public:
    MorvoxKeyboardPanel(InstrumentInterface* owner, GuiInterface* gui);

    // Shows the about box (the panel has one zone).
    void hitZoneClicked(int32_t zone) override;
    MorvoxKeyboardComponent* keyboard() const { return keyboard_; }

    // The about box's text: version, build, word size, revision, build date and time.
    static std::string aboutText();

private:
    MorvoxKeyboardComponent* keyboard_ = nullptr;
};

} // namespace morvox
