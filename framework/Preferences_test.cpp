/*
 * Checks the preferences object against real files: what it reads, what it writes byte for byte,
 * and when it saves. Most tests put a file in place, load it, change a value and compare the
 * file's text afterwards. They call save or timerCallback themselves, so the outcome does not hang
 * on timing; one case lets the real delay run. Tests that need a running timer start GUI support
 * first and shut it down once their objects are gone.
 */
#include "Preferences.h"

#include "GuiSupport.h"
#include "RecordingLogger.h"
#include "TestDataFolder.h"
#include "TestTimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace morvox {
namespace {

using morvox::testing::RecordingLogger;

class Preferences : public ::testing::Test
{
protected:
    juce::File prefsFile() const { return juce::File(juce::String((data / "Morvox.prefs").string())); }

    // Objects local to a test body are destroyed before these members, so a save made by a
    // destructor still has the folder and the logger.
    ScopedDataFolder data;
    RecordingLogger logger;
};

// A delay no test waits for: the delayed save runs only when a test calls it.
constexpr int kManualDelay = 600000;

TEST_F(Preferences, ReadsKeyValueLines)
{
    // Mixes both line ends with a value that contains a colon, an empty key, a line without a
    // colon and a last line without a line end.
    data.put("Morvox.prefs", "page:2\r\nSkin:a:b\n:ignored\nnovalue\r\nwindowheight:527\npage:3");
    jucePreferencesManagerImplementation prefs(kManualDelay);
    prefs.load(prefsFile());
    EXPECT_EQ(prefs.getValue("Page"), "3"); // the later line wins; keys ignore case
    EXPECT_EQ(prefs.getValue("skin"), "a:b");
    EXPECT_TRUE(prefs.containsKey("novalue"));
    // The fallback "x" would come back for a missing key; the empty result shows that the key is
    // stored with an empty value.
    EXPECT_EQ(prefs.getValue("novalue", "x"), "");
    // Six lines give four keys: the one with the empty key is skipped and page comes twice.
    EXPECT_EQ(prefs.getAllProperties().size(), 4);
    EXPECT_FALSE(prefs.hasPendingChanges()); // loading is no change
    EXPECT_FALSE(prefs.isSaveScheduled());
}

TEST_F(Preferences, MissingFileIsCreatedEmpty)
{
    jucePreferencesManagerImplementation prefs(kManualDelay);
    prefs.load(prefsFile());
    EXPECT_TRUE(std::filesystem::exists(data / "Morvox.prefs"));
    EXPECT_EQ(data.get("Morvox.prefs"), "");
    EXPECT_EQ(prefs.getAllProperties().size(), 0);
}

TEST_F(Preferences, SavesInInsertionOrderWithCrLfAndRoundTrips)
{
    {
        jucePreferencesManagerImplementation prefs(kManualDelay);
        prefs.load(prefsFile());
        setPreferenceInt(prefs, "windowheight", 527);
        // The literal is split because the hex escape would otherwise swallow the letters "fa" as
        // further digits.
        setPreference(prefs, "skin", juce::String::fromUTF8("d\xc3\xa9" "faut:1"));
        // The value changes in place: the key keeps its first spelling and its position ahead of
        // skin, as the file shows below.
        setPreferenceInt(prefs, "WindowHeight", 567); // same key
        EXPECT_TRUE(prefs.save());
        EXPECT_TRUE(prefs.save()); // nothing more to save
        EXPECT_EQ(prefs.savesWritten(), 1);
    }
    EXPECT_EQ(data.get("Morvox.prefs"), "windowheight:567\r\nskin:d\xc3\xa9" "faut:1\r\n");
    jucePreferencesManagerImplementation again(kManualDelay);
    again.load(prefsFile());
    EXPECT_EQ(getPreferenceInt(again, "windowheight", 0), 567);
    EXPECT_EQ(again.getValue("skin"), juce::String::fromUTF8("d\xc3\xa9" "faut:1"));
    EXPECT_FALSE(again.hasPendingChanges());
}

TEST_F(Preferences, MissingKeyIsStoredWithItsDefault)
{
    jucePreferencesManagerImplementation prefs(kManualDelay);
    prefs.load(prefsFile());
    EXPECT_EQ(getPreferenceInt(prefs, "page", 2), 2);
    EXPECT_TRUE(prefs.hasPendingChanges());
    // The default 2 was stored by the first call, so the fallback 7 has no effect.
    EXPECT_EQ(getPreference(prefs, "page", "7"), "2"); // present now
    prefs.timerCallback();
    EXPECT_EQ(data.get("Morvox.prefs"), "page:2\r\n");
}

TEST_F(Preferences, AChangeSeriesIsSavedOnceAfterTheDelay)
{
    initialiseGuiSupport(); // the timer needs the message loop
    {
        jucePreferencesManagerImplementation prefs(kManualDelay);
        prefs.load(prefsFile());
        for (int page = 0; page < 3; ++page) {
            setPreferenceInt(prefs, "page", page);
            EXPECT_TRUE(prefs.isSaveScheduled()); // (re)started by every change
            EXPECT_EQ(prefs.scheduledDelay(), kManualDelay);
        }
        // Still the empty file that load created: with a delay above zero, a change only restarts
        // the timer.
        EXPECT_EQ(data.get("Morvox.prefs"), "");
        prefs.timerCallback(); // the delay has passed
        EXPECT_EQ(prefs.savesWritten(), 1);
        EXPECT_FALSE(prefs.isSaveScheduled());
        EXPECT_EQ(data.get("Morvox.prefs"), "page:2\r\n");
    }
    {
        // With the real delay, the message thread saves on its own.
        jucePreferencesManagerImplementation prefs;
        EXPECT_EQ(prefs.saveDelay(), 300);
        prefs.load(prefsFile());
        setPreference(prefs, "page", "1");
        setPreference(prefs, "skin", "x");
        // Waits at most 10 seconds. save holds the lock until the file is written and counted, so
        // once nothing is pending the checks below see the finished result.
        for (int i = 0; i < 1000 && prefs.hasPendingChanges(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Both changes fall within one 300 ms delay, and the second restarts it, so one write
        // carries both.
        EXPECT_EQ(prefs.savesWritten(), 1);
        EXPECT_EQ(data.get("Morvox.prefs"), "page:1\r\nskin:x\r\n");
    }
    // The scopes above have ended, so each destructor could stop its timer while the message
    // thread was still there.
    shutdownGuiSupport();
}

TEST_F(Preferences, AFailedSaveKeepsTheChangeAndIsRetried)
{
    initialiseGuiSupport();
    {
        data.put("Morvox.prefs", "page:1\r\n");
        jucePreferencesManagerImplementation prefs(kManualDelay);
        prefs.load(prefsFile());
        // The file cannot be replaced while a folder stands in its place.
        std::filesystem::remove(data / "Morvox.prefs");
        // The folder has content of its own, and writeFile turns a folder down before it creates
        // any temporary file, hence the single directory entry expected below.
        std::filesystem::create_directories(data / "Morvox.prefs/blocker");
        setPreference(prefs, "page", "2");
        prefs.timerCallback();
        EXPECT_EQ(logger.count(kCannotSavePreferences), 1);
        EXPECT_TRUE(prefs.hasPendingChanges());
        // The doubled delay of 1200000 ms is capped at 60000 ms, so the retry is a minute away and
        // does not interfere with the manual call below.
        EXPECT_TRUE(prefs.isSaveScheduled());   // another attempt is due
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1); // no leftovers

        std::filesystem::remove_all(data / "Morvox.prefs");
        prefs.timerCallback();
        EXPECT_FALSE(prefs.hasPendingChanges());
        EXPECT_EQ(data.get("Morvox.prefs"), "page:2\r\n");
    }
    {
        // Still failing when the object goes: the destruction reports it too.
        auto prefs = std::make_unique<jucePreferencesManagerImplementation>(kManualDelay);
        // Reads the page:2 left by the block above, so that setting 3 is a real change.
        prefs->load(prefsFile());
        std::filesystem::remove(data / "Morvox.prefs");
        std::filesystem::create_directories(data / "Morvox.prefs/blocker");
        setPreference(*prefs, "page", "3");
        // The destructor makes one last attempt; its log entry is the second, after the one from
        // the first block.
        prefs.reset();
        EXPECT_EQ(logger.count(kCannotSavePreferences), 2);
    }
    shutdownGuiSupport();
}

TEST_F(Preferences, AReloadNeverOverwritesAnUnsavedChange)
{
    data.put("Morvox.prefs", "page:1\r\n");
    jucePreferencesManagerImplementation prefs(kManualDelay);
    prefs.load(prefsFile());
    setPreference(prefs, "page", "2");
    data.put("Morvox.prefs", "page:1\r\nskin:other\r\n"); // written meanwhile elsewhere
    // The pending change is saved to the same path before the file is read, so the read finds
    // page:2 alone.
    prefs.load(prefsFile());                              // a second instance starts
    EXPECT_EQ(prefs.getValue("page"), "2");
    EXPECT_FALSE(prefs.hasPendingChanges()); // saved before the reload
    EXPECT_EQ(data.get("Morvox.prefs"), "page:2\r\n");

    // Values set before any file was loaded win over the file's, and stay pending.
    jucePreferencesManagerImplementation early(kManualDelay);
    setPreference(early, "page", "9");
    data.put("Morvox.prefs", "page:1\r\nskin:x\r\n");
    // No file was known when page was set, so there is nowhere to save it first; load then takes
    // only the keys not held yet.
    early.load(prefsFile());
    EXPECT_EQ(early.getValue("page"), "9");
    EXPECT_EQ(early.getValue("skin"), "x");
    EXPECT_TRUE(early.save());
    EXPECT_EQ(data.get("Morvox.prefs"), "page:9\r\nskin:x\r\n");
}

TEST_F(Preferences, ADamagedFileKeepsOnlyWhatItHoldsOfUse)
{
    data.put("Morvox.prefs", "extra:1\r\n");
    jucePreferencesManagerImplementation prefs(kManualDelay);
    prefs.load(prefsFile());

    // Thousands of unknown keys, garbage and repeats, with the keys in use at the end.
    std::string damaged;
    // Yields 20000 unknown keys, 1000 repeats of page and 400 groups of three unusable lines: a
    // key starting with a control character, a cut-off UTF-8 sequence and a key of 300 characters
    // where 256 is the limit.
    for (int i = 0; i < 20000; ++i) {
        damaged += "junk" + std::to_string(i) + ":" + std::to_string(i) + "\r\n";
        if (i % 20 == 0)
            damaged += "page:" + std::to_string(i) + "\r\n";
        if (i % 50 == 0)
            damaged += std::string("\x01\x02bin\xff\xfe:x\r\n") + "bad\xc3:utf\n" + std::string(300, 'k') + ":long\n";
    }
    damaged += "Skin:3\r\nwindowheight:600\r\nextra:2\r\npage:7\r\n";
    data.put("Morvox.prefs", damaged);
    prefs.load(prefsFile());

    const auto& properties = prefs.getAllProperties();
    EXPECT_EQ(properties.size(), 1 + 1024 + 3); // the held key, the first unknown ones, the keys in use
    EXPECT_EQ(prefs.getValue("extra"), "2");     // a key held already is no unknown one
    EXPECT_EQ(prefs.getValue("junk0"), "0");
    EXPECT_EQ(prefs.getValue("junk1023"), "1023");
    EXPECT_FALSE(prefs.containsKey("junk1024"));
    EXPECT_EQ(prefs.getValue("page"), "7");
    EXPECT_EQ(prefs.getValue("skin"), "3");
    EXPECT_EQ(prefs.getValue("windowheight"), "600");
    // A key keeps the spelling of its first line in the file, hence "Skin" with a capital.
    for (const auto& key : properties.getAllKeys())
        EXPECT_TRUE(key.startsWith("junk") || key == "extra" || key == "page" || key == "Skin" || key == "windowheight") << key;
    EXPECT_FALSE(prefs.hasPendingChanges());

    // What a later save writes is what was kept.
    setPreference(prefs, "page", "8");
    ASSERT_TRUE(prefs.save());
    const std::string saved = data.get("Morvox.prefs");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + 1024 + 3);
    // rfind from position 0 can match only at the start, so this tests a prefix: extra, held
    // before the reload, keeps the first place.
    EXPECT_EQ(saved.rfind("extra:2\r\njunk0:0\r\n", 0), 0u);
}

TEST_F(Preferences, OnlyARegularFileIsReadAndNothingIsWrittenThroughALink)
{
    const std::string prefs = (data / "Morvox.prefs").string();
    const auto outside = data.path().parent_path() / "elsewhere.prefs";
    struct Case { const char* what; std::function<void()> make; };
    const Case cases[] = {
        { "a folder", [&] { std::filesystem::create_directories(data / "Morvox.prefs/inner"); } },
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0); } },
        { "a dangling link", [&] { std::filesystem::create_symlink(outside, prefs); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round removed the whole folder.
        std::filesystem::create_directories(data.path());
        c.make();
        auto loaded = std::make_shared<jucePreferencesManagerImplementation>(kManualDelay);
        const juce::File file = prefsFile();
        // Opening a FIFO without a writer can block for good, hence the time limit. The lambda
        // owns a share of the object and a copy of the path, so neither depends on this scope.
        ASSERT_TRUE(endsWithin(std::chrono::seconds(10), [loaded, file] { loaded->load(file); }));
        EXPECT_EQ(loaded->getAllProperties().size(), 0);
        setPreference(*loaded, "page", "2");
        // The result is left open, since it differs by case; what counts is that nothing appears
        // at the link's target.
        loaded->save();
        // symlink_status looks at the entry itself, so even a dangling link at that path would
        // count as existing.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)));
        std::filesystem::remove_all(data.path());
    }
}

TEST_F(Preferences, TheSharedObjectSavesWhenDeleted)
{
    EXPECT_EQ(sharedPreferencesIfAny(), nullptr);
    auto& prefs = sharedPreferences();
    EXPECT_EQ(&sharedPreferences(), &prefs);
    prefs.load(prefsFile());
    setPreference(prefs, "configimported", "1");
    // No save has run yet, so the text checked below comes from the destructor. prefs dangles from
    // here on.
    deleteSharedPreferences();
    EXPECT_EQ(sharedPreferencesIfAny(), nullptr);
    EXPECT_EQ(data.get("Morvox.prefs"), "configimported:1\r\n");
    deleteSharedPreferences(); // none: nothing
}

} // namespace
} // namespace morvox
