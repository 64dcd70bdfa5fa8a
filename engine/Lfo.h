#pragma once
// The LFO: sine, square, saw, triangle and mono square, free or tempo-synced, with delay and fade.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class Lfo : public ModuleBase<5, 1> {
public:
    enum Code { CodeParameters = 1, CodeVoiceState = 3, CodeVoiceCount = 5, CodeRestart = 6 };

    Lfo()
        : ModuleBase(ModuleTraits{5, 5, 3},
                     {{OutputPort{65, false, false}, OutputPort{66, false, false}, OutputPort{67, false, false},
                       OutputPort{69, false, false}, OutputPort{70, false, false}}},
                     {{70}})
    {
    }
};

} // namespace morvox
