// The instrument linked in: its place in the preset library, the selectors with their wrap-around,
// loading, saving (also through "All"), saving as new, and the place after a chunk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "Clock.h"
#include "LibraryLock.h"
#include "MorvoxToolbar.h"
#include "ParametresFile.h"
#include "PresetLibraryFixture.h"
#include "VstHost.h"

namespace morvox {
namespace {

using namespace vst2;
using namespace morvox::testing;
using namespace std::string_literals;

// A preset file that sets the filter's fine tune, which tells the presets apart.
std::string presetFile(float fineTune)
{
    char line[64];
    std::snprintf(line, sizeof line, "FINE_TUNE_FILTER %e\n", static_cast<double>(fineTune));
    return "Nom du fichier      : x\n"s + line;
}

class InstancePresets : public ::testing::Test {
protected:
    // Banks A (sub-banks S with presets a0 a1 a2, and T with t0) and B (S with b0), each preset
    // with its own fine tune.
    void SetUp() override
    {
        writeTree(data, {{"A", {{"S", {"a0", "a1", "a2"}}, {"T", {"t0"}}}}, {"B", {{"S", {"b0"}}}}});
        const struct { const char* path; float tune; } tunes[] = {
            {"save/P0/B0/I0", 0.10f}, {"save/P0/B0/I1", 0.11f}, {"save/P0/B0/I2", 0.12f},
            {"save/P0/B1/I0", 0.20f}, {"save/P1/B0/I0", 0.30f}};
        for (const auto& t : tunes)
            data.put(std::string(t.path) + "/Parametres", presetFile(t.tune));
    }

    CMorvox& create()
    {
        EXPECT_TRUE(host.attach(&vstPluginEntry));
        return *static_cast<CMorvox*>(AudioEffect::fromAeffect(host.effect()));
    }

    float tune(CMorvox& m) { return m.getParameter(ParamFineTuneFilter); }

    ScopedDataFolder data;
    host::VstHost host;
};

// Another process that shares the data folder (the test writes its running marker beside this
// one's) adds a preset and marks this one as modified: the open editor's idle reloads the library
// on every 42nd slow tick, and a program change then plays the new preset.
TEST_F(InstancePresets, TheEditorsIdleReloadsALibraryAnotherProcessChanged)
{
    ManualClock clock;
    ScopedClock clockInUse(clock);
    CMorvox& m = create();
    ASSERT_EQ(m.presetStore().ownIndex(), 1);
    MorvoxEditor& editor = *m.morvoxEditor();
    ASSERT_TRUE(editor.open(nullptr));
    auto slowTicks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(51);
            editor.idle();
        }
    };
    // The other process's running marker beside this one's.
    ASSERT_TRUE(std::filesystem::exists(data / "Morvox/running1"));
    LiveMarker otherProcess;
    ASSERT_TRUE(otherProcess.create((data / "Morvox/running2").string()));
    auto changeOnDisk = [&](int preset, float fineTune) {
        const std::string folder = "save/P1/B0/I" + std::to_string(preset);
        data.put(folder + "/NomInstrument", std::string("b").append(std::to_string(preset)));
        data.put(folder + "/Parametres", presetFile(fineTune));
        data.put("modified1", "");
    };
    changeOnDisk(1, 0.77f);
    slowTicks(41);
    EXPECT_EQ(m.presetStore().presetCount(1, 0), 1) << "checked before the 42nd slow tick";
    slowTicks(1);
    EXPECT_EQ(m.presetStore().presetCount(1, 0), 2);
    EXPECT_FALSE(std::filesystem::exists(data / "modified1"));

    // Bank B, its sub-bank S, its second preset: the one the other process added.
    host.start(44100.0f, 256);
    std::vector<float> left, right;
    host.render({{0, 0xB0, 0, 2}, {0, 0xB0, 32, 1}, {0, 0xC0, 1, 0}}, {}, left, right, 256);
    EXPECT_EQ(m.currentNames().preset, "b1");
    EXPECT_FLOAT_EQ(tune(m), 0.77f);

    // The next check is 42 slow ticks after that one.
    changeOnDisk(2, 0.88f);
    slowTicks(41);
    EXPECT_EQ(m.presetStore().presetCount(1, 0), 2);
    slowTicks(1);
    EXPECT_EQ(m.presetStore().presetCount(1, 0), 3);
    host.stop();
    editor.close();
}

TEST_F(InstancePresets, StartsAtAllSubBankSevenPreset110AsFarAsTheLibraryGoes)
{
    CMorvox& m = create();
    // "All" is bank 2; its sub-banks are S (a0 a1 a2 b0) and T: sub-bank 1, preset 0.
    EXPECT_EQ(m.currentPlace(), (PresetPlace{2, 1, 0}));
    EXPECT_FLOAT_EQ(tune(m), 0.20f);
    EXPECT_EQ(m.currentNames(), (PresetNames{"All", "T", "t0"}));
    ProgramRecord record = m.getCurrentProgram();
    EXPECT_STREQ(record.path, "All/T/t0");
}

