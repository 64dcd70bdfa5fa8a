// Our own bank in the instrument linked in: autoloaded once into a fresh data folder, the
// start-up place on it, the sound map's walk over every preset, and the map built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string>

#include "BankFile.h"
#include "CMorvox.h"
#include "MapTestSupport.h"
#include "MapWeights.h"
#include "MorvoxToolbar.h"
#include "PanelLayout.h"
#include "PresetMapBuilder.h"
#include "PresetMapData.h"
#include "ScriptedUserDialogs.h"
#include "TestDataFolder.h"
#include "VstHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvox {
namespace {

class RecordingLogger final : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override { messages.push_back(message.toStdString()); }
    std::vector<std::string> messages;
};

class InstanceBank : public ::testing::Test {
protected:
    void SetUp() override
    {
        juce::Logger::setCurrentLogger(&logger);
        putBank("Morvox.mvxbank2");
    }
    void TearDown() override
    {
        hosts.clear();
        juce::Logger::setCurrentLogger(nullptr);
    }

    void putBank(const std::string& name)
    {
        std::filesystem::create_directories(data / "autoload");
        std::filesystem::copy_file(MORVOX_BANK_FILE, data / "autoload" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    CMorvox& start()
    {
        hosts.push_back(std::make_unique<host::VstHost>());
        EXPECT_TRUE(hosts.back()->attach(&vstPluginEntry));
        return *static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(hosts.back()->effect()));
    }
    void stop() { hosts.clear(); }

    std::vector<std::string> bankNames(CMorvox& m)
    {
        std::vector<std::string> names;
        for (int b = 0; b < m.presetStore().bankCount(); ++b)
            names.push_back(m.presetStore().bankName(b));
        return names;
    }

    ScopedDataFolder data;
    RecordingLogger logger;
    std::vector<std::unique_ptr<host::VstHost>> hosts;
};

using Names = std::vector<std::string>;

TEST_F(InstanceBank, AutoloadImportsTheBankOnceAsAUserBank)
{
    CMorvox& first = start();
    EXPECT_EQ(bankNames(first), (Names{"Morvox"}));
    EXPECT_TRUE(first.presetStore().isUserBank(0));
    stop();
    EXPECT_EQ(bankNames(start()), (Names{"Morvox"})); // a second start imports nothing
    stop();

    // Removed, then added again under another file name: its bank is loaded, so it stays out.
    std::filesystem::remove(data / "autoload" / "Morvox.mvxbank2");
    EXPECT_EQ(bankNames(start()), (Names{"Morvox"}));
    stop();
    putBank("Our sounds.mvxbank2");
    CMorvox& again = start();
    EXPECT_EQ(bankNames(again), (Names{"Morvox"}));
    // Once the user deletes the bank, the file in the autoload folder brings it back at the next start.
    EXPECT_EQ(again.presetStore().removeBank(0), kStoreOk);
    stop();
    EXPECT_EQ(bankNames(start()), (Names{"Morvox"}));
    EXPECT_TRUE(logger.messages.empty());
}

// The library outlives the instance that imported the bank: the next one to close, the last,
// still walks the bank's folders to renumber them.
TEST_F(InstanceBank, TheBankOutlivesTheInstanceThatImportedIt)
{
    start();
    CMorvox& second = start();
    hosts.erase(hosts.begin());
    second.selectPreset(0, 0, 1);
    EXPECT_EQ(second.currentNames().bank, "Morvox");
    stop();
    EXPECT_EQ(bankNames(start()), (Names{"Morvox"}));
    EXPECT_TRUE(logger.messages.empty());
}

// Another process holds the library past the wait bound while an instance starts: it opens the
// library as the folders hold it (empty here), imports nothing, and says so in the log; the next
// start that has the library imports the bank.
TEST_F(InstanceBank, AStartWhileAnotherProcessHoldsTheLibraryImportsNothingAndTheNextDoes)
{
    LibraryLock::setWaitBound(std::chrono::milliseconds(50));
    {
        const int other = ::open((data / LibraryLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        CMorvox& m = start();
        EXPECT_TRUE(m.presetStore().openedReadOnly());
        EXPECT_EQ(bankNames(m), Names{});
        EXPECT_FALSE(std::filesystem::exists(data / "save" / "P0"));
        stop();
        ::close(other);
    }
    LibraryLock::setWaitBound(std::chrono::milliseconds(0));
    const auto said = [&](const char* text) {
        return std::count_if(logger.messages.begin(), logger.messages.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("opened as it is, without repairs or imports"), 1);
    EXPECT_EQ(said("tag cache and session marker were not written"), 1);
    EXPECT_EQ(bankNames(start()), (Names{"Morvox"}));
}

TEST_F(InstanceBank, ACorruptAutoloadFileIsLoggedAndTheInstancePlays)
{
    std::filesystem::remove(data / "autoload" / "Morvox.mvxbank2");
    data.put("autoload/Broken.mvxbank2", std::string("MVX2\0\x04" "0000" "BANK\0\x09" "Broke", 21));
    CMorvox& m = start();
    const Names names = bankNames(m);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Broke"), 0);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_NE(logger.messages[0].find("not imported"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data / "save" / ("P" + std::to_string(names.size()))));
}

// A bank file whose second chunk is no BANK.
const std::string kNoBankFile = std::string("MVX2\0\x04" "0000" "BNAK\0\x01" "x" "NBSB\0\x02" "01", 25);

// The autoload stays quiet about it: no box, the file is only logged, the other files import.
TEST_F(InstanceBank, AnAutoloadFileWhoseSecondChunkIsNoBankShowsNoBox)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs inUse(dialogs);
    data.put("autoload/Another.mvxbank2", kNoBankFile);
    CMorvox& m = start();
    EXPECT_EQ(bankNames(m), (Names{"Morvox"}));
    EXPECT_TRUE(dialogs.requests.empty());
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_NE(logger.messages[0].find("not imported"), std::string::npos);
}

// The toolbar's Import of such a file shows the import-failed box once and adds nothing; a file
// that fails otherwise, or imports, shows none.
TEST_F(InstanceBank, TheToolbarsImportOfAFileWhoseSecondChunkIsNoBankShowsTheBox)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs inUse(dialogs);
    CMorvox& m = start();
    MorvoxEditor& editor = *m.morvoxEditor();
    ASSERT_TRUE(editor.open(nullptr));
    auto import = [&](const std::string& name, const std::string& bytes) {
        data.put(name, bytes);
        dialogs.requests.clear();
        dialogs.fileAnswers = {(data / name).string()};
        onMessageThread([&] {
            MorvoxToolbar* toolbar = editor.toolbar();
            CControl* button = toolbar->control(MorvoxToolbar::TagImport);
            button->setValue(1.0f);
            toolbar->valueChanged(button);
        });
        std::vector<std::string> shown;
        for (const auto& r : dialogs.requests)
            shown.push_back(r.kind + ": " + r.title + (r.kind == "message" ? " / " + r.detail : ""));
        return shown;
    };
    const Names before = bankNames(m);
    EXPECT_EQ(import("corrupt.mvxbank2", kNoBankFile),
              (Names{"open: Please select the file you want to import...",
                     "message: Import failed / Your file seems to be corrupted !"}));
    EXPECT_EQ(bankNames(m), before);
    EXPECT_EQ(import("short.mvxbank2", kNoBankFile.substr(0, 12)),
              (Names{"open: Please select the file you want to import..."}));
    std::string good;
    {
        std::ifstream in(MORVOX_BANK_FILE, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(import("good.mvxbank2", good), (Names{"open: Please select the file you want to import..."}));
    EXPECT_EQ(bankNames(m).size(), before.size() + 1);
    editor.close();
}

TEST_F(InstanceBank, StartsOnAPolyphonicPad)
{
    CMorvox& m = start();
    EXPECT_EQ(m.currentNames(), (PresetNames{"All", "Pads", "LushPad"}));
    EXPECT_LT(m.getCurrentProgram().slots[0], 2.0f); // a program was loaded
    EXPECT_EQ(m.getProgramParameter(ParamMonoUniPoly, nullptr), 0.0f); // polyphonic
    EXPECT_GE(m.getProgramParameter(ParamNbrVoices, nullptr), 3.0f);
}

TEST_F(InstanceBank, TheIdWalkReachesEveryPresetWithItsTypeAndFeatures)
{
    CMorvox& m = start();
    const std::map<std::string, InstrumentType> types = buildCategoryTable();
    std::set<std::string> seen;
    int count = 0;
    for (int id = m.nextPresetId(-1); id >= 0; id = m.nextPresetId(id)) {
        const PresetPlace place = decodePresetId(id);
        ASSERT_EQ(place.bank, 0) << id; // "All" is never walked
        const std::string subBank = m.presetStore().subBankName(place.bank, place.subBank);
        SCOPED_TRACE(subBank + "/" + m.presetNameById(id));
        ASSERT_NE(types.find(subBank), types.end());
        EXPECT_EQ(m.instrumentTypeById(id), types.at(subBank));
        EXPECT_EQ(m.bankNameById(id), "Morvox");
        ProcessLockGuard guard(*m.processLock());
        m.selectPresetById(id);
        EXPECT_EQ(m.currentPresetId(), id);
        EXPECT_EQ(m.currentNames().preset, m.presetNameById(id));
        const ProgramRecord program = m.getCurrentProgram();
        std::vector<float> features;
        m.getParameterFeatureVector(features, &program);
        int k = 0;
        for (int p = m.nextParameter(-1); p >= 0; p = m.nextParameter(p), ++k) {
            ASSERT_LT(k, int(features.size()));
            const float limit = m.parameterWeight(p) * (m.isDiscreteParameter(p) && p >= 178 ? 63.0f : 1.0f);
            EXPECT_TRUE(std::isfinite(features[size_t(k)]));
            EXPECT_LE(std::fabs(features[size_t(k)]), limit + 1e-6f) << p;
        }
        seen.insert(m.presetNameById(id));
        ++count;
    }
    EXPECT_GE(count, 38);
    EXPECT_EQ(int(seen.size()), count);
    int total = 0;
    for (int s = 0; s < m.presetStore().subBankCount(0); ++s)
        total += m.presetStore().presetCount(0, s);
    EXPECT_EQ(count, total);
    EXPECT_EQ(m.nextPresetId(encodePresetId(1, 0, 0)), -1);
}

// Sub-bank and bank selection, construction and a host's program change load a preset as stored;
// only the menus run presetLoaded after it. Every preset of our bank is stored as presetLoaded
// leaves it, so each way of coming to it plays the same sound.
TEST_F(InstanceBank, PresetLoadedLeavesEveryPresetOfOurBankAsStored)
{
    CMorvox& m = start();
    ProcessLockGuard guard(*m.processLock());
    int checked = 0;
    for (int s = 0; s < m.presetStore().subBankCount(0); ++s)
        for (int p = 0; p < m.presetStore().presetCount(0, s); ++p, ++checked) {
            m.selectPreset(0, s, p);
            m.selectSubBank(s); // reloads the same place without presetLoaded
            SCOPED_TRACE(m.currentNames().subBank + "/" + m.currentNames().preset);
            const ProgramRecord stored = m.getCurrentProgram();
            EXPECT_NE(m.presetLoaded(), 1) << "presetLoaded changed the preset";
            const ProgramRecord played = m.getCurrentProgram();
            for (size_t i = 0; i < std::size(stored.slots); ++i)
                EXPECT_EQ(stored.slots[i], played.slots[i]) << "slot " << i;
        }
    EXPECT_GE(checked, 38);
}

// A cable is drawn as a rope between two jacks of the panel: every cable of our bank ends on jacks
// the panel shows, or it sounds without a rope to see or to pull.
TEST_F(InstanceBank, EveryCableOfOurBankEndsOnJacksThePanelShows)
{
    std::set<int> inputs, outputs;
    auto collect = [&](const auto& widgets) {
        for (const layout::Widget& w : widgets) {
            if (w.kind == layout::Kind::Input || w.kind == layout::Kind::ModInput)
                inputs.insert(w.id);
            if (w.kind == layout::Kind::Output)
                outputs.insert(w.id);
        }
    };
    collect(layout::kSynthWidgets);
    collect(layout::kSequencerWidgets);
    collect(layout::kKeyboardWidgets);
    CMorvox& m = start();
    ProcessLockGuard guard(*m.processLock());
    int cables = 0;
    for (int s = 0; s < m.presetStore().subBankCount(0); ++s)
        for (int p = 0; p < m.presetStore().presetCount(0, s); ++p) {
            m.selectPreset(0, s, p);
            SCOPED_TRACE(m.currentNames().subBank + "/" + m.currentNames().preset);
            for (int32_t id = 0; id < ParamCount; ++id) {
                const float from = isCableParam(id) ? m.getProgramParameter(id, nullptr) : -1.0f;
                if (from < 0.0f)
                    continue;
                ++cables;
                EXPECT_EQ(inputs.count(id), 1u) << kParams[size_t(id)].key << " has no jack on the panel";
                EXPECT_EQ(outputs.count(int(from)), 1u)
                    << kParams[size_t(id)].key << " <- " << kOutputJackNames[size_t(from)] << ": no jack on the panel";
            }
        }
    EXPECT_GE(cables, 100);
}

class SilentProgress final : public MapBuildProgress
{
public:
    bool stopRequested() override { return false; }
    void showStep(double, const juce::String&) override {}
};

TEST_F(InstanceBank, TheSoundMapPlacesEveryPresetAndBassesNearEachOther)
{
    MapWeights::restoreDefaults();
    CMorvox& m = start();
    const PresetNames before = m.currentNames();
    SilentProgress progress;
    ASSERT_EQ(buildPresetMap(m, progress), MapBuildOutcome::Completed);
    EXPECT_EQ(m.currentNames(), before); // back where the user was
    PresetMapData map;
    ASSERT_TRUE(map.load(m.getPresetCachePath(), *m.folderConfig()).sound());
    int presets = 0;
    for (int id = m.nextPresetId(-1); id >= 0; id = m.nextPresetId(id))
        ++presets;
    ASSERT_EQ(int(map.size()), presets);
    std::vector<const PresetMapRecord*> basses, pads;
    for (size_t i = 0; i < map.size(); ++i) {
        EXPECT_GE(map[i].x, 0.0f);
        EXPECT_LE(map[i].x, 1023.0f);
        EXPECT_GE(map[i].y, 0.0f);
        EXPECT_LE(map[i].y, 1023.0f);
        if (map[i].instrumentType == InstrumentBass)
            basses.push_back(&map[i]);
        if (map[i].instrumentType == InstrumentPad)
            pads.push_back(&map[i]);
    }
    ASSERT_GE(basses.size(), 2u);
    ASSERT_GE(pads.size(), 1u);
    auto distance = [](const PresetMapRecord* a, const PresetMapRecord* b) { return std::hypot(a->x - b->x, a->y - b->y); };
    // On average the basses lie nearer each other than the pads do to them.
    double bassToBass = 0.0, bassToPad = 0.0;
    int pairs = 0, mixed = 0;
    for (const auto* a : basses) {
        for (const auto* b : basses)
            if (a != b) {
                bassToBass += distance(a, b);
                ++pairs;
            }
        for (const auto* p : pads) {
            bassToPad += distance(a, p);
            ++mixed;
        }
    }
    std::printf("mean distances: bass-bass %.1f, bass-pad %.1f\n", bassToBass / pairs, bassToPad / mixed);
    EXPECT_LT(bassToBass / pairs, bassToPad / mixed);
}

} // namespace
} // namespace morvox
