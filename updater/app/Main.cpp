// The updater program: parses its command line before any window exists, runs the update in its
// window, then replaces itself by the product (after a successful install) or ends its log.
//
// Exit codes: 0 when the window closed (the user quit, or no relaunch was asked for); 1 for a
// usage error, another updater (or the installer of an earlier one) running, a record of the
// updater's that is not a regular file of the user's, no place for the one-updater lock, no
// display, a product that cannot be set up, or a relaunch that could not start; 2 when the update
// failed; after a relaunch, whatever the product returns.
//
// A running installer is never killed: closing the window takes the window away at once and the
// updater ends when the installer does; SIGINT (Ctrl+C) and SIGTERM end the updater at once and
// leave the installer running in its own process group.
#include "Catalogue.h"
#include "CommandLine.h"
#include "Download.h"
#include "DisplayAtoms.h"
#include "Log.h"
#include "Platform.h"
#include "UpdaterWindow.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace Ondrel::Updater {

namespace {

CommandLine commandLine;
bool shouldRelaunch = false;

} // namespace

class JUCEUpdaterApplication : public juce::JUCEApplication {
public:
    ~JUCEUpdaterApplication() override {
        window_.reset();
        lookAndFeel_.reset();
    }
    const juce::String getApplicationName() override { return "Updater"; }
    const juce::String getApplicationVersion() override { return MORVOX_UPDATER_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override {
        // The message loop would take Ctrl+C for a close, which waits for a running installer.
        std::signal(SIGINT, SIG_DFL);
        lookAndFeel_ = std::make_unique<UpdaterLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel_.get());
        window_ = std::make_unique<UpdaterWindow>(commandLine.sku, commandLine.server);
        if (!window_->start()) {
            setApplicationReturnValue(1);
            quit();
        }
    }

    void shutdown() override {
        if (window_) {
            shouldRelaunch = window_->relaunchRequested();
            if (window_->failed() && getApplicationReturnValue() == 0)
                setApplicationReturnValue(2);
        }
        window_.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

private:
    std::unique_ptr<UpdaterLookAndFeel> lookAndFeel_;
    std::unique_ptr<UpdaterWindow> window_;
};

juce::JUCEApplicationBase* createApplicationInstance() { return new JUCEUpdaterApplication(); }

} // namespace Ondrel::Updater

int main(int argc, char** argv) {
    using namespace Ondrel::Updater;
    commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.valid) {
        std::cout << usageText() << std::flush;
        return 1;
    }
    // One updater at a time: two would share the Downloads folder's files.
    const Ondrel::platform::UpdaterLock lock = Ondrel::platform::acquireUpdaterLock();
    if (lock.outcome == Ondrel::platform::UpdaterLock::Busy) {
        std::cerr << "morvox-updater: another updater is running\n";
        return 1;
    }
    if (lock.outcome == Ondrel::platform::UpdaterLock::NoPlace) {
        std::cerr << "morvox-updater: no place for the lock that lets one updater run at a time: " << lock.reason
                  << "\n";
        return 1;
    }
    // The installer of an updater that was killed runs on: a second must not start beside it.
    std::string reason;
    switch (Ondrel::platform::earlierInstaller(reason)) {
    case Ondrel::platform::EarlierInstaller::Runs:
        std::cerr << "morvox-updater: another update is running (its installer has not ended)\n";
        return 1;
    case Ondrel::platform::EarlierInstaller::CannotTell:
        std::cerr << "morvox-updater: cannot tell whether the installer of an earlier update still runs: " << reason
                  << "; it was left as it is and nothing was started\n";
        return 1;
    case Ondrel::platform::EarlierInstaller::NoneRuns: break;
    }
    const std::string own = Ondrel::platform::ownFolder();
    if (!own.empty())
        Ondrel::Resources::getInstance()->setFolder(own + "/Resources");
    // Beside the lock, so that a run killed without a cache folder of its own is cleaned up too.
    if (const std::string record = Ondrel::platform::ownFilesRecord();
        !record.empty() && !Ondrel::UpdateManager::keepRecordOfOwnFiles(record, reason)) {
        std::cerr << "morvox-updater: no list of the files this update makes can be kept: " << reason
                  << "; it was left as it is and nothing was removed or started\n";
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &createApplicationInstance;
    int code = 1;
    {
        WindowManagerAtoms atoms;
        if (atoms.hasDisplay())
            code = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
        else
            std::cerr << "morvox-updater: cannot open the display\n";
    }
    const auto& relaunch = commandLine.relaunchArguments;
    if (shouldRelaunch && !relaunch.empty()) {
        // Lines written without a newline must not be lost when the process is replaced.
        std::cout.flush();
        std::fflush(stdout);
        Ondrel::platform::replaceProcess(relaunch.front(), relaunch);
        return 1;
    }
    CLog::getInstance();
    CLog::destroyInstance();
    return code;
}
