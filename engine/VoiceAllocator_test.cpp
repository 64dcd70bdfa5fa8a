// Voice allocation, keyboard voltages, gates, triggers, hold, key repeat and portamento, driven
// through the engine's message set one block at a time.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "SynthEngine.h"

namespace morvox {
namespace {

constexpr int kPoly = 2;
constexpr int kUnison = 1;
constexpr int kMono = 0;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.channelCount = 2;
        ASSERT_EQ(engine.init(m), 0);
        m.sampleRate = 44100.0f;
        send(MsgSampleRate);
        for (int v = 0; v < kMaxVoices; ++v) {
            gate[v] = engine.acquireOutput(OutKeyboardGate, v);
            trigger[v] = engine.acquireOutput(OutKeyboardTrigger, v);
            kv1[v] = engine.acquireOutput(OutKeyboardVoltage1, v);
            kv4[v] = engine.acquireOutput(OutKeyboardVoltage4, v);
            velocity[v] = engine.acquireOutput(OutVelocity, v);
        }
        // Mixer level 1 keeps voices 0-7 sounding without envelopes, so their pitch is updated.
        m.amount1 = 1.0f;
        send(MsgMixer);
    }

    void send(int32_t code) { engine.sendMessage(m, code); }
    void keyboard(int mode, int voices, int keyRepeat = 0)
    {
        m.voiceCount = voices;
        m.flag = keyRepeat;
        send(MsgVoiceCount);
        m.keyboardMode = mode;
        send(MsgKeyboardMode);
    }
    void portamento(float timeMs, int on, int legato = 0)
    {
        m.portamentoTime = timeMs;
        m.portamentoOn = on;
        m.legato = legato;
        send(MsgPortamento);
    }
    // A positive number presses that key, a negative one releases it, -1 releases every key.
    void key(int event, int vel = 100)
    {
        m.flag = event > 0 ? kNoteOnFlag : 0;
        m.note = event > 0 ? event : (event == -1 ? -1 : -event);
        m.velocity = vel;
        send(MsgNote);
    }
    void hold(int on)
    {
        m.flag = on;
        send(MsgHold);
    }
    // Renders one block and counts the trigger pulses and gate gaps it shows per voice.
    void block()
    {
        int count = kBlockLength;
        int more = 0;
        engine.render(left.data(), right.data(), count, more);
        for (int v = 0; v < kMaxVoices; ++v)
            if (trigger[v]->samples[0] > 0.5f)
                ++triggers[v];
    }
    void blocks(int n)
    {
        for (int i = 0; i < n; ++i)
            block();
    }

    SynthEngine engine;
    EngineMessage m;
    std::array<float, kBlockLength> left{}, right{};
    std::array<SignalBuffer*, kMaxVoices> gate{}, trigger{}, kv1{}, kv4{}, velocity{};
    std::array<int, kMaxVoices> triggers{};
};

// Keys named as in the examples: A, B, C, D pressed in turn.
constexpr int A = 69, B = 71, C = 72, D = 74;

