#pragma once
// Value curves: fixed piecewise-linear tables that turn a stored 0..1 float into a physical value
// (Hz, ms, dB, ratios, amounts), the inverse of the amount curve, the tempo divisions of every
// tempo-synced rate, and the switch positions that both the parameter application and the value
// texts read, so that a text never disagrees with what the engine is sent.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace morvox {

// N + 1 points dividing 0..1 into N equal segments.
template <size_t N>
struct ValueCurve {
    std::array<float, N + 1> points;

    // p[N] from 1 up, p[0] below 0 (and for NaN), linear in between with the segment
    // position computed in float.
    constexpr float operator()(float x) const
    {
        if (x >= 1.0f)
            return points[N];
        if (!(x >= 0.0f))
            return points[0];
        const float s = x * static_cast<float>(N);
        size_t i = static_cast<size_t>(s);
        if (i >= N)
            i = N - 1;
        const float f = s - static_cast<float>(i);
        return (1.0f - f) * points[i] + f * points[i + 1];
    }
};

namespace curves {
inline constexpr ValueCurve<10> amount{{0.0f, 0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.8f, 1.0f}};
inline constexpr ValueCurve<20> bipolarAmount{{-1.0f, -0.8f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.05f, -0.025f,
                                               -0.01f, 0.0f, 0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f,
                                               0.8f, 1.0f}};
inline constexpr ValueCurve<6> cutoff{{10.0f, 30.0f, 100.0f, 300.0f, 1000.0f, 3000.0f, 20000.0f}};
inline constexpr ValueCurve<10> lowFrequency{{0.03f, 0.05f, 0.1f, 0.3f, 0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 20.0f, 30.0f}};
inline constexpr ValueCurve<10> noiseColour{{0.99f, 0.98f, 0.95f, 0.9f, 0.85f, 0.8f, 0.7f, 0.6f, 0.5f, 0.3f, 0.0f}};
inline constexpr ValueCurve<10> delayTime{
    {1.0f, 20.0f, 50.0f, 70.0f, 100.0f, 200.0f, 500.0f, 700.0f, 1000.0f, 2000.0f, 3000.0f}};
inline constexpr ValueCurve<10> mix{{0.0f, 0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f}};
inline constexpr ValueCurve<8> attackTime{{0.5f, 5.0f, 10.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 10000.0f}};
inline constexpr ValueCurve<8> decayTime{{1.0f, 7.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 30000.0f}};
inline constexpr ValueCurve<8> releaseTime{{1.0f, 7.0f, 20.0f, 50.0f, 100.0f, 500.0f, 1000.0f, 5000.0f, 30000.0f}};
// The ends are exactly one equal-tempered semitone down and up.
inline constexpr ValueCurve<10> fineTune{{static_cast<float>(0.94387431268169349664), 0.9615f, 0.9804f, 0.9852f,
                                          0.99f, 1.0f, 1.01f, 1.015f, 1.02f, 1.04f,
                                          static_cast<float>(1.05946309435929526456)}};
inline constexpr ValueCurve<6> notchRatio{{0.25f, 1.0f / 3.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f}};
inline constexpr ValueCurve<10> pan{{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}};
inline constexpr ValueCurve<10> rate{{0.001f, 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 12.0f, 15.0f, 20.0f, 100.0f}};
inline constexpr ValueCurve<10> resonance{{0.0f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f}};
inline constexpr ValueCurve<10> resonance24{{0.0f, 1.0f, 5.0f, 12.0f, 17.0f, 19.0f, 19.2f, 19.6f, 19.8f, 19.99f, 20.0f}};
inline constexpr ValueCurve<10> lagTime{
    {0.01f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 5000.0f}};
inline constexpr ValueCurve<10> pulseWidth{{0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.46f, 0.38f, 0.3f, 0.2f, 0.02f}};
inline constexpr ValueCurve<10> sequencerWidth{{0.001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.99f}};
inline constexpr ValueCurve<10> volumeDb{{-200.0f, -80.0f, -60.0f, -40.0f, -30.0f, -20.0f, -10.0f, 0.0f, 5.0f, 10.0f, 20.0f}};
} // namespace curves

