// The library's entry points: the host hands its callback and gets the instance's effect record.
#include <new>

#include "CMorvox.h"

namespace {

vst2::AEffect* createEffectInstance(vst2::audioMasterCallback audioMaster)
{
    try {
        auto* instance = new (std::nothrow) morvox::CMorvox(audioMaster);
        if (!instance)
            return nullptr;
        if (instance->constructionFailed()) {
            delete instance;
            return nullptr;
        }
        return instance->getAeffect();
    } catch (...) {
        return nullptr;
    }
}

vst2::AEffect* entry(vst2::audioMasterCallback audioMaster)
{
    try {
        if (!audioMaster || !audioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return createEffectInstance(audioMaster);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback audioMaster)
{
    return entry(audioMaster);
}

// Older hosts look the entry up under the name "main", which C++ cannot give a function of its own.
__attribute__((visibility("default"))) vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) __asm__("main");
vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) { return entry(audioMaster); }

}
