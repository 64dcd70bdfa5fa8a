// What the editor polls: light states, the tracking curves and their play positions, the source
// patched into a jack. The audio thread copies the engine's share once per callback.
#include "CMorvox.h"

#include <cstring>

namespace morvox {

// [main thread]
int CMorvox::getLightState(int kind)
{
    if (kind == 0)
        return inputActivity_.exchange(0, std::memory_order_relaxed);
    if (kind >= 1 && kind <= 3) {
        static constexpr int32_t kLinks[] = {ParamLink34VoltageProcessor, ParamLink56VoltageProcessor,
                                             ParamLink7VoltageProcessor};
        return getParameter(kLinks[kind - 1]) >= 0.5f ? 1 : 0;
    }
    if (kind >= 4 && kind <= 19)
        return engine_.isSequencerStepLit(kind - 3);
    if (kind == 20)
        return engine_.takeSequencerStepChanged();
    return 0;
}

// [main thread]
const float* CMorvox::trackingCurveData(int curve)
{
    const int k = (curve >= 0 && curve < kCurveCount) ? curve : kCurveCount - 1;
    return model_.currentProgram().curves[k];
}

// [main thread]
void CMorvox::copyTrackingCurve(int curve, float* points)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    std::memcpy(points, trackingCurveData(curve), sizeof(float) * kCurvePoints);
}

// [main thread]
void CMorvox::setTrackingCurve(int curve, const float* points)
{
    if (!points)
        return;
    const int k = (curve >= 0 && curve < kCurveCount) ? curve : kCurveCount - 1;
    ModelScope model(*this, ModelScope::Mode::Wait);
    std::memcpy(model_.currentProgram().curves[k], points, sizeof(float) * kCurvePoints);
    setParameter(ParamCourbe1Tracking + k, 1.0f);
}

// [any thread]
int32_t CMorvox::isTrackingActive(int curve)
{
    return (curve >= 0 && curve < kCurveCount)
               ? trackingActive_[static_cast<size_t>(curve)].load(std::memory_order_relaxed)
               : 0;
}

// [any thread]
float CMorvox::trackingPosition(int curve)
{
    return (curve >= 0 && curve < kCurveCount)
               ? trackingPosition_[static_cast<size_t>(curve)].load(std::memory_order_relaxed)
               : 0.0f;
}

// [audio thread]
void CMorvox::publishEngineState()
{
    // What the editor polls, copied once per callback so that it never reads engine state.
    if (engine_.takeInputActivity())
        inputActivity_.store(1, std::memory_order_relaxed);
    for (int k = 0; k < kCurveCount; ++k) {
        trackingActive_[static_cast<size_t>(k)].store(engine_.isTrackingActive(k), std::memory_order_relaxed);
        trackingPosition_[static_cast<size_t>(k)].store(engine_.trackingPosition(k), std::memory_order_relaxed);
    }
}

// [main thread]
int32_t CMorvox::patchedSource(int32_t jack)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return target_.patchSource(jack);
}

} // namespace morvox
