// Knobs, slider handles, switches, lamps, jacks and the curve window's buttons.
#include "LookGeometry.h"
#include "Paint.h"
#include "Painters.h"

#include <cmath>
#include <vector>

namespace morvox::artwork {
namespace {

using juce::Colour;
using Rect = juce::Rectangle<float>;
// Draws knobs, wheels, levers, fader caps, lamps, push buttons, jacks and small icon buttons,
// mostly as strips with one frame per state or value. The paint functions match an id, either
// against the look tables, which also give the frame sizes, or directly, and return a null image
// when nothing matches. They call a helper for each frame, pass the frame through keyed and join
// several with stack. Helpers that paint a single frame return it unkeyed, so that step is left to
// their caller. drawSocket differs by drawing into the caller's Graphics.
constexpr float kPi = juce::MathConstants<float>::pi;

const Colour kPointer{0xFFF6F1E4};
const Colour kRed{0xFFE8412C};
const Colour kGreen{0xFF3BD16F};
const Colour kBlue{0xFF3E8BF0};
const Colour kWhite{0xFFF2F2F2};
const Colour kAmber{0xFFFFB02E};

// The gradient is tied to r's own top and bottom, so pass the rectangle that is about to be
// filled; with another one, only part of the colour range would show.
juce::ColourGradient vertical(Colour top, Colour bottom, Rect r)
{
    return juce::ColourGradient(top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false);
}

// A black knob with a knurled skirt, a satin cap and a cream pointer.
juce::Image knobFrame(int w, int h, float fraction, float diameter)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    const float r = diameter * 0.5f;
    const Rect body(cx - r, cy - r, diameter, diameter);
    // The radial gradient starts above and left of the middle, which sets the light at the upper
    // left. The knurls and the cap follow the same direction.
    g.setGradientFill(juce::ColourGradient(Colour(0xFF4A4C51), cx - r * 0.6f, cy - r * 0.8f, Colour(0xFF0E0E10),
                                           cx + r * 0.7f, cy + r, true));
    g.fillEllipse(body);
    // Knurls turn with the pointer.
    const int knurls = diameter > 26 ? 36 : 24;
    for (int k = 0; k < knurls; ++k) {
        // A fraction of 1 spans kScaleSweep degrees, so 360 / kScaleSweep is one full turn and the
        // knurls spread evenly: 36 of them stand 10 degrees apart, 24 stand 15 apart. The argument
        // goes past 1 here, so knobDirection must not clamp it.
        const auto d = knobDirection(fraction + float(k) / knurls * (360.0f / kScaleSweep));
        // Brightness comes from where the knurl stands, not from its index, so the light stays put
        // while the knob turns. For a unit direction, (-0.6, -0.8) gives 0.5 + 0.5 * 1 = 1 and the
        // opposite side gives 0.
        const float shade = 0.5f + 0.5f * (-d.x * 0.6f - d.y * 0.8f);
        g.setColour(Colour(0xFF000000).interpolatedWith(Colour(0xFF6A6C72), shade).withAlpha(0.9f));
        g.drawLine(cx + d.x * r * 0.84f, cy + d.y * r * 0.84f, cx + d.x * (r - 0.3f), cy + d.y * (r - 0.3f), 0.9f);
    }
    g.setColour(Colour(0xFF000000).withAlpha(0.8f));
    g.drawEllipse(body.reduced(0.4f), 0.8f);
    // The cap ends at 0.68 of the radius and the knurls begin at 0.84, which leaves a smooth ring
    // between them.
    const float capR = r * 0.68f;
    const Rect cap(cx - capR, cy - capR, capR * 2, capR * 2);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF5C5F66), cx - capR * 0.7f, cy - capR, Colour(0xFF1B1C1F),
                                           cx + capR * 0.5f, cy + capR, false));
    g.fillEllipse(cap);
    g.setColour(Colour(0x40FFFFFF));
    g.drawEllipse(cap.reduced(0.5f), 0.7f);
    const auto d = knobDirection(fraction);
    g.setColour(kPointer);
    // Drawn after the cap because the pointer starts on it and runs out over the knurled skirt,
    // stopping 1.2 pixels short of the edge.
    g.drawLine(cx + d.x * capR * 0.25f, cy + d.y * capR * 0.25f, cx + d.x * (r - 1.2f), cy + d.y * (r - 1.2f),
               diameter > 26 ? 2.4f : 1.7f);
    return image;
}

