// The built morvox-updater, run as a product runs it, against the loopback server.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace Ondrel::testkit;

const std::string kCatalogue = "/api/resources/soft/morvox/linux/latest";

struct Outcome {
    int exitCode = -1; // -1: killed at the deadline
    std::string out, err;
};

// The top-level windows a process shows, as the window manager would find them.
class Screen {
public:
    // A window may go away between finding and closing it: no X error ends the test program.
    Screen() : display_(XOpenDisplay(nullptr)) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (display_)
            XCloseDisplay(display_);
    }
    std::vector<Window> windowsOf(pid_t pid) {
        std::vector<Window> found;
        if (!display_)
            return found;
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            XWindowAttributes attributes{};
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                                   &after, &data) == Success && data && n == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
                found.push_back(children[i]);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }
    // What the window manager sends when the user closes a window.
    void close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

private:
    Display* display_;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        boost::filesystem::create_directories(home.file("Downloads"));
        env = {"HOME=" + home.str(), "XDG_DOWNLOAD_DIR=" + home.file("Downloads"),
               "XDG_CONFIG_HOME=" + home.file("config"), "MORVOX_TEST_MARKER=" + work.file("installer-ran")};
        for (const char* keep : {"DISPLAY", "XAUTHORITY", "PATH", "LANG"})
            if (const char* v = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
    }

    // Starts the program in the work folder and waits for it, at most limit; a program still
    // running at the deadline (or when stopWhen holds) is killed.
    Outcome run(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(20),
            const std::function<bool()>& stopWhen = {}, const std::function<void(pid_t)>& meanwhile = {}) {
        const pid_t pid = start(args);
        if (meanwhile)
            meanwhile(pid);
        return finish(pid, limit, stopWhen);
    }

    pid_t start(const std::vector<std::string>& args) {
        const std::string program = MORVOX_UPDATER_PROGRAM;
        const std::string outPath = work.file("stdout.txt");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        const std::string dir = work.str();
        const std::string errPath = outPath + ".err." + std::to_string(++started_);
        errPaths_.push_back(errPath);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || err < 0 || ::dup2(fd, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::execve(program.c_str(), cargv.data(), cenv.data());
            ::_exit(127);
        }
        pids_[pid] = errPath;
        return pid;
    }

    Outcome finish(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20),
                   const std::function<bool()>& stopWhen = {}) {
        const std::string outPath = work.file("stdout.txt");
        Outcome r;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline || (stopWhen && stopWhen())) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.out = readFile(outPath);
        r.err = readFile(pids_[pid]);
        return r;
    }
    int started_ = 0;
    std::vector<std::string> errPaths_;
    std::map<pid_t, std::string> pids_;

    std::vector<std::string> withServer(std::vector<std::string> more = {}) {
        std::vector<std::string> a{"--product-sku", "morvox", "--server", server.base()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }

    void serveRelease(const std::string& installer, const std::string& served, const std::string& extra = "") {
        serveCatalogue(installer, server.base() + "/files/setup.sh", extra);
        server.addRoute("/files/setup.sh", Ondrel::testkit::served(served));
    }
    void serveCatalogue(const std::string& installer, const std::string& permalink, const std::string& extra = "") {
        server.addRoute(kCatalogue, Ondrel::testkit::served(
            R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox", "version": "1.2.0",
                "permalink": ")" + permalink + R"(", "resources_site_link": "http://site",
                "size": )" + std::to_string(installer.size()) + R"(, "checksum": ")" + md5Of(installer) + "\"" +
            extra + "}]}"));
    }

    std::string relaunchScript() {
        const std::string path = work.file("product with blank.sh");
        writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + work.file("relaunched") + "'\nexit 7\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    TempDir home, work;
    LoopbackServer server;
    std::vector<std::string> env;
};

// An installer that runs until the test lets it: it writes its process id to MARKER.pid and a line
// to MARKER.runs, waits for MARKER.go, then makes MARKER.done and exits with exitCode.
std::string waitingInstaller(int exitCode) {
    return "#!/bin/sh\necho $$ > \"$MORVOX_TEST_MARKER.pid\"\necho run >> \"$MORVOX_TEST_MARKER.runs\"\n"
           "while [ ! -e \"$MORVOX_TEST_MARKER.go\" ]; do sleep 0.05; done\n"
           ": > \"$MORVOX_TEST_MARKER.done\"\nexit " + std::to_string(exitCode) + "\n";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST_F(Program, UsageBeforeAnyWindow) {
    env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }),
              env.end());
    const std::string usage = "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
                              "Example: updater --product-sku myproduct -- \"/Application/Ondrel/My Product.app\" myarg1 myarg2\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--product-sku"}, {"--product-sku", ""},
                                                                    {"--server", "--product-sku", "x"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ(usage, r.out);
    }
}

