#include "ScalerEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace morvox {
namespace {

// The full decomposition, as the reference for the partial one.
class ReferenceMDSEngine final : public CMDSScalerEngine
{
public:
    void eigenDecompose(Eigen::MatrixXf& V, Eigen::VectorXf& lambda, const Eigen::MatrixXf& B) override
    {
        CBasicScalerEngine::eigenDecompose(V, lambda, B);
    }
};

// Coordinates before the stretch, to look at the geometry itself.
class UnstretchedMDSEngine final : public CMDSScalerEngine
{
public:
    void normalise(MapPoints&) override {}
};

bool finite(const MapPoints& points)
{
    for (const auto& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

float distance(const MapPoint& a, const MapPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Presets in a few clusters of a plane inside a higher space, with some noise: a library whose
// two main directions stand clear of the rest.
FeatureList clusteredLibrary(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    const float centres[4][2] = { { 0, 0 }, { 6, 1 }, { 2, 4 }, { 7, 5 } };
    FeatureList features;
    for (int i = 0; i < count; ++i) {
        FeatureVector v(40, 0.0f);
        const auto& c = centres[i % 4];
        const float u = c[0] + 0.6f * noise(random) * 10.0f;
        const float w = c[1] + 0.3f * noise(random) * 10.0f;
        for (int e = 0; e < 40; ++e)
            v[std::size_t(e)] = u * std::cos(float(e)) + w * std::sin(float(e) * 0.5f) + noise(random);
        features.push_back(v);
    }
    return features;
}

TEST(ScalerEngine, DistancesAreSymmetricFromTheFirstLength)
{
    CBasicScalerEngine engine;
    Eigen::MatrixXf D;
    engine.computeDistances(D, { { 0, 0, 9 }, { 3, 4, 9 }, { 3 }, { 0, NAN, 9 } });
    ASSERT_EQ(D.rows(), 4);
    EXPECT_EQ(D(0, 1), 5.0f);
    EXPECT_EQ(D(1, 0), 5.0f);
    EXPECT_EQ(D(0, 2), std::sqrt(9.0f + 81.0f)); // the short vector is padded with zeros
    EXPECT_EQ(D(0, 3), 0.0f);                   // a value that is not a number counts as 0
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(D(i, i), 0.0f);
    EXPECT_TRUE(D.isApprox(D.transpose(), 0.0f));
}

TEST(ScalerEngine, BaseEngineYieldsNoPoints)
{
    CBasicScalerEngine engine;
    MapPoints points;
    engine.run(points, { { 0, 0 }, { 1, 0 }, { 0, 1 } });
    EXPECT_TRUE(points.empty());
}

TEST(ScalerEngine, RightTriangleKeepsItsShapeAndFillsTheMap)
{
    const FeatureList triangle = { { 0, 0, 1 }, { 3, 0, 1 }, { 0, 4, 1 } };
    MapPoints raw;
    UnstretchedMDSEngine().run(raw, triangle);
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_NEAR(distance(raw[0], raw[1]), 3.0f, 1e-4f);
    EXPECT_NEAR(distance(raw[0], raw[2]), 4.0f, 1e-4f);
    EXPECT_NEAR(distance(raw[1], raw[2]), 5.0f, 1e-4f);

    MapPoints points;
    CMDSScalerEngine().run(points, triangle);
    ASSERT_EQ(points.size(), 3u);
    float minX = 2000, maxX = -1, minY = 2000, maxY = -1;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxX, 1023.0f);
    EXPECT_EQ(minY, 0.0f);
    EXPECT_FLOAT_EQ(maxY, 1023.0f);
    // x follows the largest spread: the hypotenuse's ends are the x extremes.
    EXPECT_NEAR(std::abs(points[1].x - points[2].x), 1023.0f, 1e-3f);
}

TEST(ScalerEngine, DegenerateLibrariesGiveFinitePoints)
{
    const FeatureVector a = { 1, 2, 3 };
    const FeatureVector b = { 2, 2, 5 };
    const struct {
        const char* label;
        FeatureList features;
        MapPoints want;
    } rows[] = {
        { "no preset", {}, {} },
        { "one preset", { a }, { { 511.5f, 511.5f } } },
        { "two presets", { a, b }, { { 0.0f, 511.5f }, { 1023.0f, 511.5f } } },
        { "two identical", { a, a }, { { 511.5f, 511.5f }, { 511.5f, 511.5f } } },
        { "five identical", FeatureList(5, a), MapPoints(5, { 511.5f, 511.5f }) },
        { "empty vectors", FeatureList(4, FeatureVector {}), MapPoints(4, { 511.5f, 511.5f }) },
        { "on a line", { { 0, 0 }, { 1, 1 }, { 3, 3 } }, { { 0.0f, 511.5f }, { 341.0f, 511.5f }, { 1023.0f, 511.5f } } },
    };
    for (const auto& row : rows) {
        MapPoints points;
        CMDSScalerEngine().run(points, row.features);
        ASSERT_EQ(points.size(), row.want.size()) << row.label;
        ASSERT_TRUE(finite(points)) << row.label;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Mirroring is free: compare each axis up to its direction.
            const float x = points[i].x;
            EXPECT_TRUE(std::abs(x - row.want[i].x) < 1e-2f || std::abs(1023.0f - x - row.want[i].x) < 1e-2f)
                << row.label << " point " << i << " x " << x;
            EXPECT_NEAR(points[i].y, row.want[i].y, 1e-2f) << row.label << " point " << i;
        }
    }
}

// Large libraries whose presets span fewer than two directions.
TEST(ScalerEngine, LargeDegenerateLibraries)
{
    MapPoints points;
    CMDSScalerEngine().run(points, FeatureList(300, FeatureVector(20, 0.5f)));
    ASSERT_EQ(points.size(), 300u);
    for (const auto& p : points) {
        EXPECT_EQ(p.x, 511.5f);
        EXPECT_EQ(p.y, 511.5f);
    }

    for (const int groups : { 2, 300 }) { // two sounds many times, or every preset on one line
        FeatureList line;
        for (int i = 0; i < 300; ++i)
            line.push_back({ float(i % groups), 2.0f * float(i % groups), 1.0f });
        MapPoints placed;
        CMDSScalerEngine().run(placed, line);
        ASSERT_TRUE(finite(placed)) << groups;
        float lo = 2000, hi = -1;
        for (const auto& p : placed) {
            EXPECT_EQ(p.y, 511.5f) << groups;
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        EXPECT_EQ(lo, 0.0f);
        EXPECT_FLOAT_EQ(hi, 1023.0f);
    }
}

TEST(ScalerEngine, IdenticalVectorsShareOnePoint)
{
    for (const int count : { 40, 400 }) { // the full solver and the partial one
        FeatureList features = clusteredLibrary(count, 7);
        features[5] = features[count - 3];
        features[17] = features[count - 3];
        MapPoints points;
        CMDSScalerEngine().run(points, features);
        ASSERT_TRUE(finite(points));
        EXPECT_EQ(points[5].x, points[std::size_t(count - 3)].x) << count;
        EXPECT_EQ(points[5].y, points[std::size_t(count - 3)].y) << count;
        EXPECT_EQ(points[17].x, points[5].x) << count;
        EXPECT_NE(points[6].x, points[5].x) << count;
    }
}

// The partial solver must place every preset where the full decomposition does, up to each
// axis' direction, to 1e-4 of the map's side.
TEST(ScalerEngine, PartialSolverMatchesFullDecomposition)
{
#ifdef __SANITIZE_THREAD__
    const int sizes[] = { 201, 500 }; // the thread checker is after the products, not the full solver's cubic cost
#else
    const int sizes[] = { 201, 500, 1000 };
#endif
    for (const int count : sizes) {
        const FeatureList features = clusteredLibrary(count, unsigned(count));
        MapPoints fast;
        MapPoints reference;
        CMDSScalerEngine().run(fast, features);
        ReferenceMDSEngine().run(reference, features);
        ASSERT_EQ(fast.size(), reference.size());
        ASSERT_TRUE(finite(fast));
        for (float MapPoint::*axis : { &MapPoint::x, &MapPoint::y }) {
            float same = 0.0f;
            float mirrored = 0.0f;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                same = std::max(same, std::abs(fast[i].*axis - reference[i].*axis));
                mirrored = std::max(mirrored, std::abs(fast[i].*axis - (kMapExtent - reference[i].*axis)));
            }
            EXPECT_LT(std::min(same, mirrored) / kMapExtent, 1e-4f) << count << " presets";
        }
    }
}

TEST(ScalerEngine, EigenvectorSignsAreFixed)
{
    Eigen::MatrixXf V(3, 2);
    V << 0.1f, -0.7f, -0.9f, 0.7f, 0.2f, 0.1f;
    fixEigenvectorSigns(V);
    EXPECT_EQ(V(1, 0), 0.9f);  // the largest magnitude turns positive
    EXPECT_EQ(V(0, 0), -0.1f);
    EXPECT_EQ(V(0, 1), 0.7f);  // of two equal magnitudes, the first decides
    EXPECT_EQ(V(1, 1), -0.7f);

    // The same library gives the same map, whatever the threads (large enough for threaded products).
    const FeatureList features = clusteredLibrary(1600, 3);
    MapPoints first;
    MapPoints second;
    CMDSScalerEngine one;
    one.setThreads(1);
    one.run(first, features);
    CMDSScalerEngine many;
    many.setThreads(5);
    many.run(second, features);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(first[i].x, second[i].x, 1e-3f);
        EXPECT_NEAR(first[i].y, second[i].y, 1e-3f);
    }
}

} // namespace
} // namespace morvox
