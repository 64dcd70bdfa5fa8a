// The library's two exported entry points. Everything they do is in CreateEffectInstance.cpp,
// which tests link directly.
#include "CMorvox.h"
#include "ThreadRules.h"

namespace {

// A shipped plug-in never stops its host: the first breach of each thread rule is logged and the
// sound goes on. Test programs, which link the instance without this file, keep aborting.
const bool kBreachesAreLogged = (morvox::threads::setBreachLevel(morvox::threads::BreachLevel::LogFirst), true);

} // namespace

extern "C" {

__attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback audioMaster)
{
    return morvox::vstPluginEntry(audioMaster);
}

// Older hosts look the entry up under the name "main", which C++ cannot give a function of its own.
__attribute__((visibility("default"))) vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) __asm__("main");
vst2::AEffect* vstMainEntry(vst2::audioMasterCallback audioMaster) { return morvox::vstPluginEntry(audioMaster); }

}
