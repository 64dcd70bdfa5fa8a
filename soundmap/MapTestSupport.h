#pragma once
// For the sound-map view tests: GUI support for the suite, test bodies run on the message thread,
// a map written into a fresh data folder, and scripted modal parts.
#include "CMapLookAndFeel.h"
#include "FakeSoundMapSupport.h"
#include "GuiSupport.h"
#include "MapUiServices.h"
#include "PresetMapData.h"
#include "ScriptedUserDialogs.h"
#include "TestDataFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace morvox {

inline void onMessageThread(std::function<void()> job)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        &job);
}

// Every message posted before this call has been delivered when it returns.
inline void deliverQueuedMessages()
{
    std::atomic<bool> reached { false };
    juce::MessageManager::callAsync([&reached] { reached = true; });
    for (int i = 0; i < 20000 && !reached; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    ASSERT_TRUE(reached.load());
}

inline PresetMapRecord mapRecord(int id, int type, float x, float y, const char* name, const char* bank = "Factory")
{
    PresetMapRecord record;
    record.presetId = id;
    record.instrumentType = type;
    record.x = x;
    record.y = y;
    setMapName(record.name, name);
    setMapName(record.bankName, bank);
    return record;
}

class ScriptedMapUiServices final : public MapUiServices
{
public:
    std::deque<int> menuAnswers;
    std::vector<juce::StringArray> menus; // the items of each menu shown
    bool weightsAnswer = false;
    MapWeightSet weightsGiven { 2.0f, 3.0f, 4.0f, 5.0f };
    int builds = 0;
    MapBuildOutcome buildOutcome = MapBuildOutcome::Completed;
    std::function<void()> duringBuild;
    juce::String clipboard;

    int showMenu(juce::PopupMenu& menu) override
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.add(it.getItem().text);
        menus.push_back(items);
        if (menuAnswers.empty())
            return 0;
        const int answer = menuAnswers.front();
        menuAnswers.pop_front();
        return answer;
    }
    bool runMapBuilder(ISoundMapSupport&, MapBuildOutcome& outcome) override
    {
        ++builds;
        if (duringBuild)
            duringBuild();
        outcome = buildOutcome;
        return buildOutcome == MapBuildOutcome::Completed;
    }
    bool editWeights(juce::Component&, MapWeightSet& weights) override
    {
        if (weightsAnswer)
            weights = weightsGiven;
        return weightsAnswer;
    }
    void copyTextToClipboard(const juce::String& text) override { clipboard = text; }
};

class MapViewTest : public ::testing::Test
{
protected:
    // The views are drawn as in their window, which makes the desktop and its look first.
    static void SetUpTestSuite()
    {
        initialiseGuiSupport(makeMapLookAndFeel);
        onMessageThread([] { prepareDesktop(); });
    }
    static void TearDownTestSuite() { shutdownGuiSupport(); }

    // The records go into the cache; each becomes a preset of the fake library whose parameter 0
    // holds its serial and parameter 1 (a choice) ten times that.
    void writeMap(const std::vector<PresetMapRecord>& records)
    {
        PresetMapData data;
        data.records() = records;
        ASSERT_TRUE(data.save(support.getPresetCachePath(), *support.folderConfig()));
        int serial = 0;
        for (const auto& record : records) {
            FakeSoundMapSupport::Preset preset;
            preset.id = record.presetId;
            preset.name = record.name;
            preset.bank = record.bankName;
            preset.type = InstrumentType(record.instrumentType >= 0 && record.instrumentType < 12 ? record.instrumentType : 0);
            preset.program.slots[0] = float(serial);
            preset.program.slots[1] = float(serial * 10);
            preset.program.slots[200] = float(serial + 100);
            std::strcpy(preset.program.name, record.name);
            ++serial;
            support.addPreset(preset);
        }
    }

    ScopedDataFolder folder;
    FakeSoundMapSupport support;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs dialogsInstalled { dialogs };
    ScriptedMapUiServices services;
    ScopedMapUiServices servicesInstalled { services };
};

} // namespace morvox
