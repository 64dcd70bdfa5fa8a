#pragma once
// The instance's place in the preset library as the selector parameters move it. Implemented by
// the framework's preset interface.
#include <cstdint>

#include "PresetPlace.h"

namespace morvox {

class PresetSelector {
public:
    virtual ~PresetSelector() = default;
    virtual int32_t bankCount() = 0;  // the aggregate bank included
    virtual int32_t subBankCount(int32_t bank) = 0;
    virtual int32_t presetCount(int32_t bank, int32_t subBank) = 0;
    virtual PresetPlace place() const = 0;
    virtual void setPlace(const PresetPlace& place) = 0;
    // [audio thread] A program change moved the place: the preset there is loaded now, from the
    // records read ahead of it, into the current program.
    virtual void requestPresetLoad() = 0;
};

} // namespace morvox
