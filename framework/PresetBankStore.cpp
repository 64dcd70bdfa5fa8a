#include "PresetBankStore.h"

#include "PresetLibraryFiles.h"
#include "PresetStoreGuards.h"

#include "UserDialogs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace morvox {

using namespace presetfiles;

namespace {

std::unique_ptr<PresetBankStore> theStore;

// Generations are counted for the process, so that no two trees, of one store or of two, share one.
std::atomic<std::uint64_t> lastGeneration { 0 };

std::uint64_t nextGeneration()
{
    return lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The tree a thread took its positions from: the generations of its first query since its last
// edit.
struct LookedAt
{
    std::uint64_t store = 0; // the store's identity: another may take a freed one's address
    std::uint64_t generation = 0;
    std::uint64_t presetGeneration = 0;
};
thread_local LookedAt tLookedAt;

void logLine(const std::string& text)
{
    juce::Logger::writeToLog(juce::String("Morvox: ") + juce::String(text));
}

bool tooLong(const char* text)
{
    return text == nullptr || std::char_traits<char>::length(text) > ParameterEntry::kMaxText;
}

// New names are chosen by the rules shared with the other processes.
template <class Exists>
std::string uniqueName(const std::string& requested, Exists exists)
{
    return SharedLibrary::uniqueName(requested, exists);
}

template <class Records>
int findByName(const Records& records, std::string_view name)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i]->name() == name)
            return int(i);
    return -1;
}

template <class Records>
int renumberRecords(CCPFileIO& io, const PresetFolderConfig& config, const std::string& parent, char letter,
                    Records& records)
{
    bool inPlace = true;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < records.size(); ++k) {
        inPlace = inPlace && records[k]->index == int(k);
        names.push_back(numbered(letter, records[k]->index));
    }
    if (inPlace)
        return kFileOk;
    const int result = renumberFolders(io, parent, letter, names);
    // After a failure every folder is back where it was, and each record still names its own.
    if (result == kFileOk)
        for (std::size_t k = 0; k < records.size(); ++k)
            records[k]->index = int(k);
    (void)config;
    return result;
}

template <class Records>
void sortByName(Records& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
}

// A user bank never comes before a factory bank; otherwise the smaller name first. This is no
// strict weak order, so the sort below is the one that fixes where unordered pairs end.
bool bankBefore(const PresetBank& a, const PresetBank& b)
{
    return a.name() < b.name() && !(a.isUser && !b.isUser);
}

void sortBankList(std::vector<std::unique_ptr<PresetBank>>& banks)
{
    constexpr std::size_t kRun = 32;
    const std::size_t n = banks.size();
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(start + kRun, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            auto moving = std::move(banks[i]);
            if (bankBefore(*moving, *banks[start])) {
                std::move_backward(banks.begin() + std::ptrdiff_t(start), banks.begin() + std::ptrdiff_t(i),
                                   banks.begin() + std::ptrdiff_t(i + 1));
                banks[start] = std::move(moving);
                continue;
            }
            std::size_t j = i;
            while (bankBefore(*moving, *banks[j - 1])) {
                banks[j] = std::move(banks[j - 1]);
                --j;
            }
            banks[j] = std::move(moving);
        }
    }
    std::vector<std::unique_ptr<PresetBank>> merged;
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo + width < n; lo += 2 * width) {
            const std::size_t mid = lo + width, hi = std::min(lo + 2 * width, n);
            merged.clear();
            std::size_t a = lo, b = mid;
            while (a < mid && b < hi)
                merged.push_back(bankBefore(*banks[b], *banks[a]) ? std::move(banks[b++]) : std::move(banks[a++]));
            while (a < mid)
                merged.push_back(std::move(banks[a++]));
            while (b < hi)
                merged.push_back(std::move(banks[b++]));
            std::move(merged.begin(), merged.end(), banks.begin() + std::ptrdiff_t(lo));
        }
    }
}

} // namespace

// What this thread's edits changed, to be told once it no longer holds the data folder's lock.
struct PresetBankStore::DeferredChange
{
    PresetBankStore* store;
    Change change;
};
thread_local std::vector<PresetBankStore::DeferredChange> PresetBankStore::tDeferred;

// --- Records ---------------------------------------------------------------------------------

std::uint64_t PresetRecord::nextSerial()
{
    static std::atomic<std::uint64_t> next { 1 };
    return next.fetch_add(1, std::memory_order_relaxed);
}

ParameterEntry::ParameterEntry(std::string_view name, std::string_view value)
{
    if (name.size() <= kMaxText && value.size() <= kMaxText) {
        name_ = name;
        value_ = value;
    }
}

int ParameterEntry::setName(const char* text)
{
    if (tooLong(text))
        return -1;
    name_ = text;
    return 0;
}

int ParameterEntry::setValue(const char* text)
{
    if (tooLong(text))
        return -1;
    value_ = text;
    return 0;
}

