// The audio callbacks: notes at their offsets, the block's end, release, the process lock,
// tempo following and the sample rate.
#include "PluginTestKit.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "SynthEngine.h"

namespace morvox::test {
namespace {

constexpr int kBlock = 512;

TEST(AudioProcessing, NoteSoundsAndItsReleaseDecaysToSilence)
{
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kEnvelopeProbe);
    p.set(ParamChoixTriggEnveloppes, 1.0f);
    p.set(ParamReleaseEnveloppe1, 0.5f);
    p.events({noteOn(100, 60)});
    Stereo held = p.block(kBlock * 8);
    EXPECT_GT(peak(held.left), 0.05f);
    p.events({noteOff(0, 60)});
    Stereo release = p.block(44100);
    const int end = lastSound(release.left);
    ASSERT_GT(end, 1000) << "the release takes time";
    ASSERT_LT(end, 44100 - kBlock) << "and ends in exact silence";
    // Decaying: each stretch quieter than the one before.
    for (int at = 0; at + 400 < end; at += 400)
        EXPECT_GE(std::fabs(release.left[size_t(at)]), std::fabs(release.left[size_t(at + 400)])) << at;
}

// Events land within one render step (44 samples) after their offset, across host blocks of
// any size: the note's gate goes up and down there.
TEST(AudioProcessing, NotesLandAtTheirOffsets)
{
    struct Case {
        int block, on, off;
    };
    for (const Case c : {Case{512, 0, 300}, Case{512, 1, 511}, Case{512, 43, 44}, Case{64, 20, 63}, Case{1000, 999, 999},
                         Case{37, 36, 36}, Case{4096, 2000, 4000}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " on " << c.on << " off " << c.off);
        SharedObjectPlayer p(44100.0f, c.block);
        p.set(ParamInLeftMixer, kGateProbe);
        p.block(c.block * 3 + 17);  // leave samples in the engine's output queue
        auto twoBlocks = [&] {
            Stereo a = p.block(c.block);
            const Stereo b = p.block(c.block);
            a.left.insert(a.left.end(), b.left.begin(), b.left.end());
            return a.left;
        };
        p.events({noteOn(c.on, 60)});
        const int up = firstSound(twoBlocks());
        ASSERT_GE(up, c.on);
        EXPECT_LT(up, c.on + 44);
        p.events({noteOff(c.off, 60)});
        const int down = lastSound(twoBlocks()) + 1;
        EXPECT_GE(down, c.off);
        EXPECT_LT(down, c.off + 44);
    }
}

// An event at the block's frame count reaches the engine after the block's last sample; one
// beyond it is dropped when the block ends.
TEST(AudioProcessing, EventsAtAndBeyondTheBlockEnd)
{
    SharedObjectPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.events({noteOn(kBlock, 60)});
    EXPECT_TRUE(silent(p.block(kBlock).left));
    const int up = firstSound(p.block(kBlock).left);
    EXPECT_GE(up, 0);
    EXPECT_LT(up, 44);

    SharedObjectPlayer q;
    q.set(ParamInLeftMixer, kGateProbe);
    q.events({noteOn(kBlock + 1, 60)});
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(silent(q.block(kBlock).left)) << i;
}

// While a preset is loaded elsewhere the replacing callback outputs exact zeros over whatever
// the host's buffers held, the accumulating one adds nothing, and the queued notes wait.
TEST(AudioProcessing, ProcessLockSilencesAndKeepsTheQueue)
{
    LinkedPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.events({noteOn(0, 60)});
    ASSERT_GT(peak(p.block(kBlock).left), 0.0f);

    p.plugin().processLock()->enter();
    p.events({noteOff(10, 60), noteOn(20, 64)});
    const Stereo locked = p.block(kBlock, 0.75f);
    EXPECT_TRUE(silent(locked.left));
    EXPECT_TRUE(silent(locked.right));
    std::vector<float> l(kBlock, 0.75f), r(kBlock, 0.75f);
    float* outs[2] = {l.data(), r.data()};
    p.plugin().process(nullptr, outs, kBlock);
    EXPECT_EQ(l, std::vector<float>(kBlock, 0.75f));
    EXPECT_EQ(r, std::vector<float>(kBlock, 0.75f));
    p.plugin().processLock()->leave();

    // The lock silences the sound, not the work: what writers queue meanwhile still reaches the
    // engine, so that loads under the lock never wait for it.
    p.plugin().processLock()->enter();
    p.plugin().setSampleRate(48000.0f);
    p.block(kBlock);
    EXPECT_EQ(p.plugin().engine().sampleRate(), 48000.0f);
    p.plugin().processLock()->leave();

    // The accumulating callback that met the lock left the in-process mark: all notes off first,
    // then the kept note-on of 64 plays (and the note-off of 60 is harmless).
    const uint32_t before = p.plugin().dispatchedNoteCount();
    p.block(kBlock);
    EXPECT_EQ(p.plugin().dispatchedNoteCount(), before + 2);
    EXPECT_GT(peak(p.block(kBlock).left), 0.0f);
}

// With no audio running, whole programs reach the engine at once, far more of them than the
// engine's queue holds, under the process lock or not.
TEST(AudioProcessing, WithoutAudioProgramsReachTheEngineAtOnce)
{
    LinkedPlayer p;
    CMorvox& plugin = p.plugin();
    ProgramRecord a = plugin.getCurrentProgram();
    ProgramRecord b = a;
    *paramSlot(a, ParamInLeftMixer) = static_cast<float>(OUTPUT_SAW_OSC1);
    *paramSlot(b, ParamInLeftMixer) = static_cast<float>(OUTPUT_SINE_LFO);
    const int32_t jack = cableJack(ParamInLeftMixer);
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        std::optional<ProcessLockGuard> guard;
        if (locked)
            guard.emplace(*plugin.processLock());
        for (int i = 0; i < 41; ++i)
            plugin.setCurrentProgram(i % 2 ? b : a);
        EXPECT_EQ(plugin.engine().patchBay().source(jack), OUTPUT_SAW_OSC1);
        plugin.setCurrentProgram(b);
        EXPECT_EQ(plugin.engine().patchBay().source(jack), OUTPUT_SINE_LFO);
    }
}

