/*
 * Checks how catalogue answers become product descriptions: version packing, platform ranges,
 * resource paths, the validity of resource lists, and the filling of a description with its
 * release notes. Plain functions are run over tables of inputs and expected results. The fixture
 * tests work in a temporary folder that is both the current directory and the home of the
 * resources folder, and the fixture restores both settings afterwards. The release notes test
 * changes files step by step, so each part relies on the state left by the one before.
 */
#include "Catalogue.h"
#include "Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <unistd.h>

namespace {

using namespace Ondrel::UpdateManager;
using Ondrel::testkit::LogCapture;
using Ondrel::testkit::ScopedEnv;
namespace pt = boost::property_tree;

// read_json throws on malformed text, so a typo in a test's JSON fails here and not in the code
// under test. The tree keeps values as text, which is why numbers may be given quoted or not.
pt::ptree json(const std::string& text) {
    std::istringstream in(text);
    pt::ptree t;
    pt::read_json(in, t);
    return t;
}

// Weights of the first three version pieces; each piece takes 16 bits and the fourth has weight 1.
constexpr uint64_t k48 = uint64_t(1) << 48, k32 = uint64_t(1) << 32, k16 = uint64_t(1) << 16;

TEST(Catalogue, PackVersionTable) {
    // Missing pieces count as 0, so "2.5" is 2 * 2^48 + 5 * 2^32, and a fifth piece is ignored.
    // Fewer than two pieces, or one that is not a plain number up to 65535, makes the whole result
    // 0, the same value as "0.0".
    const std::pair<const char*, uint64_t> cases[] = {
        {"1.2.3.4", 1 * k48 + 2 * k32 + 3 * k16 + 4},
        {"2.5", 2 * k48 + 5 * k32},
        {"1.2.3.4.5", 1 * k48 + 2 * k32 + 3 * k16 + 4},
        {"65535.65535.65535.65535", ~uint64_t(0)},
        {"0.0", 0},
        {"1", 0},
        {"a.1", 0},
        {"1..2", 0},
        {"1.65536", 0},
        {"1.70000", 0},
        {"1.-2", 0},
        {"1. 2", 0},
        {"1.2.x", 0},
        {"", 0},
        {"not_installed", 0},
        {"unknown", 0},
    };
    for (const auto& [text, packed] : cases)
        EXPECT_EQ(packed, packVersion(text)) << text;
    // The first piece sits in the highest bits, so it outweighs everything after it.
    EXPECT_LT(packVersion("1.9.9.9"), packVersion("2.0"));
}

TEST(Catalogue, PlatformRangeTable) {
    struct Case {
        const char* os;
        const char* min;
        const char* max;
        bool supported;
    };
    // A maximum is compared only as far as it is written: "6.1" admits 6.1.3 but not 6.2.0, and
    // "10" admits 10.7.0. An empty bound sets no limit, while an unreadable one makes the platform
    // unsupported. 65542 is 65536 + 6, so its low 16 bits alone would read as 6 and wrongly admit
    // 6.0.0.
    const Case cases[] = {
        {"6.1.0", "", "", true},
        {"6.1.0", "6.1", "", true},
        {"6.0.0", "6.1", "", false},
        {"6.1.0", "", "6.1", true},
        {"6.1.3", "", "6.1", true},
        {"6.2.0", "", "6.1", false},
        {"10.7.0", "", "10", true},
        {"11.0.0", "", "10", false},
        {"6.1.0", "6.a", "", false},
        {"6.1.0", "6..1", "", false},
        {"6.1.0", "", "x", false},
        {"6.1.2", "", "6.1.2", true},
        {"6.1.3", "", "6.1.2", false},
        // The last service pack does not wrap around to 0.
        {"6.1.65535", "", "6.1.65535", true},
        // A piece above 16 bits is unreadable rather than cut to its low bits.
        {"6.0.0", "65542", "", false},
        {"10.0.0", "", "1.0", false},
        {"10.0.0", "99", "", false},
    };
    for (const auto& c : cases) {
        // Must live until isPlatformSupported has run, since that takes the system version from
        // this variable.
        ScopedEnv os("MORVOX_UPDATER_OS_VERSION", c.os);
        ProductDescription d;
        d.platformMinVersion = c.min;
        d.platformMaxVersion = c.max;
        EXPECT_EQ(c.supported, isPlatformSupported(d)) << c.os << " [" << c.min << ", " << c.max << "]";
    }
}

TEST(Catalogue, ResourcePathEscapesItsPieces) {
    EXPECT_EQ("/api/resources/soft/morvox/windows/latest", buildResourcePath("soft", "morvox", "windows", "latest"));
    // Left as they are, the slash would add path levels, the question mark would start a query and
    // the hash a fragment.
    EXPECT_EQ("/api/resources/soft/a%2F..%2Fb%3Fc%23/windows/latest",
              buildResourcePath("soft", "a/../b?c#", "windows", "latest"));
    // Dots normally need no escaping, as in the case above, but a piece that is exactly ".." would
    // mean the parent folder.
    EXPECT_EQ("/api/resources/soft/%2E%2E/windows/latest", buildResourcePath("soft", "..", "windows", "latest"));
}

TEST(Catalogue, ResourceListMessages) {
    // Has to exist before the first ResourceList, so that the messages checked below are caught.
    LogCapture log;
    EXPECT_TRUE(ResourceList(json(R"({"total": 2, "resources": [{"n": "first"}, {"n": "second"}]})")).isValid());
    EXPECT_EQ("first", ResourceList(json(R"({"total": 2, "resources": [{"n": "first"}, {"n": "x"}]})"))
                           .resource()
                           .get<std::string>("n"));
    EXPECT_FALSE(ResourceList(json(R"({"total": 1, "resources": [{}, {}]})")).isValid());
    EXPECT_TRUE(log.contains("Invalid resources: got 2 while total indicates 1"));
    // The total matches the count here, yet an empty list is still invalid and has its own
    // message.
    EXPECT_FALSE(ResourceList(json(R"({"total": 0, "resources": []})")).isValid());
    EXPECT_TRUE(log.contains("Resource is empty"));
    // These four fail in parsing: no total, a total that is not a number, one too large for 32
    // bits, and no resources. The exact count of 4 below also shows that the two failures above
    // are not logged as parsing errors.
    EXPECT_FALSE(ResourceList(json(R"({"resources": [{}]})")).isValid());
    EXPECT_FALSE(ResourceList(json(R"({"total": "1x", "resources": [{}]})")).isValid());
    EXPECT_FALSE(ResourceList(json(R"({"total": 99999999999, "resources": [{}]})")).isValid());
    EXPECT_FALSE(ResourceList(json(R"({"total": 1})")).isValid());
    EXPECT_EQ(4u, log.count("Error in resource parsing: "));
}

class Factory : public ::testing::Test {
protected:
    void SetUp() override {
        // A file written by mistake to a relative path lands in the temporary folder, where a test
        // can look for it.
        ASSERT_EQ(0, ::chdir(dir.str().c_str()));
        Ondrel::Resources::getInstance()->setFolder(dir.file("Resources"));
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time dir goes away.
    void TearDown() override {
        Ondrel::Resources::getInstance()->setFolder("");
        ::chdir(old.c_str());
    }
    bool make(const std::string& resourceJson, ProductDescription& d, const std::string& sku = "morvox") {
        return ProductDescriptionFactory().create(sku, "soft", "0.0", json(resourceJson), d);
    }
    // Set when the fixture is constructed, which is before SetUp changes the directory.
    std::string old = boost::filesystem::current_path().string();
    Ondrel::testkit::TempDir dir;
};

TEST_F(Factory, FillsTheDescription) {
    ProductDescription d;
    ASSERT_TRUE(make(R"({"product_sku": "morvox", "name": "Morvox", "permalink": "http://h/s.sh", "version": "1.2",
        "links": {"product_page": {"href": "http://page"}}, "size": 1234, "checksum": "abc",
        "platform_min_version": "6.1", "platform_max_version": "10", "platform_display_version": "7-10"})", d));
    EXPECT_EQ("morvox", d.sku);
    // The type and the local version come from the arguments that make passes to create, not from
    // the JSON.
    EXPECT_EQ("soft", d.type);
    EXPECT_EQ("0.0", d.localVersion);
    EXPECT_EQ("Morvox", d.name);
    EXPECT_EQ("http://h/s.sh", d.permalink);
    EXPECT_EQ("1.2", d.version);
    EXPECT_EQ("http://page", d.productPageUrl);
    EXPECT_EQ(1234u, d.size);
    EXPECT_EQ("abc", d.checksum);
    EXPECT_EQ("6.1", d.platformMinVersion);
    EXPECT_EQ("10", d.platformMaxVersion);
    EXPECT_EQ("7-10", d.platformDisplayVersion);
    EXPECT_TRUE(d.releaseNotesUrl.empty());
}

TEST_F(Factory, RequiredKeysSkuCaseAndSizes) {
    // A fragment without braces, so that each case can add its own keys around it.
    const std::string base = R"("name": "M", "permalink": "p", "version": "1.0")";
    ProductDescription d;
    // The SKU must match the requested one in case too, and a refused resource leaves the
    // description unfilled.
    EXPECT_FALSE(make(R"({"product_sku": "Morvox", )" + base + R"(, "resources_site_link": "s"})", d));
    EXPECT_TRUE(d.sku.empty());
    // An empty product page link falls back to resources_site_link. With neither of them, as in
    // the next case, creation fails.
    EXPECT_TRUE(make(R"({"product_sku": "morvox", )" + base + R"(, "links": {"product_page": {"href": ""}}, "resources_site_link": "site"})", d));
    EXPECT_EQ("site", d.productPageUrl);
    EXPECT_FALSE(make(R"({"product_sku": "morvox", )" + base + "}", d));
    EXPECT_FALSE(make(R"({"product_sku": "morvox", "name": "M", "version": "1", "resources_site_link": "s"})", d));
    // A bad size does not fail the creation but counts as 0. The cases are letters, a negative
    // number, a trailing space and a number beyond 64 bits.
    for (const char* size : {R"("letters")", R"("-5")", R"("12 ")", R"("99999999999999999999999")"}) {
        // A new description for each size, so that no value is carried over from the case before.
        ProductDescription e;
        ASSERT_TRUE(make(R"({"product_sku": "morvox", )" + base + R"(, "resources_site_link": "s", "size": )" + size + "}", e));
        EXPECT_EQ(0u, e.size) << size;
    }
}

TEST_F(Factory, ReleaseNotesGoToTheResourcesFolderAndNeverThroughALink) {
    const std::string notes = dir.file("Resources/temp/morvox.html");
    auto withNotes = [](const std::string& sku, const std::string& text) {
        // The text goes into the JSON unescaped, so callers must escape it themselves: "\\n" in
        // the source is \n in the JSON and a line break once parsed.
        return R"({"product_sku": ")" + sku + R"(", "name": "M", "permalink": "p", "version": "1.0",
            "resources_site_link": "s", "release_notes_html": ")" + text + R"("})";
    };
    ProductDescription d;
    ASSERT_TRUE(make(withNotes("morvox", "<p>new\\nthings</p>"), d));
    EXPECT_EQ("<p>new\nthings</p>", Ondrel::testkit::readFile(notes));
    EXPECT_EQ("file://" + boost::filesystem::canonical(notes).string(), d.releaseNotesUrl);
    // The temp folder belongs under Resources, not under the current directory.
    EXPECT_FALSE(boost::filesystem::exists(dir.file("temp")));
    // Our own file of an earlier run is replaced. Temporaries that killed runs left go with it;
    // one of a run still going and files that only look like ours stay as they are.
    const std::string gone = Ondrel::testkit::leftTemporary(notes + ".morvox-tmp", Ondrel::testkit::goneProcessId());
    // The parent process serves as the run still going, as it normally outlives the test.
    const std::string running = Ondrel::testkit::leftTemporary(notes + ".morvox-tmp", ::getppid());
    // Of a process that is gone, so that only their names keep them.
    const std::string goneId = std::to_string(Ondrel::testkit::goneProcessId());
    // The first has nothing after the marker and the third belongs to another product's notes, so
    // cleaning up by a loose name match would delete them.
    const std::vector<std::string> lookalikes = {notes + ".morvox-tmp", notes + ".morvox-tmp." + goneId + "-x-0",
                                                 dir.file("Resources/temp/other.html.morvox-tmp." + goneId + "-ab-0")};
    for (const std::string& name : lookalikes)
        Ondrel::testkit::writeFile(name, "the user's");
    ASSERT_TRUE(make(withNotes("morvox", "second"), d));
    EXPECT_EQ("second", Ondrel::testkit::readFile(notes));
    EXPECT_FALSE(boost::filesystem::exists(gone));
    EXPECT_EQ("left", Ondrel::testkit::readFile(running));
    for (const std::string& name : lookalikes)
        EXPECT_EQ("the user's", Ondrel::testkit::readFile(name)) << name;
    boost::filesystem::remove(running);
    for (const std::string& name : lookalikes)
        boost::filesystem::remove(name);

