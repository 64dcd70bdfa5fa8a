#pragma once
// Every preset of the process's library, read ahead into the record that loading it applies, so
// that a program change applies its preset at once, on the audio thread, without reading a file.
//
// The library is read on a worker thread when the first instance starts; after that every change
// of the library through the store (an edit, an import, a reload) and every save through
// presetWritten reads what is new, on the thread that made the change (a change that brings very
// many new presets, a reload, goes to the worker instead), before the change's caller goes on.
// Presets keep their records through renames, sorts and renumbering: records follow the store's
// preset serials. A file is read at the folder numbers of the store's tree; where another process
// may have changed the tree since it was read (or changes it now, its lock not had), only once the
// name files in those folders say that they still hold the preset of those names: otherwise the
// program is unreadable, and a load of it changes nothing.
//
// What the audio thread reads is an image of the whole library (names, counts and records),
// published whole: a Reader takes it without waiting, and has none only while a new image is
// being swapped in (a few instructions) or before the library was first read. The instances of
// the process share one ReadyPrograms, as they share the store. A store that goes while they live
// (a host that exits with an instance open) first stops the worker; the image stays.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileIO.h"
#include "PresetBankStore.h"
#include "PresetPlace.h"
#include "PresetTreeListener.h"
#include "ProgramRecord.h"

namespace morvox {

// A preset file as a load applies it.
struct ReadyProgram {
    // The file read over the default program, control-map id 0. What a load keeps of the program
    // it replaces (the MIDI channel, the preset path, the selectors the file does not set, the
    // bytes behind the tag's and the name's NUL) is zero here.
    ProgramRecord record{};
    std::array<bool, 3> setsSelector{};      // the file sets ids 256, 257, 258
    bool readable = false;                   // the file opened; a load of an unreadable one changes nothing
    std::vector<PresetAttribute> attributes; // its attribute lines, the first value of a key

    // What loading this makes of the current program.
    void loadInto(ProgramRecord& current) const;
};

// Reads an open preset file (closing it); none gives an unreadable program.
std::shared_ptr<const ReadyProgram> readReadyProgram(std::unique_ptr<CCPFileIO> file);

// The library as program changes see it. The aggregate bank "All" is the last bank; its presets
// share the records of their origins.
struct ReadyLibrary {
    struct Preset {
        std::string name;
        std::shared_ptr<const ReadyProgram> program;
    };
    struct SubBank {
        std::string name;
        std::vector<Preset> presets;
    };
    struct Bank {
        std::string name;
        std::vector<SubBank> subBanks;
    };
    std::vector<Bank> banks;

    // As the store counts: -1 presets for a place without such a bank, or a real bank without
    // such a sub-bank; 0 for "All" without it.
    int bankCountWithAll() const { return int(banks.size()); }
    int subBankCount(int bank) const;
    int presetCount(int bank, int subBank) const;
    const Bank* bankAt(int bank) const;
    const SubBank* subBankAt(int bank, int subBank) const;
    const Preset* presetAt(int bank, int subBank, int preset) const;
};

class ReadyPrograms final : private PresetTreeListener {
public:
    // The one of the process's library, made and started by the first instance that asks.
    // [main thread]
    static std::shared_ptr<ReadyPrograms> forStore(PresetBankStore& store);
    ~ReadyPrograms() override;
    ReadyPrograms(const ReadyPrograms&) = delete;
    ReadyPrograms& operator=(const ReadyPrograms&) = delete;

    // [main thread] Waits until the library has been read, and the worker has read what it was
    // handed.
    void waitUntilRead() const;

    // [main thread] The program of the store's preset at a place (through "All", its origin's):
    // the one read already, else read now. Null when the store has no preset there.
    std::shared_ptr<const ReadyProgram> program(int bank, int subBank, int preset);
    // [main thread] The serial of the store's preset at a place (0: none there), taken while the
    // caller holds the library; presetWritten with it once the caller no longer does: the preset
    // has a new "Parametres", which is read again.
    std::uint64_t serialAt(int bank, int subBank, int preset) const;
    void presetWritten(std::uint64_t serial);

    // [any thread] The library image for as long as it lives; never waits.
    class Reader {
    public:
        explicit Reader(const ReadyPrograms& programs);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Null while an image is being swapped in, or before the library was first read.
        const ReadyLibrary* library() const { return library_; }

    private:
        const ReadyPrograms& programs_;
        const ReadyLibrary* library_ = nullptr;
        bool locked_ = false;
    };

    // For tests and the memory figures: how many records are kept.
    std::size_t recordCount() const;
    // For tests: run on the worker before each read of the library, outside every lock; an empty
    // hook removes it.
    static void setWorkerReadHook(std::function<void()> hook);

private:
    explicit ReadyPrograms(PresetBankStore& store);

    // PresetTreeListener [the editing thread].
    void banksChanged() override { refresh(false); }
    void subBanksChanged() override { refresh(false); }
    void presetsChanged() override { refresh(false); }
    // Stops the worker and forgets the store; the image stays for the audio thread to read.
    void storeClosing() override;

    // Reads what the image lacks (and the presets that presetWritten asked for again) and
    // publishes the new image. Unless unbounded, a change that brings more new presets than the editing thread
    // should read is handed to the worker; false then, and false when the store is closing.
    // [main thread] and [worker thread] (the reader started with the first instance).
    bool refresh(bool unbounded);
    void publish(std::shared_ptr<const ReadyLibrary> image);
    // The "Parametres" of the store's preset at a place (through "All", its origin's); the caller
    // holds the tree.
    static std::string parametersPath(const PresetBankStore& store, int bank, int subBank,
                                      const PresetRecord& preset);
    void runWorker();
    void stopWorker();

    // Null once the store said it is closing. Calls from the instances end before it goes.
    std::atomic<PresetBankStore*> store_;
    mutable std::mutex knownLock_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const ReadyProgram>> known_; // under knownLock_
    std::unordered_set<std::uint64_t> rereads_; // under knownLock_: written presets to read again
    bool unsure_ = false; // under knownLock_: the last image was read without the data folder's lock
    std::mutex refreshLock_;                                                       // one refresh at a time

    mutable std::shared_mutex imageLock_;
    std::shared_ptr<const ReadyLibrary> image_; // under imageLock_

    mutable std::mutex stateLock_;
    mutable std::condition_variable stateChanged_;
    bool read_ = false;          // under stateLock_: an image was published
    bool workRequested_ = false; // under stateLock_
    bool working_ = false;       // under stateLock_
    std::atomic<bool> stopping_ = false; // written under stateLock_; a read in progress checks it
    std::thread worker_;
};

} // namespace morvox