struct AllocationCase {
    std::string name;
    int mode;
    int voices;
    int legato;
    std::vector<std::vector<int>> steps;  // key events of each block
    std::vector<int> notes;               // voice notes afterwards (negative: released)
    std::vector<int> triggers;            // keyboard triggers seen per voice
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class AllocationTable : public KeyboardTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(AllocationTable, VoicesNotesAndTriggers)
{
    const AllocationCase& c = GetParam();
    keyboard(c.mode, c.voices);
    portamento(0.0f, 0, c.legato);
    for (const auto& step : c.steps) {
        for (int event : step)
            key(event);
        block();
    }
    blocks(2);  // let one-block gate gaps close
    ASSERT_EQ(engine.activeVoiceCount(), static_cast<int>(c.notes.size()));
    for (size_t v = 0; v < c.notes.size(); ++v) {
        SCOPED_TRACE("voice " + std::to_string(v));
        EXPECT_EQ(engine.voiceNote(static_cast<int>(v)), c.notes[v]);
        EXPECT_EQ(engine.isVoiceGateOn(static_cast<int>(v)), c.notes[v] > 0 ? 1 : 0);
        EXPECT_EQ(triggers[v], c.triggers[v]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, AllocationTable,
    ::testing::Values(
        // Round robin starts after voice 0.
        AllocationCase{"PolyThreeKeys", kPoly, 3, 0, {{A}, {B}, {C}}, {C, A, B}, {1, 1, 1}},
        // D steals the voice after the last one assigned: a gate gap, so a new trigger.
        AllocationCase{"PolyFourthKeySteals", kPoly, 3, 0, {{A}, {B}, {C}, {D}}, {C, D, B}, {1, 2, 1}},
        // Releasing D hands voice 1 back to the still-held A without a new attack.
        AllocationCase{"PolyReleaseReturnsVoice", kPoly, 3, 0, {{A}, {B}, {C}, {D}, {-D}}, {C, A, B}, {1, 2, 1}},
        // Released voices are preferred to stealing.
        AllocationCase{"PolyReusesReleased", kPoly, 2, 0, {{A}, {B}, {-A}, {C}}, {B, C}, {1, 2}},
        AllocationCase{"PolyAllInOneBlock", kPoly, 3, 0, {{A, B, C}}, {C, A, B}, {1, 1, 1}},
        AllocationCase{"PolyReleaseAll", kPoly, 3, 0, {{A, B}, {-1}}, {-1, -A, -B}, {0, 1, 1}},
        AllocationCase{"MonoFirstKeySounds", kMono, 1, 0, {{127}}, {127}, {1}},
        AllocationCase{"MonoHigherKeyIgnored", kMono, 1, 0, {{60}, {72}}, {60}, {1}},
        AllocationCase{"MonoLowerKeyTaken", kMono, 1, 0, {{60}, {72}, {48}}, {48}, {2}},
        // Back to the lowest held key, without a new attack.
        AllocationCase{"MonoReleaseReturns", kMono, 1, 0, {{60}, {72}, {48}, {-48}}, {60}, {2}},
        AllocationCase{"MonoLegatoNoRetrigger", kMono, 1, 1, {{60}, {72}, {48}, {-48}}, {60}, {1}},
        AllocationCase{"MonoReleaseOrder", kMono, 1, 0, {{60}, {72}, {48}, {-60}, {-48}}, {72}, {2}},
        AllocationCase{"MonoLastKeyReleased", kMono, 1, 0, {{60}, {-60}}, {-60}, {1}},
        AllocationCase{"UnisonAllVoices", kUnison, 3, 0, {{60}, {48}}, {48, 48, 48}, {2, 2, 2}}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

TEST_F(KeyboardTest, RoundRobinStaysInsideActiveVoicesAfterCountDrops)
{
    keyboard(kPoly, 32);
    for (int i = 0; i < 31; ++i) {
        key(40 + i);
        block();
    }
    keyboard(kPoly, 3);
    for (int n : {A, B, C, D}) {
        key(n);
        block();
    }
    std::vector<int> played;
    for (int v = 0; v < 3; ++v)
        if (engine.voiceNote(v) > 0)
            played.push_back(engine.voiceNote(v));
    EXPECT_EQ(played.size(), 3u);
    for (int v = 3; v < kMaxVoices; ++v)
        EXPECT_LE(engine.voiceNote(v), 0) << "voice " << v << " is not processed";
}

TEST_F(KeyboardTest, PressingAHeldKeyAgainGivesOneBlockGateGap)
{
    keyboard(kPoly, 3);
    key(A);
    blocks(3);
    ASSERT_EQ(engine.isVoiceGateOn(1), 1);
    key(A);
    block();
    EXPECT_EQ(engine.isVoiceGateOn(1), 0);
    block();
    EXPECT_EQ(engine.isVoiceGateOn(1), 1);
    EXPECT_EQ(triggers[1], 2);
    EXPECT_EQ(engine.voiceNote(2), -1) << "no second voice for the same key";
}

TEST_F(KeyboardTest, TriggerIsTenSamplesInTheBlockTheGateRises)
{
    keyboard(kPoly, 3);
    key(A);
    block();
    for (int i = 0; i < kBlockLength; ++i)
        EXPECT_EQ(trigger[1]->samples[i], i < 10 ? 1.0f : 0.0f) << i;
    block();
    for (int i = 0; i < kBlockLength; ++i)
        EXPECT_EQ(trigger[1]->samples[i], 0.0f);
}

TEST_F(KeyboardTest, KeyboardVoltagesAndVelocity)
{
    keyboard(kPoly, 3);
    key(72, 64);
    block();
    EXPECT_FLOAT_EQ(kv4[1]->samples[0], 1.0f);
    EXPECT_FLOAT_EQ(kv1[1]->samples[0], 0.25f);
    EXPECT_FLOAT_EQ(velocity[1]->samples[kBlockLength - 1], 65.0f / 127.0f);
    key(48, 127);
    block();
    EXPECT_FLOAT_EQ(kv4[2]->samples[0], -1.0f);
    EXPECT_FLOAT_EQ(velocity[2]->samples[0], 1.0f);
}

TEST_F(KeyboardTest, PitchBendRaisesKeyboardVoltageByRange)
{
    keyboard(kPoly, 3);
    m.bendRange = 1.5f / 47.0f;  // int(x * 47 + 1) = 2 semitones
    send(MsgBendRange);
    m.pitchBend = 1.0f;
    send(MsgPitchBend);
    key(60);
    blocks(2000);  // the bend glides once per block
    EXPECT_NEAR(kv4[1]->samples[0], 2.0f / 12.0f, 1e-5f);
}

TEST_F(KeyboardTest, HoldKeepsGateUntilSwitchedOff)
{
    keyboard(kPoly, 3);
    hold(1);
    key(A);
    block();
    key(-A);
    blocks(3);
    EXPECT_EQ(engine.isVoiceGateOn(1), 1);
    hold(0);
    block();
    EXPECT_EQ(engine.isVoiceGateOn(1), 0);
}

// A repeat clock the test drives: voice 0's buffer is what the key repeat reads.
// A control signal the test drives. Marked voice-shared, so every voice reads it.
struct Clock {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer{};
    Clock()
    {
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.blockConstant = 1;
        buffer.voiceShared = 1;
    }
    void set(float x) { fillBlock(buffer, x); }
};

TEST_F(KeyboardTest, LatchInputOverridesHoldSwitch)
{
    keyboard(kPoly, 3);
    Clock latch;
    engine.connectInput(SlotLatch, &latch.buffer, 0);
    hold(1);
    key(A);
    block();
    key(-A);
    block();
    EXPECT_EQ(engine.isVoiceGateOn(1), 0) << "latch low wins over the hold switch";
    hold(0);
    latch.set(1.0f);
    key(B);
    block();
    key(-B);
    blocks(2);
    EXPECT_EQ(engine.isVoiceGateOn(2), 1);
}

TEST_F(KeyboardTest, KeyRepeatWhileHeldFollowsClockOnlyWithKeyDown)
{
    keyboard(kPoly, 3, 2);
    Clock clock;
    engine.connectInput(SlotRepeat, &clock.buffer, 0);
    std::vector<float> seen;
    auto run = [&](float x) {
        clock.set(x);
        block();
        seen.push_back(gate[1]->samples[0]);
    };
    key(A);
    run(1.0f);
    key(A);  // pressed again: one block with the gate low, never a gate of 2
    run(1.0f);
    run(1.0f);
    run(0.0f);
    key(-A);
    run(1.0f);
    const std::vector<float> expected{1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(seen, expected);

    hold(1);  // hold on: the clock plays on with the key up
    run(1.0f);
    EXPECT_EQ(gate[1]->samples[0], 1.0f);
}

TEST_F(KeyboardTest, KeyRepeatFreeGateIsTheClock)
{
    keyboard(kPoly, 3, 1);
    Clock clock;
    engine.connectInput(SlotRepeat, &clock.buffer, 0);
    clock.set(1.0f);
    block();
    EXPECT_EQ(gate[0]->samples[0], 1.0f) << "keys play no part";
    EXPECT_EQ(trigger[0]->samples[0], 1.0f);
    block();
    EXPECT_EQ(trigger[0]->samples[0], 0.0f);
}

TEST_F(KeyboardTest, KeyRepeatWithoutClockLeavesNoRepeatingTrigger)
{
    keyboard(kPoly, 3);
    key(A);
    block();
    ASSERT_EQ(trigger[1]->samples[0], 1.0f);
    keyboard(kPoly, 3, 2);  // repeat on, but no clock patched
    block();
    EXPECT_EQ(trigger[1]->samples[0], 0.0f);
}

TEST_F(KeyboardTest, GateAllOnAndOff)
{
    keyboard(kPoly, 3);
    send(MsgGateAllOn);
    block();
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(engine.isVoiceGateOn(v), 1);
    EXPECT_EQ(engine.isVoiceGateOn(3), 0);
    send(MsgGateAllOff);
    block();
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(engine.isVoiceGateOn(v), 0);
}

TEST_F(KeyboardTest, MonoPortamentoGlidesByRatePerBlock)
{
    keyboard(kMono, 1);
    key(40);
    block();
    portamento(1.0f, 1);  // 12.7 note numbers per block
    key(-40);
    key(100);
    std::vector<float> pitch;
    for (int i = 0; i < 6; ++i) {
        block();
        pitch.push_back(kv4[0]->samples[0] * 12.0f + 60.0f);
    }
    const std::vector<float> expected{52.7f, 65.4f, 78.1f, 90.8f, 100.0f, 100.0f};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(pitch[i], expected[i], 1e-3f) << i;
}

TEST_F(KeyboardTest, PortamentoTriggerInputSwitchesGlide)
{
    keyboard(kMono, 1);
    portamento(1.0f, 0);
    Clock trig;
    engine.connectInput(SlotPortamentoTrigger, &trig.buffer, 0);
    key(40);
    block();
    key(-40);
    key(100);
    block();
    EXPECT_NEAR(kv4[0]->samples[0] * 12.0f + 60.0f, 100.0f, 1e-3f) << "trigger low: no glide";
    trig.set(1.0f);
    key(-100);
    key(40);
    block();
    EXPECT_NEAR(kv4[0]->samples[0] * 12.0f + 60.0f, 87.3f, 1e-3f);
}

TEST_F(KeyboardTest, PolyGlideGroupsStartAtPreviousGroupNote)
{
    keyboard(kPoly, 3);
    portamento(1.0f, 1);
    auto pitchOf = [&](int v) { return kv4[v]->samples[0] * 12.0f + 60.0f; };
    // More than 200 ms since init: a new group starts at the initial group note, 72.
    key(30);
    block();
    EXPECT_NEAR(pitchOf(1), 72.0f - 12.7f, 1e-3f);
    // Within 200 ms: starts at this group's first note, 30.
    key(90);
    block();
    EXPECT_NEAR(pitchOf(2), 30.0f + 12.7f, 1e-3f);
    blocks(201);
    // The next group starts where the previous group began.
    key(110);
    block();
    EXPECT_NEAR(pitchOf(0), 30.0f + 12.7f, 1e-3f);
}

} // namespace
} // namespace morvox
