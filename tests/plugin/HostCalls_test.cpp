// Calls a host or a test tool makes on a loaded instrument: the vendor-specific test interface,
// null pointers where a buffer belongs, parameters outside the host's range, and which parameter
// changes reach the host as automation.
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "HostFixture.h"

namespace morvox::test {
namespace {

using namespace vst2;

constexpr VstInt32 kOndX = fourCharCode("OndX");
constexpr VstInt32 kStCA = fourCharCode("stCA");
constexpr VstInt32 kWhee = fourCharCode("Whee");
// The test tool keeps its own copy of the identification answer.
constexpr VstIntPtr kTestIdentification = 0x4F6E6458;

VstIntPtr floatBits(float f) { return static_cast<VstIntPtr>(std::bit_cast<uint32_t>(f)); }

class HostCalls : public PluginHostTest {
protected:
    void SetUp() override { load(host, kInstrumentLibrary); }

    VstIntPtr test(float code, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return host.dispatch(effVendorSpecific, kOndX, value, ptr, code);
    }

    // A 32-byte answer in a larger buffer whose other bytes must stay untouched.
    struct Buffer {
        Buffer() { std::memset(bytes, 0x5A, sizeof bytes); }
        std::string text() const { return std::string(bytes, strnlen(bytes, 32)); }
        bool paddedTo32() const
        {
            for (size_t i = text().size(); i < 32; ++i)
                if (bytes[i] != 0)
                    return false;
            for (size_t i = 32; i < sizeof bytes; ++i)
                if (bytes[i] != 0x5A)
                    return false;
            return true;
        }
        char bytes[48];
    };
};

TEST_F(HostCalls, TestInterfaceCodes)
{
    EXPECT_EQ(test(0.0f), 12);
    EXPECT_EQ(test(-1.0f), kTestIdentification);
    EXPECT_EQ(test(-1.7f), kTestIdentification);  // opt is truncated toward zero
    EXPECT_EQ(test(10.0f), floatBits(0.0f));
    EXPECT_EQ(test(15.0f, floatBits(3.0f)), floatBits(0.0f));
    // setValue answers its argument, taken from the low 32 bits of value, truncated.
    EXPECT_EQ(test(11.0f, floatBits(2.5f)), 2);
    EXPECT_EQ(test(11.0f, floatBits(-3.75f)), -3);
    EXPECT_EQ(test(11.0f, static_cast<VstIntPtr>(0x7FFFFFFF00000000LL) | floatBits(2.5f)), 2);
    // The library is empty: there is no first preset, and selecting one changes nothing.
    EXPECT_EQ(test(12.0f, -1), -1);
    EXPECT_EQ(test(13.0f, 1001001), 0);
    for (float code : {1.0f, 9.0f, 16.0f, 24.0f, 26.0f, 99.0f, -2.0f})
        EXPECT_EQ(test(code, 5), 0) << code;
}

TEST_F(HostCalls, LongNamesArriveInExactly32Bytes)
{
    const std::pair<VstIntPtr, const char*> cases[] = {
        {0, "Width Osc1"}, {129, "Linl 3-4 Volt. Proc."}, {127, ""}, {-5, ""}, {100000, ""},
    };
    for (const auto& [id, name] : cases) {
        Buffer b;
        EXPECT_EQ(test(25.0f, id, b.bytes), 1) << id;
        EXPECT_EQ(b.text(), name) << id;
        EXPECT_TRUE(b.paddedTo32()) << id;
    }
    Buffer b;
    EXPECT_EQ(test(25.9f, 0, b.bytes), 1);
    EXPECT_EQ(b.text(), "Width Osc1");
}

TEST_F(HostCalls, PresetNameArrivesInExactly32Bytes)
{
    Buffer b;
    EXPECT_EQ(test(14.0f, 1001001, b.bytes), 0);
    EXPECT_EQ(b.text(), "Error");  // the library's answer for a preset that is not there
    EXPECT_TRUE(b.paddedTo32());
}

TEST_F(HostCalls, WheelAndUnknownVendorCalls)
{
    EXPECT_EQ(host.dispatch(effVendorSpecific, kStCA, kWhee, nullptr, 1.0f), 0);  // no window to scroll
    EXPECT_EQ(host.dispatch(effVendorSpecific, kStCA, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(host.dispatch(effVendorSpecific, fourCharCode("abcd"), 0, nullptr, 0.0f), 0);
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0, 0, nullptr, 25.0f), 0);
}

// Every call that fills or reads a host buffer answers a null pointer without writing through it.
TEST_F(HostCalls, NullPointersAreAnsweredNotWrittenThrough)
{
    struct Case {
        VstInt32 opcode, index;
        VstIntPtr value;
        float opt;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {effVendorSpecific, kOndX, 0, 25.0f, 0},  {effVendorSpecific, kOndX, 1001001, 14.0f, 0},
        {effVendorSpecific, kOndX, 0, 10.0f, 0},  {effVendorSpecific, kOndX, floatBits(1.5f), 11.0f, 1},
        {effVendorSpecific, kOndX, 0, 15.0f, 0},  {effGetParamName, 0, 0, 0, 0},
        {effGetParamLabel, 0, 0, 0, 0},           {effGetParamDisplay, 0, 0, 0, 0},
        {effGetProgramName, 0, 0, 0, 0},          {effSetProgramName, 0, 0, 0, 0},
        {effGetProgramNameIndexed, 0, 0, 0, 0},   {effGetEffectName, 0, 0, 0, 0},
        {effGetVendorString, 0, 0, 0, 0},         {effGetProductString, 0, 0, 0, 0},
        {effGetOutputProperties, 0, 0, 0, 0},     {effGetInputProperties, 0, 0, 0, 0},
        {effCanDo, 0, 0, 0, 0},                   {effGetChunk, 0, 0, 0, 0},
        {effSetChunk, 0, 5276, 0, 1} /* refused */, {effProcessEvents, 0, 0, 0, 0},
        {effEditGetRect, 0, 0, 0, 0},             {effGetMidiProgramName, 0, 0, 0, -1},
        {effGetCurrentMidiProgram, 0, 0, 0, -1},  {effGetMidiProgramCategory, 0, 0, 0, 0},
        {effGetMidiKeyName, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.answer)
            << "opcode " << c.opcode << " code " << c.opt;
    // Still whole afterwards.
    EXPECT_EQ(host.getString(effGetEffectName), "Morvox");
}

TEST_F(HostCalls, AudioCallbackWithMissingBuffersDoesNothing)
{
    host.start(44100.0f, 64);
    AEffect* e = host.effect();
    float left[64], right[64];
    float* outputs[2] = {left, right};
    float* oneMissing[2] = {left, nullptr};
    e->processReplacing(e, nullptr, nullptr, 64);
    e->processReplacing(e, nullptr, oneMissing, 64);
    e->processReplacing(e, nullptr, outputs, 0);
    e->process(e, nullptr, nullptr, 64);
    e->processReplacing(e, nullptr, outputs, 64);  // no input buffers: the external input is silent
    for (float s : left)
        EXPECT_TRUE(std::isfinite(s));
}

// The host sees 118 parameters and reaches no other id: not the rest of the program, not the
// editor's own ids (page switches, the window height preference), not the bend range.
TEST_F(HostCalls, HostEntriesReachIds0To117Only)
{
    AEffect* e = host.effect();
    const std::vector<uint8_t> before = host.getChunk();
    for (VstInt32 id : {-1, INT_MIN, 118, 177, 200, 256, 258, 264, 265, 273, 274, 275, 276, 276, 277, 281, 100000, INT_MAX}) {
        e->setParameter(e, id, 0.75f);
        EXPECT_EQ(e->getParameter(e, id), 0.0f) << id;
        EXPECT_EQ(host.dispatch(effCanBeAutomated, id, 0), 0) << id;
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            char text[64];
            std::memset(text, 0x5A, sizeof text);
            host.dispatch(opcode, id, 0, text);
            EXPECT_EQ(text[0], 0) << "opcode " << opcode << " id " << id;
            EXPECT_EQ(text[1], 0x5A);
        }
    }
    EXPECT_EQ(host.getChunk(), before);
    EXPECT_EQ(e->getParameter(e, 0), 0.5f);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 117, 0), 1);