int PresetRecord::setName(std::string_view name)
{
    name_ = name;
    return 0;
}

int PresetRecord::addAttributeLine(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return -1;
    std::string key(line.substr(0, std::min(equals, kMaxAttributeText)));
    if (!attributeKeys_.insert(key).second)
        return 0;
    attributes_.push_back({ std::move(key), std::string(line.substr(equals + 1, kMaxAttributeText)) });
    return 0;
}

const PresetAttribute* PresetRecord::attributeAt(int i) const
{
    return (i >= 0 && i < attributeCount()) ? &attributes_[std::size_t(i)] : nullptr;
}

bool PresetRecord::hasAttribute(std::string_view key) const
{
    return attributeKeys_.count(std::string(key)) != 0;
}

const ParameterEntry* PresetRecord::parameterAt(int i) const
{
    return (i >= 0 && i < parameterCount()) ? parameters_[std::size_t(i)].get() : nullptr;
}

void PresetRecord::appendParameter(std::unique_ptr<ParameterEntry> entry)
{
    if (entry)
        parameters_.push_back(std::move(entry));
}

PresetRecord* SubBankRecord::presetAt(int i) const
{
    return (i >= 0 && i < presetCount()) ? presets_[std::size_t(i)].get() : nullptr;
}

int SubBankRecord::findPreset(std::string_view name) const
{
    return findByName(presets_, name);
}

int SubBankRecord::addPreset(std::unique_ptr<PresetRecord> preset, const std::string& subBankFolder, bool writeFolder)
{
    if (!preset)
        return kStoreNoSuchEntry;
    if (writeFolder) {
        auto io = createFileIO(*config_);
        const int number = freeFolderNumber(*io, *config_, subBankFolder, 'I', presets_, presetCount());
        if (const int result = writePresetFolder(preset->name(), subBankFolder, number); result != kFileOk)
            return result;
        preset->index = number;
    } else {
        preset->index = presetCount();
    }
    presets_.push_back(std::move(preset));
    return kStoreOk;
}

void SubBankRecord::addSharedPreset(std::shared_ptr<PresetRecord> preset)
{
    if (preset)
        presets_.push_back(std::move(preset));
}

int SubBankRecord::removePreset(const std::string& subBankFolder, int i)
{
    if (i < 0 || i >= presetCount())
        return kStoreOk;
    auto io = createFileIO(*config_);
    const int result = removeFolderTree(*io, *config_, subBankFolder, numbered('I', presets_[std::size_t(i)]->index));
    if (result == kFileOk)
        presets_.erase(presets_.begin() + i);
    return result;
}

int SubBankRecord::sortPresets(const std::string& subBankFolder)
{
    sortByName(presets_);
    return renumberPresetFolders(subBankFolder);
}

int SubBankRecord::renumberPresetFolders(const std::string& subBankFolder)
{
    auto io = createFileIO(*config_);
    return renumberRecords(*io, *config_, subBankFolder, 'I', presets_);
}

int SubBankRecord::writePresetFolder(const std::string& name, const std::string& subBankFolder, int p) const
{
    auto io = createFileIO(*config_);
    return createNamedFolder(*io, *config_, subBankFolder, 'I', p, kPresetNameFile, name, true);
}

SubBankRecord* PresetBank::subBankAt(int i) const
{
    return (i >= 0 && i < subBankCount()) ? subBanks_[std::size_t(i)].get() : nullptr;
}

int PresetBank::findSubBank(std::string_view name) const
{
    return findByName(subBanks_, name);
}

std::string PresetBank::subBankFolder(const std::string& bankFolder, int i) const
{
    const SubBankRecord* subBank = subBankAt(i);
    return join(*config_, bankFolder, numbered('B', subBank ? subBank->index : i));
}

int PresetBank::addSubBank(std::unique_ptr<SubBankRecord> subBank, const std::string& bankFolder, bool writeFolder)
{
    if (!subBank)
        return kStoreNoSuchEntry;
    if (writeFolder) {
        auto io = createFileIO(*config_);
        const int number = freeFolderNumber(*io, *config_, bankFolder, 'B', subBanks_, subBankCount());
        if (const int result = writeSubBankFolder(subBank->name(), bankFolder, number); result != kFileOk)
            return result;
        subBank->index = number;
    } else {
        subBank->index = subBankCount();
    }
    subBanks_.push_back(std::move(subBank));
    return kStoreOk;
}

int PresetBank::removeSubBank(const std::string& bankFolder, int i)
{
    if (i < 0 || i >= subBankCount())
        return kStoreOk;
    auto io = createFileIO(*config_);
    const int result = removeFolderTree(*io, *config_, bankFolder, numbered('B', subBanks_[std::size_t(i)]->index));
    if (result == kFileOk)
        subBanks_.erase(subBanks_.begin() + i);
    return result;
}

