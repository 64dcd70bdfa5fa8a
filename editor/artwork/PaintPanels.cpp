// The skins (the whole front panel in one picture per colourway), the flaps, the curve window and
// the perspective keyboard strips.
#include "ArtworkCatalogue.h"
#include "LookGeometry.h"
#include "Paint.h"
#include "Painters.h"
#include "PanelLayout.h"
#include "PanelTexts.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvox::artwork {
namespace {

using juce::Colour;
using Rect = juce::Rectangle<float>;
using layout::Kind;
constexpr float kPi = juce::MathConstants<float>::pi;

// A deterministic hash for grain and brushing, so every build paints the same pixels.
float grain(int x, int y, int seed)
{
    // Unsigned arithmetic wraps on overflow, which the mixing relies on. The low 16 bits of the
    // result are scaled to 0..1, both ends included.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

Rect toRect(const layout::Rect& r, float dy)
{
    // Layout rectangles are relative to their panel, so dy carries the panel's top. Panels have no
    // sideways offset here.
    return {float(r.left), float(r.top) + dy, float(r.width()), float(r.height())};
}

// Overwrites the pixels of area instead of blending, so it has to run before anything is drawn
// there, and area must lie inside the image.
void brushed(juce::Image& image, Rect area, Colour base, float depth, int seed)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = int(area.getY()); y < int(area.getBottom()); ++y) {
        const float row = grain(0, y, seed) - 0.5f;
        for (int x = int(area.getX()); x < int(area.getRight()); ++x) {
            // A value shared by the whole row makes up 60 percent and one that changes every 7
            // pixels the rest, which gives horizontal streaks. n stays within -0.5..0.5, so a
            // depth of 0.25 shifts the brightness by at most 0.125.
            const float n = row * 0.6f + (grain(x / 7, y, seed + 1) - 0.5f) * 0.4f;
            data.setPixelColour(x, y, n > 0 ? base.brighter(n * depth) : base.darker(-n * depth));
        }
    }
}

void wood(juce::Image& image, Rect area, Colour base, int seed)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = int(area.getY()); y < int(area.getBottom()); ++y)
        for (int x = int(area.getX()); x < int(area.getRight()); ++x) {
            const float fx = float(x - area.getX()) / area.getWidth();
            // The rings repeat about every 140 rows and are bent by a slower wave of about 570
            // rows. The seed shifts that slow wave, so two areas with different seeds do not
            // match, and fx slants the rings across the width.
            const float ring = std::sin(float(y) * 0.045f + std::sin(float(y) * 0.011f + float(seed)) * 3.0f + fx * 5.0f);
            // Dividing y by 3 makes each fleck three rows tall, so the fine grain runs along the
            // wood.
            const float fine = grain(x, y / 3, seed) - 0.5f;
            float shade = ring * 0.18f + fine * 0.12f;
            const float edge = std::min(fx, 1.0f - fx);
            // Rounds the board off by darkening the outer 15 percent on each side: 0.375 at the
            // very edge, 0.125 at fx = 0.1, nothing from 0.15 inwards.
            shade -= edge < 0.15f ? (0.15f - edge) * 2.5f : 0.0f;
            data.setPixelColour(x, y, shade > 0 ? base.brighter(shade) : base.darker(-shade));
        }
}

void screw(juce::Graphics& g, float cx, float cy)
{
    g.setGradientFill(juce::ColourGradient(Colour(0xFFE2E4E8), cx - 3, cy - 3, Colour(0xFF4E5157), cx + 3, cy + 3, false));
    g.fillEllipse(cx - 3.5f, cy - 3.5f, 7, 7);
    g.setColour(Colour(0xFF222326));
    g.drawEllipse(cx - 3.5f, cy - 3.5f, 7, 7, 0.6f);
    g.drawLine(cx - 2.2f, cy + 1.2f, cx + 2.2f, cy - 1.2f, 1.0f);
}

