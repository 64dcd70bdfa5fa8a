/*
 * Drives an Installer against files in a temporary folder: working out a status from versions and
 * what lies on disk, writing the confirm file, running a shell script as the setup program, and
 * queueing it on InstallThread. The fixture gives an Installer the size and MD5 of a chosen script
 * body, so a test makes the file match or mismatch by the bytes it writes to setup.sh. A script
 * that runs reports back through the file named by MORVOX_TEST_MARKER, which the tests read
 * afterwards. The install thread is torn down before the folder and the log capture go away.
 */
#include "EngineFixture.h"
#include "Installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

using namespace Ondrel::UpdateManager;
using namespace Ondrel::testkit;

// Member order matters: marker calls dir.file(), so dir has to be built first, and reverse
// destruction restores the environment before the folder goes.
class Installers : public ::testing::Test {
protected:
    void TearDown() override { InstallThread::destroyInstance(); }
    Installer make(const std::string& body) {
        Installer i;
        // The expected size and digest go in before set(), because set() works out the status at
        // once and compares the files on disk with them.
        i.setExpected(md5Of(body), body.size());
        i.set("http://127.0.0.1/setup.sh", dir.file("setup.sh"), StatusUnknown, "0.0", "1.0");
        return i;
    }
    int runWith(Installer& i, bool silent) {
        i.setSilent(silent);
        i.run();
        return i.status();
    }
    TempDir dir;
    ScopedEnv marker{"MORVOX_TEST_MARKER", dir.file("marker")};
    LogCapture log;
};

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : boost::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Installers, StatusFromVersionsAndFiles) {
    const std::string body = installerScript(0);
    const std::string path = dir.file("setup.sh");
    // A confirm file as a user's program might leave one, and one this process wrote.
    auto foreignConfirm = [&](const std::string& size, const std::string& sum) {
        writeFile(path + ".confirm", "{\n    \"size\": \"" + size + "\",\n    \"checksum\": \"" + sum + "\"\n}\n");
    };
    auto confirm = [&](const std::string& size, const std::string& sum) {
        // Recording the file is what separates this helper from foreignConfirm: the same text
        // counts as a confirmation only once it is recorded as this process's own.
        foreignConfirm(size, sum);
        recordOwnFile(path + ".confirm");
    };
    auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text;
    };
    struct Case {
        const char* name;
        std::function<void()> files;
        const char* local;
        const char* latest;
        int status;
        int64_t resume;
        bool confirmKept;
    };
    const std::string sum = md5Of(body);
    const std::string size = std::to_string(body.size());
    // A recorded confirm file is removed when it contradicts the installer beside it (size 7,
    // other bytes, another digest) or cannot be parsed. It stays when it matches, when there is no
    // installer to compare it with, and when it was not recorded. The resume column is the length
    // of a recorded partial file: "12345" gives 5.
    const Case cases[] = {
        {"latest unreadable", [] {}, "0.0", "x", StatusUnknown, 0, false},
        {"installed is newer", [&] { writeFile(path, body); }, "2.0.0.0", "1.9.9.9", StatusUpToDate, 0, false},
        {"nothing on disk", [] {}, "0.0", "1.0", StatusUpdateNeeded, 0, false},
        {"partial download", [&] { writeFile(partialPathFor(path), "12345"); recordOwnFile(partialPathFor(path)); },
         "0.0", "1.0", StatusDownloadPaused, 5, false},
        {"a partial file it did not make", [&] { writeFile(partialPathFor(path), "12345"); }, "0.0", "1.0",
         StatusUpdateNeeded, 0, false},
        {"upper-case digest", [&] { writeFile(path, body); confirm(size, upper(sum)); }, "0.0", "1.0",
         StatusInstallerAvailable, 0, true},
        {"a stale confirm it did not write", [&] { writeFile(path, body); foreignConfirm("7", sum); }, "0.0", "1.0",
         StatusUpdateNeeded, 0, true},
        {"confirm without installer", [&] { confirm(size, sum); }, "0.0", "1.0", StatusUpdateNeeded, 0, true},
        {"confirmed", [&] { writeFile(path, body); confirm(size, sum); }, "0.0", "1.0", StatusInstallerAvailable, 0, true},
        {"confirm of another size", [&] { writeFile(path, body); confirm("7", sum); }, "0.0", "1.0", StatusUpdateNeeded, 0, false},
        {"same size, other bytes", [&] { writeFile(path, std::string(body.size(), 'x')); confirm(size, sum); },
         "0.0", "1.0", StatusUpdateNeeded, 0, false},
        {"digest not the catalogue's", [&] { writeFile(path, body); confirm(size, md5Of("other")); }, "0.0", "1.0",
         StatusUpdateNeeded, 0, false},
        {"unreadable confirm", [&] { writeFile(path, body); writeFile(path + ".confirm", "{"); recordOwnFile(path + ".confirm"); }, "0.0", "1.0",
         StatusUpdateNeeded, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so what the previous one recorded and left must be cleared
        // first. "partial download" records the very name that the case after it needs as
        // unrecorded.
        removeOwnFile(partialPathFor(path));
        removeOwnFile(path + ".confirm");
        boost::filesystem::remove_all(dir.str());
        boost::filesystem::create_directories(dir.str());
        c.files();
        Installer i;
        i.setExpected(sum, body.size());
        i.set("u", path, StatusUnknown, c.local, c.latest);
        EXPECT_EQ(c.status, i.status());
        EXPECT_EQ(c.resume, i.resumeOffset());
        EXPECT_EQ(c.confirmKept, boost::filesystem::exists(path + ".confirm"));
    }
    // A running download, a requested and a running install keep their status.
    for (int kept : {StatusDownloading, StatusInstallerStart, StatusInstalling}) {
        Installer i = make(body);
        // This has to follow make(), whose set() has already replaced the status with one worked
        // out from the disk.
        i.setStatus(kept);
        writeFile(partialPathFor(path), "123");
        i.updateStatus("0.0", "1.0");
        EXPECT_EQ(kept, i.status());
        EXPECT_EQ(0, i.resumeOffset());
    }
}

