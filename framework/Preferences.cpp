#include "Preferences.h"

#include "GuiSupport.h"
#include "RegularFile.h"
#include "StagingNames.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvox {

namespace {

constexpr int kReadBufferSize = 2048;
constexpr int kWriteBufferSize = 32768;
constexpr std::size_t kLongestLine = 65536; // longer lines are not ours: skipped
constexpr std::size_t kLongestKey = 256;
// A file holds a handful of keys; past this many unknown ones the rest is damage, not settings.
constexpr std::size_t kMostUnknownKeys = 1024;
// The keys the core and the editor read: kept wherever a damaged file has them.
const char* const kKeysInUse[] = {"configimported", "page", "skin", "windowheight"};

// Timers need JUCE's message machinery; without it a change waits for the next save.
bool timersAvailable()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// One line without its line end; false at the end of the input. overlong tells that it was cut.
bool readLine(juce::InputStream& in, std::string& line, bool& overlong)
{
    line.clear();
    overlong = false;
    if (in.isExhausted())
        return false;
    char c = 0;
    bool advanced = false;
    while (in.read(&c, 1) == 1) {
        advanced = true;
        if (c == '\n')
            break;
        if (line.size() < kLongestLine)
            line.push_back(c);
        else
            overlong = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A stream that reports input left but yields none (a read error) ends here.
    return advanced;
}

// Keys compare without regard to case; the index holds them folded.
std::string foldedKey(const juce::String& key)
{
    return key.toLowerCase().toStdString();
}

bool isKeyInUse(const std::string& folded)
{
    return std::any_of(std::begin(kKeysInUse), std::end(kKeysInUse), [&](const char* used) { return folded == used; });
}

// A line we could have written: valid UTF-8 and a key of printable characters of bounded length.
bool isUsableLine(const std::string& line, std::size_t keyLength)
{
    if (keyLength == 0 || keyLength > kLongestKey)
        return false;
    for (std::size_t i = 0; i < keyLength; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return juce::CharPointer_UTF8::isValidString(line.data(), int(line.size()));
}

// The file is created only where nothing is: a dangling link would have it made wherever the
// link points.
bool isFreePath(const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file.getFullPathName().toStdString(), error);
    return status.type() == std::filesystem::file_type::not_found;
}

} // namespace

jucePreferencesManagerImplementation::jucePreferencesManagerImplementation(int saveDelayMs)
    : juce::PropertySet(true), saveDelayMs_(saveDelayMs), retryDelayMs_(saveDelayMs)
{
}

jucePreferencesManagerImplementation::~jucePreferencesManagerImplementation()
{
    // No delayed save may run while the object goes: stop it with the message thread held.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager != nullptr && !manager->isThisTheMessageThread() && isGuiSupportRunning()) {
        const juce::MessageManagerLock lock;
        stopTimer();
    }
    try {
        if (!save())
            juce::Logger::writeToLog(kCannotSavePreferences);
    } catch (...) {
    }
    stopTimer();
}

bool jucePreferencesManagerImplementation::hasPendingChanges() const
{
    const juce::ScopedLock lock(getLock());
    return dirty_;
}

