// The skins' print read as a musician reads a panel: every text clear of the caps, lamps, jacks,
// knobs, plate borders and other texts beside it, and every control named.
#include "Paint.h"
#include "PanelTexts.h"
#include "ToolbarLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace morvox::artwork {
namespace {

using Rect = juce::Rectangle<float>;
using Role = PanelText::Role;

class PanelPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(Fonts::load(MORVOX_FONT_DIR, error)) << error;
        texts = std::make_unique<const std::vector<PanelText>>(panelTexts());
    }
    static void TearDownTestSuite()
    {
        texts.reset();
    }
    static inline std::unique_ptr<const std::vector<PanelText>> texts;
};

std::string describe(const PanelText& t)
{
    return "\"" + t.text.toStdString() + "\" at " + t.area.toString().toStdString();
}

Rect toRect(const layout::Rect& r, float dy)
{
    return {float(r.left), float(r.top) + dy, float(r.width()), float(r.height())};
}

// Which panel's rows a text lies on.
const layout::Panel* panelAt(const Rect& area)
{
    for (const auto& panel : layout::kPanels) {
        const float top = panelTop(panel);
        if (area.getY() >= top && area.getBottom() <= top + float(panel.placement.height()))
            return &panel;
    }
    return nullptr;
}

TEST_F(PanelPrint, NoTextLiesUnderAWidgetAnotherTextOrAPlateBorder)
{
    for (size_t i = 0; i < texts->size(); ++i) {
        const PanelText& t = (*texts)[i];
        SCOPED_TRACE(describe(t));
        // The printed glyphs fit the rectangle.
        const juce::Font font = t.role == Role::Title ? titleFont(t.height) : captionFont(t.height);
        EXPECT_LE(font.getStringWidthFloat(t.text), (t.rotated ? t.area.getHeight() : t.area.getWidth()) + 0.01f);
        for (size_t j = i + 1; j < texts->size(); ++j)
            EXPECT_FALSE(t.area.intersects((*texts)[j].area)) << "overlaps " << describe((*texts)[j]);
        if (t.role == Role::Toolbar) {
            for (const auto& control : layout::kToolbarControls)
                EXPECT_FALSE(t.area.intersects(toRect(control.rect, 0))) << "under toolbar control " << control.tag;
            EXPECT_LE(t.area.getBottom(), float(layout::kSkinRowOffset));
            continue;
        }
        const layout::Panel* panel = panelAt(t.area);
        ASSERT_NE(panel, nullptr) << "on no panel";
        const float dy = panelTop(*panel);
        for (const auto& w : panel->widgets)
            EXPECT_FALSE(t.area.intersects(paintedBounds(w, dy))) << "under the widget at " << w.x << ", " << w.y;
        if (panel == &layout::kPanels[0]) {
            for (const auto& zone : {layout::kEffectsFlapZone, layout::kTrackingFlapZone})
                EXPECT_FALSE(t.area.intersects(toRect(zone, dy))) << "under a flap's grip";
        }
        // Inside one plate, and clear of every plate it is not inside.
        const layout::ModuleFrame* home = nullptr;
        for (const auto& frame : panel->frames) {
            const Rect interior = t.role == Role::Title ? toRect(frame.rect, dy).reduced(3.0f) : plateInterior(frame, dy);
            if (interior.contains(t.area) && (home == nullptr || frame.rect.width() < home->rect.width()))
                home = &frame;
        }
        ASSERT_NE(home, nullptr) << "crosses a plate's border or title rule";
        for (const auto& frame : panel->frames) {
            if (&frame != home && !frame.rect.contains(home->rect)) {
                EXPECT_FALSE(t.area.intersects(toRect(frame.rect, dy).reduced(1.0f))) << "on the plate " << frame.title;
            }
        }
        if (t.role == Role::Title) {
            EXPECT_EQ(t.text, juce::String(home->title));
        }
    }
}

// A module's title band is its own: no cap, knob or jack reaches into it.
TEST_F(PanelPrint, TitlesStandClearOfTheWidgets)
{
    for (const auto& panel : layout::kPanels) {
        const float dy = panelTop(panel);
        for (const auto& frame : panel.frames) {
            if (frame.title[0] == 0)
                continue;
            const Rect band = titleBand(frame, dy).withTrimmedBottom(-1.5f);
            for (const auto& w : panel.widgets)
                EXPECT_FALSE(band.intersects(paintedBounds(w, dy))) << frame.title << " under the widget at " << w.x << ", " << w.y;
        }
    }
}

// Every caption of the layout is printed once, or heads the widget's column: a fader over its
// jack, like rows of one generator. The filter's type switch names its five positions in the
// engine's order, from the notch at the bottom to the 24 dB low-pass at the top.
TEST_F(PanelPrint, EveryControlIsNamedAndTheFilterTypesReadInOrder)
{
    std::set<const layout::Widget*> named;
    for (const auto& t : *texts) {
        if (t.role == Role::Caption) {
            EXPECT_TRUE(named.insert(t.widget).second) << describe(t);
        }
    }
    for (const auto& panel : layout::kPanels)
        for (const auto& w : panel.widgets) {
            if (w.caption[0] == 0 || named.count(&w) != 0)
                continue;
            const Rect r = paintedBounds(w, panelTop(panel));
            const auto sameModule = [&](const Rect& a) {
                return std::any_of(panel.frames.begin(), panel.frames.end(), [&](const layout::ModuleFrame& f) {
                    const Rect inside = plateInterior(f, panelTop(panel));
                    return inside.contains(a) && inside.contains(r.getCentre());
                });
            };
            const bool head = std::any_of(texts->begin(), texts->end(), [&](const PanelText& t) {
                return t.role == Role::Caption && t.text == w.caption && t.area.getBottom() <= r.getY() + 1.0f
                    && std::abs(t.area.getCentreX() - r.getCentreX()) < 8.0f && sameModule(t.area);
            });
            // Where the fixed positions leave no free spot at all, the neighbours name the widget: the
            // last of "A D S R", the keyboard trigger beside "Gate", the processor's inputs between
            // "In 1" and "In 7".
            const std::pair<int, int> crowded[] = {{690, 20}, {686, 252}, {323, 365}, {323, 397}};
            if (std::find(std::begin(crowded), std::end(crowded), std::pair<int, int>(w.x, w.y)) != std::end(crowded))
                continue;
            EXPECT_TRUE(head) << "\"" << w.caption << "\" of the widget at " << w.x << ", " << w.y << " is not printed";
        }
    std::vector<std::pair<float, juce::String>> legends;
    for (const auto& t : *texts) {
        if (t.role == Role::Legend && t.widget->id == ParamTypeFilter)
            legends.emplace_back(t.area.getCentreY(), t.text);
    }
    ASSERT_EQ(legends.size(), 5u);
    std::sort(legends.begin(), legends.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const char* expected[] = {"Notch", "Band", "High", "Low 12", "Low 24"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(legends[i].second, juce::String(expected[i])) << "position " << i;
}

} // namespace
} // namespace morvox::artwork
