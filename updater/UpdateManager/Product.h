#pragma once
// The vocabulary the update engine's parts share: product keys and descriptions, download
// requests, status codes, events and the scope timer.
#include <cstdint>
#include <set>
#include <string>

namespace Ondrel::UpdateManager {

struct ProductKey {
    std::string sku;
    std::string type;

    friend bool operator<(const ProductKey& a, const ProductKey& b) {
        return a.sku != b.sku ? a.sku < b.sku : a.type < b.type;
    }
    friend bool operator==(const ProductKey& a, const ProductKey& b) = default;
};

struct ProductDescription {
    std::string localVersion;
    std::string name;
    std::string sku;
    std::string type;
    std::string version;
    std::string permalink;
    std::string productPageUrl;
    std::string releaseNotesUrl;
    std::string platformMinVersion;
    std::string platformMaxVersion;
    std::string platformDisplayVersion;
    uint64_t size = 0;
    std::string checksum;
};

struct DownloadRequest {
    std::string url;
    std::string destination;
    std::string checksum;
    int64_t expectedSize = 0;
    int64_t resumeOffset = 0;
};

enum ProductStatus : int {
    StatusUnknown = 0,
    StatusUpToDate = 1,
    StatusUpdateNeeded = 2,
    StatusDownloading = 3,
    StatusDownloadPaused = 4,
    StatusDownloadError = 5,
    StatusInstallerAvailable = 6,
    StatusInstallerStart = 7,
    StatusInstalling = 8,
    StatusInstallComplete = 9,
    StatusUnsupportedOs = 10,
    StatusError = 11,
};

std::string statusText(int status);

struct ProductListChangedEvent {};
struct ProductChangedEvent {
    ProductKey key;
};
struct DownloadProgressEvent {
    ProductKey key;
    double progress = 0.0; // a fraction while running, 100.0 in the final event
    bool done = false;
};
struct InstallFinishedEvent {
    ProductKey key;
    bool succeeded = false;
};

} // namespace Ondrel::UpdateManager

namespace Ondrel {

template <typename E>
class IEventListener {
public:
    virtual ~IEventListener() = default;
    virtual void handleEvent(const E& event) = 0;
};

// Delivers events synchronously on the firing thread. A listener may leave the source from inside
// its handler: delivery walks a snapshot of the set and skips listeners removed meanwhile.
template <typename E>
class EventSource {
public:
    virtual ~EventSource() = default;

    void addListener(IEventListener<E>* l) { listeners_.insert(l); }
    void removeListener(IEventListener<E>* l) { listeners_.erase(l); }

    void notify(const E& event) {
        const std::set<IEventListener<E>*> snapshot = listeners_;
        for (IEventListener<E>* l : snapshot)
            if (l && listeners_.count(l))
                l->handleEvent(event);
    }

private:
    std::set<IEventListener<E>*> listeners_;
};

class CTiming {
public:
    CTiming(std::string name, bool inMilliseconds);
    virtual ~CTiming();
    virtual int64_t elapsed();
    virtual std::string unitText() const;

private:
    std::string name_;
    bool inMilliseconds_;
    int64_t start_;
    int64_t end_ = 0;
};

} // namespace Ondrel
