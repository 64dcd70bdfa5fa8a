#pragma once
// The updater's diagnostic log: records are filtered, formatted on the calling thread, stored in
// that thread's ring without a lock, and copied to the output by one writer every 200 ms.
#include "Singleton.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

enum LogLevel : int { LogDebug = 0, LogInfo = 1, LogNotice = 2, LogWarning = 3, LogError = 4, LogExcept = 5, LogAssert = 6 };

const char* logLevelText(int level);

class CLogBuffers {
public:
    static constexpr int kRings = 20;
    static constexpr int kRingSize = 10000;
    static constexpr size_t kMaxRecord = 9999;

    explicit CLogBuffers(std::ostream& out);
    ~CLogBuffers();
    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Stores length bytes (at most kMaxRecord) in the calling thread's ring.
    void write(const char* text, size_t length);
    // Copies every ring's unread bytes to the output.
    void flush();
    void startThread();
    void stopThread();
    bool writerRunning() const;
    // Tests that drive flush() themselves keep the writer from starting.
    void holdWriter(bool hold) { held_ = hold; }

protected:
    // Writes to the shared output, serialised with the writer and the banners.
    void print(const std::string& text, bool flushNow = true);
    const std::string modulePath_;
    std::ostream& out_;

private:
    void writerLoop();

    struct alignas(64) RingHeader {
        std::atomic<long> owner{0};
        std::atomic<bool> claimed{false};
        std::atomic<int> read{0};
        std::atomic<int> write{0};
    };

    std::mutex threadMutex_;
    std::mutex outMutex_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{true};
    std::atomic<bool> held_{false};
    std::future<void> writer_;
    // The rings, then a scratch area that holds a full ring's text and its terminating zero.
    std::unique_ptr<char[]> buffer_;
    std::array<RingHeader, kRings> headers_;
};

class CLog : public CLogBuffers, public CSingleton<CLog> {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void record(const std::string& text) = 0;
    };

    CLog();
    explicit CLog(std::ostream& out);
    ~CLog() override;

    bool isEnabled(const std::string& category, int level) const;
    std::string formatRecord(const std::string& category, int level, const std::string& message) const;
    void write(const std::string& category, int level, const std::ostringstream& message);

    template <typename... Values>
    void log(const char* category, int level, const Values&... values) {
        const std::string cat(category);
        if (!isEnabled(cat, level))
            return;
        std::ostringstream message;
        (message << ... << values);
        write(cat, level, message);
    }
    template <typename... V> void debug(const char* c, const V&... v) { log(c, LogDebug, v...); }
    template <typename... V> void info(const char* c, const V&... v) { log(c, LogInfo, v...); }
    template <typename... V> void notice(const char* c, const V&... v) { log(c, LogNotice, v...); }
    template <typename... V> void warning(const char* c, const V&... v) { log(c, LogWarning, v...); }
    template <typename... V> void error(const char* c, const V&... v) { log(c, LogError, v...); }

    // The updater runs with the filter empty; tools and tests set it before logging starts.
    void setFilter(const std::string& category, int minimumLevel);
    void setSink(Sink* sink) { sink_.store(sink); }

private:
    std::map<std::string, int, std::less<>> filter_;
    std::atomic<Sink*> sink_{nullptr};
    int64_t startTime_;
};

// Shorthand for the process-wide log.
inline CLog& theLog() { return *CLog::getInstance(); }
