/*
 * Forwards what the learn menu asks to the control manager and converts names between UTF-8
 * std::string and juce::String on the way. Each method asks manager_() anew and uses the pointer
 * for that one call. A null manager turns commands into no-ops and queries into an empty or false
 * answer.
 */
#include "ControlManagerLearnModel.h"

namespace morvox {

namespace {

// The bytes are read by count, not up to a terminator, so the size must fit in an int.
juce::String fromUtf8(const std::string& name) { return juce::String::fromUTF8(name.data(), int(name.size())); }

} // namespace

std::vector<std::string> ControlManagerLearnModel::mapNames()
{
    std::vector<std::string> names;
    if (ControlManager* manager = manager_())
        for (const juce::String& name : manager->mapNames())
            names.push_back(name.toStdString());
    return names;
}

std::string ControlManagerLearnModel::selectedMapName()
{
    // The shared empty map has no name: then nothing is selected.
    ControlManager* manager = manager_();
    // A null manager and a null map both end in the empty name, which isSelectedMap() never
    // matches.
    const ControlMap* map = manager != nullptr ? manager->currentMap() : nullptr;
    return map != nullptr ? map->name().toStdString() : std::string();
}

void ControlManagerLearnModel::selectMap(const std::string& name)
{
    if (ControlManager* manager = manager_())
        manager->selectMap(fromUtf8(name));
}

void ControlManagerLearnModel::selectMapOrCreate(const std::string& name)
{
    if (ControlManager* manager = manager_())
        manager->selectMapOrCreate(fromUtf8(name));
}

void ControlManagerLearnModel::saveMapAs(const std::string& name)
{
    if (ControlManager* manager = manager_())
        manager->saveMapAs(fromUtf8(name));
}

void ControlManagerLearnModel::deleteCurrentMap()
{
    if (ControlManager* manager = manager_())
        manager->deleteCurrentMap();
}

bool ControlManagerLearnModel::isLearning()
{
    ControlManager* manager = manager_();
    return manager != nullptr && manager->isLearning();
}

void ControlManagerLearnModel::setLearning(bool on)
{
    if (ControlManager* manager = manager_())
        manager->setLearning(on);
}

} // namespace morvox
