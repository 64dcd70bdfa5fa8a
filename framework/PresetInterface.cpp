#include "PresetInterface.h"

#include "BankFile.h"
#include "EditFailures.h"
#include "LoadTimeGlobals.h"
#include "Preferences.h"
#include "PresetLibraryFiles.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace morvox {

namespace {

void copyName(char* buffer, const std::string& name)
{
    if (buffer == nullptr)
        return;
    const std::size_t n = std::min(name.size(), VstInstPresetInterface::kNameBufferSize - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

} // namespace

VstInstPresetInterface::VstInstPresetInterface(const std::string& productName, const std::string& shortProductName)
    : config_(makePresetFolderConfig(productName, shortProductName))
{
    const std::lock_guard<std::mutex> lock(presetStoreMutex);
    store_ = &PresetBankStore::createInstance(config_);
    store_->addListener(this);
    // A data folder without a library (a first start, or every bank deleted) has nothing to
    // repair: no default bank is made up for it before its bank files come in.
    if (!store_->openedReadOnly() && store_->runningInstanceCount() == 1 && createFileIO(config_)->countFolders(config_.presetFolder.c_str()) > 0)
        store_->repairTree();
    storeCounts(store_->bankCountWithAll(), store_->subBankCount(0), store_->presetCount(0, 0));
}

VstInstPresetInterface::~VstInstPresetInterface()
{
    const std::lock_guard<std::mutex> lock(presetStoreMutex);
    if (PresetBankStore* store = PresetBankStore::instance())
        store->removeListener(this);
}

void VstInstPresetInterface::getBankName(char* buffer, int32_t bank) const
{
    copyName(buffer, bankName(bank));
}

void VstInstPresetInterface::getSubBankName(char* buffer, int32_t subBank, int32_t bank) const
{
    copyName(buffer, subBankName(bank < 0 ? bankIndex_.load() : bank, subBank));
}

void VstInstPresetInterface::getPresetName(char* buffer, int32_t preset, int32_t bank, int32_t subBank) const
{
    copyName(buffer, presetName(bank < 0 ? bankIndex_.load() : bank, subBank < 0 ? subBankIndex_.load() : subBank,
                                preset));
}

void VstInstPresetInterface::getSaveNames(char* bank, char* subBank, char* preset) const
{
    const PresetNames names = saveNames();
    copyName(bank, names.bank);
    copyName(subBank, names.subBank);
    copyName(preset, names.preset);
}

bool VstInstPresetInterface::isBankLoaded(const char* name)
{
    return name != nullptr && store_->findBank(name) != -1;
}

bool VstInstPresetInterface::isSubBankNameUsed(const char* name, int32_t bank) const
{
    return name != nullptr && store_->isSubBankNameUsed(name, bank);
}

bool VstInstPresetInterface::isPresetNameUsed(const char* name, int32_t bank, int32_t subBank) const
{
    return name != nullptr && store_->isPresetNameUsed(name, bank, subBank);
}

void VstInstPresetInterface::findBank(const std::string& name)
{
    const int32_t count = store_->bankCountWithAll();
    bankCount_.store(count, std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i)
        if (store_->bankName(i) == name) {
            bankIndex_.store(i, std::memory_order_relaxed);
            return;
        }
}

void VstInstPresetInterface::findSubBank(const std::string& name)
{
    const int32_t bank = bankIndex_.load(std::memory_order_relaxed);
    const int32_t count = store_->subBankCount(bank);
    subBankCount_.store(count, std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i)
        if (store_->subBankName(bank, i) == name) {
            subBankIndex_.store(i, std::memory_order_relaxed);
            return;
        }
}

void VstInstPresetInterface::findPreset(const std::string& name)
{
    const int32_t bank = bankIndex_.load(std::memory_order_relaxed);
    const int32_t subBank = subBankIndex_.load(std::memory_order_relaxed);
    const int32_t count = store_->presetCount(bank, subBank);
    presetCount_.store(count, std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i)
        if (store_->presetName(bank, subBank, i) == name) {
            presetIndex_.store(i, std::memory_order_relaxed);
            return;
        }
}

void VstInstPresetInterface::refind()
{
    const PresetNames names = currentNames();
    findBank(names.bank);
    findSubBank(names.subBank);
    findPreset(names.preset);
}

PresetPlace VstInstPresetInterface::currentPlace() const
{
    return { bankIndex_.load(std::memory_order_relaxed), subBankIndex_.load(std::memory_order_relaxed),
             presetIndex_.load(std::memory_order_relaxed) };
}

void VstInstPresetInterface::storePlace(const PresetPlace& place)
{
    bankIndex_.store(place.bank, std::memory_order_relaxed);
    subBankIndex_.store(place.subBank, std::memory_order_relaxed);
    presetIndex_.store(place.preset, std::memory_order_relaxed);
}

void VstInstPresetInterface::storeCounts(int32_t banks, int32_t subBanks, int32_t presets)
{
    bankCount_.store(banks, std::memory_order_relaxed);
    subBankCount_.store(subBanks, std::memory_order_relaxed);
    presetCount_.store(presets, std::memory_order_relaxed);
}

PresetNames VstInstPresetInterface::saveNames() const
{
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    return saveNames_;
}

void VstInstPresetInterface::setSaveNames(PresetNames names)
{
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    saveNames_ = std::move(names);
}

PresetNames VstInstPresetInterface::currentNames() const
{
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    return currentNames_;
}

void VstInstPresetInterface::setCurrentNames(PresetNames names)
{
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    currentNames_ = std::move(names);
}

void VstInstPresetInterface::setLoadedNames(std::string_view bank, std::string_view subBank, std::string_view preset)
{
    LoadedNames& names = loadedNames_.slot();
    auto put = [](std::array<char, kLoadedNameSize>& to, std::string_view from) {
        const std::size_t n = std::min(from.size(), to.size() - 1);
        std::memcpy(to.data(), from.data(), n);
        to[n] = '\0';
    };
    put(names.bank, bank);
    put(names.subBank, subBank);
    put(names.preset, preset);
    loadedNames_.publish();
}

VstInstPresetInterface::Selection VstInstPresetInterface::selection() const
{
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    return { currentPlace(), storedBankCount(), storedSubBankCount(), storedPresetCount(), currentNames_, saveNames_ };
}

void VstInstPresetInterface::restoreSelection(const Selection& selection)
{
    storePlace(selection.place);
    storeCounts(selection.banks, selection.subBanks, selection.presets);
    const std::lock_guard<std::mutex> lock(namesLock_);
    takeLoadedNames();
    currentNames_ = selection.current;
    saveNames_ = selection.save;
}

void VstInstPresetInterface::takeLoadedNames() const
{
    const LoadedNames* loaded = loadedNames_.take();
    if (!loaded)
        return;
    currentNames_ = { loaded->bank.data(), loaded->subBank.data(), loaded->preset.data() };
    saveNames_ = currentNames_;
}

namespace {

// Why an edit's scope lets nothing be removed by positions: busy (the scope said so in its box), or
// changed since the positions were taken (read again, here or by another thread, or edited);
// kStoreOk when the removal may go on.
int refusal(const PresetBankStore::EditScope& edit, bool presets = false)
{
    if (!edit.held())
        return kStoreLibraryBusy;
    if (!(presets ? edit.presetsMoved() : edit.reloaded()))
        return kStoreOk;
    juce::Logger::writeToLog("Morvox: another process changed the preset library, or another thread read it "
                             "again or edited it, since the entry's positions were taken; nothing was removed");
    return kStoreReloaded;
}

// [inside an edit] The positions of the entry those names give, as the tree holds it now; -1 for
// each level from the first that it lacks.
PresetPlace placeOfNamesInEdit(const PresetBankStore& store, const PresetNames& names)
{
    PresetPlace place { store.findBank(names.bank), -1, -1 };
    const PresetBank* b = place.bank == -1 ? nullptr : store.bankAt(place.bank);
    place.subBank = b ? b->findSubBank(names.subBank) : -1;
    place.preset = place.subBank == -1 ? -1 : b->subBankAt(place.subBank)->findPreset(names.preset);
    return place;
}

// The removal's code, noted for the caller when it failed (EditFailures.h).
bool removed(int status)
{
    if (status != kStoreOk)
        noteEditFailure(status);
    return status == kStoreOk;
}

} // namespace

// Each removal is one edit with the check of whether it removes the current entry: the place is
// found again by names first, as another instance's edit may have moved it. Positions given for
// a library that changed since they were taken (read again or edited) name nothing any more:
// nothing goes. A removal by names finds its entry inside the edit, whatever moved it.
bool VstInstPresetInterface::removeBank(int32_t bank)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            const int status = refusal(edit);
            return status != kStoreOk ? status : removeBankInEdit(bank, current);
        },
        &VstInstPresetInterface::reselectAfterBankRemoval);
}

