#pragma once
// The learn menu's view of an instance's control manager. Names cross as UTF-8. [gui]
#include "ControlManager.h"
#include "LearnMenuSupport.h"

namespace morvox {

class ControlManagerLearnModel final : public LearnMenuModel
{
public:
    explicit ControlManagerLearnModel(ControlManager& manager) : manager_(manager) {}

    std::vector<std::string> mapNames() override;
    // By name: maps read without an id share one, so ids cannot tell them apart.
    bool isSelectedMap(const std::string& name) override { return !name.empty() && name == selectedMapName(); }
    std::string selectedMapName() override;
    void selectMap(const std::string& name) override { manager_.selectMap(juce::String::fromUTF8(name.c_str())); }
    void selectMapOrCreate(const std::string& name) override
    {
        manager_.selectMapOrCreate(juce::String::fromUTF8(name.c_str()));
    }
    void saveMapAs(const std::string& name) override { manager_.saveMapAs(juce::String::fromUTF8(name.c_str())); }
    void deleteCurrentMap() override { manager_.deleteCurrentMap(); }
    bool isLearning() override { return manager_.isLearning(); }
    void setLearning(bool on) override { manager_.setLearning(on); }

private:
    ControlManager& manager_;
};

} // namespace morvox
