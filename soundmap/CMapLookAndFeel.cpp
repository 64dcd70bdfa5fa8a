/*
 * Fills a JUCE look-and-feel with two theme colours and paints the table headers, toggles, tick
 * boxes and alert boxes itself. The constructor sets the colour table once, and JUCE then calls
 * the draw methods whenever a component repaints. The header methods use the theme colours
 * directly, while the toggle and alert methods ask the component, so a colour set on a single
 * component wins there. A toggle is drawn through the tick box method, and an alert box gets its
 * icon's place from a free function that depends only on the box's measurements.
 */
#include "CMapLookAndFeel.h"

#include "MapGlobals.h"

#include <algorithm>

namespace morvox {

CMapLookAndFeel::CMapLookAndFeel()
{
    // Nearly all entries come from these two colours. An alpha of 0.4 marks highlights and pressed
    // states, so what lies beneath still shows through.
    const juce::Colour dark = mapThemeDark, light = mapThemeLight;
    setColour(juce::ResizableWindow::backgroundColourId, dark);
    setColour(juce::DocumentWindow::textColourId, light);
    setColour(juce::Label::textColourId, light);
    setColour(juce::TooltipWindow::outlineColourId, light);

    // Fully transparent, so a button that is off shows its parent's background.
    setColour(juce::TextButton::buttonColourId, juce::Colour(0x00000000));
    setColour(juce::TextButton::buttonOnColourId, dark.withAlpha(0.4f));
    setColour(juce::TextButton::textColourOnId, light.withAlpha(0.4f));
    setColour(juce::TextButton::textColourOffId, light);
    setColour(juce::TextEditor::highlightColourId, dark.withAlpha(0.4f));
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(juce::uint8(119), juce::uint8(119), juce::uint8(121)));
    setColour(juce::TooltipWindow::textColourId, light);
    setColour(juce::ScrollBar::thumbColourId, light);
    setColour(juce::ScrollBar::backgroundColourId, dark);
    setColour(juce::ComboBox::backgroundColourId, dark);
    setColour(juce::ComboBox::outlineColourId, light);
    setColour(juce::ComboBox::buttonColourId, light);
    setColour(juce::ComboBox::textColourId, light);
    setColour(juce::ListBox::backgroundColourId, dark);
    setColour(juce::ListBox::outlineColourId, light);
    setColour(juce::ListBox::textColourId, light);
    setColour(juce::PopupMenu::textColourId, light);
    setColour(juce::PopupMenu::backgroundColourId, dark);
    setColour(juce::PopupMenu::highlightedTextColourId, light);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, dark.withAlpha(0.4f));
    setColour(juce::AlertWindow::backgroundColourId, dark);
    setColour(juce::AlertWindow::textColourId, light);
    setColour(juce::AlertWindow::outlineColourId, light);
    setColour(juce::Slider::trackColourId, juce::Colour(juce::uint8(128), juce::uint8(128), juce::uint8(128)));
}

// The typeface name is set before the object is handed out. The caller owns the result, and JUCE
// keeps only a plain pointer to a default look, so the default must be reset before this object is
// deleted.
std::unique_ptr<juce::LookAndFeel> makeMapLookAndFeel()
{
    auto look = std::make_unique<CMapLookAndFeel>();
    look->setDefaultSansSerifTypefaceName(kMapSansSerifTypefaceName);
    return look;
}

void CMapLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll(mapThemeDark);
    // White at 20 % opacity (0x33 is 51 of 255). Because it is translucent, the column lines below
    // stop one pixel above the bottom line; where they overlapped, the crossing would come out
    // brighter.
    g.setColour(juce::Colour(0x33ffffff));
    g.fillRect(0, header.getHeight() - 1, header.getWidth(), 1);
    // Counts visible columns only, which matches the index getColumnPosition expects.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, header.getHeight() - 1);
}

// Paints one column title and, in a sorted column, a triangle at its right end. A press takes
// precedence over hovering.
void CMapLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& name,
                                            int, int width, int height, bool isMouseOver, bool isMouseDown,
                                            int columnFlags)
{
    if (isMouseDown)
        g.fillAll(mapThemeDark);
    else if (isMouseOver)
        g.fillAll(mapThemeDark.withAlpha(0.4f));
    // The right limit for the title. It moves left to the triangle's edge when one is drawn, so
    // the text never runs under it.
    float w = float(width - 4);
    const float f = float(height) * 0.5f;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards) {
        const float x0 = w - 1.25f * f;
        // Height 20 gives f = 10. Sorted forwards, t is 7, so the base lies at y 13 and the tip at
        // 7, pointing up. Backwards, t is 13 and the triangle points down. In a column 100 wide it
        // spans x 83.5 to 93.5.
        const float t = float(height) * (forwards ? 0.35f : 0.65f);
        juce::Path triangle;
        triangle.addTriangle(x0, float(height) - t, x0 + f / 2.0f, t, x0 + f, float(height) - t);
        g.setColour(juce::Colour(0x99000000));
        g.fillPath(triangle);
        w = x0;
    }
    g.setColour(mapThemeLight);
    g.setFont(juce::Font(f, juce::Font::bold));
    // Keeps to one line and squeezes the text to 70 % of its width at most before shortening it.
    g.drawFittedText(name, 4, 0, int(w) - 4, height, juce::Justification::centredLeft, 1, 0.7f);
}

void CMapLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                                       bool isButtonDown)
{
    if (button.hasKeyboardFocus(true)) {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, button.getWidth(), button.getHeight());
    }
    // The box leaves 6 px above and below, up to a side of 15. Height 24 gives a side of 12 at y
    // 6; height 30 gives 15 at y 7.
    const int s = std::min(button.getHeight() - 12, 15);
    drawTickBox(g, button, 4.0f, float((button.getHeight() - s) / 2), float(s), float(s), button.getToggleState(),
                button.isEnabled(), isMouseOver, isButtonDown);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(std::min(0.6f * float(button.getHeight()), 15.0f));
    // Must follow setColour, which would replace the opacity. The tick box is already painted, so
    // only the text is dimmed.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    // The text starts 5 px right of the box, which spans x 4 to s + 4.
    g.drawFittedText(button.getButtonText(), s + 9, 4, button.getWidth() - (s + 9) - 2, button.getHeight() - 8,
                     juce::Justification::centredLeft, 10, 0.7f);
}

// The unnamed flags are ignored, so disabled, hovered and pressed boxes look alike. Whole pixels
// keep the outline sharp; a ticked box of side 15 gets a filled square of 9.
void CMapLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                  bool ticked, bool, bool, bool)
{
    const juce::Rectangle<int> box { int(x), int(y), int(w), int(h) };
    g.setColour(component.findColour(juce::ToggleButton::textColourId));
    g.drawRect(box, 1);
    if (ticked)
        g.fillRect(box.reduced(3));
}

// JUCE leaves the text of a box with an icon this many pixels from the text area's left.
constexpr int kAlertIconColumn = 80;

juce::Rectangle<float> alertIconArea(const juce::Rectangle<int>& textArea, int boxHeight)
{
    // Above the buttons, which JUCE puts at 95 % of the height less their own (about 28 px).
    const float room = float(boxHeight) * 0.95f - 28.0f - 8.0f - float(textArea.getY());
    // Example: box height 80 and text top 10 leave 76 - 28 - 8 - 10 = 30, so the icon is 30 px
    // wide, 25 px in from the left, and ends 4 px above the buttons. A height of 100 leaves 49,
    // which is capped at 48.
    const float side = std::clamp(room, 24.0f, 48.0f);
    return { float(textArea.getX()) + (float(kAlertIconColumn) - side) * 0.5f, float(textArea.getY()) + 4.0f, side, side };
}

// Paints from back to front: background, icon shape, mark, text and outline. Without an icon the
// text keeps the whole text area.
void CMapLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    int textLeft = textArea.getX();
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon) {
        const juce::Rectangle<float> area = alertIconArea(textArea, alert.getHeight());
        juce::Path shape;
        juce::Colour colour;
        char character;
        // Only the warning is a triangle. Information and all remaining types share the circle and
        // differ in colour and character.
        if (type == juce::MessageBoxIconType::WarningIcon) {
            shape.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            shape = shape.createPathWithRoundedCorners(3.0f);
            colour = juce::Colour(0xffe0a030);
            character = '!';
        } else {
            shape.addEllipse(area);
            colour = type == juce::MessageBoxIconType::InfoIcon ? juce::Colour(0xff5b8bd6) : juce::Colour(0xffc8a020);
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }
        g.setColour(colour);
        g.fillPath(shape);
        // The mark in the box's own colour, in the lower part of a triangle.
        const juce::Rectangle<float> mark = type == juce::MessageBoxIconType::WarningIcon
                                                ? area.withTrimmedTop(area.getHeight() * 0.3f).reduced(area.getWidth() * 0.2f, 0.0f)
                                                : area.reduced(area.getWidth() * 0.15f);
        g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
        // For a 48 px triangle the mark's area is 33.6 high, which gives a font height of about
        // 28.6.
        g.setFont(juce::Font(mark.getHeight() * 0.85f, juce::Font::bold));
        g.drawText(juce::String::charToString(juce::juce_wchar(character)), mark, juce::Justification::centred, false);
        // Has to be the same column width that alertIconArea centres the icon in, or icon and text
        // would drift apart.
        textLeft += kAlertIconColumn;
    }
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, juce::Rectangle<int>(textLeft, textArea.getY(), textArea.getRight() - textLeft, textArea.getHeight()).toFloat());
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight());
}

} // namespace morvox
