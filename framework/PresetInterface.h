#pragma once
// Each plug-in instance's handle on the preset library that all instances of the process share.
// The first instance creates the library, later ones join it, and the framework releases it when
// the last instance goes (releasePresetStore). The handle keeps the instance's place in the
// library (bank, sub-bank, preset, the bank equal to the bank count being "All") with the counts
// that go with it, and the names of that place; after any edit of the library, by this instance
// or another, it finds its place again by those names.
//
// Threads: the place and the counts are read and written from any thread; the tree-change
// handlers run on whichever thread edited the library. Nothing here holds a lock of its own
// while it calls the library.
#include "FileIO.h"
#include "LatestValue.h"
#include "PresetBankStore.h"
#include "PresetFolderConfig.h"
#include "PresetPlace.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
    // Names handed out go into buffers of this size: 31 bytes and a terminator.
    static constexpr std::size_t kNameBufferSize = 32;

    VstInstPresetInterface(const std::string& productName, const std::string& shortProductName);
    ~VstInstPresetInterface() override;
    VstInstPresetInterface(const VstInstPresetInterface&) = delete;
    VstInstPresetInterface& operator=(const VstInstPresetInterface&) = delete;

    // Every file object of the framework is made with it.
    const PresetFolderConfig* folderConfig() const { return &config_; }

    // The library of the process; it outlives every instance but the last one's release.
    PresetBankStore& presetStore() const { return *store_; }

    // --- Counts and names --------------------------------------------------------------------
    int32_t bankCount() const { return store_->bankCountWithAll(); } // "All" included
    int32_t subBankCount(int32_t bank) const { return store_->subBankCount(bank); }
    int32_t presetCount(int32_t bank, int32_t subBank) const { return store_->presetCount(bank, subBank); }
    int32_t cachedPresetCount() const { return presetCount_.load(std::memory_order_relaxed); }
    std::string bankName(int32_t bank) const { return store_->bankName(bank); }
    std::string subBankName(int32_t bank, int32_t subBank) const { return store_->subBankName(bank, subBank); }
    std::string presetName(int32_t bank, int32_t subBank, int32_t preset) const
    {
        return store_->presetName(bank, subBank, preset);
    }
    // Into 32-byte buffers, cut to 31 bytes. A negative bank or sub-bank means the current one.
    void getBankName(char* buffer, int32_t bank) const;
    void getSubBankName(char* buffer, int32_t subBank, int32_t bank) const;
    void getPresetName(char* buffer, int32_t preset, int32_t bank, int32_t subBank) const;
    void getSaveNames(char* bank, char* subBank, char* preset) const;

    bool isUserBank(int32_t bank) const { return store_->isUserBank(bank); }
    int32_t userBankCount() const { return store_->userBankCount(); }
    virtual bool isBankLoaded(const char* name);
    bool isSubBankNameUsed(const char* name, int32_t bank) const;
    bool isPresetNameUsed(const char* name, int32_t bank, int32_t subBank) const;

    // --- The place ---------------------------------------------------------------------------
    // Each sets its index to the first entry of that name and refreshes its count; an absent name
    // leaves the index where it was.
    void findBank(const std::string& name);
    void findSubBank(const std::string& name);
    void findPreset(const std::string& name);

    // Finds the current place again by the current names, as the tree-change handlers do.
    void findCurrentPlace() { refind(); }
    PresetPlace currentPlace() const;
    void storePlace(const PresetPlace& place);
    int32_t storedBankCount() const { return bankCount_.load(std::memory_order_relaxed); }
    int32_t storedSubBankCount() const { return subBankCount_.load(std::memory_order_relaxed); }
    int32_t storedPresetCount() const { return presetCount_.load(std::memory_order_relaxed); }
    void storeCounts(int32_t banks, int32_t subBanks, int32_t presets);

    // Where the next save goes, and the names of the current sound.
    PresetNames saveNames() const;
    void setSaveNames(PresetNames names);
    PresetNames currentNames() const;
    void setCurrentNames(PresetNames names);
    // A load's names become the current and the save names, without waiting or allocating (the
    // audio thread loads): the next read or write of the names takes them over. Each name is cut
    // to kLoadedNameSize - 1 bytes. Callers take turns (the instrument holds its program).
    static constexpr std::size_t kLoadedNameSize = 256;
    void setLoadedNames(std::string_view bank, std::string_view subBank, std::string_view preset);

    // The place, its counts and both sets of names, as an edit found them: put back by a save
    // that was refused or failed before it changed the library, so that the next save goes where
    // this one would have gone.
    struct Selection
    {
        PresetPlace place;
        int32_t banks = 0, subBanks = 0, presets = 0;
        PresetNames current, save;
    };
    Selection selection() const;
    void restoreSelection(const Selection& selection);

    // --- Selection and saving, answered by the instrument ------------------------------------
    virtual int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset) = 0;
    virtual int32_t selectPresetInSubBank(int32_t preset) = 0;
    virtual int32_t selectSubBank(int32_t subBank) = 0;
    [[nodiscard]] virtual int32_t saveCurrentPreset() = 0;

    // --- Library edits with reselection -------------------------------------------------------
    // Removing the current entry selects and loads the first one of its level. Each answers
    // whether it removed the entry; one that could not notes why (noteEditFailure, EditFailures.h).
    // Positions taken before the tree changed (read again or edited, by any thread or process)
    // are refused (kStoreReloaded). The last user bank, the last sub-bank of a bank and the last
    // preset of a sub-bank stay, as the library holds them inside the removal's edit, whichever
    // host removed the others (kStoreLastEntry).
    bool removeBank(int32_t bank);
    bool removeSubBank(int32_t bank, int32_t subBank);
    bool removePreset(int32_t bank, int32_t subBank, int32_t preset);
    // The entry of those names (the bank's; the bank's and sub-bank's; all three), wherever other
    // edits have moved it, found inside the removal's edit; none of them is kEntryGone.
    bool removeBankByNames(const PresetNames& names);
    bool removeSubBankByNames(const PresetNames& names);
    bool removePresetByNames(const PresetNames& names);

    // --- Bank files ----------------------------------------------------------------------------
    // The current bank, sub-bank or preset into a bank file open for writing: 0, or 1 when there is
    // no file, the current bank is "All" or anything could not be read or written.
    int exportBank(CCPFileIO* file);
    int exportSubBank(CCPFileIO* file);
    int exportPreset(CCPFileIO* file);
    // A bank file, open for reading, becomes a new user bank with a unique name. 0, or the bank
    // file's negative status (BankFile.h), the library then unchanged. The user's import shows the
    // import-failed box for a file whose second chunk is no "BANK"; the autoload shows nothing,
    // and a file whose bank name is already a bank of the library it leaves alone
    // (kBankFileAlreadyLoaded) when that bank holds all its presets, and otherwise gives that
    // bank the presets it lacks (a bank left half imported).
    enum class BankImport { ByUser, Autoload };
    int importBank(CCPFileIO* file, BankImport how = BankImport::ByUser);
    // Whether a bank of that name, when the library holds one, was found whole against its bank
    // file (by an import, or by an autoload that checked it and brought in what it lacked).
    bool isBankMarkedWhole(const char* name) const;

    // The old MIDI template "save\controlMidi", open for reading and owned by the caller; none
    // when it does not open.
    std::unique_ptr<CCPFileIO> openMidiControlFileForRead() const;

    // PresetTreeListener [main thread] (the editing thread): the place is found again by its names.
    void banksChanged() override { refind(); }
    void subBanksChanged() override { refind(); }
    void presetsChanged() override { refind(); }

