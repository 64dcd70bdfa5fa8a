#pragma once
// What the toolkit and the editor ask of the plug-in besides InstrumentInterface: preferences
// (implemented over the framework's shared preferences), and the services whose owners come with
// the preset library, the bank files, the control maps and the editor's bridges (declared here,
// implemented by them).
#include <juce_core/juce_core.h>

#include "PresetTreeListener.h"

#include <cstdint>
#include <string>

namespace morvox {

class CCPFileIO;
class PresetFolderConfig;

// The shared preferences object, created on first use; a missing key is first stored with its
// default. Integers are kept as decimal text. [gui]
juce::String getPreference(const juce::String& key, const juce::String& defaultValue);
int getPreferenceInt(const juce::String& key, int defaultValue);
void setPreference(const juce::String& key, const juce::String& value);
void setPreferenceInt(const juce::String& key, int value);

// The preset library as the toolbar and the sound map see it. Names come in 32-byte buffers,
// always terminated; a negative bank or sub-bank means the current one. [gui]
class PresetLibraryServices
{
public:
    static constexpr size_t kNameSize = 32;

    virtual ~PresetLibraryServices() = default;
    // Banks include the aggregate bank of all presets, listed last.
    virtual int32_t bankCount() = 0;
    virtual int32_t subBankCount(int32_t bank) = 0;
    virtual int32_t presetCount(int32_t bank, int32_t subBank) = 0;
    virtual int32_t cachedPresetCount() = 0;
    virtual void getBankName(int32_t bank, char* name) = 0;
    virtual void getSubBankName(int32_t bank, int32_t subBank, char* name) = 0;
    virtual void getPresetName(int32_t bank, int32_t subBank, int32_t preset, char* name) = 0;
    virtual void getSaveNames(char* bank, char* subBank, char* preset) = 0;
    virtual bool isUserBank(int32_t bank) = 0;
    virtual bool isBankLoaded(const char* name) = 0;
    virtual bool isSubBankNameUsed(const char* name, int32_t bank) = 0;
    virtual bool isPresetNameUsed(const char* name, int32_t bank, int32_t subBank) = 0;

    virtual void selectPreset(int32_t bank, int32_t subBank, int32_t preset) = 0;
    virtual void selectPresetInSubBank(int32_t preset) = 0;
    // 0 on success.
    virtual int32_t saveCurrentPreset() = 0;
    virtual void removeBank(int32_t bank) = 0;
    virtual void removeSubBank(int32_t bank, int32_t subBank) = 0;
    virtual void removePreset(int32_t bank, int32_t subBank, int32_t preset) = 0;
    virtual int32_t importBank(CCPFileIO& file) = 0;
    virtual int32_t exportBank(CCPFileIO& file) = 0;
    virtual int32_t exportSubBank(CCPFileIO& file) = 0;
    virtual int32_t exportPreset(CCPFileIO& file) = 0;

    virtual void addTreeListener(PresetTreeListener* listener) = 0;
    virtual void removeTreeListener(PresetTreeListener* listener) = 0;
    virtual void reloadIfModified() = 0;
};

// Where the current sound lies and where "save as new" puts it. [gui]
class PresetPositionServices
{
public:
    virtual ~PresetPositionServices() = default;
    virtual int32_t currentBankIndex() = 0;
    virtual int32_t currentSubBankIndex() = 0;
    virtual int32_t currentPresetIndex() = 0;
    virtual void setSaveNames(const std::string& bank, const std::string& subBank, const std::string& preset) = 0;
    virtual void saveAsNewBank() = 0;
    virtual void saveAsNewSubBank(int32_t bank) = 0;
    virtual void saveAsNewPreset(int32_t bank, int32_t subBank) = 0;
    // Reads and clears the flag that every accepted MIDI event sets.
    virtual bool takeMidiActivity() = 0;
};

// The four tracking curves of the current program, for the curve editors. [gui]
class TrackingCurveServices
{
public:
    static constexpr int32_t kCurves = 4;
    static constexpr int32_t kPoints = 255;

    virtual ~TrackingCurveServices() = default;
    // 255 floats; an index of 3 or more gives the fourth curve.
    virtual const float* trackingCurveData(int32_t curve) = 0;
    virtual int32_t maxTrackingCurvePoints() { return kPoints; }
    // Copies the values and hands the curve to the sound engine.
    virtual void setTrackingCurve(int32_t curve, const float* values) = 0;
    virtual bool isTrackingActive(int32_t curve) = 0;
    // Playhead in -1..1, plus 100 while rising, minus 100 while falling.
    virtual float trackingPosition(int32_t curve) = 0;
};

// The control manager's operations for the MIDI-learn window and the toolbar. [gui]
class ControlLearnServices
{
public:
    virtual ~ControlLearnServices() = default;
    // type 1: control-change number; type 2: 128 + the NRPN code.
    virtual void assign(int32_t type, int32_t controller, int32_t param) = 0;
    virtual void unassign(int32_t param) = 0;
    virtual int32_t controllerTypeOf(int32_t param) = 0;
    virtual int32_t controllerOf(int32_t param) = 0;
    virtual void setLearnParameter(int32_t param) = 0;
    virtual void setLearnMin(float value) = 0;
    virtual void setLearnMax(float value) = 0;
    virtual float minOf(int32_t type, int32_t controller, int32_t param) = 0;
    virtual float maxOf(int32_t type, int32_t controller, int32_t param) = 0;
    virtual void drainAssignmentRequests() = 0;
};

} // namespace morvox
