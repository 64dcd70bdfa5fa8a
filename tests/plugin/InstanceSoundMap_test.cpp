// The sound map against the instrument itself: what the pad applies reaches the plug-in's program
// and its engine through the plug-in's own paths; with our own bank as the library, a click on a
// marker loads that preset, and a morph between two of its presets lands between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "GuiSupport.h"
#include "MapTestSupport.h"
#include "Morpher.h"
#include "MorvoxToolbar.h"
#include "PresetBrowser.h"
#include "PresetMapData.h"
#include "SoundMapOfOurBank.h"
#include "TestDataFolder.h"
#include "ValueCurves.h"
#include "VstHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvox {
namespace {

PresetMapRecord record(int id, const char* name)
{
    PresetMapRecord r;
    r.presetId = id;
    setMapName(r.name, name);
    return r;
}

TEST(InstanceSoundMap, PadMorphHalfWayGivesParametersBetweenTheSnapshots)
{
    ScopedDataFolder data;
    host::VstHost host;
    ASSERT_TRUE(host.attach(&vstPluginEntry));
    auto& plugin = *static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(host.effect()));
    ASSERT_TRUE(isGuiSupportRunning());
    const PresetMapRecord north = record(1001001, "North"), south = record(1001002, "South");

    onMessageThread([&] {
        CMorpherComponent pad(plugin);
        plugin.setParameter(0, 0.2f);   // a knob
        plugin.setParameter(119, 0.0f); // a switch
        plugin.setParameter(264, 3.0f); // the receive channel
        pad.storeSnapshot(&north, 0);
        plugin.setParameter(0, 0.8f);
        plugin.setParameter(119, 1.0f);
        plugin.setParameter(264, 10.0f);
        pad.storeSnapshot(&south, 2);

        pad.beginMorphAt({ 256.0f, 256.0f });
        EXPECT_NEAR(plugin.getParameter(0), 0.5f, 1e-6f);
        EXPECT_EQ(plugin.getParameter(119), 0.0f); // taken from one source, not blended
        EXPECT_EQ(plugin.getParameter(264), 3.0f);
        EXPECT_EQ(plugin.processLock()->lockCount(), 0);

        pad.dragMorphAt({ 256.0f, 400.0f }); // towards S: the knob follows, the switch stays
        const float dragged = plugin.getParameter(0);
        EXPECT_GT(dragged, 0.5f);
        EXPECT_LT(dragged, 0.8f);
        EXPECT_EQ(plugin.getParameter(119), 0.0f);
        pad.endMorphNow();
    });

    // The audio goes on with the morphed program.
    host.start(44100.0f, 256);
    std::vector<float> left, right;
    host.render({}, {}, left, right, 1024);
    ASSERT_EQ(left.size(), 1024u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    host.stop();
}

// The instrument with our own bank autoloaded, and the sound map built from it.
class InstanceSoundMapOfOurBank : public ::testing::Test
{
protected:
    void SetUp() override
    {
        putOurBank(data);
        ASSERT_TRUE(host.attach(&vstPluginEntry));
        plugin = static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(host.effect()));
        ASSERT_EQ(buildMapOf(*plugin), MapBuildOutcome::Completed);
        for (int id = plugin->nextPresetId(-1); id >= 0; id = plugin->nextPresetId(id))
            ids[plugin->presetNameById(id)] = id;
        host.start(44100.0f, 256);
    }
    void TearDown() override { host.stop(); }

    std::vector<float> parameters()
    {
        std::vector<float> values;
        for (int id = plugin->nextParameter(-1); id >= 0; id = plugin->nextParameter(id))
            values.push_back(plugin->getProgramParameter(id, nullptr));
        return values;
    }

    // Half a second of a chord, after the program has settled.
    std::vector<float> renderChord()
    {
        std::vector<float> left, right;
        host.render({}, {}, left, right, 11025);
        std::vector<host::MidiMessage> midi;
        for (int note : { 48, 60, 64, 67 })
            midi.push_back({ 0, 0x90, uint8_t(note), 100 });
        host.render(midi, {}, left, right, 22050);
        midi.clear();
        for (int note : { 48, 60, 64, 67 })
            midi.push_back({ 0, 0x80, uint8_t(note), 0 });
        std::vector<float> silence, ignored;
        host.render(midi, {}, silence, ignored, 44100);
        return left;
    }

    ScopedDataFolder data;
    host::VstHost host;
    CMorvox* plugin = nullptr;
    std::map<std::string, int> ids;
};

// The preset text's plain values by parameter id (cables, which name jacks, are left out).
std::map<int, float> presetFileValues(const std::string& relativePath)
{
    std::map<int, float> values;
    std::ifstream in(std::string(MORVOX_PRESET_DIR) + "/" + relativePath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        float value = 0.0f;
        if (!(fields >> key >> value))
            continue;
        for (int id = 0; id < ParamCount; ++id)
            if (kParams[std::size_t(id)].key == key && kParams[std::size_t(id)].kind != ParamKind::Cable)
                values[id] = value;
    }
    return values;
}

