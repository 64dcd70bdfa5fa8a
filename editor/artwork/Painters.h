#pragma once
// The generator's painters, one per family of bitmaps. Each answers the finished bitmap (keyed or
// opaque) at the size its catalogue entry gives.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

#include "BitmapIds.h"

namespace morvox::artwork {

juce::Image paintSliderHandle(BitmapId id);
juce::Image paintKnobStrip(BitmapId id);
juce::Image paintSwitchStrip(BitmapId id);
juce::Image paintJack(BitmapId id);
juce::Image paintButton(BitmapId id);
juce::Image paintToolbar(BitmapId id);
juce::Image paintLearn(BitmapId id);
juce::Image paintSkin(int skin);
juce::Image paintFlap(int skin, bool tracking, int frame);
juce::Image paintCurveWindow();
juce::Image paintKeyStrip(BitmapId id);

// The socket every plain jack shows, painted into the skins and under the modulation ring.
void drawSocket(juce::Graphics& g, juce::Rectangle<float> area, bool output, juce::Colour plate);

} // namespace morvox::artwork
