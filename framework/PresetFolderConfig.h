#pragma once
// The product's names and the names of its files and folders. Every file object is made with one.
// Paths inside it use "\" as the Windows build writes them; the file layer maps them to "/".
#include <cstdint>
#include <string>

namespace morvox {

struct PresetFolderConfig
{
    std::string registryKey;          // "Software\Ondrel\Morvox" (no Linux counterpart)
    std::string productName;          // data folder, folder names, messages
    std::string bankExtension;        // ".mvxbank2": bank files, choosers, autoload
    std::string presetFolder;         // "save"
    std::string defaultName;          // "defaut"
    std::string midiTemplateFile;     // "save\controlMidi"
    std::string controlFolder;        // "control"
    std::string pathSeparator;        // "\"
    std::string tagCacheFile;         // "ambt.dat"
    std::string sessionMarkerFile;    // "session.dat"
    std::string runningMarkerPrefix;  // "running"
    std::string modifiedMarkerPrefix; // "modified"
    std::string shortProductName;     // "Morvox"
    std::uint32_t fileTag = 0;        // "MVX2", heads bank files and the tag cache

    std::string getBankExtension() const { return bankExtension; }
};

// The complete configuration of a product, built in one step so that every copy taken of it (the
// preset library keeps one) already holds the bank extension and the registry key.
PresetFolderConfig makePresetFolderConfig(const std::string& productName, const std::string& shortProductName);

// The configuration of this product, from the load-time names.
PresetFolderConfig morvoxFolderConfig();

} // namespace morvox
