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
    c.valid = !expectingSku && !c.sku.empty();
    return c;
}

const char* usageText() {
    return "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
           "Example: updater --product-sku myproduct -- \"/Application/Ondrel/My Product.app\" myarg1 myarg2\n";
}

} // namespace Ondrel::Updater
