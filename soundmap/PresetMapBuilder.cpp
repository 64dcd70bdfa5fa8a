#include "PresetMapBuilder.h"

#include "PresetMapData.h"
#include "ScalerEngine.h"
#include "ThreadRules.h"

namespace morvox {

const std::array<const char*, 4> mapBuildStatusTexts {
    "Analysing all presets (1-2 min.)...",
    "Placing presets on map (~10 min.)...",
    "Computing map background (~5 min.)...",
    "Completed !",
};

namespace {

// False when the rebuild is to stop; otherwise shows step i.
bool enterStep(MapBuildProgress& progress, int step)
{
    if (progress.stopRequested())
        return false;
    progress.showStep(step * 0.25, mapBuildStatusTexts[std::size_t(step)]);
    return true;
}

} // namespace

MapBuildOutcome buildPresetMap(ISoundMapSupport& support, MapBuildProgress& progress)
{
    const StopRequest stop = [&progress] { return progress.stopRequested(); };
    auto failed = [&] { return progress.stopRequested() ? MapBuildOutcome::Cancelled : MapBuildOutcome::FileError; };

    if (!enterStep(progress, 0))
        return MapBuildOutcome::Cancelled;
    PresetMapData data;
    FeatureList features;
    if (!data.collectFeatures(support, features, stop))
        return MapBuildOutcome::Cancelled;

    if (!enterStep(progress, 1))
        return MapBuildOutcome::Cancelled;
    MapPoints points;
    {
        CMDSScalerEngine engine;
        engine.run(points, features);
    }
    features = {};
    if (!data.insertCoordinatesAndSave(support, points))
        return failed();

    if (!enterStep(progress, 2))
        return MapBuildOutcome::Cancelled;
    if (!data.writeBackgroundImage(support, stop))
        return failed();

    if (!enterStep(progress, 3))
        return MapBuildOutcome::Cancelled;
    return MapBuildOutcome::Completed;
}

PresetMapBuilder::PresetMapBuilder(ISoundMapSupport& support)
    : juce::ThreadWithProgressWindow("busy...", true, true, kCancelTimeoutMs, juce::String(), nullptr),
      support_(support)
{
}

PresetMapBuilder::~PresetMapBuilder()
{
    // The worker uses this object's members, which go before the base class stops it.
    stopThread(kCancelTimeoutMs);
}

void PresetMapBuilder::run()
{
    // Each preset's selection would tell the host: that waits for the host's thread.
    const threads::OwnThreadScope own;
    outcome_ = buildPresetMap(support_, *this);
}

void PresetMapBuilder::showStep(double progress, const juce::String& status)
{
    // The window's progress bar reads the value from its timer, on the message thread: it is
    // written there too, while this builder lives (it goes on the message thread).
    juce::MessageManager::callAsync([this, alive = std::weak_ptr<bool>(alive_), progress, status] {
        if (alive.expired())
            return;
        setProgress(progress);
        setStatusMessage(status);
    });
}

} // namespace morvox
