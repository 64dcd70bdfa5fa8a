// The block kernels against their scalar loops, bit for bit, on every instruction set this CPU
// runs: lengths around the vector widths (the last vector overlaps), an output that is its own
// input, and samples that flush, sit at the clamp or are NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <iterator>
#include <random>
#include <vector>

#include "BlockLanes.h"
#include "EngineConfig.h"
#include "LaneTargets.h"
#include "VoiceLanes.h"

namespace morvox {
namespace {

// About one sample in five is a special value: both zeros, magnitudes on either side of the 1e-37
// flush limit, the clamp bounds of 5 and values beyond them, and NaN. The rest lie between -3 and
// 3.
std::vector<float> awkwardSamples(std::mt19937& rng, int n)
{
    const float special[] = {0.0f, -0.0f, 1e-38f, -2e-37f, 5.0f, -5.0f, 7.5f, -1e30f,
                             std::numeric_limits<float>::quiet_NaN()};
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& s : x)
        s = rng() % 5 == 0 ? special[rng() % std::size(special)] : u(rng);
    return x;
}

// Compares bit patterns because == would take -0.0 for 0.0 and would reject a NaN that matches. A
// failed assertion leaves only this helper; the calling test goes on.
void expectSameBits(const std::vector<float>& want, const std::vector<float>& got)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(want[i]), std::bit_cast<uint32_t>(got[i])) << "sample " << i;
}

TEST(BlockLanes, EveryInstructionSetMatchesTheScalarLoops)
{
    // Lives outside the callback, so the sequence runs on from one instruction set to the next.
    // Each gets different samples, and the expected values are worked out anew beside them.
    std::mt19937 rng(11);
    onEveryLaneTarget([&](const char*) {
        // Looked up inside the callback, since these functions return the kernels of the
        // instruction set in use at the time of the call.
        const AmplifyKernel amplify = amplifyKernel();
        const MixIntoKernel mixInto = mixIntoKernel();
        const FillKernel fill = fillKernel();
        const AllEqualKernel equal = allEqualKernel();
        // Lengths below the lane count take the kernels' scalar path; the others end exactly on a
        // vector or need an overlapping last one. With 8 lanes, n = 9 stores samples 0 to 7, then
        // a vector from 1 to 8 of which only sample 8 is new.
        for (int n : {1, 3, 4, 7, 8, 9, 12, 15, 17, 43, 44, 45}) {
            SCOPED_TRACE(n);
            const auto x1 = awkwardSamples(rng, n);
            const auto x2 = awkwardSamples(rng, n);
            const auto g = awkwardSamples(rng, n);
            // The constant gain brings products close to the flush limit: 0.1 * 0.7 * 1e-36 =
            // 7e-38 becomes zero, while 3 * 0.7 * 1e-36 = 2.1e-36 is kept.
            const float a1 = 0.7f, a2 = -1.3f, c = 1e-36f;
            // Bit 0 of form selects the second input, bit 1 a gain per sample instead of the
            // constant one.
            for (int form = 0; form < 4; ++form) {
                const bool two = form & 1;
                const bool perSample = form & 2;
                std::vector<float> want(static_cast<size_t>(n)), got(want.size());
                for (size_t i = 0; i < want.size(); ++i) {
                    const float gi = perSample ? g[i] : c;
                    // Written in the kernel's order of operations, as another grouping could round
                    // differently and fail the bit comparison.
                    want[i] = two ? flushTiny((x2[i] * a2 + x1[i] * a1) * gi) : flushTiny(x1[i] * a1 * gi);
                }
                amplify(got.data(), x1.data(), a1, two ? x2.data() : nullptr, a2, perSample ? g.data() : nullptr, c, n);
                expectSameBits(want, got);
                // The output patched back into the input it reads.
                got = x1;
                // In place, the overlapping last vector reads samples that are already amplified.
                // The kernel must keep those as stored; with n = 9 and 8 lanes, samples 1 to 7
                // would otherwise be amplified twice.
                amplify(got.data(), got.data(), a1, two ? x2.data() : nullptr, a2, perSample ? g.data() : nullptr, c,
                        n);
                expectSameBits(want, got);
            }
            for (bool two : {false, true}) {
                // Both start from g rather than zero, because the kernel adds to what the buffer
                // holds.
                std::vector<float> want = g, got = g;
                for (size_t i = 0; i < want.size(); ++i)
                    want[i] += two ? 0.5f * x1[i] + -2.0f * x2[i] : -2.0f * x2[i];
                // With one source it is x1 that is null, so this covers the branch that takes x2
                // and its amount alone.
                mixInto(got.data(), two ? x1.data() : nullptr, 0.5f, x2.data(), -2.0f, n);
                expectSameBits(want, got);
            }
            for (int sources = 1; sources <= 5; ++sources) {
                const float* src[5] = {x1.data(), x2.data(), g.data(), x2.data(), x1.data()};
                const float amount[5] = {0.9f, -1.1f, 2.0f, 0.25f, -3.0f};
                std::vector<float> want(static_cast<size_t>(n)), got(want.size());
                for (size_t i = 0; i < want.size(); ++i) {
                    float sum = amount[0] * src[0][i];
                    for (int j = 1; j < sources; ++j)
                        sum += amount[j] * src[j][i];
                    // The negated comparison is true for NaN as well as for sums above 5. NaN then
                    // fails sum > 5.0f and becomes 0, while a sum of 7.5 becomes 5.
                    want[i] = !(sum <= 5.0f) ? (sum > 5.0f ? 5.0f : 0.0f) : (sum < -5.0f ? -5.0f : sum);
                }
                mixClampedInputs(src, amount, sources, got.data(), n);
                expectSameBits(want, got);
            }
            for (int h : {3, 9, 12, 20}) {
                // One element longer than history and block together; the 9.0 in it shows whether
                // a store ran past the end.
                std::vector<float> filled(static_cast<size_t>(n + h + 1), 9.0f);
                // A history shorter than a vector is stored as a whole one that spills into the
                // block: with h = 3 and 4 lanes it also writes sample 3, which the block's fill
                // must then replace with 0.25.
                fill(filled.data(), h, -0.0f, n, 0.25f);
                for (int i = 0; i < n + h; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(filled[static_cast<size_t>(i)]),
                              std::bit_cast<uint32_t>(i < h ? -0.0f : 0.25f))
                        << "history " << h << " sample " << i;
                EXPECT_EQ(filled.back(), 9.0f);  // nothing past the block
            }
            std::vector<float> flat(static_cast<size_t>(n), 0.5f);
            EXPECT_TRUE(equal(flat.data(), n, 0.5f));
            for (int at : {0, n / 2, n - 1}) {
                // NaN equals nothing, so one of them at the front, middle or end must turn the
                // answer to false. The value is put back before the next position is tried.
                flat[static_cast<size_t>(at)] = std::numeric_limits<float>::quiet_NaN();
                EXPECT_FALSE(equal(flat.data(), n, 0.5f)) << at;
                flat[static_cast<size_t>(at)] = 0.5f;
            }
        }
    });
}

