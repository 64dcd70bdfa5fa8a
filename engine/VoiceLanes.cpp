// The lane kernels, compiled once per instruction set and dispatched at run time. Only exact
// IEEE operations are used (add, subtract, multiply, compare, select, conversions), never a fused
// multiply-add, so each lane computes what the scalar loop computes.
#include "VoiceLanes.h"

#include "EnvelopeGenerator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "VoiceLanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace morvox {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr int kChunk = 64;  // samples transposed at a time

#if HWY_TARGET != HWY_SCALAR
// Four rows of four floats become four columns.
HWY_INLINE void transpose4(hn::Vec<hn::Full128<float>>& r0, hn::Vec<hn::Full128<float>>& r1,
                           hn::Vec<hn::Full128<float>>& r2, hn::Vec<hn::Full128<float>>& r3)
{
    const hn::Full128<float> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const auto t0 = hn::BitCast(d64, hn::InterleaveLower(d, r0, r1));
    const auto t1 = hn::BitCast(d64, hn::InterleaveLower(d, r2, r3));
    const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(d, r0, r1));
    const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(d, r2, r3));
    r0 = hn::BitCast(d, hn::InterleaveLower(d64, t0, t1));
    r1 = hn::BitCast(d, hn::InterleaveUpper(d64, t0, t1));
    r2 = hn::BitCast(d, hn::InterleaveLower(d64, t2, t3));
    r3 = hn::BitCast(d, hn::InterleaveUpper(d64, t2, t3));
}
#endif

// Lane l of sample i sits at i * lanes + l in the transposed blocks; four lanes by four samples
// at a time where the lanes come in fours.
HWY_INLINE void gatherLanes(const float* const* in, int lanes, int start, int m, float* xs)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    if (lanes % 4 == 0) {
        const hn::Full128<float> d;
        for (; i + 4 <= m; i += 4)
            for (int l = 0; l < lanes; l += 4) {
                auto r0 = hn::LoadU(d, in[l] + start + i);
                auto r1 = hn::LoadU(d, in[l + 1] + start + i);
                auto r2 = hn::LoadU(d, in[l + 2] + start + i);
                auto r3 = hn::LoadU(d, in[l + 3] + start + i);
                transpose4(r0, r1, r2, r3);
                hn::StoreU(r0, d, xs + i * lanes + l);
                hn::StoreU(r1, d, xs + (i + 1) * lanes + l);
                hn::StoreU(r2, d, xs + (i + 2) * lanes + l);
                hn::StoreU(r3, d, xs + (i + 3) * lanes + l);
            }
    }
#endif
    for (int l = 0; l < lanes; ++l)
        for (int k = i; k < m; ++k)
            xs[k * lanes + l] = in[l][start + k];
}

HWY_INLINE void scatterLanes(const float* ys, int lanes, float* const* out, int start, int m)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    if (lanes % 4 == 0) {
        const hn::Full128<float> d;
        for (; i + 4 <= m; i += 4)
            for (int l = 0; l < lanes; l += 4) {
                auto r0 = hn::LoadU(d, ys + i * lanes + l);
                auto r1 = hn::LoadU(d, ys + (i + 1) * lanes + l);
                auto r2 = hn::LoadU(d, ys + (i + 2) * lanes + l);
                auto r3 = hn::LoadU(d, ys + (i + 3) * lanes + l);
                transpose4(r0, r1, r2, r3);
                hn::StoreU(r0, d, out[l] + start + i);
                hn::StoreU(r1, d, out[l + 1] + start + i);
                hn::StoreU(r2, d, out[l + 2] + start + i);
                hn::StoreU(r3, d, out[l + 3] + start + i);
            }
    }
#endif
    for (int l = 0; l < lanes; ++l)
        for (int k = i; k < m; ++k)
            out[l][start + k] = ys[k * lanes + l];
}

