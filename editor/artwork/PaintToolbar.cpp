// The toolbar's buttons and fields and the MIDI-learn window's parts. The toolbar lies on the
// top rows of skin 1000, so its faces share the skin's dark brushed-metal strip.
#include "Paint.h"
#include "Painters.h"

#include <cmath>
#include <functional>

namespace morvox::artwork {
namespace {

using juce::Colour;
using Rect = juce::Rectangle<float>;

// Draws the controls of the toolbar and the MIDI-learn window as images, chosen by BitmapId.
// paintToolbar and paintLearn each run one switch and return the finished picture, or a null image
// for an id they do not handle. Buttons mostly go through face, which paints the body and then
// lets a content callback add a caption or an arrow. Two-state controls are stacked into one strip
// with the false state first, while some buttons have a separate id for their pressed picture.
// Nothing is stored between calls.
const Colour kBar{0xFF232428};
const Colour kFace{0xFF3C3E44};
const Colour kFaceDark{0xFF1A1B1E};
const Colour kInk{0xFFE8E3D6};
// Shared by the outline of lit faces and by the learn window's handle line, tick and title line,
// so a change here recolours both groups.
const Colour kLit{0xFFFF9A2E};

// One image of a toolbar control: a raised face (or pressed, lit) with painted content.
juce::Image face(int w, int h, bool pressed, bool lit, const std::function<void(juce::Graphics&, Rect, Colour)>& content)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    g.fillAll(kBar);
    // Half a pixel in on each side lets the 1-pixel outline cover whole pixels: a 31-wide face
    // gets a rectangle from 0.5 to 30.5, and the stroke fills 0 to 31.
    const Rect r = Rect(0, 0, float(w), float(h)).reduced(0.5f);
    // Lit wins over pressed in both colours. A raised face runs from light to dark and a pressed
    // one from dark to slightly lighter, and that reversal makes it look pushed in.
    const Colour top = lit ? Colour(0xFF6A4218) : (pressed ? kFaceDark : Colour(0xFF55585F));
    const Colour bottom = lit ? Colour(0xFF3A220A) : (pressed ? Colour(0xFF2A2B2F) : kFaceDark);
    g.setGradientFill(juce::ColourGradient(top, 0, r.getY(), bottom, 0, r.getBottom(), false));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(lit ? kLit : Colour(0xFF08080A));
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    // The light upper edge belongs to the raised, unlit face alone. It starts 3 pixels in, past
    // the rounded corner.
    if (!pressed && !lit) {
        g.setColour(Colour(0x40FFFFFF));
        g.drawLine(r.getX() + 3, r.getY() + 1.2f, r.getRight() - 3, r.getY() + 1.2f, 0.8f);
    }
    // Content is drawn last, over the body. Its rectangle is already moved down when pressed, so a
    // callback must draw relative to it for its picture to move with the button.
    content(g, r.translated(0, pressed ? 0.5f : 0.0f), lit ? Colour(0xFFFFE2B8) : kInk);
    return opaque(image, kBar);
}

// Capturing by reference works because face calls the content before it returns. The caption loses
// 1.5 pixels on each side of the face's rectangle, so a 31-wide button leaves 27 pixels for text.
juce::Image label(int w, int h, bool pressed, bool lit, const juce::String& text)
{
    return face(w, h, pressed, lit, [&](juce::Graphics& g, Rect r, Colour c) { drawText(g, text, r.reduced(1.5f, 0), Fonts::condensed(10.5f), c); });
}

// The flag means pressed, lit or frozen depending on the caller. Frame 0 is the false state, and
// code that picks a frame relies on that order.
juce::Image twoImages(const std::function<juce::Image(bool)>& image)
{
    return stack({image(false), image(true)});
}

// The half-width s follows the shorter side of r: a 9 by 16 rectangle gives s = 2.52, so a
// triangle about 5 wide and 3.3 high. As y grows downwards, the down arrow has its base above the
// centre and its tip below.
void arrow(juce::Graphics& g, Rect r, Colour c, bool down)
{
    juce::Path p;
    const float cx = r.getCentreX();
    const float cy = r.getCentreY();
    const float s = std::min(r.getWidth(), r.getHeight()) * 0.28f;
    if (down)
        p.addTriangle(cx - s, cy - s * 0.6f, cx + s, cy - s * 0.6f, cx, cy + s * 0.7f);
    else
        p.addTriangle(cx - s, cy + s * 0.6f, cx + s, cy + s * 0.6f, cx, cy - s * 0.7f);
    g.setColour(c);
    g.fillPath(p);
}

// The corners outside the rounded box keep the bar colour, the same one that is handed to opaque.
// The learn window's list box uses this painter too.
juce::Image field(int w, int h)
{
    auto image = canvas(w, h);
    juce::Graphics g(image);
    g.fillAll(kBar);
    const Rect r = Rect(0, 0, float(w), float(h));
    g.setColour(Colour(0xFF050607));
    g.fillRoundedRectangle(r.reduced(0.5f), 2.0f);
    g.setColour(Colour(0xFF45484E));
    g.drawRoundedRectangle(r.reduced(0.5f), 2.0f, 1.0f);
    g.setColour(Colour(0x30000000));
    g.drawLine(2, 1.5f, w - 2.0f, 1.5f, 1.0f);
    return opaque(image, kBar);
}

} // namespace

