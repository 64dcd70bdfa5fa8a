#include "HttpStream.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <sstream>

namespace {

using namespace Ondrel::UpdateManager;
using Ondrel::testkit::LogCapture;
using Ondrel::testkit::LoopbackServer;
using Ondrel::testkit::Route;

std::string bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

Route body(const std::string& b) {
    Route r;
    r.body = b;
    return r;
}

// Reads a whole answer the way the download engine does.
std::string drain(HttpStream& s) {
    std::ostringstream out;
    while (s.hasMore())
        s.readChunk(out);
    return out.str();
}

TEST(HttpStream, WholeBodyInChunksOfAtMost8192) {
    LoopbackServer server;
    const std::string content = bytes(20000);
    server.addRoute("/f", body(content));
    HttpStream s;
    s.open(server.base() + "/f");
    ASSERT_TRUE(s.isOk());
    EXPECT_EQ(20000, s.expectedTotal());
    std::ostringstream out;
    std::vector<int64_t> chunks;
    while (s.hasMore())
        chunks.push_back(s.readChunk(out));
    EXPECT_EQ(content, out.str());
    EXPECT_EQ(HttpFinished, s.state());
    // Each read hands out what has arrived, never more than a chunk.
    for (const int64_t n : chunks) {
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 8192);
    }
    EXPECT_DOUBLE_EQ(1.0, s.progress());
    EXPECT_TRUE(server.requests()[0].header("range").empty());
}

TEST(HttpStream, ResumeSendsRangeAndTakes206Or416) {
    LoopbackServer server;
    const std::string content = bytes(3000);
    server.addRoute("/f", body(content));
    HttpStream s;
    s.setResumeOffset(1000);
    s.open(server.base() + "/f");
    ASSERT_TRUE(s.isOk());
    EXPECT_EQ(206, s.httpStatus());
    EXPECT_EQ(3000, s.expectedTotal());
    EXPECT_EQ(content.substr(1000), drain(s));
    EXPECT_EQ("bytes=1000-", server.requests().back().header("range"));

    // The file is already whole: 416 with the total after the last "/".
    s.setResumeOffset(3000);
    s.open(server.base() + "/f");
    EXPECT_TRUE(s.isOk());
    EXPECT_EQ(0, s.contentLength());
    EXPECT_EQ(3000, s.expectedTotal());
    EXPECT_FALSE(s.hasMore());
    EXPECT_EQ(HttpFinished, s.state());
}

TEST(HttpStream, Unusable416And206Answers) {
    LogCapture log;
    LoopbackServer server;
    Route letters;
    letters.status = 416;
    letters.honourRange = false;
    letters.headers = {{"Content-Range", "bytes */12ab"}};
    server.addRoute("/letters", letters);
    Route noSlash = letters;
    noSlash.headers = {{"Content-Range", "bytes 1000"}};
    server.addRoute("/noslash", noSlash);
    Route shortTotal = letters;
    shortTotal.headers = {{"Content-Range", "bytes */1500"}};
    server.addRoute("/short", shortTotal);
    Route wrongStart;
    wrongStart.status = 206;
    wrongStart.honourRange = false;
    wrongStart.body = "xyz";
    wrongStart.headers = {{"Content-Range", "bytes 0-2/3"}};
    server.addRoute("/wrongstart", wrongStart);

    HttpStream s;
    s.setResumeOffset(1000);
    s.open(server.base() + "/letters");
    EXPECT_FALSE(s.isOk());
    EXPECT_EQ(HttpErrorComplete, s.state());
    EXPECT_TRUE(log.contains("Bad response header: Content-Range: bytes */12ab"));
    s.open(server.base() + "/noslash");
    EXPECT_FALSE(s.isOk());
    EXPECT_EQ(HttpOpen, s.state());
    s.open(server.base() + "/short");
    EXPECT_FALSE(s.isOk());
    // A 206 that does not start where the file ends would corrupt it.
    s.open(server.base() + "/wrongstart");
    EXPECT_FALSE(s.isOk());
    EXPECT_TRUE(log.contains("Range answer does not start at 1000"));
}

TEST(HttpStream, WholeBodyAnswerToARangeRestartsFromZero) {
    LoopbackServer server;
    Route r = body(bytes(5000));
    r.honourRange = false;
    server.addRoute("/f", r);
    HttpStream s;
    s.setResumeOffset(1000);
    s.open(server.base() + "/f");
    ASSERT_TRUE(s.isOk());
    EXPECT_TRUE(s.restartedFromZero());
    EXPECT_EQ(5000, s.expectedTotal());
}