template <class DF, class VF>
HWY_INLINE VF flushTinyLanes(DF df, VF x)
{
    // |x| < 1e-37 is x < 1e-37 and x > -1e-37, NaN included (false both ways), in one compare.
    return hn::IfThenZeroElse(hn::Lt(hn::Abs(x), hn::Set(df, 1e-37f)), x);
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

// No group spans more lanes than there are slots: the stack buffers need no more.
constexpr int kMaxGroupLanes = std::min(4 * kLaneGroup, kLaneSlots);
static_assert(HWY_MAX_BYTES / sizeof(float) <= kLaneGroup, "a group holds whole vectors");

// No lane glides; some do; every lane does; every lane does, with b2 taken from b0; the same and
// a1 taken from b1.
enum GlideKind { GlideNone, GlideSome, GlideAll, GlideDerived, GlideDerivedA1 };

// The state and coefficients of one biquad over one vector of voices.
template <class D>
struct BiquadState {
    hn::Vec<D> x1, x2, y1, y2, b0, b1, b2, a1, a2;

    HWY_INLINE void load(D d, const BiquadLanes& L, int at)
    {
        x1 = hn::Load(d, &L.x1[at]);
        x2 = hn::Load(d, &L.x2[at]);
        y1 = hn::Load(d, &L.y1[at]);
        y2 = hn::Load(d, &L.y2[at]);
        b0 = hn::Load(d, &L.coef[0][at]);
        b1 = hn::Load(d, &L.coef[1][at]);
        b2 = hn::Load(d, &L.coef[2][at]);
        a1 = hn::Load(d, &L.coef[3][at]);
        a2 = hn::Load(d, &L.coef[4][at]);
    }
    // Stores the block's end as the filter's finishBiquad leaves it: a run-away recursion (an
    // output at or past 1e5, or NaN) restarts at rest, states below 1e-30 are flushed, and each
    // coefficient within 1e-12 (relative) + 1e-30 of its target takes the target. Lanes not
    // queued keep what they held.
    HWY_INLINE void store(D d, BiquadLanes& L, int at) const
    {
        const auto runaway = hn::Set(d, 1e5);
        const auto tiny = hn::Set(d, 1e-30);
        const auto queued = hn::Ne(hn::Load(d, &L.queued[at]), hn::Zero(d));
        const auto held = hn::And(hn::Lt(hn::Abs(y1), runaway), hn::Lt(hn::Abs(y2), runaway));
        auto keep = [&](hn::Vec<D> v, double* to) { hn::Store(hn::IfThenElse(queued, v, hn::Load(d, to)), d, to); };
        auto state = [&](hn::Vec<D> v, double* to) {
            v = hn::IfThenElseZero(held, v);
            keep(hn::IfThenZeroElse(hn::Lt(hn::Abs(v), tiny), v), to);
        };
        state(x1, &L.x1[at]);
        state(x2, &L.x2[at]);
        state(y1, &L.y1[at]);
        state(y2, &L.y2[at]);
        const auto relative = hn::Set(d, 1e-12);
        auto coefficient = [&](hn::Vec<D> c, int j) {
            const auto t = hn::Load(d, &L.target[j][at]);
            const auto close = hn::Le(hn::Abs(hn::Sub(c, t)), hn::Add(hn::Mul(relative, hn::Abs(t)), tiny));
            keep(hn::IfThenElse(close, t, c), &L.coef[j][at]);
        };
        coefficient(b0, 0);
        coefficient(b1, 1);
        coefficient(b2, 2);
        coefficient(a1, 3);
        coefficient(a2, 4);
    }
    // One glide step of the coefficients. Where every lane glides the select is left out: it
    // would pick the step everywhere. With GlideDerived, b2 is b0 with the sign bits flip (see
    // derivedLane), which is what its own step would give; with GlideDerivedA1 also a1 is b1: the
    // same steps from the same values.
    template <GlideKind Kind>
    HWY_INLINE void glide(D d, const BiquadLanes& L, int at, hn::Vec<D> rate, hn::Mask<D> gliding, hn::Vec<D> flip)
    {
        auto step = [&](hn::Vec<D>& c, int j) {
            const auto stepped = hn::Sub(c, hn::Mul(hn::Sub(c, hn::Load(d, &L.target[j][at])), rate));
            c = Kind == GlideSome ? hn::IfThenElse(gliding, stepped, c) : stepped;
        };
        step(b0, 0);
        step(b1, 1);
        if constexpr (Kind == GlideDerived || Kind == GlideDerivedA1)
            b2 = hn::Xor(b0, flip);
        else
            step(b2, 2);
        if constexpr (Kind == GlideDerivedA1)
            a1 = b1;
        else
            step(a1, 3);
        step(a2, 4);
    }
    // y = (b0 x + b1 x1 + b2 x2 - a2 y2) - a1 y1.
    template <class DF>
    HWY_INLINE void filter(D d, DF df, const float* x, float* y)
    {
        const auto in = hn::PromoteTo(d, hn::Load(df, x));
        const auto out = hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(b0, in), hn::Mul(b1, x1)), hn::Mul(b2, x2)), hn::Mul(a2, y2)),
                                 hn::Mul(a1, y1));
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        hn::Store(flushTinyLanes(df, hn::DemoteTo(df, out)), df, y);
    }
};

