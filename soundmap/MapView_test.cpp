// The map view's geometry, picks, painting and rebuild menu, and the navigator.
#include "MapTestSupport.h"
#include "MapView.h"
#include "TestTimeLimit.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace morvox {
namespace {

using MapView = MapViewTest;

TEST_F(MapView, ZoomGeometry)
{
    writeMap({ mapRecord(1001001, 2, 1000.0f, 1000.0f, "Far"), mapRecord(1001002, 3, 10.7f, 511.9f, "Near") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        ASSERT_EQ(map.markerCount(), 2u);
        EXPECT_EQ(map.getBounds(), juce::Rectangle<int>(0, 0, 1024, 1024));
        EXPECT_EQ(map.marker(0).getBounds(), juce::Rectangle<int>(1000, 1000, 16, 16)); // partly outside
        EXPECT_EQ(map.marker(1).getBounds(), juce::Rectangle<int>(10, 511, 16, 16));
        struct Case
        {
            float zoom;
            juce::Rectangle<int> far, near;
            int mapSize;
        };
        const Case cases[] = {
            { 1.0f, { 1000, 1000, 16, 16 }, { 10, 511, 16, 16 }, 1024 },
            { 5.0f, { 5000, 5000, 32, 32 }, { 53, 2559, 32, 32 }, 5120 },
            { 0.5f, { 500, 500, 8, 8 }, { 5, 255, 8, 8 }, 512 },
            { 1.5f, { 1500, 1500, 24, 24 }, { 16, 767, 24, 24 }, 1536 },
            { 2.0f, { 2000, 2000, 32, 32 }, { 21, 1023, 32, 32 }, 2048 },
        };
        for (const Case& c : cases) {
            map.setZoom(c.zoom);
            EXPECT_EQ(map.marker(0).getBounds(), c.far) << c.zoom;
            EXPECT_EQ(map.marker(1).getBounds(), c.near) << c.zoom;
            EXPECT_EQ(map.getWidth(), c.mapSize);
            EXPECT_EQ(map.getHeight(), c.mapSize);
        }
    });
}

// Places run to the last map unit: a marker there is pulled in to lie whole on the map, at every
// zoom, so that the whole map ("fit") shows it whole.
// A cache damaged into many more records than the library has presets gives one marker per preset.
TEST_F(MapView, ACacheLongerThanTheLibraryGivesNoMoreMarkers)
{
    writeMap({ mapRecord(1001001, 2, 10.0f, 10.0f, "A"), mapRecord(1001002, 3, 20.0f, 20.0f, "B") });
    std::string cache = folder.get("save/presetCache.dat");
    ASSERT_FALSE(cache.empty());
    for (int i = 0; i < 3000; ++i)
        cache += "1001001,2,1e1,2e1,0,0,A,B\r\n";
    folder.put("save/presetCache.dat", cache);
    onMessageThread([&] {
        CPresetMapComponent map(support);
        EXPECT_EQ(map.markerCount(), 2u);
    });
}

TEST_F(MapView, MarkersAtTheEdgesLieWholeOnTheMap)
{
    writeMap({ mapRecord(1001001, 2, 1023.0f, 1023.0f, "Corner"), mapRecord(1001002, 3, 0.0f, 1020.0f, "Edge") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        EXPECT_EQ(map.marker(0).getBounds(), juce::Rectangle<int>(1008, 1008, 16, 16));
        EXPECT_EQ(map.marker(1).getBounds(), juce::Rectangle<int>(0, 1008, 16, 16));
        for (float zoom : { 0.5f, 1.0f, 1.5f, 2.0f, 5.0f }) {
            map.setZoom(zoom);
            for (std::size_t i = 0; i < map.markerCount(); ++i)
                EXPECT_TRUE(map.getLocalBounds().contains(map.marker(i).getBounds())) << zoom << " " << i;
        }
        map.setZoom(0.5f);
        EXPECT_EQ(map.marker(0).getBounds(), juce::Rectangle<int>(504, 504, 8, 8));
    });
}

TEST_F(MapView, NearestPresetsSkipHiddenMarkersAndReplaceTheFarthest)
{
    // Types: 1 (Pad) at 100, 200, 300, 400, 500 along the diagonal; one Bass beside the first.
    writeMap({ mapRecord(1001001, 1, 500.0f, 500.0f, "P500"), mapRecord(1001002, 1, 100.0f, 100.0f, "P100"),
               mapRecord(1001003, 1, 400.0f, 400.0f, "P400"), mapRecord(1001004, 1, 200.0f, 200.0f, "P200"),
               mapRecord(1001005, 1, 300.0f, 300.0f, "P300"), mapRecord(1001006, 2, 104.0f, 104.0f, "B104") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        auto names = [&](const NearestPresets& nearest) {
            std::vector<std::string> found;
            for (const auto* record : nearest.records)
                found.push_back(record ? record->name : "-");
            return found;
        };
        // The marker centres are 8 map units right of and below the record positions.
        const NearestPresets all = map.findNearestPresets(108.0f, 108.0f);
        EXPECT_EQ(names(all), (std::vector<std::string> { "P300", "P100", "B104", "P200" }));
        EXPECT_EQ(all.centres[1], juce::Point<float>(108.0f, 108.0f));
        EXPECT_FLOAT_EQ(all.distances[2], 32.0f);

        map.applyTypeFilter(0xfff & ~(1 << 2)); // Bass hidden
        EXPECT_FALSE(map.marker(5).isVisible());
        EXPECT_EQ(names(map.findNearestPresets(108.0f, 108.0f)),
                  (std::vector<std::string> { "P300", "P100", "P400", "P200" }));

        // Zoomed, the point and the centres are in zoomed pixels.
        map.setZoom(2.0f);
        const NearestPresets zoomed = map.findNearestPresets(216.0f, 216.0f);
        EXPECT_EQ(zoomed.records[1]->name, std::string("P100"));
        EXPECT_EQ(zoomed.centres[1], juce::Point<float>(216.0f, 216.0f));
        EXPECT_FLOAT_EQ(zoomed.distances[1], 0.0f);

        // Exactly two visible: both, slots 2 and 3 empty.
        map.setZoom(1.0f);
        map.applyTypeFilter(1 << 2);
        const PresetMapRecord* p500 = &map.data()[0];
        map.highlightPresets(&p500, 1, true); // revealed though filtered out
        EXPECT_TRUE(map.marker(0).isVisible());
        EXPECT_TRUE(map.marker(0).getToggleState());
        const NearestPresets two = map.findNearestPresets(900.0f, 20.0f);
        EXPECT_EQ(two.count(), 2);
        EXPECT_EQ(names(two), (std::vector<std::string> { "P500", "B104", "-", "-" }));

        map.applyTypeFilter(0);
        EXPECT_EQ(map.findNearestPresets(300.0f, 300.0f).count(), 0);
        EXPECT_FALSE(map.pickAndMorph({ 300.0f, 300.0f }));
        EXPECT_EQ(support.selections, 0);
    });
}

TEST_F(MapView, NearestPresetsTieGoesToTheLowestSlot)
{
    // Four at the same distance from the point, then a nearer one: it replaces slot 0.
    writeMap({ mapRecord(1001001, 0, 0.0f, 50.0f, "A"), mapRecord(1001002, 0, 100.0f, 50.0f, "B"),
               mapRecord(1001003, 0, 50.0f, 0.0f, "C"), mapRecord(1001004, 0, 50.0f, 100.0f, "D"),
               mapRecord(1001005, 0, 51.0f, 50.0f, "E") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        const NearestPresets nearest = map.findNearestPresets(58.0f, 58.0f);
        ASSERT_EQ(nearest.count(), 4);
        EXPECT_EQ(std::string(nearest.records[0]->name), "E");
        EXPECT_EQ(std::string(nearest.records[1]->name), "B");
    });
}

TEST_F(MapView, PickLoadsTheNearestPresetsAndMorphsBetweenThem)
{
    writeMap({ mapRecord(1001001, 1, 100.0f, 100.0f, "Left"), mapRecord(1001002, 2, 300.0f, 100.0f, "Right"),
               mapRecord(1001003, 3, 900.0f, 900.0f, "Far") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        map.applyTypeFilter(0xfff & ~(1 << 3));
        // Half way between the two visible markers' centres.
        ASSERT_TRUE(map.pickAndMorph({ 208.0f, 108.0f }));
        EXPECT_EQ(support.selections, 2);
        EXPECT_EQ(support.programReplacements, 1);
        EXPECT_GE(support.lockCountAtReplacement, 1);
        EXPECT_FLOAT_EQ(support.getProgramParameter(0, nullptr), 0.5f); // serials 0 and 1
        EXPECT_EQ(support.getProgramParameter(1, nullptr), 0.0f);       // a choice: the lower slot's
        EXPECT_TRUE(map.marker(0).getToggleState());
        EXPECT_TRUE(map.marker(1).getToggleState());
        EXPECT_FALSE(map.marker(2).getToggleState());
        EXPECT_TRUE(map.isDragging());
        map.endMorphNow();
        EXPECT_TRUE(map.isOverlayShown());
    });
}

TEST_F(MapView, MarkerPainting)
{
    onMessageThread([] {
        auto paint = [](int type, bool toggled, bool down, int size) {
            juce::Image image(juce::Image::ARGB, size, size, true);
            juce::Graphics g(image);
            paintPresetMarker(g, { 0.0f, 0.0f, float(size), float(size) }, type, toggled, false, down);
            return image;
        };
        // A square (Pad) marker of 16 px: a 2 px outline, red when toggled.
        const juce::Image plain = paint(1, false, false, 16);
        const juce::Image toggled = paint(1, true, false, 16);
        EXPECT_EQ(plain.getPixelAt(0, 7), juce::Colour(0xff4c4c4c));
        EXPECT_EQ(toggled.getPixelAt(0, 7), juce::Colour(0xffff0000));
        EXPECT_EQ(toggled.getPixelAt(1, 7), juce::Colour(0xffff0000));
        // Held down: 1.5 px further in on each side, so the outline leaves the edge.
        const juce::Image held = paint(1, true, true, 16);
        EXPECT_EQ(held.getPixelAt(0, 7).getAlpha(), 0);
        EXPECT_EQ(held.getPixelAt(2, 7), juce::Colour(0xffff0000));
        // A type outside 0..11 (an edited cache file) draws as Other, a circle.
        const juce::Image odd = paint(40, false, false, 16);
        const juce::Image other = paint(0, false, false, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(odd.getPixelAt(x, y), other.getPixelAt(x, y));
        EXPECT_EQ(odd.getPixelAt(0, 0).getAlpha(), 0);
        // At zoom 0.5 the outline is 1 px.
        const juce::Image small = paint(1, true, false, 8);
        EXPECT_EQ(small.getPixelAt(0, 4), juce::Colour(0xffff0000));
        EXPECT_NE(small.getPixelAt(1, 4), juce::Colour(0xffff0000));
    });
}

TEST_F(MapView, MissingFilesGiveAnEmptyMapOverItsFill)
{
    onMessageThread([&] {
        CPresetMapComponent map(support);
        EXPECT_EQ(map.markerCount(), 0u);
        EXPECT_FALSE(map.background().isValid());
        const juce::Image picture = map.createComponentSnapshot({ 0, 0, 64, 64 });
        EXPECT_EQ(picture.getPixelAt(10, 10), juce::Colour(CPresetMapComponent::kFillColour));
        EXPECT_FALSE(map.pickAndMorph({ 10.0f, 10.0f }));
    });
}

// A background cut short (a crash while it was copied, a full disk) is no background: the map
// opens over its fill. The whole picture shows.
TEST_F(MapView, ADamagedBackgroundLeavesOnlyTheFill)
{
    juce::Image picture(juce::Image::RGB, 1024, 1024, false);
    picture.clear(picture.getBounds(), juce::Colour(0xff204060));
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, png));
    const juce::File file(juce::String(support.getMapBackgroundPath(true)));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    for (const size_t size : { png.getDataSize() / 2, png.getDataSize() }) {
        ASSERT_TRUE(file.replaceWithData(png.getData(), size));
        onMessageThread([&] {
            CPresetMapComponent map(support);
            const bool whole = size == png.getDataSize();
            EXPECT_EQ(map.background().isValid(), whole);
            const juce::Image shot = map.createComponentSnapshot({ 0, 0, 64, 64 });
            EXPECT_EQ(shot.getPixelAt(10, 10), whole ? juce::Colour(0xff204060) : juce::Colour(CPresetMapComponent::kFillColour));
        });
    }
}

