#pragma once
// Each plug-in instance's handle on the shared preset library. For now it owns the instance's
// folder configuration; the library view joins it here.
#include "PresetFolderConfig.h"

#include <string>

namespace morvox {

class VstInstPresetInterface
{
public:
    VstInstPresetInterface(const std::string& productName, const std::string& shortProductName)
        : config_(makePresetFolderConfig(productName, shortProductName))
    {
    }
    virtual ~VstInstPresetInterface() = default;
    VstInstPresetInterface(const VstInstPresetInterface&) = delete;
    VstInstPresetInterface& operator=(const VstInstPresetInterface&) = delete;

    // Every file object of the framework is made with it.
    const PresetFolderConfig* folderConfig() const { return &config_; }

private:
    PresetFolderConfig config_;
};

} // namespace morvox
