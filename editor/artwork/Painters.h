#pragma once
// The generator's painters, one per family of bitmaps. Each answers the finished bitmap (keyed or
// opaque) at the size its catalogue entry gives.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace morvox::artwork {

juce::Image paintSliderHandle(int32_t id);
juce::Image paintKnobStrip(int32_t id);
juce::Image paintSwitchStrip(int32_t id);
juce::Image paintJack(int32_t id);
juce::Image paintButton(int32_t id);
juce::Image paintToolbar(int32_t id);
juce::Image paintLearn(int32_t id);
juce::Image paintSkin(int skin);
juce::Image paintFlap(int skin, bool tracking, int frame);
juce::Image paintCurveWindow();
juce::Image paintKeyStrip(int32_t id);

// The socket every plain jack shows, painted into the skins and under the modulation ring.
void drawSocket(juce::Graphics& g, juce::Rectangle<float> area, bool output, juce::Colour plate);

} // namespace morvox::artwork
