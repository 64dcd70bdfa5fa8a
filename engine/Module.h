#pragma once
// The contract every patchable engine module keeps, and ModuleBase, which implements the common
// part of it: per-voice output storage with history, listener counting, lazy activity with one
// clearing pass, input pointers with the reading rule, voice count and voice states.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "EngineAlloc.h"
#include "EngineConfig.h"
#include "ModuleParams.h"
#include "SignalBuffer.h"

namespace morvox {

class Module {
public:
    virtual ~Module() = default;
    // 0, or 1 when memory ran out (everything the module allocated is freed again).
    virtual int init(ModuleParams& params, int sizeTag, int rate) = 0;
    virtual void setSampleRate(float rate) = 0;
    virtual int setParams(ModuleParams& params, int code) = 0;
    // Runs every block; returns at once while inactive with nothing left to clear.
    virtual void process() = 0;
    // Counts a listener; null (and not counted) for a port the module does not have.
    virtual SignalBuffer* acquireOutput(int port, int voice) = 0;
    virtual void releaseOutput(int port, int voice) = 0;
    virtual void connectInput(int port, const SignalBuffer* source, int voice) = 0;
    virtual void disconnectInput(int port, int voice) = 0;
    virtual void freeBuffers() = 0;

    // Plain reads, not virtual calls: the engine asks them of every module every block.
    // Something listens to the module.
    bool isActive() const { return active_; }
    // process() has something to do: render for its listeners, or clear once after the last left.
    bool hasWork() const { return active_ || needsClear_; }
    // The state a voice was last given; never VoiceSounding for a module without voice states,
    // nor for a voice at or above the module's voice count.
    int32_t voiceState(int voice) const { return voiceState_[static_cast<size_t>(voice)]; }

protected:
    bool active_ = false;
    bool needsClear_ = false;
    std::array<int32_t, kMaxVoices> voiceState_{};
};

struct ModuleTraits {
    int sizeTag;         // init size tag that takes sizes from the block
    int voiceCountCode;  // setParams code carrying the voice count
    int voiceStateCode;  // setParams code carrying one voice's state; -1 when the module has none
};

struct OutputPort {
    int port;
    bool blockConstant;
    bool voiceShared;
};

template <int NumOutputs, int NumInputs>
class ModuleBase : public Module {
public:
    ModuleBase(const ModuleTraits& traits, const std::array<OutputPort, NumOutputs>& outputs,
               const std::array<int, NumInputs>& inputs)
        : traits_(traits), outputPorts_(outputs), inputPorts_(inputs)
    {
        voiceState_.fill(VoiceIdle);
        for (auto& voices : inputs_)
            voices.fill(nullptr);
    }
    ~ModuleBase() override { freeBuffers(); }
    ModuleBase(const ModuleBase&) = delete;
    ModuleBase& operator=(const ModuleBase&) = delete;

    int init(ModuleParams& params, int sizeTag, int rate) override
    {
        freeBuffers();
        if (sizeTag == traits_.sizeTag) {
            voiceCount_ = std::clamp(params.voiceCount, 1, kMaxVoices);
            blockLength_ = params.blockLength;
            historyLength_ = params.historyLength;
        } else {
            voiceCount_ = 1;
            blockLength_ = 44;
            historyLength_ = 12;
        }
        rate_ = rate > 0 ? static_cast<float>(rate) : static_cast<float>(kDefaultRate);
        tables_ = params.tables;
        const int length = historyLength_ + blockLength_;
        if constexpr (NumOutputs > 0) {
            storage_ = makeEngineBuffer<float>(static_cast<size_t>(NumOutputs * kMaxVoices * length));
            if (!storage_)
                return 1;
            for (int o = 0; o < NumOutputs; ++o)
                for (int v = 0; v < kMaxVoices; ++v) {
                    SignalBuffer& b = outputs_[o][v];
                    b = SignalBuffer{};
                    b.samples = storage_.get() + (o * kMaxVoices + v) * length + historyLength_;
                    b.historyLength = historyLength_;
                    b.blockLength = blockLength_;
                    b.blockConstant = outputPorts_[o].blockConstant ? 1 : 0;
                    b.voiceShared = (v == 0 && outputPorts_[o].voiceShared) ? 1 : 0;
                }
        }
        voiceState_.fill(VoiceIdle);
        listeners_ = 0;
        active_ = false;
        needsClear_ = false;
        if (initModule(params) != 0) {
            freeBuffers();
            return 1;
        }
        return 0;
    }

    void setSampleRate(float rate) override
    {
        rate_ = rate;
        onSampleRate();
    }

