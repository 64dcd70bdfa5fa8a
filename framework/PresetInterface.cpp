#include "PresetInterface.h"

#include "BankFile.h"
#include "LoadTimeGlobals.h"
#include "Preferences.h"

#include <algorithm>
#include <cstring>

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
    if (store_->runningInstanceCount() == 1)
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

void VstInstPresetInterface::takeLoadedNames() const
{
    const LoadedNames* loaded = loadedNames_.take();
    if (!loaded)
        return;
    currentNames_ = { loaded->bank.data(), loaded->subBank.data(), loaded->preset.data() };
    saveNames_ = currentNames_;
}

void VstInstPresetInterface::removeBank(int32_t bank)
{
    const bool current = bank == bankIndex_.load();
    if (store_->removeBank(bank) != kStoreOk)
        return;
    if (current) {
        storePlace({ 0, 0, 0 });
        selectPreset(0, 0, 0);
    } else {
        findBank(currentNames().bank);
    }
}

void VstInstPresetInterface::removeSubBank(int32_t bank, int32_t subBank)
{
    const bool current = bank == bankIndex_.load() && subBank == subBankIndex_.load();
    if (store_->removeSubBank(bank, subBank) != kStoreOk)
        return;
    if (current) {
        presetIndex_.store(0);
        subBankIndex_.store(0);
        selectSubBank(0);
        selectPresetInSubBank(presetIndex_.load());
    } else {
        findSubBank(currentNames().subBank);
    }
}

void VstInstPresetInterface::removePreset(int32_t bank, int32_t subBank, int32_t preset)
{
    const bool current = bank == bankIndex_.load() && subBank == subBankIndex_.load() && preset == presetIndex_.load();
    if (store_->removePreset(bank, subBank, preset) != kStoreOk)
        return;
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
    const PresetPlace place = currentPlace();
    if (place.bank < 0 || place.bank >= store_->bankCount())
        return 1;
    int folder = -1;
    {
        const auto lock = store_->readLock();
        if (const PresetBank* bank = store_->bankAt(place.bank))
            folder = bank->index;
    }
    return exportBankFromTree(config_, file, exportType, config_.presetFolder, folder, place.subBank, place.preset) ==
                   kBankFileOk
               ? 0
               : 1;
}

int VstInstPresetInterface::exportBank(CCPFileIO* file) { return exportCurrent(file, 0); }
int VstInstPresetInterface::exportSubBank(CCPFileIO* file) { return exportCurrent(file, 1); }
int VstInstPresetInterface::exportPreset(CCPFileIO* file) { return exportCurrent(file, 2); }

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
    if (how == BankImport::Autoload && store_->findBank(bank->name()) != -1)
        return kBankFileAlreadyLoaded;

    // The new bank takes the next position, and its folder the same number.
    const int folder = store_->bankCount();
    if (const int result = saveBankToTree(config, *bank, folder); result != kBankFileOk)
        return result;
    std::string name = bank->name();
    for (int counter = 0; store_->findBank(name) != -1; ++counter)
        name = bank->name() + std::to_string(counter);
    bank->setName(name);
    bank->isUser = true;
    if (store_->appendBank(std::move(bank), false) != kStoreOk)
        return kBankFileTreeError;
    // The bank is in the library from here on: a name file or folder order that could not be
    // written is reported once the library is consistent again.
    const int named = store_->writeBankNameFile(name, store_->bankCount() - 1);
    const int sorted = store_->sortBanks();
    store_->notifyBanksChanged();
    store_->markOtherInstancesModified();

    const PresetNames names = currentNames();
    findBank(names.bank);
    findSubBank(names.subBank);
    findPreset(names.preset);
    return named == kFileOk && sorted == kStoreOk ? kBankFileOk : kBankFileTreeError;
}

} // namespace morvox
