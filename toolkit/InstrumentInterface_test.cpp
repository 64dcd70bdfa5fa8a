/*
 * Checks that the interface hands calls to the plug-in unchanged and that its few own answers
 * hold. A recording plug-in writes each forwarded call into a log as text and replies with values
 * the test sets; the tests call the interface and then compare the answers and the log. The host
 * tests vary the vendor string the plug-in reports, including none at all and one too long for the
 * buffer.
 */
#include "InstrumentInterface.h"
#include "PlainInstrumentInterface.h"
#include "TestDataFolder.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>

namespace morvox {
namespace {

// Records every call the interface forwards, with its arguments, and answers with set values.
class RecordingInstrument : public TestInstrument
{
public:
    std::vector<std::string> log;
    std::optional<std::string> hostVendor = std::string();  // nullopt: the host answers nothing
    bool answer = true;

    // Arguments are joined by single spaces in the form an ostream gives them, so 0.5f is logged
    // as 0.5 and expected entries must be spelled that way.
    template <class... A>
    void record(const char* name, A... args)
    {
        std::ostringstream s;
        s << name;
        ((s << ' ' << args), ...);
        log.push_back(s.str());
    }

    void setParameterAutomated(std::int32_t i, float v) override { record("automated", i, v); }
    // record returns void, so the comma only puts the logging before the answer. The answer is
    // 0.25 per index, exact in float, which is why the tests can compare with EXPECT_EQ: index 3
    // gives 0.75.
    float getParameter(std::int32_t i) override { return record("get", i), 0.25f * float(i); }
    void parameterHook11() override { record("hook11"); }
    int queryHook12() override { return record("hook12"), 12; }
    void playNote(int n, int v, int c) override { record("note", n, v, c); }
    std::string getParameterValueText(std::int32_t i) override { return record("text", i), "value"; }
    std::string getParameterLongName(std::int32_t i) override { return record("name", i), "long name"; }
    void setMidiLearnParameter(std::int32_t i) override { record("learn", i); }
    void noteHook17() override { record("hook17"); }
    bool isParameterAssignable(std::int32_t i) override { return record("assignable", i), answer; }
    int getLightState(int k) override { return record("light", k), k + 100; }
    bool beginEdit(std::int32_t i) override { return record("begin", i), answer; }
    bool endEdit(std::int32_t i) override { return record("end", i), answer; }
    bool sizeWindow(std::int32_t w, std::int32_t h) override { return record("size", w, h), answer; }
    bool getHostVendorString(char* text) override
    {
        if (!hostVendor)
            return false;
        // The count includes the terminator when the string fits. A string of 128 characters or
        // more fills the caller's 128 bytes and leaves no zero, the case hostType has to end by
        // itself.
        std::memcpy(text, hostVendor->data(), std::min<size_t>(hostVendor->size() + 1, 128));
        return true;
    }
};

// The framework class with the MIDI-learn slots the instrument's subclass fills in.
using PlainInterface = PlainInstrumentInterface;

class InstrumentInterfaceTest : public ::testing::Test
{
protected:
    ScopedDataFolder data;
    RecordingInstrument plugin;
    // Declared after plugin because it takes its address; members are destroyed in reverse, so ui
    // goes before the object it points to.
    PlainInterface ui{&plugin};
};

TEST_F(InstrumentInterfaceTest, ForwardsEveryCallWithItsArgumentsAndAnswer)
{
    ui.setParameterAutomated(117, 0.5f);
    EXPECT_EQ(ui.getParameter(3), 0.75f);
    ui.parameterHook();
    EXPECT_EQ(ui.queryHook(), 12);
    EXPECT_EQ(ui.getLightState(4), 104);
    ui.playNote(64, 100, 3);
    ui.releaseNote(60, 0);
    EXPECT_EQ(ui.getParameterLongName(9), "long name");
    EXPECT_EQ(ui.getParameterValueText(10), "value");
    EXPECT_TRUE(ui.sizeWindow(920, 567));
    EXPECT_TRUE(ui.isParameterAssignable(177));
    ui.setMidiLearnParameter(12);
    ui.noteHook();
    EXPECT_TRUE(ui.beginEdit(5));
    EXPECT_TRUE(ui.endEdit(5));
    // The whole log is compared, so an extra, lost or reordered call fails just as a wrong
    // argument does.
    const std::vector<std::string> expected = {
        "automated 117 0.5", "get 3", "hook11", "hook12", "light 4", "note 64 100 3",
        "note 60 0 0",  // a release is a note of velocity 0
        "name 9", "text 10", "size 920 567", "assignable 177", "learn 12", "hook17", "begin 5", "end 5",
    };
    EXPECT_EQ(plugin.log, expected);

    plugin.answer = false;  // the plug-in's answers come back unchanged
    EXPECT_FALSE(ui.sizeWindow(1, 1));
    EXPECT_FALSE(ui.isParameterAssignable(178));
    EXPECT_FALSE(ui.beginEdit(150));
    EXPECT_FALSE(ui.endEdit(150));
}

TEST_F(InstrumentInterfaceTest, GetParameterIntoClearsTheFlagTheInstrumentLeavesAlone)
{
    // Both start at values the call must replace: -1 is no answer of the recording plug-in for
    // index 2, and 0xFF shows that the flag is cleared.
    float value = -1.0f;
    uint8_t flag = 0xFF;
    EXPECT_EQ(ui.getParameterInto(2, value, flag), 0.5f);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(flag, 0);
}

TEST_F(InstrumentInterfaceTest, LinksStartEmptyAndAreKeptNotOwned)
{
    EXPECT_EQ(ui.getGuiInterface(), nullptr);
    EXPECT_EQ(ui.getConnectionManager(), nullptr);
    // Only the addresses matter: neither object is touched or deleted.
    int gui = 0, cables = 0;
    ui.setGuiInterface(reinterpret_cast<GuiInterface*>(&gui));
    ui.setConnectionManager(reinterpret_cast<CableConnectionManager*>(&cables));
    EXPECT_EQ(ui.getGuiInterface(), reinterpret_cast<GuiInterface*>(&gui));
    EXPECT_EQ(ui.getConnectionManager(), reinterpret_cast<CableConnectionManager*>(&cables));
    EXPECT_EQ(ui.getKnobMode(), 2);
    EXPECT_FALSE(ui.hook35());
    EXPECT_TRUE(ui.tooltipsEnabled());
    EXPECT_TRUE(ui.valuePopupsEnabled());
    // An empty log shows that the links, the knob mode, hook35 and the two popup settings are
    // answered without asking the plug-in.
    EXPECT_TRUE(plugin.log.empty());
}

TEST_F(InstrumentInterfaceTest, HostTypeIsTheFirstMatchingPrefixOfTheVendorString)
{
    // Each prefix is tried whole, and some with text after it. The zeros cover a name cut short,
    // another letter case and a leading space, none of which may match.
    const std::pair<std::string, int> cases[] = {
        {"OndrelAudioUnit", 1}, {"OndrelAudioUnit 2.1", 1}, {"ProTools", 2}, {"ProTools 11.3", 2},
        {"Image-Line", 3}, {"Image-Line Software", 3}, {"FXpansion Audio", 4}, {"DigitalPerformer", 5},
        {"Logic", 6}, {"Logic Pro X", 6}, {"Ondrel Patchfolio", 7}, {"Ondrel", 0}, {"ProTool", 0},
        {"protools", 0}, {" ProTools", 0}, {"FXpansion", 0}, {"Ardour", 0}, {"", 0},
    };
    for (const auto& [vendor, type] : cases) {
        plugin.hostVendor = vendor;
        EXPECT_EQ(ui.hostType(), type) << '"' << vendor << '"';
    }
}

TEST_F(InstrumentInterfaceTest, HostTypeOfAHostThatGivesNoOrAnUnterminatedString)
{
    plugin.hostVendor.reset();
    EXPECT_EQ(ui.hostType(), 0);
    // 128 bytes without a zero: read within the buffer, the prefix still counts.
    plugin.hostVendor = "ProTools" + std::string(130, 'x');
    // The string has 8 + 130 = 138 characters, of which 128 are copied; hostType overwrites the
    // last with a zero and still finds "ProTools" in front.
    EXPECT_EQ(ui.hostType(), 2);
}

} // namespace
} // namespace morvox
