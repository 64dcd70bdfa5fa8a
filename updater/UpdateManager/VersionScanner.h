#pragma once
// Finds the installed version of a product from the rules of a scanner definition: program files
// at known places, or named by a registry value that holds an installation folder.
#include "Product.h"

#include <boost/property_tree/ptree.hpp>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ondrel::UpdateManager {

class VersionFinder {
public:
    virtual ~VersionFinder() = default;
    // True with version set when found; itemFound tells whether the file itself exists.
    virtual bool find(std::string& version, bool& itemFound) = 0;
};

class VersionFinderSet : public VersionFinder {
public:
    bool find(std::string& version, bool& itemFound) override;
    void add(std::unique_ptr<VersionFinder> finder) { finders_.push_back(std::move(finder)); }
    size_t size() const { return finders_.size(); }

private:
    std::vector<std::unique_ptr<VersionFinder>> finders_;
};

class FileVersionFinder : public VersionFinder {
public:
    explicit FileVersionFinder(const std::string& path);
    bool find(std::string& version, bool& itemFound) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class RegKeyVersionFinder : public VersionFinder {
public:
    RegKeyVersionFinder(const std::string& valuePath, const std::string& filePath, const std::string& middleFolder);
    bool find(std::string& version, bool& itemFound) override;

private:
    std::string keyPath_, valueName_, filePath_, middleFolder_;
};

class VersionScanner {
public:
    explicit VersionScanner(const std::string& definitionPath);
    bool load(const std::string& definitionPath);
    void addRules(const std::string& sku, const boost::property_tree::ptree& rules);
    std::pair<ProductKey, std::string> search(const std::string& sku);
    std::map<ProductKey, std::string> completeScan();
    bool isLoaded() const { return loaded_; }
    bool hasSku(const std::string& sku) const { return sets_.count(sku) != 0; }

private:
    std::map<std::string, VersionFinderSet> sets_;
    bool loaded_ = false;
};

// Replaces a leading "<pf86>", "<pf64>", "<data>" or "<user>" by its folder.
std::string expandPathPrefix(const std::string& path);
bool getFileVersion(const std::string& path, std::string& version);
bool readRegistryString(const std::string& keyPath, const std::string& valueName, std::string& value);

} // namespace Ondrel::UpdateManager
