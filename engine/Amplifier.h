#pragma once
// Amplifier with linear and exponential control inputs.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class Amplifier : public ModuleBase<1, 4> {
public:
    Amplifier()
        : ModuleBase(ModuleTraits{100, 100, 101}, {{OutputPort{2, false, false}}}, {{0, 1, 3, 4}})
    {
    }
};

} // namespace morvox
