/*
 * Turns a resources server's answer into a product description and judges versions and platform
 * ranges. The request path is built from encoded pieces; ResourceList then accepts the parsed
 * answer only if its count is consistent, and keeps the first resource. ProductDescriptionFactory
 * copies that resource's fields and stores any release notes in a local file, which needs the
 * folder in Resources to be set beforehand. isPlatformSupported works on the resulting range
 * strings, while packVersion makes version strings comparable. Unusable data is reported through
 * return values or isValid(), with parsing errors caught here.
 */
#include "Catalogue.h"

#include "Log.h"
#include "Platform.h"
#include "Text.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <limits>
#include <vector>

namespace Ondrel {

// An unset folder is logged but still returned as an empty string, so callers must test for it, as
// writeReleaseNotes does.
std::string Resources::getFolder() const {
    if (folder_.empty())
        theLog().error("description", "Resources Folder not yet defined");
    return folder_;
}

} // namespace Ondrel

namespace Ondrel::UpdateManager {

namespace {

const char* const kCategory = "update_manager";

// Letters, digits, '-', '_', '~' and '.' stay as they are; other bytes become '%' and two hex
// digits, so "a/b" gives "a%2Fb". The dots of a piece that is exactly "." or ".." are encoded too,
// since such a piece would otherwise read as a path step.
std::string percentEncode(const std::string& piece) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and the shift below must give an
    // index from 0 to 15.
    for (unsigned char c : piece) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && piece != "." && piece != "..")) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Empty pieces are kept: "1..2" gives three, and an empty text gives one empty piece, so the
// result has at least one element.
std::vector<std::string> splitDots(const std::string& text) {
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t dot = text.find('.', from);
        pieces.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos)
            return pieces;
        from = dot + 1;
    }
}

// Leading decimal digits of a version-range piece; false without one or above 16 bits.
bool rangePiece(const std::string& piece, uint32_t& out) {
    // Anything after the digits is ignored, so "7sp1" gives 7. The limit is tested after each
    // digit, which stops a long run of digits before v could overflow.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(piece[i] - '0');
        if (v > 0xFFFF)
            return false;
    }
    if (i == 0)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// A file name made of the SKU, or empty when the SKU could name anything but a plain file.
std::string safeFileStem(const std::string& sku) {
    if (sku.empty() || sku == "." || sku == "..")
        return {};
    for (unsigned char c : sku)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-'))
            return {};
    return sku;
}

// The notes go to "<Resources folder>/temp/<sku>.html", written whole under a name of our own and
// moved into place; a link or anything but a plain file at that name is left as it is.
void writeReleaseNotes(const std::string& sku, const std::string& notes, ProductDescription& out) {
    const std::string stem = safeFileStem(sku);
    const std::string base = Resources::getInstance()->getFolder();
    if (stem.empty() || base.empty())
        return;
    const std::string folder = base + "/temp";
    // The base comes first because temp lies inside it.
    if (!platform::ownDirectory(base) || !platform::ownDirectory(folder)) {
        theLog().error(kCategory, "No folder for release notes at ", quotedPath(folder));
        return;
    }
    const std::string path = folder + "/" + stem + ".html";
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so a link is seen as one and
    // refused. When nothing exists there, lstat fails and the writing goes on.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        theLog().error(kCategory, "Release notes not written: ", quotedPath(path), " is not a plain file");
        return;
    }
    // Runs killed while they wrote the notes leave their temporaries, which nothing else removes.
    platform::removeLeftTemporaries(path + ".morvox-tmp");
    std::string temporary;
    // The temporary lies in the same folder as the target, so the rename below stays within one
    // file system and replaces the old notes in a single step.
    const int fd = platform::createUniqueFile(path + ".morvox-tmp", temporary, 0600);
    if (fd < 0) {
        theLog().error(kCategory, "Could not write release notes to ", quotedPath(path));
        return;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped until all
    // are written or a call fails.
    while (done < notes.size()) {
        const ssize_t n = ::write(fd, notes.data() + done, notes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // close is called first so that the descriptor is released even after a short write. It can
    // also report an error that write did not.
    const bool whole = ::close(fd) == 0 && done == notes.size();
    if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        theLog().error(kCategory, "Could not write release notes to ", quotedPath(path));
        return;
    }
    // The error_code form does not throw; if it fails, the path is used as built. The URL is set
    // only once the file is in place, so a failure above leaves it untouched.
    boost::system::error_code ec;
    const boost::filesystem::path absolute = boost::filesystem::absolute(path, ec);
    out.releaseNotesUrl = "file://" + (ec ? boost::filesystem::path(path) : absolute).generic_string();
}

} // namespace

std::string buildResourcePath(const std::string& type, const std::string& sku, const std::string& platform,
                              const std::string& version) {
    return "/api/resources/" + percentEncode(type) + "/" + percentEncode(sku) + "/" + percentEncode(platform) + "/" +
           percentEncode(version);
}

