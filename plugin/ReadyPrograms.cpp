#include "ReadyPrograms.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "ParametresFile.h"
#include "PresetLibraryFiles.h"
#include "ThreadRules.h"

#include <juce_core/juce_core.h>

namespace morvox {
namespace {

// More new presets than this in one change are read on the worker, not on the editing thread.
constexpr std::size_t kEditingThreadBudget = 64;

constexpr int32_t kSelectorIds[3] = {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu};

// The library image a Reader of this thread holds, so that a Reader inside it takes it again
// instead of locking twice.
struct HeldImage {
    const ReadyPrograms* owner = nullptr;
    const ReadyLibrary* library = nullptr;
};
thread_local HeldImage tHeld;

std::mutex workerHookLock;
std::function<void()> workerHook; // under workerHookLock

// The store's preset at a place, with the store's tree held by the caller.
const PresetRecord* recordAt(const PresetBankStore& store, int bank, int subBank, int preset)
{
    const PresetBank* b = store.bankAt(bank);
    const SubBankRecord* s = b ? b->subBankAt(subBank) : nullptr;
    return s ? s->presetAt(preset) : nullptr;
}

} // namespace

// --- One program ------------------------------------------------------------------------------

void ReadyProgram::loadInto(ProgramRecord& current) const
{
    // What the program replaced keeps: what the default program leaves as it is and the file
    // does not set.
    const float channel = current.midiChannel;
    char path[sizeof current.path];
    std::memcpy(path, current.path, sizeof path);
    constexpr size_t kTagTail = sizeof current.tag - sizeof kProgramTag;
    constexpr size_t kNameTail = sizeof current.name - sizeof kDefaultProgramName;
    char tagTail[kTagTail];
    char nameTail[kNameTail];
    std::memcpy(tagTail, current.tag + sizeof kProgramTag, kTagTail);
    std::memcpy(nameTail, current.name + sizeof kDefaultProgramName, kNameTail);
    float selectors[3];
    for (size_t k = 0; k < 3; ++k)
        selectors[k] = *paramSlot(current, kSelectorIds[k]);

    current = record;
    current.midiChannel = channel;
    std::memcpy(current.path, path, sizeof path);
    std::memcpy(current.tag + sizeof kProgramTag, tagTail, kTagTail);
    std::memcpy(current.name + sizeof kDefaultProgramName, nameTail, kNameTail);
    for (size_t k = 0; k < 3; ++k)
        if (!setsSelector[k])
            *paramSlot(current, kSelectorIds[k]) = selectors[k];
}

std::shared_ptr<const ReadyProgram> readReadyProgram(std::unique_ptr<CCPFileIO> file)
{
    auto ready = std::make_shared<ReadyProgram>();
    if (!file)
        return ready;
    ProgramRecord& record = ready->record;
    // The selectors the file does not set stay 0 here; setsSelector says which it sets.
    for (int32_t id : kSelectorIds)
        *paramSlot(record, id) = 0.0f;
    initDefaultProgram(record);
    record.controlMapId = 0;
    std::vector<std::string> lines;
    std::array<bool, 3> sets{};
    readParametres(*file, record, &lines, &sets);
    file->close();
    for (size_t k = 0; k < 3; ++k)
        ready->setsSelector[k] = sets[k];
    PresetRecord attributes;
    for (const std::string& line : lines)
        attributes.addAttributeLine(line);
    ready->attributes = attributes.attributes();
    ready->readable = true;
    return ready;
}

// --- The image ----------------------------------------------------------------------------------

const ReadyLibrary::Bank* ReadyLibrary::bankAt(int bank) const
{
    return bank >= 0 && bank < int(banks.size()) ? &banks[size_t(bank)] : nullptr;
}

const ReadyLibrary::SubBank* ReadyLibrary::subBankAt(int bank, int subBank) const
{
    const Bank* b = bankAt(bank);
    return b && subBank >= 0 && subBank < int(b->subBanks.size()) ? &b->subBanks[size_t(subBank)] : nullptr;
}

const ReadyLibrary::Preset* ReadyLibrary::presetAt(int bank, int subBank, int preset) const
{
    const SubBank* s = subBankAt(bank, subBank);
    return s && preset >= 0 && preset < int(s->presets.size()) ? &s->presets[size_t(preset)] : nullptr;
}

int ReadyLibrary::subBankCount(int bank) const
{
    const Bank* b = bankAt(bank);
    return b ? int(b->subBanks.size()) : 0;
}

int ReadyLibrary::presetCount(int bank, int subBank) const
{
    if (!bankAt(bank))
        return -1;
    if (const SubBank* s = subBankAt(bank, subBank))
        return int(s->presets.size());
    return bank == bankCountWithAll() - 1 ? 0 : -1;
}

// --- Reading it -----------------------------------------------------------------------------------

ReadyPrograms::Reader::Reader(const ReadyPrograms& programs) : programs_(programs)
{
    if (tHeld.owner == &programs) {
        library_ = tHeld.library;
        return;
    }
    if (!programs.imageLock_.try_lock_shared())
        return;
    locked_ = true;
    library_ = programs.image_.get();
    if (tHeld.owner == nullptr)
        tHeld = {&programs, library_};
}

ReadyPrograms::Reader::~Reader()
{
    if (!locked_)
        return;
    if (tHeld.owner == &programs_)
        tHeld = {};
    programs_.imageLock_.unlock_shared();
}

// --- Keeping it --------------------------------------------------------------------------------

std::shared_ptr<ReadyPrograms> ReadyPrograms::forStore(PresetBankStore& store)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    static std::mutex lock;
    static std::weak_ptr<ReadyPrograms> current;
    const std::lock_guard<std::mutex> guard(lock);
    if (auto programs = current.lock(); programs && programs->store_.load() == &store)
        return programs;
    std::shared_ptr<ReadyPrograms> programs(new ReadyPrograms(store));
    current = programs;
    return programs;
}

