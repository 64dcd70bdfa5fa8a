// The lane kernels, compiled once per instruction set and dispatched at run time. Only exact
// IEEE operations are used (add, subtract, multiply, compare, select, conversions), never a fused
// multiply-add, so each lane computes what the scalar loop computes.
#include "VoiceLanes.h"

#include "EnvelopeGenerator.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <type_traits>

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

// Vectors of voices run G at a time, interleaved sample by sample: each kernel's recursion is a
// chain of dependent operations, and independent chains side by side keep the units busy. Calls
// f(std::integral_constant<int, G>, first lane) for groups of up to four vectors.
template <class F>
HWY_INLINE void forVectorGroups(int count, int N, F&& f)
{
    int at = 0;
    for (; at + 4 * N <= count; at += 4 * N)
        f(std::integral_constant<int, 4>(), at);
    if (at + 2 * N <= count) {
        f(std::integral_constant<int, 2>(), at);
        at += 2 * N;
    }
    if (at < count)
        f(std::integral_constant<int, 1>(), at);
}

constexpr int kMaxGroupLanes = 4 * kLaneGroup;
static_assert(HWY_MAX_BYTES / sizeof(float) <= kLaneGroup, "a group holds whole vectors");

// One biquad of G vectors of voices. A glide moves the five coefficients of every sample before
// the sample is filtered; those steps depend on nothing the filter computes, so they run first, a
// few samples at a time, one vector at a time, and the filter reads them from memory: the states
// of both vectors stay in registers.
template <int G, bool Glide>
HWY_INLINE void biquadGroup(BiquadLanes& L, int at, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    using V = hn::Vec<decltype(d)>;
    constexpr int kMaxN = HWY_MAX_BYTES / sizeof(double);
    constexpr int kSteps = 16;  // coefficient steps computed ahead
    const int N = static_cast<int>(hn::Lanes(d));
    HWY_ALIGN float xs[kChunk * G * kMaxN];
    HWY_ALIGN float ys[kChunk * G * kMaxN];
    HWY_ALIGN double cs[Glide ? kSteps * 5 * G * kMaxN : 1];
    V x1[G], x2[G], y1[G], y2[G], c[G][5];
    for (int g = 0; g < G; ++g) {
        const int a = at + g * N;
        x1[g] = hn::Load(d, &L.x1[a]);
        x2[g] = hn::Load(d, &L.x2[a]);
        y1[g] = hn::Load(d, &L.y1[a]);
        y2[g] = hn::Load(d, &L.y2[a]);
        for (int j = 0; j < 5; ++j)
            c[g][j] = hn::Load(d, &L.coef[j][a]);
    }
    // y = (b0 x + b1 x1 + b2 x2 - a2 y2) - a1 y1 for one vector.
    auto filter = [&](int g, const V* k, const float* x, float* y) {
        const V in = hn::PromoteTo(d, hn::Load(df, x));
        const V out = hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(k[0], in), hn::Mul(k[1], x1[g])), hn::Mul(k[2], x2[g])),
                                      hn::Mul(k[4], y2[g])),
                              hn::Mul(k[3], y1[g]));
        x2[g] = x1[g];
        x1[g] = in;
        y2[g] = y1[g];
        y1[g] = out;
        hn::Store(flushTinyLanes(df, hn::DemoteTo(df, out)), df, y);
    };
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        gatherLanes(L.in + at, G * N, start, m, xs);
        if constexpr (Glide) {
            for (int from = 0; from < m; from += kSteps) {
                const int steps = std::min(kSteps, m - from);
                for (int g = 0; g < G; ++g) {
                    const int a = at + g * N;
                    const V k = hn::Load(d, &L.glide[a]);
                    const auto gliding = hn::Ne(k, hn::Zero(d));
                    V t[5];
                    for (int j = 0; j < 5; ++j)
                        t[j] = hn::Load(d, &L.target[j][a]);
                    for (int i = 0; i < steps; ++i)
                        for (int j = 0; j < 5; ++j) {
                            c[g][j] = hn::IfThenElse(gliding, hn::Sub(c[g][j], hn::Mul(hn::Sub(c[g][j], t[j]), k)), c[g][j]);
                            hn::Store(c[g][j], d, cs + ((i * G + g) * 5 + j) * N);
                        }
                }
                for (int i = 0; i < steps; ++i)
                    for (int g = 0; g < G; ++g) {
                        const double* row = cs + (i * G + g) * 5 * N;
                        const V k[5] = {hn::Load(d, row), hn::Load(d, row + N), hn::Load(d, row + 2 * N),
                                        hn::Load(d, row + 3 * N), hn::Load(d, row + 4 * N)};
                        const int o = ((from + i) * G + g) * N;
                        filter(g, k, xs + o, ys + o);
                    }
            }
        } else {
            for (int i = 0; i < m; ++i)
                for (int g = 0; g < G; ++g) {
                    const int o = (i * G + g) * N;
                    filter(g, c[g], xs + o, ys + o);
                }
        }
        scatterLanes(ys, G * N, L.out + at, start, m);
    }
    for (int g = 0; g < G; ++g) {
        const int a = at + g * N;
        hn::Store(x1[g], d, &L.x1[a]);
        hn::Store(x2[g], d, &L.x2[a]);
        hn::Store(y1[g], d, &L.y1[a]);
        hn::Store(y2[g], d, &L.y2[a]);
        for (int j = 0; j < 5; ++j)
            hn::Store(c[g][j], d, &L.coef[j][a]);
    }
}

