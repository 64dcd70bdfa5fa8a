#pragma once
// Test support for the modulation modules: a hand-written source stream for every voice slot,
// and helpers that size, rate and voice a module the way the engine does.
#include <array>
#include <functional>
#include <vector>

#include "EngineConfig.h"
#include "Module.h"
#include "SignalBuffer.h"

namespace morvox::testkit {

constexpr int B = kBlockLength;
constexpr int H = kHistoryLength;

// One stream per voice slot. A voice-shared source flags voice 0 and is read from it.
class Source {
public:
    explicit Source(bool voiceShared = false, bool blockConstant = false)
        : storage_(static_cast<size_t>(kMaxVoices * (H + B)), 0.0f)
    {
        for (int v = 0; v < kMaxVoices; ++v) {
            SignalBuffer& b = buffers_[static_cast<size_t>(v)];
            b.samples = storage_.data() + v * (H + B) + H;
            b.historyLength = H;
            b.blockLength = B;
            b.blockConstant = blockConstant ? 1 : 0;
            b.voiceShared = (voiceShared && v == 0) ? 1 : 0;
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    void fill(int voice, float value) { fillBlock(buffers_[static_cast<size_t>(voice)], value); }
    void fillAll(float value)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            fill(v, value);
    }
    // Sample i of the block of a voice from f(i).
    void write(int voice, const std::function<float(int)>& f)
    {
        for (int i = 0; i < B; ++i)
            buffers_[static_cast<size_t>(voice)].samples[i] = f(i);
    }
    const SignalBuffer* at(int voice) const { return &buffers_[static_cast<size_t>(voice)]; }

    // Connects every voice slot, as the patch bay does.
    void patchInto(Module& m, int port) const
    {
        for (int v = 0; v < kMaxVoices; ++v)
            m.connectInput(port, at(v), v);
    }

private:
    std::vector<float> storage_;
    std::array<SignalBuffer, kMaxVoices> buffers_{};
};

// Sizes the module like the engine (its own size tag, B, H) and sets the rate.
template <class M, class P>
int setUp(M& module, P& params, int sizeTag, int voices, float rate = 44100.0f)
{
    params.voiceCount = voices;
    params.blockLength = B;
    params.historyLength = H;
    const int result = module.init(params, sizeTag, static_cast<int>(rate));
    module.setSampleRate(rate);
    return result;
}

template <class M, class P>
void setVoiceState(M& module, P& params, int code, int voice, int32_t state)
{
    params.voice = voice;
    params.voiceState = state;
    module.setParams(params, code);
}

// Acquires all voice slots of a port, as the patch bay does for one cable.
inline std::array<SignalBuffer*, kMaxVoices> listen(Module& m, int port)
{
    std::array<SignalBuffer*, kMaxVoices> out{};
    for (int v = 0; v < kMaxVoices; ++v)
        out[static_cast<size_t>(v)] = m.acquireOutput(port, v);
    return out;
}

} // namespace morvox::testkit
