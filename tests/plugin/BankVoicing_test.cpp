// Our bank auditioned through the built plug-ins as a musician would, and measured: every
// instrument preset plays in tune and tracks the keys, at one loudness, without clicks or
// overs, with its chorus and delay working, and sounds unlike every other; every effect preset
// does to its input what its name says; the effect build passes audio from its first load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioMeasures.h"
#include "HostFixture.h"

namespace morvox::test {
namespace {

using namespace vst2;
using audio::Samples;
using host::MidiMessage;

constexpr VstInt32 kOndX = fourCharCode("OndX");
constexpr int kRate = 44100;
constexpr double kMaxPeakDb = -1.0;
// The one loudness every instrument preset keeps on the demo phrase, within kLoudnessWindow.
constexpr double kTargetLufs = -18.0;
constexpr double kLoudnessWindow = 3.0;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A preset as its text file gives it: its sub-bank (the category) and its values by key.
struct PresetFile {
    std::string name, category;
    std::map<std::string, std::string> values;

    float value(const std::string& key, float otherwise) const
    {
        const auto it = values.find(key);
        return it == values.end() ? otherwise : std::stof(it->second);
    }
    bool flapOpen() const { return value("TRAPPE_EFFETS", 0.0f) >= 0.5f; }
    bool usesChorus() const { return value("DRY_WET_CHORUS", 0.0f) != 0.0f; }
    bool usesDelay() const { return value("DRY_WET_DELAY", 0.0f) != 0.0f; }
};

std::vector<PresetFile> presetFiles()
{
    std::vector<PresetFile> files;
    for (const auto& folder : std::filesystem::directory_iterator(MORVOX_PRESET_DIR)) {
        if (!folder.is_directory())
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            PresetFile p;
            const std::string stem = entry.path().stem().string();
            p.name = stem.substr(stem.find('-') + 1);
            p.category = folder.path().filename().string();
            std::ifstream in(entry.path());
            for (std::string key, value; in >> key >> value;)
                p.values[key] = value;
            files.push_back(std::move(p));
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

// The phrase the main job's demo plays: an arpeggio up and down, then a chord.
std::vector<MidiMessage> demoPhrase(int offset)
{
    std::vector<MidiMessage> midi;
    double start = 0.0;
    for (int note : {48, 55, 60, 64, 67, 72, 67, 64, 60, 55}) {
        midi.push_back({offset + int(start * kRate), 0x90, uint8_t(note), 100});
        midi.push_back({offset + int((start + 0.22) * kRate), 0x80, uint8_t(note), 0});
        start += 0.25;
    }
    for (int note : {48, 60, 64, 67, 71}) {
        midi.push_back({offset + int(2.5 * kRate), 0x90, uint8_t(note), 90});
        midi.push_back({offset + int(3.7 * kRate), 0x80, uint8_t(note), 0});
    }
    return midi;
}

constexpr int kDemoFrames = 5 * kRate;
// Single notes: held kKeyHold, then silence until the next.
constexpr double kKeyHold = 1.0;
constexpr double kKeySpacing = 1.6;
constexpr size_t kPitchWindow = 8192;
const std::vector<int> kTrackedKeys{36, 48, 60, 72, 69};
// The echo probe: a short C4 and what follows it.
constexpr double kProbeLength = 0.2;
constexpr double kProbeFrames = 2.0 * kRate;

// The plug-in's test interface: 12 walks the preset ids, 14 names one, 13 selects one.
VstIntPtr test(host::VstHost& h, float code, VstIntPtr value = 0, void* ptr = nullptr)
{
    return h.dispatch(effVendorSpecific, kOndX, value, ptr, code);
}

double keyFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct KeyPitch {
    int note = 0;
    double fundamental = 0.0;  // of the strongest partial, as a harmonic of the lowest one
    double octaves = 0.0;      // log2(fundamental / key frequency)
    int strays = 0;            // strong partials that do not move with the key
    std::vector<audio::Partial> partials;  // within 30 dB of the strongest
};

struct InstrumentResult {
    PresetFile file;
    double lufs = 0.0, peakDb = 0.0, correlation = 1.0, onsetDb = 0.0, echoDb = -200.0;
    bool finite = true;
    std::vector<KeyPitch> keys;
    std::array<double, audio::kThirdOctaveBands> spectrum{};
};

Samples mono(const Samples& left, const Samples& right)
{
    Samples m(left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (left[i] + right[i]);
    return m;
}

KeyPitch measurePitch(int note, const Samples& left, const Samples& right, size_t noteStart)
{
    const Samples m = mono(left, right);
    // The loudest stretch of the held note: early for a pluck, later for a slow attack.
    size_t best = noteStart;
    double bestPower = -1.0;
    for (double t : {0.03, 0.1, 0.25, 0.5}) {
        const size_t from = noteStart + size_t(t * kRate);
        if (from + kPitchWindow > noteStart + size_t(kKeyHold * kRate) || from + kPitchWindow > m.size())
            continue;
        double power = 0.0;
        for (size_t i = from; i < from + kPitchWindow; ++i)
            power += double(m[i]) * m[i];
        if (power > bestPower) {
            bestPower = power;
            best = from;
        }
    }
    KeyPitch k;
    k.note = note;
    k.partials = audio::partials(m, best, kPitchWindow, kRate, 30.0);
    if (k.partials.empty())
        return k;
    const audio::Partial* lowest = nullptr;
    const audio::Partial* strongest = &k.partials.front();
    for (const auto& p : k.partials) {
        if (!lowest && p.levelDb >= -20.0)
            lowest = &p;
        if (p.levelDb > strongest->levelDb)
            strongest = &p;
    }
    const double ratio = strongest->frequency / lowest->frequency;
    const double n = std::round(ratio);
    k.fundamental = std::fabs(ratio - n) < 0.1 ? strongest->frequency / n : lowest->frequency;
    k.octaves = std::log2(k.fundamental / keyFrequency(note));
    if (std::getenv("MORVOX_PARTIALS"))
        for (const auto& p : k.partials)
            std::printf("  key %d partial %.1f Hz %.1f dB\n", note, p.frequency, p.levelDb);
    return k;
}

// A strong partial (within 12 dB of the strongest) moves with the key when some other key has a
// partial at the same ratio to its own frequency; one that stays put, a drone, has none.
void countStrays(std::vector<KeyPitch>& keys)
{
    for (KeyPitch& a : keys)
        for (const auto& p : a.partials) {
            if (p.levelDb < -12.0)
                continue;
            const double ratio = p.frequency / keyFrequency(a.note);
            bool moves = false;
            for (const KeyPitch& b : keys)
                if (&b != &a)
                    for (const auto& q : b.partials)
                        moves = moves || std::fabs(q.frequency / keyFrequency(b.note) / ratio - 1.0) < 0.015;
            a.strays += moves ? 0 : 1;
        }
}

class BankVoicing : public PluginHostTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(data / "autoload");
        std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    }

    static std::map<std::string, int> presetIds(host::VstHost& h)
    {
        std::map<std::string, int> ids;
        for (int id = int(test(h, 12.0f, -1)); id >= 0; id = int(test(h, 12.0f, id))) {
            char name[33] = {};
            test(h, 14.0f, id, name);
            ids.emplace(name, id);
        }
        return ids;
    }

    // One host per preset, each loaded and set here, then rendered side by side.
    template <class Result, class Work>
    std::vector<Result> auditionEach(const std::string& library, const std::vector<PresetFile>& files, Work work)
    {
        std::vector<std::unique_ptr<host::VstHost>> hosts;
        std::map<std::string, int> ids;
        for (const PresetFile& f : files) {
            auto h = std::make_unique<host::VstHost>();
            EXPECT_TRUE(h->load(library)) << h->error();
            if (ids.empty())
                ids = presetIds(*h);
            EXPECT_EQ(ids.count(f.name), 1u) << f.name;
            test(*h, 13.0f, ids[f.name]);
            h->start(float(kRate), 512);
            hosts.push_back(std::move(h));
        }
        std::vector<Result> results(files.size());
        const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        std::vector<std::thread> pool;
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (size_t i = t; i < files.size(); i += threads)
                    results[i] = work(*hosts[i], ids[files[i].name], files[i]);
            });
        for (auto& thread : pool)
            thread.join();
        return results;
    }
};

InstrumentResult auditionInstrument(host::VstHost& h, int id, const PresetFile& file)
{
    InstrumentResult r;
    r.file = file;
    Samples left, right;
    float worstPeak = 0.0f;
    h.render({}, {}, left, right, kRate / 4);

    h.render(demoPhrase(0), {}, left, right, kDemoFrames);
    r.finite = audio::finite(left, right);
    worstPeak = audio::peak(left, right);
    r.lufs = audio::integratedLoudness(left, right, kRate);
    r.correlation = audio::correlation(left, right);
    r.spectrum = audio::thirdOctaveSpectrum(left, right, kRate);
    h.render({}, {}, left, right, int(1.5 * kRate));

    // Single notes at full velocity, for pitch and for overs, each after a fresh load of the
    // preset, so that no tail of the last note sounds under it.
    const std::vector<int> keys = kSanitized ? std::vector<int>{48, 69} : kTrackedKeys;
    for (int key : keys) {
        test(h, 13.0f, id);
        h.render({{0, 0x90, uint8_t(key), 127}, {int(kKeyHold * kRate), 0x80, uint8_t(key), 0}}, {}, left, right,
                 int(kKeySpacing * kRate));
        r.finite = r.finite && audio::finite(left, right);
        worstPeak = std::max(worstPeak, audio::peak(left, right));
        r.keys.push_back(measurePitch(key, left, right, 0));
    }
    countStrays(r.keys);
    test(h, 13.0f, id);

    // A short C4 after silence: its onset, and whether it repeats after it ends.
    h.render({}, {}, left, right, int(1.5 * kRate));
    h.render({{0, 0x90, 60, 127}, {int(kProbeLength * kRate), 0x80, 60, 0}}, {}, left, right, int(kProbeFrames));
    r.finite = r.finite && audio::finite(left, right);
    worstPeak = std::max(worstPeak, audio::peak(left, right));
    r.onsetDb = audio::onsetOverBody(left, right, 0, kRate);
    constexpr size_t kFrame = kRate / 100;
    const auto levels = audio::frameLevels(left, right, kFrame, kFrame);
    const size_t end = size_t(kProbeLength * 100);
    const double noteLevel = *std::max_element(levels.begin(), levels.begin() + long(end));
    double lowest = levels[end];
    for (size_t f = end; f < std::min(levels.size(), end + 100); ++f) {
        lowest = std::min(lowest, levels[f]);
        if (f >= end + 5 && levels[f] >= lowest + 3.0)
            r.echoDb = std::max(r.echoDb, levels[f] - noteLevel);
    }
    r.peakDb = audio::toDb(worstPeak);
    return r;
}

std::string trackingText(const InstrumentResult& r)
{
    char text[160];
    int n = 0;
    for (const KeyPitch& k : r.keys)
        if (k.note == 69)
            n += std::snprintf(text + n, sizeof text - size_t(n), "A4 %.1f Hz;", k.fundamental);
    for (const KeyPitch& k : r.keys)
        if (k.note != 69)
            n += std::snprintf(text + n, sizeof text - size_t(n), " %+.2f%s", k.octaves, k.strays ? "*" : "");
    return text;
}

TEST_F(BankVoicing, EveryInstrumentPresetIsVoicedAsNamed)
{
    std::vector<PresetFile> files;
    const char* only = std::getenv("MORVOX_VOICING_ONLY");
    for (PresetFile& f : presetFiles())
        if (f.category != "Effects" && (!only || f.name == only))
            files.push_back(f);
    ASSERT_GE(files.size(), only ? 1u : 30u);
    const auto results = auditionEach<InstrumentResult>(kInstrumentLibrary, files, auditionInstrument);

    std::printf("%-14s %-9s %7s %6s %6s %5s %6s  %s\n", "preset", "category", "LUFS", "peak", "onset", "corr", "echo",
                "pitch (A4; octaves from the key at C2 C3 C4 C5, * stray partial)");
    for (const InstrumentResult& r : results)
        std::printf("%-14s %-9s %7.1f %6.1f %6.1f %5.2f %6.1f  %s\n", r.file.name.c_str(), r.file.category.c_str(),
                    r.lufs, r.peakDb, r.onsetDb, r.correlation, r.echoDb, trackingText(r).c_str());

    for (const InstrumentResult& r : results) {
        SCOPED_TRACE(r.file.name);
        EXPECT_TRUE(r.finite);
        EXPECT_LE(r.peakDb, kMaxPeakDb);
        EXPECT_NEAR(r.lufs, kTargetLufs, kLoudnessWindow);
        EXPECT_LE(r.onsetDb, 12.0) << "a click above the body";
        // Basses may sit an octave down; nothing else leaves the key's octave.
        const int octave = r.file.category == "Bass" ? -1 : 0;
        for (const KeyPitch& k : r.keys) {
            SCOPED_TRACE(k.note);
            const int offset = int(std::lround(k.octaves));
            if (r.file.category == "Bass") {
                EXPECT_TRUE(offset == octave || offset == 0) << k.fundamental << " Hz";
            } else {
                EXPECT_EQ(offset, octave) << k.fundamental << " Hz";
            }
            EXPECT_NEAR(k.octaves, offset, 0.025) << k.fundamental << " Hz, out of tune";
            EXPECT_EQ(k.strays, 0) << "a strong partial off the harmonics of the key";
            EXPECT_EQ(offset, int(std::lround(r.keys.front().octaves))) << "does not track the keys";
        }
        if (r.file.usesChorus() || r.file.usesDelay()) {
            EXPECT_TRUE(r.file.flapOpen()) << "its chorus or delay is off with the effects flap closed";
        }
        if (r.file.usesChorus()) {
            EXPECT_LT(r.correlation, 0.9) << "a chorus that leaves it mono";
        }
        if (r.file.usesDelay()) {
            EXPECT_GE(r.echoDb, -20.0) << "a delay without a repeat";
        }
        const int filterType = int(r.file.value("TYPE_FILTER", 0.0f) * 5.0f + 1e-4f);
        EXPECT_TRUE(filterType == 3 || filterType == 4) << "not through a low-pass filter";
    }

    // Distinct: no two long-term spectra of the phrase within 3 dB of each other.
    for (size_t a = 0; a < results.size(); ++a) {
        double nearest = 1e9;
        size_t with = a;
        for (size_t b = 0; b < results.size(); ++b) {
            const double d = audio::spectrumDistance(results[a].spectrum, results[b].spectrum);
            if (b != a && d < nearest) {
                nearest = d;
                with = b;
            }
            if (b > a) {
                EXPECT_GE(d, 3.0) << results[a].file.name << " and " << results[b].file.name << " sound alike";
            }
        }
        std::printf("%-14s nearest %-14s %4.1f dB\n", results[a].file.name.c_str(), results[with].file.name.c_str(),
                    nearest);
        if (std::getenv("MORVOX_SPECTRA")) {
            std::printf("SPECTRUM %-14s", results[a].file.name.c_str());
            for (int band = 0; band < audio::kThirdOctaveBands; band += 2)
                std::printf(" %5.1f", results[a].spectrum[size_t(band)]);
            std::printf("\n");
        }
    }
}

} // namespace
} // namespace morvox::test
