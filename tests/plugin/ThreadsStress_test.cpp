// One thread renders while others automate parameters, set chunks, change programs and play the
// on-screen keyboard; the rendering thread also automates and reads parameters between its blocks,
// as many hosts do. Run under ThreadSanitizer (MORVOX_TSAN=1 scripts/test.sh) it shows there is
// no data race; in every build it shows that the writers cause no gap in the sound, that the audio
// thread allocates nothing, and what the slowest of each host call took (reported, not judged:
// timing goals belong to the benchmarks).
#include "PluginTestKit.h"
#include "PresetLibraryFixture.h"
#include "Cables.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>

namespace {

// Allocations made on a thread while it is marked as the audio thread.
thread_local bool tAudioThread = false;
std::atomic<long> gAudioAllocations{0};

void* allocate(std::size_t size)
{
    if (tAudioThread)
        gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (tAudioThread)
        gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(size, a, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace morvox::test {
namespace {

constexpr int kBlock = 256;

// The slowest call of one kind, from any thread.
class Worst {
public:
    explicit Worst(const char* name) : name_(name) {}
    template <class F>
    void time(F&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        const long us = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        long seen = worst_.load();
        while (us > seen && !worst_.compare_exchange_weak(seen, us)) {
        }
        calls_.fetch_add(1);
    }
    void report() const
    {
        std::printf("  worst %-28s %8ld us over %ld calls\n", name_, worst_.load(), calls_.load());
        ::testing::Test::RecordProperty(std::string("worst_us_") + name_, static_cast<int>(worst_.load()));
    }
    long calls() const { return calls_.load(); }

private:
    const char* name_;
    std::atomic<long> worst_{0};
    std::atomic<long> calls_{0};
};

// Parameters the writers move: everything the host automates except what could mute the test
// tone (mixer levels and pan, master volume and tune).
std::vector<int> automatedIds()
{
    std::vector<int> ids;
    for (int id = 0; id < 118; ++id)
        if (id < 46 || (id > 48 && id < 116))
            ids.push_back(id);
    return ids;
}

TEST(ThreadsStress, WritersNeitherRaceNorSilenceTheAudio)
{
    LinkedPlayer p;
    CMorvox& plugin = p.plugin();
    // A steady tone that every chunk keeps: any gap in it is a gap the writers caused.
    p.set(ParamA440Generation, 1.0f);
    std::vector<std::vector<uint8_t>> chunks;
    for (float cutoff : {0.2f, 0.5f, 0.9f}) {
        p.set(ParamCoarseTuneFilter, cutoff);
        p.set(ParamSpeedLfo, cutoff);
        void* data = nullptr;
        const auto size = plugin.getChunk(&data, false);
        chunks.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    Stereo out;
    out.left.reserve(kBlock);
    out.right.reserve(kBlock);
    auto previousCall = std::chrono::steady_clock::now();
    p.block(out, kBlock);  // the first block starts the tone

    std::atomic<bool> stop{false};
    std::atomic<long> programs{0}, keys{0};
    const std::vector<int> ids = automatedIds();
    Worst setParameter("setParameter"), getParameter("getParameter"), renderSetParameter("setParameter (audio thread)"),
        renderGetParameter("getParameter (audio thread)"), setChunk("setChunk"), setProgram("setProgram"),
        getChunk("getChunk"), getProgramName("getProgramName"), playNote("playNote"), processEvents("processEvents"),
        processReplacing("processReplacing");

    std::thread automation([&] {
        std::minstd_rand random(1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        while (!stop.load()) {
            const int id = ids[random() % ids.size()];
            setParameter.time([&] { plugin.setParameter(id, value(random)); });
            getParameter.time([&] { plugin.getParameter(id); });
        }
    });
    std::thread host([&] {
        for (size_t i = 0; !stop.load(); ++i) {
            std::vector<uint8_t> chunk = chunks[i % chunks.size()];
            setChunk.time([&] { EXPECT_EQ(plugin.setChunk(chunk.data(), static_cast<vst2::VstInt32>(chunk.size()), false), 0); });
            setProgram.time([&] { plugin.setProgram(0); });
            programs.fetch_add(1);
            void* data = nullptr;
            getChunk.time([&] { plugin.getChunk(&data, false); });
            char name[24];
            getProgramName.time([&] { plugin.getProgramName(name); });
            // back to back: the queue fills, and the other threads meet a busy model
        }
    });
    std::thread keyboard([&] {
        for (int note = 48; !stop.load(); note = note < 84 ? note + 1 : 48) {
            playNote.time([&] { plugin.playNote(note, 100, 0); });
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            playNote.time([&] { plugin.playNote(note, 0, 0); });
            keys.fetch_add(1);
        }
    });

    // The audio thread: MIDI, a block and a few parameter calls, again and again, allocating nothing.
    std::vector<EventList> midi;
    for (int i = 0; i < 16; ++i)
        midi.emplace_back(std::vector<MidiMessage>{noteOn(i * 7, 40 + i), {i * 9, 0xE0, uint8_t(i * 8), 0x40},
                                                   control(i * 11, 1, i * 8), {100, 0xD0, uint8_t(i * 8), 0},
                                                   control(120, 64, i % 2 ? 127 : 0), noteOff(200, 40 + i)});
    // After 20 ms without a callback the plug-in takes the audio to have stopped and lets a writer
    // apply a program straight into the engine; a callback that comes back meanwhile is silent
    // until that writer is done. This thread is no real-time one and may pause that long on a
    // loaded machine, even inside a call before the plug-in has marked it as begun. So a block
    // that returns 20 ms or more after the previous one began follows a pause: its silence, until
    // the tone sounds again, is not the writers' doing. The blocks between pauses must add up.
    using Clock = std::chrono::steady_clock;
    constexpr auto kAudioStopped = std::chrono::milliseconds(20);
    int longestGap = 0, gap = 0;
    long blocks = 0, steadyBlocks = 0, pauses = 0;
    bool afterPause = false;
    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto enough = [&] {
        return steadyBlocks >= 400 && setParameter.calls() > 100 && setChunk.calls() > 5 && keys.load() > 10;
    };
    for (; (!enough() || Clock::now() < end) && Clock::now() < deadline; ++blocks) {
        tAudioThread = true;
        processEvents.time([&] { plugin.processEvents(midi[size_t(blocks) % midi.size()].get()); });
        float* outs[2] = {out.left.data(), out.right.data()};
        const auto called = Clock::now();
        processReplacing.time([&] { plugin.processReplacing(nullptr, outs, kBlock); });
        if (Clock::now() - previousCall >= kAudioStopped) {
            afterPause = true;
            ++pauses;
        }
        previousCall = called;
        const bool steady = !afterPause;
        const int id = ids[size_t(blocks * 7) % ids.size()];
        renderSetParameter.time([&] { plugin.setParameter(id, static_cast<float>(blocks % 10) * 0.1f); });
        renderGetParameter.time([&] { plugin.getParameter(id); });
        tAudioThread = false;
        for (int i = 0; i < kBlock; ++i) {
            const bool silent = out.left[size_t(i)] == 0.0f && out.right[size_t(i)] == 0.0f;
            afterPause = afterPause && silent;
            gap = silent && !afterPause ? gap + 1 : 0;
            longestGap = std::max(longestGap, gap);
        }
        steadyBlocks += steady ? 1 : 0;
    }
    stop = true;
    automation.join();
    host.join();
    keyboard.join();

    for (const Worst* w : {&setParameter, &getParameter, &renderSetParameter, &renderGetParameter, &setChunk, &setProgram,
                           &getChunk, &getProgramName, &playNote, &processEvents, &processReplacing})
        w->report();
    EXPECT_EQ(gAudioAllocations.load(), 0);
    // Every chunk releases all notes, which clears the engine's output queue (under one engine block).
    EXPECT_LT(longestGap, 44) << "the tone broke off while others wrote";
    EXPECT_GE(steadyBlocks, 400);
    EXPECT_GT(setParameter.calls(), 100);
    EXPECT_GT(setChunk.calls(), 5);
    EXPECT_GT(keys.load(), 10);
    RecordProperty("blocks", static_cast<int>(blocks));
    RecordProperty("pauses", static_cast<int>(pauses));
    RecordProperty("chunks", static_cast<int>(setChunk.calls()));
}

// The audio thread routes mapped controllers and NRPNs, learns and glides, while the GUI thread
// learns, drains, copies, deletes and selects maps and restores chunks, and the host reads chunks: the audio side
// only tries the control locks, the others take them in order, and nothing allocates in audio.
// What the engine holds of a program, as far as it shows.
struct EngineView {
    std::vector<float> values;
    std::vector<int32_t> sources;
    bool operator==(const EngineView&) const = default;
};
EngineView viewOf(const SynthEngine& e)
{
    EngineView v;
    v.values = {e.masterGainTarget(), e.masterTune(), e.portamentoRate(), e.bendRange(),
                e.oscillatorWidth(0), e.oscillatorWidth(1), e.oscillatorWidth(2), float(e.voiceCountSetting())};
    for (int32_t jack = 0; jack < InputJackCount; ++jack)
        v.sources.push_back(e.patchBay().source(jack));
    return v;
}

// A host thread sets chunks as fast as it can while the audio renders: each set stores its record
// (the chunk read right after it is the one set), the engine takes at most one whole state per
// block whatever the writer does, and once the flood ends it holds the last state set, as an
// instance given only that chunk does.
TEST(ThreadsStress, AFloodOfChunksCostsTheAudioOneStateABlock)
{
    LinkedPlayer p;
    CMorvox& plugin = p.plugin();
    std::vector<std::vector<uint8_t>> chunks;
    for (int k = 0; k < 3; ++k) {
        const float v = 0.2f + 0.3f * float(k);
        for (int id : {ParamVolumeGeneral, ParamTuneGeneral, ParamWidthOsc2, ParamWidthOsc3, ParamPortamento})
            plugin.setParameter(id, v);
        plugin.setParameter(ParamInAudio1Vca, k == 1 ? float(OUTPUT_RINGMOD) : kCableDefault);
        void* data = nullptr;
        const auto size = plugin.getChunk(&data, false);
        chunks.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    constexpr int kSets = 400;
    std::atomic<bool> done{false};
    std::atomic<int> misread{0};
    std::thread writer([&] {
        for (int i = 0; i < kSets; ++i) {
            std::vector<uint8_t>& c = chunks[size_t(i) % chunks.size()];
            EXPECT_EQ(plugin.setChunk(c.data(), vst2::VstInt32(c.size()), false), 0);
            void* data = nullptr;
            const auto size = plugin.getChunk(&data, false);
            if (size != vst2::VstInt32(c.size()) || std::memcmp(data, c.data(), c.size()) != 0)
                misread.fetch_add(1);
        }
        done = true;
    });
    Stereo out(p.block(kBlock));
    int blocks = 0;
    const long allocations = gAudioAllocations.load();
    tAudioThread = true;
    while (!done.load()) {
        p.block(out, kBlock);
        ++blocks;
    }
    tAudioThread = false;
    EXPECT_EQ(gAudioAllocations.load(), allocations) << "the audio thread allocated";
    writer.join();
    for (int i = 0; i < 4; ++i)
        p.block(out, kBlock);
    EXPECT_EQ(misread.load(), 0) << "a chunk read right after a set was not the one set";
    EXPECT_EQ(plugin.mostStatesAppliedInABlock(), 1u) << "over " << blocks << " blocks";
    const std::vector<uint8_t>& last = chunks[size_t(kSets - 1) % chunks.size()];
    LinkedPlayer reference;
    ASSERT_EQ(reference.plugin().setChunk(const_cast<uint8_t*>(last.data()), vst2::VstInt32(last.size()), false), 0);
    reference.block(kBlock);
    EXPECT_TRUE(viewOf(plugin.engine()) == viewOf(reference.plugin().engine()));
    // The view tells the states apart: another chunk gives another one.
    std::vector<uint8_t>& another = chunks[size_t(kSets) % chunks.size()];
    ASSERT_EQ(reference.plugin().setChunk(another.data(), vst2::VstInt32(another.size()), false), 0);
    reference.block(kBlock);
    EXPECT_FALSE(viewOf(plugin.engine()) == viewOf(reference.plugin().engine()));
    void* data = nullptr;
    const auto size = plugin.getChunk(&data, false);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), last);
}

// Of the work queued between two whole states only the older state's is passed over: a note from
// the editor's keyboard between them still plays.
TEST(ThreadsStress, ANoteBetweenTwoQueuedStatesStillPlays)
{
    LinkedPlayer p;
    CMorvox& plugin = p.plugin();
    void* data = nullptr;
    const auto size = plugin.getChunk(&data, false);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    p.block(kBlock); // the audio runs: what another thread writes now is queued for the next block
    std::thread([&] {
        EXPECT_EQ(plugin.setChunk(chunk.data(), vst2::VstInt32(chunk.size()), false), 0);
        plugin.playNote(60, 100, 0);
        plugin.setProgram(0);
    }).join();
    p.block(kBlock);
    bool playing = false;
    for (int v = 0; v < kMaxVoices; ++v)
        playing = playing || plugin.engine().voiceNote(v) == 60;
    EXPECT_TRUE(playing);
    EXPECT_EQ(plugin.mostStatesAppliedInABlock(), 1u);
}

// The same flood through the built library, as a host's state restore meets its audio thread:
// every chunk read right after a set is the one set, the sound stays finite, and once the flood
// ends the instrument answers the last state set.
TEST(ThreadsStress, AFloodOfChunksThroughTheBuiltPlugin)
{
    SharedObjectPlayer p(44100.0f, kBlock);
    std::vector<std::vector<uint8_t>> chunks;
    for (int k = 0; k < 3; ++k) {
        for (int id : {ParamVolumeGeneral, ParamTuneGeneral, ParamWidthOsc2})
            p.set(id, 0.2f + 0.3f * float(k));
        chunks.push_back(p.chunk());
    }
    constexpr int kSets = 300;
    std::atomic<bool> done{false};
    std::atomic<int> misread{0};
    std::thread writer([&] {
        host::VstHost& h = p.host();
        for (int i = 0; i < kSets; ++i) {
            const std::vector<uint8_t>& c = chunks[size_t(i) % chunks.size()];
            EXPECT_EQ(h.setChunk(c), 0);
            if (h.getChunk() != c)
                misread.fetch_add(1);
        }
        done = true;
    });
    bool finite = true;
    p.events({noteOn(0, 60)});
    while (!done.load()) {
        const Stereo out = p.block(kBlock);
        finite = finite && std::all_of(out.left.begin(), out.left.end(), [](float v) { return std::isfinite(v); });
    }
    writer.join();
    p.block(kBlock);
    EXPECT_TRUE(finite);
    EXPECT_EQ(misread.load(), 0);
    const std::vector<uint8_t>& last = chunks[size_t(kSets - 1) % chunks.size()];
    EXPECT_EQ(p.chunk(), last);
    EXPECT_FLOAT_EQ(p.get(ParamVolumeGeneral), 0.2f + 0.3f * float((kSets - 1) % 3));
}

TEST(ThreadsStress, ControlMapsChangeWhileTheAudioPlays)
{
    ScopedDataFolder data;
    data.put("control/Live.xml", "<map name=\"Live\" id=\"0\"><map name=\"map\">"
                                 "<control type=\"cc\" id=\"20\"><entry param=\"0\"/><entry param=\"2\"/></control>"
                                 "<control type=\"nrpn\" id=\"259\"><entry param=\"5\"/></control></map></map>");
    auto instance = std::make_unique<CMorvox>(&fakeHostCallback);
    CMorvox& plugin = *instance;
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    ControlManager& manager = plugin.controlManager();
    ASSERT_EQ(manager.currentMap()->name(), "Live");
    void* data0 = nullptr;
    const auto size = plugin.getChunk(&data0, false);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data0), static_cast<uint8_t*>(data0) + size);

    std::atomic<bool> stop{false};
    std::atomic<long> guiRounds{0};
    std::thread gui([&] {
        for (int round = 0; !stop.load(); ++round) {
            manager.setLearnParameter(round % 40);
            manager.setLearning(round % 3 != 0);
            manager.drainAssignmentRequests();
            manager.setLearnMin(0.1f);
            manager.assign(ControllerCC, 21 + round % 5, 50 + round % 10);
            if (round % 10 == 3) {
                std::vector<uint8_t> c = chunk;
                plugin.setChunk(c.data(), static_cast<vst2::VstInt32>(c.size()), false);
            }
            if (round % 200 == 7) {
                manager.saveMapAs("Copy" + juce::String(round));
                manager.deleteCurrentMap();
                manager.selectMap("Live");
            }
            guiRounds.fetch_add(1);
        }
    });
    std::thread host([&] {
        while (!stop.load()) {
            void* d = nullptr;
            plugin.getChunk(&d, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::vector<EventList> midi;
    for (int i = 0; i < 16; ++i)
        midi.emplace_back(std::vector<MidiMessage>{control(0, 20, i * 8), control(3, 21 + i % 5, 127 - i * 8),
                                                   control(5, 99, 1), control(5, 98, 3), control(6, 6, i * 8),
                                                   control(9, 101, 0), control(9, 100, 0), control(10, 6, 2 + i)});
    Stereo out;
    out.left.resize(kBlock);
    out.right.resize(kBlock);
    long blocks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (blocks < 300 || guiRounds.load() < 50 || std::chrono::steady_clock::now() < end) {
        tAudioThread = true;
        plugin.processEvents(midi[size_t(blocks) % midi.size()].get());
        float* outs[2] = {out.left.data(), out.right.data()};
        plugin.processReplacing(nullptr, outs, blocks % 2 ? kBlock : 64);
        tAudioThread = false;
        ++blocks;
    }
    stop = true;
    gui.join();
    host.join();
    EXPECT_EQ(manager.mapCount(), 1);
    instance.reset();
    EXPECT_EQ(gAudioAllocations.load(), 0);
    RecordProperty("blocks", static_cast<int>(blocks));
    RecordProperty("guiRounds", static_cast<int>(guiRounds.load()));
}

// A host may hold its own lock inside audioMasterAutomate while its other threads call in. The
// plug-in holds no lock of its own across a host callback, so none of those calls waits for it.
TEST(ThreadsStress, NoHostCallWaitsWhileAnotherThreadIsInsideAHostCallback)
{
    SharedObjectPlayer p(44100.0f, 256);
    host::VstHost& host = p.host();
    vst2::AEffect* e = p.effect();
    const std::vector<uint8_t> chunk = host.getChunk();
    std::mutex m;
    std::condition_variable changed;
    bool inside = false, release = false, done = false;
    std::atomic<bool> first{true};
    host.answerOverride = [&](vst2::VstInt32 opcode, void*) -> std::optional<vst2::VstIntPtr> {
        if (opcode == vst2::audioMasterAutomate && first.exchange(false)) {
            std::unique_lock lock(m);
            inside = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        return std::nullopt;
    };
    std::thread program([&] { host.dispatch(vst2::effSetProgram, 0, 0); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::thread caller([&] {
        e->setParameter(e, 5, 0.3f);
        const float read = e->getParameter(e, 5);
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        e->processReplacing(e, nullptr, outputs, 256);
        host.setChunk(chunk);
        host.getChunk();
        e->setParameter(e, 6, 0.7f);
        std::lock_guard lock(m);
        done = read == 0.3f;
        changed.notify_all();
    });
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return done; }))
            << "a host call waited while another thread was inside a host callback";
        release = true;
        changed.notify_all();
    }
    caller.join();
    program.join();
    EXPECT_EQ(e->getParameter(e, 6), 0.7f);
}

// Two presets saved earlier by an instance: the held key's gate patched to the output, the
// second one (Default1) louder.
void saveTwoPresets()
{
    CMorvox saver(&fakeHostCallback);
    saver.setParameter(ParamInLeftMixer, kGateProbe);
    saver.setParameter(ParamVolumeGeneral, 0.3f);
    EXPECT_EQ(saver.saveAsNewBank(), 0); // Default0 / Default0 / Default0
    saver.setParameter(ParamVolumeGeneral, 0.9f);
    EXPECT_EQ(saver.saveAsNewPreset(0, 0), 0); // Default1
}

struct SwitchResult {
    float before = 0.0f, after = 0.0f; // peaks
    bool gapFree = true;
    int lateBlocks = -1; // blocks after the one carrying the change until the louder one sounded
};

// The start-up place is "All", its one sub-bank, preset 0: the quieter one. A bank select, a
// sub-bank select and a program change ask for preset 1 of the first bank, in the events of one
// block, while blocks go on.
template <class Events, class Render>
SwitchResult switchByMidi(Events events, Render render)
{
    SwitchResult r;
    Stereo out{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    // The key goes down again in every block: a load releases every note before its block's notes.
    EventList key({noteOn(0, 60)});
    auto block = [&] {
        std::fill(out.left.begin(), out.left.end(), 0.0f);
        tAudioThread = true;
        events(key.get());
        render(out);
        tAudioThread = false;
        r.gapFree = r.gapFree && !silent(out.left);
        return peak(out.left);
    };
    for (int b = 0; b < 40; ++b)
        r.before = block();
    r.gapFree = true; // from here on
    EventList select({control(0, 0, 1), control(0, 32, 1), {0, 0xC0, 1, 0}});
    tAudioThread = true;
    events(select.get());
    tAudioThread = false;
    for (int i = 0; i < 20; ++i) {
        const float p = block();
        if (p > r.before * 1.6f) {
            r.lateBlocks = i;
            for (int b = 0; b < 20; ++b)
                r.after = block();
            return r;
        }
    }
    return r;
}

// A program change to the preset already selected loads nothing, so the edits made to it stay;
// one to the other preset loads it.
TEST(ThreadsStress, ProgramChangeToTheCurrentPresetLoadsNothing)
{
    ScopedDataFolder data;
    saveTwoPresets();
    CMorvox plugin(&fakeHostCallback);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    Stereo out{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    auto send = [&](std::vector<MidiMessage> midi) {
        EventList list(midi);
        plugin.processEvents(list.get());
        float* outs[2] = {out.left.data(), out.right.data()};
        plugin.processReplacing(nullptr, outs, kBlock);
    };
    // To the first bank's first preset, then an edit.
    send({control(0, 0, 1), control(0, 32, 1), {0, 0xC0, 1, 0}});
    send({{0, 0xC0, 0, 0}});
    ASSERT_EQ(plugin.currentNames().preset, "Default0");
    plugin.setParameter(ParamCoarseTuneFilter, 0.8f);
    send({{0, 0xC0, 0, 0}});
    EXPECT_EQ(plugin.getParameter(ParamCoarseTuneFilter), 0.8f) << "the same preset is not loaded again";
    send({{0, 0xC0, 1, 0}});
    EXPECT_EQ(plugin.currentNames().preset, "Default1");
    EXPECT_NE(plugin.getParameter(ParamCoarseTuneFilter), 0.8f);
    EXPECT_FLOAT_EQ(plugin.getParameter(ParamVolumeGeneral), 0.9f) << "the host reads the loaded program";
}

// Through the built plug-in and the test host: the new program sounds in the block that carries
// the change, and no block goes silent.
TEST(ThreadsStress, ProgramChangeThroughTheBuiltPlugin)
{
    ScopedDataFolder data;
    saveTwoPresets();
    host::VstHost host;
    ASSERT_TRUE(host.load(std::string(MORVOX_VST_DIR) + "/Morvox.so")) << host.error();
    host.start(44100.0f, kBlock);
    vst2::AEffect* e = host.effect();
    const SwitchResult r = switchByMidi(
        [&](vst2::VstEvents* list) { e->dispatcher(e, vst2::effProcessEvents, 0, 0, list, 0.0f); },
        [&](Stereo& out) {
            float* outs[2] = {out.left.data(), out.right.data()};
            e->processReplacing(e, nullptr, outs, kBlock);
        });
    EXPECT_GT(r.before, 0.0f);
    EXPECT_EQ(r.lateBlocks, 0) << "the program change did not sound in its own block";
    EXPECT_GT(r.after, r.before * 1.6f);
    EXPECT_TRUE(r.gapFree) << "a block went silent";
}

// The same inside: the audio thread loads the program itself, allocating nothing and never taking
// the process lock, while nothing else runs.
TEST(ThreadsStress, ProgramChangeLoadsOnTheAudioThreadWithoutAllocating)
{
    ScopedDataFolder data;
    saveTwoPresets();
    CMorvox plugin(&fakeHostCallback);
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    gAudioAllocations = 0; // the test host of other tests allocates on its audio thread
    int locked = 0;
    const SwitchResult r = switchByMidi([&](vst2::VstEvents* list) { plugin.processEvents(list); },
                                        [&](Stereo& out) {
                                            locked += plugin.processLock()->isLocked() ? 1 : 0;
                                            float* outs[2] = {out.left.data(), out.right.data()};
                                            plugin.processReplacing(nullptr, outs, kBlock);
                                        });
    EXPECT_EQ(r.lateBlocks, 0);
    EXPECT_GT(r.after, r.before * 1.6f);
    EXPECT_TRUE(r.gapFree);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(gAudioAllocations.load(), 0);
    EXPECT_EQ(plugin.currentNames(), (PresetNames{"Default0", "Default0", "Default1"}));
}

} // namespace
} // namespace morvox::test
