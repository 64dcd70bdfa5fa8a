#pragma once
// ADSR / AR envelope generator; the engine holds two with the same code.
// Not rendered yet: its outputs stay silent and every voice reports StageFinished.
#include "Module.h"

namespace morvox {

enum EnvelopeStage : int32_t {
    StageAttack = 66,
    StageDecay = 67,
    StageSustain = 68,
    StageRelease = 70,
    StageFinished = 72,
    StageReset = 73,
};

class EnvelopeGenerator : public ModuleBase<1, 1> {
public:
    enum Code { CodeVoiceCount = 52, CodeResetVoice = 53, CodeParameters = 54, CodeRetrigger = 56 };

    EnvelopeGenerator() : ModuleBase(ModuleTraits{52, 52, -1}, {{OutputPort{80, true, false}}}, {{0}}) {}

    // The voice's stage while the module is active, StageFinished otherwise.
    int32_t stage(int /*voice*/) const { return StageFinished; }
};

} // namespace morvox
