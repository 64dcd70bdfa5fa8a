/*
 * Drives the update engine end to end against a loopback HTTP server that plays both the catalogue
 * and the file host. A typical test routes a catalogue and an installer script, adds a product
 * with an installed version, launches a download or an install, and then polls, because the engine
 * moves its status on when update() is called. What is checked is the status, the files left in
 * the download folder, the requests the server received and the captured log. The installer
 * scripts report back through the file named by MORVOX_TEST_MARKER, so a test can tell that one
 * really ran.
 */
#include "Catalogue.h"
#include "Constants.h"
#include "EngineFixture.h"
#include "UpdateManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Ondrel;
using namespace Ondrel::UpdateManager;
using namespace Ondrel::testkit;

using Engine = Ondrel::UpdateManager::UpdateManager;

// Ends in the name part of the fixture's key. Tests route their catalogue here, so the path has to
// match what the engine asks for under platformWindows.
const std::string kCatalogue = "/api/resources/soft/morvox/windows/latest";

// Builds a one-product catalogue whose size and checksum are computed from the installer passed
// in, so a test gets a mismatch simply by serving other bytes at /files/setup.sh. The extra text
// lands right after the checksum's closing quote, inside the resource object, so it must begin
// with a comma, as in the platform_max_version case further down.
std::string catalogue(const std::string& base, const std::string& installer, const std::string& extra = "") {
    return R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox", "version": "1.2.0",
        "permalink": ")" + base + R"(/files/setup.sh", "resources_site_link": "http://site", "size": )" +
           std::to_string(installer.size()) + R"(, "checksum": ")" + md5Of(installer) + "\"" + extra + "}]}";
}

// Records the status the product has each time an event about it arrives.
struct Recorder : IEventListener<ProductChangedEvent> {
    // Keeps a reference to the engine and unregisters in the destructor, so a Recorder must be
    // declared after its engine and thus be destroyed before it.
    explicit Recorder(Engine& m) : manager(m) { manager.addListener(this); }
    ~Recorder() override { manager.removeListener(this); }
    void handleEvent(const ProductChangedEvent& e) override {
        // The status is read back from the engine while the event is being handled, not taken from
        // the event, so the list shows what a listener would see at that moment.
        statuses.push_back(manager.getProductInfo(e.key).installer.status());
        if (onEvent)
            onEvent(statuses.back());
    }
    Engine& manager;
    std::vector<int> statuses;
    std::function<void(int)> onEvent;
};

// The order of the members matters. The two folders are built before the environment overrides
// that take their paths, and destruction runs backwards: the log sink is detached first, then the
// server goes, then the variables are restored, and the folders are removed after that.
class Manager : public ::testing::Test {
protected:
    // Working inside a temporary folder means that a file written to a relative path by mistake
    // lands where a test can look for it.
    void SetUp() override { ASSERT_EQ(0, ::chdir(work.str().c_str())); }
    // Runs before the fixture's members are destroyed, so the process has already left the work
    // folder when that folder is removed.
    void TearDown() override { ::chdir(old.c_str()); }
    // Polls like the window's timer until the status is reached.
    bool pollUntil(Engine& m, int status, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return waitUntil(
            [&] {
                // A finished install is taken before the status is read, which moves the product
                // off StatusInstallComplete. Tests that wait for that status therefore call
                // update() alone in their own waitUntil.
                m.update();
                m.processCompletedInstaller();
                return m.getProductInfo(key).installer.status() == status;
            },
            limit);
    }
    // The name comes first and the category second, while the log prints them the other way round,
    // as soft/morvox.
    const ProductKey key{"morvox", "soft"};
    // Read while the fixture is constructed, before SetUp changes the folder, so it holds the
    // place to go back to.
    std::string old = boost::filesystem::current_path().string();
    TempDir work, downloads;
    ScopedEnv downloadDir{"XDG_DOWNLOAD_DIR", downloads.str()};
    ScopedEnv marker{"MORVOX_TEST_MARKER", work.file("marker")};
    LoopbackServer server;
    LogCapture log;
};

