#pragma once
// The updater's command line: --product-sku SKU [--server URL] [-- RELAUNCH_ARG ...].
#include <string>
#include <vector>

namespace Ondrel::Updater {

struct CommandLine {
    std::string sku;
    std::string server;
    // The product's own command line, run in place of the updater after a successful install.
    std::vector<std::string> relaunchArguments;
    bool valid = false;
};

// Read left to right: an option's value is the next argument, whatever it is; a later value
// replaces an earlier one; everything after "--" is a relaunch argument; anything else is ignored.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The two usage lines, each with its newline.
const char* usageText();

} // namespace Ondrel::Updater
