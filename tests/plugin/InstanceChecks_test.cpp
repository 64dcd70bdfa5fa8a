// The instrument linked in, created through its entry by the test host: host checks, what reaches
// the host from the editor's side, and construction that fails part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

    // One host block: MIDI first, then the replacing callback, with the host's inputs when given.
    void block(const std::vector<host::MidiMessage>& midi = {}, float* inputLeft = nullptr, int frames = kFrames)
    {
        if (!midi.empty()) {
            std::vector<VstMidiEvent> events(midi.size());
            std::vector<VstEvent*> pointers;
            for (size_t i = 0; i < midi.size(); ++i) {
                events[i].type = kVstMidiType;
                events[i].byteSize = sizeof(VstMidiEvent);
                events[i].deltaFrames = midi[i].deltaFrames;
                events[i].midiData[0] = static_cast<char>(midi[i].status);
                events[i].midiData[1] = static_cast<char>(midi[i].data1);
                events[i].midiData[2] = static_cast<char>(midi[i].data2);
                pointers.push_back(reinterpret_cast<VstEvent*>(&events[i]));
            }
            std::vector<unsigned char> list(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
            auto* e = reinterpret_cast<VstEvents*>(list.data());
            e->numEvents = static_cast<VstInt32>(pointers.size());
            std::memcpy(e->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
            host.dispatch(effProcessEvents, 0, 0, e);
        }
        left.assign(kFrames, 0.0f);
        right.assign(kFrames, 0.0f);
        std::vector<float> silentInput(kFrames, 0.0f);
        float* inputs[2] = {inputLeft ? inputLeft : silentInput.data(), silentInput.data()};
        float* outputs[2] = {left.data(), right.data()};
        host.effect()->processReplacing(host.effect(), inputs, outputs, frames);
    }

    static constexpr int kFrames = 256;
    std::vector<float> left, right;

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

// --- State the editor reads and writes -------------------------------------------------------------

// After a preset that leaves the wheel, the LFO's AM input and the LFO's outputs free, the wheel
// is patched to the LFO's AM with a vibrato default; a preset that uses any of them is left alone.
TEST_F(InstanceTest, PresetLoadedGivesTheWheelAVibratoUnlessThePresetUsesIt)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    EXPECT_EQ(m.presetLoaded(), 1);
    EXPECT_EQ(m.getParameter(ParamAmountAmLfo), 0.5f);
    EXPECT_EQ(m.getParameter(ParamDepthVibrato), 1.0f);
    EXPECT_EQ(m.getParameter(ParamSpeedLfo), 0.5f);
    EXPECT_EQ(m.getParameter(ParamDelaiVibrato), 0.0f);
    void* chunk = nullptr;
    m.getChunk(&chunk, false);
    float amInput = 0.0f;
    std::memcpy(&amInput, static_cast<char*>(chunk) + kParams[ParamInAmLfo].offset, sizeof amInput);
    EXPECT_EQ(amInput, 60.0f);
    EXPECT_EQ(m.patchedSource(cableJack(ParamInAmLfo)), OUTPUT_MOLETTE);

    // Now the wheel is in use.
    m.setParameter(ParamDepthVibrato, 0.25f);
    EXPECT_EQ(m.presetLoaded(), 3);
    EXPECT_EQ(m.getParameter(ParamDepthVibrato), 0.25f);

    // The AM input taken by another output, or an LFO output in use elsewhere.
    for (const auto& [id, source] : {std::pair{ParamInAmLfo, static_cast<float>(OUTPUT_SAW_OSC1)},
                                     std::pair{ParamInLeftMixer, static_cast<float>(OUTPUT_SINE_LFO)}}) {
        SCOPED_TRACE(id);
        m.setParameter(ParamInAmLfo, -1.0f);
        m.setParameter(id, source);
        EXPECT_EQ(m.presetLoaded(), 2);
        EXPECT_EQ(m.getParameter(ParamDepthVibrato), 0.25f) << "nothing changed";
        m.setParameter(id, -1.0f);
    }
}

TEST_F(InstanceTest, LampsShowLinksStepsAndInputActivity)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    host.start(44100.0f, kFrames);
    for (int kind : {1, 2, 3})
        EXPECT_EQ(m.getLightState(kind), 0) << kind;
    m.setParameter(ParamLink56VoltageProcessor, 1.0f);
    EXPECT_EQ(m.getLightState(2), 1);
    EXPECT_EQ(m.getLightState(1) + m.getLightState(3), 0);

    // The lamps are the sequencer's, one step or one per row of eight.
    auto lamps = [&m] {
        std::string lit;
        for (int kind = 4; kind <= 19; ++kind)
            lit += m.getLightState(kind) ? '1' : '0';
        return lit;
    };
    auto engineLamps = [&m] {
        std::string lit;
        for (int step = 1; step <= 16; ++step)
            lit += m.engine().isSequencerStepLit(step) ? '1' : '0';
        return lit;
    };
    for (float sixteen : {1.0f, 0.0f}) {
        m.setParameter(ParamSelect16Sequenceur, sixteen);
        block();
        const std::string lit = lamps();
        EXPECT_EQ(lit, engineLamps());
        const auto count = std::count(lit.begin(), lit.end(), '1');
        EXPECT_TRUE(count == 1 || count == 2) << lit;
    }
    const std::string before = lamps();
    m.getLightState(20);
    m.setParameter(ParamSequencerNextStep, 1.0f);
    block();
    m.setParameter(ParamSequencerNextStep, 0.0f);
    block();
    EXPECT_NE(lamps(), before);
    EXPECT_EQ(lamps(), engineLamps());
    EXPECT_EQ(m.getLightState(20), 1) << "the step changed";
    EXPECT_EQ(m.getLightState(20), 0) << "reading clears it";

    // Input activity, once per reading.
    m.setParameter(ParamAmountExternalAudio, 1.0f);
    m.setParameter(ParamInLeftMixer, static_cast<float>(OUTPUT_EXTERNAL_AUDIO));
    block();
    m.getLightState(0);
    std::vector<float> input(kFrames, 0.5f);
    block({}, input.data());
    EXPECT_EQ(m.getLightState(0), 1);
    EXPECT_EQ(m.getLightState(0), 0);
    for (int kind : {-1, 21, 1000})
        EXPECT_EQ(m.getLightState(kind), 0) << kind;
}

