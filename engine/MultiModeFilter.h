#pragma once
// Multi-mode filter: biquad types and the four-pole ladder.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class MultiModeFilter : public ModuleBase<1, 8> {
public:
    MultiModeFilter()
        : ModuleBase(ModuleTraits{3, 6, 4}, {{OutputPort{0, true, false}}}, {{0, 1, 2, 3, 4, 5, 6, 7}})
    {
    }
};

} // namespace morvox