void sliderSlot(juce::Graphics& g, const layout::Widget& w, Rect r, const Palette& pal)
{
    const auto& look = looks::kSliderLooks[size_t(w.look.index)];
    const bool horizontal = look.horizontal;
    const float hw = look.handleWidth;
    const float hh = look.handleHeight;
    // Sliders with fixed positions get a plain slot and return early. Those with positions of 0
    // run on to the ruled scales below.
    if (look.positions > 0) {
        // A lever slot with a dot per position.
        Rect slot = horizontal ? Rect(r.getX() + 1, r.getCentreY() - 2.5f, r.getWidth() - 2, 5)
                               : Rect(r.getCentreX() - 2.5f, r.getY() + 1, 5, r.getHeight() - 2);
        g.setColour(pal.slot);
        g.fillRoundedRectangle(slot, 2.5f);
        g.setColour(pal.plateEdge.withAlpha(0.8f));
        g.drawRoundedRectangle(slot.expanded(0.5f), 2.5f, 0.8f);
        if (look.positions > 2 && !horizontal) {
            g.setColour(pal.text.withAlpha(0.8f));
            for (int p = 0; p < look.positions; ++p) {
                // Half a handle below the top is the handle's centre at position 0, and the travel
                // is split into positions - 1 steps. With 3 positions the dots sit at 0, half and
                // full travel. The test above keeps the divisor at 2 or more.
                const float y = r.getY() + hh * 0.5f + float(look.travel) * p / (look.positions - 1);
                g.fillEllipse(r.getRight() - 2.5f, y - 1, 2, 2);
            }
        }
        return;
    }
    if (horizontal) {
        // The scale starts half a handle in, because the handle's centre and not its edge points
        // at the marks. The groove runs 2 pixels past the travel at both ends.
        const float x0 = r.getX() + hw * 0.5f;
        const float y = r.getCentreY();
        g.setColour(pal.slot);
        g.fillRoundedRectangle(x0 - 2, y - 2, float(look.travel) + 4, 4, 2);
        g.setColour(pal.text.withAlpha(0.55f));
        for (int k = 0; k <= 10; ++k) {
            const float x = x0 + float(look.travel) * k / 10;
            // Marks 0, 5 and 10 are longer, so the ends and the middle of the travel stand out.
            const float len = k % 5 == 0 ? 4.0f : 2.5f;
            g.fillRect(x - 0.5f, r.getY() + 0.5f, 1.0f, len);
            g.fillRect(x - 0.5f, r.getBottom() - len - 0.5f, 1.0f, len);
        }
    } else {
        // The same scale turned upright, with half the handle's height as the inset and the marks
        // on the left and right edges.
        const float y0 = r.getY() + hh * 0.5f;
        const float x = r.getCentreX();
        g.setColour(pal.slot);
        g.fillRoundedRectangle(x - 2, y0 - 2, 4, float(look.travel) + 4, 2);
        g.setColour(pal.text.withAlpha(0.55f));
        for (int k = 0; k <= 10; ++k) {
            const float y = y0 + float(look.travel) * k / 10;
            const float len = k % 5 == 0 ? 4.0f : 2.5f;
            g.fillRect(r.getX() + 0.5f, y - 0.5f, len, 1.0f);
            g.fillRect(r.getRight() - len - 0.5f, y - 0.5f, len, 1.0f);
        }
    }
}

void knobScale(juce::Graphics& g, const layout::Widget& w, Rect r, const Palette& pal)
{
    const auto& look = looks::kKnobLooks[size_t(w.look.index)];
    const bool wheel = w.look == looks::KnobLookId::BendWheel;
    // The bend wheel is caught here whatever its rotary flag says, so it gets no marks around it.
    if (!look.rotary || wheel) {
        // Wheels and the toggle sit in a recess.
        g.setColour(pal.slot.withAlpha(0.85f));
        g.fillRoundedRectangle(r.reduced(wheel ? 8.0f : 1.0f, 0.0f), 3.0f);
        return;
    }
    const float cx = r.getCentreX();
    const float cy = r.getCentreY();
    // Radius of the knob itself, leaving a margin for the marks. A 48 pixel square gives (48 - 8)
    // / 2 = 20, a 30 pixel one (30 - 4) / 2 = 13. Marks reach 3.5 beyond the radius, so they stay
    // inside the square on the large size and pass it by 1.5 on the small one.
    const float knob = (std::min(r.getWidth(), r.getHeight()) - (r.getWidth() >= 40 ? 8.0f : 4.0f)) * 0.5f;
    // Both counts are odd, so one mark falls exactly in the middle and points straight up. Eleven
    // marks are 30 degrees apart, seven are 50 apart.
    const int ticks = w.look == looks::KnobLookId::Large ? 11 : 7;
    for (int k = 0; k < ticks; ++k) {
        const auto d = knobDirection(float(k) / float(ticks - 1));
        const bool major = k == 0 || k == ticks - 1 || k == ticks / 2;
        g.setColour((major ? pal.accent : pal.text).withAlpha(0.9f));
        g.drawLine(cx + d.x * (knob + 0.5f), cy + d.y * (knob + 0.5f), cx + d.x * (knob + (major ? 3.5f : 2.5f)),
                   cy + d.y * (knob + (major ? 3.5f : 2.5f)), major ? 1.2f : 0.9f);
    }
}

