#include "HttpStream.h"

#include "Log.h"
#include "Text.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Ondrel::UpdateManager {

namespace {

const char* const kCategory = "web";

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Length of a leading "scheme://", or 0 when the URL has none.
size_t schemeLength(const std::string& url) {
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return 0;
    for (size_t i = 0; i < sep; ++i)
        if (!isSchemeChar(url[i]))
            return 0;
    return sep;
}

// The start of "bytes N-M/T", or -1.
int64_t contentRangeStart(const std::string& value) {
    if (!boost::algorithm::istarts_with(value, "bytes "))
        return -1;
    const size_t dash = value.find('-', 6);
    uint64_t start = 0;
    if (dash == std::string::npos || !parseUnsigned(value.substr(6, dash - 6), start) ||
        start > static_cast<uint64_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(start);
}

// Deeper nesting than any catalogue needs is refused before the recursive parser sees it.
bool nestingWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// One client context per set of trusted authorities: the system's, or only those of the file
// that MORVOX_UPDATER_CA_FILE names (tests with a server of their own).
Poco::Net::Context::Ptr clientContext() {
    static std::mutex mutex;
    static std::map<std::string, Poco::Net::Context::Ptr> contexts;
    std::lock_guard<std::mutex> lock(mutex);
    static const bool initialised = [] {
        Poco::Net::initializeSSL();
        Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                           nullptr);
        return true;
    }();
    (void)initialised;
    const char* caFile = std::getenv("MORVOX_UPDATER_CA_FILE");
    const std::string own = caFile ? caFile : "";
    auto& context = contexts[own];
    // Strict: the relaxed mode leaves the certificate's name unchecked for local addresses.
    if (!context)
        context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", own,
                                         Poco::Net::Context::VERIFY_STRICT, 9, own.empty());
    return context;
}

} // namespace

std::string redactUrl(const std::string& url) {
    const size_t sep = schemeLength(url);
    const size_t authority = sep ? sep + 3 : 0;
    const size_t end = url.find_first_of("/?#", authority);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority)
        return url;
    const size_t colon = url.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon) + url.substr(at);
}

bool isLoopbackHost(const std::string& host) {
    if (boost::algorithm::iequals(host, "localhost"))
        return true;
    Poco::Net::IPAddress address;
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    return Poco::Net::IPAddress::tryParse(bare, address) && address.isLoopback();
}

namespace {

// The URL as requested, "http://" added when it names no scheme; only HTTP(S), and plain HTTP
// only to a loopback address. Throws for anything else.
Poco::URI requestUri(const std::string& url) {
    std::string target = url;
    if (!schemeLength(url) && !boost::algorithm::istarts_with(url, "http:/"))
        target = "http://" + url;
    Poco::URI uri(target);
    const std::string scheme = Poco::toLower(uri.getScheme());
    if (scheme != "http" && scheme != "https")
        throw Poco::Exception("unsupported scheme '" + uri.getScheme() + "'");
    if (scheme == "http" && !isLoopbackHost(uri.getHost()))
        throw Poco::Exception("plain HTTP is accepted only for a loopback address; use https");
    theLog().debug(kCategory, "Request URI: ", redactUrl(uri.toString()));
    return uri;
}

std::string pathOf(const Poco::URI& uri) {
    const std::string path = uri.getPathAndQuery();
    return path.empty() ? "/" : path;
}

void addCredentials(Poco::Net::HTTPRequest& request, const Poco::URI& uri) {
    const std::string userInfo = uri.getUserInfo();
    if (userInfo.empty())
        return;
    // The parts are sent as the user meant them, not percent-encoded as a URL carries them.
    const size_t colon = userInfo.find(':');
    std::string user, password;
    Poco::URI::decode(userInfo.substr(0, colon), user);
    if (colon != std::string::npos)
        Poco::URI::decode(userInfo.substr(colon + 1), password);
    theLog().debug(kCategory, "Authenticate with ", user);
    Poco::Net::HTTPBasicCredentials(user, password).authenticate(request);
}

// Sessions that name their socket before the TCP connection is made, so that the request's
// deadline and an abort reach the connection, the TLS handshake and everything after it alike.
class PlainSession : public Poco::Net::HTTPClientSession {
public:
    PlainSession(const std::string& host, Poco::UInt16 port, std::function<void(int)> watch)
        : HTTPClientSession(host, port), watch_(std::move(watch)) {}

protected:
    void connect(const Poco::Net::SocketAddress& address) override {
        Poco::Net::StreamSocket socket(address.family());
        attachSocket(socket);
        watch_(socket.impl()->sockfd());
        HTTPClientSession::connect(address);
    }

private:
    std::function<void(int)> watch_;
};

class SecureSession : public Poco::Net::HTTPSClientSession {
public:
    // bound(true) starts the bound of one wait for the server, bound(false) ends it.
    SecureSession(const std::string& host, Poco::UInt16 port, Poco::Net::Context::Ptr context,
                  std::function<void(int)> watch, std::function<void(bool)> bound)
        : HTTPSClientSession(host, port, context), context_(context), watch_(std::move(watch)),
          bound_(std::move(bound)) {}

protected:
    void connect(const Poco::Net::SocketAddress& address) override {
        Poco::Net::StreamSocket plain(address.family());
        watch_(plain.impl()->sockfd());
        plain.connect(address, getTimeout());
        plain.setReceiveTimeout(getTimeout());
        plain.setSendTimeout(getTimeout());
        plain.setNoDelay(true);
        // The handshake, with the certificate and host name checks, on the socket already watched;
        // its reads would wait out the receive time-out more than once.
        bound_(true);
        struct End {
            std::function<void(bool)>& bound;
            ~End() { bound(false); }
        } end{bound_};
        attachSocket(Poco::Net::SecureStreamSocket::attach(plain, getHost(), context_));
    }

private:
    Poco::Net::Context::Ptr context_;
    std::function<void(int)> watch_;
    std::function<void(bool)> bound_;
};

} // namespace