int PresetBank::sortSubBanks(const std::string& bankFolder)
{
    sortByName(subBanks_);
    auto io = createFileIO(*config_);
    return renumberRecords(*io, *config_, bankFolder, 'B', subBanks_);
}

int PresetBank::writeSubBankFolder(const std::string& name, const std::string& bankFolder, int s) const
{
    auto io = createFileIO(*config_);
    return createNamedFolder(*io, *config_, bankFolder, 'B', s, kSubBankNameFile, name, false);
}

// --- The store -------------------------------------------------------------------------------

PresetBankStore* PresetBankStore::instance()
{
    return theStore.get();
}

PresetBankStore& PresetBankStore::createInstance(const PresetFolderConfig& config)
{
    if (!theStore)
        theStore = std::make_unique<PresetBankStore>(config);
    return *theStore;
}

void PresetBankStore::destroyInstance()
{
    theStore.reset();
}

PresetBankStore::PresetBankStore(const PresetFolderConfig& config)
    : config_(config), allBank_(config_), names_(new ListingName[kNameListSize]),
      dataFolder_(createFileIO(config_)->getDataFolder()), shared_(config_, dataFolder_),
      generation_(nextGeneration()), presetGeneration_(nextGeneration()), identity_(nextGeneration())
{
    // Loaded under the data folder's lock: no other process is half way through an edit (one
    // that a process left unfinished is repaired first), and every edit after this one marks
    // this process.
    WriteGuard guard(*this);
    allBank_.setName("All");
    allBank_.isUser = false;
    if (!guard.held()) {
        loadReadOnly(guard.result());
        return;
    }
    ownIndex_ = registerRunningInstance();
    // An unfinished edit's leftovers are removed by its recovery, which tells whether any were.
    const bool interrupted = shared_.interrupted();
    if (runningInstanceCount() == 1 && !interrupted)
        removeStaleLeftovers();
    const bool recovered = interrupted && recoverInterruptedEditLocked();
    checkSession();
    if (loadCache() != kStoreOk) {
        // A cache that reads only in part is thrown away whole: the folder tree is read instead.
        banks_.clear();
        forceRebuild_ = true;
        loadCache();
    }
    if (recovered)
        sortAfterRecoveryLocked();
    rebuildAllBankLocked();
    pending_.clear();
    shared_.adopt();
    constructed_ = true;
}

// Another process held the data folder past the bound: the library as the disk holds it now, each
// file read as it was opened, and none of the start's writes (no marker index chosen against the
// others, no leftovers removed, no cache written, no repair); the first edit or idle check that
// gets the lock reads it again.
void PresetBankStore::loadReadOnly(LibraryLock::Result why)
{
    logLine(shared_.whyNotHeld(why) + "; it was opened as it is, without repairs or imports, which the next "
                                      "start makes");
    openedReadOnly_.store(true, std::memory_order_relaxed);
    auto io = createFileIO(config_);
    banks_ = readFolderTree(*io);
    forceRebuild_ = true;
    rebuildAllBankLocked();
    pending_.clear();
    constructed_ = true;
}

// Past the bound at the release: nothing of the release is written, so the next start trusts no
// cache (there is no session marker) and reads the folder tree.
void PresetBankStore::releaseWithoutLock(LibraryLock::Result why)
{
    logLine(shared_.whyNotHeld(why) + "; its tag cache and session marker were not written, the next start "
                                      "reads the folders");
    allBank_.clearSubBanks();
    banks_.clear();
    pending_.clear();
    if (runningMarker_.held()) {
        clearModifiedMark(ownIndex_);
        runningMarker_.release();
    }
}

PresetBankStore::~PresetBankStore()
{
    tDeferred.erase(std::remove_if(tDeferred.begin(), tDeferred.end(),
                                   [this](const DeferredChange& d) { return d.store == this; }),
                    tDeferred.end());
    {
        // Told outside listenersLock_: a listener stops its worker here, and that worker may be
        // telling the others of its last read.
        const std::lock_guard<std::recursive_mutex> closing(closingLock_);
        std::vector<PresetTreeListener*> listeners;
        {
            const std::lock_guard<std::recursive_mutex> lock(listenersLock_);
            listeners.swap(listeners_);
        }
        for (PresetTreeListener* listener : listeners)
            listener->storeClosing();
    }
    {
        WriteGuard guard(*this);
        if (!guard.held()) {
            releaseWithoutLock(guard.result());
            return;
        }
        // Folders that an earlier renumbering could not move get one more chance, so that the
        // next start, which reads every level only up to its first gap, finds every entry. A
        // library that another process changed since it was read (or left half changed) does not
        // know the folders any more: the tree is left as that process left it, for the next
        // holder to read or repair.
        if (!openedReadOnly() && !markedModified() && !shared_.changedElsewhere()) {
            (void)renumberBankFolders();
            for (std::size_t b = 0; b < banks_.size(); ++b) {
                const std::string bankFolder = bankFolderPath(int(b));
                auto io = createFileIO(config_);
                renumberRecords(*io, config_, bankFolder, 'B', banks_[b]->subBanks_);
                for (int s = 0; s < banks_[b]->subBankCount(); ++s)
                    banks_[b]->subBankAt(s)->renumberPresetFolders(banks_[b]->subBankFolder(bankFolder, s));
            }
        }
        allBank_.clearSubBanks();
        banks_.clear();
        pending_.clear();
    }
    WriteGuard guard(*this);
    if (!guard.held()) {
        releaseWithoutLock(guard.result());
        return;
    }
    // The session marker tells the next start to trust the cache: only one written whole.
    if (rebuildCache(false))
        writeSessionMarker();
    else
        (void)createFileIO(config_)->deleteFile(config_.sessionMarkerFile.c_str());
    if (runningMarker_.held()) {
        clearModifiedMark(ownIndex_);
        runningMarker_.release();
    }
    pending_.clear();
}

