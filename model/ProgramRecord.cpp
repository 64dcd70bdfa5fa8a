/*
 * Fills a program record with defaults and forces its stored values into range. Both jobs walk the
 * parameter table by id and reach the floats through paramSlot, skipping ids that store nothing.
 * The range comes from the parameter's kind, and the curves are handled separately because they
 * have no slot. The preset path is built on its own, within its fixed field.
 */
#include "ProgramRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvox {

void initDefaultProgram(ProgramRecord& record)
{
    // sizeof counts the NUL, so seven bytes are written and the rest of the field stays.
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

namespace {

// The start-up place stores preset 110 over the count of its sub-bank, which may be as small as 1.
constexpr float kSelectorLimit = 110.0f;

// With whole set, the clamped value is truncated toward zero: a cable at -1.5 is stored as -1.
struct SlotRange {
    float low, high;
    bool whole;
};

SlotRange slotRange(ParamKind kind)
{
    switch (kind) {
    case ParamKind::Cable: return {-2.0f, 62.0f, true}; // unplugged .. the last output
    case ParamKind::Menu: return {0.0f, 9.0f, false};
    case ParamKind::Selector: return {0.0f, kSelectorLimit, false};
    case ParamKind::Channel: return {0.0f, 16.0f, true};
    default: return {0.0f, 1.0f, false};
    }
}

} // namespace

float limitedValue(int32_t id, float value)
{
    const ParamInfo* info = paramInfo(id);
    if (info == nullptr)
        return std::isfinite(value) ? value : 0.0f;
    // NaN has to be caught before the clamp, which would pass it through; infinities need no such
    // test, as they clamp to an end of the range.
    if (std::isnan(value))
        return info->setByDefault ? info->defaultValue : 0.0f;
    // A channel outside 0..16 is every channel, as the channel is read everywhere.
    if (info->kind == ParamKind::Channel && !(value > -1.0f && value < 17.0f))
        return 0.0f;
    const SlotRange range = slotRange(info->kind);
    const float v = std::clamp(value, range.low, range.high);
    return range.whole ? std::trunc(v) : v;
}

void limitStoredValues(ProgramRecord& record)
{
    for (int32_t id = 0; id < ParamCount; ++id)
        if (float* slot = paramSlot(record, id))
            *slot = limitedValue(id, *slot);
    for (auto& curve : record.curves)
        for (float& point : curve)
            point = std::isnan(point) ? 0.0f : std::clamp(point, -1.0f, 1.0f);
}

void buildPresetPath(ProgramRecord& record, std::string_view bank, std::string_view subBank,
                     std::string_view preset)
{
    constexpr size_t kLimit = sizeof record.path - 1;
    size_t n = 0;
    auto append = [&](std::string_view part) {
        // n never exceeds kLimit, so the subtraction can't wrap; once the field is full, later
        // parts copy zero bytes.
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
