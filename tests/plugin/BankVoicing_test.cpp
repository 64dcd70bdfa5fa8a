// Our bank auditioned through the built plug-ins as a musician would, and measured: every
// instrument preset plays in tune and tracks the keys, at one loudness, without clicks or
// overs, with its chorus and delay working, and sounds unlike every other; every effect preset
// does to its input what its name says; the effect build passes audio from its first load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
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

// A preset as its text file gives it (a first line of '#' describes it): its sub-bank (the
// category) and its values by key.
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
            for (std::string line; std::getline(in, line);) {
                std::istringstream words(line);
                std::string key, value;
                if (line.starts_with("#") || !(words >> key >> value))
                    continue;
                p.values[key] = value;
            }
            files.push_back(std::move(p));
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

// The phrase the main job's demo plays: an arpeggio up and down, then a chord.
std::vector<MidiMessage> demoPhrase()
{
    std::vector<MidiMessage> midi;
    double start = 0.0;
    for (int note : {48, 55, 60, 64, 67, 72, 67, 64, 60, 55}) {
        midi.push_back({int(start * kRate), 0x90, uint8_t(note), 100});
        midi.push_back({int((start + 0.22) * kRate), 0x80, uint8_t(note), 0});
        start += 0.25;
    }
    for (int note : {48, 60, 64, 67, 71}) {
        midi.push_back({int(2.5 * kRate), 0x90, uint8_t(note), 90});
        midi.push_back({int(3.7 * kRate), 0x80, uint8_t(note), 0});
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
constexpr int kProbeFrames = 2 * kRate;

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
    // The last stretch of the held note within 1 dB of its loudest: early for a pluck, settled
    // (after an attack or a glide) for a sustained sound.
    std::vector<std::pair<size_t, double>> stretches;
    for (double t : {0.03, 0.1, 0.25, 0.5}) {
        const size_t from = noteStart + size_t(t * kRate);
        if (from + kPitchWindow > noteStart + size_t(kKeyHold * kRate) || from + kPitchWindow > m.size())
            continue;
        double power = 0.0;
        for (size_t i = from; i < from + kPitchWindow; ++i)
            power += double(m[i]) * m[i];
        stretches.emplace_back(from, power);
    }
    double loudest = 0.0;
    for (const auto& [from, power] : stretches)
        loudest = std::max(loudest, power);
    size_t best = noteStart;
    for (const auto& [from, power] : stretches)
        if (power >= 0.8 * loudest)
            best = from;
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

    h.render(demoPhrase(), {}, left, right, kDemoFrames);
    r.finite = audio::finite(left, right);
    worstPeak = audio::peak(left, right);
    r.lufs = audio::integratedLoudness(left, right, kRate);
    r.correlation = audio::correlation(left, right);
    r.spectrum = audio::thirdOctaveSpectrum(left, right, kRate);
    h.render({}, {}, left, right, int(1.5 * kRate));

    // Single notes at full velocity, for pitch and for overs, each after a fresh load of the
    // preset, so that no tail of the last note sounds under it.
    for (int key : kTrackedKeys) {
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
    h.render({{0, 0x90, 60, 127}, {int(kProbeLength * kRate), 0x80, 60, 0}}, {}, left, right, kProbeFrames);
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
    for (PresetFile& f : presetFiles())
        if (f.category != "Effects")
            files.push_back(f);
    ASSERT_GE(files.size(), 30u);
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
    }
}

// Each preset played at full velocity right after the one before it and the one after it in the
// bank, struck while the other's chord still sounds: no over from the change.
TEST_F(BankVoicing, EveryPresetStaysBelowFullScaleRightAfterAnother)
{
    load(host, kInstrumentLibrary);
    host.start(float(kRate), 512);
    const auto ids = presetIds(host);
    std::vector<int> order;
    for (const PresetFile& f : presetFiles())
        if (f.category != "Effects" && ids.count(f.name))
            order.push_back(ids.at(f.name));
    ASSERT_GE(order.size(), 30u);
    std::vector<MidiMessage> chord;
    for (int note : {48, 60, 64, 67, 71}) {
        chord.push_back({0, 0x90, uint8_t(note), 127});
        chord.push_back({int(0.4 * kRate), 0x80, uint8_t(note), 0});
    }
    Samples left, right;
    double worst = -200.0;
    for (const int step : {1, -1})
        for (size_t i = 0; i < order.size(); ++i) {
            test(host, 13.0f, order[i]);
            host.render(chord, {}, left, right, int(0.3 * kRate));
            test(host, 13.0f, order[(i + order.size() + size_t(step)) % order.size()]);
            host.render(chord, {}, left, right, int(0.8 * kRate));
            EXPECT_TRUE(audio::finite(left, right));
            const double peak = audio::toDb(audio::peak(left, right));
            EXPECT_LE(peak, kMaxPeakDb) << "preset id " << order[(i + order.size() + size_t(step)) % order.size()]
                                        << " after " << order[i];
            worst = std::max(worst, peak);
        }
    std::printf("worst peak right after another preset: %.1f dBFS\n", worst);
}

// ---- Velocity

struct VelocityResult {
    PresetFile file;
    double levelDb[2] = {}, brightDb[2] = {};  // at velocities 40 and 120
    double fullPeakDb = 0.0;                    // the demo phrase with every note at 127
};

constexpr int kSoft = 40, kHard = 120;
// The categories of instruments whose sound follows the strike; pads, organs, strings and leads
// may answer less or not at all.
const std::vector<std::string> kStruckCategories{"Bass", "Brass", "Guitar", "Keyboards", "Sequence"};
// From velocity 40 to 120, over eight keys from C3 to E5: louder by at least this much in every
// struck preset, about half of what a piano gives over that range, plainly audible, and well
// above what the start phases of detuned oscillators leave in the even presets (within 2 dB);
constexpr double kStruckLevelDb = 4.0;
// and brighter, on the average over each struck category (a sine bass cannot brighten), by this
// rise of the power above the 4th harmonic against the whole: a plain change of timbre, above
// the even presets' spread (within 2.5 dB).
constexpr double kStruckBrightnessDb = 4.0;

VelocityResult auditionVelocity(host::VstHost& h, int id, const PresetFile& file)
{
    VelocityResult r;
    r.file = file;
    Samples left, right;
    // The demo phrase played hard, from the fresh load, as the loudness is measured.
    h.render({}, {}, left, right, kRate / 4);
    std::vector<MidiMessage> full = demoPhrase();
    for (MidiMessage& m : full)
        if ((m.status & 0xF0) == 0x90)
            m.data2 = 127;
    h.render(full, {}, left, right, kDemoFrames);
    r.fullPeakDb = audio::toDb(audio::peak(left, right));
    // Eight keys at each velocity, in turns: the detuned oscillators start at other phases for every
    // note, which moves a single note's level by a few dB.
    const int keys[] = {48, 52, 55, 60, 64, 67, 72, 76};
    for (int key : keys)
        for (int k = 0; k < 2; ++k) {
            test(h, 13.0f, id);
            h.render({{0, 0x90, uint8_t(key), uint8_t(k == 0 ? kSoft : kHard)}, {kRate, 0x80, uint8_t(key), 0}}, {},
                     left, right, int(1.2 * kRate));
            const Samples m = mono(left, right);
            r.levelDb[k] += audio::toDb(audio::rms(m, 0, size_t(0.5 * kRate))) / std::size(keys);
            const auto p = audio::powerSpectrum(m.data() + size_t(0.02 * kRate), kPitchWindow, kPitchWindow);
            double total = 0.0, high = 0.0;
            for (size_t i = 1; i < p.size(); ++i) {
                total += p[i];
                if (double(i) * kRate / double(kPitchWindow) > 3.8 * keyFrequency(key))
                    high += p[i];
            }
            r.brightDb[k] += audio::powerDb(high / total) / std::size(keys);
        }
    return r;
}

TEST_F(BankVoicing, StruckPresetsAnswerVelocityAndNoneOversAtFullVelocity)
{
    std::vector<PresetFile> files;
    for (PresetFile& f : presetFiles())
        if (f.category != "Effects")
            files.push_back(f);
    const auto results = auditionEach<VelocityResult>(kInstrumentLibrary, files, auditionVelocity);
    std::printf("%-14s %-9s %8s %8s %10s\n", "preset", "category", "level", "bright", "peak@127");
    std::map<std::string, std::pair<double, int>> brightening;
    for (const VelocityResult& r : results) {
        const double level = r.levelDb[1] - r.levelDb[0], bright = r.brightDb[1] - r.brightDb[0];
        std::printf("%-14s %-9s %+7.1f %+7.1f %9.1f\n", r.file.name.c_str(), r.file.category.c_str(), level, bright,
                    r.fullPeakDb);
        SCOPED_TRACE(r.file.name);
        EXPECT_LE(r.fullPeakDb, kMaxPeakDb) << "an over at full velocity";
        if (std::find(kStruckCategories.begin(), kStruckCategories.end(), r.file.category) == kStruckCategories.end())
            continue;
        EXPECT_GE(level, kStruckLevelDb) << "struck harder, not louder";
        brightening[r.file.category].first += bright;
        brightening[r.file.category].second += 1;
    }
    ASSERT_EQ(brightening.size(), kStruckCategories.size());
    for (const auto& [category, sum] : brightening) {
        std::printf("%-9s brighter by %+.1f dB on average\n", category.c_str(), sum.first / sum.second);
        EXPECT_GE(sum.first / sum.second, kStruckBrightnessDb) << category << ": struck harder, not brighter";
    }
}

// A new instance starts on LushPad of "All" (the last bank, which lists every sub-bank as our bank
// does) exactly as the menu chooses it there, and its held note keeps its pitch: no vibrato until
// the modulation wheel asks for it.
TEST_F(BankVoicing, TheStartUpSoundIsLushPadAsTheMenuChoosesIt)
{
    load(host, kInstrumentLibrary);
    host::VstHost chosen;
    load(chosen, kInstrumentLibrary);
    const auto ids = presetIds(chosen);
    ASSERT_EQ(ids.count("LushPad"), 1u);
    const int inAll = ids.at("LushPad") + 1000000;  // ids count banks in millions
    char name[33] = {};
    test(chosen, 14.0f, inAll, name);
    ASSERT_STREQ(name, "LushPad");
    test(chosen, 13.0f, inAll);
    EXPECT_EQ(host.getChunk(), chosen.getChunk());

    // The power-weighted frequency within three semitones of the key, over 0.1 s frames of a held
    // A3: the two detuned saws and the chorus stay near the key, a vibrato swings it.
    host.start(float(kRate), 512);
    Samples left, right;
    constexpr int kA3 = 57;
    host.render({{0, 0x90, kA3, 100}}, {}, left, right, 4 * kRate);
    const Samples m = mono(left, right);
    constexpr size_t kFrame = 4096;
    const double key = keyFrequency(kA3), lo = key * std::pow(2.0, -0.25), hi = key * std::pow(2.0, 0.25);
    double lowest = 1e9, highest = -1e9;
    for (size_t from = kRate; from + kFrame <= m.size(); from += kRate / 10) {
        const auto p = audio::powerSpectrum(m.data() + from, kFrame, 4 * kFrame);
        double sum = 0.0, weighted = 0.0;
        for (size_t i = 0; i < p.size(); ++i) {
            const double f = double(i) * kRate / double(4 * kFrame);
            if (f >= lo && f <= hi) {
                sum += p[i];
                weighted += p[i] * f;
            }
        }
        ASSERT_GT(sum, 0.0);
        const double cents = 1200.0 * std::log2(weighted / sum / key);
        lowest = std::min(lowest, cents);
        highest = std::max(highest, cents);
    }
    std::printf("held A3 from 1 s to 4 s: %+.1f to %+.1f cents from the key\n", lowest, highest);
    EXPECT_LE(highest - lowest, 40.0) << "the pitch wobbles";
    EXPECT_NEAR(0.5 * (highest + lowest), 0.0, 15.0);
}

// ---- The effect build

// White noise, then silence; and a steady sine.
constexpr double kNoiseSeconds = 3.5;
constexpr int kNoiseFrames = 5 * kRate;
constexpr int kSineFrames = 3 * kRate;

Samples whiteNoise()
{
    Samples x(size_t(kNoiseFrames), 0.0f);
    uint32_t state = 12345;
    for (size_t i = 0; i < size_t(kNoiseSeconds * kRate); ++i) {
        state = state * 1664525u + 1013904223u;
        x[i] = 0.5f * (float(state >> 8) / float(1 << 24) - 0.5f);
    }
    return x;
}

Samples sine(double frequency)
{
    Samples x(static_cast<size_t>(kSineFrames));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.3 * std::sin(2.0 * 3.14159265358979323846 * frequency * double(i) / kRate));
    return x;
}

