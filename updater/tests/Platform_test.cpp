#include "Platform.h"
#include "Product.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

using namespace Ondrel;
using namespace Ondrel::UpdateManager;
using Ondrel::testkit::ScopedEnv;
using Ondrel::testkit::TempDir;

std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    Ondrel::testkit::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Platform, RunAndWaitReportsExitCodesSignalsAndMissingPrograms) {
    TempDir dir;
    const std::string marker = dir.file("args");
    const std::string ok = script(dir, "ok.sh", "printf '%s\\n' \"$@\" > '" + marker + "'\nexit 0");
    const std::string fails = script(dir, "fails.sh", "exit 1");
    const std::string killed = script(dir, "killed.sh", "kill -9 $$");

    const auto r0 = platform::runAndWait(ok, {ok, "/SILENT", "a b"});
    EXPECT_TRUE(r0.started && r0.exited);
    EXPECT_EQ(0, r0.exitCode);
    EXPECT_EQ("/SILENT\na b\n", Ondrel::testkit::readFile(marker));
    const auto r1 = platform::runAndWait(fails, {fails});
    EXPECT_TRUE(r1.exited);
    EXPECT_EQ(1, r1.exitCode);
    const auto r2 = platform::runAndWait(killed, {killed});
    EXPECT_TRUE(r2.started);
    EXPECT_FALSE(r2.exited);
    EXPECT_FALSE(platform::runAndWait(dir.file("missing"), {"missing"}).started);

    std::ofstream keepOpen(dir.file("open-file"));
    const std::string fds = script(dir, "fds.sh", "ls -l /proc/$$/fd > '" + dir.file("fds") + "'");
    platform::runAndWait(fds, {fds});
    const std::string list = Ondrel::testkit::readFile(dir.file("fds"));
    EXPECT_NE(std::string::npos, list.find("fds"));
    EXPECT_EQ(std::string::npos, list.find("open-file")) << list;
}

TEST(Platform, KnownFoldersFollowTheEnvironment) {
    TempDir dir;
    std::string out;
    {
        ScopedEnv home("HOME", dir.str());
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
        ScopedEnv unsetDownloads("XDG_DOWNLOAD_DIR", "");
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
        EXPECT_EQ(dir.str() + "/Downloads", out);
        boost::filesystem::create_directories(dir.file("config"));
        Ondrel::testkit::writeFile(dir.file("config/user-dirs.dirs"), "# x\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
        EXPECT_EQ(dir.str() + "/Fetched", out);
        {
            // Only an absolute folder counts.
            ScopedEnv relative("XDG_DOWNLOAD_DIR", "relative/Downloads");
            ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
            EXPECT_EQ(dir.str() + "/Fetched", out);
        }
        ScopedEnv downloads("XDG_DOWNLOAD_DIR", dir.file("direct"));
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
        EXPECT_EQ(dir.file("direct"), out);
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Profile, out));
        EXPECT_EQ(dir.str(), out);
    }
    ScopedEnv noHome("HOME", "");
    EXPECT_FALSE(platform::knownFolder(platform::KnownFolder::Downloads, out));
    EXPECT_FALSE(platform::knownFolder(platform::KnownFolder::Profile, out));
    EXPECT_TRUE(platform::knownFolder(platform::KnownFolder::ProgramFilesX86, out));
}

