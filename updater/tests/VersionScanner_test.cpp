/*
 * Checks how installed product versions are found from a JSON definition whose products carry
 * lists of file or registry rules. The Scanner tests plant files in a temporary directory, build a
 * VersionScanner from a definition, and compare its answers with what was planted. Registry rules
 * read an in-memory registry that the fixture installs for the length of a test. The last test
 * loads such a registry from a text file and needs no scanner.
 */
#include "Platform.h"
#include "TestSupport.h"
#include "VersionScanner.h"

#include <gtest/gtest.h>

namespace {

using namespace Ondrel;
using namespace Ondrel::UpdateManager;
using Ondrel::testkit::LogCapture;
using Ondrel::testkit::ScopedEnv;
using Ondrel::testkit::TempDir;

// A minimal fixed version record as program files carry it.
std::string versionedFile(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The filler puts the record at offset 64, so a reader has to search for it rather than expect
    // it at the start.
    std::string s(64, 'M');
    auto put = [&](uint32_t v) {
        // Least significant byte first, whatever the host's byte order: 0xFEEF04BD is stored as BD
        // 04 EF FE.
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(0xFEEF04BD);
    put(0x00010000);
    // Two 16-bit parts share a word, the first in the high half: 300 and 2 give 0x012C0002.
    // Without the cast a uint16_t is promoted to signed int, which a part of 0x8000 or more would
    // overflow when shifted.
    put(uint32_t(a) << 16 | b);
    put(uint32_t(c) << 16 | d);
    s.append(32, '\0');
    return s;
}

class Scanner : public ::testing::Test {
protected:
    void SetUp() override { platform::setRegistry(&registry); }
    // GoogleTest runs this before it destroys the fixture, so the platform drops its pointer while
    // the registry still exists.
    void TearDown() override { platform::setRegistry(nullptr); }
    // Every call writes the same scanner.json, so a test with several definitions must build one
    // scanner before it writes the next.
    std::string definition(const std::string& body) {
        const std::string path = dir.file("scanner.json");
        Ondrel::testkit::writeFile(path, body);
        return path;
    }
    TempDir dir;
    platform::MemoryRegistry registry;
};

TEST_F(Scanner, FileRulesInOrder) {
    Ondrel::testkit::writeFile(dir.file("b.exe"), versionedFile(1, 2, 3, 4));
    Ondrel::testkit::writeFile(dir.file("plain.exe"), "no version here");
    Ondrel::testkit::writeFile(dir.file("big.exe"), versionedFile(300, 2, 0, 17));
    VersionScanner s(definition(R"({"scanner": [
        {"name": "A", "sku": "second", "rules": [{"file": ")" + dir.file("a.exe") + R"("}, {"file": ")" + dir.file("b.exe") + R"("}]},
        {"name": "B", "sku": "noversion", "rules": [{"file": ")" + dir.file("plain.exe") + R"("}]},
        {"name": "C", "sku": "nothing", "rules": [{"file": ")" + dir.file("none.exe") + R"("}, {}]},
        {"name": "D", "sku": "big", "rules": [{"file": ")" + dir.file("big.exe") + R"("}]},
        {"name": "E", "sku": "empty", "rules": []}]})"));
    ASSERT_TRUE(s.isLoaded());
    // a.exe was never created, so the first rule misses and the second supplies the version.
    EXPECT_EQ("1.2.3.4", s.search("second").second);
    // A file that exists without a version record gives "unknown"; "not_installed" is kept for
    // products no rule finds.
    EXPECT_EQ("unknown", s.search("noversion").second);
    EXPECT_EQ("not_installed", s.search("nothing").second);
    EXPECT_EQ("300.2.0.17", s.search("big").second);
    EXPECT_EQ("not_installed", s.search("empty").second);
    EXPECT_TRUE(s.hasSku("empty"));
    const auto unknown = s.search("unknown-sku");
    EXPECT_EQ("not_installed", unknown.second);
    EXPECT_EQ((ProductKey{"unknown-sku", "soft"}), unknown.first);
    const auto all = s.completeScan();
    // Products without a version are counted too: only "second" and "big" have one.
    EXPECT_EQ(5u, all.size());
    EXPECT_EQ("1.2.3.4", all.at({"second", "soft"}));
}

TEST_F(Scanner, PrefixesAreExpandedOnlyAsWritten) {
    ScopedEnv pf("MORVOX_PROGRAM_FILES_X86", dir.str());
    boost::filesystem::create_directories(dir.file("Vendor"));
    Ondrel::testkit::writeFile(dir.file("Vendor/app.exe"), versionedFile(2, 0, 0, 1));
    EXPECT_EQ(dir.str() + "\\Vendor\\app.exe", expandPathPrefix("<pf86>\\Vendor\\app.exe"));
    EXPECT_EQ("<PF86>\\Vendor\\app.exe", expandPathPrefix("<PF86>\\Vendor\\app.exe"));
    EXPECT_EQ("<other>\\x", expandPathPrefix("<other>\\x"));
    // The raw literal leaves both backslashes for the JSON parser, which reduces them to the
    // single ones expandPathPrefix was given above.
    VersionScanner s(definition(R"({"scanner": [{"name": "P", "sku": "p", "rules": [{"file": "<pf86>\\Vendor\\app.exe"}]},
        {"name": "Q", "sku": "q", "rules": [{"file": "<PF86>\\Vendor\\app.exe"}]}]})"));
    EXPECT_EQ("2.0.0.1", s.search("p").second);
    // The prefix match is case-sensitive, so this path stays unexpanded and names no existing
    // file.
    EXPECT_EQ("not_installed", s.search("q").second);
}