// The soft shadow under a knob: drawn below it and dimmed by the panel.
juce::Image knobShadow(int w, int h, float diameter)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    // The shadow is 1.5 pixels larger in radius than the knob and its centre lies to the lower
    // right, away from the light, so a rim of it shows past the knob. It fades to clear exactly at
    // its own edge.
    const float r = diameter * 0.5f + 1.5f;
    const float cx = w * 0.5f + 1.0f;
    const float cy = h * 0.5f + 1.5f;
    g.setGradientFill(juce::ColourGradient(Colour(0xF0000000), cx, cy, Colour(0x00000000), cx + r, cy, true));
    g.fillEllipse(cx - r, cy - r, r * 2, r * 2);
    return image;
}

// A ribbed wheel in a recess; the ribs roll with the frame.
juce::Image wheelFrame(int w, int h, float fraction, bool centreMark)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    // Frames wider than 30 pixels get a 9-pixel margin at each side, narrower ones only 2, so a
    // wide frame does not become an equally wide wheel.
    const Rect well = Rect(0, 0, float(w), float(h)).reduced(w > 30 ? 9.0f : 2.0f, 1.0f);
    g.setColour(Colour(0xFF08080A));
    g.fillRoundedRectangle(well, 3.0f);
    const Rect wheel = well.reduced(2.0f, 1.5f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF18191C), wheel.getX(), wheel.getY(), Colour(0xFF18191C),
                                           wheel.getX(), wheel.getBottom(), false));
    auto grad = juce::ColourGradient(Colour(0xFF101113), 0, wheel.getY(), Colour(0xFF101113), 0, wheel.getBottom(), false);
    // A light middle between two dark ends makes the flat rectangle read as a cylinder seen from
    // the side.
    grad.addColour(0.5, Colour(0xFF55585F));
    g.setGradientFill(grad);
    g.fillRoundedRectangle(wheel, 2.0f);
    const float radius = wheel.getHeight() * 0.5f;
    const float cy = wheel.getCentreY();
    // The wheel turns 0.8 radians either way from the middle: fraction 0.5 gives phase 0, and 0
    // and 1 give -0.8 and 0.8. With ribs about 0.35 radians apart, the full range moves them by
    // roughly four and a half ribs.
    const float phase = (fraction - 0.5f) * 1.6f;
    const int ribs = 18;
    for (int k = 0; k < ribs; ++k) {
        float a = phase + float(k) / ribs * 2.0f * kPi;
        // Wrapping to -pi..pi lets the next test tell front from back: an angle beyond a quarter
        // turn is on the far side of the wheel and is skipped.
        a = std::remainder(a, 2.0f * kPi);
        if (std::abs(a) > kPi * 0.5f)
            continue;
        // The sine projects the rib's angle onto the flat picture, so ribs crowd together towards
        // the top and bottom. The cosine makes them darkest and thickest in the middle and thin at
        // the edges.
        const float y = cy + std::sin(a) * radius * 0.96f;
        const float light = std::cos(a);
        g.setColour(Colour(0xFF000000).withAlpha(0.55f + 0.4f * light));
        g.drawLine(wheel.getX() + 1, y, wheel.getRight() - 1, y, 0.6f + light);
    }
    if (centreMark) {
        // Uses the same projection as the ribs, so the mark rolls with them. For fractions from 0
        // to 1 the phase stays within 0.8 and the mark is visible; the test matters only beyond
        // that range.
        float a = std::remainder(phase, 2.0f * kPi);
        if (std::abs(a) < kPi * 0.5f) {
            const float y = cy + std::sin(a) * radius * 0.96f;
            g.setColour(kPointer.withAlpha(0.4f + 0.6f * std::cos(a)));
            g.drawLine(wheel.getX() + 1, y, wheel.getRight() - 1, y, 2.0f);
        }
    }
    g.setColour(Colour(0x50FFFFFF));
    g.drawRoundedRectangle(well.reduced(0.5f), 3.0f, 0.8f);
    return image;
}

