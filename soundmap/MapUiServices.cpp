/*
 * Runs the sound map's modal windows with JUCE and keeps the choice of which services are in use.
 * Each modal call asks ModalBoxScope whether it may show, then registers a way to end the box
 * while its loop runs. Callers reach the current services through mapUiServices();
 * ScopedMapUiServices objects swap them and must end in reverse order of creation, since each
 * restores what it found.
 */
#include "MapUiServices.h"

#include "GuiSupport.h"
#include "MapBuilderSettings.h"
#include "UserDialogs.h"

#include <memory>

namespace morvox {

namespace {

bool displayAvailable() { return prepareDesktop(); }

class JuceMapUiServices final : public MapUiServices
{
public:
    int showMenu(juce::PopupMenu& menu) override
    {
        // A refusal looks like a dismissed menu, so callers need no separate case.
        if (!ModalBoxScope::mayShow() || !displayAvailable())
            return 0;
        ModalBoxScope scope;
        scope.setEnd([] { juce::PopupMenu::dismissAllActiveMenus(); });
        return menu.show();
    }

    bool runMapBuilder(ISoundMapSupport& support, MapBuildOutcome& outcome) override
    {
        // On this path outcome is left as the caller set it.
        if (!ModalBoxScope::mayShow())
            return false;
        ModalBoxScope scope;
        PresetMapBuilder builder(support);
        // The worker sees the request between presets; the window goes once it has stopped.
        scope.setEnd([&builder] { builder.signalThreadShouldExit(); });
        const bool finished = builder.runThread(juce::Thread::Priority::normal);
        // Read after a cancelled run too, so the caller can tell a file error from a cancel.
        outcome = builder.outcome();
        return finished;
    }

    bool editWeights(juce::Component& centreOn, MapWeightSet& weights) override
    {
        if (!ModalBoxScope::mayShow() || !displayAvailable())
            return false;
        ModalBoxScope scope;
        // The dialog does not own its content: it is deleted here whatever the answer.
        auto settings = std::make_unique<MapBuilderSettings>();
        // The sliders hold 0 to 10, so a weight outside that range comes back clamped after OK.
        settings->setWeight("Inst", weights.instrument);
        settings->setWeight("Att", weights.attributes);
        settings->setWeight("Par", weights.parameters);
        settings->setWeight("Matx", weights.matrix);
        // As showModalDialog makes it; the window deletes itself when its loop ends.
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Generation settings";
        options.content.setNonOwned(settings.get());
        options.componentToCentreAround = &centreOn;
        options.dialogBackgroundColour = juce::Colours::white;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = false;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;
        const juce::Component::SafePointer<juce::DialogWindow> dialog(options.launchAsync());
        // The captured SafePointer turns null once the window has deleted itself, so a late call
        // does nothing; 0 counts as a cancel.
        scope.setEnd([dialog] {
            if (dialog != nullptr)
                dialog->exitModalState(0);
        });
        const int result = dialog != nullptr ? dialog->runModalLoop() : 0;
        if (result != MapBuilderSettings::kOkResult)
            return false;
        // The content outlives the window, so its sliders can still be read here.
        weights.instrument = settings->getWeight("Inst");
        weights.attributes = settings->getWeight("Att");
        weights.parameters = settings->getWeight("Par");
        weights.matrix = settings->getWeight("Matx");
        return true;
    }

    void copyTextToClipboard(const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard(text); }
};

JuceMapUiServices juceServices;
MapUiServices* installed = nullptr;

} // namespace

MapUiServices& mapUiServices() { return installed != nullptr ? *installed : juceServices; }

// previous_ must be taken before installed is overwritten; the services are only referenced and
// have to outlive the scope.
ScopedMapUiServices::ScopedMapUiServices(MapUiServices& services) : previous_(installed) { installed = &services; }
ScopedMapUiServices::~ScopedMapUiServices() { installed = previous_; }

} // namespace morvox