HWY_INLINE bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Whether a gliding lane's b2 is +-b0, in coefficient and target, so that its glide is +-b0's;
// flip is then the sign bit to give b0. Each biquad type has b2 = +-b0: the low-, high-pass and
// notch +b0, for which both glides are the same operations on the same values, the band-pass -b0,
// for which the steps are the negated ones (rounding to nearest is symmetric), since b0 and its
// target are of one sign and non-zero, and so is every b0 between them, where a zero's sign could
// differ.
HWY_INLINE bool derivedLane(const BiquadLanes& L, int l, double& flip)
{
    const double c0 = L.coef[0][l], t0 = L.target[0][l], k = L.glide[l];
    if (same(L.coef[2][l], c0) && same(L.target[2][l], t0)) {
        flip = 0.0;
        return true;
    }
    const bool oneSign = (c0 > 0.0 && t0 > 0.0) || (c0 < 0.0 && t0 < 0.0);
    if (oneSign && k > 0.0 && k < 1.0 && same(L.coef[2][l], -c0) && same(L.target[2][l], -t0)) {
        flip = -0.0;
        return true;
    }
    return false;
}

// Whether a lane's a1 equals its b1, in coefficient and target, as at a notch ratio of 1.
HWY_INLINE bool sameA1Lane(const BiquadLanes& L, int l)
{
    return same(L.coef[3][l], L.coef[1][l]) && same(L.target[3][l], L.target[1][l]);
}

// One biquad of one or two vectors of voices, interleaved. A glide moves the five coefficients of
// every sample before the sample is filtered; coefficients and states stay in registers.
template <int G, GlideKind Kind>
HWY_INLINE void biquadGroup(BiquadLanes& L, int at, int n, const double* flip)
{
    static_assert(G == 1 || G == 2, "one or two vectors");
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    constexpr int kMaxN = HWY_MAX_BYTES / sizeof(double);
    const int N = static_cast<int>(hn::Lanes(d));
    HWY_ALIGN float xs[kChunk * G * kMaxN];
    HWY_ALIGN float ys[kChunk * G * kMaxN];
    // Named, not an array: the compiler keeps them in registers.
    BiquadState<decltype(d)> s0, s1;
    s0.load(d, L, at);
    if constexpr (G == 2)
        s1.load(d, L, at + N);
    const auto rate0 = hn::Load(d, &L.glide[at]);
    const auto rate1 = G == 2 ? hn::Load(d, &L.glide[at + (G - 1) * N]) : rate0;
    const auto gliding0 = hn::Ne(rate0, hn::Zero(d));
    const auto gliding1 = hn::Ne(rate1, hn::Zero(d));
    const auto flip0 = hn::Load(d, flip);
    const auto flip1 = hn::Load(d, flip + (G - 1) * N);
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        gatherLanes(L.in + at, G * N, start, m, xs);
        for (int i = 0; i < m; ++i) {
            if constexpr (Kind != GlideNone) {
                s0.template glide<Kind>(d, L, at, rate0, gliding0, flip0);
                if constexpr (G == 2)
                    s1.template glide<Kind>(d, L, at + N, rate1, gliding1, flip1);
            }
            s0.filter(d, df, xs + i * G * N, ys + i * G * N);
            if constexpr (G == 2)
                s1.filter(d, df, xs + (i * G + 1) * N, ys + (i * G + 1) * N);
        }
        scatterLanes(ys, G * N, L.out + at, start, m);
    }
    s0.store(d, L, at);
    if constexpr (G == 2)
        s1.store(d, L, at + N);
}

