#pragma once
#include <cstdint>

namespace morvox {

// Receives the smoothed values of mapped controllers as parameter writes. [audio thread]
class ControlMapHandler {
public:
    virtual ~ControlMapHandler() = default;
    virtual void setParameter(int32_t index, float value) = 0;
    // The parameter's present value, where a glide starts. False when it cannot be read without
    // waiting: the glide then starts later. A handler that does not know it answers 0.
    virtual bool presentValue(int32_t /*index*/, float& value)
    {
        value = 0.0f;
        return true;
    }
};

} // namespace morvox
