#pragma once
// The preset library that every plug-in instance of the process shares: banks hold sub-banks,
// sub-banks hold presets. It mirrors the numbered folder tree under the data folder's "save"
// (save\P<b>\B<s>\I<p>, each with a name file) and keeps beside the real banks the aggregate bank
// "All", which lists for every sub-bank name the presets of all same-named sub-banks.
//
// The tree holds names; a preset's values stay in its "Parametres" file. Every edit keeps the
// folder tree, the sort order and the aggregate bank in step, then tells the listeners.
//
// Threads: any thread may query, any non-audio thread may edit. Queries copy their answer out
// under a shared lock, edits hold the lock exclusively, so no reader sees a half-changed or freed
// tree. Listeners are called on the editing thread after the locks are released (the data folder's
// too, where a read scope of that thread held it around the edit), and may query or edit the
// store, or take the library, from their handlers.
//
// Processes: every process that shares the data folder keeps a running marker (its own index)
// while its library exists, and loads, edits and imports only as SharedLibrary's rules allow:
// under the data folder's lock, with the change stamp written before an edit's first file
// operation. A library that another process changed (its stamp, or a modified marker from it) is
// read again from the folder tree before its next edit (EditScope), so that no process writes
// over what another changed from a stale copy; an edit another process left unfinished is
// repaired first.
#include "ChunkRecord.h"
#include "FileIO.h"
#include "LibraryLock.h"
#include "PresetFolderConfig.h"
#include "PresetPlace.h"
#include "PresetTreeListener.h"
#include "SharedLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <string_view>
#include <thread>
#include <vector>

namespace morvox {

enum PresetStoreStatus : int {
    kStoreOk = 0,
    kStoreNoSuchEntry = -1,
    // Another process changed the library: it was read again, and the edit, whose positions
    // named the entries of the old tree, was not made.
    kStoreReloaded = -2,
    kStoreBadCount = -5, // a count of 0 or less in the tag cache
    // Another process held the data folder's lock past the wait bound, or its lock file cannot
    // serve as one: nothing was changed, and the store said so.
    kStoreLibraryBusy = -30,
    // A rename to the name of a sibling (another process may have just given it).
    kStoreNameTaken = -31,
    // The entry to save over or rename is no longer in the library (another process removed or
    // renamed it); it is not made again.
    kStoreEntryGone = -32,
    // A removal of the last user bank, the last sub-bank of a bank or the last preset of a
    // sub-bank, which the library keeps (another process may have removed the others).
    kStoreLastEntry = -33,
};

// One name/value pair of a preset as bank files carry it; each text shorter than 256 characters.
class ParameterEntry
{
public:
    static constexpr std::size_t kMaxText = 255;

    ParameterEntry() = default;
    // Both texts stay empty when either is too long.
    ParameterEntry(std::string_view name, std::string_view value);
    // -1, keeping the old text, when the text is missing or too long.
    int setName(const char* text);
    int setValue(const char* text);
    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

struct PresetAttribute
{
    std::string key;
    std::string value;
};

class PresetRecord
{
public:
    static constexpr std::size_t kMaxAttributeText = 127;

    PresetRecord() = default;
    PresetRecord(const PresetRecord&) = delete;
    PresetRecord& operator=(const PresetRecord&) = delete;

    // Unique among the records the process makes: it stays with the preset through renames,
    // sorts and renumbering, and a reload makes new records with new serials.
    std::uint64_t serial() const { return serial_; }

    int setName(std::string_view name);
    const std::string& name() const { return name_; }

    // "key=value": the key before the first "=", the value after it. -1 without "="; the first
    // value of a key stays. Key and value are cut to 127 characters.
    int addAttributeLine(std::string_view line);
    int attributeCount() const { return int(attributes_.size()); }
    const std::vector<PresetAttribute>& attributes() const { return attributes_; }
    void copyAttributes(const PresetRecord& other)
    {
        attributes_ = other.attributes_;
        attributeKeys_ = other.attributeKeys_;
    }
    const PresetAttribute* attributeAt(int i) const;
    bool hasAttribute(std::string_view key) const;

    int parameterCount() const { return int(parameters_.size()); }
    const ParameterEntry* parameterAt(int i) const;
    void appendParameter(std::unique_ptr<ParameterEntry> entry);

    int index = -1; // folder number I<index>
    // The preset's own place in the real tree, set whenever the aggregate bank is built.
    int originBank = -1;
    int originSubBank = -1;
    int originPreset = -1;

private:
    static std::uint64_t nextSerial();

