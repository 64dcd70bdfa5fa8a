// The window in this process, on a real display, driven tick by tick against the loopback server.
#include <gtest/gtest.h> // before X's macros

// Xlib's queue is looked at through JUCE's own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EngineFixture.h"
#include "DisplayAtoms.h"
#include "UpdaterWindow.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace {

using namespace Ondrel::testkit;
using namespace Ondrel::UpdateManager;
using Ondrel::Updater::UpdaterLookAndFeel;
using Ondrel::Updater::UpdaterPanel;
using Ondrel::Updater::UpdaterWindow;

const std::string kCatalogue = "/api/resources/soft/morvox/linux/latest";

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(atoms.hasDisplay());
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        InstallThread::destroyInstance();
    }
    void serve(const std::string& installer, const Route& file, const std::string& permalink = "") {
        server.addRoute(kCatalogue, served(R"({"total": 1, "resources": [{"product_sku": "morvox", "name": "Morvox",
            "version": "1.2.0", "permalink": ")" + (permalink.empty() ? server.base() + "/files/setup.sh" : permalink) +
            R"(", "resources_site_link": "s", "size": )" + std::to_string(installer.size()) + R"(, "checksum": ")" +
            md5Of(installer) + R"("}]})"));
        server.addRoute("/files/setup.sh", file);
    }
    // A download that goes on for as long as a test looks at the window.
    void serveForTheWholeTest() {
        const std::string installer = installerScript(0);
        Route trickle = served(installer);
        trickle.tricklePiece = 1;
        trickle.tricklePause = std::chrono::milliseconds(200);
        serve(installer, trickle);
    }
    // Runs timer ticks and the message loop until cond holds (bounded).
    bool tickUntil(UpdaterWindow& w, const std::function<bool()>& cond,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return waitUntil([&] {
            w.timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return cond();
        }, limit);
    }
    Ondrel::Updater::WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    UpdaterLookAndFeel look;
    TempDir home, work;
    ScopedEnv downloads{"XDG_DOWNLOAD_DIR", home.str()};
    ScopedEnv marker{"MORVOX_TEST_MARKER", work.file("ran")};
    LoopbackServer server;
};

TEST_F(Window, FailedSilentInstallOffersTheButtonsAndRunsInteractively) {
    const std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> \"$MORVOX_TEST_MARKER\"\n"
                                  "[ \"$1\" = /SILENT ] && exit 1\nexit 0\n";
    serve(installer, served(installer));
    UpdaterWindow w("morvox", server.base());
    int closes = 0;
    w.onClose = [&] { ++closes; };
    ASSERT_TRUE(w.start());
    w.stopTimer();
    EXPECT_EQ("Auto Update", w.getName());
    EXPECT_TRUE(w.isAlwaysOnTop());
    EXPECT_EQ(300, w.getContentComponent()->getWidth());
    EXPECT_EQ(100, w.getContentComponent()->getHeight());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 300, 50), w.panel().label.getBounds());
    EXPECT_EQ(juce::Rectangle<int>(10, 45, 280, 30), w.panel().bar.getBounds());
    EXPECT_EQ(juce::Rectangle<int>(20, 51, 110, 24), w.panel().launchButton.getBounds());
    EXPECT_EQ(juce::Rectangle<int>(170, 51, 110, 24), w.panel().quitButton.getBounds());
    EXPECT_FALSE(w.panel().launchButton.isVisible());

    ASSERT_TRUE(tickUntil(w, [&] { return w.panel().message() == "Install failed."; }));
    EXPECT_TRUE(w.panel().launchButton.isVisible());
    EXPECT_TRUE(w.panel().quitButton.isVisible());
    EXPECT_FALSE(w.panel().bar.isVisible());
    EXPECT_EQ(0, closes);
    EXPECT_TRUE(boost::filesystem::exists(home.file("setup.sh.confirm")));

    // "Launch Installer": the interactive run, no longer always on top; success relaunches.
    w.panel().launchButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(w.isAlwaysOnTop());
    ASSERT_TRUE(tickUntil(w, [&] { return w.relaunchRequested(); }));
    EXPECT_EQ(home.file("setup.sh") + "\n/SILENT\n" + home.file("setup.sh") + "\n", readFile(work.file("ran")));
    EXPECT_GE(closes, 1);
    EXPECT_FALSE(w.failed());
    EXPECT_FALSE(boost::filesystem::exists(home.file("setup.sh")));
}

