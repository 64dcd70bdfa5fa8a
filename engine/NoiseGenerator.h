#pragma once
// Coloured noise, one stream per voice.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class NoiseGenerator : public ModuleBase<1, 0> {
public:
    NoiseGenerator()
        : ModuleBase(ModuleTraits{36, 36, 38}, {{OutputPort{0, false, false}}}, {{}})
    {
    }
};

} // namespace morvox