    std::uint64_t serial_ = nextSerial();
    std::string name_ = "Preset?";
    std::vector<PresetAttribute> attributes_;
    // The keys of attributes_, so that a merge of many lines stays linear.
    std::unordered_set<std::string> attributeKeys_;
    std::vector<std::unique_ptr<ParameterEntry>> parameters_;
};

class SubBankRecord
{
public:
    explicit SubBankRecord(const PresetFolderConfig& config) : config_(&config) {}

    int presetCount() const { return int(presets_.size()); }
    PresetRecord* presetAt(int i) const;
    int findPreset(std::string_view name) const;
    void setName(std::string_view name) { name_ = name; }
    const std::string& name() const { return name_; }

    // Takes the preset and appends it with the index of its position. With writeFolder, creates
    // its folder I<index> in subBankFolder first and refuses the preset (returning the file
    // layer's code) when that fails.
    int addPreset(std::unique_ptr<PresetRecord> preset, const std::string& subBankFolder, bool writeFolder);
    // Lists a preset owned elsewhere (the aggregate bank does).
    void addSharedPreset(std::shared_ptr<PresetRecord> preset);
    // Moves the preset's folder away and drops the preset; when the folder cannot be moved away
    // the preset stays and the code is returned.
    [[nodiscard]] int removePreset(const std::string& subBankFolder, int i);
    // Stable sort by name, then the folders follow their positions.
    int sortPresets(const std::string& subBankFolder);
    int renumberPresetFolders(const std::string& subBankFolder);

    // Folder I<p> with its "NomInstrument" and an empty "Parametres".
    int writePresetFolder(const std::string& name, const std::string& subBankFolder, int p) const;

    int index = -1; // folder number B<index>

private:
    friend class PresetBankStore;
    const PresetFolderConfig* config_;
    std::string name_ = "SubBank?";
    std::vector<std::shared_ptr<PresetRecord>> presets_;
};

class PresetBank
{
public:
    explicit PresetBank(const PresetFolderConfig& config) : config_(&config) {}

    int subBankCount() const { return int(subBanks_.size()); }
    SubBankRecord* subBankAt(int i) const;
    int findSubBank(std::string_view name) const;
    void setName(std::string_view name) { name_ = name; }
    const std::string& name() const { return name_; }

    // As SubBankRecord::addPreset one level up (folder B<index> with its "NomBanque").
    int addSubBank(std::unique_ptr<SubBankRecord> subBank, const std::string& bankFolder, bool writeFolder);
    [[nodiscard]] int removeSubBank(const std::string& bankFolder, int i);
    int sortSubBanks(const std::string& bankFolder);
    void clearSubBanks() { subBanks_.clear(); }
    int writeSubBankFolder(const std::string& name, const std::string& bankFolder, int s) const;

    // The folder of a sub-bank of this bank: bankFolder\B<index>.
    std::string subBankFolder(const std::string& bankFolder, int i) const;

    bool isUser = true;
    int index = -1; // folder number P<index>
    std::array<char, 4> version { '0', '0', '0', '0' };

private:
    friend class PresetBankStore;
    const PresetFolderConfig* config_;
    std::string name_ = "Bank?";
    std::vector<std::unique_ptr<SubBankRecord>> subBanks_;
};

class PresetBankStore
{
public:
    explicit PresetBankStore(const PresetFolderConfig& config);
    // Tells the listeners it is closing, then rewrites the tag cache from the folder tree and
    // leaves the session marker.
    ~PresetBankStore();
    PresetBankStore(const PresetBankStore&) = delete;
    PresetBankStore& operator=(const PresetBankStore&) = delete;

    // One edit as a whole: holds the data folder's lock and the tree for as long as it lives,
    // re-entrant on its thread (the store's own edits inside it join it). The outermost scope
    // reads the library again first when another process marked it modified; reloaded() then
    // says so, and positions taken before the scope no longer hold. It says so as well when the
    // banks or sub-banks changed (read again or edited, by any thread) since this thread first
    // queried the tree after its last edit, as while the scope waited for the data folder's lock:
    // positions this thread took may name other entries. A later query does not vouch for them,
    // nor does a reload on this thread (its idle check) that no scope told it of. Listeners are
    // told when the outermost scope ends, or, inside a LibraryReadScope of this thread, when that
    // ends.
    //
    // Another process may hold the data folder's lock past the wait bound: the scope then holds
    // nothing, held() is false, and the edit inside it must write nothing (the store's own edits
    // answer kStoreLibraryBusy). The failure is logged, and, for an edit the user asked for, said
    // in a box; scopes opened inside a failed one on the same thread fail at once, silently.
    class EditScope
    {
    public:
        enum class Busy { TellUser, LogOnly, NoWait };
        explicit EditScope(PresetBankStore& store, Busy busy = Busy::TellUser);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;
        bool held() const { return held_; }
        // Asked and true, the thread's positions are forgotten at the scope's end: it was told.
        bool reloaded() const { return told(reloaded_); }
        // Reloaded, or the presets of some sub-bank changed since this thread last queried the
        // tree: preset positions taken before no longer hold (bank and sub-bank ones still do).
        bool presetsMoved() const { return told(presetsMoved_); }

