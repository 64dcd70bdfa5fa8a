/*
 * Works out from versions and files on disk whether an installer must be fetched, resumed or run,
 * and runs it on a background thread. updateStatus trusts a downloaded file only if the record
 * left by writeConfirmFile, the catalogue's digest and the file itself agree. queueInstall passes
 * a bare pointer through one ring to the install thread, which calls Installer::run and passes the
 * pointer on through a second ring. The rings own nothing, so a queued Installer must stay alive
 * at its address until it has come out of the second one.
 */
#include "Installer.h"

#include "Catalogue.h"
#include "Download.h"
#include "Log.h"
#include "Text.h"
#include "Platform.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace Ondrel::UpdateManager {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

int64_t modificationTime(const std::string& path) {
    boost::system::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    return ec ? 0 : static_cast<int64_t>(t);
}

// The size and digest a confirm file records; false when it cannot be read.
bool readConfirmFile(const std::string& confirm, uint64_t& size, std::string& checksum) {
    pt::ptree tree;
    try {
        pt::read_json(confirm, tree);
    } catch (const pt::ptree_error& e) {
        theLog().error("update_manager", "Error reading confirm file ", quotedPath(confirm), "(", e.what(), ")");
        return false;
    }
    // Filled before the size is parsed, so callers must ignore both outputs when the result is
    // false.
    checksum = tree.get<std::string>("checksum", "");
    return parseUnsigned(tree.get<std::string>("size", ""), size);
}

// Whether a file stands at path; a missing one is no error to report.
bool existsChecked(const std::string& path) {
    boost::system::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec && st.type() != fs::file_not_found)
        theLog().warning("update_manager", "Failed to check file existence. (", ec.message(), ")");
    return fs::exists(st);
}

} // namespace

// Compares the file with its own confirm file, not with the catalogue, so true does not mean it is
// the current release. The link itself is examined, so a symbolic link is refused, and the size is
// compared first to spare hashing a file that cannot match.
bool isOwnDownload(const std::string& path) {
    boost::system::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) || !fs::exists(path + ".confirm", ec))
        return false;
    uint64_t size = 0;
    std::string checksum;
    return readConfirmFile(path + ".confirm", size, checksum) && fileSize(path) == static_cast<int64_t>(size) &&
           sameDigest(fileMd5(path), checksum);
}

Installer::Installer(const Installer& o) { *this = o; }

Installer& Installer::operator=(const Installer& o) {
    valid_ = o.valid_;
    url_ = o.url_;
    path_ = o.path_;
    resumeOffset_ = o.resumeOffset_;
    status_ = o.status_.load();
    silent_ = o.silent_;
    progress_ = o.progress_.load();
    expectedChecksum_ = o.expectedChecksum_;
    expectedSize_ = o.expectedSize_;
    confirmedSize_ = o.confirmedSize_;
    confirmedTime_ = o.confirmedTime_;
    return *this;
}

void Installer::set(const std::string& url, const std::string& path, int status, const std::string& localVersion,
                    const std::string& latestVersion) {
    url_ = url;
    path_ = path;
    // Stored before updateStatus, which keeps a downloading or installing status and works out any
    // other afresh.
    status_ = status;
    updateStatus(localVersion, latestVersion);
    valid_ = true;
}

void Installer::setSource(const std::string& url, const std::string& path) {
    url_ = url;
    path_ = path;
    confirmedSize_ = -1;
}

// The remembered digest check is dropped only when a value really changes, so setting the same
// catalogue data again costs no new hashing.
void Installer::setExpected(const std::string& checksum, uint64_t size) {
    if (checksum != expectedChecksum_ || size != expectedSize_)
        confirmedSize_ = -1;
    expectedChecksum_ = checksum;
    expectedSize_ = size;
}

