#pragma once
// Small text helpers of the update engine.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace Ondrel::UpdateManager {

// True when text is a whole unsigned decimal number (digits only) that fits 64 bits.
inline bool parseUnsigned(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

// A path as log lines show it: in double quotes, with "&" as the escape character.
inline std::string quotedPath(const std::string& path) {
    std::ostringstream s;
    s << boost::filesystem::path(path);
    return s.str();
}

} // namespace Ondrel::UpdateManager
