#pragma once
#include <cstdint>

namespace morvox {

// Receives the smoothed values of mapped controllers as parameter writes.
class ControlMapHandler {
public:
    virtual ~ControlMapHandler() = default;
    virtual void setParameter(int32_t index, float value) = 0;
};

} // namespace morvox
