// Voice allocation and keyboard control: the held keys, the choice of a voice per note, the
// keyboard pitch with bend, vibrato and portamento, gates, triggers, hold and key repeat.
// So far only the release of every note is in place; notes do not yet reach the voices.
#include <algorithm>

#include "SynthEngine.h"

namespace morvox {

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

void SynthEngine::noteOn(int /*note*/, int /*velocity*/, int /*mode*/, int /*groupNote*/) {}

void SynthEngine::noteOff(int note)
{
    if (note < 0)
        releaseAllVoices();
}

void SynthEngine::releaseAllVoices()
{
    heldNotes_.heldCount = 0;
    heldNotes_.takenCount = 0;
    for (size_t v = 0; v < kMaxVoices; ++v) {
        if (voiceNote_[v] > 0)
            voiceNote_[v] = -voiceNote_[v];
        keyDown_[v] = 0;
        retriggerPending_[v] = 1;
    }
    heldNotes_.notes.fill(-1);
}

void SynthEngine::updateGates(int /*voice*/) {}

void SynthEngine::advanceGlide(int voice) { setVoicePitch(glidePosition_[static_cast<size_t>(voice)], voice); }

void SynthEngine::setVoicePitch(float /*position*/, int /*voice*/) {}

} // namespace morvox
