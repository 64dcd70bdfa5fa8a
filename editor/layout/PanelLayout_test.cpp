// The front panel's layout tables: every jack once, every widget on its panel and on a module
// plate of the skins.
#include "PanelLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string_view>

namespace morvox::layout {
namespace {

// Walks each widget of each panel once, gathering jack ids into sets, then compares the sets with
// the expected totals and with the parameter list. The checks are EXPECTs, so one run reports
// every bad id rather than stopping at the first.
TEST(PanelLayout, EveryJackOnceExceptTheUnwiredOnes)
{
    std::set<int> outputs;
    std::set<int> inputs;
    for (const auto& panel : kPanels)
        for (const auto& w : panel.widgets) {
            if (w.kind == Kind::Output) {
                // insert() returns false in second when the id is already in the set, so a jack
                // drawn on two panels fails here.
                EXPECT_TRUE(outputs.insert(w.id).second) << w.id;
            }
            if (w.kind == Kind::Input || w.kind == Kind::ModInput) {
                EXPECT_TRUE(isCableParam(w.id)) << w.id;
                EXPECT_TRUE(inputs.insert(w.id).second) << w.id;
                EXPECT_NE(w.label[0], 0);
                // Menu labels are words, never a jack's key.
                EXPECT_EQ(std::string_view(w.label).find("IN_"), std::string_view::npos) << w.label;
            }
            if (w.kind == Kind::ModInput) {
                // A modulation input names two parameters: id is the cable's, level the stored one
                // paired with it, which must not itself be a cable.
                EXPECT_TRUE(isStoredParam(w.level) && !isCableParam(w.level)) << w.id;
                EXPECT_EQ(w.look, JackLookId::Modulation);
            }
        }
    EXPECT_EQ(outputs.size(), 57u);
    // The total alone would still pass if one of these ids took the place of a wired jack.
    for (int missing : {0, 2, 4, 9, 14, 42})
        EXPECT_EQ(outputs.count(missing), 0u) << missing;
    EXPECT_EQ(inputs.size(), 72u);
    for (int id = 0; id < ParamCount; ++id)
        if (isCableParam(id)) {
            // Runs the other way from the loop above: a cable parameter without a jack fails here,
            // ParamInPwmOsc1 being the one exception.
            EXPECT_EQ(inputs.count(id), id == ParamInPwmOsc1 ? 0u : 1u) << id;
        }
}

TEST(PanelLayout, WidgetsLieOnTheirPanelAndOnAPlate)
{
    for (const auto& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        // Widgets and frames use panel-local coordinates, so only the placement's size matters and
        // the origin is 0, 0.
        const Rect area{0, 0, panel.placement.width(), panel.placement.height()};
        for (const auto& frame : panel.frames)
            EXPECT_TRUE(area.contains(frame.rect)) << frame.title;
        // Sections must cut the widget list into consecutive runs without gap or overlap: counts
        // of 3 and 5 require firsts of 0 and 3, and 8 widgets in all.
        int first = 0;
        for (const auto& section : panel.sections) {
            EXPECT_EQ(section.first, first) << section.title;
            first += section.count;
        }
        EXPECT_EQ(size_t(first), panel.widgets.size());
        for (const auto& w : panel.widgets) {
            const Rect r = bounds(w);
            EXPECT_TRUE(area.contains(r)) << w.id;
            EXPECT_GT(r.width(), 0);
            // The about zone carries the logo outside the plates.
            bool onPlate = w.kind == Kind::HitZone;
            // Only the widget's centre has to fall on a frame, so its edges may overhang the
            // plate.
            for (const auto& frame : panel.frames)
                onPlate = onPlate || frame.rect.contains((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_TRUE(onPlate) << panel.name << " widget " << w.id << " at " << w.x << ", " << w.y;
        }
    }
}

// Slider and switch parameters are bound once; lamps, buttons and the flap lists are where the
// panels expect them.
TEST(PanelLayout, BindingsAndLists)
{
    std::map<int, int> bound;
    std::map<Under, int> lists;
    for (const auto& panel : kPanels)
        for (const auto& w : panel.widgets) {
            if (w.kind == Kind::Slider || w.kind == Kind::Knob || w.kind == Kind::Switch || w.kind == Kind::Kick) {
                EXPECT_TRUE(isStoredParam(w.id)) << w.id;
                ++bound[w.id];
            }
            // Counts every widget, whatever its kind. A list that no widget uses reads as 0 below,
            // since operator[] creates the missing entry.
            ++lists[w.list];
        }
    // The map holds only ids that were met, so this finds duplicates, not parameters lacking a
    // control.
    for (const auto& [id, count] : bound)
        EXPECT_EQ(count, 1) << id;
    for (int id : {ParamWidthOsc1, ParamAmountPwmOsc1, ParamModulationWheel, ParamTrappeEffets})
        EXPECT_EQ(bound.count(id), 0u) << id;
    EXPECT_EQ(lists[Under::SkinLamp], 4);
    EXPECT_EQ(lists[Under::SkinSwitch], 4);
    EXPECT_EQ(lists[Under::Effects], 9);
    EXPECT_EQ(lists[Under::Tracking], 25);
    // The controls under each flap lie under its picture.
    for (const auto& w : kSynthWidgets) {
        const Rect r = bounds(w);
        if (w.list == Under::Effects) {
            EXPECT_TRUE(kEffectsFlap.contains(r)) << w.id;
        }
        if (w.list == Under::Tracking) {
            EXPECT_TRUE(kTrackingFlap.contains(r)) << w.id;
        }
    }
}

} // namespace
} // namespace morvox::layout