TEST_F(Manager, FullRoadFromUpdateNeededToInstallComplete) {
    const std::string installer = installerScript(0, 20000);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    std::vector<int> statuses;
    {
        Engine m("", server.base(), platformWindows);
        Recorder events(m);
        m.addProduct(key, "0.0");
        // Version 0.0 is older than the catalogue's 1.2.0, and addProduct has already fetched the
        // catalogue by the time it returns, so no poll is needed here.
        EXPECT_EQ(StatusUpdateNeeded, m.getProductInfo(key).installer.status());
        EXPECT_EQ(downloads.file("setup.sh"), m.getProductInfo(key).installer.installerPath());
        ASSERT_TRUE(m.launchDownload(key, true));
        // The status is still downloading however fast the loopback transfer ends, because its
        // result is picked up by a later update().
        EXPECT_EQ(StatusDownloading, m.getProductInfo(key).installer.status());
        ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
        EXPECT_TRUE(boost::filesystem::exists(downloads.file("setup.sh.confirm")));
        EXPECT_FALSE(m.launchInstall(ProductKey{"other", "soft"}, true));
        ASSERT_TRUE(m.launchInstall(key, true));
        // launchInstall only marks the install as due. The next update() starts it and moves the
        // status from 7 to 8.
        EXPECT_EQ(StatusInstallerStart, m.getProductInfo(key).installer.status());
        // Without taking the finished installer, so that the status stays 9.
        ASSERT_TRUE(waitUntil([&] {
            m.update();
            return m.getProductInfo(key).installer.status() == StatusInstallComplete;
        }));
        // While the status stays 9, every poll reports it.
        const size_t before = events.statuses.size();
        // Each of these two polls adds exactly one event although the status does not change,
        // hence the before + 2 below.
        m.update();
        m.update();
        EXPECT_EQ(before + 2, events.statuses.size());
        m.processCompletedInstaller();
        EXPECT_EQ(StatusInstallerAvailable, m.getProductInfo(key).installer.status());
        // Copied out because the Recorder ends with this block. The engine ends here too, so the
        // marker is read after it has gone.
        statuses = events.statuses;
    }
    EXPECT_EQ(downloads.file("setup.sh") + "\n/SILENT\n", readFile(work.file("marker")));
    // Set up (2), then each change the poll saw: 3 -> 6, 7 -> 8, 8 -> 9, then 9 as reported.
    ASSERT_GE(statuses.size(), 5u);
    // Statuses 3 and 7 are missing from the list because launchDownload and launchInstall set them
    // without an event. The first four entries are therefore 2, 6, 8 and 9.
    EXPECT_EQ(StatusUpdateNeeded, statuses[0]);
    EXPECT_EQ(StatusInstallerAvailable, statuses[1]);
    EXPECT_EQ(StatusInstalling, statuses[2]);
    EXPECT_EQ(StatusInstallComplete, statuses[3]);
    EXPECT_TRUE(log.contains("Install of product 'soft/morvox' failed or was cancelled"));
}

TEST_F(Manager, PauseThenResume) {
    const std::string installer = installerScript(0, 40000);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    Route drop = served(installer);
    // The connection is cut after 15000 bytes, which leaves a partial file to resume from.
    drop.dropAfter = 15000;
    server.addRoute("/files/setup.sh", drop);
    // Routes for the same path answer in the order they were added and the last one keeps
    // answering, so the first request is cut and the second gets the whole file.
    server.addRoute("/files/setup.sh", served(installer));
    Engine m("", server.base(), platformWindows);
    Recorder events(m);
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusDownloadPaused));
    // The size is read from disk rather than assumed to be 15000, since the client may have stored
    // less than the server sent before the cut.
    const int64_t offset = fileSize(partialPathFor(downloads.file("setup.sh")));
    EXPECT_GT(offset, 0);
    EXPECT_EQ(StatusDownloadPaused, events.statuses.back());
    // Passing false lets the engine continue from the partial file. With 15000 bytes stored, for
    // example, the second request carries the header bytes=15000-.
    ASSERT_TRUE(m.launchDownload(key, false));
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    const auto gets = server.requestsFor("/files/setup.sh");
    ASSERT_EQ(2u, gets.size());
    EXPECT_TRUE(gets[0].header("range").empty());
    EXPECT_EQ("bytes=" + std::to_string(offset) + "-", gets[1].header("range"));
    // Comparing the whole content shows that the two pieces were joined with no gap or overlap.
    EXPECT_EQ(installer, readFile(downloads.file("setup.sh")));
}

