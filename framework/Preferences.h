#pragma once
// User settings that outlive a host project: text keys in the data folder's "Morvox.prefs",
// shared by every plug-in instance of the process through one object.
//
// File format: UTF-8, one "key:value" line each, CR LF line ends (LF also read). The key is
// everything before the first ':', compared without regard to case. Changes are saved 300 ms
// after the last of a series, on the message thread that GUI support runs, and again when the
// object goes. A change is never dropped: a failed save is retried, and a reload keeps values
// that are not saved yet. Reading keeps what a damaged file holds of use: lines that are not
// UTF-8 or whose key is empty, overlong or has control characters are skipped, a repeated key
// keeps its last value, and past 1024 unknown keys only the keys the plug-in reads are taken.
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace morvox {

class jucePreferencesManagerImplementation : public juce::PropertySet,
                                             public juce::ChangeBroadcaster,
                                             private juce::Timer
{
public:
    static constexpr int kDefaultSaveDelayMs = 300;
    static constexpr int kLongestRetryDelayMs = 60000;

    explicit jucePreferencesManagerImplementation(int saveDelayMs = kDefaultSaveDelayMs);
    ~jucePreferencesManagerImplementation() override;

    // Remembers the file and reads it; a missing file is created empty. A pending change is
    // saved to the previous file first; values that still are not saved win over the file's.
    void load(const juce::File& file);

    // True when there was nothing to save or the file was written. Writes beside the file and
    // moves the result over it, so an interrupted save leaves the previous file whole. On failure
    // the change stays pending and another attempt is scheduled.
    bool save();

    // The delayed save, as the timer runs it; logs "Cannot save preferences file" on failure.
    void timerCallback() override;

    const juce::File& file() const { return file_; }
    bool hasPendingChanges() const;
    int saveDelay() const { return saveDelayMs_; }
    bool isSaveScheduled() const { return isTimerRunning(); }
    int scheduledDelay() const { return getTimerInterval(); }
    int savesWritten() const { return savesWritten_; }

protected:
    void propertyChanged() override;

private:
    bool writeFile();
    void schedule(int delayMs);

    juce::File file_;
    const int saveDelayMs_;
    bool dirty_ = false;
    int retryDelayMs_;
    int savesWritten_ = 0;
};

inline constexpr const char* kCannotSavePreferences = "Cannot save preferences file";

// The process-wide object: null until first use; sharedPreferences() creates it when missing.
jucePreferencesManagerImplementation* sharedPreferencesIfAny();
jucePreferencesManagerImplementation& sharedPreferences();
// Deletes the object, saving a pending change first. Call it off the message thread.
void deleteSharedPreferences();

// The value of key; a missing key is first stored with the default (which schedules a save).
juce::String getPreference(juce::PropertySet& preferences, const juce::String& key, const juce::String& defaultValue);
int getPreferenceInt(juce::PropertySet& preferences, const juce::String& key, int defaultValue);
void setPreference(juce::PropertySet& preferences, const juce::String& key, const juce::String& value);
void setPreferenceInt(juce::PropertySet& preferences, const juce::String& key, int value);

} // namespace morvox