ReadyPrograms::ReadyPrograms(PresetBankStore& store) : store_(&store)
{
    workRequested_ = true;
    store.addListener(this);
    worker_ = std::thread([this] { runWorker(); });
}

ReadyPrograms::~ReadyPrograms()
{
    if (PresetBankStore* store = store_.load())
        store->removeListener(this);
    stopWorker();
}

void ReadyPrograms::storeClosing()
{
    stopWorker();
    // A refresh on the editing thread ends first.
    const std::lock_guard<std::mutex> one(refreshLock_);
    store_.store(nullptr);
}

void ReadyPrograms::stopWorker()
{
    {
        const std::lock_guard<std::mutex> lock(stateLock_);
        stopping_ = true;
    }
    stateChanged_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ReadyPrograms::setWorkerReadHook(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(workerHookLock);
    workerHook = std::move(hook);
}

void ReadyPrograms::waitUntilRead() const
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    std::unique_lock<std::mutex> lock(stateLock_);
    stateChanged_.wait(lock, [this] { return (read_ && !workRequested_ && !working_) || stopping_; });
}

std::size_t ReadyPrograms::recordCount() const
{
    const std::lock_guard<std::mutex> lock(knownLock_);
    return known_.size();
}

void ReadyPrograms::runWorker()
{
    const threads::OwnThreadScope own;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateLock_);
            stateChanged_.wait(lock, [this] { return workRequested_ || stopping_; });
            if (stopping_)
                return;
            workRequested_ = false;
            working_ = true;
        }
        {
            const std::lock_guard<std::mutex> lock(workerHookLock);
            if (workerHook)
                workerHook();
        }
        refresh(true);
        {
            const std::lock_guard<std::mutex> lock(stateLock_);
            working_ = false;
        }
        stateChanged_.notify_all();
    }
}

std::string ReadyPrograms::parametersPath(const PresetBankStore& store, int bank, int subBank,
                                          const PresetRecord& preset)
{
    using namespace presetfiles;
    // Through the aggregate bank, which comes last: the folder of the preset's origin.
    if (store.bankAt(bank + 1) == nullptr) {
        bank = preset.originBank;
        subBank = preset.originSubBank;
    }
    const PresetFolderConfig& config = store.folderConfig();
    const PresetBank* b = store.bankAt(bank);
    if (!b || !b->subBankAt(subBank))
        return {};
    const std::string subBankFolder = b->subBankFolder(store.bankFolderPath(bank), subBank);
    return join(config, join(config, subBankFolder, numbered('I', preset.index)), kParametersFile);
}

