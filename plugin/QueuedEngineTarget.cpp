#include "QueuedEngineTarget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "SynthEngine.h"
#include "ThreadRules.h"

namespace morvox {

QueuedEngineTarget::QueuedEngineTarget(SynthEngine& engine, std::mutex& engineLock, const WriterDrainPolicy* policy)
    : engine_(engine), engineLock_(engineLock), ring_(kCapacity), policy_(policy)
{
    mirror_.fill(-1);
}

void QueuedEngineTarget::push(const Command& queued)
{
    Command command = queued;
    command.whole = grouping_;
    command.state = statesBegun_;
    if (grouping_ ? ring_.stage(command) : ring_.push(command))
        return;
    // Full: the part of the group staged so far goes out now, and the writer waits for room.
    ring_.publish();
    waitForRoom(1);
    ring_.push(command);
}

void QueuedEngineTarget::waitForRoom(size_t needed)
{
    while (ring_.freeSlots() < needed) {
        if ((!policy_ || policy_->writerMayDrain()) && tryDrain())
            continue;
        // The audio thread takes the ring at its next block; once no callback came for a while
        // the policy lets the writer drain, so this never outlasts the audio.
        MORVOX_ASSERT_NOT_AUDIO_THREAD();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void QueuedEngineTarget::sendMessage(EngineMessage& message, int32_t code)
{
    if (direct_) {
        engine_.sendMessage(message, code);
        return;
    }
    Command c;
    c.kind = Kind::Message;
    c.a = code;
    c.message = message;
    push(c);
    // The engine writes one field back (the clamped width); keep the caller's copy in step.
    if (code == MsgOscillatorTune)
        message.width = std::isfinite(message.width) ? std::clamp(message.width, 0.0f, 0.99f) : 0.0f;
}

int32_t QueuedEngineTarget::patchSource(int32_t jack) const
{
    return isValidInputJack(jack) ? mirror_[static_cast<size_t>(jack)] : -1;
}

void QueuedEngineTarget::connect(int32_t source, int32_t jack)
{
    if (!isValidInputJack(jack) || mirror_[static_cast<size_t>(jack)] != -1 || !isValidOutputJack(source))
        return;
    mirror_[static_cast<size_t>(jack)] = source;
    if (direct_) {
        engine_.patchBay().connect(source, jack);
        return;
    }
    Command c;
    c.kind = Kind::Connect;
    c.a = jack;
    c.b = source;
    push(c);
}

void QueuedEngineTarget::disconnect(int32_t jack)
{
    if (!isValidInputJack(jack) || mirror_[static_cast<size_t>(jack)] == -1)
        return;
    mirror_[static_cast<size_t>(jack)] = -1;
    if (direct_) {
        engine_.patchBay().disconnect(jack);
        return;
    }
    Command c;
    c.kind = Kind::Disconnect;
    c.a = jack;
    push(c);
}

void QueuedEngineTarget::setTrackingCurve(int32_t index, const float* points, int32_t count)
{
    if (index < 0 || index > 3 || !points)
        return;
    if (direct_) {
        engine_.setTrackingCurve(index, points, count);
        return;
    }
    const int n = std::clamp(count, 0, kCurvePoints);
    auto& slot = curves_[static_cast<size_t>(index)];
    for (int i = 0; i < n; ++i)
        slot[static_cast<size_t>(i)].store(points[i], std::memory_order_relaxed);
    Command c;
    c.kind = Kind::Curve;
    c.a = index;
    c.b = n;
    push(c);
}

void QueuedEngineTarget::requestAllNotesOff()
{
    Command c;
    c.kind = Kind::AllNotesOff;
    if (direct_)
        apply(c);
    else
        push(c);
}

void QueuedEngineTarget::requestSampleRate(float rate)
{
    Command c;
    c.kind = Kind::SampleRate;
    c.value = rate;
    if (direct_)
        apply(c);
    else
        push(c);
}

void QueuedEngineTarget::beginWholeState()
{
    if (wholeDepth_++ > 0)
        return; // a program applied inside another is part of it
    ring_.publish();
    // The whole state is staged at once, so that it never straddles two blocks.
    waitForRoom(kRoomPerWholeState);
    ++statesBegun_;
    grouping_ = true;
}

void QueuedEngineTarget::endWholeState()
{
    if (wholeDepth_ == 0 || --wholeDepth_ > 0)
        return;
    grouping_ = false;
    ring_.publish();
    statesComplete_.store(statesBegun_, std::memory_order_release);
}

void QueuedEngineTarget::drain()
{
    // Read before the queue: every command of the states it counts is visible.
    uint32_t latest = statesComplete_.load(std::memory_order_acquire);
    bool appliedOne = false;
    while (const Command* c = ring_.front()) {
        if (c->state > latest) {
            // A state completed since: the next drain's, once this one has applied a state.
            if (appliedOne)
                return;
            latest = std::max(statesComplete_.load(std::memory_order_acquire), c->state);
        }
        // A newer whole state sends every message and curve of an older one again. Its cable
        // changes are not passed over (the writers' mirror queues only what changes, so each one
        // counts), nor is any single write (a note from the editor's keyboard among them).
        if (c->whole && c->state < latest && (c->kind == Kind::Message || c->kind == Kind::Curve)) {
            ring_.popFront();
            continue;
        }
        if (c->whole && c->state == latest && c->state != lastAppliedState_) {
            lastAppliedState_ = c->state;
            ++appliedStates_;
            appliedOne = true;
        }
        apply(*c);
        ring_.popFront();
    }
    drainedThrough_ = std::max(drainedThrough_, latest);
}

bool QueuedEngineTarget::tryDrain()
{
    std::unique_lock lock(engineLock_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    drain();
    return true;
}

void QueuedEngineTarget::apply(const Command& c)
{
    switch (c.kind) {
    case Kind::Message: {
        EngineMessage m = c.message;
        engine_.sendMessage(m, c.a);
        break;
    }
    case Kind::Connect:
        engine_.patchBay().connect(c.b, c.a);
        break;
    case Kind::Disconnect:
        engine_.patchBay().disconnect(c.a);
        break;
    case Kind::Curve: {
        std::array<float, kCurvePoints> points{};
        const auto& slot = curves_[static_cast<size_t>(c.a)];
        for (int i = 0; i < c.b; ++i)
            points[static_cast<size_t>(i)] = slot[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        engine_.setTrackingCurve(c.a, points.data(), c.b);
        break;
    }
    case Kind::AllNotesOff:
        engine_.allNotesOff();
        break;
    case Kind::SampleRate: {
        EngineMessage m;
        m.sampleRate = c.value;
        engine_.sendMessage(m, MsgSampleRate);
        break;
    }
    }
}

} // namespace morvox