private:
    void refind();
    int exportCurrent(CCPFileIO* file, int exportType);
    bool removeInOwnEdit(const std::function<int(const PresetBankStore::EditScope&, bool&)>& remove,
                         void (VstInstPresetInterface::*reselect)(bool));
    int removeBankInEdit(int bank, bool& current);
    int removeSubBankInEdit(const PresetPlace& place, bool& current);
    int removePresetInEdit(const PresetPlace& place, bool& current);
    void reselectAfterBankRemoval(bool current);
    void reselectAfterSubBankRemoval(bool current);
    void reselectAfterRemoval(bool current);
    bool holdsWholeBank(const PresetBank& fileBank) const;
    bool isMarkedWhole(int bank) const;
    std::string wholeMarkPath(int bank) const;
    int completeBank(const PresetBank& fileBank);

    PresetFolderConfig config_;
    PresetBankStore* store_ = nullptr;
    std::atomic<int32_t> bankCount_ { 0 };
    std::atomic<int32_t> subBankCount_ { 0 };
    std::atomic<int32_t> presetCount_ { 0 };
    std::atomic<int32_t> presetIndex_ { 0 };
    std::atomic<int32_t> subBankIndex_ { 0 };
    std::atomic<int32_t> bankIndex_ { 0 };
    struct LoadedNames {
        std::array<char, kLoadedNameSize> bank, subBank, preset;
    };
    // Under namesLock_: names a load handed over replace both sets.
    void takeLoadedNames() const;

    mutable std::mutex namesLock_;
    mutable PresetNames currentNames_;
    mutable PresetNames saveNames_;
    mutable LatestValue<LoadedNames> loadedNames_;
};

// Called by the framework when the last instance of the process goes, under presetStoreMutex:
// the library writes its cache and goes, and so do the shared preferences.
void releasePresetStore();

} // namespace morvox