// Without a well-formed digest and a size above zero nothing matches. The digest comes last
// because it has to read the whole file.
bool Installer::matchesCatalogue() const {
    return isMd5Text(expectedChecksum_) && expectedSize_ > 0 &&
           fileSize(path_) == static_cast<int64_t>(expectedSize_) && sameDigest(fileMd5(path_), expectedChecksum_);
}

bool Installer::confirmed() {
    uint64_t size = 0;
    std::string checksum;
    if (!readConfirmFile(confirmFilePath(), size, checksum))
        return false;
    const int64_t onDisk = fileSize(path_);
    if (onDisk == 0 || static_cast<uint64_t>(onDisk) != size)
        return false;
    // The recorded digest must be the catalogue's and still be the file's: a file replaced in the
    // user's download folder is not run on the strength of its size.
    if (!sameDigest(checksum, expectedChecksum_))
        return false;
    // Taken before hashing, so a file written to meanwhile shows a newer time on the next call and
    // is hashed again.
    const int64_t mtime = modificationTime(path_);
    // Same size and time as at the last full check: the digest is not computed again. run() does
    // not use this shortcut.
    if (confirmedSize_ == onDisk && confirmedTime_ == mtime)
        return true;
    if (!matchesCatalogue())
        return false;
    confirmedSize_ = onDisk;
    confirmedTime_ = mtime;
    return true;
}

void Installer::updateStatus(const std::string& localVersion, const std::string& latestVersion) {
    resumeOffset_ = 0;
    // Read once, so that the three comparisons see one value even if a worker changes the status
    // in between.
    const int s = status_;
    // A running download or install keeps its status: the worker threads own it meanwhile.
    if (s == StatusDownloading || s == StatusInstallerStart || s == StatusInstalling)
        return;
    const uint64_t local = packVersion(localVersion), latest = packVersion(latestVersion);
    // Must come before the comparison below, where any local version would be >= 0 and pass for up
    // to date.
    if (latest == 0) {
        status_ = StatusUnknown;
        return;
    }
    if (local >= latest) {
        status_ = StatusUpToDate;
        return;
    }
    if (path_.empty()) {
        status_ = StatusUpdateNeeded;
        return;
    }
    const bool installerExists = existsChecked(path_);
    const bool confirmExists = installerExists && existsChecked(confirmFilePath());
    if (installerExists) {
        if (confirmExists && confirmed()) {
            status_ = StatusInstallerAvailable;
            return;
        }
        // A confirm file that no longer holds is removed only when this process wrote it.
        if (confirmExists)
            removeOwnFile(confirmFilePath());
    }
    const std::string part = partialPathFor(path_);
    boost::system::error_code ec;
    if (isOwnFile(part) && fs::is_regular_file(part, ec)) {
        // The bytes already here are also the offset of the first one missing: a partial file of
        // 4096 bytes resumes at byte 4096.
        resumeOffset_ = fileSize(part);
        status_ = StatusDownloadPaused;
        return;
    }
    status_ = StatusUpdateNeeded;
}

// Records the size on disk and the given digest, or the file's own MD5 when none is given, under
// the keys readConfirmFile looks up.
bool Installer::writeConfirmFile(const std::string& checksum) {
    pt::ptree tree;
    tree.put("size", std::to_string(fileSize(path_)));
    tree.put("checksum", checksum.empty() ? fileMd5(path_) : checksum);
    const std::string confirm = confirmFilePath();
    // Written whole under a name of this run's own, then moved into place: a full disk leaves
    // nothing half written, and no file that is not ours is ever replaced.
    std::ostringstream text;
    pt::write_json(text, tree, true);
    const std::string temporary = createOwnTemporary(confirm + ".morvox-tmp");
    bool written = !temporary.empty();
    if (written) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        // Closed before the stream is tested, because buffered data may fail to reach the disk
        // only at this point.
        out.close();
        written = static_cast<bool>(out);
    }
    removeOwnFile(confirm);
    if (written && moveOwnFile(temporary, confirm))
        return true;
    removeOwnFile(temporary);
    theLog().error("update_manager", "Could not write ", quotedPath(confirm));
    return false;
}

