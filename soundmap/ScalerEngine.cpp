#include "ScalerEngine.h"

#include "ParallelFor.h"

#include <Eigen/Eigenvalues>
#include <Spectra/SymEigsSolver.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace morvox {

namespace {

constexpr float kAxisCentre = kMapExtent / 2.0f;
// An eigenvalue this small next to the largest is rounding, not spread.
constexpr float kEigenvalueFloor = 1e-5f;
constexpr int kProductColumnBlocks = 32;
// Below this size a product takes less time than starting threads for it.
constexpr Eigen::Index kThreadedProductSize = 1500;
// Of the largest eigenvalue: what rounding in single precision leaves of B v - lambda v.
constexpr float kResidualTolerance = 1e-4f;

// y = B x in double over the float matrix, the partial solver's only use of B. B is symmetric, so
// each y(j) is column j's dot product with x: every thread streams through whole columns.
class CastProduct
{
public:
    using Scalar = double;

    CastProduct(const Eigen::MatrixXf& b, int threads) : b_(b), threads_(b.rows() >= kThreadedProductSize ? threads : 1)
    {
    }

    Eigen::Index rows() const { return b_.rows(); }
    Eigen::Index cols() const { return b_.cols(); }

    void perform_op(const double* in, double* out) const
    {
        const Eigen::Index n = b_.rows();
        const Eigen::Map<const Eigen::VectorXd> x(in, n);
        const Eigen::Index block = (n + kProductColumnBlocks - 1) / kProductColumnBlocks;
        parallelFor(kProductColumnBlocks, threads_, [&](int i) {
            const Eigen::Index end = std::min(n, Eigen::Index(i + 1) * block);
            for (Eigen::Index j = Eigen::Index(i) * block; j < end; ++j)
                out[j] = b_.col(j).cast<double>().dot(x);
        });
    }

private:
    const Eigen::MatrixXf& b_;
    int threads_;
};

// The feature vectors as columns, each padded to a whole number of packets so that every pair's
// sum runs in the same order.
Eigen::MatrixXf packFeatures(const FeatureList& features)
{
    const std::size_t length = features.empty() ? 0 : features.front().size();
    const Eigen::Index rows = Eigen::Index((length + 7) / 8 * 8);
    Eigen::MatrixXf packed = Eigen::MatrixXf::Zero(rows, Eigen::Index(features.size()));
    for (std::size_t i = 0; i < features.size(); ++i)
        for (std::size_t e = 0; e < std::min(length, features[i].size()); ++e)
            if (std::isfinite(features[i][e]))
                packed(Eigen::Index(e), Eigen::Index(i)) = features[i][e];
    return packed;
}

// The first index of every run of identical vectors, for each vector.
std::vector<std::size_t> firstOfEqual(const FeatureList& features)
{
    std::vector<std::size_t> order(features.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return features[a] < features[b]; });
    std::vector<std::size_t> first(features.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        first[order[i]] = (i > 0 && features[order[i]] == features[order[i - 1]]) ? first[order[i - 1]] : order[i];
    return first;
}

void stretchAxis(MapPoints& points, float MapPoint::*axis)
{
    bool any = false;
    float lo = 0.0f;
    float hi = 0.0f;
    for (const auto& p : points) {
        const float v = p.*axis;
        if (!std::isfinite(v))
            continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    const float range = hi - lo;
    const bool flat = !(range > 0.0f) || !std::isfinite(range);
    for (auto& p : points) {
        float& v = p.*axis;
        v = (flat || !std::isfinite(v)) ? kAxisCentre : std::clamp((v - lo) * kMapExtent / range, 0.0f, kMapExtent);
    }
}

// Whether every pair satisfies B v = lambda v to within rounding of the largest eigenvalue.
bool pairsHold(const Eigen::MatrixXf& B, const Eigen::MatrixXf& V, const Eigen::VectorXf& lambda)
{
    if (!V.allFinite() || !lambda.allFinite() || V.cols() != lambda.size())
        return false;
    const float scale = std::max(lambda.cwiseAbs().maxCoeff(), std::numeric_limits<float>::min());
    const Eigen::MatrixXf residual = B * V - V * lambda.asDiagonal();
    return residual.colwise().norm().maxCoeff() <= kResidualTolerance * scale;
}

// The implicitly restarted Lanczos method: a few dozen products with B. It breaks down when B
// has very few distinct eigenvalues (presets on one line, or two sounds many times over).
bool largestPairsByLanczos(const Eigen::MatrixXf& B, Eigen::Index wanted, int threads, Eigen::MatrixXf& V,
                           Eigen::VectorXf& lambda)
{
    try {
        CastProduct product(B, threads);
        Spectra::SymEigsSolver<CastProduct> solver(product, wanted, std::min<Eigen::Index>(B.rows(), 24));
        solver.init();
        solver.compute(Spectra::SortRule::LargestAlge, 1000, 1e-9, Spectra::SortRule::SmallestAlge);
        if (solver.info() != Spectra::CompInfo::Successful)
            return false;
        V = solver.eigenvectors().cast<float>();
        lambda = solver.eigenvalues().cast<float>();
    } catch (const std::exception&) {
        return false;
    }
    return pairsHold(B, V, lambda);
}

// Subspace iteration with a few spare vectors: slower than Lanczos, but sound whatever the rank.
bool largestPairsBySubspaceIteration(const Eigen::MatrixXf& B, Eigen::Index wanted, Eigen::MatrixXf& V,
                                     Eigen::VectorXf& lambda)
{
    const Eigen::Index n = B.rows();
    const Eigen::Index width = std::min(n, wanted + 6);
    std::mt19937 random(1);
    std::normal_distribution<float> normal;
    Eigen::MatrixXf Q = Eigen::MatrixXf::NullaryExpr(n, width, [&] { return normal(random); });
    for (int iteration = 0; iteration < 500; ++iteration) {
        const Eigen::HouseholderQR<Eigen::MatrixXf> qr(Q);
        Q = qr.householderQ() * Eigen::MatrixXf::Identity(n, width);
        const Eigen::MatrixXf Z = B * Q;
        const Eigen::MatrixXf T = Q.transpose() * Z;
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> small((T + T.transpose()) * 0.5f);
        V = Q * small.eigenvectors().rightCols(wanted);
        lambda = small.eigenvalues().tail(wanted);
        if (pairsHold(B, V, lambda))
            return true;
        Q = Z;
    }
    return false;
}

} // namespace

int CBasicScalerEngine::threads() const
{
    return threads_ > 0 ? threads_ : defaultWorkerThreads();
}

void CBasicScalerEngine::computeDistances(Eigen::MatrixXf& D, const FeatureList& features)
{
    const Eigen::Index n = Eigen::Index(features.size());
    const Eigen::MatrixXf packed = packFeatures(features);
    D.setZero(n, n);
    // Column i holds its distances to every earlier vector; the later half mirrors them.
    parallelFor(int(n), threads(), [&](int column) {
        const Eigen::Index i = n - 1 - column; // the longest columns first
        for (Eigen::Index k = 0; k < i; ++k)
            D(k, i) = std::sqrt((packed.col(i) - packed.col(k)).squaredNorm());
    });
    // Mirrored in tiles, so that the strided side stays in the cache.
    constexpr Eigen::Index tile = 64;
    for (Eigen::Index i0 = 0; i0 < n; i0 += tile)
        for (Eigen::Index k0 = 0; k0 <= i0; k0 += tile)
            for (Eigen::Index i = i0; i < std::min(n, i0 + tile); ++i)
                for (Eigen::Index k = k0; k < std::min(i, k0 + tile); ++k)
                    D(i, k) = D(k, i);
}

void CBasicScalerEngine::transform(Eigen::MatrixXf& B, const Eigen::MatrixXf& D)
{
    B = D;
}

void CBasicScalerEngine::eigenDecompose(Eigen::MatrixXf& V, Eigen::VectorXf& lambda, const Eigen::MatrixXf& B)
{
    if (B.rows() == 0) {
        V.resize(0, 0);
        lambda.resize(0);
        return;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(B, Eigen::ComputeEigenvectors);
    V = solver.eigenvectors();
    lambda = solver.eigenvalues();
}

void CBasicScalerEngine::computeCoordinates(MapPoints&, const Eigen::MatrixXf&, const Eigen::VectorXf&) {}

void CBasicScalerEngine::normalise(MapPoints& points)
{
    stretchAxis(points, &MapPoint::x);
    stretchAxis(points, &MapPoint::y);
}

void CBasicScalerEngine::run(MapPoints& points, const FeatureList& features)
{
    const Eigen::Index n = Eigen::Index(features.size());
    Eigen::MatrixXf B(n, n);
    {
        Eigen::MatrixXf D(n, n);
        computeDistances(D, features);
        transform(B, D);
    } // D is not needed past the centring: large libraries hold two matrices, not three
    Eigen::MatrixXf V;
    Eigen::VectorXf lambda;
    eigenDecompose(V, lambda, B);
    B.resize(0, 0);
    const std::size_t before = points.size();
    computeCoordinates(points, V, lambda);
    // Rounding inside the solver must not part presets that are the same sound.
    if (points.size() - before == features.size()) {
        const auto first = firstOfEqual(features);
        for (std::size_t i = 0; i < first.size(); ++i)
            points[before + i] = points[before + first[i]];
    }
    normalise(points);
}

void CMDSScalerEngine::transform(Eigen::MatrixXf& B, const Eigen::MatrixXf& D)
{
    const Eigen::Index n = D.rows();
    B.resize(n, n);
    if (n == 0)
        return;
    const float count = float(n);
    Eigen::VectorXf rowMean(n); // r(i) / N
    float total = 0.0f;
    for (Eigen::Index i = 0; i < n; ++i) {
        const float r = D.col(i).array().square().sum(); // row i of the symmetric D
        rowMean[i] = r / count;
        total += r;
    }
    const float grandMean = total / (count * count);
    for (Eigen::Index j = 0; j < n; ++j)
        for (Eigen::Index i = 0; i < n; ++i)
            B(i, j) = -0.5f * (D(i, j) * D(i, j) - rowMean[i] - rowMean[j] + grandMean);
}

void CMDSScalerEngine::eigenDecompose(Eigen::MatrixXf& V, Eigen::VectorXf& lambda, const Eigen::MatrixXf& B)
{
    const Eigen::Index n = B.rows();
    constexpr Eigen::Index wanted = 2;
    if (n > kFullSolverLimit && !B.any()) {
        // Every preset the same sound: all eigenvalues are 0, and any unit vectors will do.
        V = Eigen::MatrixXf::Identity(n, wanted);
        lambda = Eigen::VectorXf::Zero(wanted);
    } else if (n <= kFullSolverLimit
               || !(largestPairsByLanczos(B, wanted, threads(), V, lambda)
                    || largestPairsBySubspaceIteration(B, wanted, V, lambda))) {
        CBasicScalerEngine::eigenDecompose(V, lambda, B);
        const Eigen::Index kept = std::min(wanted, n);
        V = V.rightCols(kept).eval();
        lambda = lambda.tail(kept).eval();
    }
    fixEigenvectorSigns(V);
}

void CMDSScalerEngine::computeCoordinates(MapPoints& points, const Eigen::MatrixXf& V, const Eigen::VectorXf& lambda)
{
    const Eigen::Index pairs = std::min(V.cols(), lambda.size());
    if (pairs == 0)
        return;
    const float largest = std::max(lambda[pairs - 1], 0.0f);
    auto scaleOf = [&](Eigen::Index k) {
        if (k < 0)
            return 0.0f;
        const float value = lambda[k];
        return (value > largest * kEigenvalueFloor && value > 0.0f) ? std::sqrt(value) : 0.0f;
    };
    const float sx = largest > 0.0f ? std::sqrt(largest) : 0.0f;
    const float sy = scaleOf(pairs - 2);
    for (Eigen::Index i = 0; i < V.rows(); ++i)
        points.push_back({ sx * V(i, pairs - 1), pairs >= 2 ? sy * V(i, pairs - 2) : 0.0f });
}

void fixEigenvectorSigns(Eigen::MatrixXf& V)
{
    for (Eigen::Index k = 0; k < V.cols(); ++k) {
        Eigen::Index at = 0;
        V.col(k).cwiseAbs().maxCoeff(&at);
        if (V.rows() > 0 && V(at, k) < 0.0f)
            V.col(k) = -V.col(k);
    }
}

} // namespace morvox