TEST(Platform, OwnFolderAndTheLockThatLetsOneUpdaterRun) {
    TempDir dir;
    ScopedEnv cache("XDG_CACHE_HOME", dir.file("cache"));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(dir.file("cache") + "/Ondrel/morvox-updater", platform::ownFolder());
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    platform::releaseUpdaterLock();
    // Another holder of the lock file (another updater).
    const int other = ::open((platform::ownFolder() + "/updater.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
    EXPECT_EQ(platform::UpdaterLock::Busy, platform::acquireUpdaterLock().outcome);
    ::close(other);
    EXPECT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    platform::releaseUpdaterLock();
    // A link in the folder's place is not taken for ours.
    boost::filesystem::create_directories(dir.file("elsewhere"));
    boost::filesystem::create_directories(dir.file("linked/Ondrel"));
    boost::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("linked/Ondrel/morvox-updater"));
    ScopedEnv linked("XDG_CACHE_HOME", dir.file("linked"));
    EXPECT_EQ("", platform::ownFolder());
    // With no folder of its own the lock goes to the runtime folder; with neither there is none.
    const auto none = platform::acquireUpdaterLock();
    EXPECT_EQ(platform::UpdaterLock::NoPlace, none.outcome);
    EXPECT_NE(std::string::npos, none.reason.find("XDG_RUNTIME_DIR is not set")) << none.reason;
    boost::filesystem::create_directories(dir.file("runtime"));
    ::chmod(dir.file("runtime").c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.file("runtime"));
    EXPECT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    EXPECT_TRUE(boost::filesystem::exists(dir.file("runtime/morvox-updater.lock")));
    platform::releaseUpdaterLock();
}

// The record of a running installer names a live process only while it runs with the start time
// recorded: a process id used again by another process does not count.
TEST(Platform, RecordOfARunningInstaller) {
    TempDir dir;
    ScopedEnv cache("XDG_CACHE_HOME", dir.file("cache"));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    const std::string record = platform::ownFolder() + "/installer";
    EXPECT_FALSE(platform::earlierInstallerRuns());
    platform::noteInstallerStarted(::getpid());
    EXPECT_TRUE(platform::earlierInstallerRuns());
    platform::noteInstallerEnded();
    EXPECT_FALSE(boost::filesystem::exists(record));
    EXPECT_FALSE(platform::earlierInstallerRuns());
    Ondrel::testkit::writeFile(record, std::to_string(::getpid()) + " 1\n");
    EXPECT_FALSE(platform::earlierInstallerRuns());
    EXPECT_FALSE(boost::filesystem::exists(record));
    platform::releaseUpdaterLock();
    // The temporary of a record that a killed updater was writing goes when the lock is next
    // taken; one of an updater still running stays.
    const std::string gone = Ondrel::testkit::leftTemporary(record + ".morvox-tmp", Ondrel::testkit::goneProcessId());
    const std::string running = Ondrel::testkit::leftTemporary(record + ".morvox-tmp", ::getppid());
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    EXPECT_FALSE(boost::filesystem::exists(gone));
    EXPECT_TRUE(boost::filesystem::exists(running));
    platform::releaseUpdaterLock();
    // Without the lock nothing is recorded.
    platform::noteInstallerStarted(::getpid());
    EXPECT_FALSE(boost::filesystem::exists(record));
}

TEST(Platform, OsVersionComparesLexicographicallyAndCanBeSet) {
    {
        ScopedEnv v("MORVOX_UPDATER_OS_VERSION", "6.1.1");
        EXPECT_TRUE(platform::isOsVersionAtLeast(6, 1, 1));
        EXPECT_TRUE(platform::isOsVersionAtLeast(6, 0, 9));
        EXPECT_FALSE(platform::isOsVersionAtLeast(6, 1, 2));
        EXPECT_FALSE(platform::isOsVersionAtLeast(6, 2, 0));
        EXPECT_FALSE(platform::isOsVersionAtLeast(7, 0, 0));
    }
    ScopedEnv garbage("MORVOX_UPDATER_OS_VERSION", "x.1");
    EXPECT_EQ(10u, platform::osVersion().major);
}

TEST(Product, StatusTextsKeysAndEvents) {
    EXPECT_EQ("unknown", statusText(0));
    EXPECT_EQ("download paused", statusText(4));
    EXPECT_EQ("latest update doesn't support this OS", statusText(10));
    EXPECT_EQ("error", statusText(11));
    EXPECT_EQ("<error state unknown>", statusText(12));
    EXPECT_EQ("<error state unknown>", statusText(-1));

    EXPECT_LT((ProductKey{"a", "z"}), (ProductKey{"b", "a"}));
    EXPECT_LT((ProductKey{"a", "a"}), (ProductKey{"a", "b"}));
    EXPECT_LT((ProductKey{"ab", "z"}), (ProductKey{"abc", "a"}));
    EXPECT_EQ((ProductKey{"a", "b"}), (ProductKey{"a", "b"}));

    struct Listener : IEventListener<ProductChangedEvent> {
        std::vector<std::string> seen;
        EventSource<ProductChangedEvent>* source = nullptr;
        Listener* leaveWith = nullptr;
        void handleEvent(const ProductChangedEvent& e) override {
            seen.push_back(e.key.sku);
            if (leaveWith)
                source->removeListener(leaveWith);
        }
    };
    EventSource<ProductChangedEvent> source;
    source.notify({{"nobody", "soft"}});
    Listener a, b;
    source.addListener(&a);
    source.addListener(&a);
    source.notify({{"x", "soft"}});
    EXPECT_EQ(1u, a.seen.size());
    // A handler that unsubscribes another listener: the other is not called afterwards.
    source.addListener(&b);
    Listener* first = std::less<Listener*>()(&a, &b) ? &a : &b;
    Listener* second = first == &a ? &b : &a;
    first->source = &source;
    first->leaveWith = second;
    const size_t before = second->seen.size();
    source.notify({{"y", "soft"}});
    EXPECT_EQ(before, second->seen.size());
}

TEST(Product, TimingLogsItsDuration) {
    Ondrel::testkit::LogCapture capture;
    {
        CTiming t("probe", true);
        EXPECT_GE(t.elapsed(), 0);
        EXPECT_EQ("ms", t.unitText());
    }
    EXPECT_TRUE(capture.contains("| timing          | notice | probe : "));
    EXPECT_EQ("micros", CTiming("x", false).unitText());
}

} // namespace