TEST(HttpStream, NotFoundAndBasicCredentials) {
    LogCapture log;
    LoopbackServer server;
    Route guarded = body("secret");
    guarded.requireAuthorization = "Basic dXNlcjpwdw=="; // user:pw
    server.addRoute("/g", guarded);
    Route userOnly = body("ok");
    userOnly.requireAuthorization = "Basic YWxpY2U6"; // alice:
    server.addRoute("/u", userOnly);
    Route encoded = body("ok");
    encoded.requireAuthorization = "Basic dXNlcjpwYTpzcw=="; // user:pa:ss
    server.addRoute("/e", encoded);

    HttpStream s;
    s.open(server.base() + "/missing");
    EXPECT_FALSE(s.isOk());
    EXPECT_EQ(HttpOpen, s.state());
    EXPECT_EQ(404, s.httpStatus());
    EXPECT_FALSE(log.contains("| error  |"));

    const std::string withPw = "http://user:pw@127.0.0.1:" + std::to_string(server.port()) + "/g";
    s.open(withPw);
    EXPECT_TRUE(s.isOk());
    EXPECT_EQ("secret", drain(s));
    s.open("http://alice@127.0.0.1:" + std::to_string(server.port()) + "/u");
    EXPECT_TRUE(s.isOk());
    EXPECT_TRUE(log.contains("Authenticate with alice\n"));
    // A percent-encoded password is sent decoded.
    s.open("http://user:pa%3Ass@127.0.0.1:" + std::to_string(server.port()) + "/e");
    EXPECT_TRUE(s.isOk());
    // No record ever holds the password.
    for (const auto& r : log.records())
        EXPECT_EQ(std::string::npos, r.find(":pw@")) << r;
}

TEST(HttpStream, SchemesAndPlainHttpPolicy) {
    LogCapture log;
    LoopbackServer server;
    server.addRoute("/f", body("x"));
    HttpStream s;
    // No scheme: plain HTTP to the loopback address.
    s.open("127.0.0.1:" + std::to_string(server.port()) + "/f");
    EXPECT_TRUE(s.isOk());
    EXPECT_EQ("x", drain(s));
    s.open("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/f");
    EXPECT_TRUE(s.isOk());
    drain(s);
    // Plain HTTP anywhere else is refused before anything is sent.
    s.open("http://192.0.2.1/f");
    EXPECT_EQ(HttpConnectionError, s.state());
    EXPECT_TRUE(log.contains("plain HTTP is accepted only for a loopback address"));
    s.open("ftp://127.0.0.1/f");
    EXPECT_EQ(HttpConnectionError, s.state());
    EXPECT_TRUE(log.contains("unsupported scheme"));
    // https is spoken as TLS, not mangled into a host named "https": a plain server fails the handshake.
    const size_t before = server.requests().size();
    s.open("https://127.0.0.1:" + std::to_string(server.port()) + "/f");
    EXPECT_EQ(HttpConnectionError, s.state());
    EXPECT_EQ(before, server.requests().size());
    s.open("http://[bad");
    EXPECT_EQ(HttpConnectionError, s.state());
}

TEST(HttpStream, InjectedTimeoutEndsAStalledAnswer) {
    LoopbackServer server;
    Route slow = body("late");
    slow.delay = std::chrono::seconds(5);
    server.addRoute("/slow", slow);
    HttpStream s(std::chrono::milliseconds(300));
    const auto t0 = std::chrono::steady_clock::now();
    s.open(server.base() + "/slow");
    EXPECT_EQ(HttpConnectionError, s.state());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
}

// A catalogue answer that trickles, or never comes, ends at the whole-request deadline.
TEST(HttpStream, JsonRequestsEndAtTheirDeadline) {
    LogCapture log;
    LoopbackServer server;
    Route trickle = body(R"({"total": 0, "resources": [)" + std::string(400, ' ') + "]}");
    trickle.tricklePiece = 1;
    trickle.tricklePause = std::chrono::milliseconds(20);
    server.addRoute("/trickle", trickle);
    Route silent = body("{}");
    silent.delay = std::chrono::seconds(5);
    server.addRoute("/silent", silent);
    HttpStream s(std::chrono::seconds(10), HttpDeadlines{std::chrono::milliseconds(500)});
    for (const char* path : {"/trickle", "/silent"}) {
        SCOPED_TRACE(path);
        const auto t0 = std::chrono::steady_clock::now();
        boost::property_tree::ptree tree;
        EXPECT_FALSE(s.getJson(server.base() + path, tree));
        EXPECT_TRUE(s.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    }
    EXPECT_EQ(2u, log.count(" within 500 ms"));
    // The stream serves the next request as before.
    server.addRoute("/quick", body("{}"));
    boost::property_tree::ptree tree;
    EXPECT_TRUE(s.getJson(server.base() + "/quick", tree));
    EXPECT_FALSE(s.timedOut());
}

TEST(HttpStream, DroppedTransfersAreInterruptedWhetherClosedOrReset) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "RST" : "FIN");
        LoopbackServer server;
        Route r = body(bytes(20000));
        r.dropAfter = 10000;
        r.dropWithReset = reset;
        server.addRoute("/f", r);
        HttpStream s;
        s.open(server.base() + "/f");
        ASSERT_TRUE(s.isOk());
        const std::string got = drain(s);
        EXPECT_LE(got.size(), 10000u);
        EXPECT_EQ(HttpInterrupted, s.state());
        EXPECT_LT(s.bytesOnDisk(), 20000);
    }
}

