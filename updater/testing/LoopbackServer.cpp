/*
 * Answers scripted HTTP and HTTPS requests on 127.0.0.1. One thread accepts connections and gives
 * each its own thread, which gathers bytes up to the blank line, records the request, takes the
 * next route for its target and sends the answer, possibly delayed, trickled or cut short. Route
 * scripts, recorded requests and connection threads share one mutex; a condition variable signals
 * new requests and the stop. Loops check the stop flag between short waits, and the acceptor is
 * joined before the connection threads so that no thread is added meanwhile. A separate TCP relay
 * slows a server's bytes on their way to the client.
 */
#include "LoopbackServer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ondrel::testkit {

namespace {

// Finished threads count too, because their handles stay in connections_ until the destructor.
// This bounds the connections served over the server's whole life, not those open at one moment.
constexpr size_t kMaxConnections = 512;
// Tested before each read while the blank line is still missing, so a head can grow past this by
// up to one read of 4096 bytes.
constexpr size_t kMaxHeaderBytes = 16384;
// Ends both accept loops even if the owner is never destroyed. Connections already open go on
// until stop_ is set.
constexpr auto kMaxLifetime = std::chrono::minutes(3);

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// sendBytes may take only part of the data, so this loops until all of it is gone. Exceptions
// become false, because one that escaped a connection thread would terminate the test process.
bool sendAll(Poco::Net::StreamSocket& s, const std::string& data) {
    size_t sent = 0;
    try {
        while (sent < data.size()) {
            const int n = s.sendBytes(data.data() + sent, static_cast<int>(data.size() - sent));
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
    } catch (const Poco::Exception&) {
        return false;
    }
    return true;
}

// "bytes=N-" -> N, or -1.
int64_t rangeStart(const std::string& value) {
    if (value.rfind("bytes=", 0) != 0)
        return -1;
    int64_t n = 0;
    size_t i = 6;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
        n = n * 10 + (value[i] - '0');
    // At least one digit and then a dash are needed: "bytes=5-" gives 5, while "bytes=-5" and
    // "bytes=5" give -1, which answerFor treats as no range at all.
    return i > 6 && i < value.size() && value[i] == '-' ? n : -1;
}


// The request line and the headers (names lower-cased) of one request's head.
RecordedRequest parseRequest(const std::string& text) {
    RecordedRequest req;
    std::istringstream head(text);
    std::string line;
    std::getline(head, line);
    // getline splits at the line feed alone, so the carriage return is still there. The last line
    // of the head has none, since serve cuts the text before the final CRLF pair, hence the test.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::istringstream first(line);
    first >> req.method >> req.target >> req.version;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // For a value of nothing but spaces find_first_not_of gives npos, and erase then clears
        // the whole string.
        value.erase(0, value.find_first_not_of(' '));
        // Assignment means that a header sent twice keeps its last value.
        req.headers[lower(line.substr(0, colon))] = value;
    }
    return req;
}

// What a route answers to a request: its own answer, or 401 for a missing authorization, or the
// part a range asks for.
struct Answer {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Answer answerFor(const Route& route, const RecordedRequest& req) {
    // Works on copies, so a route that repeats is not changed by the 401 or the range cut below.
    Answer a{route.status, route.body, route.headers};
    int& status = a.status;
    std::string& body = a.body;
    auto& headers = a.headers;
    // Checked before the range, so an unauthorized request never gets a 206 or 416. The route's
    // own headers stay on the 401.
    if (route.requireAuthorization && req.header("authorization") != *route.requireAuthorization) {
        status = 401;
        body = "unauthorized";
    } else if (status == 200 && route.honourRange && !req.header("range").empty()) {
        const int64_t start = rangeStart(req.header("range"));
        const int64_t total = static_cast<int64_t>(body.size());
        if (start >= total) {
            status = 416;
            headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
            body.clear();
        } else if (start >= 0) {
            status = 206;
            headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                      std::to_string(total - 1) + "/" + std::to_string(total));
            body = body.substr(static_cast<size_t>(start));
        }
    }
    return a;
}

// The status line and the headers.
std::string answerHead(const Route& route, const Answer& a, bool closeAfter) {
    const int status = a.status;
    const std::string& body = a.body;
    const auto& headers = a.headers;
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [k, v] : headers)
        out += k + ": " + v + "\r\n";
    // Chunked framing takes the place of a length, as HTTP/1.1 does not allow both. The length is
    // that of the whole body even when dropAfter cuts the sending short, which is how a client can
    // notice the loss.
    if (route.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (route.sendContentLength)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Without a length or chunks, the end of the connection is what marks the end of the body.
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

} // namespace

LoopbackServer::LoopbackServer() { startListening(); }

LoopbackServer::LoopbackServer(const TlsFiles& tls) {
    Poco::Net::initializeSSL();
    auto* context = new Poco::Net::Context(Poco::Net::Context::SERVER_USE, tls.privateKey, tls.certificate, "",
                                           Poco::Net::Context::VERIFY_NONE);
    // Held as shared_ptr<void> so that the header needs no Poco TLS types; serve casts it back to
    // exactly this type. It must be set before startListening, because connection threads read it
    // without a lock.
    tls_ = std::make_shared<Poco::Net::Context::Ptr>(context);
    startListening();
}

void LoopbackServer::startListening() {
    // Port 0 lets the system pick a free one, which is read back before the thread starts. The
    // thread comes last, as it uses listener_ at once.
    listener_ = std::make_unique<Poco::Net::ServerSocket>(Poco::Net::SocketAddress("127.0.0.1", 0), 64);
    port_ = listener_->address().port();
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    changed_.notify_all();
    acceptor_.join();
    // The handles are moved out under the lock but joined without it: connection threads take the
    // same mutex to record requests and to pause, so joining while holding it could deadlock.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& t : connections)
        t.join();
}

std::string LoopbackServer::base() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void LoopbackServer::addRoute(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path].push_back(std::move(route));
}

