#pragma once
// Where the parameter application sends its work: engine messages, patch-bay changes and tracking
// curves. The plug-in hands in the engine itself (SynthEngineTarget) or something that carries the
// same operations elsewhere (a queue drained by the audio thread, a recorder in tests).
//
// Threads (ThreadRules.h): the parameter model calls a target with the instance's model held, on
// whatever thread writes; each implementation says which of those threads it serves.
#include <cstdint>

#include "EngineMessage.h"

namespace morvox {

class SynthEngine;

class EngineTarget {
public:
    virtual ~EngineTarget() = default;
    // [any thread] with the model held, as the implementation allows
    virtual void sendMessage(EngineMessage& message, int32_t code) = 0;
    // The output connected to an input jack, or -1.
    virtual int32_t patchSource(int32_t jack) const = 0;
    virtual void connect(int32_t source, int32_t jack) = 0;
    virtual void disconnect(int32_t jack) = 0;
    virtual void setTrackingCurve(int32_t index, const float* points, int32_t count) = 0;
};

// Straight into the engine: [audio thread], or any thread while no audio callback can run (the
// instance's construction, tests).
class SynthEngineTarget final : public EngineTarget {
public:
    explicit SynthEngineTarget(SynthEngine& engine) : engine_(engine) {}
    void sendMessage(EngineMessage& message, int32_t code) override;
    int32_t patchSource(int32_t jack) const override;
    void connect(int32_t source, int32_t jack) override;
    void disconnect(int32_t jack) override;
    void setTrackingCurve(int32_t index, const float* points, int32_t count) override;

private:
    SynthEngine& engine_;
};

} // namespace morvox
