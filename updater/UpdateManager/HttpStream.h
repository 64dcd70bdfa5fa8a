#pragma once
// The update engine's only HTTP client: one GET at a time over a session kept between requests,
// resumable from a byte offset, with the body handed out in chunks of at most 8192 bytes.
//
// Plain HTTP is spoken only to loopback addresses; anything else must be HTTPS, whose server
// certificate is verified against the system's trusted authorities.
#include <atomic>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace Poco {
class URI;
namespace Net {
class HTTPClientSession;
class HTTPResponse;
} // namespace Net
} // namespace Poco

namespace Ondrel::UpdateManager {

enum HttpStreamState : int {
    HttpOpen = 0,
    HttpFinished = 1,
    HttpErrorComplete = 3,
    HttpInterrupted = 4,
    HttpConnectionError = 5,
};

// The URL with the password of its user information removed, for log lines.
std::string redactUrl(const std::string& url);
// True for "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);

// How long a request may take in all. A server that sends a byte every few seconds never lets a
// socket read time out, so these limits hold across reads.
struct HttpDeadlines {
    // A getJson request (the catalogue), from connecting to its last byte.
    std::chrono::milliseconds wholeRequest = std::chrono::seconds(30);
    // A transfer fails when it moves fewer than stallBytes in some stallWindow.
    std::chrono::milliseconds stallWindow = std::chrono::seconds(60);
    int64_t stallBytes = 16 * 1024;
};

class HttpStream {
public:
    static constexpr size_t kChunkSize = 8192;
    // Largest catalogue answer getJson accepts.
    static constexpr int64_t kMaxJsonBytes = 1 << 20;

    explicit HttpStream(std::chrono::milliseconds timeout = std::chrono::seconds(10), HttpDeadlines deadlines = {});
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    void setResumeOffset(int64_t offset) { resumeOffset_ = offset; }
    // Sends one GET and reads the response header. From here the transfer is held to the stall
    // rule until the body is read or the stream closed.
    void open(const std::string& url);
    bool isOk() const { return ok_; }
    int state() const { return state_; }
    int httpStatus() const { return httpStatus_; }
    // True when a ranged request was answered with the whole body from byte 0: the output must be
    // emptied before the body is written to it.
    bool restartedFromZero() const { return restartedFromZero_; }
    int64_t expectedTotal() const { return resumeOffset_ + contentLength_; }
    int64_t contentLength() const { return contentLength_; }
    int64_t resumeOffset() const { return resumeOffset_; }
    double progress() const { return progress_; }
    int64_t bytesOnDisk() const { return bytesOnDisk_; }
    void resetBytesOnDisk() { bytesOnDisk_ = 0; }

    bool hasMore();
    int64_t readChunk(std::ostream& out);
    // Held to the whole-request deadline.
    bool getJson(const std::string& url, boost::property_tree::ptree& tree);
    // True when the last request ended because one of its deadlines passed.
    bool timedOut() const;
    // [any thread] Ends the request under way at once, whatever it waits for (connection, TLS
    // handshake, answer, body), and every later one until clearAbort.
    void abort();
    void clearAbort() { aborted_ = false; }
    bool aborted() const { return aborted_; }
    // True when the last request was refused here before anything was sent (a scheme or a plain
    // HTTP host this client does not speak to): asking again cannot help.
    bool refused() const { return refused_; }
    const HttpDeadlines& deadlines() const { return deadlines_; }

private:
    class Watchdog;
    enum class Limit { Stall, WholeRequest };

    void openWithin(const std::string& url, Limit limit);
    Watchdog& watchdog();
    // One wait for the server (a TLS handshake, the answer's header) is held to the time-out of a
    // read, however often the reads under it would wait; on starts it, off ends it.
    void boundWait(bool on);
    bool waitExpired() const;
    std::string noAnswer() const;
    // Forgets the previous request and starts the clock of the new one.
    void beginRequest(Limit limit);
    // A session for the URI's server; one kept from before serves only when its last answer was
    // read to its end (reuse).
    void useSessionFor(const Poco::URI& uri, bool reuse);
    // What the response header says of the body to come, offset being the byte the request asked from.
    void takeAnswer(const Poco::Net::HTTPResponse& response, int64_t offset);
    void noteProgress();
    void closeConnection();
    void failConnection(const std::string& url, const std::string& why);
    void updateProgress();

    std::unique_ptr<Poco::Net::HTTPClientSession> session_;
    bool secure_ = false;
    bool reusable_ = false; // the previous answer was read to its end
    std::chrono::milliseconds timeout_;
    std::istream* response_ = nullptr;
    char buffer_[kChunkSize];
    int64_t bytesRead_ = 0;
    std::atomic<double> progress_{0.0};
    std::atomic<int64_t> bytesOnDisk_{0};
    int state_ = HttpOpen;
    int httpStatus_ = 0;
    bool ok_ = false;
    bool restartedFromZero_ = false;
    std::atomic<int64_t> contentLength_{0};
    std::atomic<int64_t> resumeOffset_{0};
    HttpDeadlines deadlines_;
    Limit limit_ = Limit::Stall;
    // The stall rule's record of this request: (time, bytes read by then), oldest first.
    std::deque<std::pair<std::chrono::steady_clock::time_point, int64_t>> progressTimes_;
    std::mutex watchdogMutex_; // makes the watchdog once, for abort from another thread
    std::unique_ptr<Watchdog> watchdog_;
    std::atomic<bool> aborted_{false};
    bool refused_ = false;
};

} // namespace Ondrel::UpdateManager
