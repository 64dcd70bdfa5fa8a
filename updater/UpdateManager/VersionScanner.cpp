/*
 * Works out which version of a product is installed by trying rules read from a JSON definition.
 * Loading turns each product entry into an ordered set of finders kept per SKU; a search or a
 * complete scan then runs those sets against the disk and the registry. A finder reports two
 * things, whether its file exists and whether a version could be read from it, and the set turns
 * them into a version, versionUnknown or versionNotInstalled. Rules must be loaded before a
 * search, since a SKU without a set is reported as not installed.
 */
#include "VersionScanner.h"

#include "Constants.h"
#include "Log.h"
#include "Platform.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <fstream>

namespace Ondrel::UpdateManager {

namespace {

const char* const kCategory = "update_manager";

// The error code overload keeps the check from throwing: a path that cannot be examined counts as
// absent, so one bad rule does not end a scan.
bool existsQuietly(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::exists(boost::filesystem::path(path), ec) && !ec;
}

// Joins with one separator unless the right part begins with one; an empty part adds nothing.
std::string join(std::string left, const std::string& right) {
    if (right.empty())
        return left;
    if (left.empty())
        return right;
    if (right.front() == '/' || right.front() == '\\' || left.back() == '/')
        return left + right;
    return left + "/" + right;
}

// Rule paths are written with backslashes.
std::string toNative(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// Only a prefix at the very start counts, and it is matched case-sensitively. An unknown prefix, a
// missing '>' or a failed folder lookup returns the path unchanged, so callers get no error
// signal.
std::string expandPathPrefix(const std::string& path) {
    if (path.empty() || path[0] != '<')
        return path;
    const size_t close = path.find('>');
    if (close == std::string::npos)
        return path;
    const std::string prefix = path.substr(0, close + 1);
    platform::KnownFolder id;
    if (prefix == "<pf86>")
        id = platform::KnownFolder::ProgramFilesX86;
    else if (prefix == "<pf64>")
        id = platform::KnownFolder::ProgramFilesX64;
    else if (prefix == "<data>")
        id = platform::KnownFolder::ProgramData;
    else if (prefix == "<user>")
        id = platform::KnownFolder::Profile;
    else
        return path;
    std::string folder;
    if (!platform::knownFolder(id, folder))
        return path;
    // No separator is added, so the rule must supply it: for "<pf86>\App\a.exe", close is 5 and
    // "\App\a.exe" is appended to the folder.
    return folder + path.substr(close + 1);
}

bool getFileVersion(const std::string& path, std::string& version) {
    uint16_t parts[4];
    if (!platform::fileVersionReader().read(path, parts))
        return false;
    version = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
              std::to_string(parts[3]);
    return true;
}

// The hive comes from the start of the key path, compared without regard to case. The output value
// is written only on success.
bool readRegistryString(const std::string& keyPath, const std::string& valueName, std::string& value) {
    using platform::Hive;
    Hive hive;
    if (boost::algorithm::istarts_with(keyPath, "HKEY_CURRENT_USER"))
        hive = Hive::CurrentUser;
    else if (boost::algorithm::istarts_with(keyPath, "HKEY_LOCAL_MACHINE"))
        hive = Hive::LocalMachine;
    else if (boost::algorithm::istarts_with(keyPath, "HKEY_CLASSES_ROOT"))
        hive = Hive::ClassesRoot;
    else {
        theLog().error("external",
                       "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}\n The "
                       "registrykey could not be resolved.");
        return false;
    }
    // The hive name is cut off at the first backslash: "HKEY_LOCAL_MACHINE\Software\App" is read
    // as "Software\App" within the chosen hive.
    const size_t slash = keyPath.find('\\');
    const std::string subKey = slash == std::string::npos ? keyPath : keyPath.substr(slash + 1);
    const auto v = platform::registry().read(hive, subKey, valueName);
    // The longest data accepted is 2047 characters, as 2047 * 2 + 2 is exactly 4096. Values of
    // another registry type are refused, not converted.
    if (!v || v->type != platform::RegistryType::String || v->data.size() * 2 + 2 > 4096)
        return false;
    // A NUL ends the text, as the string conversion does; a text longer than the output buffer fails.
    std::string text = v->data.substr(0, v->data.find('\0'));
    if (text.size() >= 2048)
        return false;
    value = text;
    return true;
}

// Finders run in the order they were added and the first version read wins. If none succeeds, the
// text tells the cases apart: versionUnknown when some file existed but gave no version,
// versionNotInstalled when no file was found.
bool VersionFinderSet::find(std::string& version, bool& itemFound) {
    itemFound = false;
    version = versionUnknown;
    for (auto& f : finders_) {
        bool found = false;
        const bool ok = f->find(version, found);
        // Accumulated over all finders, so a later rule that finds nothing cannot hide a file an
        // earlier one saw.
        itemFound = itemFound || found;
        if (ok)
            return true;
    }
    if (!itemFound)
        version = versionNotInstalled;
    theLog().debug(kCategory, "VersionFinderSet: Didn't find any version number.");
    return false;
}

// The prefix is expanded before the separators are converted, so backslashes in the system folder
// are converted too.
FileVersionFinder::FileVersionFinder(const std::string& path) : path_(toNative(expandPathPrefix(path))) {}

bool FileVersionFinder::find(std::string& version, bool& itemFound) {
    itemFound = existsQuietly(path_);
    if (!itemFound)
        return false;
    const bool ok = getFileVersion(path_, version);
    if (ok)
        theLog().debug(kCategory, "FileVersion: Found version ", version, " for item ", path_);
    return ok;
}

RegKeyVersionFinder::RegKeyVersionFinder(const std::string& valuePath, const std::string& filePath,
                                         const std::string& middleFolder)
    : filePath_(filePath), middleFolder_(middleFolder) {
    // The last segment is the value name and the rest is its key:
    // "HKEY_LOCAL_MACHINE\Software\App\Dir" gives the key "HKEY_LOCAL_MACHINE\Software\App" and
    // the value "Dir".
    const size_t cut = valuePath.find_last_of("/\\");
    if (cut == std::string::npos) {
        keyPath_ = valuePath;
        valueName_ = valuePath;
    } else {
        keyPath_ = valuePath.substr(0, cut);
        valueName_ = valuePath.substr(cut + 1);
    }
}

bool RegKeyVersionFinder::find(std::string& version, bool& itemFound) {
    itemFound = false;
    std::string folder;
    if (!readRegistryString(keyPath_, valueName_, folder))
        return false;
    // A folder value "C:\App", middle folder "bin" and file "a.exe" give "C:/App/bin/a.exe"; an
    // empty middle folder is simply left out.
    const std::string path = join(join(toNative(folder), toNative(middleFolder_)), toNative(filePath_));
    // A registry value whose file is gone leaves itemFound false, so a leftover key alone does not
    // make a product look installed.
    if (!existsQuietly(path))
        return false;
    itemFound = true;
    const bool ok = getFileVersion(path, version);
    if (ok)
        theLog().debug(kCategory, "RegKeyVersion: Found version ", version, " for item ", keyPath_, "/", valueName_);
    return ok;
}

VersionScanner::VersionScanner(const std::string& definitionPath) { loaded_ = load(definitionPath); }

bool VersionScanner::load(const std::string& definitionPath) {
    namespace pt = boost::property_tree;
    if (!definitionPath.empty()) {
        boost::system::error_code ec;
        const bool exists = boost::filesystem::exists(boost::filesystem::path(definitionPath), ec);
        // A missing file is let through to the logged branch below; other errors, such as denied
        // access, end the load here.
        if (ec && ec != boost::system::errc::no_such_file_or_directory)
            return false;
        if (!exists) {
            theLog().warning(kCategory, "Could not find scanner definition file: ", definitionPath);
            return false;
        }
    }
    pt::ptree definition;
    try {
        std::ifstream in(definitionPath);
        // Throwing the parser's own exception sends an unopenable file down the same logging path
        // as malformed JSON.
        if (!in)
            throw pt::json_parser_error("cannot open file", definitionPath, 0);
        pt::read_json(in, definition);
    } catch (const pt::ptree_error& e) {
        theLog().error(kCategory, " Caught exception while parsing json file ", definitionPath, ": ", e.what());
        return false;
    }
    // Points into definition, which therefore has to outlive the loop below.
    const pt::ptree* scanner = nullptr;
    try {
        scanner = &definition.get_child("scanner");
    } catch (const pt::ptree_error& e) {
        theLog().error(kCategory, "'scanner' node not found in scanner definition file: ", e.what());
        return true;
    }
    for (const auto& entry : *scanner) {
        // Declared outside the try so that the warning can name the product; it stays empty when
        // "name" itself is missing.
        std::string name;
        try {
            name = entry.second.get<std::string>("name");
            const std::string sku = entry.second.get<std::string>("sku");
            // Both lookups finish before addRules runs, so an entry lacking "sku" or "rules"
            // creates no set, and the loop goes on with the next product.
            addRules(sku, entry.second.get_child("rules"));
        } catch (const pt::ptree_error& e) {
            theLog().warning(kCategory, "Bad scanner definition for product '", name, "': ", e.what());
        }
    }
    return true;
}

void VersionScanner::addRules(const std::string& sku, const boost::property_tree::ptree& rules) {
    // Creates the set on first use, even if no rule turns out usable. Entries repeating a SKU
    // share one set, with the later rules tried last.
    VersionFinderSet& set = sets_[sku];
    for (const auto& rule : rules) {
        if (rule.second.empty())
            continue;
        // Only the first child of a rule decides its kind; further children are ignored. The empty
        // check above makes this dereference valid.
        const auto& first = *rule.second.begin();
        if (first.first == "file") {
            set.add(std::make_unique<FileVersionFinder>(first.second.data()));
            continue;
        }
        if (first.first == "regkey") {
            const size_t n = first.second.size();
            // The strings are taken by position: registry value path, file path, then an optional
            // middle folder. Any other count falls through to the warnings and adds no finder.
            if (n == 2 || n == 3) {
                std::vector<std::string> s;
                for (const auto& child : first.second)
                    s.push_back(child.second.data());
                set.add(std::make_unique<RegKeyVersionFinder>(s[0], s[1], n == 3 ? s[2] : std::string()));
                continue;
            }
            theLog().warning(kCategory, "Missing a string in RegkeyVersionFinder definition in json '", first.first, "'");
        }
        theLog().warning(kCategory, "Could not add Unknown Rule '", first.first, "'");
    }
    theLog().info(kCategory, set.size(), " scan rules to find ", sku);
}

std::pair<ProductKey, std::string> VersionScanner::search(const std::string& sku) {
    theLog().info(kCategory, "Searching for ", sku);
    // This default stands for a SKU without rules, the same answer a set gives when none of its
    // files exist.
    std::pair<ProductKey, std::string> result{ProductKey{sku, productTypeSoft}, versionNotInstalled};
    const auto it = sets_.find(sku);
    if (it != sets_.end()) {
        bool found = false;
        std::string version;
        it->second.find(version, found);
        result.second = version;
    }
    theLog().info(kCategory, "Searching for ", "Found ", sku, "/", result.second);
    return result;
}

// The result has an entry for each SKU that has a set, including products not installed, so
// callers must look at the version text and not at the key's presence.
std::map<ProductKey, std::string> VersionScanner::completeScan() {
    CTiming timing("Complete Scan", true);
    theLog().info(kCategory, "Complete Scan");
    std::map<ProductKey, std::string> result;
    for (auto& [sku, set] : sets_) {
        bool found = false;
        std::string version;
        set.find(version, found);
        result[ProductKey{sku, productTypeSoft}] = version;
    }
    return result;
}

} // namespace Ondrel::UpdateManager
