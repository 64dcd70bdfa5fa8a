/*
 * Moves log text from many threads to one stream. A thread claims a ring on its first write and is
 * from then on its producer, while flush() is the consumer, so the atomic read and write positions
 * are enough to hand bytes over. Banners, warnings and flushed blocks all leave under outMutex_,
 * which keeps them whole. The writer thread can be stopped and started again, and CLog adds the
 * category filter, the record layout and the sink on top.
 */
#include "Log.h"

#include "Platform.h"

#include <chrono>
#include <cstring>
#include <iomanip>

const char* logLevelText(int level) {
    static const char* const texts[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
    return level >= 0 && level <= 6 ? texts[level] : "";
}

// One zeroed block holds it all: 20 rings of 10000 bytes, then 10001 bytes of scratch, 210001 in
// total.
CLogBuffers::CLogBuffers(std::ostream& out)
    : modulePath_(Ondrel::platform::modulePath()), out_(out),
      buffer_(new char[kRings * kRingSize + kRingSize + 1]()) {}

CLogBuffers::~CLogBuffers() { stopThread(); }

void CLogBuffers::print(const std::string& text, bool flushNow) {
    std::lock_guard<std::mutex> lock(outMutex_);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (flushNow)
        out_.flush();
}

void CLogBuffers::write(const char* text, size_t length) {
    if (!held_)
        startThread();
    const long self = Ondrel::platform::currentThreadId();
    RingHeader* ring = nullptr;
    int index = 0;
    for (; index < kRings; ++index) {
        RingHeader& h = headers_[index];
        // A ring claimed a moment ago may still show owner 0, so another thread passes it by.
        // Claims are never given back, so a thread finds the same ring on each call.
        if (h.claimed.load(std::memory_order_acquire)) {
            if (h.owner.load(std::memory_order_acquire) == self) {
                ring = &h;
                break;
            }
            continue;
        }
        bool expected = false;
        if (h.claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            h.owner.store(self, std::memory_order_release);
            ring = &h;
            break;
        }
    }
    const std::string record(text, length);
    if (!ring) {
        print("WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n" + record + "\n");
        return;
    }
    // Only the owner moves write, so a relaxed load is enough; the acquire on read pairs with the
    // release in flush(), after which the bytes it has copied may be overwritten.
    const int w = ring->write.load(std::memory_order_relaxed);
    const int r = ring->read.load(std::memory_order_acquire);
    // Unread bytes: [r, w) or [r, end) + [0, w). A record must leave at least one byte free so that
    // a full ring is never mistaken for an empty one; one that does not fit goes straight to the
    // output with the warning instead of overwriting what the writer has not read yet.
    const int unread = w >= r ? w - r : kRingSize - r + w;
    if (unread + static_cast<int>(length) >= kRingSize) {
        print(" [WRITE] Writing too fast, no time to read ! Msg: " + record + "\n");
        return;
    }
    char* base = buffer_.get() + static_cast<size_t>(index) * kRingSize;
    const int len = static_cast<int>(length);
    int next;
    // With w = 9990 and 30 bytes, 10 go to the end, 20 to the start, and next is 20. A record that
    // ends exactly at the end leaves write at 10000, and the one after it starts at 0.
    if (w + len <= kRingSize) {
        std::memcpy(base + w, text, length);
        next = w + len;
    } else {
        const int first = kRingSize - w;
        std::memcpy(base + w, text, static_cast<size_t>(first));
        std::memcpy(base, text + first, static_cast<size_t>(len - first));
        next = len - first;
    }
    ring->write.store(next, std::memory_order_release);
}

void CLogBuffers::flush() {
    // The scratch area and the read positions serve every call, so two flushes must not overlap.
    char* scratch = buffer_.get() + static_cast<size_t>(kRings) * kRingSize;
    for (int i = 0; i < kRings; ++i) {
        RingHeader& h = headers_[i];
        if (!h.claimed.load(std::memory_order_acquire))
            continue;
        const int r = h.read.load(std::memory_order_relaxed);
        const int w = h.write.load(std::memory_order_acquire);
        if (r == w)
            continue;
        const char* base = buffer_.get() + static_cast<size_t>(i) * kRingSize;
        size_t n = 0;
        if (r < w) {
            n = static_cast<size_t>(w - r);
            std::memcpy(scratch, base + r, n);
        } else {
            const size_t tail = static_cast<size_t>(kRingSize - r);
            std::memcpy(scratch, base + r, tail);
            std::memcpy(scratch + tail, base, static_cast<size_t>(w));
            n = tail + static_cast<size_t>(w);
        }
        // The bytes are in scratch by now, so the owner may reuse the space before the slower
        // output is done.
        h.read.store(w, std::memory_order_release);
        scratch[n] = '\0';
        std::lock_guard<std::mutex> lock(outMutex_);
        out_.write(scratch, static_cast<std::streamsize>(n));
        out_.flush();
    }
}

void CLogBuffers::writerLoop() {
    while (!stop_.load()) {
        flush();
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_.load(); });
    }
    flush();
}

