// MIDI program changes through the built instrument, with our bank autoloaded: a program change
// takes effect in the block that carries it, before that block's notes, so no note that comes
// with it or after it is cut, and the same MIDI renders the same audio whether the host renders
// as fast as it can (an export) or one block per block period (playing live).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"

namespace morvox::test {
namespace {

using host::MidiMessage;

constexpr int kRate = 44100;
constexpr int kBlock = 512;
// Where the chunk (the program record) holds the preset path "bank/sub-bank/preset".
constexpr size_t kPathAt = 5156;
constexpr size_t kPathBytes = 64;

MidiMessage programChange(int delta, int program) { return {delta, 0xC0, uint8_t(program), 0}; }
MidiMessage noteOn(int delta, int note) { return {delta, 0x90, uint8_t(note), 100}; }
MidiMessage noteOff(int delta, int note) { return {delta, 0x80, uint8_t(note), 0}; }
MidiMessage control(int delta, int controller, int value) { return {delta, 0xB0, uint8_t(controller), uint8_t(value)}; }

struct Rendered {
    std::vector<float> left, right;
    std::string path; // the preset path of the program afterwards
};

// Frames of the two renders (of one length) whose samples differ in either channel, bit for bit.
size_t differingSamples(const Rendered& a, const Rendered& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.left.size(); ++i)
        differing += std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
                     std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0;
    return differing;
}

class HostProgramChanges : public PluginHostTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(data / "autoload");
        std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    }

    // A fresh instance of the built instrument renders the MIDI, paced or as fast as it can; with
    // poll, another thread asks for the program name, the parameters and the chunk meanwhile, in a
    // tight loop, as a host's menus and project saving do.
    Rendered render(const std::vector<MidiMessage>& midi, int frames, bool paced, bool poll = false)
    {
        host::VstHost h;
        Rendered r;
        if (!h.load(kInstrumentLibrary)) {
            ADD_FAILURE() << h.error();
            return r;
        }
        h.pacedInRealTime = paced;
        h.start(float(kRate), kBlock);
        std::atomic<bool> stop{false};
        std::atomic<long> polls{0};
        std::thread poller;
        if (poll)
            poller = std::thread([&] {
                vst2::AEffect* e = h.effect();
                char name[256];
                while (!stop.load(std::memory_order_relaxed)) {
                    e->dispatcher(e, vst2::effGetProgramName, 0, 0, name, 0.0f);
                    for (int id = 0; id < 118; id += 13)
                        e->getParameter(e, id);
                    void* data = nullptr;
                    e->dispatcher(e, vst2::effGetChunk, 0, 0, &data, 0.0f);
                    polls.fetch_add(1, std::memory_order_relaxed);
                }
            });
        h.render(midi, {}, r.left, r.right, frames);
        if (poll) {
            stop = true;
            poller.join();
            EXPECT_GT(polls.load(), 100) << "the poller hardly ran";
        }
        const std::vector<uint8_t> chunk = h.getChunk();
        if (chunk.size() >= kPathAt + kPathBytes) {
            const char* path = reinterpret_cast<const char*>(chunk.data() + kPathAt);
            r.path.assign(path, strnlen(path, kPathBytes));
        }
        return r;
    }

    // The peak of both channels over 50 ms from a time after a frame.
    static float levelAfter(const Rendered& r, int frame, double seconds)
    {
        const size_t from = size_t(frame + int(seconds * kRate));
        const size_t to = std::min(r.left.size(), from + size_t(kRate / 20));
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i)
            peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
        return peak;
    }
};

