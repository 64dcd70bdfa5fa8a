#pragma once
// Mono and stereo echo, tempo-syncable.
// Not rendered yet: it adds nothing.
#include "ModuleParams.h"

namespace morvox {

class DelayEffect {
public:
    enum Code { CodeParameters = 22 };

    int init(int /*rate*/) { return 0; }
    void setSampleRate(float /*rate*/) {}
    int setParams(DelayParams& /*params*/, int /*code*/) { return 0; }
    // Adds the echoes of left and right into them.
    void processStereo(float* /*left*/, float* /*right*/, int /*count*/) {}
    // Adds the echoes of mono into left and right.
    void processMono(const float* /*mono*/, float* /*left*/, float* /*right*/, int /*count*/) {}
    void clear() {}
    void freeBuffers() {}
};

} // namespace morvox
