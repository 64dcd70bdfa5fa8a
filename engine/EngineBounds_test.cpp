// Engine-wide tests. Bounds: every module, driven through the engine with hostile inputs, hostile
// messages and random cables, keeps its outputs finite, bounded and free of denormals, and voices
// that never sounded stay silent. Invariance: one stream whatever the render sizes, one sound
// whatever the voice, every sample rate. Rendering allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EngineAlloc.h"
#include "FullPatch.h"
#include "MultiModeFilter.h"
#include "SampleHashTestKit.h"
#include "SynthEngine.h"
#include "LaneTargets.h"
#include "VoiceLanes.h"

// Every operator new of the test program so far (AllocationCounter_test.cpp).
long newCallCount();

namespace morvox {
namespace {

constexpr int kBlocks = 600;
// Far above what the worst legal chain reaches (the external input clipped at 64, squared by the
// ring modulator, times 100 from the delay's feedback and 10 from the master level), and far
// below where float arithmetic overflows.
constexpr float kBound = 1e8f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<int32_t, kEngineMessageCodeCount> kCodes = {
    MsgNote, MsgEnvelopeAdsr, MsgEnvelopeAr, MsgOscillatorTune, MsgOscillatorMod, MsgFilterTune,
    MsgFilterAudioAmounts, MsgFilterModAmounts, MsgProcessorGain, MsgProcessorAmDepth, MsgProcessorLink,
    MsgAmplifier, MsgKeyboardMode, MsgSampleRate, MsgPortamento, MsgBendRange, MsgPitchBend, MsgModWheel,
    MsgAftertouch, MsgNoise, MsgDelay, MsgChorus, MsgLfo, MsgSequencerStep, MsgSequencerClock,
    MsgSequencerAdvance, MsgSequencerReset, MsgSequencerRun, MsgSequencerBusSwitch, MsgVoiceCount, MsgA440,
    MsgHold, MsgEnvelopeFollower, MsgSampleAndHold, MsgRingModulator, MsgVoiceSpread, MsgDrift, MsgMaster,
    MsgMixer, MsgGateAllOn, MsgGateAllOff, MsgTracking, MsgProcessorLag, MsgVibratoDepth,
    MsgExternalInputGain, MsgReverb, MsgPortamentoDefault,
};

// Random message fields: mostly values a knob can give, often values no knob gives.
class Fields {
public:
    explicit Fields(uint32_t seed) : rng_(seed) {}