// Shuts a request's socket down once its deadline passes, so that a read blocked on a server that
// trickles returns at once; and once the bound of one wait for the server (a TLS handshake, an
// answer) passes, which fails the attempt without taking the request for one that timed out. It
// keeps a duplicate of the descriptor: a socket the session closes meanwhile is never mistaken for
// another one opened under the same number.
class HttpStream::Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    Watchdog() : thread_([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        closeDuplicate();
    }

    // A request's clock starts before its socket is known.
    void start(Clock::time_point deadline) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closeDuplicate();
            deadline_ = deadline;
            fired_ = false;
            bound_ = Clock::time_point::max();
            expired_ = false;
        }
        wake_.notify_all();
    }
    // The request's socket, shut down at once when its time ran out already.
    void watch(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        closeDuplicate();
        if (fd >= 0)
            fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if ((fired_ || expired_) && fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }
    // One wait for the server ends at until (Clock::time_point::max(): no bound).
    void bound(Clock::time_point until) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bound_ = until;
        }
        wake_.notify_all();
    }
    bool expired() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return expired_;
    }
    // Only ever later: the thread wakes at the earlier one and sleeps on.
    void postpone(Clock::time_point deadline) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fired_)
            deadline_ = deadline;
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        closeDuplicate();
        deadline_ = Clock::time_point::max();
        bound_ = Clock::time_point::max();
    }
    bool fired() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }
    // Ends the request now, from any thread.
    void fireNow() {
        std::lock_guard<std::mutex> lock(mutex_);
        fired_ = true;
        deadline_ = Clock::time_point::max();
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            const Clock::time_point next = std::min(deadline_, bound_), now = Clock::now();
            if (next == Clock::time_point::max()) {
                wake_.wait(lock);
            } else if (now < next) {
                wake_.wait_until(lock, next);
            } else {
                if (now >= deadline_) {
                    fired_ = true;
                    deadline_ = Clock::time_point::max();
                } else {
                    expired_ = true;
                    bound_ = Clock::time_point::max();
                }
                if (fd_ >= 0)
                    ::shutdown(fd_, SHUT_RDWR);
            }
        }
    }
    void closeDuplicate() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point bound_ = Clock::time_point::max();
    int fd_ = -1;
    bool fired_ = false;
    bool expired_ = false;
    bool stop_ = false;
    std::thread thread_;
};

HttpStream::HttpStream(std::chrono::milliseconds timeout, HttpDeadlines deadlines)
    : timeout_(timeout), deadlines_(deadlines) {}

HttpStream::~HttpStream() = default;

HttpStream::Watchdog& HttpStream::watchdog() {
    std::lock_guard<std::mutex> lock(watchdogMutex_);
    if (!watchdog_)
        watchdog_ = std::make_unique<Watchdog>();
    return *watchdog_;
}

bool HttpStream::timedOut() const { return watchdog_ && watchdog_->fired() && !aborted_; }

void HttpStream::abort() {
    aborted_ = true;
    watchdog().fireNow();
}