    private:
        bool told(bool moved) const
        {
            store_.moveTold_ = store_.moveTold_ || moved;
            return moved;
        }
        PresetBankStore& store_;
        bool held_ = false;
        bool reloaded_ = false;
        bool presetsMoved_ = false;
    };

    // The data folder's lock without the tree, for reads of the library's files (which another
    // process may replace or move): taken before the tree, as every holder takes them.
    // Re-entrant on its thread, also inside an EditScope. A read waits for another process only
    // until one wait has run out; after that it goes on without the lock, reading each file as it
    // was opened (files appear whole).
    class LibraryReadScope
    {
    public:
        explicit LibraryReadScope(const PresetBankStore& store);
        ~LibraryReadScope();
        LibraryReadScope(const LibraryReadScope&) = delete;
        LibraryReadScope& operator=(const LibraryReadScope&) = delete;
        bool held() const { return held_; }
        // Held, and no other process changed the library since the tree was read: a file found
        // by the tree's folder numbers is the one of that entry. Otherwise a reader checks the
        // names in the entry's own files first.
        bool treeCurrent() const;
        // Another program holds the library (not a lock file that cannot serve as one): what is
        // read now may be half way through its edit.
        bool heldElsewhere() const { return result_ == LibraryLock::Result::Busy; }
        // Says the refusal of a read that must not go on without the lock, as an edit's is said.
        void sayRefused() const;

    private:
        const PresetBankStore& store_;
        bool held_ = false;
        LibraryLock::Result result_ = LibraryLock::Result::Held;
    };

    // The library of the process; created and released under presetStoreMutex, which the
    // caller holds.
    static PresetBankStore* instance();
    static PresetBankStore& createInstance(const PresetFolderConfig& config);
    static void destroyInstance();

    // --- Queries [any thread] ---------------------------------------------------------------
    int bankCount() const;
    int bankCountWithAll() const;
    std::string bankName(int bank) const;              // "All" for the aggregate index, "Error"
    int subBankCount(int bank) const;                  // 0 when there is no such bank
    std::string subBankName(int bank, int subBank) const;
    int presetCount(int bank, int subBank) const;      // see the source for the -1 and 0 cases
    std::string presetName(int bank, int subBank, int preset) const;
    bool isUserBank(int bank) const;
    int userBankCount() const;
    int findBank(std::string_view name) const;
    bool isSubBankNameUsed(std::string_view name, int bank) const;
    bool isPresetNameUsed(std::string_view name, int bank, int subBank) const;
    // Where a preset's folder is: through "All" its origin, else the place itself.
    std::optional<PresetPlace> realPlace(int bank, int subBank, int preset) const;

    // [audio thread] The counts of a place without waiting: false, changing nothing, while an
    // edit holds the tree. presets is -1 where presetCount says so.
    bool tryCounts(int bank, int subBank, int& banksWithAll, int& subBanks, int& presets) const;

    // A copy of a preset's attributes (through "All", those of its origin).
    std::vector<PresetAttribute> presetAttributes(int bank, int subBank, int preset) const;
    // Adds attribute lines read from a preset's file to its record; tells no listener.
    void addPresetAttributeLines(int bank, int subBank, int preset, const std::vector<std::string>& lines);

    // The tree itself, for callers that walk it: call bankAt and use what it gives only while
    // holding the lock that readLock returns (nothing to hold on the editing thread).
    std::shared_lock<std::shared_mutex> readLock() const;
    PresetBank* bankAt(int bank) const { return bankAtLocked(bank); }

