#pragma once
// Drawing helpers of the artwork generator: fonts loaded from fixed files (so that every machine
// draws the same pixels), the three colourways, and the step that turns an anti-aliased picture
// with transparency into a keyed bitmap.
#include <juce_graphics/juce_graphics.h>

#include <string>

namespace morvox::artwork {

inline const juce::Colour kKey{0xFF00FF00};

class Fonts {
public:
    // Loads the faces from the font folder; false when a file is missing or unreadable.
    static bool load(const std::string& folder, std::string& error);
    static juce::Font sans(float height);
    static juce::Font bold(float height);
    static juce::Font condensed(float height);
};

// A skin's colours.
struct Palette {
    juce::Colour base;       // panel ground
    juce::Colour plate;      // module plates
    juce::Colour plateEdge;  // plate outlines
    juce::Colour text;       // captions
    juce::Colour title;      // module titles
    juce::Colour accent;     // title bars, scale marks of note
    juce::Colour slot;       // slider grooves, sockets
    juce::Colour cheek;      // the side panels
    juce::Colour flap;       // the flaps' lids
};

const Palette& palette(int skin);

// A transparent ARGB canvas.
juce::Image canvas(int width, int height);
// Pixels at least half covered become opaque (their partial coverage blended over backdrop),
// the rest becomes pure green. No opaque pixel is left pure green.
juce::Image keyed(const juce::Image& picture, juce::Colour backdrop = juce::Colour(0xFF3A3A3C));
// Every pixel blended over backdrop; pure green is nudged off the key.
juce::Image opaque(const juce::Image& picture, juce::Colour backdrop);
// Stacks frames vertically.
juce::Image stack(const std::vector<juce::Image>& frames);

// Text centred in a rectangle, fitted by shrinking the font when it is too wide.
void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
              juce::Colour colour, juce::Justification justification = juce::Justification::centred);

// Angle of frame i of n on a knob scale: 30 to 330 degrees clockwise from straight down, as a
// unit vector in screen coordinates.
juce::Point<float> knobDirection(float fraction);
constexpr float kScaleStart = 30.0f;
constexpr float kScaleSweep = 300.0f;

} // namespace morvox::artwork
