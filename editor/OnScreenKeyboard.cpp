/*
 * Turns pointer positions into notes for the instrument, and reported notes into lit key pictures.
 * A press or drag maps the point with keyAt and tells owner_, but lights nothing itself. Light
 * arrives through store, which flags a change for idle to turn into a repaint; draw then picks a
 * frame for each strip.
 */
#include "OnScreenKeyboard.h"

#include "EditorArtwork.h"
#include "InstrumentInterface.h"

namespace morvox {

MorvoxKeyboardComponent::MorvoxKeyboardComponent(InstrumentInterface* owner, GuiInterface* gui)
    : owner_(owner), gui_(dynamic_cast<MorvoxGuiInterface*>(gui))
{
    for (size_t i = 0; i < layout::kKeyStrips.size(); ++i)
        pictures_[i] = editorBitmap(layout::keyStripBitmap(i));
    // gui_ is null when the cast fails; keys can still be played, but the keyboard is not
    // registered for notes.
    if (gui_ != nullptr)
        gui_->setNoteListener(this);
}

MorvoxKeyboardComponent::~MorvoxKeyboardComponent()
{
    // A listener registered since then stays in place.
    if (gui_ != nullptr && gui_->getNoteListener() == this)
        gui_->setNoteListener(nullptr);
}

int MorvoxKeyboardComponent::keyAt(int x, int y, int width, int height)
{
    // The far edge of the keys is 42 pixels narrower than the near edge: stretch the row to full
    // width around the centre.
    const float w = float(width);
    const float f = (float(x) - 0.5f * w) * w / (w - 42.0f * float(height - y) / float(height)) + float(width / 2);
    static constexpr int kWhite[] = {0, 2, 4, 5, 7, 9, 11};
    // E and B have no black key to their right: their slot gives the one to the left.
    static constexpr int kBlack[] = {0, 2, 2, 5, 7, 9, 9};
    const bool lower = y >= 74;
    // In the lower row at the near edge, with an even width, x = 200 gives p = 195 * 0.042 = 8.2:
    // octave 1, k = 1, note 36 + 12 + 2 = 50.
    const float p = (f - (lower ? 5.0f : 15.0f)) * 0.042028986f;  // one white key is 690/29 pixels
    const int octave = int(p * 0.14285715f);
    const int k = int(p - 7.0f * float(octave));
    // Far left of the row k is negative and must not index the tables.
    const int offset = k >= 0 && k < 7 ? (lower ? kWhite : kBlack)[k] : 0;
    const int note = (lower ? 36 : 37) + 12 * octave + offset;
    return note < layout::kLowestKey ? layout::kLowestKey : note > layout::kHighestKey ? layout::kHighestKey : note;
}

bool MorvoxKeyboardComponent::onMouseDown(int32_t x, int32_t y, CButtonState)
{
    currentNote_ = keyAt(x, y, width_, height_);
    if (owner_ != nullptr)
        owner_->playNote(currentNote_, kVelocity, 0);
    return true;
}

bool MorvoxKeyboardComponent::onMouseDragged(int32_t x, int32_t y, CButtonState)
{
    const int note = keyAt(x, y, width_, height_);
    if (note != currentNote_ && owner_ != nullptr) {
        // Release before currentNote_ is overwritten, or the old note would keep sounding.
        owner_->releaseNote(currentNote_, 0);
        currentNote_ = note;
        owner_->playNote(note, kVelocity, 0);
    }
    return true;
}

bool MorvoxKeyboardComponent::onMouseUp(int32_t, int32_t)
{
    if (owner_ != nullptr && currentNote_ >= 0)
        owner_->releaseNote(currentNote_, 0);
    currentNote_ = -1;
    return true;
}

void MorvoxKeyboardComponent::store(int note, uint8_t lit)
{
    if (note < 0 || note > 127)
        return;
    if (states_[size_t(note)].exchange(lit, std::memory_order_relaxed) != lit)
        changed_.store(true, std::memory_order_release);
}

void MorvoxKeyboardComponent::idle()
{
    // Cleared before repainting, so a note arriving meanwhile sets it again for the next idle.
    if (changed_.exchange(false, std::memory_order_acquire))
        invalidate();
}

int MorvoxKeyboardComponent::frameOf(const layout::KeyStrip& strip) const
{
    // Outer two notes lit, middle one dark: 4 + 0 + 1 = frame 5, five keyboard heights down the
    // picture.
    return 4 * int(isLit(strip.notes[0])) + 2 * int(isLit(strip.notes[1])) + int(isLit(strip.notes[2]));
}

void MorvoxKeyboardComponent::draw(CDrawContext* context, int32_t x, int32_t y)
{
    for (size_t i = 0; i < layout::kKeyStrips.size(); ++i)
        drawKey(context, x, y, i);
}

void MorvoxKeyboardComponent::drawKey(CDrawContext* context, int32_t x, int32_t y, size_t index)
{
    CBitmap* picture = pictures_[index];
    if (picture == nullptr || !picture->isLoaded())
        return;
    const auto& strip = layout::kKeyStrips[index];
    const CRect box(x + strip.x, y, x + strip.x + strip.width, y + layout::kKeyboardHeight);
    picture->draw(context, box, CPoint(0, frameOf(strip) * layout::kKeyboardHeight));
}

} // namespace morvox
