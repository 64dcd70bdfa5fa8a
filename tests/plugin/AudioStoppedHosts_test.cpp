// Hosts whose audio does not run: one that never starts it, one that resumes the instance and
// calls no process, one that stops calling process after playing, one that suspends after playing.
// Parameter writes from the host's thread keep returning however many come, read back as written,
// and the last value of each is the one the engine plays from the first block that runs.
#include "PluginTestKit.h"
#include "TestWatchdog.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <map>
#include <thread>

namespace morvox::test {
namespace {

constexpr int kWrites = 20000;

enum class HostAudio { NeverStarted, ResumedWithoutProcess, StoppedAfterPlaying, SuspendedAfterPlaying };

const char* describe(HostAudio audio)
{
    switch (audio) {
    case HostAudio::NeverStarted: return "never started";
    case HostAudio::ResumedWithoutProcess: return "resumed without process";
    case HostAudio::StoppedAfterPlaying: return "stopped after playing";
    case HostAudio::SuspendedAfterPlaying: return "suspended after playing";
    }
    return "";
}

// The host's parameters that cannot mute the test tone (the mixer, master volume and tune are
// left out), and the master volume, written last.
std::vector<int> writtenIds()
{
    std::vector<int> ids;
    for (int id = 0; id < 116; ++id)
        if (id < 46 || id > 48)
            ids.push_back(id);
    return ids;
}

class StoppedHost {
public:
    StoppedHost(HostAudio audio, int frames) : block_(frames), plugin_(std::make_unique<CMorvox>(&fakeHostCallback))
    {
        fakeHost().tempo = 120.0;
        fakeHost().timeInfo = true;
        // A steady tone from the first block on, whatever else is written.
        plugin_->setParameter(ParamA440Generation, 1.0f);
        dispatch(vst2::effSetSampleRate, 0, 44100.0f);
        dispatch(vst2::effSetBlockSize, block_);
        if (audio == HostAudio::NeverStarted)
            return;
        dispatch(vst2::effMainsChanged, 1);
        if (audio == HostAudio::ResumedWithoutProcess)
            return;
        // On an audio thread of the host's: the writes come from another.
        std::thread audioThread([this] {
            for (int played = 0; played < 100'000; played += block_)
                block();
        });
        audioThread.join();
        if (audio == HostAudio::SuspendedAfterPlaying)
            dispatch(vst2::effMainsChanged, 0);
    }
    CMorvox& plugin() { return *plugin_; }
    void dispatch(vst2::VstInt32 opcode, vst2::VstIntPtr value = 0, float opt = 0.0f)
    {
        vst2::AEffect* e = plugin_->getAeffect();
        e->dispatcher(e, opcode, 0, value, nullptr, opt);
    }
    // The host's audio starts (again), as each of these hosts does in the end.
    void startAudio()
    {
        dispatch(vst2::effSetSampleRate, 0, 44100.0f);
        dispatch(vst2::effMainsChanged, 1);
    }
    Stereo block()
    {
        Stereo out;
        out.left.assign(static_cast<size_t>(block_), 0.0f);
        out.right.assign(static_cast<size_t>(block_), 0.0f);
        float* outs[2] = {out.left.data(), out.right.data()};
        plugin_->processReplacing(nullptr, outs, block_);
        return out;
    }
    // An A played from the first block: the left channel from about 93 ms to 186 ms, past the
    // engine's 10 ms glide from the level it last played.
    std::vector<float> playAPastTheGlide()
    {
        EventList on({noteOn(0, 69)});
        plugin_->processEvents(on.get());
        std::vector<float> played;
        while (played.size() < 8192) {
            const Stereo out = block();
            played.insert(played.end(), out.left.begin(), out.left.end());
        }
        return std::vector<float>(played.begin() + 4096, played.begin() + 8192);
    }
    ProgramRecord chunk()
    {
        void* data = nullptr;
        ProgramRecord record{};
        if (plugin_->getChunk(&data, false) == static_cast<vst2::VstInt32>(sizeof record))
            std::memcpy(&record, data, sizeof record);
        return record;
    }

    // Past this the plug-in takes the audio to have stopped: a few block periods.
    std::chrono::milliseconds stopNoticed() const { return std::chrono::milliseconds(100 + 4 * block_ * 1000 / 44100); }

private:
    int block_;
    ScopedDataFolder folder_;
    std::unique_ptr<CMorvox> plugin_;
};

// 20,000 writes over the ids above, the master volume among them, the last one the volume's.
std::map<int, float> writeMany(CMorvox& plugin, float lastVolume)
{
    const std::vector<int> ids = writtenIds();
    std::map<int, float> last;
    for (int i = 0; i < kWrites - 1; ++i) {
        const int id = i % 50 == 0 ? ParamVolumeGeneral : ids[static_cast<size_t>(i) % ids.size()];
        const float value = static_cast<float>((i * 37) % 101) / 100.0f;
        plugin.setParameter(id, value);
        last[id] = limitedValue(id, value);
    }
    plugin.setParameter(ParamVolumeGeneral, lastVolume);
    last[ParamVolumeGeneral] = lastVolume;
    return last;
}

// The volume written last is what the first blocks play: silence for 0, the tone for 0.8,
// whatever was written before it. With blocks of 8192 frames the plug-in takes the audio for
// running for most of a second after it stopped: the writes meet a full queue meanwhile.
TEST(AudioStoppedHosts, ManyWritesReturnReadBackAndTheLastReachesTheEngine)
{
    const struct {
        HostAudio audio;
        int block;
    } cases[] = {{HostAudio::NeverStarted, 512}, {HostAudio::ResumedWithoutProcess, 512},
                 {HostAudio::StoppedAfterPlaying, 512}, {HostAudio::StoppedAfterPlaying, 8192},
                 {HostAudio::SuspendedAfterPlaying, 512}};
    for (const auto& c : cases)
        for (float lastVolume : {0.0f, 0.8f}) {
            SCOPED_TRACE(std::string(describe(c.audio)) + ", blocks of " + std::to_string(c.block) +
                         ", volume written last " + std::to_string(lastVolume));
            StoppedHost host(c.audio, c.block);
            CMorvox& plugin = host.plugin();
            std::map<int, float> last;
            {
                const TestWatchdog watch("20,000 parameter writes without audio", std::chrono::seconds(60));
                const auto start = std::chrono::steady_clock::now();
                last = writeMany(plugin, lastVolume);
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                std::printf("  %-24s blocks of %4d: %d writes in %lld ms\n", describe(c.audio), c.block, kWrites,
                            static_cast<long long>(ms.count()));
            }
            for (const auto& [id, value] : last)
                EXPECT_EQ(plugin.getParameter(id), value) << "id " << id;
            // Once the plug-in can tell the audio has stopped, the host's copy holds every last
            // value too.
            std::this_thread::sleep_for(host.stopNoticed());
            const ProgramRecord stored = host.chunk();
            for (const auto& [id, value] : last)
                EXPECT_EQ(storedValue(stored, id), value) << "id " << id << " in the chunk";

            host.startAudio();
            const float loudest = peak(host.playAPastTheGlide());
            if (lastVolume == 0.0f)
                EXPECT_LT(loudest, 1e-6f);
            else
                EXPECT_GT(loudest, 0.01f);
        }
}

// Writes that met a full queue while the audio still seemed to run are older than a whole program
// loaded after them: the chunk's or the preset's values play and read back, not theirs.
TEST(AudioStoppedHosts, AWholeProgramLoadedAfterPostedWritesWins)
{
    for (const bool throughChunk : {true, false}) {
        SCOPED_TRACE(throughChunk ? "a chunk" : "the current program set whole");
        StoppedHost host(HostAudio::StoppedAfterPlaying, 8192);
        CMorvox& plugin = host.plugin();
        ProgramRecord silent = throughChunk ? host.chunk() : plugin.getCurrentProgram();
        *paramSlot(silent, ParamVolumeGeneral) = 0.0f;
        {
            const TestWatchdog watch("writes, then a whole program", std::chrono::seconds(60));
            writeMany(plugin, 0.8f);
            if (throughChunk)
                ASSERT_EQ(plugin.setChunk(&silent, static_cast<vst2::VstInt32>(sizeof silent), false), 0);
            else
                plugin.setCurrentProgram(silent);
        }
        EXPECT_EQ(plugin.getParameter(ParamVolumeGeneral), 0.0f);
        std::this_thread::sleep_for(host.stopNoticed());
        EXPECT_EQ(storedValue(host.chunk(), ParamVolumeGeneral), 0.0f);

        host.startAudio();
        EXPECT_LT(peak(host.playAPastTheGlide()), 1e-6f);
    }
}

// Every other writer of the engine's queue in the same hosts, between parameter writes: chunks,
// program changes, the Sound MAP's whole programs, the editor's keyboard and curves. Each returns;
// the parameter writes after the last chunk read back and reach the engine.
TEST(AudioStoppedHosts, EveryWriterOfTheEngineQueueReturns)
{
    for (HostAudio audio : {HostAudio::NeverStarted, HostAudio::ResumedWithoutProcess, HostAudio::StoppedAfterPlaying,
                            HostAudio::SuspendedAfterPlaying}) {
        SCOPED_TRACE(describe(audio));
        StoppedHost host(audio, 512);
        CMorvox& plugin = host.plugin();
        void* data = nullptr;
        const vst2::VstInt32 size = plugin.getChunk(&data, false);
        std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        const ProgramRecord program = plugin.getCurrentProgram();
        float curve[kCurvePoints] = {};
        const std::vector<int> ids = writtenIds();
        std::map<int, float> last;
        {
            const TestWatchdog watch("the queue's writers without audio", std::chrono::seconds(60));
            for (int round = 0; round < 2000; ++round) {
                EXPECT_EQ(plugin.setChunk(chunk.data(), size, false), 0);
                plugin.setProgram(0);
                plugin.setCurrentProgram(program);
                plugin.playNote(60, 100, 0);
                plugin.playNote(60, 0, 0);
                curve[round % kCurvePoints] = static_cast<float>(round % 7) / 7.0f;
                plugin.setTrackingCurve(round % 4, curve);
                last.clear();
                for (int i = 0; i < 10; ++i) {
                    const int id = ids[static_cast<size_t>(round * 10 + i) % ids.size()];
                    const float value = static_cast<float>((round * 10 + i) % 89) / 88.0f;
                    plugin.setParameter(id, value);
                    last[id] = limitedValue(id, value);
                }
                plugin.setParameter(ParamVolumeGeneral, 0.0f);
                last[ParamVolumeGeneral] = 0.0f;
            }
        }
        for (const auto& [id, value] : last)
            EXPECT_EQ(plugin.getParameter(id), value) << "id " << id;
        host.startAudio();
        std::vector<float> played;
        while (played.size() < 8192) {
            const Stereo out = host.block();
            played.insert(played.end(), out.left.begin(), out.left.end());
        }
        EXPECT_LT(peak(std::vector<float>(played.begin() + 4096, played.end())), 1e-6f);
        const ProgramRecord stored = host.chunk();
        for (const auto& [id, value] : last)
            EXPECT_EQ(storedValue(stored, id), value) << "id " << id << " in the chunk";
    }
}

// The audio stops and starts again, again and again, while one host thread writes parameters and
// another loads chunks and programs: no write waits, none races with the blocks (run under
// ThreadSanitizer), and the values written last are what the host reads and the engine plays.
TEST(AudioStoppedHosts, AudioComingAndGoingWhileHostsWrite)
{
    StoppedHost host(HostAudio::StoppedAfterPlaying, 512);
    CMorvox& plugin = host.plugin();
    void* data = nullptr;
    const vst2::VstInt32 size = plugin.getChunk(&data, false);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::atomic<bool> writing{true};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        // Bursts of blocks, each after a pause long enough for the plug-in to take the audio
        // for stopped, and the first block of each starting while the writers are mid-call.
        while (writing.load()) {
            for (int i = 0; i < 8; ++i)
                for (float v : host.block().left)
                    finite = finite && std::isfinite(v);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    std::thread loader([&] {
        while (writing.load()) {
            plugin.setChunk(chunk.data(), size, false);
            plugin.setProgram(0);
        }
    });
    std::map<int, float> last;
    {
        const TestWatchdog watch("writes while the audio comes and goes", std::chrono::seconds(120));
        const std::vector<int> ids = writtenIds();
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 500; ++i) {
                const int id = ids[static_cast<size_t>(i) % ids.size()];
                plugin.setParameter(id, static_cast<float>((round + i) % 10) / 10.0f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        writing = false;
        loader.join();
        audio.join();
        // After the last chunk: these are the values that stay.
        for (size_t i = 0; i < ids.size(); ++i) {
            const float value = static_cast<float>(i % 10) / 10.0f;
            plugin.setParameter(ids[i], value);
            last[ids[i]] = limitedValue(ids[i], value);
        }
    }
    EXPECT_TRUE(finite.load());
    for (const auto& [id, value] : last)
        EXPECT_EQ(plugin.getParameter(id), value) << "id " << id;
    host.block();
    const ProgramRecord stored = host.chunk();
    for (const auto& [id, value] : last)
        EXPECT_EQ(storedValue(stored, id), value) << "id " << id << " in the chunk";
}

// A host that holds its audio thread inside the plug-in's request for the time, until told to go
// on (as one waiting there for a lock its other thread holds while it loads programs).
struct HeldAudioThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    bool inside = false;
};
HeldAudioThread& heldAudio()
{
    static HeldAudioThread held;
    return held;
}
vst2::VstIntPtr holdingHostCallback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    HeldAudioThread& h = heldAudio();
    if (opcode == vst2::audioMasterVersion)
        return vst2::kVstVersion;
    if (opcode == vst2::audioMasterGetTime) {
        std::unique_lock lock(h.mutex);
        h.inside = true;
        h.changed.notify_all();
        h.changed.wait(lock, [&h] { return !h.hold; });
        h.inside = false;
    }
    return 0;
}

// Program changes and chunks fill the engine's queue while no block is rendered: each returns
// (a writer waits for the audio only while a block may still come), and the last chunk is the
// program once the audio goes on.
TEST(AudioStoppedHosts, ProgramsAndChunksReturnWhileTheHostHoldsItsAudioThreadInACallback)
{
    ScopedDataFolder folder;
    CMorvox plugin(&holdingHostCallback);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    float left[512], right[512];
    float* outs[2] = {left, right};
    plugin.processReplacing(nullptr, outs, 512);
    void* data = nullptr;
    plugin.setParameter(ParamVolumeGeneral, 0.3f);
    const vst2::VstInt32 size = plugin.getChunk(&data, false);
    std::vector<uint8_t> quieter(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    HeldAudioThread& h = heldAudio();
    {
        std::lock_guard lock(h.mutex);
        h.hold = true;
    }
    std::thread audio([&] { plugin.processReplacing(nullptr, outs, 512); });
    {
        std::unique_lock lock(h.mutex);
        h.changed.wait(lock, [&h] { return h.inside; });
    }
    {
        const TestWatchdog watch("program changes and chunks with the audio thread held", std::chrono::seconds(60));
        for (int i = 0; i < 40; ++i) {
            plugin.setParameter(ParamVolumeGeneral, 0.9f);
            plugin.setProgram(0);
            EXPECT_EQ(plugin.setChunk(quieter.data(), static_cast<vst2::VstInt32>(quieter.size()), false), 0);
        }
    }
    EXPECT_EQ(plugin.getParameter(ParamVolumeGeneral), 0.3f);
    {
        std::lock_guard lock(h.mutex);
        h.hold = false;
    }
    h.changed.notify_all();
    audio.join();
    plugin.processReplacing(nullptr, outs, 512);
    EXPECT_EQ(plugin.getParameter(ParamVolumeGeneral), 0.3f);
    void* after = nullptr;
    ASSERT_EQ(plugin.getChunk(&after, false), static_cast<vst2::VstInt32>(quieter.size()));
    EXPECT_EQ(std::memcmp(after, quieter.data(), quieter.size()), 0);
}

} // namespace
} // namespace morvox::test