// Power of a mono stretch between two frequencies (Welch, Hann frames of 8192).
double bandPower(const Samples& x, size_t from, size_t to, double lo, double hi)
{
    constexpr size_t kFrame = 8192;
    double sum = 0.0;
    for (size_t at = from; at + kFrame <= to; at += kFrame / 2) {
        const auto p = audio::powerSpectrum(x.data() + at, kFrame, kFrame);
        for (size_t i = 0; i < p.size(); ++i) {
            const double f = double(i) * kRate / double(kFrame);
            if (f >= lo && f < hi)
                sum += p[i];
        }
    }
    return sum;
}

struct EffectResult {
    PresetFile file;
    bool finite = true;
    double peakDb = 0.0, inDb = 0.0, outDb = 0.0;
    double lowGainDb = 0.0, highGainDb = 0.0;  // 200-300 Hz and 3.5-4.5 kHz, output over input
    double tailDb = -200.0;                     // after the input stops, against the level during it
    double correlation = 1.0, tailCorrelation = 1.0;
    double sweep = 1.0;                         // highest over lowest spectral centroid of 0.25 s frames
    double swingDb = 0.0, rateHz = 0.0;         // a steady sine's level: range and rate of its swings
    double besideDb = -200.0;                   // the sine's output power beyond 60 Hz of it
    double carrierDb = 0.0;                     // the output power at the sine's own frequency
};