// A curve from the editor lands in the program (and the chunk) and is switched on; an index
// outside 0..3 means the last curve.
TEST_F(InstanceTest, TrackingCurveFromTheEditor)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    std::vector<float> points(kCurvePoints);
    for (int k : {0, 2, 7, -1}) {
        SCOPED_TRACE(k);
        for (int i = 0; i < kCurvePoints; ++i)
            points[size_t(i)] = static_cast<float>(i + k) / 300.0f;
        m.setTrackingCurve(k, points.data());
        const int curve = k >= 0 && k < 4 ? k : 3;
        EXPECT_TRUE(std::equal(points.begin(), points.end(), m.trackingCurveData(curve)));
        std::vector<float> copy(kCurvePoints);
        m.copyTrackingCurve(curve, copy.data());
        EXPECT_EQ(copy, points);
        void* chunk = nullptr;
        m.getChunk(&chunk, false);
        EXPECT_EQ(std::memcmp(static_cast<char*>(chunk) + offsetof(ProgramRecord, curves) + curve * kCurvePoints * sizeof(float),
                              points.data(), points.size() * sizeof(float)),
                  0);
    }
    m.setTrackingCurve(0, nullptr);
    EXPECT_EQ(m.trackingCurveData(0)[1], 1.0f / 300.0f) << "no points, no change";
}

// A host that throws from its callbacks (the time, automation, the display) leaves the engine
// queue out of direct mode and the audio thread's writes in their bookkeeping.
TEST_F(InstanceTest, ThrowingHostLeavesNoDirectModeBehind)
{
    ASSERT_TRUE(create());
    CMorvox& m = instance();
    host.start(44100.0f, kFrames);
    host.answerOverride = [](VstInt32 opcode, void*) -> std::optional<VstIntPtr> {
        if (opcode == audioMasterUpdateDisplay || opcode == audioMasterAutomate || opcode == audioMasterGetTime)
            throw std::runtime_error("host failure");
        return std::nullopt;
    };
    block({{0, 0xE0, 0, 0x60}, {0, 0xC0, 3, 0}});
    block();
    EXPECT_FALSE(m.writesGoStraightToEngine());
    EXPECT_EQ(m.getParameter(ParamPitchBendWheel), 0.75f);
    host.dispatch(effSetProgram, 0, 0);
    EXPECT_FALSE(m.writesGoStraightToEngine());
    m.setParameter(ParamCoarseTuneFilter, 0.25f);
    EXPECT_EQ(m.getParameter(ParamCoarseTuneFilter), 0.25f);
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
    instance().guiEditor()->open(nullptr);
    ASSERT_TRUE(instance().guiEditor()->isOpen());
    host.unload();
    EXPECT_TRUE(gEditorEvents.closedBeforeDeleted);
    EXPECT_EQ(gEditorEvents.instancesAtDeletion, 1);  // this last instance still holds them
    EXPECT_EQ(VstInstInterface::instanceCount(), 0);
}

} // namespace
} // namespace morvox
