#pragma once
// For tests: work that may hang on a fault runs on a thread of its own, so that the test fails
// instead of hanging. A hung thread is left behind, holding what it captured.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace morvox {

template <class Work>
bool endsWithin(std::chrono::seconds limit, Work work)
{
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([done, work = std::move(work)]() mutable {
        {
            // What the work holds goes before the caller hears that it ended.
            Work job = std::move(work);
            job();
        }
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

} // namespace morvox
