#pragma once
// Every text the skins print: the toolbar's captions, module titles, the legends of switch
// positions and the captions beside the widgets, each with the rectangle it is printed in (skin
// coordinates). The skin painter prints exactly these; the layout tests check them against what
// lies beside them. Needs the generator's fonts loaded (Fonts::load).
#include "PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace morvox::artwork {

struct PanelText {
    // Legend: one position of a switch. Shared: names a row or column of widgets at once.
    enum class Role : uint8_t { Toolbar, Title, Legend, Caption, Shared };
    juce::String text;
    juce::Rectangle<float> area;  // the text lies inside, centred
    float height;                 // font height
    bool rotated;                 // read bottom to top
    Role role;
    const layout::Widget* widget;  // the widget a caption or legend belongs to, else null
    int count = 1;                 // Shared: the widgets it names, from widget on in the layout's rows
};

// Whether a caption printed for another widget names this one too: the head of its column,
// directly over it, or over a column of like widgets that all share the name.
bool headsColumnOf(const PanelText& head, const layout::Panel& panel, const layout::Widget& w);

std::vector<PanelText> panelTexts();

// Skin rows of a panel's row 0.
float panelTop(const layout::Panel& panel);

// What a widget covers on the panel: its own rectangle, or the wider socket, slot or recess the
// skin paints for it.
juce::Rectangle<float> paintedBounds(const layout::Widget& w, float dy);

// The inside of a module plate, within its outline and below its title rule.
juce::Rectangle<float> plateInterior(const layout::ModuleFrame& frame, float dy);
// The band a module's title is printed in.
juce::Rectangle<float> titleBand(const layout::ModuleFrame& frame, float dy);

juce::Font captionFont(float height);
juce::Font titleFont(float height);

} // namespace morvox::artwork
