// The preset library's folder tree: name files, folder creation and removal, renumbering, the
// repair, and the marker files through which processes sharing the data folder coordinate.
#include "PresetBankStore.h"
#include "PresetLibraryFiles.h"
#include "PresetStoreGuards.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <unistd.h>

#include <juce_core/juce_core.h>

namespace morvox {

using namespace presetfiles;

namespace presetfiles {

namespace {

// The files of the entry inside its folder, which exists.
int writeEntryFiles(CCPFileIO& io, const PresetFolderConfig& config, const std::string& folder, const NewEntry& entry,
                    NewEntry::Level level)
{
    static constexpr const char* nameFiles[] = { kBankNameFile, kSubBankNameFile, kPresetNameFile };
    const std::string* names[] = { &entry.names.bank, &entry.names.subBank, &entry.names.preset };
    if (const int result = writeWholeFile(io, join(config, folder, nameFiles[level]), "w", *names[level]);
        result != kFileOk)
        return result;
    if (level != NewEntry::Preset) {
        const char letter = level == NewEntry::Bank ? 'B' : 'I';
        if (const int result = io.createFolder(folder.c_str(), numbered(letter, 0).c_str()); result != kFileOk)
            return result;
        return writeEntryFiles(io, config, join(config, folder, numbered(letter, 0)), entry,
                               NewEntry::Level(level + 1));
    }
    if (const int result = io.open(join(config, folder, kParametersFile).c_str(), "wb"); result != kFileOk)
        return result;
    const int written = entry.writer && *entry.writer ? (*entry.writer)(io, entry.names) : kFileOk;
    const int closed = io.close();
    return written != kFileOk ? written : closed;
}

} // namespace

namespace {

// Writes a folder as finalName in parent: filled under a hidden name of this process's own, then
// moved into place in one rename. Nothing stays when a step fails.
template <class Fill>
int writeFolderWhole(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                     const std::string& finalName, Fill fill)
{
    const std::string hiddenName = freeStagingName(io, config, parent, staging::Kind::NewEntry);
    if (hiddenName.empty())
        return kFileFailed;
    const std::string folder = join(config, parent, hiddenName);
    if (const int result = io.createFolder(parent.c_str(), hiddenName.c_str()); result != kFileOk)
        return result;
    int result = fill(folder);
    if (result == kFileOk)
        result = io.renameFile(parent.c_str(), hiddenName.c_str(), finalName.c_str());
    if (result != kFileOk)
        io.deleteFolder(folder.c_str());
    return result;
}

} // namespace

std::string freeStagingName(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                            staging::Kind kind)
{
    // Taken only when a process of this id that ended left one of the name. A folder where every
    // name seems to exist (a broken file system) gets none, and the edit fails on the empty name.
    for (int attempt = 0; attempt < 64; ++attempt)
        if (std::string name = staging::freshName(kind); !pathExists(io, join(config, parent, name)))
            return name;
    return {};
}

int createEntryFolder(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                      const std::string& finalName, const NewEntry& entry)
{
    return writeFolderWhole(io, config, parent, finalName,
                            [&](const std::string& folder) { return writeEntryFiles(io, config, folder, entry, entry.level); });
}

int createNamedFolder(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent, char letter,
                      int number, const char* nameFile, const std::string& name, bool withParameters)
{
    return writeFolderWhole(io, config, parent, numbered(letter, number), [&](const std::string& folder) {
        int result = writeWholeFile(io, join(config, folder, nameFile), "w", name);
        if (result == kFileOk && withParameters)
            result = writeWholeFile(io, join(config, folder, kParametersFile), "w", {});
        return result;
    });
}

int removeFolderTree(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent,
                     const std::string& name)
{
    if (io.countFiles(join(config, parent, name).c_str()) < 0)
        return kFileOk;
    const std::string hidden = freeStagingName(io, config, parent, staging::Kind::Removal);
    if (hidden.empty())
        return kFileFailed;
    const std::string hiddenPath = join(config, parent, hidden);
    if (const int result = io.renameFile(parent.c_str(), name.c_str(), hidden.c_str()); result != kFileOk)
        return result;
    io.deleteFolder(hiddenPath.c_str());
    return kFileOk;
}

bool nameFileNames(CCPFileIO& io, const std::string& path, const std::string& name)
{
    if (io.open(path.c_str(), "rb") != kFileOk)
        return false;
    std::string text;
    char c = 0;
    while (text.size() < 1024 && io.read(&c, 1, 1) == 1 && c != '\0' && c != '\r' && c != '\n')
        text.push_back(c);
    io.close();
    auto isWordByte = [](char b) { return b >= '!' && b <= 'z'; };
    const auto start = std::find_if(text.begin(), text.end(), isWordByte);
    const std::string firstWord(start, std::find_if_not(start, text.end(), isWordByte));
    return text == name || text == name + " " + kFactoryWord || firstWord == name;
}

} // namespace presetfiles

namespace {

void logLine(const std::string& text)
{
    juce::Logger::writeToLog(juce::String("Morvox: ") + juce::String(text));
}

// "P12", "P-1": a letter and then digits, the first of them possibly a "-".
bool isNumberedName(const std::string& name)
{
    if (name.size() < 2)
        return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!(name[i] >= '0' && name[i] <= '9') && !(i == 1 && name[i] == '-' && name.size() > 2))
            return false;
    return true;
}

bool isBareNumber(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

long long parseNumber(const std::string& digits)
{
    std::size_t i = 0;
    const bool negative = !digits.empty() && digits[0] == '-';
    i += negative ? 1 : 0;
    long long value = 0;
    for (; i < digits.size(); ++i)
        value = std::min<long long>(value * 10 + (digits[i] - '0'), INT_MAX);
    return negative ? -value : value;
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool contains(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

int renumberFolders(CCPFileIO& io, const std::string& parent, char letter, const std::vector<std::string>& currentNames)
{
    const PresetFolderConfig& config = io.folderConfig();
    std::vector<std::size_t> moved;      // positions now under their bare number
    std::vector<std::size_t> finished;   // positions under their final name
    int failure = kFileOk;
    for (std::size_t k = 0; k < currentNames.size() && failure == kFileOk; ++k) {
        const std::string bare = std::to_string(k);
        if (currentNames[k] == numbered(letter, int(k)))
            continue;
        if (pathExists(io, join(config, parent, bare)))
            failure = kFileFailed;
        else if ((failure = io.renameFile(parent.c_str(), currentNames[k].c_str(), bare.c_str())) == kFileOk)
            moved.push_back(k);
    }
    for (std::size_t i = 0; i < moved.size() && failure == kFileOk; ++i) {
        const std::size_t k = moved[i];
        const std::string target = numbered(letter, int(k));
        if (pathExists(io, join(config, parent, target)))
            failure = kFileFailed;
        else if ((failure = io.renameFile(parent.c_str(), std::to_string(k).c_str(), target.c_str())) == kFileOk)
            finished.push_back(k);
    }
    if (failure == kFileOk)
        return kFileOk;
    // Undo in reverse order; each folder returns to the name it had. A folder the undo cannot
    // move keeps its bare number, which the next repair restores.
    for (auto k = finished.rbegin(); k != finished.rend(); ++k)
        (void)io.renameFile(parent.c_str(), numbered(letter, int(*k)).c_str(), std::to_string(*k).c_str());
    for (auto k = moved.rbegin(); k != moved.rend(); ++k)
        (void)io.renameFile(parent.c_str(), std::to_string(*k).c_str(), currentNames[*k].c_str());
    return failure;
}

std::string PresetBankStore::bankFolderPath(int bank) const
{
    const PresetBank* b = (bank >= 0 && bank < int(banks_.size())) ? banks_[std::size_t(bank)].get() : nullptr;
    return join(config_, config_.presetFolder, numbered('P', b ? b->index : bank));
}

int PresetBankStore::addBankFolder(const std::string& name, int b)
{
    auto io = createFileIO(config_);
    return createNamedFolder(*io, config_, config_.presetFolder, 'P', b, kBankNameFile, name, false);
}

int PresetBankStore::writeBankNameFile(const std::string& name, int bank)
{
    WriteGuard guard(*this);
    std::string bytes = name;
    if (bank >= 0 && bank < int(banks_.size()) && !banks_[std::size_t(bank)]->isUser)
        bytes.append(" ").append(kFactoryWord);
    bytes.push_back('\0');
    auto io = createFileIO(config_);
    return writeWholeFile(*io, join(config_, bankFolderPath(bank), kBankNameFile), "wb", bytes);
}

int PresetBankStore::writeSubBankNameFile(const std::string& name, int bank, int subBank)
{
    WriteGuard guard(*this);
    const PresetBank* b = (bank >= 0 && bank < int(banks_.size())) ? banks_[std::size_t(bank)].get() : nullptr;
    if (!b)
        return kStoreNoSuchEntry;
    auto io = createFileIO(config_);
    return writeWholeFile(*io, join(config_, b->subBankFolder(bankFolderPath(bank), subBank), kSubBankNameFile),
                          "wb", std::string_view(name.c_str(), name.size() + 1));
}

int PresetBankStore::writePresetNameFile(const std::string& name, int bank, int subBank, int preset)
{
    WriteGuard guard(*this);
    const PresetBank* b = (bank >= 0 && bank < int(banks_.size())) ? banks_[std::size_t(bank)].get() : nullptr;
    const SubBankRecord* s = b ? b->subBankAt(subBank) : nullptr;
    const PresetRecord* p = s ? s->presetAt(preset) : nullptr;
    if (!p)
        return kStoreNoSuchEntry;
    const std::string folder = join(config_, b->subBankFolder(bankFolderPath(bank), subBank), numbered('I', p->index));
    auto io = createFileIO(config_);
    return writeWholeFile(*io, join(config_, folder, kPresetNameFile), "wb",
                          std::string_view(name.c_str(), name.size() + 1));
}

int PresetBankStore::deleteBankFolders(int bank)
{
    WriteGuard guard(*this);
    if (bank < 0 || bank >= int(banks_.size()))
        return kFileFailed;
    auto io = createFileIO(config_);
    return removeFolderTree(*io, config_, config_.presetFolder, numbered('P', banks_[std::size_t(bank)]->index));
}

int PresetBankStore::renumberBankFolders()
{
    WriteGuard guard(*this);
    bool inPlace = true;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < banks_.size(); ++k) {
        inPlace = inPlace && banks_[k]->index == int(k);
        names.push_back(numbered('P', banks_[k]->index));
    }
    if (inPlace)
        return kFileOk;
    auto io = createFileIO(config_);
    const int result = renumberFolders(*io, config_.presetFolder, 'P', names);
    if (result == kFileOk)
        for (std::size_t k = 0; k < banks_.size(); ++k)
            banks_[k]->index = int(k);
    return result;
}

std::unique_ptr<CCPFileIO> PresetBankStore::openParametersForWrite(int bank, int subBank, int preset)
{
    // Never over a preset that another process moved into that place since the library was read.
    EditScope edit(*this);
    if (!edit.held() || edit.presetsMoved())
        return nullptr;
    return openParameters(bank, subBank, preset, "wb");
}

std::unique_ptr<CCPFileIO> PresetBankStore::openParametersForRead(int bank, int subBank, int preset)
{
    return openParameters(bank, subBank, preset, "rt");
}



bool PresetBankStore::foldersHoldNames(int bank, int subBank, const PresetRecord& preset) const
{
    int b = bank, s = subBank;
    if (bank == int(banks_.size())) {
        b = preset.originBank;
        s = preset.originSubBank;
    }
    const PresetBank* realBank = (b >= 0 && b < int(banks_.size())) ? banks_[std::size_t(b)].get() : nullptr;
    const SubBankRecord* realSubBank = realBank ? realBank->subBankAt(s) : nullptr;
    if (!realSubBank)
        return false;
    const std::string bankFolder = bankFolderPath(b);
    const std::string subBankFolder = realBank->subBankFolder(bankFolder, s);
    auto io = createFileIO(config_);
    return nameFileNames(*io, join(config_, bankFolder, kBankNameFile), realBank->name())
        && nameFileNames(*io, join(config_, subBankFolder, kSubBankNameFile), realSubBank->name())
        && nameFileNames(*io, join(config_, join(config_, subBankFolder, numbered('I', preset.index)), kPresetNameFile),
                         preset.name());
}

std::unique_ptr<CCPFileIO> PresetBankStore::openParameters(int bank, int subBank, int preset, const char* mode)
{
    std::string path;
    {
        ReadGuard guard(*this);
        const auto place = realPlaceLocked(bank, subBank, preset);
        if (!place || place->bank < 0 || place->bank >= int(banks_.size()))
            return nullptr;
        const PresetBank& b = *banks_[std::size_t(place->bank)];
        const PresetRecord* p = b.subBankAt(place->subBank)->presetAt(place->preset);
        path = join(config_, join(config_, b.subBankFolder(bankFolderPath(place->bank), place->subBank),
                                  numbered('I', p->index)),
                    kParametersFile);
    }
    auto io = createFileIO(config_);
    if (io->open(path.c_str(), mode) != kFileOk)
        return nullptr;
    return io;
}

// --- Repair ----------------------------------------------------------------------------------

std::vector<std::string> PresetBankStore::listNames(CCPFileIO& io, const std::string& folder, bool folders)
{
    const int capacity = kNameListSize;
    auto list = [&](int n, ListingName* into) {
        return folders ? io.listFolders(folder.c_str(), n, into) : io.listFiles(folder.c_str(), n, into);
    };
    int found = list(capacity, names_.get());
    ListingName* from = names_.get();
    std::unique_ptr<ListingName[]> more;
    if (found > capacity) {
        // A folder larger than the working list is listed once more, whole.
        more.reset(new ListingName[std::size_t(found)]);
        found = std::min(list(found, more.get()), found);
        from = more.get();
    }
    std::vector<std::string> result;
    for (int i = 0; i < found; ++i)
        result.emplace_back(from[i], strnlen(from[i], kListingNameSize));
    return result;
}

namespace {

struct RepairLevel
{
    char childLetter;         // the letter of the numbered folders inside, or 0 for none
    const char* nameFile;     // the name file this level keeps
    const char* defaultName;  // written when it is missing
};

constexpr RepairLevel kRepairLevels[] = {
    { 'B', kBankNameFile, "Default_Bank" },
    { 'I', kSubBankNameFile, "Default_SubBank" },
    { 0, kPresetNameFile, "Default_Preset" },
};

} // namespace

// A folder left under its bare number by a renumbering that stopped gets its letter back (at its
// own number when that is free, else after the last one) instead of being taken for a stray.
void PresetBankStore::restoreBareNumbers(CCPFileIO& io, const std::string& folder, char letter)
{
    const auto folders = listNames(io, folder, true);
    long long last = -1;
    for (const auto& name : folders)
        if (name[0] == letter && isNumberedName(name))
            last = std::max(last, parseNumber(name.substr(1)));
    for (const auto& name : folders) {
        if (!isBareNumber(name))
            continue;
        std::string target = letter + std::to_string(parseNumber(name));
        if (contains(folders, target.c_str()) || pathExists(io, join(config_, folder, target)))
            target = letter + std::to_string(++last);
        if (io.renameFile(folder.c_str(), name.c_str(), target.c_str()) == kFileOk) {
            forceRebuild_ = true;
            repairedLevels_.insert(folder);
            last = std::max(last, parseNumber(target.substr(1)));
        }
    }
}

int PresetBankStore::repairFolder(CCPFileIO& io, const std::string& folder, int level)
{
    const RepairLevel& rule = kRepairLevels[level];
    const char letter = rule.childLetter;
    // A default name may put the entry elsewhere among its level's.
    const auto named = [&] { repairedLevels_.insert(folder.substr(0, folder.rfind(config_.pathSeparator))); };

    if (letter == 0) {
        // A preset folder: no sub-folders; its name file, its parameters and "Patch..." files stay.
        for (const auto& name : listNames(io, folder, true))
            io.deleteFolder(join(config_, folder, name).c_str());
        const auto files = listNames(io, folder, false);
        for (const auto& name : files)
            if (name != kPresetNameFile && name != kParametersFile && !startsWithIgnoringCase(name, "Patch"))
                io.deleteFile(join(config_, folder, name).c_str());
        // Only what is missing is created: an existing "Parametres" keeps the preset's sound.
        if (!contains(files, kPresetNameFile)) {
            writeWholeFile(io, join(config_, folder, kPresetNameFile), "wb", rule.defaultName);
            forceRebuild_ = true;
            named();
        }
        if (!contains(files, kParametersFile)) {
            writeWholeFile(io, join(config_, folder, kParametersFile), "wb", {});
            forceRebuild_ = true;
        }
        return kFileOk;
    }

    const auto files = listNames(io, folder, false);
    for (const auto& name : files)
        if (name != rule.nameFile && !(level == 0 && name == kWholeBankMark))
            io.deleteFile(join(config_, folder, name).c_str());
    if (!contains(files, rule.nameFile)) {
        writeWholeFile(io, join(config_, folder, rule.nameFile), "wb", rule.defaultName);
        forceRebuild_ = true;
        named();
    }
    if (listNames(io, folder, true).empty()) {
        // Best effort: a level still empty is repaired again at the next start.
        (void)io.createFolder(folder.c_str(), numbered(letter, 0).c_str());
        forceRebuild_ = true;
        repairedLevels_.insert(folder);
    }
    repairChildren(io, folder, letter, level + 1);
    return kFileOk;
}

// The numbered folders inside one folder: strays go, the rest is renumbered from 0 in the order
// of their numbers and repaired at the next level.
void PresetBankStore::repairChildren(CCPFileIO& io, const std::string& folder, char letter, int childLevel)
{
    restoreBareNumbers(io, folder, letter);
    struct Numbered { long long number; std::string name; };
    std::vector<Numbered> children;
    for (const auto& name : listNames(io, folder, true)) {
        if (name[0] == letter && isNumberedName(name)) {
            children.push_back({ parseNumber(name.substr(1)), name });
        } else {
            io.deleteFolder(join(config_, folder, name).c_str());
            forceRebuild_ = true;
            repairedLevels_.insert(folder);
        }
    }
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    std::vector<std::string> names;
    bool inPlace = true;
    for (std::size_t k = 0; k < children.size(); ++k) {
        names.push_back(children[k].name);
        inPlace = inPlace && children[k].name == numbered(letter, int(k));
    }
    if (!inPlace) {
        forceRebuild_ = true;
        repairedLevels_.insert(folder);
        // Names are used as they are, so "P01" moves too; after a failed renumbering every
        // folder is still under its old name and is repaired there.
        if (renumberFolders(io, folder, letter, names) == kFileOk)
            for (std::size_t k = 0; k < names.size(); ++k)
                names[k] = numbered(letter, int(k));
    }
    for (const auto& name : names)
        repairFolder(io, join(config_, folder, name), childLevel);
}

int PresetBankStore::repairTree()
{
    WriteGuard guard(*this);
    if (!guard.held())
        return kStoreLibraryBusy; // the repair waits for a start that has the library to itself
    const bool rebuildBefore = std::exchange(forceRebuild_, false);
    repairTreeLocked();
    // The library loaded before is not read again here, but it no longer tells where folders are:
    // the next edit reads it again first.
    if (forceRebuild_ && runningMarker_.held())
        markModified(ownIndex_);
    forceRebuild_ = forceRebuild_ || rebuildBefore;
    return kFileOk;
}

void PresetBankStore::repairTreeLocked()
{
    auto io = createFileIO(config_);
    const std::string& save = config_.presetFolder;
    // Best effort, as every repair: what cannot be created now is tried again at the next start.
    if (io->countFiles(save.c_str()) < 0)
        (void)io->createFolder("", save.c_str());

    const auto files = listNames(*io, save, false);
    bool keptFile = false;
    for (const auto& name : files) {
        if (name == "controlMidi" || name == "presetCache.dat" || name == "mapBackground.png")
            keptFile = true;
        else
            io->deleteFile(join(config_, save, name).c_str());
    }
    if (!keptFile)
        writeWholeFile(*io, join(config_, save, "controlMidi"), "wb", {});
    if (listNames(*io, save, true).empty()) {
        (void)io->createFolder(save.c_str(), "P0");
        forceRebuild_ = true;
        repairedLevels_.insert(save);
    }
    repairChildren(*io, save, 'P', 0);
}

// --- Markers ---------------------------------------------------------------------------------

int PresetBankStore::runningInstanceCount()
{
    // Every listing goes through the one working list, which only the writer may use; a count
    // reads only, and waits for no other process.
    WriteGuard guard(*this, false);
    auto io = createFileIO(config_);
    const auto& prefix = config_.runningMarkerPrefix;
    int count = 0;
    for (const auto& name : listNames(*io, config_.productName, false))
        if (name.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

namespace {

// The index of a marker name: prefix and decimal digits, or -1.
int markerIndex(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int index = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        index = index * 10 + (name[i] - '0');
    }
    return index;
}

} // namespace

// [under the data folder's lock] Markers of processes that ended go, with their modified
// markers; this process takes the smallest free index (the count + 1 while no process in
// between has ended) and holds its marker until the store goes.
int PresetBankStore::registerRunningInstance()
{
    auto io = createFileIO(config_);
    const std::string& folder = config_.productName;
    if (io->countFiles(folder.c_str()) < 0)
        io->createFolder("", folder.c_str());
    const std::string absolute = dataFolder_ + "/" + folder + "/";
    const auto& prefix = config_.runningMarkerPrefix;
    std::vector<int> alive;
    for (const auto& name : listNames(*io, folder, false)) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int index = markerIndex(name, prefix);
        if (LiveMarker::isHeld(absolute + name)) {
            alive.push_back(index);
            continue;
        }
        io->deleteFile((folder + config_.pathSeparator + name).c_str());
        if (index > 0)
            clearModifiedMark(index);
    }
    int own = 1;
    while (std::find(alive.begin(), alive.end(), own) != alive.end())
        ++own;
    // The library is read after this, so nothing marked so far concerns it.
    clearModifiedMark(own);
    runningMarker_.create(absolute + prefix + std::to_string(own));
    return own;
}

namespace {

namespace fs = std::filesystem;

// Digits as std::to_string writes them: no sign, no leading zero.
bool isDecimal(std::string_view text)
{
    return !text.empty() && text.size() <= 20 && (text[0] != '0' || text.size() == 1)
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<letter><n>" and then count fields "-<n>".
bool isNumberedWithFields(std::string_view text, char letter, int fields)
{
    if (text.empty() || text[0] != letter)
        return false;
    text.remove_prefix(1);
    for (int field = 0; field <= fields; ++field) {
        const auto dash = field < fields ? text.find('-') : text.size();
        if (dash == std::string_view::npos || !isDecimal(text.substr(0, dash)))
            return false;
        text.remove_prefix(std::min(text.size(), dash + 1));
    }
    return true;
}

// The hidden folders that earlier versions gave a new entry, an import or a removal, of a shape
// exact enough to be theirs: ".new-I2-4711-0", ".importing-P3-4711-1", ".removed-B1", with the
// letter of the entries of that level. (Their unfinished files, ".<name>_temp<hex>", are not told
// from a user's by their names: they stay, hidden and never read.)
bool isEarlierStagingFolder(std::string_view name, char letter, bool importsHere)
{
    auto after = [&](std::string_view prefix) {
        return name.substr(0, prefix.size()) == prefix ? std::optional(name.substr(prefix.size())) : std::nullopt;
    };
    if (const auto rest = after(".new-"))
        return isNumberedWithFields(*rest, letter, 2);
    if (const auto rest = after(".removed-"))
        return isNumberedWithFields(*rest, letter, 0);
    if (const auto rest = after(".importing-"))
        return importsHere && isNumberedWithFields(*rest, letter, 2);
    return false;
}

// What the program writes in a folder of the data folder. entryLetter: the letter of the library
// entries it holds, whose new entries and removals are staged there (0: none).
struct Place
{
    char entryLetter = 0;
    bool imports = false; // banks are imported there
};

// Our own leftovers in one folder, by name and by kind: an unfinished file of a process that no
// longer runs (a running one may be writing it now), a staging folder of the kinds made there.
// Only the program stages folders, always under the data folder's lock, so one found while this
// process holds it is no longer being written.
int removeLeftoversIn(const fs::path& folder, const Place& place, int* foldersRemoved = nullptr)
{
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '.')
            continue;
        std::error_code ignored;
        const bool isFolder = fs::is_directory(it->symlink_status(ignored));
        const auto maker = staging::parse(name);
        bool ours = false;
        if (maker && maker->kind == staging::Kind::File)
            ours = !isFolder && !staging::processRuns(maker->pid);
        else if (maker && place.entryLetter != 0)
            ours = isFolder && (maker->kind != staging::Kind::Import || place.imports);
        else if (!maker && place.entryLetter != 0)
            ours = isFolder && isEarlierStagingFolder(name, place.entryLetter, place.imports);
        if (ours && fs::remove_all(it->path(), ignored) > 0) {
            ++removed;
            if (foldersRemoved && isFolder)
                ++*foldersRemoved;
        }
    }
    return removed;
}

// The library's own levels only: "save", its bank folders, their sub-bank folders and their
// preset folders, numbered ("P3") or under a bare number (a renumbering stopped half way). Any
// other folder (a user's ".git", say) is not the program's and is not entered. The levels that
// lost a staged entry are added to staged, by key (the folder as the configuration joins it).
int removeLibraryLeftovers(const fs::path& folder, int level, const std::string& key, const std::string& separator,
                           std::set<std::string>& staged)
{
    static constexpr char kLetters[] = { 'P', 'B', 'I' };
    const char letter = level < 3 ? kLetters[level] : 0;
    int folders = 0;
    int removed = removeLeftoversIn(folder, { letter, level == 0 }, &folders);
    if (folders > 0)
        staged.insert(key);
    if (letter == 0)
        return removed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (fs::is_directory(it->symlink_status(ignored))
            && ((name[0] == letter && isNumberedName(name)) || isBareNumber(name)))
            removed += removeLibraryLeftovers(it->path(), level + 1, key + separator + name, separator, staged);
    }
    return removed;
}

// Every name below the folder, hidden ones included, without following links: what the tree's
// repair changed, it changed among these (it only removes, renames and creates what is missing).
std::set<std::string> namesBelow(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        names.insert(it->path().string());
    return names;
}

} // namespace

// [under the data folder's lock] What interrupted writes of processes that ended left, where the
// program writes: the library's levels, the data folder, the control-map folder and the markers'
// folder, never below a folder that is not the program's.
bool PresetBankStore::removeStaleLeftovers()
{
    const fs::path data(dataFolder_);
    int removed = removeLeftoversIn(data, {});
    removed += removeLibraryLeftovers(data / config_.presetFolder, 0, config_.presetFolder, config_.pathSeparator,
                                      repairedLevels_);
    removed += removeLeftoversIn(data / config_.controlFolder, {});
    removed += removeLeftoversIn(data / config_.productName, {});
    return removed > 0;
}

int PresetBankStore::checkSession()
{
    auto io = createFileIO(config_);
    if (io->open(config_.sessionMarkerFile.c_str(), "r") == kFileOk) {
        io->close();
        io->deleteFile(config_.sessionMarkerFile.c_str());
        return kFileOk;
    }
    const int opened = io->open(config_.tagCacheFile.c_str(), "r");
    if (opened == kFileOk)
        io->close();
    if (opened == kFileOk || forceRebuild_) {
        io->deleteFile(config_.tagCacheFile.c_str());
        return opened;
    }
    return kFileOk;
}

void PresetBankStore::writeSessionMarker()
{
    if (runningInstanceCount() != 1)
        return;
    auto io = createFileIO(config_);
    writeWholeFile(*io, config_.sessionMarkerFile, "wb", {});
}

int PresetBankStore::markModified(int i)
{
    auto io = createFileIO(config_);
    const int result = io->open((config_.modifiedMarkerPrefix + std::to_string(i)).c_str(), "w");
    if (result == kFileOk)
        return io->close();
    return result;
}

bool PresetBankStore::isMarkedModified(int i)
{
    auto io = createFileIO(config_);
    if (io->open((config_.modifiedMarkerPrefix + std::to_string(i)).c_str(), "r") != kFileOk)
        return false;
    io->close();
    return true;
}

int PresetBankStore::clearModifiedMark(int i)
{
    auto io = createFileIO(config_);
    return io->deleteFile((config_.modifiedMarkerPrefix + std::to_string(i)).c_str());
}

void PresetBankStore::markOtherInstancesModified()
{
    WriteGuard guard(*this);
    auto io = createFileIO(config_);
    const auto& prefix = config_.runningMarkerPrefix;
    const auto names = listNames(*io, config_.productName, false);
    const int count = int(std::count_if(names.begin(), names.end(),
                                        [&](const auto& name) { return name.compare(0, prefix.size(), prefix) == 0; }));
    if (count <= 1)
        return;
    // Every other running process by the index its marker carries.
    for (const auto& name : names) {
        const int index = markerIndex(name, prefix);
        if (index > 0 && index != ownIndex_)
            markModified(index);
    }
}

bool PresetBankStore::markedModified()
{
    return runningMarker_.held() && isMarkedModified(ownIndex_);
}

bool PresetBankStore::reloadIfStaleLocked(bool force)
{
    if (openedReadOnly()) {
        // Opened while another process held the library: from now on this process is one of
        // those that edits mark.
        ownIndex_ = registerRunningInstance();
        reloadTreeLocked();
        shared_.adopt();
        openedReadOnly_.store(false, std::memory_order_relaxed);
        return true;
    }
    // Another process's stamp, or the marker of one that writes none.
    const bool marked = markedModified();
    if (!force && !marked && !shared_.changedElsewhere())
        return false;
    reloadTreeLocked();
    if (marked)
        clearModifiedMark(ownIndex_);
    shared_.adopt();
    return true;
}

// [under the data folder's lock] The edit that a process began and never ended (it was killed or
// crashed; its lock is free) is finished or undone as a start's repair does: its hidden folders
// and unfinished files go, folders a renumbering left under bare numbers get their letters back,
// gaps close. The stamp is this process's from here on, and the tree is read again after.
bool PresetBankStore::recoverInterruptedEditLocked()
{
    if (!shared_.beginChange()) {
        logLine("an edit of the preset library that another program began did not end; its folders cannot be "
                "repaired yet, and nothing in the library is changed until they are");
        return false;
    }
    // Its end may only have been kept out of the stamp (a full disk) after it finished whole.
    const fs::path tree = fs::path(dataFolder_) / config_.presetFolder;
    repairedLevels_.clear();
    const bool removed = removeStaleLeftovers();
    const auto before = namesBelow(tree);
    repairTreeLocked();
    forceRebuild_ = true;
    if (!removed && namesBelow(tree) == before)
        logLine("an edit of the preset library that another program began was not marked as ended; its folders "
                "were whole, nothing needed repair");
    else
        logLine("an edit of the preset library that another program began did not end; the library's folders "
                "were repaired");
    return true;
}

// [under the data folder's lock] After a recovery, with the tree read again: the folders are
// whole, but an edit that stopped before its renumbering left the entries of its level in another
// order than their names. The levels the recovery repaired are put in name order again, and
// numbered so, as the edit would have left them; every other level keeps its order (an imported
// bank's, or a factory bank's as installed), which program numbers select by.
void PresetBankStore::sortAfterRecoveryLocked()
{
    const auto repaired = std::exchange(repairedLevels_, {});
    const auto wasRepaired = [&](const std::string& folder) { return repaired.count(folder) > 0; };
    // Best effort, as the repair: folders that cannot move keep their numbers, which the records
    // carry. Each level before the one above it, whose sort moves its folders.
    for (std::size_t b = 0; b < banks_.size(); ++b) {
        PresetBank& bank = *banks_[b];
        if (!bank.isUser)
            continue;
        const std::string bankFolder = bankFolderPath(int(b));
        for (int s = 0; s < bank.subBankCount(); ++s)
            if (const std::string folder = bank.subBankFolder(bankFolder, s); wasRepaired(folder))
                (void)bank.subBankAt(s)->sortPresets(folder);
        if (wasRepaired(bankFolder))
            (void)bank.sortSubBanks(bankFolder);
    }
    if (wasRepaired(config_.presetFolder))
        (void)sortBanksLocked();
    else
        rebuildAllBankLocked();
    queue(Change::Banks);
    queue(Change::SubBanks);
    queue(Change::Presets);
}

// The library as the folder tree holds it now. Attributes read from presets' files stay with the
// presets of the same names.
void PresetBankStore::reloadTreeLocked()
{
    holdReloaded_ = true;
    std::vector<std::unique_ptr<PresetBank>> old;
    old.swap(banks_);
    rebuildCache(true);
    std::map<std::string, const PresetRecord*> byNames;
    auto key = [](const PresetBank& b, const SubBankRecord& s, const PresetRecord& p) {
        return b.name() + '\n' + s.name() + '\n' + p.name();
    };
    for (const auto& bank : old)
        for (int s = 0; s < bank->subBankCount(); ++s)
            for (int p = 0; p < bank->subBankAt(s)->presetCount(); ++p)
                if (const PresetRecord* preset = bank->subBankAt(s)->presetAt(p); preset->attributeCount() > 0)
                    byNames.emplace(key(*bank, *bank->subBankAt(s), *preset), preset);
    if (!byNames.empty())
        for (const auto& bank : banks_)
            for (int s = 0; s < bank->subBankCount(); ++s)
                for (int p = 0; p < bank->subBankAt(s)->presetCount(); ++p) {
                    PresetRecord& preset = *bank->subBankAt(s)->presetAt(p);
                    if (const auto found = byNames.find(key(*bank, *bank->subBankAt(s), preset)); found != byNames.end())
                        preset.copyAttributes(*found->second);
                }
    rebuildAllBankLocked();
    queue(Change::Banks);
    queue(Change::SubBanks);
    queue(Change::Presets);
}

int PresetBankStore::reloadIfModified()
{
    // Asked at every idle: two small files looked at, no lock taken, while nothing changed.
    if (!openedReadOnly() && !markedModified() && !shared_.changedElsewhere())
        return kStoreOk;
    // The scope reads the library again, marked as it is; one that another thread opened first
    // has done so already. An idle check never waits for another process: while one holds the
    // library, the next check tries again.
    EditScope edit(*this, EditScope::Busy::NoWait);
    return edit.held() ? kStoreOk : kStoreLibraryBusy;
}

} // namespace morvox