    float real()
    {
        static constexpr float kExtreme[] = {0.0f, 1.0f, -1.0f, 1e5f, -1e5f, 1e30f, -1e30f, kNaN, kInf, -kInf};
        switch (pick(6)) {
        case 0: return unit();
        case 1: return 2.0f * unit() - 1.0f;
        case 2: return 20000.0f * unit() * unit();
        case 3: return std::round(10.0f * unit()) * 0.1f;
        default: return kExtreme[pick(std::size(kExtreme))];
        }
    }
    int32_t integer()
    {
        static constexpr int32_t kExtreme[] = {-1, 0, 1, 2, 3, 5, 16, 32, 127, 255, -1000,
                                               std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()};
        return pick(3) == 0 ? kExtreme[pick(std::size(kExtreme))] : static_cast<int32_t>(pick(6));
    }
    void fill(EngineMessage& m)
    {
        for (float* f : {&m.sampleRate, &m.attack, &m.decay, &m.release, &m.sustain, &m.width, &m.tune, &m.coarse,
                         &m.portamentoTime, &m.resonance, &m.notchRatio, &m.cutoff, &m.bendRange, &m.pitchBend,
                         &m.modWheel, &m.pressure, &m.level, &m.amount1, &m.amount2, &m.amount3, &m.amount4,
                         &m.amount5, &m.delayTimeLeft, &m.delayTimeRight, &m.feedbackLeft, &m.feedbackRight,
                         &m.tempo, &m.dryWet, &m.chorusOffset, &m.chorusDepth, &m.chorusRate, &m.rate,
                         &m.symmetry, &m.delay, &m.smoothing, &m.stepValue})
            *f = real();
        for (int32_t* i : {&m.channelCount, &m.flag, &m.note, &m.velocity, &m.oscillator, &m.rangeMode, &m.sync,
                           &m.voiceCount, &m.keyboardMode, &m.legato, &m.randomOrder, &m.portamentoOn,
                           &m.filterType, &m.channel, &m.option, &m.tempoSync, &m.division1, &m.division2, &m.step,
                           &m.position})
            *i = integer();
        m.filterAux = static_cast<uint32_t>(rng_());
        // Sample rates the engine may really be given, now and then.
        if (pick(2) == 0)
            m.sampleRate = std::array{22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}[pick(5)];
    }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }

private:
    std::mt19937 rng_;
};

// What the external input (and through it every input of the module under test) carries.
enum class Input { Zero, Plus1e5, Minus1e5, Plus1e30, Minus1e30, NaN, Inf, MinusInf, Random };

float inputSample(Input kind, Fields& f)
{
    switch (kind) {
    case Input::Zero: return 0.0f;
    case Input::Plus1e5: return 1e5f;
    case Input::Minus1e5: return -1e5f;
    case Input::Plus1e30: return 1e30f;
    case Input::Minus1e30: return -1e30f;
    case Input::NaN: return kNaN;
    case Input::Inf: return kInf;
    case Input::MinusInf: return -kInf;
    case Input::Random: return f.pick(8) == 0 ? f.real() : 2.0f * f.unit() - 1.0f;
    }
    return 0.0f;
}

const char* inputName(Input kind)
{
    static constexpr const char* kNames[] = {"Zero", "Plus1e5", "Minus1e5", "Plus1e30", "Minus1e30",
                                             "NaN", "Inf", "MinusInf", "Random"};
    return kNames[static_cast<int>(kind)];
}

// A sample that is finite, bounded and not denormal; an empty string when it is all three.
std::string fault(float x)
{
    if (!std::isfinite(x))
        return "not finite";
    if (std::fabs(x) > kBound)
        return "out of bounds";
    if (std::fpclassify(x) == FP_SUBNORMAL)
        return "denormal";
    return {};
}

// Outputs that a voice only writes while it sounds. The others carry control signals for every
// voice: envelopes (silent until triggered anyway), the sequencer, the keyboard and controller
// outputs, and the sample-and-hold's own clock, which runs for every voice by design.
bool writtenOnlyWhileSounding(int32_t jack)
{
    switch (kOutputJacks[static_cast<size_t>(jack)].module) {
    case ModuleId::EnvelopeAdsr:
    case ModuleId::EnvelopeAr:
    case ModuleId::Sequencer:
        return false;
    case ModuleId::Engine:
        return jack == OUTPUT_MIXER_LEFT || jack == OUTPUT_MIXER_RIGHT;
    default:
        return jack != OUTPUT_CLOCK_SAMPLE_HOLD;
    }
}

// Renders with the voice lanes on or off, and restores the switch.
class LanesScope {
public:
    explicit LanesScope(bool on) : before_(voiceLanes()) { setVoiceLanes(on); }
    ~LanesScope() { setVoiceLanes(before_); }
    LanesScope(const LanesScope&) = delete;
    LanesScope& operator=(const LanesScope&) = delete;

private:
    bool before_;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An engine at a rate, its host output, and probes on chosen output jacks for every voice. With
// a twin, a second engine gets every cable, message, note and input too and renders on the
// scalar path, the first one in lanes; every block of both must agree to the bit.
class Rig {
public:
    explicit Rig(uint32_t seed, float rate = 44100.0f, bool withTwin = false) : fields(seed)
    {
        if (withTwin)
            twin = std::make_unique<SynthEngine>();
        message.channelCount = 2;
        message.sampleRate = rate;
        for (SynthEngine* e : engines()) {
            EngineMessage m = message;
            EXPECT_EQ(e->init(m), 0);
            e->sendMessage(m, MsgSampleRate);
        }
    }

