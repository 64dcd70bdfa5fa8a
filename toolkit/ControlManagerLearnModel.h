#pragma once
// The learn menu's view of an instance's control manager. Names cross as UTF-8. [message thread]
#include "ControlManager.h"
#include "LearnMenuSupport.h"

#include <functional>
#include <utility>

namespace morvox {

class ControlManagerLearnModel final : public LearnMenuModel
{
public:
    explicit ControlManagerLearnModel(ControlManager& manager) : manager_([&manager] { return &manager; }) {}
    // Asked on every call: an editor without a plug-in has no manager, and then the menu lists
    // nothing and changes nothing.
    explicit ControlManagerLearnModel(std::function<ControlManager*()> manager) : manager_(std::move(manager)) {}

    std::vector<std::string> mapNames() override;
    // By name: maps read without an id share one, so ids cannot tell them apart.
    bool isSelectedMap(const std::string& name) override { return !name.empty() && name == selectedMapName(); }
    std::string selectedMapName() override;
    void selectMap(const std::string& name) override;
    void selectMapOrCreate(const std::string& name) override;
    void saveMapAs(const std::string& name) override;
    void deleteCurrentMap() override;
    bool isLearning() override;
    void setLearning(bool on) override;

private:
    std::function<ControlManager*()> manager_;
};

} // namespace morvox
