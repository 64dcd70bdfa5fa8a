#include "PanelTexts.h"

#include "LookGeometry.h"
#include "Paint.h"
#include "ToolbarLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvox::artwork {
namespace {

using Rect = juce::Rectangle<float>;
using layout::Kind;

constexpr float kCaptionHeight = 8.5f;
constexpr float kSmallCaptionHeight = 7.0f;
constexpr float kLegendHeight = 7.0f;
constexpr float kGap = 0.0f;  // the spots carry their own margin around the glyphs

Rect toRect(const layout::Rect& r, float dy)
{
    return {float(r.left), float(r.top) + dy, float(r.width()), float(r.height())};
}

float textWidth(const juce::String& text, float height) { return std::ceil(captionFont(height).getStringWidthFloat(text)) + 2.0f; }

// The filter's type switch reads, bottom to top, as the engine's five filter types; the gap
// between the two banks of step switches names the gate bus of each position.
struct Legend {
    int16_t param;
    std::array<const char*, 5> positions;  // from the lowest position up
    float span = 0;                         // the legend is centred in this width; 0: its own
};
constexpr std::array<Legend, 2> kLegends{{
    {ParamTypeFilter, {"Notch", "Band", "High", "Low 12", "Low 24"}},
    {ParamSwitchPas8Sequenceur, {"3", "2", "1"}, 24},
}};

enum class Side : uint8_t { Above, Below, Left, Right, TurnedLeft };

// Captions set by hand where the nearest free spot would name the wrong widget or leave a
// neighbour without a spot. Widgets by panel and position.
struct Placement {
    uint8_t panel;
    int16_t x, y;
    Side side;
    float height = kCaptionHeight;
    float dx = 0;
};
constexpr Placement kPlacements[] = {
    // OSC 1: Fine turned along its fader like Tune, not over the Range lever.
    {0, 144, 38, Side::TurnedLeft, kLegendHeight},
    // OSC 3: the modulation faders named under them, in the smaller face, as in the other two
    // oscillators, which leaves the outputs above their spots apart.
    {0, 345, 165, Side::Below, kSmallCaptionHeight}, {0, 366, 165, Side::Below, kSmallCaptionHeight},
    {0, 387, 165, Side::Below, kSmallCaptionHeight}, {0, 408, 165, Side::Below, kSmallCaptionHeight},
    {0, 429, 165, Side::Below, kSmallCaptionHeight, -3.0f},
    // ADSR: the four faders named over their tops, where the plate needs no title.
    {0, 627, 20, Side::Above}, {0, 648, 20, Side::Above}, {0, 669, 20, Side::Above}, {0, 690, 20, Side::Above},
    // AR: the release fader named beside it, which leaves the keyboard's Trig its spot.
    {0, 690, 165, Side::Left},
    // VCA: the AM faders named over their tops, under the legend AM; their response switches below.
    {0, 717, 165, Side::Above}, {0, 738, 165, Side::Above}, {0, 759, 165, Side::Above}, {0, 780, 165, Side::Above},
    // Voltage processor: every row's jacks named over them, the links beside their switches.
    {0, 299, 333, Side::Above}, {0, 323, 333, Side::Above}, {0, 323, 365, Side::Above},
    {0, 323, 397, Side::Above}, {0, 323, 429, Side::Above}, {0, 422, 333, Side::Above},
    {0, 422, 365, Side::Above, kCaptionHeight, -1.5f}, {0, 422, 397, Side::Above, kCaptionHeight, -1.5f},
    {0, 422, 429, Side::Above, kCaptionHeight, -1.5f}, {0, 439, 334, Side::Above, kSmallCaptionHeight, 0.5f}, {0, 455, 333, Side::Above},
    {0, 354, 355, Side::Right}, {0, 354, 387, Side::Right}, {0, 354, 419, Side::Right},
    // CLOCK: the FM input named under it, as PWM beside it.
    {1, 707, 220, Side::Below},
};

// Legends that name a run of like widgets together: rows of the layout from the widget at x, y.
struct SharedLegend {
    uint8_t panel;
    int16_t x, y;
    int8_t count;
    const char* text;
    Side side;
    float height = kLegendHeight;
    float lift = 0;  // further up, over the widgets' own captions
};
constexpr SharedLegend kSharedLegends[] = {
    {0, 759, 165, 2, "AM", Side::Above, kCaptionHeight, kCaptionHeight + 0.5f},  // the VCA's AM faders
    {0, 755, 246, 2, "Mode", Side::Left, kLegendHeight, 0.5f},                     // their response switches
    {0, 738, 320, 4, "Sync", Side::Left, kCaptionHeight},                                        // the tracking generators'
    {0, 855, 333, 4, "Curve", Side::Above},                                        // their curve windows
    {1, 209, 58, 16, "Bus", Side::Above, kCaptionHeight},                                        // the step switches
};

Rect toSide(Rect widget, Side side, float w, float h)
{
    const float cx = widget.getCentreX() - w * 0.5f;
    const float cy = widget.getCentreY() - h * 0.5f;
    switch (side) {
    case Side::Above: return {cx, widget.getY() - kGap - h, w, h};
    case Side::Below: return {cx, widget.getBottom() + kGap, w, h};
    case Side::Left: return {widget.getX() - kGap - w, cy, w, h};
    case Side::Right: return {widget.getRight() + kGap, cy, w, h};
    case Side::TurnedLeft: return {widget.getX() - kGap - h, widget.getCentreY() - w * 0.5f, h, w};
    }
    return {};
}

const layout::Widget* widgetAt(const layout::Panel& panel, int x, int y)
{
    for (const auto& w : panel.widgets)
        if (w.x == x && w.y == y)
            return &w;
    return nullptr;
}

// The smallest module plate around a widget's centre.
const layout::ModuleFrame* moduleOf(const layout::Panel& panel, Rect widget, float dy)
{
    const layout::ModuleFrame* best = nullptr;
    for (const auto& frame : panel.frames) {
        const Rect m = toRect(frame.rect, dy);
        if (m.contains(widget.getCentre()) && (best == nullptr || m.getWidth() * m.getHeight() < float(best->rect.width()) * float(best->rect.height())))
            best = &frame;
    }
    return best;
}

class Placer {
public:
    void take(Rect r) { taken_.push_back(r); }

