/*
 * Captures what code under test writes through juce::Logger, so that a test can count or search
 * the lines afterwards. Writing and querying take the same lock, so a message logged on another
 * thread cannot change the list during a search.
 */
#pragma once
// For tests: a logger that keeps every line, installed for its scope.
#include <juce_core/juce_core.h>

namespace morvox::testing {

class RecordingLogger final : public juce::Logger
{
public:
    // The earlier logger, which may be null, is put back on destruction, so nested recorders must
    // end in reverse order. It gets no messages meanwhile.
    RecordingLogger() : previous_(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger(previous_); }
    RecordingLogger(const RecordingLogger&) = delete;
    RecordingLogger& operator=(const RecordingLogger&) = delete;

    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock lock(mutex_);
        lines_.add(message);
    }
    // Counts only lines equal to the whole text, case included.
    int count(const juce::String& line) const
    {
        const juce::ScopedLock lock(mutex_);
        int n = 0;
        for (const auto& l : lines_)
            n += l == line ? 1 : 0;
        return n;
    }
    // The lines that contain the text, joined by newlines.
    juce::String containing(const juce::String& text) const
    {
        const juce::ScopedLock lock(mutex_);
        juce::StringArray found;
        for (const auto& l : lines_)
            if (l.contains(text))
                found.add(l);
        return found.joinIntoString("\n");
    }

private:
    juce::Logger* previous_;
    juce::CriticalSection mutex_;
    juce::StringArray lines_;
};

} // namespace morvox::testing