    // The engine and its twin, if any (no allocation: rendering tests count them).
    struct Engines {
        std::array<SynthEngine*, 2> all;
        SynthEngine* const* begin() const { return all.data(); }
        SynthEngine* const* end() const { return all.data() + (all[1] ? 2 : 1); }
    };
    Engines engines() { return {{engine.get(), twin.get()}}; }

    void connect(int32_t source, int32_t jack)
    {
        for (SynthEngine* e : engines())
            e->patchBay().connect(source, jack);
    }
    void disconnect(int32_t jack)
    {
        for (SynthEngine* e : engines())
            e->patchBay().disconnect(jack);
    }
    void send(int32_t code)
    {
        for (SynthEngine* e : engines()) {
            EngineMessage m = message;  // the engine may clamp fields in place
            e->sendMessage(m, code);
        }
    }
    void feed(const float* samples, int count)
    {
        for (SynthEngine* e : engines())
            e->feedInput(samples, count);
    }

    void probe(int32_t jack)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            probes.push_back({jack, v, engine->patchBay().acquireOutput(jack, v),
                              twin ? twin->patchBay().acquireOutput(jack, v) : nullptr});
    }

    void randomMessage()
    {
        fields.fill(message);
        send(kCodes[fields.pick(kCodes.size())]);
    }

    void randomNote()
    {
        message.flag = fields.pick(2) == 0 ? kNoteOnFlag : 0;
        message.note = static_cast<int32_t>(21 + fields.pick(107));
        message.velocity = static_cast<int32_t>(fields.pick(128));
        send(MsgNote);
    }

    // One block; the first fault of the host output or of a probe, described, or empty.
    std::string block(int index)
    {
        int count = kBlockLength;
        int more = 0;
        {
            LanesScope lanes(true);
            engine->render(left.data(), right.data(), count, more);
        }
        if (twin) {
            std::array<float, kBlockLength> twinLeft{}, twinRight{};
            int twinCount = kBlockLength;
            int twinMore = 0;
            LanesScope scalar(false);
            twin->render(twinLeft.data(), twinRight.data(), twinCount, twinMore);
            if (twinCount != count)
                return "sample counts differ at block " + std::to_string(index);
            for (int i = 0; i < count; ++i)
                if (!sameBits(left[static_cast<size_t>(i)], twinLeft[static_cast<size_t>(i)]) ||
                    !sameBits(right[static_cast<size_t>(i)], twinRight[static_cast<size_t>(i)]))
                    return "host output: lanes and scalar differ at block " + std::to_string(index);
            for (const Probe& p : probes) {
                if (!p.buffer || !p.twin)
                    continue;
                for (int i = -p.buffer->historyLength; i < p.buffer->blockLength; ++i)
                    if (!sameBits(p.buffer->samples[i], p.twin->samples[i]))
                        return std::string(outputJackName(p.jack)) + " voice " + std::to_string(p.voice) +
                               ": lanes and scalar differ at block " + std::to_string(index) + " sample " +
                               std::to_string(i);
            }
        }
        for (int i = 0; i < count; ++i)
            for (float x : {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]})
                if (std::string f = fault(x); !f.empty())
                    return "host output " + f + " at block " + std::to_string(index);
        for (int v = 0; v < kMaxVoices; ++v)
            sounded[static_cast<size_t>(v)] |= engine->voiceState(v) == VoiceSounding;
        for (const Probe& p : probes) {
            if (!p.buffer)
                continue;
            // A voice-shared buffer answers every voice; it sounds with voice 0.
            const bool silent =
                !sounded[static_cast<size_t>(p.voice)] && !p.buffer->voiceShared && writtenOnlyWhileSounding(p.jack);
            for (int i = -p.buffer->historyLength; i < p.buffer->blockLength; ++i) {
                const float x = p.buffer->samples[i];
                std::string f = fault(x);
                if (f.empty() && silent && x != 0.0f)
                    f = "sound on a voice that never sounded";
                if (!f.empty())
                    return std::string(outputJackName(p.jack)) + " voice " + std::to_string(p.voice) + ": " + f +
                           " at block " + std::to_string(index);
            }
        }
        return {};
    }

