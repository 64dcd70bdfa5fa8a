/*
 * Forwards each preference call to the overload of the same name that takes a preferences object
 * first, passing the shared one, so that callers need not hold it themselves.
 */
#include "Services.h"

#include "Preferences.h"

namespace morvox {

juce::String getPreference(const juce::String& key, const juce::String& defaultValue)
{
    return getPreference(sharedPreferences(), key, defaultValue);
}

int getPreferenceInt(const juce::String& key, int defaultValue)
{
    return getPreferenceInt(sharedPreferences(), key, defaultValue);
}

void setPreference(const juce::String& key, const juce::String& value) { setPreference(sharedPreferences(), key, value); }

void setPreferenceInt(const juce::String& key, int value) { setPreferenceInt(sharedPreferences(), key, value); }

} // namespace morvox