// The step tables' window: lanes whose series end after different numbers of terms side by side.
TEST(BlockLanes, BesselSeriesOnEveryInstructionSetMatchesTheScalarSeries)
{
    std::vector<double> x;
    // Neighbours differ widely: 0 to 7, tiny values whose series ends within two terms, and 38
    // down to -4, where the largest needs dozens. The sign drops out, as only the square is used.
    for (int i = 0; i <= 45; ++i)
        x.push_back(i % 3 == 0 ? 7.0 * i / 45.0 : (i % 3 == 1 ? 1e-9 * i : 40.0 - i));
    std::vector<double> want(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double sum = 1.0, term = 1.0;
        const double q = x[i] * x[i] * 0.25;
        // The test comes before each term, as in the kernel. For x = 0 the first term is 0, so the
        // sum stays 1 and the loop ends.
        for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
            term *= q / (static_cast<double>(k) * k);
            sum += term;
        }
        want[i] = sum;
    }
    onEveryLaneTarget([&](const char*) {
        // Prefixes of the 46 arguments. Those that are no multiple of the lane count send their
        // remainder through the kernel's zero-padded buffer.
        for (int n : {1, 7, 8, 9, 17, 46}) {
            SCOPED_TRACE(n);
            std::vector<double> got(x.begin(), x.begin() + n);
            // Input and output are the same array, so each argument has to be read before its
            // result is stored over it.
            besselKernel()(got.data(), got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(want[static_cast<size_t>(i)]), std::bit_cast<uint64_t>(got[static_cast<size_t>(i)]))
                    << "x = " << x[static_cast<size_t>(i)];
        }
    });
}

} // namespace
} // namespace morvox
