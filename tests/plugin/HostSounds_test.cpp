// Our own bank through the built plug-ins, autoloaded from a data folder of the test's own:
// every instrument preset plays a chord and a phrase, every effect preset processes a test
// signal, and all of them sound, stay finite, below -1 dBFS and within 12 dB of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace morvox::test {
namespace {

using namespace vst2;
using host::MidiMessage;

constexpr VstInt32 kOndX = fourCharCode("OndX");
constexpr int kRate = 44100;
constexpr float kMaxPeak = 0.8912509f; // -1 dBFS

struct Measure {
    float peak = 0.0f;
    double rmsDb = -200.0;
    bool finite = true;
};

// Loudness as the mean power of the 100 ms blocks within 20 dB of the loudest one, so that a
// pluck's silence after its decay does not count against it.
Measure measure(const std::vector<float>& left, const std::vector<float>& right)
{
    Measure m;
    constexpr size_t kBlock = kRate / 10;
    std::vector<double> blocks;
    for (size_t start = 0; start + kBlock <= left.size(); start += kBlock) {
        double sum = 0.0;
        for (size_t i = start; i < start + kBlock; ++i) {
            m.finite = m.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            m.peak = std::max({m.peak, std::fabs(left[i]), std::fabs(right[i])});
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        blocks.push_back(sum / double(2 * kBlock));
    }
    const double loudest = blocks.empty() ? 0.0 : *std::max_element(blocks.begin(), blocks.end());
    double sum = 0.0;
    int counted = 0;
    for (double power : blocks)
        if (power > 0.0 && power >= loudest * 0.01) {
            sum += power;
            ++counted;
        }
    m.rmsDb = counted > 0 && sum > 0.0 ? 10.0 * std::log10(sum / counted) : -200.0;
    return m;
}

std::vector<std::string> effectPresetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MORVOX_PRESET_DIR) + "/Effects")) {
        const std::string stem = entry.path().stem().string();
        names.push_back(stem.substr(stem.find('-') + 1));
    }
    return names;
}

class HostSounds : public PluginHostTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(data / "autoload");
        std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    }

    VstIntPtr test(host::VstHost& h, float code, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return h.dispatch(effVendorSpecific, kOndX, value, ptr, code);
    }

    // With MORVOX_SOUNDS_DIR set, each rendering is kept there as a WAV file to listen to.
    static void dump(const std::string& name, const std::vector<float>& left, const std::vector<float>& right)
    {
        if (const char* folder = std::getenv("MORVOX_SOUNDS_DIR"); folder && *folder)
            host::VstHost::writeWav(std::string(folder) + "/" + name + ".wav", left, right, kRate);
    }

    // Every preset of the real banks by id and name.
    std::vector<std::pair<int, std::string>> presets(host::VstHost& h)
    {
        std::vector<std::pair<int, std::string>> list;
        for (int id = int(test(h, 12.0f, -1)); id >= 0; id = int(test(h, 12.0f, id))) {
            char name[32] = {};
            test(h, 14.0f, id, name);
            list.emplace_back(id, std::string(name, strnlen(name, sizeof name)));
        }
        return list;
    }
};

TEST_F(HostSounds, EveryInstrumentPresetPlaysAChordAndAPhrase)
{
    load(host, kInstrumentLibrary);
    host.start(float(kRate), 512);
    const auto effects = effectPresetNames();
    std::map<std::string, Measure> results;
    for (const auto& [id, name] : presets(host)) {
        if (std::find(effects.begin(), effects.end(), name) != effects.end())
            continue;
        test(host, 13.0f, id);
        std::vector<float> left, right;
        host.render({}, {}, left, right, kRate / 4); // the new program settles before the notes
        std::vector<MidiMessage> midi;
        for (int note : {60, 64, 67, 71}) {
            midi.push_back({0, 0x90, uint8_t(note), 100});
            midi.push_back({int(1.2 * kRate), 0x80, uint8_t(note), 0});
        }
        int at = int(1.6 * kRate);
        for (int note : {48, 55, 60, 63, 67, 72}) {
            midi.push_back({at, 0x90, uint8_t(note), 100});
            midi.push_back({at + int(0.2 * kRate), 0x80, uint8_t(note), 0});
            at += int(0.25 * kRate);
        }
        host.render(midi, {}, left, right, int(3.6 * kRate));
        results[name] = measure(left, right);
        dump(name, left, right);
        // Silence between presets: every voice released and faded.
        host.render({}, {}, left, right, kRate);
    }
    ASSERT_GE(results.size(), 32u);
    double loudest = -200.0, quietest = 0.0;
    for (const auto& [name, m] : results) {
        SCOPED_TRACE(name);
        std::printf("%-16s peak %6.3f  rms %6.1f dB\n", name.c_str(), double(m.peak), m.rmsDb);
        EXPECT_TRUE(m.finite);
        EXPECT_LE(m.peak, kMaxPeak);
        EXPECT_GT(m.rmsDb, -40.0);
        loudest = std::max(loudest, m.rmsDb);
        quietest = std::min(quietest, m.rmsDb);
    }
    EXPECT_LE(loudest - quietest, 12.0);
}

