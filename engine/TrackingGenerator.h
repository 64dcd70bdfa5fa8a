#pragma once
// Drawn-curve tracking generator: transfer curve of 255 points and a playhead.
// Not rendered yet: its output stays silent.
#include "Module.h"

namespace morvox {

class TrackingGenerator : public ModuleBase<1, 1> {
public:
    TrackingGenerator() : ModuleBase(ModuleTraits{36, 36, 38}, {{OutputPort{3, false, false}}}, {{1}}) {}

    void setCurve(const float* /*points*/, int /*count*/) {}
    float position() const { return 0.0f; }
};

} // namespace morvox
