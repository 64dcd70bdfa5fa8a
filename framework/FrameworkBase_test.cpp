/*
 * Checks the instrument base by building and destroying small test instruments over a scoped data
 * folder. The lifetime tests follow the process-wide instance count, GUI support and shared
 * preferences from the first instance to the last, on one thread and on four. The autoload tests
 * put files in the folder, run the import and compare the bank names it recorded. The last test
 * needs no instance and pins down the constants and locks that exist at load time.
 */
#include "FrameworkBase.h"

#include "GuiSupport.h"
#include "LoadTimeGlobals.h"
#include "Preferences.h"
#include "TestDataFolder.h"
#include "TestInstrument.h"
#include "TestTimeLimit.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <thread>

namespace morvox {
namespace {

class FrameworkBase : public ::testing::Test
{
protected:
    // A fixture member outlives the locals of a test body, so instruments held there are gone,
    // with their final save, before the folder object is destroyed.
    ScopedDataFolder data;
};

TEST_F(FrameworkBase, FirstInstanceSetsUpTheDataFolder)
{
    auto instrument = std::make_unique<TestInstrument>();
    EXPECT_EQ(instrument->getDataFolder(), data.path().string());
    EXPECT_TRUE(std::filesystem::is_directory(data / "control"));
    EXPECT_TRUE(std::filesystem::exists(data / "Morvox.prefs"));
    EXPECT_EQ(instrument->getPreferencesFilePath(), (data / "Morvox.prefs").string());
    EXPECT_EQ(instrument->getAutoloadFolder(), (data / "autoload").string());
    EXPECT_EQ(instrument->folderConfig()->bankExtension, ".mvxbank2"); // complete from the start
    EXPECT_EQ(instrument->folderConfig()->registryKey, "Software\\Ondrel\\Morvox");
    EXPECT_EQ(instrument->getLightState(3), 0);
    EXPECT_EQ(instrument->presetLoaded(), 0);
}

TEST_F(FrameworkBase, GuiSupportRunsFromTheFirstToTheLastInstance)
{
    ASSERT_EQ(VstInstInterface::instanceCount(), 0);
    ASSERT_FALSE(isGuiSupportRunning());
    // The counter runs for the whole process and earlier tests may have raised it, so the check
    // below is on the difference: three instances add one start.
    const int starts = guiSupportStartCount();
    auto first = std::make_unique<TestInstrument>();
    auto second = std::make_unique<TestInstrument>();
    auto third = std::make_unique<TestInstrument>();
    EXPECT_EQ(VstInstInterface::instanceCount(), 3);
    EXPECT_EQ(guiSupportStartCount(), starts + 1);
    first.reset();
    second.reset();
    EXPECT_TRUE(isGuiSupportRunning());
    EXPECT_NE(sharedPreferencesIfAny(), nullptr);
    third.reset();
    EXPECT_FALSE(isGuiSupportRunning());
    EXPECT_EQ(sharedPreferencesIfAny(), nullptr);
    EXPECT_EQ(VstInstInterface::instanceCount(), 0);
}

TEST_F(FrameworkBase, LastInstanceSavesThePreferences)
{
    auto first = std::make_unique<TestInstrument>();
    setPreference(sharedPreferences(), "page", "1"); // the delayed save has not run yet
    auto second = std::make_unique<TestInstrument>(); // reloads without losing the change
    EXPECT_EQ(sharedPreferences().getValue("page"), "1");
    setPreference(sharedPreferences(), "skin", "2");
    // One instance is still alive after this line; the next reset ends the last one, which writes
    // both changes in a single save.
    first.reset();
    second.reset();
    EXPECT_EQ(data.get("Morvox.prefs"), "page:1\r\nskin:2\r\n");

    data.put("Morvox.prefs", "page:4\r\n"); // the next start reads it
    TestInstrument again;
    EXPECT_EQ(sharedPreferences().getValue("page"), "4");
}

TEST_F(FrameworkBase, InstancesOnSeveralThreadsShareOneGuiSupport)
{
    std::vector<std::thread> hosts;
    // Worker threads count failures here and the main thread asserts on the total, 32 short-lived
    // instances in all.
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                TestInstrument instrument;
                if (!isGuiSupportRunning() || sharedPreferencesIfAny() == nullptr)
                    ++failures;
            }
        });
    // The counts below hold only once every thread has ended and destroyed its last instrument.
    for (auto& host : hosts)
        host.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(VstInstInterface::instanceCount(), 0);
    EXPECT_FALSE(isGuiSupportRunning());
}