TEST_F(Program, NoDisplayExitsWithOneBeforeAskingTheServer) {
    env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }),
              env.end());
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    EXPECT_EQ(1, run(withServer()).exitCode);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Program, ProductThatCannotBeSetUpExitsWithOne) {
    // Unknown to the server.
    Outcome r = run(withServer());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(1u, server.requestsFor(kCatalogue).size());
    const auto l = lines(r.out);
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ("#### Log engine initialization.", l[0]);
    EXPECT_EQ("LOG - START THREAD " + std::string(MORVOX_UPDATER_PROGRAM), l[1]);
    EXPECT_EQ("LOG - STOP THREAD asked " + std::string(MORVOX_UPDATER_PROGRAM), l[l.size() - 3]);
    EXPECT_EQ("LOG FLUSH DONE " + std::string(MORVOX_UPDATER_PROGRAM), l[l.size() - 2]);
    EXPECT_EQ("#### Log engine destruction.", l.back());
    EXPECT_EQ(std::string::npos, r.out.find("[LOG]"));

    // A release for systems up to 1.0 only.
    const std::string installer = installerScript(0);
    serveRelease(installer, installer, R"(, "platform_max_version": "1.0")");
    env.push_back("MORVOX_UPDATER_OS_VERSION=6.1.1");
    r = run(withServer());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_TRUE(server.requestsFor("/files/setup.sh").empty());
}

TEST_F(Program, SuccessfulUpdateRelaunchesTheProduct) {
    const std::string installer = installerScript(0, 20000);
    serveRelease(installer, installer, R"(, "release_notes_html": "<b>new</b>")");
    const std::string product = relaunchScript();
    const Outcome r = run(withServer({"--", product, "--server", "a b"}));
    // The product replaced the updater: its exit code is the updater's.
    EXPECT_EQ(7, r.exitCode) << r.out;
    EXPECT_EQ(home.file("Downloads/setup.sh") + "\n/SILENT\n", readFile(work.file("installer-ran")));
    EXPECT_EQ(product + "\n--server\na b\n", readFile(work.file("relaunched")));
    EXPECT_FALSE(boost::filesystem::exists(home.file("Downloads/setup.sh")));
    EXPECT_FALSE(boost::filesystem::exists(home.file("Downloads/setup.sh.confirm")));
    // The release notes go to a folder of the updater's own, not the working folder.
    EXPECT_EQ("<b>new</b>", readFile(home.file(".cache/Ondrel/morvox-updater/Resources/temp/morvox.html")));
    EXPECT_FALSE(boost::filesystem::exists(work.file("temp")));
    EXPECT_TRUE(server.requestsFor("/files/setup.sh")[0].header("range").empty());
}

TEST_F(Program, SuccessWithoutRelaunchOrWithAMissingProgram) {
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    Outcome r = run(withServer());
    EXPECT_EQ(0, r.exitCode);
    EXPECT_TRUE(boost::filesystem::exists(work.file("installer-ran")));
    EXPECT_NE(std::string::npos, r.out.find("#### Log engine destruction."));
    r = run(withServer({"--", work.file("no-such-program")}));
    EXPECT_EQ(1, r.exitCode);
}

