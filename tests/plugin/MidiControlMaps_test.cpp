// MIDI control maps as a user meets them: a map file in the data folder's "control" folder moves
// host-visible parameters from controllers and NRPNs, learn stores what was moved, a map removed
// by one instance stops nothing in another, and the old single MIDI template is imported once.
#include "PluginTestKit.h"

#include "ControlMap.h"
#include "ParamTable.h"
#include "Preferences.h"

#include <cstring>
#include <filesystem>

namespace morvox::test {
namespace {

// CC 20 moves parameter 0 over 0.2..0.8 and parameter 2 over the whole range; NRPN 1/3 (numbered
// 1 x 128 + 3 + 128 = 259) moves parameter 5 backwards.
const std::string kLiveMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<map name="Live" id="6">
  <map name="map">
    <control type="cc" id="20"><entry param="0" min="0.2" max="0.8"/><entry param="2"/></control>
    <control type="nrpn" id="259"><entry param="5" min="1" max="0"/></control>
  </map>
</map>
)";
const std::string kMakeLiveCurrent = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="default" val="Live"/></PROPERTIES>
)";

float chunkFloat(const std::vector<uint8_t>& chunk, int id)
{
    float v = 0.0f;
    std::memcpy(&v, chunk.data() + kParams[static_cast<size_t>(id)].offset, sizeof v);
    return v;
}

// The built plug-in with the map in place, played at one host block size.
struct MappedInstrument {
    explicit MappedInstrument(int blockSize) : block(blockSize)
    {
        data.put("control/Live.xml", kLiveMap);
        data.put("control/configurations.props", kMakeLiveCurrent);
        if (!host.load(std::string(MORVOX_VST_DIR) + "/Morvox.so"))
            ADD_FAILURE() << host.error();
        host.start(44100.0f, blockSize);
    }
    void send(const std::vector<MidiMessage>& midi)
    {
        EventList list(midi);
        host.dispatch(vst2::effProcessEvents, 0, 0, list.get());
    }
    // Renders frames in host blocks (the last one shorter).
    void play(int frames)
    {
        std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        float* outs[2] = {l.data(), r.data()};
        for (int done = 0; done < frames;) {
            const int n = std::min(block, frames - done);
            host.effect()->processReplacing(host.effect(), nullptr, outs, n);
            done += n;
        }
    }
    float get(int id) { return host.effect()->getParameter(host.effect(), id); }

    ScopedDataFolder data;
    host::VstHost host;
    int block;
};

TEST(MidiControlMaps, ControllersAndNrpnsMoveHostParametersThroughTheCurrentMap)
{
    // The glide of each parameter sampled every 512 frames (11.6 ms), at two host block sizes.
    auto trajectories = [](int blockSize) {
        MappedInstrument p(blockSize);
        const float start0 = p.get(0);
        p.send({control(0, 20, 127), control(0, 99, 1), control(0, 98, 3), control(0, 6, 0)});
        std::vector<std::array<float, 3>> samples;
        for (int i = 0; i < 130; ++i) {
            p.play(512);
            samples.push_back({p.get(0), p.get(2), p.get(5)});
        }
        EXPECT_NEAR(samples[0][0], start0, 0.1f) << "the first move glides from where the knob was";
        // RPN 0/0 sets the bend range (12 semitones of 48), seen in the chunk.
        p.send({control(0, 101, 0), control(0, 100, 0), control(0, 6, 12)});
        p.play(blockSize);
        EXPECT_EQ(chunkFloat(p.host.getChunk(), ParamCoarseBenderOsc), 0.25f);
        // Every value on the map's range: a controller down moves all back.
        p.send({control(0, 20, 0)});
        p.play(44100 * 2);
        EXPECT_EQ(p.get(0), 0.2f);
        EXPECT_EQ(p.get(2), 0.0f);
        return samples;
    };
    const auto small = trajectories(64);
    const auto large = trajectories(512);
    ASSERT_EQ(small.size(), large.size());
    // Landed on the targets within 1.5 s.
    EXPECT_EQ(small.back()[0], 0.8f);
    EXPECT_EQ(small.back()[1], 1.0f);
    EXPECT_EQ(small.back()[2], 1.0f);
    for (size_t i = 0; i < small.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(small[i][k], large[i][k], 0.02f) << "after " << (i + 1) * 512 << " frames, parameter " << k;
    // A glide, not a jump.
    EXPECT_LT(small[0][1], 0.7f);
}

// The instance's own map, learned through the ring and found in the map file afterwards.
TEST(MidiControlMaps, LearnStoresTheMovedController)
{
    ScopedDataFolder data;
    {
        auto plugin = std::make_unique<CMorvox>(&fakeHostCallback);
        plugin->setSampleRate(44100.0f);
        ControlManager& manager = plugin->controlManager();
        manager.setLearnParameter(12);
        manager.setLearning(true);
        EventList cc(std::vector<MidiMessage>{control(0, 7, 100), control(10, 7, 101)});
        std::vector<float> l(256), r(256);
        float* outs[2] = {l.data(), r.data()};
        for (int i = 0; i < 3; ++i) {
            plugin->processEvents(cc.get());
            plugin->processReplacing(nullptr, outs, 256);
        }
        manager.drainAssignmentRequests(); // what the editor does at its idle
        EXPECT_EQ(manager.controllerOf(12), 7);
        manager.setLearning(false);
        // From now on CC 7 moves parameter 12.
        EventList down(std::vector<MidiMessage>{control(0, 7, 0)});
        plugin->processEvents(down.get());
        for (int i = 0; i < 400; ++i)
            plugin->processReplacing(nullptr, outs, 256);
        EXPECT_EQ(plugin->getParameter(12), 0.0f);
    }
    const std::string saved = data.get("control/Default0.xml");
    EXPECT_NE(saved.find("<control type=\"cc\" id=\"7\">"), std::string::npos) << saved;
    EXPECT_NE(saved.find("param=\"12\""), std::string::npos) << saved;
}

// One instance deletes the map that another one plays; the other goes on with the repository's
// current map (ASan would catch a freed map).
TEST(MidiControlMaps, DeletingAMapAnotherInstanceUsesIsSafe)
{
    ScopedDataFolder data;
    data.put("control/Live.xml", kLiveMap);
    data.put("control/Other.xml",
             R"(<map name="Other" id="1"><map name="map"><control type="cc" id="20"><entry param="3"/></control></map></map>)");
    data.put("control/configurations.props", kMakeLiveCurrent);
    auto first = std::make_unique<CMorvox>(&fakeHostCallback);
    auto second = std::make_unique<CMorvox>(&fakeHostCallback);
    ASSERT_EQ(second->controlManager().currentMap()->name(), "Live");
    first->controlManager().deleteCurrentMap();
    first.reset();
    second->setParameter(3, 0.5f);
    EventList cc(std::vector<MidiMessage>{control(0, 20, 127)});
    second->processEvents(cc.get());
    std::vector<float> l(512), r(512);
    float* outs[2] = {l.data(), r.data()};
    for (int i = 0; i < 200; ++i)
        second->processReplacing(nullptr, outs, 512);
    EXPECT_EQ(second->getParameter(3), 1.0f);
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(data / "control/Live.xml"));
    EXPECT_NE(data.get("control/configurations.props").find("Other"), std::string::npos);
}

