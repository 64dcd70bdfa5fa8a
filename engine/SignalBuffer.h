#pragma once
// One block of one voice's stream, with its history in front of the block.
#include <cstdint>
#include <cstring>

namespace morvox {

struct SignalBuffer {
    int32_t blockConstant = 0;  // control-rate stream: the first sample stands for the block
    int32_t voiceShared = 0;    // set on voice 0's buffer: every voice reads voice 0
    float* samples = nullptr;   // block start; samples[-historyLength..-1] is the history
    int32_t historyLength = 0;
    int32_t blockLength = 0;
    int32_t* intSamples = nullptr;  // block start of an integer stream (oscillator sync events)
    int32_t tag = 0;                // 1 oscillator sync-event stream, 2 sample-and-hold clock
    float frequency = 0.0f;         // carried by sync-event streams
    float period = 0.0f;
};

inline constexpr int32_t kSyncStreamTag = 1;
inline constexpr int32_t kClockStreamTag = 2;

// Moves the last H samples of the previous block into the history.
inline void shiftHistory(SignalBuffer& b)
{
    std::memmove(b.samples - b.historyLength, b.samples + b.blockLength - b.historyLength,
                 sizeof(float) * static_cast<size_t>(b.historyLength));
}

inline void fillBlock(SignalBuffer& b, float value)
{
    // Through locals: the compiler cannot tell that the stores leave the buffer's fields alone.
    float* const samples = b.samples;
    const int n = b.blockLength;
    for (int i = 0; i < n; ++i)
        samples[i] = value;
}

// n zeros from p on; nothing for a null p.
inline void zeroSamples(float* p, int n)
{
    if (p)
        std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
}

inline void clearStorage(SignalBuffer& b)
{
    if (b.samples)
        std::memset(b.samples - b.historyLength, 0,
                    sizeof(float) * static_cast<size_t>(b.historyLength + b.blockLength));
}

// The reading rule: a stream whose voice-0 buffer is voice-shared is read from voice 0.
// `connected` holds one pointer per voice slot (null where unconnected).
inline const SignalBuffer* readInput(const SignalBuffer* const* connected, int voice)
{
    const SignalBuffer* first = connected[0];
    if (first && first->voiceShared)
        return first;
    return connected[voice];
}

} // namespace morvox
