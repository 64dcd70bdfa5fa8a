// Engine-wide bounds tests: every module, driven through the engine with hostile inputs, hostile
// messages and random cables, keeps its outputs finite, bounded and free of denormals, and voices
// that never sounded stay silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SynthEngine.h"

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

// An engine at a rate, its host output, and probes on chosen output jacks for every voice.
class Rig {
public:
    explicit Rig(uint32_t seed, float rate = 44100.0f) : fields(seed)
    {
        message.channelCount = 2;
        EXPECT_EQ(engine->init(message), 0);
        message.sampleRate = rate;
        engine->sendMessage(message, MsgSampleRate);
    }

    void probe(int32_t jack)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            probes.push_back({jack, v, engine->patchBay().acquireOutput(jack, v)});
    }

    void randomMessage()
    {
        fields.fill(message);
        engine->sendMessage(message, kCodes[fields.pick(kCodes.size())]);
    }

    void randomNote()
    {
        message.flag = fields.pick(2) == 0 ? kNoteOnFlag : 0;
        message.note = static_cast<int32_t>(21 + fields.pick(107));
        message.velocity = static_cast<int32_t>(fields.pick(128));
        engine->sendMessage(message, MsgNote);
    }

    // One block; the first fault of the host output or of a probe, described, or empty.
    std::string block(int index)
    {
        int count = kBlockLength;
        int more = 0;
        engine->render(left.data(), right.data(), count, more);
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
    };

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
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
// voice; random messages and notes arrive all the while.
TEST_P(ModuleBounds, OutputsStayFiniteBoundedAndNormal)
{
    const auto [module, input] = GetParam();
    Rig rig(static_cast<uint32_t>(static_cast<int>(module) * 16 + static_cast<int>(input)));
    PatchBay& bay = rig.engine->patchBay();
    for (int32_t jack = 0; jack < InputJackCount; ++jack)
        if (owner(kInputJacks[static_cast<size_t>(jack)].module) == module)
            bay.connect(OUTPUT_EXTERNAL_AUDIO, jack);
    for (int32_t jack = 0; jack < OutputJackCount; ++jack)
        if (kOutputJacks[static_cast<size_t>(jack)].module == module)
            rig.probe(jack);
    if (module != ModuleId::Engine)
        bay.connect(rig.probes.front().jack, IN_LEFT_MIXER);

    std::array<float, kBlockLength> host{};
    for (int b = 0; b < kBlocks; ++b) {
        for (float& x : host)
            x = inputSample(input, rig.fields);
        rig.engine->feedInput(host.data(), kBlockLength);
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
// messages: nothing blows up, whatever the patch.
TEST(RandomPatchBounds, OutputsStayFiniteBoundedAndNormal)
{
    for (uint32_t seed = 1; seed <= 32; ++seed) {
        SCOPED_TRACE(seed);
        Rig rig(seed);
        PatchBay& bay = rig.engine->patchBay();
        const int cables = 20 + static_cast<int>(rig.fields.pick(40));
        for (int c = 0; c < cables; ++c) {
            const auto source = static_cast<int32_t>(rig.fields.pick(OutputJackCount));
            bay.connect(source, static_cast<int32_t>(rig.fields.pick(InputJackCount)));
        }
        for (int32_t jack = 0; jack < OutputJackCount; ++jack)
            rig.probe(jack);
        std::array<float, kBlockLength> host{};
        for (int b = 0; b < kBlocks; ++b) {
            for (float& x : host)
                x = inputSample(Input::Random, rig.fields);
            rig.engine->feedInput(host.data(), kBlockLength);
            if (rig.fields.pick(3) == 0)
                rig.randomMessage();
            if (rig.fields.pick(5) == 0)
                rig.randomNote();
            if (b % 150 == 149)  // re-patch a little as a player would
                bay.disconnect(static_cast<int32_t>(rig.fields.pick(InputJackCount)));
            const std::string f = rig.block(b);
            ASSERT_TRUE(f.empty()) << f;
        }
    }
}

} // namespace
} // namespace morvox