// The host tempo is limited to 1..350 before it is compared, and the synced parameters are
// re-sent once per change only.
TEST(AudioProcessing, TempoIsLimitedAndResentOnlyWhenItChanges)
{
    LinkedPlayer p;
    struct Case {
        double host, stored;
        uint32_t resends;
    };
    uint32_t resends = p.plugin().tempoResendCount();
    for (const Case c : {Case{120.0, 120.0, 0}, Case{0.5, 1.0, 1}, Case{0.5, 1.0, 0}, Case{0.9, 1.0, 0}, Case{400.0, 350.0, 1},
                         Case{400.0, 350.0, 0}, Case{350.0, 350.0, 0}, Case{90.0, 90.0, 1}}) {
        fakeHost().tempo = c.host;
        p.block(kBlock);
        p.block(kBlock);
        EXPECT_EQ(p.plugin().tempo(), c.stored) << c.host;
        EXPECT_EQ(p.plugin().tempoResendCount() - resends, c.resends) << c.host;
        resends = p.plugin().tempoResendCount();
    }
    fakeHost().timeInfo = false;
    p.block(kBlock);
    EXPECT_EQ(p.plugin().tempo(), 90.0) << "no answer keeps the tempo";
}

// A rate below 1 Hz is sent as 1 Hz; the engine applies its own floor to it, on the audio thread.
TEST(AudioProcessing, SampleRateBelowOneIsSentAsOne)
{
    LinkedPlayer p;
    p.plugin().setSampleRate(0.0f);
    EXPECT_EQ(p.plugin().instanceSampleRate(), 1.0f);
    EXPECT_EQ(p.plugin().engine().sampleRate(), 44100.0f) << "nothing touches the engine outside a callback";
    p.block(kBlock);
    EngineMessage m;
    m.channelCount = 2;
    SynthEngine reference;
    ASSERT_EQ(reference.init(m), 0);
    reference.setSampleRate(1.0f);
    EXPECT_EQ(p.plugin().engine().sampleRate(), reference.sampleRate());

    p.plugin().setSampleRate(96000.0f);
    p.block(kBlock);
    EXPECT_EQ(p.plugin().engine().sampleRate(), 96000.0f);
}

// A block of 0 frames renders nothing and dispatches nothing; a negative count writes nothing.
TEST(AudioProcessing, EmptyAndNegativeBlocks)
{
    LinkedPlayer p;
    p.set(ParamInLeftMixer, kGateProbe);
    p.events({noteOn(0, 60)});
    p.block(0);
    EXPECT_EQ(p.plugin().dispatchedNoteCount(), 0u);
    float l = 0.5f, r = 0.5f;
    float* outs[2] = {&l, &r};
    p.plugin().processReplacing(nullptr, outs, -5);
    p.plugin().process(nullptr, outs, -5);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, 0.5f);
}