// A FIFO or a device where the picture should be is no picture and is never waited for: the map
// opens over its fill at once (the message thread must not block on a reader's open).
TEST_F(MapView, APictureThatIsNotARegularFileLeavesOnlyTheFill)
{
    const std::filesystem::path picture = support.getMapBackgroundPath(true);
    std::filesystem::create_directories(picture.parent_path());
    const struct { const char* what; std::function<void()> make; } cases[] = {
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0); } },
        { "a device", [&] { std::filesystem::create_symlink("/dev/zero", picture); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        auto shown = std::make_shared<std::optional<juce::Colour>>();
        ASSERT_TRUE(endsWithin(std::chrono::seconds(10), [this, shown] {
            onMessageThread([&] {
                CPresetMapComponent map(support);
                if (!map.background().isValid())
                    *shown = map.createComponentSnapshot({ 0, 0, 64, 64 }).getPixelAt(10, 10);
            });
        }));
        EXPECT_EQ(*shown, juce::Colour(CPresetMapComponent::kFillColour));
        std::filesystem::remove(picture);
    }
}

TEST_F(MapView, RebuildMenuAsksThenRebuildsAndClosesTheBrowser)
{
    struct Selector final : IPresetSelector
    {
        void selectPreset(const PresetMapRecord*) override { ++picks; }
        void closeBrowser() override { ++closes; }
        int picks = 0, closes = 0;
    } selector;
    writeMap({ mapRecord(1001001, 1, 10.0f, 10.0f, "One") });
    onMessageThread([&] {
        CPresetMapComponent map(support);
        map.offerRebuild(); // no selector yet; the menu is dismissed
        ASSERT_EQ(services.menus.size(), 1u);
        EXPECT_EQ(services.menus[0], juce::StringArray("Rebuild map..."));
        map.setSelector(&selector);

        services.menuAnswers = { 1 };
        dialogs.confirmAnswers = { false };
        map.offerRebuild();
        EXPECT_EQ(services.builds, 0);
        EXPECT_EQ(selector.closes, 0);

        services.menuAnswers = { 1 };
        dialogs.confirmAnswers = { true };
        services.duringBuild = [&] { EXPECT_TRUE(map.isRebuilding()); };
        map.offerRebuild();
        EXPECT_EQ(services.builds, 1);
        EXPECT_FALSE(map.isRebuilding());
        EXPECT_EQ(selector.closes, 1);
        ASSERT_EQ(dialogs.requests.size(), 3u);
        EXPECT_EQ(dialogs.requests[1].title, "Rebuild Preset Map");
        EXPECT_NE(dialogs.requests[1].detail.find("recently added preset.This operation"), std::string::npos);
        EXPECT_NE(dialogs.requests[1].detail.find("now ? [OK|Cancel]"), std::string::npos);
        EXPECT_EQ(dialogs.requests[2].title, "Rebuild complete");

        // A failed write is said as such, not as a completion; the browser still closes.
        services.menuAnswers = { 1 };
        dialogs.confirmAnswers = { true };
        services.buildOutcome = MapBuildOutcome::FileError;
        map.offerRebuild();
        EXPECT_EQ(dialogs.requests.back().title, "Rebuild failed");
        EXPECT_EQ(selector.closes, 2);

        map.buttonClicked(&map.marker(0));
        EXPECT_EQ(selector.picks, 1);
    });
}

