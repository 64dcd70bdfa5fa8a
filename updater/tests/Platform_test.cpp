/*
 * Covers the platform layer and the small product types against real processes, files, locks and
 * environment variables. Folders are redirected by setting HOME and the XDG variables to places
 * inside a temporary folder, and nested guards put the old values back in reverse order. The lock
 * and installer-record tests build on each other's rules: the own folder must be usable before the
 * lock can be held there, and a record is written just while the lock is held. Live, foreign and
 * vanished process ids stand for the updater itself, another running one and a killed one.
 */
#include "Platform.h"
#include "Product.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Ondrel;
using namespace Ondrel::UpdateManager;
using Ondrel::testkit::ScopedEnv;
using Ondrel::testkit::TempDir;

// Makes a file that can be executed directly, which needs both the "#!" line and the execute bit.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    Ondrel::testkit::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Platform, RunAndWaitReportsExitCodesSignalsAndMissingPrograms) {
    TempDir dir;
    const std::string marker = dir.file("args");
    // printf writes one line per argument and "$@" keeps each whole, so "a b" on a single line
    // shows that no shell split the arguments. The first element of the list becomes the program's
    // own name and is therefore absent from the output.
    const std::string ok = script(dir, "ok.sh", "printf '%s\\n' \"$@\" > '" + marker + "'\nexit 0");
    const std::string fails = script(dir, "fails.sh", "exit 1");
    // The shell kills itself, so the program counts as started but not as exited, and there is no
    // exit code to read.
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

    // This file stays open during the run below; its descriptor must not be passed on to the
    // started program.
    std::ofstream keepOpen(dir.file("open-file"));
    const std::string fds = script(dir, "fds.sh", "ls -l /proc/$$/fd > '" + dir.file("fds") + "'");
    platform::runAndWait(fds, {fds});
    const std::string list = Ondrel::testkit::readFile(dir.file("fds"));
    // This shows that the listing worked at all; an empty one would also lack "open-file".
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
        // Neither the variable nor user-dirs.dirs names a folder yet, so the result falls back to
        // Downloads under HOME.
        EXPECT_EQ(dir.str() + "/Downloads", out);
        boost::filesystem::create_directories(dir.file("config"));
        // The "$HOME" in the file is text that knownFolder has to replace with the current HOME,
        // giving the Fetched folder below.
        Ondrel::testkit::writeFile(dir.file("config/user-dirs.dirs"), "# x\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
        EXPECT_EQ(dir.str() + "/Fetched", out);
        {
            // Only an absolute folder counts.
            ScopedEnv relative("XDG_DOWNLOAD_DIR", "relative/Downloads");
            ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
            EXPECT_EQ(dir.str() + "/Fetched", out);
        }
        // user-dirs.dirs still names Fetched, so getting the direct folder here shows that an
        // absolute variable wins over the file.
        ScopedEnv downloads("XDG_DOWNLOAD_DIR", dir.file("direct"));
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Downloads, out));
        EXPECT_EQ(dir.file("direct"), out);
        ASSERT_TRUE(platform::knownFolder(platform::KnownFolder::Profile, out));
        EXPECT_EQ(dir.str(), out);
    }
    ScopedEnv noHome("HOME", "");
    EXPECT_FALSE(platform::knownFolder(platform::KnownFolder::Downloads, out));
    EXPECT_FALSE(platform::knownFolder(platform::KnownFolder::Profile, out));
    // This folder does not hang on HOME, so it is found even where the other two fail.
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
    // This hides the earlier guard on the same variable. Both live to the end of the test, and
    // reverse destruction puts the first value back last.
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

bool earlierInstallerRuns() {
    std::string reason;
    const platform::EarlierInstaller found = platform::earlierInstaller(reason);
    // CannotTell fails the test here, so that a plain false means that no earlier installer runs.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_NE(platform::EarlierInstaller::CannotTell, found) << reason;
    return found == platform::EarlierInstaller::Runs;
}

// The record of a running installer names a live process only while it runs with the start time
// recorded: a process id used again by another process does not count.
TEST(Platform, RecordOfARunningInstaller) {
    TempDir dir;
    ScopedEnv cache("XDG_CACHE_HOME", dir.file("cache"));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    const std::string record = platform::ownFolder() + "/installer";
    EXPECT_FALSE(earlierInstallerRuns());
    // The test's own process serves as the installer: it is alive, and its recorded start time is
    // the true one.
    platform::noteInstallerStarted(::getpid());
    EXPECT_TRUE(earlierInstallerRuns());
    platform::noteInstallerEnded();
    EXPECT_FALSE(boost::filesystem::exists(record));
    EXPECT_FALSE(earlierInstallerRuns());
    // The process id is alive but start time 1 is not its own, as after an id was used again. The
    // record must not count, and looking at it removes it.
    Ondrel::testkit::writeFile(record, std::to_string(::getpid()) + " 1\n");
    EXPECT_FALSE(earlierInstallerRuns());
    EXPECT_FALSE(boost::filesystem::exists(record));
    platform::releaseUpdaterLock();
    // The temporary of a record that a killed updater was writing goes when the lock is next
    // taken; one of an updater still running stays.
    const std::string gone = Ondrel::testkit::leftTemporary(record + ".morvox-tmp", Ondrel::testkit::goneProcessId());
    // The parent process is alive and is not this one, so its temporary stands for that of another
    // running updater.
    const std::string running = Ondrel::testkit::leftTemporary(record + ".morvox-tmp", ::getppid());
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    EXPECT_FALSE(boost::filesystem::exists(gone));
    EXPECT_TRUE(boost::filesystem::exists(running));
    platform::releaseUpdaterLock();
    // Without the lock nothing is recorded.
    platform::noteInstallerStarted(::getpid());
    EXPECT_FALSE(boost::filesystem::exists(record));
}