TEST(HttpStream, AnswersWithoutLengthEndAtOnce) {
    LogCapture log;
    LoopbackServer server;
    Route plain = body(R"({"total":0})");
    plain.sendContentLength = false;
    server.addRoute("/nolength", plain);
    Route chunked = body(R"({"total":0})");
    chunked.chunked = true;
    server.addRoute("/chunked", chunked);
    for (const char* path : {"/nolength", "/chunked"}) {
        SCOPED_TRACE(path);
        HttpStream s;
        s.open(server.base() + path);
        ASSERT_TRUE(s.isOk());
        EXPECT_EQ(-1, s.contentLength());
        EXPECT_FALSE(s.hasMore());
        EXPECT_EQ(HttpFinished, s.state());
        boost::property_tree::ptree tree;
        EXPECT_FALSE(s.getJson(server.base() + path, tree));
    }
    EXPECT_EQ(2u, log.count("Invalid json format Response: "));
    // The session recovers: a later request on it is answered properly.
    server.addRoute("/ok", body(R"({"a":"1"})"));
    HttpStream s;
    boost::property_tree::ptree tree;
    s.open(server.base() + "/chunked");
    EXPECT_TRUE(s.getJson(server.base() + "/ok", tree));
    EXPECT_EQ("1", tree.get<std::string>("a"));
}

TEST(HttpStream, JsonFailures) {
    LogCapture log;
    LoopbackServer server;
    server.addRoute("/bad", body("{not json"));
    server.addRoute("/deep", body(std::string(100000, '[') + std::string(100000, ']')));
    Route big = body(std::string(HttpStream::kMaxJsonBytes + 1, ' '));
    server.addRoute("/big", big);
    server.addRoute("/ok", body(R"({"total": 2, "resources": [1, 2]})"));
    HttpStream s;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(s.getJson(server.base() + "/bad", tree));
    EXPECT_TRUE(log.contains("Invalid json format Response: "));
    EXPECT_FALSE(s.getJson(server.base() + "/deep", tree));
    EXPECT_TRUE(log.contains("nesting too deep"));
    EXPECT_FALSE(s.getJson(server.base() + "/big", tree));
    EXPECT_TRUE(log.contains("Response too large"));
    EXPECT_FALSE(s.getJson(server.base() + "/missing", tree));
    ASSERT_TRUE(s.getJson(server.base() + "/ok", tree));
    EXPECT_EQ("2", tree.get<std::string>("total"));
    EXPECT_EQ(2u, tree.get_child("resources").size());
}