    // A spot inside the plate that covers nothing; while the nearest spots are tried, it also
    // keeps a line's breadth from the texts placed so far, so that neighbours do not run together.
    bool isFree(Rect spot, Rect interior) const
    {
        if (!interior.contains(spot))
            return false;
        const Rect clearance = spot.expanded(kGap);
        const Rect apart = spot.expanded(textSpacing_);
        return std::none_of(taken_.begin(), taken_.end(), [&](const Rect& t) { return t.intersects(clearance); })
            && std::none_of(texts_.begin(), texts_.end(), [&](const Rect& t) { return t.intersects(apart); });
    }

    // The first free spot beside the widget, nearest first: on the sides a musician looks for a
    // fader's or a jack's name, then shifted along the plate, then a row further out, then in a
    // smaller face, and for a long fader or lever with no room around it, turned along its side.
    bool place(PanelText& text, Rect widget, Rect interior, bool horizontal, bool nearestOnly)
    {
        for (float height : {kCaptionHeight, kSmallCaptionHeight}) {
            const float w = textWidth(text.text, height);
            const float h = height + 0.5f;
            const float cx = widget.getCentreX() - w * 0.5f;
            const float cy = widget.getCentreY() - h * 0.5f;
            const float clampedX = std::clamp(cx, interior.getX(), std::max(interior.getX(), interior.getRight() - w));
            const Rect left{widget.getX() - kGap - w, cy, w, h};
            const Rect right{widget.getRight() + kGap, cy, w, h};
            const Rect above{cx, widget.getY() - kGap - h, w, h};
            const Rect below{cx, widget.getBottom() + kGap, w, h};
            std::vector<Rect> spots = horizontal ? std::vector<Rect>{left, right, above, below} : std::vector<Rect>{below, above, right, left};
            if (nearestOnly) {
                for (const Rect& spot : spots)
                    if (isFree(spot, interior)) {
                        accept(text, spot, height, false);
                        return true;
                    }
                return false;
            }
            for (const Rect& r : {below, above})
                for (float x : {clampedX, widget.getX(), widget.getRight() - w})
                    spots.push_back(r.withX(x));
            for (const Rect& r : {left, right})
                for (float y : {widget.getY(), widget.getBottom() - h})
                    spots.push_back(r.withY(y));
            for (const Rect& r : {below, above})
                spots.push_back(r.translated(0, r.getY() > widget.getY() ? h : -h));
            for (const Rect& r : {below, above})
                spots.push_back(r.translated(0, r.getY() > widget.getY() ? h : -h).withX(clampedX));
            // Against the plate's edge, while still over or under the widget.
            for (const Rect& r : {above, below})
                for (float x : {interior.getX(), interior.getRight() - w})
                    if (x < widget.getRight() && x + w > widget.getX())
                        spots.push_back(r.withX(x));
            for (const Rect& spot : spots)
                if (isFree(spot, interior)) {
                    accept(text, spot, height, false);
                    return true;
                }
        }
        if (horizontal || widget.getHeight() > widget.getWidth() * 2) {
            const float w = textWidth(text.text, kLegendHeight);
            const float h = kLegendHeight;
            const float cy = widget.getCentreY() - w * 0.5f;
            for (const Rect& spot : {Rect{widget.getX() - kGap - h, cy, h, w}, Rect{widget.getRight() + kGap, cy, h, w}})
                if (isFree(spot, interior)) {
                    accept(text, spot, kLegendHeight, true);
                    return true;
                }
        }
        return false;
    }

