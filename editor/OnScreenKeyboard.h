#pragma once
// The playable perspective keyboard, notes 36 to 84, drawn from 28 picture strips of up to three
// keys each. A press plays the key under the pointer through the plug-in, a drag glides from key to
// key; keys light from the notes the plug-in reports back, whoever played them.
//
// Threads: noteOn/noteOff [any thread] (the audio thread for host notes) only store into the fixed state
// table and set the changed flag; everything else [message thread].
#include "AComponent.h"
#include "MorvoxGuiInterface.h"
#include "PanelLayout.h"

#include <array>
#include <atomic>

namespace morvox {

class MorvoxKeyboardComponent : public AComponent, public KeybNoteListener
{
public:
    static constexpr int kVelocity = 64;

    MorvoxKeyboardComponent(InstrumentInterface* owner, GuiInterface* gui);
    ~MorvoxKeyboardComponent() override;

    // The note under a point in the component's own coordinates, 36..84.
    static int keyAt(int x, int y, int width, int height);
    // The strip picture's frame for the current key states.
    int frameOf(const layout::KeyStrip& strip) const;
    bool isLit(int note) const { return note >= 0 && note < 128 && states_[size_t(note)].load(std::memory_order_relaxed) != 0; }

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override;
    bool onMouseMoved(int32_t, int32_t, CButtonState) override { return true; }
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    bool onMouseExited() override { return true; }
    void noteOn(int note) override { store(note, 1); }
    void noteOff(int note) override { store(note, 0); }

private:
    void store(int note, uint8_t lit);
    void drawKey(CDrawContext* context, int32_t x, int32_t y, size_t strip);

    InstrumentInterface* owner_;
    MorvoxGuiInterface* gui_;
    std::array<std::atomic<uint8_t>, 128> states_{};
    std::array<CBitmap*, layout::kKeyStrips.size()> pictures_{};
    int32_t currentNote_ = -1;
    std::atomic<bool> changed_{false};
};

} // namespace morvox