void HttpStream::noteProgress() {
    // The transfer fails once some window of stallWindow holds fewer than stallBytes: with no
    // more bytes, that is stallWindow after the first moment from which fewer than stallBytes
    // have arrived.
    const auto now = std::chrono::steady_clock::now();
    progressTimes_.emplace_back(now, bytesRead_);
    const int64_t enough = bytesRead_ - deadlines_.stallBytes;
    while (progressTimes_.size() > 1 && progressTimes_.front().second <= enough)
        progressTimes_.pop_front();
    watchdog_->postpone(progressTimes_.front().first + deadlines_.stallWindow);
}

void HttpStream::closeConnection() {
    if (watchdog_) {
        watchdog_->stop();
        // A socket shut down by the watchdog serves no further request.
        if (watchdog_->fired() || watchdog_->expired())
            reusable_ = false;
    }
    if (session_)
        session_->reset();
}

void HttpStream::updateProgress() {
    const int64_t total = expectedTotal();
    progress_ = total > 0 ? static_cast<double>(bytesOnDisk_) / static_cast<double>(total) : 0.0;
}

void HttpStream::open(const std::string& url) { openWithin(url, Limit::Stall); }

void HttpStream::openWithin(const std::string& url, Limit limit) {
    const bool reuse = reusable_;
    beginRequest(limit);
    Poco::URI uri;
    try {
        uri = requestUri(url);
    } catch (const Poco::Exception& e) {
        refused_ = true;
        failConnection(url, e.displayText());
        return;
    }
    try {
        useSessionFor(uri, reuse);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, pathOf(uri), Poco::Net::HTTPMessage::HTTP_1_1);
        addCredentials(request, uri);
        const int64_t offset = resumeOffset_;
        if (offset > 0)
            request.set("Range", "bytes=" + std::to_string(offset) + "-");

        // A kept connection is watched from here; a new one from the moment it is connected.
        if (session_->connected())
            watchdog_->watch(session_->socket().impl()->sockfd());
        session_->sendRequest(request);
        Poco::Net::HTTPResponse response;
        // The answer is waited for one time-out, over TLS too, where a read that gets nothing
        // would wait it out twice.
        boundWait(true);
        std::istream& body = session_->receiveResponse(response);
        boundWait(false);
        if (body.fail() || body.bad()) {
            closeConnection();
            state_ = HttpConnectionError;
            return;
        }
        if (theLog().isEnabled(kCategory, LogDebug)) {
            std::ostringstream header;
            response.write(header);
            theLog().debug(kCategory, "Response Header: ", header.str());
        }
        takeAnswer(response, offset);
        if (ok_)
            response_ = &body;
        else
            closeConnection();
        updateProgress();
    } catch (const Poco::Exception& e) {
        failConnection(url, waitExpired() ? noAnswer() : e.displayText());
    } catch (const std::exception& e) {
        failConnection(url, waitExpired() ? noAnswer() : e.what());
    }
}

void HttpStream::boundWait(bool on) {
    watchdog_->bound(on ? std::chrono::steady_clock::now() + timeout_ : std::chrono::steady_clock::time_point::max());
}

bool HttpStream::waitExpired() const { return watchdog_ && watchdog_->expired(); }

std::string HttpStream::noAnswer() const { return "no answer within " + std::to_string(timeout_.count()) + " ms"; }

void HttpStream::beginRequest(Limit limit) {
    limit_ = limit;
    watchdog();
    const auto start = std::chrono::steady_clock::now();
    progressTimes_.assign(1, {start, 0});
    watchdog_->start(start + (limit == Limit::WholeRequest ? deadlines_.wholeRequest : deadlines_.stallWindow));
    // An abort that came before this request began ends it before it connects.
    if (aborted_)
        watchdog_->fireNow();
    state_ = HttpOpen;
    progress_ = 0.0;
    bytesRead_ = 0;
    response_ = nullptr;
    ok_ = false;
    httpStatus_ = 0;
    restartedFromZero_ = false;
    reusable_ = false;
    refused_ = false;
}

void HttpStream::useSessionFor(const Poco::URI& uri, bool reuse) {
    const bool secure = Poco::toLower(uri.getScheme()) == "https";
    if (!session_ || secure != secure_ || session_->getHost() != uri.getHost() ||
        session_->getPort() != uri.getPort()) {
        auto watch = [this](int fd) {
            watchdog_->watch(fd);
            if (watchdog_->fired())
                throw Poco::TimeoutException("no time left for the connection");
        };
        auto bound = [this](bool on) { boundWait(on); };
        if (secure)
            session_ = std::make_unique<SecureSession>(uri.getHost(), uri.getPort(), clientContext(), watch, bound);
        else
            session_ = std::make_unique<PlainSession>(uri.getHost(), uri.getPort(), watch);
        session_->setTimeout(Poco::Timespan(static_cast<long>(timeout_.count() / 1000),
                                            static_cast<long>(timeout_.count() % 1000) * 1000));
        secure_ = secure;
    } else if (!reuse) {
        // The previous answer was not read to its end: its rest must not be taken for the next one,
        // so the next connection gets a session with an empty buffer.
        session_.reset();
        useSessionFor(uri, true);
    }
}

