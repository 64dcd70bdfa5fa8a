#pragma once
// The reverb: a mono input, two returns (ports 1 left and 2 right; port 2 is also OUTPUT_REVERB).
// Not rendered yet: its returns stay silent.
#include "Module.h"

namespace morvox {

class ReverbEffect : public ModuleBase<2, 0> {
public:
    enum Code { CodeParameters = 2 };

    ReverbEffect()
        : ModuleBase(ModuleTraits{1, -1, -1}, {{OutputPort{1, false, true}, OutputPort{2, false, true}}}, {{}})
    {
    }

    // One block of the engine's reverb send (B samples).
    void processInput(const float* /*input*/) {}
};

} // namespace morvox
