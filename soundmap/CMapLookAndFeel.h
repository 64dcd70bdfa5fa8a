#pragma once
// The sound map's JUCE look: dark panels with light text, in the two theme colours.
#include <juce_gui_basics/juce_gui_basics.h>

namespace morvox {

inline constexpr const char* kMapSansSerifTypefaceName = "DejaVu Sans";

class CMapLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CMapLookAndFeel();
};

} // namespace morvox
