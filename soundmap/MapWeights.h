#pragma once
// The four weights of the map's feature vectors, process-wide. They hold their defaults from the
// library's load until the weights dialog changes them, and are not saved.
#include <juce_core/juce_core.h>

namespace morvox {

struct MapWeightSet
{
    float instrument = 1.0f;  // "Inst": the instrument type
    float attributes = 10.0f; // "Att": shown and edited, used by nothing
    float parameters = 7.0f;  // "Par": the parameter features
    float matrix = 2.0f;      // "Matx": the modulation-matrix features
};

namespace MapWeights {

// The weight of a key ("Inst", "Att", "Par", "Matx"); 0 for any other key.
float get(const juce::String& key);
// Nothing for an unknown key. Any thread.
void set(const juce::String& key, float value);
MapWeightSet current();
void restoreDefaults();

} // namespace MapWeights
} // namespace morvox
