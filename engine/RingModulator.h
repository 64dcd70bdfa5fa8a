#pragma once
// Ring modulator, direct or oversampled product.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class RingModulator : public ModuleBase<1, 2> {
public:
    RingModulator()
        : ModuleBase(ModuleTraits{35, 35, 36}, {{OutputPort{0, false, false}}}, {{1, 2}})
    {
    }
};

} // namespace morvox
