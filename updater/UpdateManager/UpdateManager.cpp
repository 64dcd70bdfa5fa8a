/*
 * Keeps one record per product and moves it from version check through download to install. A scan
 * gives the local versions, processProductInfo adds the catalogue's descriptions, and
 * refreshStatuses derives each installer's status from both. launchDownload starts a transfer and
 * launchInstall only marks a product; repeated calls of update() then follow the downloader, queue
 * installs and fire events when a status changes. processCompletedInstaller must be called as
 * well, to take finished installs off the install thread and check their outcome by a rescan. The
 * installer's status is the state these steps share, so the order in which it is read and set
 * matters.
 */
#include "UpdateManager.h"

#include "Catalogue.h"
#include "Constants.h"
#include "Log.h"
#include "Text.h"
#include "Platform.h"

#include <boost/filesystem.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Ondrel::UpdateManager {

namespace fs = boost::filesystem;

namespace {

const char* const kCategory = "update_manager";

// Versions and files decide the status again. A transfer that got no answer left no file, yet it
// is paused all the same: the window's count of pauses in a row must see it, or it would retry
// without end.
void recomputeStatus(ProductInfo& info) {
    Installer& installer = info.installer;
    const bool paused = installer.status() == StatusDownloadPaused;
    installer.updateStatus(info.description.localVersion, info.description.version);
    // Only "update needed" is turned back into a pause; whatever else updateStatus found, such as
    // matching versions, stands.
    if (paused && installer.status() == StatusUpdateNeeded && info.downloader) {
        const int ds = info.downloader->state();
        if (ds == DownloadInterrupted || ds == DownloadInterruptedAlso)
            installer.setStatus(StatusDownloadPaused);
    }
}

} // namespace

UpdateManager::UpdateManager(const std::string& scannerPath, const std::string& server, const std::string& platform,
                             std::chrono::milliseconds httpTimeout, HttpDeadlines deadlines)
    : versionScanner_(scannerPath), server_(server), platform_(platform), httpTimeout_(httpTimeout),
      deadlines_(deadlines) {
    theLog().info(kCategory, " Initialize UpdateManager");
    std::string folder;
    // Without a Downloads folder downloadFolder_ stays empty: downloadPathFor then returns an
    // empty path, and launchDownload refuses until setDownloadFolder names a folder.
    if (platform::knownFolder(platform::KnownFolder::Downloads, folder))
        downloadFolder_ = folder;
}

UpdateManager::~UpdateManager() {
    theLog().info(kCategory, " Terminate UpdateManager");
    // The install thread holds pointers into the product records: it goes first.
    InstallThread::destroyInstance();
    products_.clear();
}

// Takes the last segment of the link as file name and looks for a place in the download folder
// where nothing foreign would be overwritten. An empty result means no usable path, which
// launchDownload reports. The answer depends on the files present at the moment, so the same link
// can give another path later.
std::string UpdateManager::downloadPathFor(const std::string& url) const {
    if (downloadFolder_.empty())
        return {};
    // The query and fragment go first, since a slash inside them would otherwise be taken for the
    // last one: "a/setup.exe?x=b/c" gives "setup.exe", not "c".
    std::string name = url.substr(0, url.find_first_of("?#"));
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // The length 3 is needed because the set contains a NUL character, at which a plain string
    // literal would end. An empty name, "." and ".." name no file of their own in the folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
        return {};
    // A file of that name that this updater did not download stays, and so does one of the name
    // of its confirm or partial file; ours goes beside them as "name (1).ext" and on, the first
    // name whose three files are free or already ours.
    const fs::path plain(name);
    // Tries the plain name, then the numbers 1 to 99 before the last extension: "setup.exe"
    // becomes "setup (1).exe", and "tool.tar.gz" becomes "tool.tar (1).gz". When all hundred are
    // taken the path is empty.
    for (int n = 0; n < 100; ++n) {
        const std::string candidate =
            (fs::path(downloadFolder_) /
             (n == 0 ? name : plain.stem().string() + " (" + std::to_string(n) + ")" + plain.extension().string()))
                .string();
        auto free = [](const std::string& path) {
            // symlink_status looks at a link itself, so a link whose target is missing still
            // counts as something that stands there.
            boost::system::error_code ec;
            return !fs::exists(fs::symlink_status(path, ec)) || isOwnFile(path);
        };
        // A download recognised as ours needs no check of its file and confirm file, but the
        // partial file's name must be free or ours in either case.
        const bool own = isOwnDownload(candidate);
        if ((own || (free(candidate) && free(candidate + ".confirm"))) && free(partialPathFor(candidate)))
            return candidate;
    }
    return {};
}

