#pragma once
// The download engine: one worker thread per product that fetches its installer, continues a
// partial file, can be cancelled, and verifies the result against the catalogue.
//
// Bytes arrive in "<installer>.morvox-part", a file this process made (never one that stood
// there); only a file whose size and digest match the catalogue is renamed to the installer's own
// name (never over a file that stands there), so a partial or failed download never passes for a
// verified one. A failed download leaves no partial file; an interrupted one keeps it to be
// resumed within the run, and one that stalled keeps it too.
#include "HttpStream.h"
#include "Product.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Ondrel::UpdateManager {

template <typename T>
class MessageQueue {
public:
    void push(T item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    void waitAndPop(T& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        out = std::move(items_.front());
        items_.pop_front();
    }
    bool tryPop(T& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty())
            return false;
        out = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    bool empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.empty();
    }

private:
    std::deque<T> items_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
};

// Runs posted jobs one after another on a thread of its own.
class ActiveDownloader {
public:
    static std::unique_ptr<ActiveDownloader> create(const std::string& name);
    virtual ~ActiveDownloader();
    void send(std::function<void()> job) { jobs_.push(std::move(job)); }

private:
    explicit ActiveDownloader(std::string name) : name_(std::move(name)) {}
    void run();

    std::string name_;
    MessageQueue<std::function<void()>> jobs_;
    std::thread thread_;
    bool done_ = false;
};

enum DownloaderState : int {
    DownloadIdle = 0,
    DownloadRunning = 1,
    DownloadInterrupted = 2,
    DownloadInterruptedAlso = 3,
    DownloadVerified = 4,
    DownloadFailed = 5,
};

// Where the bytes of a download in progress are kept.
std::string partialPathFor(const std::string& installerPath);

// Files this process made (its partial downloads, the verified installers, confirm files): only
// these are ever removed or overwritten by name, and only while each is still the file that was
// made (its device, inode and birth time where the file system records one, and for a name
// without the updater's mark its size and modification time too: a partial file grows while it is
// ours, so bytes written over it in place leave it ours). createOwnFile makes an empty
// file where nothing stands (no link followed) and records it.
bool createOwnFile(const std::string& path);
// Makes and records an empty file of a name no other file has: stem, then a part unique to the
// run; the name, or empty when none could be made.
std::string createOwnTemporary(const std::string& stem);
// Takes the regular file at path, as it is now, for one of ours.
void recordOwnFile(const std::string& path);
bool isOwnFile(const std::string& path);
// Moves a file of ours from from to to unless something stands at to; to is listed as ours
// before the move, so that a run ended between the two leaves nothing that the next one misses.
bool moveOwnFile(const std::string& from, const std::string& to);
// From here on every file this process makes is listed in the record file, with what it is, so
// that a later run can tell them for its own; what an earlier run listed there and left (it was
// ended by a signal) is removed first, where it is still the file that run made. False, with the
// reason, when the record is not a regular file of this user's (a link, a FIFO, a directory:
// left as it is) or cannot be written. Only while no other updater runs (it holds the updater's
// lock); an empty record ends the listing.
bool keepRecordOfOwnFiles(const std::string& record, std::string& reason);
// Removes the file when it is one of ours, and forgets it.
void removeOwnFile(const std::string& path);
// Moves from to to unless something stands at to.
bool moveWithoutReplacing(const std::string& from, const std::string& to);
// Two MD5 texts name the same digest, whatever the case of their hex digits.
bool sameDigest(const std::string& a, const std::string& b);

class DownloaderBackgrounder {
public:
    explicit DownloaderBackgrounder(const std::string& name,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                    HttpDeadlines deadlines = {});
    ~DownloaderBackgrounder();
    DownloaderBackgrounder(const DownloaderBackgrounder&) = delete;
    DownloaderBackgrounder& operator=(const DownloaderBackgrounder&) = delete;

    // [message thread] Posts one download job.
    void start(const DownloadRequest& request);
    // [message thread] Asks a running job to stop, cutting short whatever its transfer waits for;
    // with wait, returns after the current job ended.
    void stop(bool wait);
    double progress() const { return progress_.load(); }
    int state() const { return state_.load(); }
    // Meaningful once the state is 4.
    std::string computedChecksum() const;
    bool isFinished() const {
        const int s = state_.load();
        return s != DownloadIdle && s != DownloadRunning;
    }

private:
    // One download's files, and whether its failure keeps what came so far.
    struct Job {
        std::string path, part;
        bool keepPartial = false;
    };

    void httpDownload(const std::shared_ptr<DownloadRequest>& data);
    // The transfer into the partial file and its verification; returns the outcome to publish.
    int fetch(Job& job, DownloadRequest& data, const std::string& url);
    // Reads the body to its end; DownloadRunning when it all arrived.
    int receive(Job& job, std::ofstream& file);
    // A transfer cut short may be resumed; one that stalled is not retried now, but what came so
    // far is kept for a later run.
    int cutShort(Job& job);
    int verifyAndPlace(const Job& job, const DownloadRequest& data);
    int verify(const DownloadRequest& data, const std::string& path);

    std::unique_ptr<ActiveDownloader> activeDownloader_;
    MessageQueue<int> cancelRequests_;
    std::atomic<double> progress_{0.0};
    std::atomic<int> state_{DownloadIdle};
    std::atomic<bool> closing_{false};
    HttpStream stream_;
    int64_t bytesOnDisk_ = 0;
    int64_t expectedTotal_ = 0;
    mutable std::mutex checksumMutex_;
    std::string computedChecksum_;
    std::mutex jobMutex_;
};

// MD5 of the file's bytes as 32 lowercase hex digits; empty when the file does not exist.
std::string fileMd5(const std::string& path);
// Size in bytes; 0 when the file does not exist or cannot be examined.
int64_t fileSize(const std::string& path);
// True for 32 hexadecimal digits.
bool isMd5Text(const std::string& text);

} // namespace Ondrel::UpdateManager
