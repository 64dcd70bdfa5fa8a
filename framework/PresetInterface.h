#pragma once
// Each plug-in instance's handle on the shared preset library. For now it owns the instance's
// folder configuration; the library view joins it here.
#include "FileIO.h"
#include "PresetFolderConfig.h"

#include <memory>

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

    // The old MIDI template "save\controlMidi", open for reading; null when it cannot be opened.
    std::unique_ptr<CCPFileIO> openMidiControlFileForRead() const
    {
        auto file = createFileIO(config_);
        if (file->open(config_.midiTemplateFile.c_str(), "r") != kFileOk)
            return nullptr;
        return file;
    }

    // Where the next save goes, and the names the editor shows for the current sound.
    const PresetNames& saveNames() const { return saveNames_; }
    void setSaveNames(PresetNames names) { saveNames_ = std::move(names); }
    const PresetNames& currentNames() const { return currentNames_; }
    void setCurrentNames(PresetNames names) { currentNames_ = std::move(names); }

private:
    PresetFolderConfig config_;
    PresetNames saveNames_;
    PresetNames currentNames_;
};

} // namespace morvox
