#pragma once
// What differs between the instrument and the effect build: one compile definition,
// MORVOX_EFFECT_BUILD, chooses; every other line of the plug-in is the same.
#include "Vst2Abi.h"

namespace morvox {

#if defined(MORVOX_EFFECT_BUILD)
inline constexpr bool kIsEffectBuild = true;
inline constexpr vst2::VstInt32 kPluginUniqueId = vst2::fourCharCode("MVE2");
inline constexpr const char* kPluginEffectName = "Morvox Efx";
#else
inline constexpr bool kIsEffectBuild = false;
inline constexpr vst2::VstInt32 kPluginUniqueId = vst2::fourCharCode("MVX2");
inline constexpr const char* kPluginEffectName = "Morvox";
#endif

inline constexpr const char* kPluginVendor = "Ondrel";
inline constexpr const char* kPluginProduct = "Morvox";
inline constexpr vst2::VstInt32 kPluginVendorVersion = 2630;

} // namespace morvox