// Later requests get 404 until routes are added again; the recorded requests are kept.
void LoopbackServer::clearRoutes() {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.clear();
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requestsFor(const std::string& path) const {
    // requests() takes the lock and returns a copy, so this must not be called with mutex_ held.
    // Targets are compared as sent, query string included.
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.target == path)
            out.push_back(r);
    return out;
}

bool LoopbackServer::waitForRequests(size_t n, std::chrono::milliseconds limit) const {
    // Counts all requests since the server started, not since this call, so it returns at once if
    // n have already arrived. False means that the limit ran out first.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

Route LoopbackServer::nextRoute(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find(path);
    if (it == routes_.end() || it->second.empty()) {
        Route r;
        r.status = 404;
        r.body = "not found";
        return r;
    }
    // Returned by value so that serve can use it without the lock. Routes A and B for one path are
    // answered as A, B, B and so on, because the last one is never popped.
    Route r = it->second.front();
    if (it->second.size() > 1)
        it->second.pop_front();
    return r;
}

bool LoopbackServer::pause(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mutex_);
    // True when the full time passed, false when the server is stopping. New requests signal
    // changed_ too; the predicate sends those wake-ups back to waiting.
    return !changed_.wait_for(lock, d, [&] { return stop_.load(); });
}

void LoopbackServer::acceptLoop() {
    const auto deadline = std::chrono::steady_clock::now() + kMaxLifetime;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        try {
            // The 50 ms limit lets the loop look at stop_ and the deadline even when no client
            // comes.
            if (!listener_->poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                continue;
            // The connection thread holds the only reference, so the socket is closed there.
            auto socket = std::make_unique<Poco::Net::StreamSocket>(listener_->acceptConnection());
            // Counted before the limit below, so connections() includes those turned away. For
            // them the continue destroys the socket and so closes it.
            ++accepted_;
            std::lock_guard<std::mutex> lock(mutex_);
            if (connections_.size() >= kMaxConnections)
                continue;
            connections_.emplace_back([this, p = socket.release()] {
                std::unique_ptr<Poco::Net::StreamSocket> own(p);
                serve(*own);
            });
        } catch (const Poco::Exception&) {
        }
    }
}

