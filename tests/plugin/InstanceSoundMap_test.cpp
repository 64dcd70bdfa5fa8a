// The sound map's morph against the instrument itself: what the pad applies reaches the plug-in's
// program and its engine through the plug-in's own paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <functional>

#include "CMorvox.h"
#include "GuiSupport.h"
#include "Morpher.h"
#include "PresetMapData.h"
#include "TestDataFolder.h"
#include "VstHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvox {
namespace {

void onMessageThread(std::function<void()> job)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        &job);
}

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

} // namespace
} // namespace morvox
