/*
 * Translates output jacks to and from the names in preset files.
 */
#include "Cables.h"

namespace morvox {

int32_t outputJackByName(std::string_view name)
{
    if (name == "OUTPUT_KEYB_GATE")
        return OUTPUT_KEYBOARD_GATE;
    if (name == "OUTPUT_KEYB_TRIGG")
        return OUTPUT_KEYBOARD_TRIGG;
    const int32_t jack = findOutputJack(name);
    // Comparing the written name turns away the sync outputs, whose jack names are not preset
    // names.
    return cableSourceName(jack) == name ? jack : OUTPUT_NONE;
}

std::string_view cableSourceName(int32_t jack)
{
    if (!isValidOutputJack(jack) || jack == OUTPUT_SYNC_OSC1 || jack == OUTPUT_SYNC_OSC2 ||
        jack == OUTPUT_SYNC_OSC3)
        return "None";
    return outputJackName(jack);
}

} // namespace morvox
