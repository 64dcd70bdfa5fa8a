#pragma once
// Two ways to drive an instrument instance in tests, with the same small surface:
// - SharedObjectPlayer loads the built Morvox.so through the test host, as a real host does;
// - LinkedPlayer builds a CMorvox from the static library, for what only the inside can show
//   (the process lock, the engine's view, counters) and for the ThreadSanitizer run.
// Both send MIDI with explicit sample offsets and render host blocks of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CMorvox.h"
#include "TestDataFolder.h"
#include "VstHost.h"

namespace morvox::test {

using host::MidiMessage;

inline MidiMessage noteOn(int delta, int note, int velocity = 100) { return {delta, 0x90, uint8_t(note), uint8_t(velocity)}; }
inline MidiMessage noteOff(int delta, int note) { return {delta, 0x80, uint8_t(note), 0}; }
inline MidiMessage control(int delta, int controller, int value) { return {delta, 0xB0, uint8_t(controller), uint8_t(value)}; }

struct Stereo {
    std::vector<float> left, right;
};

// Index of the first sample that is not exactly 0, or -1.
inline int firstSound(const std::vector<float>& x)
{
    const auto it = std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; });
    return it == x.end() ? -1 : static_cast<int>(it - x.begin());
}
inline int lastSound(const std::vector<float>& x)
{
    const auto it = std::find_if(x.rbegin(), x.rend(), [](float v) { return v != 0.0f; });
    return it == x.rend() ? -1 : static_cast<int>(x.rend() - it) - 1;
}
inline bool silent(const std::vector<float>& x) { return firstSound(x) < 0; }
inline float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// A host event list that owns its storage.
class EventList {
public:
    explicit EventList(const std::vector<MidiMessage>& midi)
        : events_(midi.size()), storage_(sizeof(vst2::VstEvents) + midi.size() * sizeof(vst2::VstEvent*))
    {
        auto* list = reinterpret_cast<vst2::VstEvents*>(storage_.data());
        list->numEvents = static_cast<vst2::VstInt32>(midi.size());
        for (size_t i = 0; i < midi.size(); ++i) {
            vst2::VstMidiEvent& e = events_[i];
            e.type = vst2::kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = midi[i].deltaFrames;
            e.midiData[0] = static_cast<char>(midi[i].status);
            e.midiData[1] = static_cast<char>(midi[i].data1);
            e.midiData[2] = static_cast<char>(midi[i].data2);
            list->events[i] = reinterpret_cast<vst2::VstEvent*>(&e);
        }
    }
    vst2::VstEvents* get() { return reinterpret_cast<vst2::VstEvents*>(storage_.data()); }

private:
    std::vector<vst2::VstMidiEvent> events_;
    std::vector<unsigned char> storage_;
};

// Patches an engine signal straight into the left output, so that notes show without any
// oscillator: the keyboard gate of each sounding voice, or its first envelope.
inline constexpr float kGateProbe = static_cast<float>(OUTPUT_KEYBOARD_GATE);
inline constexpr float kEnvelopeProbe = static_cast<float>(OUTPUT_ENVELOPPE1);

class SharedObjectPlayer {
public:
    explicit SharedObjectPlayer(float rate = 44100.0f, int block = 512, const std::string& library = "Morvox.so")
    {
        if (!host_.load(std::string(MORVOX_VST_DIR) + "/" + library))
            ADD_FAILURE() << host_.error();
        host_.start(rate, block);
    }
    vst2::AEffect* effect() { return host_.effect(); }
    host::VstHost& host() { return host_; }

    void events(const std::vector<MidiMessage>& midi)
    {
        EventList list(midi);
        host_.dispatch(vst2::effProcessEvents, 0, 0, list.get());
    }
    Stereo block(int frames, float prefill = 0.0f, float** inputs = nullptr)
    {
        Stereo out{std::vector<float>(size_t(frames), prefill), std::vector<float>(size_t(frames), prefill)};
        float* outs[2] = {out.left.data(), out.right.data()};
        effect()->processReplacing(effect(), inputs, outs, frames);
        return out;
    }
    // The host reaches ids 0..117; the rest of the program travels in the chunk (whose loading
    // releases every note).
    void set(int id, float value)
    {
        if (id >= 0 && id < CMorvox::kHostParameters) {
            effect()->setParameter(effect(), id, value);
            return;
        }
        std::vector<uint8_t> bytes = chunk();
        std::memcpy(bytes.data() + chunkOffset(id), &value, sizeof value);
        ASSERT_EQ(setChunk(bytes), 0);
    }
    float get(int id)
    {
        if (id >= 0 && id < CMorvox::kHostParameters)
            return effect()->getParameter(effect(), id);
        float value = 0.0f;
        std::memcpy(&value, chunk().data() + chunkOffset(id), sizeof value);
        return value;
    }
    static size_t chunkOffset(int id) { return static_cast<size_t>(kParams[static_cast<size_t>(id)].offset); }
    std::vector<uint8_t> chunk() { return host_.getChunk(); }
    vst2::VstIntPtr setChunk(const std::vector<uint8_t>& bytes) { return host_.setChunk(bytes); }

private:
    ScopedDataFolder folder_;
    host::VstHost host_;
};

// The host side of a LinkedPlayer: version and time information with a settable tempo.
struct FakeHostState {
    std::atomic<double> tempo{120.0};
    std::atomic<bool> timeInfo{true};
    vst2::VstTimeInfo info{};
};
inline FakeHostState& fakeHost()
{
    static FakeHostState state;
    return state;
}
inline vst2::VstIntPtr fakeHostCallback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    FakeHostState& h = fakeHost();
    switch (opcode) {
    case vst2::audioMasterVersion: return vst2::kVstVersion;
    case vst2::audioMasterGetTime:
        if (!h.timeInfo.load())
            return 0;
        // Only the audio thread asks for it.
        h.info.tempo = h.tempo.load();
        h.info.sampleRate = 44100.0;
        h.info.flags = vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying;
        return reinterpret_cast<vst2::VstIntPtr>(&h.info);
    default: return 0;
    }
}

class LinkedPlayer {
public:
    explicit LinkedPlayer(float rate = 44100.0f) : plugin_(std::make_unique<CMorvox>(&fakeHostCallback))
    {
        fakeHost().tempo = 120.0;
        fakeHost().timeInfo = true;
        plugin_->setSampleRate(rate);
        plugin_->resume();
    }
    CMorvox& plugin() { return *plugin_; }

    void events(const std::vector<MidiMessage>& midi)
    {
        EventList list(midi);
        plugin_->processEvents(list.get());
    }
    void block(Stereo& out, int frames, float prefill = 0.0f)
    {
        out.left.assign(size_t(frames), prefill);
        out.right.assign(size_t(frames), prefill);
        float* outs[2] = {out.left.data(), out.right.data()};
        plugin_->processReplacing(nullptr, outs, frames);
    }
    Stereo block(int frames, float prefill = 0.0f)
    {
        Stereo out;
        block(out, frames, prefill);
        return out;
    }
    void set(int id, float value) { plugin_->setParameter(id, value); }
    float get(int id) { return plugin_->getParameter(id); }

private:
    ScopedDataFolder folder_;
    std::unique_ptr<CMorvox> plugin_;
};

} // namespace morvox::test