// A transfer cut before any answer leaves no file, and is paused all the same: polls and rescans
// keep the pause (one event), a retry starts from nothing, and a clean-up ends it.
TEST_F(Manager, APauseWithoutAnyFileStaysAPause) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    Route closing = served(installer);
    closing.closeBeforeAnswer = true;
    server.addRoute("/files/setup.sh", closing);
    Engine m("", server.base(), platformWindows);
    Recorder events(m);
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusDownloadPaused));
    const size_t seen = events.statuses.size();
    // With no file on disk to show the pause, the engine has to remember it, so repeated polls and
    // a rescan must neither lose it nor report it again.
    for (int i = 0; i < 5; ++i)
        m.update();
    m.rescan(key);
    EXPECT_EQ(StatusDownloadPaused, m.getProductInfo(key).installer.status());
    EXPECT_EQ(seen, events.statuses.size());
    EXPECT_TRUE(boost::filesystem::is_empty(downloads.str()));
    ASSERT_TRUE(m.launchDownload(key, false));
    ASSERT_TRUE(pollUntil(m, StatusDownloadPaused));
    EXPECT_EQ(2u, server.requestsFor("/files/setup.sh").size());
    // There are no stored bytes to continue from, so the retry must ask for the whole file.
    EXPECT_TRUE(server.requestsFor("/files/setup.sh").back().header("range").empty());
    ASSERT_TRUE(m.cleanupDownload(key));
    EXPECT_EQ(StatusUpdateNeeded, m.getProductInfo(key).installer.status());
}

TEST_F(Manager, DownloadErrorFromADigestMismatchNeverInstalls) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    // The wrong content has exactly the length the catalogue promises, so the size cannot give it
    // away and only the digest does.
    server.addRoute("/files/setup.sh", served(std::string(installer.size(), '#')));
    Engine m("", server.base(), platformWindows);
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusDownloadError));
    EXPECT_FALSE(m.launchInstall(key, true));
    EXPECT_FALSE(boost::filesystem::exists(downloads.file("setup.sh")));
    // The rejected bytes must go as well. If they stayed, the next download would try to resume
    // from them and send a Range header.
    EXPECT_FALSE(boost::filesystem::exists(partialPathFor(downloads.file("setup.sh"))));
    // A new download after an error starts from nothing.
    ASSERT_TRUE(m.launchDownload(key, false));
    ASSERT_TRUE(pollUntil(m, StatusDownloadError));
    EXPECT_TRUE(server.requestsFor("/files/setup.sh").back().header("range").empty());
}

// Files in the download folder that this updater did not write stay as they are, whatever their
// name; its own download goes beside them, and only its own is cleaned up.
TEST_F(Manager, FilesOfTheUserStayAndTheDownloadGoesBesideThem) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    writeFile(downloads.file("setup.sh"), "the user's own notes");
    // The link's target is never created, so a check that follows links would take the name for
    // free. It still counts as taken: setup.sh is a file and setup (1).sh a link, which leaves
    // setup (2).sh.
    boost::filesystem::create_symlink(work.file("elsewhere"), downloads.file("setup (1).sh"));
    const std::string own = downloads.file("setup (2).sh");
    {
        Engine m("", server.base(), platformWindows);
        m.addProduct(key, "0.0");
        EXPECT_EQ(own, m.getProductInfo(key).installer.installerPath());
        ASSERT_TRUE(m.launchDownload(key, true));
        ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
        EXPECT_EQ(installer, readFile(own));
    }
    // The next run finds its download under the same name, and cleaning up removes only that.
    Engine m("", server.base(), platformWindows);
    // This engine shares no memory with the first one, so it can recognise the download as its own
    // only by what is on disk.
    m.addProduct(key, "0.0");
    EXPECT_EQ(own, m.getProductInfo(key).installer.installerPath());
    EXPECT_EQ(StatusInstallerAvailable, m.getProductInfo(key).installer.status());
    EXPECT_TRUE(m.cleanupDownload(key));
    EXPECT_FALSE(boost::filesystem::exists(own));
    EXPECT_FALSE(boost::filesystem::exists(own + ".confirm"));
    EXPECT_EQ("the user's own notes", readFile(downloads.file("setup.sh")));
    EXPECT_TRUE(boost::filesystem::is_symlink(downloads.file("setup (1).sh")));
    // An installer of ours that the user replaced is the user's now.
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    // The name is unchanged but the content is not what was downloaded. cleanupDownload still
    // returns true, yet it leaves the file alone.
    writeFile(own, "replaced");
    EXPECT_TRUE(m.cleanupDownload(key));
    EXPECT_EQ("replaced", readFile(own));
}

