#pragma once
// Voices in SIMD lanes: the per-sample loops that several voices run with the same arithmetic,
// one voice per lane, chosen at run time for the CPU (AVX-512 where present, else AVX2, else SSE).
//
// Every kernel performs, lane by lane, exactly the float and double operations of the scalar
// loop it stands for, in the same order and without fused multiply-adds, so both paths give the
// same bits; where a kernel leaves a step out, it takes the step's result from another that
// provably gives the same bits (the biquad's glide). The scalar path stays selectable for
// comparison and benchmarks.
#include <cstdint>

#include "EngineConfig.h"
#include "LookupTable.h"

namespace morvox {

// Process-wide: on by default. Read by the modules once per block.
void setVoiceLanes(bool on);
bool voiceLanes();
// The instruction set the kernels run with on this CPU, e.g. "AVX2".
const char* voiceLanesTarget();

namespace testing_hooks {
// The instruction sets the kernels are built for and this CPU runs, best first (at most capacity
// names; returns how many there are).
int voiceLaneTargets(const char** names, int capacity);
// Makes the kernels run with the named one of those; nullptr: the best again. False for a name
// not among them.
bool useVoiceLaneTarget(const char* name);
} // namespace testing_hooks

// At most this many lanes to a vector. Voices are batched in whole vectors; unused lanes of the
// last one run on zeros and are thrown away.
inline constexpr int kLaneGroup = 16;
inline constexpr int kLaneSlots = kMaxVoices;
static_assert(kLaneSlots % kLaneGroup == 0, "the slots hold whole vectors of the widest set");
// Lanes of one vector of doubles, and of floats, on this CPU.
int doubleLanes();
int floatLanes();

// The constant-coefficient (or gliding) biquad of the filter, one voice per lane. The lanes hold
// the biquads' state from block to block: a lane is run only in the blocks it is queued in.
struct BiquadLanes {
    alignas(64) double coef[5][kLaneSlots];    // b0, b1, b2, a1, a2 in use
    alignas(64) double target[5][kLaneSlots];  // their glide targets
    alignas(64) double glide[kLaneSlots];      // the glide coefficient, or 0 with no glide
    alignas(64) double x1[kLaneSlots], x2[kLaneSlots], y1[kLaneSlots], y2[kLaneSlots];
    alignas(64) double queued[kLaneSlots];     // 1: run this block; 0: left as it is
    const float* in[kLaneSlots];
    float* out[kLaneSlots];
    int count = 0;  // lanes from 0 that may be queued, a multiple of the vector's lanes
};

// Runs n samples of every queued lane: y = (b0 x + b1 x1 + b2 x2 - a2 y2) - a1 y1, the
// coefficients first stepping towards their targets where glide is non-zero; out = y as float,
// tiny values flushed. Updates coefficients and states, finished as the filter finishes a block
// (run-away states reset, tiny ones flushed, coefficients next to their targets set to them).
// Lanes not queued keep their coefficients and states; their in and out must still point to a
// block each (vectors of lanes run together).
void runBiquadLanes(BiquadLanes& lanes, int n);

// The biquad's targets from its settings, one voice per lane: the cutoff prewarped through a tan
// table read with clamping and linear interpolation, then the bilinear transform of the analog
// prototype selected by shape. Every lane computes what the filter's scalar function computes.
enum BiquadShape : int { ShapeLowPass = 0, ShapeHighPass = 1, ShapeBandPass = 2, ShapeNotch = 3 };

struct BiquadTargetLanes {
    alignas(64) float cutoff[kLaneSlots];  // hertz
    alignas(64) float resonance[kLaneSlots];
    alignas(64) float notchRatio[kLaneSlots];
    alignas(64) double shape[kLaneSlots];  // a BiquadShape
    int count = 0;                         // a multiple of the vector's lanes
    // Shared by the voices: the rate, pi as a float, and the tan table.
    float rate = 44100.0f, invRate = 1.0f / 44100.0f, pi = 3.14159265f;
    TableReader tan;
};

// Writes b0, b1, b2, a1, a2 of every lane to target.
void runBiquadTargetLanes(const BiquadTargetLanes& lanes, double (*target)[kLaneSlots]);

// The filter's ladder with block-constant coefficients: a fourth-order recursion whose feedback
// coefficients are linear in a smoothed resonance k, with the level limiter, one voice per lane.
struct LadderLanes {
    alignas(64) double x[4][kLaneSlots];  // x1..x4
    alignas(64) double y[4][kLaneSlots];  // y1..y4
    alignas(64) double num[5][kLaneSlots];
    alignas(64) double den[5][kLaneSlots];
    alignas(64) float k[kLaneSlots];
    alignas(64) float kTarget[kLaneSlots];
    alignas(64) float level[kLaneSlots];
    alignas(64) float resScale[kLaneSlots];
    alignas(64) float gain[kLaneSlots];
    const float* in[kLaneSlots];
    float* out[kLaneSlots];
    int count = 0;
    // Shared by the voices.
    float resSmoothing = 0.0f, levelRelease = 0.0f, resScaleSmoothing = 0.0f;
};

void runLadderLanes(LadderLanes& lanes, int n);

// The envelope's one-pole segments, one voice per lane. Stages are the EnvelopeStage codes
// (attack, decay, sustain or release at the start), held as doubles.
struct EnvelopeLanes {
    alignas(64) double x[kLaneSlots];      // level: the last output at the start
    alignas(64) double stage[kLaneSlots];
    float* out[kLaneSlots];
    int count = 0;
    // Shared by the voices.
    double sustain = 0.0;
    double attackCoef = 0.0, decayCoef = 0.0, sustainCoef = 0.0, releaseCoef = 0.0;
};

void runEnvelopeLanes(EnvelopeLanes& lanes, int n);

// The oscillator's triangle: the pulse ring scaled by a gliding gain, a leaky integrator and a
// DC blocker, one voice per lane. Every lane reads its ring at the same positions.
struct TriangleLanes {
    alignas(64) float gain[kLaneSlots];
    alignas(64) float target[kLaneSlots];
    alignas(64) float settled[kLaneSlots];  // 1: the gain stands at its target
    alignas(64) float lowPass[kLaneSlots];
    alignas(64) float highPass[kLaneSlots];
    alignas(64) float integrator[kLaneSlots];
    alignas(64) float dc[kLaneSlots];
    const float* ring[kLaneSlots];
    float* out[kLaneSlots];
    int count = 0;
    int readPosition = 0;
    int mask = 0;
    float gainCoef = 0.0f;
};

void runTriangleLanes(TriangleLanes& lanes, int n);

// The noise: a logistic map per lane coloured by a two-pole low-pass, in double.
struct NoiseLanes {
    alignas(64) double x[kLaneSlots];
    alignas(64) double r4[kLaneSlots];  // 4r of the map
    alignas(64) double y1[kLaneSlots], y2[kLaneSlots];
    float* out[kLaneSlots];
    int count = 0;
    double g0 = 1.0, a1 = 0.0, a2 = 0.0;
    float gain = 1.0f;
};

void runNoiseLanes(NoiseLanes& lanes, int n);

// out[i] = clamp(sum_j amount[j] x src[j][i]) to +-5, a NaN sum giving 0; n sources (1..8),
// summed in order from source 0. out overlaps no source.
void mixClampedInputs(const float* const* src, const float* amount, int sources, float* out, int length);
// mixClampedInputs for the instruction set in use, looked up once for many calls.
using MixClampedKernel = void (*)(const float* const*, const float*, int, float*, int);
MixClampedKernel mixClampedKernel();

// Whether all n samples equal value (false where either is NaN).
bool allEqual(const float* x, int n, float value);
// allEqual for the instruction set in use, looked up once for many calls.
using AllEqualKernel = bool (*)(const float*, int, float);
AllEqualKernel allEqualKernel();

} // namespace morvox