// The window a user (or a window manager) acts on is the only one ever shown: JUCE on X11 makes a
// shown window anew to put it on top, and a close sent to the first one in between was lost.
TEST_F(Window, TheWindowIsShownOnceWithItsFinalState) {
    serveForTheWholeTest();
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, watcher);
    // A window manager would have made the state's atoms; JUCE only uses atoms that exist.
    const Atom state = XInternAtom(watcher, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(watcher, "_NET_WM_STATE_ABOVE", False);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
    {
        UpdaterWindow w("morvox", server.base());
        w.onClose = [] {};
        ASSERT_TRUE(w.start());
        w.stopTimer();
        EXPECT_TRUE(w.isAlwaysOnTop());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        XSync(watcher, False);
        std::vector<::Window> mapped;
        while (XPending(watcher) > 0) {
            XEvent e;
            XNextEvent(watcher, &e);
            if (e.type == MapNotify)
                mapped.push_back(e.xmap.window);
        }
        const auto shown = reinterpret_cast<::Window>(w.getWindowHandle());
        EXPECT_EQ(std::vector<::Window>{shown}, mapped);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> states;
        if (XGetWindowProperty(watcher, shown, state, 0, 16, False, XA_ATOM,
                               &type, &format, &n, &after, &data) == Success && data)
            states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + n);
        if (data)
            XFree(data);
        EXPECT_NE(states.end(), std::find(states.begin(), states.end(), above));
    }
    XCloseDisplay(watcher);
}

// A close that Xlib read into its queue while the updater waited for some answer of the server's
// (poll() no longer sees it) is still handled, though nothing else arrives after it.
TEST_F(Window, ACloseThatWaitsInXlibsQueueIsHandled) {
    serveForTheWholeTest();
    UpdaterWindow w("morvox", server.base());
    int closes = 0;
    w.onClose = [&] { ++closes; };
    ASSERT_TRUE(w.start());
    w.stopTimer();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, user);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = reinterpret_cast<::Window>(w.getWindowHandle());
    e.xclient.message_type = XInternAtom(user, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(user, "WM_DELETE_WINDOW", False));
    XSendEvent(user, e.xclient.window, False, NoEventMask, &e);
    XSync(user, False);
    Display* own = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(own, False);
        ASSERT_GT(XEventsQueued(own, QueuedAlready), 0);
    }
    EXPECT_TRUE(tickUntil(w, [&] { return closes > 0; }, std::chrono::seconds(2)));
    XCloseDisplay(user);
}

TEST_F(Window, PausesAreRetriedFiveTimesInARowThenTheUpdateFails) {
    const std::string installer = installerScript(0);
    Route drop = served(installer);
    drop.dropAfter = 0;
    serve(installer, drop);
    UpdaterWindow w("morvox", server.base());
    bool closed = false;
    w.onClose = [&] { closed = true; };
    ASSERT_TRUE(w.start());
    w.stopTimer();
    ASSERT_TRUE(tickUntil(w, [&] { return closed; }));
    EXPECT_EQ(6u, w.retryCount());
    EXPECT_TRUE(w.failed());
    EXPECT_EQ("Update failed.", w.panel().message());
    EXPECT_EQ(6u, server.requestsFor("/files/setup.sh").size());
}

