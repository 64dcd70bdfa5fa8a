#pragma once
// Loads presets that the audio thread asks for (a MIDI program change) on a thread of its own, so
// that the audio thread never reads a file or allocates. Requests that come faster than loads
// are coalesced: the loader always takes the newest place.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <thread>

namespace morvox {

class PresetLoader {
public:
    explicit PresetLoader(std::function<void()> load);
    ~PresetLoader();
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // [audio thread] No lock, no allocation, no waiting.
    void request() noexcept;
    // Ends the thread after the load in progress; later requests are dropped.
    void stop();
    // [tests] Whether every request so far has been served within the time.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

private:
    void run();

    std::function<void()> load_;
    std::atomic<uint32_t> requested_{0};
    std::atomic<uint32_t> served_{0};
    std::atomic<bool> stopping_{false};
    std::counting_semaphore<> wake_{0};
    std::thread thread_;
};

} // namespace morvox
