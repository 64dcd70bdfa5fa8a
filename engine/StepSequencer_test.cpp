#include "StepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "SynthEngine.h"

namespace morvox {
namespace {

// A control stream fed into a sequencer input: one buffer shared by every voice.
struct Source {
    std::array<float, kBufferLength> storage{};
    SignalBuffer buffer;
    explicit Source(bool shared = true)
    {
        buffer.samples = storage.data() + kHistoryLength;
        buffer.historyLength = kHistoryLength;
        buffer.blockLength = kBlockLength;
        buffer.voiceShared = shared ? 1 : 0;
        buffer.blockConstant = 1;
    }
    void set(float v) { fillBlock(buffer, v); }
};

// At 44000 Hz one block is exactly 1 ms, so clock phases count whole blocks.
constexpr int kExactRate = 44000;

struct Rig {
    StepSequencer seq;
    SequencerParams p;

    explicit Rig(int rate = kExactRate, int voices = 1)
    {
        p.voiceCount = voices;
        p.blockLength = kBlockLength;
        p.historyLength = kHistoryLength;
        p.onOffMode = 1;  // the on/off input as a gate, as after init
        EXPECT_EQ(seq.init(p, 19, rate), 0);
    }
    void send(int code) { seq.setParams(p, code); }
    void clock(float hz, float width = 0.5f, int skip = StepSequencer::SkipModeOff, bool sixteen = true)
    {
        p.rate = hz;
        p.width = width;
        p.skipMode = skip;
        p.sixteenSteps = sixteen ? 1 : 0;
        send(StepSequencer::CodeClock);
    }
    void step(int index, float value, int applying = 0)
    {
        p.stepIndex = index;
        p.stepValue = value;
        p.applying = applying;
        send(StepSequencer::CodeStep);
    }
    void bus(int index, int position)
    {
        p.stepIndex = index;
        p.busPosition = position;
        send(StepSequencer::CodeBusSwitch);
    }
    void button(int state)
    {
        p.advanceButton = state;
        send(StepSequencer::CodeAdvance);
    }
    void connect(int port, const Source& s)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            seq.connectInput(port, &s.buffer, v);
    }
    // Listens to voice 0 of an output (as a patch-bay cable would, for all voice slots).
    const SignalBuffer* listen(int port)
    {
        const SignalBuffer* first = nullptr;
        for (int v = 0; v < kMaxVoices; ++v) {
            const SignalBuffer* b = seq.acquireOutput(port, v);
            if (v == 0)
                first = b;
        }
        return first;
    }
    void unlisten(int port)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            seq.releaseOutput(port, v);
    }
};

float first(const SignalBuffer* b) { return b->samples[0]; }

// ---------------------------------------------------------------------------------------------
// One scripted run through the transport: per block, the messages sent before it and the five
// trigger levels, then the step, clock and gate outputs that block must show.
//
// Clock 250 Hz at 1 ms per block: period 4 blocks, on-time 2 blocks. Step 1 is on bus 1, steps 3
// and 6 on bus 3, every other step on bus 2.
//
// Messages: R run, X reset, A advance button down, a up, S stop (code 20), K skip mode, Z reset
// mode. Triggers: on/off (gate mode), on, off, step, reset. Gates: bus 1, bus 2, bus 3, clock gate.
struct ScriptRow {
    const char* messages;
    const char* triggers;
    int step;  // 1-based, as the lamps show it
    int clock;
    const char* gates;
};

