#pragma once
// Small file helpers shared by the preset library's tree, folder and cache code.
#include "FileIO.h"
#include "StagingNames.h"

#include <string>
#include <string_view>

namespace morvox::presetfiles {

inline constexpr const char* kBankNameFile = "NomPreset";
inline constexpr const char* kSubBankNameFile = "NomBanque";
inline constexpr const char* kPresetNameFile = "NomInstrument";
inline constexpr const char* kParametersFile = "Parametres";
inline constexpr const char* kFactoryWord = "FACTORY";
// In a bank folder beside its name file: the bank was found to hold every preset of the bank file
// of its name, so an autoload leaves it as the user keeps it from then on.
inline constexpr const char* kWholeBankMark = "Whole";
// The hidden folder of a new entry, an import or a removal has a name of StagingNames.h, made
// here and checked to be free: only one process writes the tree at a time. Empty when no free one
// was found.
std::string freeStagingName(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                            staging::Kind kind);

inline std::string join(const PresetFolderConfig& config, const std::string& parent, std::string_view child)
{
    return parent.empty() ? std::string(child) : parent + config.pathSeparator + std::string(child);
}

inline std::string numbered(char letter, int number)
{
    return letter + std::to_string(number);
}

// Whether a file or a folder of that path exists.
inline bool pathExists(CCPFileIO& io, const std::string& path)
{
    if (io.countFiles(path.c_str()) >= 0)
        return true;
    if (io.open(path.c_str(), "rb") == kFileOk) {
        io.close();
        return true;
    }
    return false;
}

// Writes a whole small file; the old one stays as it was when this fails.
inline int writeWholeFile(CCPFileIO& io, const std::string& path, const char* mode, std::string_view bytes)
{
    int result = io.open(path.c_str(), mode);
    if (result != kFileOk)
        return result;
    if (!bytes.empty())
        result = io.write(bytes.data(), 1, bytes.size());
    const int closed = io.close();
    return result != kFileOk ? result : closed;
}

// Creates folder <letter><number> in parent and writes its name file (mode "w", the name only),
// and with withParameters an empty "Parametres". Written whole under a hidden name first, so
// that the folder appears complete or not at all.
int createNamedFolder(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent, char letter,
                      int number, const char* nameFile, const std::string& name, bool withParameters);

// A new entry with what lies below it: a bank holds one sub-bank, which holds one preset.
struct NewEntry
{
    enum Level { Bank, SubBank, Preset };
    Level level;
    NewPresetNames names;
    const ParametersWriter* writer; // the preset's parameters; none: an empty file
};

// Writes the entry's folder as finalName in parent: whole under a hidden name of this process's
// own, then moved into place in one rename. Nothing stays when any step fails.
int createEntryFolder(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                      const std::string& finalName, const NewEntry& entry);

// Moves a folder out of the library's sight (a hidden name) and deletes it with its content, so
// that a deletion stopped half way never leaves a half-deleted entry in the library. The code is
// that of moving it away; a folder that is not there counts as removed.
int removeFolderTree(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                     const std::string& name);

// Whether the name file at path names the entry: its text up to the end of its first line or its
// first byte 0, with a factory bank's word after the name, or only its first word as the tree's
// reader takes it.
bool nameFileNames(CCPFileIO& io, const std::string& path, const std::string& name);

// The first folder number from start on that no sibling uses and no folder on disk has.
template <class Records>
int freeFolderNumber(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent, char letter,
                     const Records& siblings, int start)
{
    for (int n = start;; ++n) {
        bool used = false;
        for (const auto& record : siblings)
            used = used || record->index == n;
        if (!used && !pathExists(io, join(config, parent, numbered(letter, n))))
            return n;
    }
}

} // namespace morvox::presetfiles
