#pragma once
// Electronic switch between two inputs on a clock.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class ElectronicSwitch : public ModuleBase<1, 3> {
public:
    ElectronicSwitch()
        : ModuleBase(ModuleTraits{52, 52, 54}, {{OutputPort{4, false, false}}}, {{1, 2, 3}})
    {
    }
};

} // namespace morvox
