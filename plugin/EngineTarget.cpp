/*
 * Forwards each operation to the engine at once on the calling thread, adding no queue or lock of
 * its own.
 */
#include "EngineTarget.h"

#include "SynthEngine.h"

namespace morvox {

void SynthEngineTarget::sendMessage(EngineMessage& message, int32_t code) { engine_.sendMessage(message, code); }
// Nothing is cached here: the engine's own patch bay answers at the time of the call.
int32_t SynthEngineTarget::patchSource(int32_t jack) const { return engine_.patchBay().source(jack); }
void SynthEngineTarget::connect(int32_t source, int32_t jack) { engine_.patchBay().connect(source, jack); }
void SynthEngineTarget::disconnect(int32_t jack) { engine_.patchBay().disconnect(jack); }
void SynthEngineTarget::setTrackingCurve(int32_t index, const float* points, int32_t count)
{
    // No copy is made here, so the caller's points must stay readable until this returns.
    engine_.setTrackingCurve(index, points, count);
}

} // namespace morvox