TEST_F(HostSounds, EveryEffectPresetProcessesItsInput)
{
    load(host, kEffectLibrary);
    host.start(float(kRate), 512);
    // A test signal: a 220 Hz saw with a little noise, at about -12 dBFS.
    std::vector<float> input(size_t(2 * kRate));
    unsigned noise = 1;
    for (size_t i = 0; i < input.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double phase = std::fmod(double(i) * 220.0 / kRate, 1.0);
        input[i] = float(0.35 * (2.0 * phase - 1.0) + 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5));
    }
    const double inputDb = measure(input, input).rmsDb;
    const auto effects = effectPresetNames();
    int tested = 0;
    for (const auto& [id, name] : presets(host)) {
        if (std::find(effects.begin(), effects.end(), name) == effects.end())
            continue;
        SCOPED_TRACE(name);
        test(host, 13.0f, id);
        std::vector<float> left, right;
        host.render({}, input, left, right, int(input.size()));
        const Measure m = measure(left, right);
        dump(name, left, right);
        std::printf("%-16s peak %6.3f  rms %6.1f dB (input %5.1f dB)\n", name.c_str(), double(m.peak), m.rmsDb, inputDb);
        EXPECT_TRUE(m.finite);
        EXPECT_LE(m.peak, kMaxPeak);
        EXPECT_GT(m.rmsDb, inputDb - 24.0); // the input comes through
        ++tested;
        host.render({}, std::vector<float>(size_t(kRate)), left, right, kRate);
    }
    EXPECT_GE(tested, 6);
}

} // namespace
} // namespace morvox::test

namespace morvox::test {
namespace {

// A preset change cuts the voices still held: what follows stays within full scale, even after
// a bass whose slow waves leave a large DC on the mono bus, wherever those waves were.
TEST_F(HostSounds, APresetChangeUnderHeldNotesStaysWithinFullScale)
{
    load(host, kInstrumentLibrary);
    host.start(float(kRate), 512);
    int from = -1, to = -1;
    for (const auto& [id, name] : presets(host)) {
        if (name == "SubBass")
            from = id;
        if (name == "Pizzicato")
            to = id;
    }
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    float worst = 0.0f;
    for (int tenths = 1; tenths <= 20; ++tenths) {
        test(host, 13.0f, from);
        std::vector<float> left, right;
        std::vector<MidiMessage> chord;
        for (int note : {48, 60, 64, 67})
            chord.push_back({0, 0x90, uint8_t(note), 100});
        host.render(chord, {}, left, right, tenths * kRate / 10);
        test(host, 13.0f, to);
        host.render({}, {}, left, right, kRate / 4);
        const Measure m = measure(left, right);
        EXPECT_TRUE(m.finite);
        worst = std::max(worst, m.peak);
    }
    std::printf("worst peak after the change %.3f\n", double(worst));
    EXPECT_LE(worst, kMaxPeak);
}

} // namespace
} // namespace morvox::test

namespace morvox::test {
namespace {

// Notes struck with the program change play at the new preset's level, not at the last one's:
// after the loudest-set preset, the first notes of quieter ones stay near their settled level.
TEST_F(HostSounds, NotesRightAfterAPresetChangePlayAtTheNewPresetsLevel)
{
    load(host, kInstrumentLibrary);
    host.start(float(kRate), 512);
    std::map<std::string, int> ids;
    for (const auto& [id, name] : presets(host))
        ids[name] = id;
    std::vector<MidiMessage> chord;
    for (int note : {60, 64, 67, 71}) {
        chord.push_back({0, 0x90, uint8_t(note), 100});
        chord.push_back({kRate / 2, 0x80, uint8_t(note), 0});
    }
    for (const char* name : {"ElectricPiano", "SynthGuitar"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ids.count("BlipArp"), 1u);
        ASSERT_EQ(ids.count(name), 1u);
        std::vector<float> left, right;
        auto playAfterBlipArp = [&](int settleFrames) {
            test(host, 13.0f, ids["BlipArp"]);
            host.render(chord, {}, left, right, kRate);
            test(host, 13.0f, ids[name]);
            host.render({}, {}, left, right, settleFrames);
            host.render(chord, {}, left, right, kRate);
            return measure(left, right).peak;
        };
        const float atOnce = playAfterBlipArp(0);
        const float settled = playAfterBlipArp(kRate / 4);
        std::printf("%-16s at once %.3f settled %.3f\n", name, double(atOnce), double(settled));
        EXPECT_LE(atOnce, kMaxPeak);
        EXPECT_LE(atOnce, settled * 2.0f); // the oscillators start at other phases: not equal
    }
}

} // namespace
} // namespace morvox::test