void modulePlate(juce::Graphics& g, const layout::ModuleFrame& frame, float dy, const Palette& pal)
{
    // The inset leaves room for the shadow, which goes down first and shows only where it sticks
    // out at the right and bottom.
    const Rect r = toRect(frame.rect, dy).reduced(1.5f);
    g.setColour(Colour(0x60000000));
    g.fillRoundedRectangle(r.translated(1.0f, 1.5f), 4.0f);
    g.setGradientFill(juce::ColourGradient(pal.plate.brighter(0.06f), 0, r.getY(), pal.plate.darker(0.08f), 0, r.getBottom(), false));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(pal.plateEdge);
    g.drawRoundedRectangle(r, 4.0f, 1.0f);
    // A frame with an empty title keeps its plate but gets no accent line.
    if (frame.title[0] == 0)
        return;
    const Rect bar = titleBand(frame, dy);
    g.setColour(pal.accent.withAlpha(0.9f));
    g.fillRect(bar.getX(), bar.getBottom() + 0.5f, bar.getWidth(), 1.0f);
}

void printText(juce::Graphics& g, const PanelText& text, const Palette& pal)
{
    using Role = PanelText::Role;
    const juce::Font font = text.role == Role::Title ? titleFont(text.height) : captionFont(text.height);
    // Toolbar text has one fixed ink because the toolbar strip has the same ground on all skins.
    const Colour ink = text.role == Role::Toolbar ? Colour(0xFFB8B2A4) : text.role == Role::Title ? pal.title : pal.text;
    if (!text.rotated) {
        drawText(g, text.text, text.role == Role::Title ? text.area.translated(0, 0.5f) : text.area, font, ink);
        return;
    }
    juce::Graphics::ScopedSaveState save(g);
    // The text turns a quarter anticlockwise about the centre of its area and reads upwards. Width
    // and height are swapped first, so an area 12 wide and 80 high is laid out as 80 by 12 and
    // covers the original area once turned. The shrinking in drawText therefore works against the
    // long side.
    const auto centre = text.area.getCentre();
    g.addTransform(juce::AffineTransform::rotation(-kPi * 0.5f, centre.x, centre.y));
    drawText(g, text.text, Rect(text.area.getHeight(), text.area.getWidth()).withCentre(centre), font, ink);
}

void widgetArt(juce::Graphics& g, const layout::Widget& w, Rect r, const Palette& pal)
{
    switch (w.kind) {
    case Kind::Slider: sliderSlot(g, w, r, pal); break;
    case Kind::Knob: knobScale(g, w, r, pal); break;
    case Kind::Lamp:
        g.setColour(pal.slot);
        g.fillEllipse(r.expanded(1.5f));
        break;
    case Kind::Kick:
        g.setColour(pal.slot.withAlpha(0.7f));
        // Takes the shorter side, so the recess stays a circle in an area that is not square, one
        // pixel larger all round.
        g.fillEllipse(r.withSizeKeepingCentre(std::min(r.getWidth(), r.getHeight()) + 2, std::min(r.getWidth(), r.getHeight()) + 2));
        break;
    case Kind::Input:
    case Kind::Output: drawSocket(g, r, w.kind == Kind::Output, pal.plate); break;
    case Kind::ModInput:
        g.setColour(pal.slot);
        g.fillEllipse(r.expanded(0.5f));
        break;
    case Kind::CurveView: {
        g.setColour(Colour(0xFF050608));
        g.fillRoundedRectangle(r.expanded(2.0f), 3.0f);
        g.setColour(pal.plateEdge);
        g.drawRoundedRectangle(r.expanded(2.0f), 3.0f, 1.0f);
        // The view lays this picture faintly over its curves: a grid of quarters with the axes
        // brighter, so that the plot reads as one before any generator runs.
        const float right = r.getRight() - 1, bottom = r.getBottom() - 1;
        for (int k = 0; k <= 4; ++k) {
            // right and bottom are the last pixel inside the view, so the line at k = 4 is not
            // lost past the edge. Rounding keeps the lines on whole pixels and therefore sharp.
            const float x = std::round(r.getX() + (right - r.getX()) * float(k) / 4);
            const float y = std::round(r.getY() + (bottom - r.getY()) * float(k) / 4);
            g.setColour(k == 2 ? Colour(0xFFC8C8C8) : Colour(0xFF6E6E6E));
            g.fillRect(x, r.getY(), 1.0f, r.getHeight());
            g.fillRect(r.getX(), y, r.getWidth(), 1.0f);
        }
        break;
    }
    case Kind::Keyboard:
        // Only a dark bed is painted here; the keys come from the strips made by paintKeyStrip.
        g.setColour(Colour(0xFF0A0A0B));
        g.fillRect(r.expanded(3.0f, 2.0f));
        break;
    // Other kinds get no artwork in the skin.
    default: break;
    }
}

