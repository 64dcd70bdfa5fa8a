#pragma once
// The per-user data folder of a product.
//
// $MORVOX_DATA_DIR when it is set and not empty (tests point it at a fresh folder);
// otherwise $XDG_DATA_HOME/<vendor>/<product>, falling back to ~/.local/share/<vendor>/<product>.
// The environment is read at every call, so that a change takes effect at once.
#include <filesystem>
#include <string>

namespace morvox {

inline constexpr const char* kDataFolderVariable = "MORVOX_DATA_DIR";

// The folder's path; nothing is created.
std::filesystem::path dataFolderPath(const std::string& vendor, const std::string& product);

// Creates the folder with its parents when missing; false when it still does not exist.
bool ensureFolder(const std::filesystem::path& folder);

} // namespace morvox
