#include "Download.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <algorithm>

namespace {

using namespace Ondrel::UpdateManager;
using namespace Ondrel::testkit;

class Downloads : public ::testing::Test {
protected:
    DownloadRequest request(const std::string& path = "/setup.sh") {
        DownloadRequest r;
        r.url = server.base() + path;
        r.destination = dir.file("setup.sh");
        r.checksum = md5Of(content);
        r.expectedSize = static_cast<int64_t>(content.size());
        return r;
    }
    // A loaded machine may slow a trickled transfer many times over: the tests that care how long
    // it took check that themselves.
    int finish(DownloaderBackgrounder& d) {
        EXPECT_TRUE(waitUntil([&] { return d.isFinished(); }, std::chrono::seconds(60)));
        return d.state();
    }
    // A partial file of an earlier attempt of this run.
    void ownPartial(const std::string& bytes) {
        writeFile(partialPathFor(dir.file("setup.sh")), bytes);
        recordOwnFile(partialPathFor(dir.file("setup.sh")));
    }
    std::string content = installerScript(0, 30000);
    TempDir dir;
    LoopbackServer server;
    LogCapture log;
};

TEST_F(Downloads, FreshDownloadIsVerifiedAndMovedIntoPlace) {
    server.addRoute("/setup.sh", served(content));
    DownloaderBackgrounder d("soft/x");
    d.start(request());
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
    EXPECT_FALSE(boost::filesystem::exists(partialPathFor(dir.file("setup.sh"))));
    EXPECT_EQ(md5Of(content), d.computedChecksum());
    EXPECT_DOUBLE_EQ(1.0, d.progress());
    EXPECT_TRUE(server.requests()[0].header("range").empty());
}

TEST_F(Downloads, ResumeContinuesOnlyAPartialFileOfTheOffsetsSize) {
    server.addRoute("/setup.sh", served(content));
    ownPartial(content.substr(0, 10000));
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.resumeOffset = 10000;
    d.start(r);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
    EXPECT_EQ("bytes=10000-", server.requests().back().header("range"));

    // A partial file of another size is thrown away and the transfer starts over.
    boost::filesystem::remove(dir.file("setup.sh"));
    ownPartial("garbage");
    r.resumeOffset = 5000;
    d.start(r);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
    EXPECT_TRUE(server.requests().back().header("range").empty());
}

TEST_F(Downloads, WholeBodyAnswerToARangeReplacesThePartialFile) {
    Route r = served(content);
    r.honourRange = false;
    server.addRoute("/setup.sh", r);
    ownPartial(content.substr(0, 700));
    DownloaderBackgrounder d("soft/x");
    DownloadRequest req = request();
    req.resumeOffset = 700;
    d.start(req);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
}

TEST_F(Downloads, CompletePartialFileIsVerifiedFrom416) {
    server.addRoute("/setup.sh", served(content));
    ownPartial(content);
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.resumeOffset = static_cast<int64_t>(content.size());
    d.start(r);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
}

TEST_F(Downloads, UpperCaseDigestIsAccepted) {
    server.addRoute("/setup.sh", served(content));
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    std::transform(r.checksum.begin(), r.checksum.end(), r.checksum.begin(), ::toupper);
    d.start(r);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
}

// Nothing of a name the updater did not make is written, renamed or removed.
TEST_F(Downloads, AFileItDidNotMakeAtThePartialNameStays) {
    server.addRoute("/setup.sh", served(content));
    writeFile(partialPathFor(dir.file("setup.sh")), "the user's");
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.resumeOffset = 10;
    d.start(r);
    EXPECT_EQ(DownloadFailed, finish(d));
    EXPECT_EQ("the user's", readFile(partialPathFor(dir.file("setup.sh"))));
    EXPECT_TRUE(server.requests().empty());
}

// Refusals of this client's own are final at once and leave nothing; a closed port is an
// interruption to retry.
TEST_F(Downloads, RefusalsAreFinalWithNothingLeftBehind) {
    for (const char* url : {"http://192.0.2.1/setup.sh", "file:///etc/passwd", "https://[bad/setup.sh"}) {
        SCOPED_TRACE(url);
        DownloaderBackgrounder d("soft/x");
        DownloadRequest r = request();
        r.url = url;
        d.start(r);
        EXPECT_EQ(DownloadFailed, finish(d));
        EXPECT_FALSE(boost::filesystem::exists(partialPathFor(dir.file("setup.sh"))));
    }
    // Our own partial file of an earlier attempt goes too.
    ownPartial(content.substr(0, 100));
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.url = "http://192.0.2.1/setup.sh";
    r.resumeOffset = 100;
    d.start(r);
    EXPECT_EQ(DownloadFailed, finish(d));
    EXPECT_FALSE(boost::filesystem::exists(partialPathFor(dir.file("setup.sh"))));
}

TEST_F(Downloads, AnnouncedSizeBeyondTheFreeSpaceIsNeverFetched) {
    server.addRoute("/setup.sh", served(content));
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.expectedSize = int64_t(1) << 60;
    d.start(r);
    EXPECT_EQ(DownloadFailed, finish(d));
    EXPECT_TRUE(log.contains("Not enough free space"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Downloads, MismatchesFailAndNeverProduceTheInstaller) {
    server.addRoute("/setup.sh", served(content));
    server.addRoute("/other.sh", served(std::string(content.size(), 'x')));
    struct Case {
        const char* name;
        std::function<void(DownloadRequest&)> change;
        size_t requests; // requests the server sees
    };
    const Case cases[] = {
        {"catalogue size differs", [](DownloadRequest& r) { r.expectedSize += 1; }, 1},
        {"digest differs", [&](DownloadRequest& r) { r.url = server.base() + "/other.sh"; }, 1},
        {"no checksum", [](DownloadRequest& r) { r.checksum.clear(); }, 0},
        {"no size", [](DownloadRequest& r) { r.expectedSize = 0; }, 0},
        {"ftp", [](DownloadRequest& r) { r.url = "ftp://127.0.0.1/setup.sh"; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.requests().size();
        DownloaderBackgrounder d("soft/x");
        DownloadRequest r = request();
        c.change(r);
        d.start(r);
        EXPECT_EQ(DownloadFailed, finish(d));
        EXPECT_FALSE(boost::filesystem::exists(dir.file("setup.sh")));
        EXPECT_EQ(before + c.requests, server.requests().size());
    }
    EXPECT_TRUE(log.contains("Bad checksum for "));
    // Nor is a partial file left behind.
    EXPECT_FALSE(boost::filesystem::exists(partialPathFor(dir.file("setup.sh"))));
}

TEST_F(Downloads, DroppedOrUnreachableTransfersAreInterrupted) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "RST" : "FIN");
        Route r = served(content);
        r.dropAfter = 12000;
        r.dropWithReset = reset;
        server.clearRoutes();
        server.addRoute("/setup.sh", r);
        DownloaderBackgrounder d("soft/x");
        d.start(request());
        EXPECT_EQ(DownloadInterrupted, finish(d));
        EXPECT_FALSE(boost::filesystem::exists(dir.file("setup.sh")));
        EXPECT_LE(fileSize(partialPathFor(dir.file("setup.sh"))), 12000);
    }
    int port;
    {
        LoopbackServer gone;
        port = gone.port();
    }
    DownloaderBackgrounder d("soft/x");
    DownloadRequest r = request();
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/setup.sh";
    d.start(r);
    EXPECT_EQ(DownloadInterrupted, finish(d));
}

TEST_F(Downloads, CancelKeepsTheBytesAndTheNextJobResumes) {
    Route slow = served(content);
    slow.tricklePiece = 2000;
    slow.tricklePause = std::chrono::milliseconds(30);
    server.addRoute("/setup.sh", slow);
    server.addRoute("/setup.sh", served(content));
    DownloaderBackgrounder d("soft/x");
    d.start(request());
    ASSERT_TRUE(waitUntil([&] { return d.state() == DownloadRunning && d.progress() > 0.0; }));
    d.stop(true);
    EXPECT_EQ(DownloadInterrupted, d.state());
    const int64_t kept = fileSize(partialPathFor(dir.file("setup.sh")));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<int64_t>(content.size()));
    // A stop after the job ended changes nothing, and the next job is not cancelled.
    d.stop(false);
    DownloadRequest r = request();
    r.resumeOffset = kept;
    d.start(r);
    EXPECT_EQ(DownloadVerified, finish(d));
    EXPECT_EQ(content, readFile(dir.file("setup.sh")));
    EXPECT_EQ("bytes=" + std::to_string(kept) + "-", server.requests().back().header("range"));
}

// A transfer that moves too little in its window fails at once, not retried; its bytes stay for
// a later resume. One that moves enough is not hurried.
TEST_F(Downloads, AStalledTransferFailsAndKeepsItsPartialFile) {
    const std::string big = installerScript(0, 200000);
    const HttpDeadlines deadlines{std::chrono::seconds(30), std::chrono::milliseconds(2000), 16 * 1024};
    struct Case {
        const char* name;
        size_t piece;
        std::chrono::milliseconds pause;
        int state;
    };
    const Case cases[] = {
        {"5 kB/s", 500, std::chrono::milliseconds(100), DownloadFailed},
        {"160 kB/s", 8000, std::chrono::milliseconds(50), DownloadVerified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::system::error_code ec;
        boost::filesystem::remove(dir.file("setup.sh"), ec);
        Route slow = served(big);
        slow.tricklePiece = c.piece;
        slow.tricklePause = c.pause;
        server.clearRoutes();
        server.addRoute("/setup.sh", slow);
        DownloaderBackgrounder d("soft/x", std::chrono::seconds(10), deadlines);
        DownloadRequest r = request();
        r.checksum = md5Of(big);
        r.expectedSize = static_cast<int64_t>(big.size());
        const auto t0 = std::chrono::steady_clock::now();
        d.start(r);
        EXPECT_EQ(c.state, finish(d));
        if (c.state == DownloadFailed) {
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
            EXPECT_FALSE(boost::filesystem::exists(dir.file("setup.sh")));
            EXPECT_GT(fileSize(partialPathFor(dir.file("setup.sh"))), 0);
            EXPECT_TRUE(log.contains("stalled: less than 16384 bytes in 2000 ms"));
        } else {
            EXPECT_EQ(big, readFile(dir.file("setup.sh")));
        }
    }
}

TEST_F(Downloads, DestroyingARunningDownloaderDoesNotHang) {
    Route slow = served(content);
    slow.tricklePiece = 500;
    slow.tricklePause = std::chrono::milliseconds(50);
    server.addRoute("/setup.sh", slow);
    const auto t0 = std::chrono::steady_clock::now();
    {
        DownloaderBackgrounder d("soft/x", std::chrono::seconds(30));
        d.start(request());
        d.start(request()); // a second job still queued when the downloader goes away
        ASSERT_TRUE(waitUntil([&] { return d.progress() > 0.0; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_FALSE(boost::filesystem::exists(dir.file("setup.sh")));
}

// A stop is seen at once in every state: while a slow body trickles, while a TLS handshake gets
// no answer at all, and while the TCP connection itself is not answered (a listener whose queue
// is full drops the connection request). The bounds only tell a prompt stop from one that waits
// for a time-out: far below the time-out, far above a loaded sanitizer build's stop.
TEST_F(Downloads, StopEndsATrickleAStalledHandshakeAndAStalledConnectionAtOnce) {
    Route slow = served(content);
    slow.tricklePiece = 1;
    slow.tricklePause = std::chrono::milliseconds(200);
    server.addRoute("/setup.sh", slow);
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string stalled = "https://127.0.0.1:" + std::to_string(silent.address().port()) + "/setup.sh";
    Poco::Net::ServerSocket full(Poco::Net::SocketAddress("127.0.0.1", 0), 0);
    std::vector<Poco::Net::StreamSocket> queued;
    for (int i = 0; i < 3; ++i) {
        queued.emplace_back(Poco::Net::SocketAddress::IPv4);
        queued.back().setBlocking(false);
        try {
            queued.back().connect(full.address());
        } catch (const Poco::Exception&) {
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string unanswered = "https://127.0.0.1:" + std::to_string(full.address().port()) + "/setup.sh";
    for (const std::string& url : {server.base() + "/setup.sh", stalled, unanswered}) {
        SCOPED_TRACE(url);
        DownloaderBackgrounder d("soft/x", std::chrono::seconds(30));
        DownloadRequest r = request();
        r.url = url;
        d.start(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(DownloadRunning, d.state());
        const auto t0 = std::chrono::steady_clock::now();
        d.stop(true);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(DownloadInterrupted, d.state());
    }
}

// The record's lines: the paths they name, whatever their form.
std::vector<std::string> listedPaths(const std::string& record) {
    std::vector<std::string> paths;
    std::istringstream in(readFile(record));
    for (std::string line; std::getline(in, line);)
        if (const size_t slash = line.find('/'); slash != std::string::npos)
            paths.push_back(line.substr(slash));
    return paths;
}

// What a run ended by a signal left is removed by the next one, by its record, and only while it
// is still the file that run made; nothing else is.
TEST(OwnFiles, ARecordTellsALaterRunWhatIsStillItsOwn) {
    namespace fs = boost::filesystem;
    TempDir dir;
    const std::string record = dir.file("own-files");
    std::string reason;
    ASSERT_TRUE(keepRecordOfOwnFiles(record, reason)) << reason;
    EXPECT_EQ("", readFile(record));

    // The run that will be killed: a partial file it goes on writing, a verified download moved to
    // its own name, a file of a plain name that the user rewrote since, one that the run removed
    // itself before the user saved one of the name, and one that a link to a user's file replaced.
    const std::string growing = dir.file("a.sh.morvox-part"), moved = dir.file("b.sh"), rewritten = dir.file("c.sh"),
                      removed = dir.file("d.sh.morvox-part"), linked = dir.file("e.sh.morvox-part");
    for (const std::string& path : {growing, removed, linked})
        ASSERT_TRUE(createOwnFile(path));
    const std::string temporary = createOwnTemporary(dir.file("c.sh.morvox-tmp"));
    ASSERT_FALSE(temporary.empty());
    ASSERT_TRUE(moveOwnFile(temporary, rewritten));
    ASSERT_TRUE(createOwnFile(dir.file("b.sh.morvox-part")));
    writeFile(dir.file("b.sh.morvox-part"), "verified");
    ASSERT_TRUE(moveOwnFile(dir.file("b.sh.morvox-part"), moved));
    EXPECT_FALSE(moveOwnFile(dir.file("b.sh.morvox-part"), dir.file("again.sh")));
    writeFile(growing, "more bytes than when it was made");
    removeOwnFile(removed);
    writeFile(removed, "the user's own");
    writeFile(rewritten, "the user's own, in place");
    fs::remove(linked);
    writeFile(dir.file("victim"), "precious");
    fs::create_symlink(dir.file("victim"), linked);
    EXPECT_TRUE(isOwnFile(growing));
    EXPECT_TRUE(isOwnFile(moved));
    EXPECT_FALSE(isOwnFile(rewritten));
    EXPECT_FALSE(isOwnFile(linked));
    // Listed by name and what each was; a file the run removed or moved is no longer listed.
    std::vector<std::string> listed = listedPaths(record);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::string>{growing, moved, rewritten, linked}), listed);

    // An earlier version's line, a path alone, names a file nothing tells for its own.
    writeFile(dir.file("old.sh"), "unknown");
    {
        std::ofstream append(record, std::ios::app);
        append << dir.file("old.sh") << "\nnot a line\n";
    }
    ASSERT_TRUE(keepRecordOfOwnFiles(record, reason)) << reason;
    EXPECT_FALSE(fs::exists(growing));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_EQ("the user's own, in place", readFile(rewritten));
    EXPECT_EQ("the user's own", readFile(removed));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ("precious", readFile(dir.file("victim")));
    EXPECT_EQ("unknown", readFile(dir.file("old.sh")));
    EXPECT_EQ("", readFile(record));
    ASSERT_TRUE(keepRecordOfOwnFiles("", reason));
}

// A run ended by a signal leaves its partial file and a temporary; the user removes them and saves
// files of the same names, which ext4 gives the freed inodes back: the next run keeps them. A line
// of a version that recorded no birth times still names a leftover of its own.
TEST(OwnFiles, AFileSavedInALeftoversPlaceStaysOnTheFreedInodeToo) {
    namespace fs = boost::filesystem;
    TempDir dir;
    const std::string record = dir.file("own-files");
    const std::string part = dir.file("a.sh.morvox-part");
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    std::string reason;
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        ASSERT_TRUE(keepRecordOfOwnFiles(record, reason)) << reason;
        ASSERT_TRUE(createOwnFile(part));
        const std::string temporary = createOwnTemporary(dir.file("a.sh.morvox-tmp"));
        ASSERT_FALSE(temporary.empty());
        const auto made = std::make_pair(inode(part), inode(temporary));
        for (const std::string& path : {part, temporary}) {
            fs::remove(path);
            writeFile(path, "the user's own");
        }
        reused = made == std::make_pair(inode(part), inode(temporary));
        ASSERT_TRUE(keepRecordOfOwnFiles(record, reason)) << reason;
        EXPECT_EQ("the user's own", readFile(part));
        EXPECT_EQ("the user's own", readFile(temporary));
        fs::remove(part);
        fs::remove(temporary);
    }

    ASSERT_TRUE(createOwnFile(part));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(part.c_str(), &st));
    writeFile(record, std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + " 0 " +
                          std::to_string(st.st_mtim.tv_sec) + ' ' + std::to_string(st.st_mtim.tv_nsec) + ' ' + part +
                          '\n');
    ASSERT_TRUE(keepRecordOfOwnFiles(record, reason)) << reason;
    EXPECT_FALSE(fs::exists(part));
    ASSERT_TRUE(keepRecordOfOwnFiles("", reason));
    if (!reused)
        GTEST_SKIP() << "the file system gave no freed inode back";
}

// A record that is no regular file of the user's is neither followed, nor waited for, nor
// replaced: nothing it names is removed and it is said why.
TEST(OwnFiles, ARecordThatIsNoRegularFileIsLeftAsItIs) {
    namespace fs = boost::filesystem;
    TempDir dir;
    const std::string record = dir.file("own-files");
    writeFile(dir.file("listed"), "the user's");
    writeFile(dir.file("notes"), "one\n" + dir.file("listed") + "\nthree\n");
    for (const NotARecord& what : kNotRecords) {
        SCOPED_TRACE(what.kind);
        ASSERT_TRUE(makeNotARecord(what, record, dir.file("notes")));
        std::string reason;
        EXPECT_FALSE(keepRecordOfOwnFiles(record, reason));
        EXPECT_EQ(record + " is " + what.kind + ", not a record of the updater's", reason);
        ASSERT_TRUE(createOwnFile(dir.file("new.morvox-part")));
        removeOwnFile(dir.file("new.morvox-part"));
        EXPECT_EQ("the user's", readFile(dir.file("listed")));
        EXPECT_EQ("one\n" + dir.file("listed") + "\nthree\n", readFile(dir.file("notes")));
        EXPECT_TRUE(standsAsMade(what, record, dir.file("notes")));
        fs::remove(record);
    }
}

TEST(FileFunctions, DigestAndSize) {
    TempDir dir;
    EXPECT_EQ("", fileMd5(dir.file("missing")));
    EXPECT_EQ(0, fileSize(dir.file("missing")));
    writeFile(dir.file("empty"), "");
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", fileMd5(dir.file("empty")));
    writeFile(dir.file("abc"), "abc");
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", fileMd5(dir.file("abc")));
    EXPECT_EQ(3, fileSize(dir.file("abc")));
    const std::string big(20000, 'q');
    writeFile(dir.file("big"), big);
    EXPECT_EQ(20000, fileSize(dir.file("big")));
    EXPECT_TRUE(isMd5Text("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_FALSE(isMd5Text("d41d8cd98f00b204e9800998ecf8427"));
    EXPECT_FALSE(isMd5Text("g41d8cd98f00b204e9800998ecf8427e"));
}

} // namespace
