// The lane kernels, compiled once per instruction set and dispatched at run time. Only exact
// IEEE operations are used (add, subtract, multiply, compare, select, conversions), never a fused
// multiply-add, so each lane computes what the scalar loop computes.
#include "VoiceLanes.h"

#include "EnvelopeGenerator.h"

#include <algorithm>
#include <atomic>
#include <limits>

// SSE and AVX2 only: the lanes stay as wide as the four doubles the filter needs.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "VoiceLanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace morvox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr int kChunk = 64;  // samples transposed at a time

// Lane l of sample i sits at i * lanes + l in the transposed blocks.
HWY_INLINE void gatherLanes(const float* const* in, int lanes, int start, int m, float* xs)
{
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < m; ++i)
            xs[i * lanes + l] = in[l][start + i];
}

HWY_INLINE void scatterLanes(const float* ys, int lanes, float* const* out, int start, int m)
{
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < m; ++i)
            out[l][start + i] = ys[i * lanes + l];
}

template <class DF, class VF>
HWY_INLINE VF flushTinyLanes(DF df, VF x)
{
    const auto tiny = hn::And(hn::Lt(x, hn::Set(df, 1e-37f)), hn::Gt(x, hn::Set(df, -1e-37f)));
    return hn::IfThenZeroElse(tiny, x);
}

// One biquad state of N lanes.
template <class D>
struct BiquadVec {
    using V = hn::Vec<D>;
    V c[5], t[5], k, x1, x2, y1, y2;
    hn::Mask<D> gliding;

    HWY_INLINE void load(D d, const BiquadLanes& L, int at)
    {
        for (int j = 0; j < 5; ++j) {
            c[j] = hn::Load(d, &L.coef[j][at]);
            t[j] = hn::Load(d, &L.target[j][at]);
        }
        k = hn::Load(d, &L.glide[at]);
        gliding = hn::Ne(k, hn::Zero(d));
        x1 = hn::Load(d, &L.x1[at]);
        x2 = hn::Load(d, &L.x2[at]);
        y1 = hn::Load(d, &L.y1[at]);
        y2 = hn::Load(d, &L.y2[at]);
    }
    HWY_INLINE void store(D d, BiquadLanes& L, int at) const
    {
        for (int j = 0; j < 5; ++j)
            hn::Store(c[j], d, &L.coef[j][at]);
        hn::Store(x1, d, &L.x1[at]);
        hn::Store(x2, d, &L.x2[at]);
        hn::Store(y1, d, &L.y1[at]);
        hn::Store(y2, d, &L.y2[at]);
    }
    HWY_INLINE V step(V x)
    {
        for (int j = 0; j < 5; ++j)
            c[j] = hn::IfThenElse(gliding, hn::Sub(c[j], hn::Mul(hn::Sub(c[j], t[j]), k)), c[j]);
        const V y = hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(c[0], x), hn::Mul(c[1], x1)), hn::Mul(c[2], x2)),
                                    hn::Mul(c[4], y2)),
                            hn::Mul(c[3], y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

void RunBiquadLanes(BiquadLanes& L, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    // One vector of voices at a time: the state of two would not stay in registers.
    const int N = static_cast<int>(hn::Lanes(d));
    static_assert(HWY_MAX_BYTES / sizeof(double) <= kLaneGroup, "a group holds whole vectors");
    HWY_ALIGN float xs[kChunk * kLaneGroup];
    HWY_ALIGN float ys[kChunk * kLaneGroup];
    for (int at = 0; at < L.count; at += N) {
        BiquadVec<decltype(d)> a;
        a.load(d, L, at);
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            gatherLanes(L.in + at, N, start, m, xs);
            for (int i = 0; i < m; ++i) {
                const auto y = a.step(hn::PromoteTo(d, hn::Load(df, xs + i * N)));
                hn::Store(flushTinyLanes(df, hn::DemoteTo(df, y)), df, ys + i * N);
            }
            scatterLanes(ys, N, L.out + at, start, m);
        }
        a.store(d, L, at);
    }
}

template <class D, class V>
HWY_INLINE V flushTinyDouble(D d, V x)
{
    constexpr double kTiny = static_cast<double>(std::numeric_limits<float>::min());
    const auto tiny = hn::And(hn::Lt(x, hn::Set(d, kTiny)), hn::Gt(x, hn::Set(d, -kTiny)));
    return hn::IfThenZeroElse(tiny, x);
}

