// The instrument linked in, created through its entry by the test host: host checks, what reaches
// the host from the editor's side, and construction that fails part-way.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "CMorvox.h"
#include "EngineAlloc.h"
#include "InstrumentInterface.h"
#include "PlainInstrumentInterface.h"
#include "TestDataFolder.h"
#include "VstHost.h"

namespace morvox {
namespace {

using namespace vst2;

class InstanceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        testing_hooks::failAllocationAt(0);
        testing_hooks::setEditorFactory(nullptr);
    }

    bool create() { return host.attach(&vstPluginEntry); }
    CMorvox& instance() { return *static_cast<CMorvox*>(AudioEffect::fromAeffect(host.effect())); }

    ScopedDataFolder data;
    host::VstHost host;
};

// --- Host checks ----------------------------------------------------------------------------------

struct HostStrings {
    const char* vendor;
    const char* product;
    bool fxpansion, proTools, digitalPerformer, logic, ondrelAudioUnit;
};

TEST_F(InstanceTest, HostChecksCompareWholeStringsExceptLogicsPrefix)
{
    const HostStrings cases[] = {
        {"FXpansion Audio", "BFD", true, false, false, false, false},
        {"FXpansion Audio ", "BFD", false, false, false, false, false},
        {"fxpansion audio", "BFD", false, false, false, false, false},
        {"ProTools", "x", false, true, false, false, false},
        {"ProTools 11", "x", false, false, false, false, false},
        {"DigitalPerformer", "x", false, false, true, false, false},
        {"OndrelAudioUnit", "x", false, false, false, false, true},
        {"Apple", "Logic", false, false, false, true, false},
        {"Apple", "Logic Pro X", false, false, false, true, false},
        {"Apple", "", false, false, false, true, false},  // an empty product string counts as Logic
        {"Apple", "logic", false, false, false, false, false},
        {"Apple", " Logic", false, false, false, false, false},
        {"Apple", "Logi", false, false, false, false, false},
        {"", "Ardour", false, false, false, false, false},
    };
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    for (const HostStrings& c : cases) {
        host.vendor = c.vendor;
        host.product = c.product;
        const std::string label = std::string("vendor \"") + c.vendor + "\" product \"" + c.product + '"';
        EXPECT_EQ(m.hostIsFXpansion(), c.fxpansion) << label;
        EXPECT_EQ(m.hostIsProTools(), c.proTools) << label;
        EXPECT_EQ(m.hostIsDigitalPerformer(), c.digitalPerformer) << label;
        EXPECT_EQ(m.hostIsLogic(), c.logic) << label;
        EXPECT_EQ(m.hostIsOndrelAudioUnit(), c.ondrelAudioUnit) << label;
        EXPECT_FALSE(m.hostNeedsEditorOffset()) << label;
    }
}

TEST_F(InstanceTest, HostChecksAskTheHostEveryTime)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    host.clearCalls();
    host.vendor = "ProTools";
    EXPECT_TRUE(m.hostIsProTools());
    host.vendor = "Ardour";
    EXPECT_FALSE(m.hostIsProTools());
    m.hostIsFXpansion();
    m.hostIsDigitalPerformer();
    m.hostIsOndrelAudioUnit();
    m.hostIsLogic();
    EXPECT_EQ(host.countCalls(audioMasterGetVendorString), 5u);
    EXPECT_EQ(host.countCalls(audioMasterGetProductString), 1u);
}

TEST_F(InstanceTest, HostThatAnswersNoStringsCountsAsLogicOnly)
{
    ASSERT_TRUE(create());
    // The host fails both requests and writes nothing.
    host.answerOverride = [](VstInt32 op, void*) -> std::optional<VstIntPtr> {
        if (op == audioMasterGetVendorString || op == audioMasterGetProductString)
            return 0;
        return std::nullopt;
    };
    CMorvox& m = instance();
    EXPECT_TRUE(m.hostIsLogic());
    EXPECT_FALSE(m.hostIsFXpansion() || m.hostIsProTools() || m.hostIsDigitalPerformer() || m.hostIsOndrelAudioUnit());
}

// The editor's host type and the instance's ProTools check read the same string differently.
TEST_F(InstanceTest, HostTypeIsAPrefixTestUnlikeTheHostChecks)
{
    using Interface = PlainInstrumentInterface;
    ASSERT_TRUE(create());
    Interface ui(&instance());
    host.vendor = "ProTools 11";
    EXPECT_EQ(ui.hostType(), 2);
    EXPECT_FALSE(instance().hostIsProTools());
    host.vendor = "";
    EXPECT_EQ(ui.hostType(), 0);
    // Forwarded calls reach the instance.
    ui.setParameterAutomated(116, 0.25f);
    EXPECT_EQ(ui.getParameter(116), 0.25f);
    EXPECT_EQ(ui.getParameterLongName(0), "Width Osc1");
    EXPECT_TRUE(ui.isParameterAssignable(177));
    EXPECT_FALSE(ui.isParameterAssignable(178));
}

// --- Calls to the host -----------------------------------------------------------------------------