// Whatever stands at a record's name that is not a regular file of the user's is left as it is:
// no link is followed, no FIFO waited for, nothing replaced or removed. Whether an earlier
// installer runs cannot be told then, and the reason names it.
TEST(Platform, RecordsAreUsedOnlyAsRegularFilesOfTheUsers) {
    namespace fs = boost::filesystem;
    TempDir dir;
    ScopedEnv cache("XDG_CACHE_HOME", dir.file("cache"));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    ASSERT_EQ(platform::UpdaterLock::Held, platform::acquireUpdaterLock().outcome);
    const std::string record = platform::ownFolder() + "/installer";
    // The link target looks like a stale record of a live process. Were a link followed, this file
    // would be read, rewritten or removed, and the check of its text would fail.
    Ondrel::testkit::writeFile(dir.file("mine"), std::to_string(::getpid()) + " 1\n");
    for (const Ondrel::testkit::NotARecord& what : Ondrel::testkit::kNotRecords) {
        SCOPED_TRACE(what.kind);
        ASSERT_TRUE(Ondrel::testkit::makeNotARecord(what, record, dir.file("mine")));
        std::string reason, text;
        EXPECT_EQ(platform::EarlierInstaller::CannotTell, platform::earlierInstaller(reason));
        EXPECT_EQ(record + " is " + what.kind + ", not a record of the updater's", reason);
        EXPECT_EQ(platform::RecordRead::Unusable, platform::readRecord(record, text, reason));
        EXPECT_FALSE(platform::writeRecord(record, "1 2\n", reason));
        // Both calls report nothing, so their effect is judged by what still stands at the name
        // afterwards.
        platform::noteInstallerStarted(::getpid());
        platform::noteInstallerEnded();
        EXPECT_TRUE(Ondrel::testkit::standsAsMade(what, record, dir.file("mine")));
        EXPECT_EQ(std::to_string(::getpid()) + " 1\n", Ondrel::testkit::readFile(dir.file("mine")));
        // Clears the name for the next kind; for a link this removes the link and leaves "mine"
        // alone.
        fs::remove(record);
    }
    std::string reason, text;
    EXPECT_EQ(platform::RecordRead::Absent, platform::readRecord(record, text, reason));
    ASSERT_TRUE(platform::writeRecord(record, "text\n", reason)) << reason;
    EXPECT_EQ(platform::RecordRead::Read, platform::readRecord(record, text, reason));
    EXPECT_EQ("text\n", text);
    // No temporary of the writes stays beside them.
    for (const auto& entry : fs::directory_iterator(platform::ownFolder()))
        EXPECT_TRUE(entry.path().filename() == "installer" || entry.path().filename() == "updater.lock")
            << entry.path();
    platform::releaseUpdaterLock();
}

// A cache folder whose parents are missing is made with them; a level that is no folder still
// keeps the updater from taking it for its own.
TEST(Platform, OwnFolderBelowACacheFolderWhoseParentsAreMissing) {
    TempDir dir;
    {
        ScopedEnv cache("XDG_CACHE_HOME", dir.file("a/b/cache"));
        EXPECT_EQ(dir.file("a/b/cache") + "/Ondrel/morvox-updater", platform::ownFolder());
        struct stat st {};
        ASSERT_EQ(0, ::stat(dir.file("a/b").c_str(), &st));
        // Parents made on the way are open to the user alone, not just the last folder.
        EXPECT_EQ(0700u, st.st_mode & 0777);
    }
    Ondrel::testkit::writeFile(dir.file("plain"), "not a folder");
    // A folder cannot be made below a regular file, so the result is empty and the file in the way
    // keeps its text.
    ScopedEnv below("XDG_CACHE_HOME", dir.file("plain/cache"));
    EXPECT_EQ("", platform::ownFolder());
    EXPECT_EQ("not a folder", Ondrel::testkit::readFile(dir.file("plain")));
}

