#pragma once
// What the editor object needs from the plug-in instance that owns it. The plug-in implements it;
// the editor never sees the plug-in class itself.
#include <cstdint>
#include <string>
#include <string_view>

namespace morvox {

class CCPFileIO;
class ControlManager;
class ISoundMapSupport;
class VstInstInterface;
struct PresetNames;

// The concerns the editor reaches in the plug-in, one small interface each; EditorHost hands them
// out, null where a host of the editor has no such service. Calls are [message thread] unless
// marked otherwise.

// The program's four drawn tracking curves.
class TrackingCurvePort {
public:
    static constexpr int kPoints = 255;
    virtual ~TrackingCurvePort() = default;
    // Copies the kPoints values of curve 0..3 into points.
    virtual void copyTrackingCurve(int curve, float* points) = 0;
    // Stores the values and announces the curve's parameter (259 + curve) with 1.0.
    virtual void setTrackingCurve(int curve, const float* points) = 0;
    // The engine's tracking generator of the curve: patched, and its playhead (-1..1, plus 100
    // while it rises, minus 100 while it falls).
    virtual bool isTrackingActive(int curve) = 0;
    virtual float trackingPosition(int curve) = 0;
};

// The preset tree's entries the toolbar creates, each saving the current program into the new
// entry under a default name.
class PresetPort {
public:
    virtual ~PresetPort() = default;
    // The save's result (0 written).
    [[nodiscard]] virtual int32_t saveAsNewBank() = 0;
    // Into the bank, or bank and sub-bank, of those names, found again inside the save's edit;
    // refused when gone.
    [[nodiscard]] virtual int32_t saveAsNewSubBank(const std::string& bank) = 0;
    [[nodiscard]] virtual int32_t saveAsNewPreset(const std::string& bank, const std::string& subBank) = 0;
    // Over the preset of those names, likewise.
    [[nodiscard]] virtual int32_t saveOverPreset(const PresetNames& names) = 0;
    // The store's check for files changed by another instance.
    virtual void reloadPresetsIfModified() = 0;
};

// MIDI learn: the instance's control manager.
class LearnPort {
public:
    virtual ~LearnPort() = default;
    // Null while there is none to learn into.
    virtual ControlManager* controlManager() = 0;
    // Hands learned assignments from the audio thread over to the control manager, at the
    // editor's idle. [main thread]
    virtual void drainAssignmentRequests() = 0;
};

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

    // What the open window's widgets reach.
    virtual VstInstInterface* instrument() { return nullptr; }
    virtual PresetPort* presets() { return nullptr; }
    virtual TrackingCurvePort* trackingCurves() { return nullptr; }
    virtual LearnPort* learn() { return nullptr; }
    // What the toolbar's "Sound MAP" window browses; null: the button opens nothing.
    virtual ISoundMapSupport* soundMapSupport() { return nullptr; }
    // A widget's write: host automation for the host's ids, a plain set otherwise.
    virtual void setParameterFromEditor(int32_t /*id*/, float /*value*/) {}
    virtual float parameterForEditor(int32_t /*id*/) { return 0.0f; }
    // Under the hosts that drag knobs badly in circles.
    virtual bool hostWantsLinearKnobs() { return false; }
    // Asks the host to resize its editor window: true when it agreed at once; a refusal also
    // reaches the editor's sizeAnswered. Asked on a thread of ours, the request waits for the
    // host's thread and this answers false; the host's answer then reaches sizeAnswered there. One
    // made on the host's thread may close the editor, or delete it, before it returns.
    virtual bool sizeWindow(int32_t /*width*/, int32_t /*height*/) { return false; }
    // The engine's GUI-side work (light states, meters), once per slow idle tick.
    virtual void idleEngine() {}
    // Read and clear: some MIDI event was accepted since the last call.
    virtual int32_t takeMidiActivity() { return 0; }
    // What an export from the toolbar writes: the current bank, sub-bank or preset.
    enum class ExportLevel { Bank, SubBank, Preset };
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