inline float amountCurve(float x) { return curves::amount(x); }
inline float bipolarAmountCurve(float x) { return curves::bipolarAmount(x); }
inline float cutoffCurve(float x) { return curves::cutoff(x); }
inline float lowFrequencyCurve(float x) { return curves::lowFrequency(x); }
inline float noiseColourCurve(float x) { return curves::noiseColour(x); }
inline float delayTimeCurve(float x) { return curves::delayTime(x); }
inline float mixCurve(float x) { return curves::mix(x); }
inline float attackTimeCurve(float x) { return curves::attackTime(x); }
inline float decayTimeCurve(float x) { return curves::decayTime(x); }
inline float releaseTimeCurve(float x) { return curves::releaseTime(x); }
inline float fineTuneCurve(float x) { return curves::fineTune(x); }
inline float notchRatioCurve(float x) { return curves::notchRatio(x); }
inline float panCurve(float x) { return curves::pan(x); }
inline float rateCurve(float x) { return curves::rate(x); }
inline float resonanceCurve(float x) { return curves::resonance(x); }
inline float resonance24Curve(float x) { return curves::resonance24(x); }
inline float lagTimeCurve(float x) { return curves::lagTime(x); }
inline float pulseWidthCurve(float x) { return curves::pulseWidth(x); }
inline float sequencerWidthCurve(float x) { return curves::sequencerWidth(x); }
inline float volumeDbCurve(float x) { return curves::volumeDb(x); }

// x with amountCurve(x) = y: 1 from 1 up, 0 below 0 (and for NaN).
float inverseAmountCurve(float y);

// One of -8..-2, 1..9: 0..1 in 16 equal steps. Negative divides the tempo rate, positive
// multiplies it. Below 1/16 (and NaN) gives -8, from 15/16 up 9.
float tempoDivision(float x);
// The same as the integer the engine receives.
int32_t tempoDivisionSteps(float x);

// Switch positions. Each threshold is the lower edge of the next position.
inline constexpr float kOneThird = 1.0f / 3.0f;
inline constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr bool switchOn(float v) { return v >= 0.5f; }
// 0, 1 or 2 for a three-position switch.
constexpr int switch3(float v) { return v < kOneThird ? 0 : (v < kTwoThirds ? 1 : 2); }
// 0..4 for a five-position switch.
constexpr int switch5(float v) { return v < 0.2f ? 0 : v < 0.4f ? 1 : v < 0.6f ? 2 : v < 0.8f ? 3 : 4; }

// Oscillator range: position 0 is the low range, in which the coarse knob is a frequency in Hz
// and the keyboard does not track. Position k > 0 is the engine's range mode k.
constexpr int oscillatorRangeMode(float range) { return switch5(range); }
constexpr bool isLowFrequencyRange(float range) { return oscillatorRangeMode(range) == 0; }

// Voice count of the voice-count menu: 1..9, with entries 8 and 9 being 16 and 32 voices.
constexpr int32_t voiceCountOf(float menu)
{
    if (!(menu >= 0.0f))
        return 1;
    const int32_t n = static_cast<int32_t>(menu < 31.0f ? menu + 1.0f : 32.0f);
    return n == 9 ? 16 : (n == 10 ? 32 : n);
}

// The musical clock ratios of the sequencer's FM knob: log2 of 2, 3, 4, 6, 8 and 16, over 6.
inline constexpr std::array<float, 6> kSequencerRatioTargets{1.0f / 6.0f, 0.26416f, 1.0f / 3.0f,
                                                             0.430827f, 0.5f, 2.0f / 3.0f};
inline constexpr std::array<int, 6> kSequencerRatios{2, 3, 4, 6, 8, 16};
// Upper edges of the synced positions: no modulation, then * 2 .. * 16.
inline constexpr std::array<float, 6> kSequencerSyncedEdges{0.0833f, 0.215f, 0.2987f, 0.3804f, 0.4654f, 0.583f};
inline constexpr float kSequencerRatioWindow = 0.005f;

// Synced: 0 (no modulation) .. 6 (* 16) for an amount a.
constexpr int sequencerSyncedPosition(float a)
{
    int k = 0;
    while (k < 6 && !(a < kSequencerSyncedEdges[static_cast<size_t>(k)]))
        ++k;
    return k;
}

// Unsynced: the target whose window strictly contains a, or -1.
inline int sequencerRatioWindow(float a)
{
    for (size_t k = 0; k < kSequencerRatioTargets.size(); ++k)
        if (std::fabs(a - kSequencerRatioTargets[k]) < kSequencerRatioWindow)
            return static_cast<int>(k);
    return -1;
}

// The filter's FM1 amount snaps to the keyboard-tracking value 1/9 inside this window (only
// while its input carries the keyboard voltage of the default wiring).
inline constexpr float kTunedFmLow = 0.11f;
inline constexpr float kTunedFmHigh = 0.112f;
inline constexpr float kTunedFmAmount = 0.1111111f;
constexpr bool isInTunedFmWindow(float a) { return a > kTunedFmLow && a < kTunedFmHigh; }

} // namespace morvox