// A host that throws when asked for the time still gets its replacing block written, and the
// sound goes on at the tempo it had.
TEST(AudioProcessing, HostThatThrowsForTheTimeStillGetsItsOutputs)
{
    SharedObjectPlayer p;
    p.set(ParamA440Generation, 1.0f);
    ASSERT_GT(peak(p.block(kBlock).left), 0.0f);
    p.host().answerOverride = [](vst2::VstInt32 opcode, void*) -> std::optional<vst2::VstIntPtr> {
        if (opcode == vst2::audioMasterGetTime)
            throw std::runtime_error("host failure");
        return std::nullopt;
    };
    for (int i = 0; i < 3; ++i) {
        const Stereo s = p.block(kBlock, 0.75f);
        EXPECT_EQ(std::count(s.left.begin(), s.left.end(), 0.75f) + std::count(s.right.begin(), s.right.end(), 0.75f), 0);
        EXPECT_GT(peak(s.left), 0.0f);
    }
}

// Both builds take the host's first input as the external audio input and leave the second one
// unused.
TEST(AudioProcessing, FirstInputFeedsTheExternalInputInBothBuilds)
{
    for (const char* library : {"Morvox.so", "MorvoxEfx.so"}) {
        SCOPED_TRACE(library);
        SharedObjectPlayer p(44100.0f, kBlock, library);
        p.set(ParamAmountExternalAudio, 1.0f);
        p.set(ParamInLeftMixer, static_cast<float>(OUTPUT_EXTERNAL_AUDIO));
        std::vector<float> tone(kBlock), nothing(kBlock, 0.0f);
        for (int i = 0; i < kBlock; ++i)
            tone[size_t(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        auto play = [&](std::vector<float>& first, std::vector<float>& second) {
            float* inputs[2] = {first.data(), second.data()};
            float loudest = 0.0f;
            for (int i = 0; i < 8; ++i)
                loudest = std::max(loudest, peak(p.block(kBlock, 0.0f, inputs).left));
            return loudest;
        };
        EXPECT_EQ(play(nothing, tone), 0.0f) << "the second input is not used";
        EXPECT_GT(play(tone, nothing), 0.01f) << "the first input is";
    }
}

// The effect build's input, taken in through the filter as every preset of our bank takes it,
// comes out a fixed number of samples late whatever the block size and the rate, and the build
// tells the host so; the instrument build's notes are not held back by that, so it reports none.
TEST(AudioProcessing, TheEffectBuildReportsTheDelayOfItsInput)
{
    constexpr size_t kAt = 3000, kLength = 8192;
    struct Case {
        float rate;
        int block;
    };
    for (const Case c : {Case{44100.0f, 32}, Case{44100.0f, 64}, Case{44100.0f, 441}, Case{44100.0f, 512},
                         Case{48000.0f, 1024}, Case{96000.0f, 256}}) {
        SCOPED_TRACE(c.block);
        SCOPED_TRACE(c.rate);
        // The input through a wide-open filter to the output, with and without an impulse: the
        // filter's own start is in both.
        std::vector<float> heard[2];
        vst2::VstInt32 reported = -1;
        for (int impulse : {0, 1}) {
            SharedObjectPlayer p(c.rate, c.block, "MorvoxEfx.so");
            p.set(ParamAmountExternalAudio, 1.0f);
            p.set(ParamInAudio1Filter, static_cast<float>(OUTPUT_EXTERNAL_AUDIO));
            p.set(ParamAmountAudio1Filter, 1.0f);
            p.set(ParamCoarseTuneFilter, 1.0f);
            p.set(ParamInLeftMixer, static_cast<float>(OUTPUT_FILTER));
            std::vector<float> in(kLength, 0.0f), nothing(kLength, 0.0f);
            in[kAt] = 0.5f * float(impulse);
            for (size_t at = 0; at + size_t(c.block) <= kLength; at += size_t(c.block)) {
                float* inputs[2] = {in.data() + at, nothing.data() + at};
                const Stereo s = p.block(c.block, 0.0f, inputs);
                heard[impulse].insert(heard[impulse].end(), s.left.begin(), s.left.end());
            }
            reported = p.effect()->initialDelay;
        }
        std::vector<float> out(heard[1].size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = heard[1][i] - heard[0][i];
        size_t loudest = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[loudest]))
                loudest = i;
        ASSERT_GT(std::fabs(out[loudest]), 0.01f) << "the input does not come through";
        EXPECT_EQ(int(loudest) - int(kAt), reported);
    }
    SharedObjectPlayer effect(44100.0f, 512, "MorvoxEfx.so");
    std::printf("the effect build reports %d samples\n", effect.effect()->initialDelay);
    SharedObjectPlayer instrument(44100.0f, 512, "Morvox.so");
    EXPECT_EQ(instrument.effect()->initialDelay, 0);
}

} // namespace
} // namespace morvox::test
