// Instances that edit the shared preset library from threads of their own, as hosts that run each
// plug-in's window on a thread of its own do: each edit changes what it names and nothing else,
// whatever the others move at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CMorvox.h"
#include "LibraryLock.h"
#include "PresetLibraryFixture.h"
#include "UserDialogs.h"
#include "VstHost.h"

namespace morvox {
namespace {

using namespace morvox::testing;

constexpr int kInstances = 4;
constexpr int kRounds = 15; // four edits each: 60 per instance

float resonance(int instance, int round) { return float(instance * kRounds + round + 1) / float(kInstances * kRounds + 1); }

// "x1", "q2r14": names that tell whose an entry is.
std::string label(const char* kind, int instance, int round = -1)
{
    std::string text(kind);
    text.append(std::to_string(instance));
    if (round >= 0)
        text.append("r").append(std::to_string(round));
    return text;
}

// The preset files under "save" by the name in their name file.
std::map<std::string, std::string> presetFiles(const std::filesystem::path& save)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(save)) {
        if (entry.path().filename() != "NomInstrument")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string name;
        std::getline(in, name, '\0'); // a rename ends the name with a zero byte
        std::ifstream parameters(entry.path().parent_path() / "Parametres", std::ios::binary);
        files[name] += std::string(std::istreambuf_iterator<char>(parameters), {}) + "\n--\n";
    }
    return files;
}

// What a refused edit would say, from any of the editing threads: recorded, never shown, so that a
// refusal fails the test instead of waiting for a click.
class RecordedBoxes final : public UserDialogs
{
public:
    std::optional<std::string> chooseFileToOpen(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> chooseFileToSave(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    void showMessage(Icon, const std::string& title, const std::string& message) override { record(title, message); }
    bool confirm(Icon, const std::string& title, const std::string& message, const std::string&,
                 const std::string&) override
    {
        record(title, message);
        return false;
    }
    std::vector<std::string> shown()
    {
        const std::lock_guard hold(lock_);
        return shown_;
    }

private:
    void record(const std::string& title, const std::string& message)
    {
        const std::lock_guard hold(lock_);
        shown_.push_back(title + " / " + message);
    }
    std::mutex lock_;
    std::vector<std::string> shown_;
};

// The wait for the library's lock as long as a loaded sanitizer build may need: four threads that
// take it back to back can keep one of them out for longer than a host's bound.
struct LongLockWait {
    LongLockWait() { LibraryLock::setWaitBound(std::chrono::minutes(2)); }
    ~LongLockWait() { LibraryLock::setWaitBound(std::chrono::milliseconds(0)); }
};

TEST(InstanceLibraryEdits, EditsFromSeveralThreadsChangeOnlyWhatTheyName)
{
    ScopedDataFolder data;
    RecordedBoxes boxes;
    ScopedUserDialogs inUse{boxes};
    LongLockWait longWait;
    std::vector<std::string> presets;
    for (int p = 0; p < 8; ++p)
        presets.push_back(label("p", p));
    writeTree(data, {{"A", {{"S", presets}}}, {"B", {{"T", {"u0", "u1"}}}}});
    const auto before = presetFiles(data / "save");

    std::vector<std::unique_ptr<host::VstHost>> hosts;
    std::vector<CMorvox*> instances;
    for (int i = 0; i < kInstances; ++i) {
        hosts.push_back(std::make_unique<host::VstHost>());
        ASSERT_TRUE(hosts.back()->attach(&vstPluginEntry));
        instances.push_back(static_cast<CMorvox*>(vst2::AudioEffect::fromAeffect(hosts.back()->effect())));
        instances.back()->selectPreset(0, 0, i); // p<i>, before anyone moves anything
        ASSERT_EQ(instances.back()->currentNames().preset, presets[std::size_t(i)]);
    }

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] {
            CMorvox& m = *instances[std::size_t(i)];
            for (int round = 0; round < kRounds; ++round) {
                // Its own preset: a new sound, then a new name; both renumber the sub-bank.
                m.setParameter(ParamResonanceFilter, resonance(i, round));
                failures += m.saveCurrentPreset() != 0;
                PresetNames renamed = m.currentNames();
                renamed.preset = label("q", i, round);
                m.setSaveNames(renamed);
                failures += m.saveCurrentPreset() != 0;
                // A preset of its own that comes and goes again.
                std::string extra = label("x", i);
                failures += m.presetStore().addPreset(extra, 0, 0) != kStoreOk;
                failures += !m.removePresetByNames({"A", "S", extra});
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{});

    const auto after = presetFiles(data / "save");
    std::map<std::string, std::string> expected;
    for (int p = kInstances; p < 8; ++p)
        expected[presets[std::size_t(p)]] = before.at(presets[std::size_t(p)]);
    expected["u0"] = before.at("u0");
    expected["u1"] = before.at("u1");
    for (int i = 0; i < kInstances; ++i) {
        const std::string name = label("q", i, kRounds - 1);
        EXPECT_EQ(instances[std::size_t(i)]->currentNames(), (PresetNames{"A", "S", name}));
        ASSERT_EQ(after.count(name), 1u) << name << " is lost";
        char line[64];
        std::snprintf(line, sizeof line, "RESONANCE_FILTER %e\n", double(resonance(i, kRounds - 1)));
        EXPECT_NE(after.at(name).find(line), std::string::npos) << name << " holds another sound";
        expected[name] = after.at(name);
    }
    // Nobody else's preset changed, nothing is left over, and every preset has one folder.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(instances[0]->presetStore().presetCount(0, 0), 8);

    for (auto& h : hosts)
        h->unload();
}

} // namespace
} // namespace morvox