TEST_F(Installers, ConfirmFileBytes) {
    const std::string body = installerScript(0);
    writeFile(dir.file("setup.sh"), body);
    Installer i = make(body);
    // An empty checksum argument still yields a complete file: the digest written is that of the
    // installer.
    ASSERT_TRUE(i.writeConfirmFile(""));
    EXPECT_EQ("{\n    \"size\": \"" + std::to_string(body.size()) + "\",\n    \"checksum\": \"" + md5Of(body) + "\"\n}\n",
              readFile(dir.file("setup.sh.confirm")));
    i.updateStatus("0.0", "1.0");
    EXPECT_EQ(StatusInstallerAvailable, i.status());
    // A full disk leaves neither a confirm file nor a half of one.
    boost::filesystem::remove(dir.file("setup.sh.confirm"));
    removeOwnFile(dir.file("setup.sh.confirm"));
    {
        // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with EFBIG instead, and writeConfirmFile can return
        // false.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        // Lowering just the soft limit lets the test raise it again without privileges.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        EXPECT_FALSE(i.writeConfirmFile(""));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The handler comes back after the limit is lifted, so no write can meet a limit of zero
        // with the default action in force.
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(std::vector<std::string>{"setup.sh"}, filesIn(dir.str()));
    // A folder that cannot be written is reported, not thrown.
    Installer j;
    j.set("u", dir.file("no/such/dir/setup.sh"), StatusUnknown, "0.0", "1.0");
    EXPECT_FALSE(j.writeConfirmFile("abc"));
}

TEST_F(Installers, RunsOnlyTheCataloguedFileWithItsArguments) {
    for (int code : {0, 1}) {
        SCOPED_TRACE(code);
        const std::string body = installerScript(code);
        writeFile(dir.file("setup.sh"), body); // written without the execute bit, as downloads are
        Installer i = make(body);
        EXPECT_EQ(code == 0 ? StatusInstallComplete : StatusError, runWith(i, true));
        // The marker holds the script's path and then its arguments, one per line. It is written
        // for exit code 1 too, so StatusError there comes from the exit code and not from a failed
        // start.
        EXPECT_EQ(dir.file("setup.sh") + "\n/SILENT\n", readFile(dir.file("marker")));
    }
    const std::string body = installerScript(0);
    writeFile(dir.file("setup.sh"), body);
    Installer interactive = make(body);
    EXPECT_EQ(StatusInstallComplete, runWith(interactive, false));
    EXPECT_EQ(dir.file("setup.sh") + "\n", readFile(dir.file("marker")));

    // The old marker has to go first, or its presence after the next run would say nothing about
    // whether the script was started.
    boost::filesystem::remove(dir.file("marker"));
    std::string tampered = body;
    // One byte changes and the length stays, so the size check passes and the digest alone can
    // reject the file.
    tampered[tampered.size() - 2] = 'q';
    writeFile(dir.file("setup.sh"), tampered);
    EXPECT_EQ(StatusError, runWith(interactive, true));
    EXPECT_FALSE(boost::filesystem::exists(dir.file("marker")));
    boost::filesystem::remove(dir.file("setup.sh"));
    EXPECT_EQ(StatusError, runWith(interactive, true));
    EXPECT_TRUE(log.contains(" does not exist"));
}

TEST_F(Installers, InstallThreadRunsQueuedInstallersAndWaitsForOneRunning) {
    // The script announces itself with ".started" and then polls for ".go", so the test decides
    // how long the installer keeps running.
    const std::string body = "#!/bin/sh\n: > \"$MORVOX_TEST_MARKER.started\"\nwhile [ ! -e \"$MORVOX_TEST_MARKER.go\" ]; do sleep 0.01; done\n"
                             "echo done > \"$MORVOX_TEST_MARKER\"\n";
    writeFile(dir.file("setup.sh"), body);
    Installer i = make(body);
    i.setStatus(StatusInstalling);
    ASSERT_TRUE(i.queueInstall());
    ASSERT_TRUE(waitUntil([&] { return boost::filesystem::exists(dir.file("marker") + ".started"); }));
    EXPECT_FALSE(InstallThread::getInstance()->hasFinished());
    // destroyInstance() below blocks until the script ends, and the script waits for ".go".
    // Another thread must write that file, or the two would wait for each other.
    std::thread release([&] {
        std::this_thread::yield();
        writeFile(dir.file("marker") + ".go", "");
    });
    InstallThread::destroyInstance(); // waits for the running installer
    release.join();
    EXPECT_EQ("done\n", readFile(dir.file("marker")));
    EXPECT_EQ(StatusInstallComplete, i.status());

    InstallerRing ring;
    // One more than the ring holds: 32 pushes fit, the 33rd is refused, and popping the oldest
    // entry makes room for it.
    std::vector<Installer> many(33);
    for (int k = 0; k < 32; ++k)
        EXPECT_TRUE(ring.push(&many[k]));
    EXPECT_FALSE(ring.push(&many[32]));
    EXPECT_EQ(&many[0], ring.pop());
    EXPECT_TRUE(ring.push(&many[32]));
}

} // namespace
