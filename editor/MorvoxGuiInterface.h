#pragma once
// The instrument's binding object: the look tables of every slider, knob, switch, lamp, jack and
// button of the front panel, the keyboard's note lamps and the toolbar's modified mark.
#include "GuiInterface.h"

#include <atomic>
#include <cstdint>

namespace morvox {

class MorvoxPresetModifListener
{
public:
    virtual ~MorvoxPresetModifListener() = default;
    virtual void presetModified() = 0;
    virtual void modificationCleared() = 0;
};

// Told of every note the plug-in plays; may be called on the audio thread.
class KeybNoteListener
{
public:
    virtual ~KeybNoteListener() = default;
    virtual void noteOn(int note) = 0;
    virtual void noteOff(int note) = 0;
};

class MorvoxGuiInterface : public GuiInterface
{
public:
    // Parameter ids up to here belong to the program; above are the editor's own.
    static constexpr int32_t kLastProgramId = 264;
    static constexpr int32_t kPitchBendId = 114;

    MorvoxGuiInterface() = default;
    ~MorvoxGuiInterface() override = default;

    void buildSliderLooks() override;
    void buildKnobLooks() override;
    void buildSwitchLooks() override;
    void buildJackLooks() override;
    void buildButtonLooks() override;

    // [message thread] The widgets first; then any program parameter but the pitch bend marks the preset
    // modified.
    void notifyParameterChanged(int32_t id, float value) override;

    void setPresetModifListener(MorvoxPresetModifListener* listener) { presetListener_ = listener; }
    void setNoteListener(KeybNoteListener* listener) { noteListener_.store(listener, std::memory_order_release); }
    KeybNoteListener* getNoteListener() const { return noteListener_.load(std::memory_order_acquire); }
    // [any thread] Dropped while no keyboard listens.
    void showNoteOn(int note);
    void showNoteOff(int note);
    void notifyModificationCleared();

private:
    MorvoxPresetModifListener* presetListener_ = nullptr;
    std::atomic<KeybNoteListener*> noteListener_{nullptr};
};

} // namespace morvox
