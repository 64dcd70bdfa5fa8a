#pragma once
// Sample-and-hold with its own clock.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class SampleAndHold : public ModuleBase<2, 2> {
public:
    SampleAndHold()
        : ModuleBase(ModuleTraits{52, 52, 54}, {{OutputPort{4, true, false}, OutputPort{5, true, false}}}, {{1, 2}})
    {
    }
};

} // namespace morvox
