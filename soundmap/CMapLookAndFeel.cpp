#include "CMapLookAndFeel.h"

#include "MapGlobals.h"

namespace morvox {

CMapLookAndFeel::CMapLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, mapThemeDark);
    setColour(juce::DocumentWindow::textColourId, mapThemeLight);
    setColour(juce::Label::textColourId, mapThemeLight);
    setColour(juce::TextButton::buttonColourId, mapThemeDark);
    setColour(juce::TextButton::textColourOffId, mapThemeLight);
    setColour(juce::TooltipWindow::backgroundColourId, mapThemeDark);
    setColour(juce::TooltipWindow::textColourId, mapThemeLight);
    setColour(juce::TooltipWindow::outlineColourId, mapThemeLight);
}

} // namespace morvox
