#include "ControlManagerLearnModel.h"

namespace morvox {

std::vector<std::string> ControlManagerLearnModel::mapNames()
{
    std::vector<std::string> names;
    for (const juce::String& name : manager_.mapNames())
        names.push_back(name.toStdString());
    return names;
}

std::string ControlManagerLearnModel::selectedMapName()
{
    // The shared empty map has no name: then nothing is selected.
    const ControlMap* map = manager_.currentMap();
    return map != nullptr ? map->name().toStdString() : std::string();
}

} // namespace morvox