// A host that processes before resume (the order does not allow it, but hosts do): even with the
// library's first read slowed down, the constructor returns only once it is done, so a sub-bank
// select and a program change in the first block play their preset in that block.
TEST_F(InstancePresets, AProgramChangeBeforeResumeLandsInItsBlock)
{
    ReadyPrograms::setWorkerReadHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    CMorvox& m = create();
    ReadyPrograms::setWorkerReadHook({});
    VstMidiEvent select{}, change{};
    select.type = change.type = kVstMidiType;
    select.byteSize = change.byteSize = sizeof(VstMidiEvent);
    select.midiData[0] = char(0xB0), select.midiData[1] = 32, select.midiData[2] = 0; // sub-bank S of "All"
    change.midiData[0] = char(0xC0), change.midiData[1] = 2;                          // a2
    struct {
        VstInt32 numEvents = 2;
        VstIntPtr reserved = 0;
        VstEvent* events[2];
    } list;
    list.events[0] = reinterpret_cast<VstEvent*>(&select);
    list.events[1] = reinterpret_cast<VstEvent*>(&change);
    host.dispatch(effProcessEvents, 0, 0, &list);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    host.effect()->processReplacing(host.effect(), nullptr, outs, 256);
    EXPECT_FLOAT_EQ(tune(m), 0.12f);
    EXPECT_EQ(m.currentNames(), (PresetNames{"All", "S", "a2"}));
}

TEST_F(InstancePresets, SelectorsWrapAround)
{
    CMorvox& m = create();
    m.selectPreset(3, 0, 0); // past the last bank: the first
    EXPECT_EQ(m.currentPlace(), (PresetPlace{0, 0, 0}));
    EXPECT_FLOAT_EQ(tune(m), 0.10f);
    m.selectPresetInSubBank(-1);
    EXPECT_EQ(m.currentPlace(), (PresetPlace{0, 0, 2}));
    EXPECT_FLOAT_EQ(m.getCurrentProgram().slots[(1040 - 36) / 4], 2.0f / 3.0f); // the preset's position
    m.selectPresetInSubBank(3);
    EXPECT_EQ(m.currentPlace().preset, 0);
    m.selectPresetInSubBank(2);
    m.selectBank(1); // B has one preset in S: the preset index goes to 0
    EXPECT_EQ(m.currentPlace(), (PresetPlace{1, 0, 0}));
    EXPECT_FLOAT_EQ(tune(m), 0.30f);
    m.selectBank(-1); // the last bank is "All"
    EXPECT_EQ(m.currentPlace(), (PresetPlace{2, 0, 0}));
    m.selectSubBank(5); // past the end: the first
    m.selectPresetInSubBank(3); // S of "All" holds a0 a1 a2 b0
    EXPECT_FLOAT_EQ(tune(m), 0.30f);
    EXPECT_EQ(m.currentNames(), (PresetNames{"All", "S", "b0"}));
    EXPECT_EQ(m.processLock()->lockCount(), 0);
}

// The loader re-applies every step value as part of a whole program, not as an edit: a stopped
// sequencer stays on its step instead of following each value written to the last one.
TEST_F(InstancePresets, LoadingAPresetLeavesAStoppedSequencerOnItsStep)
{
    CMorvox& m = create();
    host.start(44100.0f, 256);
    std::vector<float> left, right;
    for (const PresetPlace place : {PresetPlace{0, 0, 1}, PresetPlace{1, 0, 0}}) {
        m.selectPreset(place.bank, place.subBank, place.preset);
        host.render({}, {}, left, right, 256);
        EXPECT_TRUE(m.engine().isSequencerStepLit(1));
        for (int step = 2; step <= 16; ++step)
            EXPECT_FALSE(m.engine().isSequencerStepLit(step)) << step;
    }
    host.stop();
}

