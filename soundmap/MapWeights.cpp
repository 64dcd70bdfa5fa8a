/*
 * Keeps four process-wide weights in one table, each an atomic beside the default it starts from,
 * and finds them by text key. Readers and writers take no lock, and a snapshot of all four is read
 * one weight at a time, so a change made meanwhile can leave old and new values mixed in it.
 */
#include "MapWeights.h"

#include <atomic>

namespace morvox::MapWeights {

namespace {

// Read by the builder's worker while the dialog may write on the message thread.
struct Stored
{
    const char* key;
    std::atomic<float> value;
    float initial;
};

Stored stored[] = {
    { "Inst", MapWeightSet {}.instrument, MapWeightSet {}.instrument },
    { "Att", MapWeightSet {}.attributes, MapWeightSet {}.attributes },
    { "Par", MapWeightSet {}.parameters, MapWeightSet {}.parameters },
    { "Matx", MapWeightSet {}.matrix, MapWeightSet {}.matrix },
};

Stored* find(const juce::String& key)
{
    for (auto& entry : stored)
        if (key == entry.key)
            return &entry;
    return nullptr;
}

} // namespace

float get(const juce::String& key)
{
    const Stored* entry = find(key);
    // Relaxed order is enough because no other data is published through a weight.
    return entry ? entry->value.load(std::memory_order_relaxed) : 0.0f;
}

void set(const juce::String& key, float value)
{
    if (Stored* entry = find(key))
        entry->value.store(value, std::memory_order_relaxed);
}

MapWeightSet current()
{
    return { get("Inst"), get("Att"), get("Par"), get("Matx") };
}

void restoreDefaults()
{
    for (auto& entry : stored)
        entry.value.store(entry.initial, std::memory_order_relaxed);
}

} // namespace morvox::MapWeights
