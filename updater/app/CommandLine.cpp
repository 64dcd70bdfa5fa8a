#include "CommandLine.h"

namespace Ondrel::Updater {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    bool expectingSku = false, expectingServer = false, afterDashDash = false;
    for (const std::string& a : args) {
        if (afterDashDash)
            c.relaunchArguments.push_back(a);
        else if (expectingSku) {
            c.sku = a;
            expectingSku = false;
        } else if (expectingServer) {
            c.server = a;
            expectingServer = false;
        } else if (a == "--product-sku")
            expectingSku = true;
        else if (a == "--server")
            expectingServer = true;
        else if (a == "--")
            afterDashDash = true;
    }
    // A SKU names one path segment of the catalogue request: a "/" or a dot segment would name
    // another resource once the server undoes the percent-encoding.
    c.valid = !expectingSku && !c.sku.empty() && c.sku.find('/') == std::string::npos &&
              c.sku.find("..") == std::string::npos && c.sku != ".";
    return c;
}

const char* usageText() {
    return "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
           "Example: updater --product-sku myproduct -- \"/Application/Ondrel/My Product.app\" myarg1 myarg2\n";
}

} // namespace Ondrel::Updater
