// What a host learns of each build before it plays: identity, channels, flags, pins, canDo, the
// simple queries and the texts of the host-visible parameters.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace morvox::test {
namespace {

using namespace vst2;

// One row of expectations per built library. The library member is a reference, so it must name a
// string that outlives the tests, as the fixture header's constants do.
struct Build {
    const char* label;
    const std::string& library;
    VstInt32 uniqueId;
    const char* effectName;
    VstInt32 flags;
    VstIntPtr category;
};

// The flag words are sums of the bits listed: 1 + 8 + 16 + 32 = 57 = 0x39 for the effect, and 256
// more gives 0x139 for the instrument.
const Build kBuilds[] = {
    // editor 1 | mono 8 | replacing 16 | chunks 32 | synth 256
    {"Instrument", kInstrumentLibrary, 0x4D565832 /* MVX2 */, "Morvox", 0x139, kPlugCategSynth},
    {"Effect", kEffectLibrary, 0x4D564532 /* MVE2 */, "Morvox Efx", 0x39, kPlugCategUnknown},
};

class HostIdentity : public PluginHostTest, public ::testing::WithParamInterface<Build> {
protected:
    // A refused load is a fatal failure inside SetUp, so GoogleTest skips the test body and
    // effect() is not used without an instance.
    void SetUp() override { load(host, GetParam().library); }
    AEffect* effect() { return host.effect(); }
};

TEST_P(HostIdentity, IdentityChannelsAndFlags)
{
    const Build& b = GetParam();
    AEffect* e = effect();
    EXPECT_EQ(e->magic, fourCharCode("VstP"));
    EXPECT_EQ(e->uniqueID, b.uniqueId);
    // Compared as a whole word, so an extra capability bit fails just as a missing one does.
    EXPECT_EQ(e->flags, b.flags);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 118);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_EQ(host.getString(effGetEffectName), b.effectName);
    EXPECT_EQ(host.getString(effGetVendorString), "Ondrel");
    EXPECT_EQ(host.getString(effGetProductString), "Morvox");  // both builds
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 2630);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), b.category);
}

TEST_P(HostIdentity, TwoStereoOutputPinsAndNoThird)
{
    for (VstInt32 i = 0; i < 2; ++i) {
        VstPinProperties pin{};
        EXPECT_EQ(host.dispatch(effGetOutputProperties, i, 0, &pin), 1);
        EXPECT_STREQ(pin.label, i == 0 ? "Morvox  1" : "Morvox  2");
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    // 2 is the first index past the two pins, and -1 catches a check that tests only the upper
    // bound.
    for (VstInt32 i : {2, 3, -1}) {
        VstPinProperties pin;
        // The fill makes a write visible: an answer of 0 is not enough, the first label byte must
        // also still be 0x5A.
        std::memset(&pin, 0x5A, sizeof pin);
        EXPECT_EQ(host.dispatch(effGetOutputProperties, i, 0, &pin), 0) << i;
        EXPECT_EQ(static_cast<unsigned char>(pin.label[0]), 0x5A) << "pin " << i << " was written";
    }
}

TEST_P(HostIdentity, CanDoComparesWholeStrings)
{
    // The refused strings include near misses of accepted ones: a cut end, an added letter, a
    // trailing space, a different capital. A prefix or case-insensitive comparison would accept
    // some of them. The 0xBEEF0000 constant is unsigned so that widening to 64 bits gives
    // 3203334144; sign extension would give a negative number and fail.
    const std::pair<const char*, VstIntPtr> cases[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"midiProgramNames", 1}, {"1in2out", 1},
        // Zero-extended: hosts compare the answer's upper half with 0xBEEF.
        {"hasCockosViewAsConfig", static_cast<VstIntPtr>(0xBEEF0000u)},
        {"1in2", -1}, {"1in2outX", -1}, {"1in2out ", -1}, {"receiveVstEvent", -1}, {"ReceiveVstEvents", -1},
        {"hasCockosViewAsConfi", -1}, {"sendVstEvents", -1}, {"sendVstMidiEvent", -1}, {"bypass", -1},
        {"", -1},
    };
    for (const auto& [text, answer] : cases)
        EXPECT_EQ(host.canDo(text), answer) << '"' << text << '"';
}

TEST_P(HostIdentity, SimpleQueriesAnswerTheirFixedValues)
{
    char name[64] = {};
    // 0.5 * 32767 is 16383.5, which truncates to 16383.
    EXPECT_EQ(host.dispatch(effGetVu), 16383);  // 0.5 on the older 0..32767 scale
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 1, 0, name), 0);
    EXPECT_EQ(host.dispatch(effGetMidiProgramName, 0, 0, name), -1);
    EXPECT_EQ(host.dispatch(effGetCurrentMidiProgram, 0, 0, name), -1);
    EXPECT_EQ(host.dispatch(effGetMidiProgramCategory, 0, 0, name), 0);
    EXPECT_EQ(host.dispatch(effHasMidiProgramsChanged), 0);
    EXPECT_EQ(host.dispatch(effGetMidiKeyName, 0, 0, name), 0);
    EXPECT_EQ(host.dispatch(effSetViewPosition, 30, 40), 1);
    VstPinProperties pin{};
    EXPECT_EQ(host.dispatch(effGetInputProperties, 0, 0, &pin), 0);
}