// A held note that comes with its program change (both at the start of the block, or the change
// at 100 and the note at 200 in the same block) or one block after it sounds 0.4 s later as
// loud as the same note four blocks after the change, in a host rendering as fast as it can and
// in one paced in real time; the program is the one the change asked for.
TEST_F(HostProgramChanges, ANoteWithItsProgramChangeIsNotCut)
{
    const Rendered start = render({}, kBlock, false);
    ASSERT_FALSE(start.path.empty());
    struct Case {
        const char* name;
        int change, note; // frames
    };
    const Case cases[] = {
        {"deltas 0/0", 0, 0},
        {"deltas 100/200", 100, 200},
        {"note one block later", 0, kBlock},
        {"note four blocks later", 0, 4 * kBlock}, // the reference
    };
    const int frames = 4 * kBlock + kRate;
    for (const bool paced : {false, true}) {
        std::vector<float> levels;
        std::string target;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (paced ? ", paced" : ", as fast as possible"));
            const Rendered r = render({programChange(c.change, 1), noteOn(c.note, 60)}, frames, paced);
            EXPECT_NE(r.path, start.path) << "the program change loaded nothing";
            if (target.empty())
                target = r.path;
            EXPECT_EQ(r.path, target);
            levels.push_back(levelAfter(r, c.note, 0.4));
        }
        const float reference = levels.back();
        EXPECT_GT(reference, 0.01f);
        for (size_t i = 0; i + 1 < levels.size(); ++i) {
            SCOPED_TRACE(std::string(cases[i].name) + (paced ? ", paced" : ", as fast as possible"));
            EXPECT_GT(levels[i], 0.5f * reference) << "the note was cut";
            EXPECT_LT(levels[i], 2.0f * reference);
        }
    }
}

// A phrase with program changes (one with a bank and sub-bank select before it, others with a
// note at the same offset) renders to the same samples as fast as possible and in real time.
TEST_F(HostProgramChanges, TheSameMidiRendersTheSameAudioAsFastAsPossibleAndInRealTime)
{
    const int s = kRate;
    const std::vector<MidiMessage> midi = {
        programChange(0, 0),
        noteOn(0, 60),
        noteOff(s / 2, 60),
        programChange(s / 2, 2),
        noteOn(s / 2, 64),
        noteOn(s / 2 + 300, 67),
        control(s, 0, 1),
        control(s, 32, 2),
        programChange(s + 37, 3),
        noteOn(s + 37, 55),
        noteOff(s + s / 2, 64),
        programChange(s + s / 2 + kBlock - 1, 1),
        noteOn(s + s / 2 + kBlock, 72),
        control(2 * s + 5, 123, 0),
        noteOn(2 * s + 11, 48),
    };
    const int frames = 3 * s;
    const Rendered fast = render(midi, frames, false);
    const Rendered paced = render(midi, frames, true);
    ASSERT_EQ(fast.left.size(), size_t(frames));
    ASSERT_EQ(paced.left.size(), size_t(frames));
    EXPECT_EQ(fast.path, paced.path);
    EXPECT_EQ(differingSamples(fast, paced), 0u) << "samples differ between the two renderings";
    // Every phrase sounds: the changes cut none of the notes that came with them.
    for (int at : {s / 4, s / 2 + s / 4, s + s / 4, s + s / 2 + kBlock + s / 4, 2 * s + s / 4})
        EXPECT_GT(levelAfter(fast, at, 0.0), 0.005f) << "silent at frame " << at;
}

// A host thread polling the program's name, its parameters and its chunk as fast as it can while
// MIDI with bank selects and program changes plays changes nothing of what plays: the samples
// equal those of a render without it, as fast as possible and paced.
TEST_F(HostProgramChanges, APollingThreadChangesNothingOfWhatPlays)
{
    const int s = kRate;
    std::vector<MidiMessage> midi;
    for (int step = 0; step < 6; ++step) {
        const int at = step * s / 4 + 37 * step;
        if (step == 3) {
            midi.push_back(control(at, 0, 1));
            midi.push_back(control(at, 32, 2));
        }
        midi.push_back(programChange(at, step % 4));
        midi.push_back(noteOn(at, 55 + step));
        midi.push_back(noteOff(at + s / 5, 55 + step));
    }
    const int frames = 7 * s / 4;
    const Rendered reference = render(midi, frames, false);
    ASSERT_EQ(reference.left.size(), size_t(frames));
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "as fast as possible");
        const Rendered polled = render(midi, frames, paced, true);
        ASSERT_EQ(polled.left.size(), size_t(frames));
        EXPECT_EQ(polled.path, reference.path);
        EXPECT_EQ(differingSamples(reference, polled), 0u) << "the poller changed what played";
    }
}

} // namespace
} // namespace morvox::test