    struct Probe {
        int32_t jack;
        int voice;
        const SignalBuffer* buffer;
        const SignalBuffer* twin;
    };

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthEngine> twin;
    EngineMessage message;
    Fields fields;
    std::vector<Probe> probes;
    std::array<bool, kMaxVoices> sounded{};
    std::array<float, kBlockLength> left{}, right{};
};

ModuleId owner(ModuleId id) { return id == ModuleId::VoltageProcessorAm ? ModuleId::VoltageProcessor : id; }

constexpr ModuleId kModules[] = {
    ModuleId::Osc1, ModuleId::Osc2, ModuleId::Osc3, ModuleId::Filter, ModuleId::EnvelopeAdsr,
    ModuleId::EnvelopeAr, ModuleId::Amplifier, ModuleId::VoltageProcessor, ModuleId::Noise, ModuleId::Lfo,
    ModuleId::EnvelopeFollower, ModuleId::RingModulator, ModuleId::SampleAndHold, ModuleId::ElectronicSwitch,
    ModuleId::Tracking1, ModuleId::Tracking2, ModuleId::Tracking3, ModuleId::Tracking4, ModuleId::Reverb,
    ModuleId::Sequencer, ModuleId::Engine,
};

using BoundsCase = std::tuple<ModuleId, Input>;

class ModuleBounds : public ::testing::TestWithParam<BoundsCase> {};

// Every input of one module hears the external input; every output of it is probed on every
// voice; random messages and notes arrive all the while. The lanes and the scalar path agree.
TEST_P(ModuleBounds, OutputsStayFiniteBoundedAndNormal)
{
    const auto [module, input] = GetParam();
    Rig rig(static_cast<uint32_t>(static_cast<int>(module) * 16 + static_cast<int>(input)), 44100.0f, true);
    for (int32_t jack = 0; jack < InputJackCount; ++jack)
        if (owner(kInputJacks[static_cast<size_t>(jack)].module) == module)
            rig.connect(OUTPUT_EXTERNAL_AUDIO, jack);
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        if (kOutputJacks[static_cast<size_t>(jack)].module == module)
            rig.probe(jack);
    if (module != ModuleId::Engine)
        rig.connect(rig.probes.front().jack, IN_LEFT_MIXER);

    std::array<float, kBlockLength> host{};
    for (int b = 0; b < kBlocks; ++b) {
        for (float& x : host)
            x = inputSample(input, rig.fields);
        rig.feed(host.data(), kBlockLength);
        if (b % 2 == 0)
            rig.randomMessage();
        if (b % 7 == 0)
            rig.randomNote();
        const std::string f = rig.block(b);
        ASSERT_TRUE(f.empty()) << f;
    }
}

std::string caseName(const ::testing::TestParamInfo<BoundsCase>& info)
{
    const auto [module, input] = info.param;
    static constexpr const char* kNames[] = {
        "Osc1", "Osc2", "Osc3", "Filter", "EnvelopeAdsr", "EnvelopeAr", "Amplifier", "VoltageProcessor",
        "VoltageProcessorAm", "Noise", "Lfo", "EnvelopeFollower", "RingModulator", "SampleAndHold",
        "ElectronicSwitch", "Tracking1", "Tracking2", "Tracking3", "Tracking4", "Reverb", "Sequencer", "Engine",
    };
    return std::string(kNames[static_cast<int>(module)]) + "_" + inputName(input);
}

INSTANTIATE_TEST_SUITE_P(AllModules, ModuleBounds,
                         ::testing::Combine(::testing::ValuesIn(kModules),
                                            ::testing::Values(Input::Zero, Input::Plus1e5, Input::Minus1e5,
                                                              Input::Plus1e30, Input::Minus1e30, Input::NaN,
                                                              Input::Inf, Input::MinusInf, Input::Random)),
                         caseName);