void RunBiquadLanes(BiquadLanes& L, int n)
{
    const int N = static_cast<int>(hn::Lanes(hn::ScalableTag<double>()));
    // Two vectors at most: the states of more would not stay in registers.
    auto run = [&](auto group, int at) {
        constexpr int G = decltype(group)::value;
        HWY_ALIGN double flip[kMaxGroupLanes] = {};
        int gliding = 0, derived = 0, sameA1 = 0;
        for (int l = 0; l < G * N; ++l) {
            gliding += L.glide[at + l] != 0.0 ? 1 : 0;
            derived += derivedLane(L, at + l, flip[l]) ? 1 : 0;
            sameA1 += sameA1Lane(L, at + l) ? 1 : 0;
        }
        if (gliding == G * N && derived == G * N && sameA1 == G * N)
            biquadGroup<G, GlideDerivedA1>(L, at, n, flip);
        else if (gliding == G * N && derived == G * N)
            biquadGroup<G, GlideDerived>(L, at, n, flip);
        else if (gliding == G * N)
            biquadGroup<G, GlideAll>(L, at, n, flip);
        else if (gliding > 0)
            biquadGroup<G, GlideSome>(L, at, n, flip);
        else
            biquadGroup<G, GlideNone>(L, at, n, flip);
    };
    auto queued = [&](int at) {
        for (int l = at; l < at + N; ++l)
            if (L.queued[l] != 0.0)
                return true;
        return false;
    };
    // Vectors with a queued lane, two side by side where two follow each other.
    for (int at = 0; at < L.count;) {
        if (!queued(at)) {
            at += N;
        } else if (at + 2 * N <= L.count && queued(at + N)) {
            run(std::integral_constant<int, 2>(), at);
            at += 2 * N;
        } else {
            run(std::integral_constant<int, 1>(), at);
            at += N;
        }
    }
}