void RunEnvelopeLanes(EnvelopeLanes& L, int n)
{
    // The same constants and operations as the envelope's scalar loop.
    constexpr double kAttackTarget = 1.5;
    constexpr double kAttackMargin = 1e-3;
    constexpr double kUndershoot = 0.1;
    constexpr double kReleaseMargin = 1e-4;
    constexpr double kFloor = 0.0;
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto sustain = hn::Set(d, L.sustain);
    const auto ca = hn::Set(d, L.attackCoef);
    const auto cd = hn::Set(d, L.decayCoef);
    const auto cs = hn::Set(d, L.sustainCoef);
    const auto cr = hn::Set(d, L.releaseCoef);
    const auto attackTarget = hn::Set(d, kAttackTarget);
    const auto attackEnd = hn::Set(d, 1.0 - kAttackMargin);
    const auto decayEnd = hn::Set(d, L.sustain + kAttackMargin);
    const auto releaseTarget = hn::Set(d, kFloor - kUndershoot);
    const auto releaseEnd = hn::Set(d, kFloor + kReleaseMargin);
    const auto one = hn::Set(d, 1.0);
    const auto floor = hn::Set(d, kFloor);
    const auto attack = hn::Set(d, StageAttack);
    const auto decay = hn::Set(d, StageDecay);
    const auto sustainStage = hn::Set(d, StageSustain);
    const auto release = hn::Set(d, StageRelease);
    const auto finished = hn::Set(d, StageFinished);
    // A full attack has nothing to decay to when the sustain is full.
    const auto afterAttack = hn::Set(d, 1.0 < L.sustain + kAttackMargin ? StageSustain : StageDecay);
    const bool flushSustain = L.sustain == 0.0;
    const auto decayTarget = hn::Sub(sustain, hn::Set(d, kUndershoot));
    HWY_ALIGN float ys[kChunk * kLaneGroup];
    for (int at = 0; at < L.count; at += N) {
        auto x = hn::Load(d, &L.x[at]);
        auto stage = hn::Load(d, &L.stage[at]);
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int i = 0; i < m; ++i) {
                const auto isAttack = hn::Eq(stage, attack);
                const auto isDecay = hn::Eq(stage, decay);
                const auto isSustain = hn::Eq(stage, sustainStage);
                const auto isRelease = hn::Eq(stage, release);
                auto a = flushTinyDouble(d, hn::Add(x, hn::Mul(hn::Sub(attackTarget, x), ca)));
                const auto attackDone = hn::Gt(a, attackEnd);
                a = hn::IfThenElse(attackDone, one, a);
                const auto dc = flushTinyDouble(d, hn::Add(x, hn::Mul(hn::Sub(decayTarget, x), cd)));
                const auto decayDone = hn::Lt(dc, decayEnd);
                auto s = hn::Add(x, hn::Mul(hn::Sub(sustain, x), cs));
                if (flushSustain)
                    s = flushTinyDouble(d, s);
                auto r = flushTinyDouble(d, hn::Add(x, hn::Mul(hn::Sub(releaseTarget, x), cr)));
                const auto releaseDone = hn::Lt(r, releaseEnd);
                r = hn::IfThenElse(releaseDone, floor, r);
                x = hn::IfThenElse(isAttack, a,
                                   hn::IfThenElse(isDecay, dc, hn::IfThenElse(isSustain, s, hn::IfThenElse(isRelease, r, floor))));
                stage = hn::IfThenElse(hn::And(isAttack, attackDone), afterAttack, stage);
                stage = hn::IfThenElse(hn::And(isDecay, decayDone), sustainStage, stage);
                if (start + i == 0)
                    stage = hn::IfThenElse(hn::And(isRelease, releaseDone), finished, stage);
                hn::Store(hn::DemoteTo(df, x), df, ys + i * N);
            }
            scatterLanes(ys, N, L.out + at, start, m);
        }
        hn::Store(x, d, &L.x[at]);
        hn::Store(stage, d, &L.stage[at]);
    }
}

void RunTriangleLanes(TriangleLanes& L, int n)
{
    const hn::ScalableTag<float> df;
    const int N = static_cast<int>(hn::Lanes(df));
    const auto one = hn::Set(df, 1.0f);
    const auto coef = hn::Set(df, L.gainCoef);
    HWY_ALIGN float xs[kChunk * kLaneGroup];
    HWY_ALIGN float ys[kChunk * kLaneGroup];
    for (int at = 0; at < L.count; at += N) {
        auto g = hn::Load(df, &L.gain[at]);
        const auto target = hn::Load(df, &L.target[at]);
        const auto settled = hn::Eq(hn::Load(df, &L.settled[at]), one);
        const auto lp = hn::Load(df, &L.lowPass[at]);
        const auto hp = hn::Load(df, &L.highPass[at]);
        const auto oneMinusHp = hn::Sub(one, hp);
        auto integrator = hn::Load(df, &L.integrator[at]);
        auto dc = hn::Load(df, &L.dc[at]);
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int l = 0; l < N; ++l) {
                const float* ring = L.ring[at + l];
                for (int i = 0; i < m; ++i)
                    xs[i * N + l] = ring[(L.readPosition + start + i) & L.mask];
            }
            for (int i = 0; i < m; ++i) {
                const auto x = hn::Mul(g, hn::Load(df, xs + i * N));
                integrator = hn::Sub(x, hn::Mul(hn::Sub(x, integrator), lp));
                dc = hn::Add(hn::Mul(integrator, oneMinusHp), hn::Mul(hp, dc));
                hn::Store(hn::Sub(integrator, dc), df, ys + i * N);
                g = hn::IfThenElse(settled, g, hn::Sub(g, hn::Mul(hn::Sub(g, target), coef)));
            }
            scatterLanes(ys, N, L.out + at, start, m);
        }
        hn::Store(g, df, &L.gain[at]);
        hn::Store(integrator, df, &L.integrator[at]);
        hn::Store(dc, df, &L.dc[at]);
    }
}

