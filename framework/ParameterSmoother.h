#pragma once
// Glides of the parameters that MIDI controllers move through a control map.
//
// A controller value sets a target; the steps move the parameter there, fast while it is far
// (more than 0.05 away), slowly when near, and land on it exactly once closer than 0.005. A
// parameter that has landed costs nothing and sends nothing. One step lasts 44 samples at
// 44.1 kHz (about a millisecond) whatever the host's block size or the sample rate.
//
// Threads: add, remove and resetFromMap run on the GUI thread; setTarget and step on the audio
// thread. The owner keeps them apart with one lock (the audio side only tries it). Neither
// setTarget nor step allocates.
#include "ControlMapHandler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvox {

class ControlMap;

// The glide of one step: the fast rate while the gap exceeds 0.05, the slow rate within it.
float glideStep(float target, float current);

class ParameterSmoother
{
public:
    struct Entry {
        int32_t param;
        bool active;
        float target;
        float current;
        // The glide starts from the parameter's present value, read when it leaves rest.
        bool seeded;
    };

    // [main thread] Adds the parameter at rest unless present.
    void add(int32_t param);
    void remove(int32_t param);
    // With a map: exactly the parameters of its entries, at rest. With none: unchanged.
    void resetFromMap(const ControlMap* map);
    void clear() { entries_.clear(); }

    // [audio thread] For a parameter present: the new target; otherwise nothing.
    void setTarget(int32_t param, float value);
    // [audio thread] Runs `steps` glide steps of every moving parameter and hands each its new
    // value once. A parameter whose present value the handler cannot read yet waits.
    void step(ControlMapHandler* handler, int steps = 1);

    const Entry* find(int32_t param) const;
    bool contains(int32_t param) const { return find(param) != nullptr; }
    size_t size() const { return entries_.size(); }

private:
    Entry* findMutable(int32_t param);
    std::vector<Entry> entries_; // in param order
};

} // namespace morvox
