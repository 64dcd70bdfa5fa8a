#include "PresetInterface.h"

#include "LoadTimeGlobals.h"
#include "Preferences.h"

namespace morvox {

VstInstPresetInterface::VstInstPresetInterface(const std::string& productName, const std::string& shortProductName)
    : config_(makePresetFolderConfig(productName, shortProductName))
{
    const std::lock_guard<std::mutex> lock(presetStoreMutex);
    store_ = &PresetBankStore::createInstance(config_);
    store_->addListener(this);
    if (store_->runningInstanceCount() == 1)
        store_->repairTree();
}

VstInstPresetInterface::~VstInstPresetInterface()
{
    const std::lock_guard<std::mutex> lock(presetStoreMutex);
    if (PresetBankStore* store = PresetBankStore::instance())
        store->removeListener(this);
}

void releasePresetStore()
{
    {
        const std::lock_guard<std::mutex> lock(presetStoreMutex);
        PresetBankStore::destroyInstance();
    }
    deleteSharedPreferences();
}

} // namespace morvox
