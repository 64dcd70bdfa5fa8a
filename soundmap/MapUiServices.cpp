#include "MapUiServices.h"

#include "GuiSupport.h"
#include "MapBuilderSettings.h"

#include <memory>

namespace morvox {

namespace {

bool displayAvailable() { return prepareDesktop(); }

class JuceMapUiServices final : public MapUiServices
{
public:
    int showMenu(juce::PopupMenu& menu) override { return displayAvailable() ? menu.show() : 0; }

    bool runMapBuilder(ISoundMapSupport& support, MapBuildOutcome& outcome) override
    {
        PresetMapBuilder builder(support);
        const bool finished = builder.runThread(juce::Thread::Priority::normal);
        outcome = builder.outcome();
        return finished;
    }

    bool editWeights(juce::Component& centreOn, MapWeightSet& weights) override
    {
        if (!displayAvailable())
            return false;
        // The dialog does not own its content: it is deleted here whatever the answer.
        auto settings = std::make_unique<MapBuilderSettings>();
        settings->setWeight("Inst", weights.instrument);
        settings->setWeight("Att", weights.attributes);
        settings->setWeight("Par", weights.parameters);
        settings->setWeight("Matx", weights.matrix);
        const int result = juce::DialogWindow::showModalDialog("Generation settings", settings.get(), &centreOn,
                                                               juce::Colours::white, true, false);
        if (result != MapBuilderSettings::kOkResult)
            return false;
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

ScopedMapUiServices::ScopedMapUiServices(MapUiServices& services) : previous_(installed) { installed = &services; }
ScopedMapUiServices::~ScopedMapUiServices() { installed = previous_; }

} // namespace morvox