TEST(HttpStream, RedactUrlHidesOnlyThePassword) {
    EXPECT_EQ("http://user@h:1/p", redactUrl("http://user:pw@h:1/p"));
    EXPECT_EQ("user@h/p", redactUrl("user:pw@h/p"));
    EXPECT_EQ("http://h/p?a=b:c@d", redactUrl("http://h/p?a=b:c@d"));
    EXPECT_EQ("http://h:80/p", redactUrl("http://h:80/p"));
    EXPECT_TRUE(isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(isLoopbackHost("127.8.9.10"));
    EXPECT_TRUE(isLoopbackHost("::1"));
    EXPECT_TRUE(isLoopbackHost("LOCALHOST"));
    EXPECT_FALSE(isLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(isLoopbackHost("localhost.example.com"));
}

} // namespace

namespace {

using Ondrel::testkit::ScopedEnv;
using Ondrel::testkit::TempDir;
using Ondrel::testkit::makeCertificate;

TEST(HttpStream, HttpsVerifiesTheCertificateAndTheHostName) {
    TempDir dir;
    const auto own = makeCertificate(dir, "127.0.0.1");
    const auto stranger = makeCertificate(dir, "stranger");
    ASSERT_FALSE(own.certificate.empty() || stranger.certificate.empty());
    LoopbackServer server(own);
    server.addRoute("/f", body("secure"));
    {
        // Signed by nobody the system trusts.
        HttpStream s(std::chrono::seconds(3));
        s.open(server.base() + "/f");
        EXPECT_EQ(HttpConnectionError, s.state());
    }
    {
        ScopedEnv ca("MORVOX_UPDATER_CA_FILE", own.certificate);
        HttpStream s(std::chrono::seconds(3));
        s.open(server.base() + "/f");
        ASSERT_TRUE(s.isOk());
        EXPECT_EQ("secure", drain(s));
        // Over TLS too, an answer that trickles ends at its deadline.
        Route trickle = body("{" + std::string(100, ' ') + "}");
        trickle.tricklePiece = 1;
        trickle.tricklePause = std::chrono::milliseconds(20);
        server.addRoute("/trickle", trickle);
        HttpStream bounded(std::chrono::seconds(3), HttpDeadlines{std::chrono::milliseconds(300)});
        const auto t0 = std::chrono::steady_clock::now();
        boost::property_tree::ptree tree;
        EXPECT_FALSE(bounded.getJson(server.base() + "/trickle", tree));
        EXPECT_TRUE(bounded.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    }
    {
        // A handshake that trickles is held to the deadlines from the connection's first byte,
        // for the catalogue and for a download alike.
        ScopedEnv ca("MORVOX_UPDATER_CA_FILE", own.certificate);
        Ondrel::testkit::TrickleProxy slow(server.port(), std::chrono::milliseconds(20));
        const std::string url = "https://127.0.0.1:" + std::to_string(slow.port()) + "/f";
        HttpStream bounded(std::chrono::seconds(10), HttpDeadlines{std::chrono::milliseconds(500),
                                                                  std::chrono::milliseconds(500), 16 * 1024});
        auto t0 = std::chrono::steady_clock::now();
        boost::property_tree::ptree tree;
        EXPECT_FALSE(bounded.getJson(url, tree));
        EXPECT_TRUE(bounded.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        t0 = std::chrono::steady_clock::now();
        bounded.open(url);
        EXPECT_EQ(HttpConnectionError, bounded.state());
        EXPECT_TRUE(bounded.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    }
    {
        // Trusted, but issued for another name.
        const auto misnamed = makeCertificate(dir, "updates.invalid", "DNS:updates.invalid");
        ASSERT_FALSE(misnamed.certificate.empty());
        LoopbackServer impostor(misnamed);
        impostor.addRoute("/f", body("impostor"));
        ScopedEnv ca("MORVOX_UPDATER_CA_FILE", misnamed.certificate);
        HttpStream s(std::chrono::seconds(3));
        s.open(impostor.base() + "/f");
        EXPECT_EQ(HttpConnectionError, s.state());
        EXPECT_TRUE(impostor.requests().empty());
    }
    {
        ScopedEnv ca("MORVOX_UPDATER_CA_FILE", stranger.certificate);
        HttpStream s(std::chrono::seconds(3));
        s.open(server.base() + "/f");
        EXPECT_EQ(HttpConnectionError, s.state());
    }
    EXPECT_EQ(1u, server.requestsFor("/f").size());
}

// Over HTTPS as over HTTP, a server that accepts and never answers, neither the handshake nor the
// request after it, costs one time-out, and the attempt fails as one that got no answer, not as a
// transfer that stalled.
TEST(HttpStream, ATlsServerThatNeverAnswersCostsOneTimeOut) {
    TempDir dir;
    const auto own = makeCertificate(dir, "127.0.0.1");
    ASSERT_FALSE(own.certificate.empty());
    LoopbackServer server(own);
    Route silent = body("late");
    silent.delay = std::chrono::seconds(20);
    server.addRoute("/silent", silent);
    Poco::Net::ServerSocket handshake(Poco::Net::SocketAddress("127.0.0.1", 0));
    ScopedEnv ca("MORVOX_UPDATER_CA_FILE", own.certificate);
    LogCapture log;
    for (const std::string& url :
         {"https://127.0.0.1:" + std::to_string(handshake.address().port()) + "/f", server.base() + "/silent"}) {
        SCOPED_TRACE(url);
        // One time-out of 3 s: two would take 6 s, and the 2 s between leave room for a loaded
        // sanitizer build's TLS set-up and connection before the wait begins.
        HttpStream s(std::chrono::seconds(3));
        const auto t0 = std::chrono::steady_clock::now();
        s.open(url);
        EXPECT_EQ(HttpConnectionError, s.state());
        EXPECT_FALSE(s.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
    EXPECT_EQ(2u, log.count("no answer within 3000 ms"));
}

} // namespace
