// Builds a bank file from preset text files: presets/<sub-bank>/<NN>-<name>.txt becomes preset
// <name> of sub-bank <sub-bank>, in file-name order. The files are laid out as a bank folder of
// a scratch data folder and exported from there, so the file is exactly what the plug-in's own
// export writes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BankFile.h"
#include "KnownFolders.h"
#include "PresetFolderConfig.h"

namespace fs = std::filesystem;

namespace {

// Gives either the subfolders or the .txt files, leaving out names that begin with a dot.
// Directory iteration has no fixed order, hence the sort. It compares text, so "10-" comes before
// "2-" and numbers need leading zeros.
std::vector<fs::path> sortedEntries(const fs::path& folder, bool folders)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() == folders && entry.path().filename().string()[0] != '.' &&
            (folders || entry.path().extension() == ".txt"))
            entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Creates the missing parent folders, so callers can write the tree in any order.
void put(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Binary mode here and in put carries the preset text over byte for byte.
std::string contents(const fs::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// A tree folder name: a letter and a decimal index.
std::string numbered(char letter, int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%d", letter, index);
    return name;
}

// "07-WarmPad" -> "WarmPad".
std::string presetName(const fs::path& file)
{
    const std::string stem = file.stem().string();
    const auto dash = stem.find('-');
    return dash == std::string::npos ? stem : stem.substr(dash + 1);
}

} // namespace

// Exits with 2 for wrong usage, 1 for any failure and 0 once the bank is written and closed.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: morvox-bankmaker PRESET_FOLDER BANK_NAME OUT.mvxbank2\n");
        return 2;
    }
    const fs::path presets = argv[1];
    const fs::path out = fs::absolute(argv[3]);
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "morvox-bank-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("morvox-bankmaker");
        return 1;
    }
    const fs::path scratch = pattern;
    ::setenv(morvox::kDataFolderVariable, scratch.c_str(), 1);

    // Stays 1 when the output cannot be opened or an exception ends the work early.
    int status = 1;
    try {
        const fs::path bank = scratch / "save" / "P0";
        put(bank / "NomPreset", argv[2]);
        int s = 0;
        for (const auto& subBank : sortedEntries(presets, true)) {
            // Indexes count up from 0 in sorted order and ignore the number in the name: if
            // "07-WarmPad.txt" is the third file of the second sub-bank, it lands in B1/I2.
            const fs::path subFolder = bank / numbered('B', s++);
            put(subFolder / "NomBanque", subBank.filename().string());
            // Restarts for each sub-bank, as presets are numbered within their own folder.
            int p = 0;
            for (const auto& file : sortedEntries(subBank, false)) {
                const fs::path presetFolder = subFolder / numbered('I', p++);
                put(presetFolder / "NomInstrument", presetName(file));
                put(presetFolder / "Parametres", contents(file));
            }
        }
        const morvox::PresetFolderConfig config = morvox::morvoxFolderConfig();
        auto io = morvox::createFileIO(config);
        if (io->openAbsolute(out.c_str(), "wb") == morvox::kFileOk) {
            status = morvox::exportBankFromTree(config, io.get(), 0, config.presetFolder, 0, -1, -1);
            // A failed close turns a success into a write error but does not hide an earlier
            // export error.
            if (io->close() != morvox::kFileOk && status == 0)
                status = morvox::kBankFileWriteError;
        }
        if (status != 0)
            std::fprintf(stderr, "morvox-bankmaker: %s: %s\n", out.c_str(), morvox::bankFileStatusText(status));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvox-bankmaker: %s\n", e.what());
    }
    // Cleanup runs after success and failure alike. The error_code form does not report trouble by
    // throwing, and a scratch folder that cannot be removed leaves the exit code as it is.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status == 0 ? 0 : 1;
}