TEST_F(InstanceSoundMapOfOurBank, AClickOnAMarkerLoadsThatPreset)
{
    ASSERT_EQ(ids.count("ElectricPiano"), 1u);
    const int wanted = ids["ElectricPiano"];
    ASSERT_NE(plugin->currentPresetId(), wanted);
    const std::vector<float> before = renderChord();

    std::unique_ptr<CPresetBrowser> browser;
    PresetMapButton* marker = nullptr;
    onMessageThread([&] {
        browser = std::make_unique<CPresetBrowser>(*plugin);
        ASSERT_EQ(browser->map().markerCount(), ids.size());
        for (std::size_t i = 0; i < browser->map().markerCount(); ++i)
            if (browser->map().marker(i).record()->presetId == wanted)
                marker = &browser->map().marker(i);
        ASSERT_NE(marker, nullptr);
        ASSERT_TRUE(marker->isVisible());
        marker->triggerClick(); // delivered as the button's own click, from the message loop
    });
    ASSERT_NE(marker, nullptr);
    deliverQueuedMessages();

    EXPECT_EQ(plugin->currentPresetId(), wanted);
    EXPECT_EQ(plugin->currentNames().preset, "ElectricPiano");
    const std::map<int, float> stored = presetFileValues("Keyboards/01-ElectricPiano.txt");
    ASSERT_GE(stored.size(), 20u);
    for (const auto& [id, value] : stored)
        EXPECT_NEAR(plugin->getProgramParameter(id, nullptr), value, 1e-6f) << kParams[std::size_t(id)].key;
    onMessageThread([&] {
        ASSERT_NE(browser->current(), nullptr);
        EXPECT_EQ(browser->current()->presetId, wanted);
        EXPECT_TRUE(marker->getToggleState()); // highlighted as the current preset
    });

    const std::vector<float> after = renderChord();
    ASSERT_EQ(after.size(), before.size());
    double difference = 0.0;
    for (std::size_t i = 0; i < after.size(); ++i)
        difference += std::fabs(double(after[i]) - double(before[i]));
    EXPECT_GT(difference / double(after.size()), 1e-3);
    onMessageThread([&] { browser.reset(); });
}

// A MIDI program change (with its bank selects), a choice in the toolbar's preset menus and a
// click on a marker of the map load a preset alike: the program the preset's file gives, the
// same from each, and the toolbar then names the preset the engine plays.
TEST_F(InstanceSoundMapOfOurBank, MidiTheToolbarAndTheMapLoadAlikeAndTheToolbarNamesTheLoadedPreset)
{
    ASSERT_EQ(ids.count("ElectricPiano"), 1u);
    ASSERT_EQ(ids.count("SawBass"), 1u);
    const int wanted = ids["ElectricPiano"];
    const int other = ids["SawBass"];
    MorvoxEditor& editor = *plugin->morvoxEditor();
    ASSERT_TRUE(editor.open(nullptr));
    MorvoxToolbar* toolbar = editor.toolbar();
    ASSERT_NE(toolbar, nullptr);
    auto shownName = [&] {
        editor.idle();
        std::string name;
        onMessageThread([&] {
            toolbar->idle();
            name = toolbar->presetFieldText();
        });
        return name;
    };

    auto byMidi = [&](int id) {
        const PresetPlace p = decodePresetId(id);
        std::vector<float> left, right;
        host.render(
            {{0, 0xB0, 0, uint8_t(p.bank + 1)}, {0, 0xB0, 32, uint8_t(p.subBank + 1)}, {0, 0xC0, uint8_t(p.preset), 0}},
            {}, left, right, 256);
    };
    auto byToolbar = [&](int id) {
        const PresetPlace p = decodePresetId(id);
        onMessageThread([&] {
            std::function<bool(COptionMenu*)> choose = [&](COptionMenu* menu) {
                for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
                    if (COptionMenu* sub = menu->getSubMenu(i)) {
                        if (choose(sub))
                            return true;
                        continue;
                    }
                    const MorvoxToolbar::MenuAction* a = toolbar->actionOf(menu, i);
                    if (a && a->kind == MorvoxToolbar::MenuAction::SelectPreset && a->bank == p.bank &&
                        a->subBank == p.subBank && a->preset == p.preset) {
                        menu->choose(i);
                        return true;
                    }
                }
                return false;
            };
            ASSERT_TRUE(choose(toolbar->bankMenu())) << "no menu entry for preset " << id;
        });
    };
    std::unique_ptr<CPresetBrowser> browser;
    onMessageThread([&] { browser = std::make_unique<CPresetBrowser>(*plugin); });
    auto byMap = [&](int id) {
        onMessageThread([&] {
            for (std::size_t i = 0; i < browser->map().markerCount(); ++i)
                if (browser->map().marker(i).record()->presetId == id)
                    browser->map().marker(i).triggerClick();
        });
        deliverQueuedMessages();
    };

    const std::map<int, float> stored = presetFileValues("Keyboards/01-ElectricPiano.txt");
    ASSERT_GE(stored.size(), 20u);
    std::vector<ProgramRecord> loaded;
    for (const auto& load : std::vector<std::function<void(int)>>{byMidi, byToolbar, byMap}) {
        load(other);
        ASSERT_EQ(plugin->currentPresetId(), other);
        EXPECT_EQ(shownName(), "SawBass");
        load(wanted);
        EXPECT_EQ(plugin->currentPresetId(), wanted);
        EXPECT_EQ(shownName(), "ElectricPiano") << "the toolbar names another preset than the one loaded";
        for (const auto& [id, value] : stored)
            EXPECT_NEAR(plugin->getProgramParameter(id, nullptr), value, 1e-6f) << kParams[std::size_t(id)].key;
        loaded.push_back(plugin->getCurrentProgram());
    }
    // The selectors hold the place as each path computes it, and a choice in the editor or the
    // map also gives a sound that leaves the wheel free its default use (a MIDI change does not).
    auto comparable = [](ProgramRecord r) {
        for (int32_t id : {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu, ParamInAmLfo, ParamAmountAmLfo,
                           ParamDepthVibrato, ParamSpeedLfo, ParamDelaiVibrato})
            *paramSlot(r, id) = 0.0f;
        return r;
    };
    for (std::size_t k = 1; k < loaded.size(); ++k) {
        const ProgramRecord a = comparable(loaded[0]), b = comparable(loaded[k]);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "path " << k << " loaded another program";
    }
    onMessageThread([&] { browser.reset(); });
    editor.close();
}

