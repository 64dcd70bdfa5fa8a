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
};

} // namespace morvox
