#pragma once
// Connects the 63 output jacks to the 77 input jacks and remembers which output feeds which input.
// A connection holds for all 32 voice slots.
#include <array>
#include <cstdint>

#include "Jacks.h"
#include "SignalBuffer.h"

namespace morvox {

class SynthEngine;
class Module;

class PatchBay {
public:
    explicit PatchBay(SynthEngine& engine);

    // Connects source to jack unless the jack is connected already. A source outside the
    // output table only leaves the jack free.
    int connect(int32_t source, int32_t jack);
    void disconnect(int32_t jack);
    // The connected output jack, or -1.
    int32_t source(int32_t jack) const;
    void reset();

    void connectInput(int32_t jack, const SignalBuffer* buffer, int voice);
    void disconnectInput(int32_t jack, int voice);
    SignalBuffer* acquireOutput(int32_t source, int voice);
    void releaseOutput(int32_t source, int voice);

private:
    Module* module(ModuleId id);

    SynthEngine& engine_;
    std::array<int32_t, InputJackCount> table_{};
};

} // namespace morvox
