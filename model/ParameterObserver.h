#pragma once
// What hears a parameter's new stored value: the editor, through the plug-in's parameter model.
#include <cstdint>

namespace morvox {

class ParameterObserver {
public:
    virtual ~ParameterObserver() = default;
    // Called synchronously on the thread that made the write, the audio thread included: an
    // implementation only records what it shows later; it never waits and never allocates.
    // [any thread]
    virtual void parameterChanged(int32_t id, float value) = 0;
};

} // namespace morvox