TEST_F(Program, ChecksumMismatchNeverRunsTheInstaller) {
    const std::string installer = installerScript(0);
    std::string evil = installer;
    evil[evil.size() - 2] = 'X';
    serveRelease(installer, evil);
    const Outcome r = run(withServer({"--", relaunchScript()}));
    EXPECT_EQ(2, r.exitCode);
    EXPECT_FALSE(boost::filesystem::exists(work.file("installer-ran")));
    EXPECT_FALSE(boost::filesystem::exists(work.file("relaunched")));
    EXPECT_FALSE(boost::filesystem::exists(home.file("Downloads/setup.sh")));
    EXPECT_FALSE(boost::filesystem::exists(home.file("Downloads/setup.sh.part")));
}

TEST_F(Program, SixPausesWithoutProgressGiveUp) {
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    server.clearRoutes();
    serveRelease(installer, installer);
    Route drop = served(installer);
    drop.dropAfter = 0;
    server.clearRoutes();
    server.addRoute(kCatalogue, Ondrel::testkit::served(
        R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox", "version": "1.2.0",
            "permalink": ")" + server.base() + R"(/files/setup.sh", "resources_site_link": "s",
            "size": )" + std::to_string(installer.size()) + R"(, "checksum": ")" + md5Of(installer) + R"("}]})"));
    server.addRoute("/files/setup.sh", drop);
    const Outcome r = run(withServer());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ(6u, server.requestsFor("/files/setup.sh").size());
    EXPECT_FALSE(boost::filesystem::exists(work.file("installer-ran")));
}

// With the program's own time-outs: a closed port, a close before the status line and an untrusted
// certificate end the update with the code of a failed download after at most six attempts.
TEST_F(Program, DownloadsThatNeverGetAnAnswerEndTheUpdate) {
    const std::string installer = installerScript(0);
    UnansweredDownloads unanswered(work, installer);
    ASSERT_FALSE(unanswered.certificate.certificate.empty());
    const std::pair<std::string, std::function<size_t()>> cases[] = {
        {unanswered.closedLink, {}},
        {server.base() + "/files/setup.sh", [&] { return server.requestsFor("/files/setup.sh").size(); }},
        {unanswered.untrusted.base() + "/setup.sh", [&] { return unanswered.untrusted.connections(); }},
    };
    for (const auto& [permalink, attempts] : cases) {
        SCOPED_TRACE(permalink);
        server.clearRoutes();
        server.addRoute("/files/setup.sh", unanswered.closing);
        serveCatalogue(installer, permalink);
        const size_t before = attempts ? attempts() : 0;
        const Outcome r = run(withServer(), std::chrono::seconds(30));
        EXPECT_EQ(2, r.exitCode);
        if (attempts) {
            EXPECT_GE(attempts() - before, 1u);
            EXPECT_LE(attempts() - before, 6u);
        }
        EXPECT_TRUE(boost::filesystem::is_empty(home.file("Downloads")));
        EXPECT_FALSE(boost::filesystem::exists(work.file("installer-ran")));
    }
}

// Files of the user's that bear the names of the updater's temporary files are no obstacle and
// stay as they are.
TEST_F(Program, AUsersFileOfATemporaryNameStaysAndTheUpdateSucceeds) {
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    const std::string mine = home.file("Downloads/setup.sh.confirm.morvox-tmp");
    writeFile(mine, "the user's own\n");
    EXPECT_EQ(0, run(withServer()).exitCode);
    EXPECT_TRUE(boost::filesystem::exists(work.file("installer-ran")));
    EXPECT_EQ("the user's own\n", readFile(mine));
    EXPECT_EQ(1u, std::distance(boost::filesystem::directory_iterator(home.file("Downloads")), {}));
}