// Two conventions meet here: an id painted through twoImages yields a strip holding both states,
// whereas Save As, Export and the menu arrows yield one frame and have a second id for the pressed
// state.
juce::Image paintToolbar(BitmapId id)
{
    switch (id) {
    case BitmapId::Save: return twoImages([](bool p) { return label(31, 21, p, false, "Save"); });
    case BitmapId::SaveAs: return label(31, 22, false, false, "Save As");
    case BitmapId::SaveAsPressed: return label(31, 22, true, false, "Save As");
    case BitmapId::BankMenuArrow: case BitmapId::SubBankMenuArrow: case BitmapId::PresetMenuArrow:
        return face(10, 17, false, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r, c, true); });
    case BitmapId::BankMenuArrowPressed: case BitmapId::SubBankMenuArrowPressed: case BitmapId::PresetMenuArrowPressed:
        return face(10, 17, true, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r, c, true); });
    case BitmapId::NameField: return field(87, 17);
    case BitmapId::Import: return twoImages([](bool p) { return label(28, 21, p, false, "Import"); });
    case BitmapId::Export: return label(28, 22, false, false, "Export");
    case BitmapId::ExportPressed: return label(28, 22, true, false, "Export");
    // The arrow's box is 7 high though the face's rectangle is only 6, which raises s from 1.68 to
    // 1.96. Keeping the centre preserves the pressed shift.
    case BitmapId::Next: return twoImages([](bool p) {
        return face(15, 7, p, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(10, 7), c, true); });
    });
    case BitmapId::Previous: return twoImages([](bool p) {
        return face(15, 9, p, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(10, 8), c, false); });
    });
    // A 7-pixel lens on a 9-pixel dark disc leaves a 1-pixel rim. The unlit lens stays dark red,
    // so the lamp can still be seen when off.
    case BitmapId::MidiLamp: return twoImages([](bool lit) {
        auto image = canvas(10, 10);
        juce::Graphics g(image);
        g.fillAll(kBar);
        g.setColour(Colour(0xFF050505));
        g.fillEllipse(0.5f, 0.5f, 9, 9);
        const Colour c = lit ? Colour(0xFFFF4A2E) : Colour(0xFF4A1A14);
        g.setGradientFill(juce::ColourGradient(c.brighter(lit ? 0.9f : 0.2f), 3.5f, 3, c.darker(0.3f), 9, 9, true));
        g.fillEllipse(1.5f, 1.5f, 7, 7);
        return opaque(image, kBar);
    });
    case BitmapId::Animation: return twoImages([](bool frozen) {
        // Lit means the ropes stand still.
        return face(24, 22, false, frozen, [frozen](juce::Graphics& g, Rect r, Colour c) {
            juce::Path rope;
            rope.startNewSubPath(r.getX() + 4, r.getY() + 6);
            // The control points lie 2 pixels below the face, yet the rope stays inside: its
            // lowest point is 0.25 * 6.5 + 0.75 * 23.5 = 19.25, above the bottom edge at 21.5.
            rope.cubicTo(r.getX() + 8, r.getBottom() + 2, r.getRight() - 8, r.getBottom() + 2, r.getRight() - 4, r.getY() + 6);
            // The frozen rope is faded so that the pause bars, drawn over it in the full colour,
            // stand out.
            g.setColour(frozen ? c.withAlpha(0.55f) : c);
            g.strokePath(rope, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.fillEllipse(r.getX() + 2.5f, r.getY() + 4.5f, 3.5f, 3.5f);
            g.fillEllipse(r.getRight() - 6, r.getY() + 4.5f, 3.5f, 3.5f);
            if (frozen) {
                g.setColour(c);
                g.fillRect(r.getCentreX() - 3.5f, r.getY() + 4, 2.5f, 8.0f);
                g.fillRect(r.getCentreX() + 1.0f, r.getY() + 4, 2.5f, 8.0f);
            }
        });
    });
    case BitmapId::PageTop: return twoImages([](bool lit) { return label(37, 22, false, lit, "Top"); });
    case BitmapId::PageBottom: return twoImages([](bool lit) { return label(37, 22, false, lit, "Bottom"); });
    case BitmapId::PageAll: return twoImages([](bool lit) { return label(37, 22, false, lit, "All"); });
    case BitmapId::Taller: return twoImages([](bool p) {
        return face(19, 11, p, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(12, 10), c, true); });
    });
    case BitmapId::Shorter: return twoImages([](bool p) {
        return face(19, 11, p, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(12, 10), c, false); });
    });
    case BitmapId::SoundMap: return twoImages([](bool lit) { return label(37, 22, false, lit, "MAP"); });
    default: return {};
    }
}