// Random cables over all jacks (feedback loops included), every output probed, random notes and
// messages: nothing blows up, whatever the patch, and the lanes agree with the scalar path. One
// seed per test, so that the seeds run side by side.
class RandomPatchBounds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomPatchBounds, OutputsStayFiniteBoundedAndNormal)
{
    const uint32_t seed = GetParam();
    Rig rig(seed, 44100.0f, true);
    const int cables = 20 + static_cast<int>(rig.fields.pick(40));
    for (int c = 0; c < cables; ++c) {
        const auto source = static_cast<int32_t>(rig.fields.pick(OutputJackCount));
        rig.connect(source, static_cast<int32_t>(rig.fields.pick(InputJackCount)));
    }
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        rig.probe(jack);
    std::array<float, kBlockLength> host{};
    for (int b = 0; b < kBlocks; ++b) {
        for (float& x : host)
            x = inputSample(Input::Random, rig.fields);
        rig.feed(host.data(), kBlockLength);
        if (rig.fields.pick(3) == 0)
            rig.randomMessage();
        if (rig.fields.pick(5) == 0)
            rig.randomNote();
        if (b % 150 == 149)  // re-patch a little as a player would
            rig.disconnect(static_cast<int32_t>(rig.fields.pick(InputJackCount)));
        const std::string f = rig.block(b);
        ASSERT_TRUE(f.empty()) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPatchBounds, ::testing::Range(uint32_t{1}, uint32_t{33}));

// Renders n samples, asking for at most chunk at a time; left and right interleaved.
std::vector<float> renderStream(SynthEngine& e, int n, int chunk)
{
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int done = 0; done < n;) {
        int count = std::min(chunk, n - done);
        int more = 0;
        e.render(left.data() + done, right.data() + done, count, more);
        done += count;
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST(EngineInvariance, RenderSizesGiveOneStream)
{
    auto stream = [](int chunk) {
        Rig rig(1);
        fullPatch(*rig.engine, rig.message);
        return renderStream(*rig.engine, 44100, chunk);
    };
    const std::vector<float> reference = stream(kBlockLength);
    float peak = 0.0f;
    for (float x : reference)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f) << "the patch must sound for the comparison to mean anything";
    for (int chunk : {1, 43, 45, 512})
        EXPECT_EQ(stream(chunk), reference) << "chunk " << chunk;
}

// One note of a voice-shared source through the ADSR and the amplifier sounds the same on voice
// 0 as on voice k: nothing another voice did before leaks into it.
TEST(EngineInvariance, VoiceZeroEqualsVoiceK)
{
    constexpr int kVoices = 8;
    auto play = [](int voice) {
        Rig rig(1);
        SynthEngine& e = *rig.engine;
        EngineMessage& m = rig.message;
        VoicePath path;
        path.source = OUTPUT_EXTERNAL_AUDIO;
        path.attack = 3.0f;
        path.decay = 40.0f;
        voicePatch(e, m, path);
        m.voiceCount = kVoices;
        m.flag = 0;
        e.sendMessage(m, MsgVoiceCount);
        auto key = [&](int note, bool on) {
            m.flag = on ? kNoteOnFlag : 0;
            m.note = note;
            m.velocity = 90;
            e.sendMessage(m, MsgNote);
        };
        std::array<float, kBlockLength> input{};
        std::vector<float> out;
        int sample = 0;
        auto blocks = [&](int n, bool keep) {
            for (int b = 0; b < n; ++b) {
                for (float& x : input)
                    x = 0.5f * std::sin(0.0371f * static_cast<float>(sample++));
                e.feedInput(input.data(), kBlockLength);
                int count = kBlockLength;
                int more = 0;
                e.render(rig.left.data(), rig.right.data(), count, more);
                if (keep)
                    out.insert(out.end(), rig.left.begin(), rig.left.end());
            }
        };
        // Round robin: notes on the voices before the one wanted, held, released, and faded out.
        const int before = (voice + kVoices - 1) % kVoices;
        for (int k = 0; k < before; ++k)
            key(40 + k, true);
        blocks(20, false);
        for (int k = 0; k < before; ++k)
            key(40 + k, false);
        blocks(400, false);
        key(64, true);
        blocks(60, true);
        EXPECT_EQ(e.voiceNote(voice), 64);
        key(64, false);
        blocks(60, true);
        return out;
    };
    const std::vector<float> zero = play(0);
    EXPECT_GT(*std::max_element(zero.begin(), zero.end()), 0.1f);
    for (int k : {1, 5, kVoices - 1})
        EXPECT_EQ(play(k), zero) << "voice " << k;
}

class EngineRates : public ::testing::TestWithParam<float> {};

TEST_P(EngineRates, FullPatchPlaysFiniteForSeconds)
{
    const float rate = GetParam();
    Rig rig(1, rate);
    fullPatch(*rig.engine, rig.message);
    const std::vector<float> out = renderStream(*rig.engine, static_cast<int>(3.0f * rate), 512);
    float peak = 0.0f;
    for (float x : out) {
        ASSERT_TRUE(fault(x).empty()) << fault(x);
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 16.0f);
}

// The full patch on 32 voices with a chord on all of them, every output probed: lanes and scalar
// path agree on every module's outputs, to the bit.
// Blocks of the rig until the first fault; the notes are released at releaseAt, into the tails.
// The peak of the filter's output on the probes, if asked for.
std::string playTwins(Rig& rig, int blocks, int releaseAt, float* filterPeak = nullptr)
{
    for (int b = 0; b < blocks; ++b) {
        if (b == releaseAt) {
            rig.message.flag = 0;
            rig.message.note = -1;
            rig.send(MsgNote);
        }
        if (std::string f = rig.block(b); !f.empty())
            return f;
        if (filterPeak)
            for (const auto& p : rig.probes)
                if (p.buffer && p.jack == OUTPUT_FILTER)
                    for (int i = 0; i < p.buffer->blockLength; ++i)
                        *filterPeak = std::max(*filterPeak, std::fabs(p.buffer->samples[i]));
    }
    return {};
}

TEST_P(EngineRates, LanesEqualScalarOverTheFullPatch)
{
    Rig rig(3, GetParam(), true);
    for (SynthEngine* e : rig.engines()) {
        EngineMessage m = rig.message;
        fullPatch(*e, m);
        chordOnAllVoices(*e, m);
    }
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        rig.probe(jack);
    const std::string f = playTwins(rig, 400, 300);
    EXPECT_TRUE(f.empty()) << f;
}

// On the full patch: the filter on its ladder with only block-constant FM, so that the ladder
// runs in lanes, its inputs scaled by gain.
void ladderPatch(SynthEngine& e, EngineMessage& m, float resonance, float gain)
{
    e.patchBay().disconnect(IN_FM2_FILTER);
    m.filterType = MultiModeFilter::TypeLadder;
    m.resonance = resonance;
    e.sendMessage(m, MsgFilterTune);
    FilterAudioAmountsMessage amounts(m);
    amounts.audio1 = amounts.audio2 = amounts.audio3 = amounts.audio4 = gain;
    amounts.audio5 = 0.0f;
    e.sendMessage(m, MsgFilterAudioAmounts);
}

// The ladder in lanes: loud and resonant enough to kick and to reach the limiter at one rate,
// gentler at another.
TEST(EngineLanes, LadderEqualsScalar)
{
    struct Case {
        float rate, resonance, gain;
    };
    for (const auto& [rate, resonance, gain] : {Case{44100.0f, 20.0f, 4.0f}, Case{96000.0f, 3.0f, 1.0f}}) {
        SCOPED_TRACE(rate);
        Rig rig(5, rate, true);
        for (SynthEngine* e : rig.engines()) {
            EngineMessage m = rig.message;
            fullPatch(*e, m);
            ladderPatch(*e, m, resonance, gain);
            chordOnAllVoices(*e, m);
        }
        rig.probe(OUTPUT_FILTER);
        rig.probe(OUTPUT_VCA);
        float peak = 0.0f;
        const std::string f = playTwins(rig, 300, 200, &peak);
        EXPECT_TRUE(f.empty()) << f;
        EXPECT_GT(peak, 0.1f);
    }
}

// Every instruction set the kernels are built for and this CPU runs (the SSE ones and the
// scalar fallback included, as an older machine would choose them): the full patch, with its
// filter as biquad and as ladder, agrees with the scalar path to the bit.
TEST(EngineLanes, EveryInstructionSetEqualsScalar)
{
    ASSERT_GT(testing_hooks::voiceLaneTargets(nullptr, 0), 1);
    onEveryLaneTarget([&](const char* name) {
        EXPECT_STREQ(voiceLanesTarget(), name);
        for (bool ladder : {false, true}) {
            Rig rig(7, 48000.0f, true);
            for (SynthEngine* e : rig.engines()) {
                EngineMessage m = rig.message;
                fullPatch(*e, m);
                if (ladder)
                    ladderPatch(*e, m, 20.0f, 4.0f);
                chordOnAllVoices(*e, m);
            }
            for (int32_t jack = 0; jack < OutputJackCount; ++jack)
                rig.probe(jack);
            const std::string f = playTwins(rig, 80, 50);
            EXPECT_TRUE(f.empty()) << f;
        }
    });
    EXPECT_FALSE(testing_hooks::useVoiceLaneTarget("no such target"));
}

// The full patch on 32 voices, rendered in lanes with a scalar twin that must agree to the bit,
// hashed over the host output and every voice of every output jack. The constants pin today's
// sound: a change meant to keep the sound must keep them.
uint64_t fullPatchHash(float rate)
{
    Rig rig(3, rate, true);
    for (SynthEngine* e : rig.engines()) {
        EngineMessage m = rig.message;
        fullPatch(*e, m);
        chordOnAllVoices(*e, m);
    }
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        rig.probe(jack);
    testkit::SampleHash hash;
    auto mix = [&hash](float x) { hash.add(x); };
    for (int b = 0; b < 400; ++b) {
        if (b == 300) {
            rig.message.flag = 0;
            rig.message.note = -1;
            rig.send(MsgNote);
        }
        const std::string f = rig.block(b);
        EXPECT_TRUE(f.empty()) << f;
        for (size_t i = 0; i < rig.left.size(); ++i) {
            mix(rig.left[i]);
            mix(rig.right[i]);
        }
        for (const auto& p : rig.probes)
            if (p.buffer)
                for (int i = -p.buffer->historyLength; i < p.buffer->blockLength; ++i)
                    mix(p.buffer->samples[i]);
    }
    return hash.value;
}

TEST(EngineGolden, FullPatchRenderIsBitIdenticalToTheRecordedOne)
{
    EXPECT_EQ(fullPatchHash(44100.0f), 4012366547439244340ull);
    EXPECT_EQ(fullPatchHash(96000.0f), 13636767469314561982ull);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineRates, ::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f));