TEST_F(InstancePresets, APresetThatCannotBeReadChangesNothing)
{
    // An empty sub-bank, and a preset whose file is gone when the library is read. Another
    // process runs beside this one, so that the tree is not repaired (which would give the
    // preset an empty file).
    data.put("save/P1/B1/NomBanque", "Empty");
    std::filesystem::remove(data / "save/P0/B0/I2/Parametres");
    std::filesystem::create_directories(data / "Morvox");
    LiveMarker otherProcess;
    ASSERT_TRUE(otherProcess.create((data / "Morvox/running1").string()));
    CMorvox& m = create();
    m.selectPreset(0, 0, 1);
    m.setParameter(ParamResonanceFilter, 0.77f);
    const ProgramRecord before = m.getCurrentProgram();
    m.selectPresetInSubBank(2);
    EXPECT_EQ(m.loadCurrentPreset(), 1);
    const ProgramRecord kept = m.getCurrentProgram();
    for (int32_t id = 0; id < ParamFichierMenu; ++id) // the place moved, the sound did not
        EXPECT_EQ(storedValue(kept, id), storedValue(before, id)) << id;
    EXPECT_EQ(m.getParameter(ParamResonanceFilter), 0.77f);
    m.selectPreset(1, 1, 0); // the empty sub-bank: nothing to divide by
    EXPECT_EQ(m.currentPlace(), (PresetPlace{1, 1, 0}));
    EXPECT_EQ(m.getParameter(ParamResonanceFilter), 0.77f);
    const ProgramRecord after = m.getCurrentProgram();
    EXPECT_EQ(after.slots[(1040 - 36) / 4], 0.0f);
}

// A save keeps the attribute lines of the file it replaces.
TEST_F(InstancePresets, ASaveKeepsTheAttributeLinesOfTheFileItReplaces)
{
    data.put("save/P0/B0/I1/Parametres", "Nom du fichier      : x\n@ATTR type=pad\nFINE_TUNE_FILTER 0.5\n");
    CMorvox& m = create();
    m.selectPreset(0, 0, 1);
    m.setParameter(ParamResonanceFilter, 0.625f);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    const std::string saved = data.get("save/P0/B0/I1/Parametres");
    EXPECT_NE(saved.find("\n@ATTR type=pad\n"), std::string::npos) << saved.substr(0, 200);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    EXPECT_EQ(data.get("save/P0/B0/I1/Parametres"), saved);
}

// Another process that shares the data folder reads a preset's sound again once it is saved over,
// also when no name changed.
TEST_F(InstancePresets, ASaveOverAPresetMarksTheOtherProcesses)
{
    CMorvox& m = create();
    LiveMarker otherProcess;
    ASSERT_TRUE(otherProcess.create((data / "Morvox/running2").string()));
    m.selectPreset(0, 0, 1);
    m.setParameter(ParamResonanceFilter, 0.625f);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    EXPECT_TRUE(std::filesystem::exists(data / "modified2"));
}

TEST_F(InstancePresets, SaveAndLoadAgain)
{
    CMorvox& m = create();
    m.selectPreset(0, 0, 1);
    m.setParameter(ParamResonanceFilter, 0.625f);
    m.setParameter(ParamWidthOsc1, 0.3f);
    float curve[kCurvePoints];
    for (int i = 0; i < kCurvePoints; ++i)
        curve[i] = static_cast<float>(i) / 254.0f;
    m.setTrackingCurve(2, curve);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    EXPECT_NE(data.get("save/P0/B0/I1/Parametres").find("RESONANCE_FILTER 6.250000e-01\n"), std::string::npos);

    EXPECT_EQ(m.saveAsNewPreset(0, 0), 0); // "Default0" sorts first in S
    EXPECT_EQ(m.currentNames(), (PresetNames{"A", "S", "Default0"}));
    EXPECT_EQ(m.currentPlace(), (PresetPlace{0, 0, 0}));
    EXPECT_EQ(m.presetStore().presetCount(0, 0), 4);
    m.setParameter(ParamResonanceFilter, 0.1f);
    m.selectPreset(0, 0, 2); // a1, saved above
    EXPECT_FLOAT_EQ(tune(m), 0.11f);
    EXPECT_EQ(m.getParameter(ParamResonanceFilter), 0.625f);
    EXPECT_EQ(m.getParameter(ParamWidthOsc1), 0.3f); // encoded: exactly
    EXPECT_FLOAT_EQ(m.trackingCurveData(2)[100], 100.0f / 254.0f);
    m.selectPreset(0, 0, 0);
    EXPECT_EQ(m.getParameter(ParamResonanceFilter), 0.625f);
    EXPECT_STREQ(m.getCurrentProgram().path, "A/S/Default0");

    EXPECT_EQ(m.saveAsNewBank(), 0);
    EXPECT_EQ(m.currentNames(), (PresetNames{"Default0", "Default0", "Default0"}));
    EXPECT_EQ(m.bankName(m.currentPlace().bank), "Default0");
    EXPECT_TRUE(m.isUserBank(m.currentPlace().bank));
}