namespace {

std::unique_ptr<CCPFileIO> openForRead(const PresetFolderConfig& config, const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto file = createFileIO(config);
    if (file->open(path.c_str(), "rt") != kFileOk)
        return nullptr;
    return file;
}

// The preset's file, read where the store's tree puts it. A tree that another process may have
// changed since it was read (or that it may be changing now, without the lock) is trusted only
// where the entries' own name files say that the folders still hold the preset of these names,
// before and after the read; otherwise the program is unreadable (a load changes nothing) and
// mismatch is set.
std::shared_ptr<const ReadyProgram> readChecked(const PresetBankStore& store, bool trusted, int bank, int subBank,
                                                const PresetRecord& preset, const std::string& path, bool* mismatch)
{
    auto holds = [&] { return trusted || store.foldersHoldNames(bank, subBank, preset); };
    if (holds()) {
        auto program = readReadyProgram(openForRead(store.folderConfig(), path));
        if (holds())
            return program;
    }
    if (mismatch)
        *mismatch = true;
    return std::make_shared<ReadyProgram>();
}

} // namespace

std::shared_ptr<const ReadyProgram> ReadyPrograms::program(int bank, int subBank, int preset)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    PresetBankStore* store = store_.load();
    if (!store)
        return nullptr;
    // The data folder before the tree: no other process moves the file while it is read. Without
    // the lock (another process held it past the bound) the file is still read as it was opened,
    // whole, once the names in its folders say that it is the chosen preset's.
    const PresetBankStore::LibraryReadScope library(*store);
    const bool trusted = library.treeCurrent();
    const auto lock = store->readLock();
    const PresetRecord* p = recordAt(*store, bank, subBank, preset);
    if (!p)
        return nullptr;
    {
        const std::lock_guard<std::mutex> known(knownLock_);
        // A preset written since it was read is read again.
        if (const auto found = known_.find(p->serial()); found != known_.end() && rereads_.count(p->serial()) == 0)
            return found->second;
    }
    bool mismatch = false;
    auto program =
        readChecked(*store, trusted, bank, subBank, *p, parametersPath(*store, bank, subBank, *p), &mismatch);
    if (mismatch) {
        juce::Logger::writeToLog("Morvox: the preset \"" + juce::String(p->name())
                                 + "\" was not loaded: another program changed the preset library, which is read "
                                   "again at the next check; select it once more");
        return program;
    }
    const std::lock_guard<std::mutex> known(knownLock_);
    known_.insert_or_assign(p->serial(), program);
    return program;
}

std::uint64_t ReadyPrograms::serialAt(int bank, int subBank, int preset) const
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    PresetBankStore* store = store_.load();
    if (!store)
        return 0;
    const auto lock = store->readLock();
    const PresetRecord* p = recordAt(*store, bank, subBank, preset);
    return p ? p->serial() : 0;
}

void ReadyPrograms::presetWritten(std::uint64_t serial)
{
    MORVOX_ASSERT_NOT_AUDIO_THREAD();
    if (serial == 0)
        return;
    {
        // Kept until a refresh that starts after this reads it, whichever thread that is.
        const std::lock_guard<std::mutex> known(knownLock_);
        rereads_.insert(serial);
    }
    refresh(false);
}