void RunBiquadLanes(BiquadLanes& L, int n)
{
    const int N = static_cast<int>(hn::Lanes(hn::ScalableTag<double>()));
    // Two vectors at most: the states of more would not stay in registers.
    auto run = [&](auto group, int at) {
        constexpr int G = decltype(group)::value;
        bool glide = false;
        for (int l = at; l < at + G * N; ++l)
            glide = glide || L.glide[l] != 0.0;
        if (glide)
            biquadGroup<G, true>(L, at, n);
        else
            biquadGroup<G, false>(L, at, n);
    };
    int at = 0;
    for (; at + 2 * N <= L.count; at += 2 * N)
        run(std::integral_constant<int, 2>(), at);
    if (at < L.count)
        run(std::integral_constant<int, 1>(), at);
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
    forVectorGroups(L.count, N, [&](auto group, int at) {
        constexpr int G = decltype(group)::value;
        HWY_ALIGN float ys[kChunk * kMaxGroupLanes];
        hn::Vec<decltype(d)> x[G], stage[G];
        for (int g = 0; g < G; ++g) {
            x[g] = hn::Load(d, &L.x[at + g * N]);
            stage[g] = hn::Load(d, &L.stage[at + g * N]);
        }
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int i = 0; i < m; ++i) {
                for (int g = 0; g < G; ++g) {
                    const auto isAttack = hn::Eq(stage[g], attack);
                    const auto isDecay = hn::Eq(stage[g], decay);
                    const auto isSustain = hn::Eq(stage[g], sustainStage);
                    const auto isRelease = hn::Eq(stage[g], release);
                    const auto xg = x[g];
                    auto a = flushTinyDouble(d, hn::Add(xg, hn::Mul(hn::Sub(attackTarget, xg), ca)));
                    const auto attackDone = hn::Gt(a, attackEnd);
                    a = hn::IfThenElse(attackDone, one, a);
                    const auto dc = flushTinyDouble(d, hn::Add(xg, hn::Mul(hn::Sub(decayTarget, xg), cd)));
                    const auto decayDone = hn::Lt(dc, decayEnd);
                    auto s = hn::Add(xg, hn::Mul(hn::Sub(sustain, xg), cs));
                    if (flushSustain)
                        s = flushTinyDouble(d, s);
                    auto r = flushTinyDouble(d, hn::Add(xg, hn::Mul(hn::Sub(releaseTarget, xg), cr)));
                    const auto releaseDone = hn::Lt(r, releaseEnd);
                    r = hn::IfThenElse(releaseDone, floor, r);
                    x[g] = hn::IfThenElse(
                        isAttack, a,
                        hn::IfThenElse(isDecay, dc, hn::IfThenElse(isSustain, s, hn::IfThenElse(isRelease, r, floor))));
                    auto st = hn::IfThenElse(hn::And(isAttack, attackDone), afterAttack, stage[g]);
                    st = hn::IfThenElse(hn::And(isDecay, decayDone), sustainStage, st);
                    if (start + i == 0)
                        st = hn::IfThenElse(hn::And(isRelease, releaseDone), finished, st);
                    stage[g] = st;
                    hn::Store(hn::DemoteTo(df, x[g]), df, ys + (i * G + g) * N);
                }
            }
            scatterLanes(ys, G * N, L.out + at, start, m);
        }
        for (int g = 0; g < G; ++g) {
            hn::Store(x[g], d, &L.x[at + g * N]);
            hn::Store(stage[g], d, &L.stage[at + g * N]);
        }
    });
}