TEST_F(MapView, NavigatorFollowsTheViewAndClampsItsDrag)
{
    onMessageThread([] {
        ObservableViewport viewport;
        viewport.setScrollBarsShown(false, false);
        viewport.setBounds(0, 0, 512, 512);
        auto* content = new juce::Component();
        content->setSize(1024, 2048);
        viewport.setViewedComponent(content, true);
        ViewportNavigator navigator(&viewport);
        navigator.setBounds(0, 0, 128, 128);

        viewport.setViewPosition(256, 512);
        EXPECT_EQ(navigator.visibleFraction(), juce::Rectangle<float>(0.25f, 0.25f, 0.5f, 0.25f));

        EXPECT_FALSE(navigator.pressAt({ 10.0f, 10.0f }));
        navigator.dragBy({ 50.0f, 50.0f }); // no press inside: nothing
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(256, 512));

        ASSERT_TRUE(navigator.pressAt({ 32.0f, 32.0f })); // the rectangle's corner counts
        navigator.dragBy({ 16.0f, 8.0f });
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(384, 640));
        navigator.dragBy({ 1000.0f, 1000.0f }); // past the edge: the view stops at the map's edge
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(512, 1536));
        navigator.dragBy({ -1000.0f, -1000.0f });
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));
        navigator.release();
        navigator.dragBy({ 64.0f, 64.0f });
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));

        // A resize of the viewed component renews the thumbnail, at the navigator's scale,
        // unless it is held for a zoom.
        content->setSize(1024, 1024);
        EXPECT_EQ(navigator.thumbnail().getWidth(), 128);
        navigator.holdThumbnail(true);
        content->setSize(4096, 4096);
        navigator.holdThumbnail(false);
        EXPECT_EQ(navigator.thumbnail().getWidth(), 128);
        EXPECT_EQ(navigator.visibleFraction().getWidth(), 0.125f);

        const juce::Image picture = navigator.createComponentSnapshot(navigator.getLocalBounds());
        const juce::Colour edge = picture.getPixelAt(0, 8);
        EXPECT_GT(edge.getRed(), edge.getGreen() + 60); // the red rectangle at alpha 0.55
    });
}

TEST_F(MapView, MapNavigatorMarksTheCurrentPreset)
{
    onMessageThread([] {
        CMapNavigator navigator(nullptr);
        navigator.setBounds(0, 0, 128, 128);
        EXPECT_FALSE(navigator.marker().isVisible());
        const PresetMapRecord record = mapRecord(1001001, 2, 512.0f, 1000.0f, "Bass");
        navigator.setCurrentPreset(&record);
        EXPECT_TRUE(navigator.marker().isVisible());
        EXPECT_TRUE(navigator.marker().getToggleState());
        EXPECT_EQ(navigator.marker().getBounds(), juce::Rectangle<int>(64, 125, 9, 9));
        EXPECT_EQ(navigator.marker().type(), 2);
        navigator.setCurrentPreset(nullptr);
        EXPECT_FALSE(navigator.marker().isVisible());
    });
}

} // namespace
} // namespace morvox