// The old template: once per installation, not again at the next start.
TEST(MidiControlMaps, OldTemplateIsImportedOnce)
{
    const std::string kName = "Imported old-style MIDI template";
    ScopedDataFolder data;
    data.put("save/controlMidi",
             "WIDTH_OSC1 7\r\nFINE_TUNE_OSC1 -1\r\nIN_FM1_OSC1 5\r\nNOT_A_KEY 9\r\nCOURBE1_TRACKING 300\r\n"
             "WIDTH_OSC2 16512\r\nWIDTH_OSC3 8");
    const int32_t courbe = ParamCourbe1Tracking;
    {
        CMorvox plugin(&fakeHostCallback);
        ControlManager& m = plugin.controlManager();
        ASSERT_NE(m.currentMap(), nullptr);
        EXPECT_EQ(m.currentMap()->name(), juce::String(kName));
        EXPECT_EQ(m.controllerOf(ParamWidthOsc1), 7);
        EXPECT_EQ(m.controllerTypeOf(ParamWidthOsc1), ControllerCC);
        EXPECT_EQ(m.controllerOf(1), -1);
        EXPECT_EQ(m.controllerOf(ParamInFm1Osc1), -1);
        EXPECT_EQ(m.controllerOf(courbe), 300); // an NRPN, numbered as the MIDI input numbers it
        EXPECT_EQ(m.controllerTypeOf(courbe), ControllerNRPN);
        EXPECT_EQ(m.controllerOf(ParamWidthOsc2), -1);
        EXPECT_EQ(m.controllerOf(ParamWidthOsc3), 8); // the last line has no line end
        EXPECT_TRUE(sharedPreferences().getBoolValue("configimported", false));
    }
    const std::string saved = data.get("control/" + kName + ".xml");
    EXPECT_NE(saved.find("id=\"300\""), std::string::npos) << saved;
    // Changed on disk, it is not read again; the map stays as imported.
    data.put("save/controlMidi", "WIDTH_OSC1 9\r\n");
    {
        CMorvox plugin(&fakeHostCallback);
        ControlManager& m = plugin.controlManager();
        m.selectMap(kName);
        EXPECT_EQ(m.controllerOf(ParamWidthOsc1), 7);
        EXPECT_EQ(m.controllerOf(courbe), 300);
    }
}

TEST(MidiControlMaps, NoOldTemplateMarksTheImportDone)
{
    ScopedDataFolder data;
    {
        CMorvox plugin(&fakeHostCallback);
        EXPECT_TRUE(sharedPreferences().getBoolValue("configimported", false));
        EXPECT_EQ(plugin.controlManager().mapCount(), 0);
    }
    EXPECT_NE(data.get("Morvox.prefs").find("configimported"), std::string::npos);
}

} // namespace
} // namespace morvox::test
