#pragma once
// Eight polyphonic gain channels with inversion, dB or linear gain, AM, lag and links.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class VoltageProcessor : public ModuleBase<8, 8> {
public:
    VoltageProcessor()
        : ModuleBase(ModuleTraits{116, 116, 118},
                     {{OutputPort{0, false, false}, OutputPort{1, false, false}, OutputPort{2, false, false},
                       OutputPort{3, false, false}, OutputPort{4, false, false}, OutputPort{5, false, false},
                       OutputPort{6, false, false}, OutputPort{7, false, false}}},
                     {{0, 1, 2, 3, 4, 5, 6, 7}})
    {
        for (auto& voices : amInputs_)
            voices.fill(nullptr);
    }

    void connectAmInput(int channel, const SignalBuffer* source, int voice)
    {
        if (voice >= 0 && voice < kMaxVoices)
            amInputs_[static_cast<size_t>(std::clamp(channel, 0, 7))][static_cast<size_t>(voice)] = source;
    }
    void disconnectAmInput(int channel, int voice) { connectAmInput(channel, nullptr, voice); }

private:
    std::array<std::array<const SignalBuffer*, kMaxVoices>, 8> amInputs_{};
};

} // namespace morvox
