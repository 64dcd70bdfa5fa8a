#pragma once
// For tests that load the built plug-in libraries: a fresh data folder and a test host per test.
#include <gtest/gtest.h>

#include <string>

#include "TestDataFolder.h"
#include "VstHost.h"

namespace morvox::test {

inline const std::string kInstrumentLibrary = MORVOX_INSTRUMENT_SO;
inline const std::string kEffectLibrary = MORVOX_EFFECT_SO;

class PluginHostTest : public ::testing::Test {
protected:
    // Loads a library and creates its first instance, failing the test when that is refused.
    void load(host::VstHost& h, const std::string& library)
    {
        ASSERT_TRUE(h.load(library)) << h.error();
    }

    ScopedDataFolder data;  // before the hosts: the instances go first
    host::VstHost host;
};

} // namespace morvox::test
