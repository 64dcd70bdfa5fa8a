/*
 * Runs buildPresetMap() directly on the test's thread, without a window, against a fake library of
 * 120 presets and a data folder of its own. A scripted progress object records the steps it is
 * shown and can raise a stop at a chosen one, while the fake library's selection hook can raise it
 * in the middle of the gathering. The tests compare the outcome with what is left behind: the
 * steps shown, the lock count, and whether the cache and the picture are new or still the
 * placeholder texts put there beforehand. Together they pin down which files a cancel or a write
 * error at a given stage may replace.
 */
#include "PresetMapBuilder.h"

#include "FakeSoundMapSupport.h"
#include "PresetMapData.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace morvox {
namespace {

// Records the steps shown and asks to stop when told to.
class ScriptedProgress final : public MapBuildProgress
{
public:
    bool stopRequested() override { return stop.load(); }
    void showStep(double progress, const juce::String& status) override
    {
        steps.push_back({ progress, status.toStdString() });
        // Compares with the index of the step just recorded: 1 stops as the second step is shown.
        // The default of -1 matches no index. Once raised, the stop stays raised.
        if (stopAtStep == int(steps.size()) - 1)
            stop = true;
    }

    std::atomic<bool> stop { false };
    int stopAtStep = -1;
    std::vector<std::pair<double, std::string>> steps;
};

class PresetMapBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The distances checked below depend on the weights, which are shared by the process.
        MapWeights::restoreDefaults();
        support.fillLibrary(120);
    }

    // Files from an earlier build, to see whether a build leaves them alone.
    void putOldFiles()
    {
        folder.put("save/presetCache.dat", "old cache");
        folder.put("save/mapBackground.png", "old picture");
    }

    // Reads the cache back through the real loader and expects it to be sound: opened, no word
    // skipped, nothing cut off.
    PresetMapData readCache()
    {
        PresetMapData data;
        EXPECT_TRUE(data.load(support.getPresetCachePath(), *support.folderConfig()).sound());
        return data;
    }

    ScopedDataFolder folder;
    FakeSoundMapSupport support;
};

float distanceOf(const PresetMapRecord& a, const PresetMapRecord& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST_F(PresetMapBuild, PlacesEveryPresetAndWritesBothFiles)
{
    putOldFiles();
    ScriptedProgress progress;
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Completed);

    const std::vector<std::pair<double, std::string>> steps = {
        { 0.0, "Analysing all presets (1-2 min.)..." },
        { 0.25, "Placing presets on map (~10 min.)..." },
        { 0.5, "Computing map background (~5 min.)..." },
        { 0.75, "Completed !" },
    };
    EXPECT_EQ(progress.steps, steps);
    EXPECT_EQ(support.lockCount(), 0);
    // Loading a preset outside the process lock would be counted here.
    EXPECT_EQ(support.selectionsWithoutLock, 0);

    const PresetMapData map = readCache();
    ASSERT_EQ(map.size(), 120u);
    // Both start outside the range 0..1023, so the first record replaces them.
    float minX = 2000, maxX = -1;
    for (std::size_t i = 0; i < map.size(); ++i) {
        // Records are matched to presets by position, so this also checks that the cache keeps the
        // order of the walk.
        EXPECT_EQ(map[i].presetId, support.presets()[i].id);
        EXPECT_GE(map[i].x, 0.0f);
        EXPECT_LE(map[i].x, 1023.0f);
        EXPECT_GE(map[i].y, 0.0f);
        EXPECT_LE(map[i].y, 1023.0f);
        minX = std::min(minX, map[i].x);
        maxX = std::max(maxX, map[i].x);
    }
    // The placement is stretched to the full width exactly, not just kept inside it; for y only
    // the range is checked.
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(maxX, 1023.0f);

    // Similar sounds land near each other: every bass is nearer the other basses than any pad.
    std::vector<const PresetMapRecord*> basses, pads;
    // "pads" takes every preset that is not a bass, whatever its type.
    for (std::size_t i = 0; i < map.size(); ++i)
        (map[i].instrumentType == InstrumentBass ? basses : pads).push_back(&map[i]);
    // Without a single bass the loop below would pass without checking anything.
    ASSERT_FALSE(basses.empty());
    for (const auto* bass : basses) {
        // For each bass, its farthest fellow bass must still be closer than its nearest other
        // preset. Its distance to itself is 0 and cannot raise the maximum.
        float farthestBass = 0.0f, nearestOther = 1e9f;
        for (const auto* other : basses)
            farthestBass = std::max(farthestBass, distanceOf(*bass, *other));
        for (const auto* other : pads)
            nearestOther = std::min(nearestOther, distanceOf(*bass, *other));
        EXPECT_LT(farthestBass, nearestOther) << bass->name;
    }

    const juce::Image background = juce::ImageFileFormat::loadFrom(
        juce::File(juce::String((folder / "save/mapBackground.png").string())));
    ASSERT_TRUE(background.isValid());
    EXPECT_EQ(background.getWidth(), 1024);
    EXPECT_EQ(background.getHeight(), 1024);
}

