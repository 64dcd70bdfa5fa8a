#pragma once
// Bank files (".mvxbank2"): a whole bank, one sub-bank or one preset of the library as a flat
// stream of tagged chunks, read by position:
//
//   file tag + version, BANK name, NBSB count,
//   per sub-bank:  SBNK name, NBPR count,
//   per preset:    PRST name, NBPA count,
//   per parameter: PARA name, PARV value.
//
// A parameter pair is two words of the preset's "Parametres" file, so the word stream of the file
// survives the trip whatever its lines hold. Counts are "%.2d" decimal texts.
//
// Bank files come from other machines: the reader takes the whole file into memory and checks it
// before anything touches the folder tree, and it writes the new bank folder under a hidden name
// that it renames into place only once complete. A refused file leaves the library and the tree
// exactly as they were.
#include "ChunkRecord.h"
#include "FileIO.h"
#include "PresetBankStore.h"
#include "PresetFolderConfig.h"

#include <memory>
#include <string>
#include <vector>

namespace morvox {

enum BankFileStatus : int {
    kBankFileOk = 0,
    kBankFileNotFound = -1,      // a part of the tree to export is missing
    kBankFileNoBankChunk = -1,   // the second chunk of a file read is no BANK (the same code)
    kBankFileShortRead = -2,     // the file ends inside a chunk, or a length is past what a chunk holds
    kBankFileWriteError = -3,    // a chunk could not be written
    kBankFileBadCount = -5,      // a count of 0 or less (parameters: below 0), or above what a bank holds
    kBankFileBadText = -7,       // a name or value that the library could not keep as it stands
    kBankFileTrailingData = -9,  // more chunks than the counts say
    kBankFileAlreadyLoaded = -10,
    kBankFileTreeError = -11,    // the new bank folder could not be written
    kBankFileNotAsListed = -12,  // a folder to export is missing or holds another name than the library lists
};

enum class BankExportType : int { Bank = 0, SubBank = 1, Preset = 2 };

// A short English text for a status, for logs.
const char* bankFileStatusText(int status);

// Whether an import's status says the file itself could not be read as a bank (the library was
// not touched): the codes of the reader, which shows a box only for a file whose second chunk is
// no bank, and none for the others.
inline bool isBankFileReadFailure(int status)
{
    return status < 0 && status >= kBankFileTrailingData && status != kBankFileWriteError;
}

// Limits of what the reader accepts. Names longer than the library's unique-name buffer are
// refused; counts stop where preset ids would no longer tell presets apart.
inline constexpr std::size_t kBankFileMaxName = 127;
inline constexpr int kBankFileMaxSubBanks = 998;
inline constexpr int kBankFileMaxPresets = 998;
inline constexpr int kBankFileMaxParameters = 65536;

// Writes part of the tree's bank folder saveFolder\P<bankFolder> into file, open for writing.
// The tree is read completely before the first chunk is written. Any other export type writes
// nothing and returns 0.
[[nodiscard]] int exportBankFromTree(const PresetFolderConfig& config, CCPFileIO* file, int exportType, const std::string& saveFolder,
                       int bankFolder, int subBank, int preset);

// A part of the library as its tree lists it: the folder numbers and names of a bank, of the
// sub-banks chosen and of their presets.
struct ListedPreset
{
    int folder = -1;
    std::string name;
};
struct ListedSubBank
{
    int folder = -1;
    std::string name;
    std::vector<ListedPreset> presets;
};
struct ListedBank
{
    int folder = -1;
    std::string name;
    std::vector<ListedSubBank> subBanks;
};

// Writes exactly the listed folders of saveFolder into file, open for writing, once each of them
// is read: kBankFileNotAsListed, with nothing written, when one is missing or its name file holds
// another name than the listed one.
[[nodiscard]] int exportListedFromTree(const PresetFolderConfig& config, CCPFileIO* file, const std::string& saveFolder,
                                       const ListedBank& listed);

// Reads a bank file (open for reading) into bank. Nothing is written anywhere.
[[nodiscard]] int readBankFile(const PresetFolderConfig& config, CCPFileIO* file, PresetBank& bank);

// The box a user's import shows for a file whose second chunk is no "BANK" (kBankFileNoBankChunk
// from a file that was there), through the framework's dialogs; it returns when the user closes it.
void showImportFailed();

// Writes bank into the tree as save\P<folderNumber>, which must not exist yet: under a hidden
// name first, renamed into place when complete, removed when anything fails.
[[nodiscard]] int saveBankToTree(const PresetFolderConfig& config, const PresetBank& bank, int folderNumber);

} // namespace morvox
