#include <new>

#include "CMorvox.h"

namespace morvox {

vst2::AudioEffect* createEffectInstance(vst2::audioMasterCallback audioMaster)
{
    // A host that does not answer the version request gets nothing.
    if (!audioMaster || !audioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f))
        return nullptr;
    auto* instance = new (std::nothrow) CMorvox(audioMaster);
    if (!instance)
        return nullptr;
    if (instance->constructionFailed()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

vst2::AEffect* vstPluginEntry(vst2::audioMasterCallback audioMaster)
{
    // Whatever the host's callback or the construction throws stays here.
    try {
        vst2::AudioEffect* effect = createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace morvox