// valid_ becomes true only when the list is not empty and its length equals total. Parsing errors
// are logged here and not passed on, so callers must ask isValid() before using resource().
ResourceList::ResourceList(const boost::property_tree::ptree& answer) {
    namespace pt = boost::property_tree;
    try {
        const std::string totalText = answer.get<std::string>("total");
        int64_t total = 0;
        {
            const bool negative = !totalText.empty() && totalText[0] == '-';
            uint64_t magnitude = 0;
            // The sign is taken off first and the size limited to 31 bits. A failure is thrown as
            // a property tree error so that the handler below logs it like a missing field. A
            // negative total is accepted as a number but cannot match a count.
            if (!parseUnsigned(negative ? totalText.substr(1) : totalText, magnitude) || magnitude > 0x7FFFFFFF)
                throw pt::ptree_bad_data("conversion of data to type \"i\" failed", totalText);
            total = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        }
        const pt::ptree resources = answer.get_child("resources");
        const int64_t n = static_cast<int64_t>(resources.size());
        if (n == 0) {
            theLog().warning(kCategory, "Resource is empty");
        } else if (n == total) {
            valid_ = true;
            resource_ = resources.begin()->second;
        } else {
            theLog().error(kCategory, "Invalid resources: ", "got ", n, " while ", "total indicates ", total);
        }
    } catch (const pt::ptree_error& e) {
        theLog().error(kCategory, "Error in resource parsing: ", e.what());
    } catch (...) {
        theLog().error(kCategory, "Unknown error in resource parsing");
    }
}

// Fields are filled in as they are read, so after a false return out may be partly changed and
// must not be used. A missing name, permalink or version raises a property tree error, which ends
// in false; fields read with a default are optional.
bool ProductDescriptionFactory::create(const std::string& sku, const std::string& type,
                                       const std::string& localVersion, const boost::property_tree::ptree& resource,
                                       ProductDescription& out) const {
    namespace pt = boost::property_tree;
    try {
        if (resource.get<std::string>("product_sku") != sku)
            return false;
        out.sku = sku;
        out.type = type;
        out.localVersion = localVersion;
        out.name = resource.get<std::string>("name");
        out.permalink = resource.get<std::string>("permalink");
        out.version = resource.get<std::string>("version");
        // The site link is read only when the product page is missing or empty, and is then
        // required.
        out.productPageUrl = resource.get<std::string>("links.product_page.href", "");
        if (out.productPageUrl.empty())
            out.productPageUrl = resource.get<std::string>("resources_site_link");
        // Failing to store the notes does not fail the description; only the notes URL stays
        // unset.
        const std::string notes = resource.get<std::string>("release_notes_html", "");
        if (!notes.empty())
            writeReleaseNotes(sku, notes, out);
        out.platformMinVersion = resource.get<std::string>("platform_min_version", "");
        out.platformMaxVersion = resource.get<std::string>("platform_max_version", "");
        out.platformDisplayVersion = resource.get<std::string>("platform_display_version", "");
        uint64_t size = 0;
        out.size = parseUnsigned(resource.get<std::string>("size", ""), size) ? size : 0;
        out.checksum = resource.get<std::string>("checksum", "");
        return true;
    } catch (const pt::ptree_error& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
}

bool isWindowsVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack) {
    return platform::isOsVersionAtLeast(major, minor, servicePack);
}

// An empty bound sets no limit. A bound whose first three parts cannot all be read makes the
// answer false, so an unclear range counts as unsupported.
bool isPlatformSupported(const ProductDescription& d) {
    constexpr uint32_t kAny = std::numeric_limits<uint32_t>::max();
    bool supported = true;
    if (!d.platformMinVersion.empty()) {
        const auto pieces = splitDots(d.platformMinVersion);
        // Missing parts of the minimum count as 0, so "10" means 10.0.0. Parts after the third are
        // ignored.
        uint32_t v[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < pieces.size(); ++i)
            if (!rangePiece(pieces[i], v[i]))
                return false;
        supported = isWindowsVersionAtLeast(v[0], v[1], v[2]);
    }
    if (!d.platformMaxVersion.empty()) {
        const auto pieces = splitDots(d.platformMaxVersion);
        uint32_t v[3] = {kAny, kAny, kAny};
        for (size_t i = 0; i < 3 && i < pieces.size(); ++i)
            if (!rangePiece(pieces[i], v[i]))
                return false;
        // At most the maximum: not at least the version right after it. An absent part stands for
        // any value; the arithmetic is 32-bit, so the last service pack does not wrap around.
        if (pieces.size() >= 3)
            v[2] += 1;
        // The version right after the maximum depends on how many parts are given: "6.1.1" asks
        // for 6.1.2, "10.0" for 10.1.0 and "10" for 11.0.0. Being at least that version means
        // being above the maximum.
        if (supported)
            supported = !(pieces.size() >= 3 ? isWindowsVersionAtLeast(v[0], v[1], v[2])
                                             : pieces.size() == 2 ? isWindowsVersionAtLeast(v[0], v[1] + 1, 0)
                                                                  : isWindowsVersionAtLeast(v[0] + 1, 0, 0));
    }
    return supported;
}

uint64_t packVersion(const std::string& version) {
    const auto pieces = splitDots(version);
    if (pieces.size() < 2)
        return 0;
    uint64_t result = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint64_t v = 0;
        if (i < pieces.size() && (!parseUnsigned(pieces[i], v) || v > 0xFFFF))
            return 0;
        result = result << 16 | v;
    }
    return result;
}

namespace {

// Prints a node's own value and then its children, indented one space more per level. Elements of
// a JSON array have empty keys, so they show a bare "+".
void dumpNode(const std::string& key, const boost::property_tree::ptree& node, int depth) {
    const std::string indent(static_cast<size_t>(depth), ' ');
    std::cout << indent << "+" << key << " : " << node.data() << " {" << std::endl;
    for (const auto& child : node)
        dumpNode(child.first, child.second, depth + 1);
    std::cout << indent << "}" << std::endl;
}

} // namespace

void dumpPtree(const boost::property_tree::ptree& tree) { dumpNode("", tree, 0); }

} // namespace Ondrel::UpdateManager
