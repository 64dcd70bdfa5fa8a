#pragma once
// Process-wide names, locks and constants of the framework and the plug-in core.
//
// They exist from library load to unload, are created in the order declared here and destroyed in
// reverse, and are the same in the instrument and the effect build. Nothing replaces them in
// between.
#include "CriticalSection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvox {

// A four-character code with its first character in the most significant byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
         | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

extern const std::string bankFileExtension;   // ".mvxbank2"
extern const std::string productShortName;    // "Morvox"
inline constexpr std::uint32_t productFileTag = fourCharCode("MVX2"); // heads bank files and the tag cache
extern const std::string preferencesFileName; // "Morvox.prefs", in the data folder
extern const std::string productName;         // "Morvox"
inline constexpr const char* vendorName = "Ondrel";

extern std::mutex presetStoreMutex;                // creation and release of the shared preset library
extern CriticalSection repositorySingletonLock;   // creation of the shared control-map repository
extern CriticalSection controlManagerLock;        // the control manager; the audio side only tries it
extern const std::string registryKeyPath;         // "Software\Ondrel\Morvox"
extern CriticalSection controlMapLock;            // every control map's entries; the audio side only tries it
extern const juce::String controlMapFilePattern;  // "*.xml"
extern const juce::String defaultMapKey;          // "default"
extern const juce::String configurationsFileName; // "configurations.props"

// The controller glides' rates per step (fast while far from the target, slow when near). A step
// lasts 44 samples at 44100 Hz at every sample rate, so they never change. Read on the audio thread.
extern std::atomic<float> glideFastCoefficient;
extern std::atomic<float> glideSlowCoefficient;

} // namespace morvox
