#pragma once
// Block loops of the amplifier and the mixer in SIMD lanes across a block's samples (dispatched
// at run time like VoiceLanes). Each sample gets the scalar loop's operations in its order, so
// the results are the same bit for bit.

namespace morvox {

// y[i] = flushTiny((x2[i] * a2 + x1[i] * a1) * g), or flushTiny(x[i] * a * g) for the one of x1
// and x2 that is not null; g is gain[i], or constantGain where gain is null. y may be x1 or x2
// (a patch from the output back into an input), and overlaps them in no other way.
void amplifyBlock(float* y, const float* x1, float a1, const float* x2, float a2, const float* gain,
                  float constantGain, int n);

// mono[i] += t1 * x1[i] + t2 * x2[i], or mono[i] += t * x[i] for the one of x1 and x2 that is
// not null. mono overlaps neither.
void mixIntoBlock(float* mono, const float* x1, float t1, const float* x2, float t2, int n);

} // namespace morvox