// A small toggle lever, up (on) or down.
juce::Image leverFrame(int w, int h, bool up, Colour plate, bool withPlate)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect all(0, 0, float(w), float(h));
    // Without a plate the background stays as canvas made it and the plate colour is not used,
    // which is why the toggle lever can pass a default Colour.
    if (withPlate) {
        g.setColour(plate.darker(0.3f));
        g.fillRoundedRectangle(all.reduced(0.5f), 2.5f);
        g.setColour(plate.brighter(0.3f));
        g.drawRoundedRectangle(all.reduced(1.0f), 2.5f, 0.8f);
    }
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    const float nut = std::min(w, h) * 0.34f;
    g.setGradientFill(juce::ColourGradient(Colour(0xFFD8DADF), cx - nut, cy - nut, Colour(0xFF5B5E64), cx + nut, cy + nut, false));
    g.fillEllipse(cx - nut, cy - nut, nut * 2, nut * 2);
    // The tip's centre sits 14 percent in from the top or bottom. In a 24-high frame that is 3.36,
    // and with the 16-wide frame's tip radius of 2.72 the ball stays inside the picture.
    const float tipY = up ? h * 0.14f : h * 0.86f;
    const float tipR = std::max(2.0f, w * 0.17f);
    g.setColour(Colour(0xFF2A2B2F));
    g.drawLine(cx, cy, cx, tipY, std::max(2.0f, w * 0.16f));
    g.setGradientFill(juce::ColourGradient(kWhite, cx - tipR, tipY - tipR, Colour(0xFF8B8E95), cx + tipR, tipY + tipR, false));
    g.fillEllipse(cx - tipR, tipY - tipR, tipR * 2, tipR * 2);
    return image;
}

// A fader cap: dark body, bright grip line across the travel direction.
juce::Image faderCap(int w, int h, bool horizontal, Colour line)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect body = Rect(0, 0, float(w), float(h)).reduced(1.0f);
    g.setGradientFill(vertical(Colour(0xFF6A6D74), Colour(0xFF141518), body));
    g.fillRoundedRectangle(body, 2.0f);
    g.setColour(Colour(0xFF000000));
    g.drawRoundedRectangle(body, 2.0f, 0.8f);
    g.setColour(Colour(0x30FFFFFF));
    g.drawLine(body.getX() + 2, body.getY() + 1.2f, body.getRight() - 2, body.getY() + 1.2f, 0.8f);
    g.setColour(line);
    // horizontal refers to the travel, so the grip line stands upright for a horizontal fader and
    // lies flat for a vertical one.
    if (horizontal) {
        g.fillRect(Rect(w * 0.5f - 1.0f, body.getY() + 2, 2.0f, body.getHeight() - 4));
        for (float dx : {-4.0f, 4.0f})
            g.setColour(Colour(0x60000000)), g.fillRect(Rect(w * 0.5f + dx - 0.5f, body.getY() + 4, 1.0f, body.getHeight() - 8));
    } else {
        g.fillRect(Rect(body.getX() + 1.5f, h * 0.5f - 1.0f, body.getWidth() - 3, 2.0f));
        // The two side grooves are left out on caps of 12 pixels or less. At 12 they would fall on
        // rows 2 and 9, almost on the edges of a body that spans 1 to 11.
        for (float dy : {-3.5f, 3.5f})
            if (h > 12)
                g.setColour(Colour(0x60000000)), g.fillRect(Rect(body.getX() + 3, h * 0.5f + dy - 0.5f, body.getWidth() - 6, 1.0f));
    }
    return image;
}

// The halo under a handle.
juce::Image capGlow(int w, int h, Colour colour)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect r(0, 0, float(w), float(h));
    // The gradient's radius reaches from the centre to a corner, so the colour is still at 0.55
    // alpha there. The halo ends at the rounded rectangle instead of fading out.
    g.setGradientFill(juce::ColourGradient(colour, w * 0.5f, h * 0.5f, colour.withAlpha(0.55f), 0, 0, true));
    g.fillRoundedRectangle(r, 3.0f);
    return image;
}

// A small chrome lever tip for the stepped switches.
juce::Image leverTip(int w, int h)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect r = Rect(0, 0, float(w), float(h)).reduced(0.5f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFFF2F3F5), r.getX(), r.getY(), Colour(0xFF6C7077), r.getRight(), r.getBottom(), false));
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(Colour(0xFF1A1B1E));
    g.drawRoundedRectangle(r, 2.0f, 0.9f);
    g.setColour(Colour(0x80000000));
    // The groove crosses the middle along the shorter side. A square tip counts as wide and gets
    // an upright groove.
    if (w >= h)
        g.drawLine(w * 0.5f, 2.0f, w * 0.5f, h - 2.0f, 1.0f);
    else
        g.drawLine(2.0f, h * 0.5f, w - 2.0f, h * 0.5f, 1.0f);
    return image;
}

