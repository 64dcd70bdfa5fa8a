#pragma once

namespace morvox {

// Told by the preset store whenever its tree changes. [gui]
class PresetTreeListener
{
public:
    virtual ~PresetTreeListener() = default;
    virtual void banksChanged() = 0;
    virtual void subBanksChanged() = 0;
    virtual void presetsChanged() = 0;
};

} // namespace morvox