TEST_F(Program, FailedSilentInstallLeavesTheConfirmedInstallerAndWaits) {
    const std::string installer = installerScript(1);
    serveRelease(installer, installer);
    const std::string confirm = home.file("Downloads/setup.sh.confirm");
    const std::string ran = home.file("Downloads/setup.sh") + "\n/SILENT\n";
    // The installer makes its marker before it writes it.
    const Outcome r = run(withServer(), std::chrono::seconds(20), [&] {
        return readFile(work.file("installer-ran")) == ran && boost::filesystem::exists(confirm);
    });
    // Still running (the window offers its buttons), so it was stopped by the test.
    EXPECT_EQ(-1, r.exitCode);
    EXPECT_EQ(ran, readFile(work.file("installer-ran")));
    EXPECT_EQ("{\n    \"size\": \"" + std::to_string(installer.size()) + "\",\n    \"checksum\": \"" + md5Of(installer) +
                  "\"\n}\n",
              readFile(confirm));
}

TEST_F(Program, CredentialsFromTheServerAddress) {
    const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server.port());
    const Outcome r = run({"--product-sku", "morvox", "--server", url});
    EXPECT_EQ(1, r.exitCode);
    ASSERT_EQ(1u, server.requestsFor(kCatalogue).size());
    EXPECT_EQ("Basic dXNlcjpwdw==", server.requestsFor(kCatalogue)[0].header("authorization"));
}

// The window the updater shows, found within a few seconds; the same window for 200 ms, as
// taking it off the top for an interactive run makes it anew.
Window waitForWindow(Screen& screen, pid_t pid) {
    Window w = 0;
    auto since = std::chrono::steady_clock::now();
    waitUntil([&] {
        const auto found = screen.windowsOf(pid);
        const Window now = found.empty() ? 0 : found.front();
        if (now != w)
            w = now, since = std::chrono::steady_clock::now();
        return w != 0 && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(200);
    });
    return w;
}

// A close is seen at once whatever the download waits for: a body that trickles, a TLS handshake
// that gets no answer. The bound only tells a prompt end from one that waits for a time-out.
TEST_F(Program, ClosingTheWindowEndsADownloadThatTricklesOrAStalledHandshake) {
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string installer = installerScript(0, 20000);
    for (const std::string& permalink :
         {server.base() + "/files/setup.sh", "https://127.0.0.1:" + std::to_string(silent.address().port()) + "/setup.sh"}) {
        SCOPED_TRACE(permalink);
        server.clearRoutes();
        server.addRoute(kCatalogue, Ondrel::testkit::served(
            R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox", "version": "1.2.0",
                "permalink": ")" + permalink + R"(", "resources_site_link": "s", "size": )" +
            std::to_string(installer.size()) + R"(, "checksum": ")" + md5Of(installer) + R"("}]})"));
        Route slow = served(installer);
        slow.tricklePiece = 1;
        slow.tricklePause = std::chrono::milliseconds(200);
        server.addRoute("/files/setup.sh", slow);
        Screen screen;
        const pid_t pid = start(withServer());
        const Window w = waitForWindow(screen, pid);
        ASSERT_NE(0u, w);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto t0 = std::chrono::steady_clock::now();
        screen.close(waitForWindow(screen, pid));
        const Outcome r = finish(pid, std::chrono::seconds(5));
        EXPECT_EQ(0, r.exitCode);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
}

