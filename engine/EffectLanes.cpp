// Compiled once per instruction set, as BlockLanes.cpp is, and with the same sets: only exact
// IEEE operations (add, multiply, compare, select, conversions), never a fused multiply-add.
#include "EffectLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "EffectLanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace morvox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A vector of samples j0 .. j0 + lanes - 1, the delays lane 0's first; lanes from `count` on
// are not wanted and read the buffer's first entries instead of positions that may lie outside it.
template <class D>
struct LineLanes {
    using DI = hn::RebindToSigned<D>;
    hn::Vec<D> delay;   // in samples, limited
    hn::Vec<DI> i;      // whole samples
    hn::Vec<DI> at;     // where b0 lies
    hn::Vec<DI> valid;  // the valid count at each sample's read

    HWY_INLINE LineLanes(D d, const LineReads& line, const float* delays, int j0, size_t count)
    {
        const DI di;
        const auto zero = hn::Zero(d);
        delay = hn::Mul(hn::LoadU(d, delays), hn::Set(d, line.samplesPerMs));
        delay = hn::IfThenElse(hn::Gt(delay, zero), delay, zero);  // also catches NaN
        const auto limit = hn::Set(d, line.maxDelay);
        delay = hn::IfThenElse(hn::Gt(delay, limit), limit, delay);
        i = hn::ConvertTo(di, delay);
        const auto j = hn::Iota(di, j0);
        at = hn::IfThenElse(hn::FirstN(di, count), hn::Sub(hn::Add(hn::Set(di, line.base), j), i), hn::Set(di, 2));
        valid = hn::Min(hn::Add(hn::Set(di, line.valid), j), hn::Set(di, line.history));
    }

    // b_k: the sample k before the read's, or 0 where it is not valid.
    HWY_INLINE hn::Vec<D> tap(D d, const LineReads& line, int k) const
    {
        const DI di;
        const auto back = hn::Set(di, k);
        const auto b = hn::GatherIndex(d, line.buffer, hn::Sub(at, back));
        return hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(hn::Add(i, back), valid)), b);
    }
};

// whole(delays, j) for each whole vector of [0, n), then tail(delays, j, wanted) once for the
// last few, their delays padded with 0 ms to a full vector.
template <class D, class Whole, class Tail>
HWY_INLINE void ForEachRun(D d, const float* delayMs, int n, Whole whole, Tail tail)
{
    const int N = static_cast<int>(hn::Lanes(d));
    int j = 0;
    for (; j + N <= n; j += N)
        whole(delayMs + j, j);
    if (j < n) {
        HWY_ALIGN float delays[HWY_MAX_BYTES / sizeof(float)] = {};
        const size_t rest = static_cast<size_t>(n - j);
        for (size_t k = 0; k < rest; ++k)
            delays[k] = delayMs[static_cast<size_t>(j) + k];
        tail(delays, j, rest);
    }
}

template <class D>
HWY_INLINE hn::Vec<D> Spline(D d, const LineReads& line, const LineLanes<D>& lanes)
{
    const auto f = hn::Sub(lanes.delay, hn::ConvertTo(d, lanes.i));
    const auto b0 = lanes.tap(d, line, 0);
    const auto b1 = lanes.tap(d, line, 1);
    const auto b2 = lanes.tap(d, line, 2);
    const auto half = hn::Set(d, 0.5f);
    const auto f1 = hn::Add(f, hn::Set(d, 1.0f));
    const auto g = hn::Sub(hn::Set(d, 1.0f), f);
    auto y = hn::Mul(hn::Sub(hn::Mul(hn::Mul(hn::Set(d, 1.5f), f), f), hn::Mul(hn::Mul(half, f1), f1)), b1);
    y = hn::Sub(y, hn::Mul(hn::Mul(hn::Mul(half, g), g), b0));
    return hn::Sub(y, hn::Mul(hn::Mul(hn::Mul(half, f), f), b2));
}

using Tag = hn::ScalableTag<float>;

void ReadSplines(const LineReads& line, const float* delayMs, float* y, int n)
{
    const Tag d;
    ForEachRun(
        d, delayMs, n,
        [&](const float* delays, int j) {
            const LineLanes<Tag> lanes(d, line, delays, j, hn::Lanes(d));
            hn::StoreU(Spline(d, line, lanes), d, y + j);
        },
        [&](const float* delays, int j, size_t rest) {
            HWY_ALIGN float out[HWY_MAX_BYTES / sizeof(float)];
            const LineLanes<Tag> lanes(d, line, delays, j, rest);
            hn::Store(Spline(d, line, lanes), d, out);
            for (size_t k = 0; k < rest; ++k)
                y[static_cast<size_t>(j) + k] = out[k];
        });
}

// The echo and what enters the line, for lanes whose inputs are in and feedback.
template <class D>
HWY_INLINE void Echo(D d, const LineReads& line, const LineLanes<D>& lanes, hn::Vec<D> in, hn::Vec<D> feedback,
                     hn::Vec<D>& y, hn::Vec<D>& x)
{
    y = lanes.tap(d, line, 0);
    x = hn::Add(hn::Mul(y, feedback), in);
    const auto a = hn::Abs(x);
    x = hn::IfThenElseZero(hn::And(hn::Ge(a, hn::Set(d, 1e-37f)), hn::Lt(a, hn::Set(d, 1e30f))), x);
}

void ReadEchoes(const LineReads& line, const float* delayMs, const float* in, const float* feedback, float* y,
                float* x, int n)
{
    const Tag d;
    ForEachRun(
        d, delayMs, n,
        [&](const float* delays, int j) {
            const LineLanes<Tag> lanes(d, line, delays, j, hn::Lanes(d));
            hn::Vec<Tag> vy, vx;
            Echo(d, line, lanes, hn::LoadU(d, in + j), hn::LoadU(d, feedback + j), vy, vx);
            hn::StoreU(vy, d, y + j);
            hn::StoreU(vx, d, x + j);
        },
        [&](const float* delays, int j, size_t rest) {
            HWY_ALIGN float ins[HWY_MAX_BYTES / sizeof(float)] = {};
            HWY_ALIGN float gains[HWY_MAX_BYTES / sizeof(float)] = {};
            HWY_ALIGN float outY[HWY_MAX_BYTES / sizeof(float)];
            HWY_ALIGN float outX[HWY_MAX_BYTES / sizeof(float)];
            for (size_t k = 0; k < rest; ++k) {
                ins[k] = in[static_cast<size_t>(j) + k];
                gains[k] = feedback[static_cast<size_t>(j) + k];
            }
            const LineLanes<Tag> lanes(d, line, delays, j, rest);
            hn::Vec<Tag> vy, vx;
            Echo(d, line, lanes, hn::Load(d, ins), hn::Load(d, gains), vy, vx);
            hn::Store(vy, d, outY);
            hn::Store(vx, d, outX);
            for (size_t k = 0; k < rest; ++k) {
                y[static_cast<size_t>(j) + k] = outY[k];
                x[static_cast<size_t>(j) + k] = outX[k];
            }
        });
}

} // namespace HWY_NAMESPACE
} // namespace morvox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvox {

HWY_EXPORT(ReadSplines);
HWY_EXPORT(ReadEchoes);

SplineReadKernel splineReadKernel() { return &HWY_DYNAMIC_DISPATCH(ReadSplines); }
EchoReadKernel echoReadKernel() { return &HWY_DYNAMIC_DISPATCH(ReadEchoes); }

} // namespace morvox
#endif
