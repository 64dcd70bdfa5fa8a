#pragma once
// Every named control map of the process, shared by all plug-in instances.
//
// The maps are the files <name>.xml of the data folder's "control" folder, read once when the
// first instance points the repository at the folder and written back, with
// "configurations.props" (whose key "default" names the map new instances start with), when the
// last instance goes. In between maps are added, copied, replaced and removed in memory only.
// Reading "configurations.props" keeps what a damaged file holds of use: a repeated key keeps its
// last value, and past 1024 other keys only "default" is taken; what is not taken is not written
// back.
//
// Maps are held through shared pointers: a control manager that still selects a map another
// instance removed keeps a live object until it selects another.
//
// Threads: the GUI thread and the threads that construct or destroy instances or read a chunk;
// never the audio thread. Every operation holds the repository's own lock; lock order:
// controlManagerLock, then this lock, then controlMapLock.
#include "ControlMap.h"
#include "CriticalSection.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace morvox {

struct ControlMapAlreadyExists : std::runtime_error {
    ControlMapAlreadyExists() : std::runtime_error("could not add configuration, already exists") {}
};

struct ControlMapNotFound : std::runtime_error {
    explicit ControlMapNotFound(const char* message) : std::runtime_error(message) {}
};

// A name that cannot be a map's file name: empty, blank, hidden (".name") or holding a path.
struct ControlMapInvalidName : std::runtime_error {
    ControlMapInvalidName() : std::runtime_error("could not add configuration, invalid name") {}
};

class ControlMapRepository
{
public:
    using MapPtr = std::shared_ptr<ControlMap>;

    ControlMapRepository() = default;
    virtual ~ControlMapRepository();
    ControlMapRepository(const ControlMapRepository&) = delete;
    ControlMapRepository& operator=(const ControlMapRepository&) = delete;

    static bool isValidName(const juce::String& name);

    // Only the first call does anything: it creates the folder when missing and loads it.
    void setFolder(const juce::File& folder);
    void scanFolder();
    bool folderSet() const
    {
        const std::lock_guard<CriticalSection> lock(lock_);
        return folderSet_;
    }
    const juce::File& folder() const { return folder_; }
    // What the map files held that could not be loaded, one line each.
    const juce::StringArray& loadProblems() const { return loadProblems_; }

    // The stored map of that name, or the shared empty map (id -1, no name, never saved).
    MapPtr get(const juce::String& name);
    bool contains(const juce::String& name) const;
    juce::StringArray names() const;
    juce::String nameOfId(int32_t id) const;
    MapPtr current() const;
    void setCurrent(const juce::String& name);
    bool isSharedEmptyMap(const ControlMap* map) const;

    // The smallest id that no stored map carries and none reserved; reserved until added.
    int32_t nextFreeId();
    std::set<int32_t> usedIds() const;
    // Gives back a reservation that no map will take.
    void releaseId(int32_t id);
    // "Default" and the first free number.
    juce::String freeDefaultName() const;

    // Throws ControlMapAlreadyExists or ControlMapInvalidName; the id is no longer reserved.
    void add(const juce::String& name, const ControlMap& map);
    // Throws ControlMapNotFound.
    void replace(const juce::String& name, const ControlMap& map);
    void remove(const juce::String& name);

    void ensureDefaultMap();
    // Deletes the files of removed maps, writes every map (but those read with problems and not
    // changed since) and "configurations.props".
    void saveAll();

private:
    juce::File folder_;
    std::map<juce::String, MapPtr> maps_;
    juce::String current_; // empty: none
    std::vector<juce::File> filesToDelete_;
    std::set<int32_t> reservedIds_;
    mutable CriticalSection lock_;
    bool folderSet_ = false;
    MapPtr sharedEmpty_;
    juce::StringArray loadProblems_;
    // Maps whose files did not load whole, with their revision then: rewritten only once changed,
    // so that a file edited by hand keeps what could not be read.
    std::map<juce::String, uint32_t> keptAsRead_;
};

// The one shared object: a counted reference keeps it; the last release destroys it.
template <typename T>
class RefCountedSingleton : public juce::ReferenceCountedObject, public T
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RefCountedSingleton>;
    RefCountedSingleton() = default;
    ~RefCountedSingleton() override
    {
        if (instance == this)
            instance = nullptr;
    }
    static inline RefCountedSingleton* instance = nullptr; // guarded by repositorySingletonLock
};

using SharedControlMapRepository = RefCountedSingleton<ControlMapRepository>;

} // namespace morvox
