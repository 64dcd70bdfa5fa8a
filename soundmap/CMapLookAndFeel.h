#pragma once
// The sound map's JUCE look, used by every JUCE window of the plug-in: dark panels with light
// text, in the two theme colours.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvox {

inline constexpr const char* kMapSansSerifTypefaceName = "DejaVu Sans";

class CMapLookAndFeel : public juce::LookAndFeel_V3
{
public:
    CMapLookAndFeel();

    int getDefaultScrollbarWidth() override { return 14; }
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown) override;
    // A 1 px square in the button's text colour, filled 3 px inside when ticked.
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    // The box's icon whole, in the column left of the text, sized to the box.
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
};

// Where drawAlertBox puts the icon of a box of that height, inside its text area.
juce::Rectangle<float> alertIconArea(const juce::Rectangle<int>& textArea, int boxHeight);

// The look GUI support makes the process's default: a CMapLookAndFeel with the map's sans-serif
// typeface.
std::unique_ptr<juce::LookAndFeel> makeMapLookAndFeel();

} // namespace morvox
