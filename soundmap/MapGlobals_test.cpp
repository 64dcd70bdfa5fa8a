/*
 * Pins the map's constant tables by value and by order, since their positions serve as indices.
 * Colours and names are compared with literals, the type text also just outside its range. The
 * marker outlines are checked first by their bounds and then by probe points, because five of them
 * share the same bounds.
 */
#include "MapGlobals.h"

#include <gtest/gtest.h>

namespace morvox {
namespace {

TEST(MapGlobals, ThemeAndMarkerColours)
{
    EXPECT_EQ(mapThemeDark, juce::Colour(juce::uint8(41), juce::uint8(43), juce::uint8(42)));
    EXPECT_EQ(mapThemeLight, juce::Colour(juce::uint8(220), juce::uint8(224), juce::uint8(223)));
    EXPECT_TRUE(mapThemeDark.isOpaque());

    const struct { int type; juce::uint8 r, g, b; } samples[] = {
        { 0, 50, 50, 50 }, { 1, 9, 88, 9 }, { 4, 25, 126, 126 }, { 7, 144, 144, 46 }, { 11, 143, 54, 121 },
    };
    for (const auto& s : samples)
        EXPECT_EQ(instrumentTypeColours[std::size_t(s.type)], juce::Colour(s.r, s.g, s.b, juce::uint8(179)))
            << "type " << s.type;
    for (const auto& colour : instrumentTypeColours)
        EXPECT_EQ(colour.getAlpha(), 179);
}

TEST(MapGlobals, InstrumentTypeTexts)
{
    juce::StringArray texts;
    for (int type = 0; type < kInstrumentTypeCount; ++type)
        texts.add(instrumentTypeText(type));
    // One joined string checks every text and their order together, and a failure prints the whole
    // list.
    EXPECT_EQ(texts.joinIntoString("|"), "Other|Pad|Bass|Lead|Efx|FM|Brass|Perc.|Sequence|Strings|Guitar|Keyboard");
    // 12 is the first type past the end, -1 the first before the start.
    EXPECT_STREQ(instrumentTypeText(12), "Other");
    EXPECT_STREQ(instrumentTypeText(-1), "Other");
}

TEST(MapGlobals, CommandAndWeightNames)
{
    EXPECT_EQ(MapWeightKey[0], "Att");
    EXPECT_EQ(MapWeightKey[3], "Par");
    juce::StringArray actions;
    for (const auto& action : BrowserAction)
        actions.add(action);
    EXPECT_EQ(actions.joinIntoString(" "), "> < SL SM SMo FE fe FN fn FS fs FW fw T ZA ZF ZI ZO");
}

TEST(MapGlobals, MarkerShapesInTheirBox)
{
    ASSERT_EQ(presetMarkerShapes.size(), std::size_t(kPresetMarkerShapeCount));
    const juce::Rectangle<float> box(0.0f, 0.0f, 16.0f, 16.0f);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(presetMarkerShapes[i].getBounds(), box) << "shape " << i;
    EXPECT_EQ(presetMarkerShapes[5].getBounds(), juce::Rectangle<float>(0.0f, 5.0f, 16.0f, 11.0f));

    // Points that tell the outlines apart: a corner is in the square only, the triangles point
    // opposite ways, the diamond excludes its corners.
    struct Probe { float x, y; bool inside[6]; };
    // Each row lists the outlines in index order. At y = 14 the upward triangle spans x 1 to 15
    // and holds (2, 14), which lies about 8.5 from the ellipse's centre, beyond its radius of 8.
    const Probe probes[] = {
        { 1.0f, 1.0f, { false, true, true, false, false, false } },
        { 8.0f, 14.0f, { true, true, true, true, true, true } },
        { 2.0f, 14.0f, { false, true, false, true, false, true } },
        { 8.0f, 2.0f, { true, true, true, true, true, false } },
        { 14.0f, 2.0f, { false, true, true, false, false, false } },
    };
    for (const auto& p : probes)
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(presetMarkerShapes[i].contains(p.x, p.y), p.inside[i]) << "shape " << i << " at " << p.x << "," << p.y;

    // Starting with one empty path shows that the function appends: 1 + 6 = 7.
    std::vector<juce::Path> appended(1);
    createPresetMarkerShapes(appended);
    EXPECT_EQ(appended.size(), 7u);
}

} // namespace
} // namespace morvox
