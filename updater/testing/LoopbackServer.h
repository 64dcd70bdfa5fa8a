#pragma once
// A scripted HTTP/1.1 server for tests. It listens on 127.0.0.1 at a port the system picks, never
// contacts any other address, answers each path from a script of routes and records every request.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Poco::Net {
class ServerSocket;
class StreamSocket;
} // namespace Poco::Net

namespace Ondrel::testkit {

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Answer a Range request with 206 (or 416 past the end); otherwise always the whole body.
    bool honourRange = true;
    bool sendContentLength = true;
    bool chunked = false;
    // Close after this many body bytes, cleanly (FIN) or with a reset (RST).
    int64_t dropAfter = -1;
    bool dropWithReset = false;
    // Send the body in pieces of this many bytes with a pause after each (0: all at once).
    size_t tricklePiece = 0;
    std::chrono::milliseconds tricklePause{0};
    // Wait this long before answering (the server gives up early when it is stopped).
    std::chrono::milliseconds delay{0};
    // Close the connection once the request is read, before any byte of an answer.
    bool closeBeforeAnswer = false;
    // When set, a request without exactly this Authorization value gets 401.
    std::optional<std::string> requireAuthorization;
};

struct RecordedRequest {
    std::string method, target, version;
    std::map<std::string, std::string> headers; // names in lower case
    std::string header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A certificate and its key (PEM files) for a server that speaks HTTPS.
struct TlsFiles {
    std::string certificate, privateKey;
};

class LoopbackServer {
public:
    LoopbackServer();
    explicit LoopbackServer(const TlsFiles& tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string base() const;
    // "https://127.0.0.1:PORT" for a server made with TlsFiles.
    // Routes of one path are used in the order added; the last one repeats. Unknown paths get 404.
    void addRoute(const std::string& path, Route route);
    void clearRoutes();
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsFor(const std::string& path) const;
    // Connections accepted so far, a TLS handshake that failed included.
    size_t connections() const { return accepted_.load(); }
    // Waits (bounded) until at least n requests arrived.
    bool waitForRequests(size_t n, std::chrono::milliseconds limit) const;

private:
    void acceptLoop();
    void serve(Poco::Net::StreamSocket socket);
    Route nextRoute(const std::string& path);
    bool pause(std::chrono::milliseconds d);

    void startListening();

    std::unique_ptr<Poco::Net::ServerSocket> listener_;
    std::shared_ptr<void> tls_; // the server's TLS context, when it speaks HTTPS
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> accepted_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::deque<Route>> routes_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Sits in front of a server on 127.0.0.1 and hands its bytes to the client one at a time with a
// pause after each, from the first byte of the connection (a TLS handshake included); the
// client's bytes pass at once.
class TrickleProxy {
public:
    TrickleProxy(uint16_t target, std::chrono::milliseconds pause);
    ~TrickleProxy();
    TrickleProxy(const TrickleProxy&) = delete;
    TrickleProxy& operator=(const TrickleProxy&) = delete;
    uint16_t port() const { return port_; }

private:
    void relay(int client);

    uint16_t target_;
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

} // namespace Ondrel::testkit