bool VstInstPresetInterface::removeBankByNames(const PresetNames& names)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            if (!edit.held())
                return int(kStoreLibraryBusy);
            const int bank = store_->findBank(names.bank);
            return bank == -1 ? kEntryGone : removeBankInEdit(bank, current);
        },
        &VstInstPresetInterface::reselectAfterBankRemoval);
}

bool VstInstPresetInterface::removeSubBank(int32_t bank, int32_t subBank)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            const int status = refusal(edit);
            return status != kStoreOk ? status : removeSubBankInEdit({ bank, subBank, 0 }, current);
        },
        &VstInstPresetInterface::reselectAfterSubBankRemoval);
}

bool VstInstPresetInterface::removeSubBankByNames(const PresetNames& names)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            if (!edit.held())
                return int(kStoreLibraryBusy);
            const PresetPlace place = placeOfNamesInEdit(*store_, names);
            return place.subBank == -1 ? kEntryGone : removeSubBankInEdit(place, current);
        },
        &VstInstPresetInterface::reselectAfterSubBankRemoval);
}

bool VstInstPresetInterface::removePreset(int32_t bank, int32_t subBank, int32_t preset)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            const int status = refusal(edit, true);
            return status != kStoreOk ? status : removePresetInEdit({ bank, subBank, preset }, current);
        },
        &VstInstPresetInterface::reselectAfterRemoval);
}