void RunTriangleLanes(TriangleLanes& L, int n)
{
    const hn::ScalableTag<float> df;
    const int N = static_cast<int>(hn::Lanes(df));
    const auto one = hn::Set(df, 1.0f);
    const auto coef = hn::Set(df, L.gainCoef);
    forVectorGroups(L.count, N, [&](auto group, int at) {
        constexpr int G = decltype(group)::value;
        HWY_ALIGN float xs[kChunk * kMaxGroupLanes];
        HWY_ALIGN float ys[kChunk * kMaxGroupLanes];
        using VF = hn::Vec<decltype(df)>;
        VF g[G], target[G], lp[G], hp[G], oneMinusHp[G], integrator[G], dc[G];
        hn::Mask<decltype(df)> settled[G];
        for (int v = 0; v < G; ++v) {
            const int a = at + v * N;
            g[v] = hn::Load(df, &L.gain[a]);
            target[v] = hn::Load(df, &L.target[a]);
            settled[v] = hn::Eq(hn::Load(df, &L.settled[a]), one);
            lp[v] = hn::Load(df, &L.lowPass[a]);
            hp[v] = hn::Load(df, &L.highPass[a]);
            oneMinusHp[v] = hn::Sub(one, hp[v]);
            integrator[v] = hn::Load(df, &L.integrator[a]);
            dc[v] = hn::Load(df, &L.dc[a]);
        }
        const int lanes = G * N;
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int l = 0; l < lanes; ++l) {
                const float* ring = L.ring[at + l];
                for (int i = 0; i < m; ++i)
                    xs[i * lanes + l] = ring[(L.readPosition + start + i) & L.mask];
            }
            for (int i = 0; i < m; ++i)
                for (int v = 0; v < G; ++v) {
                    const int o = (i * G + v) * N;
                    const auto x = hn::Mul(g[v], hn::Load(df, xs + o));
                    integrator[v] = hn::Sub(x, hn::Mul(hn::Sub(x, integrator[v]), lp[v]));
                    dc[v] = hn::Add(hn::Mul(integrator[v], oneMinusHp[v]), hn::Mul(hp[v], dc[v]));
                    hn::Store(hn::Sub(integrator[v], dc[v]), df, ys + o);
                    g[v] = hn::IfThenElse(settled[v], g[v], hn::Sub(g[v], hn::Mul(hn::Sub(g[v], target[v]), coef)));
                }
            scatterLanes(ys, lanes, L.out + at, start, m);
        }
        for (int v = 0; v < G; ++v) {
            const int a = at + v * N;
            hn::Store(g[v], df, &L.gain[a]);
            hn::Store(integrator[v], df, &L.integrator[a]);
            hn::Store(dc[v], df, &L.dc[a]);
        }
    });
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
    forVectorGroups(L.count, N, [&](auto group, int at) {
        constexpr int G = decltype(group)::value;
        HWY_ALIGN float ys[kChunk * kMaxGroupLanes];
        using V = hn::Vec<decltype(d)>;
        V x[G], r4[G], y1[G], y2[G];
        for (int g = 0; g < G; ++g) {
            const int a = at + g * N;
            x[g] = hn::Load(d, &L.x[a]);
            r4[g] = hn::Load(d, &L.r4[a]);
            y1[g] = hn::Load(d, &L.y1[a]);
            y2[g] = hn::Load(d, &L.y2[a]);
        }
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            for (int i = 0; i < m; ++i)
                for (int g = 0; g < G; ++g) {
                    x[g] = hn::Mul(hn::Mul(r4[g], x[g]), hn::Sub(one, x[g]));
                    const auto y = hn::Sub(
                        hn::Add(hn::Mul(hn::Sub(hn::Mul(two, x[g]), one), g0), hn::Mul(a1, y1[g])), hn::Mul(a2, y2[g]));
                    hn::Store(hn::Mul(hn::DemoteTo(df, y), gain), df, ys + (i * G + g) * N);
                    y2[g] = y1[g];
                    y1[g] = y;
                }
            scatterLanes(ys, G * N, L.out + at, start, m);
        }
        for (int g = 0; g < G; ++g) {
            const int a = at + g * N;
            hn::Store(x[g], d, &L.x[a]);
            hn::Store(y1[g], d, &L.y1[a]);
            hn::Store(y2[g], d, &L.y2[a]);
        }
    });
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