    // Preferences are written by the editor's own ids only: the stored height stays.
    host.unload();
    EXPECT_NE(data.get("Morvox.prefs").find("windowheight:527"), std::string::npos) << data.get("Morvox.prefs");
}

// Applying the program tells the host the value of every parameter it can see, and of no other.
TEST_F(HostCalls, AutomationReachesTheHostForIds0To117Only)
{
    AEffect* e = host.effect();
    e->setParameter(e, 117, 0.25f);
    host.clearCalls();
    host.dispatch(effSetProgram, 0, 0);
    std::vector<VstInt32> automated;
    for (const host::HostCall& c : host.calls())
        if (c.opcode == audioMasterAutomate) {
            automated.push_back(c.index);
            EXPECT_EQ(c.opt, e->getParameter(e, c.index)) << c.index;
            EXPECT_EQ(c.thread, std::this_thread::get_id());
        }
    ASSERT_EQ(automated.size(), 118u);
    for (VstInt32 i = 0; i < 118; ++i)
        EXPECT_EQ(automated[static_cast<size_t>(i)], i);
    EXPECT_EQ(e->getParameter(e, 117), 0.25f);

    // A program number the plug-in does not have is not applied at all.
    host.clearCalls();
    host.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(host.countCalls(audioMasterAutomate), 0u);
}

} // namespace
} // namespace morvox::test