TEST_F(InstanceTest, AutomationAndEditGesturesReachTheHostOnlyForIds0To117)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    host.clearCalls();
    m.setParameterAutomated(117, 0.25f);
    ASSERT_EQ(host.countCalls(audioMasterAutomate), 1u);
    EXPECT_EQ(host.calls().back().index, 117);
    EXPECT_EQ(host.calls().back().opt, 0.25f);
    host.clearCalls();
    m.setParameterAutomated(118, 0.75f);
    m.setParameterAutomated(-1, 0.75f);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(m.getParameter(118), 0.75f);  // stored and applied all the same

    for (VstInt32 id : {150, 118, -1, 264, 100000}) {
        EXPECT_TRUE(m.beginEdit(id)) << id;
        EXPECT_TRUE(m.endEdit(id)) << id;
    }
    EXPECT_TRUE(host.calls().empty());

    EXPECT_TRUE(m.beginEdit(5));
    EXPECT_TRUE(m.endEdit(117));
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(host.calls()[0].index, 5);
    EXPECT_EQ(host.calls()[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(host.calls()[1].index, 117);

    // The host's refusal comes back as false.
    host.answerOverride = [](VstInt32, void*) -> std::optional<VstIntPtr> { return 0; };
    EXPECT_FALSE(m.beginEdit(5));
    EXPECT_FALSE(m.endEdit(5));
    EXPECT_FALSE(m.sizeWindow(920, 567));
    EXPECT_TRUE(m.beginEdit(150));
}

TEST_F(InstanceTest, WindowSizeViewPositionAndHostVendor)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    host.clearCalls();
    EXPECT_TRUE(m.sizeWindow(920, 567));
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].opcode, audioMasterSizeWindow);
    EXPECT_EQ(host.calls()[0].index, 920);
    EXPECT_EQ(host.calls()[0].value, 567);

    int32_t x = -1, y = -1;
    m.getViewPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(host.dispatch(effSetViewPosition, 120, 45), 1);
    m.getViewPosition(x, y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 45);

    char vendor[128];
    host.vendor = "Some Host";
    EXPECT_TRUE(m.getHostVendorString(vendor));
    EXPECT_STREQ(vendor, "Some Host");
}

// --- Construction that fails -----------------------------------------------------------------------

TEST_F(InstanceTest, EditorThatCannotBeCreatedRefusesTheInstance)
{
    testing_hooks::setEditorFactory([](EditorHost&, AudioEffect*) -> MorvoxEditor* { return nullptr; });
    testing_hooks::resetAllocationCount();
    EXPECT_FALSE(create());
    // Nothing after the editor ran: no engine storage, no preset load telling the host.
    EXPECT_EQ(testing_hooks::allocationCount(), 0);
    EXPECT_EQ(host.countCalls(audioMasterUpdateDisplay), 0u);

    // The next creation starts afresh.
    testing_hooks::setEditorFactory(nullptr);
    EXPECT_TRUE(create());
}

TEST_F(InstanceTest, EngineThatCannotInitialiseRefusesTheInstance)
{
    testing_hooks::resetAllocationCount();
    ASSERT_TRUE(create());
    const long allocations = testing_hooks::allocationCount();
    ASSERT_GT(allocations, 0);
    host.unload();

    // Every allocation a construction makes is the engine's initialisation; failing any one of
    // them refuses the instance, which then goes without a leak.
    for (long n : {1L, 2L, allocations / 2, allocations - 1, allocations}) {
        testing_hooks::failAllocationAt(n);
        EXPECT_FALSE(create()) << "allocation " << n << " of " << allocations;
        testing_hooks::failAllocationAt(0);
    }
    EXPECT_TRUE(create());
}

// The editor goes before the shared services it may still use, closed first when open.
struct EditorEvents {
    bool closed = false;
    bool closedBeforeDeleted = false;
    int instancesAtDeletion = -1;
};
EditorEvents gEditorEvents;

class WatchedEditor : public MorvoxEditor {
public:
    using MorvoxEditor::MorvoxEditor;
    void close() override
    {
        gEditorEvents.closed = true;
        MorvoxEditor::close();
    }
    ~WatchedEditor() override
    {
        gEditorEvents.closedBeforeDeleted = gEditorEvents.closed;
        gEditorEvents.instancesAtDeletion = VstInstInterface::instanceCount();
    }
};

TEST_F(InstanceTest, OpenEditorIsClosedAndDeletedBeforeTheSharedServicesGo)
{
    gEditorEvents = {};
    testing_hooks::setEditorFactory(
        [](EditorHost& h, AudioEffect* e) -> MorvoxEditor* { return new WatchedEditor(h, e); });
    ASSERT_TRUE(create());
    ASSERT_EQ(VstInstInterface::instanceCount(), 1);
    // No host window: the editor is built offscreen.
    host.dispatch(effEditOpen, 0, 0, nullptr);
    ASSERT_TRUE(instance().guiEditor()->isOpen());
    host.unload();
    EXPECT_TRUE(gEditorEvents.closedBeforeDeleted);
    EXPECT_EQ(gEditorEvents.instancesAtDeletion, 1);  // this last instance still holds them
    EXPECT_EQ(VstInstInterface::instanceCount(), 0);
}

} // namespace
} // namespace morvox