    void accept(PanelText& text, Rect spot, float height, bool rotated)
    {
        text.area = spot;
        text.height = height;
        text.rotated = rotated;
        take(spot);
        texts_.push_back(spot);
    }

    // Crowded plates may set texts side by side.
    void allowCrowding() { textSpacing_ = 0.0f; }

private:
    std::vector<Rect> taken_;
    std::vector<Rect> texts_;
    float textSpacing_ = 2.0f;
};

} // namespace

bool headsColumnOf(const PanelText& head, const layout::Panel& panel, const layout::Widget& w)
{
    if (head.role != PanelText::Role::Caption || head.widget == &w || w.caption[0] == 0 || head.text != w.caption)
        return false;
    const float dy = panelTop(panel);
    const Rect r = paintedBounds(w, dy);
    const auto inColumn = [&](const Rect& a) { return std::abs(a.getCentreX() - r.getCentreX()) < 8.0f; };
    if (head.area.getBottom() > r.getY() + 1.0f || !inColumn(head.area))
        return false;
    const layout::ModuleFrame* module = moduleOf(panel, r, dy);
    if (module == nullptr || !plateInterior(*module, dy).contains(head.area))
        return false;
    // The column from the name down to this widget: it starts right under the name, and every
    // widget in it shares the name or has none. Widgets of the head's kind may stand apart (four
    // rows of one generator); others follow with no room for a name of their own between them
    // (a fader over its jack).
    std::vector<Rect> column;
    for (const auto& o : panel.widgets) {
        const Rect b = paintedBounds(o, dy);
        if (&o == &w || !inColumn(b) || b.getY() < head.area.getBottom() - 1.0f || b.getBottom() > r.getY() + 1.0f)
            continue;
        if (o.caption[0] != 0 && juce::String(o.caption) != head.text)
            return false;
        if (o.caption[0] != 0)
            column.push_back(b);
    }
    column.push_back(r);
    std::sort(column.begin(), column.end(), [](const Rect& a, const Rect& b) { return a.getY() < b.getY(); });
    float above = head.area.getBottom();
    for (size_t i = 0; i < column.size(); ++i) {
        const float gap = column[i].getY() - above;
        if (gap > (i == 0 ? 2.0f : kCaptionHeight + 0.5f) && !(i > 0 && head.widget->kind == w.kind))
            return false;
        above = column[i].getBottom();
    }
    return true;
}

juce::Font captionFont(float height) { return Fonts::condensed(height); }
juce::Font titleFont(float height) { return Fonts::bold(height); }

float panelTop(const layout::Panel& panel) { return float(layout::kSkinRowOffset + panel.placement.top); }