// After init and patching, rendering (messages, notes and cables in between included) never
// allocates: neither operator new nor the engine's own allocator.
TEST(EngineAllocation, RenderingAllocatesNothing)
{
    Rig rig(7);
    fullPatch(*rig.engine, rig.message);
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        rig.probe(jack);
    std::array<float, kBlockLength> host{};
    const long newBefore = newCallCount();
    testing_hooks::resetAllocationCount();
    for (int b = 0; b < 2000; ++b) {
        for (float& x : host)
            x = 2.0f * rig.fields.unit() - 1.0f;
        rig.engine->feedInput(host.data(), kBlockLength);
        if (b % 3 == 0)
            rig.randomMessage();
        if (b % 5 == 0)
            rig.randomNote();
        if (b % 50 == 0) {
            const auto source = static_cast<int32_t>(rig.fields.pick(OutputJackCount));
            rig.engine->patchBay().connect(source, static_cast<int32_t>(rig.fields.pick(InputJackCount)));
        }
        int count = kBlockLength;
        int more = 0;
        rig.engine->render(rig.left.data(), rig.right.data(), count, more);
    }
    EXPECT_EQ(newCallCount() - newBefore, 0);
    EXPECT_EQ(testing_hooks::allocationCount(), 0);
}

} // namespace
} // namespace morvox
