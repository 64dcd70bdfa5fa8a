/*
 * Routes one host call to a virtual getter, setter or preset method, chosen by the code carried in
 * opt. Floats travel through the integer argument and result as raw bits.
 */
#include "TestApi.h"

#include <bit>
#include <cstring>

namespace morvox {
namespace {

vst2::VstIntPtr floatBits(float f) { return static_cast<vst2::VstIntPtr>(std::bit_cast<uint32_t>(f)); }
// Narrowing first drops any upper half, so a sign-extended value still decodes.
float lowBitsAsFloat(vst2::VstIntPtr value) { return std::bit_cast<float>(static_cast<uint32_t>(value)); }

} // namespace

vst2::VstIntPtr TestAPIDispatcher::dispatch(vst2::VstInt32 /*index*/, vst2::VstIntPtr value, void* ptr, float opt)
{
    const int code = static_cast<int>(opt);
    const char* text = static_cast<const char*>(ptr);
    switch (code) {
    case 10: return floatBits(getValue(text));
    case 11: {
        const float f = lowBitsAsFloat(value);
        setValue(text, f);
        // Answers the value truncated toward zero, not its bits: 2.75 gives 2.
        return static_cast<vst2::VstIntPtr>(static_cast<int32_t>(f));
    }
    case 12: return nextPresetId(static_cast<int32_t>(value));
    case 13: selectPresetById(static_cast<int32_t>(value)); return 0;
    case 14: {
        if (!ptr)
            return 0;
        // Zero-filled because all 32 bytes are copied out, whatever the name's length.
        char name[kTestApiNameBytes + 1] = {};
        presetNameById(name, static_cast<int32_t>(value));
        std::memcpy(ptr, name, kTestApiNameBytes);
        return 0;
    }
    case 15: return floatBits(queryValue(text, lowBitsAsFloat(value)));
    default: return 0;
    }
}

} // namespace morvox