// A browser's download in progress and a file of the confirm file's name are the user's: the
// start of an update (a forced download) neither removes nor overwrites them, and where the
// confirm file's name is taken the installer goes under a numbered name.
TEST_F(Manager, AUsersPartAndConfirmFilesAreNeverTouched) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    // Differs from the name the engine gives its own partial file, so it does not push the
    // installer to a numbered name. The confirm file on the next line does, even though setup.sh
    // itself is free.
    writeFile(downloads.file("setup.sh.part"), "a browser's download");
    writeFile(downloads.file("setup.sh.confirm"), "the user's confirm");
    Engine m("", server.base(), platformWindows);
    m.addProduct(key, "0.0");
    const std::string own = downloads.file("setup (1).sh");
    EXPECT_EQ(own, m.getProductInfo(key).installer.installerPath());
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    EXPECT_EQ(installer, readFile(own));
    EXPECT_TRUE(boost::filesystem::exists(own + ".confirm"));
    EXPECT_TRUE(m.cleanupDownload(key));
    EXPECT_FALSE(boost::filesystem::exists(own));
    EXPECT_FALSE(boost::filesystem::exists(own + ".confirm"));
    EXPECT_EQ("a browser's download", readFile(downloads.file("setup.sh.part")));
    EXPECT_EQ("the user's confirm", readFile(downloads.file("setup.sh.confirm")));
    EXPECT_FALSE(log.contains("Failed to check file existence"));
}

// The catalogue's digest in upper case is the same digest: downloaded, confirmed and installed.
TEST_F(Manager, UpperCaseDigestInTheCatalogueIsInstalled) {
    const std::string installer = installerScript(0);
    std::string sum = md5Of(installer);
    std::string text = catalogue(server.base(), installer);
    std::string upper = sum;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Only the digest's text in the catalogue changes. The bytes served stay the same, so a
    // comparison that minded case would end in a download error.
    text.replace(text.find(sum), sum.size(), upper);
    server.addRoute(kCatalogue, served(text));
    server.addRoute("/files/setup.sh", served(installer));
    Engine m("", server.base(), platformWindows);
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    ASSERT_TRUE(m.launchInstall(key, true));
    ASSERT_TRUE(waitUntil([&] {
        m.update();
        return m.getProductInfo(key).installer.status() == StatusInstallComplete;
    }));
    EXPECT_EQ(downloads.file("setup.sh") + "\n/SILENT\n", readFile(work.file("marker")));
}

// A download that stalls ends as an error, not a pause to retry, and keeps its bytes.
TEST_F(Manager, AStalledDownloadIsAnErrorAndKeepsItsPartialFile) {
    const std::string installer = installerScript(0, 100000);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    Route slow = served(installer);
    // 4000 bytes every 100 ms is about 40000 bytes a second, below the 65536 set in the engine's
    // deadlines, so the transfer counts as stalled although bytes keep arriving.
    slow.tricklePiece = 4000;
    slow.tricklePause = std::chrono::milliseconds(100);
    server.addRoute("/files/setup.sh", slow);
    Engine m("", server.base(), platformWindows, std::chrono::seconds(10),
             HttpDeadlines{std::chrono::seconds(30), std::chrono::milliseconds(1000), 64 * 1024});
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    // The five-second limit is shorter than the 10 and 30 second timeouts given to the engine, so
    // neither of those can be what ends the transfer in time.
    ASSERT_TRUE(pollUntil(m, StatusDownloadError, std::chrono::seconds(5)));
    EXPECT_GT(fileSize(partialPathFor(downloads.file("setup.sh"))), 0);
    EXPECT_FALSE(boost::filesystem::exists(downloads.file("setup.sh")));
}