EffectResult auditionEffect(host::VstHost& h, int id, const PresetFile& file)
{
    EffectResult r;
    r.file = file;
    Samples left, right;
    const Samples noise = whiteNoise();
    const size_t end = size_t(kNoiseSeconds * kRate);
    h.render({}, noise, left, right, kNoiseFrames);
    r.finite = audio::finite(left, right);
    float worst = audio::peak(left, right);
    const size_t from = kRate / 2;
    r.lowGainDb = audio::powerDb(bandPower(left, from, end, 200.0, 300.0) / bandPower(noise, from, end, 200.0, 300.0));
    r.highGainDb =
        audio::powerDb(bandPower(left, from, end, 3500.0, 4500.0) / bandPower(noise, from, end, 3500.0, 4500.0));
    r.correlation = audio::correlation(left, right, from, end);
    r.tailCorrelation = audio::correlation(left, right, end, end + kRate);
    constexpr size_t kFrame = kRate / 100;
    const auto levels = audio::frameLevels(left, right, kFrame, kFrame);
    double during = 0.0;
    for (size_t f = from / kFrame; f < end / kFrame; ++f)
        during += std::pow(10.0, levels[f] / 10.0);
    r.outDb = audio::powerDb(during / double(end / kFrame - from / kFrame));
    r.inDb = audio::toDb(audio::rms(noise, from, end));
    for (size_t f = end / kFrame + 5; f < std::min(levels.size(), end / kFrame + 100); ++f)
        r.tailDb = std::max(r.tailDb, levels[f] - r.outDb);
    const Samples m = mono(left, right);
    double lowest = 1e9, highest = 0.0;
    for (size_t at = from; at + 8192 <= end; at += kRate / 4) {
        const auto p = audio::powerSpectrum(m.data() + at, 8192, 8192);
        double sum = 0.0, weighted = 0.0;
        for (size_t i = 1; i < p.size(); ++i) {
            const double f = double(i) * kRate / 8192.0;
            if (f < 50.0 || f > 10000.0)
                continue;
            sum += p[i];
            weighted += p[i] * f;
        }
        const double centroid = sum > 0.0 ? weighted / sum : 0.0;
        lowest = std::min(lowest, centroid);
        highest = std::max(highest, centroid);
    }
    r.sweep = lowest > 0.0 ? highest / lowest : 0.0;

    test(h, 13.0f, id);
    const Samples tone = sine(440.0);
    h.render({}, tone, left, right, kSineFrames);
    r.finite = r.finite && audio::finite(left, right);
    worst = std::max(worst, audio::peak(left, right));
    const size_t steady = kRate / 2, stop = size_t(kSineFrames);
    const auto fine = audio::frameLevels(left, right, kFrame, kFrame / 5);
    std::vector<double> swing(fine.begin() + long(steady / (kFrame / 5)), fine.end() - 5);
    std::vector<double> sorted = swing;
    std::sort(sorted.begin(), sorted.end());
    r.swingDb = sorted[sorted.size() * 95 / 100] - sorted[sorted.size() * 5 / 100];
    const double median = sorted[sorted.size() / 2];
    int rises = 0;
    for (size_t i = 1; i < swing.size(); ++i)
        rises += swing[i - 1] < median && swing[i] >= median ? 1 : 0;
    r.rateHz = rises / (double(swing.size()) * double(kFrame / 5) / kRate);
    const Samples out = mono(left, right);
    const double total = bandPower(out, steady, stop, 0.0, 1e9);
    r.besideDb = audio::powerDb((total - bandPower(out, steady, stop, 380.0, 500.0)) / total);
    r.carrierDb = audio::powerDb(bandPower(out, steady, stop, 430.0, 450.0) / total);
    r.peakDb = audio::toDb(worst);
    return r;
}

