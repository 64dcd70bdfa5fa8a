#pragma once
// A small VST 2.4 host for tests and the command line: loads a plug-in library, answers its
// callbacks (recording each with its thread), sends MIDI with sample offsets and renders audio.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Vst2Abi.h"

namespace morvox::host {

struct HostCall {
    vst2::VstInt32 opcode;
    vst2::VstInt32 index;
    vst2::VstIntPtr value;
    float opt;
    std::thread::id thread;
};

struct MidiMessage {
    int deltaFrames;
    uint8_t status, data1, data2;
};

class VstHost {
public:
    VstHost();
    ~VstHost();
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    using Entry = vst2::AEffect* (*)(vst2::audioMasterCallback);

    // Loads the library and creates one instance; false with error() set on failure.
    bool load(const std::string& path);
    // The same with an entry point linked into the calling program.
    bool attach(Entry entry);
    // Creates one more instance from the loaded library (null when the plug-in refuses).
    vst2::AEffect* createInstance();
    // Closes (and so deletes) one instance, the first one included.
    void close(vst2::AEffect* effect);
    void unload();
    const std::string& error() const { return error_; }
    vst2::AEffect* effect() const { return effect_; }

    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);
    std::string getString(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, size_t size = 256);
    vst2::VstIntPtr canDo(const char* text);

    void start(float sampleRate, int blockSize);  // sample rate, block size, resume
    void stop();
    // Renders frames in blocks of the start size, sending the events due in each block first. The
    // inputs feed the plug-in's two input channels (silence past their ends). With pacedInRealTime
    // each block waits for its time, as a host playing live calls them.
    void render(std::vector<MidiMessage> midi, const std::vector<float>& inputLeft, std::vector<float>& left,
                std::vector<float>& right, int frames);
    void render(std::vector<MidiMessage> midi, const std::vector<float>& inputLeft,
                const std::vector<float>& inputRight, std::vector<float>& left, std::vector<float>& right,
                int frames);

    std::vector<uint8_t> getChunk();
    vst2::VstIntPtr setChunk(const std::vector<uint8_t>& bytes);

    // Host answers.
    vst2::VstIntPtr versionAnswer = vst2::kVstVersion;
    std::string vendor = "Morvox Test Host";
    std::string product = "morvox-host";
    double tempo = 120.0;
    bool timeInfoAvailable = true;
    bool pacedInRealTime = false;
    // Consulted (after recording) before the answers above: an answer replaces the host's own; it
    // may also throw, as a misbehaving host would.
    std::function<std::optional<vst2::VstIntPtr>(vst2::VstInt32 opcode, void* ptr)> answerOverride;

    std::vector<HostCall> calls() const;
    size_t countCalls(vst2::VstInt32 opcode) const;
    void clearCalls();

    static bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                         int sampleRate);

    // A WAV file's first two channels (a mono file gives the same samples twice), 16-, 24- or
    // 32-bit PCM or 32-bit float; a data chunk cut short gives the frames it holds, and samples
    // that are no finite number are read as 0. Empty with the reason in error when the file is
    // missing, unreadable or no such WAV file.
    struct Wav {
        int sampleRate = 0;
        std::vector<float> left, right;
        std::string error;
    };
    static Wav readWav(const std::string& path);

private:
    static vst2::VstIntPtr callback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                    vst2::VstIntPtr value, void* ptr, float opt);
    vst2::VstIntPtr answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                           float opt);

    bool createFirst();

    void* library_ = nullptr;
    Entry entry_ = nullptr;
    vst2::AEffect* effect_ = nullptr;
    std::vector<vst2::AEffect*> extra_;
    std::string error_;
    float sampleRate_ = 44100.0f;
    int blockSize_ = 512;
    double samplePos_ = 0.0;
    vst2::VstTimeInfo timeInfo_{};
    mutable std::mutex callsMutex_;
    std::vector<HostCall> calls_;
};

} // namespace morvox::host