bool Installer::queueInstall() { return InstallThread::getInstance()->queue(this); }

void Installer::run() {
    theLog().info("install", "Run ", quotedPath(path_));
    progress_ = -1.0;
    try {
        // This overload throws when the check itself fails, which the handler below turns into
        // StatusError.
        if (!fs::exists(path_)) {
            theLog().error("install", quotedPath(path_), " does not exist");
            status_ = StatusError;
            return;
        }
        // Checked again right before it runs: nothing but the file the catalogue describes.
        if (!matchesCatalogue()) {
            theLog().error("install", quotedPath(path_), " does not match the catalogue's size and checksum; not run");
            status_ = StatusError;
            return;
        }
        // Adds the owner's execute bit and keeps the other permissions: 0644 becomes 0744. The
        // mask strips the file type bits from st_mode.
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0)
            ::chmod(path_.c_str(), (st.st_mode & 07777) | S_IXUSR);
        status_ = runInstaller(path_, silent_) ? StatusInstallComplete : StatusError;
    } catch (const fs::filesystem_error& e) {
        theLog().error("install", "Failed to run installer: ", e.what());
        status_ = StatusError;
    }
}

bool Installer::runInstaller(const std::string& path, bool silent) {
    theLog().info("install", "Open", silent ? " silent" : "", " installer ", quotedPath(path));
    std::vector<std::string> argv{path};
    if (silent)
        argv.emplace_back("/SILENT");
    const platform::ProcessResult r =
        platform::runAndWait(path, argv, [](int pid) { platform::noteInstallerStarted(pid); });
    platform::noteInstallerEnded();
    // A process that did not start, did not exit or returned a nonzero code counts as failed.
    return r.started && r.exited && r.exitCode == 0;
}

// One thread may push and one may pop at a time; each side alone moves its own index. One slot
// stays free to tell full from empty: with 4 slots, read at 0 and write at 3, next is 0 and the
// push is refused, so 3 entries fit.
bool InstallerRing::push(Installer* p) {
    const size_t w = write_.load(std::memory_order_relaxed);
    const size_t next = (w + 1) % kSlots;
    if (next == read_.load(std::memory_order_acquire))
        return false;
    slots_[w] = p;
    // Release makes the slot's content visible to the popping thread before the new index is.
    write_.store(next, std::memory_order_release);
    return true;
}

Installer* InstallerRing::pop() {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire))
        return nullptr;
    Installer* p = slots_[r];
    // Moved only after the slot was read, since push may overwrite it from then on.
    read_.store((r + 1) % kSlots, std::memory_order_release);
    return p;
}

bool InstallerRing::empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }

// The thread starts inside the constructor, so the members run() uses must be declared before
// thread_.
InstallThread::InstallThread() : thread_([this] { run(); }) {}

// Waits for the running install and for those still queued, as run() looks at stop_ only once
// pending_ is empty.
InstallThread::~InstallThread() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool InstallThread::queue(Installer* installer) {
    const bool queued = pending_.push(installer);
    {
        // The push happens outside the mutex. Taking it here ensures that the worker either has
        // yet to test its condition and will see the entry, or is already waiting and gets the
        // notification; otherwise the wake-up could be lost until the 500 ms pass.
        std::lock_guard<std::mutex> lock(wakeMutex_);
    }
    wake_.notify_all();
    return queued;
}

void InstallThread::run() {
    theLog().info("install", "Start install thread");
    while (!stop_) {
        while (Installer* installer = pending_.pop()) {
            installer->run();
            if (!finished_.push(installer))
                theLog().error("install", "Finished installer queue is full");
        }
        // Polls every 500 ms like the original loop, but a queued install wakes it at once.
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // The lock lasts only to the end of this pass, so queue() is not held up while an
        // installer runs.
        wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_.load() || !pending_.empty(); });
    }
}

} // namespace Ondrel::UpdateManager