TEST_F(BankVoicing, EveryEffectPresetDoesWhatItsNameSays)
{
    std::vector<PresetFile> files;
    for (PresetFile& f : presetFiles())
        if (f.category == "Effects")
            files.push_back(f);
    ASSERT_GE(files.size(), 7u);
    const auto results = auditionEach<EffectResult>(kEffectLibrary, files, auditionEffect);
    std::printf("%-14s %6s %6s %6s %6s %6s %5s %5s %5s %6s %5s %6s %6s\n", "preset", "peak", "gain", "200Hz", "4kHz",
                "tail", "corr", "tailc", "sweep", "swing", "rate", "beside", "at440");
    for (const EffectResult& r : results)
        std::printf("%-14s %6.1f %6.1f %6.1f %6.1f %6.1f %5.2f %5.2f %5.2f %6.1f %5.1f %6.1f %6.1f\n",
                    r.file.name.c_str(), r.peakDb, r.outDb - r.inDb, r.lowGainDb, r.highGainDb, r.tailDb,
                    r.correlation, r.tailCorrelation, r.sweep, r.swingDb, r.rateHz, r.besideDb, r.carrierDb);
    for (const EffectResult& r : results) {
        SCOPED_TRACE(r.file.name);
        EXPECT_TRUE(r.finite);
        EXPECT_LE(r.peakDb, kMaxPeakDb);
        EXPECT_GT(r.outDb, r.inDb - 20.0) << "the input does not come through";
        const std::string& n = r.file.name;
        if (n == "LowpassInput") {
            EXPECT_NEAR(r.lowGainDb, 0.0, 3.0) << "200-300 Hz do not pass";
            EXPECT_LE(r.highGainDb, r.lowGainDb - 12.0) << "3.5-4.5 kHz are not cut";
        } else if (n == "EchoInput") {
            EXPECT_GE(r.tailDb, -20.0) << "no repeat after the input stops";
        } else if (n == "ChorusInput") {
            EXPECT_LT(r.correlation, 0.9) << "mono";
        } else if (n == "TremoloInput") {
            EXPECT_GE(r.swingDb, 6.0);
            EXPECT_GE(r.rateHz, 2.0);
            EXPECT_LE(r.rateHz, 12.0);
            EXPECT_LE(r.besideDb, -25.0) << "more than a level change";
        } else if (n == "RingModInput") {
            EXPECT_LE(r.carrierDb, -15.0) << "the input's own frequency is not replaced";
        } else if (n == "ReverbInput") {
            EXPECT_GE(r.tailDb, -30.0) << "no tail after the input stops";
            EXPECT_LT(r.tailCorrelation, 0.9) << "a mono tail";
        } else if (n == "ResonantSweep") {
            EXPECT_GE(r.sweep, 1.5) << "no sweep";
        } else {
            ADD_FAILURE() << "an effect preset this test does not know";
        }
    }
}