void RunBiquadTargetLanes(const BiquadTargetLanes& L, double (*target)[kLaneSlots])
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<int32_t, decltype(d)> di;
    const int N = static_cast<int>(hn::Lanes(d));
    const auto pi = hn::Set(df, L.pi);
    const auto invRate = hn::Set(df, L.invRate);
    const auto lower = hn::Set(df, L.tan.lower);
    const auto upper = hn::Set(df, L.tan.upper);
    const auto scale = hn::Set(df, L.tan.scale);
    const auto offset = hn::Set(df, L.tan.offset);
    const auto first = hn::Set(df, L.tan.data[0]);
    const auto last = hn::Set(df, L.tan.data[L.tan.count - 1]);
    const auto lastIndex = hn::Set(di, L.tan.count - 1);
    const auto maxIndex = hn::Set(di, L.tan.count - 2);  // keeps the reads of lanes left unused in the table
    const auto oneF = hn::Set(df, 1.0f);
    const double rate = L.rate;
    const double h = 0.5 / rate;
    const double h2v = h * h;
    const auto rateD = hn::Set(d, rate);
    const auto hD = hn::Set(d, h);
    const auto h2 = hn::Set(d, h2v);
    const auto one = hn::Set(d, 1.0);
    const auto two = hn::Set(d, 2.0);
    for (int at = 0; at < L.count; at += N) {
        // The table read: below the range the first entry, from its top the last, else linear.
        const auto x = hn::Mul(hn::Mul(pi, hn::Load(df, &L.cutoff[at])), invRate);
        const auto p = hn::Add(hn::Mul(x, scale), offset);
        const auto i = hn::ConvertTo(di, p);  // truncation, as the scalar cast
        const auto at0 = hn::Max(hn::Zero(di), hn::Min(i, maxIndex));
        const auto frac = hn::Sub(p, hn::ConvertTo(df, i));
        const auto e0 = hn::GatherIndex(df, L.tan.data, at0);
        const auto e1 = hn::GatherIndex(df, L.tan.data, hn::Add(at0, hn::Set(di, 1)));
        auto t = hn::Add(hn::Mul(hn::Sub(oneF, frac), e0), hn::Mul(frac, e1));
        t = hn::IfThenElse(hn::RebindMask(df, hn::Lt(i, lastIndex)), t, last);
        t = hn::IfThenElse(hn::Lt(x, upper), t, last);
        t = hn::IfThenElse(hn::Gt(x, lower), t, first);

        const auto w = hn::Mul(hn::Mul(two, hn::PromoteTo(d, t)), rateD);
        const auto res = hn::PromoteTo(d, hn::Load(df, &L.resonance[at]));
        const auto shape = hn::Load(d, &L.shape[at]);
        const auto highPass = hn::Eq(shape, hn::Set(d, ShapeHighPass));
        const auto bandPass = hn::Eq(shape, hn::Set(d, ShapeBandPass));
        const auto notch = hn::Eq(shape, hn::Set(d, ShapeNotch));
        const auto wn = hn::Mul(hn::PromoteTo(d, hn::Load(df, &L.notchRatio[at])), w);
        // The prototypes' coefficients, zeros where a shape has none: the scalar function adds and
        // multiplies those zeros too.
        const auto A0 = hn::Mul(w, w);
        const auto A1 = hn::Div(hn::IfThenElse(notch, wn, w), res);  // w / Q, or wn / Q for the notch
        const auto B0 = hn::IfThenElse(notch, hn::Mul(wn, wn), hn::IfThenZeroElse(hn::Or(highPass, bandPass), A0));
        const auto B1 = hn::IfThenElseZero(bandPass, A1);
        const auto B2 = hn::IfThenElseZero(hn::Or(highPass, notch), one);
        const auto A2 = one;
        const auto a0 = hn::Add(hn::Add(hn::Mul(h2, A0), hn::Mul(hD, A1)), A2);
        const auto inv = hn::Div(one, a0);
        const auto h2B0 = hn::Mul(h2, B0);
        const auto hB1 = hn::Mul(hD, B1);
        const auto h2A0 = hn::Mul(h2, A0);
        const auto hA1 = hn::Mul(hD, A1);
        hn::Store(hn::Mul(hn::Add(hn::Add(h2B0, hB1), B2), inv), d, &target[0][at]);
        hn::Store(hn::Mul(hn::Mul(two, hn::Sub(h2B0, B2)), inv), d, &target[1][at]);
        hn::Store(hn::Mul(hn::Add(hn::Sub(h2B0, hB1), B2), inv), d, &target[2][at]);
        hn::Store(hn::Mul(hn::Mul(two, hn::Sub(h2A0, A2)), inv), d, &target[3][at]);
        hn::Store(hn::Mul(hn::Add(hn::Sub(h2A0, hA1), A2), inv), d, &target[4][at]);
    }
}