bool ReadyPrograms::refresh(bool unbounded)
{
    PresetBankStore* store = store_.load();
    if (!store || stopping_)
        return false;
    // The data folder first, then this reader, then the tree: no other process renames or
    // renumbers the files while they are read. A library that another process changed is read
    // again first; the store tells its listeners of that reload once this scope has let the data
    // folder go (a listener on another thread may be waiting for it), and this one's refresh then
    // finds every record read. Past the bound every file is still read as it was opened, whole,
    // and the next refresh that has the lock reads every record again.
    const PresetBankStore::LibraryReadScope library(*store);
    if (library.held())
        store->reloadIfModified();
    const std::lock_guard<std::mutex> one(refreshLock_);
    if (store_.load() != store || stopping_)
        return false;
    std::unordered_set<std::uint64_t> reread;
    bool rereadAll = false;
    {
        const std::lock_guard<std::mutex> known(knownLock_);
        reread.swap(rereads_);
        rereadAll = std::exchange(unsure_, !library.held()) && library.held();
    }
    // What this refresh did not read stays asked for.
    auto keepAsked = [&] {
        const std::lock_guard<std::mutex> known(knownLock_);
        rereads_.insert(reread.begin(), reread.end());
        unsure_ = unsure_ || rereadAll;
    };
    auto image = std::make_shared<ReadyLibrary>();
    std::unordered_map<std::uint64_t, std::shared_ptr<const ReadyProgram>> next;
    {
        const auto lock = store->readLock();
        auto knownProgram = [&](std::uint64_t serial) -> std::shared_ptr<const ReadyProgram> {
            if (const auto found = next.find(serial); found != next.end())
                return found->second;
            if (rereadAll || reread.count(serial) != 0)
                return nullptr;
            const std::lock_guard<std::mutex> known(knownLock_);
            const auto found = known_.find(serial);
            return found != known_.end() ? found->second : nullptr;
        };
        if (!unbounded) {
            // The real banks only: the aggregate bank's presets are theirs, and read with them.
            std::size_t unread = 0;
            for (int b = 0; store->bankAt(b + 1) != nullptr; ++b) {
                const PresetBank* bank = store->bankAt(b);
                for (int s = 0; s < bank->subBankCount(); ++s)
                    for (int p = 0; p < bank->subBankAt(s)->presetCount(); ++p)
                        unread += knownProgram(bank->subBankAt(s)->presetAt(p)->serial()) ? 0 : 1;
            }
            if (unread > kEditingThreadBudget) {
                keepAsked();
                {
                    const std::lock_guard<std::mutex> state(stateLock_);
                    workRequested_ = true;
                }
                stateChanged_.notify_all();
                return false;
            }
        }
        // The aggregate bank comes last: its presets, those of the real banks, are known by then.
        for (int b = 0; const PresetBank* bank = store->bankAt(b); ++b) {
            ReadyLibrary::Bank& bankImage = image->banks.emplace_back();
            bankImage.name = bank->name();
            for (int s = 0; s < bank->subBankCount(); ++s) {
                const SubBankRecord& subBank = *bank->subBankAt(s);
                ReadyLibrary::SubBank& subBankImage = bankImage.subBanks.emplace_back();
                subBankImage.name = subBank.name();
                for (int p = 0; p < subBank.presetCount(); ++p) {
                    const PresetRecord& preset = *subBank.presetAt(p);
                    auto program = knownProgram(preset.serial());
                    if (!program) {
                        // A store that is closing is not kept waiting for a whole library's read.
                        if (stopping_.load(std::memory_order_relaxed)) {
                            keepAsked();
                            return false;
                        }
                        bool mismatch = false;
                        program = readChecked(*store, library.held(), b, s, preset,
                                              parametersPath(*store, b, s, preset), &mismatch);
                        // Not kept: the next refresh that has the lock reads it.
                        if (mismatch) {
                            subBankImage.presets.push_back({preset.name(), std::move(program)});
                            continue;
                        }
                    }
                    next[preset.serial()] = program;
                    subBankImage.presets.push_back({preset.name(), std::move(program)});
                }
            }
        }
    }
    {
        const std::lock_guard<std::mutex> known(knownLock_);
        known_.swap(next);
    }
    publish(std::move(image));
    return true;
}

void ReadyPrograms::publish(std::shared_ptr<const ReadyLibrary> image)
{
    {
        const std::unique_lock<std::shared_mutex> lock(imageLock_);
        image_.swap(image);
    }
    image.reset(); // the old image, freed outside the lock
    {
        const std::lock_guard<std::mutex> state(stateLock_);
        read_ = true;
    }
    stateChanged_.notify_all();
}

} // namespace morvox