bool VstInstPresetInterface::removePresetByNames(const PresetNames& names)
{
    return removeInOwnEdit(
        [&](const PresetBankStore::EditScope& edit, bool& current) {
            if (!edit.held())
                return int(kStoreLibraryBusy);
            const PresetPlace place = placeOfNamesInEdit(*store_, names);
            // Removed or renamed away by another host since the caller looked: nothing else goes.
            return place.preset == -1 ? kEntryGone : removePresetInEdit(place, current);
        },
        &VstInstPresetInterface::reselectAfterRemoval);
}

// The removal in an edit of its own; the reselection after it, once the library is free.
bool VstInstPresetInterface::removeInOwnEdit(const std::function<int(const PresetBankStore::EditScope&, bool&)>& remove,
                                             void (VstInstPresetInterface::*reselect)(bool))
{
    bool current = false;
    {
        PresetBankStore::EditScope edit(*store_);
        if (!removed(remove(edit, current)))
            return false;
    }
    (this->*reselect)(current);
    return true;
}

// The rule on the level as the edit holds it, read again where another host changed it: one
// that has become the last of its level is refused, never removed.
int VstInstPresetInterface::removeBankInEdit(int bank, bool& current)
{
    if (isUserBank(bank) && userBankCount() < 2)
        return kStoreLastEntry;
    findCurrentPlace();
    current = bank == bankIndex_.load();
    return store_->removeBank(bank);
}

int VstInstPresetInterface::removeSubBankInEdit(const PresetPlace& place, bool& current)
{
    if (store_->subBankCount(place.bank) == 1 && place.subBank == 0)
        return kStoreLastEntry;
    findCurrentPlace();
    current = place.bank == bankIndex_.load() && place.subBank == subBankIndex_.load();
    return store_->removeSubBank(place.bank, place.subBank);
}

void VstInstPresetInterface::reselectAfterBankRemoval(bool current)
{
    if (current) {
        storePlace({ 0, 0, 0 });
        selectPreset(0, 0, 0);
    } else {
        findBank(currentNames().bank);
    }
}

void VstInstPresetInterface::reselectAfterSubBankRemoval(bool current)
{
    if (current) {
        presetIndex_.store(0);
        subBankIndex_.store(0);
        selectSubBank(0);
        selectPresetInSubBank(presetIndex_.load());
    } else {
        findSubBank(currentNames().subBank);
    }
}

int VstInstPresetInterface::removePresetInEdit(const PresetPlace& place, bool& current)
{
    if (store_->presetCount(place.bank, place.subBank) == 1 && place.preset == 0)
        return kStoreLastEntry;
    findCurrentPlace();
    current = place == currentPlace();
    return store_->removePreset(place.bank, place.subBank, place.preset);
}

// Outside the edit: a selection loads a preset, which must not wait for the audio side while the
// library is held.
void VstInstPresetInterface::reselectAfterRemoval(bool current)
{
    if (current) {
        presetIndex_.store(0);
        selectPresetInSubBank(0);
    } else {
        findPreset(currentNames().preset);
    }
}

std::unique_ptr<CCPFileIO> VstInstPresetInterface::openMidiControlFileForRead() const
{
    auto io = createFileIO(config_);
    if (io->open(config_.midiTemplateFile.c_str(), "r") != kFileOk)
        return nullptr;
    return io;
}