void RunLadderLanes(LadderLanes& L, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    using V = hn::Vec<decltype(d)>;
    constexpr int kMaxN = HWY_MAX_BYTES / sizeof(double);
    const int N = static_cast<int>(hn::Lanes(d));
    const auto oneD = hn::Set(d, 1.0);
    const auto twoD = hn::Set(d, 2.0);
    const auto tinyD = hn::Set(d, 1e-38);
    const auto fiveD = hn::Set(d, 5.0);
    const auto one = hn::Set(df, 1.0f);
    const auto five = hn::Set(df, 5.0f);
    const auto resSmoothing = hn::Set(df, L.resSmoothing);
    const auto levelRelease = hn::Set(df, L.levelRelease);
    const auto resScaleSmoothing = hn::Set(df, L.resScaleSmoothing);
    HWY_ALIGN float xs[kChunk * kMaxN];
    HWY_ALIGN float ys[kChunk * kMaxN];
    for (int at = 0; at < L.count; at += N) {
        V x1 = hn::Load(d, &L.x[0][at]), x2 = hn::Load(d, &L.x[1][at]);
        V x3 = hn::Load(d, &L.x[2][at]), x4 = hn::Load(d, &L.x[3][at]);
        V y1 = hn::Load(d, &L.y[0][at]), y2 = hn::Load(d, &L.y[1][at]);
        V y3 = hn::Load(d, &L.y[2][at]), y4 = hn::Load(d, &L.y[3][at]);
        auto k = hn::Load(df, &L.k[at]);
        const auto kTarget = hn::Load(df, &L.kTarget[at]);
        auto level = hn::Load(df, &L.level[at]);
        auto resScale = hn::Load(df, &L.resScale[at]);
        auto gain = hn::Load(df, &L.gain[at]);
        // Never equal: the first sample computes the loop's coefficients.
        auto kUsed = hn::Set(df, std::numeric_limits<float>::quiet_NaN());
        V a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            gatherLanes(L.in + at, N, start, m, xs);
            for (int i = 0; i < m; ++i) {
                k = flushTinyLanes(df, hn::Sub(k, hn::Mul(hn::Sub(k, hn::Mul(kTarget, resScale)), resSmoothing)));
                // The loop's coefficients are linear in k; they change only while k moves.
                const V kd = hn::PromoteTo(d, k);
                const auto moved = hn::Not(hn::Eq(kd, hn::PromoteTo(d, kUsed)));  // true where either is NaN, as !=
                if (!hn::AllFalse(d, moved)) {
                    kUsed = k;
                    auto term = [&](int j) { return hn::Add(hn::Mul(kd, hn::Load(d, &L.num[j][at])), hn::Load(d, &L.den[j][at])); };
                    a0 = hn::IfThenElse(moved, hn::Div(oneD, term(0)), a0);
                    a1 = hn::IfThenElse(moved, term(1), a1);
                    a2 = hn::IfThenElse(moved, term(2), a2);
                    a3 = hn::IfThenElse(moved, term(3), a3);
                    a4 = hn::IfThenElse(moved, term(4), a4);
                }
                const V x = hn::PromoteTo(d, hn::Load(df, xs + i * N));
                const V feedforward =
                    hn::Add(hn::Add(hn::Add(hn::Add(hn::Mul(hn::Load(d, &L.num[0][at]), x), hn::Mul(hn::Load(d, &L.num[1][at]), x1)),
                                            hn::Mul(hn::Load(d, &L.num[2][at]), x2)),
                                    hn::Mul(hn::Load(d, &L.num[3][at]), x3)),
                            hn::Mul(hn::Load(d, &L.num[4][at]), x4));
                V y = hn::Mul(hn::Sub(hn::Sub(hn::Sub(hn::Sub(feedforward, hn::Mul(a4, y4)), hn::Mul(a3, y3)), hn::Mul(a2, y2)),
                                      hn::Mul(a1, y1)),
                              a0);
                y = hn::IfThenZeroElse(hn::Lt(hn::Abs(y), tinyD), y);
                const auto magnitude = hn::DemoteTo(df, hn::Abs(y));
                const auto released = hn::Sub(level, hn::Mul(hn::Sub(level, magnitude), levelRelease));
                level = hn::IfThenElse(hn::Gt(magnitude, level), magnitude, released);
                auto g = hn::IfThenElse(hn::Lt(level, five), hn::Div(one, level), gain);
                g = hn::IfThenElse(hn::Lt(level, hn::Set(df, 1.5f)), hn::Set(df, 0.9f), g);
                g = hn::IfThenElse(hn::Lt(level, hn::Set(df, 1.3f)), hn::Set(df, 0.99f), g);
                g = hn::IfThenElse(hn::Lt(level, one), one, g);
                gain = g;
                // Runaway: the resonance and the loop's memory drop at once.
                const auto runaway = hn::Not(hn::Lt(hn::PromoteTo(d, level), fiveD));
                k = hn::IfThenZeroElse(hn::Not(hn::Lt(level, five)), k);
                y = hn::IfThenZeroElse(runaway, y);
                x4 = x3;
                x3 = x2;
                x2 = x1;
                x1 = x;
                y4 = hn::IfThenZeroElse(runaway, y3);
                y3 = hn::IfThenZeroElse(runaway, y2);
                y2 = hn::IfThenZeroElse(runaway, y1);
                y1 = y;
                resScale = hn::Sub(resScale, hn::Mul(hn::Sub(resScale, gain), resScaleSmoothing));
                hn::Store(flushTinyLanes(df, hn::DemoteTo(df, hn::Mul(twoD, y))), df, ys + i * N);
            }
            scatterLanes(ys, N, L.out + at, start, m);
        }
        hn::Store(x1, d, &L.x[0][at]);
        hn::Store(x2, d, &L.x[1][at]);
        hn::Store(x3, d, &L.x[2][at]);
        hn::Store(x4, d, &L.x[3][at]);
        hn::Store(y1, d, &L.y[0][at]);
        hn::Store(y2, d, &L.y[1][at]);
        hn::Store(y3, d, &L.y[2][at]);
        hn::Store(y4, d, &L.y[3][at]);
        hn::Store(k, df, &L.k[at]);
        hn::Store(level, df, &L.level[at]);
        hn::Store(resScale, df, &L.resScale[at]);
        hn::Store(gain, df, &L.gain[at]);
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
        const float* from[kMaxGroupLanes];
        for (int start = 0; start < n; start += kChunk) {
            const int m = std::min(kChunk, n - start);
            // The ring's samples in at most two runs, before and after its wrap, each transposed
            // four lanes by four samples at a time.
            const int position = (L.readPosition + start) & L.mask;
            const int first = std::min(m, L.mask + 1 - position);
            for (int l = 0; l < lanes; ++l)
                from[l] = L.ring[at + l] + position;
            gatherLanes(from, lanes, 0, first, xs);
            if (first < m) {
                for (int l = 0; l < lanes; ++l)
                    from[l] = L.ring[at + l];
                gatherLanes(from, lanes, 0, m - first, xs + first * lanes);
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

// Sources: the count when fixed at compile time (unrolled), 0 for any count.
template <int Sources>
HWY_INLINE void MixClampedBlock(const float* const* src, const float* amount, int sources, float* out, int length)
{
    const hn::ScalableTag<float> df;
    const int N = static_cast<int>(hn::Lanes(df));
    const int count = Sources > 0 ? Sources : sources;
    const auto five = hn::Set(df, 5.0f);
    const auto minusFive = hn::Set(df, -5.0f);
    auto mixAt = [&](int i) {
        auto sum = hn::Mul(hn::Set(df, amount[0]), hn::LoadU(df, src[0] + i));
        for (int j = 1; j < count; ++j)
            sum = hn::Add(sum, hn::Mul(hn::Set(df, amount[j]), hn::LoadU(df, src[j] + i)));
        sum = hn::IfThenElse(hn::Le(sum, five), sum, hn::IfThenElseZero(hn::Gt(sum, five), five));
        hn::StoreU(hn::IfThenElse(hn::Lt(sum, minusFive), minusFive, sum), df, out + i);
    };
    if (length >= N) {
        int i = 0;
        for (; i + N <= length; i += N)
            mixAt(i);
        // The rest as one vector ending at the block's end: the samples it covers again come out
        // the same, since out is no source.
        if (i < length)
            mixAt(length - N);
        return;
    }
    for (int i = 0; i < length; ++i) {
        float sum = amount[0] * src[0][i];
        for (int j = 1; j < count; ++j)
            sum += amount[j] * src[j][i];
        if (!(sum <= 5.0f))
            sum = sum > 5.0f ? 5.0f : 0.0f;
        if (sum < -5.0f)
            sum = -5.0f;
        out[i] = sum;
    }
}

void MixClampedInputs(const float* const* src, const float* amount, int sources, float* out, int length)
{
    switch (sources) {
    case 1: MixClampedBlock<1>(src, amount, sources, out, length); break;
    case 2: MixClampedBlock<2>(src, amount, sources, out, length); break;
    case 3: MixClampedBlock<3>(src, amount, sources, out, length); break;
    default: MixClampedBlock<0>(src, amount, sources, out, length); break;
    }
}

bool AllEqual(const float* x, int n, float value)
{
    const hn::ScalableTag<float> df;
    const int N = static_cast<int>(hn::Lanes(df));
    const auto v = hn::Set(df, value);
    if (n >= N) {
        // The last vector ends at n and may cover samples already compared.
        auto all = hn::Eq(hn::LoadU(df, x + n - N), v);
        for (int i = 0; i + N < n; i += N)
            all = hn::And(all, hn::Eq(hn::LoadU(df, x + i), v));
        return hn::AllTrue(df, all);
    }
    for (int i = 0; i < n; ++i)
        if (!(x[i] == value))
            return false;
    return true;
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
HWY_EXPORT(RunLadderLanes);
HWY_EXPORT(RunBiquadTargetLanes);
HWY_EXPORT(RunEnvelopeLanes);
HWY_EXPORT(RunTriangleLanes);
HWY_EXPORT(RunNoiseLanes);
HWY_EXPORT(AllEqual);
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

namespace testing_hooks {

int voiceLaneTargets(const char** names, int capacity)
{
    int n = 0;
    const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    for (int bit = 0; bit < 63; ++bit) {
        const int64_t t = int64_t{1} << bit;
        if ((targets & t) == 0)
            continue;
        if (n < capacity)
            names[n] = hwy::TargetName(t);
        ++n;
    }
    return n;
}

bool useVoiceLaneTarget(const char* name)
{
    if (!name) {
        hwy::SetSupportedTargetsForTest(0);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        return true;
    }
    hwy::SetSupportedTargetsForTest(0);
    const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    for (int bit = 0; bit < 63; ++bit) {
        const int64_t t = int64_t{1} << bit;
        if ((targets & t) != 0 && std::strcmp(hwy::TargetName(t), name) == 0) {
            hwy::SetSupportedTargetsForTest(t);
            hwy::GetChosenTarget().Update(hwy::SupportedTargets());
            return true;
        }
    }
    return false;
}

} // namespace testing_hooks
int floatLanes() { return HWY_DYNAMIC_DISPATCH(FloatLanes)(); }

void runBiquadLanes(BiquadLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunBiquadLanes)(lanes, n); }

void runLadderLanes(LadderLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunLadderLanes)(lanes, n); }
void runBiquadTargetLanes(const BiquadTargetLanes& lanes, double (*target)[kLaneSlots])
{
    HWY_DYNAMIC_DISPATCH(RunBiquadTargetLanes)(lanes, target);
}
void runEnvelopeLanes(EnvelopeLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunEnvelopeLanes)(lanes, n); }
void runTriangleLanes(TriangleLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunTriangleLanes)(lanes, n); }
void runNoiseLanes(NoiseLanes& lanes, int n) { HWY_DYNAMIC_DISPATCH(RunNoiseLanes)(lanes, n); }

bool allEqual(const float* x, int n, float value) { return HWY_DYNAMIC_DISPATCH(AllEqual)(x, n, value); }
AllEqualKernel allEqualKernel() { return &HWY_DYNAMIC_DISPATCH(AllEqual); }

void mixClampedInputs(const float* const* src, const float* amount, int sources, float* out, int length)
{
    HWY_DYNAMIC_DISPATCH(MixClampedInputs)(src, amount, sources, out, length);
}

MixClampedKernel mixClampedKernel() { return &HWY_DYNAMIC_DISPATCH(MixClampedInputs); }

} // namespace morvox
#endif
