// Every parameter's answers (names, value texts, group, sound-map weight and flags) against a
// recorded list. The list was taken from the instrument once; it changes only when a parameter's
// behaviour is meant to change. MORVOX_WRITE_PARAM_ANSWERS=<file> writes the list anew.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CMorvox.h"
#include "ParamTexts.h"
#include "TestDataFolder.h"
#include "VstHost.h"

namespace morvox {
namespace {

// Every stored slot at one value, cables included (a cable at 0 is patched to jack 0).
ProgramRecord uniformProgram(float value)
{
    ProgramRecord record{};
    initDefaultProgram(record);
    // paramSlot gives null for an id that has no stored slot; such ids are passed over, and
    // whatever initDefaultProgram set stays.
    for (int32_t id = 0; id < ParamCount; ++id)
        if (float* slot = paramSlot(record, id))
            *slot = value;
    return record;
}

// Renders one parameter at five values on each of four base programs, so 20 bracketed texts per
// id. The bases differ in all the other slots, which brings out a text that depends on more than
// its own parameter.
std::string valueTexts(int32_t id)
{
    ProgramRecord defaults{};
    initDefaultProgram(defaults);
    const ProgramRecord bases[] = {defaults, uniformProgram(0.0f), uniformProgram(1.0f), uniformProgram(0.5f)};
    std::string out;
    for (const ProgramRecord& base : bases) {
        for (float v : {0.0f, 0.137f, 0.5f, 0.862f, 1.0f}) {
            // A fresh copy for each value keeps the base intact for the next one. An id without a
            // slot is rendered from the unchanged base.
            ProgramRecord r = base;
            if (float* slot = paramSlot(r, id))
                *slot = v;
            char text[256];
            parameterValueText(id, r, text, sizeof text);
            out += " [";
            out += text;
            out += "]";
        }
    }
    return out;
}

std::string answers(CMorvox& plugin)
{
    std::ostringstream out;
    // Starts and ends two ids outside the range, so the answers for -2, -1, ParamCount and
    // ParamCount + 1 are pinned too. The zeroed buffers make a call that writes nothing show up as
    // an empty text.
    for (int32_t id = -2; id <= ParamCount + 1; ++id) {
        char name[64] = {};
        plugin.getParameterName(id, name);
        char shortName[64] = {};
        parameterShortName(id, shortName, sizeof shortName);
        char label[64] = {};
        plugin.getParameterLabel(id, label);
        const ParamGroupEntry group = paramGroup(id);
        char weight[16];
        // The weight is written as its bit pattern, so 1.0f reads 3f800000 and even a change in
        // the last bit shows, which a rounded decimal could hide.
        std::snprintf(weight, sizeof weight, "%08x", std::bit_cast<uint32_t>(plugin.parameterWeight(id)));
        out << id << " name=" << name << " short=" << shortName << " label=" << label
            << " long=" << plugin.getParameterLongName(id) << " group=" << static_cast<int>(group.group) << "/"
            << static_cast<int>(group.index) << " weight=" << weight << " discrete=" << plugin.isDiscreteParameter(id)
            << " assignable=" << plugin.isParameterAssignable(id)
            << " automatable=" << plugin.isAutomatableParameter(id) << " next=" << plugin.nextParameter(id)
            << " texts=" << valueTexts(id) << "\n";
    }
    out << "first=" << plugin.nextParameter(-1) << " host=" << plugin.getAeffect()->numParams << "\n";
    return out.str();
}

TEST(InstanceParamAnswers, EveryIdAnswersAsRecorded)
{
    ScopedDataFolder data;
    host::VstHost host;
    ASSERT_TRUE(host.attach(&vstPluginEntry));
    auto& plugin = *static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(host.effect()));
    const std::string actual = answers(plugin);

    // Comes before the recorded file is opened, so a list can be written where none exists yet.
    // The skip ends the test here, without comparing anything.
    if (const char* target = std::getenv("MORVOX_WRITE_PARAM_ANSWERS")) {
        std::ofstream(target, std::ios::binary) << actual;
        GTEST_SKIP() << "written to " << target;
    }
    std::ifstream file(MORVOX_PARAM_ANSWERS_FILE, std::ios::binary);
    ASSERT_TRUE(file) << MORVOX_PARAM_ANSWERS_FILE;
    std::stringstream expected;
    expected << file.rdbuf();
    // Line by line, so that a difference names its id.
    std::istringstream want(expected.str()), got(actual);
    std::string a, b;
    int line = 0;
    while (std::getline(want, a)) {
        ++line;
        ASSERT_TRUE(std::getline(got, b)) << "missing line " << line;
        EXPECT_EQ(a, b) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, b)) << "extra line " << b;
}

} // namespace
} // namespace morvox
