#pragma once
// For tests: the toolbar's learn menu with the name dialog answered from a script (an empty
// script cancels) and the ends of learn mode counted.
#include "LearnMenuSupport.h"

#include <deque>
#include <string>
#include <vector>

namespace morvox {

struct ScriptedLearnMenu : LearnMenuSupport, LearnMenuSupportListener
{
    ScriptedLearnMenu() : LearnMenuSupport(this) {}
    void learnModeEnded() override { ++ended; }
    bool showNameDialog(std::string& name) override
    {
        proposed.push_back(name);
        if (answers.empty())
            return false;
        name = answers.front();
        answers.pop_front();
        return true;
    }
    // Chooses entry index as the user does.
    void choose(int32_t index, LearnMenuModel& model)
    {
        menu()->setValue(float(index));
        valueChanged(menu(), model);
    }
    // The entries, checked ones marked " *".
    std::vector<std::string> entries() const
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < menu()->getNbEntries(); ++i)
            texts.push_back(menu()->getEntryText(i) + (menu()->isCheckEntry(i) ? " *" : ""));
        return texts;
    }

    std::deque<std::string> answers;
    std::vector<std::string> proposed;
    int ended = 0;
};

} // namespace morvox