    int setParams(ModuleParams& params, int code) override
    {
        if (code == traits_.voiceCountCode)
            setVoiceCount(params.voiceCount);
        else if (traits_.voiceStateCode >= 0 && code == traits_.voiceStateCode)
            voiceState_[static_cast<size_t>(std::clamp(params.voice, 0, voiceCount_ - 1))] = params.voiceState;
        else
            applyParams(params, code);
        return 0;
    }

    void process() override
    {
        if (active_) {
            processActive();
        } else if (needsClear_) {
            needsClear_ = false;
            clearAllStorage();
            onCleared();
        }
    }

    SignalBuffer* acquireOutput(int port, int voice) override
    {
        const int o = outputIndex(port);
        if (o < 0 || !storage_)
            return nullptr;
        const int v = std::clamp(voice, 0, kMaxVoices - 1);
        ++listeners_;
        active_ = true;
        needsClear_ = true;
        onAcquire(o, v);
        return &outputs_[o][v];
    }

    void releaseOutput(int port, int /*voice*/) override
    {
        if (outputIndex(port) < 0)
            return;
        if (listeners_ > 0)
            --listeners_;
        if (listeners_ == 0)
            active_ = false;
    }

    void connectInput(int port, const SignalBuffer* source, int voice) override
    {
        const int i = inputIndex(port);
        if (i < 0 || voice < 0 || voice >= kMaxVoices)
            return;
        inputs_[i][voice] = source;
        onInputChanged(i, voice);
    }

    void disconnectInput(int port, int voice) override { connectInput(port, nullptr, voice); }

    void freeBuffers() override
    {
        freeModule();
        storage_.reset();
        for (auto& voices : outputs_)
            for (auto& b : voices)
                b.samples = nullptr;
    }

    int voiceCount() const { return voiceCount_; }
    int listenerCount() const { return listeners_; }

protected:
    // Extra storage and state of the module; a non-zero result makes init free everything and fail.
    virtual int initModule(ModuleParams&) { return 0; }
    virtual void freeModule() {}
    virtual void onSampleRate() {}
    virtual void applyParams(ModuleParams&, int /*code*/) {}
    virtual void onAcquire(int /*output*/, int /*voice*/) {}
    virtual void onInputChanged(int /*input*/, int /*voice*/) {}
    virtual void onCleared() {}
    virtual void onVoiceDropped(int /*voice*/) {}

    // One block of the active module: every voice below the count that sounds (every voice
    // below the count for modules without voice states).
    virtual void processActive()
    {
        for (int v = 0; v < voiceCount_; ++v)
            if (traits_.voiceStateCode < 0 || voiceState_[static_cast<size_t>(v)] == VoiceSounding)
                renderVoice(v);
    }
    virtual void renderVoice(int /*voice*/) {}

    void setVoiceCount(int count)
    {
        const int old = voiceCount_;
        voiceCount_ = std::clamp(count, 1, kMaxVoices);
        for (int v = voiceCount_; v < old; ++v) {
            voiceState_[static_cast<size_t>(v)] = VoiceIdle;
            for (int o = 0; o < NumOutputs; ++o)
                clearStorage(outputs_[o][v]);
            onVoiceDropped(v);
        }
    }

    void clearAllStorage()
    {
        if (storage_)
            std::memset(storage_.get(), 0,
                        sizeof(float) * static_cast<size_t>(NumOutputs * kMaxVoices * (historyLength_ + blockLength_)));
    }

    int outputIndex(int port) const
    {
        if constexpr (NumOutputs == 1)
            return 0;  // a single output ignores the port
        for (int o = 0; o < NumOutputs; ++o)
            if (outputPorts_[o].port == port)
                return o;
        return -1;
    }

    int inputIndex(int port) const
    {
        for (int i = 0; i < NumInputs; ++i)
            if (inputPorts_[i] == port)
                return i;
        return -1;
    }

    SignalBuffer& output(int o, int voice) { return outputs_[o][voice]; }
    // The source of input i for a voice under the reading rule, or null.
    const SignalBuffer* input(int i, int voice) const { return readInput(inputs_[i].data(), voice); }
    bool inputConnected(int i, int voice) const { return inputs_[i][voice] != nullptr; }
    bool isSounding(int voice) const { return voiceState_[static_cast<size_t>(voice)] == VoiceSounding; }

    ModuleTraits traits_;
    std::array<OutputPort, NumOutputs> outputPorts_;
    std::array<int, NumInputs> inputPorts_;
    std::array<std::array<SignalBuffer, kMaxVoices>, NumOutputs> outputs_{};
    std::array<std::array<const SignalBuffer*, kMaxVoices>, NumInputs> inputs_{};
    const SharedTables* tables_ = nullptr;
    EngineBuffer<float> storage_;
    float rate_ = static_cast<float>(kDefaultRate);
    int voiceCount_ = 1;
    int blockLength_ = kBlockLength;
    int historyLength_ = kHistoryLength;
    int listeners_ = 0;
};

} // namespace morvox
