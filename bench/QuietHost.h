#pragma once
// The host of the benchmarks that drive an instance directly: it says its version and answers
// nothing else, so that no host work lands in the timings.
#include "Vst2Abi.h"

namespace morvox {

inline vst2::VstIntPtr quietHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*,
                                 float)
{
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

} // namespace morvox
