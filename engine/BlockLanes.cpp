// Compiled once per instruction set, as VoiceLanes.cpp is, and with the same sets: only exact
// IEEE operations (add, multiply, compare, select), never a fused multiply-add.
#include "BlockLanes.h"

#include <algorithm>

#include "EngineConfig.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "BlockLanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace morvox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// flushTiny in every lane.
template <class D, class V>
HWY_INLINE V FlushTiny(D d, V v)
{
    return hn::IfThenZeroElse(hn::And(hn::Lt(v, hn::Set(d, 1e-37f)), hn::Gt(v, hn::Set(d, -1e-37f))), v);
}

// Stores at(i), the vector of the samples from i, over out[0, n) for n >= the lane count. The
// last vector ends at n and keeps the samples before it that are already done, so that at may
// read out (or an input that is out) as it was before the block.
template <class D, class At>
HWY_INLINE void ForEachVector(D d, float* out, int n, At at)
{
    const int N = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + N <= n; i += N)
        hn::StoreU(at(i), d, out + i);
    if (i < n) {
        const int last = n - N;
        const auto fresh = at(last);
        hn::StoreU(hn::IfThenElse(hn::FirstN(d, static_cast<size_t>(i - last)), hn::LoadU(d, out + last), fresh), d,
                   out + last);
    }
}

template <bool Two, bool PerSample>
HWY_INLINE void Amplify(float* y, const float* x1, float a1, const float* x2, float a2, const float* gain, float c,
                        int n)
{
    const hn::ScalableTag<float> d;
    const auto va1 = hn::Set(d, a1);
    const auto va2 = hn::Set(d, a2);
    const auto vc = hn::Set(d, c);
    ForEachVector(d, y, n, [&](int i) {
        auto g = vc;
        if constexpr (PerSample)
            g = hn::LoadU(d, gain + i);
        if constexpr (Two)
            return FlushTiny(d, hn::Mul(hn::Add(hn::Mul(hn::LoadU(d, x2 + i), va2), hn::Mul(hn::LoadU(d, x1 + i), va1)), g));
        else
            return FlushTiny(d, hn::Mul(hn::Mul(hn::LoadU(d, x1 + i), va1), g));
    });
}

void AmplifyBlock(float* y, const float* x1, float a1, const float* x2, float a2, const float* gain,
                  float constantGain, int n)
{
    if (n < static_cast<int>(hn::Lanes(hn::ScalableTag<float>()))) {
        for (int i = 0; i < n; ++i) {
            const float g = gain ? gain[i] : constantGain;
            y[i] = x1 && x2 ? flushTiny((x2[i] * a2 + x1[i] * a1) * g) : flushTiny((x1 ? x1[i] * a1 : x2[i] * a2) * g);
        }
        return;
    }
    if (x1 && x2) {
        if (gain)
            Amplify<true, true>(y, x1, a1, x2, a2, gain, constantGain, n);
        else
            Amplify<true, false>(y, x1, a1, x2, a2, gain, constantGain, n);
        return;
    }
    const float* x = x1 ? x1 : x2;
    const float a = x1 ? a1 : a2;
    if (gain)
        Amplify<false, true>(y, x, a, nullptr, 0.0f, gain, constantGain, n);
    else
        Amplify<false, false>(y, x, a, nullptr, 0.0f, gain, constantGain, n);
}

template <bool Two>
HWY_INLINE void MixInto(float* mono, const float* x1, float t1, const float* x2, float t2, int n)
{
    const hn::ScalableTag<float> d;
    const auto vt1 = hn::Set(d, t1);
    const auto vt2 = hn::Set(d, t2);
    ForEachVector(d, mono, n, [&](int i) {
        auto s = hn::Mul(vt1, hn::LoadU(d, x1 + i));
        if constexpr (Two)
            s = hn::Add(s, hn::Mul(vt2, hn::LoadU(d, x2 + i)));
        return hn::Add(hn::LoadU(d, mono + i), s);
    });
}