void RunNoiseLanes(NoiseLanes& L, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto one = hn::Set(d, 1.0);
    const auto two = hn::Set(d, 2.0);
    const auto g0 = hn::Set(d, L.g0);
    const auto a1 = hn::Set(d, L.a1);
    const auto a2 = hn::Set(d, L.a2);
    const auto gain = hn::Set(df, L.gain);
    HWY_ALIGN float ys[kChunk * kLaneGroup];
    for (int at = 0; at < L.count; at += N) {
        auto x = hn::Load(d, &L.x[at]);
        const auto r4 = hn::Load(d, &L.r4[at]);
        auto y1 = hn::Load(d, &L.y1[at]);
        auto y2 = hn::Load(d, &L.y2[at]);
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int i = 0; i < m; ++i) {
                x = hn::Mul(hn::Mul(r4, x), hn::Sub(one, x));
                const auto y = hn::Sub(hn::Add(hn::Mul(hn::Sub(hn::Mul(two, x), one), g0), hn::Mul(a1, y1)),
                                       hn::Mul(a2, y2));
                hn::Store(hn::Mul(hn::DemoteTo(df, y), gain), df, ys + i * N);
                y2 = y1;
                y1 = y;
            }
            scatterLanes(ys, N, L.out + at, start, m);
        }
        hn::Store(x, d, &L.x[at]);
        hn::Store(y1, d, &L.y1[at]);
        hn::Store(y2, d, &L.y2[at]);
    }
}

void MixClampedInputs(const float* const* src, const float* amount, int sources, float* out, int length)
{
    const hn::ScalableTag<float> df;
    const int N = static_cast<int>(hn::Lanes(df));
    const auto five = hn::Set(df, 5.0f);
    const auto minusFive = hn::Set(df, -5.0f);
    int i = 0;
    auto clamp = [&](auto s) {
        s = hn::IfThenElse(hn::Le(s, five), s, hn::IfThenElseZero(hn::Gt(s, five), five));
        return hn::IfThenElse(hn::Lt(s, minusFive), minusFive, s);
    };
    for (; i + N <= length; i += N) {
        auto sum = hn::Mul(hn::Set(df, amount[0]), hn::LoadU(df, src[0] + i));
        for (int j = 1; j < sources; ++j)
            sum = hn::Add(sum, hn::Mul(hn::Set(df, amount[j]), hn::LoadU(df, src[j] + i)));
        hn::StoreU(clamp(sum), df, out + i);
    }
    for (; i < length; ++i) {
        float sum = amount[0] * src[0][i];
        for (int j = 1; j < sources; ++j)
            sum += amount[j] * src[j][i];
        if (!(sum <= 5.0f))
            sum = sum > 5.0f ? 5.0f : 0.0f;
        if (sum < -5.0f)
            sum = -5.0f;
        out[i] = sum;
    }
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }
int DoubleLanes() { return static_cast<int>(hn::Lanes(hn::ScalableTag<double>())); }
int FloatLanes() { return static_cast<int>(hn::Lanes(hn::ScalableTag<float>())); }

} // namespace HWY_NAMESPACE
} // namespace morvox
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvox {

HWY_EXPORT(RunBiquadLanes);
HWY_EXPORT(MixClampedInputs);
HWY_EXPORT(RunEnvelopeLanes);
HWY_EXPORT(RunTriangleLanes);
HWY_EXPORT(RunNoiseLanes);
HWY_EXPORT(TargetName);
HWY_EXPORT(DoubleLanes);
HWY_EXPORT(FloatLanes);

namespace {
std::atomic<bool> lanesOn{true};
} // namespace

void setVoiceLanes(bool on) { lanesOn.store(on, std::memory_order_relaxed); }
bool voiceLanes() { return lanesOn.load(std::memory_order_relaxed); }
const char* voiceLanesTarget() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }
int doubleLanes() { return HWY_DYNAMIC_DISPATCH(DoubleLanes)(); }
int floatLanes() { return HWY_DYNAMIC_DISPATCH(FloatLanes)(); }

void runBiquadLanes(BiquadLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunBiquadLanes)(lanes, n); }

void runEnvelopeLanes(EnvelopeLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunEnvelopeLanes)(lanes, n); }
void runTriangleLanes(TriangleLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunTriangleLanes)(lanes, n); }
void runNoiseLanes(NoiseLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunNoiseLanes)(lanes, n); }

void mixClampedInputs(const float* const* src, const float* amount, int sources, float* out, int length)
{
    HWY_DYNAMIC_DISPATCH(MixClampedInputs)(src, amount, sources, out, length);
}

} // namespace morvox
#endif