// The short names hosts show, eight characters at most.
std::vector<std::string> expectedShortNames()
{
    // The position in this list is the parameter id, so the order matters as much as the spelling.
    // The blocks hold 24, 46, 12, 10, 16 and 10 names, 118 in total.
    std::vector<std::string> n;
    // Ids 0 to 23, eight per oscillator: WidthO1 is 0, WidthO2 is 8 and AmnPWMO3 is 23.
    for (int osc = 1; osc <= 3; ++osc)
        for (const char* stem : {"Width", "FinTun", "CoaTun", "AmnFM1", "AmnFM2", "AmnFM3", "AmnFM4", "AmnPWM"})
            n.push_back(stem + ("O" + std::to_string(osc)));
    for (const char* s : {"TuneFil", "CoarFil", "ResFil", "NotcFil", "AmIn1Fil", "AmIn2Fil", "AmIn3Fil", "AmIn4Fil",
                          "AmIn5Fil", "AmFm1Fil", "AmFm2Fil", "AmFm3Fil", "AttEnv1", "DecEnv1", "SusEnv1", "RelEnv1",
                          "AttEnv2", "RelEnv2", "AmIn1Vca", "AmIn2Vca", "AmAmLVca", "AmAmEVca", "AmIn1Mix", "AmIn2Mix",
                          "PanMix", "AmLefRev", "AmRigRev", "AmAudE.F", "AmAud1RM", "AmAud2RM", "TimbNois", "LevNois",
                          "LevS&H", "RatS&H", "Mix12VP", "Mix34VP", "Mix56VP", "Lev7VP", "Lag12VP", "Lag34VP",
                          "Lag56VP", "Lag7VP", "AM12VP", "AM34P", "AM56VP", "AM7VP"})
        n.push_back(s);
    // Ids 70 to 81, grouped by stem and not by number: AmInTr1 to AmInTr4 come first, then
    // SmootTr1 at 74 and FreqTr1 at 78.
    for (const char* stem : {"AmInTr", "SmootTr", "FreqTr"})
        for (int k = 1; k <= 4; ++k)
            n.push_back(stem + std::to_string(k));
    for (const char* s : {"SpeedLfo", "DepthVib", "DelayVib", "AmtAMLfo", "RateChor", "DeptChor", "DryWChor", "FeedLDel",
                          "FeedRDel", "DryWeDel"})
        n.push_back(s);
    // Ids 92 to 107. From 10 on the stem loses a letter to stay within eight characters: Step9Seq,
    // then Ste10Seq.
    for (int k = 1; k <= 16; ++k)
        n.push_back((k < 10 ? "Step" : "Ste") + std::to_string(k) + "Seq");
    for (const char* s : {"RateSeq", "AmFMSeq", "AmPWSeq", "WidthSeq", "Portamen", "AmExtAud", "PitchBnd", "WheelMod",
                          "GenVol", "GenTune"})
        n.push_back(s);
    return n;
}

// A host text of one parameter, with a check that it kept to eight characters and the zero.
std::string parameterText(host::VstHost& h, VstInt32 opcode, VstInt32 index)
{
    char buffer[64];
    // The fill is not zero, so a text without its terminator runs on into the fill and fails the
    // length check.
    std::memset(buffer, 0x7F, sizeof buffer);
    h.dispatch(opcode, index, 0, buffer);
    const size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_LE(length, 8u) << "opcode " << opcode << " index " << index;
    // Eight characters and the zero take up bytes 0 to 8, so byte 9 is the first that must keep
    // its fill. The break limits this to one report per text.
    for (size_t i = 9; i < sizeof buffer; ++i)
        if (buffer[i] != 0x7F) {
            ADD_FAILURE() << "opcode " << opcode << " index " << index << " wrote past its text";
            break;
        }
    return std::string(buffer, std::min(length, sizeof buffer));
}

TEST_P(HostIdentity, NamesLabelsAndDisplaysOfTheHostParameters)
{
    const std::vector<std::string> names = expectedShortNames();
    // Fatal, because the loop below indexes the list up to 117.
    ASSERT_EQ(names.size(), 118u);
    AEffect* e = effect();
    for (VstInt32 i = 0; i < 118; ++i) {
        EXPECT_EQ(parameterText(host, effGetParamName, i), names[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(parameterText(host, effGetParamLabel, i), " %") << i;
        char expected[32];
        // The expected display is formatted from the value the plug-in itself reports, so this
        // holds whatever the default program contains.
        std::snprintf(expected, sizeof expected, "%.4f", static_cast<double>(e->getParameter(e, i)));
        EXPECT_EQ(parameterText(host, effGetParamDisplay, i), expected) << i;
    }
}

TEST_P(HostIdentity, DisplayIsTheRawStoredValue)
{
    AEffect* e = effect();
    // Four decimals, rounded: 0.123456 shows as 0.1235, while getParameter must still return the
    // exact float that was set.
    const std::pair<float, const char*> cases[] = {{0.5f, "0.5000"}, {0.123456f, "0.1235"}, {1.0f, "1.0000"}, {0.0f, "0.0000"}};
    for (const auto& [value, text] : cases) {
        e->setParameter(e, 116, value);
        EXPECT_EQ(e->getParameter(e, 116), value);
        EXPECT_EQ(parameterText(host, effGetParamDisplay, 116), text);
    }
}

// The label becomes the end of the test name, as in
// Builds/HostIdentity.DisplayIsTheRawStoredValue/Effect, so labels must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builds, HostIdentity, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace morvox::test
