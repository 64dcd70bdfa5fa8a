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

// The filter's type switch reads, bottom to top, as the engine's five filter types.
struct Legend {
    int16_t param;
    std::array<const char*, 5> positions;  // from the lowest position up
};
constexpr std::array<Legend, 1> kLegends{{
    {ParamTypeFilter, {"Notch", "Band", "High", "Low 12", "Low 24"}},
}};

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

// A column of like widgets (a fader over its jack, four rows of one generator) is named once, at
// its head.
bool namedAbove(const std::vector<PanelText>& texts, const layout::Widget& w, Rect r, Rect interior)
{
    return std::any_of(texts.begin(), texts.end(), [&](const PanelText& t) {
        return t.role == PanelText::Role::Caption && t.text == w.caption && t.area.getBottom() <= r.getY() + 1.0f
            && std::abs(t.area.getCentreX() - r.getCentreX()) < 8.0f && interior.contains(t.area);
    });
}

} // namespace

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
                    texts.push_back({legend.positions[size_t(p)], area.withWidth(width), kLegendHeight, false, Role::Legend, &w});
                    placer.take(texts.back().area);
                }
            }
        // Every widget gets its nearest spot first, set apart from the other texts; then the nearest
        // spot beside another text; only then do the crowded ones look further.
        std::vector<const layout::Widget*> waiting;
        for (const auto& w : panel.widgets)
            if (w.caption[0] != 0)
                waiting.push_back(&w);
        for (int pass = 0; pass < 3; ++pass) {
            const bool nearestOnly = pass < 2;
            if (pass == 1)
                placer.allowCrowding();
            std::vector<const layout::Widget*> left;
            for (const layout::Widget* w : waiting) {
                const Rect r = paintedBounds(*w, dy);
                const layout::ModuleFrame* module = moduleOf(panel, r, dy);
                if (module == nullptr || namedAbove(texts, *w, r, plateInterior(*module, dy)))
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
    }
    return texts;
}

} // namespace morvox::artwork
