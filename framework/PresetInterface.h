#pragma once
// Each plug-in instance's handle on the preset library that all instances of the process share.
// The first instance creates the library, later ones join it, and the framework releases it when
// the last instance goes (releasePresetStore).
#include "PresetBankStore.h"
#include "PresetFolderConfig.h"

#include <string>
#include <utility>

namespace morvox {

// The names of a preset: its bank, sub-bank and preset.
struct PresetNames
{
    std::string bank;
    std::string subBank;
    std::string preset;
    bool operator==(const PresetNames&) const = default;
};

class VstInstPresetInterface : public PresetTreeListener
{
public:
    VstInstPresetInterface(const std::string& productName, const std::string& shortProductName);
    ~VstInstPresetInterface() override;
    VstInstPresetInterface(const VstInstPresetInterface&) = delete;
    VstInstPresetInterface& operator=(const VstInstPresetInterface&) = delete;

    // Every file object of the framework is made with it.
    const PresetFolderConfig* folderConfig() const { return &config_; }

    // The library of the process; it outlives every instance but the last one's release.
    PresetBankStore& presetStore() const { return *store_; }

    // Where the next save goes, and the names the editor shows for the current sound.
    const PresetNames& saveNames() const { return saveNames_; }
    void setSaveNames(PresetNames names) { saveNames_ = std::move(names); }
    const PresetNames& currentNames() const { return currentNames_; }
    void setCurrentNames(PresetNames names) { currentNames_ = std::move(names); }

    // PresetTreeListener [the editing thread].
    void banksChanged() override {}
    void subBanksChanged() override {}
    void presetsChanged() override {}

private:
    PresetFolderConfig config_;
    PresetBankStore* store_ = nullptr;
    PresetNames saveNames_;
    PresetNames currentNames_;
};

// Called by the framework when the last instance of the process goes, under presetStoreMutex:
// the library writes its cache and goes, and so do the shared preferences.
void releasePresetStore();

} // namespace morvox
