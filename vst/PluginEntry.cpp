// The library's two exported entry points. Everything they do is in CreateEffectInstance.cpp,
// which tests link directly.
#include "CMorvox.h"

extern "C" {

__attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback audioMaster)
{
    return morvox::vstPluginEntry(audioMaster);
}

// Older hosts look the entry up under the name "main", which C++ cannot give a function of its own.
__attribute__((visibility("default"))) vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) __asm__("main");
vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) { return morvox::vstPluginEntry(audioMaster); }

}
