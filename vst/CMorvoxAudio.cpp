// The audio callback and what runs inside it: the engine queue drained, MIDI's writes applied, the
// host tempo followed, notes dispatched at their offsets between render steps.
#include "CMorvox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "ScopeExit.h"
#include "SteadyClock.h"

namespace morvox {
namespace {

constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 350.0;

} // namespace

// [main thread]
void CMorvox::resume()
{
    // The library was read before the constructor returned.
    wantEvents(1);
}

// No callbacks come until the next resume: writers need not wait for the audio thread.
// [main thread]
void CMorvox::suspend() { lastCallbackNs_.store(0, std::memory_order_release); }

// [main thread]
void CMorvox::setSampleRate(float rate)
{
    vst2::AudioEffectX::setSampleRate(rate);
    const float r = rate < 1.0f || !std::isfinite(rate) ? 1.0f : rate;
    instanceRate_.store(r, std::memory_order_relaxed);
    controlManager().setSampleRate(r);
    ModelScope model(*this, ModelScope::Mode::Wait);
    // Applied by the audio thread, which then starts again with every note released.
    target_.requestSampleRate(r);
    target_.requestAllNotesOff();
}

// [main thread]
void CMorvox::setBlockSize(vst2::VstInt32 size) { vst2::AudioEffectX::setBlockSize(size); }

// [audio thread]
void CMorvox::processReplacing(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    audioCallback<false>(inputs, outputs, frames);
}

// [audio thread]
void CMorvox::process(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    audioCallback<true>(inputs, outputs, frames);
}

// [audio thread]
template <bool Adding>
void CMorvox::audioCallback(float** inputs, float** outputs, vst2::VstInt32 frames)
{
    const int n = std::max(frames, 0);
    // A replacing callback owns its outputs: they are written before anything else can fail.
    if constexpr (!Adding) {
        if (outputs)
            for (int c = 0; c < kOutputs; ++c)
                if (outputs[c])
                    std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(n));
    }
    if (!outputs || !outputs[0] || !outputs[1] || !engineReady_.load(std::memory_order_acquire)) {
        notes_.clear();
        return;
    }
    const threads::AudioScope audioThread;
    const std::thread::id self = std::this_thread::get_id();
    audioThread_.store(self, std::memory_order_relaxed);
    const float rate = instanceRate_.load(std::memory_order_relaxed);
    callbackPeriodNs_.store(static_cast<int64_t>(1e9 * static_cast<double>(n) / static_cast<double>(rate)),
                            std::memory_order_relaxed);
    // Audio counts as running from a callback's start to a while after its end, however long it
    // takes (within reason: audioRunning). The start's time goes first: whoever sees this thread
    // inside a callback sees when the callback began.
    lastCallbackNs_.store(steadyNowNs(), std::memory_order_release);
    callbackThread_.store(self, std::memory_order_release);
    const ScopeExit leaving([this] {
        lastCallbackNs_.store(steadyNowNs(), std::memory_order_release);
        callbackThread_.store(std::thread::id{}, std::memory_order_relaxed);
    });

    // Asked before any lock is taken: the host may lock inside its callback.
    const double t = hostTempo();

    const bool interrupted = inProcess_.exchange(1, std::memory_order_acq_rel) != 0;
    // What the next callback learns from the mark: a callback that did not finish (it met the
    // process lock in the accumulating form, or it threw) leaves it set.
    int32_t markAfter = 1;
    const ScopeExit mark([&] { inProcess_.store(markAfter, std::memory_order_release); });

    std::unique_lock engine(engineLock_, std::try_to_lock);
    if (!engine.owns_lock()) {
        // A writer is draining the queue itself: one silent block, the notes wait.
        markAfter = interrupted ? 1 : 0;
        return;
    }
    if (interrupted)
        engine_.allNotesOff();
    statesAtBlockStart_ = target_.appliedStates();
    target_.drain();
    if (processLock()->isLocked()) {
        countAppliedStates();
        // A program is being replaced elsewhere: its work is applied above, the output stays
        // silent and the queued notes wait for later.
        markAfter = Adding ? 1 : 0;
        return;
    }

    applyAudioWrites();
    followTempo(t);

    if (inputs && inputs[0])
        engine_.feedInput(inputs[0], n);