TEST_F(Manager, UnreachableServerWithTwoProductsAsksOnce) {
    int port;
    {
        // Started only to obtain a port number. The server is gone when the block ends, so
        // connecting to that port is expected to fail.
        LoopbackServer gone;
        port = gone.port();
    }
    writeFile(work.file("scanner.json"), R"({"scanner": [{"name": "A", "sku": "a", "rules": []},
                                                         {"name": "B", "sku": "b", "rules": []}]})");
    Engine m(work.file("scanner.json"), "http://127.0.0.1:" + std::to_string(port), platformWindows);
    m.createData();
    // After the first product fails to connect, the second is not tried in the same pass, so there
    // is one line for two products.
    EXPECT_EQ(1u, log.count(" Could not connect to resources server."));
    EXPECT_EQ(1u, log.count("Error connecting to "));
    EXPECT_EQ(StatusUnknown, m.getProductInfo({"a", "soft"}).installer.status());
    EXPECT_EQ(StatusUnknown, m.getProductInfo({"b", "soft"}).installer.status());
    // The next pass tries again.
    m.addProduct({"a", "soft"}, "0.0");
    EXPECT_EQ(2u, log.count(" Could not connect to resources server."));
}

TEST_F(Manager, CatalogueFailuresKeepTheProductUnknown) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* line;
    };
    const std::string inst = installerScript(0);
    // The other sku differs from the wanted one only in its capital letter, so names are matched
    // with regard to case. An empty line means that the case expects no particular log text.
    const Case cases[] = {
        {"not json", "<html>", StatusUnknown, "invalid response (no response or invalid json format"},
        {"empty list", R"({"total": 0, "resources": []})", StatusUnknown, "invalid resource data"},
        {"other sku", R"({"total": 1, "resources": [{"product_sku": "Morvox", "name": "M", "version": "1.0", "permalink": "p", "resources_site_link": "s"}]})",
         StatusUnknown, "invalid description data"},
        {"bad version", R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "M", "version": "1.70000", "permalink": "p", "resources_site_link": "s"}]})",
         StatusUnknown, ""},
        {"unsupported", catalogue(server.base(), inst, R"(, "platform_max_version": "1.0")"), StatusUnsupportedOs, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the first case's catalogue would stay routed and answer ahead of the later
        // ones.
        server.clearRoutes();
        server.addRoute(kCatalogue, served(c.body));
        Engine m("", server.base(), platformWindows);
        m.addProduct(key, "0.0");
        EXPECT_EQ(c.status, m.getProductInfo(key).installer.status());
        if (*c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
    Engine m("", server.base(), platformWindows);
    // EXPECT_THROW checks only the type, so the inner handler checks the message and then throws
    // the exception on for the outer check.
    EXPECT_THROW(
        {
            try {
                m.getProductInfo(ProductKey{"nobody", "soft"});
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ("invalid map<K, T> key", e.what());
                throw;
            }
        },
        std::out_of_range);
}

TEST_F(Manager, DownloadRulesAndPaths) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    Engine m("", server.base(), platformWindows);
    // The installed version equals the catalogue's, so there is nothing to fetch and
    // launchDownload refuses.
    m.addProduct(key, "1.2.0");
    EXPECT_EQ(StatusUpToDate, m.getProductInfo(key).installer.status());
    EXPECT_FALSE(m.launchDownload(key, false));
    EXPECT_TRUE(log.contains(") but status is up-to-date"));
    EXPECT_FALSE(m.launchDownload(ProductKey{"nobody", "soft"}, false));

    // The file name is the last part of the URL's path, with the query and the fragment cut off:
    // setup.exe?id=5#x gives setup.exe.
    EXPECT_EQ(downloads.file("setup.exe"), m.downloadPathFor("http://h/a/setup.exe?id=5#x"));
    EXPECT_EQ(downloads.file("setup.exe"), m.downloadPathFor("setup.exe"));
    // These give an empty name, a dot name, or one with a backslash or a colon, which could point
    // outside the folder. All of them yield an empty path.
    for (const char* hostile : {"http://h/dir/", "http://h/..", "http://h/.", "http://h/..\\..\\evil.exe", "c:evil"})
        EXPECT_EQ("", m.downloadPathFor(hostile)) << hostile;
    // A NUL would make the partial file and the installer one file.
    EXPECT_EQ("", m.downloadPathFor(std::string("http://h/setup.sh\0.morvox-part", 31)));

    // Cleaning up never removes a folder that stands where the installer would be.
    boost::filesystem::create_directories(downloads.file("setup.sh"));
    EXPECT_TRUE(m.cleanupDownload(key));
    EXPECT_TRUE(boost::filesystem::is_directory(downloads.file("setup.sh")));
}

