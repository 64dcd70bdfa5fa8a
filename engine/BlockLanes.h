#pragma once
// Block loops in SIMD lanes across a block's samples (dispatched at run time like VoiceLanes):
// the amplifier's product, the mixer's sum and the fill of a block-constant stream; and, for the
// oscillators' step tables, a power series across its arguments. Each sample
// gets the scalar loop's operations in its order, so the results are the same bit for bit.

namespace morvox {

// y[i] = flushTiny((x2[i] * a2 + x1[i] * a1) * g), or flushTiny(x[i] * a * g) for the one of x1
// and x2 that is not null; g is gain[i], or constantGain where gain is null. y may be x1 or x2
// (a patch from the output back into an input), and overlaps them in no other way.
using AmplifyKernel = void (*)(float* y, const float* x1, float a1, const float* x2, float a2, const float* gain,
                               float constantGain, int n);

// mono[i] += t1 * x1[i] + t2 * x2[i], or mono[i] += t * x[i] for the one of x1 and x2 that is
// not null. mono overlaps neither.
using MixIntoKernel = void (*)(float* mono, const float* x1, float t1, const float* x2, float t2, int n);

// p[0, h) = first and p[h, h + n) = second: a block-constant stream's history and block.
using FillKernel = void (*)(float* p, int h, float first, int n, float second);

// out[i] = I0(x[i]), the zeroth-order modified Bessel function of the first kind by its power
// series: sum = term = 1, and while k < 64 and term > sum * 1e-17, term *= q / (k * k) and
// sum += term, for k = 1, 2, ... and q = x * x * 0.25. Each lane stops where its series stops.
using BesselKernel = void (*)(const double* x, double* out, int n);

// The kernels for the instruction set in use. Their callers run them voice after voice, and the
// run-time dispatch costs about a tenth of a kernel: they look them up once per block.
AmplifyKernel amplifyKernel();
MixIntoKernel mixIntoKernel();
FillKernel fillKernel();
BesselKernel besselKernel();

} // namespace morvox
