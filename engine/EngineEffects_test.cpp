// The effects as the engine runs them: switched on and off by their messages, and the reverb as
// a patch source heard by every sounding voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "SynthEngine.h"

namespace morvox {
namespace {

constexpr int B = kBlockLength;

struct EffectsRig {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    EngineMessage m;
    std::vector<float> input;
    int sample = 0;

    explicit EffectsRig(int voices)
    {
        m.channelCount = 2;
        EXPECT_EQ(engine->init(m), 0);
        m.sampleRate = 44100.0f;
        send(MsgSampleRate);
        engine->setPolyphony(voices);
        m.amount1 = 1.0f;  // audio 1 at full level, which also keeps the voices sounding
        m.amount2 = 0.0f;
        m.amount3 = 0.5f;
        send(MsgMixer);
    }
    void send(int32_t code) { engine->sendMessage(m, code); }

    // Renders n blocks, fed a 440 Hz tone while `tone`, else silence; the peak of both outputs
    // and, when asked, the left output.
    float render(int blocks, bool tone, std::vector<float>* left = nullptr)
    {
        std::vector<float> l(B), r(B), in(B);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            for (float& x : in)
                x = tone ? 0.5f * std::sin(0.0627f * static_cast<float>(sample++)) : 0.0f;
            engine->feedInput(in.data(), B);
            int count = B, more = 0;
            engine->render(l.data(), r.data(), count, more);
            for (int i = 0; i < count; ++i)
                peak = std::max({peak, std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])});
            if (left)
                left->insert(left->end(), l.begin(), l.begin() + count);
        }
        return peak;
    }
};

// A delay or chorus switched off stands still with its lines; switched on again it starts from
// silence instead of repeating what played before it went off.
TEST(EffectsInEngine, ReenabledDelayOrChorusFedSilenceStaysSilent)
{
    const int blocksPerSecond = 44100 / B;
    for (const int32_t code : {MsgDelay, MsgChorus}) {
        SCOPED_TRACE(code);
        EffectsRig rig(1);
        rig.engine->patchBay().connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO1_MIXER);
        auto effect = [&](bool on) {
            rig.m.flag = on ? 1 : 0;
            rig.m.dryWet = on ? 0.5f : 0.0f;
            rig.m.tempoSync = 0;
            rig.m.delayTimeLeft = rig.m.delayTimeRight = 300.0f;
            rig.m.feedbackLeft = rig.m.feedbackRight = 0.7f;
            rig.m.chorusRate = 0.5f;
            rig.m.chorusDepth = 0.5f;
            rig.m.chorusOffset = 0.0f;
            rig.send(code);
        };
        effect(true);
        EXPECT_GT(rig.render(blocksPerSecond / 2, true), 0.1f);
        effect(false);
        rig.render(2 * blocksPerSecond, false);
        effect(true);
        EXPECT_LT(rig.render(blocksPerSecond, false), 1e-5f);
        // And it works again from there.
        EXPECT_GT(rig.render(blocksPerSecond / 2, true), 0.1f);
    }
}

// OUTPUT_REVERB is one stream that every sounding voice hears, like the engine's own single
// outputs: wherever the engine sums a source over the voices it counts once per voice.
TEST(EffectsInEngine, PatchedReverbCountsOncePerSoundingVoice)
{
    for (const int32_t jack : {IN_LEFT_MIXER, IN_AUDIO1_MIXER, IN_PAN_MIXER}) {
        SCOPED_TRACE(jack);
        auto play = [jack](int voices) {
            EffectsRig rig(voices);
            PatchBay& bay = rig.engine->patchBay();
            bay.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_REVERB);
            bay.connect(OUTPUT_REVERB, jack);
            rig.m.amount1 = rig.m.amount2 = 0.0f;  // no returns of its own: only the cable
            rig.m.flag = ReverbEffect::kProgram;
            rig.send(MsgReverb);
            std::vector<float> left;
            rig.render(200, true, &left);
            return left;
        };
        const std::vector<float> one = play(1);
        const std::vector<float> three = play(3);
        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < one.size(); ++i) {
            peak = std::max(peak, std::fabs(one[i]));
            worst = std::max(worst, std::fabs(three[i] - 3.0f * one[i]));
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(worst, 1e-5f * peak);
    }
}

// The reverb patched back into the mixer feeds itself with a gain above 1, the more so the more
// voices sound: the loop saturates at a finite level instead of growing without bound.
TEST(EffectsInEngine, ReverbLoopedIntoTheMixerSaturates)
{
    for (const int voices : {1, 3}) {
        SCOPED_TRACE(voices);
        EffectsRig rig(voices);
        PatchBay& bay = rig.engine->patchBay();
        bay.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO2_MIXER);
        bay.connect(OUTPUT_REVERB, IN_AUDIO1_MIXER);
        rig.m.amount1 = rig.m.amount2 = 0.0f;
        rig.m.flag = ReverbEffect::kProgram;
        rig.send(MsgReverb);
        rig.m.amount1 = rig.m.amount2 = 1.0f;
        rig.m.amount3 = 0.5f;
        rig.send(MsgMixer);
        rig.render(100, true);
        const float peak = rig.render(44100 * 5 / B, false);
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(peak, 1e4f);
    }
}

} // namespace
} // namespace morvox