// A new effect instance starts where the instrument does, on the start-up pad (InstanceBank tests
// check the place), and that preset runs the input through its filter and chorus: audio passes
// from the first load, in stereo.
TEST_F(BankVoicing, TheEffectBuildPassesItsInputFromItsFirstLoad)
{
    load(host, kEffectLibrary);
    host.start(float(kRate), 512);
    const Samples noise = whiteNoise();
    Samples left, right;
    host.render({}, noise, left, right, kNoiseFrames);
    const size_t from = kRate / 2, end = size_t(kNoiseSeconds * kRate);
    const double lowGain =
        audio::powerDb(bandPower(left, from, end, 200.0, 300.0) / bandPower(noise, from, end, 200.0, 300.0));
    const double correlation = audio::correlation(left, right, from, end);
    std::printf("start-up: input %.1f dB, output %.1f dB, 200-300 Hz %+.1f dB, correlation %.2f\n",
                audio::toDb(audio::rms(noise, from, end)), audio::toDb(audio::rms(left, from, end)), lowGain,
                correlation);
    EXPECT_TRUE(audio::finite(left, right));
    EXPECT_LE(audio::toDb(audio::peak(left, right)), kMaxPeakDb);
    EXPECT_NEAR(lowGain, 0.0, 3.0) << "the input's body does not pass";
    EXPECT_LT(correlation, 0.9) << "not through the chorus";
}

} // namespace
} // namespace morvox::test
