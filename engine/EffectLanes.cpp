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

// The reads of the samples j0 .. j0 + lanes - 1 at delays (lane 0's first); lanes from `count`
// on are not wanted and read the buffer's first entries instead of positions that may lie
// outside it.
template <class D, class DI>
HWY_INLINE hn::Vec<D> SplineLanes(D d, DI di, const SplineReads& line, const float* delays, int j0, size_t count)
{
    const auto zero = hn::Zero(d);
    auto delay = hn::Mul(hn::LoadU(d, delays), hn::Set(d, line.samplesPerMs));
    delay = hn::IfThenElse(hn::Gt(delay, zero), delay, zero);  // also catches NaN
    const auto limit = hn::Set(d, line.maxDelay);
    delay = hn::IfThenElse(hn::Gt(delay, limit), limit, delay);
    const auto i = hn::ConvertTo(di, delay);
    const auto f = hn::Sub(delay, hn::ConvertTo(d, i));

    const auto j = hn::Iota(di, j0);
    const auto wanted = hn::FirstN(di, count);
    const auto at = hn::IfThenElse(wanted, hn::Sub(hn::Add(hn::Set(di, line.base), j), i), hn::Set(di, 2));
    const auto valid = hn::Min(hn::Add(hn::Set(di, line.valid + 1), j), hn::Set(di, line.history));
    auto tap = [&](int k) {
        const auto back = hn::Set(di, k);
        const auto b = hn::GatherIndex(d, line.buffer, hn::Sub(at, back));
        return hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(hn::Add(i, back), valid)), b);
    };
    const auto b0 = tap(0);
    const auto b1 = tap(1);
    const auto b2 = tap(2);

    const auto half = hn::Set(d, 0.5f);
    const auto f1 = hn::Add(f, hn::Set(d, 1.0f));
    const auto g = hn::Sub(hn::Set(d, 1.0f), f);
    auto y = hn::Mul(hn::Sub(hn::Mul(hn::Mul(hn::Set(d, 1.5f), f), f), hn::Mul(hn::Mul(half, f1), f1)), b1);
    y = hn::Sub(y, hn::Mul(hn::Mul(hn::Mul(half, g), g), b0));
    return hn::Sub(y, hn::Mul(hn::Mul(hn::Mul(half, f), f), b2));
}

void ReadSplines(const SplineReads& line, const float* delayMs, float* y, int n)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const int N = static_cast<int>(hn::Lanes(d));
    int j = 0;
    for (; j + N <= n; j += N)
        hn::StoreU(SplineLanes(d, di, line, delayMs + j, j, static_cast<size_t>(N)), d, y + j);
    if (j < n) {
        // The last few through a full vector of delays, the unwanted lanes at 0 ms.
        HWY_ALIGN float delays[HWY_MAX_BYTES / sizeof(float)] = {};
        HWY_ALIGN float out[HWY_MAX_BYTES / sizeof(float)];
        const size_t rest = static_cast<size_t>(n - j);
        for (size_t k = 0; k < rest; ++k)
            delays[k] = delayMs[static_cast<size_t>(j) + k];
        hn::Store(SplineLanes(d, di, line, delays, j, rest), d, out);
        for (size_t k = 0; k < rest; ++k)
            y[static_cast<size_t>(j) + k] = out[k];
    }
}

} // namespace HWY_NAMESPACE
} // namespace morvox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvox {

HWY_EXPORT(ReadSplines);

SplineReadKernel splineReadKernel() { return &HWY_DYNAMIC_DISPATCH(ReadSplines); }

} // namespace morvox
#endif
