/*
 * Builds the folder configuration by value: the two names come from the caller, the registry key,
 * bank extension and file tag from globals, the rest from literals.
 */
#include "PresetFolderConfig.h"

#include "LoadTimeGlobals.h"

namespace morvox {

PresetFolderConfig makePresetFolderConfig(const std::string& product, const std::string& shortProduct)
{
    // Designated initializers must follow the order of the struct's fields. midiTemplateFile
    // spells out "save" itself, so changing presetFolder alone does not move it.
    return PresetFolderConfig {
        .registryKey = registryKeyPath,
        .productName = product,
        .bankExtension = bankFileExtension,
        .presetFolder = "save",
        .defaultName = "defaut",
        .midiTemplateFile = "save\\controlMidi",
        .controlFolder = "control",
        .pathSeparator = "\\",
        .tagCacheFile = "ambt.dat",
        .sessionMarkerFile = "session.dat",
        .runningMarkerPrefix = "running",
        .modifiedMarkerPrefix = "modified",
        .shortProductName = shortProduct,
        .fileTag = productFileTag,
    };
}

PresetFolderConfig morvoxFolderConfig()
{
    return makePresetFolderConfig(productName, productShortName);
}

} // namespace morvox