TEST_F(PresetMapBuild, CancelWhileGatheringLeavesBothOldFiles)
{
    putOldFiles();
    ScriptedProgress progress;
    support.onSelect = [&](int) {
        // Raised while the seventh preset loads. That preset is still gathered; the stop is seen
        // before the eighth is selected, so the count stays at 7.
        if (support.selections == 7)
            progress.stop = true;
    };
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Cancelled);
    EXPECT_EQ(support.selections, 7 + 0); // the walk ended at the next preset; no preset to come back to
    EXPECT_EQ(progress.steps.size(), 1u);
    EXPECT_EQ(support.lockCount(), 0);
    EXPECT_EQ(folder.get("save/presetCache.dat"), "old cache");
    EXPECT_EQ(folder.get("save/mapBackground.png"), "old picture");
}

TEST_F(PresetMapBuild, CancelDuringPlacementKeepsTheNewCacheAndTheOldPicture)
{
    putOldFiles();
    ScriptedProgress progress;
    // The stop is raised as the placing step is shown, but the placement does not ask for it: all
    // 120 positions are saved, and the cancel takes effect before the picture is written.
    progress.stopAtStep = 1; // while placing
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Cancelled);
    EXPECT_EQ(readCache().size(), 120u);
    EXPECT_EQ(folder.get("save/mapBackground.png"), "old picture");
}

TEST_F(PresetMapBuild, CancelDuringTheBackgroundKeepsTheOldPicture)
{
    putOldFiles();
    ScriptedProgress progress;
    // Raised as the background step is shown, by which time the new cache is already saved.
    progress.stopAtStep = 2;
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Cancelled);
    EXPECT_EQ(readCache().size(), 120u);
    EXPECT_EQ(folder.get("save/mapBackground.png"), "old picture");
}

TEST_F(PresetMapBuild, CancelBeforeStartingDoesNothing)
{
    ScriptedProgress progress;
    progress.stop = true;
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::Cancelled);
    EXPECT_TRUE(progress.steps.empty());
    EXPECT_EQ(support.selections, 0);
}

TEST_F(PresetMapBuild, UnwritableCacheIsReported)
{
    // Putting a file below that name makes "save/presetCache.dat" a folder, so no file can be
    // written in its place.
    folder.put("save/presetCache.dat/blocked", "a folder where the cache goes");
    ScriptedProgress progress;
    EXPECT_EQ(buildPresetMap(support, progress), MapBuildOutcome::FileError);
    // Gathering and placing only.
    EXPECT_EQ(progress.steps.size(), 2u); // no picture for a map that was not saved
    EXPECT_FALSE(std::filesystem::exists(folder / "save/mapBackground.png"));
    EXPECT_EQ(support.lockCount(), 0);
}

} // namespace
} // namespace morvox