    // A link at the notes' name is neither followed nor replaced.
    Ondrel::testkit::writeFile(dir.file("victim"), "precious");
    // The real file has to go first, because create_symlink fails on a name that exists.
    boost::filesystem::remove(notes);
    boost::filesystem::create_symlink(dir.file("victim"), notes);
    // A new description, so that the empty URL checked below is not hidden by the one already set
    // in d.
    ProductDescription l;
    // Creation still succeeds; only the notes are left out.
    ASSERT_TRUE(make(withNotes("morvox", "evil"), l));
    EXPECT_EQ("precious", Ondrel::testkit::readFile(dir.file("victim")));
    EXPECT_TRUE(boost::filesystem::is_symlink(notes));
    EXPECT_TRUE(l.releaseNotesUrl.empty());
    // Nor is a linked folder written into.
    boost::filesystem::remove_all(dir.file("Resources"));
    boost::filesystem::create_directory(dir.file("elsewhere"));
    boost::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("Resources"));
    ASSERT_TRUE(make(withNotes("morvox", "evil"), l));
    EXPECT_TRUE(boost::filesystem::is_empty(dir.file("elsewhere")));

    // A SKU that is not a plain file name writes nothing outside the folder.
    ProductDescription e;
    // The SKU is given in the JSON and as the requested one, since a mismatch would be refused
    // before any notes are handled.
    ASSERT_TRUE(make(withNotes("../x", "evil"), e, "../x"));
    // Seen from Resources/temp, "../x.html" would be this file.
    EXPECT_FALSE(boost::filesystem::exists(dir.file("Resources/x.html")));
    EXPECT_TRUE(e.releaseNotesUrl.empty());
}

} // namespace
