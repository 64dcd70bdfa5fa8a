#pragma once
// The update engine's facade: one record per watched product, its latest release from the
// resources server, its status, its download and its installation, reported through events.
//
// [message thread] Every operation, and every event it fires, runs on the caller's thread.
#include "Download.h"
#include "Installer.h"
#include "Product.h"
#include "VersionScanner.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace Ondrel::UpdateManager {

struct ProductInfo {
    ProductDescription description;
    Installer installer;
    std::shared_ptr<DownloaderBackgrounder> downloader;
};

class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>,
                      public EventSource<InstallFinishedEvent> {
public:
    UpdateManager(const std::string& scannerPath, const std::string& server, const std::string& platform,
                  std::chrono::milliseconds httpTimeout = std::chrono::seconds(10), HttpDeadlines deadlines = {});
    ~UpdateManager() override;

    void addProduct(const ProductKey& key, const std::string& localVersion);
    ProductInfo& getProductInfo(const ProductKey& key);
    bool launchDownload(const ProductKey& key, bool force);
    bool launchInstall(const ProductKey& key, bool silent);
    bool cleanupDownload(const ProductKey& key);
    void rescan(const ProductKey& key);
    void update();
    void processCompletedInstaller();

    bool stopDownload(const ProductKey& key, bool wait);
    void createData();
    void launchAllDownloads();
    bool setDownloadFolder(const std::string& folder);
    void setOnline(bool online) { online_ = online; }
    bool isDownloading(const ProductKey& key) const;
    const std::map<ProductKey, ProductInfo>& products() const { return products_; }
    const std::string& downloadFolder() const { return downloadFolder_; }
    static bool isDirectory(const std::string& path);

    // The same operations named by SKU and type.
    void addProduct(const std::string& sku, const std::string& type, const std::string& localVersion) {
        addProduct(ProductKey{sku, type}, localVersion);
    }
    ProductInfo& getProductInfo(const std::string& sku, const std::string& type) {
        return getProductInfo(ProductKey{sku, type});
    }
    bool launchDownload(const std::string& sku, const std::string& type, bool force) {
        return launchDownload(ProductKey{sku, type}, force);
    }
    bool launchInstall(const std::string& sku, const std::string& type, bool silent) {
        return launchInstall(ProductKey{sku, type}, silent);
    }
    bool cleanupDownload(const std::string& sku, const std::string& type) { return cleanupDownload(ProductKey{sku, type}); }
    void rescan(const std::string& sku, const std::string& type) { rescan(ProductKey{sku, type}); }
    bool stopDownload(const std::string& sku, const std::string& type, bool wait) {
        return stopDownload(ProductKey{sku, type}, wait);
    }
    bool isDownloading(const std::string& sku, const std::string& type) const {
        return isDownloading(ProductKey{sku, type});
    }

    // The installer's local path: the download folder joined with the URL's last path segment,
    // numbered when a file of that name, or of its confirm or partial file's name, is not one this
    // updater made; empty when there is no download folder or the segment is no plain file name.
    std::string downloadPathFor(const std::string& url) const;

    using EventSource<ProductChangedEvent>::addListener;
    using EventSource<ProductChangedEvent>::removeListener;
    template <typename E> void listen(IEventListener<E>* l) { EventSource<E>::addListener(l); }
    template <typename E> void unlisten(IEventListener<E>* l) { EventSource<E>::removeListener(l); }

private:
    void processProductInfo(const std::map<ProductKey, std::string>& versions);
    void refreshStatuses(const std::map<ProductKey, std::string>& only);
    void refreshStatus(const ProductKey& key, ProductInfo& info);
    void dumpProducts();
    template <typename E> void fire(const E& e) { EventSource<E>::notify(e); }

    VersionScanner versionScanner_;
    std::string server_;
    std::map<ProductKey, ProductInfo> products_;
    bool online_ = true;
    std::string platform_;
    std::string downloadFolder_;
    std::chrono::milliseconds httpTimeout_;
    HttpDeadlines deadlines_;
    bool updating_ = false;
};

} // namespace Ondrel::UpdateManager