void LoopbackServer::serve(Poco::Net::StreamSocket socket) {
    if (tls_) {
        try {
            // Up to 5 seconds for a read during the handshake, so a silent client cannot hold the
            // thread for good.
            socket.setReceiveTimeout(Poco::Timespan(5, 0));
            Poco::Net::SecureStreamSocket secure =
                Poco::Net::SecureStreamSocket::attach(socket, *std::static_pointer_cast<Poco::Net::Context::Ptr>(tls_));
            // Done here rather than at the first read, so a client that refuses the certificate
            // shows up in connections() but not in requests().
            secure.completeHandshake();
            socket = secure;
        } catch (const Poco::Exception&) {
            return; // a client that refuses our certificate
        }
    }
    // A short timeout is not an error below: it only brings the loop back to its check of stop_,
    // with pending kept.
    socket.setReceiveTimeout(Poco::Timespan(0, 50000));
    std::string pending;
    char buf[4096];
    while (!stop_) {
        // Anything but an HTTP request line (a TLS handshake, say) ends the connection at once.
        if (!pending.empty() && !std::isupper(static_cast<unsigned char>(pending[0])))
            return;
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (pending.size() > kMaxHeaderBytes)
                return;
            int n = 0;
            try {
                n = socket.receiveBytes(buf, sizeof buf);
            } catch (const Poco::TimeoutException&) {
                continue;
            } catch (const Poco::Exception&) {
                return;
            }
            if (n <= 0)
                return;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        const RecordedRequest req = parseRequest(pending.substr(0, end));
        // Only the head and its blank line are removed. Bytes that follow are taken as the next
        // request, so pipelined requests work, but a request with a body is not supported.
        pending.erase(0, end + 4);
        {
            // Recorded before any delay or drop, so a test can wait for a request that never gets
            // an answer.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req);
        }
        changed_.notify_all();

        // Each request uses up a step of the script, one answered with 401 included.
        const Route route = nextRoute(req.target);
        if (route.delay.count() > 0 && !pause(route.delay))
            return;
        if (route.closeBeforeAnswer)
            return;
        const Answer answer = answerFor(route, req);
        const bool closeAfter = !route.sendContentLength || route.dropAfter >= 0;
        const std::string out = answerHead(route, answer, closeAfter);
        const std::string& body = answer.body;
        std::string payload = body;
        if (route.chunked) {
            std::ostringstream c;
            // A body of 2500 bytes becomes chunks headed 3e8, 3e8 and 1f4 (1000, 1000 and 500 in
            // hex), then the closing chunk of size 0.
            for (size_t at = 0; at < body.size(); at += 1000) {
                const std::string piece = body.substr(at, 1000);
                c << std::hex << piece.size() << "\r\n" << piece << "\r\n";
            }
            c << "0\r\n\r\n";
            payload = c.str();
        }
        // The limit counts payload bytes after the head, chunk framing included. With 0 the client
        // gets just the head; a limit beyond the payload sends all of it and still closes.
        if (route.dropAfter >= 0) {
            payload = payload.substr(0, std::min(payload.size(), static_cast<size_t>(route.dropAfter)));
            sendAll(socket, out + payload);
            if (route.dropWithReset) {
                // Linger switched on with a time of zero makes close send a reset instead of the
                // normal FIN.
                struct linger l {1, 0};
                ::setsockopt(socket.impl()->sockfd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
            } else {
                try {
                    socket.shutdownSend();
                } catch (const Poco::Exception&) {
                }
            }
            socket.close();
            return;
        }
        if (route.tricklePiece > 0) {
            if (!sendAll(socket, out))
                return;
            for (size_t at = 0; at < payload.size(); at += route.tricklePiece) {
                // The pause follows the last piece too, and a stop during it ends the connection.
                if (!sendAll(socket, payload.substr(at, route.tricklePiece)) || !pause(route.tricklePause))
                    return;
            }
        } else if (!sendAll(socket, out + payload)) {
            return;
        }
        if (closeAfter) {
            try {
                socket.shutdownSend();
            } catch (const Poco::Exception&) {
            }
            socket.close();
            return;
        }
    }
}

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Waits (at most 50 ms) until fd can be read.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Also true for an error or hang-up on fd, so the call that follows has to handle failure.
    return ::poll(&p, 1, 50) > 0;
}

} // namespace

TrickleProxy::TrickleProxy(uint16_t target, std::chrono::milliseconds pause) : target_(target), pause_(pause) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    // On failure port_ stays 0 and no thread is started, which is why the destructor tests
    // joinable.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        const auto deadline = std::chrono::steady_clock::now() + kMaxLifetime;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            if (!readable(listener_))
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            relays_.emplace_back([this, client] { relay(client); });
        }
    });
}

TrickleProxy::~TrickleProxy() {
    stop_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    // No lock is needed: the acceptor was the only other user of relays_ and has been joined.
    for (auto& t : relays_)
        t.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void TrickleProxy::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(target_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
        std::string toClient;
        auto lastSent = std::chrono::steady_clock::now();
        char buf[4096];
        while (!stop_) {
            // The 10 ms limit keeps the trickle and the check of stop_ going while both sides are
            // silent.
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            ::poll(p, 2, 10);
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0 || ::send(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    break;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                // When the server has closed, the relay goes on until the bytes already gathered
                // have reached the client.
                if (n <= 0 && toClient.empty())
                    break;
                if (n > 0)
                    toClient.append(buf, static_cast<size_t>(n));
            }
            // lastSent starts at the connect, so the first byte waits for the pause as well.
            if (!toClient.empty() && std::chrono::steady_clock::now() - lastSent >= pause_) {
                if (::send(client, toClient.data(), 1, MSG_NOSIGNAL) != 1)
                    break;
                toClient.erase(0, 1);
                lastSent = std::chrono::steady_clock::now();
            }
        }
    }
    ::close(server);
    ::close(client);
}

} // namespace Ondrel::testkit
