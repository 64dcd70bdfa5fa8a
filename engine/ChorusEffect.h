#pragma once
// Stereo chorus of the mono bus.
// Not rendered yet: it adds nothing.
#include "ModuleParams.h"

namespace morvox {

class ChorusEffect {
public:
    enum Code { CodeParameters = 25 };

    int init(int /*rate*/, int /*blockLength*/) { return 0; }
    void setSampleRate(float /*rate*/) {}
    int setParams(ChorusParams& /*params*/, int /*code*/) { return 0; }
    // Adds the chorus of mono into left and right.
    void process(const float* /*mono*/, float* /*left*/, float* /*right*/, int /*count*/) {}
    void clear() {}
    void freeBuffers() {}
};

} // namespace morvox