const std::vector<ScriptRow> kScript = {
    {"", "00000", 1, 0, "0000"},   //  0 stopped: nothing runs
    {"R", "00000", 1, 1, "1001"},  //  1 run: the clock rises at once, step 1 sounds
    {"", "00000", 1, 0, "1000"},   //  2 on-time reached
    {"", "00000", 1, 0, "1000"},   //  3
    {"", "00000", 2, 1, "0100"},   //  4 period reached: advance
    {"", "00000", 2, 1, "0100"},   //  5
    {"", "00000", 2, 0, "0100"},   //  6
    {"", "00000", 2, 0, "0100"},   //  7
    {"", "00000", 3, 1, "0010"},   //  8
    {"", "00010", 3, 1, "0010"},   //  9 step trigger while the clock is high: lost
    {"", "00010", 3, 0, "0010"},   // 10
    {"", "00000", 3, 0, "0010"},   // 11
    {"", "00010", 4, 1, "0100"},   // 12 step trigger while low: advances at once
    {"", "00010", 4, 1, "0100"},   // 13 the phase restarted with it
    {"", "00000", 4, 0, "0100"},   // 14
    {"", "00100", 4, 0, "0000"},   // 15 off trigger: stop, gates off
    {"", "00100", 4, 0, "0000"},   // 16
    {"A", "00100", 5, 1, "0000"},  // 17 advance button while stopped: one step
    {"", "00100", 5, 1, "0000"},   // 18 held: the clock stays high, no second step
    {"a", "00100", 5, 0, "0000"},  // 19 released
    {"", "00110", 6, 1, "0000"},   // 20 step trigger while stopped
    {"", "00110", 6, 0, "0000"},   // 21
    {"", "00100", 6, 0, "0000"},   // 22
    {"", "00101", 1, 0, "0000"},   // 23 reset trigger: step 1; stopped, so the clock falls again
    {"", "00100", 1, 0, "0000"},   // 24
    {"", "10100", 1, 1, "1001"},   // 25 on/off high in gate mode: start
    {"", "10100", 1, 0, "1000"},   // 26
    {"", "00100", 1, 0, "0000"},   // 27 on/off low: stop
    {"", "01100", 1, 1, "1001"},   // 28 on trigger: start
    {"R", "01100", 1, 0, "0000"},  // 29 run button on a running sequencer: stop
    {"S", "01100", 1, 0, "0000"},  // 30 code 20 while stopped: no stray clock pulse
    {"R", "01100", 1, 1, "1001"},  // 31
    {"S", "01100", 1, 0, "0000"},  // 32 code 20 while running: the clock falls in the next block
    {"", "01100", 1, 0, "0000"},   // 33
    {"KR", "01100", 1, 1, "1001"}, // 34 skip mode, run
    {"", "01100", 1, 0, "1000"},   // 35
    {"", "01100", 1, 0, "1000"},   // 36
    {"", "01100", 2, 1, "0100"},   // 37
    {"", "01100", 2, 1, "0100"},   // 38
    {"", "01100", 2, 0, "0100"},   // 39
    {"", "01100", 2, 0, "0100"},   // 40
    {"", "01100", 4, 1, "0100"},   // 41 step 3 is on bus 3: skipped
    {"Z", "01100", 4, 1, "0100"},  // 42 reset mode
    {"", "01100", 4, 0, "0100"},   // 43
    {"", "01100", 4, 0, "0100"},   // 44
    {"", "01100", 5, 1, "0100"},   // 45
    {"", "01100", 5, 1, "0100"},   // 46
    {"", "01100", 5, 0, "0100"},   // 47
    {"", "01100", 5, 0, "0100"},   // 48
    {"", "01100", 1, 1, "1001"},   // 49 step 6 is on bus 3: restart at step 1
    {"", "01100", 1, 1, "1001"},   // 50
    {"", "01100", 1, 0, "1000"},   // 51
};

