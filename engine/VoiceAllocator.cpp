// Voice allocation and keyboard control: the held keys, the choice of a voice per note, the
// keyboard pitch with bend, vibrato and portamento, gates, triggers, hold and key repeat.
//
// Assignment modes: round robin (one voice per key, released voices before stolen ones);
// low, high or last note: one note on every active voice with that priority. A voice that
// is re-used while its key is down gets key down 2: one block with the gate low, so that the
// envelopes start a new attack.
#include <algorithm>

#include "SynthEngine.h"

namespace morvox {
namespace {

constexpr float kTwelfth = 0.0833333358f;  // 1/12 as a float
constexpr int kTriggerSamples = 10;

static_assert(kBlockLength >= kHistoryLength + kTriggerSamples,
              "a block after a pulse must leave nothing but zeros in the trigger's history");

void writeGate(SignalBuffer& gate, float e)
{
    shiftHistory(gate);
    fillBlock(gate, e);
}

// For the keyboard outputs, VoiceOutput::written[v] marks a buffer whose history and block all
// hold its block value, so that writing that value again (most blocks) can be skipped.
void writeConstant(VoiceOutput& out, int voice, float value)
{
    const size_t v = static_cast<size_t>(voice);
    SignalBuffer& b = out.buffers[v];
    const float previous = b.samples[0];
    if (out.written[v] && previous == value)
        return;
    shiftHistory(b);
    fillBlock(b, value);
    out.written[v] = previous == value ? 1 : 0;
}

// A trigger follows a gate change to e: a short pulse unless the gate fell or the previous
// block already carried one.
void writeTrigger(VoiceOutput& out, int voice, float e)
{
    const size_t v = static_cast<size_t>(voice);
    SignalBuffer& trigger = out.buffers[v];
    const bool pulsed = trigger.samples[0] > 0.1f;
    shiftHistory(trigger);
    fillBlock(trigger, 0.0f);
    const bool pulse = e != 0.0f && !pulsed;
    if (pulse)
        std::fill(trigger.samples, trigger.samples + kTriggerSamples, 1.0f);
    out.written[v] = pulse ? 0 : 1;
}

void refreshTrigger(VoiceOutput& out, int voice) { writeConstant(out, voice, 0.0f); }

// The pitch and velocity outputs hold no state of their own: while nobody reads them they are
// not written, and a listener patched later gets its value at the next block, before any module
// runs. (The gate and trigger buffers also remember the gate, so they are always written.)
// fill is the lanes' kernel, or null on the scalar path. Every block of these outputs is one
// value, so the history a shift would leave is the previous block's value: fill writes it as is.
void writePitchOutput(VoiceOutput& out, int voice, float value, FillKernel fill)
{
    const size_t v = static_cast<size_t>(voice);
    if (out.listeners <= 0) {
        out.written[v] = 0;
        return;
    }
    SignalBuffer& b = out.buffers[v];
    if (!fill || b.historyLength > b.blockLength) {
        writeConstant(out, voice, value);
        return;
    }
    const float previous = b.samples[0];
    if (out.written[v] && previous == value)
        return;
    fill(b.samples - b.historyLength, b.historyLength, previous, b.blockLength, value);
    out.written[v] = previous == value ? 1 : 0;
}

} // namespace

void SynthEngine::keyOn(int note, int velocity)
{
    const int g = groupNote_;
    if (blocksSinceGroupNote_ > blocksPer200ms_) {
        groupNote_ = note;
        blocksSinceGroupNote_ = 0;
    }
    noteOn(note, velocity, assignmentMode_, g);
}

void SynthEngine::keyOff(int note, int velocity)
{
    if (note < 0) {
        stopSequencer();
        velocity = 0;
    } else {
        note = std::clamp(note, 21, 127);
    }
    (void)velocity;
    noteOff(note);
}

void SynthEngine::startVoice(int note, int voice, bool free)
{
    const size_t v = static_cast<size_t>(voice);
    setVoicePitch(static_cast<float>(note), voice);
    voices_[v].keyDown = free ? 1 : 2;
    lfoParams_.voice = voice;
    lfo_.setParams(lfoParams_, Lfo::CodeRestart);
    if (voices_[v].retriggerPending) {
        // Released and re-used within one block: the keyboard gate never falls, so the ADSR
        // is told to start a new attack anyway.
        envParams_.voice = voice;
        adsr_.setParams(envParams_, EnvelopeGenerator::CodeRetrigger);
        voices_[v].retriggerPending = 0;
    }
}

void SynthEngine::noteOn(int note, int velocity, AssignmentMode mode, int groupNote)
{
    HeldNoteTable& t = heldNotes_;
    const int voices = activeVoices_;
    const float vel = velocityTable_[static_cast<size_t>(std::clamp(velocity, 0, 126))];

    // Is the key held already? The scan stops once it has seen every held key.
    bool held = false;
    for (int i = 0, seen = 0; i < static_cast<int>(t.notes.size()); ++i) {
        const int32_t e = t.notes[static_cast<size_t>(i)];
        if (e == note) {
            held = true;
            break;
        }
        if (e != -1)
            ++seen;
        if (seen >= t.heldCount)
            break;
    }
    if (held) {
        // Pressed again: its voice restarts with a one-block gate gap.
        for (int v = 0; v < voices; ++v)
            if (voices_[static_cast<size_t>(v)].note == note) {
                startVoice(note, v, false);
                break;
            }
        return;
    }

    // A full table leaves the key out; the voices still play it.
    const auto empty = std::find(t.notes.begin(), t.notes.end(), -1);
    if (empty != t.notes.end()) {
        *empty = note;
        ++t.heldCount;
    }

    if (mode == AssignmentMode::RoundRobin) {
        // Candidates are taken modulo the active count, so that a position left over from a
        // larger voice count can never point at a voice that is not processed.
        int chosen = -1;
        for (int i = 0; i < voices; ++i) {
            const int v = (roundRobin_ + 1 + i) % voices;
            if (voices_[static_cast<size_t>(v)].note < 0) {
                chosen = v;
                break;
            }
        }
        const bool free = chosen >= 0;
        if (free)
            ++t.takenCount;
        else
            chosen = (roundRobin_ + 1) % voices;
        const size_t vi = static_cast<size_t>(chosen);
        voices_[vi].note = note;
        voices_[vi].velocity = vel;
        startVoice(note, chosen, free);
        if (groupNote > 0)
            voices_[vi].glidePosition = static_cast<float>(groupNote);
        roundRobin_ = chosen;
        return;
    }

    if (mode != AssignmentMode::LowNote && mode != AssignmentMode::HighNote && mode != AssignmentMode::LastNote)
        return;
    bool first = false;
    bool accepted = true;
    if (t.takenCount == 0) {
        t.takenCount = 1;
        first = true;
    } else if (mode == AssignmentMode::LowNote || mode == AssignmentMode::HighNote) {
        int highest = voices_[0].note;
        int lowest = voices_[0].note;
        for (int v = 1; v < voices; ++v) {
            highest = std::max(highest, voices_[static_cast<size_t>(v)].note);
            lowest = std::min(lowest, voices_[static_cast<size_t>(v)].note);
        }
        accepted = mode == AssignmentMode::LowNote ? note < highest : note > lowest;
    }
    if (accepted) {
        for (int v = 0; v < voices; ++v) {
            const size_t vi = static_cast<size_t>(v);
            voices_[vi].note = note;
            voices_[vi].velocity = vel;
            if (legato_ && !first)
                setVoicePitch(static_cast<float>(note), v);
            else
                startVoice(note, v, first);
        }
    }
    roundRobin_ = 0;
}

void SynthEngine::noteOff(int note)
{
    if (note < 0) {
        releaseAllVoices();
        return;
    }
    HeldNoteTable& t = heldNotes_;
    const int voices = activeVoices_;
    auto removeFromTable = [&t, note] {
        for (auto& e : t.notes)
            if (e == note) {
                e = -1;
                t.heldCount = std::max(0, t.heldCount - 1);
            }
    };
    auto release = [this, &t](size_t vi) {
        voices_[vi].note = -voices_[vi].note;
        voices_[vi].keyDown = 0;
        voices_[vi].retriggerPending = 1;
        t.takenCount = std::max(0, t.takenCount - 1);
    };

    if (t.takenCount == t.heldCount) {
        // Every held key owns voices: this one's voices are released.
        removeFromTable();
        for (int v = 0; v < voices; ++v)
            if (voices_[static_cast<size_t>(v)].note == note)
                release(static_cast<size_t>(v));
        return;
    }

    bool played = false;
    for (int v = 0; v < voices && !played; ++v)
        played = voices_[static_cast<size_t>(v)].note == note;
    removeFromTable();
    if (!played)
        return;

    // Hand the voices to the lowest (high-note priority: highest) held key that has none.
    int replacement = -1;
    for (const int32_t e : t.notes) {
        if (e < 0)
            continue;
        bool owned = false;
        for (int v = 0; v < voices && !owned; ++v)
            owned = voices_[static_cast<size_t>(v)].note == e;
        if (owned)
            continue;
        if (replacement < 0 || (assignmentMode_ == AssignmentMode::HighNote ? e > replacement : e < replacement))
            replacement = e;
    }
    for (int v = 0; v < voices; ++v) {
        const size_t vi = static_cast<size_t>(v);
        if (voices_[vi].note != note)
            continue;
        if (replacement < 0) {
            // Only reachable when the counts disagree; releasing beats a note that never ends.
            release(vi);
            continue;
        }
        voices_[vi].note = replacement;
        setVoicePitch(static_cast<float>(replacement), v);
    }
}

void SynthEngine::releaseAllVoices()
{
    heldNotes_.heldCount = 0;
    heldNotes_.takenCount = 0;
    for (size_t v = 0; v < kMaxVoices; ++v) {
        if (voices_[v].note > 0)
            voices_[v].note = -voices_[v].note;
        voices_[v].keyDown = 0;
        voices_[v].retriggerPending = 1;
    }
    heldNotes_.notes.fill(-1);
}

void SynthEngine::updateGates(int voice)
{
    const size_t v = static_cast<size_t>(voice);
    SignalBuffer& gate = gate_.buffers[v];
    const SignalBuffer* latch = readInput(inputs_[SlotLatch].data(), voice);
    const bool h = latch ? latch->samples[0] > 0.4f : hold_ != 0;
    const bool on = gate.samples[0] > 0.1f;

    auto apply = [&](float e) {
        if (e == (on ? 1.0f : 0.0f)) {
            refreshTrigger(trigger_, voice);
        } else {
            writeGate(gate, e);
            writeTrigger(trigger_, voice, e);
        }
    };

    if (keyRepeatMode_ == KeyRepeat::Free || keyRepeatMode_ == KeyRepeat::Held) {
        const SignalBuffer* clock = inputs_[SlotRepeat][0];
        if (!clock) {
            // No clock: the gate holds, but a pulse from the last block must not repeat.
            refreshTrigger(trigger_, voice);
            return;
        }
        const float x = clock->samples[0];
        if (keyRepeatMode_ == KeyRepeat::Free) {
            // Free repeat: the gate is the clock itself; keys and hold play no part.
            if (x == gate.samples[0]) {
                refreshTrigger(trigger_, voice);
            } else {
                writeGate(gate, x);
                writeTrigger(trigger_, voice, x);
            }
            return;
        }
        const int32_t d = voices_[v].keyDown;
        float e;
        if (d == 2) {
            voices_[v].keyDown = 1;
            e = 0.0f;
        } else if (!h || d != 0) {
            e = x > 0.1f ? static_cast<float>(d) : 0.0f;
        } else {
            e = x > 0.1f ? 1.0f : 0.0f;  // hold on, key up
        }
        apply(e);
        return;
    }

    int32_t d = voices_[v].keyDown;
    if (d == 2) {
        voices_[v].keyDown = 1;
        d = 0;  // one block with the gate low
    }
    apply(on && h ? 1.0f : static_cast<float>(d));
}

void SynthEngine::advanceGlide(int voice)
{
    const size_t v = static_cast<size_t>(voice);
    const SignalBuffer* trig = readInput(inputs_[SlotPortamentoTrigger].data(), voice);
    portamentoActive_ = trig ? (trig->samples[0] > 0.4f ? 1 : 0) : (portamentoOn_ ? 1 : portamentoDefault_);
    const int32_t note = voices_[v].note;
    float& glide = voices_[v].glidePosition;
    if (note > 0) {
        const float target = static_cast<float>(note);
        if (portamentoRate_ != 1.0f && portamentoActive_) {
            if (glide < target)
                glide = std::min(glide + portamentoRate_, target);
            else if (glide > target)
                glide = std::max(glide - portamentoRate_, target);
        } else {
            glide = target;
        }
    }
    setVoicePitch(glide, voice);
}

void SynthEngine::setVoicePitch(float position, int voice)
{
    const size_t v = static_cast<size_t>(voice);
    float pitch = bendRange_ * pitchBend_ + position;
    if (const SignalBuffer* vib = readInput(inputs_[SlotVibrato].data(), voice))
        pitch += vibratoDepth_ * vib->samples[0] * 8.0f;

    writePitchOutput(kv1_, voice, (pitch - static_cast<float>(kvReference_[0])) * kvScale_[0] * kTwelfth, pitchFill_);
    writePitchOutput(kv4_, voice, (pitch - static_cast<float>(kvReference_[1])) * kvScale_[1] * kTwelfth, pitchFill_);
    writePitchOutput(velocityOut_, voice, voices_[v].velocity, pitchFill_);
}

} // namespace morvox
