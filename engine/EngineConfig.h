#pragma once
// Fixed sizes of the engine. Per-voice arrays always have kMaxVoices entries.
#include <cstdint>

namespace morvox {

inline constexpr int kMaxVoices = 32;
inline constexpr int kBlockLength = 44;    // samples per engine block (B)
inline constexpr int kHistoryLength = 9;   // history samples kept before every block (H)
inline constexpr int kBufferLength = kHistoryLength + kBlockLength;
inline constexpr int kDefaultRate = 44100;
// Where signals clip on their way into the patch or into a loop the patch can close, like an
// analog input stage: a host's wild value, or a patch that feeds an effect back into itself,
// saturates there instead of overflowing.
inline constexpr float kSignalLimit = 64.0f;

// Voice state handed to the modules with their voice-state code every block.
enum VoiceState : int32_t { VoiceSounding = 16, VoiceIdle = 18 };

// Values this small are flushed to zero on every feedback path.
inline float flushTiny(float x)
{
    return (x < 1e-37f && x > -1e-37f) ? 0.0f : x;
}

} // namespace morvox
