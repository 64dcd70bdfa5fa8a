#pragma once

namespace morvox {

// Told by the preset store whenever its tree changes, on the thread that changed it. [main thread]
class PresetTreeListener
{
public:
    virtual ~PresetTreeListener() = default;
    virtual void banksChanged() = 0;
    virtual void subBanksChanged() = 0;
    virtual void presetsChanged() = 0;
    // The store is about to go, still whole, on the thread that deletes it (at library unload, the
    // one running its static destructors): a listener that reads it from threads of its own stops
    // them before returning, and touches the store no more. No change is told after this.
    virtual void storeClosing() {}
};

} // namespace morvox
