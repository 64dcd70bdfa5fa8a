// Several hosts starting at once on one fresh data folder, as hosts that scan plug-ins in parallel
// processes do: every process must see the whole bank from its autoload folder, and the library
// must hold it once, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "SpawnedProgram.h"

namespace morvox::test {
namespace {

namespace fs = std::filesystem;

// Starts the test host on the instrument, selecting a preset of our bank; its output is dropped.
pid_t startHost(const std::string& preset)
{
    return spawnProgram({MORVOX_HOST_PROGRAM, kInstrumentLibrary, "--seconds", "0", "--preset", preset}, "/dev/null",
                        "/dev/null");
}

int waitForHost(pid_t pid) { return waitForProgram(pid); }

struct Library {
    int banks = 0;    // bank folders in "save"
    int presets = 0;  // preset folders with their name file, in all of them
    int hidden = 0;   // half-made folders left in "save"
};

Library onDisk(const fs::path& save)
{
    Library library;
    std::error_code error;
    for (const auto& bank : fs::directory_iterator(save, error)) {
        const std::string name = bank.path().filename().string();
        if (name[0] == '.') {
            ++library.hidden;
            continue;
        }
        if (!bank.is_directory() || name[0] != 'P')
            continue;
        ++library.banks;
        for (const auto& entry : fs::recursive_directory_iterator(bank.path()))
            library.presets += entry.path().filename() == "NomInstrument" ? 1 : 0;
    }
    return library;
}

class ParallelStarts : public PluginHostTest {
protected:
    void freshDataFolder()
    {
        fs::remove_all(data.path());
        fs::create_directories(data / "autoload");
        fs::copy_file(MORVOX_BANK_FILE, data / "autoload" / "Morvox.mvxbank2");
    }
};

TEST_F(ParallelStarts, EveryProcessSeesTheWholeBankImportedOnce)
{
    // One start alone tells what the whole bank is.
    freshDataFolder();
    ASSERT_EQ(waitForHost(startHost("LushPad")), 0);
    const Library whole = onDisk(data / "save");
    ASSERT_EQ(whole.banks, 1);
    ASSERT_GT(whole.presets, 1);

    constexpr int kTrials = 8;
    constexpr int kProcesses = 4;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        freshDataFolder();
        std::vector<pid_t> hosts;
        for (int i = 0; i < kProcesses; ++i)
            hosts.push_back(startHost(i % 2 ? "LushPad" : "SawBass"));
        int failed = 0;
        for (pid_t pid : hosts)
            failed += pid < 0 || waitForHost(pid) != 0 ? 1 : 0;
        EXPECT_EQ(failed, 0) << "processes that did not find their preset";
        const Library library = onDisk(data / "save");
        EXPECT_EQ(library.banks, 1);
        EXPECT_EQ(library.presets, whole.presets);
        EXPECT_EQ(library.hidden, 0);
        // Every process is gone: no running marker stays behind.
        EXPECT_TRUE(!fs::exists(data / "Morvox") || fs::is_empty(data / "Morvox"));
        // And the next start finds the bank as it is.
        EXPECT_EQ(waitForHost(startHost("LushPad")), 0);
        EXPECT_EQ(onDisk(data / "save").presets, whole.presets);
    }
}

// A bank that an earlier version left half imported (some presets missing, nothing to say it was
// ever whole) gets the missing presets at the next start; once found whole, the bank is the user's
// to thin out.
TEST_F(ParallelStarts, AHalfImportedBankIsMadeWholeAtTheNextStart)
{
    freshDataFolder();
    ASSERT_EQ(waitForHost(startHost("LushPad")), 0);
    const int whole = onDisk(data / "save").presets;
    // The last presets of the first sub-bank never came, as the old parallel starts left it.
    const fs::path subBank = data / "save/P0/B0";
    auto preset = [&](int p) { return subBank / std::string("I").append(std::to_string(p)); };
    int last = 0;
    while (fs::exists(preset(last + 1)))
        ++last;
    ASSERT_GT(last, 0);
    fs::remove_all(preset(last));
    fs::remove(data / "save/P0/Whole");
    fs::remove(data / "session.dat"); // the old version kept no cache between starts
    ASSERT_EQ(onDisk(data / "save").presets, whole - 1);

    ASSERT_EQ(waitForHost(startHost("LushPad")), 0);
    EXPECT_EQ(onDisk(data / "save").presets, whole);
    EXPECT_TRUE(fs::exists(data / "save/P0/Whole"));

    fs::remove_all(preset(last));
    fs::remove(data / "session.dat");
    ASSERT_EQ(waitForHost(startHost("LushPad")), 0);
    EXPECT_EQ(onDisk(data / "save").presets, whole - 1);
}

} // namespace
} // namespace morvox::test
