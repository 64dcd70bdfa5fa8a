/*
 * Builds the weight sliders from one table and ends the surrounding dialog when OK is clicked. A
 * row's index links its key, label and slider, so getWeight and setWeight find a slider through
 * the table. The weights live only in the sliders: the caller must keep this component alive until
 * it has read them back.
 */
#include "MapBuilderSettings.h"

namespace morvox {

namespace {

const juce::Colour kBackground(0xff292b2a);
const juce::Colour kText(0xffdce0df);

struct Row
{
    const char* key;
    const char* label;
    const char* sliderName;
};

// In display order, one entry per row; a missing entry would leave a null key for sliderOf to
// compare.
constexpr Row kRowTable[MapBuilderSettings::kRows] = {
    { "Inst", "Instrument Weight:", "slider inst" },
    { "Att", "Attributes Weight:", "slider attribs" },
    { "Par", "Parameters Weight:", "slider params" },
    { "Matx", "Matrix Weight:", "slider matrix" },
};

} // namespace

MapBuilderSettings::MapBuilderSettings()
{
    for (int i = 0; i < kRows; ++i) {
        const Row& row = kRowTable[i];
        auto label = std::make_unique<juce::Label>("new label", row.label);
        label->setFont(juce::Font(15.0f));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setEditable(false, false, false);
        label->setColour(juce::Label::textColourId, kText);
        label->setBounds(8, 8 + 24 * i, 150, 24);
        addAndMakeVisible(*label);
        labels_[std::size_t(i)] = std::move(label);

        auto slider = std::make_unique<juce::Slider>(row.sliderName);
        // Interval 0 means no snapping; values outside 0..10 are clamped by the slider.
        slider->setRange(0.0, 10.0, 0.0);
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
        slider->addListener(this);
        slider->setBounds(184, 8 + 24 * i, 280, 24);
        addAndMakeVisible(*slider);
        sliders_[std::size_t(i)] = std::move(slider);
    }
    ok_ = std::make_unique<juce::TextButton>("new button");
    ok_->setButtonText("OK");
    ok_->setColour(juce::TextButton::buttonColourId, kBackground);
    ok_->setColour(juce::TextButton::textColourOnId, kText);
    ok_->addListener(this);
    ok_->setBounds(209, 144, 150, 24);
    addAndMakeVisible(*ok_);
    setSize(kWidth, kHeight);
}

MapBuilderSettings::~MapBuilderSettings() = default;

// Compares the key exactly, case included, and gives null when no row has it.
juce::Slider* MapBuilderSettings::sliderOf(const juce::String& key) const
{
    for (int i = 0; i < kRows; ++i)
        if (key == kRowTable[i].key)
            return sliders_[std::size_t(i)].get();
    return nullptr;
}

float MapBuilderSettings::getWeight(const juce::String& key) const
{
    const juce::Slider* slider = sliderOf(key);
    return slider ? float(slider->getValue()) : 0.0f;
}

void MapBuilderSettings::setWeight(const juce::String& key, float value)
{
    // The value changes at once and only the notice is delayed, so getWeight can read it straight
    // away.
    if (juce::Slider* slider = sliderOf(key))
        slider->setValue(double(value), juce::sendNotificationAsync);
}

void MapBuilderSettings::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

// Required by the listener interface; nothing to do, as the weights are read from the sliders on
// demand.
void MapBuilderSettings::sliderValueChanged(juce::Slider*) {}

void MapBuilderSettings::buttonClicked(juce::Button* button)
{
    if (button != ok_.get())
        return;
    // The result makes the dialog's modal loop return; outside a DialogWindow the click does
    // nothing.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(kOkResult);
}

} // namespace morvox
