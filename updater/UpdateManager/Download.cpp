#include "Download.h"

#include "Constants.h"
#include "Log.h"
#include "Platform.h"
#include "Text.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/URI.h>
#include <boost/algorithm/string/predicate.hpp>
#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Ondrel::UpdateManager {

namespace {

const char* const kCategory = "download";

bool standsThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What a file of ours was when it was made or moved. Its birth time, where the file system
// records one (0 where not), tells it from a later file that was given its freed inode.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    int64_t bornSeconds = 0, bornNanoseconds = 0;
};

// What stands at a name in a folder (or, with AT_EMPTY_PATH and "", behind an open file), never
// followed through a link.
struct Examined {
    mode_t mode = 0;
    uid_t owner = 0;
    Identity id;
};

bool examine(int dir, const char* name, int flags, Examined& what) {
    struct statx sx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        const bool born = (sx.stx_mask & STATX_BTIME) != 0;
        what = {sx.stx_mode,
                sx.stx_uid,
                {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, static_cast<int64_t>(sx.stx_size),
                 sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, born ? sx.stx_btime.tv_sec : 0,
                 born ? sx.stx_btime.tv_nsec : 0}};
        return true;
    }
    // statx refused (an old kernel, a sandbox's filter): no birth time.
    struct stat st {};
    if (::fstatat(dir, name, &st, flags | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    what = {st.st_mode,
            st.st_uid,
            {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
             static_cast<int64_t>(st.st_mtim.tv_nsec)}};
    return true;
}

bool examine(const std::string& path, Examined& what) { return examine(AT_FDCWD, path.c_str(), 0, what); }

bool examineOpen(int fd, Examined& what) { return examine(fd, "", AT_EMPTY_PATH, what); }

std::mutex ownFilesMutex;
std::map<std::string, Identity> ownFiles;
std::string recordPath; // where files made here are listed for a later run, when set

// A name with the updater's mark (a partial download, a temporary) is ours by its device, inode
// and birth time alone, as a partial file grows while it is ours; any other name keeps its size
// and time too.
bool bearsMark(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return boost::algorithm::ends_with(name, ".morvox-part") || name.find(".morvox-tmp.") != std::string::npos;
}

bool isMade(const Identity& made, const Examined& what, const std::string& path) {
    const Identity& now = what.id;
    const bool bornKnown = (made.bornSeconds != 0 || made.bornNanoseconds != 0) &&
                           (now.bornSeconds != 0 || now.bornNanoseconds != 0);
    return S_ISREG(what.mode) && what.owner == ::getuid() && now.device == made.device && now.inode == made.inode &&
           (!bornKnown || (now.bornSeconds == made.bornSeconds && now.bornNanoseconds == made.bornNanoseconds)) &&
           (bearsMark(path) ||
            (now.size == made.size && now.seconds == made.seconds && now.nanoseconds == made.nanoseconds));
}

bool isMade(const Identity& made, const std::string& path) {
    Examined what;
    return examine(path, what) && isMade(made, what, path);
}

// Removes path only while it is the file that was made, examined and removed in one folder.
bool removeIfMade(const std::string& path, const Identity& made) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    Examined what;
    const bool removed = examine(dir, name.c_str(), 0, what) && isMade(made, what, path) &&
                         ::unlinkat(dir, name.c_str(), 0) == 0;
    ::close(dir);
    return removed;
}

// Lists what ownFiles holds in the record, one line a file: device, inode, size, modification
// time and birth time (seconds, nanoseconds each), then the path. With ownFilesMutex held.
bool writeOwnRecord(std::string& reason) {
    if (recordPath.empty())
        return true;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (const auto& [path, id] : ownFiles)
        text << id.device << ' ' << id.inode << ' ' << id.size << ' ' << id.seconds << ' ' << id.nanoseconds << ' '
             << id.bornSeconds << ' ' << id.bornNanoseconds << ' ' << path << '\n';
    if (platform::writeRecord(recordPath, text.str(), reason))
        return true;
    theLog().error(kCategory, "The list of the files this run makes is not kept: ", reason);
    return false;
}

// Takes a file for ours; false when the record could not list it.
bool listOwnFile(const std::string& path, const Identity& id) {
    std::lock_guard<std::mutex> lock(ownFilesMutex);
    ownFiles[path] = id;
    std::string reason;
    return writeOwnRecord(reason);
}

