#pragma once
// For tests: another process's rename over a file while it is being read, at a chosen point.
// For the scope, the first read of a file whose path ends with the given name that starts at or
// after the given position first renames new bytes over that path.
#include "FileIO.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace morvox::testing {

class ReplacedMidRead
{
public:
    ReplacedMidRead(std::string pathEnd, std::int64_t atPosition, std::string replacement)
    {
        setFileReadHook([this, pathEnd = std::move(pathEnd), atPosition,
                         replacement = std::move(replacement)](const std::string& path, std::int64_t position) {
            if (replaced_ || position < atPosition || path.size() < pathEnd.size()
                || path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0)
                return;
            replaced_ = true;
            const std::string temporary = path + ".replacing";
            std::ofstream(temporary, std::ios::binary) << replacement;
            std::rename(temporary.c_str(), path.c_str());
        });
    }
    ~ReplacedMidRead() { setFileReadHook({}); }
    ReplacedMidRead(const ReplacedMidRead&) = delete;
    ReplacedMidRead& operator=(const ReplacedMidRead&) = delete;

    bool replaced() const { return replaced_; }

private:
    bool replaced_ = false;
};

} // namespace morvox::testing