LibraryLock::Result PresetBankStore::beginWrite(SharedLibrary::Purpose purpose)
{
    if (writer_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        // Always the data folder first, then the tree: the one order every holder keeps. No one
        // waits for the data folder while holding the tree.
        if (const auto result = shared_.take(purpose); result != LibraryLock::Result::Held)
            return result;
        treeLock_.lock();
        writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        lookStale_ = lookedAtOtherTree(false) || lookedAtOtherTree(true);
        holdReloaded_ = false;
        moveTold_ = false;
        // Other processes learn of a change before its first file operation in the tree.
        changeWatch_.emplace(shared_.treeFolder(), [this] { return shared_.beginChange(); });
    }
    ++writeDepth_;
    return LibraryLock::Result::Held;
}

void PresetBankStore::endWrite()
{
    if (--writeDepth_ > 0)
        return;
    // The thread knows what its own edits changed; not a tree that changed under its positions
    // (read again here, as its idle check does, or by another thread) until an edit told it so.
    if (moveTold_ || !(lookStale_ || holdReloaded_))
        forgetLooked();
    changeWatch_.reset();
    shared_.endChange();
    std::vector<Change> changes;
    changes.swap(pending_);
    writer_.store(std::thread::id(), std::memory_order_relaxed);
    treeLock_.unlock();
    shared_.release();
    for (const Change change : changes)
        tDeferred.push_back({ this, change });
    notifyUnlessHeld();
}

// A listener may wait for the data folder's lock (the ready copy reads the library under it), and
// another thread that holds that lock would wait for this one's notification: so no thread
// notifies while it holds the data folder's lock, as inside a read scope around its own reload.
// What its edits changed is told once its last hold ends, in the order it changed.
void PresetBankStore::notifyUnlessHeld()
{
    if (SharedLibrary::heldByThisThread())
        return;
    while (!tDeferred.empty()) {
        const auto found = std::find_if(tDeferred.begin(), tDeferred.end(),
                                        [this](const DeferredChange& d) { return d.store == this; });
        if (found == tDeferred.end())
            return;
        const Change change = found->change;
        tDeferred.erase(found);
        notify(change); // a handler may edit again, which adds to the list
    }
}

PresetBankStore::EditScope::EditScope(PresetBankStore& store, Busy busy) : store_(store)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    const bool outer = !SharedLibrary::insideRefusal();
    const auto result = store_.beginWrite(busy == Busy::NoWait ? SharedLibrary::Purpose::Idle
                                                               : SharedLibrary::Purpose::Edit);
    held_ = result == LibraryLock::Result::Held;
    if (!held_) {
        SharedLibrary::refused();
        if (outer && busy != Busy::NoWait)
            store_.shared_.sayRefused(result, busy == Busy::TellUser);
        return;
    }
    if (store_.writeDepth_ == 1 && store_.constructed_) {
        // Another thread may have read the library again, or edited it, since this one looked.
        const bool moved = store_.lookedAtOtherTree(false);
        presetsMoved_ = store_.lookedAtOtherTree(true);
        // A free lock proves that the writer of an unfinished edit is gone.
        const bool interrupted = store_.shared_.interrupted();
        const bool recovered = interrupted && store_.recoverInterruptedEditLocked();
        reloaded_ = store_.reloadIfStaleLocked(interrupted) || moved;
        presetsMoved_ = presetsMoved_ || reloaded_;
        if (recovered)
            store_.sortAfterRecoveryLocked();
    }
}

PresetBankStore::EditScope::~EditScope()
{
    if (held_) {
        store_.endWrite();
    } else {
        store_.forgetLooked();
        SharedLibrary::refusalEnded();
    }
}