TEST_F(InstancePresets, ToolbarSaveAsOverAPresetKeepsTheEditedSoundAfterAReload)
{
    {
        CMorvox& m = create();
        m.selectPreset(0, 0, 0); // a0
        m.guiEditor()->open(nullptr);
        MorvoxToolbar* toolbar = m.morvoxEditor()->toolbar();
        ASSERT_NE(toolbar, nullptr);

        // Next and previous step through the sub-bank and load what they reach.
        CControl* next = toolbar->control(MorvoxToolbar::TagNext);
        next->setValue(1.0f);
        toolbar->valueChanged(next);
        EXPECT_EQ(m.currentPlace(), (PresetPlace{0, 0, 1}));
        EXPECT_FLOAT_EQ(tune(m), 0.11f);
        CControl* previous = toolbar->control(MorvoxToolbar::TagPrevious);
        previous->setValue(1.0f);
        toolbar->valueChanged(previous);
        EXPECT_FLOAT_EQ(tune(m), 0.10f);
        toolbar->idle();

        m.setParameter(ParamResonanceFilter, 0.375f);
        COptionMenu* target = toolbar->saveAsMenu()->getSubMenu(0)->getSubMenu(0); // A / S
        ASSERT_NE(target, nullptr);
        target->choose(2); // over a2
        EXPECT_EQ(m.currentNames(), (PresetNames{"A", "S", "a2"}));
        EXPECT_EQ(m.getParameter(ParamResonanceFilter), 0.375f) << "the target was loaded over the edit";
        host.dispatch(effEditClose, 0, 0, nullptr);
        host.unload();
    }
    CMorvox& again = create();
    again.selectPreset(0, 0, 2);
    EXPECT_EQ(again.currentNames(), (PresetNames{"A", "S", "a2"}));
    EXPECT_EQ(again.getParameter(ParamResonanceFilter), 0.375f);
    EXPECT_FLOAT_EQ(tune(again), 0.10f) << "a2 now holds the edited a0";
}

TEST_F(InstancePresets, SavingThroughAllWritesTheOriginPreset)
{
    CMorvox& m = create();
    m.selectPreset(2, 0, 3); // b0 through "All"
    EXPECT_EQ(m.currentNames(), (PresetNames{"All", "S", "b0"}));
    m.setParameter(ParamResonanceFilter, 0.5f);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    const std::string file = data.get("save/P1/B0/I0/Parametres");
    EXPECT_EQ(file.rfind("Nom du fichier      : B\nNom de la banque    : S\nNom de l'instrument : b0\n", 0), 0u);
    EXPECT_NE(file.find("RESONANCE_FILTER 5.000000e-01\n"), std::string::npos);
    EXPECT_EQ(m.bankName(0), "A");
    EXPECT_EQ(m.bankName(1), "B");
    EXPECT_EQ(m.presetStore().bankCountWithAll(), 3);
}

TEST_F(InstancePresets, ASaveTheLibraryRefusesWritesNothingAndSaysSo)
{
    CMorvox& m = create();
    m.selectPreset(0, 0, 1); // a1
    const std::string before = data.get("save/P0/B0/I1/Parametres");
    // The bank's name file cannot be rewritten for a new bank name: a folder stands in its place.
    std::filesystem::remove(data.path() / "save/P0/NomPreset");
    std::filesystem::create_directories(data.path() / "save/P0/NomPreset/in-the-way");
    m.setParameter(ParamResonanceFilter, 0.5f);
    m.setSaveNames({ "B", "S", "a1" });
    EXPECT_EQ(m.saveCurrentPreset(), 1);
    EXPECT_EQ(data.get("save/P0/B0/I1/Parametres"), before);
    // Nothing was renamed: the next save goes over a1 under its names.
    EXPECT_EQ(m.currentNames(), (PresetNames{ "A", "S", "a1" }));
    EXPECT_EQ(m.saveNames(), (PresetNames{ "A", "S", "a1" }));
}

TEST_F(InstancePresets, AChunkFindsItsPresetByName)
{
    CMorvox& m = create();
    m.selectPreset(0, 0, 2); // a2
    const std::vector<uint8_t> chunk = host.getChunk();
    // Another instance adds a preset that sorts before a2.
    std::string name = "a10";
    EXPECT_EQ(m.presetStore().addPreset(name, 0, 0), kStoreOk);
    m.selectPreset(1, 0, 0);
    host.setChunk(chunk);
    EXPECT_EQ(m.currentNames(), (PresetNames{"A", "S", "a2"}));
    EXPECT_EQ(m.currentPlace(), (PresetPlace{0, 0, 3}));
    // A save after the chunk, into a preset the library no longer has, creates it.
    EXPECT_EQ(m.presetStore().removeBank(0), kStoreOk);
    ASSERT_EQ(m.saveCurrentPreset(), 0);
    const int32_t bank = m.presetStore().findBank("A");
    ASSERT_GE(bank, 0);
    EXPECT_EQ(m.presetStore().presetName(bank, 0, 0), "a2");
}

} // namespace
} // namespace morvox