// An installer that never ends is never killed. A close takes the window away at once and the
// updater ends with the installer; Ctrl+C (SIGINT) ends the updater at once, as SIGTERM does,
// and the installer goes on.
TEST_F(Program, AnInstallerThatRunsOnOutlivesCtrlCAndHoldsAClosedUpdaterWithoutItsWindow) {
    const std::string marker = work.file("installer-ran");
    const std::string installer = waitingInstaller(1);
    serveRelease(installer, installer);
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "SIGINT" : "close");
        for (const char* suffix : {".pid", ".go", ".done"})
            boost::filesystem::remove(marker + suffix);
        Screen screen;
        const pid_t pid = start(withServer());
        const Window w = waitForWindow(screen, pid);
        ASSERT_NE(0u, w);
        ASSERT_TRUE(waitUntil([&] { return !readFile(marker + ".pid").empty(); }));
        const pid_t installerPid = std::stoi(readFile(marker + ".pid"));
        if (interrupt) {
            ::kill(pid, SIGINT);
            EXPECT_EQ(-2, finish(pid, std::chrono::seconds(5)).exitCode);
        } else {
            screen.close(waitForWindow(screen, pid));
            EXPECT_TRUE(waitUntil([&] { return screen.windowsOf(pid).empty(); }, std::chrono::seconds(3)));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(0, ::waitpid(pid, nullptr, WNOHANG)); // still waiting for its installer
        }
        EXPECT_EQ(0, ::kill(installerPid, 0));
        writeFile(marker + ".go", "");
        EXPECT_TRUE(waitUntil([&] { return boost::filesystem::exists(marker + ".done"); }));
        if (!interrupt) {
            EXPECT_EQ(0, finish(pid, std::chrono::seconds(5)).exitCode);
        }
    }
}

TEST_F(Program, ASecondUpdaterSaysAnotherRunsAndLeavesEverythingToIt) {
    const std::string installer = installerScript(0, 20000);
    serveRelease(installer, installer);
    server.clearRoutes();
    Route slow = served(installer);
    slow.tricklePiece = 100;
    slow.tricklePause = std::chrono::milliseconds(50);
    serveRelease(installer, installer);
    server.clearRoutes();
    server.addRoute(kCatalogue, Ondrel::testkit::served(
        R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox", "version": "1.2.0",
            "permalink": ")" + server.base() + R"(/files/setup.sh", "resources_site_link": "s", "size": )" +
        std::to_string(installer.size()) + R"(, "checksum": ")" + md5Of(installer) + R"("}]})"));
    server.addRoute("/files/setup.sh", slow);
    Screen screen;
    const pid_t first = start(withServer());
    const Window w = waitForWindow(screen, first);
    ASSERT_NE(0u, w);
    const Outcome second = finish(start(withServer()), std::chrono::seconds(10));
    EXPECT_EQ(1, second.exitCode);
    EXPECT_EQ("morvox-updater: another updater is running\n", second.err);
    EXPECT_EQ(1u, server.requestsFor(kCatalogue).size());
    EXPECT_EQ(1u, server.requestsFor("/files/setup.sh").size());
    screen.close(waitForWindow(screen, first));
    EXPECT_EQ(0, finish(first, std::chrono::seconds(5)).exitCode);
}

