#include "LoadTimeGlobals.h"

#include <cmath>

namespace morvox {

// Definition order is the load order; unload runs it backwards.
const std::string bankFileExtension = ".mvxbank2";
const std::string productShortName = "Morvox";
const std::string preferencesFileName = "Morvox.prefs";
const std::string productName = "Morvox";
std::mutex presetStoreMutex;
CriticalSection repositorySingletonLock;
CriticalSection controlManagerLock;
const std::string registryKeyPath = "Software\\Ondrel\\Morvox";
CriticalSection controlMapLock;
const juce::String controlMapFilePattern = "*.xml";
const juce::String defaultMapKey = "default";
const juce::String configurationsFileName = "configurations.props";
// The exponents are 1 / 44.1 and 1 / 352.8 rounded to float, as the smoothing computes them.
std::atomic<float> glideFastCoefficient { float(1.0 - std::exp(-0.022675737746041494)) };
std::atomic<float> glideSlowCoefficient { float(1.0 - std::exp(-0.0028344672182551867)) };

} // namespace morvox