void brand(juce::Graphics& g, Rect area, const Palette& pal, float size)
{
    drawText(g, "MORVOX", area, Fonts::bold(size), pal.title, juce::Justification::centredLeft);
}

void flapTab(juce::Graphics& g, const layout::Rect& zone, float dy, const Palette& pal)
{
    // The zone is relative to its panel, so dy has to be the top of the panel that owns it.
    const Rect r = toRect(zone, dy).withTrimmedTop(3.0f).reduced(1.0f, 0.0f);
    g.setColour(pal.flap.darker(0.2f));
    g.fillRoundedRectangle(r.withTrimmedBottom(3.0f), 3.0f);
    g.setColour(pal.accent);
    juce::Path chevron;
    chevron.startNewSubPath(r.getCentreX() - 4, r.getY() + 6);
    chevron.lineTo(r.getCentreX(), r.getY() + 3);
    chevron.lineTo(r.getCentreX() + 4, r.getY() + 6);
    g.strokePath(chevron, juce::PathStrokeType(1.4f));
}

} // namespace

juce::Image paintSkin(int skin)
{
    const Palette& pal = palette(skin);
    juce::Image image(juce::Image::ARGB, kSkinWidth, kSkinHeight, true, juce::SoftwareImageType());
    const float top = float(layout::kSkinRowOffset);
    // Toolbar strip.
    brushed(image, Rect(0, 0, 920, top), Colour(0xFF232428), 0.25f, 7);
    // The grounds come first and in this order, since brushed and wood replace pixels: the side
    // panels overwrite the outer 20 columns of the panel ground. Adding skin to the seed gives
    // each colourway its own grain.
    brushed(image, Rect(0, top, 920, 1093), pal.base, 0.18f, 11 + skin);
    brushed(image, Rect(0, top + 1093, 920, kSkinHeight - top - 1093), pal.base.darker(0.5f), 0.1f, 3);
    wood(image, Rect(0, top, 20, 1093), pal.cheek, 1);
    wood(image, Rect(900, top, 20, 1093), pal.cheek, 2);
    juce::Graphics g(image);
    g.setColour(Colour(0xFF0C0C0D));
    g.fillRect(0.0f, top - 1, 920.0f, 1.0f);
    // The brand band above the synthesizer section, visible on the first page too.
    brand(g, Rect(30, top + 35, 200, 18), pal, 15.0f);
    drawText(g, "SEMI-MODULAR ANALOG SYNTHESIZER", Rect(128, top + 38, 300, 14), Fonts::condensed(9.5f), pal.text.withAlpha(0.75f),
             juce::Justification::centredLeft);
    for (const auto& panel : layout::kPanels) {
        const float dy = top + float(panel.placement.top);
        // Section rails with screws.
        const Rect rail(20, dy, 880, 4);
        g.setGradientFill(juce::ColourGradient(pal.plateEdge.brighter(0.3f), 0, rail.getY(), pal.base.darker(0.4f), 0, rail.getBottom(), false));
        g.fillRect(rail);
        for (const auto& frame : panel.frames)
            modulePlate(g, frame, dy, pal);
        // Four pixels in from the ends of the rail, which spans 20 to 900.
        for (float x : {24.0f, 896.0f})
            screw(g, x, dy + 12);
    }
    // A second pass over the panels, so that all plates are down before any widget art and no
    // plate can cover it.
    for (const auto& panel : layout::kPanels) {
        const float dy = top + float(panel.placement.top);
        for (const auto& w : panel.widgets)
            widgetArt(g, w, toRect(layout::bounds(w), dy), pal);
    }
    // Text comes after the widget art so that it stays readable on top. Its areas are used without
    // a panel offset, so panelTexts has to deliver them in skin coordinates.
    for (const auto& text : panelTexts())
        printText(g, text, pal);
    const float synthTop = top + float(layout::kSynthPanel.top);
    flapTab(g, layout::kEffectsFlapZone, synthTop, pal);
    flapTab(g, layout::kTrackingFlapZone, synthTop, pal);
    // The about zone carries the logo.
    const float kbTop = top + float(layout::kKeyboardPanel.top);
    const Rect logo = toRect(layout::kAboutZone, kbTop);
    g.setColour(pal.slot.withAlpha(0.6f));
    g.fillRoundedRectangle(logo, 4.0f);
    g.setColour(pal.accent);
    g.drawRoundedRectangle(logo.reduced(0.5f), 4.0f, 1.0f);
    drawText(g, "MORVOX", logo.withTrimmedBottom(10), Fonts::bold(14), pal.title);
    drawText(g, "about", logo.withTrimmedTop(24), Fonts::condensed(8), pal.text.withAlpha(0.7f));
    drawText(g, "MORVOX  SEMI-MODULAR ANALOG SYNTHESIZER", Rect(200, kbTop + 205, 520, 14), Fonts::condensed(10), pal.text.withAlpha(0.6f));
    // The skin has no see-through parts, so it is flattened instead of keyed.
    return opaque(image, pal.base);
}

