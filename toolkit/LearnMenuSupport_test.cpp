/*
 * Drives the learn menu and its button against an in-memory set of maps, with scripted answers in
 * place of the modal dialogs. A test puts a value in a control and passes the control to
 * valueChanged, as the toolbar would. It then checks three places: the fake model, the entries and
 * button state, and the dialog requests recorded along the way. The fixture starts with two maps,
 * Live and Studio, of which Studio is selected.
 */
#include "LearnMenuSupport.h"
#include "ScriptedUserDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace morvox {
namespace {

// The control maps as the learn menu sees them.
struct Maps : LearnMenuModel
{
    std::vector<std::string> names{"Live", "Studio"};
    std::string selected = "Studio";
    bool learning = false;

    std::vector<std::string> mapNames() override { return names; }
    bool isSelectedMap(const std::string& name) override { return name == selected; }
    std::string selectedMapName() override { return selected; }
    // Throws for an unknown name, as the model's contract asks, and leaves the selection as it
    // was.
    void selectMap(const std::string& name) override
    {
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw std::runtime_error("configuration not found");
        selected = name;
    }
    void selectMapOrCreate(const std::string& name) override
    {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        selected = name;
    }
    void saveMapAs(const std::string& name) override
    {
        if (std::find(names.begin(), names.end(), name) != names.end())
            throw std::runtime_error("could not add configuration, already exists");
        names.push_back(name);
        selected = name;
    }
    // Needs the selected name to be in the list and another map to remain, since front() is read
    // after the erase. The menu's refusal to delete the last map keeps this true.
    void deleteCurrentMap() override
    {
        names.erase(std::find(names.begin(), names.end(), selected));
        selected = names.front();
    }
    bool isLearning() override { return learning; }
    void setLearning(bool on) override { learning = on; }
};

// Is its own listener, so one object supplies the typed names and counts the ends of learn mode.
// Only the dialog is replaced; askConfigurationName stays the base's, so its checks on names run
// in these tests.
struct Scripted : LearnMenuSupport, LearnMenuSupportListener
{
    Scripted() : LearnMenuSupport(this) {}
    void learnModeEnded() override { ++ended; }
    bool showNameDialog(std::string& name) override
    {
        proposed.push_back(name);
        // An empty queue stands for a cancelled dialog, so a test cancels by queuing no answer.
        if (answers.empty())
            return false;
        name = answers.front();
        answers.pop_front();
        return true;
    }
    std::deque<std::string> answers;
    std::vector<std::string> proposed;
    int ended = 0;
};

struct Toolbar : CControlListener
{
    void valueChanged(CControl*) override {}
};

class LearnMenu : public ::testing::Test
{
protected:
    // The guard is declared after the dialogs it refers to, so it is destroyed first, while they
    // still exist.
    LearnMenu() : container(CRect(0, 0, 920, 27)), use(dialogs)
    {
        learn.create(CRect(769, 0, 781, 24), CRect(735, 0, 769, 24), &toolbar, &container, maps);
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < learn.menu()->getNbEntries(); ++i)
            texts.push_back(learn.menu()->getEntryText(i) + (learn.menu()->isCheckEntry(i) ? " *" : ""));
        return texts;
    }
    void choose(int32_t index)
    {
        // The handler receives only the control and the model, so the chosen index has to be in
        // the menu's value before the call.
        learn.menu()->setValue(float(index));
        learn.valueChanged(learn.menu(), maps);
    }

    Maps maps;
    Scripted learn;
    Toolbar toolbar;
    CFrame container;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs use;
};

