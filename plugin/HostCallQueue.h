#pragma once
// Calls into the host that wait for the host's own editor thread. Hosts take editor callbacks
// (size window, the begin and end of an edit, automate) on the thread that calls the editor: they
// resize or close their window inside them with GUI toolkits that are not thread-safe, and may
// hold a lock of theirs around every call into the plug-in. Code on the GUI's message thread
// and every other thread of ours leave their calls here; the host's thread makes them, in order,
// the next time it calls the editor.
//
// Both ends run off the audio thread: a plain lock guards the queue.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace morvox {

struct HostCallRequest {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
};

class HostCallQueue {
public:
    // With latestWins a request for the opcode and index of the one queued last replaces it: only
    // the latest value of a drag or the latest size matters to the host. [any thread but the audio
    // thread]
    void post(const HostCallRequest& call, bool latestWins = false)
    {
        const std::lock_guard lock(lock_);
        if (latestWins && !calls_.empty() && calls_.back().opcode == call.opcode && calls_.back().index == call.index) {
            calls_.back() = call;
            return;
        }
        calls_.push_back(call);
    }

    // A request that says the same whenever it is made (a display update): left out while one
    // for its opcode and index waits, so that a thread that posts many while the host calls no
    // editor keeps one. [any thread but the audio thread]
    void postOnce(const HostCallRequest& call)
    {
        const std::lock_guard lock(lock_);
        for (const HostCallRequest& queued : calls_)
            if (queued.opcode == call.opcode && queued.index == call.index)
                return;
        calls_.push_back(call);
    }

    // The oldest request, taken out before it is made: a call the host answers by calling the
    // editor again finds the queue as it stands. [host's editor thread]
    std::optional<HostCallRequest> take()
    {
        const std::lock_guard lock(lock_);
        if (calls_.empty())
            return std::nullopt;
        const HostCallRequest call = calls_.front();
        calls_.pop_front();
        return call;
    }

private:
    std::mutex lock_;
    std::deque<HostCallRequest> calls_;
};

} // namespace morvox
