// The audio callbacks: notes at their offsets, the block's end, release, the process lock,
// tempo following and the sample rate.
#include "PluginTestKit.h"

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

    // The accumulating callback that met the lock left the in-process mark: all notes off first,
    // then the kept note-on of 64 plays (and the note-off of 60 is harmless).
    const uint32_t before = p.plugin().dispatchedNoteCount();
    p.block(kBlock);
    EXPECT_EQ(p.plugin().dispatchedNoteCount(), before + 2);
    EXPECT_GT(peak(p.block(kBlock).left), 0.0f);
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

// Host input reaches the engine from the first channel; a block of 0 frames renders nothing and
// dispatches nothing; a negative count writes nothing.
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

} // namespace
} // namespace morvox::test