    notes_.readPosition = 0;
    if (n > 0) {
        uint32_t dispatched = 0;
        for (int p = 0;;) {
            // The engine's next block starts sounding after what it still holds, so the events up to
            // there go before it: each lands within one block of its offset. Events wait for a later
            // step rather than overrun the engine's key ring.
            const int due = std::min(p + engine_.queuedOutput(), n);
            // Notes never go out before a program change of their block is applied.
            for (int room = programChangeWaiting_ ? 0 : keyRingRoom();
                 room > 0 && notes_.readPosition < notes_.count &&
                 notes_.delta[static_cast<size_t>(notes_.readPosition)] <= due;
                 --room) {
                const size_t r = static_cast<size_t>(notes_.readPosition++);
                playNoteOnAudioThread(notes_.note[r], notes_.velocity[r]);
                ++dispatched;
            }
            smoothMappedParameters();
            int count = n - p;
            int more = 0;
            if constexpr (Adding)
                engine_.renderAdding(outputs[0] + p, outputs[1] + p, count, more);
            else
                engine_.render(outputs[0] + p, outputs[1] + p, count, more);
            p += count;
            unsmoothedFrames_ += count;
            if (count == 0)
                break;
        }
        dispatchedNotes_.fetch_add(dispatched, std::memory_order_relaxed);
        notes_.finishBlock(n);
    } else {
        notes_.clear();
    }
    publishEngineState();
    countAppliedStates();
    markAfter = 0;
    engine.unlock();
    tellHost(std::exchange(audioNotices_, HostNotices{}));
}

// [audio thread]
int CMorvox::keyRingRoom() const
{
    const KeyEventRing& ring = engine_.keyEvents();
    const int used = (ring.writeIndex - ring.readIndex + KeyEventRing::kSize) % KeyEventRing::kSize;
    return KeyEventRing::kSize - 1 - used;
}

// [audio thread]
void CMorvox::smoothMappedParameters()
{
    try {
        controlManager().smoothParameters(audioHandler_, unsmoothedFrames_);
        unsmoothedFrames_ = 0;
    } catch (...) {
        // The smoothing step is lost; audio goes on.
    }
    applyAudioWrites();
}

// [audio thread]
void CMorvox::AudioThreadHandler::setParameter(int32_t index, float value)
{
    owner_.queueAudioWrite({AudioWrite::Parameter, index, value});
}

// [audio thread]
bool CMorvox::AudioThreadHandler::presentValue(int32_t index, float& value)
{
    // A write still waiting for the model is the value the parameter is about to have.
    for (int i = owner_.audioWriteCount_ - 1; i >= 0; --i) {
        const AudioWrite& w = owner_.audioWrites_[static_cast<size_t>(i)];
        if (w.kind == AudioWrite::Parameter && w.id == index) {
            value = w.value;
            return true;
        }
    }
    value = owner_.mailbox_.read(index);
    return true;
}

// [audio thread]
double CMorvox::hostTempo()
{
    vst2::VstTimeInfo* info = nullptr;
    try {
        info = getTimeInfo(vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying);
    } catch (...) {
        // A host that fails to answer keeps the tempo as it was; the block plays on.
    }
    if (!info || !(info->flags & vst2::kVstTempoValid) || !std::isfinite(info->tempo))
        return -1.0;
    // Limited before it is compared, so a tempo outside the range does not re-send every block.
    return std::clamp(info->tempo, kMinTempo, kMaxTempo);
}

// [audio thread]
void CMorvox::followTempo(double t)
{
    if (t < 0.0 || t == tempo_.load(std::memory_order_relaxed) || !mayApplyAnotherState())
        return;
    ModelScope model(*this, ModelScope::Mode::TryOnAudioThread);
    if (!model.owns())
        return;      // compared again next block
    target_.drain(); // a writer may have queued work while the lock was free
    DirectScope direct(target_);
    tempo_.store(t, std::memory_order_relaxed);
    model_.setHostTempo(t);
    model_.setEditorNotification(false);
    const ScopeExit notifyAgain([this] { model_.setEditorNotification(true); });
    for (int32_t id : {ParamSynchroDelay, ParamSynchroLfo, ParamSynchroSequenceur, ParamSynchroSampleHold,
                       ParamSynchro1Tracking, ParamSynchro2Tracking, ParamSynchro3Tracking, ParamSynchro4Tracking})
        model_.writeParameter(id, model_.readParameter(id));
    tempoResends_.fetch_add(1, std::memory_order_relaxed);
}