TEST_F(Scanner, RegistryRules) {
    LogCapture log;
    boost::filesystem::create_directories(dir.file("inst/bin"));
    Ondrel::testkit::writeFile(dir.file("inst/bin/app.exe"), versionedFile(5, 6, 7, 8));
    using platform::Hive;
    using platform::RegistryType;
    registry.set(Hive::CurrentUser, "Vendor\\Product", "InstallDir", RegistryType::String, dir.file("inst"));
    registry.set(Hive::LocalMachine, "Vendor\\Expand", "InstallDir", RegistryType::ExpandString, dir.file("inst"));
    registry.set(Hive::LocalMachine, "Vendor\\Mid", "Root", RegistryType::String, dir.str());
    VersionScanner s(definition(R"({"scanner": [
        {"name": "R", "sku": "r", "rules": [{"regkey": ["HKEY_CURRENT_USER\\Vendor\\Product\\InstallDir", "bin\\app.exe"]}]},
        {"name": "L", "sku": "lower", "rules": [{"regkey": ["hkey_current_user\\vendor\\product\\installdir", "bin\\app.exe"]}]},
        {"name": "X", "sku": "expand", "rules": [{"regkey": ["HKEY_LOCAL_MACHINE\\Vendor\\Expand\\InstallDir", "bin\\app.exe"]}]},
        {"name": "M", "sku": "middle", "rules": [{"regkey": ["HKEY_LOCAL_MACHINE\\Vendor\\Mid\\Root", "app.exe", "inst\\bin"]}]},
        {"name": "H", "sku": "hive", "rules": [{"regkey": ["HKEY_USERS\\x\\y", "a"]}]},
        {"name": "W", "sku": "wrong", "rules": [{"regkey": ["only-one"]}, {"bogus": "x"}]}]})"));
    EXPECT_EQ("5.6.7.8", s.search("r").second);
    EXPECT_EQ("5.6.7.8", s.search("lower").second);
    // The directory is the same as for "r"; only the value's type differs, and an ExpandString is
    // not accepted.
    EXPECT_EQ("not_installed", s.search("expand").second);
    // The optional third string goes between the registry's directory and the file name: Root,
    // then inst\bin, then app.exe.
    EXPECT_EQ("5.6.7.8", s.search("middle").second);
    EXPECT_EQ("not_installed", s.search("hive").second);
    EXPECT_TRUE(log.contains("Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}"));
    EXPECT_TRUE(log.contains("Missing a string in RegkeyVersionFinder definition in json 'regkey'"));
    EXPECT_TRUE(log.contains("Could not add Unknown Rule 'bogus'"));
    // Both rules of this product were dropped, and it is never searched here, so these messages do
    // not depend on a search.
    EXPECT_TRUE(log.contains("0 scan rules to find wrong"));
}

TEST_F(Scanner, DefinitionFailures) {
    LogCapture log;
    EXPECT_FALSE(VersionScanner("").isLoaded());
    EXPECT_TRUE(log.contains(" Caught exception while parsing json file "));
    EXPECT_FALSE(VersionScanner(dir.file("absent.json")).isLoaded());
    EXPECT_TRUE(log.contains("Could not find scanner definition file: "));
    EXPECT_FALSE(VersionScanner(definition("{oops")).isLoaded());
    VersionScanner noNode(definition(R"({"other": 1})"));
    // Valid JSON without the node still counts as loaded; it is only logged.
    EXPECT_TRUE(noNode.isLoaded());
    EXPECT_TRUE(log.contains("'scanner' node not found in scanner definition file: "));
    VersionScanner partial(definition(R"({"scanner": [{"sku": "a", "rules": []}, {"name": "B", "sku": "b", "rules": []}]})"));
    EXPECT_TRUE(log.contains("Bad scanner definition for product '': "));
    // An entry without a name is dropped alone, and the one after it is still read.
    EXPECT_FALSE(partial.hasSku("a"));
    EXPECT_TRUE(partial.hasSku("b"));
}

TEST(FileVersion, RegistryFileFormat) {
    TempDir dir;
    // Tabs separate key, value name, type and data, so the space in the data survives. The
    // carriage return must be stripped, and the malformed second line must not fail the load.
    Ondrel::testkit::writeFile(dir.file("reg.txt"), "HKEY_CURRENT_USER\\A\\B\tDir\tREG_SZ\t/opt/x y\r\nbad line\n");
    platform::MemoryRegistry r;
    ASSERT_TRUE(r.loadFile(dir.file("reg.txt")));
    const auto v = r.read(platform::Hive::CurrentUser, "a\\b", "dir");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ("/opt/x y", v->data);
    EXPECT_FALSE(r.read(platform::Hive::LocalMachine, "A\\B", "Dir").has_value());
}

} // namespace
