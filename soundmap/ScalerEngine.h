#pragma once
// Places presets on the map by classical multidimensional scaling of their feature vectors:
// pairwise Euclidean distances, double centring, the two largest eigenpairs, and each axis
// stretched on its own to 0..1023. The map is only meaningful up to rotation and mirroring; the
// eigenvector signs are fixed so that one library always gives one map.
#include "PresetMapData.h"

#include <Eigen/Dense>

namespace morvox {

// The base engine: plain distances, no centring, the full eigen decomposition, and no points.
class CBasicScalerEngine
{
public:
    virtual ~CBasicScalerEngine() = default;

    // D(i, k): the Euclidean distance of vectors i and k over the first vector's length (a shorter
    // vector counts as padded with zeros, a value that is not finite as 0).
    virtual void computeDistances(Eigen::MatrixXf& D, const FeatureList& features);
    virtual void transform(Eigen::MatrixXf& B, const Eigen::MatrixXf& D);
    // Every eigenpair of the symmetric B: eigenvalues increasing, unit eigenvectors as columns.
    virtual void eigenDecompose(Eigen::MatrixXf& V, Eigen::VectorXf& lambda, const Eigen::MatrixXf& B);
    virtual void computeCoordinates(MapPoints& points, const Eigen::MatrixXf& V, const Eigen::VectorXf& lambda);
    // Stretches each axis to 0..1023; an axis whose points all agree puts them at 511.5.
    virtual void normalise(MapPoints& points);
    // One point per feature vector, in their order; identical vectors share one point.
    virtual void run(MapPoints& points, const FeatureList& features);

    // Threads for the distances and the eigen solver's products (0: what the machine offers, up to 8).
    void setThreads(int threads) { threads_ = threads; }

protected:
    int threads() const;

private:
    int threads_ = 0;
};

class CMDSScalerEngine : public CBasicScalerEngine
{
public:
    // B = -1/2 J S J, S the squared distances, J the centring.
    void transform(Eigen::MatrixXf& B, const Eigen::MatrixXf& D) override;
    // Only the two largest eigenpairs (all of them below three presets), eigenvalues increasing,
    // signs fixed. Large matrices go to a partial Lanczos solver, small ones to the full one.
    void eigenDecompose(Eigen::MatrixXf& V, Eigen::VectorXf& lambda, const Eigen::MatrixXf& B) override;
    // x from the largest eigenpair, y from the second; an eigenvalue below zero or lost in
    // rounding next to the largest counts as 0.
    void computeCoordinates(MapPoints& points, const Eigen::MatrixXf& V, const Eigen::VectorXf& lambda) override;

    // Below this size the full decomposition is as quick and needs no iteration.
    static constexpr Eigen::Index kFullSolverLimit = 200;
};

// Turns each column so that its component of largest magnitude (the first of equals) is positive.
void fixEigenvectorSigns(Eigen::MatrixXf& V);

} // namespace morvox