// A temporary's name fits in a file name whatever the stem it is made from, keeps the stem's mark
// and is found again when a killed run left it.
TEST(Platform, TemporaryNamesFitWhateverTheirStem) {
    TempDir dir;
    // Every character whole: a lead byte followed by as many continuation bytes as it announces.
    const auto whole = [](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            // 0x80 to 0xBF are continuation bytes and cannot begin a character, so they give 0 and
            // fail. For C3 A9 the lead gives 2, and A9 masked with C0 is 80, as required.
            const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (n == 0 || i + n > text.size())
                return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                    return false;
            i += n;
        }
        return true;
    };
    // 255 bytes is the usual limit for a file name on Linux. A temporary's name adds to its stem,
    // so the longest stem has to be shortened.
    for (const size_t length : {40u, 200u, 240u, 255u}) {
        SCOPED_TRACE(length);
        // Characters of two bytes, so that a cut falls inside one unless it is made with care.
        const size_t head = length - std::string(".morvox-tmp").size();
        // An odd length gets one single-byte character so that two-byte ones fill the rest
        // exactly: for 40, the mark takes 11, leaving 29 = 1 + 14 * 2.
        std::string stem(head % 2, 'x');
        while (stem.size() < head)
            stem += "\xC3\xA9";
        stem = dir.file(stem + ".morvox-tmp");
        std::string name;
        const int fd = platform::createUniqueFile(stem, name, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        const std::string leaf = name.substr(name.rfind('/') + 1);
        EXPECT_LE(leaf.size(), 255u);
        EXPECT_NE(std::string::npos, leaf.find(".morvox-tmp."));
        EXPECT_TRUE(whole(leaf));
        // Made from the same stem in the name of a vanished process, this one must be found again
        // even if the stem was shortened. The file created above belongs to this live process and
        // must survive the cleanup.
        const std::string left = Ondrel::testkit::leftTemporary(stem, Ondrel::testkit::goneProcessId());
        ASSERT_FALSE(left.empty());
        platform::removeLeftTemporaries(stem);
        EXPECT_FALSE(boost::filesystem::exists(left));
        EXPECT_TRUE(boost::filesystem::exists(name));
    }
}

TEST(Platform, OsVersionComparesLexicographicallyAndCanBeSet) {
    {
        ScopedEnv v("MORVOX_UPDATER_OS_VERSION", "6.1.1");
        EXPECT_TRUE(platform::isOsVersionAtLeast(6, 1, 1));
        // The first differing part decides: minor 1 beats 0, so the smaller patch number 1 against
        // 9 no longer matters.
        EXPECT_TRUE(platform::isOsVersionAtLeast(6, 0, 9));
        EXPECT_FALSE(platform::isOsVersionAtLeast(6, 1, 2));
        EXPECT_FALSE(platform::isOsVersionAtLeast(6, 2, 0));
        EXPECT_FALSE(platform::isOsVersionAtLeast(7, 0, 0));
    }
    ScopedEnv garbage("MORVOX_UPDATER_OS_VERSION", "x.1");
    // Text that does not parse as a version is ignored, and the major version is then 10.
    EXPECT_EQ(10u, platform::osVersion().major);
}

TEST(Product, StatusTextsKeysAndEvents) {
    EXPECT_EQ("unknown", statusText(0));
    EXPECT_EQ("download paused", statusText(4));
    EXPECT_EQ("latest update doesn't support this OS", statusText(10));
    EXPECT_EQ("error", statusText(11));
    // Values outside 0 to 11, negative ones included, get a fixed text instead of reaching for an
    // entry that does not exist.
    EXPECT_EQ("<error state unknown>", statusText(12));
    EXPECT_EQ("<error state unknown>", statusText(-1));

    EXPECT_LT((ProductKey{"a", "z"}), (ProductKey{"b", "a"}));
    EXPECT_LT((ProductKey{"a", "a"}), (ProductKey{"a", "b"}));
    // The fields are compared one after the other, not joined: "ab" sorts before "abc", although
    // "abz" would sort after "abca".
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
    // Adding the same listener twice keeps one entry, so the event below arrives once.
    source.addListener(&a);
    source.notify({{"x", "soft"}});
    EXPECT_EQ(1u, a.seen.size());
    // A handler that unsubscribes another listener: the other is not called afterwards.
    source.addListener(&b);
    // The test takes the listener with the lower address to be called first. std::less orders
    // pointers to unrelated objects reliably, which the built-in < does not promise.
    Listener* first = std::less<Listener*>()(&a, &b) ? &a : &b;
    Listener* second = first == &a ? &b : &a;
    first->source = &source;
    first->leaveWith = second;
    // One of the two has already seen an event, so the check compares with the count before and
    // not with zero.
    const size_t before = second->seen.size();
    source.notify({{"y", "soft"}});
    EXPECT_EQ(before, second->seen.size());
}

TEST(Product, TimingLogsItsDuration) {
    Ondrel::testkit::LogCapture capture;
    {
        // The duration is logged when the timer is destroyed, so the block has to end before the
        // capture is searched. The flag picks the unit: true gives milliseconds, false
        // microseconds.
        CTiming t("probe", true);
        EXPECT_GE(t.elapsed(), 0);
        EXPECT_EQ("ms", t.unitText());
    }
    EXPECT_TRUE(capture.contains("| timing          | notice | probe : "));
    EXPECT_EQ("micros", CTiming("x", false).unitText());
}

} // namespace
