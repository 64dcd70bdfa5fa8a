// The engine's own jacks: the input slots it reads (mixer, vibrato, repeat, reverb send,
// portamento, latch) and its outputs (keyboard, controllers, external audio, mixer and main
// outputs), each with one buffer per voice or one for all, and their listener counts.
#include "EngineJacks.h"

#include <algorithm>

#include "EngineAlloc.h"
#include "SynthEngine.h"

namespace morvox {
namespace {

// Expects `storage` to hold history + block floats and to outlive the buffer, which keeps a bare
// pointer into it and owns nothing.
void fillSignalBuffer(SignalBuffer& b, float* storage, int history, int block, bool blockConstant, bool shared)
{
    // Starts from a default buffer so that fields not set below drop whatever an earlier setup
    // left in them.
    b = SignalBuffer{};
    // `samples` points at the first sample of the block, not at the start of the storage. With a
    // history of 9 and a block of 44, samples[-9] to samples[-1] are the history and samples[0] to
    // samples[43] the block.
    b.samples = storage + history;
    b.historyLength = history;
    b.blockLength = block;
    b.blockConstant = blockConstant ? 1 : 0;
    b.voiceShared = shared ? 1 : 0;
}

// All voices share one allocation, cut into equal slices. With 9 + 44 = 53 floats per voice, voice
// 1 owns floats 53 to 105 and its `samples` points at float 62.
bool allocVoiceOutput(VoiceOutput& out, int history, int block, bool blockConstant)
{
    const int length = history + block;
    out.storage = makeEngineBuffer<float>(static_cast<size_t>(kMaxVoices * length));
    if (!out.storage)
        return false;
    for (int v = 0; v < kMaxVoices; ++v)
        fillSignalBuffer(out.buffers[static_cast<size_t>(v)], out.storage.get() + v * length, history, block,
                         blockConstant, false);
    out.listeners = 0;
    // 0 means that no voice's buffer is marked as holding a single value yet.
    out.written.fill(0);
    return true;
}

bool allocSharedOutput(SharedOutput& out, int history, int block, bool blockConstant)
{
    out.storage = makeEngineBuffer<float>(static_cast<size_t>(history + block));
    if (!out.storage)
        return false;
    fillSignalBuffer(out.buffer, out.storage.get(), history, block, blockConstant, true);
    out.listeners = 0;
    out.written = 0;
    return true;
}

// The SignalBuffer objects stay in place, because acquireOutput hands out their addresses. Nulling
// `samples` keeps those holders from reaching the freed storage through them.
void freeVoiceOutput(VoiceOutput& out)
{
    out.storage.reset();
    for (auto& b : out.buffers)
        b.samples = nullptr;
}

void freeSharedOutput(SharedOutput& out)
{
    out.storage.reset();
    out.buffer.samples = nullptr;
}

} // namespace

// Returns 0 on success and 1 when an allocation fails. The && chain stops at the first failure, so
// the outputs after it stay unallocated while those before it keep their storage until
// freeEngineOutputs. The last argument marks the keyboard and controller outputs as constant over
// a block, the audio outputs as not.
int SynthEngine::initEngineOutputs()
{
    const int h = historyLength_;
    const int b = blockLength_;
    const bool ok = allocVoiceOutput(kv1_, h, b, true) && allocVoiceOutput(kv4_, h, b, true) &&
                    allocVoiceOutput(gate_, h, b, true) && allocVoiceOutput(trigger_, h, b, true) &&
                    allocVoiceOutput(velocityOut_, h, b, true) && allocVoiceOutput(aftertouchOut_, h, b, true) &&
                    allocVoiceOutput(mixerLeft_, h, b, false) && allocVoiceOutput(mixerRight_, h, b, false) &&
                    allocSharedOutput(pitchBendOut_, h, b, true) && allocSharedOutput(modWheelOut_, h, b, true) &&
                    allocSharedOutput(externalOut_, h, b, false) && allocSharedOutput(outLeft_, h, b, false) &&
                    allocSharedOutput(outRight_, h, b, false) && allocSharedOutput(footSwitchOut_, h, b, true);
    return ok ? 0 : 1;
}

// Also works after an initEngineOutputs that failed halfway, since resetting empty storage does
// nothing. Listener counts are left as they are.
void SynthEngine::freeEngineOutputs()
{
    for (VoiceOutput* o : {&kv1_, &kv4_, &gate_, &trigger_, &velocityOut_, &aftertouchOut_, &mixerLeft_, &mixerRight_})
        freeVoiceOutput(*o);
    for (SharedOutput* o : {&pitchBendOut_, &modWheelOut_, &externalOut_, &outLeft_, &outRight_, &footSwitchOut_})
        freeSharedOutput(*o);
}

// A slot or voice out of range is ignored. Null is a valid buffer here and means that nothing is
// plugged in for that voice.
void SynthEngine::connectInput(int slot, const SignalBuffer* buffer, int voice)
{
    if (slot >= 0 && slot < EngineInputSlotCount && voice >= 0 && voice < kMaxVoices)
        inputs_[static_cast<size_t>(slot)][static_cast<size_t>(voice)] = buffer;
}

void SynthEngine::disconnectInput(int slot, int voice) { connectInput(slot, nullptr, voice); }

// At most one of the two pointers is set, and which one tells the caller whether the output has a
// buffer per voice. An unknown kind gives two nulls, which callers must check for.
SynthEngine::OutputRef SynthEngine::outputOf(int kind)
{
    switch (kind) {
    case OutKeyboardTrigger: return {&trigger_, nullptr};
    case OutKeyboardGate: return {&gate_, nullptr};
    case OutKeyboardVoltage1: return {&kv1_, nullptr};
    case OutKeyboardVoltage4: return {&kv4_, nullptr};
    case OutVelocity: return {&velocityOut_, nullptr};
    case OutAftertouch: return {&aftertouchOut_, nullptr};
    case OutMixerLeft: return {&mixerLeft_, nullptr};
    case OutMixerRight: return {&mixerRight_, nullptr};
    case OutModWheel: return {nullptr, &modWheelOut_};
    case OutPitchBend: return {nullptr, &pitchBendOut_};
    case OutExternalAudio: return {nullptr, &externalOut_};
    case OutLeft: return {nullptr, &outLeft_};
    case OutRight: return {nullptr, &outRight_};
    case OutFootSwitch: return {nullptr, &footSwitchOut_};
    default: return {nullptr, nullptr};
    }
}

SignalBuffer* SynthEngine::acquireOutput(int kind, int voice)
{
    const OutputRef out = outputOf(kind);
    if (!out.perVoice && !out.shared)
        return nullptr;
    // Counted for all outputs together as well as per output, so both counts have to move in step
    // here and in releaseOutput.
    ++engineOutputListeners_;
    if (out.perVoice) {
        ++out.perVoice->listeners;
        // An out-of-range voice gets the nearest valid buffer, so a known kind never returns null.
        return &out.perVoice->buffers[static_cast<size_t>(std::clamp(voice, 0, kMaxVoices - 1))];
    }
    ++out.shared->listeners;
    return &out.shared->buffer;
}

// Takes no voice because listeners are counted per output, not per buffer: an output acquired for
// 32 voices needs 32 releases.
void SynthEngine::releaseOutput(int kind)
{
    const OutputRef out = outputOf(kind);
    int32_t* count = out.perVoice ? &out.perVoice->listeners : out.shared ? &out.shared->listeners : nullptr;
    if (!count)
        return;
    *count = std::max(0, *count - 1);
    engineOutputListeners_ = std::max(0, engineOutputListeners_ - 1);
}

} // namespace morvox
