#pragma once
// Test support: a check run once on every instruction set the lane kernels are built for and
// this CPU runs (the scalar fallback included), as an older machine would choose them.
#include <gtest/gtest.h>

#include <algorithm>

#include "VoiceLanes.h"

namespace morvox {

template <class Check>
void onEveryLaneTarget(Check check)
{
    const char* names[16] = {};
    const int n = std::min(testing_hooks::voiceLaneTargets(names, 16), 16);
    ASSERT_GT(n, 0);
    struct Restore {
        bool lanes = voiceLanes();
        ~Restore()
        {
            testing_hooks::useVoiceLaneTarget(nullptr);
            setVoiceLanes(lanes);
        }
    } restore;
    for (int t = 0; t < n && !::testing::Test::HasFatalFailure(); ++t) {
        SCOPED_TRACE(names[t]);
        ASSERT_TRUE(testing_hooks::useVoiceLaneTarget(names[t]));
        check(names[t]);
    }
}

} // namespace morvox
