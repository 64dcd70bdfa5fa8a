/*
 * Picks the data folder from environment variables and creates folders on request, reporting
 * failure through the result.
 */
#include "KnownFolders.h"

#include <cstdlib>
#include <system_error>

namespace morvox {

namespace {

const char* nonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

} // namespace

std::filesystem::path dataFolderPath(const std::string& vendor, const std::string& product)
{
    // The override is used as it stands, without vendor and product appended.
    if (const char* overridden = nonEmptyVariable(kDataFolderVariable))
        return std::filesystem::path(overridden);
    std::filesystem::path base;
    if (const char* xdg = nonEmptyVariable("XDG_DATA_HOME"))
        base = xdg;
    else if (const char* home = nonEmptyVariable("HOME"))
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / vendor / product;
}

bool ensureFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    // The outcome is checked on disk instead of through the error code, so a folder created
    // meanwhile by another process still counts as success.
    return std::filesystem::is_directory(folder, error);
}

} // namespace morvox