Rect paintedBounds(const layout::Widget& w, float dy)
{
    const Rect r = toRect(layout::bounds(w), dy);
    switch (w.kind) {
    case Kind::Knob: {
        const auto& look = looks::kKnobLooks[size_t(w.look.index)];
        if (!look.rotary || w.look == looks::KnobLookId::BendWheel)
            return r;
        // The scale's ticks reach past the knob's frame.
        const float knob = (std::min(r.getWidth(), r.getHeight()) - (r.getWidth() >= 40 ? 8.0f : 4.0f)) * 0.5f;
        const float reach = knob + 4.0f;
        return r.getUnion(Rect(reach * 2, reach * 2).withCentre(r.getCentre()));
    }
    case Kind::Lamp: return r.expanded(1.5f);
    case Kind::ModInput: return r.expanded(0.5f);
    case Kind::Kick: {
        const float d = std::min(r.getWidth(), r.getHeight()) + 2;
        return r.getUnion(Rect(d, d).withCentre(r.getCentre()));
    }
    case Kind::CurveView: return r.expanded(2.5f);
    case Kind::Keyboard: return r.expanded(3.0f, 2.0f);
    default: return r;
    }
}

Rect titleBand(const layout::ModuleFrame& frame, float dy)
{
    const Rect r = toRect(frame.rect, dy).reduced(1.5f);
    return {r.getX() + 3, r.getY() + 2 + float(frame.titleAt), r.getWidth() - 6, 9};
}

Rect plateInterior(const layout::ModuleFrame& frame, float dy)
{
    Rect inside = toRect(frame.rect, dy).reduced(3.0f);
    if (frame.title[0] != 0 && frame.titleAt == 0)
        inside.setTop(titleBand(frame, dy).getBottom() + 2.0f);
    return inside;
}

