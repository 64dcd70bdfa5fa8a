/*
 * Gives the painters their typefaces, colours and blank canvases, and the last pass that fixes the
 * alpha of a finished picture. Fonts::load fills one shared set of faces that the three font
 * getters read later, so it has to succeed before text is drawn with them. A picture is painted
 * with partial alpha and then goes through keyed, which turns thinly covered pixels into the key
 * colour, or through opaque, which blends the whole picture over a backdrop. Both leave full alpha
 * everywhere and keep painted pixels off the key colour.
 */
#include "Paint.h"

#include <array>
#include <cmath>

namespace morvox::artwork {
namespace {

struct Faces {
    juce::Typeface::Ptr sans;
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr condensed;
};

Faces& faces()
{
    static Faces f;
    return f;
}

juce::Typeface::Ptr loadFace(const std::string& path, std::string& error)
{
    juce::MemoryBlock data;
    // An empty file reads without an error, so the size test reports it as unreadable too.
    if (!juce::File(path).loadFileAsData(data) || data.getSize() == 0) {
        error = "cannot read font " + path;
        return nullptr;
    }
    auto face = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (face == nullptr)
        error = "not a font: " + path;
    return face;
}

juce::Font fontOf(const juce::Typeface::Ptr& face, float height)
{
    juce::Font font(face);
    font.setHeight(height);
    return font;
}

} // namespace

bool Fonts::load(const std::string& folder, std::string& error)
{
    auto& f = faces();
    // All three loads run even after a failure, so error ends up naming the last face that failed.
    f.sans = loadFace(folder + "/DejaVuSans.ttf", error);
    f.bold = loadFace(folder + "/DejaVuSans-Bold.ttf", error);
    f.condensed = loadFace(folder + "/DejaVuSansCondensed-Bold.ttf", error);
    return f.sans != nullptr && f.bold != nullptr && f.condensed != nullptr;
}

juce::Font Fonts::sans(float height) { return fontOf(faces().sans, height); }
juce::Font Fonts::bold(float height) { return fontOf(faces().bold, height); }
juce::Font Fonts::condensed(float height) { return fontOf(faces().condensed, height); }

const Palette& palette(int skin)
{
    // Graphite with cream print, ivory with black print, deep blue with silver print.
    static const std::array<Palette, 3> palettes{{
        {juce::Colour(0xFF1E1F22), juce::Colour(0xFF2E3034), juce::Colour(0xFF55585E), juce::Colour(0xFFE8E0CC),
         juce::Colour(0xFFF4EEDD), juce::Colour(0xFFE0812A), juce::Colour(0xFF0B0B0D), juce::Colour(0xFF5A3A22),
         juce::Colour(0xFF3A3C41)},
        {juce::Colour(0xFFB9B09C), juce::Colour(0xFFDCD4C2), juce::Colour(0xFF8E8572), juce::Colour(0xFF24211D),
         juce::Colour(0xFF1A1815), juce::Colour(0xFFB23A26), juce::Colour(0xFF1C1A18), juce::Colour(0xFF6E4A2C),
         juce::Colour(0xFFC9C0AC)},
        {juce::Colour(0xFF0F1E33), juce::Colour(0xFF1A3252), juce::Colour(0xFF4A6A90), juce::Colour(0xFFCFDCEB),
         juce::Colour(0xFFE6EEF7), juce::Colour(0xFF4FC3E0), juce::Colour(0xFF060B12), juce::Colour(0xFF3B2A20),
         juce::Colour(0xFF25426A)},
    }};
    // A skin outside 0..2 falls back to graphite, so -1 and 3 both give entry 0 and the index
    // stays inside the array.
    return palettes[static_cast<size_t>(skin < 0 || skin > 2 ? 0 : skin)];
}

juce::Image canvas(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    return image;
}

namespace {

juce::Colour offKey(juce::Colour c)
{
    // One step less green is too small to see, but it no longer equals the key.
    return c.getARGB() == kKey.getARGB() ? juce::Colour(0xFF00FE00) : c;
}

} // namespace

juce::Image keyed(const juce::Image& picture, juce::Colour backdrop)
{
    juce::Image out(juce::Image::ARGB, picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x) {
            const auto c = picture.getPixelAt(x, y);
            // A keyed bitmap has no partial coverage, so the cut is hard: alpha 127 becomes key,
            // 128 becomes a solid blend.
            if (c.getAlpha() < 128)
                out.setPixelAt(x, y, kKey);
            else
                out.setPixelAt(x, y, offKey(backdrop.overlaidWith(c).withAlpha(uint8_t(255))));
        }
    return out;
}

juce::Image opaque(const juce::Image& picture, juce::Colour backdrop)
{
    juce::Image out(juce::Image::ARGB, picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            out.setPixelAt(x, y, offKey(backdrop.overlaidWith(picture.getPixelAt(x, y)).withAlpha(uint8_t(255))));
    return out;
}

juce::Image stack(const std::vector<juce::Image>& frames)
{
    // Needs at least one frame. The first one sets the cell size, and frame i starts at row h * i.
    const int w = frames.front().getWidth();
    const int h = frames.front().getHeight();
    juce::Image out(juce::Image::ARGB, w, h * int(frames.size()), true, juce::SoftwareImageType());
    juce::Graphics g(out);
    for (size_t i = 0; i < frames.size(); ++i)
        g.drawImageAt(frames[i], 0, h * int(i));
    return out;
}

void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
              juce::Colour colour, juce::Justification justification)
{
    // Shrinks in half-unit steps and stops at height 6 even if the text is still too wide. The
    // font is a copy, so the caller's stays as it was.
    while (font.getStringWidthFloat(text) > area.getWidth() && font.getHeight() > 6.0f)
        font.setHeight(font.getHeight() - 0.5f);
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, area, justification, false);
}

juce::Point<float> knobDirection(float fraction)
{
    const float degrees = kScaleStart + kScaleSweep * fraction;
    const float a = degrees * juce::MathConstants<float>::pi / 180.0f;
    // Screen y grows downwards: fraction 0 is 30 degrees and gives (-0.5, 0.87), lower left; 0.5
    // gives (0, -1), straight up; 1 gives (0.5, 0.87), lower right.
    return {-std::sin(a), std::cos(a)};
}

} // namespace morvox::artwork
