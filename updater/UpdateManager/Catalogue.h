#pragma once
// The release catalogue: the resources server's request path and answer, turned into product
// descriptions, and the version and platform judgements made on them.
#include "Product.h"
#include "Singleton.h"

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <string>

namespace Ondrel {

// Holds the folder that receives release notes; the updater never sets it.
class Resources : public CSingleton<Resources> {
public:
    std::string getFolder() const;
    void setFolder(const std::string& folder) { folder_ = folder; }

private:
    std::string folder_;
};

} // namespace Ondrel

namespace Ondrel::UpdateManager {

// "/api/resources/<type>/<sku>/<platform>/<version>", each piece percent-encoded so that no
// piece can change the path.
std::string buildResourcePath(const std::string& type, const std::string& sku, const std::string& platform,
                              const std::string& version);

class ResourceList {
public:
    explicit ResourceList(const boost::property_tree::ptree& answer);
    bool isValid() const { return valid_; }
    const boost::property_tree::ptree& resource() const { return resource_; }

private:
    bool valid_ = false;
    boost::property_tree::ptree resource_;
};

class ProductDescriptionFactory {
public:
    bool create(const std::string& sku, const std::string& type, const std::string& localVersion,
                const boost::property_tree::ptree& resource, ProductDescription& out) const;
};

// Whether the running system lies within the description's supported range.
bool isPlatformSupported(const ProductDescription& description);
bool isWindowsVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack);
// Up to four dotted numbers 0..65535 packed so that versions compare as integers; 0 when unusable.
uint64_t packVersion(const std::string& version);
void dumpPtree(const boost::property_tree::ptree& tree);

} // namespace Ondrel::UpdateManager
