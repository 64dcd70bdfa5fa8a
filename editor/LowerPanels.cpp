/*
 * Fills the sequencer and keyboard panels from layout tables 1 and 2. The sequencer needs only the
 * standard widget kinds, while the keyboard panel supplies a callback for its keyboard and hit
 * zone. A click on that zone shows the build text, then posts a click to the frame.
 */
#include "LowerPanels.h"

#include "MorvoxInterface.h"
#include "OnScreenKeyboard.h"
#include "UserDialogs.h"

#include <cstdio>

#ifndef MORVOX_VERSION_TEXT
// The build may define these three macros; each must be a string literal, since the revision is
// joined to its quotes by literal concatenation.
#define MORVOX_VERSION_TEXT "0.0.0"
#endif
#ifndef MORVOX_BUILD_NUMBER
#define MORVOX_BUILD_NUMBER "0"
#endif
#ifndef MORVOX_REVISION
#define MORVOX_REVISION "unknown"
#endif

namespace morvox {

MorvoxSequencerPanel::MorvoxSequencerPanel(InstrumentInterface* owner, GuiInterface* gui) : MorvoxModulePanel(owner, gui)
{
    buildRows(layout::kPanels[1], nullptr, nullptr);
}

MorvoxKeyboardPanel::MorvoxKeyboardPanel(InstrumentInterface* owner, GuiInterface* gui) : MorvoxModulePanel(owner, gui)
{
    buildRows(
        layout::kPanels[2],
        [this, owner, gui](const layout::Widget& w) -> AComponent* {
            AComponent* c = nullptr;
            if (w.kind == layout::Kind::Keyboard)
                c = keyboard_ = add<MorvoxKeyboardComponent>(owner, gui);
            else if (w.kind == layout::Kind::HitZone)
                c = add<AHitZone>(0, this);
            // buildRows does not place components made by this callback, so their bounds are set
            // here.
            if (c != nullptr)
                c->setBounds(w.x, w.y, w.width, w.height);
            return c;
        },
        nullptr);
}

std::string MorvoxKeyboardPanel::aboutText()
{
    char text[256];
    std::snprintf(text, sizeof text, "%s %s   %s\n%s\n(%s / %s)", MORVOX_VERSION_TEXT, MORVOX_BUILD_NUMBER, "64-bit",
                  "\"" MORVOX_REVISION "\"", __DATE__, __TIME__);
    return text;
}

void MorvoxKeyboardPanel::hitZoneClicked(int32_t)
{
    userDialogs().showMessage(UserDialogs::Icon::Info, "Morvox", aboutText());
    // The box took the release of the click that opened it.
    if (auto* instrument = dynamic_cast<MorvoxInterface*>(getOwner()))
        instrument->postClickToFrame();
}

} // namespace morvox