// The dark disc shows as a 1.5-pixel rim, since the lens is painted over it: at size 11 the lens
// is 8 pixels wide. The small white reflection is the same lit or unlit, as it stands for outside
// light.
juce::Image led(int size, Colour colour, bool lit)
{
    auto image = canvas(size, size);
    juce::Graphics g(image);
    const Rect r(0, 0, float(size), float(size));
    g.setColour(Colour(0xFF101010));
    g.fillEllipse(r);
    const Rect lens = r.reduced(1.5f);
    // An unlit lens keeps a dulled version of its own colour, so a red lamp and an amber one can
    // be told apart when off.
    const Colour body = lit ? colour : colour.darker(2.2f).withMultipliedSaturation(0.6f);
    g.setGradientFill(juce::ColourGradient(lit ? body.brighter(0.8f) : body.brighter(0.3f), lens.getX() + lens.getWidth() * 0.35f,
                                           lens.getY() + lens.getHeight() * 0.3f, body.darker(lit ? 0.2f : 0.6f),
                                           lens.getRight(), lens.getBottom(), true));
    g.fillEllipse(lens);
    g.setColour(Colour(0x90FFFFFF));
    g.fillEllipse(lens.getX() + 1.2f, lens.getY() + 1.0f, lens.getWidth() * 0.35f, lens.getHeight() * 0.3f);
    return image;
}

// A square push button with a coloured window, dim when off.
juce::Image pushSquare(int w, int h, Colour colour, bool on)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect r = Rect(0, 0, float(w), float(h)).reduced(0.5f);
    g.setColour(Colour(0xFF0C0C0E));
    g.fillRoundedRectangle(r, 2.0f);
    // The cap drops half a pixel when on. In a 12 by 13 frame it then ends at 11.5, still within
    // the housing's edge at 12.5.
    const Rect cap = r.reduced(1.5f).translated(0, on ? 0.5f : 0.0f);
    const Colour c = on ? colour : colour.darker(1.8f).withMultipliedSaturation(0.5f);
    g.setGradientFill(vertical(c.brighter(on ? 0.5f : 0.2f), c.darker(0.4f), cap));
    g.fillRoundedRectangle(cap, 1.5f);
    g.setColour(Colour(0x50FFFFFF));
    g.drawLine(cap.getX() + 1, cap.getY() + 0.8f, cap.getRight() - 1, cap.getY() + 0.8f, 0.8f);
    return image;
}

// A round push button seen from above; pressed sits lower and darker.
juce::Image pushRound(int w, int h, bool pressed, Colour colour)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    // The button is as wide as the shorter side allows and is centred in the rest: in a 24 by 33
    // frame it is 23 across and spans y = 5 to 28. RoundPushShadow's fixed numbers are matched to
    // this position.
    const float d = std::min(w, h) - 1.0f;
    const Rect bezel((w - d) * 0.5f, (h - d) * 0.5f, d, d);
    g.setGradientFill(juce::ColourGradient(Colour(0xFFBFC2C8), bezel.getX(), bezel.getY(), Colour(0xFF303237), bezel.getRight(), bezel.getBottom(), false));
    g.fillEllipse(bezel);
    // The bezel stays in place and only the cap moves down by 0.8, well within the ring of 0.16 *
    // d around it.
    const Rect cap = bezel.reduced(d * 0.16f).translated(0, pressed ? 0.8f : 0.0f);
    const Colour c = pressed ? colour.darker(0.5f) : colour;
    g.setGradientFill(juce::ColourGradient(c.brighter(0.6f), cap.getX(), cap.getY(), c.darker(0.7f), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse(cap);
    g.setColour(Colour(pressed ? 0x30FFFFFF : 0x70FFFFFF));
    g.drawEllipse(cap.reduced(0.6f), 0.8f);
    return image;
}

// Spreads the frames over 0 to 1 with both ends included: frame 0 gets 0 and frame 63 gets 1. No
// frame falls exactly on 0.5, as 31 / 63 is 0.492 and 32 / 63 is 0.508. A count of 1 paints
// fraction 0, which avoids dividing by zero.
std::vector<juce::Image> frames64(const std::function<juce::Image(float)>& paint, int count = 64)
{
    std::vector<juce::Image> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(keyed(paint(count > 1 ? float(i) / float(count - 1) : 0.0f)));
    return frames;
}

} // namespace