void releasePresetStore()
{
    {
        const std::lock_guard<std::mutex> lock(presetStoreMutex);
        PresetBankStore::destroyInstance();
    }
    deleteSharedPreferences();
}

int VstInstPresetInterface::exportCurrent(CCPFileIO* file, int exportType)
{
    if (file == nullptr)
        return 1;
    // The tree's files are read under the data folder's lock, from the library as the disk holds
    // it now (a reload finds the place again by its names).
    const PresetBankStore::LibraryReadScope library(*store_);
    if (library.heldElsewhere()) {
        // Its edit may be half way: a bank file of what the folders hold now could lack presets.
        library.sayRefused();
        noteEditFailure(kStoreLibraryBusy);
        return 1;
    }
    if (library.held()) {
        store_->reloadIfModified();
        // The listeners hear of the reload once the scope ends: the place is found again here.
        refind();
    }
    const PresetPlace place = currentPlace();
    if (place.bank < 0 || place.bank >= store_->bankCount()) {
        noteEditFailure(place.bank < 0 ? kBankFileNotFound : kExportOfAllRefused);
        return 1;
    }
    // What the menus show at the place, by the folder numbers the tree keeps for it: after a
    // renumbering that could not move the folders, positions name other entries' folders.
    ListedBank listed;
    {
        const auto lock = store_->readLock();
        const PresetBank* bank = store_->bankAt(place.bank);
        if (bank != nullptr) {
            listed.folder = bank->index;
            listed.name = bank->name();
            const int first = exportType == 0 ? 0 : place.subBank;
            const int end = exportType == 0 ? bank->subBankCount() : std::min(place.subBank + 1, bank->subBankCount());
            for (int s = std::max(first, 0); s < end; ++s) {
                const SubBankRecord& subBank = *bank->subBankAt(s);
                ListedSubBank& out = listed.subBanks.emplace_back();
                out.folder = subBank.index;
                out.name = subBank.name();
                for (int p = 0; p < subBank.presetCount(); ++p)
                    if (exportType != 2 || p == place.preset)
                        out.presets.push_back({ subBank.presetAt(p)->index, subBank.presetAt(p)->name() });
            }
        }
    }
    const bool chosen = listed.folder >= 0 && (exportType == 0 || !listed.subBanks.empty())
                     && (exportType != 2 || !listed.subBanks.front().presets.empty());
    const int result = chosen ? exportListedFromTree(config_, file, config_.presetFolder, listed) : kBankFileNotAsListed;
    if (result != kBankFileOk)
        noteEditFailure(result);
    return result == kBankFileOk ? 0 : 1;
}

int VstInstPresetInterface::exportBank(CCPFileIO* file) { return exportCurrent(file, 0); }
int VstInstPresetInterface::exportSubBank(CCPFileIO* file) { return exportCurrent(file, 1); }
int VstInstPresetInterface::exportPreset(CCPFileIO* file) { return exportCurrent(file, 2); }

namespace {

// Where the library bank lacks a sub-bank or preset of the file's bank, by names.
template <class Missing>
void forEachMissing(const PresetBank& library, const PresetBank& file, Missing missing)
{
    for (int s = 0; s < file.subBankCount(); ++s) {
        const SubBankRecord& wanted = *file.subBankAt(s);
        const int found = library.findSubBank(wanted.name());
        for (int p = 0; p < wanted.presetCount(); ++p)
            if (found == -1 || library.subBankAt(found)->findPreset(wanted.presetAt(p)->name()) == -1)
                missing(wanted, *wanted.presetAt(p));
    }
}

} // namespace

bool VstInstPresetInterface::holdsWholeBank(const PresetBank& fileBank) const
{
    const auto lock = store_->readLock();
    const int found = store_->findBank(fileBank.name());
    const PresetBank* bank = found == -1 ? nullptr : store_->bankAt(found);
    if (bank == nullptr)
        return false;
    bool whole = true;
    forEachMissing(*bank, fileBank, [&](const SubBankRecord&, const PresetRecord&) { whole = false; });
    return whole;
}

std::string VstInstPresetInterface::wholeMarkPath(int bank) const
{
    return store_->bankFolderPath(bank) + config_.pathSeparator + presetfiles::kWholeBankMark;
}

bool VstInstPresetInterface::isMarkedWhole(int bank) const
{
    auto io = createFileIO(config_);
    if (io->open(wholeMarkPath(bank).c_str(), "rb") != kFileOk)
        return false;
    io->close();
    return true;
}