// While the audio thread renders, the pad's morph half way between two presets of the library
// gives every blended parameter the mean of theirs and every discrete one the value of either;
// the engine follows through the plug-in's queue.
TEST_F(InstanceSoundMapOfOurBank, AMorphHalfWayBetweenTwoPresetsLandsBetweenThem)
{
    ASSERT_EQ(ids.count("SawBass"), 1u);
    ASSERT_EQ(ids.count("SoftPad"), 1u);
    const PresetMapRecord bass = record(ids["SawBass"], "SawBass"), pad = record(ids["SoftPad"], "SoftPad");
    std::vector<float> a, b, half;
    std::vector<int> parameterIds;
    for (int id = plugin->nextParameter(-1); id >= 0; id = plugin->nextParameter(id))
        parameterIds.push_back(id);

    std::atomic<bool> rendering { true };
    std::thread audio([&] {
        std::vector<float> left, right;
        while (rendering)
            host.render({}, {}, left, right, 256);
    });
    onMessageThread([&] {
        CMorpherComponent morpher(*plugin);
        plugin->selectPresetById(bass.presetId);
        ASSERT_EQ(plugin->currentPresetId(), bass.presetId);
        a = parameters();
        morpher.storeSnapshot(&bass, 0);
        plugin->selectPresetById(pad.presetId);
        ASSERT_EQ(plugin->currentPresetId(), pad.presetId);
        b = parameters();
        morpher.storeSnapshot(&pad, 2);
        morpher.beginMorphAt({ 256.0f, 256.0f }); // the whole program, under the process lock
        morpher.dragMorphAt({ 256.0f, 256.0f });  // the live parameters, one by one
        morpher.endMorphNow();
        half = parameters();
    });
    // A few blocks more: whatever the writes queued reaches the engine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    rendering = false;
    audio.join();

    ASSERT_EQ(half.size(), parameterIds.size());
    int blended = 0;
    for (std::size_t i = 0; i < parameterIds.size(); ++i) {
        const int id = parameterIds[i];
        SCOPED_TRACE(kParams[std::size_t(id)].key);
        if (plugin->isDiscreteParameter(id)) {
            EXPECT_TRUE(half[i] == a[i] || half[i] == b[i]) << half[i] << " from " << a[i] << " and " << b[i];
        } else {
            EXPECT_NEAR(half[i], 0.5f * (a[i] + b[i]), 1e-5f);
            blended += a[i] != b[i];
        }
    }
    EXPECT_GE(blended, 5);
    const std::size_t v = std::size_t(std::find(parameterIds.begin(), parameterIds.end(), int(ParamVolumeGeneral)) - parameterIds.begin());
    ASSERT_LT(v, parameterIds.size());
    EXPECT_NE(a[v], b[v]);
    const float volume = half[v];
    EXPECT_NEAR(plugin->engine().masterGainTarget(), std::pow(10.0f, volumeDbCurve(volume) / 20.0f), 1e-4f);
    EXPECT_EQ(plugin->processLock()->lockCount(), 0);
}

} // namespace
} // namespace morvox