PresetBankStore::LibraryReadScope::LibraryReadScope(const PresetBankStore& store) : store_(store)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    result_ = store.shared_.take(SharedLibrary::Purpose::Read);
    held_ = result_ == LibraryLock::Result::Held;
}

void PresetBankStore::LibraryReadScope::sayRefused() const
{
    store_.shared_.sayRefused(result_, true);
}

PresetBankStore::LibraryReadScope::~LibraryReadScope()
{
    if (!held_)
        return;
    store_.shared_.release();
    const_cast<PresetBankStore&>(store_).notifyUnlessHeld();
}

bool PresetBankStore::LibraryReadScope::treeCurrent() const
{
    return held_ && !store_.shared_.changedElsewhere() && !store_.openedReadOnly();
}

std::shared_lock<std::shared_mutex> PresetBankStore::readLock() const
{
    if (writer_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return {};
    std::shared_lock<std::shared_mutex> lock(treeLock_);
    looked();
    return lock;
}

void PresetBankStore::treeChanged(Change change)
{
    if (change != Change::Presets)
        generation_.store(nextGeneration(), std::memory_order_relaxed);
    presetGeneration_.store(nextGeneration(), std::memory_order_relaxed);
}

// The first look since the thread's last edit is kept: any of its looks since may have given the
// positions it edits by, and a later query (a count for a repaint) must not vouch for them.
void PresetBankStore::looked() const
{
    if (tLookedAt.store != identity_)
        tLookedAt = { identity_, generation_.load(std::memory_order_relaxed),
                      presetGeneration_.load(std::memory_order_relaxed) };
}

void PresetBankStore::forgetLooked() const
{
    if (tLookedAt.store == identity_)
        tLookedAt = {};
}

bool PresetBankStore::lookedAtOtherTree(bool presets) const
{
    if (tLookedAt.store != identity_)
        return false;
    return presets ? tLookedAt.presetGeneration != presetGeneration_.load(std::memory_order_relaxed)
                   : tLookedAt.generation != generation_.load(std::memory_order_relaxed);
}

PresetBank* PresetBankStore::bankAtLocked(int bank) const
{
    if (bank >= 0 && bank < int(banks_.size()))
        return banks_[std::size_t(bank)].get();
    return bank == int(banks_.size()) ? const_cast<PresetBank*>(&allBank_) : nullptr;
}

SubBankRecord* PresetBankStore::subBankAtLocked(int bank, int subBank) const
{
    const PresetBank* b = bankAtLocked(bank);
    return b ? b->subBankAt(subBank) : nullptr;
}

int PresetBankStore::bankCount() const
{
    ReadGuard guard(*this);
    return int(banks_.size());
}

int PresetBankStore::bankCountWithAll() const
{
    ReadGuard guard(*this);
    return int(banks_.size()) + 1;
}

std::string PresetBankStore::bankName(int bank) const
{
    ReadGuard guard(*this);
    const PresetBank* b = bankAtLocked(bank);
    return b ? b->name() : "Error";
}

int PresetBankStore::subBankCount(int bank) const
{
    ReadGuard guard(*this);
    const PresetBank* b = bankAtLocked(bank);
    return b ? b->subBankCount() : 0;
}

std::string PresetBankStore::subBankName(int bank, int subBank) const
{
    ReadGuard guard(*this);
    const SubBankRecord* s = subBankAtLocked(bank, subBank);
    return s ? s->name() : "Error";
}

int PresetBankStore::presetCount(int bank, int subBank) const
{
    ReadGuard guard(*this);
    const PresetBank* b = bankAtLocked(bank);
    if (!b)
        return -1;
    const SubBankRecord* s = b->subBankAt(subBank);
    if (!s)
        return b == &allBank_ ? 0 : -1;
    return s->presetCount();
}

std::string PresetBankStore::presetName(int bank, int subBank, int preset) const
{
    ReadGuard guard(*this);
    const SubBankRecord* s = subBankAtLocked(bank, subBank);
    const PresetRecord* p = s ? s->presetAt(preset) : nullptr;
    return p ? p->name() : "Error";
}

bool PresetBankStore::isUserBank(int bank) const
{
    ReadGuard guard(*this);
    return bank >= 0 && bank < int(banks_.size()) && banks_[std::size_t(bank)]->isUser;
}

int PresetBankStore::userBankCount() const
{
    ReadGuard guard(*this);
    return int(std::count_if(banks_.begin(), banks_.end(), [](const auto& b) { return b->isUser; }));
}

int PresetBankStore::findBankLocked(std::string_view name) const
{
    return findByName(banks_, name);
}

int PresetBankStore::findBank(std::string_view name) const
{
    ReadGuard guard(*this);
    return findBankLocked(name);
}

bool PresetBankStore::isSubBankNameUsed(std::string_view name, int bank) const
{
    ReadGuard guard(*this);
    const PresetBank* b = bankAtLocked(bank);
    return b && b->findSubBank(name) != -1;
}

bool PresetBankStore::isPresetNameUsed(std::string_view name, int bank, int subBank) const
{
    ReadGuard guard(*this);
    const SubBankRecord* s = subBankAtLocked(bank, subBank);
    return s && s->findPreset(name) != -1;
}

std::optional<PresetPlace> PresetBankStore::realPlace(int bank, int subBank, int preset) const
{
    ReadGuard guard(*this);
    return realPlaceLocked(bank, subBank, preset);
}

std::optional<PresetPlace> PresetBankStore::realPlaceLocked(int bank, int subBank, int preset) const
{
    const SubBankRecord* s = subBankAtLocked(bank, subBank);
    const PresetRecord* p = s ? s->presetAt(preset) : nullptr;
    if (!p)
        return std::nullopt;
    if (bank == int(banks_.size()))
        return PresetPlace { p->originBank, p->originSubBank, p->originPreset };
    return PresetPlace { bank, subBank, preset };
}

bool PresetBankStore::tryCounts(int bank, int subBank, int& banksWithAll, int& subBanks, int& presets) const
{
    std::shared_lock<std::shared_mutex> lock;
    if (writer_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        lock = std::shared_lock<std::shared_mutex>(treeLock_, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
    }
    banksWithAll = int(banks_.size()) + 1;
    const PresetBank* b = bankAtLocked(bank);
    subBanks = b ? b->subBankCount() : 0;
    const SubBankRecord* s = b ? b->subBankAt(subBank) : nullptr;
    presets = !b ? -1 : s ? s->presetCount() : b == &allBank_ ? 0 : -1;
    return true;
}

std::vector<PresetAttribute> PresetBankStore::presetAttributes(int bank, int subBank, int preset) const
{
    ReadGuard guard(*this);
    const SubBankRecord* s = subBankAtLocked(bank, subBank);
    const PresetRecord* p = s ? s->presetAt(preset) : nullptr;
    return p ? p->attributes() : std::vector<PresetAttribute>();
}

void PresetBankStore::addPresetAttributeLines(int bank, int subBank, int preset, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    EditScope edit(*this, EditScope::Busy::LogOnly);
    if (!edit.held() || edit.presetsMoved())
        return; // the positions named a preset of the old tree
    SubBankRecord* s = subBankAtLocked(bank, subBank);
    if (PresetRecord* p = s ? s->presetAt(preset) : nullptr)
        for (const auto& line : lines)
            p->addAttributeLine(line);
}

// --- Edits -----------------------------------------------------------------------------------

void PresetBankStore::queue(Change change)
{
    treeChanged(change);
    pending_.push_back(change);
}

// Each new entry's folder appears whole or not at all, with what lies below it and the preset's
// parameters as the writer gives them: a process that reads the tree, or the next start after a
// kill, never finds an entry without its preset or a preset without its sound.
int PresetBankStore::addPresetLocked(std::string& presetName, int bank, int subBank, const ParametersWriter& writer)
{
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    PresetBank& b = *banks_[std::size_t(bank)];
    SubBankRecord* s = b.subBankAt(subBank);
    if (!s)
        return kStoreNoSuchEntry;
    const std::string name = uniqueName(presetName, [&](const std::string& n) { return s->findPreset(n) != -1; });
    const std::string folder = b.subBankFolder(bankFolderPath(bank), subBank);
    auto io = createFileIO(config_);
    const int number = freeFolderNumber(*io, config_, folder, 'I', s->presets_, s->presetCount());
    const NewEntry entry { NewEntry::Preset, { b.name(), s->name(), name }, &writer };
    if (const int result = createEntryFolder(*io, config_, folder, numbered('I', number), entry); result != kFileOk)
        return result;
    auto preset = std::make_unique<PresetRecord>();
    preset->setName(name);
    preset->index = number;
    s->presets_.push_back(std::move(preset));
    presetName = name;
    s->sortPresets(folder);
    rebuildAllBankLocked();
    queue(Change::Presets);
    markOtherInstancesModified();
    return kStoreOk;
}

namespace {

// A sub-bank record holding one preset, both in their first folders.
std::unique_ptr<SubBankRecord> newSubBankRecord(const PresetFolderConfig& config, const NewPresetNames& names, int index)
{
    auto subBank = std::make_unique<SubBankRecord>(config);
    subBank->setName(names.subBank);
    auto preset = std::make_unique<PresetRecord>();
    preset->setName(names.preset);
    subBank->addPreset(std::move(preset), {}, false);
    subBank->index = index;
    return subBank;
}

std::string firstName(const std::string& requested)
{
    return uniqueName(requested, [](const std::string&) { return false; });
}

} // namespace

int PresetBankStore::addSubBankLocked(std::string& subBankName, std::string& presetName, int bank,
                                      const ParametersWriter& writer)
{
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    PresetBank& b = *banks_[std::size_t(bank)];
    const NewPresetNames names { b.name(),
                                 uniqueName(subBankName, [&](const std::string& n) { return b.findSubBank(n) != -1; }),
                                 firstName(presetName) };
    const std::string bankFolder = bankFolderPath(bank);
    auto io = createFileIO(config_);
    const int number = freeFolderNumber(*io, config_, bankFolder, 'B', b.subBanks_, b.subBankCount());
    const NewEntry entry { NewEntry::SubBank, names, &writer };
    if (const int result = createEntryFolder(*io, config_, bankFolder, numbered('B', number), entry); result != kFileOk)
        return result;
    b.subBanks_.push_back(newSubBankRecord(config_, names, number));
    b.sortSubBanks(bankFolder);
    subBankName = names.subBank;
    presetName = names.preset;
    rebuildAllBankLocked();
    queue(Change::Presets);
    queue(Change::SubBanks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::addPreset(std::string& presetName, int bank, int subBank, const ParametersWriter& writer)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    return addPresetLocked(presetName, bank, subBank, writer);
}

int PresetBankStore::addSubBank(std::string& subBankName, std::string& presetName, int bank,
                                const ParametersWriter& writer)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    return addSubBankLocked(subBankName, presetName, bank, writer);
}

int PresetBankStore::addBank(std::string& bankName, std::string& subBankName, std::string& presetName,
                             const ParametersWriter& writer)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    const NewPresetNames names { uniqueName(bankName, [&](const std::string& n) { return findBankLocked(n) != -1; }),
                                 firstName(subBankName), firstName(presetName) };
    auto bank = std::make_unique<PresetBank>(config_);
    bank->setName(names.bank);
    {
        auto io = createFileIO(config_);
        bank->index = freeFolderNumber(*io, config_, config_.presetFolder, 'P', banks_, int(banks_.size()));
        const NewEntry entry { NewEntry::Bank, names, &writer };
        if (const int result = createEntryFolder(*io, config_, config_.presetFolder, numbered('P', bank->index), entry);
            result != kFileOk)
            return result;
    }
    bank->subBanks_.push_back(newSubBankRecord(config_, names, 0));
    banks_.push_back(std::move(bank));
    sortBanksLocked();
    bankName = names.bank;
    subBankName = names.subBank;
    presetName = names.preset;
    rebuildAllBankLocked();
    queue(Change::Presets);
    queue(Change::SubBanks);
    queue(Change::Banks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::removePreset(int bank, int subBank, int preset)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.presetsMoved())
        return kStoreReloaded;
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    SubBankRecord* s = banks_[std::size_t(bank)]->subBankAt(subBank);
    if (!s)
        return kStoreNoSuchEntry;
    const std::string folder = banks_[std::size_t(bank)]->subBankFolder(bankFolderPath(bank), subBank);
    if (const int result = s->removePreset(folder, preset); result != kStoreOk)
        return result;
    s->sortPresets(folder);
    rebuildAllBankLocked();
    queue(Change::Presets);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::removeSubBank(int bank, int subBank)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    PresetBank& b = *banks_[std::size_t(bank)];
    const std::string bankFolder = bankFolderPath(bank);
    if (const int result = b.removeSubBank(bankFolder, subBank); result != kStoreOk)
        return result;
    b.sortSubBanks(bankFolder);
    rebuildAllBankLocked();
    queue(Change::SubBanks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::removeBank(int bank)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    // Only a real bank goes: the aggregate index and anything past it are refused.
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    if (const int result = deleteBankFolders(bank); result != kFileOk)
        return result;
    banks_.erase(banks_.begin() + bank);
    sortBanksLocked();
    queue(Change::Banks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::renamePreset(std::string_view name, int bank, int subBank, int preset)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.presetsMoved())
        return kStoreReloaded;
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    SubBankRecord* s = banks_[std::size_t(bank)]->subBankAt(subBank);
    PresetRecord* p = s ? s->presetAt(preset) : nullptr;
    if (!p)
        return kStoreNoSuchEntry;
    if (SharedLibrary::nameTaken(p->name(), std::string(name),
                                 [&](const std::string& n) { return s->findPreset(n) != -1; }))
        return kStoreNameTaken;
    // The name file first: when it cannot be written, the library keeps the name the disk has.
    if (const int result = writePresetNameFile(std::string(name), bank, subBank, preset); result != kFileOk)
        return result;
    p->setName(name);
    s->sortPresets(banks_[std::size_t(bank)]->subBankFolder(bankFolderPath(bank), subBank));
    rebuildAllBankLocked();
    queue(Change::Presets);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::renameSubBank(std::string_view name, int bank, int subBank)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    PresetBank& b = *banks_[std::size_t(bank)];
    SubBankRecord* s = b.subBankAt(subBank);
    if (!s)
        return kStoreNoSuchEntry;
    if (SharedLibrary::nameTaken(s->name(), std::string(name),
                                 [&](const std::string& n) { return b.findSubBank(n) != -1; }))
        return kStoreNameTaken;
    if (const int result = writeSubBankNameFile(std::string(name), bank, subBank); result != kFileOk)
        return result;
    s->setName(name);
    b.sortSubBanks(bankFolderPath(bank));
    rebuildAllBankLocked();
    queue(Change::SubBanks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::renameBank(std::string_view name, int bank)
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    if (bank < 0 || bank >= int(banks_.size()))
        return kStoreNoSuchEntry;
    if (SharedLibrary::nameTaken(banks_[std::size_t(bank)]->name(), std::string(name),
                                 [&](const std::string& n) { return findBankLocked(n) != -1; }))
        return kStoreNameTaken;
    if (const int result = writeBankNameFile(std::string(name), bank); result != kFileOk)
        return result;
    banks_[std::size_t(bank)]->setName(name);
    sortBanksLocked();
    queue(Change::Banks);
    markOtherInstancesModified();
    return kStoreOk;
}

int PresetBankStore::appendBank(std::unique_ptr<PresetBank> bank, bool writeFolder)
{
    if (!bank)
        return kStoreNoSuchEntry;
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    // A bank whose folder is written already keeps its number.
    if (writeFolder || bank->index < 0)
        bank->index = int(banks_.size());
    if (writeFolder)
        if (const int result = addBankFolder(bank->name(), bank->index); result != kFileOk)
            return result;
    banks_.push_back(std::move(bank));
    return kStoreOk;
}

int PresetBankStore::sortBanksLocked()
{
    sortBankList(banks_);
    const int result = renumberBankFolders();
    rebuildAllBankLocked();
    return result;
}

int PresetBankStore::sortBanks()
{
    EditScope edit(*this);
    if (!edit.held())
        return kStoreLibraryBusy;
    if (edit.reloaded())
        return kStoreReloaded;
    return sortBanksLocked();
}

void PresetBankStore::rebuildAllBankLocked()
{
    allBank_.clearSubBanks();
    std::map<std::string, SubBankRecord*, std::less<>> byName;
    for (int b = 0; b < int(banks_.size()); ++b) {
        const PresetBank& bank = *banks_[std::size_t(b)];
        for (int s = 0; s < bank.subBankCount(); ++s) {
            const SubBankRecord& subBank = *bank.subBankAt(s);
            auto [found, added] = byName.try_emplace(subBank.name(), nullptr);
            if (added) {
                auto all = std::make_unique<SubBankRecord>(config_);
                all->setName(subBank.name());
                found->second = all.get();
                allBank_.addSubBank(std::move(all), std::string(), false);
            }
            for (int p = 0; p < subBank.presetCount(); ++p) {
                const auto& preset = subBank.presets_[std::size_t(p)];
                preset->originBank = b;
                preset->originSubBank = s;
                preset->originPreset = p;
                found->second->addSharedPreset(preset);
            }
        }
    }
}

void PresetBankStore::rebuildAllBank()
{
    // Memory only: the tree is enough, and no other process is waited for.
    WriteGuard guard(*this, false);
    rebuildAllBankLocked();
}

void PresetBankStore::addListener(PresetTreeListener* listener)
{
    if (!listener)
        return;
    const std::lock_guard<std::recursive_mutex> lock(listenersLock_);
    listeners_.push_back(listener);
}

void PresetBankStore::removeListener(PresetTreeListener* listener)
{
    // Waits for a notification in progress, so that no handler runs on a listener that is gone.
    {
        const std::lock_guard<std::recursive_mutex> lock(listenersLock_);
        const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
        if (found != listeners_.end()) {
            listeners_.erase(found);
            return;
        }
    }
    // Not listed: it may be being told that the store closes.
    const std::lock_guard<std::recursive_mutex> closing(closingLock_);
}

void PresetBankStore::notify(Change change)
{
    const std::lock_guard<std::recursive_mutex> lock(listenersLock_);
    const auto listeners = listeners_;
    for (PresetTreeListener* listener : listeners) {
        switch (change) {
        case Change::Banks: listener->banksChanged(); break;
        case Change::SubBanks: listener->subBanksChanged(); break;
        case Change::Presets: listener->presetsChanged(); break;
        }
    }
}

void PresetBankStore::notifyBanksChanged()
{
    WriteGuard guard(*this);
    queue(Change::Banks);
}

void PresetBankStore::notifySubBanksChanged()
{
    WriteGuard guard(*this);
    queue(Change::SubBanks);
}

void PresetBankStore::notifyPresetsChanged()
{
    WriteGuard guard(*this);
    queue(Change::Presets);
}

} // namespace morvox