// A line of the record of a run that was ended by a signal: its file goes while it is still the
// one that run made.
void removeLeftover(const std::string& line) {
    if (line.empty())
        return;
    if (line.front() == '/') {
        // An earlier version listed paths alone: nothing tells whether the file is still its own.
        if (standsThere(line))
            theLog().info(kCategory, "Keeping ", quotedPath(line), ", listed by an earlier run without what it was");
        return;
    }
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    Identity made;
    std::string path;
    // A line of a version before birth times has none: the path follows the modification time.
    if (!(fields >> made.device >> made.inode >> made.size >> made.seconds >> made.nanoseconds) ||
        fields.get() != ' ' ||
        (fields.peek() != '/' && (!(fields >> made.bornSeconds >> made.bornNanoseconds) || fields.get() != ' ')) ||
        !std::getline(fields, path) || path.empty() || path.front() != '/')
        return;
    if (removeIfMade(path, made))
        theLog().info(kCategory, "Removed ", quotedPath(path), ", left by an earlier run");
    else if (standsThere(path))
        theLog().info(kCategory, "Keeping ", quotedPath(path), ", no longer the file an earlier run made");
}

// The offset a download may continue from: offered when the partial file is ours and holds
// exactly that many bytes; otherwise 0, and a partial file of ours of another size is removed.
// -1 when a file that is not ours stands at its name.
int64_t resumableBytes(const std::string& part, int64_t offered) {
    if (!standsThere(part))
        return 0;
    if (!isOwnFile(part))
        return -1;
    if (offered == fileSize(part))
        return offered;
    removeOwnFile(part);
    return 0;
}

// Free bytes for an unprivileged writer in the folder that holds path; -1 when unknown.
int64_t freeBytesBeside(const std::string& path) {
    std::string folder = boost::filesystem::path(path).parent_path().string();
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

} // namespace

bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the flag: a new link fails just the same where a file stands.
    return (errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

bool createOwnFile(const std::string& path) {
    // A name the record could not hold on one line is never made.
    if (path.find('\n') != std::string::npos)
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    Examined what;
    const bool known = examineOpen(fd, what);
    ::close(fd);
    if (known && listOwnFile(path, what.id))
        return true;
    if (known)
        removeOwnFile(path);
    return false;
}

std::string createOwnTemporary(const std::string& stem) {
    std::string name;
    if (stem.find('\n') != std::string::npos)
        return {};
    const int fd = platform::createUniqueFile(stem, name, 0644);
    if (fd < 0)
        return {};
    Examined what;
    const bool known = examineOpen(fd, what);
    ::close(fd);
    if (known && listOwnFile(name, what.id))
        return name;
    if (known)
        removeOwnFile(name);
    return {};
}

bool keepRecordOfOwnFiles(const std::string& record, std::string& reason) {
    std::lock_guard<std::mutex> lock(ownFilesMutex);
    // The files of this run are listed from here on.
    ownFiles.clear();
    recordPath.clear();
    if (record.empty())
        return true;
    std::string text;
    if (platform::readRecord(record, text, reason) == platform::RecordRead::Unusable) {
        theLog().error(kCategory, reason, "; it is left as it is");
        return false;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        removeLeftover(line);
    recordPath = record;
    if (writeOwnRecord(reason))
        return true;
    recordPath.clear();
    return false;
}

void recordOwnFile(const std::string& path) {
    Examined what;
    if (path.find('\n') == std::string::npos && examine(path, what) && S_ISREG(what.mode) && what.owner == ::getuid())
        listOwnFile(path, what.id);
}

bool isOwnFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(ownFilesMutex);
    const auto it = ownFiles.find(path);
    return it != ownFiles.end() && isMade(it->second, path);
}

void removeOwnFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(ownFilesMutex);
    const auto it = ownFiles.find(path);
    if (it == ownFiles.end())
        return;
    removeIfMade(path, it->second);
    ownFiles.erase(it);
    std::string reason;
    writeOwnRecord(reason);
}

bool moveOwnFile(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(ownFilesMutex);
    const auto it = ownFiles.find(from);
    Examined what;
    if (it == ownFiles.end() || to.find('\n') != std::string::npos || !examine(from, what) ||
        !isMade(it->second, what, from) || standsThere(to))
        return false;
    // Listed under its new name before it has it: a run ended between the two leaves nothing
    // that the next one would not know for its own.
    ownFiles[to] = what.id;
    std::string reason;
    const bool moved = writeOwnRecord(reason) && moveWithoutReplacing(from, to);
    ownFiles.erase(moved ? from : to);
    writeOwnRecord(reason);
    return moved;
}

bool sameDigest(const std::string& a, const std::string& b) {
    return isMd5Text(a) && isMd5Text(b) && boost::algorithm::iequals(a, b);
}

std::unique_ptr<ActiveDownloader> ActiveDownloader::create(const std::string& name) {
    std::unique_ptr<ActiveDownloader> a(new ActiveDownloader(name));
    a->thread_ = std::thread([p = a.get()] { p->run(); });
    return a;
}

ActiveDownloader::~ActiveDownloader() {
    send([this] { done_ = true; });
    thread_.join();
}