bool VstInstPresetInterface::isBankMarkedWhole(const char* name) const
{
    const int bank = name != nullptr ? store_->findBank(name) : -1;
    // A bank the library does not hold under that name is not this library's to judge.
    return bank == -1 || isMarkedWhole(bank);
}

// [inside an edit] Brings the presets of the file's bank that the library bank of its name lacks
// into it, each with the file's parameters; what the library holds stays as it is.
int VstInstPresetInterface::completeBank(const PresetBank& fileBank)
{
    const int bank = store_->findBank(fileBank.name());
    std::vector<std::pair<std::string, const PresetRecord*>> missing;
    forEachMissing(*store_->bankAt(bank), fileBank,
                   [&](const SubBankRecord& s, const PresetRecord& p) { missing.emplace_back(s.name(), &p); });
    for (const auto& [subBankName, preset] : missing) {
        std::string name = preset->name();
        // Each preset comes with its parameters in it, whole.
        const ParametersWriter writer = [preset = preset](CCPFileIO& file, const NewPresetNames&) {
            std::string lines;
            for (int k = 0; k < preset->parameterCount(); ++k)
                lines.append(preset->parameterAt(k)->name()).append(" ").append(preset->parameterAt(k)->value()).append("\n");
            return lines.empty() ? int(kFileOk) : file.write(lines.data(), 1, lines.size());
        };
        std::string newSubBank = subBankName;
        const int subBank = store_->bankAt(bank)->findSubBank(subBankName);
        if ((subBank == -1 ? store_->addSubBank(newSubBank, name, bank, writer)
                           : store_->addPreset(name, bank, subBank, writer))
            != kStoreOk)
            return kBankFileTreeError;
    }
    return kBankFileOk;
}

int VstInstPresetInterface::importBank(CCPFileIO* file, BankImport how)
{
    if (file == nullptr)
        return kBankFileNotFound;
    // The bank and its sub-banks outlive this instance in the shared store: they keep the
    // store's folder settings, not this instance's.
    const PresetFolderConfig& config = store_->folderConfig();
    auto bank = std::make_unique<PresetBank>(config);
    if (const int result = readBankFile(config, file, *bank); result != kBankFileOk) {
        // The one refusal a user is shown; the autoload goes on quietly.
        if (result == kBankFileNoBankChunk && how == BankImport::ByUser)
            showImportFailed();
        return result;
    }

    int named = kFileOk;
    int sorted = kStoreOk;
    {
        // One import as a whole, against the library as the disk holds it now: a process that
        // imported the same bank a moment ago is seen here.
        PresetBankStore::EditScope edit(*store_, how == BankImport::Autoload ? PresetBankStore::EditScope::Busy::LogOnly
                                                                             : PresetBankStore::EditScope::Busy::TellUser);
        if (!edit.held())
            return kStoreLibraryBusy;
        if (const int loaded = how == BankImport::Autoload ? store_->findBank(bank->name()) : -1; loaded != -1) {
            if (isMarkedWhole(loaded))
                return kBankFileAlreadyLoaded;
            const bool whole = holdsWholeBank(*bank);
            // Left half imported: what is missing comes in now, once.
            if (const int result = whole ? kBankFileOk : completeBank(*bank); result != kBankFileOk)
                return result;
            auto io = createFileIO(config);
            presetfiles::writeWholeFile(*io, wholeMarkPath(store_->findBank(bank->name())), "w", {});
            if (whole)
                return kBankFileAlreadyLoaded;
        } else {
            // The new bank takes the next position, and its folder the same number.
            const int folder = store_->bankCount();
            if (const int result = saveBankToTree(config, *bank, folder); result != kBankFileOk)
                return result;
            std::string name = bank->name();
            for (int counter = 0; store_->findBank(name) != -1; ++counter)
                name = bank->name() + std::to_string(counter);
            bank->setName(name);
            bank->isUser = true;
            bank->index = folder;
            if (store_->appendBank(std::move(bank), false) != kStoreOk)
                return kBankFileTreeError;
            // The bank is in the library from here on: a name file or folder order that could not
            // be written is reported once the library is consistent again.
            named = store_->writeBankNameFile(name, store_->bankCount() - 1);
            sorted = store_->sortBanks();
            store_->notifyBanksChanged();
        }
        store_->markOtherInstancesModified();
    }

    const PresetNames names = currentNames();
    findBank(names.bank);
    findSubBank(names.subBank);
    findPreset(names.preset);
    return named == kFileOk && sorted == kStoreOk ? kBankFileOk : kBankFileTreeError;
}

} // namespace morvox