// Downloads that never get an answer: a closed port, a server that accepts and never answers, one
// that closes before its status line, an HTTPS server whose certificate fails verification, one
// that never answers the handshake. Each ends the update within a few retries and leaves nothing
// in the download folder.
TEST_F(Window, DownloadsThatNeverGetAnAnswerEndTheUpdate) {
    const std::string installer = installerScript(0);
    UnansweredDownloads unanswered(work, installer);
    ASSERT_FALSE(unanswered.certificate.certificate.empty());
    LoopbackServer& untrusted = unanswered.untrusted;
    Route silent = served(installer);
    silent.delay = std::chrono::hours(1);
    Poco::Net::ServerSocket handshake(Poco::Net::SocketAddress("127.0.0.1", 0));
    struct Case {
        const char* name;
        std::string permalink;
        Route file;
        std::function<size_t()> seen; // the attempts a server saw, when there is one
    } cases[] = {
        {"closed port", unanswered.closedLink, served(installer), {}},
        {"silent server", "", silent, [&] { return server.requestsFor("/files/setup.sh").size(); }},
        {"closed before the status line", "", unanswered.closing, [&] { return server.requestsFor("/files/setup.sh").size(); }},
        {"untrusted certificate", untrusted.base() + "/setup.sh", served(installer),
         [&] { return untrusted.connections(); }},
        {"handshake never answered", "https://127.0.0.1:" + std::to_string(handshake.address().port()) + "/setup.sh",
         served(installer), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        serve(installer, c.file, c.permalink);
        const size_t before = c.seen ? c.seen() : 0;
        LogCapture log;
        UpdaterWindow w("morvox", server.base(), std::chrono::milliseconds(300),
                        HttpDeadlines{std::chrono::seconds(5), std::chrono::seconds(2), 16 * 1024});
        bool closed = false;
        w.onClose = [&] { closed = true; };
        ASSERT_TRUE(w.start());
        w.stopTimer();
        EXPECT_TRUE(tickUntil(w, [&] { return closed; }, std::chrono::seconds(30)));
        EXPECT_TRUE(w.failed());
        EXPECT_EQ("Update failed.", w.panel().message());
        const size_t attempts = log.count("HttpDownload Start");
        EXPECT_GE(attempts, 1u);
        EXPECT_LE(attempts, 6u);
        if (c.seen) {
            EXPECT_GE(c.seen() - before, 1u);
            EXPECT_LE(c.seen() - before, 6u);
        }
        EXPECT_TRUE(boost::filesystem::is_empty(home.str()));
    }
}

TEST_F(Window, PausesWithProgressInBetweenKeepGoing) {
    const std::string installer = installerScript(0, 60000);
    Route drop = served(installer);
    drop.dropAfter = 9000;
    serve(installer, drop);
    // Every answer breaks off after 9000 bytes, yet each resume gets further: no give-up.
    UpdaterWindow w("morvox", server.base());
    w.onClose = [] {};
    ASSERT_TRUE(w.start());
    w.stopTimer();
    ASSERT_TRUE(tickUntil(w, [&] { return w.relaunchRequested() || w.failed(); }));
    EXPECT_TRUE(w.relaunchRequested());
    EXPECT_GT(server.requestsFor("/files/setup.sh").size(), 6u);
}

TEST_F(Window, SetupFailuresKeepTheWindowHidden) {
    UpdaterWindow w("morvox", server.base());
    EXPECT_FALSE(w.start());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Window, ProgressBarPainting) {
    juce::ProgressBar::LookAndFeelMethods& methods = look;
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    double value = 0.5;
    juce::ProgressBar bar(value);
    bar.setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white);
    {
        juce::Graphics g(image);
        methods.drawProgressBar(g, bar, 200, 20, 0.5, "");
    }
    EXPECT_EQ(juce::Colour(0xFFADD8E6), image.getPixelAt(10, 10));
    EXPECT_EQ(juce::Colour(0xFFADD8E6), image.getPixelAt(99, 10));
    EXPECT_EQ(juce::Colours::white, image.getPixelAt(101, 10));
    {
        juce::Graphics g(image);
        methods.drawProgressBar(g, bar, 200, 20, -1.0, "");
    }
    EXPECT_EQ(juce::Colours::white, image.getPixelAt(10, 10));
}

} // namespace