TEST_F(Manager, NoDownloadFolderRefusesTheDownload) {
    const std::string installer = installerScript(0);
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    ScopedEnv noHome("HOME", "");
    // Lies over the fixture's own override of the same variable, and puts the fixture's value back
    // when the test ends.
    ScopedEnv noDownloads("XDG_DOWNLOAD_DIR", "");
    Engine m("", server.base(), platformWindows);
    m.addProduct(key, "0.0");
    EXPECT_FALSE(m.launchDownload(key, true));
    // The work folder is the current folder, so a download that fell back to a relative path would
    // show up here.
    EXPECT_FALSE(boost::filesystem::exists(work.file("setup.sh")));
}

TEST_F(Manager, DestroyedWhileDownloadingAndInstalling) {
    // The script creates the marker first and then sleeps, so once the marker exists the installer
    // is known to be still running for a moment. The long comment line only adds size, so that the
    // slow route takes a while.
    const std::string installer = "#!/bin/sh\n: > \"$MORVOX_TEST_MARKER\"\nsleep 0.3\n#" + std::string(30000, 'p') + "\n";
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    Route slow = served(installer);
    // 1000 bytes every 40 ms spreads a little over 30000 bytes across about 1.2 seconds, long
    // enough to destroy the engine in the middle.
    slow.tricklePiece = 1000;
    slow.tricklePause = std::chrono::milliseconds(40);
    server.addRoute("/files/setup.sh", slow);
    const auto t0 = std::chrono::steady_clock::now();
    {
        Engine m("", server.base(), platformWindows);
        m.addProduct(key, "0.0");
        ASSERT_TRUE(m.launchDownload(key, true));
        // Waits for the first bytes, so that the destructor meets a transfer that is really under
        // way and not one about to start.
        ASSERT_TRUE(waitUntil([&] { return m.getProductInfo(key).downloader->progress() > 0.0; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));

    // The slow route would otherwise still answer first for the same path.
    server.clearRoutes();
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    Engine m2("", server.base(), platformWindows);
    m2.addProduct(key, "0.0");
    ASSERT_TRUE(m2.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m2, StatusInstallerAvailable));
    ASSERT_TRUE(m2.launchInstall(key, false));
    // One poll is what starts the install. The wait on the marker then makes sure the script is
    // running when the engine is destroyed.
    m2.update();
    ASSERT_TRUE(waitUntil([&] { return boost::filesystem::exists(work.file("marker")); }));
    // Destroyed below while the installer still runs: the install thread waits for it.
}

TEST_F(Manager, RescanDuringAnInstallDoesNotQueueItTwice) {
    // Each run appends one line and then blocks until the .go file appears, so the test decides
    // how long the install lasts.
    const std::string installer = "#!/bin/sh\necho run >> \"$MORVOX_TEST_MARKER\"\n"
                                  "while [ ! -e \"$MORVOX_TEST_MARKER.go\" ]; do sleep 0.01; done\nexit 1\n";
    server.addRoute(kCatalogue, served(catalogue(server.base(), installer)));
    server.addRoute("/files/setup.sh", served(installer));
    Engine m("", server.base(), platformWindows);
    m.addProduct(key, "0.0");
    ASSERT_TRUE(m.launchDownload(key, true));
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    ASSERT_TRUE(m.launchInstall(key, false));
    m.update();
    ASSERT_TRUE(waitUntil([&] { return boost::filesystem::exists(work.file("marker")); }));
    m.rescan(key);
    EXPECT_EQ(StatusInstalling, m.getProductInfo(key).installer.status());
    // The rescan finds a complete installer on disk, yet the status must stay at installing, or
    // this second launch would be accepted.
    EXPECT_FALSE(m.launchInstall(key, false));
    writeFile(work.file("marker") + ".go", "");
    ASSERT_TRUE(pollUntil(m, StatusInstallerAvailable));
    // A second queued run would have left two lines here.
    EXPECT_EQ("run\n", readFile(work.file("marker")));
}

} // namespace