// Draws a hexagonal nut with a round hole, centred in area and sized by its shorter side. The
// plate colour matters only for outputs, where the collar has to contrast with it. No canvas is
// made here, so the caller owns the picture and its order of drawing.
void drawSocket(juce::Graphics& g, Rect area, bool output, Colour plate)
{
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const float r = std::min(area.getWidth(), area.getHeight()) * 0.5f;
    if (output) {
        // Outputs sit on a bright collar, so that sources stand out from destinations.
        g.setColour(plate.contrasting(0.55f).withAlpha(0.85f));
        g.fillEllipse(cx - r, cy - r, r * 2, r * 2);
    }
    // An output's nut is smaller so that the collar shows around it. The hole below depends on r
    // alone and is equal in both kinds.
    const float nut = r * (output ? 0.82f : 0.95f);
    juce::Path hex;
    for (int k = 0; k < 6; ++k) {
        // Corners start at 30 degrees and follow every 60, which puts one at the top and one at
        // the bottom and leaves the left and right sides upright.
        const float a = kPi / 6 + float(k) * kPi / 3;
        const juce::Point<float> p(cx + nut * std::cos(a), cy + nut * std::sin(a));
        k == 0 ? hex.startNewSubPath(p) : hex.lineTo(p);
    }
    hex.closeSubPath();
    g.setGradientFill(juce::ColourGradient(Colour(0xFFE4E6EA), cx - nut, cy - nut, Colour(0xFF50535A), cx + nut, cy + nut, false));
    g.fillPath(hex);
    g.setColour(Colour(0xFF202124));
    g.strokePath(hex, juce::PathStrokeType(0.7f));
    const float hole = r * 0.46f;
    // The gradient runs to a corner point, about 1.41 hole radii away, so the rim gets only some
    // 70 percent of the way to the lighter colour and the hole stays dark.
    g.setGradientFill(juce::ColourGradient(Colour(0xFF000000), cx, cy, Colour(0xFF2A2B2E), cx + hole, cy + hole, true));
    g.fillEllipse(cx - hole, cy - hole, hole * 2, hole * 2);
    g.setColour(Colour(0xFF8D9097));
    g.drawEllipse(cx - hole, cy - hole, hole * 2, hole * 2, 0.8f);
}

// Walks the table until a look names the id as its strip or as its second picture. The first match
// wins, so an id shared by several looks takes its size from the earliest of them.
juce::Image paintKnobStrip(BitmapId id)
{
    for (const auto& look : looks::kKnobLooks) {
        const int w = look.frameWidth;
        const int h = look.frameHeight;
        // The toggle lever has a fixed size and ignores the current look, so the first pass of the
        // loop already answers it. Frame 0 is down and frame 1 up.
        if (id == BitmapId::ToggleLever)
            return stack({keyed(leverFrame(16, 24, false, Colour(), false)), keyed(leverFrame(16, 24, true, Colour(), false))});
        // Leaves 4 pixels around the knob in frames of 40 or wider and 2 otherwise: a 40 by 40
        // frame gives a diameter of 32, a 30 by 30 one gives 26. That 26 is not above knobFrame's
        // limit, so it gets 24 knurls and the thin pointer.
        const float diameter = std::min(w, h) - (w >= 40 ? 8.0f : 4.0f);
        if (look.strip == id) {
            if (id == BitmapId::BendWheel)
                return stack(frames64([&](float f) { return wheelFrame(w, h, f, true); }));
            if (id == BitmapId::BendRangeWheel || id == BitmapId::GlideWheel)
                return stack(frames64([&](float f) { return wheelFrame(w, h, f, false); }));
            return stack(frames64([&](float f) { return knobFrame(w, h, f, diameter); }));
        }
        // The shadow does not turn, but it is repeated for each frame so that its strip is as long
        // as the knob's and one frame index fits both.
        if (look.second == id)
            return stack(frames64([&](float) { return knobShadow(w, h, diameter); }));
    }
    return {};
}

// A look supplies two pictures, the handle and the glow beneath it, both in the handle's size. A
// look with positions is a stepped switch and gets the chrome tip instead of a fader cap.
juce::Image paintSliderHandle(BitmapId id)
{
    for (const auto& look : looks::kSliderLooks) {
        const int w = look.handleWidth;
        const int h = look.handleHeight;
        const bool lever = look.positions > 0;
        if (look.handle == id) {
            if (lever)
                return keyed(leverTip(w, h));
            // The amber and blue step handles have their own line colours; all others take the
            // cream of the knob pointers.
            const Colour line = id == BitmapId::StepHandleAmberB || id == BitmapId::StepHandleAmberA ? kAmber : (id == BitmapId::StepHandleBlueB || id == BitmapId::StepHandleBlueA ? Colour(0xFF7FD7F5) : kPointer);
            return keyed(faderCap(w, h, look.horizontal, line));
        }
        if (look.glow == id)
            return keyed(capGlow(w, h, lever ? Colour(0xFF2A2B2F) : Colour(0xFFE0812A)));
    }
    return {};
}

