// Where the map window goes when its place would cover the editor.
#include "SoundMapWindow.h"

#include <gtest/gtest.h>

namespace morvox {
namespace {

using R = juce::Rectangle<int>;
using P = juce::Point<int>;

TEST(MapWindowPlace, StaysUnlessItCoversWhatItMustKeepClearThenMovesBesideIt)
{
    const R screen(0, 0, 1920, 1080);
    // Spans x 20 to 663 and y 50 to 620, so the "left" case, whose area starts at x 660, overlaps
    // it by 3 pixels.
    const R map(20, 50, 643, 570);  // the map window at its first place, frame included
    // In the "below" case the right-hand spot would end at 928 + 643 = 1571, past 1280, so y
    // becomes 20 + 400 + 8 = 428. In the "left" case x is 660 - 8 - 643 = 9.
    struct Case {
        const char* what;
        R keepClear;
        R screen;
        std::optional<P> expected;
    } cases[] = {
        {"nothing to keep clear", {}, screen, P{20, 50}},
        {"out of the way", {700, 100, 920, 527}, screen, P{20, 50}},
        {"under the map: to its right", {0, 20, 920, 567}, screen, P{928, 20}},
        {"no room to the right: below", {0, 20, 920, 400}, R(0, 0, 1280, 1080), P{0, 428}},
        {"no room right or below: left", {660, 40, 500, 560}, R(0, 0, 1280, 1024), P{9, 40}},
        {"no room anywhere", {0, 0, 920, 527}, R(0, 0, 1024, 768), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = placeBeside(map, c.keepClear, c.screen);
        EXPECT_EQ(at, c.expected);
        // Checked apart from the expected point, so a wrong table entry that still overlaps fails
        // too.
        if (at && !c.keepClear.isEmpty()) {
            EXPECT_FALSE(map.withPosition(*at).intersects(c.keepClear));
        }
    }
}

} // namespace
} // namespace morvox
