#pragma once
// The 16-step, two-row sequencer.
// Not rendered yet: its outputs stay silent and no lamp is lit.
#include "Module.h"

namespace morvox {

class StepSequencer : public ModuleBase<10, 10> {
public:
    enum Code {
        CodeAdvance = 16,
        CodeReset = 17,
        CodeRun = 18,
        CodeVoiceCount = 19,
        CodeStop = 20,
        CodeStep = 21,
        CodeBusSwitch = 22,
        CodeClock = 23,
    };

    StepSequencer()
        : ModuleBase(ModuleTraits{19, 19, -1},
                     {{OutputPort{48, false, true}, OutputPort{49, false, true}, OutputPort{50, false, true},
                       OutputPort{51, false, true}, OutputPort{52, false, true}, OutputPort{53, false, true},
                       OutputPort{54, false, true}, OutputPort{55, false, true}, OutputPort{56, false, true},
                       OutputPort{57, false, true}}},
                     {{32, 33, 34, 35, 36, 37, 38, 39, 40, 41}})
    {
    }

    int32_t isStepLit(int /*step*/) const { return 0; }
    int32_t takeStepChanged() { return 0; }
};

} // namespace morvox