// Without a usable cache folder (a plain file, a link, another user's or one not writable) the lock
// goes to the runtime folder, and of two updaters exactly one goes on; with no usable place at all
// the updater says why and ends with 1. The cache folder is left as it was.
TEST_F(Program, OneUpdaterAtATimeWithoutAUsableCacheFolder) {
    namespace fs = boost::filesystem;
    const std::string installer = installerScript(0, 20000);
    Route slow = served(installer);
    slow.tricklePiece = 100;
    slow.tricklePause = std::chrono::milliseconds(50);
    serveCatalogue(installer, server.base() + "/files/setup.sh");
    server.addRoute("/files/setup.sh", slow);
    const std::string cache = home.file(".cache"), elsewhere = work.file("elsewhere");
    fs::create_directories(elsewhere);
    fs::create_directories(work.file("runtime"));
    ::chmod(work.file("runtime").c_str(), 0700);
    auto folder = [&](int uid, mode_t mode) {
        fs::create_directory(cache);
        EXPECT_EQ(0, ::chown(cache.c_str(), uid, uid));
        ::chmod(cache.c_str(), mode);
    };
    std::vector<std::pair<std::string, std::function<void()>>> kinds = {
        {"plain file", [&] { writeFile(cache, "not a folder"); }},
        {"link", [&] { fs::create_directory_symlink(elsewhere, cache); }},
    };
    // Permissions do not hold the superuser back, ownership does.
    if (::getuid() == 0)
        kinds.emplace_back("another user's", [&] { folder(65534, 0755); });
    else
        kinds.emplace_back("not writable", [&] { folder(static_cast<int>(::getuid()), 0500); });
    auto unchanged = [&](const std::string& kind) {
        if (kind == "plain file")
            return readFile(cache) == "not a folder";
        if (kind == "link")
            return fs::is_symlink(cache) && fs::is_empty(elsewhere);
        return fs::is_directory(fs::symlink_status(cache)) && fs::is_empty(cache);
    };
    env.push_back("XDG_RUNTIME_DIR=" + work.file("runtime"));
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        ::chmod(cache.c_str(), 0700);
        fs::remove_all(cache);
        make();
        Screen screen;
        const pid_t first = start(withServer());
        ASSERT_NE(0u, waitForWindow(screen, first));
        const Outcome second = finish(start(withServer()), std::chrono::seconds(10));
        EXPECT_EQ(1, second.exitCode);
        EXPECT_EQ("morvox-updater: another updater is running\n", second.err);
        ::kill(first, SIGTERM);
        finish(first, std::chrono::seconds(5));
        EXPECT_TRUE(unchanged(kind));
    }
    ::chmod(cache.c_str(), 0700);
    fs::remove_all(cache);
    writeFile(cache, "not a folder");
    env.pop_back();
    const size_t asked = server.requestsFor(kCatalogue).size();
    const Outcome nowhere = run(withServer());
    EXPECT_EQ(1, nowhere.exitCode);
    EXPECT_EQ(0u, nowhere.err.find("morvox-updater: no place for the lock")) << nowhere.err;
    EXPECT_EQ(asked, server.requestsFor(kCatalogue).size());
    EXPECT_TRUE(unchanged("plain file"));
}