juce::Image paintFlap(int skin, bool tracking, int frame)
{
    const Palette& pal = palette(skin);
    // Only the size shapes the picture. The left edge is needed further down to place the grip.
    const layout::Rect rect = tracking ? layout::kTrackingFlap : layout::kEffectsFlap;
    const int w = rect.width();
    const int h = rect.height();
    auto image = canvas(w, h);
    juce::Graphics g(image);
    // The lid swings up on its top hinge: it foreshortens and darkens as it opens.
    const float angle = float(frame) / float(layout::kFlapPictures) * kPi * 0.5f;
    // The floor of 4 pixels matches the height of the hinge strip, so an almost upright lid still
    // shows as an edge.
    const float visible = std::max(4.0f, float(h) * std::cos(angle));
    const Rect lid(1, 0, float(w) - 2, visible);
    const float shade = float(frame) * 0.07f;
    g.setGradientFill(juce::ColourGradient(pal.flap.brighter(0.15f).darker(shade), 0, 0, pal.flap.darker(0.2f + shade), 0, visible, false));
    g.fillRoundedRectangle(lid, 5.0f);
    g.setColour(pal.plateEdge.brighter(0.2f));
    g.drawRoundedRectangle(lid.reduced(0.5f), 5.0f, 1.0f);
    g.setColour(Colour(0xFF000000).withAlpha(0.45f));
    g.fillRect(lid.getX() + 3, lid.getBottom() - 2, lid.getWidth() - 6, 2.0f);
    // Hinge.
    g.setGradientFill(juce::ColourGradient(Colour(0xFFD0D2D6), 0, 0, Colour(0xFF505359), 0, 5, false));
    g.fillRect(6.0f, 0.0f, float(w) - 12, 4.0f);
    // Lettering and screws appear on frames 0 to 3 only.
    if (frame <= 3) {
        const float squash = std::cos(angle);
        juce::Graphics::ScopedSaveState save(g);
        // Scales about y = 0, the hinge, by the same cosine as the lid, so the print shrinks with
        // it. The saved state ends with this block, and the grip below is drawn unsquashed.
        g.addTransform(juce::AffineTransform::scale(1.0f, squash));
        const juce::String title = tracking ? "TRACKING GENERATORS" : "CHORUS & DELAY";
        drawText(g, title, Rect(8, float(h) * 0.30f, float(w) - 16, 18), Fonts::bold(13), pal.title);
        drawText(g, "lift the lid to edit", Rect(8, float(h) * 0.30f + 20, float(w) - 16, 12), Fonts::condensed(9),
                 pal.text.withAlpha(0.7f));
        for (float x : {10.0f, float(w) - 10.0f})
            screw(g, x, 12), screw(g, x, float(h) - 14);
    }
    // The grip at the hit zone.
    const layout::Rect zone = tracking ? layout::kTrackingFlapZone : layout::kEffectsFlapZone;
    // Converts the zone from panel to picture coordinates.
    const float gx = float(zone.left - rect.left);
    g.setColour(pal.accent);
    // Tied to the lid's lower edge, so the grip rises as the lid opens. A 100 pixel lid has it at
    // y = 93 when closed; at the 4 pixel minimum it starts at -3 and a single row remains.
    g.fillRoundedRectangle(gx + 2, visible - 7, 16, 4, 2);
    // The area uncovered below the lid was left transparent and becomes key colour here.
    // Half-covered edge pixels blend into a dark tone of the flap.
    return keyed(image, pal.flap.darker(0.4f));
}