void MixIntoBlock(float* mono, const float* x1, float t1, const float* x2, float t2, int n)
{
    if (n < static_cast<int>(hn::Lanes(hn::ScalableTag<float>()))) {
        for (int i = 0; i < n; ++i)
            mono[i] += x1 && x2 ? t1 * x1[i] + t2 * x2[i] : (x1 ? t1 * x1[i] : t2 * x2[i]);
        return;
    }
    if (x1 && x2)
        MixInto<true>(mono, x1, t1, x2, t2, n);
    else if (x1)
        MixInto<false>(mono, x1, t1, nullptr, 0.0f, n);
    else
        MixInto<false>(mono, x2, t2, nullptr, 0.0f, n);
}

// value over p[0, n): vectors, the last ending at n.
template <class D>
HWY_INLINE void FillRun(D d, float* p, int n, float value)
{
    const int N = static_cast<int>(hn::Lanes(d));
    const auto v = hn::Set(d, value);
    if (n < N) {
        for (int i = 0; i < n; ++i)
            p[i] = value;
        return;
    }
    for (int i = 0; i + N < n; i += N)
        hn::StoreU(v, d, p + i);
    hn::StoreU(v, d, p + n - N);
}

void FillHistoryAndBlock(float* p, int h, float first, int n, float second)
{
    const hn::ScalableTag<float> d;
    // A history shorter than a vector as one vector from its start, whose end the block's fill
    // then writes over.
    if (h < static_cast<int>(hn::Lanes(d)) && h + n >= static_cast<int>(hn::Lanes(d)))
        hn::StoreU(hn::Set(d, first), d, p);
    else
        FillRun(d, p, h, first);
    FillRun(d, p + h, n, second);
}

void BesselI0(const double* x, double* out, int n)
{
    const hn::ScalableTag<double> d;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto quarter = hn::Set(d, 0.25);
    const auto tolerance = hn::Set(d, 1e-17);
    auto series = [&](hn::Vec<decltype(d)> v) {
        const auto q = hn::Mul(hn::Mul(v, v), quarter);
        auto sum = hn::Set(d, 1.0);
        auto term = sum;
        auto going = hn::Gt(term, hn::Mul(sum, tolerance));
        for (int k = 1; k < 64 && !hn::AllFalse(d, going); ++k) {
            const auto next = hn::Mul(term, hn::Div(q, hn::Set(d, static_cast<double>(k) * k)));
            term = hn::IfThenElse(going, next, term);
            sum = hn::IfThenElse(going, hn::Add(sum, next), sum);
            going = hn::And(going, hn::Gt(term, hn::Mul(sum, tolerance)));
        }
        return sum;
    };
    int i = 0;
    for (; i + N <= n; i += N)
        hn::StoreU(series(hn::LoadU(d, x + i)), d, out + i);
    if (i < n) {
        HWY_ALIGN double rest[HWY_MAX_BYTES / sizeof(double)] = {};
        std::copy(x + i, x + n, rest);
        hn::Store(series(hn::Load(d, rest)), d, rest);
        std::copy(rest, rest + (n - i), out + i);
    }
}

} // namespace HWY_NAMESPACE
} // namespace morvox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvox {

HWY_EXPORT(AmplifyBlock);
HWY_EXPORT(MixIntoBlock);
HWY_EXPORT(FillHistoryAndBlock);
HWY_EXPORT(BesselI0);

AmplifyKernel amplifyKernel() { return &HWY_DYNAMIC_DISPATCH(AmplifyBlock); }
MixIntoKernel mixIntoKernel() { return &HWY_DYNAMIC_DISPATCH(MixIntoBlock); }
FillKernel fillKernel() { return &HWY_DYNAMIC_DISPATCH(FillHistoryAndBlock); }
BesselKernel besselKernel() { return &HWY_DYNAMIC_DISPATCH(BesselI0); }

} // namespace morvox
#endif
