#pragma once
// The dialog in which the user sets the four map weights before a placement: one labelled slider
// per weight (0 to 10, continuous) and an OK button that ends the enclosing dialog with 1234.
// [message thread]
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace morvox {

class MapBuilderSettings final : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    static constexpr int kOkResult = 1234;
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 220;

    MapBuilderSettings();
    ~MapBuilderSettings() override;

    // The slider of a weight key ("Inst", "Att", "Par", "Matx"); 0 for any other key.
    float getWeight(const juce::String& key) const;
    // Sets that slider with an asynchronous change notice; nothing for any other key.
    void setWeight(const juce::String& key, float value);

    void paint(juce::Graphics& g) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

    static constexpr int kRows = 4;
    juce::Label& label(int row) { return *labels_[std::size_t(row)]; }
    juce::Slider& slider(int row) { return *sliders_[std::size_t(row)]; }
    juce::TextButton& okButton() { return *ok_; }

private:
    juce::Slider* sliderOf(const juce::String& key) const;

    std::array<std::unique_ptr<juce::Label>, kRows> labels_;
    std::array<std::unique_ptr<juce::Slider>, kRows> sliders_;
    std::unique_ptr<juce::TextButton> ok_;
};

} // namespace morvox