juce::Image paintSwitchStrip(BitmapId id)
{
    // One invert lever per skin, on the skin's plate colour.
    if (const int skin = placeIn(BitmapId::InvertLever, id); skin >= 0 && skin < 3) {
        const Colour plate = palette(skin).plate;
        // Frame 0 is the lever up and frame 1 down, the reverse of the toggle lever's strip.
        return stack({keyed(leverFrame(17, 26, true, plate, true)), keyed(leverFrame(17, 26, false, plate, true))});
    }
    switch (id) {
    case BitmapId::RoundPush: return stack({keyed(pushRound(24, 33, false, Colour(0xFFD8D2C4))), keyed(pushRound(24, 33, true, Colour(0xFFD8D2C4)))});
    case BitmapId::RoundPushShadow: {
        auto shadow = canvas(24, 33);
        {
            juce::Graphics g(shadow);
            // The disc matches the 23-pixel bezel of pushRound but lies half a pixel further right
            // and one pixel lower, so a dark edge shows at the lower right.
            g.setGradientFill(juce::ColourGradient(Colour(0xF0000000), 13, 18, Colour(0x00000000), 25, 18, true));
            g.fillEllipse(1, 6, 23, 23);
        }
        // Both states share one shadow, because the bezel does not move when the button is
        // pressed.
        return stack({keyed(shadow), keyed(shadow)});
    }
    case BitmapId::RedLed: return stack({keyed(led(11, kRed, false)), keyed(led(11, kRed, true))});
    case BitmapId::AmberLed: return stack({keyed(led(11, kAmber, false)), keyed(led(11, kAmber, true))});
    case BitmapId::RedSquarePush: return stack({keyed(pushSquare(12, 13, kRed, false)), keyed(pushSquare(12, 13, kRed, true))});
    case BitmapId::GreenSquarePush: return stack({keyed(pushSquare(12, 13, kGreen, false)), keyed(pushSquare(12, 13, kGreen, true))});
    case BitmapId::BlueSquarePush: return stack({keyed(pushSquare(12, 13, kBlue, false)), keyed(pushSquare(12, 13, kBlue, true))});
    case BitmapId::WhiteSquarePush: return stack({keyed(pushSquare(12, 13, kWhite, false)), keyed(pushSquare(12, 13, kWhite, true))});
    case BitmapId::SlideSwitch: {
        std::vector<juce::Image> frames;
        for (int p = 0; p < 2; ++p) {
            auto image = canvas(21, 5);
            juce::Graphics g(image);
            g.setColour(Colour(0xFF0A0A0C));
            g.fillRoundedRectangle(0, 0, 21, 5, 2.0f);
            // The knob covers x = 1 to 10 in frame 0 and 11 to 20 in frame 1, which leaves 1 pixel
            // free at either end of the 21-pixel slot.
            const Rect knob(p == 0 ? 1.0f : 11.0f, 0.5f, 9.0f, 4.0f);
            g.setGradientFill(vertical(Colour(0xFFE9EAED), Colour(0xFF6A6D73), knob));
            g.fillRoundedRectangle(knob, 1.5f);
            frames.push_back(keyed(image));
        }
        return stack(frames);
    }
    case BitmapId::SmallRoundPush: return stack({keyed(pushRound(13, 13, false, kRed)), keyed(pushRound(13, 13, true, kRed))});
    default: return {};
    }
}