// [audio thread] with the engine held
void CMorvox::countAppliedStates()
{
    const uint32_t applied = target_.appliedStates() - statesAtBlockStart_;
    if (applied > mostStatesInABlock_.load(std::memory_order_relaxed))
        mostStatesInABlock_.store(applied, std::memory_order_relaxed);
}

// [audio thread]
bool CMorvox::mayApplyAnotherState() const
{
    // Taking the model drains the engine queue: at most one whole state lands in a block.
    return target_.appliedStates() == statesAtBlockStart_ || !target_.stateWaiting();
}

// [audio thread]
bool CMorvox::queueAudioWrite(const AudioWrite& write)
{
    // A later value of the same parameter or pressure replaces an earlier one still waiting, but
    // not one from before a program change, whose load replaces it.
    if (write.kind == AudioWrite::Parameter || write.kind == AudioWrite::Aftertouch)
        for (int i = audioWriteCount_ - 1; i >= 0; --i) {
            AudioWrite& w = audioWrites_[static_cast<size_t>(i)];
            if (w.kind == AudioWrite::ProgramChange)
                break;
            if (w.kind == write.kind && w.id == write.id) {
                w.value = write.value;
                return true;
            }
        }
    if (audioWriteCount_ >= static_cast<int>(audioWrites_.size()))
        return false;
    audioWrites_[static_cast<size_t>(audioWriteCount_++)] = write;
    return true;
}

// [audio thread]
void CMorvox::applyAudioWrites()
{
    if (audioWriteCount_ == 0 && !mailbox_.anyPending()) {
        programChangeWaiting_ = false;
        return;
    }
    // The model's writes wait for a later step rather than bring in a second whole state.
    std::optional<ModelScope> model;
    if (mayApplyAnotherState())
        model.emplace(*this, ModelScope::Mode::TryOnAudioThread);
    const bool owns = model && model->owns();
    std::optional<DirectScope> direct;
    if (owns) {
        // The model is held here (and the engine); work other writers queued before goes first.
        target_.drain();
        direct.emplace(target_);
        takeHostWrites(false);
    }
    int kept = 0;
    int next = 0;
    // However this ends, the writes not yet applied stay for the next step.
    const ScopeExit keep([&] {
        while (next < audioWriteCount_)
            audioWrites_[static_cast<size_t>(kept++)] = audioWrites_[static_cast<size_t>(next++)];
        audioWriteCount_ = kept;
        programChangeWaiting_ = std::any_of(audioWrites_.begin(), audioWrites_.begin() + kept,
                                            [](const AudioWrite& w) { return w.kind == AudioWrite::ProgramChange; });
    });
    // Once a write waits, the model's writes after it wait behind it.
    bool waiting = false;
    while (next < audioWriteCount_) {
        const AudioWrite w = audioWrites_[static_cast<size_t>(next++)];
        const bool needsModel = w.kind != AudioWrite::Aftertouch && w.kind != AudioWrite::Hold;
        if ((needsModel && (!owns || waiting)) || !writeOnAudioThread(w)) {
            audioWrites_[static_cast<size_t>(kept++)] = w; // the next step tries again
            waiting = waiting || needsModel;
        }
    }
}

// [audio thread]
bool CMorvox::writeOnAudioThread(const AudioWrite& w)
{
    // Model writes come here only with the model and the engine held, in direct mode. A program
    // change, and a bank selection that chooses where the next one goes, count and load in the
    // ready library, which they hold throughout.
    std::optional<ReadyPrograms::Reader> library;
    if (movesPresetPlace(w)) {
        library.emplace(*ready_);
        if (!library->library())
            return false;
    }
    switch (w.kind) {
    case AudioWrite::Aftertouch:
        audioMessage_.note = w.id;
        audioMessage_.pressure = w.value;
        engine_.sendMessage(audioMessage_, MsgAftertouch);
        break;
    case AudioWrite::Hold:
        audioMessage_.flag = w.id;
        engine_.sendMessage(audioMessage_, MsgHold);
        break;
    case AudioWrite::Parameter:
        writeHostValue(w.id, w.value);
        break;
    case AudioWrite::ProgramChange:
        selectByMidi(ParamInstrumentMenu, w.id, presetCount(currentPlace().bank, currentPlace().subBank), true);
        receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
        break;
    case AudioWrite::Controller:
        handleController(w.id, static_cast<int>(w.value));
        break;
    }
    return true;
}

} // namespace morvox