TEST(StepSequencer, ScriptedTransport)
{
    Rig r;
    r.clock(250.0f);
    r.bus(0, 0);
    r.bus(2, 2);
    r.bus(5, 2);
    Source onOff, on, off, stepTrig, resetTrig;
    r.connect(StepSequencer::PortOnOffTrigger, onOff);
    r.connect(StepSequencer::PortOnTrigger, on);
    r.connect(StepSequencer::PortOffTrigger, off);
    r.connect(StepSequencer::PortStepTrigger, stepTrig);
    r.connect(StepSequencer::PortResetTrigger, resetTrig);
    const SignalBuffer* clock = r.listen(StepSequencer::PortClock);
    const SignalBuffer* bus1 = r.listen(StepSequencer::PortGateBus1);
    const SignalBuffer* bus2 = r.listen(StepSequencer::PortGateBus2);
    const SignalBuffer* bus3 = r.listen(StepSequencer::PortGateBus3);
    const SignalBuffer* clockGate = r.listen(StepSequencer::PortClockGate);
    const SignalBuffer* position1 = r.listen(StepSequencer::PortPosition1);
    Source* triggers[] = {&onOff, &on, &off, &stepTrig, &resetTrig};

    for (size_t block = 0; block < kScript.size(); ++block) {
        const ScriptRow& row = kScript[block];
        for (const char* m = row.messages; *m; ++m) {
            switch (*m) {
            case 'R': r.send(StepSequencer::CodeRun); break;
            case 'X': r.send(StepSequencer::CodeReset); break;
            case 'A': r.button(1); break;
            case 'a': r.button(0); break;
            case 'S': r.send(StepSequencer::CodeStop); break;
            case 'K': r.clock(250.0f, 0.5f, StepSequencer::SkipModeSkip); break;
            case 'Z': r.clock(250.0f, 0.5f, StepSequencer::SkipModeReset); break;
            }
        }
        for (int t = 0; t < 5; ++t)
            triggers[t]->set(row.triggers[t] == '1' ? 0.8f : 0.0f);
        r.seq.process();

        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(r.seq.currentStep() + 1, row.step);
        EXPECT_EQ(r.seq.isStepLit(row.step), 1);
        EXPECT_EQ(first(clock), static_cast<float>(row.clock));
        const std::string gates = {first(bus1) == 1.0f ? '1' : '0', first(bus2) == 1.0f ? '1' : '0',
                                   first(bus3) == 1.0f ? '1' : '0', first(clockGate) == 1.0f ? '1' : '0'};
        EXPECT_EQ(gates, row.gates);
        EXPECT_EQ(first(position1), row.step == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(clock->samples[kBlockLength - 1], first(clock)) << "block-constant fill";
    }
}

TEST(StepSequencer, ToggleModeAndTriggerLevelOfPerVoiceSources)
{
    Rig r(kExactRate, 4);
    r.p.onOffMode = 0;  // toggle
    r.clock(250.0f);
    r.p.onOffMode = 1;
    std::array<Source, kMaxVoices> perVoice;
    for (int v = 0; v < kMaxVoices; ++v) {
        perVoice[static_cast<size_t>(v)].buffer.voiceShared = 0;
        r.seq.connectInput(StepSequencer::PortOnOffTrigger, &perVoice[static_cast<size_t>(v)].buffer, v);
    }
    r.listen(StepSequencer::PortClock);

    // Voice 3 is the only one above the threshold: the level counts any active voice.
    perVoice[3].set(0.2f);
    r.seq.process();
    EXPECT_TRUE(r.seq.running());
    perVoice[3].set(0.0f);
    r.seq.process();
    EXPECT_TRUE(r.seq.running()) << "a falling edge does nothing in toggle mode";
    perVoice[3].set(0.11f);
    r.seq.process();
    EXPECT_FALSE(r.seq.running()) << "the next rise toggles back";
    // Voice 5 is above the active count of 4 and is not heard.
    perVoice[3].set(0.0f);
    r.seq.process();
    perVoice[5].set(1.0f);
    r.seq.process();
    EXPECT_FALSE(r.seq.running());
    // Exactly at the threshold is not above it.
    perVoice[5].set(0.0f);
    perVoice[0].set(0.1f);
    r.seq.process();
    EXPECT_FALSE(r.seq.running());
}

TEST(StepSequencer, NothingRunsWithoutListeners)
{
    Rig r;
    r.clock(1000.0f);
    r.send(StepSequencer::CodeRun);
    for (int b = 0; b < 100; ++b)
        r.seq.process();
    EXPECT_FALSE(r.seq.running()) << "the run request waits for the first computed block";
    EXPECT_EQ(r.seq.isStepLit(1), 1);
    EXPECT_EQ(r.seq.takeStepChanged(), 0);

    const SignalBuffer* clock = r.listen(StepSequencer::PortClock);
    r.seq.process();
    EXPECT_TRUE(r.seq.running());
    EXPECT_EQ(first(clock), 1.0f);
    EXPECT_EQ(r.seq.takeStepChanged(), 1);
    EXPECT_EQ(r.seq.takeStepChanged(), 0) << "reading clears the flag";

    // The last listener leaves: all voices' storage is cleared once and the clock stands still.
    r.unlisten(StepSequencer::PortClock);
    const int step = r.seq.currentStep();
    for (int b = 0; b < 50; ++b)
        r.seq.process();
    EXPECT_EQ(r.seq.currentStep(), step);
    for (int i = -kHistoryLength; i < kBlockLength; ++i)
        EXPECT_EQ(clock->samples[i], 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Quantisation: 1/24 of input per semitone, rounded half away from zero, output in 1/48 units.
struct QuantCase {
    float input;
    float semitones;
};
const std::vector<QuantCase> kQuantisation = {
    {0.25f, 6},      {-0.0104f, 0},  {0.0f, 0},       {0.02f, 0},    {0.022f, 1},
    {-0.022f, -1},   {-0.25f, -6},   {0.104f, 2},     {0.1042f, 3},  {1.0f, 24},
    {-1.0f, -24},    {0.5f, 12},     {-0.5f, -12},    {2.0f, 48},
    {std::numeric_limits<float>::quiet_NaN(), 0},
    {std::numeric_limits<float>::infinity(), 0},
};

TEST(StepSequencer, QuantisationTable)
{
    for (const QuantCase& q : kQuantisation) {
        SCOPED_TRACE("input " + std::to_string(q.input));
        const float expected = q.semitones / 48.0f;

        // Patched input A: every sample is quantised.
        Rig patchedRig;
        Source a;
        a.set(q.input);
        patchedRig.connect(StepSequencer::PortInputA, a);
        const SignalBuffer* qa = patchedRig.listen(StepSequencer::PortQuantizedA);
        patchedRig.seq.process();
        for (int i = 0; i < kBlockLength; ++i)
            ASSERT_EQ(qa->samples[i], expected);

        // Unpatched: the current step's value, filling the block.
        Rig stepRig;
        stepRig.step(0, q.input);
        const SignalBuffer* qb = stepRig.listen(StepSequencer::PortQuantizedB);
        stepRig.seq.process();
        EXPECT_EQ(qb->samples[0], expected);
        EXPECT_EQ(qb->samples[kBlockLength - 1], expected);
    }
}

TEST(StepSequencer, KeyboardVoltageIsLatchedAtStepBoundaries)
{
    Rig r(kExactRate, 2);
    r.clock(250.0f);
    r.step(0, 0.25f);
    r.step(1, 0.25f);
    std::array<Source, kMaxVoices> keys;
    for (int v = 0; v < kMaxVoices; ++v) {
        keys[static_cast<size_t>(v)].buffer.voiceShared = 0;
        r.seq.connectInput(StepSequencer::PortKeyboard, &keys[static_cast<size_t>(v)].buffer, v);
    }
    const SignalBuffer* q0 = r.listen(StepSequencer::PortQuantizedA);
    const SignalBuffer* q1 = r.seq.acquireOutput(StepSequencer::PortQuantizedA, 1);
    keys[0].set(0.5f);
    keys[1].set(-0.25f);
    r.seq.process();
    EXPECT_EQ(first(q0), 0.125f) << "nothing latched yet";
    r.send(StepSequencer::CodeReset);
    r.seq.process();
    EXPECT_EQ(first(q0), 0.125f + 0.5f);
    EXPECT_EQ(first(q1), 0.125f - 0.25f);
    keys[0].set(0.75f);
    r.seq.process();
    EXPECT_EQ(first(q0), 0.125f + 0.5f) << "a key change waits for the next step";
    r.button(1);
    r.seq.process();
    EXPECT_EQ(r.seq.currentStep(), 1);
    EXPECT_EQ(first(q0), 0.125f + 0.75f);
}

// At every step change the quantised pitch is already the new step's semitone, at any rate.
TEST(StepSequencer, QuantisedPitchHoldsTheRightSemitoneAtEveryStepChange)
{
    const std::array<float, 4> values = {-1.0f, 1.0f, 0.3f, -0.52f};
    for (int rate : {44100, 48000, 96000, 192000}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        Rig r(rate);
        r.clock(200.0f);
        for (int s = 0; s < 16; ++s)
            r.step(s, values[static_cast<size_t>(s % 4)]);
        r.step(0, values[0]);
        const SignalBuffer* qa = r.listen(StepSequencer::PortQuantizedA);
        const SignalBuffer* a = r.seq.acquireOutput(StepSequencer::PortOutputA, 0);
        r.send(StepSequencer::CodeRun);
        int changes = 0;
        int last = -1;
        for (int b = 0; b < 2000; ++b) {
            r.seq.process();
            const int step = r.seq.currentStep();
            const float value = values[static_cast<size_t>(step % 4)];
            const float expected = (value >= 0 ? std::trunc(24 * value + 0.5f) : std::trunc(24 * value - 0.5f)) / 48;
            ASSERT_EQ(first(qa), expected) << "block " << b << " step " << step;
            if (step != last && last >= 0) {
                ++changes;
                // The row output itself still glides there.
                EXPECT_NE(first(a), value);
            }
            last = step;
        }
        EXPECT_GT(changes, 50);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(StepSequencer, ClockSettingsAndInitialState)
{
    Rig r(44100);
    EXPECT_NEAR(r.seq.smoothingCoefficient(), 1.0 - std::exp(-1.0 / 4.41), 1e-6);
    EXPECT_EQ(r.seq.periodMs(), 1000.0);
    EXPECT_EQ(r.seq.clockMultiplier(), 1.0f);
    EXPECT_EQ(r.seq.isStepLit(1), 1);
    EXPECT_EQ(r.seq.isStepLit(9), 0);

    struct Sync {
        float tempo;
        int division;
        double period;
    };
    for (const Sync& s : {Sync{120, 2, 250.0}, Sync{120, -2, 1000.0}, Sync{120, 1, 500.0}, Sync{90, 0, 1e8},
                          Sync{0, 4, 1e8}, Sync{std::numeric_limits<float>::quiet_NaN(), 1, 1e8}}) {
        r.p.tempoSync = 1;
        r.p.tempo = s.tempo;
        r.p.division = s.division;
        r.send(StepSequencer::CodeClock);
        EXPECT_DOUBLE_EQ(r.seq.periodMs(), s.period) << s.tempo << " bpm, division " << s.division;
    }
    r.p.tempoSync = 0;
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::infinity()}) {
        r.clock(bad);
        EXPECT_DOUBLE_EQ(r.seq.periodMs(), 1e9);
    }
}

// The multiplier windows: with the FM input at 1.0 or more the clock runs exactly m times
// faster; elsewhere the exponential law 64^(amount x input) applies.
TEST(StepSequencer, ClockFmMultipliersAndExponentialLaw)
{
    struct FmCase {
        float amount;
        float input;
        double speed;
    };
    const std::vector<FmCase> cases = {
        {0.0f, 1.0f, 1.0},    {0.3f, 0.0f, 1.0},    {0.1666f, 1.0f, 2.0},  {0.2642f, 1.0f, 3.0},
        {0.3333f, 1.0f, 4.0}, {0.4308f, 1.5f, 6.0}, {0.5f, 1.0f, 8.0},     {0.6666f, 1.0f, 16.0},
        {0.5f, 0.5f, std::pow(64.0, 0.25)},           {0.495f, 1.0f, std::pow(64.0, 0.495f)},
        {0.2f, 1.0f, std::pow(64.0, 0.2f)},           {0.2f, -1.0f, std::pow(64.0, -0.2f)},
    };
    for (const FmCase& c : cases) {
        SCOPED_TRACE("amount " + std::to_string(c.amount) + " input " + std::to_string(c.input));
        Rig r;
        r.p.clockFm = c.amount;
        r.clock(5.0f);  // 200 blocks per period
        Source fm;
        fm.set(c.input);
        r.connect(StepSequencer::PortClockFm, fm);
        const SignalBuffer* clock = r.listen(StepSequencer::PortClock);
        r.send(StepSequencer::CodeRun);
        int rises = 0;
        float previous = 1.0f;
        const int blocks = 20000;
        for (int b = 0; b < blocks; ++b) {
            r.seq.process();
            if (first(clock) == 1.0f && previous == 0.0f)
                ++rises;
            previous = first(clock);
        }
        const double expected = blocks / (200.0 / c.speed);
        EXPECT_NEAR(rises, expected, 1.0);
    }
}

TEST(StepSequencer, FullWidthStillFallsOneBlockPerPeriod)
{
    Rig r;
    r.clock(10.0f, 1.0f);  // 100 blocks per period
    const SignalBuffer* clock = r.listen(StepSequencer::PortClock);
    r.send(StepSequencer::CodeRun);
    int low = 0;
    for (int b = 0; b < 1000; ++b) {
        r.seq.process();
        low += first(clock) == 0.0f ? 1 : 0;
    }
    EXPECT_EQ(low, 10);
}

TEST(StepSequencer, PulseWidthModulationClampsTheOnTime)
{
    struct PwmCase {
        float width;
        float pwm;
        int highBlocks;  // per 100-block period
    };
    for (const PwmCase& c : {PwmCase{0.5f, 0.0f, 50}, PwmCase{0.5f, 0.5f, 75}, PwmCase{0.5f, 1.0f, 99},
                             PwmCase{0.5f, -1.0f, 2}, PwmCase{0.2f, 0.4f, 40}}) {
        Rig r;
        r.p.pwm = 1.0f;
        r.clock(10.0f, c.width);
        Source pwm;
        pwm.set(c.pwm);
        r.connect(StepSequencer::PortClockPwm, pwm);
        const SignalBuffer* clock = r.listen(StepSequencer::PortClock);
        r.send(StepSequencer::CodeRun);
        for (int b = 0; b < 100; ++b)  // the first period is one block short
            r.seq.process();
        int high = 0;
        for (int b = 0; b < 1000; ++b) {
            r.seq.process();
            high += first(clock) == 1.0f ? 1 : 0;
        }
        EXPECT_NEAR(high, 10 * c.highBlocks, 10) << "width " << c.width << " pwm " << c.pwm;
    }
}

TEST(StepSequencer, RandomOrderStaysInsideTheRow)
{
    for (bool sixteen : {true, false}) {
        Rig r;
        r.p.randomOrder = 1;
        r.clock(1.0f, 0.5f, StepSequencer::SkipModeOff, sixteen);
        r.listen(StepSequencer::PortClock);
        std::set<int> seen;
        for (int press = 0; press < 3000; ++press) {
            r.button(1);
            r.seq.process();
            r.button(0);
            r.seq.process();
            seen.insert(r.seq.currentStep());
        }
        EXPECT_EQ(static_cast<int>(seen.size()), sixteen ? 16 : 8);
        EXPECT_EQ(*seen.rbegin(), sixteen ? 15 : 7);
    }
}

TEST(StepSequencer, TwoRowModeRowsLampsAndCarriedOverStep)
{
    Rig r;
    for (int s = 0; s < 16; ++s)
        r.step(s, static_cast<float>(s) / 16.0f);
    r.step(12, 0.75f);  // while stopped, editing a step moves there
    EXPECT_EQ(r.seq.currentStep(), 12);
    EXPECT_EQ(r.seq.isStepLit(13), 1);

    r.clock(1.0f, 0.5f, StepSequencer::SkipModeOff, false);
    EXPECT_EQ(r.seq.currentStep(), 4) << "a 16-step position becomes its column";
    EXPECT_EQ(r.seq.isStepLit(5), 1);
    EXPECT_EQ(r.seq.isStepLit(13), 1);
    EXPECT_EQ(r.seq.isStepLit(12), 0);

    const SignalBuffer* a = r.listen(StepSequencer::PortQuantizedA);
    const SignalBuffer* b = r.listen(StepSequencer::PortQuantizedB);
    r.seq.process();
    EXPECT_EQ(first(a), 6.0f / 48.0f) << "row 1, step 5: 4/16";
    EXPECT_EQ(first(b), 18.0f / 48.0f) << "row 2, step 13: 0.75";

    r.step(10, 0.5f);  // row 2 edit: its column
    EXPECT_EQ(r.seq.currentStep(), 2);
    r.step(3, 0.5f, 1);  // applying a program: the step stays
    EXPECT_EQ(r.seq.currentStep(), 2);
    r.step(16, 0.9f);  // outside the row: ignored
    r.step(-1, 0.9f);
    EXPECT_EQ(r.seq.currentStep(), 2);

    // Bus gates in two-row mode look at both rows of the column.
    r.bus(2, 0);
    r.bus(10, 2);
    const SignalBuffer* bus1 = r.listen(StepSequencer::PortGateBus1);
    const SignalBuffer* bus3 = r.listen(StepSequencer::PortGateBus3);
    r.send(StepSequencer::CodeRun);
    r.seq.process();
    EXPECT_EQ(first(bus1), 1.0f);
    EXPECT_EQ(first(bus3), 1.0f);

    // Running: editing a step leaves the position alone.
    r.step(0, 0.1f);
    EXPECT_EQ(r.seq.currentStep(), 2);

    // Back in 16-step mode A and B carry the same value.
    r.clock(1.0f, 0.5f, StepSequencer::SkipModeOff, true);
    r.seq.process();
    EXPECT_EQ(first(a), first(b));
}

TEST(StepSequencer, HostileInputsKeepOutputsFiniteAndTheClockAlive)
{
    Rig r(44100, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    r.p.clockFm = 0.9f;
    r.p.pwm = nan;
    r.p.rate = nan;
    r.p.width = nan;
    r.p.skipMode = 99;
    r.send(StepSequencer::CodeClock);
    r.step(3, inf);
    r.p.busPosition = -7;
    r.p.stepIndex = 4;
    r.send(StepSequencer::CodeBusSwitch);
    Source fm, pwm, a, keys;
    r.connect(StepSequencer::PortClockFm, fm);
    r.connect(StepSequencer::PortClockPwm, pwm);
    r.connect(StepSequencer::PortInputA, a);
    r.connect(StepSequencer::PortKeyboard, keys);
    std::vector<const SignalBuffer*> outs;
    for (int port = StepSequencer::PortOutputA; port <= StepSequencer::PortPosition1; ++port)
        outs.push_back(r.listen(port));
    r.send(StepSequencer::CodeRun);
    const float hostile[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f};
    for (int b = 0; b < 3000; ++b) {
        const float x = hostile[b % 6];
        fm.set(x);
        pwm.set(x);
        a.set(x);
        keys.set(x);
        r.seq.process();
        for (const SignalBuffer* o : outs)
            for (int i = 0; i < kBlockLength; ++i)
                ASSERT_TRUE(std::isfinite(o->samples[i])) << "block " << b;
    }
    // Sane settings again: the clock runs at its rate.
    fm.set(0.0f);
    pwm.set(0.0f);
    r.clock(100.0f);
    int rises = 0;
    float previous = 1.0f;
    for (int b = 0; b < 1002; ++b) {
        r.seq.process();
        const float c = first(outs[4]);
        rises += (c == 1.0f && previous == 0.0f) ? 1 : 0;
        previous = c;
    }
    EXPECT_NEAR(rises, 100, 2);
}

TEST(StepSequencer, InitFailureFreesEverything)
{
    StepSequencer seq;
    SequencerParams p;
    p.voiceCount = 16;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    testing_hooks::failAllocationAt(1);
    EXPECT_EQ(seq.init(p, 19, 44100), 1);
    testing_hooks::failAllocationAt(0);
    EXPECT_EQ(seq.acquireOutput(StepSequencer::PortClock, 0), nullptr);
    ASSERT_EQ(seq.init(p, 19, 44100), 0);
    EXPECT_EQ(seq.voiceCount(), 16);
    EXPECT_NE(seq.acquireOutput(StepSequencer::PortClock, 0), nullptr);
    EXPECT_EQ(seq.acquireOutput(47, 0), nullptr) << "not a sequencer port";
}

// ---------------------------------------------------------------------------------------------
// Through the engine: every path that sends code 20 stops a running sequencer.

struct EngineRig {
    SynthEngine engine;
    EngineMessage m;
    EngineRig()
    {
        m.channelCount = 2;
        EXPECT_EQ(engine.init(m), 0);
        m.sampleRate = kExactRate;
        engine.sendMessage(m, MsgSampleRate);
        engine.patchBay().connect(OUTPUT_CLOCK_SEQUENCER, IN_LEFT_MIXER);
        m.rate = 250.0f;
        m.width = 0.5f;
        m.flag = 1;
        m.position = 1;
        m.option = 1;
        engine.sendMessage(m, MsgSequencerClock);
    }
    void blocks(int n)
    {
        std::array<float, kBlockLength> left{}, right{};
        for (int b = 0; b < n; ++b) {
            int count = kBlockLength;
            int more = 0;
            engine.render(left.data(), right.data(), count, more);
        }
    }
    int litStep() const
    {
        for (int n = 1; n <= 16; ++n)
            if (engine.isSequencerStepLit(n))
                return n;
        return 0;
    }
};

TEST(StepSequencer, EngineStopPaths)
{
    struct StopPath {
        const char* name;
        int code;
        int32_t note;
        int32_t flag;
    };
    for (const StopPath& s : {StopPath{"note-off of every note", MsgNote, -1, 0},
                              StopPath{"keyboard mode", MsgKeyboardMode, 0, 0},
                              StopPath{"voice count", MsgVoiceCount, 0, 0}}) {
        SCOPED_TRACE(s.name);
        EngineRig r;
        r.engine.sendMessage(r.m, MsgSequencerRun);
        r.blocks(40);
        EXPECT_GT(r.litStep(), 1) << "running";
        r.m.note = s.note;
        r.m.flag = s.flag;
        r.m.keyboardMode = 2;
        r.m.voiceCount = 3;
        r.engine.sendMessage(r.m, s.code);
        r.blocks(1);
        r.engine.takeSequencerStepChanged();
        const int stopped = r.litStep();
        r.blocks(40);
        EXPECT_EQ(r.litStep(), stopped);
        EXPECT_EQ(r.engine.takeSequencerStepChanged(), 0) << "the clock fell and stays low";
    }
}

} // namespace
} // namespace morvox