juce::Image paintJack(BitmapId id)
{
    if (id == BitmapId::BypassMarker) {
        auto image = canvas(19, 19);
        juce::Graphics g(image);
        g.setColour(Colour(0xFF0A0A0A));
        // The wide dark cross goes first and the narrower red one on top, leaving about 0.9 pixels
        // of dark edge along each arm so the marker shows on a light background.
        g.drawLine(4.5f, 4.5f, 14.5f, 14.5f, 4.0f);
        g.drawLine(14.5f, 4.5f, 4.5f, 14.5f, 4.0f);
        g.setColour(kRed);
        g.drawLine(5, 5, 14, 14, 2.2f);
        g.drawLine(14, 5, 5, 14, 2.2f);
        return keyed(image);
    }
    if (id == BitmapId::ModulationJack) {
        std::vector<juce::Image> frames;
        for (int i = 0; i < 64; ++i) {
            auto image = canvas(20, 20);
            juce::Graphics g(image);
            const Rect ring(0.5f, 0.5f, 19.0f, 19.0f);
            g.setColour(Colour(0xFF111113));
            g.fillEllipse(ring);
            juce::Path track;
            // addCentredArc measures clockwise from twelve o'clock, so adding pi makes kScaleStart
            // count from six o'clock. The sweep is the one the knobs use.
            const float start = kPi + kScaleStart * kPi / 180.0f;
            track.addCentredArc(10, 10, 8.2f, 8.2f, 0, start, start + kScaleSweep * kPi / 180.0f, true);
            g.setColour(Colour(0xFF3B3D42));
            g.strokePath(track, juce::PathStrokeType(2.2f));
            // Frame 0 shows the bare track. From there the arc grows by i / 63 of the sweep: frame
            // 32 covers about half and frame 63 all of it.
            if (i > 0) {
                juce::Path amount;
                amount.addCentredArc(10, 10, 8.2f, 8.2f, 0, start, start + kScaleSweep * kPi / 180.0f * float(i) / 63.0f, true);
                g.setColour(Colour(0xFFFF9A2E));
                g.strokePath(amount, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            // The socket's radius of 6.5 stays inside the arc, whose stroke covers radii 7.1 to
            // 9.3, so the amount is not hidden. As an input it does not use the plate colour.
            drawSocket(g, Rect(3.5f, 3.5f, 13.0f, 13.0f), false, Colour(0xFF2E3034));
            frames.push_back(keyed(image));
        }
        return stack(frames);
    }
    return {};
}

namespace {

// The tool number is the id's distance from ToolFree, so these cases must keep the order of the
// ids. Coordinates are fixed for a 20 by 20 button, and an unknown number draws nothing.
void toolIcon(juce::Graphics& g, int tool, Colour c)
{
    g.setColour(c);
    juce::Path p;
    const juce::PathStrokeType stroke(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    switch (tool) {
    case 0:  // free drawing
        p.startNewSubPath(4, 14);
        p.cubicTo(7, 3, 10, 17, 16, 5);
        g.strokePath(p, stroke);
        break;
    case 1:  // eraser
        p.addRoundedRectangle(4, 8, 12, 6, 1.5f);
        g.strokePath(p, juce::PathStrokeType(1.4f));
        g.fillRect(4.0f, 11.0f, 5.0f, 3.0f);
        break;
    case 2:  // line
        g.drawLine(4, 15, 16, 5, 1.6f);
        g.fillEllipse(2.5f, 13.5f, 3, 3);
        g.fillEllipse(14.5f, 3.5f, 3, 3);
        break;
    case 3:  // parable
        p.startNewSubPath(4, 5);
        // The control point lies at y = 25, outside the button, but the curve itself only reaches
        // halfway there: 0.5 * 5 + 0.5 * 25 = 15.
        p.quadraticTo(10, 25, 16, 5);
        g.strokePath(p, stroke);
        break;
    case 4:  // noise
        p.startNewSubPath(3, 10);
        // The remainder yields 0, 2, 4, 1, 3, 0, 2, which gives a jagged line that is the same at
        // each painting.
        for (int k = 0; k < 7; ++k)
            p.lineTo(4.5f + k * 2.0f, (k * 7 % 5) * 2.4f + 5.0f);
        g.strokePath(p, juce::PathStrokeType(1.2f));
        break;
    case 5:  // sine
        p.startNewSubPath(3, 10);
        // One full period from x = 3 to 17 in half-pixel steps. The sine is subtracted because y
        // grows downwards, so the wave rises first and peaks at y = 5 when k is 7.
        for (int k = 1; k <= 28; ++k)
            p.lineTo(3 + k * 0.5f, 10 - 5.0f * std::sin(float(k) / 28 * 2 * kPi));
        g.strokePath(p, stroke);
        break;
    case 6:  // square
        p.startNewSubPath(3, 14);
        p.lineTo(3, 6);
        p.lineTo(10, 6);
        p.lineTo(10, 14);
        p.lineTo(17, 14);
        p.lineTo(17, 6);
        g.strokePath(p, juce::PathStrokeType(1.4f));
        break;
    default: break;
    }
}

// Paints the button's body, then calls face with the colour its icon should have in this state.
// The callback may use that colour or ignore it, as the curve buttons do.
juce::Image squareButton(int w, int h, bool selected, const std::function<void(juce::Graphics&, Colour)>& face)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    const Rect r = Rect(0, 0, float(w), float(h)).reduced(0.5f);
    g.setGradientFill(vertical(selected ? Colour(0xFF5A3A1C) : Colour(0xFF4A4D54), selected ? Colour(0xFF2A1A0C) : Colour(0xFF1C1D21), r));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(selected ? Colour(0xFFE0812A) : Colour(0xFF0A0A0B));
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    face(g, selected ? Colour(0xFFFFFFFF) : Colour(0xFFD0D2D6));
    return image;
}

// Undo and redo mirror each other about x = 10: the arc's angle changes sign and the head sits at
// 4.5 or 15.5. The selected look of squareButton serves as the pressed state.
juce::Image arrowButton(bool redo, bool pressed, bool disabled)
{
    return squareButton(20, 20, pressed, [&](juce::Graphics& g, Colour c) {
        juce::Path p;
        p.addCentredArc(10, 11, 5, 5, 0, redo ? -kPi * 0.9f : kPi * 0.9f, 0.0f, true);
        // Being disabled changes only the icon's colour, not the body. The head is filled later
        // with this same colour.
        g.setColour(disabled ? Colour(0xFF6A6C70) : c);
        g.strokePath(p, juce::PathStrokeType(1.7f));
        juce::Path head;
        const float x = redo ? 15.5f : 4.5f;
        head.addTriangle(x - 3, 8, x + 3, 8, x, 12);
        g.fillPath(head.createPathWithRoundedCorners(0.5f));
    });
}

} // namespace

juce::Image paintButton(BitmapId id)
{
    if (id == BitmapId::CurveButton) {
        std::vector<juce::Image> frames;
        for (int s = 0; s < 2; ++s) {
            auto image = canvas(12, 20);
            juce::Graphics g(image);
            const Rect r = Rect(0, 0, 12, 20).reduced(0.5f);
            g.setGradientFill(vertical(s ? Colour(0xFFE0812A) : Colour(0xFF5A5D64), s ? Colour(0xFF7A3E10) : Colour(0xFF202125), r));
            g.fillRoundedRectangle(r, 2.5f);
            g.setColour(Colour(0xFF050505));
            g.drawRoundedRectangle(r, 2.5f, 0.9f);
            juce::Path wave;
            wave.startNewSubPath(2.5f, 13);
            wave.quadraticTo(6, 1, 9.5f, 8);
            g.setColour(s ? kWhite : Colour(0xFFCFD1D5));
            g.strokePath(wave, juce::PathStrokeType(1.3f));
            frames.push_back(keyed(image));
        }
        return stack(frames);
    }
    // The range test keeps generator within 0 to 3, the bounds of the colour table. It relies on
    // the four ids following one another.
    if (id >= BitmapId::CurveSelect && id < nthOf(BitmapId::CurveSelect, 4)) {
        static const Colour colours[] = {kRed, kGreen, kBlue, kWhite};
        const int generator = placeIn(BitmapId::CurveSelect, id);
        const Colour c = colours[generator];
        std::vector<juce::Image> frames;
        for (int s = 0; s < 2; ++s)
            frames.push_back(keyed(squareButton(20, 20, s == 1, [&](juce::Graphics& g, Colour) {
                // Shows the generator counted from 1 in its own colour, brighter when selected and
                // darker otherwise.
                drawText(g, juce::String(generator + 1), Rect(0, 0, 20, 20), Fonts::bold(13), s ? c.brighter(0.3f) : c.darker(0.3f));
            })));
        return stack(frames);
    }
    // Covers the ids from ToolFree to ToolSquare, both included, so any id placed between them
    // would be painted as a tool.
    if (id >= BitmapId::ToolFree && id <= BitmapId::ToolSquare) {
        std::vector<juce::Image> frames;
        for (int s = 0; s < 2; ++s)
            frames.push_back(keyed(squareButton(20, 20, s == 1, [&](juce::Graphics& g, Colour c) { toolIcon(g, placeIn(BitmapId::ToolFree, id), c); })));
        return stack(frames);
    }
    if (id == BitmapId::Undo || id == BitmapId::Redo)
        return stack({keyed(arrowButton(id == BitmapId::Redo, false, false)), keyed(arrowButton(id == BitmapId::Redo, true, false))});
    // The disabled pictures are single frames with ids of their own, unlike the two-frame strips
    // for undo and redo above.
    if (id == BitmapId::UndoDisabled || id == BitmapId::RedoDisabled)
        return keyed(arrowButton(id == BitmapId::RedoDisabled, false, true));
    return {};
}

} // namespace morvox::artwork
