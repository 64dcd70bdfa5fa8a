#pragma once
// Storage of the engine's own output jacks (EngineJacks.cpp has their bookkeeping).
#include <array>
#include <cstdint>

#include "EngineAlloc.h"
#include "EngineConfig.h"
#include "SignalBuffer.h"

namespace morvox {

// An engine output with one buffer per voice.
struct VoiceOutput {
    std::array<SignalBuffer, kMaxVoices> buffers{};
    EngineBuffer<float> storage;  // kMaxVoices x (H + B)
    int32_t listeners = 0;
    // The keyboard outputs use it to mark a buffer whose history and block hold one value.
    std::array<int32_t, kMaxVoices> written{};
};

// An engine output whose one buffer answers every voice.
struct SharedOutput {
    SignalBuffer buffer{};
    EngineBuffer<float> storage;  // H + B
    int32_t listeners = 0;
    int32_t written = 0;
};

} // namespace morvox
