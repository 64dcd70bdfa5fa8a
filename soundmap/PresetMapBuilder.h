#pragma once
// Rebuilds the sound map on a worker thread behind a progress window: gathers every preset's
// features (loading each preset under the process lock), places them and saves
// "presetCache.dat", then renders and writes "mapBackground.png".
//
// A cancel is seen between presets while the features are gathered and between rows of the
// background, well inside the window's time-out, so the worker is never stopped by force: the
// process lock is always released and an abandoned file is never written. The placement runs to
// its end once started; a cancel during it keeps the new cache with the old background.
#include "SoundMapSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace morvox {

enum class MapBuildOutcome {
    Completed,
    Cancelled,
    FileError, // a file could not be written; the old one is left as it was
};

// What a rebuild needs of the thread that runs it. [worker thread]
class MapBuildProgress
{
public:
    virtual bool stopRequested() = 0;
    virtual void showStep(double progress, const juce::String& status) = 0;

protected:
    ~MapBuildProgress() = default;
};

// The status texts of the four steps, at progress 0, 0.25, 0.5 and 0.75.
extern const std::array<const char*, 4> mapBuildStatusTexts;

// The whole rebuild on the calling thread.
MapBuildOutcome buildPresetMap(ISoundMapSupport& support, MapBuildProgress& progress);

class PresetMapBuilder final : public juce::ThreadWithProgressWindow, private MapBuildProgress
{
public:
    static constexpr int kCancelTimeoutMs = 10000;

    // [message thread] The caller then calls runThread(), which shows the window modally and
    // answers true when the rebuild ended by itself, false when it was cancelled.
    explicit PresetMapBuilder(ISoundMapSupport& support);
    ~PresetMapBuilder() override;

    void run() override;

    // How the last run ended; Cancelled until one has ended.
    MapBuildOutcome outcome() const { return outcome_.load(); }

private:
    bool stopRequested() override { return threadShouldExit(); }
    void showStep(double progress, const juce::String& status) override;

    ISoundMapSupport& support_;
    std::atomic<MapBuildOutcome> outcome_ { MapBuildOutcome::Cancelled };
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // message thread
};

} // namespace morvox
