/*
 * Tests the map background from accumulated tint to finished pixels. Short record lists go through
 * accumulateBackground and backgroundImageFromField, and single pixels are compared with
 * hand-computed colours. The fast field is also compared byte for byte with the slow reference,
 * and a counting stop request shows how soon a render gives up.
 */
#include "MapBackground.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvox {
namespace {

PresetMapRecord at(float x, float y, int type)
{
    PresetMapRecord r;
    r.x = x;
    r.y = y;
    r.instrumentType = type;
    return r;
}

::testing::AssertionResult near(juce::Colour got, int r, int g, int b)
{
    const bool ok = std::abs(got.getRed() - r) <= 1 && std::abs(got.getGreen() - g) <= 1 && std::abs(got.getBlue() - b) <= 1;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(got.getRed()) << "," << int(got.getGreen()) << ","
                                         << int(got.getBlue()) << " want " << r << "," << g << "," << b;
}

// Values worked out by hand from the tint's definition for one lead preset in the middle.
TEST(MapBackground, OneRecordAgainstHandValues)
{
    const juce::Image image = backgroundImageFromField(*accumulateBackground({ at(512, 512, 3) }));
    EXPECT_EQ(image.getFormat(), juce::Image::RGB);
    EXPECT_EQ(image.getWidth(), 1024);
    // Red holds the field's peak and becomes 255; the other channels share its scale: 40 + 215 *
    // 21 / 122 is about 77 for the lead colour 122, 21, 21.
    EXPECT_TRUE(near(image.getPixelAt(512, 512), 255, 77, 77));
    EXPECT_TRUE(near(image.getPixelAt(612, 512), 142, 57, 57));
    EXPECT_TRUE(near(image.getPixelAt(512, 700), 84, 47, 47));
    // 268 units from the record, half a unit past the reach, so the pixel stays at the bottom of
    // the scale.
    EXPECT_TRUE(near(image.getPixelAt(780, 512), 40, 40, 40));
    EXPECT_TRUE(near(image.getPixelAt(0, 0), 40, 40, 40));
}

TEST(MapBackground, RecordInTheCornerTintsOnlyTheCorner)
{
    const juce::Image image = backgroundImageFromField(*accumulateBackground({ at(0, 0, 2) }));
    EXPECT_TRUE(near(image.getPixelAt(0, 0), 86, 86, 255));
    EXPECT_GT(image.getPixelAt(180, 180).getBlue(), 40); // 254.6 units away
    // The nearest of these, (190, 190), is about 268.7 units from the corner.
    for (const auto& [x, y] : { std::pair { 190, 190 }, { 300, 0 }, { 0, 300 }, { 1023, 1023 }, { 512, 512 } })
        EXPECT_EQ(image.getPixelAt(x, y), juce::Colour(40, 40, 40)) << x << "," << y;
}

TEST(MapBackground, FlatFieldIsDarkest)
{
    // A NaN position must add nothing: the picture has to match that of an empty list.
    for (const auto& records : { std::vector<PresetMapRecord> {}, std::vector<PresetMapRecord> { at(NAN, 5, 1) } }) {
        const juce::Image image = backgroundImageFromField(*accumulateBackground(records));
        EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(40, 40, 40));
        EXPECT_EQ(image.getPixelAt(1023, 511), juce::Colour(40, 40, 40));
    }
}

// The fast render must give the reference's field bit for bit, whatever the threads.
TEST(MapBackground, FastRenderEqualsReference)
{
    // Corners, fractional places, unknown types and two almost coincident records: float sums
    // depend on their order, so overlapping tints can reveal records added in another sequence.
    const std::vector<PresetMapRecord> records = {
        at(0, 0, 2),         at(1023, 1023, 1),   at(511.5f, 300.25f, 3), at(700.1f, 710.9f, 0),
        at(512, 512, 3),     at(12.75f, 999.5f, 11), at(400, 400, 42),  at(400.0001f, 399.9999f, -1),
        at(1023, 0, 7),      at(250.5f, 800.125f, 9),
    };
    const BackgroundField reference = accumulateBackgroundReference(records);
    for (const int threads : { 1, 3, 8 }) {
        const auto fast = accumulateBackground(records, {}, threads);
        // Both checks come before memcmp, which reads reference.size() floats from each buffer.
        ASSERT_TRUE(fast);
        ASSERT_EQ(fast->size(), reference.size());
        EXPECT_EQ(std::memcmp(fast->data(), reference.data(), reference.size() * sizeof(float)), 0) << threads;
    }
}

TEST(MapBackground, UnknownTypeIsDrawnAsOther)
{
    const auto other = accumulateBackground({ at(100, 100, 0) });
    const auto strange = accumulateBackground({ at(100, 100, 42) });
    EXPECT_EQ(*other, *strange);
    EXPECT_EQ(backgroundColourOfType(-3), backgroundColourOfType(0));
    // Opaque, although the marker colour of the same type has alpha 179.
    EXPECT_EQ(backgroundColourOfType(3), juce::Colour(122, 21, 21));
}

TEST(MapBackground, StopAbandonsTheRender)
{
    int polls = 0;
    // One thread keeps the plain counter in a single thread and the count exact: three polls pass,
    // the fourth stops.
    EXPECT_FALSE(accumulateBackground({ at(1, 1, 1) }, [&] { return ++polls > 3; }, 1));
    EXPECT_EQ(polls, 4); // between blocks of rows
    EXPECT_FALSE(accumulateBackground({ at(1, 1, 1) }, [] { return true; }, 4));
}

} // namespace
} // namespace morvox