juce::Image paintCurveWindow()
{
    juce::Image image(juce::Image::ARGB, 450, 299, true, juce::SoftwareImageType());
    brushed(image, Rect(0, 0, 450, 299), Colour(0xFF26282C), 0.2f, 5);
    juce::Graphics g(image);
    g.setColour(Colour(0xFF0E0F11));
    g.fillRect(0, 0, 450, 16);
    g.setColour(Colour(0xFFE0812A));
    g.fillRect(0.0f, 16.0f, 450.0f, 1.0f);
    drawText(g, "TRACKING CURVES", Rect(8, 1, 200, 14), Fonts::bold(10), Colour(0xFFF4EEDD), juce::Justification::centredLeft);
    // Close cross.
    g.setColour(Colour(0xFF8A2A1C));
    g.fillRoundedRectangle(429.5f, 5.5f, 12, 12, 2);
    g.setColour(Colour(0xFFF4EEDD));
    g.drawLine(432, 8, 439, 15, 1.5f);
    g.drawLine(439, 8, 432, 15, 1.5f);
    // Plot well: the editor draws its curves over this picture, on a grid of quarters of the
    // range -1..+1 on both axes (input across, output up), where its pixels 0..400 and 0..240 fall.
    g.setColour(Colour(0xFF000000));
    // Two pixels larger than the plot range on every side, and the outline below lies one pixel
    // outside that.
    g.fillRect(37, 47, 405, 245);
    g.setColour(Colour(0xFF55585E));
    g.drawRect(36, 46, 407, 247, 1);
    // The range is 401 by 241 pixels, both ends included. One grid step is half a unit, 100 pixels
    // across and 60 down, so the value 0 sits at x = 239, y = 169. The editor's curves only meet
    // the grid while these numbers agree with its own.
    constexpr int kPlotLeft = 39, kPlotTop = 49, kPlotRight = 439, kPlotBottom = 289;
    const Colour minor(0xFF1C1E22), axis(0xFF3A3D44), ink(0xFF8C8A84);
    for (int k = 0; k <= 4; ++k) {
        const int x = kPlotLeft + 100 * k, y = kPlotTop + 60 * k;
        g.setColour(k == 2 ? axis : minor);
        g.fillRect(x, kPlotTop, 1, kPlotBottom - kPlotTop + 1);
        g.fillRect(kPlotLeft, y, kPlotRight - kPlotLeft + 1, 1);
    }
    const char* marks[] = {"-1", "-0.5", "0", "+0.5", "+1"};
    for (int k = 0; k <= 4; ++k) {
        // y counts up from the bottom because -1 is the lowest output: k = 0 gives 289, k = 4
        // gives 49, the plot's top.
        const float x = float(kPlotLeft + 100 * k), y = float(kPlotBottom - 60 * k);
        // Input marks along the bottom, output marks up the left, both inside the well.
        const Rect across = k == 0 ? Rect(x + 2, kPlotBottom - 10, 24, 9) : k == 4 ? Rect(x - 26, kPlotBottom - 10, 24, 9) : Rect(x - 12, kPlotBottom - 10, 24, 9);
        const auto alignAcross = k == 0 ? juce::Justification::centredLeft : k == 4 ? juce::Justification::centredRight : juce::Justification::centred;
        // Both axes start at -1 in the lower left corner, so that mark is printed once, by the
        // output side.
        if (k > 0)
            drawText(g, marks[k], across, Fonts::condensed(7.5f), ink, alignAcross);
        // Middle marks sit just above their grid line. The top one hangs below its line to stay
        // inside the well, and the bottom one is raised clear of the row of input marks.
        const Rect up = k == 0 ? Rect(kPlotLeft + 2, y - 21, 24, 9) : k == 4 ? Rect(kPlotLeft + 2, y + 2, 24, 9) : Rect(kPlotLeft + 2, y - 10, 24, 9);
        drawText(g, marks[k], up, Fonts::condensed(7.5f), ink, juce::Justification::centredLeft);
    }
    drawText(g, "input", Rect(kPlotRight - 60, kPlotBottom - 20, 58, 9), Fonts::condensed(7.5f), ink, juce::Justification::centredRight);
    // Starts 28 pixels in, past the 24 pixel column of output marks.
    drawText(g, "output", Rect(kPlotLeft + 28, kPlotTop + 2, 60, 9), Fonts::condensed(7.5f), ink, juce::Justification::centredLeft);
    // Spots behind the buttons.
    auto spot = [&](float x, float y) {
        // x and y are the button's corner. The spot is 22 pixels square, one pixel of border
        // around a 20 pixel button, and the spacing of 25 leaves 3 pixels between neighbours.
        g.setColour(Colour(0xFF0A0A0B));
        g.fillRoundedRectangle(x - 1, y - 1, 22, 22, 3);
    };
    spot(40, 20);
    spot(65, 20);
    for (int i = 0; i < 4; ++i)
        spot(10, 50.0f + 25.0f * i);
    for (int i = 0; i < 7; ++i)
        spot(100.0f + 25.0f * i, 20);
    g.setColour(Colour(0xFF55585E));
    g.drawRect(0, 0, 450, 299, 1);
    return opaque(image, Colour(0xFF26282C));
}