void ActiveDownloader::run() {
    theLog().debug(kCategory, "ActiveDownloader Start Thread", name_);
    while (!done_) {
        std::function<void()> job;
        jobs_.waitAndPop(job);
        if (job)
            job();
    }
    theLog().debug(kCategory, "ActiveDownloader Exit Thread", name_);
}

std::string partialPathFor(const std::string& installerPath) { return installerPath + ".morvox-part"; }

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name, std::chrono::milliseconds timeout,
                                               HttpDeadlines deadlines)
    : activeDownloader_(ActiveDownloader::create(name)), stream_(timeout, deadlines) {}

DownloaderBackgrounder::~DownloaderBackgrounder() {
    // Jobs still queued behind the running one end at once instead of transferring.
    closing_ = true;
    stop(true);
    activeDownloader_.reset();
}

std::string DownloaderBackgrounder::computedChecksum() const {
    std::lock_guard<std::mutex> lock(checksumMutex_);
    return computedChecksum_;
}

void DownloaderBackgrounder::start(const DownloadRequest& request) {
    auto data = std::make_shared<DownloadRequest>(request);
    state_ = DownloadIdle;
    if (boost::algorithm::istarts_with(data->url, "ftp")) {
        // Not a transfer this engine makes: fail at once rather than wait forever.
        activeDownloader_->send([this] {
            theLog().error(kCategory, "Unsupported download scheme");
            state_ = DownloadFailed;
        });
        return;
    }
    if (!boost::algorithm::istarts_with(data->url, "http"))
        data->url = "http://" + data->url;
    activeDownloader_->send([this, data] { httpDownload(data); });
}

void DownloaderBackgrounder::stop(bool wait) {
    if (state_ == DownloadRunning) {
        cancelRequests_.push(0);
        // Whatever the transfer waits for ends now, not at its next chunk or time-out.
        stream_.abort();
    }
    if (wait)
        std::lock_guard<std::mutex> lock(jobMutex_);
}

void DownloaderBackgrounder::httpDownload(const std::shared_ptr<DownloadRequest>& data) {
    std::lock_guard<std::mutex> lock(jobMutex_);
    Job job{data->destination, partialPathFor(data->destination)};
    theLog().info(kCategory, "HttpDownload Start ", redactUrl(data->url), " -> ", quotedPath(job.path),
                  " (expected size: ", data->expectedSize, ", checksum: ", data->checksum);
    // Published only once the files are as the outcome says.
    int outcome = DownloadFailed;
    try {
        Poco::URI uri(data->url);
        if (uri.getScheme().empty())
            uri.setScheme(defaultScheme);
        stream_.clearAbort();
        state_ = DownloadRunning;
        if (closing_) {
            outcome = DownloadInterrupted;
        } else if (data->expectedSize <= 0 || !isMd5Text(data->checksum)) {
            // Nothing fetched could be verified, so nothing is fetched.
            theLog().error(kCategory, "No expected size and checksum for ", quotedPath(job.path),
                           ". Download refused.");
        } else {
            outcome = fetch(job, *data, uri.toString());
        }
    } catch (const std::exception& e) {
        theLog().error(kCategory, "Error while downloading ", redactUrl(data->url), " to ", quotedPath(job.path),
                       " : ", e.what());
        outcome = DownloadFailed;
    }
    if (outcome == DownloadFailed && !job.keepPartial)
        removeOwnFile(job.part);
    state_ = outcome;
    // A request that came after the transfer stopped reading must not cancel the next job.
    int cancel = 0;
    while (cancelRequests_.tryPop(cancel)) {
    }
}

