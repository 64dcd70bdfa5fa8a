/*
 * Turns the static look tables into the look objects of the widgets and passes parameter, note and
 * preset events on to listeners. Each builder appends one look for each table row in table order,
 * so on an empty list a row's index is also its look's index. The preset listener is a plain
 * pointer for the message thread, while the note listener is atomic because notes may come from
 * the audio thread.
 */
#include "MorvoxGuiInterface.h"

#include "EditorArtwork.h"
#include "LookGeometry.h"

namespace morvox {

namespace {

// A table row without a picture yields a null pointer instead of a lookup for None.
CBitmap* bitmapOrNull(BitmapId id) { return id == BitmapId::None ? nullptr : editorBitmap(id); }

} // namespace

void MorvoxGuiInterface::buildSliderLooks()
{
    for (const auto& l : looks::kSliderLooks) {
        SliderLook look(nullptr, bitmapOrNull(l.handle), l.width, l.height, l.handleWidth, l.handleHeight, 0, 0, l.travel,
                        l.positions, bitmapOrNull(l.glow));
        look.horizontal = l.horizontal;
        look.stepOnClick = l.clickStep;
        sliderLooks_.push_back(look);
    }
}

void MorvoxGuiInterface::buildKnobLooks()
{
    for (const auto& l : looks::kKnobLooks) {
        KnobLook look(bitmapOrNull(l.strip), l.frameWidth, l.frameHeight, l.frames, true, bitmapOrNull(l.second));
        look.springBack = l.springBack;
        look.circularAllowed = l.rotary;
        look.reversed = l.reversed;
        look.stepOnClick = l.clickStep;
        knobLooks_.push_back(look);
    }
}

void MorvoxGuiInterface::buildSwitchLooks()
{
    for (const auto& l : looks::kSwitchLooks) {
        SwitchLook look(bitmapOrNull(l.strip), l.width, l.height, l.positions, true, bitmapOrNull(l.second));
        look.reversed = l.reversed;
        switchLooks_.push_back(look);
    }
}

void MorvoxGuiInterface::buildJackLooks()
{
    for (const auto& l : looks::kJackLooks) {
        // A single picture is passed as 0 frames; only a strip of two or more gives its count.
        JackLook look(bitmapOrNull(l.bitmap), l.width, l.height, true, l.frames > 1 ? l.frames : 0);
        // The second picture comes from the keyed loader, unlike the first; a row without one
        // leaves the look's own default.
        if (l.second != BitmapId::None)
            look.second = keyedEditorBitmap(l.second);
        jackLooks_.push_back(look);
    }
}

void MorvoxGuiInterface::buildButtonLooks()
{
    // Every button picture is keyed: its rounded corners show what lies under it.
    const auto keyed = [](BitmapId id) { return id == BitmapId::None ? nullptr : keyedEditorBitmap(id); };
    for (const auto& l : looks::kButtonLooks)
        buttonLooks_.emplace_back(keyed(l.strip), l.frameWidth, l.frameHeight, nullptr, keyed(l.disabled));
}

void MorvoxGuiInterface::notifyParameterChanged(int32_t id, float value)
{
    GuiInterface::notifyParameterChanged(id, value);
    // The limit is inclusive: 264 marks the preset as modified, 265 does not.
    if (id <= kLastProgramId && id != kPitchBendId && presetListener_ != nullptr)
        presetListener_->presetModified();
}

void MorvoxGuiInterface::showNoteOn(int note)
{
    // The pointer is loaded once, so the test and the call see the same listener even if another
    // thread changes it in between.
    if (KeybNoteListener* listener = noteListener_.load(std::memory_order_acquire))
        listener->noteOn(note);
}

void MorvoxGuiInterface::showNoteOff(int note)
{
    if (KeybNoteListener* listener = noteListener_.load(std::memory_order_acquire))
        listener->noteOff(note);
}

void MorvoxGuiInterface::notifyModificationCleared()
{
    if (presetListener_ != nullptr)
        presetListener_->modificationCleared();
}

} // namespace morvox