juce::Image paintLearn(BitmapId id)
{
    // Backs the range track and the window itself. Parts with a free outline, such as the handle
    // and the close button, go through keyed instead.
    const Colour window{0xFF202226};
    switch (id) {
    case BitmapId::LearnRangeHandle: {
        auto image = canvas(11, 7);
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(Colour(0xFFF0F0F0), 0, 0, Colour(0xFF8A8D93), 0, 7, false));
        g.fillRoundedRectangle(0.5f, 0.5f, 10, 6, 1.5f);
        g.setColour(kLit);
        // Row 3 is the middle of the 7 rows, so the bright line marks the handle's exact centre.
        g.fillRect(1.5f, 3.0f, 8.0f, 1.0f);
        return keyed(image);
    }
    case BitmapId::LearnRangeTrack: {
        auto image = canvas(22, 61);
        juce::Graphics g(image);
        g.fillAll(window);
        g.setColour(Colour(0xFF050505));
        g.fillRoundedRectangle(9.5f, 3, 3, 55, 1.5f);
        g.setColour(Colour(0xFF6A6D73));
        // Five pairs of ticks, 13 pixels apart, run from y = 4.5 to 56.5. Both columns end 4
        // pixels from the track's centre at x = 11. The comma keeps the two fills in one loop
        // body.
        for (int k = 0; k <= 4; ++k)
            g.fillRect(3.0f, 4.5f + k * 13.0f, 4.0f, 1.0f), g.fillRect(15.0f, 4.5f + k * 13.0f, 4.0f, 1.0f);
        return opaque(image, window);
    }
    case BitmapId::LearnButton:
        return stack({keyed(label(64, 20, false, false, "Clear")), keyed(label(64, 20, true, false, "Clear"))});
    case BitmapId::NrpnButton: {
        std::vector<juce::Image> frames;
        for (int on = 0; on < 2; ++on) {
            auto image = canvas(13, 13);
            juce::Graphics g(image);
            g.setColour(Colour(0xFF050505));
            g.fillRoundedRectangle(0.5f, 0.5f, 12, 12, 2);
            g.setColour(Colour(0xFF8A8D93));
            g.drawRoundedRectangle(1, 1, 11, 11, 2, 1);
            // Frame 0 is the empty box and frame 1 the ticked one.
            if (on) {
                juce::Path tick;
                tick.startNewSubPath(3, 6.5f);
                tick.lineTo(5.5f, 9.5f);
                tick.lineTo(10, 3.5f);
                g.setColour(kLit);
                g.strokePath(tick, juce::PathStrokeType(1.8f));
            }
            frames.push_back(keyed(image));
        }
        return stack(frames);
    }
    case BitmapId::LearnClose: {
        auto image = canvas(13, 13);
        juce::Graphics g(image);
        g.setColour(Colour(0xFF8A2A1C));
        g.fillEllipse(0.5f, 0.5f, 12, 12);
        g.setColour(kInk);
        g.drawLine(4, 4, 9, 9, 1.6f);
        g.drawLine(9, 4, 4, 9, 1.6f);
        return keyed(image);
    }
    case BitmapId::LearnWindow: {
        auto image = canvas(280, 114);
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(Colour(0xFF2C2E33), 0, 0, Colour(0xFF17181B), 0, 114, false));
        // Without an argument, fillAll uses the current fill, so the gradient has to be set first.
        g.fillAll();
        g.setColour(Colour(0xFF0E0F11));
        g.fillRect(0, 0, 280, 16);
        g.setColour(kLit);
        // The bright line takes row 15, the last row of the title bar, and must follow the bar's
        // fill to remain visible.
        g.fillRect(0.0f, 15.0f, 280.0f, 1.0f);
        g.setColour(Colour(0xFF101113));
        g.fillRoundedRectangle(4, 16, 272, 94, 3);
        g.setColour(Colour(0xFF45484E));
        g.drawRoundedRectangle(4.5f, 18.5f, 271, 91, 3, 1);
        g.setColour(Colour(0xFF5A5D63));
        // The border comes last because the title bar and its bright line run the full width and
        // would cover its sides.
        g.drawRect(0, 0, 280, 114, 1);
        return opaque(image, window);
    }
    case BitmapId::LearnList: return field(91, 21);
    case BitmapId::LearnMenuArrow: return face(12, 24, false, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(10, 12), c, true); });
    case BitmapId::LearnMenuArrowPressed: return face(12, 24, true, false, [](juce::Graphics& g, Rect r, Colour c) { arrow(g, r.withSizeKeepingCentre(10, 12), c, true); });
    case BitmapId::LearnSwitch: return twoImages([](bool lit) { return label(34, 24, false, lit, "LEARN"); });
    default: return {};
    }
}

} // namespace morvox::artwork