// An updater killed while its installer runs leaves the installer running. The next one finds it
// still running, says so and starts nothing; once it has ended, updates go on.
TEST_F(Program, NoSecondInstallerBesideTheOneOfAKilledUpdater) {
    const std::string marker = work.file("installer-ran");
    const std::string installer = waitingInstaller(0);
    serveRelease(installer, installer);
    const pid_t first = start(withServer());
    ASSERT_TRUE(waitUntil([&] { return !readFile(marker + ".pid").empty(); }));
    // The record of the running installer, made right after it started.
    const std::string record = home.file(".cache/Ondrel/morvox-updater/installer");
    EXPECT_TRUE(waitUntil([&] { return boost::filesystem::exists(record); }, std::chrono::seconds(2)));
    const std::string installerStat = "/proc/" + std::to_string(std::stoi(readFile(marker + ".pid"))) + "/stat";
    ::kill(first, SIGKILL);
    finish(first, std::chrono::seconds(5));

    const Outcome second = run(withServer(), std::chrono::seconds(10));
    EXPECT_EQ(1, second.exitCode);
    EXPECT_EQ("morvox-updater: another update is running (its installer has not ended)\n", second.err);
    EXPECT_EQ("run\n", readFile(marker + ".runs"));
    EXPECT_EQ(1u, server.requestsFor("/files/setup.sh").size());
    EXPECT_FALSE(readFile(installerStat).empty());

    writeFile(marker + ".go", "");
    // Ended: gone, or a zombie that nobody reaps.
    ASSERT_TRUE(waitUntil([&] {
        const std::string stat = readFile(installerStat);
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
    EXPECT_EQ(0, run(withServer()).exitCode);
    EXPECT_EQ("run\nrun\n", readFile(marker + ".runs"));
}

// SIGTERM ends the updater at once in the middle of a download; the partial file it leaves is its
// own, and the next run removes it and downloads under the installer's name again. Without a usable
// cache folder the record of its own files is kept beside the lock in the runtime folder.
TEST_F(Program, SigtermMidDownloadAndTheNextRunTakesBackItsPartialFile) {
    const std::string installer = installerScript(0, 20000);
    Route slow = served(installer);
    slow.tricklePiece = 100;
    slow.tricklePause = std::chrono::milliseconds(50);
    const std::string part = home.file("Downloads/setup.sh.morvox-part");
    boost::filesystem::create_directories(work.file("runtime"));
    ::chmod(work.file("runtime").c_str(), 0700);
    for (const bool cacheUsable : {true, false}) {
        SCOPED_TRACE(cacheUsable ? "a cache folder" : "the cache a plain file");
        if (!cacheUsable) {
            boost::filesystem::remove_all(home.file(".cache"));
            writeFile(home.file(".cache"), "not a folder");
            env.push_back("XDG_RUNTIME_DIR=" + work.file("runtime"));
        }
        server.clearRoutes();
        serveCatalogue(installer, server.base() + "/files/setup.sh");
        server.addRoute("/files/setup.sh", slow);
        server.addRoute("/files/setup.sh", served(installer));
        boost::filesystem::remove(work.file("installer-ran"));
        const pid_t pid = start(withServer());
        // A machine under heavy load may take long to start the program and its download.
        ASSERT_TRUE(waitUntil([&] { return Ondrel::UpdateManager::fileSize(part) > 0; }, std::chrono::seconds(60)));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(-2, finish(pid, std::chrono::seconds(5)).exitCode);
        EXPECT_TRUE(boost::filesystem::exists(part));
        EXPECT_EQ(0, run(withServer()).exitCode);
        EXPECT_EQ(home.file("Downloads/setup.sh") + "\n/SILENT\n", readFile(work.file("installer-ran")));
        EXPECT_FALSE(boost::filesystem::exists(part));
        EXPECT_FALSE(boost::filesystem::exists(home.file("Downloads/setup (1).sh")));
    }
    EXPECT_EQ("not a folder", readFile(home.file(".cache")));
}

// Whatever stands at the name of one of the updater's records and is not a regular file of the
// user's (a link to a user's file, a FIFO, a directory), in its own folder or in the runtime
// folder, is left as it is, and so is everything it names: the updater says so, starts nothing
// and exits with 1.
TEST_F(Program, ARecordThatIsNoRegularFileIsLeftAsItIsAndTheRunSaysWhy) {
    namespace fs = boost::filesystem;
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    const std::string listed = work.file("listed"), notes = work.file("notes");
    writeFile(listed, "the user's");
    // Lines of both forms the record may hold.
    const std::string notesText = "one\n" + listed + "\n1 2 3 4 5 " + listed + "\n";
    const std::string runtime = work.file("runtime"), own = home.file(".cache/Ondrel/morvox-updater");
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::vector<std::string> records = {own + "/own-files", own + "/installer",
                                              runtime + "/morvox-updater.own-files",
                                              runtime + "/morvox-updater.installer"};
    for (const std::string& record : records) {
        const bool inRuntime = record.rfind(runtime, 0) == 0;
        for (const NotARecord& what : kNotRecords) {
            SCOPED_TRACE(record + " " + what.kind);
            // The runtime folder's records are the ones used when the cache folder is unusable.
            fs::remove_all(home.file(".cache"));
            if (inRuntime) {
                writeFile(home.file(".cache"), "not a folder");
                env.push_back("XDG_RUNTIME_DIR=" + runtime);
            } else {
                fs::create_directories(own);
            }
            writeFile(notes, notesText);
            ASSERT_TRUE(makeNotARecord(what, record, notes));
            const size_t asked = server.requestsFor(kCatalogue).size();
            const Outcome r = run(withServer(), std::chrono::seconds(10));
            EXPECT_EQ(1, r.exitCode);
            EXPECT_NE(std::string::npos, r.err.find(record + " is " + what.kind + ", not a record of the updater's; "
                                                    "it was left as it is and nothing was"))
                << r.err;
            EXPECT_TRUE(standsAsMade(what, record, notes));
            EXPECT_EQ(notesText, readFile(notes));
            EXPECT_EQ("the user's", readFile(listed));
            EXPECT_EQ(asked, server.requestsFor(kCatalogue).size());
            EXPECT_FALSE(fs::exists(work.file("installer-ran")));
            fs::remove(record);
            if (inRuntime)
                env.pop_back();
        }
    }
}

// An earlier run removed what it made; files the user saves afterwards under those names (the ones
// its record listed among them) are the user's and stay, and the update goes beside them.
TEST_F(Program, FilesTheUserSavesUnderTheNamesOfAnEarlierRunsFilesStay) {
    const std::string installer = installerScript(0);
    serveRelease(installer, installer);
    ASSERT_EQ(0, run(withServer()).exitCode);
    const std::string downloads = home.file("Downloads");
    std::vector<std::string> names = {downloads + "/setup.sh", downloads + "/setup.sh.confirm",
                                      downloads + "/setup.sh.morvox-part"};
    for (const std::string& line : lines(readFile(home.file(".cache/Ondrel/morvox-updater/own-files"))))
        if (const size_t slash = line.find('/'); slash != std::string::npos)
            names.push_back(line.substr(slash));
    for (const std::string& name : names)
        writeFile(name, "the user's " + name);
    boost::filesystem::remove(work.file("installer-ran"));
    EXPECT_EQ(0, run(withServer()).exitCode);
    EXPECT_EQ(downloads + "/setup (1).sh\n/SILENT\n", readFile(work.file("installer-ran")));
    for (const std::string& name : names)
        EXPECT_EQ("the user's " + name, readFile(name));
}

// A run killed the moment its verified download got the installer's name, before the confirm file
// beside it was written: the next run knows the installer for its own, and leaves nothing behind.
TEST_F(Program, AKillBetweenTheInstallersRenameAndItsConfirmLeavesNothingBehind) {
    namespace fs = boost::filesystem;
    const std::string installer = installerScript(0, 200000);
    serveRelease(installer, installer);
    const std::string downloads = home.file("Downloads"), placed = downloads + "/setup.sh";
    // Whether the watched folder saw the installer's name appear.
    auto named = [](int watch) {
        alignas(inotify_event) char buf[4096];
        bool seen = false;
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                seen = seen || (e->len > 0 && std::string(e->name) == "setup.sh");
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return seen;
    };
    int between = 0;
    // The kill lands before the confirm file nearly always; a run where it came late is done again.
    for (int attempt = 0; attempt < 5 && between == 0; ++attempt) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, downloads.c_str(), IN_MOVED_TO | IN_CREATE), 0);
        const pid_t pid = start(withServer());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        siginfo_t ended{};
        while (!seen && std::chrono::steady_clock::now() < deadline &&
               ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 10) > 0)
                seen = named(watch);
        }
        ::kill(pid, SIGKILL);
        ::close(watch);
        finish(pid, std::chrono::seconds(5));
        ASSERT_TRUE(seen);
        between += fs::exists(placed) && !fs::exists(placed + ".confirm");
        fs::remove(work.file("installer-ran"));
        EXPECT_EQ(0, run(withServer()).exitCode);
        EXPECT_EQ(placed + "\n/SILENT\n", readFile(work.file("installer-ran")));
        EXPECT_TRUE(fs::is_empty(downloads));
    }
    EXPECT_EQ(1, between);
}

// An installer's name near the longest a file name may be: its partial and confirm files still
// fit, and so do their temporary files.
TEST_F(Program, AnInstallerNameNearTheLongestAFileNameMayBe) {
    const std::string installer = installerScript(0);
    for (const size_t length : {212u, 236u, 243u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 3, 'n') + ".sh";
        server.clearRoutes();
        serveCatalogue(installer, server.base() + "/files/" + name);
        server.addRoute("/files/" + name, served(installer));
        boost::filesystem::remove(work.file("installer-ran"));
        EXPECT_EQ(0, run(withServer()).exitCode);
        EXPECT_EQ(home.file("Downloads/" + name) + "\n/SILENT\n", readFile(work.file("installer-ran")));
        EXPECT_TRUE(boost::filesystem::is_empty(home.file("Downloads")));
    }
}

} // namespace
