#pragma once
// The lanes argument of the rendering benchmarks: 0 the scalar path, 1 voices in lanes on the
// best instruction set this CPU runs, 2 on the next one (AVX2 where AVX-512 is the best), so that
// one run compares them. Restores the best lanes when the benchmark ends.
#include <benchmark/benchmark.h>

#include <string>

#include "VoiceLanes.h"

namespace morvox {

class LaneChoice {
public:
    LaneChoice(benchmark::State& state, int64_t lanes)
    {
        setVoiceLanes(lanes != 0);
        if (lanes == 2) {
            const char* names[16] = {};
            const int n = testing_hooks::voiceLaneTargets(names, 16);
            if (n < 3 || !testing_hooks::useVoiceLaneTarget(names[1])) {  // the last is the scalar fallback
                state.SkipWithError("no second instruction set");
                ok = false;
                return;
            }
        }
        state.SetLabel(lanes != 0 ? std::string("lanes ") + voiceLanesTarget() : "scalar");
    }
    ~LaneChoice()
    {
        testing_hooks::useVoiceLaneTarget(nullptr);
        setVoiceLanes(true);
    }
    LaneChoice(const LaneChoice&) = delete;
    LaneChoice& operator=(const LaneChoice&) = delete;

    bool ok = true;
};

} // namespace morvox