void jucePreferencesManagerImplementation::load(const juce::File& file)
{
    const juce::ScopedLock lock(getLock());
    if (dirty_ && file_ != juce::File())
        save();
    file_ = file;
    const bool keepUnsaved = dirty_;

    if (isFreePath(file))
        file.create();
    // Only a regular file is read: a FIFO would block, a folder never ends.
    auto source = RegularFileStream::open(file.getFullPathName().toStdString());
    if (!source)
        return;
    juce::BufferedInputStream in(*source, kReadBufferSize);
    auto& properties = getAllProperties();

    // The property set finds a key by a linear search: the file is gathered through an index
    // first, so that each kept key reaches the set once and loading stays linear in the lines.
    std::unordered_set<std::string> held;
    for (const auto& key : properties.getAllKeys())
        held.insert(foldedKey(key));
    struct Entry
    {
        juce::String key;
        juce::String value;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;
    std::size_t unknownKeys = 0;
    std::string line;
    bool overlong = false;
    while (readLine(in, line, overlong)) {
        const auto colon = line.find(':');
        const std::size_t keyLength = colon == std::string::npos ? line.size() : colon;
        if (overlong || !isUsableLine(line, keyLength))
            continue;
        const auto key = juce::String::fromUTF8(line.data(), int(keyLength));
        std::string folded = foldedKey(key);
        const bool isHeld = held.count(folded) != 0;
        if (keepUnsaved && isHeld)
            continue;
        const auto value = colon == std::string::npos
                               ? juce::String()
                               : juce::String::fromUTF8(line.data() + colon + 1, int(line.size() - colon - 1));
        if (const auto found = index.find(folded); found != index.end()) {
            entries[found->second].value = value; // the later line wins
            continue;
        }
        if (!isHeld && !isKeyInUse(folded)) {
            if (unknownKeys == kMostUnknownKeys)
                continue;
            ++unknownKeys;
        }
        index.emplace(std::move(folded), entries.size());
        entries.push_back({key, value});
    }
    // Stored directly: loading is no change to save or announce.
    for (const auto& entry : entries)
        properties.set(entry.key, entry.value);
}

bool jucePreferencesManagerImplementation::writeFile()
{
    // A folder in the file's place is never replaced (the move would only be retried in vain).
    if (file_ == juce::File() || file_.isDirectory())
        return false;
    const juce::File beside = staging::createFileBeside(file_);
    if (beside == juce::File())
        return false;
    const juce::TemporaryFile temporary(file_, beside);
    {
        juce::FileOutputStream out(temporary.getFile(), kWriteBufferSize);
        if (out.failedToOpen())
            return false;
        const auto& properties = getAllProperties();
        for (int i = 0; i < properties.size(); ++i) {
            const juce::String line = properties.getAllKeys()[i] + ":" + properties.getAllValues()[i] + "\r\n";
            out.write(line.toRawUTF8(), line.getNumBytesAsUTF8());
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool jucePreferencesManagerImplementation::save()
{
    const juce::ScopedLock lock(getLock());
    if (!dirty_)
        return true;
    stopTimer();
    if (writeFile()) {
        dirty_ = false;
        retryDelayMs_ = saveDelayMs_;
        ++savesWritten_;
        return true;
    }
    // Keep the change and try again, less often while it keeps failing.
    retryDelayMs_ = std::clamp(retryDelayMs_ * 2, 1, kLongestRetryDelayMs);
    schedule(retryDelayMs_);
    return false;
}

void jucePreferencesManagerImplementation::timerCallback()
{
    if (!save())
        juce::Logger::writeToLog(kCannotSavePreferences);
}

void jucePreferencesManagerImplementation::schedule(int delayMs)
{
    if (timersAvailable())
        startTimer(delayMs);
}

void jucePreferencesManagerImplementation::propertyChanged()
{
    sendChangeMessage();
    dirty_ = true;
    retryDelayMs_ = saveDelayMs_;
    if (saveDelayMs_ > 0)
        schedule(saveDelayMs_);
    else if (!save())
        juce::Logger::writeToLog(kCannotSavePreferences);
}

namespace {

std::mutex sharedMutex;
std::atomic<jucePreferencesManagerImplementation*> shared { nullptr };

} // namespace

jucePreferencesManagerImplementation* sharedPreferencesIfAny()
{
    return shared.load();
}

jucePreferencesManagerImplementation& sharedPreferences()
{
    if (auto* existing = shared.load())
        return *existing;
    const std::lock_guard<std::mutex> lock(sharedMutex);
    if (shared.load() == nullptr)
        shared.store(new jucePreferencesManagerImplementation());
    return *shared.load();
}

void deleteSharedPreferences()
{
    const std::lock_guard<std::mutex> lock(sharedMutex);
    delete shared.exchange(nullptr);
}

juce::String getPreference(juce::PropertySet& preferences, const juce::String& key, const juce::String& defaultValue)
{
    const juce::ScopedLock lock(preferences.getLock());
    if (!preferences.containsKey(key)) {
        preferences.setValue(key, defaultValue);
        return defaultValue;
    }
    return preferences.getValue(key);
}

int getPreferenceInt(juce::PropertySet& preferences, const juce::String& key, int defaultValue)
{
    return getPreference(preferences, key, juce::String(defaultValue)).getIntValue();
}

void setPreference(juce::PropertySet& preferences, const juce::String& key, const juce::String& value)
{
    preferences.setValue(key, value);
}

void setPreferenceInt(juce::PropertySet& preferences, const juce::String& key, int value)
{
    preferences.setValue(key, juce::String(value));
}

} // namespace morvox
