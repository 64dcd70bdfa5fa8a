// The first playable patch through the engine: keyboard gate -> ADSR -> amplifier AM, noise ->
// amplifier -> left output. Checks retriggers, voices going idle, and silent voices after flush.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "FullPatch.h"

namespace morvox {
namespace {

// Fixture that wires the patch once per test and keeps one envelope buffer per voice, so a test
// can look at a single voice's envelope as well as the peak of the mix. Events sent between two
// blocks() calls land in the same block, which the retrigger tests rely on.
class VoicePatch : public ::testing::Test, protected EngineRig {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start(44100.0f));
        voicePatch(engine, m, VoicePath{});
        // The noise fields go in after voicePatch, which is handed the same m, and before send,
        // which delivers them.
        NoiseMessage noise(m);
        noise.colour = 0.0f;
        noise.level = 0.5f;
        send(MsgNoise);
        for (int v = 0; v < kMaxVoices; ++v)
            envelope[v] = engine.patchBay().acquireOutput(OUTPUT_ENVELOPPE1, v);
    }
    void keyboard(int mode, int count)
    {
        voices(count);
        keyboardMode(mode);
    }
    // A note on (> 0), a note off (-note) or the release of every note (-1).
    void key(int event) { EngineRig::key(event > 0 ? event : (event == -1 ? -1 : -event), event > 0); }
    float blocks(int n) { return renderPeak(n); }

    std::array<SignalBuffer*, kMaxVoices> envelope{};
};

TEST_F(VoicePatch, NoteSoundsThenVoiceGoesIdleAndSilent)
{
    keyboard(2, 3);
    EXPECT_EQ(blocks(5), 0.0f);
    key(60);
    EXPECT_GT(blocks(20), 0.2f);
    // With three voices in mode 2 the first key lands on voice 1, not voice 0; with a single voice
    // it lands on voice 0.
    EXPECT_EQ(engine.voiceState(1), VoiceSounding);
    key(-60);
    blocks(100);
    EXPECT_EQ(engine.voiceState(1), VoiceIdle);
    EXPECT_EQ(blocks(5), 0.0f);
}

TEST_F(VoicePatch, ReleaseAndPressOnOneVoiceInOneBlockStartsNewAttack)
{
    keyboard(2, 1);
    key(60);
    blocks(40);
    // The envelope must rest at its 0.5 sustain first, so that the 0.6 threshold below can only be
    // passed by a fresh attack.
    ASSERT_NEAR(envelope[0]->samples[0], 0.5f, 1e-3f);
    key(-60);
    key(64);
    blocks(1);
    EXPECT_EQ(engine.voiceNote(0), 64);
    blocks(1);
    EXPECT_GT(envelope[0]->samples[kBlockLength - 1], 0.6f) << "a new attack, not the old sustain";
}

TEST_F(VoicePatch, AllNotesOffAndNoteOnInOneBlockStillSounds)
{
    keyboard(2, 3);
    blocks(2);
    key(-1);
    key(60);
    blocks(3);
    EXPECT_GT(envelope[1]->samples[kBlockLength - 1], 0.3f) << "the note must not be lost";
}

TEST_F(VoicePatch, VoicesNeverPlayedStayIdleAfterFlush)
{
    keyboard(2, 32);
    key(60);
    blocks(10);
    engine.flush();
    blocks(1);
    EXPECT_EQ(engine.voiceState(1), VoiceSounding) << "the held key attacks again";
    // Starts at 2 because voice 1 holds the key; the later loop starts at 1, since the key is
    // released by then.
    for (int v = 2; v < kMaxVoices; ++v)
        EXPECT_EQ(engine.voiceState(v), VoiceIdle) << v;
    key(-60);
    blocks(2);
    m.sampleRate = 96000.0f;
    send(MsgSampleRate);
    blocks(1);
    for (int v = 1; v < kMaxVoices; ++v)
        EXPECT_EQ(engine.voiceState(v), VoiceIdle) << v;
}

TEST_F(VoicePatch, KeyboardVoltageThroughLeftOutputProbe)
{
    engine.patchBay().disconnect(IN_LEFT_MIXER);
    engine.patchBay().connect(OUTPUT_KEYBOARD_VOLTAGE4, IN_LEFT_MIXER);
    keyboard(0, 1);
    key(84);
    blocks(5);  // past the output gain's fade-in
    EXPECT_NEAR(left[0], 2.0f, 1e-5f);
    // Checking both ends of the block catches a level that is still moving, such as an unfinished
    // fade.
    EXPECT_NEAR(left[kBlockLength - 1], 2.0f, 1e-5f);
}

} // namespace
} // namespace morvox