void HttpStream::takeAnswer(const Poco::Net::HTTPResponse& response, int64_t offset) {
    httpStatus_ = static_cast<int>(response.getStatus());
    contentLength_ = response.getContentLength64();
    if (httpStatus_ == 200) {
        ok_ = true;
        if (offset > 0) {
            // The server ignored the range and sends everything from byte 0.
            restartedFromZero_ = true;
            resumeOffset_ = 0;
            bytesOnDisk_ = 0;
        }
    } else if (httpStatus_ == 206) {
        const int64_t start = response.has("Content-Range") ? contentRangeStart(response.get("Content-Range")) : -1;
        ok_ = start == offset;
        if (!ok_)
            theLog().error(kCategory, "Range answer does not start at ", offset, ": Content-Range: ",
                           response.get("Content-Range", ""));
    } else if (httpStatus_ == 416 && response.has("Content-Range")) {
        // Nothing left to send: right when the whole file is here already.
        const std::string value = response.get("Content-Range");
        const size_t slash = value.rfind('/');
        if (slash != std::string::npos) {
            uint64_t total = 0;
            if (parseUnsigned(value.substr(slash + 1), total) && total <= static_cast<uint64_t>(INT64_MAX)) {
                contentLength_ = static_cast<int64_t>(total) - offset;
                ok_ = contentLength_ == 0;
            } else {
                theLog().error(kCategory, "Bad response header: Content-Range: ", value);
                state_ = HttpErrorComplete;
            }
        }
    }
}

void HttpStream::failConnection(const std::string& url, const std::string& why) {
    theLog().error(kCategory, "Error connecting to ", redactUrl(url), ": ", why);
    ok_ = false;
    response_ = nullptr;
    closeConnection();
    state_ = HttpConnectionError;
}

bool HttpStream::hasMore() {
    if (!response_)
        return false;
    const int64_t length = contentLength_;
    // An answer without a length ends at once: its end could not be told from a lost connection.
    if (bytesRead_ >= length) {
        state_ = HttpFinished;
        response_ = nullptr;
        watchdog_->stop();
        reusable_ = length >= 0 && !watchdog_->fired();
        return false;
    }
    if (response_->good() && !watchdog_->fired())
        return true;
    // The body ended or failed before all announced bytes arrived.
    response_ = nullptr;
    closeConnection();
    state_ = bytesOnDisk_ >= expectedTotal() ? HttpErrorComplete : HttpInterrupted;
    return false;
}

int64_t HttpStream::readChunk(std::ostream& out) {
    if (!response_)
        return 0;
    // What has arrived, up to a chunk: waits only while nothing has.
    int64_t n = 0;
    if (response_->peek() != std::char_traits<char>::eof())
        n = response_->readsome(buffer_, kChunkSize);
    if (n > 0) {
        out.write(buffer_, n);
        bytesOnDisk_ = static_cast<int64_t>(out.tellp());
        bytesRead_ += n;
        updateProgress();
        if (limit_ == Limit::Stall)
            noteProgress();
    }
    if (response_->bad())
        closeConnection();
    return n;
}

bool HttpStream::getJson(const std::string& url, boost::property_tree::ptree& tree) {
    std::ostringstream text;
    openWithin(url, Limit::WholeRequest);
    if (ok_ && contentLength_ > kMaxJsonBytes) {
        theLog().error(kCategory, "Response too large: ", static_cast<int64_t>(contentLength_), " bytes");
        response_ = nullptr;
        closeConnection();
        return false;
    }
    while (ok_ && hasMore())
        readChunk(text);
    if (!ok_ || state_ != HttpFinished) {
        if (timedOut())
            theLog().error(kCategory, "No whole answer from ", redactUrl(url), " within ",
                           deadlines_.wholeRequest.count(), " ms");
        return false;
    }
    const std::string body = text.str();
    if (!nestingWithin(body, 64)) {
        theLog().error(kCategory, "Invalid json format Response: nesting too deep");
        return false;
    }
    try {
        std::istringstream in(body);
        boost::property_tree::ptree parsed;
        boost::property_tree::read_json(in, parsed);
        tree.swap(parsed);
    } catch (const boost::property_tree::json_parser_error& e) {
        theLog().error(kCategory, "Invalid json format Response: ", e.what());
        return false;
    }
    return true;
}

} // namespace Ondrel::UpdateManager
