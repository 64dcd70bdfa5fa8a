/*
 * Drives a real engine through its public calls and judges it by the state it reports and the
 * samples it renders. The fixture builds a stereo engine at 44.1 kHz, and its tests send settings
 * through a single reused message, so fields filled by one send are still there for the next. Key
 * events and smoothed settings take effect when a block is computed, so tests of sound send first,
 * then render and measure. Expected positions follow from the block of 44 samples and the output
 * FIFO, which holds whatever part of a block the caller did not take. The last two tests build
 * their own engines, because they examine init itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "FullPatch.h"
#include "SignalMeasure.h"
#include "SynthEngine.h"

namespace morvox {
namespace {

// GoogleTest makes a new fixture for each test, so no engine state passes from one test to
// another. The message lives beside the engine and is not cleared by SetUp.
struct EngineFixture : ::testing::Test {
    // A failed ASSERT here ends the set-up and keeps the test body from running on an unusable
    // engine. Calling it again inside a test swaps in a new engine but leaves the message's fields
    // as they were.
    void SetUp() override
    {
        engine = std::make_unique<SynthEngine>();
        message.channelCount = 2;
        ASSERT_EQ(engine->init(message), 0);
        send(MsgSampleRate, [](EngineMessage& m) { m.sampleRate = 44100.0f; });
    }

    // fill edits the shared message in place; fields it leaves alone keep the value of an earlier
    // send. The engine can also write into the message, as it does with a clamped oscillator
    // width.
    template <class F>
    void send(int32_t code, F fill)
    {
        fill(message);
        engine->sendMessage(message, code);
    }

    // Drops to one active voice. A patched mixer input outputs the sum of its voices, so a shared
    // source patched there comes out once, at its own level, instead of once per voice.
    void monophonic()
    {
        send(MsgKeyboardMode, [](EngineMessage& m) { m.keyboardMode = 0; });
    }

    // Renders exactly n samples, asking for at most `chunk` at a time.
    void renderSamples(std::vector<float>& left, std::vector<float>& right, int n, int chunk = 64)
    {
        left.assign(static_cast<size_t>(n), 0.0f);
        right.assign(static_cast<size_t>(n), 0.0f);
        int done = 0;
        while (done < n) {
            // count goes in as the number wanted and comes back as the number written, which can
            // be smaller: asking an empty FIFO for 512 yields one block of 44. Hence the loop
            // advances by count, not by chunk.
            int count = std::min(chunk, n - done);
            int more = 0;
            engine->render(left.data() + done, right.data() + done, count, more);
            done += count;
        }
    }

    std::unique_ptr<SynthEngine> engine;
    EngineMessage message;
};

// In the ring a positive note is a press, a negative one a release, and -1 releases everything.
// Notes are clamped to 21 or more, so the release of a real key can't be mistaken for -1.
TEST_F(EngineFixture, NoteMessagesAreClampedIntoTheKeyRing)
{
    struct Case {
        int32_t flag, note, velocity, storedNote, storedVelocity;
    };
    const Case cases[] = {
        {3, 10, 64, 21, 64},    // note-on below the keyboard
        {3, 200, 64, 127, 64},  // above it
        {3, 60, 127, 60, 126},  // velocity 127 becomes 126 (table entry 1.0)
        {0, 0, 5, -21, 5},      // note-off of 0 releases 21
        {0, 1, 0, -21, 0},      // note-off of 1 is a note, not "every note"
        {0, -1, 0, -1, 0},      // the explicit release of every note
        {0, 64, 9, -64, 9},
    };
    for (const Case& c : cases) {
        // The write index names the slot the next event will take, so it has to be read before the
        // send.
        const int before = engine->keyEvents().writeIndex;
        send(MsgNote, [&](EngineMessage& m) {
            m.flag = c.flag;
            m.note = c.note;
            m.velocity = c.velocity;
        });
        EXPECT_EQ(engine->keyEvents().notes[static_cast<size_t>(before)], c.storedNote) << c.note;
        EXPECT_EQ(engine->keyEvents().velocities[static_cast<size_t>(before)], c.storedVelocity) << c.note;
    }
    EXPECT_FLOAT_EQ(engine->velocityTable(126), 1.0f);
    // Entry v holds (v + 1) / 127. The table has 127 entries, 0 to 126, which is why a velocity of
    // 127 has to be lowered before it is used as an index.
    EXPECT_FLOAT_EQ(engine->velocityTable(64), 65.0f / 127.0f);
}

TEST_F(EngineFixture, FullKeyRingKeepsTheNewestEvents)
{
    // 300 events are more than twice what the ring holds, and no block is rendered to drain it.
    // Even i presses a key and the odd i after it releases the same key.
    for (int i = 0; i < 300; ++i)
        send(MsgNote, [&](EngineMessage& m) {
            m.flag = (i % 2) ? 0 : 3;
            m.note = 21 + (i / 2) % 100;
            m.velocity = 1;
        });
    const KeyEventRing& ring = engine->keyEvents();
    // Adding kSize before the remainder keeps the result from going negative once the write index
    // has wrapped: write 44 and read 45 give (44 - 45 + 128) % 128 = 127. A full ring stops at 127
    // entries, since 128 would make both indices equal, which means empty.
    const int pending = (ring.writeIndex - ring.readIndex + KeyEventRing::kSize) % KeyEventRing::kSize;
    EXPECT_EQ(pending, KeyEventRing::kSize - 1);
    const int last = (ring.writeIndex - 1 + KeyEventRing::kSize) % KeyEventRing::kSize;
    // The last event is i = 299, the release of 21 + 49 = 70, stored as -70.
    EXPECT_EQ(ring.notes[static_cast<size_t>(last)], -(21 + 149 % 100));  // the final note-off survived
}

// In range 0 coarse is the frequency itself and the keyboard is off. Ranges 1, 2, 3 and 5 multiply
// the base of 261.62 by 0.25, 0.5, 1 and 4, then by the coarse ratio (0.25 to 4, with 1 at the
// centre) and by tune. Range 1 with coarse 0.5 gives 65.4; the NaN row takes the lowest ratio,
// 261.62 x 0.5 x 0.25 = 32.7.
TEST_F(EngineFixture, OscillatorTuneConversions)
{
    struct Case {
        int32_t range;
        float coarse, tune, width;
        float frequency, storedWidth;
        int32_t keyboardOff;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f, 1.5f, 0.0001f, 0.99f, 1},           // free low range has a floor
        {0, 3.5f, 1.0f, -1.0f, 3.5f, 0.0f, 1},
        {3, 0.5f, 1.25f, 0.3f, 261.62f * 1.25f, 0.3f, 0},   // coarse 0.5 is ratio 1
        {1, 0.5f, 1.0f, 0.3f, 261.62f * 0.25f, 0.3f, 0},
        {5, 1.0f, 1.0f, 0.3f, 261.62f * 4.0f * 4.0f, 0.3f, 0},  // +24 semitones
        {5, 7.0f, 1.0f, 0.3f, 261.62f * 4.0f * 4.0f, 0.3f, 0},  // out-of-range coarse stays in the table
        {2, NAN, 1.0f, 0.3f, 261.62f * 0.5f * 0.25f, 0.3f, 0},
    };
    for (const Case& c : cases) {
        send(MsgOscillatorTune, [&](EngineMessage& m) {
            m.oscillator = 7;  // clamped to the third oscillator
            m.rangeMode = c.range;
            m.coarse = c.coarse;
            m.tune = c.tune;
            m.width = c.width;
        });
        // The tolerance is relative, so the 0.0001 floor is checked as strictly as the frequencies
        // in the thousands.
        EXPECT_NEAR(engine->oscillatorFrequency(2), c.frequency, c.frequency * 1e-5f) << c.range << " " << c.coarse;
        EXPECT_FLOAT_EQ(engine->oscillatorWidth(2), c.storedWidth);
        EXPECT_FLOAT_EQ(message.width, c.storedWidth);  // written back into the message
        EXPECT_EQ(engine->oscillatorKeyboardOff(2), c.keyboardOff);
    }
    // Another range mode changes neither frequency nor keyboard-off.
    const float before = engine->oscillatorFrequency(2);
    send(MsgOscillatorTune, [](EngineMessage& m) { m.rangeMode = 9; });
    EXPECT_FLOAT_EQ(engine->oscillatorFrequency(2), before);
}

TEST_F(EngineFixture, ScalarMessageConversions)
{
    send(MsgBendRange, [](EngineMessage& m) { m.bendRange = 0.0f; });
    EXPECT_FLOAT_EQ(engine->bendRange(), 1.0f);
    send(MsgBendRange, [](EngineMessage& m) { m.bendRange = 1.0f; });
    EXPECT_FLOAT_EQ(engine->bendRange(), 48.0f);

    // The master message carries tune as well as level, so tune is set here once and the next send
    // can change the level alone.
    send(MsgMaster, [](EngineMessage& m) { m.level = 0.0f; m.tune = 1.0f; });
    EXPECT_FLOAT_EQ(engine->masterGainTarget(), 1.0f);
    send(MsgMaster, [](EngineMessage& m) { m.level = -120.0f; });
    // The level is in decibels: 10^(-120 / 20) = 1e-6.
    EXPECT_NEAR(engine->masterGainTarget(), 1e-6f, 1e-12f);

    send(MsgPortamento, [](EngineMessage& m) { m.portamentoTime = 0.0f; });
    EXPECT_FLOAT_EQ(engine->portamentoRate(), 1.0f);
    send(MsgPortamento, [](EngineMessage& m) { m.portamentoTime = 1.0f; });
    EXPECT_FLOAT_EQ(engine->portamentoRate(), 12.7f);

    send(MsgExternalInputGain, [](EngineMessage& m) { m.amount1 = 0.25f; });
    EXPECT_FLOAT_EQ(engine->externalInputGain(), 0.5f);

    send(MsgVoiceCount, [](EngineMessage& m) { m.voiceCount = 40; m.flag = 0; });
    EXPECT_EQ(engine->voiceCountSetting(), 32);
    EXPECT_EQ(engine->activeVoiceCount(), 32);  // polyphonic by default
    send(MsgVoiceCount, [](EngineMessage& m) { m.voiceCount = -3; });
    EXPECT_EQ(engine->voiceCountSetting(), 1);
    // The setting and the active count are separate. Monophonic mode holds the active count at 1
    // while the setting still takes the 12, and returning to mode 2 brings it into force without
    // sending it again.
    monophonic();
    send(MsgVoiceCount, [](EngineMessage& m) { m.voiceCount = 12; });
    EXPECT_EQ(engine->activeVoiceCount(), 1);  // monophonic mode keeps one voice
    send(MsgKeyboardMode, [](EngineMessage& m) { m.keyboardMode = 2; });
    EXPECT_EQ(engine->activeVoiceCount(), 12);
}

// With the spread at 1, voice v sounds 1 + v x 0.006875 times the pitch, plus a chaos term of at
// most 0.0001 (0.17 cents): measured on the sine of every voice.
TEST_F(EngineFixture, VoiceSpreadDetunesVoicesApartAndKeepsTheChaosTerm)
{
    send(MsgVoiceSpread, [](EngineMessage& m) { m.tune = 1.0f; });
    send(MsgVoiceCount, [](EngineMessage& m) {
        m.voiceCount = kMaxVoices;
        m.flag = 0;
    });
    send(MsgKeyboardMode, [](EngineMessage& m) { m.keyboardMode = 2; });
    voicePatch(*engine, message, VoicePath{});  // the envelopes keep the voices sounding
    std::array<const SignalBuffer*, kMaxVoices> sine{};
    // Acquiring the output for each voice makes the oscillator a listened-to source. The returned
    // buffers are then read directly after each render, bypassing the mixer, which would sum the
    // voices.
    for (int v = 0; v < kMaxVoices; ++v)
        sine[static_cast<size_t>(v)] = engine->patchBay().acquireOutput(OUTPUT_SINE_OSC1, v);
    // As many different keys as there are voices, so that each voice gets one.
    for (int note = 40; note < 40 + kMaxVoices; ++note)
        send(MsgNote, [&](EngineMessage& m) {
            m.flag = kNoteOnFlag;
            m.note = note;
            m.velocity = 100;
        });
    std::vector<std::vector<float>> voices(kMaxVoices);
    std::vector<float> left(kBlockLength), right(kBlockLength);
    // 22050 / 44 is 501 whole blocks, about half a second. Each call asks for exactly one block
    // and leaves the FIFO empty, so every render computes one new block and the voice buffers are
    // copied once per block, with no gap or repeat.
    for (int b = 0; b < 22050 / kBlockLength; ++b) {
        int count = kBlockLength;
        int more = 0;
        engine->render(left.data(), right.data(), count, more);
        for (size_t v = 0; v < voices.size(); ++v)
            voices[v].insert(voices[v].end(), sine[v]->samples, sine[v]->samples + kBlockLength);
    }
    // Keys reach an oscillator's pitch only through a patched keyboard voltage: unpatched, every
    // voice plays one pitch times its detune. Cents above voice 0:
    auto detune = [&](int v) {
        return 1200.0 * std::log2(crossingFrequency(voices[static_cast<size_t>(v)], 44100.0) /
                                  crossingFrequency(voices[0], 44100.0));
    };
    struct Case {
        int voice;
        double cents;  // 1200 log2(1 + v x 0.006875), worked out by hand
    };
    // The tolerance covers the chaos term on both sides of the ratio: up to 0.17 cents on the
    // measured voice and as much on voice 0, with a little left for the measurement.
    for (const Case& c : {Case{1, 11.8615}, Case{2, 23.6423}, Case{16, 180.6716}, Case{31, 334.4739}})
        EXPECT_NEAR(detune(c.voice), c.cents, 0.4) << "voice " << c.voice;
    // The spread part of the detune is the same for both messages, so any difference comes from
    // the chaos term.
    const float first = engine->voiceDetune(5);
    send(MsgVoiceSpread, [](EngineMessage& m) { m.tune = 1.0f; });
    EXPECT_NE(engine->voiceDetune(5), first);  // the map carries on between messages
}

TEST_F(EngineFixture, UnknownCodesChangeNothing)
{
    const float freq = engine->oscillatorFrequency(0);
    for (int32_t code : {8, 10, 15, 26, 31, 42, 47, 58, 63, 72, 100, -1}) {
        EXPECT_FALSE(isEngineMessageCode(code));
        // A recognisable rate is planted in the message, so a code that wrongly reached the sample
        // rate handler would show in the check after the loop.
        message.sampleRate = 1234.0f;
        EXPECT_EQ(engine->sendMessage(message, code), 0);
    }
    EXPECT_FLOAT_EQ(engine->sampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(engine->oscillatorFrequency(0), freq);
    int valid = 0;
    // Scanning well past both ends ties the predicate to the declared count: a new message code
    // has to be added to both.
    for (int32_t code = -5; code < 200; ++code)
        valid += isEngineMessageCode(code) ? 1 : 0;
    EXPECT_EQ(valid, kEngineMessageCodeCount);
}

TEST_F(EngineFixture, SampleRateBelowTheFloorFallsBackToTheDefault)
{
    // Infinity is above any floor and NaN compares false with everything, so a plain lower bound
    // is not enough to reject this list.
    for (float rate : {0.0f, -5.0f, 1.0f, NAN, INFINITY}) {
        send(MsgSampleRate, [&](EngineMessage& m) { m.sampleRate = rate; });
        EXPECT_FLOAT_EQ(engine->sampleRate(), 44100.0f) << rate;
    }
    send(MsgSampleRate, [](EngineMessage& m) { m.sampleRate = 96000.0f; });
    EXPECT_FLOAT_EQ(engine->sampleRate(), 96000.0f);
}

TEST_F(EngineFixture, RenderComputesAtMostOneBlockPerCall)
{
    std::vector<float> left(512), right(512);
    int count = 512;
    // Starts at 7 so that the 0 below must have been written by render.
    int more = 7;
    engine->render(left.data(), right.data(), count, more);
    EXPECT_EQ(count, kBlockLength);
    EXPECT_EQ(more, 0);

    count = 10;
    engine->render(left.data(), right.data(), count, more);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(more, 1);  // 34 samples wait in the FIFO
    count = 20;
    engine->render(left.data(), right.data(), count, more);
    EXPECT_EQ(count, 20);  // served from the FIFO without a new block
    EXPECT_EQ(more, 1);
    // After 10 and 20 samples, 14 of the 44 are left. The call hands those out, computes one block
    // and stops at 58 of the 100 asked for.
    count = 100;
    engine->render(left.data(), right.data(), count, more);
    EXPECT_EQ(count, 14 + kBlockLength);
    EXPECT_EQ(more, 0);
}

TEST_F(EngineFixture, MonoChannelCountLeavesTheRightBufferAlone)
{
    message.channelCount = 1;
    ASSERT_EQ(engine->init(message), 0);
    // The tone matters to the adding path: adding silence to the right buffer would leave 42
    // intact and hide a stray write.
    send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
    std::vector<float> left(64, 0.0f), right(64, 42.0f);
    for (int pass = 0; pass < 20; ++pass) {
        int count = 64;
        int more = 0;
        engine->render(left.data(), right.data(), count, more);
        engine->renderAdding(left.data(), right.data(), count, more);
    }
    for (float r : right)
        EXPECT_EQ(r, 42.0f);
}

TEST_F(EngineFixture, ExternalInputComesOutTwoBlocksLate)
{
    monophonic();
    engine->patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_LEFT_MIXER);
    constexpr int n = 64 * 6;
    std::vector<float> input(n, 0.0f);
    input[0] = 1.0f;
    std::vector<float> left(n), right(n);
    // Host buffers of 64 do not line up with blocks of 44: the first 64 output samples already
    // take two blocks, 88 samples, with only 64 fed. The impulse must still come out at sample 88
    // exactly.
    for (int done = 0; done < n;) {
        engine->feedInput(input.data() + done, 64);
        int got = 0;
        while (got < 64) {
            int count = 64 - got;
            int more = 0;
            engine->render(left.data() + done + got, right.data() + done + got, count, more);
            got += count;
        }
        done += 64;
    }
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(left[static_cast<size_t>(i)], i == 2 * kBlockLength ? 1.0f : 0.0f) << i;
}

TEST_F(EngineFixture, FeedInputKeepsOnlyWhatFits)
{
    monophonic();
    engine->patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_LEFT_MIXER);
    // With one constant value fed and silence otherwise, any other number in the output must have
    // come from outside the fed samples. The oversized, negative and null feeds each try a
    // different edge of the FIFO arithmetic.
    std::vector<float> big(20000, 0.5f);
    engine->feedInput(big.data(), 20000);
    engine->feedInput(big.data(), 8192);
    engine->feedInput(big.data(), -50);
    engine->feedInput(nullptr, 100000);
    std::vector<float> left, right;
    renderSamples(left, right, 9000, 512);  // ASan catches any overrun
    for (float x : left)
        EXPECT_TRUE(x == 0.0f || x == 0.5f);
}

TEST_F(EngineFixture, A440ReferenceTone)
{
    send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
    send(MsgMixer, [](EngineMessage& m) {
        MixerMessage mixer(m);
        mixer.audio1 = mixer.audio2 = 0.0f;
        mixer.pan = 0.5f;
    });
    std::vector<float> left, right;
    renderSamples(left, right, 44100);
    // After the output gains have faded in: 0.25 on the mono bus, half to each side.
    float peak = 0.0f;
    int crossings = 0;
    // The second half second of a 440 Hz tone holds 220 upward zero crossings, give or take one
    // for the phase at the edges. Starting late also keeps left[i - 1] inside the vector.
    for (size_t i = 22050; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (left[i - 1] < 0.0f && left[i] >= 0.0f)
            ++crossings;
        EXPECT_FLOAT_EQ(left[i], right[i]);
    }
    EXPECT_NEAR(peak, 0.125f, 0.002f);
    EXPECT_NEAR(crossings, 220, 1);

    send(MsgA440, [](EngineMessage& m) { m.flag = 2; });  // only exactly 1 sounds
    renderSamples(left, right, 4410);
    // Judging the last sample alone gives whatever lingers after the switch a tenth of a second to
    // die away.
    EXPECT_LT(std::fabs(left.back()), 1e-3f);
}

TEST_F(EngineFixture, MasterGainZeroSilencesOnceTheGlideEnds)
{
    send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
    send(MsgMixer, [](EngineMessage& m) { MixerMessage(m).pan = 0.5f; });
    std::vector<float> left, right;
    // Gets the output going first. Before the first block a new level applies at once, and there
    // would be no glide to test.
    renderSamples(left, right, 4410);
    engine->sendMessage(message, MsgMaster);  // keep tune, set level below
    message.level = -2000.0f;  // 10^-100 underflows to exactly zero
    engine->sendMessage(message, MsgMaster);
    EXPECT_EQ(engine->masterGainTarget(), 0.0f);
    renderSamples(left, right, 44100);
    // Exact equality demands that the glide land on its target; a tail that merely gets very small
    // would fail. ASSERT stops at the first bad sample instead of reporting thousands.
    for (size_t i = 22050; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.0f);
        ASSERT_EQ(right[i], 0.0f);
    }
}

TEST_F(EngineFixture, MasterLevelAppliesAtOnceBeforeTheFirstBlockAndDownwardsAfterAFlush)
{
    // The A440 tone at pan 0.5: 0.125 per channel at 0 dB.
    send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
    send(MsgMixer, [](EngineMessage& m) { MixerMessage(m).pan = 0.5f; });
    send(MsgMaster, [](EngineMessage& m) { m.tune = 1.0f; m.level = -20.0f; });
    std::vector<float> left, right;
    renderSamples(left, right, 4410);
    auto peak = [](const std::vector<float>& x, size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    };
    // No burst while the output gains fade in: the whole start stays at the -20 dB level.
    EXPECT_LE(peak(left, 0, left.size()), 0.0125f * 1.001f);
    // The bound above would also pass on silence, so this one shows that the tone is there, at
    // 0.125 x 0.1.
    EXPECT_NEAR(peak(left, 2205, left.size()), 0.0125f, 1e-4f);

    send(MsgMaster, [](EngineMessage& m) { m.level = 0.0f; });
    // The first 4410 samples took 101 blocks, 4444 samples, so 34 samples at the old level are
    // still queued and come out before the glide begins.
    renderSamples(left, right, 4410);
    EXPECT_LT(peak(left, 0, 44), 0.05f);  // the change glides in
    EXPECT_NEAR(peak(left, 2205, left.size()), 0.125f, 1e-3f);

    // A preset change cuts every voice first: a lower level then applies at once, a higher one
    // still glides up.
    engine->allNotesOff();
    // 24 samples at the 0 dB level are queued here (201 blocks make 8844, less 8820 taken).
    // allNotesOff zeroes them, without which they would break the -20 dB bound, which is checked
    // from the very first sample.
    send(MsgMaster, [](EngineMessage& m) { m.level = -20.0f; });
    renderSamples(left, right, 4410);
    EXPECT_LE(peak(left, 0, left.size()), 0.0125f * 1.001f);
    EXPECT_NEAR(peak(left, 2205, left.size()), 0.0125f, 1e-4f);
    engine->allNotesOff();
    send(MsgMaster, [](EngineMessage& m) { m.level = 0.0f; });
    renderSamples(left, right, 4410);
    EXPECT_LT(peak(left, 0, 44), 0.05f);
    EXPECT_NEAR(peak(left, 2205, left.size()), 0.125f, 1e-3f);
}

TEST_F(EngineFixture, RenderingInAnyChunkSizeGivesOneStream)
{
    // SetUp gives each run a new engine, so all streams start from the same phase, gains and empty
    // FIFO.
    auto stream = [&](int chunk) {
        SetUp();
        send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
        send(MsgMixer, [](EngineMessage& m) { MixerMessage(m).pan = 0.3f; });
        std::vector<float> left, right;
        renderSamples(left, right, 3000, chunk);
        return left;
    };
    // Chunks of 44 take one whole block per call and leave nothing queued. The other sizes split
    // blocks, straddle their edges or ask for more than one, and must still match bit for bit.
    const std::vector<float> reference = stream(44);
    for (int chunk : {1, 43, 45, 512})
        EXPECT_EQ(stream(chunk), reference) << chunk;
}

TEST_F(EngineFixture, PatchBayConnectsEveryJackAndRestoresItsTables)
{
    for (int jack = 0; jack < InputJackCount; ++jack)
        EXPECT_EQ(engine->patchBay().source(jack), -1);
    // Every input with every output, one at a time: the table answers, and nothing crashes.
    for (int jack = 0; jack < InputJackCount; ++jack) {
        for (int src = 0; src < OutputJackCount; src += 7) {
            engine->patchBay().connect(src, jack);
            EXPECT_EQ(engine->patchBay().source(jack), src);
            // A taken input keeps its first source; changing it requires a disconnect first. The
            // remainder wraps the last output round to 0, so the refused source is itself a valid
            // one.
            engine->patchBay().connect((src + 1) % OutputJackCount, jack);  // already connected: no change
            EXPECT_EQ(engine->patchBay().source(jack), src);
            engine->patchBay().disconnect(jack);
            EXPECT_EQ(engine->patchBay().source(jack), -1);
        }
    }
    engine->patchBay().connect(-1, IN_AUDIO1_FILTER);
    engine->patchBay().connect(63, IN_AUDIO1_FILTER);
    EXPECT_EQ(engine->patchBay().source(IN_AUDIO1_FILTER), -1);  // no such source: left free
    // Disconnecting an invalid jack or a free one has to be harmless.
    engine->patchBay().disconnect(-4);
    engine->patchBay().disconnect(IN_AUDIO1_FILTER);
    EXPECT_EQ(engine->patchBay().source(500), -1);
}

TEST_F(EngineFixture, ListenersFollowConnections)
{
    // Pitch bend is a shared output, so asking for it as voice 3 gives a buffer marked as common
    // to the voices, with one value for the whole block.
    SignalBuffer* probe = engine->acquireOutput(OutPitchBend, 3);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->voiceShared, 1);
    EXPECT_EQ(probe->blockConstant, 1);
    engine->releaseOutput(OutPitchBend);
    EXPECT_EQ(engine->acquireOutput(8, 0), nullptr);  // not an output kind

    // A shared source patched twice, then unpatched: the engine outputs fall silent again.
    send(MsgPitchBend, [](EngineMessage& m) { m.pitchBend = 1.0f; });
    engine->patchBay().connect(OUTPUT_PITCHBEND, IN_LEFT_MIXER);
    // The jack is already taken, so this connect must not count as a second listener; the single
    // disconnect below has to undo both calls.
    engine->patchBay().connect(OUTPUT_PITCHBEND, IN_LEFT_MIXER);
    monophonic();
    std::vector<float> left, right;
    // Ten whole blocks leave the FIFO empty. Queued bend samples would otherwise come out after
    // the disconnect and fail the exact zero check.
    renderSamples(left, right, 44 * 10);
    EXPECT_GT(left.back(), 0.0f);
    engine->patchBay().disconnect(IN_LEFT_MIXER);
    renderSamples(left, right, 44 * 2);
    for (float x : left)
        EXPECT_EQ(x, 0.0f);
}

TEST_F(EngineFixture, BendGlidesOncePerBlockWithTheOneMillisecondCoefficient)
{
    monophonic();
    engine->patchBay().connect(OUTPUT_PITCHBEND, IN_LEFT_MIXER);
    send(MsgPitchBend, [](EngineMessage& m) { m.pitchBend = 1.0f; });
    std::vector<float> left, right;
    renderSamples(left, right, 44);
    // 44.1 is the number of samples in a millisecond. One step from 0 towards 1 lands on c itself,
    // and all 44 samples must hold it; smoothing per sample would give a rising ramp instead.
    const float c = 1.0f - std::exp(-1.0f / 44.1f);
    EXPECT_NEAR(c, 0.0224206f, 1e-6f);
    for (float x : left)
        EXPECT_NEAR(x, c, 1e-7f);  // block-constant
}

TEST_F(EngineFixture, AllNotesOffAndFlushKeepTheFifoPositions)
{
    send(MsgA440, [](EngineMessage& m) { m.flag = 1; });
    std::vector<float> left(64), right(64);
    int count = 10;
    int more = 0;
    engine->render(left.data(), right.data(), count, more);
    ASSERT_EQ(more, 1);
    engine->allNotesOff();
    const KeyEventRing& ring = engine->keyEvents();
    // The newest entry sits just behind the write index; adding kSize - 1 reaches slot 127 when
    // that index is 0. It is read before the next render, which takes events out of the ring.
    EXPECT_EQ(ring.notes[static_cast<size_t>((ring.writeIndex + KeyEventRing::kSize - 1) % KeyEventRing::kSize)], -1);
    // Filled with ones so that the zeros found below must have come from the FIFO.
    left.assign(64, 1.0f);
    count = 64;
    engine->render(left.data(), right.data(), count, more);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(more, 1);  // 34 buffered samples plus one new block: the fill was kept...
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(left[static_cast<size_t>(i)], 0.0f);  // ...but zeroed
}

// Counts the allocations of one successful init, then makes each of them fail in turn on a new
// engine, so every early exit from init is exercised.
TEST(EngineInit, EveryAllocationFailureFreesEverythingAndReportsOne)
{
    testing_hooks::resetAllocationCount();
    {
        SynthEngine probe;
        EngineMessage m;
        m.channelCount = 2;
        ASSERT_EQ(probe.init(m), 0);
    }
    const long total = testing_hooks::allocationCount();
    // Without this, a hook that counted nothing would leave the loop below with no passes and the
    // test would succeed untried.
    ASSERT_GT(total, 20);
    for (long n = 1; n <= total; ++n) {
        SynthEngine engine;
        EngineMessage m;
        m.channelCount = 2;
        testing_hooks::failAllocationAt(n);
        EXPECT_EQ(engine.init(m), 1) << "allocation " << n;
        // Zero disarms the hook, so the failure can't strike anything that runs after this init.
        testing_hooks::failAllocationAt(0);
        EXPECT_FALSE(engine.isEnabled());
        // A failed engine renders silence and ignores input.
        std::vector<float> left(100, 1.0f), right(100, 1.0f);
        // A disabled engine fills the whole request with zeros instead of stopping at one block,
        // so a host that loops until its buffer is full still finishes. The buffers and more start
        // at 1 to show that they are written.
        int count = 100;
        int more = 1;
        engine.feedInput(left.data(), 100);
        engine.render(left.data(), right.data(), count, more);
        EXPECT_EQ(count, 100);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(left[50], 0.0f);
        EXPECT_EQ(right[99], 0.0f);
    }
    testing_hooks::failAllocationAt(0);
}

TEST(EngineInit, TablesHoldTheirFunctions)
{
    SynthEngine engine;
    EngineMessage m;
    m.channelCount = 2;
    ASSERT_EQ(engine.init(m), 0);
    const SharedTables& t = engine.tables();
    EXPECT_EQ(t.sine.count, kSharedTableSize);
    // The entry past the end repeats the first, so interpolating from the last entry can read its
    // neighbour without wrapping the index.
    EXPECT_EQ(t.sine.data[kSharedTableSize], t.sine.data[0]);
    // A sine peaks a quarter of the way through its cycle, so entry 2048 fixes the table's scale.
    // In the same way, entry 4096 of pow10 must be exponent 0, and pow16 must start at exponent
    // -3.
    EXPECT_NEAR(t.sine.data[2048], 1.0f, 1e-7f);
    EXPECT_NEAR(t.pow10.data[4096], 1.0f, 1e-6f);
    EXPECT_NEAR(t.pow16.data[0], std::pow(16.0, -3.0), 1e-9);
    // read takes the function's argument, not an index, and goes through the table's lookup, hence
    // the wider tolerances than for the stored entries.
    EXPECT_NEAR(t.pow512.read(1.0f), 512.0f, 0.5f);
    EXPECT_NEAR(t.tangent.read(static_cast<float>(M_PI / 4.0)), 1.0f, 1e-3f);
    EXPECT_EQ(engine.blockLength(), kBlockLength);
    EXPECT_EQ(engine.historyLength(), kHistoryLength);
}

} // namespace
} // namespace morvox
