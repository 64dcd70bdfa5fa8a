#pragma once
// For the tests that drive the sound map through the instrument linked in: our own bank in the
// autoload folder of a fresh data folder, and the map built from it.
#include "CMorvox.h"
#include "PresetMapBuilder.h"
#include "TestDataFolder.h"

#include <filesystem>

namespace morvox {

inline void putOurBank(const ScopedDataFolder& data)
{
    std::filesystem::create_directories(data / "autoload");
    std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2",
                               std::filesystem::copy_options::overwrite_existing);
}

// The rebuild a user starts from the map's menu, without its progress window.
inline MapBuildOutcome buildMapOf(CMorvox& plugin)
{
    struct Silent final : MapBuildProgress
    {
        bool stopRequested() override { return false; }
        void showStep(double, const juce::String&) override {}
    } progress;
    return buildPresetMap(plugin, progress);
}

} // namespace morvox