    // --- Edits [main thread] ------------------------------------------------------------
    // Names are made unique among their siblings ("Pads" -> "Pads0", "" -> "Default0") and the
    // names used are written back. An edit that names no real entry returns -1; one whose folder
    // cannot be created, moved away or named returns the file layer's code and changes nothing.
    // The new preset's "Parametres" is what the writer writes (empty without one): a new entry
    // appears on disk whole, with its sub-bank and preset, or not at all.
    [[nodiscard]] int addBank(std::string& bankName, std::string& subBankName, std::string& presetName,
                              const ParametersWriter& writer = {});
    [[nodiscard]] int addSubBank(std::string& subBankName, std::string& presetName, int bank,
                                 const ParametersWriter& writer = {});
    [[nodiscard]] int addPreset(std::string& presetName, int bank, int subBank, const ParametersWriter& writer = {});
    [[nodiscard]] int removeBank(int bank);
    [[nodiscard]] int removeSubBank(int bank, int subBank);
    // The edits by positions answer kStoreReloaded, changing nothing, when the positions may name
    // other entries now (EditScope). The product's routes find their places by names inside their
    // own scope; these positions from outside one serve tests and the edits that nest in a scope.
    [[nodiscard]] int removePreset(int bank, int subBank, int preset);
    // A rename does not make the name unique: one to the name of a sibling is refused
    // (kStoreNameTaken).
    [[nodiscard]] int renameBank(std::string_view name, int bank);
    [[nodiscard]] int renameSubBank(std::string_view name, int bank, int subBank);
    [[nodiscard]] int renamePreset(std::string_view name, int bank, int subBank, int preset);
    // Takes the bank with the index of the next position; with writeFolder creates P<index> first
    // and refuses the bank (the file layer's code) when that fails.
    [[nodiscard]] int appendBank(std::unique_ptr<PresetBank> bank, bool writeFolder);
    [[nodiscard]] int sortBanks();
    void rebuildAllBank();

    void addListener(PresetTreeListener* listener);
    void removeListener(PresetTreeListener* listener);
    void notifyBanksChanged();
    void notifySubBanksChanged();
    void notifyPresetsChanged();

    // --- The folder tree ------------------------------------------------------------------------
    std::string bankFolderPath(int bank) const; // save\P<folder number of the bank at that position>
    [[nodiscard]] int addBankFolder(const std::string& name, int b);
    // Rewrite a name file; the old one stays whole when the new one cannot be written.
    [[nodiscard]] int writeBankNameFile(const std::string& name, int bank);
    [[nodiscard]] int writeSubBankNameFile(const std::string& name, int bank, int subBank);
    [[nodiscard]] int writePresetNameFile(const std::string& name, int bank, int subBank, int preset);
    [[nodiscard]] int deleteBankFolders(int bank);
    [[nodiscard]] int renumberBankFolders();
    // The preset's "Parametres", opened "wb" or "rt"; none when it cannot be opened, and none for
    // writing when another process changed the library (then read again). The file is written
    // after the call: a writer that must not be moved meanwhile holds an EditScope around both.
    std::unique_ptr<CCPFileIO> openParametersForWrite(int bank, int subBank, int preset);
    std::unique_ptr<CCPFileIO> openParametersForRead(int bank, int subBank, int preset);
    // [the tree held by the caller] Whether the folders that the tree gives this preset (through
    // "All", its origin's) hold entries of its names, as their name files say. A reader that
    // cannot trust the tree (see LibraryReadScope::treeCurrent) asks before and after reading a
    // file found by the folder numbers.
    bool foldersHoldNames(int bank, int subBank, const PresetRecord& preset) const;

    int repairTree();
    int runningInstanceCount();
    int checkSession();
    void writeSessionMarker();
    int markModified(int i);
    bool isMarkedModified(int i);
    int clearModifiedMark(int i);
    void markOtherInstancesModified();
    int reloadIfModified();

    // --- The tag cache ------------------------------------------------------------------------
    int loadCache();
    // Whether the cache was written whole; when not, no cache is left for a start to trust.
    bool rebuildCache(bool createBanks);
    [[nodiscard]] int writeCache(CCPFileIO& file, bool createBanks);
    [[nodiscard]] int readCache(CCPFileIO& file);

    int ownIndex() const { return ownIndex_; }
    // The library was opened without the data folder's lock (another process held it past the
    // bound): read as the disk held it, without the start's writes, and read again at the first
    // edit or idle check that gets the lock.
    bool openedReadOnly() const { return openedReadOnly_.load(std::memory_order_relaxed); }
    bool forceRebuild() const { return forceRebuild_; }
    const PresetFolderConfig& folderConfig() const { return config_; }

private:
    enum class Change { Banks, SubBanks, Presets };
    class WriteGuard;
    class ReadGuard;

