// The effects' output pinned to the bit: each effect run through a script of parameter changes,
// glides, clears, odd block lengths and bad samples, its outputs hashed. The constants are today's
// sound; a change meant to make an effect faster must keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ChorusEffect.h"
#include "DelayEffect.h"
#include "EngineConfig.h"
#include "ReverbEffect.h"
#include "SampleHashTestKit.h"
#include "VoiceLanes.h"

namespace morvox {
namespace {

using Hash = testkit::SampleHash;

// Noise in bursts, with a few samples no feedback path may take in.
struct Source {
    // Both fields carry over from one fill to the next, so the signal depends on how many samples
    // were drawn before, not on how they were split into blocks.
    uint32_t seed = 3;
    int64_t at = 0;
    void fill(float* x, int n)
    {
        for (int i = 0; i < n; ++i, ++at) {
            // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on every
            // platform; the hashes rest on it.
            seed = seed * 1664525u + 1013904223u;
            // Integer division makes every third stretch of 20000 samples silent: at = 45000 gives
            // 2, so samples 40000 to 59999 are the first silent ones.
            const float burst = (at / 20000) % 3 == 2 ? 0.0f : 1.0f;
            // The top 24 bits fit a float exactly: 0 maps to -1, 8388608 to 0, and the largest
            // value stays just below 1.
            x[i] = burst * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            // These overwrite the noise even in a silent stretch: NaN falls on samples 7 and
            // 50028, the second of them in silence. The 1e-39, on samples 9 and 70010, is
            // denormal.
            if (at % 50021 == 7)
                x[i] = std::numeric_limits<float>::quiet_NaN();
            else if (at % 70001 == 9)
                x[i] = 1e-39f;
        }
    }
};

// Block lengths the effects are asked for in turn: the engine's, and odd ones around it.
constexpr int kCounts[] = {kBlockLength, kBlockLength, 1, 43, kBlockLength, 45, 7, 130, kBlockLength};

// Runs the whole script at one rate and returns the hash of both outputs. Reordering or adding a
// step, or changing a block length, changes the result even if the effect itself is untouched.
uint64_t chorusHash(float rate)
{
    ChorusEffect chorus;
    // EXPECT is used because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(chorus.init(kDefaultRate, kBlockLength), 0);
    // Initialising at the default rate and switching afterwards brings the rate change itself
    // under the hash.
    chorus.setSampleRate(rate);
    Source source;
    Hash hash;
    std::vector<float> in(256), left(256), right(256);
    for (int b = 0; b < 2400; ++b) {
        // Rebuilt for every block, so the changes below do not add up: at block 1200 the depth is
        // back to 0.15 and the LFO rate to 0.8.
        ChorusParams p;
        p.lfoRate = 0.8f;
        p.depth = 0.15f;
        p.wet = 0.5f;
        p.slowLfoRate = 0.3f;
        p.offsetScale = 0.6f;
        p.modulationTime = 20.0f;
        if (b == 0 || b == 600 || b == 1200 || b == 1800) {
            if (b == 600) {
                p.depth = 1.0f;
                p.lfoRate = 7.0f;
                p.modulationTime = 250.0f;
            } else if (b == 1200) {
                p.modulationTime = 990.0f; // past what the line holds at the higher rates
                p.wet = -1.5f;
            } else if (b == 1800) {
                p.depth = 0.0f;
                p.modulationTime = 0.0f;
                p.offsetScale = 0.0f;
            }
            chorus.setParams(p, ChorusEffect::CodeParameters);
        }
        // Falls between the changes at 1200 and 1800, so the chorus is cleared while running with
        // the long modulation time and negative wet level.
        if (b == 1500)
            chorus.clear();
        const int n = kCounts[b % std::size(kCounts)];
        source.fill(in.data(), n);
        // The engine's mono bus is finite: the chorus is fed what the bus can carry.
        for (int i = 0; i < n; ++i) {
            float& x = in[static_cast<size_t>(i)];
            x = std::isnan(x) ? 0.0f : x;
            // The outputs go in holding a quarter of the input rather than zeros, so the hash also
            // depends on what process does with their contents.
            left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = 0.25f * x;
        }
        chorus.process(in.data(), left.data(), right.data(), n);
        hash.add(left.data(), n);
        hash.add(right.data(), n);
    }
    chorus.freeBuffers();
    return hash.value;
}

// One script for both entry points: `stereo` selects in-place processing of two channels,
// otherwise a mono input with separate outputs. Unlike the chorus, the delay is fed the NaN
// samples as they come.
uint64_t delayHash(float rate, bool stereo)
{
    DelayEffect delay;
    EXPECT_EQ(delay.init(kDefaultRate), 0);
    delay.setSampleRate(rate);
    Source source;
    Hash hash;
    std::vector<float> in(256), left(256), right(256);
    for (int b = 0; b < 2400; ++b) {
        // As in chorusHash, each change starts from these values: at block 1000 the left feedback
        // is 0.6 again, not 0.99.
        DelayParams p;
        p.timeLeft = 375.0f;
        p.timeRight = 500.0f;
        p.feedbackLeft = 0.6f;
        p.feedbackRight = -0.7f;
        p.wet = 0.4f;
        if (b == 0 || b == 500 || b == 1000 || b == 1600) {
            if (b == 500) {
                // Covers a zero delay and one of a few milliseconds, with the left feedback close
                // to 1.
                p.timeLeft = 0.0f;
                p.timeRight = 3.0f;
                p.feedbackLeft = 0.99f;
                p.wet = 1.0f;
            } else if (b == 1000) {
                p.timeLeft = 3000.0f;
                p.timeRight = 1200.0f;
                p.feedbackRight = 0.2f;
            } else if (b == 1600) {
                p.tempoSync = 1;
                p.tempo = 133.0f;
                p.divisionLeft = -3;
                p.divisionRight = 2;
            }
            delay.setParams(p, DelayEffect::CodeParameters);
        }
        // Clears while the long times set at block 1000 are still in force.
        if (b == 1400)
            delay.clear();
        const int n = kCounts[b % std::size(kCounts)];
        source.fill(in.data(), n);
        if (stereo) {
            for (int i = 0; i < n; ++i) {
                left[static_cast<size_t>(i)] = in[static_cast<size_t>(i)];
                // Opposite sign and half the level keep the channels distinct, so mixing them up
                // would alter the hash.
                right[static_cast<size_t>(i)] = -0.5f * in[static_cast<size_t>(i)];
            }
            delay.processStereo(left.data(), right.data(), n);
        } else {
            // Zeroed for each block, so nothing left from the block before can enter the hash.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            delay.processMono(in.data(), left.data(), right.data(), n);
        }
        hash.add(left.data(), n);
        hash.add(right.data(), n);
    }
    delay.freeBuffers();
    return hash.value;
}

// Sound, silence for `silence` seconds, and sound again.
uint64_t reverbHash(float rate, float silence)
{
    ReverbEffect reverb;
    ReverbParams p;
    p.voiceCount = 1;
    p.blockLength = kBlockLength;
    p.historyLength = kHistoryLength;
    EXPECT_EQ(reverb.init(p, 1, kDefaultRate), 0);
    reverb.setSampleRate(rate);
    p.mode = ReverbEffect::kProgram;
    reverb.setParams(p, ReverbEffect::CodeParameters);
    SignalBuffer* left = reverb.acquireOutput(ReverbEffect::PortLeft, 0);
    SignalBuffer* right = reverb.acquireOutput(ReverbEffect::PortRight, 0);
    Source source;
    Hash hash;
    std::vector<float> in(kBlockLength);
    // Whole blocks only, the remainder being dropped: 1.5 s at 44100 Hz is 66150 samples before
    // the division.
    const int sound = static_cast<int>(1.5f * rate / kBlockLength);
    const int quiet = static_cast<int>(silence * rate / kBlockLength);
    bool silent = false;
    for (int b = 0; b < 2 * sound + quiet; ++b) {
        // Drawn during the silence too, so the source position keeps advancing; the fill below
        // then replaces the block, bad samples included.
        source.fill(in.data(), kBlockLength);
        if (b >= sound && b < sound + quiet)
            std::fill(in.begin(), in.end(), 0.0f);
        reverb.processInput(in.data());
        hash.add(left->samples, kBlockLength);
        hash.add(right->samples, kBlockLength);
        // Looks at the last quiet block, just before sound returns, and demands exact zeros: a
        // merely inaudible tail does not count.
        if (b == sound + quiet - 1)
            silent = std::all_of(left->samples, left->samples + kBlockLength, [](float x) { return x == 0.0f; });
    }
    // Checks both ways: after 38 s the output must be exactly zero, after 2 s the tail must still
    // be there.
    EXPECT_EQ(silent, silence > 36.0f) << "the tail is erased within 36 s";
    return hash.value;
}

TEST(EffectsGolden, ChorusIsBitIdenticalToTheRecordedOne)
{
    EXPECT_EQ(chorusHash(44100.0f), 5267105185643586387ull);
    EXPECT_EQ(chorusHash(96000.0f), 5097664330586819574ull);
}

TEST(EffectsGolden, DelayIsBitIdenticalToTheRecordedOne)
{
    EXPECT_EQ(delayHash(44100.0f, false), 14784989621637622903ull);
    EXPECT_EQ(delayHash(44100.0f, true), 4088738381207230275ull);
    EXPECT_EQ(delayHash(96000.0f, true), 18195299155816465310ull);
}

TEST(EffectsGolden, ReverbIsBitIdenticalToTheRecordedOne)
{
    for (bool lanes : {false, true}) {
        SCOPED_TRACE(lanes);
        // The recorded values are the same for both settings, so the lane and non-lane paths must
        // agree to the bit.
        setVoiceLanes(lanes);
        EXPECT_EQ(reverbHash(44100.0f, 38.0f), 5092465577640004242ull); // the tail dies into the erase of every stage
        EXPECT_EQ(reverbHash(96000.0f, 2.0f), 2027367074279061258ull);
    }
    // The setting outlives this test, so it is left on whatever order the loop uses.
    setVoiceLanes(true);
}

} // namespace
} // namespace morvox