int DownloaderBackgrounder::fetch(Job& job, DownloadRequest& data, const std::string& url) {
    data.resumeOffset = resumableBytes(job.part, data.resumeOffset);
    if (data.resumeOffset < 0) {
        theLog().error(kCategory, "A file this updater did not write stands at ", quotedPath(job.part));
        return DownloadFailed;
    }
    const int64_t freeBytes = freeBytesBeside(job.part);
    if (freeBytes >= 0 && freeBytes < data.expectedSize - data.resumeOffset) {
        theLog().error(kCategory, "Not enough free space for ", quotedPath(job.path), ": ", data.expectedSize,
                       " bytes announced, ", freeBytes, " free");
        return DownloadFailed;
    }
    progress_ = std::min(static_cast<double>(data.resumeOffset) / static_cast<double>(data.expectedSize), 1.0);
    stream_.setResumeOffset(data.resumeOffset);
    stream_.open(url);
    expectedTotal_ = stream_.expectedTotal();
    int outcome = DownloadRunning;
    std::ofstream file;
    if (!stream_.isOk()) {
        // A refusal of this client's own (a scheme or host it does not speak to) is final.
        outcome = stream_.state() == HttpConnectionError && !stream_.refused() ? cutShort(job) : DownloadFailed;
    } else {
        // The partial file is made here, once an answer came, and only where nothing stands.
        if (!standsThere(job.part) && !createOwnFile(job.part))
            theLog().error(kCategory, "Could not create ", quotedPath(job.part));
        else if (isOwnFile(job.part))
            file.open(job.part, std::ios::binary | (stream_.restartedFromZero() ? std::ios::trunc : std::ios::app));
        if (!file) {
            theLog().error(kCategory, "Could not open ", quotedPath(job.part), " for writing");
            outcome = DownloadFailed;
        } else if (expectedTotal_ != data.expectedSize) {
            // Never take in more (or other) than the catalogue announced.
            theLog().error(kCategory, "The server announces ", expectedTotal_, " bytes for ", quotedPath(job.path),
                           " while the catalogue says ", data.expectedSize);
            outcome = DownloadFailed;
        } else {
            outcome = receive(job, file);
        }
    }
    file.close();
    theLog().info(kCategory, "Download complete (", quotedPath(job.path), ")");
    return outcome == DownloadRunning ? verifyAndPlace(job, data) : outcome;
}

int DownloaderBackgrounder::receive(Job& job, std::ofstream& file) {
    progress_ = stream_.progress();
    while (stream_.hasMore()) {
        if (stream_.readChunk(file) == 0)
            return cutShort(job);
        if (!file) {
            theLog().error(kCategory, "Could not write ", quotedPath(job.part));
            return DownloadFailed;
        }
        progress_ = stream_.progress();
        bytesOnDisk_ = stream_.bytesOnDisk();
        int cancel = 0;
        if (cancelRequests_.tryPop(cancel) || closing_)
            return DownloadInterrupted;
    }
    if (stream_.state() == HttpInterrupted)
        return cutShort(job);
    if (stream_.state() == HttpErrorComplete)
        return DownloadFailed;
    return DownloadRunning;
}

int DownloaderBackgrounder::cutShort(Job& job) {
    if (stream_.aborted() || !stream_.timedOut())
        return DownloadInterrupted;
    theLog().error(kCategory, "The download of ", quotedPath(job.path), " stalled: less than ",
                   stream_.deadlines().stallBytes, " bytes in ", stream_.deadlines().stallWindow.count(), " ms");
    job.keepPartial = true;
    return DownloadFailed;
}

int DownloaderBackgrounder::verifyAndPlace(const Job& job, const DownloadRequest& data) {
    const int result = verify(data, job.part);
    // The rename is part of what the verified state publishes.
    if (result == DownloadVerified && !moveOwnFile(job.part, job.path)) {
        theLog().error(kCategory, "Could not move the download to ", quotedPath(job.path),
                       ": a file of that name appeared meanwhile, or the partial file is no longer the one written");
        return DownloadFailed;
    }
    return result;
}

int DownloaderBackgrounder::verify(const DownloadRequest& data, const std::string& path) {
    int result = DownloadVerified;
    bytesOnDisk_ = fileSize(path);
    if (expectedTotal_ <= 0) {
        theLog().error(kCategory, "Invalid expected size for ", data.destination, " (", expectedTotal_, ")");
        result = DownloadFailed;
    } else if (bytesOnDisk_ != expectedTotal_ || bytesOnDisk_ != data.expectedSize) {
        theLog().error(kCategory, "The size of ", quotedPath(path), " is ", bytesOnDisk_, " while ", expectedTotal_,
                       " is expected");
        result = DownloadFailed;
    }
    std::string computed = fileMd5(path);
    theLog().debug(kCategory, "Checksum : '", computed, "'. Expected: '", data.checksum, "'");
    if (!sameDigest(computed, data.checksum)) {
        theLog().error(kCategory, "Bad checksum for ", quotedPath(path));
        result = DownloadFailed;
    }
    std::lock_guard<std::mutex> lock(checksumMutex_);
    computedChecksum_ = computed;
    return result;
}

std::string fileMd5(const std::string& path) {
    try {
        if (!boost::filesystem::exists(path))
            return {};
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return {};
        Poco::MD5Engine md5;
        char block[8192];
        for (;;) {
            in.read(block, sizeof block);
            const std::streamsize n = in.gcount();
            if (n > 0)
                md5.update(block, static_cast<unsigned>(n));
            if (n < static_cast<std::streamsize>(sizeof block) || !in)
                break;
        }
        return Poco::DigestEngine::digestToHex(md5.digest());
    } catch (const std::exception&) {
        return {};
    }
}

int64_t fileSize(const std::string& path) {
    boost::system::error_code ec;
    const auto size = boost::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

bool isMd5Text(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace Ondrel::UpdateManager