TEST_F(LearnMenu, ListsTheMapsWithTheSelectedOneCheckedAndSelects)
{
    EXPECT_EQ(learn.menu()->getTag(), 99001);
    EXPECT_EQ(learn.button()->getTag(), 99000);
    EXPECT_TRUE(container.isChild(learn.menu()));
    EXPECT_EQ(entries(), (std::vector<std::string>{"New Config", "Save Config As", "Delete Current Config", "-", "Live", "Studio *"}));
    maps.learning = true;
    learn.button()->setValue(1.0f);
    // Index 4 is the first map, because index 3 is the separator.
    choose(4);
    EXPECT_EQ(maps.selected, "Live");
    EXPECT_FALSE(maps.learning);
    EXPECT_EQ(learn.button()->getValue(), 0.0f); // the button and the learn window follow
    EXPECT_EQ(learn.ended, 1);
    EXPECT_EQ(entries().back(), "Studio");
    EXPECT_EQ(entries()[4], "Live *");
}

TEST_F(LearnMenu, TheButtonSwitchesLearningAndItsEndClosesTheWindow)
{
    // The button's value is not set here, yet it reads 1 afterwards: the handler brings it in line
    // with the model.
    learn.valueChanged(learn.button(), maps);
    EXPECT_TRUE(maps.learning);
    EXPECT_EQ(learn.button()->getValue(), 1.0f);
    EXPECT_EQ(learn.ended, 0);
    learn.valueChanged(learn.button(), maps);
    EXPECT_FALSE(maps.learning);
    EXPECT_EQ(learn.ended, 1);
    EXPECT_EQ(learn.button()->getValue(), 0.0f);
}

TEST_F(LearnMenu, NamesAreAskedAndErrorsShown)
{
    learn.answers = {"Stage"};
    choose(LearnMenuSupport::NewConfig);
    EXPECT_EQ(learn.proposed, std::vector<std::string>{"New Config"});
    EXPECT_EQ(maps.selected, "Stage");

    learn.answers = {"Live"};
    choose(LearnMenuSupport::SaveConfigAs);
    // An assertion rather than an expectation, because the next lines index the first request.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Error");
    EXPECT_EQ(dialogs.requests[0].detail, "could not add configuration, already exists");
    EXPECT_EQ(maps.selected, "Stage");

    learn.answers = {"../escape"}; // a slash: refused, nothing happens
    choose(LearnMenuSupport::SaveConfigAs);
    for (const char* bad : {"a\\b", "", "   ", ".hidden"}) {
        learn.answers = {bad};
        choose(LearnMenuSupport::NewConfig);
    }
    // Live, Studio and Stage: the failed save and the five refused names added nothing.
    EXPECT_EQ(maps.names.size(), 3u);
    choose(LearnMenuSupport::NewConfig); // cancelled
    EXPECT_EQ(maps.names.size(), 3u);
    EXPECT_GE(learn.ended, 4); // the learn window closes before every question
}

TEST_F(LearnMenu, DeletingNeverRemovesTheLastMap)
{
    // The first deletion is declined and the second confirmed. The third meets a single map, so it
    // brings the notice instead of the question.
    dialogs.confirmAnswers = {false, true};
    choose(LearnMenuSupport::DeleteCurrentConfig);
    EXPECT_EQ(maps.names.size(), 2u);
    EXPECT_EQ(dialogs.requests.back().title, "Remove Studio?");
    EXPECT_EQ(dialogs.requests.back().detail, "Are you sure you want to remove Studio? [Yes|No]");
    choose(LearnMenuSupport::DeleteCurrentConfig);
    EXPECT_EQ(maps.names, std::vector<std::string>{"Live"});
    EXPECT_EQ(maps.selected, "Live");
    choose(LearnMenuSupport::DeleteCurrentConfig);
    EXPECT_EQ(dialogs.requests.back().title, "Cannot remove the last configuration");
    EXPECT_EQ(dialogs.requests.back().detail, "There must be one configuration at least");
    EXPECT_EQ(maps.names.size(), 1u);
}

TEST_F(LearnMenu, DetachTakesBothControlsAway)
{
    // Detaching also ends learn mode, which is why the listener count is 1 at the end.
    learn.detach();
    EXPECT_EQ(container.getNbViews(), 0);
    EXPECT_EQ(learn.menu(), nullptr);
    EXPECT_EQ(learn.ended, 1);
}

} // namespace
} // namespace morvox