// An unknown key throws instead of creating an empty record; cleanupDownload catches this and
// returns false.
ProductInfo& UpdateManager::getProductInfo(const ProductKey& key) {
    const auto it = products_.find(key);
    if (it == products_.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

// Makes sure that each product given has a record with its local version, then asks the catalogue
// for the latest release, one request after another over a shared stream. It does not touch the
// installer status, so a call of refreshStatuses has to follow.
void UpdateManager::processProductInfo(const std::map<ProductKey, std::string>& versions) {
    CTiming timing("ProcessProductInfo", true);
    theLog().info(kCategory, " Getting descriptions for all products");
    bool online = online_;
    HttpStream stream(httpTimeout_, deadlines_);
    for (const auto& [key, version] : versions) {
        auto it = products_.find(key);
        if (it == products_.end()) {
            ProductInfo info;
            info.downloader = std::make_shared<DownloaderBackgrounder>(key.type + "/" + key.sku, httpTimeout_, deadlines_);
            it = products_.emplace(key, std::move(info)).first;
        }
        ProductDescription& description = it->second.description;
        // Key and local version are stored before the online check, so a product stays known, with
        // its current version, even when the catalogue cannot be asked.
        description.sku = key.sku;
        description.type = key.type;
        description.localVersion = version;
        if (!online)
            continue;
        const std::string url = server_ + buildResourcePath(key.type, key.sku, platform_, "latest");
        boost::property_tree::ptree tree;
        if (stream.getJson(url, tree)) {
            ResourceList list(tree);
            if (!list.isValid()) {
                theLog().warning(kCategory, " Could not get product information for ", key.sku, ": invalid resource data");
                continue;
            }
            // Filled separately and assigned only on success, so a bad answer leaves the previous
            // description in place.
            ProductDescription d;
            if (ProductDescriptionFactory().create(key.sku, key.type, version, list.resource(), d))
                description = d;
            else
                theLog().warning(kCategory, " Could not get product information for ", key.sku,
                                 ": invalid description data");
        } else if (stream.state() == HttpConnectionError) {
            theLog().error(kCategory, " Could not connect to resources server.");
            // Only the local flag is cleared: the remaining products of this call are not asked,
            // sparing a failed connection for each, while the next call tries again.
            online = false;
        } else {
            theLog().error(kCategory, " Could not get product information for ", key.sku,
                           ": invalid response (no response or invalid json format");
        }
    }
}

// Brings the installer in line with the product's description. A first call fills it in and
// announces the product; later calls replace the source only when no work depends on it, then
// decide the status again.
void UpdateManager::refreshStatus(const ProductKey& key, ProductInfo& info) {
    const ProductDescription& d = info.description;
    Installer& installer = info.installer;
    const int before = installer.status();
    const bool busy = before == StatusDownloading || before == StatusInstallerStart || before == StatusInstalling;
    if (!installer.isValid()) {
        installer.setExpected(d.checksum, d.size);
        installer.set(d.permalink, downloadPathFor(d.permalink), StatusUnknown, d.localVersion, d.version);
        if (installer.status() == StatusUpdateNeeded && !isPlatformSupported(d))
            installer.setStatus(StatusUnsupportedOs);
        // Only this first set-up fires an event for the single product; on later calls the list
        // event of refreshStatuses covers the change.
        fire(ProductChangedEvent{key});
        return;
    }
    const std::string newPath = downloadPathFor(d.permalink);
    const bool changed = d.permalink != installer.url() || newPath != installer.installerPath();
    // A running transfer or install keeps the link, path and expected values it began with. A
    // paused download keeps them too once its link or path has changed, as the bytes already
    // fetched belong to the old source; if neither changed, the expected values are refreshed.
    if (!busy && !(changed && before == StatusDownloadPaused)) {
        if (changed)
            installer.setSource(d.permalink, newPath);
        installer.setExpected(d.checksum, d.size);
    }
    recomputeStatus(info);
    // The system check replaces only "update needed", so a product that is up to date or has an
    // installer ready keeps that status.
    if (installer.status() == StatusUpdateNeeded && !isPlatformSupported(d))
        installer.setStatus(StatusUnsupportedOs);
}

// Uses only the keys of the map; the versions must already be in the records. Unknown keys are
// skipped, and the list event fires once, after all the statuses are settled, even for an empty
// map.
void UpdateManager::refreshStatuses(const std::map<ProductKey, std::string>& only) {
    for (const auto& entry : only) {
        const auto it = products_.find(entry.first);
        if (it != products_.end())
            refreshStatus(it->first, it->second);
    }
    dumpProducts();
    fire(ProductListChangedEvent{});
}

void UpdateManager::dumpProducts() {
    if (!theLog().isEnabled(kCategory, LogDebug))
        return;
    theLog().debug(kCategory, "  Local computed data:");
    for (const auto& [key, info] : products_) {
        const auto& d = info.description;
        theLog().debug(kCategory, "Data for ", d.name, ":", "\n  URL:            ", redactUrl(d.permalink),
                       "\n  SKU:            ", d.sku, "\n  Type:           ", d.type, "\n  Local version:  ",
                       d.localVersion, "\n  Latest Version: ", d.version, "\n  Installer File: ",
                       quotedPath(info.installer.installerPath()), "\n  Status:         ",
                       statusText(info.installer.status()));
    }
}

void UpdateManager::addProduct(const ProductKey& key, const std::string& localVersion) {
    const std::map<ProductKey, std::string> one{{key, localVersion}};
    processProductInfo(one);
    refreshStatuses(one);
}

// Looks at one product again, its local version first and then the catalogue. Only products of the
// type productTypeSoft are searched for by the scanner; the others keep the local version already
// stored.
void UpdateManager::rescan(const ProductKey& key) {
    std::map<ProductKey, std::string> one;
    if (key.type == productTypeSoft) {
        one.insert(versionScanner_.search(key.sku));
        // The version found is filed under the key asked for, whatever key the scanner returned
        // with it, so the existing record is updated and no second one appears. The insert into an
        // empty map guarantees that begin() is valid.
        one = {{key, one.begin()->second}};
    } else if (const auto it = products_.find(key); it != products_.end()) {
        one[key] = it->second.description.localVersion;
    }
    // Empty only for a product of another type that has no record: there is nothing to refresh and
    // no event is fired.
    if (one.empty())
        return;
    processProductInfo(one);
    refreshStatuses(one);
}

void UpdateManager::createData() {
    theLog().info(kCategory, "Create update manager data");
    const auto versions = versionScanner_.completeScan();
    processProductInfo(versions);
    // Built from the records, not from the scan, so that products added through addProduct which
    // the scan did not return are refreshed too.
    std::map<ProductKey, std::string> all;
    for (const auto& [key, info] : products_)
        all[key] = info.description.localVersion;
    refreshStatuses(all);
}

void UpdateManager::launchAllDownloads() {
    // The keys are copied so that the loop holds no iterator into products_ while launchDownload
    // works. Products that need no download are refused there with a warning, and the others still
    // get their turn.
    std::vector<ProductKey> keys;
    for (const auto& entry : products_)
        keys.push_back(entry.first);
    for (const auto& key : keys)
        launchDownload(key, false);
}

// Refused while a product is downloading or installing, because its path is in use. A paused
// download does not prevent the change, but refreshStatus leaves its path in the old folder.
bool UpdateManager::setDownloadFolder(const std::string& folder) {
    if (folder == downloadFolder_)
        return true;
    for (const auto& [key, info] : products_) {
        const int s = info.installer.status();
        if (s == StatusDownloading || s == StatusInstallerStart || s == StatusInstalling)
            return false;
    }
    downloadFolder_ = folder;
    std::map<ProductKey, std::string> all;
    for (const auto& [key, info] : products_)
        all[key] = info.description.localVersion;
    refreshStatuses(all);
    return true;
}

// Asks the downloader, not the installer status: the status stays at "download in progress" after
// the transfer has ended, until update() notices.
bool UpdateManager::isDownloading(const ProductKey& key) const {
    const auto it = products_.find(key);
    return it != products_.end() && it->second.downloader && it->second.downloader->state() == DownloadRunning;
}

bool UpdateManager::isDirectory(const std::string& path) {
    boost::system::error_code ec;
    return fs::is_directory(path, ec);
}

// False means only that the product is unknown; stopping when nothing runs still returns true. The
// status is left alone here, and update() turns it into a pause when it sees the interrupted
// transfer.
bool UpdateManager::stopDownload(const ProductKey& key, bool wait) {
    const auto it = products_.find(key);
    if (it == products_.end()) {
        theLog().error(kCategory, "Could not find product info for ", key.sku, " while stopping download");
        return false;
    }
    theLog().info(kCategory, "Stop download for ", it->second.description.name, " (", key.sku, ")");
    if (it->second.downloader)
        it->second.downloader->stop(wait);
    return true;
}

// Throws away a product's download so that the next one starts from nothing. The stop is asked to
// wait, since a transfer still writing would collide with the removal of its files.
bool UpdateManager::cleanupDownload(const ProductKey& key) {
    if (!stopDownload(key, true))
        return false;
    try {
        ProductInfo& info = getProductInfo(key);
        const std::string path = info.installer.installerPath();
        if (!path.empty()) {
            // Only what this updater made: a verified installer with its confirm file (an earlier
            // run's too), and the partial file of this run.
            if (isOwnDownload(path)) {
                recordOwnFile(path);
                recordOwnFile(info.installer.confirmFilePath());
            }
            removeOwnFile(path);
            removeOwnFile(partialPathFor(path));
            removeOwnFile(info.installer.confirmFilePath());
        }
        // Decided again after the files are gone, because launchDownload reads the status right
        // after this call and must not see a pause or an installer that was just removed.
        info.installer.updateStatus(info.description.localVersion, info.description.version);
        return true;
    } catch (const std::exception& e) {
        theLog().error(kCategory, "Could not clean up the download of ", key.sku, ": ", e.what());
        return false;
    }
}

// Decides the status afresh, clears old files after an error or when forced, makes the folder if
// needed, and hands the request to the downloader. True means that the transfer was handed over,
// not that it succeeded; update() reports its end.
bool UpdateManager::launchDownload(const ProductKey& key, bool force) {
    const auto it = products_.find(key);
    if (it == products_.end()) {
        theLog().error(kCategory, "Could not find product info for ", key.sku, " while launching download");
        return false;
    }
    ProductInfo& info = it->second;
    const ProductDescription& d = info.description;
    // A failed download leaves its bytes behind, which a status update would take for a paused
    // one: after an error the next download starts from nothing.
    const bool failed = info.installer.status() == StatusDownloadError;
    // The error had to be noted before this call, which decides the status anew and could lose it.
    info.installer.updateStatus(d.localVersion, d.version);
    int s = info.installer.status();
    if (failed || s == StatusDownloadError || force) {
        if (!cleanupDownload(key))
            return false;
        s = info.installer.status();
    }
    // With force the status no longer matters, so a product that is up to date or unsupported on
    // this system is downloaded as well.
    if (!force && s != StatusUpdateNeeded && s != StatusDownloadPaused && s != StatusDownloadError) {
        theLog().warning(kCategory, " Attempt to launch download for ", d.name, " (", key.type, "/", key.sku,
                         ") but status is ", statusText(s));
        return false;
    }
    const std::string path = info.installer.installerPath();
    if (path.empty()) {
        // No download folder, or a permalink whose last segment is no plain file name.
        theLog().error(kCategory, "No usable download path for ", redactUrl(info.installer.url()));
        return false;
    }
    const fs::path dir = fs::path(path).parent_path();
    try {
        // Only the last folder level is made, and only inside an existing parent: for
        // "/a/b/setup.exe" that is "b", provided "/a" is there.
        if (!dir.empty() && !fs::exists(dir) && fs::is_directory(dir.parent_path()) && !fs::create_directory(dir)) {
            theLog().error(kCategory, "Can't create download dir '", dir.string(), "'.");
            return false;
        }
    } catch (const fs::filesystem_error& e) {
        theLog().error(kCategory, "Can't create download dir '", dir.string(), "': ", e.what());
        return false;
    }
    theLog().info(kCategory, " Launch download for ", d.name, " (", key.type, "/", key.sku, ")");
    DownloadRequest request;
    request.url = info.installer.url();
    request.destination = path;
    request.checksum = d.checksum;
    request.expectedSize = static_cast<int64_t>(d.size);
    // Read after any cleanup, so the offset reflects what is left of an earlier transfer at this
    // point.
    request.resumeOffset = info.installer.resumeOffset();
    info.downloader->start(request);
    // update() polls the downloader only for products with this status; without it the progress
    // and the end of the transfer would go unnoticed.
    info.installer.setStatus(StatusDownloading);
    return true;
}

// Only marks the product: the next update() puts it in the install queue. True therefore says that
// the install was accepted, and its result arrives later as an InstallFinishedEvent.
bool UpdateManager::launchInstall(const ProductKey& key, bool silent) {
    const auto it = products_.find(key);
    if (it == products_.end()) {
        theLog().warning(kCategory, "Could not find product info for ", key.sku, " while launching install");
        return false;
    }
    Installer& installer = it->second.installer;
    if (installer.status() != StatusInstallerAvailable) {
        theLog().warning(kCategory, "Attempt to launch installer for ", it->second.description.name, " (", key.sku,
                         ") but installer is not available.");
        return false;
    }
    installer.setSilent(silent);
    installer.setStatus(StatusInstallerStart);
    return true;
}

// One polling step over the products. Each status has its own case; a case that ends with break
// goes on to the comparison at the bottom, which logs and announces a change, while continue skips
// it.
void UpdateManager::update() {
    // A handler of an event fired here may call back into the manager, but not poll again.
    if (updating_)
        return;
    updating_ = true;
    // Clears the flag however the function is left, even by an exception from a handler; a flag
    // left set would make later polls return at once.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updating_};

    // A copy, because a handler may add products while the loop runs; a new one is polled from the
    // next call on.
    std::vector<ProductKey> keys;
    for (const auto& entry : products_)
        keys.push_back(entry.first);
    for (const ProductKey& key : keys) {
        ProductInfo& info = products_.at(key);
        Installer& installer = info.installer;
        const int s = installer.status();
        switch (s) {
        case StatusDownloading: {
            if (!info.downloader)
                continue;
            const int ds = info.downloader->state();
            if (ds < DownloadIdle || ds > DownloadFailed)
                continue;
            if (ds == DownloadRunning) {
                fire(DownloadProgressEvent{key, info.downloader->progress(), false});
            } else if (ds == DownloadInterrupted || ds == DownloadInterruptedAlso) {
                // An interrupted transfer counts as a pause, whether it was stopped or broke off,
                // so launchDownload accepts the product again.
                installer.setStatus(StatusDownloadPaused);
            } else if (ds == DownloadVerified) {
                // The confirm file is written before the status changes, so an installer is
                // offered only once its checksum is on record beside it.
                if (!installer.writeConfirmFile(info.downloader->computedChecksum())) {
                    // Without its confirm file the installer would stay for good as a stranger's.
                    removeOwnFile(installer.installerPath());
                    installer.setStatus(StatusDownloadError);
                    break;
                }
                // Set before the event, so that a handler of the final progress event already
                // finds the installer available and can call launchInstall.
                installer.setStatus(StatusInstallerAvailable);
                fire(DownloadProgressEvent{key, 100.0, true});
                // The catalogue may have moved to another link during the transfer, when
                // refreshStatus left the source alone. The rescan catches up now that the product
                // is no longer busy.
                if (info.description.permalink != installer.url())
                    rescan(key);
            } else if (ds == DownloadFailed) {
                installer.setStatus(StatusDownloadError);
            }
            break;
        }
        case StatusDownloadPaused:
        case StatusInstallerAvailable:
            // Repeated on each poll, since the files these two states rest on can disappear or
            // change between polls.
            recomputeStatus(info);
            break;
        case StatusInstallerStart:
            // Set before queueing: the install thread may finish quickly, and setting it
            // afterwards could overwrite the result.
            installer.setStatus(StatusInstalling);
            if (!installer.queueInstall()) {
                theLog().error(kCategory, "The install queue is full; ", key.sku, " is not installed");
                installer.setStatus(StatusError);
            }
            break;
        // Fires on each poll that finds this status, until processCompletedInstaller rescans the
        // product and the status is decided again.
        case StatusInstallComplete:
            fire(ProductChangedEvent{key});
            break;
        case StatusUnknown:
        case StatusUpToDate:
        case StatusUpdateNeeded:
        case StatusDownloadError:
        case StatusInstalling:
        case StatusError:
            break;
        // A product unsupported on this system ends here, as does a number outside the enum;
        // nothing is polled for it.
        default:
            continue;
        }
        // Read afresh, so steps inside one poll merge into one change: a download that finishes
        // and is then found outdated by the rescan is logged as going from "download in progress"
        // straight to "update needed".
        const int now = installer.status();
        if (now != s) {
            theLog().info(kCategory, "State for product ", key.sku, " (", key.type, ") switch from ", statusText(s),
                          " to ", statusText(now));
            fire(ProductChangedEvent{key});
        }
    }
}

// Takes at most one finished installer per call, so it has to be called repeatedly like update().
// The outcome is judged by a rescan and not by the installer's word alone.
void UpdateManager::processCompletedInstaller() {
    InstallThread* thread = InstallThread::getInstance();
    if (!thread->hasFinished())
        return;
    Installer* finished = thread->popFinished();
    if (!finished)
        return;
    const std::string path = finished->installerPath();
    ProductInfo* info = nullptr;
    // The finished installer is matched to its product by file path, as it carries no product key
    // here.
    for (auto& [key, product] : products_)
        if (product.installer.installerPath() == path)
            info = &product;
    if (!info) {
        theLog().error(kCategory, " Could not find product information for ", quotedPath(path),
                       " to process completed installer");
        return;
    }
    // Kept before the rescan, which decides the status again and would lose what the installer
    // reported.
    const int s = info->installer.status();
    theLog().info(kCategory, "Installation of ", info->description.name, quotedPath(path), " complete with status ",
                  statusText(s));
    // A copy of the key, as the handlers and the rescan below may change the record it is taken
    // from.
    const ProductKey key{info->description.sku, info->description.type};
    fire(ProductChangedEvent{key});
    rescan(key);
    // Looked up again, because handlers have run since the record was found.
    const auto it = products_.find(key);
    if (it == products_.end()) {
        theLog().error(kCategory, "Product '", key.sku, "' disapeared after install.");
        fire(InstallFinishedEvent{key, false});
        return;
    }
    // Both must hold: the installer reported completion, and the rescan finds the new version in
    // place. If it ran to its end but the local version is still 1.0 against 1.1, the status is
    // not "up-to-date" and the event says failed.
    const bool succeeded = s == StatusInstallComplete && it->second.installer.status() == StatusUpToDate;
    fire(InstallFinishedEvent{key, succeeded});
    theLog().notice(kCategory, "Install of product '", key.type, "/", key.sku, "' ",
                    succeeded ? "succeeded" : "failed or was cancelled");
}

} // namespace Ondrel::UpdateManager