    [[nodiscard]] LibraryLock::Result beginWrite(SharedLibrary::Purpose purpose);
    void endWrite();
    bool recoverInterruptedEditLocked(); // whether it could repair
    void sortAfterRecoveryLocked();
    void loadReadOnly(LibraryLock::Result why);
    void releaseWithoutLock(LibraryLock::Result why);
    bool markedModified();
    bool reloadIfStaleLocked(bool force = false);
    void reloadTreeLocked();
    int registerRunningInstance();
    bool removeStaleLeftovers(); // whether it removed any
    void repairTreeLocked();

    PresetBank* bankAtLocked(int bank) const;
    SubBankRecord* subBankAtLocked(int bank, int subBank) const;
    int findBankLocked(std::string_view name) const;
    std::optional<PresetPlace> realPlaceLocked(int bank, int subBank, int preset) const;
    int addSubBankLocked(std::string& subBankName, std::string& presetName, int bank, const ParametersWriter& writer);
    int addPresetLocked(std::string& presetName, int bank, int subBank, const ParametersWriter& writer);
    int sortBanksLocked();
    void rebuildAllBankLocked();
    void queue(Change change);
    void notify(Change change);
    void notifyUnlessHeld();
    struct DeferredChange;
    static thread_local std::vector<DeferredChange> tDeferred;

    std::vector<std::unique_ptr<PresetBank>> readFolderTree(CCPFileIO& io);
    int readCachedBank(std::vector<std::unique_ptr<PresetBank>>& banks);
    std::vector<std::string> listNames(CCPFileIO& io, const std::string& folder, bool folders);
    int repairFolder(CCPFileIO& io, const std::string& folder, int level);
    void repairChildren(CCPFileIO& io, const std::string& folder, char letter, int childLevel);
    std::unique_ptr<CCPFileIO> openParameters(int bank, int subBank, int preset, const char* mode);
    void restoreBareNumbers(CCPFileIO& io, const std::string& folder, char letter);

    PresetFolderConfig config_;
    std::vector<std::unique_ptr<PresetBank>> banks_;
    PresetBank allBank_;
    int ownIndex_ = 1;
    std::array<char, 4> version_ { '0', '0', '0', '0' };
    bool forceRebuild_ = false;
    // The levels (folders, as the configuration joins them) whose entries a repair or a leftover's
    // removal changed since the last recovery: only these are sorted after it.
    std::set<std::string> repairedLevels_;
    std::array<char, 512> text_ {};
    static constexpr int kNameListSize = 1024;
    std::unique_ptr<ListingName[]> names_; // every folder listing goes through it
    ChunkRecord chunk_;

    std::string dataFolder_; // absolute, for the locks
    mutable SharedLibrary shared_;
    std::optional<FileChangeWatch> changeWatch_; // while the lock is held: the stamp goes first
    LiveMarker runningMarker_;
    bool constructed_ = false;
    std::atomic<bool> openedReadOnly_ { false };

    mutable std::shared_mutex treeLock_;
    // Changed under treeLock_ with every change of the banks or sub-banks (a reload included), and
    // with every change of the tree; never the same for two trees.
    std::atomic<std::uint64_t> generation_;
    std::atomic<std::uint64_t> presetGeneration_;
    const std::uint64_t identity_; // unique in the process, as generations are
    void treeChanged(Change change);
    // [under treeLock_, shared or exclusive] The tree's generations as this thread first queried
    // it since its last edit; forgotten at the end of each of its edits, whose changes it knows,
    // unless the tree changed under its positions and no scope told it (below, of the hold).
    void looked() const;
    void forgetLooked() const;
    bool lookedAtOtherTree(bool presets) const;
    std::atomic<std::thread::id> writer_ {};
    int writeDepth_ = 0;
    bool lookStale_ = false;    // the writer's look was of another tree when it took the lock
    bool holdReloaded_ = false; // the tree was read again inside this hold
    bool moveTold_ = false;     // an EditScope of this hold told its caller that positions moved
    std::vector<Change> pending_;
    std::recursive_mutex listenersLock_;
    std::vector<PresetTreeListener*> listeners_;
    // Held while the closing store tells its listeners, which may wait for threads of their own
    // that are telling of a change (under listenersLock_): a listener's removal waits for it.
    std::recursive_mutex closingLock_;
};

// Two-phase renumbering of the numbered folders <letter><n> of one parent folder: the folder at
// position k of currentNames ends as <letter><k>. On the first failure every rename made is
// undone, in reverse, and that failure's code returned; nothing is overwritten on the way.
int renumberFolders(CCPFileIO& io, const std::string& parent, char letter, const std::vector<std::string>& currentNames);

} // namespace morvox
