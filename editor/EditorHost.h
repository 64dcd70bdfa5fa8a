#pragma once
// What the editor object needs from the plug-in instance that owns it. The plug-in implements it;
// the editor never sees the plug-in class itself.
#include <cstdint>
#include <string_view>

namespace morvox {

class CCPFileIO;
class ControlManager;
class ISoundMapSupport;
class VstInstInterface;

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // A preference as an integer; a missing key is stored with the default and answers it.
    virtual int32_t getPreference(std::string_view key, int32_t defaultValue) = 0;
    virtual void setPreference(std::string_view key, int32_t value) = 0;

    virtual bool hostIsFXpansion() = 0;
    virtual bool hostNeedsEditorOffset() = 0;
    // Where the host asked the editor to sit inside its window; (0, 0) until it asks.
    virtual void viewPosition(int32_t& x, int32_t& y)
    {
        x = 0;
        y = 0;
    }

    // Hands learned MIDI assignments from the audio thread over to the control manager.
    virtual void drainAssignmentRequests() = 0;

    // What the open window's widgets reach. [gui]
    virtual VstInstInterface* instrument() { return nullptr; }
    virtual ControlManager* editorControlManager() { return nullptr; }
    // What the toolbar's "Sound MAP" window browses; null: the button opens nothing.
    virtual ISoundMapSupport* soundMapSupport() { return nullptr; }
    // A widget's write: host automation for the host's ids, a plain set otherwise.
    virtual void setParameterFromEditor(int32_t /*id*/, float /*value*/) {}
    virtual float parameterForEditor(int32_t /*id*/) { return 0.0f; }
    // Under the hosts that drag knobs badly in circles.
    virtual bool hostWantsLinearKnobs() { return false; }
    // Asks the host to resize its editor window; false when it refuses.
    virtual bool sizeWindow(int32_t /*width*/, int32_t /*height*/) { return false; }
    // The engine's GUI-side work (light states, meters), once per slow idle tick.
    virtual void idleEngine() {}
    // The preset store's check for files changed by another instance.
    virtual void reloadPresetsIfModified() {}

    // The preset tree's entries the toolbar creates, each saving the current program into the new
    // entry under a default name; the save's result (0 written). [gui]
    [[nodiscard]] virtual int32_t saveAsNewBank() { return 1; }
    [[nodiscard]] virtual int32_t saveAsNewSubBank(int32_t /*bank*/) { return 1; }
    [[nodiscard]] virtual int32_t saveAsNewPreset(int32_t /*bank*/, int32_t /*subBank*/) { return 1; }
    // Read and clear: some MIDI event was accepted since the last call.
    virtual int32_t takeMidiActivity() { return 0; }
    // What an export from the toolbar writes: the current bank, sub-bank or preset.
    enum class ExportLevel { Bank, SubBank, Preset };

    // The current program's four drawn tracking curves. [gui]
    static constexpr int kTrackingCurvePoints = 255;
    virtual int maxTrackingCurvePoints() const { return kTrackingCurvePoints; }
    // Copies the maxTrackingCurvePoints() values of curve 0..3 into points.
    virtual void copyTrackingCurve(int /*curve*/, float* points)
    {
        for (int i = 0; i < kTrackingCurvePoints; ++i)
            points[i] = 0.0f;
    }
    // Stores the values and announces the curve's parameter (259 + curve) with 1.0.
    virtual void setTrackingCurve(int /*curve*/, const float* /*points*/) {}
    // The engine's tracking generator of the curve: patched, and its playhead (-1..1, plus 100
    // while it rises, minus 100 while it falls).
    virtual int32_t isTrackingActive(int /*curve*/) { return 0; }
    virtual float trackingPosition(int /*curve*/) { return 0.0f; }
};

// The views of an open editor window: the receivers bound to parameter ids and the on-screen
// keyboard's lamps. Calls may come from any thread; an implementation only records what it draws
// at its next idle.
class EditorViews {
public:
    virtual ~EditorViews() = default;
    virtual void notifyParameterChanged(int32_t id, float value) = 0;
    virtual void notifyHighlight(int32_t id, float value) = 0;
    virtual void showNoteOn(int32_t note) = 0;
    virtual void showNoteOff(int32_t note) = 0;
};

} // namespace morvox
