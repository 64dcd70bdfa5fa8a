#pragma once
// A product's installer: where it comes from and lies, the product's status as versions and files
// give it, the confirm file that marks a verified download, and running the installer program on
// the install thread.
#include "Product.h"
#include "Singleton.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Ondrel::UpdateManager {

class Installer {
public:
    Installer() = default;
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer() = default;

    // [message thread]
    void set(const std::string& url, const std::string& path, int status, const std::string& localVersion,
             const std::string& latestVersion);
    void setSource(const std::string& url, const std::string& path);
    // What the catalogue says the installer file must be; nothing else is ever run.
    void setExpected(const std::string& checksum, uint64_t size);
    void updateStatus(const std::string& localVersion, const std::string& latestVersion);
    // False when the file could not be written.
    bool writeConfirmFile(const std::string& checksum);
    std::string confirmFilePath() const { return path_ + ".confirm"; }
    // False when the install queue is full.
    bool queueInstall();
    // [worker thread] (the install thread)
    void run();
    static bool runInstaller(const std::string& path, bool silent);

    const std::string& url() const { return url_; }
    const std::string& installerPath() const { return path_; }
    int64_t resumeOffset() const { return resumeOffset_; }
    int status() const { return status_.load(); }
    void setStatus(int s) { status_.store(s); }
    bool silent() const { return silent_; }
    void setSilent(bool s) { silent_ = s; }
    double progress() const { return progress_.load(); }
    bool isValid() const { return valid_; }

private:
    // The installer file is the one the catalogue describes (size and digest).
    bool matchesCatalogue() const;
    bool confirmed();

    bool valid_ = false;
    std::string url_;
    std::string path_;
    int64_t resumeOffset_ = 0;
    std::atomic<int> status_{StatusError};
    bool silent_ = false;
    std::atomic<double> progress_{-1.0};
    std::string expectedChecksum_;
    uint64_t expectedSize_ = 0;
    // Size and modification time of the file last found confirmed, so that polling does not
    // digest an unchanged file again.
    int64_t confirmedSize_ = -1;
    int64_t confirmedTime_ = 0;
};

// True when the file at path is an installer this updater downloaded: a regular file whose size
// and digest its confirm file records. Nothing else in the download folder is ever removed.
bool isOwnDownload(const std::string& path);

// A lock-free ring for one producer and one consumer, holding up to 32 pointers.
class InstallerRing {
public:
    bool push(Installer* p);
    Installer* pop();
    bool empty() const;

private:
    static constexpr size_t kSlots = 33;
    std::array<Installer*, kSlots> slots_{};
    alignas(64) std::atomic<size_t> write_{0};
    alignas(64) std::atomic<size_t> read_{0};
};

class InstallThread : public CSingleton<InstallThread> {
public:
    InstallThread();
    ~InstallThread() override;
    bool queue(Installer* installer);
    bool hasFinished() const { return !finished_.empty(); }
    Installer* popFinished() { return finished_.pop(); }

private:
    void run();

    std::atomic<bool> stop_{false};
    InstallerRing pending_;
    InstallerRing finished_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace Ondrel::UpdateManager