std::vector<PanelText> panelTexts()
{
    using Role = PanelText::Role;
    std::vector<PanelText> texts;
    // The toolbar's captions, each in the gap before the field it names.
    const struct {
        const char* text;
        const layout::Rect& after;
        const layout::Rect& before;
    } toolbar[] = {
        {"MIDI CH", layout::toolbarRect(layout::TagExport), layout::toolbarRect(layout::TagChannel)},
        {"VOICES", layout::toolbarRect(layout::TagLamp), layout::toolbarRect(layout::TagPolyphony)},
        {"SKIN", layout::toolbarRect(layout::TagPolyphony), layout::toolbarRect(layout::TagSkin)},
    };
    for (const auto& t : toolbar) {
        float height = 9.0f;
        const float room = float(t.before.left - t.after.right) - 2 * kGap;
        while (textWidth(t.text, height) > room && height > 6.0f)
            height -= 0.5f;
        const float w = textWidth(t.text, height);
        texts.push_back({t.text, {float(t.before.left) - kGap - w, 3.0f, w, 17.0f}, height, false, Role::Toolbar, nullptr});
    }

    for (const auto& panel : layout::kPanels) {
        const float dy = panelTop(panel);
        Placer placer;
        for (const auto& w : panel.widgets)
            placer.take(paintedBounds(w, dy));
        if (&panel == &layout::kPanels[0])
            for (const auto& zone : {layout::kEffectsFlapZone, layout::kTrackingFlapZone})
                placer.take(toRect(zone, dy));
        for (const auto& frame : panel.frames) {
            if (frame.title[0] == 0)
                continue;
            const Rect band = titleBand(frame, dy);
            float height = 8.5f;
            while (std::ceil(titleFont(height).getStringWidthFloat(frame.title)) > band.getWidth() && height > 6.0f)
                height -= 0.5f;
            const float w = std::ceil(titleFont(height).getStringWidthFloat(frame.title)) + 2.0f;
            const Rect area = Rect(w, band.getHeight()).withCentre(band.getCentre());
            texts.push_back({frame.title, area, height, false, Role::Title, nullptr});
            placer.take(band.withTrimmedBottom(-1.5f));
        }
        for (const auto& w : panel.widgets)
            for (const auto& legend : kLegends) {
                if (w.kind != Kind::Slider || w.id != legend.param)
                    continue;
                const auto& look = looks::kSliderLooks[size_t(w.look.index)];
                const Rect r = toRect(layout::bounds(w), dy);
                const Rect interior = plateInterior(*moduleOf(panel, r, dy), dy);
                for (int p = 0; p < look.positions; ++p) {
                    const float y = r.getY() + float(look.handleHeight) * 0.5f + float(look.travel) * float(look.positions - 1 - p) / float(look.positions - 1);
                    const Rect area(r.getRight() + kGap, y - kLegendHeight * 0.5f, interior.getRight() - r.getRight() - kGap, kLegendHeight);
                    const float width = std::min(area.getWidth(), textWidth(legend.positions[size_t(p)], kLegendHeight));
                    const Rect spot = legend.span > 0 ? area.withWidth(width).withX(area.getX() + (legend.span - width) * 0.5f)
                                                      : area.withWidth(width);
                    texts.push_back({legend.positions[size_t(p)], spot, kLegendHeight, false, Role::Legend, &w});
                    placer.take(texts.back().area);
                }
            }
        const uint8_t panelIndex = uint8_t(&panel - layout::kPanels.data());
        for (const auto& shared : kSharedLegends) {
            if (shared.panel != panelIndex)
                continue;
            const layout::Widget* first = widgetAt(panel, shared.x, shared.y);
            Rect row = paintedBounds(*first, dy);
            for (int i = 1; i < shared.count; ++i)
                row = row.getUnion(paintedBounds(first[i], dy));
            const float w = textWidth(shared.text, shared.height);
            PanelText text{shared.text, {}, shared.height, false, Role::Shared, first, shared.count};
            placer.accept(text, toSide(row, shared.side, w, shared.height + 0.5f).translated(0, -shared.lift), shared.height, false);
            texts.push_back(text);
        }
        std::vector<const layout::Widget*> placed;
        for (const auto& placement : kPlacements) {
            if (placement.panel != panelIndex)
                continue;
            const layout::Widget* w = widgetAt(panel, placement.x, placement.y);
            const float width = textWidth(w->caption, placement.height);
            PanelText text{w->caption, {}, placement.height, false, Role::Caption, w};
            placer.accept(text, toSide(paintedBounds(*w, dy), placement.side, width, placement.height + 0.5f).translated(placement.dx, 0),
                          placement.height,
                          placement.side == Side::TurnedLeft);
            texts.push_back(text);
            placed.push_back(w);
        }
        const size_t firstAuto = texts.size();
        // Every widget gets its nearest spot first, set apart from the other texts; then the nearest
        // spot beside another text; only then do the crowded ones look further.
        std::vector<const layout::Widget*> waiting;
        for (const auto& w : panel.widgets)
            if (w.caption[0] != 0 && std::find(placed.begin(), placed.end(), &w) == placed.end())
                waiting.push_back(&w);
        for (int pass = 0; pass < 3; ++pass) {
            const bool nearestOnly = pass < 2;
            if (pass == 1)
                placer.allowCrowding();
            std::vector<const layout::Widget*> left;
            for (const layout::Widget* w : waiting) {
                const Rect r = paintedBounds(*w, dy);
                const layout::ModuleFrame* module = moduleOf(panel, r, dy);
                if (module == nullptr
                    || std::any_of(texts.begin(), texts.end(), [&](const PanelText& t) { return headsColumnOf(t, panel, *w); }))
                    continue;
                const bool horizontal = w->kind == Kind::Slider && looks::kSliderLooks[size_t(w->look.index)].horizontal;
                PanelText text{w->caption, {}, kCaptionHeight, false, Role::Caption, w};
                if (placer.place(text, r, plateInterior(*module, dy), horizontal, nearestOnly))
                    texts.push_back(text);
                else
                    left.push_back(w);
            }
            waiting = std::move(left);
        }
        // A widget that took a spot before the head of its column was placed is named by that head.
        for (size_t i = firstAuto; i < texts.size();) {
            const PanelText& own = texts[i];
            const bool headed = own.role == Role::Caption && std::any_of(texts.begin(), texts.end(), [&](const PanelText& t) {
                return &t != &own && headsColumnOf(t, panel, *own.widget);
            });
            if (headed)
                texts.erase(texts.begin() + long(i));
            else
                ++i;
        }
    }
    return texts;
}

} // namespace morvox::artwork
