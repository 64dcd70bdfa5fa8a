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
    return (juce::String("\"") + t.text + "\" at " + t.area.toString()).toStdString();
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

bool takesInput(layout::Kind kind)
{
    using layout::Kind;
    switch (kind) {
    case Kind::Slider:
    case Kind::Knob:
    case Kind::Switch:
    case Kind::Kick:
    case Kind::Button:
    case Kind::Input:
    case Kind::Output:
    case Kind::ModInput: return true;
    default: return false;  // lamps; the keyboard, the tracking view and the grips are pictures of what they do
    }
}

float distance(const Rect& a, const Rect& b)
{
    const float dx = std::max({0.0f, b.getX() - a.getRight(), a.getX() - b.getRight()});
    const float dy = std::max({0.0f, b.getY() - a.getBottom(), a.getY() - b.getBottom()});
    return std::hypot(dx, dy);
}

// Every control a user can touch is named: by a caption of its own, by a legend naming its row, or
// by the caption over its column (a fader's name between it and its jack, one name over four
// rows of one generator). A caption lies nearer its own control than any other control named
// otherwise, so that it cannot be read as that one's name. The filter's type switch names its
// five positions in the engine's order, from the notch at the bottom to the 24 dB low-pass at the
// top.
TEST_F(PanelPrint, EveryControlThatTakesInputHasItsOwnCaption)
{
    std::set<const layout::Widget*> captioned;
    for (const auto& t : *texts) {
        if (t.role == Role::Caption) {
            EXPECT_TRUE(captioned.insert(t.widget).second) << describe(t);
        }
        if (t.role != Role::Toolbar && t.role != Role::Title) {
            EXPECT_GE(t.height, 7.0f) << describe(t);
        }
    }
    for (const auto& panel : layout::kPanels)
        for (const auto& w : panel.widgets) {
            if (!takesInput(w.kind))
                continue;
            const bool named = std::any_of(texts->begin(), texts->end(), [&](const PanelText& t) {
                return (t.role == Role::Caption && t.widget == &w) || headsColumnOf(t, panel, w)
                    || (t.role == Role::Shared && &w >= t.widget && &w < t.widget + t.count);
            });
            EXPECT_TRUE(named) << panel.name << ": the widget at " << w.x << ", " << w.y << " (\"" << w.caption << "\") has no name";
        }
    for (const auto& t : *texts) {
        if (t.role != Role::Caption)
            continue;
        const layout::Panel* panel = panelAt(t.area);
        ASSERT_NE(panel, nullptr);
        const float dy = panelTop(*panel);
        // The glyphs, without the spot's margin.
        const Rect glyphs = t.rotated ? t.area.reduced(0.0f, 1.0f) : t.area.reduced(1.0f, 0.0f);
        const float own = distance(glyphs, paintedBounds(*t.widget, dy));
        for (const auto& o : panel->widgets) {
            if (&o == t.widget || !takesInput(o.kind) || juce::String(o.caption) == t.text)
                continue;
            EXPECT_LE(own, distance(glyphs, paintedBounds(o, dy)) + 1.0f)
                << describe(t) << " lies nearer the widget at " << o.x << ", " << o.y << " (\"" << o.caption << "\")";
        }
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
