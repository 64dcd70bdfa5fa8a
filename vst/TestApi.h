#pragma once
// The test-automation interface reached through the vendor-specific call: a tool walks the preset
// library, selects presets and reads names.
#include <cstdint>

#include "Vst2Abi.h"

namespace morvox {

class ITestAPI {
public:
    virtual ~ITestAPI() = default;
    virtual bool isAvailable() = 0;
    virtual float getValue(const char* text) = 0;
    virtual bool setValue(const char* text, float value) = 0;
    virtual int32_t nextPresetId(int32_t presetId) = 0;
    // The answer is the sound map's; the test call itself answers 0.
    virtual int32_t selectPresetById(int32_t presetId) = 0;
    virtual void presetNameById(char* text, int32_t presetId) = 0;  // 32 bytes
    virtual float queryValue(const char* text, float value) = 0;
};

// Decodes the vendor-specific test codes into ITestAPI calls.
class TestAPIDispatcher : public ITestAPI {
public:
    bool isAvailable() override { return true; }
    // code = opt truncated to an integer.
    vst2::VstIntPtr dispatch(vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt);
};

inline constexpr int32_t kTestApiNameBytes = 32;
// The fixed identification answered to code -1; the tool keeps the same value.
inline constexpr vst2::VstIntPtr kTestApiIdentification = 0x4F6E6458;  // "OndX"

} // namespace morvox