TEST_F(FrameworkBase, AutoloadImportsBankFilesNotLoadedYet)
{
    // Two files should come in, one of them showing that the extension matches in either case. The
    // others each test one reason to be left out: a loaded bank, another extension, a hidden name,
    // a subfolder and a folder named like a bank.
    data.put("autoload/Leads.mvxbank2", "Leads");
    data.put("autoload/Pads.MVXBANK2", "Pads");
    data.put("autoload/Keys.mvxbank2", "Keys");
    data.put("autoload/notes.txt", "Notes");
    data.put("autoload/.Hidden.mvxbank2", "Hidden");
    data.put("autoload/sub/Deep.mvxbank2", "Deep");
    std::filesystem::create_directories(data / "autoload/Folder.mvxbank2");

    TestInstrument instrument;
    instrument.loadedBanks = { "Keys" };
    instrument.autoload(*instrument.folderConfig());
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(instrument.imported.begin(), instrument.imported.end());
    EXPECT_EQ(instrument.imported, (std::vector<std::string> { "Leads", "Pads" }));

    instrument.imported.clear();
    instrument.autoload(*instrument.folderConfig()); // at the next start all are loaded
    EXPECT_TRUE(instrument.imported.empty());

    // The test is on the file name: a file whose bank has another name comes in every time.
    data.put("autoload/Old.mvxbank2", "Renamed");
    instrument.autoload(*instrument.folderConfig());
    instrument.autoload(*instrument.folderConfig());
    EXPECT_EQ(instrument.imported, (std::vector<std::string> { "Renamed", "Renamed" }));
}

TEST_F(FrameworkBase, AutoloadOpensOnlyRegularFiles)
{
    std::filesystem::create_directories(data / "autoload");
    // Opening a pipe for reading blocks until a writer appears, so an import that opened it
    // plainly would hang.
    ASSERT_EQ(::mkfifo((data / "autoload/Stuck.mvxbank2").c_str(), 0600), 0);
    data.put("autoload/Leads.mvxbank2", "Leads");
    auto instrument = std::make_shared<TestInstrument>();
    // The lambda holds its own reference, so the instrument stays alive as long as the lambda
    // does, even if the time limit ends the test first.
    ASSERT_TRUE(endsWithin(std::chrono::seconds(10), [instrument] { instrument->autoload(*instrument->folderConfig()); }));
    EXPECT_EQ(instrument->imported, (std::vector<std::string> { "Leads" }));
}

TEST_F(FrameworkBase, AutoloadWithoutFolderDoesNothing)
{
    TestInstrument instrument;
    instrument.autoload(*instrument.folderConfig());
    EXPECT_TRUE(instrument.imported.empty());
    // Looking for bank files must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(data / "autoload"));
}

TEST(LoadTimeGlobals, NamesAndConstants)
{
    EXPECT_EQ(bankFileExtension, ".mvxbank2");
    EXPECT_EQ(productShortName, "Morvox");
    EXPECT_EQ(productName, "Morvox");
    EXPECT_EQ(preferencesFileName, "Morvox.prefs");
    EXPECT_EQ(registryKeyPath, "Software\\Ondrel\\Morvox");
    EXPECT_EQ(controlMapFilePattern, "*.xml");
    EXPECT_EQ(defaultMapKey, "default");
    EXPECT_EQ(configurationsFileName, "configurations.props");
    EXPECT_EQ(productFileTag, 0x4D565832u); // "MVX2"
    EXPECT_NEAR(glideFastCoefficient.load(), 0.0224206f, 1e-7f);
    EXPECT_NEAR(glideSlowCoefficient.load(), 0.0028305f, 1e-7f);

    // The locks are unlocked at load; the critical sections are re-entrant.
    EXPECT_TRUE(presetStoreMutex.try_lock());
    presetStoreMutex.unlock();
    // A second try_lock on the same thread succeeds only on a re-entrant lock, and each success
    // needs its own unlock.
    for (auto* lock : { &repositorySingletonLock, &controlManagerLock, &controlMapLock }) {
        ASSERT_TRUE(lock->try_lock());
        EXPECT_TRUE(lock->try_lock());
        lock->unlock();
        lock->unlock();
    }

    const auto config = morvoxFolderConfig();
    EXPECT_EQ(config.midiTemplateFile, "save\\controlMidi");
    EXPECT_EQ(config.defaultName, "defaut");
    EXPECT_EQ(config.tagCacheFile, "ambt.dat");
    EXPECT_EQ(config.sessionMarkerFile, "session.dat");
    EXPECT_EQ(config.runningMarkerPrefix, "running");
    EXPECT_EQ(config.modifiedMarkerPrefix, "modified");
    EXPECT_EQ(config.pathSeparator, "\\");
    EXPECT_EQ(config.controlFolder, "control");
    EXPECT_EQ(config.fileTag, productFileTag);
}

} // namespace
} // namespace morvox
