// The shipped instrument, loaded as a host loads it, never stops its host over a thread rule: a
// host that calls a main-thread entry from inside its audio callback gets the breach logged once,
// and the sound goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace morvox::test {
namespace {

using HostThreadBreach = PluginHostTest;

TEST_F(HostThreadBreach, ABreachInTheLoadedPluginIsLoggedOnceAndPlayGoesOn)
{
    load(host, kInstrumentLibrary);
    host.start(44100.0f, 256);
    vst2::AEffect* e = host.effect();
    // Each block, while the plug-in asks for the time inside its callback, this host renames the
    // program from there: a main-thread call on the audio thread.
    int breaches = 0;
    host.answerOverride = [&](vst2::VstInt32 opcode, void*) -> std::optional<vst2::VstIntPtr> {
        if (opcode == vst2::audioMasterGetTime) {
            char name[] = "renamed";
            e->dispatcher(e, vst2::effSetProgramName, 0, 0, name, 0.0f);
            ++breaches;
        }
        return std::nullopt;
    };
    ::testing::internal::CaptureStderr();
    std::vector<float> left, right;
    host.render({{0, 0x90, 60, 100}}, {}, left, right, 256 * 40);
    const std::string duringPlay = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    host.dispatch(vst2::effEditIdle); // a call from the host's main thread writes the log
    host.dispatch(vst2::effEditIdle);
    const std::string log = ::testing::internal::GetCapturedStderr();
    host.answerOverride = nullptr;

    EXPECT_GE(breaches, 40);
    EXPECT_EQ(duringPlay.find("thread rule"), std::string::npos) << "written from the audio thread";
    size_t lines = 0;
    for (size_t at = log.find("thread rule broken"); at != std::string::npos; at = log.find("thread rule broken", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("[main thread] called on the audio thread"), std::string::npos) << log;
    EXPECT_NE(log.find(".cpp:"), std::string::npos) << "no place in " << log;
    // The note sounds to the end, and the program took its name.
    float tail = 0.0f;
    for (size_t i = left.size() - 2048; i < left.size(); ++i)
        tail = std::max(tail, std::fabs(left[i]));
    EXPECT_GT(tail, 0.001f);
    EXPECT_EQ(host.getString(vst2::effGetProgramName), "renamed");
}

} // namespace
} // namespace morvox::test
