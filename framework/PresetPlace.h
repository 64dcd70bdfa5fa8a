#pragma once
// A preset's place in the library: three indices. Header-only, so that the plug-in core's
// parameter model can use it without the rest of the framework.

namespace morvox {

struct PresetPlace {
    int bank = 0;
    int subBank = 0;
    int preset = 0;
    friend bool operator==(const PresetPlace&, const PresetPlace&) = default;
};

} // namespace morvox