// ---------------------------------------------------------------------------------------------
// Keyboard strips.

namespace {

// 29 white keys share 690 pixels, about 23.8 each. Counted from note 36 they run up to note 84.
constexpr float kWhiteKey = 690.0f / 29.0f;
constexpr float kNearLeft = 5.5f;
constexpr int kBlackRows = 74;

bool isBlack(int note)
{
    // Expects a note of 0 or more. Note 36 gives 0, a white key; 37 gives 1, a black one.
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

// The keyboard position of screen x on row y: the far edge is 42 pixels narrower.
float unproject(float x, float y)
{
    // The row is 651 pixels wide at y = 0 and 693 at y = 126. Stretching x about the centre 346.5
    // undoes this: x = 21 on the far edge maps to -0.5, the same place as x = 0 on the near edge.
    const float rowWidth = 693.0f - 42.0f * (126.0f - y) / 126.0f;
    return (x - 346.5f) * 693.0f / rowWidth + 346.0f;
}

constexpr std::array<int, 7> kWhiteOffsets{0, 2, 4, 5, 7, 9, 11};

// The note at a point of the keyboard, with what part of the key it is (for shading).
struct Hit {
    int note;
    float along;  // 0 at the key's left edge, 1 at its right
};

Hit noteAt(float x, float y)
{
    const float f = unproject(x, y);
    // Position counted in white keys: 0 is the left edge of note 36, 1 the boundary to the next
    // white key.
    const float p = (f - kNearLeft) / kWhiteKey;
    if (y < kBlackRows) {
        // Black keys straddle the boundaries of the white keys, 0.58 of a white key wide.
        const float boundary = std::round(p);
        // Boundary b separates white keys b - 1 and b. The test for 0 or more below rules out a
        // black key left of the first white one.
        const int whiteLeft = int(boundary) - 1;
        if (std::abs(p - boundary) < 0.29f && whiteLeft >= 0) {
            const int octave = whiteLeft / 7;
            const int below = 36 + 12 * octave + kWhiteOffsets[size_t(whiteLeft % 7)];
            // Between E and F and between B and C the next semitone is white, so those points fall
            // through to the white key. p = 1.1 lies near boundary 1, finds note 36 below and
            // returns 37 with along = 0.39 / 0.58 = 0.67. p = 3.1 finds 40 below, and 41 is white.
            if (isBlack(below + 1))
                return {below + 1, (p - boundary + 0.29f) / 0.58f};
        }
    }
    // Points left of the first key count as note 36. Otherwise p = 8.5 gives k = 8, octave 1,
    // offset 2, so note 36 + 12 + 2 = 50.
    const int k = int(std::floor(p));
    const int octave = k < 0 ? 0 : k / 7;
    const int note = k < 0 ? 36 : 36 + 12 * octave + kWhiteOffsets[size_t(k % 7)];
    return {note, p - std::floor(p)};
}

Colour keyColour(const Hit& hit, float y, bool pressed)
{
    const bool black = isBlack(hit.note);
    const Colour lit(0xFFFF9A2E);
    if (black) {
        // Top face with a sheen, then the front face in the last rows.
        Colour c = Colour(0xFF141416).interpolatedWith(Colour(0xFF3A3B40), 0.5f + 0.5f * std::sin(hit.along * kPi));
        // Replaces the sheen from row 65 on with one flat tone, so the key's end reads as a
        // separate face.
        if (y > kBlackRows - 9)
            c = Colour(0xFF2C2D31);
        // Mixing towards the lit colour instead of replacing the tone keeps the sheen and the
        // front face visible on a pressed key.
        if (pressed)
            c = c.interpolatedWith(lit, 0.55f).darker(0.2f);
        // Comes after the pressed tint so that the outline stays dark and lit neighbours remain
        // apart.
        if (hit.along < 0.07f || hit.along > 0.93f)
            c = Colour(0xFF050505);
        return c;
    }
    Colour c = Colour(0xFFF3EEE2).interpolatedWith(Colour(0xFFD8D2C4), y / 126.0f);
    // The front edge darkens by 0.03 per row, reaching 0.3 at row 126.
    if (y > 116)
        c = Colour(0xFFC9C2B2).darker((y - 116) * 0.03f);
    if (pressed)
        c = c.interpolatedWith(lit, 0.45f).darker(0.08f);
    if (hit.along < 0.04f || hit.along > 0.96f)
        c = Colour(0xFF6E6A62);
    return c;
}

} // namespace

juce::Image paintKeyStrip(BitmapId id)
{
    const int index = placeIn(BitmapId::KeyStrip, id);
    // An id that is not a key strip, or lies past the table, yields a null image that the caller
    // has to test for.
    if (index < 0 || index >= int(layout::kKeyStrips.size()))
        return {};
    const layout::KeyStrip* strip = &layout::kKeyStrips[size_t(index)];
    const int w = strip->width;
    const int h = layout::kKeyboardHeight;
    // The image is not cleared because the loops below write every pixel of it. The frames lie one
    // under another, each h rows high.
    juce::Image image(juce::Image::ARGB, w, h * layout::kStripFrames, false, juce::SoftwareImageType());
    constexpr int kSub = 4;
    for (int frame = 0; frame < layout::kStripFrames; ++frame) {
        // The frame number is a bit mask of the strip's three notes, with the first note in the
        // highest bit. Frame 5 = 4 + 1 shows the first and third keys down.
        bool pressed[3] = {(frame & 4) != 0, (frame & 2) != 0, (frame & 1) != 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float r = 0, gr = 0, b = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        // Each pixel is sampled at 16 points, at 0.125, 0.375, 0.625 and 0.875 in
                        // both directions. Adding strip->x puts them in keyboard coordinates, so
                        // the perspective carries on from one strip to the next.
                        const float px = float(strip->x + x) + (sx + 0.5f) / kSub;
                        const float py = float(y) + (sy + 0.5f) / kSub;
                        Hit hit = noteAt(px, py);
                        // A strip shows only its own notes: a neighbour's sliver becomes the nearest own key.
                        int best = 0;
                        for (int k = 1; k < 3; ++k)
                            if (std::abs(strip->notes[size_t(k)] - hit.note) < std::abs(strip->notes[size_t(best)] - hit.note))
                                best = k;
                        // With own notes 36, 37 and 38 a hit on 39 becomes 38. Setting along to
                        // 0.5 takes the tone from the key's middle, so no edge line is drawn at
                        // the strip's border.
                        if (strip->notes[size_t(best)] != hit.note)
                            hit = {strip->notes[size_t(best)], 0.5f};
                        bool down = false;
                        for (int k = 0; k < 3; ++k)
                            if (strip->notes[size_t(k)] == hit.note && pressed[k])
                                down = true;
                        const Colour c = keyColour(hit, py, down);
                        r += c.getFloatRed();
                        gr += c.getFloatGreen();
                        b += c.getFloatBlue();
                    }
                const float n = kSub * kSub;
                // The average of the 16 samples smooths the slanted key edges. Alpha is fixed at
                // 1, so the strip needs no pass through keyed or opaque to become solid.
                image.setPixelAt(x, frame * h + y, Colour::fromFloatRGBA(r / n, gr / n, b / n, 1.0f));
            }
    }
    return image;
}

} // namespace morvox::artwork