bool CLogBuffers::writerRunning() const { return !stop_.load(); }

void CLogBuffers::startThread() {
    if (!stop_.load(std::memory_order_acquire))
        return;
    // Decided under the mutex: two threads starting the writer at once must not both start one.
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (writer_.valid())
        return;
    print("LOG - START THREAD " + modulePath_ + "\n");
    // Cleared before the launch, since a writer that still saw the flag set would leave its loop
    // at once.
    stop_.store(false);
    writer_ = std::async(std::launch::async, [this] { writerLoop(); });
}

void CLogBuffers::stopThread() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!writer_.valid())
        return;
    print("LOG - STOP THREAD asked " + modulePath_ + "\n");
    {
        std::lock_guard<std::mutex> wakeLock(wakeMutex_);
        // Set under wakeMutex_, so that the writer cannot test the flag, miss the notification and
        // then sleep out its 200 ms.
        stop_.store(true);
    }
    wake_.notify_all();
    // Waits for the last flush and leaves the future invalid, which is what lets startThread()
    // launch a writer again.
    writer_.get();
    print("LOG FLUSH DONE " + modulePath_ + "\n");
}

CLog::CLog() : CLog(std::cout) {}

CLog::CLog(std::ostream& out) : CLogBuffers(out) {
    out_.clear();
    print("#### Log engine initialization.\n");
    startTime_ = Ondrel::platform::systemTime100ns();
    startThread();
}

CLog::~CLog() {
    stopThread();
    print("#### Log engine destruction.\n");
}

void CLog::setFilter(const std::string& category, int minimumLevel) { filter_[category] = minimumLevel; }

// A category without an entry is off at every level; with a minimum of 3, level 3 passes and level
// 2 does not.
bool CLog::isEnabled(const std::string& category, int level) const {
    const auto it = filter_.find(category);
    return it != filter_.end() && level >= it->second;
}

std::string CLog::formatRecord(const std::string& category, int level, const std::string& message) const {
    std::ostringstream s;
    // From 100 ns units to milliseconds: 25000000 / 10000 = 2500.
    const int64_t elapsed = (Ondrel::platform::systemTime100ns() - startTime_) / 10000;
    s << "[LOG] " << std::left << std::setw(6) << elapsed << " | " << std::setw(5) << Ondrel::platform::currentThreadId()
      << " | " << std::setw(15) << category << " | " << std::setw(6) << logLevelText(level) << " | " << message << "\n";
    return s.str();
}

void CLog::write(const std::string& category, int level, const std::ostringstream& message) {
    const std::string record = formatRecord(category, level, message.str());
    // The ring gets at most 9999 bytes, since a longer record could never fit; the sink gets the
    // whole text, on the calling thread.
    CLogBuffers::write(record.data(), std::min(record.size(), kMaxRecord));
    if (Sink* sink = sink_.load())
        sink->record(record);
}
