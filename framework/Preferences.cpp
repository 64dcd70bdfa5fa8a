#include "Preferences.h"

#include "GuiSupport.h"
#include "RegularFile.h"
#include "StagingNames.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace morvox {

namespace {

constexpr int kReadBufferSize = 2048;
constexpr int kWriteBufferSize = 32768;
constexpr std::size_t kLongestLine = 65536; // longer lines are not ours: skipped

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
    std::string line;
    bool overlong = false;
    while (readLine(in, line, overlong)) {
        const auto colon = line.find(':');
        const std::string keyBytes = line.substr(0, colon);
        if (overlong || keyBytes.empty())
            continue;
        const auto key = juce::String::fromUTF8(keyBytes.data(), int(keyBytes.size()));
        if (keepUnsaved && containsKey(key))
            continue;
        const std::string valueBytes = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        // Stored directly: loading is no change to save or announce.
        properties.set(key, juce::String::fromUTF8(valueBytes.data(), int(valueBytes.size())));
    }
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
