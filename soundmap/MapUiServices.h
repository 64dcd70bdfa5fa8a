#pragma once
// The modal parts of the sound map that a test cannot sit through: the pop-up menus, the map
// rebuild behind its progress window, the weights dialog and the clipboard. Message boxes go
// through the framework's userDialogs(). The default services show JUCE's; tests install
// scripted ones for a scope. [message thread]
#include "MapWeights.h"
#include "PresetMapBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvox {

class MapUiServices
{
public:
    virtual ~MapUiServices() = default;
    // The chosen item's id, 0 when the menu was dismissed.
    virtual int showMenu(juce::PopupMenu& menu) = 0;
    // Runs a whole rebuild behind the progress window; true when it ended by itself.
    virtual bool runMapBuilder(ISoundMapSupport& support, MapBuildOutcome& outcome) = 0;
    // The weights dialog centred on the given component; true on OK, with the weights read back.
    virtual bool editWeights(juce::Component& centreOn, MapWeightSet& weights) = 0;
    virtual void copyTextToClipboard(const juce::String& text) = 0;
};

MapUiServices& mapUiServices();

class ScopedMapUiServices
{
public:
    explicit ScopedMapUiServices(MapUiServices& services);
    ~ScopedMapUiServices();
    ScopedMapUiServices(const ScopedMapUiServices&) = delete;
    ScopedMapUiServices& operator=(const ScopedMapUiServices&) = delete;

private:
    MapUiServices* previous_;
};

} // namespace morvox
