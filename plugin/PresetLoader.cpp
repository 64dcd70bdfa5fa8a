/*
 * A worker thread sleeps on a semaphore, folds the waiting wakes into one load, then publishes the
 * request count that load covers.
 */
#include "PresetLoader.h"

namespace morvox {

// thread_ is declared last, so the members run() uses exist before it starts.
PresetLoader::PresetLoader(std::function<void()> load) : load_(std::move(load)), thread_([this] { run(); }) {}

PresetLoader::~PresetLoader() { stop(); }

void PresetLoader::request() noexcept
{
    if (stopping_.load(std::memory_order_relaxed))
        return;
    requested_.fetch_add(1, std::memory_order_release);
    wake_.release();
}

void PresetLoader::stop()
{
    if (!stopping_.exchange(true))
        wake_.release();
    // A load that calls stop() cannot join its own thread.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool PresetLoader::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (served_.load(std::memory_order_acquire) != requested_.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void PresetLoader::run()
{
    for (;;) {
        wake_.acquire();
        while (wake_.try_acquire()) {
        }
        if (stopping_.load(std::memory_order_acquire))
            return;
        // Read before the load: if 3 were asked and a fourth comes meanwhile, served_ becomes 3
        // and the new wake brings another pass.
        const uint32_t asked = requested_.load(std::memory_order_acquire);
        try {
            load_();
        } catch (...) {
            // A load that fails leaves the sound as it was.
        }
        // Stored after a failed load too, or waitUntilIdle would time out.
        served_.store(asked, std::memory_order_release);
    }
}

} // namespace morvox
