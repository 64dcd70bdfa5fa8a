#pragma once
// The sound map's process-wide constants, created at library load (in this order) and destroyed
// in reverse at unload.
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace morvox {

inline constexpr int kInstrumentTypeCount = 12;
inline constexpr int kPresetMarkerShapeCount = 6;

extern const juce::Colour mapThemeDark;  // 41, 43, 42
extern const juce::Colour mapThemeLight; // 220, 224, 223

// Names of the map builder's four feature-weight groups: "Att", "Inst", "Matx", "Par".
extern const std::array<juce::String, 4> MapWeightKey;

// Command strings of the map browser: previous and next, views, snapshot recall (upper case) and
// store (lower case), the tool menu, zoom.
extern const std::array<juce::String, 18> BrowserAction;

// Marker outlines in a 16 x 16 box; a preset's marker is presetMarkerShapes[type % 6].
extern const std::vector<juce::Path> presetMarkerShapes;

// Marker colour per instrument type (0 Other .. 11 Keyboard), each at alpha 0.7 (179 of 255).
extern const std::array<juce::Colour, kInstrumentTypeCount> instrumentTypeColours;

// What the preset list shows for each instrument type: "Other", "Pad", ... "Keyboard".
extern const std::array<const char*, kInstrumentTypeCount> instrumentTypeTexts;

// The text of a type; "Other" for a type outside 0..11 (an edited cache file).
const char* instrumentTypeText(int type);

// Appends the six marker outlines to shapes: ellipse, square, downward and upward triangles,
// diamond, and a 16 x 11 bar at y = 5.
void createPresetMarkerShapes(std::vector<juce::Path>& shapes);

} // namespace morvox
