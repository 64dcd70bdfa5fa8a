#pragma once
// How parameter work reaches an engine that the audio thread is rendering.
//
// Writers on the host's and the GUI's threads never touch the engine: their messages, cable
// changes and curves are copied into a single-producer ring (writers hold the instance's model
// lock, so they form one producer) that the audio thread drains between blocks. The audio thread
// never waits: it applies what is queued at the start of its callback. The patch table the writers
// consult is a mirror kept on their side, so no writer reads engine state.
//
// A writer that finds the ring full (several whole programs within one block) waits while the
// audio thread drains it, so that the sound goes on. When the policy allows it (no callback can
// be running on the engine's behalf: no audio, the process lock raised, or the writer is the audio
// thread between its blocks) the writer drains the ring itself, under the engine lock that the
// audio callback only tries; it never waits for that lock either. So no writer waits longer than
// the audio runs: the policy must allow draining soon after the callbacks stop.
//
// While direct mode is on (construction, or the audio thread holding both locks), work goes
// straight to the engine.
//
// Threads (ThreadRules.h): a writer is any thread holding the instance's model. Inside its
// callback the audio thread writes in direct mode only, so it never waits for room.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "EngineMessage.h"
#include "EngineTarget.h"
#include "JackNames.h"
#include "SpscRing.h"

namespace morvox {

class SynthEngine;

// When a writer may drain the ring itself.
class WriterDrainPolicy {
public:
    // [any thread]
    virtual bool writerMayDrain() const = 0;

protected:
    ~WriterDrainPolicy() = default;
};

class QueuedEngineTarget final : public EngineTarget {
public:
    static constexpr size_t kCapacity = 8192;
    static constexpr int kCurvePoints = 255;
    // More commands than any single parameter write queues.
    static constexpr size_t kRoomPerWrite = 256;
    // More than twice the commands a whole program queues (418).
    static constexpr size_t kRoomPerWholeState = 1024;

    // Without a policy a writer drains whenever it finds the engine lock free. [main thread]
    QueuedEngineTarget(SynthEngine& engine, std::mutex& engineLock, const WriterDrainPolicy* policy = nullptr);

    // A writer: [any thread] with the model held; waits only for room in a full ring, never on the
    // audio thread. patchSource answers from the writers' mirror.
    void sendMessage(EngineMessage& message, int32_t code) override;
    int32_t patchSource(int32_t jack) const override;
    void connect(int32_t source, int32_t jack) override;
    void disconnect(int32_t jack) override;
    void setTrackingCurve(int32_t index, const float* points, int32_t count) override;

    // Engine-level work that is not a parameter: applied in queue order with the rest. A writer.
    void requestAllNotesOff();
    void requestSampleRate(float rate);

    // Between these, a whole program (every group of the program re-sent): it reaches the audio
    // thread as one group, for which the writer first waits for room, so that it takes effect at
    // one block boundary. The newest whole state wins: of an older one the audio thread has not
    // applied yet, the engine messages and curves are passed over; its cable changes, and every
    // single write before and after, are applied in order. A writer.
    void beginWholeState();
    void endWholeState();

    // The holder of the model and the engine lock (or the constructor).
    void setDirect(bool direct) { direct_ = direct; }
    bool direct() const { return direct_; }

    // Applies what is queued, with at most one whole state (the newest complete one): [audio
    // thread], or a writer holding the engine lock. With the model held no writer can queue, and
    // the queue is emptied.
    void drain();
    // The drainer's: whole states applied so far; whether a complete one newer than the last
    // drain's waits in the queue.
    uint32_t appliedStates() const { return appliedStates_; }
    bool stateWaiting() const { return statesComplete_.load(std::memory_order_acquire) != drainedThrough_; }
    // A writer: drains under the engine lock when it is free; false when it was busy. Never waits.
    bool tryDrain();
    // [any thread]
    bool pending() const { return !ring_.empty(); }
    // A writer: how many commands fit before the ring is full.
    size_t room() const { return ring_.freeSlots(); }

private:
    enum class Kind : uint8_t { Message, Connect, Disconnect, Curve, AllNotesOff, SampleRate };
    struct Command {
        Kind kind = Kind::Message;
        bool whole = false; // part of a whole state
        uint32_t state = 0; // the whole state it belongs to, or the last one begun before it
        int32_t a = 0;  // message code, jack or curve index
        int32_t b = 0;  // source or point count
        float value = 0.0f;
        EngineMessage message{};
    };

    void push(const Command& command);
    // Until the ring has room for that many commands: the audio thread makes it, or the writer
    // drains where the policy allows.
    void waitForRoom(size_t needed);
    void apply(const Command& command);

    SynthEngine& engine_;
    std::mutex& engineLock_;
    SpscRing<Command> ring_;
    std::array<int32_t, InputJackCount> mirror_{};
    // Curves travel beside the ring; the newest points win, and every queued curve command
    // reads them when it is applied.
    std::array<std::array<std::atomic<float>, kCurvePoints>, 4> curves_{};
    const WriterDrainPolicy* policy_;
    bool direct_ = false;
    bool grouping_ = false;
    int wholeDepth_ = 0;       // the writers'
    uint32_t statesBegun_ = 0; // the writers'
    std::atomic<uint32_t> statesComplete_{0};
    // The drainer's.
    uint32_t appliedStates_ = 0;
    uint32_t lastAppliedState_ = 0;
    uint32_t drainedThrough_ = 0;
};

// Direct mode for a scope, off again however the scope ends.
class DirectScope {
public:
    explicit DirectScope(QueuedEngineTarget& target) : target_(target) { target_.setDirect(true); }
    ~DirectScope() { target_.setDirect(false); }
    DirectScope(const DirectScope&) = delete;
    DirectScope& operator=(const DirectScope&) = delete;

private:
    QueuedEngineTarget& target_;
};

} // namespace morvox
