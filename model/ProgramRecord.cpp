#include "ProgramRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvox {

void initDefaultProgram(ProgramRecord& record)
{
    std::memcpy(record.name, kDefaultProgramName, sizeof kDefaultProgramName);
    record.marker = 1.0f;
    std::memcpy(record.tag, kProgramTag, sizeof kProgramTag);
    for (int32_t id = 0; id < ParamCount; ++id) {
        const ParamInfo& info = kParams[static_cast<size_t>(id)];
        if (!info.setByDefault)
            continue;
        if (float* slot = paramSlot(record, id))
            *slot = info.defaultValue;
    }
    for (auto& curve : record.curves)
        std::fill(std::begin(curve), std::end(curve), 0.0f);
}

void limitHostValues(ProgramRecord& record)
{
    for (int32_t id = 0; id < kHostParameterCount; ++id) {
        float* slot = paramSlot(record, id);
        if (slot == nullptr)
            continue;
        *slot = std::isfinite(*slot) ? std::clamp(*slot, 0.0f, 1.0f) : kParams[static_cast<size_t>(id)].defaultValue;
    }
}

void buildPresetPath(ProgramRecord& record, std::string_view bank, std::string_view subBank,
                     std::string_view preset)
{
    constexpr size_t kLimit = sizeof record.path - 1;
    size_t n = 0;
    auto append = [&](std::string_view part) {
        const size_t take = std::min(part.size(), kLimit - n);
        std::memcpy(record.path + n, part.data(), take);
        n += take;
    };
    append(bank);
    append("/");
    append(subBank);
    append("/");
    append(preset);
    record.path[n] = '\0';
}

} // namespace morvox
