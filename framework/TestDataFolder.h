#pragma once
// For tests: a fresh data folder for the scope, named by MORVOX_DATA_DIR, removed after.
#include "KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace morvox {

class ScopedDataFolder
{
public:
    ScopedDataFolder()
    {
        if (const char* old = std::getenv(kDataFolderVariable))
            previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "morvox-data-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        // A folder below the temporary one, so that its creation by the framework is seen too.
        root_ = pattern;
        path_ = root_ / "Morvox";
        ::setenv(kDataFolderVariable, path_.c_str(), 1);
    }
    ~ScopedDataFolder()
    {
        if (previous_)
            ::setenv(kDataFolderVariable, previous_->c_str(), 1);
        else
            ::unsetenv(kDataFolderVariable);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

    // Writes bytes to a file below the data folder, creating its folders.
    void put(const std::string& relative, const std::string& bytes) const
    {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::string get(const std::string& relative) const
    {
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

} // namespace morvox
