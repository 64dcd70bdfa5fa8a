/*
 * Holds the tables that turn an instrument type into a text, a colour and a marker outline, plus
 * the theme colours and command names. The type is the index into the texts and colours, while
 * outlines repeat every six types. Tables built at run time are filled during static
 * initialisation, so static initialisers elsewhere must not rely on them.
 */
#include "MapGlobals.h"

namespace morvox {

// The push order fixes each outline's index: type 8, for example, takes 8 % 6 = 2, the downward
// triangle.
void createPresetMarkerShapes(std::vector<juce::Path>& shapes)
{
    juce::Path ellipse;
    ellipse.addEllipse(0.0f, 0.0f, 16.0f, 16.0f);
    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 16.0f, 16.0f);
    juce::Path down;
    // y grows downwards, so the apex at y = 16 points down.
    down.addTriangle(0.0f, 0.0f, 16.0f, 0.0f, 8.0f, 16.0f);
    juce::Path up;
    up.addTriangle(0.0f, 16.0f, 16.0f, 16.0f, 8.0f, 0.0f);
    juce::Path diamond;
    diamond.addQuadrilateral(8.0f, 0.0f, 16.0f, 8.0f, 8.0f, 16.0f, 0.0f, 8.0f);
    juce::Path bar;
    bar.addRectangle(0.0f, 5.0f, 16.0f, 11.0f);
    for (auto* shape : { &ellipse, &square, &down, &up, &diamond, &bar })
        shapes.push_back(*shape);
}

namespace {

juce::Colour markerColour(juce::uint8 red, juce::uint8 green, juce::uint8 blue)
{
    return juce::Colour(red, green, blue, juce::uint8(179));
}

} // namespace

// Definition order is the load order.
const juce::Colour mapThemeDark(juce::uint8(41), juce::uint8(43), juce::uint8(42));
const juce::Colour mapThemeLight(juce::uint8(220), juce::uint8(224), juce::uint8(223));

// Not in the row order of the weights dialog, so an index here does not name a row there.
const std::array<juce::String, 4> MapWeightKey { "Att", "Inst", "Matx", "Par" };

const std::array<juce::String, 18> BrowserAction { ">",  "<",  "SL", "SM", "SMo", "FE", "fe", "FN", "fn",
                                                    "FS", "fs", "FW", "fw", "T",   "ZA", "ZF", "ZI", "ZO" };

const std::array<const char*, kInstrumentTypeCount> instrumentTypeTexts {
    "Other", "Pad", "Bass", "Lead", "Efx", "FM", "Brass", "Perc.", "Sequence", "Strings", "Guitar", "Keyboard",
};

const char* instrumentTypeText(int type)
{
    // The range is tested before the cast, which would turn -1 into a huge index.
    return instrumentTypeTexts[std::size_t(type >= 0 && type < kInstrumentTypeCount ? type : 0)];
}

const std::vector<juce::Path> presetMarkerShapes = [] {
    std::vector<juce::Path> shapes;
    createPresetMarkerShapes(shapes);
    return shapes;
}();

// Same order as instrumentTypeTexts; a missing entry would silently become a transparent colour.
const std::array<juce::Colour, kInstrumentTypeCount> instrumentTypeColours {
    markerColour(50, 50, 50),    // Other
    markerColour(9, 88, 9),      // Pad
    markerColour(23, 23, 106),   // Bass
    markerColour(122, 21, 21),   // Lead
    markerColour(25, 126, 126),  // Effects
    markerColour(46, 122, 84),   // FM
    markerColour(45, 84, 122),   // Brass
    markerColour(144, 144, 46),  // Percussion
    markerColour(156, 95, 34),   // Sequence
    markerColour(120, 160, 80),  // Strings
    markerColour(72, 66, 132),   // Guitar
    markerColour(143, 54, 121),  // Keyboard
};

} // namespace morvox
