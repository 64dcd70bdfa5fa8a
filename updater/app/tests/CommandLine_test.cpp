/*
 * Runs the parser over a table of argument lists and compares all four result fields for each row,
 * rejected rows included, so what an invalid line leaves in the fields is fixed too.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Ondrel::Updater::parseCommandLine;

TEST(CommandLine, Grammar) {
    struct Case {
        std::vector<std::string> args;
        bool valid;
        std::string sku, server;
        std::vector<std::string> relaunch;
    };
    // In the row that starts with "--server", that option takes "--product-sku" as its value and
    // "X" is ignored, so no SKU is set. A SKU of "." or ".." or one with a slash is refused but
    // still returned; "morvox-2.0_x" shows that dots within a name pass.
    const Case cases[] = {
        {{}, false, "", "", {}},
        {{"--product-sku"}, false, "", "", {}},
        {{"--product-sku", ""}, false, "", "", {}},
        {{"--product-sku", "A", "--product-sku", "B"}, true, "B", "", {}},
        {{"--server", "--product-sku", "X"}, false, "", "--product-sku", {}},
        {{"--product-sku", "A", "--", "--server", "x"}, true, "A", "", {"--server", "x"}},
        {{"--server", "http://h", "--product-sku", "A", "stray", "--", "/opt/P Q/p", "\"q\""},
         true, "A", "http://h", {"/opt/P Q/p", "\"q\""}},
        {{"--Product-Sku", "A"}, false, "", "", {}},
        {{"--product-sku", "A", "--server"}, true, "A", "", {}},
        {{"--product-sku", "a/b"}, false, "a/b", "", {}},
        {{"--product-sku", ".."}, false, "..", "", {}},
        {{"--product-sku", "../soft/other"}, false, "../soft/other", "", {}},
        {{"--product-sku", "."}, false, ".", "", {}},
        {{"--product-sku", "morvox-2.0_x"}, true, "morvox-2.0_x", "", {}},
    };
    for (const auto& c : cases) {
        const auto got = parseCommandLine(c.args);
        EXPECT_EQ(c.valid, got.valid) << ::testing::PrintToString(c.args);
        EXPECT_EQ(c.sku, got.sku);
        EXPECT_EQ(c.server, got.server);
        EXPECT_EQ(c.relaunch, got.relaunchArguments);
    }
}

} // namespace
