#pragma once
// Envelope follower of an audio input.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class EnvelopeFollower : public ModuleBase<1, 1> {
public:
    EnvelopeFollower()
        : ModuleBase(ModuleTraits{36, 36, 38}, {{OutputPort{3, false, false}}}, {{1}})
    {
    }
};

} // namespace morvox
